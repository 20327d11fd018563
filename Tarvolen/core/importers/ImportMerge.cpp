/*
 * Fits a freshly read FemData to a project and builds the project's items from it.
 * MergeImportedSets and RenumberCollidingIds change the model in place, and
 * ImportStaysApartFromProject then checks it without changing it. The building functions turn
 * tables, sets and definitions into operations or model items named after the import, and each is
 * placed, stored and run at once. Their order matters: nodes, then elements, then sets, then
 * constraints and structures, because the later ones look up IDs and names that the earlier ones
 * put into the project. An item that cannot be placed ends the import with an exception.
 */
#include "importers/ImportMerge.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemIds.h"
#include "items/MeshOperations.h"
#include "items/ModelItemEditing.h"
#include "items/ModelItems.h"
#include "items/SetReferences.h"

// The imported element records move into the element tables unchanged: both
// name their nodes by ID.
static_assert(sizeof(FemLineElement) == sizeof(LineElementRow));
// Just the sizes are compared, so two swapped fields of equal size would pass. A field added to
// one side usually stops the build here, which is the moment to extend the copying in
// ImportElements too.
static_assert(sizeof(FemSurfaceElement) == sizeof(SurfaceElementRow));
static_assert(sizeof(FemVolumeElement) == sizeof(VolumeElementRow));

