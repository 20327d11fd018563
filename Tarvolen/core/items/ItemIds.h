// The ids of mesh operations and model items. They come from the project that
// holds the items, never from a counter of the process: a new item gets one
// more than the largest id its project holds or has handed out since it was
// last cleared, so a project opened earlier in the session (or a file that
// stores a huge id) never affects the ids of another, and an id is never
// taken twice within a project.
//
// An item made by a factory or a constructor has no id (-1) until it is given
// one here; its definition record cannot be stored before that
// (DefinitionMap::Put refuses negative ids). When the largest id a project
// holds is kLargestId, no further id can be given: the request is refused
// with a message and nothing is created.
#pragma once

#include <cstdint>
#include <string>

#include "items/ItemLists.h"

class ProjectData;

// A new id for an operation of the list: one above the largest id of the list
// and above every operation id the project has handed out or loaded since it
// was last cleared. -1 when that would pass kLargestId; error (when given) then
// says so. The id is taken: the next request gets a larger one.
std::int32_t TakeMeshOperationId(ProjectData& project, const MeshOperationList& list, std::string* error = nullptr);

// A new id for a model item of the list: one above the largest id of the list,
// above every model item id the project has handed out or loaded since it was
// last cleared, and at or above the next id of every definition map (so that
// a record left under an id, by an item removed or by a file, is never taken
// over). -1 with error when no id is left.
std::int32_t TakeModelItemId(ProjectData& project, const ModelItemList& items, std::string* error = nullptr);

// Gives the item a new id of its list (above); false, with the item unchanged
// and error set, when no id is left.
bool PlaceNewMeshOperation(MeshItem& operation, ProjectData& project, const MeshOperationList& list,
                           std::string* error = nullptr);
bool PlaceNewModelItem(ModelItem& item, ProjectData& project, const ModelItemList& items,
                       std::string* error = nullptr);

// Whether a stored id can be an item's id: 0 to kLargestId.
bool IsValidItemId(std::int64_t id);

// An id read from a file, noted by the project so that it is never handed out
// again (the caller has checked it with IsValidItemId).
void NoteLoadedMeshOperationId(ProjectData& project, std::int32_t id);
void NoteLoadedModelItemId(ProjectData& project, std::int32_t id);

// What became of the stored id of an item read from a file.
enum class LoadedId {
    Kept,       // valid, and no item read before it holds it: noted by the project
    Renewed,    // missing or out of range: a new id of the project
    Duplicate,  // held by an item read before it: a new id of the project
    NoneLeft,   // a new id was needed and the project has none left: the item keeps -1
};

// Settles the id of an item just read (its id is the stored one, or -1 when
// the record had none or an invalid one) against the items read before it
// (the list, which does not hold it yet). message receives the reason for
// NoneLeft, empty otherwise.
LoadedId SettleLoadedId(MeshItem& operation, ProjectData& project, const MeshOperationList& list,
                        std::string& message);
LoadedId SettleLoadedId(ModelItem& item, ProjectData& project, const ModelItemList& items, std::string& message);
