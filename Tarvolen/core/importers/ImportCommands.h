// What the Gmsh and .geo import commands decide once the reader's worker has
// been joined: the lines they log, whether the import goes on, and the items
// they create. The window layer adds only the file and option dialogs, the
// progress dialog around the ImportRun, the message box, the freezing of the
// log panel and the refresh.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "importers/FemData.h"
#include "importers/GeoReader.h"
#include "importers/ImportMerge.h"

// What a command does with a finished read.
struct ImportReadReport {
    std::vector<std::string> lines;  // to log, in order
    bool merge = false;              // the import goes on
    bool showErrorBox = false;       // the command's "could not be read" message box
};

// "Import cancelled by user", the line of a cancelled import.
extern const char* const kImportCancelledLine;

// The text of the message box of a refused import: "The <fileWords> could not
// be imported:", then the reasons one a line (a leading "ERROR: " left off),
// five at most, then "... and N more (see the log)."; without reasons "See
// the log for details." instead.
std::string ImportRefusedText(const std::string& fileWords, const std::vector<std::string>& reasons);

// A log that passes every line on to log and keeps the "ERROR: " lines in
// errors (the reasons a refused import names).
LogLine KeepingErrorLines(LogLine log, std::vector<std::string>& errors);

// ---- Gmsh ---------------------------------------------------------------------

inline constexpr const char* kGmshImportWord = "gmsh";  // import name of a file without base name
inline constexpr const char* kGmshReadingMessage = "Reading file...";
inline constexpr const char* kGmshErrorBoxTitle = "Import Gmsh";

// The report of a read: cancelled, only "Import cancelled by user"; otherwise
// the warnings, then the errors (ten of each, then "... and %zu more."); then
// with errors "Import aborted: the file could not be read without errors."
// and the message box (ImportRefusedText), without nodes "Import aborted: the file has no nodes.".
ImportReadReport ReportGmshRead(const ImportMessages& messages, const FemData& model, bool cancelled);

// The merge of a read that goes on: the set-name repair (its messages logged),
// the renumbering of colliding IDs, then the node, element and set operations.
// False when the renumbering refused (nothing created) or the merge failed
// (memory running out: an ERROR line, the items made until then stay). Never
// throws.
bool MergeGmshImport(ImportTarget& target, FemData& model, const std::string& importName);

// ---- .geo -----------------------------------------------------------------------

inline constexpr const char* kGeoImportWord = "geo";
inline constexpr const char* kGeoReadingMessage = "Parsing file...";
inline constexpr const char* kGeoErrorBoxTitle = "Import Geo";

// The entries of "Create aero boundaries", by stored value.
inline constexpr std::array<const char*, 4> kGeoAeroBoundaryChoices = {
    "None", "One for the entire model", "One for each component type", "One for each component"};

struct GeoImportOptions {
    std::string path;        // empty until a file is chosen
    int aeroBoundaries = 2;  // index of kGeoAeroBoundaryChoices
    bool mergeWingTrailingNodes = false;
    bool mergeHorizontalTailTrailingNodes = false;

    GeoReadOptions ReadOptions() const { return {mergeWingTrailingNodes, mergeHorizontalTailTrailingNodes}; }
};

// The stored choice of the dialog's selection: 0, 1 and 3 as they are, any
// other index (none selected included) 2.
int GeoAeroBoundaryChoice(int selection);

// The report of a read: cancelled, only "Import cancelled by user";
// otherwise the warnings, then the errors (ten of each, then "... and %zu more
// warning(s)." / "... and %zu more error(s)."), then the abort line "Import
// aborted: no geometry could be read from the file." when there are errors and
// no node, with the message box. A read that the guard of the run stopped
// (failed) is aborted too.
ImportReadReport ReportGeoRead(const GeoReadResult& result, const FemData& model, bool cancelled, bool failed);

// Creates the items of a read that goes on: shifts the IDs past the project's,
// adds P.nodes, P.surface_elements, one face set per component and the face
// sets and aerodynamic boundaries aeroBoundaries asks for, then logs the
// "Geo import complete" line. The names of the face sets this import makes
// are unique ignoring letter case; a component or type name that would repeat
// one takes "_2", "_3", ... with a line saying so. False, with an ERROR line,
// when the IDs cannot be shifted (nothing created) or the creation failed
// (the items made until then stay). Never throws.
bool ImportGeoModel(ImportTarget& target, FemData& model, const GeoReadResult& result, int aeroBoundaries,
                    const std::string& importName);
