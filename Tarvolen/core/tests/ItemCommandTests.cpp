// The commands around items, without windows: inserting operations, model
// items and tasks; applying and removing model items with their events; the
// name field's rename step; the material-axes rows; committing number fields;
// and dropping snapshots when a parameter changes.
#include <gtest/gtest.h>

#include "ItemTestSupport.h"
#include "items/InsertCommands.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"
#include "items/ModelItemEditing.h"
#include "items/ModelItems.h"

using namespace items_test;

namespace {

// An operation list a, b, c in groups g1, g2, g2, each holding both snapshots.
struct ThreeOperations {
    ProjectData project;
    MeshOperationList list;
    Lines log;

    ThreeOperations() {
        GiveLibrary(project);
        const char* groups[] = {"g1", "g2", "g2"};
        for (int i = 0; i < 3; ++i) {
            // The names are built from the index: 'a' + 0, 'a' + 1 and 'a' + 2.
            auto op = std::make_unique<ScriptedOperation>(std::string(1, static_cast<char>('a' + i)), nullptr);
            op->groupPath = groups[i];
            // Placed before it joins the list, as a new operation would be. The three take ids
            // first, which is why the next insertion in the tests below gets id 4.
            EXPECT_TRUE(PlaceNewMeshOperation(*op, project, list));
            // Both snapshots are separate clones owned by the operation, so one can be dropped
            // without touching the other or the project's mesh.
            op->beforeSnapshot = std::make_unique<MeshData>(project.Mesh().Clone());
            op->afterSnapshot = std::make_unique<MeshData>(project.Mesh().Clone());
            list.operations.push_back(std::move(op));
        }
    }
};

constexpr std::int64_t kVertexSetCommand = 6051;  // "vertex_element_set_", a set editor

// Follows one insertion into the middle of the list: position, name, group, id, and which
// snapshots survive.
TEST(InsertMeshOperation, GoesAfterTheCurrentOperationInItsGroupAndOnlyItKeepsABeforeSnapshot) {
    ThreeOperations t;
    // With "b" at index 1 as the current operation, the new one lands at index 2 and "c" moves to
    // index 3.
    t.list.current = 1;
    std::string error;
    MeshItem* op = InsertMeshOperation(kVertexSetCommand, t.list, t.project, t.log.Sink(), &error);
    ASSERT_NE(op, nullptr) << error;
    ASSERT_EQ(t.list.operations.size(), 4u);
    EXPECT_EQ(t.list.operations[2].get(), op);
    EXPECT_EQ(t.list.current, 2);
    EXPECT_EQ(op->name, "vertex_element_set_1");
    EXPECT_EQ(op->groupPath, "g2");
    EXPECT_EQ(op->id, 4);
    ASSERT_NE(op->beforeSnapshot, nullptr);
    EXPECT_EQ(t.list.operations[0]->beforeSnapshot, nullptr);
    EXPECT_EQ(t.list.operations[1]->beforeSnapshot, nullptr);
    EXPECT_EQ(t.list.operations[3]->beforeSnapshot, nullptr);
    // Operations before the new one keep their after-snapshots; "c" after it
    // loses its own, which lacks what the new operation adds.
    EXPECT_NE(t.list.operations[0]->afterSnapshot, nullptr);
    EXPECT_NE(t.list.operations[1]->afterSnapshot, nullptr);
    EXPECT_EQ(t.list.operations[3]->afterSnapshot, nullptr);
    EXPECT_TRUE(t.log.Has("Saved vertex element set 'vertex_element_set_1' with 0 elements"));
    // A new operation holds INT_MAX here, so a 0 shows that the run has set the mark.
    EXPECT_EQ(op->setIdMarks[SetKind::Vertex], 0);
    EXPECT_GE(FindSetIdByName(t.project.Mesh().vertexSets, "vertex_element_set_1"), 0) << "it ran";
}

TEST(InsertMeshOperation, AtTheEndTakesTheLastGroupAndRefusesWithoutAnId) {
    ThreeOperations t;
    // Without a current operation the new one is appended at index 3 and takes group g2 from "c",
    // the last in the list.
    t.list.current = -1;
    t.list.operations[0]->name = "Vertex_Element_Set_1";  // taken, letter case aside
    MeshItem* op = InsertMeshOperation(kVertexSetCommand, t.list, t.project, t.log.Sink());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(t.list.operations.back().get(), op);
    EXPECT_EQ(t.list.current, 3);
    EXPECT_EQ(op->name, "vertex_element_set_2");
    EXPECT_EQ(op->groupPath, "g2");

    // Filled beforehand so that the check below proves the text is cleared and not merely left
    // alone.
    std::string error = "untouched";
    EXPECT_EQ(InsertMeshOperation(6071, t.list, t.project, t.log.Sink(), &error), nullptr);
    EXPECT_TRUE(error.empty()) << "a command of no row is ignored";

    // The largest id sits on the first operation, so the search must cover the whole list and not
    // just its end. No higher id exists, so the insertion is refused with a reason and the list
    // keeps its 4 operations.
    t.list.operations[0]->id = kLargestId;
    EXPECT_EQ(InsertMeshOperation(kVertexSetCommand, t.list, t.project, t.log.Sink(), &error), nullptr);
    EXPECT_NE(error.find("No id is left for a new mesh operation"), std::string::npos) << error;
    EXPECT_EQ(t.list.operations.size(), 4u);
}

TEST(InsertModelItem, NamesAcrossKindsAppliesAndSendsTheAddedEvent) {
    ProjectData p;
    std::vector<ModelEvent> events;
    p.AddModelListener([&](const ModelEvent& e) { events.push_back(e); });
    ModelItemList items;
    items.push_back(std::make_unique<ModelItemCreateMaterial>("force_1", 1));  // a material with a force's name
    // The material was put into the list directly, so the project has to be told that id 1 is in
    // use. That is why the force gets id 2.
    NoteLoadedModelItemId(p, 1);
    Lines log;
    ModelItem* force = InsertModelItem(6082, items, p, log.Sink());
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->name, "force_2");
    EXPECT_EQ(force->id, 2);
    EXPECT_EQ(items.back().get(), force);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Saved force: force_2"});
    // The whole list is compared, so a second event for the same insertion would fail.
    EXPECT_EQ(events, (std::vector<ModelEvent>{{DefinitionKind::Force, ModelEvent::Added, 2}}));
    EXPECT_EQ(InsertModelItem(6099, items, p, log.Sink()), nullptr);
    EXPECT_EQ(items.size(), 2u);
}

