// Vertex transforms, set mirrors, copies, merges and the merge of coincident
// vertices, through the public interface.
#include "TestMesh.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <set>

using namespace lattisor_test;

namespace {

using V = std::vector<int>;
using P = std::array<double, 3>;

P point(const ILattisor& m, int v) {
    const double* p = m.GetVertexElementsDefinition() + 3 * v;
    return {p[0], p[1], p[2]};
}

std::vector<int> members(const ILattisor& m, int kind, int set) {
    switch (kind) {
        case 0: return V(m.GetVertexElementSetElements(set), m.GetVertexElementSetElements(set) + m.GetNumberOfVertexElementsInSet(set));
        case 1: return V(m.GetLineElementSetElements(set), m.GetLineElementSetElements(set) + m.GetNumberOfLineElementsInSet(set));
        case 2: return V(m.GetSurfaceElementSetElements(set), m.GetSurfaceElementSetElements(set) + m.GetNumberOfSurfaceElementsInSet(set));
        default: return V(m.GetVolumeElementSetElements(set), m.GetVolumeElementSetElements(set) + m.GetNumberOfVolumeElementsInSet(set));
    }
}

P crossP(const P& a, const P& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dotP(const P& a, const P& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Faces of the volume types with outward normals, as the interface states them.
const std::vector<std::vector<std::vector<int>>> kFaces = {
    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
    {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}},
    {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}},
};

// Signed volume of a volume element by the divergence theorem over its faces
// fanned into triangles: V = 1/6 sum a . (b x c). Positive exactly when the
// faces of the interface's tables point out of the element.
double signedVolume(const ILattisor& m, int e) {
    const int t = m.GetVolumeElementType(e);
    const int* n = m.GetVolumeElementDefinition(e);
    double v = 0;
    for (const auto& f : kFaces[t])
        for (std::size_t i = 1; i + 1 < f.size(); ++i)
            v += dotP(point(m, n[f[0]]), crossP(point(m, n[f[i]]), point(m, n[f[i + 1]])));
    return v / 6;
}

// Newell's normal of a surface element (its front side), not normalised.
P surfaceNormal(const ILattisor& m, int e) {
    const int* n = m.GetSurfaceElementDefinition(e);
    const int k = m.GetSurfaceElementType(e) == 1 ? 4 : 3;
    P sum{0, 0, 0};
    for (int i = 0; i < k; ++i) {
        const P a = point(m, n[i]), b = point(m, n[(i + 1) % k]);
        sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
        sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
        sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return sum;
}

// The vertex set of the face at a position of a face set.
std::set<int> faceVertices(const ILattisor& m, int faceSet, int position) {
    const int source = m.GetFaceSetFaceSource(faceSet, position), e = m.GetFaceSetFaceElement(faceSet, position);
    std::set<int> out;
    if (source == SURF) {
        const int* n = m.GetSurfaceElementDefinition(e);
        out.insert(n, n + (m.GetSurfaceElementType(e) == 1 ? 4 : 3));
        out.insert(-m.GetFaceSetFaceNumber(faceSet, position));  // the side
    } else {
        const int* n = m.GetVolumeElementDefinition(e);
        for (int local : kFaces[m.GetVolumeElementType(e)][m.GetFaceSetFaceNumber(faceSet, position) - 1])
            out.insert(n[local]);
    }
    return out;
}

std::vector<std::set<int>> allFaceVertices(const ILattisor& m, int faceSet) {
    std::vector<std::set<int>> out;
    for (int i = 0; i < m.GetNumberOfFacesInSet(faceSet); ++i) out.push_back(faceVertices(m, faceSet, i));
    std::sort(out.begin(), out.end());
    return out;
}

void expectNear(const P& a, const P& b, double tol = 1e-12) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], tol) << "component " << c;
}

}  // namespace

// ---- Vertex transforms -------------------------------------------------------------

