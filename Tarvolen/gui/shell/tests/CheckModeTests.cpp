// The Tarvolen program run from the command line in check mode (each run on
// a virtual display of its own, with a configuration folder of its own): exit
// codes, log files, reports, and files that must not be touched.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "CheckReportTexts.h"
#include "SampleFiles.h"
#include "TestFiles.h"
#include "testing/address_space_limit.h"
#include <cmath>
#include <sstream>
#include "AeroFixtures.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "items/InsertCommands.h"
#include "items/MeshOperations.h"
#include "projectfile/ProjectFile.h"
#include "tasks/LinearStaticTask.h"
#include "TransientWing.h"
#include "tasks/TransientAeroelasticTask.h"

namespace {

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

struct ProgramRun {
    int exitCode = -1;
    std::string errors;  // what the program wrote to standard error
};

// Runs Tarvolen with the arguments in folder, HOME and the XDG configuration
// folder pointing into it; locale (when given) becomes LC_ALL. On a virtual
// display of its own, or with display false on none (DISPLAY unset).
// addressSpace, when not 0, limits the address space of the program (and of
// its display) to that many bytes.
ProgramRun RunTarvolen(const TempFolder& folder, const std::vector<std::string>& arguments,
                       const char* locale = nullptr, bool display = true, rlim_t addressSpace = 0) {
    const std::string errorsPath = folder / "stderr.txt";
    const std::string home = folder / "home";
    std::filesystem::create_directories(home);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.Path().c_str()) != 0) _exit(126);
        const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
#ifdef TARVOLEN_LEAK_SUPPRESSIONS
        setenv("LSAN_OPTIONS", "suppressions=" TARVOLEN_LEAK_SUPPRESSIONS ":print_suppressions=0", 1);
#endif
        if (addressSpace > 0) {
            const rlimit limit{addressSpace, addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        if (locale) {
            unsetenv("LANG");
            setenv("LC_ALL", locale, 1);
        }
        std::vector<std::string> all{TARVOLEN_RUN_WITH_DISPLAY, TARVOLEN_PROGRAM};
        if (!display) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            all.erase(all.begin());
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.errors = ReadFile(errorsPath);
    return run;
}

// The log file without the stamps of its stamped lines.
std::string Unstamped(const std::string& log) {
    std::string text;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ') line = line.substr(22);
        text += line + "\n";
        start = end + 1;
    }
    return text;
}

bool ToolkitWarned(const std::string& errors) {
    return errors.find("Gtk-") != std::string::npos || errors.find("Gdk-") != std::string::npos ||
           errors.find("GLib-") != std::string::npos || errors.find("CRITICAL") != std::string::npos;
}

const char* const kSampleReport =
    "Tarvolen check report\n"
    "Project: sample.tarvolen\n"
    "\nMesh operations: 6\n"
    "  1. nodes\n"
    "       vertex set 'nodes' (8)\n"
    "       vertex set 'nodes' (8)\n"
    "  2. spar\n"
    "       line set 'spar' (2)\n"
    "       line set 'spar' (2)\n"
    "  3. skin\n"
    "       surface set 'skin' (2)\n"
    "       surface set 'skin' (2)\n"
    "       face set 'skin.front' (2)\n"
    "       face set 'skin.back' (2)\n"
    "  4. block\n"
    "       volume set 'block' (1)\n"
    "       volume set 'block' (1)\n"
    "       face set 'block.boundary' (6)\n"
    "  5. corner\n"
    "       vertex set 'corner' (1)\n"
    "       vertex set 'corner' (1)\n"
    "  6. panels\n"
    "       face set 'panels' (2)\n"
    "\nMesh\n"
    "  vertices: 8\n"
    "  line elements: 2\n"
    "  surface elements: 2\n"
    "  volume elements: 1\n"
    "\nSets\n"
    "  vertex set 'nodes' (8)\n"
    "  vertex set 'corner' (1)\n"
    "  line set 'spar' (2)\n"
    "  surface set 'skin' (2)\n"
    "  volume set 'block' (1)\n"
    "  face set 'skin.front' (2)\n"
    "  face set 'skin.back' (2)\n"
    "  face set 'block.boundary' (6)\n"
    "  face set 'panels' (2)\n"
    "\nModel\n"
    "  material 'steel'\n"
    "  shell property 'skin_2mm'\n"
    "  solid property 'solid'\n"
    "  beam property 'tube'\n"
    "  shell structure 'wing_skin': surface set 'skin' (2)\n"
    "  solid structure 'fitting': volume set 'block' (1)\n"
    "  beam structure 'main_spar': line set 'spar' (2)\n"
    "  boundary 'wing_panels': face set 'panels' (2)\n"
    "  constraint 'root': 2 entries\n"
    "  multi point constraint 'rbe'\n"
    "  force 'tip_load': 1 entries\n"
    "  pressure 'lift': 1 entries\n"
    "  gravity 'gravity': 0, 0, -9810\n"
    "\nTasks: 0\n";

class CheckMode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shelltest::WriteSampleProject(folder_ / "sample.tarvolen"));
        sample_ = ReadFile(folder_ / "sample.tarvolen");
    }
    TempFolder folder_;
    std::string sample_;
};

