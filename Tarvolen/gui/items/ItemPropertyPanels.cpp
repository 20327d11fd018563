/*
 * Builds the wxWidgets property panel for a model item and writes the user's edits straight into
 * that item's record. CreateModelItemPanel chooses the builder from the item's type; plain kinds
 * are laid out by free functions as labelled rows, while row lists and multi-point constraints get
 * window classes that leave the rules to a logic object (RowGrid, MpcPanel). An edit runs from a
 * control event to a commit, choose or accept call that reports whether something changed, and the
 * item's onChanged callback follows the change. Controls and handlers keep references into the
 * item and its record, so the item must outlive its panel.
 */
#include "items/ItemPropertyPanels.h"

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "forms/OperationForm.h"
#include "items/BeamSectionEditor.h"
#include "items/ModelItemEditing.h"
#include "items/ModelItemPanels.h"
#include "items/ModelItems.h"
#include "shell/MessageBoxes.h"
#include "trees/TreePanelBase.h"
#include "views/PickSession.h"

namespace gui::items {

namespace {

// An item may have no listener, so the callback is tested first. Callers store the new value
// before they call this, so that a listener reads the record as edited.
void Notify(ModelItem& item) {
    if (item.onChanged) item.onChanged();
}

// A number field: remembers the text it was last given, so that leaving it
// unchanged commits nothing.
class NumberField : public wxTextCtrl {
public:
    // The value is held by reference and edited in place. shown_ is read back from the control,
    // which works because the text control base is constructed before the members. A width of -1
    // leaves the width to wxWidgets.
    NumberField(wxWindow* parent, double& value, ModelItem& item, int width = -1)
        : wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(ModelFieldText(value)), wxDefaultPosition,
                     wxSize(width, -1), wxTE_PROCESS_ENTER),
          value_(value),
          item_(item),
          shown_(GetValue().utf8_string()) {
        // Enter reaches this handler only because of wxTE_PROCESS_ENTER in the constructor's
        // style. When the field loses focus after an accepted Enter, the text already equals
        // shown_ and nothing is committed twice.
        Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Commit(); });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            Commit();
            // The native control needs the focus event as well; without Skip() it would not finish
            // its own focus handling, such as the caret.
            e.Skip();
        });
    }
    // Hands the typed text, the last known text and the target to CommitNumberField. On false the
    // typed text stays in the field, shown_ is not advanced here and the item is not notified.
    void Commit() {
        const std::string text = GetValue().utf8_string();
        if (!CommitNumberField(text, shown_, value_)) return;
        shown_ = text;
        Notify(item_);
    }
    // Shows the stored value anew (without a text event).
    void ShowValue() {
        // The orthotropic constants have a wxEVT_TEXT handler that reads all nine fields, so an
        // event from here would run it while some fields still show old values.
        ChangeValue(wxString::FromUTF8(ModelFieldText(value_)));
        // Moves the baseline along with the display; otherwise the next focus loss would take the
        // refreshed text for an edit by the user.
        shown_ = GetValue().utf8_string();
    }

private:
    // Refers to a number inside the item's record, not to a copy, so the record must not be moved
    // or destroyed while the field exists.
    double& value_;
    ModelItem& item_;
    std::string shown_;
};

wxStaticText* Label(wxWindow* parent, const char* text) {
    return new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text));
}

// A static box with a two-column grid whose second column grows.
struct Box {
    // The pointers are not owned here: the sizers belong to the panel's sizer tree and parent is
    // the static box window. Controls placed in the box are created as children of parent, as
    // wxWidgets expects for a static box sizer.
    wxStaticBoxSizer* box;
    wxFlexGridSizer* grid;
    wxWindow* parent;
};

// The grid is only the first entry of the vertical box, so callers can add more below it through
// box.box, as the material panel does with its checkbox, constants and warning. The box is
// attached to top at once, and rows may be added afterwards.
Box MakeBox(wxPanel* panel, wxSizer* top, const char* title, int proportion = 0) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, wxString::FromUTF8(title));
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    top->Add(box, proportion, wxEXPAND | wxALL, 4);
    return {box, grid, box->GetStaticBox()};
}

// Adds exactly two cells, which keeps the two-column grid aligned. A row without a caption still
// needs an empty label, or every later row would shift by one cell.
void AddRow(Box& box, wxWindow* label, wxWindow* control) {
    box.grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    box.grid->Add(control, 1, wxEXPAND | wxRIGHT, 4);
}

// Same row for several controls side by side; the grid takes ownership of the sizer passed in.
void AddRow(Box& box, wxWindow* label, wxSizer* controls) {
    box.grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    box.grid->Add(controls, 1, wxEXPAND | wxRIGHT, 4);
}

// Names are added in the order of choice.names, so a position in the control is the same position
// in the RecordChoice. Handlers rely on this when they pass GetSelection() to Choose().
wxChoice* RecordChoiceControl(wxWindow* parent, const RecordChoice& choice, int selectedId) {
    wxArrayString names;
    for (const std::string& name : choice.names) names.Add(wxString::FromUTF8(name));
    auto* control = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    control->SetSelection(choice.PositionOf(selectedId));
    return control;
}

