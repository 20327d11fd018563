// The check report of a project, character for character: the texts below are
// written by hand from the report's format, not produced by the code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CheckReportTexts.h"
#include "check/ProjectCheckReport.h"
#include "document/ProjectData.h"
#include "items/MeshOperations.h"

namespace {

// A small project: four nodes, a quadrilateral skin (with its front and back
// face sets), a spar line and a vertex set; an isotropic and an orthotropic
// material with a property and a structure each, loads and constraints.
struct Fixture {
    // The constructor below runs the operations on this project before it stores them in the list,
    // so a test gets operations whose output sets already exist in the mesh. The report needs the
    // two together: the list gives the outputs, the project their names and sizes.
    ProjectData project;
    MeshOperationList operations;

    Fixture() {
        // A new ProjectData has no library object, so one must be put in place before the first
        // operation adds elements.
        project.Mesh().library.reset(Lattisor::CreateLattisor());
        const LogLine quiet = [](const std::string&) {};
        // Runs an operation first and only then moves it into the list, because the pointer is
        // empty after the move. The order of the calls matters twice: later operations use the
        // nodes made by earlier ones, and the report numbers the operations in list order.
        auto run = [&](std::unique_ptr<MeshItem> operation) {
            operation->ExecuteMeshOperation(project, quiet);
            operations.operations.push_back(std::move(operation));
        };
        auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
        // Each row is an ID followed by x, y and z. The four points are the corners of a unit
        // square in the plane z = 0, counter-clockwise.
        nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}};
        run(std::move(nodes));
        auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
        // One row makes one element, which is why the report shows the surface set and both face
        // sets with a count of 1.
        skin->rows = {{1, 4, {1, 2, 3, 4}}};  // nodes by ID
        run(std::move(skin));
        auto spar = std::make_unique<MeshItemCreateLineElements>("spar");
        spar->rows = {{1, {1, 2}}};
        run(std::move(spar));
        auto corner = std::make_unique<MeshItemCreateVertexElementSet>("corner");
        // No vertex above has ID 0, so this number is an index from zero and not an ID.
        corner->members = {0};
        run(std::move(corner));

        const MeshData& mesh = std::as_const(project).Mesh();
        // Set ids are handed out while the operations run, so they are looked up by name here
        // instead of being written down as numbers.
        const int skinSet = FindSetIdByName(mesh.surfaceSets, "skin");
        const int sparSet = FindSetIdByName(mesh.lineSets, "spar");
        const int frontSet = FindSetIdByName(mesh.faceSets, "skin.front");
        // A lookup without a match gives -1. Checking here shows a failed operation at its cause,
        // not only as a difference somewhere in the report text.
        EXPECT_GE(skinSet, 0);
        EXPECT_GE(sparSet, 0);

        MaterialDef alu{"alu"};
        MaterialDef ply{"ply"};
        ply.orthotropic = true;
        // The report prints these nine values in array order after the word "orthotropic", without
        // trailing zeros: 135000.0 becomes 135000.
        const double constants[9] = {135000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, 5000.0, 5000.0, 3100.0};
        std::copy(constants, constants + 9, ply.orthotropicConstants);
        // The report groups definitions by kind, not by the order of these calls: the solid
        // property is stored after the beam property but is listed before it.
        EXPECT_TRUE(project.materials.Put(10, std::move(alu)));
        EXPECT_TRUE(project.materials.Put(11, std::move(ply)));
        // The second value is the material id, and it decides what the structures print later.
        // Property 20 leads to the orthotropic material 11 and property 21 to the isotropic
        // material 10, while property 23 names id 99, which is stored nowhere.
        EXPECT_TRUE(project.shellProperties.Put(20, ShellPropertyDef{"laminate", 11, 2.0}));
        EXPECT_TRUE(project.shellProperties.Put(21, ShellPropertyDef{"sheet", 10, 1.5}));
        EXPECT_TRUE(project.beamProperties.Put(22, BeamPropertyDef{"tube", 11, {}}));
        EXPECT_TRUE(project.solidProperties.Put(23, SolidPropertyDef{"block", 99}));

