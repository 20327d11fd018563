// Shared by the Lattisor tests: ownership, a complete picture of a mesh read
// through the public interface, and the small mixed mesh most tests start from.
#pragma once

#include <outside/lattisor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lattisor_test {

using Lattisor::ILattisor;

struct Deleter {
    void operator()(ILattisor* p) const { Lattisor::DeleteLattisor(p); }
};
using MeshPtr = std::unique_ptr<ILattisor, Deleter>;

inline MeshPtr newMesh() { return MeshPtr(Lattisor::CreateLattisor()); }

constexpr int SURF = static_cast<int>(Lattisor::FACE_ITEM_SOURCE::SURFACE);
constexpr int VOL = static_cast<int>(Lattisor::FACE_ITEM_SOURCE::VOLUME);

// Everything a mesh holds, read through the const queries.
struct Snapshot {
    std::vector<double> coords;
    std::vector<std::array<int, 2>> lines;
    std::vector<std::vector<int>> surfaces;  // the used vertices of each
    std::vector<std::vector<int>> volumes;
    std::array<std::vector<std::vector<int>>, 4> sets;
    std::vector<std::vector<std::array<int, 3>>> faceSets;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const ILattisor& m) {
    Snapshot s;
    const int nv = m.GetNumberOfVertexElements();
    s.coords.assign(m.GetVertexElementsDefinition(), m.GetVertexElementsDefinition() + 3 * nv);
    for (int i = 0; i < m.GetNumberOfLineElements(); ++i) {
        const int* l = m.GetLineElementDefinition(i);
        s.lines.push_back({l[0], l[1]});
    }
    for (int i = 0; i < m.GetNumberOfSurfaceElements(); ++i) {
        const int* p = m.GetSurfaceElementDefinition(i);
        s.surfaces.emplace_back(p, p + (m.GetSurfaceElementType(i) == 1 ? 4 : 3));
    }
    for (int i = 0; i < m.GetNumberOfVolumeElements(); ++i) {
        const int* p = m.GetVolumeElementDefinition(i);
        const int n[3] = {8, 6, 4};
        s.volumes.emplace_back(p, p + n[m.GetVolumeElementType(i)]);
    }
    auto readSets = [](int count, auto number, auto members) {
        std::vector<std::vector<int>> sets;
        for (int i = 0; i < count; ++i) {
            const int* p = members(i);
            sets.emplace_back(p, p + number(i));
        }
        return sets;
    };
    s.sets[0] = readSets(
        m.GetNumberOfVertexElementSets(), [&](int i) { return m.GetNumberOfVertexElementsInSet(i); },
        [&](int i) { return m.GetVertexElementSetElements(i); });
    s.sets[1] = readSets(
        m.GetNumberOfLineElementSets(), [&](int i) { return m.GetNumberOfLineElementsInSet(i); },
        [&](int i) { return m.GetLineElementSetElements(i); });
    s.sets[2] = readSets(
        m.GetNumberOfSurfaceElementSets(), [&](int i) { return m.GetNumberOfSurfaceElementsInSet(i); },
        [&](int i) { return m.GetSurfaceElementSetElements(i); });
    s.sets[3] = readSets(
        m.GetNumberOfVolumeElementSets(), [&](int i) { return m.GetNumberOfVolumeElementsInSet(i); },
        [&](int i) { return m.GetVolumeElementSetElements(i); });
    for (int f = 0; f < m.GetNumberOfFaceSets(); ++f) {
        std::vector<std::array<int, 3>> faces;
        for (int i = 0; i < m.GetNumberOfFacesInSet(f); ++i)
            faces.push_back(
                {m.GetFaceSetFaceSource(f, i), m.GetFaceSetFaceElement(f, i), m.GetFaceSetFaceNumber(f, i)});
        s.faceSets.push_back(faces);
    }
    return s;
}

