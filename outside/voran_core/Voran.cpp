// IVoran: model input, settings, messages, run control, clears and the
// exported functions.
#include "Voran.h"

#include "Unsteady.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

namespace voran {

namespace {

// Holds the panel model, its settings, flow cases and panel motion, and passes text to the
// caller's callback. Input functions check their arguments before they store them and return 0 or
// an error code. Nodes come first, because a panel is accepted only if its nodes are already
// there; changes of the model then drop the results or the transient state that depend on it. An
// atomic run state lets another thread pause, resume or stop a run that polls it. The exported
// functions at the end create and delete the solver.
constexpr const char* kVersion = "1";
constexpr const char* kSubversion = "0";

bool finite(float v) { return std::isfinite(v); }

// Turns the fixed layout of __DATE__, "Mmm dd yyyy", into yyyymmdd. "Mar  5 2024" becomes
// "20240305": the month comes from the table, the day from characters 4 and 5, the year from
// character 7 on. The buffer must hold 9 characters, the terminator included.
void formatBuildDate(const char* compilerDate, char* buffer) noexcept {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 1;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(compilerDate, months[i], 3) == 0) month = i + 1;
    // __DATE__ pads a day below 10 with a space, which has to count as 0; subtracting '0' from the
    // space would give a wrong day.
    const int day = (compilerDate[4] == ' ' ? 0 : compilerDate[4] - '0') * 10 + (compilerDate[5] - '0');
    std::memcpy(buffer, compilerDate + 7, 4);
    buffer[4] = static_cast<char>('0' + month / 10);
    buffer[5] = static_cast<char>('0' + month % 10);
    buffer[6] = static_cast<char>('0' + day / 10);
    buffer[7] = static_cast<char>('0' + day % 10);
    buffer[8] = '\0';
}

}  // namespace

// Reads the kernel's estimate of the memory that can be used without swapping, in bytes. Returns
// -1 where the file or the entry does not exist, which checkMemory takes as "unknown" and lets the
// run go on.
double availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double value = 0.0;
    std::string unit;
    while (in >> key >> value) {
        // Takes the rest of the line, because some entries carry a unit and others do not; without
        // this a "kB" would be read as the next key.
        std::getline(in, unit);
        // The file counts in units of 1024 bytes, so an entry of 2048 returns 2097152.
        if (key == "MemAvailable:") return value * 1024.0;
    }
    return -1.0;
}

Voran::Voran() = default;
// Defined after Unsteady.h is included, where TransientState is a complete type and can be
// destroyed.
Voran::~Voran() = default;

// ---- Messages ---------------------------------------------------------------

void Voran::setCallback(VORAN::IVoranCallback* cb, bool gaugelineOn) {
    // The callback is not deleted here, so the caller keeps it alive for as long as the solver may
    // send messages. A null pointer turns messages off: info, warn, gauge and report each test it
    // first.
    callback = cb;
    printGaugeline = gaugelineOn;
}

