/*
 * Collects the file and the reading choices of a .geo import in options_, which the caller copies
 * out afterwards. The path is stored as soon as a file is chosen, and a usable path is what
 * enables "Import". The other controls are not followed while they change; their state is copied
 * when "Import" is pressed. A caller must therefore see wxID_OK before relying on the options,
 * since after a cancel they may hold a path without the matching choices.
 */
#include "importers/GeoImportDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

GeoImportDialog::GeoImportDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Import .geo File (fixed-column wing-body format)", wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* fileBox = new wxStaticBoxSizer(wxVERTICAL, this, "File");
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    auto* browse = new wxButton(fileBox->GetStaticBox(), wxID_ANY, "Browse...");
    // Read-only, so the path changes only through ChooseFile and the shown text cannot drift from
    // options_.path.
    pathText_ = new wxTextCtrl(fileBox->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, wxSize(360, -1),
                               wxTE_READONLY);
    fileRow->Add(browse, 0);
    fileRow->AddSpacer(6);
    fileRow->Add(pathText_, 1, wxALIGN_CENTER_VERTICAL);
    fileBox->Add(fileRow, 0, wxEXPAND | wxALL, 4);
    top->Add(fileBox, 0, wxEXPAND | wxALL, 6);

    auto* optionsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Options");
    wxWindow* optionsParent = optionsBox->GetStaticBox();
    auto* boundaryRow = new wxBoxSizer(wxHORIZONTAL);
    boundaryRow->Add(new wxStaticText(optionsParent, wxID_ANY, "Create aero boundaries"), 0,
                     wxALIGN_CENTER_VERTICAL);
    boundaryRow->AddSpacer(6);
    wxArrayString choices;
    for (const char* entry : kGeoAeroBoundaryChoices) choices.Add(entry);
    boundaryChoice_ = new wxChoice(optionsParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    // The enum value serves as the list index here, and OnImport turns the index back into the
    // enum. The entries of kGeoAeroBoundaryChoices must therefore stay in the order of the enum.
    boundaryChoice_->SetSelection(options_.aeroBoundaries);
    boundaryRow->Add(boundaryChoice_, 1);
    optionsBox->Add(boundaryRow, 0, wxEXPAND | wxALL, 4);
    mergeWing_ = new wxCheckBox(optionsParent, wxID_ANY, "Merge wing trailing nodes");
    mergeTail_ = new wxCheckBox(optionsParent, wxID_ANY, "Merge horizontal tail trailing nodes");
    optionsBox->Add(mergeWing_, 0, wxALL, 4);
    optionsBox->Add(mergeTail_, 0, wxALL, 4);
    top->Add(optionsBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->AddSpacer(6);
    importButton_ = new wxButton(this, wxID_OK, "Import");
    importButton_->Disable();
    buttons->Add(importButton_);
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);

    SetSizerAndFit(top);
    Centre();

    browse->Bind(wxEVT_BUTTON, &GeoImportDialog::OnBrowse, this);
    // This handler does not skip the event, so wxDialog's own handling of wxID_OK does not run and
    // OnImport has to close the dialog itself.
    importButton_->Bind(wxEVT_BUTTON, &GeoImportDialog::OnImport, this);
}

void GeoImportDialog::ChooseFile(const wxString& path) {
    // The reader opens the file by its narrow name: the bytes the file
    // system holds, as the toolkit's own file functions form them.
    const wxScopedCharBuffer narrow = path.fn_str();
    options_.path = narrow.data() ? std::string(narrow.data(), narrow.length()) : std::string();
    pathText_->SetValue(path);
    // Tests the converted path, not the shown one: a name with no narrow form leaves the button
    // disabled although the text shows it.
    importButton_->Enable(!options_.path.empty());
}

void GeoImportDialog::OnBrowse(wxCommandEvent&) {
    wxFileDialog files(this, "Select .geo File", wxString(), wxString(),
                       "Geo files (*.geo)|*.geo|Text files (*.txt)|*.txt|All files (*.*)|*.*",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Cancelling the file dialog keeps an earlier choice.
    if (files.ShowModal() == wxID_OK) ChooseFile(files.GetPath());
}

void GeoImportDialog::OnImport(wxCommandEvent&) {
    if (options_.path.empty()) return;
    options_.aeroBoundaries = GeoAeroBoundaryChoice(boundaryChoice_->GetSelection());
    options_.mergeWingTrailingNodes = mergeWing_->GetValue();
    options_.mergeHorizontalTailTrailingNodes = mergeTail_->GetValue();
    // EndModal is valid only in a modal loop. Shown modeless, the dialog records the same return
    // code and hides, and its options can still be read.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}
