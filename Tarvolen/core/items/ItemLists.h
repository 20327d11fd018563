// The lists of mesh operations and model items as the core works on them,
// without windows: the mesh tree and the model tree own one each and show
// them; the replay, the project reader and writer and the insert commands work
// on them.
#pragma once

#include <memory>
#include <vector>

#include "items/MeshItem.h"
#include "items/ModelItem.h"

// The ordered mesh operations and the current position: one operation of the
// list (the one being edited: the operations after it are not applied), or
// none (-1: all operations are applied).
struct MeshOperationList {
    std::vector<std::unique_ptr<MeshItem>> operations;
    int current = -1;

    // The current operation, or null.
    MeshItem* Current() const {
        return current >= 0 && current < static_cast<int>(operations.size()) ? operations[current].get() : nullptr;
    }
};

// The model items in the model tree's order.
using ModelItemList = std::vector<std::unique_ptr<ModelItem>>;
