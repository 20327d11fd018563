// ZeltoCorePython: model definition methods (materials, orientations,
// properties, nodes, elements, constraints) and the clear methods.
#include "PyZelto.h"
#include "ErrorDescription.h"

namespace zelto_python {

namespace {

// The docstrings of the element adders differ in their first line and in the
// node list.
std::string elementDoc(const char* summary, const char* nodeLine) {
    // Joins the summary, the shared text for the property argument and the node line into one
    // docstring. The first operand has to be a std::string, as two char pointers cannot be added.
    return std::string(summary) +
           "\n\nArgs:\n"
           "    property (int): Property index\n"
           "    nodeIndices (array): " +
           nodeLine;
}

// The five adders of elements given by their node list alone.
template <int N>
void bindNodeListElement(ZeltoClass& cls, const char* name, void (ZELTO::IZelto::*add)(int, const int*),
                         const char* summary, const char* nodeLine) {
    // N is the number of nodes the element type needs, and add is the solver method to call, so
    // one body serves triangles (3), quads and tetrahedra (4), wedges (6) and hexahedra (8). Beams
    // and point masses take further arguments and have their own bindings.
    cls.def(
        name,
        [add](PyZELTO& self, int property, const NodeIndices& nodeIndices) {
            // This lambda captures add, so it cannot be turned into a plain function pointer with
            // a unary plus, as the lambdas given to exclusive are. It therefore takes the guard
            // itself, before it touches the solver, and holds it until the lambda ends.
            BusyGuard guard(self);
            // N is handed over as the expected node count, because the solver method receives only
            // a bare pointer and cannot tell how many indices stand behind it.
            std::vector<int> nodes = readNodeIndices(nodeIndices, N);
            (self.impl->*add)(property, nodes.data());
            // Counted after the solver call, so an exception from reading the indices leaves the
            // count as it was.
            ++self.numElements;
        },
        elementDoc(summary, nodeLine).c_str(), py::arg("property"), py::arg("nodeIndices"));
}

}  // namespace

// Registers the methods that build the model: materials, orientations, properties, nodes, elements
// and constraints. The wrapper keeps its own counters beside the solver: materialCount,
// orientationCount and propertyCount supply the index returned for a new item, while numNodes and
// numElements answer the two count queries. A method that adds or clears such items must keep its
// counter in step with the solver, or Python would receive indices that point at other items. Most
// adders refer to earlier items by index, so a script normally adds materials, then properties,
// then elements.
void bindModelMethods(ZeltoClass& cls) {
    // ---- Materials ------------------------------------------------------------------
    cls.def(
        "addMaterial",
        exclusive(+[](PyZELTO& self, double youngModulus, double poissonRatio, double density) {
            // The check stands before the increment below: if it throws, materialCount is not
            // advanced and the next successful call gets the index this one would have had.
            self.checkZeltoError(
                self.impl->addMaterial(toFloat(youngModulus), toFloat(poissonRatio), toFloat(density)));
            // The post-increment returns the count before this material, which is its index from
            // 0. addOrthotropicMaterial uses the same counter: an isotropic, an orthotropic and
            // another isotropic material get 0, 1 and 2.
            return self.materialCount++;
        }),
        R"(Add material definition.

Any consistent set of units works (SI: Pa, kg/m^3 with lengths in m; or MPa,
tonne/mm^3 with lengths in mm); the values are stored in single precision.

Args:
    youngModulus (float): Young's modulus (Pa)
    poissonRatio (float): Poisson's ratio
    density (float): Material density (kg/m^3)

Returns:
    int: Index of the new material (materials of both kinds are numbered together from 0))",
        py::arg("youngModulus"), py::arg("poissonRatio"), py::arg("density"));