// Lays the panel and the scrolled property area around it out again.
void Relayout(wxPanel* panel) { RelayoutInScrolledArea(panel); }

// ---- Picking --------------------------------------------------------------------

// A choice of every set of a kind with its Pick button, bound to a record's
// set id; choosing or picking notifies. The picker lives as long as its choice.
wxSizer* SetChoiceRow(wxWindow* parent, PickTarget target, const NamedSetMap& sets, int& setId, ModelItem& item) {
    auto picker = std::make_shared<SetChoicePicker>(parent, target, sets, setId, [&item] { Notify(item); }, nullptr,
                                                    std::string(), std::string(), INT_MAX);
    return picker->CreateControls();
}

// What the model item panels take of a pick in the 3D views.
PickedEntities PickedFrom(const PickResult& result) {
    // Copies ids, faces and set id whatever the pick was for. The receiving AcceptPick,
    // AcceptMasterPick or AcceptSlavePick is given the pick target as well, to tell which part
    // counts.
    PickedEntities picked;
    picked.elements = result.ids;
    for (const PickedEntity& face : result.faces) picked.faces.push_back({face.kind, face.element, face.face});
    picked.setId = result.setId;
    return picked;
}

// ---- Material ---------------------------------------------------------------------

wxPanel* MaterialPanel(wxWindow* parent, ModelItemCreateMaterial& item) {
    // The controls for both material models are created up front and the visibility handler below
    // switches between them, so toggling the checkbox never rebuilds the panel. Density is in
    // neither group and stays visible.
    MaterialDef& record = item.record;
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Material Properties");
    auto* eLabel = Label(box.parent, "Young's Modulus");
    auto* eField = new NumberField(box.parent, record.youngsModulus, item);
    auto* nuLabel = Label(box.parent, "Poisson's Ratio");
    auto* nuField = new NumberField(box.parent, record.poissonsRatio, item);
    AddRow(box, eLabel, eField);
    AddRow(box, nuLabel, nuField);
    AddRow(box, Label(box.parent, "Density"), new NumberField(box.parent, record.density, item));

    auto* orthotropic = new wxCheckBox(box.parent, wxID_ANY, "Orthotropic");
    orthotropic->SetValue(record.orthotropic);
    orthotropic->SetToolTip(
        "Nine elastic constants in the material axes 1, 2, 3, which each structure takes from its Material Axes.");
    box.box->Add(orthotropic, 0, wxALL, 4);

    auto* constants = new wxFlexGridSizer(4, 4, 4);
    // Column 0 holds the row captions and keeps its width; the three value columns share the
    // remaining space.
    for (int c = 1; c <= 3; ++c) constants->AddGrowableCol(c);
    // Shared because the handlers below run long after this function has returned and all need the
    // same nine pointers. The array does not own the fields; they are children of the static box.
    auto fields = std::make_shared<std::array<NumberField*, 9>>();
    const char* headers[2][3] = {{"1", "2", "3"}, {"12", "13", "23"}};
    const char* rowLabels[3] = {"Young's", "Poisson's", "Shear"};
    // Young's moduli get the header 1, 2, 3 and Poisson's ratios the header 12, 13, 23. The shear
    // row has no header of its own, as it uses the same order as the row above. Each header line
    // starts with an empty label to fill the caption column.
    for (int r = 0; r < 3; ++r) {
        if (r < 2) {
            constants->Add(Label(box.parent, ""));
            for (const char* h : headers[r]) constants->Add(Label(box.parent, h), 0, wxALIGN_CENTER);
        }
        constants->Add(Label(box.parent, rowLabels[r]), 0, wxALIGN_CENTER_VERTICAL);
        for (int c = 0; c < 3; ++c) {
            // Constants are stored row by row: the shear value for 13 has r = 2 and c = 1 and so
            // lands at index 3 * 2 + 1 = 7. The same index is used for the fields array.
            auto* field = new NumberField(box.parent, record.orthotropicConstants[3 * r + c], item, 60);
            (*fields)[static_cast<std::size_t>(3 * r + c)] = field;
            constants->Add(field, 1, wxEXPAND);
        }
    }
    box.box->Add(constants, 0, wxEXPAND | wxALL, 4);
    auto* warning = new wxStaticText(box.parent, wxID_ANY, kUnstableMaterialWarning);
    warning->SetForegroundColour(wxColour(192, 0, 0));
    // A static text does not wrap by itself, so the long warning would otherwise widen the whole
    // panel.
    warning->Wrap(panel->FromDIP(260));
    box.box->Add(warning, 0, wxALL, 4);
    panel->SetSizer(top);

    auto validate = [panel, &record, fields, warning] {
        // Reads the text in the fields rather than only the record, so the warning follows the
        // typing before anything is committed.
        std::array<std::string, 9> texts;
        for (std::size_t i = 0; i < 9; ++i) texts[i] = (*fields)[i]->GetValue().utf8_string();
        const bool show = UnstableMaterialWarningShown(record, texts);
        // Runs on every keystroke, so the costly relayout is done only when the warning appears or
        // disappears. IsShown() is the label's own flag, so this also works before the panel is on
        // screen.
        if (show == warning->IsShown()) return;
        warning->Show(show);
        Relayout(panel);
    };
    auto visibility = [=, &record] {
        // Labels are hidden together with their fields; a grid row closes up only when all its
        // cells are hidden. The casts give the initializer list a single element type.
        for (wxWindow* w : {static_cast<wxWindow*>(eLabel), static_cast<wxWindow*>(eField),
                            static_cast<wxWindow*>(nuLabel), static_cast<wxWindow*>(nuField)})
            w->Show(!record.orthotropic);
        // The recursive form is needed because the constants sit in a nested sizer, whose fields
        // and labels must all be switched.
        box.box->Show(constants, record.orthotropic, true);
        // Starts from a known hidden state, then lets validate() bring the warning back if the
        // current mode and texts call for it. The relayout afterwards is still needed, since
        // validate() skips its own when the warning stays hidden.
        warning->Hide();
        validate();
        Relayout(panel);
    };
    for (NumberField* field : *fields)
        field->Bind(wxEVT_TEXT, [validate](wxCommandEvent& e) {
            validate();
            e.Skip();
        });
    orthotropic->Bind(wxEVT_CHECKBOX, [=, &item, &record](wxCommandEvent&) {
        // A true result means the fields must show the record's constants anew. This has to happen
        // before visibility(), because the validation there reads the texts of the fields. The
        // item is notified either way, since this handler runs only when the user toggles the box.
        if (SetOrthotropic(record, orthotropic->GetValue()))
            for (NumberField* field : *fields) field->ShowValue();
        visibility();
        Notify(item);
    });
    // Must come after SetSizer, as it lays the panel out, and before Fit, so that the size counts
    // only the controls of the current mode.
    visibility();
    panel->Fit();
    return panel;
}

