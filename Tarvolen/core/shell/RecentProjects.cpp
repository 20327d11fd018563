/*
 * Keeps an ordered list of paths in memory and copies it to and from the settings store. Changes
 * by Add and RemoveAt stay in memory until Save is called.
 */
#include "shell/RecentProjects.h"

#include <algorithm>

#include "shell/ProjectPaths.h"
#include "shell/SettingsStore.h"

namespace {
std::string Key(std::size_t index) { return "/RecentProjects/File" + std::to_string(index); }
}  // namespace

void RecentProjects::Add(const std::string& path) {
    // Erasing first means that re-adding a path to a full list drops no other entry: a, b, c with
    // c added becomes c, a, b.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > kMaxRecentProjects) paths.resize(kMaxRecentProjects);
}

bool RecentProjects::RemoveAt(std::size_t index) {
    if (index >= paths.size()) return false;
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void RecentProjects::Load(const SettingsStore* store) {
    paths.clear();
    if (!store) return;
    for (std::size_t i = 0; i < kMaxRecentProjects; ++i) {
        std::optional<std::string> value = store->Read(Key(i));
        if (value && !value->empty()) paths.push_back(std::move(*value));
    }
}

void RecentProjects::Save(SettingsStore* store) const {
    if (!store) return;
    // Without this, a list shrunk from five entries to three would leave File3 and File4 behind
    // for the next Load.
    store->DeleteGroup("/RecentProjects");
    for (std::size_t i = 0; i < paths.size(); ++i) store->Write(Key(i), paths[i]);
    store->Flush();
}

// Index 0 with "/p/R&D.tarvolen" gives "&1  R&&D.tarvolen".
std::string RecentProjectLabel(std::size_t index, const std::string& path) {
    // A "&" of the name is doubled, or the menu would take it for a mnemonic.
    std::string name;
    for (char c : FileNameOf(path)) {
        name += c;
        if (c == '&') name += '&';
    }
    return "&" + std::to_string(index + 1) + "  " + name;
}
