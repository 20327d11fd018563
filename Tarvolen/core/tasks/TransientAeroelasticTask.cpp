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

// Advances a finite-element structure and a panel-method flow together in time and turns what they
// compute into fields, wake meshes and curves. Run takes one RunState through the phases in a
// fixed order: SetUpRun checks the settings and initializes both solvers, PrepareRecording sizes
// the buffers, StartFromEquilibrium makes frame 0, RunSteps marches on, and PublishRecorded hands
// over the frames. Within a step, panel pressures load the structure, and its displacements and
// velocities go back to the panels, repeated until both agree when coupling is iterated. A failure
// before the steps leaves no results, while a failed or stopped step keeps the frames recorded
// before it.
constexpr float kToRadians = 0.017453292f;

// The pressure residual of a single-solve equilibrium start above which the
// start is reported as away from equilibrium.
constexpr double kStartResidualWarning = 0.05;

// How far the transient wake must reach so that cutting it changes the
// wing's loads by no more than about a percent: the circulation shed that far
// downstream acts on the wing like a starting vortex at that distance.
constexpr double kWakeLengthsOfModel = 20.0;

std::string Format(const char* format, double a) {
    char text[128];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// The larger buffer is needed by the wake budget warning of RecordWake, whose fixed text alone is
// longer than 128 characters.
std::string FormatTwo(const char* format, double a, double b) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The argument types pick the overload, so the conversions in the format must follow them: here a
// %d first, then a floating-point one. Passing a double where the format says %d would select no
// overload that fits it.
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
    // Both libraries declare this method with the same signature, so the one override serves both
    // solvers; the same holds for warning and error below.
    void message(const char*, bool) override {}
    void warning(const char* text) override {
        // The counter rises for unlisted warnings too, which is what lets Unlisted tell the
        // surplus: three warnings past the limit give 3, and a run below the limit gives 0.
        if (++warnings_ <= TasksItemAtr::kMaxSteppingWarnings) task_.QueueTaskLogLine("WARNING: " + task_.WithNodeIds(text));
    }
    // Errors have no limit, unlike warnings, because an "ERROR" line is also what marks the run as
    // failed when it ends.
    void error(const char* text) override { task_.QueueTaskLogLine("ERROR: " + task_.WithNodeIds(text)); }
    int Unlisted() const { return std::max(0, warnings_ - TasksItemAtr::kMaxSteppingWarnings); }

private:
    TasksItem& task_;
    int warnings_ = 0;
};

// Pairs the name a field is published under with the library's code for it. The entries live in a
// static table in PrepareRecording, so RunState can hold plain pointers to them.
struct PanelField {
    const char* name;
    VORAN::FIELD_RESULTS_TYPE type;
};

// One recorded curve: getter is a member function of the panel solver that RecordCurves calls with
// direction as the axis index 0 to 2. The vectors times and values grow together, one entry per
// call, so they stay equally long.
struct Curve {
    const char* name;
    const char* yLabel;
    float (VORAN::IVoran::*getter)(int, int, int);
    int direction;
    std::vector<double> times, values;
};

// Starts inverted (low above high), which is how Empty recognizes that no value has come yet.
// After Widen(3) both ends are 3 and Empty is false. A NaN fails both comparisons inside min and
// max as they are ordered here, so it leaves the range as it was.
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
    // The requests set to false here and on the line above are not offered in the lists below, so
    // a value left on by the base class could not be switched off in them.
    requestStressExtremes.store(false);
    // This field is listed as not editable because the run depends on it: the manometer pressure
    // is what loads the structure in each step, and SetUpRun asks the solver for it whatever the
    // flags say.
    requestManometerPressure.store(true);
    requestCoefficients.store(false);
    requestForces.store(false);
    // The lists hold addresses of this task's own flags. That works because a task cannot be
    // copied, so the pointers stay valid as long as the task lives.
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

// Returns -1 for a duration or increment that is zero, negative, NaN or infinite, and for more
// steps than a run takes. SetUpRun reports the first kind itself beforehand, so that there -1
// means too many steps.
long long TransientStepCount(double duration, double increment) {
    if (!(duration > 0.0) || !(increment > 0.0) || !std::isfinite(duration) || !std::isfinite(increment)) return -1;
    // A duration that is a whole number of increments up to rounding (0.07 /
    // 0.01 is 7.000000000000001) takes that number of steps, not one more.
    const double ratio = duration / increment;
    // The small relative slack is taken off before rounding up. For 0.07 / 0.01 the ratio
    // 7.000000000000001 drops just below 7 and gives 7 steps; for 0.075 / 0.01 the ratio 7.5 gives
    // 8, so the run ends at 0.08, past the duration asked for.
    const double steps = std::ceil(ratio - 1e-9 * ratio);
    // Compared as a double before the cast, since casting a value beyond the integer range is
    // undefined. The negated form also catches NaN, which arises when the ratio overflows to
    // infinity and the slack is subtracted from it.
    if (!(steps <= static_cast<double>(TasksItemAtr::kMaxSteps))) return -1;
    return static_cast<long long>(steps);
}

// Counts frame 0, one frame per full stride, and one more for the last step when the stride does
// not hit it. Ten steps with stride 3 give 3 + 1 + 1 = 5 frames (0, 3, 6, 9, 10); with stride 5
// they give 3. RunSteps must pick its frames by the same rule, because the buffers are sized from
// this number.
int TransientFrameCount(int steps, int stride) {
    stride = EffectiveStride(stride);
    if (steps < 1) return 1;
    return steps / stride + 1 + (steps % stride != 0 ? 1 : 0);
}

// Names are rounded to a millisecond, so frames closer together than that can share one; the
// unrounded times are kept in the values of the case list.
std::string TransientFrameName(double time) { return Format("t = %.3f s", time); }

// Tells the panel which controls have an effect under the current settings, without changing the
// task itself.
TransientPanelStates TransientCheckBoxStates(const TasksItemAtr& task) {
    TransientPanelStates states;
    states.relaxEnabled = !task.frozenGeometry;
    states.iterateEquilibriumEnabled = task.startFromEquilibrium;
    // The tolerance and iteration limit serve two loops, the coupling of the steps and the
    // equilibrium start. The fields are enabled when either loop will run; iterating the
    // equilibrium counts only while the equilibrium start is itself switched on.
    states.couplingFieldsEnabled = task.iterateCoupling || (task.startFromEquilibrium && task.iterateEquilibrium);
    return states;
}

// Freezing the geometry switches wake relaxation off, and unfreezing does not bring it back.
// SetUpRun applies the same exclusion again, so a task whose two flags are both set still runs
// without relaxation.
void SetFrozenGeometry(TasksItemAtr& task, bool frozen) {
    task.frozenGeometry = frozen;
    if (frozen) task.relaxWake = false;
}

// ---- One run ------------------------------------------------------------------------

struct TasksItemAtr::RunState {
    RunState(TasksItemAtr& task, VORAN::IVoran& panel, ZELTO::IZelto& structure)
        : v(panel), z(structure), owner(task), messages(task) {}
    // Whichever way the run ends, the libraries get the task's own handler
    // back before the collecting one goes.
    ~RunState() {
        v.setCallback(&owner.Callback(), false);
        z.setCallback(&owner.Callback(), false);
    }
    // Copying is ruled out because the solvers keep the address of the messages member while the
    // steps run, and a copy's destructor would reset the handlers in the middle of the run.
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // From here the libraries' messages are collected, not forwarded as they come.
    void CollectMessages() {
        // The solvers now point to a member of this object, which is why the destructor must hand
        // the task's own handler back before the object goes.
        v.setCallback(&messages, false);
        z.setCallback(&messages, false);
    }
    void ForwardMessages() {
        v.setCallback(&owner.Callback(), false);
        z.setCallback(&owner.Callback(), false);
    }