// Returns string literals, which stay valid without being freed and need no allocation; the
// fallback in report relies on that. A new error code needs a case here, or it reads as unknown.
const char* Voran::getErrorDescription(int code) {
    using namespace VORAN;
    switch (code) {
        case ERR_NONE: return "No error";
        case ERR_NEGATIVE_COUNT: return "A count is negative";
        case ERR_MISSING_DATA: return "An array is missing for a positive count";
        case ERR_NODE_NOT_FINITE: return "A node coordinate, velocity, mode shape or weight is not a finite number";
        case ERR_INVALID_PANEL_TYPE: return "Panel type must be 0 (quadrilateral) or 1 (triangle)";
        case ERR_PANEL_NODE_DOES_NOT_EXIST: return "A panel refers to a node that does not exist";
        case ERR_FAR_FIELD_OUT_OF_RANGE: return "Far-field coefficient must be a positive finite number";
        case ERR_COLLOCATION_DEPTH_OUT_OF_RANGE: return "Collocation depth must be a finite number not below 0";
        case ERR_NEIGHBORING_ANGLE_OUT_OF_RANGE: return "Neighboring angle must be above 0 and at most pi radians";
        case ERR_TIME_STEP_OUT_OF_RANGE: return "Time step must be a finite number above 0";
        case ERR_INVALID_SINGULARITY_TYPE: return "Singularity type must be 0 (source and dipole) or 1 (dipole)";
        case ERR_INVALID_CURVATURE_TYPE: return "Curvature correction must be 0 (off) or 1 (on)";
        case ERR_DENSITY_OUT_OF_RANGE: return "Density must be a finite number above 0";
        case ERR_MACH_OUT_OF_RANGE: return "Mach number must be at least 0 and below 1";
        case ERR_REFERENCE_PRESSURE_OUT_OF_RANGE: return "Reference pressure must be a finite number not below 0";
        case ERR_REFERENCE_VALUE_OUT_OF_RANGE: return "Reference area, span and chord must be finite numbers above 0";
        case ERR_WAKE_ANGLE_OUT_OF_RANGE: return "Wake release angle must be above 0 and below pi radians";
        case ERR_NON_MANIFOLD_EDGES: return "The panel mesh has edges shared by more than two panels";
        case ERR_WAKE_LENGTH_OUT_OF_RANGE: return "Wake length must be a finite number not below 0 (0: automatic)";
        case ERR_WAKE_ROWS_OUT_OF_RANGE: return "Number of wake rows must be from 1 to 10000";
        case ERR_INVALID_WAKE_PROPAGATION: return "Wake propagation must be from 0 to 4";
        case ERR_INVALID_WAKE_DIRECTION: return "Wake direction must be 0 (flat) or 1 (free stream)";
        case ERR_INVALID_TRANSIENT_GEOMETRY: return "Transient geometry must be 0 (moving) or 1 (frozen)";
        case ERR_WAKE_PROP_ANGLE_OUT_OF_RANGE: return "Wake propagation angle must be from 0 to pi radians";
        case ERR_WAKE_PROP_MIN_SCALING_OUT_OF_RANGE: return "Wake minimum scaling must be from 0 to 1";
        case ERR_NO_PANELS: return "The model has no panels";
        case ERR_NO_CASES: return "No flow case is defined";
        case ERR_INVALID_FLOW_CASE: return "A flow case has no airspeed or a velocity that is not finite";
        case ERR_FREE_STREAM_WAKE_NEEDS_ONE_CASE: return "A wake along the free stream needs exactly one flow case";
        case ERR_SINGULAR_SYSTEM: return "The panel system is singular: a panel has no independent equation";
        case ERR_NOT_ENOUGH_MEMORY: return "Not enough memory for the panel model";
        case ERR_STOPPED: return "Analysis stopped by user";
        case ERR_ANALYSIS_RUNNING: return "An analysis of this solver is already running";
        case ERR_NO_RESULTS: return "No results: run the analysis first";
        case ERR_INDEX_OUT_OF_RANGE: return "Index out of range";
        case ERR_NOT_AVAILABLE: return "This analysis is not available in this build of VoranCore yet";
        case ERR_NO_VOLUME: return "The body encloses no volume (open surfaces, or normals pointing into the body)";
        case ERR_INTERNAL: return "Internal error of the panel method";
        case ERR_ONE_FLOW_CASE_NEEDED: return "The transient and harmonic analyses need exactly one flow case";
        case ERR_NO_TRANSIENT_ANALYSIS:
            return "No transient analysis to continue: run initializeTransientAnalysis (again after a change of the "
                   "panels or of the number of nodes)";
        case ERR_FROZEN_GEOMETRY_SETTINGS:
            return "Frozen transient geometry needs source and dipole singularities and a wake that is not relaxed";
        case ERR_FLUTTER_REDUCED_FREQUENCIES:
            return "Reduced frequencies missing, negative or repeated, or reference semichord not positive";
        case ERR_NODE_COUNT_MISMATCH: return "The number of nodes differs from the nodes of the panel model";
        case ERR_FLUTTER_MODES_OR_SPEEDS: return "The flutter solution needs modes, and airspeeds that are positive and increasing";
        case ERR_COUNT_ABOVE_LIMIT: return "A count is above the limit the library takes";
        case ERR_FLUTTER_SOLUTION_FAILED:
            return "The flutter solution failed: singular mass matrix, a value that is not finite, or the eigenvalue "
                   "solver failed";
        case ERR_TRANSPIRATION_NEEDS_SOURCE_DIPOLE:
            return "Transpiration nodes need source and dipole singularities and an initialized transient analysis";
        case ERR_NO_MODES: return "No mode shapes are given";
        case ERR_RESULT_NOT_REQUESTED:
            return "The result was not requested for the last run: set its calculation request and run again";
        default: return "Unknown error code";
    }
}