// Each case moves vertices 1 and 2 of three (vertex 1 listed twice) and gives
// the expected positions, worked out by hand from the transform's definition.
TEST(LattisorTransforms, EachListedVertexMovesOnceAndOthersStay) {
    struct Case {
        const char* name;
        std::function<int(ILattisor&, const int*, int)> call;
        P one, two;  // expected positions of vertices 1 and 2
    };
    // Vertices: 0 (0,0,0) stays, 1 (1,0,0), 2 (0,2,0).
    const std::vector<Case> cases = {
        {"translate by (1, 2, 3)", [](ILattisor& m, const int* l, int n) { return m.TranslateVertexElements(1, 2, 3, l, n); },
         {2, 2, 3}, {1, 4, 3}},
        {"scale (2, 3, 4) about (1, 1, 1)",
         [](ILattisor& m, const int* l, int n) { return m.ScaleVertexElements(2, 3, 4, 1, 1, 1, l, n); },
         {1, -2, -3}, {-1, 4, -3}},
        // Quarter turn about z through (1, 0, 0): (x, y) -> (1 - y, x - 1).
        {"rotate 90 degrees about z through (1, 0, 0)",
         [](ILattisor& m, const int* l, int n) { return m.RotateVertexElements(1, 0, 0, 0, 0, 5, 90, l, n); },
         {1, 0, 0}, {-1, -1, 0}},
        // A third of a turn about (1, 1, 1) through the origin maps (x, y, z) to (z, x, y).
        {"rotate 120 degrees about (1, 1, 1)",
         [](ILattisor& m, const int* l, int n) { return m.RotateVertexElements(0, 0, 0, 1, 1, 1, 120, l, n); },
         {0, 1, 0}, {0, 0, 2}},
        // Negative angles turn the other way: -90 about z maps (x, y) to (y, -x).
        {"rotate -450 degrees about z",
         [](ILattisor& m, const int* l, int n) { return m.RotateVertexElements(0, 0, 0, 0, 0, 1, -450, l, n); },
         {0, -1, 0}, {2, 0, 0}},
        // Across the plane x + y = 1 (normal (1, 1, 0) through (1, 0, 0)): (x, y) -> (1 - y, 1 - x).
        {"mirror across x + y = 1",
         [](ILattisor& m, const int* l, int n) { return m.MirrorVertexElements(1, 0, 0, 2, 2, 0, l, n); },
         {1, 0, 0}, {-1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m = newMesh();
        m->AddVertexElement(0, 0, 0);
        m->AddVertexElement(1, 0, 0);
        m->AddVertexElement(0, 2, 0);
        const int list[] = {1, 2, 1};
        ASSERT_EQ(c.call(*m, list, 3), 0) << m->GetErrorMessage();
        EXPECT_EQ(point(*m, 0), (P{0, 0, 0}));
        expectNear(point(*m, 1), c.one);
        expectNear(point(*m, 2), c.two);
    }
}

TEST(LattisorTransforms, QuarterTurnsAreExactAndOtherAnglesFollowCosineAndSine) {
    MeshPtr m = newMesh();
    m->AddVertexElement(3, 0, 7);
    const int v[] = {0};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(m->RotateVertexElements(0, 0, 0, 0, 0, 1, 90, v, 1), 0);
    EXPECT_EQ(point(*m, 0), (P{3, 0, 7}));  // exactly, not to round-off
    ASSERT_EQ(m->RotateVertexElements(0, 0, 0, 0, 0, 1, 30, v, 1), 0);
    expectNear(point(*m, 0), {3 * std::sqrt(3.0) / 2, 1.5, 7}, 1e-14);
}

TEST(LattisorTransforms, ScaleOfASetOrOfEveryVertex) {
    MeshPtr m = mixedMesh();
    // Vertex set 2 holds 9 (2,1,0) and 12 (5,5,5).
    ASSERT_EQ(m->ScaleVertexElements(2, 2, 2, 1, 1, 1, 2), 0) << m->GetErrorMessage();
    EXPECT_EQ(point(*m, 9), (P{3, 1, -1}));
    EXPECT_EQ(point(*m, 12), (P{9, 9, 9}));
    EXPECT_EQ(point(*m, 8), (P{2, 0, 0}));
    ASSERT_EQ(m->ScaleVertexElements(0.5, 1, 1, 0, 0, 0, -1), 0);
    EXPECT_EQ(point(*m, 12), (P{4.5, 9, 9}));
    EXPECT_EQ(point(*m, 1), (P{0.5, 0, 0}));
}

// A scaling whose factors multiply to a negative number is a reflection with a
// stretch: elements whose vertices all move are reordered so that every
// volume stays positive, the surface normals turn with the geometry, and the
// face sets keep naming the same faces.
TEST(LattisorTransforms, NegativeScaleProductKeepsVolumesPositiveAndFaceSetsOnTheirFaces) {
    for (const P factors : {P{-1, 1, 1}, P{2, -3, 0.5}, P{-1, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << factors[0] << " " << factors[1] << " " << factors[2]);
        MeshPtr m = mixedMesh();
        std::vector<P> normals;
        for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e) normals.push_back(surfaceNormal(*m, e));
        const auto facesBefore = allFaceVertices(*m, 0);
        ASSERT_EQ(m->ScaleVertexElements(factors[0], factors[1], factors[2], 0.5, 0.5, 0.5, -1), 0);
        for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e) EXPECT_GT(signedVolume(*m, e), 0) << e;
        // Newell's normal transforms with the cofactor matrix det(S) S^-T; with
        // the reordering it is S^-T n |det S|, so each component keeps the sign
        // of factor * original.
        for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e) {
            const P n = surfaceNormal(*m, e);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[c] * factors[c], normals[e][c] * std::abs(factors[0] * factors[1] * factors[2]), 1e-12);
        }
        EXPECT_EQ(allFaceVertices(*m, 0), facesBefore);
    }
}

