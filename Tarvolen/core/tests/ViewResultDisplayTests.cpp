// How a 3D view shows results without a window: the refusal of damaged
// fields and deformations, the colour range in its three modes (with NaN,
// empty and one-valued fields), the outlier range against a full sort, the
// kept range while cases are stepped, the active deformation and its scale,
// the case list, stepping, playback and the animation envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ViewTestMeshes.h"
#include "views/ResultDisplay.h"
#include "views/ResultOverlay.h"
#include "views/View3DBinding.h"
#include "views/View3DScene.h"

namespace {

struct DummyTask : TasksItem {
    void StopAndJoin() override {}
};

// A strip of `elements` unit quadrilaterals along x; element e has the value
// v(e, case) at its four corners.
template <class Value>
std::shared_ptr<FieldResult> StripField(int elements, int cases, Value value) {
    auto field = std::make_shared<FieldResult>();
    field->name = "Stress";
    field->geometry = std::make_shared<ResultGeometry>();
    for (int i = 0; i <= elements; ++i)
        for (float y : {0.0f, 1.0f}) field->geometry->vertexCoordinates.insert(field->geometry->vertexCoordinates.end(), {float(i), y, 0.0f});
    for (int e = 0; e < elements; ++e) {
        field->elementNodes.insert(field->elementNodes.end(), {2 * e, 2 * e + 2, 2 * e + 3, 2 * e + 1});
        field->elementNodeCounts.push_back(4);
    }
    for (int k = 0; k < cases; ++k) {
        field->cases.labels.push_back("case " + std::to_string(k + 1));
        for (int e = 0; e < elements; ++e)
            for (int c = 0; c < 4; ++c) field->values.push_back(value(e, k));
    }
    return field;
}

TEST(ResultDisplay, DamagedFieldsAndDeformationsAreRefusedWithAReason) {
    auto sound = StripField(3, 2, [](int e, int k) { return float(e + 10 * k); });
    EXPECT_EQ(FieldResultProblem(*sound), "");

    struct Case {
        const char* what;
        void (*damage)(FieldResult&);
    } cases[] = {
        {"values cut short", [](FieldResult& f) { f.values.pop_back(); }},
        {"more case labels than values", [](FieldResult& f) { f.cases.labels.push_back("case 3"); }},
        {"second values of another length", [](FieldResult& f) { f.secondValues.assign(5, 1.0f); }},
        {"a corner outside the points", [](FieldResult& f) { f.elementNodes[5] = 1000; }},
        {"point offsets not per element", [](FieldResult& f) { f.pointOffsets = {0, 4}; }},
        {"point offsets going back", [](FieldResult& f) { f.pointOffsets = {0, 4, 2, 8}; }},
        {"point values short of the cases",
         [](FieldResult& f) {
             f.pointOffsets = {0, 4, 8, 12};
             f.pointValues.assign(13, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        auto field = StripField(3, 2, [](int e, int k) { return float(e + 10 * k); });
        c.damage(*field);
        EXPECT_NE(FieldResultProblem(*field), "") << c.what;
        // Shown through the scene, the field is refused with a warning and
        // nothing is indexed out of its arrays.
        auto mesh = view_test::QuadPlate(1, 1, 1.0, 1.0);
        View3DScene scene;
        scene.SetMeshData(mesh.get(), 100, 100);
        const std::string warning = SetFieldResult(scene, field);
        EXPECT_NE(warning.find("Field result 'Stress'"), std::string::npos) << c.what;
        EXPECT_EQ(scene.fieldResult, nullptr);
    }

    DeformationData d;
    d.vertexIndices = {0, 1};
    d.displacements.assign(12, 0.0f);
    d.cases.labels = {"1", "2"};
    EXPECT_EQ(DeformationProblem(d), "");
    d.displacements.pop_back();
    EXPECT_NE(DeformationProblem(d), "");
    d.displacements.assign(6, 0.0f);  // one case where two are named
    EXPECT_NE(DeformationProblem(d), "");
}

TEST(ResultDisplay, EveryColourRangeIsFiniteAndHasWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;  // one per element, one case
        float lo, hi;               // the expected full and outlier range
    } cases[] = {
        {"no values", {}, 0.0f, 1.0f},
        {"all NaN", {nan, nan, nan}, 0.0f, 1.0f},
        {"one value", {7.0f}, 7.0f, 8.0f},
        {"all equal", {-3.0f, -3.0f, -3.0f}, -3.0f, -2.0f},
        {"NaN and infinities among values", {nan, 2.0f, inf, -inf, 4.0f}, 2.0f, 4.0f},
        {"wider than a float", {-3e38f, 3e38f}, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        auto field = StripField(std::max(n, 1), n == 0 ? 0 : 1, [&](int e, int) { return c.values[e]; });
        ASSERT_EQ(FieldResultProblem(*field), "") << c.what;
        auto mesh = view_test::EmptyMesh();
        View3DScene scene;
        scene.meshData = UnownedMesh(mesh.get());
        EXPECT_EQ(SetFieldResult(scene, field), "") << c.what;
        for (int mode : {ColourRangeMode::Full, ColourRangeMode::ExcludeOutliers}) {
            scene.colourRangeMode = mode;
            float lo = 0, hi = 0;
            GetColourRange(scene, lo, hi);
            EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::isfinite(hi - lo))
                << c.what << " mode " << mode << ": " << lo << " " << hi;
            EXPECT_EQ(lo, c.lo) << c.what << " mode " << mode;
            EXPECT_EQ(hi, c.hi) << c.what << " mode " << mode;
        }
    }
    // Large values: + 1 would not change them, yet the range has width.
    float lo = 1e30f, hi = 1e30f;
    EnsureColourRangeWidth(lo, hi);
    EXPECT_GT(hi, lo);
    // A manual range typed inverted still has width.
    View3DScene scene;
    scene.colourRangeMode = ColourRangeMode::Manual;
    scene.manualColourMin = 5.0f;
    scene.manualColourMax = 5.0f;
    GetColourRange(scene, lo, hi);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_EQ(hi, 6.0f);
}

TEST(ResultDisplay, TheOutlierRangeIsTheOrderStatisticsOfTheFiniteDrawnValues) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const int elements = 1001;
    std::vector<float> drawn(elements);
    for (float& v : drawn) v = normal(random);
    drawn[17] = 1e6f;   // outliers at both ends
    drawn[400] = -1e6f;
    drawn[500] = std::numeric_limits<float>::quiet_NaN();  // ignored
    auto field = StripField(elements, 1, [&](int e, int) { return drawn[e]; });

    std::vector<float> finite;  // each element's value is visited at its 4 corners
    for (float v : drawn)
        if (std::isfinite(v)) finite.insert(finite.end(), 4, v);
    std::sort(finite.begin(), finite.end());
    const double n1 = static_cast<double>(finite.size() - 1);
    for (float percent : {0.5f, 5.0f, 0.0f, 80.0f, -3.0f}) {
        const double f = std::clamp(percent, 0.0f, 50.0f) / 100.0 * 0.5;
        const auto first = static_cast<std::size_t>(std::floor(f * n1));
        const auto last = static_cast<std::size_t>(std::ceil((1.0 - f) * n1));
        float lo = 0, hi = 0;
        ComputeOutlierRange(*field, StressAtNodes::Extrapolated, percent, lo, hi);
        EXPECT_EQ(lo, finite[first]) << percent;
        EXPECT_EQ(hi, finite[last]) << percent;
    }
    // The default half percent leaves both outliers out.
    float lo = 0, hi = 0;
    ComputeOutlierRange(*field, StressAtNodes::Extrapolated, 0.5f, lo, hi);
    EXPECT_GT(lo, -10.0f);
    EXPECT_LT(hi, 10.0f);
}

TEST(ResultDisplay, TheColourRangeIsKeptWhileCasesAreSteppedAndPlayed) {
    // Case k spans k .. k + 10; the range spans all cases and is computed
    // once for the field, not per shown case.
    auto field = StripField(10, 5, [](int e, int k) { return float(e + k); });
    field->cases.kind = ResultCaseList::TimeSteps;
    auto mesh = view_test::EmptyMesh();
    View3DScene scene;
    scene.meshData = UnownedMesh(mesh.get());
    ASSERT_EQ(SetFieldResult(scene, field), "");
    scene.geometry.Rebuild(scene.MakeGeometrySource());
    float lo = 0, hi = 0;
    GetColourRange(scene, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 13.0f);

    // Values changed behind the view's back show whether a step rescans.
    for (float& v : field->values) v *= 100.0f;
    for (int step = 0; step < 6; ++step) {
        StepCase(scene, 1);
        scene.RefreshCase();
        GetColourRange(scene, lo, hi);
        EXPECT_EQ(hi, 13.0f);
    }
    EXPECT_EQ(scene.caseIndex, 4);  // stepping stops at the last case

    scene.colourRangeMode = ColourRangeMode::ExcludeOutliers;
    const float before = scene.percentileRangeMax;
    ASSERT_TRUE(SetPlaying(scene, true));
    for (int tick = 0; tick < 3; ++tick) {
        PlaybackTick(scene);
        PrepareColourRange(scene);
        EXPECT_EQ(scene.percentileRangeMax, before);
    }
    EXPECT_EQ(scene.caseIndex, 2);  // 4 wraps to 0, then 1, 2
    // A new percentage is applied at the next frame.
    SetOutlierClipPercent(scene, 10.0f);
    PrepareColourRange(scene);
    EXPECT_NE(scene.percentileRangeMax, before);
}

TEST(ResultDisplay, TheActiveDeformationAndItsAutomaticScale) {
    auto mesh = view_test::QuadPlate(2, 1, 4.0, 2.0);  // 4 x 2: largest side 4
    View3DScene scene;
    scene.task = std::make_shared<DummyTask>();
    auto first = std::make_shared<DeformationData>(), modes = std::make_shared<DeformationData>();
    first->name = "Displacement";
    first->vertexIndices = {0, 5};
    first->displacements = {0, 0, 0, 0, 0.5f, 0};
    modes->name = "Eigenvector";
    modes->cases.kind = ResultCaseList::Modes;
    modes->cases.labels = {"1", "2", "3"};
    modes->vertexIndices = {0, 5};
    modes->displacements = {0, 0, 0, 1, 0, 0,  //
                            0, 0, 0, 0, 2, 0,  //
                            0, 0, 0, 0, 0, 0};
    scene.task->Results().deformations = {nullptr, first, modes};

    EXPECT_EQ(GetActiveDeformation(scene).deformation, nullptr);  // not shown
    scene.deformationShown = true;
    EXPECT_EQ(GetActiveDeformation(scene).deformation, first);  // no name: the first
    scene.deformationName = "Eigenvector";
    scene.caseIndex = 9;
    const ActiveDeformation active = GetActiveDeformation(scene);
    EXPECT_EQ(active.deformation, modes);
    EXPECT_EQ(active.caseIndex, 2);  // clamped when read
    EXPECT_EQ(scene.caseIndex, 9);   // not stored

    scene.caseIndex = 1;
    scene.SetMeshData(mesh.get(), 100, 100);
    EXPECT_FLOAT_EQ(scene.autoDeformationScale, 0.2f * 4.0f / 2.0f);
    EXPECT_FLOAT_EQ(scene.deformationScale, scene.autoDeformationScale);
    scene.caseIndex = 2;  // all displacements 0
    ASSERT_TRUE(UpdateDeformationAutoFit(scene));
    EXPECT_EQ(scene.autoDeformationScale, 1.0f);
    // The shown case list is the deformation's (it has several cases).
    EXPECT_EQ(GetShownResultSpread(scene).kind, ResultCaseList::Modes);
    EXPECT_FALSE(SetPlaying(scene, true));  // modes do not play back

    // A deformation with too few displacements for its cases is not applied.
    modes->displacements.resize(12);
    EXPECT_EQ(GetActiveDeformation(scene).deformation, nullptr);
    EXPECT_FALSE(UpdateDeformationAutoFit(scene));
}

TEST(ResultDisplay, ScaleTextsSlidersSpeedsAndEnvelope) {
    EXPECT_EQ(FormatDeformationScale(12.3456f), "\xC3\x97" "12.35");
    EXPECT_EQ(FormatDeformationScale(0.0f), "\xC3\x97" "0  (undeformed)");
    EXPECT_EQ(FormatDeformationScale(1.5f), "\xC3\x97" "1.500");
    EXPECT_EQ(FormatDeformationScale(250.0f), "\xC3\x97" "250.0");
    EXPECT_FLOAT_EQ(DeformationSliderScale(2.0f, 1), 2.0f * std::pow(10.0f, -0.998f));
    EXPECT_FLOAT_EQ(DeformationSliderScale(2.0f, 1000), 20.0f);
    EXPECT_EQ(DeformationSliderScale(2.0f, 0), 0.0f);
    EXPECT_EQ(DeformationSliderPosition(20.0f, 2.0f, false), 1000);
    EXPECT_EQ(DeformationSliderPosition(2.0f, 2.0f, false), 500);
    EXPECT_EQ(DeformationSliderPosition(2.0f, 2.0f, true), 0);
    EXPECT_EQ(DeformationSliderPosition(1e-9f, 2.0f, false), 1);

    EXPECT_EQ(NearestPlaybackSpeedIndex(1.5f), 3);
    EXPECT_EQ(NearestPlaybackSpeedIndex(100.0f), 5);
    EXPECT_EQ(PlaybackIntervalMs(0.1f), 170);
    EXPECT_EQ(PlaybackIntervalMs(5.0f), 3);
    EXPECT_EQ(PlaybackIntervalMs(20.0f), 1);

    ResultCaseList modes, ramp, other;
    modes.kind = ResultCaseList::Modes;
    ramp.kind = ResultCaseList::StaticCases;
    EXPECT_NEAR(AnimationFactor(modes, 1.25 / 4), 1.0, 1e-6);
    EXPECT_NEAR(AnimationFactor(modes, 1.25 * 3 / 4), -1.0, 1e-6);
    EXPECT_NEAR(AnimationFactor(ramp, 0.0), 0.0, 1e-6);
    // Held after the ramp: 1 - cos(15.49) e^-4.
    EXPECT_NEAR(AnimationFactor(ramp, 1.0), 1.0 - std::cos(15.491934) * std::exp(-4.0), 1e-6);
    EXPECT_EQ(AnimationFactor(other, 0.3), 1.0f);

    // While a ramp animates, the colour range reaches 30 % higher, not so a
    // manual one.
    View3DScene scene;
    auto field = StripField(2, 2, [](int e, int k) { return float(e + k); });
    field->cases.kind = ResultCaseList::StaticCases;
    auto mesh = view_test::EmptyMesh();
    scene.meshData = UnownedMesh(mesh.get());
    SetFieldResult(scene, field);
    scene.geometry.Rebuild(scene.MakeGeometrySource());
    ASSERT_TRUE(SetAnimating(scene, true));
    float lo = 0, hi = 0;
    GetColourRange(scene, lo, hi);
    EXPECT_FLOAT_EQ(hi, 0.0f + 1.3f * 2.0f);
    // The legend's field line tells that its bar reaches past the field.
    scene.task = std::make_shared<TasksItem>();
    EXPECT_NE(FieldLineText(scene).find("+30%"), std::string::npos) << FieldLineText(scene);
    scene.colourRangeMode = ColourRangeMode::Manual;
    GetColourRange(scene, lo, hi);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(FieldLineText(scene).find("+30%"), std::string::npos) << "a manual range is the user's own";
    scene.colourRangeMode = ColourRangeMode::Full;
    ASSERT_TRUE(SetAnimating(scene, false));
    EXPECT_EQ(FieldLineText(scene), "Field: " + field->name);
}

// A view whose quantity the task's last run did not make says so in its
// legend: the field, the named deformation, the mode past the modes found (the
// choice stays, the last mode is drawn), and the table view's title.
TEST(ResultDisplay, AQuantityTheLastRunDidNotMakeIsMarkedInTheLegend) {
    View3DScene scene;
    auto task = std::make_shared<DummyTask>();
    task->name = "modes";
    auto twelve = StripField(2, 12, [](int e, int k) { return float(e + k); });
    twelve->name = "Eigenvector Magnitudes";
    twelve->cases.kind = ResultCaseList::Modes;
    task->Results().fieldResults = {twelve};
    auto mesh = view_test::EmptyMesh();
    scene.meshData = UnownedMesh(mesh.get());
    scene.task = task;
    SetFieldResult(scene, twelve);
    scene.caseIndex = 11;
    EXPECT_EQ(FieldLineText(scene), "Field: Eigenvector Magnitudes");
    EXPECT_EQ(CaseLabel(scene), "case 12");

    // The re-run finds ten modes: the view still asks for mode 12.
    auto ten = StripField(2, 10, [](int e, int k) { return float(e - k); });
    ten->name = twelve->name;
    ten->cases.kind = ResultCaseList::Modes;
    task->Results().fieldResults = {ten};
    EXPECT_EQ(FieldLineText(scene), "Field: Eigenvector Magnitudes (not in the last run)") << "the old run's field";
    SetFieldResult(scene, ten);
    EXPECT_EQ(FieldLineText(scene), "Field: Eigenvector Magnitudes");
    EXPECT_EQ(scene.caseIndex, 11);
    EXPECT_EQ(CaseLabel(scene), "Mode 12 (not in the last run, which has 10 modes), showing case 10");
    // Stepping back reaches the modes there are.
    EXPECT_TRUE(StepCase(scene, -1));
    EXPECT_EQ(CaseLabel(scene), "case 10");

    const struct {
        std::int32_t kind, buckling;
        const char* label;
    } kinds[] = {
        {ResultCaseList::TimeSteps, 0, "Frame 12 (not in the last run, which has 10 frames), showing case 10"},
        {ResultCaseList::StaticCases, 0, "Case 12 (not in the last run, which has 10 load cases), showing case 10"},
        {ResultCaseList::StaticCases, 1, "Mode 12 (not in the last run, which has 10 modes), showing case 10"},
        {ResultCaseList::General, 0, "Case 12 (not in the last run, which has 10 cases), showing case 10"},
    };
    for (const auto& row : kinds) {
        ten->cases.kind = row.kind;
        ten->cases.bucklingModes = row.buckling;
        scene.caseIndex = 11;
        EXPECT_EQ(CaseLabel(scene), row.label);
    }

    // A task without results (a run that failed) marks nothing: its title
    // says it is outdated.
    task->Results().fieldResults.clear();
    EXPECT_EQ(FieldLineText(scene), "Field: Eigenvector Magnitudes");

    auto deformation = std::make_shared<DeformationData>();
    deformation->name = "Eigenvectors";
    deformation->vertexIndices = {0};
    deformation->displacements = {0, 0, 1};
    task->Results().deformations = {deformation};
    scene.deformationShown = true;
    scene.deformationName = "Eigenvectors";
    EXPECT_EQ(DeformationInfoText(scene).find("not in the last run"), std::string::npos) << DeformationInfoText(scene);
    scene.deformationName = "Preload displacement";
    EXPECT_EQ(DeformationInfoText(scene), "Deformation: Preload displacement (not in the last run)");

    // A view loaded bound to a field the stored results do not hold names it
    // until a field is shown or the line is closed.
    task->Results().fieldResults = {ten};
    scene.ClearResults();
    scene.awaitingFieldResultName = "Von Mises Stress";
    const AwaitedResults awaited = TakeAwaitedResults(scene, task, "3D View 2");
    EXPECT_TRUE(awaited.fieldNamed && !awaited.field);
    EXPECT_EQ(FieldLineText(scene), "Field: Von Mises Stress (not in the last run)");
    SetFieldResult(scene, ten);
    EXPECT_EQ(FieldLineText(scene), "Field: Eigenvector Magnitudes");
    scene.missingFieldResultName = "Von Mises Stress";
    SetFieldResult(scene, nullptr);
    EXPECT_EQ(FieldLineText(scene), "");
}

}  // namespace

// The case axis texts and when two results may share a 3D view.
TEST(ResultDisplay, CaseAxesAreDescribedAndComparedByKindAndCount) {
    const auto cases = [](std::int32_t kind, int n, std::int32_t buckling = 0) {
        ResultCaseList c;
        c.kind = kind;
        for (int i = 0; i < n; ++i) c.labels.push_back("c" + std::to_string(i));
        c.bucklingModes = buckling;
        return c;
    };
    const struct {
        ResultCaseList list;
        const char* text;
    } rows[] = {
        {cases(ResultCaseList::Modes, 10), "modes (10)"},
        {cases(ResultCaseList::TimeSteps, 5), "time (5 frames)"},
        {cases(ResultCaseList::StaticCases, 4, 1), "buckling modes (4)"},
        {cases(ResultCaseList::StaticCases, 1), "a single static structural result (animated)"},
        {cases(ResultCaseList::StaticCases, 0), "a single static structural result (animated)"},
        {cases(ResultCaseList::StaticCases, 3), "static load cases (3, animated)"},
        {cases(ResultCaseList::General, 0), "a single static case"},
        {cases(ResultCaseList::General, 12), "cases (12)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.list.Describe(), row.text);

    // No labels count as one case.
    EXPECT_TRUE(CaseAxesAgree(cases(ResultCaseList::General, 0), cases(ResultCaseList::General, 1)));
    EXPECT_FALSE(CaseAxesAgree(cases(ResultCaseList::Modes, 10), cases(ResultCaseList::StaticCases, 3)));
    EXPECT_FALSE(CaseAxesAgree(cases(ResultCaseList::Modes, 10), cases(ResultCaseList::Modes, 9)));
    EXPECT_FALSE(CaseAxesAgree(cases(ResultCaseList::StaticCases, 3, 1), cases(ResultCaseList::StaticCases, 3)));
    // The buckling flag matters only for static cases.
    EXPECT_TRUE(CaseAxesAgree(cases(ResultCaseList::Modes, 3, 1), cases(ResultCaseList::Modes, 3)));
}
