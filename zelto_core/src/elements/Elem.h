// The element and property framework of the solver.
//
// Every finite element is an object of a class derived from Elem, every
// property one of a class derived from Property. The solver object owns both in
// lists kept in the order of addition and reaches them only through the virtual
// operations declared here:
//   - element preprocessing calls Elem::prepare (one thread, list order);
//   - equation numbering reads getDofNode/getDofNodalDof and hands back the
//     equation numbers through setDofEquations;
//   - load assembly asks for face nodes, face geometry and face pressure loads;
//   - matrix assembly asks for the stiffness, mass and geometric stiffness and
//     adds the load stiffness of face pressures, from several threads at once
//     (one element per thread): those operations are const, keep no shared
//     scratch and write only their output matrix;
//   - the result queries ask for stresses.
//
// Element DOF order: node by node, and within a node the nodal DOFs 0, 1, ...
// (0..2 translations x, y, z; 3..5 rotations about x, y, z). Element matrices
// are numDofs x numDofs DenseMatrix records in global axes.
//
// Strain and stress vectors and 6x6 material matrices inside the solver are in
// the Voigt order 11, 22, 33, 23, 13, 12 with engineering shear strains; every
// stress handed out is in the order 11, 22, 33, 12, 13, 23.
#pragma once

#include <array>
#include <vector>

#include "DenseMatrix.h"
#include "zelto/ZeltoCore.h"

namespace ZELTO {

struct MaterialRecord;

// Element kinds (Elem::type).
enum class ElemType : int { Beam = 0, Tria = 1, Quad = 2, Tetra = 3, Hexa = 4, Wedge = 5, PointMass = 6 };

// Largest number of element DOFs and of element nodes of any class.
constexpr int kMaxElemDofs = 24;
constexpr int kMaxElemNodes = 8;

// ---- Properties --------------------------------------------------------------

// A property ties a material to the data an element needs beyond its nodes.
class Property {
public:
    explicit Property(int material) : material(material) {}
    virtual ~Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Binds the property to its material record and computes what the
    // elements read. `materialRecord` is the record of Property::material; a
    // point mass property (which has no material) accepts null. Returns 0 or
    // an error code.
    virtual ZELTO_ERROR prepare(const MaterialRecord* materialRecord) = 0;

    int material = 0;                                // index of the material
    const MaterialRecord* materialRecord = nullptr;  // set by prepare
    int status = 0;
};

// ---- Elements ----------------------------------------------------------------

class Elem {
public:
    // `nodes` holds `numNodes` global node indices (copied).
    Elem(ElemType type, int property, int numNodes, int dofsPerNode, const int* nodes);
    virtual ~Elem() = default;
    Elem(const Elem&) = delete;
    Elem& operator=(const Elem&) = delete;

    // Stores the property and the solver's node coordinate array (node n at
    // 3n..3n+2) of `numNodes` nodes, checks the element's node indices against
    // it (26 for an index outside 0..numNodes-1), sets up the material matrix,
    // computes and checks the geometry. A failure is stored in Elem::status and
    // returned: 5 (property not prepared), 19 (property of another class),
    // 20 to 23, 26, 65 or a section code (beams).
    virtual ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) = 0;

    virtual int getNumNodes() const { return numNodes_; }
    // 3 or 4 for solids and shells (no range test), 0 for beams and point masses.
    virtual int getNumFaceNodes(int face) const = 0;
    // Global node index of an element DOF.
    virtual int getDofNode(int elementDof) const { return nodes[elementDof / dofsPerNode_]; }
    // Nodal DOF (0..5) of an element DOF.
    virtual int getDofNodalDof(int elementDof) const { return elementDof % dofsPerNode_; }
    // Copies numDofs equation numbers (-1: no equation of its own).
    virtual void setDofEquations(const int* eq);

