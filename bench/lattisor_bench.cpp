// Lattisor at production size: builds a closed quad mesh (a torus of
// 1000 x 1000 vertices and as many quadrilaterals), makes sets, runs the set
// queries, copies, deletes and exports it, and prints the time of each phase
// and the peak memory of the process after it.
//
//   lattisor_bench [n]   (n x n vertices, default 1000; output files go to the
//                         system's temporary folder and are removed)
#include <outside/lattisor.h>

#include "lattisor_phases.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Phase = bench::Phase<58>;
using bench::Check;

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives 0 from atoi, so it ends in the message below with exit code 2
    // instead of starting a run.
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (n < 8) {
        std::fprintf(stderr, "n must be at least 8\n");
        return 2;
    }
    const auto folder = std::filesystem::temp_directory_path();
    const std::string msh = (folder / "lattisor_bench.msh").string();
    const std::string obj = (folder / "lattisor_bench.obj").string();
    std::printf("torus of %d x %d vertices and quadrilaterals\n", n, n);
    std::printf("%-58s %11s %13s\n", "phase", "time", "peak memory");

    Lattisor::ILattisor* m = Lattisor::CreateLattisor();
    // Vertex index of column i and row j, with both wrapped. The wrap closes the torus, so n * n
    // vertices are enough: for n = 1000, at(1000, 2) is 2000, the same vertex as at(0, 2).
    auto at = [n](int i, int j) { return (j % n) * n + (i % n); };
    {
        // Each phase sits in its own block because the time is printed when p is destroyed. Locals
        // declared after p are destroyed before it, so freeing them counts in the phase's time.
        Phase p("build: reserve, add vertices and quads");
        Check(m->ReserveVertexElements(n * n) == 0, *m, "reserve");
        Check(m->ReserveSurfaceElements(n * n) == 0, *m, "reserve");
        const double R = 10.0, r = 3.0;
        // v runs around the tube and u around the torus's axis. Vertices must be added row by row,
        // i fastest, because at() computes their indices as j * n + i.
        for (int j = 0; j < n; ++j) {
            const double v = 2 * std::numbers::pi * j / n;
            for (int i = 0; i < n; ++i) {
                const double u = 2 * std::numbers::pi * i / n;
                Check(m->AddVertexElement((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                                          r * std::sin(v)) == 0,
                      *m, "AddVertexElement");
            }
        }
        // The corners go around the quad, and quad (i, j) becomes element j * n + i. The last one,
        // i = j = n - 1, takes vertices n * n - 1, n * (n - 1), 0 and n - 1, which joins it to the
        // first row and column.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                Check(m->AddQuadSurfaceElement(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)) == 0, *m,
                      "AddQuadSurfaceElement");
    }
    // There are as many quads as vertices, so this one list of 0 to n * n - 1 serves below both as
    // element indices and as vertex indices.
    std::vector<int> all(static_cast<std::size_t>(n) * n);
    for (std::size_t e = 0; e < all.size(); ++e) all[e] = static_cast<int>(e);
    {
        Phase p("sets: 1 of every quad, 100 strips, 100 vertex rings");
        // The order of creation matters: the queries below name this set 0 and the strips 1 to
        // 100.
        Check(m->CreateSurfaceElementSet(all.data(), static_cast<int>(all.size())) >= 0, *m, "set");
        const int rows = n / 100;
        for (int s = 0; s < 100; ++s) {
            // For n = 1000, rows is 10. Strip 3 then starts at quad 30000 and holds the 10000
            // quads of rows 30 to 39, and its ring is the 1000 vertices of row 30.
            const int first = s * rows * n;
            Check(m->CreateSurfaceElementSet(all.data() + first, rows * n) >= 0, *m, "strip");
            Check(m->CreateVertexElementSet(all.data() + static_cast<std::size_t>(s) * rows * n, n) >= 0, *m, "ring");
        }
    }
    {
        Phase p("query: distinct vertices of the whole set");
        // The count is asked for first to size the buffer, so both calls are in the time. The mesh
        // is closed and the set holds every quad, so exactly n * n vertices must come back.
        std::vector<int> v(static_cast<std::size_t>(m->GetNumberOfVertexElementsInSurfaceElementSet(0)));
        Check(m->GetVertexElementsFromSurfaceElementSet(0, v.data(), static_cast<int>(v.size())) == n * n, *m,
              "vertices");
    }
    {
        Phase p("query: distinct vertices of the 100 strips");
        // Declared outside the loop so that its storage is reused from strip to strip. At n = 1000
        // a strip of 10 quad rows touches 11 vertex rows, 11000 distinct vertices.
        std::vector<int> v;
        for (int s = 1; s <= 100; ++s) {
            v.resize(static_cast<std::size_t>(m->GetNumberOfVertexElementsInSurfaceElementSet(s)));
            Check(m->GetVertexElementsFromSurfaceElementSet(s, v.data(), static_cast<int>(v.size())) >= 0, *m, "v");
        }
    }
    {
        // This phase has to come before the next one, which is meant to time lookups with the map
        // already there.
        Phase p("query: vertex-to-set map, first call (builds it)");
        const int* offsets = nullptr;
        const int* sets = nullptr;
        Check(m->GetVertexToSetsMap(&offsets, &sets) == 0, *m, "map");
    }
    {
        Phase p("query: sets of every vertex, one call each (map built)");
        long total = 0;
        for (int v = 0; v < n * n; ++v) {
            const int* sets = nullptr;
            int count = 0;
            Check(m->GetVertexElementSetsForVertex(v, &sets, &count) == 0, *m, "sets");
            total += count;
        }
        // Each of the 100 rings has n vertices, so the memberships add up to 100 * n, or 100000
        // for n = 1000. A mismatch is only reported; the run goes on.
        if (total != static_cast<long>(100) * n) std::fprintf(stderr, "unexpected membership count %ld\n", total);
    }
    {
        Phase p("query: type and definition of every quad");
        long sum = 0;
        for (int e = 0; e < n * n; ++e) sum += m->GetSurfaceElementType(e) + m->GetSurfaceElementDefinition(e)[3];
        // Testing the sum gives the results of the loop a use, so the reads can't be dropped as
        // dead code.
        if (sum < 0) std::printf("%ld\n", sum);
    }
    {
        Phase p("export: Gmsh MSH 4.1 with 201 physical groups");
        Check(m->ExportToMSH(msh.c_str(), nullptr) == 0, *m, "ExportToMSH");
    }
    // The 201 groups are the surface set of every quad, 100 strips and 100 rings. The size is read
    // outside the phase, so it costs no measured time.
    std::printf("%-58s %9.1f MiB\n", "  MSH file size", std::filesystem::file_size(msh) / 1048576.0);
    {
        Phase p("export: OBJ");
        Check(m->ExportToOBJ(obj.c_str()) == 0, *m, "ExportToOBJ");
    }
    // Declared outside the block because the copy outlives its phase: it stays allocated through
    // both deletions and is released at the end.
    Lattisor::ILattisor* copy = nullptr;
    {
        Phase p("Clone");
        copy = m->Clone();
        Check(copy != nullptr, *m, "Clone");
    }
    {
        Phase p("delete every 10th quad by index (sets renumbered)");
        std::vector<int> doomed;
        for (int e = 0; e < n * n; e += 10) doomed.push_back(e);
        Check(m->DeleteSurfaceElementsByIndex(doomed.data(), static_cast<int>(doomed.size())) == 0, *m, "delete");
    }
    {
        Phase p("delete the vertices of 50 rings (the used ones stay)");
        // s counts vertex sets here, the rings. At n = 1000 the phase above removed quad columns
        // 0, 10, 20 and so on; a vertex borders two adjacent columns, so each one still has a quad
        // that uses it.
        for (int s = 0; s < 50; ++s) Check(m->DeleteVertexElements(s) == 0, *m, "delete vertices");
    }
    Lattisor::DeleteLattisor(copy);
    Lattisor::DeleteLattisor(m);
    std::filesystem::remove(msh);
    std::filesystem::remove(obj);
    return 0;
}
