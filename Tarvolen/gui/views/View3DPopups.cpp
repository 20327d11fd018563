// The 3D view's small transient panels: the colour range (full, without
// outliers, manual), the clipping planes and the deformation scale. Each is
// made on opening, changes the view's state through the window-free rules of
// RangePopups.h and ResultDisplay.h, repaints, and goes when the user clicks
// outside it.
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/popupwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "views/RangePopups.h"
#include "views/ResultDisplay.h"
#include "views/View3D.h"

namespace {

wxString Format(const char* format, double v) { return wxString::Format(format, v); }

// Reads a text as a number; false when it is none.
bool ReadNumber(const wxTextCtrl* text, double& value) {
    // The text is a copy, so trimming both ends leaves the control as typed. ToCDouble reads a
    // decimal point whatever the user's locale, and the finite test keeps infinities and NaN out
    // of the scene's ranges. On false the value may still have been overwritten, so callers drop
    // it.
    return text->GetValue().Trim().Trim(false).ToCDouble(&value) && std::isfinite(value);
}

// Hands back the panel with its title already in the sizer. SetSizer gives the sizer to the panel,
// so callers add to it but must not delete it, and controls made with the panel as parent go with
// it. Fitting, positioning and Popup are left to the caller, once the content is known.
wxPopupTransientWindow* NewPanel(wxWindow* parent, const wxString& title, wxBoxSizer*& sizer) {
    auto* panel = new wxPopupTransientWindow(parent, wxBORDER_SIMPLE);
    sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, title), 0, wxLEFT | wxRIGHT | wxTOP, 6);
    panel->SetSizer(sizer);
    return panel;
}

}  // namespace

