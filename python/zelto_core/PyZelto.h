// ZeltoCorePython: shared pieces of the module over the solver library.
//
// One Python object of class ZELTO owns one PyZELTO, which owns one solver
// object (IZelto) for its whole life. The methods convert their arguments,
// call the solver and turn its error codes into the Python exception
// ZeltoError. Only the analysis runs release the interpreter lock.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "IndexArrays.h"
#include "InterruptibleRun.h"
#include "zelto/ZeltoCore.h"

namespace zelto_python {

namespace py = pybind11;

// Thrown by the methods; the module's translator turns it into the Python
// exception ZeltoError (a RuntimeError) with the same text.
class ZeltoError : public std::runtime_error {
public:
    explicit ZeltoError(const char* message) : std::runtime_error(message) {}
    explicit ZeltoError(const std::string& message) : std::runtime_error(message) {}
};

// Array parameters: anything NumPy turns into an array, cast to float64 (an
// array of that dtype is used as it is; elements are read through the
// strides, so views need no copy of their own), and index arrays of whole
// numbers within the 32-bit range (IndexArrays.h; anything else raises
// ZeltoError, never a wrapped or truncated index).
using FloatArray = py::array_t<double, py::array::forcecast>;
using NodeIndices = tarvolen_python::IndexArgument<ZeltoError, "nodeIndices">;
using SlaveNodes = tarvolen_python::IndexArgument<ZeltoError, "slaveNodes">;

// A Python float on its way to a single-precision solver parameter: rounded
// to the nearest float; beyond the float range it becomes an infinity of its
// sign (explicitly: a C++ conversion of an out-of-range double is undefined);
// NaN stays NaN.
float toFloat(double value);

// Forwards the solver's messages to a Python callable as
// callable(kind, text, newLine), taking the interpreter lock for each call on
// whatever thread the solver sends from. An exception raised by the callable
// never reaches the solver: during a run it stops the run and is raised by
// it (the callable is not called again in that run); outside a run it goes
// to Python's unraisable-exception hook.
class PyZeltoCallback final : public ZELTO::IZeltoCallback {
public:
    PyZeltoCallback(py::object callable, tarvolen_python::RunInterruption& interruption)
        : callable_(std::move(callable)), interruption_(interruption) {}
    ~PyZeltoCallback() override;
    PyZeltoCallback(const PyZeltoCallback&) = delete;
    PyZeltoCallback& operator=(const PyZeltoCallback&) = delete;

    void message(const char* text, bool newLine) override { forward("message", text, newLine); }
    void warning(const char* text) override { forward("warning", text, true); }
    void error(const char* text) override { forward("error", text, true); }

private:
    void forward(const char* kind, const char* text, bool newLine) noexcept;
    py::object callable_;
    tarvolen_python::RunInterruption& interruption_;  // PyZELTO::interruption
};

// The sink that stays installed in the solver for the object's whole life.
// It notes the solver's announcement of a stop (the warning "Termination
// requested by user", sent by every analysis that a stop request ends) and
// passes every message on to the Python callback when one is installed.
// A run tells a stopped analysis from a finished one by it, whether or not
// the script installed a callback.
class RunMonitor final : public ZELTO::IZeltoCallback {
public:
    explicit RunMonitor(PyZeltoCallback* const& target) : target_(target) {}

    void message(const char* text, bool newLine) override;
    void warning(const char* text) override;
    void error(const char* text) override;

    // The last error line the solver sent since forgetLastError: the
    // description of its code with the item and the cause (which element,
    // which value), the text ZeltoError carries.
    std::string lastError();
    void forgetLastError();

private:
    PyZeltoCallback* const& target_;  // PyZELTO::callback, read on the solver's thread
    std::mutex errorMutex_;           // error() may come on any thread of the solver
    std::string lastError_;
};

// The state behind one ZELTO Python object.
struct PyZELTO {
    // Orientations added through this object since it was made or since the
    // last clearMaterialOrientations or clear: the next orientation's index.
    std::int32_t orientationCount = 0;
    // Materials and properties (of every kind together) added through this
    // object since it was made or since the last clear of their list: the
    // index that the next successful adder returns.
    std::int32_t materialCount = 0;
    std::int32_t propertyCount = 0;
    ZELTO::IZelto* impl = nullptr;       // owned; never null after construction
    PyZeltoCallback* callback = nullptr;  // owned; null while none is installed
    // Nodes and elements added through this object: the rows of the nodal and
    // per-element result arrays.
    std::int32_t numNodes = 0;
    std::int32_t numElements = 0;

