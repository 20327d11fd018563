// The flutter task of a thin lifting surface of about 20 000 panels (the
// plate wing of Tarvolen/core/tests/PlateWing.h, 40 panels along the chord
// and 500 along the span) over 20 modes and 8 reduced frequencies, run as a
// user runs it in batch: the project is written to a temporary folder and
// `Tarvolen --check project --run --log file` runs it as a child process
// (on a virtual display of its own when DISPLAY is not set). Printed: the
// child's wall time and peak memory (ru_maxrss of wait4: the largest process
// of the child's tree, the application), beside what the dense complex system
// of the harmonic analysis would take, the load average before and after,
// and the flutter and divergence points and the panel method's lines from the
// check's log.
//
// --compare runs the same project at about 2 000 and 5 000 panels in this
// process through the task itself, once on the dense complex LU and once on
// the compressed matrix with GMRES (the library's solver choice set on the
// task's panel solver), and prints whether the flutter and divergence lines
// agree to their printed digits.
//
// Usage: bench_flutter_check [CHORDWISE SPANWISE] [--compare] [--keep]
//        (default 40 500; --keep leaves the temporary folder; 8 threads
//        unless OMP_NUM_THREADS says otherwise)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../outside/voran_core/Voran.h"
#include "PlateWing.h"
#include "task_runs.h"

