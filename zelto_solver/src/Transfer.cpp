// The model transfer from the deck's tables to the solver, with the deck's IDs
// mapped to the solver's indices (the order of definition, from 0), and the
// run of the deck's task.
//
// Every add operation's result is tested: an operation the solver refuses
// adds nothing, so going on would shift the indices of everything after it and
// run a model other than the deck's. The solver has already written the
// reason; the transfer ends the run.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "OutputFiles.h"
#include "Program.h"
#include "outside/logger.h"

namespace zeltosolver {

namespace {

using namespace ZELTO;

std::string id(int value) { return std::to_string(value); }

// The index of `key` in an ID-to-index map, -1 when undefined.
int indexOf(const std::map<int, int>& map, int key) {
    // The search uses find because operator[] would insert a missing key, and the const map does
    // not allow that.
    const auto it = map.find(key);
    return it == map.end() ? -1 : it->second;
}

// Load set ID -> load case: the IDs in ascending order numbered from 0.
std::map<int, int> loadCaseIndex(const DeckModel& m) {
    std::map<int, int> cases;
    // The size is read before the insertion, so it is the number of sets already numbered: load
    // sets 3, 7 and 12 get load cases 0, 1 and 2.
    for (int set : m.loadSets) cases.emplace(set, static_cast<int>(cases.size()));
    return cases;
}

// Warnings for the loads a task leaves out, so none is dropped unnoticed.
void warnIgnoredLoads(const Program& p) {
    // The choice of loads here has to mirror what runTask and runTransient really hand to the
    // solver. When a task starts or stops using a kind of load, both places change together.
    const DeckModel& m = p.model;
    Logger& log = *p.logger;
    const std::string task = taskName(p.task);
    auto ignored = [&](std::size_t count, const char* kind) {
        if (count > 0)
            log.writeLogWarning(std::to_string(count) + " " + kind + (count == 1 ? " line is" : " lines are") +
                                " ignored by a " + task + " analysis");
    };
    switch (p.task) {
        case NATURAL_FREQUENCIES:
            ignored(m.forces.size(), "FORCE");
            ignored(m.pressures.size(), "PRESSURE");
            ignored(m.gravityLoads.size(), "GRAVITY");
            ignored(m.timeForces.size(), "TIME_FORCE");
            break;
        case LINEAR_STATIC: ignored(m.timeForces.size(), "TIME_FORCE"); break;
        case LINEAR_BUCKLING:
            ignored(m.timeForces.size(), "TIME_FORCE");
            // runTask still adds the loads of all the sets. The lowest ID named here is the one
            // loadCaseIndex turns into load case 0.
            if (m.loadSets.size() > 1)
                log.writeLogWarning("Only load set " + id(*m.loadSets.begin()) +
                                    " (the lowest ID) is buckled by a LINEAR_BUCKLING analysis; the loads of the other " +
                                    std::to_string(m.loadSets.size() - 1) + " load set(s) are ignored");
            break;
        case TRANSIENT_RESPONSE:
            ignored(m.pressures.size(), "PRESSURE");
            ignored(m.gravityLoads.size(), "GRAVITY");
            if (m.loadSets.size() > 1)
                log.writeLogWarning("The FORCE lines of all " + std::to_string(m.loadSets.size()) +
                                    " load sets act together in a TRANSIENT_RESPONSE analysis, at every time step");
            break;
        default: break;
    }
}

// Adds the six components of a deck force to `loadCase`. 0, or the run's end value.
int addDeckForce(Program& p, const DeckForce& force, int loadCase) {
    // Nodes of forces are not looked up by transferModel, so an unknown node ID first shows up
    // here. The static and buckling tasks call this once per FORCE line, a transient run once per
    // line and step.
    const int node = indexOf(p.model.nodeIndex, force.node);
    if (node < 0) return p.logger->errorWithMessage("Force on non-existing node ID " + id(force.node) + " applied");
    for (int dof = 0; dof < 6; ++dof)
        if (p.solver->addForce(node, dof, force.components[dof], loadCase) != ERR_NONE)
            return p.logger->errorWithMessage("Force on node ID " + id(force.node) + " could not be applied");
    return 0;
}

int runTransient(Program& p);

// The disk space a transient run's results take, checked before the run: the
// scratch history of n time points and the results file written from it. A
// run that cannot keep its results is refused at once rather than after its
// steps. 0, or the run's end value.
int checkHistorySpace(Program& p, int n, std::size_t displacementColumns, std::size_t stressColumns) {
    namespace fs = std::filesystem;
    // Held as a double so that the products below cannot overflow an integer, however many time
    // points there are.
    const double points = n;
    const double scratch = points * static_cast<double>(displacementColumns + stressColumns) * sizeof(float);
    // Per time point: the STEP and TIME lines, then per node an ID and six
    // values (12 characters each, blank-separated), per element an ID and one.
    double text = 40.0;
    // The columns divided by 6 give the number of nodes. Each node's line is a 12-character ID,
    // six values of 13 characters with their blank, and the line end: 91 characters.
    if (displacementColumns > 0) text += 13.0 + static_cast<double>(displacementColumns / 6) * (12.0 + 6.0 * 13.0 + 1.0);
    if (stressColumns > 0) text += 25.0 + static_cast<double>(stressColumns) * 26.0;
    // With 1000 nodes, 500 elements and both results requested, a time point takes 6500 * 4 =
    // 26000 scratch bytes and 40 + 91013 + 13025 = 104078 characters of text. For 1001 points that
    // is 130208078 bytes, reported as 125 MB.
    const double needed = scratch + points * text;
    fs::path folder = fs::path(p.jobName).parent_path();
    // A job name without a folder has an empty parent path, for which no free space can be
    // queried; the results then go to the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    // Only a known shortage stops the run. If the free space cannot be determined, the analysis
    // goes ahead, and a full disk shows up later as a failed write.
    if (ec || static_cast<double>(space.available) >= needed) return 0;
    auto megabytes = [](double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / 1048576.0))); };
    // A run the disk cannot hold fails as an analysis does (the logger's own
    // code is for the model's cross-references).
    p.logger->writeLogError(
        "Not enough disk space for the results of the transient response: its " + std::to_string(n) +
        " time points need about " + megabytes(needed) + " MB beside " + p.jobName + ".res, and " +
        megabytes(static_cast<double>(space.available)) +
        " MB are free. Give a longer time increment or a shorter duration, or request fewer results");
    return -1;
}

}  // namespace