// The mixed mesh: a unit cube brick, a wedge beside it and a tetrahedron on
// top; two quads, two triangles, four lines, a free vertex, and sets of every
// kind, some overlapping, some empty.
//
//   vertices  0-7 the cube (0,0,0) (1,0,0) (1,1,0) (0,1,0) and the same at z = 1,
//             8 (2,0,0), 9 (2,1,0), 10 (2,0,1), 11 (0.5,0.5,2) the apex, 12 (5,5,5) free
//   lines     0 (0 1), 1 (1 8), 2 (8 9), 3 (3 0)
//   surfaces  0 quad (0 1 2 3), 1 tria (8 9 2), 2 quad (4 5 6 7), 3 tria (5 10 6)
//   volumes   0 brick (0..7), 1 wedge (1 8 2 5 10 6), 2 tetra (4 5 7 11)
//   vertex sets  0 {12 0 3}, 1 {}, 2 {9 12}
//   line sets    0 {0 1 2 3}, 1 {2}
//   surface sets 0 {0 1 2 3}, 1 {3 1}
//   volume sets  0 {0 1 2}, 1 {2}
//   face sets    0 {(S 0 1) (S 3 2) (V 1 3) (V 2 4)}, 1 {}
inline MeshPtr mixedMesh() {
    MeshPtr m = newMesh();
    const double xyz[13][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                               {0, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {0.5, 0.5, 2}, {5, 5, 5}};
    for (const auto& p : xyz) EXPECT_EQ(m->AddVertexElement(p[0], p[1], p[2]), 0);
    EXPECT_EQ(m->AddLineElement(0, 1), 0);
    EXPECT_EQ(m->AddLineElement(1, 8), 0);
    EXPECT_EQ(m->AddLineElement(8, 9), 0);
    EXPECT_EQ(m->AddLineElement(3, 0), 0);
    EXPECT_EQ(m->AddQuadSurfaceElement(0, 1, 2, 3), 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(8, 9, 2), 0);
    EXPECT_EQ(m->AddQuadSurfaceElement(4, 5, 6, 7), 0);
    EXPECT_EQ(m->AddTriaSurfaceElement(5, 10, 6), 0);
    EXPECT_EQ(m->AddBrickVolumeElement(0, 1, 2, 3, 4, 5, 6, 7), 0);
    EXPECT_EQ(m->AddWedgeVolumeElement(1, 8, 2, 5, 10, 6), 0);
    EXPECT_EQ(m->AddTetraVolumeElement(4, 5, 7, 11), 0);
    const int vs0[] = {12, 0, 3}, vs2[] = {9, 12};
    EXPECT_EQ(m->CreateVertexElementSet(vs0, 3), 0);
    EXPECT_EQ(m->CreateVertexElementSet(nullptr, 0), 1);
    EXPECT_EQ(m->CreateVertexElementSet(vs2, 2), 2);
    const int ls0[] = {0, 1, 2, 3}, ls1[] = {2};
    EXPECT_EQ(m->CreateLineElementSet(ls0, 4), 0);
    EXPECT_EQ(m->CreateLineElementSet(ls1, 1), 1);
    const int ss0[] = {0, 1, 2, 3}, ss1[] = {3, 1};
    EXPECT_EQ(m->CreateSurfaceElementSet(ss0, 4), 0);
    EXPECT_EQ(m->CreateSurfaceElementSet(ss1, 2), 1);
    const int vo0[] = {0, 1, 2}, vo1[] = {2};
    EXPECT_EQ(m->CreateVolumeElementSet(vo0, 3), 0);
    EXPECT_EQ(m->CreateVolumeElementSet(vo1, 1), 1);
    EXPECT_EQ(m->CreateFaceSet(), 0);
    EXPECT_EQ(m->CreateFaceSet(), 1);
    EXPECT_EQ(m->AddFaceToSet(0, VOL, 2, 4), 0);
    EXPECT_EQ(m->AddFaceToSet(0, SURF, 3, 2), 0);
    EXPECT_EQ(m->AddFaceToSet(0, VOL, 1, 3), 0);
    EXPECT_EQ(m->AddFaceToSet(0, SURF, 0, 1), 0);
    return m;
}

// The whole contents of a file ("" when it cannot be read).
inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder for the files of one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lattisor-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Names of the files in the folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace lattisor_test
