// The application's only top-level window: menus, the notebook of the mesh,
// model, tasks and report trees, the document notebook with the views of the
// current report page, the log panel and the status bar. It owns the project
// and the lists the trees show, runs the project commands of the File menu
// and, in check mode, the check (never shown; it closes itself at the end).
//
// Sources: MainFrame.cpp (construction, panels, close, drop targets),
// MainMenu.cpp (menu bar, bindings, recent projects submenu),
// ProjectCommands.cpp (New, Open, Save, Save As, Save Copy, Recent),
// CheckMode.cpp (the check), FrameViews.cpp (views of the report pages),
// FrameTrees.cpp (the tree panels, what they ask of the frame, page commands).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "document/ProjectData.h"
#include "document/ReportPages.h"
#include "exporters/AbaqusExporter.h"
#include "exporters/NastranExporter.h"
#include "importers/ImportCommands.h"
#include "items/ItemLists.h"
#include "projectfile/ProjectFile.h"
#include "shell/AppSettings.h"
#include "shell/CommandLine.h"
#include "shell/DocumentNotebook.h"
#include "shell/DocumentViews.h"
#include "shell/RecentProjects.h"
#include "tasks/TaskRunQueue.h"
#include "trees/TreesHost.h"
#include "views/EditHandles.h"
#include "views/ModelOverlays.h"
#include "views/PickTypes.h"

class LogPanel;
class View3D;
namespace gui::forms {
class ParametersTree;
}
class MainFrame;
class MeshTree;
class ModelTree;
class ReportTree;
class TasksTree;
class wxAuiNotebook;

class wxDialog;
class wxAuiNotebookEvent;
class wxBookCtrlEvent;
class wxMenu;
class wxNotebook;
class wxPanel;
class wxSplitterWindow;
struct AppSettings;
struct View3DSettings;

// The menu record: the frame, and the recent projects submenu (owned by the
// menu bar; null until the bar is built).
struct MainMenu {
    MainFrame* frame = nullptr;
    wxMenu* recentProjects = nullptr;
};

// Menu command ids of the application (the toolkit's stock ids 5000 to 5038
// are used for New, Open, Save, Save As, Exit, the Edit menu, Help and About).
namespace MenuId {
constexpr int New3DViewer = 6001;
constexpr int NewChart = 6002;
constexpr int CloseCurrentView = 6003;
constexpr int CloseAllViews = 6004;
constexpr int SaveCopyWithoutResults = 6005;
constexpr int RestoreDefaultLayout = 6006;
constexpr int ParametersTab = 6007;
constexpr int ImportNastran = 6008;
constexpr int ImportGeo = 6009;
constexpr int ImportAbaqus = 6010;
constexpr int ImportGmsh = 6011;
constexpr int ExportNastran = 6012;
constexpr int ExportAbaqus = 6013;
constexpr int ExportGmsh = 6014;
constexpr int ClearMesh = 6015;
constexpr int RunAll = 6016;
constexpr int AutoRun = 6017;
constexpr int FirstTask = 6018;
constexpr int LastTask = 6026;
constexpr int FirstMeshOperation = 6027;
constexpr int LastMeshOperation = 6070;
constexpr int Settings = 6071;
constexpr int RegisterFileType = 6072;
constexpr int FirstModelItem = 6073;
constexpr int LastModelItem = 6085;
constexpr int ClearLog = 6086;
constexpr int FirstRecentProject = 6091;
constexpr int LastRecentProject = 6120;
}  // namespace MenuId

// Builds the menu bar and stores the recent projects submenu in the record.
wxMenuBar* BuildMenuBar(MainMenu& menu);
// Rebuilds the recent projects submenu from the list: one entry per path (at
// most 30, ids 6091 on), or the disabled entry "(No recent projects)".
void UpdateRecentProjectsMenu(MainMenu& menu, const std::vector<std::string>& paths);

// Opens the first dropped file the handler accepts.
class TarvolenDropTarget : public wxFileDropTarget {
public:
    explicit TarvolenDropTarget(std::function<bool(const wxString&)> handler) : handler_(std::move(handler)) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    std::function<bool(const wxString&)> handler_;
};

// The About box's lines of the three libraries: name, version, subversion and
// build date of each.
std::string AboutLibraryText();
// The About box, built but not shown (the command shows it modally).
wxDialog* MakeAboutDialog(wxWindow* parent);

// The stored settings as the 3D views take them.
View3DSettings ViewSettingsOf(const AppSettings& settings);

// Gives the window and every child it has now a drop target of its own.
void InstallDropTargets(wxWindow* window, const std::function<bool(const wxString&)>& handler);

