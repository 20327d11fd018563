// Beam cross-sections: the standard shapes against their closed-form areas and
// second moments, the messages of sections that are not valid, splitting and
// joining loops with the section calculator's closure rule, the equivalent
// sections, the beam reference vector and the grouping of imported beams.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sections/BeamSection.h"

namespace {

using std::numbers::pi;

// Saint-Venant torsion constant of a solid a x b rectangle (a >= b), from the
// series of the closed-form solution (Timoshenko and Goodier, Theory of
// Elasticity, section 109).
double RectangleTorsion(double a, double b) {
    double sum = 0.0;
    for (int n = 1; n < 200; n += 2) sum += std::tanh(n * pi * a / (2 * b)) / std::pow(n, 5);
    return a * b * b * b / 3.0 * (1.0 - 192.0 / std::pow(pi, 5) * b / a * sum);
}

TEST(StandardSections, AreasAndSecondMomentsAreThoseOfTheShapeAndTheCentroidIsOnTheNode) {
    struct Case {
        int shape;
        double a, b, c, d;
        double area, inertiaX, inertiaY;
    } cases[] = {
        {SectionShape::Rectangle, 20, 40, 0, 0, 800, 20 * 64000 / 12.0, 40 * 8000 / 12.0},
        {SectionShape::Box, 20, 40, 2, 3, 800 - 16 * 34, (20 * 64000 - 16 * 34.0 * 34 * 34) / 12,
         (40 * 8000 - 34 * 16.0 * 16 * 16) / 12},
        // Two cut-outs of 9 x 36 beside a 2 wide web.
        {SectionShape::ISection, 20, 40, 2, 2, 152, (20 * 64000 - 18 * 36.0 * 36 * 36) / 12,
         (2 * 2 * 8000 + 36 * 8.0) / 12},
        {SectionShape::Circle, 10, -1, -1, -1, 25 * pi, 0, 0},
        {SectionShape::Tube, 10, 0, 1, 0, 9 * pi, 0, 0},
        {SectionShape::Channel, 20, 40, 2, 2, 800 - 18 * 36, 0, 0},
        {SectionShape::Angle, 20, 40, 2, 3, 20 * 3 + 2 * 37, 0, 0},
        {SectionShape::TSection, 20, 40, 2, 3, 20 * 3 + 2 * 37, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kSectionShapeNames[c.shape]);
        const std::vector<double> outline = BuildStandardSectionOutline(c.shape, c.a, c.b, c.c, c.d);
        ASSERT_FALSE(outline.empty());
        BeamSectionProperties p{};
        std::string message;
        ASSERT_TRUE(ComputeSectionProperties(outline, p, &message)) << message;
        EXPECT_NEAR(p.area, c.area, 1e-5 * c.area);
        if (c.inertiaX > 0) {
            EXPECT_NEAR(p.inertiaX, c.inertiaX, 1e-5 * c.inertiaX);
        }
        if (c.inertiaY > 0) {
            EXPECT_NEAR(p.inertiaY, c.inertiaY, 1e-5 * c.inertiaY);
        }
        const double size = std::max(c.a, c.b);
        EXPECT_NEAR(p.centroid[0], 0.0, 1e-5 * size);
        EXPECT_NEAR(p.centroid[1], 0.0, 1e-5 * size);
        // Every loop runs counter-clockwise and is closed exactly.
        for (const std::vector<double>& loop : SplitSectionLoops(outline)) {
            double twiceArea = 0.0;
            for (std::size_t i = 0; i < loop.size(); i += 2) {
                const std::size_t j = (i + 2) % loop.size();
                twiceArea += loop[i] * loop[j + 1] - loop[j] * loop[i + 1];
            }
            EXPECT_GT(twiceArea, 0.0);
        }
        EXPECT_EQ(JoinSectionLoops(SplitSectionLoops(outline)), outline) << "every loop closed exactly";
    }
    EXPECT_EQ(BuildStandardSectionOutline(SectionShape::Rectangle, 20, 40, 0, 0),
              (std::vector<double>{-10, -20, 10, -20, 10, 20, -10, 20, -10, -20}));
    const std::vector<double> circle = BuildStandardSectionOutline(SectionShape::Circle, 10, 0, 0, 0);
    EXPECT_EQ(circle.size(), 98u);
}

TEST(StandardSections, TorsionOfTheSolidShapesAgreesWithTheirClosedForms) {
    BeamSectionProperties p{};
    ASSERT_TRUE(ComputeSectionProperties(BuildStandardSectionOutline(SectionShape::Rectangle, 20, 40, 0, 0), p));
    EXPECT_NEAR(p.torsionConstant, RectangleTorsion(40, 20), 0.01 * RectangleTorsion(40, 20));
    ASSERT_TRUE(ComputeSectionProperties(BuildStandardSectionOutline(SectionShape::Circle, 10, 0, 0, 0), p));
    EXPECT_NEAR(p.torsionConstant, pi * 625 / 2, 0.01 * pi * 625 / 2);  // J = pi r^4 / 2
    EXPECT_NEAR(p.shearCenter[0], 0.0, 1e-3);
}

TEST(StandardSections, DimensionsThatGiveNoShapeGiveNoOutline) {
    struct Case {
        int shape;
        double a, b, c, d;
    } cases[] = {
        {SectionShape::Box, 20, 40, 10, 2},        // 2c equal to a
        {SectionShape::Tube, 10, 0, 5, 0},         // 2c equal to a
        {SectionShape::ISection, 20, 40, 20, 2},   // c equal to a
        {SectionShape::ISection, 20, 40, 2, 20},   // 2d equal to b
        {SectionShape::Channel, 20, 40, 20, 2},
        {SectionShape::Angle, 20, 40, 2, 40},      // d equal to b
        {SectionShape::TSection, 20, 40, 2, 40},
        {SectionShape::Rectangle, 0, 40, 0, 0},
        {SectionShape::Rectangle, 20, -1, 0, 0},
        {SectionShape::Box, 20, 40, 0, 2},
        {SectionShape::Rectangle, std::nan(""), 40, 0, 0},
        {8, 20, 40, 2, 2},
        {-1, 20, 40, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(BuildStandardSectionOutline(c.shape, c.a, c.b, c.c, c.d).empty())
            << c.shape << " " << c.a << " " << c.b << " " << c.c << " " << c.d;
}

TEST(SectionChecks, SectionsThatAreNotValidSayWhy) {
    struct Case {
        std::vector<double> outline;
        const char* message;
    } cases[] = {
        {{0, 0, 1, 0}, "The section needs at least three points"},
        {{0, 0, 1, 0, 0, 0}, "A loop of the section has no area"},
        {{0, 0, 1, 0, 1, 1}, "The section outline is not closed"},
        {{0, 0, 2, 2, 2, 0, 0, 2, 0, 0}, "The section outline crosses itself"},
        {{0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 5, 5, 6, 5, 6, 6, 5, 5}, "A hole lies outside the section"},
    };
    for (const Case& c : cases) {
        BeamSectionProperties p{};
        p.area = 123.0;
        std::string message;
        EXPECT_FALSE(ComputeSectionProperties(c.outline, p, &message)) << c.message;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(p.area, 123.0) << "left unwritten";
    }
    std::vector<double> offCentre = {0, 0, 4, 0, 4, 2, 0, 2, 0, 0};
    EXPECT_TRUE(MoveSectionToCentroid(offCentre));
    EXPECT_EQ(offCentre, (std::vector<double>{-2, -1, 2, -1, 2, 1, -2, 1, -2, -1}));
    std::vector<double> broken = {0, 0, 1, 0};
    EXPECT_FALSE(MoveSectionToCentroid(broken));
    EXPECT_EQ(broken, (std::vector<double>{0, 0, 1, 0}));
}

TEST(SectionLoops, SplitAndJoinFollowTheCalculatorsClosureRule) {
    const std::vector<double> square = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1};
    const auto loops = SplitSectionLoops(square);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].size(), 8u);
    EXPECT_EQ(loops[1].size(), 8u);
    EXPECT_EQ(JoinSectionLoops(loops), square);

