/*
 * Keeps one set of prompt functions for the whole program and starts it with real wxWidgets
 * dialogs. The forms read it through Prompts, and SetPrompts swaps it and hands back the earlier
 * set, so that a caller can restore it. There is no locking, so both belong on the GUI thread.
 */
#include "forms/FormPrompts.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/textdlg.h>

namespace gui::forms {
namespace {

FormPrompts ToolkitPrompts() {
    FormPrompts p;
    p.chooseOne = [](wxWindow* parent, const wxString& title, const wxString& message, const wxArrayString& entries,
                     int preselected) {
        wxSingleChoiceDialog dialog(parent, message, title, entries);
        // An index outside the entries, such as -1, leaves the dialog's own first selection.
        if (preselected >= 0 && preselected < static_cast<int>(entries.size())) dialog.SetSelection(preselected);
        return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
    };
    p.chooseFile = [](wxWindow* parent, const wxString& title, const wxString& wildcard, bool save,
                      const wxString& defaultName) {
        const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        wxFileDialog dialog(parent, title, wxEmptyString, defaultName, wildcard, style);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    p.enterText = [](wxWindow* parent, const wxString& title, const wxString& message, wxString& text) {
        wxTextEntryDialog dialog(parent, message, title, text, wxOK | wxCANCEL | wxCENTRE);
        if (dialog.ShowModal() != wxID_OK) return false;
        // Written only after OK, so a cancel leaves the caller's text as it was.
        text = dialog.GetValue();
        return true;
    };
    return p;
}

FormPrompts& Current() {
    // Created at the first call, so no other static object has to exist earlier.
    static FormPrompts prompts = ToolkitPrompts();
    return prompts;
}

}  // namespace

const FormPrompts& Prompts() { return Current(); }

FormPrompts SetPrompts(FormPrompts prompts) {
    FormPrompts old = Current();
    // Missing functions are filled from fresh toolkit prompts, not from the set being replaced.
    const FormPrompts toolkit = ToolkitPrompts();
    if (!prompts.chooseOne) prompts.chooseOne = toolkit.chooseOne;
    if (!prompts.chooseFile) prompts.chooseFile = toolkit.chooseFile;
    if (!prompts.enterText) prompts.enterText = toolkit.enterText;
    Current() = std::move(prompts);
    return old;
}

}  // namespace gui::forms
