// What the condition estimate of the factorized stiffness costs, against the
// factorization it follows: linear static solutions of generated models
// through the public interface, sparse storage.
//   condition_bench shell [n]   a clamped cylinder of n x 2n quadrilateral
//                               shells (default n = 90, about 100k equations)
//   condition_bench hexa [n]    a clamped block of 4n x n x n hexahedra
//                               (default n = 20, about 110k equations)
//   condition_bench chain [n]   a clamped chain of n beam elements of 10 mm
//                               (default n = 20000, 120k equations)
// The estimate rides on the first solution after the factorization: its four
// vectors are solved in the same two block solutions with the factors as the
// loads and their first correction, so its cost is what two more columns add
// to each of those solutions (and a pass over the matrix). After the run
// the bench times solutions with the kept factors of one column and of three
// (the best of five of each) and prints twice their difference as a share of
// the factorization; also the time of each phase of the run from the
// solver's own lines (from its title to the next title) and the lines of the
// estimate and of the backward error. Nothing here asserts on time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <algorithm>

#include "Zelto.h"
#include "solver_models.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Recorder : ZELTO::IZeltoCallback {
    Clock::time_point phaseStart = Clock::now();
    std::string phase;
    std::map<std::string, double> seconds;
    void message(const char* text, bool newLine) override {
        if (!newLine) return;
        const std::string line(text);
        const bool title = line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0 && line[0] != ' ';
        if (title) {
            closePhase();
            phase = line;
            phaseStart = Clock::now();
        }
        if (line.rfind("    Number of DOFs", 0) == 0 || line.rfind("    Largest ratio", 0) == 0 ||
            line.rfind("    Condition number", 0) == 0 || line.rfind("    Relative error bound", 0) == 0 ||
            line.rfind("    Backward error", 0) == 0 || line.rfind("Condition of stiffness", 0) == 0)
            std::printf("  %s\n", line.c_str());
        if (line == "Linear static analysis completed") closePhase();
    }
    void warning(const char* text) override { std::printf("  WARNING: %s\n", text); }
    void error(const char* text) override { std::printf("  ERROR: %s\n", text); }
    void closePhase() {
        if (phase.empty()) return;
        const double s = std::chrono::duration<double>(Clock::now() - phaseStart).count();
        seconds[phase] += s;
        std::printf("  %-55s %9.3f s\n", phase.c_str(), s);
        phase.clear();
    }
};

// The clamped cylinder with a radial force at the top.
void buildShell(ZELTO::IZelto& z, int n) {
    bench::AddCylinder(z, n, true);
    z.addForce(2 * n * n, 0, 100.0f, 0);  // node 0 of the top ring
}

// The clamped block with a shear force at the free end's last corner.
void buildHexa(ZELTO::IZelto& z, int n) {
    bench::AddHexaBlock(z, n, true);
    z.addForce((4 * n + 1) * (n + 1) * (n + 1) - 1, 2, 100.0f, 0);
}

// A steel chain of n beam elements of 10 mm with a 20 x 40 section, clamped
// at x = 0, a tip force.
void buildChain(ZELTO::IZelto& z, int n) {
    z.addMaterial(210000.0f, 0.3f, 7.85e-9f);
    const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
    z.addBeamProperty(0, 10, section);
    for (int i = 0; i <= n; ++i) {
        const float xyz[3] = {10.0f * i, 0, 0};
        z.addNode(xyz);
    }
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < n; ++i) {
        const int nodes[2] = {i, i + 1};
        z.addBeamElement(0, nodes, up);
    }
    for (int dof = 0; dof < 6; ++dof) z.addConstraint(0, dof);
    z.addForce(n, 2, 1.0f, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind != "shell" && kind != "hexa" && kind != "chain") {
        std::fprintf(stderr, "usage: condition_bench shell|hexa|chain [n]\n");
        return 2;
    }
    const int n = argc > 2 ? std::atoi(argv[2]) : (kind == "shell" ? 90 : kind == "hexa" ? 20 : 20000);
    ZELTO::IZelto* z = ZELTO::Create();
    Recorder recorder;
    z->setCallback(&recorder, false);
    if (kind == "shell")
        buildShell(*z, n);
    else if (kind == "hexa")
        buildHexa(*z, n);
    else
        buildChain(*z, n);
    std::printf("%s model, n = %d: linear static, sparse storage\n", kind.c_str(), n);
    const ZELTO::ZELTO_ERROR code = z->runLinearStatic();
    recorder.closePhase();
    const double factorization = recorder.seconds["Analyzing and factorizing system matrix..."];
    // Solutions with the kept factors alone, of one column and of three.
    ZELTO::Zelto& solver = *static_cast<ZELTO::Zelto*>(z);
    solver.setCallback(nullptr, false);
    const std::size_t equations = static_cast<std::size_t>(solver.numEquations);
    auto best = [&](int columns) {
        double fastest = 1e300;
        for (int repeat = 0; repeat < 5; ++repeat) {
            std::vector<double> block(equations * static_cast<std::size_t>(columns), 1.0), scratch(block.size());
            const Clock::time_point start = Clock::now();
            solver.solveWithFactors(solver.stiffnessValues.data(), block.data(), scratch.data(), &columns,
                                    solver.stiffnessPivots, true);
            fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return fastest;
    };
    const double one = best(1), three = best(3);
    const double estimate = 2.0 * std::max(three - one, 0.0);
    std::printf("  result code %d; solution with the factors: one column %.4f s, three %.4f s; the estimate's "
                "columns cost %.4f s = %.1f %% of the factorization (%.3f s)\n",
                code, one, three, estimate, factorization > 0.0 ? 100.0 * estimate / factorization : 0.0,
                factorization);
    ZELTO::Delete(z);
    return code == ZELTO::ERR_NONE ? 0 : 1;
}
