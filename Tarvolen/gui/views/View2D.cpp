/*
 * Draws a chart of curves and bands in a panel, and writes the same chart to an image or its data
 * to CSV. The entries and the visible range live in chart_; a change there asks for a repaint, and
 * OnPaint runs DrawChart, which draws the legend first, lays out the plot below it and then adds
 * ticks, bands and curves. RenderImage sends the same drawing to a bitmap with interactive off,
 * which leaves out highlights, close crosses and the pointer overlay. Drawing also records state
 * for later use: the legend's hit rectangles in interaction_ and the last layout in lastLayout_.
 */
#include "views/View2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/settings.h>

namespace {

wxColour ToColour(const ChartRgb& c, unsigned char alpha = 255) { return wxColour(c.r, c.g, c.b, alpha); }

// Judged by the brightness of the window colour. DrawChart asks again at each drawing, so a
// changed system theme shows with the next repaint.
bool IsDarkSystemTheme() {
    const wxColour c = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    return IsDarkColour(c.Red(), c.Green(), c.Blue());
}

wxFont ChartFont(int points, bool bold = false) {
    return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_DEFAULT).Weight(bold ? 700 : 400));
}

// Writes bytes through a part file moved over the target when complete.
bool WriteWhole(const wxString& path, const std::function<bool(const wxString&)>& write) {
    // The part file lies beside the target ("a.png" gives "a.png.part"), so the move stays within
    // one folder. When write fails the target is not touched, and a part file left by a failed
    // write or move is removed.
    const wxString temporary = path + ".part";
    bool written = write(temporary);
    if (written) written = wxRenameFile(temporary, path, true);
    if (!written && wxFileExists(temporary)) wxRemoveFile(temporary);
    return written;
}

}  // namespace

View2D::View2D(wxWindow* parent, const wxString& name)
    : BaseView(name.utf8_string(), ViewType::View2D),
      wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    // wxAutoBufferedPaintDC needs this style. The system then does not erase the background, so
    // DrawChart has to cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &View2D::OnPaint, this);
    // The layout depends on the full size, so the whole panel is repainted and not just the newly
    // exposed strip. Skip leaves the event to the default size handling.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(true);
        e.Skip();
    });
    BindMouse();
}

void View2D::AddCurveEntry(const std::shared_ptr<Curve2DResult>& result, std::int32_t sourceKind) {
    if (chart_.AddCurveEntry(result.get(), sourceKind)) Refresh(true);
}

void View2D::AddBandEntry(const std::shared_ptr<BandResult>& result) {
    if (chart_.AddBandEntry(result.get())) Refresh(true);
}

void View2D::RemoveTaskEntries(std::int32_t taskId) {
    chart_.RemoveTaskEntries(taskId);
    Refresh(true);
}

void View2D::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paint(this);
    // The graphics context on top of the buffered DC gives the alpha blending that dimmed curves
    // rely on.
    wxGCDC dc(paint);
    const wxSize size = GetClientSize();
    DrawChart(dc, size.x, size.y, true);
}

