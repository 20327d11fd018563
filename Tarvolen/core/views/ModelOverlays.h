// The markers of the model item selected in the model tree, as the 3D views
// draw them: labelled points, lines and force or moment arrows; and the
// segments those arrows are drawn with, sized on the screen (overlay units)
// whatever the zoom.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "views/EditHandles.h"

struct OverlayLabel {
    std::array<double, 3> point{};
    std::string text;  // UTF-8
};

struct OverlayArrow {
    std::array<double, 3> origin{};
    std::array<double, 3> vector{};
    bool moment = false;    // a moment: drawn as an arc about the vector
    bool positive = false;  // a positive pressure: drawn ending at its origin
};

struct OverlayLine {
    std::array<double, 3> from{}, to{};
};

struct ModelOverlays {
    std::vector<OverlayLabel> labels;
    std::vector<OverlayArrow> arrows;
    std::vector<OverlayLine> lines;
    bool Empty() const { return labels.empty() && arrows.empty() && lines.empty(); }
};

// Line segments (pairs of points) of the arrows: forces 80 units long at the
// largest force, moments as 300 degree arcs of radius 30 units at the largest
// moment, each kind scaled from a quarter (length 0) to full size by its
// magnitude; arrows of length 0 or whose origin does not project are left
// out; of more than 3000 arrows every ceil(n / 3000)-th is drawn.
struct OverlayArrowSegments {
    std::vector<std::array<double, 3>> forces;
    std::vector<std::array<double, 3>> moments;
    int drawn = 0;  // arrows drawn
};
OverlayArrowSegments BuildOverlayArrows(const std::vector<OverlayArrow>& arrows, const HandleProjection& view);
