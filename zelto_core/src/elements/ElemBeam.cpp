/*
 * Turns a two-node beam with an arbitrary cross-section into 12x12 element matrices and recovers
 * stresses at its section's probing points. prepare must succeed first: it checks the section,
 * builds the principal axes, picks the stiffness constants and fills two transforms that the const
 * methods only read. Each matrix is written as an upper triangle in local principal axes, then
 * mirrored and carried to global axes by one of those transforms. Stress recovery runs the other
 * way, taking global displacements to local ones and then to normal and torsional stress at each
 * end. The element keeps pointers into its property, so the property must outlive it.
 */
#include "elements/ElemBeam.h"

#include <cmath>

#include "Zelto.h"
#include "elements/MathHelpers.h"
#include "elements/Properties.h"
#include "section/BeamSection.h"

namespace ZELTO {

// A null up leaves upVector at its default (0, 0, 1). The direction is not checked here, because
// whether it is usable depends on the node positions, which prepare sees first.
ElemBeam::ElemBeam(int property, const int n[2], const float up[3]) : Elem(ElemType::Beam, property, 2, 6, n) {
    if (up != nullptr)
        for (int i = 0; i < 3; ++i) upVector[i] = up[i];
}

namespace {
// c must not overlap a or b: c[0] is written before a[0] and b[0] are read for the other
// components.
void cross(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}
double norm(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// K := T^T K T, K symmetric given by its upper triangle (mirrored first).
void mirrorAndTransform(double* K, const double* T) {
    // The builders write only entries with i <= j, so the lower triangle is overwritten here. A
    // term written below the diagonal would be lost without notice.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < i; ++j) K[12 * i + j] = K[12 * j + i];
    transformElementMatrix(12, T, K);
}
}  // namespace

ZELTO_ERROR ElemBeam::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    // A null result means the common checks have already failed, with the reason in code. Nothing
    // below may run then, since it all reads the property.
    propertyRecord = beginPrepare<PropertyBeam>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;
    const PropertyBeam& prop = *propertyRecord;
    const MaterialRecord& mat = *prop.materialRecord;
    // A property whose section was not computed has no constants to use.
    if (!(prop.area > 0.0f)) return fail(ERR_ZERO_OR_NEGATIVE_BEAM_AREA);
    // The bending stresses divide by the principal second moments.
    if (!(prop.principalInertia1 > 0.0f)) return fail(ERR_ZERO_OR_NEGATIVE_BEAM_INERTIA_Y);
    if (!(prop.principalInertia2 > 0.0f)) return fail(ERR_ZERO_OR_NEGATIVE_BEAM_INERTIA_Z);

    const float* X0 = nodeCoordinates(nodes[0]);
    const float* X1 = nodeCoordinates(nodes[1]);
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = static_cast<double>(X1[i]) - X0[i];
    length = norm(d);
    if (!(length > 0.0)) return fail(ERR_ELEMENT_ZERO_LENGTH);
    double e1[3], y0[3], z0[3], w[3];
    for (int i = 0; i < 3; ++i) e1[i] = d[i] / length;
    const double up[3] = {upVector[0], upVector[1], upVector[2]};
    // y0 is up x e1 and z0 is e1 x y0, so z0 is the part of up perpendicular to the beam. With e1
    // = (1, 0, 0) and up = (0, 0, 1), y0 = (0, 1, 0) and z0 = (0, 0, 1). An up vector that leans
    // along the beam still works, as that part drops out.
    cross(up, e1, w);
    const double lw = norm(w);
    // The negated comparison also catches NaN, and isfinite catches infinite components. A zero up
    // vector ends here too, as its cross product is zero.
    if (!(lw > 0.0) || !std::isfinite(lw)) return fail(ERR_BEAM_UP_VECTOR_COLLINEAR);
    for (int i = 0; i < 3; ++i) y0[i] = w[i] / lw;
    cross(e1, y0, z0);

    const double phi = prop.principalAngle, cphi = std::cos(phi), sphi = std::sin(phi);
    // Turns the section axes (y0, z0) by the principal angle about e1. Bending in the two planes
    // uncouples only in these axes, which is what lets the local matrices treat them separately.
    for (int i = 0; i < 3; ++i) {
        axes[i] = e1[i];
        axes[3 + i] = cphi * y0[i] + sphi * z0[i];
        axes[6 + i] = -sphi * y0[i] + cphi * z0[i];
    }

