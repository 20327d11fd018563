// The item bases: set re-linking, duplicate set names, the execution wrapper
// (output keys, companion sets, renamed sets), renaming, parameter bindings in
// their file form and their evaluation, item ids.
#include <gtest/gtest.h>

#include <climits>

#include "ItemTestSupport.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "items/SetReferences.h"

using namespace items_test;

// ---- Re-linking -------------------------------------------------------------

namespace {

// Checks the item bases by running small operations and items against a fresh ProjectData and
// comparing the ids, names and exact log texts that result. The re-link and name tests call the
// helper functions directly on hand-built set maps. The wrapper and rename tests run a
// ScriptedOperation, whose lambda makes the sets, and then look at what the base class added to
// those sets and to the mesh. State builds up inside a test: a run records names, ids or
// references that the next run compares with, so the order of the calls is part of what is tested.
// Between tests nothing is shared but constant text.
struct SetSpec {
    // The defaults let a row such as {0, "spar"} stand for a set without a creator mark: creator
    // -1 and an empty output key.
    SetSpec(std::int32_t i, std::string n, std::int32_t creator = -1, std::string key = {})
        : id(i), name(std::move(n)), creatorId(creator), outputKey(std::move(key)) {}
    std::int32_t id;
    std::string name;
    std::int32_t creatorId;
    std::string outputKey;
};

// One row of the table: the sets as they are now, the id the reference holds, what was recorded
// about it earlier, and the id and log lines that must come out. The rows are filled by position,
// so a reordered or inserted field shifts the values of every row.
struct RelinkCase {
    const char* what;
    std::vector<SetSpec> sets;
    std::int32_t referenceId;
    // Filled in the order set id, set name, creator id, output key. When its set id differs from
    // referenceId, the reference was changed since the recording.
    RecordedSetRef recorded;
    // Maps an old set name to its new one, so that a recorded name can be translated before it is
    // compared.
    std::map<std::string, std::string> renames;
    std::int32_t expectedId;
    // Compared by exact text. The loop below expects a WARNING line in both runs, but a re-link
    // line in the first run only.
    std::vector<std::string> expectedLines;  // the same on a second run
};

// Builds the map with the ids given in the rows instead of letting it hand them out, so a case can
// leave gaps, such as a map that holds id 1 but no id 0.
NamedSetMap MapOf(const std::vector<SetSpec>& sets) {
    NamedSetMap map;
    for (const SetSpec& s : sets) {
        NamedSet set;
        set.name = s.name;
        set.creatorId = s.creatorId;
        set.outputKey = s.outputKey;
        map.sets[s.id] = set;
        // Keeps nextId above every id placed by hand; ids 0 and 1 give 2. Otherwise a set added
        // later could get an id already in use.
        map.nextId = std::max(map.nextId, s.id + 1);
    }
    return map;
}

// The text that the log lines put before their message; both the table and the call use it, so the
// two cannot drift apart.
const std::string kContext = "Model item 'shell_1'";

}  // namespace

