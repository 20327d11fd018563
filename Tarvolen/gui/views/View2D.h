// The 2D chart view: 2D curve results as polylines and band results as
// vertical lines with their values, each entry in its own colour with a
// legend row, over ticks, grid, zero lines and axis titles. What it shows and
// where (entries, ranges, ticks, layout, CSV) is the window-free ChartModel
// (core views/Chart.h); this class measures texts and draws, into the window
// or into an image of any size.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "views/BaseView.h"
#include "views/Chart.h"

class wxDC;

class View2D : public BaseView, public wxPanel {
public:
    View2D(wxWindow* parent, const wxString& name);

    void AddCurveEntry(const std::shared_ptr<Curve2DResult>& result, std::int32_t sourceKind = 0);
    void AddBandEntry(const std::shared_ptr<BandResult>& result);
    void RemoveTaskEntries(std::int32_t taskId);
    void SetTaskNameFunction(std::function<std::string(std::int32_t)> f) { chart_.taskName = std::move(f); }

    // Draws the whole chart into a DC of width x height pixels; interactive
    // drawing adds the legend's close marks and the selection highlight.
    void DrawChart(wxDC& dc, int width, int height, bool interactive);
    // The chart as an image of the given size (the client size when none is
    // given), without the interactive parts.
    wxImage RenderImage(wxSize size = wxDefaultSize);
    // Saves RenderImage as PNG; false (the error logged) when it cannot be
    // written, and then no file is left at the path.
    bool SaveImage(const wxString& path, wxSize size = wxDefaultSize);
    // Writes the shown data as CSV; false (the error logged) when the file
    // cannot be written, and then no file is left at the path.
    bool ExportData(const wxString& path);

    // ---- BaseView -------------------------------------------------------------
    void SaveFields(ProjectWriter& out) const override;
    bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) override;
    void OnLoadFieldsComplete(ProjectData& project) override;

    // The layout of the last drawing (plot rectangle and ticks).
    const ChartLayout& LastLayout() const { return lastLayout_; }
    ChartModel& Chart() { return chart_; }
    const ChartModel& Chart() const { return chart_; }

private:
    void OnPaint(wxPaintEvent& event);
    // The legend's rows; returns the y below them (0 without entries).
    int DrawLegend(wxDC& dc, int width, bool interactive, bool dark);

    ChartModel chart_;
    ChartLayout lastLayout_;
};