TEST(LattisorTransforms, PositiveScaleProductAndVertexMirrorKeepNodeOrder) {
    MeshPtr m = mixedMesh();
    const Snapshot before = snapshot(*m);
    ASSERT_EQ(m->ScaleVertexElements(-1, -2, 1, 0, 0, 0, -1), 0);
    Snapshot after = snapshot(*m);
    EXPECT_EQ(after.surfaces, before.surfaces);
    EXPECT_EQ(after.volumes, before.volumes);
    for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e) EXPECT_GT(signedVolume(*m, e), 0);
    // The vertex mirror moves positions only, as its callers rely on.
    std::vector<int> all(13);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_EQ(m->MirrorVertexElements(0, 0, 0, 0, 0, 1, all.data(), 13), 0);
    after = snapshot(*m);
    EXPECT_EQ(after.surfaces, before.surfaces);
    EXPECT_EQ(after.volumes, before.volumes);
    for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e) EXPECT_LT(signedVolume(*m, e), 0);
}

TEST(LattisorTransforms, ZeroScaleFactorIsRefusedWhereItWouldFlattenElements) {
    MeshPtr m = mixedMesh();
    const Snapshot before = snapshot(*m);
    const int used[] = {12, 0};
    EXPECT_NE(m->ScaleVertexElements(1, 0, 1, 0, 0, 0, used, 2), 0);
    EXPECT_NE(std::string(m->GetErrorMessage()).find("flatten the elements using vertex 0"), std::string::npos)
        << m->GetErrorMessage();
    EXPECT_TRUE(snapshot(*m) == before);
    const int free[] = {12};  // a vertex no element uses may be projected
    ASSERT_EQ(m->ScaleVertexElements(1, 0, 1, 0, 0, 0, free, 1), 0);
    EXPECT_EQ(point(*m, 12), (P{5, 0, 5}));
}

// ---- Set mirrors ---------------------------------------------------------------------

