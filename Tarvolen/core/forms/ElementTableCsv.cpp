/*
 * Turns CSV text into rows of nodes, lines, surfaces and volumes, and such rows back into CSV
 * text. Each table reader hands a lambda to ForEachDataLine, which splits the lines; the lambda
 * leaves a line out by returning early and appends an accepted row, and Finish then reports
 * repeated IDs and decides whether the import succeeded. Element readers check their nodes through
 * the nodeExists callback, not through a mesh of their own. The writing side builds the whole text
 * in memory, and WriteTableCsvFile puts it on disk by renaming a finished temporary file.
 */
#include "forms/ElementTableCsv.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "base/NumberText.h"

namespace {

// Bounds the warnings one import gives for repeated IDs; repeats beyond it are folded into a
// single count line.
constexpr std::size_t kNamedDuplicates = 10;

// Splits a line at each ','; a ',' at the very end adds no empty field. A
// carriage return ending the line (a file written on Windows) is dropped.
std::vector<std::string_view> SplitFields(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    // A blank line yields no fields, so the minimum field count in each reader drops it without a
    // warning.
    if (line.empty()) return fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t comma = line.find(',', start);
        // The last field has no comma after it. "1,,2" gives "1", "" and "2", while "1,2," gives
        // just "1" and "2", because start then equals the line's length.
        if (comma == std::string_view::npos) {
            if (start < line.size()) fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

// An integer field read from its start; fallback when it holds none.
std::int32_t LeadingInt(std::string_view field, std::int32_t fallback, bool* read = nullptr) {
    std::int32_t value = 0;
    const bool ok = ReadLeadingInt32(field, value);
    if (read) *read = ok;
    return ok ? value : fallback;
}

// Counts repeated IDs of one import and names the first ten.
class DuplicateIds {
public:
    // True when id was read before; remembers it otherwise.
    bool Seen(std::int32_t id) {
        // insert reports false in second when the ID is already in the set, so one lookup both
        // tests and remembers.
        if (read_.insert(id).second) return false;
        ++count_;
        if (named_.size() < kNamedDuplicates) named_.push_back(id);
        return true;
    }
    void Report(const char* what, TableImportReport& report) const {
        for (std::int32_t id : named_)
            report.warnings.push_back("Duplicate " + std::string(what) + " ID " + std::to_string(id) +
                                      " skipped during import.");
        // count_ counts repeated lines, not distinct IDs: an ID found three times adds two. With
        // 13 repeats, ten are named and this line says 3 more, 13 total.
        if (count_ > kNamedDuplicates)
            report.warnings.push_back(std::to_string(count_ - kNamedDuplicates) + " more duplicate " + what +
                                      " IDs not shown (" + std::to_string(count_) + " total).");
    }

private:
    std::unordered_set<std::int32_t> read_;
    std::vector<std::int32_t> named_;
    std::size_t count_ = 0;
};

std::string LinePrefix(std::size_t lineNumber) { return "Line " + std::to_string(lineNumber) + ": "; }

// Walks the lines after the first, handing each one's fields and number on.
template <typename Visit>
void ForEachDataLine(std::istream& in, Visit visit) {
    // The same buffer is refilled for each line and the fields are views into it, so a visitor
    // must convert what it needs and must not keep a field.
    std::string line;
    if (!std::getline(in, line)) return;  // the header, whatever it holds
    std::size_t lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        visit(SplitFields(line), lineNumber);
    }
}

// Repeats are reported whether or not the import succeeded. The error is set only when no row was
// accepted, and its text does not say why; the warnings carry the details.
bool Finish(bool any, const char* what, const DuplicateIds& duplicates, TableImportReport& report) {
    duplicates.Report(what, report);
    if (!any) report.error = "The file holds no row the table can take.";
    return any;
}

// Reads an element ID; false (with a warning) when the field holds none.
bool ReadElementId(std::string_view field, std::size_t lineNumber, std::int32_t& id, TableImportReport& report) {
    bool ok = false;
    id = LeadingInt(field, 0, &ok);
    if (!ok) report.warnings.push_back(LinePrefix(lineNumber) + "the ID is not a whole number, line skipped.");
    return ok;
}

// The node is shown as -1 when its field was missing or held no number, since that is the callers'
// fallback.
void NodeNotFound(std::int32_t node, std::int32_t element, TableImportReport& report) {
    report.warnings.push_back("Node ID " + std::to_string(node) + " not found for element " + std::to_string(element) +
                              ", element skipped.");
}

// Each number brings its own leading comma, so the result can directly follow the previous column:
// nodes 5 and 7 give ",5,7".
std::string NodeSlots(const std::int32_t* nodes, int count) {
    std::string text;
    for (int j = 0; j < count; ++j) text += "," + std::to_string(nodes[j]);
    return text;
}

}  // namespace

bool ReadNodeTableCsv(std::istream& in, std::vector<NodeRow>& rows, TableImportReport& report) {
    rows.clear();
    DuplicateIds duplicates;
    ForEachDataLine(in, [&](const std::vector<std::string_view>& fields, std::size_t lineNumber) {
        // Short lines are dropped without a warning; fields after the fourth are ignored.
        if (fields.size() < 4) return;
        NodeRow row;
        bool idRead = false;
        row.id = LeadingInt(fields[0], 0, &idRead);
        if (!idRead) {
            report.warnings.push_back(LinePrefix(lineNumber) + "the ID is not a whole number, line skipped.");
            return;
        }
        // Lets the loop below fill x, y and z by index.
        double* coordinates[3] = {&row.x, &row.y, &row.z};
        for (int c = 0; c < 3; ++c) {
            double value = 0.0;
            if (ReadCDouble(fields[1 + c], value) == 0) continue;  // not a number: 0 as the default
            if (!std::isfinite(value)) {
                report.warnings.push_back(LinePrefix(lineNumber) + "a coordinate is not a finite number, line skipped.");
                return;
            }
            *coordinates[c] = value;
        }
        // Checked last, so a line dropped for a bad coordinate does not claim its ID and a later
        // line with that ID can still be taken.
        if (duplicates.Seen(row.id)) return;
        rows.push_back(row);
    });
    return Finish(!rows.empty(), "node", duplicates, report);
}

bool ReadLineTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<LineElementRow>& rows,
                      TableImportReport& report) {
    rows.clear();
    DuplicateIds duplicates;
    ForEachDataLine(in, [&](const std::vector<std::string_view>& fields, std::size_t lineNumber) {
        if (fields.size() < 3) return;
        LineElementRow row;
        if (!ReadElementId(fields[0], lineNumber, row.id, report)) return;
        // The ID is claimed before the nodes are checked: if this line is then skipped for an
        // unknown node, a later line with the same ID counts as a duplicate.
        if (duplicates.Seen(row.id)) return;
        for (int j = 0; j < 2; ++j) {
            // -1 marks a field without a number, so it is refused before nodeExists is asked and
            // cannot serve as a node ID here.
            const std::int32_t node = LeadingInt(fields[1 + j], -1);
            if (node == -1 || !nodeExists(node)) {
                NodeNotFound(node, row.id, report);
                return;
            }
            row.nodes[j] = node;
        }
        rows.push_back(row);
    });
    return Finish(!rows.empty(), "element", duplicates, report);
}

