/*
 * Repairs set ids after the mesh has been rebuilt, using what was recorded about each set.
 * RelinkSetReferences walks references and records in parallel, lets RelinkOne correct an id in
 * place, and then records the set the id now names. Only an unresolved reference keeps its old
 * record, so that the same mismatch is found on the next run. The duplicate check supports this,
 * since a name can lead back to a set only if it is unique.
 */
#include "items/SetReferences.h"

#include <array>
#include <unordered_map>

std::string FoldAsciiCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

namespace {

// Re-links one reference whose id still equals the recorded one. Returns true
// when the recorded entry is to be kept as it was (the warning case).
bool RelinkOne(const SetReference& ref, const RecordedSetRef& rec,
               const std::map<std::string, std::string>& setRenames, const std::string& context,
               const LogLine& log) {
    const NamedSetMap& map = *ref.sets;
    if (rec.creatorId >= 0) {
        for (const auto& [id, set] : map.sets) {
            if (set.creatorId == rec.creatorId && set.outputKey == rec.outputKey) {
                *ref.setId = id;
                // False makes the caller write a new record, which picks up the set's present id
                // and name.
                return false;
            }
        }
    }
    // Without a recorded name there is nothing more to compare, so the id stands.
    if (rec.setName.empty()) return false;

    const NamedSet* current = FindById(map, *ref.setId);
    if (current) {
        if (current->name == rec.setName) return false;
        const auto renamed = setRenames.find(rec.setName);
        // The set was renamed, not replaced: recorded "a", renamed to "b", and the id still leads
        // to "b".
        if (renamed != setRenames.end() && renamed->second == current->name) return false;
    }
    int count = 0;
    std::int32_t found = -1;
    for (const auto& [id, set] : map.sets) {
        if (set.name == rec.setName) {
            if (count == 0) found = id;
            ++count;
        }
    }
    const std::string label = ref.kindLabel ? ref.kindLabel : "set";
    // Only a single match is taken; with two sets of that name the choice would be a guess.
    if (count == 1) {
        *ref.setId = found;
        if (log)
            log(context + ": " + label + " '" + rec.setName + "' re-linked (its ID now belongs to " +
                (current ? "'" + current->name + "'" : std::string("no set")) +
                ": an earlier operation creates other sets than when the reference was made)");
        return false;
    }
    if (log)
        log("WARNING: " + context + ": its " + label + " '" + rec.setName + "' " +
            (count == 0 ? std::string("no longer exists") : "exists " + std::to_string(count) + " times") +
            "; the " + label + " of its ID, " + (current ? "'" + current->name + "'" : std::string("none")) +
            ", is used instead. Check and choose the set again");
    return true;
}

}  // namespace

void RelinkSetReferences(const std::vector<SetReference>& references, std::vector<RecordedSetRef>& recorded,
                         const std::map<std::string, std::string>& setRenames, const std::string& context,
                         const LogLine& log) {
    // Records belong to references by position, so with differing numbers no pair can be trusted.
    // All checks are then skipped and the records are built from the present ids.
    const bool check = recorded.size() == references.size();
    std::vector<RecordedSetRef> rebuilt;
    rebuilt.reserve(references.size());
    for (std::size_t j = 0; j < references.size(); ++j) {
        const SetReference& ref = references[j];
        if (!ref.setId || !ref.sets) {
            // An empty entry holds the place, keeping later records aligned with their references.
            rebuilt.push_back({});
            continue;
        }
        // RelinkOne comes last in the condition because it may change the id, which is read again
        // below.
        if (check && *ref.setId >= 0 && *ref.setId == recorded[j].setId &&
            RelinkOne(ref, recorded[j], setRenames, context, log)) {
            rebuilt.push_back(recorded[j]);
            continue;
        }
        RecordedSetRef entry;
        entry.setId = *ref.setId;
        // If the id names no set, the entry keeps the id with an empty name.
        if (const NamedSet* set = *ref.setId >= 0 ? FindById(*ref.sets, *ref.setId) : nullptr) {
            entry.setName = set->name;
            entry.creatorId = set->creatorId;
            entry.outputKey = set->outputKey;
        }
        rebuilt.push_back(std::move(entry));
    }
    recorded = std::move(rebuilt);
}

void WarnDuplicateSetNames(const MeshData& mesh, const LogLine& log) {
    // The order must follow the SetKind values, which index this array.
    static const std::array<const char*, SetKind::Count> labels = {"vertex sets", "line sets", "surface sets",
                                                                   "volume sets", "face sets"};
    if (!log) return;
    for (int kind = 0; kind < SetKind::Count; ++kind) {
        const NamedSetMap& map = *mesh.SetMap(kind);
        std::unordered_map<std::string, int> counts;
        // "Wall" and "WALL" both count under "wall", giving 2.
        for (const auto& [id, set] : map.sets) ++counts[FoldAsciiCase(set.name)];
        for (const auto& [id, set] : map.sets) {
            auto it = counts.find(FoldAsciiCase(set.name));
            if (it == counts.end() || it->second < 2) continue;
            log("WARNING: " + std::to_string(it->second) + " " + labels[kind] + " are named '" + set.name +
                "' (letter case aside): rename all but one (their operations, or the names given in them), or "
                "references to them cannot be checked by name");
            counts.erase(it);  // each folded name once
        }
    }
}

std::string ReplaceNamePrefix(std::string_view name, std::string_view oldPrefix, std::string_view newPrefix) {
    // With old prefix "ext" and new prefix "wall", "ext.front" becomes "wall.front" and "top"
    // becomes just "wall".
    if (!oldPrefix.empty() && name.substr(0, oldPrefix.size()) == oldPrefix)
        return std::string(newPrefix) + std::string(name.substr(oldPrefix.size()));
    return std::string(newPrefix);
}
