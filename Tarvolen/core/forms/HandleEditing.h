// What a drag of an operation's edit handle does to the operation, without
// windows: where a handle sits, the text shown while it is dragged, and the
// writing of the dragged values into the operation's fields.
#pragma once

#include <string>
#include <vector>

#include "items/EditHandle.h"

class MeshItem;

// Where the view draws a handle: a point at anchor + value; a length at
// anchor + direction * value[0] * scale; an angle on its circle.
void EditHandlePosition(const EditHandle& handle, double position[3]);

// "%s%c = %.6g" for component c of a point, "%s = %.6g" for a length,
// "%s = %.6g deg" for an angle.
std::string EditHandleDragText(const EditHandle& handle, int component);

// Writes the values a drag reports into the handle's targets: a component
// that is locked or has no target is never written, nor a value that is not
// finite. True when a target changed (the caller then calls the operation's
// change function once).
bool ApplyEditHandleDrag(const EditHandle& handle, const double values[3]);

// The handles of an operation, taken anew on every call (their targets point
// into the operation and must not be kept across a replay), and one drag of
// handle index with the operation's change function called when a field
// changed. The 3D views call these through the mesh tree.
std::vector<EditHandle> OperationEditHandles(MeshItem& item);
bool DragOperationHandle(MeshItem& item, std::size_t index, const double values[3]);