    axialStiffness = prop.axialStiffness;
    bendingStiffness1 = prop.bendingStiffness1;
    bendingStiffness2 = prop.bendingStiffness2;
    torsionalStiffness = prop.torsionalStiffness;
    axialModulus = mat.E;
    torsionStressScale = mat.G;
    // This is a pointer into the property's own array, not a copy. If the property is prepared
    // again, the beam must be prepared again before its stresses are read.
    probeValues = prop.probeValues.data();
    double sx = prop.shearCenter[0], sy = prop.shearCenter[1];

    // For these materials the branch replaces all the stiffnesses, both stress scales, the probing
    // values and the shear centre set above. Area, principal moments and centroid stay, as they
    // are purely geometric.
    if (mat.kind != 0) {
        // Material axes: axis 1 along the beam, axes 2 and 3 turned by the
        // material angle about it from the section axes.
        const double th = std::isnan(materialAngle) ? 0.0 : static_cast<double>(materialAngle) * 0.017453292519943295;
        // A NaN materialAngle counts as zero; other values are in degrees, so 90 gives about
        // 1.5708 rad.
        const double ct = std::cos(th), st = std::sin(th);
        double materialAxes[9];
        for (int i = 0; i < 3; ++i) {
            materialAxes[i] = e1[i];
            materialAxes[3 + i] = ct * y0[i] + st * z0[i];
            materialAxes[6 + i] = -st * y0[i] + ct * z0[i];
        }
        double S[36];
        rotateMaterialCompliance(mat, materialAxes, axes, S);
        // Transverse shear stiffness in principal section coordinates (u, v):
        // the inverse of the compliance of (gamma_12, gamma_13).
        const double det = S[28] * S[35] - S[34] * S[34];
        // The order is (uu, uv, vv), with S[35] belonging to gamma_12 and S[28] to gamma_13.
        // Inverting a 2x2 matrix swaps the diagonal, which is why S[28] comes first.
        const double shear[3] = {S[28] / det, -S[34] / det, S[35] / det};
        const double K = std::fmax(std::fabs(shear[0]), std::fmax(std::fabs(shear[1]), std::fabs(shear[2])));
        const double axial = 1.0 / S[0];
        if (!(K > 0.0) || !std::isfinite(K) || !std::isfinite(axial) || !(axial > 0.0))
            return fail(ERR_ORTHOTROPIC_NOT_ADMISSIBLE);
        // The key holds the magnitude on a log scale and the three terms divided by it, all
        // rounded to six decimals. Shear (1000, 0, 500) gives K = 1000 and the key (3000000,
        // 1000000, 0, 500000). Beams whose shear stiffness agrees to that precision share one
        // section solution. The axial modulus is not in the key because the cached results do not
        // use it.
        const SectionCacheKey key = {std::llround(std::log10(K) * 1000000.0), std::llround((1.0 / K) * shear[0] * 1000000.0),
                                     std::llround((1.0 / K) * shear[1] * 1000000.0),
                                     std::llround((1.0 / K) * shear[2] * 1000000.0)};
        auto it = prop.sectionCache.find(key);
        // The section is solved only on a miss. The entry is stored in the property, so later
        // beams with the same key reuse it, and a failed solve stores nothing.
        if (it == prop.sectionCache.end()) {
            BeamSectionResult r;
            code = calculateSectionProperties(static_cast<int>(prop.coords.size()), prop.coords.data(), r, shear);
            if (code != ERR_NONE) return fail(code);
            SectionCacheEntry entry;
            entry.torsionalStiffness = r.properties.torsionConstant;
            entry.shearCenter[0] = r.properties.shearCenter[0];
            entry.shearCenter[1] = r.properties.shearCenter[1];
            entry.probeValues.assign(r.probeValues.begin(), r.probeValues.end());
            it = prop.sectionCache.emplace(key, std::move(entry)).first;
        }
        axialModulus = axial;
        axialStiffness = prop.area * axialModulus;
        bendingStiffness1 = prop.principalInertia1 * axialModulus;
        bendingStiffness2 = prop.principalInertia2 * axialModulus;
        torsionalStiffness = it->second.torsionalStiffness;
        // The section was solved with the actual shear stiffness, so the probing values already
        // contain it. Scaling them by a modulus again would count it twice.
        torsionStressScale = 1.0;
        probeValues = it->second.probeValues.data();
        sx = it->second.shearCenter[0];
        sy = it->second.shearCenter[1];
    }

