// The decisions of the model item panels, without windows: the row grids of
// pressures, constraints and forces; degrees-of-freedom codes; the material's
// orthotropic constants and warning; material and property choices; and the
// multi-point constraint's panel.
#include <gtest/gtest.h>

#include "ItemTestSupport.h"
#include "items/ModelItemEditing.h"
#include "items/ModelItemPanels.h"
#include "items/ModelItems.h"

using namespace items_test;

namespace {

// A project whose mesh has four vertices (IDs 1001 to 1004), a quadrilateral
// and a triangle (IDs 3001, 3002), a vertex set "tip" of one vertex, a vertex
// set "root" of two, a surface set "skin" and a face set "wet".
struct PanelProject {
    ProjectData project;
    int tip = -1, root = -1, skin = -1, wet = -1;

    PanelProject() {
        GiveLibrary(project);
        MeshData& mesh = project.Mesh();
        fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        fixtures::AddQuad(mesh, 0, 1, 2, 3);
        EXPECT_EQ(mesh.library->AddTriaSurfaceElement(0, 1, 2), 0);
        mesh.surfaceIds.push_back(3002);
        tip = fixtures::AddSet(mesh, SetKind::Vertex, "tip", {3});
        root = fixtures::AddSet(mesh, SetKind::Vertex, "root", {0, 1});
        skin = fixtures::AddSet(mesh, SetKind::Surface, "skin", {0, 1});
        wet = MakeSet(mesh, SetKind::Face, "wet");
    }
};

TEST(DofCodes, DigitsOneToSixInAnyOrderMakeTheMask) {
    struct Case {
        const char* text;
        int mask;
        const char* shown;
    } cases[] = {{"123456", 63, "123456"}, {"321", 7, "123"}, {"0", 0, ""}, {"7", 0, ""},
                 {"", 0, ""},              {"6 1 1", 33, "16"}, {"x5y", 16, "5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDofCode(c.text), c.mask) << c.text;
        EXPECT_EQ(DofCode(ReadDofCode(c.text)), c.shown) << c.text;
    }
}

TEST(ConstraintGrid, CellsEditsAndPicks) {
    PanelProject t;
    ModelItemCreateConstraint item("constraint_1", 1);
    std::unique_ptr<RowGrid> grid = MakeRowGrid(item, t.project);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Columns(), (std::vector<std::string>{"Type", "Selection", "DOF"}));
    grid->AddRow();
    EXPECT_EQ(item.record.rows.at(0), (ConstraintRow{0, -1, 63}));
    EXPECT_EQ(grid->CellText(0, 0), "Node ID");
    EXPECT_EQ(grid->CellText(0, 1), "");
    EXPECT_EQ(grid->CellText(0, 2), "123456");
    EXPECT_EQ(grid->CellChoices(0, 1), (std::vector<std::string>{"1001", "1002", "1003", "1004"}));

    struct Edit {
        int column;
        const char* text;
        ConstraintRow after;
        const char* selectionShown;
    } edits[] = {
        {1, "1003", {0, 1003, 63}, "1003"},          // a vertex ID is kept as the ID
        {1, "12abc", {0, kNoNode, 63}, ""},           // read as 12: no vertex bears it
        {1, " 1002xyz", {0, 1002, 63}, "1002"},
        {2, "321", {0, 1002, 7}, "1002"},
        {0, "Vertex Set", {1, -1, 7}, ""},            // a new type clears the target, keeps the mask
        {1, "tip", {1, t.tip, 7}, "tip"},
        {1, "TIP", {1, -1, 7}, ""},                   // set names are matched exactly
        {0, "Volume Set ", {0, -1, 7}, ""},           // no such type name: Node ID
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text);
        EXPECT_TRUE(grid->SetCell(0, e.column, e.text));
        EXPECT_EQ(item.record.rows[0], e.after);
        EXPECT_EQ(grid->CellText(0, 1), e.selectionShown);
    }
    EXPECT_FALSE(grid->SetCell(3, 0, "Node ID")) << "no such row";

