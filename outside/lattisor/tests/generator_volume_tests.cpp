// Generated volume sets: extrusion, revolution, sweep through sections and
// along a path. Checked against the face tables of the interface: every
// element has positive volume and positive corner Jacobians, the boundary of
// the volume set is exactly the input patch plus the surface sets made, and
// those sets come in their documented order. Volumes are worked out by hand;
// gmsh itself checks two exported meshes.
#include "GenCheck.h"

#include <cstdlib>
#include <numbers>
#include <set>

using namespace lattisor_test;

namespace {

constexpr double kPi = std::numbers::pi;

// An nx x ny grid of unit quadrilaterals at height z, counter-clockwise seen
// from +z (clockwise with `down`); returns the surface set.
int grid(ILattisor& m, int nx, int ny, double z, bool down = false, double dx = 0) {
    const int v0 = m.GetNumberOfVertexElements();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) addVertex(m, i + dx, j, z);
    std::vector<int> quads;
    auto v = [&](int i, int j) { return v0 + j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int status = down ? m.AddQuadSurfaceElement(v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j))
                                    : m.AddQuadSurfaceElement(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
            EXPECT_EQ(status, 0);
            quads.push_back(m.GetNumberOfSurfaceElements() - 1);
        }
    return m.CreateSurfaceElementSet(quads.data(), static_cast<int>(quads.size()));
}

// Every element of the volume set is valid, and the volumes add up.
double checkVolumes(const ILattisor& m, int volumeSet, int expectedType) {
    double total = 0;
    for (int e : members(m, 3, volumeSet)) {
        if (expectedType >= 0) {
            EXPECT_EQ(m.GetVolumeElementType(e), expectedType) << "element " << e;
        }
        const double v = volumeOf(m, e);
        EXPECT_GT(v, 0) << "element " << e;
        EXPECT_GT(smallestCornerJacobian(m, e), 0) << "element " << e;
        total += v;
    }
    return total;
}

// The faces only one element of the volume set has, and the faces of the
// listed surface sets, both as sorted vertex lists: a sweep's boundary is
// exactly its start, end and side surfaces.
void expectBoundary(const ILattisor& m, int volumeSet, const std::vector<int>& surfaceSets) {
    std::set<std::vector<int>> outer, surfaces;
    for (const auto& [face, count] : faceUse(m, members(m, 3, volumeSet))) {
        EXPECT_LE(count, 2);
        if (count == 1) outer.insert(face);
    }
    for (int s : surfaceSets)
        for (int e : members(m, 2, s)) EXPECT_TRUE(surfaces.insert(sortedNodes(m, e)).second);
    EXPECT_EQ(outer, surfaces);
}

P3 centre(const ILattisor& m, const std::vector<int>& nodes) {
    P3 c{0, 0, 0};
    for (int v : nodes) c = add(c, scale(1.0 / static_cast<double>(nodes.size()), vertex(m, v)));
    return c;
}

}  // namespace

// A 2 x 2 patch extruded by 3 layers: 12 unit bricks, side faces (24) and
// then the opposite face (4), the input's vertices in the first layer.
TEST(LattisorSurfaceExtrusion, PatchToBricks) {
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "patch facing -z" : "patch facing +z");
        MeshPtr m = newMesh();
        const int patch = grid(*m, 2, 2, 0, down);
        const double dir[3] = {0, 0, 2};
        EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceExtrusion(patch, dir, 3.0, 3, 0, 1.0), 0)
            << m->GetErrorMessage();
        ASSERT_EQ(m->GetNumberOfSurfaceElementSets(), 3);
        ASSERT_EQ(m->GetNumberOfVolumeElementSets(), 1);
        EXPECT_EQ(m->GetNumberOfVolumeElementsInSet(0), 12);
        EXPECT_NEAR(checkVolumes(*m, 0, 0), 12.0, 1e-12);
        EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(1), 24);  // side faces
        EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(2), 4);   // opposite face
        EXPECT_EQ(m->GetNumberOfVertexElements(), 9 * 4);
        expectBoundary(*m, 0, {patch, 1, 2});
        // The first layer stands on the input's own vertices.
        for (int e : members(*m, 3, 0)) {
            if (centre(*m, volumeNodes(*m, e))[2] > 1) continue;
            for (int v : volumeNodes(*m, e)) EXPECT_TRUE(v < 9 || vertex(*m, v)[2] == 1.0);
        }
        // The opposite face: input element i moved to z = 3, node order kept.
        const std::vector<int> in = members(*m, 2, patch), opp = members(*m, 2, 2);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::vector<int> a = surfaceNodes(*m, in[i]), b = surfaceNodes(*m, opp[i]);
            for (int k = 0; k < 4; ++k) {
                const P3 p = vertex(*m, a[k]), q = vertex(*m, b[k]);
                EXPECT_NEAR3(q, p[0], p[1], 3.0, 1e-15);
            }
        }
        // Side faces face out of the block.
        for (int e : members(*m, 2, 1)) {
            const std::vector<int> n = surfaceNodes(*m, e);
            const P3 c = centre(*m, n);
            EXPECT_GT(dot3(normalOf(*m, n), {c[0] - 1, c[1] - 1, 0}), 0);
        }
    }
}

