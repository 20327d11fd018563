// A small mesh with one set of every shape the generating operations take,
// and helpers to run an operation on it and read its results back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ItemTestSupport.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"

namespace ops_test {

// Vertices (index: position):
//   0..8   a 3 x 3 grid at z = 0, x and y in {0, 1, 2}: index 3 j + i at (i, j, 0)
//   9      (0, 0, 5), the "tip"
//   10..17 a unit cube at x in [10, 11]: 10 + 4 k + corner, corners counter-
//          clockwise from (10, 0) seen from +z, k = 0 bottom, 1 top
//   18..20 (0, 3, 0), (1, 3, 0), (2, 3, 0): a second chain parallel to the first
//   21..23 (0, 0, -1), (0, 0, -2), (0, 0, -3): with vertex 0 a path down z
//   24..32 the grid again at z = 1 (24 + 3 j + i)
// Sets: see Fixture's members.
struct Fixture {
    std::unique_ptr<ProjectData> project = std::make_unique<ProjectData>();
    std::int32_t tip, origin, pair, emptyVertices, allGrid;    // vertex sets
    std::int32_t chain, chain2, path, sideA, sideB, outer;     // line sets
    std::int32_t patch, patch2, box;                           // surface sets
    std::int32_t brick;                                        // volume set
    std::int32_t panels;                                       // face set

    Fixture() {
        items_test::GiveLibrary(*project);
        MeshData& mesh = project->Mesh();
        std::vector<std::array<double, 3>> points;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) points.push_back({double(i), double(j), 0.0});
        points.push_back({0, 0, 5});
        for (int k = 0; k < 2; ++k)
            for (auto [x, y] : {std::pair{10.0, 0.0}, {11.0, 0.0}, {11.0, 1.0}, {10.0, 1.0}})
                points.push_back({x, y, double(k)});
        for (int i = 0; i < 3; ++i) points.push_back({double(i), 3.0, 0.0});
        for (int k = 1; k <= 3; ++k) points.push_back({0.0, 0.0, -double(k)});
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) points.push_back({double(i), double(j), 1.0});
        fixtures::AddVertices(mesh, points);

