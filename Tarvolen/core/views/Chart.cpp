/*
 * Holds the logic behind a 2D chart view: its curve and band entries, axis ranges and ticks,
 * legend and plot layout, CSV text, and saving and loading. Entries hold copies of result data and
 * are tied to their source by task id and result name, so a later run can be matched to them
 * again. LayoutChart computes the data range and plot rectangle that DataToPixel then reads, so it
 * has to run first. On loading, LoadField gathers the fields one at a time and
 * OnLoadFieldsComplete turns them into entries. Bindings whose task has no results yet wait in
 * pendingBindings until RefreshTask finds some.
 */
#include "views/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Log.h"
#include "tasks/TasksItem.h"
#include "views/BaseView.h"
#include "views/TableView.h"

ChartTheme MakeChartTheme(bool dark) {
    if (dark)
        return {{28, 30, 34},   {36, 39, 44},   {72, 78, 88},   {52, 57, 65},
                {210, 215, 220}, {170, 178, 188}, {110, 118, 128}, {55, 60, 70}};
    return {{242, 244, 246}, {252, 253, 255}, {180, 188, 198}, {226, 230, 236},
            {30, 36, 44},    {60, 72, 88},    {140, 150, 162}, {222, 228, 236}};
}

// The weights add up to 1, so the weighted brightness runs from 0 to 255 and 128 is about the
// middle.
bool IsDarkColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return 0.299 * r + 0.587 * g + 0.114 * b < 128.0; }

ChartRgb CurveColour(int ordinal, bool dark) {
    static constexpr ChartRgb kPalette[17] = {
        {0, 114, 178},   {213, 94, 0},    {0, 158, 115},   {204, 121, 167}, {230, 159, 0},  {86, 180, 233},
        {0, 0, 0},       {240, 228, 66},  {204, 102, 119}, {51, 34, 136},   {221, 204, 119}, {17, 119, 51},
        {136, 204, 238}, {136, 34, 85},   {68, 170, 153},  {153, 153, 51},  {170, 68, 153}};
    // The second modulo brings negative ordinals into the table as well: -1 % 17 is -1 in C++, and
    // (-1 + 17) % 17 gives 16. Ordinals from 17 upward repeat the colours.
    const ChartRgb c = kPalette[((ordinal % 17) + 17) % 17];
    // Black would vanish on a dark background, so that one entry becomes light grey there.
    if (dark && c.r == 0 && c.g == 0 && c.b == 0) return {225, 225, 225};
    return c;
}

// Rounds the raw spacing up to 1, 2, 5 or 10 times a power of ten and lists the multiples of it
// from lo to hi. For 0 to 10 with 4 wanted, raw is 2.5, p is 1 and f is 2.5, so the step is 5 and
// the ticks are 0, 5 and 10. As the step is rounded up, there may be fewer ticks than wanted. An
// empty or reversed range keeps step 1.
Ticks NiceTicks(double lo, double hi, int wanted) {
    Ticks ticks;
    const double raw = (hi - lo) / std::max(wanted, 1);
    double step = 1.0;
    if (raw > 0.0 && std::isfinite(raw)) {
        const double p = std::pow(10.0, std::floor(std::log10(raw)));
        const double f = raw / p;
        step = f <= 1.0 ? p : f <= 2.0 ? 2.0 * p : f <= 5.0 ? 5.0 * p : 10.0 * p;
    }
    ticks.step = step;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    // The small allowance keeps a tick at lo itself when the division lands just above a whole
    // number; without it ceil would skip to the next one.
    const double first = std::ceil(lo / step - 1e-9) * step;
    // Each value is computed from first, so rounding errors do not add up over the ticks. The cap
    // ends the loop when a step is too small to change the value, as when hi - lo overflows and
    // the step stays 1.
    for (int i = 0; i < 1000; ++i) {
        double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        // A rounding residue near zero would otherwise be printed as -0.0 or as a tiny power of
        // ten.
        if (std::fabs(v) < step * 1e-12) v = 0.0;
        ticks.values.push_back(v);
    }
    return ticks;
}

