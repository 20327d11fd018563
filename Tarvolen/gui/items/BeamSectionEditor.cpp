/*
 * Keeps a working copy of a beam cross-section as loops of alternating x and y values, the outer
 * boundary first and the holes after it, and lets the user change it by mouse, by grid cell or by
 * button. An edit changes loops_ first; ApplyEdit then writes the joined outline back through
 * source_, recomputes the section constants, repaints and calls onChange_ last. The drawing and
 * the point grid share one selection, selLoop_ and selPoint_, which PointRow checks and turns into
 * a grid row. Painting also fits the view, so mouse positions are converted with the scale and
 * centre of the latest paint. During a drag that view stays fixed, and the write-back waits until
 * the drag ends.
 */
#include "items/BeamSectionEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/graphics.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/MessageBoxes.h"

namespace gui::items {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Accepts text only when strtod uses all of it apart from trailing blanks: "12 " gives 12, while
// "12mm" and empty text fail. On failure value is left untouched, so callers keep whatever they
// had put there.
bool ReadNumber(const wxString& text, double& value) {
    const std::string s = text.utf8_string();
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // An end pointer still at the start means that no digits were converted; the 0 that strtod
    // returns then is not a typed zero.
    if (end == s.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    value = v;
    return true;
}

// The format must consume exactly one double, as "%.7g" does.
wxString Format(const char* format, double value) { return wxString::Format(format, value); }

// The shape dialog's labels per shape; a null label disables the field.
struct ShapeFields {
    const char* labels[4];
    // This array alone decides whether a field takes input; a disabled field still shows its
    // label.
    bool enabled[4];
};

// Gives the captions and enabled flags in the order in which the dialog passes its four values to
// BuildStandardSectionOutline. For a circle only the first field is enabled, and it is captioned
// Diameter.
ShapeFields FieldsOf(int shape) {
    switch (shape) {
        case SectionShape::Rectangle:
            return {{"Width", "Height", "Web thickness", "Flange thickness"}, {true, true, false, false}};
        case SectionShape::Box:
            return {{"Width", "Height", "Side wall thickness", "Top/bottom wall thickness"}, {true, true, true, true}};
        case SectionShape::Circle:
            return {{"Diameter", "Height", "Wall thickness", "Flange thickness"}, {true, false, false, false}};
        case SectionShape::Tube:
            return {{"Diameter", "Height", "Wall thickness", "Flange thickness"}, {true, false, true, false}};
        case SectionShape::Angle:
            return {{"Width", "Height", "Vertical leg thickness", "Horizontal leg thickness"}, {true, true, true, true}};
        // Shapes without a case of their own use all four dimensions.
        default:
            return {{"Width", "Height", "Web thickness", "Flange thickness"}, {true, true, true, true}};
    }
}

}  // namespace

// ---- Shape dialog ---------------------------------------------------------------------

bool AskSectionShape(wxWindow* parent, std::vector<double>& outline) {
    // The dialog lives on the stack, while its child controls and sizers are created with new and
    // belong to it, so nothing here deletes them.
    wxDialog dialog(parent, wxID_ANY, "Section Shape", wxDefaultPosition, wxDefaultSize,
                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Shape"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString names;
    // The position in this list is used directly as the shape number by FieldsOf and
    // BuildStandardSectionOutline, so the names must stay in the order of the SectionShape values.
    for (const char* name : kSectionShapeNames) names.Add(name);
    auto* choice = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    choice->SetSelection(0);
    grid->Add(choice, 1, wxEXPAND);
    wxStaticText* labels[4];
    wxTextCtrl* fields[4];
    const char* initial[4] = {"20", "40", "2", "2"};
    for (int i = 0; i < 4; ++i) {
        labels[i] = new wxStaticText(&dialog, wxID_ANY, "");
        fields[i] = new wxTextCtrl(&dialog, wxID_ANY, initial[i]);
        grid->Add(labels[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(fields[i], 1, wxEXPAND);
    }
    // Brings captions and enabled states in line with the chosen shape. The new captions can
    // differ in length, hence the layout at the end. Typed numbers stay in their fields when the
    // shape changes.
    auto follow = [&] {
        const ShapeFields f = FieldsOf(choice->GetSelection());
        for (int i = 0; i < 4; ++i) {
            labels[i]->SetLabel(f.labels[i]);
            fields[i]->Enable(f.enabled[i]);
        }
        dialog.Layout();
    };
    // Runs once before SetSizerAndFit, so that the first size of the dialog already allows for
    // real captions instead of empty ones.
    follow();
    choice->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { follow(); });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dialog.SetSizerAndFit(top);
    // This handler replaces the default action of OK: it does not skip the event, so the dialog
    // closes only through EndModal below, and refused dimensions leave it open with the input
    // kept.
    dialog.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent&) {
            double v[4] = {0, 0, 0, 0};
            // Disabled fields are not read and go in as 0. An enabled field that holds no number
            // also counts as 0.
            const ShapeFields f = FieldsOf(choice->GetSelection());
            for (int i = 0; i < 4; ++i)
                if (f.enabled[i] && !ReadNumber(fields[i]->GetValue(), v[i])) v[i] = 0.0;
            std::vector<double> built = BuildStandardSectionOutline(choice->GetSelection(), v[0], v[1], v[2], v[3]);
            if (built.empty()) {
                gui::ShowMessage(
                    "These dimensions do not give a valid section: all of them must be positive, and the walls must "
                    "fit in the section.",
                    "Section Shape", wxOK | wxICON_INFORMATION, &dialog);
                return;
            }
            // The caller's outline is written only here, so cancelling or closing the dialog
            // leaves it as it was.
            outline = std::move(built);
            dialog.EndModal(wxID_OK);
        },
        wxID_OK);
    return dialog.ShowModal() == wxID_OK;
}

// ---- Editor ---------------------------------------------------------------------------

BeamSectionEditor::BeamSectionEditor(wxWindow* parent, std::function<std::vector<double>*()> source,
                                     std::function<void()> onChange)
    : wxPanel(parent, wxID_ANY), source_(std::move(source)), onChange_(std::move(onChange)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // The whole panel must be repainted on a resize because Paint fits the section to the current
    // client size.
    auto* drawing = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 260),
                                wxSIMPLE_BORDER | wxFULL_REPAINT_ON_RESIZE);
    // wxAutoBufferedPaintDC in Paint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    drawing->SetBackgroundStyle(wxBG_STYLE_PAINT);
    drawing->SetMinSize(wxSize(0, 260));
    drawing->SetToolTip(
        "Drag a point to move it, double click a side to add a point, right click a point to delete it. The origin "
        "is the node of the beam element.");
    drawing_ = drawing;
    sizer->Add(drawing, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    auto* offsetRow = new wxBoxSizer(wxHORIZONTAL);
    offsetNote_ = new wxStaticText(this, wxID_ANY, "");
    offsetRow->Add(offsetNote_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    moveToCentroid_ = new wxButton(this, wxID_ANY, "Move to Centroid");
    moveToCentroid_->SetToolTip("Move the whole section so that its centroid lies on the node");
    offsetRow->Add(moveToCentroid_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(offsetRow, 0, wxEXPAND | wxALL, 4);

    auto* shapeRow = new wxBoxSizer(wxHORIZONTAL);
    auto* shape = new wxButton(this, wxID_ANY, "Shape...");
    shape->SetToolTip("Replace the section by a standard shape (rectangle, box, tube, I, channel, ...)");
    auto* addHole = new wxButton(this, wxID_ANY, "Add Hole");
    addHole->SetToolTip("Add a square hole at the centroid of the section");
    auto* deleteHole = new wxButton(this, wxID_ANY, "Delete Hole");
    deleteHole->SetToolTip("Delete the hole of the selected point");
    shapeRow->Add(shape, 0, wxRIGHT, 4);
    shapeRow->Add(addHole, 0, wxRIGHT, 4);
    shapeRow->Add(deleteHole, 0);
    sizer->Add(shapeRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);

    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 180));
    grid_->SetMinSize(wxSize(0, 180));
    // The grid starts without rows; FillPointGrid creates one for each point.
    grid_->CreateGrid(0, 3, wxGrid::wxGridSelectCells);
    grid_->SetRowLabelSize(36);
    grid_->SetColLabelValue(0, "Loop");
    grid_->SetColLabelValue(1, "X");
    grid_->SetColLabelValue(2, "Y");
    grid_->SetColSize(0, 60);
    grid_->SetColSize(1, 110);
    grid_->SetColSize(2, 110);
    const wxFont mono(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    grid_->SetDefaultCellFont(mono);
    for (int c = 1; c <= 2; ++c) {
        // SetColAttr takes over the reference to the attribute, so each column gets an object of
        // its own.
        auto* attr = new wxGridCellAttr;
        attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTER_VERTICAL);
        grid_->SetColAttr(c, attr);
    }
    // The loop name follows from the position of the point in loops_, so it cannot be typed;
    // CommitCell ignores this column as well.
    auto* readOnly = new wxGridCellAttr;
    readOnly->SetReadOnly(true);
    grid_->SetColAttr(0, readOnly);
    sizer->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);

    auto* pointRow = new wxBoxSizer(wxHORIZONTAL);
    auto* addPoint = new wxButton(this, wxID_ANY, "Add Point");
    addPoint->SetToolTip("Add a point in the middle of the side after the selected point");
    auto* deletePoint = new wxButton(this, wxID_ANY, "Delete Point");
    pointRow->Add(addPoint, 0, wxRIGHT, 4);
    pointRow->Add(deletePoint, 0);
    sizer->Add(pointRow, 0, wxALL, 4);

    report_ = new wxStaticText(this, wxID_ANY, "");
    report_->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    sizer->Add(report_, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);

    drawing->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    drawing->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { MouseDown(e.GetPosition()); });
    drawing->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { MouseUp(); });
    drawing->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMove(e.GetPosition()); });
    drawing->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { DoubleClick(e.GetPosition()); });
    drawing->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { RightDown(e.GetPosition()); });
    // A window that captures the mouse has to handle losing it, for instance to another window.
    // The capture is already gone, so unlike MouseUp this must not release it. The points moved so
    // far are kept, and the owner is notified only if there was a move.
    drawing->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (!dragging_) return;
        dragging_ = false;
        ApplyEdit(moved_);
        FillPointGrid();
    });
    grid_->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
        CommitCell(e.GetRow(), e.GetCol(), grid_->GetCellValue(e.GetRow(), e.GetCol()));
    });
    // Follows the user's cursor in the grid. It sets the selection directly instead of calling
    // Select, which would delete and refill the rows while the grid is still handling its own
    // event.
    grid_->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& e) {
        e.Skip();
        // Cursor moves made by FillPointGrid or MouseDown must not change the selection that they
        // are about to show.
        if (movingCursor_) return;
        int loop = 0;
        int point = 0;
        if (RowToPoint(e.GetRow(), loop, point) && (loop != selLoop_ || point != selPoint_)) {
            selLoop_ = loop;
            selPoint_ = point;
            drawing_->Refresh();
        }
    });
    moveToCentroid_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveToCentroid(); });
    shape->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::vector<double> outline;
        // The shape is applied only after the dialog was confirmed; the local outline keeps a
        // cancelled dialog away from loops_.
        if (AskSectionShape(wxGetTopLevelParent(this), outline)) SetShape(outline);
    });
    addHole->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddHole(); });
    deleteHole->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteHole(); });
    addPoint->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddPoint(); });
    deletePoint->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelectedPoint(); });

    // Loads the outline without writing it back or calling onChange_, so opening the editor does
    // not count as an edit. This comes after the controls are built because UpdateReport and
    // FillPointGrid use them.
    if (source_)
        if (const std::vector<double>* outline = source_()) loops_ = SplitSectionLoops(*outline);
    UpdateReport();
    FillPointGrid();
}

