// The transient aeroelastic task: set-up of both solvers, the equilibrium
// start, the time steps with their coupling iterations, and the frames and
// curves the run records.
#include "tasks/TransientAeroelasticTask.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "tasks/TaskModel.h"

namespace {

constexpr float kToRadians = 0.017453292f;

std::string Format(const char* format, double a) {
    char text[128];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string FormatTwo(const char* format, double a, double b) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, int a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, int a, int b, double c) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The libraries' messages while the time steps run: warnings and errors
// become task lines (the warnings up to a number, the rest counted), the
// information lines of every step are left out.
class SteppingMessages : public ZELTO::IZeltoCallback, public VORAN::IVoranCallback {
public:
    explicit SteppingMessages(TasksItem& task) : task_(task) {}
    void message(const char*, bool) override {}
    void warning(const char* text) override {
        if (++warnings_ <= TasksItemAtr::kMaxSteppingWarnings) task_.QueueTaskLogLine("WARNING: " + task_.WithNodeIds(text));
    }
    void error(const char* text) override { task_.QueueTaskLogLine("ERROR: " + task_.WithNodeIds(text)); }
    int Unlisted() const { return std::max(0, warnings_ - TasksItemAtr::kMaxSteppingWarnings); }

private:
    TasksItem& task_;
    int warnings_ = 0;
};

struct PanelField {
    std::atomic<bool>* flag;
    const char* name;
    VORAN::FIELD_RESULTS_TYPE type;
};

struct Curve {
    const char* name;
    const char* yLabel;
    float (VORAN::IVoran::*getter)(int, int, int);
    int direction;
    std::vector<double> times, values;
};

struct Range {
    float low = FLT_MAX, high = -FLT_MAX;
    void Widen(float v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool Empty() const { return low > high; }
};

}  // namespace

TasksItemAtr::TasksItemAtr(std::string taskName, std::int32_t taskId)
    : AeroelasticTask(std::move(taskName), 5, taskId) {
    // Displacements and von Mises stress are the structural fields of its frames.
    requestStressComponents.store(false);
    requestStressExtremes.store(false);
    requestManometerPressure.store(true);
    requestCoefficients.store(false);
    requestForces.store(false);
    fieldRequests = {{"Doublets", &requestDoublets, true},
                     {"Velocity X", &requestVelocityX, true},
                     {"Velocity Y", &requestVelocityY, true},
                     {"Velocity Z", &requestVelocityZ, true},
                     {"Velocity Magnitude", &requestVelocityMagnitude, true},
                     {"Pressure Coefficient", &requestPressureCoefficient, true},
                     {"Manometer Pressure", &requestManometerPressure, false},
                     {"Static Pressure", &requestStaticPressure, true},
                     {"Dynamic Pressure", &requestDynamicPressure, true},
                     {"Displacements", &requestDisplacements, true},
                     {"Von Mises Stress", &requestVonMises, true}};
    tableRequests.clear();
    trefftzRequests.clear();
    curveRequests = {{"Forces", &requestForces, true}, {"Coefficients", &requestCoefficients, true}};
}

std::shared_ptr<TasksItem> MakeTransientAeroelasticTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAtr>(std::move(name), id);
}

long long TransientStepCount(double duration, double increment) {
    if (!(duration > 0.0) || !(increment > 0.0) || !std::isfinite(duration) || !std::isfinite(increment)) return -1;
    // A duration that is a whole number of increments up to rounding (0.07 /
    // 0.01 is 7.000000000000001) takes that number of steps, not one more.
    const double ratio = duration / increment;
    const double steps = std::ceil(ratio - 1e-9 * ratio);
    if (!(steps <= static_cast<double>(TasksItemAtr::kMaxSteps))) return -1;
    return static_cast<long long>(steps);
}

int TransientFrameCount(int steps, int stride) {
    stride = EffectiveStride(stride);
    if (steps < 1) return 1;
    return steps / stride + 1 + (steps % stride != 0 ? 1 : 0);
}

std::string TransientFrameName(double time) { return Format("t = %.3f s", time); }

TransientPanelStates TransientCheckBoxStates(const TasksItemAtr& task) {
    TransientPanelStates states;
    states.relaxEnabled = !task.frozenGeometry;
    states.iterateEquilibriumEnabled = task.startFromEquilibrium;
    states.couplingFieldsEnabled = task.iterateCoupling || (task.startFromEquilibrium && task.iterateEquilibrium);
    return states;
}

void SetFrozenGeometry(TasksItemAtr& task, bool frozen) {
    task.frozenGeometry = frozen;
    if (frozen) task.relaxWake = false;
}