// Shows the order of the search. Creator and output key come first and may move the reference
// silently; the name comes second and is reported; with no match, or more than one, the id stays
// and a warning is given. In the first row the reference holds 0, but creator 7 with key ".side"
// now owns set 1, so the id becomes 1 although that set's name changed.
TEST(RelinkSetReferences, FollowsSetsByCreatorAndByNameAndWarnsWhenNeitherFindsOne) {
    const std::vector<RelinkCase> cases = {
        {"by creator, silently, even though the name changed",
         {{0, "other", 3, ".x"}, {1, "spar.side", 7, ".side"}},
         0,
         {0, "extrude_1.side", 7, ".side"},
         {},
         1,
         {}},
        {"by name, with the re-link line naming the set now under the id",
         {{0, "spar"}, {1, "wing"}},
         0,
         {0, "wing", -1, ""},
         {},
         1,
         {kContext + ": surface set 'wing' re-linked (its ID now belongs to 'spar': an earlier operation creates "
                     "other sets than when the reference was made)"}},
        {"by name when no set has the old id",
         {{1, "wing"}},
         0,
         {0, "wing", -1, ""},
         {},
         1,
         {kContext + ": surface set 'wing' re-linked (its ID now belongs to no set: an earlier operation creates "
                     "other sets than when the reference was made)"}},
        {"a creator that made no such set any more falls back to the name",
         {{0, "spar"}, {1, "wing", 9, ".w"}},
         0,
         {0, "wing", 4, ".w"},
         {},
         1,
         {kContext + ": surface set 'wing' re-linked (its ID now belongs to 'spar': an earlier operation creates "
                     "other sets than when the reference was made)"}},
        {"no set of the name: the id stays and the warning repeats",
         {{0, "spar"}},
         0,
         {0, "wing", -1, ""},
         {},
         0,
         {"WARNING: " + kContext + ": its surface set 'wing' no longer exists; the surface set of its ID, 'spar', "
                                   "is used instead. Check and choose the set again"}},
        {"two sets of the name: the id stays and the warning repeats",
         {{0, "spar"}, {1, "wing"}, {2, "wing"}},
         0,
         {0, "wing", -1, ""},
         {},
         0,
         {"WARNING: " + kContext + ": its surface set 'wing' exists 2 times; the surface set of its ID, 'spar', is "
                                   "used instead. Check and choose the set again"}},
        {"none of the name and none under the id",
         {{1, "spar"}},
         0,
         {0, "wing", -1, ""},
         {},
         0,
         {"WARNING: " + kContext + ": its surface set 'wing' no longer exists; the surface set of its ID, none, is "
                                   "used instead. Check and choose the set again"}},
        {"a set renamed with its operation stays silent",
         {{0, "spar.start"}, {1, "extrude_1.start"}},
         0,
         {0, "extrude_1.start", -1, ""},
         {{"extrude_1.start", "spar.start"}},
         0,
         {}},
        {"the set under the id still has the name",
         {{0, "wing"}, {1, "wing"}},
         0,
         {0, "wing", -1, ""},
         {},
         0,
         {}},
        {"the user chose another set since: not checked",
         {{0, "spar"}, {1, "wing"}},
         0,
         {5, "wing", -1, ""},
         {},
         0,
         {}},
        {"no set chosen: not checked",
         {{0, "wing"}},
         -1,
         {-1, "wing", -1, ""},
         {},
         -1,
         {}},
    };
    for (const RelinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        NamedSetMap map = MapOf(c.sets);
        std::int32_t setId = c.referenceId;
        // The reference holds the addresses of setId and map, so a re-link writes straight into
        // setId. Both must outlive refs.
        const std::vector<SetReference> refs = {{&setId, &map, "surface set"}};
        // Read and updated by the call. It is declared outside the run loop so that the second run
        // starts from what the first one recorded.
        std::vector<RecordedSetRef> recorded = {c.recorded};
        for (int run = 0; run < 2; ++run) {
            // A new log for each run, so that the lines of the first run cannot satisfy the check
            // of the second.
            Lines log;
            RelinkSetReferences(refs, recorded, c.renames, kContext, log.Sink());
            EXPECT_EQ(setId, c.expectedId);
            // After a re-link by name the record already describes the new set. In the 'wing' row
            // the first run moves the id from 0 to 1 and records set 1, so the second run finds
            // the name under the id and stays silent. A warning leaves the record as it was and
            // therefore comes in both runs.
            if (run == 0 || c.expectedLines.empty() || c.expectedLines[0].rfind("WARNING", 0) == 0)
                EXPECT_EQ(log.lines, c.expectedLines) << "run " << run;
            else
                EXPECT_TRUE(log.lines.empty()) << "a re-link is reported once";
        }
        // Must be an ASSERT, because the checks below read recorded[0].
        ASSERT_EQ(recorded.size(), 1u);
        const bool warned = !c.expectedLines.empty() && c.expectedLines[0].rfind("WARNING", 0) == 0;
        if (warned) {
            EXPECT_EQ(recorded[0], c.recorded) << "kept, so that the warning comes again";
        } else {
            // Without a warning the record is refreshed from the set now under the id, even where
            // nothing was checked. If the user changed the reference from 5 to 0, the record
            // becomes set 0, 'spar'. With id -1 no set is found and the record holds an empty name
            // and creator -1.
            EXPECT_EQ(recorded[0].setId, setId);
            const NamedSet* set = FindById(map, setId);
            EXPECT_EQ(recorded[0].setName, set ? set->name : "");
            EXPECT_EQ(recorded[0].creatorId, set ? set->creatorId : -1);
        }
    }
}

