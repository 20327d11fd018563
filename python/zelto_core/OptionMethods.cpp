// ZeltoCorePython: analysis options.
#include "PyZelto.h"

namespace zelto_python {

// Registers the analysis settings as Python methods that pass values straight to the solver
// object; nothing is cached on the Python side. Each body is a lambda turned into a plain function
// pointer by the leading +, because exclusive deduces its argument types from a pointer and cannot
// do so from a lambda. exclusive then holds the busy flag for the call and clears the last error
// line, so checkZeltoError can quote only text sent during this call. Single-precision settings go
// in through toFloat and come back widened to double.
void bindOptionMethods(ZeltoClass& cls) {
    // The enumeration classes can be constructed from any integer. The solver
    // stores the storage setting without a check, and parts of it would take
    // a value that names neither storage as sparse, others as dense (a buffer
    // overrun): such a value is refused here.
    cls.def(
        "setStorageSystem",
        exclusive(+[](PyZELTO& self, ZELTO::ZELTO_STORAGE_SYSTEM storageType) {
            // The test runs before the solver is touched, so a refused value leaves the earlier
            // setting in place. A storage kind added to the enumeration has to be added here too,
            // or this method refuses it.
            if (storageType != ZELTO::SPARSE && storageType != ZELTO::DENSE && storageType != ZELTO::ITERATIVE)
                throw ZeltoError(
                    "storageType must be StorageSystem.SPARSE, StorageSystem.DENSE or StorageSystem.ITERATIVE");
            // No error code is checked after this call, so the test above is the one refusal a
            // script can see from this method.
            self.impl->setStorageSystem(storageType);
        }),
        R"(Set storage of the system matrices.

Args:
    storageType (StorageSystem): SPARSE (default), DENSE, or ITERATIVE (the linear static
        analysis of a model of solid elements by algebraic-multigrid conjugate gradient;
        other models and analyses run as SPARSE))",
        py::arg("storageType"));

