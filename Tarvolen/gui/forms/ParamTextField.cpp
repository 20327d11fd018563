/*
 * Ties a text control to an operation field through a client object that holds the project, the
 * field and two closures, one that parses text into the field and one that formats its own value.
 * The CreateParamTextField overloads supply the closures for ParamDouble and ParamInt, and
 * BindParamField installs the handlers and shows the first state. After that the sign of
 * parameterId decides the mode: negative is an own value, committed on Enter or focus loss; zero
 * or more is a binding, changed from the context menu. Project and field are kept as plain
 * pointers, so both must outlive the control's events.
 */
#include "forms/ParamTextField.h"

#include <memory>
#include <set>

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "shell/MessageBoxes.h"

namespace gui::forms {
namespace {

// What a bound control's handlers keep; owned by the control (client object).
struct FieldBinding : wxClientData {
    wxTextCtrl* control = nullptr;
    ProjectData* project = nullptr;
    ParamField* field = nullptr;
    ParamFieldRef::Kind kind = ParamFieldRef::Double;
    // Writes into the field itself; its result decides whether onChange runs.
    std::function<bool(const wxString&)> parse;
    std::function<wxString()> format;
    std::function<void()> onChange;

    // Must run after each change of parameterId, as the editable state, colour, text and tip all
    // follow from it.
    void ShowState() {
        if (field->parameterId < 0) {
            control->SetEditable(true);
            // The theme's own colours: a colour read from the control and set
            // back would stay fixed under a dark theme, whose text is light
            // (light text on a light field: the value unseen).
            control->SetBackgroundColour(wxNullColour);
            // ChangeValue, unlike SetValue, sends no text event, so showing a value is not taken
            // for typing.
            control->ChangeValue(format());
            control->SetToolTip("Right click to assign a parameter");
        } else {
            control->SetEditable(false);
            control->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
            control->ChangeValue(BoundFieldText(*project, *field, kind));
            // A narrow field (a vector's) shows the start of the parameter's
            // text: its tip shows all of it.
            control->SetToolTip(control->GetValue() + "\nRight click to change or unassign the parameter");
        }
        control->Refresh();
    }

    // A text that is still the one the field shows for its value was not
    // edited: the value stays as stored (the text may show it rounded), so
    // merely entering and leaving the field changes nothing.
    void Commit() {
        // A bound field's text describes the parameter and must not be parsed as the field's own
        // value.
        if (field->parameterId >= 0) return;
        if (control->GetValue() == format()) return;
        // The text is not rewritten here. If "2.50" is stored and formatted as "2.5", the next
        // focus loss passes the comparison above, and parse must then return false for the equal
        // value to avoid a second onChange.
        if (parse(control->GetValue()) && onChange) onChange();
    }

    // A cancelled chooser, the parameter already bound and an unknown entry all return early, so
    // onChange runs only when parameterId has really changed.
    void MenuEntry(int entry) {
        if (entry == kAssignParameter) {
            const int id = ChooseParameter(control, *project, kind, field->parameterId);
            if (id < 0 || id == field->parameterId) return;
            field->parameterId = id;
        } else if (entry == kUnassignParameter) {
            // RunFieldMenuEntry gets here without the menu, so the disabled entry alone does not
            // rule out an unbound field.
            if (field->parameterId < 0) return;
            // The field's own value was left alone while bound, so ShowState brings it back
            // through format.
            field->parameterId = -1;
        } else {
            return;
        }
        ShowState();
        if (onChange) onChange();
    }

    void ShowMenu() {
        wxMenu menu;
        menu.Append(kAssignParameter, field->parameterId < 0 ? "Assign Parameter..." : "Change Parameter...");
        menu.Append(kUnassignParameter, "Unassign Parameter");
        menu.Enable(kUnassignParameter, field->parameterId >= 0);
        const int chosen = control->GetPopupMenuSelectionFromUser(menu);
        if (chosen != wxID_NONE) MenuEntry(chosen);
    }
};

// Null for a null control and for one whose client object is missing or of another type.
FieldBinding* BindingOf(wxTextCtrl* control) {
    return control ? dynamic_cast<FieldBinding*>(control->GetClientObject()) : nullptr;
}

wxTextCtrl* MakeControl(wxWindow* parent) {
    // Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER, and Enter would not
    // commit.
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER,
                          wxDefaultValidator, "text");
}

}  // namespace

