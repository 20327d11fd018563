/*
 * Turns the program's arguments into start-up options and refuses those that do not fit together.
 * Reading comes first and takes options in any order; the combination rules then run on the
 * complete set, so --run may stand before --check. Two separate checks, for the log path and for a
 * missing display, answer with a message, or with an empty string when there is nothing to object
 * to.
 */
#include "shell/CommandLine.h"

#include "shell/ProjectPaths.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Only the letters A to Z of text are folded, so lowerSuffix must already be in lower case:
// PLATE.INP matches .inp.
bool EndsWithIgnoringCase(const std::string& text, const std::string& lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    const std::size_t start = text.size() - lowerSuffix.size();
    for (std::size_t i = 0; i < lowerSuffix.size(); ++i) {
        char c = text[start + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

// The value options' shared step: the next argument becomes the value.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string& value,
               const char* missingMessage, std::string& error) {
    if (i + 1 >= arguments.size()) {
        error = missingMessage;
        return false;
    }
    // Moves the caller's index onto the value, so its loop goes on after it. The value is not
    // inspected: --log --run makes --run the name of the log file.
    value = arguments[++i];
    return true;
}

bool ReadArguments(const std::vector<std::string>& arguments, StartupOptions& options, std::string& error) {
    // Starts at 1 because the first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--check") {
            options.checkMode = true;
        } else if (argument == "--run") {
            options.runTasks = true;
        } else if (argument == "--import") {
            options.importMode = true;
        } else if (argument == "--log") {
            if (!TakeValue(arguments, i, options.logPath, "--log needs a file name", error)) return false;
        } else if (argument == "--save") {
            if (!TakeValue(arguments, i, options.savePath, "--save needs a file name", error)) return false;
        } else if (argument == "--export") {
            if (!TakeValue(arguments, i, options.exportPath, "--export needs a file name", error)) return false;
        } else if (StartsWith(argument, "--")) {
            // Reached only when none of the known names matched. An argument with a single dash
            // does not come here and is taken as the project.
            error = "Unknown option " + argument;
            return false;
        } else if (!options.projectPath.empty()) {
            error = "More than one project given: " + argument;
            return false;
        } else {
            options.projectPath = argument;
        }
    }
    return true;
}

bool CheckCombination(const StartupOptions& options, std::string& error) {
    if (options.checkMode && (options.projectPath.empty() || options.logPath.empty())) {
        error = "--check needs a project and --log <file>";
        return false;
    }
    if (options.runTasks && !options.checkMode) {
        error = "--run is only used with --check";
        return false;
    }
    if (options.importMode) {
        if (!options.checkMode || options.runTasks || !options.savePath.empty()) {
            error = "--import is only used with --check, without --run and --save";
            return false;
        }
    } else if (!options.savePath.empty() && !options.checkMode) {
        error = "--save is only used with --check";
        return false;
    }
    if (!options.exportPath.empty()) {
        const bool known = EndsWithIgnoringCase(options.exportPath, ".inp") ||
                           EndsWithIgnoringCase(options.exportPath, ".bdf") ||
                           EndsWithIgnoringCase(options.exportPath, ".msh");
        // --export together with --import is refused here, as the import test above lets it
        // through. An upper-case ending such as .BDF counts as known.
        if (!options.checkMode || options.importMode || !known) {
            error = "--export is only used with --check, without --import, and writes an Abaqus (.inp), Nastran "
                    "(.bdf) or Gmsh (.msh) file";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseCheckOptions(const std::vector<std::string>& arguments, StartupOptions& options, std::string& error) {
    error.clear();
    // The combination is not checked when reading failed, so the first error is kept; options may
    // then be partly filled.
    return ReadArguments(arguments, options, error) && CheckCombination(options, error);
}

std::string RefuseLogPath(const StartupOptions& options) {
    const std::string& log = options.logPath;
    if (log.empty()) return {};
    if (IsProjectFilePath(log)) return "The log file cannot be a project file (.tarvolen): " + log;
    // The entries refer to the strings inside options without copying them, which holds because
    // options outlives the array.
    const struct {
        const std::string& path;
        const char* what;
    } others[] = {{options.projectPath, "the project"},
                  {options.savePath, "the --save file"},
                  {options.exportPath, "the --export file"}};
    for (const auto& other : others)
        if (SameFile(log, other.path))
            return "The log file cannot be the same file as " + std::string(other.what) + ": " + log;
    return {};
}

std::string MissingDisplayMessage(const std::vector<std::string>& arguments, const char* display,
                                  const char* waylandDisplay) {
    // A variable that is set but empty counts as not set.
    if ((display && *display) || (waylandDisplay && *waylandDisplay)) return {};
    // --display counts only with another argument after it, while the form with = counts by its
    // prefix alone.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if ((arguments[i] == "--display" && i + 1 < arguments.size()) || StartsWith(arguments[i], "--display="))
            return {};
    return "No display to open windows on (DISPLAY is not set): Tarvolen builds its main window even in check "
           "mode, hidden; run it on a virtual display (Xvfb)";
}
