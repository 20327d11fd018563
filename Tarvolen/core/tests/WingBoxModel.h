// The analysis model of the bundled wing box (WingBox.h): an aluminium alloy,
// one shell property per panel kind (skin 2, spar webs 3, ribs 1.5 mm thick),
// shell structures over the skins, spars and ribs, the centre rib clamped (the
// fuselage attachment), a lift load spread over the outboard ribs of both
// halves and the structure's own weight, and the three structural tasks:
// linear static (load cases "lift" and "1g"), natural frequencies (six lowest
// modes) and linear buckling under the lift. The upper skin of both halves is
// also an aerodynamic boundary, a thin lifting surface of aspect ratio 8 in
// the panel method, with the steady flow at 5 degrees and an angle-of-attack
// sweep from -4 to 8 degrees at 50 m/s in sea-level air, and a flutter task
// over the box's 40 lowest modes from 50 to 450 m/s (wake rows of 133 mm,
// structural damping 0.02). The halves are clamped
// apart, so each natural frequency comes twice (a symmetric and an
// antisymmetric mode).
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "WingBox.h"
#include "items/ItemIds.h"
#include "items/ModelItems.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "tasks/FlutterTask.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/NaturalFrequenciesTask.h"

namespace wing_box {

// Lift on the outboard ribs of each half, N, along +z.
constexpr double kLift = 1500.0;

// The flutter task's structural damping coefficient g (why 0.02: at the
// flutter task below).
constexpr double kFlutterDamping = 0.02;

// Places a model item as the application does (its record filled by fill,
// executed and applied) and returns its id; placed turns false when it
// could not be placed.
inline auto ItemPlacer(Document& d, const LogLine& log, bool& placed) {
    return [&d, &log, &placed](auto made, auto&& fill) {
        ProjectData& project = *d.project;
        placed = PlaceNewModelItem(*made, project, d.items) && placed;
        fill(made->record);
        made->ExecuteModelItem(project, log);
        made->Apply(project, log);
        d.items.push_back(std::move(made));
        return d.items.back()->id;
    };
}

// Adds the model items and tasks to a built wing box; false when an item
// could not be placed.
inline bool AddModelAndTasks(Document& d, const LogLine& log) {
    ProjectData& project = *d.project;
    const MeshData& mesh = std::as_const(project).Mesh();
    bool placed = true;
    auto item = ItemPlacer(d, log, placed);
    auto number = [&](int id) { return project.parameters.at(id).floatValue; };
    const int alloy = item(std::make_unique<ModelItemCreateMaterial>("aluminium_7075"), [](MaterialDef& r) {
        r.youngsModulus = 71700.0;
        r.poissonsRatio = 0.33;
        r.density = 2.81e-9;
    });
    auto shell = [&](const char* name, double thickness) {
        return item(std::make_unique<ModelItemCreateShellProperty>(name), [&](ShellPropertyDef& r) {
            r.materialId = alloy;
            r.thickness = thickness;
        });
    };
    // Thicknesses in mm. Model item fields are not bound to parameters, so
    // they are the shell properties' own values, edited there.
    const int skin = shell("skin", 2.0);
    const int spar = shell("spar_web", 3.0);
    const int rib = shell("rib", 1.5);
    auto structure = [&](const char* name, int property, const char* set) {
        return item(std::make_unique<ModelItemCreateShellStructure>(name), [&](ShellStructureDef& r) {
            r.shellPropertyId = property;
            r.surfaceSetId = FindSetIdByName(mesh.surfaceSets, set);
        });
    };
    const std::vector<int> structures = {structure("skins", skin, "skins"), structure("spars", spar, "spars"),
                                         structure("ribs", rib, "all_ribs")};
    const int clamp = item(std::make_unique<ModelItemCreateConstraint>("root_clamp"), [&](ConstraintDef& r) {
        r.rows = {{TargetKind::SurfaceSet, FindSetIdByName(mesh.surfaceSets, "root_rib"), 63}};
    });
    const int lift = item(std::make_unique<ModelItemCreateForce>("lift"), [&](ForceDef& r) {
        for (const char* ribs : {"ribs", "left_ribs"})
            r.rows.push_back({TargetKind::SurfaceSet, FindSetIdByName(mesh.surfaceSets, ribs), true, {0, 0, kLift, 0, 0, 0}});
    });
    const int weight = item(std::make_unique<ModelItemCreateGravity>("weight_1g"), [](GravityDef& r) {
        r.acceleration[0] = r.acceleration[1] = 0.0;
        r.acceleration[2] = -9810.0;
    });
    const int wingSkin = item(std::make_unique<ModelItemCreateBoundary>("wing_skin"), [&](BoundaryDef& r) {
        r.faceSetId = FindSetIdByName(mesh.faceSets, "upper_skins.front");
    });

    std::vector<int> taken;
    auto nextId = [&] {
        const int id = static_cast<int>(taken.size());
        taken.push_back(id);
        return id;
    };
    auto statics = std::make_shared<TasksItemLsa>("linear_static_1", nextId());
    statics->selection.selectedShellStructures = structures;
    statics->selection.selectedConstraints = {clamp};
    statics->selection.loadCaseNames = {"lift", "1g"};
    statics->selection.loadCaseForces = {{lift}, {}};
    statics->selection.loadCasePressures = {{}, {}};
    statics->selection.loadCaseGravity = {{}, {weight}};
    auto modes = std::make_shared<TasksItemNfa>("natural_frequencies_1", nextId());
    modes->selection.selectedShellStructures = structures;
    modes->selection.selectedConstraints = {clamp};
    modes->numModes = 6;
    modes->upperFrequency = 0.0;
    auto buckling = std::make_shared<TasksItemBck>("linear_buckling_1", nextId());
    buckling->selection.selectedShellStructures = structures;
    buckling->selection.selectedConstraints = {clamp};
    buckling->selection.selectedForces = {lift};
    buckling->numModes = 3;
    buckling->upperEigenvalue = 0.0;
    // The aerodynamic reference values of the skin: the wing's span (both
    // halves), chord and planform area; moments about the quarter chord at
    // the centre.
    auto aerodynamic = [&](AerodynamicTask& t) {
        t.selection.selectedBoundaries = {wingSkin};
        t.refSpan = static_cast<float>(2.0 * number(kSpan));
        t.refMac = static_cast<float>(number(kChord));
        t.refArea = static_cast<float>(2.0 * number(kSpan) * number(kChord));
        t.refOrigin[0] = static_cast<float>(0.25 * number(kChord));
    };
    auto steady = std::make_shared<TasksItemAss>("aerodynamics_steady_state_1", nextId());
    aerodynamic(*steady);
    steady->angleOfAttack = 5.0f;
    steady->requestForces.store(true);
    steady->requestTrefftzForces.store(true);
    steady->requestWakeStrength.store(true);
    auto sweep = std::make_shared<TasksItemAsw>("aerodynamics_aoa_sweep_1", nextId());
    aerodynamic(*sweep);
    sweep->sweepStartAngle = -4.0f;
    sweep->sweepEndAngle = 8.0f;
    sweep->sweepIncrement = 2.0f;
    // Flutter of the box under its skin: the thin upper skin's panels
    // between the ribs flutter and diverge locally well before the box as a
    // whole, so the modes reach past the first bending into the skin's: 40
    // modes, 20 pairs up to 147 Hz (with 30 the skin's flutter near 135 Hz
    // is missed).
    auto flutter = std::make_shared<TasksItemAfl>("aeroelasticity_flutter_1", nextId());
    aerodynamic(*flutter);
    flutter->selection.selectedShellStructures = structures;
    flutter->selection.selectedConstraints = {clamp};
    flutter->numModes = 40;
    // Wake rows of 133 mm (150 over the 20 000 mm wake), within two thirds of
    // the 227 mm shortest wavelength of the highest reduced frequency, which
    // the task's default 200 mm rows exceed (it warns of them); with each
    // row's strength linear along it and lagged exactly, rows of 200, 20, 10
    // and 5 mm give the same flutter to 0.1 m/s. Structural damping g = 0.02,
    // the middle of the 0.01 to 0.03 commonly assumed for built-up metal
    // structures. The first flutter is a weak branch of the upper skin's
    // panels (modes 23/24, 111.6 Hz in a vacuum) whose aerodynamic damping
    // rises only a little above the structure's, so its crossing is steep
    // in g and its speed follows the damping and the discretisation alike:
    // without damping it flutters near 290 m/s (186 m/s on the mesh refined
    // twice), a branch any real damping removes; with 0.01 near 326 m/s,
    // but 3 % lower with the lattice refined twice on these modes. With 0.02
    // the box diverges first, near 341 m/s (within 2 % of the meshes refined
    // two and three times), and flutters near 348 m/s at 101 Hz, 1.2 % lower
    // with the lattice refined twice and unchanged with the rows halved; on
    // the structure and lattice refined together that branch no longer
    // crosses, and the first flutter is the box's own near 447 m/s. With
    // 0.03 the first flutter is the box's own at the end of the airspeed
    // range, 2.4 % lower with the lattice refined twice.
    // bench_wing_box_flutter tables the flutter and divergence against
    // rows, lattice, structure and damping.
    flutter->wakeRows = 150;
    flutter->structuralDamping = kFlutterDamping;
    flutter->startAirspeed = 50000.0;
    flutter->endAirspeed = 450000.0;
    flutter->airspeedIncrement = 10000.0;
    project.tasks = {statics, modes, buckling, steady, sweep, flutter};
    return placed;
}

// Builds the wing box with its mesh refined `refine` times in each direction
// (chord, height and rib bay divisions: refine^2 times the shells), its model
// and tasks, enables only the tasks named in `enabled` (all when empty) and
// saves it to path. False, with the reason in error, when it cannot.
inline bool SaveRefined(const std::string& path, int refine, const std::vector<std::string>& enabled,
                        std::string* error) {
    Document d;
    int problems = 0;
    const LogLine log = [&](const std::string& line) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) {
            ++problems;
            if (error) *error += line + "\n";
        }
    };
    Build(d, log, [&](ParameterMap& p) {
        for (const int id : {kChordDivisions, kHeightDivisions, kBayDivisions}) p[id].intValue *= refine;
    });
    if (!AddModelAndTasks(d, log) || problems > 0) return false;
    for (const auto& task : d.project->tasks)
        task->enabled = enabled.empty() || std::find(enabled.begin(), enabled.end(), task->name) != enabled.end();
    return SaveProject(path, d.pages, d.layoutText, *d.project, d.Trees(), false, error);
}

// Builds the wing box at 1 element a bay, 4 along the chord and 2 over the
// height, with its model and tasks. The warnings and errors the build logs
// are in problems (empty when it built cleanly); false when the model or
// tasks could not be added.
inline bool BuildCoarse(Document& d, std::string& problems) {
    const LogLine log = [&](const std::string& line) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) problems += line + "\n";
    };
    Build(d, log, [](ParameterMap& parameters) {
        parameters.at(kBayDivisions).intValue = 1;
        parameters.at(kChordDivisions).intValue = 4;
        parameters.at(kHeightDivisions).intValue = 2;
    });
    return AddModelAndTasks(d, log);
}

}  // namespace wing_box
