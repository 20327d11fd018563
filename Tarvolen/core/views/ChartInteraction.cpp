/*
 * Turns pointer positions into hover state, selection and axis ranges of a chart. Hit tests read
 * the legend boxes in the interaction state and the plot rectangle and view range in the model, so
 * these must match what is on screen. Zoom and pan compute new data limits and pass them to
 * SetAxisRange, whose result tells whether an axis changed.
 */
#include "views/ChartInteraction.h"

#include <algorithm>
#include <cmath>

namespace {

bool Contains(const PixelRect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

}  // namespace

bool InPlot(const ChartModel& chart, int x, int y) { return Contains(chart.plot, x, y); }

std::pair<double, double> PixelToData(const ChartModel& chart, int x, int y) {
    const PixelRect& p = chart.plot;
    const ViewRange& v = chart.view;
    // Pixel y grows downwards, so yMin lies at p.y + p.height. With p.x = 50, width 200 and a view
    // from 0 to 10, pixel 150 gives 0 + 100 * 10 / 200 = 5. The floor of 1 prevents dividing by
    // zero on an empty plot.
    return {v.xMin + (x - p.x) * (v.xMax - v.xMin) / std::max(p.width, 1),
            v.yMin + (p.y + p.height - y) * (v.yMax - v.yMin) / std::max(p.height, 1)};
}

int HitLegendRow(const ChartInteraction& state, int x, int y) {
    for (const LegendHitBox& box : state.legend)
        if (Contains(box.row, x, y) && !Contains(box.close, x, y)) return box.entry;
    return -1;
}

int HitLegendClose(const ChartInteraction& state, int x, int y) {
    for (const LegendHitBox& box : state.legend)
        if (Contains(box.close, x, y)) return box.entry;
    return -1;
}

std::optional<ChartPointer> FindNearestPoint(const ChartModel& chart, const ChartInteraction& state, int x, int y,
                                             double radius) {
    if (!InPlot(chart, x, y) || !chart.yHasData) return std::nullopt;
    const int count = static_cast<int>(chart.entries.size());
    int candidate = state.hoveredLegendRow >= 0 ? state.hoveredLegendRow : chart.selectedEntry;
    // An index past the last entry falls back to searching every curve.
    if (candidate >= count) candidate = -1;
    std::optional<ChartPointer> best;
    // Distances are compared squared and inclusively: with radius 5, a point 3 and 4 pixels away
    // gives 25 and counts.
    double bestDistance = radius * radius;
    for (int e = 0; e < count; ++e) {
        if (candidate >= 0 && e != candidate) continue;
        const CurveData* c = chart.entries[static_cast<std::size_t>(e)].Curve();
        if (!c || c->x.empty() || c->x.size() != c->y.size()) continue;
        for (std::size_t i = 0; i < c->x.size(); ++i) {
            if (!std::isfinite(c->x[i]) || !std::isfinite(c->y[i])) continue;  // not drawn: nothing to point at
            const PixelPoint p = chart.DataToPixel(c->x[i], c->y[i]);
            const double dx = p.x - x, dy = p.y - y;
            const double d = dx * dx + dy * dy;
            if (InPlot(chart, p.x, p.y) && d <= bestDistance) {
                bestDistance = d;
                best = ChartPointer{e, static_cast<int>(i)};
            }
        }
    }
    return best;
}

bool RemoveEntryByCloseMark(ChartModel& chart, ChartInteraction& state, int e) {
    if (e < 0 || e >= static_cast<int>(chart.entries.size())) return false;
    chart.entries.erase(chart.entries.begin() + e);
    // Erasing moves later entries down one index: with entry 1 removed, a selection of 3 becomes
    // 2. The boxes in state.legend keep their old indices and must be rebuilt before the next hit
    // test.
    if (chart.selectedEntry == e)
        chart.selectedEntry = -1;
    else if (chart.selectedEntry > e)
        --chart.selectedEntry;
    state.hoveredLegendRow = -1;
    state.hoveredEntry = -1;
    state.hoveredPoint = -1;
    return true;
}

void ToggleSelection(ChartModel& chart, int row) { chart.selectedEntry = chart.selectedEntry == row ? -1 : row; }

bool FinishZoomBox(ChartModel& chart, const ChartInteraction& state, int x, int y, double threshold) {
    const int x0 = state.dragStart.x, y0 = state.dragStart.y;
    bool changed = false;
    if (std::abs(x - x0) >= threshold) {
        const double lo = PixelToData(chart, std::min(x0, x), 0).first;
        const double hi = PixelToData(chart, std::max(x0, x), 0).first;
        changed |= chart.SetAxisRange(0, lo, hi);
    }
    if (std::abs(y - y0) >= threshold && chart.yHasData) {
        // The larger pixel y holds the smaller data value, hence max for lo.
        const double lo = PixelToData(chart, 0, std::max(y0, y)).second;
        const double hi = PixelToData(chart, 0, std::min(y0, y)).second;
        changed |= chart.SetAxisRange(1, lo, hi);
    }
    return changed;
}

bool PanTo(ChartModel& chart, const ChartInteraction& state, int x, int y) {
    const PixelRect& p = chart.plot;
    if (p.width <= 0 || p.height <= 0) return false;
    // Measuring from the range at the drag's start keeps repeated moves from adding up. For a
    // range of 0 to 10 over 200 pixels, dragging 40 right gives s = 2 and a range of -2 to 8.
    const ViewRange& start = state.panStart;
    const double s = (start.xMax - start.xMin) * (x - state.dragStart.x) / p.width;
    bool changed = chart.SetAxisRange(0, start.xMin - s, start.xMax - s);
    if (chart.yHasData) {
        const double u = (start.yMax - start.yMin) * (y - state.dragStart.y) / p.height;
        changed |= chart.SetAxisRange(1, start.yMin + u, start.yMax + u);
    }
    return changed;
}

bool WheelZoom(ChartModel& chart, int x, int y, int rotation) {
    if (rotation == 0 || !InPlot(chart, x, y) || !chart.xHasData) return false;
    const double f = rotation > 0 ? 0.8 : 1.25;
    const auto [gx, gy] = PixelToData(chart, x, y);
    const ViewRange v = chart.view;
    // Scaling each side's distance from gx keeps that value under the pointer: 0 to 10 with gx = 4
    // and f = 0.8 becomes 0.8 to 8.8.
    bool changed = chart.SetAxisRange(0, gx - (gx - v.xMin) * f, gx + (v.xMax - gx) * f);
    if (chart.yHasData) changed |= chart.SetAxisRange(1, gy - (gy - v.yMin) * f, gy + (v.yMax - gy) * f);
    return changed;
}

void FitChart(ChartModel& chart) {
    chart.xAxis.automatic = true;
    chart.yAxis.automatic = true;
}

bool UpdateChartHover(const ChartModel& chart, ChartInteraction& state, int x, int y, double radius) {
    int row = HitLegendRow(state, x, y), entry = -1, point = -1;
    if (row < 0) {
        // The stored row belongs to the previous pointer position and would limit the search to
        // its entry, so a copy with it cleared is searched.
        ChartInteraction probe = state;
        probe.hoveredLegendRow = -1;
        if (const auto nearest = FindNearestPoint(chart, probe, x, y, radius)) {
            entry = nearest->entry;
            point = nearest->point;
        }
    }
    if (row == state.hoveredLegendRow && entry == state.hoveredEntry && point == state.hoveredPoint) return false;
    state.hoveredLegendRow = row;
    state.hoveredEntry = entry;
    state.hoveredPoint = point;
    return true;
}