// The step, not the value, sets the number of decimals, so that the labels of one axis line up:
// step 0.05 gives floor(-1.30) = -2 and so 2 decimals, while step 20 gives none. Very large values
// and very small steps use the short exponent form, which also keeps a step of 0 away from the
// logarithm.
std::string FormatTick(double value, double step) {
    char text[64];
    if (std::max(step, std::fabs(value)) >= 1e6 || step < 1e-4) {
        std::snprintf(text, sizeof text, "%g", value);
    } else {
        // The 1e-9 keeps exact powers of ten on their own side of floor: a logarithm of 0.001 that
        // came out just below -3 would otherwise ask for 4 decimals.
        const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    return text;
}

// Keeps the order of first appearance and skips empty labels: "mm", "", "mm", "s" gives "mm, s".
std::string JoinDistinctLabels(const std::vector<std::string>& labels) {
    std::vector<std::string> seen;
    std::string joined;
    for (const std::string& label : labels) {
        if (label.empty() || std::find(seen.begin(), seen.end(), label) != seen.end()) continue;
        if (!seen.empty()) joined += ", ";
        joined += label;
        seen.push_back(label);
    }
    return joined;
}

// Replaces each number inside parentheses by #, so that names differing only in such values get
// the same key: "Curve 2 (x=1.5e-3, n=4)" becomes "Curve 2 (x=#, n=#)". Digits outside parentheses
// stay, because there they tell one quantity from another.
std::string ResultBindingKey(const std::string& name) {
    std::string key;
    int depth = 0;
    // Checks the bounds itself, so the scan can look one or two characters ahead at the end of the
    // name.
    const auto digit = [&](std::size_t i) { return i < name.size() && name[i] >= '0' && name[i] <= '9'; };
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const bool fraction = c == '.' && digit(i + 1);
        // A sign belongs to the number only when digits, or a point and a digit, follow it. In
        // "(a-b)" the minus is kept, while "(a-3)" becomes "(a#)".
        const bool sign = (c == '-' || c == '+') && (digit(i + 1) || (i + 1 < name.size() && name[i + 1] == '.' && digit(i + 2)));
        const bool starts = digit(i) || fraction || sign;
        if (depth > 0 && starts) {
            // A number: sign, digits, fraction, exponent.
            if (c == '-' || c == '+') ++i;
            while (digit(i)) ++i;
            if (i < name.size() && name[i] == '.') ++i;
            while (digit(i)) ++i;
            if (i < name.size() && (name[i] == 'e' || name[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < name.size() && (name[j] == '-' || name[j] == '+')) ++j;
                // The exponent is consumed only once a digit is found after it, so "(5em)" becomes
                // "(#em)" and does not lose its letter.
                if (digit(j)) {
                    i = j;
                    while (digit(i)) ++i;
                }
            }
            key += '#';
            continue;
        }
        if (c == '(') ++depth;
        // A closing parenthesis without an opening one leaves the depth at 0; a negative depth
        // would hide the numbers of the next pair.
        if (c == ')' && depth > 0) --depth;
        key += c;
        ++i;
    }
    return key;
}

// An exact name wins; failing that, the one name with the same ResultBindingKey. With "S (t=1)"
// and "S (t=2)" in the list, "S (t=2)" gives 1, but "S (t=3)" fits both by key and gives -1, since
// choosing either would be a guess.
int FindSameQuantity(const std::vector<std::string>& names, const std::string& bound) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == bound) return static_cast<int>(i);
    const std::string key = ResultBindingKey(bound);
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ResultBindingKey(names[i]) == key) {
            if (found >= 0) return -1;
            found = static_cast<int>(i);
        }
    return found;
}

namespace {
// The result of a list that names the quantity `bound` names (null entries
// are never chosen).
template <class Result>
std::shared_ptr<Result> SameQuantity(const std::vector<std::shared_ptr<Result>>& list, const std::string& bound) {
    std::vector<std::string> names;
    // A null entry still takes a place, with an empty name, so that an index into names is also an
    // index into list.
    for (const auto& r : list) names.push_back(r ? r->name : std::string());
    const int at = FindSameQuantity(names, bound);
    return at >= 0 ? list[static_cast<std::size_t>(at)] : nullptr;
}
}  // namespace