namespace {

constexpr std::size_t kCappedLines = 10;

// ID -> position in an ID list, the later position winning for an ID that
// occurs twice: a table over the ID range when the IDs are dense, a hash map
// otherwise.
class IdIndex {
public:
    explicit IdIndex(const std::vector<std::int32_t>& ids) {
        // An empty list leaves dense_ true with an empty table, and Find then returns -1 for any
        // ID.
        if (ids.empty()) return;
        const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
        // Computed in 64 bits, because the distance between a very negative and a very large ID
        // does not fit in 32.
        const std::int64_t span = std::int64_t{*hi} - *lo + 1;
        lo_ = *lo;
        // The table may take about four slots per ID plus a fixed allowance. For 1000 IDs the
        // limit is 69536, so IDs 1 to 1000 use the table; the two IDs 1 and 1000000 have a limit
        // of 65544 and go into the hash map.
        dense_ = span <= 4 * static_cast<std::int64_t>(ids.size()) + 65536;
        if (dense_) {
            // -1 marks the gaps between the IDs, so a gap reads the same as an ID outside the
            // range.
            table_.assign(static_cast<std::size_t>(span), -1);
            for (std::size_t i = 0; i < ids.size(); ++i)
                table_[static_cast<std::size_t>(std::int64_t{ids[i]} - lo_)] = static_cast<std::int32_t>(i);
        } else {
            map_.reserve(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) map_[ids[i]] = static_cast<std::int32_t>(i);
        }
    }
    // Returns the position in the list given to the constructor, or -1 when the ID is not in it.
    std::int32_t Find(std::int32_t id) const {
        if (dense_) {
            // The 64-bit difference cannot wrap, so an ID far below lo_ gives a negative number
            // and fails the range test.
            const std::int64_t i = std::int64_t{id} - lo_;
            return i >= 0 && i < static_cast<std::int64_t>(table_.size()) ? table_[static_cast<std::size_t>(i)] : -1;
        }
        auto it = map_.find(id);
        return it == map_.end() ? -1 : it->second;
    }

private:
    bool dense_ = true;
    std::int32_t lo_ = 0;
    std::vector<std::int32_t> table_;
    std::unordered_map<std::int32_t, std::int32_t> map_;
};

// Renames the keys of map by renames (old -> new), members staying with them.
template <class Map>
void RenameKeys(Map& map, const std::map<std::string, std::string>& renames) {
    for (const auto& [from, to] : renames) {
        // Extracting the node changes the key without copying the members. The insert would do
        // nothing if the new name were taken; UniqueIgnoringCase hands out free names only, so no
        // set is lost and the order of the renames does not matter.
        auto node = map.extract(from);
        if (node.empty()) continue;
        node.key() = to;
        map.insert(std::move(node));
    }
}

// Gives names that differ only in letter case a numbered suffix and returns the renames, old to
// new, so that references can follow. The first name in map order keeps its spelling.
template <class Map>
std::map<std::string, std::string> UniqueIgnoringCase(Map& map, const char* kind, std::vector<std::string>& messages) {
    std::map<std::string, std::string> firstOfKey;  // lower-case key -> first name
    // All names claim their keys before any is changed, so a new name cannot take one that a later
    // set already bears. With "Wing", "wing" and "wing_2", the second finds "wing_2" claimed and
    // becomes "wing_3".
    for (const auto& entry : map) firstOfKey.try_emplace(FoldAsciiCase(entry.first), entry.first);
    std::map<std::string, std::string> renames;
    for (const auto& entry : map) {
        const std::string& name = entry.first;
        const std::string& first = firstOfKey.at(FoldAsciiCase(name));
        if (first == name) continue;
        std::string candidate;
        for (long n = 2;; ++n) {
            candidate = name + "_" + std::to_string(n);
            // A successful try_emplace also claims the candidate, which keeps it from being given
            // out twice.
            if (firstOfKey.try_emplace(FoldAsciiCase(candidate), candidate).second) break;
        }
        messages.push_back(std::string(kind) + " '" + name + "' renamed to '" + candidate + "': its name differs from the " +
                           kind + " '" + first + "' only in letter case");
        renames.emplace(name, candidate);
    }
    // Done after the loop, since changing keys during it would disturb the map being walked.
    RenameKeys(map, renames);
    return renames;
}

// A reference that was not renamed, an empty one included, stays as it is.
void FollowRename(std::string& reference, const std::map<std::string, std::string>& renames) {
    auto it = renames.find(reference);
    if (it != renames.end()) reference = it->second;
}

// An empty list counts as 0, so a kind the project lacks does not affect the maximum taken over
// several kinds.
std::int32_t LargestId(const std::vector<std::int32_t>& ids) {
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

// Adds offset to every imported ID field; offset has been checked to keep
// every ID within int32.
void ShiftNodeIds(FemData& model, std::int32_t offset) {
    // Node references use -1 for no node. Shifted by 500 it would turn into node 499, so it is
    // left alone; the nodes' own IDs and the set members below are shifted without this test.
    auto shift = [offset](std::int32_t& id) {
        if (id != -1) id += offset;
    };
    for (FemNode& node : model.nodes) node.id += offset;
    for (FemLineElement& e : model.lineElements) {
        shift(e.node1);
        shift(e.node2);
    }
    for (FemSurfaceElement& e : model.surfaceElements)
        for (std::int32_t& n : e.nodes) shift(n);
    for (FemVolumeElement& e : model.volumeElements)
        for (std::int32_t& n : e.nodes) shift(n);
    // Set members have to move with the nodes, or ImportElementSets would resolve them to nodes
    // the project had before.
    for (auto& [name, members] : model.vertexSets)
        for (std::int32_t& id : members) id += offset;
    for (FemMpc& mpc : model.mpcs) {
        shift(mpc.masterNode);
        for (std::int32_t& id : mpc.slaveNodes) shift(id);
    }
}

// Line, surface and volume elements move by one common offset, so IDs that differ in the file
// still differ afterwards. The members of their sets move along.
void ShiftElementIds(FemData& model, std::int32_t offset) {
    for (FemLineElement& e : model.lineElements) e.id += offset;
    for (FemSurfaceElement& e : model.surfaceElements) e.id += offset;
    for (FemVolumeElement& e : model.volumeElements) e.id += offset;
    for (auto* sets : {&model.lineSets, &model.surfaceSets, &model.volumeSets})
        for (auto& [name, members] : *sets)
            for (std::int32_t& id : members) id += offset;
}

// The largest ID among the imported nodes and node set members, resp. the
// imported elements and element set members (0 when there is none).
std::int64_t LargestImportedNodeId(const FemData& model) {
    std::int64_t largest = 0;
    // References and set members are counted as well as defined nodes, because a file may name a
    // node it does not define and ShiftNodeIds moves that number too. Starting from 0 makes the -1
    // of an empty slot drop out.
    auto take = [&largest](std::int32_t id) { largest = std::max<std::int64_t>(largest, id); };
    for (const FemNode& node : model.nodes) take(node.id);
    for (const FemLineElement& e : model.lineElements) {
        take(e.node1);
        take(e.node2);
    }
    for (const FemSurfaceElement& e : model.surfaceElements)
        for (std::int32_t n : e.nodes) take(n);
    for (const FemVolumeElement& e : model.volumeElements)
        for (std::int32_t n : e.nodes) take(n);
    for (const auto& [name, members] : model.vertexSets)
        for (std::int32_t id : members) take(id);
    for (const FemMpc& mpc : model.mpcs) {
        take(mpc.masterNode);
        for (std::int32_t id : mpc.slaveNodes) take(id);
    }
    return largest;
}

std::int64_t LargestImportedElementId(const FemData& model) {
    std::int64_t largest = 0;
    for (const FemLineElement& e : model.lineElements) largest = std::max<std::int64_t>(largest, e.id);
    for (const FemSurfaceElement& e : model.surfaceElements) largest = std::max<std::int64_t>(largest, e.id);
    for (const FemVolumeElement& e : model.volumeElements) largest = std::max<std::int64_t>(largest, e.id);
    // A set may name an element that the file does not define. Its ID is shifted like the others,
    // so it has to take part in the overflow check.
    for (const auto* sets : {&model.lineSets, &model.surfaceSets, &model.volumeSets})
        for (const auto& [name, members] : *sets)
            for (std::int32_t id : members) largest = std::max<std::int64_t>(largest, id);
    return largest;
}

// The format must hold exactly one %lld; the cast makes the argument fit it on platforms where
// std::int64_t is a plain long. Text beyond 159 characters is cut off.
std::string Format(const char* format, std::int64_t value) {
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<long long>(value));
    return text;
}

// The members are positions in the mesh's ID list, not IDs. As a template it can also be handed to
// the lambda in ImportElementSets as the maker for one kind.
template <class Operation>
std::unique_ptr<Operation> NewSetOperation(const std::string& name, std::vector<std::int32_t>&& members) {
    auto operation = std::make_unique<Operation>(name);
    operation->members = std::move(members);
    return operation;
}

// Members of one element set as library indices of its kind.
std::vector<std::int32_t> ResolveMembers(const std::vector<std::int32_t>& ids, const IdIndex& index) {
    std::vector<std::int32_t> members;
    members.reserve(ids.size());
    for (std::int32_t id : ids) {
        const std::int32_t i = index.Find(id);
        // IDs missing from the mesh are dropped, while order and repeated entries are kept. The
        // result is never longer than ids, and WarnDroppedMembers works from that difference in
        // length.
        if (i >= 0) members.push_back(i);
    }
    return members;
}

void WarnDroppedMembers(ImportTarget& target, const std::string& setName, const char* kind, std::size_t given,
                        std::size_t kept) {
    // The callers only filter their lists, so kept never exceeds given and the unsigned
    // subtraction below cannot wrap.
    if (kept == given || !target.log) return;
    target.log("WARNING: " + std::string(kind) + " '" + setName + "': " + std::to_string(given - kept) +
               " member(s) are not in the mesh and were left out");
}

}  // namespace