        // Structure 30 leads through property 20 to material 11, which is orthotropic, so its
        // direction and angle are printed. Structure 31 leads through property 21 to material 10,
        // so its angle of 15 must not appear in the report.
        ShellStructureDef wingSkin{"wing_skin", 20, skinSet, {0.0, 1.0, 0.0}, 30.0};
        ShellStructureDef plain{"plain", 21, skinSet, {1.0, 0.0, 0.0}, 15.0};
        EXPECT_TRUE(project.shellStructures.Put(30, std::move(wingSkin)));
        EXPECT_TRUE(project.shellStructures.Put(31, std::move(plain)));
        // Property 22 names the orthotropic material, so the angle -12.5 is printed. For a beam
        // the direction vector stays out of the text.
        EXPECT_TRUE(project.beamStructures.Put(32, BeamStructureDef{"spar_cap", 22, sparSet, {0, 0, 1}, -12.5}));
        // Its property names a material that does not exist: no extras; its
        // set is gone: the missing-set text.
        EXPECT_TRUE(project.solidStructures.Put(33, SolidStructureDef{"fitting", 23, 7, {1, 0, 0}, {0, 1, 0}}));
        EXPECT_TRUE(project.boundaries.Put(34, BoundaryDef{"panels", frontSet}));
        // Each inner pair of braces is one default row, so this record is reported with 2 entries.
        // The force and pressure records below are counted the same way, with 1 and 3 rows.
        EXPECT_TRUE(project.constraints.Put(35, ConstraintDef{"root", {{}, {}}}));
        EXPECT_TRUE(project.mpcs.Put(36, MpcDef{"rbe"}));
        EXPECT_TRUE(project.forces.Put(37, ForceDef{"tip", {{}}}));
        EXPECT_TRUE(project.pressures.Put(38, PressureDef{"lift", {{}, {}, {}}}));
        GravityDef gravity{"g"};
        // Only two components are set. The third keeps its default of -9810, so the line reads
        // "0.5, 1e-07, -9810", and the small value also checks the exponent form.
        gravity.acceleration[0] = 0.5;
        gravity.acceleration[1] = 1e-07;
        EXPECT_TRUE(project.gravityLoads.Put(39, std::move(gravity)));
    }
};

// The part of the report between the header and the task section, shared by the tests that compare
// whole reports on this fixture. An operation's own set stands twice below the operation but once
// under "Sets", and numbering starts at 1. A change to the fixture's sets or definitions must be
// repeated here by hand.
const char* const kProjectPart =
    "\nMesh operations: 4\n"
    "  1. nodes\n"
    "       vertex set 'nodes' (4)\n"
    "       vertex set 'nodes' (4)\n"
    "  2. skin\n"
    "       surface set 'skin' (1)\n"
    "       surface set 'skin' (1)\n"
    "       face set 'skin.front' (1)\n"
    "       face set 'skin.back' (1)\n"
    "  3. spar\n"
    "       line set 'spar' (1)\n"
    "       line set 'spar' (1)\n"
    "  4. corner\n"
    "       vertex set 'corner' (1)\n"
    "       vertex set 'corner' (1)\n"
    "\nMesh\n"
    "  vertices: 4\n"
    "  line elements: 1\n"
    "  surface elements: 1\n"
    "  volume elements: 0\n"
    "\nSets\n"
    "  vertex set 'nodes' (4)\n"
    "  vertex set 'corner' (1)\n"
    "  line set 'spar' (1)\n"
    "  surface set 'skin' (1)\n"
    "  face set 'skin.front' (1)\n"
    "  face set 'skin.back' (1)\n"
    "\nModel\n"
    "  material 'alu'\n"
    "  material 'ply': orthotropic 135000 9000 9000 0.3 0.3 0.45 5000 5000 3100\n"
    "  shell property 'laminate'\n"
    "  shell property 'sheet'\n"
    "  solid property 'block'\n"
    "  beam property 'tube'\n"
    "  shell structure 'wing_skin': surface set 'skin' (1), reference direction (0, 1, 0), material angle 30\n"
    "  shell structure 'plain': surface set 'skin' (1)\n"
    "  solid structure 'fitting': volume set missing set (id 7)\n"
    "  beam structure 'spar_cap': line set 'spar' (1), material angle -12.5\n"
    "  boundary 'panels': face set 'skin.front' (1)\n"
    "  constraint 'root': 2 entries\n"
    "  multi point constraint 'rbe'\n"
    "  force 'tip': 1 entries\n"
    "  pressure 'lift': 3 entries\n"
    "  gravity 'g': 0.5, 1e-07, -9810\n";

