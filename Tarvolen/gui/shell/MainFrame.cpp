#include "shell/MainFrame.h"
#include "shell/DocumentNotebook.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "forms/FormPrompts.h"
#include "shell/ConfigStore.h"
#include "shell/LogPanel.h"
#include "shell/Platform.h"
#include "shell/ProjectPaths.h"
#include "shell/SettingsDialog.h"
#include "trees/TasksTree.h"

bool TarvolenDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    for (const wxString& file : files)
        if (handler_ && handler_(file)) break;
    return true;
}

void InstallDropTargets(wxWindow* window, const std::function<bool(const wxString&)>& handler) {
    window->SetDropTarget(new TarvolenDropTarget(handler));
    for (wxWindow* child : window->GetChildren()) InstallDropTargets(child, handler);
}

MainFrame::MainFrame(const StartupOptions& options, LibraryFactory createLibrary, ViewWindowFactory viewFactory)
    : wxFrame(nullptr, wxID_ANY, "Tarvolen", wxDefaultPosition, wxSize(800, 600), wxDEFAULT_FRAME_STYLE, "frame"),
      viewFactory_(std::move(viewFactory)),
      checkMode_(options.checkMode),
      runTasks_(options.runTasks),
      importMode_(options.importMode),
      savePath_(wxString::FromUTF8(options.savePath)),
      exportPath_(wxString::FromUTF8(options.exportPath)) {
    SetIcons(gui::ApplicationIcons());
    dark_ = gui::SystemAppearanceIsDark();

    // Without its mesh library object the project cannot hold a mesh: the
    // frame is built no further, and the start-up ends.
    project_.Mesh().library.reset(createLibrary ? createLibrary() : nullptr);
    if (!project_.Mesh().library) {
        wxLogError("The mesh library could not be created (memory ran out?); Tarvolen cannot start.");
        return;
    }

    {
        const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
        settings_.Load(store.get());
    }
    if (settings_.DarkMode) dark_ = true;
    if (wxTheApp) gui::EnableDarkMode(settings_.DarkMode);

    menu_.frame = this;
    SetMenuBar(BuildMenuBar(menu_));
    BindMenuCommands();
    {
        const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
        recentProjects_.Load(store.get());
    }
    UpdateRecentProjectsMenu(menu_, recentProjects_.paths);

    InitializeUI();
    BindTaskCommands();
    // What the project file keeps changed: the project is modified. (Events
    // of an open or a New are the file's content, not edits: MarkModified
    // ignores them.)
    project_.AddModelListener([this](const ModelEvent&) { MarkModified(); });
    if (tasksTree_) {
        // A run that ended has results the project file would keep.
        TasksTreeCallbacks& callbacks = tasksTree_->callbacks;
        callbacks.resultsChanged = [this, then = callbacks.resultsChanged](const TaskRef& task) {
            MarkModified();
            if (then) then(task);
        };
        // The task's settings are kept in the project file.
        callbacks.taskEdited = [this](const TaskRef&) { MarkModified(); };
        callbacks.taskRenamed = [this, then = callbacks.taskRenamed](const TaskRef& task) {
            MarkModified();
            if (then) then(task);
        };
    }

    CreateStatusBar(5, wxSTB_DEFAULT_STYLE, 0, "status_line");
    const int widths[5] = {-1, 130, 110, 130, 130};
    SetStatusWidths(5, widths);
    ShowStatus("Ready");
    UpdateStatusCounts();
    if (!checkMode_) RestoreWindowLayout();

    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);

    CreateView(kView3D);
    ApplySettingsToViews();

    const wxString projectPath = wxString::FromUTF8(options.projectPath);
    if (checkMode_)
        CallAfter([this, projectPath] { RunCheck(projectPath); });
    else if (!projectPath.empty())
        CallAfter([this, projectPath] { OpenIfProjectFile(projectPath); });

    // A dropped project replaces the open one only after the question about its changes.
    InstallDropTargets(this, [this](const wxString& path) {
        if (!IsProjectFilePath(path.utf8_string())) return false;
        if (ConfirmCloseProject()) OpenProjectFile(path);
        return true;
    });
    ready_ = true;
}

MainFrame::~MainFrame() = default;