// ---- Properties ---------------------------------------------------------------------

template <class Item>
void AddMaterialRow(Box& box, Item& item, const ProjectData& project) {
    // A template because each property record has its own materialId member. The list is taken
    // once, when the panel is built, and the handler keeps that same RecordChoice, so positions in
    // the control go on matching its entries.
    auto choice = std::make_shared<RecordChoice>(MaterialChoice(project));
    wxChoice* control = RecordChoiceControl(box.parent, *choice, item.record.materialId);
    control->Bind(wxEVT_CHOICE, [choice, control, &item](wxCommandEvent&) {
        // Choose() is given the position and the id to update; a false result means there is
        // nothing to report.
        if (choice->Choose(control->GetSelection(), item.record.materialId)) Notify(item);
    });
    AddRow(box, Label(box.parent, "Material"), control);
}

wxPanel* ShellPropertyPanel(wxWindow* parent, ModelItemCreateShellProperty& item, const ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Shell Property");
    AddMaterialRow(box, item, project);
    AddRow(box, Label(box.parent, "Thickness"), new NumberField(box.parent, item.record.thickness, item));
    panel->SetSizerAndFit(top);
    return panel;
}

wxPanel* SolidPropertyPanel(wxWindow* parent, ModelItemCreateSolidProperty& item, const ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Solid Property");
    AddMaterialRow(box, item, project);
    panel->SetSizerAndFit(top);
    return panel;
}

wxPanel* BeamPropertyPanel(wxWindow* parent, ModelItemCreateBeamProperty& item, const ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Beam Property");
    AddMaterialRow(box, item, project);
    auto* section = new wxStaticBoxSizer(wxVERTICAL, panel, "Cross Section");
    // The editor gets the outline through a callback that returns its address in the record, so
    // its edits need no copying back. The second callback reports them.
    auto* editor = new BeamSectionEditor(
        section->GetStaticBox(), [&item] { return &item.record.outline; }, [&item] { Notify(item); });
    section->Add(editor, 1, wxEXPAND);
    // Proportion 1 gives spare height to the cross section, while the property box above keeps its
    // natural height.
    top->Add(section, 1, wxEXPAND | wxALL, 4);
    panel->SetSizerAndFit(top);
    return panel;
}

// ---- Structures -------------------------------------------------------------------

// The fields a structure's material axes rows edit, by row kind.
struct AxesValues {
    // A null pointer means the structure has no such value. Shells pass firstDirection and angle,
    // solids firstDirection and inPlaneVector, beams only angle. The two directions point to
    // arrays, angle to a single number.
    double* firstDirection = nullptr;
    double* inPlaneVector = nullptr;
    double* angle = nullptr;
};

