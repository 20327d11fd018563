// What the Nastran import command does after the read: its report, the
// renumbering the options dialog asks for, and the items it creates in a
// project with a mesh library.
#include <gtest/gtest.h>

#include "ImportProjectFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ModelImport.h"
#include "importers/nastran/NastranReader.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

namespace {

using Project = import_test::ImportProject;

// Searches the records by name, since the tests know the names the import gives but not the IDs
// the project hands out. The pointer leads into the map itself, so it holds no longer than the
// record does; null means that no record has the name.
template <class Record>
const Record* Named(const DefinitionMap<Record>& map, const std::string& name) {
    for (const auto& [id, record] : map.items)
        if (record.name == name) return &record;
    return nullptr;
}

// The same search as Named, giving the ID. A missing name gives -1, so a comparison between two
// IDs needs one side known to be a real record, or a missing one could pass unnoticed.
template <class Record>
std::int32_t IdOf(const DefinitionMap<Record>& map, const std::string& name) {
    for (const auto& [id, record] : map.items)
        if (record.name == name) return id;
    return -1;
}

// A unit cube on grids 1 to 8 carries one solid, two shells and one bar, with one property per
// kind. PSHELL 1 takes the orthotropic MAT8 200; PSOLID 2 and PBARL 3 share MAT1 100. The CHEXA
// runs onto a second line through its "+" fields, and 2.7-9 is Nastran's short form of 2.7e-9.
// Several tests below count on these IDs, so a changed card changes their expected numbers.
const char* const kDeck =
    "BEGIN BULK\n"
    "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,1.,1.,0.\nGRID,4,,0.,1.,0.\n"
    "GRID,5,,0.,0.,1.\nGRID,6,,1.,0.,1.\nGRID,7,,1.,1.,1.\nGRID,8,,0.,1.,1.\n"
    "CQUAD4,10,1,1,2,3,4\nCTRIA3,11,1,5,6,7\nCHEXA,12,2,1,2,3,4,5,6,+\n+,7,8\n"
    "CBAR,20,3,1,2,0.,0.,1.\n"
    "MAT1,100,70000.,,0.3,2.7-9\nMAT8,200,130000.,9000.,0.3,5000.,5000.,3000.\n"
    "PSHELL,1,200,1.5\nPSOLID,2,100\nPBARL,3,100,,BAR,,,,,10.,20.\n"
    "RBE2,30,6,123456,7,8\nRBE3,31,,5,123,1.0,123,6,8\nGRAV,2,,9810.,0.,0.,-1.\n"
    "ENDDATA\n";

TEST(NastranImport, DeckBecomesItemsOfTheProject) {
    FemData model;
    ImportMessages messages;
    // The empty last argument means that no progress callback is given, so the read cannot be
    // cancelled here.
    ParseNastranBulkDataText(messages, kDeck, model, FemReadSwitches{}, {});
    ASSERT_TRUE(messages.errors.empty());
    Project p;
    ASSERT_TRUE(ImportModelItems(p.target, model, ModelImportChoices{}, "wing"));
    // rfind with position 0 can match at the start of the line and nowhere else, so this tests the
    // prefix and not a mention further on.
    for (const std::string& line : p.lines) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    for (const std::string& line : p.lines) EXPECT_EQ(line.rfind("WARNING", 0), std::string::npos) << line;
    // The order is part of the expectation: nodes, then elements by rising dimension, then the
    // property sets in the same order (line PID_3, surface PID_1, volume PID_2), and last the
    // slave node sets of the couplings.
    EXPECT_EQ(p.OperationNames(),
              (std::vector<std::string>{"wing.nodes", "wing.line_elements", "wing.surface_elements",
                                        "wing.volume_elements", "wing.PID_3", "wing.PID_1", "wing.PID_2",
                                        "wing.RBE2_30.slaves", "wing.RBE3_31.slaves"}));
    // An item comes after what it refers to: materials before properties, properties before
    // structures. The beam property and its structure follow the finished shell and solid ones.
    EXPECT_EQ(p.ItemNames(),
              (std::vector<std::string>{"wing.MAT1_100", "wing.MAT8_200", "wing.PSHELL_1", "wing.PSOLID_2",
                                        "wing.STRUCT_PSHELL_1", "wing.STRUCT_PSOLID_2", "wing.PBARL_3",
                                        "wing.STRUCT_PID_3", "wing.RBE2_30", "wing.RBE3_31", "wing.GRAV_2"}));
    // The index is the dimension: 8 nodes, 1 CBAR, CQUAD4 and CTRIA3 as 2 surface elements, 1
    // CHEXA.
    const ElementCounts counts = p.Mesh().CountElements();
    EXPECT_EQ(counts[0], 8);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 1);

