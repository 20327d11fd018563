/*
 * Gives the finite element classes their common machinery: node checks, face geometry, pressure
 * loads with their load stiffness, material matrices and the T^T K T product. Preparation has to
 * come first, because checkNodeIndices stores the coordinate pointer that the face routines later
 * read through nodeCoordinates. Face queries turn a local face number into global nodes through
 * faceTable_ and then work on the coordinates alone. The material routines leave materialMatrix
 * pointing either at the shared material record or at this element's own rotated copy. The load
 * stiffness mirrors the two pressure distributions of computeFacePressureLoads, so a change to one
 * formula needs the matching change in the other.
 */
#include "elements/Elem.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Zelto.h"
#include "elements/MathHelpers.h"

namespace ZELTO {

// The loop over nodes has no bound check, so numNodes must not exceed kMaxElemNodes, and numNodes
// * dofsPerNode must not exceed kMaxElemDofs. A null elementNodes leaves the indices at -1, which
// checkNodeIndices later rejects.
Elem::Elem(ElemType type, int property, int numNodes, int dofsPerNode, const int* elementNodes)
    : type(type), property(property), numDofs(numNodes * dofsPerNode), numNodes_(numNodes), dofsPerNode_(dofsPerNode) {
    std::fill(std::begin(equations), std::end(equations), -1);
    for (int i = 0; i < numNodes; ++i) nodes[i] = elementNodes != nullptr ? elementNodes[i] : -1;
}

// eq must hold at least numDofs values; entries past numDofs keep the -1 set by the constructor.
void Elem::setDofEquations(const int* eq) {
    for (int i = 0; i < numDofs; ++i) equations[i] = eq[i];
}

ZELTO_ERROR Elem::checkNodeIndices(const float* xyz, int numNodes) {
    nodeXyz = xyz;
    // A null coordinate array is reported as a missing node, and this applies to point masses too
    // because the test comes before their early return.
    for (int i = 0; i < numNodes_; ++i)
        if (nodes[i] < 0 || nodes[i] >= numNodes || xyz == nullptr) return fail(ERR_NODE_DOES_NOT_EXIST);
    if (type == ElemType::PointMass) return ERR_NONE;  // its coordinates are never read
    // A node at an infinite or undefined position makes the element degenerate.
    for (int i = 0; i < numNodes_; ++i) {
        const float* x = nodeCoordinates(nodes[i]);
        if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) {
            // The error code follows the dimension of the element: length for beams, area for
            // shells. The default is left with the solids, since point masses have already
            // returned.
            switch (type) {
                case ElemType::Beam: return fail(ERR_ELEMENT_ZERO_LENGTH);
                case ElemType::Tria:
                case ElemType::Quad: return fail(ERR_ELEMENT_ZERO_AREA);
                default: return fail(ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
            }
        }
    }
    return ERR_NONE;
}

// ---- Faces ---------------------------------------------------------------------

ZELTO_ERROR Elem::getFaceNodes(int face, int faceNodes[4]) const {
    // Success without writing faceNodes: a caller must ask getNumFaceNodes before it reads them,
    // as addPressureLoadStiffness does.
    if (numFaces_ == 0) return ERR_NONE;
    // The unsigned casts let one comparison reject both ends of the range: face -1 turns into a
    // huge value and fails like a face that is too large.
    if (static_cast<unsigned>(face) >= static_cast<unsigned>(numFaces_)) return ERR_ELEMENT_FACE_DOES_NOT_EXIST;
    const int count = faceTable_[face][3] < 0 ? 3 : 4;
    for (int a = 0; a < count; ++a) faceNodes[a] = nodes[faceTable_[face][a]];
    if (count == 3) faceNodes[3] = -1;
    return ERR_NONE;
}

ZELTO_ERROR Elem::getFaceGeometry(int face, float normal[3], float* area) const {
    if (numFaces_ == 0) return ERR_ELEMENT_ZERO_AREA;
    if (static_cast<unsigned>(face) >= static_cast<unsigned>(numFaces_)) return ERR_ELEMENT_FACE_DOES_NOT_EXIST;
    const float* corners[4] = {nullptr, nullptr, nullptr, nullptr};
    // A triangle's fourth corner stays null, which is how computeFaceAreaNormal recognises a
    // triangle.
    for (int a = 0; a < 4; ++a)
        if (faceTable_[face][a] >= 0) corners[a] = nodeCoordinates(nodes[faceTable_[face][a]]);
    return computeFaceAreaNormal(corners, normal, area);
}

// The two range errors are returned without touching status, while errors found in
// computeFacePressureLoads are also stored there.
ZELTO_ERROR Elem::getFacePressureLoads(int face, float pressure, float forces[4][3], int distribution) {
    if (numFaces_ == 0) return ERR_ELEMENT_ZERO_AREA;
    if (static_cast<unsigned>(face) >= static_cast<unsigned>(numFaces_)) return ERR_ELEMENT_FACE_DOES_NOT_EXIST;
    int faceNodes[4] = {-1, -1, -1, -1};
    for (int a = 0; a < 4; ++a)
        if (faceTable_[face][a] >= 0) faceNodes[a] = nodes[faceTable_[face][a]];
    return computeFacePressureLoads(faceNodes, pressure, forces, distribution);
}

ZELTO_ERROR computeFaceAreaNormal(const float* const corners[4], float normal[3], float* area) {
    const float* c0 = corners[0];
    const float* c1 = corners[1];
    const float* c2 = corners[2];
    // For a triangle the second diagonal becomes the edge from corner 1 to corner 2, so the same
    // cross product serves both shapes.
    const float* c3 = corners[3] != nullptr ? corners[3] : corners[2];
    const float d1[3] = {c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
    const float d2[3] = {c3[0] - c1[0], c3[1] - c1[1], c3[2] - c1[2]};
    // The length of this vector is twice the face area. For the unit square (0,0,0), (1,0,0),
    // (1,1,0), (0,1,0), d1 = (1,1,0) and d2 = (-1,1,0) give v = (0,0,2), hence area 1 and normal
    // +z. Reversing the corner order flips the normal.
    const float v[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
    const float L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length also lands here; isfinite catches
    // squares that overflow to infinity.
    if (!(L >= std::numeric_limits<float>::min()) || !std::isfinite(L)) {
        for (int i = 0; i < 3; ++i) normal[i] = v[i];
        *area = L;
        return ERR_ELEMENT_ZERO_AREA;
    }
    for (int i = 0; i < 3; ++i) normal[i] = v[i] / L;
    *area = L * 0.5f;
    return ERR_NONE;
}

ZELTO_ERROR Elem::computeFacePressureLoads(const int faceNodes[4], float pressure, float forces[4][3],
                                           int distribution) {
    // For a triangle, three rows of forces are written and the fourth is left as the caller passed
    // it.
    const int k = faceNodes[3] < 0 ? 3 : 4;
    const float* X[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int a = 0; a < k; ++a) X[a] = nodeCoordinates(faceNodes[a]);

    // Triangles skip this branch whatever the distribution, because the integrals of their linear
    // functions are equal thirds of the area, which the code below already gives.
    if (distribution != 0 && k == 4) {
        // Shape-function weighting: each node takes the integral of its
        // bilinear function over the face, measured in the face's own plane.
        float ex[3] = {X[1][0] - X[0][0], X[1][1] - X[0][1], X[1][2] - X[0][2]};
        const float lx = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
        if (!(lx > 0.0f)) return fail(ERR_ELEMENT_ZERO_LENGTH);
        for (float& v : ex) v /= lx;
        const float d3[3] = {X[3][0] - X[0][0], X[3][1] - X[0][1], X[3][2] - X[0][2]};
        // The plane is set by the edges from node 0 to nodes 1 and 3. On a warped face node 2 has
        // no influence on the normal, and its offset from the plane is dropped when it is
        // projected.
        float n[3] = {ex[1] * d3[2] - ex[2] * d3[1], ex[2] * d3[0] - ex[0] * d3[2], ex[0] * d3[1] - ex[1] * d3[0]};
        const float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(ln > 0.0f)) return fail(ERR_ELEMENT_ZERO_LENGTH);
        for (float& v : n) v /= ln;
        // n x ex completes a right-handed in-plane frame, so det below is positive for a convex
        // face.
        const float ey[3] = {n[1] * ex[2] - n[2] * ex[1], n[2] * ex[0] - n[0] * ex[2], n[0] * ex[1] - n[1] * ex[0]};
        double x[4], y[4];
        // Coordinates are taken relative to node 0.
        const float x0e = X[0][0] * ex[0] + X[0][1] * ex[1] + X[0][2] * ex[2];
        const float y0e = X[0][0] * ey[0] + X[0][1] * ey[1] + X[0][2] * ey[2];
        for (int a = 0; a < 4; ++a) {
            x[a] = static_cast<double>(X[a][0] * ex[0] + X[a][1] * ex[1] + X[a][2] * ex[2] - x0e);
            y[a] = static_cast<double>(X[a][0] * ey[0] + X[a][1] * ey[1] + X[a][2] * ey[2] - y0e);
        }
        double s[4] = {0, 0, 0, 0};
        for (const QuadGaussPoint& gp : quadGaussTable) {
            double xXi = 0, xEta = 0, yXi = 0, yEta = 0;
            for (int a = 0; a < 4; ++a) {
                xXi += gp.dNdXi[a] * x[a];
                xEta += gp.dNdEta[a] * x[a];
                yXi += gp.dNdXi[a] * y[a];
                yEta += gp.dNdEta[a] * y[a];
            }
            // The Gauss weights are 1, so det * N[a] is the whole contribution of a point. A unit
            // square has det = 0.25 and each N[a] sums to 1 over the four points, so pressure 1
            // gives s = -0.25 per node. The minus sign makes pressure push against n.
            const double det = xXi * yEta - xEta * yXi;
            for (int a = 0; a < 4; ++a) s[a] -= pressure * det * gp.N[a];
        }
        for (int a = 0; a < 4; ++a)
            for (int i = 0; i < 3; ++i) forces[a][i] = static_cast<float>(n[i] * s[a]);
        return ERR_NONE;
    }

    float normal[3], area;
    const ZELTO_ERROR code = computeFaceAreaNormal(X, normal, &area);
    // Status is overwritten here on success as well, not just on failure.
    status = code;
    if (code != ERR_NONE) return code;
    const float share = area * pressure / static_cast<float>(k);
    for (int a = 0; a < k; ++a)
        for (int i = 0; i < 3; ++i) forces[a][i] = -normal[i] * share;
    return ERR_NONE;
}

namespace {
// B += w [v]x for the 3x3 block at (row 3a, column 3b) of the 12x12 matrix B.
void addSkew(double* B, int a, int b, double w, const double v[3]) {
    // The row stride stays 12 for triangles too, whose fourth node block is simply left at zero.
    // The block applied to a displacement u yields w (v x u).
    double* r0 = B + (3 * a) * 12 + 3 * b;
    double* r1 = r0 + 12;
    double* r2 = r1 + 12;
    r0[1] -= w * v[2];
    r0[2] += w * v[1];
    r1[0] += w * v[2];
    r1[2] -= w * v[0];
    r2[0] -= w * v[1];
    r2[1] += w * v[0];
}
}  // namespace

// Reports errors by return value and leaves status alone, which keeps the method const for
// concurrent matrix assembly.
ZELTO_ERROR Elem::addPressureLoadStiffness(int face, float pressure, int distribution, DenseMatrix& KG) const {
    int faceNodes[4] = {-1, -1, -1, -1};
    const ZELTO_ERROR code = getFaceNodes(face, faceNodes);
    if (code != ERR_NONE) return code;
    const int k = getNumFaceNodes(face);
    // Elements without faces reach this point with faceNodes unwritten, and leave KG unchanged.
    if (k <= 0) return ERR_NONE;
    double X[4][3] = {};
    for (int a = 0; a < k; ++a)
        for (int i = 0; i < 3; ++i) X[a][i] = nodeCoordinates(faceNodes[a])[i];

    double B[144] = {};
    const double p = pressure;
    if (distribution != 0 && k != 3) {
        for (const QuadGaussPoint& gp : quadGaussTable) {
            double xXi[3] = {}, xEta[3] = {};
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 3; ++i) {
                    xXi[i] += gp.dNdXi[c] * X[c][i];
                    xEta[i] += gp.dNdEta[c] * X[c][i];
                }
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) {
                    double v[3];
                    // The area vector is xXi x xEta. Moving node b by u changes it by dNdXi[b] u x
                    // xEta + dNdEta[b] xXi x u, which equals v x u with this v. The load is -p
                    // N[a] times the area vector and stiffness is minus its derivative, so the
                    // factor p N[a] enters with a plus sign.
                    for (int i = 0; i < 3; ++i) v[i] = gp.dNdEta[b] * xXi[i] - gp.dNdXi[b] * xEta[i];
                    addSkew(B, a, b, gp.N[a] * p, v);
                }
        }
    } else {
        double d1[3], d2[3];
        for (int i = 0; i < 3; ++i) {
            d1[i] = X[2][i] - X[0][i];
            d2[i] = (k == 4 ? X[3][i] : X[2][i]) - X[1][i];
        }
        // Each node carries -c (d1 x d2). Since d1 = X2 - X0 and d2 = X3 - X1, nodes 0 and 2 vary
        // d1 and get +d2 and -d2, while nodes 1 and 3 vary d2 and get -d1 and +d1. In a triangle
        // node 2 also ends d2, so the last term goes into its column as a second addition.
        const double c = 0.5 * p / k;
        for (int a = 0; a < k; ++a) {
            addSkew(B, a, 0, c, d2);
            addSkew(B, a, 1, -c, d1);
            addSkew(B, a, 2, -c, d2);
            if (k == 4)
                addSkew(B, a, 3, c, d1);
            else
                addSkew(B, a, 2, c, d1);
        }
    }