// Each group is added before the groups that refer to it: materials before properties, properties
// and nodes before elements, elements before their orientations and angles. The index maps in the
// model must number the entries in the same order as the vectors looped over here. Loads are left
// to runTask, because how they are applied depends on the task. Returns 0, or the logger's value
// at the first error.
int transferModel(Program& p) {
    IZelto& z = *p.solver;
    DeckModel& m = p.model;
    auto error = [&](const std::string& text) { return p.logger->errorWithMessage(text); };

    // 1. Materials.
    for (const DeckMaterial& mat : m.materials) {
        const float* c = mat.orthotropicConstants;
        const ZELTO_ERROR code = mat.orthotropic
                                     ? z.addOrthotropicMaterial(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                                                                mat.density)
                                     : z.addMaterial(mat.youngsModulus, mat.poissonsRatio, mat.density);
        if (code != ERR_NONE) return error("Material " + id(mat.id) + " has incorrect value(s)");
    }

    // 2. Material orientations; the index of an orientation is its position.
    std::map<int, int> orientationIndex;
    for (const DeckOrientation& o : m.orientations) {
        if (z.addMaterialOrientation(o.axis1, o.vectorInPlane12) != ERR_NONE)
            return error("Material orientation " + id(o.id) + " has zero or collinear vectors");
        // Unlike the other index maps, this one is built here. The map's size equals the
        // orientation's position only as long as the IDs are unique, since a repeated ID would not
        // make the map grow.
        orientationIndex.emplace(o.id, static_cast<int>(orientationIndex.size()));
    }

    // 3. Properties.
    for (const DeckProperty& prop : m.properties) {
        // A point mass has no material, so its lookup is skipped and -1 is never passed on.
        int material = -1;
        if (prop.type != POINT_MASS_PROPERTY) {
            material = indexOf(m.materialIndex, prop.material);
            if (material < 0)
                return error("Property " + id(prop.id) + " references non-existing material ID " + id(prop.material));
        }
        ZELTO_ERROR code = ERR_NONE;
        switch (prop.type) {
            case BEAM_SECTION:
                code = z.addBeamProperty(material, static_cast<int>(prop.sectionCoords.size()), prop.sectionCoords.data());
                break;
            case SHELL_SECTION: code = z.addShellProperty(material, prop.thickness); break;
            case SOLID_SECTION: z.addSolidProperty(material); break;
            case POINT_MASS_PROPERTY:
                z.addPointMassProperty(prop.mass, prop.inertia[0], prop.inertia[1], prop.inertia[2], prop.inertia[3],
                                       prop.inertia[4], prop.inertia[5]);
                break;
        }
        if (code != ERR_NONE) return error("Property " + id(prop.id) + " has incorrect value(s)");
    }

    // 4. Nodes, all at once.
    if (m.nodes.empty()) return error("No nodes found in input file");
    static_assert(sizeof(std::array<float, 3>) == 3 * sizeof(float), "node coordinates are one flat array");
    // The solver reads the coordinates as one run of floats, three per node: those of node index 2
    // are floats 6 to 8. A node's position in the vector is thus its solver index.
    z.storeNodes(static_cast<int>(m.nodes.size()), m.nodes.front().data());

    // 5, 6. Elements.
    if (m.elements.empty()) return error("No elements found in input file");
    // The deck's references and the match of element and property type are checked before the
    // element is added, so a mismatch is reported with the deck's element ID.
    for (const DeckElement& e : m.elements) {
        const int property = indexOf(m.propertyIndex, e.property);
        if (property < 0)
            return error("Element " + id(e.id) + " references non-existing property ID " + id(e.property));
        // Step 3 added the properties in the order of m.properties, so the solver's index is also
        // the position in that vector.
        const DeckPropertyType propertyType = m.properties[static_cast<std::size_t>(property)].type;
        if (e.type == BEAM && propertyType != BEAM_SECTION)
            return error("Element " + id(e.id) + " should reference beam section property");
        if (e.type == POINT_MASS_ELEMENT && propertyType != POINT_MASS_PROPERTY)
            return error("Element " + id(e.id) + " should reference point mass property");
        if ((e.type == TRIA || e.type == QUAD) && propertyType != SHELL_SECTION)
            return error("Element " + id(e.id) + " should reference shell section property");
        if ((e.type == TETRA || e.type == HEXA || e.type == WEDGE) && propertyType != SOLID_SECTION)
            return error("Element " + id(e.id) + " should reference solid section property");
        // Room for 20 nodes, so numNodes must not be larger. Only the first numNodes entries are
        // filled.
        int nodes[20];
        for (int i = 0; i < e.numNodes; ++i) {
            nodes[i] = indexOf(m.nodeIndex, e.nodes[i]);
            if (nodes[i] < 0)
                return error("Element " + id(e.id) + " references non-existing node ID " + id(e.nodes[i]));
        }
        switch (e.type) {
            case BEAM: z.addBeamElement(property, nodes, e.upVector); break;
            case TRIA: z.addTriaElement(property, nodes); break;
            case QUAD: z.addQuadElement(property, nodes); break;
            case TETRA: z.addTetraElement(property, nodes); break;
            case HEXA: z.addHexaElement(property, nodes); break;
            case WEDGE: z.addWedgeElement(property, nodes); break;
            case POINT_MASS_ELEMENT: z.addPointMassElement(property, nodes[0], e.rotation); break;
        }
    }

    // 7. Element material orientations.
    for (const auto& [orientationId, elementId] : m.elementOrientations) {
        // Looks up the map filled in step 2, while the element index below refers to the order of
        // step 6; both steps must be done by now.
        const int orientation = indexOf(orientationIndex, orientationId);
        if (orientation < 0)
            return error("ELEMENT_MATERIAL_ORIENTATION references non-existing material orientation ID " +
                         id(orientationId));
        const int element = indexOf(m.elementIndex, elementId);
        if (element < 0) return error("ELEMENT_MATERIAL_ORIENTATION references non-existing element ID " + id(elementId));
        if (z.setElementMaterialOrientation(element, orientation) != ERR_NONE)
            return error("ELEMENT_MATERIAL_ORIENTATION: element ID " + id(elementId) +
                         " takes no material orientation (a beam's material axis 1 runs along it)");
    }

    // 8. Element material angles (degrees, as read).
    for (const auto& [angle, elementId] : m.elementAngles) {
        const int element = indexOf(m.elementIndex, elementId);
        if (element < 0) return error("ELEMENT_MATERIAL_ANGLE references non-existing element ID " + id(elementId));
        if (z.setElementMaterialAngle(element, angle) != ERR_NONE)
            return error("ELEMENT_MATERIAL_ANGLE: element ID " + id(elementId) +
                         " takes no material angle (solids are turned by their material orientation)");
    }

    // 9. Constraints, in ascending (node ID, DOF) order.
    for (const auto& [nodeId, dof] : m.constraints) {
        const int node = indexOf(m.nodeIndex, nodeId);
        if (node < 0) return error("Constraint on non-existing node ID " + id(nodeId) + " defined");
        // The deck counts degrees of freedom from 1 and the solver from 0, so DOF 3 becomes 2.
        if (z.addConstraint(node, dof - 1) != ERR_NONE)
            return error("Constraint on node ID " + id(nodeId) + " could not be defined");
    }

    // 10. Multi-point constraints.
    for (const DeckMpc& mpc : m.mpcs) {
        std::vector<int> slaves;
        for (int slave : mpc.slaves) {
            slaves.push_back(indexOf(m.nodeIndex, slave));
            if (slaves.back() < 0) return error("MPC with slave node on non-existing node ID " + id(slave) + " defined");
        }
        const int master = indexOf(m.nodeIndex, mpc.master);
        if (master < 0) return error("MPC with master node on non-existing node ID " + id(mpc.master) + " defined");
        const int count = static_cast<int>(slaves.size());
        // Missing weights are passed as an explicit null pointer, because data() of an empty
        // vector need not return null.
        const ZELTO_ERROR code =
            mpc.average ? z.addAverageMpc(master, slaves.data(), count, mpc.weights.empty() ? nullptr : mpc.weights.data())
                        : z.addRigidMpc(master, slaves.data(), count, mpc.tieRotations);
        if (code != ERR_NONE) return error("MPC with master node ID " + id(mpc.master) + " could not be defined");
    }
    return 0;
}

