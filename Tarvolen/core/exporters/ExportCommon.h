// What the Nastran, Abaqus and Gmsh writers share: the progress function, the
// output file that replaces its target only when the export succeeds, the one
// numbering of the exported elements across kinds, and the cleaning of names
// that go into comment lines.
//
// Every writer collects its problems as texts without prefix in two lists:
// errors (the export stops and returns false) and warnings (it goes on).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/SafeFile.h"
#include "document/ProjectData.h"

class MeshData;

// Export progress: a percentage and a UTF-8 message; false cancels. An empty
// function reports nothing and never cancels.
using ExportProgress = std::function<bool(int percent, const std::string& message)>;

// Calls progress when it is set; true when there is none.
bool ReportExportProgress(const ExportProgress& progress, int percent, const std::string& message);

// A text file written beside its target (target + ".exporting") and renamed
// onto the target by Commit, through the project save's road (SafeFileWriter:
// the temporary created exclusively, never through a link, synced before the
// rename). A file destroyed without Commit (a failed or cancelled export)
// removes its temporary: an existing target stays as it was.
class ExportOutputFile {
public:
    ExportOutputFile() = default;
    ExportOutputFile(const ExportOutputFile&) = delete;
    ExportOutputFile& operator=(const ExportOutputFile&) = delete;

    // Opens the temporary for writing; false when it cannot be created
    // (Error() tells why).
    bool Open(const std::string& target);
    std::ostream& Stream() { return stream_; }
    // Closes the temporary and moves it onto the target; false, with the
    // temporary removed and the target untouched, when writing or renaming
    // failed (error receives why).
    bool Commit(std::string& error);
    // Closes and removes the temporary.
    void Discard() { file_.Discard(); }
    const std::string& Target() const { return file_.Target(); }
    const std::string& Error() const { return error_; }

private:
    SafeFileWriter file_;
    SafeFileStream stream_;
    std::string error_;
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
// own). The numbers of surface and volume elements follow from the mesh
// alone, whatever an export writes: surface elements in library order, then
// volume elements, each keeps its project ID when it is at least 1 and not
// yet taken, else gets one above the largest ID seen so far (every element ID
// of the mesh counts). So a model export and a later export of aerodynamic
// pressures for it name the same elements alike. Line elements (bars), which
// two beam structures may write twice, take their numbers as they are
// written, never one of a surface or volume element.
class ElementNumbering {
public:
    explicit ElementNumbering(const MeshData& mesh);
    // The number of the surface or volume element at a library index (-1
    // outside the mesh); an element whose project ID could not be kept counts
    // as renumbered the first time it is asked for.
    std::int64_t Surface(int index);
    std::int64_t Volume(int index);
    // The number of a written line element whose project ID is projectId; call
    // it once per written element (a line element written twice, by two beam
    // structures, gets a new number the second time).
    std::int64_t Take(std::int64_t projectId);
    // A new number above everything (rigid elements and the like).
    std::int64_t TakeNew();
    int Renumbered() const { return renumbered_; }
    std::int64_t Highest() const { return highest_; }

private:
    struct Number {
        std::int64_t value = -1;
        bool renewed = false;
        bool counted = false;
    };
    std::int64_t Fixed(std::vector<Number>& numbers, int index);
    std::vector<Number> surfaces_, volumes_;
    std::unordered_set<std::int64_t> taken_;
    std::int64_t highest_ = 0;
    int renumbered_ = 0;
};

// The library index of a surface element by its project ID (the first
// element bearing it), built once on first use: a pressure row names its
// element by ID, and looking each up along the whole list would make an
// export quadratic in the mesh.
class SurfaceIndexById {
public:
    explicit SurfaceIndexById(const MeshData& mesh) : mesh_(mesh) {}
    // -1 when no surface element bears the ID.
    int Find(std::int32_t id);

private:
    const MeshData& mesh_;
    std::unordered_map<std::int32_t, int> index_;
    bool built_ = false;
};

// Whether the mesh library's element counts equal the lengths of the
// document's ID lists (a mesh not replayed after a change may differ); the
// writers look every element's and node's ID up by its library index.
bool MeshIdsMatchElements(const MeshData& mesh);
extern const char* const kMeshIdsMismatch;

// The small vector algebra both writers use for element axes and loads.
namespace export_geometry {
using Vec3 = std::array<double, 3>;
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 ToVec(const double v[3]) { return {v[0], v[1], v[2]}; }
}  // namespace export_geometry

// The gravity load of id as the writers export it; null, with a warning, for
// one that no longer exists or is zero (it is skipped).
const GravityDef* ExportedGravity(const ProjectData& project, int id, const std::function<void(const std::string&)>& warn);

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
