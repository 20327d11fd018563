// Wavefront OBJ export, for viewing the mesh in other tools: "v" lines for the
// vertices, "l" lines for the line elements, "f" lines for the surface elements
// and then for the outer faces of the volume elements (faces no other volume
// element shares), each with its outward normal. Indices are 1-based.
#include "Mesh.h"
#include "TextFile.h"

#include <algorithm>

namespace Lattisor::detail {

namespace {

struct VolumeFace {
    std::array<int, 4> key;  // the face's vertices sorted, -1 first for a triangle
    int element;
    int face;
};

}  // namespace

void writeObj(const MeshData& m, const char* filename) {
    if (filename == nullptr) refuse("the file name is null");
    if (*filename == '\0') refuse("the file name is empty");

    std::vector<VolumeFace> faces;
    for (int e = 0, n = m.count(kVolume); e < n; ++e) {
        const int type = volumeType(m.volumes[e]);
        for (int f = 0; f < kVolumeFaces[type]; ++f) {
            VolumeFace vf{{}, e, f};
            for (int i = 0; i < 4; ++i) {
                const int local = kVolumeFaceVertices[type][f][i];
                vf.key[i] = local < 0 ? -1 : m.volumes[e][local];
            }
            std::sort(vf.key.begin(), vf.key.end());
            faces.push_back(vf);
        }
    }
    std::sort(faces.begin(), faces.end(), [](const VolumeFace& a, const VolumeFace& b) {
        return a.key != b.key ? a.key < b.key : (a.element != b.element ? a.element < b.element : a.face < b.face);
    });
    std::vector<VolumeFace> outer;
    for (std::size_t i = 0; i < faces.size();) {
        std::size_t j = i + 1;
        while (j < faces.size() && faces[j].key == faces[i].key) ++j;
        if (j == i + 1) outer.push_back(faces[i]);
        i = j;
    }
    std::sort(outer.begin(), outer.end(), [](const VolumeFace& a, const VolumeFace& b) {
        return a.element != b.element ? a.element < b.element : a.face < b.face;
    });

    TextFile out(filename);
    out << "# Lattisor mesh: " << m.count(kVertex) << " vertices, " << m.count(kLine) << " line elements, "
        << m.count(kSurface) << " surface elements, " << outer.size() << " outer faces of " << m.count(kVolume)
        << " volume elements\n";
    for (std::size_t v = 0; v < m.coords.size(); v += 3)
        out << "v " << m.coords[v] << ' ' << m.coords[v + 1] << ' ' << m.coords[v + 2] << '\n';
    for (std::size_t l = 0; l < m.lines.size(); l += 2) out << "l " << m.lines[l] + 1 << ' ' << m.lines[l + 1] + 1 << '\n';
    for (const auto& s : m.surfaces) {
        out << 'f';
        for (int i = 0, n = surfaceVertexCount(s); i < n; ++i) out << ' ' << s[i] + 1;
        out << '\n';
    }
    for (const auto& f : outer) {
        const auto& nodes = m.volumes[f.element];
        const int type = volumeType(nodes);
        out << 'f';
        for (int i = 0; i < 4; ++i) {
            const int local = kVolumeFaceVertices[type][f.face][i];
            if (local >= 0) out << ' ' << nodes[local] + 1;
        }
        out << '\n';
    }
    out.commit();
}

}  // namespace Lattisor::detail