// The folders are cut from the path and the two UTF-8 bytes of the accented letter stay as they
// are. The escape \xA9 ends before the "s" because that is no hexadecimal digit. The last argument
// holds the warnings first and then the errors.
TEST(ProjectCheckReport, AProjectWithoutTasksIsReportedCharacterForCharacter) {
    Fixture f;
    const std::string report =
        BuildProjectCheckReport("/data/wings/r\xC3\xA9sultat.tarvolen", f.project, f.operations, {}, false, {2, 1});
    // The first literal is made a std::string because two character pointers cannot be joined with
    // +.
    EXPECT_EQ(report, std::string("Tarvolen check report\nProject: r\xC3\xA9sultat.tarvolen\n") + kProjectPart +
                          "\nTasks: 0\n"
                          "\nLog: 2 warnings, 1 errors\n");
}

TEST(ProjectCheckReport, OutputsOfDeletedSetsAndUnknownKindsAreNamedSo) {
    Fixture f;
    // The last operation in the list is "corner", so the two added outputs follow its own lines
    // and come directly before the mesh section.
    MeshItem& corner = *f.operations.operations.back();
    // No face set has the id 41, so the report falls back to the kind and the number.
    corner.outputSets.push_back({41, SetKind::Face});
    // The id 0 is the first one a set map hands out, so it is the kind 9, which names no map, that
    // leads to "unknown output".
    corner.outputSets.push_back({0, 9});
    const std::string report = BuildProjectCheckReport("p.tarvolen", f.project, f.operations, {}, false, {});
    // The searched text runs on to the "Mesh" heading, so an extra line after the two added
    // outputs would fail the test as well.
    EXPECT_NE(report.find("  4. corner\n"
                          "       vertex set 'corner' (1)\n"
                          "       vertex set 'corner' (1)\n"
                          "       face set missing set (id 41)\n"
                          "       unknown output\n"
                          "\nMesh\n"),
              std::string::npos)
        << report;
}

TEST(ProjectCheckReport, TheEmptyProjectOfAProjectNotFoundHasEverySection) {
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    // With a library object but no content the section headings still appear, each with zero
    // counts or no lines below it.
    EXPECT_EQ(BuildProjectCheckReport("missing.tarvolen", project, MeshOperationList{}, {}, false, {0, 1}),
              EmptyProjectReport("missing.tarvolen") + "\nLog: 0 warnings, 1 errors\n");

    // Without a library object the report ends after one line. Not even the log counts follow,
    // although run details are asked for here.
    ProjectData withoutLibrary;
    EXPECT_EQ(BuildProjectCheckReport("/x/p.tarvolen", withoutLibrary, MeshOperationList{}, {}, true, {}),
              "Tarvolen check report\nProject: p.tarvolen\nNo lattisor\n");
}

