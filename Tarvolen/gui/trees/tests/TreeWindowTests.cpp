// The tree panels in the main window on a virtual display: the wing box
// example in every tree (screenshots for a person to look at), the mesh
// tree's refresh, current operation, context menus, groups, renames, deletions
// and set panel, the tasks tree's timer and the stopping of running tasks off
// the GUI thread, the model tree's categories and commands, the report tree.
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ShellTesting.h"
#include "document/ProjectData.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "trees/MeshTree.h"
#include "trees/ModelTree.h"
#include "trees/ReportTree.h"
#include "trees/SetListing.h"
#include "tasks/TasksItem.h"
#include "trees/TasksTree.h"
#include "views/View3D.h"

namespace {

using shelltest::ShellWindowTest;
using namespace std::chrono_literals;

// Runs the menu entry whose label begins with text (searching submenus).
bool Choose(wxMenu& menu, const wxString& text) {
    // The search goes depth first and the first match wins. An entry that opens a submenu is
    // searched but not matched by its own label. The prefix test lets "Delete" find "Delete\tDel",
    // accelerator and all.
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->GetSubMenu()) {
            if (Choose(*item->GetSubMenu(), text)) return true;
            continue;
        }
        if (!item->IsSeparator() && item->GetItemLabel().StartsWith(text)) {
            // As a click does: the menu's handlers, then its parents'.
            menu.SendEvent(item->GetId());
            return true;
        }
    }
    return false;
}

// A separator gives "-", so an index into the result is also the entry's position in the menu.
// Accelerators stay in the text after a tab, and expected labels have to spell them out.
std::vector<wxString> Labels(const wxMenu& menu) {
    std::vector<wxString> labels;
    for (wxMenuItem* item : menu.GetMenuItems()) labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabel());
    return labels;
}

// Direct children, in tree order; grandchildren are not visited. The cookie carries the walk's
// position from GetFirstChild to GetNextChild, and an item that is not OK ends it, so a leaf gives
// an empty vector.
std::vector<wxTreeItemId> Children(wxTreeCtrl* tree, const wxTreeItemId& parent) {
    std::vector<wxTreeItemId> children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
        children.push_back(c);
    return children;
}

