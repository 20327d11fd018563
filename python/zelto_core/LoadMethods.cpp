// ZeltoCorePython: multi-point constraints and loads.
#include "PyZelto.h"

namespace zelto_python {

// Registers the Python methods that add multi-point constraints and loads to the solver model held
// in self.impl, and one query for the number of load cases. Each adder converts its Python
// arguments, makes one solver call and hands the result code to checkZeltoError, so a refused load
// or constraint is reported by the call that made it. No counter of the wrapper changes here,
// unlike in the methods that add nodes, elements, materials and properties. Every method is
// wrapped in exclusive.
void bindLoadMethods(ZeltoClass& cls) {
    cls.def(
        "addRigidMpc",
        exclusive(+[](PyZELTO& self, int masterNode, const SlaveNodes& slaveNodes, bool tieRotations) {
            // The indices go into a local vector first, so the solver gets a plain int array
            // however the Python argument was laid out.
            std::vector<int> slaves = readSlaveNodes(slaveNodes);
            // An empty vector's data() may or may not be null, so an empty slave list is passed
            // explicitly as a null pointer with count 0, and the solver's result code decides what
            // becomes of it.
            self.checkZeltoError(self.impl->addRigidMpc(masterNode, slaves.empty() ? nullptr : slaves.data(),
                                                        static_cast<int>(slaves.size()), tieRotations));
            return 0;
        }),
        R"(Add rigid multi-point constraint (MPC): slave nodes follow master node as one rigid body.

Args:
    masterNode (int): Master node index
    slaveNodes (ndarray): Slave node indices (1D array)
    tieRotations (bool): Rotations of the slave nodes follow the master node too (default True)

Returns:
    int: 0)",
        py::arg("masterNode"), py::arg("slaveNodes"), py::arg("tieRotations") = true);

