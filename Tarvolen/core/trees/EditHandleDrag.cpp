/*
 * Turns an operation's edit handles into plain view records and writes dragged values back into
 * the operation. Both functions fetch the handle list anew and the drag finds its handle by
 * position, so an index taken from the views fits only while the list keeps its order.
 */
#include "trees/EditHandleDrag.h"

#include <cmath>

#include "items/MeshItem.h"

std::vector<EditHandleView> EditHandlesForViews(MeshItem& operation) {
    std::vector<EditHandle> handles;
    operation.GetEditHandles(handles);
    std::vector<EditHandleView> views;
    for (const EditHandle& handle : handles) {
        EditHandleView view;
        view.kind = handle.kind;
        for (int k = 0; k < 3; ++k) {
            view.anchor[k] = handle.anchor[k];
            // The values are packed by slot: value 0-2, direction 3-5, radial 6-8, scale 9, radius
            // 10.
            view.values[k] = handle.value[k];
            view.values[3 + k] = handle.direction[k];
            view.values[6 + k] = handle.radial[k];
            view.locked[k] = handle.locked[k];
        }
        view.values[9] = handle.scale;
        view.values[10] = handle.radius;
        view.chain = handle.chain;
        view.anchorLine = handle.lineFromAnchor;
        view.label = handle.label;
        views.push_back(std::move(view));
    }
    return views;
}

bool ApplyEditHandleDrag(MeshItem& operation, int index, const double values[3]) {
    std::vector<EditHandle> handles;
    operation.GetEditHandles(handles);
    if (index < 0 || index >= static_cast<int>(handles.size())) return false;
    const EditHandle& handle = handles[index];
    bool written = false;
    for (int k = 0; k < 3; ++k) {
        // The target points to the field to change, so the write goes through although handle is
        // const.
        double* target = handle.targets[k];
        if (!target || handle.locked[k]) continue;
        if (*target == values[k]) continue;  // false for NaN on either side
        *target = values[k];
        written = true;
    }
    return written;
}
