// The start-up sequence's refusals, the settings through the configuration
// file and their dialog, and the log panel's channels.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ShellTesting.h"
#include "shell/App.h"
#include "shell/AppSettings.h"
#include "shell/ConfigStore.h"
#include "shell/LogFile.h"
#include "shell/LogPanel.h"
#include "shell/LogTargets.h"
#include "shell/RecentProjects.h"
#include "shell/SettingsDialog.h"
#include "testing/GuiTesting.h"

namespace {

using shelltest::ShellWindowTest;
using testfiles::ReadFile;
using testfiles::WriteFile;

// ---- Start-up ---------------------------------------------------------------------------

class Startup : public ShellWindowTest {
protected:
    // LogFile and AppExitCode are static or global state that outlives a test, so both are put
    // back before the shared teardown runs; otherwise a refusal's code 2 would still stand when
    // the next test starts.
    void TearDown() override {
        LogFile::Close();
        AppExitCode = 0;
        ShellWindowTest::TearDown();
    }
};

// The refusal has to arrive in three places: the exit code, the message box (recorded in messages_
// by the fixture's presenter instead of being shown) and the log file named on the same command
// line.
TEST_F(Startup, ARefusedCommandLineIsShownWithTheUsageAndEndsWithCodeTwo) {
    const std::string logPath = folder_ / "run.log";
    EXPECT_FALSE(gui::StartApplication({"Tarvolen", "--log", logPath, "--bogus"}));
    EXPECT_EQ(AppExitCode, 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message,
              "Unknown option --bogus\n\nUsage: Tarvolen [--check [--run | --import]] [--log <file>] "
              "[project.tarvolen | file to import]");
    EXPECT_EQ(messages_[0].caption, "Tarvolen");
    EXPECT_TRUE(messages_[0].style & wxICON_ERROR);
    const std::string log = ReadFile(logPath);
    // Only the end is compared because the line opens with a stamp that differs on each run. The
    // newline count below then proves that the refusal was written once and nothing else was.
    EXPECT_TRUE(log.ends_with("] ERROR: Unknown option --bogus\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // A refused start must leave no window behind, since StartApplication returned false and no
    // event loop will follow to close one.
    EXPECT_TRUE(wxTopLevelWindows.empty());
}

TEST_F(Startup, ALogPathNamingAProjectIsRefusedAndTheProjectStaysAsItWas) {
    const std::string project = folder_ / "wing.tarvolen";
    WriteFile(project, "project bytes");
    EXPECT_FALSE(gui::StartApplication({"Tarvolen", "--log", project}));
    EXPECT_EQ(AppExitCode, 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].message.StartsWith("The log file cannot be a project file (.tarvolen): "));
    // Comparing the bytes shows that the path was refused before the file was opened for writing:
    // neither truncated nor appended to.
    EXPECT_EQ(ReadFile(project), "project bytes");

    // Cleared so that index 0 is the second refusal. The folder "missing" is not created, so the
    // log cannot be opened there.
    messages_.clear();
    EXPECT_FALSE(gui::StartApplication({"Tarvolen", "--log", folder_ / "missing/run.log"}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].message.StartsWith("The log file cannot be written: " +
                                                wxString::FromUTF8(folder_ / "missing/run.log")));
}

// Constructing a FileLogTarget makes it the active target and deleting it restores the one before.
// Both passes send the same records; they differ only in whether log_, the earlier target,
// receives them too.
TEST_F(Startup, TheLogFileTargetWritesEveryRecordAndPassesItOnOnlyOutsideCheckMode) {
    const std::string path = folder_ / "run.log";
    for (const bool checkMode : {false, true}) {
        SCOPED_TRACE(checkMode);
        ASSERT_TRUE(LogFile::Open(path));
        // The second pass asserts that log_ received nothing, so the first pass's records must go
        // first.
        log_->records.clear();
        // The counters run on across passes and tests, so only the differences from here are
        // checked.
        const int errors = LogFile::ErrorCount, warnings = LogFile::WarningCount;
        auto* target = new LogFile::FileLogTarget(!checkMode);
        wxLogError("cannot read %s", "wing.msh");
        wxLogWarning("two sets named 'a'");
        wxLogStatus("Opening...");
        wxLogMessage("Saved");
        gui::LogFailedAssertion("View3D.cpp", 12, "Paint", "m_context", "no context");
        delete target;  // the earlier target is active again
        LogFile::Close();
        // Two errors: the wxLogError call and the failed assertion, which is logged at error level
        // as well.
        EXPECT_EQ(LogFile::ErrorCount - errors, 2);
        EXPECT_EQ(LogFile::WarningCount - warnings, 1);
        std::string lines;
        // The '\0' turns off wxSplit's escape character, so a backslash in a line stays as it is.
        // Mid(22) cuts the stamp at the start of each line, and the empty piece after the last
        // newline is skipped.
        for (const wxString& line : wxSplit(wxString::FromUTF8(ReadFile(path)), '\n', '\0'))
            if (!line.empty()) lines += line.Mid(22).utf8_string() + "\n";
        // The wxLogStatus text is absent: status messages do not go to the file. Errors and
        // warnings carry a prefix, plain messages none.
        EXPECT_EQ(lines,
                  "ERROR: cannot read wing.msh\n"
                  "WARNING: two sets named 'a'\n"
                  "Saved\n"
                  "ERROR: Assertion failed: m_context (no context) in Paint, View3D.cpp:12\n");
        EXPECT_EQ(log_->Has(wxLOG_Error, "cannot read wing.msh"), !checkMode);
        EXPECT_EQ(log_->Has(wxLOG_Message, "Saved"), !checkMode);
        EXPECT_EQ(wxLog::GetActiveTarget(), log_);
    }
}

// ---- Settings ---------------------------------------------------------------------------

TEST_F(Startup, SettingsAndRecentProjectsRoundTripThroughTheConfigurationFile) {
    AppSettings settings;
    // 0.1f and 33.3f have no exact binary form, so the equality check below holds only if the
    // stored text keeps enough digits to give back the same float.
    settings.NodeSize = 0.1f;
    settings.ThickJoinAngle = 33.3f;
    settings.BgUseSolid = true;
    settings.BgColorG = 200;
    settings.DarkMode = false;
    settings.StressAtNodes = 2;
    RecentProjects recent;
    // The path has a UTF-8 letter and a "$USER", which wxConfig by default expands when it reads a
    // string; the entry must come back letter for letter.
    recent.Add("/home/$USER/projets/r\xC3\xA9servoir.tarvolen");
    recent.Add("/data/wing box.tarvolen");
    {
        // The block ends this store's life before the file is read below.
        const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
        settings.Save(store.get());
        recent.Save(store.get());
    }
    const std::string file = ReadFile(ConfigPath());
    EXPECT_NE(file.find("[Settings]"), std::string::npos) << file;
    EXPECT_NE(file.find("DarkMode=0"), std::string::npos) << file;
    EXPECT_NE(file.find("[RecentProjects]"), std::string::npos) << file;

    // Read back by a store that starts from the file.
    delete wxConfigBase::Set(ReadConfigFile().release());
    const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
    AppSettings read;
    read.Load(store.get());
    EXPECT_EQ(read, settings);
    RecentProjects readRecent;
    readRecent.Load(store.get());
    EXPECT_EQ(readRecent.paths, recent.paths);
    EXPECT_FALSE(StoredDarkModeForced(store.get()));
}

// Values the dialog has no entry for are moved to one it has, and GetSettings returns the moved
// value: 3 samples become 2 ("2x"), and stress mode 7 becomes 3.
TEST_F(Startup, TheSettingsDialogShowsAndReturnsTheValuesItWasGiven) {
    AppSettings stored;
    stored.AntialiasSamples = 3;
    stored.StressAtNodes = 7;
    stored.BgUseSolid = true;
    stored.BgColorR = 10;
    stored.BgColorG = 20;
    stored.BgColorB = 250;
    stored.ShowParameters = true;
    std::vector<AppSettings> applied;
    auto* dialog = new SettingsDialog(nullptr, stored, [&](const AppSettings& s) { applied.push_back(s); });
    EXPECT_EQ(dialog->GetTitle(), "Settings");
    EXPECT_EQ(dialog->AntialiasChoice()->GetStringSelection(), "2x");
    EXPECT_EQ(dialog->StressChoice()->GetStringSelection(), "Element minimum (integration points)");
    EXPECT_TRUE(dialog->ColourPicker()->IsEnabled());
    // DarkMode was not set above, so this relies on AppSettings having it on by default.
    EXPECT_TRUE(dialog->DarkModeCheck()->GetValue());

    AppSettings expected = stored;
    expected.AntialiasSamples = 2;
    expected.StressAtNodes = 3;
    EXPECT_EQ(dialog->GetSettings(), expected);

    // The built-in image disables the colour but keeps it.
    dialog->BackgroundChoice()->SetSelection(0);
    // SetSelection changes the radio box without sending an event, so the event a click would
    // cause is sent by hand; the dialog's handler is what disables the picker.
    wxCommandEvent radio(wxEVT_RADIOBOX, dialog->BackgroundChoice()->GetId());
    radio.SetEventObject(dialog->BackgroundChoice());
    dialog->BackgroundChoice()->GetEventHandler()->ProcessEvent(radio);
    EXPECT_FALSE(dialog->ColourPicker()->IsEnabled());
    // Only the flag changes in the expected value: the colour 10, 20, 250 must still be returned
    // while its picker is disabled.
    expected.BgUseSolid = false;
    EXPECT_EQ(dialog->GetSettings(), expected);

    // Apply hands the current values to the callback and leaves the dialog open, so it can still
    // be shown below.
    wxCommandEvent apply(wxEVT_BUTTON, wxID_APPLY);
    apply.SetEventObject(dialog->FindWindow(wxID_APPLY));
    dialog->FindWindow(wxID_APPLY)->GetEventHandler()->ProcessEvent(apply);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], expected);

