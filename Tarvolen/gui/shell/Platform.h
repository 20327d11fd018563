// What the desktop provides, in the Linux form: DPI awareness (nothing to do:
// GTK scales windows itself), the dark theme (GTK's dark preference) and the
// application's icons (drawn at the sizes the desktop asks for).
#pragma once

#include <wx/iconbndl.h>

class wxWindow;

namespace gui {

// Per-monitor DPI awareness: GTK already scales every window to its monitor.
inline void MakeProcessDpiAware() {}

// forceDark true: the dark variant of the GTK theme whatever the system
// prefers; false: the system's own preference (what it was at start).
void EnableDarkMode(bool forceDark);

// Whether the system's appearance is dark.
bool SystemAppearanceIsDark();

// Narrower tabs on a notebook (less padding around each label), so that the
// trees notebook's five pages fit its default width without scroll arrows.
void UseCompactTabs(wxWindow* notebook);

// The icon bundle of the main window: 16, 20, 24, 32, 40, 48, 64 and 256 pixels.
wxIconBundle ApplicationIcons();

}  // namespace gui