// Returns the y below the legend where the plot may begin, or 0 without entries. The hit
// rectangles are cleared before that early return, so removing the last entry leaves no stale rows
// to click. A drawing that is not interactive leaves them as the window last set them.
int View2D::DrawLegend(wxDC& dc, int width, int height, bool interactive, bool dark) {
    if (interactive) interaction_.legend.clear();
    if (chart_.entries.empty()) return 0;
    const double s = GetDPIScaleFactor();
    auto dip = [&](double v) { return static_cast<int>(std::lround(v * s)); };
    const ChartTheme theme = MakeChartTheme(dark);
    const int side = dip(12), gap = dip(3), swatchW = dip(18), swatchH = dip(4), box = dip(14);
    dc.SetFont(ChartFont(9, true));
    // Many entries (the modes of a flutter run) go into columns, and the
    // legend keeps to a third of the height so that the plot stays visible.
    std::vector<wxString> labels;
    int widest = 0, textHeight = 0;
    for (const ChartEntry& entry : chart_.entries) {
        labels.push_back(wxString::FromUTF8(chart_.EntryLabel(entry)));
        const wxSize text = dc.GetTextExtent(labels.back());
        widest = std::max(widest, text.x);
        textHeight = std::max(textHeight, text.y);
    }
    const int row = std::max(textHeight, box) + dip(2);
    // The width one entry needs: swatch, label and close box with their margins. At scale 1 that
    // is 64 plus the widest label, so a 100 pixel label asks for 164. The available width passed
    // below is 8 wider than the space between the side margins, because cells start 4 to the left
    // of the margin.
    const int cellNeeded = dip(8) + swatchW + dip(8) + widest + dip(8) + box + dip(8);
    const LegendLayout legend = LayoutLegend(static_cast<int>(chart_.entries.size()), cellNeeded,
                                             width - 2 * side + dip(8), height, row + gap);
    const int top = dip(8);
    // Fills row by row: with 3 columns, index 4 lands in column 1 of row 1. With several columns
    // each cell gives up 4 units of width, which keeps neighbouring highlights apart.
    auto cellOf = [&](int index) {
        const int x = side - dip(4) + (index % legend.columns) * legend.cellWidth;
        const int y = top + (index / legend.columns) * (row + gap);
        return wxRect(x, y, legend.cellWidth - (legend.columns > 1 ? dip(4) : 0), row);
    };
    for (int i = 0; i < legend.shown; ++i) {
        const ChartEntry& entry = chart_.entries[static_cast<std::size_t>(i)];
        const wxRect cell = cellOf(i);
        const int y = cell.y;
        const wxSize text = dc.GetTextExtent(labels[static_cast<std::size_t>(i)]);
        // The row under the pointer gets the highlight, else the selected one.
        const int highlightedRow =
            interaction_.hoveredLegendRow >= 0 ? interaction_.hoveredLegendRow : chart_.selectedEntry;
        if (interactive && i == highlightedRow) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToColour(theme.highlight)));
            dc.DrawRoundedRectangle(cell.x, y, cell.width, row, dip(3));
        }
        const int swatchX = cell.x + dip(4);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToColour(CurveColour(entry.ordinal, dark))));
        dc.DrawRoundedRectangle(swatchX, y + (row - swatchH) / 2, swatchW, swatchH, dip(1));
        dc.SetTextForeground(ToColour(theme.text));
        dc.DrawText(labels[static_cast<std::size_t>(i)], swatchX + swatchW + dip(8), y + (row - text.y) / 2);
        if (interactive) {
            const int left = cell.x + cell.width - dip(4) - box, boxTop = y + (row - box) / 2;
            // Stores the rectangles just drawn, the row first and then its close box, with the
            // entry's index, so that hit testing matches what is on screen. The index holds only
            // while the entries keep their order; the next interactive drawing rebuilds the list.
            interaction_.legend.push_back({{cell.x, y, cell.width, row}, {left, boxTop, box, box}, i});
            dc.SetPen(wxPen(ToColour(theme.mutedText), 1));
            dc.DrawLine(left + dip(3), boxTop + dip(3), left + box - dip(3) - 1, boxTop + box - dip(3) - 1);
            dc.DrawLine(left + box - dip(3) - 1, boxTop + dip(3), left + dip(3), boxTop + box - dip(3) - 1);
        }
    }
    // The note takes the cell after the last entry shown, with its text in line with the labels: 5
    // shown and 7 hidden put "+7 more" in cell 5.
    if (legend.hidden > 0) {
        const wxRect cell = cellOf(legend.shown);
        const wxString more = wxString::Format("+%d more", legend.hidden);
        const wxSize text = dc.GetTextExtent(more);
        dc.SetTextForeground(ToColour(theme.mutedText));
        dc.DrawText(more, cell.x + dip(4) + swatchW + dip(8), cell.y + (row - text.y) / 2);
    }
    return top + legend.rows * (row + gap) + dip(4);
}

