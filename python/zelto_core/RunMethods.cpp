// ZeltoCorePython: analysis runs and run control.
//
// A run releases the interpreter lock for the solver's whole analysis; the
// object stays busy meanwhile, so that another thread can only ask for the
// progress or request a stop, pause or resume. An analysis ended by a stop
// request raises ZeltoError instead of returning as if it had finished.
#include "PyZelto.h"

namespace zelto_python {

namespace {

// Begins with an empty line so that, appended to a method's text, the Raises section stands as its
// own docstring paragraph.
constexpr const char* kStopNote = R"(

Raises:
    ZeltoError: if the solver reports an error, or when a stop request (requestStop)
        ended the analysis before it finished)";

// A run method without arguments: one analysis operation of the solver.
void bindRun(ZeltoClass& cls, const char* name, ZELTO::ZELTO_ERROR (ZELTO::IZelto::*operation)(),
             const std::string& doc) {
    // The pointer to member is captured by value because bindRun has returned long before Python
    // calls the method. A lambda with a capture cannot become a function pointer, so this one
    // cannot go through exclusive(+[]...) as the methods below do and holds the guard itself.
    cls.def(
        name,
        [operation](PyZELTO& self) {
            // Taken before the run and released by its destructor, so the object is freed again
            // also when the run ends in an exception.
            BusyGuard guard(self);
            self.run(operation);
        },
        (doc + kStopNote).c_str());
}

}  // namespace

// Three kinds of binding meet here: bindRun for solver operations without arguments, exclusive()
// for methods that must have the object to themselves, and plain lambdas for the run control that
// another thread calls during a run.
void bindRunMethods(ZeltoClass& cls) {
    using ZELTO::IZelto;

    bindRun(cls, "runLinearStatic", &IZelto::runLinearStatic, "Run linear static analysis (every load case).");

    // The limits reach the solver through its setters and replace those set earlier. For example
    // (10, 0, 500) sets ten modes, 0 Hz and 500 Hz and then starts the same operation as
    // runNaturalFrequenciesAnalysis below.
    cls.def(
        "runNaturalFrequencies",
        exclusive(+[](PyZELTO& self, int numModes, double frequencyMin, double frequencyMax) {
            // Each setter is checked before the next step, so a rejected limit raises before the
            // analysis starts; the limits accepted before it have already been passed to the
            // solver.
            self.checkZeltoError(self.impl->setNfaNumModes(numModes));
            self.checkZeltoError(self.impl->setNfaLowerFreq(frequencyMin));
            self.checkZeltoError(self.impl->setNfaUpperFreq(frequencyMax));
            self.run(&IZelto::runNaturalFrequenciesAnalysis);
        }),
        (std::string(R"(Run natural frequencies (modal) analysis.

Args:
    numModes (int): Number of modes to extract (0: all modes within the frequency limits)
    frequencyMin (float): Minimum frequency (Hz)
    frequencyMax (float): Maximum frequency (Hz; 0: no limit, the lowest numModes modes)

When numModes or frequencyMax is 0 the modes are counted first, which takes longer than
giving both.)") + kStopNote)
            .c_str(),
        py::arg("numModes"), py::arg("frequencyMin"), py::arg("frequencyMax"));

    bindRun(cls, "runNaturalFrequenciesAnalysis", &IZelto::runNaturalFrequenciesAnalysis,
            "Run natural frequencies analysis with the limits set by setNfa*.");

    // Works like runNaturalFrequencies, but both limits have defaults: runLinearBuckling(5) passes
    // 0 and 0 and so asks for the five lowest modes.
    cls.def(
        "runLinearBuckling",
        exclusive(+[](PyZELTO& self, int numModes, double eigenvalueMin, double eigenvalueMax) {
            self.checkZeltoError(self.impl->setLbaNumModes(numModes));
            self.checkZeltoError(self.impl->setLbaLowerEigenvalue(eigenvalueMin));
            self.checkZeltoError(self.impl->setLbaUpperEigenvalue(eigenvalueMax));
            self.run(&IZelto::runLinearBucklingAnalysis);
        }),
        (std::string(R"(Run linear buckling analysis of the load case 0 (the preload).

Args:
    numModes (int): Number of modes to extract (0: all modes within the eigenvalue limits)
    eigenvalueMin (float): Lower eigenvalue (load factor) limit (default 0)
    eigenvalueMax (float): Upper eigenvalue limit (default 0: no limit, the lowest numModes modes)

The results are the eigenvalues (load factors) and mode shapes, read with
AnalysisType.LINEAR_BUCKLING, and the displacements and stresses of the preload, read
with the same analysis type.)") + kStopNote)
            .c_str(),
        py::arg("numModes"), py::arg("eigenvalueMin") = 0.0, py::arg("eigenvalueMax") = 0.0);

    bindRun(cls, "runLinearBucklingAnalysis", &IZelto::runLinearBucklingAnalysis,
            "Run linear buckling analysis with the limits set by setLba*.");

    // The transient response is driven from Python step by step. Every call is a run with its own
    // guard, so between two steps the object is free for changing loads and reading results.
    bindRun(cls, "initializeTransientResponse", &IZelto::initializeTransientResponse,
            R"(Initialize transient response analysis (time step and damping set before). Then for each step:
change the loads if they vary in time (clearLoad(), then addForce/addPressure: applied
loads stay until cleared), call runTransientResponseStep() and read the step's results
with AnalysisType.TRANSIENT_RESPONSE.)");

    bindRun(cls, "runTransientResponseStep", &IZelto::runTransientResponseStep,
            R"(Run one time step of the transient response with the loads applied at that time.

A stop request stays in force after a stopped step: call requestResume() before the next.)");

    bindRun(cls, "repeatTransientResponseStep", &IZelto::repeatTransientResponseStep,
            R"(Run the step just run once more with the loads applied now (an iteration of a coupled analysis);
the earlier steps stay as they were and the step count does not change.)");

    bindRun(cls, "startTransientResponseFromEquilibrium", &IZelto::startTransientResponseFromEquilibrium,
            R"(Start the transient response from the static equilibrium under the loads applied now, deformed and at
rest instead of from rest undeformed. Only before the first step; it may be called again with
other loads (an equilibrium iterated with a coupled solver).)");

    // Goes through exclusive(), unlike getProgress: the step count is not part of the atomic state
    // that may be read during a run. After the initial step and three more it is 4.
    cls.def(
        "getNumSteps", exclusive(+[](PyZELTO& self) { return self.impl->getNumSteps(); }),
        "Get number of transient steps run, the initial one included.");

    // The run-control methods are allowed while a run is in progress: they
    // touch only the solver's atomic progress and run state.
    cls.def(
        "getProgress", [](PyZELTO& self) { return static_cast<double>(self.impl->getProgress()); },
        "Get progress of the running analysis (0 to 1).");
    // No guard here, since the object is busy exactly when a stop is wanted. The error appears in
    // the thread that called the run method, not in the caller of requestStop.
    cls.def(
        "requestStop", [](PyZELTO& self) { self.impl->requestStop(); },
        R"(Ask the running analysis to stop (from another thread).

The run then raises ZeltoError ("Termination requested by user: ...") instead of returning.)");
    cls.def(
        "requestPause", [](PyZELTO& self) { self.impl->requestPause(); },
        "Ask the running analysis to pause (from another thread).");
    // Serves two cases: it continues a paused run, and it withdraws a stop request that would
    // otherwise still hold for the next transient step.
    cls.def(
        "requestResume", [](PyZELTO& self) { self.impl->requestResume(); }, "Resume a paused analysis.");
}

}  // namespace zelto_python
