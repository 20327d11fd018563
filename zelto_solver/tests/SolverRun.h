// Running the real ZeltoSolver program in a temporary folder, and reading its
// outputs back.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zeltosolver::testing {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : lines(text))
        if (l == line) return true;
    return false;
}

// What one run left behind.
struct RunResult {
    int exitCode = -1000;
    std::string out;  // standard output
    std::string err;  // standard error
};

// A temporary folder in which the program runs; removed at the end of a
// passing test (kept for inspection when the test failed).
class SolverFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zeltosolver-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    void write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return readText(dir / name); }
    bool exists(const std::string& name) const { return fs::exists(dir / name); }

    // Files of a job left beside its outputs: temporaries "<job>.log.*" and
    // "<job>.res.*" (a run leaves none, whether it succeeds or fails).
    std::vector<std::string> strays(const std::string& job) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir / fs::path(job).parent_path())) {
            const std::string name = entry.path().filename().string();
            const std::string base = fs::path(job).filename().string();
            if (name.rfind(base + ".log.", 0) == 0 || name.rfind(base + ".res.", 0) == 0) found.push_back(name);
        }
        return found;
    }

    // Runs ZeltoSolver with `arguments` in the folder as a child of this
    // process (no shell), its standard output on `stdoutFd` and its standard
    // input and error on /dev/null, with SIGPIPE at its default action as a
    // shell leaves it. Returns the exit status and the child's peak memory.
    struct SpawnResult {
        int exitCode = -1000;
        int signal = 0;
        long peakKilobytes = 0;
    };
    SpawnResult spawn(const std::vector<std::string>& arguments, int stdoutFd) const {
        const std::string exe = ZELTO_SOLVER_EXE;
        std::vector<std::string> words{exe};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        SpawnResult r;
        const int failed = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed) return r;
        int status = 0;
        struct rusage usage {};
        if (wait4(pid, &status, 0, &usage) != pid) return r;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.peakKilobytes = usage.ru_maxrss;
        return r;
    }

    // Runs ZeltoSolver with `arguments` (shell words) in the folder, with
    // `input` (a shell command) piped into it when given, else no input.
    RunResult run(const std::string& arguments, const std::string& input = "") const {
        const std::string exe = ZELTO_SOLVER_EXE;
        std::string command = "cd '" + dir.string() + "' && ";
        command += input.empty() ? "'" + exe + "' " + arguments + " < /dev/null"
                                 : input + " | '" + exe + "' " + arguments;
        command += " > stdout.txt 2> stderr.txt";
        const int status = std::system(command.c_str());
        RunResult r;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        r.out = read("stdout.txt");
        r.err = read("stderr.txt");
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }

    fs::path dir;
};

// The rows of a .res file: for each CASE (1, 2, ...), node ID -> six values
// of its DISPLACEMENT rows and element ID -> value of its
// MAX_ELEM_STRESS_VONMISES rows.
struct ResFile {
    std::map<int, std::map<int, std::array<double, 6>>> displacement;
    std::map<int, std::map<int, double>> vonMises;
    std::map<std::string, std::string> header;  // "NUM_NODES" -> "          11" and the like

    explicit ResFile(const std::string& text) {
        int currentCase = 0;
        std::string block;
        for (const std::string& line : lines(text)) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "CASE") {
                in >> currentCase;
                block.clear();
            } else if (word == "DISPLACEMENT" || word == "MAX_ELEM_STRESS_VONMISES") {
                block = word;
            } else if (word.rfind("NUM_", 0) == 0) {
                header[word] = line.substr(word.size() + 1);
            } else if (!block.empty() && !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) != 0)) {
                const int id = std::stoi(word);
                if (block == "DISPLACEMENT") {
                    auto& row = displacement[currentCase][id];
                    for (double& v : row) in >> v;
                } else {
                    in >> vonMises[currentCase][id];
                }
            }
        }
    }
};

}  // namespace zeltosolver::testing
