// The command line, the usage text and the local date and time.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <istream>
#include <ostream>

#include "Program.h"

namespace zeltosolver {

namespace {

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // values, which a plain char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void printUsage(std::ostream& out) {
    out << "usage: ZeltoSolver [job=<input_filename>]\n"
        << "                   [--help]\n"
        << "                   [--quiet]\n";
    out.flush();
}

// Cuts the extension only when the last dot lies in the file part: "runs/plate.dat" gives
// "runs/plate", while "run.1/plate" has its dot at 3, before fileStart at 6, and comes back whole.
// A name such as "dir/.dat" gives "dir/", which parseCommandLine refuses.
std::string jobNameOf(const std::string& deckFileName) {
    const std::size_t slash = deckFileName.find_last_of("/\\");
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = deckFileName.find_last_of('.');
    if (dot == std::string::npos || dot < fileStart) return deckFileName;
    return deckFileName.substr(0, dot);
}

// Fills in the program's fields as it reads, so they may be partly set when the result is not
// COMMAND_LINE_RUN. The job name is set only after a deck name has been found.
CommandLineResult parseCommandLine(int argc, char** argv, Program& program, std::istream& in, std::ostream& out) {
    program.verbose = true;
    if (argc <= 1) {
        out << " Please enter input filename: ";
        out.flush();
        std::string word;
        in >> word;
        out << "\n";
        out.flush();
        if (word.empty()) {
            // Nothing was typed before the input ended: there is no job to run.
            printUsage(out);
            return COMMAND_LINE_FAILED;
        }
        program.deckFileName = word;
    } else {
        bool jobGiven = false;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i] ? argv[i] : "";
            // The upper-case copy serves only to match the option; the file name is cut from the
            // original argument, so its case survives.
            const std::string key = upper(argument);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. If job= is repeated, the last one wins.
            if (key.rfind("JOB=", 0) == 0) {
                program.deckFileName = argument.substr(4);
                std::replace(program.deckFileName.begin(), program.deckFileName.end(), '\\', '/');
                jobGiven = true;
            } else if (key == "--QUIET") {
                program.verbose = false;
            } else if (key == "--HELP") {
                printUsage(out);
                // Help ends the parsing at once, so later arguments are not checked.
                return COMMAND_LINE_HELP;
            } else {
                out << "Unknown option: " << argument << "\n";
                printUsage(out);
                return COMMAND_LINE_FAILED;
            }
        }
        if (!jobGiven || program.deckFileName.empty()) {
            printUsage(out);
            return COMMAND_LINE_FAILED;
        }
    }
    program.jobName = jobNameOf(program.deckFileName);
    // The log and results files are the job name with ".log" and ".res": a
    // name without a file part (a folder, "dir/.dat") would write hidden files
    // such as "dir/.log" or "/.log".
    const std::size_t slash = program.jobName.find_last_of("/\\");
    const std::string filePart = slash == std::string::npos ? program.jobName : program.jobName.substr(slash + 1);
    // A deck named "..." loses its last dot and arrives here as "..", so the dot names are tested
    // after the extension is cut.
    if (filePart.empty() || filePart == "." || filePart == "..") {
        out << "The input file " << program.deckFileName
            << " gives no job name: name a deck file, such as job=" << (slash == std::string::npos ? "" : program.jobName.substr(0, slash + 1))
            << "plate.dat\n";
        printUsage(out);
        return COMMAND_LINE_FAILED;
    }
    return COMMAND_LINE_RUN;
}

void currentDateAndTime(std::string& date, std::string& time) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[80];
    std::strftime(buffer, sizeof buffer, "%Y/%m/%d", &local);
    date = buffer;
    // %X follows the C locale setting; in the default "C" locale it gives HH:MM:SS.
    std::strftime(buffer, sizeof buffer, "%X", &local);
    time = buffer;
}

}  // namespace zeltosolver