    dialog->Show();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return dialog->IsShownOnScreen(); }));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(gui::testing::SaveScreenshot(dialog, "settings_dialog").empty());
    dialog->Destroy();

    // The lower end of the range: -4 falls back to the first stress mode, while 8 samples is a
    // valid choice and stays.
    AppSettings negative;
    negative.StressAtNodes = -4;
    negative.AntialiasSamples = 8;
    SettingsDialog second(nullptr, negative, {});
    EXPECT_EQ(second.StressChoice()->GetStringSelection(), "Extrapolated");
    EXPECT_EQ(second.AntialiasChoice()->GetStringSelection(), "8x");
    EXPECT_EQ(toolkitWarnings_, 0);
}

// ---- Log panel --------------------------------------------------------------------------

class LogPanelTest : public ShellWindowTest {
protected:
    // The base comes first, so the log capture and the temporary configuration are in place before
    // the panel is built. The frame is not deleted here: the base TearDown destroys the top-level
    // windows left, and the panel goes with its parent.
    void SetUp() override {
        ShellWindowTest::SetUp();
        frame_ = new wxFrame(nullptr, wxID_ANY, "log");
        panel_ = new LogPanel(frame_);
    }
    // What the text control displays, as opposed to ChannelText, which reads a channel's buffer
    // whether or not it is shown. The tests below compare the two.
    wxString Shown() const { return panel_->TextControl()->GetValue(); }
    // A channel's text without the stamps.
    wxString Plain(int channel) const {
        // Lines without a leading "[" are kept whole, so text with and without stamps can be
        // compared alike. Empty lines are dropped.
        wxString out;
        for (const wxString& line : wxSplit(panel_->ChannelText(channel), '\n', '\0'))
            if (!line.empty()) out += (line.StartsWith("[") ? line.Mid(22) : line) + "\n";
        return out;
    }
    wxFrame* frame_ = nullptr;
    LogPanel* panel_ = nullptr;
};