    // Element DOFs are found through the virtual queries rather than by arithmetic, so a class
    // that overrides the DOF order still works. The map is completed before KG is touched, so a
    // failed lookup adds nothing.
    int dof[4][3];
    for (int a = 0; a < k; ++a)
        for (int i = 0; i < 3; ++i) {
            dof[a][i] = -1;
            for (int l = 0; l < numDofs; ++l)
                if (getDofNode(l) == faceNodes[a] && getDofNodalDof(l) == i) {
                    dof[a][i] = l;
                    break;
                }
            if (dof[a][i] < 0) return ERR_ELEMENT_FACE_DOES_NOT_EXIST;
        }
    // B is not symmetric in general; averaging it with its transpose keeps KG symmetric. Entries 4
    // and 0 at mirrored places become 2 and 2.
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    KG[dof[a][i]][dof[b][j]] += (B[(3 * a + i) * 12 + 3 * b + j] + B[(3 * b + j) * 12 + 3 * a + i]) * 0.5;
    return ERR_NONE;
}

// ---- Material matrices -------------------------------------------------------------

void Elem::computeSolidMaterialMatrix(const MaterialRecord& material) {
    if (material.kind == 0) {
        ownMaterialMatrix.clear();
        // Needs no rotation, so the element borrows the record's matrix; the record must outlive
        // this pointer.
        materialMatrix = material.elasticity;
        return;
    }
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double* P = orientationAxes != nullptr ? orientationAxes : kIdentity;
    // T turns stresses from material axes into global axes.
    double T[36];
    for (int i = 0; i < 6; ++i) {
        const int a = voigtIndexPairs[i][0], b = voigtIndexPairs[i][1];
        double* row = T + 6 * i;
        // P[3 * k + a] is global component a of material axis k. The shear columns below have two
        // terms because a shear stress occupies two mirrored places in the stress tensor.
        for (int k = 0; k < 3; ++k) row[k] = P[3 * k + a] * P[3 * k + b];
        row[3] = P[3 + b] * P[6 + a] + P[6 + b] * P[3 + a];
        row[4] = P[b] * P[6 + a] + P[6 + b] * P[a];
        row[5] = P[b] * P[3 + a] + P[3 + b] * P[a];
    }
    const double* D = material.elasticity;
    std::vector<double> global(36);
    // Computes T D T^T. The transpose of the stress transformation is enough on the right because
    // the strains use engineering shears, so no factors of 2 appear.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double s = 0.0;
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l) s += T[6 * i + k] * D[6 * k + l] * T[6 * j + l];
            global[static_cast<std::size_t>(6 * i + j)] = s;
        }
    ownMaterialMatrix = std::move(global);
    // Points into this element's own vector, so resizing or clearing ownMaterialMatrix requires
    // resetting materialMatrix.
    materialMatrix = ownMaterialMatrix.data();
}

