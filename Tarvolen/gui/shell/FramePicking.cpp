// What the trees hand to the 3D views of the current page: the highlight of
// the selected sets, the selection of picked faces, the markers of the
// selected model item, the edit handles of the selected operation, and the
// end of any pick mode. GUI thread only, like every caller.
#include "shell/MainFrame.h"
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
