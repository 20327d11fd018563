// ZeltoCorePython: result methods.
//
// Every value is read through one solver getter, which checks the indices
// and the analysis type itself; the first failing value raises ZeltoError and
// no partial array is returned. Arrays over modes and stress points take their
// length from the solver's own counts; the nodal and per-element arrays from
// the nodes and elements added through this object.
#include "PyZelto.h"

namespace zelto_python {

namespace {

using ZELTO::ZELTO_ANALYSIS_TYPE;

// Shape (numNodes, 6): row node, column DOF; get(node, dof, &value) per value.
template <class Get>
py::array_t<double> nodalArray(PyZELTO& self, Get get) {
    // The row count is the number of nodes added through this object. With no nodes the loop makes
    // no getter call, so the result is an empty (0, 6) array and no error is raised, even for an
    // index or analysis type that would otherwise fail.
    const py::ssize_t rows = self.numNodes;
    // NumPy memory allocated this way is not cleared; the array is fit to return only because the
    // loops below write every row and all six columns.
    py::array_t<double> out({rows, static_cast<py::ssize_t>(6)});
    // The unchecked view skips bounds tests on each access, so the loop limits must match the
    // shape given above.
    auto w = out.mutable_unchecked<2>();
    for (py::ssize_t node = 0; node < rows; ++node)
        for (int dof = 0; dof < 6; ++dof) {
            float value = 0.0f;
            // The code is checked before the value is stored. A throw here unwinds out of the
            // helper and releases the array, which is how a failure at any node leaves the caller
            // with no partial result.
            self.checkZeltoError(get(static_cast<int>(node), dof, &value));
            w(node, dof) = static_cast<double>(value);
        }
    return out;
}

// Shape (modes,), the count from the solver; get(mode, &value) per mode.
template <class Get>
py::array_t<double> modeArray(PyZELTO& self, ZELTO_ANALYSIS_TYPE type, Get get) {
    // The count is asked for on each call, under the same busy flag as the reads that follow, so
    // no other exclusive method can change the modes between sizing the array and filling it.
    int modes = 0;
    self.checkZeltoError(self.impl->getNumModes(&modes, type));
    // A negative count cannot size an array, so it is treated as no modes. The result is then an
    // array of length 0 and get is not called.
    if (modes < 0) modes = 0;
    py::array_t<double> out(static_cast<py::ssize_t>(modes));
    auto w = out.mutable_unchecked<1>();
    for (int mode = 0; mode < modes; ++mode) {
        float value = 0.0f;
        // Mode indices start at 0: with 3 modes the getter is asked for 0, 1 and 2, and a non-zero
        // code for any of them raises for the whole array.
        self.checkZeltoError(get(mode, &value));
        w(mode) = static_cast<double>(value);
    }
    return out;
}

}  // namespace

// Registers the result getters in two forms: single values, and whole arrays built by looping over
// the same solver getter. pybind11 converts default arguments while a method is being registered,
// so the analysis type enumeration must already be bound when this function runs. Array methods
// call the solver or the helpers directly, never another bound method: the busy flag is not
// recursive, and a nested exclusive call on the same object would be refused.
void bindResultMethods(ZeltoClass& cls) {
    cls.def(
        "getNumModes",
        exclusive(+[](PyZELTO& self, ZELTO_ANALYSIS_TYPE analysisType) {
            int modes = 0;
            self.checkZeltoError(self.impl->getNumModes(&modes, analysisType));
            return modes;
        }),
        R"(Get number of modes extracted.

Args:
    analysisType (AnalysisType): NATURAL_FREQUENCIES (default) or LINEAR_BUCKLING

Returns:
    int: Number of modes)",
        py::arg("analysisType") = ZELTO::NATURAL_FREQUENCIES);