// ---- Names --------------------------------------------------------------------

std::string ImportBaseName(const std::string& path, const std::string& fixedWord) {
    std::string name = path;
    // The folder is cut off first, so a dot in its name does not count: "run.1/wing" gives "wing".
    // After that just the last extension goes, "wing.v2.msh" becoming "wing.v2", and ".msh" leaves
    // nothing, so fixedWord is used.
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name.empty() ? fixedWord : name;
}

std::string MakeUniqueImportName(const std::string& base, const MeshOperationList& operations,
                                 const ModelItemList& modelItems) {
    // Folded once here, so that trying many candidates does not fold each existing name again.
    std::vector<std::string> names;
    names.reserve(operations.operations.size() + modelItems.size());
    for (const auto& op : operations.operations)
        if (op) names.push_back(FoldAsciiCase(op->name));
    for (const auto& item : modelItems)
        if (item) names.push_back(FoldAsciiCase(item->name));
    auto taken = [&](const std::string& candidate) {
        const std::string key = FoldAsciiCase(candidate);
        // A name is also taken when an item starts with it and a dot, since an import names its
        // items that way. "wing.nodes" therefore blocks "Wing", while "wingtip.nodes" does not,
        // because a "t" follows instead of a dot.
        for (const std::string& name : names)
            if (name == key || (name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
                                name[key.size()] == '.'))
                return true;
        return false;
    };
    // The comparison ignores letter case, but the name is returned in the spelling it came in.
    if (!taken(base)) return base;
    for (long n = 2;; ++n) {
        const std::string candidate = base + "_" + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

std::vector<std::string> CappedImportLines(const std::vector<std::string>& entries, const std::string& prefix,
                                           const char* countFormat) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size() && i < kCappedLines; ++i) lines.push_back(prefix + entries[i]);
    // Twelve entries give ten prefixed lines and a last one with the count 2, which carries no
    // prefix. countFormat must hold exactly one %zu, as it is passed straight to snprintf.
    if (entries.size() > kCappedLines) {
        char text[160];
        std::snprintf(text, sizeof text, countFormat, entries.size() - kCappedLines);
        lines.emplace_back(text);
    }
    return lines;
}

// ---- Changes of the imported model ------------------------------------------------

std::vector<std::string> MergeImportedSets(FemData& model) {
    std::vector<std::string> messages;
    // Each kind is handled separately, so a vertex set and a surface set may share a name. The
    // renames are kept per kind for the references followed below.
    const auto vertex = UniqueIgnoringCase(model.vertexSets, "vertex set", messages);
    const auto line = UniqueIgnoringCase(model.lineSets, "line set", messages);
    const auto surface = UniqueIgnoringCase(model.surfaceSets, "surface set", messages);
    const auto volume = UniqueIgnoringCase(model.volumeSets, "volume set", messages);
    // The result is not kept, because none of the records updated below refers to a face set.
    UniqueIgnoringCase(model.faceSets, "face set", messages);
    // A constraint or structure that kept the old name would later look for a set that no longer
    // has it.
    for (FemMpc& mpc : model.mpcs) FollowRename(mpc.slaveSet, vertex);
    for (FemBeamStructure& beam : model.beamStructures) FollowRename(beam.lineSet, line);
    for (FemShellStructure& shell : model.shellStructures) FollowRename(shell.surfaceSet, surface);
    for (FemSolidStructure& solid : model.solidStructures) FollowRename(solid.volumeSet, volume);
    return messages;
}

