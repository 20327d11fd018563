// The files a job writes: the checks of a target before anything is written,
// the file that replaces its target only when complete, and the scratch file
// that takes no name in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OutputFiles.h"
#include "SolverRun.h"

using namespace zeltosolver;
using namespace zeltosolver::testing;

namespace {

class OutputFiles : public SolverFolder {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

// Each refusal names the path and the cause.
TEST_F(OutputFiles, ProblemsNameThePathAndTheCause) {
    write("ro.res", "kept\n");
    fs::permissions(dir / "ro.res", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir / "folder.res");
    write("fine.res", "old\n");
    const std::string d = dir.string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {d + "/ro.res", d + "/ro.res is read-only: make it writable or remove it to have it replaced"},
        {d + "/folder.res", d + "/folder.res is a folder"},
        {"/sys/job.res", "no file can be created in the folder /sys of /sys/job.res: Permission denied"},
        {d + "/missing/job.res",
         "no file can be created in the folder " + d + "/missing of " + d + "/missing/job.res: No such file or directory"},
        {d + "/fine.res", ""},
        {d + "/new.res", ""},
    };
    for (const auto& [path, problem] : cases) EXPECT_EQ(outputFileProblem(path), problem) << path;
    EXPECT_EQ(read("ro.res"), "kept\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"fine.res", "folder.res", "ro.res"}));  // the probes are gone
}

// The target keeps its contents until the new file is complete; the new file
// takes the permissions of the one it replaces; a discarded file leaves no trace.
TEST_F(OutputFiles, ReplacingFileSwapsOnlyWhenComplete) {
    write("job.res", "earlier\n");
    fs::permissions(dir / "job.res", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::string target = (dir / "job.res").string();
    {
        ReplacingFile file;
        ASSERT_EQ(file.create(target), "");
        std::fputs("later\n", file.stream());
        EXPECT_EQ(read("job.res"), "earlier\n");
        file.discard();
    }
    EXPECT_EQ(read("job.res"), "earlier\n");
    EXPECT_EQ(names(), std::vector<std::string>{"job.res"});
    {
        ReplacingFile file;
        ASSERT_EQ(file.create(target), "");
        std::fputs("later\n", file.stream());
        ASSERT_EQ(file.commit(), "");
    }
    EXPECT_EQ(read("job.res"), "later\n");
    EXPECT_EQ(fs::status(dir / "job.res").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(names(), std::vector<std::string>{"job.res"});

    std::string reason;
    std::FILE* scratch = createScratchFile(target, reason);
    ASSERT_NE(scratch, nullptr) << reason;
    EXPECT_EQ(std::fputs("rows", scratch) >= 0, true);
    EXPECT_EQ(names(), std::vector<std::string>{"job.res"});
    std::fclose(scratch);
}
