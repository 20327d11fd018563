// The options of a .geo import, asked before the file is read: the file, how
// its components become aerodynamic boundaries, and the two trailing-edge
// merges of the reader.
#pragma once

#include <wx/dialog.h>

#include "importers/ImportCommands.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class GeoImportDialog : public wxDialog {
public:
    explicit GeoImportDialog(wxWindow* parent);

    // A copy of the options; complete once the dialog ended with wxID_OK.
    GeoImportOptions GetOptions() const { return options_; }

    // Takes path as the chosen file (what "Browse..." does once its file
    // dialog is confirmed): the text shows it and "Import" is enabled.
    void ChooseFile(const wxString& path);

    wxButton* ImportButton() const { return importButton_; }
    wxChoice* BoundaryChoice() const { return boundaryChoice_; }
    wxCheckBox* MergeWingCheck() const { return mergeWing_; }
    wxCheckBox* MergeTailCheck() const { return mergeTail_; }

private:
    void OnBrowse(wxCommandEvent&);
    void OnImport(wxCommandEvent&);

    GeoImportOptions options_;
    wxTextCtrl* pathText_ = nullptr;
    wxChoice* boundaryChoice_ = nullptr;
    wxCheckBox* mergeWing_ = nullptr;
    wxCheckBox* mergeTail_ = nullptr;
    wxButton* importButton_ = nullptr;
};
