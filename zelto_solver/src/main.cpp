// ZeltoSolver's main function: command line, log, banner, deck, model
// transfer, analysis, results file, exit code.
//
// Exit codes: 0 on success; -1 (255 as a POSIX shell shows it) on a failure of
// the command line, the log file, the deck, the analysis or the results file;
// the logger's error code (1) on an error of the model's cross-references.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "OutputFiles.h"
#include "Program.h"
#include "zelto/NodeNames.h"
#include "outside/logger.h"
#include "outside/timer.h"

using namespace zeltosolver;

namespace {

// The solver's messages, warnings and errors go to the log. The solver names
// nodes by their index, "node 7 (numbered from zero)"; the deck's user knows
// them by ID, so the lines name "node ID 12" instead (progress-bar text,
// written in place, names no node).
class CallbackClient : public ZELTO::IZeltoCallback {
public:
    CallbackClient(Logger& logger, const DeckModel& model) : logger_(logger), model_(model) {}
    void message(const char* text, bool newLine) override {
        logger_.writeLog(newLine ? nodeIds(text) : std::string(text), newLine, "");
    }
    void warning(const char* text) override { logger_.writeLogWarning(nodeIds(text)); }
    void error(const char* text) override { logger_.writeLogError(nodeIds(text)); }

private:
    std::string nodeIds(const std::string& text) const {
        return ZELTO::NodeIndicesToIds(text, [this](int index) -> long long {
            for (const auto& [nodeId, nodeIndex] : model_.nodeIndex)
                if (nodeIndex == index) return nodeId;
            return -1;
        });
    }

    Logger& logger_;
    const DeckModel& model_;
};

struct SolverDeleter {
    void operator()(ZELTO::IZelto* solver) const { ZELTO::Delete(solver); }
};

// A text padded with blanks, or cut, to exactly `width` characters.
std::string fit(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A text centred in `width` characters.
std::string centred(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    const std::size_t left = (width - text.size()) / 2;
    return fit(std::string(left, ' ') + text, width);
}

std::string versionText() {
    char buildDate[9];
    ZELTO::getZeltoCoreBuildDate(buildDate);
    return std::string(ZELTO::getZeltoCoreVersion()) + "." + ZELTO::getZeltoCoreSubversion() + "." + buildDate;
}

void writeBanner(Logger& log) {
    const std::string rule = " " + std::string(56, '=');
    const std::string frame = " =" + std::string(54, ' ') + "=";
    log.writeLog("", true, "");
    log.writeLog(rule, true, "");
    log.writeLog(frame, true, "");
    log.writeLog(" =" + centred("ZELTO - Structural Finite Element Solver", 54) + "=", true, "");
    log.writeLog(" =" + std::string(54, '_') + "=", true, "");
    log.writeLog(frame, true, "");
    log.writeLog(" =          3D finite element structural solver         =", true, "");
    log.writeLog(frame, true, "");
    log.writeLog(" =                 Version: " + fit(versionText(), 28) + "=", true, "");
    log.writeLog(frame, true, "");
    log.writeLog(rule, true, "");
    log.writeLog("", true, "");
}

void writeJobInformation(const Program& p, Logger& log) {
    if (!p.verbose) return;
    const std::size_t slash = p.jobName.find_last_of("/\\");
    std::string date, time;
    currentDateAndTime(date, time);
    log.writeLog("Job information:", true, "");
    log.writeLog("  Job name:   " + (slash == std::string::npos ? p.jobName : p.jobName.substr(slash + 1)), true, "");
    log.writeLog("  Start time: " + date + " " + time, true, "");
    log.writeLog("", true, "");
}

// The log and results files must never be one of the deck's own files: the
// log is created before the deck is read, and the results replace what was
// there. Files are compared by device and inode, so that a link or a second
// name of a deck file is found as well. A clash is reported on standard
// error, before anything is opened for writing.
bool outputsWouldOverwriteDeck(const Program& p) {
    const DeckFileList inputs = deckFiles(p.deckFileName);
    for (const std::string& output : {p.jobName + ".log", p.jobName + ".res"}) {
        FileId id;
        if (!fileIdOf(output, id)) continue;
        for (std::size_t i = 0; i < inputs.ids.size(); ++i)
            if (inputs.ids[i] == id) {
                std::fprintf(stderr,
                             "ERROR: the output file %s is the input file %s; it would be overwritten. Give the deck "
                             "another name or extension (the job's outputs are <job>.log and <job>.res)\n",
                             output.c_str(), inputs.names[i].c_str());
                return true;
            }
    }
    return false;
}

// The run from the log on. Every failure of this part is written to the log.
int runJob(Program& p, Logger& log) {
    writeBanner(log);
    writeJobInformation(p, log);

    // A results file that could not be written would waste the whole analysis:
    // the target and its folder are checked first.
    if (std::string problem = outputFileProblem(p.jobName + ".res"); !problem.empty()) {
        log.writeLogError("The results file cannot be written: " + problem);
        return -1;
    }

    Timer timer(p.verbose);
    CallbackClient client(log, p.model);
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> solver(ZELTO::Create());
    if (!solver) {
        log.writeLogError("Not enough memory to create the solver");
        return -1;
    }
    p.solver = solver.get();
    solver->setCallback(&client, true);
    auto closePhase = [&] {
        log.writeLog(timer.toc(true), true, "");
        log.writeLog("Done", true, "");
        log.writeLog("", true, "");
    };

    log.writeLog("Reading file " + p.deckFileName + "...", true, "");
    timer.tic();
    if (readInputDeck(p, p.deckFileName) != 0) return -1;
    closePhase();

    log.writeLog("Assembling model...", true, "");
    timer.tic();
    if (int result = transferModel(p)) return result;
    closePhase();

    if (int result = runAnalysis(p)) return result;

    timer.tic();
    if (writeResultsFile(p) != 0) return -1;
    closePhase();
    return 0;
}

// The whole program, inside one guard: no exception ends it unreported, before
// the log exists (on standard error) or after (in the log).
int run(int argc, char** argv) {
    // A console closed before the end (a pipe into `head`) must not end the
    // analysis: writes to it fail quietly and the log and results still come.
    std::signal(SIGPIPE, SIG_IGN);
    Program p;
    std::unique_ptr<Logger> logger;
    try {
        switch (parseCommandLine(argc, argv, p, std::cin, std::cout)) {
            case COMMAND_LINE_RUN: break;
            case COMMAND_LINE_HELP: return 0;
            case COMMAND_LINE_FAILED: return -1;
        }
        if (outputsWouldOverwriteDeck(p)) return -1;

        logger = std::make_unique<Logger>(p.jobName + ".log", p.verbose, false);
        p.logger = logger.get();
        if (logger->openFailed) {
            logger->writeLogError("Problem opening log file for writing");
            return -1;
        }
        return runJob(p, *logger);
    } catch (const std::bad_alloc&) {
        const char* text = "Not enough memory: close other programs, or use a coarser mesh";
        if (logger) logger->writeLogError(text);
        else std::fprintf(stderr, "ERROR: %s\n", text);
    } catch (const std::exception& e) {
        const std::string text = std::string("Unexpected failure: ") + e.what();
        if (logger) logger->writeLogError(text);
        else std::fprintf(stderr, "ERROR: %s\n", text.c_str());
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