// A line needs two points, and x and y must pair up. UpdateViewRange leaves out curves that fail
// this test.
bool ChartEntry::HasCurvePoints() const {
    const CurveData* c = Curve();
    return c && c->x.size() >= 2 && c->x.size() == c->y.size();
}

// Refuses a null result and a second curve with the same task and name, whatever its source kind.
// A band of the same name does not count as a duplicate.
bool ChartModel::AddCurveEntry(const Curve2DResult* result, std::int32_t sourceKind) {
    if (!result) return false;
    for (const ChartEntry& e : entries)
        if (e.Curve() && e.taskId == result->taskId && e.resultName == result->name) return false;
    ChartEntry entry;
    entry.taskId = result->taskId;
    entry.resultName = result->name;
    // The counter does not go back when entries are removed, so the remaining ones keep their
    // ordinals and a new one does not repeat them.
    entry.ordinal = entryCounter++;
    // The points are copied, so the entry stays drawable after the task has replaced or dropped
    // its results.
    entry.data = CurveData{result->xLabel, result->yLabel, result->x, result->y, result->polylineStarts, sourceKind};
    entries.push_back(std::move(entry));
    return true;
}

bool ChartModel::AddBandEntry(const BandResult* result) {
    if (!result) return false;
    for (const ChartEntry& e : entries)
        if (e.Band() && e.taskId == result->taskId && e.resultName == result->name) return false;
    ChartEntry entry;
    entry.taskId = result->taskId;
    entry.resultName = result->name;
    entry.ordinal = entryCounter++;
    entry.data = BandData{result->values};
    entries.push_back(std::move(entry));
    return true;
}

// Pending bindings go too, or a later RefreshTask with this id would bring the removed entries
// back. The selection is an index into entries, which may now point at another entry or past the
// end, so it is cleared.
void ChartModel::RemoveTaskEntries(std::int32_t taskId) {
    std::erase_if(entries, [&](const ChartEntry& e) { return e.taskId == taskId; });
    std::erase_if(pendingBindings, [&](const ChartBinding& b) { return b.taskId == taskId; });
    selectedEntry = -1;
}

// Gives the task's entries the data of its latest results. An entry without a matching result
// keeps its old data and is marked, which EntryLabel shows in its text; a later run that has the
// result again clears the mark.
void ChartModel::RefreshTaskEntries(std::int32_t taskId, const std::vector<std::shared_ptr<Curve2DResult>>& curves,
                                    const std::vector<std::shared_ptr<BandResult>>& bands) {
    for (ChartEntry& e : entries) {
        if (e.taskId != taskId) continue;
        if (auto* curve = std::get_if<CurveData>(&e.data)) {
            // Curves of other source kinds are not in these lists; RefreshTask renews them through
            // curveSource.
            if (curve->sourceKind != 0) continue;
            const std::shared_ptr<Curve2DResult> r = SameQuantity(curves, e.resultName);
            e.notInLastRun = !r;
            if (!r) continue;
            *curve = CurveData{r->xLabel, r->yLabel, r->x, r->y, r->polylineStarts, 0};
            // The match may have been by key, with other numbers in the name. Taking the new name
            // keeps the label current and lets the next run match exactly.
            e.resultName = r->name;
        } else if (auto* band = std::get_if<BandData>(&e.data)) {
            const std::shared_ptr<BandResult> r = SameQuantity(bands, e.resultName);
            e.notInLastRun = !r;
            if (!r) continue;
            band->values = r->values;
            e.resultName = r->name;
        }
    }
}

// Axis 0 is x, any other value y. A rejected range leaves the axis as it was; an accepted one
// turns automatic scaling off.
bool ChartModel::SetAxisRange(int axis, double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) return false;
    // A range too narrow for its magnitude would leave too few distinct double values to place
    // ticks and points. From 1e6 to 1e6 + 1e-7 the width is below the limit of 1e-6 and is
    // refused.
    if (maximum - minimum < 1e-12 * std::max(std::fabs(minimum), std::fabs(maximum))) return false;
    AxisRange& range = axis == 0 ? xAxis : yAxis;
    range = {false, minimum, maximum};
    return true;
}

