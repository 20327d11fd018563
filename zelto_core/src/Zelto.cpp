// The solver object: construction with every default, destruction, messages,
// error texts and the exported functions of the library.
#include "Zelto.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ZELTO {

namespace {

// The position of an entry is its error code, so an insertion or removal in the middle renumbers
// everything after it. Counting from zero, "Not enough memory" stands at 41. A long text may be
// split into adjacent literals, which join into one entry as long as no comma separates them.
const char* const kErrorTexts[] = {
    "No errors",
    "Zero or negative Young's modulus",
    "Incorrect Poisson's ratio",
    "Zero or negative material density",
    "Negative point mass",
    "Material referenced by property does not exist",
    "Insufficient number of coordinates defining cross section",
    "Self-intersecting beam section",
    "Loop defining beam section not closed",
    "Degenerate loop defining beam section",
    "Hole outside outer section",
    "Hole intersects outer section",
    "Holes intersect each other",
    "Zero or negative beam area",
    "Zero or negative beam inertia around Y axis",
    "Zero or negative beam inertia around Z axis",
    "Maximum number of beam stress probing points exceeded",
    "Torsion of beam section could not be solved",
    "Negative or zero shell thickness",
    "Property referenced by element does not exist",
    "Vector defining cross section vertical direction is collinear with element direction",
    "Element has zero (side) length",
    "Element has zero area",
    "Element has zero or negative volume",
    "Referenced non-existing element face",
    "Referenced non-existing element",
    "Referenced non-existing node",
    "Referenced non-existing node DOF",
    "Referenced non-existing load case",
    "Referenced non-existing mode",
    "No materials exist",
    "No properties exist",
    "No elements exist",
    "Constraint referenced non-existing node",
    "No slave nodes in MPC definition",
    "No weights in MPC definition",
    "Constraint referenced non-existing slave node",
    "Master node is also slave node in constraint",
    "System contains no degrees of freedom",
    "No active tasks (no tasks run)",
    "Problem running system solver",
    "Not enough memory",
    "Matrix is singular",
    "Too small number of requested modes within requested interval",
    "No eigenvalues found within search interval",
    "Action not supported for active task",
    "Mode/case index not given",
    "Negative frequency given",
    "Upper frequency should be greater than lower frequency",
    "Upper eigenvalue should be greater than lower eigenvalue",
    "Incorrect number of modes requested",
    "Incorrect step size",
    "Incorrect damping coefficient",
    "Incorrect damping frequency",
    "Transient response analysis not initialized",
    "Analysis not run",
    nullptr,  // 56 is not a code
    "Node is dependent in more than one MPC (slave node of rigid MPC or master node of average MPC)",
    "MPCs depend on each other in a circle",
    "Sum of weights of average MPC is not positive",
    "Eigenvalue solver did not return all modes that lie within search interval",
    "A transient step was to be repeated, but none was run yet",
    "The start of a transient analysis was to be set, but a step was run already",
    "Orthotropic constants are not physically admissible: moduli must be positive and the stiffness matrix "
    "positive definite",
    "Material orientation does not exist, its defining vectors are zero or collinear, or the element takes none "
    "(a beam's material axis 1 runs along it)",
    "Material axis 1 is normal to a shell element",
    "Material angle is not finite, or the element takes none (solids are turned by their material orientation)",
    "Transient scheme does not exist, or its spectral radius is not within 0 to 1",
    "Eigenvalue solver returned a mode that is not converged",
    "Value is not a finite number, or too large for the solver to use",
    "Point mass rotation is not a rotation (its rows must be perpendicular unit vectors)",
    "Section calculation stopped by request",
};
constexpr int kNumErrorTexts = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
// A comma lost between two entries would join them into one text and shift the later codes; the
// count then drops to 71 and compilation stops here.
static_assert(kNumErrorTexts == 72, "codes 0 to 71");

const char kUnknownErrorCode[] = "Unknown error code";

}  // namespace

// The range test comes before the lookup, so -1 and 72 never index the table, and the null slot at
// 56 gets the same fallback. The texts have static storage: nothing is allocated, and the caller
// must not free the pointer.
const char* errorDescription(int code) noexcept {
    if (code < 0 || code >= kNumErrorTexts || kErrorTexts[code] == nullptr) return kUnknownErrorCode;
    return kErrorTexts[code];
}