// Only counts, without changing the model, and proposes the first free number for nodes and for
// elements.
void CountImportIdCollisions(const FemData& model, const MeshData& mesh, int& nodeCollisions,
                             int& elementCollisions, int& nodeStart, int& elementStart) {
    const std::unordered_set<std::int32_t> vertexIds(mesh.vertexIds.begin(), mesh.vertexIds.end());
    std::unordered_set<std::int32_t> elementIds;
    elementIds.reserve(mesh.lineIds.size() + mesh.surfaceIds.size() + mesh.volumeIds.size());
    // The three element kinds go into one set, because a line element with the ID of a project
    // volume element is a collision too.
    for (const auto* ids : {&mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds}) elementIds.insert(ids->begin(), ids->end());

    nodeCollisions = 0;
    // The comparison adds 0 or 1 per node, so an ID that occurs twice in the file counts twice.
    for (const FemNode& node : model.nodes) nodeCollisions += vertexIds.count(node.id) > 0;
    elementCollisions = 0;
    for (const FemLineElement& e : model.lineElements) elementCollisions += elementIds.count(e.id) > 0;
    for (const FemSurfaceElement& e : model.surfaceElements) elementCollisions += elementIds.count(e.id) > 0;
    for (const FemVolumeElement& e : model.volumeElements) elementCollisions += elementIds.count(e.id) > 0;

    // The result stays within 1 and 2147483647: a largest ID of 120 gives 121, zero or a negative
    // one gives 1, and the highest possible ID gives itself instead of overflowing.
    auto next = [](std::int64_t largest) {
        return static_cast<int>(std::min<std::int64_t>(largest > 0 ? largest + 1 : 1, INT_MAX));
    };
    nodeStart = mesh.vertexIds.empty() ? 1 : next(LargestId(mesh.vertexIds));
    const std::int64_t largestElement =
        std::max({LargestId(mesh.lineIds), LargestId(mesh.surfaceIds), LargestId(mesh.volumeIds)});
    elementStart = next(largestElement);
}

// Nodes and elements are judged apart, so one can be shifted while the other keeps its IDs. Both
// limits are tested before the first shift, and a refusal therefore leaves the model as it was
// read.
bool RenumberCollidingIds(FemData& model, const MeshData& mesh, const LogLine& log) {
    auto refuse = [&](const char* what, std::int64_t offset) {
        if (log)
            log(std::string("ERROR: ") + what + " IDs of the file collide with the project's and cannot be numbered on from " +
                std::to_string(offset + 1) + ": the largest would pass 2147483647");
        return false;
    };

    const std::unordered_set<std::int32_t> vertexIds(mesh.vertexIds.begin(), mesh.vertexIds.end());
    // One collision is enough to shift all the nodes of the file, which keeps their distances.
    // With project nodes 1 to 100 and file nodes 100 to 150 the offset is 100, and the file's
    // nodes become 200 to 250.
    const bool nodesCollide = std::any_of(model.nodes.begin(), model.nodes.end(),
                                          [&](const FemNode& node) { return vertexIds.count(node.id) > 0; });
    std::int64_t nodeOffset = 0;
    if (nodesCollide) {
        nodeOffset = LargestId(mesh.vertexIds);
        // The sum is formed in 64 bits, so passing the limit is noticed instead of wrapping round.
        if (LargestImportedNodeId(model) + nodeOffset > INT_MAX) return refuse("Node", nodeOffset);
    }

    std::unordered_set<std::int32_t> elementIds;
    elementIds.reserve(mesh.lineIds.size() + mesh.surfaceIds.size() + mesh.volumeIds.size());
    for (const auto* ids : {&mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds}) elementIds.insert(ids->begin(), ids->end());
    const bool elementsCollide =
        std::any_of(model.lineElements.begin(), model.lineElements.end(),
                    [&](const FemLineElement& e) { return elementIds.count(e.id) > 0; }) ||
        std::any_of(model.surfaceElements.begin(), model.surfaceElements.end(),
                    [&](const FemSurfaceElement& e) { return elementIds.count(e.id) > 0; }) ||
        std::any_of(model.volumeElements.begin(), model.volumeElements.end(),
                    [&](const FemVolumeElement& e) { return elementIds.count(e.id) > 0; });
    std::int64_t elementOffset = 0;
    if (elementsCollide) {
        // Taken over all three kinds: with largest IDs of 40, 300 and 90, an offset of 300 clears
        // every element of the project.
        elementOffset = std::max({LargestId(mesh.lineIds), LargestId(mesh.surfaceIds), LargestId(mesh.volumeIds)});
        if (LargestImportedElementId(model) + elementOffset > INT_MAX) return refuse("Element", elementOffset);
    }

    // From here on nothing can refuse, so the model is never left half shifted.
    if (nodesCollide) {
        ShiftNodeIds(model, static_cast<std::int32_t>(nodeOffset));
        // The number logged is where ID 1 of the file would land. A file that starts at a higher
        // ID starts correspondingly higher.
        if (log) log(Format("Node IDs of the file are taken in the project: numbered on from %lld", nodeOffset + 1));
    }
    if (elementsCollide) {
        ShiftElementIds(model, static_cast<std::int32_t>(elementOffset));
        if (log)
            log(Format("Element IDs of the file are taken in the project: numbered on from %lld", elementOffset + 1));
    }
    return true;
}

