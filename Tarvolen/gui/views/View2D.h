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
#include "views/ChartInteraction.h"

class wxDC;
class wxMenu;
class wxDialog;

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

    // ---- Commands (View2DInteraction.cpp) -----------------------------------------
    // Command ids of the context menu.
    static constexpr int kFitId = 14201, kAxisRangesId = 14202, kGridId = 14203, kMarkersId = 14204,
                         kCopyImageId = 14205, kSaveImageId = 14206, kExportDataId = 14207;
    // Runs a context menu command (as if chosen).
    void RunCommand(int id);
    // The modal "Axis Ranges" dialog.
    void ShowAxisRangeDialog();
    // The chart as a picture on the clipboard.
    void CopyImage();
    // Ask for a path and save the chart as PNG / the data as CSV.
    void SaveImage();
    void ExportData();
    const ChartInteraction& Interaction() const { return interaction_; }
    // Called with the axis range dialog before it is shown (tests fill it
    // in and end it).
    void SetAxisDialogHook(std::function<void(wxDialog&)> hook) { axisDialogHook_ = std::move(hook); }

    // ---- BaseView -------------------------------------------------------------
    void SaveFields(ProjectWriter& out) const override;
    bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) override;
    void OnLoadFieldsComplete(ProjectData& project) override;

    // The layout of the last drawing (plot rectangle and ticks).
    const ChartLayout& LastLayout() const { return lastLayout_; }
    ChartModel& Chart() { return chart_; }
    const ChartModel& Chart() const { return chart_; }

protected:
    // Shows the menu at a window position and returns the chosen id
    // (wxID_NONE for none); tests replace it.
    virtual int ChooseFromMenu(wxMenu& menu, const wxPoint& at);
    // Asks for a file to write (empty when cancelled); tests replace it.
    virtual wxString AskSavePath(const wxString& title, const wxString& defaultName, const wxString& filter);

private:
    void OnPaint(wxPaintEvent& event);
    void BindMouse();
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    // The readout of the hovered point and the zoom box (interactive drawing).
    void DrawInteraction(wxDC& dc, bool dark);
    double Dip(double v) const;
    // The legend's rows (at most a third of the height); returns the y below
    // them (0 without entries).
    int DrawLegend(wxDC& dc, int width, int height, bool interactive, bool dark);

    ChartModel chart_;
    ChartLayout lastLayout_;
    ChartInteraction interaction_;
    std::function<void(wxDialog&)> axisDialogHook_;
};
