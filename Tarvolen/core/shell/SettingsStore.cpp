/*
 * Typed access layered on the text-only Read and Write that a concrete store supplies; text that
 * fails to parse counts as missing.
 */
#include "shell/SettingsStore.h"

#include "base/NumberText.h"

std::optional<std::int32_t> SettingsStore::ReadInt(const std::string& key) const {
    const std::optional<std::string> text = Read(key);
    std::int32_t value = 0;
    if (!text || !ReadWholeInt32(*text, value)) return std::nullopt;
    return value;
}

std::optional<double> SettingsStore::ReadDouble(const std::string& key) const {
    const std::optional<std::string> text = Read(key);
    if (!text) return std::nullopt;
    double value = 0.0;
    // The parse must reach the end of the text, so "1.5abc" is refused; a count of 0 would match
    // an empty text.
    if (text->empty() || ReadCDouble(*text, value) != text->size()) return std::nullopt;
    return value;
}

void SettingsStore::WriteInt(const std::string& key, std::int32_t value) { Write(key, std::to_string(value)); }

void SettingsStore::WriteDouble(const std::string& key, double value) { Write(key, FormatRoundTrip(value)); }
