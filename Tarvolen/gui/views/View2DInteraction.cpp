// The 2D chart's mouse handling (hover readout, legend clicks and close
// marks, zoom box, pan, wheel, fit) and its commands (context menu, axis
// range dialog, clipboard copy, PNG and CSV files). The arithmetic is the
// window-free ChartInteraction (core views/ChartInteraction.h).
#include <cstdio>

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "views/View2D.h"

double View2D::Dip(double v) const { return v * GetDPIScaleFactor(); }

void View2D::BindMouse() {
    Bind(wxEVT_LEFT_DOWN, &View2D::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &View2D::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &View2D::OnLeftDoubleClick, this);
    Bind(wxEVT_MIDDLE_DOWN, &View2D::OnMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &View2D::OnMiddleUp, this);
    Bind(wxEVT_MOTION, &View2D::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &View2D::OnLeaveWindow, this);
    Bind(wxEVT_MOUSEWHEEL, &View2D::OnMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &View2D::OnMouseCaptureLost, this);
    Bind(wxEVT_CONTEXT_MENU, &View2D::OnContextMenu, this);
}

void View2D::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    const wxPoint p = event.GetPosition();
    const int close = HitLegendClose(interaction_, p.x, p.y);
    if (close != -1) {
        if (RemoveEntryByCloseMark(chart_, interaction_, close)) Refresh(true);
        return;
    }
    const int row = HitLegendRow(interaction_, p.x, p.y);
    if (row >= 0) {
        ToggleSelection(chart_, row);
        Refresh(true);
        return;
    }
    if (InPlot(chart_, p.x, p.y) && chart_.xHasData) {
        interaction_.drag = ChartDrag::ZoomBox;
        interaction_.dragStart = interaction_.dragCurrent = {p.x, p.y};
        if (!HasCapture()) CaptureMouse();
    }
    event.Skip();
}

void View2D::OnLeftUp(wxMouseEvent& event) {
    if (interaction_.drag != ChartDrag::ZoomBox) return;
    interaction_.drag = ChartDrag::None;
    if (HasCapture()) ReleaseMouse();
    const wxPoint p = event.GetPosition();
    FinishZoomBox(chart_, interaction_, p.x, p.y, Dip(6.0));
    Refresh(true);
}

void View2D::OnLeftDoubleClick(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (!InPlot(chart_, p.x, p.y)) return;
    FitChart(chart_);
    interaction_.hoveredEntry = -1;
    Refresh(true);
}

void View2D::OnMiddleDown(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (!InPlot(chart_, p.x, p.y) || !chart_.xHasData) return;
    interaction_.drag = ChartDrag::Pan;
    interaction_.dragStart = interaction_.dragCurrent = {p.x, p.y};
    interaction_.panStart = chart_.view;
    if (!HasCapture()) CaptureMouse();
}

void View2D::OnMiddleUp(wxMouseEvent&) {
    if (interaction_.drag != ChartDrag::Pan) return;
    interaction_.drag = ChartDrag::None;
    if (HasCapture()) ReleaseMouse();
}

void View2D::OnMotion(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (interaction_.drag == ChartDrag::ZoomBox) {
        interaction_.dragCurrent = {p.x, p.y};
        Refresh(false);
        return;
    }
    if (interaction_.drag == ChartDrag::Pan && chart_.plot.width > 0 && chart_.plot.height > 0) {
        PanTo(chart_, interaction_, p.x, p.y);
        Refresh(false);
        return;
    }
    if (UpdateChartHover(chart_, interaction_, p.x, p.y, Dip(12.0))) Refresh(false);
}

void View2D::OnLeaveWindow(wxMouseEvent&) {
    if (interaction_.hoveredLegendRow < 0 && interaction_.hoveredEntry < 0) return;
    interaction_.hoveredLegendRow = interaction_.hoveredEntry = interaction_.hoveredPoint = -1;
    Refresh(false);
}

void View2D::OnMouseWheel(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (!InPlot(chart_, p.x, p.y) || !chart_.xHasData || event.GetWheelRotation() == 0) return;
    WheelZoom(chart_, p.x, p.y, event.GetWheelRotation());
    interaction_.hoveredEntry = -1;
    Refresh(false);
}

void View2D::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    interaction_.drag = ChartDrag::None;
    Refresh(false);
}