class ModelImportDialog;
struct ModelImportCommand;

class MainFrame : public wxFrame, public TreesHost {
public:
    // Makes the project's mesh library object through createLibrary; when
    // that fails the frame says so in the log and IsReady() is false.
    using LibraryFactory = std::function<Lattisor::ILattisor*()>;
    explicit MainFrame(const StartupOptions& options, LibraryFactory createLibrary = Lattisor::CreateLattisor,
                       ViewWindowFactory viewFactory = MakeDocumentView);
    ~MainFrame() override;

    // Whether the frame could be built with its mesh library object; a frame
    // that is not ready must be destroyed without running anything.
    bool IsReady() const { return ready_; }

    // ---- Project commands ----------------------------------------------------------
    void OpenProjectFile(const wxString& path);
    // Opens path when its extension is ".tarvolen" (letter case ignored);
    // false, doing nothing, otherwise.
    bool OpenIfProjectFile(const wxString& path);
    // Saves to path; on success the project takes the path.
    bool SaveProjectTo(const wxString& path);
    // Saves a copy without the tasks' results (after the file dialog);
    // refused onto the open project's own file.
    bool SaveCopyWithoutResultsTo(const wxString& path);
    void AddRecentProject(const std::string& utf8Path);
    void OpenRecentProject(int index);

