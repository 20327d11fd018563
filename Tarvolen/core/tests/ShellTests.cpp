// What the application shell decides without windows: the command line, the
// log file with its stamps and counters, the stored settings, the recent
// projects and the paths of the project commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

#include "MemorySettingsStore.h"
#include "TestFiles.h"
#include "projectfile/ProjectFile.h"
#include "shell/WindowLayout.h"
#include "shell/AppSettings.h"
#include "shell/CommandLine.h"
#include "shell/LogFile.h"
#include "shell/ProjectPaths.h"
#include "shell/RecentProjects.h"

namespace {

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

// ---- Command line --------------------------------------------------------------------

struct CommandLineCase {
    // The test puts a program name in front before parsing, as in a real argument list.
    std::vector<std::string> arguments;  // without the program name
    bool valid;
    std::string message;
    StartupOptions options;  // what was read (checked for the valid ones and a few refused ones)
};

// Fills StartupOptions by position, so the order here has to follow the order of its members.
// Three flags stand side by side: swapping two of them would still compile and only show as
// failing cases.
StartupOptions Options(std::string project, std::string log, bool check = false, bool run = false,
                       bool import = false, std::string save = {}, std::string exportPath = {}) {
    return {project, log, check, run, import, save, exportPath};
}

TEST(CommandLine, ArgumentsGiveTheirResultMessageAndOptions) {
    // Shared by the three refused --export cases: a file extension not in the list, no --check,
    // and --export together with --import.
    const std::string exportMessage =
        "--export is only used with --check, without --import, and writes an Abaqus (.inp), Nastran (.bdf) or Gmsh "
        "(.msh) file";
    // The refused cases also fix which complaint wins. Reading stops at the first bad argument, so
    // "--bogus --log x.log" leaves the log path empty while "--log x.log --bogus" keeps it. Rules
    // about combinations come after reading: "a.tarvolen b.tarvolen --run" is told about the
    // second project, not about --run without --check.
    const CommandLineCase cases[] = {
        {{}, true, "", Options("", "")},
        {{"wing.tarvolen"}, true, "", Options("wing.tarvolen", "")},
        {{"--log", "run.log", "wing.msh"}, true, "", Options("wing.msh", "run.log")},
        {{"--check", "p.tarvolen", "--log", "c.log"}, true, "", Options("p.tarvolen", "c.log", true)},
        {{"--check", "--run", "p.tarvolen", "--log", "c.log", "--save", "o.tarvolen"},
         true, "", Options("p.tarvolen", "c.log", true, true, false, "o.tarvolen")},
        {{"--check", "p.tarvolen", "--log", "c.log", "--export", "out.BDF"},
         true, "", Options("p.tarvolen", "c.log", true, false, false, "", "out.BDF")},
        {{"--check", "--import", "m.inp", "--log", "c.log"}, true, "", Options("m.inp", "c.log", true, false, true)},
        // The value options take the next argument whatever it is; a repeated
        // one replaces the earlier value, a repeated flag changes nothing.
        {{"--log", "--check"}, true, "", Options("", "--check")},
        {{"--log", "a.log", "--log", "b.log", "--check", "--check", "p.tarvolen"},
         true, "", Options("p.tarvolen", "b.log", true)},
        // A single dash is no option.
        {{"-check"}, true, "", Options("-check", "")},
        {{"--log"}, false, "--log needs a file name", Options("", "")},
        {{"--check", "--save"}, false, "--save needs a file name", Options("", "", true)},
        {{"--export"}, false, "--export needs a file name", Options("", "")},
        {{"--CHECK"}, false, "Unknown option --CHECK", Options("", "")},
        {{"--bogus", "--log", "x.log"}, false, "Unknown option --bogus", Options("", "")},
        {{"--log", "x.log", "--bogus"}, false, "Unknown option --bogus", Options("", "x.log")},
        {{"a.tarvolen", "b.tarvolen", "--run"}, false, "More than one project given: b.tarvolen",
         Options("a.tarvolen", "")},
        {{"--check", "--run"}, false, "--check needs a project and --log <file>", Options("", "", true, true)},
        {{"--check", "p.tarvolen"}, false, "--check needs a project and --log <file>", Options("p.tarvolen", "", true)},
        {{"--run"}, false, "--run is only used with --check", Options("", "", false, true)},
        {{"--check", "--import", "m.inp", "--log", "c.log", "--save", "o.tarvolen"},
         false, "--import is only used with --check, without --run and --save",
         Options("m.inp", "c.log", true, false, true, "o.tarvolen")},
        {{"--check", "--import", "--run", "m.inp", "--log", "c.log"},
         false, "--import is only used with --check, without --run and --save",
         Options("m.inp", "c.log", true, true, true)},
        {{"--import", "m.inp"}, false, "--import is only used with --check, without --run and --save",
         Options("m.inp", "", false, false, true)},
        {{"--save", "o.tarvolen"}, false, "--save is only used with --check", Options("", "", false, false, false, "o.tarvolen")},
        {{"--check", "p.tarvolen", "--log", "c.log", "--export", "deck.dat"}, false, exportMessage,
         Options("p.tarvolen", "c.log", true, false, false, "", "deck.dat")},
        {{"--export", "deck.bdf"}, false, exportMessage, Options("", "", false, false, false, "", "deck.bdf")},
        {{"--check", "--import", "m.inp", "--log", "c.log", "--export", "x.msh"}, false, exportMessage,
         Options("m.inp", "c.log", true, false, true, "", "x.msh")},
    };
    for (const CommandLineCase& c : cases) {
        std::vector<std::string> arguments{"Tarvolen"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        StartupOptions options;
        // Starts non-empty so that a valid command line, whose expected message is empty, proves
        // that the parser clears the text.
        std::string error = "left over";
        const bool valid = ParseCheckOptions(arguments, options, error);
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        // From here on the comparisons run for refused command lines as well, so a new refused
        // case must list what was read up to the error, not just its message.
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(options.projectPath, c.options.projectPath);
        EXPECT_EQ(options.logPath, c.options.logPath);
        EXPECT_EQ(options.checkMode, c.options.checkMode);
        EXPECT_EQ(options.runTasks, c.options.runTasks);
        EXPECT_EQ(options.importMode, c.options.importMode);
        EXPECT_EQ(options.savePath, c.options.savePath);
        EXPECT_EQ(options.exportPath, c.options.exportPath);
    }
}

// A start needs a display to open windows on, the check mode too: named by
// DISPLAY, WAYLAND_DISPLAY or the toolkit's --display argument.
TEST(CommandLine, AStartWithoutADisplayIsTold) {
    // An empty variable counts like an unset one. The toolkit's argument counts in both spellings,
    // "--display :1" and "--display=:1", but not as the last argument with no value behind it.
    const struct {
        std::vector<std::string> arguments;
        const char* display;
        const char* wayland;
        bool refused;
    } cases[] = {
        {{"Tarvolen", "--check", "p.tarvolen", "--log", "c.log"}, nullptr, nullptr, true},
        {{"Tarvolen", "--check", "p.tarvolen", "--log", "c.log"}, "", "", true},
        {{"Tarvolen", "--check", "p.tarvolen", "--log", "c.log"}, ":0", nullptr, false},
        {{"Tarvolen"}, nullptr, "wayland-0", false},
        {{"Tarvolen", "--display", ":1", "p.tarvolen"}, nullptr, nullptr, false},
        {{"Tarvolen", "--display=:1"}, nullptr, nullptr, false},
        {{"Tarvolen", "p.tarvolen", "--display"}, nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        // The two variables are passed in as values, so the cases do not depend on the environment
        // the tests run in.
        const std::string message = MissingDisplayMessage(c.arguments, c.display, c.wayland);
        EXPECT_EQ(!message.empty(), c.refused) << c.arguments.back() << " " << (c.display ? c.display : "null");
        if (c.refused) {
            // Searching backwards from position 0 can only match at the start, so this checks the
            // beginning of the message and leaves the rest of its wording free.
            EXPECT_EQ(message.rfind("No display to open windows on (DISPLAY is not set)", 0), 0u);
        }
    }
}

// Opening a log empties the file at its path, as a test further down shows, so the refusal has to
// come before the log is opened. RefuseLogPath is asked here without opening anything, and the
// project's bytes are compared at the end.
TEST(CommandLine, ALogPathThatWouldWipeAProjectIsRefused) {
    TempFolder folder;
    const std::string project = folder / "wing.tarvolen";
    WriteFile(project, "TARV project bytes");
    // The link ends in .log, so the check on the extension lets it through and only comparing the
    // files themselves finds the project behind it.
    const std::string link = folder / "wing.log";
    ASSERT_EQ(symlink(project.c_str(), link.c_str()), 0);
    const std::string save = folder / "saved.bin";
    const std::string other = folder / "check.log";

    // The first two cases need no project: the extension alone refuses them, in any letter case.
    // The p.bin, saved.bin and x.msh paths are not created here, so the match there has to come
    // from the paths, with "sub/.." taken out, and not from files on disk. The last case but one
    // has four different files and passes.
    struct Case {
        StartupOptions options;
        std::string message;
    } cases[] = {
        {Options("", project), "The log file cannot be a project file (.tarvolen): " + project},
        {Options("", folder / "OLD.TarVolen"), "The log file cannot be a project file (.tarvolen): " +
                                                   folder / "OLD.TarVolen"},
        {Options(project, link, true), "The log file cannot be the same file as the project: " + link},
        {Options(folder / "p.bin", folder / "sub/../p.bin", true),
         "The log file cannot be the same file as the project: " + folder / "sub/../p.bin"},
        {Options(project, save, true, false, false, save),
         "The log file cannot be the same file as the --save file: " + save},
        {Options(project, folder / "x.msh", true, false, false, "", folder / "x.msh"),
         "The log file cannot be the same file as the --export file: " + folder / "x.msh"},
        {Options(project, other, true, false, false, save, folder / "x.msh"), ""},
        {Options("", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.logPath);
        EXPECT_EQ(RefuseLogPath(c.options), c.message);
    }
    EXPECT_EQ(ReadFile(project), "TARV project bytes");
}

// ---- Log file ------------------------------------------------------------------------

class LogFileTest : public ::testing::Test {
protected:
    // Gives the log a clock that stands still, so whole lines can be compared with their stamps,
    // and remembers the counters' values, which are static and carry over from one test to the
    // next.
    void SetUp() override {
        // 2024-03-05 14:07:09 local time.
        std::tm when{};
        // Years count from 1900 and months from 0: 124 is 2024 and 2 is March.
        when.tm_year = 124;
        when.tm_mon = 2;
        when.tm_mday = 5;
        when.tm_hour = 14;
        when.tm_min = 7;
        when.tm_sec = 9;
        // Leaves it to mktime to find out whether summer time applies, so that the hour stays 14
        // in whatever time zone the tests run.
        when.tm_isdst = -1;
        const std::time_t fixed = std::mktime(&when);
        LogFile::SetClock([fixed] { return fixed; });
        errors_ = LogFile::ErrorCount;
        warnings_ = LogFile::WarningCount;
    }
    // The log is closed here, before folder_ with the file in it is destroyed. The fixed clock is
    // taken out again so that it does not reach later tests.
    void TearDown() override {
        LogFile::Close();
        LogFile::SetClock({});
    }
    // Counts since SetUp; the static counter itself may already hold errors from earlier tests.
    int NewErrors() const { return LogFile::ErrorCount - errors_; }
    int NewWarnings() const { return LogFile::WarningCount - warnings_; }

    TempFolder folder_;
    int errors_ = 0, warnings_ = 0;
};

TEST_F(LogFileTest, RoadsWriteStampedLinesAndCountErrorsAndWarnings) {
    const std::string path = folder_ / "check.log";
    ASSERT_TRUE(LogFile::Open(path));
    // Each line of a record gets its own stamp, but only the first one the ERROR: prefix, and the
    // record counts as one error.
    WriteLogRecord(LogRecordKind::Error, "cannot open\nsecond line\nthird");
    // A status record leaves no line in the file: the expected text goes straight from "third" to
    // the re-linked references.
    WriteLogRecord(LogRecordKind::Status, "Opening wing.tarvolen...");
    WriteLogRecord(LogRecordKind::Other, "re-linked 2 references");
    WriteLogRecord(LogRecordKind::Warning, "set 'a' renamed");
    // Mesh messages are counted by the word they begin with, in small or capital letters, and that
    // word stays as it was written behind "Mesh: ".
    LogMeshMessage("warning: two sets are named 'x'");
    LogMeshMessage("ERROR: operation 'rib' failed\nits sets are missing");
    LogMeshMessage("Saved 4 vertex elements");
    // A task's line is judged by its text too: "Error:" at its start counts although it is not in
    // capitals.
    WriteTaskLogLine("Static 1", "Error: matrix is singular");
    WriteTaskLogLine("Static 1", "WARNING: 3 nodes free");
    // The newline at the end is not swallowed: it gives a second, empty line with a stamp of its
    // own.
    WriteLogFileLine("Project opened: wing.tarvolen\n");
    // Goes into the file as it is, without stamps. The words in it are not counted either.
    WriteLogFileText("\nreport\nResult: OK\n");

    EXPECT_EQ(ReadFile(path),
              "[2024-03-05 14:07:09] ERROR: cannot open\n"
              "[2024-03-05 14:07:09] second line\n"
              "[2024-03-05 14:07:09] third\n"
              "[2024-03-05 14:07:09] re-linked 2 references\n"
              "[2024-03-05 14:07:09] WARNING: set 'a' renamed\n"
              "[2024-03-05 14:07:09] Mesh: warning: two sets are named 'x'\n"
              "[2024-03-05 14:07:09] Mesh: ERROR: operation 'rib' failed\n"
              "[2024-03-05 14:07:09] its sets are missing\n"
              "[2024-03-05 14:07:09] Mesh: Saved 4 vertex elements\n"
              "[2024-03-05 14:07:09] Static 1: Error: matrix is singular\n"
              "[2024-03-05 14:07:09] Static 1: WARNING: 3 nodes free\n"
              "[2024-03-05 14:07:09] Project opened: wing.tarvolen\n"
              "[2024-03-05 14:07:09] \n"
              "\nreport\nResult: OK\n");
    EXPECT_EQ(NewErrors(), 3);    // the record, the load text, the task's error line
    EXPECT_EQ(NewWarnings(), 2);  // the record and the load text; a task's warning is not counted
}

// Reads the file while the log is still open, so text left in a buffer until closing would be
// missing. This is what keeps the last lines when a run ends without closing its log.
TEST_F(LogFileTest, EveryLineIsInTheFileAsSoonAsItIsWritten) {
    const std::string path = folder_ / "check.log";
    ASSERT_TRUE(LogFile::Open(path));
    WriteLogFileLine("first");
    EXPECT_EQ(ReadFile(path), "[2024-03-05 14:07:09] first\n");
    WriteLogRecord(LogRecordKind::Error, "second");
    EXPECT_EQ(ReadFile(path), "[2024-03-05 14:07:09] first\n[2024-03-05 14:07:09] ERROR: second\n");
}

TEST_F(LogFileTest, WithoutALogFileNothingIsWrittenOrCounted) {
    // Holds because TearDown closes the log after each test of this fixture.
    ASSERT_EQ(LogFile::OutputFile, nullptr);
    // The counters move only together with the file: errors told while no log is open do not show
    // up later in the counts of a log opened afterwards.
    WriteLogRecord(LogRecordKind::Error, "lost");
    WriteLogRecord(LogRecordKind::Warning, "lost");
    LogMeshMessage("ERROR: lost");
    WriteTaskLogLine("Task", "ERROR: lost");
    EXPECT_EQ(NewErrors(), 0);
    EXPECT_EQ(NewWarnings(), 0);
}

TEST_F(LogFileTest, OpeningTruncatesAndAFolderCannotBeOpened) {
    const std::string path = folder_ / "old.log";
    WriteFile(path, "old content\n");
    ASSERT_TRUE(LogFile::Open(path));
    EXPECT_EQ(ReadFile(path), "");
    // The folders on the way are not created. After the failed opening the earlier log is no
    // longer the output either, so nothing written next would land in old.log.
    EXPECT_FALSE(LogFile::Open(folder_ / "missing/folder/x.log"));
    EXPECT_EQ(LogFile::OutputFile, nullptr);
}

// ---- Settings ------------------------------------------------------------------------

TEST(Settings, AnEmptyStoreGivesTheDefaultsAndOneKeyChangesOneMember) {
    MemorySettingsStore store;
    AppSettings settings;
    settings.Load(&store);
    const AppSettings defaults;
    EXPECT_EQ(settings, defaults);
    EXPECT_EQ(defaults.NodeSize, 3.0f);
    EXPECT_EQ(defaults.LineElementSize, 2.0f);
    EXPECT_EQ(defaults.AntialiasSamples, 0);
    EXPECT_FALSE(defaults.BgUseSolid);
    // Checks the sum of the three channels, not each one.
    EXPECT_EQ(defaults.BgColorR + defaults.BgColorG + defaults.BgColorB, 90);
    EXPECT_TRUE(defaults.DarkMode);
    EXPECT_FALSE(defaults.ShowParameters);
    EXPECT_EQ(defaults.ThickJoinAngle, 45.0f);
    EXPECT_EQ(defaults.StressAtNodes, 0);

    store.values["/Settings/NodeSize"] = "4.5";
    // Loads into the object used before; its members still hold the defaults, which is why every
    // one but NodeSize is expected to be a default.
    settings.Load(&store);
    AppSettings expected;
    expected.NodeSize = 4.5f;
    EXPECT_EQ(settings, expected);
}

// Saves an object with changed members, reads it back into a fresh one, then spoils three of the
// stored texts and loads again.
TEST(Settings, SavedValuesReadBackAndBadValuesLeaveTheMember) {
    AppSettings changed;
    changed.NodeSize = 0.1f;  // not exact in decimal: the stored text must read back to the same float
    changed.LineElementSize = 7.25f;
    changed.AntialiasSamples = 3;  // taken unchanged, also outside the choice's values
    changed.BgUseSolid = true;
    changed.BgColorR = 1;
    changed.BgColorG = 2;
    changed.BgColorB = 255;
    changed.DarkMode = false;
    changed.ShowParameters = true;
    changed.ThickJoinAngle = 12.5f;
    changed.StressAtNodes = 7;
    MemorySettingsStore store;
    changed.Save(&store);
    // One key for each of the eleven members set above; a new stored member has to be set there
    // and raises this number. The store is flushed once for the whole Save, not once per key.
    EXPECT_EQ(store.values.size(), 11u);
    EXPECT_EQ(store.flushes, 1);
    EXPECT_EQ(store.values["/Settings/BgUseSolid"], "1");
    EXPECT_EQ(store.values["/Settings/DarkMode"], "0");
    EXPECT_EQ(store.values["/Settings/LineElementSize"], "7.25");
    AppSettings read;
    read.Load(&store);
    EXPECT_EQ(read, changed);

    // A decimal comma makes the whole text bad: NodeSize keeps its default instead of becoming 4.
    // The empty text for BgUseSolid replaces the "1" saved before, so the false expected below
    // shows that it was not read as true.
    store.values["/Settings/NodeSize"] = "4,5";
    store.values["/Settings/StressAtNodes"] = "two";
    store.values["/Settings/BgUseSolid"] = "";
    AppSettings partly;
    partly.Load(&store);
    EXPECT_EQ(partly.NodeSize, AppSettings().NodeSize);
    EXPECT_EQ(partly.StressAtNodes, 0);
    EXPECT_FALSE(partly.BgUseSolid);
    // A bad value does not end the loading: the good keys are still read.
    EXPECT_EQ(partly.BgColorB, 255);

    AppSettings untouched;
    // Without a store both calls do nothing and the members stay as they are.
    untouched.Load(nullptr);
    untouched.Save(nullptr);
    EXPECT_EQ(untouched, AppSettings());
}

// With nothing stored the answer is true, in line with DarkMode's default. Once a value is stored
// it has to be exactly "1", so "2" does not count as true, and without a store the answer is
// false.
TEST(Settings, OnlyAStoredOneForcesTheDarkTheme) {
    MemorySettingsStore store;
    EXPECT_TRUE(StoredDarkModeForced(&store));
    store.values["/Settings/DarkMode"] = "0";
    EXPECT_FALSE(StoredDarkModeForced(&store));
    store.values["/Settings/DarkMode"] = "2";
    EXPECT_FALSE(StoredDarkModeForced(&store));
    store.values["/Settings/DarkMode"] = "1";
    EXPECT_TRUE(StoredDarkModeForced(&store));
    EXPECT_FALSE(StoredDarkModeForced(nullptr));
}

// ---- Recent projects -----------------------------------------------------------------

TEST(RecentProjects, MostRecentFirstWithoutDuplicatesAndAtMostThirty) {
    RecentProjects recent;
    for (int i = 1; i <= 5; ++i) recent.Add("/p/" + std::to_string(i) + ".tarvolen");
    const std::vector<std::string> five = recent.paths;
    EXPECT_EQ(five.front(), "/p/5.tarvolen");
    // Adding the path that is already in front changes nothing.
    recent.Add("/p/5.tarvolen");
    EXPECT_EQ(recent.paths, five);
    recent.Add("/p/1.tarvolen");  // the fifth moves to the front
    EXPECT_EQ(recent.paths, (std::vector<std::string>{"/p/1.tarvolen", "/p/5.tarvolen", "/p/4.tarvolen",
                                                      "/p/3.tarvolen", "/p/2.tarvolen"}));
    recent.Add("/p/1.TARVOLEN");  // letter case counts
    EXPECT_EQ(recent.paths.size(), 6u);

    RecentProjects full;
    // One more than the list holds: the 31st goes to the front and the oldest, number 1, drops
    // out, so the last one left is number 2.
    for (int i = 1; i <= 31; ++i) full.Add("/p/" + std::to_string(i) + ".tarvolen");
    ASSERT_EQ(full.paths.size(), 30u);
    EXPECT_EQ(full.paths.front(), "/p/31.tarvolen");
    EXPECT_EQ(full.paths.back(), "/p/2.tarvolen");

    MemorySettingsStore store;
    // A leftover beyond the thirty entries. Save has to clear the old keys of the list and not
    // just write over File0 to File29, yet leave the keys of other groups alone.
    store.values["/RecentProjects/File40"] = "stale";
    store.values["/Settings/NodeSize"] = "3";
    full.Save(&store);
    EXPECT_EQ(store.values.size(), 31u);  // File0 to File29 and the setting
    EXPECT_EQ(store.values["/RecentProjects/File0"], "/p/31.tarvolen");
    EXPECT_EQ(store.values["/RecentProjects/File29"], "/p/2.tarvolen");
    EXPECT_EQ(store.values.count("/RecentProjects/File30"), 0u);
    RecentProjects read;
    read.Load(&store);
    EXPECT_EQ(read.paths, full.paths);

    // Index 29 is the last of thirty entries. After its removal the last index is 28, so the same
    // call finds nothing and returns false without touching the list.
    EXPECT_TRUE(full.RemoveAt(29));
    EXPECT_FALSE(full.RemoveAt(29));
    EXPECT_EQ(full.paths.size(), 29u);
}

TEST(RecentProjects, GapsInTheStoreDoNotEndTheList) {
    MemorySettingsStore store;
    // File0 to File2 are missing, so a loader that stopped at the first missing key would find
    // nothing. The empty File5 gives no entry.
    store.values["/RecentProjects/File3"] = "/data/r\xC3\xA9sultats/aile.tarvolen";
    store.values["/RecentProjects/File5"] = "";
    // Starts with an entry to show that loading replaces the list and does not add to it.
    RecentProjects recent{{"/old.tarvolen"}};
    recent.Load(&store);
    EXPECT_EQ(recent.paths, std::vector<std::string>{"/data/r\xC3\xA9sultats/aile.tarvolen"});
    // Unlike AppSettings, which keeps its members when there is no store, the list is emptied.
    recent.Load(nullptr);
    EXPECT_TRUE(recent.paths.empty());
}

// The index counts from 0 and the label from 1. A single & in a menu label marks the key that
// picks the entry, so an & in a file name is doubled to show as one.
TEST(RecentProjects, MenuLabelsNumberTheEntriesAndShowTheFileName) {
    EXPECT_EQ(RecentProjectLabel(0, "/a/b/wing.tarvolen"), "&1  wing.tarvolen");
    EXPECT_EQ(RecentProjectLabel(9, "/a/tail.tarvolen"), "&10  tail.tarvolen");
    EXPECT_EQ(RecentProjectLabel(2, "/a/R&D.tarvolen"), "&3  R&&D.tarvolen");
}

// ---- Project paths -------------------------------------------------------------------

TEST(ProjectPaths, TheProjectExtensionIsTheLastOneInAnyLetterCase) {
    // Just the end of the file name counts: not an extension before another one, not that of a
    // folder on the way, and not the bare word without a dot.
    const std::pair<const char*, bool> cases[] = {
        {"wing.tarvolen", true},   {"/a/b/WING.TARVOLEN", true}, {"w.TarVolen", true},
        {"wing.tarvolen.bak", false}, {"wing.msh", false},      {"tarvolen", false},
        {"wing.tarvole", false},   {"", false},                 {"/a.tarvolen/b", false},
    };
    for (const auto& [path, project] : cases) EXPECT_EQ(IsProjectFilePath(path), project) << path;
    // The second argument adds the star at the end, with or without a project name.
    EXPECT_EQ(WindowTitle(""), "Tarvolen");
    EXPECT_EQ(WindowTitle("/x/y/wing.tarvolen"), "Tarvolen - wing.tarvolen");
    EXPECT_EQ(WindowTitle("", true), "Tarvolen *");
    EXPECT_EQ(WindowTitle("/x/y/wing.tarvolen", true), "Tarvolen - wing.tarvolen *");
}

TEST(ProjectPaths, SameFileSeesLinksAndOtherSpellings) {
    TempFolder folder;
    const std::string project = folder / "wing.tarvolen";
    WriteFile(project, "x");
    const std::string symbolic = folder / "link.tarvolen";
    // A hard link is a second name of equal standing, which no resolving of links leads back to
    // the first; only the identity of the file on disk shows that both are one.
    const std::string hard = folder / "hard.tarvolen";
    ASSERT_EQ(symlink(project.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(project.c_str(), hard.c_str()), 0);
    EXPECT_TRUE(SameFile(project, symbolic));
    EXPECT_TRUE(SameFile(project, hard));
    // No folder "sub" is made here, so "sub/.." has to be taken out of the path itself.
    EXPECT_TRUE(SameFile(project, folder / "sub/../wing.tarvolen"));
    EXPECT_TRUE(SameFile(folder / "new.tarvolen", folder / "./new.tarvolen"));  // neither exists
    EXPECT_FALSE(SameFile(project, folder / "other.tarvolen"));
    EXPECT_FALSE(SameFile(project, ""));

    // The copy's path is another name for the project, so comparing the two texts would miss it.
    EXPECT_TRUE(CopyWouldReplaceProject(project, symbolic));
    EXPECT_FALSE(CopyWouldReplaceProject(project, folder / "wing_without_results.tarvolen"));
    EXPECT_FALSE(CopyWouldReplaceProject("", project));  // a project never saved compares nothing
    // The proposed name is the file name without its extension, with "_without_results" added. A
    // project without a path gets neither folder nor name proposed.
    const CopyDefaults defaults = CopyWithoutResultsDefaults("/data/wing.tarvolen");
    EXPECT_EQ(defaults.folder, "/data");
    EXPECT_EQ(defaults.name, "wing_without_results");
    EXPECT_TRUE(CopyWithoutResultsDefaults("").folder.empty());
    EXPECT_TRUE(CopyWithoutResultsDefaults("").name.empty());
}

TEST(ProjectPaths, OnlyAProjectReadWholeKeepsItsPath) {
    LoadReport whole;
    whole.opened = true;
    // Also marked as opened, so the damaged blocks alone cost this project its path.
    LoadReport damaged = whole;
    damaged.damagedBlocks = 2;
    // A default report says that nothing was opened.
    const LoadReport refused;
    EXPECT_EQ(PathAfterOpen("/d/wing.tarvolen", whole), "/d/wing.tarvolen");
    // The empty path is the one a project never saved has, so a project read with losses is no
    // longer tied to the file it came from.
    EXPECT_EQ(PathAfterOpen("/d/wing.tarvolen", damaged), "");
    EXPECT_EQ(PathAfterOpen("/d/wing.tarvolen", refused), "");
}

TEST(ProjectPaths, ACheckSavesOverAnExistingFileOnlyAfterAWholeOpen) {
    TempFolder folder;
    const std::string existing = folder / "wing.tarvolen";
    WriteFile(existing, "x");
    const std::string dangling = folder / "dangling.tarvolen";
    // The link exists but the file it points to does not. A check that follows links would take
    // the path for free.
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), dangling.c_str()), 0);
    // The second argument says whether the project was opened whole. If it was, the existing file
    // may be replaced; if not, a path where nothing exists yet is still allowed, since nothing can
    // be lost there.
    EXPECT_EQ(RefuseCheckSave(existing, true), "");
    EXPECT_EQ(RefuseCheckSave(folder / "new.tarvolen", false), "");
    EXPECT_EQ(RefuseCheckSave(existing, false),
              "Could not save the project to " + existing +
                  ": the project was not opened whole, and the file there is kept as it is");
    EXPECT_NE(RefuseCheckSave(dangling, false), "");
}

}  // namespace

// ---- Main window placement --------------------------------------------------------

TEST(WindowLayout, TheStoredPlacementIsKeptOnTheDisplays) {
    // One display that fills the whole area. First start: 0.8 x 1920 = 1536 and 0.8 x 1080 = 864.
    const LayoutRect area{0, 0, 1920, 1080};
    const LayoutRect display{0, 0, 1920, 1080};
    // In the stored layouts -1, -1 stands for no position: the window is then neither moved nor
    // centred. A window too far right is pulled back to x = 1920 - 1000 - 1 = 919. Expected
    // placements read centre, move, x, y, width, height, maximize.
    struct Case {
        const char* what;
        StoredWindowLayout stored;
        WindowPlacement expected;
    } cases[] = {
        {"first start: four fifths of the display, centred", {}, {true, false, 0, 0, 1536, 864, false}},
        {"too small, no position: at least 400 by 300",
         {true, -1, -1, 300, 200, false, 350, 300},
         {false, false, 0, 0, 400, 300, false}},
        {"on screen: as stored", {true, 100, 50, 1000, 700, true, 350, 300}, {false, true, 100, 50, 1000, 700, true}},
        {"beyond the right edge: the right edge 1 pixel inside",
         {true, 1900, 100, 1000, 700, false, 350, 300},
         {false, true, 1920 - 1000 - 1, 100, 1000, 700, false}},
        {"above and left of the area: to its corner",
         {true, -1500, -900, 1000, 700, false, 350, 300},
         {false, true, 0, 0, 1000, 700, false}},
        {"larger than the displays: cut to them",
         {true, 0, 0, 4000, 3000, false, 350, 300},
         {false, true, 0, 0, 1920, 1080, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowPlacement got = PlaceMainWindow(c.stored, area, display);
        EXPECT_EQ(got.centre, c.expected.centre);
        EXPECT_EQ(got.move, c.expected.move);
        // Without a move the position is not compared; the zeros in the table only fill the
        // places.
        if (c.expected.move) {
            EXPECT_EQ(got.x, c.expected.x);
            EXPECT_EQ(got.y, c.expected.y);
        }
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.maximize, c.expected.maximize);
    }
    // No display area known: 800 by 600, centred.
    const WindowPlacement none = PlaceMainWindow({}, LayoutRect{}, LayoutRect{});
    // Four fifths of an empty rectangle would be a window without size, so fixed numbers take over
    // here.
    EXPECT_TRUE(none.centre);
    EXPECT_EQ(none.width, 800);
    EXPECT_EQ(none.height, 600);
}