// Shared by shell, solid and beam structures. The caller passes references to the record's own
// propertyId and setId, so choices are written there directly; kind selects both the list of
// properties and the way the material is looked up. upVector is null where the structure has no
// such direction.
wxPanel* StructurePanel(wxWindow* parent, ModelItem& item, ProjectData& project, const char* title, int kind,
                        int& propertyId, int& setId, int pickTarget, const NamedSetMap& sets, double* upVector,
                        AxesValues axes) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    forms::HoldMeshDocument(panel, project);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, title);
    auto choice = std::make_shared<RecordChoice>(PropertyChoice(project, kind));
    wxChoice* property = RecordChoiceControl(box.parent, *choice, propertyId);
    AddRow(box, Label(box.parent, "Property"), property);
    AddRow(box, Label(box.parent, "Element Set"),
           SetChoiceRow(box.parent, static_cast<PickTarget>(pickTarget), sets, setId, item));
    if (upVector) {
        const char* names[3] = {"Up Vector X", "Up Vector Y", "Up Vector Z"};
        for (int i = 0; i < 3; ++i) {
            auto* field = new NumberField(box.parent, upVector[i], item);
            field->SetToolTip(
                "Direction the vertical (Y) axis of the cross section points to. It must not run along the beam "
                "elements.");
            AddRow(box, Label(box.parent, names[i]), field);
        }
    }
    // Collects the labels, fields and units of the material axes so that showAxes can switch them
    // together.
    std::vector<wxWindow*> axesWindows;
    for (const MaterialAxesRow& row : MaterialAxesRows(axes.firstDirection, axes.inPlaneVector, axes.angle)) {
        // Picks the record array this row edits. The loop below binds a reference to values[i] for
        // each of row.fields, so a row must never come with a null pointer, and a row over the
        // single angle can have only one field.
        double* values = row.what == MaterialAxesRow::FirstDirection ? axes.firstDirection
                         : row.what == MaterialAxesRow::InPlaneVector ? axes.inPlaneVector
                                                                       : axes.angle;
        auto* label = Label(box.parent, row.label);
        label->SetToolTip(wxString::FromUTF8(row.tooltip));
        axesWindows.push_back(label);
        auto* fields = new wxBoxSizer(wxHORIZONTAL);
        for (int i = 0; i < row.fields; ++i) {
            auto* field = new NumberField(box.parent, values[i], item, 60);
            field->SetToolTip(wxString::FromUTF8(row.tooltip));
            fields->Add(field, 1, wxRIGHT, 4);
            axesWindows.push_back(field);
        }
        // An empty unit string means no unit label; the pointer itself must not be null.
        if (*row.unit) {
            auto* unit = Label(box.parent, row.unit);
            fields->Add(unit, 0, wxALIGN_CENTER_VERTICAL);
            axesWindows.push_back(unit);
        }
        AddRow(box, label, fields);
    }
    panel->SetSizer(top);
    // Goes from the property id to its material and asks whether that material calls for axes
    // rows. propertyId is captured by reference, so each run sees the property chosen at that
    // moment.
    auto showAxes = [panel, axesWindows, &project, kind, &propertyId] {
        const bool shown = MaterialAxesRowsVisible(project, StructureMaterialId(project, kind, propertyId));
        for (wxWindow* w : axesWindows) w->Show(shown);
        Relayout(panel);
    };
    property->Bind(wxEVT_CHOICE, [choice, property, &propertyId, &item, showAxes](wxCommandEvent&) {
        // Choose() has to store the new id before showAxes(), which reads it to find the material.
        // An unchanged choice leaves both layout and listeners alone.
        if (!choice->Choose(property->GetSelection(), propertyId)) return;
        showAxes();
        Notify(item);
    });
    showAxes();
    panel->Fit();
    return panel;
}

// ---- Constraint, force and pressure ------------------------------------------------------

class RowGridPanel : public wxPanel {
public:
    // Takes ownership of rows, which must not be null: the columns and cells come from it. The
    // item's type code here only affects sizes.
    RowGridPanel(wxWindow* parent, ModelItem& item, ProjectData& project, std::unique_ptr<RowGrid> rows,
                 const char* pickTooltip)
        : wxPanel(parent, wxID_ANY), item_(item), rows_(std::move(rows)) {
        (void)project;
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
        nameRow->Add(Label(this, "Name"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(item.name), wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER);
        nameRow->Add(name_, 1);
        top->Add(nameRow, 0, wxEXPAND | wxALL, 8);

        // Column widths by kind: pressure, constraint, force.
        const bool force = item.typeCode == ModelItemCreateForce::kTypeCode;
        const bool pressure = item.typeCode == ModelItemCreatePressure::kTypeCode;
        // The last alternative in each line is the constraint. It gets 110 for the first column,
        // 190 for the second and 64 for the rest, where a force gets 110, 170 and 72, and a
        // pressure 90, 200 and 90.
        const int typeWidth = pressure ? 90 : 110;
        const int selectionWidth = pressure ? 200 : force ? 170 : 190;
        const int otherWidth = pressure ? 90 : force ? 72 : 64;
        grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(-1, force ? 220 : 200));
        if (force) grid_->SetMinSize(wxSize(200, 220));
        const std::vector<std::string> columns = rows_->Columns();
        // Starts with no rows, since Fill() adds them. The grid must be created before its columns
        // can be labelled or sized.
        grid_->CreateGrid(0, static_cast<int>(columns.size()), wxGrid::wxGridSelectCells);
        grid_->SetRowLabelSize(30);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            grid_->SetColLabelValue(static_cast<int>(c), wxString::FromUTF8(columns[c]));
            const int width = c == 0 ? typeWidth : c == 1 ? selectionWidth : otherWidth;
            grid_->SetColSize(static_cast<int>(c), width);
        }
        top->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        pick_ = new wxButton(this, wxID_ANY, "Pick");
        pick_->SetToolTip(wxString::FromUTF8(pickTooltip));
        buttons->Add(pick_, 0);
        session_ = std::make_shared<PickSession>(this, pick_);
        session_->Bind([this] { Pick(); });
        buttons->AddStretchSpacer();
        auto* add = new wxButton(this, wxID_ANY, "+ Add");
        auto* remove = new wxButton(this, wxID_ANY, "- Remove");
        buttons->Add(add, 0, wxRIGHT, 4);
        buttons->Add(remove, 0);
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizer(top);

