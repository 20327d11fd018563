// The modal questions the forms ask (choose one entry, choose a file, enter a
// text) and the picking they ask of the 3D views, behind seams: window tests
// put answers in place of the dialogs, and the views install their picking
// service when they offer one.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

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

// What the set pickers ask of the 3D views. No service is installed until the
// views' picking offers one; the pickers then show no Pick button.
class SetPickService {
public:
    virtual ~SetPickService() = default;
    // Starts picking sets of a pick target in every 3D view under the top
    // level window of from. accept filters the sets offered (may be empty);
    // picked receives each picked set's id; ended runs once when picking ends
    // in any view. False when there is no view to pick in.
    virtual bool BeginSetPick(wxWindow* from, int pickTarget, std::function<bool(int setId)> accept,
                              std::function<void(int setId)> picked, std::function<void()> ended) = 0;
    // Ends picking in every 3D view under the top level window of from.
    virtual void EndPicks(wxWindow* from) = 0;
};

SetPickService* PickService();
void SetPickServiceInstance(SetPickService* service);

}  // namespace gui::forms
