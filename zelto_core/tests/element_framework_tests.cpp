// Material matrices, matrix helpers, face geometry and pressure loads, load
// stiffness and the checks every element's prepare makes.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <vector>

#include "ElementTestSupport.h"
#include "elements/ElemBeam.h"
#include "elements/ElemHexa.h"
#include "elements/ElemPointMass.h"
#include "elements/ElemQuad.h"
#include "elements/ElemTetra.h"
#include "elements/ElemTria.h"
#include "elements/ElemWedge.h"
#include "elements/MathHelpers.h"
#include "elements/Properties.h"

using namespace ZELTO;
using namespace ZELTO::test;

namespace {
// Ordered comparisons with NaN are false, so a test such as E <= 0 does not catch it, while E > 0
// turned round does. The refusal cases below depend on checks written the second way.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Leaves the matrices uncomputed, so a test can call computeMaterialMatrices itself and look at
// the code it returns for constants that are not admissible.
MaterialRecord rawIsotropic(float E, float nu, float rho) {
    MaterialRecord m;
    m.E = E;
    m.nu = nu;
    m.rho = rho;
    return m;
}
// The shear moduli are passed in the order 12, 13, 23, while the Voigt diagonal runs 23, 13, 12. A
// kind of 1 marks the record as orthotropic, so it is the numbered constants that count and not E
// and nu.
MaterialRecord rawOrthotropic(float E1, float E2, float E3, float nu12, float nu13, float nu23, float G12, float G13,
                              float G23, float rho) {
    MaterialRecord m;
    m.kind = 1;
    m.E1 = E1, m.E2 = E2, m.E3 = E3, m.nu12 = nu12, m.nu13 = nu13, m.nu23 = nu23;
    m.G12 = G12, m.G13 = G13, m.G23 = G23, m.rho = rho;
    return m;
}

// Voigt (11, 22, 33, 23, 13, 12) to tensor index pairs.
constexpr int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
// Inverse of kPair that accepts both orders of a pair: (1, 2) and (2, 1) both give 3. The last
// return takes what is left, (0, 1) and (1, 0), so the indices must lie in 0 to 2.
int voigt(int i, int j) {
    if (i == j) return i;
    if ((i == 1 && j == 2) || (i == 2 && j == 1)) return 3;
    if ((i == 0 && j == 2) || (i == 2 && j == 0)) return 4;
    return 5;
}

// Rotates a Voigt compliance (engineering shear) as a fourth-order tensor:
// s'_ijkl = Q_ia Q_jb Q_kc Q_ld s_abcd with Q_ia = new axis i . old axis a.
void rotateComplianceTensor(const double S[36], const double Q[9], double out[36]) {
    // The full tensor has 81 entries, and the symmetric pairs ij and ji are both filled from the
    // same Voigt row. The rotation sums over all of them, so leaving out one of a pair would lose
    // half of a shear term.
    double s[3][3][3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) {
                    const int I = voigt(i, j), J = voigt(k, l);
                    // Engineering shear strain is twice the tensor strain, so each shear index
                    // carries a factor of 2 in the compliance. It is taken out here and put back
                    // after the rotation: S[35] = 1/G12 becomes s_1212 = 1/(4 G12), a normal-shear
                    // entry is halved, and normal entries stay as they are. A stiffness has no
                    // such factors, so this function suits compliances only.
                    s[i][j][k][l] = S[6 * I + J] * (I >= 3 ? 0.5 : 1.0) * (J >= 3 ? 0.5 : 1.0);
                }
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J) {
            const int i = kPair[I][0], j = kPair[I][1], k = kPair[J][0], l = kPair[J][1];
            double v = 0.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int c = 0; c < 3; ++c)
                        for (int d = 0; d < 3; ++d)
                            v += Q[3 * i + a] * Q[3 * j + b] * Q[3 * k + c] * Q[3 * l + d] * s[a][b][c][d];
            out[6 * I + J] = v * (I >= 3 ? 2.0 : 1.0) * (J >= 3 ? 2.0 : 1.0);
        }
}

// Orthonormal axes (rows) from two Euler-like angles.
void someAxes(double a, double b, double c, double R[9]) {
    // R becomes Rz(a) Ry(b) Rx(c). A product of rotations is itself a rotation, so the rows are
    // orthonormal to rounding and right-handed for any angles, and no normalisation is needed.
    const double Rz[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    const double Ry[9] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const double Rx[9] = {1, 0, 0, 0, std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c)};
    double T[9] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) T[3 * i + j] += Rz[3 * i + k] * Ry[3 * k + j];
    // The caller's array may be uninitialised and the products below are added to it, so it has to
    // be cleared first.
    for (int i = 0; i < 9; ++i) R[i] = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) R[3 * i + j] += T[3 * i + k] * Rx[3 * k + j];
}

// Both records have static lifetime, which matters because properties and elements keep pointers
// into them instead of copies.
const MaterialRecord kAluminium = isotropic(70000.0f, 0.3f, 2.7e-9f);
// All three moduli, all three ratios and all three shear moduli differ, so a rotation that mixes
// up two axes gives visibly different entries.
const MaterialRecord kComposite = orthotropic(140000, 9000, 9500, 0.3f, 0.28f, 0.45f, 4600, 4700, 3100, 1.6e-9f);
}  // namespace

// ---- Materials -------------------------------------------------------------------