    // Picking: the row's type decides the target; a vertex pick stores the
    // ID of the vertex at the picked index; a result after the type changed
    // is ignored.
    EXPECT_EQ(grid->PickTarget(0), PickTargetCode::VertexElement);
    PickedEntities vertex;
    vertex.elements = {2};
    EXPECT_TRUE(grid->AcceptPick(0, PickTargetCode::VertexElement, vertex));
    EXPECT_EQ(item.record.rows[0].target, 1003);
    grid->SetCell(0, 0, "Line Set");
    EXPECT_FALSE(grid->AcceptPick(0, PickTargetCode::VertexElement, vertex));
    EXPECT_EQ(grid->PickTarget(0), PickTargetCode::LineSet);
    EXPECT_FALSE(grid->AcceptPick(0, PickTargetCode::LineSet, PickedEntities{})) << "no set picked";
    EXPECT_FALSE(grid->RemoveRow(-1));
    EXPECT_TRUE(grid->RemoveRow(0));
    EXPECT_FALSE(grid->AcceptPick(0, PickTargetCode::LineSet, vertex)) << "the row is gone";

    // Pick on an empty grid adds a row first.
    bool added = false;
    EXPECT_EQ(RowToPick(*grid, 5, added), 0);
    EXPECT_TRUE(added);
    EXPECT_EQ(grid->RowCount(), 1);
}

TEST(ForceGrid, DistributeAndComponentsSurviveATypeChange) {
    PanelProject t;
    ModelItemCreateForce item("force_1", 2);
    std::unique_ptr<RowGrid> grid = MakeRowGrid(item, t.project);
    ASSERT_EQ(grid->Columns().size(), 9u);
    grid->AddRow();
    const std::vector<std::string> fresh = {"Node ID", "", "1", "0", "0", "0", "0", "0", "0"};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(grid->CellText(0, c), fresh[c]) << c;
    // "Distribute" is a check box; the components take numbers only.
    EXPECT_EQ(grid->CellKind(0, 2), GridCellKind::Check);
    for (int c = 3; c < 9; ++c) EXPECT_EQ(grid->CellKind(0, c), GridCellKind::Number) << c;
    EXPECT_TRUE(grid->SetCell(0, 5, "-400"));
    EXPECT_TRUE(grid->SetCell(0, 3, " 1.5e3 "));
    EXPECT_TRUE(grid->SetCell(0, 4, "7"));
    EXPECT_TRUE(grid->SetCell(0, 2, ""));
    grid->SetCell(0, 0, "Surface Set");
    const ForceRow& row = item.record.rows[0];
    EXPECT_EQ(row.targetKind, TargetKind::SurfaceSet);
    EXPECT_EQ(row.target, -1);
    EXPECT_FALSE(row.distribute);
    EXPECT_EQ(row.components[0], 1500.0);
    EXPECT_EQ(row.components[1], 7.0);
    EXPECT_EQ(row.components[2], -400.0);
    // Texts a cell does not take are refused with nothing changed: a number
    // with a unit, a word, nothing, NaN; for the check box anything but "1",
    // "0" and "" (typing "0" once kept the distribution on).
    const struct {
        int column;
        const char* text;
    } refused[] = {{3, "1.5e3 N"}, {4, "abc"}, {5, ""}, {6, "nan"}, {7, "1e999"}, {2, "yes"}, {2, "2"}};
    for (const auto& r : refused) {
        const std::string before = grid->CellText(0, r.column);
        EXPECT_FALSE(grid->SetCell(0, r.column, r.text)) << r.text;
        EXPECT_EQ(grid->CellText(0, r.column), before) << r.text;
    }
    EXPECT_TRUE(grid->SetCell(0, 2, "1"));
    EXPECT_TRUE(row.distribute);
    EXPECT_TRUE(grid->SetCell(0, 2, "0"));
    EXPECT_FALSE(row.distribute);
    grid->SetCell(0, 1, "skin");
    EXPECT_EQ(row.target, t.skin);
    EXPECT_EQ(grid->CellChoices(0, 1), std::vector<std::string>{"skin"});
}