// Elements whose vertices all lie in the mirrored sets are mirrored whole:
// their volumes stay positive, their front side is the mirror image of the
// old front, and face sets keep naming the same faces. Elements with only
// some vertices mirrored are merely distorted.
TEST(LattisorMirrors, SetMirrorsKeepVolumesPositiveAndNormalsMirrored) {
    struct Case {
        const char* name;
        std::function<int(ILattisor&)> call;
        std::set<int> mirrored;  // the vertices of the listed sets
    };
    const int surfaceSet[] = {0}, volumeSet[] = {0}, vertexSet[] = {0}, lineSet[] = {0};
    const std::vector<Case> cases = {
        {"MirrorVolumeElementSet", [](ILattisor& m) { return m.MirrorVolumeElementSet(0, 0, 7, 0, 0, -3, 0); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},
        {"MirrorSurfaceElementSet", [](ILattisor& m) { return m.MirrorSurfaceElementSet(0, 0, 7, 0, 0, -3, 0); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"MirrorElementSets",
         [&](ILattisor& m) {
             return m.MirrorElementSets(1, vertexSet, 1, lineSet, 1, surfaceSet, 1, volumeSet, 0, 7, 0, 0, -3, 0);
         },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m = mixedMesh();
        auto whole = [&](const int* nodes, int n) {
            return std::all_of(nodes, nodes + n, [&](int v) { return c.mirrored.count(v) > 0; });
        };
        std::vector<P> normals;
        std::vector<double> volumes;
        for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e) normals.push_back(surfaceNormal(*m, e));
        for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e) volumes.push_back(signedVolume(*m, e));
        const auto facesBefore = allFaceVertices(*m, 0);
        std::vector<P> points;
        for (int v = 0; v < 13; ++v) points.push_back(point(*m, v));
        ASSERT_EQ(c.call(*m), 0) << m->GetErrorMessage();
        // Across y = 7 every mirrored point goes to y' = 14 - y; the others stay.
        for (int v = 0; v < 13; ++v) {
            const P& p = points[v];
            const P expected = c.mirrored.count(v) ? P{p[0], 14 - p[1], p[2]} : p;
            EXPECT_EQ(point(*m, v), expected) << v;
        }
        int wholeVolumes = 0, wholeSurfaces = 0;
        for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e)
            if (whole(m->GetVolumeElementDefinition(e), std::array{8, 6, 4}[m->GetVolumeElementType(e)])) {
                EXPECT_NEAR(signedVolume(*m, e), volumes[e], 1e-12) << e;
                ++wholeVolumes;
            }
        for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e)
            if (whole(m->GetSurfaceElementDefinition(e), m->GetSurfaceElementType(e) == 1 ? 4 : 3)) {
                expectNear(surfaceNormal(*m, e), {normals[e][0], -normals[e][1], normals[e][2]});
                ++wholeSurfaces;
            }
        EXPECT_GE(wholeVolumes, 2);
        EXPECT_GE(wholeSurfaces, 3);
        EXPECT_EQ(allFaceVertices(*m, 0), facesBefore);
    }
}

