// Reading Nastran bulk data of a quadrilateral grid of n x n CQUAD4 (small
// field) with one PSHELL per row, n x n x 1 CHEXA beneath it (free field, a
// +E continuation each, gmsh's style) with one PSOLID per row, and a CBAR per
// row: properties grow with the square root of the elements, so building the
// element set of every property by walking the element cards once per
// property would cost n^3; the reader walks them once.
//
// Measured (median of the repeats, wall time) for each n: the text's size,
// ParseNastranBulkDataText, and the time per element, which stays flat when
// the reading is linear in the model size; then, for the largest n, the whole
// import of the read model into an empty project.
//
// Measured here (GCC 12, RelWithDebInfo, shared machine), n = 50 to 400:
//        n   elements properties    MB   read (s)   us/element
//       50       5050        150   0.4      0.092       18.151
//      100      20100        300   1.7      0.171        8.522
//      200      80200        600   7.2      0.382        4.765
//      400     320400       1200  30.6      1.132        3.533
//   import into a project: 0.224 s (1204 operations, 2401 model items)
// The time per element falls as the fixed cost of each beam section (its
// outline measured once per property) spreads over more elements; the
// element and set work itself grows with the elements, not with their
// product with the properties.
//
// Usage: bench_nastran_import [largest n] [repeats]   (defaults 400 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ModelImport.h"
#include "importers/nastran/NastranReader.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

std::string Field(const std::string& text) {
    std::string f = text.substr(0, 8);
    f.resize(8, ' ');
    return f;
}

std::string Deck(int n) {
    std::string d = "BEGIN BULK\nMAT1,1,70000.,,0.3,2.7-9\n";
    auto node = [n](int layer, int i, int j) { return layer * (n + 1) * (n + 1) + j * (n + 1) + i + 1; };
    char buffer[160];
    for (int layer = 0; layer < 2; ++layer)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                std::snprintf(buffer, sizeof buffer, "GRID,%d,,%g,%g,%g\n", node(layer, i, j), i * 1.0, j * 1.0,
                              -1.0 * layer);
                d += buffer;
            }
    int eid = 1;
    for (int j = 0; j < n; ++j) {
        std::snprintf(buffer, sizeof buffer, "PSHELL,%d,1,1.0\nPSOLID,%d,1\nPBARL,%d,1,,BAR,,,,,1.,2.\n", 3 * j + 1,
                      3 * j + 2, 3 * j + 3);
        d += buffer;
        for (int i = 0; i < n; ++i) {
            d += Field("CQUAD4") + Field(std::to_string(eid++)) + Field(std::to_string(3 * j + 1)) +
                 Field(std::to_string(node(0, i, j))) + Field(std::to_string(node(0, i + 1, j))) +
                 Field(std::to_string(node(0, i + 1, j + 1))) + Field(std::to_string(node(0, i, j + 1))) + "\n";
            const int hexa = eid++;
            std::snprintf(buffer, sizeof buffer, "CHEXA,%d,%d,%d,%d,%d,%d,%d,%d,+E%d\n+E%d,%d,%d\n", hexa, 3 * j + 2,
                          node(1, i, j), node(1, i + 1, j), node(1, i + 1, j + 1), node(1, i, j + 1), node(0, i, j),
                          node(0, i + 1, j), hexa, hexa, node(0, i + 1, j + 1), node(0, i, j + 1));
            d += buffer;
        }
        std::snprintf(buffer, sizeof buffer, "CBAR,%d,%d,%d,%d,0.,0.,1.\n", eid++, 3 * j + 3, node(0, 0, j),
                      node(0, 1, j));
        d += buffer;
    }
    return d + "ENDDATA\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    SetLogSink([](LogLevel, const std::string&) {});
    std::printf("%8s %10s %10s %10s %12s %14s\n", "n", "elements", "properties", "MB", "read (s)", "us/element");
    std::string text;
    FemData model;
    for (int n = largest / 8; n <= largest; n *= 2) {
        text = Deck(n);
        std::vector<double> times;
        for (int r = 0; r < repeats; ++r) {
            ImportMessages messages;
            const auto t0 = Clock::now();
            ParseNastranBulkDataText(messages, text, model, FemReadSwitches{}, {});
            times.push_back(Seconds(t0, Clock::now()));
            if (!messages.errors.empty()) {
                std::fprintf(stderr, "unexpected error: %s\n", messages.errors[0].c_str());
                return 1;
            }
        }
        const double elements = 2.0 * n * n + n;
        const double seconds = Median(times);
        std::printf("%8d %10.0f %10d %10.1f %12.3f %14.3f\n", n, elements, 3 * n, text.size() / 1e6, seconds,
                    seconds / elements * 1e6);
        if (n * 2 > largest) break;
    }
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    ModelItemList items;
    ImportTarget target{project, operations, items, [](const std::string&) {}};
    MergeImportedSets(model);
    const auto t0 = Clock::now();
    const bool ok = ImportModelItems(target, model, ModelImportChoices{}, "bench");
    std::printf("import into a project: %.3f s (%s, %zu operations, %zu model items)\n", Seconds(t0, Clock::now()),
                ok ? "done" : "FAILED", operations.operations.size(), items.size());
    return ok ? 0 : 1;
}
