// Beam section profiles for the thick display: rings, value points and the
// end caps' triangles, checked against areas by hand (every triangle counter-
// clockwise, the triangles' areas summing to the outline's area with its holes
// taken out).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "views/SectionProfile.h"

namespace {

double TriangleArea(const std::vector<Point2>& p, const int* t) {
    const Point2 &a = p[static_cast<std::size_t>(t[0])], &b = p[static_cast<std::size_t>(t[1])],
                 &c = p[static_cast<std::size_t>(t[2])];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Every triangle counter-clockwise (or flat, as a bridge's sliver may be) and
// their areas summing to area.
void ExpectCover(const std::vector<Point2>& points, const std::vector<int>& triangles, double area) {
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const double a = TriangleArea(points, &triangles[t]);
        EXPECT_GE(a, -1e-12) << "triangle " << t / 3;
        sum += a;
    }
    EXPECT_NEAR(sum, area, 1e-9 * std::max(1.0, area));
}

std::vector<Point2> Closed(std::vector<Point2> loop) {
    loop.push_back(loop.front());
    return loop;
}

TEST(SectionProfile, TheDefaultSquare) {
    const SectionProfile p = BuildSectionProfile(Closed({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}));
    ASSERT_EQ(p.ring.size(), 8u);
    EXPECT_EQ(p.ringOffsets, (std::vector<int>{0, 8}));
    EXPECT_EQ(p.valuePointCount, 9);
    EXPECT_EQ(p.valueIndex, (std::vector<int>{0, 5, 1, 6, 2, 7, 3, 8}));
    EXPECT_EQ(p.corner, (std::vector<bool>{true, false, true, false, true, false, true, false}));
    EXPECT_EQ(p.ring[1], (Point2{0, -5}));
    EXPECT_EQ(p.capTriangles.size(), 6u);
    ExpectCover(p.ring, p.capTriangles, 100.0);
}

TEST(SectionProfile, LoopsOpenClosedAndWithinTolerance) {
    // Given clockwise: the caps still run counter-clockwise.
    const SectionProfile cw = BuildSectionProfile(Closed({{0, 0}, {0, 2}, {3, 2}, {3, 0}}));
    ExpectCover(cw.ring, cw.capTriangles, 6.0);

    // Not closed: one loop, its last edge's midpoint shows the last corner.
    const SectionProfile open = BuildSectionProfile({{0, 0}, {3, 0}, {3, 2}, {0, 2}});
    EXPECT_EQ(open.ringOffsets, (std::vector<int>{0, 8}));
    EXPECT_EQ(open.valuePointCount, 7);
    EXPECT_EQ(open.valueIndex.back(), 3);
    ExpectCover(open.ring, open.capTriangles, 6.0);

    // A closing point 1e-5 away closes the loop; 2e-5 away it does not, and
    // the point is a fifth corner.
    EXPECT_EQ(BuildSectionProfile({{0, 0}, {3, 0}, {3, 2}, {0, 2}, {1e-5, 0}}).ring.size(), 8u);
    EXPECT_EQ(BuildSectionProfile({{0, 0}, {3, 0}, {3, 2}, {0, 2}, {2e-5, 0}}).ring.size(), 10u);

    // Fewer than three corners: nothing to sweep.
    const SectionProfile line = BuildSectionProfile({{0, 0}, {1, 0}, {0, 0}});
    EXPECT_TRUE(line.ring.empty());
    EXPECT_TRUE(line.capTriangles.empty());
}

TEST(SectionProfile, HolesAreBridgedAndCutOut) {
    // A 10 x 10 tube of wall 3: the hole 4 x 4.
    std::vector<Point2> outline = Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    for (const Point2& p : Closed({{3, 3}, {7, 3}, {7, 7}, {3, 7}})) outline.push_back(p);
    const SectionProfile tube = BuildSectionProfile(outline);
    EXPECT_EQ(tube.ringOffsets, (std::vector<int>{0, 8, 16}));
    EXPECT_EQ(tube.valuePointCount, 10 + 4 + 4);
    EXPECT_EQ(tube.capTriangles.size(), 3u * 8u);
    ExpectCover(tube.ring, tube.capTriangles, 100.0 - 16.0);

    // Two holes, the right one bridged first: n + 2h - 2 triangles.
    std::vector<Point2> points = {{0, 0}, {20, 0}, {20, 10}, {0, 10},  {2, 2},  {6, 2},
                                  {6, 8}, {2, 8},  {12, 3}, {18, 3}, {18, 7}, {12, 7}};
    std::vector<int> triangles;
    TriangulatePolygonWithHoles(points, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}, triangles);
    EXPECT_EQ(triangles.size(), 3u * (12 + 4 - 2));
    ExpectCover(points, triangles, 200.0 - 24.0 - 24.0);
}

TEST(SectionProfile, ConcaveOutlines) {
    // An I: 100 high, flanges 60 x 5, web 4 (area 2 x 300 + 90 x 4 = 960).
    const SectionProfile i = BuildSectionProfile({{-30, 0}, {30, 0}, {30, 5}, {2, 5}, {2, 95}, {30, 95}, {30, 100},
                                                  {-30, 100}, {-30, 95}, {-2, 95}, {-2, 5}, {-30, 5}, {-30, 0}});
    EXPECT_EQ(i.capTriangles.size(), 3u * 10u);
    ExpectCover(i.ring, i.capTriangles, 960.0);

    // A star of 12 points, radii 10 and 4: area 12 x (1/2) 10 x 4 sin(30 deg).
    std::vector<Point2> star;
    for (int k = 0; k < 12; ++k) {
        const double r = k % 2 == 0 ? 10.0 : 4.0, a = k * M_PI / 6.0;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const SectionProfile s = BuildSectionProfile(Closed(star));
    EXPECT_EQ(s.capTriangles.size(), 3u * 10u);
    ExpectCover(s.ring, s.capTriangles, 12 * 0.5 * 10.0 * 4.0 * std::sin(M_PI / 6.0));
}

TEST(SectionProfile, SegmentsCrossOnlyStrictly) {
    struct Case {
        Point2 a, b, c, d;
        bool cross;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {{0, 0}, {2, 2}, {1, 1}, {3, 0}, false},  // touching at an end
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},  // parallel
        {{0, 0}, {1, 1}, {2, 0}, {3, 3}, false},  // apart
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false},  // overlapping on one line
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.cross);
}

}  // namespace
