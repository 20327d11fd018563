// VoranCorePython: the Python class VORAN over IVoran, method by method, with
// NumPy arrays, the library's enumerations, the flutter functions, and
// VoranError (a RuntimeError) for every failure.
//
// The six analysis runs release the interpreter lock; the message callback
// takes it back for each message. While a run of an object has the lock
// released, other threads may call getProgress and the three requests on that
// object; any other method raises VoranError instead of changing what the run
// is reading (the object's busy state).
//
// Built with pybind11 2.10 or 3. What only pybind11 3 offers (the module's
// declaration that it does not support sub-interpreters) is used where it is
// there; nothing else depends on the version.
#include <outside/voran_core.h>
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <atomic>
#include <complex>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "IndexArrays.h"
#include "InterruptibleRun.h"
#include "ErrorDescription.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// ---- The exception -----------------------------------------------------------

class VoranError : public std::runtime_error {
public:
    // The text is the whole message that Python shows. The functions below build it complete,
    // mostly with the name of the call or array in front and the library's code at the end.
    explicit VoranError(const std::string& text) : std::runtime_error(text) {}
};

// ---- Enumerations as Python sees them (members equal to their integers) ------

enum PanelType : int { QUAD = 0, TRIA = 1 };
// Unscoped enumerations convert to int by themselves, which lets panelType == TRIA compile against
// an int argument and lets the Python members be compared with plain integers.
enum SingularityType : int { SOURCE_DIPOLE = 0, DIPOLE = 1 };
// Unscoped members share the enclosing namespace, so the two OFF members are called CURVATURE_OFF
// and PROPAGATION_OFF here. Python sees both as OFF, each inside its own class.
enum CurvatureType : int { CURVATURE_OFF = 0, CURVATURE_ON = 1 };
enum WakePropagationType : int { PROPAGATION_OFF = 0, NEIGHBORS_ONLY = 1, CONSTANT = 2, LINEAR = 3, PARABOLIC = 4 };
enum WakeDirectionType : int { FLAT = 0, FREE_STREAM = 1 };
enum TransientGeometryType : int { MOVING = 0, FROZEN = 1 };
// Powers of two, one bit for each request, so that a set of them is one integer: COEF | PRES is 1
// | 4 = 5.
enum CalculationRequest : int { COEF = 1, FORC = 2, PRES = 4, PSTA = 8, PDYN = 16, PMAN = 32, TFOR = 64, TCOE = 128 };
// The numbers index the library's fields and are not bits. PRES, PSTA, PDYN and PMAN carry the
// suffix _FIELD here because CalculationRequest has already taken the short names in this
// namespace with other values (PRES is 4 there, 7 here).
enum FieldType : int {
    DBLT = 0, SORC = 1, VMAG = 2, VELX = 3, VELY = 4, VELZ = 5, VSQR = 6,
    PRES_FIELD = 7, PSTA_FIELD = 8, PDYN_FIELD = 9, PMAN_FIELD = 10, PUNS = 11
};
// Each assertion compares the highest member of an enumeration with the library's. A member
// inserted below it in the library shifts that value and stops the build. Two lower members that
// change places leave the assertion true, so such a change must be carried over by hand.
static_assert(TRIA == static_cast<int>(VORAN::PANEL_TYPE::TRIA));
static_assert(DIPOLE == static_cast<int>(VORAN::SingularityTypes::DIPOLE));
static_assert(CURVATURE_ON == static_cast<int>(VORAN::CurvatureTypes::ON));
static_assert(PARABOLIC == static_cast<int>(VORAN::WakePropagation::PARABOLIC));
static_assert(FREE_STREAM == static_cast<int>(VORAN::WakeDirection::FREE_STREAM));
static_assert(FROZEN == static_cast<int>(VORAN::TransientGeometry::FROZEN));
static_assert(TCOE == static_cast<int>(VORAN::CalculationRequests::TCOE));
static_assert(PUNS == static_cast<int>(VORAN::FIELD_RESULTS_TYPE::PUNS));

// ---- Messages ----------------------------------------------------------------

// Forwards the library's messages to a Python callable, taking the
// interpreter lock for each on whatever thread it comes.
// An exception raised by the callable never reaches the library: during a
// run it stops the run and is raised by it (the callable is not called again
// in that run); outside a run it goes to the unraisable-exception hook.
class PyVoranCallback final : public VORAN::IVoranCallback {
public:
    // Holds a reference to the object's interruption, not a copy, so that an exception caught in
    // deliver is seen by the run of the same object. The callback must therefore not outlive the
    // PyVORAN it was made for.
    PyVoranCallback(py::object callable, tarvolen_python::RunInterruption& interruption)
        : callable_(std::move(callable)), interruption_(interruption) {}
    ~PyVoranCallback() override {
        // Dropping a Python reference needs the interpreter lock. The lock object is local to this
        // body and is gone before the members are destroyed, so the callable has to be let go
        // here; the member's own destructor then finds an empty object and touches no reference
        // count.
        py::gil_scoped_acquire lock;
        callable_ = py::object();
    }
    // A copy would hold the same callable and the same interruption without an owner to delete it;
    // PyVORAN owns exactly one callback through a raw pointer.
    PyVoranCallback(const PyVoranCallback&) = delete;
    PyVoranCallback& operator=(const PyVoranCallback&) = delete;

    // Only message passes newLine on from the library. Warnings and errors are whole lines, so the
    // two methods below report true.
    void message(const char* text, bool newLine) override { deliver("message", text, newLine); }
    void warning(const char* text) override { deliver("warning", text, true); }
    void error(const char* text) override { deliver("error", text, true); }

private:
    // The single way out to Python for the three kinds. It is noexcept because its caller is the
    // library, which must see an ordinary return; an exception leaving it would end the process,
    // so both handlers below have to cover everything the call can throw.
    void deliver(const char* kind, const char* text, bool newLine) noexcept {
        // Works in both situations: during a run the thread does not hold the lock and gets it
        // here, outside a run the calling thread has it already and the acquisition just nests.
        py::gil_scoped_acquire lock;
        if (interruption_.pending()) return;  // the run is stopping for an exception already
        try {
            // A null text is passed as an empty string, so the callable receives a str, a str and
            // a bool each time. Its return value is ignored.
            callable_(py::str(kind), py::str(text ? text : ""), py::bool_(newLine));
        } catch (py::error_already_set& e) {
            // The exception object is moved out of the handler, which then ends normally, so the
            // library goes on as after any message until the stop reaches it.
            interruption_.capture(std::move(e), "VORAN message callback");
        } catch (...) {
            // Reached for C++ exceptions that carry no Python error. One is set here because the
            // unraisable hook reports the error that is currently set, and reporting it also
            // clears it, leaving no stale error behind for the next Python call.
            PyErr_SetString(PyExc_RuntimeError, "unexpected failure while delivering a message");
            PyErr_WriteUnraisable(py::str("VORAN message callback").ptr());
        }
    }
    py::object callable_;
    tarvolen_python::RunInterruption& interruption_;  // PyVORAN::interruption
};

// ---- The holder ----------------------------------------------------------------

struct PyVORAN {
    // Owned. The factory in the module definition sets it and refuses to hand out an object
    // without it, so the bound methods use it without a null test.
    VORAN::IVoran* impl = nullptr;
    // Owned, although the library holds the same pointer. Whoever replaces or deletes it must
    // first make the library let go of it, as setCallback and the destructor do.
    PyVoranCallback* callback = nullptr;
    // Counts of the nodes and panels that the library has accepted, raised only after a call
    // succeeded. The shape checks of the array arguments rely on them, so every method that adds,
    // replaces or clears nodes or panels has to keep them in step.
    int numNodes = 0;
    int numPanels = 0;
    // Panel and case counts at the last successful steady or transient run. getFieldResult shapes
    // the library's raw array by these and not by the current counts, which may have grown since.
    int solvedPanels = 0;
    int solvedCases = 0;
    // The three harmonic sizes are written together after a successful runHarmonicAnalysis and
    // give the shapes of its results. A harmonicFrequencies of 0 stands for "no results yet" in
    // needHarmonicResults.
    int harmonicModes = 0;
    int harmonicFrequencies = 0;
    int harmonicPanels = 0;
    // Set while a run has the interpreter lock released.
    std::atomic<bool> busy{false};
    // The exception that ends the run in progress.
    tarvolen_python::RunInterruption interruption;

    PyVORAN() = default;
    // Not copyable, because two holders with the same impl and callback would delete both twice.
    // The atomic flag rules out a default move as well, so the factory builds the object on the
    // heap at once.
    PyVORAN(const PyVORAN&) = delete;
    PyVORAN& operator=(const PyVORAN&) = delete;
    ~PyVORAN() {
        // The solver goes first, so that it can still send messages through the callback while it
        // is being deleted. The callback goes second, while the interruption it refers to still
        // exists, since members are destroyed after this body.
        if (impl) VORAN::Delete(impl);
        impl = nullptr;
        delete callback;
        callback = nullptr;
    }
};

using DoubleArray = py::array_t<double, py::array::forcecast>;
// Index arrays hold whole numbers within the 32-bit range (IndexArrays.h):
// anything else raises VoranError, never a wrapped or truncated index.
using NodeIndices = tarvolen_python::IndexArgument<VoranError, "nodeIndices">;
using ComplexArray = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// Every method but getProgress and the three requests: refused while a run of
// the object has the lock released.
PyVORAN& idle(PyVORAN& self) {
    // Tests the flag without setting it. That is enough for a short method, which keeps the
    // interpreter lock while it works; an analysis has to claim the flag in runReleased instead.
    if (self.busy.load())
        throw VoranError(
            "An analysis is running on this VORAN object: only getProgress, requestStop, requestPause and "
            "requestResume may be called until it ends");
    // Returning the object lets a binding test and use it in one expression, as in
    // idle(self).impl->clear(), where the test has to finish before the pointer can be read.
    return self;
}

void checkVoranError(PyVORAN& self, int code) {
    // Code 0 is success. Anything else becomes a VoranError with the library's description, for
    // example "<description> (error code 12)".
    if (code == 0) return;
    throw VoranError(tarvolen_python::errorDescription(*self.impl, code) + " (error code " + std::to_string(code) +
                     ")");
}

// The same with the name of the refused call in front.
void checkVoranError(PyVORAN& self, int code, const char* call) {
    if (code == 0) return;
    // Used where the description alone would not tell which call refused the value, as with the
    // two ways of adding a case and addPanelVelocities.
    throw VoranError(std::string(call) + ": " + tarvolen_python::errorDescription(*self.impl, code) +
                     " (error code " + std::to_string(code) + ")");
}

// Runs an analysis with the interpreter lock released; the object is busy
// meanwhile. Returns the library's code.
// Ctrl-C, or an exception raised by the message callback, stops the run and
// is raised instead (InterruptibleRun.h).
template <class Call>
int runReleased(PyVORAN& self, Call call) {
    bool expected = false;
    // Testing and setting the flag in one step means that of two threads starting a run on the
    // same object only one gets it. When the exchange fails the flag was already true, and idle is
    // called for the exception it raises then.
    if (!self.busy.compare_exchange_strong(expected, true)) idle(self);
    int code;
    try {
        // Both functions get a copy of the pointer, so neither has to read the holder while the
        // lock is released.
        VORAN::IVoran* impl = self.impl;
        // The first function is how the run is asked to stop when an exception is pending, the
        // second is the analysis itself. The analysis is held by reference, which is valid because
        // call lives until this function returns.
        code = tarvolen_python::runInterruptible(
            self.interruption, [impl] { impl->requestStop(); }, [impl, &call] { return call(impl); });
    } catch (...) {
        // The flag must be cleared on this path too: an interrupted run ends in an exception, and
        // a flag left set would make idle refuse the object from then on.
        self.busy.store(false);
        throw;
    }
    // Cleared before the caller looks at the code, so a run that failed with an error code also
    // leaves the object usable.
    self.busy.store(false);
    return code;
}