void TasksItemAtr::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver || !feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    SetProgressPhase(0, 0.0f, 0.0f);
    VORAN::IVoran& v = *panelSolver;
    ZELTO::IZelto& z = *feSolver;
    v.setCallback(&Callback(), false);
    z.setCallback(&Callback(), false);
    ClearResults();
    if (!CheckBoundaries(model) || !ReportPrepareError()) return;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    // The settings as they stand when the run starts.
    const double duration = timeDuration, dt = timeIncrement;
    const double damping = structuralDamping, dampingFrequency = dampingConversionFrequency;
    const bool coupling = iterateCoupling, frozen = frozenGeometry, relax = relaxWake;
    const bool equilibrium = startFromEquilibrium, iterateStart = iterateEquilibrium;
    const double tolerance = couplingTolerance;
    const int maxIterations = couplingMaxIterations;
    const int fieldStride = EffectiveStride(fieldResultStride), curveStride = EffectiveStride(curveResultStride);
    const double wakeBudget = maxWakeBytes;
    // A stride below 1 runs as 1, and the task keeps 1: set on the GUI thread,
    // which the panels read it on.
    if (fieldResultStride < 1 || curveResultStride < 1)
        PostToGuiThread([this] {
            fieldResultStride = EffectiveStride(fieldResultStride);
            curveResultStride = EffectiveStride(curveResultStride);
        });
    if (!(dt > 0.0) || !(duration > 0.0) || !std::isfinite(dt) || !std::isfinite(duration)) {
        QueueTaskLogLine("ERROR: Time duration and time increment must both be positive");
        return;
    }
    const long long stepCount = TransientStepCount(duration, dt);
    if (stepCount < 0) {
        QueueTaskLogLine("ERROR: The run would take " + Format("%.0f", std::ceil(duration / dt - 1e-9 * (duration / dt))) +
                         " time steps, more than the " + std::to_string(kMaxSteps) +
                         " a run takes: raise 'Time increment' or lower 'Time duration' in the task");
        return;
    }
    const int N = static_cast<int>(stepCount);
    if (!CheckAirspeed()) return;
    // The transpiration of the frozen geometry needs sources with the
    // doublets: refused here rather than run on another model than the one
    // the log names.
    if (frozen && singularityType != static_cast<int>(VORAN::SingularityTypes::SOURCE_DIPOLE)) {
        QueueTaskLogLine("ERROR: Frozen aerodynamic geometry needs source and dipole singularities: correct "
                         "'Singularity type' or untick 'Frozen aerodynamic geometry (linear, fast)' in the task");
        return;
    }

    // ---- Panel method ------------------------------------------------------
    v.clearCases();
    v.addCaseInAeroCs(airspeed, angleOfAttack * kToRadians, sideslipAngle * kToRadians);
    if (!SendPanelMethodSettings()) return;
    v.setWakeRelaxation(relax && !frozen);
    const int geometry = static_cast<int>(frozen ? VORAN::TransientGeometry::FROZEN : VORAN::TransientGeometry::MOVING);
    if (!CheckSolverSetter(v.setTransientGeometry(geometry), "Frozen aerodynamic geometry (linear, fast)")) return;
    QueueTaskLogLine(frozen ? "Aerodynamic geometry: frozen (the motion enters the panels' boundary condition)"
                            : "Aerodynamic geometry: moving with the structure");
    v.setTransientSteadyStart(equilibrium);
    using R = VORAN::CalculationRequests;
    int requests = static_cast<int>(R::PMAN);
    if (requestPressureCoefficient.load()) requests |= static_cast<int>(R::PRES);
    if (requestStaticPressure.load()) requests |= static_cast<int>(R::PSTA);
    if (requestDynamicPressure.load()) requests |= static_cast<int>(R::PDYN);
    if (requestForces.load()) requests |= static_cast<int>(R::FORC);
    if (requestCoefficients.load()) requests |= static_cast<int>(R::COEF);
    v.clearCalculationRequests();
    v.setCalculationRequests(requests);

    const Lattisor::ILattisor* library = model.Library();
    const int V = library ? library->GetNumberOfVertexElements() : 0;
    const double* meshCoordinates = library && V > 0 ? library->GetVertexElementsDefinition() : nullptr;
    if (!meshCoordinates) {
        QueueTaskLogLine("ERROR: No mesh vertex data available");
        return;
    }
    std::vector<float> vertexCoordinates(static_cast<std::size_t>(V) * 3);
    for (std::size_t k = 0; k < vertexCoordinates.size(); ++k)
        vertexCoordinates[k] = static_cast<float>(meshCoordinates[k]);
    v.storeNodes(V, vertexCoordinates.data());
    const int P = static_cast<int>(panelSources.size());
    std::vector<float> panelVelocities(static_cast<std::size_t>(P) * 3, 0.0f);
    v.addPanelVelocities(panelVelocities.data());
    if (!CheckSolverSetter(v.setTimeStep(static_cast<float>(dt)), "Time increment")) return;
    if (int code = v.initializeTransientAnalysis(); code != 0) {
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped while initializing");
            return;
        }
        QueueTaskLogLine("ERROR: VORAN failed to initialize transient analysis");
        if (code == VORAN::ERR_NON_MANIFOLD_EDGES)
            for (const auto& line : panelMeshHints) QueueTaskLogLine(line);
        DescribePanel(model);
        return;
    }
    if (stopRequested.load()) {
        QueueTaskLogLine("Stopped while initializing");
        return;
    }

    // ---- Structure -----------------------------------------------------------
    z.setTransientScheme(ZELTO::NEWMARK, 0.9f);
    QueueTaskLogLine("Time integration: Newmark (generalized-alpha, spectral radius 0.9)");
    z.setStepSize(static_cast<float>(dt));
    z.setStructuralDampingCoefficient(static_cast<float>(damping));
    z.setStructuralDampingConversionFrequency(static_cast<float>(dampingFrequency));
    if (z.initializeTransientResponse() != 0 || z.wasStopped()) {
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped while initializing");
            return;
        }
        QueueTaskLogLine("ERROR: ZELTO failed to initialize transient response analysis");
        ExplainSolverFailure(model);
        return;
    }

    // ---- Working data ----------------------------------------------------------
    const int n = static_cast<int>(nodeVertices.size());
    const int M = faceCornerCounts ? static_cast<int>(faceCornerCounts->size()) : 0;
    const bool displacementsOn = requestDisplacements.load(), stressOn = requestVonMises.load();
    const bool scalingOn = requestWakeScaling.load(), strengthOn = requestWakeStrength.load();
    using FT = VORAN::FIELD_RESULTS_TYPE;
    const PanelField fieldTable[] = {{&requestDoublets, "Doublet Strength", FT::DBLT},
                                     {&requestVelocityX, "Velocity X", FT::VELX},
                                     {&requestVelocityY, "Velocity Y", FT::VELY},
                                     {&requestVelocityZ, "Velocity Z", FT::VELZ},
                                     {&requestVelocityMagnitude, "Velocity Magnitude", FT::VMAG},
                                     {&requestPressureCoefficient, "Pressure Coefficient", FT::PRES},
                                     {&requestManometerPressure, "Manometer Pressure", FT::PMAN},
                                     {&requestStaticPressure, "Static Pressure", FT::PSTA},
                                     {&requestDynamicPressure, "Dynamic Pressure", FT::PDYN}};
    std::vector<const PanelField*> fields;
    for (const PanelField& f : fieldTable)
        if (f.flag->load() || f.type == FT::PMAN) fields.push_back(&f);
    std::vector<Curve> curveList;
    using I = VORAN::IVoran;
    if (requestForces.load()) {
        curveList.push_back({"FX (Aero)", "Force", &I::getAeroForce, 0, {}, {}});
        curveList.push_back({"FY (Aero)", "Force", &I::getAeroForce, 1, {}, {}});
        curveList.push_back({"FZ (Aero)", "Force", &I::getAeroForce, 2, {}, {}});
        curveList.push_back({"FX (Body)", "Force", &I::getBodyForce, 0, {}, {}});
        curveList.push_back({"FY (Body)", "Force", &I::getBodyForce, 1, {}, {}});
        curveList.push_back({"FZ (Body)", "Force", &I::getBodyForce, 2, {}, {}});
        curveList.push_back({"MX", "Moment", &I::getMoment, 0, {}, {}});
        curveList.push_back({"MY", "Moment", &I::getMoment, 1, {}, {}});
        curveList.push_back({"MZ", "Moment", &I::getMoment, 2, {}, {}});
    }
    if (requestCoefficients.load()) {
        curveList.push_back({"CX (Aero)", "Coefficient", &I::getAeroForceCoef, 0, {}, {}});
        curveList.push_back({"CY (Aero)", "Coefficient", &I::getAeroForceCoef, 1, {}, {}});
        curveList.push_back({"CZ (Aero)", "Coefficient", &I::getAeroForceCoef, 2, {}, {}});
        curveList.push_back({"CX (Body)", "Coefficient", &I::getBodyForceCoef, 0, {}, {}});
        curveList.push_back({"CY (Body)", "Coefficient", &I::getBodyForceCoef, 1, {}, {}});
        curveList.push_back({"CZ (Body)", "Coefficient", &I::getBodyForceCoef, 2, {}, {}});
        curveList.push_back({"CMX", "Coefficient", &I::getMomentCoef, 0, {}, {}});
        curveList.push_back({"CMY", "Coefficient", &I::getMomentCoef, 1, {}, {}});
        curveList.push_back({"CMZ", "Coefficient", &I::getMomentCoef, 2, {}, {}});
    }

    // The frames are sized once from the step count: refused beyond a budget.
    const int frameCapacity = TransientFrameCount(N, fieldStride);
    const double frameFloats = static_cast<double>(fields.size()) * 4.0 * P + (displacementsOn ? 3.0 * n : 0.0) +
                               (stressOn ? static_cast<double>(M) : 0.0);
    const double curveBytes = 16.0 * static_cast<double>(curveList.size()) * (N / curveStride + 2);
    const double frameBytes = 4.0 * frameFloats * frameCapacity + curveBytes;
    if (frameBytes > kMaxFrameBytes) {
        QueueTaskLogLine("ERROR: The " + std::to_string(frameCapacity) + " recorded frames would need " +
                         Format("%.0f", frameBytes / 1048576.0) + " MB, more than the " +
                         Format("%.0f", kMaxFrameBytes / 1048576.0) +
                         " MB a run keeps: raise 'Field result stride (steps)' or request fewer fields in the task");
        return;
    }

    std::vector<float> base(static_cast<std::size_t>(n) * 3), displacement(base.size(), 0.0f),
        velocity(base.size(), 0.0f), deformed(base.size());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const int vertex = nodeVertices[i];
            base[i * 3 + c] = vertex >= 0 && vertex < V ? vertexCoordinates[static_cast<std::size_t>(vertex) * 3 + c] : 0.0f;
        }
    deformed = base;
    std::vector<float> applied(P, 0.0f), unaveraged(P, 0.0f);
    std::vector<double> frameTimes{0.0};
    frameTimes.reserve(frameCapacity);
    std::vector<float> displacementFrames, stressFrames;
    if (displacementsOn) displacementFrames.assign(static_cast<std::size_t>(frameCapacity) * 3 * n, 0.0f);
    if (stressOn) stressFrames.assign(static_cast<std::size_t>(frameCapacity) * M, 0.0f);
    std::vector<std::vector<float>> fieldFrames(fields.size(),
                                                std::vector<float>(static_cast<std::size_t>(frameCapacity) * 4 * P, 0.0f));
    std::vector<Range> fieldRanges(fields.size());
    Range displacementRange, stressRange, scalingRange, strengthRange;
    // The wake of every frame.
    std::vector<std::int32_t> wakePanels, wakeCorners, wakeCornerCounts;
    std::vector<float> wakeNodes, wakeScaling, wakeStrength;
    std::vector<std::int32_t> panelOffsets{0}, cornerOffsets{0}, nodeOffsets{0};
    bool scalingValid = scalingOn, strengthValid = strengthOn;

    std::unordered_map<int, int> shellMap, solidMap;
    for (std::size_t k = 0; k < shellElementSources.size(); ++k) shellMap.emplace(shellElementSources[k], static_cast<int>(k));
    for (std::size_t k = 0; k < solidElementSources.size(); ++k)
        solidMap.emplace(solidElementSources[k], static_cast<int>(shellElementSources.size() + k));

    // ---- The parts of a step ------------------------------------------------------
    auto applyPressures = [&] {
        z.clearLoad();
        for (int p = 0; p < P; ++p) {
            const PanelSource& source = panelSources[p];
            const auto& map = source.fromVolume ? solidMap : shellMap;
            const auto it = map.find(source.element);
            if (it == map.end() || it->second < 0) continue;
            z.addPressure(it->second, source.face, applied[p], 0);
            if (coupling) z.addUnaveragedPressure(it->second, source.face, unaveraged[p]);
        }
        ApplyGravityLoads(model);
    };
    auto readStructure = [&] {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                float u = 0.0f, w = 0.0f;
                z.getDisplacementValue(i, c, 0, &u, ZELTO::TRANSIENT_RESPONSE);
                z.getVelocityValue(i, c, &w);
                displacement[i * 3 + c] = u;
                velocity[i * 3 + c] = w;
                deformed[i * 3 + c] = base[i * 3 + c] + u;
            }
    };
    auto passShape = [&](bool transpiration) {
        for (int i = 0; i < n; ++i) {
            const int vertex = nodeVertices[i];
            if (vertex < 0 || vertex >= V) continue;
            for (int c = 0; c < 3; ++c) vertexCoordinates[static_cast<std::size_t>(vertex) * 3 + c] = deformed[i * 3 + c];
        }
        const int code = transpiration ? v.storeTranspirationNodes(V, vertexCoordinates.data())
                                       : v.storeNodes(V, vertexCoordinates.data());
        if (code == 0) return true;
        QueueTaskLogLine("ERROR: VORAN refused the deformed shape of the structure");
        return false;
    };
    auto passVelocities = [&] {
        for (int p = 0; p < P; ++p) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            const int corners = panelCornerCounts[p];
            for (int k = 0; k < corners; ++k) {
                const int vertex = panelCorners[static_cast<std::size_t>(p) * 4 + k];
                if (vertex < 0 || vertex >= static_cast<int>(vertexNodeTable.size())) continue;
                const int node = vertexNodeTable[vertex];
                if (node < 0) continue;
                for (int c = 0; c < 3; ++c) sum[c] += velocity[static_cast<std::size_t>(node) * 3 + c];
            }
            for (int c = 0; c < 3; ++c) panelVelocities[static_cast<std::size_t>(p) * 3 + c] = corners > 0 ? sum[c] / corners : 0.0f;
        }
        v.addPanelVelocities(panelVelocities.data());
    };
    auto recordStructure = [&](int frame) {
        if (displacementsOn) {
            std::copy(displacement.begin(), displacement.end(), displacementFrames.begin() + static_cast<std::ptrdiff_t>(frame) * 3 * n);
            for (int i = 0; i < n; ++i) {
                const float* u = &displacement[static_cast<std::size_t>(i) * 3];
                displacementRange.Widen(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
            }
        }
        if (stressOn)
            for (int f = 0; f < M; ++f) {
                float s = 0.0f;
                z.getVonMisesStress((*faceElements)[f], 0, &s, ZELTO::TRANSIENT_RESPONSE);
                stressFrames[static_cast<std::size_t>(frame) * M + f] = s;
                stressRange.Widen(s);
            }
    };
    auto recordPanels = [&](int frame) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const float* values = v.getFieldResult(static_cast<int>(fields[k]->type));
            if (!values || P == 0) continue;
            float* out = &fieldFrames[k][static_cast<std::size_t>(frame) * 4 * P];
            for (int p = 0; p < P; ++p) {
                for (int c = 0; c < panelCornerCounts[p] && c < 4; ++c) out[static_cast<std::size_t>(p) * 4 + c] = values[p];
                fieldRanges[k].Widen(values[p]);
            }
        }
    };
    bool wakeBudgetSpent = false;
    auto recordWake = [&](double time) {
        if (!scalingOn && !strengthOn) return;
        const int nodeBase = static_cast<int>(wakeNodes.size() / 3);
        int nodeCount = wakeBudgetSpent ? 0 : v.getNumWakeNodes();
        // The wake grows with the run: once its frames would pass their
        // budget, later frames hold no wake.
        const double panelsNow = nodeCount > 0 ? v.getNumWakePanels() : 0;
        const double bytes = 4.0 * (wakeNodes.size() + wakePanels.size() + wakeCorners.size() + wakeCornerCounts.size() +
                                    wakeScaling.size() + wakeStrength.size()) +
                             12.0 * nodeCount + 48.0 * panelsNow;
        if (!wakeBudgetSpent && bytes > wakeBudget) {
            wakeBudgetSpent = true;
            nodeCount = 0;
            QueueTaskLogLine(FormatTwo("WARNING: the wake is not recorded from t = %.3f s on: its frames would need more "
                                    "than %.3g MB; raise 'Field result stride (steps)' in the task",
                                    time, wakeBudget / 1048576.0));
        }
        const float* nodes = nodeCount > 0 ? v.getWakeNodes() : nullptr;
        if (nodes) wakeNodes.insert(wakeNodes.end(), nodes, nodes + static_cast<std::size_t>(nodeCount) * 3);
        const int panels = nodes ? v.getNumWakePanels() : 0;
        for (int w = 0; w < panels; ++w) {
            int count = 0, corners[4] = {-1, -1, -1, -1}, trailing[2] = {-1, -1};
            if (v.getWakePanelInfo(w, &count, corners, trailing) != 0 || count < 1 || count > 4) continue;
            wakePanels.push_back(w);
            wakeCornerCounts.push_back(count);
            for (int k = 0; k < count; ++k) wakeCorners.push_back(corners[k] + nodeBase);
            if (scalingOn) {
                float s = 0.0f;
                if (v.getWakePanelScaling(w, &s) != 0) scalingValid = false;
                for (int k = 0; k < count; ++k) wakeScaling.push_back(s);
                scalingRange.Widen(s);
            }
            if (strengthOn) {
                float s = 0.0f;
                if (v.getWakePanelStrength(w, 0, &s) != 0) strengthValid = false;
                for (int k = 0; k < count; ++k) wakeStrength.push_back(s);
                strengthRange.Widen(s);
            }
        }
        panelOffsets.push_back(static_cast<std::int32_t>(wakePanels.size()));
        cornerOffsets.push_back(static_cast<std::int32_t>(wakeCorners.size()));
        nodeOffsets.push_back(static_cast<std::int32_t>(wakeNodes.size() / 3));
    };
    auto recordCurves = [&](double time) {
        for (Curve& c : curveList) {
            c.times.push_back(time);
            c.values.push_back(static_cast<double>((v.*c.getter)(0, c.direction, -1)));
        }
    };

    // From here the libraries' messages are collected, not forwarded as they come.
    SteppingMessages messages(*this);
    v.setCallback(&messages, false);
    z.setCallback(&messages, false);

    // ---- Equilibrium start -------------------------------------------------------
    if (equilibrium) {
        const int most = iterateStart ? std::max(1, maxIterations) : 1;
        int solves = 0;
        double omega = 1.0, res = 0.0;
        std::vector<double> previous;
        for (;;) {
            if (stopRequested.load()) break;
            const float* p = v.getFieldResult(static_cast<int>(FT::PMAN));
            if (!p) {
                QueueTaskLogLine("ERROR: VORAN gave no pressure for the equilibrium start");
                return;
            }
            std::vector<double> r(P);
            double rr = 0.0, pp = 0.0;
            for (int i = 0; i < P; ++i) {
                r[i] = static_cast<double>(p[i]) - applied[i];
                rr += r[i] * r[i];
                pp += static_cast<double>(p[i]) * p[i];
            }
            res = pp > 0.0 ? std::sqrt(rr / pp) : std::sqrt(rr);
            if ((solves > 0 && res <= tolerance) || solves >= most || !std::isfinite(res)) break;
            if (!previous.empty()) {
                double dd = 0.0, pd = 0.0;
                for (int i = 0; i < P; ++i) {
                    const double d = r[i] - previous[i];
                    dd += d * d;
                    pd += previous[i] * d;
                }
                if (dd > 0.0) omega = std::clamp(-omega * pd / dd, 0.01, 1.0);
            }
            previous = r;
            for (int i = 0; i < P; ++i) applied[i] = static_cast<float>(applied[i] + omega * r[i]);
            applyPressures();
            if (z.startTransientResponseFromEquilibrium() != 0 || z.wasStopped()) {
                if (stopRequested.load()) break;
                QueueTaskLogLine("ERROR: ZELTO failed to solve the equilibrium start");
                return;
            }
            readStructure();
            if (!passShape(frozen)) return;
            if (v.initializeTransientAnalysis() != 0) {
                if (stopRequested.load()) break;
                QueueTaskLogLine("ERROR: VORAN failed to solve the steady flow of the equilibrium start");
                DescribePanel(model);
                return;
            }
            ++solves;
        }
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped during the equilibrium start");
            return;
        }
        std::fill(velocity.begin(), velocity.end(), 0.0f);
        if (!std::isfinite(res)) {
            QueueTaskLogLine("ERROR: the equilibrium start blew up: the structure may be beyond its divergence speed");
            return;
        }
        if (!iterateStart)
            QueueTaskLogLine(Format("Equilibrium start: structure solved once, the air's change with the deformation "
                                    "left over (pressure residual %.3g)",
                                    res));
        else if (res > tolerance)
            QueueTaskLogLine(Format("WARNING: equilibrium start: not converged in %d solves (pressure residual %.3g): "
                                    "the structure may be near its divergence speed",
                                    solves, res));
        else
            QueueTaskLogLine(Format("Equilibrium start: converged in %d solves (pressure residual %.3g)", solves, res));
        recordStructure(0);
    } else {
        // Frame 0 is the undeformed structure at rest: its zeros stand.
        displacementRange.Widen(0.0f);
        if (stressOn) stressRange.Widen(0.0f);
    }
    recordPanels(0);
    recordWake(0.0);
    recordCurves(0.0);

    // ---- Time steps ------------------------------------------------------------------
    double omega = 0.5;
    long long totalIterations = 0;
    int mostIterations = 0, unconverged = 0, lastStep = 0, frames = 1;
    for (int s = 1; s <= N; ++s) {
        while (paused.load() && !stopRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped at step " + std::to_string(s - 1) + "/" + std::to_string(N));
            break;
        }
        SetProgressPhase(0, static_cast<float>(s - 1) / static_cast<float>(N), 0.0f);
        const bool frameStep = s % fieldStride == 0 || s == N;
        const bool curveStep = s % curveStride == 0 || s == N;
        // The load: the pressure of the last aerodynamic solution. With the
        // coupling iterated, its unsteady part acts on this step only.
        const float* pman = v.getFieldResult(static_cast<int>(FT::PMAN));
        for (int i = 0; i < P; ++i) applied[i] = pman ? pman[i] : 0.0f;
        std::fill(unaveraged.begin(), unaveraged.end(), 0.0f);
        if (coupling)
            if (const float* puns = v.getFieldResult(static_cast<int>(FT::PUNS)))
                for (int i = 0; i < P; ++i) {
                    unaveraged[i] = puns[i];
                    applied[i] -= puns[i];
                }
        applyPressures();
        // A stop that ended a solver's operation ends the steps as a stop
        // before the step does.
        auto stoppedInStep = [&] {
            if (!stopRequested.load()) return false;
            QueueTaskLogLine("Stopped at step " + std::to_string(s - 1) + "/" + std::to_string(N));
            return true;
        };
        if (z.runTransientResponseStep() != 0 || z.wasStopped()) {
            if (stoppedInStep()) break;
            QueueTaskLogLine("ERROR: ZELTO transient response step failed at step " + std::to_string(s));
            break;
        }
        readStructure();
        if (!passShape(frozen)) break;
        passVelocities();
        SetProgressPhase(0, (static_cast<float>(s) - 0.5f) / static_cast<float>(N), 0.0f);
        if (v.runTransientAnalysisStep() != 0) {
            if (stoppedInStep()) break;
            QueueTaskLogLine("ERROR: VORAN transient step failed at step " + std::to_string(s));
            DescribePanel(model);
            break;
        }
        const double time = s * dt;
        if (coupling) {
            int k = 0;
            double res = 0.0;
            bool converged = false, failed = false;
            std::vector<double> previous;
            const float* p = v.getFieldResult(static_cast<int>(FT::PMAN));
            const float* q = v.getFieldResult(static_cast<int>(FT::PUNS));
            for (;;) {
                if (!p || !q) break;
                std::vector<double> r(static_cast<std::size_t>(2) * P);
                double rr = 0.0, pp = 0.0;
                for (int i = 0; i < P; ++i) {
                    r[i] = static_cast<double>(p[i]) - q[i] - applied[i];
                    r[P + i] = static_cast<double>(q[i]) - unaveraged[i];
                    rr += r[i] * r[i] + r[P + i] * r[P + i];
                    pp += static_cast<double>(p[i]) * p[i];
                }
                res = pp > 0.0 ? std::sqrt(rr / pp) : std::sqrt(rr);
                if (!(res > tolerance)) {
                    converged = std::isfinite(res);
                    break;
                }
                if (k >= maxIterations) break;
                if (!previous.empty()) {
                    double dd = 0.0, pd = 0.0;
                    for (std::size_t i = 0; i < r.size(); ++i) {
                        const double d = r[i] - previous[i];
                        dd += d * d;
                        pd += previous[i] * d;
                    }
                    if (dd > 0.0) omega = -omega * pd / dd;
                }
                omega = std::clamp(omega, 0.01, 1.0);
                previous = r;
                for (int i = 0; i < P; ++i) {
                    applied[i] = static_cast<float>(applied[i] + omega * r[i]);
                    unaveraged[i] = static_cast<float>(unaveraged[i] + omega * r[P + i]);
                }
                applyPressures();
                if (z.repeatTransientResponseStep() != 0 || z.wasStopped()) {
                    failed = true;
                    if (stoppedInStep()) break;
                    QueueTaskLogLine("ERROR: ZELTO transient response step failed in coupling iteration " +
                                     std::to_string(k + 1) + " of step " + std::to_string(s));
                    failed = true;
                    break;
                }
                readStructure();
                if (!passShape(true)) {
                    failed = true;
                    break;
                }
                passVelocities();
                if (v.resolveTransientAnalysisStep() != 0) {
                    failed = true;
                    if (stoppedInStep()) break;
                    QueueTaskLogLine("ERROR: VORAN transient step failed in coupling iteration " + std::to_string(k + 1) +
                                     " of step " + std::to_string(s));
                    DescribePanel(model);
                    failed = true;
                    break;
                }
                ++k;
                p = v.getFieldResult(static_cast<int>(FT::PMAN));
                q = v.getFieldResult(static_cast<int>(FT::PUNS));
            }
            if (failed) break;
            totalIterations += k;
            mostIterations = std::max(mostIterations, k);
            if (!converged) {
                ++unconverged;
                if (unconverged <= 5)
                    QueueTaskLogLine(Format("WARNING: step %d: the coupling did not converge in %d iterations "
                                            "(pressure residual %.3g)",
                                            s, k, res));
                if (!std::isfinite(res)) {
                    QueueTaskLogLine("ERROR: the coupled solution blew up at step " + std::to_string(s));
                    break;
                }
            }
        }
        if (frameStep) {
            frameTimes.push_back(time);
            recordStructure(frames);
            recordPanels(frames);
            recordWake(time);
            ++frames;
        }
        if (curveStep) recordCurves(time);
        lastStep = s;
        if (N >= 10 && s % (N / 10) == 0)
            QueueTaskLogLine("Step " + std::to_string(s) + "/" + std::to_string(N) + " (t=" + Format("%f", time) + "s)");
    }
    v.setCallback(&Callback(), false);
    z.setCallback(&Callback(), false);
    if (messages.Unlisted() > 0)
        QueueTaskLogLine("WARNING: " + std::to_string(messages.Unlisted()) +
                         " more warnings of the solvers during the equilibrium start and the time steps are not listed");

    // ---- Results -----------------------------------------------------------------------
    const int F = frames;  // frames recorded
    frameTimes.resize(F);
    if (displacementsOn) displacementFrames.resize(static_cast<std::size_t>(F) * 3 * n);
    if (stressOn) stressFrames.resize(static_cast<std::size_t>(F) * M);
    for (auto& frame : fieldFrames) frame.resize(static_cast<std::size_t>(F) * 4 * P);
    for (auto* offsets : {&panelOffsets, &cornerOffsets, &nodeOffsets})
        while (static_cast<int>(offsets->size()) < F + 1) offsets->push_back(offsets->back());

    resultCaseNames.clear();
    for (double t : frameTimes) resultCaseNames.push_back(TransientFrameName(t));
    ResultCaseList cases;
    cases.kind = ResultCaseList::TimeSteps;
    cases.labels = resultCaseNames;
    cases.values = frameTimes;
    cases.unit = "s";
    auto faceField = [&](const char* name, const Range& range) {
        auto field = std::make_shared<FieldResult>();
        field->name = name;
        field->cases = cases;
        if (faceElements) field->elementIndices = *faceElements;
        if (faceCorners) field->elementNodes = *faceCorners;
        if (faceCornerCounts) field->elementNodeCounts = *faceCornerCounts;
        field->values.assign(static_cast<std::size_t>(F) * 4 * M, 0.0f);
        field->valueMin = range.Empty() ? 0.0f : range.low;
        field->valueMax = range.Empty() ? 1.0f : range.high;
        return field;
    };
    if (displacementsOn) {
        auto deformation = std::make_shared<DeformationData>();
        deformation->name = "Displacement";
        deformation->cases = cases;
        deformation->vertexIndices = nodeVertices;
        deformation->displacements = displacementFrames;
        deformations.push_back(deformation);
        auto field = faceField("Displacement Magnitude", displacementRange);
        for (int f = 0; f < F; ++f)
            for (int e = 0; e < M; ++e)
                for (int k = 0; k < (*faceCornerCounts)[e] && k < 4; ++k) {
                    const int vertex = (*faceCorners)[static_cast<std::size_t>(e) * 4 + k];
                    if (vertex < 0 || vertex >= static_cast<int>(vertexNodeTable.size())) continue;
                    const int node = vertexNodeTable[vertex];
                    if (node < 0) continue;
                    const float* u = &displacementFrames[(static_cast<std::size_t>(f) * n + node) * 3];
                    field->values[(static_cast<std::size_t>(f) * M + e) * 4 + k] =
                        std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
                }
        fieldResults.push_back(field);
    }
    if (stressOn) {
        auto field = faceField("Von Mises Stress", stressRange);
        for (int f = 0; f < F; ++f)
            for (int e = 0; e < M; ++e)
                for (int k = 0; k < (*faceCornerCounts)[e] && k < 4; ++k)
                    field->values[(static_cast<std::size_t>(f) * M + e) * 4 + k] =
                        stressFrames[static_cast<std::size_t>(f) * M + e];
        fieldResults.push_back(field);
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!fields[k]->flag->load() && fields[k]->type != FT::PMAN) continue;
        auto field = std::make_shared<FieldResult>();
        field->name = fields[k]->name;
        field->cases = cases;
        field->elementIndices.resize(P);
        for (int p = 0; p < P; ++p) field->elementIndices[p] = p;
        field->elementNodes = panelCorners;
        field->elementNodeCounts = panelCornerCounts;
        field->values = std::move(fieldFrames[k]);
        // The values the library gave; a frame it gave none for keeps its zeros.
        field->valueMin = fieldRanges[k].Empty() ? 0.0f : fieldRanges[k].low;
        field->valueMax = fieldRanges[k].Empty() ? 1.0f : fieldRanges[k].high;
        fieldResults.push_back(field);
    }
    auto wakeResult = [&](const char* name, std::vector<float>& values, const Range& range) {
        auto mesh = std::make_shared<MeshResult>();
        mesh->name = name;
        mesh->cases = cases;
        mesh->faceIndices = wakePanels;
        mesh->faceVertexIndices = wakeCorners;
        mesh->faceVertexCounts = wakeCornerCounts;
        mesh->points = wakeNodes;
        mesh->values = std::move(values);
        mesh->valueMin = range.low;
        mesh->valueMax = range.high;
        mesh->caseFaceOffsets = panelOffsets;
        mesh->caseFaceVertexOffsets = cornerOffsets;
        mesh->casePointOffsets = nodeOffsets;
        meshResults.push_back(mesh);
    };
    if (scalingOn && scalingValid) wakeResult("Wake Scaling", wakeScaling, scalingRange);
    if (strengthOn && strengthValid) wakeResult("Wake Strength", wakeStrength, strengthRange);
    for (Curve& c : curveList) {
        auto curve = std::make_shared<Curve2DResult>();
        curve->name = c.name;
        curve->taskId = id;
        curve->xLabel = "Time (s)";
        curve->yLabel = c.yLabel;
        curve->x = std::move(c.times);
        curve->y = std::move(c.values);
        curve->polylineStarts = {0};
        curves.push_back(curve);
    }
    if (lastStep == N)
        QueueTaskLogLine("Transient response complete: " + std::to_string(N) + " steps, " + std::to_string(F) +
                         " frames recorded");
    else
        QueueTaskLogLine("Transient response ended after step " + std::to_string(lastStep) + " of " + std::to_string(N) +
                         ": " + std::to_string(F) + " frame(s) recorded");
    if (coupling && lastStep > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Coupling: %.2f iterations per step on average, %d at most",
                      static_cast<double>(totalIterations) / lastStep, mostIterations);
        QueueTaskLogLine(text);
        if (unconverged > 0)
            QueueTaskLogLine("WARNING: the coupling did not converge in " + std::to_string(unconverged) +
                             " step(s) within " + std::to_string(maxIterations) +
                             " iterations: raise the maximum, or lower the time step");
    }
    AttachResultGeometry(runGeometry ? runGeometry : preparedGeometry);
    if (onResultsChanged) onResultsChanged();
    completion();
}
