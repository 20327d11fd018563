// Lattisor's transforms, copies, merges and hole opening at production size:
// a flat patch of n x n quadrilaterals ((n + 1)^2 vertices), copied, moved,
// mirrored and stitched back with the coincident-vertex merge; then holes
// opened in a patch of m x m quadrilaterals by each method. Prints the time of
// each phase and the peak memory of the process after it.
//
//   lattisor_setops_bench [n] [m]   (defaults 1000 and 200)
#include <outside/lattisor.h>

#include "lattisor_phases.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

using Lattisor::ILattisor;

using Phase = bench::Phase<62>;
using bench::Check;

// An n x n grid of unit quadrilaterals in z = 0 as surface set `result`.
int grid(ILattisor& m, int n) {
    const int first = m.GetNumberOfVertexElements();
    // The count passed is the total, with the vertices already in the mesh, not just the new ones;
    // the quads below are reserved the same way.
    m.ReserveVertexElements(first + (n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.AddVertexElement(i, j, 0);
    std::vector<int> quads;
    quads.reserve(static_cast<std::size_t>(n) * n);
    m.ReserveSurfaceElements(m.GetNumberOfSurfaceElements() + n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v = first + j * (n + 1) + i;
            // Read before the quad is added, when the count equals the index the new quad will
            // get. Swapping this with the next call would shift every index by one.
            quads.push_back(m.GetNumberOfSurfaceElements());
            m.AddQuadSurfaceElement(v, v + 1, v + n + 2, v + n + 1);
        }
    return m.CreateSurfaceElementSet(quads.data(), static_cast<int>(quads.size()));
}

// Adds a closed loop of line elements in the plane z = 0, the patch's own, and returns its set.
int circle(ILattisor& m, double cx, double cy, double r, int segments) {
    const int first = m.GetNumberOfVertexElements();
    std::vector<int> lines;
    for (int k = 0; k < segments; ++k) {
        const double a = 2 * std::numbers::pi * k / segments;
        m.AddVertexElement(cx + r * std::cos(a), cy + r * std::sin(a), 0);
    }
    for (int k = 0; k < segments; ++k) {
        lines.push_back(m.GetNumberOfLineElements());
        // The remainder closes the loop without a duplicate vertex: with 64 segments the last line
        // joins vertex first + 63 to first.
        m.AddLineElement(first + k, first + (k + 1) % segments);
    }
    return m.CreateLineElementSet(lines.data(), segments);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int holePatch = argc > 2 ? std::atoi(argv[2]) : 200;
    if (n < 4 || holePatch < 20) {
        std::fprintf(stderr, "n must be at least 4 and m at least 20\n");
        return 2;
    }
    std::printf("patch of %d x %d quadrilaterals; holes in %d x %d\n", n, n, holePatch, holePatch);
    std::printf("%-62s %11s %13s\n", "phase", "time", "peak memory");
    ILattisor* m = Lattisor::CreateLattisor();
    // Kept outside the phase's block because the mirror, copy and merge phases below need the set.
    int set = -1;
    {
        Phase p{"build the patch"};
        set = grid(*m, n);
    }
    // (n + 1)^2 vertices, 1002001 for n = 1000. The transforms add none, so the later phases rely
    // on this number for the patch alone.
    const int nv = m->GetNumberOfVertexElements();
    std::vector<int> all(static_cast<std::size_t>(nv));
    std::iota(all.begin(), all.end(), 0);
    {
        Phase p{"translate every vertex"};
        Check(m->TranslateVertexElements(0.5, 0.25, 0, all.data(), nv) == 0, *m, "translate");
    }
    {
        Phase p{"rotate every vertex by 30 degrees"};
        Check(m->RotateVertexElements(0, 0, 0, 0, 0, 1, 30, all.data(), nv) == 0, *m, "rotate");
    }
    {
        Phase p{"scale every vertex by (-1, 1, 1), reordering every element"};
        // A single negative factor turns the winding of every quad around; reordering the corners
        // turns it back.
        Check(m->ScaleVertexElements(-1, 1, 1, 0, 0, 0, -1) == 0, *m, "scale");
    }
    {
        Phase p{"mirror the patch's set across x = 0"};
        Check(m->MirrorSurfaceElementSet(set, 0, 0, 0, 1, 0, 0) == 0, *m, "mirror");
    }
    {
        Phase p{"copy the patch's set (vertices and elements)"};
        // The next two phases depend on how the copy is numbered: its vertices follow the
        // originals, from nv to 2 * nv - 1, and its set is set + 1.
        Check(m->CopySurfaceElementSet(set) == 0, *m, "copy");
    }
    {
        Phase p{"move the copy by 1e-8"};
        std::vector<int> copied(static_cast<std::size_t>(nv));
        std::iota(copied.begin(), copied.end(), nv);
        // The shift is far below the merge tolerance of 1e-6 used later, and neighbours in the
        // grid are a whole unit apart. Each vertex therefore finds its twin, though the two are
        // not meant to be identical, and no neighbour.
        Check(m->TranslateVertexElements(1e-8, 0, 0, copied.data(), nv) == 0, *m, "translate");
    }
    {
        Phase p{"merge the two sets"};
        const int both[] = {set, set + 1};
        Check(m->MergeSurfaceElementSets(2, both) == 0, *m, "merge sets");
    }
    {
        Phase p{"merge coincident vertices (every vertex has a twin)"};
        // One entry for each vertex present before the merge, originals and copies, hence 2 * nv.
        std::vector<int> mapping(static_cast<std::size_t>(2 * nv));
        Check(m->MergeCoincidentVertexElements(1e-6, -1, mapping.data(), 2 * nv) == 0, *m, "coincident merge");
        // Every copied vertex must have merged with its original, which takes 2004002 vertices
        // back to 1002001 for n = 1000. Any other count ends the run with exit code 1.
        if (m->GetNumberOfVertexElements() != nv) {
            std::fprintf(stderr, "expected %d vertices after the merge, found %d\n", nv, m->GetNumberOfVertexElements());
            return 1;
        }
    }
    Lattisor::DeleteLattisor(m);

    for (const int method : {1, 2}) {
        for (const int holes : {1, 9}) {
            // Opening holes changes the patch, so each of the four combinations of method and hole
            // count starts from a new mesh.
            ILattisor* h = Lattisor::CreateLattisor();
            const int patch = grid(*h, holePatch);
            std::vector<int> curves;
            // The holes form a square arrangement, one or 3 x 3, so perSide squared has to equal
            // holes: that many curves are read from the list below.
            const int perSide = holes == 1 ? 1 : 3;
            const double spacing = static_cast<double>(holePatch) / perSide;
            // Each circle sits near the middle of its own square cell, with a quarter of the cell
            // as radius. For 9 holes in 200 x 200, spacing is 66.7 and the radius 16.7, which
            // leaves 33.3 between neighbours. The shifts of 0.1 keep a single hole's centre off
            // the grid vertex at (100, 100).
            for (int a = 0; a < perSide; ++a)
                for (int b = 0; b < perSide; ++b)
                    curves.push_back(circle(*h, spacing * (a + 0.5) + 0.1, spacing * (b + 0.5) - 0.1, spacing / 4, 64));
            // The phase keeps only the pointer to its name and prints it when it ends, so this
            // buffer has to be declared outside the phase's block.
            char name[96];
            std::snprintf(name, sizeof name, "open %d hole%s of radius %.1f cells, %s", holes, holes == 1 ? "" : "s",
                          spacing / 4, method == 1 ? "structured" : "unstructured");
            int used = 0;
            {
                Phase p{name};
                Check(h->OpenHolesInSurfaceElementSet(patch, holes, curves.data(), nullptr, nullptr, nullptr, nullptr,
                                                      method, &used, 0) == 0,
                      *h, "open holes");
            }
            // Printed after the block has closed, so that it appears under the phase's own row and
            // stays out of its time.
            std::printf("    %d surface elements, %d vertices\n", h->GetNumberOfSurfaceElements(),
                        h->GetNumberOfVertexElements());
            Lattisor::DeleteLattisor(h);
        }
    }
    return 0;
}