// Points: two dimensions, the second 3; `expected` rows unless negative.
std::vector<float> readPoints(const DoubleArray& a, int expected, const char* name) {
    // The test on the number of dimensions comes first because shape(1) is valid only for an array
    // with two of them. A negative expected takes any number of rows, including none.
    if (a.ndim() != 2 || a.shape(1) != 3 || (expected >= 0 && a.shape(0) != expected)) {
        if (expected < 0) throw VoranError(std::string(name) + " must be shape (N, 3)");
        throw VoranError(std::string(name) + " must be shape (" + std::to_string(expected) + ", 3)");
    }
    // Keeps three times the row count within a 32-bit int: the limit is 715827882 rows, which
    // makes 2147483646 values. The callers cast the row count to int afterwards and rely on this.
    if (a.shape(0) > 0x7fffffff / 3) throw VoranError(std::string(name) + " has too many rows");
    std::vector<float> out(static_cast<size_t>(a.shape(0)) * 3);
    // DoubleArray does not demand contiguous memory, so a transposed or sliced array may arrive
    // with any strides. The accessor follows the strides; reading through data() would mix up the
    // coordinates. It does not check indices, which the shape test above has made unnecessary.
    const auto r = a.unchecked<2>();
    // Packs the rows as x, y, z triples in single precision, the form the library takes: row 2,
    // column 1 goes to position 2 * 3 + 1 = 7.
    for (py::ssize_t i = 0; i < a.shape(0); ++i)
        for (int c = 0; c < 3; ++c) out[static_cast<size_t>(i) * 3 + c] = static_cast<float>(r(i, c));
    return out;
}

std::array<float, 3> readVector3(const DoubleArray& a, const char* name) {
    // The name of the argument goes into the text because several methods read two or three such
    // vectors and the message has to tell them apart.
    if (a.ndim() != 1 || a.shape(0) != 3) throw VoranError(std::string(name) + " must be shape (3,)");
    const auto r = a.unchecked<1>();
    return {static_cast<float>(r(0)), static_cast<float>(r(1)), static_cast<float>(r(2))};
}

std::vector<int> readIndexList(const py::object& items, const char* name) {
    std::vector<int> out;
    // None gives an empty list, which the callers pass on as a count of 0 with a null pointer. An
    // empty Python list reaches the library in the same form and is therefore not told apart from
    // None.
    if (items.is_none()) return out;
    // Takes any iterable, not just a list. The number of items read so far is passed along as the
    // position of the item being converted; an object that cannot be iterated raises Python's own
    // TypeError.
    for (py::handle item : py::iter(items))
        out.push_back(tarvolen_python::indexValue<VoranError>(item, name, static_cast<py::ssize_t>(out.size())));
    return out;
}

// Copies the values into a new array that owns its memory, so the result stays valid when the
// source buffer goes out of scope or the library reuses it.
py::array_t<double> toFloat64Array(const float* values, size_t count) {
    py::array_t<double> a(static_cast<py::ssize_t>(count));
    double* p = a.mutable_data();
    // A null source gives zeros instead of a crash. Widening to double is exact but adds no
    // digits: a stored 0.1f comes back as 0.10000000149011612.
    for (size_t i = 0; i < count; ++i) p[i] = values ? values[i] : 0.0;
    return a;
}

// NumPy's own conversion of an array-like to float64 (its errors unchanged).
DoubleArray asFloat64(const py::object& o) {
    // Used for arguments declared as py::object so that None can be given. They skip pybind11's
    // conversion of the signature, and calling numpy.asarray here gives them the same range of
    // lists and arrays as the others.
    py::object a = py::module_::import("numpy").attr("asarray")(o, "dtype"_a = "float64");
    return a.cast<DoubleArray>();
}

// Joins the sizes for an error message: {50, 4, 4} becomes "50, 4, 4", the brackets being added by
// the caller.
std::string shapeText(const std::vector<py::ssize_t>& shape) {
    std::string s;
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s;
}

// The values of an array of exactly this shape, row-major.
std::vector<double> readExactShape(const py::object& o, const std::vector<py::ssize_t>& shape, const char* name) {
    using Strict = py::array_t<double, py::array::c_style | py::array::forcecast>;
    // Converts to a row-major contiguous array of doubles, copying only if the input is not one
    // already. ensure clears the Python error of a failed conversion and returns an empty object,
    // which is turned into a VoranError with the argument's name below.
    const Strict a = Strict::ensure(o);
    if (!a) throw VoranError(std::string(name) + " could not be read as an array of numbers");
    bool ok = a.ndim() == static_cast<py::ssize_t>(shape.size());
    // The loop runs only while ok holds, so with a wrong number of dimensions shape(i) is never
    // asked for a dimension that is not there.
    for (size_t i = 0; ok && i < shape.size(); ++i) ok = a.shape(static_cast<py::ssize_t>(i)) == shape[i];
    if (!ok) throw VoranError(std::string(name) + " must be shape (" + shapeText(shape) + ")");
    // Copying straight from data() is right only because Strict guarantees row-major memory
    // without gaps; with DoubleArray the same line could read a transposed matrix.
    return std::vector<double>(a.data(), a.data() + a.size());
}

// ---- Module functions ---------------------------------------------------------

// The text of a failed flutter function: each code its own reason, the
// limits and the counts given where a count is above its limit.
std::string flutterError(const char* call, int code, py::ssize_t modes, py::ssize_t speeds, py::ssize_t frequencies) {
    // The flutter functions belong to no VORAN object, and errorDescription needs one, so their
    // reasons are written out here.
    std::string reason;
    switch (code) {
        case VORAN::ERR_FLUTTER_MODES_OR_SPEEDS:
            reason = "the flutter solution needs at least one mode, and airspeeds that are finite, positive and "
                     "increasing";
            break;
        case VORAN::ERR_FLUTTER_REDUCED_FREQUENCIES:
            reason = "reduced frequencies missing, negative, not finite or repeated, or a reference semichord that is "
                     "not positive";
            break;
        case VORAN::ERR_COUNT_ABOVE_LIMIT:
            reason = "a count is above its limit: " + std::to_string(modes) + " modes (at most " +
                     std::to_string(VORAN::kMaxFlutterModes) + "), " + std::to_string(speeds) + " airspeeds (at most " +
                     std::to_string(VORAN::kMaxFlutterSpeeds) + ")";
            // findFlutterPoints has no reduced frequencies and passes 0, which leaves this part
            // out of its message.
            if (frequencies > 0)
                reason += ", " + std::to_string(frequencies) + " reduced frequencies (at most " +
                          std::to_string(VORAN::kMaxReducedFrequencies) + ")";
            break;
        case VORAN::ERR_DENSITY_OUT_OF_RANGE: reason = "the air density must be positive and finite"; break;
        case VORAN::ERR_FLUTTER_SOLUTION_FAILED:
            reason = "the flutter solution failed: a singular mass matrix, a value that is not finite, or the "
                     "eigenvalue solver found no roots";
            break;
        case VORAN::ERR_NEGATIVE_COUNT: reason = "a count is negative"; break;
        case VORAN::ERR_MISSING_DATA: reason = "an array is missing"; break;
        case VORAN::ERR_NOT_ENOUGH_MEMORY: reason = "not enough memory"; break;
        // Covers codes without a text of their own; the number at the end of the message still
        // identifies them.
        default: reason = "failed"; break;
    }
    return std::string(call) + ": " + reason + " (error code " + std::to_string(code) + ")";
}

py::tuple solveFlutterPk(const DoubleArray& mass, const DoubleArray& stiffness, const py::object& damping,
                         double structuralDamping, const DoubleArray& reducedFrequencies, const ComplexArray& forces,
                         double refSemichord, double density, const DoubleArray& speeds) {
    // The mode count comes from mass alone, and the other matrices have to agree with it. A mass
    // that is not two-dimensional gives n = 0 and is then refused by readExactShape, because its
    // number of dimensions differs from that of {0, 0}.
    const py::ssize_t n = mass.ndim() == 2 ? mass.shape(0) : 0;
    const std::vector<double> M = readExactShape(mass, {n, n}, "mass");
    const std::vector<double> K = readExactShape(stiffness, {n, n}, "stiffness");
    // An empty vector stands for "no damping" and becomes a null pointer in the call. Given
    // damping has to be n by n like the other two matrices.
    std::vector<double> B;
    if (!damping.is_none()) B = readExactShape(asFloat64(damping), {n, n}, "damping");
    // The number of dimensions is tested before shape(0) is read. After that readExactShape is
    // used for its contiguous copy, since the length it checks was taken from the same array.
    if (reducedFrequencies.ndim() != 1) throw VoranError("reducedFrequencies must be 1D array");
    const py::ssize_t F = reducedFrequencies.shape(0);
    const std::vector<double> k = readExactShape(reducedFrequencies, {F}, "reducedFrequencies");
    // forces is the one argument whose layout comes from its type: ComplexArray is row-major, so
    // after this check data()[i] can be walked as one flat sequence of frequency, row and column.
    if (forces.ndim() != 3 || forces.shape(0) != F || forces.shape(1) != n || forces.shape(2) != n)
        throw VoranError("forces must be shape (" + shapeText({F, n, n}) + ")");
    // The library takes real and imaginary parts as two separate arrays, so the complex values are
    // split here and joined again for the eigenvectors below.
    std::vector<double> re(static_cast<size_t>(forces.size())), im(re.size());
    for (size_t i = 0; i < re.size(); ++i) {
        re[i] = forces.data()[i].real();
        im[i] = forces.data()[i].imag();
    }
    if (speeds.ndim() != 1) throw VoranError("speeds must be 1D array");
    const py::ssize_t S = speeds.shape(0);
    const std::vector<double> V = readExactShape(speeds, {S}, "speeds");
    // Speeds times modes is the size of the damping and frequency tables; the eigenvectors need n
    // components more for each. With 50 speeds and 4 modes g and f hold 200 values, vr and vi 800.
    const size_t sn = static_cast<size_t>(S) * n;
    std::vector<double> g(sn, 0.0), f(sn, 0.0), vr(sn * n, 0.0), vi(sn * n, 0.0);
    // Runs with the interpreter lock held, unlike the analyses of the class, so other Python
    // threads wait until it returns. Everything passed in is a local copy, and the four result
    // buffers have been sized above.
    const int code = VORAN::solveFlutterPk(static_cast<int>(n), M.data(), K.data(), B.empty() ? nullptr : B.data(),
                                           structuralDamping, static_cast<int>(F), k.data(), re.data(), im.data(),
                                           refSemichord, density, static_cast<int>(S), V.data(), g.data(), f.data(),
                                           vr.data(), vi.data());
    // The counts go into the message because the library's code tells only that one of them is
    // above its limit, not which.
    if (code != 0) throw VoranError(flutterError("solveFlutterPk", code, n, S, F));
    // New arrays are row-major, the order in which the library fills its buffers (speed first,
    // then mode), so a flat copy puts each value in its place.
    py::array_t<double> damp({S, n}), freq({S, n});
    std::copy(g.begin(), g.end(), damp.mutable_data());
    std::copy(f.begin(), f.end(), freq.mutable_data());
    py::array_t<std::complex<double>> vectors({S, n, n});
    std::complex<double>* v = vectors.mutable_data();
    for (size_t i = 0; i < vr.size(); ++i) v[i] = std::complex<double>(vr[i], vi[i]);
    return py::make_tuple(damp, freq, vectors);
}

py::list findFlutterPoints(const DoubleArray& speeds, const DoubleArray& damping, const DoubleArray& frequencies) {
    if (speeds.ndim() != 1 || damping.ndim() != 2)
        throw VoranError("speeds must be 1D, damping and frequencies shape (numSpeeds, n)");
    // The mode count comes from the second dimension of damping. readExactShape then holds all
    // three arrays to the same S and n, so swapped axes are refused unless both sizes are equal.
    const py::ssize_t S = speeds.shape(0), n = damping.shape(1);
    const std::vector<double> V = readExactShape(speeds, {S}, "speeds");
    const std::vector<double> g = readExactShape(damping, {S, n}, "damping");
    const std::vector<double> f = readExactShape(frequencies, {S, n}, "frequencies");
    // The first of two calls: with room for 0 points and null arrays it only returns how many
    // there are, which sizes the vectors for the second call.
    const int count = VORAN::findFlutterPoints(static_cast<int>(n), static_cast<int>(S), V.data(), g.data(), f.data(),
                                               0, nullptr, nullptr, nullptr);
    // This function returns its count and its error in one number, errors being negative. The sign
    // is turned round so that flutterError sees the usual positive code.
    if (count < 0) throw VoranError(flutterError("findFlutterPoints", -count, n, S, 0));
    std::vector<double> pv(count), pf(count);
    std::vector<int> pm(count);
    // The same inputs give the same count, so the vectors sized from the first call have room for
    // all the points.
    VORAN::findFlutterPoints(static_cast<int>(n), static_cast<int>(S), V.data(), g.data(), f.data(), count,
                             pv.data(), pf.data(), pm.data());
    py::list out;
    // The order of the tuple is speed, frequency, mode. The library delivers them as three
    // parallel arrays, and entry i of each belongs to the same point.
    for (int i = 0; i < count; ++i) out.append(py::make_tuple(pv[i], pf[i], pm[i]));
    return out;
}

