// Steady panel analysis of closed wings of about 2 500, 10 000 and 50 000
// panels with four flow cases: times of assembly (or compression), the
// factorisation (of the dense matrix, or of the preconditioner), the solution
// of the right-hand sides and post-processing, the dense influence matrix's
// size and the process's peak memory. Models above 4 000 panels are solved by
// GMRES on the compressed matrix, smaller ones by the dense LU.
// Usage: voran_steady_bench [options] [panels ...]
//   --dense     the dense LU for every size
//   --iterative GMRES on the compressed matrix for every size
//   --compare   also solves each model with the dense LU and prints the
//               largest differences of the doublets, Cp and the lift
//   --tolerance t  GMRES's relative residual (the library's default otherwise)
//   --thin      thin wings (doublet sheets) instead of closed ones
//   --verbose   prints the analysis's messages
//   --lapack    also times LAPACK's own dgetrf with OpenBLAS's threads on a
//               matrix of the same size (the oversubscription comparison)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../outside/voran_core/tests/meshes.h"
#include "Voran.h"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
extern "C" int openblas_get_num_threads(void);

namespace {

struct Timings : VORAN::IVoranCallback {
    double assembly = 0, factorisation = 0, solve = 0, post = 0, total = 0;
    std::string method = "LU";
    bool verbose = false;
    void message(const char* text, bool newLine) override {
        if (!newLine) return;
        const std::string t = text;
        if (verbose) std::printf("    %s\n", text);
        auto value = [&](const char* key, double& out) {
            const auto at = t.find(key);
            if (at != std::string::npos) out = std::atof(t.c_str() + at + std::strlen(key));
        };
        value("assembled in ", assembly);
        value("compressed in ", assembly);
        const auto gm = t.find("by GMRES: ");
        if (gm != std::string::npos) method = "GMRES " + t.substr(gm + 10, t.find(" iterations") - gm - 10);
        if (t.find("did not converge") != std::string::npos) method = "LU (fallback)";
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
    bool lapack = false, compare = false, verbose = false, thin = false;
    int method = 0;
    double tolerance = 0.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lapack") == 0) lapack = true;
        else if (std::strcmp(argv[i], "--compare") == 0) compare = true;
        else if (std::strcmp(argv[i], "--dense") == 0) method = 1;
        else if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
        else if (std::strcmp(argv[i], "--thin") == 0) thin = true;
        else if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) tolerance = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--iterative") == 0) method = 2;
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {2500, 10000, 50000};
    std::printf("%8s %10s %10s %12s %10s %8s %10s %10s  %s\n", "panels", "assembly", "factorise", "solve/case",
                "post", "total", "matrix", "peak RSS", "solver");
    for (int target : sizes) {
        // Closed 12 % thick rectangular wing of aspect ratio 8: 2 nc ns + 2 nc panels.
        const int ns = std::max(4, static_cast<int>(std::sqrt(target / 2.0) * 1.4));
        const int nc = std::max(4, (target + 2 * ns + 1) / (2 * ns + 2));
        // Or a thin wing (a doublet sheet with flow tangency) of nc x 2 (ns + 1) panels.
        const testmesh::Mesh m = thin ? testmesh::thinWing(testmesh::rectangular(8.0), nc, 2 * ns + 2)
                                      : testmesh::thickWing(testmesh::rectangular(8.0), 0.12, nc, ns);
        auto run = [&](int how, Timings& t, std::vector<float>& mu, std::vector<float>& cp, float& cl) {
            VORAN::IVoran* v = VORAN::Create();
            static_cast<voran::Voran*>(v)->solverControl.method = how;
            if (tolerance > 0.0) static_cast<voran::Voran*>(v)->solverControl.tolerance = tolerance;
            v->setCallback(&t, false);
            m.load(v);
            v->setArea(8.0f);
            v->setSpan(8.0f);
            v->setCalculationRequests(1 | 2 | 4 | 32 | 128);
            for (int k = 0; k < 4; ++k) v->addCaseInAeroCs(50.0f, 0.035f * k, 0.0f);
            const int code = v->runSteadyStateAnalysis();
            if (code == 0) {
                const size_t values = static_cast<size_t>(m.numPanels()) * 4;
                mu.assign(v->getFieldResult(0), v->getFieldResult(0) + values);
                cp.assign(v->getFieldResult(7), v->getFieldResult(7) + values);
                cl = v->getAeroForceCoef(3, 2, -1);
            }
            VORAN::Delete(v);
            return code;
        };
        Timings t;
        t.verbose = verbose;
        std::vector<float> mu, cp;
        float cl = 0.0f;
        const int code = run(method, t, mu, cp, cl);
        const int n = m.numPanels();
        std::printf("%8d %9.3fs %9.3fs %11.4fs %9.3fs %7.2fs %7.0fMiB %7.0fMiB  %s%s\n", n, t.assembly,
                    t.factorisation, t.solve / 4.0, t.post, t.total, 8.0 * n * n / 1048576.0, peakMemoryMiB(),
                    t.method.c_str(), code ? "  (failed)" : "");
        std::fflush(stdout);
        if (compare && code == 0) {
            Timings d;
            std::vector<float> muLU, cpLU;
            float clLU = 0.0f;
            if (run(1, d, muLU, cpLU, clLU) == 0) {
                double dMu = 0.0, maxMu = 0.0, dCp = 0.0;
                for (size_t k = 0; k < mu.size(); ++k) {
                    dMu = std::max(dMu, static_cast<double>(std::fabs(mu[k] - muLU[k])));
                    maxMu = std::max(maxMu, static_cast<double>(std::fabs(muLU[k])));
                    dCp = std::max(dCp, static_cast<double>(std::fabs(cp[k] - cpLU[k])));
                }
                std::printf("%8s dense LU in %.2f s; largest differences: doublet %.1e (of %.2f), Cp %.1e, "
                            "CL %.7f against %.7f\n",
                            "", d.total, dMu, maxMu, dCp, cl, clLU);
            }
        }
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