namespace {

using bench::Clock;

// What the dense complex system of the harmonic analysis takes: the complex
// matrix, the real doublet and source matrices, the wake rows' influence and
// the modes (as the library counts it before it refuses a dense run).
double DenseMiB(int panels, int strips, int modes) {
    const double N = panels;
    return (32.0 * N * N + 8.0 * N * strips * 100.0 + 16.0 * N * modes) / 1048576.0;
}

const LogLine kLog = bench::LogProblems;

bool Build(wing_box::Document& d, int nChord, int nSpan) {
    bench::problems = 0;
    flutter_plate::BuildMesh(d, nChord, nSpan, kLog);
    return flutter_plate::AddModelAndTask(d, kLog) && bench::problems == 0;
}

bool IsPointLine(const std::string& line) {
    return line.find("Flutter at airspeed") != std::string::npos ||
           line.find("Divergence at airspeed") != std::string::npos ||
           line.find("No flutter or divergence") != std::string::npos;
}

// A flutter or divergence line of the log from its message on (the log file
// puts a time before it).
std::string PointMessage(const std::string& line) {
    for (const char* start : {"Flutter at", "Divergence at", "No flutter"}) {
        const std::size_t at = line.find(start);
        if (at != std::string::npos) return line.substr(at);
    }
    return line;
}

int CheckRun(int nChord, int nSpan, bool keep) {
    wing_box::Document d;
    if (!Build(d, nChord, nSpan)) {
        std::fprintf(stderr, "the project could not be built\n");
        return 1;
    }
    char pattern[] = "/tmp/flutter_check_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const std::string project = (folder / "plate_wing.tarvolen").string(), log = (folder / "check.log").string();
    std::string error;
    if (!SaveProject(project, d.pages, d.layoutText, *d.project, d.Trees(), true, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int panels = nChord * nSpan;
    const double denseMiB = DenseMiB(panels, nSpan, flutter_plate::kModes);
    std::printf("plate wing, %d x %d = %d panels, %d modes, %d reduced frequencies, 41 airspeeds\n", nChord, nSpan,
                panels, flutter_plate::kModes, flutter_plate::kReducedFrequencies);
    std::printf("load average before: %s\n", bench::LoadAverage().c_str());
    std::fflush(stdout);

    std::vector<std::string> args;
    if (!std::getenv("DISPLAY")) args.push_back(TARVOLEN_RUN_WITH_DISPLAY);
    args.insert(args.end(), {TARVOLEN_EXECUTABLE, "--check", project, "--run", "--log", log});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        execv(argv[0], argv.data());
        std::perror("execv");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 1;
    }
    const double seconds = bench::SecondsSince(start);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("check run: %.1f s, peak memory %.0f MiB (dense complex system %.0f MiB = %.1f GiB), exit code %d\n",
                seconds, usage.ru_maxrss / 1024.0, denseMiB, denseMiB / 1024.0, exitCode);
    if (panels >= 20000)
        std::printf("goal 60 s and 4 GiB: time %s, memory %s\n", seconds <= 60.0 ? "met" : "missed",
                    usage.ru_maxrss <= 4L * 1024 * 1024 ? "met" : "missed");
    std::printf("load average after: %s\n", bench::LoadAverage().c_str());
    std::ifstream in(log);
    std::string line;
    bool report = false;
    while (std::getline(in, line)) {
        if (IsPointLine(line))
            std::printf("  %s\n", PointMessage(line).c_str());
        else if (line.find("GMRES") != std::string::npos || line.find("compressed") != std::string::npos ||
                 line.find("dense LU") != std::string::npos || line.find("ERROR") != std::string::npos ||
                 line.find("WARNING") != std::string::npos || line.find(" modes from ") != std::string::npos ||
                 line.find("Harmonic panel analysis") != std::string::npos ||
                 line.find("gathered in") != std::string::npos || line.find("Steady surface velocity") != std::string::npos ||
                 line.find("does not load") != std::string::npos ||
                 line.find("atural frequencies analysis") != std::string::npos)
            std::printf("  | %s\n", line.c_str());
        report = report || line.find("Flutter Points") != std::string::npos;
        if (report && line.find("Flutter ") != std::string::npos && line.find(':') != std::string::npos &&
            line.find("table") == std::string::npos)
            std::printf("  report %s\n", line.c_str());
        if (report && line.find("Divergence ") != std::string::npos && line.find(':') != std::string::npos)
            std::printf("  report %s\n", line.c_str());
        if (line.find("'Modes'") != std::string::npos) report = false;
    }
    if (keep)
        std::printf("kept %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    return exitCode == 0 ? 0 : 1;
}

struct RoadRun {
    double seconds = 0.0;
    std::vector<std::string> points, solver;
    std::vector<double> table;  // the "Flutter Points" table's values
    bool failed = false;
};

RoadRun RunInProcess(int nChord, int nSpan, int method) {
    RoadRun run;
    wing_box::Document d;
    if (!Build(d, nChord, nSpan)) {
        run.failed = true;
        return run;
    }
    auto& task = *d.project->tasks.front();
    static_cast<voran::Voran*>(task.panelSolver)->solverControl.method = method;
    const bench::TaskRun taskRun = bench::RunToEnd(task, *d.project, std::chrono::milliseconds(5));
    for (const std::string& line : taskRun.lines) {
        if (IsPointLine(line)) run.points.push_back(line);
        if (line.find("GMRES") != std::string::npos || line.find("dense LU") != std::string::npos ||
            line.find("compressed") != std::string::npos)
            run.solver.push_back(line);
    }
    run.failed = taskRun.Failed();
    run.seconds = taskRun.seconds;
    for (const auto& table : task.Results().tables)
        if (table && table->title == "Flutter Points") run.table = table->values;
    return run;
}

int Compare() {
    int differ = 0;
    for (const auto& [nChord, nSpan] : {std::pair{20, 100}, std::pair{25, 200}}) {
        std::printf("plate wing, %d x %d = %d panels (load average %s)\n", nChord, nSpan, nChord * nSpan,
                    bench::LoadAverage().c_str());
        std::fflush(stdout);
        const RoadRun dense = RunInProcess(nChord, nSpan, 1);
        const RoadRun compressed = RunInProcess(nChord, nSpan, 2);
        for (const auto* run : {&dense, &compressed}) {
            std::printf("  %s: %.1f s%s\n", run == &dense ? "dense complex LU" : "compressed, GMRES", run->seconds,
                        run->failed ? " (FAILED)" : "");
            for (const std::string& line : run->solver) std::printf("    | %s\n", line.c_str());
            for (const std::string& line : run->points) std::printf("    %s\n", line.c_str());
        }
        const bool same = !dense.failed && !compressed.failed && dense.points == compressed.points;
        std::printf("  flutter and divergence points %s on both roads\n", same ? "the same" : "DIFFERENT");
        if (same && dense.table.size() == compressed.table.size()) {
            // Columns: airspeed, frequency, mode, reduced frequency, dynamic pressure.
            double speed = 0.0, frequency = 0.0;
            for (std::size_t i = 0; i + 4 < dense.table.size(); i += 5) {
                speed = std::max(speed, std::abs(dense.table[i] - compressed.table[i]) / dense.table[i]);
                if (dense.table[i + 1] > 0.0)
                    frequency = std::max(frequency, std::abs(dense.table[i + 1] - compressed.table[i + 1]) /
                                                        dense.table[i + 1]);
            }
            std::printf("  largest relative difference of the points' airspeeds %.1e, of their frequencies %.1e\n",
                        speed, frequency);
        }
        differ += !same;
    }
    return differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // At most 8 threads on the shared machine unless told otherwise: the
    // OpenMP runtime reads its setting as the program loads, so the program
    // starts again with it (the check's child inherits it). The panel method
    // runs its BLAS calls on one thread each inside its own threads.
    if (!std::getenv("OMP_NUM_THREADS")) {
        setenv("OMP_NUM_THREADS", "8", 1);
        setenv("OPENBLAS_NUM_THREADS", "1", 0);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    std::vector<int> sizes;
    bool compare = false, keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare") == 0)
            compare = true;
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: bench_flutter_check [CHORDWISE SPANWISE] [--compare] [--keep]\n");
            return 2;
        }
    }
    if (compare) return Compare();
    const int nChord = sizes.size() == 2 ? sizes[0] : 40;
    const int nSpan = sizes.size() == 2 ? sizes[1] : 500;
    if (nSpan % 50 != 0) {
        std::fprintf(stderr, "SPANWISE must be a multiple of 50 (a row of nodes on the clamped chord line)\n");
        return 2;
    }
    return CheckRun(nChord, nSpan, keep);
}