// ---- Class methods that need more than one call --------------------------------

void setCallback(PyVORAN& self, const py::object& callable, bool printGaugeline) {
    idle(self);
    if (callable.is_none()) {
        // The library gets the null pointer before the callback is deleted, so that it never holds
        // a pointer to freed memory.
        self.impl->setCallback(nullptr, printGaugeline);
        delete self.callback;
        self.callback = nullptr;
        return;
    }
    // Tested before anything is changed: a refused argument leaves the callback set before in
    // place. The signature itself cannot be checked here and shows only at the first message.
    if (!PyCallable_Check(callable.ptr()))
        throw VoranError("callback must be callable as callback(kind, text, newLine), or None");
    auto* fresh = new PyVoranCallback(callable, self.interruption);
    // The new callback is handed over before the old one is deleted, so the library has a valid
    // one at each moment. The old one goes last because releasing its callable can run Python
    // code, which then finds the holder already updated.
    self.impl->setCallback(fresh, printGaugeline);
    PyVoranCallback* old = self.callback;
    self.callback = fresh;
    delete old;
}

void addBodyPanel(PyVORAN& self, int panelType, const NodeIndices& nodeIndices, int component) {
    idle(self);
    if (nodeIndices.ndim() != 1) throw VoranError("nodeIndices must be 1D array");
    // Every type other than TRIA is held to four nodes, so a number that is no panel type passes
    // here with four indices and is left to the library.
    const int expected = panelType == TRIA ? 3 : 4;
    // The library gets a bare pointer without a length, so the number of indices has to be checked
    // here, where the array's size is still known.
    if (nodeIndices.shape(0) != expected)
        throw VoranError("nodeIndices must hold " + std::to_string(expected) + " node indices for this panel type");
    // Four slots for both types. A triangle leaves the last at 0, so a read of four values stays
    // inside the array.
    int nodes[4] = {0, 0, 0, 0};
    const auto r = nodeIndices.unchecked<1>();
    for (int k = 0; k < expected; ++k) nodes[k] = r(k);
    checkVoranError(self, self.impl->addBodyPanel(panelType, nodes, component));
    // Counted only after the library accepted the panel; a refused one has thrown above and must
    // not shift the sizes that later arrays are checked against.
    ++self.numPanels;
}

void recordSolution(PyVORAN& self) {
    // The sizes have to be frozen at the moment of the solution. If 100 panels were solved and one
    // more is added, getFieldResult still reads 100 values per case.
    self.solvedPanels = self.numPanels;
    self.solvedCases = self.impl->getNumCases();
}

// The library method is a template argument, which makes one bindable function for each of the
// four steady and transient runs. There is no call to idle because runReleased makes the test
// itself while it claims the object.
template <int (VORAN::IVoran::*Run)()>
void runSolution(PyVORAN& self) {
    const int code = runReleased(self, [](VORAN::IVoran* v) { return (v->*Run)(); });
    checkVoranError(self, code);
    // Reached only if the run succeeded: after an error or an interruption an exception has left
    // already, and the sizes of the previous solution stay.
    recordSolution(self);
}

py::array_t<double> getCases(PyVORAN& self) {
    idle(self);
    const int n = self.impl->getNumCases();
    const float* p = self.impl->getCases();
    py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(3)});
    double* out = a.mutable_data();
    // The library's array holds x, y, z for each case in turn, the same order as the rows of the
    // result, so one flat loop is enough. A null pointer gives rows of zeros.
    for (int i = 0; i < 3 * n; ++i) out[i] = p ? p[i] : 0.0;
    return a;
}

py::array_t<double> getAddedMass(PyVORAN& self, const py::object& point, int component) {
    idle(self);
    std::array<float, 3> P{};
    const bool given = !point.is_none();
    // P has to exist outside the condition because its address is passed below. Without a point
    // the library gets a null pointer, which stands for the origin.
    if (given) P = readVector3(asFloat64(point), "point");
    float out[36];
    checkVoranError(self, self.impl->getAddedMass(out, given ? P.data() : nullptr, component));
    py::array_t<double> a({static_cast<py::ssize_t>(6), static_cast<py::ssize_t>(6)});
    // Filled only after the code was checked, so a failed call never shows uninitialized values.
    // The 36 values are six rows of six, the row being the motion.
    std::copy(out, out + 36, a.mutable_data());
    return a;
}

py::array_t<double> getAddedMassPressure(PyVORAN& self) {
    idle(self);
    const int N = self.numPanels;
    py::array_t<double> a({static_cast<py::ssize_t>(6), static_cast<py::ssize_t>(N)});
    double* out = a.mutable_data();
    for (int j = 0; j < 6; ++j) {
        // The library gives one motion at a time, as a pointer into its own memory. A null pointer
        // means that there are no results, and the partly filled array is dropped by the
        // exception.
        const float* p = self.impl->getAddedMassPressure(j);
        if (!p) throw VoranError("No added mass results: run runAddedMassAnalysis() first");
        // Row j starts at j * N: with 100 panels the value of motion 2 on panel 5 goes to position
        // 205.
        for (int i = 0; i < N; ++i) out[static_cast<size_t>(j) * N + i] = p[i];
    }
    return a;
}

void runHarmonicAnalysis(PyVORAN& self, const DoubleArray& modeShapes, const DoubleArray& reducedFrequencies,
                         double refSemichord, const py::object& panelWeights) {
    // Refuses at once, before the arrays are converted and before the holder's counts are read.
    // runReleased tests again when it claims the object.
    idle(self);
    std::vector<float> weights;
    if (!panelWeights.is_none()) {
        const DoubleArray w = asFloat64(panelWeights);
        // The length has to match the panels added so far, because the library is given the
        // weights without their number.
        if (w.ndim() != 1 || w.shape(0) != self.numPanels)
            throw VoranError("panelWeights must be shape (" + std::to_string(self.numPanels) + ",)");
        const auto r = w.unchecked<1>();
        for (py::ssize_t i = 0; i < w.shape(0); ++i) weights.push_back(static_cast<float>(r(i)));
    }
    // The node count is part of the check: the library reads the modes as one flat block in steps
    // of numNodes, so a wrong count would move displacements to other nodes.
    if (modeShapes.ndim() != 3 || modeShapes.shape(1) != self.numNodes || modeShapes.shape(2) != 3)
        throw VoranError("modeShapes must be shape (numModes, " + std::to_string(self.numNodes) + ", 3)");
    const py::ssize_t numModes = modeShapes.shape(0);
    // The modes, frequencies and weights are copied into C++ vectors not only to convert them. The
    // analysis runs without the interpreter lock, and another Python thread may change or free the
    // NumPy arrays meanwhile.
    std::vector<float> shapes(static_cast<size_t>(numModes) * self.numNodes * 3);
    const auto s = modeShapes.unchecked<3>();
    // Orders the block by mode, then node, then coordinate: with 10 nodes the x value of mode 1 at
    // node 2 goes to position (1 * 10 + 2) * 3 = 36.
    for (py::ssize_t m = 0; m < numModes; ++m)
        for (py::ssize_t n = 0; n < self.numNodes; ++n)
            for (int c = 0; c < 3; ++c)
                shapes[(static_cast<size_t>(m) * self.numNodes + n) * 3 + c] = static_cast<float>(s(m, n, c));
    if (reducedFrequencies.ndim() != 1) throw VoranError("reducedFrequencies must be 1D array");
    const py::ssize_t F = reducedFrequencies.shape(0);
    std::vector<float> k(static_cast<size_t>(F));
    const auto kr = reducedFrequencies.unchecked<1>();
    for (py::ssize_t f = 0; f < F; ++f) k[f] = static_cast<float>(kr(f));
    const float b = static_cast<float>(refSemichord);
    const int numNodes = self.numNodes;
    // The lambda captures by reference, which holds because the vectors live until runReleased has
    // returned. It touches no Python object, as it must not without the lock. An empty weights
    // vector becomes a null pointer, for weight 1 on every panel.
    const int code = runReleased(self, [&](VORAN::IVoran* v) {
        return v->runHarmonicAnalysis(static_cast<int>(numModes), numNodes, shapes.data(), static_cast<int>(F),
                                      k.data(), b, weights.empty() ? nullptr : weights.data());
    });
    checkVoranError(self, code);
    // Stored after the check, so a failed or interrupted run leaves the three sizes as they were.
    // The getters rely on them matching what the library holds.
    self.harmonicModes = static_cast<int>(numModes);
    self.harmonicFrequencies = static_cast<int>(F);
    self.harmonicPanels = self.numPanels;
}

void needHarmonicResults(const PyVORAN& self) {
    // Called before any buffer is sized. Without it a getter used too early would return an empty
    // array, because the loop over the frequencies would never reach the library.
    if (self.harmonicFrequencies == 0) throw VoranError("No harmonic results: run runHarmonicAnalysis() first");
}

