// The thick display's geometry: slabs joined or walled at shared edges, mitred
// offsets at folds (t / 2 over the cosine of half the fold, by hand), beams
// mitred at joints or capped, and the thick model kept only where it still
// matches the mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "ViewTestMeshes.h"
#include "DocumentFixtures.h"
#include "document/ProjectData.h"
#include "views/ThickDisplay.h"
#include "views/ThickModelBuild.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ThickShellElement Quad(int e, std::array<int, 4> nodes, float thickness) {
    ThickShellElement s;
    s.elementIndex = e;
    for (int k = 0; k < 4; ++k) s.nodes[k] = nodes[static_cast<std::size_t>(k)];
    s.nodeCount = 4;
    s.thickness = thickness;
    return s;
}

// Two unit squares sharing the edge of nodes 1 and 4 along y; the second
// turned about that edge by fold degrees.
std::vector<float> FoldedPair(double fold) {
    const double a = fold * kPi / 180.0;
    const float x = static_cast<float>(1.0 + std::cos(a)), z = static_cast<float>(std::sin(a));
    return {0, 0, 0, 1, 0, 0, x, 0, z, 0, 1, 0, 1, 1, 0, x, 1, z};
}

struct Shells {
    ThickGeometry g;
    std::vector<std::uint8_t> drawn;
    std::size_t Walls() const { return g.shellQuads.size() / 4 - 2 * drawn.size(); }
};

Shells BuildShells(const std::vector<float>& positions, std::vector<ThickShellElement> faces, double angle = 45.0) {
    Shells s;
    s.g.elements.shellElements = std::move(faces);
    BuildThickShells(s.g, positions, ThickJoinThreshold(angle), s.drawn);
    return s;
}

std::array<double, 3> Vertex(const ThickGeometry& g, std::size_t i) {
    return {g.positions[i * 3], g.positions[i * 3 + 1], g.positions[i * 3 + 2]};
}

