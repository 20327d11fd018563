/*
 * Computes where an edit handle is drawn and what its drag text says, and writes dragged values
 * back through the handle's target pointers. DragOperationHandle joins the steps: it fetches fresh
 * handles, applies the values and calls onChanged only if a field took a new value.
 */
#include "forms/HandleEditing.h"

#include <cmath>
#include <cstdio>

#include "items/MeshItem.h"

namespace {

// A nonzero letter adds a %c argument between label and value, so the format must match the
// choice.
std::string Format(const char* format, const std::string& label, double v, char letter = 0) {
    char buffer[256];
    if (letter)
        std::snprintf(buffer, sizeof buffer, format, label.c_str(), letter, v);
    else
        std::snprintf(buffer, sizeof buffer, format, label.c_str(), v);
    return buffer;
}

}  // namespace

void EditHandlePosition(const EditHandle& h, double p[3]) {
    switch (h.kind) {
        case EditHandle::Length:
            for (int c = 0; c < 3; ++c) p[c] = h.anchor[c] + h.direction[c] * h.value[0] * h.scale;
            return;
        case EditHandle::Angle: {
            const double a = h.value[0] * M_PI / 180.0;
            const double* u = h.direction;
            const double* r = h.radial;
            // The cross product of axis and radial gives the direction of growing angle. With the
            // axis along Z and radial along X it is Y, so 90 degrees lands at anchor + radius
            // along Y.
            const double ur[3] = {u[1] * r[2] - u[2] * r[1], u[2] * r[0] - u[0] * r[2], u[0] * r[1] - u[1] * r[0]};
            for (int c = 0; c < 3; ++c) p[c] = h.anchor[c] + h.radius * (std::cos(a) * r[c] + std::sin(a) * ur[c]);
            return;
        }
        default:
            for (int c = 0; c < 3; ++c) p[c] = h.anchor[c] + h.value[c];
    }
}

std::string EditHandleDragText(const EditHandle& h, int component) {
    if (h.kind == EditHandle::Length) return Format("%s = %.6g", h.label, h.value[0]);
    if (h.kind == EditHandle::Angle) return Format("%s = %.6g deg", h.label, h.value[0]);
    // An out-of-range component falls back to X, keeping both lookups within bounds.
    const int c = component < 0 || component > 2 ? 0 : component;
    return Format("%s%c = %.6g", h.label, h.value[c], "XYZ"[c]);
}

bool ApplyEditHandleDrag(const EditHandle& h, const double values[3]) {
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
        double* target = h.targets[c];
        // Skipping equal values keeps a drag that moves nothing from reporting a change.
        if (!target || h.locked[c] || !std::isfinite(values[c]) || *target == values[c]) continue;
        *target = values[c];
        changed = true;
    }
    return changed;
}

std::vector<EditHandle> OperationEditHandles(MeshItem& item) {
    std::vector<EditHandle> handles;
    item.GetEditHandles(handles);
    return handles;
}

bool DragOperationHandle(MeshItem& item, std::size_t index, const double values[3]) {
    const std::vector<EditHandle> handles = OperationEditHandles(item);
    if (index >= handles.size() || !ApplyEditHandleDrag(handles[index], values)) return false;
    if (item.onChanged) item.onChanged();
    return true;
}
