/*
 * Checks a mesh, gives its elements tags from one shared range and has the mesh library write the
 * MSH file. Anything that prevents a valid file sets error and returns false before the library is
 * asked to write; losses the export can live with go to warnings. Names and tags are handed over
 * as arrays ordered by library index, so the ID lists must match the library's counts before they
 * are used.
 */
#include "exporters/GmshExport.h"

#include <cstdint>
#include <set>

#include "document/MeshData.h"
#include "exporters/ExportCommon.h"

namespace {

// One name per library set of a kind; the lowest set id wins a shared index.
std::vector<const char*> SetNames(const NamedSetMap& sets, int count) {
    // A negative count gives an empty list, and an index no set claims stays null. The pointers
    // refer to the sets' own strings, so the sets must stay unchanged while the names are in use.
    std::vector<const char*> names(static_cast<std::size_t>(count > 0 ? count : 0), nullptr);
    for (const auto& [id, set] : sets.sets)
        if (set.setIndex >= 0 && set.setIndex < count && !names[static_cast<std::size_t>(set.setIndex)])
            names[static_cast<std::size_t>(set.setIndex)] = set.name.c_str();
    return names;
}

}  // namespace

bool PrepareGmshExport(const MeshData& mesh, const std::string& path, const std::string& comment,
                       std::vector<std::string>& warnings, std::string& error) {
    const Lattisor::ILattisor* library = mesh.library.get();
    if (!library) {
        error = "The project has no mesh";
        return false;
    }
    // The tag arrays are passed below as bare pointers without lengths, so a list shorter than the
    // library's count would be read past its end.
    if (!MeshIdsMatchElements(mesh)) {
        error = kMeshIdsMismatch;
        return false;
    }
    // Node numbers must be positive and unique: a vertex ID of 0 or one borne
    // twice is named here rather than left to the library's refusal.
    {
        std::set<std::int32_t> seen;
        for (std::size_t i = 0; i < mesh.vertexIds.size(); ++i) {
            const std::int32_t id = mesh.vertexIds[i];
            if (id < 1) {
                error = "Vertex " + std::to_string(i) + " has the ID " + std::to_string(id) +
                        ", which Gmsh cannot number a node with (node numbers start at 1)";
                return false;
            }
            if (!seen.insert(id).second) {
                error = "The vertex ID " + std::to_string(id) + " is borne by two vertices; Gmsh needs unique node numbers";
                return false;
            }
        }
    }
    const auto vertexNames = SetNames(mesh.vertexSets, library->GetNumberOfVertexElementSets());
    const auto lineNames = SetNames(mesh.lineSets, library->GetNumberOfLineElementSets());
    const auto surfaceNames = SetNames(mesh.surfaceSets, library->GetNumberOfSurfaceElementSets());
    const auto volumeNames = SetNames(mesh.volumeSets, library->GetNumberOfVolumeElementSets());

    // Vertices stay out of this: their IDs were checked above and are passed on as they are.
    ElementNumbering numbering(mesh);
    std::vector<int> surfaceTags, volumeTags, lineTags;
    bool tooLarge = false;
    auto fixed = [&](std::size_t count, bool surface, std::vector<int>& tags) {
        tags.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t number =
                surface ? numbering.Surface(static_cast<int>(i)) : numbering.Volume(static_cast<int>(i));
            // The clamp only keeps the cast to int in range; tooLarge ends the export before a
            // clamped tag is used. If the largest ID is 2147483647, the first element needing a
            // new number gets 2147483648 and ends up here.
            if (number > INT32_MAX) tooLarge = true;
            tags.push_back(static_cast<int>(number > INT32_MAX ? INT32_MAX : number));
        }
    };
    fixed(mesh.surfaceIds.size(), true, surfaceTags);
    fixed(mesh.volumeIds.size(), false, volumeTags);
    lineTags.reserve(mesh.lineIds.size());
    // One Take per line element, in library order, so each tag lands at its element's index. A
    // line whose ID a surface or volume already holds gets a new number.
    for (std::int32_t id : mesh.lineIds) {
        const std::int64_t number = numbering.Take(id);
        if (number > INT32_MAX) tooLarge = true;
        lineTags.push_back(static_cast<int>(number > INT32_MAX ? INT32_MAX : number));
    }
    if (tooLarge) {
        error = "The element IDs leave no room for new numbers below 2147483647; renumber the elements and export again";
        return false;
    }
    // The count is complete only once all three kinds have been numbered, as it grows with each
    // request.
    if (numbering.Renumbered() > 0)
        warnings.push_back(std::to_string(numbering.Renumbered()) +
                           " element(s) written with a new ID after the largest: Gmsh numbers all elements in one "
                           "range, and theirs was taken by an element of another kind");
    if (!mesh.faceSets.sets.empty())
        warnings.push_back(std::to_string(mesh.faceSets.sets.size()) +
                           " face set(s) not written: the Gmsh format has no sets of element faces");

    // The options hold pointers into the local vectors, the mesh and the comment, so these must
    // outlive the ExportToMSH call and must not be resized before it.
    Lattisor::MshExportOptions options;
    options.vertexSetNames = vertexNames.data();
    options.lineSetNames = lineNames.data();
    options.surfaceSetNames = surfaceNames.data();
    options.volumeSetNames = volumeNames.data();
    options.vertexTags = mesh.vertexIds.data();
    options.lineTags = lineTags.data();
    options.surfaceTags = surfaceTags.data();
    options.volumeTags = volumeTags.data();
    options.comment = comment.empty() ? nullptr : comment.c_str();

    // The library writes through its own safe road: a temporary created
    // exclusively beside the target (mkstemp), synced, then renamed over it.
    if (library->ExportToMSH(path.c_str(), &options) != 0) {
        // The message may be null or empty, and the caller still needs a text to show.
        const char* message = library->GetErrorMessage();
        error = message && *message ? message : "The mesh library could not write the file";
        return false;
    }
    return true;
}
