// Steady panel analysis of closed wings of about 2 500, 5 000 and 10 000
// panels with four flow cases: times of assembly, factorisation, solution of
// the right-hand sides and post-processing, the influence matrix's size and
// the process's peak memory. Usage: voran_steady_bench [panels ...]
//   --lapack  also times LAPACK's own dgetrf with OpenBLAS's threads on a
//             matrix of the same size (the oversubscription comparison)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../outside/voran_core/tests/meshes.h"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
extern "C" int openblas_get_num_threads(void);

namespace {

struct Timings : VORAN::IVoranCallback {
    double assembly = 0, factorisation = 0, solve = 0, post = 0, total = 0;
    void message(const char* text, bool newLine) override {
        if (!newLine) return;
        const std::string t = text;
        auto value = [&](const char* key, double& out) {
            const auto at = t.find(key);
            if (at != std::string::npos) out = std::atof(t.c_str() + at + std::strlen(key));
        };
        value("assembled in ", assembly);
        value("factorised in ", factorisation);
        value("solved in ", solve);
        value("and loads in ", post);
        value("finished in ", total);
    }
    void warning(const char* text) override { std::printf("  warning: %s\n", text); }
    void error(const char* text) override { std::printf("  error: %s\n", text); }
};

double peakMemoryMiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        double kb;
        if (key == "VmHWM:" && in >> kb) return kb / 1024.0;
    }
    return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    bool lapack = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lapack") == 0) lapack = true;
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {2500, 5000, 10000};
    std::printf("%8s %10s %10s %12s %10s %8s %10s %10s\n", "panels", "assembly", "factorise", "solve/case",
                "post", "total", "matrix", "peak RSS");
    for (int target : sizes) {
        // Closed 12 % thick rectangular wing of aspect ratio 8: 2 nc ns + 2 nc panels.
        const int ns = std::max(4, static_cast<int>(std::sqrt(target / 2.0) * 1.4));
        const int nc = std::max(4, (target + 2 * ns + 1) / (2 * ns + 2));
        const testmesh::Mesh m = testmesh::thickWing(testmesh::rectangular(8.0), 0.12, nc, ns);
        VORAN::IVoran* v = VORAN::Create();
        Timings t;
        v->setCallback(&t, false);
        m.load(v);
        v->setArea(8.0f);
        v->setSpan(8.0f);
        v->setCalculationRequests(1 | 2 | 4 | 32 | 128);
        for (int k = 0; k < 4; ++k) v->addCaseInAeroCs(50.0f, 0.035f * k, 0.0f);
        const int code = v->runSteadyStateAnalysis();
        const int n = m.numPanels();
        std::printf("%8d %9.3fs %9.3fs %11.4fs %9.3fs %7.2fs %7.0fMiB %7.0fMiB%s\n", n, t.assembly, t.factorisation,
                    t.solve / 4.0, t.post, t.total, 8.0 * n * n / 1048576.0, peakMemoryMiB(),
                    code ? "  (failed)" : "");
        VORAN::Delete(v);
        if (lapack) {
            std::vector<double> A(static_cast<size_t>(n) * n);
            std::mt19937 gen(1);
            std::uniform_real_distribution<double> u(-1, 1);
            for (double& a : A) a = u(gen);
            std::vector<int> ipiv(n);
            int info = 0;
            const auto start = std::chrono::steady_clock::now();
            dgetrf_(&n, &n, A.data(), &n, ipiv.data(), &info);
            std::printf("%8s LAPACK dgetrf with %d OpenBLAS threads: %.3f s\n", "", openblas_get_num_threads(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return 0;
}