        name_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CommitName(); });
        name_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            CommitName();
            e.Skip();
        });
        // This event comes after the user's text has been put into the cell, so GetCellValue()
        // gives the new text. It reports user edits, so the SetCellValue() calls in FillRow() do
        // not lead back here.
        grid_->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
            CommitCell(e.GetRow(), e.GetCol(), grid_->GetCellValue(e.GetRow(), e.GetCol()));
        });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveRow(); });
        // Comes last because FillRow() walks the grid's columns, which must exist by then.
        Fill();
    }

    wxGrid* Grid() const { return grid_; }
    wxTextCtrl* NameField() const { return name_; }

    // Brings the grid to the row count of rows_, then rewrites every row. With 5 rows shown and 3
    // wanted it calls DeleteRows(3, 2). It does not matter which rows go, because the remaining
    // ones are filled afresh.
    void Fill() {
        const int count = rows_->RowCount();
        if (grid_->GetNumberRows() > count) grid_->DeleteRows(count, grid_->GetNumberRows() - count);
        if (grid_->GetNumberRows() < count) grid_->AppendRows(count - grid_->GetNumberRows());
        for (int r = 0; r < count; ++r) FillRow(r);
    }

    void CommitCell(int row, int column, const wxString& text) {
        if (rows_->SetCell(row, column, text.utf8_string())) Notify(item_);
        // The row is filled again even when SetCell() returns false, which replaces the typed text
        // with the stored one. One edit may also change the text, kind or choices of its
        // neighbours. The count is read anew in case the row is gone by now.
        if (row < rows_->RowCount()) FillRow(row);
    }

    // Inside this class the name hides the free AddRow helpers used by the other panels. The grid
    // is brought up to date before the item is notified.
    void AddRow() {
        rows_->AddRow();
        Fill();
        Notify(item_);
    }

    void RemoveRow() {
        // With no current cell wxGrid reports row -1, which is passed on as it is; RemoveRow() of
        // the row logic decides, and on false nothing is touched.
        const int row = grid_->GetGridCursorRow();
        if (!rows_->RemoveRow(row)) return;
        Fill();
        Notify(item_);
    }

    // RenameFromNameField decides and does the renaming through the callback. Only a refusal needs
    // work here; otherwise the text stays as typed.
    void CommitName() {
        const NameFieldOutcome outcome = RenameFromNameField(item_, name_->GetValue().utf8_string(),
                                                             [this](const std::string& n) { RenameItemAndRecord(item_, n); });
        if (outcome.kind != NameFieldOutcome::Refused) return;
        // The stored name is put back before the message appears. Opening the message takes the
        // focus and commits the field again, and that commit then sees the stored name instead of
        // the refused one.
        name_->ChangeValue(wxString::FromUTF8(item_.name));
        const wxString message = wxString::FromUTF8(outcome.message);
        // Delayed until the current event is done, since a modal box opened inside a focus handler
        // would move the focus while it is still changing. The text is captured by value because
        // outcome is gone by then.
        CallAfter([message] { gui::ShowMessage(message, kRenameModelItemTitle); });
    }

    // The Pick button while not picking (a second click ends picking).
    void Pick() {
        // RowToPick may have to add a row to have one to pick into, and reports that in added. The
        // grid must then be filled before the cursor is set, or the new row would not exist in it.
        bool added = false;
        const int row = RowToPick(*rows_, grid_->GetGridCursorRow(), added);
        if (added) {
            Fill();
            Notify(item_);
        }
        if (row < grid_->GetNumberRows()) grid_->SetGridCursor(row, 1);
        // Asked for now and kept in the handler, so AcceptPick() learns which target the pick was
        // started for along with its row.
        const int target = rows_->PickTarget(row);
        session_->Start(static_cast<PickTarget>(target), [this, row, target](const PickResult& result) {
            if (!rows_->AcceptPick(row, target, PickedFrom(result))) return;
            Fill();
            Notify(item_);
        });
    }

