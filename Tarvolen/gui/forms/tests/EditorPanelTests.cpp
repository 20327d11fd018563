// The table and set editor panels on a virtual display: paging, cell edits,
// CSV import and export through the panel, typed set members resolved in the
// mesh before the operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/MeshOperationPanels.h"
#include "forms/SetEditorPanel.h"
#include "forms/TablePanel.h"
#include "items/MeshOperations.h"
#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"

namespace {

using namespace gui::forms;

// Collects warnings while it is in scope, then puts the earlier log target back. lines is declared
// before previous, so it exists by the time messages can arrive.
struct Warnings : wxLog {
    std::vector<wxString> lines;
    wxLog* previous = wxLog::SetActiveTarget(this);
    ~Warnings() override { wxLog::SetActiveTarget(previous); }
    // Overrides the lowest logging step, so nothing is printed or shown. Messages of other levels
    // are dropped.
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        if (level == wxLOG_Warning) lines.push_back(text);
    }
};

// Holds the window for a panel and records message boxes instead of showing them, since a modal
// box would halt the test. Declare it after the project and the item: it is then destroyed first,
// while the objects the panel refers to still exist.
struct PanelFrame {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(640, 600));
    std::vector<std::pair<wxString, wxString>> boxes;
    // The presenter captures this, so the frame object must stay where it is until the destructor
    // restores the earlier one.
    gui::MessagePresenter previous = gui::SetMessagePresenter([this](const wxString& m, const wxString& c, long) {
        boxes.emplace_back(c, m);
        return wxOK;
    });
    ~PanelFrame() {
        gui::SetMessagePresenter(previous);
        frame->Destroy();
        // Destroy() on a frame is deferred, so pending events are run here to delete it and its
        // panel before the test's own data goes.
        gui::testing::RunPendingEvents();
    }
    void Show(wxWindow* panel) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(panel, 1, wxEXPAND);
        frame->SetSizer(box);
        frame->Show();
        // Showing a window can take effect later, so the layout waits until the frame is really on
        // screen.
        gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
        frame->Layout();
    }
    void Shot(const std::string& name) {
        frame->Refresh();
        // Gives the refreshed window time to paint before the picture is taken.
        gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
        gui::testing::SaveScreenshot(frame, name);
    }
};

// Starts from an empty folder, even if an earlier run stopped before removing its files.
std::filesystem::path Folder(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(TablePanelWindow, NodeTablePagesImportsKeepingTheTableOnFailureAndExportsExactly) {
    ProjectData project;
    // Vertex 500 is in the mesh but not in the table, so the 501 expected below shows that both
    // are searched for a free ID.
    project.Mesh().vertexIds = {500};
    MeshItemCreateVertexElements item("vertex_elements_1");
    // Exactly one full page, so the next row has to open page 2.
    for (int i = 1; i <= 200; ++i) item.rows.push_back({i, i * 0.1, 0, 0});
    int changes = 0;
    item.onChanged = [&] { ++changes; };
    PanelFrame f;
    auto* panel = dynamic_cast<TablePanel*>(CreateMeshOperationPanel(f.frame, item, project));
    ASSERT_NE(panel, nullptr);
    f.Show(panel);
    EXPECT_EQ(panel->PageLabel(), "Page 1/1  (200 nodes)");
    panel->AddRow();
    EXPECT_EQ(item.rows.back().id, 501);
    EXPECT_EQ(panel->PageLabel(), "Page 2/2  (201 nodes)");
    EXPECT_EQ(panel->Grid()->GetRowLabelValue(0), "201");
    EXPECT_EQ(changes, 1);

    {
        Warnings warnings;
        // Grid row 0 on page 2 is table row 200, the one with ID 501. Without the page offset the
        // edit would fall on the row with ID 1.
        panel->CommitCell(0, 0, "3");
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "Node ID 3 already exists, change reverted.");
        EXPECT_EQ(panel->Grid()->GetCellValue(0, 0), "501");
        EXPECT_EQ(changes, 1);
    }

    const auto dir = Folder("tarvolen_table_panel");
    const std::string exported = (dir / "nodes.csv").string();
    ASSERT_TRUE(panel->ExportFile(exported));
    // The folder "missing" does not exist, so writing fails and the reason appears in a message
    // box.
    EXPECT_FALSE(panel->ExportFile((dir / "missing" / "x.csv").string()));
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].first, "Export CSV");

    // A file without rows leaves the table as it was.
    const std::string empty = (dir / "empty.csv").string();
    std::ofstream(empty) << "ID,X,Y,Z\n";
    EXPECT_FALSE(panel->ImportFile(empty));
    EXPECT_EQ(item.rows.size(), 201u);
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.boxes[1].second, "The file holds no row the table can take.\nThe table is unchanged.");

    // Duplicates are named up to ten, then counted.
    const std::string dup = (dir / "dup.csv").string();
    {
        std::ofstream out(dup);
        out << "ID,X,Y,Z\n1,0,0,0\n";
        // The first row is taken and these 12 repeat its ID: ten are named and one more line
        // counts the other two, which makes 11 warnings.
        for (int i = 0; i < 12; ++i) out << "1,1,1,1\n";
    }
    {
        Warnings warnings;
        EXPECT_TRUE(panel->ImportFile(dup));
        ASSERT_EQ(warnings.lines.size(), 11u);
        EXPECT_EQ(warnings.lines[0], "Duplicate node ID 1 skipped during import.");
        EXPECT_EQ(warnings.lines[10], "2 more duplicate node IDs not shown (12 total).");
    }
    EXPECT_EQ(item.rows.size(), 1u);
    // The panel was on page 2 before this import, so the label also shows that the page goes back
    // to the first.
    EXPECT_EQ(panel->PageLabel(), "Page 1/1  (1 nodes)");

    // The exported table reads back exactly.
    EXPECT_TRUE(panel->ImportFile(exported));
    ASSERT_EQ(item.rows.size(), 201u);
    // 3 * 0.1 is not the double nearest to 0.3, so equality holds only if the export writes enough
    // digits.
    EXPECT_EQ(item.rows[2].x, 3 * 0.1);
    f.Shot("table_panel_nodes");
    std::filesystem::remove_all(dir);
}

