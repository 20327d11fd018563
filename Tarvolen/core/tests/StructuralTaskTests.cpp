// The structural task types run on their workers from models built in code:
// the natural frequencies and linear buckling tasks beside the linear static
// one. A stiffened panel solved by all three tasks equals the same model
// solved by ZeltoSolver from a deck; a simply supported plate meets its closed
// forms; a buckling task whose loads reach nothing says so before solving.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <thread>

#include <unistd.h>

#include "DeckRun.h"
#include "DocumentFixtures.h"
#include "TaskRunSupport.h"
#include "document/ProjectData.h"
#include "items/ItemLists.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFile.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/LoadCaseLogic.h"
#include "tasks/NaturalFrequenciesTask.h"

namespace {

using namespace fixtures;

// One isotropic material for the panels: the Panel constructor puts it into the project, Deck()
// writes it out, and the plate's closed forms use it, so all sides of a comparison change
// together. The units are N, mm, tonne and second, so frequencies come out in Hz.
constexpr double kE = 70000.0, kNu = 0.3, kRho = 2.7e-9;

// A flat plate in z = 0 of nx x ny quadrilaterals over a x b, optionally
// stiffened by a blade of height h and nz rows along its centre line y = b/2
// (ny even). Vertex index of plate node (i, j): j * (nx + 1) + i.
struct Panel {
    // Tasks run on this project by reference from a worker, so a Panel must stay alive until
    // WaitForRun has returned.
    ProjectData project;
    int nx, ny, nz;
    double a, b, h;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 4>> quads;
    // Runs parallel to quads. The same number sorts a face into its surface set and names its
    // PROPERTY in the deck; the project's own shell property IDs are 2 and 3 instead.
    std::vector<int> quadProperty;  // 1 skin, 2 blade
    // The IDs under which Constrain() and Load() store their items and by which SelectedTask()
    // chooses them. The zero force case further down writes 30 out, so it has to follow forceId.
    int constraintId = 20, forceId = 30;

