// What the tree panels ask of the main window. The trees find it as the
// top-level window above them (FindTreesHost) and skip every use when that
// window is not one; the main frame implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/ReportPages.h"
#include "views/EditHandles.h"
#include "views/ModelOverlays.h"
#include "views/PickTypes.h"

class ModelItem;
class wxWindow;
struct OperationPreview;

class TreesHost {
public:
    virtual ~TreesHost() = default;

    // ---- Mesh and model ----------------------------------------------------------
    // Rebuilds the mesh from the operation list (before returning), then
    // refreshes the trees, the views and the status counts.
    virtual void ReplayOperations() = 0;
    // An edited model item: checks, applies and reports it (its model event
    // reaches the project's listeners).
    virtual void LogModelItemExecution(ModelItem& item) = 0;
    // Ends picking in the 3D views.
    virtual void EndPickInViews() {}
    // The tree selection shown in the 3D views of the current page: the
    // members (library element indices) of a set of the highlight kind (1
    // vertex, 2 line, 3 surface, 4 volume), faces, or nothing; the markers of
    // the selected model item (empty lists remove them); the selected mesh
    // operation's edit handles with what a drag calls (empty: none) and its
    // preview (null: none).
    virtual void HighlightSetInViews(int /*kind*/, const std::vector<std::int32_t>& /*ids*/) {}
    virtual void HighlightEntitiesInViews(const std::vector<PickedEntity>& /*faces*/) {}
    virtual void ClearHighlightInViews() {}
    virtual void SetModelOverlaysInViews(const ModelOverlays& /*overlays*/) {}
    // The shell and beam structure the model tree has selected (-1: none),
    // drawn thick in the 3D views.
    virtual void SetHighlightedStructures(int /*shellStructureId*/, int /*beamStructureId*/) {}
    virtual void SetEditHandlesInViews(const std::vector<EditHandleView>& /*handles*/,
                                       const EditHandleDragCallback& /*onDrag*/) {}
    virtual void SetOperationPreviewInViews(const OperationPreview* /*preview*/) {}
    // The log's General channel.
    virtual void LogGeneralLine(const std::string& line) = 0;

    // ---- Report pages --------------------------------------------------------------
    virtual const ReportPageList& ReportPages() const = 0;
    virtual void SwitchPage(int index) = 0;
    virtual void AddPage(int afterIndex) = 0;
    virtual void DeletePage(int index) = 0;
    virtual void MovePage(int index, int direction) = 0;
    virtual bool IsPageNameTaken(const std::string& name, int skipIndex) const = 0;
    virtual void RenamePage(int index, const std::string& name) = 0;
};

// The host above window, or null.
TreesHost* FindTreesHost(wxWindow* window);
