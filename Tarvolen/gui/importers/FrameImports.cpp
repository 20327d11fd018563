// The main frame's import commands: the file or options dialog, the import
// run with its progress dialog, the report in the log, a message box naming
// why an import was refused, and the items the import makes. What the
// commands decide lives in the core (importers/ImportCommands.h); here are
// the windows around it.
#include "importers/GeoImportDialog.h"
#include "importers/GmshReader.h"
#include "importers/ImportProgress.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"

namespace {

void LogLines(LogPanel& log, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log.LogAppendTimestampedLine(wxString::FromUTF8(line));
}

// These words go into the refusal text as the kind of file that was refused.
constexpr const char* kGmshFileWords = "Gmsh file";
constexpr const char* kGeoFileWords = ".geo file";

// The box of a refused import, naming why.
void ShowRefused(wxWindow* parent, const char* title, const char* fileWords, const std::vector<std::string>& reasons) {
    gui::ShowMessage(wxString::FromUTF8(ImportRefusedText(fileWords, reasons)), title, wxOK | wxICON_ERROR, parent);
}

// The file's narrow name as the readers open it.
std::string NarrowPath(const wxString& path) {
    // The buffer needs a name: data() points into it and must stay valid while the string is
    // copied. A path that cannot be converted gives null data and becomes an empty string.
    const wxScopedCharBuffer narrow = path.fn_str();
    return narrow.data() ? std::string(narrow.data(), narrow.length()) : std::string();
}

}  // namespace

// Bundles the project's containers with a log function for one merge. The lambda holds the panel's
// pointer, so a target must not outlive the panel. Callers take a fresh target per import because
// they go on to replace its log.
ImportTarget MainFrame::MakeImportTarget() {
    LogPanel* log = logPanel_;
    return ImportTarget{project_, meshOperations_, modelItems_,
                        [log](const std::string& line) { log->LogAppendTimestampedLine(wxString::FromUTF8(line)); }};
}

void MainFrame::OnImportGmsh(wxCommandEvent&) {
    const wxString path = gui::ChooseFileToOpen(this, "Select Gmsh File", "Gmsh mesh (*.msh)|*.msh|All files (*.*)|*.*");
    if (path.empty()) return;
    ImportGmshFile(path);
}

// Reads into a separate model first and touches the project only once the report allows a merge,
// so a cancelled or refused read leaves the project as it was.
void MainFrame::ImportGmshFile(const wxString& path) {
    const std::string narrow = NarrowPath(path);
    // The name is checked against mesh operations and model items alike, since an import can add
    // to both.
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrow, kGmshImportWord), meshOperations_, modelItems_);
    logPanel_->LogAppendTimestampedLine("Importing Gmsh file: " + path);

    // The worker fills these two through references. They can be locals because
    // RunImportWithProgress returns only after joining the worker.
    FemData model;
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Gmsh", kGmshReadingMessage,
        [&](const ImportProgress& progress) { ReadGmshMesh(messages, narrow, model, progress); }, messages);

    const ImportReadReport report = ReportGmshRead(messages, model, outcome.cancelled);
    LogLines(*logPanel_, report.lines);
    // The box and the merge are separate decisions of the report: showing errors does not by
    // itself end the import, the merge flag does.
    if (report.showErrorBox) ShowRefused(this, kGmshErrorBoxTitle, kGmshFileWords, messages.errors);
    if (!report.merge) return;

    ImportTarget target = MakeImportTarget();
    std::vector<std::string> refusals;
    // Wraps the log function so that error lines are also collected in refusals, which ShowRefused
    // needs if the merge fails.
    target.log = KeepingErrorLines(std::move(target.log), refusals);
    logPanel_->BeginBatch();
    const bool done = MergeGmshImport(target, model, importName);
    logPanel_->EndBatch();
    // Runs after a failed merge too, and before the modal box, so the windows are up to date while
    // the box waits.
    RefreshAfterChange();
    if (!done) ShowRefused(this, kGmshErrorBoxTitle, kGmshFileWords, refusals);
}

void MainFrame::OnImportGeo(wxCommandEvent&) {
    GeoImportDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) {
        logPanel_->LogAppendTimestampedLine(kImportCancelledLine);
        return;
    }
    ImportGeo(dialog.GetOptions());
}

void MainFrame::ImportGeo(const GeoImportOptions& options) {
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(options.path, kGeoImportWord), meshOperations_, modelItems_);
    // options.path holds file system bytes, not UTF-8, so it is converted back with
    // wxConvFileName; another conversion could garble a non-ASCII name in the log.
    logPanel_->LogAppendTimestampedLine(wxString::Format("Importing .geo file: %s", wxString(options.path.c_str(), *wxConvFileName)));

    FemData model;
    // Serves as the message record too: it is passed to RunImportWithProgress as the messages, so
    // an exception from the reader ends up in the same errors that the box lists.
    GeoReadResult result;
    const GeoReadOptions readOptions = options.ReadOptions();
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Geo", kGeoReadingMessage,
        [&](const ImportProgress& progress) { ReadGeoFile(result, options.path, model, readOptions, progress); },
        result);

    const ImportReadReport report = ReportGeoRead(result, model, outcome.cancelled, outcome.failed);
    LogLines(*logPanel_, report.lines);
    if (report.showErrorBox) ShowRefused(this, kGeoErrorBoxTitle, kGeoFileWords, result.errors);
    if (!report.merge) return;

    ImportTarget target = MakeImportTarget();
    std::vector<std::string> refusals;
    target.log = KeepingErrorLines(std::move(target.log), refusals);
    logPanel_->BeginBatch();
    // The boundary choice takes effect here, at the merge, and is passed separately from the
    // options the reader was given.
    const bool done = ImportGeoModel(target, model, result, options.aeroBoundaries, importName);
    logPanel_->EndBatch();
    RefreshAfterChange();
    if (!done) ShowRefused(this, kGeoErrorBoxTitle, kGeoFileWords, refusals);
}