// Closed forms: G = E/(2(1+nu)); D11 = E(1-nu)/((1+nu)(1-2nu)); D12 = E nu/((1+nu)(1-2nu));
// plane stress Q11 = E/(1-nu^2), Q12 = nu Q11, Q33 = G.
TEST(Materials, IsotropicMatricesOfAluminium) {
    // With E = 70000 and nu = 0.3 the denominator (1+nu)(1-2nu) is 1.3 x 0.4 = 0.52, so D11 =
    // 49000/0.52 = 94230.77 and D12 = 21000/0.52 = 40384.62. In plane stress Q11 = 70000/0.91 =
    // 76923.08.
    const MaterialRecord& m = kAluminium;
    EXPECT_FLOAT_EQ(m.G, 26923.078f);
    // The constants are floats, and 0.3f is off from 0.3 by about 1e-8, so the results can match
    // the decimal values only to a relative tolerance.
    const double rel = 1e-6;
    EXPECT_NEAR(m.elasticity[0], 94230.769, 94230.769 * rel);
    EXPECT_NEAR(m.elasticity[1], 40384.615, 40384.615 * rel);
    EXPECT_NEAR(m.elasticity[7], 94230.769, 94230.769 * rel);
    EXPECT_NEAR(m.elasticity[14], 94230.769, 94230.769 * rel);
    EXPECT_NEAR(m.elasticity[2], 40384.615, 40384.615 * rel);
    // In a row-major 6 x 6 matrix the diagonal entry i sits at 7i, so this visits 21, 28 and 35.
    // The comparison is exact: the shear diagonal must hold the rounded float G, not a G worked
    // out again in double.
    for (int i = 3; i < 6; ++i) EXPECT_EQ(m.elasticity[7 * i], static_cast<double>(26923.078f));
    EXPECT_EQ(m.elasticity[3], 0.0);
    EXPECT_EQ(m.elasticity[6 * 3 + 4], 0.0);
    // The plane stress matrix is 3 x 3 and row-major, so its diagonal is at 0, 4 and 8. Entries 2
    // and 6 couple normal stress with shear and must vanish for an isotropic material.
    EXPECT_NEAR(m.planeStress[0], 76923.077, 76923.077 * rel);
    EXPECT_NEAR(m.planeStress[1], 23076.923, 23076.923 * rel);
    EXPECT_NEAR(m.planeStress[4], 76923.077, 76923.077 * rel);
    EXPECT_NEAR(m.planeStress[8], 26923.077, 26923.077 * rel);
    EXPECT_EQ(m.planeStress[2], 0.0);
    EXPECT_EQ(m.planeStress[6], 0.0);
}

// With equal constants the orthotropic path, which goes through the compliance, has to arrive at
// the closed isotropic form. G must be E/(2(1+nu)) = 70000/2.6 for this to hold, since an
// orthotropic record takes G as an independent constant.
TEST(Materials, OrthotropicWithIsotropicConstantsEqualsIsotropic) {
    const float G = 70000.0f / 2.6f;
    const MaterialRecord o = orthotropic(70000, 70000, 70000, 0.3f, 0.3f, 0.3f, G, G, G);
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(o.elasticity[i], kAluminium.elasticity[i], 1e-9 * 94230.77) << "entry " << i;
    // Compliance: 1/E on the normal diagonal, -nu/E off it, 1/G on the shear diagonal.
    EXPECT_NEAR(o.compliance[0], 1.0 / 70000, 1e-15);
    EXPECT_NEAR(o.compliance[1], -0.3 / 70000, 1e-12);
    EXPECT_NEAR(o.compliance[35], 1.0 / static_cast<double>(G), 1e-18);
    // The shear diagonal is G23, G13, G12 in that order.
    const MaterialRecord d = orthotropic(100, 100, 100, 0.2f, 0.2f, 0.2f, 12, 13, 23);
    EXPECT_EQ(d.elasticity[21], 23.0);
    EXPECT_EQ(d.elasticity[28], 13.0);
    EXPECT_EQ(d.elasticity[35], 12.0);
}