namespace {

// After a failed analysis: the solver's messages number elements and MPCs
// from zero in the order they were given to it; the deck's user knows them by
// element ID and by master node ID.
void nameProblem(Program& p) {
    // A value of -1 means that no element or MPC is concerned, and nothing is written for it.
    int element = -1, mpc1 = -1, mpc2 = -1;
    p.solver->getProblemIndices(&element, &mpc1, &mpc2);
    const DeckModel& m = p.model;
    // The map runs from ID to index, so the way back is a search through all its entries. That
    // cost is acceptable for something done once, after a failure.
    if (element >= 0)
        for (const auto& [elementId, index] : m.elementIndex)
            if (index == element) p.logger->writeLogError("The element concerned is element ID " + id(elementId));
    const int count = static_cast<int>(m.mpcs.size());
    // The indices are tested against the deck's list before they are used to access it. The line
    // is written only when both are valid, as it names a pair.
    if (mpc1 >= 0 && mpc2 >= 0 && mpc1 < count && mpc2 < count)
        p.logger->writeLogError("The multi point constraints concerned are those with master node IDs " +
                                id(m.mpcs[static_cast<std::size_t>(mpc2)].master) + " and " +
                                id(m.mpcs[static_cast<std::size_t>(mpc1)].master));
}

int runTask(Program& p);

}  // namespace

