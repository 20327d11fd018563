// Linear static benchmark of the whole console run: a generated block of
// hexahedra (a cantilever clamped on its face x = 0, a shear load on its free
// end, about 3e5 equations by default) is written as a deck and run by
// ZeltoSolver with displacements and element stresses requested. Reports the
// time of each phase from the job's log (deck reading, model transfer,
// preprocessing, load and stiffness assembly, factorisation, solution, results
// file with the stresses), the whole run's wall time and the program's peak
// memory. A program that measures; nothing here asserts on time.
//
//   static_bench                  100 x 40 x 24 elements (about 3.1e5 equations)
//   static_bench NX NY NZ         another block
//   static_bench ... --dense      dense storage (small blocks only)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The deck of an nx x ny x nz block of 10 mm steel cubes along x.
void writeDeck(const fs::path& path, int nx, int ny, int nz, bool dense) {
    std::ofstream deck(path);
    deck << "MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SOLID_SECTION, 1\n";
    auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) deck << "NODE, " << id(i, j, k) << ", " << 10 * i << ", " << 10 * j << ", " << 10 * k << "\n";
    int e = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                deck << "ELEMENT, " << ++e << ", HEXA, 1, " << id(i, j, k) << ", " << id(i + 1, j, k) << ", "
                     << id(i + 1, j + 1, k) << ", " << id(i, j + 1, k) << ", " << id(i, j, k + 1) << ", "
                     << id(i + 1, j, k + 1) << ", " << id(i + 1, j + 1, k + 1) << ", " << id(i, j + 1, k + 1) << "\n";
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j) deck << "CONSTRAINT, " << id(0, j, k) << ", 1, 2, 3\n";
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j) deck << "FORCE, 1, " << id(nx, j, k) << ", 0, 0, 10\n";
    deck << "TASK, LINEAR_STATIC\nSTORAGE_SYSTEM, " << (dense ? "DENSE" : "SPARSE")
         << "\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";
}

// Seconds of a timer line "Elapsed time: [h h] [m min] s.sss s".
double parseElapsed(const std::string& line) {
    std::istringstream in(line.substr(line.find(':') + 1));
    double total = 0.0, value = 0.0;
    std::string unit;
    while (in >> value >> unit) total += value * (unit == "h" ? 3600.0 : unit == "min" ? 60.0 : 1.0);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int size[3] = {100, 40, 24};
    bool dense = false;
    int given = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--dense")
            dense = true;
        else if (given < 3)
            size[given++] = std::atoi(argv[a]);
    }
    const int nx = size[0], ny = size[1], nz = size[2];

    std::string pattern = (fs::temp_directory_path() / "static-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    writeDeck(dir / "block.dat", nx, ny, nz, dense);
    const long nodes = static_cast<long>(nx + 1) * (ny + 1) * (nz + 1);
    std::printf("Hexahedral block %d x %d x %d: %ld nodes, %ld elements, %.1f MB deck\n", nx, ny, nz, nodes,
                static_cast<long>(nx) * ny * nz, static_cast<double>(fs::file_size(dir / "block.dat")) / 1e6);
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(ZELTO_SOLVER_EXE, "ZeltoSolver", "job=block.dat", "--quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The phases as the log shows them: each title line, then its timer line.
    const char* const titles[][2] = {
        {"Reading file block.dat...", "read deck"},
        {"Assembling model...", "model transfer"},
        {"Processing materials...", "materials"},
        {"Processing properties...", "properties"},
        {"Processing elements...", "elements"},
        {"Processing DOFs...", "equation numbering"},
        {"Applying loads (assembling right hand side)...", "loads"},
        {"Assembling global system matrices...", "stiffness assembly"},
        {"Analyzing and factorizing system matrix...", "factorisation"},
        {"Solving using existing factorization...", "solution"},
        {"Writing results file block.res...", "results file (with stresses)"},
    };
    std::ifstream log(dir / "block.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    for (const std::string& line : lines)
        if (line.find("Number of DOFs in system") != std::string::npos) std::printf("%s\n", line.c_str() + 4);
    for (const auto& title : titles)
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == title[0]) {
                for (std::size_t j = i + 1; j < lines.size(); ++j)
                    if (lines[j].rfind("Elapsed time:", 0) == 0) {
                        std::printf("  %-30s %9.3f s\n", title[1], parseElapsed(lines[j]));
                        break;
                    }
                break;
            }
    std::printf("  %-30s %9.3f s\n", "whole run (wall)", wall);
    std::printf("  %-30s %9.1f MB\n", "peak memory (resident)", static_cast<double>(usage.ru_maxrss) / 1024.0);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) std::printf("ZeltoSolver failed (status %d); log kept in %s\n", status, dir.c_str());
    else fs::remove_all(dir);
    return ok ? 0 : 1;
}