// An exception from the callback or from building a text is swallowed here and in the other
// senders: they are noexcept, so letting it out would end the program.
void Voran::info(const std::string& text) noexcept {
    try {
        if (callback) callback->message(text.c_str(), true);
    } catch (...) {
    }
}

void Voran::warn(const std::string& text) noexcept {
    try {
        if (callback) callback->warning(text.c_str());
    } catch (...) {
    }
}

void Voran::gauge(float fraction) noexcept {
    try {
        // The gauge line counts in percent, so a fraction of 0.25 is passed on as 25. Nothing is
        // formatted when the line is switched off.
        if (callback && printGaugeline) callback->message(gaugeline.updateTotalProgressPercentage(100.0f * fraction).c_str(), false);
    } catch (...) {
    }
}

// Sends the description of the code with the detail appended and returns the code unchanged, so
// that a caller can report and return in one statement, as checkMemory does.
int Voran::report(int code, const std::string& detail) noexcept {
    try {
        if (callback) callback->error((std::string(getErrorDescription(code)) + detail).c_str());
    } catch (...) {
        // Joining the two texts allocates and can fail just when memory has run out. The second
        // attempt sends the bare description, which needs no allocation. A callback that threw by
        // itself is therefore called twice.
        try {
            if (callback) callback->error(getErrorDescription(code));
        } catch (...) {
        }
    }
    return code;
}

// ---- Run control ------------------------------------------------------------

float Voran::getProgress() { return progress.load(); }
// Run states are 0 for running, 1 for paused and 2 for stopped. A stop is stored unconditionally,
// so it also ends a pause: pollStop waits only while the state is 1.
void Voran::requestStop() { runState.store(2); }
void Voran::requestPause() {
    int expected = 0;
    // Changes the state only from 0 to 1. A plain store could overwrite a stop that another thread
    // has just requested.
    runState.compare_exchange_strong(expected, 1);
}
void Voran::requestResume() {
    int expected = 1;
    // Changes the state only from 1 to 0, so resuming lifts a pause but never cancels a stop.
    runState.compare_exchange_strong(expected, 0);
}