    // Global node indices of a face (three for a triangle, the fourth then -1
    // where the class writes four). 24 for a face outside the class's range;
    // beams and point masses return 0 and write nothing.
    virtual ZELTO_ERROR getFaceNodes(int face, int faceNodes[4]) const;
    // Unit normal (out of a solid) and area of a face: 24 bad face, 22 degenerate.
    virtual ZELTO_ERROR getFaceGeometry(int face, float normal[3], float* area) const;
    // Nodal forces (global axes, face node order) of a uniform pressure acting
    // against the face normal. distribution: PRESSURE_DISTRIBUTION_TYPE.
    virtual ZELTO_ERROR getFacePressureLoads(int face, float pressure, float forces[4][3], int distribution);

    virtual void computeStiffnessMatrix(DenseMatrix& K) const = 0;
    virtual void computeMassMatrix(DenseMatrix& M) const = 0;
    // Initial-stress stiffness of the stresses of the element displacements
    // `displacements` (numDofs values, element DOF order, global axes).
    virtual void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const = 0;
    virtual float getMaxVonMisesStress(const double* displacements) const = 0;
    virtual int getNumStressPoints() const = 0;
    // Six components per stress point in the order 11, 22, 33, 12, 13, 23;
    // `out` holds 6 * getNumStressPoints() floats. False for a point mass.
    virtual bool computeStresses(const double* displacements, bool atNodes, float* out) const = 0;

    // ---- Shared helpers --------------------------------------------------------
    // The 6x6 solid material matrix in global axes (an orthotropic material is
    // turned by the element's orientation).
    void computeSolidMaterialMatrix(const MaterialRecord& material);
    // The 3x3 plane-stress matrix (order 11, 22, 12) in the element axes
    // `elementAxes` (rows; row 3 the shell normal) and membraneModulus.
    // 0, or 65 when material axis 1 is normal to the shell.
    ZELTO_ERROR computeShellMaterialMatrix(const MaterialRecord& material, const double elementAxes[9]);
    // Nodal forces of a uniform pressure on the face with the global node
    // indices `faceNodes` (the fourth -1 for a triangle). 0, 21 or 22.
    ZELTO_ERROR computeFacePressureLoads(const int faceNodes[4], float pressure, float forces[4][3],
                                         int distribution);
    // Adds the load stiffness of a pressure on `face` (the derivative of the
    // follower pressure loads with respect to the node positions, symmetric
    // part) to KG. 0, or 24 for a bad face. Beams and point masses add nothing.
    ZELTO_ERROR addPressureLoadStiffness(int face, float pressure, int distribution, DenseMatrix& KG) const;

    // Coordinates of global node `node` from nodeXyz.
    const float* nodeCoordinates(int node) const { return nodeXyz + 3 * static_cast<long long>(node); }

    // ---- Data --------------------------------------------------------------------
    ElemType type;
    const float* nodeXyz = nullptr;  // the solver's node coordinates, set by prepare
    int property;                    // index of the element's property
    int numDofs;
    int equations[kMaxElemDofs] = {};  // equation of each element DOF, -1 for none
    int status = 0;                    // last error code stored by prepare or a face load
    int orientation = -1;              // material orientation index, -1 for none
    const double* orientationAxes = nullptr;  // rows: material axes 1..3 (global), or null
    float materialAngle = 0.0f;               // degrees (shells and beams)
    const double* materialMatrix = nullptr;   // 6x6 solid or 3x3 plane-stress matrix in use
    std::vector<double> ownMaterialMatrix;    // this element's rotated material matrix, if any
    double membraneModulus = 0.0;             // shells: in-plane reference Young's modulus
    int nodes[kMaxElemNodes] = {};            // global node indices (getNumNodes() of them)

protected:
    // First step of every prepare: stores the coordinate array, checks the
    // node indices (26) and returns the property cast to the class's property
    // type, or null with status set (19 wrong class or no property, 5 no material).
    template <class P>
    const P* beginPrepare(const Property* property, const float* xyz, int numNodes, bool needsMaterial,
                          ZELTO_ERROR& code);
    // Stores `code` in status and returns it.
    ZELTO_ERROR fail(ZELTO_ERROR code) {
        status = code;
        return code;
    }
    ZELTO_ERROR checkNodeIndices(const float* xyz, int numNodes);

    int numNodes_;
    int dofsPerNode_;
    // Faces as element-local node positions (-1 as the fourth of a triangle);
    // set by the solid and shell classes.
    const int (*faceTable_)[4] = nullptr;
    int numFaces_ = 0;
};