    VORAN::IVoran& v;
    ZELTO::IZelto& z;
    TasksItemAtr& owner;
    SteppingMessages messages;

    // The settings as they stand when the run starts.
    double duration = 0.0, dt = 0.0, damping = 0.0, dampingFrequency = 0.0, tolerance = 0.0, wakeBudget = 0.0;
    bool coupling = false, frozen = false, relax = false, equilibrium = false, iterateStart = false;
    int maxIterations = 0, fieldStride = 1, curveStride = 1;
    // Read once from the atomic request flags. A request switched on during the run would
    // otherwise send the recording into a buffer that was not sized for it.
    bool displacementsOn = false, stressOn = false, scalingOn = false, strengthOn = false;

    // Sizes: steps, mesh vertices, panels, solver nodes, display faces.
    int N = 0, V = 0, P = 0, n = 0, M = 0;
    // vertexCoordinates holds three floats for each mesh vertex, not only those of the structure.
    // It starts undeformed, and PassShape overwrites just the vertices that belong to a solver
    // node.
    std::vector<float> vertexCoordinates, panelVelocities;
    std::vector<const PanelField*> fields;
    std::vector<Curve> curveList;
    int frameCapacity = 0;

    // The state of the structure and the loads of the panels.
    std::vector<float> base, displacement, velocity, deformed, applied, unaveraged;
    // From the library index of an element to its index in the structural solver. Solids are
    // numbered after the shells, so both maps yield numbers in one common sequence.
    std::unordered_map<int, int> shellMap, solidMap;

    // What is recorded.
    std::vector<double> frameTimes{0.0};
    // Flat arrays with one block per frame, filled with zeros up to frameCapacity and cut to the
    // recorded frames at the end. The displacements take 3 * n floats per frame, the stresses M.
    std::vector<float> displacementFrames, stressFrames;
    // One array per entry of fields, in the same order, with four values per panel and frame;
    // fieldRanges runs parallel to it.
    std::vector<std::vector<float>> fieldFrames;
    std::vector<Range> fieldRanges;
    Range displacementRange, stressRange, scalingRange, strengthRange;
    // The wake changes size from frame to frame, so its frames are appended to flat arrays rather
    // than stored in fixed blocks.
    std::vector<std::int32_t> wakePanels, wakeCorners, wakeCornerCounts;
    std::vector<float> wakeNodes, wakeScaling, wakeStrength;
    // Each starts with 0 and gains an end position per frame, so frame f covers the entries from
    // offset f up to but not including offset f + 1. Equal neighbours mean a frame without wake.
    std::vector<std::int32_t> panelOffsets{0}, cornerOffsets{0}, nodeOffsets{0};
    // The valid flags begin as the requests and fall for good at the first value the library
    // refuses; PublishRecorded then leaves the whole wake field out.
    bool scalingValid = false, strengthValid = false, wakeBudgetSpent = false;

    // How the steps went.
    long long totalIterations = 0;
    // lastStep is the last step completed with its recording, and frames counts frame 0 from the
    // beginning, so it is also the index at which the next frame is written.
    int mostIterations = 0, unconverged = 0, lastStep = 0, frames = 1;

