#include "shell/App.h"

#include <cstdio>
#include <cstdlib>

#include <wx/image.h>
#include <wx/log.h>

#include "shell/AppSettings.h"
#include "shell/ConfigStore.h"
#include "shell/LogFile.h"
#include "shell/LogTargets.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "shell/Platform.h"
#include "tasks/RunMemory.h"

int AppExitCode = 0;

namespace gui {

namespace {

// The program's arguments as the system gave them: file names are bytes
// (UTF-8 here), whatever the locale the toolkit converted them with.
std::vector<std::string>& RawArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

// Parses the command line and opens the log file; returns the message that
// refuses the start, or an empty text.
std::string ReadCommandLine(const std::vector<std::string>& arguments, StartupOptions& options) {
    std::string error;
    ParseCheckOptions(arguments, options, error);  // error is empty when the command line is valid
    if (!options.logPath.empty()) {
        // A log path that would wipe a project is refused before it is opened.
        const std::string refusal = RefuseLogPath(options);
        if (!refusal.empty()) return refusal;
        if (!LogFile::Open(options.logPath)) return "The log file cannot be written: " + options.logPath;
    }
    return error;
}

}  // namespace

bool StartApplication(const std::vector<std::string>& arguments) {
    MakeProcessDpiAware();
    wxInitAllImageHandlers();
    wxTheApp->SetAppName("Tarvolen");
    wxTheApp->SetVendorName("Tarvolen");
    InstallConfigStore();

    StartupOptions options;
    const std::string error = ReadCommandLine(arguments, options);
    if (!error.empty()) {
        WriteLogFileLine("ERROR: " + error);
        if (!options.checkMode)
            ShowMessage(wxString::FromUTF8(error + kUsageText), "Tarvolen", wxOK | wxICON_ERROR);
        AppExitCode = ExitCode::CommandLineError;
        return false;
    }
    SetCheckMode(options.checkMode);

    if (LogFile::OutputFile) {
        wxLog::GetActiveTarget();
        new LogFile::FileLogTarget(!options.checkMode);
    }
    if (options.checkMode) wxSetAssertHandler(LogFailedAssertion);
    RouteCoreLogToToolkit(true);

    {
        const std::unique_ptr<SettingsStore> store = CurrentSettingsStore();
        EnableDarkMode(StoredDarkModeForced(store.get()));
    }

    auto* frame = new MainFrame(options);
    if (!frame->IsReady()) {
        frame->Destroy();
        AppExitCode = ExitCode::CheckFailed;
        return false;
    }
    if (!options.checkMode) frame->Show();
    return true;
}

int RunTarvolen(int argc, char** argv) {
    LimitAllocatorArenas();
    // Failed assertions of the toolkit are ignored (check mode logs them), and
    // debug and trace records are dropped.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    RawArguments().assign(argv, argv + argc);
#if defined(__WXGTK__)
    // Without a display the toolkit's start fails unexplained: say why, on
    // standard error and in the check's log file.
    const std::string noDisplay =
        MissingDisplayMessage(RawArguments(), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "Tarvolen: %s\n", noDisplay.c_str());
        StartupOptions options;
        std::string error;
        if (ParseCheckOptions(RawArguments(), options, error) && options.checkMode && !options.logPath.empty() &&
            RefuseLogPath(options).empty() && LogFile::Open(options.logPath)) {
            WriteLogFileLine("ERROR: " + noDisplay);
            LogFile::Close();
        }
        return ExitCode::CheckFailed;
    }
#endif
    wxApp::SetInstance(new MyApp);
    const int result = wxEntry(argc, argv);
    return AppExitCode != 0 ? AppExitCode : result;
}

std::vector<std::string> ProgramArguments(const wxArrayString& converted) {
    const std::vector<std::string>& raw = RawArguments();
    if (raw.size() == converted.size()) return raw;
    // GTK took its own options (--display ...) out: the raw arguments that
    // remain, found in order by their converted form.
    std::vector<std::string> arguments;
    std::size_t next = 0;
    for (const wxString& argument : converted) {
        while (next < raw.size() && wxString(raw[next].c_str()) != argument) ++next;
        arguments.push_back(next < raw.size() ? raw[next++] : argument.utf8_string());
    }
    return arguments;
}

}  // namespace gui

bool MyApp::OnInit() { return gui::StartApplication(gui::ProgramArguments(argv.GetArguments())); }

int MyApp::OnRun() {
    const int result = wxApp::OnRun();
    return AppExitCode != 0 ? AppExitCode : result;
}

int MyApp::OnExit() {
    gui::RouteCoreLogToToolkit(false);
    LogFile::Close();
    return wxApp::OnExit();
}
