// A set editor and an element table of a project just opened in the main
// window: typed IDs are resolved in the mesh just before their operation, not
// in the mesh after the whole history, which a later deletion renumbered.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/treectrl.h>

#include "document/ProjectData.h"
#include "forms/SetEditorPanel.h"
#include "forms/TablePanel.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "projectfile/ProjectFile.h"
#include "shell/MainFrame.h"
#include "ShellTesting.h"
#include "testing/GuiTesting.h"
#include "trees/MeshTree.h"
#include "views/PickSession.h"
#include "views/View3D.h"

namespace {

using namespace std::chrono_literals;
using shelltest::ShellWindowTest;

// A 2 x 2 plate of quads (element IDs 1 to 4, left to right, bottom to top),
// then the set editor "keep" (empty), the set editor "gone" holding element 1
// and the deletion of "gone" with the vertices it leaves unused (vertex 1):
// after the whole history element 3 is the second surface element, before
// "keep" it is the third.
bool SavePlateWithLaterDeletion(const std::string& path) {
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) nodes->rows.push_back({1 + i + 3 * j, 0.5 * i, 0.5 * j, 0.0});
    auto quads = std::make_unique<MeshItemCreateSurfaceElements>("plate");
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            SurfaceElementRow row;
            row.id = 1 + i + 2 * j;
            row.nodeCount = 4;
            const int corner = 1 + i + 3 * j;
            row.nodes[0] = corner;
            row.nodes[1] = corner + 1;
            row.nodes[2] = corner + 4;
            row.nodes[3] = corner + 3;
            quads->rows.push_back(row);
        }
    auto keep = std::make_unique<MeshItemCreateSurfaceElementSet>("keep");
    auto gone = std::make_unique<MeshItemCreateSurfaceElementSet>("gone");
    gone->members = {0};
    operations.operations.push_back(std::move(nodes));
    operations.operations.push_back(std::move(quads));
    operations.operations.push_back(std::move(keep));
    operations.operations.push_back(std::move(gone));
    for (auto& op : operations.operations) op->ExecuteMeshOperation(project, {});
    auto deletion = std::make_unique<MeshItemDeleteSurfaceElements>("delete_gone");
    deletion->setId = FindSetIdByName(std::as_const(project).Mesh().surfaceSets, "gone");
    deletion->option = true;
    if (deletion->setId < 0) return false;
    deletion->ExecuteMeshOperation(project, {});
    operations.operations.push_back(std::move(deletion));
    const MeshData& mesh = std::as_const(project).Mesh();
    if (mesh.surfaceIds != std::vector<std::int32_t>{2, 3, 4} || mesh.VertexIndexOfId(1) >= 0) return false;
    operations.current = 4;
    return SaveProject(path, ReportPageList{}, "", project, {{&operations, &groups}, &items}, true);
}

template <typename T>
T* FindUnder(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        if (auto* t = dynamic_cast<T*>(child)) return t;
        if (T* deeper = FindUnder<T>(child)) return deeper;
    }
    return nullptr;
}

class SetEditorInFrame : public ShellWindowTest {
protected:
    // The frame with the plate opened and the panel of operation index shown.
    MainFrame* OpenPlate(int index, wxWindow*& panel) {
        const std::string path = folder_ / "plate.tarvolen";
        EXPECT_TRUE(SavePlateWithLaterDeletion(path));
        MainFrame* frame = OpenFrame(wxSize(1200, 800));
        frame->OpenProjectFile(wxString::FromUTF8(path));
        gui::testing::RunPendingEvents(300ms);
        panel = nullptr;
        if (frame->MeshOperations().operations.size() != 5u) return frame;
        MeshTree* tree = frame->GetMeshTree();
        const wxTreeItemId node = tree->FindOperationNode(frame->MeshOperations().operations[index].get());
        if (!node.IsOk()) return frame;
        tree->Tree()->SelectItem(node);
        gui::testing::RunPendingEvents(100ms);
        panel = tree->PropertyPanel();
        return frame;
    }
};

