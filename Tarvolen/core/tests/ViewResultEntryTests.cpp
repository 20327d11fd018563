// The 3D curve and mesh result entries of a 3D view without a window: adding
// in place by name, renaming and removing, damaged results refused before
// they are indexed, the mesh result's range and shown case, the arrow scale,
// and where labels go.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/ResultDisplay.h"
#include "views/ResultEntries.h"
#include "views/View3DScene.h"

namespace {

// Two triangles sharing an edge (points 0..3), values per corner; for two
// cases when `cases`, the second case one triangle on points 4..6.
std::shared_ptr<MeshResult> Wake(bool cases = false) {
    auto r = std::make_shared<MeshResult>();
    r->name = "Wake Strength";
    r->points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    r->faceIndices = {0, 1};
    r->faceVertexCounts = {3, 3};
    r->faceVertexIndices = {0, 1, 2, 0, 2, 3};
    r->values = {1, 1, 1, 3, 3, 3};
    if (cases) {
        r->cases.labels = {"t1", "t2"};
        r->points.insert(r->points.end(), {0, 0, 1, 1, 0, 1, 1, 1, 1});
        r->faceIndices.push_back(0);
        r->faceVertexCounts.push_back(3);
        r->faceVertexIndices.insert(r->faceVertexIndices.end(), {4, 5, 6});
        r->values.insert(r->values.end(), {7, 7, 7});
        r->caseFaceOffsets = {0, 2, 3};
        r->caseFaceVertexOffsets = {0, 6, 9};
        r->casePointOffsets = {0, 4, 7};
    }
    return r;
}

TEST(ResultEntries, CurvesAreAddedInPlaceByNameAndDamagedOnesRefused) {
    ResultEntries entries;
    std::string problem;
    bool created = false;
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    ASSERT_NE(entries.AddCurve3DResult("Cut A", points, {1, -4, 2}, {0}, {0}, {}, problem, created), nullptr);
    EXPECT_TRUE(created);
    entries.AddCurve3DResult("Cut B", points, {0, 0, 0}, {0}, {1}, {}, problem, created);
    // The same name again: its data replaced in place, no second entry.
    Curve3DEntry* again = entries.AddCurve3DResult("Cut A", points, {5, 6, 7}, {0}, {0}, {}, problem, created);
    EXPECT_FALSE(created);
    ASSERT_EQ(entries.curves.size(), 2u);
    EXPECT_EQ(again, &entries.curves[0]);
    EXPECT_EQ(entries.curves[0].valueMin, 5.0f);
    EXPECT_EQ(entries.curves[0].largestMagnitude, 7.0f);

    struct Case {
        const char* what;
        std::vector<float> points, values, directions;
        std::vector<std::int32_t> starts, closed;
    } damaged[] = {
        {"points short of the values", {0, 0, 0}, {1, 2}, {}, {0}, {0}},
        {"directions short", points, {1, 2, 3}, {0, 0, 1}, {0}, {0}},
        {"a closed flag missing", points, {1, 2, 3}, {}, {0, 2}, {0}},
        {"a segment past the points", points, {1, 2, 3}, {}, {0, 9}, {0, 0}},
        {"segments going back", points, {1, 2, 3}, {}, {2, 1}, {0, 0}},
    };
    for (const Case& c : damaged) {
        EXPECT_EQ(entries.AddCurve3DResult("Cut A", c.points, c.values, c.starts, c.closed, c.directions, problem,
                                           created),
                  nullptr)
            << c.what;
        EXPECT_NE(problem, "") << c.what;
        EXPECT_EQ(entries.curves[0].valueMin, 5.0f) << c.what;  // kept
    }

    EXPECT_NE(entries.RenameCurve3DEntry("Cut B", "Cut C"), nullptr);
    EXPECT_EQ(entries.RenameCurve3DEntry("nothing", "x"), nullptr);
    EXPECT_FALSE(entries.RemoveCurve3DEntry("Cut B"));
    EXPECT_TRUE(entries.RemoveCurve3DEntry("Cut A"));
    ASSERT_EQ(entries.curves.size(), 1u);
    EXPECT_EQ(entries.curves[0].Name(), "Cut C");

    // A run's results refresh by name; a result that is damaged leaves the entry.
    auto fresh = std::make_shared<Curve3DResult>();
    fresh->name = "Cut C";
    fresh->points = points;
    fresh->values = {9, 9, 9};
    fresh->polylineStarts = {0};
    fresh->polylineClosed = {1};
    entries.RefreshCurve3DEntries({nullptr, fresh});
    EXPECT_EQ(entries.curves[0].valueMax, 9.0f);
    fresh->values = {1, 1, 1, 1, 1};
    entries.RefreshCurve3DEntries({fresh});
    EXPECT_EQ(entries.curves[0].values.size(), 3u);
    EXPECT_EQ(entries.curves[0].label.suffix, "");

    // A run that no longer makes the cut marks the entry, which keeps its name
    // and what it showed; a run that made nothing (a failed one) marks nothing;
    // the cut made again clears the mark.
    auto other = std::make_shared<Curve3DResult>(*fresh);
    other->name = "Cut D";
    entries.RefreshCurve3DEntries({other}, false);
    EXPECT_EQ(entries.curves[0].label.suffix, "");
    entries.RefreshCurve3DEntries({other});
    EXPECT_EQ(entries.curves[0].Name(), "Cut C");
    EXPECT_EQ(entries.curves[0].label.suffix, " (not in the last run)");
    EXPECT_EQ(entries.curves[0].valueMax, 9.0f);
    fresh->values = {2, 2, 2};
    entries.RefreshCurve3DEntries({other, fresh});
    EXPECT_EQ(entries.curves[0].label.suffix, "");
    EXPECT_EQ(entries.curves[0].valueMax, 2.0f);

    // Arrows a quarter of the points' diagonal long at the largest value.
    Curve3DEntry arrows;
    arrows.points = points;
    arrows.values = {2, -4, 1};
    arrows.directions = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    arrows.largestMagnitude = 4.0f;
    EXPECT_FLOAT_EQ(CurveDirectionScale(arrows), 0.25f * std::sqrt(2.0f) / 4.0f);
    arrows.directions.clear();
    EXPECT_EQ(CurveDirectionScale(arrows), 1.0f);
    EXPECT_EQ(ColourPosition(3.0f, 2.0f, 2.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ColourPosition(3.0f, 2.0f, 4.0f, 0.5f), 0.5f);
}

TEST(ResultEntries, MeshResultsAreCheckedRangedAndShownCaseByCase) {
    EXPECT_EQ(MeshResultProblem(*Wake()), "");
    EXPECT_EQ(MeshResultProblem(*Wake(true)), "");
    struct Case {
        const char* what;
        void (*damage)(MeshResult&);
    } damaged[] = {
        {"a pentagon", [](MeshResult& r) { r.faceVertexCounts[0] = 5; }},
        {"corners short", [](MeshResult& r) { r.faceVertexIndices.pop_back(); }},
        {"values short", [](MeshResult& r) { r.values.pop_back(); }},
        {"a corner naming no point", [](MeshResult& r) { r.faceVertexIndices[4] = 40; }},
        {"a negative corner", [](MeshResult& r) { r.faceVertexIndices[0] = -1; }},
        {"offsets for another case count", [](MeshResult& r) { r.caseFaceOffsets.pop_back(); }},
        {"offsets past the faces", [](MeshResult& r) { r.caseFaceOffsets.back() = 9; }},
        {"corner offsets not matching the faces", [](MeshResult& r) { r.caseFaceVertexOffsets[1] = 5; }},
    };
    for (const Case& c : damaged) {
        auto r = Wake(true);
        c.damage(*r);
        EXPECT_NE(MeshResultProblem(*r), "") << c.what;
        ResultEntries entries;
        std::string problem;
        bool created = false;
        EXPECT_EQ(entries.AddMeshResultEntry(r, problem, created), nullptr) << c.what;
        EXPECT_TRUE(entries.meshes.empty());
    }

    auto r = Wake(true);
    r->values[0] = std::numeric_limits<float>::quiet_NaN();
    ComputeMeshResultRange(*r);
    EXPECT_EQ(r->valueMin, 1.0f);
    EXPECT_EQ(r->valueMax, 7.0f);
    auto flat = Wake();
    flat->values.assign(6, 2.5f);
    ComputeMeshResultRange(*flat);
    EXPECT_EQ(flat->valueMin, 2.5f);
    EXPECT_EQ(flat->valueMax, 3.5f);

    const MeshCaseSpan second = MeshResultCase(*r, 1);
    EXPECT_EQ(second.faceBegin, 2u);
    EXPECT_EQ(second.faceEnd, 3u);
    EXPECT_EQ(second.cornerBegin, 6u);
    EXPECT_EQ(second.pointBegin, 4u);
    EXPECT_EQ(MeshResultCase(*r, 7).faceBegin, 2u);   // beyond the last: the last
    EXPECT_EQ(MeshResultCase(*r, -2).faceBegin, 0u);  // negative: the first
    const MeshCaseSpan all = MeshResultCase(*Wake(), 5);
    EXPECT_EQ(all.faceEnd, 2u);
    EXPECT_EQ(all.pointEnd, 4u);

    // Mesh result entries give the view its case list.
    View3DScene scene;
    std::string problem;
    bool created = false;
    ASSERT_NE(scene.resultEntries.AddMeshResultEntry(r, problem, created), nullptr);
    EXPECT_EQ(GetShownResultSpread(scene).labels.size(), 2u);
    ASSERT_NE(scene.resultEntries.AddMeshResultEntry(Wake(true), problem, created), nullptr);
    EXPECT_FALSE(created);  // the same name re-binds the entry
    EXPECT_EQ(scene.resultEntries.meshes.size(), 1u);
    scene.ClearResults();
    EXPECT_TRUE(scene.resultEntries.meshes.empty());
}

TEST(ResultEntries, LabelsStandSixteenUnitsOnAlongTheDirection) {
    EXPECT_EQ(LabelAnchor({100, 50}, {40, 50}, {100, 50}), (std::array<int, 2>{116, 50}));
    EXPECT_EQ(LabelAnchor({10, 10}, {10, 10}, {10, 10}), (std::array<int, 2>{26, 10}));
    EXPECT_EQ(LabelAnchor({0, 0}, {0, 0}, {3, 4}), (std::array<int, 2>{9, 12}));  // 16 x (0.6, 0.8) = 9.6, 12.8
}

}  // namespace