TEST(PressureGrid, ElementSidesAndFaceSets) {
    PanelProject t;
    ModelItemCreatePressure item("pressure_1", 3);
    std::unique_ptr<RowGrid> grid = MakeRowGrid(item, t.project);
    grid->AddRow();
    EXPECT_EQ(grid->CellText(0, 0), "Face ID");
    EXPECT_EQ(grid->CellText(0, 2), "0");
    EXPECT_EQ(grid->CellChoices(0, 1), (std::vector<std::string>{"3001", "3002"}));
    struct Edit {
        int column;
        const char* text;
        std::int32_t element, side;
        const char* shown;
    } edits[] = {
        {1, "17", -1, 0, ""},        // no colon: unchanged
        {1, " 17 : 2", 17, 2, "17:2"},
        {1, "x:1", 17, 2, "17:2"},  // no number before the colon: unchanged
        {1, "3002:1", 3002, 1, "3002:1"},
    };
    for (const Edit& e : edits) {
        grid->SetCell(0, e.column, e.text);
        EXPECT_EQ(item.record.rows[0].surfaceElementId, e.element) << e.text;
        EXPECT_EQ(item.record.rows[0].side, e.side) << e.text;
        EXPECT_EQ(grid->CellText(0, 1), e.shown) << e.text;
    }
    EXPECT_EQ(grid->CellKind(0, 2), GridCellKind::Number);
    for (const char* text : {"0.25 MPa", "x", "", "inf"}) EXPECT_FALSE(grid->SetCell(0, 2, text)) << text;
    EXPECT_EQ(item.record.rows[0].value, 0.0);
    EXPECT_TRUE(grid->SetCell(0, 2, "0.25"));
    grid->SetCell(0, 0, "Face Set");
    const PressureRow& row = item.record.rows[0];
    EXPECT_EQ(row.surfaceElementId, -1);
    EXPECT_EQ(row.side, 0);
    EXPECT_EQ(row.value, 0.25) << "the value stays";
    EXPECT_EQ(grid->CellChoices(0, 1), std::vector<std::string>{"wet"});
    grid->SetCell(0, 1, "wet");
    EXPECT_EQ(row.faceSetId, t.wet);

    // Face picks: only the side of a surface element counts.
    grid->SetCell(0, 0, "Face ID");
    EXPECT_EQ(grid->PickTarget(0), PickTargetCode::Face);
    PickedEntities volumeFace;
    volumeFace.faces = {{1, 0, 3}};
    EXPECT_FALSE(grid->AcceptPick(0, PickTargetCode::Face, volumeFace));
    PickedEntities side;
    side.faces = {{0, 1, 2}, {0, 0, 1}};
    EXPECT_TRUE(grid->AcceptPick(0, PickTargetCode::Face, side));
    EXPECT_EQ(grid->CellText(0, 1), "3002:2");
    side.faces[0].element = 2;  // beyond the surface elements
    EXPECT_FALSE(grid->AcceptPick(0, PickTargetCode::Face, side));
}