void View2D::DrawInteraction(wxDC& dc, bool dark) {
    const ChartTheme theme = MakeChartTheme(dark);
    if (interaction_.drag == ChartDrag::ZoomBox) {
        // The box spanned by the drag, cut to the plot, in one blue for both
        // themes: outlined short-dashed, filled faintly.
        const PixelPoint a = interaction_.dragStart, b = interaction_.dragCurrent;
        const PixelRect& plot = chart_.plot;
        const int left = std::max(std::min(a.x, b.x), plot.x), top = std::max(std::min(a.y, b.y), plot.y);
        const int right = std::min(std::max(a.x, b.x), plot.x + plot.width - 1);
        const int bottom = std::min(std::max(a.y, b.y), plot.y + plot.height - 1);
        if (right < left || bottom < top) return;
        const wxColour blue(0, 114, 178);
        dc.SetPen(wxPen(blue, 1, wxPENSTYLE_SHORT_DASH));
        dc.SetBrush(wxBrush(wxColour(blue.Red(), blue.Green(), blue.Blue(), 40)));
        dc.DrawRectangle(left, top, right - left + 1, bottom - top + 1);
        return;
    }
    if (interaction_.drag != ChartDrag::None) return;
    const int e = interaction_.hoveredEntry, i = interaction_.hoveredPoint;
    if (e < 0 || e >= static_cast<int>(chart_.entries.size()) || i < 0) return;
    const ChartEntry& entry = chart_.entries[static_cast<std::size_t>(e)];
    const CurveData* c = entry.Curve();
    if (!c || static_cast<std::size_t>(i) >= c->x.size() || c->x.size() != c->y.size()) return;
    const PixelPoint at = chart_.DataToPixel(c->x[static_cast<std::size_t>(i)], c->y[static_cast<std::size_t>(i)]);
    const ChartRgb colour = CurveColour(entry.ordinal, dark);
    dc.SetPen(wxPen(wxColour(colour.r, colour.g, colour.b), static_cast<int>(Dip(2.0))));
    dc.SetBrush(wxBrush(wxColour(theme.plotBackground.r, theme.plotBackground.g, theme.plotBackground.b)));
    dc.DrawCircle(at.x, at.y, static_cast<int>(Dip(5.0)));
    // The entry's label, then the point in the names of the curve's axes.
    const std::vector<std::string> lines =
        CurveReadoutLines(chart_.EntryLabel(entry), *c, static_cast<std::size_t>(i));
    const wxFont title(wxFontInfo(8).Bold()), values(wxFontInfo(8));
    const int margin = static_cast<int>(Dip(6.0)), spacing = static_cast<int>(Dip(2.0));
    int width = 0, height = 2 * margin + 2 * spacing;
    std::vector<wxSize> extents;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        dc.SetFont(k == 0 ? title : values);
        extents.push_back(dc.GetTextExtent(wxString::FromUTF8(lines[k])));
        width = std::max(width, extents.back().x);
        height += extents.back().y;
    }
    width += 2 * margin;
    const int gap = static_cast<int>(Dip(12.0));
    int x = at.x + gap, y = at.y - height - gap;
    // Kept inside the plot.
    const PixelRect& p = chart_.plot;
    if (x + width > p.x + p.width - 1) x = at.x - width - gap;
    if (y < p.y) y = at.y + gap;
    y = std::min(y, p.y + p.height - height - 1);
    x = std::max(x, p.x + 1);
    dc.SetPen(wxPen(wxColour(colour.r, colour.g, colour.b), 1));
    dc.SetBrush(wxBrush(wxColour(theme.plotBackground.r, theme.plotBackground.g, theme.plotBackground.b, 235)));
    dc.DrawRoundedRectangle(x, y, width, height, Dip(4.0));
    int lineTop = y + margin;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        dc.SetFont(k == 0 ? title : values);
        const ChartRgb& ink = k == 0 ? theme.text : theme.mutedText;
        dc.SetTextForeground(wxColour(ink.r, ink.g, ink.b));
        dc.DrawText(wxString::FromUTF8(lines[k]), x + margin, lineTop);
        lineTop += extents[k].y + spacing;
    }
}

// ---- Commands ------------------------------------------------------------------------

int View2D::ChooseFromMenu(wxMenu& menu, const wxPoint& at) {
    return GetPopupMenuSelectionFromUser(menu, at);
}

