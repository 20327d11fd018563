/*
 * Runs a mesh operation and keeps the sets it makes recognisable when names change or the
 * operation runs again. ExecuteMeshOperation first relinks the operation's references to sets,
 * then calls Apply, marks the new sets with their creator and a key, and records their names.
 * Rename and a repeated run both enter old and new set names in the mesh's setRenames, which the
 * relinking step reads, so operations have to run in list order. The remaining methods check,
 * evaluate, save and load parameter bindings through the fields that CollectParameterBindings
 * reports.
 */
#include "items/MeshItem.h"

#include <charconv>
#include <exception>
#include <map>
#include <new>

#include "document/ProjectData.h"

namespace {

// Saving picks the letter by cell index modulo 3, and loading reverses it by subtracting 'x', so
// the order must stay x, y, z.
const char* const kAxisLetters = "xyz";

// A parameter id as the project file writes it: decimal digits only, within
// int32. Anything else would bind a parameter nobody chose.
bool ReadStoredId(std::string_view text, std::int32_t& id) {
    // The digit test also keeps out a minus sign, which from_chars would accept for a signed type.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // A number past int32, such as 2147483648, is reported through ec and refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size();
}

// The set map of an output kind: 0 to 3 the element set maps, any other value
// the face set map.
const NamedSetMap& OutputMap(const MeshData& mesh, std::int32_t kind) {
    const NamedSetMap* map = mesh.SetMap(kind);
    return map ? *map : mesh.faceSets;
}

}  // namespace

MeshItem::MeshItem(std::int32_t code, std::string itemName) : typeCode(code), name(std::move(itemName)) {}

MeshItem::~MeshItem() = default;

// Sets whose names begin with the operation's name follow it: when "loft_1" is renamed, a set
// "loft_1_skin" is renamed too, while a set "tip" stays.
void MeshItem::Rename(const std::string& newName, MeshData& mesh) {
    if (newName == name) return;
    for (const OutputSet& out : outputSets) {
        NamedSetMap* map = mesh.SetMap(out.kind);
        NamedSet* set = map ? FindById(*map, out.setId) : nullptr;
        if (!set || set->name.empty()) continue;
        const std::string oldSetName = set->name;
        // A name that does not begin with the operation's name was chosen
        // for the set itself: it stays. (Giving it the new operation name
        // would also give two such sets of one kind one name.)
        if (name.empty() || oldSetName.compare(0, name.size(), name) != 0) continue;
        const std::string newSetName = ReplaceNamePrefix(oldSetName, name, newName);
        RenameIdMapEntry(*map, out.setId, newSetName);  // a refusal leaves the set as it is
        mesh.setRenames[oldSetName] = newSetName;
    }
    // Changed last, because the loop compares the set names with the old name.
    name = newName;
}

PropertyPanel* MeshItem::GetDialog(ItemDialogHost& host, ProjectData& project) {
    return host.MeshItemPanel(*this, project);
}

// By default an operation refers to no sets, so relinking has nothing to update.
void MeshItem::CollectSetReferences(const MeshData&, std::vector<SetReference>&) {}

// By default no field can be bound, which leaves evaluating, saving and loading of bindings
// without effect.
void MeshItem::CollectParameterBindings(std::vector<ParamFieldRef>&) {}

void MeshItem::GetEditHandles(std::vector<EditHandle>&) {}

// The entries point at the live fields, so writing through them changes the operation.
std::vector<ParamFieldRef> ParameterBindingsOf(MeshItem& item) {
    std::vector<ParamFieldRef> bindings;
    item.CollectParameterBindings(bindings);
    return bindings;
}

