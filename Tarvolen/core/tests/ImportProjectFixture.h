// A project with a mesh library that the importer tests import into, with the
// lines the import logged and the names of what it made.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ImportMerge.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

namespace import_test {

struct ImportProject {
    ProjectData data;
    MeshOperationList operations;
    ModelItemList items;
    std::vector<std::string> lines;
    ImportTarget target{data, operations, items, [this](const std::string& line) { lines.push_back(line); }};

    ImportProject() { data.Mesh().library.reset(Lattisor::CreateLattisor()); }
    ImportProject(const ImportProject&) = delete;
    ImportProject& operator=(const ImportProject&) = delete;

    const MeshData& Mesh() const { return std::as_const(data).Mesh(); }
    std::vector<std::string> OperationNames() const {
        std::vector<std::string> names;
        for (const auto& op : operations.operations) names.push_back(op->name);
        return names;
    }
    std::vector<std::string> ItemNames() const {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item->name);
        return names;
    }
    bool Logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

}  // namespace import_test
