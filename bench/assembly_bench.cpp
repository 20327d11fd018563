// System matrix assembly benchmark: hexahedral blocks and quadrilateral shell
// plates of about 1e5 to 1e6 equations. For each model it reports the time of
// the preprocessing stages, of the sparse pattern, of the stiffness values and
// of stiffness and mass together, the pattern's size and the peak memory of
// the process that built it (one process per model). A program that measures; nothing here asserts on time.
//
//   assembly_bench            the full set (1e5, 3e5 and 1e6 equations of each kind)
//   assembly_bench --quick    the 1e5-equation models only
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Zelto.h"
#include "bench_util.h"

using namespace ZELTO;

namespace {

using bench::Clock;
using bench::SecondsSince;

// A block of n x n x n unit hexahedra, fixed on the face x = 0.
void buildHexaBlock(Zelto& z, int n) {
    z.addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z.addSolidProperty(0);
    const int m = n + 1;
    std::vector<float> xyz;
    xyz.reserve(static_cast<std::size_t>(m) * m * m * 3);
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) xyz.insert(xyz.end(), {float(i), float(j), float(k)});
    z.storeNodes(m * m * m, xyz.data());
    auto node = [m](int i, int j, int k) { return i + m * (j + m * k); };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int h[8] = {node(i, j, k),     node(i + 1, j, k),     node(i + 1, j + 1, k),
                                  node(i, j + 1, k), node(i, j, k + 1),     node(i + 1, j, k + 1),
                                  node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
                z.addHexaElement(0, h);
            }
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int d = 0; d < 3; ++d) z.addConstraint(node(0, j, k), d);
}

// A flat plate of n x n quadrilateral shells, clamped along x = 0.
void buildShellPlate(Zelto& z, int n) {
    z.addMaterial(70000.0f, 0.33f, 2.7e-9f);
    z.addShellProperty(0, 2.0f);
    const int m = n + 1;
    std::vector<float> xyz;
    xyz.reserve(static_cast<std::size_t>(m) * m * 3);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) xyz.insert(xyz.end(), {10.0f * float(i), 10.0f * float(j), 0.0f});
    z.storeNodes(m * m, xyz.data());
    auto node = [m](int i, int j) { return i + m * j; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            z.addQuadElement(0, q);
        }
    for (int j = 0; j < m; ++j)
        for (int d = 0; d < 6; ++d) z.addConstraint(node(0, j), d);
}

void run(const char* kind, int size, void (*build)(Zelto&, int)) {
    auto z = std::make_unique<Zelto>();
    auto start = Clock::now();
    build(*z, size);
    const double buildTime = SecondsSince(start);

    start = Clock::now();
    bool stopped = false;
    if (ZELTO_ERROR code = z->preprocess(stopped)) {
        std::printf("%s %d: preprocessing failed with %d\n", kind, size, code);
        return;
    }
    const double preprocessTime = SecondsSince(start);

    start = Clock::now();
    z->buildSparsePattern();
    const double patternTime = SecondsSince(start);

    start = Clock::now();
    z->assembleSystemMatrices(Zelto::MATRIX_STIFFNESS);
    const double stiffnessTime = SecondsSince(start);

    z->stiffnessAssembled = false;
    start = Clock::now();
    z->assembleSystemMatrices(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS);
    const double bothTime = SecondsSince(start);

    const double nnz = static_cast<double>(z->csrColumns.size());
    const double patternMb = (nnz + static_cast<double>(z->csrRowStart.size())) * sizeof(int) / 1048576.0;
    const double valuesMb = nnz * sizeof(double) / 1048576.0;
    std::printf("%-6s %6zu elements %8d equations %11.0f nonzeros | model %6.2f s  preprocess %6.2f s  pattern %6.2f s"
                "  K %6.2f s  K+M %6.2f s | pattern %7.1f MB  one matrix %7.1f MB  peak RSS %7.0f MB\n",
                kind, z->elements.size(), z->numEquations, nnz, buildTime, preprocessTime, patternTime, stiffnessTime,
                bothTime, patternMb, valuesMb, bench::PeakResidentMiB());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::printf("System matrix assembly (sparse, upper-triangle CSR), %d OpenMP threads\n", omp_get_max_threads());
    // Hexahedral blocks: 3 (n + 1)^3 equations less the fixed face.
    const int hexaSizes[] = {32, 46, 69};
    // Shell plates: 6 (n + 1)^2 equations less the clamped edge.
    const int shellSizes[] = {129, 224, 408};
    const int count = quick ? 1 : 3;
    // Each model in a process of its own, so that the peak memory is its own.
    auto inChild = [](const char* kind, int size, void (*build)(Zelto&, int)) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            run(kind, size, build);
            std::_Exit(0);
        }
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
    };
    for (int i = 0; i < count; ++i) inChild("hexa", hexaSizes[i], buildHexaBlock);
    for (int i = 0; i < count; ++i) inChild("shell", shellSizes[i], buildShellPlate);
    return 0;
}