// A task whose run body waits until the test releases it, as a long solve
// that looks at no stop request would.
class FakeTask final : public TasksItem {
public:
    FakeTask(std::string n, std::int32_t type) : TasksItem(std::move(n), type, 0) {}
    // Release has to come first: Run waits for the flag and heeds no stop request, so joining a
    // blocked worker would wait for ever. The join belongs here and not to a base destructor,
    // because the worker still uses this class's mutex, condition variable and flag.
    ~FakeTask() override {
        Release();
        StopAndJoin();
    }
    void Release() {
        {
            // Setting the flag under the mutex keeps the worker from missing it between its test
            // of the flag and its sleep. The inner scope drops the lock before the notify, so the
            // woken worker can take it at once.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    // Starts a run that lasts until Release.
    void StartBlockedRun(ProjectData& project) { ASSERT_TRUE(RunAsync(project)); }

protected:
    void Run(const TaskModel&, const std::function<void()>&) override {
        // The wait tests the flag before it sleeps, so a Release that came before the worker got
        // here is not lost, and a spurious wake-up goes back to sleep.
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_. It goes from false to true once and is not set back, so a task that was
    // released would not block in a second run.
    bool release_ = false;
};

// Makes a result with nothing but its name filled in, which is enough for tests that look at tree
// nodes and menu labels.
template <class Result>
std::shared_ptr<Result> Named(const std::string& name) {
    auto result = std::make_shared<Result>();
    result->name = name;
    return result;
}

class Trees : public ShellWindowTest {
protected:
    MainFrame* Open() { return OpenFrame(wxSize(1200, 800)); }
    MainFrame* OpenWingBox() { return OpenProject(TARVOLEN_WING_BOX); }
    // The wing box holds no model item: the model tree shows the cantilever plate.
    MainFrame* OpenPlate() { return OpenProject(TARVOLEN_CANTILEVER_PLATE); }
    // Opens the file in a fresh frame and then runs events for 300 ms, so that work posted to the
    // event loop while opening is handled before the test looks at the trees.
    MainFrame* OpenProject(const char* path) {
        MainFrame* frame = Open();
        frame->OpenProjectFile(path);
        gui::testing::RunPendingEvents(300ms);
        return frame;
    }
    // The page numbers used with this are 0 for the mesh tree, 1 for the model tree, 2 for the
    // tasks and 3 for the report. Events run between the switch and the screenshot so that the new
    // page is laid out and painted.
    void Show(MainFrame* frame, int page, const std::string& screenshot) {
        frame->TreesNotebook()->SetSelection(page);
        gui::testing::RunPendingEvents(300ms);
        gui::testing::SaveScreenshot(frame, screenshot);
    }
};

TEST_F(Trees, EveryTreeShowsTheWingBox) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    const MeshOperationList& ops = frame->MeshOperations();
    ASSERT_FALSE(ops.operations.empty());
    // Each operation has its node, labelled with its name, and its sets below.
    for (const auto& op : ops.operations) {
        const wxTreeItemId node = mesh->FindOperationNode(op.get());
        ASSERT_TRUE(node.IsOk()) << op->name;
        EXPECT_EQ(mesh->Tree()->GetItemText(node), wxString::FromUTF8(op->name));
        // The false asks for direct children without their descendants: one node is expected per
        // output set.
        EXPECT_EQ(mesh->Tree()->GetChildrenCount(node, false), op->outputSets.size()) << op->name;
    }
    // Select the first operation's first set: its panel lists its members.
    const wxTreeItemId first = mesh->FindOperationNode(ops.operations.front().get());
    const std::vector<wxTreeItemId> sets = Children(mesh->Tree(), first);
    ASSERT_FALSE(sets.empty());
    mesh->Tree()->SelectItem(sets.front());
    gui::testing::RunPendingEvents(100ms);
    // The text control is found by its window name, "text", which is the toolkit's default for
    // wxTextCtrl. The search starts at the property panel, so a text control elsewhere in the
    // frame cannot be taken for it.
    auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", mesh->PropertyPanel()));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->GetValue().empty());
    Show(frame, 0, "trees_mesh_wing_box");

    // The total adds up as one alloy, three shell properties, three structures, and one each of
    // clamp, lift, weight and skin boundary: 1 + 3 + 3 + 4 = 11.
    EXPECT_EQ(frame->ModelItems().size(), 11u)
        << "the wing box's alloy, three shell properties and structures, clamp, lift, weight and wing skin boundary";
    EXPECT_EQ(frame->Project().tasks.size(), 6u)
        << "linear static, natural frequencies, linear buckling, steady aerodynamics, angle-of-attack sweep, flutter";

    // The example's tasks give way to two as the task framework makes them,
    // one of them running.
    auto statics = std::make_shared<FakeTask>("static wing", 1);
    // Two fields here and one table below make the three child nodes that are counted further
    // down.
    statics->Results().fieldResults = {Named<FieldResult>("Displacement"), Named<FieldResult>("von Mises")};
    statics->Results().tables = {std::make_shared<TableResult>()};
    statics->Results().tables[0]->title = "Reactions";
    auto modes = std::make_shared<FakeTask>("modes", 0);
    frame->Project().tasks = {statics, modes};
    modes->StartBlockedRun(frame->Project());
    // The running label is made from these two values: 0.374 shows as 37% and a start 125 seconds
    // ago as 2:05. They are set after the run has started, and the wait below runs events until
    // the label has caught up with them.
    modes->progressOffset = 0.374f;
    modes->runStartTime = std::chrono::steady_clock::now() - 125s;
    frame->RefreshTrees();
    TasksTree* tasks = frame->GetTasksTree();
    const wxTreeItemId modesNode = tasks->FindTaskNode(modes.get());
    ASSERT_TRUE(gui::testing::RunEventsUntil(
        [&] { return tasks->Tree()->GetItemText(modesNode) == "modes  37%  2:05"; }, 2000ms))
        << tasks->Tree()->GetItemText(modesNode);
    EXPECT_EQ(tasks->Tree()->GetChildrenCount(tasks->FindTaskNode(statics.get()), false), 3u);
    Show(frame, 2, "trees_tasks");
    // Lets the worker leave Run now; until this call the task stays running, which the screenshot
    // of the tasks tree relies on.
    modes->Release();

    Show(frame, 3, "trees_report_wing_box");
    ReportTree* report = frame->GetReportTree();
    // The tree's root is hidden, so the pages are its direct children, one for each page of the
    // frame.
    EXPECT_EQ(Children(report->Tree(), report->Tree()->GetRootItem()).size(), frame->Pages().pages.size());
}

TEST_F(Trees, TheModelTreeShowsTheCantileverPlate) {
    MainFrame* frame = OpenPlate();
    ModelTree* model = frame->GetModelTree();
    wxTreeCtrl* modelTree = model->Tree();
    // The categories are the hidden root's children and the model items lie one level below them.
    // Adding up the direct children of each category therefore has to give the number of model
    // items in the frame.
    const std::vector<wxTreeItemId> categories = Children(modelTree, modelTree->GetRootItem());
    std::size_t shown = 0;
    for (const wxTreeItemId& c : categories) {
        EXPECT_TRUE(modelTree->IsExpanded(c));
        shown += modelTree->GetChildrenCount(c, false);
    }
    EXPECT_EQ(shown, frame->ModelItems().size());
    ASSERT_FALSE(categories.empty());
    // Takes the first item of the first category, so that category must hold at least one item.
    // Selecting it puts its editor into the panel for the screenshot.
    modelTree->SelectItem(Children(modelTree, categories.front()).front());
    Show(frame, 1, "trees_model_cantilever_plate");
}

TEST_F(Trees, RefreshKeepsItemsAndTheCurrentOperationGreysTheLaterOnes) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    const auto& ops = frame->MeshOperations().operations;
    ASSERT_GE(ops.size(), 3u);
    const wxTreeItemId second = mesh->FindOperationNode(ops[1].get());
    mesh->Tree()->SelectItem(second);
    gui::testing::RunPendingEvents(50ms);
    // The address of the panel's first window, or null for an empty panel. Comparing it after the
    // refreshes tells whether the panel was left alone.
    wxWindow* panelChild = mesh->PropertyPanel()->GetChildren().empty() ? nullptr : mesh->PropertyPanel()->GetChildren()[0];
    // Run twice so that the second refresh starts from a tree that a refresh has already gone
    // through. Items must be matched with their operations each time, not deleted and added again,
    // or the saved id, the selection and the panel would be lost.
    mesh->RefreshOperationsTree();
    mesh->RefreshOperationsTree();
    EXPECT_EQ(mesh->FindOperationNode(ops[1].get()), second) << "the item is reused";
    EXPECT_TRUE(mesh->Tree()->IsSelected(second));
    EXPECT_EQ(mesh->PropertyPanel()->GetChildren().empty() ? nullptr : mesh->PropertyPanel()->GetChildren()[0],
              panelChild)
        << "an unchanged selection keeps its panel";

    // Double-clicking the second operation makes it current: later ones grey.
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, mesh->Tree(), second);
    // The event is built by hand and handled before this call returns, so the test depends on no
    // real double click or its timing.
    mesh->Tree()->ProcessWindowEvent(activate);
    gui::testing::RunPendingEvents(100ms);
    // The index counts from zero: 1 is the second operation. It stays active itself, and greying
    // begins at index 2.
    EXPECT_EQ(frame->MeshOperations().current, 1);
    EXPECT_EQ(mesh->Tree()->GetItemTextColour(mesh->FindOperationNode(ops[2].get())), mesh->InactiveColour());
    EXPECT_NE(mesh->Tree()->GetItemTextColour(second), mesh->InactiveColour());
    gui::testing::SaveScreenshot(frame, "trees_mesh_current_operation");
}

