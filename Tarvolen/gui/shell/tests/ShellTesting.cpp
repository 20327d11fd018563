#include "ShellTesting.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/fileconf.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "shell/LogTargets.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"

namespace shelltest {

namespace {
const char* const kToolkitDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "Pango", "GdkPixbuf"};

// What GTK says while it shares out sizes among its own parts when a window
// manager frames the window (the toolkit shows the window once at a size of
// almost nothing before the manager's frame is known; any notebook warns
// then): those are the toolkit's, shown in the output and not failures. On a
// display without a window manager nothing is let pass. Every other message
// is a failure: a wrong call of ours into the toolkit (a hidden window placed,
// a bad cast, a widget used after it went, a control painted before it had a
// size).
bool ToolkitSizeNegotiation(const gchar* message) {
    const char* manager = std::getenv("TARVOLEN_TEST_WM");
    if (!manager || !*manager) return false;
    static const char* const kPrefixes[] = {"gtk_distribute_natural_allocation:", "gtk_box_gadget_distribute:",
                                            "Negative content width", "Negative content height",
                                            "Drawing a gadget with negative dimensions"};
    const std::string text = message ? message : "";
    for (const char* prefix : kPrefixes)
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

void CountWarning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer counter) {
    if (ToolkitSizeNegotiation(message)) {
        fprintf(stderr, "toolkit size negotiation: %s: %s\n", domain ? domain : "", message ? message : "");
        return;
    }
    ++*static_cast<int*>(counter);
    ADD_FAILURE() << "toolkit warning: " << (domain ? domain : "") << ": " << message;
}
}  // namespace

bool CapturedLog::Has(wxLogLevel level, const wxString& part) const {
    for (const auto& [l, text] : records)
        if (l == level && text.Contains(part)) return true;
    return false;
}

void ShellWindowTest::SetUp() {
    ASSERT_FALSE(folder_.Path().empty());
    auto* config = new wxFileConfig("Tarvolen", "Tarvolen", ConfigPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    log_ = new CapturedLog;
    previousLog_ = wxLog::SetActiveTarget(log_);
    gui::RouteCoreLogToToolkit(true);
    previousPresenter_ = gui::SetMessagePresenter([this](const wxString& message, const wxString& caption, long style) {
        messages_.push_back({message, caption, style});
        if ((style & wxYES_NO) && (style & wxCANCEL)) return cancelAnswer_;
        return (style & wxYES_NO) ? answer_ : wxOK;
    });
    previousChooser_ = gui::SetOpenFileChooser([this](const wxString&, const wxString&) {
        ++openDialogs_;
        return openChoice_ ? openChoice_() : wxString();
    });
    for (const char* domain : kToolkitDomains)
        glibHandlers_.push_back(g_log_set_handler(
            domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR),
            CountWarning, &toolkitWarnings_));
}

void ShellWindowTest::TearDown() {
    // Frames and dialogs the test left go before the store and the log.
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    gui::testing::RunPendingEvents();
    for (std::size_t i = 0; i < glibHandlers_.size(); ++i) g_log_remove_handler(kToolkitDomains[i], glibHandlers_[i]);
    gui::SetMessagePresenter(previousPresenter_);
    gui::SetOpenFileChooser(previousChooser_);
    gui::RouteCoreLogToToolkit(false);
    wxLog::SetActiveTarget(previousLog_);
    delete log_;
    delete wxConfigBase::Set(nullptr);
}

std::unique_ptr<wxConfigBase> ShellWindowTest::ReadConfigFile() const {
    return std::make_unique<wxFileConfig>("Tarvolen", "Tarvolen", ConfigPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
}

MainFrame* ShellWindowTest::OpenFrame(const wxSize& size) {
    auto* frame = new MainFrame(StartupOptions{});
    if (size != wxDefaultSize) frame->SetSize(size);
    frame->Show();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    return frame;
}

bool ShellWindowTest::CloseAndWait(MainFrame* frame) {
    wxWeakRef<MainFrame> alive(frame);
    frame->Close();
    return gui::testing::RunEventsUntil([&] { return !alive; });
}

std::string ShellWindowTest::WriteTestFile(const std::string& name, const std::string& bytes) const {
    const std::string path = folder_ / name;
    testfiles::WriteFile(path, bytes);
    return path;
}

std::vector<wxString> StaticTexts(wxWindow* window) {
    std::vector<wxString> out;
    for (wxStaticText* text : gui::testing::WindowsUnder<wxStaticText>(window)) out.push_back(text->GetLabel());
    return out;
}

}  // namespace shelltest
