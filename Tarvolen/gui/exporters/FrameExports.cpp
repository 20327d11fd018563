// The main frame's export commands: the options dialog, the file dialog, the
// writer under a cancellable progress dialog (the Gmsh export under the busy
// cursor), the report in the log and the failure box. The writers live in the
// core (exporters/); a failed or cancelled export leaves the chosen file as it
// was.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "exporters/ExportDialogs.h"
#include "exporters/ExportTask.h"
#include "exporters/GmshExport.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"

namespace {

// The folder of the project file and its name with the extension; "model"
// when the project has no file.
std::pair<wxString, wxString> DefaultExportLocation(const wxString& projectPath, const wxString& extension) {
    // A project at /work/wing.prj exported as "dat" gives the folder /work and the name wing.dat,
    // since GetName leaves out the old extension. Without a project file the folder stays empty
    // too.
    if (projectPath.empty()) return {wxString(), "model." + extension};
    const wxFileName file(projectPath);
    return {file.GetPath(), file.GetName() + "." + extension};
}

// The writer's messages in the log, and the line of a cancel, which leaves no
// error of its own.
void LogExportMessages(LogPanel* log, bool ok, const std::vector<std::string>& notes,
                       const std::vector<std::string>& warnings, const std::vector<std::string>& errors) {
    // The log panel is optional. Without one the messages are dropped, and the caller's failure
    // box is what the user still gets.
    if (!log) return;
    for (const std::string& note : notes) log->LogAppendTimestampedLine(wxString::FromUTF8(note));
    for (const std::string& warning : warnings) log->LogAppendTimestampedLine("WARNING: " + wxString::FromUTF8(warning));
    for (const std::string& error : errors) log->LogAppendTimestampedLine("ERROR: " + wxString::FromUTF8(error));
    // A false result with no error is taken for a cancel, so a writer that fails has to leave at
    // least one error, or the log reports a cancel instead.
    if (!ok && errors.empty()) log->LogAppendTimestampedLine("Export cancelled: the file was left as it was.");
}

// A progress function over an application-modal dialog with an abort button.
class ExportProgressDialog {
public:
    // The maximum of 100 fits the percentages Function passes on. The application-modal style
    // keeps the user from editing the project in other windows while the writer reads it, and
    // auto-hide closes the dialog at 100 without waiting for a click.
    ExportProgressDialog(wxWindow* parent, const wxString& title)
        : dialog_(title, "Writing file...", 100, parent, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE) {}
    // The returned function holds a plain this pointer, so it must not be called after the dialog
    // object is gone. The exports below pass it to one ExportFile call inside the block that owns
    // the dialog.
    ExportProgress Function() {
        return [this](int percent, const std::string& message) {
            // wxProgressDialog expects a value within its maximum, so 104 is passed as 100 and -1
            // as 0. Update returns false once the user has pressed abort, and that result goes
            // back to the writer.
            return dialog_.Update(std::clamp(percent, 0, 100), wxString::FromUTF8(message));
        };
    }

private:
    wxProgressDialog dialog_;
};

// A running task's worker owns its panel map and solver settings: the export
// waits for the run to end (the user exports again then).
bool RefuseRunningTask(const ProjectData& project, int taskIndex, wxWindow* parent) {
    // When no task is found at the index nothing is refused and the export goes on.
    const std::optional<ExportTask> task = ExportTaskAt(project, taskIndex);
    if (!task || !task->running) return false;
    gui::ShowMessage(wxString::Format("The task '%s' is running: export it once its run has ended.",
                                      wxString::FromUTF8(task->name)),
                     "Export error", wxOK | wxICON_ERROR, parent);
    return true;
}

}  // namespace

