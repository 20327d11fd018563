// The report pages: each page lists its views (the one list, which the project
// file writes as well); switching, adding, deleting, moving and renaming pages;
// closing views and starting a new page list. Only the views of the current
// page are pages of the document notebook; the others are hidden windows.
#include <wx/aui/auibook.h>

#include <algorithm>

#include "shell/DocumentNotebook.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "trees/ReportTree.h"
#include "trees/TreeNames.h"

namespace {

// The window is reached by a cast across the object's base classes and is null when the view is
// not a window. The pointer passed in must not be null, as its type and name are read at once.
PageView PageViewOf(BaseView* view) {
    return {dynamic_cast<wxWindow*>(view), view, view->Kind(), wxString::FromUTF8(view->Name())};
}

}  // namespace

// Returns copies, so callers may close views or edit the page's list while they loop over the
// result. An index outside the pages gives an empty list, and null entries are skipped.
std::vector<PageView> MainFrame::PageViews(int page) const {
    std::vector<PageView> views;
    if (page < 0 || page >= static_cast<int>(pages_.pages.size())) return views;
    for (BaseView* view : pages_.pages[page].views)
        if (view) views.push_back(PageViewOf(view));
    return views;
}

// A page without views still gets an empty entry, which keeps the outer index equal to the page
// index.
std::vector<std::vector<PageView>> MainFrame::AllPagesViews() const {
    std::vector<std::vector<PageView>> all;
    for (int page = 0; page < static_cast<int>(pages_.pages.size()); ++page) all.push_back(PageViews(page));
    return all;
}

// Takes the pointer off the list and leaves the window alone; the caller sees to its destruction.
void MainFrame::ForgetPageView(int page, const PageView& view) {
    if (!view.view || page < 0 || page >= static_cast<int>(pages_.pages.size())) return;
    std::vector<BaseView*>& listed = pages_.pages[page].views;
    listed.erase(std::remove(listed.begin(), listed.end(), view.view), listed.end());
}

void MainFrame::CloseView(int index) {
    const std::vector<PageView> views = CurrentPageViews();
    if (index < 0 || index >= static_cast<int>(views.size())) return;
    const PageView& view = views[index];
    // The view leaves the list before its window is destroyed, or the page would keep a dangling
    // pointer. The record used here is a local copy, so its name can still be logged afterwards.
    ForgetPageView(pages_.current, view);
    const int page = documents_->GetPageIndex(view.window);
    // DeletePage destroys the window together with its tab; a window that has no tab must be
    // destroyed directly.
    if (page != wxNOT_FOUND)
        documents_->DeletePage(page);
    else
        view.window->Destroy();
    logPanel_->LogAppendTimestampedLine("Closed: " + view.name);
}

BaseView* MainFrame::CreateLoadedView(ViewType type) {
    // The loader reads the view's fields into it and then lists it on its page.
    return dynamic_cast<BaseView*>(CreateViewOnCurrentPage(type, false));
}

// Takes the views of all pages but the current one out of the notebook. RemovePage drops the tab
// and keeps the window, which is then hidden. The tab index is looked up for each view because
// every removal shifts those behind it.
void MainFrame::DetachPageViews() {
    for (int page = 0; page < static_cast<int>(pages_.pages.size()); ++page) {
        if (page == pages_.current) continue;
        for (const PageView& view : PageViews(page)) {
            const int index = documents_->GetPageIndex(view.window);
            if (index != wxNOT_FOUND) documents_->RemovePage(index);
            view.window->Hide();
        }
    }
}

void MainFrame::ResetPages() {
    for (const std::vector<PageView>& views : AllPagesViews())
        for (const PageView& view : views) {
            const int page = documents_->GetPageIndex(view.window);
            if (page != wxNOT_FOUND)
                documents_->DeletePage(page);
            else
                view.window->Destroy();
        }
    // The list is replaced only after the loop, which needs its pointers to find and destroy the
    // windows.
    pages_ = ReportPageList{};
    currentLayoutText_.clear();
}

void MainFrame::OnDocumentTabClose(wxAuiNotebookEvent& event) {
    // The notebook destroys the tab's window after this: the view leaves its
    // page's list first.
    const int selection = event.GetSelection();
    if (selection != wxNOT_FOUND) {
        wxWindow* window = documents_->GetPage(selection);
        // The loop runs over a copy of the list, so forgetting the view inside it does no harm to
        // the iteration.
        for (const PageView& view : CurrentPageViews())
            if (view.window == window) {
                ForgetPageView(pages_.current, view);
                logPanel_->LogAppendTimestampedLine("Closed: " + view.name);
                break;
            }
    }
    event.Skip();
}

