// Influence coefficients of flat constant-strength panels.
//
// Source potential (Newman's form, valid on every side of the panel):
//   integral dS / r = sum_i a_i * ln((r_i + r_i+1 + l_i) / (r_i + r_i+1 - l_i)) - |z| |Omega|
// with a_i the in-plane distance of P from edge i (positive inside), l_i the
// edge's length, r_i the distances of P from the corners, z the height of P
// above the plane and Omega the solid angle. The solid angle comes from the
// triangle formula of Van Oosterom and Strackee over a fan of the polygon.
#include "Influence.h"

#include <algorithm>

namespace voran {

bool makePanel(const Vec3* points, int count, PanelGeom& panel) {
    panel = PanelGeom{};
    if (count != 3 && count != 4) return false;
    Vec3 areaVector = count == 4 ? cross(points[2] - points[0], points[3] - points[1])
                                 : cross(points[1] - points[0], points[2] - points[0]);
    const double twiceArea = norm(areaVector);
    Vec3 centroid;
    for (int i = 0; i < count; ++i) centroid += points[i];
    centroid *= 1.0 / count;
    double size = 0.0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) size = std::max(size, norm(points[i] - points[j]));
    panel.numCorners = count;
    panel.centroid = centroid;
    panel.size = size;
    if (!(twiceArea > 0.0) || !(size > 0.0) || !std::isfinite(twiceArea)) return false;
    panel.normal = (1.0 / twiceArea) * areaVector;
    panel.area = 0.5 * twiceArea;
    for (int i = 0; i < count; ++i) {
        const Vec3 d = points[i] - centroid;
        panel.corner[i] = points[i] - dot(d, panel.normal) * panel.normal;
    }
    // A quadrilateral's projected area can differ slightly from the mean
    // normal's; keep the exact area of the flat panel that is integrated.
    if (count == 4) {
        const Vec3 a = cross(panel.corner[2] - panel.corner[0], panel.corner[3] - panel.corner[1]);
        panel.area = 0.5 * std::fabs(dot(a, panel.normal));
    }
    return panel.area > 0.0;
}

namespace {

// In-plane tolerance: P counts as lying in the panel's plane.
constexpr double kPlaneTolerance = 1e-10;

// Signed distance of P (projected) from edge i, positive inside.
inline double edgeDistance(const PanelGeom& p, int i, const Vec3& P) {
    const Vec3& a = p.corner[i];
    const Vec3& b = p.corner[(i + 1) % p.numCorners];
    const Vec3 e = b - a;
    const double l = norm(e);
    return l > 0.0 ? dot(cross(e, P - a), p.normal) / l : 0.0;
}

double triangleSolidAngle(const Vec3& R1, const Vec3& R2, const Vec3& R3) {
    const double r1 = norm(R1), r2 = norm(R2), r3 = norm(R3);
    const double numerator = dot(R1, cross(R2, R3));
    const double denominator = r1 * r2 * r3 + dot(R1, R2) * r3 + dot(R1, R3) * r2 + dot(R2, R3) * r1;
    return -2.0 * std::atan2(numerator, denominator);
}

// Solid angle when P lies in the plane: 2 pi inside, pi on an edge, 0 outside,
// with the sign of the side P is taken to lie on.
double inPlaneSolidAngle(const PanelGeom& p, const Vec3& P, double side) {
    if (side == 0.0) return 0.0;
    const double tol = 1e-9 * p.size;
    bool onEdge = false;
    for (int i = 0; i < p.numCorners; ++i) {
        const double a = edgeDistance(p, i, P);
        if (a < -tol) return 0.0;
        if (a <= tol) onEdge = true;
    }
    return (side > 0.0 ? 1.0 : -1.0) * (onEdge ? kPi : 2.0 * kPi);
}

}  // namespace

double solidAngle(const PanelGeom& p, const Vec3& P, double side) {
    const double z = dot(P - p.centroid, p.normal);
    if (std::fabs(z) <= kPlaneTolerance * p.size) return inPlaneSolidAngle(p, P, side);
    const Vec3 R0 = p.corner[0] - P;
    double omega = 0.0;
    for (int i = 1; i + 1 < p.numCorners; ++i) omega += triangleSolidAngle(R0, p.corner[i] - P, p.corner[i + 1] - P);
    return omega;
}

void panelPotentials(const PanelGeom& p, const Vec3& P, double side, double farDistance, double& source,
                     double& doublet) {
    const Vec3 R = P - p.centroid;
    const double r2 = dot(R, R);
    if (farDistance > 0.0 && r2 > farDistance * farDistance) {
        const double r = std::sqrt(r2);
        source = -p.area / (kFourPi * r);
        doublet = p.area * dot(R, p.normal) / (kFourPi * r2 * r);
        return;
    }
    const double z = dot(R, p.normal);
    const double omega = solidAngle(p, P, side);
    double integral = 0.0;
    double r[4];
    for (int i = 0; i < p.numCorners; ++i) r[i] = norm(p.corner[i] - P);
    for (int i = 0; i < p.numCorners; ++i) {
        const int j = (i + 1) % p.numCorners;
        const double l = norm(p.corner[j] - p.corner[i]);
        const double num = r[i] + r[j] + l;
        const double den = r[i] + r[j] - l;
        if (l <= 0.0 || den <= 1e-15 * num) continue;  // P on the edge itself: a_i = 0
        integral += edgeDistance(p, i, P) * std::log(num / den);
    }
    integral -= std::fabs(z) * std::fabs(omega);
    source = -integral / kFourPi;
    doublet = omega / kFourPi;
}

