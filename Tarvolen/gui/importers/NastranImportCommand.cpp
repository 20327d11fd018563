// File > Import > Nastran: the file is read on a worker under a cancellable
// progress dialog, the reader's messages are logged (errors never stop the
// import), the options dialog chooses what to create and how to renumber,
// and the chosen parts become mesh operations and model items of the project.
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <utility>

#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "importers/ImportMerge.h"
#include "importers/ImportRun.h"
#include "importers/NastranImportDialog.h"
#include "importers/nastran/NastranImport.h"
#include "importers/nastran/NastranReader.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"

void MainFrame::OnImportNastran(wxCommandEvent&) {
    wxFileDialog dialog(this, "Select Nastran File", "", "",
                        "Nastran (*.bdf;*.nas;*.dat)|*.bdf;*.nas;*.dat|All files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    ImportNastranFile(dialog.GetPath(), [](NastranImportDialog& options) { return options.ShowModal() == wxID_OK; });
}

bool MainFrame::ImportNastranFile(const wxString& path, const std::function<bool(NastranImportDialog&)>& confirm) {
    const std::string narrowPath = path.utf8_string();
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrowPath, kNastranImportWord), meshOperations_, modelItems_);
    auto log = [this](const std::string& line) { logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(line)); };
    log("Importing Nastran file: " + narrowPath);

    FemData model;
    ImportMessages messages;
    bool cancelled = false;
    {
        ImportRun run(kNastranReadingMessage);
        wxProgressDialog progress("Importing Nastran", kNastranReadingMessage, 100, this,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        run.Start(
            [&](const ImportProgress& report) {
                ParseNastranBulkData(messages, narrowPath, model, FemReadSwitches{}, report);
            },
            messages);
        while (!run.WaitUntilDone(std::chrono::milliseconds(30))) {
            if (!progress.Update(run.Percent(), wxString::FromUTF8(run.Message()))) run.Cancel();
            if (wxTheApp && wxTheApp->Pending()) wxSafeYield(nullptr, true);
        }
        cancelled = run.Finish();
    }
    const ImportReadReport report = ReportNastranRead(messages, cancelled);
    for (const std::string& line : report.lines) log(line);
    if (!report.merge) return false;

    for (const std::string& line : MergeImportedSets(model)) log(line);
    NastranImportDialog options(this, model, project_);
    if (!confirm || !confirm(options)) {
        log(kImportCancelledLine);
        return false;
    }

    logPanel_->BeginBatch();
    ImportTarget target{project_, meshOperations_, modelItems_, log};
    const bool done = ImportNastranModel(target, model, options.Choices(), importName);
    logPanel_->EndBatch();
    NotifyModelListeners(project_, ModelEvent{13, ModelEvent::Changed, -1});
    UpdateStatusCounts();
    return done;
}
