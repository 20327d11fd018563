// The wing box example's flutter task against its discretisation: the
// harmonic wake rows, the panel lattice (the upper skin's mesh, refined with
// the structure) and the structural damping, each case the task as the
// example sets it otherwise; then the lattice and the structure apart: the
// natural modes of one mesh of the box given to the panels of another mesh
// of its upper skin. A program that measures; nothing here asserts.
//
// Table 1, the task: one row per case, the first flutter (speed, frequency,
// mode), the first divergence point of the task's table, the first root of
// the steady determinant, and the run's time.
//
// Table 2, structure and lattice apart: the modes of the structure's mesh
// (the modal solution of the whole box, as the flutter task takes it)
// interpolated onto the lattice's panel nodes with the structure's skin
// elements (bilinear on the flat upper skin, exactly the shells' own
// displacement field), then the task's harmonic analysis, p-k solution,
// flutter points and steady determinant with the example's settings (rows
// of 133 mm, g = 0.02, or the damping --split is given). Where structure
// and lattice are the same mesh the row is the task's own (the check of
// this path against table 1).
//
// Table 3, the structure's modes on each mesh: the six lowest frequencies
// (the modal task's) and those of the modes of the first flutter.
//
//   bench_wing_box_flutter            all three tables (about 24 min; its peak resident memory reaches 5 GB)
//   bench_wing_box_flutter --quick    table 1 on the example's lattice only (about 3 min)
//   bench_wing_box_flutter --split [g]  tables 2 and 3 alone, with damping g (about 6 min, 2 GB)
//   bench_wing_box_flutter --fine     the 30 x 360 rows of table 1 alone (about 8 min, 2 GB)
//   bench_wing_box_flutter --mesh C B [g [rows]]  the example's settings on C chord x 10 B span panels (damping g, wake rows)
//
// The example's damping is wing_box::kFlutterDamping; the cases below are
// that and the settings around it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WingBoxModel.h"
#include "document/Results.h"
#include "task_runs.h"
#include "tasks/FlutterTask.h"
#include "tasks/NaturalFrequenciesTask.h"