wxString View2D::AskSavePath(const wxString& title, const wxString& defaultName, const wxString& filter) {
    wxFileDialog dialog(this, title, wxEmptyString, defaultName, filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath();
}

void View2D::OnContextMenu(wxContextMenuEvent& event) {
    const bool entries = !chart_.entries.empty();
    wxMenu menu;
    menu.Append(kFitId, "Fit\tDouble Click", "Both axes back to the range of the data")->Enable(entries);
    menu.Append(kAxisRangesId, "Axis Ranges...", "Minimum and maximum of each axis")->Enable(entries);
    menu.AppendSeparator();
    menu.AppendCheckItem(kGridId, "Grid", "Grid lines at the axis ticks")->Check(chart_.grid);
    menu.AppendCheckItem(kMarkersId, "Markers", "A dot at every point of the curves")->Check(chart_.markers);
    menu.AppendSeparator();
    menu.Append(kCopyImageId, "Copy Image", "The chart as a picture on the clipboard");
    menu.Append(kSaveImageId, "Save Image...", "The chart as a PNG file");
    menu.Append(kExportDataId, "Export Data...", "The points of the shown curves as a CSV file")->Enable(entries);
    interaction_.hoveredEntry = -1;
    wxPoint at = event.GetPosition();
    if (at == wxDefaultPosition) {
        const wxSize size = GetClientSize();
        at = {size.x / 2, size.y / 2};
    } else {
        at = ScreenToClient(at);
    }
    const int chosen = ChooseFromMenu(menu, at);
    if (chosen == wxID_NONE) return;
    // Commands that the menu disables do nothing without entries.
    if (!entries && (chosen == kFitId || chosen == kAxisRangesId || chosen == kExportDataId)) return;
    RunCommand(chosen);
}

void View2D::RunCommand(int id) {
    switch (id) {
        case kFitId:
            FitChart(chart_);
            interaction_.hoveredEntry = -1;
            Refresh(true);
            break;
        case kAxisRangesId: ShowAxisRangeDialog(); break;
        case kGridId:
            chart_.grid = !chart_.grid;
            Refresh(true);
            break;
        case kMarkersId:
            chart_.markers = !chart_.markers;
            Refresh(true);
            break;
        case kCopyImageId: CopyImage(); break;
        case kSaveImageId: SaveImage(); break;
        case kExportDataId: ExportData(); break;
        default: break;
    }
}

void View2D::ShowAxisRangeDialog() {
    wxDialog dialog(this, wxID_ANY, "Axis Ranges", wxDefaultPosition, wxDefaultSize,
                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, FromDIP(6), FromDIP(10));
    grid->AddGrowableCol(2);
    grid->AddGrowableCol(3);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, wxEmptyString));
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Automatic"), 0, wxALIGN_CENTER_HORIZONTAL);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Minimum"));
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Maximum"));
    struct Row {
        wxCheckBox* automatic;
        wxTextCtrl *minimum, *maximum;
    } rows[2];
    const char* names[2] = {"X axis", "Y axis"};
    for (int axis = 0; axis < 2; ++axis) {
        const AxisRange& range = axis == 0 ? chart_.xAxis : chart_.yAxis;
        const double lo = axis == 0 ? chart_.view.xMin : chart_.view.yMin;
        const double hi = axis == 0 ? chart_.view.xMax : chart_.view.yMax;
        grid->Add(new wxStaticText(&dialog, wxID_ANY, names[axis]), 0, wxALIGN_CENTER_VERTICAL);
        Row& row = rows[axis];
        row.automatic = new wxCheckBox(&dialog, wxID_ANY, wxEmptyString);
        row.automatic->SetValue(range.automatic);
        grid->Add(row.automatic, 0, wxALIGN_CENTER);
        row.minimum = new wxTextCtrl(&dialog, wxID_ANY, wxString::Format("%.6g", lo));
        row.maximum = new wxTextCtrl(&dialog, wxID_ANY, wxString::Format("%.6g", hi));
        grid->Add(row.minimum, 0, wxEXPAND);
        grid->Add(row.maximum, 0, wxEXPAND);
        row.minimum->Enable(!range.automatic);
        row.maximum->Enable(!range.automatic);
        row.automatic->Bind(wxEVT_CHECKBOX, [row](wxCommandEvent& e) {
            row.minimum->Enable(!e.IsChecked());
            row.maximum->Enable(!e.IsChecked());
        });
    }
    box->Add(grid, 1, wxEXPAND | wxALL, FromDIP(12));
    box->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
             FromDIP(12));
    dialog.SetSizerAndFit(box);
    if (axisDialogHook_) axisDialogHook_(dialog);
    if (dialog.ShowModal() != wxID_OK) return;
    for (int axis = 0; axis < 2; ++axis) {
        const Row& row = rows[axis];
        if (row.automatic->GetValue()) {
            (axis == 0 ? chart_.xAxis : chart_.yAxis).automatic = true;
            continue;
        }
        double lo = 0.0, hi = 0.0;
        if (row.minimum->GetValue().ToCDouble(&lo) && row.maximum->GetValue().ToCDouble(&hi) && hi > lo)
            chart_.SetAxisRange(axis, lo, hi);
        else
            wxLogWarning("%s: the minimum and maximum must be numbers, the maximum larger; the range was not changed.",
                         names[axis]);
    }
    interaction_.hoveredEntry = -1;
    Refresh(true);
}

void View2D::CopyImage() {
    const wxImage image = RenderImage();
    wxClipboardLocker locker;
    if (!locker) {
        wxLogWarning("The clipboard could not be opened.");
        return;
    }
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
}

void View2D::SaveImage() {
    const wxString path =
        AskSavePath("Save Image", wxString::FromUTF8(Name()) + ".png", "PNG images (*.png)|*.png");
    if (!path.empty()) SaveImage(path);
}

void View2D::ExportData() {
    const wxString path = AskSavePath("Export Data", wxString::FromUTF8(Name()) + ".csv", "CSV files (*.csv)|*.csv");
    if (!path.empty()) ExportData(path);
}