    cls.def(
        "getFrequency",
        exclusive(+[](PyZELTO& self, int modeIndex) {
            float value = 0.0f;
            // The analysis type is fixed, because a frequency belongs to vibration modes alone.
            // Load factors of buckling modes are read through getEigenvalue.
            self.checkZeltoError(self.impl->getFrequency(modeIndex, &value, ZELTO::NATURAL_FREQUENCIES));
            return static_cast<double>(value);
        }),
        R"(Get natural frequency for mode.

Args:
    modeIndex (int): Mode index

Returns:
    float: Frequency (Hz))",
        py::arg("modeIndex"));

    cls.def(
        "getFrequencies",
        exclusive(+[](PyZELTO& self) {
            // The lambda captures self by reference, which is sound because modeArray calls it
            // before returning and does not keep it.
            return modeArray(self, ZELTO::NATURAL_FREQUENCIES, [&](int mode, float* value) {
                return self.impl->getFrequency(mode, value, ZELTO::NATURAL_FREQUENCIES);
            });
        }),
        "Get all natural frequencies (Hz) as an array.");

    cls.def(
        "getEigenvalue",
        exclusive(+[](PyZELTO& self, int modeIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            float value = 0.0f;
            // For vibration modes the eigenvalue is (2 pi f) squared, not the frequency: a mode at
            // 10 Hz has an eigenvalue of about 3947.8. For buckling the value is the load factor
            // itself.
            self.checkZeltoError(self.impl->getEigenvalue(modeIndex, &value, analysisType));
            return static_cast<double>(value);
        }),
        R"(Get eigenvalue of a mode: squared circular frequency, or buckling load factor.

Args:
    modeIndex (int): Mode index
    analysisType (AnalysisType): NATURAL_FREQUENCIES (default) or LINEAR_BUCKLING

Returns:
    float: Eigenvalue)",
        py::arg("modeIndex"), py::arg("analysisType") = ZELTO::NATURAL_FREQUENCIES);

    cls.def(
        "getEigenvalues",
        exclusive(+[](PyZELTO& self, ZELTO_ANALYSIS_TYPE analysisType) {
            // The same analysis type goes to the mode count and to the reads. If they differed,
            // the array could be sized by one analysis and filled from another.
            return modeArray(self, analysisType, [&](int mode, float* value) {
                return self.impl->getEigenvalue(mode, value, analysisType);
            });
        }),
        R"(Get the eigenvalues of all modes as an array.

Args:
    analysisType (AnalysisType): NATURAL_FREQUENCIES (default) or LINEAR_BUCKLING)",
        py::arg("analysisType") = ZELTO::NATURAL_FREQUENCIES);

    cls.def(
        "getEigenvectorValue",
        exclusive(+[](PyZELTO& self, int node, int dof, int modeIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            float value = 0.0f;
            // Node, DOF and mode are passed on unchecked; an index out of range has to come back
            // as a non-zero code, which is tested before value is used.
            self.checkZeltoError(self.impl->getEigenvectorValue(node, dof, modeIndex, &value, analysisType));
            return static_cast<double>(value);
        }),
        R"(Get mode shape value of a node and DOF.

Args:
    node (int): Node index
    dof (int): DOF index (0-5)
    modeIndex (int): Mode index
    analysisType (AnalysisType): NATURAL_FREQUENCIES (default) or LINEAR_BUCKLING

Returns:
    float: Mode shape value)",
        py::arg("node"), py::arg("dof"), py::arg("modeIndex"), py::arg("analysisType") = ZELTO::NATURAL_FREQUENCIES);

    cls.def(
        "getEigenvector",
        exclusive(+[](PyZELTO& self, int modeIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            // One mode index serves all rows, so a bad one already fails at node 0, DOF 0, before
            // any row is written.
            return nodalArray(self, [&](int node, int dof, float* value) {
                return self.impl->getEigenvectorValue(node, dof, modeIndex, value, analysisType);
            });
        }),
        R"(Get mode shape of all nodes, shape (numNodes, 6).

Args:
    modeIndex (int): Mode index
    analysisType (AnalysisType): NATURAL_FREQUENCIES (default) or LINEAR_BUCKLING)",
        py::arg("modeIndex"), py::arg("analysisType") = ZELTO::NATURAL_FREQUENCIES);

    cls.def(
        "getDisplacementValue",
        exclusive(+[](PyZELTO& self, int node, int dof, int caseOrModeIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            float value = 0.0f;
            // The default NONE is not resolved here: the solver receives it and picks the analysis
            // run last. A script that runs several analyses should name the type, since the same
            // call can otherwise read different results after each run.
            self.checkZeltoError(self.impl->getDisplacementValue(node, dof, caseOrModeIndex, &value, analysisType));
            return static_cast<double>(value);
        }),
        R"(Get displacement value for a node and DOF.

Args:
    node (int): Node index
    dof (int): DOF index (0-5)
    caseOrModeIndex (int): Load case index for a linear static analysis; carries no meaning otherwise
    analysisType (AnalysisType): LINEAR_STATIC, LINEAR_BUCKLING (the preload) or
        TRANSIENT_RESPONSE (the current step); default NONE: the analysis run last

Returns:
    float: Displacement value)",
        py::arg("node"), py::arg("dof"), py::arg("caseOrModeIndex") = 0, py::arg("analysisType") = ZELTO::NONE);

    cls.def(
        "getDisplacements",
        exclusive(+[](PyZELTO& self, int caseIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            // Each entry costs one solver call, so 1000 nodes take 6000 calls, all with the
            // interpreter lock held. Other Python threads wait until the array is complete.
            return nodalArray(self, [&](int node, int dof, float* value) {
                return self.impl->getDisplacementValue(node, dof, caseIndex, value, analysisType);
            });
        }),
        R"(Get displacements of all nodes, shape (numNodes, 6).

Args:
    caseIndex (int): Load case index (linear static; default 0)
    analysisType (AnalysisType): as for getDisplacementValue (default NONE: the analysis run last))",
        py::arg("caseIndex") = 0, py::arg("analysisType") = ZELTO::NONE);

    // The two schemes give velocities of different kinds. With THREE_LEVEL and a step of 0.01 s, a
    // displacement going from 1.0 to 1.2 gives (1.2 - 1.0) / 0.01 = 20, an average over the step;
    // NEWMARK returns the velocity it integrates.
    cls.def(
        "getVelocityValue",
        exclusive(+[](PyZELTO& self, int node, int dof) {
            float value = 0.0f;
            self.checkZeltoError(self.impl->getVelocityValue(node, dof, &value));
            return static_cast<double>(value);
        }),
        R"(Get the velocity of a node and DOF at the current step of the transient response: the scheme's own
with NEWMARK, the backward difference of the last two steps with THREE_LEVEL.

Args:
    node (int): Node index
    dof (int): DOF index (0-5)

Returns:
    float: Velocity)",
        py::arg("node"), py::arg("dof"));

    cls.def(
        "getVelocities",
        exclusive(+[](PyZELTO& self) {
            // The getter takes no case index or analysis type, so the array holds the current step
            // alone; a history has to be collected step by step.
            return nodalArray(self, [&](int node, int dof, float* value) {
                return self.impl->getVelocityValue(node, dof, value);
            });
        }),
        "Get the velocities of all nodes at the current step of the transient response, shape (numNodes, 6).");

    cls.def(
        "getVonMisesStress",
        exclusive(+[](PyZELTO& self, int elemIndex, int caseIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            float value = 0.0f;
            self.checkZeltoError(self.impl->getVonMisesStress(elemIndex, caseIndex, &value, analysisType));
            return static_cast<double>(value);
        }),
        R"(Get maximum Von Mises stress of an element.

Args:
    elemIndex (int): Element index
    caseIndex (int): Load case index (linear static; default 0)
    analysisType (AnalysisType): LINEAR_STATIC (default), LINEAR_BUCKLING (the preload) or
        TRANSIENT_RESPONSE (the current step)

Returns:
    float: Maximum von Mises stress over the element's stress points)",
        py::arg("elemIndex"), py::arg("caseIndex") = 0, py::arg("analysisType") = ZELTO::LINEAR_STATIC);

    cls.def(
        "getStressAtPoints",
        exclusive(+[](PyZELTO& self, int elemIndex, int caseIndex, bool atNodes, ZELTO_ANALYSIS_TYPE analysisType) {
            // The buffer holds exactly the points the solver counts for the
            // element; with none, no buffer is passed and nothing is written.
            int points = self.impl->getNumStressPoints(elemIndex);
            // Without this clamp a negative count would turn into a huge unsigned size in the next
            // line.
            if (points < 0) points = 0;
            // Six components per point, multiplied as std::size_t to keep the product out of int
            // range limits. A hexa with 8 nodes has 8 points and needs 48 floats; a quad with 4
            // nodes also has 8, two surface points at each node.
            std::vector<float> buffer(static_cast<std::size_t>(points) * 6);
            // The call is made even when there are no points, so a non-zero code still raises
            // before an empty array is returned.
            self.checkZeltoError(self.impl->getStressAtPoints(elemIndex, caseIndex, atNodes,
                                                              points > 0 ? buffer.data() : nullptr, analysisType));
            py::array_t<double> out({static_cast<py::ssize_t>(points), static_cast<py::ssize_t>(6)});
            auto w = out.mutable_unchecked<2>();
            // The buffer is flat, point by point: component j of point i sits at 6 * i + j. The
            // upper point at node 1 of a quad is point 2 * 1 + 1 = 3, so its values are entries 18
            // to 23.
            for (int i = 0; i < points; ++i)
                for (int j = 0; j < 6; ++j) w(i, j) = static_cast<double>(buffer[static_cast<std::size_t>(6 * i + j)]);
            return out;
        }),
        R"(Get stress components of an element at its stress points, shape (numPoints, 6): 11, 22, 33, 12, 13, 23.

Quad and tria elements have a lower and an upper surface point at each node, point
2 x node + side (side 0 lower, 1 upper along the element normal), with axis 1 the global
X axis projected to the element plane (the global Z axis where X lies within 0.1 degree
of the normal) and axis 3 the normal. A beam has every stress probing point of its
section at both ends, point end x number of probing points + probing point, with axis 1
along the element and axes 2 and 3 the section's X and Y axes. Hexa, wedge and tetra
elements have one point per node in node order, in the global X, Y and Z axes (the
linear tetra's stress is constant, the same at every node). Other elements have no
stress points (shape (0, 6)).

Args:
    elemIndex (int): Element index
    caseIndex (int): Load case index (linear static; default 0)
    atNodes (bool): True (default): values at the nodes, shells and solids extrapolated
        from their integration points; False: at the integration points (quad, hexa,
        wedge: next to each node; tria: at the edge middles)
    analysisType (AnalysisType): LINEAR_STATIC (default), LINEAR_BUCKLING (the preload) or
        TRANSIENT_RESPONSE (the current step))",
        py::arg("elemIndex"), py::arg("caseIndex") = 0, py::arg("atNodes") = true,
        py::arg("analysisType") = ZELTO::LINEAR_STATIC);

    cls.def(
        "getVonMisesStresses",
        exclusive(+[](PyZELTO& self, int caseIndex, ZELTO_ANALYSIS_TYPE analysisType) {
            // Rows follow the order in which elements were added, whatever their kind, so row i
            // belongs to element index i. With no elements the array is empty and the solver is
            // not asked.
            const py::ssize_t count = self.numElements;
            py::array_t<double> out(count);
            auto w = out.mutable_unchecked<1>();
            for (py::ssize_t element = 0; element < count; ++element) {
                float value = 0.0f;
                // One element with a non-zero code ends the whole call. To skip such elements, a
                // script has to loop over getVonMisesStress and handle ZeltoError for each.
                self.checkZeltoError(
                    self.impl->getVonMisesStress(static_cast<int>(element), caseIndex, &value, analysisType));
                w(element) = static_cast<double>(value);
            }
            return out;
        }),
        R"(Get maximum Von Mises stress of all elements, shape (numElements,).

Args:
    caseIndex (int): Load case index (linear static; default 0)
    analysisType (AnalysisType): LINEAR_STATIC (default), LINEAR_BUCKLING or TRANSIENT_RESPONSE)",
        py::arg("caseIndex") = 0, py::arg("analysisType") = ZELTO::LINEAR_STATIC);

    // The solver returns the number directly, with no error code to test, so this method raises
    // ZeltoError only when the object is busy.
    cls.def(
        "getNumDofs", exclusive(+[](PyZELTO& self) { return self.impl->getNumDofs(); }),
        R"(Get number of DOFs in system.

Returns:
    int: Number of DOFs)");
}

}  // namespace zelto_python
