// What the window tests of the shell share: a configuration store of their
// own on a temporary file, the toolkit's log records captured instead of
// shown, message boxes answered by the test, and warnings of GTK counted.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/gdicmn.h>
#include <wx/log.h>

#include "TestFiles.h"
#include "shell/MessageBoxes.h"

class MainFrame;
class wxWindow;

namespace shelltest {

// The labels of the static texts under window, in creation order.
std::vector<wxString> StaticTexts(wxWindow* window);

struct ShownMessage {
    wxString message;
    wxString caption;
    long style = 0;
};

// Records of the toolkit's log, by level.
class CapturedLog : public wxLog {
public:
    std::vector<std::pair<wxLogLevel, wxString>> records;
    bool Has(wxLogLevel level, const wxString& part) const;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override { records.emplace_back(level, text); }
};

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary configuration file's path and a fresh store reading it.
    std::string ConfigPath() const { return folder_ / "Tarvolen.conf"; }
    std::unique_ptr<wxConfigBase> ReadConfigFile() const;
    // A main frame of the given size (the toolkit's default when none), shown and settled.
    MainFrame* OpenFrame(const wxSize& size = wxDefaultSize);
    // Closes the frame as the user does and runs the events until it is gone;
    // whether it went.
    bool CloseAndWait(MainFrame* frame);
    // A file of the test folder with the given bytes; its path.
    std::string WriteTestFile(const std::string& name, const std::string& bytes) const;

    testfiles::TempFolder folder_;
    CapturedLog* log_ = nullptr;
    std::vector<ShownMessage> messages_;
    int answer_ = wxYES;  // what a question box answers
    // What a question with a Cancel button answers (save before closing:
    // No discards, so that frames the tests close never wait in a file dialog).
    int cancelAnswer_ = wxNO;
    int toolkitWarnings_ = 0;
    // What the open-file dialog answers (empty: Cancel); called when it shows.
    std::function<wxString()> openChoice_;
    int openDialogs_ = 0;  // how often it was shown

private:
    wxLog* previousLog_ = nullptr;
    gui::MessagePresenter previousPresenter_;
    gui::OpenFileChooser previousChooser_;
    std::vector<unsigned> glibHandlers_;
};

}  // namespace shelltest