ZELTO_ERROR Elem::computeShellMaterialMatrix(const MaterialRecord& material, const double elementAxes[9]) {
    if (material.kind == 0) {
        ownMaterialMatrix.clear();
        materialMatrix = material.planeStress;
        membraneModulus = static_cast<double>(material.E);
        return ERR_NONE;
    }
    const double* n = elementAxes + 6;
    // Without an orientation, global x serves as material axis 1.
    double a[3] = {1.0, 0.0, 0.0};
    if (orientationAxes != nullptr)
        for (int i = 0; i < 3; ++i) a[i] = orientationAxes[i];
    const double an = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    double ap[3];
    // Removes the part along the normal, which must have unit length for this to be a projection.
    for (int i = 0; i < 3; ++i) ap[i] = a[i] - an * n[i];
    const double len = std::sqrt(ap[0] * ap[0] + ap[1] * ap[1] + ap[2] * ap[2]);
    // For unit vectors len is the sine of the angle between axis and normal, so nearly parallel
    // ones leave no usable direction. NaN fails the test too. The error is returned without being
    // stored in status, and materialMatrix keeps its previous value.
    if (!(len >= 0.001745)) return ERR_MATERIAL_AXIS_NORMAL_TO_SHELL;
    double a1[3], a2[3];
    for (int i = 0; i < 3; ++i) a1[i] = ap[i] / len;
    a2[0] = n[1] * a1[2] - n[2] * a1[1];
    a2[1] = n[2] * a1[0] - n[0] * a1[2];
    a2[2] = n[0] * a1[1] - n[1] * a1[0];
    // A NaN angle counts as no rotation. Otherwise the axes turn about n, with a positive angle
    // moving a1 towards a2.
    if (materialAngle != 0.0f && !std::isnan(materialAngle)) {
        const double t = static_cast<double>(materialAngle) * 0.017453292519943295;
        const double c = std::cos(t), s = std::sin(t);
        double b1[3], b2[3];
        for (int i = 0; i < 3; ++i) {
            b1[i] = c * a1[i] + s * a2[i];
            b2[i] = c * a2[i] - s * a1[i];
        }
        for (int i = 0; i < 3; ++i) {
            a1[i] = b1[i];
            a2[i] = b2[i];
        }
    }
    const double frame[9] = {a1[0], a1[1], a1[2], a2[0], a2[1], a2[2], n[0], n[1], n[2]};
    double S[36];
    rotateMaterialCompliance(material, frame, elementAxes, S);
    // Picks components 11, 22 and 12 from the Voigt order. Cutting the compliance before inverting
    // imposes zero out-of-plane stress; cutting the stiffness instead would impose zero
    // out-of-plane strain.
    static constexpr int kInPlane[3] = {0, 1, 5};
    double S3[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) S3[3 * i + j] = S[6 * kInPlane[i] + kInPlane[j]];
    std::vector<double> Q(9);
    invert3x3(S3, Q.data());
    ownMaterialMatrix = std::move(Q);
    materialMatrix = ownMaterialMatrix.data();
    // Mean of the moduli along the two in-plane axes, read from the 11 and 22 compliances: values
    // 0.5 and 0.25 give (2 + 4) / 2 = 3.
    membraneModulus = (1.0 / S[0] + 1.0 / S[7]) * 0.5;
    return ERR_NONE;
}

