/*
 * Each question goes to its function object when one is set, and the parent window is then left
 * out of the call; otherwise a modal dialog or message box asks under the parent. A cancelled save
 * dialog gives an empty path, which the caller has to tell from a real one.
 */
#include "trees/TreePrompts.h"

#include <wx/filedlg.h>
#include "shell/MessageBoxes.h"
#include <wx/textdlg.h>

bool TreePrompts::AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& value) const {
    if (askText) return askText(message, caption, value);
    wxTextEntryDialog dialog(parent, message, caption, value, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK) return false;
    // Written after OK alone, so on Cancel the caller's value still holds the proposal.
    value = dialog.GetValue();
    return true;
}

bool TreePrompts::AskYesNo(wxWindow* parent, const wxString& message, const wxString& caption) const {
    if (askYesNo) return askYesNo(message, caption);
    return gui::ShowMessage(message, caption, wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

void TreePrompts::Inform(wxWindow* parent, const wxString& message, const wxString& caption) const {
    if (inform) {
        inform(message, caption);
        return;
    }
    gui::ShowMessage(message, caption, wxOK | wxICON_INFORMATION, parent);
}

wxString TreePrompts::AskSavePath(wxWindow* parent, const wxString& message, const wxString& wildcard) const {
    if (askSavePath) return askSavePath(message, wildcard);
    wxFileDialog dialog(parent, message, wxString(), wxString(), wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}
