/*
 * Drives real windows from a test: it pumps the toolkit's events by hand, turns the wheel through
 * the X server and reads windows back as images. The waiting functions and the wheel all rest on
 * HandlePending, which needs a live wxTheApp and dispatches window events only while an event loop
 * is active. Captures end in SaveImage, and a failure on the way shows as an invalid image or an
 * empty path.
 */
#include "testing/GuiTesting.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace gui::testing {

namespace {

void HandlePending() {
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        while (loop->Pending()) loop->Dispatch();
    }
    // Idle handling comes last, once the queues are drained; it also deletes windows whose
    // Destroy() was deferred. A request for more idle time is dropped, since callers poll again.
    wxTheApp->ProcessIdle();
}

}  // namespace

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Events run before the first test of `done`, so even a zero timeout gives one full round.
        // The deadline is checked only between rounds, so a slow handler can overrun it.
        HandlePending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RunPendingEvents(std::chrono::milliseconds during) {
    // The condition never holds, so this lasts the whole of `during`, even with nothing pending.
    RunEventsUntil([] { return false; }, during);
}

bool TurnWheel(const wxPoint& screen, int notches) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return false;
    XTestFakeMotionEvent(x, -1, screen.x, screen.y, CurrentTime);
    XFlush(x);
    // Lets the window under the pointer handle the motion before the wheel turns.
    RunPendingEvents(std::chrono::milliseconds(50));
    // X buttons 4 and 5 are the wheel's notches up and down.
    const unsigned button = notches < 0 ? 4 : 5;
    // One press and release per notch: -3 sends three pairs of button 4, while 0 only moves the
    // pointer and still returns true.
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        XFlush(x);
        RunPendingEvents(std::chrono::milliseconds(20));
    }
    return true;
}

wxImage CaptureWindow(wxWindow* window) {
    // wxScreenDC cannot read the screen under GTK 3: read the X server's root
    // window through GDK instead (what the screen shows, OpenGL drawing included).
    if (!window || !window->IsShownOnScreen()) return wxImage();
    const wxRect area = window->GetScreenRect();
    if (area.IsEmpty()) return wxImage();
    // Top level windows are read with their frame from the root window, others
    // from their own X window (which holds what is drawn in them).
    GdkPixbuf* pixbuf = nullptr;
    if (window->IsTopLevel()) {
        pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
    } else {
        GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
        // The origin is 0, 0 here because coordinates count from the window itself, not the
        // screen. An unrealized widget has no GdkWindow, which leaves pixbuf null.
        if (own) pixbuf = gdk_pixbuf_get_from_window(own, 0, 0, area.width, area.height);
    }
    if (!pixbuf) return wxImage();
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    wxImage image(width, height);
    unsigned char* rgb = image.GetData();
    // Rows are stepped by stride because they may be padded, and a fourth channel is skipped. With
    // width 320, 4 channels and stride 1280, pixel (1, 2) is read from byte 2564 and written to
    // byte 1923.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(y * width + x) * 3 + c] = pixels[y * stride + x * channels + c];
    // `pixels` points into the pixbuf, so it is released only after the copy.
    g_object_unref(pixbuf);
    return image;
}

std::string SaveScreenshot(wxWindow* window, const std::string& name) { return SaveImage(CaptureWindow(window), name); }

std::string SaveImage(const wxImage& image, const std::string& name) {
    const char* dir = std::getenv("TARVOLEN_SCREENSHOT_DIR");
    if (!dir || !*dir) return {};
    if (!image.IsOk()) return {};
    std::error_code error;
    // The error is not examined: if the folder cannot be made, SaveFile fails and the result is
    // empty.
    std::filesystem::create_directories(dir, error);
    const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) return {};
    return path;
}

}  // namespace gui::testing