// nodes and elements tell which of the two this import is going to create. The model is only read;
// the first problem found is logged and ends the check with false.
bool ImportStaysApartFromProject(const FemData& model, const MeshData& mesh, bool nodes, bool elements,
                                 const LogLine& log) {
    auto refuse = [&](const std::string& text) {
        if (log) log("ERROR: " + text + ". Nothing was imported");
        return false;
    };
    const std::unordered_set<std::int32_t> vertexIds(mesh.vertexIds.begin(), mesh.vertexIds.end());
    if (nodes) {
        std::int64_t count = 0;
        std::int32_t first = 0;
        // The counter rises only for IDs found in the project, and first is set at the first of
        // them. The message can so name one ID and give the total.
        for (const FemNode& node : model.nodes)
            if (vertexIds.count(node.id) && count++ == 0) first = node.id;
        if (count > 0)
            return refuse("node ID " + std::to_string(first) + " of the file is taken by a node of the project (" +
                          std::to_string(count) +
                          " node ID(s) collide): the imported elements would attach to the project's nodes; "
                          "renumber the nodes from a start above the project's IDs");
    }
    // Without elements there is nothing that could attach to a foreign node, so the remaining
    // checks do not apply.
    if (!elements) return true;
    {
        std::unordered_set<std::int32_t> elementIds;
        elementIds.reserve(mesh.lineIds.size() + mesh.surfaceIds.size() + mesh.volumeIds.size());
        for (const auto* ids : {&mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds})
            elementIds.insert(ids->begin(), ids->end());
        std::int64_t count = 0;
        std::int32_t first = 0;
        // Shared by the three loops below, so first is the earliest collision in the order line,
        // surface, volume and count covers all kinds.
        auto look = [&](std::int32_t id) {
            if (elementIds.count(id) && count++ == 0) first = id;
        };
        for (const FemLineElement& e : model.lineElements) look(e.id);
        for (const FemSurfaceElement& e : model.surfaceElements) look(e.id);
        for (const FemVolumeElement& e : model.volumeElements) look(e.id);
        if (count > 0)
            return refuse("element ID " + std::to_string(first) + " of the file is taken by an element of the project (" +
                          std::to_string(count) +
                          " element ID(s) collide); renumber the elements from a start above the project's IDs");
    }
    // Every node an element names must be one this import creates: a node
    // the file lacks would otherwise be found among the project's.
    std::unordered_set<std::int32_t> created;
    // When the nodes are not imported this set stays empty, and any project node that an element
    // names counts as foreign.
    if (nodes) {
        created.reserve(model.nodes.size());
        for (const FemNode& node : model.nodes) created.insert(node.id);
    }
    // Logs the first offending node of an element and returns true; the callers turn that into a
    // refusal.
    auto foreign = [&](std::int32_t element, const std::int32_t* ids, int count) {
        for (int k = 0; k < count; ++k) {
            const std::int32_t id = ids[k];
            // Three cases pass: an empty slot, a node this import creates, and a node found
            // neither in the file nor in the project. The last is incomplete but cannot attach to
            // anything of the project.
            if (id == -1 || created.count(id) || !vertexIds.count(id)) continue;
            refuse("element " + std::to_string(element) + " names node " + std::to_string(id) +
                   (nodes ? ", which the file does not define" : ", and the nodes are not imported") +
                   ": it would attach to the project's node " + std::to_string(id));
            return true;
        }
        return false;
    };
    for (const FemLineElement& e : model.lineElements) {
        const std::int32_t ids[2] = {e.node1, e.node2};
        if (foreign(e.id, ids, 2)) return false;
    }
    // All four slots are looked at whatever the element's type, and all eight for volume elements
    // below; the slots holding -1 are skipped by foreign.
    for (const FemSurfaceElement& e : model.surfaceElements)
        if (foreign(e.id, e.nodes, 4)) return false;
    for (const FemVolumeElement& e : model.volumeElements)
        if (foreign(e.id, e.nodes, 8)) return false;
    return true;
}