TEST(MaterialPanel, OrthotropicConstantsAreSeededOnceAndTheWarningFollowsTheTexts) {
    MaterialDef m;
    EXPECT_TRUE(SetOrthotropic(m, true));
    const double g = 70000.0 / 2.6;
    const double expected[9] = {70000, 70000, 70000, 0.3, 0.3, 0.3, g, g, g};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m.orthotropicConstants[i], expected[i]) << i;
    EXPECT_EQ(ModelFieldText(m.orthotropicConstants[6]), "26923.1");
    m.orthotropicConstants[1] = 9000.0;
    EXPECT_FALSE(SetOrthotropic(m, false));
    EXPECT_FALSE(SetOrthotropic(m, true)) << "edited constants are kept";
    EXPECT_EQ(m.orthotropicConstants[1], 9000.0);
    m.orthotropicConstants[0] = 0.0;
    EXPECT_TRUE(SetOrthotropic(m, true)) << "E1 typed as 0 seeds again";

    auto texts = [](std::array<const char*, 9> t) {
        std::array<std::string, 9> out;
        for (int i = 0; i < 9; ++i) out[i] = t[i];
        return out;
    };
    const auto stable = texts({"70000", "70000", "70000", "0.3", "0.3", "0.3", "26923.1", "26923.1", "26923.1"});
    EXPECT_FALSE(UnstableMaterialWarningShown(m, stable));
    // Equal moduli with three ratios of 0.5: each pairwise term is 0.75 but
    // the combined term is exactly 0.
    EXPECT_TRUE(UnstableMaterialWarningShown(
        m, texts({"70000", "70000", "70000", "0.5", "0.5", "0.5", "26923.1", "26923.1", "26923.1"})));
    EXPECT_TRUE(UnstableMaterialWarningShown(
        m, texts({"70000", "70000", "70000", "0.3", "0.3", "0.3", "-5", "26923.1", "26923.1"})));
    EXPECT_TRUE(UnstableMaterialWarningShown(
        m, texts({"70000", "70000", "70000", "0.3", "0.3", "0.3", "26923.1x", "26923.1", "26923.1"})));
    m.orthotropic = false;
    EXPECT_FALSE(UnstableMaterialWarningShown(
        m, texts({"x", "x", "x", "x", "x", "x", "x", "x", "x"})))
        << "an isotropic material never warns";
}

TEST(RecordChoices, MaterialsAndPropertiesByIdWithStaleIdsUnselected) {
    ProjectData p;
    ASSERT_TRUE(p.materials.Put(7, MaterialDef{"steel"}));
    ASSERT_TRUE(p.materials.Put(3, MaterialDef{"alu"}));
    ASSERT_TRUE(p.beamProperties.Put(9, BeamPropertyDef{"tube", 3}));
    const RecordChoice materials = MaterialChoice(p);
    EXPECT_EQ(materials.names, (std::vector<std::string>{"alu", "steel"}));
    int field = -1;
    EXPECT_TRUE(materials.Choose(1, field));
    EXPECT_EQ(field, 7);
    EXPECT_TRUE(materials.Choose(1, field)) << "the same material again still notifies";
    EXPECT_FALSE(materials.Choose(2, field));
    EXPECT_FALSE(materials.Choose(-1, field));
    EXPECT_EQ(materials.PositionOf(5), -1) << "a deleted material shows no selection";
    EXPECT_EQ(PropertyChoice(p, DefinitionKind::BeamStructure).names, std::vector<std::string>{"tube"});
    EXPECT_TRUE(PropertyChoice(p, DefinitionKind::ShellStructure).names.empty());
    EXPECT_TRUE(PropertyChoice(p, DefinitionKind::Material).names.empty());
}