TEST_F(Trees, AHandleDragWritesTheOperationAndReplays) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    MeshItem* dragged = nullptr;
    std::vector<EditHandle> handles;
    for (const auto& op : frame->MeshOperations().operations) {
        // The list is emptied for each operation, so handles[0] belongs to the operation being
        // tried. When the loop breaks it still holds the handles of the chosen one, which the code
        // below reads.
        handles.clear();
        op->GetEditHandles(handles);
        // A usable handle has a target for its first coordinate and that coordinate is not locked.
        // The target pointer is tested for null because a handle may lack one for a coordinate.
        if (!handles.empty() && handles[0].targets[0] && !handles[0].locked[0]) {
            dragged = op.get();
            break;
        }
    }
    ASSERT_NE(dragged, nullptr) << "an operation of the example has a free handle";
    // The targets are pointers to the values a drag writes, so the old number is copied out before
    // the drag changes it.
    const double before = *handles[0].targets[0];
    auto coordinates = [&] {
        // The library is looked up anew at each call and its coordinates, three per vertex, are
        // copied into a vector. The first copy therefore stays valid for the comparison after the
        // replay has rebuilt the mesh. The as_const picks the const form of Mesh().
        const Lattisor::ILattisor& library = *std::as_const(frame->Project()).Mesh().library;
        const double* xyz = library.GetVertexElementsDefinition();
        return std::vector<double>(xyz, xyz + 3 * library.GetNumberOfVertexElements());
    };
    const std::vector<double> meshBefore = coordinates();
    // Moves the first coordinate by 0.25 and passes the other two as they are, with 0.0 where the
    // handle has no target. The check below uses the same sum, before + 0.25, so an exact
    // comparison is right.
    const double moved[3] = {before + 0.25, handles[0].targets[1] ? *handles[0].targets[1] : 0.0,
                             handles[0].targets[2] ? *handles[0].targets[2] : 0.0};
    mesh->OnEditHandleDragged(dragged, 0, moved, true);
    gui::testing::RunPendingEvents(300ms);
    // The handles are fetched again so that the check reads the operation's present values and not
    // pointers taken before the replay.
    handles.clear();
    dragged->GetEditHandles(handles);
    EXPECT_EQ(*handles[0].targets[0], before + 0.25);
    EXPECT_NE(coordinates(), meshBefore) << "the replay rebuilt the mesh with the moved handle";
}

TEST_F(Trees, MeshContextMenuGroupsRenamesAndDeletesTheSelection) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    const auto& ops = frame->MeshOperations().operations;
    ASSERT_GE(ops.size(), 3u);
    MeshItem* a = ops[0].get();
    MeshItem* b = ops[1].get();
    // A copy, because grouping changes the operation's own path; the old value is needed to build
    // the expected path and to check the ungrouping.
    const std::string aPath = a->groupPath;
    ASSERT_EQ(aPath, b->groupPath) << "the example's first two operations share a level";

    // Two neighbours selected: the menu groups them.
    mesh->Tree()->UnselectAll();
    // The mesh tree allows multiple selection, so the second SelectItem adds to the first.
    // UnselectAll before them clears whatever opening the project left selected.
    mesh->Tree()->SelectItem(mesh->FindOperationNode(a));
    mesh->Tree()->SelectItem(mesh->FindOperationNode(b));
    std::unique_ptr<wxMenu> menu = mesh->BuildContextMenu(mesh->FindOperationNode(a));
    ASSERT_TRUE(menu);
    EXPECT_EQ(Labels(*menu).front(), "Group...\tCtrl+G");
    EXPECT_EQ(Labels(*menu).back(), "Delete\tDel");
    wxString asked;
    // Stands in for the name dialog: value arrives with the proposal, which is kept for the check
    // below, and leaves with the answer. A wrong message returns false, which counts as Cancel, so
    // no group would be made and the path checks would fail.
    mesh->prompts.askText = [&](const wxString& message, const wxString&, wxString& value) {
        asked = value;
        value = "spars";
        return message == "Name of the new group:";
    };
    ASSERT_TRUE(Choose(*menu, "Group..."));
    // Levels of a group path are joined by a slash: a top-level pair ends up in "spars", a pair
    // inside "wing" in "wing/spars".
    const std::string grouped = aPath.empty() ? "spars" : aPath + "/spars";
    EXPECT_EQ(a->groupPath, grouped);
    EXPECT_EQ(b->groupPath, grouped);
    EXPECT_TRUE(asked.StartsWith("group_"));
    const wxTreeItemId group = mesh->FindGroupNode(grouped);
    ASSERT_TRUE(group.IsOk());
    EXPECT_TRUE(mesh->Tree()->IsSelected(group)) << "the new group is selected";

    // Ungroup from the group's menu.
    menu = mesh->BuildContextMenu(group);
    // The menu was built anew for the group's node, since the first one was made for the two
    // selected operations. Ungrouping takes away the added level alone, so the path is the one
    // from before and not empty by rule.
    ASSERT_TRUE(Choose(*menu, "Ungroup"));
    EXPECT_EQ(a->groupPath, aPath);

    // Renaming to another operation's name, letter case aside, is refused
    // after the event, naming the label as typed.
    const std::string bName = b->name;
    wxString upper = wxString::FromUTF8(bName).Upper();
    // The refusal comes back as the return value at once, while the message box is put off to the
    // event loop. Events have to run before messages_, in which the fixture collects the boxes, is
    // looked at.
    EXPECT_FALSE(mesh->RenameOperation(a, upper.utf8_string()));
    gui::testing::RunPendingEvents(50ms);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().caption, "Rename Mesh Operation");
    EXPECT_EQ(messages_.back().message, "A mesh operation named '" + upper + "' already exists (letter case is ignored).");
    EXPECT_TRUE(mesh->RenameOperation(a, "renamed_first"));
    gui::testing::RunPendingEvents(100ms);
    EXPECT_EQ(mesh->Tree()->GetItemText(mesh->FindOperationNode(a)), "renamed_first");

    // The single operation's menu deletes it.
    const std::size_t before = ops.size();
    mesh->Tree()->UnselectAll();
    mesh->Tree()->SelectItem(mesh->FindOperationNode(b));
    menu = mesh->BuildContextMenu(mesh->FindOperationNode(b));
    EXPECT_EQ(Labels(*menu)[0], "Rename\tF2");
    ASSERT_TRUE(Choose(*menu, "Delete"));
    gui::testing::RunPendingEvents(200ms);
    EXPECT_EQ(frame->MeshOperations().operations.size(), before - 1);
    // The operation has left the list by now, so b serves as a mere key for the lookups and must
    // not be dereferenced.
    EXPECT_EQ(mesh->IndexOf(b), -1);
    EXPECT_FALSE(mesh->FindOperationNode(b).IsOk());
}

