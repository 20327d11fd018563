/*
 * Checks the logger through real files in the temporary directory and through captured stdout and
 * stderr. Most loggers live in an inner block or as a temporary, so that their destructor has
 * closed the file before the next logger opens the same name or the test deletes it. Console text
 * is compared byte for byte, carriage returns included.
 */
#include "outside/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Reads in binary so that the comparison sees the exact bytes; a file that cannot be opened reads
// as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id keeps test runs going on at once apart, the name keeps the tests of one run
// apart. Nothing is created here.
fs::path tempPath(const std::string& name) {
    return fs::temp_directory_path() / ("logger_test_" + std::to_string(::getpid()) + "_" + name);
}
}  // namespace

TEST(Logger, WritesLinesToFile) {
    const fs::path path = tempPath("lines.log");
    {
        Logger log(path.string(), false, false);
        ASSERT_FALSE(log.openFailed);
        log.writeLog("first", true, "");
        log.writeLog("[###....]", false, "");  // redrawn in place: console only
        log.writeLog("[#######]", true, "");
        log.writeLogWarning("careful");
        // Errors reach stderr even though this logger is not verbose.
        testing::internal::CaptureStderr();
        log.writeLogError("broken");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: broken\n");
        testing::internal::CaptureStderr();
        EXPECT_NE(log.errorWithMessage("fatal"), 0);
        testing::internal::GetCapturedStderr();
        // Lines are flushed as they are written.
        EXPECT_EQ(readFile(path), "first\n[#######]\nWARNING: careful\nERROR: broken\nERROR: fatal\n");
    }
    fs::remove(path);
}

TEST(Logger, TruncatesOrAppends) {
    const fs::path path = tempPath("append.log");
    { Logger(path.string(), false, false).writeLog("one", true, ""); }
    { Logger(path.string(), false, true).writeLog("two", true, ""); }
    EXPECT_EQ(readFile(path), "one\ntwo\n");
    { Logger(path.string(), false, false).writeLog("three", true, ""); }
    // Without append the two earlier lines are gone, not merely overwritten at the start.
    EXPECT_EQ(readFile(path), "three\n");
    fs::remove(path);
}

TEST(Logger, VerboseEchoesToConsole) {
    const fs::path path = tempPath("verbose.log");
    {
        Logger log(path.string(), true, false);
        testing::internal::CaptureStdout();
        log.writeLog("hello", true, "");
        log.writeLog("bar 50", false, "");
        log.writeLog("bar 100", true, "");
        log.writeLogWarning("w");
        // "bar 50" leaves its line open; "bar 100" returns to its start, covers it and ends it, so
        // no extra newline comes before the warning.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\rbar 50\rbar 100\nWARNING: w\n");
    }
    fs::remove(path);
}

TEST(Logger, UnopenableFileIsReportedOnStderr) {
    // The parent folder does not exist, so creating the temporary file beside the log fails.
    const fs::path path = tempPath("missing_dir") / "job.log";
    testing::internal::CaptureStderr();
    Logger log(path.string(), false, false);
    const std::string opening = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.openFailed);
    EXPECT_NE(opening.find(path.string()), std::string::npos) << opening;
    testing::internal::CaptureStderr();
    log.writeLogError("Problem opening log file for writing");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Problem opening log file for writing\n");
    // With neither a file nor a verbose console the line goes nowhere, and the call must still
    // return normally.
    log.writeLog("lost quietly", true, "");
    EXPECT_FALSE(fs::exists(path));
}

// A new log replaces what stands at its name: a link there is replaced, its
// target untouched, and another name of an older log keeps its contents. A
// read-only log and a folder are refused, and nothing is changed.
TEST(Logger, NewLogNeverWritesThroughOtherNames) {
    const fs::path folder = tempPath("names");
    fs::create_directories(folder);
    const fs::path log = folder / "job.log";
    std::ofstream(folder / "target.txt") << "keep\n";
    fs::create_symlink("target.txt", log);
    { Logger(log.string(), false, false).writeLog("new", true, ""); }
    EXPECT_EQ(readFile(folder / "target.txt"), "keep\n");
    EXPECT_FALSE(fs::is_symlink(log));
    EXPECT_EQ(readFile(log), "new\n");

    // Both names share one file until the rename gives job.log a new one.
    fs::create_hard_link(log, folder / "copy.log");
    { Logger(log.string(), false, false).writeLog("newer", true, ""); }
    EXPECT_EQ(readFile(folder / "copy.log"), "new\n");
    EXPECT_EQ(readFile(log), "newer\n");

    // With no write bit left, the mode check alone refuses the file, even for root, whom access()
    // would let write.
    fs::permissions(log, fs::perms::owner_read);
    testing::internal::CaptureStderr();
    {
        Logger refused(log.string(), false, false);
        EXPECT_TRUE(refused.openFailed);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the file is read-only"), std::string::npos);
    EXPECT_EQ(readFile(log), "newer\n");

    testing::internal::CaptureStderr();
    {
        Logger refused(folder.string(), false, false);
        EXPECT_TRUE(refused.openFailed);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("it is a folder"), std::string::npos);
    // No temporary file is left beside the logs.
    int files = 0;
    // A leftover job.log.XXXXXX would raise the count to 4.
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3);  // target.txt, job.log, copy.log
    fs::remove_all(folder);
}
