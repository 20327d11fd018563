// The document views of the report pages as the main frame creates and lists
// them: a factory that makes a view window of a type, and the record the frame
// keeps of each view. View types are the core's (views/BaseView.h).
#pragma once

#include <functional>

#include <wx/string.h>

#include "views/BaseView.h"

class MeshData;
class wxWindow;

inline constexpr ViewType kView3D = ViewType::View3D;
inline constexpr ViewType kView2D = ViewType::View2D;
inline constexpr ViewType kViewTable = ViewType::Table;

// The base name of a view type ("3D View", "2D View", "Table View"); empty
// for another type.
wxString ViewBaseName(ViewType type);

// A view as the factory makes it: its window and the same object as the
// project file's view (null when the window is not a document view).
struct DocumentView {
    wxWindow* window = nullptr;
    BaseView* view = nullptr;
};

// A view of a report page: its window (a page of the document notebook while
// its report page is current), its view object, its type and its name.
struct PageView {
    wxWindow* window = nullptr;
    BaseView* view = nullptr;
    ViewType type = kView3D;
    wxString name;
};

// Makes a new view of a type, with the document notebook as its parent, over
// the project's mesh document; an empty result for a type it does not make.
using ViewWindowFactory =
    std::function<DocumentView(ViewType type, wxWindow* parent, const wxString& name, const MeshData* mesh)>;

// The application's factory: 3D views, 2D charts and table views.
DocumentView MakeDocumentView(ViewType type, wxWindow* parent, const wxString& name, const MeshData* mesh);