TEST(Materials, InadmissibleConstantsAreRefusedWithTheirCode) {
    struct Case {
        const char* what;
        MaterialRecord m;
        ZELTO_ERROR code;
    };
    // The limits come from vanishing denominators: 1-2nu at nu = 0.5 and 1+nu at nu = -1. For nu12
    // = 1 with E1 = E2, 1 - nu12 nu21 is 0. With all ratios at 0.7 each pair alone passes, 1 -
    // 0.49 = 0.51, but the three normal directions together have the factor 1 - 2 x 0.7 = -0.4, so
    // only a check of the whole compliance finds it.
    const Case cases[] = {
        {"nu = 0.5 (incompressible solid matrix is infinite)", rawIsotropic(70000, 0.5f, 1), ERR_INCORRECT_POISSONS_RATIO},
        {"nu = -1", rawIsotropic(70000, -1.0f, 1), ERR_INCORRECT_POISSONS_RATIO},
        {"nu = 0.5000001", rawIsotropic(70000, 0.5000001f, 1), ERR_INCORRECT_POISSONS_RATIO},
        {"nu NaN", rawIsotropic(70000, kNaN, 1), ERR_INCORRECT_POISSONS_RATIO},
        {"E infinite", rawIsotropic(kInf, 0.3f, 1), ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS},
        {"E NaN", rawIsotropic(kNaN, 0.3f, 1), ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS},
        {"E zero", rawIsotropic(0, 0.3f, 1), ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS},
        {"rho infinite", rawIsotropic(70000, 0.3f, kInf), ERR_ZERO_OR_NEGATIVE_DENSITY},
        {"orthotropic nu12 = 1 with E1 = E2", rawOrthotropic(10, 10, 10, 1, 0, 0, 1, 1, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic G13 = 0", rawOrthotropic(10, 10, 10, 0.3f, 0.3f, 0.3f, 1, 0, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic G12 < 0", rawOrthotropic(10, 10, 10, 0.3f, 0.3f, 0.3f, -1, 1, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic E2 NaN", rawOrthotropic(10, kNaN, 10, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic E3 infinite", rawOrthotropic(10, 10, kInf, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic nu23 NaN", rawOrthotropic(10, 10, 10, 0.3f, 0.3f, kNaN, 1, 1, 1, 1), ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic compliance not positive definite", rawOrthotropic(10, 10, 10, 0.7f, 0.7f, 0.7f, 1, 1, 1, 1),
         ERR_ORTHOTROPIC_NOT_ADMISSIBLE},
        {"orthotropic rho zero", rawOrthotropic(10, 10, 10, 0.3f, 0.3f, 0.3f, 1, 1, 1, 0), ERR_ZERO_OR_NEGATIVE_DENSITY},
    };
    for (const Case& c : cases) {
        MaterialRecord m = c.m;
        // A marker value that no computation would leave behind. It shows that a refused record
        // keeps its old matrices, so the checks must all be done before anything is written.
        m.elasticity[0] = 123.0;  // untouched on failure
        EXPECT_EQ(computeMaterialMatrices(m), c.code) << c.what;
        EXPECT_EQ(m.elasticity[0], 123.0) << c.what;
    }
    // Just inside the open interval both ends are accepted and finite.
    for (float nu : {0.4999f, -0.9999f}) {
        MaterialRecord m = rawIsotropic(70000, nu, 1);
        ASSERT_EQ(computeMaterialMatrices(m), ERR_NONE);
        for (double v : m.elasticity) EXPECT_TRUE(std::isfinite(v));
    }
}

// ---- Matrix helpers --------------------------------------------------------------------

TEST(MathHelpers, InversesAndDeterminants) {
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double inv[9];
    // invert3x3 returns the determinant as well as filling the inverse. The identity and the
    // diagonal of 2, 4 and 8 have inverses that binary floating point holds exactly, hence the
    // comparisons without tolerance.
    EXPECT_EQ(invert3x3(I, inv), 1.0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inv[i], I[i]);
    const double D[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    EXPECT_EQ(invert3x3(D, inv), 64.0);
    EXPECT_EQ(inv[0], 0.5);
    EXPECT_EQ(inv[4], 0.25);
    EXPECT_EQ(inv[8], 0.125);
    // A general matrix against LAPACK's LU inverse.
    const double A[9] = {4, -2, 1, 3, 6, -4, 2, 1, 8};
    // LAPACK overwrites its input, first with the LU factors and then with the inverse, so it
    // works on a copy. dgetri needs both the factors and the pivots from dgetrf, which fixes the
    // order of the two calls.
    double lu[9] = {4, -2, 1, 3, 6, -4, 2, 1, 8};
    lapack_int ipiv[3];
    ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, 3, 3, lu, 3, ipiv), 0);
    ASSERT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, 3, lu, 3, ipiv), 0);
    double det = 0.0, jinv[9];
    invertJacobian3x3(A, jinv, &det);
    EXPECT_NEAR(det, 4 * (48 + 4) + 2 * (24 + 8) + 1 * (3 - 12), 1e-12);  // cofactor expansion by hand: 263
    EXPECT_NEAR(invert3x3(A, inv), 263.0, 1e-12);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(inv[i], lu[i], 1e-14);
        EXPECT_NEAR(jinv[i], lu[i], 1e-14);
    }
    // A row of zeros makes every cofactor product zero, so the determinant is exactly 0 and not
    // merely small. Callers can recognise the singular case by it; the contents of jinv are not
    // checked here.
    const double zeroRow[9] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
    invertJacobian3x3(zeroRow, jinv, &det);
    EXPECT_EQ(det, 0.0);
}

// The small inverse of the elements' condensed modes against LAPACK's LU
// inverse: a 9 x 9 matrix that needs row interchanges (a zero leading
// entry), a 4 x 4 symmetric one; an exactly singular and a non-finite matrix
// refused.
TEST(MathHelpers, SmallInverseAgreesWithLapackAndRefusesSingularMatrices) {
    // The matrix is taken by value because LAPACK works in place and the caller still needs the
    // original. The checks are EXPECT and not ASSERT, since a failing ASSERT returns without a
    // value, which a function returning a vector cannot do.
    auto lapackInverse = [](int n, std::vector<double> a) {
        std::vector<lapack_int> ipiv(static_cast<std::size_t>(n));
        EXPECT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a.data(), n, ipiv.data()), 0);
        EXPECT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, n, a.data(), n, ipiv.data()), 0);
        return a;
    };
    std::vector<double> nine(81);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) nine[i * 9 + j] = std::sin(1.0 + 3.0 * i + 7.0 * j) + (i == j ? 2.0 : 0.0);
    nine[0] = 0.0;
    const std::vector<double> four = {4, 1, 0.5, 0, 1, 3, 0.25, 0.1, 0.5, 0.25, 2, 0.3, 0, 0.1, 0.3, 1};
    for (const auto& m : {nine, four}) {
        const int n = m.size() == 81 ? 9 : 4;
        std::vector<double> ours = m;
        ASSERT_TRUE(invertSmall(n, ours.data()));
        const std::vector<double> theirs = lapackInverse(n, m);
        double largest = 0.0;
        for (double v : theirs) largest = std::max(largest, std::abs(v));
        // The error of an inverse scales with its largest entries, so the tolerance is relative to
        // the largest one. A tolerance per entry would be too strict for entries that nearly
        // cancel.
        for (std::size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(ours[k], theirs[k], 1e-13 * largest) << k;
    }
    std::vector<double> singular = four;
    for (int j = 0; j < 4; ++j) singular[3 * 4 + j] = 0.0;  // a row of zeros: no pivot at all
    EXPECT_FALSE(invertSmall(4, singular.data()));
    std::vector<double> notFinite = four;
    // Entry 5 of the 4 x 4 matrix is the diagonal entry (1, 1). A NaN there has to be recognised
    // as such, since comparing pivot sizes alone can pass over it.
    notFinite[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(invertSmall(4, notFinite.data()));
    std::vector<double> tooLarge(100, 1.0);
    EXPECT_FALSE(invertSmall(10, tooLarge.data()));
}

// The relative rotation of a frame to itself is A times its transpose, which is the identity only
// because the rows of A are orthonormal. The tolerance allows for the rounding in someAxes and in
// the product.
TEST(MathHelpers, RelativeRotationOfEqualFramesIsIdentity) {
    double A[9], R[9];
    someAxes(0.3, -0.7, 1.1, A);
    relativeRotation3x3(A, A, R);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[3 * i + j], i == j ? 1.0 : 0.0, 1e-15);
}

