// Names in the trees, without windows: unique operation names, the checks of
// an operation rename (its own name and the names its sets will take), name
// tests of model items, tasks and report pages, and the name of a new page.
// Names are UTF-8; "ignoring case" folds only the ASCII letters A to Z.
#pragma once

#include <string>
#include <vector>

#include "items/ItemLists.h"

class MeshData;

inline constexpr const char* kEmptyNameMessage = "The name cannot be empty.";

// base when no name equals it and none begins with base + "."; otherwise
// base + "_N" for the first N from 2 for which that holds.
std::string MakeUniqueName(const std::vector<std::string>& names, const std::string& base);

// Whether a name of the list other than the one at skip (-1: none) equals
// name ignoring case.
bool NameTakenIgnoringCase(const std::vector<std::string>& names, int skip, const std::string& name);

// What renaming the operation at index to newName would do. ok false: message
// says why it is refused (empty, another operation's name, a set name taken by
// another operation's set, or two of this operation's sets given one name).
// The names the sets will take are found by renaming a copy of the set maps,
// so every kind of operation is checked by its own rename.
struct RenameCheck {
    bool ok = false;
    std::string message;
};
RenameCheck CheckOperationRename(MeshOperationList& list, int index, const std::string& newName,
                                 const MeshData& mesh);

// Renames the operation (its own rename, which renames the sets it made) and
// then gives back their names to the sets whose names did not begin with the
// operation's old name: those were chosen for the sets, and a rename of the
// operation never overwrites them.
void RenameOperationKeepingChosenNames(MeshItem& operation, const std::string& newName, MeshData& mesh);

// The name of a new page: "Page N" for the smallest N from pageCount + 1 that
// no page name takes (ignoring case).
std::string NewPageName(const std::vector<std::string>& pageNames);

// Refusal texts of the trees' renames.
std::string TakenNameMessage(const char* what, const std::string& name);