    // A last loop that is not closed stays open; joining closes it.
    const auto open = SplitSectionLoops({0, 0, 1, 0, 1, 1});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(JoinSectionLoops(open), (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 0}));
    EXPECT_TRUE(SplitSectionLoops({5}).empty());
    EXPECT_EQ(JoinSectionLoops({{}, {1}, {0, 0, 1, 0, 0, 1}}), (std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0}));

    // An outline (from a file) whose loop closes 4e-6 off its first point: the
    // calculator closes it there, and so do the loops, so an edit written back
    // keeps the hole a hole instead of running it on into the outer loop.
    const std::vector<double> nearlyClosed = {0, 0, 4, 0, 4, 4, 0, 4, 4e-6, -4e-6, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1};
    BeamSectionProperties p{};
    ASSERT_TRUE(ComputeSectionProperties(nearlyClosed, p));
    EXPECT_NEAR(p.area, 15.0, 1e-4);
    const auto split = SplitSectionLoops(nearlyClosed);
    ASSERT_EQ(split.size(), 2u);
    BeamSectionProperties q{};
    ASSERT_TRUE(ComputeSectionProperties(JoinSectionLoops(split), q));
    EXPECT_NEAR(q.area, p.area, 1e-9);
    // A point 2e-5 off is not the first point again.
    EXPECT_EQ(SplitSectionLoops({0, 0, 4, 0, 4, 4, 2e-5, 0}).size(), 1u);
    EXPECT_EQ(SplitSectionLoops({0, 0, 4, 0, 4, 4, 2e-5, 0})[0].size(), 8u);
}