TEST(MathHelpers, ComplianceRotationQuarterTurnSwapsTerms) {
    const MaterialRecord& m = kComposite;
    const double material[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double element[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // axis 1 = material 2, axis 2 = -material 1
    double out[36];
    rotateMaterialCompliance(m, material, element, out);
    const double* c = m.compliance;
    const double tol = 1e-18;
    // New axis 1 is old axis 2, so s'_11 = s_22, which is entry 0 taking the value of entry 7. New
    // axis 2 is minus old axis 1, but it appears an even number of times in each term compared
    // here, so the sign drops out. Entry 2 couples 11 with 33 and therefore becomes the old 22
    // with 33, entry 8.
    EXPECT_NEAR(out[0], c[7], tol);      // 11 <-> 22
    EXPECT_NEAR(out[7], c[0], tol);
    EXPECT_NEAR(out[21], c[28], tol);    // 23 <-> 13 diagonal
    EXPECT_NEAR(out[28], c[21], tol);
    EXPECT_NEAR(out[2], c[8], tol);      // 13 <-> 23 normal couplings
    EXPECT_NEAR(out[8], c[2], tol);
    EXPECT_NEAR(out[1], c[1], tol);      // 12 coupling, 33 and 12 diagonals kept
    EXPECT_NEAR(out[14], c[14], tol);
    EXPECT_NEAR(out[35], c[35], tol);
    rotateMaterialCompliance(m, material, material, out);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(out[i], c[i], 1e-18);
}

TEST(MathHelpers, ComplianceRotationMatchesFourthOrderTensorRotation) {
    double material[9], element[9], R[9];
    someAxes(0.4, 0.9, -0.3, material);
    someAxes(-1.2, 0.2, 0.7, element);
    // R holds the cosines of the new (element) axis i with the old (material) axis j, which is
    // just the Q that rotateComplianceTensor expects. With the two frames exchanged R would be
    // transposed and the comparison would fail.
    relativeRotation3x3(material, element, R);  // checked above: cosines element i / material j
    double expected[36], out[36];
    rotateComplianceTensor(kComposite.compliance, R, expected);
    rotateMaterialCompliance(kComposite, material, element, out);
    // The largest compliance of the composite is 1/G23 = 1/3100, about 3.2e-4, so the bound is a
    // relative error of about 1e-14.
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(out[i], expected[i], 1e-14 * 3.3e-4) << i;
}

// ---- Solid material matrix ---------------------------------------------------------------

TEST(SolidMaterialMatrix, IsotropicUsesTheRecordAndOrthotropicIsTurned) {
    const int nodes[4] = {0, 1, 2, 3};
    ElemTetra e(0, nodes);
    e.computeSolidMaterialMatrix(kAluminium);
    // This compares addresses, not values: for an isotropic material the element points straight
    // at the record's matrix and leaves its own storage empty. The record must therefore outlive
    // the element's use of it.
    EXPECT_EQ(e.materialMatrix, kAluminium.elasticity);
    EXPECT_TRUE(e.ownMaterialMatrix.empty());
    // Rows are material axes in global coordinates: material 1 is global 2, material 2 is global
    // 1, and the third is reversed so that the frame stays right-handed. An isotropic material
    // looks the same in every frame, so these axes must change nothing until the composite is
    // used.
    const double swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, -1};
    e.orientationAxes = swap;
    e.computeSolidMaterialMatrix(kAluminium);
    EXPECT_EQ(e.materialMatrix, kAluminium.elasticity);

    e.computeSolidMaterialMatrix(kComposite);
    const double* D = kComposite.elasticity;
    const double* G = e.materialMatrix;
    EXPECT_NEAR(G[0], D[7], 1e-9);
    EXPECT_NEAR(G[7], D[0], 1e-9);
    EXPECT_NEAR(G[28], D[21], 1e-9);
    EXPECT_NEAR(G[21], D[28], 1e-9);
    // Without axes the material frame is the global one, so the result must be the record's own
    // stiffness again. This also shows that nothing of the turned matrix from the previous call is
    // left over.
    e.orientationAxes = nullptr;
    e.computeSolidMaterialMatrix(kComposite);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(e.materialMatrix[i], D[i], 1e-9);

    // General orientation: the global stiffness is the inverse of the
    // compliance turned into global axes as a tensor.
    double axes[9];
    someAxes(0.5, -0.4, 0.8, axes);
    e.orientationAxes = axes;
    e.computeSolidMaterialMatrix(kComposite);
    double Q[9];  // global axis i . material axis a
    // The rows of axes are the material axes in global coordinates, but the rotation needs the new
    // (global) axis as the row index, so Q is the transpose.
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a) Q[3 * i + a] = axes[3 * a + i];
    double Sg[36];
    rotateComplianceTensor(kComposite.compliance, Q, Sg);
    lapack_int ipiv[6];
    // The turned compliance is inverted in place, so from here on Sg is the global stiffness.
    // Going through the compliance avoids the different shear factors that a rotated stiffness
    // would need.
    ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, 6, 6, Sg, 6, ipiv), 0);
    ASSERT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, 6, Sg, 6, ipiv), 0);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(e.materialMatrix[i], Sg[i], 1e-9 * 140000) << i;
}

