/*
 * Delivers log lines to one process-wide sink, or to standard error while that sink is empty. The
 * mutex guards the stored sink, which SetLogSink swaps and Write reads.
 */
#include "base/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& Sink() {
    static LogSink sink;
    return sink;
}

void Write(LogLevel level, const std::string& line) {
    // Calling a copy after the lock is released lets a sink log or replace itself without
    // deadlocking on the mutex.
    LogSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void LogInfo(const std::string& text) { Write(LogLevel::Info, text); }
void LogWarning(const std::string& text) { Write(LogLevel::Warning, "WARNING: " + text); }
void LogError(const std::string& text) { Write(LogLevel::Error, "ERROR: " + text); }
void LogWarningLine(const std::string& text) { Write(LogLevel::Warning, text); }