    // ---- The parts of a step ------------------------------------------------------
    void ApplyPressures(const TaskModel& model) {
        // The load is rebuilt from nothing on each call, as applied holds full pressures and not
        // increments. Clearing drops the gravity loads too, so they are sent again at the end.
        z.clearLoad();
        for (int p = 0; p < P; ++p) {
            const PanelSource& source = owner.panelSources[p];
            const auto& map = source.fromVolume ? solidMap : shellMap;
            const auto it = map.find(source.element);
            // A panel whose element is not part of the transferred structure has aerodynamic
            // pressure but nothing to carry it, so it is passed over.
            if (it == map.end() || it->second < 0) continue;
            z.addPressure(it->second, source.face, applied[p], 0);
            // With the coupling iterated, applied and unaveraged are two parts of one pressure, so
            // both must be sent; without it unaveraged stays zero.
            if (coupling) z.addUnaveragedPressure(it->second, source.face, unaveraged[p]);
        }
        owner.ApplyGravityLoads(model);
    }
    // Refreshes displacement, velocity and deformed from the structural solver, and must run after
    // a solve and before PassShape or PassVelocities, which read them. The deformed position is
    // computed from the undeformed base, not from the last shape, so repeating a step in the
    // coupling loop does not add the motion twice.
    void ReadStructure() {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                float u = 0.0f, w = 0.0f;
                z.getDisplacementValue(i, c, 0, &u, ZELTO::TRANSIENT_RESPONSE);
                z.getVelocityValue(i, c, &w);
                displacement[i * 3 + c] = u;
                velocity[i * 3 + c] = w;
                deformed[i * 3 + c] = base[i * 3 + c] + u;
            }
    }
    // Scatters the deformed nodes into the array over all mesh vertices and gives that to the
    // panel solver. With transpiration set, the shape goes through the separate transpiration call
    // instead of replacing the panel geometry. Returns false after queueing an error line, and the
    // caller must then end its phase.
    bool PassShape(bool transpiration) {
        for (int i = 0; i < n; ++i) {
            const int vertex = owner.nodeVertices[i];
            // Vertices without a structural node are left alone and keep their undeformed place.
            if (vertex < 0 || vertex >= V) continue;
            for (int c = 0; c < 3; ++c) vertexCoordinates[static_cast<std::size_t>(vertex) * 3 + c] = deformed[i * 3 + c];
        }
        const int code = transpiration ? v.storeTranspirationNodes(V, vertexCoordinates.data())
                                       : v.storeNodes(V, vertexCoordinates.data());
        if (code == 0) return true;
        owner.QueueTaskLogLine("ERROR: VORAN refused the deformed shape of the structure");
        return false;
    }
    // Gives each panel the mean velocity of its corners. A corner without a structural node counts
    // as standing still: a panel with two corners moving at 4 and two off the structure gets (4 +
    // 4) / 4 = 2.
    void PassVelocities() {
        for (int p = 0; p < P; ++p) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            const int corners = owner.panelCornerCounts[p];
            for (int k = 0; k < corners; ++k) {
                // Corners are stored four to a panel whatever its shape, so the stride is 4 even
                // where the loop runs over a triangle's three.
                const int vertex = owner.panelCorners[static_cast<std::size_t>(p) * 4 + k];
                if (vertex < 0 || vertex >= static_cast<int>(owner.vertexNodeTable.size())) continue;
                const int node = owner.vertexNodeTable[vertex];
                if (node < 0) continue;
                for (int c = 0; c < 3; ++c) sum[c] += velocity[static_cast<std::size_t>(node) * 3 + c];
            }
            for (int c = 0; c < 3; ++c)
                panelVelocities[static_cast<std::size_t>(p) * 3 + c] = corners > 0 ? sum[c] / corners : 0.0f;
        }
        v.addPanelVelocities(panelVelocities.data());
    }
    // Writes one frame from the state ReadStructure last fetched; the stresses are read from the
    // solver directly. The frame index must be below frameCapacity, as the buffers do not grow.
    void RecordStructure(int frame) {
        if (displacementsOn) {
            std::copy(displacement.begin(), displacement.end(),
                      displacementFrames.begin() + static_cast<std::ptrdiff_t>(frame) * 3 * n);
            for (int i = 0; i < n; ++i) {
                const float* u = &displacement[static_cast<std::size_t>(i) * 3];
                displacementRange.Widen(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
            }
        }
        if (stressOn)
            for (int f = 0; f < M; ++f) {
                float s = 0.0f;
                z.getVonMisesStress((*owner.faceElements)[f], 0, &s, ZELTO::TRANSIENT_RESPONSE);
                stressFrames[static_cast<std::size_t>(frame) * M + f] = s;
                stressRange.Widen(s);
            }
    }
    // Stores the panel fields of the solver's latest solution. Where the library returns no
    // values, the frame keeps its zeros and the range is not widened, so those zeros do not
    // distort the published minimum and maximum.
    void RecordPanels(int frame) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const float* values = v.getFieldResult(static_cast<int>(fields[k]->type));
            if (!values || P == 0) continue;
            float* out = &fieldFrames[k][static_cast<std::size_t>(frame) * 4 * P];
            for (int p = 0; p < P; ++p) {
                // The library gives one value per panel while the published field has one per
                // corner, so it is repeated; a triangle's fourth slot stays 0.
                for (int c = 0; c < owner.panelCornerCounts[p] && c < 4; ++c)
                    out[static_cast<std::size_t>(p) * 4 + c] = values[p];
                fieldRanges[k].Widen(values[p]);
            }
        }
    }
    // Appends the current wake as one more frame and closes it with an entry in each offset array.
    // When neither wake field is requested it adds nothing at all, and PublishRecorded fills the
    // offsets up.
    void RecordWake(double time) {
        if (!scalingOn && !strengthOn) return;
        // The library numbers the nodes of a frame from 0, while the stored arrays run over all
        // frames. With 1000 nodes already stored, corner 5 of this frame becomes 1005.
        const int nodeBase = static_cast<int>(wakeNodes.size() / 3);
        int nodeCount = wakeBudgetSpent ? 0 : v.getNumWakeNodes();
        // The wake grows with the run: once its frames would pass their
        // budget, later frames hold no wake.
        const double panelsNow = nodeCount > 0 ? v.getNumWakePanels() : 0;
        // Bytes already held, four per stored number, plus an estimate for this frame: 12 per node
        // for its three floats, and 48 per panel. It is formed in double because the counts could
        // overflow an int.
        const double bytes = 4.0 * (wakeNodes.size() + wakePanels.size() + wakeCorners.size() + wakeCornerCounts.size() +
                                    wakeScaling.size() + wakeStrength.size()) +
                             12.0 * nodeCount + 48.0 * panelsNow;
        // Once spent, the budget stays spent even if a later wake would be smaller, so the
        // recorded wake is an unbroken stretch from the start of the run and the warning appears
        // once.
        if (!wakeBudgetSpent && bytes > wakeBudget) {
            wakeBudgetSpent = true;
            nodeCount = 0;
            owner.QueueTaskLogLine(
                FormatTwo("WARNING: the wake is not recorded from t = %.3f s on: its frames would need more "
                          "than %.3g MB; raise 'Field result stride (steps)' in the task",
                          time, wakeBudget / 1048576.0));
        }
        const float* nodes = nodeCount > 0 ? v.getWakeNodes() : nullptr;
        if (nodes) wakeNodes.insert(wakeNodes.end(), nodes, nodes + static_cast<std::size_t>(nodeCount) * 3);
        const int panels = nodes ? v.getNumWakePanels() : 0;
        for (int w = 0; w < panels; ++w) {
            int count = 0, corners[4] = {-1, -1, -1, -1}, trailing[2] = {-1, -1};
            if (v.getWakePanelInfo(w, &count, corners, trailing) != 0 || count < 1 || count > 4) continue;
            // The library's own index is kept, because panels skipped above leave gaps in the
            // sequence.
            wakePanels.push_back(w);
            wakeCornerCounts.push_back(count);
            for (int k = 0; k < count; ++k) wakeCorners.push_back(corners[k] + nodeBase);
            if (scalingOn) {
                float s = 0.0f;
                // A refused value still has to fill its slots, since the values run parallel to
                // the corners of the panels; the flag then keeps the whole field from being
                // published.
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
        // Reached with an empty wake as well, because the frame needs its closing offsets for
        // later frames to line up with their times.
        panelOffsets.push_back(static_cast<std::int32_t>(wakePanels.size()));
        cornerOffsets.push_back(static_cast<std::int32_t>(wakeCorners.size()));
        nodeOffsets.push_back(static_cast<std::int32_t>(wakeNodes.size() / 3));
    }
    void RecordCurves(double time) {
        for (Curve& c : curveList) {
            c.times.push_back(time);
            // Calls the getter stored in the curve on the panel solver. The first argument is the
            // flow case, and SetUpRun defines exactly one, so it is 0.
            c.values.push_back(static_cast<double>((v.*c.getter)(0, c.direction, -1)));
        }
    }
};

// The body of a run on its worker thread. An early return queues its reason, publishes nothing and
// does not call completion; once the steps have begun, whatever was recorded is published and
// completion follows, also after a failed step.
void TasksItemAtr::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver || !feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    SetProgressPhase(0, 0.0f, 0.0f);
    // Lives until Run returns, on each path, so that its destructor can reset the handlers of both
    // solvers.
    RunState r(*this, *panelSolver, *feSolver);
    r.ForwardMessages();
    ClearResults();
    // Set-up and the equilibrium start end the run without results; the steps
    // end it with what they recorded, all of it or (stopped, failed) part.
    if (!SetUpRun(model, r) || !PrepareRecording(r)) return;
    // Switched only after the set-up, so the information lines of the initialization still reach
    // the log while those of the many later solves do not.
    r.CollectMessages();
    if (!StartFromEquilibrium(model, r)) return;
    RunSteps(model, r);
    r.ForwardMessages();
    if (r.messages.Unlisted() > 0)
        QueueTaskLogLine("WARNING: " + std::to_string(r.messages.Unlisted()) +
                         " more warnings of the solvers during the equilibrium start and the time steps are not listed");
    PublishRecorded(r);
    completion();
}

