// The text control of a numeric operation field that holds its own value or
// is bound to a project parameter: editable while unbound, read-only and
// showing the parameter's name and value while bound; a right click assigns,
// changes or removes the binding.
#pragma once

#include <functional>

#include <wx/string.h>

#include "formulas/ParamFields.h"

class wxTextCtrl;
class wxWindow;
class ProjectData;

namespace gui::forms {

wxTextCtrl* CreateParamTextField(wxWindow* parent, ProjectData& project, ParamDouble& field,
                                 std::function<void()> onChange);
wxTextCtrl* CreateParamTextField(wxWindow* parent, ProjectData& project, ParamInt& field,
                                 std::function<void()> onChange);

// parse: stores the text and returns true when it is a valid value that
// differs from the stored one; format: the text of the own value.
void BindParamField(wxTextCtrl* control, ProjectData& project, ParamField& field, ParamFieldRef::Kind kind,
                    std::function<bool(const wxString&)> parse, std::function<wxString()> format,
                    std::function<void()> onChange);

// The parameter chooser of a field kind; the chosen id or -1.
int ChooseParameter(wxWindow* parent, ProjectData& project, ParamFieldRef::Kind kind, int currentId);

// The text a bound field shows.
wxString BoundFieldText(ProjectData& project, const ParamField& field, ParamFieldRef::Kind kind);

// The entries of the field menu (for tests and the menu itself).
enum FieldMenuId { kAssignParameter = 1, kUnassignParameter = 2 };

}  // namespace gui::forms

namespace gui::forms {
// Runs an entry of a bound control's field menu as a click on it would (the
// menu itself pops up on a right click). False when the control is not bound.
bool RunFieldMenuEntry(wxTextCtrl* control, FieldMenuId entry);
}  // namespace gui::forms
