// Where the toolkit's log records go besides the windows: the log file's
// target chained in front of the toolkit's own, and the bridge that turns the
// core's log lines into toolkit records (so that they reach the log file and
// its counters like every other record).
#pragma once

#include <vector>

#include <wx/log.h>

namespace LogFile {

// Writes every record to the log file (counting errors and warnings) and
// passes it on to the target that was active before, unless passOn is false
// (check mode: records reach no window). Becomes the active target when
// created; the toolkit deletes it at shutdown, which makes the earlier target
// active again.
class FileLogTarget : public wxLogChain {
public:
    explicit FileLogTarget(bool passOn);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override;
};

// While it lives (an open of a project file in the window), the errors and
// warnings logged are collected here for one message box; they still reach the
// log file (when one is written), but no window (which would show boxes of
// its own). Records of other levels go their usual way.
class CollectedRecords : public wxLogChain {
public:
    CollectedRecords();
    ~CollectedRecords() override;
    std::vector<wxString> lines;
    std::vector<wxLogLevel> levels;  // of each line

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override;

private:
    FileLogTarget* fileTarget_ = nullptr;
    bool filePassed_ = false;
};

}  // namespace LogFile

namespace gui {

// Routes the core's log lines (SetLogSink) to the toolkit's log: errors and
// warnings as records of their level (their "ERROR: " or "WARNING: " prefix
// taken off, the log file puts it back), other lines as information records.
// Safe from any thread: the toolkit hands records of other threads to the GUI
// thread. RouteCoreLogToToolkit(false) restores the core's own sink.
void RouteCoreLogToToolkit(bool on);

// The toolkit's assertion handler of check mode: a failed assertion becomes an
// error record "Assertion failed: <condition> (<message>) in <function>,
// <file>:<line>" and the program goes on.
void LogFailedAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message);

}  // namespace gui