TEST_F(Trees, TheDeleteKeyAsksForSelectionsAndGroupsWithTheirCounts) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    const std::vector<wxTreeItemId> top = Children(mesh->Tree(), mesh->Tree()->GetRootItem());
    ASSERT_GE(top.size(), 2u);
    // The tree nodes own these data objects. They stay valid while nothing refreshes or removes
    // the nodes, which holds up to the deletion confirmed at the end.
    auto* first = dynamic_cast<GroupTreeItemData*>(mesh->Tree()->GetItemData(top[0]));
    auto* second = dynamic_cast<GroupTreeItemData*>(mesh->Tree()->GetItemData(top[1]));
    ASSERT_TRUE(first && second) << "the example begins with two groups";
    // The two groups are neighbours, so their operations form one run of indices, counted with
    // both ends: from 0 to 6 makes 6 - 0 + 1 = 7. The question has to give this number of
    // operations, not the two selected nodes.
    const int members = mesh->IndexOf(second->last) - mesh->IndexOf(first->first) + 1;
    const std::size_t before = frame->MeshOperations().operations.size();
    // Hands a key event straight to the tree, so the tree needs no keyboard focus. The events run
    // afterwards cover whatever the key handler puts off.
    auto pressDelete = [&] {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_DELETE;
        key.SetEventObject(mesh->Tree());
        mesh->Tree()->ProcessWindowEvent(key);
        gui::testing::RunPendingEvents(100ms);
    };

    mesh->Tree()->UnselectAll();
    mesh->Tree()->SelectItem(top[0]);
    mesh->Tree()->SelectItem(top[1]);
    // The answer the fixture gives to the next question in place of a user. With No the question
    // must still appear, but the list must keep its size.
    answer_ = wxNO;
    pressDelete();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_.back().message, wxString::Format("Delete the %d selected operation(s)?", members));
    EXPECT_EQ(messages_.back().caption, "Delete Operations");
    EXPECT_EQ(frame->MeshOperations().operations.size(), before) << "No changes nothing";

    // One group alone: its own question, with its name and member count.
    mesh->Tree()->UnselectAll();
    mesh->Tree()->SelectItem(top[1]);
    // The count, and the name below, are taken before the key press, because the node and its data
    // go with the group.
    const int groupMembers = mesh->IndexOf(second->last) - mesh->IndexOf(second->first) + 1;
    const wxString groupName = mesh->Tree()->GetItemText(top[1]);
    answer_ = wxYES;
    pressDelete();
    EXPECT_EQ(messages_.back().message,
              wxString::Format("Delete the group '%s' and its %d operation(s)?", groupName, groupMembers));
    EXPECT_EQ(frame->MeshOperations().operations.size(), before - groupMembers);
    // For a top-level group the path is the same as its label, so the label can be used for the
    // lookup.
    EXPECT_FALSE(mesh->FindGroupNode(groupName.utf8_string()).IsOk());
}

TEST_F(Trees, SetPanelPagesAndExportReadsBackEqual) {
    MainFrame* frame = OpenWingBox();
    MeshTree* mesh = frame->GetMeshTree();
    // The set with the most members.
    const MeshData& data = std::as_const(frame->Project()).Mesh();
    MeshItem* owner = nullptr;
    OutputSet chosen;
    // Starting below zero lets even an empty set be chosen when there is nothing larger. The
    // strict comparison below keeps the first of several equally large sets.
    int most = -1;
    for (const auto& op : frame->MeshOperations().operations)
        for (const OutputSet& out : op->outputSets) {
            const SetListing listing = DescribeSet(data, out.kind, out.setId);
            if (listing.count > most) most = listing.count, owner = op.get(), chosen = out;
        }
    ASSERT_NE(owner, nullptr);
    const wxTreeItemId node = mesh->FindOperationNode(owner);
    // The set's node is found by set id and kind together, among the children of the operation
    // that owns it; an id alone would not tell sets of different kinds apart.
    wxTreeItemId setNode;
    for (const wxTreeItemId& c : Children(mesh->Tree(), node))
        if (auto* d = dynamic_cast<OutputTreeItemData*>(mesh->Tree()->GetItemData(c)); d && d->setId == chosen.setId && d->kind == chosen.kind)
            setNode = c;
    ASSERT_TRUE(setNode.IsOk());
    mesh->Tree()->UnselectAll();
    mesh->Tree()->SelectItem(setNode);
    gui::testing::RunPendingEvents(100ms);
    const std::string path = folder_ / "set.csv";
    // Answers the save dialog with a path in the test's folder. The lambda refers to path, which
    // lives until the end of the test.
    mesh->prompts.askSavePath = [&](const wxString&, const wxString&) { return wxString::FromUTF8(path); };
    wxWindow* exportButton = nullptr;
    // The panel's first child is the content window, and the button is looked for among that
    // window's direct children by its label. A button nested deeper would not be found.
    for (wxWindow* w : mesh->PropertyPanel()->GetChildren().front()->GetChildren())
        if (w->GetLabel() == "Export CSV") exportButton = w;
    ASSERT_NE(exportButton, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, exportButton->GetId());
    click.SetEventObject(exportButton);
    // The handler runs inside this call, and the file is read right after it with no events in
    // between, so the export has to be complete when the handler returns.
    exportButton->ProcessWindowEvent(click);
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    std::ostringstream expected;
    // The expected text comes from the same writer run on the same set, so what is tested is that
    // the button picks the right set and that the whole output reaches the file.
    ASSERT_TRUE(WriteSetCsv(expected, data, DescribeSet(data, chosen.kind, chosen.setId)));
    EXPECT_EQ(written.str(), expected.str());
    const std::string text = written.str();
    // One line for each member and one more: a set of 4 members gives 5 line ends. This catches an
    // export limited to the members that the panel shows on one page.
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), most + 1);
    gui::testing::SaveScreenshot(frame, "trees_mesh_set_panel");

    // A file that cannot be written is reported, not passed over.
    mesh->prompts.askSavePath = [&](const wxString&, const wxString&) {
        // The folder in this path is not there, so the file cannot be created. The new function
        // replaces the earlier answer, and the same click event is sent again.
        return wxString::FromUTF8(folder_ / "missing-folder/set.csv");
    };
    messages_.clear();
    exportButton->ProcessWindowEvent(click);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_.back().caption, "Export error");
}