// Two tasks with results: a structural one whose results are all kinds the
// details cover, and a disabled one with a result of each other kind.
std::vector<TaskReportEntry> TasksWithResults() {
    // Only the sizes of the two element lists matter here: they give the line "drawn thick: 3
    // shells, 1 beams".
    auto geometry = std::make_shared<ResultGeometry>();
    geometry->thickModel = std::make_shared<ThickModel>();
    geometry->thickModel->shellElements.resize(3);
    geometry->thickModel->beamElements.resize(1);

    auto vonMises = std::make_shared<FieldResult>();
    vonMises->name = "Von Mises Stress";
    // Two labels give "2 cases" in the details.
    vonMises->cases.labels = {"lc1", "lc2"};
    // The stored minimum and maximum are left at their defaults, so the expected range "-1 to 7"
    // can only come from these values. The three lists below each add a range line of their own,
    // and 0.1f prints as 0.100000001 because nine significant digits are shown.
    vonMises->values = {2.5f, -1.0f, 1.0f / 3.0f, 7.0f};
    vonMises->secondValues = {0.1f};
    vonMises->pointValues = {4.0f, 3.0f};
    vonMises->pointSecondValues = {-2.0f};
    vonMises->geometry = geometry;
    auto empty = std::make_shared<FieldResult>();
    // With neither labels nor values this field is still reported, as "1 cases, 0 to 0".
    empty->name = "Stress 11";

    auto curve = std::make_shared<Curve2DResult>();
    curve->name = "Lift";
    curve->x = {0.0, 0.5, 1.0};
    // The summary gives the first and last value in order and then the range: first 3, last 1e-10,
    // -0.125 to 3.
    curve->y = {3.0, -0.125, 1e-10};
    auto onlyX = std::make_shared<Curve2DResult>();
    onlyX->name = "Span";
    // This curve has no y values, so the report gives its number of points but no summary and no
    // data rows.
    onlyX->x = {1.0, 2.0};

    auto extremes = std::make_shared<TableResult>();
    extremes->title = "Shell Stress Extremes";
    extremes->columnLabels = {"min", "max"};
    extremes->rowLabels = {"wing_skin", "spar_cap"};
    // A row is printed as far as values are stored, so "spar_cap" shows only 3 and is not filled
    // up with a zero.
    extremes->values = {-1.5, 0.1, 3.0};  // the second row stops after its first value
    auto modes = std::make_shared<TableResult>();
    modes->title = "Modal Spectrum Table";
    modes->columnLabels = {"f"};
    modes->rowLabels = {"1"};
    // The expected details give only the size of this table and leave out its row.
    modes->values = {12.0};

    TaskReportEntry statics;
    statics.name = "Static 1";
    statics.deformations = {std::make_shared<DeformationData>()};
    // The null entry counts towards "3 field" but gets no detail line, so the report has to skip
    // it before reading a name.
    statics.fields = {vonMises, nullptr, empty};
    statics.curves = {curve, onlyX};
    statics.tables = {extremes, modes};

    TaskReportEntry flutter;
    flutter.name = "Flutter";
    // This puts "(disabled)" on the task's line. Its results are counted all the same.
    flutter.enabled = false;
    auto wake = std::make_shared<MeshResult>();
    wake->name = "Wake Strength";
    wake->faceVertexCounts = {3};
    // Three numbers per point, so nine numbers make the one triangle.
    wake->points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    wake->values = {-2, 5, 1};
    flutter.meshes = {wake};
    // The null pointer is counted here too, which gives "2 3D curve".
    flutter.curves3D = {std::make_shared<Curve3DResult>(), nullptr};
    flutter.bands = {std::make_shared<BandResult>()};

    TaskReportEntry idle;
    idle.name = "Buckling";
    // The entries are copied but hold shared pointers, so copies of them refer to the same result
    // objects.
    return {statics, flutter, idle};
}