bool ReadSurfaceTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<SurfaceElementRow>& rows,
                         TableImportReport& report) {
    rows.clear();
    DuplicateIds duplicates;
    ForEachDataLine(in, [&](const std::vector<std::string_view>& fields, std::size_t lineNumber) {
        // The ID, the type and three nodes are the least a triangle needs; the fourth node column
        // may be missing.
        if (fields.size() < 5) return;
        SurfaceElementRow row;
        if (!ReadElementId(fields[0], lineNumber, row.id, report)) return;
        std::int32_t fileNodes[4] = {-1, -1, -1, -1};
        // Stops at the end of the line, leaving -1 in the slots the line does not reach.
        for (int j = 0; j < 4 && 2 + static_cast<std::size_t>(j) < fields.size(); ++j)
            fileNodes[j] = LeadingInt(fields[2 + j], -1);
        const std::int32_t type = LeadingInt(fields[1], 0);
        // A type of 3 or 4 is taken at its word: 3 ignores a fourth node, and 4 without one fails
        // the node check below. For other types the fourth node decides, so "9,0,1,2,3,4" becomes
        // a quad and "9,0,1,2,3" a triangle.
        row.nodeCount = (type == 3 || type == 4) ? type : (fileNodes[3] != -1 ? 4 : 3);
        if (duplicates.Seen(row.id)) return;
        for (int j = 0; j < row.nodeCount; ++j) {
            if (fileNodes[j] == -1 || !nodeExists(fileNodes[j])) {
                NodeNotFound(fileNodes[j], row.id, report);
                return;
            }
            row.nodes[j] = fileNodes[j];
        }
        rows.push_back(row);
    });
    return Finish(!rows.empty(), "element", duplicates, report);
}

