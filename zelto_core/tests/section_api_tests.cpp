// ZELTO::calculateBeamSectionProperties through the public header and the
// shared library: outline validation, closed-form constants, torsion constants
// and shear centres against closed forms and thin-wall theory, invariance
// under orientation, start point and translation, and concurrent calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "zelto/ZeltoCore.h"
#include "address_space_limit.h"

using namespace ZELTO;

namespace {

using Outline = std::vector<float>;

// Closed outline of a polygon (x, y pairs), the first point repeated at the end.
Outline closed(std::initializer_list<float> xy) {
    Outline o(xy);
    o.push_back(o[0]);
    o.push_back(o[1]);
    return o;
}

Outline rectangle(float x0, float y0, float x1, float y1) { return closed({x0, y0, x1, y0, x1, y1, x0, y1}); }

Outline concat(Outline a, const Outline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The same loop walked the other way round (the closing point stays last).
Outline reversed(const Outline& loop) {
    Outline r;
    for (std::size_t i = loop.size(); i >= 2; i -= 2) {
        r.push_back(loop[i - 2]);
        r.push_back(loop[i - 1]);
    }
    return r;
}

// The same closed loop started at its k-th point.
Outline rotated(const Outline& loop, std::size_t k) {
    const std::size_t n = loop.size() / 2 - 1;  // distinct points
    Outline r;
    for (std::size_t i = 0; i <= n; ++i) {
        const std::size_t j = (k + i) % n;
        r.push_back(loop[2 * j]);
        r.push_back(loop[2 * j + 1]);
    }
    return r;
}

Outline regularPolygon(int n, double radius) {
    Outline o;
    for (int i = 0; i <= n; ++i) {
        const double a = 2.0 * std::numbers::pi * (i % n) / n;
        o.push_back(static_cast<float>(radius * std::cos(a)));
        o.push_back(static_cast<float>(radius * std::sin(a)));
    }
    return o;
}

// Channel 10 high: web 1 thick at 0 <= x <= 1, flanges 5 wide and 1 thick.
Outline channel() { return closed({0, 0, 5, 0, 5, 1, 1, 1, 1, 9, 5, 9, 5, 10, 0, 10}); }

// Equal-leg angle, legs 5 long and 1 thick along +X and +Y.
Outline angle() { return closed({0, 0, 5, 0, 5, 1, 1, 1, 1, 5, 0, 5}); }

ZELTO_ERROR calc(const Outline& o, BeamSectionProperties& p) {
    return calculateBeamSectionProperties(static_cast<int>(o.size()), o.data(), p);
}

BeamSectionProperties calcOk(const Outline& o) {
    BeamSectionProperties p{};
    EXPECT_EQ(calc(o, p), ERR_NONE);
    return p;
}

// Saint-Venant torsion constant of a solid a x b rectangle (a >= b), exact
// series: Timoshenko & Goodier, Theory of Elasticity, 3rd ed. (1970), sec. 109:
// J = a b^3 / 3 [1 - 192 b / (pi^5 a) sum_{n odd} tanh(n pi a / 2b) / n^5].
double rectangleTorsionSeries(double a, double b) {
    if (a < b) std::swap(a, b);
    double sum = 0.0;
    for (int n = 1; n < 200; n += 2) sum += std::tanh(n * std::numbers::pi * a / (2.0 * b)) / std::pow(n, 5);
    return a * b * b * b / 3.0 * (1.0 - 192.0 * b / (std::pow(std::numbers::pi, 5) * a) * sum);
}

void expectSameConstants(const BeamSectionProperties& a, const BeamSectionProperties& b, double rel,
                         const std::string& what) {
    SCOPED_TRACE(what);
    const double scale = std::sqrt(a.area);
    EXPECT_NEAR(a.area, b.area, rel * a.area);
    EXPECT_NEAR(a.centroid[0], b.centroid[0], rel * scale);
    EXPECT_NEAR(a.centroid[1], b.centroid[1], rel * scale);
    EXPECT_NEAR(a.inertiaX, b.inertiaX, rel * a.inertiaX);
    EXPECT_NEAR(a.inertiaY, b.inertiaY, rel * a.inertiaY);
    EXPECT_NEAR(a.inertiaXY, b.inertiaXY, rel * std::max(a.inertiaX, a.inertiaY));
    EXPECT_NEAR(a.principalAngle, b.principalAngle, 1e-9);
    EXPECT_NEAR(a.principalInertia1, b.principalInertia1, rel * a.principalInertia1);
    EXPECT_NEAR(a.principalInertia2, b.principalInertia2, rel * a.principalInertia2);
    EXPECT_NEAR(a.torsionConstant, b.torsionConstant, rel * a.torsionConstant);
    EXPECT_NEAR(a.shearCenter[0], b.shearCenter[0], rel * scale);
    EXPECT_NEAR(a.shearCenter[1], b.shearCenter[1], rel * scale);
}

}  // namespace

// ---- Validation ---------------------------------------------------------------

TEST(BeamSectionApi, BadOutlinesGiveTheirCodeAndLeaveTheRecordUnchanged) {
    const Outline square = rectangle(0, 0, 10, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int kOwnLength = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        Outline coords;
        int numCoords;  // kOwnLength: the outline's length
        int code;
    };
    const std::vector<Case> cases = {
        {"four numbers", {0, 0, 1, 0}, kOwnLength, 6},
        {"odd count", {0, 0, 1, 0, 1, 1, 0}, kOwnLength, 6},
        {"negative count", square, -4, 6},
        {"loop not closed", {0, 0, 10, 0, 10, 10, 0, 10}, kOwnLength, 8},
        {"closed loop of two points", {0, 0, 1, 0, 0, 0}, kOwnLength, 9},
        {"second loop of one point", concat(square, {2, 2, 2, 2}), kOwnLength, 9},
        {"collinear loop", closed({0, 0, 5, 0, 10, 0}), kOwnLength, 9},
        {"bow tie", closed({0, 0, 10, 10, 10, 0, 0, 10}), kOwnLength, 7},
        {"loop touching itself", closed({0, 0, 10, 0, 10, 10, 5, 0, 0, 10}), kOwnLength, 7},
        {"hole outside", concat(square, rectangle(20, 2, 25, 8)), kOwnLength, 10},
        {"hole around the outer loop", concat(rectangle(4, 4, 6, 6), square), kOwnLength, 10},
        {"hole crossing the outline", concat(square, rectangle(5, 2, 15, 8)), kOwnLength, 11},
        {"hole corner on the outline", concat(square, closed({2, 2, 10, 5, 2, 8})), kOwnLength, 11},
        {"hole inside a hole", concat(concat(square, rectangle(1, 1, 9, 9)), rectangle(3, 3, 7, 7)), kOwnLength, 12},
        {"holes overlapping", concat(concat(square, rectangle(1, 1, 6, 6)), rectangle(4, 4, 9, 9)), kOwnLength, 12},
        {"holes touching", concat(concat(square, rectangle(1, 1, 5, 9)), rectangle(5, 1, 9, 9)), kOwnLength, 12},
        {"NaN coordinate", closed({0, 0, 10, 0, nan, 10, 0, 10}), kOwnLength, 9},
        {"infinite coordinate", closed({0, 0, inf, 0, 10, 10, 0, 10}), kOwnLength, 9},
        {"NaN in a hole", concat(square, closed({2, 2, 4, 2, 4, -nan})), kOwnLength, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeamSectionProperties out;
        std::memset(&out, 0xA5, sizeof out);
        BeamSectionProperties before;
        std::memcpy(&before, &out, sizeof out);
        const int n = c.numCoords == kOwnLength ? static_cast<int>(c.coords.size()) : c.numCoords;
        EXPECT_EQ(calculateBeamSectionProperties(n, c.coords.data(), out), c.code);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "the record was changed";
    }
    BeamSectionProperties out{};
    EXPECT_EQ(calculateBeamSectionProperties(10, nullptr, out), ERR_INSUFFICIENT_SECTION_COORDINATES);
}

// ---- Closed-form constants and torsion --------------------------------------

TEST(BeamSectionApi, RectangleMatchesClosedForms) {
    // b h^3 / 12 for each axis; J: the exact series value 4573.6 and 4569 for
    // this discretisation.
    const BeamSectionProperties p = calcOk(rectangle(-10, -5, 10, 5));
    EXPECT_NEAR(p.area, 200.0, 1e-9);
    EXPECT_NEAR(p.centroid[0], 0.0, 1e-12);
    EXPECT_NEAR(p.centroid[1], 0.0, 1e-12);
    EXPECT_NEAR(p.inertiaX, 20.0 * 1000.0 / 12.0, 1e-9);
    EXPECT_NEAR(p.inertiaY, 10.0 * 8000.0 / 12.0, 1e-9);
    EXPECT_NEAR(p.inertiaXY, 0.0, 1e-9);
    EXPECT_EQ(p.principalAngle, 0.0);
    EXPECT_NEAR(p.principalInertia1, p.inertiaX, 1e-9);
    EXPECT_NEAR(p.principalInertia2, p.inertiaY, 1e-9);
    const double series = rectangleTorsionSeries(20.0, 10.0);
    EXPECT_NEAR(series, 4573.6, 0.05);
    EXPECT_NEAR(p.torsionConstant, 4569.0, 0.5);
    EXPECT_NEAR(p.torsionConstant, series, 2e-3 * series);
    EXPECT_EQ(p.shearCenter[0], 0.0);
    EXPECT_EQ(p.shearCenter[1], 0.0);
}

TEST(BeamSectionApi, SquareCentredAndShifted) {
    // Square of side 10: 10^4 / 12 about both axes; J exact 1405.77 (series),
    // 1404 for this discretisation; a doubly symmetric section has its shear
    // centre exactly at the centroid.
    const BeamSectionProperties p = calcOk(rectangle(-5, -5, 5, 5));
    EXPECT_NEAR(p.area, 100.0, 1e-12);
    EXPECT_NEAR(p.inertiaX, 1e4 / 12.0, 1e-9);
    EXPECT_NEAR(p.inertiaY, 1e4 / 12.0, 1e-9);
    EXPECT_EQ(p.principalAngle, 0.0);
    EXPECT_NEAR(rectangleTorsionSeries(10.0, 10.0), 1405.77, 0.005);
    EXPECT_NEAR(p.torsionConstant, 1404.0, 0.5);
    EXPECT_EQ(p.shearCenter[0], 0.0);
    EXPECT_EQ(p.shearCenter[1], 0.0);

    // Shifted by (20, 0): the same constants about the centroid, which is now
    // (20, 0), and so is the shear centre.
    const BeamSectionProperties s = calcOk(rectangle(15, -5, 25, 5));
    EXPECT_NEAR(s.centroid[0], 20.0, 1e-12);
    EXPECT_NEAR(s.centroid[1], 0.0, 1e-12);
    EXPECT_NEAR(s.inertiaX, p.inertiaX, 1e-9);
    EXPECT_NEAR(s.inertiaY, p.inertiaY, 1e-9);
    EXPECT_NEAR(s.torsionConstant, p.torsionConstant, 1e-9 * p.torsionConstant);
    EXPECT_NEAR(s.shearCenter[0], 20.0, 1e-12);
    EXPECT_NEAR(s.shearCenter[1], 0.0, 1e-12);
}

TEST(BeamSectionApi, RegularPolygonApproachesTheCircle) {
    // Regular 64-gon of circumradius 5. Polar moment in closed form (sum of the
    // n central triangles): Ip = n R^4 sin(2pi/n) (2 + cos(2pi/n)) / 12 = 978.60.
    // Saint-Venant: J < Ip for any section but the circle; 978.3 for this
    // discretisation. The circle's pi R^4 / 2 = 981.7 bounds both.
    const double n = 64.0, R = 5.0;
    const double Ip = n * std::pow(R, 4) * std::sin(2 * std::numbers::pi / n) *
                      (2.0 + std::cos(2 * std::numbers::pi / n)) / 12.0;
    const BeamSectionProperties p = calcOk(regularPolygon(64, 5.0));
    EXPECT_NEAR(p.inertiaX + p.inertiaY, Ip, 1e-4);
    EXPECT_NEAR(p.torsionConstant, 978.3, 0.1);
    EXPECT_LT(p.torsionConstant, Ip);
    EXPECT_GT(p.torsionConstant, 0.999 * Ip);
}

TEST(BeamSectionApi, SquareTubeAndHoleOrientation) {
    // Tube 10 x 10, wall 1: 770.3 for this discretisation; the thin-wall
    // (Bredt) value 4 Am^2 t / s = 4 * 81^2 / 36 = 729 underestimates the
    // thick wall. The hole may run either way.
    const Outline outer = rectangle(0, 0, 10, 10), hole = rectangle(1, 1, 9, 9);
    const BeamSectionProperties p = calcOk(concat(outer, hole));
    EXPECT_NEAR(p.area, 36.0, 1e-12);
    EXPECT_NEAR(p.inertiaX, (1e4 - 8.0 * 8.0 * 8.0 * 8.0) / 12.0, 1e-9);
    EXPECT_NEAR(p.torsionConstant, 770.3, 0.2);
    EXPECT_GT(p.torsionConstant, 729.0);
    EXPECT_NEAR(p.shearCenter[0], 5.0, 1e-12);
    EXPECT_NEAR(p.shearCenter[1], 5.0, 1e-12);
    expectSameConstants(p, calcOk(concat(outer, reversed(hole))), 1e-6, "hole reversed");
    expectSameConstants(p, calcOk(concat(reversed(outer), reversed(hole))), 1e-6, "both reversed");
}

TEST(BeamSectionApi, ChannelShearCentreAndInvariance) {
    // Thick channel: shear centre at x = -1.10 on the axis of symmetry (y = 5),
    // outside the web on the side away from the flanges. Thin-wall theory
    // (e = 3 b^2 / (6 b + h) behind the web's mid-line, b = 4.5, h = 9) gives
    // -1.19 for these dimensions.
    const Outline c = channel();
    const BeamSectionProperties p = calcOk(c);
    EXPECT_NEAR(p.shearCenter[0], -1.10, 0.01);
    EXPECT_NEAR(p.shearCenter[1], 5.0, 1e-12);
    EXPECT_NEAR(p.shearCenter[0], 0.5 - 3.0 * 4.5 * 4.5 / (6.0 * 4.5 + 9.0), 0.1);

    // Orientation and start point change only the mesh numbering.
    expectSameConstants(p, calcOk(reversed(c)), 1e-6, "reversed");
    for (std::size_t k = 1; k < 8; ++k) {
        expectSameConstants(p, calcOk(rotated(c, k)), 1e-6, "start point " + std::to_string(k));
        expectSameConstants(p, calcOk(reversed(rotated(c, k))), 1e-6, "reversed, start point " + std::to_string(k));
    }
}

TEST(BeamSectionApi, EqualLegAngle) {
    // Composite rectangles (5 x 1 along X, 1 x 4 along Y) by the parallel-axis
    // theorem: A = 9, centroid 1.6111, Ix = Iy = 19.639, Ixy = -11.111; the
    // equal moments put the principal axes exactly at -pi/4: Ix -/+ Ixy =
    // 8.5278 and 30.75. Thin-wall theory puts the shear centre where the legs'
    // mid-lines meet, (0.5, 0.5).
    const double A1 = 5.0, x1 = 2.5, y1 = 0.5, A2 = 4.0, x2 = 0.5, y2 = 3.0;
    const double A = A1 + A2, cx = (A1 * x1 + A2 * x2) / A, cy = (A1 * y1 + A2 * y2) / A;
    const double Ix = 5.0 / 12.0 + A1 * (y1 - cy) * (y1 - cy) + 64.0 / 12.0 + A2 * (y2 - cy) * (y2 - cy);
    const double Ixy = A1 * (x1 - cx) * (y1 - cy) + A2 * (x2 - cx) * (y2 - cy);

    const BeamSectionProperties p = calcOk(angle());
    EXPECT_NEAR(p.area, A, 1e-12);
    EXPECT_NEAR(p.centroid[0], cx, 1e-12);
    EXPECT_NEAR(p.centroid[1], cy, 1e-12);
    EXPECT_NEAR(p.inertiaX, Ix, 1e-9);
    EXPECT_NEAR(p.inertiaY, Ix, 1e-9);
    EXPECT_NEAR(p.inertiaXY, Ixy, 1e-9);
    EXPECT_NEAR(p.inertiaX, 19.639, 5e-4);
    EXPECT_NEAR(p.inertiaXY, -11.111, 5e-4);
    EXPECT_EQ(p.principalAngle, -std::numbers::pi / 4.0);
    EXPECT_NEAR(p.principalInertia1, Ix + Ixy, 1e-9);
    EXPECT_NEAR(p.principalInertia1, 8.5278, 1e-4);
    EXPECT_NEAR(p.principalInertia2, 30.75, 1e-9);
    EXPECT_NEAR(p.shearCenter[0], p.shearCenter[1], 1e-6);
    EXPECT_NEAR(p.shearCenter[0], 0.5, 0.1);

    // Mirrored about the Y axis: +pi/4.
    Outline mirrored = angle();
    for (std::size_t i = 0; i < mirrored.size(); i += 2) mirrored[i] = -mirrored[i];
    const BeamSectionProperties m = calcOk(mirrored);
    EXPECT_EQ(m.principalAngle, std::numbers::pi / 4.0);
    EXPECT_NEAR(m.principalInertia1, 8.5278, 1e-4);
    EXPECT_NEAR(m.shearCenter[0], -p.shearCenter[0], 1e-6);
}

TEST(BeamSectionApi, ExtraPointsChangeNoConstant) {
    // A repeated point and a point in the middle of a straight edge.
    const BeamSectionProperties p = calcOk(channel());
    expectSameConstants(p, calcOk(closed({0, 0, 5, 0, 5, 0, 5, 1, 1, 1, 1, 9, 5, 9, 5, 10, 0, 10})), 1e-9,
                        "repeated point");
    expectSameConstants(p, calcOk(closed({0, 0, 2.5, 0, 5, 0, 5, 1, 1, 1, 1, 9, 5, 9, 5, 10, 0, 10})), 1e-9,
                        "point mid-edge");
}

// ---- Thin walls -------------------------------------------------------------

TEST(BeamSectionApi, ThinWallsApproachThinWallTheory) {
    // Closed thin tube 10 x 10, wall 0.1: Bredt, J = 4 Am^2 t / s with the
    // mid-line Am = 9.9^2, s = 4 * 9.9 (Megson, Aircraft Structures, torsion of
    // closed sections).
    const double t = 0.1, a = 10.0 - t;
    const BeamSectionProperties tube = calcOk(concat(rectangle(0, 0, 10, 10), rectangle(0.1f, 0.1f, 9.9f, 9.9f)));
    const double bredt = 4.0 * a * a * a * a * t / (4.0 * a);
    EXPECT_NEAR(tube.torsionConstant, bredt, 0.02 * bredt);

    // Strip 20 x 0.25: b t^3 / 3 within 2 %, and the exact series closer still.
    const BeamSectionProperties strip = calcOk(rectangle(0, 0, 20, 0.25f));
    const double thin = 20.0 * 0.25 * 0.25 * 0.25 / 3.0;
    EXPECT_NEAR(strip.torsionConstant, thin, 0.02 * thin);
    EXPECT_NEAR(strip.torsionConstant, rectangleTorsionSeries(20.0, 0.25), 1e-3 * thin);

    // Thin channel 10 x 5, wall 0.1: shear centre e = 3 b^2 / (6 b + h) behind
    // the web's mid-line with b = 4.95, h = 9.9 (Megson, shear centre of a
    // channel; equal wall thickness).
    const BeamSectionProperties ch =
        calcOk(closed({0, 0, 5, 0, 5, 0.1f, 0.1f, 0.1f, 0.1f, 9.9f, 5, 9.9f, 5, 10, 0, 10}));
    const double e = 3.0 * 4.95 * 4.95 / (6.0 * 4.95 + 9.9);
    EXPECT_NEAR(ch.shearCenter[0], 0.05 - e, 0.01 * e);
    EXPECT_NEAR(ch.shearCenter[1], 5.0, 1e-5);  // 0.1f and 9.9f are not exactly symmetric
}

// ---- Concurrency ------------------------------------------------------------

TEST(BeamSectionApi, EightThreadsAgreeWithSerialCalls) {
    const std::vector<Outline> sections = {
        rectangle(-10, -5, 10, 5), channel(), angle(), regularPolygon(64, 5.0),
        concat(rectangle(0, 0, 10, 10), rectangle(1, 1, 9, 9)), concat(rectangle(0, 0, 30, 10), rectangle(2, 2, 8, 8)),
    };
    std::vector<BeamSectionProperties> serial;
    for (const Outline& s : sections) serial.push_back(calcOk(s));

    constexpr int kThreads = 8, kRounds = 3;
    std::vector<std::vector<BeamSectionProperties>> results(kThreads);
    std::vector<std::vector<int>> codes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                for (std::size_t k = 0; k < sections.size(); ++k) {
                    // Each thread starts at another section so different
                    // sections run at the same time.
                    const Outline& s = sections[(k + t) % sections.size()];
                    BeamSectionProperties p{};
                    codes[t].push_back(calculateBeamSectionProperties(static_cast<int>(s.size()), s.data(), p));
                    results[t].push_back(p);
                }
        });
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), kRounds * sections.size());
        for (std::size_t i = 0; i < results[t].size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + " call " + std::to_string(i));
            EXPECT_EQ(codes[t][i], ERR_NONE);
            const BeamSectionProperties& expected = serial[(i % sections.size() + t) % sections.size()];
            EXPECT_EQ(std::memcmp(&results[t][i], &expected, sizeof expected), 0);
        }
    }
}