// ---- The page commands of the report tree ------------------------------------------------

void MainFrame::SwitchPage(int index) {
    // The order matters: the layout is read while the old tabs still exist, the old views are
    // taken out and hidden without being destroyed, and only then does the current index change
    // and the new page's views get their tabs.
    const int count = static_cast<int>(pages_.pages.size());
    if (index < 0 || index >= count || index == pages_.current) return;
    // The page left keeps its arrangement for the next visit and the file.
    pages_.pages[pages_.current].layoutText = documents_->LayoutText();
    for (const PageView& view : CurrentPageViews()) {
        const int at = documents_->GetPageIndex(view.window);
        if (at != wxNOT_FOUND) documents_->RemovePage(at);
        view.window->Hide();
    }
    pages_.current = index;
    for (const PageView& view : PageViews(index)) {
        view.window->Show();
        documents_->AddPage(view.window, view.name, false);
    }
    // An empty page has no tab to select. When the layout text names no page, ApplyLayoutText
    // changes nothing and the first tab stays selected in a single tab control.
    if (documents_->GetPageCount() > 0) {
        documents_->SetSelection(0);
        documents_->ApplyLayoutText(pages_.pages[index].layoutText);
    }
    reportTree_->RefreshTree();
    RefreshAfterChange();
}

void MainFrame::AddPage(int afterIndex) {
    std::vector<std::string> names;
    for (const ReportPage& page : pages_.pages) names.push_back(page.name);
    const int at = pages_.Insert(NewPageName(names), afterIndex);
    // The current page stays the same page.
    if (pages_.current >= at) ++pages_.current;
    // SwitchPage saves the layout under pages_.current and returns early for the current page, so
    // the index had to be shifted first. With page 2 current and the new page inserted at 2,
    // current becomes 3 and the switch to 2 goes through.
    SwitchPage(at);
    reportTree_->RefreshTree();
}

void MainFrame::DeletePage(int index) {
    const int count = static_cast<int>(pages_.pages.size());
    // The last remaining page cannot be deleted, so there is a page to switch to below.
    if (index < 0 || index >= count || count < 2) return;
    // A page's views go with it: asked first when it has any.
    const std::size_t views = pages_.pages[index].views.size();
    if (views > 0 && !checkMode_ &&
        gui::ShowMessage(wxString::Format("Delete the page '%s' and its %d view(s)?",
                                          wxString::FromUTF8(pages_.pages[index].name), static_cast<int>(views)),
                         "Delete Page", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // The current page is left for its predecessor, or for page 1 when it is page 0. Switching
    // does not reorder pages, so index still names the page to delete.
    if (index == pages_.current) SwitchPage(index > 0 ? index - 1 : 1);
    for (const PageView& view : PageViews(index)) {
        const int at = documents_->GetPageIndex(view.window);
        if (at != wxNOT_FOUND)
            documents_->DeletePage(at);
        else
            view.window->Destroy();
    }
    pages_.pages.erase(pages_.pages.begin() + index);
    // Deleting page 1 while page 3 is current makes current 2, the same page as before.
    if (pages_.current > index) --pages_.current;
    reportTree_->RefreshTree();
}

void MainFrame::MovePage(int index, int direction) {
    const int count = static_cast<int>(pages_.pages.size());
    const int other = index + direction;
    if (index < 0 || index >= count || other < 0 || other >= count || (direction != 1 && direction != -1)) return;
    // Only neighbours trade places, and the current index follows its page, so the notebook's tabs
    // need no change.
    std::swap(pages_.pages[index], pages_.pages[other]);
    if (pages_.current == index)
        pages_.current = other;
    else if (pages_.current == other)
        pages_.current = index;
    reportTree_->RefreshTree();
}

// The names are gathered in page order, so skipIndex means the same position in both lists.
bool MainFrame::IsPageNameTaken(const std::string& name, int skipIndex) const {
    std::vector<std::string> names;
    for (const ReportPage& page : pages_.pages) names.push_back(page.name);
    return NameTakenIgnoringCase(names, skipIndex, name);
}

// Stores the name as given; asking IsPageNameTaken first is up to the caller.
void MainFrame::RenamePage(int index, const std::string& name) {
    if (index < 0 || index >= static_cast<int>(pages_.pages.size())) return;
    pages_.pages[index].name = name;
    reportTree_->RefreshTree();
}