// A record can only be matched to its reference by position, so a list of another length is no
// basis for a check. Here one record meets three references: the ids stay, nothing is logged, and
// the records are rebuilt.
TEST(RelinkSetReferences, FirstRunAndChangedItemsOnlyRecord) {
    NamedSetMap map = MapOf({{0, "a", 4, ".a"}, {1, "b"}});
    std::int32_t first = 0, second = 1, none = -1;
    const std::vector<SetReference> refs = {
        {&first, &map, "line set"}, {&second, &map, "line set"}, {&none, &map, "line set"}};
    std::vector<RecordedSetRef> recorded = {{1, "zzz", -1, ""}};  // another count: nothing is checked
    Lines log;
    RelinkSetReferences(refs, recorded, {}, "Mesh operation 'x'", log.Sink());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(first, 0);
    // One record for each reference, in the order of refs. The reference without a set gets one
    // too, which keeps the positions aligned for the next run.
    const std::vector<RecordedSetRef> expected = {{0, "a", 4, ".a"}, {1, "b", -1, ""}, {-1, "", -1, ""}};
    EXPECT_EQ(recorded, expected);
}

// Names are compared within one kind and without regard to letter case. 'Wing', 'wing' and 'WING'
// count as 3 and are reported as 'Wing', the spelling of the set made first; 'skin' gives no line.
TEST(WarnDuplicateSetNames, OneWarningPerFoldedNameNamingTheLowestId) {
    MeshData mesh = fixtures::EmptyMesh();
    MakeSet(mesh, SetKind::Surface, "skin");
    MakeSet(mesh, SetKind::Surface, "Wing");
    MakeSet(mesh, SetKind::Surface, "wing");
    MakeSet(mesh, SetKind::Surface, "WING");
    MakeSet(mesh, SetKind::Face, "a.front");
    MakeSet(mesh, SetKind::Face, "A.Front");
    MakeSet(mesh, SetKind::Line, "wing");  // another kind: no clash
    Lines log;
    WarnDuplicateSetNames(mesh, log.Sink());
    // The order counts as well: the surface set warning comes before the one for face sets.
    const std::vector<std::string> expected = {
        "WARNING: 3 surface sets are named 'Wing' (letter case aside): rename all but one (their operations, or "
        "the names given in them), or references to them cannot be checked by name",
        "WARNING: 2 face sets are named 'a.front' (letter case aside): rename all but one (their operations, or "
        "the names given in them), or references to them cannot be checked by name"};
    EXPECT_EQ(log.lines, expected);
}

// A name that does not begin with the old prefix, or an empty old prefix, gives the new name
// alone: "wing" becomes "spar", not "spar.wing".
TEST(NameHelpers, ReplaceNamePrefixAndRenameIdMapEntry) {
    EXPECT_EQ(ReplaceNamePrefix("extrude_1.start", "extrude_1", "spar"), "spar.start");
    EXPECT_EQ(ReplaceNamePrefix("wing", "extrude_1", "spar"), "spar");
    EXPECT_EQ(ReplaceNamePrefix("abc", "", "spar"), "spar");

    // RenameIdMapEntry returns false when it refuses, and the entry then keeps its name. The check
    // for a taken name ignores letter case but leaves out the entry itself, so 'Spar' may become
    // 'SPAR' while 'skin' may not.
    NamedSetMap map = MapOf({{0, "skin"}, {1, "Spar"}});
    EXPECT_FALSE(RenameIdMapEntry(map, 0, "")) << "empty name";
    EXPECT_FALSE(RenameIdMapEntry(map, 7, "x")) << "no such id";
    EXPECT_TRUE(RenameIdMapEntry(map, 0, "skin")) << "its own name";
    EXPECT_FALSE(RenameIdMapEntry(map, 0, "SPAR")) << "taken, letter case aside";
    EXPECT_EQ(map.sets[0].name, "skin");
    EXPECT_TRUE(RenameIdMapEntry(map, 1, "SPAR")) << "the entry itself may change its letter case";
    EXPECT_EQ(map.sets[1].name, "SPAR");
}

// ---- Execution wrapper and renaming -----------------------------------------