// Channel 0 is General and the task at position i has channel i + 1, so selection 2 is "Modes".
TEST_F(LogPanelTest, GeneralLinesGoToTheirBufferAndAreShownOnlyWhenGeneralIs) {
    panel_->SetTaskChannels({"Static 1", "Modes"});
    panel_->LogAppendTimestampedLine("first");
    panel_->ChannelChoice()->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, panel_->ChannelChoice()->GetId());
    choose.SetInt(2);
    panel_->ChannelChoice()->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(panel_->CurrentChannel(), 2);
    panel_->LogAppendTimestampedLine("second\nwith a second line");
    // "Modes" has no text of its own, and the General line must not leak into its view.
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Plain(0), "first\nsecond\nwith a second line\n");
    panel_->ShowChannel(0);
    EXPECT_EQ(Shown(), panel_->ChannelText(0));
}

// Batches nest: after two begins, the first EndBatch leaves one open. Lines enter the buffer at
// once; only their display waits.
TEST_F(LogPanelTest, BatchesHoldGeneralLinesBackUntilTheOutermostEnds) {
    panel_->BeginBatch();
    panel_->BeginBatch();
    panel_->LogAppendTimestampedLine("rebuilt 1");
    panel_->EndBatch();
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Plain(0), "rebuilt 1\n");
    panel_->EndBatch();
    EXPECT_EQ(Shown(), panel_->ChannelText(0));
    panel_->EndBatch();  // no batch open: nothing
    // The surplus EndBatch must not append the held text a second time.
    EXPECT_EQ(Shown(), panel_->ChannelText(0));

    // Lines pending while a task's channel is shown are dropped from the
    // pending text, not from the buffer.
    panel_->SetTaskChannels({"Static 1"});
    panel_->BeginBatch();
    panel_->LogAppendTimestampedLine("rebuilt 2");
    // The channel is switched while the batch is still open, so that EndBatch finds held General
    // text with another channel on display.
    panel_->ChannelChoice()->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, panel_->ChannelChoice()->GetId());
    panel_->ChannelChoice()->GetEventHandler()->ProcessEvent(choose);
    panel_->EndBatch();
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Plain(0), "rebuilt 1\nrebuilt 2\n");
}

