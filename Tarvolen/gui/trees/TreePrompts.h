// The questions and messages of the trees, as function objects: the trees
// call these, never a dialog directly, so that window tests answer them.
// Unset members use the toolkit's dialogs.
#pragma once

#include <functional>

#include <wx/string.h>

class wxWindow;

struct TreePrompts {
    // A text entry (value holds the proposal, then the answer); false on Cancel.
    std::function<bool(const wxString& message, const wxString& caption, wxString& value)> askText;
    // A question with Yes and No; true for Yes.
    std::function<bool(const wxString& message, const wxString& caption)> askYesNo;
    // An information box with OK.
    std::function<void(const wxString& message, const wxString& caption)> inform;
    // A file to save to (empty: cancelled).
    std::function<wxString(const wxString& message, const wxString& wildcard)> askSavePath;

    bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& value) const;
    bool AskYesNo(wxWindow* parent, const wxString& message, const wxString& caption) const;
    void Inform(wxWindow* parent, const wxString& message, const wxString& caption) const;
    wxString AskSavePath(wxWindow* parent, const wxString& message, const wxString& wildcard) const;
};