py::array_t<std::complex<double>> getGeneralizedAeroForces(PyVORAN& self) {
    idle(self);
    needHarmonicResults(self);
    const int n = self.harmonicModes, F = self.harmonicFrequencies;
    py::array_t<std::complex<double>> a({static_cast<py::ssize_t>(F), static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    // One buffer pair for a single frequency, used again for each. The library fills n * n values,
    // row by row.
    std::vector<float> re(static_cast<size_t>(n) * n, 0.0f), im(re.size(), 0.0f);
    std::complex<double>* out = a.mutable_data();
    for (int f = 0; f < F; ++f) {
        checkVoranError(self, self.impl->getGeneralizedAeroForces(f, re.data(), im.data()));
        // Block f starts at f * n * n: with 3 modes the entry [2, 1, 0] is element 3 of its block
        // and lands at 2 * 9 + 3 = 21.
        for (size_t e = 0; e < re.size(); ++e) out[static_cast<size_t>(f) * re.size() + e] = {re[e], im[e]};
    }
    return a;
}

py::array_t<std::complex<double>> getHarmonicPressure(PyVORAN& self) {
    idle(self);
    needHarmonicResults(self);
    const int n = self.harmonicModes, F = self.harmonicFrequencies, P = self.harmonicPanels;
    py::array_t<std::complex<double>> a({static_cast<py::ssize_t>(F), static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(P)});
    // One element more than there are panels, so the buffers are never empty and data() is a real
    // address even without panels.
    std::vector<float> re(static_cast<size_t>(P) + 1, 0.0f), im(re.size(), 0.0f);
    std::complex<double>* out = a.mutable_data();
    for (int f = 0; f < F; ++f)
        for (int m = 0; m < n; ++m) {
            checkVoranError(self, self.impl->getHarmonicPressure(f, m, re.data(), im.data()));
            // The index runs over frequency, mode and panel: with 3 modes and 100 panels,
            // frequency 1, mode 2 and panel 5 give (1 * 3 + 2) * 100 + 5 = 505.
            for (int p = 0; p < P; ++p) out[(static_cast<size_t>(f) * n + m) * P + p] = {re[p], im[p]};
        }
    return a;
}

py::array_t<double> getCenterOfVolume(PyVORAN& self) {
    idle(self);
    float out[3] = {0.0f, 0.0f, 0.0f};
    // This call returns no error code, so the zeros set above are what Python gets if the library
    // writes nothing.
    self.impl->getCenterOfVolume(out);
    return toFloat64Array(out, 3);
}

// The force family: the indices checked here first.
void checkForceIndices(PyVORAN& self, int caseIndex, int dir, int component) {
    const int n = self.impl->getNumCases();
    // Compared with the cases that exist now. One added after the last run passes here and is
    // caught in force by the library's own code. py::index_error arrives in Python as IndexError
    // and not as VoranError.
    if (caseIndex < 0 || caseIndex >= n)
        throw py::index_error("no case " + std::to_string(caseIndex) + " (" + std::to_string(n) + " cases)");
    // The cast covers both ends in one comparison: -1 becomes 4294967295 and is above 2 as well.
    if (static_cast<unsigned>(dir) > 2u) throw py::index_error("no direction " + std::to_string(dir) + " (0, 1 or 2)");
    // A negative component means the whole body and is not looked up; other IDs have to be ones
    // the library knows.
    if (component >= 0 && !self.impl->hasComponent(component))
        throw py::index_error("no component of ID " + std::to_string(component) +
                              " (the IDs given to addBodyPanel; -1 for all)");
}

// The eight load getters: the call's name, the library's quantity and the
// request that makes it.
struct LoadQuantity {
    const char* name;
    // The number passed to getLoadResult to choose the quantity. It has to agree with the
    // library's numbering, which nothing here checks.
    int quantity;
    // The member of CalculationRequest as Python spells it. It is used as text only, in the
    // message of force and in the docstring, and sets no request by itself.
    const char* request;
    const char* summary;  // first lines of the docstring
    const char* axes;     // what dir means
    const char* result;   // what the value is
};

// The quantity is a template argument by reference, so each constant below gives a separate
// function whose address can be bound without a capturing lambda. The constants need static
// storage for this, which they have at namespace level.
template <const LoadQuantity& Q>
double force(PyVORAN& self, int caseIndex, int dir, int component) {
    idle(self);
    checkForceIndices(self, caseIndex, dir, component);
    float value = 0.0f;
    const int code = self.impl->getLoadResult(Q.quantity, caseIndex, dir, component, &value);
    // Built ahead of the switch because two of the branches end with it.
    const std::string tail = " (error code " + std::to_string(code) + ")";
    switch (code) {
        case 0: return value;
        // The two expected mistakes, no run and a missing request, get messages that tell the user
        // what to call next; other codes fall back on the library's description.
        case VORAN::ERR_NO_RESULTS:
            throw VoranError(std::string(Q.name) +
                             ": no steady results are held (no run yet, or the model changed since the last one): "
                             "run runSteadyStateAnalysis() or a transient analysis first" + tail);
        case VORAN::ERR_RESULT_NOT_REQUESTED:
            throw VoranError(std::string(Q.name) + ": the last run did not calculate it: add CalculationRequest." +
                             Q.request + " with setCalculationRequests() and run again" + tail);
        // The direction and the component have passed checkForceIndices and the case exists, so
        // what remains is a case added since the last run.
        case VORAN::ERR_INDEX_OUT_OF_RANGE:
            throw py::index_error(std::string(Q.name) + ": case " + std::to_string(caseIndex) +
                                  " was not solved by the last run (add the case, then run again)");
        // Always throws, since code 0 has returned above. The return after the switch is there so
        // that every path of the function has a value.
        default: checkVoranError(self, code);
    }
    return value;
}

// Shared texts for dir. The spaces after the line breaks line up with the argument list that
// defineLoad builds, where the text continues an indented entry.
constexpr const char* kAeroAxes =
    "Direction in aerodynamic axes: 0 drag (along the free stream), 1 side force, 2 lift (normal to the\n"
    "        free stream in the x-z plane)";
constexpr const char* kBodyAxes = "Direction in body axes: 0 x, 1 y, 2 z";
constexpr const char* kMomentAxes = "Axis in body axes: 0 roll (x), 1 pitch (y), 2 yaw (z)";
// The one table behind the eight getters; binding, docstring and error text are all made from it.
// A new quantity needs an entry here and a defineLoad line in the module definition. The request
// must be the bit that makes the library calculate the quantity, since users are told to add it.
constexpr LoadQuantity kAeroForce{"getAeroForce", 0, "FORC", "Get aerodynamic force in aerodynamic axes.", kAeroAxes,
                                  "The force"},
    kBodyForce{"getBodyForce", 1, "FORC", "Get aerodynamic force in body axes.", kBodyAxes, "The force"},
    kMoment{"getMoment", 2, "FORC", "Get aerodynamic moment about the reference origin (setOrigin), body axes.",
            kMomentAxes, "The moment"},
    kAeroForceCoef{"getAeroForceCoef", 3, "COEF",
                   "Get aerodynamic force coefficient (force over dynamic pressure times setArea's area); dir 2 is the\n"
                   "lift coefficient CL, dir 0 the drag coefficient.",
                   kAeroAxes, "The coefficient"},
    kBodyForceCoef{"getBodyForceCoef", 4, "COEF",
                   "Get body force coefficient (body-axes force over dynamic pressure times reference area).",
                   kBodyAxes, "The coefficient"},
    kMomentCoef{"getMomentCoef", 5, "COEF",
                "Get moment coefficient: roll and yaw over dynamic pressure, area and span, pitch over dynamic\n"
                "pressure, area and mean aerodynamic chord.",
                kMomentAxes, "The coefficient"},
    kTrefftzForce{"getTrefftzForce", 6, "TFOR",
                  "Get force from the Trefftz plane (steady state analysis with wake), in aerodynamic axes.", kAeroAxes,
                  "The force (dir 0: induced drag)"},
    kTrefftzForceCoef{"getTrefftzForceCoef", 7, "TCOE",
                      "Get force coefficient from the Trefftz plane (see getTrefftzForce).", kAeroAxes,
                      "The coefficient (dir 0: induced drag coefficient)"};

template <const LoadQuantity& Q>
void defineLoad(py::class_<PyVORAN>& c) {
    // A static inside a template exists once for each instantiation, so each quantity has its own
    // text, built once and kept for the life of the process.
    static const std::string doc =
        std::string(Q.summary) +
        "\n\nArgs:\n    caseIndex (int): Flow case, in the order added (solved by the last run)\n    dir (int): " +
        Q.axes + "\n    component (int): Component ID given to addBodyPanel, -1 for the whole body\n\nReturns:\n"
        "    float: " + Q.result +
        "\n\nRaises:\n    VoranError: When no steady results are held, or the last run did not calculate it\n"
        "        (needs CalculationRequest." + Q.request +
        ")\n    IndexError: For a case, direction or component that does not exist";
    // The default of -1 asks for the whole body. The function bound is force for the same constant
    // as the text, so name, number and docstring cannot drift apart.
    c.def(Q.name, &force<Q>, doc.c_str(), "caseIndex"_a, "dir"_a, "component"_a = -1);
}

py::object getFieldResult(PyVORAN& self, int field) {
    idle(self);
    // The cast refuses negative numbers too. 11 is PUNS, the last member of FieldType, and has to
    // grow with it.
    if (static_cast<unsigned>(field) > 11u) throw VoranError("field must be one of FieldType");
    const float* p = self.impl->getFieldResult(field);
    // A null pointer means that the field was not calculated. This is an ordinary answer and gives
    // None, whereas a load getter raises in the same situation.
    if (!p) return py::none();
    const int C = self.solvedCases, N = self.solvedPanels;
    py::array_t<double> a({static_cast<py::ssize_t>(C), static_cast<py::ssize_t>(N)});
    double* out = a.mutable_data();
    // The library stores the fields in two orders: 0 and 1 (DBLT, SORC) panel by panel with the
    // cases side by side, the others case by case. With 2 cases and 100 panels, case 1 of panel 5
    // is read at 5 * 2 + 1 = 11 for DBLT and at 100 + 5 = 105 for VELX; both are written to 105.
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < N; ++i)
            out[static_cast<size_t>(c) * N + i] =
                field <= 1 ? p[static_cast<size_t>(i) * C + c] : p[static_cast<size_t>(c) * N + i];
    return a;
}

py::array_t<double> getWakeNodes(PyVORAN& self) {
    idle(self);
    const int n = self.impl->getNumWakeNodes();
    const float* p = self.impl->getWakeNodes();
    // Without an array the row count is forced to 0, so the copy below covers an empty range and
    // the result has shape (0, 3) whatever count was reported.
    const int rows = p ? n : 0;
    py::array_t<double> a({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(3)});
    std::copy(p, p + 3 * rows, a.mutable_data());
    return a;
}

py::tuple getWakePanelInfo(PyVORAN& self, int panelIndex) {
    idle(self);
    // The -1 entries stand for "no panel" and remain where the library writes nothing.
    int count = 0, nodes[4] = {-1, -1, -1, -1}, panels[2] = {-1, -1};
    checkVoranError(self, self.impl->getWakePanelInfo(panelIndex, &count, nodes, panels));
    // Limits the count to the four slots of nodes, so the copy below cannot run past the array,
    // and a negative count gives an empty one.
    count = std::min(std::max(count, 0), 4);
    py::array_t<std::int32_t> a(count);
    std::copy(nodes, nodes + count, a.mutable_data());
    return py::make_tuple(a, py::make_tuple(panels[0], panels[1]));
}

double getWakePanelScaling(PyVORAN& self, int panelIndex) {
    idle(self);
    float value = 0.0f;
    checkVoranError(self, self.impl->getWakePanelScaling(panelIndex, &value));
    return value;
}

double getWakePanelStrength(PyVORAN& self, int panelIndex, int caseIndex) {
    idle(self);
    float value = 0.0f;
    checkVoranError(self, self.impl->getWakePanelStrength(panelIndex, caseIndex, &value));
    return value;
}

py::list getPlaneCut(PyVORAN& self, const DoubleArray& origin, const DoubleArray& dirH, const DoubleArray& dirV,
                     int field, const py::object& components) {
    idle(self);
    const std::array<float, 3> o = readVector3(origin, "origin"), h = readVector3(dirH, "dirH"),
                               v = readVector3(dirV, "dirV");
    const std::vector<int> ids = readIndexList(components, "components");
    // The library returns pointers into its own memory and keeps it. Everything is copied into
    // NumPy arrays below, before another call can change it.
    const float *points = nullptr, *values = nullptr;
    const int *starts = nullptr, *closed = nullptr;
    int total = 0;
    const int curves = self.impl->getPlaneCut(o.data(), h.data(), v.data(), field, &points, &values, &starts, &closed,
                                              &total, static_cast<int>(ids.size()), ids.empty() ? nullptr : ids.data());
    py::list out;
    // A cut that misses the body, a negative return and a missing array all give an empty list
    // instead of an exception.
    if (curves <= 0 || !points || !values || !starts || !closed) return out;
    for (int c = 0; c < curves; ++c) {
        // The curves lie one behind the other in shared arrays, and a curve ends where the next
        // starts; the last one ends at total. With starts {0, 40} and a total of 65 the curves
        // have 40 and 25 points.
        const int first = starts[c], end = c + 1 < curves ? starts[c + 1] : total;
        // Offsets that run backwards give an empty curve instead of a negative size.
        const int n = std::max(0, end - first);
        py::array_t<double> pts({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(3)});
        // Offsets count points, and each point has three coordinates, hence the factor 3 here and
        // none for the values.
        std::copy(points + static_cast<size_t>(first) * 3, points + static_cast<size_t>(first + n) * 3, pts.mutable_data());
        py::dict curve;
        curve["points"] = pts;
        curve["values"] = toFloat64Array(values + first, static_cast<size_t>(n));
        curve["closed"] = py::bool_(closed[c] != 0);
        out.append(curve);
    }
    return out;
}

py::tuple getForceDistributionCurve(PyVORAN& self, const DoubleArray& dirU, const DoubleArray& dirV, int numPoints,
                                    int caseIndex, const py::object& components) {
    idle(self);
    const std::array<float, 3> u = readVector3(dirU, "dirU"), v = readVector3(dirV, "dirV");
    // Has to come before the vectors are made: a negative number would turn into a huge unsigned
    // size there.
    if (numPoints < 2) throw VoranError("numPoints must be at least 2");
    const std::vector<int> ids = readIndexList(components, "components");
    // Both buffers start at zero, so points that the library does not write come back as 0.
    std::vector<float> span(numPoints, 0.0f), value(numPoints, 0.0f);
    self.impl->getForceDistributionCurve(u.data(), v.data(), numPoints, span.data(), value.data(), caseIndex,
                                         static_cast<int>(ids.size()), ids.empty() ? nullptr : ids.data());
    return py::make_tuple(toFloat64Array(span.data(), span.size()), toFloat64Array(value.data(), value.size()));
}

py::tuple getLiftDistributionCurve(PyVORAN& self, const DoubleArray& dirU, int numPoints, int caseIndex,
                                   const py::object& components) {
    idle(self);
    const std::array<float, 3> u = readVector3(dirU, "dirU");
    if (numPoints < 2) throw VoranError("numPoints must be at least 2");
    const std::vector<int> ids = readIndexList(components, "components");
    std::vector<float> span(numPoints, 0.0f), value(numPoints, 0.0f);
    // Like getForceDistributionCurve but without a dirV, because the direction of lift is the
    // library's matter. The return value is not looked at here either.
    self.impl->getLiftDistributionCurve(u.data(), numPoints, span.data(), value.data(), caseIndex,
                                        static_cast<int>(ids.size()), ids.empty() ? nullptr : ids.data());
    return py::make_tuple(toFloat64Array(span.data(), span.size()), toFloat64Array(value.data(), value.size()));
}

// The two ways of adding a flow case; a value that is not finite is refused
// with the call's name (the case is not added).
constexpr char kAddCaseInBodyCs[] = "addCaseInBodyCs";
// Named arrays and not literals, because a string literal cannot be a template argument, while an
// array with static storage can.
constexpr char kAddCaseInAeroCs[] = "addCaseInAeroCs";
// The second argument is the name put in front of the error text. It has to be that of the method
// in the first, which the compiler does not compare.
template <int (VORAN::IVoran::*Add)(float, float, float), const char* Name>
void addCase(PyVORAN& self, double a, double b, double c) {
    idle(self);
    // Values are narrowed to float before the library sees them, so a double beyond the
    // single-precision range is judged as infinite.
    checkVoranError(self, (self.impl->*Add)(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)),
                    Name);
}

