// The modal questions the forms ask (choose one entry, choose a file, enter a
// text) and the picking they ask of the 3D views, behind seams: window tests
// put answers in place of the dialogs, and the views install their picking
// service when they offer one.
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

// What the element and face set editors ask of the 3D views: picking
// sessions that report library indices (elements) or faces, and the
// highlight of the edited set. No service is installed until the views offer
// one; the editors then show no picking buttons.
class ElementPickService {
public:
    enum Mode { Single = 0, Propagation = 1, Box = 2, Circle = 3 };
    virtual ~ElementPickService() = default;
    // pickTarget: 1 to 4 elements of a kind (vertex, line, surface, volume),
    // 5 faces. False when there is no view to pick in.
    virtual bool BeginElementPick(wxWindow* from, int pickTarget, Mode mode, double stopAngle,
                                  std::function<void(const std::vector<std::int32_t>& elements,
                                                     const std::vector<FaceRef>& faces)>
                                      picked,
                                  std::function<void()> ended) = 0;
    virtual void EndPicks(wxWindow* from) = 0;
    virtual void Highlight(wxWindow* from, int pickTarget, const std::vector<std::int32_t>& elements,
                           const std::vector<FaceRef>& faces) = 0;
    virtual void ClearHighlight(wxWindow* from) = 0;
};

ElementPickService* ElementPicks();
void SetElementPickServiceInstance(ElementPickService* service);
void SetPickServiceInstance(SetPickService* service);
// Installs both services as the 3D views serve them (the main frame does at
// start-up).
void InstallViewPickServices();

}  // namespace gui::forms
