// The Params page of the left notebook: the parameters tab, its menu item and
// the replay after a parameter changed.
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "forms/ParametersTab.h"
#include "items/MeshItem.h"
#include "items/MeshReplay.h"
#include "shell/ConfigStore.h"
#include "shell/LogFile.h"
#include "shell/MainFrame.h"
#include "trees/MeshTree.h"
#include "views/View3D.h"

// Needs the parameters panel with its sizer and the left notebook to exist already. The callbacks
// capture the frame, so it must outlive the tree.
void MainFrame::CreateParametersTab() {
    parametersTree_ = new gui::forms::ParametersTree(parametersPanel_, project_);
    parametersPanel_->GetSizer()->Add(parametersTree_, 1, wxEXPAND);
    parametersTree_->onParameterChanged = [this](int id) { OnParameterChanged(id); };
    parametersTree_->parameterUsers = [this](int id) { return MeshOperationsUsingParameter(id); };
    // A change to the list can make the Params page appear or go, so the tab is updated; no
    // operation is replayed from here.
    parametersTree_->onParameterListChanged = [this] {
        MarkModified();
        UpdateParametersTab();
    };
    parametersTree_->onShowPoints = [this](const std::vector<double>& points) { ShowParameterPointsInViews(points); };
    // The points of the selected coordinate array are drawn while the Params
    // page is the one shown (UpdateViewsForActiveTab).
    leftNotebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainFrame::OnTreesPageChanged, this);
}

// Reaches the current page's 3D views only. UpdateViewsForActiveTab passes an empty array when the
// Params page is not on top.
void MainFrame::ShowParameterPointsInViews(const std::vector<double>& points) {
    for (const PageView& view : CurrentPageViews())
        if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->SetParameterPoints(points);
}

void MainFrame::UpdateParametersTab() {
    if (!parametersTree_ || !leftNotebook_) return;
    parametersTree_->Refresh();
    const bool hasParameters = !project_.parameters.empty();
    // Existing parameters force the page to show; the user's setting decides only while there are
    // none.
    const bool shown = hasParameters || settings_.ShowParameters;
    int page = wxNOT_FOUND;
    for (std::size_t i = 0; i < leftNotebook_->GetPageCount(); ++i)
        if (leftNotebook_->GetPage(i) == parametersPanel_) page = static_cast<int>(i);
    if (shown && page == wxNOT_FOUND) {
        leftNotebook_->InsertPage(0, parametersPanel_, "Params", false);
        parametersPanel_->Show();
    } else if (!shown && page != wxNOT_FOUND) {
        // RemovePage gives up the tab but keeps the panel, so the tree and its callbacks survive
        // until the page is inserted again.
        leftNotebook_->RemovePage(static_cast<std::size_t>(page));
        parametersPanel_->Hide();
    }
    if (wxMenuBar* bar = GetMenuBar()) {
        if (bar->FindItem(MenuId::ParametersTab)) {
            bar->Check(MenuId::ParametersTab, shown);
            // While parameters exist the item is ticked and disabled, because switching it off
            // could not hide the page.
            bar->Enable(MenuId::ParametersTab, !hasParameters);
        }
    }
}

void MainFrame::OnToggleParametersTab(wxCommandEvent& event) {
    settings_.ShowParameters = event.IsChecked();
    const std::unique_ptr<SettingsStore> store = gui::CurrentSettingsStore();
    settings_.Save(store.get());
    UpdateParametersTab();
    // UpdateParametersTab inserts the page without selecting it; a user who asked for it is taken
    // there.
    if (event.IsChecked()) {
        for (std::size_t i = 0; i < leftNotebook_->GetPageCount(); ++i)
            if (leftNotebook_->GetPage(i) == parametersPanel_ && leftNotebook_->GetSelection() != static_cast<int>(i))
                leftNotebook_->SetSelection(i);
    }
}

// Names come in the order of the operations, with null entries passed over.
std::vector<std::string> MainFrame::MeshOperationsUsingParameter(int parameterId) const {
    std::vector<std::string> names;
    for (const auto& operation : meshOperations_.operations)
        if (operation && operation->UsesParameter(parameterId, project_)) names.push_back(operation->name);
    return names;
}

// The project counts as modified even when no operation uses the parameter. The replay must follow
// the dropping of snapshots, and the panel is shown last so that it reads the replayed state.
void MainFrame::OnParameterChanged(int parameterId) {
    MarkModified();
    if (meshOperations_.operations.empty()) return;
    // The operations from the first user of the parameter on lose their
    // snapshots; none uses it: nothing is replayed.
    if (!DropSnapshotsForParameterChange(meshOperations_, parameterId, project_)) return;
    ReplayOperations();
    // The open panel shows the new values.
    if (meshTree_) meshTree_->ShowSelectedPropertyPanel();
}