private:
    // Editors are set anew at each fill because a cell's kind and choices can differ after an
    // edit. The Check kind is tested first, so it wins over a list of choices. The grid takes
    // ownership of each editor and renderer.
    void FillRow(int r) {
        for (int c = 0; c < grid_->GetNumberCols(); ++c) {
            grid_->SetCellValue(r, c, wxString::FromUTF8(rows_->CellText(r, c)));
            const std::vector<std::string> choices = rows_->CellChoices(r, c);
            if (rows_->CellKind(r, c) == GridCellKind::Check) {
                grid_->SetCellEditor(r, c, new wxGridCellBoolEditor);
                grid_->SetCellRenderer(r, c, new wxGridCellBoolRenderer);
                grid_->SetCellAlignment(r, c, wxALIGN_CENTRE, wxALIGN_CENTRE);
            } else if (!choices.empty()) {
                wxArrayString list;
                for (const std::string& s : choices) list.Add(wxString::FromUTF8(s));
                // The second argument allows other text than the listed choices. Column 0 passes
                // false and accepts only its list; the other columns can also be typed into.
                grid_->SetCellEditor(r, c, new wxGridCellChoiceEditor(list, c != 0));
            } else {
                grid_->SetCellEditor(r, c, new wxGridCellTextEditor);
            }
        }
    }

    ModelItem& item_;
    // Holds the rules and reads the cell texts. Its row numbers match those of the grid only after
    // Fill(), so a change in the number of rows must be followed by one.
    std::unique_ptr<RowGrid> rows_;
    wxTextCtrl* name_ = nullptr;
    wxGrid* grid_ = nullptr;
    wxButton* pick_ = nullptr;
    std::shared_ptr<PickSession> session_;
};

// ---- Gravity and boundary ----------------------------------------------------------

wxPanel* GravityPanel(wxWindow* parent, ModelItemCreateGravity& item) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Acceleration Vector Components");
    const char* names[3] = {"X", "Y", "Z"};
    // Labels and values share the index: "Y" is names[1] and edits acceleration[1].
    for (int i = 0; i < 3; ++i)
        AddRow(box, Label(box.parent, names[i]), new NumberField(box.parent, item.record.acceleration[i], item));
    panel->SetSizerAndFit(top);
    return panel;
}

wxPanel* BoundaryPanel(wxWindow* parent, ModelItemCreateBoundary& item, ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    forms::HoldMeshDocument(panel, project);
    auto* top = new wxBoxSizer(wxVERTICAL);
    Box box = MakeBox(panel, top, "Boundary Properties");
    AddRow(box, Label(box.parent, "Face Set"),
           SetChoiceRow(box.parent, PickTarget::FaceSet, std::as_const(project).Mesh().faceSets, item.record.faceSetId,
                        item));
    panel->SetSizerAndFit(top);
    return panel;
}

// ---- Multi-point constraint --------------------------------------------------------

class MpcPanelWindow : public wxPanel {
public:
    // logic_ works on the item's own record, so the window keeps no copy of the values. The two
    // set choices are created empty, and ShowRecord() fills them at the end.
    MpcPanelWindow(wxWindow* parent, ModelItemCreateMpc& item, ProjectData& project)
        : wxPanel(parent, wxID_ANY), item_(item), logic_(item.record, project) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        Box box = MakeBox(this, top, "Multi Point Constraint Properties");
        wxWindow* p = box.parent;
        // Generic so that it takes each of the fixed lists whatever its length. The position in
        // the list is what logic_ returns as a selection and what its Choose functions are given
        // back.
        auto choiceOf = [p](const auto& entries, int selection) {
            wxArrayString list;
            for (const char* e : entries) list.Add(wxString::FromUTF8(e));
            auto* c = new wxChoice(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, list);
            c->SetSelection(selection);
            return c;
        };
        type_ = choiceOf(MpcPanel::kTypes, logic_.TypeSelection());
        AddRow(box, Label(p, "Type"), type_);
        masterFrom_ = choiceOf(MpcPanel::kMasterFrom, logic_.MasterFromSelection());
        AddRow(box, Label(p, "Master Node From"), masterFrom_);
        auto* masterRow = new wxBoxSizer(wxHORIZONTAL);
        masterNode_ = new wxTextCtrl(p, wxID_ANY, wxString::FromUTF8(logic_.MasterNodeText()), wxDefaultPosition,
                                     wxDefaultSize, wxTE_PROCESS_ENTER);
        masterSet_ = new wxChoice(p, wxID_ANY);
        // The node text and the set choice share one row, and ShowRecord() shows just one of them
        // at a time.
        masterRow->Add(masterNode_, 1, wxEXPAND);
        masterRow->Add(masterSet_, 1, wxEXPAND);
        auto* masterPick = new wxButton(p, wxID_ANY, "Pick", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        masterPick->SetToolTip("Pick the master node (or its single-vertex set) in the 3D view");
        masterRow->Add(masterPick, 0, wxLEFT, 4);
        masterSession_ = std::make_shared<PickSession>(this, masterPick);
        masterSession_->Bind([this] { PickMaster(); });
        AddRow(box, Label(p, "Master Node"), masterRow);
        slavesFrom_ = choiceOf(MpcPanel::kSlavesFrom, logic_.SlavesFromSelection());
        AddRow(box, Label(p, "Slave Nodes From"), slavesFrom_);
        auto* slaveRow = new wxBoxSizer(wxHORIZONTAL);
        slaveSet_ = new wxChoice(p, wxID_ANY);
        slaveRow->Add(slaveSet_, 1, wxEXPAND);
        auto* slavePick = new wxButton(p, wxID_ANY, "Pick", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        slavePick->SetToolTip("Pick the set of the slave nodes in the 3D view");
        slaveRow->Add(slavePick, 0, wxLEFT, 4);
        slaveSession_ = std::make_shared<PickSession>(this, slavePick);
        slaveSession_->Bind([this] {
            // Read at the click, so the choices made up to then count, and handed back with the
            // result so that the pick is judged by the target it was started for.
            const int target = logic_.SlavePickTarget();
            slaveSession_->Start(static_cast<PickTarget>(target), [this, target](const PickResult& result) {
                if (logic_.AcceptSlavePick(target, PickedFrom(result))) Changed();
            });
        });
        AddRow(box, Label(p, "Slave Set"), slaveRow);
        tie_ = new wxCheckBox(p, wxID_ANY, "Tie rotations of the slave nodes");
        tie_->SetValue(item.record.tieRotations);
        // The empty label fills the caption column so that the checkbox lands under the other
        // controls.
        AddRow(box, Label(p, ""), tie_);
        SetSizer(top);

        type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Handle(logic_.ChooseType(type_->GetSelection())); });
        masterFrom_->Bind(wxEVT_CHOICE,
                          [this](wxCommandEvent&) { Handle(logic_.ChooseMasterFrom(masterFrom_->GetSelection())); });
        masterNode_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CommitMasterNode(); });
        masterNode_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            CommitMasterNode();
            e.Skip();
        });
        masterSet_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            Handle(logic_.ChooseSingleVertexSet(masterSet_->GetSelection()));
        });
        slavesFrom_->Bind(wxEVT_CHOICE,
                          [this](wxCommandEvent&) { Handle(logic_.ChooseSlavesFrom(slavesFrom_->GetSelection())); });
        slaveSet_->Bind(wxEVT_CHOICE,
                        [this](wxCommandEvent&) { Handle(logic_.ChooseSlaveSet(slaveSet_->GetSelection())); });
        tie_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Handle(logic_.SetTieRotations(tie_->GetValue())); });
        // Sets which master control is visible and needs the sizer to be in place; Fit() then
        // measures the panel without the hidden one.
        ShowRecord();
        Fit();
    }

