// The colour range and clipping popups' rules without a window: the manual
// sliders' scale, manual edits that never empty or invert the range, the mode
// buttons, the clip percentage, and where the clipping panel opens.
#include <gtest/gtest.h>

#include <cmath>

#include "views/RangePopups.h"
#include "views/ResultDisplay.h"
#include "views/View3DScene.h"

namespace {

TEST(RangePopups, TheManualRangeStaysOpenAndStartsFromWhatIsShown) {
    View3DScene scene;
    // Without a field the sliders span -0.2 .. 1.2.
    const ManualSliderScale none = ManualSliderScale::For(nullptr);
    EXPECT_DOUBLE_EQ(none.Value(0), -0.2);
    EXPECT_DOUBLE_EQ(none.Value(1000), 1.2);

    auto field = std::make_shared<FieldResult>();
    field->valueMin = 10.0f;
    field->valueMax = 20.0f;
    scene.fieldResult = field;
    const ManualSliderScale scale = ManualSliderScale::For(field.get());
    EXPECT_DOUBLE_EQ(scale.Value(0), 8.0);
    EXPECT_DOUBLE_EQ(scale.Value(1000), 22.0);
    EXPECT_EQ(scale.Position(15.0), 500);
    EXPECT_EQ(scale.Position(1e9), 1000);

    // "Manual" from "Exclude outliers" starts at the outlier range shown;
    // choosing it again keeps the manual values.
    scene.colourRangeMode = ColourRangeMode::ExcludeOutliers;
    scene.percentileRangeMin = 11.0f;
    scene.percentileRangeMax = 19.0f;
    ChooseColourRangeMode(scene, ColourRangeMode::Manual);
    EXPECT_EQ(scene.manualColourMin, 11.0f);
    EXPECT_EQ(scene.manualColourMax, 19.0f);
    scene.manualColourMax = 18.0f;
    ChooseColourRangeMode(scene, ColourRangeMode::Manual);
    EXPECT_EQ(scene.manualColourMax, 18.0f);
    EXPECT_TRUE(scene.colourRangeDirty);

    // Typing 5 as the maximum while the minimum is 7 gives 7 .. 8.
    scene.manualColourMin = 7.0f;
    scene.manualColourMax = 9.0f;
    SetManualColourMaximum(scene, 5.0);
    EXPECT_EQ(scene.manualColourMin, 7.0f);
    EXPECT_EQ(scene.manualColourMax, 8.0f);
    // The minimum slider at its right end pushes the maximum past it; the
    // maximum slider stays at its end.
    SetManualColourMinimum(scene, scale.Value(1000));
    EXPECT_FLOAT_EQ(scene.manualColourMax, 23.0f);
    EXPECT_EQ(scale.Position(scene.manualColourMax), 1000);
    // Text that is no number changes nothing.
    SetManualColourMinimum(scene, std::nan(""));
    EXPECT_FLOAT_EQ(scene.manualColourMin, 22.0f);
}

TEST(RangePopups, ClipPercentAndClippingPanel) {
    View3DScene scene;
    SetOutlierClipPercent(scene, 37 / 10.0f);
    EXPECT_FLOAT_EQ(scene.outlierClipPercent, 3.7f);
    EXPECT_EQ(ClipPercentSliderPosition(scene.outlierClipPercent), 37);
    SetOutlierClipPercent(scene, 75.0f);
    EXPECT_EQ(ClipPercentSliderPosition(scene.outlierClipPercent), 500);
    EXPECT_EQ(ClippingPopupLeft(10, 300), 0);
    EXPECT_EQ(ClippingPopupLeft(900, 300), 600);
    scene.clipMinFraction[1] = 0.4f;
    scene.clipMaxFraction[2] = 0.1f;
    ResetClipping(scene);
    EXPECT_EQ(scene.clipMinFraction[1], 0.0f);
    EXPECT_EQ(scene.clipMaxFraction[2], 1.0f);
}

}  // namespace