    // Builds points and quads first, then copies them into the project's mesh, so that Deck() can
    // write the same geometry later. An odd ny would tilt a blade: with ny = 5 and b = 150 its
    // root row is 5 / 2 = 2, at y = 60, while its upper rows stand at y = 75.
    Panel(int nx_, int ny_, double a_, double b_, double skin, int nz_ = 0, double h_ = 0.0, double blade = 0.0)
        : nx(nx_), ny(ny_), nz(nz_), a(a_), b(b_), h(h_) {
        // The x index runs fastest; Node() and the corner arithmetic below depend on this order.
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) points.push_back({a * i / nx, b * j / ny, 0.0});
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // The lower left corner of the cell; the four corners then go round it in one
                // sense. With nx = 12 the first cell is 0, 1, 14, 13.
                const int c = j * (nx + 1) + i;
                quads.push_back({c, c + 1, c + nx + 2, c + nx + 1});
                quadProperty.push_back(1);
            }
        // The index of the blade's first own vertex, 13 * 7 = 91 for a 12 x 6 skin. The rows start
        // at k = 1 because row 0 is the skin's centre line, which already has its vertices.
        const int first = static_cast<int>(points.size());
        for (int k = 1; k <= nz; ++k)
            for (int i = 0; i <= nx; ++i) points.push_back({a * i / nx, b / 2, h * k / nz});
        // The vertex of blade column i in row k. Row 0 gives back the skin's own nodes, so blade
        // and skin are joined by shared nodes and need no coupling. For the 12 x 6 skin, column 0
        // goes 39, 91, 104 from root to tip.
        auto blade_ = [&](int i, int k) { return k == 0 ? Node(i, ny / 2) : first + (k - 1) * (nx + 1) + i; };
        for (int k = 0; k < nz; ++k)
            for (int i = 0; i < nx; ++i) {
                quads.push_back({blade_(i, k), blade_(i + 1, k), blade_(i + 1, k + 1), blade_(i, k + 1)});
                quadProperty.push_back(2);
            }
        MeshData& mesh = project.Mesh();
        // Here mesh is a reference, so this replaces the project's own mesh. It has to start empty
        // because the face numbers and vertex IDs used below count from its first entry.
        mesh = EmptyMesh();
        AddVertices(mesh, points);
        std::vector<int> skinFaces, bladeFaces;
        // The sets hold q as the face index, which relies on the faces being added in the order of
        // quads. The deck numbers the same quadrilateral q + 1.
        for (std::size_t q = 0; q < quads.size(); ++q) {
            AddQuad(mesh, quads[q][0], quads[q][1], quads[q][2], quads[q][3]);
            (quadProperty[q] == 1 ? skinFaces : bladeFaces).push_back(static_cast<int>(q));
        }
        MaterialDef material;
        material.youngsModulus = kE, material.poissonsRatio = kNu, material.density = kRho;
        EXPECT_TRUE(project.materials.Put(1, std::move(material)));
        ShellPropertyDef skinProperty{"skin", 1, skin};
        EXPECT_TRUE(project.shellProperties.Put(2, std::move(skinProperty)));
        ShellStructureDef skinStructure;
        skinStructure.name = "skin";
        skinStructure.shellPropertyId = 2;
        skinStructure.surfaceSetId = AddSet(mesh, SetKind::Surface, "skin", skinFaces);
        EXPECT_TRUE(project.shellStructures.Put(4, std::move(skinStructure)));
        // A flat plate gets neither the blade's property nor its structure; Structures() tests the
        // same condition, so a task is not given ID 5 where nothing is stored under it.
        if (nz > 0) {
            EXPECT_TRUE(project.shellProperties.Put(3, ShellPropertyDef{"blade", 1, blade}));
            ShellStructureDef bladeStructure;
            bladeStructure.name = "blade";
            bladeStructure.shellPropertyId = 3;
            bladeStructure.surfaceSetId = AddSet(mesh, SetKind::Surface, "blade", bladeFaces);
            EXPECT_TRUE(project.shellStructures.Put(5, std::move(bladeStructure)));
        }
    }

    int Node(int i, int j) const { return j * (nx + 1) + i; }
    // Turns an index into points into the mesh ID that constraint and force rows carry. Deck()
    // undoes it: index 12 has ID 1013 and becomes deck node 1013 - 1000 = 13.
    int VertexId(int index) const { return 1001 + index; }
    std::vector<int> Structures() const { return nz > 0 ? std::vector<int>{4, 5} : std::vector<int>{4}; }

    void Constrain(const std::vector<ConstraintRow>& rows) {
        EXPECT_TRUE(project.constraints.Put(constraintId, ConstraintDef("supports", rows)));
    }
    // Stores under the same ID at each call. The buckling test with several cases calls it once
    // per case on one panel and needs the new rows to replace the former ones.
    void Load(const std::vector<ForceRow>& rows) { EXPECT_TRUE(project.forces.Put(forceId, ForceDef("load", rows))); }

    // The same model as a ZeltoSolver deck (node ID = vertex index + 1).
    std::string Deck(const std::vector<ConstraintRow>& constraints, const std::vector<ForceRow>& forces,
                     double skin, double blade, const std::string& taskLine) const {
        std::ostringstream deck;
        // Seventeen significant digits bring a double back unchanged from text. The stream's
        // default of six would round the model by amounts close to the 1e-5 tolerances of the
        // comparisons.
        deck.precision(17);
        deck << "MATERIAL, 1, " << kE << ", " << kNu << ", " << kRho << "\n";
        deck << "PROPERTY, 1, SHELL_SECTION, 1, " << skin << "\n";
        // The panel does not keep its thicknesses, so the caller must pass the ones it was built
        // with; otherwise the deck describes a different structure. The blade's line is left out
        // when there is no blade, as no element then refers to it.
        if (nz > 0) deck << "PROPERTY, 2, SHELL_SECTION, 1, " << blade << "\n";
        for (std::size_t v = 0; v < points.size(); ++v)
            deck << "NODE, " << v + 1 << ", " << points[v][0] << ", " << points[v][1] << ", " << points[v][2] << "\n";
        for (std::size_t q = 0; q < quads.size(); ++q)
            deck << "ELEMENT, " << q + 1 << ", QUAD, " << quadProperty[q] << ", " << quads[q][0] + 1 << ", "
                 << quads[q][1] + 1 << ", " << quads[q][2] + 1 << ", " << quads[q][3] + 1 << "\n";
        for (const ConstraintRow& c : constraints) {
            // The target is read as a mesh vertex ID without a look at its kind, so the rows given
            // to Deck() must be node rows.
            deck << "CONSTRAINT, " << c.target - 1000;
            // Bit k of the mask stands for degree of freedom k + 1: mask 7 is written as 1, 2, 3,
            // mask 36 as 3, 6, and mask 63 as all six.
            for (int k = 0; k < 6; ++k)
                if (c.dofMask & (1 << k)) deck << ", " << k + 1;
            deck << "\n";
        }
        for (const ForceRow& f : forces) {
            deck << "FORCE, 1, " << f.target - 1000;
            for (double c : f.components) deck << ", " << c;
            deck << "\n";
        }
        deck << taskLine << "\n";
        return deck.str();
    }
};

ConstraintRow NodeConstraint(int vertexId, int mask) { return {TargetKind::Node, vertexId, mask}; }
// Sets the x and z forces alone; the other components and the target kind stay as ForceRow's
// defaults leave them.
ForceRow NodeForce(int vertexId, double fx, double fz) {
    ForceRow row;
    row.target = vertexId;
    row.components[0] = fx;
    row.components[2] = fz;
    return row;
}

// Makes a task that uses all of the panel's structures and its supports, chosen by ID. Without
// withLoad the load selection stays empty, which suits a modal task and a test that fills in its
// own choice. The items themselves are looked up in the project given to the run.
template <class Task>
std::shared_ptr<Task> SelectedTask(const Panel& panel, bool withLoad) {
    auto task = std::make_shared<Task>("task", 0);
    task->selection.selectedShellStructures = panel.Structures();
    task->selection.selectedConstraints = {panel.constraintId};
    if (withLoad) {
        // The static task keeps its forces per load case, a list of lists, so one case with one
        // force is {{30}}; the other tasks that take loads have one flat list, {30}.
        if constexpr (std::is_same_v<Task, TasksItemLsa>)
            task->selection.loadCaseForces = {{panel.forceId}};
        else
            task->selection.selectedForces = {panel.forceId};
    }
    return task;
}

