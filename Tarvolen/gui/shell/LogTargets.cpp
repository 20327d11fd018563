/*
 * Puts targets on the toolkit's log chain, where a new target becomes active and keeps the
 * previous one behind it. A record enters at the newest target and travels back through
 * wxLogChain::DoLogRecord, which hands it to the previous one only while passing is enabled.
 * CollectedRecords turns that switch off on the file target, so records stop there once written.
 * Core log lines join the chain through the sink RouteCoreLogToToolkit sets.
 */
#include "shell/LogTargets.h"

#include "base/Log.h"
#include "shell/LogFile.h"

namespace LogFile {

FileLogTarget::FileLogTarget(bool passOn) : wxLogChain(nullptr) { PassMessages(passOn); }

void FileLogTarget::DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) {
    LogRecordKind kind = LogRecordKind::Other;
    if (level == wxLOG_FatalError || level == wxLOG_Error)
        kind = LogRecordKind::Error;
    else if (level == wxLOG_Warning)
        kind = LogRecordKind::Warning;
    else if (level == wxLOG_Status)
        kind = LogRecordKind::Status;
    WriteLogRecord(kind, text.utf8_string());
    wxLogChain::DoLogRecord(level, text, info);
}

CollectedRecords::CollectedRecords() : wxLogChain(nullptr) {
    // wxLogChain made this the active target in front of the one before it.
    fileTarget_ = dynamic_cast<FileLogTarget*>(GetOldLog());
    if (fileTarget_) {
        filePassed_ = fileTarget_->IsPassingMessages();
        fileTarget_->PassMessages(false);
    }
}

CollectedRecords::~CollectedRecords() {
    // The earlier value is put back rather than true, so a file target made with passOn false
    // still passes nothing on.
    if (fileTarget_) fileTarget_->PassMessages(filePassed_);
}

void CollectedRecords::DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) {
    // Level numbers grow as severity falls: fatal error 0, error 1 and warning 2 are collected,
    // message 3 is not.
    if (level <= wxLOG_Warning) {
        lines.push_back(text);
        levels.push_back(level);
        // Only to the log file, when one is written: without one the target
        // before this is the windows' own, which would show a box of its own.
        if (!fileTarget_) return;
    }
    wxLogChain::DoLogRecord(level, text, info);
}

}  // namespace LogFile

namespace gui {

namespace {

std::string WithoutPrefix(const std::string& line, const char* prefix) {
    const std::string p(prefix);
    // Searching back from position 0 can match only at the start: "ERROR: x" becomes "x", and a
    // line without the prefix comes back unchanged.
    return line.rfind(p, 0) == 0 ? line.substr(p.size()) : line;
}

}  // namespace

void RouteCoreLogToToolkit(bool on) {
    if (!on) {
        SetLogSink({});
        return;
    }
    SetLogSink([](LogLevel level, const std::string& line) {
        switch (level) {
            case LogLevel::Error:
                // The line is an argument of "%s" and not the format itself, so a percent sign in
                // it is logged as it stands.
                wxLogError("%s", wxString::FromUTF8(WithoutPrefix(line, "ERROR: ")));
                break;
            case LogLevel::Warning:
                wxLogWarning("%s", wxString::FromUTF8(WithoutPrefix(line, "WARNING: ")));
                break;
            case LogLevel::Info:
                wxLogInfo("%s", wxString::FromUTF8(line));
                break;
        }
    });
}

void LogFailedAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
    wxLogError("Assertion failed: %s (%s) in %s, %s:%d", condition, message, function, file, line);
}

}  // namespace gui