TEST(InsertTask, TaskIdsAreTheLargestPlusOneAndATypeWithoutAFactoryRefuses) {
    // Ids continue after the largest one and don't fill gaps, unlike default names: {1} gives 2
    // although 0 is free, and {3, 1} gives 4. After kLargestId the answer is -1 instead of an
    // overflow.
    struct Case {
        std::vector<std::int32_t> ids;
        std::int32_t next;
    } cases[] = {{{}, 0}, {{0}, 1}, {{3, 1}, 4}, {{1}, 2} /* task 0 deleted */, {{kLargestId}, -1}};
    for (const Case& c : cases) EXPECT_EQ(NextTaskId(c.ids), c.next) << c.ids.size();

    ProjectData p;
    std::string error;
    EXPECT_EQ(InsertTask(6099, p, {}, {}, &error), nullptr);
    EXPECT_TRUE(error.empty());
    // The task classes provide the factories; until they are there a task
    // cannot be made, and the reason says so.
    if (!FindTaskTypeByCommand(6019)->factory) {
        EXPECT_EQ(InsertTask(6019, p, {}, {}, &error), nullptr);
        EXPECT_NE(error.find("linear_static_"), std::string::npos) << error;
        EXPECT_TRUE(p.tasks.empty());
    }
}

// ---- Applying and removing ------------------------------------------------------------

