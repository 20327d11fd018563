#include "shell/DocumentNotebook.h"

#include <algorithm>
#include <set>

#include "document/NotebookLayout.h"

namespace {

// Bounds of the dock numbers a layout text may set.
constexpr int kMostDockSlots = 16;
constexpr int kSmallestDockSize = 40;
constexpr int kLargestDockSize = 8000;

// The side Split docks a new tab control on, for a stored dock direction.
int SplitDirection(int dockDirection) {
    switch (dockDirection) {
        case wxAUI_DOCK_TOP: return wxTOP;
        case wxAUI_DOCK_BOTTOM: return wxBOTTOM;
        case wxAUI_DOCK_LEFT: return wxLEFT;
        default: return wxRIGHT;
    }
}

// Where the size of a pane's dock stands in the manager's perspective text:
// the first character of its value and the one after it; npos when absent.
std::pair<std::size_t, std::size_t> DockSizeAt(const wxString& perspective, const wxAuiPaneInfo& pane) {
    const wxString key = wxString::Format("dock_size(%d,%d,%d)=", pane.dock_direction, pane.dock_layer, pane.dock_row);
    const int at = perspective.Find(key);
    if (at == wxNOT_FOUND) return {wxString::npos, wxString::npos};
    const std::size_t value = std::size_t(at) + key.length();
    return {value, perspective.find('|', value)};
}

}  // namespace

std::vector<wxAuiTabCtrl*> DocumentNotebook::TabControls() {
    std::vector<wxAuiTabCtrl*> controls;
    for (std::size_t i = 0; i < GetPageCount(); ++i) {
        wxAuiTabCtrl* control = nullptr;
        int at = 0;
        if (FindTab(GetPage(i), &control, &at) && control &&
            std::find(controls.begin(), controls.end(), control) == controls.end())
            controls.push_back(control);
    }
    // The centre control first, the others in the order of their panes (the
    // order they were made in).
    std::vector<wxAuiTabCtrl*> ordered;
    const wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    for (int centre = 1; centre >= 0; --centre)
        for (std::size_t p = 0; p < panes.GetCount(); ++p)
            for (wxAuiTabCtrl* control : controls)
                if (panes[p].window == GetTabFrameFromTabCtrl(control) &&
                    (panes[p].dock_direction == wxAUI_DOCK_CENTRE) == (centre == 1))
                    ordered.push_back(control);
    // A control without a pane (never the case once laid out) keeps its place at the end.
    for (wxAuiTabCtrl* control : controls)
        if (std::find(ordered.begin(), ordered.end(), control) == ordered.end()) ordered.push_back(control);
    return ordered;
}

std::vector<std::vector<int>> DocumentNotebook::TabControlPages() {
    std::vector<std::vector<int>> result;
    for (wxAuiTabCtrl* control : TabControls()) {
        std::vector<int> pages;
        for (std::size_t t = 0; t < control->GetPageCount(); ++t)
            pages.push_back(GetPageIndex(control->GetWindowFromIdx(t)));
        result.push_back(pages);
    }
    return result;
}

std::string DocumentNotebook::LayoutText() {
    std::vector<TabControlLayout> layout;
    const wxString perspective = m_mgr.SavePerspective();
    for (wxAuiTabCtrl* control : TabControls()) {
        TabControlLayout record;
        const wxAuiPaneInfo& pane = m_mgr.GetPane(GetTabFrameFromTabCtrl(control));
        if (pane.IsOk()) {
            record.direction = pane.dock_direction;
            record.layer = pane.dock_layer;
            record.row = pane.dock_row;
            record.position = pane.dock_pos;
            record.proportion = pane.dock_proportion;
            // The size of its dock (the centre has none).
            const auto [value, end] = DockSizeAt(perspective, pane);
            long size = 0;
            if (pane.dock_direction != wxAUI_DOCK_CENTRE && end != wxString::npos &&
                perspective.substr(value, end - value).ToLong(&size) && size > 0 && size <= kLargestDockSize)
                record.size = int(size);
        }
        const int active = control->GetActivePage();
        record.activePage = active >= 0 ? GetPageIndex(control->GetWindowFromIdx(std::size_t(active))) : 0;
        for (std::size_t t = 0; t < control->GetPageCount(); ++t)
            record.pages.push_back(GetPageIndex(control->GetWindowFromIdx(t)));
        layout.push_back(std::move(record));
    }
    return FormatNotebookLayout(layout);
}

void DocumentNotebook::MovePageInto(wxWindow* page, wxAuiTabCtrl* target, std::size_t at) {
    wxAuiTabCtrl* source = nullptr;
    int index = 0;
    if (!FindTab(page, &source, &index) || !source) return;
    if (source == target) {
        target->MovePage(page, std::min(at, target->GetPageCount() - 1));
        return;
    }
    // As a tab dragged onto another control.
    wxAuiNotebookPage info = source->GetPage(std::size_t(index));
    info.active = false;
    source->RemovePage(page);
    if (source->GetPageCount() > 0) {
        source->SetActivePage(std::size_t(0));
        source->DoShowHide();
        source->Refresh();
    }
    target->InsertPage(page, info, std::min(at, target->GetPageCount()));
    if (source->GetPageCount() == 0) RemoveEmptyTabFrames();
    DoSizing();
    target->DoShowHide();
    target->Refresh();
}

