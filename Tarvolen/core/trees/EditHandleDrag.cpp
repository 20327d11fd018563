#include "trees/EditHandleDrag.h"

#include <cmath>

#include "items/MeshItem.h"

std::vector<EditHandle> EditHandlesForViews(MeshItem& operation) {
    std::vector<EditHandle> handles;
    operation.GetEditHandles(handles);
    for (EditHandle& handle : handles)
        for (double*& target : handle.targets) target = nullptr;
    return handles;
}

bool ApplyEditHandleDrag(MeshItem& operation, int index, const double values[3]) {
    std::vector<EditHandle> handles;
    operation.GetEditHandles(handles);
    if (index < 0 || index >= static_cast<int>(handles.size())) return false;
    const EditHandle& handle = handles[index];
    bool written = false;
    for (int k = 0; k < 3; ++k) {
        double* target = handle.targets[k];
        if (!target || handle.locked[k]) continue;
        if (*target == values[k]) continue;  // false for NaN on either side
        *target = values[k];
        written = true;
    }
    return written;
}
