// The property panel of a mesh operation, chosen by its kind: the node and
// element tables, the element and face set editors, and the operation forms
// of the generating and changing operations. The mesh tree's dialog host
// calls it; null for an operation without a panel.
#pragma once

class wxWindow;
class wxPanel;
class MeshItem;
class ProjectData;

namespace gui::forms {

wxPanel* CreateMeshOperationPanel(wxWindow* parent, MeshItem& item, ProjectData& project);

}  // namespace gui::forms