    cls.def(
        "updateMaterial",
        exclusive(+[](PyZELTO& self, int material, double youngModulus, double poissonRatio, double density) {
            // Changes an existing entry in place, so materialCount stays as it is and properties
            // that refer to this index need no change.
            self.checkZeltoError(self.impl->updateMaterial(material, toFloat(youngModulus), toFloat(poissonRatio),
                                                           toFloat(density)));
        }),
        R"(Update material values.

Args:
    material (int): Material index
    youngModulus (float): Young's modulus
    poissonRatio (float): Poisson's ratio
    density (float): Material density)",
        py::arg("material"), py::arg("youngModulus"), py::arg("poissonRatio"), py::arg("density"));

    // Shared by the docstrings of the add and update methods below, so the list of constants is
    // written once. It starts with a line break so that it can follow either the "Args:" heading
    // or the material argument.
    static const char* const kOrthotropicArgs = R"(
    E1 (float): Young's modulus along material axis 1
    E2 (float): Young's modulus along material axis 2
    E3 (float): Young's modulus along material axis 3
    nu12 (float): Poisson's ratio: contraction along 2 under a stress along 1
    nu13 (float): Poisson's ratio: contraction along 3 under a stress along 1
    nu23 (float): Poisson's ratio: contraction along 3 under a stress along 2
    G12 (float): Shear modulus in the 1-2 plane
    G13 (float): Shear modulus in the 1-3 plane
    G23 (float): Shear modulus in the 2-3 plane
    density (float): Material density)";

    // Assembled at run time because the shared argument list is a pointer and not a literal, so
    // the compiler cannot join it to the neighbouring strings.
    static const std::string kAddOrthotropicDoc =
        std::string(R"(Add orthotropic material: nine elastic constants in the material axes 1, 2, 3 (the axes of the
element's material orientation, or the global axes if it has none).

nu_ij is the contraction along j under a stress along i. Solids use the full
three-dimensional law, shells its plane-stress reduction in their plane, beams
the modulus along the beam and the shear moduli across the section.

Args:)") + kOrthotropicArgs +
        R"(

