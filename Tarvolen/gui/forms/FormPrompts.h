// The modal questions the forms ask (choose one entry, choose a file, enter a
// text), behind a seam: window tests put answers in place of the dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "document/FaceRef.h"

class wxWindow;

namespace gui::forms {

struct FormPrompts {
    // A single-choice dialog; the chosen index, or -1 when cancelled.
    std::function<int(wxWindow* parent, const wxString& title, const wxString& message, const wxArrayString& entries,
                      int preselected)>
        chooseOne;
    // A file dialog; the chosen path, or an empty text when cancelled. save: a
    // save dialog that asks before overwriting; otherwise an open dialog of
    // existing files.
    std::function<wxString(wxWindow* parent, const wxString& title, const wxString& wildcard, bool save,
                           const wxString& defaultName)>
        chooseFile;
    // A text entry dialog; false when cancelled.
    std::function<bool(wxWindow* parent, const wxString& title, const wxString& message, wxString& text)> enterText;
};

// The prompts in use: the toolkit's dialogs unless a test replaced them.
const FormPrompts& Prompts();
// Replaces the prompts (an empty function keeps the toolkit's dialog for that
// question); returns the ones replaced.
FormPrompts SetPrompts(FormPrompts prompts);

}  // namespace gui::forms
