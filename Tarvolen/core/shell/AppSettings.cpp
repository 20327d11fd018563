/*
 * Copies the preferences between the record and the store. A single list of keys is walked by a
 * visitor that either reads or writes, so loading and saving use the same keys, and each member's
 * type picks the overload that converts it.
 */
#include "shell/AppSettings.h"

#include "shell/SettingsStore.h"

namespace {

// The keys in their order, each with its member; the three floats are stored
// as doubles, the integers and flags as integers (flags 0 or 1).
template <class Settings, class Visitor>
void ForEachKey(Settings& s, Visitor&& visit) {
    // A new preference needs a line here to be loaded and saved, and a key that is renamed no
    // longer finds its stored value.
    visit("/Settings/NodeSize", s.NodeSize);
    visit("/Settings/LineElementSize", s.LineElementSize);
    visit("/Settings/AntialiasSamples", s.AntialiasSamples);
    visit("/Settings/BgUseSolid", s.BgUseSolid);
    visit("/Settings/BgColorR", s.BgColorR);
    visit("/Settings/BgColorG", s.BgColorG);
    visit("/Settings/BgColorB", s.BgColorB);
    visit("/Settings/DarkMode", s.DarkMode);
    visit("/Settings/ShowParameters", s.ShowParameters);
    visit("/Settings/ThickJoinAngle", s.ThickJoinAngle);
    visit("/Settings/StressAtNodes", s.StressAtNodes);
}

struct Reader {
    const SettingsStore& store;
    void operator()(const char* key, float& value) const {
        if (auto stored = store.ReadDouble(key)) value = static_cast<float>(*stored);
    }
    void operator()(const char* key, std::int32_t& value) const {
        if (auto stored = store.ReadInt(key)) value = *stored;
    }
    void operator()(const char* key, bool& value) const {
        // Any stored number other than 0 reads as true, while Writer stores only 0 or 1.
        if (auto stored = store.ReadInt(key)) value = *stored != 0;
    }
};

struct Writer {
    SettingsStore& store;
    void operator()(const char* key, float value) const { store.WriteDouble(key, value); }
    void operator()(const char* key, std::int32_t value) const { store.WriteInt(key, value); }
    void operator()(const char* key, bool value) const { store.WriteInt(key, value ? 1 : 0); }
};

}  // namespace

void AppSettings::Load(const SettingsStore* store) {
    if (store) ForEachKey(*this, Reader{*store});
}

void AppSettings::Save(SettingsStore* store) const {
    if (!store) return;
    // The record is const here, so Settings is deduced as const AppSettings, which works because
    // Writer takes its values by copy.
    ForEachKey(*this, Writer{*store});
    store->Flush();
}

bool StoredDarkModeForced(const SettingsStore* store) {
    if (!store) return false;
    return store->ReadInt("/Settings/DarkMode").value_or(1) == 1;
}
