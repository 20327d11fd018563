// A task's worker reads the mesh document it took when its run started while
// the GUI thread rebuilds, clears and edits the project's mesh. The worker's
// document must stay as it was and alive until the worker lets it go. Built
// twice: in the unit tests and, with the core and the mesh library compiled
// in, under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ItemTestSupport.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"

using namespace items_test;

namespace {

// What a worker sees of a mesh document: counts, coordinates and IDs.
struct View {
    int vertices = -1;
    double coordinateSum = 0.0;
    std::int64_t idSum = 0;
    std::size_t vertexSets = 0;
    bool operator==(const View&) const = default;
};

View Look(const MeshData& mesh) {
    View v;
    v.vertices = mesh.library->GetNumberOfVertexElements();
    const double* xyz = mesh.library->GetVertexElementsDefinition();
    for (int i = 0; i < 3 * v.vertices; ++i) v.coordinateSum += xyz[i];
    for (std::int32_t id : mesh.vertexIds) v.idSum += id;
    v.vertexSets = mesh.vertexSets.sets.size();
    return v;
}

std::unique_ptr<MeshItemCreateVertexElements> Nodes(const std::string& name, int count, double x0) {
    auto op = std::make_unique<MeshItemCreateVertexElements>(name);
    for (int i = 0; i < count; ++i) op->rows.push_back({i + 1, x0 + i, 1.0, 2.0});
    return op;
}

}  // namespace

TEST(MeshHandOver, AWorkersDocumentSurvivesReplaysClearsAndEditsOnTheGuiThread) {
    ProjectData p;
    GiveLibrary(p);
    MeshOperationList list;
    list.operations.push_back(Nodes("nodes", 200, 0.0));
    ModelItemList items;
    ReplayMeshOperations(list, items, p, {});
    const View original = Look(p.Mesh());
    ASSERT_EQ(original.vertices, 200);

    std::shared_ptr<const MeshData> share = p.ShareMesh();  // taken on the GUI thread as a run starts
    const MeshData* shared = share.get();
    std::atomic<bool> stop{false};
    std::atomic<int> looks{0};
    bool alwaysTheSame = true;
    std::thread worker([document = std::move(share), &stop, &looks, &alwaysTheSame, original] {
        do {
            alwaysTheSame = alwaysTheSame && Look(*document) == original;
            looks.fetch_add(1);
        } while (!stop.load());
    });

    // The GUI thread edits the operation, replays, clears and replays again
    // while the worker reads; each step would have freed or changed the
    // worker's mesh.
    auto& nodes = static_cast<MeshItemCreateVertexElements&>(*list.operations[0]);
    for (int round = 0; round < 5; ++round) {
        for (NodeRow& row : nodes.rows) row.x += 1.0;
        ReplayMeshOperations(list, items, p, {});
        ClearProjectMesh(p, {});
        ReplayMeshOperations(list, items, p, {});
    }
    while (looks.load() < 3) std::this_thread::yield();
    stop.store(true);
    worker.join();

    EXPECT_TRUE(alwaysTheSame) << "the worker's document never changed under it";
    EXPECT_NE(&std::as_const(p).Mesh(), shared) << "the project went on with a document of its own";
    const View now = Look(p.Mesh());
    EXPECT_EQ(now.vertices, 200);
    EXPECT_DOUBLE_EQ(now.coordinateSum, original.coordinateSum + 5.0 * 200);
}

TEST(MeshHandOver, WithoutReadersTheDocumentIsChangedInPlace) {
    ProjectData p;
    GiveLibrary(p);
    const MeshData* before = &std::as_const(p).Mesh();
    Lattisor::ILattisor* library = p.Mesh().library.get();
    {
        std::shared_ptr<const MeshData> share = p.ShareMesh();
        EXPECT_EQ(share.get(), before);
    }  // released before anything changed
    p.ClearMesh();
    EXPECT_EQ(&p.Mesh(), before);
    EXPECT_EQ(p.Mesh().library.get(), library) << "the library object is cleared, not replaced";

    std::shared_ptr<const MeshData> held = p.ShareMesh();
    fixtures::AddVertices(p.Mesh(), {{1, 2, 3}});  // the first change takes a copy
    EXPECT_EQ(held->library->GetNumberOfVertexElements(), 0);
    EXPECT_EQ(std::as_const(p).Mesh().library->GetNumberOfVertexElements(), 1);
    const MeshData* copy = &std::as_const(p).Mesh();
    p.Mesh().vertexIds.push_back(5);
    EXPECT_EQ(&std::as_const(p).Mesh(), copy) << "one copy per share, not per change";

    std::shared_ptr<const MeshData> again = p.ShareMesh();
    p.ClearMesh();
    EXPECT_EQ(again->library->GetNumberOfVertexElements(), 1);
    EXPECT_NE(p.Mesh().library, nullptr) << "a new library object of the project's own";
    EXPECT_EQ(p.Mesh().library->GetNumberOfVertexElements(), 0);
}
