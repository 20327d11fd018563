// The project document: named sets, cloning and moving the mesh document,
// definition maps and their id counters, the project's Clear, parameters,
// model events and result defaults.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "document/NotebookLayout.h"
#include "document/MeshData.h"
#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "document/Results.h"

namespace {

// Builds a set for tests that look only at the maps. The default index 0 need not belong to any
// library set, so such a set must not be used to read elements.
NamedSet Named(const std::string& name, int setIndex = 0) {
    NamedSet s;
    s.name = name;
    s.setIndex = setIndex;
    return s;
}

// ---- Named sets ----------------------------------------------------------------

TEST(NamedSets, AddHandsOutIncreasingIdsAndClearStartsAgainAtZero) {
    // The two vertices give the later Clear something to remove from the library as well as from
    // the ID vector and index.
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}});
    // Every kind has its own map and counter, so the first id is 0 each time, and an id identifies
    // a set only together with its kind.
    for (int kind = 0; kind < SetKind::Count; ++kind) {
        NamedSetMap& map = *mesh.SetMap(kind);
        EXPECT_EQ(map.Add(Named("a")), 0);
        EXPECT_EQ(map.Add(Named("b")), 1);
        EXPECT_EQ(map.nextId, 2);
    }
    mesh.setRenames["Op_1.side"] = "Op_2.side";
    mesh.Clear();
    EXPECT_NE(mesh.library, nullptr) << "the library object stays";
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), 0);
    EXPECT_TRUE(mesh.vertexIds.empty());
    EXPECT_TRUE(mesh.vertexIndexById.empty());
    EXPECT_TRUE(mesh.setRenames.empty());
    for (int kind = 0; kind < SetKind::Count; ++kind) {
        EXPECT_TRUE(mesh.SetMap(kind)->sets.empty());
        // An id of 0 shows that Clear resets the counters and does not just empty the maps. Set
        // ids held from before a Clear may therefore name different sets afterwards.
        EXPECT_EQ(mesh.SetMap(kind)->Add(Named("c")), 0) << "kind " << kind;
    }
    // A kind outside the valid range gives null, so a caller with an unchecked kind has to test
    // the pointer before using it.
    EXPECT_EQ(mesh.SetMap(5), nullptr);
    EXPECT_EQ(mesh.SetMap(-1), nullptr);
}

// Names need not be unique: the three sets get the ids 0, 1 and 2, and "Wing" is stored under both
// 0 and 2. The lookup gives 0 until that entry is erased, and then 2. Neither letter case nor a
// trailing blank is smoothed over.
TEST(NamedSets, FindSetIdByNameIsCaseSensitiveAndReturnsTheLowestId) {
    NamedSetMap map;
    map.Add(Named("Wing"));
    map.Add(Named("spar"));
    map.Add(Named("Wing"));
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"Wing", 0}, {"spar", 1}, {"wing", -1}, {"SPAR", -1}, {"", -1}, {"Wing ", -1}};
    for (const Case& c : cases) EXPECT_EQ(FindSetIdByName(map, c.name), c.id) << c.name;
    map.sets.erase(0);
    EXPECT_EQ(FindSetIdByName(map, "Wing"), 2);
}

TEST(NamedSets, FindByIdGivesTheStoredSetOrNull) {
    NamedSetMap map;
    // The 7 is the position of the set in the library, whereas its id in the map is 0. The two
    // numbers are independent and must not be exchanged.
    map.Add(Named("a", 7));
    ASSERT_NE(FindById(map, 0), nullptr);
    EXPECT_EQ(FindById(map, 0)->setIndex, 7);
    EXPECT_EQ(FindById(map, 0)->creatorId, -1);
    EXPECT_EQ(FindById(map, 1), nullptr);
    EXPECT_EQ(FindById(map, -1), nullptr);
}