// A directory for the decks and what the solver writes beside them. The process ID keeps test
// processes that run at the same time apart, and the destructor removes the directory also when an
// ASSERT leaves the test early. It must be declared before the deck runs that use it.
struct DeckDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tarvolen_structural_tasks_" + std::to_string(::getpid()));
    DeckDir() { std::filesystem::create_directories(path); }
    ~DeckDir() { std::filesystem::remove_all(path); }
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path goes to a solver run.
        std::ofstream(path / name) << text;
        return path / name;
    }
};

// Reads the first column of the given row, counted from zero, in the table with this title. A
// missing table is recorded with ADD_FAILURE, because the ASSERT macros cannot be used in a
// function that returns a value, and 0.0 lets the caller go on.
double Eigen(const TasksItem& task, const std::string& title, std::size_t row) {
    for (const auto& table : task.Results().tables)
        if (table && table->title == title) return TableCell(*table, row, 0);
    ADD_FAILURE() << "no table " << title;
    return 0.0;
}

// A blade-stiffened panel clamped at x = 0, pressed along x and pushed in z
// at x = a: the three tasks against ZeltoSolver on the same deck.
TEST(StructuralTasks, AStiffenedPanelSolvedByTheThreeTasksEqualsZeltoSolverOnTheSameDeck) {
    constexpr double skin = 2.0, blade = 3.0;
    // Elements of 25 x 25 mm in the skin and 25 x 15 mm in the blade; ny = 6 puts the blade's root
    // on row 3, at y = 75. That makes 91 skin and 26 blade vertices, 117 in all.
    Panel panel(12, 6, 300.0, 150.0, skin, 2, 30.0, blade);
    std::vector<ConstraintRow> clamp;
    for (int j = 0; j <= panel.ny; ++j) clamp.push_back(NodeConstraint(panel.VertexId(panel.Node(0, j)), 63));
    // The blade's own nodes at x = 0, indices 91 and 104. The root is not repeated, since the loop
    // over the skin's edge has clamped it already.
    for (int k = 1; k <= panel.nz; ++k)
        clamp.push_back(NodeConstraint(panel.VertexId(static_cast<int>((panel.ny + 1) * (panel.nx + 1)) +
                                                      (k - 1) * (panel.nx + 1)),
                                       63));
    std::vector<ForceRow> tip;
    // Seven nodes with -100 N and 5 N each, together 700 N towards the clamp and 35 N sideways.
    // The compression along x is what gives the buckling task a positive factor; the blade's free
    // end carries no load of its own.
    for (int j = 0; j <= panel.ny; ++j) tip.push_back(NodeForce(panel.VertexId(panel.Node(panel.nx, j)), -100.0, 5.0));
    panel.Constrain(clamp);
    panel.Load(tip);
    DeckDir dir;

    auto statics = SelectedTask<TasksItemLsa>(panel, true);
    ASSERT_TRUE(statics->RunAsync(panel.project));
    auto lines = WaitForRun(*statics);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    validation::DeckRun staticDeck(dir.Write("static.dat", panel.Deck(clamp, tip, skin, blade, "TASK, LINEAR_STATIC")),
                                   dir.path);
    ASSERT_EQ(staticDeck.failure(), "") << staticDeck.log();
    // A reference into the static task's results, compared again with the buckling preload at the
    // end, so the task must live that long and not be run again in between.
    const DeformationData& u = *statics->Results().deformations.at(0);
    ASSERT_EQ(u.vertexIndices.size(), panel.points.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < u.vertexIndices.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            // Displacements lie three to a vertex in the order of vertexIndices, so the deck's
            // node is found through that list and not from i itself.
            const double reference = staticDeck.displacement(0, u.vertexIndices[i] + 1, k + 1);
            largest = std::max(largest, std::fabs(reference));
            // The absolute part of the tolerance is for references at or near zero, such as the
            // clamped nodes, where a relative bound alone would leave no room.
            EXPECT_NEAR(u.displacements[i * 3 + k], reference, 1e-5 * std::fabs(reference) + 1e-9)
                << "vertex " << u.vertexIndices[i] << " dof " << k + 1;
        }
    // Two solutions of zeros would pass the comparison above; this makes sure that the panel has
    // really moved.
    EXPECT_GT(largest, 1e-3);

    auto modes = SelectedTask<TasksItemNfa>(panel, false);
    modes->numModes = 5;
    // Replaces the default limit of 100 Hz and matches the last 0 of the deck's task line, so that
    // both sides look for the same five modes.
    modes->upperFrequency = 0.0;
    ASSERT_TRUE(modes->RunAsync(panel.project));
    lines = WaitForRun(*modes);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    validation::DeckRun modalDeck(
        dir.Write("modes.dat", panel.Deck(clamp, {}, skin, blade, "TASK, NATURAL_FREQUENCIES, 5, 0, 0")), dir.path);
    ASSERT_EQ(modalDeck.failure(), "") << modalDeck.log();
    ASSERT_EQ(modes->Results().resultCaseNames.size(), 5u);
    for (int m = 0; m < 5; ++m)
        EXPECT_NEAR(Eigen(*modes, "Modal Spectrum Table", m), modalDeck.value("FREQUENCY", {std::to_string(m + 1)}),
                    1e-5 * Eigen(*modes, "Modal Spectrum Table", m))
            << "mode " << m + 1;
    ASSERT_EQ(modes->Results().bands.size(), 1u);
    EXPECT_EQ(modes->Results().bands[0]->name, "Eigenfrequencies Spectrum");
    ASSERT_EQ(modes->Results().deformations.size(), 1u);
    EXPECT_EQ(modes->Results().deformations[0]->name, "Eigenvector");
    // One deformation holds all modes one after another: 117 vertices * 3 components * 5 modes =
    // 1755 numbers.
    EXPECT_EQ(modes->Results().deformations[0]->displacements.size(), panel.points.size() * 3 * 5);
    EXPECT_EQ(modes->Results().deformations[0]->cases.kind, ResultCaseList::Modes);

    auto buckling = SelectedTask<TasksItemBck>(panel, true);
    // Takes away the default limit of 10, as the deck's last 0 does. The number of modes stays at
    // its default of 3, which the deck line has to spell out.
    buckling->upperEigenvalue = 0.0;
    ASSERT_TRUE(buckling->RunAsync(panel.project));
    lines = WaitForRun(*buckling);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    validation::DeckRun bucklingDeck(
        dir.Write("buckling.dat", panel.Deck(clamp, tip, skin, blade, "TASK, LINEAR_BUCKLING, 3, 0, 0")), dir.path);
    ASSERT_EQ(bucklingDeck.failure(), "") << bucklingDeck.log();
    ASSERT_EQ(buckling->Results().resultCaseNames.size(), 3u);
    for (int m = 0; m < 3; ++m) {
        const double reference = bucklingDeck.value("BUCKLING", {std::to_string(m + 1)});
        EXPECT_NEAR(Eigen(*buckling, "Buckling Eigenvalue Table", m), reference, 1e-5 * std::fabs(reference))
            << "mode " << m + 1;
    }
    // A positive first factor means that the load buckles the panel in the direction it is
    // applied, not reversed.
    EXPECT_GT(Eigen(*buckling, "Buckling Eigenvalue Table", 0), 0.0);
    // Mode shapes, their magnitudes, the preload displacement (equal to the
    // static solution of the same load), its magnitude and stresses.
    ASSERT_EQ(buckling->Results().deformations.size(), 2u);
    EXPECT_EQ(buckling->Results().deformations[0]->name, "Eigenvector");
    EXPECT_EQ(buckling->Results().deformations[0]->cases.bucklingModes, 1);
    EXPECT_EQ(buckling->Results().deformations[1]->name, "Preload displacement");
    const DeformationData& preload = *buckling->Results().deformations[1];
    ASSERT_EQ(preload.displacements.size(), u.displacements.size());
    // The bound is measured by the largest static displacement, because a relative bound on each
    // component would be too strict for those close to zero.
    for (std::size_t i = 0; i < u.displacements.size(); ++i)
        EXPECT_NEAR(preload.displacements[i], u.displacements[i], 1e-5 * largest);
}