Returns:
    int: Index of the new material (materials of both kinds are numbered together from 0))";
    cls.def(
        "addOrthotropicMaterial",
        exclusive(+[](PyZELTO& self, double E1, double E2, double E3, double nu12, double nu13, double nu23,
                      double G12, double G13, double G23, double density) {
            // Ten neighbouring arguments of one type: the compiler cannot notice two that are
            // swapped, so the order here, in the lambda's parameters and in the py::arg list must
            // stay the same: E1 to E3, nu12, nu13, nu23, G12, G13, G23, density.
            self.checkZeltoError(self.impl->addOrthotropicMaterial(
                toFloat(E1), toFloat(E2), toFloat(E3), toFloat(nu12), toFloat(nu13), toFloat(nu23), toFloat(G12),
                toFloat(G13), toFloat(G23), toFloat(density)));
            // Draws from the same counter as addMaterial, since both kinds share one numbering.
            return self.materialCount++;
        }),
        kAddOrthotropicDoc.c_str(), py::arg("E1"), py::arg("E2"), py::arg("E3"), py::arg("nu12"), py::arg("nu13"),
        py::arg("nu23"), py::arg("G12"), py::arg("G13"), py::arg("G23"), py::arg("density"));

    static const std::string kUpdateOrthotropicDoc =
        std::string(R"(Update a material with orthotropic values (see addOrthotropicMaterial).

Args:
    material (int): Material index)") +
        kOrthotropicArgs;
    cls.def(
        "updateOrthotropicMaterial",
        exclusive(+[](PyZELTO& self, int material, double E1, double E2, double E3, double nu12, double nu13,
                      double nu23, double G12, double G13, double G23, double density) {
            // The order of the constants is that of addOrthotropicMaterial, with the material
            // index in front. No counter moves, as no material is added.
            self.checkZeltoError(self.impl->updateOrthotropicMaterial(
                material, toFloat(E1), toFloat(E2), toFloat(E3), toFloat(nu12), toFloat(nu13), toFloat(nu23),
                toFloat(G12), toFloat(G13), toFloat(G23), toFloat(density)));
        }),
        kUpdateOrthotropicDoc.c_str(), py::arg("material"), py::arg("E1"), py::arg("E2"), py::arg("E3"),
        py::arg("nu12"), py::arg("nu13"), py::arg("nu23"), py::arg("G12"), py::arg("G13"), py::arg("G23"),
        py::arg("density"));

    // ---- Material orientations and element material axes -------------------------------
    cls.def(
        "addMaterialOrientation",
        exclusive(+[](PyZELTO& self, const FloatArray& axis1, const FloatArray& vectorInPlane12) {
            std::array<float, 3> a{}, b{};
            // readVector3 reports a wrong shape by returning false, and either vector failing
            // gives the same message. Nothing has reached the solver by then, so a refused call
            // leaves the model and orientationCount unchanged.
            if (!readVector3(axis1, a) || !readVector3(vectorInPlane12, b))
                throw ZeltoError("axis1 and vectorInPlane12 must be shape (3,)");
            // Only the shapes are checked here. Whether the two vectors can define a set of axes,
            // which parallel ones cannot, is left to the solver's result code.
            self.checkZeltoError(self.impl->addMaterialOrientation(a.data(), b.data()));
            // Orientations have a numbering of their own from 0, apart from materials and
            // properties; this index is what setElementMaterialOrientation takes.
            return self.orientationCount++;
        }),
        R"(Add a material orientation, the directions of material axes 1, 2 and 3: axis 1 along the
first vector, axis 2 in the plane of both vectors on the side of the second, axis 3
completing a right-handed set. An orientation has no origin and is not a coordinate
system for loads or constraints.

Args:
    axis1 (ndarray): Direction of axis 1, shape (3,)
    vectorInPlane12 (ndarray): Vector in the plane of axes 1 and 2, shape (3,)

Returns:
    int: Index of the material orientation)",
        py::arg("axis1"), py::arg("vectorInPlane12"));

    cls.def(
        "setElementMaterialOrientation",
        exclusive(+[](PyZELTO& self, int element, int orientation) {
            // Both indices go on unchanged, including -1, which takes the orientation away from
            // the element.
            self.checkZeltoError(self.impl->setElementMaterialOrientation(element, orientation));
        }),
        R"(Give a shell or solid element its material orientation. A solid takes its axes, a shell axis 1
projected to the element as its reference direction, with axis 3 along the normal; beams
take none (their material axis 1 runs along them, axes 2 and 3 along the section's X and
Y axes).

Args:
    element (int): Element index
    orientation (int): Material orientation index, -1 for none (solids: global axes,
        shells: global X projected to the element))",
        py::arg("element"), py::arg("orientation"));

    cls.def(
        "setElementMaterialAngle",
        exclusive(+[](PyZELTO& self, int element, double angle) {
            // The angle is passed in degrees as given, with no conversion to radians on this side.
            self.checkZeltoError(self.impl->setElementMaterialAngle(element, toFloat(angle)));
        }),
        R"(Give a shell or beam element the angle of its material axes. A shell turns material axis 1
from its reference direction about the element's normal; a beam turns axes 2 and 3 from
the section's X and Y axes about the beam; both positive by the right-hand rule. Solids
and point masses take none (only 0).

Args:
    element (int): Element index
    angle (float): Material angle in degrees, 0 for none)",
        py::arg("element"), py::arg("angle"));

    cls.def(
        "clearMaterialOrientations",
        exclusive(+[](PyZELTO& self) {
            // The solver's list and the counter are reset together, so the next orientation added
            // gets index 0 again. Indices that a script kept from before no longer name the same
            // orientations.
            self.impl->clearMaterialOrientations();
            self.orientationCount = 0;
        }),
        "Clear material orientations; elements return to having none");

    // ---- Properties ---------------------------------------------------------------------
    cls.def(
        "addBeamProperty",
        exclusive(+[](PyZELTO& self, int material, const FloatArray& coords) {
            // Converted before the solver is called, so an exception from an unusable array leaves
            // the model and propertyCount untouched.
            std::vector<float> polyline = readPolyline(coords);
            // The size passed is the number of floats in the vector, not the number of section
            // points.
            self.checkZeltoError(
                self.impl->addBeamProperty(material, static_cast<int>(polyline.size()), polyline.data()));
            // One counter serves beams, shells, solids and point masses: a beam, a shell and a
            // solid property added in that order get 0, 1 and 2. Elements of every kind refer to
            // this common numbering.
            return self.propertyCount++;
        }),
        R"(Add beam property.

Args:
    material (int): Material index
    coords (ndarray): Section polyline, shape (N, 2): one outer loop and any holes, each
        closed by repeating its first point (see calculateBeamSectionProperties)

Returns:
    int: Index of the new property (properties of all kinds are numbered together from 0))",
        py::arg("material"), py::arg("coords"));

    cls.def(
        "addShellProperty",
        exclusive(+[](PyZELTO& self, int material, double thickness) {
            // As with materials, the result code is checked before the counter advances, so a
            // refused property uses up no index.
            self.checkZeltoError(self.impl->addShellProperty(material, toFloat(thickness)));
            return self.propertyCount++;
        }),
        R"(Add shell property.

Args:
    material (int): Material index
    thickness (float): Shell thickness (m)

Returns:
    int: Index of the new property (properties of all kinds are numbered together from 0))",
        py::arg("material"), py::arg("thickness"));

    cls.def(
        "addSolidProperty", exclusive(+[](PyZELTO& self, int material) {
            self.impl->addSolidProperty(material);
            return self.propertyCount++;
        }),
        R"(Add solid property.

Args:
    material (int): Material index

Returns:
    int: Index of the new property (properties of all kinds are numbered together from 0))",
        py::arg("material"));

    cls.def(
        "addPointMassProperty",
        exclusive(+[](PyZELTO& self, double mass, double Ixx, double Iyy, double Izz, double Ixy, double Ixz,
                      double Iyz) {
            // The solver would report a negative mass only at the next
            // analysis; the binding refuses it at once (a NaN passes).
            if (mass < 0.0) {
                // The test is made on the double, before it is narrowed, so even a tiny negative
                // value such as -1e-50, which single precision cannot hold, is refused. Zero
                // passes. The text comes from the solver's own error code, so it reads like the
                // message an analysis would give.
                throw ZeltoError(tarvolen_python::errorDescription(*self.impl, ZELTO::ERR_NEGATIVE_POINT_MASS));
            }
            // The moments come first and then the products in the order xy, xz, yz. All are plain
            // numbers of one type, so a changed order would compile and give a wrong tensor.
            self.impl->addPointMassProperty(toFloat(mass), toFloat(Ixx), toFloat(Iyy), toFloat(Izz), toFloat(Ixy),
                                            toFloat(Ixz), toFloat(Iyz));
            return self.propertyCount++;
        }),
        R"(Add point mass property.

The inertia values are the inertia tensor at the centre of gravity in the local axes of
the property (products default to 0).

Args:
    mass (float): Mass
    Ixx (float): Moment of inertia about local x
    Iyy (float): Moment of inertia about local y
    Izz (float): Moment of inertia about local z
    Ixy (float): Product of inertia xy
    Ixz (float): Product of inertia xz
    Iyz (float): Product of inertia yz

Returns:
    int: Index of the new property (properties of all kinds are numbered together from 0))",
        py::arg("mass"), py::arg("Ixx") = 0.0, py::arg("Iyy") = 0.0, py::arg("Izz") = 0.0, py::arg("Ixy") = 0.0,
        py::arg("Ixz") = 0.0, py::arg("Iyz") = 0.0);

    cls.def(
        "updateShellProperty",
        exclusive(+[](PyZELTO& self, int property, int material, double thickness) {
            // The property keeps its index and both of its values are replaced, so a caller who
            // wants to change only the thickness must pass the present material again.
            self.checkZeltoError(self.impl->updateShellProperty(property, material, toFloat(thickness)));
            return 0;
        }),
        R"(Update shell property values.

Args:
    property (int): Property index
    material (int): Material index
    thickness (float): Shell thickness (m)

Returns:
    int: 0)",
        py::arg("property"), py::arg("material"), py::arg("thickness"));

    cls.def(
        "updateSolidProperty",
        exclusive(+[](PyZELTO& self, int property, int material) {
            // The material is the only value a solid property holds in this interface; the index
            // and propertyCount stay as they are.
            self.checkZeltoError(self.impl->updateSolidProperty(property, material));
            return 0;
        }),
        R"(Update solid property material.

Args:
    property (int): Property index
    material (int): Material index

Returns:
    int: 0)",
        py::arg("property"), py::arg("material"));

    // ---- Nodes ----------------------------------------------------------------------------
    cls.def(
        "allocateNodes", exclusive(+[](PyZELTO& self, int numNodes) { self.impl->allocateNodes(numNodes); }),
        R"(Reserve memory for nodes added one at a time (speeds up addNode).

Args:
    numNodes (int): Number of nodes to reserve)",
        py::arg("numNodes"));

    cls.def(
        "addNode",
        exclusive(+[](PyZELTO& self, double x, double y, double z) {
            // The solver takes a node as three consecutive floats, so the coordinates are gathered
            // in a small array first.
            const float xyz[3] = {toFloat(x), toFloat(y), toFloat(z)};
            self.impl->addNode(xyz);
            // Must follow each successful addNode, because getNumNodes reads this count and does
            // not ask the solver. allocateNodes only reserves memory and so leaves it alone.
            ++self.numNodes;
        }),
        R"(Add a node (x, y, z)

Args:
    x (float): X coordinate
    y (float): Y coordinate
    z (float): Z coordinate)",
        py::arg("x"), py::arg("y"), py::arg("z"));

    cls.def(
        "storeNodes",
        exclusive(+[](PyZELTO& self, const FloatArray& xyz) {
            // The number of dimensions is tested first, since shape(1) exists only from two
            // dimensions on. A flat array of 3N values is refused, not reshaped.
            if (xyz.ndim() != 2 || xyz.shape(1) != 3) throw ZeltoError("xyz must be shape (N, 3)");
            // Keeps both the cast to int and the int index 3 * i + j below within range. The limit
            // is 2147483647 / 3 = 715827882 nodes; the last index is then 3 * 715827881 + 2 =
            // 2147483645, which still fits.
            if (xyz.shape(0) > INT32_MAX / 3) throw ZeltoError("xyz has more nodes than the solver can take");
            const auto n = static_cast<int>(xyz.shape(0));
            auto view = xyz.unchecked<2>();
            // Multiplied in size_t, so the length of the buffer is not computed in int.
            std::vector<float> coordinates(static_cast<std::size_t>(3) * static_cast<std::size_t>(n));
            // Packs the nodes as x0 y0 z0 x1 y1 z1 and so on: node 2's z coordinate lands at 3 * 2
            // + 2 = 8. Reading through the view gives the right element even when the NumPy array
            // is strided or stored by columns.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < 3; ++j) coordinates[static_cast<std::size_t>(3 * i + j)] = toFloat(view(i, j));
            self.impl->storeNodes(n, coordinates.data());
            // Assigned and not added, because the call replaces the nodes stored before. With 10
            // nodes present, storing 4 leaves a count of 4. An array of shape (0, 3) gives 0.
            self.numNodes = n;
        }),
        R"(Store all nodes at once (replaces the nodes added before).

Args:
    xyz (ndarray): Node coordinates, shape (N, 3))",
        py::arg("xyz"));

    // Answers from the wrapper's own counter, so it is right only while every method that changes
    // the nodes updates numNodes.
    cls.def("getNumNodes", exclusive(+[](PyZELTO& self) { return self.numNodes; }), "Get number of nodes.");

    // ---- Elements ---------------------------------------------------------------------------
    cls.def(
        "addBeamElement",
        exclusive(+[](PyZELTO& self, int property, const NodeIndices& nodeIndices, const FloatArray& upVector) {
            // Both arrays are read and checked before the solver is called, so a bad one adds no
            // element and leaves numElements unchanged.
            std::vector<int> nodes = readNodeIndices(nodeIndices, 2);
            std::array<float, 3> up{};
            if (!readVector3(upVector, up)) throw ZeltoError("upVector must be shape (3,)");
            self.impl->addBeamElement(property, nodes.data(), up.data());
            ++self.numElements;
        }),
        R"(Add beam element.

Args:
    property (int): Property index
    nodeIndices (array): Node indices [n0, n1]
    upVector (array): Vector of the section's vertical direction [ux, uy, uz])",
        py::arg("property"), py::arg("nodeIndices"), py::arg("upVector"));

    // The template argument must agree with the number of indices that the solver method reads
    // through its pointer; the type of the method pointer is the same for all five, so the
    // compiler cannot catch a wrong N.
    bindNodeListElement<3>(cls, "addTriaElement", &ZELTO::IZelto::addTriaElement, "Add triangular shell element.",
                           "Node indices [n0, n1, n2]");
    bindNodeListElement<4>(cls, "addQuadElement", &ZELTO::IZelto::addQuadElement,
                           "Add quadrilateral shell element.", "Node indices [n0, n1, n2, n3]");
    // Takes 4 nodes like the quad above, so only the method pointer tells the two apart.
    bindNodeListElement<4>(cls, "addTetraElement", &ZELTO::IZelto::addTetraElement, "Add tetrahedral solid element.",
                           "Node indices [n0, n1, n2, n3]");
    bindNodeListElement<8>(cls, "addHexaElement", &ZELTO::IZelto::addHexaElement, "Add hexahedral solid element.",
                           "Node indices [n0..n7]");
    bindNodeListElement<6>(cls, "addWedgeElement", &ZELTO::IZelto::addWedgeElement,
                           "Add wedge (triangular prism) solid element.",
                           "Node indices [n0..n5]: bottom triangle, then top triangle");

    cls.def(
        "addPointMassElement",
        exclusive(+[](PyZELTO& self, int property, int node, py::object rotation) {
            if (rotation.is_none()) {
                // A null pointer tells the solver that no rotation was given; no identity matrix
                // is built in its place.
                self.impl->addPointMassElement(property, node, nullptr);
            } else {
                // NumPy's own error propagates when it cannot convert the object.
                py::array_t<double, py::array::c_style | py::array::forcecast> matrix(rotation);
                // Only the total size and at least one dimension are required, so a flat array of
                // 9 values is accepted as well as a 3x3 matrix.
                if (matrix.ndim() < 1 || matrix.size() != 9) throw ZeltoError("rotation must be a 3x3 matrix");
                // Reading the values in one run is valid because the array type above asks for
                // c_style: NumPy copies a transposed or strided matrix into row order first.
                // values[3] is therefore row 1, column 0.
                const double* values = matrix.data();
                float rowMajor[9];
                for (int i = 0; i < 9; ++i) rowMajor[i] = toFloat(values[i]);
                self.impl->addPointMassElement(property, node, rowMajor);
            }
            // Reached by both branches, with and without a rotation; the exceptions above leave
            // before it, so a refused matrix is not counted.
            ++self.numElements;
        }),
        R"(Add point mass element.

Args:
    property (int): Point mass property index
    node (int): Node index
    rotation (ndarray, optional): 3x3 rotation from the property's local axes to global axes)",
        py::arg("property"), py::arg("node"), py::arg("rotation") = py::none());

    // Covers elements of all kinds, beams and point masses included, as each adder raises the same
    // counter.
    cls.def("getNumElements", exclusive(+[](PyZELTO& self) { return self.numElements; }), "Get number of elements.");

    // ---- Constraints ---------------------------------------------------------------------------
    cls.def(
        "addConstraint",
        exclusive(+[](PyZELTO& self, int node, int dof) {
            // Node and DOF go on unchecked, and the wrapper keeps no count of constraints.
            self.checkZeltoError(self.impl->addConstraint(node, dof));
            return 0;
        }),
        R"(Add constraint to nodal DOF.

Args:
    node (int): Node index
    dof (int): DOF index (0-5: Tx,Ty,Tz,Rx,Ry,Rz)

Returns:
    int: 0)",
        py::arg("node"), py::arg("dof"));
}