TEST(NamedSets, AnExhaustedSetCounterRefusesWithAMessageInsteadOfWrapping) {
    NamedSetMap map;
    // The counter is set directly to the last usable id, INT_MAX - 1. Add can still hand it out,
    // because the next id INT_MAX fits into an int.
    map.nextId = kLargestId;
    std::string error;
    EXPECT_EQ(map.Add(Named("last"), &error), kLargestId);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(map.nextId, INT_MAX);
    // Another step would overflow a signed int, which is undefined in C++. Add returns -1 instead,
    // leaves map and counter as they were, and names the set and the limit in the message.
    EXPECT_EQ(map.Add(Named("one too many"), &error), -1);
    EXPECT_NE(error.find("'one too many'"), std::string::npos) << error;
    EXPECT_NE(error.find("2147483647"), std::string::npos) << error;
    EXPECT_EQ(map.nextId, INT_MAX);
    EXPECT_EQ(map.sets.size(), 1u);
}

// ---- Clone and move ---------------------------------------------------------------

TEST(MeshDocument, CloneIsIndependentAndKeepsEveryIndex) {
    MeshData mesh = fixtures::TwoBricks();
    const int set = fixtures::AddSet(mesh, SetKind::Volume, "both", {0, 1});
    mesh.setRenames["a"] = "b";

    MeshData copy = mesh.Clone();
    ASSERT_NE(copy.library, nullptr);
    // The clone must own a second library object. With a shared one, edits to the copy would reach
    // the source.
    EXPECT_NE(copy.library.get(), mesh.library.get());
    EXPECT_EQ(copy.vertexIds, mesh.vertexIds);
    EXPECT_EQ(copy.volumeIds, mesh.volumeIds);
    EXPECT_EQ(copy.vertexIndexById, mesh.vertexIndexById);
    EXPECT_EQ(copy.setRenames, mesh.setRenames);
    EXPECT_EQ(copy.volumeSets.nextId, 1);
    // The index stored in the clone's map is used on the clone's library, so this holds only if
    // the library sets keep their positions when copied.
    const int index = FindById(copy.volumeSets, set)->setIndex;
    EXPECT_EQ(copy.library->GetNumberOfVolumeElementsInSet(index), 2);

    // Changing the clone leaves the source alone.
    ASSERT_EQ(copy.library->AddVertexElement(9, 9, 9), 0);
    // After one vertex and one set more in the clone, the source still has its 12 vertices and its
    // counter at 1.
    copy.volumeSets.Add(Named("more"));
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), 12);
    EXPECT_EQ(mesh.volumeSets.nextId, 1);
}

TEST(MeshDocument, CloneWithoutALibraryObjectStillCopiesMapsAndVectors) {
    MeshData mesh;
    // IDs and sets can exist without a library object, and Clone must not use the missing one. ID
    // 6 stands at position 1, which the copied index has to repeat.
    mesh.vertexIds = {5, 6};
    mesh.RebuildIdIndex();
    mesh.faceSets.Add(Named("skin"));
    MeshData copy = mesh.Clone();
    EXPECT_EQ(copy.library, nullptr);
    EXPECT_EQ(copy.vertexIds, mesh.vertexIds);
    EXPECT_EQ(copy.vertexIndexById.at(6), 1);
    EXPECT_EQ(copy.faceSets.nextId, 1);
    EXPECT_EQ(FindSetIdByName(copy.faceSets, "skin"), 0);
}