private:
    // Rebuilds the list each time, so the entries follow the sets that logic_ reports now.
    // Clearing drops the selection, so it is set last; -1 leaves nothing selected.
    static void FillChoice(wxChoice* control, const RecordChoice& choice, int selection) {
        control->Clear();
        for (const std::string& name : choice.names) control->Append(wxString::FromUTF8(name));
        control->SetSelection(selection);
    }

    // Node mode picks one node; set mode picks only sets of exactly one vertex.
    void PickMaster() {
        const int target = logic_.MasterPickTarget();
        // Stays empty unless the target is a vertex set.
        PickSetFilter filter;
        if (target == PickTargetCode::VertexSet)
            filter = [this](std::int32_t id, const NamedSet&) { return logic_.IsSingleVertexSet(id); };
        masterSession_->Start(
            static_cast<PickTarget>(target),
            [this, target](const PickResult& result) {
                if (logic_.AcceptMasterPick(target, PickedFrom(result))) Changed();
            },
            filter);
    }

    // The typed text stays as typed, also when no vertex bears the ID.
    void CommitMasterNode() {
        // Order matters here. The text is remembered before the commit and the resulting node
        // after it, and both must be set before Handle(), because the refresh it may start
        // compares them to decide whether to keep the typed text. If nothing changed, the field is
        // not touched at all.
        const wxString typed = masterNode_->GetValue();
        if (typed.utf8_string() == logic_.MasterNodeText()) return;
        typedMaster_ = typed;
        const bool changed = logic_.CommitMasterNodeText(typed.utf8_string());
        typedMasterNode_ = item_.record.masterNode;
        Handle(changed);
    }

    void Handle(bool changed) {
        if (changed) Changed();
    }

    // Redraws the whole panel, because one choice can affect other controls, such as which master
    // control is visible or whether rotations can be tied. The listener is told after that.
    void Changed() {
        ShowRecord();
        Notify(item_);
    }

    // Shows the record.
    void ShowRecord() {
        type_->SetSelection(logic_.TypeSelection());
        masterFrom_->SetSelection(logic_.MasterFromSelection());
        // Typed text survives a refresh as long as the record still holds the node it gave. If it
        // gave node 7, ticking the checkbox keeps it, while picking node 9 makes the ids differ
        // and the field shows the text from logic_. An emptied field is not kept.
        const bool keepTyped = !typedMaster_.empty() && item_.record.masterNode == typedMasterNode_;
        masterNode_->ChangeValue(keepTyped ? typedMaster_ : wxString::FromUTF8(logic_.MasterNodeText()));
        FillChoice(masterSet_, logic_.SingleVertexSets(), logic_.SingleVertexSetSelection());
        masterNode_->Show(logic_.NodeMode());
        masterSet_->Show(!logic_.NodeMode());
        slavesFrom_->SetSelection(logic_.SlavesFromSelection());
        FillChoice(slaveSet_, logic_.SlaveSets(), logic_.SlaveSetSelection());
        tie_->SetValue(item_.record.tieRotations);
        tie_->Enable(logic_.TieRotationsEnabled());
        Relayout(this);
    }

    ModelItemCreateMpc& item_;
    MpcPanel logic_;
    wxChoice* type_ = nullptr;
    wxChoice* masterFrom_ = nullptr;
    wxTextCtrl* masterNode_ = nullptr;
    wxChoice* masterSet_ = nullptr;
    wxChoice* slavesFrom_ = nullptr;
    wxChoice* slaveSet_ = nullptr;
    wxCheckBox* tie_ = nullptr;
    std::shared_ptr<PickSession> masterSession_;
    std::shared_ptr<PickSession> slaveSession_;
    // The master node text as last typed and the node it gave.
    wxString typedMaster_;
    // The start value has no effect, because keepTyped first requires typedMaster_ to be
    // non-empty.
    std::int32_t typedMasterNode_ = -1;
};

}  // namespace