TEST_F(LogPanelTest, TaskLinesAreStampedPerLineWrittenWithTheChannelNameAndErrorsCounted) {
    const std::string path = folder_ / "run.log";
    ASSERT_TRUE(LogFile::Open(path));
    const int errors = LogFile::ErrorCount;
    const int warnings = LogFile::WarningCount;
    panel_->SetTaskChannels({"Static 1", "Modes"});
    panel_->AppendTaskLine(0, "Assembling\nerror: singular\nWARNING: free nodes");
    // With two tasks only positions 0 and 1 exist. Lines for other positions are dropped, from the
    // file as well, as the comparison at the end shows.
    panel_->AppendTaskLine(5, "nowhere");
    panel_->AppendTaskLine(-2, "nowhere");
    LogFile::Close();
    EXPECT_EQ(Plain(1), "Assembling\nerror: singular\nWARNING: free nodes\n");
    EXPECT_EQ(Plain(2), "");
    // The match ignores case at least for "error:", which is counted here in lower case. The line
    // starting with "WARNING:" does not raise the warning count.
    EXPECT_EQ(LogFile::ErrorCount - errors, 1);
    EXPECT_EQ(LogFile::WarningCount - warnings, 0);
    // The compiler joins the adjacent literals without a separator, which matches the loop below:
    // it strips stamps and newlines and runs the lines together.
    const std::string file = "Static 1: Assembling" "Static 1: error: singular" "Static 1: WARNING: free nodes";
    std::string read;
    for (const wxString& line : wxSplit(wxString::FromUTF8(ReadFile(path)), '\n', '\0'))
        if (!line.empty()) read += line.Mid(22).utf8_string();
    EXPECT_EQ(read, file);
}

TEST_F(LogPanelTest, ChannelsFollowTheirPositionsAndTheShownChannelItsName) {
    panel_->SetTaskChannels({"A", "B", "C"});
    panel_->AppendTaskLine(0, "a");
    panel_->AppendTaskLine(1, "b");
    panel_->AppendTaskLine(2, "c");
    panel_->ChannelChoice()->SetSelection(3);
    wxCommandEvent choose(wxEVT_CHOICE, panel_->ChannelChoice()->GetId());
    panel_->ChannelChoice()->GetEventHandler()->ProcessEvent(choose);
    // B deleted: C's channel now shows B's old buffer, and the shown channel
    // follows the name C.
    panel_->SetTaskChannels({"A", "C"});
    // General plus the two tasks left.
    EXPECT_EQ(panel_->ChannelChoice()->GetCount(), 3u);
    EXPECT_EQ(panel_->CurrentChannel(), 2);
    EXPECT_EQ(Plain(2), "b\n");
    // The control has to be refilled from the buffer at the new position, not keep the text shown
    // when C was channel 3.
    EXPECT_EQ(Shown(), panel_->ChannelText(2));
    // The shown name is gone: back to General.
    panel_->SetTaskChannels({"A"});
    EXPECT_EQ(panel_->CurrentChannel(), 0);
    EXPECT_EQ(panel_->ChannelChoice()->GetSelection(), 0);
}

}  // namespace