// Copies the settings into the run state, checks them and initializes both solvers. The checks
// come before the solver work, so a wrong setting is reported quickly. It returns false with a
// line queued in the task's log, and Run then ends without results.
bool TasksItemAtr::SetUpRun(const TaskModel& model, RunState& r) {
    VORAN::IVoran& v = r.v;
    ZELTO::IZelto& z = r.z;
    if (!CheckBoundaries(model) || !ReportPrepareError()) return false;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return false;
    }
    r.duration = timeDuration;
    r.dt = timeIncrement;
    r.damping = structuralDamping;
    r.dampingFrequency = dampingConversionFrequency;
    r.coupling = iterateCoupling;
    r.frozen = frozenGeometry;
    r.relax = relaxWake;
    r.equilibrium = startFromEquilibrium;
    r.iterateStart = iterateEquilibrium;
    r.tolerance = couplingTolerance;
    r.maxIterations = couplingMaxIterations;
    r.fieldStride = EffectiveStride(fieldResultStride);
    r.curveStride = EffectiveStride(curveResultStride);
    r.wakeBudget = maxWakeBytes;
    // A stride below 1 runs as 1, and the task keeps 1: set on the GUI thread,
    // which the panels read it on.
    if (fieldResultStride < 1 || curveResultStride < 1)
        PostToGuiThread([this] {
            fieldResultStride = EffectiveStride(fieldResultStride);
            curveResultStride = EffectiveStride(curveResultStride);
        });
    const double duration = r.duration, dt = r.dt;
    if (!(dt > 0.0) || !(duration > 0.0) || !std::isfinite(dt) || !std::isfinite(duration)) {
        QueueTaskLogLine("ERROR: Time duration and time increment must both be positive");
        return false;
    }
    const long long stepCount = TransientStepCount(duration, dt);
    if (stepCount < 0) {
        // Repeats the calculation of TransientStepCount in floating point, because that function
        // returns -1 here instead of the count the user needs to see.
        QueueTaskLogLine("ERROR: The run would take " + Format("%.0f", std::ceil(duration / dt - 1e-9 * (duration / dt))) +
                         " time steps, more than the " + std::to_string(kMaxSteps) +
                         " a run takes: raise 'Time increment' or lower 'Time duration' in the task");
        return false;
    }
    // TransientStepCount has already held the number to kMaxSteps, which bounds the conversion.
    r.N = static_cast<int>(stepCount);
    if (!CheckAirspeed()) return false;
    // The transpiration of the frozen geometry needs sources with the
    // doublets: refused here rather than run on another model than the one
    // the log names.
    if (r.frozen && singularityType != static_cast<int>(VORAN::SingularityTypes::SOURCE_DIPOLE)) {
        QueueTaskLogLine("ERROR: Frozen aerodynamic geometry needs source and dipole singularities: correct "
                         "'Singularity type' or untick 'Frozen aerodynamic geometry (linear, fast)' in the task");
        return false;
    }

    // ---- Panel method ------------------------------------------------------
    v.clearCases();
    // The solver takes radians while the task holds degrees: 5 degrees become about 0.0873. Old
    // cases are cleared first so that this flow is case 0, the one the curves read.
    v.addCaseInAeroCs(airspeed, angleOfAttack * kToRadians, sideslipAngle * kToRadians);
    if (!SendPanelMethodSettings()) return false;
    v.setWakeRelaxation(r.relax && !r.frozen);
    const int geometry = static_cast<int>(r.frozen ? VORAN::TransientGeometry::FROZEN : VORAN::TransientGeometry::MOVING);
    if (!CheckSolverSetter(v.setTransientGeometry(geometry), "Frozen aerodynamic geometry (linear, fast)")) return false;
    QueueTaskLogLine(r.frozen ? "Aerodynamic geometry: frozen (the motion enters the panels' boundary condition)"
                              : "Aerodynamic geometry: moving with the structure");
    v.setTransientSteadyStart(r.equilibrium);
    using R = VORAN::CalculationRequests;
    // The manometer pressure is requested unconditionally, since both the equilibrium start and
    // the steps read it back as the load on the structure.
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
    // Covers three situations with one test: no library, a library without vertices, and one that
    // returns no coordinates.
    if (!meshCoordinates) {
        QueueTaskLogLine("ERROR: No mesh vertex data available");
        return false;
    }
    r.V = V;
    r.vertexCoordinates.resize(static_cast<std::size_t>(V) * 3);
    for (std::size_t k = 0; k < r.vertexCoordinates.size(); ++k)
        r.vertexCoordinates[k] = static_cast<float>(meshCoordinates[k]);
    // The undeformed shape and zero panel velocities go in before the initialization below, so the
    // first flow is solved around a structure at rest. If an equilibrium start is requested, its
    // first load comes from this solution.
    v.storeNodes(V, r.vertexCoordinates.data());
    r.P = static_cast<int>(panelSources.size());
    r.panelVelocities.assign(static_cast<std::size_t>(r.P) * 3, 0.0f);
    v.addPanelVelocities(r.panelVelocities.data());
    if (!CheckSolverSetter(v.setTimeStep(static_cast<float>(dt)), "Time increment")) return false;
    if (int code = v.initializeTransientAnalysis(); code != 0) {
        // A stop can make the initialization return a failure code. Asking for the stop first
        // keeps an "ERROR: " line out of the log, which would mark a run the user ended as failed.
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped while initializing");
            return false;
        }
        QueueTaskLogLine("ERROR: VORAN failed to initialize transient analysis");
        if (code == VORAN::ERR_NON_MANIFOLD_EDGES)
            for (const auto& line : panelMeshHints) QueueTaskLogLine(line);
        DescribePanel(model);
        return false;
    }
    // The stop may also have come while the initialization was succeeding, so it is checked again
    // before the structural part begins.
    if (stopRequested.load()) {
        QueueTaskLogLine("Stopped while initializing");
        return false;
    }

    // Placed after the initialization of the panel solver, from which it reads the flow vector and
    // the number of wake rows.
    WarnAboutWakeCut(r);

    // ---- Structure -----------------------------------------------------------
    z.setTransientScheme(ZELTO::NEWMARK, 0.9f);
    QueueTaskLogLine("Time integration: Newmark (generalized-alpha, spectral radius 0.9)");
    // Both solvers must march with the same increment, as each step exchanges their states once.
    // Scheme, step size and damping are set before the structural initialization.
    z.setStepSize(static_cast<float>(dt));
    z.setStructuralDampingCoefficient(static_cast<float>(r.damping));
    z.setStructuralDampingConversionFrequency(static_cast<float>(r.dampingFrequency));
    if (z.initializeTransientResponse() != 0 || z.wasStopped()) {
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped while initializing");
            return false;
        }
        QueueTaskLogLine("ERROR: ZELTO failed to initialize transient response analysis");
        ExplainSolverFailure(model);
        return false;
    }
    return true;
}

