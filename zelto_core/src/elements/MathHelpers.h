// Small matrix helpers shared by the material preprocessing and the elements.
// All matrices are row-major. Only invertSmall tests for a singular matrix;
// a caller of the others that can meet one tests the determinant it gets back.
#pragma once

namespace ZELTO {

struct MaterialRecord;

// The Voigt index pairs of the order 11, 22, 33, 23, 13, 12.
inline constexpr int voigtIndexPairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};

// Inverse of a 3x3 matrix by its adjugate; returns the determinant (cofactor
// expansion along the first row).
double invert3x3(const double A[9], double Ainv[9]);

// The same inverse with the determinant by the rule of Sarrus, written to det.
void invertJacobian3x3(const double J[9], double Jinv[9], double* det);

// Inverts the n x n matrix A (n <= kMaxSmallInverse) in place by Gauss-Jordan
// elimination with partial pivoting; false, A left undefined, when a pivot
// vanishes or the inverse is not finite. For the condensed modes of the
// elements, inverted once per element on every assembly thread: LAPACK's
// routines take a lock of the BLAS library's buffer pool on each call, which
// at these sizes costs a hundred times the arithmetic once the threads
// contend for it.
inline constexpr int kMaxSmallInverse = 9;
bool invertSmall(int n, double* A);

// R = B * A^T. With the rows of A the material axes and the rows of B the
// element axes, R[i][j] is the cosine between element axis i and material axis j.
void relativeRotation3x3(const double A[9], const double B[9], double R[9]);

// The material's 6x6 compliance (material axes, engineering shear strains,
// Voigt order 11, 22, 33, 23, 13, 12) turned into the axes `elementAxes`
// (rows, global coordinates); `materialAxes` are the material axes as rows.
void rotateMaterialCompliance(const MaterialRecord& material, const double materialAxes[9],
                              const double elementAxes[9], double out[36]);

}  // namespace ZELTO
