// The application object and the program's start: the start-up sequence
// (command line, log file, log targets, theme, main window), the process exit
// code that a refused start or the check mode stores, and the log file's
// closing at exit.
#pragma once

#include <string>
#include <vector>

#include <wx/app.h>

#include "shell/CommandLine.h"

// The exit code the process ends with; 0 means none is stored (the main
// loop's result is returned then). Set to 2 by a refused start, to 0 or 1 by
// the check mode.
extern int AppExitCode;

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
};

namespace gui {

// The start-up sequence of MyApp::OnInit on the given arguments (element 0 the
// program name, UTF-8): false when the start is refused (AppExitCode 2, the
// message logged to the log file when one is open and shown unless in check
// mode) or the main window cannot be built.
bool StartApplication(const std::vector<std::string>& arguments);

// The program's arguments as bytes (UTF-8), for the toolkit's converted ones
// (which lose letters outside ASCII in a locale that is not UTF-8).
std::vector<std::string> ProgramArguments(const wxArrayString& converted);

// The program: the toolkit's entry with MyApp, then the stored exit code when
// there is one (the toolkit's own code of a refused start is not ours).
int RunTarvolen(int argc, char** argv);

}  // namespace gui
