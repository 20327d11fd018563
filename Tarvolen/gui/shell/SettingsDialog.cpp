/*
 * Shows the application's settings in a dialog and turns the controls back into a settings value.
 * The constructor fills the controls from the settings passed in and keeps a copy of them.
 * GetSettings lays the current control values over that copy, so the caller's settings are not
 * changed directly. Apply hands the result to the callback while the dialog stays open.
 * Antialiasing passes through a pair of functions that convert between sample counts and list
 * positions.
 */
#include "shell/SettingsDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

// Rounds down to the nearest count on offer: 6 samples give index 2, which is 4x. Anything below
// 2, negative values included, gives 0, which is Off.
int AntialiasChoiceIndex(int samples) {
    if (samples >= 8) return 3;
    if (samples >= 4) return 2;
    if (samples >= 2) return 1;
    return 0;
}

// The inverse of AntialiasChoiceIndex for the listed counts. An index outside the list, such as
// wxNOT_FOUND (-1) when nothing is selected, gives 0 samples. The array must keep the order of the
// labels in the constructor and of the indices above.
int AntialiasSamplesOfChoice(int index) {
    static const int samples[] = {0, 2, 4, 8};
    return index >= 0 && index < 4 ? samples[index] : 0;
}

SettingsDialog::SettingsDialog(wxWindow* parent, const AppSettings& settings, ApplyFunction apply)
    : wxDialog(parent, wxID_ANY, "Settings"), initial_(settings), apply_(std::move(apply)) {
    auto* column = new wxBoxSizer(wxVERTICAL);

    // Viewport: labels left, controls right.
    auto* viewport = new wxStaticBoxSizer(wxVERTICAL, this, "Viewport");
    // The controls of a group are created as children of its static box, not of the dialog. The
    // same holds for the two groups below.
    wxWindow* box = viewport->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 8, 12);
    grid->AddGrowableCol(1);
    // The grid has two columns and fills them in the order of the calls, so each row must add
    // exactly one label and then one control. An empty tooltip text leaves the control without
    // one.
    auto addRow = [&](const wxString& label, wxWindow* control, const wxString& tooltip) {
        grid->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 0, wxEXPAND);
        if (!tooltip.empty()) control->SetToolTip(tooltip);
    };
    // Makes a number field with the given limits and step, showing one decimal. It only creates
    // the control; addRow places it in the grid.
    auto spin = [&](double low, double high, double step, double value) {
        auto* control = new wxSpinCtrlDouble(box, wxID_ANY, wxString(), wxDefaultPosition, wxSize(90, -1),
                                             wxSP_ARROW_KEYS, low, high, value, step);
        control->SetDigits(1);
        return control;
    };
    nodeSize_ = spin(1, 20, 0.5, settings.NodeSize);
    addRow("Node size (px):", nodeSize_, wxString());
    lineElementSize_ = spin(1, 20, 0.5, settings.LineElementSize);
    addRow("Line element size (px):", lineElementSize_, wxString());
    // The position in this list is what the two conversion functions work with: a new entry here
    // needs its count in both of them, and the number of entries passed below.
    const wxString antialiasChoices[] = {"Off", "2x", "4x", "8x"};
    antialias_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, antialiasChoices);
    antialias_->SetSelection(AntialiasChoiceIndex(settings.AntialiasSamples));
    addRow("Antialiasing:", antialias_,
           "Smooths edges and outlines in the 3D views. Higher values cost more graphics performance; a value the "
           "graphics driver does not support is lowered to its maximum.");
    joinAngle_ = spin(0, 90, 5, settings.ThickJoinAngle);
    addRow("Thickness join angle (deg):", joinAngle_,
           "Shells and beams drawn with their thickness and section are joined to their neighbors where they meet "
           "at up to this angle; at sharper corners each keeps its own shape.");
    const wxString stressChoices[] = {"Extrapolated", "Averaged", "Element maximum (integration points)",
                                      "Element minimum (integration points)"};
    stressAtNodes_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, stressChoices);
    // Unlike antialiasing, the stored number is the list position itself. Clamping keeps
    // SetSelection within the four entries: 7 selects the last one, -2 the first.
    stressAtNodes_->SetSelection(std::clamp(settings.StressAtNodes, 0, 3));
    addRow("Stress at nodes:", stressAtNodes_,
           "Stress results of solids, and of shells and beams drawn with their thickness and section: each "
           "element's stress extrapolated from its integration points to its nodes (a shell's top and bottom "
           "surface, every point of a beam section); the stress averaged over the elements meeting at a node "
           "(within one property, shells and beams within the join angle; Von Mises of the averaged stress); or "
           "each element's largest or smallest value at its integration points (Von Mises always its largest). "
           "Averaged also smooths results with one value per element (aerodynamic results on panels) over the "
           "elements within the join angle.");
    viewport->Add(grid, 0, wxEXPAND | wxALL, 8);
    column->Add(viewport, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    // Background.
    auto* backgroundBox = new wxStaticBoxSizer(wxVERTICAL, this, "Background");
    wxWindow* bgBox = backgroundBox->GetStaticBox();
    const wxString backgroundChoices[] = {"Built-in image", "Solid color"};
    background_ = new wxRadioBox(bgBox, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 2,
                                 backgroundChoices, 2, static_cast<long>(wxRA_SPECIFY_COLS) | static_cast<long>(wxNO_BORDER));
    // Position 1 is the solid color. GetSettings and OnBackgroundMode test for the same position,
    // so the order of the two choices matters.
    background_->SetSelection(settings.BgUseSolid ? 1 : 0);
    backgroundBox->Add(background_, 0, wxEXPAND | wxALL, 4);
    auto* colourRow = new wxBoxSizer(wxHORIZONTAL);
    colourRow->Add(new wxStaticText(bgBox, wxID_ANY, "Color:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // Clamped before the cast, because the narrowing would wrap: 300 would become 44 instead of
    // 255.
    colour_ = new wxColourPickerCtrl(bgBox, wxID_ANY,
                                     wxColour(static_cast<unsigned char>(std::clamp(settings.BgColorR, 0, 255)),
                                              static_cast<unsigned char>(std::clamp(settings.BgColorG, 0, 255)),
                                              static_cast<unsigned char>(std::clamp(settings.BgColorB, 0, 255))));
    // Sets the starting state; OnBackgroundMode keeps it in step afterwards. A disabled picker
    // still holds its color, so GetSettings returns it for the built-in image too.
    colour_->Enable(settings.BgUseSolid);
    colourRow->Add(colour_, 0, wxALIGN_CENTER_VERTICAL);
    backgroundBox->Add(colourRow, 0, wxALL, 4);
    column->Add(backgroundBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    // Application.
    auto* application = new wxStaticBoxSizer(wxVERTICAL, this, "Application");
    wxWindow* appBox = application->GetStaticBox();
    darkMode_ = new wxCheckBox(appBox, wxID_ANY, "Force Dark Mode");
    darkMode_->SetValue(settings.DarkMode);
    application->Add(darkMode_, 0, wxALL, 4);
    application->Add(new wxStaticText(appBox, wxID_ANY, "Restart required to fully apply theme change."), 0,
                     wxALL, 4);
    column->Add(application, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    // Buttons: Apply at the left, OK and Cancel at the right.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* applyButton = new wxButton(this, wxID_APPLY, "Apply");
    buttons->Add(applyButton, 0);
    // Takes up the free width, which pushes OK and Cancel to the right edge.
    buttons->AddStretchSpacer();
    buttons->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0);
    column->Add(buttons, 0, wxEXPAND | wxALL, 12);

    // Comes after all groups are added, since the dialog's size is computed from what the sizer
    // holds. Centering then uses that final size.
    SetSizerAndFit(column);
    Centre();

    // Only Apply and the background choice need handlers here; OK and Cancel close the dialog
    // through wxDialog's own handling.
    applyButton->Bind(wxEVT_BUTTON, &SettingsDialog::OnApply, this);
    background_->Bind(wxEVT_RADIOBOX, &SettingsDialog::OnBackgroundMode, this);
}

AppSettings SettingsDialog::GetSettings() const {
    // Starting from the settings passed in lets a field that has no control here come back
    // unchanged.
    AppSettings s = initial_;
    s.NodeSize = static_cast<float>(nodeSize_->GetValue());
    s.LineElementSize = static_cast<float>(lineElementSize_->GetValue());
    // Gives a count from the list, not necessarily the one passed in: 6 samples were shown as 4x
    // and come back as 4.
    s.AntialiasSamples = AntialiasSamplesOfChoice(antialias_->GetSelection());
    s.ThickJoinAngle = static_cast<float>(joinAngle_->GetValue());
    const int stress = stressAtNodes_->GetSelection();
    // No selection is reported as -1, which must not reach the settings as a position; the first
    // entry stands in for it.
    s.StressAtNodes = stress == wxNOT_FOUND ? 0 : stress;
    s.BgUseSolid = background_->GetSelection() == 1;
    const wxColour colour = colour_->GetColour();
    s.BgColorR = colour.Red();
    s.BgColorG = colour.Green();
    s.BgColorB = colour.Blue();
    s.DarkMode = darkMode_->GetValue();
    return s;
}

// Can run any number of times while the dialog is open, each time with the values shown at that
// moment. An empty callback makes the button do nothing. The copy in initial_ is not updated, and
// a later Cancel does not call the callback again with the old values.
void SettingsDialog::OnApply(wxCommandEvent&) {
    if (apply_) apply_(GetSettings());
}

// Lets the color be picked only while the solid color is chosen.
void SettingsDialog::OnBackgroundMode(wxCommandEvent&) { colour_->Enable(background_->GetSelection() == 1); }
