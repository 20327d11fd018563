/*
 * Lists the report's pages as a flat tree and turns clicks, menu choices, keys and label edits
 * into calls on the TreesHost, which owns the page list. Each node stores just the page's index,
 * so nodes match the pages only until the list changes and the tree is rebuilt. Rebuilding is
 * always put off until the current event is over, and a flag keeps the selection made during it
 * from switching pages.
 */
#include "trees/ReportTree.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include "trees/TreeNames.h"
#include "trees/TreesHost.h"

ReportTree::ReportTree(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS |
                               wxTR_EDIT_LABELS | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT,
                           wxDefaultValidator, "treeCtrl");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree_, 1, wxEXPAND);
    SetSizer(sizer);
    tree_->AddRoot("Pages");
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        // Rebuilding selects the current page itself; without this test that would send the host
        // another page switch.
        if (rebuilding_) return;
        auto* data = dynamic_cast<ReportPageItemData*>(tree_->GetItemData(event.GetItem()));
        TreesHost* host = FindTreesHost(this);
        if (data && host) host->SwitchPage(data->index);
    });
    tree_->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) {
        if (!event.GetItem().IsOk()) return;
        // The clicked page is selected first, which also switches to it, so the menu acts on the
        // page being shown.
        tree_->SelectItem(event.GetItem());
        std::unique_ptr<wxMenu> menu = BuildContextMenu(event.GetItem());
        if (menu) PopupMenu(menu.get());
    });
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
        if (event.IsEditCancelled()) return;
        auto* data = dynamic_cast<ReportPageItemData*>(tree_->GetItemData(event.GetItem()));
        if (!data || !RenamePage(data->index, event.GetLabel().utf8_string())) event.Veto();
    });
    tree_->Bind(wxEVT_KEY_DOWN, &ReportTree::OnKeyDown, this);
    RefreshTree();
}

// May be called from within a tree event, such as a label edit: the nodes are deleted only after
// that event has ended.
void ReportTree::RefreshTree() {
    CallAfter([this] { RebuildTree(); });
}

void ReportTree::RebuildTree() {
    TreesHost* host = FindTreesHost(this);
    rebuilding_ = true;
    tree_->DeleteAllItems();
    const wxTreeItemId root = tree_->AddRoot("Pages");
    wxTreeItemId current;
    // Without a host the tree stays empty under its hidden root.
    if (host) {
        const ReportPageList& pages = host->ReportPages();
        for (int i = 0; i < static_cast<int>(pages.pages.size()); ++i) {
            const wxTreeItemId item =
                tree_->AppendItem(root, wxString::FromUTF8(pages.pages[i].name), -1, -1, new ReportPageItemData(i));
            if (i == pages.current) current = item;
        }
    }
    if (current.IsOk()) tree_->SelectItem(current);
    rebuilding_ = false;
}

// Returns -1 when nothing is selected or the node carries no page data.
int ReportTree::SelectedPage() const {
    const wxTreeItemId item = tree_->GetSelection();
    auto* data = item.IsOk() ? dynamic_cast<ReportPageItemData*>(tree_->GetItemData(item)) : nullptr;
    return data ? data->index : -1;
}

namespace {
constexpr int kNewPageId = 6087;
}  // namespace

std::unique_ptr<wxMenu> ReportTree::BuildContextMenu(const wxTreeItemId& item) {
    auto* data = item.IsOk() ? dynamic_cast<ReportPageItemData*>(tree_->GetItemData(item)) : nullptr;
    TreesHost* host = FindTreesHost(this);
    if (!data || !host) return nullptr;
    // The handlers keep the index, not the node's data, and look up the host again when they run.
    const int index = data->index;
    const int count = static_cast<int>(host->ReportPages().pages.size());
    auto menu = std::make_unique<wxMenu>();
    wxMenu* m = menu.get();
    auto add = [m](int id, const wxString& label, bool enabled, std::function<void()> action) {
        m->Append(id, label)->Enable(enabled);
        m->Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
    };
    // Not the toolkit's stock id of New (5002): GTK would show that item's
    // Ctrl+N next to "New Page", the accelerator of File > New.
    add(kNewPageId, "New Page", true, [this, index] {
        if (TreesHost* h = FindTreesHost(this)) h->AddPage(index);
    });
    m->AppendSeparator();
    add(5030, "Rename\tF2", true, [this, item] { tree_->EditLabel(item); });
    // The last remaining page cannot be deleted from the menu. Likewise the first page cannot move
    // up nor the last one down: with three pages, index 2 fails the test 2 < 2.
    add(5038, "Delete\tDel", count > 1, [this, index] {
        if (TreesHost* h = FindTreesHost(this)) h->DeletePage(index);
    });
    m->AppendSeparator();
    add(5120, "Move Up\tCtrl+Up", index > 0, [this, index] {
        if (TreesHost* h = FindTreesHost(this)) h->MovePage(index, -1);
    });
    add(5121, "Move Down\tCtrl+Down", index < count - 1, [this, index] {
        if (TreesHost* h = FindTreesHost(this)) h->MovePage(index, +1);
    });
    return menu;
}

bool ReportTree::RenamePage(int index, const std::string& name) {
    TreesHost* host = FindTreesHost(this);
    if (!host) return false;
    const int count = static_cast<int>(host->ReportPages().pages.size());
    // The page's own index is passed along so that its present name does not count as taken.
    if (index >= 0 && index < count && !name.empty() && !host->IsPageNameTaken(name, index)) {
        host->RenamePage(index, name);
        RefreshTree();
        return true;
    }
    const wxString message =
        name.empty() ? wxString(kEmptyNameMessage) : wxString::FromUTF8(TakenNameMessage("page", name));
    // The message waits until the label event is over; the false result makes that event veto the
    // label.
    CallAfter([this, message] { prompts.Inform(this, message, "Rename Page"); });
    return false;
}

void ReportTree::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int index = SelectedPage();
    TreesHost* host = FindTreesHost(this);
    if (key == WXK_F2) {
        if (index >= 0) tree_->EditLabel(tree_->GetSelection());
        return;
    }
    // Without a selected page or a host, these keys are passed on to the control like any other.
    if (index >= 0 && host) {
        if (key == WXK_DELETE) {
            host->DeletePage(index);
            return;
        }
        // Up and Down count only with Ctrl; alone they remain the control's own navigation.
        if (event.ControlDown() && (key == WXK_UP || key == WXK_DOWN)) {
            host->MovePage(index, key == WXK_UP ? -1 : +1);
            return;
        }
    }
    event.Skip();
}