std::vector<std::int32_t> MapVertexIdsToIndices(const std::vector<std::int32_t>& ids,
                                                const std::unordered_map<std::int32_t, std::int32_t>& vertexIndexById) {
    std::vector<std::int32_t> indices;
    indices.reserve(ids.size());
    for (std::int32_t id : ids) {
        auto it = vertexIndexById.find(id);
        // Unknown IDs are left out, so the result can be shorter than ids, and positions in the
        // two lists need not match. ImportMpcs uses an empty result as the sign that no slave node
        // exists.
        if (it != vertexIndexById.end()) indices.push_back(it->second);
    }
    return indices;
}

// ---- Adding items -----------------------------------------------------------------

MeshItem* InsertOperation(MeshOperationList& operations, std::unique_ptr<MeshItem> operation, bool takeGroup) {
    return InsertAfterCurrent(operations, std::move(operation), takeGroup);
}

// Placing comes first and may refuse; the exception is thrown before the list has changed, so no
// unplaced operation remains in it. The operation runs once it is in the list, which owns it; the
// pointer returned is for looking only.
MeshItem* AddAndExecuteOperation(ImportTarget& target, std::unique_ptr<MeshItem> operation) {
    std::string error;
    if (!PlaceNewMeshOperation(*operation, target.project, target.operations, &error))
        throw std::runtime_error(error);
    MeshItem* added = InsertOperation(target.operations, std::move(operation), true);
    added->ExecuteMeshOperation(target.project, target.log);
    return added;
}

ModelItem* AddAndApplyModelItem(ImportTarget& target, std::unique_ptr<ModelItem> item) {
    std::string error;
    if (!PlaceNewModelItem(*item, target.project, target.modelItems, &error)) throw std::runtime_error(error);
    target.modelItems.push_back(std::move(item));
    // item is empty after the move, so the pointer has to be taken from the list.
    ModelItem* added = target.modelItems.back().get();
    ApplyModelItem(*added, target.project, target.log);
    return added;
}

// ---- Building the project's items ----------------------------------------------

void ImportNodes(ImportTarget& target, const FemData& model, const std::string& importName) {
    // One operation takes all the nodes, with their IDs and coordinates. It must run before
    // ImportElements, whose tables refer to these IDs.
    auto operation = std::make_unique<MeshItemCreateVertexElements>(importName + ".nodes");
    operation->rows.reserve(model.nodes.size());
    for (const FemNode& node : model.nodes) operation->rows.push_back({node.id, node.x, node.y, node.z});
    AddAndExecuteOperation(target, std::move(operation));
}

// A kind with no elements gets no operation at all, so the project shows no empty tables.
void ImportElements(ImportTarget& target, const FemData& model, const std::string& importName) {
    // Element tables name their nodes by ID, as the imported elements do; the
    // table looks them up in the project when it runs.
    if (!model.lineElements.empty()) {
        auto operation = std::make_unique<MeshItemCreateLineElements>(importName + ".line_elements");
        operation->rows.reserve(model.lineElements.size());
        for (const FemLineElement& e : model.lineElements) operation->rows.push_back({e.id, {e.node1, e.node2}});
        AddAndExecuteOperation(target, std::move(operation));
    }
    if (!model.surfaceElements.empty()) {
        auto operation = std::make_unique<MeshItemCreateSurfaceElements>(importName + ".surface_elements");
        operation->rows.reserve(model.surfaceElements.size());
        for (const FemSurfaceElement& e : model.surfaceElements) {
            SurfaceElementRow row;
            row.id = e.id;
            // The element's type is used directly as its number of nodes.
            row.nodeCount = e.type;
            // All slots are copied, the unused ones too; nodeCount tells how many of them matter.
            std::copy(std::begin(e.nodes), std::end(e.nodes), row.nodes);
            operation->rows.push_back(row);
        }
        AddAndExecuteOperation(target, std::move(operation));
    }
    if (!model.volumeElements.empty()) {
        auto operation = std::make_unique<MeshItemCreateVolumeElements>(importName + ".volume_elements");
        operation->rows.reserve(model.volumeElements.size());
        for (const FemVolumeElement& e : model.volumeElements) {
            VolumeElementRow row;
            row.id = e.id;
            row.nodeCount = e.type;
            std::copy(std::begin(e.nodes), std::end(e.nodes), row.nodes);
            operation->rows.push_back(row);
        }
        AddAndExecuteOperation(target, std::move(operation));
    }
}

