// The section view and field distribution of a plane cut, checked against
// arrows worked out by hand for a unit square cut, and cuts whose arrays do
// not agree giving curves without points instead of reads out of bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "tasks/LinearStaticTask.h"
#include "tasks/TasksItem.h"
#include "views/PlaneCutCurves.h"

namespace {

// The unit square in the x-z plane: in plane coordinates (0,0), (1,0),
// (1,1), (0,1), counter-clockwise, one closed polyline.
Curve3DResult Square(std::vector<float> values) {
    Curve3DResult cut;
    cut.name = "Root";
    cut.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    cut.values = std::move(values);
    cut.polylineStarts = {0};
    cut.polylineClosed = {1};
    return cut;
}

struct Point {
    double x, y;
};

std::vector<std::vector<Point>> Polylines(const Curve2DResult& c) {
    EXPECT_EQ(c.x.size(), c.y.size());
    std::vector<std::vector<Point>> lines;
    for (std::size_t k = 0; k < c.polylineStarts.size(); ++k) {
        const std::size_t end = k + 1 < c.polylineStarts.size() ? std::size_t(c.polylineStarts[k + 1]) : c.x.size();
        std::vector<Point> line;
        for (std::size_t j = std::size_t(c.polylineStarts[k]); j < end; ++j) line.push_back({c.x[j], c.y[j]});
        lines.push_back(line);
    }
    return lines;
}

void ExpectPoint(const Point& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
}

TEST(PlaneCutCurves, TheSectionViewOfASquareDrawsQuarterDiagonalArrowsWithTheirHeadsBySign) {
    // Each corner's normal bisects the corner towards the inside; the arrows
    // are 0.25 * sqrt(2) long (a quarter of the diagonal, all values equal),
    // so corner (0,0) has its tip at (0.25, 0.25). A head's lines are 0.2 of
    // the arrow back along it and 0.1 of it to each side.
    const double a = 0.25 * std::sqrt(2.0);
    const double s = std::sqrt(0.5);
    const struct {
        float value;
        Point headAt, head1, head2;
    } rows[] = {
        // Positive: the head is at the section.
        {1.0f, {0, 0}, {0.2 * a * s - 0.1 * a * s, 0.2 * a * s + 0.1 * a * s},
         {0.2 * a * s + 0.1 * a * s, 0.2 * a * s - 0.1 * a * s}},
        // Negative: the same arrow, its head at the tip.
        {-1.0f, {0.25, 0.25}, {0.25 - 0.2 * a * s - 0.1 * a * s, 0.25 - 0.2 * a * s + 0.1 * a * s},
         {0.25 - 0.2 * a * s + 0.1 * a * s, 0.25 - 0.2 * a * s - 0.1 * a * s}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const auto curve = BuildSectionViewCurve(Square({row.value, row.value, row.value, row.value}), 7);
        EXPECT_EQ(curve->name, "Root");
        EXPECT_EQ(curve->xLabel, "U");
        EXPECT_EQ(curve->yLabel, "V");
        EXPECT_EQ(curve->taskId, 7);
        const auto lines = Polylines(*curve);
        // Outline, three lines per arrow, envelope.
        ASSERT_EQ(lines.size(), 1u + 4u * 3u + 1u);
        ASSERT_EQ(lines[0].size(), 5u);
        ExpectPoint(lines[0][4], 0, 0);
        // Corner (0,0): shaft from the section to the tip, then the head.
        ASSERT_EQ(lines[1].size(), 2u);
        ExpectPoint(lines[1][0], 0, 0);
        ExpectPoint(lines[1][1], 0.25, 0.25);
        ExpectPoint(lines[2][0], row.headAt.x, row.headAt.y);
        ExpectPoint(lines[2][1], row.head1.x, row.head1.y);
        ExpectPoint(lines[3][0], row.headAt.x, row.headAt.y);
        ExpectPoint(lines[3][1], row.head2.x, row.head2.y);
        // Every shaft is as long; corner (1,1) points to (0.75, 0.75).
        for (int corner = 0; corner < 4; ++corner) {
            const auto& shaft = lines[1 + 3 * corner];
            EXPECT_NEAR(std::hypot(shaft[1].x - shaft[0].x, shaft[1].y - shaft[0].y), a, 1e-6);
        }
        ExpectPoint(lines[7][1], 0.75, 0.75);
        // The envelope is closed through the four tips.
        const auto& envelope = lines.back();
        ASSERT_EQ(envelope.size(), 5u);
        ExpectPoint(envelope[0], 0.25, 0.25);
        ExpectPoint(envelope[2], 0.75, 0.75);
        ExpectPoint(envelope[4], 0.25, 0.25);
    }
}

TEST(PlaneCutCurves, ZeroValuesDrawNoArrowButKeepTheirTipInTheEnvelope) {
    // One zero value among ones: three arrows; the envelope still has 5 points.
    auto lines = Polylines(*BuildSectionViewCurve(Square({1, 0, 1, 1}), 1));
    ASSERT_EQ(lines.size(), 1u + 3u * 3u + 1u);
    ExpectPoint(lines.back()[1], 1, 0);
    // All zero: no arrows, the envelope follows the outline.
    lines = Polylines(*BuildSectionViewCurve(Square({0, 0, 0, 0}), 1));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) ExpectPoint(lines[1][j], lines[0][j].x, lines[0][j].y);
}

TEST(PlaneCutCurves, GivenNormalsAndAnOffsetPlaneAreUsed) {
    // An open two-point cut at height z = 2 with the plane's origin there and
    // normals along -z: the arrows point down in plane coordinates.
    Curve3DResult cut;
    cut.name = "Tip";
    cut.points = {0, 0, 2, 2, 0, 2};
    cut.values = {2, 1};
    cut.normals = {0, 0, -1, 0, 0, -1};
    cut.polylineStarts = {0};
    cut.polylineClosed = {0};
    cut.origin[2] = 2;
    const auto lines = Polylines(*BuildSectionViewCurve(cut, 1));
    ASSERT_EQ(lines.size(), 1u + 2u * 3u + 1u);
    ExpectPoint(lines[0][0], 0, 0);
    ExpectPoint(lines[0][1], 2, 0);
    // Diagonal 2, largest value 2: the first arrow is 0.5 long, the second 0.25.
    ExpectPoint(lines[1][1], 0, -0.5);
    ExpectPoint(lines[4][1], 2, -0.25);
    EXPECT_EQ(lines.back().size(), 2u);  // open: the envelope does not close
}

TEST(PlaneCutCurves, TheFieldDistributionPlotsTheValuesOverTheChordwisePosition) {
    const auto curve = BuildFieldDistributionCurve(Square({1, 2, 3, 4}), 3);
    EXPECT_EQ(curve->xLabel, "Chordwise position");
    EXPECT_EQ(curve->yLabel, "Field value");
    EXPECT_EQ(curve->x, (std::vector<double>{0, 1, 1, 0, 0}));
    EXPECT_EQ(curve->y, (std::vector<double>{1, 2, 3, 4, 1}));
    EXPECT_EQ(curve->polylineStarts, (std::vector<std::int32_t>{0}));
}

TEST(PlaneCutCurves, CutsWithoutValuesOrWithArraysThatDisagreeGiveNoPoints) {
    const struct {
        const char* what;
        std::function<void(Curve3DResult&)> change;
        bool damaged;
    } rows[] = {
        {"no values", [](Curve3DResult& c) { c.values.clear(); }, false},
        {"fewer values than points", [](Curve3DResult& c) { c.values.pop_back(); }, true},
        {"normals not 3 per point", [](Curve3DResult& c) { c.normals = {0, 0, 1}; }, true},
        {"a polyline starting beyond the points", [](Curve3DResult& c) { c.polylineStarts = {7}; }, true},
        {"starts descending", [](Curve3DResult& c) {
             c.polylineStarts = {2, 0};
             c.polylineClosed = {0, 0};
         }, true},
        {"closed flags not one per polyline", [](Curve3DResult& c) { c.polylineClosed.clear(); }, true},
        {"a broken point", [](Curve3DResult& c) { c.points.pop_back(); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Curve3DResult cut = Square({1, 2, 3, 4});
        row.change(cut);
        EXPECT_EQ(!PlaneCutProblem(cut).empty(), row.damaged);
        for (const auto& curve : {BuildSectionViewCurve(cut, 1), BuildFieldDistributionCurve(cut, 1)}) {
            EXPECT_TRUE(curve->x.empty());
            EXPECT_TRUE(curve->y.empty());
            EXPECT_TRUE(curve->polylineStarts.empty());
        }
    }
}

TEST(PlaneCutCurves, AChartRebuildsItsCurvesFromTheTasksCutOfTheName) {
    std::shared_ptr<TasksItem> task = MakeLinearStaticTask("aero", 4);
    task->Results().planeCuts.push_back(std::make_shared<Curve3DResult>(Square({1, 2, 3, 4})));
    const auto section = PlaneCutCurve(1, *task, "Root");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->xLabel, "U");
    EXPECT_EQ(section->taskId, 4);
    const auto distribution = PlaneCutCurve(2, *task, "Root");
    ASSERT_NE(distribution, nullptr);
    EXPECT_EQ(distribution->y.size(), 5u);
    EXPECT_EQ(PlaneCutCurve(0, *task, "Root"), nullptr);
    EXPECT_EQ(PlaneCutCurve(1, *task, "Tip"), nullptr);
}

}  // namespace