    // Offsets from the element axis in principal coordinates: centroid (c1, c2)
    // and shear centre (s1, s2).
    const double cx = prop.centroid[0], cy = prop.centroid[1];
    // Section offsets are turned by the same principal angle as the axes, since the transforms
    // below combine them with p1 and p2.
    const double c1 = cx * cphi + cy * sphi, c2 = -cx * sphi + cy * cphi;
    const double s1 = sx * cphi + sy * sphi, s2 = -sx * sphi + sy * cphi;
    const double* p1 = axes + 3;
    const double* p2 = axes + 6;
    // Both transforms start as four copies of the 3x3 axes matrix, for the translations and
    // rotations of each node. The loop after this adds the offset terms that link a node's
    // translations to its rotations.
    for (double* T : {stiffnessTransform, centroidTransform}) {
        for (int i = 0; i < 144; ++i) T[i] = 0.0;
        for (int blk = 0; blk < 4; ++blk)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) T[(3 * blk + i) * 12 + 3 * blk + j] = axes[3 * i + j];
    }
    for (int n = 0; n < 2; ++n) {
        const int r = 6 * n, c = 6 * n + 3;
        // Each term is the displacement of an offset point under a small rotation, theta x r. With
        // c1 = 0 and c2 = 0.1, a rotation of 0.01 about p1 moves the centroid 0.001 along e1. The
        // axial row is the same in both transforms, so either one yields the same axial force.
        for (int j = 0; j < 3; ++j) {
            // Axial displacement taken at the centroid: r_c x e1 = c2 p1 - c1 p2.
            stiffnessTransform[r * 12 + c + j] = centroidTransform[r * 12 + c + j] = c2 * p1[j] - c1 * p2[j];
            // Transverse displacements at the shear centre (stiffness) or at the centroid.
            stiffnessTransform[(r + 1) * 12 + c + j] = -s2 * e1[j];
            stiffnessTransform[(r + 2) * 12 + c + j] = s1 * e1[j];
            centroidTransform[(r + 1) * 12 + c + j] = -c2 * e1[j];
            centroidTransform[(r + 2) * 12 + c + j] = c1 * e1[j];
        }
    }
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

// probeCoords stores (u, v) pairs and each point is evaluated at both ends, so the two factors of
// two cancel: 4 points make 8 coordinates and 8 stress points. The result is 0 until prepare has
// found the property.
int ElemBeam::getNumStressPoints() const {
    return propertyRecord != nullptr ? static_cast<int>(propertyRecord->probeCoords.size()) : 0;
}

void ElemBeam::computeStiffnessMatrix(DenseMatrix& Km) const {
    // Local freedoms per node are the translations along e1, p1, p2, then the rotations about
    // them; node 1 starts at index 6. Only nonzero entries are written below, so the matrix must
    // be cleared first.
    Km.resize(12, 12, true);
    double* K = Km.values.data();
    const double L = length, EA = axialStiffness, EI1 = bendingStiffness1, EI2 = bendingStiffness2, GJ = torsionalStiffness;
    auto at = [K](int i, int j) -> double& { return K[12 * i + j]; };
    at(0, 0) = at(6, 6) = EA / L;
    at(0, 6) = -EA / L;
    // Bending in the plane of e1 and p1 (deflection along p1, rotation about p2).
    at(1, 1) = at(7, 7) = 12 * EI2 / (L * L * L);
    at(1, 7) = -12 * EI2 / (L * L * L);
    // With L = 2 and EI2 = 8, the deflection term is 12, this coupling 12, and the rotation terms
    // 16 and 8. The other plane has opposite coupling signs, because a positive rotation about p1
    // tips e1 towards -p2.
    at(1, 5) = at(1, 11) = 6 * EI2 / (L * L);
    at(5, 7) = at(7, 11) = -6 * EI2 / (L * L);
    at(5, 5) = at(11, 11) = 4 * EI2 / L;
    at(5, 11) = 2 * EI2 / L;
    // Bending in the plane of e1 and p2 (deflection along p2, rotation about p1).
    at(2, 2) = at(8, 8) = 12 * EI1 / (L * L * L);
    at(2, 8) = -12 * EI1 / (L * L * L);
    at(2, 4) = at(2, 10) = -6 * EI1 / (L * L);
    at(4, 8) = at(8, 10) = 6 * EI1 / (L * L);
    at(4, 4) = at(10, 10) = 4 * EI1 / L;
    at(4, 10) = 2 * EI1 / L;
    at(3, 3) = at(9, 9) = GJ / L;
    at(3, 9) = -GJ / L;
    mirrorAndTransform(K, stiffnessTransform);
}

void ElemBeam::computeMassMatrix(DenseMatrix& Mm) const {
    Mm.resize(12, 12, true);
    double* M = Mm.values.data();
    const PropertyBeam& prop = *propertyRecord;
    const double rho = prop.materialRecord->rho;
    const double L = length;
    // m is the mass of the whole beam and Jp its rotary inertia about the axis. Using the centroid
    // transform keeps translation and rotation uncoupled in the local matrix.
    const double m = static_cast<double>(prop.area) * L * rho, Jp = static_cast<double>(prop.polarInertia) * L * rho;
    auto at = [M](int i, int j) -> double& { return M[12 * i + j]; };
    at(0, 0) = at(6, 6) = m / 3;
    at(0, 6) = m / 6;
    // Rigid translation must return the full mass: 2 * 13/35 + 2 * 9/70 = 1. The axial terms do
    // the same, 2/3 + 2/6 = 1.
    at(1, 1) = at(2, 2) = at(7, 7) = at(8, 8) = m * 0.37142857142857144;  // 13/35
    at(1, 7) = at(2, 8) = m * 0.12857142857142856;                       // 9/70
    at(1, 5) = at(8, 10) = m * L * 0.05238095238095238;                  // 11/210
    at(2, 4) = at(7, 11) = -m * L * 0.05238095238095238;
    at(1, 11) = at(4, 8) = -m * L * 0.030952380952380953;  // 13/420
    at(2, 10) = at(5, 7) = m * L * 0.030952380952380953;
    at(4, 4) = at(5, 5) = at(10, 10) = at(11, 11) = m * L * L * 0.009523809523809525;  // 1/105
    at(4, 10) = at(5, 11) = -m * L * L * 0.007142857142857143;                         // 1/140
    at(3, 3) = at(9, 9) = Jp / 3;
    at(3, 9) = Jp / 6;
    mirrorAndTransform(M, centroidTransform);
}

// Computes q = T u for the 12 global displacements of the element. The caller picks the transform,
// which decides the point of the section that q describes.
void ElemBeam::localDisplacements(const double* T, const double* u, double q[12]) const {
    for (int i = 0; i < 12; ++i) {
        double s = 0.0;
        for (int j = 0; j < 12; ++j) s += T[12 * i + j] * u[j];
        q[i] = s;
    }
}

void ElemBeam::computeGeometricStiffnessMatrix(DenseMatrix& KGm, const double* u) const {
    KGm.resize(12, 12, true);
    double* KG = KGm.values.data();
    const double L = length;
    double q[12];
    localDisplacements(centroidTransform, u, q);
    // Positive N is tension, which stiffens the beam sideways; compression makes these terms
    // negative. Only the axial force enters, not the bending moments or the torque.
    const double N = axialStiffness * (q[6] - q[0]) / L;
    auto at = [KG](int i, int j) -> double& { return KG[12 * i + j]; };
    at(0, 0) = at(6, 6) = N / L;
    at(0, 6) = -N / L;
    at(1, 1) = at(2, 2) = at(7, 7) = at(8, 8) = 1.2000000000000002 * N / L;  // 6/5
    at(1, 7) = at(2, 8) = -1.2000000000000002 * N / L;
    at(1, 5) = at(1, 11) = at(4, 8) = at(8, 10) = 0.1 * N;
    at(2, 4) = at(2, 10) = at(5, 7) = at(7, 11) = -0.1 * N;
    at(4, 4) = at(5, 5) = at(10, 10) = at(11, 11) = 2 * N * L * 0.06666666666666667;  // 2/15
    at(4, 10) = at(5, 11) = -0.03333333333333333 * N * L;                           // 1/30
    mirrorAndTransform(KG, centroidTransform);
}

// q must come from stiffnessTransform, so that the bending terms match the stiffness matrix. The
// twist rate is constant along the beam, so torsional shear is the same at both ends and only the
// bending part depends on end.
void ElemBeam::sectionStress(const double q[12], int point, int end, double& sigma, double& tauU, double& tauV) const {
    const PropertyBeam& prop = *propertyRecord;
    const double L = length;
    const double u = prop.probeCoords[2 * point], v = prop.probeCoords[2 * point + 1];
    const double sigmaN = axialModulus * (q[6] - q[0]) / L;
    const double kappa = (q[9] - q[3]) / L;
    tauU = torsionStressScale * kappa * probeValues[2 * point];
    tauV = torsionStressScale * kappa * probeValues[2 * point + 1];
    const double EI1 = bendingStiffness1, EI2 = bendingStiffness2;
    double m1, m2;
    // The moments are curvatures of the cubic deflection at that end, signed so that a positive
    // one puts positive u or v in tension. With L = 2, EI2 = 100 and only q[11] = 0.01, m2 is 1 at
    // node 0 and -2 at node 1.
    if (end == 0) {
        m1 = EI1 * (6 * (q[2] - q[8]) / (L * L) - (4 * q[4] + 2 * q[10]) / L);
        m2 = EI2 * (6 * (q[1] - q[7]) / (L * L) + (4 * q[5] + 2 * q[11]) / L);
    } else {
        m1 = EI1 * (6 * (q[8] - q[2]) / (L * L) + (2 * q[4] + 4 * q[10]) / L);
        m2 = EI2 * (6 * (q[7] - q[1]) / (L * L) - (2 * q[5] + 4 * q[11]) / L);
    }
    const double sigma1 = v * m1 / static_cast<double>(prop.principalInertia1);
    const double sigma2 = u * m2 / static_cast<double>(prop.principalInertia2);
    sigma = sigmaN + sigma2 + sigma1;
}

float ElemBeam::getMaxVonMisesStress(const double* u) const {
    double q[12];
    localDisplacements(stiffnessTransform, u, q);
    // The two ends are enough: axial force and torque are constant and the moments vary linearly,
    // so no section between them is worse.
    const int n = getNumStressPoints() / 2;
    double m = 0.0;
    for (int end = 0; end < 2; ++end)
        for (int i = 0; i < n; ++i) {
            double s, tu, tv;
            sectionStress(q, i, end, s, tu, tv);
            // The factors are halved under the root, giving sqrt(s^2 + 3 t^2). For s = 1, tu = 1
            // and tv = 0 the sum is 8 and the result 2. With no probing points the result is 0.
            m = std::fmax(m, 2 * s * s + 6 * (tu * tu + tv * tv));
        }
    return static_cast<float>(std::sqrt(0.5 * m));
}

bool ElemBeam::computeStresses(const double* u, bool, float* out) const {
    double q[12];
    localDisplacements(stiffnessTransform, u, q);
    const int n = getNumStressPoints() / 2;
    const double phi = propertyRecord->principalAngle, c = std::cos(phi), s = std::sin(phi);
    // All points of node 0 come first, then those of node 1: with n = 4, k = 5 is point 1 at node
    // 1. out needs room for six floats per stress point. The shear is turned back from principal
    // to section axes.
    for (int k = 0; k < 2 * n; ++k) {
        double sigma, tu, tv;
        sectionStress(q, k % n, k / n, sigma, tu, tv);
        float* o = out + 6 * k;
        o[0] = static_cast<float>(sigma);
        o[1] = o[2] = o[5] = 0.0f;
        o[3] = static_cast<float>(c * tu - s * tv);  // along section X
        o[4] = static_cast<float>(s * tu + c * tv);  // along section Y
    }
    return true;
}

}  // namespace ZELTO
