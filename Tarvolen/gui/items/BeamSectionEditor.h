// The cross-section editor of a beam property: a drawing of the section
// around the beam's node (points, centroid, principal axes, shear centre), a
// grid of the points of every loop, buttons that replace the section by a
// standard shape, add and delete holes and points and move the section onto
// its centroid, and a report of the section constants or of why the section is
// not valid. The geometry and the constants come from sections/BeamSection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "sections/BeamSection.h"

class wxButton;
class wxGrid;
class wxGridEvent;
class wxMouseEvent;
class wxStaticText;

namespace gui::items {

// The modal "Section Shape" dialog: true with outline filled when the user
// confirmed dimensions that give a section; false when cancelled.
bool AskSectionShape(wxWindow* parent, std::vector<double>& outline);

class BeamSectionEditor : public wxPanel {
public:
    // source: the outline being edited (read once here, written back whole
    // after every edit), or null; onChange: called after every edit.
    BeamSectionEditor(wxWindow* parent, std::function<std::vector<double>*()> source, std::function<void()> onChange);

    // What the buttons run.
    void MoveToCentroid();
    void SetShape(const std::vector<double>& outline);
    void AddHole();
    void DeleteHole();
    void AddPoint();
    void DeleteSelectedPoint();
    // A typed cell of the point grid, as the grid's cell-changed event hands it.
    void CommitCell(int row, int column, const wxString& text);
    void Select(int loop, int point);

    bool IsValid() const { return valid_; }
    const BeamSectionProperties& Properties() const { return properties_; }
    const std::vector<std::vector<double>>& Loops() const { return loops_; }
    wxString ReportText() const;
    bool OffsetNoteShown() const;
    wxWindow* Drawing() const { return drawing_; }
    wxGrid* Grid() const { return grid_; }

    // Panel pixel of a model point and back, with the current view.
    wxPoint ToPixel(double x, double y) const;
    void ToModel(const wxPoint& p, double& x, double& y) const;
    // The point (loop, index) within about 7 pixels of a pixel; false for none.
    bool HitTestPoint(const wxPoint& p, int& loop, int& point) const;
    // The side (loop, first point) within 7 pixels of a pixel.
    bool HitTestSide(const wxPoint& p, int& loop, int& point) const;
    // Mouse handlers (the drawing panel's events call them).
    void MouseDown(const wxPoint& p);
    void MouseMove(const wxPoint& p);
    void MouseUp();
    void DoubleClick(const wxPoint& p);
    void RightDown(const wxPoint& p);

private:
    void ApplyEdit(bool notify);
    void UpdateReport();
    void FillPointGrid();
    void FitView();
    void Paint();
    void Snap(const wxPoint& p, double& x, double& y) const;
    bool RowToPoint(int row, int& loop, int& point) const;
    int PointRow(int loop, int point) const;
    void ShowMessage(const wxString& message, const wxString& caption);

    std::function<std::vector<double>*()> source_;
    std::function<void()> onChange_;
    std::vector<std::vector<double>> loops_;
    bool valid_ = false;
    BeamSectionProperties properties_{};
    std::string message_;
    int selLoop_ = -1;
    int selPoint_ = 0;
    double scale_ = 1.0;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    bool dragging_ = false;
    bool moved_ = false;
    bool movingCursor_ = false;  // the editor moves the grid's cursor itself

    wxWindow* drawing_ = nullptr;
    wxStaticText* offsetNote_ = nullptr;
    wxButton* moveToCentroid_ = nullptr;
    wxGrid* grid_ = nullptr;
    wxStaticText* report_ = nullptr;
};

}  // namespace gui::items
