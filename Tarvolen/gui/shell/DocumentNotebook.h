// The document notebook of the main frame: a wxAuiNotebook whose tab
// arrangement (which tab controls the user split the views into, where they
// are docked, the order of their tabs and the page each shows) can be written
// to and read from the layout text of a report page (document/NotebookLayout.h).
// The toolkit (3.2) has no such serialisation of its own.
#pragma once

#include <string>
#include <vector>

#include <wx/aui/auibook.h>

class DocumentNotebook : public wxAuiNotebook {
public:
    using wxAuiNotebook::wxAuiNotebook;

    // The arrangement as a layout text: the main (centre) tab control first,
    // then the others in the order they were made. Empty without pages.
    std::string LayoutText();

    // Arranges the pages as the text says: the main control's tabs in its
    // order, one control split off for each further line (docked on its side,
    // with its layer, row, position, proportion and size), each showing its
    // active page, and the main control's active page selected. Page indices
    // outside the notebook, repeated or unreadable are left out; pages the
    // text does not name stay in the main control; dock numbers the toolkit
    // would never give (a proportion of 0, a size of a few pixels) are not
    // taken. Returns false, changing nothing, when the text names no page
    // (empty, damaged or foreign).
    bool ApplyLayoutText(const std::string& text);

    // The pages (notebook indices) of each tab control in tab order, main
    // control first, as LayoutText orders them.
    std::vector<std::vector<int>> TabControlPages();

private:
    std::vector<wxAuiTabCtrl*> TabControls();
    void MovePageInto(wxWindow* page, wxAuiTabCtrl* target, std::size_t at);
};
