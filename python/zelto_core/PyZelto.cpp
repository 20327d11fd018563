// ZeltoCorePython: the object state, the error rule, the message callback and
// the array readers.
#include "PyZelto.h"
#include "ErrorDescription.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelto_python {

const char* const kStoppedMessage = "Termination requested by user: the analysis stopped before it finished";
const char* const kBusyMessage =
    "This ZELTO object is busy: another call on it (an analysis run) has not returned yet; only getProgress, "
    "requestStop, requestPause and requestResume may be called until it returns";

namespace {
// The solver's announcement of a stop.
}  // namespace

float toFloat(double value) {
    if (std::isnan(value) || std::fabs(value) <= static_cast<double>(FLT_MAX)) return static_cast<float>(value);
    // Between FLT_MAX and FLT_MAX plus half its spacing the nearest float is
    // FLT_MAX; from there on (the tie included) it is the infinity.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, FLT_MAX_EXP - FLT_MANT_DIG - 1);
    const float magnitude = std::fabs(value) < limit ? FLT_MAX : std::numeric_limits<float>::infinity();
    return value < 0.0 ? -magnitude : magnitude;
}

// ---- Message callback --------------------------------------------------------------

PyZeltoCallback::~PyZeltoCallback() {
    py::gil_scoped_acquire gil;
    callable_ = py::object();
}

void PyZeltoCallback::forward(const char* kind, const char* text, bool newLine) noexcept {
    py::gil_scoped_acquire gil;
    if (interruption_.pending()) return;  // the run is stopping for an exception already
    if (text == nullptr) text = "";
    try {
        // Strict UTF-8: a text that is not valid UTF-8 is reported like an
        // exception of the callable.
        PyObject* decoded = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), nullptr);
        if (decoded == nullptr) throw py::error_already_set();
        py::str pyText = py::reinterpret_steal<py::str>(decoded);
        callable_(py::str(kind), pyText, py::bool_(newLine));
    } catch (py::error_already_set& e) {
        interruption_.capture(std::move(e), "ZELTO message callback");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        PyErr_WriteUnraisable(py::str("ZELTO message callback").ptr());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
        PyErr_WriteUnraisable(nullptr);
    }
}

void RunMonitor::message(const char* text, bool newLine) {
    if (target_ != nullptr) target_->message(text, newLine);
}

void RunMonitor::warning(const char* text) {
    if (target_ != nullptr) target_->warning(text);
}

void RunMonitor::error(const char* text) {
    try {
        std::lock_guard<std::mutex> lock(errorMutex_);
        lastError_ = text != nullptr ? text : "";
    } catch (...) {
        // Without memory for the copy, ZeltoError carries the description alone.
    }
    if (target_ != nullptr) target_->error(text);
}

std::string RunMonitor::lastError() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

void RunMonitor::forgetLastError() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_.clear();
}

// ---- Object state ------------------------------------------------------------------

PyZELTO::PyZELTO() {
    impl = ZELTO::Create();
    if (impl == nullptr) throw ZeltoError("ZELTO::Create failed");
    // The monitor is the solver's sink from the start; with no Python callback
    // it passes nothing on, and the solver's default progress-bar switch holds.
    impl->setCallback(&monitor, true);
}

PyZELTO::~PyZELTO() {
    // The solver goes first, so it can never call into a deleted callback.
    if (impl != nullptr) {
        ZELTO::Delete(impl);
        impl = nullptr;
    }
    delete callback;
    callback = nullptr;
}

void PyZELTO::checkZeltoError(int code) {
    if (code == 0) return;
    std::string message = tarvolen_python::errorDescription(*impl, code);
    std::string line = monitor.lastError();
    if (!message.empty() && line.size() > message.size() && line.compare(0, message.size(), message) == 0)
        message = std::move(line);
    message += " (error code " + std::to_string(code) + ")";
    throw ZeltoError(message);
}

void PyZELTO::run(ZELTO::ZELTO_ERROR (ZELTO::IZelto::*operation)()) {
    const auto code = static_cast<ZELTO::ZELTO_ERROR>(tarvolen_python::runInterruptible(
        interruption, [this] { impl->requestStop(); }, [this, operation] { return static_cast<int>((impl->*operation)()); }));
    checkZeltoError(code);
    // The solver's own record of the stop, not the wording of its warning.
    if (impl->wasStopped()) throw ZeltoError(kStoppedMessage);
}

void PyZELTO::setCallback(const py::object& callable, bool printGaugeline) {
    if (callable.is_none()) {
        impl->setCallback(&monitor, printGaugeline);
        delete callback;
        callback = nullptr;
        return;
    }
    if (!PyCallable_Check(callable.ptr()))
        throw ZeltoError("callback must be callable as callback(kind, text, newLine), or None");
    auto* replacement = new PyZeltoCallback(callable, interruption);
    impl->setCallback(&monitor, printGaugeline);
    PyZeltoCallback* previous = callback;
    callback = replacement;
    delete previous;
}

// ---- Array arguments ----------------------------------------------------------------

std::vector<float> readPolyline(const FloatArray& coords) {
    if (coords.ndim() != 2 || coords.shape(1) != 2) throw ZeltoError("coords must be shape (N, 2)");
    if (coords.shape(0) > INT_MAX / 2) throw ZeltoError("coords has more points than the solver can take");
    auto view = coords.unchecked<2>();
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(2 * view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        out.push_back(toFloat(view(i, 0)));
        out.push_back(toFloat(view(i, 1)));
    }
    return out;
}

std::vector<int> readNodeIndices(const NodeIndices& nodeIndices, int n) {
    if (nodeIndices.ndim() != 1 || nodeIndices.shape(0) != n)
        throw ZeltoError("nodeIndices must be shape (" + std::to_string(n) + ",)");
    auto view = nodeIndices.unchecked<1>();
    std::vector<int> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = view(i);
    return out;
}

bool readVector3(const FloatArray& array, std::array<float, 3>& out) {
    if (array.ndim() != 1 || array.shape(0) != 3) return false;
    auto view = array.unchecked<1>();
    for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(i)] = toFloat(view(i));
    return true;
}

std::vector<int> readSlaveNodes(const SlaveNodes& slaveNodes) {
    if (slaveNodes.ndim() != 1) throw ZeltoError("slaveNodes must be 1D array");
    if (slaveNodes.shape(0) > INT_MAX) throw ZeltoError("slaveNodes has more nodes than the solver can take");
    auto view = slaveNodes.unchecked<1>();
    std::vector<int> out(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) out[static_cast<std::size_t>(i)] = view(i);
    return out;
}

}  // namespace zelto_python