// Needs the sizes and undeformed coordinates left by SetUpRun. Chooses what is recorded, refuses a
// run whose frames would pass the memory budget, and only then allocates, so an oversized request
// ends with a message and not with a failed allocation.
bool TasksItemAtr::PrepareRecording(RunState& r) {
    const int n = static_cast<int>(nodeVertices.size());
    const int M = faceCornerCounts ? static_cast<int>(faceCornerCounts->size()) : 0;
    const int P = r.P, N = r.N, V = r.V;
    r.n = n;
    r.M = M;
    r.displacementsOn = requestDisplacements.load();
    r.stressOn = requestVonMises.load();
    r.scalingOn = requestWakeScaling.load();
    r.strengthOn = requestWakeStrength.load();
    r.scalingValid = r.scalingOn;
    r.strengthValid = r.strengthOn;
    using FT = VORAN::FIELD_RESULTS_TYPE;
    // Static, because r.fields keeps pointers to these entries beyond the end of this method.
    static const PanelField fieldTable[] = {
        {"Doublet Strength", FT::DBLT},   {"Velocity X", FT::VELX},           {"Velocity Y", FT::VELY},
        {"Velocity Z", FT::VELZ},         {"Velocity Magnitude", FT::VMAG},   {"Pressure Coefficient", FT::PRES},
        {"Manometer Pressure", FT::PMAN}, {"Static Pressure", FT::PSTA},      {"Dynamic Pressure", FT::PDYN}};
    // Matched to fieldTable by position: a field added to one list must be added at the same place
    // in the other, or requests would switch the wrong fields.
    const std::atomic<bool>* flags[] = {&requestDoublets,          &requestVelocityX,         &requestVelocityY,
                                        &requestVelocityZ,         &requestVelocityMagnitude, &requestPressureCoefficient,
                                        &requestManometerPressure, &requestStaticPressure,    &requestDynamicPressure};
    for (std::size_t k = 0; k < std::size(fieldTable); ++k)
        if (flags[k]->load() || fieldTable[k].type == FT::PMAN) r.fields.push_back(&fieldTable[k]);
    using I = VORAN::IVoran;
    if (requestForces.load()) {
        r.curveList.push_back({"FX (Aero)", "Force", &I::getAeroForce, 0, {}, {}});
        r.curveList.push_back({"FY (Aero)", "Force", &I::getAeroForce, 1, {}, {}});
        r.curveList.push_back({"FZ (Aero)", "Force", &I::getAeroForce, 2, {}, {}});
        r.curveList.push_back({"FX (Body)", "Force", &I::getBodyForce, 0, {}, {}});
        r.curveList.push_back({"FY (Body)", "Force", &I::getBodyForce, 1, {}, {}});
        r.curveList.push_back({"FZ (Body)", "Force", &I::getBodyForce, 2, {}, {}});
        r.curveList.push_back({"MX", "Moment", &I::getMoment, 0, {}, {}});
        r.curveList.push_back({"MY", "Moment", &I::getMoment, 1, {}, {}});
        r.curveList.push_back({"MZ", "Moment", &I::getMoment, 2, {}, {}});
    }
    if (requestCoefficients.load()) {
        r.curveList.push_back({"CX (Aero)", "Coefficient", &I::getAeroForceCoef, 0, {}, {}});
        r.curveList.push_back({"CY (Aero)", "Coefficient", &I::getAeroForceCoef, 1, {}, {}});
        r.curveList.push_back({"CZ (Aero)", "Coefficient", &I::getAeroForceCoef, 2, {}, {}});
        r.curveList.push_back({"CX (Body)", "Coefficient", &I::getBodyForceCoef, 0, {}, {}});
        r.curveList.push_back({"CY (Body)", "Coefficient", &I::getBodyForceCoef, 1, {}, {}});
        r.curveList.push_back({"CZ (Body)", "Coefficient", &I::getBodyForceCoef, 2, {}, {}});
        r.curveList.push_back({"CMX", "Coefficient", &I::getMomentCoef, 0, {}, {}});
        r.curveList.push_back({"CMY", "Coefficient", &I::getMomentCoef, 1, {}, {}});
        r.curveList.push_back({"CMZ", "Coefficient", &I::getMomentCoef, 2, {}, {}});
    }

    // The frames are sized once from the step count: refused beyond a budget.
    r.frameCapacity = TransientFrameCount(N, r.fieldStride);
    // Numbers per frame: 2 fields on 1000 panels, 500 nodes and 800 faces make 8000 + 1500 + 800 =
    // 10300 floats. Computed in double so that large models cannot overflow before the comparison
    // with the budget.
    const double frameFloats = static_cast<double>(r.fields.size()) * 4.0 * P + (r.displacementsOn ? 3.0 * n : 0.0) +
                               (r.stressOn ? static_cast<double>(M) : 0.0);
    // A point is two doubles, 16 bytes. The added 2 allows for the start and for a last step off
    // the stride: 10 steps with stride 3 record 5 points, and 10 / 3 + 2 is 5.
    const double curveBytes = 16.0 * static_cast<double>(r.curveList.size()) * (N / r.curveStride + 2);
    const double frameBytes = 4.0 * frameFloats * r.frameCapacity + curveBytes;
    // The wake is not part of this sum, as its size is not known beforehand; RecordWake holds it
    // to a budget of its own while the run goes on.
    if (frameBytes > kMaxFrameBytes) {
        QueueTaskLogLine("ERROR: The " + std::to_string(r.frameCapacity) + " recorded frames would need " +
                         Format("%.0f", frameBytes / 1048576.0) + " MB, more than the " +
                         Format("%.0f", kMaxFrameBytes / 1048576.0) +
                         " MB a run keeps: raise 'Field result stride (steps)' or request fewer fields in the task");
        return false;
    }

    r.base.assign(static_cast<std::size_t>(n) * 3, 0.0f);
    r.displacement.assign(r.base.size(), 0.0f);
    r.velocity.assign(r.base.size(), 0.0f);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const int vertex = nodeVertices[i];
            // Taken from the coordinates before any deformation. These positions are the reference
            // to which ReadStructure adds the displacements throughout the run.
            r.base[i * 3 + c] =
                vertex >= 0 && vertex < V ? r.vertexCoordinates[static_cast<std::size_t>(vertex) * 3 + c] : 0.0f;
        }
    r.deformed = r.base;
    // The zero load makes the whole pressure of the first flow the first residual of the
    // equilibrium start.
    r.applied.assign(P, 0.0f);
    r.unaveraged.assign(P, 0.0f);
    r.frameTimes.reserve(r.frameCapacity);
    if (r.displacementsOn) r.displacementFrames.assign(static_cast<std::size_t>(r.frameCapacity) * 3 * n, 0.0f);
    if (r.stressOn) r.stressFrames.assign(static_cast<std::size_t>(r.frameCapacity) * M, 0.0f);
    r.fieldFrames.assign(r.fields.size(), std::vector<float>(static_cast<std::size_t>(r.frameCapacity) * 4 * P, 0.0f));
    r.fieldRanges.assign(r.fields.size(), Range());
    for (std::size_t k = 0; k < shellElementSources.size(); ++k)
        r.shellMap.emplace(shellElementSources[k], static_cast<int>(k));
    // Shifted by the number of shells, the solver's order: with 100 shells, solid 3 gets index
    // 103.
    for (std::size_t k = 0; k < solidElementSources.size(); ++k)
        r.solidMap.emplace(solidElementSources[k], static_cast<int>(shellElementSources.size() + k));
    return true;
}

// The transient wake holds only the rows that fit in the wake length; the
// circulation shed before them is dropped. Told when the run travels further
// than the kept wake and the kept wake is short against the panel model's
// length along the flow.
void TasksItemAtr::WarnAboutWakeCut(const RunState& r) {
    VORAN::IVoran& v = r.v;
    const float* flow = v.getCases();
    const int rows = v.getNumWakeRowsTrans();
    if (!flow || rows <= 0 || panelCorners.empty()) return;
    // The first three numbers of the case are used as the velocity vector, whose length is the
    // airspeed.
    const double speed = std::sqrt(double(flow[0]) * flow[0] + double(flow[1]) * flow[1] + double(flow[2]) * flow[2]);
    if (!(speed > 0.0)) return;
    const double d[3] = {flow[0] / speed, flow[1] / speed, flow[2] / speed};
    double lo = 1e300, hi = -1e300;
    // Measures the model's extent along the flow by projecting the panel corners on its direction.
    // A triangle's fourth corner is -1 and is skipped.
    for (const std::int32_t node : panelCorners) {
        if (node < 0 || static_cast<std::size_t>(node) * 3 + 2 >= r.vertexCoordinates.size()) continue;
        const float* x = &r.vertexCoordinates[static_cast<std::size_t>(node) * 3];
        const double along = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
        lo = std::min(lo, along);
        hi = std::max(hi, along);
    }
    if (!(hi > lo)) return;
    const double kept = rows * speed * r.dt, travelled = speed * r.N * r.dt;
    // A run shorter than twenty model lengths needs only the wake it sheds. With 50 rows, 50000
    // mm/s and steps of 0.001 s the kept wake is 2500 mm; 200 steps travel 10000 mm, and a model
    // 300 mm long needs min(10000, 6000) = 6000 mm, so the warning is given.
    const double needed = std::min(travelled, kWakeLengthsOfModel * (hi - lo));
    // The tiny allowance keeps rounding from raising the warning when the kept and needed lengths
    // are equal.
    if (kept >= needed * (1.0 - 1e-6)) return;
    char text[512];
    std::snprintf(text, sizeof text,
                  "WARNING: the wake keeps %d rows, %.4g long (%.2g times the wing's length along the flow), while the "
                  "run travels %.4g: the circulation shed further back is dropped and the loads of slow motions are off "
                  "by a few percent; a wake length of %.4g in the task keeps it",
                  rows, kept, kept / (hi - lo), travelled, needed);
    QueueTaskLogLine(text);
}

