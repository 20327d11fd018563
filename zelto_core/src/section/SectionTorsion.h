// Saint-Venant torsion of a beam cross-section on six-node triangles.
//
// The section is given in its principal axes with the centroid at the origin.
// The Prandtl stress function phi (zero on the outer outline, one unknown
// constant per hole) gives the torsion constant and the boundary shear
// stresses; the warping function omega gives the shear centre as the point
// about which the warping is free of bending (Trefftz). Both linear systems
// are symmetric positive definite and solved by the math library's sparse
// direct solver, each with its own handle and without a progress hook, so
// that the calculation can run on any thread next to running analyses.
#pragma once

#include <array>
#include <vector>

#include "section/SectionMesher.h"

namespace ZELTO {

// One quadratic triangle of the torsion mesh.
struct SectionElement {
    std::array<int, 6> nodes{};       // vertices t0, t1, t2; midsides of (t0,t1), (t1,t2), (t2,t0)
    double twiceArea = 0.0;           // T_e
    double area = 0.0;                // A_e
    std::array<double, 3> b{}, c{};   // gradients of the area coordinates
    std::array<std::array<double, 6>, 6> K{};
};

// Upper triangle (column >= row) of a symmetric matrix in zero-based
// compressed rows.
struct SectionSparseMatrix {
    int n = 0;
    std::vector<int> rowStart;   // n + 1 entries
    std::vector<int> columns;    // ascending within each row
    std::vector<double> values;
};

// Outputs of the torsion solution besides the constants.
struct SectionTorsionDetail {
    int activeTriangles = 0;
    int nodes = 0;                    // vertices and midside nodes
    std::vector<double> holeConstants; // c_k per hole, before the det D scaling
};

// Target edge length of the torsion mesh: half the smaller of the mean wall
// thickness 2A/P and half the square root of the area, but no shorter than
// sqrt(A / 4800).
double sectionTargetEdgeLength(const std::vector<SectionLoop>& loops, double area);

// Torsion constant J, shear centre (xs, ys) and, per midpoint (x, y pairs),
// the torsional shear stress (tau_x, tau_y) per unit rate of twist and unit
// shear modulus for D = identity (0, 0 for a midpoint on no boundary edge).
// D = (d11, d12, d22) is the shear matrix used in both problems. False when
// the mesh or either solution fails, or J <= 0. `detail`, when given, receives
// mesh sizes and hole constants.
bool solveSectionTorsion(const std::vector<SectionLoop>& loops, double area, double inertia1, double inertia2,
                         const std::vector<double>& midpoints, double& J, double& xs, double& ys,
                         std::vector<double>& values, const double D[3], SectionTorsionDetail* detail = nullptr);

// Assembles the n x n upper triangle from the element matrices; a node whose
// equation is -1 contributes nothing.
void assembleSectionMatrix(const std::vector<SectionElement>& elements, const int equationOfNode[], int n,
                           SectionSparseMatrix& out);

// Solves the symmetric positive definite system; x is resized to n. True on
// success (n = 0 is trivially solved).
bool solveSparseSpd(const SectionSparseMatrix& matrix, const double rhs[], std::vector<double>& x);

}  // namespace ZELTO