TEST_F(Trees, TheTimerPassesQueuedLinesAndFinishedRunsToTheLog) {
    MainFrame* frame = Open();
    auto task = std::make_shared<FakeTask>("static", 1);
    frame->Project().tasks = {task};
    frame->RefreshTrees();
    TasksTree* tasks = frame->GetTasksTree();
    std::vector<std::string> texts;
    std::vector<std::string> general;
    // Replacing the two callbacks catches what the tasks tree would pass to the log: the text of a
    // task in one, lines about finished runs in the other.
    tasks->callbacks.taskMessages = [&](const TaskRef&, const std::string& text) { texts.push_back(text); };
    tasks->callbacks.generalLine = [&](const std::string& line) { general.push_back(line); };

    // No events run from here to the wait below, so the GUI timer cannot fire between the lines.
    // That is why all of them arrive together as one text.
    task->StartBlockedRun(frame->Project());
    task->QueueTaskLogLine("Assembling");
    task->QueueTaskLogLine("Solving");
    task->QueueTaskLogLine("Done");
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !texts.empty(); }, 2000ms)) << "the 50 ms timer runs";
    // The run's own first line and the three queued lines, in one text.
    EXPECT_EQ(texts, std::vector<std::string>{"Starting run...\nAssembling\nSolving\nDone"});
    // The last digit of the time is left open: the prefix fits from 0:00 to 0:09, so a slow
    // machine does not fail the test.
    EXPECT_TRUE(tasks->Tree()->GetItemText(tasks->FindTaskNode(task.get())).StartsWith("static  0%  0:0"));

    task->Release();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !general.empty(); }, 3000ms));
    // Once the worker has ended, the same timer reports the run, and the label falls back to the
    // bare name without percentage and time.
    EXPECT_EQ(general, std::vector<std::string>{"static: Run finished."});
    EXPECT_EQ(tasks->Tree()->GetItemText(tasks->FindTaskNode(task.get())), "static");
}

TEST_F(Trees, DeletingARunningTaskNeverWaitsOnTheWindow) {
    MainFrame* frame = Open();
    auto task = std::make_shared<FakeTask>("long run", 1);
    frame->Project().tasks = {task};
    task->StartBlockedRun(frame->Project());
    frame->RefreshTrees();
    TasksTree* tasks = frame->GetTasksTree();
    // Stands for a Yes to a question about the deletion, so the command goes ahead.
    answer_ = wxYES;

    std::unique_ptr<wxMenu> menu = tasks->BuildContextMenu(tasks->FindTaskNode(task.get()));
    ASSERT_TRUE(menu);
    // The worker cannot end before Release further down. A command that joined it here would not
    // return at all, so reaching the next line is already the main result; the limit of 2 seconds
    // also catches a long wait that gives up.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Choose(*menu, "Delete"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the command returned while the worker still runs";
    EXPECT_FALSE(tasks->FindTaskNode(task.get()).IsOk()) << "the node goes at once";
    // The node and the task go at different times: the project keeps its reference while the
    // worker is using the task, and drops it after the run has ended.
    ASSERT_EQ(frame->Project().tasks.size(), 1u) << "the task stays until its worker has ended";

    // The window goes on handling events while the worker runs.
    int ticks = 0;
    // A posted call runs when the event loop gets to it, so a tick shows that the window is not
    // blocked by the worker.
    frame->CallAfter([&] { ++ticks; });
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return ticks == 1; }, 1000ms));
    EXPECT_EQ(frame->Project().tasks.size(), 1u);

    task->Release();
    // The removal is left to the event loop, hence the wait. The test's own shared pointer keeps
    // the task object alive after the project has let go of it.
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->Project().tasks.empty(); }, 3000ms));
}

TEST_F(Trees, CheckBoxesToggleAndTaskPanelsAreKeptPerGeneration) {
    MainFrame* frame = Open();
    auto first = std::make_shared<FakeTask>("first", 1);
    first->Results().fieldResults = {Named<FieldResult>("Displacement")};
    auto second = std::make_shared<FakeTask>("second", 2);
    frame->Project().tasks = {first, second};
    TasksTree* tasks = frame->GetTasksTree();
    // Counts the calls of the factory below. Comparing the count before and after a selection
    // tells a kept panel from a new one.
    int made = 0;
    tasks->panelFactory = [&](const TaskRef&, wxWindow* parent, ProjectData&) -> wxWindow* {
        ++made;
        return new wxPanel(parent);
    };
    frame->RefreshTrees();
    frame->TreesNotebook()->SetSelection(2);
    gui::testing::RunPendingEvents(200ms);
    wxTreeCtrl* tree = tasks->Tree();
    const wxTreeItemId node = tasks->FindTaskNode(first.get());
    EXPECT_TRUE(tree->IsSelected(tasks->FindTaskNode(second.get()))) << "the last task is selected";

    // The check box: a press on the state icon toggles the task and selects nothing.
    wxRect row;
    // The rectangle is available just for an item that is on show, which is why the tasks page was
    // selected and events were run first. The false asks for more than the text, as the check box
    // lies to the left of it.
    ASSERT_TRUE(tree->GetBoundingRect(node, row, false));
    wxPoint box;
    // Tries the row pixel by pixel at half its height until the hit test reports the state icon,
    // so no icon size or indent is assumed. A point of (0, 0) means not found yet and ends the
    // loop once it is replaced.
    for (int x = 0; x < row.GetRight() && box == wxPoint(); ++x) {
        int flags = 0;
        if (tree->HitTest(wxPoint(x, row.y + row.height / 2), flags) == node && (flags & wxTREE_HITTEST_ONITEMSTATEICON))
            box = wxPoint(x, row.y + row.height / 2);
    }
    ASSERT_NE(box, wxPoint()) << "the task node has a check box";
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(box);
    press.SetEventObject(tree);
    tree->ProcessWindowEvent(press);
    EXPECT_FALSE(first->enabled);
    // State 0 is the unchecked icon, so the tree shows the same as the task's enabled flag.
    EXPECT_EQ(tree->GetItemState(node), 0);
    EXPECT_FALSE(tree->IsSelected(node));
    EXPECT_FALSE(first->busy);

    // A task's panel is made once and shown again for its result nodes.
    tree->SelectItem(node);
    gui::testing::RunPendingEvents(50ms);
    // Taken after the first task's panel is on show. The second task was selected when the tree
    // was filled, so later visits to either must leave this number alone.
    const int afterTask = made;
    tree->SelectItem(Children(tree, node).front());
    gui::testing::RunPendingEvents(50ms);
    EXPECT_EQ(made, afterTask);
    tree->SelectItem(tasks->FindTaskNode(second.get()));
    tree->SelectItem(node);
    gui::testing::RunPendingEvents(50ms);
    EXPECT_EQ(made, afterTask) << "both tasks' panels are kept";
    frame->RefreshTrees();
    gui::testing::RunPendingEvents(50ms);
    // The refresh drops the kept panels, but one new panel is made and not two: the other task's
    // panel has to wait until it is selected.
    EXPECT_EQ(made, afterTask + 1) << "a refresh makes the selected task's panel anew";
    gui::testing::SaveScreenshot(frame, "trees_tasks_unchecked");
}