template <class P>
const P* Elem::beginPrepare(const Property* prop, const float* xyz, int numNodes, bool needsMaterial,
                            ZELTO_ERROR& code) {
    code = checkNodeIndices(xyz, numNodes);
    if (code != ERR_NONE) return nullptr;
    const P* typed = dynamic_cast<const P*>(prop);
    if (typed == nullptr) {
        code = fail(ERR_PROPERTY_DOES_NOT_EXIST);
        return nullptr;
    }
    if (needsMaterial && typed->materialRecord == nullptr) {
        code = fail(ERR_MATERIAL_DOES_NOT_EXIST);
        return nullptr;
    }
    return typed;
}

// ---- Free helpers ----------------------------------------------------------------

// Unit normal and area of a face by the cross product of its diagonals
// (single precision). corners[3] null for a triangle. 0, or 22 when the
// diagonals' cross product is below the smallest normal float (normal and area
// then hold the raw vector and its length).
ZELTO_ERROR computeFaceAreaNormal(const float* const corners[4], float normal[3], float* area);

// K := T^T K T for n x n row-major matrices, n <= 24.
void transformElementMatrix(int n, const double* T, double* K);

// ---- Integration tables ------------------------------------------------------------
// 2x2 and 2x2x2 Gauss rules, all weights 1, computed at compile time.

constexpr double kGauss = 0.57735026918962576451;  // 1/sqrt(3)

// Bilinear functions of a 4-node face, nodes at (-1,-1), (1,-1), (1,1), (-1,1);
// points in the order (-g,-g), (g,-g), (g,g), (-g,g).
struct QuadGaussPoint {
    double xi, eta;
    double N[4];
    double dNdXi[4];
    double dNdEta[4];
};
// The same points and functions with the 4x4 product N^T N (shell mass, loads).
struct QuadShellGaussPoint {
    double xi, eta;
    double N[4];
    double NtN[16];
    double dNdXi[4];
    double dNdEta[4];
};
// Trilinear functions of the 8-node brick; points 0-3 at zeta = +g with
// (xi, eta) = (-g,-g), (g,-g), (g,g), (-g,g), points 4-7 the same at zeta = -g.
struct HexaGaussPoint {
    double xi, eta, zeta;
    double N[8];
    double NtN[64];
    double dN[3][8];  // rows d/dxi, d/deta, d/dzeta
};
// The wedge as a brick collapsed at eta = +1; the same eight points.
struct WedgeGaussPoint {
    double xi, eta, zeta;
    double N[6];
    double NtN[36];
    double dN[3][6];
};

