// What a drag of a mesh operation's edit handle in the 3D views writes into
// the operation, without windows.
#pragma once

#include <vector>

#include "items/EditHandle.h"
#include "views/EditHandles.h"

class MeshItem;

// The handles as the views draw them: the operation's list without the
// references to its fields.
std::vector<EditHandleView> EditHandlesForViews(MeshItem& operation);

// Writes the new values of handle `index` (taken anew from the operation):
// each component whose field the handle has and that is not locked takes its
// value when it differs (a NaN counts as different). True when something was
// written; an index outside the list writes nothing.
bool ApplyEditHandleDrag(MeshItem& operation, int index, const double values[3]);
