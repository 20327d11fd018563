// ZeltoSolver against CalculiX (ccx) on the same generated models: a steel
// cantilever block of 8-node hexahedra (incompatible modes on both sides:
// our HEXA, ccx's C3D8I), clamped at x = 0, written once as our deck and once
// as a ccx input deck. Two analyses per size: the linear static response to a
// shear load on the free end (displacements and element stresses written),
// and the 20 lowest natural frequencies (mode shapes written). Each run is
// its own process; the table gives its wall time and peak resident memory,
// and the ratios ccx / ZeltoSolver; under each row, where ZeltoSolver's time
// went (reading, numbering, assembly, factorization, range search,
// eigensolution, solution, results; from its log). A plain program that
// measures; nothing here asserts on time.
//
//   peer_bench                        the three sizes below, both analyses
//   peer_bench 100k 300k              some of the sizes (100k, 300k, 600k)
//   peer_bench NX NY NZ               a block of NX x NY x NZ elements
//   peer_bench ... --static|--modal   one analysis only
//   peer_bench ... --no-ccx           ZeltoSolver only
//   peer_bench ... --iterative        also the static response with STORAGE_SYSTEM
//                                     ITERATIVE (algebraic multigrid; row
//                                     "static-it", against the same ccx run)
//   peer_bench ... --repeat N         N runs of each, the best time counts
//   peer_bench ... --zelto PATH       another ZeltoSolver (an earlier build, for
//                                     before-and-after tables)
//   peer_bench ... --ccx-threads N    ccx's threads (default 8)
//
// A second model, a stiffened wing-box cover panel of shells and beams (our
// QUAD and BEAM against ccx's S4 and B31; bench/peer_panel.h), runs when a
// panel size is named, in a table of its own after the blocks':
//
//   peer_bench --panel                both panel sizes below
//   peer_bench panel-300k panel-1m    332 935 or 1 018 087 equations (panel-600k:
//                                     591 367)
//   peer_bench panel-small            9 415 equations, a quick check
//   peer_bench panel-N                N elements across a stringer pitch
//
// ccx runs its multithreaded SPOOLES solver with OMP_NUM_THREADS=8 and one
// OpenBLAS thread: on a quiet 16-core machine that was its fastest setting
// (1, 4, 8 and 16 threads: 27.4, 12.5, 9.6 and 10.9 s on the 100k static
// model of this program). ZeltoSolver runs with the environment it is given
// and takes the idle cores it finds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cblas.h>

#include "peer_panel.h"
#include "peer_phases.h"

namespace fs = std::filesystem;

namespace {

struct Block {
    int nx, ny, nz;
    long nodes() const { return static_cast<long>(nx + 1) * (ny + 1) * (nz + 1); }
    long equations() const { return 3 * (nodes() - static_cast<long>(ny + 1) * (nz + 1)); }
    int id(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + (ny + 1) * k); }
};

// 10 mm steel cubes (N, mm, t/mm^3): E = 210000 MPa, nu = 0.3, rho = 7.85e-9.
void writeZeltoDeck(const fs::path& path, const Block& b, bool modal, bool iterative = false) {
    std::ofstream deck(path);
    deck << "MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SOLID_SECTION, 1\n";
    if (iterative) deck << "STORAGE_SYSTEM, ITERATIVE\n";
    for (int k = 0; k <= b.nz; ++k)
        for (int j = 0; j <= b.ny; ++j)
            for (int i = 0; i <= b.nx; ++i)
                deck << "NODE, " << b.id(i, j, k) << ", " << 10 * i << ", " << 10 * j << ", " << 10 * k << "\n";
    int e = 0;
    for (int k = 0; k < b.nz; ++k)
        for (int j = 0; j < b.ny; ++j)
            for (int i = 0; i < b.nx; ++i)
                deck << "ELEMENT, " << ++e << ", HEXA, 1, " << b.id(i, j, k) << ", " << b.id(i + 1, j, k) << ", "
                     << b.id(i + 1, j + 1, k) << ", " << b.id(i, j + 1, k) << ", " << b.id(i, j, k + 1) << ", "
                     << b.id(i + 1, j, k + 1) << ", " << b.id(i + 1, j + 1, k + 1) << ", " << b.id(i, j + 1, k + 1)
                     << "\n";
    for (int k = 0; k <= b.nz; ++k)
        for (int j = 0; j <= b.ny; ++j) deck << "CONSTRAINT, " << b.id(0, j, k) << ", 1, 2, 3\n";
    if (modal) {
        deck << "TASK, NATURAL_FREQUENCIES, 20, 0, 0\nRESULTS, EIGENVECTOR\n";
    } else {
        for (int k = 0; k <= b.nz; ++k)
            for (int j = 0; j <= b.ny; ++j) deck << "FORCE, 1, " << b.id(b.nx, j, k) << ", 0, 0, 10\n";
        deck << "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";
    }
}