// Must follow the node and element imports, because members are stored as positions in the mesh's
// ID lists. A set whose members are all missing is still created, empty, after a warning.
void ImportElementSets(ImportTarget& target, const FemData& model, const std::string& importName) {
    {
        // The index holds its own copy of the positions, so it stays usable while the operations
        // below change the project.
        const IdIndex index(std::as_const(target.project).Mesh().vertexIds);
        for (const auto& [name, ids] : model.vertexSets) {
            std::vector<std::int32_t> members = ResolveMembers(ids, index);
            const std::string setName = importName + "." + name;
            WarnDroppedMembers(target, setName, "vertex set", ids.size(), members.size());
            AddAndExecuteOperation(target, NewSetOperation<MeshItemCreateVertexElementSet>(setName, std::move(members)));
        }
    }
    // Does the same work for each element kind; ids is read only to build the index, before the
    // first operation runs, and make creates the operation of the right type.
    auto kind = [&](const std::map<std::string, FemIdSet>& sets, const std::vector<std::int32_t>& ids, const char* word,
                    auto make) {
        // Returning early avoids indexing a possibly large mesh for a kind without sets.
        if (sets.empty()) return;
        const IdIndex index(ids);
        for (const auto& [name, setIds] : sets) {
            std::vector<std::int32_t> members = ResolveMembers(setIds, index);
            const std::string setName = importName + "." + name;
            WarnDroppedMembers(target, setName, word, setIds.size(), members.size());
            AddAndExecuteOperation(target, make(setName, std::move(members)));
        }
    };
    // The ID list of a kind is read just before its sets are made (the project
    // mesh object may be replaced by a copy in between; see ProjectData).
    kind(model.lineSets, std::as_const(target.project).Mesh().lineIds, "line set",
         NewSetOperation<MeshItemCreateLineElementSet>);
    kind(model.surfaceSets, std::as_const(target.project).Mesh().surfaceIds, "surface set",
         NewSetOperation<MeshItemCreateSurfaceElementSet>);
    kind(model.volumeSets, std::as_const(target.project).Mesh().volumeIds, "volume set",
         NewSetOperation<MeshItemCreateVolumeElementSet>);
}

void ImportFaceSets(ImportTarget& target, const FemData& model, const std::string& importName) {
    if (model.faceSets.empty()) return;
    const MeshData& mesh = std::as_const(target.project).Mesh();
    // Both indexes are built before the first operation, so the mesh reference is not used again
    // once the project starts to change.
    const IdIndex volumes(mesh.volumeIds), surfaces(mesh.surfaceIds);
    for (const auto& [name, pairs] : model.faceSets) {
        std::vector<FaceRef> faces;
        faces.reserve(pairs.size());
        for (const auto& [id, face] : pairs) {
            // A face set names its elements without their kind. Volume elements are tried first
            // and marked 1, then surface elements marked 0; an ID found in neither is left out and
            // counted in the warning.
            if (const std::int32_t v = volumes.Find(id); v >= 0)
                faces.push_back({1, v, face});
            else if (const std::int32_t s = surfaces.Find(id); s >= 0)
                faces.push_back({0, s, face});
        }
        const std::string setName = importName + "." + name;
        WarnDroppedMembers(target, setName, "face set", pairs.size(), faces.size());
        auto operation = std::make_unique<MeshItemCreateFaceSet>(setName);
        operation->faces = std::move(faces);
        AddAndExecuteOperation(target, std::move(operation));
    }
}

void ImportMpcs(ImportTarget& target, const FemData& model, const std::string& importName) {
    for (const FemMpc& mpc : model.mpcs) {
        const std::string name = importName + "." + mpc.name;
        // Fetched again for each constraint, because the operations of the previous round may have
        // replaced the mesh object.
        const MeshData& mesh = std::as_const(target.project).Mesh();
        auto master = mesh.vertexIndexById.find(mpc.masterNode);
        const std::vector<std::int32_t> slaves = MapVertexIdsToIndices(mpc.slaveNodes, mesh.vertexIndexById);
        // One slave node found in the mesh is enough to go on. Without the master, or with no
        // slave at all, the constraint is skipped and the others are still imported.
        if (master == mesh.vertexIndexById.end() || slaves.empty()) {
            if (target.log)
                target.log("WARNING: multi point constraint '" + name +
                           "' skipped: its master node or its slave nodes are not in the mesh");
            continue;
        }
        std::int32_t slaveSetId = -1;
        // Set names carry the import's name, so the lookup goes for the set that ImportElementSets
        // made for this file.
        if (!mpc.slaveSet.empty())
            slaveSetId = FindSetIdByName(std::as_const(target.project).Mesh().vertexSets, importName + "." + mpc.slaveSet);
        if (slaveSetId < 0) {
            // Without a usable named set the slave nodes get a vertex set of their own, since the
            // record can refer to slaves only through a set.
            const std::string slaveName = name + ".slaves";
            std::vector<std::int32_t> members = slaves;
            AddAndExecuteOperation(target, NewSetOperation<MeshItemCreateVertexElementSet>(slaveName, std::move(members)));
            // Adding the operation returns the item and not the set's id, so the id is found by
            // the name just given.
            slaveSetId = FindSetIdByName(std::as_const(target.project).Mesh().vertexSets, slaveName);
        }
        auto item = std::make_unique<ModelItemCreateMpc>(name);
        item->record.name = name;
        item->record.type = mpc.average ? MpcDef::Average : MpcDef::Rigid;
        item->record.masterNode = mpc.masterNode;  // kept by ID
        // The master is a single node here, so no master set is referred to.
        item->record.masterSet = -1;
        item->record.slaveSetKind = TargetKind::VertexSet;
        item->record.slaveSetId = slaveSetId;
        item->record.tieRotations = mpc.tieRotations;
        AddAndApplyModelItem(target, std::move(item));
    }
}