namespace {
// The range of finite values with 5 % margins; false without values.
bool AutoRange(const std::vector<const std::vector<double>*>& lists, const std::vector<const std::vector<float>*>& floats,
               double& lo, double& hi) {
    // The limits start reversed, so lo > hi after the loops means that no finite value was found;
    // the range is then 0 to 1.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    auto take = [&](double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const auto* list : lists)
        for (double v : *list) take(v);
    for (const auto* list : floats)
        for (float v : *list) take(v);
    if (lo > hi) {
        lo = 0.0;
        hi = 1.0;
        return false;
    }
    double margin = 0.05 * (hi - lo);
    // Values that are all equal need a margin of their own, because 5 % of nothing would leave a
    // range of zero width for DataToPixel to divide by. All values 5 give 4.95 to 5.05, all values
    // 0 give -0.01 to 0.01.
    if (hi - lo < 1e-12 * std::max(std::fabs(hi), 1.0)) margin = 0.01 * std::max(std::fabs(hi), 1.0);
    lo -= margin;
    hi += margin;
    return true;
}
}  // namespace

// Bands hold positions along x, so they widen the x range but not the y range; a chart with bands
// alone has x data and no y data. The data flags are set from the values even when a fixed range
// then replaces the limits.
bool ChartModel::UpdateViewRange() {
    std::vector<const std::vector<double>*> xs, ys;
    std::vector<const std::vector<float>*> bands;
    for (const ChartEntry& e : entries) {
        if (const BandData* b = e.Band()) bands.push_back(&b->values);
        if (e.HasCurvePoints()) {
            xs.push_back(&e.Curve()->x);
            ys.push_back(&e.Curve()->y);
        }
    }
    xHasData = AutoRange(xs, bands, view.xMin, view.xMax);
    yHasData = AutoRange(ys, {}, view.yMin, view.yMax);
    if (!xAxis.automatic) {
        view.xMin = xAxis.minimum;
        view.xMax = xAxis.maximum;
    }
    if (!yAxis.automatic) {
        view.yMin = yAxis.minimum;
        view.yMax = yAxis.maximum;
    }
    return xHasData;
}

// Splits a curve into runs of drawable points as index pairs (first, one past the last), broken at
// segment starts and at points that are not finite. Six points with starts 0 and 3 and a NaN at
// index 1 give (0, 1), (2, 3) and (3, 6). A run can be a single point, and points before the first
// listed start belong to no run. Lists of unequal length give nothing.
std::vector<std::pair<std::size_t, std::size_t>> CurveLineRuns(const CurveData& curve) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const std::size_t n = curve.x.size();
    if (n != curve.y.size()) return runs;
    std::vector<std::size_t> starts;
    for (std::int32_t start : curve.segmentStarts)
        if (start >= 0) starts.push_back(std::min(static_cast<std::size_t>(start), n));
    if (starts.empty()) starts.push_back(0);
    starts.push_back(n);
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        // Starts that go backwards make an empty segment here instead of a loop bound below its
        // beginning.
        const std::size_t to = std::max(starts[k], starts[k + 1]);
        std::size_t first = starts[k];
        // The extra pass at i == to reads no point, since i < to is tested first; it closes a run
        // that reaches the end of the segment.
        for (std::size_t i = starts[k]; i <= to; ++i) {
            const bool finite = i < to && std::isfinite(curve.x[i]) && std::isfinite(curve.y[i]);
            if (finite) continue;
            if (i > first) runs.emplace_back(first, i);
            first = i + 1;
        }
    }
    return runs;
}

std::vector<std::string> CurveReadoutLines(const std::string& entryLabel, const CurveData& curve, std::size_t i) {
    auto line = [](const std::string& label, const char* fallback, double value) {
        char number[48];
        std::snprintf(number, sizeof number, " = %.6g", value);
        return (label.empty() ? std::string(fallback) : label) + number;
    };
    const double x = i < curve.x.size() ? curve.x[i] : 0.0, y = i < curve.y.size() ? curve.y[i] : 0.0;
    return {entryLabel, line(curve.xLabel, "X", x), line(curve.yLabel, "Y", y)};
}

