// The 2D chart without a window: its entries (copies of 2D curve and band
// results, each with an ordinal that fixes its colour), the automatic and
// fixed axis ranges, data-to-pixel mapping, tick values and labels, the
// colours of both themes, the layout of the plot area, and the shown data as
// CSV. The window layer (View2D) measures texts and draws with these.
//
// Lengths marked DIP are device-independent pixels, multiplied by the
// window's DPI scale; the plot rectangle is in pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "document/Results.h"
#include "projectfile/ProjectFileFormat.h"

class ProjectData;
class TasksItem;

struct ChartRgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ChartRgb&) const = default;
};

// The eight colours of a drawing.
struct ChartTheme {
    ChartRgb background, plotBackground, plotFrame, grid, text, mutedText, tick, highlight;
};
ChartTheme MakeChartTheme(bool dark);
// Whether a window background colour is dark (luminance below 128).
bool IsDarkColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Palette colour of an entry's ordinal (17 colours, repeating); in a dark
// theme black is drawn light grey.
ChartRgb CurveColour(int ordinal, bool dark);

// Tick values from lo to hi in a 1, 2, 5 step for about `wanted` intervals
// (at most 1000 values; values within 1e-12 steps of 0 made exactly 0).
struct Ticks {
    std::vector<double> values;
    double step = 1.0;
};
Ticks NiceTicks(double lo, double hi, int wanted);
// A tick label: "%g" for large values or fine steps, else as many decimals
// as the step needs.
std::string FormatTick(double value, double step);
// Non-empty labels, each once in order of first appearance, joined by ", ".
std::string JoinDistinctLabels(const std::vector<std::string>& labels);

enum class CurveSourceKind : std::int32_t { Result = 0, SectionView = 1, FieldDistribution = 2 };

struct CurveData {
    std::string xLabel, yLabel;
    std::vector<double> x, y;
    std::vector<std::int32_t> segmentStarts;  // empty: one segment from point 0
    std::int32_t sourceKind = 0;
};
struct BandData {
    std::vector<float> values;
};

// The runs of a curve drawn as one line each, [first, last) point ranges:
// its segments (cut at the point count), each broken where a point has a
// coordinate that is not finite, which is left out; runs of one point are
// kept (markers show them). Nothing when x and y differ in length.
std::vector<std::pair<std::size_t, std::size_t>> CurveLineRuns(const CurveData& curve);

// The hover readout of point i of a curve: the entry label, then
// "<X label> = %.6g" and "<Y label> = %.6g" ("X" and "Y" for empty labels).
std::vector<std::string> CurveReadoutLines(const std::string& entryLabel, const CurveData& curve, std::size_t i);

struct ChartEntry {
    std::int32_t taskId = -1;
    std::string resultName;
    std::int32_t ordinal = 0;
    std::variant<CurveData, BandData> data;
    // The task's last run made no result of this quantity: the entry keeps
    // the data it had and its label says so.
    bool notInLastRun = false;

    const CurveData* Curve() const { return std::get_if<CurveData>(&data); }
    const BandData* Band() const { return std::get_if<BandData>(&data); }
    // Curve data with at least two points and as many Y values as X values.
    bool HasCurvePoints() const;
};

struct AxisRange {
    bool automatic = true;
    double minimum = 0.0, maximum = 1.0;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
struct PixelPoint {
    int x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct ViewRange {
    double xMin = 0.0, yMin = 0.0, xMax = 1.0, yMax = 1.0;
};

// What a chart binds a result by: its name with every number inside
// parentheses replaced by "#". A run names some results by values it
// computes ("Damping g - Mode 1 (40.66 Hz)"); the same quantity of the next
// run keeps its key ("Damping g - Mode 1 (# Hz)") though its name changes.
std::string ResultBindingKey(const std::string& name);
// The index in names of the quantity `bound` names: the entry of the same
// name, else the only one of the same key; -1 when there is none (or the
// key alone does not decide).
int FindSameQuantity(const std::vector<std::string>& names, const std::string& bound);

// A saved entry waiting to become one: by task id and result name.
struct ChartBinding {
    bool band = false;
    std::int32_t taskId = -1;
    std::string name;
    std::int32_t sourceKind = 0;  // curves only
    bool operator==(const ChartBinding&) const = default;
};

// What a task offers a chart (whoever binds tasks gives it).
struct TaskChartResults {
    std::vector<std::shared_ptr<Curve2DResult>> curves;
    std::vector<std::shared_ptr<BandResult>> bands;
    bool hasResults = false;
};

// Field ids of the chart's record.
namespace ChartField {
constexpr std::uint16_t LegacyCurveName = 631, LegacyBandName = 632, LegacyTaskId = 633, LegacyBandBinding = 634,
                        Binding = 635, LegacyBindingTaskId = 640, LegacyBindingName = 641, BindingBand = 644,
                        BindingTaskId = 645, BindingName = 646, BindingSourceKind = 647, XAutomatic = 648,
                        XMinimum = 649, XMaximum = 650, YAutomatic = 651, YMinimum = 652, YMaximum = 653, Grid = 654,
                        Markers = 655;
}  // namespace ChartField

class ChartModel {
public:
    std::vector<ChartEntry> entries;
    std::int32_t entryCounter = 0;
    AxisRange xAxis, yAxis;
    bool grid = true;
    bool markers = false;
    int selectedEntry = -1;
    // Derived at each drawing.
    ViewRange view;
    bool xHasData = false, yHasData = false;
    PixelRect plot;
    // The task's name for labels (empty when unknown).
    std::function<std::string(std::int32_t taskId)> taskName;