// The fields of a panel that can be edited now (text fields and check
// boxes, shown and enabled), in tab order.
void CollectFields(wxWindow* window, std::vector<wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        // A hidden or disabled window is skipped with everything below it, since a user cannot
        // reach its children either. The children come in creation order, which is the toolkit's
        // tab order unless it is changed.
        if (!child->IsShown() || !child->IsEnabled()) continue;
        if (dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxCheckBox*>(child)) out.push_back(child);
        CollectFields(child, out);
    }
}

// Whether the whole control lies in the part of the scrolled area on screen.
bool ShownIn(wxWindow* area, wxWindow* control) {
    // Both rectangles are in screen coordinates, so the control may lie at any depth below the
    // area. A control that is cut off at an edge, or is larger than the area, does not count as
    // shown.
    const wxRect visible(area->GetScreenPosition(), area->GetClientSize());
    return visible.Contains(control->GetScreenRect());
}

TEST_F(Trees, EveryTaskPanelScrollsByWheelAndTabToItsLastSetting) {
    // The window at its default size, with the tree at its default width.
    MainFrame* frame = OpenProject(TARVOLEN_WING_BOX);
    frame->SetSize(wxSize(1280, 800));
    wxNotebook* trees = frame->TreesNotebook();
    // The page is found by its label and not by a fixed number, so the order of the tabs does not
    // matter here.
    for (std::size_t page = 0; page < trees->GetPageCount(); ++page)
        if (trees->GetPageText(page) == "Tasks") trees->SetSelection(page);
    gui::testing::RunPendingEvents(300ms);
    TasksTree* tasks = frame->GetTasksTree();
    wxScrolledWindow* area = tasks->PropertyPanel();
    ASSERT_GE(frame->Project().tasks.size(), 6u);
    // Counts the panels whose last field is out of sight at first. If it stayed at zero, the test
    // would pass without any scrolling, so it is checked at the end.
    int clipped = 0;
    for (const TaskRef& task : frame->Project().tasks) {
        SCOPED_TRACE(task->name);
        tasks->Tree()->SelectItem(tasks->FindTaskNode(task.get()));
        gui::testing::RunPendingEvents(200ms);
        std::vector<wxWindow*> controls;
        CollectFields(area, controls);
        ASSERT_GE(controls.size(), 2u);
        // The last field is the lowest one of the panel (one in a list that
        // scrolls of its own counts where the list ends).
        auto place = [area](wxWindow* field) {
            // The key is a pair: the bottom of the outermost list around the field, then the
            // field's own bottom. A field at 900 in a list ending at 600 gives (600, 900) and
            // ranks above a plain field at 650 with (650, 650). Within one list the second number
            // decides.
            int bottom = field->GetScreenRect().GetBottom();
            for (wxWindow* w = field->GetParent(); w && w != area; w = w->GetParent())
                if (dynamic_cast<wxScrolledWindow*>(w)) bottom = w->GetScreenRect().GetBottom();
            return std::make_pair(bottom, field->GetScreenRect().GetBottom());
        };
        wxWindow* last = *std::max_element(controls.begin(), controls.end(),
                                           [&](wxWindow* a, wxWindow* b) { return place(a) < place(b); });
        if (!ShownIn(area, last)) ++clipped;

        // The wheel over the panel (its left margin, as over any place that
        // is not a list or a choice of its own) scrolls the area down to the
        // last field; a field in a list that scrolls of its own (ten result
        // requests show, the others scroll) is reached by the wheel over that
        // list then.
        wxWindow* list = last->GetParent();
        while (list != area && !dynamic_cast<wxScrolledWindow*>(list)) list = list->GetParent();
        const wxPoint margin = area->ClientToScreen(wxPoint(2, area->GetClientSize().y / 2));
        // One notch at a time, up to 100, until the target is in view. With an inner list the
        // target is the list as a whole, because its last field may still be hidden inside it.
        // Stopping early leaves the list in sight for the next step.
        for (int notch = 0; notch < 100 && !ShownIn(area, list == area ? last : list); ++notch) {
            ASSERT_TRUE(gui::testing::TurnWheel(margin, 1));
            gui::testing::RunPendingEvents(20ms);
        }
        if (list != area) {
            // A point just inside the left edge, at half height, so that the wheel goes to the
            // list and not to the area around it. Thirty notches are meant to reach its end in one
            // go.
            const wxPoint overList = list->GetScreenRect().GetLeftTop() + wxPoint(4, list->GetSize().y / 2);
            ASSERT_TRUE(gui::testing::TurnWheel(overList, 30));
        }
        // The field must be visible in the area and also in its own list; lying in only one of
        // them would leave it hidden. Without an inner list both tests are the same.
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return ShownIn(area, last) && ShownIn(list, last); }, 2000ms))
            << "the last field lies at " << last->GetScreenRect().y << ", the area ends at "
            << area->GetScreenPosition().y + area->GetClientSize().y;
        gui::testing::SaveScreenshot(frame, "task_panel_end_" + task->name);

        // A click on the last setting edits it: the task learns of the change.
        task->outOfDate = false;
        wxUIActionSimulator user;
        // The simulator moves the real pointer, unlike the hand-made events in other tests, so the
        // click lands on whatever window is there. Events run before the click so that the move
        // has been handled.
        user.MouseMove(last->GetScreenRect().GetLeftTop() + wxPoint(8, last->GetSize().y / 2));
        gui::testing::RunPendingEvents(50ms);
        user.MouseClick();
        if (auto* text = dynamic_cast<wxTextCtrl*>(last)) {
            // Typing goes to the window that has the focus, so the test waits for the field to get
            // it. Selecting the old text makes the 7 replace it, and Return follows the typed
            // text. A check box needs no more than the click.
            gui::testing::RunEventsUntil([&] { return wxWindow::FindFocus() == text; }, 1000ms);
            text->SelectAll();
            user.Text("7");
            user.Char(WXK_RETURN);
            EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return text->GetValue() == "7"; }, 1000ms));
        }
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return task->outOfDate; }, 1000ms))
            << "a click on the last setting changed nothing";

        // From the top, Tab moves the focus down the panel and scrolls each
        // field into view, the last one too.
        area->Scroll(0, 0);
        controls.front()->SetFocus();
        gui::testing::RunPendingEvents(50ms);
        // Limited to 200 steps so that a focus caught in a loop fails the test and does not hang
        // it. Running events after each Tab matters twice: the focus has to move, and the panel
        // base scrolls to the focused control in a call it posts for later.
        for (int n = 0; n < 200 && wxWindow::FindFocus() != last; ++n) {
            user.Char(WXK_TAB);
            gui::testing::RunPendingEvents(20ms);
        }
        EXPECT_EQ(wxWindow::FindFocus(), last);
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return ShownIn(area, last); }, 1000ms))
            << "the last field lies at " << last->GetScreenRect().y << ", the area ends at "
            << area->GetScreenPosition().y + area->GetClientSize().y;
    }
    EXPECT_GT(clipped, 0) << "no panel was longer than the area: nothing was shown of the scrolling";
}

