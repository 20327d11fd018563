// The CSV files of the node and element tables, read and written without
// windows.
//
// Reading never touches a table: the rows go to a list of their own, and the
// caller replaces the table only when the reading succeeded, so a file that
// cannot be opened, or holds no row the table can take, leaves the table as
// it was. Writing keeps every coordinate exactly (the shortest text that
// reads back to the same double) and goes through a temporary file beside
// the target, so a failed write leaves any earlier file whole and says so.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "items/MeshOperations.h"

// The messages of one import, in the order the panel logs them as warnings.
struct TableImportReport {
    std::vector<std::string> warnings;
    // Set when the import failed; the table must be kept.
    std::string error;
};

// Whether a vertex element ID names a vertex of the mesh the rows are checked
// against (the mesh at the table operation's place in the history).
using NodeIdExists = std::function<bool(std::int32_t)>;

// Each reader skips the first line, reads every further line into rows (which
// it replaces) and returns true when at least one row was read. On false,
// rows is empty and report.error holds the reason ("The file holds no row the
// table can take."). Lines whose ID is not a whole number are skipped with a
// warning naming the line; repeated IDs are skipped and reported by the
// "Duplicate ... skipped during import." lines, at most ten and a count.
bool ReadNodeTableCsv(std::istream& in, std::vector<NodeRow>& rows, TableImportReport& report);
bool ReadLineTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<LineElementRow>& rows,
                      TableImportReport& report);
bool ReadSurfaceTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<SurfaceElementRow>& rows,
                         TableImportReport& report);
bool ReadVolumeTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<VolumeElementRow>& rows,
                        TableImportReport& report);

// Opens path and runs read on it; "Cannot open file." when it cannot be opened.
bool ReadTableCsvFile(const std::string& path, const std::function<bool(std::istream&)>& read,
                      TableImportReport& report);

// The CSV texts. Element rows name their nodes by ID (-1 for an empty slot).
std::string NodeTableCsv(const std::vector<NodeRow>& rows);
std::string LineTableCsv(const std::vector<LineElementRow>& rows);
std::string SurfaceTableCsv(const std::vector<SurfaceElementRow>& rows);
std::string VolumeTableCsv(const std::vector<VolumeElementRow>& rows);

// Writes text to path through a temporary file beside it; on failure error is
// "Cannot write file '<path>'." and any earlier file at path is unchanged.
bool WriteTableCsvFile(const std::string& path, const std::string& text, std::string& error);