TEST(LattisorSurfaceExtrusion, TrianglesGiveWedges) {
    MeshPtr m = newMesh();
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) addVertex(*m, x, y, 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(0, 1, 2), 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(0, 2, 3), 0);
    const int both[] = {0, 1};
    const int patch = m->CreateSurfaceElementSet(both, 2);
    const double dir[3] = {0, 0, -1};
    EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceExtrusion(patch, dir, 1.0, 2, 0, 1.0), 0) << m->GetErrorMessage();
    EXPECT_NEAR(checkVolumes(*m, 0, 1), 1.0, 1e-12);
    EXPECT_EQ(m->GetNumberOfVolumeElementsInSet(0), 4);
    EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(1), 8);
    expectBoundary(*m, 0, {patch, 1, 2});
}

// A section in the xz plane touching the z axis along an edge, revolved a
// full turn in quarters: wedges at the axis, bricks further out, the end
// section then the side faces. The elements fill the square prism through
// the quarter points: 2 r^2 h = 2 * 4 * 1 = 8.
TEST(LattisorSurfaceRevolve, AxisEdgeGivesWedges) {
    MeshPtr m = newMesh();
    for (double z : {0.0, 1.0})
        for (double x : {0.0, 1.0, 2.0}) addVertex(*m, x, 0, z);
    EXPECT_EQ(m->AddQuadSurfaceElement(0, 1, 4, 3), 0);
    EXPECT_EQ(m->AddQuadSurfaceElement(1, 2, 5, 4), 0);
    const int both[] = {0, 1};
    const int section = m->CreateSurfaceElementSet(both, 2);
    const double point[3] = {0, 0, -3}, axis[3] = {0, 0, 1};
    EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceRevolve(section, point, axis, 2 * kPi, 4, 0, 1.0), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfSurfaceElementSets(), 3);
    EXPECT_EQ(m->GetNumberOfVolumeElementsInSet(0), 8);
    EXPECT_NEAR(checkVolumes(*m, 0, -1), 8.0, 1e-12);
    int wedges = 0;
    for (int e : members(*m, 3, 0)) wedges += m->GetVolumeElementType(e) == 1;
    EXPECT_EQ(wedges, 4);
    // End section: the two elements at the end angle, sharing the axis vertices.
    const std::vector<int> end = members(*m, 2, 1);
    ASSERT_EQ(end.size(), 2u);
    const std::vector<int> e0 = surfaceNodes(*m, end[0]);
    EXPECT_EQ(e0[0], 0);
    EXPECT_EQ(e0[3], 3);
    EXPECT_NE(e0[1], 1);
    EXPECT_EQ(vertex(*m, e0[1]), vertex(*m, 1));
    // Side faces: 4 triangles each from the two edges touching the axis, 4
    // quadrilaterals from each of the other three, none from the axis edge.
    const std::vector<int> sides = members(*m, 2, 2);
    EXPECT_EQ(sides.size(), 20u);
    int triangles = 0;
    for (int e : sides) triangles += m->GetSurfaceElementType(e) == 0;
    EXPECT_EQ(triangles, 8);
    expectBoundary(*m, 0, {section, 1, 2});
}

// A sweep through three copies of a two-quad section: bricks between the
// first and the last section's own vertices, and only the volume set made.
TEST(LattisorSurfaceSweep, ThroughSections) {
    MeshPtr m = newMesh();
    int sections[3];
    for (int k = 0; k < 3; ++k) sections[k] = grid(*m, 2, 1, k, false, k == 1 ? 0.5 : 0.0);
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        const std::array<int, 4> before = setCounts(*m);
        EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceSweep(3, sections, 4, 0, 1.0, type), 0)
            << m->GetErrorMessage();
        const std::array<int, 4> after = setCounts(*m);
        EXPECT_EQ(after, (std::array<int, 4>{before[0], before[1], before[2], before[3] + 1}));
        const int v = after[3] - 1;
        EXPECT_EQ(m->GetNumberOfVolumeElementsInSet(v), 8);
        checkVolumes(*m, v, 0);
        // The faces on the first and last sections are those sections' own elements.
        std::set<std::vector<int>> outer, ends;
        for (const auto& [face, count] : faceUse(*m, members(*m, 3, v)))
            if (count == 1) outer.insert(face);
        for (int s : {sections[0], sections[2]})
            for (int e : members(*m, 2, s)) ends.insert(sortedNodes(*m, e));
        for (const auto& f : ends) EXPECT_TRUE(outer.count(f)) << "a section face is not on the boundary";
    }
    // Straight sections (the middle one not shifted): unit-area rows 0.5 apart.
    MeshPtr s = newMesh();
    int straight[3];
    for (int k = 0; k < 3; ++k) straight[k] = grid(*s, 2, 1, k);
    EXPECT_EQ(s->CreateVolumeElementSetFromSurfaceSweep(3, straight, 4, 0, 1.0, 0), 0);
    EXPECT_NEAR(checkVolumes(*s, 0, 0), 4.0, 1e-12);
    for (int e : members(*s, 3, 0)) EXPECT_NEAR(volumeOf(*s, e), 0.5, 1e-12);
}

