// The model in the project file: the thirteen definition maps of the project
// in eleven chunks ("BNDY", "MATL", "SHPR", "SPRP", "BMPR", "STRU", "CNST",
// "FORC", "PRES", "GRAV", "MPCS"), and the model tree's item list ("MODL"),
// which stores each item's type, id, name and recorded set references while
// its data lives in the definition chunks under the item's id.
//
// Nodes are kept by vertex element ID (constraint and force rows of a node:
// fields 744 and 755 of the row; the master node of a multi-point constraint:
// field 799), beside the vertex index in the mesh as saved in the fields every
// reader knows (741, 751, 791). A record without the ID field names its node
// by that index, which the reader turns into the ID of the vertex at that
// position of the project's mesh as it stands when the chunk is read.
//
// The definition readers resolve references between definitions as they read
// (a property's material, a structure's property), so the writer puts the
// materials before the properties and those before the structures.
#pragma once

#include "items/ItemLists.h"
#include "projectfile/ProjectFileFormat.h"

class ProjectData;

// Writes the eleven definition chunks in their order.
void SaveDefinitions(ProjectWriter& out, const ProjectData& project);

// Reads the payload of one definition chunk (its tag tells which) into the
// project's map(s) of that kind, emptied first; false for a tag that is none
// of the eleven.
bool LoadDefinitionChunk(ProjectReader& in, ChunkTag tag, ProjectData& project);

// The "MODL" chunk (version 2); nothing at all without an item list.
void SaveModelItems(ProjectWriter& out, const ModelItemList* items);

// Reads the "MODL" payload: every item it names is made with its stored id,
// given the definition record stored under that id (a warning when there is
// none) and appended to the list, in file order.
void LoadModelItems(ProjectReader& in, ProjectData& project, ModelItemList* items, std::int32_t chunkVersion);

// The definition record of an item's kind stored under its id is copied into
// the item, name included; false when the project holds none.
bool CopyDefinitionIntoItem(ModelItem& item, const ProjectData& project);