// ---- Transformation ------------------------------------------------------------------

void transformElementMatrix(int n, const double* T, double* K) {
    // W = T^T K, then K = W T, over the nonzeros of T only: a transformation
    // is a 3 x 3 or 6 x 6 block per node (a sixth or an eighth of it
    // nonzero), and the dense products were most of a shell's stiffness.
    double W[kMaxElemDofs * kMaxElemDofs];
    // The stack buffers limit n to kMaxElemDofs, which is not checked. Row r's nonzeros are packed
    // from n * r onwards, with count[r] of them in use.
    int count[kMaxElemDofs], column[kMaxElemDofs * kMaxElemDofs];
    double value[kMaxElemDofs * kMaxElemDofs];
    for (int r = 0; r < n; ++r) {
        count[r] = 0;
        for (int j = 0; j < n; ++j)
            if (T[n * r + j] != 0.0) {
                column[n * r + count[r]] = j;
                value[n * r + count[r]] = T[n * r + j];
                ++count[r];
            }
    }
    std::fill(W, W + n * n, 0.0);
    // A nonzero T[r][i] adds that multiple of row r of K to row i of W, which builds T^T K without
    // forming the transpose.
    for (int r = 0; r < n; ++r) {
        const double* kr = K + n * r;
        for (int q = 0; q < count[r]; ++q) {
            double* wi = W + n * column[n * r + q];
            const double t = value[n * r + q];
            for (int j = 0; j < n; ++j) wi[j] += t * kr[j];
        }
    }
    // K can be overwritten in place because W is complete by now and K is no longer read.
    for (int i = 0; i < n; ++i) {
        const double* wi = W + n * i;
        double* ki = K + n * i;
        for (int j = 0; j < n; ++j) ki[j] = 0.0;
        for (int r = 0; r < n; ++r) {
            const double w = wi[r];
            for (int q = 0; q < count[r]; ++q) ki[column[n * r + q]] += w * value[n * r + q];
        }
    }
}

}  // namespace ZELTO