    cls.def(
        "setPressureDistributionType",
        exclusive(+[](PyZELTO& self, ZELTO::PRESSURE_DISTRIBUTION_TYPE distributionType) {
            // Refused like a storage that names neither kind: a value outside
            // the two would be stored and read as one of them somewhere.
            if (distributionType != ZELTO::EQUAL && distributionType != ZELTO::SHAPE_FUNCTION)
                throw ZeltoError("distributionType must be PressureDistribution.EQUAL or PressureDistribution.SHAPE_FUNCTION");
            // As with the storage setting, no code is checked here; a distribution type that
            // passes the test is handed on as it is.
            self.impl->setPressureDistributionType(distributionType);
        }),
        R"(Set how pressures are passed to face nodes.

Args:
    distributionType (PressureDistribution): EQUAL (default) or SHAPE_FUNCTION)",
        py::arg("distributionType"));

    // pybind11 converts the argument before the body runs, so a Python float or an integer beyond
    // the int range raises TypeError and never reaches the solver. The range of a valid int is
    // left to the solver, whose non-zero code becomes ZeltoError.
    cls.def(
        "setNfaNumModes",
        exclusive(+[](PyZELTO& self, int numModes) { self.checkZeltoError(self.impl->setNfaNumModes(numModes)); }),
        R"(Set number of modes of the natural frequencies analysis (0: all within the frequency limits).

Args:
    numModes (int): Number of modes)",
        py::arg("numModes"));
    // Getters take the busy flag as well: called from another thread or from the message callback
    // during a run, this raises ZeltoError with kBusyMessage instead of reading a setting while
    // the solver works.
    cls.def("getNfaNumModes", exclusive(+[](PyZELTO& self) { return self.impl->getNfaNumModes(); }),
          "Get number of modes of the natural frequencies analysis (0: all within the frequency limits).\n"
          "\n"
          "Returns:\n"
          "    int: Number of modes (default 20)");

    cls.def(
        "setNfaLowerFreq",
        exclusive(+[](PyZELTO& self, double frequency) {
            // The limit is passed on without toFloat, unlike the transient settings further down.
            self.checkZeltoError(self.impl->setNfaLowerFreq(frequency));
        }),
        R"(Set lower frequency limit (Hz).

Args:
    frequency (float): Lower frequency limit (Hz))",
        py::arg("frequency"));
    cls.def("getNfaLowerFreq", exclusive(+[](PyZELTO& self) { return self.impl->getNfaLowerFreq(); }),
          "Get lower frequency limit of the natural frequencies analysis (Hz).\n"
          "\n"
          "Returns:\n"
          "    float: Lower limit (default 0.0)");

    cls.def(
        "setNfaUpperFreq",
        exclusive(+[](PyZELTO& self, double frequency) {
            // The two frequency limits reach the solver in separate calls and nothing here
            // compares them; whether a value is accepted is known from the returned code alone.
            // The 0 that stands for no limit is passed through like any other number.
            self.checkZeltoError(self.impl->setNfaUpperFreq(frequency));
        }),
        R"(Set upper frequency limit (Hz; 0: no limit, the lowest numModes modes).

Args:
    frequency (float): Upper frequency limit (Hz))",
        py::arg("frequency"));
    cls.def("getNfaUpperFreq", exclusive(+[](PyZELTO& self) { return self.impl->getNfaUpperFreq(); }),
          "Get upper frequency limit of the natural frequencies analysis (Hz; 0: no limit).\n"
          "\n"
          "Returns:\n"
          "    float: Upper limit (default 100.0)");

    cls.def(
        "setLbaNumModes",
        exclusive(+[](PyZELTO& self, int numModes) { self.checkZeltoError(self.impl->setLbaNumModes(numModes)); }),
        R"(Set number of modes of the buckling analysis (0: all within the eigenvalue limits).

Args:
    numModes (int): Number of modes)",
        py::arg("numModes"));
    cls.def("getLbaNumModes", exclusive(+[](PyZELTO& self) { return self.impl->getLbaNumModes(); }),
          "Get number of modes of the buckling analysis (0: all within the eigenvalue limits).\n"
          "\n"
          "Returns:\n"
          "    int: Number of modes (default 3)");

    // The sign is kept, because a negative limit has a meaning: it changes how an upper limit of 0
    // is read (see setLbaUpperEigenvalue).
    cls.def(
        "setLbaLowerEigenvalue",
        exclusive(+[](PyZELTO& self, double eigenvalue) { self.checkZeltoError(self.impl->setLbaLowerEigenvalue(eigenvalue)); }),
        R"(Set lower eigenvalue (load factor) limit.

Args:
    eigenvalue (float): Lower load factor limit)",
        py::arg("eigenvalue"));
    cls.def("getLbaLowerEigenvalue", exclusive(+[](PyZELTO& self) { return self.impl->getLbaLowerEigenvalue(); }),
          "Get lower eigenvalue (load factor) limit of the buckling analysis.\n"
          "\n"
          "Returns:\n"
          "    float: Lower limit (default 0.0)");

    // The meaning of 0 depends on the lower limit, so it is not translated here. With limits 0 and
    // 0 there is no upper bound; with -5 and 0 the zero no longer stands for "no limit".
    cls.def(
        "setLbaUpperEigenvalue",
        exclusive(+[](PyZELTO& self, double eigenvalue) { self.checkZeltoError(self.impl->setLbaUpperEigenvalue(eigenvalue)); }),
        R"(Set upper eigenvalue (load factor) limit (0 with a lower limit that is not negative: no limit).

Args:
    eigenvalue (float): Upper load factor limit)",
        py::arg("eigenvalue"));
    cls.def("getLbaUpperEigenvalue", exclusive(+[](PyZELTO& self) { return self.impl->getLbaUpperEigenvalue(); }),
          "Get upper eigenvalue (load factor) limit of the buckling analysis.\n"
          "\n"
          "Returns:\n"
          "    float: Upper limit (default 10.0)");

    // The setter has no code to check, since both values of a bool are valid. pybind11 also
    // converts other objects by their truth value, so 1 arrives as true and None as false.
    cls.def(
        "setLbaPressureLoadStiffness",
        exclusive(+[](PyZELTO& self, bool include) { self.impl->setLbaPressureLoadStiffness(include); }),
        R"(Include the load stiffness of pressures in buckling (default True): a pressure stays normal to its face,
so its force turns with the face as the structure deflects; False: pressures act as fixed nodal
forces, right for a pressure standing for a load that keeps its direction, such as a contact.

Args:
    include (bool): Include the pressure load stiffness)",
        py::arg("include"));
    cls.def("getLbaPressureLoadStiffness",
            exclusive(+[](PyZELTO& self) { return self.impl->getLbaPressureLoadStiffness(); }),
          "Get whether buckling includes the load stiffness of pressures.\n"
          "\n"
          "Returns:\n"
          "    bool: True when pressures follow their faces (default)");

    cls.def(
        "setStepSize",
        exclusive(+[](PyZELTO& self, double stepSize) {
            // toFloat makes the narrowing defined for every input: 1e39 arrives as infinity, NaN
            // stays NaN, and a tiny positive step such as 1e-50 rounds to 0. The solver therefore
            // judges the rounded value, not the one the script wrote.
            self.checkZeltoError(self.impl->setStepSize(toFloat(stepSize)));
        }),
        R"(Set time step of the transient response (s).

Args:
    stepSize (float): Time step (s))",
        py::arg("stepSize"));
    // Widening float to double is exact, so the script sees the rounding made by the setter: after
    // setStepSize(0.1) this returns about 0.10000000149, while 0.5 comes back unchanged. Compare
    // with a tolerance, not with ==.
    cls.def("getStepSize",
            exclusive(+[](PyZELTO& self) { return static_cast<double>(self.impl->getStepSize()); }),
          "Get time step of the transient response (s; 0.0 until setStepSize).\n"
          "\n"
          "Returns:\n"
          "    float: Step size, the single-precision value the solver holds");

    cls.def(
        "setStructuralDampingCoefficient",
        exclusive(+[](PyZELTO& self, double coefficient) {
            // Damping made this way grows in proportion to a mode's frequency. With G = 0.04 and
            // W3 = 10 Hz, a mode at 10 Hz gets 2 % of critical, one at 20 Hz gets 4 % and one at 5
            // Hz gets 1 %.
            self.checkZeltoError(self.impl->setStructuralDampingCoefficient(toFloat(coefficient)));
        }),
        R"(Set structural damping coefficient G of the transient response: the viscous damping is
C = G / (2 pi W3) K, so a mode at the conversion frequency W3 is damped at G / 2 of critical.

Args:
    coefficient (float): Structural damping coefficient G)",
        py::arg("coefficient"));
    cls.def("getStructuralDampingCoefficient", exclusive(+[](PyZELTO& self) {
                return static_cast<double>(self.impl->getStructuralDampingCoefficient());
            }),
          "Get structural damping coefficient G of the transient response.\n"
          "\n"
          "Returns:\n"
          "    float: G (default 0.0)");

    cls.def(
        "setStructuralDampingConversionFrequency",
        exclusive(+[](PyZELTO& self, double frequency) {
            // The value stays in Hz and no factor of 2 pi is applied here. A Nastran deck with W3
            // = 62.83 rad/s therefore corresponds to 10.0 in this call.
            self.checkZeltoError(self.impl->setStructuralDampingConversionFrequency(toFloat(frequency)));
        }),
        R"(Set frequency W3 (Hz) at which structural damping is converted to viscous damping (Nastran's
PARAM,W3 is the same frequency in rad/s).