// Setters and getters that are one call each.
template <int (VORAN::IVoran::*Set)(float)>
void checkedFloat(PyVORAN& self, double value) {
    // The templates from here on take the library method as an argument, and its signature has to
    // match exactly: a setter that returns nothing, or a const getter, needs a template or a
    // lambda of its own.
    idle(self);
    // The library judges the range of the value, and its refusal is raised as VoranError. No
    // limits are repeated here.
    checkVoranError(self, (self.impl->*Set)(static_cast<float>(value)));
}
template <int (VORAN::IVoran::*Set)(int)>
void checkedInt(PyVORAN& self, int value) {
    idle(self);
    checkVoranError(self, (self.impl->*Set)(value));
}
template <float (VORAN::IVoran::*Get)()>
double floatGetter(PyVORAN& self) {
    idle(self);
    // The float result is widened to double, so a setting reads back as its single-precision
    // value: 0.1 returns as 0.10000000149011612.
    return (self.impl->*Get)();
}
template <int (VORAN::IVoran::*Get)()>
int intGetter(PyVORAN& self) {
    idle(self);
    return (self.impl->*Get)();
}
template <bool (VORAN::IVoran::*Get)()>
bool boolGetter(PyVORAN& self) {
    idle(self);
    return (self.impl->*Get)();
}
// For setters without a return code. Both values of a bool are valid, so the busy state is the one
// reason to refuse.
template <void (VORAN::IVoran::*Set)(bool)>
void boolSetter(PyVORAN& self, bool value) {
    idle(self);
    (self.impl->*Set)(value);
}

const char* kClassDoc =
    "Panel method aerodynamic solver.\n"
    "\n"
    "Supports context manager protocol for automatic cleanup:\n"
    "    with VORAN() as solver:\n"
    "        solver.addNode([0.0, 0.0, 0.0])\n"
    "\n"
    "Every failing call raises VoranError (a RuntimeError) with the solver's description of the error.\n"
    "Nodes, panels and cases are numbered from 0 in the order they are added; components are named by the ID\n"
    "given to addBodyPanel. Angles are in radians (LattisorPython's RotateVertexElements takes degrees).\n"
    "\n"
    "Units: any consistent set works (the docstrings name SI units: m, s, kg/m^3, Pa).\n"
    "Aerodynamic axes of the force getters: direction 0 drag (along the free stream), 1 side force, 2 lift.\n"
    "\n"
    "Precision: nodes and settings are stored in single precision (about 7 significant digits); results come\n"
    "back as float64 arrays holding single-precision values. Keep the model near its origin: coordinates far\n"
    "from it lose the digits that describe the panels.";

// The codes and limits stand here as plain text, while flutterError takes them from the library's
// constants. If those change, this text and the next one have to be changed by hand.
const char* kSolveFlutterDoc =
    "Solve the flutter equation with the p-k method: for each airspeed V and mode the root p of\n"
    "[M p^2 + (B + g_s K/omega - q b/(V k) Q_I(k)) p + K - q Q_R(k)] x = 0, q = density V^2/2, the\n"
    "generalized aerodynamic forces Q (over the dynamic pressure, as getGeneralizedAeroForces gives\n"
    "them) interpolated linearly at the root's own reduced frequency k = Im(p) b / V, iterated until k\n"
    "agrees. Each mode is followed from speed to speed by its eigenvector, starting from the structure's\n"
    "own modes: give speeds increasing in steps that change the roots little.\n"
    "\n"
    "Args:\n"
    "    mass (array-like): Generalized mass, shape (n, n)\n"
    "    stiffness (array-like): Generalized stiffness, shape (n, n)\n"
    "    damping (array-like or None): Generalized viscous damping, shape (n, n)\n"
    "    structuralDamping (float): Structural damping coefficient g_s\n"
    "    reducedFrequencies (array-like): Reduced frequencies of the forces\n"
    "    forces (array-like, complex): Forces over dynamic pressure, shape (numFrequencies, n, n)\n"
    "    refSemichord (float): Reference semichord b\n"
    "    density (float): Air density\n"
    "    speeds (array-like): Airspeeds, positive and increasing\n"
    "\n"
    "Any consistent set of units works (the forces over the dynamic pressure in the units of the\n"
    "stiffness over those of density times speed squared); the arithmetic is in double precision.\n"
    "Limits: at most 200 modes, 20000 airspeeds and 1000 reduced frequencies.\n"
    "\n"
    "Returns:\n"
    "    tuple: damping g (numSpeeds, n; negative damped, positive unstable), frequencies in Hz\n"
    "    (numSpeeds, n; 0 for a root that does not oscillate), eigenvectors (complex, numSpeeds, n, n:\n"
    "    speed, mode, component; largest component 1)\n"
    "\n"
    "Raises:\n"
    "    VoranError: With the reason and its code: 43 no modes, or airspeeds not positive and increasing;\n"
    "        41 reduced frequencies missing, negative or repeated, or a semichord not positive; 44 a count\n"
    "        above its limit; 12 a density not positive; 45 a singular mass matrix, a value not finite or\n"
    "        no roots from the eigenvalue solver";

const char* kFindFlutterDoc =
    "Find where a mode's damping crosses zero from below (flutter; divergence where the frequency is 0),\n"
    "the speed and frequency interpolated linearly.\n"
    "\n"
    "Args:\n"
    "    speeds (array-like): Airspeeds, as given to solveFlutterPk\n"
    "    damping (array-like): Damping g, shape (numSpeeds, n)\n"
    "    frequencies (array-like): Frequencies in Hz, shape (numSpeeds, n)\n"
    "\n"
    "Returns:\n"
    "    list of (speed, frequency, mode), ordered by speed\n"
    "\n"
    "Raises:\n"
    "    VoranError: If a count is above its limit (200 modes, 20000 airspeeds; code 44)";

}  // namespace

