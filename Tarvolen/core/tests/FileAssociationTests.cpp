// Registration of the .tarvolen file type for the user: the texts of the
// desktop entry and the default-application list, and a registration into
// folders of the test read back by GIO, the library the desktop itself uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "shell/FileAssociation.h"

namespace {

namespace fa = file_association;

TEST(FileAssociation, TheProgramPathIsQuotedForTheExecKey) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/tarvolen/bin/Tarvolen", R"("/opt/tarvolen/bin/Tarvolen")"},
        {"/home/a b/Tarvolen", R"("/home/a b/Tarvolen")"},
        // '$', '`' and '"' take one backslash, doubled by the file's escape.
        {"/x/$HOME/`id`/\"q\"/T", R"("/x/\\$HOME/\\`id\\`/\\"q\\"/T")"},
        // A backslash becomes four; '%' is doubled.
        {"/x\\y/100%/T", R"("/x\\\\y/100%%/T")"},
        {"/x\nrm -rf/T", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fa::ExecArgument(c.path), c.exec) << c.path;
    EXPECT_EQ(fa::DesktopEntryText("/x\ny", "tarvolen"), "");
}

TEST(FileAssociation, TheDefaultApplicationIsSetAndEveryOtherLineKept) {
    struct Case {
        const char* existing;
        const char* expected;
    } cases[] = {
        {"", "[Default Applications]\napplication/x-tarvolen=tarvolen.desktop\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "application/x-tarvolen=tarvolen.desktop\n"},
        {"[Default Applications]\ntext/plain=gedit.desktop\n\n[Added Associations]\nimage/png=eog.desktop;\n",
         "[Default Applications]\ntext/plain=gedit.desktop\napplication/x-tarvolen=tarvolen.desktop\n\n"
         "[Added Associations]\nimage/png=eog.desktop;\n"},
        {"# mine\n[Default Applications]\napplication/x-tarvolen=other.desktop\ntext/plain=gedit.desktop\n",
         "# mine\n[Default Applications]\napplication/x-tarvolen=tarvolen.desktop\ntext/plain=gedit.desktop\n"},
        // A key of the same name in another group is not the default.
        {"[Added Associations]\napplication/x-tarvolen=other.desktop;\n",
         "[Added Associations]\napplication/x-tarvolen=other.desktop;\n\n[Default Applications]\n"
         "application/x-tarvolen=tarvolen.desktop\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fa::WithDefaultApplication(c.existing, fa::kMimeType, fa::kDesktopId), c.expected) << c.existing;
}

std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// The registration, read back by GIO: a .tarvolen file has the type, the type
// opens with our entry, and the entry runs the program whose path (with a
// space, a '$' and a quote in it) was registered. Registering again changes
// nothing.
TEST(FileAssociation, TheDesktopOpensProjectFilesWithTheRegisteredProgram) {
    testfiles::TempFolder folder;
    const fa::Folders folders{folder / "data", folder / "config"};
    // The desktop takes an entry only when its program exists.
    const std::string program = folder / "my apps/$Tar\"volen";
    std::filesystem::create_directories(folder / "my apps");
    testfiles::WriteFile(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(folders.config);
    testfiles::WriteFile(folders.config + "/mimeapps.list", "[Default Applications]\ntext/plain=gedit.desktop\n");

    const fa::Outcome first = fa::Register(program, folders, "PNG bytes");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.written.size(), 4u);
    const std::string list = testfiles::ReadFile(folders.config + "/mimeapps.list");
    EXPECT_NE(list.find("text/plain=gedit.desktop"), std::string::npos);

    const std::string command = "XDG_DATA_HOME='" + folders.data + "' XDG_CONFIG_HOME='" + folders.config +
                                "' XDG_DATA_DIRS=/usr/share " TARVOLEN_PYTHON " " TARVOLEN_DESKTOP_CHECK " 2>&1";
    EXPECT_EQ(Output(command), "application/x-tarvolen\ntarvolen.desktop\n" + program + "\n");

    const std::string entry = testfiles::ReadFile(folders.data + "/applications/tarvolen.desktop");
    const fa::Outcome second = fa::Register(program, folders, "PNG bytes");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(testfiles::ReadFile(folders.data + "/applications/tarvolen.desktop"), entry);
    EXPECT_EQ(testfiles::ReadFile(folders.config + "/mimeapps.list"), list);
}

TEST(FileAssociation, AFolderThatCannotBeWrittenIsReported) {
    testfiles::TempFolder folder;
    // The data folder is a file: nothing can be made below it.
    testfiles::WriteFile(folder / "data", "not a folder");
    const fa::Outcome outcome = fa::Register("/usr/bin/Tarvolen", {folder / "data", folder / "config"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("Cannot make the folder"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.written.empty());
}

}  // namespace