// Maps x from the left and y from the bottom, as pixel rows count downward. With the plot at (56,
// 20), 400 by 200, and both axes from 0 to 10, the point (2.5, 2.5) lands at (156, 170). It relies
// on the view and plot of the last LayoutChart.
PixelPoint ChartModel::DataToPixel(double x, double y) const {
    const double px = plot.x + (x - view.xMin) / (view.xMax - view.xMin) * plot.width;
    const double py = plot.y + plot.height - (y - view.yMin) / (view.yMax - view.yMin) * plot.height;
    auto clampRound = [](double v) {
        // Converting NaN or a value outside the int range to int is undefined in C++, and clamp
        // does not remove a NaN, so both are dealt with before the cast.
        if (std::isnan(v)) v = 0.0;
        return static_cast<int>(std::round(std::clamp(v, -1e6, 1e6)));
    };
    return {clampRound(px), clampRound(py)};
}

std::string ChartModel::EntryLabel(const ChartEntry& entry) const {
    const std::string task = taskName ? taskName(entry.taskId) : std::string();
    return (task.empty() ? entry.resultName : task + ": " + entry.resultName) +
           (entry.notInLastRun ? " (not in the last run)" : "");
}

// Writes one row per point. A band value goes into the X column, with empty labels, segment 0 and
// an empty Y. Labels can have any length and are joined as strings; the fixed buffer takes just
// the numbers.
std::string ChartModel::ExportCsv() const {
    std::string csv = "Curve,X label,Y label,Segment,X,Y\n";
    char numbers[96];
    for (const ChartEntry& e : entries) {
        const std::string curve = CsvQuote(EntryLabel(e));
        if (const CurveData* c = e.Curve()) {
            if (c->x.empty()) continue;
            const std::string labels = CsvQuote(c->xLabel) + "," + CsvQuote(c->yLabel);
            std::size_t segment = 0;
            for (std::size_t j = 0; j < std::min(c->x.size(), c->y.size()); ++j) {
                // Points are visited in order, so the segment index moves forward only. The loop
                // steps over several starts at once when segments are empty: with starts 0, 3, 3
                // point 3 is in segment 2.
                while (segment + 1 < c->segmentStarts.size() && static_cast<std::int64_t>(j) >= c->segmentStarts[segment + 1])
                    ++segment;
                std::snprintf(numbers, sizeof numbers, ",%zu,%.10g,%.10g\n", segment, c->x[j], c->y[j]);
                csv += curve + "," + labels + numbers;
            }
        } else if (const BandData* b = e.Band()) {
            for (float v : b->values) {
                std::snprintf(numbers, sizeof numbers, ",\"\",\"\",0,%.10g,\n", static_cast<double>(v));
                csv += curve + numbers;
            }
        }
    }
    return csv;
}

// Fits the legend into a third of the height and counts what is left out. Ten entries with cells
// of 100 in a width of 350, a height of 180 and a row pitch of 20 give 3 columns and need 4 rows,
// but 3 fit: 8 entries are shown and 2 hidden.
LegendLayout LayoutLegend(int entries, int cellNeeded, int width, int height, int rowPitch) {
    LegendLayout legend;
    if (entries <= 0) return legend;
    legend.columns = std::clamp(width / std::max(1, cellNeeded), 1, entries);
    legend.cellWidth = std::max(0, width) / legend.columns;
    const int needed = (entries + legend.columns - 1) / legend.columns;
    const int fitting = std::max(1, height / 3 / std::max(1, rowPitch));
    legend.rows = std::min(needed, fitting);
    legend.shown = entries;
    if (needed > fitting) {
        // One cell is left free when entries are hidden. With one column and one row this shows no
        // entry at all.
        legend.shown = legend.rows * legend.columns - 1;
        legend.hidden = entries - legend.shown;
    }
    return legend;
}