void writeCcxDeck(const fs::path& path, const Block& b, bool modal) {
    std::ofstream deck(path);
    deck << "*NODE\n";
    for (int k = 0; k <= b.nz; ++k)
        for (int j = 0; j <= b.ny; ++j)
            for (int i = 0; i <= b.nx; ++i)
                deck << b.id(i, j, k) << ", " << 10 * i << ", " << 10 * j << ", " << 10 * k << "\n";
    deck << "*ELEMENT, TYPE=C3D8I, ELSET=EALL\n";
    int e = 0;
    for (int k = 0; k < b.nz; ++k)
        for (int j = 0; j < b.ny; ++j)
            for (int i = 0; i < b.nx; ++i)
                deck << ++e << ", " << b.id(i, j, k) << ", " << b.id(i + 1, j, k) << ", " << b.id(i + 1, j + 1, k)
                     << ", " << b.id(i, j + 1, k) << ", " << b.id(i, j, k + 1) << ", " << b.id(i + 1, j, k + 1)
                     << ", " << b.id(i + 1, j + 1, k + 1) << ", " << b.id(i, j + 1, k + 1) << "\n";
    deck << "*NSET, NSET=FIXED\n";
    for (int k = 0; k <= b.nz; ++k)
        for (int j = 0; j <= b.ny; ++j) deck << b.id(0, j, k) << ",\n";
    deck << "*NSET, NSET=TIP\n";
    for (int k = 0; k <= b.nz; ++k)
        for (int j = 0; j <= b.ny; ++j) deck << b.id(b.nx, j, k) << ",\n";
    deck << "*NSET, NSET=CORNER\n" << b.id(b.nx, 0, 0) << "\n";
    deck << "*MATERIAL, NAME=STEEL\n*ELASTIC\n210000, 0.3\n*DENSITY\n7.85e-9\n"
            "*SOLID SECTION, ELSET=EALL, MATERIAL=STEEL\n*BOUNDARY\nFIXED, 1, 3\n*STEP\n";
    if (modal)
        deck << "*FREQUENCY\n20\n*NODE FILE\nU\n";
    else
        deck << "*STATIC\n*CLOAD\nTIP, 3, 10.\n*NODE FILE\nU\n*EL FILE\nS\n*NODE PRINT, NSET=CORNER\nU\n";
    deck << "*END STEP\n";
}

struct Run {
    double seconds = 0.0;
    double megabytes = 0.0;
    bool ok = false;
};