TEST(MeshDocument, MovingACloneInReplacesTheIndexAndLeavesTheSourceEmpty) {
    MeshData project = fixtures::EmptyMesh();
    // The target starts with three vertices, so index entries left over from before the move would
    // show up as a size above 1.
    fixtures::AddVertices(project, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    MeshData snapshot = fixtures::EmptyMesh();
    fixtures::AddVertices(snapshot, {{5, 5, 5}});
    // Writing the ID vector does not touch the index, so RebuildIdIndex has to follow before a
    // lookup by ID is right.
    snapshot.vertexIds = {77};
    snapshot.RebuildIdIndex();
    snapshot.lineSets.Add(Named("l"));

    MeshData clone = snapshot.Clone();
    // The address is kept so the test can tell a handover of the library object from a second
    // copy.
    Lattisor::ILattisor* cloneLibrary = clone.library.get();
    project = std::move(clone);
    EXPECT_EQ(project.library.get(), cloneLibrary);
    EXPECT_EQ(project.library->GetNumberOfVertexElements(), 1);
    EXPECT_EQ(project.vertexIndexById.size(), 1u);
    EXPECT_EQ(project.vertexIndexById.at(77), 0);
    EXPECT_EQ(project.lineSets.nextId, 1);
    EXPECT_EQ(clone.library, nullptr);
    EXPECT_TRUE(clone.vertexIds.empty());
    EXPECT_TRUE(clone.vertexIndexById.empty());
    // An int keeps its value under a plain memberwise move and would still be 1 here. The zero
    // means that the move resets the counter too, so the emptied document starts again like a new
    // one.
    EXPECT_EQ(clone.lineSets.nextId, 0);
    EXPECT_TRUE(clone.lineSets.sets.empty());
}

TEST(MeshDocument, MovingADocumentOntoItselfChangesNothing) {
    MeshData mesh = fixtures::TwoBricks();
    fixtures::AddSet(mesh, SetKind::Volume, "v", {1});
    Lattisor::ILattisor* library = mesh.library.get();
    // The reference names the same object, so source and target of the move are one. A move that
    // clears the target before it takes the content over would lose the mesh here.
    MeshData& alias = mesh;
    mesh = std::move(alias);
    EXPECT_EQ(mesh.library.get(), library);
    EXPECT_EQ(mesh.vertexIds.size(), 12u);
    EXPECT_EQ(mesh.volumeSets.nextId, 1);
    EXPECT_EQ(mesh.vertexIndexById.size(), 12u);
}

TEST(MeshDocument, RebuildIdIndexMapsADuplicateIdToItsLastPosition) {
    MeshData mesh;
    // The positions are entered in order: 10 goes to 0, 20 to 1, then 10 is overwritten with 2,
    // and 30 goes to 3. That leaves three entries for four vertices, so the index can be smaller
    // than the ID vector.
    mesh.vertexIds = {10, 20, 10, 30};
    mesh.vertexIndexById[99] = 5;  // stale entry
    mesh.RebuildIdIndex();
    EXPECT_EQ(mesh.vertexIndexById.size(), 3u);
    EXPECT_EQ(mesh.vertexIndexById.at(10), 2);
    EXPECT_EQ(mesh.vertexIndexById.at(20), 1);
    EXPECT_EQ(mesh.vertexIndexById.count(99), 0u);
}

// ---- Definition maps and the project ---------------------------------------------

TEST(Definitions, PutRaisesTheNextIdPastTheStoredIdAndNeverLowersIt) {
    ProjectData p;
    MaterialDef m;
    m.name = "alu";
    struct Step {
        int id;
        int nextIdAfter;
        std::size_t sizeAfter;
    } steps[] = {
        {2, 3, 1},    // first store raises 0 to 3
        {0, 3, 2},    // below the next id: unchanged
        {41, 42, 3},  // far above: 42
        {41, 42, 3},  // same id again: replaced, one entry
        {7, 42, 4},
    };
    for (const Step& s : steps) {
        MaterialDef copy = m;
        // The density carries the id, so the lookup after the loop can tell that the record under
        // 41 is the one stored there.
        copy.density = s.id;
        ASSERT_TRUE(p.materials.Put(s.id, std::move(copy)));
        // The counter becomes the larger of its old value and the stored id plus one. Id 41 raises
        // it from 3 to 42, and id 7 afterwards leaves it there, so an id handed out later cannot
        // meet a stored one.
        EXPECT_EQ(p.materials.nextId, s.nextIdAfter) << "after id " << s.id;
        EXPECT_EQ(p.materials.items.size(), s.sizeAfter) << "after id " << s.id;
    }
    EXPECT_EQ(FindById(p.materials, 41)->density, 41.0);

    // The named stores behave alike.
    ASSERT_TRUE(p.PutMpc(5, MpcDef{}));
    // Each kind counts for itself: id 3 gives the beam properties the next id 4, whatever ids the
    // other maps hold.
    ASSERT_TRUE(p.PutBeamProperty(3, BeamPropertyDef{}));
    ASSERT_TRUE(p.PutShellStructure(3, ShellStructureDef{}));
    ASSERT_TRUE(p.PutSolidStructure(1, SolidStructureDef{}));
    ASSERT_TRUE(p.PutBeamStructure(9, BeamStructureDef{}));
    EXPECT_EQ(p.mpcs.nextId, 6);
    EXPECT_EQ(p.beamProperties.nextId, 4);
    EXPECT_EQ(p.shellStructures.nextId, 4);
    EXPECT_EQ(p.solidStructures.nextId, 2);
    EXPECT_EQ(p.beamStructures.nextId, 10);
}

TEST(Definitions, AnIdThatWouldOverflowTheCounterIsRefusedWithAMessage) {
    ProjectData p;
    std::string error;
    GravityDef g;
    g.name = "g";
    // A copy is passed because Put takes the record over, and g is needed again below with another
    // name.
    ASSERT_TRUE(p.gravityLoads.Put(kLargestId, GravityDef(g), &error)) << error;
    EXPECT_EQ(p.gravityLoads.nextId, INT_MAX);
    g.name = "too far";
    // The counter would have to become INT_MAX + 1 for this id. Put therefore refuses before it
    // stores anything, and both the map and the counter stay as they are.
    EXPECT_FALSE(p.gravityLoads.Put(INT_MAX, GravityDef(g), &error));
    EXPECT_NE(error.find("'too far'"), std::string::npos) << error;
    EXPECT_EQ(p.gravityLoads.items.size(), 1u);
    EXPECT_EQ(p.gravityLoads.nextId, INT_MAX) << "the counter never wraps";
    // The message parameter is optional, and the refusal works the same without it.
    EXPECT_FALSE(p.PutMpc(INT_MAX, MpcDef{}));
    EXPECT_TRUE(p.mpcs.items.empty());
}

TEST(Definitions, HasItemAndRemoveDefinitionLookInTheMapOfEachKind) {
    ProjectData p;
    // Each kind stored under its own id (kind + 100) in the map the kind names.
    ASSERT_TRUE(p.materials.Put(100, {}));
    ASSERT_TRUE(p.shellProperties.Put(101, {}));
    ASSERT_TRUE(p.solidProperties.Put(102, {}));
    ASSERT_TRUE(p.shellStructures.Put(103, {}));
    ASSERT_TRUE(p.solidStructures.Put(104, {}));
    ASSERT_TRUE(p.constraints.Put(105, {}));
    ASSERT_TRUE(p.forces.Put(106, {}));
    ASSERT_TRUE(p.pressures.Put(107, {}));
    ASSERT_TRUE(p.gravityLoads.Put(108, {}));
    ASSERT_TRUE(p.boundaries.Put(109, {}));
    ASSERT_TRUE(p.mpcs.Put(110, {}));
    ASSERT_TRUE(p.beamProperties.Put(111, {}));
    ASSERT_TRUE(p.beamStructures.Put(112, {}));
    // The loops go through each pair of 16 kinds and 15 ids, including kinds and ids just outside
    // the valid ones. Only the 13 matching pairs may be found, so a kind wired to the wrong map
    // fails twice: its own id is missing and another one is found.
    for (int kind = -1; kind <= 14; ++kind) {
        for (int id = 99; id <= 113; ++id) {
            const bool expected = kind >= 0 && kind <= 12 && id == kind + 100;
            EXPECT_EQ(p.HasItem(kind, id), expected) << "kind " << kind << " id " << id;
        }
    }
    // MeshRebuilt is a kind for events only and has no map, so there is nothing to remove even
    // though the id 100 exists among the materials.
    EXPECT_FALSE(p.RemoveDefinition(DefinitionKind::MeshRebuilt, 100));
    // The id 110 exists, but in the map of the multi point constraints. Removal looks only in the
    // map of the given kind.
    EXPECT_FALSE(p.RemoveDefinition(DefinitionKind::Boundary, 110));
    EXPECT_TRUE(p.RemoveDefinition(DefinitionKind::Mpc, 110));
    EXPECT_TRUE(p.mpcs.items.empty());
    // A removed id is not handed out again, so a reference still holding it finds nothing instead
    // of a different record.
    EXPECT_EQ(p.mpcs.nextId, 111) << "removing leaves the counter";
    EXPECT_FALSE(p.HasItem(DefinitionKind::Mpc, 110));
}

TEST(Definitions, NewRecordsHoldTheirDefaults) {
    const MaterialDef m;
    EXPECT_EQ(m.youngsModulus, 70000.0);
    EXPECT_EQ(m.poissonsRatio, 0.3);
    EXPECT_EQ(m.density, 2.7e-9);
    EXPECT_FALSE(m.orthotropic);
    for (double c : m.orthotropicConstants) EXPECT_EQ(c, 0.0);

    const BeamPropertyDef b;
    // Ids start at 0, so -1 cannot belong to a stored material and means that none is chosen.
    EXPECT_EQ(b.materialId, -1);
    // Five x, y pairs describe a square of side 10 around the origin. The last pair repeats the
    // first, which closes the outline.
    EXPECT_EQ(b.outline, (std::vector<double>{-5, -5, 5, -5, 5, 5, -5, 5, -5, -5}));

    const GravityDef g;
    EXPECT_EQ(g.acceleration[0], 0.0);
    EXPECT_EQ(g.acceleration[1], 0.0);
    EXPECT_EQ(g.acceleration[2], -9810.0);

    EXPECT_EQ(ShellPropertyDef{}.thickness, 1.0);
    EXPECT_EQ(ShellStructureDef{}.referenceDirection[0], 1.0);
    EXPECT_EQ(SolidStructureDef{}.inPlaneVector[1], 1.0);
    EXPECT_EQ(BeamStructureDef{}.sectionYDirection[2], 1.0);
    // 63 is binary 111111, so a new row has its six lowest bits set.
    EXPECT_EQ(ConstraintRow{}.dofMask, 63);
    EXPECT_TRUE(ForceRow{}.distribute);
    EXPECT_EQ(MpcDef{}.slaveSetKind, 1);
    EXPECT_TRUE(MpcDef{}.tieRotations);
    EXPECT_EQ(BoundaryDef{}.faceSetId, -1);
}

TEST(Definitions, RowListRecordsMoveTheirRowsAndSurviveSelfMove) {
    ForceDef f;
    f.name = "lift";
    f.rows.resize(3);
    f.rows[1].components[2] = 100.0;
    ForceDef g;
    // A move has to carry over the rows as well as the name. The value 100 in the second row shows
    // that their content arrives too.
    g = std::move(f);
    EXPECT_EQ(g.name, "lift");
    ASSERT_EQ(g.rows.size(), 3u);
    EXPECT_EQ(g.rows[1].components[2], 100.0);

    // The standard does not say what a vector holds after being moved onto itself, so the record
    // has to handle this case itself to keep its three rows.
    ForceDef& alias = g;
    g = std::move(alias);
    EXPECT_EQ(g.name, "lift");
    EXPECT_EQ(g.rows.size(), 3u);

    // The third value of the row is its mask. 7 has the three lowest bits set and differs from the
    // default 63, so a copy that fell back to a default row would be noticed.
    ConstraintDef c{"fix", {ConstraintRow{1, 4, 7}}};
    ConstraintDef d = c;  // copy replaces the rows with the given rows
    EXPECT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].dofMask, 7);
}

