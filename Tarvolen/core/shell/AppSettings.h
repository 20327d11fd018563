// The application's stored preferences: how the 3D views draw nodes, line
// elements, the background, thick shells and beams and stress results,
// whether the dark theme is forced, and whether the parameters tab stays
// shown. The main frame keeps one record: the defaults below, then the stored
// values read over them. They live in the configuration store under
// "/Settings".
#pragma once

#include <cstdint>

class SettingsStore;

struct AppSettings {
    float NodeSize = 3.0f;          // pixels
    float LineElementSize = 2.0f;   // pixels
    std::int32_t AntialiasSamples = 0;  // 0 (off), 2, 4 or 8
    bool BgUseSolid = false;        // false: the built-in background image
    std::int32_t BgColorR = 30;
    std::int32_t BgColorG = 30;
    std::int32_t BgColorB = 30;
    bool DarkMode = true;           // force the dark theme
    bool ShowParameters = false;    // keep the parameters tab shown
    float ThickJoinAngle = 45.0f;   // degrees
    std::int32_t StressAtNodes = 0;  // 0 extrapolated, 1 averaged, 2 element maximum, 3 element minimum

    // Reads the stored values over the record's: a key that is missing, or
    // whose value is not a number, leaves its member as it is. Values are
    // taken unchanged, also outside the ranges the dialog offers. Nothing
    // without a store.
    void Load(const SettingsStore* store);
    // Writes all eleven keys, then flushes the store. Nothing without a store.
    void Save(SettingsStore* store) const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Whether the stored "/Settings/DarkMode" forces the dark theme at start-up:
// only a stored 1 does, and a missing key reads as 1; without a store the
// theme follows the system.
bool StoredDarkModeForced(const SettingsStore* store);