TEST_F(Trees, TaskMenusOfferTheViewsOfThePage) {
    MainFrame* frame = Open();
    auto task = std::make_shared<FakeTask>("modes", 0);
    task->Results().fieldResults = {Named<FieldResult>("Eigenvector")};
    task->Results().planeCuts = {Named<Curve3DResult>("cut")};
    task->Results().deformations = {Named<DeformationData>("Eigenvector")};
    frame->Project().tasks = {task};
    frame->RefreshTrees();
    TasksTree* tasks = frame->GetTasksTree();
    std::vector<int> positions;
    tasks->callbacks.plotField = [&](const TaskRef&, const TaskResultRef& r, int position) {
        // The field's name must reach the callback unchanged; the position is recorded for the
        // check at the end.
        EXPECT_EQ(r.name, "Eigenvector");
        positions.push_back(position);
    };
    const wxTreeItemId node = tasks->FindTaskNode(task.get());
    std::unique_ptr<wxMenu> menu = tasks->BuildContextMenu(node);
    // With a single deformation the entry carries no name. The task's one plane cut adds the last
    // entry.
    EXPECT_EQ(Labels(*menu), (std::vector<wxString>{"Rename\tF2", "Delete\tDel", "Apply Deformation To 3D View...",
                                                    "Plot All Plane Cuts To 3D View..."}));
    // The tree is not refreshed here, so the menu has to be made from the task's present results.
    // Two deformations give an entry each, with its name in quotes: Rename, Delete, Mode 1, Mode
    // 2, which puts Mode 2 at index 3.
    task->Results().deformations = {Named<DeformationData>("Mode 1"), Named<DeformationData>("Mode 2")};
    menu = tasks->BuildContextMenu(node);
    EXPECT_EQ(Labels(*menu)[3], "Apply Deformation \"Mode 2\" To 3D View...");

    frame->CreateView(kView3D);  // the page now has two 3D views
    const wxTreeItemId field = Children(tasks->Tree(), node).front();
    menu = tasks->BuildContextMenu(field);
    // The first entry of a field's menu opens the list of views it can be plotted to, one for each
    // 3D view of the page and one for a new view.
    wxMenu* plot = menu->FindItemByPosition(0)->GetSubMenu();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(Labels(*plot), (std::vector<wxString>{"3D View 1", "3D View 2", "-", "New 3D View"}));
    ASSERT_TRUE(Choose(*plot, "3D View 2"));
    ASSERT_TRUE(Choose(*plot, "New 3D View"));
    // Views are numbered from 1 in the menu and from 0 in the callback, so "3D View 2" gives 1. A
    // new view has no position yet and gives -1.
    EXPECT_EQ(positions, (std::vector<int>{1, -1}));
}

// Selecting a shell structure draws it thick in the 3D views (the thick
// display switched off), and selecting something else draws it flat again.
TEST_F(Trees, ASelectedShellStructureIsDrawnThick) {
    MainFrame* frame = OpenPlate();
    ModelTree* model = frame->GetModelTree();
    const ModelItem* shell = nullptr;
    const ModelItem* other = nullptr;
    for (const auto& item : frame->ModelItems()) {
        // Takes the first item of type 3 as the shell structure. The item to compare with must be
        // neither of type 3 nor of type 11, so that selecting it leaves no thick model behind.
        if (item->typeCode == 3 && !shell) shell = item.get();
        if (item->typeCode != 3 && item->typeCode != 11 && !other) other = item.get();
    }
    ASSERT_TRUE(shell && other);
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews().at(0).window);
    ASSERT_NE(view, nullptr);
    // With the thick display switched on in general, surfaces could be thick without a selection,
    // and the counts below would prove nothing.
    ASSERT_FALSE(view->Scene().display.showThick);
    auto drawnThick = [&] {
        // The flags are read from the scene at each call, so the count follows the selection: one
        // flag per surface, 1 for those drawn thick.
        const std::vector<std::uint8_t>& flags = view->Scene().thickGeometry.surfaceDrawnThick;
        return std::count(flags.begin(), flags.end(), std::uint8_t{1});
    };
    EXPECT_EQ(drawnThick(), 0);

    model->Tree()->SelectItem(model->FindItemNode(shell));
    gui::testing::RunPendingEvents(100ms);
    ASSERT_NE(view->Scene().shownThickModel, nullptr);
    EXPECT_FALSE(view->Scene().shownThickModel->shellElements.empty());
    // As many surfaces must be thick as the selected structure has shell elements. The earlier
    // check that this list is not empty keeps the comparison from passing with zero on both sides.
    EXPECT_EQ(drawnThick(), static_cast<long>(view->Scene().shownThickModel->shellElements.size()));
    gui::testing::SaveScreenshot(frame, "trees_model_shell_structure_thick");

    model->Tree()->SelectItem(model->FindItemNode(other));
    gui::testing::RunPendingEvents(100ms);
    EXPECT_EQ(view->Scene().shownThickModel, nullptr);
    EXPECT_EQ(drawnThick(), 0);
}