namespace {

struct Mesh {
    int chordDivisions, bayDivisions;  // chord x (10 bays x bay divisions) panels over both halves
};

struct Case {
    Mesh mesh;
    int rows;        // over the task's wake length
    double damping;  // structural damping coefficient
};

// The wing box built on a mesh, with its model and tasks.
struct Box {
    wing_box::Document d;
    std::shared_ptr<TasksItemAfl> flutter;
    std::shared_ptr<TasksItemNfa> modes;
    bool ok = false;
};

std::unique_ptr<Box> MakeBox(const Mesh& m) {
    auto box = std::make_unique<Box>();
    std::string problems;
    const auto log = [&](const std::string& l) {
        if (l.rfind("ERROR", 0) == 0) problems += l + "\n";
    };
    wing_box::Build(box->d, log, [&](ParameterMap& p) {
        p.at(wing_box::kChordDivisions).intValue = m.chordDivisions;
        p.at(wing_box::kBayDivisions).intValue = m.bayDivisions;
    });
    if (!wing_box::AddModelAndTasks(box->d, log)) {
        std::printf("model failed: %s\n", problems.c_str());
        return box;
    }
    for (const auto& t : box->d.project->tasks) {
        if (auto f = std::dynamic_pointer_cast<TasksItemAfl>(t)) box->flutter = f;
        if (auto n = std::dynamic_pointer_cast<TasksItemNfa>(t)) box->modes = n;
    }
    box->ok = box->flutter && box->modes;
    if (box->ok) box->flutter->requestDisplacements.store(false);
    return box;
}

void PrintErrors(const bench::TaskRun& run) {
    for (const auto& l : run.lines)
        if (l.rfind("ERROR", 0) == 0) std::printf("%s\n", l.c_str());
}

void TaskRow(const Case& c) {
    const std::unique_ptr<Box> box = MakeBox(c.mesh);
    if (!box->ok) return;
    TasksItemAfl& flutter = *box->flutter;
    flutter.wakeRows = c.rows;
    flutter.structuralDamping = c.damping;
    const bench::TaskRun run = bench::RunToEnd(flutter, *box->d.project);
    PrintErrors(run);
    double vf = 0.0, hz = 0.0, vd = 0.0;
    int mode = 0;
    for (const auto& t : flutter.Results().tables) {
        if (!t || t->title != "Flutter Points") continue;
        for (std::size_t r = 0; r < t->rowLabels.size(); ++r) {
            if (t->rowLabels[r].rfind("Flutter", 0) == 0 && vf == 0.0) {
                vf = TableCell(*t, r, 0), hz = TableCell(*t, r, 1), mode = static_cast<int>(TableCell(*t, r, 2));
            }
            if (t->rowLabels[r].rfind("Divergence", 0) == 0 && vd == 0.0) vd = TableCell(*t, r, 0);
        }
    }
    // The first root of the steady determinant, as the run logs it.
    double vs = 0.0;
    const std::string steady = "Divergence from the steady forces, det(K - q Q(k = 0)) = 0: airspeed ";
    for (const auto& l : run.lines)
        if (vs == 0.0 && l.rfind(steady, 0) == 0) vs = std::atof(l.c_str() + steady.size());
    const double row = static_cast<double>(flutter.wakeLength) / c.rows;
    std::printf("| %d x %d | %.4g | %.3g | %.1f | %.1f | %d | %.1f | %.1f | %.0f |\n", c.mesh.chordDivisions,
                10 * c.mesh.bayDivisions, row, c.damping, vf / 1000.0, hz, mode, vd / 1000.0, vs / 1000.0,
                run.seconds);
    std::fflush(stdout);
}

// The natural modes of a box as the flutter task takes them (its number of
// modes, no upper frequency): eigenvalues, frequencies and the shapes at the
// mesh vertices (vertex-major, 3 per vertex, mode after mode).
struct Modes {
    std::vector<double> eigenvalues, hz;
    std::vector<double> shapes;  // [(mode * vertices + vertex) * 3 + d]
    int vertices = 0;
    bool ok = false;
};

Modes StructureModes(Box& box) {
    Modes m;
    TasksItemNfa& task = *box.modes;
    task.numModes = box.flutter->numModes;
    task.lowerFrequency = 0.0;
    task.upperFrequency = box.flutter->modeUpperFrequency;
    task.eigenvaluesRequested.store(true);
    task.eigenvectorsRequested.store(true);
    const bench::TaskRun run = bench::RunToEnd(task, *box.d.project);
    PrintErrors(run);
    if (run.Failed()) return m;
    const Lattisor::ILattisor& library = *std::as_const(*box.d.project).Mesh().library;
    m.vertices = library.GetNumberOfVertexElements();
    for (const auto& t : task.Results().tables) {
        if (!t || t->title != "Modal Spectrum Table") continue;
        const auto column = std::find(t->columnLabels.begin(), t->columnLabels.end(), "Eigenvalue");
        if (column == t->columnLabels.end()) return m;
        for (std::size_t r = 0; r < t->rowLabels.size(); ++r) {
            m.hz.push_back(TableCell(*t, r, 0));
            m.eigenvalues.push_back(TableCell(*t, r, static_cast<std::size_t>(column - t->columnLabels.begin())));
        }
    }
    const int n = static_cast<int>(m.hz.size());
    for (const auto& shape : task.Results().deformations) {
        if (!shape || shape->name != "Eigenvector") continue;
        const std::size_t nodes = shape->vertexIndices.size();
        if (shape->displacements.size() != nodes * 3 * n) return m;
        m.shapes.assign(static_cast<std::size_t>(n) * m.vertices * 3, 0.0);
        for (int i = 0; i < n; ++i)
            for (std::size_t node = 0; node < nodes; ++node) {
                const int v = shape->vertexIndices[node];
                if (v < 0 || v >= m.vertices) continue;
                for (int d = 0; d < 3; ++d)
                    m.shapes[(static_cast<std::size_t>(i) * m.vertices + v) * 3 + d] =
                        shape->displacements[(i * nodes + node) * 3 + d];
            }
        m.ok = n > 0;
    }
    // The modal task and its solver's model go: the modes are copied.
    auto& tasks = box.d.project->tasks;
    tasks.erase(std::remove(tasks.begin(), tasks.end(), box.modes), tasks.end());
    box.modes.reset();
    return m;
}

// The panels of the flutter task's boundary (the upper skin): corner vertex
// indices in the order the task gives them to the panel method, 4 each (-1
// for a triangle's fourth).
struct Skin {
    const Lattisor::ILattisor* library = nullptr;
    std::vector<int> corners;
    std::vector<int> counts;
};

Skin SkinPanels(const Box& box) {
    Skin skin;
    const ProjectData& project = *box.d.project;
    const MeshData& mesh = project.Mesh();
    skin.library = mesh.library.get();
    const auto& selected = box.flutter->selection.selectedBoundaries;
    const BoundaryDef* boundary = selected.size() == 1 ? FindById(project.boundaries, selected[0]) : nullptr;
    if (!boundary) return skin;
    const auto it = mesh.faceSets.sets.find(boundary->faceSetId);
    if (it == mesh.faceSets.sets.end()) return skin;
    const int set = it->second.setIndex;
    const Lattisor::ILattisor& library = *skin.library;
    for (int f = 0; f < library.GetNumberOfFacesInSet(set); ++f) {
        if (library.GetFaceSetFaceSource(set, f) != 0) continue;  // the skin is shells
        const int element = library.GetFaceSetFaceElement(set, f);
        const int number = library.GetFaceSetFaceNumber(set, f);
        const int* nodes = library.GetSurfaceElementDefinition(element);
        const int n = library.GetSurfaceElementType(element) == 0 ? 3 : 4;
        int corners[4] = {-1, -1, -1, -1};
        for (int k = 0; k < n; ++k) corners[k] = number == 1 ? nodes[k] : nodes[n - 1 - k];
        skin.corners.insert(skin.corners.end(), corners, corners + 4);
        skin.counts.push_back(n);
    }
    return skin;
}

// The local coordinates (s, t) in [-1, 1]^2 of the point (x, y) in the
// bilinear quadrilateral with corners c (x, y of four corners), by Newton's
// method; false when it lies outside.
bool QuadCoordinates(const double c[4][2], double x, double y, double& s, double& t) {
    s = t = 0.0;
    for (int iteration = 0; iteration < 20; ++iteration) {
        const double n[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4, (1 - s) * (1 + t) / 4};
        const double ds[4] = {-(1 - t) / 4, (1 - t) / 4, (1 + t) / 4, -(1 + t) / 4};
        const double dt[4] = {-(1 - s) / 4, -(1 + s) / 4, (1 + s) / 4, (1 - s) / 4};
        double rx = -x, ry = -y, a = 0, b = 0, e = 0, f = 0;
        for (int k = 0; k < 4; ++k) {
            rx += n[k] * c[k][0], ry += n[k] * c[k][1];
            a += ds[k] * c[k][0], b += dt[k] * c[k][0], e += ds[k] * c[k][1], f += dt[k] * c[k][1];
        }
        const double det = a * f - b * e;
        if (det == 0.0) return false;
        const double dS = (f * rx - b * ry) / det, dT = (a * ry - e * rx) / det;
        s -= dS, t -= dT;
        if (std::fabs(dS) + std::fabs(dT) < 1e-13) break;
    }
    const double tolerance = 1e-9;
    return std::fabs(s) <= 1 + tolerance && std::fabs(t) <= 1 + tolerance;
}

// The structure's mode shapes at the lattice's panel corners: each corner
// in the structure's skin quadrilateral that holds it (the upper skin is
// flat, so in x and y), the shapes of the quadrilateral's corners
// interpolated bilinearly. Shapes for every vertex of the lattice's mesh
// (zero off the skin), as the panel method takes them; empty when a corner
// lies in no skin element.
std::vector<float> ShapesOnLattice(const Modes& modes, const Skin& structure, const Skin& lattice) {
    const int n = static_cast<int>(modes.hz.size());
    const int N = lattice.library->GetNumberOfVertexElements();
    const double* to = lattice.library->GetVertexElementsDefinition();
    const double* from = structure.library->GetVertexElementsDefinition();
    std::vector<float> shapes(static_cast<std::size_t>(n) * N * 3, 0.0f);
    std::vector<char> done(N, 0);
    const std::size_t quads = structure.counts.size();
    for (std::size_t p = 0; p < lattice.counts.size(); ++p)
        for (int k = 0; k < lattice.counts[p]; ++k) {
            const int v = lattice.corners[p * 4 + k];
            if (done[v]) continue;
            const double x = to[3 * v], y = to[3 * v + 1];
            bool found = false;
            for (std::size_t q = 0; q < quads && !found; ++q) {
                if (structure.counts[q] != 4) continue;
                double c[4][2];
                for (int j = 0; j < 4; ++j) {
                    const int u = structure.corners[q * 4 + j];
                    c[j][0] = from[3 * u], c[j][1] = from[3 * u + 1];
                }
                const double xLow = std::min({c[0][0], c[1][0], c[2][0], c[3][0]}) - 1e-6;
                const double xHigh = std::max({c[0][0], c[1][0], c[2][0], c[3][0]}) + 1e-6;
                const double yLow = std::min({c[0][1], c[1][1], c[2][1], c[3][1]}) - 1e-6;
                const double yHigh = std::max({c[0][1], c[1][1], c[2][1], c[3][1]}) + 1e-6;
                if (x < xLow || x > xHigh || y < yLow || y > yHigh) continue;
                double s = 0.0, t = 0.0;
                if (!QuadCoordinates(c, x, y, s, t)) continue;
                const double w[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4,
                                     (1 - s) * (1 + t) / 4};
                for (int i = 0; i < n; ++i)
                    for (int d = 0; d < 3; ++d) {
                        double value = 0.0;
                        for (int j = 0; j < 4; ++j)
                            value += w[j] *
                                     modes.shapes[(static_cast<std::size_t>(i) * modes.vertices + structure.corners[q * 4 + j]) * 3 + d];
                        shapes[(static_cast<std::size_t>(i) * N + v) * 3 + d] = static_cast<float>(value);
                    }
                found = true;
            }
            if (!found) return {};
            done[v] = 1;
        }
    return shapes;
}

struct SplitResult {
    double flutter = 0.0, hz = 0.0, steady = 0.0;
    int mode = 0;
    bool ok = false;
};

// The flutter task's aerodynamics and p-k solution with the example's
// settings (those of the lattice box's task) on the given modes.
double splitDamping = -1.0;  // --split g: a damping of its own, else the example's

SplitResult SplitFlutter(const Modes& modes, const Box& latticeBox, const Skin& lattice,
                         const std::vector<float>& shapes) {
    SplitResult result;
    const TasksItemAfl& task = *latticeBox.flutter;
    const int n = static_cast<int>(modes.hz.size());
    const int N = lattice.library->GetNumberOfVertexElements();
    const std::vector<double> speeds = FlutterAirspeeds(task.startAirspeed, task.endAirspeed, task.airspeedIncrement);
    if (speeds.size() < 2) return result;
    double fMin = 0.0, fMax = 0.0;
    for (double hz : modes.hz)
        if (hz > 0.0) fMin = fMin > 0.0 ? std::min(fMin, hz) : hz, fMax = std::max(fMax, hz);
    const double pi = 3.141592653589793, b = task.refMac * 0.5;
    const double vFirst = speeds.front(), vLast = speeds.back();
    const int K = task.reducedFrequencyCount;
    const std::vector<float> k = FlutterReducedFrequencies(K, fMin * pi * b / vLast, fMax * 3.0 * pi * b / vFirst);

    std::unique_ptr<VORAN::IVoran, void (*)(VORAN::IVoran*)> solver(VORAN::Create(), VORAN::Delete);
    VORAN::IVoran& v = *solver;
    std::vector<float> coords(static_cast<std::size_t>(N) * 3);
    const double* xyz = lattice.library->GetVertexElementsDefinition();
    for (std::size_t i = 0; i < coords.size(); ++i) coords[i] = static_cast<float>(xyz[i]);
    v.storeNodes(N, coords.data());
    const int P = static_cast<int>(lattice.counts.size());
    v.allocatePanels(P);
    for (int p = 0; p < P; ++p) v.addBodyPanel(lattice.counts[p] == 4 ? 0 : 1, &lattice.corners[p * 4], 1);
    constexpr float toRadians = 0.017453292f;
    const int refused = v.setDensity(task.density) | v.setRefPressure(task.refPressure) | v.setMach(task.machNumber) |
                        v.setSpan(task.refSpan) | v.setMac(task.refMac) | v.setArea(task.refArea) |
                        v.setFarField(task.farFieldCoef) | v.setCurvature(task.curvatureCorrection) |
                        v.setNeighboringAngle(task.neighborAngle * toRadians) | v.setCollDepth(task.collocationDepth) |
                        v.setSingularity(task.singularityType) | v.setWakeAngle(task.wakeReleaseAngle * toRadians) |
                        v.setNumWakeRows(task.wakeRows) | v.setWakeLength(task.wakeLength) |
                        v.setWakePropagation(task.wakePropagationType) |
                        v.setWakePropAngle(task.wakePropAngle * toRadians) |
                        v.setWakePropMinScaling(task.wakeMinScaling * 0.01f) |
                        v.setWakeDirection(static_cast<int>(VORAN::WakeDirection::FLAT));
    if (refused != 0) {
        std::printf("ERROR: the panel method refused a setting\n");
        return result;
    }
    v.setOrigin(task.refOrigin[0], task.refOrigin[1], task.refOrigin[2]);
    v.clearCases();
    v.addCaseInAeroCs(static_cast<float>((vFirst + vLast) / 2), 0.0f, 0.0f);
    v.setWakeRequest(true);
    const std::vector<float> weights(P, 1.0f);
    if (const int code = v.runHarmonicAnalysis(n, N, shapes.data(), K, k.data(), static_cast<float>(b), weights.data())) {
        const char* text = v.getErrorDescription(code);
        std::printf("ERROR: the harmonic analysis failed: %s\n", text ? text : "");
        return result;
    }
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    std::vector<double> qReal(K * nn), qImag(K * nn);
    std::vector<float> re(nn), im(nn);
    for (int r = 0; r < K; ++r) {
        if (v.getGeneralizedAeroForces(r, re.data(), im.data()) != 0) return result;
        std::copy(re.begin(), re.end(), qReal.begin() + r * nn);
        std::copy(im.begin(), im.end(), qImag.begin() + r * nn);
    }
    std::vector<double> mass(nn, 0.0);
    for (int i = 0; i < n; ++i) mass[static_cast<std::size_t>(i) * n + i] = 1.0;
    const std::vector<double> stiffness = FlutterModalStiffness(modes.eigenvalues);
    const std::vector<double> kd(k.begin(), k.end());
    const double damping = splitDamping >= 0.0 ? splitDamping : task.structuralDamping;
    // As the task solves it: the grid, then each flutter point refined within its step.
    const FlutterPkSolve solve = [&](FlutterSamples& x) {
        const int count = static_cast<int>(x.speeds.size());
        x.damping.assign(static_cast<std::size_t>(count) * n, 0.0);
        x.frequencies.assign(x.damping.size(), 0.0);
        x.vectorsReal.assign(static_cast<std::size_t>(count) * nn, 0.0);
        x.vectorsImaginary.assign(x.vectorsReal.size(), 0.0);
        return VORAN::solveFlutterPk(n, mass.data(), stiffness.data(), nullptr, damping, K, kd.data(), qReal.data(),
                                     qImag.data(), b, task.density, count, x.speeds.data(), x.damping.data(),
                                     x.frequencies.data(), x.vectorsReal.data(), x.vectorsImaginary.data());
    };
    FlutterSamples grid;
    grid.speeds = speeds;
    if (solve(grid) != 0) {
        std::printf("ERROR: the p-k solution failed\n");
        return result;
    }
    for (const FlutterPoint& point : RefineFlutterPoints(n, grid, solve))
        if (point.frequency > 0.0) {
            result.flutter = point.airspeed, result.hz = point.frequency, result.mode = point.mode + 1;
            break;
        }
    const double step = speeds[1] - speeds[0];
    const std::vector<double> steady(qReal.begin(), qReal.begin() + nn);
    const std::vector<double> roots =
        FlutterSteadyDivergence(n, stiffness, steady, 0.5 * task.density * (vLast + step) * (vLast + step));
    if (!roots.empty()) result.steady = std::sqrt(2.0 * roots.front() / task.density);
    result.ok = true;
    return result;
}

std::string Name(const Mesh& m) { return std::to_string(m.chordDivisions) + " x " + std::to_string(10 * m.bayDivisions); }

// Tables 2 and 3: every structure's modes on every lattice of the list.
void SplitTables(const std::vector<Mesh>& structures, const std::vector<Mesh>& lattices) {
    std::vector<std::unique_ptr<Box>> boxes;
    std::vector<Modes> modes;
    std::vector<Skin> skins;
    std::vector<double> modeSeconds;
    std::vector<Mesh> meshes = structures;
    for (const Mesh& m : lattices)
        if (std::none_of(meshes.begin(), meshes.end(), [&](const Mesh& s) { return Name(s) == Name(m); }))
            meshes.push_back(m);
    auto index = [&](const Mesh& m) {
        for (std::size_t i = 0; i < meshes.size(); ++i)
            if (Name(meshes[i]) == Name(m)) return i;
        return meshes.size();
    };
    for (const Mesh& m : meshes) {
        boxes.push_back(MakeBox(m));
        skins.push_back(boxes.back()->ok ? SkinPanels(*boxes.back()) : Skin{});
        const auto start = std::chrono::steady_clock::now();
        const bool structure = std::any_of(structures.begin(), structures.end(), [&](const Mesh& s) { return Name(s) == Name(m); });
        modes.push_back(boxes.back()->ok && structure ? StructureModes(*boxes.back()) : Modes{});
        modeSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("\n| structure (its modes) | lattice (panels) | flutter (m/s) | Hz | mode | steady det(K - q Q(0)) = 0 (m/s) | "
                "run (s) |\n|---|---|---|---|---|---|---|\n");
    std::vector<std::vector<SplitResult>> results(structures.size());
    for (std::size_t s = 0; s < structures.size(); ++s) {
        const std::size_t is = index(structures[s]);
        for (const Mesh& l : lattices) {
            const std::size_t il = index(l);
            SplitResult r;
            const auto start = std::chrono::steady_clock::now();
            if (modes[is].ok && boxes[il]->ok) {
                const std::vector<float> shapes = ShapesOnLattice(modes[is], skins[is], skins[il]);
                if (shapes.empty()) std::printf("ERROR: a panel corner of %s lies on no skin element of %s\n",
                                                Name(l).c_str(), Name(structures[s]).c_str());
                else r = SplitFlutter(modes[is], *boxes[il], skins[il], shapes);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("| %s | %s | %.1f | %.1f | %d | %.1f | %.0f |\n", Name(structures[s]).c_str(), Name(l).c_str(),
                        r.flutter / 1000.0, r.hz, r.mode, r.steady / 1000.0, seconds);
            std::fflush(stdout);
            results[s].push_back(r);
        }
    }
    std::printf("\n| structure | modes 1-6 (Hz) | modes of the first flutter (Hz) | modal solution (s) |\n|---|---|---|---|\n");
    for (std::size_t s = 0; s < structures.size(); ++s) {
        const Modes& m = modes[index(structures[s])];
        std::string low, flutter;
        char text[32];
        for (std::size_t i = 0; i < 6 && i < m.hz.size(); ++i) {
            std::snprintf(text, sizeof text, "%s%.2f", i ? ", " : "", m.hz[i]);
            low += text;
        }
        for (const SplitResult& r : results[s]) {
            const int i = r.mode - 1;
            if (i < 0 || i >= static_cast<int>(m.hz.size())) continue;
            std::snprintf(text, sizeof text, "%s%d: %.2f", flutter.empty() ? "" : ", ", r.mode, m.hz[i]);
            if (flutter.find(text + (flutter.empty() ? 0 : 2)) == std::string::npos) flutter += text;
        }
        std::printf("| %s | %s | %s | %.0f |\n", Name(structures[s]).c_str(), low.c_str(), flutter.c_str(),
                    modeSeconds[index(structures[s])]);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = argc > 1 ? argv[1] : "";
    const bool quick = option == "--quick", fine = option == "--fine", split = option == "--split";
    const bool one = option == "--mesh" && argc >= 4 && argc <= 6;
    if (!(option.empty() || ((quick || fine) && argc == 2) || (split && argc <= 3) || one)) {
        std::fprintf(stderr, "usage: bench_wing_box_flutter [--quick | --split [g] | --fine | --mesh C B [g [rows]]]\n");
        return 2;
    }
    if (!split) {
        std::printf("| lattice (chord x span panels) | wake row (mm) | damping g | flutter (m/s) | Hz | mode | "
                    "first divergence point (m/s) | steady det(K - q Q(0)) = 0 (m/s) | run (s) |\n"
                    "|---|---|---|---|---|---|---|---|---|\n");
        // The example (10 x 120 panels, rows of 133 mm, g = 0.02) first,
        // then each of its settings changed alone: the task's default rows,
        // rows halved (67 mm), rows of 20, 10 and 5 mm, no damping (also
        // with rows of 20 mm), half and one and a half times the damping;
        // then the lattice (the structure's mesh with it) refined 1.5 times
        // each way, twice (the example's rows, halved, half the damping and
        // none) and three times (the example's rows and rows of 20 mm).
        const double g = wing_box::kFlutterDamping;
        const Mesh example{10, 12}, refined{20, 24}, finest{30, 36};
        const std::vector<Case> finestCases = {{finest, 150, g}, {finest, 1000, g}};
        std::vector<Case> cases = {{example, 150, g},    {example, 100, g},        {example, 300, g},
                                   {example, 1000, g},   {example, 2000, g},       {example, 4000, g},
                                   {example, 150, 0.0},  {example, 1000, 0.0},     {example, 150, 0.5 * g},
                                   {example, 150, 1.5 * g}};
        if (fine) cases = finestCases;
        else if (one)
            cases = {{{std::atoi(argv[2]), std::atoi(argv[3])}, argc > 5 ? std::atoi(argv[5]) : 150,
                      argc > 4 ? std::atof(argv[4]) : g}};
        else if (!quick) {
            cases.insert(cases.end(), {{{15, 18}, 150, g},
                                       {{15, 18}, 150, 0.5 * g},
                                       {refined, 150, g},
                                       {refined, 300, g},
                                       {refined, 150, 0.5 * g},
                                       {refined, 150, 0.0}});
            cases.insert(cases.end(), finestCases.begin(), finestCases.end());
        }
        for (const Case& c : cases) TaskRow(c);
    }
    if (split && argc == 3) splitDamping = std::atof(argv[2]);
    if (split || option.empty()) {
        // The example's structure on the lattices refined twice (the
        // aerodynamics' convergence with the structure fixed), and the
        // structures refined on the example's lattice (the structure's with
        // the aerodynamics fixed).
        const std::vector<Mesh> structures = {{10, 12}, {15, 18}, {20, 24}};
        const std::vector<Mesh> lattices = {{10, 12}, {15, 18}, {20, 24}};
        SplitTables(structures, lattices);
    }
    return 0;
}