// A task whose last run was stopped or failed says so on its line, and
// results that such a run kept are marked partial.
TEST(ProjectCheckReport, StoppedAndFailedRunsAndPartialResultsAreNamed) {
    Fixture f;
    std::vector<TaskReportEntry> tasks = TasksWithResults();
    // With results present the partial mark decides the wording: the line speaks of "stopped or
    // failed" and does not repeat lastRun. Only a task without results, such as the third one,
    // names what its last run did.
    tasks[0].partial = true;
    tasks[0].lastRun = "stopped";
    tasks[2].lastRun = "failed";
    const std::string report = BuildProjectCheckReport("p.tarvolen", f.project, f.operations, tasks, false, {0, 0});
    EXPECT_NE(report.find("  'Static 1': 1 deformations, 3 field, 0 mesh, 2 curve, 0 3D curve, 0 band, 2 table "
                          "results (partial: the run was stopped or failed)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  'Buckling': no results (its last run failed)\n"), std::string::npos) << report;

    // A check that was to run the tasks and ran none: the stored results say so.
    for (TaskReportEntry& task : tasks) task = {task.name, task.enabled, task.deformations, task.fields, task.meshes,
                                                task.curves, task.curves3D, task.bands, task.tables, false, "", true};
    // The loop has rebuilt each entry from its own members, with partial off, lastRun empty and
    // the last member set to true. The values are given by position, so a member inserted into
    // TaskReportEntry changes what they mean.
    const std::string stored = BuildProjectCheckReport("p.tarvolen", f.project, f.operations, tasks, true, {0, 1});
    EXPECT_NE(stored.find("  'Static 1': 1 deformations, 3 field, 0 mesh, 2 curve, 0 3D curve, 0 band, 2 table "
                          "results (stored, not re-run)\n"),
              std::string::npos)
        << stored;
    // A task without results does not get the "stored" mark, as there is nothing stored to speak
    // of.
    EXPECT_NE(stored.find("  'Buckling': no results\n"), std::string::npos) << stored;
}

TEST(ProjectCheckReport, TasksAreCountedAndWithRunDetailsTheirNumbersShown) {
    Fixture f;
    // The same entries are reported twice, first with the run details switched off and then on, so
    // the difference between the two texts is exactly what the flag adds.
    const std::vector<TaskReportEntry> tasks = TasksWithResults();
    const std::string head = std::string("Tarvolen check report\nProject: p.tarvolen\n") + kProjectPart;
    const std::string counts =
        "\nTasks: 3\n"
        "  'Static 1': 1 deformations, 3 field, 0 mesh, 2 curve, 0 3D curve, 0 band, 2 table results\n";
    // Kept apart from the counts of the first task because, with details on, that task's detail
    // lines go in between.
    const std::string others =
        "  'Flutter' (disabled): 0 deformations, 0 field, 1 mesh, 0 curve, 2 3D curve, 1 band, 0 table results\n"
        "  'Buckling': no results\n";

    EXPECT_EQ(BuildProjectCheckReport("p.tarvolen", f.project, f.operations, tasks, false, {0, 0}),
              head + counts + others + "\nLog: 0 warnings, 0 errors\n");

    // Details follow the line of the task they belong to, while the data points come in a section
    // of their own after the last task. There a curve is named by task and curve, since two tasks
    // may have curves of the same name.
    EXPECT_EQ(BuildProjectCheckReport("p.tarvolen", f.project, f.operations, tasks, true, {1, 0}),
              head + counts +
                  "      drawn thick: 3 shells, 1 beams\n"
                  "      field 'Von Mises Stress': 2 cases, -1 to 7\n"
                  "        element minima: 0.100000001 to 0.100000001\n"
                  "        at the stress points: 3 to 4\n"
                  "        averaged at the nodes: -2 to -2\n"
                  "      field 'Stress 11': 1 cases, 0 to 0\n"
                  "      curve 'Lift': 3 points, first 3, last 1e-10, -0.125 to 3\n"
                  "      curve 'Span': 2 points\n"
                  "      table 'Shell Stress Extremes': 2 rows, 2 columns\n"
                  "        wing_skin: -1.5 0.100000001\n"
                  "        spar_cap: 3\n"
                  "      table 'Modal Spectrum Table': 1 rows, 1 columns\n"
                  "  'Flutter' (disabled): 0 deformations, 0 field, 1 mesh, 0 curve, 2 3D curve, 1 band, 0 table results\n"
                  "  'Buckling': no results\n"
                  "\nCurve data\n"
                  "  'Static 1' / 'Lift': 3 points\n"
                  "    0 3\n"
                  "    0.5 -0.125\n"
                  "    1 1e-10\n"
                  "  'Static 1' / 'Span': 2 points\n"
                  "\nLog: 1 warnings, 0 errors\n");
}

}  // namespace