// Each dialog can end the command with nothing written. The running task is checked between the
// two dialogs, because the task is known only once the options are chosen and no file name is
// needed for a refusal.
void MainFrame::OnExportNastran(wxCommandEvent&) {
    {
        // The tasks are prepared before the options dialog is built from the project. The block
        // ends the busy cursor before that dialog opens.
        wxBusyCursor busy;
        PrepareAerodynamicTasksForExport(project_);
    }
    NastranExportDialog dialog(this, project_);
    if (dialog.ShowModal() != wxID_OK) return;
    const NastranExportOptions options = dialog.GetOptions();
    if (RefuseRunningTask(project_, options.taskIndex, this)) return;
    // A control deck belongs to a task export that is not an aero pressure export: task 2 suggests
    // model.dat, while index -1 or an aero pressure export suggests model.bdf.
    const bool deck = options.taskIndex >= 0 && !options.aeroPressure;
    const auto [folder, name] = DefaultExportLocation(currentProjectPath_, deck ? "dat" : "bdf");
    wxFileDialog files(this, "Export Nastran File", folder, name,
                       deck ? "Nastran control deck (*.dat)|*.dat|All files (*.*)|*.*"
                            : "Nastran bulk data (*.bdf)|*.bdf|All files (*.*)|*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK) return;
    // The result can be ignored here, as ExportNastranFile has already logged it and shown the
    // box.
    ExportNastranFile(files.GetPath(), options);
}

// Asks nothing itself: the overwrite question belongs to the file dialog of OnExportNastran, so a
// caller with its own path gets no such prompt.
bool MainFrame::ExportNastranFile(const wxString& path, const NastranExportOptions& options) {
    NastranExporter exporter;
    bool ok = false;
    {
        // The block destroys the progress dialog before the log is written and the failure box
        // opens. Otherwise its modal state would still hold the main window disabled under the
        // box.
        ExportProgressDialog progress(this, "Exporting Nastran");
        ok = exporter.ExportFile(path.utf8_string(), project_, options, progress.Function());
    }
    if (ok && logPanel_) {
        logPanel_->LogAppendTimestampedLine(wxString::Format("NASTRAN export written to %s", path));
        // The same condition as for the deck in OnExportNastran. A deck chosen as wing.dat is
        // logged together with its bulk data file wing.bdf.
        if (options.taskIndex >= 0 && !options.aeroPressure)
            logPanel_->LogAppendTimestampedLine(wxString::Format(
                "Bulk data: %s", wxString::FromUTF8(ReplaceExtension(path.utf8_string(), "bdf"))));
    }
    // Called after a success as well, since notes and warnings can come with a file that was
    // written.
    LogExportMessages(logPanel_, ok, exporter.notes, exporter.warnings, exporter.errors);
    if (!ok) gui::ShowMessage("Nastran export failed. See log for details.", "Export error", wxOK | wxICON_ERROR, this);
    return ok;
}

// Follows the order of OnExportNastran: prepare the tasks, ask for options, refuse a running task,
// ask for the file, write.
void MainFrame::OnExportAbaqus(wxCommandEvent&) {
    {
        wxBusyCursor busy;
        PrepareAerodynamicTasksForExport(project_);
    }
    AbaqusExportDialog dialog(this, project_);
    if (dialog.ShowModal() != wxID_OK) return;
    const AbaqusExportOptions options = dialog.GetOptions();
    if (RefuseRunningTask(project_, options.taskIndex, this)) return;
    // The extension does not depend on the options here, unlike the Nastran command's choice
    // between deck and bulk data.
    const auto [folder, name] = DefaultExportLocation(currentProjectPath_, "inp");
    wxFileDialog files(this, "Export Abaqus File", folder, name, "Abaqus input file (*.inp)|*.inp|All files (*.*)|*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK) return;
    ExportAbaqusFile(files.GetPath(), options);
}

bool MainFrame::ExportAbaqusFile(const wxString& path, const AbaqusExportOptions& options) {
    AbaqusExporter exporter;
    bool ok = false;
    {
        // As in ExportNastranFile, the progress dialog has to be gone before the failure box is
        // shown.
        ExportProgressDialog progress(this, "Exporting Abaqus");
        ok = exporter.ExportFile(path.utf8_string(), project_, options, progress.Function());
    }
    if (ok && logPanel_) logPanel_->LogAppendTimestampedLine(wxString::Format("Abaqus export written to %s", path));
    LogExportMessages(logPanel_, ok, exporter.notes, exporter.warnings, exporter.errors);
    if (!ok) gui::ShowMessage("Abaqus export failed. See log for details.", "Export error", wxOK | wxICON_ERROR, this);
    return ok;
}

// There are no options and no task here, so the check for an empty mesh is what stands before the
// file dialog.
void MainFrame::OnExportGmsh(wxCommandEvent&) {
    const MeshData& mesh = std::as_const(project_).Mesh();
    // The library pointer is tested first because a project may have none. A library with zero
    // vertices counts as no mesh as well.
    if (!mesh.library || mesh.library->GetNumberOfVertexElements() == 0) {
        gui::ShowMessage("The project has no mesh to export.", "Export Gmsh", wxOK | wxICON_INFORMATION, this);
        return;
    }
    const auto [folder, name] = DefaultExportLocation(currentProjectPath_, "msh");
    wxFileDialog files(this, "Export Gmsh File", folder, name, "Gmsh mesh (*.msh)|*.msh|All files (*.*)|*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (files.ShowModal() != wxID_OK) return;
    ExportGmshFile(files.GetPath());
}

// This writer gets no progress function, so it cannot be cancelled, and it reports one error text
// instead of a list. That is why LogExportMessages is not used.
bool MainFrame::ExportGmshFile(const wxString& path) {
    std::vector<std::string> warnings;
    std::string error;
    bool ok = false;
    {
        wxBusyCursor busy;
        ok = PrepareGmshExport(std::as_const(project_).Mesh(), path.utf8_string(), "", warnings, error);
    }
    // Warnings are logged for both outcomes, the error only after a failure. The box below does
    // not depend on the log panel.
    if (logPanel_) {
        if (ok) logPanel_->LogAppendTimestampedLine("Gmsh export written to " + path);
        for (const std::string& w : warnings) logPanel_->LogAppendTimestampedLine("WARNING: " + wxString::FromUTF8(w));
        if (!ok) logPanel_->LogAppendTimestampedLine("ERROR: " + wxString::FromUTF8(error));
    }
    if (!ok) gui::ShowMessage("Gmsh export failed. See the log for details.", "Export error", wxOK | wxICON_ERROR, this);
    return ok;
}