// Registers the methods that empty the model, as a whole or one kind of item at a time, and the
// one that releases the matrices. Where the wrapper keeps a counter for a kind, it is set to zero
// in the same call as the solver's list, so numbering starts again from 0 in both.
void bindClearMethods(ZeltoClass& cls) {
    cls.def(
        "clear",
        exclusive(+[](PyZELTO& self) {
            // Goes through every kind of model data, and each of the wrapper's five counters is
            // reset as well. A new kind of model item needs its clear call here, with its counter
            // if it has one, or it would survive into the next model.
            ZELTO::IZelto& z = *self.impl;
            z.clearMaterials();
            self.materialCount = 0;
            z.clearMaterialOrientations();
            self.orientationCount = 0;
            z.clearProperties();
            self.propertyCount = 0;
            z.clearNodes();
            z.clearElements();
            z.clearConstraints();
            z.clearMpcs();
            z.clearLoad();
            self.numNodes = 0;
            self.numElements = 0;
        }),
        "Clear all data");
    cls.def(
        "clearMaterials",
        exclusive(+[](PyZELTO& self) {
            // Clears only the materials: propertyCount is untouched, and properties keep the
            // material indices they were given, so materials added afterwards should follow the
            // same order or the properties should be rebuilt too.
            self.impl->clearMaterials();
            self.materialCount = 0;
        }),
        "Clear materials");
    cls.def(
        "clearProperties",
        exclusive(+[](PyZELTO& self) {
            // Resets the numbering for all kinds of property at once, since they share one
            // counter.
            self.impl->clearProperties();
            self.propertyCount = 0;
        }),
        "Clear properties");
    cls.def(
        "clearNodes",
        exclusive(+[](PyZELTO& self) {
            // Only the nodes and their count are reset by this method; numElements keeps its
            // value, so a script that wants a new mesh calls clearElements as well, or clear for
            // everything.
            self.impl->clearNodes();
            self.numNodes = 0;
        }),
        "Clear nodes");
    cls.def(
        "clearElements",
        exclusive(+[](PyZELTO& self) {
            // Beams, shells, solids and point masses go together, as they share one list and one
            // count.
            self.impl->clearElements();
            self.numElements = 0;
        }),
        "Clear elements");
    // Constraints, multi-point constraints and loads have no counter in the wrapper, so these
    // three methods only pass the call on.
    cls.def("clearConstraints", exclusive(+[](PyZELTO& self) { self.impl->clearConstraints(); }),
            "Clear constraints");
    cls.def("clearMpcs", exclusive(+[](PyZELTO& self) { self.impl->clearMpcs(); }), "Clear multi-point constraints");
    cls.def("clearLoad", exclusive(+[](PyZELTO& self) { self.impl->clearLoad(); }), "Clear loads");
    // Changes none of the wrapper's counters: the indices handed out so far and the node and
    // element counts stay as they were.
    cls.def("releaseMatrices", exclusive(+[](PyZELTO& self) { self.impl->releaseMatrices(); }),
            tarvolen_python::kReleaseMatricesDoc);
}

}  // namespace zelto_python