TEST(Parameters, ParameterAccessLooksUpTheProjectsParameters) {
    ProjectData p;
    Parameter a;
    a.name = "a";
    // A copy is handed over each time, so the local record can be renamed and used again.
    EXPECT_EQ(p.AddParameter(Parameter(a)), 0);
    a.name = "span";
    EXPECT_EQ(p.AddParameter(Parameter(a)), 1);
    // A second "span" is accepted under its own id. Names do not have to be unique among
    // parameters, and a lookup by name must therefore settle which one it gives.
    EXPECT_EQ(p.AddParameter(Parameter(a)), 2);
    EXPECT_EQ(p.nextParameterId, 3);

    const ParameterLookup lookup = p.ParameterAccess();
    EXPECT_EQ(lookup.idByName("A"), -1) << "letter case counts";
    EXPECT_EQ(lookup.idByName("a"), 0);
    EXPECT_EQ(lookup.idByName("span"), 1) << "the smaller id of two equal names";
    ASSERT_NE(lookup.parameterById(2), nullptr);
    EXPECT_EQ(lookup.parameterById(2)->name, "span");
    EXPECT_EQ(lookup.parameterById(3), nullptr);

    // At INT_MAX the counter has no room for another step. AddParameter returns -1 with a message
    // and leaves both the map and the counter alone.
    p.nextParameterId = INT_MAX;
    std::string error;
    EXPECT_EQ(p.AddParameter(Parameter(a), &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(p.parameters.size(), 3u);
    EXPECT_EQ(p.nextParameterId, INT_MAX);
}

// A task that records what the project looked like when it was stopped.
class RecordingTask : public TasksItem {
public:
    // Only a reference is kept, so the project has to outlive the task. In the test below the
    // project is declared first and is therefore destroyed last.
    explicit RecordingTask(const ProjectData& p) : project_(p) {}
    void StopAndJoin() override {
        ++stops;
        // Read at the moment of stopping: if Clear emptied the mesh or the definitions first,
        // these flags would stay false and the test would fail. A real task may still be reading
        // that data until it has been joined.
        meshStillThere = project_.Mesh().library && project_.Mesh().library->GetNumberOfVertexElements() > 0;
        definitionsStillThere = !project_.materials.items.empty();
    }
    int stops = 0;
    bool meshStillThere = false;
    bool definitionsStillThere = false;

private:
    const ProjectData& project_;
};

TEST(Project, ClearStopsEveryTaskBeforeClearingWhatItReadsAndKeepsListenersAndLimits) {
    ProjectData p;
    p.Mesh() = fixtures::TwoBricks();
    fixtures::AddSet(p.Mesh(), SetKind::Volume, "all", {0, 1});
    ASSERT_TRUE(p.materials.Put(4, {}));
    ASSERT_TRUE(p.forces.Put(9, {}));
    EXPECT_EQ(p.AddParameter(Parameter{}), 0);
    auto task = std::make_shared<RecordingTask>(p);
    p.tasks.push_back(task);
    // A null entry in the task list must be skipped by Clear and not dereferenced.
    p.tasks.push_back(nullptr);
    // The limits differ from the model's content: the value 5 has to survive the Clear, while the
    // maps and counters are reset.
    p.setIdLimits[2] = 5;
    std::vector<ModelEvent> heard;
    p.AddModelListener([&](const ModelEvent& e) { heard.push_back(e); });
    // Compared after the Clear, so that a pointer to the library taken earlier is known to stay
    // usable.
    Lattisor::ILattisor* library = p.Mesh().library.get();

    p.Clear();

    EXPECT_EQ(task->stops, 1);
    EXPECT_TRUE(task->meshStillThere);
    EXPECT_TRUE(task->definitionsStillThere);
    EXPECT_TRUE(p.tasks.empty());
    // The local pointer is the only owner left, so Clear has given up the project's share and does
    // not just stop the task.
    EXPECT_EQ(task.use_count(), 1) << "the project released its share";
    EXPECT_EQ(p.Mesh().library.get(), library) << "the library object is cleared, never replaced";
    EXPECT_EQ(library->GetNumberOfVertexElements(), 0);
    EXPECT_EQ(p.Mesh().volumeSets.nextId, 0);
    EXPECT_TRUE(p.materials.items.empty());
    EXPECT_EQ(p.materials.nextId, 0);
    EXPECT_EQ(p.forces.nextId, 0);
    EXPECT_TRUE(p.parameters.empty());
    EXPECT_EQ(p.nextParameterId, 0);
    EXPECT_EQ(p.setIdLimits[2], 5);

    // A rebuild concerns no single definition, so the id is -1.
    NotifyModelListeners(p, {DefinitionKind::MeshRebuilt, ModelEvent::Changed, -1});
    ASSERT_EQ(heard.size(), 1u) << "a listener registered before the clear still hears events";
}

TEST(Project, StartsWithEmptyMapsAndOpenSetLimits) {
    ProjectData p;
    // The library object is not made by the constructor. Whoever needs a mesh has to create it
    // first, as the fixtures do.
    EXPECT_EQ(p.Mesh().library, nullptr);
    EXPECT_EQ(p.materials.nextId, 0);
    EXPECT_EQ(p.boundaries.nextId, 0);
    EXPECT_EQ(p.nextParameterId, 0);
    for (int limit : p.setIdLimits) EXPECT_EQ(limit, INT_MAX);
}

// ---- Model events -----------------------------------------------------------------

TEST(ModelEvents, ItemTypeCodesMapToEventKinds) {
    // The position is the item type code and the value the event kind. The two orders agree only
    // up to code 4: code 5 gives 9, codes 6 to 8 give 5 to 7, codes 9 to 11 give 10 to 12, and
    // code 12 gives 8. The codes must therefore not be used as kinds without this mapping.
    const int expected[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 10, 11, 12, 8};
    for (int code = 0; code < 13; ++code) EXPECT_EQ(ModelItemTypeToEventKind(code), expected[code]) << code;
    // A code outside 0 to 12 gives 13, the kind of a mesh rebuild, so an unknown code still ends
    // in a valid event.
    for (int code : {-1, 13, 47, INT_MAX, INT_MIN}) EXPECT_EQ(ModelItemTypeToEventKind(code), 13) << code;
}

TEST(ModelEvents, ListenersHearEventsInRegistrationOrder) {
    ProjectData p;
    NotifyModelListeners(p, {0, 0, 1});  // nobody listening: nothing happens
    std::vector<std::string> heard;
    // Both listeners write into one list, which records the order between them and not just that
    // each was called.
    p.AddModelListener([&](const ModelEvent& e) { heard.push_back("first " + std::to_string(e.id)); });
    p.AddModelListener([&](const ModelEvent& e) { heard.push_back("second " + std::to_string(e.id)); });
    NotifyModelListeners(p, {0, 0, 7});
    EXPECT_EQ(heard, (std::vector<std::string>{"first 7", "second 7"}));
}

TEST(ModelEvents, AListenerMayRegisterAListenerAndSendAnEventWithoutDeadlock) {
    ProjectData p;
    std::vector<ModelEvent> heardByLate;
    std::vector<ModelEvent> heardByFirst;
    bool registered = false;
    p.AddModelListener([&](const ModelEvent& e) {
        heardByFirst.push_back(e);
        // Without this flag the nested event would register a second late listener, and the list
        // of what was heard would no longer match.
        if (!registered) {
            registered = true;
            p.AddModelListener([&](const ModelEvent& late) { heardByLate.push_back(late); });
        }
        // A changed material makes the listener announce a mesh rebuild once.
        if (e.kind == DefinitionKind::Material) NotifyModelListeners(p, {DefinitionKind::MeshRebuilt, 1, -1});
    });
    // The call delivers to the listeners present when it starts, and no lock may be held while
    // they run, since the first one registers and notifies from inside its callback. The nested
    // event has another kind, so the recursion ends after one level.
    NotifyModelListeners(p, {DefinitionKind::Material, ModelEvent::Changed, 3});

    // The first listener heard the material and then its own rebuild event;
    // the late listener was registered during the first delivery, so it heard
    // only the nested rebuild event, which was sent after its registration.
    const std::vector<ModelEvent> first{{0, 1, 3}, {13, 1, -1}};
    // The three numbers are the kind, the change and the id. The material event with id 3 is
    // absent here because its delivery had begun before this listener existed.
    const std::vector<ModelEvent> late{{13, 1, -1}};
    EXPECT_EQ(heardByFirst, first);
    EXPECT_EQ(heardByLate, late);
}

// ---- Results ------------------------------------------------------------------------

TEST(Results, NewResultsHoldTheirDefaults) {
    auto field = std::make_shared<FieldResult>();
    // The range starts inverted, with the minimum above the maximum. The first value compared
    // against it replaces both ends, and a range that is still inverted means that no value has
    // been taken in.
    EXPECT_EQ(field->valueMin, FLT_MAX);
    EXPECT_EQ(field->valueMax, -FLT_MAX);
    EXPECT_TRUE(field->cases.IsEmpty());
    auto mesh = std::make_shared<MeshResult>();
    EXPECT_EQ(mesh->valueMin, FLT_MAX);
    EXPECT_EQ(mesh->valueMax, -FLT_MAX);
    auto curve = std::make_shared<Curve3DResult>();
    // The arrays are copied into vectors because comparing them directly would compare addresses.
    EXPECT_EQ((std::vector<float>(curve->dirH, curve->dirH + 3)), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ((std::vector<float>(curve->dirV, curve->dirV + 3)), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ((std::vector<float>(curve->origin, curve->origin + 3)), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::make_shared<Curve2DResult>()->taskId, -1);
    EXPECT_EQ(std::make_shared<BandResult>()->taskId, -1);
    const ResultCaseList cases;
    EXPECT_EQ(cases.kind, 0);
    EXPECT_EQ(cases.bucklingModes, 0);

    ResultCaseList labelled;
    labelled.labels = {"Load case 1"};
    EXPECT_FALSE(labelled.IsEmpty());
    ResultCaseList modes;
    // A list counts as filled when it has labels or, as here, when it is of the modes kind even
    // without a label.
    modes.kind = ResultCaseList::Modes;
    EXPECT_FALSE(modes.IsEmpty());
}

TEST(Results, TableCellsBeyondTheStoredValuesReadAsZero) {
    TableResult t;
    t.columnLabels = {"a", "b", "c"};
    t.rowLabels = {"r1", "r2"};
    t.values = {1, 2, 3, 4};  // the second row is short
    // Values are stored row by row, so a cell lies at row * 3 + column. Cell (0, 2) is position 2
    // with the value 3, cell (1, 0) is position 3 with the value 4, and cell (1, 1) would be
    // position 4, just past the end.
    EXPECT_EQ(TableCell(t, 0, 2), 3.0);
    EXPECT_EQ(TableCell(t, 1, 0), 4.0);
    EXPECT_EQ(TableCell(t, 1, 1), 0.0);
    EXPECT_EQ(TableCell(t, 1, 3), 0.0) << "column outside the table";
    EXPECT_EQ(TableCell(t, 2, 0), 0.0) << "row outside the table";
    EXPECT_EQ(TableCell(TableResult{}, 0, 0), 0.0);
}

}  // namespace

// The layout text of a report page: written and read back, and damaged
// texts read as far as they go without throwing.
TEST(NotebookLayoutText, RoundTripsAndReadsDamagedTextsWithoutThrowing) {
    TabControlLayout centre;
    // This is a page number and not a position in the list below: position 2 holds page 1, yet the
    // active page read back at the end is 2.
    centre.activePage = 2;
    centre.pages = {0, 2, 1};
    TabControlLayout right;
    right.direction = 2;
    right.row = 1;
    right.proportion = 50000;
    right.size = 300;
    right.pages = {3};
    const std::string text = FormatNotebookLayout({centre, right});
    EXPECT_EQ(text, "4,0,0,0,0,0,2,0;2;1\n2,0,1,0,50000,300,0,3");
    EXPECT_EQ(ParseNotebookLayout(text), (std::vector<TabControlLayout>{centre, right}));
    EXPECT_EQ(LayoutActivePage(ParseNotebookLayout(text), 4), 2);

    // The seven numbers alone: a tab control without pages.
    const auto bare = ParseNotebookLayout("4,0,0,0,0,0,0");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].pages.empty());
    // The active number is 0 and the notebook has three pages, but the control lists none, so
    // nothing is selected.
    EXPECT_EQ(LayoutActivePage(bare, 3), -1);

    const struct {
        const char* text;
        std::vector<int> pages;
    } damaged[] = {
        {"4,0,0,0,0,0,1,0;x;1", {0, 1}},                 // a piece that is no number is skipped
        {"4,0,0,0,0,0,1,0;99999999999999999999;1", {0, 1}},  // nor one beyond the int range
        {"\n\n4,0,0,0,0,0,1,1;;0\n", {1, 0}},             // empty lines and pieces
        {"garbage", {}},
        {"4,0", {}},
        {",,,,,,,,,", {}},
        {"4,0,0,0,0,0,7,5;6", {5, 6}},                      // pages the notebook does not have
    };
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.text);
        // Declared outside the macro because EXPECT_NO_THROW runs its statement in a block of its
        // own.
        std::vector<TabControlLayout> read;
        EXPECT_NO_THROW(read = ParseNotebookLayout(row.text));
        std::vector<int> pages;
        // The pages of all controls read are joined into one list, so these rows check which pages
        // survive and in what order, not how many controls were made.
        for (const auto& c : read) pages.insert(pages.end(), c.pages.begin(), c.pages.end());
        EXPECT_EQ(pages, row.pages);
    }
    // A layout that names no page of the notebook selects nothing.
    EXPECT_EQ(LayoutActivePage(ParseNotebookLayout("4,0,0,0,0,0,7,5;6"), 2), -1);
    // The second argument is the number of pages in the notebook. A result of -1 has to be handled
    // by the caller before it selects a page.
    EXPECT_EQ(LayoutActivePage(ParseNotebookLayout("garbage"), 2), -1);
    EXPECT_TRUE(ParseNotebookLayout("").empty());
}