TEST_F(SetEditorInFrame, AfterOpenTypedIdsResolveInTheMeshBeforeTheOperation) {
    wxWindow* shown = nullptr;
    MainFrame* frame = OpenPlate(2, shown);
    ASSERT_EQ(frame->MeshOperations().operations.size(), 5u);
    ASSERT_EQ(std::as_const(frame->Project()).Mesh().surfaceIds, (std::vector<std::int32_t>{2, 3, 4}));
    MeshItem* keep = frame->MeshOperations().operations[2].get();
    ASSERT_EQ(keep->name, "keep");
    auto* editor = dynamic_cast<MeshItemCreateSurfaceElementSet*>(keep);
    ASSERT_NE(editor, nullptr);
    // "keep" is not the current operation: it was read with no snapshot.
    ASSERT_NE(shown, nullptr);
    auto* panel = FindUnder<gui::forms::SetEditorPanel>(shown);
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(keep->beforeSnapshot);

    // ID 3 is the third element before "keep" (index 2) and the second after
    // the deletion (index 1).
    panel->ApplyTypedText("3, 1");
    EXPECT_EQ(editor->members, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(panel->ListText(), "1\n3\n");
    // The views show the mesh after the deletion: they draw element 3 alone.
    const std::vector<View3D*> views = PickSession::AllViews(frame);
    ASSERT_FALSE(views.empty());
    for (View3D* view : views) EXPECT_EQ(view->Picking().highlight.quads.size(), 4u) << "one quad";
    gui::testing::RunPendingEvents(300ms);  // the replay the change asks for

    // After the replay the set holds element 3 (element 1 went with the
    // deletion), not element 4.
    const MeshData& mesh = std::as_const(frame->Project()).Mesh();
    const std::int32_t setId = FindSetIdByName(mesh.surfaceSets, "keep");
    ASSERT_GE(setId, 0);
    const NamedSet* set = FindById(mesh.surfaceSets, setId);
    ASSERT_NE(set, nullptr);
    const int count = mesh.library->GetNumberOfSurfaceElementsInSet(set->setIndex);
    const int* elements = mesh.library->GetSurfaceElementSetElements(set->setIndex);
    std::vector<std::int32_t> ids;
    for (int k = 0; k < count; ++k) ids.push_back(mesh.surfaceIds.at(static_cast<std::size_t>(elements[k])));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3}));
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

TEST_F(SetEditorInFrame, AfterOpenAnElementTableTakesANodeALaterDeletionRemoved) {
    wxWindow* shown = nullptr;
    MainFrame* frame = OpenPlate(1, shown);
    ASSERT_NE(shown, nullptr);
    auto* table = FindUnder<gui::forms::TablePanel>(shown);
    ASSERT_NE(table, nullptr);
    auto* plate = dynamic_cast<MeshItemCreateSurfaceElements*>(frame->MeshOperations().operations[1].get());
    ASSERT_NE(plate, nullptr);
    ASSERT_FALSE(plate->beforeSnapshot);
    // Node 1 exists before the table (the deletion after it removes it): the
    // fourth element's first node may become 1.
    table->CommitCell(3, 2, "1");
    EXPECT_EQ(plate->rows[3].nodes[0], 1);
    EXPECT_FALSE(log_->Has(wxLOG_Warning, "not found"));
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

wxButton* ButtonLabelled(wxWindow* root, const wxString& label) {
    for (wxWindow* child : root->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == label) return button;
        if (wxButton* deeper = ButtonLabelled(child, label)) return deeper;
    }
    return nullptr;
}