void MeshItem::ExecuteMeshOperation(ProjectData& project, const LogLine& sink) {
    // Cleared before relinking, so that an error logged there also marks the run as failed.
    lastRunFailed = false;
    // Failure is recognised by the text alone: a line that begins with "ERROR" sets the flag, even
    // when there is no sink to receive it.
    const LogLine log = [&](const std::string& line) {
        if (line.compare(0, 5, "ERROR") == 0) lastRunFailed = true;
        if (sink) sink(line);
    };
    {
        MeshData& mesh = project.Mesh();
        std::vector<SetReference> references;
        CollectSetReferences(mesh, references);
        RelinkSetReferences(references, recordedSetRefs, mesh.setRenames, "Mesh operation '" + name + "'", log);
    }
    std::array<std::int32_t, SetKind::Count> before{};
    // Sets are told apart by id: if a map's next id is 12 before Apply, the sets from 12 on are
    // the ones this run made.
    for (int kind = 0; kind < SetKind::Count; ++kind) before[kind] = project.Mesh().SetMap(kind)->nextId;

    // A standard exception ends Apply but not this method, so sets made before it are still marked
    // below. bad_alloc derives from std::exception and must be caught first.
    try {
        Apply(project, log);
    } catch (const std::bad_alloc&) {
        log("ERROR: Mesh operation '" + name + "' ran out of memory; the mesh holds what it made until then");
    } catch (const std::exception& e) {
        log("ERROR: Mesh operation '" + name + "' failed: " + e.what());
    }

    MeshData& mesh = project.Mesh();
    // Output keys: the set names relative to this operation, made unique per
    // map by a running count ("#2", "#3", ...).
    for (int kind = 0; kind < SetKind::Count; ++kind) {
        NamedSetMap& map = *mesh.SetMap(kind);
        std::map<std::string, int> keyCounts;
        for (auto it = map.sets.lower_bound(before[kind]); it != map.sets.end(); ++it) {
            NamedSet& set = it->second;
            // For operation "loft_1", set "loft_1_a" gets the key "_a" and set "tip" gets "/tip".
            // A second "_a" in the same map becomes "_a#2".
            std::string key = set.name.compare(0, name.size(), name) == 0 ? set.name.substr(name.size())
                                                                          : "/" + set.name;
            const int count = ++keyCounts[key];
            if (count > 1) key += "#" + std::to_string(count);
            set.creatorId = id;
            set.outputKey = std::move(key);
        }
    }

    // Lists the other output sets, by kind, on the operation's main output set; operations without
    // a main output skip this.
    if (auto* output = dynamic_cast<MeshItemOutput*>(this); output && output->outputSetId >= 0) {
        NamedSetMap* mainMap = mesh.SetMap(output->outputKind);
        if (NamedSet* main = mainMap ? FindById(*mainMap, output->outputSetId) : nullptr) {
            for (const OutputSet& out : outputSets) {
                // Both id and kind are compared, because each map numbers its sets separately and
                // two kinds can share an id.
                if (out.setId == output->outputSetId && out.kind == output->outputKind) continue;
                switch (out.kind) {
                case SetKind::Vertex: main->companionVertexSets.push_back(out.setId); break;
                case SetKind::Line: main->companionLineSets.push_back(out.setId); break;
                case SetKind::Surface: main->companionSurfaceSets.push_back(out.setId); break;
                case SetKind::Volume: main->companionVolumeSets.push_back(out.setId); break;
                default: break;  // face sets are never companions
                }
            }
        }
    }

    std::vector<std::string> currentNames;
    currentNames.reserve(outputSets.size());
    for (const OutputSet& out : outputSets) {
        const NamedSetMap* map = mesh.SetMap(out.kind);
        const NamedSet* set = map ? FindById(*map, out.setId) : nullptr;
        // A missing set leaves an empty name, so that positions still match outputSets.
        currentNames.push_back(set ? set->name : std::string());
    }
    // Names are compared by position with the previous run, which only makes sense when the counts
    // agree. Previous names "a", "b" and current names "a", "c" record the renaming of "b" to "c".
    if (!currentNames.empty() && currentNames.size() == outputSetNames.size()) {
        for (std::size_t i = 0; i < currentNames.size(); ++i)
            if (!currentNames[i].empty() && !outputSetNames[i].empty() && currentNames[i] != outputSetNames[i])
                mesh.setRenames[outputSetNames[i]] = currentNames[i];
    }
    outputSetNames = std::move(currentNames);
}

// A set that is not in the mesh at present is listed under its name from the last run, if one was
// recorded; otherwise it is left out.
std::vector<std::pair<std::int32_t, std::string>> MeshItem::GetOutputSetNames(const MeshData& mesh) const {
    std::vector<std::pair<std::int32_t, std::string>> names;
    const bool recordedFits = outputSetNames.size() == outputSets.size();
    for (std::size_t i = 0; i < outputSets.size(); ++i) {
        const OutputSet& out = outputSets[i];
        if (const NamedSet* set = FindById(OutputMap(mesh, out.kind), out.setId))
            names.emplace_back(out.kind, set->name);
        else if (recordedFits && !outputSetNames[i].empty())
            names.emplace_back(out.kind, outputSetNames[i]);
    }
    return names;
}

bool MeshItem::UsesParameter(int parameterId, const ProjectData& project) const {
    // Collecting only reads the operation; the field list is not kept.
    return ParamFieldsUseParameter(ParameterBindingsOf(const_cast<MeshItem&>(*this)), parameterId,
                                   project.ParameterAccess());
}

bool MeshItem::EvaluateOperationParameter(const ProjectData& project, const LogLine& log) {
    return EvaluateParamFields(ParameterBindingsOf(*this), project.ParameterAccess(), log);
}

