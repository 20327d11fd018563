// File > Import > Nastran and > Abaqus: the file is read on a worker under a
// cancellable progress dialog and the reader's messages are logged; a read the
// command's report does not let go on ends there (an Abaqus read with errors,
// with a message box naming them). Otherwise the options dialog chooses what
// to create and how to renumber, and the chosen parts become mesh operations
// and model items of the project; an import refused there (its IDs collide, a
// start does not fit) shows the reason in a message box too.
#include "document/ProjectData.h"
#include "importers/ImportMerge.h"
#include "importers/ImportProgress.h"
#include "importers/ModelImport.h"
#include "importers/ModelImportDialog.h"
#include "importers/abaqus/AbaqusReader.h"
#include "importers/nastran/NastranReader.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"

namespace {

const ModelImportCommand kNastranCommand{kNastranImportKind,     "Nastran",          kNastranImportWord,
                                         kNastranReadingMessage, ParseNastranBulkData, ReportNastranRead,
                                         kNastranErrorBoxTitle};
const ModelImportCommand kAbaqusCommand{kAbaqusImportKind,     "Abaqus",         kAbaqusImportWord,
                                        kAbaqusReadingMessage, ParseAbaqusInput, ReportAbaqusRead,
                                        kAbaqusErrorBoxTitle};

bool ShowOptions(ModelImportDialog& options) { return options.ShowModal() == wxID_OK; }

}  // namespace

void MainFrame::OnImportNastran(wxCommandEvent&) {
    const wxString path = gui::ChooseFileToOpen(this, "Select Nastran File",
                                                "Nastran (*.bdf;*.nas;*.dat)|*.bdf;*.nas;*.dat|All files (*.*)|*.*");
    if (path.empty()) return;
    ImportNastranFile(path, ShowOptions);
}

void MainFrame::OnImportAbaqus(wxCommandEvent&) {
    const wxString path =
        gui::ChooseFileToOpen(this, "Select Abaqus Input File", "Abaqus input (*.inp)|*.inp|All files (*.*)|*.*");
    if (path.empty()) return;
    ImportAbaqusFile(path, ShowOptions);
}

bool MainFrame::ImportNastranFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm) {
    return ImportModelFile(path, kNastranCommand, confirm);
}

bool MainFrame::ImportAbaqusFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm) {
    return ImportModelFile(path, kAbaqusCommand, confirm);
}

bool MainFrame::ImportModelFile(const wxString& path, const ModelImportCommand& command,
                                const std::function<bool(ModelImportDialog&)>& confirm) {
    const wxScopedCharBuffer narrowBuffer = path.fn_str();
    const std::string narrowPath =
        narrowBuffer.data() ? std::string(narrowBuffer.data(), narrowBuffer.length()) : std::string();
    const std::string importName =
        MakeUniqueImportName(ImportBaseName(narrowPath, command.importWord), meshOperations_, modelItems_);
    auto log = [this](const std::string& line) { logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(line)); };
    logPanel_->LogAppendTimestampedLine(wxString::Format("Importing %s file: ", command.format) + path);

    FemData model;
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        this, wxString::Format("Importing %s", command.format), command.readingMessage,
        [&](const ImportProgress& progress) { command.read(messages, narrowPath, model, FemReadSwitches{}, progress); },
        messages);
    const ImportReadReport report = command.report(messages, outcome.cancelled);
    for (const std::string& line : report.lines) log(line);
    const std::string fileWords = std::string(command.format) + " file";
    if (report.showErrorBox)
        gui::ShowMessage(wxString::FromUTF8(ImportRefusedText(fileWords, messages.errors)), command.errorBoxTitle,
                         wxOK | wxICON_ERROR, this);
    if (!report.merge) return false;

    for (const std::string& line : MergeImportedSets(model)) log(line);
    ModelImportDialog options(this, command.kind, model, project_);
    if (!confirm || !confirm(options)) {
        log(kImportCancelledLine);
        return false;
    }

    ImportTarget target = MakeImportTarget();
    std::vector<std::string> refusals;
    target.log = KeepingErrorLines(std::move(target.log), refusals);
    logPanel_->BeginBatch();
    const bool done = ImportModelItems(target, model, options.Choices(), importName);
    logPanel_->EndBatch();
    RefreshAfterChange();
    if (!done)
        gui::ShowMessage(wxString::FromUTF8(ImportRefusedText(fileWords, refusals)), command.errorBoxTitle,
                         wxOK | wxICON_ERROR, this);
    return done;
}
