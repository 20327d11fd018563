// What window tests share: the toolkit started once per test program (by the
// test main), running the event loop until a condition holds, the windows of
// a kind below another, and screenshots of real windows for a person to look
// at (never compared pixel for pixel).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

namespace gui::testing {

// Handles pending events until `done` returns true or `timeout` passes;
// returns whether `done` held.
bool RunEventsUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Handles the events that are pending now (and those they post) for a moment.
void RunPendingEvents(std::chrono::milliseconds during = std::chrono::milliseconds(50));

// Every window of type T below root (not root itself), each before the
// windows below it, siblings in the order they were made.
template <class T>
std::vector<T*> WindowsUnder(wxWindow* root) {
    std::vector<T*> found;
    for (wxWindow* child : root->GetChildren()) {
        if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
        for (T* below : WindowsUnder<T>(child)) found.push_back(below);
    }
    return found;
}

// Moves the pointer to a point of the screen and turns the mouse wheel there
// by `notches` (positive: down), through the X server's test extension, as a
// user's wheel does; returns false when the server has no such extension.
bool TurnWheel(const wxPoint& screen, int notches);

// What the screen shows inside the window (its whole frame when it is a top
// level window), as an image; an invalid image when the window is not shown.
wxImage CaptureWindow(wxWindow* window);

// Saves a capture as <TARVOLEN_SCREENSHOT_DIR>/<name>.png (the folder is made
// when missing) and returns the path; an empty text when no folder is set or
// the file could not be written.
std::string SaveScreenshot(wxWindow* window, const std::string& name);

// The same for an image made otherwise (an off-screen rendering, say).
std::string SaveImage(const wxImage& image, const std::string& name);

}  // namespace gui::testing
