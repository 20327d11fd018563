// The project commands of the File menu: New, Open, Save, Save As, Save Copy
// Without Results and the recent projects, with the steps they share (opening
// a project file, saving to a path, clearing the project). What needs no
// window (titles, which path the project keeps, when a copy would replace the
// project, the recent list) is decided in the core (shell/ProjectPaths.h,
// shell/RecentProjects.h).
#include <optional>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "shell/DocumentNotebook.h"
#include "shell/ConfigStore.h"
#include "shell/LogFile.h"
#include "shell/LogPanel.h"
#include "shell/LogTargets.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "shell/ProjectPaths.h"
#include "tasks/RunMemory.h"

namespace {

const char* const kProjectFilter = "Tarvolen Project (*.tarvolen)|*.tarvolen";

wxString FileName(const wxString& path) { return wxString::FromUTF8(FileNameOf(path.utf8_string())); }

// The file the user chose in a save dialog, or an empty text.
wxString ChooseSaveFile(wxWindow* parent, const wxString& title, const wxString& folder, const wxString& name) {
    wxFileDialog dialog(parent, title, folder, name, kProjectFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The one message after an open that did not go cleanly; empty when the file
// was read whole and the load logged no error or warning.
wxString OpenProjectMessage(const LoadReport& report, const std::vector<wxString>& messages) {
    wxString text;
    if (!report.MayKeepPath())
        text = wxString::FromUTF8(report.SaveOverWarning()) +
               "\n\nThe project keeps no file name: Save asks where to write it.";
    if (messages.empty()) return text;
    text += text.empty() ? "The project was opened with these messages:" : "\n\nMessages of the load:";
    constexpr std::size_t kShown = 15;
    for (std::size_t i = 0; i < messages.size() && i < kShown; ++i) text += "\n" + messages[i];
    if (messages.size() > kShown)
        text += wxString::Format("\n... and %zu more (see the log)", messages.size() - kShown);
    return text;
}

}  // namespace

ProjectTrees MainFrame::Trees() { return {{&meshOperations_, &expandedGroups_}, &modelItems_}; }

void MainFrame::SetProjectPath(const wxString& path) {
    currentProjectPath_ = path;
    SetTitle(wxString::FromUTF8(WindowTitle(path.utf8_string(), modified_)));
}

void MainFrame::SetModified(bool modified) {
    modified_ = modified;
    SetTitle(wxString::FromUTF8(WindowTitle(currentProjectPath_.utf8_string(), modified_)));
}

void MainFrame::MarkModified() {
    if (!wxIsMainThread()) {
        CallAfter([this] { MarkModified(); });
        return;
    }
    if (replacingProject_ || modified_) return;
    SetModified(true);
}

bool MainFrame::SaveProjectAsked() {
    if (!SaveNeedsFileChoice()) return SaveProjectTo(currentProjectPath_);
    const wxString path = ChooseSaveFile(this, "Save Tarvolen Project", wxString(), wxString());
    return !path.empty() && SaveProjectTo(path);
}

bool MainFrame::ConfirmCloseProject() {
    if (checkMode_ || !modified_) return true;
    const wxString name = currentProjectPath_.empty() ? wxString("the new project")
                                                      : "\"" + FileName(currentProjectPath_) + "\"";
    const int answer = gui::ShowMessage("Save the changes to " + name + " first?\n\nIf you don't, they are lost.",
                                        "Unsaved Changes", wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (answer == wxNO) return true;
    if (answer != wxYES) return false;
    return SaveProjectAsked();
}

void MainFrame::ClearProjectAndTrees() {
    StopAllTasks();
    meshOperations_.operations.clear();
    meshOperations_.current = -1;
    expandedGroups_.clear();
    modelItems_.clear();
    ResetPages();
    project_.Clear();
    SyncTaskLogRouting();
    // Nothing of the project left is drawn or listed (its thick model either).
    RefreshAfterChange();
    // What the project and its runs held goes back to the system.
    ReturnFreedMemory();
}

void MainFrame::OnNewProject(wxCommandEvent&) {
    // A changed project asks whether to save it; an unchanged one whether to
    // close it, and then whether to save what changed while that was asked
    // (a run that ended behind the box).
    if (modified_) {
        if (!ConfirmCloseProject()) return;
    } else if (gui::ShowMessage("Close current project and start a new one?", "New Project",
                                wxYES_NO | wxICON_QUESTION, this) != wxYES ||
               !ConfirmCloseProject()) {
        return;
    }
    replacingProject_ = true;
    ClearProjectAndTrees();
    UpdateStatusCounts();
    CreateView(kView3D);
    replacingProject_ = false;
    modified_ = false;
    SetProjectPath(wxString());
    projectOpenedWhole_ = false;
    logPanel_->LogAppendTimestampedLine("New project created.");
    UpdateStatusCounts();
    UpdateParametersTab();
}

void MainFrame::OnOpenProject(wxCommandEvent&) {
    // The file first, then the question: what changes while the dialog is
    // open (a run ending behind it) is asked about too.
    const wxString path = gui::ChooseFileToOpen(this, "Open Tarvolen Project", kProjectFilter);
    if (!path.empty() && ConfirmCloseProject()) OpenProjectFile(path);
}

bool MainFrame::OpenIfProjectFile(const wxString& path) {
    if (!IsProjectFilePath(path.utf8_string())) return false;
    OpenProjectFile(path);
    return true;
}

void MainFrame::OpenProjectFile(const wxString& given) {
    // The project keeps, and the recent list stores, the file's absolute path:
    // a path relative to the folder the program was started in would name
    // another file later.
    const wxString path = wxString::FromUTF8(AbsolutePath(given.utf8_string()));
    wxBusyCursor busy;
    ShowStatus(wxString::Format("Opening %s...", FileName(path)));
    Update();

    // What the clear and the load change is the file's content, no edit.
    replacingProject_ = true;
    ClearProjectAndTrees();
    LoadOptions options;
    options.meshMessages = [this](const std::string& text) { LogMeshLine(text); };
    options.viewFactory = [this](int, ViewType type, const std::string&) { return CreateLoadedView(type); };
    LoadReport report;
    std::string layoutText;
    // What the load reports is said in one box at the end (the log file gets
    // every line); check mode shows no box.
    std::optional<LogFile::CollectedRecords> collected;
    if (!checkMode_) collected.emplace();
    const bool loaded =
        LoadProject(path.utf8_string(), layoutText, pages_, project_, Trees(), options, &report);
    std::vector<wxString> loadMessages;
    // Ends the collection: what the load and the binding of its views logged,
    // also from other threads, goes into the one box.
    const auto endCollection = [&] {
        if (!collected) return;
        wxLog::FlushActive();
        // The General channel shows them as well (the log file has them).
        for (std::size_t k = 0; k < collected->lines.size(); ++k)
            logPanel_->ShowGeneralLine((collected->levels[k] <= wxLOG_Error ? "ERROR: " : "WARNING: ") +
                                       collected->lines[k]);
        loadMessages = std::move(collected->lines);
        collected.reset();
    };
    projectOpenedWhole_ = report.MayKeepPath();
    modified_ = false;

    if (!loaded) {
        endCollection();
        replacingProject_ = false;
        ShowStatus("Ready");
        // The log and the box name the file and the reason.
        const wxString reason = wxString::FromUTF8(report.failure.empty() ? "it could not be read" : report.failure);
        if (checkMode_) {
            wxLogError("Failed to open project %s: %s", given, reason);
        } else {
            {
                // To the log file only: the box below says it in the window.
                LogFile::CollectedRecords quiet;
                wxLogError("Failed to open project %s: %s", path, reason);
            }
            logPanel_->ShowGeneralLine("ERROR: Failed to open project " + path + ": " + reason);
            gui::ShowMessage("Failed to open project.\n\n" + path + ":\n" + reason + ".", "Error",
                             wxOK | wxICON_ERROR, this);
        }
        // The project is empty now: it keeps neither the earlier project's
        // path nor this one, so that Save cannot write it over either file.
        SetProjectPath(wxString());
        CreateView(kView3D);
        UpdateParametersTab();
        return;
    }

    currentLayoutText_ = layoutText;
    SyncTaskLogRouting();
    // Views saved showing results take the stored results of their tasks.
    for (const auto& task : project_.tasks)
        if (task && !task->outOfDate) {
            RebindTask3DViews(task);
            RebindTaskTableViews(task);
        }
    if (CurrentPageViews().empty()) CreateView(kView3D);
    DetachPageViews();
    // The stored arrangement splits, orders and selects the views; a damaged
    // or foreign layout text leaves them in one row with the first selected.
    if (documents_->GetPageCount() > 0 && !documents_->ApplyLayoutText(layoutText)) documents_->SetSelection(0);
    // Trees, Params tab, the thick model, the views of every page, status.
    RefreshAfterChange();
    endCollection();
    replacingProject_ = false;
    // A project read whole takes the file's path; a damaged or incomplete one
    // keeps none, so that Save asks for a file instead of writing the partial
    // project over the original.
    SetProjectPath(wxString::FromUTF8(PathAfterOpen(path.utf8_string(), report)));
    // One box says all of it: why Save will ask for a file instead of writing
    // over this one, and the errors and warnings of the load.
    if (!checkMode_) {
        const wxString text = OpenProjectMessage(report, loadMessages);
        if (!text.empty()) gui::ShowMessage(text, "Open Project", wxOK | wxICON_WARNING, this);
    }
    if (!checkMode_) AddRecentProject(path.utf8_string());
    const Lattisor::ILattisor* library = std::as_const(project_).Mesh().library.get();
    logPanel_->LogAppendTimestampedLine(wxString::Format(
        "Project opened: %s (%d nodes, %d surface, %d volume elements)", FileName(path),
        library ? library->GetNumberOfVertexElements() : 0, library ? library->GetNumberOfSurfaceElements() : 0,
        library ? library->GetNumberOfVolumeElements() : 0));
    ShowStatus("Ready");
}

bool MainFrame::SaveProjectTo(const wxString& path) {
    std::string error;
    if (!SaveProject(path.utf8_string(), pages_, CurrentLayoutText(), project_, Trees(), true, &error)) {
        gui::ShowMessage("Failed to save project.\n\n" + wxString::FromUTF8(error), "Error", wxOK | wxICON_ERROR,
                         this);
        return false;
    }
    modified_ = false;
    SetProjectPath(path);
    logPanel_->LogAppendTimestampedLine("Project saved: " + path);
    AddRecentProject(path.utf8_string());
    return true;
}

void MainFrame::OnSaveProject(wxCommandEvent&) { SaveProjectAsked(); }

void MainFrame::OnSaveProjectAs(wxCommandEvent&) {
    wxString folder, name;
    if (!currentProjectPath_.empty()) {
        const wxFileName file(currentProjectPath_);
        folder = file.GetPath();
        name = file.GetName();
    }
    const wxString path = ChooseSaveFile(this, "Save Tarvolen Project", folder, name);
    if (!path.empty()) SaveProjectTo(path);
}

void MainFrame::OnSaveCopyWithoutResults(wxCommandEvent&) {
    const CopyDefaults defaults = CopyWithoutResultsDefaults(currentProjectPath_.utf8_string());
    const wxString path = ChooseSaveFile(this, "Save Copy Without Results", wxString::FromUTF8(defaults.folder),
                                         wxString::FromUTF8(defaults.name));
    if (!path.empty()) SaveCopyWithoutResultsTo(path);
}

bool MainFrame::SaveCopyWithoutResultsTo(const wxString& path) {
    if (CopyWouldReplaceProject(currentProjectPath_.utf8_string(), path.utf8_string())) {
        gui::ShowMessage("The copy cannot replace the open project. Choose another file name.",
                         "Save Copy Without Results", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    std::string error;
    if (!SaveProject(path.utf8_string(), pages_, CurrentLayoutText(), project_, Trees(), false, &error)) {
        gui::ShowMessage("Failed to save the copy.\n\n" + wxString::FromUTF8(error), "Error", wxOK | wxICON_ERROR,
                         this);
        return false;
    }
    logPanel_->LogAppendTimestampedLine("Copy without results saved: " + path);
    return true;
}

void MainFrame::SaveRecentProjects() {
    const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
    recentProjects_.Save(store.get());
}

void MainFrame::AddRecentProject(const std::string& utf8Path) {
    recentProjects_.Add(utf8Path);
    SaveRecentProjects();
    UpdateRecentProjectsMenu(menu_, recentProjects_.paths);
}

void MainFrame::OnOpenRecentProject(wxCommandEvent& event) { OpenRecentProject(event.GetId() - MenuId::FirstRecentProject); }

void MainFrame::OpenRecentProject(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= recentProjects_.paths.size()) return;
    const wxString path = wxString::FromUTF8(recentProjects_.paths[static_cast<std::size_t>(index)]);
    if (IsExistingFile(path.utf8_string())) {
        if (ConfirmCloseProject()) OpenProjectFile(path);
        return;
    }
    gui::ShowMessage("File not found:\n" + path, "Recent Project", wxOK | wxICON_WARNING, this);
    recentProjects_.RemoveAt(static_cast<std::size_t>(index));
    SaveRecentProjects();
    UpdateRecentProjectsMenu(menu_, recentProjects_.paths);
}
