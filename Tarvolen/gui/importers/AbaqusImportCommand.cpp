// File > Import > Abaqus: the input file is read on a worker under a
// cancellable progress dialog, the reader's messages are logged and any error
// abandons the import with a message box; otherwise the options dialog
// chooses what to create and how to renumber, and the chosen parts become
// mesh operations and model items of the project.
#include <wx/filedlg.h>

#include "document/ProjectData.h"
#include "importers/ImportMerge.h"
#include "importers/ImportProgress.h"
#include "importers/ModelImport.h"
#include "importers/ModelImportDialog.h"
#include "importers/abaqus/AbaqusReader.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"

void MainFrame::OnImportAbaqus(wxCommandEvent&) {
    wxFileDialog dialog(this, "Select Abaqus Input File", "", "", "Abaqus input (*.inp)|*.inp|All files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    ImportAbaqusFile(dialog.GetPath(), [](ModelImportDialog& options) { return options.ShowModal() == wxID_OK; });
}

bool MainFrame::ImportAbaqusFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm) {
    const wxScopedCharBuffer narrowBuffer = path.fn_str();
    const std::string narrowPath =
        narrowBuffer.data() ? std::string(narrowBuffer.data(), narrowBuffer.length()) : std::string();
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrowPath, kAbaqusImportWord), meshOperations_, modelItems_);
    auto log = [this](const std::string& line) { logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(line)); };
    logPanel_->LogAppendTimestampedLine("Importing Abaqus file: " + path);

    FemData model;
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Abaqus", kAbaqusReadingMessage,
        [&](const ImportProgress& progress) {
            ParseAbaqusInput(messages, narrowPath, model, FemReadSwitches{}, progress);
        },
        messages);
    const ImportReadReport report = ReportAbaqusRead(messages, outcome.cancelled);
    for (const std::string& line : report.lines) log(line);
    if (report.showErrorBox) gui::ShowMessage(kAbaqusErrorBoxText, kAbaqusErrorBoxTitle, wxOK | wxICON_ERROR, this);
    if (!report.merge) return false;

    for (const std::string& line : MergeImportedSets(model)) log(line);
    ModelImportDialog options(this, kAbaqusImportKind, model, project_);
    if (!confirm || !confirm(options)) {
        log(kImportCancelledLine);
        return false;
    }

    ImportTarget target = MakeImportTarget();
    logPanel_->BeginBatch();
    const bool done = ImportModelItems(target, model, options.Choices(), importName);
    logPanel_->EndBatch();
    RefreshAfterChange();
    return done;
}