void View2D::DrawChart(wxDC& dc, int width, int height, bool interactive) {
    const bool dark = IsDarkSystemTheme();
    const ChartTheme theme = MakeChartTheme(dark);
    const double s = GetDPIScaleFactor();
    auto dip = [&](double v) { return static_cast<int>(std::lround(v * s)); };

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToColour(theme.background)));
    dc.DrawRectangle(0, 0, width, height);
    // A gradient over the top rows into the background.
    const ChartRgb top = dark ? ChartRgb{46, 50, 58} : ChartRgb{255, 255, 255};
    const int g = dip(20);
    for (int i = 0; i < g && i < height; ++i) {
        // f falls from 1 in the first row towards 0, so the last row nearly meets the background.
        // With g = 20, row 10 has f = 0.5, and mixing 46 over 30 gives 38. The subtraction is done
        // in int, so a top colour darker than the background works too.
        const double f = 1.0 - static_cast<double>(i) / g;
        auto mix = [&](std::uint8_t a, std::uint8_t b) { return static_cast<unsigned char>((a - b) * f + b); };
        dc.SetPen(wxPen(wxColour(mix(top.r, theme.background.r), mix(top.g, theme.background.g),
                                 mix(top.b, theme.background.b))));
        dc.DrawLine(0, i, width, i);
    }

    // The order matters here: the layout needs the legend's bottom, and its callback measures text
    // in the DC's current font. The 8 point font must therefore be set before LayoutChart, and the
    // tick labels below are drawn in that same font.
    const int legendBottom = DrawLegend(dc, width, height, interactive, dark);
    dc.SetFont(ChartFont(8));
    const ChartLayout layout = LayoutChart(chart_, width, height, s, legendBottom, [&](const std::string& text) {
        return dc.GetTextExtent(wxString::FromUTF8(text)).x;
    });
    lastLayout_ = layout;
    if (!layout.plotDrawn) return;
    const PixelRect& p = layout.plot;
    dc.SetPen(wxPen(ToColour(theme.plotFrame), 1));
    dc.SetBrush(wxBrush(ToColour(theme.plotBackground)));
    dc.DrawRectangle(p.x, p.y, p.width, p.height);
    if (!chart_.xHasData) return;

    const wxPen gridPen(ToColour(theme.grid), 1), tickPen(ToColour(theme.tick), 1);
    dc.SetTextForeground(ToColour(theme.mutedText));
    for (double v : layout.xTicks.values) {
        // Only x is used; yMin merely completes the pair. The y ticks below do the same with xMin.
        const int px = chart_.DataToPixel(v, chart_.view.yMin).x;
        if (chart_.grid) {
            dc.SetPen(gridPen);
            dc.DrawLine(px, p.y + 1, px, p.y + p.height - 1);
        }
        dc.SetPen(tickPen);
        dc.DrawLine(px, p.y + p.height - 1, px, p.y + p.height + dip(5) - 1);
        const wxString label = wxString::FromUTF8(FormatTick(v, layout.xTicks.step));
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, px - extent.x / 2, p.y + p.height + dip(7) - 1);
    }
    // The widest y label is kept because the rotated y title is placed to the left of it.
    int widestY = 0;
    for (double v : layout.yTicks.values) {
        const int py = chart_.DataToPixel(chart_.view.xMin, v).y;
        if (chart_.grid) {
            dc.SetPen(gridPen);
            dc.DrawLine(p.x + 1, py, p.x + p.width - 1, py);
        }
        dc.SetPen(tickPen);
        dc.DrawLine(p.x - dip(5), py, p.x, py);
        const wxString label = wxString::FromUTF8(FormatTick(v, layout.yTicks.step));
        const wxSize extent = dc.GetTextExtent(label);
        widestY = std::max(widestY, extent.x);
        dc.DrawText(label, p.x - extent.x - dip(8), py - extent.y / 2);
    }
    wxPen zeroPen(ToColour(theme.tick), 1, wxPENSTYLE_SHORT_DASH);
    dc.SetPen(zeroPen);
    // The comparisons are strict: a range from -2 to 5 gets a zero line, while one from 0 to 10
    // does not, as the line would fall on the frame.
    if (chart_.yHasData && chart_.view.yMin < 0.0 && chart_.view.yMax > 0.0) {
        const int py = chart_.DataToPixel(0.0, 0.0).y;
        dc.DrawLine(p.x, py, p.x + p.width - 1, py);
    }
    if (chart_.view.xMin < 0.0 && chart_.view.xMax > 0.0) {
        const int px = chart_.DataToPixel(0.0, 0.0).x;
        dc.DrawLine(px, p.y, px, p.y + p.height - 1);
    }

    // Axis titles.
    std::vector<std::string> xLabels, yLabels;
    for (const ChartEntry& e : chart_.entries)
        if (const CurveData* c = e.Curve()) {
            xLabels.push_back(c->xLabel);
            yLabels.push_back(c->yLabel);
        }
    dc.SetFont(ChartFont(9));
    dc.SetTextForeground(ToColour(theme.mutedText));
    const wxString xTitle = wxControl::Ellipsize(wxString::FromUTF8(JoinDistinctLabels(xLabels)), dc, wxELLIPSIZE_END,
                                                 p.width);
    dc.DrawText(xTitle, p.x + (p.width - dc.GetTextExtent(xTitle).x) / 2, p.y + p.height + dip(26) - 1);
    if (chart_.yHasData) {
        const wxString yTitle = wxControl::Ellipsize(wxString::FromUTF8(JoinDistinctLabels(yLabels)), dc,
                                                     wxELLIPSIZE_END, p.height);
        const int titleWidth = dc.GetTextExtent(yTitle).x;
        // Text turned by 90 degrees runs upwards from its anchor, so y is the lower end of the
        // title. For a plot at 50 with height 300 and a title 100 long, the anchor is 250 and the
        // text reaches up to 150, centred on 200.
        dc.DrawRotatedText(yTitle, p.x - dip(30) - widestY, p.y + (titleWidth + p.height) / 2, 90.0);
    }

    // The hovered legend row's entry stands out while the pointer is on it,
    // else the selected one.
    const int emphasized = interaction_.hoveredLegendRow >= 0 ? interaction_.hoveredLegendRow : chart_.selectedEntry;
    // Becomes -1, meaning no emphasis, for images, when nothing is hovered or selected, and when
    // the index lies past the end of the entries.
    const int highlighted =
        interactive && emphasized < static_cast<int>(chart_.entries.size()) ? emphasized : -1;
    // Bands, labels alternating above and inside the plot.
    int counter = 0;
    dc.SetFont(ChartFont(8));
    for (const ChartEntry& e : chart_.entries) {
        const BandData* band = e.Band();
        if (!band) continue;
        const wxColour colour = ToColour(CurveColour(e.ordinal, dark));
        for (float v : band->values) {
            const int px = chart_.DataToPixel(v, chart_.view.yMin).x;
            // Bands are drawn before the clipping region is set, since their labels may stand
            // above the plot, so values outside it are skipped by hand. The counter still advances
            // for them; otherwise the remaining labels would swap sides whenever a value leaves
            // the view. Even counts go above the plot, odd ones inside.
            if (px < p.x || px > p.x + p.width - 1) {
                ++counter;
                continue;
            }
            dc.SetPen(wxPen(colour, std::max(1, dip(1))));
            dc.DrawLine(px, p.y, px, p.y + p.height - 1);
            char text[32];
            std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v));
            const wxSize extent = dc.GetTextExtent(text);
            dc.SetTextForeground(colour);
            dc.DrawText(text, px - extent.x / 2, counter % 2 ? p.y + dip(4) : p.y - dip(3) - extent.y);
            ++counter;
        }
    }

    // One pixel inside the plot on each side, so that curves cannot paint over the frame.
    dc.SetClippingRegion(p.x + 1, p.y + 1, p.width - 2, p.height - 2);
    auto drawCurve = [&](const ChartEntry& e, bool dimmed, bool highlight) {
        const CurveData* c = e.Curve();
        // A curve needs at least two points and equally long x and y; the loop below indexes both
        // with one counter.
        if (!c || c->x.size() < 2 || c->x.size() != c->y.size()) return;
        const wxColour colour = ToColour(CurveColour(e.ordinal, dark), dimmed ? 70 : 255);
        wxPen pen(colour, dip(highlight ? 3 : 2));
        pen.SetJoin(wxJOIN_ROUND);
        pen.SetCap(wxCAP_ROUND);
        dc.SetPen(pen);
        // Holds one pixel for each data point, including those that are not finite, so that the
        // run indices apply to it directly.
        std::vector<wxPoint> points;
        points.reserve(c->x.size());
        for (std::size_t i = 0; i < c->x.size(); ++i) {
            const PixelPoint px = chart_.DataToPixel(c->x[i], c->y[i]);
            points.emplace_back(px.x, px.y);
        }
        // A point that is not finite breaks the line (it has no pixel).
        const std::vector<std::pair<std::size_t, std::size_t>> runs = CurveLineRuns(*c);
        // Runs are half open: from 3 to 5 covers points 3 and 4. A run of a single point has no
        // line to draw and shows only when markers are on.
        for (const auto& [from, to] : runs)
            if (to > from + 1) dc.DrawLines(static_cast<int>(to - from), points.data() + from);
        if (chart_.markers) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colour));
            for (const auto& [from, to] : runs)
                for (std::size_t i = from; i < to; ++i) dc.DrawCircle(points[i], dip(highlight ? 4 : 3));
        }
    };
    // The highlighted curve is left out here and drawn last, on top of the others, which are
    // dimmed only when there is one.
    for (std::size_t i = 0; i < chart_.entries.size(); ++i)
        if (static_cast<int>(i) != highlighted) drawCurve(chart_.entries[i], highlighted >= 0, false);
    if (highlighted >= 0) drawCurve(chart_.entries[static_cast<std::size_t>(highlighted)], false, true);
    dc.DestroyClippingRegion();
    if (interactive) DrawInteraction(dc, dark);
}