// A two-quad section swept along an L-shaped path: bricks all positive, the
// end section perpendicular to the last leg, the side faces closing the solid.
TEST(LattisorSurfaceSweepAlongPath, LShapedPath) {
    MeshPtr m = newMesh();
    for (double y : {-0.1, 0.1})
        for (double x : {-0.1, 0.0, 0.1}) addVertex(*m, x, y, 0);
    EXPECT_EQ(m->AddQuadSurfaceElement(0, 1, 4, 3), 0);
    EXPECT_EQ(m->AddQuadSurfaceElement(1, 2, 5, 4), 0);
    const int both[] = {0, 1};
    const int section = m->CreateSurfaceElementSet(both, 2);
    const int p = addVertex(*m, 0, 0, 0);
    for (P3 q : {P3{0, 0, 1}, P3{0, 0, 2}, P3{1, 0, 2}, P3{2, 0, 2}}) addVertex(*m, q[0], q[1], q[2]);
    const int path = polyline(*m, {p, p + 1, p + 2, p + 3, p + 4});
    EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceSweepAlongPath(section, path, true, false), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfSurfaceElementSets(), 3);
    EXPECT_EQ(m->GetNumberOfVolumeElementsInSet(0), 8);
    // Straight legs hold 0.2 x 0.2 x 1 each; the mitred corner holds as much
    // as the two half legs it replaces: 0.04 * 4 in all.
    EXPECT_NEAR(checkVolumes(*m, 0, 0), 0.16, 1e-12);
    for (int e : members(*m, 2, 1))
        for (int v : surfaceNodes(*m, e)) EXPECT_NEAR(vertex(*m, v)[0], 2, 1e-12);
    EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(2), 6 * 4);
    expectBoundary(*m, 0, {section, 1, 2});
}

// gmsh's own check accepts generated bricks, wedges and tetrahedra.
TEST(LattisorGeneratedVolumes, GmshAcceptsThem) {
    if (std::string(LATTISOR_GMSH).empty()) GTEST_SKIP() << "gmsh is not installed: skipped";
    MeshPtr m = newMesh();
    const int patch = grid(*m, 3, 2, 0);
    const double dir[3] = {1, 0, 4};
    EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceExtrusion(patch, dir, 2.0, 4, 1, 2.0), 0);
    // A triangle touching the axis along an edge (a tetrahedron per layer)
    // and one off the axis (a wedge per layer).
    const int a = addVertex(*m, 0, 10, 0), b = addVertex(*m, 1, 10, 0), c = addVertex(*m, 1, 10, 1),
              d = addVertex(*m, 0, 10, 1), e = addVertex(*m, 2, 10, 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(a, b, d), 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(b, e, c), 0);
    const int tri[] = {m->GetNumberOfSurfaceElements() - 2, m->GetNumberOfSurfaceElements() - 1};
    const int section = m->CreateSurfaceElementSet(tri, 2);
    const double point[3] = {0, 10, 0}, axis[3] = {0, 0, 1};
    EXPECT_EQ(m->CreateVolumeElementSetFromSurfaceRevolve(section, point, axis, 1.5 * kPi, 6, 0, 1.0), 0)
        << m->GetErrorMessage();
    checkVolumes(*m, 1, -1);
    std::set<int> types;
    for (int e = 0; e < m->GetNumberOfVolumeElements(); ++e) types.insert(m->GetVolumeElementType(e));
    EXPECT_EQ(types, (std::set<int>{0, 1, 2}));

    // gmsh's check warns of every element with negative volume; an inverted
    // brick shows that it does.
    TempFolder folder;
    auto check = [&](const ILattisor& mesh, const std::string& name) {
        const std::string msh = folder.file(name + ".msh"), log = folder.file(name + ".log");
        EXPECT_EQ(mesh.ExportToMSH(msh.c_str(), nullptr), 0) << mesh.GetErrorMessage();
        const int status =
            std::system((std::string(LATTISOR_GMSH) + " -check '" + msh + "' > '" + log + "' 2>&1").c_str());
        EXPECT_EQ(status, 0);
        return fileText(log);
    };
    const std::string text = check(*m, "generated");
    EXPECT_NE(text.find(std::to_string(m->GetNumberOfVertexElements()) + " nodes"), std::string::npos) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;

    MeshPtr inverted = newMesh();
    for (int k = 0; k < 8; ++k) addVertex(*inverted, (k + 1) / 2 % 2, k / 2 % 2, k / 4);
    EXPECT_EQ(inverted->AddBrickVolumeElement(4, 5, 6, 7, 0, 1, 2, 3), 0);
    EXPECT_NE(check(*inverted, "inverted").find("negative volume"), std::string::npos);
}
