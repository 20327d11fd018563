/*
 * Creates the document view windows of the main frame and gives their base names. The factory
 * returns one new object through two pointers, as the window the notebook holds and as the project
 * file's view; an unknown type yields two nulls.
 */
#include "shell/DocumentViews.h"

#include "views/View2D.h"
#include "views/View3D.h"
#include "views/ViewTable.h"

wxString ViewBaseName(ViewType type) {
    switch (type) {
        case kView3D: return "3D View";
        case kView2D: return "2D View";
        case kViewTable: return "Table View";
        default: return wxString();
    }
}

DocumentView MakeDocumentView(ViewType type, wxWindow* parent, const wxString& name, const MeshData* mesh) {
    if (type == kView3D) {
        auto* view = new View3D(parent, name, mesh);
        return {view, view};
    }
    if (type == kView2D) {
        auto* view = new View2D(parent, name);
        return {view, view};
    }
    if (type == kViewTable) {
        auto* view = new ViewTable(parent, name);
        return {view, view};
    }
    return {};
}