// ---- Faces -----------------------------------------------------------------------------

TEST(FaceHelpers, UnitSquareNormalAreaAndPressureShares) {
    const float c[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float* corners[4] = {c[0], c[1], c[2], c[3]};
    float n[3], area;
    // The corners run counterclockwise seen from +z, and the right-hand rule then gives the normal
    // (0, 0, 1). Reversing their order would turn the normal and with it the direction of a
    // pressure load.
    ASSERT_EQ(computeFaceAreaNormal(corners, n, &area), ERR_NONE);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], 1.0f);
    EXPECT_EQ(area, 1.0f);

    // The top face (face 1) of the unit cube under a pressure of 4: each node
    // takes a quarter of 4 x 1 against the normal, with either distribution.
    Model m;
    // Nodes 0 to 3 form the bottom square and 4 to 7 the top one, which gives the hexahedron's
    // node order directly.
    for (int z = 0; z < 2; ++z)
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) m.addNode(x, y, z);
    m.material = kAluminium;
    m.property = std::make_unique<PropertySolid>(0);
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    m.elements.push_back(std::make_unique<ElemHexa>(0, nodes));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    // Distribution 0 gives each corner an equal share and 1 weights by the shape functions. On a
    // square both come to 4 x 1 / 4 = 1 per node.
    for (int distribution : {0, 1}) {
        float f[4][3];
        ASSERT_EQ(m.elements[0]->getFacePressureLoads(1, 4.0f, f, distribution), ERR_NONE);
        for (int a = 0; a < 4; ++a) {
            EXPECT_NEAR(f[a][0], 0.0f, 1e-7f);
            EXPECT_NEAR(f[a][1], 0.0f, 1e-7f);
            EXPECT_NEAR(f[a][2], -1.0f, 1e-6f);
        }
    }
}

