// Where the main window goes at start-up: the size and position stored when it
// last closed, kept on the displays and within sensible bounds, or a default
// from the display's size. Window-free arithmetic; the frame applies it.
#pragma once

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// What the configuration store holds under "/MainWindow" (defaults when a key
// is missing).
struct StoredWindowLayout {
    bool hasSize = false;  // whether "W" is stored
    int x = -1, y = -1;
    int width = 800, height = 600;
    bool maximized = false;
    int treeWidth = 350;  // sash of the trees' splitter
    int logHeight = 300;  // height of the log below the documents
};

struct WindowPlacement {
    bool centre = false;  // centre the window after sizing it
    bool move = false;    // move it to (x, y) first
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool maximize = false;
};

// area: the union of every display's work area; frameDisplay: the work area of
// the display that holds the frame (display 0 when none does).
WindowPlacement PlaceMainWindow(const StoredWindowLayout& stored, const LayoutRect& area,
                                const LayoutRect& frameDisplay);
