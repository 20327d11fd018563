// Rows of label and number field bound to a task member, shared by the task
// panels. GUI thread only.
#pragma once

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tasks/TaskPanelLogic.h"
#include "tasks/TaskPanels.h"

namespace TaskPanels {

// A two-column grid of label and field rows, the second column growing.
inline wxFlexGridSizer* NewGrid() {
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    return grid;
}

// A text field bound to a task member: Enter or leaving the field commits a
// text the user changed, when it reads as a number that differs from the
// member; an untouched field never changes the member. `settle` may then
// correct the stored value (the field shows what was stored).
template <class T>
wxTextCtrl* NumberField(wxWindow* parent, const TaskPtr& task, T& member, void (*settle)(T&) = nullptr) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(TaskNumberText(member)), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    auto commit = [field, task, &member, settle] {
        if (!CommitTaskNumber(field->GetValue().utf8_string(), field->IsModified(), member)) return;
        if (settle) {
            settle(member);
            field->ChangeValue(wxString::FromUTF8(TaskNumberText(member)));
        }
        field->DiscardEdits();
        task->TaskChanged();
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        commit();
        e.Skip();
    });
    return field;
}

// A label and its number field (with an optional tooltip) as a grid row.
template <class T>
wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const char* label, const TaskPtr& task, T& member,
                         const char* tooltip = nullptr, void (*settle)(T&) = nullptr) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    wxTextCtrl* field = NumberField(parent, task, member, settle);
    if (tooltip) field->SetToolTip(wxString::FromUTF8(tooltip));
    grid->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    return field;
}

}  // namespace TaskPanels
