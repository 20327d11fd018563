// The fixed tables of the trees: icons and form titles of the mesh operations
// by type code, icons of the created sets and of the tasks, and the model
// tree's categories.
#pragma once

#include <cstdint>
#include <span>

// Icon of the mesh sheet for an operation's type code; -1 for none (the
// deletions and unknown codes).
int MeshOperationIcon(std::int32_t typeCode);
// Icon of a created set of the kind (0 to 4); -1 for another kind.
int OutputSetIcon(int kind);
inline constexpr int kGroupIcon = 37;
// Title of an operation's form; empty for an unknown code.
const char* MeshOperationTitle(std::int32_t typeCode);

// Icon of the tasks sheet for a task type code; -1 for none.
int TaskIcon(std::int32_t typeCode);

struct ModelCategory {
    const char* label;
    std::int32_t typeCode;
};
// The thirteen categories in the order the model tree shows them.
std::span<const ModelCategory> ModelCategories();
