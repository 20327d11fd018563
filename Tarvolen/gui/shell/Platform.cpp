/*
 * Applies the GTK dark preference and tab style, and builds the application's icons without image
 * files. Forcing dark writes the toolkit setting, and switching it off writes back a value
 * remembered from the first call. Tab padding is changed by a style sheet attached to one widget.
 * Each icon size is drawn from the same proportions into a transparent bitmap and collected into
 * one bundle.
 */
#include "shell/Platform.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/icon.h>
#include <wx/settings.h>
#include <wx/window.h>

namespace gui {

void EnableDarkMode(bool forceDark) {
    GtkSettings* settings = gtk_settings_get_default();
    // GTK has no default settings object when there is no default screen, and then there is
    // nothing to set.
    if (!settings) return;
    // The preference as the system set it, read before we first change it.
    static std::optional<gboolean> systemPreference;
    // Read once only: after the first write the property holds our value. With a system value of
    // FALSE, a call with true writes TRUE, and a later call with false writes FALSE again.
    if (!systemPreference) {
        gboolean prefersDark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefersDark, nullptr);
        systemPreference = prefersDark;
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", forceDark ? TRUE : *systemPreference, nullptr);
}

void UseCompactTabs(wxWindow* notebook) {
    auto* widget = notebook ? static_cast<GtkWidget*>(notebook->GetHandle()) : nullptr;
    if (!widget) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "notebook > header > tabs > tab { padding: 4px 7px; min-width: 0; }", -1,
                                    nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so this one is given up and the provider lives as
    // long as the context uses it.
    g_object_unref(provider);
}

bool SystemAppearanceIsDark() { return wxSystemSettings::GetAppearance().IsDark(); }

namespace {

// A swept wing seen from above, in the application's blue, on a transparent
// square.
wxBitmap DrawIcon(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // InitAlpha leaves the image opaque, so every pixel is made transparent before drawing.
    std::fill(alpha, alpha + size * size, 0);
    wxBitmap bitmap(image);
    {
        wxMemoryDC dc(bitmap);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc) {
            const double s = size;
            gc->SetBrush(wxBrush(wxColour(38, 110, 190)));
            // Integer division gives 0 below 24 pixels, hence the minimum of 1: size 16 gets a pen
            // of 1, size 256 one of 10.
            gc->SetPen(wxPen(wxColour(20, 60, 110), std::max(1, size / 24)));
            wxGraphicsPath wing = gc->CreatePath();
            wing.MoveToPoint(0.10 * s, 0.30 * s);
            wing.AddLineToPoint(0.45 * s, 0.22 * s);
            wing.AddLineToPoint(0.92 * s, 0.70 * s);
            wing.AddLineToPoint(0.78 * s, 0.80 * s);
            wing.AddLineToPoint(0.10 * s, 0.52 * s);
            wing.CloseSubpath();
            gc->DrawPath(wing);
            // The spar: a light line along the wing.
            gc->SetPen(wxPen(wxColour(235, 240, 248), std::max(1, size / 32)));
            gc->StrokeLine(0.14 * s, 0.40 * s, 0.84 * s, 0.74 * s);
        }
    }
    return bitmap;
}

}  // namespace

wxIconBundle ApplicationIcons() {
    wxIconBundle icons;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(DrawIcon(size));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace gui