TEST(FaceHelpers, DegenerateFaces) {
    const float c[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // A null fourth corner marks a triangle. Its corners all lie at the origin, so there is no
    // area and no normal to be had from it.
    const float* tri[4] = {c[0], c[1], c[1], nullptr};
    float n[3], area;
    EXPECT_EQ(computeFaceAreaNormal(tri, n, &area), ERR_ELEMENT_ZERO_AREA);
    const float* quad[4] = {c[0], c[1], c[2], c[3]};
    // Two coinciding corners still leave a triangle. The diagonals are (1, 1, 0) and (0, 1, 0),
    // their cross product has length 1, and half of it is the area 0.5.
    EXPECT_EQ(computeFaceAreaNormal(quad, n, &area), ERR_NONE);
    EXPECT_FLOAT_EQ(area, 0.5f);

    // The same quadrilateral as a face of a (wedge-shaped) hexahedron: the
    // shape-function weighting needs side 0-1 and refuses it with 21.
    Model m;
    for (const auto& p : c) m.addNode(p[0], p[1], p[2]);
    for (const auto& p : c) m.addNode(p[0], p[1], p[2] + 1);
    m.material = kAluminium;
    m.property = std::make_unique<PropertySolid>(0);
    const int nodes[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    auto hexa = std::make_unique<ElemHexa>(0, nodes);
    ASSERT_EQ(m.property->prepare(&m.material), ERR_NONE);
    float f[4][3];
    const int faceNodes[4] = {0, 1, 2, 3};
    // The element's own prepare is not run here, so the coordinates are attached by hand. The
    // pointer goes into the model's storage, so no node may be added after this.
    hexa->nodeXyz = m.xyz.data();
    EXPECT_EQ(hexa->computeFacePressureLoads(faceNodes, 1.0f, f, 1), ERR_ELEMENT_ZERO_LENGTH);
    EXPECT_EQ(hexa->status, ERR_ELEMENT_ZERO_LENGTH);
    // Equal shares need only the area and the normal, which exist for this face. The call also has
    // to put the status back to ERR_NONE, so the earlier refusal does not stick.
    EXPECT_EQ(hexa->computeFacePressureLoads(faceNodes, 1.0f, f, 0), ERR_NONE);
    EXPECT_EQ(hexa->status, ERR_NONE);
}

// The load stiffness is the symmetric part of -dF_a/dX_b of the follower
// pressure loads. Reference: the forces F_a = -p * integral N_a (x,xi x x,eta)
// (shape-function weighting, 3x3 Gauss here) or -p (d1 x d2)/(2k) (equal
// shares), differentiated by central differences in this test.
TEST(FaceHelpers, PressureLoadStiffnessIsTheSymmetricLoadDerivative) {
    const double X0[8][3] = {{0, 0, 0}, {2, 0, 0.1}, {2.2, 1.5, 0}, {0, 1, -0.2},
                             {0, 0, 1}, {2, 0, 1}, {2, 1, 1.3}, {0, 1, 1}};
    const float p = 3.0f;
    auto forces = [&](const double X[4][3], int distribution, double F[4][3]) {
        if (distribution == 0) {
            double d1[3], d2[3];
            for (int i = 0; i < 3; ++i) {
                d1[i] = X[2][i] - X[0][i];
                d2[i] = X[3][i] - X[1][i];
            }
            const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
            for (int a = 0; a < 4; ++a)
                for (int i = 0; i < 3; ++i) F[a][i] = -p * c[i] / 8.0;
            return;
        }
        // Three Gauss points integrate polynomials up to degree 5 exactly in each direction. The
        // integrand, a bilinear shape function times the cross product of the tangents, has degree
        // 2 in each, so this reference has no integration error.
        const double g[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, w[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
        const double xa[4] = {-1, 1, 1, -1}, ya[4] = {-1, -1, 1, 1};
        for (int a = 0; a < 4; ++a)
            for (int i = 0; i < 3; ++i) F[a][i] = 0.0;
        for (int s = 0; s < 3; ++s)
            for (int t = 0; t < 3; ++t) {
                double xXi[3] = {}, xEta[3] = {};
                double N[4];
                for (int a = 0; a < 4; ++a) {
                    N[a] = (1 + g[s] * xa[a]) * (1 + g[t] * ya[a]) / 4;
                    for (int i = 0; i < 3; ++i) {
                        xXi[i] += xa[a] * (1 + g[t] * ya[a]) / 4 * X[a][i];
                        xEta[i] += (1 + g[s] * xa[a]) * ya[a] / 4 * X[a][i];
                    }
                }
                const double c[3] = {xXi[1] * xEta[2] - xXi[2] * xEta[1], xXi[2] * xEta[0] - xXi[0] * xEta[2],
                                     xXi[0] * xEta[1] - xXi[1] * xEta[0]};
                for (int a = 0; a < 4; ++a)
                    for (int i = 0; i < 3; ++i) F[a][i] -= p * w[s] * w[t] * N[a] * c[i];
            }
    };
    const int face = 1;
    const int faceLocal[4] = {4, 5, 6, 7};
    for (int distribution : {0, 1}) {
        Model m;
        for (const auto& x : X0) m.addNode(x[0], x[1], x[2]);
        m.material = kAluminium;
        m.property = std::make_unique<PropertySolid>(0);
        const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        m.elements.push_back(std::make_unique<ElemHexa>(0, nodes));
        ASSERT_EQ(m.prepare(), ERR_NONE);
        DenseMatrix KG(24, 24);
        ASSERT_EQ(m.elements[0]->addPressureLoadStiffness(face, p, distribution, KG), ERR_NONE);
        EXPECT_EQ(asymmetry(KG), 0.0);
        // -dF_a/dX_b by central differences (the forces are polynomial in X).
        double B[12][12];
        // A cross product never multiplies two components along the same axis, so each force is
        // linear in any single coordinate. The central difference then has no truncation error,
        // and what remains is rounding, far below the tolerance of 1e-6.
        const double h = 1e-4;
        for (int b = 0; b < 4; ++b)
            for (int j = 0; j < 3; ++j) {
                double Xp[4][3], Xm[4][3], Fp[4][3], Fm[4][3];
                // The coordinates are read back from the model and not from X0, so the reference
                // starts from the same stored values as the element.
                for (int a = 0; a < 4; ++a)
                    for (int i = 0; i < 3; ++i) Xp[a][i] = Xm[a][i] = m.xyz[3 * faceLocal[a] + i];
                Xp[b][j] += h;
                Xm[b][j] -= h;
                forces(Xp, distribution, Fp);
                forces(Xm, distribution, Fm);
                for (int a = 0; a < 4; ++a)
                    for (int i = 0; i < 3; ++i) B[3 * a + i][3 * b + j] = -(Fp[a][i] - Fm[a][i]) / (2 * h);
            }
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                const double expected = 0.5 * (B[r][c] + B[c][r]);
                // Face DOF r belongs to corner r / 3 and direction r % 3. For r = 7 that is corner
                // 2, direction y, hence local node 6 and matrix row 3 x 6 + 1 = 19.
                EXPECT_NEAR(KG[3 * faceLocal[r / 3] + r % 3][3 * faceLocal[c / 3] + c % 3], expected, 1e-6)
                    << "distribution " << distribution << " r " << r << " c " << c;
            }
        // Nothing outside the face's DOFs.
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 24; ++c) EXPECT_EQ(KG[r][c], 0.0);
    }
}

TEST(FaceHelpers, FlatFaceLoadStiffnessCouplesOnlyInPlaneWithNormal) {
    Model m;
    for (int z = 0; z < 2; ++z)
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) m.addNode(x, y, z);
    m.material = kAluminium;
    m.property = std::make_unique<PropertySolid>(0);
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    m.elements.push_back(std::make_unique<ElemHexa>(0, nodes));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    for (int distribution : {0, 1}) {
        DenseMatrix KG(24, 24);
        ASSERT_EQ(m.elements[0]->addPressureLoadStiffness(1, 2.0f, distribution, KG), ERR_NONE);
        EXPECT_EQ(asymmetry(KG), 0.0);
        EXPECT_GT(maxAbs(KG), 0.0);
        // On a flat face with normal z, moving a node in the plane changes the area and so only
        // the z forces, while moving it along z tilts the normal and changes only the x and y
        // forces. The xx, xy, yy and zz blocks must therefore vanish, and only x-z and y-z
        // couplings can remain.
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) {
                EXPECT_EQ(KG[3 * a][3 * b], 0.0);
                EXPECT_EQ(KG[3 * a][3 * b + 1], 0.0);
                EXPECT_EQ(KG[3 * a + 1][3 * b + 1], 0.0);
                EXPECT_EQ(KG[3 * a + 2][3 * b + 2], 0.0);
            }
    }
    DenseMatrix KG(24, 24);
    // A hexahedron has faces 0 to 5, so 6 and -1 are the nearest invalid numbers on either side.
    EXPECT_EQ(m.elements[0]->addPressureLoadStiffness(6, 1.0f, 0, KG), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
    EXPECT_EQ(m.elements[0]->addPressureLoadStiffness(-1, 1.0f, 0, KG), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
}

TEST(TransformElementMatrix, IdentityLeavesTheMatrixAndAGeneralTransformMatchesTheProduct) {
    // Multiplying by ones and adding zeros loses nothing, so the identity must return K bit for
    // bit. Running through all sizes up to 24, the DOF count of the hexahedron, also covers sizes
    // that are not a multiple of any block width.
    for (int n = 1; n <= 24; ++n) {
        std::vector<double> K(static_cast<std::size_t>(n) * n), T(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n * n; ++i) K[i] = std::sin(1.0 + i);
        for (int i = 0; i < n; ++i) T[static_cast<std::size_t>(i) * n + i] = 1.0;
        auto copy = K;
        transformElementMatrix(n, T.data(), K.data());
        EXPECT_EQ(K, copy) << n;
    }
    const int n = 5;
    double K[25], T[25], expected[25] = {};
    for (int i = 0; i < 25; ++i) {
        K[i] = std::cos(0.3 * i);
        T[i] = std::sin(0.7 * i + 0.2);
    }
    // The reference is the plain sum for T^T K T. It has to be formed before the call, because
    // transformElementMatrix overwrites K, and neither matrix is symmetric, so a transposed T or K
    // would show.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) expected[i * n + j] += T[a * n + i] * K[a * n + b] * T[b * n + j];
    transformElementMatrix(n, T, K);
    for (int i = 0; i < 25; ++i) EXPECT_NEAR(K[i], expected[i], 1e-12);
}

// ---- Properties ------------------------------------------------------------------------

TEST(Properties, PrepareChecksTheirValues) {
    PropertyShell shell(0, 0.002f);
    EXPECT_EQ(shell.prepare(&kAluminium), ERR_NONE);
    // The factor 6/t^2 turns a bending moment per unit length into the stress at the shell's
    // surface. For t = 0.002 it is 6/4e-6 = 1.5e6.
    EXPECT_EQ(shell.bendingStressFactor, 6.0f / (0.002f * 0.002f));
    EXPECT_FLOAT_EQ(shell.bendingStressFactor, 1.5e6f);
    EXPECT_EQ(shell.prepare(nullptr), ERR_MATERIAL_DOES_NOT_EXIST);
    PropertyShell infinite(0, kInf);
    EXPECT_EQ(infinite.prepare(&kAluminium), ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS);
    PropertyShell nan(0, kNaN);
    EXPECT_EQ(nan.prepare(&kAluminium), ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS);

    PropertySolid solid(0);
    EXPECT_EQ(solid.prepare(&kAluminium), ERR_NONE);
    // The property keeps the address of the material and not a copy, so the material must live at
    // least as long as the property.
    EXPECT_EQ(solid.materialRecord, &kAluminium);

    struct Case {
        PropertyPointMass p;
        ZELTO_ERROR code;
    };
    // A mass of exactly zero gets the same code as a negative one, while 1e-30 with everything
    // else zero is accepted: the limit is strictly above zero, with no smallest useful value. No
    // material is involved, so prepare is given a null one.
    Case cases[] = {{{0, 1, 1, 1, 0, 0, 0}, ERR_NEGATIVE_POINT_MASS},  {{-1, 1, 1, 1, 0, 0, 0}, ERR_NEGATIVE_POINT_MASS},
                    {{kNaN, 1, 1, 1, 0, 0, 0}, ERR_NEGATIVE_POINT_MASS}, {{1, kInf, 1, 1, 0, 0, 0}, ERR_NEGATIVE_POINT_MASS},
                    {{1, 1, 1, 1, kNaN, 0, 0}, ERR_NEGATIVE_POINT_MASS}, {{1e-30f, 0, 0, 0, 0, 0, 0}, ERR_NONE}};
    for (Case& c : cases) {
        EXPECT_EQ(c.p.prepare(nullptr), c.code);
        EXPECT_EQ(c.p.status, c.code);
    }
}

// ---- Element prepare checks --------------------------------------------------------------

TEST(ElementPrepare, BadNodeIndicesAndWrongPropertiesAreRefused) {
    const std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    PropertySolid solid(0);
    ASSERT_EQ(solid.prepare(&kAluminium), ERR_NONE);
    PropertyShell shell(0, 1.0f);
    ASSERT_EQ(shell.prepare(&kAluminium), ERR_NONE);
    struct Case {
        int nodes[4];
        const Property* property;
        int numNodes;
        ZELTO_ERROR code;
    };
    // Valid indices run from 0 to numNodes - 1. The fourth case uses good indices but announces
    // only 3 nodes, so the check must go by the count passed in. The shell property is prepared
    // and valid in itself, but a solid element must still refuse its type.
    const Case cases[] = {
        {{0, 1, 2, 3}, &solid, 4, ERR_NONE},
        {{0, 1, 2, 4}, &solid, 4, ERR_NODE_DOES_NOT_EXIST},
        {{-1, 1, 2, 3}, &solid, 4, ERR_NODE_DOES_NOT_EXIST},
        {{0, 1, 2, 3}, &solid, 3, ERR_NODE_DOES_NOT_EXIST},
        {{0, 1, 2, 3}, &shell, 4, ERR_PROPERTY_DOES_NOT_EXIST},
        {{0, 1, 2, 3}, nullptr, 4, ERR_PROPERTY_DOES_NOT_EXIST},
    };
    for (const Case& c : cases) {
        ElemTetra e(0, c.nodes);
        EXPECT_EQ(e.prepare(c.property, xyz.data(), c.numNodes), c.code);
        EXPECT_EQ(e.status, c.code);
    }
    PropertySolid unprepared(0);
    const int nodes[4] = {0, 1, 2, 3};
    ElemTetra e(0, nodes);
    // The property has the right type but was never prepared, so it has no material to offer.
    // Properties have to be prepared before the elements that use them.
    EXPECT_EQ(e.prepare(&unprepared, xyz.data(), 4), ERR_MATERIAL_DOES_NOT_EXIST);

    // A node at an undefined position makes the element degenerate.
    std::vector<float> bad = xyz;
    // Entry 4 is the y coordinate of node 1. The NaN spreads into the volume, so the volume check
    // must also refuse a value that is not a number.
    bad[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(e.prepare(&solid, bad.data(), 4), ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);

    ElemPointMass pm(0, 7, nullptr);
    PropertyPointMass mass(1, 1, 1, 1, 0, 0, 0);
    ASSERT_EQ(mass.prepare(nullptr), ERR_NONE);
    EXPECT_EQ(pm.prepare(&mass, xyz.data(), 4), ERR_NODE_DOES_NOT_EXIST);
    ElemPointMass ok(0, 3, nullptr);
    EXPECT_EQ(ok.prepare(&mass, xyz.data(), 4), ERR_NONE);
}

// ---- Concurrency ---------------------------------------------------------------------------

// Matrix assembly calls the element operations from many threads at once, one
// element per thread: the results must be those of a serial run, bit for bit.
namespace {
void expectParallelEqualsSerial(Model& m) {
    // Everything that elements share, the property and the material, is set up here by one thread.
    // If this fails, ASSERT leaves only this helper and the calling test goes on.
    ASSERT_EQ(m.prepare(), ERR_NONE);
    const int n = static_cast<int>(m.elements.size());
    std::vector<std::vector<double>> u(static_cast<std::size_t>(n));
    // The phase depends on the element number, so each element gets its own displacements. If one
    // thread picked up another's working data, the geometric stiffness would come out different.
    for (int e = 0; e < n; ++e)
        for (int d = 0; d < m.elements[e]->numDofs; ++d) u[e].push_back(1e-3 * std::sin(0.7 * d + e));
    auto compute = [&](int e, DenseMatrix out[3]) {
        m.elements[e]->computeStiffnessMatrix(out[0]);
        m.elements[e]->computeMassMatrix(out[1]);
        m.elements[e]->computeGeometricStiffnessMatrix(out[2], u[e].data());
    };
    std::vector<std::array<DenseMatrix, 3>> serial(static_cast<std::size_t>(n)), parallel(static_cast<std::size_t>(n));
    for (int e = 0; e < n; ++e) compute(e, serial[e].data());
    // A data race shows only under some timings, so the parallel run is repeated. Each iteration
    // writes to its own slot of parallel, so any difference has to come from inside the element
    // operations.
    for (int round = 0; round < 5; ++round) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(8)
        for (int e = 0; e < n; ++e) compute(e, parallel[e].data());
        for (int e = 0; e < n; ++e)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(parallel[e][k].values, serial[e][k].values) << "element " << e;
    }
}

// A 3 x 3 x 3 grid of slightly irregular points.
void addGrid(Model& m) {
    // The first index runs fastest, which has to agree with gridId: the point (1, 2, 0) is added
    // as number 1 + 3 x 2 = 7.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) m.addNode(i + 0.1 * std::sin(i + 2.0 * j + 3.0 * k), j + 0.1 * std::cos(i * k + 1.0), k);
}
int gridId(int i, int j, int k) { return i + 3 * j + 9 * k; }
}  // namespace

TEST(ElementConcurrency, ParallelMatricesEqualSerialOnes) {
    Model solids;
    addGrid(solids);
    solids.material = kComposite;
    solids.property = std::make_unique<PropertySolid>(0);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int h[8] = {gridId(i, j, k),     gridId(i + 1, j, k),     gridId(i + 1, j + 1, k),     gridId(i, j + 1, k),
                                  gridId(i, j, k + 1), gridId(i + 1, j, k + 1), gridId(i + 1, j + 1, k + 1), gridId(i, j + 1, k + 1)};
                solids.elements.push_back(std::make_unique<ElemHexa>(0, h));
                // The wedge takes one half of the cell, cut along the diagonal plane, and the
                // tetrahedron takes corner 0 with its three neighbours. The elements overlap,
                // which does no harm because each matrix is computed alone and nothing is
                // assembled.
                const int w[6] = {h[0], h[1], h[2], h[4], h[5], h[6]};
                solids.elements.push_back(std::make_unique<ElemWedge>(0, w));
                const int t[4] = {h[0], h[1], h[3], h[4]};
                solids.elements.push_back(std::make_unique<ElemTetra>(0, t));
            }
    expectParallelEqualsSerial(solids);

    Model shells;  // warped quadrilaterals and triangles over the grid's layers
    addGrid(shells);
    shells.material = kComposite;
    shells.property = std::make_unique<PropertyShell>(0, 0.1f);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int q[4] = {gridId(i, j, k), gridId(i + 1, j, k), gridId(i + 1, j + 1, k), gridId(i, j + 1, k)};
                shells.elements.push_back(std::make_unique<ElemQuad>(0, q));
                const int t[3] = {q[0], q[1], q[2]};
                shells.elements.push_back(std::make_unique<ElemTria>(0, t));
            }
    expectParallelEqualsSerial(shells);

    Model beams;
    addGrid(beams);
    beams.material = kAluminium;  // (an orthotropic one would run a section calculation per orientation)
    // The outline is five x, y pairs, ten numbers in all, with the first point repeated at the end
    // to close it. It is 1 wide and 2 high, so the two bending directions differ in stiffness.
    const float square[10] = {0, 0, 1, 0, 1, 2, 0, 2, 0, 0};
    beams.property = std::make_unique<PropertyBeam>(0, 10, square);
    const float up[3] = {0.2f, 0.3f, 1.0f};
    // Consecutive nodes of the 27 are joined, which makes 26 beams. Where a row or a layer ends,
    // the beam runs back across the grid, so lengths and directions vary, yet none is parallel to
    // the up vector.
    for (int a = 0; a + 1 < 27; ++a) {
        const int b[2] = {a, a + 1};
        beams.elements.push_back(std::make_unique<ElemBeam>(0, b, up));
    }
    expectParallelEqualsSerial(beams);
}
