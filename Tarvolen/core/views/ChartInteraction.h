// The 2D chart's mouse interaction without a window: the legend's hit boxes
// of the last drawing, the hover state (legend row, nearest curve point), the
// zoom box and pan drags, wheel zoom about the pointer, fit, and removing an
// entry by its close mark. Positions are window pixels (y down); lengths
// marked DIP are multiplied by the window's DPI scale by the caller.
#pragma once

#include <optional>
#include <vector>

#include "views/Chart.h"

struct LegendHitBox {
    PixelRect row, close;
    int entry = -1;
};

enum class ChartDrag { None = 0, ZoomBox = 1, Pan = 2 };

struct ChartPointer {
    int entry = -1, point = -1;
};

struct ChartInteraction {
    std::vector<LegendHitBox> legend;  // of the last interactive drawing
    int hoveredLegendRow = -1;
    int hoveredEntry = -1, hoveredPoint = -1;
    ChartDrag drag = ChartDrag::None;
    PixelPoint dragStart, dragCurrent;
    ViewRange panStart;
};

// Whether a pixel is inside the plot rectangle (left and top edges in, right
// and bottom out).
bool InPlot(const ChartModel& chart, int x, int y);
// The data point under a pixel, with the view range of the last drawing.
std::pair<double, double> PixelToData(const ChartModel& chart, int x, int y);
// The entry of the first legend row containing the point outside its close
// box; -1 for none.
int HitLegendRow(const ChartInteraction& state, int x, int y);
// The entry of the first close box containing the point; -1 for none.
int HitLegendClose(const ChartInteraction& state, int x, int y);
// The curve point nearest the pointer within `radius` pixels whose pixel lies
// in the plot: only the hovered legend row's (or else the selected) entry
// when there is one; of equally near points the last wins. Nothing unless the
// pointer is in the plot and Y has data.
std::optional<ChartPointer> FindNearestPoint(const ChartModel& chart, const ChartInteraction& state, int x, int y,
                                             double radius);
// Removes entry e (its close mark), adjusting the selection and clearing the
// hover; false when e names no entry.
bool RemoveEntryByCloseMark(ChartModel& chart, ChartInteraction& state, int e);
// A left click on legend row r: selects it, or clears the selection when it
// was selected.
void ToggleSelection(ChartModel& chart, int row);
// The end of a zoom box from the drag start to (x, y): X zoomed when the box
// is at least `threshold` pixels wide, Y (when it has data) when at least that
// tall. Returns whether an axis changed.
bool FinishZoomBox(ChartModel& chart, const ChartInteraction& state, int x, int y, double threshold);
// A pan from the drag start to (x, y): the data follows the pointer.
bool PanTo(ChartModel& chart, const ChartInteraction& state, int x, int y);
// One wheel step at (x, y): 0.8 of the ranges about the data point under the
// pointer for a positive rotation, 1.25 for a negative one, nothing for 0 or
// outside the plot or without X data. Returns whether it zoomed.
bool WheelZoom(ChartModel& chart, int x, int y, int rotation);
// Both axes automatic.
void FitChart(ChartModel& chart);
// The new hover state for the pointer at (x, y); returns whether it changed.
bool UpdateChartHover(const ChartModel& chart, ChartInteraction& state, int x, int y, double radius);