TEST(ApplyModelItem, SendsAddedThenChangedOnlyForARealChangeAndRemovedOnRemoval) {
    ProjectData p;
    std::vector<ModelEvent> events;
    p.AddModelListener([&](const ModelEvent& e) { events.push_back(e); });
    ModelItemList items;
    Lines log;
    // The cast holds because command 6073 makes a ModelItemCreateMaterial. The pointer doesn't own
    // it; items does.
    auto* material = static_cast<ModelItemCreateMaterial*>(InsertModelItem(6073, items, p, log.Sink()));
    ASSERT_NE(material, nullptr);
    // Copied because the removal at the end destroys the material, and its id is still needed
    // afterwards.
    const std::int32_t id = material->id;
    EXPECT_EQ(events.back(), (ModelEvent{DefinitionKind::Material, ModelEvent::Added, id}));

    // Applying again what is stored changes nothing: no event, so no task is
    // marked out of date or stopped. The log still says it was saved.
    EXPECT_FALSE(ApplyModelItem(*material, p, log.Sink()));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(log.lines.back(), "Saved material: material_1");
    material->record.youngsModulus = 71000.0;
    // The return value tells whether the stored record differs from before, and the event goes out
    // in just that case.
    EXPECT_TRUE(ApplyModelItem(*material, p, log.Sink()));
    EXPECT_EQ(events.back(), (ModelEvent{DefinitionKind::Material, ModelEvent::Changed, id}));
    // Changes the item's name and its record's name together. With no callback installed, nothing
    // is stored until ApplyModelItem is called.
    RenameItemAndRecord(*material, "alu");  // onChanged is not installed here
    EXPECT_TRUE(ApplyModelItem(*material, p, log.Sink())) << "a new name is a change";
    EXPECT_EQ(p.materials.items.at(id).name, "alu");

    // Event kinds of the kinds whose code and kind differ.
    const std::pair<std::int64_t, int> kinds[] = {{6084, DefinitionKind::Gravity},
                                                  {6085, DefinitionKind::Boundary},
                                                  {6081, DefinitionKind::Mpc},
                                                  {6079, DefinitionKind::BeamStructure}};
    for (auto [command, kind] : kinds) {
        ModelItem* item = InsertModelItem(command, items, p, log.Sink());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(events.back(), (ModelEvent{kind, ModelEvent::Added, item->id})) << command;
    }

    // material dangles after this call, so the checks below use the saved id. One material and
    // four other items were inserted, which leaves 4.
    ASSERT_TRUE(RemoveModelItem(items, material, p));
    EXPECT_EQ(events.back(), (ModelEvent{DefinitionKind::Material, ModelEvent::Removed, id}));
    EXPECT_FALSE(p.materials.items.count(id));
    EXPECT_EQ(items.size(), 4u);
    // An item outside the list is refused, so the caller learns that nothing was removed.
    ModelItemCreateGravity stranger("g", 99);
    EXPECT_FALSE(RemoveModelItem(items, &stranger, p));
}

// ---- Name field, material axes, number fields --------------------------------------------

