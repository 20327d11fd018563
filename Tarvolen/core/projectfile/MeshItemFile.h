// The parametric history of a project in its file: the "PARM" chunk with the
// named parameters and the "MSHI" chunk with the mesh operations (each with
// the settings of its kind, its group, parameter bindings, recorded set
// references and id), the mesh tree's current position and its expanded
// groups. Reading rebuilds the operation list and runs every operation right
// after reading it, so the mesh grows as it grew when the project was made.
//
// The line, surface and volume tables keep their rows in the element records
// every reader knows (110, 120, 204), with each node as the vertex index of
// the table's last run, and their node IDs in fields of their own (551, 552,
// 553: int32 arrays of the node slots, row after row). See ElementTableNodes.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "items/ItemLists.h"
#include "base/Log.h"
#include "projectfile/ProjectFileFormat.h"

class ProjectData;

// What the project file keeps of the mesh tree: its operation list with the
// current position, and the paths of its expanded groups.
struct MeshTreeContent {
    MeshOperationList* operations = nullptr;
    // May be null: then no group is written, and groups read are dropped.
    std::set<std::string>* expandedGroups = nullptr;
};

// The two sinks a load hands the operations it runs: lines of a normal run,
// and lines of a run after the first copy saved in the older form (Part of
// the loader's upgrade: those runs are repeated).
struct MeshLoadSinks {
    LogLine normal;
    LogLine collectRelinks;
};

// ---- Recorded set references -----------------------------------------------------
// Mesh operations and model items store what they remembered of their sets as
// four parallel arrays (set ids, set names, creating operation ids, output
// keys) under ids of their own.

struct RefFieldIds {
    std::uint16_t setIds, setNames, creatorIds, outputKeys;
};
inline constexpr RefFieldIds kOperationRefFields{527, 528, 543, 544};

// All four fields when there is at least one reference, none otherwise.
void WriteRecordedSetRefs(ProjectWriter& out, const std::vector<RecordedSetRef>& refs, const RefFieldIds& ids);

// The four arrays as read.
struct RecordedSetRefArrays {
    std::vector<std::int32_t> setIds;
    std::vector<std::string> setNames;
    std::vector<std::int32_t> creatorIds;
    std::vector<std::string> outputKeys;

    // Reads the field when it is one of the four (type 6 only); false otherwise.
    bool Read(ProjectReader& in, const FieldHeader& header, const RefFieldIds& ids);
    // Replaces refs by one reference per set id when there are as many names
    // (with creators and keys when those are as many too); leaves refs as
    // they are otherwise.
    void ApplyTo(std::vector<RecordedSetRef>& refs);
};

// ---- Parameters -----------------------------------------------------------------

// The "PARM" chunk: every parameter in ascending id order.
void SaveParameters(ProjectWriter& out, const ProjectData& project);
// Reads the "PARM" payload into the project's parameter map (emptied first;
// its next-id counter only rises).
void LoadParameters(ProjectReader& in, ProjectData& project);

// ---- Mesh operations ------------------------------------------------------------

// The "MSHI" chunk; nothing at all without an operation list.
void SaveMeshItems(ProjectWriter& out, const MeshTreeContent& tree);
// One operation record: code, name, the fields of its kind, the common fields,
// the end of record.
void SaveMeshItem(ProjectWriter& out, const MeshItem& operation);

// Reads one record; the operation it describes, or null for a code of no
// supported kind (a warning names it; the record is read to its end, and
// skipped, when given, receives its name and code).
std::unique_ptr<MeshItem> LoadMeshItem(ProjectReader& in, std::string* skipped = nullptr);

// Reads the "MSHI" payload into the tree, running every operation on the
// project as it is read. The operation list is expected to be empty.
void LoadMeshItems(ProjectReader& in, ProjectData& project, const MeshTreeContent& tree,
                   const MeshLoadSinks& sinks);