// The order of steps matters: the height gives the number of y ticks, the widest y label gives the
// left margin, and only then is the plot width known, from which the x ticks follow. The view and
// plot are stored in the model for DataToPixel.
ChartLayout LayoutChart(ChartModel& model, int width, int height, double dipScale, int legendBottom,
                        const std::function<int(const std::string&)>& measure) {
    auto dip = [&](double v) { return static_cast<int>(std::lround(v * dipScale)); };
    ChartLayout layout;
    model.UpdateViewRange();
    const int top = legendBottom < 1 ? dip(20) : legendBottom + dip(14);
    const int bottom = dip(52), right = dip(24);
    const int plotHeight = height - top - bottom;
    int widest = 0;
    if (model.xHasData && model.yHasData && plotHeight > 0) {
        // About one tick per 45 scaled units, and at least 2. At scale 1 a height of 480 without a
        // legend leaves 480 - 20 - 52 = 408, so 9 ticks are asked for.
        const int n = std::max(2, plotHeight / std::max(1, dip(45)));
        layout.yTicks = NiceTicks(model.view.yMin, model.view.yMax, n);
        for (double v : layout.yTicks.values) widest = std::max(widest, measure(FormatTick(v, layout.yTicks.step)));
    }
    const int left = std::max(dip(56), widest + dip(38));
    model.plot = {left, top, width - left - right, plotHeight};
    layout.plot = model.plot;
    layout.plotDrawn = model.plot.width >= 30 && model.plot.height >= 30;
    // The y ticks were needed to measure the margin; they are dropped so that a plot too small to
    // draw comes back without ticks.
    if (!layout.plotDrawn) {
        layout.yTicks = {};
        return layout;
    }
    if (model.xHasData) {
        const int n = std::max(2, model.plot.width / std::max(1, dip(90)));
        layout.xTicks = NiceTicks(model.view.xMin, model.view.xMax, n);
    }
    return layout;
}

// ---- Saving and loading -----------------------------------------------------------------

namespace {
void WriteBinding(ProjectWriter& out, const ChartBinding& b) {
    const LengthPlaceholder length = out.BeginNestedField(ChartField::Binding);
    out.WriteBoolField(ChartField::BindingBand, b.band ? 1 : 0);
    out.WriteIntField(ChartField::BindingTaskId, b.taskId);
    out.WriteStringField(ChartField::BindingName, b.name);
    if (!b.band && b.sourceKind != 0) out.WriteIntField(ChartField::BindingSourceKind, b.sourceKind);
    out.WriteEndField();
    // The length is known only after the nested fields and their end mark are written, so it is
    // filled in last.
    length.PatchBlobLength();
}
}  // namespace

// Saves which results are shown, not their points; loading looks the data up again by task id and
// name.
void ChartModel::SaveFields(ProjectWriter& out) const {
    out.WriteBoolField(ChartField::XAutomatic, xAxis.automatic ? 1 : 0);
    if (!xAxis.automatic) {
        out.WriteDoubleField(ChartField::XMinimum, xAxis.minimum);
        out.WriteDoubleField(ChartField::XMaximum, xAxis.maximum);
    }
    out.WriteBoolField(ChartField::YAutomatic, yAxis.automatic ? 1 : 0);
    if (!yAxis.automatic) {
        out.WriteDoubleField(ChartField::YMinimum, yAxis.minimum);
        out.WriteDoubleField(ChartField::YMaximum, yAxis.maximum);
    }
    out.WriteBoolField(ChartField::Grid, grid ? 1 : 0);
    out.WriteBoolField(ChartField::Markers, markers ? 1 : 0);
    for (const ChartEntry& e : entries) {
        const CurveData* curve = e.Curve();
        WriteBinding(out, {curve == nullptr, e.taskId, e.resultName, curve ? curve->sourceKind : 0});
    }
    // Bindings still waiting for results are written as well, otherwise saving before the task has
    // run would lose them.
    for (const ChartBinding& b : pendingBindings) WriteBinding(out, b);
}

