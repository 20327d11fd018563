// Merging an imported model into the open project. An import never writes the
// project's mesh or model directly: it turns what the reader put into FemData
// into ordinary mesh operations (node, element and set tables) and model items
// of the classes the user makes by hand, appends them to the operation and
// model item lists and runs each at once, so that imported data is replayed,
// saved and edited like hand-made items.
//
// Everything here runs on the GUI thread after the reader's worker has been
// joined. The operations change the project's mesh through ProjectData::Mesh(),
// which hands a document still read by a task's worker to that worker and goes
// on with a copy, so a merge never writes a mesh a task is reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Log.h"
#include "importers/FemData.h"
#include "items/ItemLists.h"

class ProjectData;

// Where an import puts what it creates, and where their lines go (the log
// panel's General channel).
struct ImportTarget {
    ProjectData& project;
    MeshOperationList& operations;
    ModelItemList& modelItems;
    LogLine log;
};

// ---- Names ------------------------------------------------------------------

// The file name of path without directory and extension ("wing" for
// "/data/wing.msh", "a.b" for "a.b.msh"); fixedWord when that is empty (a file
// named only by its extension).
std::string ImportBaseName(const std::string& path, const std::string& fixedWord);

// The import name: base when no mesh operation and no model item is named base
// or has a name beginning with base followed by '.'; otherwise the first of
// base + "_2", base + "_3", ... that passes the same test. Names are compared
// ignoring ASCII letter case, as item names are unique that way. Model items
// are consulted too, so an import never finds items of an earlier one by the
// names it gives its own.
std::string MakeUniqueImportName(const std::string& base, const MeshOperationList& operations,
                                 const ModelItemList& modelItems);

// The log lines of one message list: the first ten entries, each after prefix
// ("WARNING: " or "ERROR: "), then, when there are more, countFormat with the
// number of the rest ("... and %zu more.").
std::vector<std::string> CappedImportLines(const std::vector<std::string>& entries, const std::string& prefix,
                                           const char* countFormat);

// ---- Changes of the imported model ------------------------------------------

// Makes the set names of each kind (vertex, line, surface, volume, face sets)
// unique ignoring ASCII letter case: in byte order the first name of a
// lower-case key stays, a later one becomes name + "_2", "_3", ... (the first
// whose key is free). References follow (coupling slave sets, beam structure
// line sets, shell structure surface sets, solid structure volume sets).
// Returns one message per renaming, to be logged as lines of their own.
std::vector<std::string> MergeImportedSets(FemData& model);

// The counts and suggested first IDs the import option dialogs show: imported
// nodes whose ID the mesh's vertices hold; imported line, surface and volume
// elements whose ID the mesh's elements of any of the three kinds hold; the
// largest vertex ID + 1 (1 for none); the largest element ID + 1 when that is
// positive, else 1. A start beyond the int32 range is given as 2147483647.
void CountImportIdCollisions(const FemData& model, const MeshData& mesh, int& nodeCollisions,
                             int& elementCollisions, int& nodeStart, int& elementStart);

// The Gmsh import's renumbering: when an imported node ID is a vertex ID of
// the mesh, every imported node ID and node reference (elements, vertex sets,
// couplings) grows by the mesh's largest vertex ID; when an imported element
// ID is an element ID of the mesh (the three kinds pooled), every imported element ID
// and element set member grows by the mesh's largest element ID. Each shift is
// logged. When a shifted ID would pass 2147483647 nothing changes, an ERROR
// line says so and the result is false (the import must not go on).
bool RenumberCollidingIds(FemData& model, const MeshData& mesh, const LogLine& log);

// The last check before an import creates anything: no node it creates
// (nodes) bears a vertex ID of the project, no element it creates (elements)
// bears an element ID of the project (the three kinds pooled), and no element
// names a project node that the import does not create itself. The first
// collision is named in an ERROR line and the result is false: nothing may be
// created, since imported elements would otherwise attach to the project's
// nodes or be dropped as doubles.
bool ImportStaysApartFromProject(const FemData& model, const MeshData& mesh, bool nodes, bool elements,
                                 const LogLine& log);

// The vertex indices of the IDs that the index holds, in the given order.
std::vector<std::int32_t> MapVertexIdsToIndices(const std::vector<std::int32_t>& ids,
                                                const std::unordered_map<std::int32_t, std::int32_t>& vertexIndexById);

// ---- Adding items -------------------------------------------------------------

// Inserts the operation right after the list's current operation (at the end
// when there is none) and makes it current; with takeGroup and a non-empty
// list it first takes the group path of the current operation (of the last
// one when there is none). Neither runs it nor replays.
MeshItem* InsertOperation(MeshOperationList& operations, std::unique_ptr<MeshItem> operation, bool takeGroup);

// Gives the operation an id of the project, inserts it (taking the group) and
// runs it on the project. When the project has no id left it throws
// std::runtime_error with the reason (the import's guard reports it and stops).
MeshItem* AddAndExecuteOperation(ImportTarget& target, std::unique_ptr<MeshItem> operation);

// Gives the model item an id of the project, appends it and applies it with
// its event (ApplyModelItem). No id left: std::runtime_error, as above.
ModelItem* AddAndApplyModelItem(ImportTarget& target, std::unique_ptr<ModelItem> item);

// ---- Building the project's items -------------------------------------------
// P is the import name; every item is named P + "." + a fixed suffix or the
// name in the file.

// P.nodes: a node table of every imported node, run at once; made also for a
// model without nodes.
void ImportNodes(ImportTarget& target, const FemData& model, const std::string& importName);

// P.line_elements, P.surface_elements, P.volume_elements (each only when the
// model has elements of the kind, in this order): element tables whose rows
// name their nodes by the imported node IDs (an element whose node no vertex
// of the project bears is reported and left out when the table runs).
void ImportElements(ImportTarget& target, const FemData& model, const std::string& importName);

// One set operation per imported vertex, line, surface and volume set, in this
// order and by name within a kind, members as library indices of the project
// at that moment. Members the project does not hold are left out, with one
// WARNING line per set that lost some.
void ImportElementSets(ImportTarget& target, const FemData& model, const std::string& importName);

// One face set operation per imported face set, by name: each (element ID,
// local face) pair becomes a face of the project's volume element of that ID,
// else of its surface element; pairs of neither are left out, with one
// WARNING line per set that lost some.
void ImportFaceSets(ImportTarget& target, const FemData& model, const std::string& importName);

// Multi point constraints: skipped with a WARNING when the master node or
// every slave node is missing from the mesh; the slave set is the imported
// vertex set named by slaveSet, or a new set P.name.slaves.
void ImportMpcs(ImportTarget& target, const FemData& model, const std::string& importName);

// One gravity load item per imported gravity load.
void ImportGravityLoads(ImportTarget& target, const FemData& model, const std::string& importName);

// Shell, then solid structures on the project's sets and properties named
// P + "." + the names in the file (the properties must exist by then). One
// that does not resolve is skipped with a WARNING line.
void ImportStructures(ImportTarget& target, const FemData& model, const std::string& importName);