void BeamSectionEditor::ShowMessage(const wxString& message, const wxString& caption) {
    gui::ShowMessage(message, caption, wxOK | wxICON_INFORMATION, wxGetTopLevelParent(this));
}

// Common end of the edits. It asks source_ for the pointer each time instead of keeping it, and a
// null pointer just skips the write. An outline is written even if it turns out not to be valid.
// The callback comes last, so it sees the new outline, report and properties together.
void BeamSectionEditor::ApplyEdit(bool notify) {
    if (source_)
        if (std::vector<double>* outline = source_()) *outline = JoinSectionLoops(loops_);
    UpdateReport();
    drawing_->Refresh();
    if (notify && onChange_) onChange_();
}

void BeamSectionEditor::UpdateReport() {
    // Starts from empty results so that nothing from the previous outline survives a failed
    // computation.
    properties_ = BeamSectionProperties{};
    message_.clear();
    valid_ = ComputeSectionProperties(JoinSectionLoops(loops_), properties_, &message_);
    bool offset = false;
    if (valid_) {
        // Coordinates that are tiny against the section are rounding noise and are shown as plain
        // 0. For a 20 by 40 rectangle the area is 800, its root about 28.3, and values below about
        // 0.00028 become 0.
        const double small = 1e-5 * std::sqrt(std::abs(properties_.area));
        for (double* v : {&properties_.centroid[0], &properties_.centroid[1], &properties_.shearCenter[0],
                          &properties_.shearCenter[1]})
            if (std::abs(*v) < small) *v = 0.0;
        report_->SetLabel(wxString::Format(
            "Area           %.6g\nCentroid       %.6g, %.6g\nShear center   %.6g, %.6g\nIx, Iy, Ixy    %.6g, %.6g, "
            "%.6g\nI1, I2         %.6g, %.6g\nPrincipal axes turned by %.4g deg\nTorsion J      %.6g",
            properties_.area, properties_.centroid[0], properties_.centroid[1], properties_.shearCenter[0],
            properties_.shearCenter[1], properties_.inertiaX, properties_.inertiaY, properties_.inertiaXY,
            properties_.principalInertia1, properties_.principalInertia2, properties_.principalAngle * 180.0 / kPi,
            properties_.torsionConstant));
        report_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        // The offset limit is relative to the largest coordinate in any loop, so it does not
        // depend on the unit of length. With a largest coordinate of 20, the note appears once the
        // centroid is more than 0.0002 from the node in x or y.
        double largest = 0.0;
        for (const auto& loop : loops_)
            for (double v : loop) largest = std::max(largest, std::abs(v));
        offset = std::max(std::abs(properties_.centroid[0]), std::abs(properties_.centroid[1])) > 1e-5 * largest;
    } else {
        report_->SetLabel("Section is not valid:\n" + wxString::FromUTF8(message_));
        report_->SetForegroundColour(wxColour(200, 40, 40));
    }
    offsetNote_->SetLabel(offset ? "Section is not around its centroid: it is offset from the node." : "");
    offsetNote_->Show(offset);
    moveToCentroid_->Show(offset);
    // The report changes its number of lines and the offset row may appear or vanish, so both this
    // panel and its parent have to be laid out again.
    Layout();
    if (GetParent()) GetParent()->Layout();
}

