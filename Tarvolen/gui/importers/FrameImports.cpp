// The main frame's import commands: the file or options dialog, the import
// run with its progress dialog, the report in the log and the items the
// import makes. What the commands decide lives in the core
// (importers/ImportCommands.h); here are the windows around it.
#include <wx/filedlg.h>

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

// The file's narrow name as the readers open it.
std::string NarrowPath(const wxString& path) {
    const wxScopedCharBuffer narrow = path.fn_str();
    return narrow.data() ? std::string(narrow.data(), narrow.length()) : std::string();
}

}  // namespace

ImportTarget MainFrame::MakeImportTarget() {
    LogPanel* log = logPanel_;
    return ImportTarget{project_, meshOperations_, modelItems_,
                        [log](const std::string& line) { log->LogAppendTimestampedLine(wxString::FromUTF8(line)); }};
}

void MainFrame::OnImportGmsh(wxCommandEvent&) {
    wxFileDialog dialog(this, "Select Gmsh File", wxString(), wxString(),
                        "Gmsh mesh (*.msh)|*.msh|All files (*.*)|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    ImportGmshFile(dialog.GetPath());
}

void MainFrame::ImportGmshFile(const wxString& path) {
    const std::string narrow = NarrowPath(path);
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrow, kGmshImportWord), meshOperations_, modelItems_);
    logPanel_->LogAppendTimestampedLine("Importing Gmsh file: " + path);

    FemData model;
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Gmsh", kGmshReadingMessage,
        [&](const ImportProgress& progress) { ReadGmshMesh(messages, narrow, model, progress); }, messages);

    const ImportReadReport report = ReportGmshRead(messages, model, outcome.cancelled);
    LogLines(*logPanel_, report.lines);
    if (report.showErrorBox) gui::ShowMessage(kGmshErrorBoxText, kGmshErrorBoxTitle, wxOK | wxICON_ERROR, this);
    if (!report.merge) return;

    ImportTarget target = MakeImportTarget();
    logPanel_->BeginBatch();
    MergeGmshImport(target, model, importName);
    logPanel_->EndBatch();
    RefreshAfterChange();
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
    logPanel_->LogAppendTimestampedLine(wxString::Format("Importing .geo file: %s", wxString(options.path.c_str(), *wxConvFileName)));

    FemData model;
    GeoReadResult result;
    const GeoReadOptions readOptions = options.ReadOptions();
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Geo", kGeoReadingMessage,
        [&](const ImportProgress& progress) { ReadGeoFile(result, options.path, model, readOptions, progress); },
        result);

    const ImportReadReport report = ReportGeoRead(result, model, outcome.cancelled, outcome.failed);
    LogLines(*logPanel_, report.lines);
    if (!report.merge) return;

    ImportTarget target = MakeImportTarget();
    logPanel_->BeginBatch();
    ImportGeoModel(target, model, result, options.aeroBoundaries, importName);
    logPanel_->EndBatch();
    RefreshAfterChange();
}
