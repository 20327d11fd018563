// The property panels of the model items: material, shell, solid and beam
// properties (the beam's with the cross-section editor), shell, solid and beam
// structures, constraint, force, pressure, gravity, aerodynamic boundary and
// multi-point constraint. The decisions are the core's (items/ModelItemPanels.h,
// items/ModelItemEditing.h); these panels build the controls, hand every event
// to them and call the item's onChanged when one reports a change (the model
// tree installs onChanged: it applies the item, ApplyModelItem, and sends the
// model-change event).
#pragma once

class ModelItem;
class ProjectData;
class wxPanel;
class wxTextCtrl;
class wxWindow;

namespace gui::items {

// The panel of a model item as a child of parent, chosen by the item's type
// code; null for a type code without a panel. The item and the project outlive
// the panel. What the model tree's panel factory calls.
wxPanel* CreateModelItemPanel(wxWindow* parent, ModelItem& item, ProjectData& project);

// Binds a text field to a number: it commits on Enter and when it loses the
// focus, through CommitNumberField, so a field that only gained and lost the
// focus changes nothing; onChange runs after every committed change. value
// outlives the field.
void BindNumberField(wxTextCtrl* field, double& value, ModelItem& item);

}  // namespace gui::items
