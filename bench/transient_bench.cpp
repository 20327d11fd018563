// Transient response benchmark: hexahedral blocks fixed on one face, loaded at
// the far corner by a force that changes at every step (as a caller that feeds
// new loads in does). For each model, storage and scheme it reports the time
// of the initialisation (preprocessing, assembly of stiffness and mass, the
// scheme's matrices and their factorisation) and the mean time of a step
// (load assembly, two symmetric products, one forward and backward
// substitution). A program that measures; nothing here asserts on time.
//
//   transient_bench            blocks of 8^3, 16^3 and 28^3 hexahedra (about 2e3 to 7e4 equations;
//                              dense storage for the smallest only)
//   transient_bench --quick    the 8^3 block only
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "zelto/ZeltoCore.h"

#include "bench_util.h"

using namespace ZELTO;

namespace {

using bench::Clock;
using bench::SecondsSince;

struct Deleter {
    void operator()(IZelto* z) const { Delete(z); }
};

// A block of n x n x n hexahedra of 10 mm, steel, fixed on the face x = 0.
std::unique_ptr<IZelto, Deleter> hexaBlock(int n, ZELTO_STORAGE_SYSTEM storage, ZELTO_TRANSIENT_SCHEME scheme) {
    std::unique_ptr<IZelto, Deleter> z(Create());
    z->setStorageSystem(storage);
    z->setTransientScheme(scheme, 0.8f);
    z->setStepSize(1e-5f);
    z->setStructuralDampingCoefficient(0.02f);
    z->setStructuralDampingConversionFrequency(100.0f);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z->addSolidProperty(0);
    const int m = n + 1;
    std::vector<float> xyz;
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) xyz.insert(xyz.end(), {10.0f * i, 10.0f * j, 10.0f * k});
    z->storeNodes(m * m * m, xyz.data());
    auto node = [m](int i, int j, int k) { return i + m * (j + m * k); };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int h[8] = {node(i, j, k),     node(i + 1, j, k),     node(i + 1, j + 1, k),
                                  node(i, j + 1, k), node(i, j, k + 1),     node(i + 1, j, k + 1),
                                  node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
                z->addHexaElement(0, h);
            }
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int d = 0; d < 3; ++d) z->addConstraint(node(0, j, k), d);
    return z;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<int> sizes = quick ? std::vector<int>{8} : std::vector<int>{8, 16, 28};
    const int steps = 20;
    std::printf("%-8s %-7s %-12s %10s %12s %14s\n", "block", "storage", "scheme", "equations", "init [s]",
                "step [ms]");
    for (int n : sizes)
        for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
            if (storage == DENSE && n > 8) continue;  // n^2 storage: small models only
            for (ZELTO_TRANSIENT_SCHEME scheme : {THREE_LEVEL, NEWMARK}) {
                auto z = hexaBlock(n, storage, scheme);
                const int corner = (n + 1) * (n + 1) * (n + 1) - 1;
                auto start = Clock::now();
                if (z->initializeTransientResponse() != ERR_NONE) {
                    std::printf("initialisation failed\n");
                    return 1;
                }
                const double init = SecondsSince(start);
                start = Clock::now();
                for (int s = 1; s <= steps; ++s) {
                    z->clearLoad();
                    z->addForce(corner, 2, 100.0f * static_cast<float>(s), 0);
                    if (z->runTransientResponseStep() != ERR_NONE) {
                        std::printf("step failed\n");
                        return 1;
                    }
                }
                const double step = SecondsSince(start) / steps;
                std::printf("%-8d %-7s %-12s %10d %12.3f %14.3f\n", n, storage == SPARSE ? "sparse" : "dense",
                            scheme == NEWMARK ? "newmark" : "three-level", z->getNumDofs(), init, step * 1e3);
            }
        }
    return 0;
}
