// Creating a view on the current page through the view factory, the View
// menu's commands, the refresh after a change and the thick model the 3D
// views draw.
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

wxWindow* MainFrame::CreateView(ViewType type) { return CreateViewOnCurrentPage(type, true); }

wxWindow* MainFrame::CreateViewOnCurrentPage(ViewType type, bool listForFile) {
    const wxString base = ViewBaseName(type);
    if (base.empty() || !viewFactory_) return nullptr;
    int count = 0;
    for (const auto& views : AllPagesViews())
        for (const PageView& view : views)
            if (view.type == type) ++count;
    const wxString name = wxString::Format("%s %d", base, count + 1);
    const DocumentView made = viewFactory_(type, documents_, name, &std::as_const(project_).Mesh());
    // A window is a page's view only with its view object.
    if (!made.window || !made.view) {
        if (made.window) made.window->Destroy();
        return nullptr;
    }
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
    if (listForFile) pages_.pages[pages_.current].views.push_back(made.view);
    return made.window;
}

std::string MainFrame::CurrentLayoutText() const {
    return checkMode_ || !documents_ ? currentLayoutText_ : documents_->LayoutText();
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
    // The 3D views of every page draw the project's mesh as it is now (the
    // hidden pages' views too, so that a page switched to shows no old mesh).
    if (std::as_const(project_).Mesh().library)
        for (const std::vector<PageView>& page : AllPagesViews())
            for (const PageView& view : page)
                if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->SetMeshData(project_.ViewMesh());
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
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& view : page)
            if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->SetThickModel(allThickModel_, highlightThickModel_);
}

void MainFrame::SetHighlightedStructures(int shellStructureId, int beamStructureId) {
    if (shellStructureId == highlightedShellStructure_ && beamStructureId == highlightedBeamStructure_) return;
    highlightedShellStructure_ = shellStructureId;
    highlightedBeamStructure_ = beamStructureId;
    UpdateThickModel();
}
