#include "ShellTesting.h"

#include <glib.h>

#include <wx/fileconf.h>
#include <wx/toplevel.h>

#include "shell/LogTargets.h"
#include "testing/GuiTesting.h"

namespace shelltest {

namespace {
const char* const kToolkitDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "Pango", "GdkPixbuf"};

void CountWarning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer counter) {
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
        return (style & wxYES_NO) ? answer_ : wxOK;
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
    gui::RouteCoreLogToToolkit(false);
    wxLog::SetActiveTarget(previousLog_);
    delete log_;
    delete wxConfigBase::Set(nullptr);
}

std::unique_ptr<wxConfigBase> ShellWindowTest::ReadConfigFile() const {
    return std::make_unique<wxFileConfig>("Tarvolen", "Tarvolen", ConfigPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
}

}  // namespace shelltest