    // ---- Imports (the commands after their file or options dialog) ----------------
    void ImportGmshFile(const wxString& path);
    void ImportGeo(const GeoImportOptions& options);
    // Imports Nastran bulk data; confirm shows the options dialog and tells
    // whether to go on (the menu command shows it modally). True when the
    // chosen items were created.
    bool ImportNastranFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm);
    // The Abaqus import of path; confirm shows the options dialog (the menu
    // command shows it modally) and answers whether to go on. False when
    // nothing or not everything was imported.
    bool ImportAbaqusFile(const wxString& path, const std::function<bool(ModelImportDialog&)>& confirm);
    // The import of path by one of the model import commands.
    bool ImportModelFile(const wxString& path, const ModelImportCommand& command,
                         const std::function<bool(ModelImportDialog&)>& confirm);

    // ---- Exports (the commands after their options and file dialogs) --------------
    // Each writes the file, logs the outcome and shows the failure box; true
    // when the file was written.
    bool ExportNastranFile(const wxString& path, const NastranExportOptions& options);
    bool ExportAbaqusFile(const wxString& path, const AbaqusExportOptions& options);
    bool ExportGmshFile(const wxString& path);

    // After an edit of the project (an import, an inserted item, a replay):
    // the 3D views of the current page take the project's mesh again and the
    // status counts follow.
    void RefreshAfterChange();
    // Rebuilds the thick display models of all structures and of the
    // highlighted shell and beam structure and gives them to every 3D view.
    void UpdateThickModel();
    // The structures the model tree highlights (-1: none).
    void SetHighlightedStructures(int shellStructureId, int beamStructureId) override;
    const std::shared_ptr<ThickModel>& AllThickModel() const { return allThickModel_; }

    // ---- Check mode ------------------------------------------------------------------
    void RunCheck(const wxString& path);
    void FinishCheck();
    void OnCheckRunTimer(wxTimerEvent& event);

    // ---- Views of the report pages -------------------------------------------------
    // A new view of the type on the current page; null for a type the
    // factory does not make.
    wxWindow* CreateView(ViewType type);
    void CloseView(int index);
    void ResetPages();
    // The current page's tab arrangement as the project file stores it.
    std::string CurrentLayoutText() const;
    // The views of a page, of the current page and of every page, read from
    // the page list (the one list of a page's views, which the file writes).
    std::vector<PageView> PageViews(int page) const;
    std::vector<PageView> CurrentPageViews() const { return PageViews(pages_.current); }
    std::vector<std::vector<PageView>> AllPagesViews() const;

    // ---- The 3D views of the current page (FramePicking.cpp) -------------------------
    // What the trees select (kind 1 vertex, 2 line, 3 surface, 4 volume; library indices).
    void HighlightSetInViews(int kind, const std::vector<std::int32_t>& ids) override;
    // The selection highlight becomes exactly these faces.
    void HighlightEntitiesInViews(const std::vector<PickedEntity>& faces) override;
    void ClearHighlightInViews() override;
    void SetModelOverlaysInViews(const ModelOverlays& overlays) override;
    void SetOperationPreviewInViews(const OperationPreview* preview) override;
    // The current page's 3D views show what belongs to the trees notebook's
    // page on top: its highlight, parameter points, model markers and the
    // operation's preview and handles; the others' are cleared.
    void UpdateViewsForActiveTab();
    // The trees notebook's page changed: the model or task panel of the
    // selection comes back, then the views follow.
    void OnTreesPageChanged(wxBookCtrlEvent& event);
    void SetEditHandlesInViews(const std::vector<EditHandleView>& handles,
                               const EditHandleDragCallback& onDrag) override;
    void EndPickInViews() override;

    // ---- What tests and the panels read ----------------------------------------------
    LogPanel* GetLogPanel() const { return logPanel_; }
    wxNotebook* TreesNotebook() const { return leftNotebook_; }
    ::DocumentNotebook* DocumentNotebook() const { return documents_; }
    ProjectData& Project() { return project_; }
    const MeshOperationList& MeshOperations() const { return meshOperations_; }
    const ModelItemList& ModelItems() const { return modelItems_; }
    const ReportPageList& Pages() const { return pages_; }
    const wxString& CurrentProjectPath() const { return currentProjectPath_; }
    const RecentProjects& Recent() const { return recentProjects_; }
    const AppSettings& Settings() const { return settings_; }
    bool IsDark() const { return dark_; }
    // Whether Save would ask for a file (the project has none).
    bool SaveNeedsFileChoice() const { return currentProjectPath_.empty(); }
    // Whether the project changed since it was opened, saved or made new
    // (the title then ends in " *").
    bool IsModified() const { return modified_; }
    // Before the open project goes (Exit, New, Open, a recent project, a
    // dropped file): a changed project asks to save, discard or cancel.
    // True when the project may go: unchanged, saved, or its changes
    // discarded; false on Cancel or when the save did not happen. Check mode
    // never asks.
    bool ConfirmCloseProject();
    void UpdateStatusCounts();
    // A text of the status line, painted with the window's next paint.
    void ShowStatus(const wxString& text, int field = 0);
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    MeshTree* GetMeshTree() const { return meshTree_; }
    ModelTree* GetModelTree() const { return modelTree_; }
    TasksTree* GetTasksTree() const { return tasksTree_; }
    ReportTree* GetReportTree() const { return reportTree_; }

    // ---- What the trees ask of the frame (TreesHost) ---------------------------------
    void ReplayOperations() override;
    void LogModelItemExecution(ModelItem& item) override;
    void LogGeneralLine(const std::string& line) override;
    // A line of a replay, an insert or a load: to the log file as the mesh's
    // (counted when it is an error or a warning) and to the General channel.
    void LogMeshLine(const std::string& line);
    const ReportPageList& ReportPages() const override { return pages_; }
    void SwitchPage(int index) override;
    void AddPage(int afterIndex) override;
    void DeletePage(int index) override;
    void MovePage(int index, int direction) override;
    bool IsPageNameTaken(const std::string& name, int skipIndex) const override;
    void RenamePage(int index, const std::string& name) override;
    // Brings every tree up to date with the project.
    void RefreshTrees();
    // Mesh > Clear Mesh: the project mesh emptied ("Mesh data cleared"); the
    // operations stay as they are and nothing is replayed.
    void ClearMesh();

    // ---- The Params tab (FrameParameters.cpp) ------------------------------------------------
    gui::forms::ParametersTree* ParametersTab() const { return parametersTree_; }
    // Shows the Params page while the project has parameters or the setting
    // asks for it, and keeps the menu item in step.
    void UpdateParametersTab();
    // The names of the mesh operations that use a parameter, in list order.
    std::vector<std::string> MeshOperationsUsingParameter(int parameterId) const;
    // A parameter's value changed: replays the mesh from its first user on.
    void OnParameterChanged(int parameterId);
    // Draws the points of the selected coordinate array in the current page's
    // 3D views; an empty list clears them.
    void ShowParameterPointsInViews(const std::vector<double>& points);

    // ---- Tasks (FrameTasks.cpp) ----------------------------------------------------------
    // Gives the log panel one channel per task, in list order; every change
    // of the task list is followed by a call.
    void SyncTaskLogRouting();
    // Run All: starts every enabled, out-of-date, idle task.
    void RunAllTasksFromMenu();
    void SetAutoRun(bool on);
    bool AutoRun() const { return autoRun_; }
    // A deleted task leaves the views bound to it: 3D views unbind and drop
    // its results, charts drop its entries, tables unbind.
    void ForgetTaskInViews(const std::shared_ptr<TasksItem>& task);
    // The tasks tree renamed a task: its log channel and table titles follow.
    void OnTaskRenamed(std::shared_ptr<TasksItem> task);
    // A model change: tasks it touches are stopped and marked out of date.
    void OnModelChange(const ModelEvent& event);

    // ---- Task results in views (FrameTasks.cpp) -------------------------------------
    // Names of the current page's views of a type, in page order.
    std::vector<std::string> CurrentPageViewNames(ViewType type) const;
    // A field result into the current page's 3D view at an index (a new view
    // for a negative index); refusals are message boxes.
    void PlotFieldInView(std::shared_ptr<FieldResult> field, std::shared_ptr<TasksItem> task, int viewIndex);
    void PlotMeshResultInView(std::shared_ptr<MeshResult> result, std::shared_ptr<TasksItem> task, int viewIndex);
    void ApplyDeformationInView(std::shared_ptr<TasksItem> task, int viewIndex, const std::string& deformationName);
    void ShowTableInView(std::shared_ptr<TableResult> table, std::shared_ptr<TasksItem> task, int viewIndex);
    void PlotCurve2DInView(std::shared_ptr<Curve2DResult> curve, std::shared_ptr<TasksItem> task, int viewIndex);
    void PlotBandInView(std::shared_ptr<BandResult> band, std::shared_ptr<TasksItem> task, int viewIndex);
    // A plane cut as a 3D curve in the current page's 3D view at an index
    // (a new view when there is none there), bound to its task; all the
    // task's plane cuts at once.
    void PlotCurve3DInView(std::shared_ptr<Curve3DResult> cut, std::shared_ptr<TasksItem> task, int viewIndex);
    void PlotAllPlaneCutsInView(std::shared_ptr<TasksItem> task, int viewIndex);
    // The section view (sourceKind 1) or field distribution (2) of a plane
    // cut into the current page's 2D view at an index (a new view when there
    // is none there).
    void PlotPlaneCutCurveInView(std::shared_ptr<Curve3DResult> cut, std::shared_ptr<TasksItem> task, int viewIndex,
                                 int sourceKind);
    // A force distribution curve (planeCut false) or a plane cut (true) of a
    // task got a new name: the views' entries of it follow.
    void RenameResultEntriesInViews(std::shared_ptr<TasksItem> task, bool planeCut, const std::string& oldName,
                                    const std::string& newName);
    // Whether a result of these cases may join what the view shows; asks to
    // clear the view when the case axes differ.
    bool ConfirmCaseAxis(View3D& view, const ResultCaseList& cases, const std::string& resultName);
    // After a task's results changed: the views bound to it take the results
    // of the same names.
    void RebindTask3DViews(const std::shared_ptr<TasksItem>& task);
    void RebindTaskTableViews(const std::shared_ptr<TasksItem>& task);
    void RebindTaskChartViews(const std::shared_ptr<TasksItem>& task);

