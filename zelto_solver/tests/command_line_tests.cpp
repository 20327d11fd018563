// ZeltoSolver's command line: the usage, the options, the prompt on standard
// input, and the job name a deck path gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Program.h"
#include "SolverRun.h"
#include "TestDecks.h"

using namespace zeltosolver;
using namespace zeltosolver::testing;

namespace {

const std::string kUsage =
    "usage: ZeltoSolver [job=<input_filename>]\n"
    "                   [--help]\n"
    "                   [--quiet]\n";

class CommandLine : public SolverFolder {
protected:
    void writeDeck(const std::string& name) {
        write(name, beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\nTASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT\n"));
    }
};

// parseCommandLine on a list of arguments; the program name comes first.
CommandLineResult parse(std::vector<std::string> args, Program& p, std::string& out, const std::string& input = "") {
    args.insert(args.begin(), "ZeltoSolver");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::istringstream in(input);
    std::ostringstream o;
    const CommandLineResult r = parseCommandLine(static_cast<int>(argv.size()), argv.data(), p, in, o);
    out = o.str();
    return r;
}

}  // namespace

TEST(JobName, FromTheDeckPath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"runs/plate.dat", "runs/plate"}, {"plate", "plate"},        {"a.b/plate", "a.b/plate"},
        {"C:/runs/plate.dat", "C:/runs/plate"}, {"x.tar.gz", "x.tar"}
    };
    for (const auto& [deck, job] : cases) EXPECT_EQ(jobNameOf(deck), job) << deck;
}

TEST(ParseCommandLine, OptionsAndTheirResults) {
    Program p;
    std::string out;
    // Backslashes become slashes; the key is matched in any case; a later job= wins.
    EXPECT_EQ(parse({"JOB=C:\\runs\\plate.dat"}, p, out), COMMAND_LINE_RUN);
    EXPECT_EQ(p.deckFileName, "C:/runs/plate.dat");
    EXPECT_EQ(p.jobName, "C:/runs/plate");
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(out, "");
    EXPECT_EQ(parse({"job=first.dat", "--Quiet", "Job=second.dat"}, p, out), COMMAND_LINE_RUN);
    EXPECT_EQ(p.deckFileName, "second.dat");
    EXPECT_FALSE(p.verbose);

    EXPECT_EQ(parse({"job=a.dat", "--HeLp", "--bogus"}, p, out), COMMAND_LINE_HELP);
    EXPECT_EQ(out, kUsage);
    EXPECT_EQ(parse({"job=a.dat", "-quiet"}, p, out), COMMAND_LINE_FAILED);
    EXPECT_EQ(out, "Unknown option: -quiet\n" + kUsage);
    EXPECT_EQ(parse({"--quiet"}, p, out), COMMAND_LINE_FAILED);
    EXPECT_EQ(out, kUsage);
    EXPECT_EQ(parse({"job="}, p, out), COMMAND_LINE_FAILED);

    // Without arguments: the prompt, then the first word typed.
    EXPECT_EQ(parse({}, p, out, "  deck.dat more words\n"), COMMAND_LINE_RUN);
    EXPECT_EQ(p.deckFileName, "deck.dat");
    EXPECT_EQ(out, " Please enter input filename: \n");
    EXPECT_EQ(parse({}, p, out, ""), COMMAND_LINE_FAILED);
    EXPECT_EQ(out, " Please enter input filename: \n" + kUsage);
}

// A deck path that leaves the job without a file name (a folder, "/", a file
// named only by an extension) is refused: its outputs would be hidden files
// such as "dir/.log" or "/.log". Nothing is written.
TEST_F(CommandLine, AJobNameMustNameAFile) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"job=dir/", "The input file dir/ gives no job name: name a deck file, such as job=dir/plate.dat\n"},
        {"job=/", "The input file / gives no job name: name a deck file, such as job=/plate.dat\n"},
        {"job=dir/.dat", "The input file dir/.dat gives no job name: name a deck file, such as job=dir/plate.dat\n"},
        {"job=..", "The input file .. gives no job name: name a deck file, such as job=plate.dat\n"},
    };
    fs::create_directory(dir / "dir");
    for (const auto& [argument, message] : refused) {
        SCOPED_TRACE(argument);
        Program p;
        std::string out;
        EXPECT_EQ(parse({argument}, p, out), COMMAND_LINE_FAILED);
        EXPECT_EQ(out, message + kUsage);
        const RunResult r = run("'" + argument + "' --quiet");
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_FALSE(exists("dir/.log"));
        EXPECT_FALSE(exists(".log"));
    }
    // A name with dots in its folder or file is still a job name.
    Program p;
    std::string out;
    EXPECT_EQ(parse({"job=a.b/.plate.dat"}, p, out), COMMAND_LINE_RUN);
    EXPECT_EQ(p.jobName, "a.b/.plate");
}

// The same through the real program: exit codes and what is written where.
TEST_F(CommandLine, Help) {
    writeDeck("d.dat");
    const RunResult r = run("job=d.dat --help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_FALSE(exists("d.log"));  // nothing is opened or read
}

TEST_F(CommandLine, UnknownOptionAndNoJob) {
    writeDeck("d.dat");
    RunResult r = run("job=d.dat -quiet");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "Unknown option: -quiet\n" + kUsage);
    EXPECT_FALSE(exists("d.log"));
    r = run("--quiet");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, kUsage);
}

// --Quiet (any case): the run writes the banner and the solver's lines to the
// log but not the job information, and nothing to standard output.
TEST_F(CommandLine, Quiet) {
    writeDeck("d.dat");
    RunResult r = run("job=d.dat --Quiet");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    std::string log = read("d.log");
    EXPECT_TRUE(hasLine(log, " ========================================================"));
    EXPECT_TRUE(hasLine(log, "Running linear static analysis"));
    EXPECT_FALSE(hasLine(log, "Job information:"));
    EXPECT_TRUE(exists("d.res"));

    r = run("job=d.dat");
    ASSERT_EQ(r.exitCode, 0);
    log = read("d.log");
    EXPECT_TRUE(hasLine(log, "Job information:"));
    EXPECT_TRUE(hasLine(log, "  Job name:   d"));
    EXPECT_NE(r.out.find("Running linear static analysis"), std::string::npos);
}

// Without arguments the program asks for the deck on standard input and takes
// the first word (here through a pipe).
TEST_F(CommandLine, PromptOnStandardInput) {
    writeDeck("piped.dat");
    const RunResult r = run("", "printf 'piped.dat ignored.dat\\n'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind(" Please enter input filename: \n", 0), 0u) << r.out;
    EXPECT_TRUE(exists("piped.log"));
    EXPECT_TRUE(exists("piped.res"));
    EXPECT_FALSE(exists("ignored.log"));
}

// A backslash path names the same deck; the log and results go beside it.
TEST_F(CommandLine, BackslashPaths) {
    writeDeck("runs/plate.dat");
    const RunResult r = run("'JOB=runs\\plate.dat' --quiet");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(exists("runs/plate.log"));
    EXPECT_TRUE(exists("runs/plate.res"));
}