    cls.def(
        "addAverageMpc",
        exclusive(+[](PyZELTO& self, int masterNode, const SlaveNodes& slaveNodes, py::object weights) {
            // Read before the weights, because the number of slaves is what the length of the
            // weights is checked against.
            std::vector<int> slaves = readSlaveNodes(slaveNodes);
            std::vector<double> weightList;
            // With None, weightList stays empty and reaches the solver as a null pointer, which
            // stands for equal weights.
            if (!weights.is_none()) {
                // NumPy's own error propagates when it cannot convert the object.
                py::array_t<double, py::array::forcecast> array(weights);
                // The dimension test comes first because shape(0) needs at least one dimension.
                // For three slaves, shape (3,) passes, while (2,) and (3, 1) are refused. Without
                // this check the solver would get a weight array whose length does not match the
                // slave count passed with it.
                if (array.ndim() != 1 || array.shape(0) != static_cast<py::ssize_t>(slaves.size()))
                    throw ZeltoError("weights must be 1D array with one value per slave node");
                // The array type asks for conversion to double but not for contiguous storage, so
                // a slice such as w[::2] can arrive with a stride. The view follows the stride;
                // copying straight from data() would pick up the skipped values.
                auto view = array.unchecked<1>();
                weightList.resize(slaves.size());
                for (py::ssize_t i = 0; i < view.shape(0); ++i) weightList[static_cast<std::size_t>(i)] = view(i);
            }
            // Only one count is passed, for the slaves; the weights have to match it, which the
            // shape check above ensures. An empty weight array given with no slaves also ends up
            // as a null pointer, the same as None.
            self.checkZeltoError(self.impl->addAverageMpc(masterNode, slaves.empty() ? nullptr : slaves.data(),
                                                          static_cast<int>(slaves.size()),
                                                          weightList.empty() ? nullptr : weightList.data()));
            return 0;
        }),
        R"(Add average multi-point constraint (MPC): master node follows weighted average motion of slave nodes.

Args:
    masterNode (int): Master node index
    slaveNodes (ndarray): Slave node indices (1D array)
    weights (ndarray, optional): Weight of each slave node (1D array, equal weights if not given)

Returns:
    int: 0)",
        py::arg("masterNode"), py::arg("slaveNodes"), py::arg("weights") = py::none());

    cls.def(
        "addForce",
        exclusive(+[](PyZELTO& self, int nodeIndex, int nodalDofIndex, double value, int loadCaseIndex) {
            // Only the value is narrowed to single precision; the node, DOF and load case indices
            // go on unchecked, so judging their range is left to the solver's result code.
            self.checkZeltoError(self.impl->addForce(nodeIndex, nodalDofIndex, toFloat(value), loadCaseIndex));
            return 0;
        }),
        R"(Apply force to node DOF. In a transient response it stays applied in every following step
(clearLoad() first to change it).

Args:
    nodeIndex (int): Node index
    nodalDofIndex (int): DOF index (0-5)
    value (float): Force value (N)
    loadCaseIndex (int): Load case index, linear static only (default: 0)

Returns:
    int: 0)",
        py::arg("nodeIndex"), py::arg("nodalDofIndex"), py::arg("value"), py::arg("loadCaseIndex") = 0);

    cls.def(
        "addPressure",
        exclusive(+[](PyZELTO& self, int elemIndex, int faceIndex, double value, int loadCaseIndex) {
            // The face index is passed on as given, counted from 0, with no shift for meshes whose
            // face sets count from 1.
            self.checkZeltoError(self.impl->addPressure(elemIndex, faceIndex, toFloat(value), loadCaseIndex));
            return 0;
        }),
        R"(Apply pressure to element face. In a transient response it stays applied in every following step
(clearLoad() first to change it).

Faces are numbered from 0 (LattisorPython's face sets number them from 1: subtract 1). A positive
pressure acts against the face's normal: into a solid, whose face normals point out of it. Faces by
the element's node order:
    shells (tria, quad): 0 the side whose normal follows the nodes by the right-hand rule, 1 the other
    hexa: 0 (n0 n3 n2 n1), 1 (n4 n5 n6 n7), 2 (n0 n1 n5 n4), 3 (n1 n2 n6 n5), 4 (n2 n3 n7 n6), 5 (n0 n4 n7 n3)
    tetra: 0 (n0 n2 n1), 1 (n0 n1 n3), 2 (n1 n2 n3), 3 (n0 n3 n2)
    wedge: 0 (n0 n2 n1), 1 (n3 n4 n5), 2 (n0 n1 n4 n3), 3 (n1 n2 n5 n4), 4 (n2 n0 n3 n5)

Args:
    elemIndex (int): Element index
    faceIndex (int): Face index, from 0 (see above)
    value (float): Pressure value (Pa, or the pressure unit of the model's consistent set)
    loadCaseIndex (int): Load case index, linear static only (default: 0)

Returns:
    int: 0)",
        py::arg("elemIndex"), py::arg("faceIndex"), py::arg("value"), py::arg("loadCaseIndex") = 0);

    cls.def(
        "addUnaveragedPressure",
        exclusive(+[](PyZELTO& self, int elemIndex, int faceIndex, double value) {
            // Takes no load case index, since this load belongs to a transient step. The lambda
            // returns nothing, so Python gets None here, not the 0 that addPressure gives.
            self.checkZeltoError(self.impl->addUnaveragedPressure(elemIndex, faceIndex, toFloat(value)));
        }),
        R"(Apply pressure to element face at the current transient response step only, not averaged over
the step and the two before it like the other loads. It serves a pressure that stands for
inertia, such as the unsteady pressure of the air that the structure moves (clearLoad()
removes it).

Args:
    elemIndex (int): Element index
    faceIndex (int): Face index
    value (float): Pressure value (Pa))",
        py::arg("elemIndex"), py::arg("faceIndex"), py::arg("value"));

    cls.def(
        "addGravity",
        exclusive(+[](PyZELTO& self, double gx, double gy, double gz, int loadCaseIndex) {
            // The three components are narrowed separately and passed with their signs kept: the
            // vector is the field itself, not the acceleration of the structure.
            self.checkZeltoError(self.impl->addGravity(toFloat(gx), toFloat(gy), toFloat(gz), loadCaseIndex));
        }),
        R"(Apply a gravity or linear acceleration load to the whole model: every element's mass is loaded by
the acceleration field, f = M g, point masses included.

The vector is the field acting on the mass, as Nastran GRAV and Abaqus *DLOAD, GRAV give
it: (0, 0, -9.81) for the Earth's gravity with z up, (0, 0, -n*9.81) for an aircraft
pulling n g (weight and inertia together). Translation only, no angular or centrifugal
acceleration; in the units of the model (9810 mm/s^2 with mm and tonne/mm^3). Several
calls add up; in a transient response it stays applied until clearLoad().

Args:
    gx (float): X component of the acceleration field
    gy (float): Y component of the acceleration field
    gz (float): Z component of the acceleration field
    loadCaseIndex (int): Load case index, linear static only (default: 0))",
        py::arg("gx"), py::arg("gy"), py::arg("gz"), py::arg("loadCaseIndex") = 0);

    // Asked of the solver on each call; the wrapper keeps no count of its own for load cases.
    cls.def("getNumLoadCases", exclusive(+[](PyZELTO& self) { return self.impl->getNumLoadCases(); }),
            "Get number of load cases.");
}

}  // namespace zelto_python