    const std::int32_t ply = IdOf(p.data.materials, "wing.MAT8_200");
    // Without this check a missing material would give -1, and the comparison with the shell
    // property's material below would say little.
    ASSERT_GE(ply, 0);
    EXPECT_TRUE(p.data.materials.items.at(ply).orthotropic);
    const ShellPropertyDef* shell = Named(p.data.shellProperties, "wing.PSHELL_1");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->materialId, ply);
    EXPECT_DOUBLE_EQ(shell->thickness, 1.5);
    const SolidPropertyDef* solid = Named(p.data.solidProperties, "wing.PSOLID_2");
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->materialId, IdOf(p.data.materials, "wing.MAT1_100"));
    const ShellStructureDef* skin = Named(p.data.shellStructures, "wing.STRUCT_PSHELL_1");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->shellPropertyId, IdOf(p.data.shellProperties, "wing.PSHELL_1"));
    // The structure holds the ID of a mesh set, so the set must have been made under the prefixed
    // name before the structure was resolved.
    EXPECT_EQ(skin->surfaceSetId, FindSetIdByName(p.Mesh().surfaceSets, "wing.PID_1"));
    const BeamStructureDef* spar = Named(p.data.beamStructures, "wing.STRUCT_PID_3");
    ASSERT_NE(spar, nullptr);
    EXPECT_EQ(spar->beamPropertyId, IdOf(p.data.beamProperties, "wing.PBARL_3"));
    EXPECT_EQ(spar->lineSetId, FindSetIdByName(p.Mesh().lineSets, "wing.PID_3"));
    // The CBAR's orientation vector (0, 0, 1) arrives as the section's Y direction.
    EXPECT_DOUBLE_EQ(spar->sectionYDirection[2], 1.0);
    const MpcDef* rigid = Named(p.data.mpcs, "wing.RBE2_30");
    ASSERT_NE(rigid, nullptr);
    EXPECT_EQ(rigid->masterNode, 6);
    EXPECT_EQ(rigid->type, MpcDef::Rigid);
    EXPECT_EQ(Named(p.data.mpcs, "wing.RBE3_31")->type, MpcDef::Average);
    // The card's magnitude and direction are multiplied out: 9810 times (0, 0, -1) gives -9810 in
    // Z.
    EXPECT_DOUBLE_EQ(Named(p.data.gravityLoads, "wing.GRAV_2")->acceleration[2], -9810.0);
}

// An import with each choice switched off still succeeds: it returns true, makes no operation or
// item and writes no line to the log.
TEST(NastranImport, NothingChosenCreatesNothing) {
    FemData model;
    ImportMessages messages;
    ParseNastranBulkDataText(messages, kDeck, model, FemReadSwitches{}, {});
    ModelImportChoices none;
    none.importNodes = none.importElements = none.importSets = none.importMaterials = none.importProperties =
        none.importStructures = none.importMpcs = none.importGravity = false;
    Project p;
    ASSERT_TRUE(ImportModelItems(p.target, model, none, "deck"));
    EXPECT_TRUE(p.operations.operations.empty());
    EXPECT_TRUE(p.items.empty());
    EXPECT_TRUE(p.lines.empty());
}

