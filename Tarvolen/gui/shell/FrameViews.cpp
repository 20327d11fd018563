// The views of the report pages: creating a view on the current page through
// the view factory, closing views, and starting a new page list. Only the
// views of the current page are pages of the document notebook.
#include <wx/aui/auibook.h>

#include <algorithm>

#include "shell/DocumentNotebook.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "views/PlaneCutCurves.h"
#include "views/ThickModelBuild.h"
#include "views/View2D.h"
#include "views/View3D.h"

namespace {

wxString CreatedLine(ViewType type, const wxString& name) {
    switch (type) {
        case kView3D: return "Created 3D Viewer: " + name;
        case kView2D: return "Created 2D Viewer: " + name;
        default: return "Created Table: " + name;
    }
}

}  // namespace

View3DSettings ViewSettingsOf(const AppSettings& settings) {
    View3DSettings view;
    view.nodeSize = settings.NodeSize;
    view.lineElementSize = settings.LineElementSize;
    view.antialiasSamples = settings.AntialiasSamples;
    view.thickJoinAngle = settings.ThickJoinAngle;
    view.stressAtNodes = settings.StressAtNodes;
    view.bgUseSolid = settings.BgUseSolid;
    view.bgColour = wxColour(static_cast<unsigned char>(settings.BgColorR), static_cast<unsigned char>(settings.BgColorG),
                             static_cast<unsigned char>(settings.BgColorB), 255);
    return view;
}

void MainFrame::ForgetPageView(int page, const PageView& view) {
    if (!view.view || page < 0 || page >= static_cast<int>(pages_.pages.size())) return;
    std::vector<BaseView*>& listed = pages_.pages[page].views;
    listed.erase(std::remove(listed.begin(), listed.end(), view.view), listed.end());
}

wxWindow* MainFrame::CreateView(ViewType type) { return CreateViewOnCurrentPage(type, true); }

wxWindow* MainFrame::CreateViewOnCurrentPage(ViewType type, bool listForFile) {
    const wxString base = ViewBaseName(type);
    if (base.empty() || !viewFactory_) return nullptr;
    int count = 0;
    for (const auto& views : pageViews_)
        for (const PageView& view : views)
            if (view.type == type) ++count;
    const wxString name = wxString::Format("%s %d", base, count + 1);
    const DocumentView made = viewFactory_(type, documents_, name, &std::as_const(project_).Mesh());
    if (!made.window) return nullptr;
    if (auto* view3d = dynamic_cast<View3D*>(made.window)) {
        // The view holds a share of the document it draws.
        view3d->SetMeshData(project_.ViewMesh());
        // New 3D views take the frame's theme and the stored settings.
        view3d->SetDarkTheme(dark_);
        view3d->ApplySettings(ViewSettingsOf(settings_));
        view3d->SetThickModel(allThickModel_, highlightThickModel_);
        view3d->onResultsClosed = [this, name] { logPanel_->LogAppendTimestampedLine("Closed result on " + name); };
    }
    // Charts name their entries by the project's task of the entry's id, and
    // rebuild their section views and field distributions from the task's
    // plane cuts after a run.
    if (auto* chart = dynamic_cast<View2D*>(made.window)) {
        chart->SetTaskNameFunction([this](std::int32_t taskId) {
            for (const auto& task : project_.tasks)
                if (task && task->id == taskId) return task->name;
            return std::string();
        });
        chart->Chart().curveSource = [](std::int32_t kind, const TasksItem& task, const std::string& name) {
            return PlaneCutCurve(kind, task, name);
        };
    }
    logPanel_->LogAppendTimestampedLine(CreatedLine(type, name));
    documents_->AddPage(made.window, name, true);
    pageViews_[pages_.current].push_back({made.window, made.view, type, name});
    if (made.view && listForFile) pages_.pages[pages_.current].views.push_back(made.view);
    return made.window;
}

void MainFrame::CloseView(int index) {
    std::vector<PageView>& views = pageViews_[pages_.current];
    if (index < 0 || index >= static_cast<int>(views.size())) return;
    const PageView view = views[index];
    views.erase(views.begin() + index);
    ForgetPageView(pages_.current, view);
    const int page = documents_->GetPageIndex(view.window);
    if (page != wxNOT_FOUND)
        documents_->DeletePage(page);
    else
        view.window->Destroy();
    logPanel_->LogAppendTimestampedLine("Closed: " + view.name);
}

BaseView* MainFrame::CreateLoadedView(ViewType type) {
    // The loader reads the view's fields into it and then lists it on its page.
    pageViews_.resize(pages_.pages.size());
    wxWindow* window = CreateViewOnCurrentPage(type, false);
    return window ? pageViews_[pages_.current].back().view : nullptr;
}

void MainFrame::DetachPageViews() {
    pageViews_.resize(pages_.pages.size());
    for (std::size_t page = 0; page < pageViews_.size(); ++page) {
        if (static_cast<int>(page) == pages_.current) continue;
        for (const PageView& view : pageViews_[page]) {
            const int index = documents_->GetPageIndex(view.window);
            if (index != wxNOT_FOUND) documents_->RemovePage(index);
            view.window->Hide();
        }
    }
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

std::string MainFrame::CurrentLayoutText() const {
    return checkMode_ || !documents_ ? currentLayoutText_ : documents_->LayoutText();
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
            ForgetPageView(pages_.current, *it);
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

// Exit asks about unsaved changes first (the close handler); Cancel keeps the window.
void MainFrame::OnExit(wxCommandEvent&) { Close(); }

void MainFrame::RefreshAfterChange() {
    RefreshTrees();
    UpdateParametersTab();
    if (std::as_const(project_).Mesh().library) {
        for (const PageView& view : CurrentPageViews())
            if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->SetMeshData(project_.ViewMesh());
        PointViewsAtProjectMesh();
    }
    UpdateThickModel();
    UpdateViewsForActiveTab();
    UpdateStatusCounts();
}

void MainFrame::UpdateThickModel() {
    std::shared_ptr<ThickModel> all = BuildThickModel(project_, true, -1, -1);
    if (!SameThickModel(all, allThickModel_)) allThickModel_ = std::move(all);
    std::shared_ptr<ThickModel> highlighted;
    if (highlightedShellStructure_ >= 0 || highlightedBeamStructure_ >= 0)
        highlighted = BuildThickModel(project_, false, highlightedShellStructure_, highlightedBeamStructure_);
    if (!SameThickModel(highlighted, highlightThickModel_)) highlightThickModel_ = std::move(highlighted);
    for (const std::vector<PageView>& page : pageViews_)
        for (const PageView& view : page)
            if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->SetThickModel(allThickModel_, highlightThickModel_);
}

void MainFrame::SetHighlightedStructures(int shellStructureId, int beamStructureId) {
    if (shellStructureId == highlightedShellStructure_ && beamStructureId == highlightedBeamStructure_) return;
    highlightedShellStructure_ = shellStructureId;
    highlightedBeamStructure_ = beamStructureId;
    UpdateThickModel();
}