TEST(MpcPanel, ModesKeepTheOtherModesDataAndOnlyRealChangesNotify) {
    PanelProject t;
    ModelItemCreateMpc item("mpc_1", 4);
    MpcPanel panel(item.record, t.project);
    EXPECT_EQ(panel.TypeSelection(), 0);
    EXPECT_EQ(panel.MasterFromSelection(), 0);
    EXPECT_EQ(panel.MasterNodeText(), "");
    EXPECT_EQ(panel.SlavesFromSelection(), 0);
    EXPECT_TRUE(panel.TieRotationsEnabled());
    EXPECT_EQ(panel.SingleVertexSets().names, std::vector<std::string>{"tip"}) << "root holds two vertices";
    EXPECT_EQ(panel.SlaveSets().names, (std::vector<std::string>{"tip", "root"}));

    EXPECT_TRUE(panel.ChooseType(1));
    EXPECT_FALSE(panel.TieRotationsEnabled());
    EXPECT_TRUE(item.record.tieRotations) << "disabled, not changed";
    EXPECT_TRUE(panel.ChooseType(0));

    EXPECT_TRUE(panel.CommitMasterNodeText("1003"));
    EXPECT_EQ(item.record.masterNode, 1003);
    EXPECT_FALSE(panel.CommitMasterNodeText("1003")) << "no change";
    EXPECT_TRUE(panel.CommitMasterNodeText("77"));
    EXPECT_EQ(item.record.masterNode, kNoNode) << "no vertex bears 77";
    EXPECT_TRUE(panel.CommitMasterNodeText("1002"));

    // Set mode with no set chosen: -2; back to nodes: -1 and the node again.
    EXPECT_TRUE(panel.ChooseMasterFrom(1));
    EXPECT_EQ(item.record.masterSet, -2);
    EXPECT_FALSE(panel.CommitMasterNodeText("1004")) << "ignored in set mode";
    EXPECT_TRUE(panel.ChooseSingleVertexSet(0));
    EXPECT_EQ(item.record.masterSet, t.tip);
    EXPECT_FALSE(panel.ChooseSingleVertexSet(0)) << "the same set again";
    EXPECT_TRUE(panel.ChooseMasterFrom(0));
    EXPECT_EQ(item.record.masterSet, -1);
    EXPECT_EQ(item.record.masterNode, 1002);
    EXPECT_TRUE(panel.ChooseMasterFrom(1));
    EXPECT_EQ(item.record.masterSet, t.tip) << "the set choice kept its entry";

    // Slaves: another kind clears the set and lists that kind's sets.
    EXPECT_TRUE(panel.ChooseSlaveSet(1));
    EXPECT_EQ(item.record.slaveSetId, t.root);
    EXPECT_TRUE(panel.ChooseSlaveSet(1)) << "the same slave set again still notifies";
    EXPECT_FALSE(panel.ChooseSlavesFrom(0));
    EXPECT_TRUE(panel.ChooseSlavesFrom(2));
    EXPECT_EQ(item.record.slaveSetKind, TargetKind::SurfaceSet);
    EXPECT_EQ(item.record.slaveSetId, -1);
    EXPECT_EQ(panel.SlaveSets().names, std::vector<std::string>{"skin"});
    EXPECT_EQ(panel.SlavePickTarget(), PickTargetCode::SurfaceSet);
    PickedEntities picked;
    picked.setId = t.skin;
    EXPECT_FALSE(panel.AcceptSlavePick(PickTargetCode::VertexSet, picked)) << "started for another kind";
    EXPECT_TRUE(panel.AcceptSlavePick(PickTargetCode::SurfaceSet, picked));
    EXPECT_FALSE(panel.AcceptSlavePick(PickTargetCode::SurfaceSet, picked)) << "no change";

    // The master pick in set mode takes single-vertex sets only.
    EXPECT_EQ(panel.MasterPickTarget(), PickTargetCode::VertexSet);
    EXPECT_FALSE(panel.IsSingleVertexSet(t.root));
    picked.setId = t.root;
    EXPECT_FALSE(panel.AcceptMasterPick(PickTargetCode::VertexSet, picked));
    panel.ChooseMasterFrom(0);
    PickedEntities vertex;
    vertex.elements = {0};
    EXPECT_TRUE(panel.AcceptMasterPick(PickTargetCode::VertexElement, vertex));
    EXPECT_EQ(item.record.masterNode, 1001);

    // Applied, the constraint is complete: master 1001, the skin's four
    // vertices without it.
    Lines log;
    item.Apply(t.project, log.Sink());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Saved multi point constraint: mpc_1 (rigid, 3 slave nodes)"});
}

}  // namespace