int runAnalysis(Program& p) {
    const int result = runTask(p);
    // The value -1 marks a failed analysis, for which the solver may hold the indices of the
    // trouble spot. Errors found while loads are handed over return the logger's value instead,
    // and their messages already name the deck's IDs where one is at fault.
    if (result == -1) nameProblem(p);
    return result;
}

namespace {

// Needs a completed transferModel, since the loads are added by solver index. Returns 0, -1 for a
// failed analysis, or the logger's value for a load that cannot be applied or a missing task.
int runTask(Program& p) {
    IZelto& z = *p.solver;
    DeckModel& m = p.model;
    warnIgnoredLoads(p);
    switch (p.task) {
        case LINEAR_STATIC:
        case LINEAR_BUCKLING: {
            // The load set of every load must be in m.loadSets, because at() throws on an unknown
            // key.
            const std::map<int, int> cases = loadCaseIndex(m);
            for (const DeckForce& force : m.forces)
                if (int result = addDeckForce(p, force, cases.at(force.loadSet))) return result;
            for (const DeckPressure& pressure : m.pressures) {
                const int element = indexOf(m.elementIndex, pressure.element);
                if (element < 0)
                    return p.logger->errorWithMessage("Pressure on non-existing element ID " + id(pressure.element) +
                                                      " applied");
                // Faces count from 1 in the deck and from 0 in the solver, so face 1 is passed as
                // 0.
                if (z.addPressure(element, pressure.face - 1, pressure.value, cases.at(pressure.loadSet)) != ERR_NONE)
                    return p.logger->errorWithMessage("Pressure on element ID " + id(pressure.element) +
                                                      " could not be applied");
            }
            for (const DeckGravity& g : m.gravityLoads)
                if (z.addGravity(g.acceleration[0], g.acceleration[1], g.acceleration[2], cases.at(g.loadSet)) != ERR_NONE)
                    return p.logger->errorWithMessage("Gravity of load set " + id(g.loadSet) + " could not be applied");
            const ZELTO_ERROR code = p.task == LINEAR_STATIC ? z.runLinearStatic() : z.runLinearBucklingAnalysis();
            return code == ERR_NONE ? 0 : -1;
        }
        case NATURAL_FREQUENCIES: return z.runNaturalFrequenciesAnalysis() == ERR_NONE ? 0 : -1;
        case TRANSIENT_RESPONSE: return runTransient(p);
        default: return p.logger->errorWithMessage("No TASK type defined in input file");
    }
}

}  // namespace

