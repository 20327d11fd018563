// The tree panels of the main frame: making them in the pages of the trees
// notebook, what they ask of the frame (the replay, applying model items, the
// log, the highlight), the insert commands of the Mesh and Model menus and the
// deletion of tasks.
#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <chrono>
#include <string>

#include "document/ModelEvents.h"
#include "forms/MeshOperationPanels.h"
#include "items/ItemPropertyPanels.h"
#include "items/InsertCommands.h"
#include "items/ItemTypes.h"
#include "items/MeshReplay.h"
#include "items/ModelItemEditing.h"
#include "shell/DocumentNotebook.h"
#include "shell/LogFile.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "trees/MeshTree.h"
#include "trees/ModelTree.h"
#include "trees/ReportTree.h"
#include "tasks/TaskPanels.h"
#include "trees/TasksTree.h"
#include "trees/TreeNames.h"
#include "views/View3D.h"

namespace {

void PlaceInPage(wxPanel* page, wxWindow* content) {
    page->GetSizer()->Add(content, 1, wxEXPAND);
    page->Layout();
}

}  // namespace

void MainFrame::CreateTrees() {
    meshTree_ = new MeshTree(
        meshPage_, project_, meshOperations_, expandedGroups_, [this] { ReplayOperations(); },
        [this] { ReplayOperations(); });
    PlaceInPage(meshPage_, meshTree_);
    meshTree_->formFactory = [](MeshItem& op, wxWindow* parent, ProjectData& project) -> wxWindow* {
        return gui::forms::CreateMeshOperationPanel(parent, op, project);
    };
    modelTree_ = new ModelTree(modelPage_, project_, modelItems_);
    modelTree_->panelFactory = [](ModelItem& item, wxWindow* parent, ProjectData& project) -> wxWindow* {
        return gui::items::CreateModelItemPanel(parent, item, project);
    };
    PlaceInPage(modelPage_, modelTree_);
    tasksTree_ = new TasksTree(tasksPage_, project_);
    // In check mode the run queue polls the tasks.
    tasksTree_->pollTasks = !checkMode_;
    PlaceInPage(tasksPage_, tasksTree_);
    reportTree_ = new ReportTree(reportPage_);
    PlaceInPage(reportPage_, reportTree_);

    TasksTreeCallbacks& callbacks = tasksTree_->callbacks;
    callbacks.deleteTask = [this](const std::shared_ptr<TasksItem>& task) { DeleteTask(task); };
    callbacks.taskRenamed = [this](const std::shared_ptr<TasksItem>&) {
        std::vector<std::string> names;
        for (const auto& t : project_.tasks) names.push_back(t ? t->name : std::string());
        if (logPanel_) logPanel_->SetTaskChannels(names);
    };
    callbacks.taskMessages = [this](const std::shared_ptr<TasksItem>& task, const std::string& text) {
        for (std::size_t i = 0; i < project_.tasks.size(); ++i)
            if (project_.tasks[i] == task && logPanel_)
                logPanel_->AppendTaskLine(static_cast<int>(i), wxString::FromUTF8(text));
    };
    callbacks.generalLine = [this](const std::string& line) { LogGeneralLine(line); };
    tasksTree_->panelFactory = [this](const std::shared_ptr<TasksItem>& task, wxWindow* parent, ProjectData& project) {
        return TaskPanels::MakeTaskPanel(parent, task, project, [this, weak = std::weak_ptr<TasksItem>(task)] {
            // The Run button, right before it starts the run: the log panel
            // switches to the task's channel, and General notes the start as
            // Run All does.
            const auto shown = weak.lock();
            if (!shown || !logPanel_) return;
            for (std::size_t i = 0; i < project_.tasks.size(); ++i)
                if (project_.tasks[i] == shown) logPanel_->SelectChannel(static_cast<int>(i) + 1);
            LogGeneralLine(shown->name + ": Starting run...");
        });
    };
    callbacks.view3DNames = [this] {
        std::vector<std::string> names;
        for (const PageView& view : CurrentPageViews())
            if (view.type == kView3D) names.push_back(view.name.utf8_string());
        return names;
    };

    // The insert commands whose items the trees now show.
    for (int id = MenuId::FirstMeshOperation; id <= MenuId::LastMeshOperation; ++id)
        if (GetMenuBar()->FindItem(id)) {
            Bind(wxEVT_MENU, &MainFrame::OnInsertMeshOperation, this, id);
            GetMenuBar()->Enable(id, true);
        }
    for (int id = MenuId::FirstModelItem; id <= MenuId::LastModelItem; ++id)
        if (GetMenuBar()->FindItem(id)) {
            Bind(wxEVT_MENU, &MainFrame::OnInsertModelItem, this, id);
            GetMenuBar()->Enable(id, true);
        }
    // The task kinds whose classes this build has.
    for (int id = MenuId::FirstTask; id <= MenuId::LastTask; ++id) {
        const TaskType* type = FindTaskTypeByCommand(id);
        if (type && type->factory && GetMenuBar()->FindItem(id)) {
            Bind(wxEVT_MENU, &MainFrame::OnInsertTask, this, id);
            GetMenuBar()->Enable(id, true);
        }
    }
}

