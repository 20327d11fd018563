// Lattisor's generating operations at production size: each phase builds its
// input, runs one generator and prints its time and the peak memory of the
// process after it.
//
//   lattisor_generators_bench [n]   (size parameter, default 300: an n x n
//                                    patch extruded 10 layers, and so on)
#include <outside/lattisor.h>

#include "lattisor_phases.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

using bench::Clock;
using bench::PeakResidentMiB;
using Lattisor::ILattisor;

using bench::Check;

// Times one call; prints what it made.
template <class F>
void phase(const char* name, ILattisor& m, F&& call) {
    // Taken before the call because the mesh already holds the generator's input; the differences
    // printed below are then the generator's own output.
    const int before[4] = {m.GetNumberOfVertexElements(), m.GetNumberOfLineElements(), m.GetNumberOfSurfaceElements(),
                           m.GetNumberOfVolumeElements()};
    const auto start = Clock::now();
    // The call runs inside the check, and the clock is read right after it, so neither the
    // building of the input nor the printing is timed. The peak memory does include the input and
    // earlier phases. On failure the name goes into the message and the program ends.
    Check(call() == 0, m, name);
    const double s = bench::SecondsSince(start);
    std::printf("%-52s %9.3f s %9.0f MiB   +%d vertices, +%d lines, +%d surfaces, +%d volumes\n", name, s, PeakResidentMiB(),
                m.GetNumberOfVertexElements() - before[0], m.GetNumberOfLineElements() - before[1],
                m.GetNumberOfSurfaceElements() - before[2], m.GetNumberOfVolumeElements() - before[3]);
}

// An n x n grid of unit quadrilaterals in the plane z = z0; returns its set.
int grid(ILattisor& m, int n, double z0) {
    // Corner indices are counted from here, so a grid can also be added to a mesh that already has
    // vertices, as the third case does.
    const int v0 = m.GetNumberOfVertexElements();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) Check(m.AddVertexElement(i, j, z0) == 0, m, "vertex");
    std::vector<int> quads;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Lower left corner; a row has n + 1 vertices. With n = 300 and v0 = 0, the quad at i
            // = 2, j = 1 has v = 303 and corners 303, 304, 605 and 604, counterclockwise seen from
            // +z.
            const int v = v0 + j * (n + 1) + i;
            Check(m.AddQuadSurfaceElement(v, v + 1, v + n + 2, v + n + 1) == 0, m, "quad");
            // Read after the quad was added, so its index is the count less one.
            quads.push_back(m.GetNumberOfSurfaceElements() - 1);
        }
    return m.CreateSurfaceElementSet(quads.data(), static_cast<int>(quads.size()));
}

// A chain of n line elements along x at height z; returns its set.
int chain(ILattisor& m, int n, double y, double z) {
    const int v0 = m.GetNumberOfVertexElements();
    std::vector<int> lines;
    for (int i = 0; i <= n; ++i) Check(m.AddVertexElement(i * 0.5, y, z) == 0, m, "vertex");
    for (int i = 0; i < n; ++i) {
        Check(m.AddLineElement(v0 + i, v0 + i + 1) == 0, m, "line");
        lines.push_back(m.GetNumberOfLineElements() - 1);
    }
    return m.CreateLineElementSet(lines.data(), n);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    if (n < 10) {
        std::fprintf(stderr, "n must be at least 10\n");
        return 2;
    }
    constexpr double kPi = std::numbers::pi;
    std::printf("size parameter n = %d\n%-52s %11s %13s\n", n, "phase", "time", "peak memory");
    const double up[3] = {0, 0, 1};
    {
        // Every case works on a mesh of its own and deletes it at the end, so no case carries the
        // elements of the one before.
        ILattisor* m = Lattisor::CreateLattisor();
        const int patch = grid(*m, n, 0);
        phase("surface extrusion: n x n quads, 10 layers", *m,
              [&] { return m->CreateVolumeElementSetFromSurfaceExtrusion(patch, up, 10, 10, 1, 2.0); });
        Lattisor::DeleteLattisor(m);
    }
    {
        ILattisor* m = Lattisor::CreateLattisor();
        const int section = grid(*m, n, 0);  // revolved about the y axis through x = -1
        // The section starts at x = 0, one unit from the axis, so no vertex lies on the axis and
        // no edge collapses in the turn. The angle 2 * kPi is a full circle in radians.
        const double point[3] = {-1, 0, 0}, axis[3] = {0, 1, 0};
        phase("surface revolve: n x n quads, 36 layers", *m,
              [&] { return m->CreateVolumeElementSetFromSurfaceRevolve(section, point, axis, 2 * kPi, 36, 0, 1); });
        Lattisor::DeleteLattisor(m);
    }
    {
        ILattisor* m = Lattisor::CreateLattisor();
        const int surface = grid(*m, 2 * n, 7.5);  // (2n)^2 quads crossed by every path
        // At y = 1.25 the paths run up inside a row of quads, not along a grid line. Every second
        // one, at a whole x, meets the edge between two quads; the others meet a quad halfway
        // across.
        const int line = chain(*m, 4 * n, 1.25, 0);
        phase("line extrusion to a (2n)^2 quad surface, 20 layers", *m,
              [&] { return m->CreateSurfaceElementSetFromLineExtrusion(line, up, 1, 20, 0, 1, -1, surface); });
        const int top = grid(*m, 2 * n, 12.5);
        // The mesh still holds the extrusion and the surface at z = 7.5. The chains at z = 0 and z
        // = 20 lie outside the two surfaces at 7.5 and 12.5, so the loft between them crosses
        // both.
        const int a = chain(*m, 4 * n, 1.5, 0), b = chain(*m, 4 * n, 1.5, 20);
        phase("loft cut at both ends by (2n)^2 quad surfaces", *m,
              [&] { return m->CreateSurfaceElementSetFromLoft(a, b, 20, false, 3, 1, surface, top); });
        Lattisor::DeleteLattisor(m);
    }
    {
        ILattisor* m = Lattisor::CreateLattisor();
        std::vector<double> points;
        // 100n + 1 points on a helix of radius 1 with ten turns, since t ends at 20 pi. For n =
        // 300 that is 30001 points, 3000 to a turn.
        for (int i = 0; i <= 100 * n; ++i) {
            const double t = 20 * kPi * i / (100.0 * n);
            points.insert(points.end(), {std::cos(t), std::sin(t), 0.1 * t});
        }
        phase("spline: 100n points, 1000n elements (Catmull-Rom)", *m, [&] {
            // The points are a flat list of x, y, z, so their number is a third of its size.
            return m->CreateLineElementSetFromSpline(static_cast<int>(points.size() / 3), points.data(), 1000 * n, 0,
                                                     1, -1, 0, -1, 0, 0, 1);
        });
        Lattisor::DeleteLattisor(m);
    }
    {
        ILattisor* m = Lattisor::CreateLattisor();
        std::vector<int> sections;
        // The sections climb one unit in z while y grows as 0.1 k^2, from 0 to 8.1, so the path
        // through them is curved. All have the same 4n lines.
        for (int k = 0; k < 10; ++k) sections.push_back(chain(*m, 4 * n, 0.1 * k * k, k));
        phase("line sweep through 10 sections of 4n lines, 100 rows", *m, [&] {
            return m->CreateSurfaceElementSetFromLineSweep(10, sections.data(), 100, 0, 1, 2, 0.5, 2, 8.5, 0, 1, -1,
                                                           -1);
        });
        Lattisor::DeleteLattisor(m);
    }
    return 0;
}
