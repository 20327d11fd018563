/*
 * Gives mesh operations and model items their ids from counters held in the project. A request
 * starts from the project's counter, rises past the ids found in the list, is checked against
 * kLargestId and leaves the counter one past the id taken. Ids read from a file enter through
 * Settle, which either keeps the stored id and raises the counter over it, or takes a fresh one by
 * the same route as a new item. Project and list must therefore belong together.
 */
#include "items/ItemIds.h"

#include <algorithm>

#include "document/ProjectData.h"

namespace {

// The first id above floor and above every id of the items; -1 past kLargestId.
template <class Items, class IdOf>
std::int64_t FirstFreeId(std::int64_t floor, const Items& items, IdOf&& idOf) {
    // New ids start at 1 even when the counter is lower, although a stored 0 is accepted as an id.
    std::int64_t next = std::max<std::int64_t>(floor, 1);
    // The sum is done in 64 bits so that one past the largest 32-bit id does not overflow; empty
    // slots are skipped.
    for (const auto& item : items)
        if (item) next = std::max<std::int64_t>(next, std::int64_t{idOf(*item)} + 1);
    // The result may exceed kLargestId; Take turns that case into -1.
    return next;
}

// A refusal leaves the counter untouched. With the counter at 5 and a largest id of 9 in the list,
// the candidate is 10 and the counter becomes 11.
std::int32_t Take(std::int32_t& counter, std::int64_t candidate, const char* what, std::string* error) {
    if (candidate > kLargestId) {
        if (error)
            *error = std::string("No id is left for a new ") + what + ": the project already holds the id " +
                     std::to_string(kLargestId) + ", the largest there is. Nothing was created.";
        return -1;
    }
    const auto id = static_cast<std::int32_t>(candidate);
    counter = id + 1;
    return id;
}

}  // namespace

std::int32_t TakeMeshOperationId(ProjectData& project, const MeshOperationList& list, std::string* error) {
    const std::int64_t candidate =
        FirstFreeId(project.nextMeshOperationId, list.operations, [](const MeshItem& op) { return op.id; });
    return Take(project.nextMeshOperationId, candidate, "mesh operation", error);
}

std::int32_t TakeModelItemId(ProjectData& project, const ModelItemList& items, std::string* error) {
    std::int64_t floor = project.nextModelItemId;
    // With the counter at 4, items up to 6 and a definition map whose next id is 9, the new item
    // gets 9.
    for (int kind = 0; kind < DefinitionKind::Count; ++kind) floor = std::max<std::int64_t>(floor, project.DefinitionNextId(kind));
    const std::int64_t candidate = FirstFreeId(floor, items, [](const ModelItem& item) { return item.id; });
    return Take(project.nextModelItemId, candidate, "model item", error);
}

bool PlaceNewMeshOperation(MeshItem& operation, ProjectData& project, const MeshOperationList& list,
                           std::string* error) {
    const std::int32_t id = TakeMeshOperationId(project, list, error);
    if (id < 0) return false;
    operation.id = id;
    return true;
}

bool PlaceNewModelItem(ModelItem& item, ProjectData& project, const ModelItemList& items, std::string* error) {
    const std::int32_t id = TakeModelItemId(project, items, error);
    if (id < 0) return false;
    item.id = id;
    return true;
}

bool IsValidItemId(std::int64_t id) { return id >= 0 && id <= kLargestId; }

// The counter only rises: at 3, a loaded 7 moves it to 8, and a loaded 2 after that changes
// nothing.
void NoteLoadedMeshOperationId(ProjectData& project, std::int32_t id) {
    if (id >= project.nextMeshOperationId) project.nextMeshOperationId = id + 1;
}

void NoteLoadedModelItemId(ProjectData& project, std::int32_t id) {
    if (id >= project.nextModelItemId) project.nextModelItemId = id + 1;
}

namespace {

// The item must not be in the list yet, or it would find itself there and count as a duplicate.
template <class Item, class Items, class Note, class Take>
LoadedId Settle(Item& item, const Items& items, std::string& message, Note&& note, Take&& take) {
    message.clear();
    // Worked out before the id is replaced, because the last line still needs it to tell Duplicate
    // from Renewed.
    const bool held = item.id >= 0 && std::any_of(items.begin(), items.end(),
                                                  [&](const auto& other) { return other && other->id == item.id; });
    if (item.id >= 0 && !held) {
        note(item.id);
        return LoadedId::Kept;
    }
    // A failed take returns -1, so a duplicate loses its stored id even when no new one is left.
    item.id = take(message);
    if (item.id < 0) return LoadedId::NoneLeft;
    return held ? LoadedId::Duplicate : LoadedId::Renewed;
}

}  // namespace

LoadedId SettleLoadedId(MeshItem& operation, ProjectData& project, const MeshOperationList& list,
                        std::string& message) {
    return Settle(
        operation, list.operations, message, [&](std::int32_t id) { NoteLoadedMeshOperationId(project, id); },
        [&](std::string& error) { return TakeMeshOperationId(project, list, &error); });
}

LoadedId SettleLoadedId(ModelItem& item, ProjectData& project, const ModelItemList& items, std::string& message) {
    return Settle(
        item, items, message, [&](std::int32_t id) { NoteLoadedModelItemId(project, id); },
        [&](std::string& error) { return TakeModelItemId(project, items, &error); });
}