TEST(TablePanelWindow, SurfaceRowsFollowTheirTypeAndTakeOnlyNodesOfTheMeshBefore) {
    ProjectData project;
    project.Mesh().vertexIds = {1, 2, 3, 4, 99};  // 99 is made later in the history
    // The IDs were assigned directly, so the index used for looking them up is rebuilt by hand.
    project.Mesh().RebuildIdIndex();
    MeshItemCreateSurfaceElements item("surface_elements_1");
    // The snapshot stands for the mesh before the operation and lacks node 99, while the project's
    // mesh has it. The two must differ for the refusal below to prove which one is searched.
    item.beforeSnapshot = std::make_unique<MeshData>();
    item.beforeSnapshot->vertexIds = {1, 2, 3, 4};
    item.beforeSnapshot->RebuildIdIndex();
    item.rows.push_back({1, 4, {1, 2, 3, 4}});
    PanelFrame f;
    auto* panel = dynamic_cast<TablePanel*>(CreateMeshOperationPanel(f.frame, item, project));
    ASSERT_NE(panel, nullptr);
    f.Show(panel);
    EXPECT_EQ(panel->Grid()->GetCellValue(0, 1), "Quad");
    // The row keeps its first three nodes. Column 5 is the fourth node cell, after ID, type and
    // nodes one to three, so it becomes blank and read-only.
    panel->CommitCell(0, 1, "Tria");
    EXPECT_EQ(item.rows[0].nodeCount, 3);
    EXPECT_TRUE(panel->Grid()->IsReadOnly(0, 5));
    EXPECT_EQ(panel->Grid()->GetCellValue(0, 5), "");
    Warnings warnings;
    // A lookup in the project's mesh would find 99 and accept it.
    panel->CommitCell(0, 2, "99");
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], "Node ID 99 not found, change reverted.");
    EXPECT_EQ(item.rows[0].nodes[0], 1);
    f.Shot("table_panel_surfaces");
}

TEST(SetEditorWindow, TypedIdsResolveInTheMeshBeforeTheOperation) {
    ProjectData project;
    // The mesh after the whole history: a later operation renumbered the
    // lines and added ID 9.
    project.Mesh().lineIds = {9, 3, 2, 1};
    MeshItemCreateLineElementSet item("line_element_set_1");
    item.beforeSnapshot = std::make_unique<MeshData>();
    // The same IDs have other positions here than in the project's mesh: ID 1 is at index 0 here
    // and at index 3 there.
    item.beforeSnapshot->lineIds = {1, 2, 3};
    int changes = 0;
    item.onChanged = [&] { ++changes; };
    PanelFrame f;
    auto* panel = dynamic_cast<SetEditorPanel*>(CreateMeshOperationPanel(f.frame, item, project));
    ASSERT_NE(panel, nullptr);
    f.Show(panel);
    EXPECT_EQ(panel->CountLabel(), "Number of Elements: 0");
    // Empty text must not count as an edit, or each one would replay the mesh.
    panel->ApplyTypedText("");
    EXPECT_EQ(changes, 0);
    // IDs 3 and 1 become indices 2 and 0 and are kept in ascending order; 9 is not in the snapshot
    // and is left out. The project's mesh would have given 1, 0 and 3.
    panel->ApplyTypedText("3, 9, 1");
    EXPECT_EQ(item.members, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(panel->ListText(), "1\n3\n");
    EXPECT_EQ(panel->CountLabel(), "Number of Elements: 2");
    EXPECT_EQ(panel->PageLabel(), "Page 1/1");
    EXPECT_EQ(changes, 1);
    panel->SetRemoveMode(true);
    EXPECT_TRUE(item.removeMode);
    // In remove mode this takes out index 0, which is ID 1, and leaves index 2, which is ID 3.
    panel->ApplyTypedText("1:2");
    EXPECT_EQ(item.members, (std::vector<std::int32_t>{2}));
    f.Shot("set_editor_lines");
    panel->ClearSet();
    EXPECT_TRUE(item.members.empty());
    // Adding, removing and clearing count one each. The empty text and the switch to remove mode
    // add nothing.
    EXPECT_EQ(changes, 3);
}

TEST(SetEditorWindow, FaceSetTakesFacesTheirElementsHave) {
    ProjectData project;
    // Surface and volume elements get separate ID ranges, 1 to 10 and 11 to 20, so the element ID
    // in a typed pair fits one kind only.
    for (int id = 1; id <= 10; ++id) project.Mesh().surfaceIds.push_back(id);
    for (int id = 11; id <= 20; ++id) project.Mesh().volumeIds.push_back(id);
    MeshItemCreateFaceSet item("face_set_1");
    PanelFrame f;
    auto* panel = dynamic_cast<SetEditorPanel*>(CreateMeshOperationPanel(f.frame, item, project));
    ASSERT_NE(panel, nullptr);
    f.Show(panel);
    // Surface element 3 has no face 4, so that pair is dropped while the other two are kept;
    // volume element 15 does have a face 3.
    panel->ApplyTypedText("1:2, 3:4, 15:3");
    EXPECT_EQ(panel->ListText(), "1:2\n15:3\n");
    EXPECT_EQ(panel->CountLabel(), "Number of Faces: 2");
    f.Shot("set_editor_faces");
}

}  // namespace
