// What the trees hand to the 3D views of the current page: the highlight of
// the selected sets, the selection of picked faces, the markers of the
// selected model item, the preview and edit handles of the selected
// operation, and the end of any pick mode; and what the views show for the
// page of the trees notebook that is on top. GUI thread only, like every caller.
#include <wx/notebook.h>

#include "forms/ParametersTab.h"
#include "items/MeshOperations.h"
#include "shell/MainFrame.h"
#include "trees/MeshTree.h"
#include "trees/ModelTree.h"
#include "trees/TasksTree.h"
#include "views/View3D.h"

namespace {

template <class Visit>
void ForEachView3D(const std::vector<PageView>& views, Visit&& visit) {
    for (const PageView& page : views)
        if (auto* view = dynamic_cast<View3D*>(page.window)) visit(*view);
}

}  // namespace

void MainFrame::HighlightSetInViews(int kind, const std::vector<std::int32_t>& ids) {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) { view.SetHighlight(kind, ids); });
}

void MainFrame::HighlightEntitiesInViews(const std::vector<PickedEntity>& faces) {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) {
        view.ClearSelection();
        view.HighlightEntities(5, {}, faces);
    });
}

void MainFrame::ClearHighlightInViews() {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) {
        const View3DPickState& state = view.Picking();
        if (state.highlightKind == 0 && state.highlight.Empty() && state.selection.Empty()) return;
        view.SetHighlight(0, {});
        view.ClearSelection();
    });
}

void MainFrame::SetModelOverlaysInViews(const ModelOverlays& overlays) {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) { view.SetModelOverlays(overlays); });
}

void MainFrame::SetEditHandlesInViews(const std::vector<EditHandleView>& handles,
                                      const EditHandleDragCallback& onDrag) {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) { view.SetEditHandles(handles, onDrag); });
}

void MainFrame::EndPickInViews() {
    ForEachView3D(CurrentPageViews(), [](View3D& view) { view.EndPick(); });
}

void MainFrame::SetOperationPreviewInViews(const OperationPreview* preview) {
    ForEachView3D(CurrentPageViews(), [&](View3D& view) {
        if (preview)
            view.SetOperationPreview(preview->before, preview->after, preview->edges);
        else
            view.SetOperationPreview({}, {}, {});
    });
}

void MainFrame::UpdateViewsForActiveTab() {
    const int selection = leftNotebook_ ? leftNotebook_->GetSelection() : wxNOT_FOUND;
    wxWindow* page = selection != wxNOT_FOUND ? leftNotebook_->GetPage(static_cast<std::size_t>(selection)) : nullptr;
    const bool mesh = page && page == meshPage_;
    const bool model = page && page == modelPage_;
    if (mesh && meshTree_)
        meshTree_->ApplySelectionHighlight();
    else if (model && modelTree_)
        modelTree_->ApplySelectionHighlight();
    else
        ClearHighlightInViews();
    if (page && page == parametersPanel_ && parametersTree_)
        parametersTree_->ShowSelectedPoints();
    else
        ShowParameterPointsInViews({});
    if (!model) {
        SetModelOverlaysInViews({});
        if (highlightedShellStructure_ != -1 || highlightedBeamStructure_ != -1) {
            highlightedShellStructure_ = highlightedBeamStructure_ = -1;
            UpdateThickModel();
        }
    }
    if (!mesh) {
        SetOperationPreviewInViews(nullptr);
        SetEditHandlesInViews({}, nullptr);
    }
}

void MainFrame::OnTreesPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    const int selection = event.GetSelection();
    wxWindow* page = selection != wxNOT_FOUND ? leftNotebook_->GetPage(static_cast<std::size_t>(selection)) : nullptr;
    if (page && page == modelPage_ && modelTree_) {
        // The single selected model item shows its panel again.
        const std::vector<ModelItem*> selected = modelTree_->GetSelectedItems();
        if (modelTree_->GetSelectedItem().IsOk() && selected.size() == 1) modelTree_->ShowPropertyPanel(selected[0]);
    } else if (page && page == tasksPage_ && tasksTree_) {
        const wxTreeItemId item = tasksTree_->GetSelectedItem();
        if (item.IsOk()) tasksTree_->ShowPropertyPanel(item);
    }
    UpdateViewsForActiveTab();
}