namespace detail {
constexpr double kQuadNodeXi[4] = {-1, 1, 1, -1};
constexpr double kQuadNodeEta[4] = {-1, -1, 1, 1};
constexpr double kHexaNodeXi[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
constexpr double kHexaNodeEta[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
constexpr double kHexaNodeZeta[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
constexpr double kPointXi[4] = {-kGauss, kGauss, kGauss, -kGauss};
constexpr double kPointEta[4] = {-kGauss, -kGauss, kGauss, kGauss};

constexpr std::array<QuadGaussPoint, 4> makeQuadTable() {
    std::array<QuadGaussPoint, 4> t{};
    for (int p = 0; p < 4; ++p) {
        const double xi = kPointXi[p], eta = kPointEta[p];
        t[p].xi = xi;
        t[p].eta = eta;
        for (int a = 0; a < 4; ++a) {
            t[p].N[a] = (1 + xi * kQuadNodeXi[a]) * (1 + eta * kQuadNodeEta[a]) / 4;
            t[p].dNdXi[a] = kQuadNodeXi[a] * (1 + eta * kQuadNodeEta[a]) / 4;
            t[p].dNdEta[a] = (1 + xi * kQuadNodeXi[a]) * kQuadNodeEta[a] / 4;
        }
    }
    return t;
}

constexpr std::array<QuadShellGaussPoint, 4> makeQuadShellTable() {
    std::array<QuadShellGaussPoint, 4> t{};
    const auto q = makeQuadTable();
    for (int p = 0; p < 4; ++p) {
        t[p].xi = q[p].xi;
        t[p].eta = q[p].eta;
        for (int a = 0; a < 4; ++a) {
            t[p].N[a] = q[p].N[a];
            t[p].dNdXi[a] = q[p].dNdXi[a];
            t[p].dNdEta[a] = q[p].dNdEta[a];
            for (int b = 0; b < 4; ++b) t[p].NtN[4 * a + b] = q[p].N[a] * q[p].N[b];
        }
    }
    return t;
}

constexpr std::array<HexaGaussPoint, 8> makeHexaTable() {
    std::array<HexaGaussPoint, 8> t{};
    for (int p = 0; p < 8; ++p) {
        const double xi = kPointXi[p % 4], eta = kPointEta[p % 4], zeta = p < 4 ? kGauss : -kGauss;
        t[p].xi = xi;
        t[p].eta = eta;
        t[p].zeta = zeta;
        for (int a = 0; a < 8; ++a) {
            const double fx = 1 + xi * kHexaNodeXi[a], fy = 1 + eta * kHexaNodeEta[a],
                         fz = 1 + zeta * kHexaNodeZeta[a];
            t[p].N[a] = fx * fy * fz / 8;
            t[p].dN[0][a] = kHexaNodeXi[a] * fy * fz / 8;
            t[p].dN[1][a] = fx * kHexaNodeEta[a] * fz / 8;
            t[p].dN[2][a] = fx * fy * kHexaNodeZeta[a] / 8;
        }
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) t[p].NtN[8 * a + b] = t[p].N[a] * t[p].N[b];
    }
    return t;
}

constexpr std::array<WedgeGaussPoint, 8> makeWedgeTable() {
    std::array<WedgeGaussPoint, 8> t{};
    for (int p = 0; p < 8; ++p) {
        const double xi = kPointXi[p % 4], eta = kPointEta[p % 4], zeta = p < 4 ? kGauss : -kGauss;
        t[p].xi = xi;
        t[p].eta = eta;
        t[p].zeta = zeta;
        const double zs[2] = {1 - zeta, 1 + zeta};
        for (int layer = 0; layer < 2; ++layer) {
            const double fz = zs[layer], dfz = layer == 0 ? -1.0 : 1.0;
            const int a0 = 3 * layer;
            // Brick corners 0 and 1 of the layer, and the collapsed corners 2+3.
            t[p].N[a0 + 0] = (1 - xi) * (1 - eta) * fz / 8;
            t[p].N[a0 + 1] = (1 + xi) * (1 - eta) * fz / 8;
            t[p].N[a0 + 2] = (1 + eta) * fz / 4;
            t[p].dN[0][a0 + 0] = -(1 - eta) * fz / 8;
            t[p].dN[0][a0 + 1] = (1 - eta) * fz / 8;
            t[p].dN[0][a0 + 2] = 0;
            t[p].dN[1][a0 + 0] = -(1 - xi) * fz / 8;
            t[p].dN[1][a0 + 1] = -(1 + xi) * fz / 8;
            t[p].dN[1][a0 + 2] = fz / 4;
            t[p].dN[2][a0 + 0] = dfz * (1 - xi) * (1 - eta) / 8;
            t[p].dN[2][a0 + 1] = dfz * (1 + xi) * (1 - eta) / 8;
            t[p].dN[2][a0 + 2] = dfz * (1 + eta) / 4;
        }
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) t[p].NtN[6 * a + b] = t[p].N[a] * t[p].N[b];
    }
    return t;
}
}  // namespace detail

inline constexpr std::array<QuadGaussPoint, 4> quadGaussTable = detail::makeQuadTable();
inline constexpr std::array<QuadShellGaussPoint, 4> quadShellGaussTable = detail::makeQuadShellTable();
inline constexpr std::array<HexaGaussPoint, 8> hexaGaussTable = detail::makeHexaTable();
inline constexpr std::array<WedgeGaussPoint, 8> wedgeGaussTable = detail::makeWedgeTable();

}  // namespace ZELTO