wxImage View2D::RenderImage(wxSize size) {
    if (size == wxDefaultSize) size = GetClientSize();
    // A bitmap needs at least one pixel each way, and a collapsed panel can have a client size of
    // zero.
    size.x = std::max(1, size.x);
    size.y = std::max(1, size.y);
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The block ends both DCs before the bitmap is read: the graphics context must finish its
        // drawing and the memory DC must let go of the bitmap.
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        DrawChart(dc, size.x, size.y, false);
    }
    // DrawChart has replaced lastLayout_ with the image's layout; the repaint brings back the
    // window's own.
    Refresh(true);
    return bitmap.ConvertToImage();
}

bool View2D::SaveImage(const wxString& path, wxSize size) {
    const wxImage image = RenderImage(size);
    const bool saved = image.IsOk() && WriteWhole(path, [&](const wxString& temporary) {
        wxLogNull quiet;  // the failure is reported once, below
        // The PNG type is given outright because the temporary name ends in ".part", which names
        // no image format.
        return image.SaveFile(temporary, wxBITMAP_TYPE_PNG);
    });
    if (!saved) wxLogError("The image could not be saved to '%s'.", path);
    return saved;
}

bool View2D::ExportData(const wxString& path) {
    const std::string csv = chart_.ExportCsv();
    const bool written = WriteWhole(path, [&](const wxString& temporary) {
        std::FILE* file = std::fopen(temporary.utf8_string().c_str(), "wb");
        if (!file) return false;
        const bool all = std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
        // fclose comes first in the test so that the file is closed even after a short write. Its
        // result counts as well, since buffered data may fail to reach the disk only then.
        return std::fclose(file) == 0 && all;
    });
    if (!written) wxLogError("The file '%s' could not be written.", path);
    return written;
}

void View2D::SaveFields(ProjectWriter& out) const { chart_.SaveFields(out); }

bool View2D::LoadField(ProjectReader& in, const FieldHeader& header, ProjectData&) {
    return chart_.LoadField(in, header, Name());
}

// Repaints once, after the chart has completed its loading, and not for each field that LoadField
// reads.
void View2D::OnLoadFieldsComplete(ProjectData& project) {
    chart_.OnLoadFieldsComplete(project, Name());
    Refresh(true);
}
