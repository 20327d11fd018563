// The Gmsh export: the project's mesh with its vertex, line, surface and
// volume element sets (each a physical group of its dimension), written by the
// mesh library as MSH 4.1 ASCII. Node numbers are the vertex element IDs;
// element numbers are the project IDs made unique across the three element
// kinds (ElementNumbering).
#pragma once

#include <string>
#include <vector>

class MeshData;

// Writes mesh to path (UTF-8). comment: the text of the file's comment section
// (empty: none). Warnings are appended; on failure false with error filled and
// an existing file at path left as it was.
bool PrepareGmshExport(const MeshData& mesh, const std::string& path, const std::string& comment,
                       std::vector<std::string>& warnings, std::string& error);