TEST(NameField, RenamesOrRefusesWithTheMessages) {
    ModelItemCreateForce force("force_1", 1);
    std::vector<std::string> others = {"Wing", "force_2"};
    // Both callbacks capture local variables by reference, so others and changes must live as long
    // as force can call them.
    force.nameTaken = [&](const std::string& name) {
        for (const std::string& o : others)
            if (NamesEqualIgnoringCase(o, name)) return true;
        return false;
    };
    int changes = 0;
    force.onChanged = [&] { ++changes; };
    auto rename = [&](const std::string& name) { RenameItemAndRecord(force, name); };
    struct Case {
        std::string text;
        NameFieldOutcome::Kind kind;
        std::string message;
    } cases[] = {
        {"force_1", NameFieldOutcome::Unchanged, ""},
        {"", NameFieldOutcome::Refused, "The name cannot be empty."},
        {"WING", NameFieldOutcome::Refused, "A model item named 'WING' already exists (letter case is ignored)."},
        {"tip_load", NameFieldOutcome::Renamed, ""},
        {"tip_load", NameFieldOutcome::Unchanged, ""},
    };
    // The cases run in order on the same force and build on each other: "tip_load" is a rename the
    // first time and unchanged the second. That one rename is why changes ends at 1, as refused
    // and unchanged names don't call onChanged.
    for (const Case& c : cases) {
        const NameFieldOutcome outcome = RenameFromNameField(force, c.text, rename);
        EXPECT_EQ(outcome.kind, c.kind) << c.text;
        EXPECT_EQ(outcome.message, c.message) << c.text;
    }
    EXPECT_EQ(force.name, "tip_load");
    EXPECT_EQ(force.record.name, "tip_load");
    EXPECT_EQ(changes, 1);
}

TEST(MaterialAxes, RowsFollowWhatTheStructureGivesAndShowOnlyForOrthotropicMaterials) {
    // Packs each row into one string, label/field count and then unit, so "Material Angle/1deg"
    // means one field in degrees.
    auto labels = [](const std::vector<MaterialAxesRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(std::string(r.label) + "/" + std::to_string(r.fields) + r.unit);
        return out;
    };
    EXPECT_EQ(labels(MaterialAxesRows(true, false, true)),
              (std::vector<std::string>{"Reference Direction/3", "Material Angle/1deg"}));
    EXPECT_EQ(labels(MaterialAxesRows(true, true, false)), (std::vector<std::string>{"Material Axis 1/3", "In Plane 12/3"}));
    EXPECT_EQ(labels(MaterialAxesRows(false, false, true)), (std::vector<std::string>{"Material Angle/1deg"}));
    // The angle row has the same label for both kinds of structure, but its tooltip must explain a
    // different reference direction.
    EXPECT_NE(std::string(MaterialAxesRows(true, false, true)[1].tooltip).find("about each element's normal"),
              std::string::npos);
    EXPECT_NE(std::string(MaterialAxesRows(false, false, true)[0].tooltip).find("Material axis 1 runs along the beam"),
              std::string::npos);

    ProjectData p;
    // Each record gets an id of its own across the tables, so a lookup in the wrong table finds
    // nothing instead of a plausible entry.
    ASSERT_TRUE(p.materials.Put(1, MaterialDef{"iso"}));
    MaterialDef ortho{"ortho"};
    ortho.orthotropic = true;
    ASSERT_TRUE(p.materials.Put(2, std::move(ortho)));
    ASSERT_TRUE(p.shellProperties.Put(3, ShellPropertyDef{"s_iso", 1, 1.0}));
    ASSERT_TRUE(p.shellProperties.Put(4, ShellPropertyDef{"s_ortho", 2, 1.0}));
    ASSERT_TRUE(p.beamProperties.Put(5, BeamPropertyDef{"b_ortho", 2}));
    struct Case {
        int kind, property;
        bool visible;
    } cases[] = {{DefinitionKind::ShellStructure, 3, false},  {DefinitionKind::ShellStructure, 4, true},
                 {DefinitionKind::ShellStructure, 9, false},  {DefinitionKind::BeamStructure, 5, true},
                 {DefinitionKind::SolidStructure, 4, false},  {DefinitionKind::Material, 4, false}};
    // The lookup goes from property to material to its orthotropic flag: shell property 4 leads to
    // material 2, which shows the rows, and 3 leads to material 1, which doesn't. Property 9
    // doesn't exist, 4 isn't a solid property, and a material has no property, so these stay
    // hidden.
    for (const Case& c : cases)
        EXPECT_EQ(MaterialAxesRowsVisible(p, StructureMaterialId(p, c.kind, c.property)), c.visible)
            << c.kind << " " << c.property;
}

