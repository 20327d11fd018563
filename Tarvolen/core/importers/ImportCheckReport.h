// The import check report of the check mode ("--check --import <file>"): the
// file is read with the reader its extension selects, its set names are
// repaired as an interactive import would, and the imported model is described
// in a plain text whose every character is fixed. Nothing reaches a project.
//
// The check mode calls RunImportCheck with the file's path, then logs what it
// returns in this order: each warning as a warning line, each error as an
// error line (both counted for the verdict), each rename as a log-file line
// "Import: " + text; then it reads its warning and error counters and calls
// Report with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "importers/FemData.h"

struct ImportCheck {
    std::string fileName;               // the file name with extension, without directory
    std::vector<std::string> warnings;  // the reader's warnings, in order
    std::vector<std::string> errors;    // the reader's errors, in order
    std::vector<std::string> renames;   // what the set-name repair did, in order
    FemData model;                      // what was read, set names repaired

    // The report, ending with the line "Log: <warnings> warnings, <errors>
    // errors" of the counters given.
    std::string Report(std::int64_t warningCount, std::int64_t errorCount) const;
};

// Reads the file at path (UTF-8) by its extension, compared in lower case:
// "msh" Gmsh, "geo" wing-body geometry (trailing nodes not merged), "bdf",
// "nas" and "dat" Nastran bulk data, "inp" Abaqus input. Any other extension
// gives the single error "Not a Nastran, Abaqus, Geo or Gmsh file: " + path.
// Runs the reader on the calling thread, under the readers' exception guard;
// never throws for a bad file.
ImportCheck RunImportCheck(const std::string& path);