// A square plate, simply supported on its four edges: the lowest natural
// frequency (pi / 2) (2 / a^2) sqrt(D / (rho t)) and, pressed along x, the
// buckling load N = 4 pi^2 D / b^2 (plate buckling coefficient 4).
TEST(StructuralTasks, ASimplySupportedSquarePlateMeetsItsClosedForms) {
    constexpr int n = 16;
    // With a line load of 1 N/mm the buckling factor is itself the critical load per unit of
    // width.
    constexpr double a = 200.0, t = 2.0, N = 1.0;  // N/mm along the loaded edges
    Panel panel(n, n, a, a, t);
    std::vector<ConstraintRow> supports;
    std::vector<ForceRow> load;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const bool edge = i == 0 || j == 0 || i == n || j == n;
            // Bit 5, the rotation about z, is held at every node. The edges add z, the side x = 0
            // adds x, and a single corner adds y, which gives that corner 32 + 4 + 1 + 2 = 39.
            // This stops the rigid motions in the plane but lets the plate widen freely in y, so
            // the stress stays along x alone, as the coefficient 4 assumes.
            int mask = 32;  // the drilling rotation of a flat plate
            if (edge) mask |= 4;
            if (i == 0) mask |= 1;
            if (i == 0 && j == 0) mask |= 2;
            supports.push_back(NodeConstraint(panel.VertexId(panel.Node(i, j)), mask));
            if (i == n) {
                // Each node takes the load of the edge length next to it: 12.5 N inside and 6.25 N
                // at the two corners. The sum is 15 * 12.5 + 2 * 6.25 = 200 N, which is N * a.
                const double share = (j == 0 || j == n ? 0.5 : 1.0) * N * a / n;
                load.push_back(NodeForce(panel.VertexId(panel.Node(i, j)), -share, 0.0));
            }
        }
    panel.Constrain(supports);
    panel.Load(load);
    // The plate's bending stiffness, about 51 282 N mm here.
    const double D = kE * t * t * t / (12.0 * (1.0 - kNu * kNu));
    const double pi = std::numbers::pi;

    auto modes = SelectedTask<TasksItemNfa>(panel, false);
    modes->numModes = 1;
    modes->upperFrequency = 0.0;
    ASSERT_TRUE(modes->RunAsync(panel.project));
    auto lines = WaitForRun(*modes);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    // About 242 Hz, above the task's default upper limit of 100 Hz, which is why that limit was
    // set to 0. The 1 % allowed below is for the 16 x 16 mesh.
    const double f11 = pi / 2.0 * (2.0 / (a * a)) * std::sqrt(D / (kRho * t));
    EXPECT_NEAR(Eigen(*modes, "Modal Spectrum Table", 0), f11, 0.01 * f11);
    // A search backwards from position 0 can match at the start alone, so this tests the prefix
    // and leaves the digits of the frequency open.
    EXPECT_EQ(modes->Results().resultCaseNames.at(0).rfind("Mode 1 (f=", 0), 0u);

    auto buckling = SelectedTask<TasksItemBck>(panel, true);
    buckling->numModes = 1;
    buckling->upperEigenvalue = 0.0;
    ASSERT_TRUE(buckling->RunAsync(panel.project));
    lines = WaitForRun(*buckling);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    // About 50.6, again beyond the default upper limit, which is 10 for buckling factors.
    const double critical = 4.0 * pi * pi * D / (a * a) / N;
    EXPECT_NEAR(Eigen(*buckling, "Buckling Eigenvalue Table", 0), critical, 0.02 * critical);
}