void MainFrame::RefreshTrees() {
    // New and loaded tasks take the settings.
    ApplySettingsToTasks();
    if (!meshTree_) return;
    meshTree_->RefreshOperationsTree();
    modelTree_->RefreshTree();
    tasksTree_->Refresh(project_.tasks);
    reportTree_->RefreshTree();
    std::vector<std::string> names;
    for (const auto& task : project_.tasks) names.push_back(task ? task->name : std::string());
    if (logPanel_) logPanel_->SetTaskChannels(names);
}

// ---- What the trees ask of the frame ---------------------------------------------------

void MainFrame::ReplayOperations() {
    MarkModified();
    if (logPanel_) logPanel_->BeginBatch();
    ReplayHooks hooks;
    bool batchOpen = logPanel_ != nullptr;
    hooks.checksDone = [&] {
        if (batchOpen) logPanel_->EndBatch();
        batchOpen = false;
    };
    ReplayMeshOperations(meshOperations_, modelItems_, project_, [this](const std::string& line) { LogMeshLine(line); },
                         hooks);
    if (batchOpen) logPanel_->EndBatch();
    const auto start = std::chrono::steady_clock::now();
    RefreshAfterChange();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    LogMeshLine("Trees and views refreshed in " + std::to_string(ms) + " ms");
}

void MainFrame::ClearMesh() {
    if (!std::as_const(project_).Mesh().library) return;
    // A document a run holds is left to it, not copied to be emptied.
    ClearProjectMesh(project_, [this](const std::string& line) { LogGeneralLine(line); });
    RefreshAfterChange();
}

void MainFrame::ShowTreesPage(wxWindow* page) {
    const int index = leftNotebook_->FindPage(page);
    if (index != wxNOT_FOUND && leftNotebook_->GetSelection() != index) leftNotebook_->SetSelection(index);
}

void MainFrame::PointViewsAtProjectMesh() {
    // A view of any page that still draws a document the project handed over
    // to a run (it went on with a copy) is pointed at the current one.
    const MeshData* current = &std::as_const(project_).Mesh();
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& view : page)
            if (auto* view3d = dynamic_cast<View3D*>(view.window);
                view3d && view3d->Scene().meshData && view3d->Scene().meshData.get() != current)
                view3d->SetMeshData(project_.ViewMesh());
}

void MainFrame::LogModelItemExecution(ModelItem& item) {
    // What applying the item reports (sets not found, nodes gone) is shown in
    // the General channel; the change event follows (ApplyModelItem).
    ApplyModelItem(item, project_, [this](const std::string& line) { LogGeneralLine(line); });
}

