// What mesh operations call around their library calls to keep the project's
// side of the mesh in step with the library's: element IDs for new or rebuilt
// elements, the standard derived sets of new sets (end vertices of a line set,
// front and back faces of a surface set, boundary faces of a volume set), their
// renaming with the operation, and the optional start and end surfaces of the
// line extrusion, the loft and the line sweep. The MeshData members among them
// are declared in MeshData.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "document/MeshData.h"
#include "items/SetReferences.h"

class MeshItem;
struct MeshItemOutput;
class ProjectData;

// Node list of an element (library vertex indices, in the element's order) to
// the IDs of the elements with exactly that list, in library order. The same
// nodes in another order or from another first node are another key.
using ElementNodeMap = std::map<std::vector<std::int32_t>, std::vector<std::int32_t>>;

// The line and surface elements of a mesh by node list, taken before a library
// call that may rebuild them, so that the rebuilt elements keep their IDs.
struct MeshElementSnapshot {
    ElementNodeMap lines;
    ElementNodeMap surfaces;
    ElementCounts counts{};

    explicit MeshElementSnapshot(const MeshData& mesh);
};

// After a library call that rebuilt the line and surface elements: each line
// and surface element whose node list an element had before takes that
// element's ID (equal node lists share the old IDs in the old library order,
// each ID once); the others take IDs after the largest old one, never the IDs
// of elements that disappeared. New vertices and volumes get new IDs.
void ReassignElementIds(ProjectData& project, const MeshElementSnapshot& snapshot);

// The renumbering of one element kind: ids (the kind's ID list) is replaced by
// one ID per element 0 .. count-1; nodeMap is used up; nodesOf gives the node
// list of element i.
void ReassignKindIds(std::vector<std::int32_t>& ids, ElementNodeMap& nodeMap, std::int32_t count,
                     const std::function<std::vector<std::int32_t>(std::int32_t)>& nodesOf);

// When the operation takes a new name: the last two created sets, when they
// are vertex sets still in the map, become newBaseName + ".start" and
// newBaseName + ".end".
void RenameEndVertexSets(MeshData& mesh, const std::vector<OutputSet>& created, const std::string& newBaseName);

// When the operation takes a new name: each created face set whose name
// begins with oldName takes newName in place of that beginning.
void RenameOutputFaceSets(MeshData& mesh, const std::vector<OutputSet>& created, const std::string& oldName,
                          const std::string& newName);

// The rename of the element tables, set editors and merges: the operation
// takes the new name, and its output set, when the set map of kind holds it
// and its name begins with the old operation name, takes the new name in
// place of that beginning (a name chosen for the set stays). Nothing happens
// for an unchanged name.
void RenameOperationAndOutput(MeshItem& item, const MeshItemOutput& output, std::int32_t kind,
                              const std::string& newName, MeshData& mesh);

// The same after the created face sets were renamed (RenameOutputFaceSets):
// the rename of the surface and volume element tables, fans, merges of
// surface and volume sets and surface sweeps.
void RenameOperationFaceSetsAndOutput(MeshItem& item, const MeshItemOutput& output, std::int32_t kind,
                                      const std::string& newName, MeshData& mesh);

// The library indices of the optional start and end surface sets (set ids, -1
// for none; result -1 each for none). A set id that names no surface set with a
// library set is logged as an ERROR line ("Start" or "End" surface set not
// found) and the result is false.
bool ResolveStartEndSurfaceSets(std::int32_t startSurface, std::int32_t endSurface, const MeshData& mesh,
                                const LogLine& log, std::pair<std::int32_t, std::int32_t>& indices);

// The two set references of the start and end surface fields.
void AppendStartEndSurfaceRefs(std::int32_t& startSurface, std::int32_t& endSurface, const MeshData& mesh,
                               std::vector<SetReference>& references);