// Runs `program` with `args` in `dir` (output to run.out), returning wall
// time and the child's own peak resident memory.
Run runProcess(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
               int ccxThreads) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (ccxThreads > 0) {
            setenv("OPENBLAS_NUM_THREADS", "1", 1);
            setenv("OMP_NUM_THREADS", std::to_string(ccxThreads).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Frequencies (Hz) from our results file: the rows of EXTRACTED_MODES
// (mode, eigenvalue, frequency).
std::vector<double> zeltoFrequencies(const fs::path& res) {
    std::vector<double> f;
    bool inBlock = false;
    for (const auto& line : fileLines(res)) {
        if (line == "EXTRACTED_MODES") {
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        std::istringstream row(line);
        int mode = 0;
        double eigenvalue = 0.0, hz = 0.0;
        if (!(row >> mode >> eigenvalue >> hz)) break;
        f.push_back(hz);
    }
    return f;
}

// Frequencies (Hz) from ccx's .dat: the fourth column of the eigenvalue table.
std::vector<double> ccxFrequencies(const fs::path& dat) {
    std::vector<double> f;
    bool table = false;
    for (const auto& line : fileLines(dat)) {
        if (line.find("E I G E N V A L U E   O U T P U T") != std::string::npos) table = true;
        if (!table) continue;
        std::istringstream in(line);
        int mode = 0;
        double eigenvalue = 0, radians = 0, hz = 0;
        if (in >> mode >> eigenvalue >> radians >> hz) f.push_back(hz);
        if (line.find("P A R T I C I P A T I O N") != std::string::npos) break;
    }
    return f;
}

// The z displacement of node `id` in our results file.
double zeltoDisplacementZ(const fs::path& res, int id) {
    for (const auto& line : fileLines(res)) {
        std::istringstream in(line);
        int node = 0;
        double v[6];
        if ((in >> node >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]) && node == id) return v[2];
    }
    return std::nan("");
}

// The z displacement of the one node of ccx's *NODE PRINT.
double ccxDisplacementZ(const fs::path& dat, int id) {
    for (const auto& line : fileLines(dat)) {
        std::istringstream in(line);
        int node = 0;
        double u[3];
        if ((in >> node >> u[0] >> u[1] >> u[2]) && node == id) return u[2];
    }
    return std::nan("");
}

struct Options {
    std::vector<Block> blocks;
    bool statics = true, modal = true, ccx = true, iterative = false;
    int repeat = 1;
    int ccxThreads = 8;
    std::string zelto = ZELTO_SOLVER_EXE;
    std::vector<peer_panel::Panel> panels;
};

// The panel size named by `arg` (panel-small, panel-300k, panel-600k,
// panel-1m or panel-N), false when `arg` names none.
bool panelSize(const std::string& arg, std::vector<peer_panel::Panel>& panels) {
    if (arg == "--panel") {
        panels.push_back({24});
        panels.push_back({42});
        return true;
    }
    if (arg.rfind("panel-", 0) != 0) return false;
    const std::string size = arg.substr(6);
    int n = size == "small" ? 4 : size == "300k" ? 24 : size == "600k" ? 32 : size == "1m" ? 42 : 0;
    if (n == 0 && !size.empty() && size.find_first_not_of("0123456789") == std::string::npos && size.size() < 5)
        n = std::atoi(size.c_str());
    if (n < 2) return false;
    panels.push_back({n});
    return true;
}

// The count of equations ccx reports in its output (run.out), 0 if none.
long ccxEquations(const fs::path& out) {
    const auto lines = fileLines(out);
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
        if (lines[k].find("number of equations") != std::string::npos) return std::atol(lines[k + 1].c_str());
    return 0;
}

// The panel's two analyses, one table row each. The agreement: the largest
// deflection and the deflections at the two probe nodes (ZeltoSolver / ccx),
// the lowest frequency and the largest difference of the 20 (sorted) ones.
bool runPanel(const Options& o, const fs::path& dir, const peer_panel::Panel& p) {
    // Distinct job names: ccx writes its printed results to <job>.dat, the
    // name of our deck.
    bool allOk = true;
    for (int modal = 0; modal < 2; ++modal) {
        if ((modal && !o.modal) || (!modal && !o.statics)) continue;
        peer_panel::writeZeltoDeck((dir / "panel_zelto.dat").string(), p, modal != 0);
        if (o.ccx) peer_panel::writeCcxDeck((dir / "panel_ccx.inp").string(), p, modal != 0);
        Run zelto, ccx;
        zelto.seconds = ccx.seconds = 1e300;
        long ccxSize = 0;
        // The fastest run that succeeded counts (a failed run is no time).
        const auto better = [](const Run& a, const Run& b) {
            return a.ok != b.ok ? a.ok : a.seconds < b.seconds;
        };
        for (int r = 0; r < o.repeat; ++r) {
            const Run z = runProcess(dir, o.zelto, {"job=panel_zelto.dat", "--quiet"}, 0);
            if (better(z, zelto)) zelto = z;
            if (o.ccx) {
                const Run c = runProcess(dir, "ccx", {"panel_ccx"}, o.ccxThreads);
                if (better(c, ccx)) ccx = c;
                ccxSize = ccxEquations(dir / "run.out");
            }
        }
        std::string agreement;
        char text[256];
        if (modal) {
            const auto fz = zeltoFrequencies(dir / "panel_zelto.res");
            const auto fc = o.ccx ? ccxFrequencies(dir / "panel_ccx.dat") : std::vector<double>{};
            if (!fz.empty() && !fc.empty()) {
                double worst = 0.0;
                for (std::size_t k = 0; k < std::min(fz.size(), fc.size()); ++k)
                    worst = std::max(worst, std::abs(fz[k] / fc[k] - 1.0));
                std::snprintf(text, sizeof text,
                              "f1 %.2f / %.2f Hz (%.2f %%), %zu / %zu modes, largest difference %.2f %%", fz[0],
                              fc[0], 100.0 * (fz[0] / fc[0] - 1.0), fz.size(), fc.size(), 100.0 * worst);
                agreement = text;
            } else if (!fz.empty()) {
                std::snprintf(text, sizeof text, "f1 %.2f Hz, %zu modes", fz[0], fz.size());
                agreement = text;
            }
        } else {
            const auto uz = peer_panel::zeltoDisplacements((dir / "panel_zelto.res").string());
            const auto uc = o.ccx ? peer_panel::ccxDisplacements((dir / "panel_ccx.frd").string()) : peer_panel::Displacements{};
            const auto mz = peer_panel::largestDeflection(uz), mc = peer_panel::largestDeflection(uc);
            if (o.ccx)
                std::snprintf(text, sizeof text, "uz max %.4f / %.4f mm, stringer %.4f / %.4f, skin %.4f / %.4f",
                              mz.second, mc.second, peer_panel::deflection(uz, p.stringerProbe()),
                              peer_panel::deflection(uc, p.stringerProbe()), peer_panel::deflection(uz, p.skinProbe()),
                              peer_panel::deflection(uc, p.skinProbe()));
            else
                std::snprintf(text, sizeof text, "uz max %.4f mm, stringer %.4f, skin %.4f", mz.second,
                              peer_panel::deflection(uz, p.stringerProbe()), peer_panel::deflection(uz, p.skinProbe()));
            agreement = text;
        }
        if (ccxSize > 0) agreement += "; ccx " + std::to_string(ccxSize) + " equations";
        const std::string name = "n=" + std::to_string(p.n);
        if (o.ccx)
            std::printf("%-9s %9ld %-7s %10.1f %9.0f %10.1f %9.0f %8.2f %8.2f  %s%s\n", name.c_str(), p.equations(),
                        modal ? "modal" : "static", zelto.seconds, zelto.megabytes, ccx.seconds, ccx.megabytes,
                        ccx.seconds / zelto.seconds, ccx.megabytes / zelto.megabytes, agreement.c_str(),
                        zelto.ok && ccx.ok ? "" : "  (a run FAILED)");
        else
            std::printf("%-9s %9ld %-7s %10.1f %9.0f %10s %9s %8s %8s  %s%s\n", name.c_str(), p.equations(),
                        modal ? "modal" : "static", zelto.seconds, zelto.megabytes, "-", "-", "-", "-",
                        agreement.c_str(), zelto.ok ? "" : "  (FAILED)");
        if (const std::string phases = peer_phases::breakdown((dir / "panel_zelto.log").string()); !phases.empty())
            std::printf("%-9s   ZeltoSolver phases: %s\n", "", phases.c_str());
        allOk = allOk && zelto.ok && (!o.ccx || ccx.ok);
    }
    return allOk;
}

}  // namespace

// The dense dgemm rate (n = 4000, OpenBLAS's default threads, best of
// three) in GFLOP/s, and the load average: how fast and how busy the
// machine was around the runs.
double denseRate() {
    const int n = 4000;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 1.0), b(a.size(), 0.5), c(a.size(), 0.0);
    double best = 0.0;
    for (int r = 0; r < 4; ++r) {
        const auto start = std::chrono::steady_clock::now();
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(),
                    n);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r > 0) best = std::max(best, 2.0 * n * n * n / s * 1e-9);
    }
    return best;
}

