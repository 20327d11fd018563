/*
 * Asks the table, set editor and generation factories in turn and returns the first panel that is
 * not null, so an earlier factory wins over a later one.
 */
#include "forms/MeshOperationPanels.h"

#include <wx/panel.h>

#include "forms/GenerationPanels.h"
#include "forms/SetEditorPanel.h"
#include "forms/TablePanel.h"
#include "items/MeshItem.h"

namespace gui::forms {

wxPanel* CreateMeshOperationPanel(wxWindow* parent, MeshItem& item, ProjectData& project) {
    if (wxPanel* table = TablePanel::Create(parent, item, project)) return table;
    if (wxPanel* sets = SetEditorPanel::Create(parent, item, project)) return sets;
    return CreateGenerationPanel(parent, item, project);
}

}  // namespace gui::forms