#if PYBIND11_VERSION_MAJOR >= 3
// Two openings for one body, which follows the #endif; only the extra argument differs.
PYBIND11_MODULE(VoranCorePython, m, py::multiple_interpreters::not_supported())
#else
PYBIND11_MODULE(VoranCorePython, m)
#endif
{
    m.doc() = "Python bindings of the VORAN panel method solver (IVoran native interface, pybind11)";
    // The version of this build of the modules (getVersion: the library's own).
    m.attr("__version__") = TARVOLEN_VERSION;
    // Without this registration a VoranError would reach Python as a plain RuntimeError, since it
    // derives from std::runtime_error. With RuntimeError as its base, older handlers for that
    // class still catch it.
    py::register_exception<VoranError>(m, "VoranError", PyExc_RuntimeError);

    m.def("getVersion", [] { return std::string(VORAN::getVoranCoreVersion()); }, "Get VORAN version");
    m.def("getSubversion", [] { return std::string(VORAN::getVoranCoreSubversion()); }, "Get VORAN subversion");
    m.def(
        "getBuildDate",
        [] {
            // Eight characters for the date and one for the terminator. Clearing the buffer and
            // setting the last byte make sure that the string ends inside it whatever the library
            // writes.
            char date[9];
            std::memset(date, 0, sizeof date);
            VORAN::getVoranCoreBuildDate(date);
            date[8] = '\0';
            return std::string(date);
        },
        "Get VORAN build date (YYYYMMDD)");
    // The arguments named here must follow the order of the C++ parameters, since pybind11 pairs
    // them by position. damping has no default, so None has to be given explicitly.
    m.def("solveFlutterPk", &solveFlutterPk, kSolveFlutterDoc, "mass"_a, "stiffness"_a, "damping"_a,
          "structuralDamping"_a, "reducedFrequencies"_a, "forces"_a, "refSemichord"_a, "density"_a, "speeds"_a);
    m.def("findFlutterPoints", &findFlutterPoints, kFindFlutterDoc, "speeds"_a, "damping"_a, "frequencies"_a);

    // The members stay inside their classes (PanelType.QUAD), because export_values is not called;
    // this lets OFF and PRES occur in more than one enumeration. The methods take int, so a member
    // and its number are interchangeable.
    py::enum_<PanelType>(m, "PanelType", "Panel geometry types")
        .value("QUAD", QUAD, "Quadrilateral panel")
        .value("TRIA", TRIA, "Triangular panel");
    py::enum_<SingularityType>(m, "SingularityType", "Singularity types")
        .value("SOURCE_DIPOLE", SOURCE_DIPOLE, "Source + dipole")
        .value("DIPOLE", DIPOLE, "Dipole only");
    py::enum_<CurvatureType>(m, "CurvatureType", "Curvature correction")
        .value("OFF", CURVATURE_OFF, "No curvature correction")
        .value("ON", CURVATURE_ON, "Curvature correction enabled");
    py::enum_<WakePropagationType>(m, "WakePropagation", "Wake strength propagation along the wake")
        .value("OFF", PROPAGATION_OFF, "Off")
        .value("NEIGHBORS_ONLY", NEIGHBORS_ONLY, "Off, but neighbors near the wake are split")
        .value("CONSTANT", CONSTANT, "Constant strength")
        .value("LINEAR", LINEAR, "Linear strength")
        .value("PARABOLIC", PARABOLIC, "Parabolic strength");
    py::enum_<WakeDirectionType>(m, "WakeDirection", "Direction of the steady wake")
        .value("FLAT", FLAT, "Along the body x axis, for all flow cases (default)")
        .value("FREE_STREAM", FREE_STREAM, "Along the free stream of the only flow case, in the x-z plane");
    py::enum_<TransientGeometryType>(m, "TransientGeometry", "Geometry of the transient analysis")
        .value("MOVING", MOVING, "The panels move with storeNodes; influence matrix new in every step (default)")
        .value("FROZEN", FROZEN, "The panels stay; the motion enters the boundary condition (storeTranspirationNodes)");
    // py::arithmetic provides the operator |. Its result is a plain integer and no longer a
    // member, which is why setCalculationRequests takes an int.
    py::enum_<CalculationRequest>(
        m, "CalculationRequest",
        "What the solver calculates after solving; combine with | (e.g. CalculationRequest.COEF | CalculationRequest.PRES)",
        py::arithmetic())
        .value("COEF", COEF, "Force and moment coefficients")
        .value("FORC", FORC, "Forces and moments")
        .value("PRES", PRES, "Pressure coefficient field")
        .value("PSTA", PSTA, "Static pressure field")
        .value("PDYN", PDYN, "Dynamic pressure field")
        .value("PMAN", PMAN, "Manometer pressure field")
        .value("TFOR", TFOR, "Trefftz plane forces (steady state analysis with wake)")
        .value("TCOE", TCOE, "Trefftz plane force coefficients (steady state analysis with wake)");
    // Four names here also occur in CalculationRequest with other numbers. getFieldResult goes by
    // the number: 7, the PRES of this class, gives the pressure coefficient, while 4, the PRES of
    // the other, selects VELY.
    py::enum_<FieldType>(m, "FieldType", "Field results, one value per panel")
        .value("DBLT", DBLT, "Dipole (doublet) strength")
        .value("SORC", SORC, "Source strength")
        .value("VMAG", VMAG, "Velocity magnitude")
        .value("VELX", VELX, "Velocity X component")
        .value("VELY", VELY, "Velocity Y component")
        .value("VELZ", VELZ, "Velocity Z component")
        .value("VSQR", VSQR, "Squared velocity")
        .value("PRES", PRES_FIELD, "Pressure coefficient")
        .value("PSTA", PSTA_FIELD, "Static pressure")
        .value("PDYN", PDYN_FIELD, "Dynamic pressure")
        .value("PMAN", PMAN_FIELD, "Manometer pressure")
        .value("PUNS", PUNS, "Unsteady part of the manometer pressure (-density * dphi/dt, transient analysis)");

    py::class_<PyVORAN> c(m, "VORAN", kClassDoc);
    c.def(py::init([] {
              // The smart pointer owns the holder from the start: if Create fails and the
              // exception leaves, the holder is deleted, and its destructor copes with the null
              // impl.
              auto holder = std::make_unique<PyVORAN>();
              holder->impl = VORAN::Create();
              if (!holder->impl) throw VoranError("VORAN::Create failed");
              return holder;
          }),
          "Create a new VORAN solver instance.");
    // Takes and returns the Python object itself, so the name after "as" is the very object the
    // with statement was given.
    c.def("__enter__", [](py::object self) { return self; });
    // Returning None means that an exception raised inside the with block is not swallowed.
    c.def("__exit__", [](PyVORAN&, const py::object&, const py::object&, const py::object&) {});

    // ---- Messages ----
    c.def("setCallback", &setCallback,
          "Receive the solver's messages in Python instead of on the console.\n\n"
          "Args:\n"
          "    callback (callable): callback(kind, text, newLine), kind being 'message', 'warning' or 'error';\n"
          "        None to print to the console again\n"
          "    printGaugeline (bool): Pass progress bar messages too (default True)\n\n"
          "An exception that the callback raises during a run (KeyboardInterrupt included) stops the run, which\n"
          "then raises it; outside a run it goes to sys.unraisablehook.",
          "callback"_a, "printGaugeline"_a = true);

    // ---- Model input and solver settings ----
    c.def(
        "getErrorDescription",
        [](PyVORAN& self, int code) { return tarvolen_python::errorDescription(*idle(self).impl, code); },
        tarvolen_python::kErrorDescriptionDoc, "code"_a);
    c.def(
        "allocateNodes", [](PyVORAN& self, int n) { checkVoranError(idle(self), self.impl->allocateNodes(n)); },
        "Pre-allocate memory for nodes.\n\nArgs:\n    numNodes (int): Number of nodes to allocate", "numNodes"_a);
    c.def(
        "addNode",
        [](PyVORAN& self, const DoubleArray& xyz) {
            idle(self);
            const std::array<float, 3> p = readVector3(xyz, "xyz");
            checkVoranError(self, self.impl->addNode(p.data()));
            // Raised only once the library has taken the node, so the count also gives the index
            // of the next one.
            ++self.numNodes;
        },
        "Add a single node.\n\nArgs:\n    xyz (array): Node coordinates [x, y, z]", "xyz"_a);
    c.def(
        "storeNodes",
        [](PyVORAN& self, const DoubleArray& xyz) {
            idle(self);
            // Any number of rows is accepted because this call sets the node count and has nothing
            // to compare it with.
            const std::vector<float> p = readPoints(xyz, -1, "xyz");
            const int n = static_cast<int>(p.size() / 3);
            // Zero rows are passed as a count of 0 with a null pointer, so the library is not
            // handed the address of an empty vector.
            checkVoranError(self, self.impl->storeNodes(n, n ? p.data() : nullptr));
            // Replaced, not added to, since the library drops the nodes it had. A refused array
            // leaves the old count.
            self.numNodes = n;
        },
        "Store all nodes at once (replaces the nodes added before; also how a deformed shape is passed).\n\n"
        "Args:\n    xyz (ndarray): Node coordinates, shape (N, 3)",
        "xyz"_a);
    c.def(
        "storeTranspirationNodes",
        [](PyVORAN& self, const DoubleArray& xyz) {
            idle(self);
            const std::vector<float> p = readPoints(xyz, -1, "xyz");
            const int n = static_cast<int>(p.size() / 3);
            // numNodes is left alone: these coordinates are a second shape for the nodes already
            // stored and add none. Whether their number fits is for the library to decide.
            checkVoranError(self, self.impl->storeTranspirationNodes(n, n ? p.data() : nullptr));
        },
        "Give the deformed shape to the boundary condition of a transient analysis (transpiration): the panels\n"
        "stay, only the normals of the deformed panels enter the source strengths. FROZEN geometry: every\n"
        "step's shape; MOVING geometry: a coupled step's iterated shape before resolveTransientAnalysisStep(),\n"
        "the panels staying where storeNodes() put them for the step's first pass. Only after\n"
        "initializeTransientAnalysis(), with SOURCE_DIPOLE singularities and as many nodes as stored;\n"
        "storeNodes() drops them.\n\n"
        "Args:\n    xyz (ndarray): Deformed node coordinates, shape (N, 3)",
        "xyz"_a);
    // Answers from the count kept in the holder and does not ask the library; the same holds for
    // getNumPanels.
    c.def(
        "getNumNodes", [](PyVORAN& self) { return idle(self).numNodes; }, "Get number of nodes.");
    c.def(
        "allocatePanels", [](PyVORAN& self, int n) { checkVoranError(idle(self), self.impl->allocatePanels(n)); },
        "Pre-allocate memory for panels.\n\nArgs:\n    numPanels (int): Number of panels to allocate", "numPanels"_a);
    c.def("addBodyPanel", &addBodyPanel,
          "Add a body panel. Its normal (by the right-hand rule over its nodes) points into the flow.\n\n"
          "Args:\n"
          "    panelType (PanelType): Panel type (QUAD or TRIA)\n"
          "    nodeIndices (array): Node indices (4 or 3)\n"
          "    component (int): Component ID (forces can be asked per component)",
          "panelType"_a, "nodeIndices"_a, "component"_a);
    c.def(
        "getNumPanels", [](PyVORAN& self) { return idle(self).numPanels; }, "Get number of body panels.");
    c.def("getNumComponents", &intGetter<&VORAN::IVoran::getNumComponents>,
          "Get number of components.\n\nReturns:\n    int: Number of components");
    // The Python name and the library method are paired by hand. Every setter with the same
    // signature fits the template, so a wrong pairing would compile and set another value.
    c.def("setFarField", &checkedFloat<&VORAN::IVoran::setFarField>,
          "Set far-field coefficient: the distance, in panel sizes, beyond which panels are taken as point singularities.\n"
          "\n"
          "Args:\n"
          "    farField (float): Positive coefficient (default 5.0)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is not positive and finite (code 6)",
          "farField"_a);
    c.def("getFarField", &floatGetter<&VORAN::IVoran::getFarField>,
          "Get far-field coefficient.\n"
          "\n"
          "Returns:\n"
          "    float: Distance in panel sizes beyond which panels act as point singularities (default 5.0)");
    c.def("setCollDepth", &checkedFloat<&VORAN::IVoran::setCollDepth>,
          "Set collocation depth: collocation points moved this far inside the body (model length units).\n"
          "\n"
          "Args:\n"
          "    collDepth (float): Depth, 0 or more (default 0.0)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is negative or not finite (code 7)", "collDepth"_a);
    c.def("getCollDepth", &floatGetter<&VORAN::IVoran::getCollDepth>,
          "Get collocation depth.\n"
          "\n"
          "Returns:\n"
          "    float: Depth of the collocation points inside the body (default 0.0)");
    c.def("setNeighboringAngle", &checkedFloat<&VORAN::IVoran::setNeighboringAngle>,
          "Set neighboring panel angle threshold (radians): panels meeting at a sharper angle are not\n"
          "neighbors when velocities are calculated.\n\nArgs:\n    angle (float): Angle threshold in radians",
          "angle"_a);
    c.def("getNeighboringAngle", &floatGetter<&VORAN::IVoran::getNeighboringAngle>,
          "Get neighboring panel angle threshold (radians)");
    c.def("setTimeStep", &checkedFloat<&VORAN::IVoran::setTimeStep>, "Set time step of the transient analysis (s).\n"
          "\n"
          "Args:\n"
          "    timeStep (float): Positive time step\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is not positive and finite (code 9)",
          "timeStep"_a);
    c.def("getTimeStep", &floatGetter<&VORAN::IVoran::getTimeStep>,
          "Get time step of the transient analysis (s).\n"
          "\n"
          "Returns:\n"
          "    float: Time step (default 0.01)");
    c.def("setSingularity", &checkedInt<&VORAN::IVoran::setSingularity>, "Set singularity type: SOURCE_DIPOLE (sources and doublets, inner Dirichlet condition on closed bodies) or DIPOLE (doublets, flow tangency on every panel).\n"
          "\n"
          "Args:\n"
          "    singularityType (SingularityType or int): The type\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a type that does not exist (code 10)",
          "singularityType"_a);
    c.def("getSingularity", &intGetter<&VORAN::IVoran::getSingularity>,
          "Get singularity type (SingularityType).\n"
          "\n"
          "Returns:\n"
          "    int: 0 SOURCE_DIPOLE (default), 1 DIPOLE");
    c.def("setCurvature", &checkedInt<&VORAN::IVoran::setCurvature>, "Set curvature correction of the surface velocities (CurvatureType).\n"
          "\n"
          "Args:\n"
          "    curvatureType (CurvatureType or int): CURVATURE_OFF or CURVATURE_ON\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a value that does not exist (code 11)",
          "curvatureType"_a);
    c.def("getCurvature", &intGetter<&VORAN::IVoran::getCurvature>,
          "Get curvature correction of the surface velocities (CurvatureType).\n"
          "\n"
          "Returns:\n"
          "    int: 0 CURVATURE_OFF (default), 1 CURVATURE_ON");
    c.def("setDensity", &checkedFloat<&VORAN::IVoran::setDensity>,
          "Set air density.\n\nArgs:\n    density (float): Air density (kg/m^3)", "density"_a);
    c.def("getDensity", &floatGetter<&VORAN::IVoran::getDensity>, "Get air density (kg/m^3)");
    c.def("setMach", &checkedFloat<&VORAN::IVoran::setMach>,
          "Set Mach number for compressibility correction.\n\nArgs:\n    mach (float): Mach number", "mach"_a);
    c.def("getMach", &floatGetter<&VORAN::IVoran::getMach>, "Get Mach number");
    c.def("setRefPressure", &checkedFloat<&VORAN::IVoran::setRefPressure>,
          "Set reference (free-stream static) pressure, the zero of the manometer pressure.\n"
          "\n"
          "Args:\n"
          "    pressure (float): Pressure, 0 or more, in the units of density times speed squared\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is negative or not finite (code 14)", "pressure"_a);
    c.def("getRefPressure", &floatGetter<&VORAN::IVoran::getRefPressure>,
          "Get reference (free-stream static) pressure.\n"
          "\n"
          "Returns:\n"
          "    float: Pressure (default 101325.0, Pa)");

    // ---- Reference values, calculation requests and wake settings ----
    c.def("setArea", &checkedFloat<&VORAN::IVoran::setArea>, "Set reference wing area of the force coefficients.\n"
          "\n"
          "Args:\n"
          "    area (float): Positive area (default 1.0)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is not positive and finite (code 15)", "area"_a);
    c.def("getArea", &floatGetter<&VORAN::IVoran::getArea>, "Get reference wing area");
    c.def("setSpan", &checkedFloat<&VORAN::IVoran::setSpan>, "Set reference wing span of the roll and yaw moment coefficients.\n"
          "\n"
          "Args:\n"
          "    span (float): Positive span (default 1.0)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is not positive and finite (code 15)", "span"_a);
    c.def("getSpan", &floatGetter<&VORAN::IVoran::getSpan>, "Get reference wing span");
    c.def("setMac", &checkedFloat<&VORAN::IVoran::setMac>, "Set mean aerodynamic chord of the pitching moment coefficient.\n"
          "\n"
          "Args:\n"
          "    mac (float): Positive chord (default 1.0)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is not positive and finite (code 15)", "mac"_a);
    c.def("getMac", &floatGetter<&VORAN::IVoran::getMac>, "Get mean aerodynamic chord");
    c.def(
        "setOrigin",
        [](PyVORAN& self, double x, double y, double z) {
            idle(self);
            // Narrowed first and tested afterwards, because a finite double can be too large for a
            // float: 1e39 turns into infinity and has to be refused.
            const float o[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
            // All three are tested before the library is called, so a bad z cannot leave a new x
            // and y behind. The message shows the double as the caller gave it, not the narrowed
            // value, which would just read inf.
            for (int k = 0; k < 3; ++k)
                if (!std::isfinite(o[k]))
                    throw VoranError(std::string("setOrigin: ") + "xyz"[k] + " is " +
                                     std::string(py::repr(py::float_(k == 0 ? x : k == 1 ? y : z))) +
                                     ", give a finite coordinate within the single-precision range (the origin is "
                                     "unchanged)");
            // This call returns no code, which is why the values have to be judged here and not by
            // checkVoranError.
            self.impl->setOrigin(o[0], o[1], o[2]);
        },
        "Set reference origin for moments (getMoment, getMomentCoef).\n\n"
        "Args:\n    x (float): X of the origin\n    y (float): Y of the origin\n    z (float): Z of the origin\n\n"
        "Raises:\n    VoranError: If a coordinate is not finite (beyond the single-precision range included)",
        "x"_a, "y"_a, "z"_a);
    c.def(
        "getOrigin",
        [](PyVORAN& self) {
            idle(self);
            const float* o = self.impl->getOrigin();
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            // Falls back on zeros if the library gives no array. The values are copied, so
            // changing the result in Python does not move the origin.
            return toFloat64Array(o ? o : zero, 3);
        },
        "Get reference origin.");
    // Replaces the whole set of requests; to add one, combine it with what getCalculationRequests
    // returns, for example 5 | 2 = 7 for COEF, PRES and FORC.
    c.def(
        "setCalculationRequests", [](PyVORAN& self, int requests) { idle(self).impl->setCalculationRequests(requests); },
        "Set what is calculated after solving (default COEF | PRES). Forces and moments need FORC, their\n"
          "coefficients COEF, the Trefftz-plane forces TFOR and their coefficients TCOE, each pressure field its own\n"
          "request; a getter of a result that was not requested raises.\n"
          "\n"
          "Args:\n"
          "    requests (int): CalculationRequest values combined with |",
        "requests"_a);
    c.def("getCalculationRequests", &intGetter<&VORAN::IVoran::getCalculationRequests>,
          "Get what is calculated after solving.\n"
          "\n"
          "Returns:\n"
          "    int: CalculationRequest values combined with | (default COEF | PRES)");
    c.def(
        "clearCalculationRequests", [](PyVORAN& self) { idle(self).impl->clearCalculationRequests(); },
        "Clear all calculation requests.");
    c.def("setWakeRequest", &boolSetter<&VORAN::IVoran::setWakeRequest>,
          "Set whether the steady analysis sheds a wake from the sharp trailing edges.\n"
          "\n"
          "Args:\n"
          "    request (bool): True to shed a wake (default)", "request"_a);
    c.def("getWakeRequest", &boolGetter<&VORAN::IVoran::getWakeRequest>,
          "Get whether the steady analysis sheds a wake.\n"
          "\n"
          "Returns:\n"
          "    bool: True (default) when it does");
    c.def("setWakeAngle", &checkedFloat<&VORAN::IVoran::setWakeAngle>,
          "Set trailing edge angle threshold (radians): edges sharper than this shed a wake.\n"
          "\n"
          "Args:\n"
          "    angle (float): Angle in radians, above 0 and below pi\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is out of range (code 16)", "angle"_a);
    c.def("getWakeAngle", &floatGetter<&VORAN::IVoran::getWakeAngle>,
          "Get trailing edge angle threshold (radians).\n"
          "\n"
          "Returns:\n"
          "    float: Angle (default pi/3)");
    c.def("setWakeLength", &checkedFloat<&VORAN::IVoran::setWakeLength>, "Set wake length of the steady state (model length units).\n"
          "\n"
          "Args:\n"
          "    length (float): Length, 0 for automatic\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is negative or not finite (code 18)",
          "length"_a);
    c.def("getWakeLength", &floatGetter<&VORAN::IVoran::getWakeLength>,
          "Get wake length of the steady state (model length units; 0: automatic).\n"
          "\n"
          "Returns:\n"
          "    float: Length (default 0.0: automatic)");
    c.def("setNumWakeRows", &checkedInt<&VORAN::IVoran::setNumWakeRows>, "Set number of wake rows of the steady state.\n"
          "\n"
          "Args:\n"
          "    numRows (int): Rows, 1 to 10000 (default 20)\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is out of range (code 19)",
          "numRows"_a);
    c.def("getNumWakeRowsSteady", &intGetter<&VORAN::IVoran::getNumWakeRowsSteady>,
          "Get number of wake rows of the steady state analysis.");
    c.def("getNumWakeRowsTrans", &intGetter<&VORAN::IVoran::getNumWakeRowsTrans>,
          "Get number of wake rows of the transient analysis: the wake length over the distance travelled in one step\n"
          "(one row is shed per step until there are as many; getNumWakePanels counts those shed so far).");
    c.def("setWakePropagation", &checkedInt<&VORAN::IVoran::setWakePropagation>,
          "Set wake strength propagation along the wake (WakePropagation).\n"
          "\n"
          "Args:\n"
          "    propType (WakePropagation or int): The propagation\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a value that does not exist (code 20)", "propType"_a);
    c.def("getWakePropagation", &intGetter<&VORAN::IVoran::getWakePropagation>,
          "Get wake strength propagation (WakePropagation).\n"
          "\n"
          "Returns:\n"
          "    int: 0 PROPAGATION_OFF (default) to 4 PARABOLIC");
    c.def("setWakeDirection", &checkedInt<&VORAN::IVoran::setWakeDirection>,
          "Set the direction of the steady wake (WakeDirection; default FLAT, along the body x axis, one wake for all\n"
          "flow cases). FREE_STREAM takes the free stream of the flow case projected on the x-z plane and needs\n"
          "exactly one flow case; the steady analysis warns when a flat wake can pass through a body behind.\n"
          "\n"
          "Args:\n"
          "    direction (WakeDirection or int): FLAT or FREE_STREAM\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a value that does not exist (code 21)",
          "direction"_a);
    c.def("getWakeDirection", &intGetter<&VORAN::IVoran::getWakeDirection>,
          "Get the direction of the steady wake (WakeDirection).\n"
          "\n"
          "Returns:\n"
          "    int: 0 FLAT (default), 1 FREE_STREAM");
    c.def("setWakeRelaxation", &boolSetter<&VORAN::IVoran::setWakeRelaxation>,
          "Relax the wake of the transient analysis (default True): every wake node moves in every step with the\n"
          "local flow. Without relaxation each row is carried downstream with the free stream (a prescribed wake).\n"
          "\n"
          "Args:\n"
          "    relaxation (bool): True to relax the wake",
          "relaxation"_a);
    c.def("getWakeRelaxation", &boolGetter<&VORAN::IVoran::getWakeRelaxation>,
          "Get whether the transient wake is relaxed.\n"
          "\n"
          "Returns:\n"
          "    bool: True (default) when every wake node moves with the local flow");
    c.def("setTransientSteadyStart", &boolSetter<&VORAN::IVoran::setTransientSteadyStart>,
          "Start the transient analysis from the steady flow (default False: impulsive start, the wake grows by a\n"
          "row per step). initializeTransientAnalysis() may be called again after storeNodes() to solve the steady\n"
          "flow around another shape.\n"
          "\n"
          "Args:\n"
          "    steadyStart (bool): True to start from the steady flow",
          "steadyStart"_a);
    c.def("getTransientSteadyStart", &boolGetter<&VORAN::IVoran::getTransientSteadyStart>,
          "Get whether the transient analysis starts from the steady flow.\n"
          "\n"
          "Returns:\n"
          "    bool: False (default) for an impulsive start");
    c.def("setTransientGeometry", &checkedInt<&VORAN::IVoran::setTransientGeometry>,
          "Set the geometry of the transient analysis (default MOVING). FROZEN: the panels stay where they were at\n"
          "the initialization and the motion enters their boundary condition; it needs SOURCE_DIPOLE singularities\n"
          "and a wake that is not relaxed.\n"
          "\n"
          "Args:\n"
          "    geometry (TransientGeometry or int): MOVING or FROZEN\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a value that does not exist (code 22)",
          "geometry"_a);
    c.def("getTransientGeometry", &intGetter<&VORAN::IVoran::getTransientGeometry>,
          "Get the geometry of the transient analysis (TransientGeometry).\n"
          "\n"
          "Returns:\n"
          "    int: 0 MOVING (default), 1 FROZEN");
    c.def("setWakePropAngle", &checkedFloat<&VORAN::IVoran::setWakePropAngle>,
          "Set wake propagation angle (radians).\n"
          "\n"
          "Args:\n"
          "    angle (float): Angle in radians, 0 to pi\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is out of range (code 23)", "angle"_a);
    c.def("getWakePropAngle", &floatGetter<&VORAN::IVoran::getWakePropAngle>,
          "Get wake propagation angle (radians).\n"
          "\n"
          "Returns:\n"
          "    float: Angle (default pi/4)");
    c.def("setWakePropMinScaling", &checkedFloat<&VORAN::IVoran::setWakePropMinScaling>,
          "Set wake strength scaling at the end of the propagation.\n"
          "\n"
          "Args:\n"
          "    minScaling (float): Ratio, 0 to 1\n"
          "\n"
          "Raises:\n"
          "    VoranError: If it is out of range (code 24)", "minScaling"_a);
    c.def("getWakePropMinScaling", &floatGetter<&VORAN::IVoran::getWakePropMinScaling>,
          "Get wake strength scaling at the end of the propagation.\n"
          "\n"
          "Returns:\n"
          "    float: Ratio, 0 to 1 (default 0.25)");

    // ---- Flow cases and runs ----
    c.def(
        "addCaseInBodyCs",
        &addCase<&VORAN::IVoran::addCaseInBodyCs, kAddCaseInBodyCs>,
        "Add a flow case in body coordinate system: the free-stream velocity in body axes.\n\n"
        "Args:\n    x (float): Velocity along body X\n    y (float): Velocity along body Y\n"
        "    z (float): Velocity along body Z\n\n"
        "Raises:\n    VoranError: If a component is not finite (the case is not added)",
        "x"_a, "y"_a, "z"_a);
    c.def(
        "addCaseInAeroCs",
        &addCase<&VORAN::IVoran::addCaseInAeroCs, kAddCaseInAeroCs>,
        "Add a flow case in aerodynamic coordinate system: body velocity V (cos a cos b, sin b, sin a cos b).\n\n"
        "Args:\n    airspeed (float): Airspeed V\n    alfa (float): Angle of attack a in radians\n"
        "    beta (float): Sideslip angle b in radians\n\n"
        "Raises:\n    VoranError: If a value is not finite (the case is not added, later cases keep their index)",
        "airspeed"_a, "alfa"_a, "beta"_a);
    c.def("getNumCases", &intGetter<&VORAN::IVoran::getNumCases>, "Get number of flow cases.");
    c.def("getCases", &getCases, "Get the flow velocity of every case in body axes, shape (numCases, 3).");
    // The four runs share runSolution, so each records the solved sizes when it succeeds, and
    // getFieldResult can be used after any of them, the initialization included.
    c.def("runSteadyStateAnalysis", &runSolution<&VORAN::IVoran::runSteadyStateAnalysis>,
          "Run steady-state panel method analysis (every case).");
    c.def("initializeTransientAnalysis", &runSolution<&VORAN::IVoran::initializeTransientAnalysis>,
          "Initialize transient analysis (first case, time step set before): solves the impulsive start\n"
          "(no wake yet) or, with setTransientSteadyStart(True), the steady flow with its whole wake.");
    c.def("runTransientAnalysisStep", &runSolution<&VORAN::IVoran::runTransientAnalysisStep>,
          "Run one transient time step: sheds a wake row and solves. Pass a moved shape before with\n"
          "storeNodes() (MOVING) or storeTranspirationNodes() (FROZEN), and the panel velocities.");
    c.def("resolveTransientAnalysisStep", &runSolution<&VORAN::IVoran::resolveTransientAnalysisStep>,
          "Solve the step just run once more with the panel velocities (addPanelVelocities) and the shape\n"
          "(storeTranspirationNodes) given since: an iteration of a coupled step; time does not advance.");
    c.def(
        "addPanelVelocities",
        [](PyVORAN& self, const DoubleArray& velocities) {
            idle(self);
            // The library is given a pointer without a count, so the number of rows has to be
            // checked against the panels here. Velocities therefore have to be set after the
            // panels have been added.
            const std::vector<float> v = readPoints(velocities, self.numPanels, "velocities");
            checkVoranError(self, self.impl->addPanelVelocities(v.empty() ? nullptr : v.data()), "addPanelVelocities");
        },
        "Set velocities of the panels due to structural motion (oscillation, rotation); replaces those given before.\n"
          "\n"
          "Args:\n"
          "    velocities (array-like): Velocity of every panel in body axes, shape (numPanels, 3)\n"
          "\n"
          "Raises:\n"
          "    VoranError: For another shape, or a value that is not finite",
        "velocities"_a);

    // ---- Added-mass and harmonic analyses ----
    c.def(
        "runAddedMassAnalysis",
        [](PyVORAN& self) {
            // Does not go through runSolution: recordSolution is not called, and the sizes
            // getFieldResult uses stay those of the last steady or transient run.
            checkVoranError(self, runReleased(self, [](VORAN::IVoran* v) { return v->runAddedMassAnalysis(); }));
        },
        "Run added mass analysis: the inertia of the air the body carries along when it accelerates");
    c.def("getAddedMass", &getAddedMass,
          "Get the added mass matrix (after runAddedMassAnalysis), in body axes, for the motions\n"
          "u, v, w, p, q, r about a point: entry [i, j] is the force (j below 3) or moment (j from 3) against a\n"
          "unit acceleration of motion i.\n\n"
          "Args:\n"
          "    point (array-like or None): Point the rotations are about, None for the origin\n"
          "    component (int): Component index, -1 for the whole body",
          "point"_a = py::none(), "component"_a = -1);
    c.def(
        "getAddedMassCoefficients",
        [](PyVORAN& self) {
            idle(self);
            float out[6];
            // Checked before the buffer is read, since it is not initialized and holds values only
            // after a successful call.
            checkVoranError(self, self.impl->getAddedMassCoefficients(out));
            return toFloat64Array(out, 6);
        },
        "Get Lamb's added mass coefficients of the whole body at its center of volume (after\n"
        "runAddedMassAnalysis): k1, k2, k3, k4', k5', k6'.");
    c.def("getAddedMassPressure", &getAddedMassPressure,
          "Get the pressure on the panels per unit acceleration of each motion (after runAddedMassAnalysis):\n"
          "shape (6, numPanels), motions u, v, w, p, q, r.");
    c.def("runHarmonicAnalysis", &runHarmonicAnalysis,
          "Run harmonic analysis: the air's answer to the body oscillating harmonically, with unit amplitude, in\n"
          "each mode at each reduced frequency k = omega b / V (V the airspeed of the only flow case).\n\n"
          "Args:\n"
          "    modeShapes (ndarray): Node displacements of each mode, shape (numModes, numNodes, 3)\n"
          "    reducedFrequencies (ndarray): Reduced frequencies, not negative, 0 giving the steady forces\n"
          "    refSemichord (float): Reference semichord b\n"
          "    panelWeights (array-like or None): Weight of each panel's force in the generalized forces, None for 1\n"
          "        on every panel, 0 for a panel that moves with the modes but loads nothing",
          "modeShapes"_a, "reducedFrequencies"_a, "refSemichord"_a, "panelWeights"_a = py::none());
    c.def("getGeneralizedAeroForces", &getGeneralizedAeroForces,
          "Get the generalized aerodynamic forces over the dynamic pressure (after runHarmonicAnalysis):\n"
          "complex, shape (numFrequencies, numModes, numModes); [f, i, j] is the work the pressure of mode j does\n"
          "through the displacements of mode i, the real part in phase with the displacement.");
    c.def("getHarmonicPressure", &getHarmonicPressure,
          "Get the panels' pressure of each mode at each reduced frequency (after runHarmonicAnalysis): the\n"
          "complex manometer pressure over the dynamic pressure, shape (numFrequencies, numModes, numPanels).");
    c.def(
        "getDisplacedVolume", [](PyVORAN& self) { return static_cast<double>(idle(self).impl->getDisplacedVolume()); },
        "Get the volume enclosed by the body surface (after runAddedMassAnalysis).");
    c.def("getCenterOfVolume", &getCenterOfVolume,
          "Get the center of the volume enclosed by the body surface (after runAddedMassAnalysis), shape (3,).");

    // ---- Run control (any thread, also during a run) ----
    c.def(
        "getProgress", [](PyVORAN& self) { return static_cast<double>(self.impl->getProgress()); },
        "Get analysis progress (0.0 to 1.0).");
    c.def(
        "requestStop", [](PyVORAN& self) { self.impl->requestStop(); }, "Request analysis termination (from another thread)");
    c.def(
        "requestPause", [](PyVORAN& self) { self.impl->requestPause(); }, "Request analysis pause (from another thread)");
    c.def(
        "requestResume", [](PyVORAN& self) { self.impl->requestResume(); }, "Request analysis resume");

    // ---- Steady and transient results ----
    defineLoad<kAeroForce>(c);
    defineLoad<kBodyForce>(c);
    defineLoad<kMoment>(c);
    defineLoad<kAeroForceCoef>(c);
    defineLoad<kBodyForceCoef>(c);
    defineLoad<kMomentCoef>(c);
    defineLoad<kTrefftzForce>(c);
    defineLoad<kTrefftzForceCoef>(c);
    c.def("getFieldResult", &getFieldResult,
          "Get a field result of the last solution, one value per panel and case.\n"
          "\n"
          "Args:\n"
          "    field (FieldType or int): The field\n"
          "\n"
          "Returns:\n"
          "    ndarray or None: shape (numCases, numPanels); None when the field was not calculated (not requested)\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a field that does not exist",
          "field"_a);
    c.def("getNumWakeNodes", &intGetter<&VORAN::IVoran::getNumWakeNodes>, "Get number of wake nodes.");
    c.def("getWakeNodes", &getWakeNodes, "Get wake node coordinates, shape (numWakeNodes, 3).");
    c.def("getNumWakePanels", &intGetter<&VORAN::IVoran::getNumWakePanels>, "Get number of wake panels.");
    c.def("getSolverProblemPanel", &intGetter<&VORAN::IVoran::getSolverProblemPanel>,
          "Get the body panel (in the order added) at which the last system solve broke down: no pivot for its unknown,\n"
          "-1 when it did not.");
    c.def("getWakePanelInfo", &getWakePanelInfo,
          "Get a wake panel's wake node indices and the two body panels at its trailing edge.\n"
          "\n"
          "Args:\n"
          "    panelIndex (int): Wake panel, 0 to getNumWakePanels() - 1\n"
          "\n"
          "Returns:\n"
          "    tuple: int32 array of its wake node indices, and (panel on the positive side, panel on the negative\n"
          "    side), -1 where there is none\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a wake panel that does not exist", "panelIndex"_a);
    c.def("getWakePanelScaling", &getWakePanelScaling, "Get a wake panel's strength scaling (wake propagation).\n"
          "\n"
          "Args:\n"
          "    panelIndex (int): Wake panel\n"
          "\n"
          "Returns:\n"
          "    float: Scaling, 0 to 1\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a wake panel that does not exist",
          "panelIndex"_a);
    c.def("getWakePanelStrength", &getWakePanelStrength, "Get a wake panel's dipole strength.\n"
          "\n"
          "Args:\n"
          "    panelIndex (int): Wake panel\n"
          "    caseIndex (int): Flow case (default 0)\n"
          "\n"
          "Returns:\n"
          "    float: Dipole strength\n"
          "\n"
          "Raises:\n"
          "    VoranError: For a wake panel or case that does not exist", "panelIndex"_a,
          "caseIndex"_a = 0);
    c.def("getPlaneCut", &getPlaneCut,
          "Cut the body with a plane and evaluate a field along the cut (field averaged to the nodes).\n"
          "\n"
          "Args:\n"
          "    origin (array-like): A point of the plane, shape (3,)\n"
          "    dirH (array-like): Horizontal direction in the plane, shape (3,)\n"
          "    dirV (array-like): Vertical direction in the plane, shape (3,)\n"
          "    field (FieldType or int): The field evaluated\n"
          "    components (list of int or None): Component IDs cut, None for all\n"
          "\n"
          "Returns:\n"
          "    list of dict: one per curve, with \"points\" (n, 3), \"values\" (n,) and \"closed\"",
          "origin"_a, "dirH"_a, "dirV"_a, "field"_a, "components"_a = py::none());
    c.def("getForceDistributionCurve", &getForceDistributionCurve,
          "Get the distribution of force per unit length along a direction.\n"
          "\n"
          "Args:\n"
          "    dirU (array-like): Direction along which the force is distributed (the span), shape (3,)\n"
          "    dirV (array-like): Direction of the force component, shape (3,)\n"
          "    numPoints (int): Points of the curve, at least 2\n"
          "    caseIndex (int): Flow case (default 0)\n"
          "    components (list of int or None): Component IDs, None for all\n"
          "\n"
          "Returns:\n"
          "    tuple: span coordinates and force per unit length, numPoints values each",
          "dirU"_a, "dirV"_a, "numPoints"_a, "caseIndex"_a = 0, "components"_a = py::none());
    c.def("getLiftDistributionCurve", &getLiftDistributionCurve,
          "Get the distribution of lift per unit length along a direction.\n"
          "\n"
          "Args:\n"
          "    dirU (array-like): Direction along which the lift is distributed (the span), shape (3,)\n"
          "    numPoints (int): Points of the curve, at least 2\n"
          "    caseIndex (int): Flow case (default 0)\n"
          "    components (list of int or None): Component IDs, None for all\n"
          "\n"
          "Returns:\n"
          "    tuple: span coordinates and lift per unit length, numPoints values each",
          "dirU"_a, "numPoints"_a, "caseIndex"_a = 0, "components"_a = py::none());

    // ---- Clears ----
    c.def(
        "clear",
        [](PyVORAN& self) {
            // The busy test comes before the counts are touched, so a refused clear leaves library
            // and holder agreeing with each other.
            idle(self).impl->clear();
            // Both counts have to return to 0 with the library's data. Otherwise the next addNode
            // would count on from the old number, and runHarmonicAnalysis and addPanelVelocities
            // would demand arrays of the wrong size.
            self.numNodes = 0;
            self.numPanels = 0;
        },
        "Clear all data");
    c.def(
        "clearNodes",
        [](PyVORAN& self) {
            idle(self).impl->clearNodes();
            // Only the node count: the panels are not removed by this method, so numPanels keeps
            // its value.
            self.numNodes = 0;
        },
        "Clear nodes");
    c.def(
        "clearPanels",
        [](PyVORAN& self) {
            idle(self).impl->clearPanels();
            self.numPanels = 0;
        },
        "Clear panels");
    // No count to reset here: the holder does not mirror the number of cases but asks the library
    // with getNumCases whenever it is needed. solvedCases describes the last solution, not the
    // present list.
    c.def(
        "clearCases", [](PyVORAN& self) { idle(self).impl->clearCases(); }, "Clear flow cases");
    c.def(
        "clearPlaneCuts", [](PyVORAN& self) { idle(self).impl->clearPlaneCuts(); }, "Clear the plane cuts the solver keeps");
    c.def(
        "releaseMatrices", [](PyVORAN& self) { idle(self).impl->releaseMatrices(); },
        tarvolen_python::kReleaseMatricesDoc);
}