wxPopupTransientWindow* View3D::OpenColourRangePopup(const wxPoint& screen) {
    wxBoxSizer* sizer = nullptr;
    wxPopupTransientWindow* panel = NewPanel(this, "Colour Range", sizer);
    // Taken once from the result shown at opening and copied into the handlers, so the sliders
    // keep one mapping between positions and field values for as long as the panel is open.
    const ManualSliderScale scale = ManualSliderScale::For(scene_.fieldResult.get());

    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    const char* names[3] = {"Full range", "Exclude outliers", "Manual"};
    wxButton* modeButtons[3];
    for (int i = 0; i < 3; ++i) {
        modeButtons[i] = new wxButton(panel, wxID_ANY, names[i], wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        modes->Add(modeButtons[i], 1, i < 2 ? wxRIGHT : 0, 4);
    }
    sizer->Add(modes, 0, wxEXPAND | wxALL, 6);

    auto* clipRow = new wxBoxSizer(wxHORIZONTAL);
    clipRow->Add(new wxStaticText(panel, wxID_ANY, "Clip:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The slider counts tenths of a percent, so its 0 to 500 covers 0.0 to 50.0 %.
    auto* clipSlider = new wxSlider(panel, wxID_ANY, ClipPercentSliderPosition(scene_.outlierClipPercent), 0, 500,
                                    wxDefaultPosition, wxSize(140, -1));
    clipRow->Add(clipSlider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto* clipText = new wxTextCtrl(panel, wxID_ANY, Format("%.1f", scene_.outlierClipPercent), wxDefaultPosition,
                                    wxSize(50, -1), wxTE_PROCESS_ENTER);
    clipRow->Add(clipText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    clipRow->Add(new wxStaticText(panel, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(clipRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    // Captures by reference, which is sound because it is called just below and never stored. The
    // slider and text come back through the reference parameters, and the returned row lets
    // showModeRows hide the line as a whole.
    auto manualRow = [&](const char* label, float value, wxSlider*& slider, wxTextCtrl*& text, int border) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        slider = new wxSlider(panel, wxID_ANY, scale.Position(value), 0, 1000, wxDefaultPosition, wxSize(120, -1));
        row->Add(slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        text = new wxTextCtrl(panel, wxID_ANY, Format("%g", value), wxDefaultPosition, wxSize(70, -1),
                              wxTE_PROCESS_ENTER);
        row->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
        return row;
    };
    wxSlider *minSlider = nullptr, *maxSlider = nullptr;
    wxTextCtrl *minText = nullptr, *maxText = nullptr;
    wxBoxSizer* minRow = manualRow("Min:", scene_.manualColourMin, minSlider, minText, 4);
    wxBoxSizer* maxRow = manualRow("Max:", scene_.manualColourMax, maxSlider, maxText, 6);

    // Captures by value, as the handlers run long after this function has returned. It therefore
    // has to be defined after the rows exist, or it would copy null pointers. The last argument of
    // Show searches nested sizers too, and Layout with Fit then resizes the panel to the rows left
    // visible.
    auto showModeRows = [=, this] {
        sizer->Show(clipRow, scene_.colourRangeMode == ColourRangeMode::ExcludeOutliers, true);
        sizer->Show(minRow, scene_.colourRangeMode == ColourRangeMode::Manual, true);
        sizer->Show(maxRow, scene_.colourRangeMode == ColourRangeMode::Manual, true);
        panel->Layout();
        panel->Fit();
    };
    // Writes both rows from the scene, so they show the limits that were actually kept.
    // ChangeValue and the slider's SetValue raise no change events, so this does not call the edit
    // handlers again.
    auto syncManual = [=, this] {
        minText->ChangeValue(Format("%g", scene_.manualColourMin));
        maxText->ChangeValue(Format("%g", scene_.manualColourMax));
        minSlider->SetValue(scale.Position(scene_.manualColourMin));
        maxSlider->SetValue(scale.Position(scene_.manualColourMax));
    };
    for (int i = 0; i < 3; ++i)
        modeButtons[i]->Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) {
            // The button's index is passed as the mode, so the order of the button names has to
            // follow the numbering of ColourRangeMode.
            ChooseColourRangeMode(scene_, i);
            Refresh(false);
            if (i == ColourRangeMode::Manual) syncManual();
            showModeRows();
        });
    clipSlider->Bind(wxEVT_SLIDER, [=, this](wxCommandEvent&) {
        // Back from tenths to percent: position 37 gives 3.7.
        const float percent = clipSlider->GetValue() / 10.0f;
        clipText->ChangeValue(Format("%.1f", percent));
        SetOutlierClipPercent(scene_, percent);
        Refresh(false);
    });
    // Text that is no number changes nothing. Otherwise the slider is set from the scene and not
    // from the typed number, so it follows whatever value the setter stored.
    auto clipTyped = [=, this] {
        double value = 0.0;
        if (!ReadNumber(clipText, value)) return;
        SetOutlierClipPercent(scene_, static_cast<float>(value));
        clipSlider->SetValue(ClipPercentSliderPosition(scene_.outlierClipPercent));
        Refresh(false);
    };
    clipText->Bind(wxEVT_TEXT_ENTER, [=](wxCommandEvent&) { clipTyped(); });
    // Leaving the field counts as confirming it, like Enter. Skip passes the event on, which the
    // native control needs for its own focus handling.
    clipText->Bind(wxEVT_KILL_FOCUS, [=](wxFocusEvent& e) {
        clipTyped();
        e.Skip();
    });
    // The common path of the manual sliders and text fields. Both rows are synced after an edit,
    // not just the edited one, so a change to either limit made by the setter becomes visible.
    auto manualEdit = [=, this](bool minimum, double value) {
        if (minimum)
            SetManualColourMinimum(scene_, value);
        else
            SetManualColourMaximum(scene_, value);
        Refresh(false);
        syncManual();
    };
    minSlider->Bind(wxEVT_SLIDER, [=](wxCommandEvent&) { manualEdit(true, scale.Value(minSlider->GetValue())); });
    maxSlider->Bind(wxEVT_SLIDER, [=](wxCommandEvent&) { manualEdit(false, scale.Value(maxSlider->GetValue())); });
    // Each pass binds one field; text and minimum are copied into its handlers, so they stay right
    // after the loop has ended.
    for (bool minimum : {true, false}) {
        wxTextCtrl* text = minimum ? minText : maxText;
        auto typed = [=] {
            double value = 0.0;
            if (ReadNumber(text, value)) manualEdit(minimum, value);
        };
        text->Bind(wxEVT_TEXT_ENTER, [=](wxCommandEvent&) { typed(); });
        text->Bind(wxEVT_KILL_FOCUS, [=](wxFocusEvent& e) {
            typed();
            e.Skip();
        });
    }
    // Hides the rows of the other modes and fits the panel before it is placed and shown.
    showModeRows();
    panel->Position(wxPoint(screen.x, screen.y + 20), wxSize(0, 0));
    panel->Popup();
    return panel;
}

// Builds two rows of three sliders that write straight into the scene's clip fractions, one per
// axis and side. Nothing is confirmed on closing: each movement is already in the scene and
// repainted.
wxPopupTransientWindow* View3D::OpenClippingPopup(const wxPoint& screen) {
    wxBoxSizer* sizer = nullptr;
    wxPopupTransientWindow* panel = NewPanel(this, "Clipping Planes", sizer);
    for (bool isMax : {false, true}) {
        const float* values = isMax ? scene_.clipMaxFraction : scene_.clipMinFraction;
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(panel, wxID_ANY, isMax ? "Max:" : "Min:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        for (int axis = 0; axis < 3; ++axis) {
            const char* names[3] = {"X:", "Y:", "Z:"};
            row->Add(new wxStaticText(panel, wxID_ANY, names[axis]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
            // Thousandths of the fraction: 0.25 stands at 250. Rounding, not truncating, brings a
            // value set as position / 1000 back to the same position when the panel is reopened.
            auto* slider = new wxSlider(panel, wxID_ANY, static_cast<int>(std::lround(values[axis] * 1000.0f)), 0,
                                        1000, wxDefaultPosition, wxSize(150, -1));
            row->Add(slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
            slider->Bind(wxEVT_SLIDER, [=, this](wxCommandEvent&) {
                (isMax ? scene_.clipMaxFraction : scene_.clipMinFraction)[axis] = slider->GetValue() / 1000.0f;
                Refresh(false);
            });
        }
        sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    }
    auto* reset = new wxButton(panel, wxID_ANY, "Reset", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    sizer->Add(reset, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    // The sliders are not moved back, so the panel closes; reopening reads the reset fractions
    // from the scene.
    reset->Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) {
        ResetClipping(scene_);
        Refresh(false);
        panel->Dismiss();
    });
    panel->Fit();
    // The left edge depends on the panel's width, so Fit has to come first.
    panel->Position(wxPoint(ClippingPopupLeft(screen.x, panel->GetSize().x), screen.y + 20), wxSize(0, 0));
    panel->Popup();
    return panel;
}

// Returns null, with no panel made, when UpdateDeformationAutoFit reports false, so callers must
// allow for that. The slider is relative: its middle, 500, stands for an anchor scale that moves
// as the user works, which lets a range of 0 to 1000 reach very different scales.
wxPopupTransientWindow* View3D::OpenDeformationPopup(const wxPoint& screen) {
    if (!UpdateDeformationAutoFit(scene_)) return nullptr;
    struct DeformState {
        float anchorScale = 1.0f;
        bool isZero = false;
    };
    // Shared because the handlers capture by value: each copy of the pointer leads to the same
    // anchor, which lives as long as the last handler does.
    auto state = std::make_shared<DeformState>();
    state->anchorScale = scene_.autoDeformationScale;
    wxBoxSizer* sizer = nullptr;
    wxPopupTransientWindow* panel = NewPanel(this, "Deformation Scale", sizer);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* slider = new wxSlider(panel, wxID_ANY,
                                DeformationSliderPosition(scene_.deformationScale, state->anchorScale, state->isZero),
                                0, 1000, wxDefaultPosition, wxSize(180, -1));
    row->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(FormatDeformationScale(scene_.deformationScale)),
                                  wxDefaultPosition, wxSize(90, -1));
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    sizer->Add(row, 0, wxEXPAND | wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* zero = new wxButton(panel, wxID_ANY, "Zero", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    wxButton* actual = new wxButton(panel, wxID_ANY, "Actual", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    wxButton* automatic = new wxButton(panel, wxID_ANY, "Auto", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    buttons->Add(zero, 1, wxRIGHT, 4);
    buttons->Add(actual, 1, wxRIGHT, 4);
    buttons->Add(automatic, 1);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    auto* animate = new wxCheckBox(panel, wxID_ANY, "Animate");
    animate->SetValue(scene_.animating);
    sizer->Add(animate, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);

    // Turns a slider position into a scale about the current anchor and puts slider, label and
    // scene in step. The button handlers set the anchor before they call it. Setting the slider
    // here raises no slider event, so it does not run itself again.
    auto apply = [=, this](int position) {
        const float scale = DeformationSliderScale(state->anchorScale, position);
        state->isZero = position <= 0;
        slider->SetValue(std::max(0, position));
        text->SetLabel(wxString::FromUTF8(FormatDeformationScale(scale)));
        scene_.deformationScale = scale;
        Refresh(false);
    };
    slider->Bind(wxEVT_SLIDER, [=](wxCommandEvent&) { apply(slider->GetValue()); });
    // When a movement ends, the scale reached becomes the new anchor and the slider returns to the
    // middle, leaving room to go on in both directions. The scene is not touched, since the slider
    // event has already applied that scale.
    slider->Bind(wxEVT_SCROLL_CHANGED, [=](wxScrollEvent&) {
        const int p = slider->GetValue();
        // At zero the old anchor is kept, so pulling the slider up again continues from the
        // previous range.
        if (p < 1) return;
        state->anchorScale = DeformationSliderScale(state->anchorScale, p);
        state->isZero = false;
        slider->SetValue(500);
        text->SetLabel(wxString::FromUTF8(FormatDeformationScale(state->anchorScale)));
    });
    // Leaves the anchor alone for the same reason, and so does not go through the re-centring
    // above.
    zero->Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) {
        state->isZero = true;
        slider->SetValue(0);
        text->SetLabel(wxString::FromUTF8(FormatDeformationScale(0.0f)));
        scene_.deformationScale = 0.0f;
        Refresh(false);
    });
    // Makes the middle of the slider mean scale 1, then goes there.
    actual->Bind(wxEVT_BUTTON, [=](wxCommandEvent&) {
        state->anchorScale = 1.0f;
        apply(500);
    });
    // Reads the automatic scale at the click, not the one found at opening. A scale that is not
    // positive cannot serve as a middle, so the slider goes to 0 instead.
    automatic->Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) {
        state->anchorScale = scene_.autoDeformationScale;
        apply(state->anchorScale > 0.0f ? 500 : 0);
    });
    // This is the view's own SetAnimating, which also starts or stops the animation timer, not the
    // free function of the same name.
    animate->Bind(wxEVT_CHECKBOX, [=, this](wxCommandEvent&) { SetAnimating(animate->GetValue()); });
    panel->Fit();
    panel->Position(wxPoint(screen.x, screen.y + 20), wxSize(0, 0));
    panel->Popup();
    return panel;
}