void MainFrame::InitializeUI() {
    mainSplitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxSP_3D | wxSP_LIVE_UPDATE, "splitter");
    mainSplitter_->SetMinimumPaneSize(200);
    mainSplitter_->SetSashGravity(0.0);
    rightSplitter_ = new wxSplitterWindow(mainSplitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_3D | wxSP_LIVE_UPDATE, "splitter");
    rightSplitter_->SetMinimumPaneSize(100);
    rightSplitter_->SetSashGravity(1.0);

    leftNotebook_ = new wxNotebook(mainSplitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "notebook");
    // All five pages (with Params) fit the default tree width.
    gui::UseCompactTabs(leftNotebook_);
    mainSplitter_->SplitVertically(leftNotebook_, rightSplitter_, 350);

    // Each page holds its tree panel (CreateTrees).
    auto addTreePage = [this](const wxString& title) {
        auto* page = new wxPanel(leftNotebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
        page->SetSizer(new wxBoxSizer(wxVERTICAL));
        leftNotebook_->AddPage(page, title, false);
        return page;
    };
    meshPage_ = addTreePage("Mesh");
    modelPage_ = addTreePage("Model");
    tasksPage_ = addTreePage("Tasks");
    reportPage_ = addTreePage("Report");
    CreateTrees();

    // The parameters panel is a page only while it is shown ("Params").
    parametersPanel_ =
        new wxPanel(leftNotebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    parametersPanel_->SetSizer(new wxBoxSizer(wxVERTICAL));
    parametersPanel_->Hide();
    CreateParametersTab();

    if (leftNotebook_->GetSelection() != 0) leftNotebook_->SetSelection(0);

    documents_ = new ::DocumentNotebook(rightSplitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                       wxAUI_NB_CLOSE_ON_ALL_TABS);
    documents_->SetArtProvider(new wxAuiGenericTabArt);
    documents_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &MainFrame::OnDocumentTabClose, this);
    documents_->Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, &MainFrame::OnDocumentTabRightClick, this);

    logPanel_ = new LogPanel(rightSplitter_);
    logPanel_->LogAppendTimestampedLine("Log initialized");

    rightSplitter_->SplitHorizontally(documents_, logPanel_, -300);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mainSplitter_, 1, wxEXPAND);
    SetSizer(sizer);
}

void MainFrame::UpdateStatusCounts() {
    const MeshData& mesh = std::as_const(project_).Mesh();
    if (!mesh.library || !GetStatusBar()) return;
    const Lattisor::ILattisor& library = *mesh.library;
    ShowStatus(wxString::Format("Vert: %d", library.GetNumberOfVertexElements()), 1);
    ShowStatus(wxString::Format("Line: %d", library.GetNumberOfLineElements()), 2);
    ShowStatus(wxString::Format("Surf: %d", library.GetNumberOfSurfaceElements()), 3);
    ShowStatus(wxString::Format("Volu: %d", library.GetNumberOfVolumeElements()), 4);
}

void MainFrame::ShowStatus(const wxString& text, int field) {
    if (!GetStatusBar() || GetStatusBar()->GetStatusText(field) == text) return;
    SetStatusText(text, field);
}

namespace {

// A status line that paints a new text with the window's next paint. The
// toolkit's own paints the window at once: controls just made (a project's
// panels and views) were then painted before they had a size, and GTK
// warned about each. A text that must show before a long task is followed by
// the frame's Update.
class StatusLine : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int number) override {
        wxRect rect;
        if (GetFieldRect(number, rect)) RefreshRect(rect);
    }
};

}  // namespace

wxStatusBar* MainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
    auto* line = new StatusLine(this, id, style, name);
    line->SetFieldsCount(number);
    return line;
}

void MainFrame::StopAllTasks() {
    // A task the tasks tree is stopping is joined by its helper, never twice.
    for (const auto& task : project_.tasks)
        if (task && !(tasksTree_ && tasksTree_->IsStopping(task.get()))) task->StopAndJoin();
}

void MainFrame::OnClose(wxCloseEvent& event) {
    // A changed project is saved, discarded or kept open (Cancel) first.
    if (event.CanVeto() && !ConfirmCloseProject()) {
        event.Veto();
        return;
    }
    if (!checkMode_) SaveWindowLayout();
    StopAllTasks();
    event.Skip();
}

void MainFrame::OnOpenSettings(wxCommandEvent&) {
    SettingsDialog dialog(this, settings_, [this](const AppSettings& applied) {
        settings_ = applied;
        ApplySettingsToViews();
    });
    if (dialog.ShowModal() != wxID_OK) return;
    settings_ = dialog.GetSettings();
    const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
    settings_.Save(store.get());
    ApplySettingsToViews();
}
