// The seam between the items of the core and their property panels, which
// belong to the window layer. An item's dialog slot hands the request to the
// host that the window layer passes in; the host builds the panel of the item
// (choosing by its type code) as a child of its own parent window and returns
// it. The core never looks at a panel: PropertyPanel is defined by the window
// layer only.
#pragma once

class MeshItem;
class ModelItem;
class ProjectData;
class PropertyPanel;

class ItemDialogHost {
public:
    virtual ~ItemDialogHost() = default;

    // The property panel of a mesh operation or a model item, or null when its
    // kind has none.
    virtual PropertyPanel* MeshItemPanel(MeshItem& item, ProjectData& project) = 0;
    virtual PropertyPanel* ModelItemPanel(ModelItem& item, ProjectData& project) = 0;
};
