/*
 * Decides the start-up size and position of the main window by falling through from unusable
 * displays to defaults to the stored layout.
 */
#include "shell/WindowLayout.h"

#include <algorithm>

WindowPlacement PlaceMainWindow(const StoredWindowLayout& stored, const LayoutRect& area,
                                const LayoutRect& frameDisplay) {
    WindowPlacement placement;
    placement.maximize = stored.maximized;
    int w = std::max(stored.width, 400);
    int h = std::max(stored.height, 300);
    if (area.width <= 0 || area.height <= 0) {
        placement.width = 800;
        placement.height = 600;
        placement.centre = true;
        return placement;
    }
    if (!stored.hasSize) {
        placement.width = 4 * frameDisplay.width / 5;
        placement.height = 4 * frameDisplay.height / 5;
        placement.centre = true;
        return placement;
    }
    // A -1 in either coordinate means no stored position: no move, and no size cap either.
    if (stored.x != -1 && stored.y != -1) {
        // A window left beyond an edge comes back far enough to be grabbed.
        int x = stored.x, y = stored.y;
        // With the area at 0 and w = 800, x = -750 leaves 50 pixels visible, under 100, so x
        // becomes 0.
        if (x + w < area.x + 100) x = area.x;
        if (y + h < area.y + 50) y = area.y;
        // In a 1920 wide area x = 1850 exceeds 1819 and becomes 1920 - 800 - 1 = 1119.
        if (x > area.x + area.width - 101) x = area.x + area.width - w - 1;
        if (y > area.y + area.height - 51) y = area.y + area.height - h - 1;
        placement.move = true;
        placement.x = x;
        placement.y = y;
        w = std::min(w, area.width);
        h = std::min(h, area.height);
    }
    placement.width = w;
    placement.height = h;
    return placement;
}
