#include "shell/ConfigStore.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace gui {

namespace {
// The folder of the file store installed at start-up; made when the store is
// first written.
wxString& ConfigFolder() {
    static wxString folder;
    return folder;
}
}  // namespace

void InstallConfigStore() {
    if (wxConfigBase::Get(false)) return;
    // The XDG layout puts the file under the XDG configuration folder instead
    // of a dot file in the home folder.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxFileName file(wxStandardPaths::Get().GetUserConfigDir() + "/Tarvolen", "Tarvolen.conf");
    ConfigFolder() = file.GetPath();
    wxConfigBase::Set(
        new wxFileConfig("Tarvolen", "Tarvolen", file.GetFullPath(), wxString(), wxCONFIG_USE_LOCAL_FILE));
}

wxConfigBase* ConfigBase() {
    wxConfigBase* config = wxConfigBase::Get(true);
    // Stored paths are data: "$HOME" in a project's path must stay as it is.
    if (config) config->SetExpandEnvVars(false);
    return config;
}

std::optional<std::string> ConfigStore::Read(const std::string& key) const {
    wxString value;
    if (!config_.Read(wxString::FromUTF8(key), &value)) return std::nullopt;
    return value.utf8_string();
}

void ConfigStore::Write(const std::string& key, const std::string& value) {
    config_.Write(wxString::FromUTF8(key), wxString::FromUTF8(value));
}

void ConfigStore::DeleteGroup(const std::string& group) { config_.DeleteGroup(wxString::FromUTF8(group)); }

bool ConfigStore::Flush() {
    const wxString& folder = ConfigFolder();
    if (!folder.empty() && !wxFileName::DirExists(folder)) wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return config_.Flush();
}

std::unique_ptr<SettingsStore> CurrentSettingsStore() {
    wxConfigBase* config = ConfigBase();
    if (!config) return nullptr;
    return std::make_unique<ConfigStore>(*config);
}

}  // namespace gui