TEST_F(CheckMode, ASampleProjectPassesAndItsReportIsWrittenCharacterForCharacter) {
    // GTK takes its own options out of the command line; this one makes any
    // warning of the toolkit end the program.
    const ProgramRun run = RunTarvolen(
        folder_, {"--g-fatal-warnings", "--check", "sample.tarvolen", "--log", "check.log", "--save", "saved.tarvolen"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(ToolkitWarned(run.errors)) << run.errors;
    const std::string log = ReadFile(folder_ / "check.log");
    EXPECT_TRUE(log.ends_with(std::string("\n") + kSampleReport + "\nLog: 0 warnings, 0 errors\nResult: OK\n"))
        << log;
    const std::string lines = Unstamped(log);
    EXPECT_TRUE(lines.starts_with("Log initialized\nCreated 3D Viewer: 3D View 1\nChecking sample.tarvolen\n"))
        << lines;
    EXPECT_NE(lines.find("\nProject opened: sample.tarvolen (8 nodes, 2 surface, 1 volume elements)\n"
                         "Saved saved.tarvolen\n"),
              std::string::npos)
        << lines;
    // The original stays. The sample's current page has no view, so the
    // opened project got a 3D view, which the saved file holds; checking the
    // saved file and saving it again gives the same bytes (views included).
    EXPECT_EQ(ReadFile(folder_ / "sample.tarvolen"), sample_);
    const std::string saved = ReadFile(folder_ / "saved.tarvolen");
    EXPECT_NE(saved.find("V3D"), std::string::npos);
    const ProgramRun again = RunTarvolen(folder_, {"--check", "saved.tarvolen", "--log", "again.log", "--save", "resaved.tarvolen"});
    EXPECT_EQ(again.exitCode, 0) << ReadFile(folder_ / "again.log");
    EXPECT_EQ(ReadFile(folder_ / "resaved.tarvolen"), saved);
    // A check writes no settings.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "home/config/Tarvolen"));
}

TEST_F(CheckMode, AProjectNotFoundGivesTheEmptyProjectsReportAndFails) {
    const ProgramRun run = RunTarvolen(folder_, {"--check", "missing.tarvolen", "--log", "check.log", "--save", "new.tarvolen"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string log = ReadFile(folder_ / "check.log");
    EXPECT_NE(Unstamped(log).find("Checking missing.tarvolen\nERROR: Project not found: missing.tarvolen\n"
                                  "Saved new.tarvolen\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("\n" + EmptyProjectReport("missing.tarvolen") + "\nLog: 0 warnings, 1 errors\nResult: FAILED\n"))
        << log;
    // The empty project is saved to a new file.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "new.tarvolen"));
}

TEST_F(CheckMode, ADamagedProjectFailsAndIsNotSavedOverAnyExistingFile) {
    ASSERT_TRUE(shelltest::WriteDamagedProject(folder_ / "sample.tarvolen", folder_ / "damaged.tarvolen"));
    const std::string damaged = ReadFile(folder_ / "damaged.tarvolen");
    for (const std::string& target : {std::string("damaged.tarvolen"), std::string("sample.tarvolen")}) {
        SCOPED_TRACE(target);
        const ProgramRun run = RunTarvolen(folder_, {"--check", "damaged.tarvolen", "--log", "check.log", "--save", target});
        EXPECT_EQ(run.exitCode, 1);
        const std::string log = ReadFile(folder_ / "check.log");
        EXPECT_NE(log.find("ERROR: The project file is damaged"), std::string::npos) << log;
        EXPECT_NE(log.find("ERROR: Could not save the project to " + target +
                           ": the project was not opened whole, and the file there is kept as it is"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(log.ends_with("Result: FAILED\n"));
    }
    EXPECT_EQ(ReadFile(folder_ / "damaged.tarvolen"), damaged);
    EXPECT_EQ(ReadFile(folder_ / "sample.tarvolen"), sample_);
}

// Any damage counts: a byte changed after the save (the checksum tells) or
// only a task's stored results that disagree. The check fails and --save
// leaves the file as it is.
TEST_F(CheckMode, AChangedByteOrADamagedStoredResultFailsTheCheckAndIsNeverSavedOver) {
    // A byte in the middle of the parameter chunk (the first chunk).
    std::string changed = sample_;
    ASSERT_EQ(changed.substr(16, 4), "PARM");
    std::int64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::int64_t{static_cast<unsigned char>(changed[24 + i])} << (8 * i);
    ASSERT_GT(length, 16);
    changed[32 + static_cast<std::size_t>(length) / 2] ^= 0x01;
    WriteFile(folder_ / "changed.tarvolen", changed);
    // The same change with the version set back to 1 and the checksum's tag
    // one byte off, so that the file would pass for one without a checksum.
    std::string setBack = changed;
    ASSERT_EQ(setBack[4], 2);
    setBack[4] = 1;
    const std::size_t sumAt = setBack.size() - 24;
    ASSERT_EQ(setBack.substr(sumAt, 4), "CSUM");
    setBack[sumAt + 3] = 'm';
    WriteFile(folder_ / "set-back.tarvolen", setBack);

    // A project whose only damage is a stored table with a value missing.
    {
        sample::Project s;
        sample::Build(s, [](const std::string&) {});
        std::erase_if(s.operations.operations, [](const auto& op) { return op->name == "rib"; });
        s.operations.current = static_cast<int>(s.operations.operations.size()) - 1;
        std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 0);
        auto table = std::make_shared<TableResult>();
        table->title = "Reactions";
        table->columnLabels = {"Fx", "Fy"};
        table->rowLabels = {"LC1"};
        table->values = {1};
        task->Results().tables.push_back(table);
        task->outOfDate = false;
        s.project->tasks.push_back(task);
        ASSERT_TRUE(SaveProject(folder_ / "results.tarvolen", s.pages, s.layoutText, *s.project, s.Trees(), true));
        s.project->tasks.clear();
    }
    for (const char* name : {"set-back.tarvolen", "changed.tarvolen", "results.tarvolen"}) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(folder_ / name);
        const ProgramRun run = RunTarvolen(folder_, {"--check", name, "--log", "check.log", "--save", name});
        EXPECT_EQ(run.exitCode, 1);
        const std::string log = ReadFile(folder_ / "check.log");
        EXPECT_NE(log.find("ERROR: Could not save the project to " + std::string(name) +
                           ": the project was not opened whole, and the file there is kept as it is"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(log.ends_with("Result: FAILED\n")) << log;
        EXPECT_EQ(ReadFile(folder_ / name), before);
        if (std::string(name) == "set-back.tarvolen") {
            EXPECT_NE(log.find("ERROR: The project file is damaged at byte " + std::to_string(sumAt) +
                               ": a chunk 'CSUm', which no file of format version 1 holds."),
                      std::string::npos)
                << log;
        }
    }
    EXPECT_NE(ReadFile(folder_ / "check.log").find("WARNING: Task 'static': the stored table 'Reactions' was dropped"),
              std::string::npos);
}

// --run on a project whose opening logged an error (a mesh operation that
// fails in the replay): no task runs, the log says why, and the report marks
// the stored results as not re-run.
TEST_F(CheckMode, RunAfterAnErrorOnOpeningSaysWhyNoTaskRan) {
    {
        sample::Project s;
        sample::Build(s, [](const std::string&) {});
        for (const auto& op : s.operations.operations)
            if (auto* rib = dynamic_cast<MeshItemExtrudeLineElementSet*>(op.get())) rib->inputSet = 9999;
        std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 0);
        auto table = std::make_shared<TableResult>();
        table->title = "Reactions";
        table->columnLabels = {"Fx", "Fy"};
        table->rowLabels = {"LC1"};
        table->values = {1, 2};
        task->Results().tables.push_back(table);
        task->outOfDate = false;
        s.project->tasks.push_back(task);
        ASSERT_TRUE(SaveProject(folder_ / "failing.tarvolen", s.pages, s.layoutText, *s.project, s.Trees(), true));
        s.project->tasks.clear();
    }
    const ProgramRun run = RunTarvolen(folder_, {"--check", "failing.tarvolen", "--run", "--log", "check.log"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string log = Unstamped(ReadFile(folder_ / "check.log"));
    const std::size_t error = log.find("ERROR: Line set not found (entity ID 9999)");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_NE(log.find("\nNo task was run: 1 error was logged before the runs\n", error), std::string::npos) << log;
    EXPECT_EQ(log.find("Running static"), std::string::npos) << log;
    EXPECT_NE(log.find("\n  'static': 0 deformations, 0 field, 0 mesh, 0 curve, 0 3D curve, 0 band, 1 table results "
                       "(stored, not re-run)\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("Result: FAILED\n")) << log;
}

// A project saved with every Model item as its insert made it (nothing chosen
// yet) passes the check: it was read whole, without a warning.
TEST_F(CheckMode, AProjectOfItemsNotCompleteYetPassesTheCheck) {
    sample::Project s;
    s.project->Mesh().library.reset(Lattisor::CreateLattisor());
    for (int command = 6073; command <= 6085; ++command)
        ASSERT_NE(InsertModelItem(command, s.items, *s.project, [](const std::string&) {}), nullptr);
    ASSERT_TRUE(SaveProject(folder_ / "new.tarvolen", s.pages, s.layoutText, *s.project, s.Trees(), true));
    const ProgramRun run =
        RunTarvolen(folder_, {"--check", "new.tarvolen", "--log", "check.log", "--save", "new.tarvolen"});
    const std::string log = ReadFile(folder_ / "check.log");
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
    // Read whole, it may be saved over its own file.
    EXPECT_NE(log.find("Saved new.tarvolen\n"), std::string::npos) << log;
}

TEST_F(CheckMode, AFileThatIsNoProjectFailsTheCheck) {
    WriteFile(folder_ / "wing.msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
    WriteFile(folder_ / "fake.tarvolen", "not a project at all");
    struct Case {
        std::string file, error;
    } cases[] = {
        {"wing.msh", "ERROR: Not an Tarvolen project (.tarvolen): wing.msh"},
        {"fake.tarvolen", "ERROR: Failed to open project fake.tarvolen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunTarvolen(folder_, {"--check", c.file, "--log", "check.log"});
        EXPECT_EQ(run.exitCode, 1);
        const std::string log = ReadFile(folder_ / "check.log");
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 1 errors\nResult: FAILED\n")) << log;
    }
}

TEST_F(CheckMode, CommandLinesThatAreRefusedEndWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string logFile;     // the log file the run may write ("" none)
        std::string logContent;  // what it holds afterwards, stamps taken off
    } cases[] = {
        {{"--check", "--run", "--log", "check.log"}, "check.log", "ERROR: --check needs a project and --log <file>\n"},
        {{"--check", "--log", "check.log", "--bogus", "sample.tarvolen"}, "check.log", "ERROR: Unknown option --bogus\n"},
        {{"--check", "--bogus", "--log", "check.log", "sample.tarvolen"}, "check.log", ""},
        {{"--check", "sample.tarvolen", "--log", "check.log", "--export", "deck.dat"}, "check.log",
         "ERROR: --export is only used with --check, without --import, and writes an Abaqus (.inp), Nastran (.bdf) or "
         "Gmsh (.msh) file\n"},
        // --log takes the next argument: a project there would be wiped.
        {{"--check", "--log", "sample.tarvolen"}, "", ""},
        {{"--check", "sample.tarvolen", "--log", "sample.tarvolen"}, "", ""},
        {{"--check", "sample.tarvolen", "--log", "missing/folder/check.log"}, "", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        std::filesystem::remove(folder_ / "check.log");
        const ProgramRun run = RunTarvolen(folder_, c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_FALSE(ToolkitWarned(run.errors)) << run.errors;
        if (c.logFile.empty() || c.logContent.empty())
            EXPECT_FALSE(std::filesystem::exists(folder_ / "check.log"));
        else
            EXPECT_EQ(Unstamped(ReadFile(folder_ / c.logFile)), c.logContent);
        EXPECT_EQ(ReadFile(folder_ / "sample.tarvolen"), sample_);
    }
}

// With no display the toolkit cannot start (the check mode builds its main
// window too): the run says so on standard error and in its log file and
// fails the check, instead of an unexplained exit code 255 and no log.
TEST_F(CheckMode, WithoutADisplayTheCheckFailsAndSaysWhy) {
    const ProgramRun run = RunTarvolen(folder_, {"--check", "sample.tarvolen", "--log", "check.log"}, nullptr, false);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("Tarvolen: No display to open windows on (DISPLAY is not set)"), std::string::npos)
        << run.errors;
    EXPECT_EQ(Unstamped(ReadFile(folder_ / "check.log")),
              "ERROR: No display to open windows on (DISPLAY is not set): Tarvolen builds its main window even in "
              "check mode, hidden; run it on a virtual display (Xvfb)\n");
    EXPECT_EQ(ReadFile(folder_ / "sample.tarvolen"), sample_);
}

TEST_F(CheckMode, ExportWritesTheModelInEachFormatAndKeepsTheFileWhenItFails) {
    // The sample has no task: the Nastran file holds every structure, the
    // Abaqus export (which writes a task's analysis) is refused.
    struct Case {
        const char* file;
        const char* logged;  // the log's line about the export
        const char* begins;  // the file's first line; null: no file
        const char* holds;   // a line the export must hold
    } cases[] = {
        {"out.bdf", "] Exported the structures to out.bdf\n", "$ Bulk data exported by Tarvolen", "\nCQUAD4  "},
        {"out.MSH", "] Exported the mesh to out.MSH\n", "$MeshFormat", "\n$PhysicalNames\n"},
        {"out.inp", "] ERROR: No enabled task to export to out.inp\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            RunTarvolen(folder_, {"--check", "sample.tarvolen", "--log", "check.log", "--export", c.file});
        const std::string log = ReadFile(folder_ / "check.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.begins) {
            const std::string text = ReadFile(folder_ / c.file);
            EXPECT_EQ(text.rfind(c.begins, 0), 0u) << c.file << "\n" << text;
            EXPECT_NE(text.find(c.holds), std::string::npos) << c.file << "\n" << text;
        } else {
            EXPECT_EQ(run.exitCode, 1) << log;
            EXPECT_FALSE(std::filesystem::exists(folder_ / c.file));
        }
        EXPECT_FALSE(std::filesystem::exists(folder_ / (std::string(c.file) + ".exporting")));
        EXPECT_EQ(ReadFile(folder_ / "sample.tarvolen"), sample_);
    }
    // A project that could not be read exports nothing: the old file stays.
    WriteFile(folder_ / "keep.bdf", "old\n");
    const ProgramRun run = RunTarvolen(folder_, {"--check", "missing.tarvolen", "--log", "check.log", "--export", "keep.bdf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(folder_ / "keep.bdf"), "old\n");
    EXPECT_NE(ReadFile(folder_ / "check.log").find("ERROR: Not exported to keep.bdf: the project was not read whole"),
              std::string::npos);
}

TEST_F(CheckMode, PathsOutsideAsciiSurviveALocaleThatIsNotUtf8) {
    const std::string project = "r\xC3\xA9sultat.tarvolen", log = "journal \xC3\xA9t\xC3\xA9.log";
    std::filesystem::copy_file(folder_ / "sample.tarvolen", folder_ / project);
    const ProgramRun run = RunTarvolen(folder_, {"--check", project, "--log", log}, "C");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string text = ReadFile(folder_ / log);
    EXPECT_NE(text.find("] Checking " + project + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nProject: " + project + "\n"), std::string::npos) << text;
}

TEST_F(CheckMode, AnImportCheckReadsTheFileAndDescribesItWithoutAProject) {
    WriteFile(folder_ / "plate.msh",
              "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$PhysicalNames\n1\n2 1 \"skin\"\n$EndPhysicalNames\n"
              "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n$EndNodes\n"
              "$Elements\n1\n1 3 2 1 1 1 2 3 4\n$EndElements\n");
    ProgramRun run = RunTarvolen(folder_, {"--check", "--import", "plate.msh", "--log", "check.log"});
    EXPECT_EQ(run.exitCode, 0);
    std::string log = ReadFile(folder_ / "check.log");
    EXPECT_NE(log.find("] Checking plate.msh\n\nTarvolen import check report\nFile: plate.msh\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\nSets\n  surface set 'skin' (1)\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;

    run = RunTarvolen(folder_, {"--check", "--import", "missing.msh", "--log", "check.log"});
    EXPECT_EQ(run.exitCode, 1);
    log = ReadFile(folder_ / "check.log");
    EXPECT_NE(log.find("] ERROR: File not found: missing.msh\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("Result: FAILED\n")) << log;
}

// Repeated and undefined IDs fail the import check with the card and line
// named, in both model readers.
TEST_F(CheckMode, AnImportCheckNamesRepeatedAndUndefinedIds) {
    WriteFile(folder_ / "twice.inp",
              "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n3, 2, 2, 0\n"
              "*ELEMENT, TYPE=S4R, ELSET=A\n1, 1, 2, 3, 4\n*ELEMENT, TYPE=B31, ELSET=B\n1, 1, 2, 3, 4, 1, 2\n");
    WriteFile(folder_ / "pids.bdf",
              "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\nMAT1,1,70000.,,0.3\nPSHELL,1,1,1.\n"
              "CTRIA3,1,-1,1,2,3\nCTRIA3,2,9,1,2,3\n");
    const struct {
        const char* file;
        std::vector<std::string> lines;
        const char* counts;
    } cases[] = {
        {"twice.inp",
         {"] ERROR: *NODE 3 on line 6 is defined again with other coordinates (first on line 4)\n",
          "] ERROR: *ELEMENT 1 on line 10 is defined again differently (first on line 8)\n",
          "] WARNING: *ELEMENT, TYPE=B31 element 1 on line 10 gives 6 node IDs; the type has 2"},
         "\nLog: 1 warnings, 2 errors\nResult: FAILED\n"},
        {"pids.bdf",
         {"] ERROR: Element card CTRIA3 on line 6 has invalid property ID: -1\n",
          "] WARNING: 1 element(s) have no property (the first: CTRIA3 2 on line 7 names property 9, which no "
          "PSHELL card of the deck defines)"},
         "\nLog: 1 warnings, 1 errors\nResult: FAILED\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunTarvolen(folder_, {"--check", "--import", c.file, "--log", "check.log"});
        const std::string log = ReadFile(folder_ / "check.log");
        EXPECT_EQ(run.exitCode, 1) << log;
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_TRUE(log.ends_with(c.counts)) << log;
    }
}

TEST_F(CheckMode, AnImportCheckReadsNastranBulkData) {
    // gmsh's free-field style with an executive and case control section: the
    // section is not read, so a deck of supported cards passes.
    const std::string bulk =
        "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,1.,1.,0.\nGRID,4,,0.,1.,0.\n"
        "GRID,5,,0.,0.,1.\nGRID,6,,1.,0.,1.\nGRID,7,,1.,1.,1.\nGRID,8,,0.,1.,1.\n"
        "CHEXA,1,1,1,2,3,4,5,6,+E1\n+E1,7,8\nMAT1,1,70000.,,0.3\nPSOLID,1,1\n";
    WriteFile(folder_ / "block.bdf", "SOL 101\nCEND\nSUBCASE 1\n  LOAD = 1\nBEGIN BULK\n" + bulk + "ENDDATA\nGARBAGE\n");
    ProgramRun run = RunTarvolen(folder_, {"--check", "--import", "block.bdf", "--log", "check.log"});
    std::string log = ReadFile(folder_ / "check.log");
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("Tarvolen import check report\nFile: block.bdf\n"), std::string::npos) << log;
    EXPECT_NE(log.find("volume set 'PID_1' (1)"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;

    // An unsupported card is one warning, and the check fails.
    WriteFile(folder_ / "loaded.nas", bulk + "FORCE,1,7,,1.,0.,0.,-1.\n");
    run = RunTarvolen(folder_, {"--check", "--import", "loaded.nas", "--log", "check.log"});
    log = ReadFile(folder_ / "check.log");
    EXPECT_EQ(run.exitCode, 1) << log;
    EXPECT_NE(log.find("] WARNING: Unrecognized or unsupported card keyword 'FORCE' on line 13 (skipping)\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("\nLog: 1 warnings, 0 errors\nResult: FAILED\n")) << log;
}

TEST(CheckModeExample, TheBundledExampleProjectPasses) {
    TempFolder folder;
    const ProgramRun run = RunTarvolen(folder, {"--check", TARVOLEN_EXAMPLE_PROJECT, "--log", "check.log"});
    EXPECT_EQ(run.exitCode, 0) << ReadFile(folder / "check.log");
    EXPECT_TRUE(ReadFile(folder / "check.log").ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n"));
}

TEST(CheckModeExample, RunSolvesTheExamplesTaskBetweenBeamAndPlateTheory) {
    TempFolder folder;
    const ProgramRun run =
        RunTarvolen(folder, {"--check", TARVOLEN_EXAMPLE_PROJECT, "--run", "--log", "check.log"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("Running linear_static_1\nlinear_static_1: Starting run...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nlinear_static_1: Run finished.\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;

    // The plate (200 x 50 x 2, E = 70000, nu = 0.3) under 100 N at its tip
    // bends between a beam (P L^3 / 3 E I) and a plate in cylindrical bending
    // (the same times 1 - nu^2).
    const std::string key = "field 'Displacement Magnitude': 1 cases, 0 to ";
    const std::size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    const double tip = std::stod(log.substr(at + key.size()));
    const double beam = 100.0 * 200.0 * 200.0 * 200.0 / (3.0 * 70000.0 * 50.0 * 8.0 / 12.0);
    EXPECT_GT(tip, beam * (1.0 - 0.3 * 0.3));
    EXPECT_LT(tip, beam);
}

// The project a check saved (--save), read back as the program reads it.
struct SavedProject {
    explicit SavedProject(const std::string& path) {
        std::string layout;
        ReportPageList pages;
        LoadReport report;
        read = LoadProject(path, layout, pages, project, {{&operations, &groups}, &items}, {}, &report);
    }
    // The values of the row labelled `row` of the first table titled `table`
    // among the tasks' results; empty when there is none.
    std::vector<double> TableRow(const std::string& table, const std::string& row) const {
        for (const auto& task : project.tasks)
            for (const auto& t : task ? task->Results().tables : std::vector<std::shared_ptr<TableResult>>{}) {
                if (!t || t->title != table) continue;
                const std::size_t columns = t->columnLabels.size();
                for (std::size_t i = 0; i < t->rowLabels.size(); ++i)
                    if (t->rowLabels[i] == row && columns * (i + 1) <= t->values.size())
                        return {t->values.begin() + static_cast<std::ptrdiff_t>(columns * i),
                                t->values.begin() + static_cast<std::ptrdiff_t>(columns * (i + 1))};
            }
        return {};
    }
    std::shared_ptr<MeshResult> Mesh(const std::string& name) const {
        for (const auto& task : project.tasks)
            for (const auto& m : task ? task->Results().meshResults : std::vector<std::shared_ptr<MeshResult>>{})
                if (m && m->name == name) return m;
        return nullptr;
    }

    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    ProjectData project;
    bool read = false;
};

// Every line of a project check report is one the report's format has: a
// reader that follows the format meets no other line. Rows below a table's
// line only for the stress extremes; points only in the curve data.
std::vector<std::string> LinesOutsideTheReportFormat(const std::string& report) {
    const std::string N = R"((-?[0-9.]+(e[-+][0-9]+)?|-?inf|-?nan))";
    const std::string set = R"(('.*' \([0-9]+\)|missing set \(id -?[0-9]+\)))";
    const std::vector<std::string> patterns = {
        "Tarvolen check report", "Project: .+", "", "Mesh operations: [0-9]+", "  [0-9]+\\. .*",
        "       (vertex|line|surface|volume|face) set " + set, "       unknown output", "Mesh",
        "  vertices: [0-9]+", "  line elements: [0-9]+", "  surface elements: [0-9]+", "  volume elements: [0-9]+",
        "Sets", "  (vertex|line|surface|volume|face) set '.*' \\([0-9]+\\)", "Model",
        "  material '.*'(: orthotropic( " + N + "){9})?", "  (shell|solid|beam) property '.*'",
        "  shell structure '.*': surface set " + set + "(, reference direction .*)?",
        "  solid structure '.*': volume set " + set + "(, material axis 1 .*)?",
        "  beam structure '.*': line set " + set + "(, material angle .*)?", "  boundary '.*': face set " + set,
        "  constraint '.*': [0-9]+ entries", "  multi point constraint '.*'", "  force '.*': [0-9]+ entries",
        "  pressure '.*': [0-9]+ entries", "  gravity '.*': " + N + ", " + N + ", " + N, "Tasks: [0-9]+",
        "  '.*'( \\(disabled\\))?: no results( \\(its last run (failed|stopped)\\))?",
        "  '.*'( \\(disabled\\))?: [0-9]+ deformations, [0-9]+ field, [0-9]+ mesh, [0-9]+ curve, [0-9]+ 3D curve, "
        "[0-9]+ band, [0-9]+ table results( \\(partial: the run was stopped or failed\\))?"
        "( \\(its last run (failed|stopped)\\))?( \\(stored, not re-run\\))?",
        "      drawn thick: [0-9]+ shells, [0-9]+ beams", "      field '.*': [0-9]+ cases, " + N + " to " + N,
        "        element minima: " + N + " to " + N, "        at the stress points: " + N + " to " + N,
        "        averaged at the nodes: " + N + " to " + N,
        "      curve '.*': [0-9]+ points(, first " + N + ", last " + N + ", " + N + " to " + N + ")?",
        "      table '.*': [0-9]+ rows, [0-9]+ columns", "Curve data", "  '.*' / '.*': [0-9]+ points",
        "Log: [0-9]+ warnings, [0-9]+ errors"};
    std::vector<std::regex> grammar;
    for (const std::string& p : patterns) grammar.emplace_back(p);
    const std::regex row("        .*:( " + N + ")*"), point("    " + N + " " + N);
    const std::regex stressTable("      table '.*Stress Extremes': [0-9]+ rows, [0-9]+ columns");
    std::vector<std::string> strange;
    bool inRows = false, inCurveData = false;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line == "Curve data") inCurveData = true;
        if (line.starts_with("Log: ")) inCurveData = false;
        if ((inRows && std::regex_match(line, row)) || (inCurveData && std::regex_match(line, point))) continue;
        inRows = std::regex_match(line, stressTable);
        if (std::none_of(grammar.begin(), grammar.end(), [&](const std::regex& r) { return std::regex_match(line, r); }))
            strange.push_back(line);
    }
    return strange;
}

// The bundled wing box: its linear static, natural frequencies and linear
// buckling tasks and the steady flow and angle-of-attack sweep over its upper
// skin all run, and the report lists their answers.
TEST(CheckModeExample, RunSolvesTheWingBoxsStructuralAndAerodynamicTasks) {
    TempFolder folder;
    const ProgramRun run = RunTarvolen(
        folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--run", "--log", "check.log", "--save", "saved.tarvolen"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    // The report has exactly the lines its format gives: the tables of the
    // modal, buckling and aerodynamic tasks show their size only, and the
    // wake no line of its own.
    const std::size_t report = log.find("\nTarvolen check report\n");
    ASSERT_NE(report, std::string::npos) << log;
    const std::string text = log.substr(report + 1, log.rfind("Result: ") - report - 1);
    EXPECT_EQ(LinesOutsideTheReportFormat(text), std::vector<std::string>{}) << text;
    EXPECT_EQ(text.find("      mesh '"), std::string::npos) << text;
    const SavedProject stored(folder / "saved.tarvolen");
    ASSERT_TRUE(stored.read);
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
    for (const char* task : {"linear_static_1", "natural_frequencies_1", "linear_buckling_1",
                             "aerodynamics_steady_state_1", "aerodynamics_aoa_sweep_1"})
        EXPECT_NE(log.find(std::string("\n") + task + ": Run finished.\n"), std::string::npos) << task << "\n" << log;
    EXPECT_NE(log.find("field 'Displacement Magnitude': 2 cases, 0 to "), std::string::npos) << log;
    EXPECT_NE(log.find("table 'Modal Spectrum Table': 6 rows, 1 columns\n"), std::string::npos) << log;
    EXPECT_NE(log.find("table 'Buckling Eigenvalue Table': 3 rows, 1 columns\n"), std::string::npos) << log;

    // The listed eigenvalues: positive and ascending in each table.
    auto rows = [&](const std::string& table, int count) {
        std::vector<double> values;
        for (int m = 1; m <= count; ++m) {
            const std::vector<double> row = stored.TableRow(table, "Mode " + std::to_string(m));
            if (row.empty()) break;
            values.push_back(row[0]);
        }
        return values;
    };
    for (const auto& [table, count] : {std::pair{"Modal Spectrum Table", 6}, {"Buckling Eigenvalue Table", 3}}) {
        const std::vector<double> values = rows(table, count);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(count)) << table << "\n" << log;
        EXPECT_GT(values[0], 0.0) << table;
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << table;
    }
    // The halves are clamped apart at the centre rib and mirror each other:
    // every eigenvalue comes twice, a symmetric and an antisymmetric mode.
    // The frequencies are those of CalculiX with quadratic shells (S8R, S6)
    // on the example's mesh split 2 x 2 (40.75, 65.21 and 68.86 Hz, from
    // validation/wing_box/ccx_static.py --frequencies on the check's
    // export), within 2.5 %.
    const std::vector<double> frequencies = rows("Modal Spectrum Table", 6);
    const std::vector<double> factors = rows("Buckling Eigenvalue Table", 3);
    ASSERT_EQ(frequencies.size(), 6u);
    ASSERT_EQ(factors.size(), 3u);
    const double calculix[] = {40.75, 65.21, 68.86};
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(frequencies[2 * m + 1], frequencies[2 * m], 1e-5 * frequencies[2 * m]) << "pair " << m;
        EXPECT_NEAR(frequencies[2 * m], calculix[m], 0.025 * calculix[m]) << "pair " << m;
    }
    EXPECT_NEAR(factors[1], factors[0], 1e-5 * factors[0]) << "the first buckling factor twice";

    // The skin of both halves is a flat plate of aspect ratio 8 (span 4000,
    // chord 500 mm). Its lift at 5 deg is that of a vortex lattice of the
    // same layout (10 by 120 rings, the trailing-edge ring shed as a
    // semi-infinite horseshoe) written in NumPy (numpy_lattice of
    // validation/aero/test_trefftz_induced_drag.py): normal force
    // coefficient 0.40176, its lift CN cos 5 deg; within 1 % (the panel
    // method's wake is finite). The half alone, flown without its mirror
    // image as the example once was, gives 0.3185 on that lattice (the image
    // adds 26 %).
    // The sweep's slope: Helmbold's 2 pi A / (2 + sqrt(A^2 + 4)) per rad, a
    // little above that of a rectangular planform, within 8 %. The lift force is
    // q S CL at 50 m/s in air of 1.225 kg/m^3 (q = 1.53125e-3 N/mm^2,
    // S = 2e6 mm^2).
    const double helmbold = 2.0 * fixtures::kPi * 8.0 / (2.0 + std::sqrt(68.0)) * fixtures::kPi / 180.0;
    const double lattice = 0.40176 * std::cos(5.0 * fixtures::kPi / 180.0);
    const std::vector<double> coefficients = stored.TableRow("Force/Moment Coefficients", "Total");
    const std::vector<double> forces = stored.TableRow("Forces & Moments", "Total");
    ASSERT_EQ(coefficients.size(), 9u) << log;
    ASSERT_EQ(forces.size(), 9u) << log;
    EXPECT_NEAR(coefficients[2], lattice, 0.01 * lattice) << "CL at 5 deg";
    EXPECT_NEAR(forces[2], 1.53125e-3 * 2.0e6 * coefficients[2], 1e-4 * forces[2]) << "lift in N";
    EXPECT_NEAR(coefficients[6], 0.0, 1e-6) << "no rolling moment on the symmetric wing";
    const std::vector<double> trefftz = stored.TableRow("Trefftz Plane Coefficients", "Total");
    ASSERT_EQ(trefftz.size(), 3u) << log;
    const double cl = trefftz[0], cdi = trefftz[1];
    EXPECT_NEAR(cdi, cl * cl / (fixtures::kPi * 8.0), 0.08 * cdi) << "induced drag of a nearly elliptic loading";

    // The wake behind the skin's 120 trailing-edge panels.
    const std::shared_ptr<MeshResult> wake = stored.Mesh("Wake Strength");
    ASSERT_TRUE(wake);
    ASSERT_FALSE(wake->values.empty());
    // Both halves lift upwards: the strength is of one sign over the whole
    // span, though the mirrored half's edges are numbered the other way.
    const auto [weakest, strongest] = std::minmax_element(wake->values.begin(), wake->values.end());
    EXPECT_TRUE(*weakest > 0.0f || *strongest < 0.0f) << *weakest << " to " << *strongest;

    const std::string key = "  'aerodynamics_aoa_sweep_1' / 'CZ (Aero) [Total]': 7 points\n";
    const std::size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream points(log.substr(at + key.size()));
    std::vector<double> alpha(7), lift(7);
    for (int i = 0; i < 7; ++i) points >> alpha[i] >> lift[i];
    EXPECT_EQ(alpha.front(), -4.0);
    EXPECT_EQ(alpha.back(), 8.0);
    EXPECT_NEAR((lift[6] - lift[0]) / 12.0, helmbold, 0.08 * helmbold) << "slope per deg";
}

TEST(CheckModeAerodynamics, RunGivesThePanelMethodsLiftAndTheSweepsLiftCurve) {
    TempFolder folder;
    const bool saved = fixtures::SaveWingProject(folder / "wing.tarvolen", [](ProjectData& project) {
        auto steady = std::dynamic_pointer_cast<TasksItemAss>(InsertTask(6021, project, {}, {}));
        const std::vector<std::int32_t> taken{steady ? steady->id : 0};
        auto sweep = std::dynamic_pointer_cast<TasksItemAsw>(InsertTask(6023, project, {}, taken));
        ASSERT_TRUE(steady && sweep);
        for (TasksItem* t : {static_cast<TasksItem*>(steady.get()), static_cast<TasksItem*>(sweep.get())}) {
            t->selection.selectedBoundaries = {1};
            t->refSpan = 6000.0f;
            t->refArea = 6.0e6f;
            t->refMac = 1000.0f;
        }
        steady->angleOfAttack = 5.0f;
        steady->requestForces.store(true);
        steady->requestTrefftzForces.store(true);
        sweep->sweepStartAngle = -2.0f;
        sweep->sweepEndAngle = 6.0f;
        sweep->sweepIncrement = 2.0f;
    });
    ASSERT_TRUE(saved);
    const ProgramRun run = RunTarvolen(folder, {"--check", "wing.tarvolen", "--run", "--log", "check.log", "--save", "saved.tarvolen"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    const SavedProject stored(folder / "saved.tarvolen");
    ASSERT_TRUE(stored.read);
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("\naerodynamics_steady_state_1: Run finished.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\naerodynamics_aoa_sweep_1: Run finished.\n"), std::string::npos) << log;

    // The library itself on the same panels and flow.
    fixtures::WingProject wing;
    VORAN::IVoran* ref = VORAN::Create();
    ASSERT_NE(ref, nullptr);
    ref->storeNodes(static_cast<int>(wing.coords.size() / 3), wing.coords.data());
    for (const auto& q : wing.quads) ref->addBodyPanel(0, q.data(), 1);
    ref->setDensity(1.225e-12f);
    ref->setRefPressure(0.101325f);
    ref->setSpan(6000.0f);
    ref->setArea(6.0e6f);
    ref->setMac(1000.0f);
    ref->addCaseInAeroCs(50000.0f, 5.0f * 0.017453292f, 0.0f);
    ref->setCalculationRequests(1 | 2 | 64 | 128);
    ASSERT_EQ(ref->runSteadyStateAnalysis(), 0);
    const std::vector<double> forces = stored.TableRow("Forces & Moments", "Total");
    ASSERT_EQ(forces.size(), 9u) << log;
    EXPECT_NEAR(forces[2], ref->getAeroForce(0, 2, -1), 1e-6 * std::fabs(ref->getAeroForce(0, 2, -1))) << "lift";
    EXPECT_NEAR(forces[0], ref->getAeroForce(0, 0, -1), 1e-6 * std::fabs(ref->getAeroForce(0, 2, -1))) << "drag";
    if (ref->getWakeRequest()) {
        const std::vector<double> trefftz = stored.TableRow("Trefftz Plane Forces", "Total");
        ASSERT_EQ(trefftz.size(), 3u) << log;
        EXPECT_NEAR(trefftz[0], ref->getTrefftzForce(0, 2, -1), 1e-6 * std::fabs(ref->getTrefftzForce(0, 2, -1)));
        EXPECT_NEAR(trefftz[1], ref->getTrefftzForce(0, 0, -1), 1e-6 * std::fabs(ref->getTrefftzForce(0, 0, -1)))
            << "induced drag";
    }
    VORAN::Delete(ref);

    // The sweep's lift curve: linear, with Helmbold's slope for aspect ratio
    // 6 (2 pi A / (2 + sqrt(A^2 + 4)) per rad).
    const std::string key = "  'aerodynamics_aoa_sweep_1' / 'CZ (Aero) [Total]': 5 points\n";
    const std::size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream points(log.substr(at + key.size()));
    std::vector<double> alpha(5), cl(5);
    for (int i = 0; i < 5; ++i) points >> alpha[i] >> cl[i];
    const double slope = (cl[4] - cl[0]) / ((alpha[4] - alpha[0]) * fixtures::kPi / 180.0);
    const double helmbold = 2.0 * fixtures::kPi * 6.0 / (2.0 + std::sqrt(40.0));
    EXPECT_NEAR(slope, helmbold, 0.08 * helmbold);
    // Linear up to the sin a cos a of lift on a plate whose wake leaves along
    // its chord: within 1 % of the largest lift over this range.
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(cl[i], cl[0] + (cl[4] - cl[0]) * (alpha[i] - alpha[0]) / (alpha[4] - alpha[0]), 1e-2 * cl[4]);
    EXPECT_NEAR(cl[1], 0.0, 1e-6) << "no lift at 0 deg";
}

// The points of a curve in the report's curve data.
std::vector<std::pair<double, double>> ReportCurve(const std::string& log, const std::string& task,
                                                   const std::string& curve) {
    std::vector<std::pair<double, double>> points;
    const std::string key = "  '" + task + "' / '" + curve + "': ";
    const std::size_t at = log.find(key);
    if (at == std::string::npos) return points;
    std::istringstream in(log.substr(at + key.size()));
    std::size_t count = 0;
    in >> count;
    in.ignore(1000, '\n');
    for (std::size_t i = 0; i < count; ++i) {
        double x = 0.0, y = 0.0;
        if (!(in >> x >> y)) break;
        points.emplace_back(x, y);
    }
    return points;
}

// The transient aeroelastic task of a cantilevered plate wing that flutters
// at about 14 m/s on its 6 chord panels (a chord-bending mode): set going at
// 10 m/s its lift swings less and less, at 36 m/s more and more; the report
// lists its time frames and curves.
TEST(CheckModeAeroelasticity, RunGivesTheTransientLiftOfAWingBelowAndAboveItsFlutterSpeed) {
    TempFolder folder;
    fixtures::TransientWing wing;
    ASSERT_TRUE(wing.ok);
    std::vector<std::int32_t> taken;
    std::vector<std::string> names;
    for (const float speed : {10000.0f, 36000.0f}) {
        auto task = std::dynamic_pointer_cast<TasksItemAtr>(InsertTask(6025, wing.project, names, taken));
        ASSERT_TRUE(task);
        taken.push_back(task->id);
        names.push_back(task->name);
        wing.Select(*task);
        task->airspeed = speed;
        task->angleOfAttack = 1.0f;
        task->startFromEquilibrium = false;
        task->structuralDamping = 0.0;
        task->requestForces.store(true);
        task->requestWakeStrength.store(true);
    }
    ASSERT_TRUE(wing.Save(folder / "wing.tarvolen"));
    const ProgramRun run = RunTarvolen(folder, {"--check", "wing.tarvolen", "--run", "--log", "check.log"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(log.ends_with("\nResult: OK\n")) << log;
    for (const char* name : {"aeroelasticity_transient_1", "aeroelasticity_transient_2"}) {
        EXPECT_NE(log.find(std::string("\n") + name + ": Run finished.\n"), std::string::npos) << name << "\n" << log;
        EXPECT_NE(log.find(std::string("\n") + name + ": Transient response complete: 200 steps, 21 frames recorded\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(log.find("      field 'Displacement Magnitude': 21 cases, 0 to "), std::string::npos) << log;
    EXPECT_NE(log.find("      field 'Manometer Pressure': 21 cases, "), std::string::npos) << log;
    // The swing of the lift over its first and its last half second.
    auto swing = [](const std::vector<std::pair<double, double>>& curve, double from, double to) {
        double low = 1e300, high = -1e300;
        for (const auto& [t, y] : curve)
            if (t >= from && t <= to) low = std::min(low, y), high = std::max(high, y);
        return high - low;
    };
    const auto below = ReportCurve(log, "aeroelasticity_transient_1", "FZ (Aero)");
    const auto above = ReportCurve(log, "aeroelasticity_transient_2", "FZ (Aero)");
    ASSERT_EQ(below.size(), 201u) << log;
    ASSERT_EQ(above.size(), 201u) << log;
    EXPECT_LT(swing(below, 1.5, 2.0), 0.5 * swing(below, 0.05, 0.55));
    EXPECT_GT(swing(above, 1.5, 2.0), 2.0 * swing(above, 0.05, 0.55));
}

// The static aeroelastic task through check mode: the flat wing as a plate
// of shells clamped along its middle chord, loaded by the panel method's
// pressure at 2 degrees; the report lists the lift, the displacements and the
// stress extremes.
TEST(CheckModeAeroelasticity, RunLoadsThePlateWithThePanelPressures) {
    TempFolder folder;
    const bool saved = fixtures::SaveWingProject(folder / "wing.tarvolen", [](ProjectData& project) {
        EXPECT_TRUE(project.materials.Put(10, MaterialDef{"aluminium", 70000.0, 0.3, 2.7e-9}));
        EXPECT_TRUE(project.shellProperties.Put(11, ShellPropertyDef{"plate", 10, 20.0}));
        ShellStructureDef plate;
        plate.name = "plate";
        plate.shellPropertyId = 11;
        plate.surfaceSetId = FindSetIdByName(std::as_const(project).Mesh().surfaceSets, "wing");
        EXPECT_GE(plate.surfaceSetId, 0);
        EXPECT_TRUE(project.shellStructures.Put(12, std::move(plate)));
        // The middle chord (span station 12 of 24; vertex IDs from 1).
        ConstraintDef clamp{"middle", {}};
        for (int i = 0; i <= fixtures::WingProject::kNx; ++i)
            clamp.rows.push_back({TargetKind::Node, 12 * (fixtures::WingProject::kNx + 1) + i + 1, 63});
        EXPECT_TRUE(project.constraints.Put(13, std::move(clamp)));
        auto task = InsertTask(6024, project, {}, {});
        ASSERT_TRUE(task);
        task->selection.selectedBoundaries = {1};
        task->selection.selectedShellStructures = {12};
        task->selection.selectedConstraints = {13};
        task->refSpan = 6000.0f;
        task->refArea = 6.0e6f;
        task->refMac = 1000.0f;
        task->angleOfAttack = 2.0f;
        static_cast<AerodynamicTask&>(*task).requestForces.store(true);
    });
    ASSERT_TRUE(saved);
    const ProgramRun run = RunTarvolen(folder, {"--check", "wing.tarvolen", "--run", "--log", "check.log", "--save", "saved.tarvolen"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    const SavedProject stored(folder / "saved.tarvolen");
    ASSERT_TRUE(stored.read);
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
    EXPECT_NE(log.find("\naeroelasticity_static_1: Run finished.\n"), std::string::npos) << log;
    const std::vector<double> forces = stored.TableRow("Forces & Moments", "Total");
    ASSERT_EQ(forces.size(), 9u) << log;
    EXPECT_GT(forces[2], 0.0) << "lift";
    EXPECT_NE(log.find("field 'Displacement Magnitude': 1 cases, 0 to "), std::string::npos) << log;
    EXPECT_NE(log.find("field 'Pressure Coefficient': 1 cases"), std::string::npos) << log;
    EXPECT_NE(log.find("field 'Manometer Pressure': 1 cases"), std::string::npos) << log;
    EXPECT_NE(log.find("table 'Stress Extremes'"), std::string::npos) << log;
}

// The bundled wing box's flutter task through check mode: its log names the
// divergence and flutter points and the report lists the task's points,
// modes and curves. With its structural damping of 0.02 the box diverges
// first, in its first bending pair near 341 m/s, and its skin panels'
// modes 23/24 flutter just above, near 348 m/s at 101 Hz: this build's
// figures, which the lattice refined twice moves by about 1 % and halved
// wake rows not at all.
TEST(CheckModeExample, RunFindsTheWingBoxsFlutterPoint) {
    TempFolder folder;
    const ProgramRun run =
        RunTarvolen(folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--run", "--log", "check.log", "--save", "saved.tarvolen"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    const SavedProject stored(folder / "saved.tarvolen");
    ASSERT_TRUE(stored.read);
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("\naeroelasticity_flutter_1: Run finished.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\naeroelasticity_flutter_1: Flutter at airspeed "), std::string::npos) << log;
    EXPECT_NE(log.find("\naeroelasticity_flutter_1: Divergence at airspeed "), std::string::npos) << log;
    EXPECT_NE(log.find("table 'Flutter Points': "), std::string::npos) << log;
    // The table's rows are numbered in airspeed order, each named by its kind.
    int firstDivergence = 0, firstFlutter = 0;
    std::vector<double> divergence, flutter;
    for (int q = 1; q <= 60 && (firstDivergence == 0 || firstFlutter == 0); ++q) {
        if (firstDivergence == 0 && !(divergence = stored.TableRow("Flutter Points", "Divergence " + std::to_string(q))).empty())
            firstDivergence = q;
        if (firstFlutter == 0 && !(flutter = stored.TableRow("Flutter Points", "Flutter " + std::to_string(q))).empty())
            firstFlutter = q;
    }
    ASSERT_EQ(divergence.size(), 5u) << log;
    ASSERT_EQ(flutter.size(), 5u) << log;
    EXPECT_LT(firstDivergence, firstFlutter) << "the box diverges before it flutters";
    EXPECT_NEAR(divergence[0], 341300.0, 1000.0) << log;
    EXPECT_EQ(divergence[1], 0.0) << "a divergence does not oscillate";
    EXPECT_LE(divergence[2], 2.0) << "the first bending pair";
    // Refined within its 5 m/s step (347.8 m/s interpolated on the grid alone).
    EXPECT_NE(log.find(" flutter points refined by p-k solutions within their steps of the airspeeds"),
              std::string::npos) << log;
    EXPECT_NEAR(flutter[0], 347000.0, 300.0) << log;
    EXPECT_NEAR(flutter[1], 100.6, 0.5) << "a flutter point oscillates";
    EXPECT_TRUE(flutter[2] == 23.0 || flutter[2] == 24.0) << "the skin panels' pair, mode " << flutter[2];
    EXPECT_NE(log.find("curve 'Damping g - Mode 1 ("), std::string::npos) << log;
    EXPECT_NE(log.find("curve 'Frequency [Hz] - Mode 1 ("), std::string::npos) << log;
    // Every root of the steady forces in range is a divergence point of a
    // p-k branch (none found by the steady forces alone), and the example
    // warns of nothing.
    EXPECT_EQ(log.find("The steady forces diverge at airspeed"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
}

// The tasks' result counts of a check report ("  '<task>': ... results").
std::vector<std::string> TaskResultLines(const std::string& log) {
    std::vector<std::string> lines;
    const std::size_t tasks = log.find("\nTasks: ");
    if (tasks == std::string::npos) return lines;
    std::istringstream in(log.substr(tasks + 1));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("  '", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(CheckModeAerodynamics, ResultsSavedAfterARunComeBackWithTheProject) {
    TempFolder folder;
    const bool saved = fixtures::SaveWingProject(folder / "wing.tarvolen", [](ProjectData& project) {
        auto steady = std::dynamic_pointer_cast<TasksItemAss>(InsertTask(6021, project, {}, {}));
        ASSERT_TRUE(steady);
        steady->selection.selectedBoundaries = {1};
        steady->angleOfAttack = 5.0f;
        // A cut across the chord at a third of the half span.
        PlaneCutRequest cut;
        cut.name = "Section";
        cut.origin[1] = 1000.0f;
        cut.boundaryIds = {1};
        steady->planeCutRequests.push_back(cut);
    });
    ASSERT_TRUE(saved);
    const ProgramRun run =
        RunTarvolen(folder, {"--check", "wing.tarvolen", "--run", "--save", "solved.tarvolen", "--log", "run.log"});
    const std::string ran = Unstamped(ReadFile(folder / "run.log"));
    ASSERT_EQ(run.exitCode, 0) << ran;
    const std::vector<std::string> counts = TaskResultLines(ran);
    ASSERT_EQ(counts.size(), 1u) << ran;
    EXPECT_NE(counts[0].find(", 1 3D curve,"), std::string::npos) << counts[0];
    EXPECT_EQ(counts[0].find("no results"), std::string::npos);

    // Read back without running: the same results, and nothing ran.
    const ProgramRun check = RunTarvolen(folder, {"--check", "solved.tarvolen", "--log", "check.log"});
    const std::string checked = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(check.exitCode, 0) << checked;
    EXPECT_EQ(TaskResultLines(checked), counts) << checked;
    EXPECT_EQ(checked.find("Run finished."), std::string::npos);
}

}  // namespace

#include "WingBoxModel.h"
#include "items/ModelItemEditing.h"
#include "tasks/TaskCommands.h"

namespace {

// ---- The wing box's exports read and solved by other programs ----------------------

// Runs CalculiX on a copy of an exported input file to which only print
// requests were added (every node's displacement at the end of every step,
// through a node set of all nodes): the analysis is the file's as written.
// Returns the text of the job's .dat file; empty when ccx failed.
std::string RunCalculix(const TempFolder& folder, const std::string& inp, const std::string& job) {
    std::istringstream lines(ReadFile(folder / inp));
    std::vector<std::string> nodes;
    std::string out, line;
    bool inNodes = false, setWritten = false;
    while (std::getline(lines, line)) {
        if (line.rfind("*", 0) == 0) {
            const std::string keyword = line.substr(0, line.find(','));
            inNodes = keyword == "*NODE";
            if (line.rfind("*STEP", 0) == 0 && !setWritten) {
                out += "*NSET, NSET=PRINTED_NODES\n";
                for (std::size_t i = 0; i < nodes.size(); ++i) out += nodes[i] + (i % 10 == 9 ? ",\n" : ", ");
                out += "\n";
                setWritten = true;
            }
            if (line == "*END STEP") out += "*NODE PRINT, NSET=PRINTED_NODES\nU\n";
        } else if (inNodes && !line.empty()) {
            nodes.push_back(line.substr(0, line.find(',')));
        }
        out += line + "\n";
    }
    WriteFile(folder / (job + ".inp"), out);
    const std::string command = "cd '" + folder.Path() + "' && ccx " + job + " > " + job + ".out 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(folder / (job + ".dat"));
}

// The largest displacement magnitude of each displacement block of a ccx .dat
// file (one per step).
std::vector<double> LargestDisplacements(const std::string& dat) {
    std::vector<double> largest;
    std::istringstream lines(dat);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("displacements (vx,vy,vz)") != std::string::npos) {
            largest.push_back(0.0);
            continue;
        }
        std::istringstream fields(line);
        long node = 0;
        double u[3];
        if (!largest.empty() && fields >> node >> u[0] >> u[1] >> u[2])
            largest.back() = std::max(largest.back(), std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
    }
    return largest;
}

// The frequencies (cycles per time) of ccx's eigenvalue output.
std::vector<double> Frequencies(const std::string& dat) {
    std::vector<double> frequencies;
    const std::size_t at = dat.find("E I G E N V A L U E   O U T P U T");
    if (at == std::string::npos) return frequencies;
    std::istringstream lines(dat.substr(at));
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int mode = 0;
        double eigenvalue = 0, radians = 0, cycles = 0;
        if (fields >> mode >> eigenvalue >> radians >> cycles) {
            table = true;
            frequencies.push_back(cycles);
        } else if (table) {
            break;
        }
    }
    return frequencies;
}

// The number after "to " on the report line that begins with what.
double ReportUpperValue(const std::string& log, const std::string& what) {
    const std::size_t at = log.find(what);
    if (at == std::string::npos) return -1.0;
    const std::size_t to = log.find(" to ", at);
    return to == std::string::npos ? -1.0 : std::stod(log.substr(to + 4));
}

// The wing box's check-mode export, its first enabled task being the linear
// static one with two load cases (a lift force on the ribs, the box's own
// weight): CalculiX solves the file as written, each case on its own, and
// its displacements are those of the check's run.
TEST(CheckModeWingBoxExport, CalculixSolvesTheStaticInputFileAsTheCheckRunSolvesIt) {
    TempFolder folder;
    const ProgramRun run =
        RunTarvolen(folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--run", "--log", "check.log", "--export", "wb.inp"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("\nExported linear_static_1 to wb.inp\n"), std::string::npos) << log;
    const std::string inp = ReadFile(folder / "wb.inp");
    for (const char* line : {"*STEP, NAME=\"lift\"\n*STATIC\n*BOUNDARY\n", "*STEP, NAME=\"1g\"\n*STATIC\n*CLOAD, OP=NEW\n",
                             "ALL_ELEMENTS, GRAV, 9810, 0, 0, -1\n"})
        EXPECT_NE(inp.find(line), std::string::npos) << line;

    const std::vector<double> largest = LargestDisplacements(RunCalculix(folder, "wb.inp", "wb_ccx"));
    ASSERT_EQ(largest.size(), 2u) << ReadFile(folder / "wb_ccx.out");
    // The lift moves the box most; its weight a tenth of that. Shell
    // formulations differ: within 1 %.
    const double reported = ReportUpperValue(log, "field 'Displacement Magnitude': 2 cases, ");
    ASSERT_GT(reported, 0.0) << log;
    EXPECT_NEAR(std::max(largest[0], largest[1]), reported, 0.01 * reported);
    EXPECT_GT(largest[0], 5.0 * largest[1]);
    EXPECT_GT(largest[1], 0.0);
}

// With the natural frequencies task first among the enabled ones, the file
// asks for the task's six modes (not the solver's default of 20), and
// CalculiX solves it as written: six positive frequencies, ascending.
TEST(CheckModeWingBoxExport, ANaturalFrequenciesTaskExportsItsModeCountAndCalculixSolvesIt) {
    TempFolder folder;
    {
        wing_box::Document d;
        const auto quiet = [](const std::string&) {};
        wing_box::Build(d, quiet);
        ASSERT_TRUE(wing_box::AddModelAndTasks(d, quiet));
        for (const auto& task : d.project->tasks) task->enabled = task->name == "natural_frequencies_1";
        std::string error;
        ASSERT_TRUE(SaveProject(folder / "modes.tarvolen", d.pages, d.layoutText, *d.project, d.Trees(), false, &error))
            << error;
    }
    const ProgramRun run = RunTarvolen(folder, {"--check", "modes.tarvolen", "--log", "check.log", "--export", "modes.inp"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_NE(log.find("\nExported natural_frequencies_1 to modes.inp\n"), std::string::npos) << log;
    EXPECT_NE(ReadFile(folder / "modes.inp").find("*FREQUENCY, EIGENSOLVER=LANCZOS\n6, , \n"), std::string::npos);

    const std::vector<double> frequencies = Frequencies(RunCalculix(folder, "modes.inp", "modes_ccx"));
    ASSERT_EQ(frequencies.size(), 6u) << ReadFile(folder / "modes_ccx.out");
    EXPECT_GT(frequencies.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(frequencies.begin(), frequencies.end()));
}

// The wing box saved with its root clamp deleted (as the model tree deletes
// it, the tasks' selections following): a free structure, whose natural
// frequencies task runs in check mode. Six rigid-body modes below 1 % of the
// first elastic one, then the elastic modes; the halves' own modes, which
// the clamp at the centre rib does not reach, at the clamped box's 65.21 and
// 68.86 Hz of CalculiX with quadratic shells on the mesh split 2 x 2, within
// 2.5 % (as the clamped run above).
TEST(CheckModeExample, RunSolvesTheFreeWingBoxsNaturalFrequencies) {
    TempFolder folder;
    {
        wing_box::Document d;
        const auto quiet = [](const std::string&) {};
        wing_box::Build(d, quiet);
        ASSERT_TRUE(wing_box::AddModelAndTasks(d, quiet));
        ProjectData& project = *d.project;
        project.AddModelListener([&](const ModelEvent& event) { ApplyModelEventToTasks(project, event); });
        const auto clamp = std::find_if(d.items.begin(), d.items.end(), [](const auto& i) { return i->name == "root_clamp"; });
        ASSERT_NE(clamp, d.items.end());
        ASSERT_TRUE(RemoveModelItem(d.items, clamp->get(), project));
        for (const auto& task : project.tasks) {
            task->enabled = task->name == "natural_frequencies_1";
            if (task->enabled) {
                EXPECT_TRUE(task->selection.selectedConstraints.empty());
                static_cast<TasksItemNfa&>(*task).numModes = 12;
            }
        }
        std::string error;
        ASSERT_TRUE(SaveProject(folder / "free.tarvolen", d.pages, d.layoutText, project, d.Trees(), false, &error))
            << error;
    }
    const ProgramRun run =
        RunTarvolen(folder, {"--check", "free.tarvolen", "--run", "--log", "check.log", "--save", "saved.tarvolen"});
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
    EXPECT_NE(log.find("\nnatural_frequencies_1: Run finished.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("table 'Modal Spectrum Table': 12 rows, 1 columns\n"), std::string::npos) << log;
    const SavedProject stored(folder / "saved.tarvolen");
    ASSERT_TRUE(stored.read);
    std::vector<double> hz;
    for (int m = 1; m <= 12; ++m) {
        const std::vector<double> row = stored.TableRow("Modal Spectrum Table", "Mode " + std::to_string(m));
        ASSERT_FALSE(row.empty()) << "mode " << m;
        hz.push_back(row[0]);
    }
    for (int m = 0; m < 6; ++m) EXPECT_LT(std::fabs(hz[m]), 0.01 * hz[6]) << "mode " << m + 1;
    EXPECT_TRUE(std::is_sorted(hz.begin() + 6, hz.end()));
    for (const double calculix : {65.21, 68.86}) {
        const auto nearest = std::min_element(hz.begin() + 6, hz.end(), [&](double a, double b) {
            return std::fabs(a - calculix) < std::fabs(b - calculix);
        });
        EXPECT_NEAR(*nearest, calculix, 0.025 * calculix);
    }
}

// Under an address-space limit that leaves the wing box refined to 95 000
// shells too little for its eigenvalue factorization, the modal run fails
// with its need and the check ends (its frame closed, every task joined) with
// its verdict instead of ending the program. At 2.5 GiB the need is refused
// before any numeric work; at 3.25 GiB the factorization's estimate fits and
// the numeric work meets the limit, where the system's BLAS, mapping a work
// buffer for a thread, retried the mapping for ever: the run fails all the
// same (a hang would meet the test run's timeout).
TEST(CheckModeMemory, UnderAnAddressSpaceLimitARunThatLacksMemoryFailsWithItsNeedAndTheCheckEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(wing_box::SaveRefined(folder / "refined.tarvolen", 5, {"natural_frequencies_1"}, &error)) << error;
    // Both above what the toolkit, the BLAS and the OpenMP runtime need to
    // start, below what the modal run needs beside them.
    for (const rlim_t limit : {(rlim_t{5} << 30) / 2, (rlim_t{13} << 30) / 4}) {
        SCOPED_TRACE("address space " + std::to_string(limit >> 20) + " MiB");
        std::filesystem::remove(folder / "check.log");
        const ProgramRun run = RunTarvolen(folder, {"--check", "refined.tarvolen", "--run", "--log", "check.log"},
                                           nullptr, true, limit);
        const std::string log = Unstamped(ReadFile(folder / "check.log"));
        EXPECT_EQ(run.exitCode, 1) << log << run.errors;
        EXPECT_TRUE(log.ends_with("Result: FAILED\n")) << log;
        EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
        EXPECT_NE(log.find("\nnatural_frequencies_1: ERROR: Not enough memory: the system has 561480 DOFs, its "
                           "factorization needs "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("\nnatural_frequencies_1: Run failed, see its log.\n"), std::string::npos) << log;
        // No error of another kind.
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line.find("ERROR") != std::string::npos && line.find("Not enough memory") == std::string::npos &&
                line.find("Log: ") != 0)
                ADD_FAILURE() << line;
    }
}

// The wing box's Run All in check mode with OpenMP threads of 1 GiB of stack
// each (OMP_STACKSIZE), four allowed, under an address-space limit of
// 3.25 GiB that holds few or none of them beside the program: libgomp ended
// the program there (and at 2, 2.5 and 4 GiB; "Thread creation failed", exit
// code 1, the log cut off at a run); now every run goes on with the threads
// that fit and the check passes.
TEST(CheckModeMemory, UnderAnAddressSpaceLimitOpenMpThreadsThatCannotStartLeaveTheRunsToThoseThatCan) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    TempFolder folder;
    const testing_limits::ScopedVariable stack("OMP_STACKSIZE", "1G"), threads("OMP_NUM_THREADS", "4"),
        blas("OPENBLAS_NUM_THREADS", "4");
    const ProgramRun run = RunTarvolen(folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--run", "--log", "check.log"},
                                       nullptr, true, (rlim_t{13} << 30) / 4);
    const std::string log = Unstamped(ReadFile(folder / "check.log"));
    EXPECT_EQ(run.exitCode, 0) << log << run.errors;
    EXPECT_EQ(run.errors.find("Thread creation failed"), std::string::npos) << run.errors;
    EXPECT_TRUE(log.ends_with("\nLog: 0 warnings, 0 errors\nResult: OK\n")) << log;
}

// gmsh reads the Gmsh file and the Nastran file of the wing box alike: the
// same surface elements on the same nodes. (The Gmsh export's warnings, about
// face sets it cannot hold and element numbers given anew, fail the check.)
TEST(CheckModeWingBoxExport, GmshReadsTheMeshAndTheNastranFileWithTheSameNodesAndElements) {
    TempFolder folder;
    const ProgramRun mesh = RunTarvolen(folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--log", "msh.log", "--export", "wb.msh"});
    const std::string mshLog = Unstamped(ReadFile(folder / "msh.log"));
    EXPECT_EQ(mesh.exitCode, 1) << mshLog;
    EXPECT_NE(mshLog.find("\nWARNING: 30 face set(s) not written: the Gmsh format has no sets of element faces\n"),
              std::string::npos)
        << mshLog;
    EXPECT_NE(mshLog.find("\nExported the mesh to wb.msh\n"), std::string::npos) << mshLog;
    const ProgramRun bulk = RunTarvolen(folder, {"--check", TARVOLEN_WING_BOX_PROJECT, "--log", "bdf.log", "--export", "wb.bdf"});
    const std::string bdfLog = Unstamped(ReadFile(folder / "bdf.log"));
    EXPECT_EQ(bulk.exitCode, 0) << bdfLog;
    EXPECT_NE(bdfLog.find("\nExported linear_static_1 to wb.bdf\n"), std::string::npos) << bdfLog;
    const std::string bdf = ReadFile(folder / "wb.bdf");
    for (const char* line : {"SOL 101\nCEND\n", "SUBCASE 2\n  LABEL = 1g\n", "\nBEGIN BULK\n", "\nSPC1    ", "\nFORCE   ",
                             "\nGRAV    ", "\nENDDATA\n"})
        EXPECT_NE(bdf.find(line), std::string::npos) << line;

    WriteFile(folder / "counts.py",
              "import gmsh, sys\n"
              "gmsh.initialize()\n"
              "gmsh.option.setNumber('General.Terminal', 0)\n"
              "for f in sys.argv[1:]:\n"
              "    gmsh.open(f)\n"
              "    types, tags, nodes = gmsh.model.mesh.getElements(2)\n"
              "    used = set()\n"
              "    for n in nodes: used.update(n.tolist())\n"
              "    print(len(used), sum(len(t) for t in tags))\n"
              "    gmsh.clear()\n"
              "gmsh.finalize()\n");
    const std::string command = "cd '" + folder.Path() + "' && /usr/bin/python3 counts.py wb.msh wb.bdf > counts.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "counts.txt");
    // 4372 surface elements on 3960 nodes (the project's report says so).
    EXPECT_EQ(ReadFile(folder / "counts.txt"), "3960 4372\n3960 4372\n");
}

}  // namespace