    RunMonitor monitor{callback};
    // The exception that ends the run in progress (Ctrl-C, or one raised by
    // the callback).
    tarvolen_python::RunInterruption interruption;
    // Set while a method of this object is in progress (above all a run,
    // which releases the interpreter lock): another call on the same object
    // is refused instead of racing with the solver. The run-control methods
    // (getProgress, requestStop, requestPause, requestResume) are exempt.
    std::atomic<bool> busy{false};

    PyZELTO();
    ~PyZELTO();
    PyZELTO(const PyZELTO&) = delete;
    PyZELTO& operator=(const PyZELTO&) = delete;

    // Raises ZeltoError for a non-zero code: the solver's text, then
    // " (error code <code>)". The text is the error line the solver sent in
    // this call where it begins with the code's description (it then names
    // the item and the cause), else the description alone.
    void checkZeltoError(int code);

    // Runs one analysis operation with the interpreter lock released, applies
    // the error rule with the lock held again, and raises ZeltoError when a
    // stop request ended the analysis before it finished. Ctrl-C or an
    // exception of the callback stops the analysis and is raised instead
    // (InterruptibleRun.h).
    void run(ZELTO::ZELTO_ERROR (ZELTO::IZelto::*operation)());

    // Installs, replaces or removes the Python callback (None removes it).
    void setCallback(const py::object& callable, bool printGaugeline);
};

// Text of ZeltoError when a stop request ended an analysis.
extern const char* const kStoppedMessage;
// Text of ZeltoError for a call refused while another call (a run) is in
// progress on the same object.
extern const char* const kBusyMessage;

// Holds the object's busy flag for one method call.
class BusyGuard {
public:
    explicit BusyGuard(PyZELTO& self) : self_(self) {
        if (self_.busy.exchange(true)) throw ZeltoError(kBusyMessage);
        self_.monitor.forgetLastError();
    }
    ~BusyGuard() { self_.busy.store(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    PyZELTO& self_;
};

// Wraps a method body so that it runs only while no other call on the same
// object is in progress.
template <class R, class... A>
auto exclusive(R (*body)(PyZELTO&, A...)) {
    return [body](PyZELTO& self, A... args) -> R {
        BusyGuard guard(self);
        return body(self, std::forward<A>(args)...);
    };
}

// ---- Array arguments -----------------------------------------------------------
// Each checks the shape and raises ZeltoError with its parameter's message, then
// copies the values in row-major order.

// coords of shape (N, 2): 2N floats x0, y0, x1, y1, ...
std::vector<float> readPolyline(const FloatArray& coords);
// nodeIndices of shape (n,).
std::vector<int> readNodeIndices(const NodeIndices& nodeIndices, int n);
// A one-dimensional array of 3 values; false when the shape differs.
bool readVector3(const FloatArray& array, std::array<float, 3>& out);
// slaveNodes of one dimension (any length).
std::vector<int> readSlaveNodes(const SlaveNodes& slaveNodes);

using ZeltoClass = py::class_<PyZELTO>;

// The method groups, registered in this order after setCallback and
// getErrorDescription.
void bindModelMethods(ZeltoClass& cls);
void bindLoadMethods(ZeltoClass& cls);
void bindOptionMethods(ZeltoClass& cls);
void bindRunMethods(ZeltoClass& cls);
void bindResultMethods(ZeltoClass& cls);
void bindClearMethods(ZeltoClass& cls);

}  // namespace zelto_python
