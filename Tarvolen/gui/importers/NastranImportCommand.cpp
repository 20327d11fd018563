// File > Import > Nastran: the file is read on a worker under a cancellable
// progress dialog, the reader's messages are logged (errors never stop the
// import), the options dialog chooses what to create and how to renumber,
// and the chosen parts become mesh operations and model items of the project.
#include <wx/filedlg.h>

#include "document/ProjectData.h"
#include "importers/ImportMerge.h"
#include "importers/ImportProgress.h"
#include "importers/ModelImportDialog.h"
#include "importers/ModelImport.h"
#include "importers/nastran/NastranReader.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"

void MainFrame::OnImportNastran(wxCommandEvent&) {
    wxFileDialog dialog(this, "Select Nastran File", "", "",
                        "Nastran (*.bdf;*.nas;*.dat)|*.bdf;*.nas;*.dat|All files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    ImportNastranFile(dialog.GetPath(), [](ModelImportDialog& options) { return options.ShowModal() == wxID_OK; });
}

bool MainFrame::ImportNastranFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm) {
    const wxScopedCharBuffer narrowBuffer = path.fn_str();
    const std::string narrowPath =
        narrowBuffer.data() ? std::string(narrowBuffer.data(), narrowBuffer.length()) : std::string();
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrowPath, kNastranImportWord), meshOperations_, modelItems_);
    auto log = [this](const std::string& line) { logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(line)); };
    logPanel_->LogAppendTimestampedLine("Importing Nastran file: " + path);

    FemData model;
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, "Importing Nastran", kNastranReadingMessage,
        [&](const ImportProgress& progress) {
            ParseNastranBulkData(messages, narrowPath, model, FemReadSwitches{}, progress);
        },
        messages);
    const ImportReadReport report = ReportNastranRead(messages, outcome.cancelled);
    for (const std::string& line : report.lines) log(line);
    if (!report.merge) return false;

    for (const std::string& line : MergeImportedSets(model)) log(line);
    ModelImportDialog options(this, kNastranImportKind, model, project_);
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