wxString BeamSectionEditor::ReportText() const { return report_->GetLabel(); }
bool BeamSectionEditor::OffsetNoteShown() const { return moveToCentroid_->IsShown(); }

// Grid row of a point, or -1 if loop or point is out of range; the editing methods use that -1 as
// their test for no selection. With an outer loop of 4 points, point 2 of the first hole is at row
// 4 + 2 = 6.
int BeamSectionEditor::PointRow(int loop, int point) const {
    if (loop < 0 || loop >= static_cast<int>(loops_.size())) return -1;
    if (point < 0 || point >= static_cast<int>(loops_[static_cast<std::size_t>(loop)].size() / 2)) return -1;
    int row = 0;
    for (int l = 0; l < loop; ++l) row += static_cast<int>(loops_[static_cast<std::size_t>(l)].size() / 2);
    return row + point;
}

// Reverse of PointRow: takes off the size of each loop until the row falls inside one. With 4
// outer points, row 6 becomes 2 in loop 1. If it returns false, loop and point are unchanged.
bool BeamSectionEditor::RowToPoint(int row, int& loop, int& point) const {
    if (row < 0) return false;
    for (std::size_t l = 0; l < loops_.size(); ++l) {
        const int n = static_cast<int>(loops_[l].size() / 2);
        if (row < n) {
            loop = static_cast<int>(l);
            point = row;
            return true;
        }
        row -= n;
    }
    return false;
}

