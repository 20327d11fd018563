// What the Nastran, Abaqus and Gmsh writers share: the progress function, the
// output file that replaces its target only when the export succeeds, the one
// numbering of the exported elements across kinds, and the cleaning of names
// that go into comment lines.
//
// Every writer collects its problems as texts without prefix in two lists:
// errors (the export stops and returns false) and warnings (it goes on).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectData.h"

class MeshData;

// Export progress: a percentage and a UTF-8 message; false cancels. An empty
// function reports nothing and never cancels.
using ExportProgress = std::function<bool(int percent, const std::string& message)>;

// Calls progress when it is set; true when there is none.
bool ReportExportProgress(const ExportProgress& progress, int percent, const std::string& message);

// A text file written beside its target (target + ".exporting") and renamed
// onto the target by Commit. A file destroyed without Commit (a failed or
// cancelled export) removes its temporary: an existing target stays as it was.
class ExportOutputFile {
public:
    ExportOutputFile() = default;
    ExportOutputFile(const ExportOutputFile&) = delete;
    ExportOutputFile& operator=(const ExportOutputFile&) = delete;
    ~ExportOutputFile();

    // Opens the temporary for writing; false when it cannot be created.
    bool Open(const std::string& target);
    std::ofstream& Stream() { return stream_; }
    // Closes the temporary and moves it onto the target; false, with the
    // temporary removed and the target untouched, when writing or renaming
    // failed (error receives why).
    bool Commit(std::string& error);
    // Closes and removes the temporary.
    void Discard();
    const std::string& Target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    std::ofstream stream_;
    bool open_ = false;
};

// True when the two paths name the same file (after making them absolute and
// normal, letter case ignored: the file systems the application meets on
// Windows ignore it, and two names that differ only in case are a trap there).
bool SameExportPath(const std::string& a, const std::string& b);

// The file name of a path, without its directory.
std::string ExportFileName(const std::string& path);

// The path with its extension replaced by ext (without the dot).
std::string ReplaceExtension(const std::string& path, const std::string& ext);

// One number per exported element across the three kinds, as the Nastran and
// Abaqus decks and the Gmsh file need (the project numbers each kind on its
// own). Surface elements are numbered first, then volume elements, then line
// elements, each in the order given: an element keeps its project ID when it
// is at least 1 and not yet taken; otherwise it gets one above the largest ID
// seen so far (every element ID of the mesh counts, exported or not).
class ElementNumbering {
public:
    explicit ElementNumbering(const MeshData& mesh);
    // The number of an exported element whose project ID is projectId; call
    // it once per written element (a line element written twice, by two beam
    // structures, gets a new number the second time).
    std::int64_t Take(std::int64_t projectId);
    // A new number above everything (rigid elements and the like).
    std::int64_t TakeNew();
    int Renumbered() const { return renumbered_; }
    std::int64_t Highest() const { return highest_; }

private:
    std::set<std::int64_t> taken_;
    std::int64_t highest_ = 0;
    int renumbered_ = 0;
};

// Whether the mesh library's element counts equal the lengths of the
// document's ID lists (a mesh not replayed after a change may differ); the
// writers look every element's and node's ID up by its library index.
bool MeshIdsMatchElements(const MeshData& mesh);
extern const char* const kMeshIdsMismatch;

// A name made safe for a comment or title line: control characters (line
// breaks among them) become blanks.
std::string CleanLineText(const std::string& text);

// A structure chosen for export and its property. A structure or property that
// does not exist is a warning ("<kind> structure ...") and gives two nulls: the
// writer skips that structure.
template <class Structure, class Property>
std::pair<const Structure*, const Property*> ExportedStructure(const DefinitionMap<Structure>& structures,
                                                               const DefinitionMap<Property>& properties, int id,
                                                               int Structure::*propertyId, const char* kind,
                                                               std::vector<std::string>& warnings) {
    const Structure* s = FindById(structures, id);
    if (!s) {
        warnings.push_back(std::string(kind) + " structure ID " + std::to_string(id) + " not found, skipped.");
        return {nullptr, nullptr};
    }
    const Property* p = FindById(properties, s->*propertyId);
    if (!p) {
        warnings.push_back(std::string(kind) + " structure '" + s->name + "' has unknown property, skipped.");
        return {nullptr, nullptr};
    }
    return {s, p};
}