TEST(ExecuteMeshOperation, MarksTheSetsOfTheRunWithOutputKeysAndListsCompanions) {
    ProjectData p;
    // Replaces the whole mesh, so it has to come before the first MakeSet; sets made earlier would
    // be lost. MakeSet also needs the library object to create a face set.
    GiveLibrary(p);
    MakeSet(p.Mesh(), SetKind::Surface, "before");  // an earlier operation's set keeps its marks
    // Passing &self to MakeSet lists the set in outputSets, which is how the wrapper knows which
    // sets belong to this run.
    ScriptedOperation op("ext", [](ScriptedOperation& self, ProjectData& project, const LogLine&) {
        MeshData& mesh = project.Mesh();
        // Names the main set of the run. The other sets of the run are listed as its companions.
        self.outputSetId = MakeSet(mesh, SetKind::Surface, "ext", &self);
        self.outputKind = SetKind::Surface;
        MakeSet(mesh, SetKind::Surface, "ext.side", &self);
        MakeSet(mesh, SetKind::Surface, "ext.side", &self);
        MakeSet(mesh, SetKind::Surface, "wing", &self);
        MakeSet(mesh, SetKind::Vertex, "ext.start", &self);
        MakeSet(mesh, SetKind::Line, "ext.edge_side_1", &self);
        MakeSet(mesh, SetKind::Face, "ext.front", &self);
    });
    Lines log;
    op.ExecuteMeshOperation(p, log.Sink());
    const MeshData& mesh = p.Mesh();
    // Indexed by set id, so the rows must follow the order in which the surface sets are made. The
    // key is what follows the operation's name 'ext': the main set has none left, 'ext.side' gives
    // ".side", and its second use gives ".side#2" so that keys stay distinct. A name without that
    // prefix is kept whole after a slash.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"before", ""}, {"ext", ""}, {"ext.side", ".side"}, {"ext.side", ".side#2"}, {"wing", "/wing"}};
    for (const auto& [id, set] : mesh.surfaceSets.sets) {
        EXPECT_EQ(set.name, keys[id].first);
        EXPECT_EQ(set.outputKey, keys[id].second) << set.name;
        EXPECT_EQ(set.creatorId, id == 0 ? -1 : op.id);
    }
    // Each kind counts its own ids, so the first face set has id 0 just like the first surface,
    // vertex and line set.
    EXPECT_EQ(FindById(mesh.faceSets, 0)->outputKey, ".front");
    const NamedSet& main = *FindById(mesh.surfaceSets, op.outputSetId);
    EXPECT_EQ(main.companionSurfaceSets, (std::vector<std::int32_t>{2, 3, 4})) << "the main set itself is skipped";
    EXPECT_EQ(main.companionVertexSets, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(main.companionLineSets, (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(main.companionVolumeSets.empty());
    // The names are kept beside the outputs, one for each; GetOutputSetNames falls back on them
    // once a set is gone.
    EXPECT_EQ(op.outputSetNames.size(), op.outputSets.size());
    EXPECT_TRUE(log.lines.empty()) << "the wrapper itself reports nothing";
}

TEST(ExecuteMeshOperation, RecordsSetsThatARunNamedDifferentlyAndCatchesFailures) {
    ProjectData p;
    GiveLibrary(p);
    std::string setName = "ext.a";
    // Captures setName by reference, so changing the variable between runs makes the same
    // operation name its set differently.
    ScriptedOperation op("ext", [&](ScriptedOperation& self, ProjectData& project, const LogLine&) {
        MakeSet(project.Mesh(), SetKind::Line, setName, &self);
        if (setName == "throw") throw std::runtime_error("library state lost");
    });
    op.ExecuteMeshOperation(p, {});
    setName = "ext.b";
    op.ExecuteMeshOperation(p, {});
    // The wrapper compares the names of this run with those of the run before and stores old name
    // to new name, the direction in which re-linking reads its renames.
    EXPECT_EQ(p.Mesh().setRenames.at("ext.a"), "ext.b");

    setName = "throw";
    Lines log;
    op.ExecuteMeshOperation(p, log.Sink());
    // The exception must not leave ExecuteMeshOperation; it becomes a single ERROR line with the
    // operation's name and the exception's text.
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: Mesh operation 'ext' failed: library state lost"});
}

// Covers a rename without a new run. The sets in the mesh are renamed by prefix where the name is
// free, while setRenames takes the intended names in either case.
TEST(MeshItemRename, BaseRenamesOutputSetsByPrefixAndRecordsEveryRename) {
    ProjectData p;
    GiveLibrary(p);
    ScriptedOperation op("extrude_1", [](ScriptedOperation& self, ProjectData& project, const LogLine&) {
        MakeSet(project.Mesh(), SetKind::Vertex, "extrude_1.start", &self);
        MakeSet(project.Mesh(), SetKind::Line, "extrude_1", &self);
    });
    op.ExecuteMeshOperation(p, {});
    // Differs from 'spar.start' only in letter case, which is enough for the rename of the start
    // set to be refused.
    MakeSet(p.Mesh(), SetKind::Vertex, "SPAR.start");  // takes the name the start set would get

    op.Rename("extrude_1", p.Mesh());
    EXPECT_TRUE(p.Mesh().setRenames.empty()) << "the same name changes nothing";

    op.Rename("spar", p.Mesh());
    EXPECT_EQ(op.name, "spar");
    EXPECT_EQ(FindById(p.Mesh().lineSets, 0)->name, "spar");
    EXPECT_EQ(FindById(p.Mesh().vertexSets, 0)->name, "extrude_1.start") << "refused: the name is taken";
    EXPECT_EQ(p.Mesh().setRenames.at("extrude_1.start"), "spar.start") << "recorded all the same";
    EXPECT_EQ(p.Mesh().setRenames.at("extrude_1"), "spar");

    const auto names = op.GetOutputSetNames(p.Mesh());
    // The number in each pair is the set kind, not the set id: both sets have id 0 in their own
    // maps. The name is the one the set really has, so the refused rename shows as
    // 'extrude_1.start'.
    const std::vector<std::pair<std::int32_t, std::string>> expected = {{0, "extrude_1.start"}, {1, "spar"}};
    EXPECT_EQ(names, expected);
}

// A set still in the mesh gives its current name, and a missing one the name recorded by the last
// run. The result follows the order in which the outputs were made, here surface before line.
TEST(MeshItemOutputSetNames, FallBackToTheRecordedNamesOfSetsThatAreGone) {
    ProjectData p;
    GiveLibrary(p);
    ScriptedOperation op("loft_1", [](ScriptedOperation& self, ProjectData& project, const LogLine&) {
        MakeSet(project.Mesh(), SetKind::Surface, "loft_1", &self);
        MakeSet(project.Mesh(), SetKind::Line, "loft_1.start_curve", &self);
    });
    op.ExecuteMeshOperation(p, {});
    p.Mesh().lineSets.sets.clear();
    const std::vector<std::pair<std::int32_t, std::string>> expected = {{2, "loft_1"}, {1, "loft_1.start_curve"}};
    EXPECT_EQ(op.GetOutputSetNames(p.Mesh()), expected);
    op.outputSetNames.clear();
    // With the recorded names gone too, the missing line set has no name from either source and is
    // left out; only the surface set remains.
    EXPECT_EQ(op.GetOutputSetNames(p.Mesh()).size(), 1u);
}

// ---- Parameter bindings -----------------------------------------------------

TEST(ParameterBindings, SaveAndLoadTheirFileFormRoundTrip) {
    MeshItemSpline spline("spline_1");
    // The coordinates lie in one flat array, x, y, z for each point, so nine numbers make three
    // points.
    spline.points.points.assign(9, 0.0);  // three points
    spline.points.parameterId = 7;
    // One text for each number of the flat array, empty where nothing is bound. Index 7 is 2 * 3 +
    // 1, which is the y of point 2.
    spline.points.cellTexts = {"{#1}*2", "", "", "", "", "", "", "{#5}"};
    spline.ratio.parameterId = 4;
    // A cell that is just one reference is written as a plain id, so "{#5}" becomes
    // "points[2].y=5". Other text goes under ".formula". The binding of the whole list comes
    // first, then the cells by index, then the ratio.
    const std::vector<std::string> expected = {"points=7", "points[0].x.formula={#1}*2", "points[2].y=5",
                                               "ratio=4"};
    EXPECT_EQ(spline.SaveParameterBindings(), expected);

    MeshItemSpline loaded("spline_2");
    // The points must exist before the bindings are loaded, because an entry for a point that is
    // not there is refused.
    loaded.points.points.assign(9, 0.0);
    loaded.LoadParameterBindings(expected);
    EXPECT_EQ(loaded.points.parameterId, 7);
    EXPECT_EQ(loaded.ratio.parameterId, 4);
    EXPECT_EQ(loaded.divisions.parameterId, -1);
    EXPECT_EQ(loaded.SaveParameterBindings(), expected);
    // The plain id from the file is turned back into reference text, so the cell looks as it did
    // before saving.
    EXPECT_EQ(loaded.points.CellText(7), "{#5}");

    // Cell 0 exactly one reference, cell 5 another formula.
    MeshItemSpline cells("spline_3");
    cells.points.points.assign(6, 0.0);
    cells.points.cellTexts = {"{#4}", "", "", "", "", "{#2}+1"};
    const std::vector<std::string> saved = {"points[0].x=4", "points[1].z.formula={#2}+1"};
    EXPECT_EQ(cells.SaveParameterBindings(), saved);
    MeshItemSpline back("spline_4");
    back.points.points.assign(6, 0.0);
    back.LoadParameterBindings(saved);
    // Compares the whole vectors: loading two entries must also restore the empty texts between
    // them, six in all.
    EXPECT_EQ(back.points.cellTexts, cells.points.cellTexts);
}

// Separates two kinds of bad entry. A known name with an unusable id or a point that does not
// exist gives a warning; an entry whose form or name does not fit is skipped without a line.
// Neither kind changes the item.
TEST(ParameterBindings, MalformedEntriesNeverBindAParameterOrGrowThePoints) {
    MeshItemSpline spline("spline_1");
    spline.points.points.assign(6, 0.0);  // two points
    // LoadParameterBindings takes no log function, so its warnings are caught from the
    // process-wide log. The earlier sink comes back when this object is destroyed.
    CapturedLog warnings;
    spline.LoadParameterBindings({
        "ratio=", "ratio=x", "ratio=-3", "ratio=4x", "ratio=99999999999",     // ids that are none
        "points[1].x=abc",                                                      // likewise for a cell
        "points[2000000000].x=1", "points[2].y=3", "points[99999999999999999999].z=1",  // no such point
    });
    EXPECT_EQ(spline.ratio.parameterId, -1);
    // The index is checked before any cell is made. Sizing the texts for point 2000000000 would
    // take about six thousand million entries.
    EXPECT_TRUE(spline.points.cellTexts.empty());
    // One warning for each of the nine entries: five for the ratio, one for the cell id and three
    // for missing points. With two points the last valid index is 1, so even points[2] is refused.
    EXPECT_EQ(warnings.lines.size(), 9u);
    for (const std::string& line : warnings.lines) EXPECT_EQ(line.rfind("WARNING: Mesh operation 'spline_1': ", 0), 0u);
    EXPECT_EQ(warnings.lines[0],
              "WARNING: Mesh operation 'spline_1': the parameter binding 'ratio=' is ignored: its parameter id is "
              "not a whole number from 0 to 2147483647");

    warnings.lines.clear();
    spline.LoadParameterBindings({"no equals sign", "unknown=3", "points[1].w=3", "points[1].x.form=3",
                                  "points[-1].x=3", "points[1]x=3", "points[].x=3"});
    EXPECT_TRUE(warnings.lines.empty()) << "entries that do not fit are skipped silently";
    EXPECT_TRUE(spline.points.cellTexts.empty());
    EXPECT_EQ(spline.ratio.parameterId, -1);
    EXPECT_EQ(spline.divisions.parameterId, -1);
}

TEST(ParameterBindings, EvaluationAndUseGoThroughTheProjectParameters) {
    ProjectData p;
    Parameter whole;
    whole.name = "n";
    whole.kind = Parameter::Float;
    // Slightly off a whole number on purpose: evaluation must accept a tiny rounding error and
    // give 3 divisions.
    whole.floatValue = 3.0000000001;
    const int n = p.AddParameter(std::move(whole));
    Parameter half;
    half.name = "h";
    half.kind = Parameter::Float;
    half.floatValue = 2.5;
    const int h = p.AddParameter(std::move(half));
    Parameter formula;
    formula.name = "twice";
    formula.kind = Parameter::Formula;
    // Formulas refer to parameters by id, not by name, so the id that AddParameter returned is
    // built into the text.
    formula.formula = "{#" + std::to_string(h) + "}*2";
    const int twice = p.AddParameter(std::move(formula));

    MeshItemExtrudeVertexElement ext("extrude_vertex_1");
    ext.divisions.parameterId = n;
    ext.length.parameterId = twice;
    Lines log;
    EXPECT_TRUE(ext.EvaluateOperationParameter(p, log.Sink()));
    EXPECT_EQ(ext.divisions.value, 3);
    // The length follows its parameter through the formula: 2.5 * 2 = 5.
    EXPECT_DOUBLE_EQ(ext.length.value, 5.0);
    EXPECT_TRUE(ext.UsesParameter(h, p)) << "through the formula";
    EXPECT_TRUE(ext.UsesParameter(n, p));

    // 2.5 is too far from a whole number for a count. Evaluation returns false and reports it
    // instead of rounding.
    ext.divisions.parameterId = h;
    EXPECT_FALSE(ext.EvaluateOperationParameter(p, log.Sink()));
    // The log gathers lines over several calls, so only the newest one is compared.
    EXPECT_EQ(log.lines.back(),
              "ERROR: Divisions: parameter 'h' = 2.500000 is not a whole number (use round, floor or ceil)");
    ext.divisions.parameterId = 77;
    EXPECT_FALSE(ext.EvaluateOperationParameter(p, log.Sink()));
    // No parameter has id 77, so the message can show only the number and no name.
    EXPECT_EQ(log.lines.back().rfind("ERROR: Divisions: parameter #77: ", 0), 0u) << log.lines.back();
    // Divisions no longer points to n, and the length reaches only 'twice' and 'h', so n is unused
    // now.
    EXPECT_FALSE(ext.UsesParameter(n, p));
}

// ---- Ids ----------------------------------------------------------------------

// Ids come from the project: one above what it holds or has handed out, never
// from a counter of the process that one file could exhaust for the session.
TEST(ItemIds, NewIdsComeFromTheProjectAndAreNeverTakenTwice) {
    ProjectData p;
    MeshOperationList ops;
    EXPECT_EQ(MakeMeshItem(20, "circle_1")->id, -1) << "no id before the project gives one";
    for (const char* name : {"a", "b"}) {
        // The operation joins the list while its id is still -1; PlaceNewMeshOperation then gives
        // it one.
        ops.operations.push_back(MakeMeshItem(20, name));
        ASSERT_TRUE(PlaceNewMeshOperation(*ops.operations.back(), p, ops));
    }
    EXPECT_EQ(ops.operations[0]->id, 1);
    EXPECT_EQ(ops.operations[1]->id, 2);
    ops.operations.pop_back();  // deleting the last one does not free its id
    EXPECT_EQ(TakeMeshOperationId(p, ops), 3);
    ops.operations[0]->id = 40;  // an operation read from a file
    // The list is looked at as well as the project's own memory: 40 in the list outweighs the 3
    // handed out last, so 41 follows.
    EXPECT_EQ(TakeMeshOperationId(p, ops), 41);

    ModelItemList items;
    items.push_back(std::make_unique<ModelItemCreateMaterial>("material_5", 5));
    // Tells the project about an id that came from a file instead of from TakeModelItemId.
    NoteLoadedModelItemId(p, 5);
    EXPECT_EQ(TakeModelItemId(p, items), 6);
    ASSERT_TRUE(p.gravityLoads.Put(30, GravityDef{}));  // a record no item holds
    EXPECT_EQ(TakeModelItemId(p, items), 31) << "a stored record is never taken over";

    // A new project starts over.
    p.Clear();
    // Uses an empty list, since ops still holds an operation with id 40 and would lead to a higher
    // id.
    EXPECT_EQ(TakeMeshOperationId(p, MeshOperationList{}), 1);
    EXPECT_EQ(TakeModelItemId(p, ModelItemList{}), 1);
}

// A project that holds the largest id refuses to create more, with a reason,
// and leaves other projects alone; a record without an id is never stored, so
// no two items can overwrite each other's record under -1.
TEST(ItemIds, AnExhaustedProjectRefusesAndNothingIsStoredUnderMinusOne) {
    ProjectData p;
    ModelItemList items;
    items.push_back(std::make_unique<ModelItemCreateMaterial>("material_1", kLargestId));
    NoteLoadedModelItemId(p, kLargestId);
    std::string error;
    // There is no id above the largest one, so the call returns -1 and puts the reason into error.
    EXPECT_EQ(TakeModelItemId(p, items, &error), -1);
    EXPECT_NE(error.find("No id is left for a new model item"), std::string::npos) << error;
    ModelItemCreateMaterial second("material_2");
    EXPECT_FALSE(PlaceNewModelItem(second, p, items));
    EXPECT_EQ(second.id, -1);

    Lines log;
    ModelItemCreateMaterial third("material_3");
    // Both items have id -1. Apply must log an error for each and store nothing; otherwise the
    // second record would replace the first under the same key.
    second.Apply(p, log.Sink());
    third.Apply(p, log.Sink());
    EXPECT_TRUE(p.materials.items.empty());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("ERROR: The definition 'material_2' has no id (-1)", 0), 0u) << log.lines[0];

    ProjectData other;
    EXPECT_EQ(TakeModelItemId(other, ModelItemList{}), 1) << "another project is not affected";
}

// ---- Model items ----------------------------------------------------------------

TEST(ModelItemRename, RenamesTheRecordExceptForcesAndPressuresAndCallsBack) {
    ProjectData p;
    ModelItemCreateMaterial material("material_1", 1);
    ModelItemCreateForce force("force_1", 2);
    ModelItemCreateMaterial other("material_2", 3);
    Lines log;
    // Apply stores the records that the renames below act on; without them there would be no
    // stored name to change.
    material.Apply(p, log.Sink());
    force.Apply(p, log.Sink());
    other.Apply(p, log.Sink());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Saved material: material_1", "Saved force: force_1",
                                                    "Saved material: material_2"}));
    int changes = 0;
    material.onChanged = [&] { ++changes; };
    // The same name counts as no change, so the callback stays silent; the real rename below calls
    // it once.
    material.Rename("material_1", p);
    EXPECT_EQ(changes, 0);
    material.Rename("aluminium", p);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p.materials.items.at(material.id).name, "aluminium");
    force.Rename("pull", p);
    EXPECT_EQ(p.forces.items.at(force.id).name, "force_1") << "renamed when applied again";
    // 'aluminium' is already stored and letter case is ignored. The item takes the new name all
    // the same, while its record keeps the old one.
    other.Rename("ALUMINIUM", p);
    EXPECT_EQ(other.name, "ALUMINIUM");
    EXPECT_EQ(p.materials.items.at(other.id).name, "material_2") << "the record's new name is taken";
}