// Takes one stored field and returns false for an unknown id or a wrong type. Values are stored
// unchecked, because the two ends of a range come as separate fields and a binding may name a task
// that cannot be looked up here; OnLoadFieldsComplete does both.
bool ChartModel::LoadField(ProjectReader& in, const FieldHeader& header, const std::string& viewName) {
    namespace F = ChartField;
    auto flag = [&](bool& value) {
        if (!ExpectFieldType(in, header, FieldType::Byte, viewName)) return false;
        std::uint8_t byte = 0;
        in.ReadUInt8(byte);
        value = byte != 0;
        return true;
    };
    auto number = [&](double& value) {
        if (!ExpectFieldType(in, header, FieldType::Double, viewName)) return false;
        double v = 0.0;
        in.ReadDouble(v);
        value = v;
        return true;
    };
    auto integer = [&](std::int32_t& value) {
        if (!ExpectFieldType(in, header, FieldType::Int, viewName)) return false;
        in.ReadInt32(value);
        return true;
    };
    auto text = [&](std::string& value) {
        if (!ExpectFieldType(in, header, FieldType::String, viewName)) return false;
        value = in.ReadFieldString();
        return true;
    };
    switch (header.id) {
        case F::XAutomatic: return flag(xAxis.automatic);
        case F::YAutomatic: return flag(yAxis.automatic);
        case F::Grid: return flag(grid);
        case F::Markers: return flag(markers);
        case F::XMinimum: return number(xAxis.minimum);
        case F::XMaximum: return number(xAxis.maximum);
        case F::YMinimum: return number(yAxis.minimum);
        case F::YMaximum: return number(yAxis.maximum);
        case F::LegacyCurveName: return text(legacyCurveName);
        case F::LegacyBandName: {
            std::string name;
            if (!text(name)) return false;
            legacyBandNames.push_back(std::move(name));
            return true;
        }
        case F::LegacyTaskId: return integer(legacyTaskId);
        case kBoundTaskFieldId: return integer(legacySecondTaskId);
        case F::Binding:
        case F::LegacyBandBinding: {
            if (!ExpectFieldType(in, header, FieldType::Blob, viewName)) return false;
            // The older binding form describes bands alone, so the flag is set from the outer id
            // and the inner band field is refused there.
            const bool legacy = header.id == F::LegacyBandBinding;
            ChartBinding binding;
            binding.band = legacy;
            in.ReadNestedValue([&](std::uint64_t) {
                ReadRecordFields(in, [&](const FieldHeader& inner) {
                    std::uint8_t byte = 0;
                    switch (inner.id) {
                        case F::BindingBand:
                            if (legacy || inner.type != FieldType::Byte) return false;
                            in.ReadUInt8(byte);
                            binding.band = byte != 0;
                            return true;
                        case F::BindingTaskId:
                        case F::LegacyBindingTaskId:
                            // Each form accepts its own inner ids only, so an id of one form
                            // inside the other is not taken for a task id or a name.
                            if (inner.id != (legacy ? F::LegacyBindingTaskId : F::BindingTaskId) ||
                                inner.type != FieldType::Int)
                                return false;
                            in.ReadInt32(binding.taskId);
                            return true;
                        case F::BindingName:
                        case F::LegacyBindingName:
                            if (inner.id != (legacy ? F::LegacyBindingName : F::BindingName) ||
                                inner.type != FieldType::String)
                                return false;
                            binding.name = in.ReadFieldString();
                            return true;
                        case F::BindingSourceKind:
                            if (legacy || inner.type != FieldType::Int) return false;
                            in.ReadInt32(binding.sourceKind);
                            return true;
                        default: return false;
                    }
                });
            });
            // Done after all inner fields are read, because the band flag and the source kind may
            // come in either order.
            if (binding.band) binding.sourceKind = 0;
            loadedBindings.push_back(std::move(binding));
            return true;
        }
        default: return false;
    }
}

namespace {
// A resultsOf callback, when set, replaces the task's own result lists for loading and refreshing
// alike.
TaskChartResults ResultsOfTask(const ChartModel& chart, const TasksItem& task) {
    if (chart.resultsOf) return chart.resultsOf(task);
    return {task.Results().curves, task.Results().bands, TablesOfTask(task).hasResults};
}
}  // namespace