// The calculation asks its keepGoing function through its long loops; the
// first false answer stops it with its own code and the record unchanged,
// wherever in the calculation it comes.
TEST(BeamSectionApi, KeepGoingFunctionStopsTheCalculation) {
    const Outline outline = regularPolygon(2000, 5.0);
    BeamSectionProperties untouched{};
    untouched.area = -1.0;
    struct Countdown {
        int calls = 0;
        int answerFalseAt = 0;
    };
    auto keepGoing = [](void* context) {
        auto* c = static_cast<Countdown*>(context);
        return ++c->calls < c->answerFalseAt;
    };
    Countdown counting{0, std::numeric_limits<int>::max()};
    BeamSectionProperties full{};
    ASSERT_EQ(calculateBeamSectionProperties(static_cast<int>(outline.size()), outline.data(), full, keepGoing,
                                             &counting),
              ERR_NONE);
    EXPECT_EQ(full.torsionConstant, calcOk(outline).torsionConstant);
    ASSERT_GT(counting.calls, 2000);  // at least once per point
    for (int at : {1, counting.calls / 2, counting.calls}) {
        Countdown countdown{0, at};
        BeamSectionProperties p = untouched;
        EXPECT_EQ(calculateBeamSectionProperties(static_cast<int>(outline.size()), outline.data(), p, keepGoing,
                                                 &countdown),
                  ERR_SECTION_CALCULATION_STOPPED)
            << at;
        EXPECT_EQ(countdown.calls, at);
        EXPECT_EQ(p.area, -1.0);
    }
}

// A section whose torsion solution runs out of memory (an address-space limit
// a little above what the process maps, in a fresh process: a death test of
// the "threadsafe" style) gives "not enough memory", never the section error
// "torsion not solved"; with room it solves. The channel's J = sum b t^3 / 3
// of thin-wall theory is within a few percent of the solution.
TEST(SectionApi, TorsionSolutionOutOfMemoryIsNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::size_t headroom : {std::size_t{16}, std::size_t{64}, std::size_t{400}}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            const Outline o = channel();
            if (!testing_limits::limitAddressSpace(headroom << 20)) return 3;
            BeamSectionProperties p{};
            const ZELTO_ERROR code = calc(o, p);
            if (code == ERR_NOT_ENOUGH_MEMORY && headroom < 400) return 0;
            if (code != ERR_NONE) {
                std::fprintf(stderr, "section calculation ended with error %d\n", static_cast<int>(code));
                return 1;
            }
            const double thinWall = (9.0 + 4.0 + 4.0) * 1.0 / 3.0;  // web 9, flanges 4 beyond it, t = 1
            return std::fabs(p.torsionConstant - thinWall) < 0.15 * thinWall ? 0 : 2;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: wrong torsion constant, 3: no limit";
    }
}