void ImportGravityLoads(ImportTarget& target, const FemData& model, const std::string& importName) {
    for (const FemGravity& gravity : model.gravityLoads) {
        auto item = std::make_unique<ModelItemCreateGravity>(importName + "." + gravity.name);
        // The record repeats the item's name, as the other model items made here do.
        item->record.name = item->name;
        item->record.acceleration[0] = gravity.x;
        item->record.acceleration[1] = gravity.y;
        item->record.acceleration[2] = gravity.z;
        AddAndApplyModelItem(target, std::move(item));
    }
}

namespace {

// The id of the first definition in id order named name exactly, or -1.
template <class Record>
std::int32_t FindDefinitionByName(const DefinitionMap<Record>& map, const std::string& name) {
    for (const auto& [id, record] : map.items)
        if (record.name == name) return id;
    return -1;
}

void WarnUnresolvedStructure(ImportTarget& target, const char* kind, const std::string& name, const char* setKind,
                             const std::string& setName, const std::string& propertyName, bool setFound) {
    if (!target.log) return;
    // One reason is named per structure. When both the set and the property are missing, the line
    // speaks of the set.
    target.log("WARNING: " + std::string(kind) + " '" + name + "' skipped: the project has no " +
               (setFound ? std::string("property '") + propertyName + "'"
                         : std::string(setKind) + " '" + setName + "'"));
}

}  // namespace

// The sets and the properties, each named with the import's name in front, must be in the project
// already. A structure that lacks either is skipped with a warning, and the rest go on.
void ImportStructures(ImportTarget& target, const FemData& model, const std::string& importName) {
    for (const FemShellStructure& shell : model.shellStructures) {
        const std::string name = importName + "." + shell.name;
        const std::string setName = importName + "." + shell.surfaceSet;
        const std::string propertyName = importName + "." + shell.property;
        // Looked up anew for each structure, since applying the previous item may have replaced
        // the mesh.
        const std::int32_t setId = FindSetIdByName(std::as_const(target.project).Mesh().surfaceSets, setName);
        const std::int32_t propertyId = FindDefinitionByName(target.project.shellProperties, propertyName);
        if (setId < 0 || propertyId < 0) {
            // The last argument tells which lookup failed: with the set found, the property must
            // be the missing one.
            WarnUnresolvedStructure(target, "shell structure", name, "surface set", setName, propertyName, setId >= 0);
            continue;
        }
        auto item = std::make_unique<ModelItemCreateShellStructure>(name);
        item->record.name = name;
        item->record.shellPropertyId = propertyId;
        item->record.surfaceSetId = setId;
        // Three components of the direction are copied; angle goes along with it unchanged.
        std::copy(shell.referenceDirection, shell.referenceDirection + 3, item->record.referenceDirection);
        item->record.materialAngle = shell.angle;
        AddAndApplyModelItem(target, std::move(item));
    }
    // Works as for the shells, but with volume sets and solid properties.
    for (const FemSolidStructure& solid : model.solidStructures) {
        const std::string name = importName + "." + solid.name;
        const std::string setName = importName + "." + solid.volumeSet;
        const std::string propertyName = importName + "." + solid.property;
        const std::int32_t setId = FindSetIdByName(std::as_const(target.project).Mesh().volumeSets, setName);
        const std::int32_t propertyId = FindDefinitionByName(target.project.solidProperties, propertyName);
        if (setId < 0 || propertyId < 0) {
            WarnUnresolvedStructure(target, "solid structure", name, "volume set", setName, propertyName, setId >= 0);
            continue;
        }
        auto item = std::make_unique<ModelItemCreateSolidStructure>(name);
        item->record.name = name;
        item->record.solidPropertyId = propertyId;
        item->record.volumeSetId = setId;
        // The orientation is given by two vectors of three components, the first axis and a second
        // one in the plane.
        std::copy(solid.axis1, solid.axis1 + 3, item->record.materialAxis1);
        std::copy(solid.inPlane12, solid.inPlane12 + 3, item->record.inPlaneVector);
        AddAndApplyModelItem(target, std::move(item));
    }
}