    // Appends a copy of a result unless an entry of the same data kind, task
    // id and name exists (whatever its source kind). False when nothing was
    // added.
    bool AddCurveEntry(const Curve2DResult* result, std::int32_t sourceKind);
    bool AddBandEntry(const BandResult* result);
    // Removes every entry of a task, the others keeping order and ordinals.
    void RemoveTaskEntries(std::int32_t taskId);
    // Replaces the data of the task's entries of kind 0 and of its band
    // entries from its new results, matched by FindSameQuantity (an entry
    // takes the new result's name); entries without a match keep their data
    // and are marked notInLastRun.
    void RefreshTaskEntries(std::int32_t taskId, const std::vector<std::shared_ptr<Curve2DResult>>& curves,
                            const std::vector<std::shared_ptr<BandResult>>& bands);
    // Fixes an axis's range (0 X, 1 Y); refuses non-finite, empty, reversed
    // or too narrow ranges (false).
    bool SetAxisRange(int axis, double minimum, double maximum);
    // Recomputes the view range from the finite data (5 % margins) and the
    // fixed axes; returns whether X has data.
    bool UpdateViewRange();
    // The pixel of a data point in the plot rectangle (clamped to +-1e6,
    // rounded halves away from zero).
    PixelPoint DataToPixel(double x, double y) const;
    // "<task>: <result>" or the result name alone, followed by
    // " (not in the last run)" for an entry whose quantity the task's last
    // run did not make.
    std::string EntryLabel(const ChartEntry& entry) const;
    // The shown data as CSV ("Curve,X label,Y label,Segment,X,Y", "%.10g").
    std::string ExportCsv() const;

    // ---- Saving and loading ---------------------------------------------------
    std::function<TaskChartResults(const TasksItem&)> resultsOf;  // the task's own lists when not set
    // Builds a curve of source kind 1 or 2 from a task's plane cut.
    std::function<std::shared_ptr<Curve2DResult>(std::int32_t, const TasksItem&, const std::string&)> curveSource;
    std::vector<ChartBinding> loadedBindings, pendingBindings;
    std::string legacyCurveName;
    std::vector<std::string> legacyBandNames;
    std::int32_t legacyTaskId = -1, legacySecondTaskId = -1;

    // Axis settings, switches, one binding per entry and per pending binding.
    void SaveFields(ProjectWriter& out) const;
    bool LoadField(ProjectReader& in, const FieldHeader& header, const std::string& viewName);
    // Turns the loaded bindings into entries, or keeps them pending while
    // their task has no results; bindings to unknown tasks are dropped with a
    // warning.
    void OnLoadFieldsComplete(const ProjectData& project, const std::string& viewName);
    // A binding of a task with results made an entry (warnings for curves
    // that cannot be found). Returns whether an entry was added.
    bool AddPendingEntry(const ChartBinding& binding, const TasksItem& task, const std::string& viewName);
    // After a task's run: its entries take the new data by name; its pending
    // bindings become entries once it has results.
    void RefreshTask(const TasksItem& task, const std::string& viewName);
};

// The legend's arrangement in a drawing: its rows may take at most a third
// of the height (one row at least), so that the plot stays visible however
// many entries there are. Entries fill rows of equal cells from left to
// right, as many columns as the widest cell allows; when they still do not
// fit, the last cell of the last row says "+N more" for the entries left out.
struct LegendLayout {
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;
    int shown = 0;   // entries 0 .. shown - 1 have cells
    int hidden = 0;  // entries without a cell
};
LegendLayout LayoutLegend(int entries, int cellNeeded, int width, int height, int rowPitch);

// The plot area of a drawing of width x height pixels: margins from the
// legend's bottom and the widest Y tick label, the Y and X ticks (empty when
// the axis has no data or the plot is too small).
struct ChartLayout {
    PixelRect plot;
    Ticks xTicks, yTicks;
    bool plotDrawn = false;  // at least 30 x 30 pixels
};
// measure(text) gives the width in pixels of a tick label (8 point).
ChartLayout LayoutChart(ChartModel& model, int width, int height, double dipScale, int legendBottom,
                        const std::function<int(const std::string&)>& measure);
