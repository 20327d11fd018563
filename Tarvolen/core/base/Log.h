// The application's log as the core writes to it. The core never talks to the
// window toolkit: it hands every line to one replaceable sink, which the
// window layer connects to its log (the log panel and the log file) and tests
// replace to capture what was said. Without a sink the lines go to standard
// error.
//
// Two ways of logging exist side by side: the per-call log function object
// (LogLine) that mesh operations, model items and the replay are given and
// that writes to a channel chosen by the caller, and the process-wide sink
// below for the few places that are given none (reading values from a project
// file, for instance).
#pragma once

#include <functional>
#include <string>

// A log function object taking one whole UTF-8 line per call. Lines that report
// a failure begin "ERROR: ", lines that report a doubt "WARNING: ".
using LogLine = std::function<void(const std::string&)>;

enum class LogLevel { Info, Warning, Error };

// The process-wide sink: the level and the whole line, prefix included.
using LogSink = std::function<void(LogLevel level, const std::string& line)>;

// Installs a sink (an empty one restores standard error) and returns the one
// it replaces. Safe to call from any thread; a line being written on another
// thread goes to the sink that was installed when it started.
LogSink SetLogSink(LogSink sink);

// Write one line through the sink: as it is, after "WARNING: ", after "ERROR: ".
// Safe to call from any thread.
void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);
// A warning-level line without the "WARNING: " prefix (the views' messages
// about task and result bindings carry none).
void LogWarningLine(const std::string& text);
