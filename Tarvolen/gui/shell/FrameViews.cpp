// The views of the report pages: creating a view on the current page through
// the view factory, closing views, and starting a new page list. Only the
// views of the current page are pages of the document notebook.
#include <wx/aui/auibook.h>

#include "shell/LogPanel.h"
#include "shell/MainFrame.h"

namespace {

wxString CreatedLine(ViewType type, const wxString& name) {
    switch (type) {
        case kView3D: return "Created 3D Viewer: " + name;
        case kView2D: return "Created 2D Viewer: " + name;
        default: return "Created Table: " + name;
    }
}

}  // namespace

wxWindow* MainFrame::CreateView(ViewType type) {
    const wxString base = ViewBaseName(type);
    if (base.empty() || !viewFactory_) return nullptr;
    int count = 0;
    for (const auto& views : pageViews_)
        for (const PageView& view : views)
            if (view.type == type) ++count;
    const wxString name = wxString::Format("%s %d", base, count + 1);
    wxWindow* window = viewFactory_(type, documents_, name);
    if (!window) return nullptr;
    logPanel_->LogAppendTimestampedLine(CreatedLine(type, name));
    documents_->AddPage(window, name, true);
    pageViews_[pages_.current].push_back({window, type, name});
    return window;
}

void MainFrame::CloseView(int index) {
    std::vector<PageView>& views = pageViews_[pages_.current];
    if (index < 0 || index >= static_cast<int>(views.size())) return;
    const PageView view = views[index];
    views.erase(views.begin() + index);
    const int page = documents_->GetPageIndex(view.window);
    if (page != wxNOT_FOUND)
        documents_->DeletePage(page);
    else
        view.window->Destroy();
    logPanel_->LogAppendTimestampedLine("Closed: " + view.name);
}

void MainFrame::ResetPages() {
    for (auto& views : pageViews_) {
        for (const PageView& view : views) {
            const int page = documents_->GetPageIndex(view.window);
            if (page != wxNOT_FOUND)
                documents_->DeletePage(page);
            else
                view.window->Destroy();
        }
    }
    pageViews_.assign(1, {});
    pages_ = ReportPageList{};
    currentLayoutText_.clear();
}

void MainFrame::OnDocumentTabClose(wxAuiNotebookEvent& event) {
    // The notebook destroys the tab's window after this: the view leaves its
    // page's list first.
    const int selection = event.GetSelection();
    if (selection != wxNOT_FOUND) {
        wxWindow* window = documents_->GetPage(selection);
        std::vector<PageView>& views = pageViews_[pages_.current];
        for (auto it = views.begin(); it != views.end(); ++it) {
            if (it->window != window) continue;
            const wxString name = it->name;
            views.erase(it);
            logPanel_->LogAppendTimestampedLine("Closed: " + name);
            break;
        }
    }
    event.Skip();
}

void MainFrame::OnNew3DViewer(wxCommandEvent&) { CreateView(kView3D); }

void MainFrame::OnCloseCurrentView(wxCommandEvent&) {
    const int selection = documents_->GetSelection();
    if (selection == wxNOT_FOUND) return;
    wxWindow* window = documents_->GetPage(selection);
    const std::vector<PageView>& views = CurrentPageViews();
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i].window == window) {
            CloseView(static_cast<int>(i));
            return;
        }
}

void MainFrame::OnCloseAllViews(wxCommandEvent&) {
    while (!CurrentPageViews().empty()) CloseView(0);
}

void MainFrame::OnExit(wxCommandEvent&) { Close(true); }