void MainFrame::LogMeshLine(const std::string& line) {
    // The log file keeps it as the mesh's (and counts its errors and
    // warnings); the General channel shows it too.
    LogMeshMessage(line);
    if (logPanel_) logPanel_->ShowGeneralLine(wxString::FromUTF8(line));
}

void MainFrame::LogGeneralLine(const std::string& line) {
    if (logPanel_) logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(line));
}

void MainFrame::DeleteTask(const std::shared_ptr<TasksItem>& task) {
    if (!task || tasksTree_->IsStopping(task.get())) return;
    // A running task, or one holding results, is not lost to one key press.
    const bool valuable = task->busy || !TaskResults(*task).empty();
    if (valuable && !checkMode_ &&
        gui::ShowMessage(wxString::Format("Delete the task '%s' and its results?", wxString::FromUTF8(task->name)),
                         "Delete Task", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // The task's worker is stopped and joined off the GUI thread; the task
    // leaves the project once it has ended.
    tasksTree_->StopTaskThen(task, [this, task] {
        std::erase(project_.tasks, task);
        MarkModified();
        ForgetTaskInViews(task);
        tasksTree_->Refresh(project_.tasks);
        std::vector<std::string> names;
        for (const auto& t : project_.tasks) names.push_back(t ? t->name : std::string());
        if (logPanel_) logPanel_->SetTaskChannels(names);
    });
}

// ---- Insert commands -------------------------------------------------------------------------

void MainFrame::OnInsertMeshOperation(wxCommandEvent& event) {
    std::string error;
    MeshItem* op = InsertMeshOperation(event.GetId(), meshOperations_, project_,
                                       [this](const std::string& line) { LogMeshLine(line); }, &error);
    if (!op) {
        if (!error.empty()) gui::ShowMessage(wxString::FromUTF8(error), "Mesh", wxOK | wxICON_ERROR, this);
        return;
    }
    MarkModified();
    ShowTreesPage(meshPage_);
    RefreshAfterChange();
    const wxTreeItemId node = meshTree_->FindOperationNode(op);
    if (node.IsOk()) {
        meshTree_->Tree()->UnselectAll();
        meshTree_->Tree()->EnsureVisible(node);
        meshTree_->Tree()->SelectItem(node);
    }
}

void MainFrame::OnInsertModelItem(wxCommandEvent& event) {
    std::string error;
    ModelItem* item = InsertModelItem(event.GetId(), modelItems_, project_,
                                      [this](const std::string& line) { LogMeshLine(line); }, &error);
    if (!item) {
        if (!error.empty()) gui::ShowMessage(wxString::FromUTF8(error), "Model", wxOK | wxICON_ERROR, this);
        return;
    }
    MarkModified();
    ShowTreesPage(modelPage_);
    RefreshAfterChange();
    const wxTreeItemId node = modelTree_->FindItemNode(item);
    if (node.IsOk()) {
        modelTree_->Tree()->EnsureVisible(node);
        modelTree_->Tree()->UnselectAll();
        modelTree_->Tree()->SelectItem(node);
    }
}

void MainFrame::OnInsertTask(wxCommandEvent& event) {
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    for (const auto& task : project_.tasks)
        if (task) names.push_back(task->name), ids.push_back(task->id);
    std::string error;
    const std::shared_ptr<TasksItem> task = InsertTask(event.GetId(), project_, names, ids, &error);
    if (!task) {
        if (!error.empty()) gui::ShowMessage(wxString::FromUTF8(error), "Tasks", wxOK | wxICON_ERROR, this);
        return;
    }
    MarkModified();
    ShowTreesPage(tasksPage_);
    RefreshAfterChange();
    const wxTreeItemId node = tasksTree_->FindTaskNode(task.get());
    if (node.IsOk()) tasksTree_->Tree()->SelectItem(node);
}
