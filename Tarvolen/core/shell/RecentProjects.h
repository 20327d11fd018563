// The list of recently used projects of the File menu: at most 30 paths
// (UTF-8), most recent first, without duplicates (compared exactly, letter
// case counts), kept in the configuration store under "/RecentProjects" as
// "File0", "File1", ... in list order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class SettingsStore;

inline constexpr std::size_t kMaxRecentProjects = 30;

struct RecentProjects {
    std::vector<std::string> paths;

    // Moves path to the front (removing an equal entry), then drops the
    // entries beyond the 30th.
    void Add(const std::string& path);
    // Removes entry index; false when there is none.
    bool RemoveAt(std::size_t index);

    // Empties the list, then, with a store, reads "File0" to "File29" and
    // appends every value that exists and is not empty: missing keys are
    // skipped, so a gap does not end the list.
    void Load(const SettingsStore* store);
    // With a store: deletes the group, writes one key per entry from "File0"
    // on, and flushes the store.
    void Save(SettingsStore* store) const;
};

// The label of the menu entry for entry index: "&<index + 1>  <file name>"
// (two blanks), so that the first nine are reached by their digit; a "&" of
// the file name is shown as it is.
std::string RecentProjectLabel(std::size_t index, const std::string& path);