TEST(NumberFields, OnlyAnEditedTextThatReadsWhollyAsAnotherNumberIsCommitted) {
    struct Case {
        const char* text;
        const char* shown;
        double value;
        bool committed;
        double after;
    } cases[] = {
        {"9.81", "0", 0.0, true, 9.81},
        {" 9.81", "0", 0.0, true, 9.81},
        {"9.81abc", "0", 0.0, false, 0.0},
        {"", "0", 0.0, false, 0.0},
        {"nan", "0", 0.0, false, 0.0},
        {"inf", "0", 0.0, false, 0.0},
        {"0.0", "0", 0.0, false, 0.0},  // equal to the value
        // Focus in and out of a field showing a value rounded by "%g" writes
        // nothing back.
        {"26923.1", "26923.1", 70000.0 / 2.6, false, 70000.0 / 2.6},
        {"26923.1", "26923.08", 70000.0 / 2.6, true, 26923.1},
    };
    // 70000 / 2.6 is 26923.0769..., shown as 26923.1. Text equal to what was shown isn't an edit,
    // so the exact value stays although the two numbers differ. When the field showed 26923.08,
    // the same text is an edit and is committed.
    for (const Case& c : cases) {
        double value = c.value;
        EXPECT_EQ(CommitNumberField(c.text, c.shown, value), c.committed) << c.text;
        // Compared exactly and not within a tolerance, because a refused text must leave the value
        // untouched to the last bit.
        EXPECT_EQ(value, c.after) << c.text;
    }
    EXPECT_EQ(ModelFieldText(70000.0 / 2.6), "26923.1");
    EXPECT_EQ(ModelFieldText(2.7e-9), "2.7e-09");
    EXPECT_EQ(ModelFieldText(-9810.0), "-9810");
}

// ---- Parameter changes ----------------------------------------------------------------------

TEST(ParameterChange, DropsTheSnapshotsFromTheFirstOperationThatUsesItOn) {
    ProjectData p;
    Parameter width;
    width.name = "w";
    width.kind = Parameter::Float;
    const std::int32_t w = p.AddParameter(std::move(width));
    Parameter twice;
    twice.name = "w2";
    twice.kind = Parameter::Formula;
    // The formula refers to the first parameter by its id, so w must be added before this text can
    // be built.
    twice.formula = "{#" + std::to_string(w) + "} * 2";
    const std::int32_t w2 = p.AddParameter(std::move(twice));
    MeshOperationList list;
    for (int i = 0; i < 5; ++i) {
        auto op = std::make_unique<MeshItemLineCircle>("circle_" + std::to_string(i));
        op->beforeSnapshot = std::make_unique<MeshData>();
        op->afterSnapshot = std::make_unique<MeshData>();
        list.operations.push_back(std::move(op));
    }
    // The cast is valid because all five operations are circles. Only the one at index 2 depends
    // on w, and only by way of w2.
    static_cast<MeshItemLineCircle&>(*list.operations[2]).radius.parameterId = w2;  // through the formula

    // An id that no operation uses returns false and leaves all snapshots in place, so nothing has
    // to be computed again.
    EXPECT_FALSE(DropSnapshotsForParameterChange(list, 77, p)) << "no operation uses it";
    for (const auto& op : list.operations) EXPECT_NE(op->afterSnapshot, nullptr);

    // Operations 0 and 1 come before the first use and keep both snapshots. From index 2 on both
    // are dropped, even for 3 and 4, which don't use the parameter but build on the mesh that
    // operation 2 leaves.
    EXPECT_TRUE(DropSnapshotsForParameterChange(list, w, p));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.operations[i]->afterSnapshot != nullptr, i < 2) << i;
        EXPECT_EQ(list.operations[i]->beforeSnapshot != nullptr, i < 2) << i;
    }
}

}  // namespace
