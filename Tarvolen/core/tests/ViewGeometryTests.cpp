// The 3D view's geometry lists, made from small meshes through the mesh
// library and from hand-made result meshes: which primitive lands in which
// list, what a corner of the solid stream carries, the field's value range,
// the smoothing of element values at shared vertices, and what a case refresh
// redoes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ViewTestMeshes.h"
#include "views/ViewGeometry.h"

namespace {

GeometrySource ProjectSource(const MeshData& mesh, const std::vector<std::int32_t>* triangles = nullptr,
                             const std::vector<std::int32_t>* quads = nullptr, const ThickGeometry* thick = nullptr) {
    GeometrySource source;
    source.library = mesh.library.get();
    source.boundaryTriangles = triangles;
    source.boundaryQuads = quads;
    source.thick = thick;
    return source;
}

GeometrySource ResultSource(FieldResult& field) {
    GeometrySource source;
    source.resultMesh = {&field.elementNodes, &field.elementNodeCounts, &field.geometry->vertexCoordinates};
    source.resultGeometry = field.geometry.get();
    source.field = &field;
    return source;
}

// A unit square quadrilateral (points 0 to 3) and a line element from point 1
// to point 4, with element values for two cases.
std::shared_ptr<FieldResult> SquareAndLineField() {
    auto field = std::make_shared<FieldResult>();
    field->name = "Stress";
    field->geometry = std::make_shared<ResultGeometry>();
    field->geometry->vertexCoordinates = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0};
    field->elementNodes = {0, 1, 2, 3, 1, 4, -1, -1};
    field->elementNodeCounts = {4, 2};
    field->cases.labels = {"case 1", "case 2"};
    field->values = {1, 2, 3, 4, 5, 6, 0, 0,  // case 1
                     11, 12, 13, 14, 15, 16, 0, 0};  // case 2
    return field;
}

TEST(ViewGeometry, ProjectMeshElementsGoToTheirLists) {
    auto mesh = view_test::QuadPlate(2, 2, 2.0, 2.0);  // vertices 0 to 8, quadrilaterals 0 to 3
    Lattisor::ILattisor& lib = *mesh->library;
    const int free = 9, lineEnd = 10, apex = 11;
    ASSERT_EQ(lib.AddVertexElement(5.0, 5.0, 0.0), 0);
    ASSERT_EQ(lib.AddVertexElement(2.0, 3.0, 0.0), 0);
    ASSERT_EQ(lib.AddLineElement(8, lineEnd), 0);
    ASSERT_EQ(lib.AddVertexElement(3.0, 0.0, 0.0), 0);
    ASSERT_EQ(lib.AddTriaSurfaceElement(2, apex, 5), 0);
    ASSERT_EQ(lib.GetNumberOfVertexElements(), 12);

    ViewGeometry g;
    g.Rebuild(ProjectSource(*mesh));
    EXPECT_FALSE(g.resultGeometryMode);
    EXPECT_EQ(g.allPointIndices.size(), 12u);
    EXPECT_EQ(g.freeVertexIndices, std::vector<std::int32_t>({free}));
    EXPECT_EQ(g.lineNodeIndices, std::vector<std::int32_t>({8, lineEnd}));
    EXPECT_EQ(g.lineSegmentIndices, g.lineNodeIndices);
    EXPECT_EQ(g.surfaceNodeIndices.size(), 4u * 4u + 3u);
    EXPECT_EQ(g.surfaceEdgeIndices.size(), (4u * 4u + 3u) * 2u);
    EXPECT_EQ(g.surfaceQuads.size(), 16u);
    EXPECT_EQ(g.surfaceTriangles.size(), 3u);
    EXPECT_TRUE(g.volumeNodeIndices.empty());
    EXPECT_FALSE(g.volumeEdgesStale);
    // One solid entry per face corner, at its vertex, without a value.
    ASSERT_EQ(g.solidPositions.size(), 19u * 3u);
    EXPECT_EQ(g.solidFieldValues, std::vector<float>(19, 0.0f));
    const std::int32_t corner = g.surfaceTriangles[1];  // the triangle's apex
    EXPECT_EQ(g.solidPositions[3 * corner], 3.0f);
    EXPECT_TRUE(g.buffersDirty);
    EXPECT_TRUE(g.geometryDirty);

    // Elements drawn thick leave the faces and edges to the thick display.
    ThickGeometry thick;
    thick.surfaceDrawnThick = {0, 1};
    thick.lineDrawnThick = {1};
    g.Rebuild(ProjectSource(*mesh, nullptr, nullptr, &thick));
    EXPECT_EQ(g.surfaceQuads.size(), 12u);
    EXPECT_EQ(g.surfaceEdgeIndices.size(), (3u * 4u + 3u) * 2u);
    EXPECT_TRUE(g.lineSegmentIndices.empty());
    EXPECT_EQ(g.lineNodeIndices.size(), 2u);
    EXPECT_EQ(g.surfaceNodeIndices.size(), 19u);  // the nodes are still drawn
}

