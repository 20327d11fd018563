// What the generating and changing mesh operations share around their library
// calls: the checks at the start of an apply, the registration of the sets a
// call made, the distinct vertices of a set and their mean point, and the
// renaming of sets with their operation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "document/MeshData.h"
#include "document/ProjectData.h"

class MeshItem;
struct MeshItemOutput;
struct EditHandle;
struct ParamDouble;

namespace ops {

// The text of the library's last failure ("" when it has none).
std::string LibraryText(const Lattisor::ILattisor& library);

// True when the project has a mesh library object; otherwise logs an ERROR
// line naming the operation and returns false.
bool HasLibrary(const MeshItem& item, const MeshData& mesh, const LogLine& log);

// The set under id in map. A negative id logs noneLine; an id that names no
// set logs notFoundStem + id + ")". Null after either.
const NamedSet* ResolveSet(const NamedSetMap& map, std::int32_t id, const char* noneLine, const char* notFoundStem,
                           const LogLine& log);

// The set under id when it exists and names a library set (index 0 or more).
const NamedSet* FindLibrarySet(const NamedSetMap& map, std::int32_t id);

// Registers the library set setIndex of a kind under name and appends it to
// created; its entity id, or -1 when the map refused it.
std::int32_t RegisterSet(MeshData& mesh, std::int32_t kind, const std::string& name, std::int32_t setIndex,
                         std::vector<OutputSet>& created);

// Registers the operation's main output set under the operation's own name:
// the output set id and kind are set and the set is listed first among the
// sets the run made.
void RegisterOutput(MeshItem& item, MeshItemOutput& output, MeshData& mesh, std::int32_t kind,
                    std::int32_t setIndex);

// The distinct vertices of a set of a kind (SetKind::Vertex .. Volume): the
// members of a vertex set in set order, the vertices of the elements of the
// other kinds in ascending order. Empty for a set that names none.
std::vector<std::int32_t> SetVertices(const Lattisor::ILattisor& library, std::int32_t kind, std::int32_t setIndex);

// The mean of the vertices' positions as one point (three values) appended to
// point; nothing when there is no vertex or no coordinate array. True when
// appended.
bool AppendMeanPoint(const Lattisor::ILattisor& library, const std::vector<std::int32_t>& vertices,
                     std::vector<double>& point);

// The created sets of a kind, in order, without the operation's main output.
std::vector<std::int32_t> CreatedOfKind(const MeshItem& item, const MeshItemOutput* output, std::int32_t kind);

// Gives the set of a kind under setId the whole name newName when it is still
// in its map (the change is recorded for re-linking).
void RenameSet(MeshData& mesh, std::int32_t kind, std::int32_t setId, const std::string& newName);

// The rename of operations that keep the suffixes of their line sets: the
// i-th created line set (counting every created line set) that is still in
// the map and has a suffix i takes newName + suffix i.
void RenameBySuffixes(MeshData& mesh, const MeshItem& item, const std::vector<std::string>& suffixes,
                      const std::string& newName);

// A length handle from anchor along the unit direction, showing and editing
// field (locked when bound to a parameter), labelled label.
EditHandle MakeLengthHandle(const double anchor[3], const double direction[3], ParamDouble& field,
                            const std::string& label);

// The length handle of the extrusions: anchored at the one point of anchor,
// along the unit direction, showing and editing length. Nothing when anchor
// is not one point or the direction is 1e-12 long or less.
void AddLengthHandle(const std::vector<double>& anchor, const ParamDouble (&direction)[3], ParamDouble& length,
                     std::vector<EditHandle>& handles);

// The rename of operations whose output is a line set with ".start" and
// ".end" vertex sets: the operation, its line set and (RenameEndVertexSets)
// its end vertex sets take the new name.
void RenameLineWithEnds(MeshItem& item, const MeshItemOutput& output, const std::string& newName, MeshData& mesh);

// The rename of operations whose volume output comes with two surface sets of
// fixed suffixes: the face sets, the operation, its volume set, and its first
// and second created surface sets (newName + first, newName + second).
void RenameVolumeWithTwoFaces(MeshItem& item, const MeshItemOutput& output, const char* first, const char* second,
                              const std::string& newName, MeshData& mesh);

// The rename of operations whose surface output comes with line sets named
// by the suffixes of the last run: the face sets, the operation, its surface
// set, then RenameBySuffixes.
void RenameSurfaceWithSuffixes(MeshItem& item, const MeshItemOutput& output, const std::vector<std::string>& suffixes,
                               const std::string& newName, MeshData& mesh);

// The library's number of sets of an element kind, its merge of sets of that
// kind (0 on success), and the member count of one of its sets.
int SetCount(const Lattisor::ILattisor& library, std::int32_t kind);
int MergeSets(Lattisor::ILattisor& library, std::int32_t kind, const std::vector<std::int32_t>& sets);
int CountInSet(const Lattisor::ILattisor& library, std::int32_t kind, std::int32_t setIndex);

// Registers the line sets first .. end - 1 that a call made, each under the
// operation's name and suffixOf(position from 0), recording the suffixes for
// renames. The number registered.
std::int32_t RegisterLineSetsBySuffix(MeshItem& item, MeshData& mesh, std::int32_t first, std::int32_t end,
                                      const std::function<std::string(std::int32_t)>& suffixOf,
                                      std::vector<std::string>& suffixes);

// The end of the applies whose volume output comes with two surface sets
// (surface extrusion, surface revolution, surface sweep along a path): the
// volume set as output, the two surface sets under the name and their
// suffixes, the boundary face sets split by the start and end surfaces, and
// the three "Saved" lines.
struct NamedSurfaceSet {
    const char* suffix;
    std::int32_t index;
};
void RegisterVolumeWithTwoFaces(MeshItem& item, MeshItemOutput& output, MeshData& mesh, std::int32_t volumeSet,
                                const ElementCounts& before, NamedSurfaceSet first, NamedSurfaceSet second,
                                std::int32_t startSurface, std::int32_t endSurface, const LogLine& log);

// "Saved <what> '<name>' with <count> elements".
std::string SavedLine(const std::string& what, const std::string& name, std::int64_t count);

// The common start of the operations with one input set and a handle anchor
// (extrusions, revolutions): empties what the last run left, evaluates the
// bound fields and resolves the input set of a kind. Null when the apply ends
// here (the reason is logged).
template <class Op>
const NamedSet* StartWithInputSet(Op& op, ProjectData& project, std::int32_t kind, const char* noneLine,
                                  const char* notFoundStem, const LogLine& log) {
    op.outputSets.clear();
    op.outputSetId = -1;
    op.handleAnchor.clear();
    if (!op.EvaluateOperationParameter(project, log)) return nullptr;
    const MeshData& mesh = std::as_const(project).Mesh();
    if (!HasLibrary(op, mesh, log)) return nullptr;
    return ResolveSet(*mesh.SetMap(kind), op.inputSet, noneLine, notFoundStem, log);
}

}  // namespace ops