// A field "radius" bound to parameter 7 is saved as "radius=7". For point fields, cell 4 of "pts"
// is point 1, axis y: a lone reference to parameter 3 gives "pts[1].y=3", and other text follows
// "pts[1].y.formula=".
std::vector<std::string> MeshItem::SaveParameterBindings() const {
    std::vector<std::string> entries;
    for (const ParamFieldRef& ref : ParameterBindingsOf(const_cast<MeshItem&>(*this))) {
        if (!ref.field) continue;
        if (ref.field->parameterId >= 0) entries.push_back(ref.key + "=" + std::to_string(ref.field->parameterId));
        if (ref.kind != ParamFieldRef::Points) continue;
        const auto* points = dynamic_cast<const ParamPoints*>(ref.field);
        if (!points) continue;
        for (std::size_t i = 0; i < points->cellTexts.size(); ++i) {
            const std::string& text = points->cellTexts[i];
            if (text.empty()) continue;
            const std::string cell = ref.key + "[" + std::to_string(i / 3) + "]." + kAxisLetters[i % 3];
            const int single = SingleParameterReference(text);
            entries.push_back(single >= 0 ? cell + "=" + std::to_string(single) : cell + ".formula=" + text);
        }
    }
    return entries;
}

// The points must be loaded before their bindings, since indices are checked against the current
// point count. An entry whose key matches no field is passed over silently; a bad id or point
// index gives a warning.
void MeshItem::LoadParameterBindings(const std::vector<std::string>& entries) {
    const std::vector<ParamFieldRef> bindings = ParameterBindingsOf(*this);
    auto ignore = [&](const std::string& entry, const std::string& reason) {
        LogWarning("Mesh operation '" + name + "': the parameter binding '" + entry + "' is ignored: " + reason);
    };
    const std::string badId = "its parameter id is not a whole number from 0 to 2147483647";
    for (const std::string& entry : entries) {
        // Splits at the first equals sign, so a formula may contain more of them.
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view left = std::string_view(entry).substr(0, eq);
        const std::string_view right = std::string_view(entry).substr(eq + 1);
        for (const ParamFieldRef& ref : bindings) {
            if (!ref.field) continue;
            if (left == ref.key) {
                std::int32_t parameterId = 0;
                if (ReadStoredId(right, parameterId))
                    ref.field->parameterId = parameterId;
                else
                    ignore(entry, badId);
                break;
            }
            // The bracket must follow the key directly, so that "pts" does not claim an entry of
            // "pts2". The length test comes first and keeps that index within the text.
            if (ref.kind != ParamFieldRef::Points || left.size() <= ref.key.size() + 1 ||
                left.compare(0, ref.key.size(), ref.key) != 0 || left[ref.key.size()] != '[')
                continue;
            auto* points = dynamic_cast<ParamPoints*>(ref.field);
            if (!points) break;
            const std::string_view rest = left.substr(ref.key.size() + 1);
            const std::size_t close = rest.find("].");
            if (close == std::string_view::npos || close + 2 >= rest.size()) break;
            // For "pts[1].y.formula" the rest is "1].y.formula": the closing bracket is at 1, the
            // axis is y and the suffix is ".formula".
            const char axisLetter = rest[close + 2];
            const std::string_view suffix = rest.substr(close + 3);
            const bool formula = suffix == ".formula";
            if ((axisLetter != 'x' && axisLetter != 'y' && axisLetter != 'z') || (!suffix.empty() && !formula))
                break;
            const std::string_view indexText = rest.substr(0, close);
            if (indexText.empty() || indexText.find_first_not_of("0123456789") != std::string_view::npos) break;
            // Three coordinates make one point. The check against this count also keeps a huge
            // stored index from enlarging cellTexts.
            const std::size_t pointCount = points->points.size() / 3;
            std::size_t point = 0;
            const auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), point);
            if (ec != std::errc() || end != indexText.data() + indexText.size() || point >= pointCount) {
                ignore(entry, "the field holds " + std::to_string(pointCount) + " point(s), so point index " +
                                  std::string(indexText) + " names none");
                break;
            }
            std::int32_t parameterId = 0;
            if (!formula && !ReadStoredId(right, parameterId)) {
                ignore(entry, badId);
                break;
            }
            // Reverses the split made on saving: point 1 and axis y give cell 3 * 1 + 1 = 4.
            const std::size_t cell = 3 * point + static_cast<std::size_t>(axisLetter - 'x');
            // Grows only as far as needed; cells added in between stay empty, which saving treats
            // as unbound.
            if (points->cellTexts.size() <= cell) points->cellTexts.resize(cell + 1);
            // A plain id is turned into reference text, 7 becoming "{#7}", so a cell holds text in
            // both cases.
            points->cellTexts[cell] = formula ? std::string(right) : "{#" + std::to_string(parameterId) + "}";
            break;
        }
    }
}
