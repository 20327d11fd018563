/*
 * Picks free names for operations and pages, and decides whether a mesh operation may be renamed
 * without its sets colliding with others. CheckOperationRename predicts the set names by running
 * RenameOperationKeepingChosenNames on a scratch mesh, and that same function applies a rename to
 * a real mesh, so prediction and result follow one rule. Sets are reached by kind and id through
 * FindSet, since their names are what changes.
 */
#include "trees/TreeNames.h"

#include <set>

#include "document/MeshData.h"
#include "formulas/Parameters.h"
#include "items/SetReferences.h"

namespace {

// The length test comes first because a name shorter than the prefix cannot begin with it.
bool BeginsWithIgnoringCase(const std::string& name, const std::string& prefix) {
    return name.size() >= prefix.size() && NamesEqualIgnoringCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

// A dotted name blocks its stem: "Wing.top" makes "wing" count as taken, while "Wingtip" does not.
bool NameOrDottedTaken(const std::vector<std::string>& names, const std::string& candidate) {
    for (const std::string& name : names)
        if (NamesEqualIgnoringCase(name, candidate) ||
            (name.size() > candidate.size() && name[candidate.size()] == '.' && BeginsWithIgnoringCase(name, candidate)))
            return true;
    return false;
}

// Gives null both for a kind without a map and for an id the mesh no longer holds. The pointer
// leads into the mesh's own map, so it must not outlive the set's entry there.
const NamedSet* FindSet(const MeshData& mesh, int kind, std::int32_t id) {
    const NamedSetMap* map = mesh.SetMap(kind);
    if (!map) return nullptr;
    const auto it = map->sets.find(id);
    return it == map->sets.end() ? nullptr : &it->second;
}

// (kind, name) of every set the operation created that the mesh still holds.
std::vector<std::pair<int, std::string>> CreatedSetNames(const MeshItem& op, const MeshData& mesh) {
    std::vector<std::pair<int, std::string>> names;
    for (const OutputSet& out : op.outputSets)
        if (const NamedSet* set = FindSet(mesh, out.kind, out.setId)) names.emplace_back(out.kind, set->name);
    return names;
}

}  // namespace

// With "Box" and "Box_2.top" in the list, base "Box" becomes "Box_3", because the dotted name also
// blocks "Box_2". A number already in base is not parsed: a taken "Box_2" is tried next as
// "Box_2_2".
std::string MakeUniqueName(const std::vector<std::string>& names, const std::string& base) {
    if (!NameOrDottedTaken(names, base)) return base;
    for (long long n = 2;; ++n) {
        const std::string candidate = base + "_" + std::to_string(n);
        if (!NameOrDottedTaken(names, candidate)) return candidate;
    }
}

bool NameTakenIgnoringCase(const std::vector<std::string>& names, int skip, const std::string& name) {
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        if (i != skip && NamesEqualIgnoringCase(names[i], name)) return true;
    return false;
}

std::string TakenNameMessage(const char* what, const std::string& name) {
    return std::string("A ") + what + " named '" + name + "' already exists (letter case is ignored).";
}

RenameCheck CheckOperationRename(MeshOperationList& list, int index, const std::string& newName,
                                 const MeshData& mesh) {
    const int count = static_cast<int>(list.operations.size());
    if (index < 0 || index >= count || !list.operations[index]) return {false, "The operation is not in the list."};
    if (newName.empty()) return {false, kEmptyNameMessage};
    MeshItem& op = *list.operations[index];
    // The operation itself is left out, so changing only the letter case of its name is not
    // refused here.
    for (int i = 0; i < count; ++i)
        if (i != index && list.operations[i] && NamesEqualIgnoringCase(list.operations[i]->name, newName))
            return {false, TakenNameMessage("mesh operation", newName)};

    // The names the sets will take: the operation's own rename, run on a copy
    // of its sets alone (no library object, no other set that could refuse a
    // name), then undone.
    std::vector<std::pair<int, std::string>> candidates;
    if (newName != op.name && !op.outputSets.empty()) {
        MeshData scratch;
        for (const OutputSet& out : op.outputSets)
            if (const NamedSet* set = FindSet(mesh, out.kind, out.setId)) scratch.SetMap(out.kind)->sets[out.setId] = *set;
        // The rename changes op.name in the caller's list, so the old name is kept and put back; a
        // check must leave the operation as it was.
        const std::string oldName = op.name;
        RenameOperationKeepingChosenNames(op, newName, scratch);
        op.name = oldName;
        candidates = CreatedSetNames(op, scratch);
    } else if (op.outputSets.empty()) {
        // Without sets there is nothing to rename on a copy, so the new name itself is tried under
        // every set kind.
        for (int kind = 0; kind < SetKind::Count; ++kind) candidates.emplace_back(kind, newName);
    } else {
        candidates = CreatedSetNames(op, mesh);
    }

    // Only sets of the same kind collide; a face set and a volume set may share a name.
    for (std::size_t a = 0; a < candidates.size(); ++a)
        for (std::size_t b = a + 1; b < candidates.size(); ++b)
            if (candidates[a].first == candidates[b].first &&
                NamesEqualIgnoringCase(candidates[a].second, candidates[b].second))
                return {false, "Two sets of this operation would both be named '" + candidates[a].second +
                                   "' (letter case is ignored)."};

    for (int i = 0; i < count; ++i) {
        if (i == index || !list.operations[i]) continue;
        for (const auto& [kind, name] : CreatedSetNames(*list.operations[i], mesh))
            for (const auto& [candidateKind, candidate] : candidates)
                if (kind == candidateKind && NamesEqualIgnoringCase(name, candidate))
                    return {false, "The mesh operation '" + list.operations[i]->name + "' already has a set named '" +
                                       name + "', which this operation's set would be named (letter case is ignored)."};
    }
    return {true, {}};
}

void RenameOperationKeepingChosenNames(MeshItem& operation, const std::string& newName, MeshData& mesh) {
    struct Chosen {
        int kind;
        std::int32_t id;
        std::string name;
    };
    std::vector<Chosen> chosen;
    const std::string oldName = operation.name;
    // Must run before the rename, while the old set names still exist. An empty old name is tested
    // separately because every name begins with the empty string, which would leave no set counted
    // as chosen. For operation "Box", a set "Box.top" is left to the rename, while "Inlet" is
    // recorded here and restored below.
    for (const OutputSet& out : operation.outputSets)
        if (const NamedSet* set = FindSet(mesh, out.kind, out.setId))
            if (oldName.empty() || set->name.compare(0, oldName.size(), oldName) != 0)
                chosen.push_back({out.kind, out.setId, set->name});
    operation.Rename(newName, mesh);
    for (const Chosen& c : chosen) {
        NamedSetMap* map = mesh.SetMap(c.kind);
        const auto it = map->sets.find(c.id);
        // Looks the set up again by id after the rename, and skips it when it is gone or its name
        // did not change.
        if (it == map->sets.end() || it->second.name == c.name) continue;
        // The set keeps this name after all, so the rename entry filed under it is dropped along
        // with the new name.
        mesh.setRenames.erase(c.name);
        it->second.name = c.name;
    }
}

std::string NewPageName(const std::vector<std::string>& pageNames) {
    // Starts at the page count plus one and does not fill gaps: with "Page 1" and "Page 3", n
    // starts at 3, which is taken, and the result is "Page 4".
    for (long long n = static_cast<long long>(pageNames.size()) + 1;; ++n) {
        const std::string candidate = "Page " + std::to_string(n);
        if (!NameTakenIgnoringCase(pageNames, -1, candidate)) return candidate;
    }
}