TEST(NastranImport, RenumberingFromTheChosenStarts) {
    FemData model;
    for (std::int32_t id : {1, 2, 3}) model.nodes.push_back({id, 0.0, 0.0, static_cast<double>(id)});
    // Element 10 names node 7, which is not among the nodes 1 to 3. This is the case of a
    // reference that renumbering has no new ID for.
    model.lineElements = {{10, 1, 7}, {11, 2, 3}};
    for (std::int32_t id : {20, 21, 22}) {
        FemSurfaceElement e;
        e.id = id;
        e.nodes[0] = 1;
        e.nodes[1] = 2;
        e.nodes[2] = 3;
        model.surfaceElements.push_back(e);
    }
    // 99 is no node of the model either, so it must come through the renumbering unchanged while 1
    // and 3 are mapped.
    model.vertexSets["ends"] = {1, 3, 99};
    model.lineSets["PID_1"] = {10, 11};
    model.surfaceSets["PID_2"] = {22, 20};
    FemMpc mpc;
    mpc.masterNode = 2;
    mpc.slaveNodes = {1, 3};
    model.mpcs.push_back(mpc);

    ModelImportChoices choices;
    choices.renumberNodes = true;
    choices.nodeStartId = 1001;
    choices.renumberElements = true;
    choices.elementStartId = 1;
    std::vector<std::string> log;
    // Nodes take new IDs in list order, 1 to 3 becoming 1001 to 1003, and the line elements, the
    // coupling and the vertex set have to follow them.
    ASSERT_TRUE(RenumberImportedIds(model, choices, [&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(model.nodes[0].id, 1001);
    EXPECT_EQ(model.nodes[2].id, 1003);
    EXPECT_EQ(model.lineElements[0].node1, 1001);
    EXPECT_EQ(model.lineElements[0].node2, 7);  // no imported node 7: stays
    EXPECT_EQ(model.mpcs[0].masterNode, 1002);
    EXPECT_EQ(model.mpcs[0].slaveNodes, (std::vector<std::int32_t>{1001, 1003}));
    EXPECT_EQ(model.vertexSets["ends"], (FemIdSet{1001, 1003, 99}));
    EXPECT_EQ(model.surfaceElements[0].id, 1);
    EXPECT_EQ(model.surfaceElements[2].id, 3);
    EXPECT_EQ(model.lineElements[0].id, 4);
    EXPECT_EQ(model.lineElements[1].id, 5);
    EXPECT_EQ(model.surfaceSets["PID_2"], (FemIdSet{3, 1}));
    EXPECT_EQ(model.lineSets["PID_1"], (FemIdSet{4, 5}));
    EXPECT_TRUE(log.empty());

    // Starts that leave the ID range change nothing.
    for (int start : {0, -5, 2147483647}) {
        // The model already carries the IDs of the first renumbering, so the first node must still
        // be 1001 after each refusal.
        FemData before = model;
        ModelImportChoices bad;
        bad.renumberNodes = true;
        // With three nodes the start 2147483647 fits the first node, but the next two would pass
        // the largest 32-bit ID. 0 and -5 are below the lowest ID, 1.
        bad.nodeStartId = start;
        log.clear();
        EXPECT_FALSE(RenumberImportedIds(model, bad, [&](const std::string& l) { log.push_back(l); })) << start;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "ERROR: Nodes cannot be renumbered from " + std::to_string(start) +
                              ": IDs run from 1 to 2147483647; nothing was imported");
        EXPECT_EQ(model.nodes[0].id, before.nodes[0].id);
    }
}

// A second import renumbered into IDs the project holds is refused before
// anything is made: its nodes would be taken for the project's (and its
// elements attach to them), its elements dropped as doubles. Starts above
// the project's IDs import the deck a second time beside the first.
TEST(NastranImport, RenumberingIntoTheProjectsIdsIsRefused) {
    FemData first;
    ImportMessages messages;
    ParseNastranBulkDataText(messages, kDeck, first, FemReadSwitches{}, {});
    Project p;
    ASSERT_TRUE(ImportModelItems(p.target, first, ModelImportChoices{}, "wing"));
    // Counts after the first import; a refused import must leave the project at exactly these.
    const std::size_t operations = p.operations.operations.size(), items = p.items.size();
    const std::size_t vertices = p.Mesh().vertexIds.size();

    // The deck has 8 grids, 2 surface elements, 1 volume and 1 line element. From 11 the surfaces
    // take 11 and 12 and meet surface 11. From 17 the surfaces take 17 and 18 and the volume 19,
    // so the line lands on 20, which the project has. The nodes from 9 take 9 to 16, above the
    // project's 1 to 8. The case that imports must stay last, because it changes the counts the
    // refusals are held against.
    const struct {
        bool nodes, elements;
        int nodeStart, elementStart;
        const char* refusal;  // empty: imported
    } cases[] = {
        {true, false, 5, 1, "ERROR: Nodes cannot be renumbered from 5: the IDs 5 to 12 they would take meet the node ID 5 "
                            "of the project; choose a start above the project's IDs. Nothing was imported"},
        {false, true, 1, 11, "ERROR: Elements cannot be renumbered from 11: the IDs 11 to 12 they would take meet the "
                             "surface element ID 11 of the project; choose a start above the project's IDs. Nothing "
                             "was imported"},
        {false, true, 1, 17, "ERROR: Elements cannot be renumbered from 17: the IDs 20 to 20 they would take meet the "
                             "line element ID 20 of the project; choose a start above the project's IDs. Nothing was "
                             "imported"},
        {true, true, 9, 100, ""},
    };
    for (const auto& c : cases) {
        FemData model;
        ImportMessages again;
        // Each case reads the deck afresh, so that it starts from the deck's own IDs and not from
        // those of the case before.
        ParseNastranBulkDataText(again, kDeck, model, FemReadSwitches{}, {});
        ModelImportChoices choices;
        choices.renumberNodes = c.nodes;
        choices.nodeStartId = c.nodeStart;
        choices.renumberElements = c.elements;
        choices.elementStartId = c.elementStart;
        // The project's log runs on over several imports; it is emptied so that the refusal can be
        // compared as the whole log.
        p.lines.clear();
        const bool imported = ImportModelItems(p.target, model, choices, "again");
        // The first character decides: an empty text begins with its terminating zero and stands
        // for a case that imports.
        if (*c.refusal) {
            EXPECT_FALSE(imported) << c.refusal;
            EXPECT_EQ(p.lines, std::vector<std::string>{c.refusal});
            EXPECT_EQ(p.operations.operations.size(), operations);
            EXPECT_EQ(p.items.size(), items);
        } else {
            EXPECT_TRUE(imported);
            for (const std::string& line : p.lines) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
            // 8 nodes become 16. A smaller number would mean that new nodes were merged into the
            // project's own.
            EXPECT_EQ(p.Mesh().vertexIds.size(), 2 * vertices);
        }
    }
}

// A beam structure whose property or line set is not in the project is
// skipped with a warning, as shell and solid structures are.
TEST(NastranImport, BeamStructuresThatDoNotResolveAreWarnedAbout) {
    FemData model;
    ImportMessages messages;
    ParseNastranBulkDataText(messages, kDeck, model, FemReadSwitches{}, {});
    // One reference is broken at a time: here the line set PID_3 exists and the property does not,
    // below it is the other way round.
    FemBeamStructure noProperty;
    noProperty.property = "PBAR_9";
    noProperty.lineSet = "PID_3";
    FemBeamStructure noSet;
    noSet.property = "PBARL_3";
    noSet.lineSet = "PID_8";
    model.beamStructures.push_back(noProperty);
    model.beamStructures.push_back(noSet);
    Project p;
    // An unresolved structure is no failure of the import, which still returns true.
    ASSERT_TRUE(ImportModelItems(p.target, model, ModelImportChoices{}, "wing"));
    // The structure is named after its line set, so this warning carries the same name as the
    // deck's own valid beam structure on PID_3.
    EXPECT_TRUE(p.Logged("WARNING: beam structure 'wing.STRUCT_PID_3' skipped: the project has no property 'wing.PBAR_9'"));
    EXPECT_TRUE(p.Logged("WARNING: beam structure 'wing.STRUCT_PID_8' skipped: the project has no line set 'wing.PID_8'"));
    // What is left is the structure the reader made from PBARL 3 and the CBAR.
    EXPECT_EQ(p.data.beamStructures.items.size(), 1u);
}

// The report shortens long lists. Of 25 warnings it shows 10 and a line for the other 15; the 10
// errors just fit and get no such line. That makes 10 + 1 + 10 = 21 lines.
TEST(NastranImport, ReportOfTheRead) {
    ImportMessages messages;
    for (int i = 1; i <= 25; ++i) messages.warnings.push_back("w" + std::to_string(i));
    for (int i = 1; i <= 10; ++i) messages.errors.push_back("e" + std::to_string(i));
    ImportReadReport report = ReportNastranRead(messages, false);
    // Errors in the read do not keep the model from being merged.
    EXPECT_TRUE(report.merge);
    EXPECT_FALSE(report.showErrorBox);
    ASSERT_EQ(report.lines.size(), 21u);
    EXPECT_EQ(report.lines[0], "WARNING: w1");
    EXPECT_EQ(report.lines[10], "... and 15 more warning(s).");
    EXPECT_EQ(report.lines[20], "ERROR: e10");
    // With the cancel flag set the same messages are reported and one closing line is added, 22 in
    // all, and the model is not merged.
    report = ReportNastranRead(messages, true);
    EXPECT_FALSE(report.merge);
    EXPECT_EQ(report.lines.back(), "Import cancelled by user");
    EXPECT_EQ(report.lines.size(), 22u);
}

}  // namespace