// Rebuilds all rows from loops_ and then puts the cursor on the selected point. It has to run
// whenever points or loops are added or removed, since rows are matched to points by position
// alone.
void BeamSectionEditor::FillPointGrid() {
    // The grid's own cursor moves while it is refilled select no point.
    const bool wasMoving = movingCursor_;
    movingCursor_ = true;
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    int row = 0;
    for (std::size_t l = 0; l < loops_.size(); ++l) {
        const std::size_t n = loops_[l].size() / 2;
        if (n > 0) grid_->AppendRows(static_cast<int>(n));
        for (std::size_t p = 0; p < n; ++p, ++row) {
            grid_->SetCellValue(row, 0, l == 0 ? wxString("Outer") : wxString::Format("Hole %d", static_cast<int>(l)));
            grid_->SetCellValue(row, 1, Format("%.7g", loops_[l][2 * p]));
            grid_->SetCellValue(row, 2, Format("%.7g", loops_[l][2 * p + 1]));
        }
    }
    const int selected = PointRow(selLoop_, selPoint_);
    if (selected >= 0) {
        // Column 0 is the read-only loop name and -1 means no cursor yet; both become the X
        // column, so the cursor lands on an editable cell.
        const int column = grid_->GetGridCursorCol() <= 0 ? 1 : grid_->GetGridCursorCol();
        grid_->SetGridCursor(selected, column);
        grid_->MakeCellVisible(selected, column);
    }
    movingCursor_ = wasMoving;
}