TEST(EquivalentSections, TheAreaAndInertiasOfTheRecordAreKeptWhereAShapeHasThem) {
    std::vector<std::string> warnings;
    EXPECT_TRUE(EquivalentSectionFromProperties(0.0, 1, 1, "PBAR 7", warnings).empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"PBAR 7 has no area - skipped"});

    warnings.clear();
    BeamSectionProperties p{};
    ASSERT_TRUE(ComputeSectionProperties(EquivalentSectionFromProperties(50.0, 0, 0, "PBAR 8", warnings), p));
    EXPECT_TRUE(warnings.empty());
    EXPECT_NEAR(p.area, 50.0, 5e-5);
    ASSERT_TRUE(ComputeSectionProperties(EquivalentSectionFromProperties(50.0, 300, 0, "PBAR 9", warnings), p));
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "PBAR 9 has one inertia only: read as a circular section of the same area, its inertia "
                            "is not kept"});

    // A hollow box with the given area and both inertias.
    const double ix = 1.0e5, iy = 4.0e4;
    double w = 0, h = 0, t = 0;
    const double solid = HollowRectangleForInertias(1.0, ix, iy, w, h, t);
    EXPECT_NEAR(w * h * h * h / 12, ix, 1e-9 * ix);
    EXPECT_NEAR(h * w * w * w / 12, iy, 1e-9 * iy);
    warnings.clear();
    ASSERT_TRUE(ComputeSectionProperties(EquivalentSectionFromProperties(0.5 * solid, ix, iy, "PBAR 10", warnings), p));
    EXPECT_TRUE(warnings.empty());
    EXPECT_NEAR(p.area, 0.5 * solid, 1e-5 * solid);
    EXPECT_NEAR(p.inertiaX, ix, 1e-5 * ix);
    EXPECT_NEAR(p.inertiaY, iy, 1e-5 * iy);

    // More area than the solid rectangle of those inertias: the solid one.
    ASSERT_TRUE(ComputeSectionProperties(EquivalentSectionFromProperties(2 * solid, ix, iy, "PBAR 11", warnings), p));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("PBAR 11: no hollow rectangle has both its inertias and its area", 0), 0u);
    EXPECT_NEAR(p.area, solid, 1e-5 * solid);
    EXPECT_NEAR(p.inertiaX, ix, 1e-5 * ix);
}