Vec3 segmentVelocity(const Vec3& A, const Vec3& B, const Vec3& P) {
    const Vec3 r1 = P - A, r2 = P - B, r0 = B - A;
    const Vec3 c = cross(r1, r2);
    const double c2 = dot(c, c);
    const double l1 = norm(r1), l2 = norm(r2);
    const double r02 = dot(r0, r0);
    if (l1 <= 0.0 || l2 <= 0.0 || c2 <= 1e-16 * r02 * r02) return {};
    const double k = dot(r0, (1.0 / l1) * r1 - (1.0 / l2) * r2) / (kFourPi * c2);
    return k * c;
}

// Biot-Savart over the segment Q(t) = A + t (B - A), t in [0, 1]: dl x (P - Q)
// is (B - A) x (P - A) all along, and with |P - Q|^2 = a t^2 - 2 b t + c the
// integrals of 1 / |P - Q|^3 and t / |P - Q|^3 are (a t - b) / (D |P - Q|) and
// (b t - c) / (D |P - Q|), D = a c - b^2.
Vec3 linearSegmentVelocity(const Vec3& A, const Vec3& B, double ga, double gb, const Vec3& P) {
    const Vec3 r0 = B - A, r1 = P - A, r2 = P - B;
    const Vec3 c = cross(r0, r1);
    const double D = dot(c, c);
    const double l1 = norm(r1), l2 = norm(r2);
    const double a = dot(r0, r0), b = dot(r0, r1), cc = dot(r1, r1);
    if (l1 <= 0.0 || l2 <= 0.0 || D <= 1e-16 * a * a) return {};
    const double j0 = ((a - b) / l2 + b / l1) / D;
    const double j1 = ((b - cc) / l2 + cc / l1) / D;
    return ((ga * j0 + (gb - ga) * j1) / kFourPi) * c;
}

void linearDoubletInfluence(const PanelGeom& p, double mu0, const Vec3& g, const Vec3& P, double& potential,
                            Vec3& velocity) {
    const Vec3& n = p.normal;
    const double z = dot(P - p.centroid, n);
    const Vec3 projected = P - z * n;
    const double omega = solidAngle(p, P, 0.0);
    const Vec3 vs = sourceVelocity(p, P, 0.0, 0.0);
    potential = (mu0 + dot(g, projected - p.corner[0])) * omega / kFourPi - z * dot(g, vs);
    velocity = cross(cross(n, g), vs);
    for (int i = 0; i < p.numCorners; ++i) {
        const Vec3& A = p.corner[i];
        const Vec3& B = p.corner[(i + 1) % p.numCorners];
        velocity -= linearSegmentVelocity(A, B, mu0 + dot(g, A - p.corner[0]), mu0 + dot(g, B - p.corner[0]), P);
    }
}

Vec3 doubletVelocity(const PanelGeom& p, const Vec3& P, double farDistance) {
    const Vec3 R = P - p.centroid;
    const double r2 = dot(R, R);
    if (farDistance > 0.0 && r2 > farDistance * farDistance) {
        const double r = std::sqrt(r2);
        const double r3 = r2 * r;
        return (p.area / kFourPi) * ((1.0 / r3) * p.normal - (3.0 * dot(R, p.normal) / (r3 * r2)) * R);
    }
    Vec3 v;
    for (int i = 0; i < p.numCorners; ++i) v -= segmentVelocity(p.corner[i], p.corner[(i + 1) % p.numCorners], P);
    return v;
}

Vec3 sourceVelocity(const PanelGeom& p, const Vec3& P, double side, double farDistance) {
    const Vec3 R = P - p.centroid;
    const double r2 = dot(R, R);
    if (farDistance > 0.0 && r2 > farDistance * farDistance) {
        const double r = std::sqrt(r2);
        return (p.area / (kFourPi * r2 * r)) * R;
    }
    Vec3 v = solidAngle(p, P, side) * p.normal;
    double r[4];
    for (int i = 0; i < p.numCorners; ++i) r[i] = norm(p.corner[i] - P);
    for (int i = 0; i < p.numCorners; ++i) {
        const int j = (i + 1) % p.numCorners;
        const Vec3 e = p.corner[j] - p.corner[i];
        const double l = norm(e);
        const double num = r[i] + r[j] + l;
        const double den = r[i] + r[j] - l;
        if (l <= 0.0 || den <= 1e-15 * num) continue;  // P on the edge: logarithmic singularity
        v += (std::log(num / den) / l) * cross(e, p.normal);
    }
    return (1.0 / kFourPi) * v;
}

}  // namespace voran