// A vertex shared by several listed sets is mirrored once: mirroring it twice
// would bring it back.
TEST(LattisorMirrors, SharedVerticesAreMirroredOnce) {
    MeshPtr m = mixedMesh();
    const int vertexSets[] = {0, 0, 2}, lineSets[] = {0, 1};
    ASSERT_EQ(m->MirrorElementSets(3, vertexSets, 2, lineSets, 0, nullptr, 0, nullptr, 0, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(point(*m, 0), (P{0, 0, 0}));    // on the plane
    EXPECT_EQ(point(*m, 9), (P{-2, 1, 0}));   // in vertex set 2 and line sets 0, 1
    EXPECT_EQ(point(*m, 12), (P{-5, 5, 5}));  // in vertex sets 0 and 2
    EXPECT_EQ(point(*m, 2), (P{1, 1, 0}));    // in no listed set
}

// ---- Refusals ----------------------------------------------------------------------

TEST(LattisorSetOperations, BadArgumentsChangeNothingAndSayWhy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int v13[] = {0, 13}, vNeg[] = {-1}, set9[] = {9}, set0[] = {0};
    struct Case {
        const char* operation;
        std::function<bool(ILattisor&)> failed;
    };
    int mapping[13];
    const std::vector<Case> cases = {
        {"ScaleVertexElements", [&](ILattisor& m) { return m.ScaleVertexElements(2, 2, 2, 0, 0, 0, v13, 2) != 0; }},
        {"ScaleVertexElements", [&](ILattisor& m) { return m.ScaleVertexElements(nan, 2, 2, 0, 0, 0, set0, 1) != 0; }},
        {"ScaleVertexElements", [&](ILattisor& m) { return m.ScaleVertexElements(2, 2, 2, 0, inf, 0, set0, 1) != 0; }},
        {"ScaleVertexElements", [&](ILattisor& m) { return m.ScaleVertexElements(2, 2, 2, 0, 0, 0, nullptr, 1) != 0; }},
        {"ScaleVertexElements", [](ILattisor& m) { return m.ScaleVertexElements(2, 2, 2, 0, 0, 0, 3) != 0; }},
        {"ScaleVertexElements", [](ILattisor& m) { return m.ScaleVertexElements(2, 2, 2, 0, 0, 0, -2) != 0; }},
        {"ScaleVertexElements", [](ILattisor& m) { return m.ScaleVertexElements(1e308, 1e308, 1, 0, 0, 0, -1) != 0; }},
        {"TranslateVertexElements", [&](ILattisor& m) { return m.TranslateVertexElements(1, 0, 0, vNeg, 1) != 0; }},
        {"TranslateVertexElements", [&](ILattisor& m) { return m.TranslateVertexElements(1, 0, 0, set0, -1) != 0; }},
        {"TranslateVertexElements", [&](ILattisor& m) { return m.TranslateVertexElements(1, nan, 0, set0, 1) != 0; }},
        {"RotateVertexElements", [&](ILattisor& m) { return m.RotateVertexElements(0, 0, 0, 0, 0, 0, 90, set0, 1) != 0; }},
        {"RotateVertexElements", [&](ILattisor& m) { return m.RotateVertexElements(0, 0, 0, 0, 0, 1, inf, set0, 1) != 0; }},
        {"RotateVertexElements", [&](ILattisor& m) { return m.RotateVertexElements(0, nan, 0, 0, 0, 1, 9, set0, 1) != 0; }},
        {"MirrorVertexElements", [&](ILattisor& m) { return m.MirrorVertexElements(0, 0, 0, 0, 0, 0, set0, 1) != 0; }},
        {"MirrorVertexElements", [&](ILattisor& m) { return m.MirrorVertexElements(0, 0, 0, 1, 0, 0, v13, 2) != 0; }},
        {"MirrorSurfaceElementSet", [](ILattisor& m) { return m.MirrorSurfaceElementSet(2, 0, 0, 0, 1, 0, 0) != 0; }},
        {"MirrorSurfaceElementSet", [=](ILattisor& m) { return m.MirrorSurfaceElementSet(0, 0, 0, 0, nan, 0, 0) != 0; }},
        {"MirrorVolumeElementSet", [](ILattisor& m) { return m.MirrorVolumeElementSet(-1, 0, 0, 0, 1, 0, 0) != 0; }},
        {"MirrorElementSets", [&](ILattisor& m) {
             return m.MirrorElementSets(1, set0, 1, set9, 0, nullptr, 0, nullptr, 0, 0, 0, 1, 0, 0) != 0;
         }},
        {"MirrorElementSets", [&](ILattisor& m) {
             return m.MirrorElementSets(0, nullptr, 0, nullptr, 2, nullptr, 0, nullptr, 0, 0, 0, 1, 0, 0) != 0;
         }},
        {"CopyVertexElementSet", [](ILattisor& m) { return m.CopyVertexElementSet(3) != 0; }},
        {"CopyLineElementSet", [](ILattisor& m) { return m.CopyLineElementSet(2) != 0; }},
        {"CopySurfaceElementSet", [](ILattisor& m) { return m.CopySurfaceElementSet(-1) != 0; }},
        {"CopyVolumeElementSet", [](ILattisor& m) { return m.CopyVolumeElementSet(2) != 0; }},
        {"CopyElementSets", [&](ILattisor& m) { return m.CopyElementSets(1, set0, 0, nullptr, 1, set9, 0, nullptr) != 0; }},
        {"CopyElementSets", [&](ILattisor& m) { return m.CopyElementSets(-1, set0, 0, nullptr, 0, nullptr, 0, nullptr) != 0; }},
        {"MergeVertexElementSets", [&](ILattisor& m) { return m.MergeVertexElementSets(1, set9) < 0; }},
        {"MergeLineElementSets", [](ILattisor& m) { return m.MergeLineElementSets(1, nullptr) < 0; }},
        {"MergeSurfaceElementSets", [&](ILattisor& m) { return m.MergeSurfaceElementSets(-1, set0) < 0; }},
        {"MergeVolumeElementSets", [&](ILattisor& m) { return m.MergeVolumeElementSets(1, vNeg) < 0; }},
        {"MergeCoincidentVertexElements", [](ILattisor& m) { return m.MergeCoincidentVertexElements(-1, -1, nullptr, 0) != 0; }},
        {"MergeCoincidentVertexElements", [=](ILattisor& m) { return m.MergeCoincidentVertexElements(nan, -1, nullptr, 0) != 0; }},
        {"MergeCoincidentVertexElements", [](ILattisor& m) { return m.MergeCoincidentVertexElements(1e-6, 3, nullptr, 0) != 0; }},
        {"MergeCoincidentVertexElements", [](ILattisor& m) { return m.MergeCoincidentVertexElements(1e-6, -1, nullptr, 4) != 0; }},
        {"MergeCoincidentVertexElements", [&](ILattisor& m) { return m.MergeCoincidentVertexElements(1e-6, -1, mapping, -4) != 0; }},
        // Would join the two vertices of line element 0 (1 apart).
        {"MergeCoincidentVertexElements", [&](ILattisor& m) { return m.MergeCoincidentVertexElements(1.0, -1, mapping, 13) != 0; }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.operation << " (case " << i << ")");
        MeshPtr m = mixedMesh();
        const Snapshot before = snapshot(*m);
        std::fill(std::begin(mapping), std::end(mapping), -5);
        EXPECT_TRUE(c.failed(*m));
        const std::string text = m->GetErrorMessage();
        EXPECT_TRUE(text.starts_with(std::string(c.operation) + ": ")) << text;
        EXPECT_GT(text.size(), std::strlen(c.operation) + 10) << text;
        EXPECT_TRUE(snapshot(*m) == before);
        EXPECT_EQ(mapping[0], -5);
    }
}

// A move whose result overflows is refused before any vertex moves.
TEST(LattisorTransforms, ResultsThatWouldNotBeFiniteAreRefused) {
    MeshPtr m = mixedMesh();
    const int v[] = {1, 0};
    ASSERT_EQ(m->TranslateVertexElements(1.7e308, 0, 0, v + 1, 1), 0);
    const Snapshot before = snapshot(*m);
    EXPECT_NE(m->TranslateVertexElements(1.7e308, 0, 0, v, 2), 0);
    EXPECT_STREQ(m->GetErrorMessage(), "TranslateVertexElements: the new position of vertex 0 would not be finite");
    EXPECT_TRUE(snapshot(*m) == before);
}

// ---- Copies -------------------------------------------------------------------------

// A line set copied together with its start and end vertex sets (as a set
// transform copies a vertex-extruded line with its sub-entities): each shared
// vertex is copied once, the copies use it, and the copied sets are appended
// per kind in the order given.
TEST(LattisorCopies, SharedVerticesAreCopiedOnceAndSetsAppendInListOrder) {
    MeshPtr m = newMesh();
    for (int i = 0; i < 4; ++i) m->AddVertexElement(i, 0, 0);
    m->AddVertexElement(9, 9, 9);  // not copied
    for (int i = 0; i < 3; ++i) m->AddLineElement(i, i + 1);
    const int chain[] = {0, 1, 2}, start[] = {0}, end[] = {3};
    ASSERT_EQ(m->CreateLineElementSet(chain, 3), 0);
    ASSERT_EQ(m->CreateVertexElementSet(start, 1), 0);
    ASSERT_EQ(m->CreateVertexElementSet(end, 1), 1);
    const int vertexSets[] = {1, 0}, lineSets[] = {0};
    ASSERT_EQ(m->CopyElementSets(2, vertexSets, 1, lineSets, 0, nullptr, 0, nullptr), 0) << m->GetErrorMessage();
    EXPECT_EQ(m->GetNumberOfVertexElements(), 9);  // 5 + the 4 distinct vertices
    EXPECT_EQ(m->GetNumberOfLineElements(), 6);
    ASSERT_EQ(m->GetNumberOfVertexElementSets(), 4);
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 2);
    // Copies follow their originals in order: vertex 0..3 -> 5..8, lines 0..2 -> 3..5.
    EXPECT_EQ(members(*m, 0, 2), (V{8}));  // copy of set 1 (the end) first, as listed
    EXPECT_EQ(members(*m, 0, 3), (V{5}));
    EXPECT_EQ(members(*m, 1, 1), (V{3, 4, 5}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(V(m->GetLineElementDefinition(3 + i), m->GetLineElementDefinition(3 + i) + 2), (V{5 + i, 6 + i}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(point(*m, 5 + i), point(*m, i));
    // The originals are untouched.
    EXPECT_EQ(members(*m, 0, 0), (V{0}));
    EXPECT_EQ(members(*m, 1, 0), (V{0, 1, 2}));
}

TEST(LattisorCopies, EachKindCopiesItsElementsAndTheirVertices) {
    struct Case {
        int kind, set;
        std::function<int(ILattisor&)> copy;
        int vertices, lines, surfaces, volumes;  // copied
    };
    const std::vector<Case> cases = {
        // Vertex set 0 {12 0 3}.
        {0, 0, [](ILattisor& m) { return m.CopyVertexElementSet(0); }, 3, 0, 0, 0},
        // Line set 1 {2}: line (8 9).
        {1, 1, [](ILattisor& m) { return m.CopyLineElementSet(1); }, 2, 1, 0, 0},
        // Surface set 1 {3 1}: tria (5 10 6) and tria (8 9 2).
        {2, 1, [](ILattisor& m) { return m.CopySurfaceElementSet(1); }, 6, 0, 2, 0},
        // Volume set 0: the brick, the wedge and the tetrahedron use vertices 0-8, 10, 11.
        {3, 0, [](ILattisor& m) { return m.CopyVolumeElementSet(0); }, 11, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MeshPtr m = mixedMesh();
        const Snapshot before = snapshot(*m);
        ASSERT_EQ(c.copy(*m), 0) << m->GetErrorMessage();
        EXPECT_EQ(m->GetNumberOfVertexElements(), 13 + c.vertices);
        EXPECT_EQ(m->GetNumberOfLineElements(), 4 + c.lines);
        EXPECT_EQ(m->GetNumberOfSurfaceElements(), 4 + c.surfaces);
        EXPECT_EQ(m->GetNumberOfVolumeElements(), 3 + c.volumes);
        const Snapshot after = snapshot(*m);
        EXPECT_EQ(after.sets[c.kind].size(), before.sets[c.kind].size() + 1);
        // The copy's elements have the originals' shapes at new vertices.
        const V copy = after.sets[c.kind].back();
        const V original = before.sets[c.kind][c.set];
        ASSERT_EQ(copy.size(), original.size());
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (c.kind == 2) {
                const auto& a = after.surfaces[original[i]];
                const auto& b = after.surfaces[copy[i]];
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t j = 0; j < a.size(); ++j) {
                    EXPECT_GE(b[j], 13);
                    EXPECT_EQ(point(*m, b[j]), point(*m, a[j]));
                }
            } else if (c.kind == 3) {
                EXPECT_NEAR(signedVolume(*m, copy[i]), signedVolume(*m, original[i]), 1e-14);
            }
        }
    }
}

TEST(LattisorCopies, NothingListedCopiesNothing) {
    MeshPtr m = mixedMesh();
    const Snapshot before = snapshot(*m);
    ASSERT_EQ(m->CopyElementSets(0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(snapshot(*m) == before);
}

// ---- Merges ----------------------------------------------------------------------------

TEST(LattisorMerges, UnionInOrderOfFirstAppearanceAppendedAtTheEnd) {
    MeshPtr m = mixedMesh();
    const Snapshot before = snapshot(*m);
    const int vertexSets[] = {2, 0, 2}, lineSets[] = {1, 0}, surfaceSets[] = {1, 0}, volumeSets[] = {1};
    ASSERT_EQ(m->MergeVertexElementSets(3, vertexSets), 0);
    ASSERT_EQ(m->MergeLineElementSets(2, lineSets), 0);
    ASSERT_EQ(m->MergeSurfaceElementSets(2, surfaceSets), 0);
    ASSERT_EQ(m->MergeVolumeElementSets(1, volumeSets), 0);
    ASSERT_EQ(m->MergeVolumeElementSets(0, nullptr), 0);  // the union of no sets is empty
    EXPECT_EQ(members(*m, 0, 3), (V{9, 12, 0, 3}));
    EXPECT_EQ(members(*m, 1, 2), (V{2, 0, 1, 3}));
    EXPECT_EQ(members(*m, 2, 2), (V{3, 1, 0, 2}));
    EXPECT_EQ(members(*m, 3, 2), (V{2}));
    EXPECT_EQ(members(*m, 3, 3), (V{}));
    Snapshot after = snapshot(*m);
    for (int k = 0; k < 4; ++k) after.sets[k].resize(before.sets[k].size());
    EXPECT_TRUE(after == before);  // nothing else changed
}

// ---- Coincident vertices ---------------------------------------------------------------

// Two quads side by side whose shared edge was made twice (vertices 2, 3 and
// 4, 5 lie 1e-7 apart): the merge joins them, keeps every element, re-points
// the second quad and remaps the vertex sets.
TEST(LattisorCoincident, VerticesCloserThanTheDistanceMergeIntoTheLowerIndex) {
    MeshPtr m = newMesh();
    const double xyz[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0},
                              {1 + 1e-7, 0, 0}, {1, 1 - 1e-7, 0}, {2, 0, 0}, {2, 1, 0}};
    for (const auto& p : xyz) m->AddVertexElement(p[0], p[1], p[2]);
    m->AddQuadSurfaceElement(0, 2, 3, 1);
    m->AddQuadSurfaceElement(4, 6, 7, 5);
    m->AddLineElement(4, 5);
    const int seam[] = {3, 5, 2, 4}, right[] = {6, 4};
    m->CreateVertexElementSet(seam, 4);
    m->CreateVertexElementSet(right, 2);
    std::vector<int> mapping(10, -9);
    ASSERT_EQ(m->MergeCoincidentVertexElements(1e-6, -1, mapping.data(), 10), 0) << m->GetErrorMessage();
    EXPECT_EQ(mapping, (V{0, 1, 2, 3, 2, 3, 4, 5, -9, -9}));
    EXPECT_EQ(m->GetNumberOfVertexElements(), 6);
    EXPECT_EQ(m->GetNumberOfSurfaceElements(), 2);
    EXPECT_EQ(m->GetNumberOfLineElements(), 1);
    EXPECT_EQ(V(m->GetSurfaceElementDefinition(1), m->GetSurfaceElementDefinition(1) + 4), (V{2, 4, 5, 3}));
    EXPECT_EQ(V(m->GetLineElementDefinition(0), m->GetLineElementDefinition(0) + 2), (V{2, 3}));
    EXPECT_EQ(members(*m, 0, 0), (V{3, 2}));  // remapped, repeats dropped, order kept
    EXPECT_EQ(members(*m, 0, 1), (V{4, 2}));
    EXPECT_EQ(point(*m, 3), (P{1, 1, 0}));  // the survivor keeps its position
    EXPECT_EQ(point(*m, 5), (P{2, 1, 0}));
}

// Every old index maps into the new range, and every new vertex has an old one
// mapping to it: no vertex is made, so none is left without an ID.
TEST(LattisorCoincident, MappingCoversEveryOldAndEveryNewVertex) {
    MeshPtr m = newMesh();
    // A 20 x 20 grid of points made twice over, the second copy shifted by a
    // hair, plus a few lone points.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) m->AddVertexElement(i, j, copy * 3e-7);
    for (int i = 0; i < 5; ++i) m->AddVertexElement(100 + i, 0, 0);
    const int n = m->GetNumberOfVertexElements();
    std::vector<int> mapping(n, -1);
    ASSERT_EQ(m->MergeCoincidentVertexElements(1e-6, -1, mapping.data(), n), 0);
    const int e = m->GetNumberOfVertexElements();
    EXPECT_EQ(e, 405);
    std::vector<int> hits(e, 0);
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(mapping[i] >= 0 && mapping[i] < e) << i;
        ++hits[mapping[i]];
    }
    for (int j = 0; j < e; ++j) EXPECT_GE(hits[j], 1) << j;
    for (int i = 0; i < 400; ++i) EXPECT_EQ(mapping[i + 400], mapping[i]);
}

TEST(LattisorCoincident, RestrictionDistanceZeroAndNoChains) {
    {
        // Only the vertices of the set take part.
        MeshPtr m = newMesh();
        for (int i = 0; i < 4; ++i) m->AddVertexElement(0, 0, i < 2 ? 0 : 5);
        const int set[] = {1, 3, 2};
        m->CreateVertexElementSet(set, 3);
        ASSERT_EQ(m->MergeCoincidentVertexElements(1e-6, 0, nullptr, 0), 0);
        EXPECT_EQ(m->GetNumberOfVertexElements(), 3);  // 2 and 3 merged; 0 and 1 were not both in the set
        EXPECT_EQ(members(*m, 0, 0), (V{1, 2}));
    }
    {
        // Distance 0 merges exact duplicates only.
        MeshPtr m = newMesh();
        m->AddVertexElement(1, 2, 3);
        m->AddVertexElement(1, 2, 3 + 1e-15);
        m->AddVertexElement(1, 2, 3);
        ASSERT_EQ(m->MergeCoincidentVertexElements(0, -1, nullptr, 0), 0);
        EXPECT_EQ(m->GetNumberOfVertexElements(), 2);
    }
    {
        // Points at 0, 0.6 and 1.2 times the distance: the second joins the
        // first; the third is farther than the distance from the survivor and stays.
        MeshPtr m = newMesh();
        for (double x : {0.0, 0.6, 1.2}) m->AddVertexElement(x, 0, 0);
        int mapping[3];
        ASSERT_EQ(m->MergeCoincidentVertexElements(1.0, -1, mapping, 3), 0);
        EXPECT_EQ(V(mapping, mapping + 3), (V{0, 0, 1}));
    }
}
