// A configuration store in memory for the tests of what reads and writes the
// store.
#pragma once

#include <iterator>
#include <map>
#include <string>

#include "shell/SettingsStore.h"

// Keeps settings in a plain map that a test can fill and inspect directly, and counts the flushes
// asked for.
class MemorySettingsStore : public SettingsStore {
public:
    std::map<std::string, std::string> values;
    int flushes = 0;

    std::optional<std::string> Read(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Write(const std::string& key, const std::string& value) override { values[key] = value; }
    void DeleteGroup(const std::string& group) override {
        // The slash keeps a group from taking its neighbours: deleting "view" removes "view/size"
        // but neither "viewer/size" nor a key that is just "view".
        const std::string prefix = group + "/";
        for (auto it = values.begin(); it != values.end();)
            it = it->first.rfind(prefix, 0) == 0 ? values.erase(it) : std::next(it);
    }
    bool Flush() override {
        ++flushes;
        return true;
    }
};