        // Lines: 0-1, 1-2 (chain); 18-19, 19-20 (chain2); 0-21, 21-22, 22-23 (path);
        // 0-3, 3-6 (side B of the fan along y); 2-5, 5-8, 8-7, 7-6 (outer).
        for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {18, 19}, {19, 20}, {0, 21}, {21, 22}, {22, 23}, {0, 3},
                            {3, 6}, {2, 5}, {5, 8}, {8, 7}, {7, 6}})
            fixtures::AddLine(mesh, a, b);
        // Surfaces: the grid (4 quads), the cube's six faces (outward), the
        // grid at z = 1.
        auto g = [](int i, int j) { return 3 * j + i; };
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) fixtures::AddQuad(mesh, g(i, j), g(i + 1, j), g(i + 1, j + 1), g(i, j + 1));
        const int c = 10;
        for (auto q : {std::array{c + 0, c + 3, c + 2, c + 1}, std::array{c + 4, c + 5, c + 6, c + 7},
                       std::array{c + 0, c + 1, c + 5, c + 4}, std::array{c + 1, c + 2, c + 6, c + 5},
                       std::array{c + 2, c + 3, c + 7, c + 6}, std::array{c + 3, c + 0, c + 4, c + 7}})
            fixtures::AddQuad(mesh, q[0], q[1], q[2], q[3]);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                fixtures::AddQuad(mesh, 24 + g(i, j), 24 + g(i + 1, j), 24 + g(i + 1, j + 1), 24 + g(i, j + 1));
        fixtures::AddBrick(mesh, {c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7});

        tip = fixtures::AddSet(mesh, SetKind::Vertex, "tip", {9});
        origin = fixtures::AddSet(mesh, SetKind::Vertex, "origin", {0});
        pair = fixtures::AddSet(mesh, SetKind::Vertex, "pair", {0, 1});
        emptyVertices = fixtures::AddSet(mesh, SetKind::Vertex, "nothing", {});
        allGrid = fixtures::AddSet(mesh, SetKind::Vertex, "grid", {0, 1, 2, 3, 4, 5, 6, 7, 8});
        chain = fixtures::AddSet(mesh, SetKind::Line, "chain", {0, 1});
        chain2 = fixtures::AddSet(mesh, SetKind::Line, "chain2", {2, 3});
        path = fixtures::AddSet(mesh, SetKind::Line, "path", {4, 5, 6});
        sideA = chain;
        sideB = fixtures::AddSet(mesh, SetKind::Line, "side_b", {7, 8});
        outer = fixtures::AddSet(mesh, SetKind::Line, "outer", {9, 10, 11, 12});
        patch = fixtures::AddSet(mesh, SetKind::Surface, "patch", {0, 1, 2, 3});
        box = fixtures::AddSet(mesh, SetKind::Surface, "box", {4, 5, 6, 7, 8, 9});
        patch2 = fixtures::AddSet(mesh, SetKind::Surface, "patch2", {10, 11, 12, 13});
        brick = fixtures::AddSet(mesh, SetKind::Volume, "brick", {0});
        NamedSet faces;
        faces.name = "panels";
        faces.setIndex = mesh.library->CreateFaceSet();
        mesh.library->AddFaceToSet(faces.setIndex, 0, 0, 1);
        panels = mesh.faceSets.Add(std::move(faces));
    }

    MeshData& Mesh() { return project->Mesh(); }

    // Registers a set whose library index names no library set.
    std::int32_t Dangling(int kind, const std::string& name) {
        NamedSet set;
        set.name = name;
        set.setIndex = 999;
        return Mesh().SetMap(kind)->Add(std::move(set));
    }

    // Runs an operation as the replay does; its log lines.
    std::vector<std::string> Run(MeshItem& op) {
        items_test::Lines lines;
        op.ExecuteMeshOperation(*project, lines.Sink());
        return lines.lines;
    }

    // "<kind>:<name>" of every set the operation's last run registered, in order.
    std::vector<std::string> OutputNames(const MeshItem& op) {
        static const char* const kinds[] = {"vertex", "line", "surface", "volume", "face"};
        std::vector<std::string> names;
        for (const OutputSet& out : op.outputSets) {
            const NamedSet* set = FindById(*Mesh().SetMap(out.kind), out.setId);
            names.push_back(std::string(kinds[out.kind]) + ":" + (set ? set->name : "<gone>"));
        }
        return names;
    }

    // Everything that a failed operation must leave as it was.
    struct State {
        ElementCounts counts;
        std::array<std::int32_t, SetKind::Count> nextIds;
        std::array<int, 4> librarySets;
        std::vector<std::int32_t> vertexIds, lineIds, surfaceIds, volumeIds;
        friend bool operator==(const State&, const State&) = default;
    };
    State Snapshot() {
        MeshData& mesh = Mesh();
        const Lattisor::ILattisor& lib = *mesh.library;
        State s{mesh.CountElements(), {}, {lib.GetNumberOfVertexElementSets(), lib.GetNumberOfLineElementSets(),
                                            lib.GetNumberOfSurfaceElementSets(), lib.GetNumberOfVolumeElementSets()},
                mesh.vertexIds, mesh.lineIds, mesh.surfaceIds, mesh.volumeIds};
        for (int k = 0; k < SetKind::Count; ++k) s.nextIds[k] = mesh.SetMap(k)->nextId;
        return s;
    }

    // Position of library vertex v.
    std::array<double, 3> At(int v) {
        const double* xyz = Mesh().library->GetVertexElementsDefinition();
        return {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]};
    }
};

template <class Op>
std::unique_ptr<Op> Make(const std::string& name = "op") {
    return std::make_unique<Op>(name);
}

inline std::unique_ptr<MeshItemSetTransform> MakeTransform(std::int32_t code, const std::string& name = "op") {
    return std::make_unique<MeshItemSetTransform>(code, name);
}

// A factory of the operation Op, named "op", with its settings changed by edit.
template <class Op, class Edit>
std::function<std::unique_ptr<MeshItem>(Fixture&)> With(Edit edit) {
    return [edit](Fixture& f) -> std::unique_ptr<MeshItem> {
        auto op = Make<Op>();
        edit(f, *op);
        return op;
    };
}

// The same for a set transform of a type code.
template <class Edit>
std::function<std::unique_ptr<MeshItem>(Fixture&)> Transform(std::int32_t code, Edit edit) {
    return [code, edit](Fixture& f) -> std::unique_ptr<MeshItem> {
        auto op = MakeTransform(code);
        edit(f, *op);
        return op;
    };
}

}  // namespace ops_test