// Called from the working thread, which it blocks for as long as the run is paused, looking again
// every 10 ms. Returns true once a stop is requested; the caller then has to unwind by itself.
bool Voran::pollStop() noexcept {
    while (runState.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return runState.load() == 2;
}

double Voran::freeMemory() const {
    // A limit of 0 or more replaces the system's figure; a negative one means that the system is
    // asked. With a limit of 0 checkMemory refuses every positive need.
    return solverControl.memoryLimit >= 0.0 ? solverControl.memoryLimit : availableMemory();
}

int Voran::checkMemory(double bytes, const char* what) {
    const double free = freeMemory();
    // An unknown amount (negative) passes, as there is nothing to compare with. With 1000 MiB free
    // a need of 890 MiB passes and one of 950 MiB is refused, although it would fit into the free
    // memory.
    if (free < 0.0 || bytes <= 0.9 * free) return 0;
    char line[256];
    // A run takes at most 90 % of the free memory: say so, or a need below
    // the free memory would read as no reason at all.
    std::snprintf(line, sizeof line,
                  ": the %s needs about %.0f MiB, but only %.0f MiB of memory are free (a run takes at most 90 %% of "
                  "them)",
                  what, bytes / 1048576.0, free / 1048576.0);
    return report(VORAN::ERR_NOT_ENOUGH_MEMORY, line);
}

// ---- Model input ------------------------------------------------------------

void Voran::dropResults() {
    // Drops everything computed from the model, including the transient state with its matrices
    // and wake, and the plane cuts. The input itself stays, so an analysis can be run again.
    steady.reset();
    addedMass.reset();
    harmonic.reset();
    transient.reset();
    planeCuts.clear();
}

// Only reserves room: the number of nodes does not change, and addNode still appends one by one.
// Calling it is optional.
int Voran::allocateNodes(int n) {
    if (n < 0) return VORAN::ERR_NEGATIVE_COUNT;
    try {
        nodes.reserve(static_cast<size_t>(n));
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

int Voran::addNode(const float* xyz) {
    if (!xyz) return VORAN::ERR_MISSING_DATA;
    if (!finite(xyz[0]) || !finite(xyz[1]) || !finite(xyz[2])) return VORAN::ERR_NODE_NOT_FINITE;
    try {
        nodes.push_back({xyz[0], xyz[1], xyz[2]});
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    // The added mass depends on the geometry and is dropped. The steady results and the transient
    // state are kept.
    addedMass.reset();
    return 0;
}

// Replaces the whole node table while the panels keep their indices into it. The transient state
// survives, so a transient analysis can go on with moved nodes.
int Voran::storeNodes(int n, const float* xyz) {
    if (n < 0) return VORAN::ERR_NEGATIVE_COUNT;
    if (n > 0 && !xyz) return VORAN::ERR_MISSING_DATA;
    // All coordinates are checked before anything is stored, so one bad value leaves the old table
    // whole.
    for (size_t i = 0; i < static_cast<size_t>(n) * 3; ++i)
        if (!finite(xyz[i])) return VORAN::ERR_NODE_NOT_FINITE;
    try {
        // The new table is built aside and swapped in, which can't fail. If the allocation throws,
        // the old nodes are still in place.
        std::vector<std::array<float, 3>> copy(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) copy[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        nodes.swap(copy);
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    // Transpiration nodes were given for the nodes just replaced and must not be combined with the
    // new ones.
    transpirationNodes.clear();
    addedMass.reset();
    return 0;
}

int Voran::storeTranspirationNodes(int n, const float* xyz) {
    if (n < 0) return VORAN::ERR_NEGATIVE_COUNT;
    if (n > 0 && !xyz) return VORAN::ERR_MISSING_DATA;
    // This test has to come before the next two, which read the transient state. Transpiration
    // nodes can thus be stored only after a transient analysis was initialized, and one position
    // is needed for each node it was initialized with.
    if (!transient) return VORAN::ERR_NO_TRANSIENT_ANALYSIS;
    if (transient->options.allNeumann) return VORAN::ERR_TRANSPIRATION_NEEDS_SOURCE_DIPOLE;
    if (n != transient->numNodes) return VORAN::ERR_NODE_COUNT_MISMATCH;
    for (size_t i = 0; i < static_cast<size_t>(n) * 3; ++i)
        if (!finite(xyz[i])) return VORAN::ERR_NODE_NOT_FINITE;
    try {
        transpirationNodes.assign(xyz, xyz + static_cast<size_t>(n) * 3);
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

int Voran::allocatePanels(int n) {
    if (n < 0) return VORAN::ERR_NEGATIVE_COUNT;
    try {
        panels.reserve(static_cast<size_t>(n));
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

// Type 0 reads four node indices and type 1 three, so the array must be at least that long. The
// record is filled locally and appended at the end; a bad index returns before the model is
// touched.
int Voran::addBodyPanel(int panelType, const int* nodeIndices, int component) {
    if (panelType != 0 && panelType != 1) return VORAN::ERR_INVALID_PANEL_TYPE;
    if (!nodeIndices) return VORAN::ERR_MISSING_DATA;
    PanelRecord p;
    p.numNodes = panelType == 0 ? 4 : 3;
    for (int k = 0; k < p.numNodes; ++k) {
        // Checked against the nodes present now, so a panel's nodes must be added before the
        // panel. With 10 nodes the valid indices are 0 to 9.
        if (nodeIndices[k] < 0 || nodeIndices[k] >= static_cast<int>(nodes.size()))
            return VORAN::ERR_PANEL_NODE_DOES_NOT_EXIST;
        p.nodes[k] = nodeIndices[k];
    }
    p.component = component;
    try {
        // Component numbers are free, so each new one gets a dense index in order of first
        // appearance. Panels of components 7, 3 and 7 get the indices 0, 1 and 0, and componentIds
        // becomes 7, 3.
        auto it = componentIndexOf.find(component);
        if (it == componentIndexOf.end()) {
            it = componentIndexOf.emplace(component, static_cast<int>(componentIds.size())).first;
            componentIds.push_back(component);
        }
        p.componentIndex = it->second;
        panels.push_back(p);
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    addedMass.reset();
    // The transient matrices are sized by the number of panels, so the state can't go on with one
    // more; the analysis has to be initialized again.
    transient.reset();
    return 0;
}

int Voran::getNumComponents() { return static_cast<int>(componentIds.size()); }
bool Voran::hasComponent(int component) { return componentIndexOf.count(component) != 0; }

// ---- Settings ---------------------------------------------------------------

#define VORAN_FLOAT_SETTING(Name, member, condition, code) \
    int Voran::set##Name(float v) {                         \
        if (!(condition)) return VORAN::code;              \
        settings.member = v;                               \
        return 0;                                          \
    }                                                      \
    float Voran::get##Name() { return settings.member; }

// Both bounds are allowed values. A value outside them returns the error code and leaves the
// setting as it was; the getter returns the stored value.
#define VORAN_INT_SETTING(Name, member, low, high, code) \
    int Voran::set##Name(int v) {                        \
        if (v < (low) || v > (high)) return VORAN::code; \
        settings.member = v;                             \
        return 0;                                        \
    }                                                    \
    int Voran::get##Name() { return settings.member; }

// The conditions with only a lower bound need finite(), since infinity would pass them. Those
// bounded on both sides do without it: infinity fails the upper bound, and comparisons with NaN
// are false.
VORAN_FLOAT_SETTING(FarField, farField, finite(v) && v > 0.0f, ERR_FAR_FIELD_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(CollDepth, collDepth, finite(v) && v >= 0.0f, ERR_COLLOCATION_DEPTH_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(NeighboringAngle, neighborAngle, v > 0.0f && v <= 3.1415927f, ERR_NEIGHBORING_ANGLE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(TimeStep, timeStep, finite(v) && v > 0.0f, ERR_TIME_STEP_OUT_OF_RANGE)
VORAN_INT_SETTING(Singularity, singularity, 0, 1, ERR_INVALID_SINGULARITY_TYPE)
VORAN_INT_SETTING(Curvature, curvature, 0, 1, ERR_INVALID_CURVATURE_TYPE)
VORAN_FLOAT_SETTING(Density, density, finite(v) && v > 0.0f, ERR_DENSITY_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(Mach, mach, v >= 0.0f && v < 1.0f, ERR_MACH_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(RefPressure, refPressure, finite(v) && v >= 0.0f, ERR_REFERENCE_PRESSURE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(Area, area, finite(v) && v > 0.0f, ERR_REFERENCE_VALUE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(Span, span, finite(v) && v > 0.0f, ERR_REFERENCE_VALUE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(Mac, mac, finite(v) && v > 0.0f, ERR_REFERENCE_VALUE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(WakeAngle, wakeAngle, v > 0.0f && v < 3.1415927f, ERR_WAKE_ANGLE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(WakeLength, wakeLength, finite(v) && v >= 0.0f, ERR_WAKE_LENGTH_OUT_OF_RANGE)
VORAN_INT_SETTING(WakePropagation, propagation, 0, 4, ERR_INVALID_WAKE_PROPAGATION)
VORAN_INT_SETTING(WakeDirection, direction, 0, 1, ERR_INVALID_WAKE_DIRECTION)
VORAN_INT_SETTING(TransientGeometry, transientGeometry, 0, 1, ERR_INVALID_TRANSIENT_GEOMETRY)
VORAN_FLOAT_SETTING(WakePropAngle, propAngle, v >= 0.0f && v <= 3.1415927f, ERR_WAKE_PROP_ANGLE_OUT_OF_RANGE)
VORAN_FLOAT_SETTING(WakePropMinScaling, propMinScaling, v >= 0.0f && v <= 1.0f, ERR_WAKE_PROP_MIN_SCALING_OUT_OF_RANGE)

#undef VORAN_FLOAT_SETTING
#undef VORAN_INT_SETTING

void Voran::setOrigin(float x, float y, float z) {
    if (!finite(x) || !finite(y) || !finite(z)) return;  // keeps the last finite origin
    settings.origin[0] = x;
    settings.origin[1] = y;
    settings.origin[2] = z;
}
const float* Voran::getOrigin() { return settings.origin; }
// Keeps the lowest eight bits and drops higher ones without an error: 257 is stored as 1 and 256
// as 0.
void Voran::setCalculationRequests(int requests) { settings.requests = requests & 255; }
int Voran::getCalculationRequests() { return settings.requests; }
void Voran::clearCalculationRequests() { settings.requests = 0; }
void Voran::setWakeRequest(bool request) { settings.wakeRequest = request; }
bool Voran::getWakeRequest() { return settings.wakeRequest; }
int Voran::setNumWakeRows(int v) {
    if (v < 1 || v > 10000) return VORAN::ERR_WAKE_ROWS_OUT_OF_RANGE;
    settings.wakeRows = v;
    return 0;
}
int Voran::getNumWakeRowsSteady() { return settings.wakeRows; }
int Voran::getNumWakeRowsTrans() {
    // The transient wake reaches as far as the steady one: its length over
    // the distance travelled in one step with the first flow case.
    if (cases.empty()) return 0;
    // Panels that point past the node table (nodes replaced by fewer) have no
    // extent to measure: no rows until the model is whole again.
    std::string detail;
    if (checkPanelNodes(nodes, panels, detail) != 0) return 0;
    // Each product is formed in double, so large single-precision velocities can't overflow when
    // squared. Only the first three values are read, whatever the number of cases.
    const double speed = std::sqrt(double(cases[0]) * cases[0] + double(cases[1]) * cases[1] + double(cases[2]) * cases[2]);
    double length = settings.wakeLength;
    // A wake length of 0 stands for automatic: 20 times the largest side of the box around the
    // panels. A box of 10 by 12 by 2 gives 240. Going through the panels rather than the node
    // table leaves out nodes that no panel uses.
    if (length <= 0.0) {
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (const PanelRecord& p : panels)
            for (int k = 0; k < p.numNodes; ++k)
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], double(nodes[p.nodes[k]][c]));
                    hi[c] = std::max(hi[c], double(nodes[p.nodes[k]][c]));
                }
        // Without panels the limits still hold their inverted start values, so the length is set
        // to 0, which gives 0 rows below.
        length = panels.empty() ? 0.0 : 20.0 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    }
    const double step = speed * settings.timeStep;
    // Written as negated comparisons so that NaN returns 0 too, and so that the division below has
    // a positive divisor.
    if (!(step > 0.0) || !(length > 0.0)) return 0;
    // A length that is a whole number of steps up to the rounding of the
    // single-precision settings gives that number.
    return static_cast<int>(std::min(1e6, std::ceil(length / step * (1.0 - 1e-6))));
}
void Voran::setWakeRelaxation(bool v) { settings.relaxation = v; }
bool Voran::getWakeRelaxation() { return settings.relaxation; }
void Voran::setTransientSteadyStart(bool v) { settings.steadyStart = v; }
bool Voran::getTransientSteadyStart() { return settings.steadyStart; }

// ---- Flow cases -------------------------------------------------------------

int Voran::addCaseInBodyCs(float vx, float vy, float vz) {
    if (!finite(vx) || !finite(vy) || !finite(vz)) return VORAN::ERR_INVALID_FLOW_CASE;
    try {
        // Cases lie flat, three values each, and are added three at a time; getNumCases relies on
        // that when it divides by 3.
        cases.insert(cases.end(), {vx, vy, vz});
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

int Voran::addCaseInAeroCs(float airspeed, float alfa, float beta) {
    if (!finite(airspeed) || !finite(alfa) || !finite(beta)) return VORAN::ERR_INVALID_FLOW_CASE;
    const double V = airspeed, a = alfa, b = beta;
    return addCaseInBodyCs(static_cast<float>(V * std::cos(a) * std::cos(b)), static_cast<float>(V * std::sin(b)),
                           static_cast<float>(V * std::sin(a) * std::cos(b)));
}

int Voran::getNumCases() { return static_cast<int>(cases.size() / 3); }
// The pointer leads into the vector's own storage, so adding or clearing cases can make it
// invalid.
const float* Voran::getCases() { return cases.empty() ? nullptr : cases.data(); }

// ---- Panel motion -------------------------------------------------------------

int Voran::addPanelVelocities(const float* velocities) {
    const size_t n = panels.size() * 3;
    if (n > 0 && !velocities) return VORAN::ERR_MISSING_DATA;
    for (size_t i = 0; i < n; ++i)
        if (!finite(velocities[i])) return VORAN::ERR_NODE_NOT_FINITE;
    try {
        panelVelocities.assign(velocities, velocities + n);
    } catch (...) {
        return VORAN::ERR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

// ---- Clear ------------------------------------------------------------------

void Voran::clear() {
    nodes.clear();
    panels.clear();
    componentIds.clear();
    componentIndexOf.clear();
    cases.clear();
    panelVelocities.clear();
    transpirationNodes.clear();
    dropResults();
    problemPanel = -1;
}

// The panels stay and point into an empty table until nodes are stored again, which is why
// getNumWakeRowsTrans checks the panels' nodes before it reads them.
void Voran::clearNodes() {
    nodes.clear();
    transpirationNodes.clear();
    dropResults();
}

void Voran::clearPanels() {
    // The component tables go with the panels, so component indices start from 0 again. Velocities
    // are stored per panel and would not fit a new set.
    panels.clear();
    componentIds.clear();
    componentIndexOf.clear();
    panelVelocities.clear();
    dropResults();
}

// Only the input is emptied; results of earlier runs stay readable.
void Voran::clearCases() { cases.clear(); }
void Voran::clearPlaneCuts() { planeCuts.clear(); }

void Voran::releaseMatrices() {
    // The steady, added-mass and harmonic analyses keep only their results;
    // a transient analysis keeps its influence matrices, their factorization
    // and its wake for the next step. Its results are in `steady`.
    if (running.load()) return;
    // Afterwards a transient analysis can't be continued, and storeTranspirationNodes returns
    // ERR_NO_TRANSIENT_ANALYSIS until a new one is initialized.
    transient.reset();
}

}  // namespace voran

// ---- Exported functions -------------------------------------------------------

namespace VORAN {

// A failure returns null rather than letting an exception cross the library's boundary, so the
// caller has to test the result. The solver belongs to the caller, who gives it back through
// Delete.
IVoran* Create() {
    try {
        return new voran::Voran();
    } catch (...) {
        return nullptr;
    }
}

// Deletes through the concrete class, so that its own destructor runs, and inside the library that
// allocated the object. Null is allowed and does nothing.
void Delete(IVoran* solver) { delete static_cast<voran::Voran*>(solver); }

const char* getVoranCoreVersion() { return voran::kVersion; }
const char* getVoranCoreSubversion() { return voran::kSubversion; }
void getVoranCoreBuildDate(char* buffer) {
    // __DATE__ is the day on which this source file was compiled. The caller provides at least 9
    // characters; a null buffer is ignored.
    if (buffer) voran::formatBuildDate(__DATE__, buffer);
}

}  // namespace VORAN