// Makes frame 0. With the equilibrium start it repeats a cycle: compare the flow's pressure with
// the load last applied, correct the load, solve the structure, pass its shape and solve the
// steady flow again. Without it the structure begins undeformed. False means a stop or an error,
// already logged, and ends the run without results.
bool TasksItemAtr::StartFromEquilibrium(const TaskModel& model, RunState& r) {
    using FT = VORAN::FIELD_RESULTS_TYPE;
    VORAN::IVoran& v = r.v;
    ZELTO::IZelto& z = r.z;
    const int P = r.P;
    if (r.equilibrium) {
        // A single solve unless iteration is requested, and at least one even if the iteration
        // limit is 0 or negative.
        const int most = r.iterateStart ? std::max(1, r.maxIterations) : 1;
        int solves = 0;
        double omega = 1.0, res = 0.0;
        std::vector<double> previous;
        for (;;) {
            if (stopRequested.load()) break;
            const float* p = v.getFieldResult(static_cast<int>(FT::PMAN));
            if (!p) {
                QueueTaskLogLine("ERROR: VORAN gave no pressure for the equilibrium start");
                return false;
            }
            std::vector<double> residual(P);
            double rr = 0.0, pp = 0.0;
            for (int i = 0; i < P; ++i) {
                residual[i] = static_cast<double>(p[i]) - r.applied[i];
                rr += residual[i] * residual[i];
                pp += static_cast<double>(p[i]) * p[i];
            }
            // Relative to the size of the pressure, or absolute when the pressure is zero and
            // there is nothing to divide by. In the first pass the applied load is zero, so any
            // non-zero finite pressure gives 1.
            res = pp > 0.0 ? std::sqrt(rr / pp) : std::sqrt(rr);
            // The tolerance counts only after one solve, so that the structure is solved at least
            // once. The test stands after the residual and before the next correction, so the
            // residual reported below belongs to the final shape and flow.
            if ((solves > 0 && res <= r.tolerance) || solves >= most || !std::isfinite(res)) break;
            if (!previous.empty()) {
                double dd = 0.0, pd = 0.0;
                for (int i = 0; i < P; ++i) {
                    const double d = residual[i] - previous[i];
                    dd += d * d;
                    pd += previous[i] * d;
                }
                // Aitken's relaxation, adapting the correction to how the residual changed. If it
                // went from 4 to -2 with factor 1, then d is -6, dd 36 and pd -24, giving 24 / 36
                // = 0.67: the overshoot shortens the next correction. The clamp keeps the factor
                // positive and at most a full correction.
                if (dd > 0.0) omega = std::clamp(-omega * pd / dd, 0.01, 1.0);
            }
            previous = residual;
            for (int i = 0; i < P; ++i) r.applied[i] = static_cast<float>(r.applied[i] + omega * residual[i]);
            r.ApplyPressures(model);
            if (z.startTransientResponseFromEquilibrium() != 0 || z.wasStopped()) {
                // Leaves the loop so that the check below it logs the stop, instead of calling the
                // interrupted solve a failure.
                if (stopRequested.load()) break;
                QueueTaskLogLine("ERROR: ZELTO failed to solve the equilibrium start");
                return false;
            }
            r.ReadStructure();
            if (!r.PassShape(r.frozen)) return false;
            if (v.initializeTransientAnalysis() != 0) {
                if (stopRequested.load()) break;
                QueueTaskLogLine("ERROR: VORAN failed to solve the steady flow of the equilibrium start");
                DescribePanel(model);
                return false;
            }
            ++solves;
        }
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped during the equilibrium start");
            return false;
        }
        std::fill(r.velocity.begin(), r.velocity.end(), 0.0f);
        // An infinite or NaN residual ended the loop above; it is caught before the comparisons
        // with the tolerance, which a NaN would pass as if converged.
        if (!std::isfinite(res)) {
            QueueTaskLogLine("ERROR: the equilibrium start blew up: the structure may be beyond its divergence speed");
            return false;
        }
        if (!r.iterateStart) {
            QueueTaskLogLine(Format("Equilibrium start: structure solved once, the air's change with the deformation "
                                    "left over (pressure residual %.3g)",
                                    res));
            // A residual of a few percent is the small jolt the single solve
            // is meant to leave; past it the wing starts visibly away from its
            // equilibrium and the first part of the run is the swing towards it.
            if (res > kStartResidualWarning)
                QueueTaskLogLine(Format("WARNING: equilibrium start: the pressure of the deformed wing differs from the "
                                        "one the structure was solved under by %.0f %%: the run starts away from its "
                                        "equilibrium and swings towards it; tick 'Iterate the equilibrium' in the task "
                                        "for a start at rest",
                                        100.0 * res));
        }
        else if (res > r.tolerance)
            QueueTaskLogLine(Format("WARNING: equilibrium start: not converged in %d solves (pressure residual %.3g): "
                                    "the structure may be near its divergence speed",
                                    solves, res));
        else
            QueueTaskLogLine(Format("Equilibrium start: converged in %d solves (pressure residual %.3g)", solves, res));
        // Frame 0 then holds the deformed equilibrium, including the displacements, which are
        // measured from the undeformed shape.
        r.RecordStructure(0);
    } else {
        // Frame 0 is the undeformed structure at rest: its zeros stand.
        r.displacementRange.Widen(0.0f);
        if (r.stressOn) r.stressRange.Widen(0.0f);
    }
    // Done for both kinds of start, so that the panel fields, the wake and the curves have an
    // entry at time 0 just as the structure has.
    r.RecordPanels(0);
    r.RecordWake(0.0);
    r.RecordCurves(0.0);
    return true;
}

