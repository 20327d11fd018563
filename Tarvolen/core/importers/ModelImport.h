// What the model import commands (Nastran bulk data, Abaqus input) decide
// once the reader's worker has been joined: the lines they log, whether the
// import goes on, the renumbering the user asked for in the options dialog,
// and the items they create. The window layer adds the file, progress and
// options dialogs, the message box, the freezing of the log panel and the
// refresh.
#pragma once

#include <string>

#include "importers/FemData.h"
#include "importers/ImportCommands.h"
#include "importers/ImportMerge.h"

inline constexpr const char* kNastranImportWord = "nastran";  // import name of a file without base name
inline constexpr const char* kNastranReadingMessage = "Parsing file...";
inline constexpr const char* kAbaqusImportWord = "abaqus";
inline constexpr const char* kAbaqusReadingMessage = "Parsing file...";
inline constexpr const char* kNastranErrorBoxTitle = "Import Nastran";
inline constexpr const char* kAbaqusErrorBoxTitle = "Import Abaqus";

// The choices of the options dialog: what to create and how to renumber.
struct ModelImportChoices {
    bool importNodes = true;
    bool importElements = true;
    bool importSets = true;
    bool importMaterials = true;
    bool importProperties = true;
    bool importStructures = true;
    bool importMpcs = true;
    bool importGravity = true;
    bool renumberNodes = false;
    int nodeStartId = 1;
    bool renumberElements = false;
    int elementStartId = 1;
};

// The report of a Nastran read, given also after a cancel: the warnings, then
// the errors (ten of each, then "... and %zu more warning(s)." / "... and %zu
// more error(s)."), then, when cancelled, "Import cancelled by user". Errors
// never stop a Nastran import: merge is true unless cancelled.
ImportReadReport ReportNastranRead(const ImportMessages& messages, bool cancelled);

// The report of an Abaqus read: the same lines; then, when cancelled, "Import
// cancelled by user"; otherwise, when the reader gave an error, "Import
// aborted: the file could not be read without errors." and the message box.
ImportReadReport ReportAbaqusRead(const ImportMessages& messages, bool cancelled);

// The renumbering the choices ask for. Nodes: in the reader's order from
// nodeStartId; element node references, vertex set members and coupling
// nodes follow. Elements: one counter from elementStartId over the surface,
// then volume, then line elements; element set members follow. References to
// IDs the import does not hold stay. A start below 1, or one from which the
// IDs would pass 2147483647, changes nothing: an ERROR line says so and the
// result is false (the import must not go on). Face set entries follow their
// elements.
bool RenumberImportedIds(FemData& model, const ModelImportChoices& choices, const LogLine& log);

// Creates the chosen items, each run at once: nodes, elements (line, surface,
// volume), sets (vertex, line, surface, volume, then face sets), materials,
// shell and solid properties, shell and solid
// structures, beam properties, beam structures, couplings, gravity loads.
// Properties find their material, structures their property and set by the
// name P + "." + the name in the file. The set names must have been repaired
// (MergeImportedSets) before the options dialog. False when the renumbering
// refused (nothing created) or the creation failed (memory running out: an
// ERROR line, the items made until then stay). Never throws.
bool ImportModelItems(ImportTarget& target, FemData& model, const ModelImportChoices& choices,
                      const std::string& importName);