// For "Mar  5 2024" the pieces are "Mar", " 5" and "2024"; the blank becomes '0', March gives 3,
// and the buffer receives "20240305". The input must have at least 11 characters, since the copies
// read fixed positions.
void formatBuildDate(const char* compilerDate, char* buffer) noexcept {
    // Each array is one character longer than what is copied into it and starts zeroed, which
    // supplies the terminator that memcpy does not write.
    char month[4] = {};
    char day[3] = {};
    char year[5] = {};
    std::memcpy(month, compilerDate, 3);
    std::memcpy(day, compilerDate + 4, 2);
    std::memcpy(year, compilerDate + 7, 4);
    if (day[0] == ' ') day[0] = '0';
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays 0 when no abbreviation matches, so an unknown month is written as "00".
    int monthNumber = 0;
    for (int m = 0; m < 12; ++m) {
        if (std::strcmp(month, kMonths[m]) == 0) {
            monthNumber = m + 1;
            break;
        }
    }
    // Eight digits and the terminator make the 9 bytes that the caller's buffer must hold.
    std::snprintf(buffer, 9, "%s%02d%s", year, monthNumber, day);
}

Zelto::Zelto() {
    progress.exchange(0.0f);
    runState.exchange(RUN_STATE_RUNNING);

    // Sparse direct solver settings (all other entries stay 0).
    iparm[0] = 1;    // settings supplied
    iparm[1] = 3;    // parallel nested-dissection ordering
    iparm[3] = 0;    // no iterative-direct algorithm
    iparm[4] = 0;    // no user permutation
    iparm[5] = 1;    // solution written over the right-hand sides
    iparm[7] = 0;    // iterative refinement: the solver's choice
    iparm[9] = 13;   // pivot perturbation 1e-13
    iparm[10] = 0;   // no scaling
    iparm[12] = 0;   // no weighted matching
    iparm[17] = -1;  // report the non-zeros of the factors
    iparm[18] = -1;  // report the operation count
    iparm[19] = 0;
    maxfct = 1;
    mnum = 1;
    mtype = 2;  // real symmetric positive definite
    msglvl = 0;

    // Interval eigensolver settings over the library defaults.
    fpm[0] = 0;    // no run-time printing
    fpm[1] = 3;    // contour integration points
    fpm[2] = 3;    // stopping criterion 1e-3
    fpm[3] = 20;   // at most 20 refinement loops
    // With this offset fpm[64 + k] mirrors iparm[k]: fpm[73] is the counterpart of iparm[9], and
    // both hold 13. The two sets are kept separately, so a change to one does not reach the other;
    // the ordering already differs, 2 in fpm[65] against 3 in iparm[1].
    fpm[63] = 1;   // the inner sparse solver takes its settings from fpm[64 + k]
    fpm[64] = 1;
    fpm[65] = 2;   // nested dissection
    fpm[67] = 0;
    fpm[68] = 0;
    fpm[69] = 1;
    fpm[71] = 0;
    fpm[73] = 13;
    fpm[74] = 0;
    fpm[76] = 0;
    fpm[77] = 0;
    fpm[81] = -1;
    fpm[82] = -1;
    fpm[83] = 0;
}

// The sparse factorisation lives in the math library until it is released;
// the transient handles reference value arrays destroyed with the object.
Zelto::~Zelto() {
    // Joins the countsRelease thread. A std::thread member that is still joinable when it is
    // destroyed ends the process.
    finishCountsRelease();
    releaseTransientHandles();
    releaseFactorization();
}

// ---- Messages ---------------------------------------------------------------

void Zelto::info(const char* text) noexcept {
    // The function is noexcept, so an exception leaving the callback would terminate the process;
    // the catch-all confines it here.
    try {
        if (callback) callback->message(text, true);
    } catch (...) {
    }
}

void Zelto::gaugeText(const std::string& text) noexcept {
    try {
        if (callback && printGaugeline) callback->message(text.c_str(), false);
    } catch (...) {
    }
}

void Zelto::warn(const char* text) noexcept {
    try {
        if (callback) callback->warning(text);
    } catch (...) {
    }
}

void Zelto::errorLine(const char* text) noexcept {
    try {
        if (callback) callback->error(text);
    } catch (...) {
    }
}

