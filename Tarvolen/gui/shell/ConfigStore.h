// The application's configuration store: the toolkit's configuration file in
// the XDG configuration folder under the product's name
// ($XDG_CONFIG_HOME/Tarvolen/Tarvolen.conf, resolved by the toolkit), and its
// adapter to the core's SettingsStore, through which settings, window layout
// and recent projects are read and written.
#pragma once

#include <memory>

#include "shell/SettingsStore.h"

class wxConfigBase;

namespace gui {

// Makes the file store the toolkit's current one, unless a store is already
// installed (tests install their own on a temporary file). Called once at
// start-up, after the application's name is set.
void InstallConfigStore();

// The toolkit's current store, created on demand; null when there is none.
wxConfigBase* ConfigBase();

// SettingsStore over a toolkit store (not owned); values are the UTF-8 texts.
class ConfigStore : public SettingsStore {
public:
    explicit ConfigStore(wxConfigBase& config) : config_(config) {}

    std::optional<std::string> Read(const std::string& key) const override;
    void Write(const std::string& key, const std::string& value) override;
    void DeleteGroup(const std::string& group) override;
    bool Flush() override;

private:
    wxConfigBase& config_;
};

// The adapter over the current store, or null when there is none.
std::unique_ptr<SettingsStore> CurrentSettingsStore();

}  // namespace gui