bool ReadVolumeTableCsv(std::istream& in, const NodeIdExists& nodeExists, std::vector<VolumeElementRow>& rows,
                        TableImportReport& report) {
    rows.clear();
    DuplicateIds duplicates;
    ForEachDataLine(in, [&](const std::vector<std::string_view>& fields, std::size_t lineNumber) {
        // Six fields are the ID, the type and the four nodes of the smallest volume.
        if (fields.size() < 6) return;
        VolumeElementRow row;
        if (!ReadElementId(fields[0], lineNumber, row.id, report)) return;
        const std::int32_t type = LeadingInt(fields[1], 0);
        // The type fixes how many node columns are read and is not inferred from them as for
        // surfaces. It is checked before the ID is claimed, so a line with a wrong type does not
        // block a later one.
        if (type != 4 && type != 6 && type != 8) {
            report.warnings.push_back("Invalid type " + std::to_string(type) + " for element " +
                                      std::to_string(row.id) + " (expected 4, 6 or 8), element skipped.");
            return;
        }
        row.nodeCount = type;
        if (duplicates.Seen(row.id)) return;
        for (int j = 0; j < row.nodeCount; ++j) {
            const std::size_t f = 2 + static_cast<std::size_t>(j);
            // A line shorter than its type needs ends up as an empty node: type 8 with only six
            // fields reaches f = 6 and gets -1.
            const std::int32_t node = f < fields.size() ? LeadingInt(fields[f], -1) : -1;
            if (node == -1) return;  // an empty node: the line is dropped
            if (!nodeExists(node)) {
                NodeNotFound(node, row.id, report);
                return;
            }
            row.nodes[j] = node;
        }
        rows.push_back(row);
    });
    return Finish(!rows.empty(), "element", duplicates, report);
}

bool ReadTableCsvFile(const std::string& path, const std::function<bool(std::istream&)>& read,
                      TableImportReport& report) {
    // Binary mode leaves line endings untranslated; SplitFields removes the carriage return.
    std::ifstream in(std::filesystem::path(path), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        report.error = "Cannot open file '" + path + "'.";
        return false;
    }
    return read(in);
}

std::string NodeTableCsv(const std::vector<NodeRow>& rows) {
    // The readers discard the first line unseen, so without this header the first node would be
    // lost on reading back.
    std::string text = "ID,X,Y,Z\n";
    for (const NodeRow& r : rows)
        text += std::to_string(r.id) + "," + FormatRoundTrip(r.x) + "," + FormatRoundTrip(r.y) + "," +
                FormatRoundTrip(r.z) + "\n";
    return text;
}

std::string LineTableCsv(const std::vector<LineElementRow>& rows) {
    std::string text = "ID,N1,N2\n";
    for (const LineElementRow& r : rows) text += std::to_string(r.id) + NodeSlots(r.nodes, 2) + "\n";
    return text;
}

// All four slots are written whatever the node count, keeping the columns fixed. The type column
// tells the reader how many of them to use.
std::string SurfaceTableCsv(const std::vector<SurfaceElementRow>& rows) {
    std::string text = "ID,Type,N1,N2,N3,N4\n";
    for (const SurfaceElementRow& r : rows)
        text += std::to_string(r.id) + "," + std::to_string(r.nodeCount) + NodeSlots(r.nodes, 4) + "\n";
    return text;
}

// Always eight node columns; on reading back, a type of 4 stops after N4, so the filler in the
// later slots is not looked at.
std::string VolumeTableCsv(const std::vector<VolumeElementRow>& rows) {
    std::string text = "ID,Type,N1,N2,N3,N4,N5,N6,N7,N8\n";
    for (const VolumeElementRow& r : rows)
        text += std::to_string(r.id) + "," + std::to_string(r.nodeCount) + NodeSlots(r.nodes, 8) + "\n";
    return text;
}

bool WriteTableCsvFile(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    // Appends to the whole name, so "mesh.csv" becomes "mesh.csv.saving" in the same directory and
    // the rename need not cross file systems.
    temporary += ".saving";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        if (out.is_open()) {
            out << text;
            // Closing flushes the buffer, so a late write error, such as a full disk, shows in
            // fail(). The stream must be closed before the rename, as Windows can refuse to rename
            // an open file.
            out.close();
            ok = !out.fail();
        }
    }
    std::error_code ec;
    if (ok) {
        // Replaces an existing target only after the full text was written; the error_code
        // overload reports failure without throwing.
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok) {
        // Cleans up a partial or unrenamed temporary file; its own result is ignored because the
        // write has already failed.
        fs::remove(temporary, ec);
        error = "Cannot write file '" + path + "'.";
    }
    return ok;
}