private:
    void OnRunAll(wxCommandEvent&);
    void OnAutoRun(wxCommandEvent& event);
    void BindTaskCommands();
    // The view of a type at a position among the current page's views of
    // that type; null when there is none.
    wxWindow* CurrentPageViewAt(ViewType type, int index) const;
    // The tree panels in the pages of the trees notebook, their callbacks.
    void CreateTrees();
    void DeleteTask(const std::shared_ptr<TasksItem>& task);
    // Points the 3D views of every page that still draw a document the
    // project handed over to a run at the current one.
    void PointViewsAtProjectMesh();
    void OnInsertMeshOperation(wxCommandEvent& event);
    void OnInsertModelItem(wxCommandEvent& event);
    void OnInsertTask(wxCommandEvent& event);
    // Shows the trees notebook's page that holds the window (wherever the
    // Params page puts it).
    void ShowTreesPage(wxWindow* page);

    // Takes a view out of the report page's list of views the project file writes.
    void ForgetPageView(int page, const PageView& view);
    wxWindow* CreateViewOnCurrentPage(ViewType type, bool listForFile);
    // The view factory of the project loader: a view of the type on the page
    // being read, named afresh from its type's count.
    BaseView* CreateLoadedView(ViewType type);
    // After a load: the views of every page but the current one leave the notebook.
    void DetachPageViews();
    void InitializeUI();
    void BindMenuCommands();
    void OnClose(wxCloseEvent& event);
    void StopAllTasks();
    void ClearProjectAndTrees();
    ProjectTrees Trees();
    void SetProjectPath(const wxString& path);
    // The project changed (a model event, a replay, a parameter, an insert,
    // a task run that left results): the title shows it. Ignored while a
    // project is being opened or cleared.
    void MarkModified();
    void SetModified(bool modified);
    // Save, asking for a file when the project has none; true when saved.
    bool SaveProjectAsked();
    void SaveRecentProjects();
    // The settings to the views of every page and to the tasks (the stress
    // averaging's join angle).
    void ApplySettingsToViews();
    void ApplySettingsToTasks();

    // Menu handlers.
    void OnNewProject(wxCommandEvent&);
    void OnOpenProject(wxCommandEvent&);
    void OnSaveProject(wxCommandEvent&);
    void OnSaveProjectAs(wxCommandEvent&);
    void OnSaveCopyWithoutResults(wxCommandEvent&);
    void OnOpenRecentProject(wxCommandEvent& event);
    void OnExit(wxCommandEvent&);
    void OnNew3DViewer(wxCommandEvent&);
    void OnCloseCurrentView(wxCommandEvent&);
    void OnCloseAllViews(wxCommandEvent&);
    void OnOpenSettings(wxCommandEvent&);
    void OnImportNastran(wxCommandEvent&);
    void OnImportAbaqus(wxCommandEvent&);
    void OnDocumentTabClose(wxAuiNotebookEvent& event);
    void OnToggleParametersTab(wxCommandEvent& event);
    void CreateParametersTab();
    void OnAbout(wxCommandEvent&);
    void OnRestoreDefaultLayout(wxCommandEvent&);
    void OnRegisterFileType(wxCommandEvent&);
    void OnDocumentTabRightClick(wxAuiNotebookEvent& event);
    // The frame's size, position and splitters in the configuration store
    // ("/MainWindow"), written at close and read at start-up.
    void SaveWindowLayout();
    void RestoreWindowLayout();
    void OnImportGmsh(wxCommandEvent&);
    void OnImportGeo(wxCommandEvent&);
    void OnExportNastran(wxCommandEvent&);
    void OnExportAbaqus(wxCommandEvent&);
    void OnExportGmsh(wxCommandEvent&);
    // What the import commands add to: the project, the mesh and model lists
    // and the log panel's General channel.
    ImportTarget MakeImportTarget();

    bool dark_ = false;
    LogPanel* logPanel_ = nullptr;
    wxSplitterWindow* mainSplitter_ = nullptr;
    wxSplitterWindow* rightSplitter_ = nullptr;
    wxNotebook* leftNotebook_ = nullptr;
    wxPanel* meshPage_ = nullptr;
    wxPanel* modelPage_ = nullptr;
    wxPanel* tasksPage_ = nullptr;
    wxPanel* reportPage_ = nullptr;
    MeshTree* meshTree_ = nullptr;
    ModelTree* modelTree_ = nullptr;
    TasksTree* tasksTree_ = nullptr;
    ReportTree* reportTree_ = nullptr;
    ::DocumentNotebook* documents_ = nullptr;
    MainMenu menu_;
    wxPanel* parametersPanel_ = nullptr;
    gui::forms::ParametersTree* parametersTree_ = nullptr;

    ProjectData project_;
    // The lists the mesh and model trees show.
    MeshOperationList meshOperations_;
    std::set<std::string> expandedGroups_;
    ModelItemList modelItems_;

    // The report pages, each with its views.
    ReportPageList pages_;
    // The notebook arrangement of the current page as the project file gave
    // it; check mode (whose window is never laid out) saves it back unchanged.
    std::string currentLayoutText_;
    ViewWindowFactory viewFactory_;

    wxString currentProjectPath_;
    RecentProjects recentProjects_;
    AppSettings settings_;

    bool checkMode_ = false;
    bool runTasks_ = false;
    // --run: the enabled tasks one after another, polled by the timer.
    TaskRunQueue checkRuns_;
    // --run was given but an error before the runs stopped them.
    bool checkRunsSkipped_ = false;
    wxTimer checkRunTimer_;
    bool importMode_ = false;
    wxString savePath_;
    wxString exportPath_;
    wxString checkFilePath_;
    // Whether the last open read the project file whole: a check saves with
    // --save over an existing file only then.
    bool projectOpenedWhole_ = false;
    bool ready_ = false;
    bool autoRun_ = false;
    // Changed since opened, saved or made new; changes that the frame makes
    // itself while opening or clearing a project do not count.
    bool modified_ = false;
    bool replacingProject_ = false;
    // The thick display models handed to the 3D views, and the structures
    // the highlighted one is made of.
    std::shared_ptr<ThickModel> allThickModel_;
    std::shared_ptr<ThickModel> highlightThickModel_;
    int highlightedShellStructure_ = -1;
    int highlightedBeamStructure_ = -1;
    // Polls the tasks' runs every 50 ms (not in check mode: the check polls).
    wxTimer taskTimer_;
};