// Resolves one binding against the task's present results and adds the entry. Bands and curves of
// kind 0 are looked up in the result lists, where a name that differs in its numbers can still
// match; other kinds are asked of curveSource. False also covers a result that is already in the
// chart.
bool ChartModel::AddPendingEntry(const ChartBinding& binding, const TasksItem& task, const std::string& viewName) {
    const TaskChartResults results = ResultsOfTask(*this, task);
    if (binding.band) {
        if (const auto band = SameQuantity(results.bands, binding.name)) return AddBandEntry(band.get());
        return false;
    }
    if (binding.sourceKind == 0) {
        if (const auto curve = SameQuantity(results.curves, binding.name)) return AddCurveEntry(curve.get(), 0);
        LogWarningLine("View2D document '" + viewName + "' references unknown curve result '" + binding.name +
                   "' - binding dropped.");
        return false;
    }
    if (!curveSource) return false;
    const std::shared_ptr<Curve2DResult> curve = curveSource(binding.sourceKind, task, binding.name);
    if (!curve) {
        LogWarningLine("View2D document '" + viewName + "' could not resolve curve '" + binding.name + "' (source kind " +
                   std::to_string(binding.sourceKind) + ") - binding dropped.");
        return false;
    }
    return AddCurveEntry(curve.get(), binding.sourceKind);
}

// Runs once the fields are read: checks the axis ranges, turns the older single-curve and band
// fields into bindings, then resolves them all. A binding to an unknown task is dropped, one to a
// task without results waits.
void ChartModel::OnLoadFieldsComplete(const ProjectData& project, const std::string& viewName) {
    // A stored fixed range that could not be set (not finite, empty,
    // reversed) leaves the axis automatic.
    for (int axis = 0; axis < 2; ++axis) {
        AxisRange& range = axis == 0 ? xAxis : yAxis;
        if (range.automatic) continue;
        const AxisRange stored = range;
        // The axis is set to automatic first, and SetAxisRange turns that off again only if it
        // accepts the stored limits.
        range.automatic = true;
        if (!SetAxisRange(axis, stored.minimum, stored.maximum)) {
            range.minimum = 0.0;
            range.maximum = 1.0;
            LogWarning("View2D document '" + viewName + "' has an axis range that is not valid - the axis is automatic.");
        }
    }
    // The older curve goes in front of the other bindings, so it gets its entry and ordinal before
    // them if its task has results. A negative first task id means that the second one applies.
    if (!legacyCurveName.empty())
        loadedBindings.insert(loadedBindings.begin(),
                              {false, legacyTaskId >= 0 ? legacyTaskId : legacySecondTaskId, legacyCurveName, 0});
    for (const std::string& name : legacyBandNames) loadedBindings.push_back({true, legacySecondTaskId, name, 0});
    std::vector<ChartBinding> bindings = std::move(loadedBindings);
    loadedBindings.clear();
    for (const ChartBinding& binding : bindings) {
        const std::shared_ptr<TasksItem> task = FindTaskById(project, binding.taskId);
        if (!task) {
            LogWarningLine("View2D document '" + viewName + "' references unknown task id " +
                       std::to_string(binding.taskId) + " - binding dropped.");
            continue;
        }
        const bool hasResults = ResultsOfTask(*this, *task).hasResults;
        if (!hasResults)
            pendingBindings.push_back(binding);
        else
            AddPendingEntry(binding, *task, viewName);
    }
}

// Renews the task's entries after its results changed, then adds the bindings that waited for
// them. A curve that curveSource no longer delivers keeps its last points.
void ChartModel::RefreshTask(const TasksItem& task, const std::string& viewName) {
    const TaskChartResults results = ResultsOfTask(*this, task);
    RefreshTaskEntries(task.id, results.curves, results.bands);
    for (ChartEntry& e : entries) {
        CurveData* curve = std::get_if<CurveData>(&e.data);
        if (e.taskId != task.id || !curve || curve->sourceKind == 0 || !curveSource) continue;
        if (const auto fresh = curveSource(curve->sourceKind, task, e.resultName))
            *curve = CurveData{fresh->xLabel, fresh->yLabel, fresh->x, fresh->y, fresh->polylineStarts,
                               curve->sourceKind};
    }
    // Without results the waiting bindings must stay where they are; trying them now would drop
    // them.
    if (!results.hasResults) return;
    std::vector<ChartBinding> waiting;
    std::vector<ChartBinding> ready;
    // The task's bindings leave the pending list before they are tried, so each gets one attempt:
    // one that finds no match is dropped and not tried again at the next run.
    for (ChartBinding& b : pendingBindings) (b.taskId == task.id ? ready : waiting).push_back(std::move(b));
    pendingBindings = std::move(waiting);
    for (const ChartBinding& b : ready) AddPendingEntry(b, task, viewName);
}