void Press(wxButton* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// From single picks to a box in the frame: the pick that ends updates the
// operation (a replay and a refresh), and the box starts at once, its button
// showing it, so that the next drag selects instead of turning the camera.
TEST_F(SetEditorInFrame, SwitchingFromSinglePicksToABoxTakesEffectAtOnce) {
    wxWindow* shown = nullptr;
    MainFrame* frame = OpenPlate(2, shown);
    ASSERT_NE(shown, nullptr);
    // With a task selected in its tree (which the refresh after the replay
    // selects again), on the page not shown.
    wxCommandEvent insertTask(wxEVT_MENU, MenuId::FirstTask);
    frame->ProcessWindowEvent(insertTask);
    ASSERT_EQ(frame->Project().tasks.size(), 1u);
    wxNotebook* trees = frame->TreesNotebook();
    for (std::size_t p = 0; p < trees->GetPageCount(); ++p)
        if (trees->GetPageText(p) == "Mesh") trees->SetSelection(p);
    MeshTree* tree = frame->GetMeshTree();
    tree->Tree()->UnselectAll();
    tree->Tree()->SelectItem(tree->FindOperationNode(frame->MeshOperations().operations[2].get()));
    gui::testing::RunPendingEvents(100ms);
    shown = tree->PropertyPanel();
    wxButton* single = ButtonLabelled(shown, "Single Element");
    ASSERT_NE(single, nullptr);
    Press(single);
    EXPECT_EQ(single->GetLabel(), "Picking...");
    const std::vector<View3D*> views = PickSession::AllViews(frame);
    ASSERT_FALSE(views.empty());
    // A pick ends with a change of the operation.
    auto* editor = dynamic_cast<MeshItemCreateSurfaceElementSet*>(frame->MeshOperations().operations[2].get());
    ASSERT_NE(editor, nullptr);
    editor->members = {0};
    wxButton* box = ButtonLabelled(frame->GetMeshTree()->PropertyPanel(), "Box Select");
    ASSERT_NE(box, nullptr);
    Press(box);
    gui::testing::RunPendingEvents(300ms);
    wxButton* selecting = ButtonLabelled(frame->GetMeshTree()->PropertyPanel(), "Selecting...");
    EXPECT_NE(selecting, nullptr) << "the box button shows its selection";
    for (View3D* view : PickSession::AllViews(frame)) {
        EXPECT_NE(view->Scene().pickTarget, PickTarget::None) << "the views still pick";
        EXPECT_EQ(view->Scene().pickMethod, PickMethod::BoxSelect);
    }
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

// The mesh before "keep" is built from the history once for its panel: page
// turns, a pick and typed IDs all read it; the replay the change asks for
// drops it, and after an edit of the history before "keep" the panel reads
// the new history's mesh. Clear Mesh drops it too.
TEST_F(SetEditorInFrame, TheMeshBeforeTheOperationIsBuiltOncePerSessionAndDroppedWhenTheHistoryChanges) {
    wxWindow* shown = nullptr;
    MainFrame* frame = OpenPlate(2, shown);
    ASSERT_NE(shown, nullptr);
    auto* panel = FindUnder<gui::forms::SetEditorPanel>(shown);
    ASSERT_NE(panel, nullptr);
    MeshTree* tree = frame->GetMeshTree();
    auto* editor = dynamic_cast<MeshItemCreateSurfaceElementSet*>(frame->MeshOperations().operations[2].get());
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->beforeSnapshot) << "not the current operation";
    ASSERT_TRUE(tree->MeshBefore().Holds()) << "the panel's first page";
    const int builds = tree->MeshBefore().Builds();

    panel->NextPage();
    panel->PreviousPage();
    panel->ShowPage();
    // A pick in a view of the mesh after the whole history: its second
    // surface element is ID 3, the third element before "keep".
    wxButton* single = ButtonLabelled(shown, "Single Element");
    ASSERT_NE(single, nullptr);
    Press(single);
    const std::vector<View3D*> views = PickSession::AllViews(frame);
    ASSERT_FALSE(views.empty());
    ASSERT_TRUE(views[0]->Scene().onPick);
    PickResult pick;
    pick.pickTarget = PickTarget::Surfaces;
    pick.ids = {1};
    views[0]->Scene().onPick(pick);
    EXPECT_EQ(editor->members, (std::vector<std::int32_t>{2}));
    panel->ApplyTypedText("1");
    EXPECT_EQ(editor->members, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(panel->ListText(), "1\n3\n");
    EXPECT_EQ(tree->MeshBefore().Builds(), builds) << "page turns, the pick and Apply read the one mesh";
    EXPECT_FALSE(tree->MeshBefore().Holds()) << "the change of the operation drops it";
    Press(single);  // the pick session ends

    gui::testing::RunPendingEvents(300ms);  // the replays the changes ask for
    EXPECT_FALSE(tree->MeshBefore().Holds());
    panel->ShowPage();
    EXPECT_EQ(tree->MeshBefore().Builds(), builds + 1);
    gui::testing::RunPendingEvents(100ms);
    frame->ReplayOperations();
    EXPECT_FALSE(tree->MeshBefore().Holds()) << "a replay drops it";

    // The plate's element 3 is renumbered 30 and the history replayed: the
    // panel lists the members by the IDs of the new history.
    auto* plate = dynamic_cast<MeshItemCreateSurfaceElements*>(frame->MeshOperations().operations[1].get());
    ASSERT_NE(plate, nullptr);
    ASSERT_EQ(plate->rows[2].id, 3);
    plate->rows[2].id = 30;
    for (auto& op : frame->MeshOperations().operations) op->afterSnapshot.reset(), op->beforeSnapshot.reset();
    frame->ReplayOperations();
    gui::testing::RunPendingEvents(100ms);
    panel = FindUnder<gui::forms::SetEditorPanel>(tree->PropertyPanel());
    ASSERT_NE(panel, nullptr);
    panel->ShowPage();
    EXPECT_EQ(panel->ListText(), "1\n30\n");
    EXPECT_TRUE(tree->MeshBefore().Holds());
    EXPECT_EQ(tree->MeshBefore().Builds(), builds + 2);

    frame->ClearMesh();
    EXPECT_FALSE(tree->MeshBefore().Holds()) << "Clear Mesh drops it";
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

}  // namespace
