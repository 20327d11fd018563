// The reader of Gmsh mesh files (.msh) in ASCII form, format version 4.1 or
// any 2.x (read as 2.2): nodes, line, surface and volume elements (their
// corner nodes; mid nodes of second-order elements are dropped unless they are
// a corner elsewhere) and one named set per physical group.
#pragma once

#include <string>
#include <string_view>

#include "importers/FemData.h"

// One row of the element type table.
struct GmshElementType {
    int dimension = 0;    // 0 point, 1 line, 2 surface, 3 volume
    bool read = false;    // false: the element is counted and skipped (pyramids)
    int cornerNodes = 0;  // the first nodes of the element's node list
    int nodes = 0;        // nodes on an element line
    const char* name = "";
};

// The row of a Gmsh element type number (1 to 19); false for any other.
bool GmshElementTypeTable(int type, GmshElementType& row);

// Reads the file at path (narrow, as the C library opens it) into model, which
// is added to, not emptied; messages are emptied first. Any error means that
// nothing usable was read. The progress function may be empty; when it
// answers false the reading ends at once without a message.
void ReadGmshMesh(ImportMessages& messages, const std::string& path, FemData& model, const ImportProgress& progress);

// The same on a file's text already in memory; path only names the file in
// messages.
void ReadGmshMeshText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                      const ImportProgress& progress);