TEST(ViewGeometry, AMeshOfVerticesOnlyHasFreeVerticesAndNoFaces) {
    auto mesh = view_test::EmptyMesh();
    for (int i = 0; i < 5; ++i) mesh->library->AddVertexElement(i, 0.0, 0.0);
    ViewGeometry g;
    g.Rebuild(ProjectSource(*mesh));
    EXPECT_EQ(g.freeVertexIndices, std::vector<std::int32_t>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(g.surfaceNodeIndices.empty());
    EXPECT_TRUE(g.surfaceQuads.empty());
    EXPECT_TRUE(g.solidPositions.empty());

    // Without a mesh library object nothing changes.
    MeshData none;
    g.Rebuild(ProjectSource(none));
    EXPECT_EQ(g.freeVertexIndices.size(), 5u);
}

TEST(ViewGeometry, VolumeElementsShowTheirBoundaryFacesAndEdges) {
    auto mesh = view_test::BrickBlock(2);
    std::vector<std::int32_t> triangles, quads;
    CollectBoundaryFaces(mesh->library.get(), triangles, quads);
    EXPECT_TRUE(triangles.empty());
    ASSERT_EQ(quads.size(), 24u * 4u);  // 6 sides of 2 x 2 faces

    ViewGeometry g;
    g.Rebuild(ProjectSource(*mesh, &triangles, &quads));
    EXPECT_EQ(g.volumeNodeIndices.size(), 27u);
    EXPECT_TRUE(g.freeVertexIndices.empty());
    EXPECT_EQ(g.boundaryQuadFaces.size(), 96u);
    EXPECT_EQ(g.boundaryEdgeIndices.size(), 24u * 4u * 2u);  // shared edges come twice
    EXPECT_TRUE(g.volumeEdgesStale);
    EXPECT_TRUE(g.volumeEdgeIndices.empty());
    EXPECT_TRUE(g.RefillVolumeEdges(mesh->library.get()));
    EXPECT_EQ(g.volumeEdgeIndices.size(), 54u * 2u);  // 3 directions x 3 x 3 lines of 2 edges
    EXPECT_FALSE(g.RefillVolumeEdges(mesh->library.get()));
}

TEST(ViewGeometry, AResultMeshDrawsItsOwnElementsWithTheirCornerValues) {
    auto field = SquareAndLineField();
    GeometrySource source = ResultSource(*field);
    ViewGeometry g;
    g.Rebuild(source);
    EXPECT_TRUE(g.resultGeometryMode);
    EXPECT_EQ(g.allPointIndices, std::vector<std::int32_t>({0, 1, 2, 3, 1, 4}));
    EXPECT_EQ(g.surfaceEdgeIndices.size(), 8u);  // the line element has no edges
    EXPECT_EQ(g.surfaceQuads, std::vector<std::int32_t>({0, 1, 2, 3}));
    EXPECT_EQ(g.resultLines, std::vector<std::int32_t>({4, 5}));
    EXPECT_EQ(g.solidFieldValues, std::vector<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(field->valueMin, 0.0f);
    EXPECT_EQ(field->valueMax, 16.0f);

    struct Case {
        int caseIndex;
        std::size_t labels;
        float first;
    } cases[] = {{1, 2, 11.0f}, {5, 2, 11.0f}, {-3, 2, 1.0f}, {1, 1, 1.0f}};
    for (const Case& c : cases) {
        field->cases.labels.resize(c.labels);
        source.caseIndex = c.caseIndex;
        g.RefreshCase(source);
        EXPECT_EQ(g.solidFieldValues[0], c.first) << "case " << c.caseIndex << " of " << c.labels;
    }

    // Only one complete block of values: the last complete case is shown.
    field->cases.labels = {"a", "b", "c"};
    field->values.resize(12);
    source.caseIndex = 2;
    g.Rebuild(source);
    EXPECT_EQ(g.solidFieldValues[0], 1.0f);
}

TEST(ViewGeometry, ACaseRefreshSendsOnlyThePerCaseStreams) {
    auto field = SquareAndLineField();
    GeometrySource source = ResultSource(*field);
    ViewGeometry g;
    g.Rebuild(source);
    g.buffersDirty = g.geometryDirty = false;
    const std::int32_t generation = g.geometryGeneration;
    source.caseIndex = 1;
    g.RefreshCase(source);
    EXPECT_TRUE(g.buffersDirty);
    EXPECT_FALSE(g.geometryDirty);
    EXPECT_EQ(g.geometryGeneration, generation + 1);
}

TEST(ViewGeometry, TheFieldRangeIsFiniteAndHasWidth) {
    struct Case {
        std::vector<float> values;
        float minimum, maximum;
    } cases[] = {
        {{2, 2, 2, 2}, 2, 3},
        {{}, 0, 1},
        {{std::nanf(""), -1, 4, std::numeric_limits<float>::infinity()}, -1, 4},
        {{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")}, 0, 1},
        {{-3e38f, 3e38f, 0, 0}, 0, 1},  // wider than a float can hold
    };
    for (const Case& c : cases) {
        FieldResult field;
        field.elementNodeCounts = {4};
        field.values = c.values;
        float lo = 0, hi = 0;
        ComputeFieldRange(field, StressAtNodes::Extrapolated, lo, hi);
        EXPECT_EQ(lo, c.minimum);
        EXPECT_EQ(hi, c.maximum);
    }
}

TEST(ViewGeometry, TheStressModeChoosesTheValuesShown) {
    auto field = SquareAndLineField();
    field->cases.labels = {"only"};
    field->values.resize(8);
    field->secondValues = {-1, -2, -3, -4, -5, -6, 0, 0};
    // Four values at the quadrilateral's corners, none for the line element.
    field->pointOffsets = {0, 4, 4};
    field->pointValues = {10, 20, 30, 40};
    field->pointSecondValues = {25, 25, 25, 25};
    GeometrySource source = ResultSource(*field);

    struct Case {
        int mode;
        std::vector<float> quadCorners;
        float minimum, maximum;
    } cases[] = {
        {StressAtNodes::Extrapolated, {10, 20, 30, 40}, 5, 40},
        {StressAtNodes::Averaged, {25, 25, 25, 25}, 5, 25},
        {StressAtNodes::ElementMaximum, {1, 2, 3, 4}, 0, 6},
        {StressAtNodes::ElementMinimum, {-1, -2, -3, -4}, -6, 0},
    };
    for (const Case& c : cases) {
        source.stressAtNodes = c.mode;
        ViewGeometry g;
        g.Rebuild(source);
        EXPECT_EQ(std::vector<float>(g.solidFieldValues.begin(), g.solidFieldValues.begin() + 4), c.quadCorners)
            << "mode " << c.mode;
        EXPECT_EQ(field->valueMin, c.minimum) << "mode " << c.mode;
        EXPECT_EQ(field->valueMax, c.maximum) << "mode " << c.mode;
    }
    // Averaged values that do not cover every point fall back to the extrapolated ones.
    field->pointSecondValues.resize(3);
    source.stressAtNodes = StressAtNodes::Averaged;
    ViewGeometry g;
    g.Rebuild(source);
    EXPECT_EQ(g.solidFieldValues[0], 10.0f);
}

// Two triangles sharing the edge from point 0 to point 1: A in the z = 0
// plane with the value 1, B folded up about the edge by `fold` degrees with
// the value 3.
std::shared_ptr<FieldResult> FoldedPair(double fold) {
    auto field = std::make_shared<FieldResult>();
    field->geometry = std::make_shared<ResultGeometry>();
    const double a = fold * 3.14159265358979323846 / 180.0;
    const float y = static_cast<float>(-std::cos(a)), z = static_cast<float>(std::sin(a));
    field->geometry->vertexCoordinates = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, y, z};
    field->elementNodes = {0, 1, 2, -1, 1, 0, 3, -1};
    field->elementNodeCounts = {3, 3};
    field->values = {1, 1, 1, 0, 3, 3, 3, 0};
    return field;
}

TEST(ViewGeometry, AveragedElementValuesJoinAcrossEdgesWithinTheJoinAngle) {
    struct Case {
        double fold, joinAngle;
        bool joined;
    } cases[] = {
        {0.0, 0.0, true},     // the same plane joins even at 0 degrees
        {5.0, 0.0, false},
        {30.0, 45.0, true},
        {60.0, 45.0, false},
        {90.0, 90.0, true},   // at 90 degrees a right angle still joins
        {120.0, 90.0, false},
    };
    for (const Case& c : cases) {
        auto field = FoldedPair(c.fold);
        GeometrySource source = ResultSource(*field);
        source.stressAtNodes = StressAtNodes::Averaged;
        source.thickJoinAngle = c.joinAngle;
        ViewGeometry g;
        g.Rebuild(source);
        const float shared = c.joined ? 2.0f : 1.0f;
        EXPECT_EQ(g.solidFieldValues[0], shared) << c.fold << " at " << c.joinAngle;
        EXPECT_EQ(g.solidFieldValues[1], shared);
        EXPECT_EQ(g.solidFieldValues[2], 1.0f);  // A's own corner
        EXPECT_EQ(g.solidFieldValues[5], 3.0f);  // B's own corner
    }
}

TEST(ViewGeometry, ADeformationMovesTheVerticesOfTheGeometryItBelongsTo) {
    auto field = SquareAndLineField();
    DeformationData deformation;
    deformation.geometry = field->geometry;
    deformation.vertexIndices = {2, 4, 99};
    deformation.displacements = {0, 0, 0, 0, 0, 0, 0, 0, 0,   // case 1
                                 3, 4, 0, 0, 0, -1, 7, 7, 7};  // case 2; node 99 lies outside the mesh
    GeometrySource source = ResultSource(*field);
    source.deformation = &deformation;
    source.deformationCase = 1;
    ViewGeometry g;
    g.Rebuild(source);
    EXPECT_EQ(g.maxDisplacement, 5.0f);
    EXPECT_EQ(g.vertexDisplacements[3 * 2 + 1], 4.0f);
    EXPECT_EQ(g.vertexDisplacements[3 * 4 + 2], -1.0f);
    // The solid stream carries the displacement of each corner's vertex.
    EXPECT_EQ(g.solidDisplacements[3 * 2], 3.0f);

    // A deformation of another run's geometry is not applied to this field.
    deformation.geometry = std::make_shared<ResultGeometry>();
    g.RefreshCase(source);
    EXPECT_EQ(g.maxDisplacement, 0.0f);
    EXPECT_EQ(g.solidDisplacements[3 * 2], 0.0f);
}

TEST(ViewGeometry, AResultMeshIsDrawnOnlyWhenEveryElementIsSound) {
    const std::vector<float> points(5 * 3, 0.0f);
    struct Case {
        std::vector<std::int32_t> corners, counts;
        bool withPoints, valid;
    } cases[] = {
        {{0, 1, 2, 3, 1, 4, -1, -1}, {4, 2}, true, true},
        {{0, 1, 2, 3, 1, 4, -1, -1}, {4, 5}, true, false},   // five corners
        {{0, 1, 2, 3, 1, 5, -1, -1}, {4, 2}, true, false},   // a corner equal to the point count
        {{0, 1, 2, 3, 1, -1, -1, -1}, {4, 2}, true, false},  // a used corner below 0
        {{0, 1, 2, 3, 1, 4}, {4, 2}, true, false},           // fewer than four slots per element
        {{}, {}, true, false},                               // no element
        {{0, 1, 2, -1}, {3}, false, false},                  // no points
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultMeshIsValid(c.corners, c.counts, c.withPoints ? &points : nullptr), c.valid);
}

}  // namespace
