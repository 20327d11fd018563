// The text lines a 3D view writes into its frame about what it shows, without
// a window: the line records with their hit rectangles, the four fixed lines
// in the upper left corner (task, case, deformation, field), the case bar's
// buttons, and the colour bar's layout and tick labels. The window layer draws
// them with the glyph atlas (GlyphAtlas.h) and hands presses to them.
//
// Overlay units throughout; blocks are placed with y up from the bottom of
// the window, their hit rectangles are y down from the top, as the mouse
// gives positions.
#pragma once

#include <functional>
#include <string>
#include <vector>

class View3DScene;

struct OverlayRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return width > 0 && px >= x && px < x + width && py >= y && py < y + height; }
};

// One line of text with an optional box behind it and close button.
// What a view adds to a quantity it is bound to when the bound task's last
// run did not make it.
inline constexpr const char* kNotInLastRunSuffix = " (not in the last run)";

struct OverlayTextBlock {
    std::string text;    // UTF-8
    std::string suffix;  // drawn after the text; not part of an entry's name
    int x = 0, y = 0;  // lower left corner of the line's box, y up
    OverlayRect textRect;   // the line with its close button, y down; set when drawn
    OverlayRect closeRect;  // the close button, y down; empty without one
    bool boxed = false;
    bool closeHovered = false;
    std::function<void()> onClose;  // when set, a close button is drawn
};

namespace OverlayLayout {
constexpr int kLeft = 16;           // x of the fixed lines
constexpr int kLineHeight = 22;     // a line's box
constexpr int kTaskLineTop = 38;    // y of each line's box below the top: h - this
constexpr int kCaseLineTop = 70;
constexpr int kDeformationLineTop = 102;
constexpr int kFieldLineTop = 134;
constexpr int kColourbarTop = 144;  // the field's colour bar: 20 x 400, its top this far down
constexpr int kColourbarWidth = 20;
constexpr int kColourbarHeight = 400;
constexpr int kColourbarIntervals = 5;
constexpr int kCloseSize = 26;
constexpr int kMeshColourbarWidth = 12;  // a mesh result's colour bar: 12 x 140
constexpr int kMeshColourbarHeight = 140;
constexpr int kMeshColourbarIntervals = 3;
constexpr int kColourbarLabelGap = 8;   // from a bar's right edge to its tick labels
constexpr int kColourbarSpacing = 16;   // from one bar's labels to the next bar
}  // namespace OverlayLayout

// "Task: <name>", with "  (outdated, re-run to update)" while the task's
// results are out of date; empty without a bound task or with an unnamed one.
std::string TaskTitleText(const View3DScene& scene);
// "Deformation: Not available", "... Not applied", "Deformation: <name>
// applied using scale 2.5x" (when the task holds several) or "Deformation:
// Applied using scale 2.5x"; empty without a task. A named deformation the
// task's last run did not make reads "Deformation: <name> (not in the last
// run)".
std::string DeformationInfoText(const View3DScene& scene);
// Whether the task holds a deformation with displacements.
bool DeformationAvailable(const View3DScene& scene);
// "Field: <name>", with " (not in the last run)" when the bound task holds
// results and the shown field is not among them, or when the field a loaded
// view was bound to is not among them (then only its name is shown); empty
// without a task or a field.
std::string FieldLineText(const View3DScene& scene);
// The label of the shown case; empty without cases. A case index past the
// cases of the task's last run (a view of mode 12 after a run that found 10)
// stays the view's choice and says so: "Mode 12 (not in the last run, which
// has 10 modes), showing <label of the last case>".
std::string CaseLabel(const View3DScene& scene);

// The labels of the case bar's buttons for a case list kind: "|<", "<",
// "P" or "II", ">", ">|" and the speed for time steps (all six), only "<"
// and ">" (indices 1 and 3) for other kinds; empty texts are not drawn.
std::vector<std::string> CaseBarButtons(int kind, bool playing, float playbackSpeed);

// A tick of a colour bar: its height from the bar's bottom (units) and its
// label ("%.3g" of the value).
struct ColourbarTick {
    float offset = 0.0f;
    std::string label;
};
std::vector<ColourbarTick> ColourbarTicks(float height, int intervals, float minimum, float maximum);

// The mesh results' colour bars stand in a row at the left edge with their
// tops level with the field's bar: the first one right of the field's bar and
// its tick labels (at the field bar's place when no field is shown), each
// next one right of the one before and the wider of its tick labels and its
// caption. Arguments: the widest tick label of the field's bar (units; below
// 0 when no field bar is drawn) and, per mesh result, the widest of its tick
// labels and its caption. Gives each bar's left edge.
std::vector<int> MeshColourbarLefts(int fieldLabelWidth, const std::vector<int>& labelWidths);