// Gives an existing text control the commit behaviour of NumberField. The field must already show
// the value, since its present text is taken as the unedited state, and value and item must
// outlive the field. Enter is reported only if the control was created with wxTE_PROCESS_ENTER.
void BindNumberField(wxTextCtrl* field, double& value, ModelItem& item) {
    // Shared because the commit lambda is copied into both handlers. With a string in each copy, a
    // commit by Enter would not be known to the focus handler, which would commit the same text
    // again.
    auto shown = std::make_shared<std::string>(field->GetValue().utf8_string());
    auto commit = [field, &value, &item, shown] {
        const std::string text = field->GetValue().utf8_string();
        if (!CommitNumberField(text, *shown, value)) return;
        *shown = text;
        Notify(item);
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        commit();
        e.Skip();
    });
}

// Returns a new panel that belongs to parent, or null when the item has no property panel, so
// callers must test the result. The tests run in turn and the first match wins.
wxPanel* CreateModelItemPanel(wxWindow* parent, ModelItem& item, ProjectData& project) {
    // Asks for the mesh through the const project, as building a panel only reads its set maps.
    const MeshData& mesh = std::as_const(project).Mesh();
    if (auto* material = dynamic_cast<ModelItemCreateMaterial*>(&item)) return MaterialPanel(parent, *material);
    if (auto* shell = dynamic_cast<ModelItemCreateShellProperty*>(&item)) return ShellPropertyPanel(parent, *shell, project);
    if (auto* solid = dynamic_cast<ModelItemCreateSolidProperty*>(&item)) return SolidPropertyPanel(parent, *solid, project);
    if (auto* beam = dynamic_cast<ModelItemCreateBeamProperty*>(&item)) return BeamPropertyPanel(parent, *beam, project);
    if (auto* s = dynamic_cast<ModelItemCreateShellStructure*>(&item)) {
        ShellStructureDef& r = s->record;
        // The ids are passed by reference and the directions as pointers into the record, so
        // StructurePanel needs no knowledge of the record's type.
        return StructurePanel(parent, item, project, "Shell Structure Properties", DefinitionKind::ShellStructure,
                              r.shellPropertyId, r.surfaceSetId, PickTargetCode::SurfaceSet, mesh.surfaceSets, nullptr,
                              {r.referenceDirection, nullptr, &r.materialAngle});
    }
    if (auto* s = dynamic_cast<ModelItemCreateSolidStructure*>(&item)) {
        SolidStructureDef& r = s->record;
        return StructurePanel(parent, item, project, "Solid Structure Properties", DefinitionKind::SolidStructure,
                              r.solidPropertyId, r.volumeSetId, PickTargetCode::VolumeSet, mesh.volumeSets, nullptr,
                              {r.materialAxis1, r.inPlaneVector, nullptr});
    }
    if (auto* s = dynamic_cast<ModelItemCreateBeamStructure*>(&item)) {
        BeamStructureDef& r = s->record;
        // Only beams pass an up vector, which makes the three extra rows appear; their material
        // axes come down to the angle.
        return StructurePanel(parent, item, project, "Beam Structure Properties", DefinitionKind::BeamStructure,
                              r.beamPropertyId, r.lineSetId, PickTargetCode::LineSet, mesh.lineSets,
                              r.sectionYDirection, {nullptr, nullptr, &r.materialAngle});
    }
    // These kinds share one panel class, so the type code is enough here and MakeRowGrid supplies
    // what differs between them.
    if (item.typeCode == ModelItemCreateConstraint::kTypeCode || item.typeCode == ModelItemCreateForce::kTypeCode ||
        item.typeCode == ModelItemCreatePressure::kTypeCode) {
        std::unique_ptr<RowGrid> rows = MakeRowGrid(item, project);
        // RowGridPanel uses its rows at once in the constructor, so a missing row grid has to end
        // here.
        if (!rows) return nullptr;
        const char* tooltip = item.typeCode == ModelItemCreatePressure::kTypeCode
                                  ? "Pick the surface element side or face set of the selected row in the 3D view"
                                  : "Pick the node or set of the selected row in the 3D view";
        return new RowGridPanel(parent, item, project, std::move(rows), tooltip);
    }
    if (auto* gravity = dynamic_cast<ModelItemCreateGravity*>(&item)) return GravityPanel(parent, *gravity);
    if (auto* boundary = dynamic_cast<ModelItemCreateBoundary*>(&item)) return BoundaryPanel(parent, *boundary, project);
    if (auto* mpc = dynamic_cast<ModelItemCreateMpc*>(&item)) return new MpcPanelWindow(parent, *mpc, project);
    return nullptr;
}

}  // namespace gui::items
