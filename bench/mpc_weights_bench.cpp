// Slave node weights of averaging multi-point constraints (tributary areas)
// on a plate of nx x ny quadrilaterals: the time of ComputeNodalWeights called
// once per constraint (every call walks the whole mesh) and of one
// NodalWeights object for all constraints (the elements at each vertex
// gathered once, each constraint visiting only its own), and the largest
// difference between the two answers (they add up in the same order: 0).
//
// Each constraint takes a patch of p x p nodes of the plate, the patches
// spread over it.
//
// Usage: bench_mpc_weights [nx] [ny] [constraints] [p] [one-shot calls]
//        (defaults 500 400 5000 4 200: 200 000 quadrilaterals; the one-shot
//        path is timed on the first calls only and scaled to all)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/MeshData.h"
#include "document/ModelResolution.h"
#include "outside/lattisor.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
    const int nx = argc > 1 ? std::atoi(argv[1]) : 500;
    const int ny = argc > 2 ? std::atoi(argv[2]) : 400;
    const int constraints = argc > 3 ? std::atoi(argv[3]) : 5000;
    const int p = argc > 4 ? std::atoi(argv[4]) : 4;
    const int oneShot = std::min(constraints, argc > 5 ? std::atoi(argv[5]) : 200);
    if (nx < p || ny < p || constraints < 1 || p < 2 || oneShot < 1) return 1;

    MeshData mesh;
    mesh.library.reset(Lattisor::CreateLattisor());
    Lattisor::ILattisor& lib = *mesh.library;
    const auto buildStart = Clock::now();
    lib.ReserveVertexElements((nx + 1) * (ny + 1));
    lib.ReserveSurfaceElements(nx * ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) lib.AddVertexElement(i * 10.0, j * 10.0, 0.0);
    auto v = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) lib.AddQuadSurfaceElement(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
    const auto buildEnd = Clock::now();

    // The patches: constraint c at a spread grid position.
    std::vector<std::vector<int>> patches(static_cast<std::size_t>(constraints));
    for (int c = 0; c < constraints; ++c) {
        const long long spot = (static_cast<long long>(c) * 7919) % (static_cast<long long>(nx - p + 1) * (ny - p + 1));
        const int i0 = static_cast<int>(spot % (nx - p + 1)), j0 = static_cast<int>(spot / (nx - p + 1));
        for (int j = 0; j < p; ++j)
            for (int i = 0; i < p; ++i) patches[static_cast<std::size_t>(c)].push_back(v(i0 + i, j0 + j));
    }

    std::vector<std::vector<double>> once(static_cast<std::size_t>(oneShot));
    const auto oneStart = Clock::now();
    for (int c = 0; c < oneShot; ++c) once[static_cast<std::size_t>(c)] = ComputeNodalWeights(patches[c], mesh);
    const auto oneEnd = Clock::now();

    std::vector<std::vector<double>> shared(static_cast<std::size_t>(constraints));
    const auto sharedStart = Clock::now();
    NodalWeights weights(mesh);
    for (int c = 0; c < constraints; ++c) shared[static_cast<std::size_t>(c)] = weights.Compute(patches[c]);
    const auto sharedEnd = Clock::now();

    double difference = 0.0, total = 0.0;
    for (int c = 0; c < oneShot; ++c)
        for (std::size_t k = 0; k < once[c].size(); ++k)
            difference = std::max(difference, std::fabs(once[c][k] - shared[c][k]));
    for (const auto& w : shared)
        for (double x : w) total += x;
    // Every patch of p x p nodes holds (p - 1)^2 whole quadrilaterals of 100.
    const double expected = static_cast<double>(constraints) * (p - 1) * (p - 1) * 100.0;

    const double perCall = Seconds(oneStart, oneEnd) / oneShot;
    std::printf("mesh: %d quadrilaterals, %d vertices (built in %.3f s)\n", nx * ny, (nx + 1) * (ny + 1),
                Seconds(buildStart, buildEnd));
    std::printf("constraints: %d, %d slave nodes each\n", constraints, p * p);
    std::printf("one pass over the mesh per constraint: %.3f ms per constraint, %.2f s for all (from %d calls)\n",
                1e3 * perCall, perCall * constraints, oneShot);
    std::printf("one gathering for all constraints:    %.3f s for all\n", Seconds(sharedStart, sharedEnd));
    std::printf("largest difference of the weights: %g; sum of all weights %.6g (plate area under the patches %.6g)\n",
                difference, total, expected);
    return difference == 0.0 && std::fabs(total - expected) <= 1e-6 * expected ? 0 : 1;
}