TEST(ModelItemExecute, ReportsWhetherARelinkMovedAReference) {
    ProjectData p;
    GiveLibrary(p);
    MakeSet(p.Mesh(), SetKind::Surface, "spar");
    MakeSet(p.Mesh(), SetKind::Surface, "skin");
    ModelItemCreateShellStructure shell("shell_1");
    // Refers to 'skin', the second surface set, which has id 1.
    shell.record.surfaceSetId = 1;
    Lines log;
    EXPECT_FALSE(shell.ExecuteModelItem(p, log.Sink())) << "the first run only records";
    // Moves 'skin' from id 1 to id 0 and puts 'rib' under id 1, as if an earlier operation had
    // made other sets. The copy must come before the rename, or id 0 would be named 'rib' too.
    p.Mesh().surfaceSets.sets.erase(0);
    p.Mesh().surfaceSets.sets[0] = p.Mesh().surfaceSets.sets[1];
    p.Mesh().surfaceSets.sets[1].name = "rib";
    // True because the record says 'skin' while id 1 is now 'rib'; the sets carry no creator, so
    // the name leads to id 0.
    EXPECT_TRUE(shell.ExecuteModelItem(p, log.Sink()));
    EXPECT_EQ(shell.record.surfaceSetId, 0);
    // Counts both runs so far: the recording run wrote nothing and the re-link one line.
    EXPECT_EQ(log.lines.size(), 1u);
    // The record now describes id 0, so nothing moves and the result is false again.
    EXPECT_FALSE(shell.ExecuteModelItem(p, log.Sink()));
}
