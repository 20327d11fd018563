// How mesh operations and model items keep their references to named sets
// across rebuilds of the mesh. An item refers to a set by its set id; set ids
// depend on what earlier operations created, so after every rebuild each
// reference is checked against what the item remembered of the set at its last
// run: the operation that made it and its name relative to that operation, and
// its full name. The reference follows its set by creator silently and by name
// with a line in the log; when neither finds exactly one set it keeps its id
// and warns on every run until the user chooses a set again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "document/MeshData.h"
#include "formulas/Parameters.h"

// One set an item uses: the item's set-id member, the set map of its kind and
// the kind as messages name it ("vertex set", "line set", "surface set",
// "volume set", "face set" or a more specific word such as "path line set").
// Points into the item; valid only while the call that collected it runs.
struct SetReference {
    std::int32_t* setId = nullptr;
    const NamedSetMap* sets = nullptr;
    const char* kindLabel = "";
};

// What an item remembered of one referenced set after its last run (stored
// with the item in the project file).
struct RecordedSetRef {
    std::int32_t setId = -1;
    std::string setName;
    std::int32_t creatorId = -1;  // the mesh operation that made the set; -1 unknown or made by hand
    std::string outputKey;        // the set's name relative to that operation

    friend bool operator==(const RecordedSetRef&, const RecordedSetRef&) = default;
};

// Checks and re-links the references of one item, then rewrites recorded with
// one entry per reference. context names the item in messages, e.g.
// "Mesh operation 'extrude_1'" or "Model item 'shell_1'". Each reference is
// checked only when recorded has one entry per reference and the reference
// still holds the recorded id (the user has not chosen another set since):
//   1. by creator: a set with the recorded creator and output key takes over,
//      silently;
//   2. by name: the set under the id still carries the recorded name (or the
//      name the recorded one was renamed to, setRenames) and all is well;
//      otherwise exactly one set with the recorded name takes over and a
//      "re-linked (" line says so; with none or several the id stays, a
//      WARNING line says so and the recorded entry is kept, so the warning
//      comes again on every run.
void RelinkSetReferences(const std::vector<SetReference>& references, std::vector<RecordedSetRef>& recorded,
                         const std::map<std::string, std::string>& setRenames, const std::string& context,
                         const LogLine& log);

// Warns about sets of one kind whose names differ only in ASCII letter case
// (they defeat re-linking by name): one WARNING line per such name, naming the
// set with the lowest id and the count.
void WarnDuplicateSetNames(const MeshData& mesh, const LogLine& log);

// The text with the ASCII letters A to Z in lower case: the form in which
// names are compared where letter case does not count.
std::string FoldAsciiCase(std::string_view name);

// The new prefix followed by what follows the old prefix in name, when the
// old prefix is not empty and name begins with it; the new prefix alone in
// every other case.
std::string ReplaceNamePrefix(std::string_view name, std::string_view oldPrefix, std::string_view newPrefix);

// Renames the record stored under id in an id map whose records begin with a
// name (a set map or a definition map). False when the new name is empty, no
// record has the id or another record of the map has the name ignoring ASCII
// letter case; true, without a change, when the record already has exactly
// that name; otherwise the record takes the name and the result is true.
template <class Record>
bool RenameIdMapEntry(std::map<std::int32_t, Record>& map, std::int32_t id, const std::string& newName) {
    if (newName.empty()) return false;
    auto it = map.find(id);
    if (it == map.end()) return false;
    if (it->second.name == newName) return true;
    for (const auto& [otherId, record] : map)
        if (otherId != id && NamesEqualIgnoringCase(record.name, newName)) return false;
    it->second.name = newName;
    return true;
}
inline bool RenameIdMapEntry(NamedSetMap& map, std::int32_t id, const std::string& newName) {
    return RenameIdMapEntry(map.sets, id, newName);
}
