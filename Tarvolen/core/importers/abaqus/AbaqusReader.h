// Reader of Abaqus input files (.inp): nodes, elements, node and element sets,
// materials, solid, shell and beam sections with their material axes,
// surfaces, couplings and gravity loads, into the imported model.
//
// The file is read whole, split into lines, and walked once; every data line
// goes to the handler of the keyword above it. What needs the whole file
// (element sets of other sets, material constants, sections with their
// orientations, surfaces, couplings, gravity) is collected during the walk and
// turned into model entries after it. Keywords the reader does not interpret
// are passed over with their data lines. *INCLUDE files are read in place,
// relative to the folder of the file that names them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "importers/FemData.h"

// Element kinds of the type table.
namespace AbaqusElementKind {
constexpr int Unsupported = 0;
constexpr int Line = 1;
constexpr int Triangle = 2;
constexpr int Quadrilateral = 3;
constexpr int Tetrahedron = 4;
constexpr int Wedge = 5;
constexpr int Hexahedron = 6;
}  // namespace AbaqusElementKind

// The kind of an element type name (matched by prefix, the first matching
// row deciding) and, in nodeCount, the node IDs each of its data lines gives
// (0 for an unsupported name).
int AbaqusElementTypeTable(const std::string& typeName, int& nodeCount);

// What one deck may read in all, its *INCLUDE files counted with it: a file
// that would pass either limit is not read and gives an error naming the
// limit (and no later include is read). The defaults keep an import well
// below the memory of a workstation.
struct AbaqusReadLimits {
    std::uint64_t totalBytes = std::uint64_t{1} << 30;  // 1024 MB
    int files = 1000;
};

// Reads the file at path (the narrow form the C library opens) into model,
// which is emptied first, with messages emptied too. progress may be empty;
// when it answers false the reader stops and the model holds what was read.
void ParseAbaqusInput(ImportMessages& messages, const std::string& path, FemData& model,
                      const FemReadSwitches& switches, const ImportProgress& progress);
void ParseAbaqusInput(ImportMessages& messages, const std::string& path, FemData& model,
                      const FemReadSwitches& switches, const ImportProgress& progress, const AbaqusReadLimits& limits);

// The same on a file's bytes in memory. Included files are found relative to
// the folder of path; with an empty path no include is followed (each gives a
// warning).
void ParseAbaqusText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                     const FemReadSwitches& switches, const ImportProgress& progress);
void ParseAbaqusText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                     const FemReadSwitches& switches, const ImportProgress& progress, const AbaqusReadLimits& limits);