TEST_F(Trees, ModelTreeKeepsCollapsedCategoriesAndRefusesTakenNames) {
    MainFrame* frame = OpenPlate();
    ModelTree* model = frame->GetModelTree();
    wxTreeCtrl* tree = model->Tree();
    std::vector<wxTreeItemId> categories = Children(tree, tree->GetRootItem());
    ASSERT_GE(categories.size(), 2u);
    // The label is kept, not the item, because the refresh may make new items. The children are
    // fetched again afterwards for the same reason.
    const wxString collapsed = tree->GetItemText(categories[0]);
    tree->Collapse(categories[0]);
    model->RefreshTree();
    categories = Children(tree, tree->GetRootItem());
    EXPECT_EQ(tree->GetItemText(categories[0]), collapsed);
    EXPECT_FALSE(tree->IsExpanded(categories[0])) << "a collapsed category stays collapsed";
    EXPECT_TRUE(tree->IsExpanded(categories[1]));

    // The two items come from different categories, so the refusal below shows that names are
    // compared across the whole model and not within one category.
    const wxTreeItemId firstItem = Children(tree, categories[1]).front();
    auto* data = dynamic_cast<ModelOpTreeItemData*>(tree->GetItemData(firstItem));
    ASSERT_NE(data, nullptr);
    const wxTreeItemId otherItem = Children(tree, categories[0]).front();
    auto* other = dynamic_cast<ModelOpTreeItemData*>(tree->GetItemData(otherItem));
    const wxString taken = wxString::FromUTF8(other->item->name).Upper();
    // Two refusals in a row, whose messages arrive in the same order once events run: the taken
    // name is the last but one, the empty name the last.
    EXPECT_FALSE(model->RenameItem(data->item, taken.utf8_string()));
    EXPECT_FALSE(model->RenameItem(data->item, ""));
    gui::testing::RunPendingEvents(50ms);
    ASSERT_GE(messages_.size(), 2u);
    EXPECT_EQ(messages_[messages_.size() - 2].message,
              "A model item named '" + taken + "' already exists (letter case is ignored).");
    EXPECT_EQ(messages_.back().message, "The name cannot be empty.");

    // The item's own menu deletes it without a question.
    const std::size_t before = frame->ModelItems().size();
    tree->SelectItem(firstItem);
    // Copied out because data belongs to the tree node and goes with it. After the deletion the
    // pointer is a key for the lookup and no longer a live item.
    ModelItem* victim = data->item;
    std::unique_ptr<wxMenu> menu = model->BuildContextMenu(firstItem);
    // Emptied so that any question asked by the deletion would show up in the check after it.
    messages_.clear();
    ASSERT_TRUE(Choose(*menu, "Delete"));
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(model->FindItemNode(victim).IsOk());
    EXPECT_EQ(frame->ModelItems().size(), before - 1);
}

TEST_F(Trees, ReportTreeAddsRenamesAndDeletesPages) {
    MainFrame* frame = Open();
    ReportTree* report = frame->GetReportTree();
    gui::testing::RunPendingEvents(100ms);
    wxTreeItemId page = Children(report->Tree(), report->Tree()->GetRootItem()).front();
    std::unique_ptr<wxMenu> menu = report->BuildContextMenu(page);
    ASSERT_TRUE(menu);
    // The Delete entry is looked up by its command id, 5038. It is greyed while there is one page
    // and can be used again once there are two, as checked further down.
    EXPECT_FALSE(menu->FindItem(5038)->IsEnabled()) << "the only page cannot be deleted";
    ASSERT_TRUE(Choose(*menu, "New Page"));
    gui::testing::RunPendingEvents(100ms);
    ASSERT_EQ(frame->Pages().pages.size(), 2u);
    EXPECT_EQ(frame->Pages().pages[1].name, "Page 2");
    // The new page comes after the one whose menu was used and becomes the current page, counted
    // from zero.
    EXPECT_EQ(frame->Pages().current, 1);

    // Refused although the letters differ in case from the first page's name. As in the other
    // trees, the message waits for the event loop and quotes the name as typed.
    EXPECT_FALSE(report->RenamePage(1, "page 1"));
    gui::testing::RunPendingEvents(50ms);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().message, "A page named 'page 1' already exists (letter case is ignored).");
    // The page being renamed is left out of the comparison, or changing the letter case of its own
    // name would be refused as taken.
    EXPECT_TRUE(report->RenamePage(1, "PAGE 2")) << "its own name in other letters";
    gui::testing::RunPendingEvents(100ms);
    EXPECT_EQ(frame->Pages().pages[1].name, "PAGE 2");

    // The node is fetched again, since adding and renaming pages may have rebuilt the tree.
    page = Children(report->Tree(), report->Tree()->GetRootItem())[1];
    menu = report->BuildContextMenu(page);
    EXPECT_TRUE(menu->FindItem(5038)->IsEnabled());
    ASSERT_TRUE(Choose(*menu, "Delete"));
    gui::testing::RunPendingEvents(100ms);
    EXPECT_EQ(frame->Pages().pages.size(), 1u);
    // The page list and the tree are checked separately: the deletion has to reach both.
    EXPECT_EQ(Children(report->Tree(), report->Tree()->GetRootItem()).size(), 1u);
}

}  // namespace