TEST(ThickDisplay, ShellsJoinWithinTheAngleAndAreWalledBeyondIt) {
    struct Case {
        const char* what;
        double fold;
        float secondThickness;
        bool reverseSecond;
        std::size_t walls;
        std::size_t sharedLines;  // the top and bottom line of a joined edge, drawn by the first face
    } cases[] = {
        {"coplanar: one slab", 0.0, 1.0f, false, 6, 2},
        {"coplanar, wound oppositely: the same", 0.0, 1.0f, true, 6, 2},
        {"a fold of 30 degrees joins", 30.0, 1.0f, false, 6, 2},
        {"a fold of 60 degrees is walled on both sides", 60.0, 1.0f, false, 8, 0},
        {"thicknesses within 1e-6 join", 0.0, 1.0000001f, false, 6, 2},
        {"other thicknesses are walled", 0.0, 1.1f, false, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<int, 4> second = c.reverseSecond ? std::array<int, 4>{1, 4, 5, 2} : std::array<int, 4>{1, 2, 5, 4};
        const Shells s = BuildShells(FoldedPair(c.fold), {Quad(0, {0, 1, 4, 3}, 1.0f), Quad(1, second, c.secondThickness)});
        EXPECT_EQ(s.drawn, (std::vector<std::uint8_t>{1, 1}));
        EXPECT_EQ(s.Walls(), c.walls);
        EXPECT_EQ(s.g.VertexCount(), 16u);
        ASSERT_EQ(s.g.shellLineShared.size() * 2, s.g.shellLines.size());
        std::size_t shared = 0;
        for (std::size_t l = 0; l < s.g.shellLineShared.size(); ++l) {
            if (!s.g.shellLineShared[l]) continue;
            ++shared;
            EXPECT_GE(s.g.owner[static_cast<std::size_t>(s.g.shellLines[2 * l])], 1) << "of the second face";
        }
        EXPECT_EQ(shared, c.sharedLines);
    }
}

TEST(ThickDisplay, CornersOnAFoldShareTheirDirectionAndGrowTheirOffset) {
    // Joined at 30 degrees: the offset at the fold is (t / 2) / cos(15 deg)
    // along the bisector; away from the fold each face keeps its normal.
    const Shells s = BuildShells(FoldedPair(30.0), {Quad(0, {0, 1, 4, 3}, 2.0f), Quad(1, {1, 2, 5, 4}, 2.0f)});
    // Face 0's corner 1 (node 1): bottom vertex 2, top vertex 3.
    const std::array<double, 3> top = Vertex(s.g, 3), node{1, 0, 0};
    const double offset = std::hypot(top[0] - node[0], top[1] - node[1], top[2] - node[2]);
    EXPECT_NEAR(offset, 1.0 / std::cos(15.0 * kPi / 180.0), 1e-6);
    // The same corner of face 1 (its corner 0: vertices 8 and 9) lies on it.
    const std::array<double, 3> other = Vertex(s.g, 9);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(other[static_cast<std::size_t>(a)], top[static_cast<std::size_t>(a)], 1e-6);
    // Node 0 is on face 0 alone: half the thickness along its normal.
    const std::array<double, 3> free = Vertex(s.g, 1);
    EXPECT_NEAR(free[2], 1.0, 1e-6);
}

TEST(ThickDisplay, AnEdgeOfThreeShellsIsWalledOnAllThree) {
    const std::vector<float> positions = {0, 0, 0, 0, 1, 0, -1, 0, 0, -1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1};
    const Shells s = BuildShells(positions, {Quad(0, {0, 2, 3, 1}, 1.0f), Quad(1, {0, 1, 5, 4}, 1.0f),
                                             Quad(2, {0, 6, 7, 1}, 1.0f)});
    EXPECT_EQ(s.Walls(), 12u);
}

// Beams of a square 2 x 2 section (one loop of four corners).
struct Beams {
    ThickGeometry g;
    std::vector<std::uint8_t> drawn;
};

Beams BuildBeams(const std::vector<float>& positions, const std::vector<std::array<int, 3>>& beams,
                 std::array<float, 3> up = {0, 0, 1}, double angle = 45.0) {
    Beams b;
    b.g.elements.sections = {{-1, -1, 1, -1, 1, 1, -1, 1, -1, -1}};
    for (std::size_t i = 0; i < beams.size(); ++i) {
        ThickBeamElement e;
        e.elementIndex = static_cast<std::int32_t>(i);
        e.node1 = beams[i][0];
        e.node2 = beams[i][1];
        e.structureId = beams[i][2];
        e.sectionIndex = 0;
        for (int a = 0; a < 3; ++a) e.orientation[a] = up[static_cast<std::size_t>(a)];
        b.g.elements.beamElements.push_back(e);
    }
    BuildThickBeams(b.g, positions, ThickJoinThreshold(angle), b.drawn);
    return b;
}

TEST(ThickDisplay, BeamsAreMitredAtJointsAndCappedElsewhere) {
    const std::vector<float> line = {0, 0, 0, 10, 0, 0, 20, 0, 0};
    // Collinear, one structure: no caps at the joint (two caps of two triangles).
    EXPECT_EQ(BuildBeams(line, {{0, 1, 7}, {1, 2, 7}}).g.beamCapTriangles.size(), 2u * 2u * 3u);
    // Two structures: capped at every end.
    EXPECT_EQ(BuildBeams(line, {{0, 1, 7}, {1, 2, 8}}).g.beamCapTriangles.size(), 4u * 2u * 3u);
    // Three at a node: no mitre.
    const std::vector<float> star = {0, 0, 0, 10, 0, 0, 20, 0, 0, 10, 10, 0};
    EXPECT_EQ(BuildBeams(star, {{0, 1, 7}, {1, 2, 7}, {1, 3, 7}}).g.beamCapTriangles.size(), 6u * 2u * 3u);

    // A bend of 30 degrees: both beams end on the bisecting plane, so their
    // joint rings coincide.
    const double a = 30.0 * kPi / 180.0;
    const std::vector<float> bend = {0, 0, 0, 10, 0, 0, static_cast<float>(10 + 10 * std::cos(a)),
                                     static_cast<float>(10 * std::sin(a)), 0};
    const Beams b = BuildBeams(bend, {{0, 1, 7}, {1, 2, 7}});
    ASSERT_EQ(b.drawn, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(b.g.beamCapTriangles.size(), 2u * 2u * 3u);
    const std::size_t ring = 8;  // four corners, four midpoints
    std::multiset<std::array<long, 3>> first, second;
    auto key = [&](std::size_t i) {
        const auto v = Vertex(b.g, i);
        return std::array<long, 3>{std::lround(v[0] * 1e4), std::lround(v[1] * 1e4), std::lround(v[2] * 1e4)};
    };
    for (std::size_t r = 0; r < ring; ++r) {
        first.insert(key(ring + r));        // beam 0, end 1
        second.insert(key(2 * ring + r));   // beam 1, end 0
    }
    EXPECT_EQ(first, second);
    // At 60 degrees the joint is beyond the angle: capped.
    const double c = 60.0 * kPi / 180.0;
    const std::vector<float> sharp = {0, 0, 0, 10, 0, 0, static_cast<float>(10 + 10 * std::cos(c)),
                                      static_cast<float>(10 * std::sin(c)), 0};
    EXPECT_EQ(BuildBeams(sharp, {{0, 1, 7}, {1, 2, 7}}).g.beamCapTriangles.size(), 4u * 2u * 3u);
}

TEST(ThickDisplay, ABeamAlongItsOrientationIsNotDrawnThick) {
    const Beams b = BuildBeams({0, 0, 0, 0, 0, 10}, {{0, 1, 7}}, {0, 0, 1});
    EXPECT_EQ(b.drawn, std::vector<std::uint8_t>{0});
    EXPECT_EQ(b.g.VertexCount(), 0u);
}

// Through a project mesh: faces of the model that still match are drawn thick
// and flagged; one whose element changed is drawn as an ordinary face; the
// coincident tops of joined faces weld.
TEST(ThickDisplay, TheModelIsKeptWhereItMatchesTheMesh) {
    const std::unique_ptr<MeshData> mesh = view_test::QuadPlate(2, 1, 2.0, 1.0);
    const Lattisor::ILattisor& lib = *mesh->library;
    ThickModel model;
    for (int e = 0; e < lib.GetNumberOfSurfaceElements(); ++e) {
        const int* d = lib.GetSurfaceElementDefinition(e);
        model.shellElements.push_back(Quad(e, {d[0], d[1], d[2], d[3]}, 0.1f));
    }
    model.shellElements[1].nodes[0] = model.shellElements[1].nodes[1];  // no longer the mesh's element
    GeometrySource source;
    source.library = &lib;
    std::vector<float> positions;
    const double* xyz = lib.GetVertexElementsDefinition();
    positions.assign(xyz, xyz + lib.GetNumberOfVertexElements() * 3);
    ThickGeometry g;
    BuildThickGeometry(g, &model, source, positions, 45.0);
    EXPECT_EQ(g.surfaceDrawnThick, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(g.elements.shellElements.size(), 1u);
    EXPECT_EQ(g.VertexCount(), 8u);
    EXPECT_EQ(g.weldIndex.size(), 8u);

    // Both faces matching: the four thick vertices on the shared edge's two
    // nodes weld in pairs (top with top, bottom with bottom).
    model.shellElements[1] = Quad(1, {lib.GetSurfaceElementDefinition(1)[0], lib.GetSurfaceElementDefinition(1)[1],
                                      lib.GetSurfaceElementDefinition(1)[2], lib.GetSurfaceElementDefinition(1)[3]},
                                  0.1f);
    BuildThickGeometry(g, &model, source, positions, 45.0);
    EXPECT_EQ(g.surfaceDrawnThick, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(std::set<std::int32_t>(g.weldIndex.begin(), g.weldIndex.end()).size(), 12u);

    // No model: nothing thick, the flags clear.
    BuildThickGeometry(g, nullptr, source, positions, 45.0);
    EXPECT_EQ(g.VertexCount(), 0u);
    EXPECT_EQ(g.surfaceDrawnThick, (std::vector<std::uint8_t>{0, 0}));
}

}  // namespace

// The thick model of the project's structures: a record per element of each
// structure's set, one section per beam property, skipped broken references.
TEST(ThickModelBuild, RecordsFollowTheStructuresSetsAndProperties) {
    ProjectData project;
    {
        MeshData mesh = fixtures::EmptyMesh();
        fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}});
        fixtures::AddQuad(mesh, 0, 1, 2, 3);
        fixtures::AddQuad(mesh, 1, 4, 5, 2);
        fixtures::AddTria(mesh, 4, 6, 5);
        fixtures::AddLine(mesh, 0, 1);
        fixtures::AddLine(mesh, 1, 4);
        project.ReplaceMesh(std::move(mesh));
    }
    MeshData& mesh = project.Mesh();
    const int plate = fixtures::AddSet(mesh, SetKind::Surface, "plate", {0, 1, 2});
    const int edge = fixtures::AddSet(mesh, SetKind::Line, "edge", {0, 1});
    const int first = fixtures::AddSet(mesh, SetKind::Line, "first", {0});

    EXPECT_EQ(BuildThickModel(project, true, -1, -1), nullptr);  // no structures

    ShellPropertyDef shell;
    shell.thickness = 2.5;
    ASSERT_TRUE(project.shellProperties.Put(1, std::move(shell)));
    ShellStructureDef skin;
    skin.shellPropertyId = 1;
    skin.surfaceSetId = plate;
    ASSERT_TRUE(project.shellStructures.Put(2, std::move(skin)));
    ShellStructureDef broken;  // its property is missing
    broken.shellPropertyId = 9;
    broken.surfaceSetId = plate;
    ASSERT_TRUE(project.shellStructures.Put(3, std::move(broken)));
    BeamPropertyDef beam;
    beam.outline = {0, 0, 1, 0, 1, 1, 0, 0};
    ASSERT_TRUE(project.beamProperties.Put(4, std::move(beam)));
    BeamStructureDef spar;
    spar.beamPropertyId = 4;
    spar.lineSetId = edge;
    spar.sectionYDirection[0] = 0.0;
    spar.sectionYDirection[1] = 1.0;
    spar.sectionYDirection[2] = 0.0;
    ASSERT_TRUE(project.beamStructures.Put(5, BeamStructureDef(spar)));
    spar.lineSetId = first;  // a second structure of the same property
    ASSERT_TRUE(project.beamStructures.Put(6, std::move(spar)));

    const std::shared_ptr<ThickModel> all = BuildThickModel(project, true, -1, -1);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->shellElements.size(), 3u);
    EXPECT_EQ(all->shellElements[0].nodeCount, 4);
    EXPECT_EQ(all->shellElements[2].nodeCount, 3);
    EXPECT_EQ(all->shellElements[2].nodes[3], -1);
    EXPECT_EQ(all->shellElements[2].nodes[1], 6);
    EXPECT_FLOAT_EQ(all->shellElements[1].thickness, 2.5f);
    ASSERT_EQ(all->beamElements.size(), 3u);
    ASSERT_EQ(all->sections.size(), 1u);  // one outline for the shared property
    EXPECT_EQ(all->beamElements[2].structureId, 6);
    EXPECT_EQ(all->beamElements[2].sectionIndex, 0);
    EXPECT_EQ(all->beamElements[1].node1, 1);
    EXPECT_EQ(all->beamElements[1].node2, 4);
    EXPECT_FLOAT_EQ(all->beamElements[0].orientation[1], 1.0f);

    // Only the highlighted beam structure.
    const std::shared_ptr<ThickModel> one = BuildThickModel(project, false, -1, 6);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->shellElements.empty());
    EXPECT_EQ(one->beamElements.size(), 1u);

    EXPECT_TRUE(SameThickModel(all, BuildThickModel(project, true, -1, -1)));
    EXPECT_FALSE(SameThickModel(all, one));
    EXPECT_FALSE(SameThickModel(all, nullptr));
    EXPECT_TRUE(SameThickModel(nullptr, nullptr));
    auto thicker = std::make_shared<ThickModel>(*all);
    thicker->shellElements[0].thickness = 3.0f;
    EXPECT_FALSE(SameThickModel(all, thicker));
}