void machineLine(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 3) load[0] = load[1] = load[2] = -1;
    std::printf("machine %s: dense dgemm %.0f GFLOP/s, load average %.1f %.1f %.1f\n", when, denseRate(), load[0],
                load[1], load[2]);
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    std::vector<int> dims;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--static") o.modal = false;
        else if (arg == "--modal") o.statics = false;
        else if (arg == "--no-ccx") o.ccx = false;
        else if (arg == "--iterative") o.iterative = true;
        else if (arg == "--repeat" && a + 1 < argc) o.repeat = std::max(1, std::atoi(argv[++a]));
        // The runs start in their work folder: a relative path is taken
        // from here.
        else if (arg == "--zelto" && a + 1 < argc) o.zelto = fs::absolute(argv[++a]).string();
        else if (arg == "--ccx-threads" && a + 1 < argc) o.ccxThreads = std::max(1, std::atoi(argv[++a]));
        else if (arg == "100k") o.blocks.push_back({70, 28, 16});
        else if (arg == "300k") o.blocks.push_back({100, 40, 24});
        else if (arg == "600k") o.blocks.push_back({125, 50, 30});
        else if (panelSize(arg, o.panels)) continue;
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) dims.push_back(std::atoi(arg.c_str()));
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (dims.size() == 3) o.blocks.push_back({dims[0], dims[1], dims[2]});
    if (o.blocks.empty() && o.panels.empty()) o.blocks = {{70, 28, 16}, {100, 40, 24}, {125, 50, 30}};

    std::string pattern = (fs::temp_directory_path() / "peer-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    std::printf("ZeltoSolver %s\nccx (CalculiX) from PATH, %d threads, one OpenBLAS thread; work folder %s\n\n",
                o.zelto.c_str(), o.ccxThreads, dir.c_str());
    machineLine("before");
    std::printf("%-9s %9s %-9s %10s %9s %10s %9s %8s %8s  %s\n", "block", "equations", "run", "Zelto s", "Zelto MB",
                "ccx s", "ccx MB", "time x", "memory x", "agreement");
    bool allOk = true;
    for (const Block& b : o.blocks) {
        // The static ccx run, kept for the iterative row.
        Run ccxStatic;
        double ccxStaticUz = std::nan("");
        bool ccxStaticRan = false;
        // 0 static, 1 modal, 2 static with the iterative solution.
        for (int kind : {0, 2, 1}) {
            const bool modal = kind == 1, iterative = kind == 2;
            if ((modal && !o.modal) || (!modal && !o.statics) || (iterative && !o.iterative)) continue;
            // Distinct job names: ccx writes its printed results to <job>.dat.
            writeZeltoDeck(dir / "block_zelto.dat", b, modal, iterative);
            const bool runCcx = o.ccx && !(iterative && ccxStaticRan);
            if (runCcx) writeCcxDeck(dir / "block.inp", b, modal);
            Run zelto, ccx;
            zelto.seconds = ccx.seconds = 1e300;
            for (int r = 0; r < o.repeat; ++r) {
                const Run z = runProcess(dir, o.zelto, {"job=block_zelto.dat", "--quiet"}, 0);
                if (z.seconds < zelto.seconds) zelto = z;
                if (runCcx) {
                    const Run c = runProcess(dir, "ccx", {"block"}, o.ccxThreads);
                    if (c.seconds < ccx.seconds) ccx = c;
                }
            }
            if (o.ccx && !runCcx) ccx = ccxStatic;
            std::string agreement;
            char text[160];
            if (modal) {
                const auto fz = zeltoFrequencies(dir / "block_zelto.res");
                const auto fc = o.ccx ? ccxFrequencies(dir / "block.dat") : std::vector<double>{};
                if (!fz.empty() && !fc.empty()) {
                    double worst = 0.0;
                    for (std::size_t k = 0; k < std::min(fz.size(), fc.size()); ++k)
                        worst = std::max(worst, std::abs(fz[k] / fc[k] - 1.0));
                    std::snprintf(text, sizeof text, "f1 %.2f / %.2f Hz, %zu / %zu modes, largest difference %.2f %%",
                                  fz[0], fc[0], fz.size(), fc.size(), 100.0 * worst);
                    agreement = text;
                } else if (!fz.empty()) {
                    std::snprintf(text, sizeof text, "f1 %.2f Hz, %zu modes", fz[0], fz.size());
                    agreement = text;
                }
            } else {
                const int corner = b.id(b.nx, 0, 0);
                const double uz = zeltoDisplacementZ(dir / "block_zelto.res", corner);
                const double uc = !o.ccx ? std::nan("") : runCcx ? ccxDisplacementZ(dir / "block.dat", corner) : ccxStaticUz;
                if (runCcx) {
                    ccxStatic = ccx;
                    ccxStaticUz = uc;
                    ccxStaticRan = true;
                }
                std::snprintf(text, sizeof text, "tip uz %.5g / %.5g mm", uz, uc);
                agreement = text;
            }
            char name[32];
            std::snprintf(name, sizeof name, "%dx%dx%d", b.nx, b.ny, b.nz);
            if (o.ccx)
                std::printf("%-9s %9ld %-9s %10.1f %9.0f %10.1f %9.0f %8.2f %8.2f  %s%s\n", name, b.equations(),
                            modal ? "modal" : iterative ? "static-it" : "static", zelto.seconds, zelto.megabytes, ccx.seconds, ccx.megabytes,
                            ccx.seconds / zelto.seconds, ccx.megabytes / zelto.megabytes, agreement.c_str(),
                            zelto.ok && ccx.ok ? "" : "  (a run FAILED)");
            else
                std::printf("%-9s %9ld %-9s %10.1f %9.0f %10s %9s %8s %8s  %s%s\n", name, b.equations(),
                            modal ? "modal" : iterative ? "static-it" : "static", zelto.seconds, zelto.megabytes, "-", "-", "-", "-",
                            agreement.c_str(), zelto.ok ? "" : "  (FAILED)");
            if (const std::string phases = peer_phases::breakdown((dir / "block_zelto.log").string()); !phases.empty())
                std::printf("%-9s   ZeltoSolver phases: %s\n", "", phases.c_str());
            allOk = allOk && zelto.ok && (!o.ccx || ccx.ok);
        }
    }
    if (!o.panels.empty()) {
        std::printf("\nStiffened wing-box cover panel: QUAD shells and BEAM stringers against ccx's S4 and B31, which ccx\n"
                    "expands into C3D8I bricks (one through the skin, one across a stringer) joined by knots;\n"
                    "deflections (mm) and frequencies ZeltoSolver / ccx\n");
        std::printf("%-9s %9s %-7s %10s %9s %10s %9s %8s %8s  %s\n", "panel", "equations", "run", "Zelto s", "Zelto MB",
                    "ccx s", "ccx MB", "time x", "memory x", "agreement");
        for (const peer_panel::Panel& p : o.panels) allOk = runPanel(o, dir, p) && allOk;
    }
    std::printf("\n");
    machineLine("after");
    if (allOk)
        fs::remove_all(dir);
    else
        std::printf("\nA run failed; its files are kept in %s\n", dir.c_str());
    return allOk ? 0 : 1;
}