// Advances both solvers step by step. It returns nothing: a stop or an error is logged and leaves
// lastStep at the last finished step, from which PublishRecorded tells a complete run from a
// partial one.
void TasksItemAtr::RunSteps(const TaskModel& model, RunState& r) {
    using FT = VORAN::FIELD_RESULTS_TYPE;
    VORAN::IVoran& v = r.v;
    ZELTO::IZelto& z = r.z;
    const int N = r.N, P = r.P;
    // Declared outside the loop over the steps, so the factor one step arrived at is the first one
    // the next step uses.
    double omega = 0.5;
    for (int s = 1; s <= N; ++s) {
        while (paused.load() && !stopRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stopRequested.load()) {
            QueueTaskLogLine("Stopped at step " + std::to_string(s - 1) + "/" + std::to_string(N));
            return;
        }
        // With scale 0 the progress is just the offset. Of 200 steps, step 51 begins at 50 / 200 =
        // 0.25 and reaches 0.2525 after its structural solve.
        SetProgressPhase(0, static_cast<float>(s - 1) / static_cast<float>(N), 0.0f);
        // The last step is recorded whatever the stride, matching the extra frame counted by
        // TransientFrameCount.
        const bool frameStep = s % r.fieldStride == 0 || s == N;
        const bool curveStep = s % r.curveStride == 0 || s == N;
        // The load: the pressure of the last aerodynamic solution. With the
        // coupling iterated, its unsteady part acts on this step only.
        const float* pman = v.getFieldResult(static_cast<int>(FT::PMAN));
        for (int i = 0; i < P; ++i) r.applied[i] = pman ? pman[i] : 0.0f;
        std::fill(r.unaveraged.begin(), r.unaveraged.end(), 0.0f);
        if (r.coupling)
            if (const float* puns = v.getFieldResult(static_cast<int>(FT::PUNS)))
                for (int i = 0; i < P; ++i) {
                    r.unaveraged[i] = puns[i];
                    // Splits the pressure without changing the sum: a total of 5 with an unsteady
                    // part of 2 becomes 3 in applied and 2 in unaveraged. Leaving the subtraction
                    // out would load the unsteady part twice.
                    r.applied[i] -= puns[i];
                }
        r.ApplyPressures(model);
        // A stop that ended a solver's operation ends the steps as a stop
        // before the step does.
        auto stoppedInStep = [&] {
            if (!stopRequested.load()) return false;
            QueueTaskLogLine("Stopped at step " + std::to_string(s - 1) + "/" + std::to_string(N));
            return true;
        };
        if (z.runTransientResponseStep() != 0 || z.wasStopped()) {
            if (stoppedInStep()) return;
            QueueTaskLogLine("ERROR: ZELTO transient response step failed at step " + std::to_string(s));
            return;
        }
        r.ReadStructure();
        // Frozen geometry passes the motion as transpiration; otherwise the panels themselves
        // move. The shape and velocities must both be in place before the flow step below uses
        // them.
        if (!r.PassShape(r.frozen)) return;
        r.PassVelocities();
        SetProgressPhase(0, (static_cast<float>(s) - 0.5f) / static_cast<float>(N), 0.0f);
        if (v.runTransientAnalysisStep() != 0) {
            if (stoppedInStep()) return;
            QueueTaskLogLine("ERROR: VORAN transient step failed at step " + std::to_string(s));
            DescribePanel(model);
            return;
        }
        // Multiplied out rather than summed, so rounding errors do not pile up over many steps.
        const double time = s * r.dt;
        if (r.coupling) {
            int k = 0;
            double res = 0.0;
            bool converged = false;
            std::vector<double> previous;
            const float* p = v.getFieldResult(static_cast<int>(FT::PMAN));
            const float* q = v.getFieldResult(static_cast<int>(FT::PUNS));
            for (;;) {
                if (!p || !q) break;
                // Twice the number of panels: the first half compares the averaged part of the
                // pressure, the second the unsteady part. One relaxation factor is derived from
                // both together.
                std::vector<double> residual(static_cast<std::size_t>(2) * P);
                double rr = 0.0, pp = 0.0;
                for (int i = 0; i < P; ++i) {
                    residual[i] = static_cast<double>(p[i]) - q[i] - r.applied[i];
                    residual[P + i] = static_cast<double>(q[i]) - r.unaveraged[i];
                    rr += residual[i] * residual[i] + residual[P + i] * residual[P + i];
                    pp += static_cast<double>(p[i]) * p[i];
                }
                res = pp > 0.0 ? std::sqrt(rr / pp) : std::sqrt(rr);
                // Written as a negation so that a NaN ends the loop here as well; the line below
                // then reports it as not converged.
                if (!(res > r.tolerance)) {
                    converged = std::isfinite(res);
                    break;
                }
                // k counts repeated solves, and the limit is tested after the residual, so the
                // last repeat is still measured and may count as converged.
                if (k >= r.maxIterations) break;
                if (!previous.empty()) {
                    double dd = 0.0, pd = 0.0;
                    for (std::size_t i = 0; i < residual.size(); ++i) {
                        const double d = residual[i] - previous[i];
                        dd += d * d;
                        pd += previous[i] * d;
                    }
                    // The same relaxation as in the equilibrium start, but starting from the
                    // carried factor. With 0.5 and a residual falling from 4 to 1, d is -3, dd 9
                    // and pd -12, which gives 0.5 * 12 / 9 = 0.67.
                    if (dd > 0.0) omega = -omega * pd / dd;
                }
                omega = std::clamp(omega, 0.01, 1.0);
                previous = residual;
                for (int i = 0; i < P; ++i) {
                    r.applied[i] = static_cast<float>(r.applied[i] + omega * residual[i]);
                    r.unaveraged[i] = static_cast<float>(r.unaveraged[i] + omega * residual[P + i]);
                }
                r.ApplyPressures(model);
                // Solves step s again under the corrected load. Neither s nor the time moves on
                // here, so the loop can run as often as needed within one step.
                if (z.repeatTransientResponseStep() != 0 || z.wasStopped()) {
                    if (stoppedInStep()) return;
                    QueueTaskLogLine("ERROR: ZELTO transient response step failed in coupling iteration " +
                                     std::to_string(k + 1) + " of step " + std::to_string(s));
                    return;
                }
                r.ReadStructure();
                // Iterations pass the shape as transpiration even with moving geometry, unlike the
                // first solve of the step, which follows the frozen setting.
                if (!r.PassShape(true)) return;
                r.PassVelocities();
                if (v.resolveTransientAnalysisStep() != 0) {
                    if (stoppedInStep()) return;
                    QueueTaskLogLine("ERROR: VORAN transient step failed in coupling iteration " + std::to_string(k + 1) +
                                     " of step " + std::to_string(s));
                    DescribePanel(model);
                    return;
                }
                ++k;
                // Both fields are fetched again after the new solution, because the next residual
                // must compare it with the load just applied.
                p = v.getFieldResult(static_cast<int>(FT::PMAN));
                q = v.getFieldResult(static_cast<int>(FT::PUNS));
            }
            r.totalIterations += k;
            r.mostIterations = std::max(r.mostIterations, k);
            // A step that misses the tolerance is kept and the run goes on. The first five are
            // logged one by one, and the total appears in the closing summary.
            if (!converged) {
                ++r.unconverged;
                if (r.unconverged <= 5)
                    QueueTaskLogLine(Format("WARNING: step %d: the coupling did not converge in %d iterations "
                                            "(pressure residual %.3g)",
                                            s, k, res));
                // Returning before the recording below keeps the useless numbers of this step out
                // of the frames and leaves lastStep at the step before.
                if (!std::isfinite(res)) {
                    QueueTaskLogLine("ERROR: the coupled solution blew up at step " + std::to_string(s));
                    return;
                }
            }
        }
        // Recorded after the coupling loop, so a frame holds the final state of the step and not
        // its first estimate.
        if (frameStep) {
            r.frameTimes.push_back(time);
            r.RecordStructure(r.frames);
            r.RecordPanels(r.frames);
            r.RecordWake(time);
            ++r.frames;
        }
        if (curveStep) r.RecordCurves(time);
        r.lastStep = s;
        // About ten progress lines per run. Integer division makes 25 steps report every second
        // one; the test for at least 10 steps prevents a remainder by zero.
        if (N >= 10 && s % (N / 10) == 0)
            QueueTaskLogLine("Step " + std::to_string(s) + "/" + std::to_string(N) + " (t=" + Format("%f", time) + "s)");
    }
}