bool DocumentNotebook::ApplyLayoutText(const std::string& text) {
    const int count = static_cast<int>(GetPageCount());
    std::vector<TabControlLayout> controls = ParseNotebookLayout(text);
    // Only pages the notebook has, each once; controls left without pages go.
    std::set<int> named;
    for (TabControlLayout& control : controls)
        std::erase_if(control.pages, [&](int p) { return p < 0 || p >= count || !named.insert(p).second; });
    std::erase_if(controls, [](const TabControlLayout& c) { return c.pages.empty(); });
    if (controls.empty()) return false;
    const auto mainAt = std::find_if(controls.begin(), controls.end(),
                                     [](const TabControlLayout& c) { return c.direction == wxAUI_DOCK_CENTRE; });
    if (mainAt != controls.end() && mainAt != controls.begin()) {
        TabControlLayout centre = std::move(*mainAt);
        controls.erase(mainAt);
        controls.insert(controls.begin(), std::move(centre));
    }

    Freeze();
    // Every page into the main control, in the main line's order first.
    wxAuiTabCtrl* main = nullptr;
    int index = 0;
    if (!FindTab(GetPage(std::size_t(controls[0].pages[0])), &main, &index) || !main) {
        Thaw();
        return false;
    }
    std::size_t slot = 0;
    for (int p : controls[0].pages) MovePageInto(GetPage(std::size_t(p)), main, slot++);
    const std::set<int> inMain(controls[0].pages.begin(), controls[0].pages.end());
    for (int p = 0; p < count; ++p)
        if (!inMain.count(p)) MovePageInto(GetPage(std::size_t(p)), main, main->GetPageCount());
    // Each further line splits its first page off and gathers its others.
    std::vector<wxAuiTabCtrl*> made{main};
    for (std::size_t c = 1; c < controls.size(); ++c) {
        const TabControlLayout& record = controls[c];
        Split(std::size_t(record.pages[0]), SplitDirection(record.direction));
        wxAuiTabCtrl* control = nullptr;
        FindTab(GetPage(std::size_t(record.pages[0])), &control, &index);
        made.push_back(control);
        if (!control) continue;
        for (std::size_t k = 1; k < record.pages.size(); ++k)
            MovePageInto(GetPage(std::size_t(record.pages[k])), control, k);
        wxAuiPaneInfo& pane = m_mgr.GetPane(GetTabFrameFromTabCtrl(control));
        if (pane.IsOk()) {
            // Numbers the toolkit itself would give; others (a damaged or
            // made-up text) keep what the split chose, so that no control is
            // laid out empty.
            if (record.layer >= 0 && record.layer <= kMostDockSlots) pane.dock_layer = record.layer;
            if (record.row >= 0 && record.row <= kMostDockSlots) pane.dock_row = record.row;
            if (record.position >= 0 && record.position <= kMostDockSlots) pane.dock_pos = record.position;
            if (record.proportion > 0) pane.dock_proportion = record.proportion;
            if (record.size >= kSmallestDockSize && record.size <= kLargestDockSize)
                pane.BestSize(record.size, record.size);
        }
    }
    // Each control shows its active page; the main control's is selected.
    for (std::size_t c = 0; c < controls.size(); ++c) {
        wxAuiTabCtrl* control = made[c];
        const int active = controls[c].activePage;
        if (control && active >= 0 && active < count && control->GetIdxFromWindow(GetPage(std::size_t(active))) >= 0) {
            control->SetActivePage(GetPage(std::size_t(active)));
            control->DoShowHide();
            control->Refresh();
        }
    }
    m_mgr.Update();
    // A dock keeps the size it was given when it was made; the stored sizes
    // reach it through the manager's perspective text.
    wxString perspective = m_mgr.SavePerspective();
    bool resized = false;
    for (std::size_t c = 1; c < controls.size() && c < made.size(); ++c) {
        const int size = controls[c].size;
        const wxAuiPaneInfo& pane = made[c] ? m_mgr.GetPane(GetTabFrameFromTabCtrl(made[c])) : wxAuiPaneInfo();
        if (!pane.IsOk() || size < kSmallestDockSize || size > kLargestDockSize) continue;
        const auto [value, end] = DockSizeAt(perspective, pane);
        if (end == wxString::npos) continue;
        perspective.replace(value, end - value, wxString::Format("%d", size));
        resized = true;
    }
    if (resized) m_mgr.LoadPerspective(perspective, true);
    DoSizing();
    Thaw();
    const int active = controls[0].activePage;
    const bool shown = active >= 0 && active < count && main->GetIdxFromWindow(GetPage(std::size_t(active))) >= 0;
    SetSelection(std::size_t(shown ? active : controls[0].pages[0]));
    return true;
}