void BeamSectionEditor::CommitCell(int row, int column, const wxString& text) {
    int loop = 0;
    int point = 0;
    if ((column != 1 && column != 2) || !RowToPoint(row, loop, point)) return;
    // Column 1 is x and column 2 is y, so point 3 in column 2 is element 6 + 2 - 1 = 7. The
    // reference points into loops_, and assigning to it edits the section.
    double& stored = loops_[static_cast<std::size_t>(loop)][static_cast<std::size_t>(2 * point + column - 1)];
    double value = 0.0;
    if (!ReadNumber(text, value)) {
        // Text that is not a number is replaced by the stored value, and the section stays
        // unchanged.
        grid_->SetCellValue(row, column, Format("%.10g", stored));
        return;
    }
    // The same number in another notation, such as 2.0 for 2, is not an edit and does not reach
    // onChange_.
    if (value == stored) return;
    stored = value;
    ApplyEdit(true);
}

// Does not check the indices: a pair outside the loops simply shows nothing as selected, because
// PointRow returns -1 for it.
void BeamSectionEditor::Select(int loop, int point) {
    selLoop_ = loop;
    selPoint_ = point;
    FillPointGrid();
    drawing_->Refresh();
}

// Subtracts the centroid from every point, holes included, so the shape is kept. A rectangle from
// (0, 0) to (20, 40) has its centroid at (10, 20) and ends up from (-10, -20) to (10, 20). Without
// a valid section there is no centroid to use.
void BeamSectionEditor::MoveToCentroid() {
    if (!valid_) return;
    const double cx = properties_.centroid[0];
    const double cy = properties_.centroid[1];
    for (auto& loop : loops_)
        for (std::size_t i = 0; i + 1 < loop.size(); i += 2) {
            loop[i] -= cx;
            loop[i + 1] -= cy;
        }
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::SetShape(const std::vector<double>& outline) {
    loops_ = SplitSectionLoops(outline);
    // The old indices would point at unrelated points of the new shape, so the selection is
    // dropped.
    selLoop_ = -1;
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::AddHole() {
    if (!valid_) {
        ShowMessage("A hole can be added to a valid section only.", "Add Hole");
        return;
    }
    const double cx = properties_.centroid[0];
    const double cy = properties_.centroid[1];
    // Half the side of the square, which makes the hole 4 percent of the current area. For an area
    // of 800 it is about 2.83, giving a hole about 5.66 wide.
    const double e = 0.1 * std::sqrt(properties_.area);
    loops_.push_back({cx - e, cy - e, cx + e, cy - e, cx + e, cy + e, cx - e, cy + e});
    // Selecting the first point of the new hole lets Delete Hole remove it again straight away.
    selLoop_ = static_cast<int>(loops_.size()) - 1;
    selPoint_ = 0;
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::DeleteHole() {
    // Loop 0 is the outer boundary and -1 is no selection, so neither can be deleted here.
    if (selLoop_ < 1 || selLoop_ >= static_cast<int>(loops_.size())) {
        ShowMessage("Select a point of the hole to delete first.", "Delete Hole");
        return;
    }
    // Later holes move down by one index; the refill below renames them, so Hole 2 becomes Hole 1.
    loops_.erase(loops_.begin() + selLoop_);
    selLoop_ = -1;
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::AddPoint() {
    // Without a usable selection the last outer point is taken, so the new point goes on the side
    // that closes the outer loop.
    if (PointRow(selLoop_, selPoint_) < 0) {
        if (loops_.empty() || loops_[0].size() < 2) return;
        selLoop_ = 0;
        selPoint_ = static_cast<int>(loops_[0].size() / 2) - 1;
    }
    auto& loop = loops_[static_cast<std::size_t>(selLoop_)];
    const std::size_t n = loop.size() / 2;
    const std::size_t a = static_cast<std::size_t>(selPoint_);
    // Wraps from the last point to the first, because the closing side is not stored as a repeated
    // point.
    const std::size_t b = (a + 1) % n;
    const double x = 0.5 * (loop[2 * a] + loop[2 * b]);
    const double y = 0.5 * (loop[2 * a + 1] + loop[2 * b + 1]);
    // The new pair goes right after point a. In a loop of 4 points with the last one selected, the
    // offset is 8, which is the end of the vector.
    loop.insert(loop.begin() + static_cast<std::ptrdiff_t>(2 * a + 2), {x, y});
    ++selPoint_;
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::DeleteSelectedPoint() {
    if (PointRow(selLoop_, selPoint_) < 0) return;
    auto& loop = loops_[static_cast<std::size_t>(selLoop_)];
    const int n = static_cast<int>(loop.size() / 2);
    // Three points are the fewest that enclose an area, so a triangle is refused, whether it is
    // the outer loop or a hole.
    if (n <= 3) {
        ShowMessage("A loop needs at least three points.", "Delete Point");
        return;
    }
    loop.erase(loop.begin() + 2 * selPoint_, loop.begin() + 2 * selPoint_ + 2);
    // The selection passes to the point that moved into the gap. If the last point went, it steps
    // back: deleting point 3 of 4 selects point 2.
    if (selPoint_ >= n - 1) selPoint_ = n - 2;
    FillPointGrid();
    ApplyEdit(true);
}

// ---- View and mouse ------------------------------------------------------------------

wxPoint BeamSectionEditor::ToPixel(double x, double y) const {
    const wxSize size = drawing_->GetClientSize();
    return wxPoint(static_cast<int>(std::lround(size.x / 2.0 + (x - centerX_) * scale_)),
                   static_cast<int>(std::lround(size.y / 2.0 - (y - centerY_) * scale_)));
}

void BeamSectionEditor::ToModel(const wxPoint& p, double& x, double& y) const {
    const wxSize size = drawing_->GetClientSize();
    x = centerX_ + (p.x - size.x / 2.0) / scale_;
    y = centerY_ - (p.y - size.y / 2.0) / scale_;
}

// Rounds to a power of ten no larger than one pixel, so dragged points get short numbers without
// visible jumps. At 5 pixels per unit a pixel is 0.2 units and the step is 0.1; at 0.5 pixels per
// unit a pixel is 2 units and the step is 1.
void BeamSectionEditor::Snap(const wxPoint& p, double& x, double& y) const {
    ToModel(p, x, y);
    const double step = std::pow(10.0, std::floor(std::log10(1.0 / scale_)));
    x = std::round(x / step) * step;
    y = std::round(y / step) * step;
}

void BeamSectionEditor::FitView() {
    const wxSize size = drawing_->GetClientSize();
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;  // the node is always inside
    for (const auto& loop : loops_)
        for (std::size_t i = 0; i + 1 < loop.size(); i += 2) {
            minX = std::min(minX, loop[i]);
            maxX = std::max(maxX, loop[i]);
            minY = std::min(minY, loop[i + 1]);
            maxY = std::max(maxY, loop[i + 1]);
        }
    // The smaller of the two scales lets both directions fit, and the 56 leaves 28 pixels free on
    // each side. The lower bound on the extents avoids dividing by zero when all points lie on one
    // line through the node.
    double s = std::min((size.y - 56) / std::max(1e-12, maxY - minY), (size.x - 56) / std::max(1e-12, maxX - minX));
    // A panel smaller than the margins would give a zero or negative scale, which ToModel and Snap
    // cannot work with.
    if (!(s > 0.0)) s = 1.0;
    scale_ = s;
    centerX_ = 0.5 * (minX + maxX);
    centerY_ = 0.5 * (minY + maxY);
}

bool BeamSectionEditor::HitTestPoint(const wxPoint& p, int& loop, int& point) const {
    // Compared with squared distances, so the reach is the root of 50, about 7.07 pixels. The
    // nearest point wins, and the first one if two are equally near.
    double best = 50.0;
    bool found = false;
    for (std::size_t l = 0; l < loops_.size(); ++l)
        for (std::size_t i = 0; i + 1 < loops_[l].size(); i += 2) {
            const wxPoint q = ToPixel(loops_[l][i], loops_[l][i + 1]);
            const double d = double(q.x - p.x) * (q.x - p.x) + double(q.y - p.y) * (q.y - p.y);
            if (d < best) {
                best = d;
                loop = static_cast<int>(l);
                point = static_cast<int>(i / 2);
                found = true;
            }
        }
    return found;
}

bool BeamSectionEditor::HitTestSide(const wxPoint& p, int& loop, int& point) const {
    double best = 7.0;
    bool found = false;
    for (std::size_t l = 0; l < loops_.size(); ++l) {
        const std::size_t n = loops_[l].size() / 2;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (j + 1) % n;
            const wxPoint a = ToPixel(loops_[l][2 * j], loops_[l][2 * j + 1]);
            const wxPoint b = ToPixel(loops_[l][2 * k], loops_[l][2 * k + 1]);
            // Ends that fall on the same pixel would give a zero length and a division by zero
            // below.
            if (a == b) continue;
            const double dx = b.x - a.x, dy = b.y - a.y;
            // Position of the foot of the perpendicular along the side, 0 at its first point and 1
            // at its second. Clamping it makes the distance count to the nearest end when the
            // pixel lies beyond the side.
            double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
            if (d <= best) {
                best = d;
                loop = static_cast<int>(l);
                point = static_cast<int>(j);
                found = true;
            }
        }
    }
    return found;
}

// Selects the point under the mouse and starts a drag. A press elsewhere keeps the selection. Only
// the grid cursor is moved, without a refill, because the rows themselves do not change.
void BeamSectionEditor::MouseDown(const wxPoint& p) {
    drawing_->SetFocus();
    int loop = 0, point = 0;
    if (!HitTestPoint(p, loop, point)) return;
    selLoop_ = loop;
    selPoint_ = point;
    const int row = PointRow(loop, point);
    const int column = grid_->GetGridCursorCol() <= 0 ? 1 : grid_->GetGridCursorCol();
    movingCursor_ = true;
    grid_->SetGridCursor(row, column);
    grid_->MakeCellVisible(row, column);
    movingCursor_ = false;
    drawing_->Refresh();
    dragging_ = true;
    // Stays false for a plain click, so that MouseUp then repaints without reporting an edit.
    moved_ = false;
    // With the capture the drag goes on outside the panel and still gets its button release.
    drawing_->CaptureMouse();
}

// Changes only loops_ and the two grid cells. The outline of source_, the report and valid_ keep
// their values from before the drag until ApplyEdit runs at its end.
void BeamSectionEditor::MouseMove(const wxPoint& p) {
    if (!dragging_ || PointRow(selLoop_, selPoint_) < 0) return;
    double x = 0.0, y = 0.0;
    Snap(p, x, y);
    auto& loop = loops_[static_cast<std::size_t>(selLoop_)];
    loop[2 * static_cast<std::size_t>(selPoint_)] = x;
    loop[2 * static_cast<std::size_t>(selPoint_) + 1] = y;
    moved_ = true;
    const int row = PointRow(selLoop_, selPoint_);
    grid_->SetCellValue(row, 1, Format("%.10g", x));
    grid_->SetCellValue(row, 2, Format("%.10g", y));
    drawing_->Refresh();
}

void BeamSectionEditor::MouseUp() {
    if (!dragging_) return;
    // Cleared before ApplyEdit, so the repaint it requests fits the view again and shows the
    // centroid and shear centre.
    dragging_ = false;
    if (drawing_->HasCapture()) drawing_->ReleaseMouse();
    if (moved_)
        ApplyEdit(true);
    else
        drawing_->Refresh();
}

void BeamSectionEditor::DoubleClick(const wxPoint& p) {
    int loop = 0, point = 0;
    // A point takes precedence over the sides that meet in it, so a double click on a corner adds
    // no second point there.
    if (HitTestPoint(p, loop, point)) return;
    if (!HitTestSide(p, loop, point)) return;
    double x = 0.0, y = 0.0;
    // The new point takes the snapped mouse position, not the nearest place on the side, so the
    // side may bend slightly.
    Snap(p, x, y);
    auto& l = loops_[static_cast<std::size_t>(loop)];
    l.insert(l.begin() + 2 * point + 2, {x, y});
    selLoop_ = loop;
    selPoint_ = point + 1;
    FillPointGrid();
    ApplyEdit(true);
}

void BeamSectionEditor::RightDown(const wxPoint& p) {
    int loop = 0, point = 0;
    if (!HitTestPoint(p, loop, point)) return;
    selLoop_ = loop;
    selPoint_ = point;
    // Deleting works on the selection, so the point that was hit is selected first. If the loop
    // has only three points, it stays selected and the message appears.
    DeleteSelectedPoint();
}

// ---- Painting ---------------------------------------------------------------------

void BeamSectionEditor::Paint() {
    wxAutoBufferedPaintDC dc(drawing_);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    dc.SetBackground(wxBrush(window));
    dc.Clear();
    // Weighted brightness of the window colour from 0 to 1; below one half the lighter drawing
    // colours are used. A window of (32, 32, 32) gives about 0.13 and counts as dark.
    const bool dark = (0.299 * window.Red() + 0.587 * window.Green() + 0.114 * window.Blue()) / 255.0 < 0.5;
    // Declared after dc and therefore destroyed before it, so the context finishes its drawing
    // before the buffer is copied to the screen.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    // Has to come before the first ToPixel. Fitting during a drag would rescale the section under
    // the mouse and make the dragged point run away.
    if (!dragging_) FitView();
    const wxSize size = drawing_->GetClientSize();
    const int w = size.x, h = size.y;
    const wxPoint node = ToPixel(0.0, 0.0);
    const wxFont small(wxFontInfo(8));

    const wxColour axes = dark ? wxColour(110, 110, 110) : wxColour(170, 170, 170);
    gc->SetPen(wxPen(axes, 1));
    gc->StrokeLine(0, node.y, w, node.y);
    gc->StrokeLine(node.x, 0, node.x, h);
    gc->SetFont(small, axes);
    gc->DrawText("X", w - 12, node.y + 2);
    gc->DrawText("Y", node.x + 4, 2);

    const wxColour outlineColour = !valid_ ? wxColour(200, 40, 40) : dark ? wxColour(150, 190, 240) : wxColour(30, 80, 150);
    if (!loops_.empty()) {
        wxGraphicsPath path = gc->CreatePath();
        for (const auto& loop : loops_) {
            if (loop.size() < 2) continue;
            const wxPoint first = ToPixel(loop[0], loop[1]);
            path.MoveToPoint(first.x, first.y);
            for (std::size_t i = 2; i + 1 < loop.size(); i += 2) {
                const wxPoint q = ToPixel(loop[i], loop[i + 1]);
                path.AddLineToPoint(q.x, q.y);
            }
            path.CloseSubpath();
        }
        const wxColour fill = !valid_ ? wxColour(220, 120, 120, 120)
                              : dark  ? wxColour(70, 110, 160, 150)
                                      : wxColour(120, 170, 230, 150);
        gc->SetBrush(wxBrush(fill));
        // Under the odd-even rule an area inside both the outer loop and a hole stays unfilled,
        // whichever way round the points of either loop run.
        gc->FillPath(path, wxODDEVEN_RULE);
        gc->SetPen(wxPen(outlineColour, 2));
        gc->StrokePath(path);
    }
    for (std::size_t l = 0; l < loops_.size(); ++l)
        for (std::size_t i = 0; i + 1 < loops_[l].size(); i += 2) {
            const bool selected = static_cast<int>(l) == selLoop_ && static_cast<int>(i / 2) == selPoint_;
            const wxPoint q = ToPixel(loops_[l][i], loops_[l][i + 1]);
            const wxColour orange(240, 140, 20);
            gc->SetPen(wxPen(selected ? orange : outlineColour, 1));
            gc->SetBrush(wxBrush(selected ? orange : window));
            gc->DrawRectangle(q.x - 4, q.y - 4, 8, 8);
        }
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(text));
    gc->DrawEllipse(node.x - 2.5, node.y - 2.5, 5, 5);

    // A drag does not recompute properties_, so these marks would sit at their old places while
    // the outline changes.
    if (valid_ && !dragging_) {
        const wxColour red(220, 60, 60);
        const wxPoint c = ToPixel(properties_.centroid[0], properties_.centroid[1]);
        const double theta = properties_.principalAngle;
        // Axes that are not turned would only run parallel to the X and Y lines, so they are left
        // out.
        if (std::abs(theta) > 1e-6) {
            wxPen dash(red, 1, wxPENSTYLE_SHORT_DASH);
            gc->SetPen(dash);
            const double L = std::min(w, h) / 4.0;
            // The angle is in radians and counted from X towards Y. As pixel y grows downwards,
            // the sine terms take the opposite sign to the model. The second line is the first one
            // turned by 90 degrees.
            gc->StrokeLine(c.x - L * std::cos(theta), c.y + L * std::sin(theta), c.x + L * std::cos(theta),
                           c.y - L * std::sin(theta));
            gc->StrokeLine(c.x + L * std::sin(theta), c.y + L * std::cos(theta), c.x - L * std::sin(theta),
                           c.y - L * std::cos(theta));
        }
        gc->SetPen(wxPen(red, 2));
        gc->StrokeLine(c.x - 6, c.y, c.x + 6, c.y);
        gc->StrokeLine(c.x, c.y - 6, c.x, c.y + 6);
        const wxColour green(40, 160, 70);
        const wxPoint s = ToPixel(properties_.shearCenter[0], properties_.shearCenter[1]);
        gc->SetPen(wxPen(green, 2));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->DrawEllipse(s.x - 5, s.y - 5, 10, 10);
        double tw = 0, th = 0;
        gc->SetFont(small, red);
        gc->GetTextExtent("+ centroid", &tw, &th);
        // The legend stands in the two bottom text rows, placed by the measured text height so
        // that it does not depend on the font.
        gc->DrawText("+ centroid", 6, h - 2 * th - 4);
        gc->SetFont(small, green);
        gc->DrawText("o shear center", 6, h - th - 2);
    }
    gc->SetFont(small, text);
    gc->DrawText("node", node.x + 5, node.y + 3);
}

}  // namespace gui::items