// Turns the recorded buffers into result objects and hands them over. It moves several buffers out
// of the run state, so it can be called just once, after the steps.
void TasksItemAtr::PublishRecorded(RunState& r) {
    const int F = r.frames;  // frames recorded
    const int N = r.N, P = r.P, n = r.n, M = r.M;
    // The buffers were sized for the full run; a run that ended early is cut to the frames it
    // reached, so no result shows blank frames.
    r.frameTimes.resize(F);
    if (r.displacementsOn) r.displacementFrames.resize(static_cast<std::size_t>(F) * 3 * n);
    if (r.stressOn) r.stressFrames.resize(static_cast<std::size_t>(F) * M);
    for (auto& frame : r.fieldFrames) frame.resize(static_cast<std::size_t>(F) * 4 * P);
    // Without a wake request the offsets still hold just their first 0. They are filled up to one
    // more than the number of frames, which reads as an empty wake in each.
    for (auto* offsets : {&r.panelOffsets, &r.cornerOffsets, &r.nodeOffsets})
        while (static_cast<int>(offsets->size()) < F + 1) offsets->push_back(offsets->back());

    runResults.resultCaseNames.clear();
    for (double t : r.frameTimes) runResults.resultCaseNames.push_back(TransientFrameName(t));
    ResultCaseList cases;
    cases.kind = ResultCaseList::TimeSteps;
    cases.labels = runResults.resultCaseNames;
    cases.values = r.frameTimes;
    cases.unit = "s";
    // Builds a field on the structure's display faces with zeros for four corners per face and
    // frame. If no value was recorded, the range becomes 0 to 1 so that it is still usable.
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
    if (r.displacementsOn) {
        auto deformation = std::make_shared<DeformationData>();
        deformation->name = "Displacement";
        deformation->cases = cases;
        deformation->vertexIndices = nodeVertices;
        // Copied and not moved, because the magnitudes below are computed from the same frames.
        deformation->displacements = r.displacementFrames;
        runResults.deformations.push_back(deformation);
        auto field = faceField("Displacement Magnitude", r.displacementRange);
        for (int f = 0; f < F; ++f)
            for (int e = 0; e < M; ++e)
                for (int k = 0; k < (*faceCornerCounts)[e] && k < 4; ++k) {
                    const int vertex = (*faceCorners)[static_cast<std::size_t>(e) * 4 + k];
                    if (vertex < 0 || vertex >= static_cast<int>(vertexNodeTable.size())) continue;
                    const int node = vertexNodeTable[vertex];
                    if (node < 0) continue;
                    // Frames come first, then nodes, then the three components: frame 2, node 5 of
                    // 100 nodes starts at (200 + 5) * 3 = 615.
                    const float* u = &r.displacementFrames[(static_cast<std::size_t>(f) * n + node) * 3];
                    field->values[(static_cast<std::size_t>(f) * M + e) * 4 + k] =
                        std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
                }
        runResults.fieldResults.push_back(field);
    }
    if (r.stressOn) {
        // The solver gave one stress per face, so its corners share it and the field is constant
        // over a face.
        auto field = faceField("Von Mises Stress", r.stressRange);
        for (int f = 0; f < F; ++f)
            for (int e = 0; e < M; ++e)
                for (int k = 0; k < (*faceCornerCounts)[e] && k < 4; ++k)
                    field->values[(static_cast<std::size_t>(f) * M + e) * 4 + k] =
                        r.stressFrames[static_cast<std::size_t>(f) * M + e];
        runResults.fieldResults.push_back(field);
    }
    for (std::size_t k = 0; k < r.fields.size(); ++k) {
        auto field = std::make_shared<FieldResult>();
        field->name = r.fields[k]->name;
        field->cases = cases;
        // Panels have no element numbers of their own here, so they are numbered by their position
        // in the transfer.
        field->elementIndices.resize(P);
        for (int p = 0; p < P; ++p) field->elementIndices[p] = p;
        field->elementNodes = panelCorners;
        field->elementNodeCounts = panelCornerCounts;
        field->values = std::move(r.fieldFrames[k]);
        // The values the library gave; a frame it gave none for keeps its zeros.
        field->valueMin = r.fieldRanges[k].Empty() ? 0.0f : r.fieldRanges[k].low;
        field->valueMax = r.fieldRanges[k].Empty() ? 1.0f : r.fieldRanges[k].high;
        runResults.fieldResults.push_back(field);
    }
    // The corner numbers already run over the whole run's nodes, and the offsets cut the arrays
    // into frames. Scaling and strength share this geometry, so it is copied into each result
    // while the values, used once, are moved.
    auto wakeResult = [&](const char* name, std::vector<float>& values, const Range& range) {
        auto mesh = std::make_shared<MeshResult>();
        mesh->name = name;
        mesh->cases = cases;
        mesh->faceIndices = r.wakePanels;
        mesh->faceVertexIndices = r.wakeCorners;
        mesh->faceVertexCounts = r.wakeCornerCounts;
        mesh->points = r.wakeNodes;
        mesh->values = std::move(values);
        mesh->valueMin = range.low;
        mesh->valueMax = range.high;
        mesh->caseFaceOffsets = r.panelOffsets;
        mesh->caseFaceVertexOffsets = r.cornerOffsets;
        mesh->casePointOffsets = r.nodeOffsets;
        runResults.meshResults.push_back(mesh);
    };
    if (r.scalingOn && r.scalingValid) wakeResult("Wake Scaling", r.wakeScaling, r.scalingRange);
    if (r.strengthOn && r.strengthValid) wakeResult("Wake Strength", r.wakeStrength, r.strengthRange);
    for (Curve& c : r.curveList) {
        auto curve = std::make_shared<Curve2DResult>();
        curve->name = c.name;
        curve->taskId = id;
        curve->xLabel = "Time (s)";
        curve->yLabel = c.yLabel;
        curve->x = std::move(c.times);
        curve->y = std::move(c.values);
        curve->polylineStarts = {0};
        runResults.curves.push_back(curve);
    }
    // Reaching the last step is the sole test of completeness, so a stop requested after it still
    // counts as a full run here.
    const bool complete = r.lastStep == N;
    if (complete)
        QueueTaskLogLine("Transient response complete: " + std::to_string(N) + " steps, " + std::to_string(F) +
                         " frames recorded");
    else
        QueueTaskLogLine("Transient response ended after step " + std::to_string(r.lastStep) + " of " +
                         std::to_string(N) + ": " + std::to_string(F) + " frame(s) recorded");
    // The test for a finished step keeps the average below from dividing by zero when the run
    // ended in its first one.
    if (r.coupling && r.lastStep > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Coupling: %.2f iterations per step on average, %d at most",
                      static_cast<double>(r.totalIterations) / r.lastStep, r.mostIterations);
        QueueTaskLogLine(text);
        if (r.unconverged > 0)
            QueueTaskLogLine("WARNING: the coupling did not converge in " + std::to_string(r.unconverged) +
                             " step(s) within " + std::to_string(r.maxIterations) +
                             " iterations: raise the maximum, or lower the time step");
    }
    // Steps that ended early (a stop, a failed step) keep the frames and
    // curve points they recorded, marked as a part of the run.
    PublishResults(!complete);
}