// Linear interpolation of the table (t, f) at each output time, continued in a straight line
// beyond both ends. Both t and outputTimes must ascend. For t = 0, 1, 3 and f = 0, 10, 20, time 2
// gives 15 and time 4 gives 25. The result has one value per output time.
std::vector<float> resampleTimeTable(const std::vector<float>& t, const std::vector<float>& f,
                                     const std::vector<float>& outputTimes) {
    // If the two columns differ in length, the surplus entries of the longer one are ignored.
    const std::size_t k = std::min(t.size(), f.size());
    std::vector<float> out;
    out.reserve(outputTimes.size());
    // A line needs two points. A single point gives a constant value and an empty table gives 0.
    if (k < 2) {
        out.assign(outputTimes.size(), k == 1 ? f[0] : 0.0f);
        return out;
    }
    // Index of the first table time not below tau. It is kept from one output time to the next, so
    // the table is walked through once; this is why the output times must ascend.
    std::size_t a = 0;
    for (float tau : outputTimes) {
        while (a < k && tau > t[a]) ++a;
        std::size_t c, d;
        // At or before the first time, the first segment is used; s is then zero or negative,
        // which extends the line backwards.
        if (a == 0) {
            c = 0;
            d = 1;
        } else if (a == k) {
            // Past the last time, the last segment is extended. In the example above, time 4 gives
            // s = (4 - 1) / 2 = 1.5 and -0.5 * 10 + 1.5 * 20 = 25.
            c = k - 2;
            d = k - 1;
        } else {
            c = a - 1;
            d = a;
        }
        // A repeated time (a step in the table) takes the later value.
        const float span = t[d] - t[c];
        // The span can be zero only at the ends of the table, when its first two or last two times
        // are equal; in between, tau lies above t[c] and not above t[d]. Taking s = 1 then avoids
        // the division and gives f[d].
        const float s = span != 0.0f ? (tau - t[c]) / span : 1.0f;
        out.push_back((1.0f - s) * f[c] + s * f[d]);
    }
    return out;
}

