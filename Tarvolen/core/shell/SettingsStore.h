// The configuration store as the application's settings, window layout and
// recent project list use it: values as text under absolute keys such as
// "/Settings/NodeSize". The window layer implements it over the toolkit's
// configuration file; tests use a map. Keeping the decisions (which keys,
// which defaults, how values are read and written) on this side of the
// interface lets them be tested without the toolkit and without a home folder.
//
// Numbers are written in the C notation whatever the process locale:
// integers in decimal, doubles as the shortest text that reads back exactly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value stored under key, or nothing when the key does not exist.
    virtual std::optional<std::string> Read(const std::string& key) const = 0;
    virtual void Write(const std::string& key, const std::string& value) = 0;
    // Removes a group ("/RecentProjects") with every key and group below it.
    virtual void DeleteGroup(const std::string& group) = 0;
    // Writes what changed to the store's file; false when that failed.
    virtual bool Flush() = 0;

    // Typed access. A value that is not a number of the kind asked for counts
    // as missing.
    std::optional<std::int32_t> ReadInt(const std::string& key) const;
    std::optional<double> ReadDouble(const std::string& key) const;
    void WriteInt(const std::string& key, std::int32_t value);
    void WriteDouble(const std::string& key, double value);
};
