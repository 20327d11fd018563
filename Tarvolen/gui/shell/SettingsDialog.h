// The dialog of the application settings (Tools > Settings): the 3D views'
// node and line sizes, antialiasing, thickness join angle and stress display,
// the background, and the forced dark theme. "Apply" hands the values to the
// apply function and keeps the dialog open; OK and Cancel end it.
#pragma once

#include <functional>

#include <wx/dialog.h>

#include "shell/AppSettings.h"

class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxRadioBox;
class wxSpinCtrlDouble;

class SettingsDialog : public wxDialog {
public:
    using ApplyFunction = std::function<void(const AppSettings&)>;
    SettingsDialog(wxWindow* parent, const AppSettings& settings, ApplyFunction apply);

    // The values the controls show now.
    AppSettings GetSettings() const;

    wxSpinCtrlDouble* NodeSizeControl() const { return nodeSize_; }
    wxChoice* AntialiasChoice() const { return antialias_; }
    wxChoice* StressChoice() const { return stressAtNodes_; }
    wxRadioBox* BackgroundChoice() const { return background_; }
    wxColourPickerCtrl* ColourPicker() const { return colour_; }
    wxCheckBox* DarkModeCheck() const { return darkMode_; }

private:
    void OnApply(wxCommandEvent&);
    void OnBackgroundMode(wxCommandEvent&);

    wxSpinCtrlDouble* nodeSize_ = nullptr;
    wxSpinCtrlDouble* lineElementSize_ = nullptr;
    wxChoice* antialias_ = nullptr;
    wxSpinCtrlDouble* joinAngle_ = nullptr;
    wxChoice* stressAtNodes_ = nullptr;
    wxRadioBox* background_ = nullptr;
    wxColourPickerCtrl* colour_ = nullptr;
    wxCheckBox* darkMode_ = nullptr;
    AppSettings initial_;
    ApplyFunction apply_;
};

// The antialiasing choice position of a sample count (0 off, 1 "2x", 2 "4x",
// 3 "8x") and the sample count of a position (no selection: off).
int AntialiasChoiceIndex(int samples);
int AntialiasSamplesOfChoice(int index);