namespace {

// The transient response, step by step. Time point 0 is the initial state:
// it is recorded without a step; every later time point carries the FORCE
// lines of every load set and each transient force's value at that time.
// The recorded values go to the scratch history file as they come.
int runTransient(Program& p) {
    IZelto& z = *p.solver;
    DeckModel& m = p.model;
    Logger& log = *p.logger;
    if (z.initializeTransientResponse() != ERR_NONE) return -1;

    const float dt = z.getStepSize();
    // At least 1 when valid, as the initial state counts as a time point. The time increment is
    // the one the solver reports after its initialisation.
    const int n = transientTimePoints(p.transientDuration, dt);
    if (n < 0) {
        log.writeLogError("TASK TRANSIENT_RESPONSE: the duration " + formatFloat(p.transientDuration) +
                          " over the time increment " + formatFloat(dt) +
                          " gives more time points than can be counted; give a longer time increment");
        return -1;
    }
    const int numNodes = static_cast<int>(m.nodes.size());
    const int numElements = static_cast<int>(m.elements.size());
    const bool wantDisplacements = m.resultRequests.count(DISPLACEMENT) > 0;
    const bool wantStresses = m.resultRequests.count(MAX_ELEM_STRESS_VONMISES) > 0;
    // A result that was not requested gets an empty vector. Its size of 0 then leaves it out of
    // the space estimate, the columns of the history and each written row.
    std::vector<float> displacements(wantDisplacements ? 6 * static_cast<std::size_t>(numNodes) : 0);
    std::vector<float> stresses(wantStresses ? static_cast<std::size_t>(numElements) : 0);
    if (int result = checkHistorySpace(p, n, displacements.size(), stresses.size())) return result;
    const std::string historyPlace = p.jobName + ".res";
    if (std::string reason = p.transientHistory.open(historyPlace, static_cast<int>(displacements.size()),
                                                     static_cast<int>(stresses.size()));
        !reason.empty())
        return log.errorWithMessage("Problem creating the scratch file of the time steps of the results: " + reason);

    // Each table is sampled at each time point as the run reaches it, so that
    // nothing grows with the number of time points.
    struct Sampled {
        int node, dof;
        // Points into m.timeForces, which must therefore stay unchanged until the run ends.
        const DeckTimeForce* table;
    };
    std::vector<Sampled> transientForces;
    // Node IDs are resolved once, before the first step, so an unknown node is reported at once
    // and the steps need no lookups for these forces.
    for (const DeckTimeForce& tf : m.timeForces) {
        const int node = indexOf(m.nodeIndex, tf.node);
        if (node < 0) return log.errorWithMessage("Transient force on non-existing node ID " + id(tf.node) + " applied");
        transientForces.push_back({node, tf.dof - 1, &tf});
    }

    // n time points mean n - 1 solver steps: with a duration of 1 and an increment of 0.25 there
    // are 5 points and 4 steps, the last one at time 1.
    for (int step = 0; step < n; ++step) {
        if (step > 0) {
            // The whole load is built anew for each step, so what the previous step applied has to
            // be removed first.
            z.clearLoad();
            // All load sets go into load case 0, whatever their ID, and so act together.
            for (const DeckForce& force : m.forces)
                if (int result = addDeckForce(p, force, 0)) return result;
            // The time is a product and not a running sum, so rounding errors do not build up over
            // many steps. The table is asked for this single time, hence the [0] below.
            const std::vector<float> time{dt * static_cast<float>(step)};
            for (const Sampled& tf : transientForces)
                if (z.addForce(tf.node, tf.dof, resampleTimeTable(tf.table->times, tf.table->values, time)[0], 0) !=
                    ERR_NONE)
                    return log.errorWithMessage("Transient force could not be applied");
            if (z.runTransientResponseStep() != ERR_NONE) {
                log.writeLogError("Problem in solver");
                return -1;
            }
        }
        if (wantDisplacements)
            for (int node = 0; node < numNodes; ++node)
                for (int dof = 0; dof < 6; ++dof) {
                    // Six values per node, one node after the other: node index 2 with DOF index 3
                    // is at position 15.
                    float& value = displacements[static_cast<std::size_t>(node) * 6 + static_cast<std::size_t>(dof)];
                    // The buffer is reused at every time point. Clearing the value keeps the
                    // previous step's number from being recorded if the solver writes none.
                    value = 0.0f;
                    if (z.getDisplacementValue(node, dof, step, &value, TRANSIENT_RESPONSE) != ERR_NONE) return -1;
                }
        if (wantStresses)
            for (int element = 0; element < numElements; ++element) {
                float& value = stresses[static_cast<std::size_t>(element)];
                value = 0.0f;
                if (z.getVonMisesStress(element, step, &value, TRANSIENT_RESPONSE) != ERR_NONE) return -1;
            }
        // Exactly one row is appended per time point, time point 0 included, so the row number in
        // the history equals the step. If the failure left no error number, EIO stands in for it
        // in the message.
        if (!p.transientHistory.append(displacements, stresses))
            return log.errorWithMessage("Problem writing the scratch file of the time steps of the results beside " +
                                        historyPlace + ": " + std::strerror(errno ? errno : EIO));
    }
    // The history stays open in the program data, so its rows can still be read after the run.
    return 0;
}

}  // namespace

