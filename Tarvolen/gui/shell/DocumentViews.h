// The document views of the report pages as the main frame creates and lists
// them: a view type, a factory that makes a view window of a type, and the
// record the frame keeps of each view.
//
// Until the views' own classes exist (the 3D view, the 2D chart, the table
// view), the factory makes ViewPlaceholder panels for 3D views and nothing for
// the other types; the views replace the placeholder in MakeDocumentView.
#pragma once

#include <functional>

#include <wx/panel.h>
#include <wx/string.h>

// 0 3D view, 1 2D view, 2 table view (the numbers the project file keeps).
using ViewType = int;
inline constexpr ViewType kView3D = 0;
inline constexpr ViewType kView2D = 1;
inline constexpr ViewType kViewTable = 2;

// The base name of a view type ("3D View", "2D View", "Table View"); empty
// for another type.
wxString ViewBaseName(ViewType type);

// A view of a report page: its window (a page of the document notebook while
// its report page is current), its type and its name.
struct PageView {
    wxWindow* window = nullptr;
    ViewType type = kView3D;
    wxString name;
};

// Makes the window of a new view of a type, with the document notebook as its
// parent; null for a type it does not make.
using ViewFactory = std::function<wxWindow*(ViewType type, wxWindow* parent, const wxString& name)>;

// The application's factory.
wxWindow* MakeDocumentView(ViewType type, wxWindow* parent, const wxString& name);

// Stands in for the 3D view until the 3D view exists: an empty panel that
// shows the view's name.
class ViewPlaceholder : public wxPanel {
public:
    ViewPlaceholder(wxWindow* parent, const wxString& name);
};