// Loads chosen in a buckling task that put nothing into the solver: the run
// ends with its line before the solver is asked, and leaves no result.
TEST(StructuralTasks, ABucklingTaskWhoseLoadsReachNothingSaysSoAndSolvesNothing) {
    Panel panel(4, 2, 100.0, 50.0, 2.0);
    std::vector<ConstraintRow> clamp;
    for (int j = 0; j <= 2; ++j) clamp.push_back(NodeConstraint(panel.VertexId(panel.Node(0, j)), 63));
    panel.Constrain(clamp);
    // What is stored in the project (rows) and what the task selects (chosen) are kept apart, so
    // that a case can select a force that does not exist. The last field is the log line expected.
    struct Case {
        const char* what;
        std::vector<ForceRow> rows;
        std::vector<int> chosen;
        const char* line;
    };
    // The three ways to have no load: nothing selected; force 30 selected, but with all components
    // zero; and ID 99 selected, under which nothing is stored. The first gets a message of its
    // own, because there the user has not chosen anything yet.
    const Case cases[] = {
        {"no load chosen", {}, {}, "ERROR: No loads: add a force"},
        {"a zero force", {NodeForce(panel.VertexId(panel.Node(4, 1)), 0.0, 0.0)}, {30}, "ERROR: No load reaches"},
        {"a deleted force", {}, {99}, "ERROR: No load reaches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.Load(c.rows);
        auto task = SelectedTask<TasksItemBck>(panel, false);
        task->selection.selectedForces = c.chosen;
        // The run does start in each case: the refusal comes as a line in the log and not as a
        // false return.
        ASSERT_TRUE(task->RunAsync(panel.project));
        const auto lines = WaitForRun(*task);
        EXPECT_TRUE(HasLine(lines, c.line)) << Joined(lines);
        EXPECT_TRUE(task->Results().tables.empty());
        EXPECT_TRUE(task->Results().deformations.empty());
        EXPECT_TRUE(task->outOfDate);
    }
}

// A structure the supports leave free is refused, and the solver's message
// names the part by a node's mesh ID (the vertex IDs start at 1001), not by
// the solver's own index.
TEST(StructuralTasks, AFreeStructureIsRefusedNamingItsNodeByMeshId) {
    Panel panel(4, 2, 100.0, 50.0, 2.0);
    // Mask 7 holds the three translations of one corner node, so the whole panel can still turn
    // about it.
    panel.Constrain({NodeConstraint(panel.VertexId(panel.Node(0, 0)), 7)});
    panel.Load({NodeForce(panel.VertexId(panel.Node(4, 1)), 0.0, 1.0)});
    auto task = SelectedTask<TasksItemLsa>(panel, true);
    ASSERT_TRUE(task->RunAsync(panel.project));
    const auto lines = WaitForRun(*task);
    const std::string text = Joined(lines);
    EXPECT_EQ(text.find("numbered from zero"), std::string::npos) << text;
    const std::size_t at = text.find("The part with node ID ");
    ASSERT_NE(at, std::string::npos) << text;
    // Reads the digits that follow the phrase. Without a number there atoi gives 0, which fails
    // the lower bound below.
    const int id = std::atoi(text.c_str() + at + std::string("The part with node ID ").size());
    // Any node of the free part may be named, so the test accepts the panel's whole range, 1001 to
    // 1015. The solver's own numbers for 15 nodes would fall far below it.
    EXPECT_GE(id, panel.VertexId(0)) << text;
    EXPECT_LE(id, panel.VertexId(panel.Node(4, 2))) << text;
    EXPECT_TRUE(task->Results().deformations.empty());
}

// Clamped chains of beam elements with a 50 x 100 mm section (100 along z):
// 6000 of 10 mm, whose stiffness double precision can still solve, and 6000
// and 20 000 of 1 mm, which it cannot (the first is factorized, but its
// solution does not settle), each with a tip force of 1000 N along z; 300 of
// 1 mm pressed by 1e6 N along the chain for a buckling task (first factor
// about 6; its error bound, 1e-5, does not reach the digits the results are
// read to, and it solves without a warning), and 6000 of 10 mm pressed alike,
// whose preload is solved but
// whose eigenvalue solution the conditioning rules out (it ran for minutes
// and failed as "eigenvalue solver error 2"). The task log names the
// conditioning: a warning for the solved statics and preloads, an error for
// the solution of the 1 mm chains and for the eigenvalue solution of the
// 6000 of 10 mm, worded as ill-conditioning and never as a free motion (the
// chains are held).
TEST(StructuralTasks, IllConditionedChainsAreReportedInTheTaskLog) {
    // One chain and the outcome expected of it. The field warns is read for chains that solve; it
    // defaults to true, so just the short buckling chain has to set it.
    struct Case {
        int count;
        double length;
        bool buckling;
        bool solves;
        bool warns = true;
    };
    for (const Case& c : {Case{6000, 10.0, false, true}, Case{6000, 1.0, false, false}, Case{20000, 1.0, false, false},
                          Case{300, 1.0, true, true, false}, Case{6000, 10.0, true, false}}) {
        SCOPED_TRACE(c.count);
        ProjectData project;
        project.Mesh() = EmptyMesh();
        MeshData& mesh = project.Mesh();
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i <= c.count; ++i) points.push_back({c.length * i, 0.0, 0.0});
        AddVertices(mesh, points);
        std::vector<int> lines;
        // The line index i goes into the set, so the lines must be added to an empty mesh in this
        // order.
        for (int i = 0; i < c.count; ++i) {
            AddLine(mesh, i, i + 1);
            lines.push_back(i);
        }
        const int chainSet = AddSet(mesh, SetKind::Line, "chain", lines);
        MaterialDef steel{"steel", 210000.0, 0.3, 7.85e-9};
        EXPECT_TRUE(project.materials.Put(1, std::move(steel)));
        // The section's outline as y, z pairs, closed by repeating the first corner and centred on
        // the beam's axis: 50 wide and 100 high.
        EXPECT_TRUE(project.beamProperties.Put(
            2, BeamPropertyDef{"section", 1, {-25.0, -50.0, 25.0, -50.0, 25.0, 50.0, -25.0, 50.0, -25.0, -50.0}}));
        EXPECT_TRUE(project.beamStructures.Put(3, BeamStructureDef{"chain", 2, chainSet, {0, 0, 1}, 0.0}));
        EXPECT_TRUE(project.constraints.Put(4, ConstraintDef("clamp", {NodeConstraint(mesh.vertexIds[0], 63)})));
        // For the 300 mm chain the Euler load of a cantilever, pi^2 E I / (4 L^2) with the weaker
        // I = 100 * 50^3 / 12, is about 6.0e6 N. Against 1e6 N that gives the factor of 6, which
        // lies within the buckling task's default limit of 10.
        EXPECT_TRUE(project.forces.Put(
            5, ForceDef("tip", {c.buckling ? NodeForce(mesh.vertexIds.back(), -1e6, 0.0)
                                           : NodeForce(mesh.vertexIds.back(), 0.0, 1000.0)})));
        std::shared_ptr<TasksItem> task;
        if (c.buckling) {
            auto buckling = std::make_shared<TasksItemBck>("buckling", 0);
            buckling->selection.selectedBeamStructures = {3};
            buckling->selection.selectedConstraints = {4};
            buckling->selection.selectedForces = {5};
            task = buckling;
        } else {
            auto statics = std::make_shared<TasksItemLsa>("static", 0);
            statics->selection.selectedBeamStructures = {3};
            statics->selection.selectedConstraints = {4};
            statics->selection.loadCaseForces = {{5}};
            task = statics;
        }
        ASSERT_TRUE(task->RunAsync(project));
        const auto log = WaitForRun(*task);
        const std::string text = Joined(log);
        EXPECT_EQ(text.find("move freely"), std::string::npos) << text;
        if (c.solves) {
            // Compares the presence of the warning with warns, so the test fails also when a chain
            // that should solve quietly is warned about.
            EXPECT_EQ(HasLine(log, "WARNING: The stiffness matrix is ill-conditioned"), c.warns) << text;
            EXPECT_FALSE(HasLine(log, "ERROR")) << text;
        } else if (c.buckling) {
            // Both lines are expected in one log: the warning belongs to the preload, which is
            // solved, and the error to the eigenvalue solution that would follow it.
            EXPECT_TRUE(HasLine(log, "WARNING: The stiffness matrix is ill-conditioned")) << text;
            EXPECT_TRUE(HasLine(log, "ERROR: Problem running system solver: the stiffness matrix is too ill-conditioned "
                                     "for an eigenvalue solution: its condition number is estimated at "))
                << text;
            EXPECT_EQ(text.find("not converged"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(HasLine(log, "ERROR: Problem running system solver: the stiffness matrix is too ill-conditioned")) << text;
        }
    }
}

// A trailing load case without loads is refused by name before solving,
// instead of being read as zeros beyond the solver's load cases.
TEST(StructuralTasks, ALinearStaticLoadCaseWithoutLoadsIsRefusedByName) {
    Panel panel(4, 2, 100.0, 50.0, 2.0);
    std::vector<ConstraintRow> clamp;
    for (int j = 0; j <= 2; ++j) clamp.push_back(NodeConstraint(panel.VertexId(panel.Node(0, j)), 63));
    panel.Constrain(clamp);
    panel.Load({NodeForce(panel.VertexId(panel.Node(4, 1)), 0.0, 1.0)});
    auto task = SelectedTask<TasksItemLsa>(panel, true);
    // The four lists run in parallel, one entry per load case, so all of them get a second entry
    // here. The case 'lift' has a load, yet the whole run is refused for 'empty' and leaves no
    // deformation.
    task->selection.loadCaseNames = {"lift", "empty"};
    task->selection.loadCaseForces = {{panel.forceId}, {}};
    task->selection.loadCasePressures = {{}, {}};
    task->selection.loadCaseGravity = {{}, {}};
    ASSERT_TRUE(task->RunAsync(panel.project));
    const auto lines = WaitForRun(*task);
    EXPECT_TRUE(HasLine(lines, "ERROR: Load case 'empty' has no loads")) << Joined(lines);
    EXPECT_TRUE(task->Results().deformations.empty());
}

// Fixes the defaults that the tests above count on: they put 0 in place of the upper limits of 100
// and 10, and one leaves the 3 buckling modes as they are.
TEST(StructuralTasks, NewTasksStartFromTheSolverDefaultsAndNameTheirCases) {
    TasksItemNfa modes("natural_frequencies_1", 0);
    EXPECT_EQ(modes.numModes, 20);
    EXPECT_EQ(modes.lowerFrequency, 0.0);
    EXPECT_EQ(modes.upperFrequency, 100.0);
    EXPECT_TRUE(modes.eigenvectorsRequested && modes.eigenfrequenciesRequested);
    EXPECT_FALSE(modes.eigenvaluesRequested || modes.circularFrequenciesRequested);
    TasksItemBck buckling("linear_buckling_1", 1);
    EXPECT_EQ(buckling.numModes, 3);
    EXPECT_EQ(buckling.lowerEigenvalue, 0.0);
    EXPECT_EQ(buckling.upperEigenvalue, 10.0);
    EXPECT_TRUE(buckling.pressureLoadStiffness);
    // The index counts from zero and the name from one. Frequencies show six decimals, buckling
    // factors four significant digits: 2.345678 becomes 2.346 and 12345.6 becomes 1.235e+04.
    EXPECT_EQ(NaturalFrequencyCaseName(0, 12.5f), "Mode 1 (f=12.500000 Hz)");
    EXPECT_EQ(BucklingCaseName(0, 2.345678f), "Mode 1 (Eigenvalue=2.346)");
    EXPECT_EQ(BucklingCaseName(1, 12345.6f), "Mode 2 (Eigenvalue=1.235e+04)");
    ASSERT_NE(FindTaskType(0), nullptr);
    ASSERT_NE(FindTaskType(2), nullptr);
    EXPECT_NE(FindTaskType(0)->factory, nullptr);
    EXPECT_NE(FindTaskType(2)->factory, nullptr);
}

TEST(LoadCases, NamesAddRemoveAndRenameFollowTheirRules) {
    EXPECT_EQ(NextLoadCaseName({"LC1", "LC2"}), "LC3");
    // The expected names fit a count that starts at the number of cases plus one and goes up while
    // the name is taken: one case starts at LC2, which is free here, and two cases start at LC3,
    // which is taken in the next line and gives LC4. Gaps below the start are not filled.
    EXPECT_EQ(NextLoadCaseName({"LC3"}), "LC2");
    EXPECT_EQ(NextLoadCaseName({"lc2", "LC3"}), "LC4");
    EXPECT_EQ(NextLoadCaseName({}), "LC1");
    EXPECT_TRUE(EqualsIgnoreCase("Lift", "lIFT"));
    EXPECT_FALSE(EqualsIgnoreCase("Lift", "Lift "));
    EXPECT_FALSE(EqualsIgnoreCase("\xc3\x84", "\xc3\xa4")) << "only ASCII letters fold";

    ProjectData project;
    TasksItemLsa task("statics", 0);
    int changes = 0;
    task.onTaskChanged = [&] { ++changes; };
    // An old record: three force lists, two names, one pressure list.
    task.selection.loadCaseForces = {{1}, {2}, {3}};
    task.selection.loadCaseNames = {"up", "down"};
    task.selection.loadCasePressures = {{4}};
    // The longest list sets the number of cases, three here. Shorter lists are filled up with
    // empty entries, and the missing name is made as for a new case, so existing assignments keep
    // their index.
    NormalizeLoadCases(task.selection);
    EXPECT_EQ(task.selection.loadCaseNames, (std::vector<std::string>{"up", "down", "LC3"}));
    EXPECT_EQ(task.selection.loadCasePressures, (std::vector<std::vector<int>>{{4}, {}, {}}));
    EXPECT_EQ(task.selection.loadCaseGravity.size(), 3u);

    AddLoadCase(task, project);
    EXPECT_EQ(task.selection.loadCaseNames.back(), "LC4");
    TickLoadInCase(task, LoadKind::Gravity, 3, 9, true, project);
    TickLoadInCase(task, LoadKind::Gravity, 3, 9, true, project);
    EXPECT_EQ(task.selection.loadCaseGravity[3], std::vector<int>{9}) << "an id at most once";
    TickLoadInCase(task, LoadKind::Force, 0, 1, false, project);
    EXPECT_TRUE(task.selection.loadCaseForces[0].empty());
    // One for the added case, two for the gravity ticks and one for the force taken out: ticking
    // an ID that is already there still reports a change.
    EXPECT_EQ(changes, 4);

    // An empty string means that the rename was done; otherwise the text is the reason for the
    // refusal and the name stays.
    EXPECT_EQ(RenameLoadCaseChecked(task, 1, ""), "The name of a load case cannot be empty.");
    EXPECT_EQ(RenameLoadCaseChecked(task, 1, "UP"), "A load case named 'UP' already exists (letter case is ignored).");
    EXPECT_EQ(RenameLoadCaseChecked(task, 0, "UP"), "") << "its own name in another letter case";
    EXPECT_EQ(task.selection.loadCaseNames[0], "UP");
    EXPECT_EQ(changes, 4) << "a rename does not mark the task out of date";

    // Removing a case takes its entry out of each parallel list. The forces were {}, {2}, {3}, {},
    // so {3} moves down to index 1 together with its name LC3.
    EXPECT_TRUE(RemoveLoadCase(task, 1, project));
    EXPECT_EQ(task.selection.loadCaseNames, (std::vector<std::string>{"UP", "LC3", "LC4"}));
    EXPECT_EQ(task.selection.loadCaseForces, (std::vector<std::vector<int>>{{}, {3}, {}}));
    // The index -1 stands for the last case. LC4 and then LC3 go, and the third call is refused
    // because a task keeps at least one case.
    EXPECT_TRUE(RemoveLoadCase(task, -1, project));
    EXPECT_TRUE(RemoveLoadCase(task, -1, project));
    EXPECT_FALSE(RemoveLoadCase(task, -1, project)) << "the last load case stays";
    EXPECT_EQ(task.selection.loadCaseNames, std::vector<std::string>{"UP"});
}

// The settings and requests of both task types come back from the project
// file; a field of another type's record is not taken.
TEST(StructuralTasks, TheirSettingsAndRequestsComeBackFromTheProjectFile) {
    ProjectData saved;
    auto modes = std::make_shared<TasksItemNfa>("modes", 3);
    // Each setting of this task differs from its default, so a field lost on the way through the
    // file would come back as the default and be noticed. The fractions are exact in binary, which
    // allows comparing with EXPECT_EQ.
    modes->numModes = 7;
    modes->lowerFrequency = 1.5;
    modes->upperFrequency = 250.25;
    modes->eigenvectorsRequested = false;
    modes->eigenvaluesRequested = true;
    modes->circularFrequenciesRequested = true;
    modes->eigenfrequenciesRequested = false;
    auto buckling = std::make_shared<TasksItemBck>("buckling", 4);
    buckling->numModes = 5;
    buckling->lowerEigenvalue = -2.0;
    buckling->upperEigenvalue = 0.0;
    buckling->pressureLoadStiffness = false;
    buckling->eigenvectorsRequested = false;
    buckling->stressComponentsRequested = false;
    buckling->stressExtremesRequested = false;
    // The saved project has no forces or pressures, so these IDs point to nothing; the selection
    // must come back as written all the same.
    buckling->selection.selectedForces = {5, 6};
    buckling->selection.selectedPressures = {7};
    saved.tasks = {modes, buckling};

    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(SaveAndLoadProject(saved, "tarvolen_structural_records", loaded, report));

    ASSERT_EQ(loaded.tasks.size(), 2u);
    // The cast gives null for another class, so this also checks that the record was read back as
    // its own task type and in its old place.
    const auto* m = dynamic_cast<const TasksItemNfa*>(loaded.tasks[0].get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "modes");
    EXPECT_EQ(m->numModes, 7);
    EXPECT_EQ(m->lowerFrequency, 1.5);
    EXPECT_EQ(m->upperFrequency, 250.25);
    EXPECT_FALSE(m->eigenvectorsRequested);
    EXPECT_TRUE(m->eigenvaluesRequested);
    EXPECT_TRUE(m->circularFrequenciesRequested);
    EXPECT_FALSE(m->eigenfrequenciesRequested);
    const auto* b = dynamic_cast<const TasksItemBck*>(loaded.tasks[1].get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->numModes, 5);
    EXPECT_EQ(b->lowerEigenvalue, -2.0);
    EXPECT_EQ(b->upperEigenvalue, 0.0);
    EXPECT_FALSE(b->pressureLoadStiffness);
    EXPECT_FALSE(b->eigenvectorsRequested);
    // These two requests were not touched before saving; they check that the requests switched off
    // beside them do not spill over.
    EXPECT_TRUE(b->displacementsRequested);
    EXPECT_TRUE(b->vonMisesRequested);
    EXPECT_FALSE(b->stressComponentsRequested);
    EXPECT_FALSE(b->stressExtremesRequested);
    EXPECT_EQ(b->selection.selectedForces, (std::vector<int>{5, 6}));
    EXPECT_EQ(b->selection.selectedPressures, std::vector<int>{7});
    // The load case lists belong to the static task; a buckling task read back must not gain any
    // from its own flat list of forces.
    EXPECT_TRUE(b->selection.loadCaseForces.empty());
}

}  // namespace