int transientTimePoints(float duration, float dt) {
    // The limits below are written as negated comparisons so that NaN fails them too: 0 / 0 is
    // refused, as are an infinite quotient from a zero increment and a negative one.
    const float quotient = duration / dt;
    // The largest float below 2^31 - 1 leaves room for the + 1.
    if (!(quotient >= 0.0f) || !(quotient < 2147483520.0f)) return -1;
    // The cast drops the fraction, so the last point does not lie past the duration: 1.1 / 0.25 =
    // 4.4 gives 5 points, ending at time 1. A duration of 0 gives just the initial state.
    return static_cast<int>(quotient) + 1;
}

// ---- StepHistory ------------------------------------------------------------------

StepHistory::~StepHistory() { close(); }

// May be called repeatedly, with or without an open file. With the row count at 0, read refuses
// every row.
void StepHistory::close() noexcept {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    rows_ = 0;
}

// Starts an empty history, closing any earlier one first. Returns an empty string on success and
// the reason otherwise; without a file, append and read both return false.
std::string StepHistory::open(const std::string& nearPath, int displacementColumns, int stressColumns) {
    close();
    std::string reason;
    file_ = createScratchFile(nearPath, reason);
    if (!file_) return reason;
    displacementColumns_ = displacementColumns;
    stressColumns_ = stressColumns;
    return "";
}

// Both vectors must have the sizes given to open. Rows of equal length are what lets read compute
// where a row starts.
bool StepHistory::append(const std::vector<float>& displacements, const std::vector<float>& stresses) {
    if (!file_ || displacements.size() != static_cast<std::size_t>(displacementColumns_) ||
        stresses.size() != static_cast<std::size_t>(stressColumns_))
        return false;
    // Cleared so that the caller does not report an error number left over from an earlier,
    // unrelated call.
    errno = 0;
    // A read may have moved the file position. The C library also requires a seek between reading
    // and writing the same stream.
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    // Displacements first, then stresses; read must use the same order.
    for (const std::vector<float>* part : {&displacements, &stresses})
        if (!part->empty() && std::fwrite(part->data(), sizeof(float), part->size(), file_) != part->size())
            return false;
    // Counted only after both parts are written, so a row cut short by a failed write is not
    // included.
    ++rows_;
    return true;
}

// Fetches one row by its number, which is the time point, and resizes the caller's vectors to fit.
// Rows can be read in any order. After a failed read the vectors' contents must not be used.
bool StepHistory::read(int row, std::vector<float>& displacements, std::vector<float>& stresses) {
    if (!file_ || row < 0 || row >= rows_) return false;
    displacements.resize(static_cast<std::size_t>(displacementColumns_));
    stresses.resize(static_cast<std::size_t>(stressColumns_));
    // Computed in 64 bits, as a long run's file can exceed what an int can address. With 6000 and
    // 500 columns a row has 26000 bytes, so row 3 starts at byte 78000 and row 100000 at
    // 2600000000.
    const long long rowBytes =
        static_cast<long long>(displacementColumns_ + static_cast<long long>(stressColumns_)) * sizeof(float);
    if (fseeko(file_, static_cast<off_t>(row * rowBytes), SEEK_SET) != 0) return false;
    for (std::vector<float>* part : {&displacements, &stresses})
        if (!part->empty() && std::fread(part->data(), sizeof(float), part->size(), file_) != part->size())
            return false;
    return true;
}

}  // namespace zeltosolver