// Returns the code unchanged on every path, with or without a callback, so a caller can report and
// return in one statement. The detail is appended with no separator and has to bring its own
// leading blank or punctuation.
ZELTO_ERROR Zelto::report(ZELTO_ERROR code, const std::string& detail) noexcept {
    if (!callback) return code;
    const char* description = errorDescription(code);
    try {
        // Without a detail no string is built, which lets guarded() report exhausted memory
        // without allocating.
        if (detail.empty()) {
            callback->error(description);
        } else {
            std::string line;
            // This inner try covers only the building of the line. Were the callback call below
            // inside it, a bad_alloc thrown by the callback would send the error a second time.
            try {
                line = std::string(description) + detail;
            } catch (const std::bad_alloc&) {
                // An exception thrown by the callback here leaves this handler and is dropped by
                // the outer catch-all.
                callback->error(description);
                return code;
            }
            callback->error(line.c_str());
        }
    } catch (...) {
    }
    return code;
}

// ---- Callback and errors ----------------------------------------------------

void Zelto::setCallback(IZeltoCallback* newCallback, bool newPrintGaugeline) {
    // The pointer is kept but never deleted by this object, so the callback must outlive its use.
    // Null silences all messages.
    callback = newCallback;
    printGaugeline = newPrintGaugeline;
}

const char* Zelto::getErrorDescription(int code) { return errorDescription(code); }

void Zelto::getProblemIndices(int* element, int* mpc1, int* mpc2) {
    // Each output is optional. The indices start at -1, meaning that no element or MPC has been
    // recorded.
    if (element) *element = problemElement;
    if (mpc1) *mpc1 = problemMpc1;
    if (mpc2) *mpc2 = problemMpc2;
}

// ---- Run control ------------------------------------------------------------

float Zelto::getProgress() { return progress.load(); }
// The three requests only store into one atomic, so another thread can call them during a run; the
// analysis reacts at its next check. The latest request wins: a resume replaces a stop that was
// not yet seen.
void Zelto::requestStop() { runState.exchange(RUN_STATE_STOP); }
void Zelto::requestPause() { runState.exchange(RUN_STATE_PAUSED); }
void Zelto::requestResume() { runState.exchange(RUN_STATE_RUNNING); }

// Turns true when the stop is announced, not at the moment it is requested.
bool Zelto::wasStopped() { return stopAnnounced.load(); }

int Zelto::checkRunState(bool announce) {
    // Polls every 10 ms until the state changes. A stop requested during a pause ends the loop and
    // is handled just below.
    while (runState.load() == RUN_STATE_PAUSED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        announce = true;
    }
    if (runState.load() == RUN_STATE_STOP) {
        // The order of the test matters: with announce false the flag stays untouched, so a later
        // call can still send the warning. The exchange returns the old value, so just one of
        // several threads sends it.
        if (announce && !stopAnnounced.exchange(true)) {
            info("");
            warn("Termination requested by user");
        }
        return -1;
    }
    return 0;
}

bool Zelto::runStopped() {
    if (checkRunState(true) < 0) return true;
    // Catches a stop that cut a phase short and was then overwritten by a resume, when runState
    // alone would look normal.
    if (!stopSignalled.load()) return false;
    if (!stopAnnounced.exchange(true)) {
        info("");
        warn("Termination requested by user");
    }
    return true;
}

// ---- Exported functions -----------------------------------------------------

IZelto* Create() {
    try {
        // Both a failed allocation and an exception from the constructor end as a null pointer,
        // which the caller must test for.
        return new Zelto();
    } catch (...) {
        return nullptr;
    }
}

// Deletes through the interface, whose destructor is virtual, so the full Zelto cleanup runs. Null
// is accepted and does nothing.
void Delete(IZelto* solver) { delete solver; }

const char* getZeltoCoreVersion() { return "0"; }

const char* getZeltoCoreSubversion() { return "0"; }

void getZeltoCoreBuildDate(char* buffer) {
    // __DATE__ is the day this source file was compiled, so rebuilding only other files leaves it
    // unchanged.
    if (buffer) formatBuildDate(__DATE__, buffer);
}

double getAvailableMemory() { return Zelto::freeMemoryBytes(); }

}  // namespace ZELTO