TEST(BeamOrientation, TheFirstCandidateOffTheAxisIsReturnedUnchanged) {
    using V = std::array<double, 3>;
    struct Case {
        V axis, preferred, expected;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {2, 0, 0.001}, {0, 0, 1}},  // the preferred vector lies within 0.001 of the axis
        {{1, 0, 0}, {0, 5, 0}, {0, 5, 0}},      // not normalised
        {{0, 0, 2}, {0, 0, -3}, {1, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}},      // no axis: the last resort
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseBeamOrientationVector(c.axis, c.preferred), c.expected);
}

struct ImportedModel {
    std::map<std::string, NamedSectionOutline> properties;
    std::map<std::string, std::vector<std::int32_t>> sets;
    std::vector<ImportedBeamStructure> structures;
    BeamGroupingTarget Target() { return {properties, sets, structures}; }
};

TEST(BeamGrouping, OffsetsAndOrientationsMakeTheirOwnPropertiesSetsAndStructures) {
    const NamedSectionOutline section{"steel", {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5}};
    ImportedModel m;
    std::vector<std::string> warnings;
    GroupBeamOffsetsAndOrientations(m.Target(), "PBEAM_3", section, "EL_3",
                                    {{1, {0, 0, 2}, {0, 0}}, {2, {0, 0, 1}, {0, 5}}, {3, {0, 0, 7}, {0, 0}}}, warnings);
    ASSERT_EQ(m.properties.size(), 2u);
    EXPECT_EQ(m.properties.at("PBEAM_3_OFFSET1").outline, section.outline);
    EXPECT_EQ(m.properties.at("PBEAM_3_OFFSET2").outline, (std::vector<double>{-5, 0, 5, 0, 5, 10, -5, 10, -5, 0}));
    EXPECT_EQ(m.properties.at("PBEAM_3_OFFSET2").materialName, "steel");
    EXPECT_EQ(m.sets.at("EL_3_ORIENT1"), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(m.sets.at("EL_3_ORIENT2"), (std::vector<std::int32_t>{2}));
    ASSERT_EQ(m.structures.size(), 2u);
    EXPECT_EQ(m.structures[0].propertyName, "PBEAM_3_OFFSET1");
    EXPECT_EQ(m.structures[0].elementSetName, "EL_3_ORIENT1");
    EXPECT_EQ(m.structures[0].yDirection, (std::array<double, 3>{0, 0, 1}));
    EXPECT_TRUE(warnings.empty());

    // One offset and one direction: the base names; the model's own set of
    // that name is used when it holds exactly the beams.
    ImportedModel one;
    one.sets["EL_4"] = {12, 11};
    GroupBeamOffsetsAndOrientations(one.Target(), "PBEAM_4", section, "EL_4",
                                    {{11, {1, 0, 0}, {0, 0}}, {12, {2, 0, 0}, {0, 0}}}, warnings);
    EXPECT_EQ(one.properties.count("PBEAM_4"), 1u);
    EXPECT_EQ(one.sets.at("EL_4"), (std::vector<std::int32_t>{12, 11}));
    ASSERT_EQ(one.structures.size(), 1u);
    EXPECT_EQ(one.structures[0].elementSetName, "EL_4");
    EXPECT_TRUE(warnings.empty());

    // A set of that name with other elements too would make beams of them: it
    // is left alone and the beams get a set of their own, with a warning.
    ImportedModel clash;
    clash.sets["EL_5"] = {21, 22, 99};
    GroupBeamOffsetsAndOrientations(clash.Target(), "PBEAM_5", section, "EL_5",
                                    {{21, {0, 1, 0}, {0, 0}}, {22, {0, 1, 0}, {0, 0}}}, warnings);
    EXPECT_EQ(clash.sets.at("EL_5"), (std::vector<std::int32_t>{21, 22, 99}));
    EXPECT_EQ(clash.sets.at("EL_5_ORIENT1"), (std::vector<std::int32_t>{21, 22}));
    ASSERT_EQ(clash.structures.size(), 1u);
    EXPECT_EQ(clash.structures[0].elementSetName, "EL_5_ORIENT1");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("EL_5: ", 0), 0u);
}

}  // namespace
