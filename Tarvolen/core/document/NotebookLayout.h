// The layout text of a report page: how the document notebook arranges the
// page's views in tab controls. One line per tab control: seven integers
// separated by commas (dock direction, layer, row, position, proportion,
// size, active page), then, when the control holds tabs, a comma and the
// notebook page indices of its tabs in tab order separated by semicolons,
// e.g. "4,0,0,0,0,0,2,0;2;1". Lines are separated by one newline, none after
// the last.
#pragma once

#include <string>
#include <vector>

struct TabControlLayout {
    int direction = 4;  // centre
    int layer = 0;
    int row = 0;
    int position = 0;
    int proportion = 0;
    int size = 0;
    int activePage = 0;
    std::vector<int> pages;  // notebook page indices in tab order

    friend bool operator==(const TabControlLayout&, const TabControlLayout&) = default;
};

std::string FormatNotebookLayout(const std::vector<TabControlLayout>& controls);

// Reads a layout text; never throws. Empty lines are skipped; a line keeps
// what could be read of it (numbers after an unreadable one keep their
// defaults); page pieces that are not decimal ints are skipped.
std::vector<TabControlLayout> ParseNotebookLayout(const std::string& text);

// The page to select when a layout is applied to a notebook of pageCount
// pages: the active page of the first tab control that names an existing
// page; -1 when the layout names none (an empty or damaged text), and the
// notebook is then left as it is.
int LayoutActivePage(const std::vector<TabControlLayout>& controls, int pageCount);
