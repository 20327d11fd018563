// The application's command line: at most one project (or, in check mode, one
// file to import) and the options that drive the check mode, the unattended
// run whose result is a log file and an exit code.
//
//   Tarvolen [--check [--run | --import]] [--log <file>] [--save <file>]
//            [--export <file.inp|.bdf|.msh>] [project.tarvolen | file to import]
//
// Parsing only reads the arguments; the caller shows or logs the message and
// ends the process with exit code 2 on an error.
#pragma once

#include <string>
#include <vector>

// Exit codes of the application: a check that passed (or a normal run), a
// check that failed, a command line (or log file) that was refused.
namespace ExitCode {
constexpr int Ok = 0;
constexpr int CheckFailed = 1;
constexpr int CommandLineError = 2;
}  // namespace ExitCode

// What the command line asks for. Paths are UTF-8.
struct StartupOptions {
    std::string projectPath;  // project to open, or with --import the file to import
    std::string logPath;      // --log: log file of the whole run
    bool checkMode = false;   // --check
    bool runTasks = false;    // --run: in check mode, run every enabled task
    bool importMode = false;  // --import: in check mode, projectPath names a file to import
    std::string savePath;     // --save: in check mode, save the project here at the end
    std::string exportPath;   // --export: in check mode, export the model here (.inp, .bdf, .msh)
};

// Appended to every command-line message the application shows.
inline constexpr const char* kUsageText =
    "\n\nUsage: Tarvolen [--check [--run | --import]] [--log <file>] [project.tarvolen | file to import]";

// Reads the arguments (element 0 is the program's name) into options. Options
// are matched exactly, letter case included; --log, --save and --export take
// the next argument whatever it is. Parsing stops at the first faulty
// argument, then the combination rules are tested. Returns true for a valid
// command line; otherwise false with the message in error, options holding
// what was read before parsing stopped.
bool ParseCheckOptions(const std::vector<std::string>& arguments, StartupOptions& options, std::string& error);

// The message that ends a start with no display to open windows on (the
// check mode builds the main window and its views too, hidden), or an empty
// text when one is named: by the DISPLAY or WAYLAND_DISPLAY variable (their
// values here, null when unset) or by the toolkit's --display argument. The
// toolkit itself would end such a start with an unexplained failure.
std::string MissingDisplayMessage(const std::vector<std::string>& arguments, const char* display,
                                  const char* waylandDisplay);

// Opening the log file truncates it, and --log takes the next argument
// whatever it is: "--log project.tarvolen" would wipe a project. Returns the
// message that refuses such a log path, or an empty text: refused is a path
// ending in ".tarvolen" (any letter case) and a path naming the same file as
// the project, the --save or the --export path given so far.
std::string RefuseLogPath(const StartupOptions& options);
