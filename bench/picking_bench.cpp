// What a pick mode costs on a large shell model, without a window: building
// the candidates with the face edge table (once per pick mode or display
// change), growing a region of faces over the whole plate (a hover onto a new
// face), projecting the vertices and selecting in a box (a drag after a camera
// move), and a box selection with the projection cached (a drag step).
//
// The mesh is an n x n plate of quadrilaterals in the plane z = 0; the region
// grown from one face covers all n^2 faces and the box half of them, which
// the program checks.
//
// Usage: bench_picking [n] [repeats]   (defaults 1000 and 5: 1,000,000 quadrilaterals)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ViewTestMeshes.h"
#include "views/Picking.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    if (n < 2 || repeats < 1) {
        std::fprintf(stderr, "usage: bench_picking [n >= 2] [repeats >= 1]\n");
        return 2;
    }
    auto mesh = view_test::QuadPlate(n, n, 1.0, 1.0);
    const Lattisor::ILattisor* lib = mesh->library.get();
    std::vector<float> positions;
    const double* xyz = lib->GetVertexElementsDefinition();
    for (int i = 0; i < 3 * lib->GetNumberOfVertexElements(); ++i) positions.push_back(static_cast<float>(xyz[i]));

    PickView view;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    std::copy(identity, identity + 16, view.modelView);
    std::copy(ortho, ortho + 16, view.projection);
    for (int i = 0; i < 3; ++i) {
        view.clipMin[i] = -1e30f;
        view.clipMax[i] = 1e30f;
    }
    view.width = view.height = 1000;
    const auto direction = ViewDirection(view);

    std::vector<double> prepare, propagate, project, select;
    PickCandidates candidates;
    PropagatedRegion region;
    ProjectedVertices projected;
    std::size_t regionFaces = 0, selected = 0;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        PreparePickCandidates(candidates, mesh.get(), PickTarget::Faces, PickMethod::FacePropagation, true, true, {});
        auto t1 = Clock::now();
        PropagateFaces(region, candidates, xyz, lib->GetNumberOfVertexElements(), direction, 30.0, 0);
        auto t2 = Clock::now();
        ProjectVertices(projected, view, positions, {});
        auto t3 = Clock::now();
        const std::vector<std::uint8_t> visible(candidates.faceCandidates.size(), 1);
        const PickResult box =
            SelectInRegion({false, 0, 0, 500, 1000}, PickTarget::Surfaces, lib, projected, candidates, visible, direction);
        auto t4 = Clock::now();
        prepare.push_back(Seconds(t0, t1));
        propagate.push_back(Seconds(t1, t2));
        project.push_back(Seconds(t2, t3));
        select.push_back(Seconds(t3, t4));
        regionFaces = region.faces.size();
        selected = box.ids.size();
    }
    const std::size_t faces = static_cast<std::size_t>(n) * n;
    if (regionFaces != faces || selected != faces / 2) {
        std::fprintf(stderr, "wrong counts: region %zu of %zu, box %zu of %zu\n", regionFaces, faces, selected, faces / 2);
        return 1;
    }
    std::printf("quadrilaterals              %zu\n", faces);
    std::printf("candidates + edge table     %.3f s\n", Median(prepare));
    std::printf("propagation over all faces  %.3f s\n", Median(propagate));
    std::printf("vertex projection           %.3f s\n", Median(project));
    std::printf("box selection (cached)      %.3f s\n", Median(select));
    return 0;
}