Args:
    frequency (float): Conversion frequency W3 (Hz))",
        py::arg("frequency"));
    cls.def("getStructuralDampingConversionFrequency", exclusive(+[](PyZELTO& self) {
                return static_cast<double>(self.impl->getStructuralDampingConversionFrequency());
            }),
          "Get frequency W3 (Hz) at which structural damping is converted to viscous damping.\n"
          "\n"
          "Returns:\n"
          "    float: W3 (0.0 until set)");

    cls.def(
        "setTransientScheme",
        exclusive(+[](PyZELTO& self, ZELTO::ZELTO_TRANSIENT_SCHEME scheme, double spectralRadius) {
            // One call sets both values, so leaving out spectralRadius sends 1.0 and does not keep
            // an earlier choice: after (NEWMARK, 0.8), a call with NEWMARK alone asks for 1.0
            // again. The scheme is not tested here as the storage type is; a refusal comes through
            // the returned code. Rounding happens first, so 1.000000001 arrives as exactly 1.
            self.checkZeltoError(self.impl->setTransientScheme(scheme, toFloat(spectralRadius)));
        }),
        R"(Set the time integration scheme of the transient response.

THREE_LEVEL (default) is Nastran's SOL 109 scheme, the loads of each step averaged with
those of the two steps before. NEWMARK is the one-step generalized-alpha scheme: each step
carries displacement, velocity (getVelocities) and acceleration, and its loads act at their
own time; started from rest, the loads grow from zero at time 0 to those of the first step.

Args:
    scheme (TransientScheme): Time integration scheme
    spectralRadius (float): Spectral radius at infinite frequency, 0 to 1 (NEWMARK only;
        1: Newmark's average acceleration, no numerical damping; smaller values damp
        unresolved high frequencies))",
        py::arg("scheme"), py::arg("spectralRadius") = 1.0);
    // The enumeration value is returned as it is, so its Python class must be registered with
    // pybind11 by the time this is called; otherwise the conversion of the result raises
    // TypeError.
    cls.def("getTransientScheme", exclusive(+[](PyZELTO& self) { return self.impl->getTransientScheme(); }),
          "Get the time integration scheme of the transient response.\n"
          "\n"
          "Returns:\n"
          "    TransientScheme: The scheme (default THREE_LEVEL)");
    // Reports the float the solver holds, so a radius set as 0.8 reads back as about 0.800000012.
    cls.def("getTransientSpectralRadius", exclusive(+[](PyZELTO& self) {
                return static_cast<double>(self.impl->getTransientSpectralRadius());
            }),
          "Get the spectral radius at infinite frequency of the NEWMARK scheme.\n"
          "\n"
          "Returns:\n"
          "    float: Spectral radius, 0 to 1 (default 1.0)");
}

}  // namespace zelto_python