wxTextCtrl* CreateParamTextField(wxWindow* parent, ProjectData& project, ParamDouble& field,
                                 std::function<void()> onChange) {
    wxTextCtrl* control = MakeControl(parent);
    // The closures keep this address, so the field must not move, as an element of a growing
    // vector would.
    ParamDouble* f = &field;
    BindParamField(
        control, project, field, ParamFieldRef::Double,
        [f](const wxString& text) { return ParseParamDouble(text.utf8_string(), *f); },
        [f] { return wxString::FromUTF8(FormatParamDouble(*f)); }, std::move(onChange));
    return control;
}

wxTextCtrl* CreateParamTextField(wxWindow* parent, ProjectData& project, ParamInt& field,
                                 std::function<void()> onChange) {
    wxTextCtrl* control = MakeControl(parent);
    ParamInt* f = &field;
    BindParamField(
        control, project, field, ParamFieldRef::Int,
        [f](const wxString& text) { return ParseParamInt(text.utf8_string(), *f); },
        [f] { return wxString::FromUTF8(FormatParamInt(*f)); }, std::move(onChange));
    return control;
}

void BindParamField(wxTextCtrl* control, ProjectData& project, ParamField& field, ParamFieldRef::Kind kind,
                    std::function<bool(const wxString&)> parse, std::function<wxString()> format,
                    std::function<void()> onChange) {
    auto* binding = new FieldBinding;
    binding->control = control;
    binding->project = &project;
    binding->field = &field;
    binding->kind = kind;
    binding->parse = std::move(parse);
    binding->format = std::move(format);
    binding->onChange = std::move(onChange);
    // Bind a control only once: a second call would replace this object but add a second set of
    // handlers.
    control->SetClientObject(binding);  // the control owns it
    control->Bind(wxEVT_TEXT_ENTER, [control](wxCommandEvent&) {
        if (FieldBinding* b = BindingOf(control)) b->Commit();
    });
    control->Bind(wxEVT_KILL_FOCUS, [control](wxFocusEvent& event) {
        if (FieldBinding* b = BindingOf(control)) b->Commit();
        // The native control needs the focus event too, for instance to hide its caret.
        event.Skip();
    });
    // Not skipped, so this menu takes the place of the control's built-in one.
    control->Bind(wxEVT_CONTEXT_MENU, [control](wxContextMenuEvent&) {
        if (FieldBinding* b = BindingOf(control)) b->ShowMenu();
    });
    binding->ShowState();
}

bool RunFieldMenuEntry(wxTextCtrl* control, FieldMenuId entry) {
    FieldBinding* b = BindingOf(control);
    if (!b) return false;
    b->MenuEntry(entry);
    return true;
}

int ChooseParameter(wxWindow* parent, ProjectData& project, ParamFieldRef::Kind kind, int currentId) {
    const std::vector<ParameterChoice> choices = ParameterChoicesForField(project.parameters, kind);
    const wxString noun = wxString::FromUTF8(ParamFieldNoun(kind));
    if (choices.empty()) {
        ShowMessage("There is no " + noun + " parameter yet.\nCreate one in the Params tab (View > Parameters Tab).",
                    "Assign Parameter", wxOK | wxICON_INFORMATION, parent);
        return -1;
    }
    wxArrayString entries;
    // Entries follow the order of choices, so the chosen position is also the index of the id.
    for (const ParameterChoice& c : choices) entries.Add(wxString::FromUTF8(c.text));
    const int chosen = Prompts().chooseOne(parent, "Assign Parameter", "Parameter (" + noun + "):", entries,
                                           static_cast<int>(PreselectedChoice(choices, currentId)));
    return chosen >= 0 && chosen < static_cast<int>(choices.size()) ? choices[static_cast<std::size_t>(chosen)].id
                                                                      : -1;
}

wxString BoundFieldText(ProjectData& project, const ParamField& field, ParamFieldRef::Kind kind) {
    // The leading :: selects the global function of the same name, which this one wraps.
    return wxString::FromUTF8(::BoundFieldText(project.ParameterAccess(), field, kind));
}

}  // namespace gui::forms
