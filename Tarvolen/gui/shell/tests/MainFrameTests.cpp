// The main window on a virtual display: what it shows, its menus, the project
// commands, the recent projects, the drop targets, and closing it.
#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/splitter.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <filesystem>
#include <map>
#include <set>

#include <gtk/gtk.h>
#include <functional>

#include "SampleFiles.h"
#include "document/ModelEvents.h"
#include "document/NotebookLayout.h"
#include "items/MeshOperations.h"
#include "ShellTesting.h"
#include "shell/LogFile.h"
#include "shell/LogPanel.h"
#include "shell/LogTargets.h"
#include "tasks/LinearStaticTask.h"
#include "shell/MainFrame.h"
#include "trees/ReportTree.h"
#include "views/View3D.h"
#include "testing/GuiTesting.h"

namespace {

using shelltest::ShellWindowTest;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The fixture of all the tests here. A test sets the answers its boxes and dialogs will get
// (answer_, cancelAnswer_, openChoice_) before it sends a command, and afterwards reads what the
// command did from the frame, from messages_ and from log_. An answer set too late would not reach
// the box, because the commands run to their end inside ProcessEvent.
class MainWindow : public ShellWindowTest {
protected:
    // Returns a frame that is on screen with its start-up events handled. The pointer is raw
    // because wxWidgets deletes a top-level window itself after it is closed, so tests end with
    // CloseAndWait or Destroy and must not use or delete the pointer after that. The checks use
    // EXPECT since an ASSERT cannot leave a function that returns a value.
    MainFrame* Open(const StartupOptions& options = {}) {
        auto* frame = new MainFrame(options);
        frame->Show();
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
        // Being on screen is not enough: events posted while the window was being shown are still
        // waiting. They run here, so that a test does not find a half laid out window.
        gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
        return frame;
    }
    // Writes the project into the test's own folder, at the same path on each call, so a second
    // call in one test writes the file again. Later checks depend on its content: 8 vertices, 2
    // surface elements, 1 volume element and 6 mesh operations.
    std::string SampleProject() {
        const std::string path = folder_ / "sample.tarvolen";
        EXPECT_TRUE(shelltest::WriteSampleProject(path));
        return path;
    }
};

// Gives the messages of a stretch of log lines without the 22 characters in front of each, which
// hold the changing time stamp. With first 0 and count 2 it returns the first two messages, each
// ended by a newline; if the text has fewer lines, the result is shorter and nothing fails.
wxString Lines(const wxString& text, size_t first, size_t count) {
    // The '\0' turns off wxSplit's escape character. With the default, a backslash before a
    // newline would join two lines.
    wxArrayString lines = wxSplit(text, '\n', '\0');
    wxString out;
    for (size_t i = first; i < first + count && i < lines.size(); ++i) out += lines[i].Mid(22) + "\n";
    return out;
}

TEST_F(MainWindow, ShowsItsPartsAndClosesCleanly) {
    MainFrame* frame = Open();
    EXPECT_TRUE(frame->IsReady());
    EXPECT_EQ(frame->GetTitle(), "Tarvolen");

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const char* titles[] = {"&File", "&Edit", "&View", "&Mesh", "M&odel", "&Tasks", "&Tools", "&Help"};
    // ASSERT, not EXPECT, since the loop below asks for all eight labels by index and must not run
    // on a shorter bar. The labels are compared with their mnemonic ampersands, so moving a
    // shortcut letter fails here too.
    ASSERT_EQ(bar->GetMenuCount(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);

    wxNotebook* trees = frame->TreesNotebook();
    // Four pages, as the Params page is only there once it is switched on from the menu. Tests
    // that switch it on expect five, with Params in front.
    ASSERT_EQ(trees->GetPageCount(), 4u);
    const char* pages[] = {"Mesh", "Model", "Tasks", "Report"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(trees->GetPageText(i), pages[i]);
    EXPECT_EQ(trees->GetSelection(), 0);

    wxAuiNotebook* documents = frame->DocumentNotebook();
    ASSERT_EQ(documents->GetPageCount(), 1u);
    EXPECT_EQ(documents->GetPageText(0), "3D View 1");
    // The views are held twice: as tabs in the notebook and in the list of the current report
    // page. A new project must agree in both, with one page and one view in it.
    ASSERT_EQ(frame->Pages().pages.size(), 1u);
    EXPECT_EQ(frame->Pages().pages[0].name, "Page 1");
    EXPECT_EQ(frame->CurrentPageViews().size(), 1u);

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 5);
    const char* fields[] = {"Ready", "Vert: 0", "Line: 0", "Surf: 0", "Volu: 0"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(status->GetStatusText(i), fields[i]);

    // Channel 0 is the General channel. The first two messages fix the order of start-up: the log
    // comes first, so that creating the first 3D view can already be logged.
    const wxString general = frame->GetLogPanel()->ChannelText(0);
    EXPECT_EQ(Lines(general, 0, 2), "Log initialized\nCreated 3D Viewer: 3D View 1\n");
    // The text control shows the same text as the stored channel, stamps included, since General
    // is the channel on display after start.
    EXPECT_EQ(frame->GetLogPanel()->TextControl()->GetValue(), general);

    // The window shows real pixels: a capture for a person to look at.
    EXPECT_FALSE(gui::testing::SaveScreenshot(frame, "main_window_new_project").empty());
    EXPECT_TRUE(CloseAndWait(frame));
    // Read after the close, so that warnings the toolkit gives while the windows are being
    // destroyed are counted too.
    EXPECT_EQ(toolkitWarnings_, 0);
}

TEST_F(MainWindow, MenusHoldTheirEntriesAndLaterCommandsAreDisabled) {
    MainFrame* frame = Open();
    wxMenuBar* bar = frame->GetMenuBar();
    // One row for each command that is checked word for word. The label includes the mnemonic and,
    // after a tab, the accelerator, so a change to either in the menu code needs the same change
    // here.
    struct Row {
        int id;
        const char* label;  // with its accelerator
        const char* help;
        bool enabled;
    } rows[] = {
        {wxID_NEW, "&New\tCtrl+N", "Create a new project", true},
        {wxID_OPEN, "&Open...\tCtrl+O", "Open an existing project", true},
        {wxID_SAVE, "&Save\tCtrl+S", "Save current project", true},
        {wxID_SAVEAS, "Save &As...", "Save project with a new name", true},
        {MenuId::SaveCopyWithoutResults, "Save Copy &Without Results...",
         "Save a compact copy of the project without the tasks' results (a run brings them back); the open project "
         "stays as it is",
         true},
        {MenuId::ImportNastran, "&Nastran...", "Import Nastran file", true},
        {MenuId::ImportGmsh, "G&msh...", "Import Gmsh mesh (.msh) file: mesh and sets, e.g. written by a Lattisor script",
         true},
        {MenuId::ImportGeo, "&Geo...", "Import .geo wing-body geometry file (fixed-column wing-body format)", true},
        {MenuId::ExportAbaqus, "&Abaqus...", "Export Abaqus input (.inp) file", true},
        {wxID_EXIT, "E&xit\tAlt+F4", "Exit the application", true},
        {wxID_UNDO, "&Undo\tCtrl+Z", "Undo the last action", true},
        {wxID_DELETE, "&Delete", "Delete selection", true},
        {MenuId::New3DViewer, "New &3D Viewer\tCtrl+Shift+V", "Create a new 3D viewport", true},
        {MenuId::NewChart, "New &Chart\tCtrl+Shift+C", "Create a new chart", true},
        {MenuId::CloseCurrentView, "&Close Current\tCtrl+W", "Close current document", true},
        {MenuId::CloseAllViews, "Close &All", "Close all documents", true},
        {MenuId::RestoreDefaultLayout, "&Restore Default Layout", "Restore the default window layout", true},
        {6027, "&Create Vertex Elements", "Create vertex elements from a list of coordinates", true},
        {6064, "From Merged V&ertex Sets", "Create a vertex element set by merging several vertex element sets", true},
        {6070, "&Face Set...", "Clear a face set's membership (all, or a chosen one)", true},
        {MenuId::ClearMesh, "C&lear Mesh", "Remove all mesh data and operations", true},
        {6084, "&Gravity / Acceleration...", "Add a gravity/linear acceleration load", true},
        {6026, "Flutter (p-k)",
         "Add a flutter task: damping and frequency of the structure's modes over a range of airspeeds (p-k method)",
         true},
        {6019, "Linear Static", "Add a linear static analysis task", true},
        {MenuId::AutoRun, "Auto-Run\tCtrl+R", "Automatically start tasks when data changes", true},
        {MenuId::RunAll, "&Run All\tF5", "Run all analysis tasks", true},
        {MenuId::Settings, "&Settings...", "Application settings", true},
        {MenuId::RegisterFileType, "&Register .tarvolen Files",
         "Open .tarvolen project files in this Tarvolen by double-clicking them", true},
        {wxID_HELP, "&Documentation", "View documentation", true},
        {wxID_ABOUT, "&About", "About this application", true},
    };
    // FindItem searches the submenus as well, so a row need not say where its command stands. The
    // trace adds the id to a failure, which would otherwise not tell which row it came from.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        wxMenuItem* item = bar->FindItem(row.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabel(), row.label);
        EXPECT_EQ(item->GetHelp(), row.help);
        EXPECT_EQ(item->IsEnabled(), row.enabled);
    }
    EXPECT_TRUE(bar->FindItem(MenuId::ParametersTab)->IsCheckable());
    EXPECT_TRUE(bar->FindItem(MenuId::AutoRun)->IsCheckable());
    // Every insert command of the Mesh, Model and Tasks menus exists (the
    // Mesh range has gaps).
    int meshItems = 0;
    // FindItem gives null for an id in a gap, and the comparison adds 0 for it and 1 for an id
    // that exists. A new mesh command therefore raises the expected 44, while the Model and Tasks
    // ranges below may have no gap at all.
    for (int id = MenuId::FirstMeshOperation; id <= MenuId::LastMeshOperation; ++id) meshItems += bar->FindItem(id) != nullptr;
    EXPECT_EQ(meshItems, 44);
    for (int id = MenuId::FirstModelItem; id <= MenuId::LastModelItem; ++id) EXPECT_NE(bar->FindItem(id), nullptr) << id;
    for (int id = MenuId::FirstTask; id <= MenuId::LastTask; ++id) EXPECT_NE(bar->FindItem(id), nullptr) << id;
    EXPECT_TRUE(CloseAndWait(frame));
}

// The rows of a menu as the user sees them, top to bottom: a separator is
// "-", a submenu its label and " >", an item its label (with the accelerator
// its label gives).
std::vector<std::string> MenuRows(wxMenu* menu) {
    // Positions count separators too, so the index of a row in this result is the position
    // FindItemByPosition takes. The labels keep their "&" and tab: a submenu labelled "Recent
    // &Projects" becomes "Recent &Projects >".
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
        const wxMenuItem* item = menu->FindItemByPosition(i);
        if (item->IsSeparator())
            rows.push_back("-");
        else if (item->IsSubMenu())
            rows.push_back(item->GetItemLabel().utf8_string() + " >");
        else
            rows.push_back(item->GetItemLabel().utf8_string());
    }
    return rows;
}

// FindMenu compares titles without their mnemonics, so "File" finds "&File". A title that is not
// on the bar gives null, which MenuRows does not accept, so callers pass titles that the bar is
// known to have.
wxMenu* MenuNamed(wxMenuBar* bar, const wxString& title) {
    const int index = bar->FindMenu(title);
    return index == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<std::size_t>(index));
}

// The accelerator GTK shows next to an item (its own or the stock one of its
// id), read from the item's widget: "" for none.
std::string ShownAccelerator(const wxMenuItem* item) {
    // Under GTK the wxMenuItem wraps a native widget, and the accelerators are asked from that
    // widget rather than from the label. This way a key that GTK adds on its own, for a stock id,
    // is found as well.
    GtkWidget* widget = item->GetMenuItem();
    if (!widget) return {};
    std::string shown;
    // GTK hands out a new list whose closures still belong to the widget. So only the list is
    // freed at the end, with g_list_free, and the closures are left alone.
    GList* closures = gtk_widget_list_accel_closures(widget);
    for (GList* at = closures; at; at = at->next) {
        auto* closure = static_cast<GClosure*>(at->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        // A closure that is not connected to an accelerator group has no key to report.
        if (!group) continue;
        // GTK finds a key by asking a callback about each entry of the group. The closure wanted
        // goes in as the user data, since a lambda that captures something could not be passed as
        // a C function pointer; the entry sought is the one whose closure is the same pointer.
        const GtkAccelKey* key = gtk_accel_group_find(
            group, [](GtkAccelKey*, GClosure* c, gpointer wanted) -> gboolean { return c == wanted; }, closure);
        if (key && key->accel_key) {
            // The name is newly allocated and must be released with g_free once it is copied. It
            // is a text such as "<Primary>n". If an item had several accelerators, the last one
            // found would be returned.
            gchar* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
            shown = name;
            g_free(name);
        }
    }
    g_list_free(closures);
    return shown;
}

// Every command item under menu with the accelerator it shows, by path.
void CollectAccelerators(wxMenu* menu, const std::string& path, std::multimap<std::string, std::string>& out) {
    for (std::size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
        const wxMenuItem* item = menu->FindItemByPosition(i);
        if (item->IsSeparator()) continue;
        const std::string here = path + " > " + item->GetItemLabelText().utf8_string();
        if (item->IsSubMenu()) {
            // A submenu is walked with its own label added to the path, to any depth. Its own row
            // is left out, since it opens a menu and is no command.
            CollectAccelerators(item->GetSubMenu(), here, out);
            continue;
        }
        const std::string accelerator = ShownAccelerator(item);
        if (!accelerator.empty()) out.emplace(accelerator, here);
    }
}

TEST_F(MainWindow, MenusReadAsTheUserSeesThemAndNoTwoCommandsShareAnAccelerator) {
    // A project is opened first so that the Recent Projects submenu has one entry to show, both
    // now and after the restart further down.
    const std::string sample = SampleProject();
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(MenuRows(MenuNamed(bar, "File")),
              (std::vector<std::string>{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...",
                                        "Save Copy &Without Results...", "-", "Recent &Projects >", "-", "&Import >",
                                        "&Export >", "-", "E&xit\tAlt+F4"}));
    EXPECT_EQ(MenuRows(MenuNamed(bar, "Tools")),
              (std::vector<std::string>{"&Settings...", "&Register .tarvolen Files", "-", "&Clear Log"}));
    EXPECT_EQ(MenuRows(MenuNamed(bar, "View")),
              (std::vector<std::string>{"New &3D Viewer\tCtrl+Shift+V", "New &Chart\tCtrl+Shift+C", "-",
                                        "&Close Current\tCtrl+W", "Close &All", "-", "&Restore Default Layout", "-",
                                        "&Parameters Tab"}));
    EXPECT_EQ(MenuRows(MenuNamed(bar, "Mesh")).back(), "C&lear Mesh");
    // File > Recent Projects holds the list.
    wxMenu* recent = MenuNamed(bar, "File")->FindItemByPosition(6)->GetSubMenu();
    // Position 6 follows from the File rows checked above, with the separator counted: New 0, Open
    // 1, Save 2, Save As 3, Save Copy 4, separator 5, Recent Projects 6. A new row above it moves
    // this number, here and after the restart.
    ASSERT_NE(recent, nullptr);
    // The label gives a number and the file name without its folder. The full path is in the
    // item's help text, which is checked after the restart.
    EXPECT_EQ(MenuRows(recent), std::vector<std::string>{"&1  sample.tarvolen"});

    // Accelerators as GTK shows them, the report page menu's included.
    std::multimap<std::string, std::string> accelerators;
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m)
        CollectAccelerators(bar->GetMenu(m), bar->GetMenuLabelText(m).utf8_string(), accelerators);
    ReportTree* report = frame->GetReportTree();
    const wxTreeItemIdValue cookie{};
    wxTreeItemIdValue iter = cookie;
    const wxTreeItemId page = report->Tree()->GetFirstChild(report->Tree()->GetRootItem(), iter);
    // A context menu hangs on no menu bar, so nothing else deletes it and the unique_ptr does. Its
    // accelerators go into the same multimap as those of the bar, so a key used in both places
    // counts as shared.
    std::unique_ptr<wxMenu> pageMenu = report->BuildContextMenu(page);
    ASSERT_TRUE(pageMenu);
    CollectAccelerators(pageMenu.get(), "Report page", accelerators);
    // GTK may spell the Control key either way, so both names are counted and the sum must be 1.
    // It also shows that accelerators were collected at all: with an empty multimap the loop below
    // would pass without checking anything.
    EXPECT_EQ(accelerators.count("<Primary>n") + accelerators.count("<Control>n"), 1u);
    // Takes one key at a time. equal_range gives all commands with that key, and the step to last
    // goes on to the next different key, so the loop head has no increment. Two commands on one
    // key give a distance of 2, and the message lists both paths.
    for (auto at = accelerators.begin(); at != accelerators.end();) {
        const auto [first, last] = accelerators.equal_range(at->first);
        std::string paths;
        for (auto p = first; p != last; ++p) paths += p->second + "; ";
        EXPECT_EQ(std::distance(first, last), 1) << at->first << ": " << paths;
        at = last;
    }
    EXPECT_TRUE(CloseAndWait(frame));

    // After a restart the list is there again.
    frame = Open();
    // The menu pointer from before belonged to the closed frame, so the submenu is looked up again
    // in the new one.
    recent = MenuNamed(frame->GetMenuBar(), "File")->FindItemByPosition(6)->GetSubMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(MenuRows(recent), std::vector<std::string>{"&1  sample.tarvolen"});
    // The label shows only the file name, so this is where it is checked that the stored entry
    // still knows the whole path.
    EXPECT_EQ(recent->FindItemByPosition(0)->GetHelp().utf8_string(), sample);
    EXPECT_TRUE(CloseAndWait(frame));
}

// Tools > Clear Log, Mesh > Clear Mesh and View > New Chart do what they say.
TEST_F(MainWindow, ClearLogClearMeshAndNewChartAreCommands) {
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(SampleProject()));
    // Sends what a click in the menu would send. ProcessEvent runs the handler before it returns,
    // so the result can be checked on the next line without waiting.
    const auto choose = [&](int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(command);
    };
    choose(MenuId::ClearMesh);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Vert: 0");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(4), "Volu: 0");
    // Clearing the mesh empties the counts but keeps the list of operations that made it.
    EXPECT_EQ(frame->MeshOperations().operations.size(), 6u);  // the operations stay
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).EndsWith("Mesh data cleared\n"));
    EXPECT_TRUE(frame->IsModified());

    choose(MenuId::NewChart);
    ASSERT_EQ(frame->CurrentPageViews().size(), 2u);
    // The chart comes second on the page but is called "2D View 1", because views are counted by
    // kind: there is one 3D view and this is the first 2D one.
    EXPECT_EQ(frame->CurrentPageViews()[1].type, kView2D);
    EXPECT_EQ(frame->CurrentPageViews()[1].name, "2D View 1");

    choose(MenuId::ClearLog);
    // Both the stored channel and the control must be empty. If only the control were cleared, the
    // old text would still be in the channel. The line appended next checks that the log goes on
    // working after it was cleared.
    EXPECT_EQ(frame->GetLogPanel()->ChannelText(0), "");
    EXPECT_EQ(frame->GetLogPanel()->TextControl()->GetValue(), "");
    frame->GetLogPanel()->LogAppendTimestampedLine("after");
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).EndsWith("after\n"));
    EXPECT_TRUE(CloseAndWait(frame));
}

// After an insert the trees notebook shows the page of the new item, with or
// without the Params page in front; all five pages fit at the default width.
TEST_F(MainWindow, AnInsertShowsThePageOfItsItemAndTheParamsTabIsVisible) {
    MainFrame* frame = Open();
    wxNotebook* trees = frame->TreesNotebook();
    // Compares pages by title and not by index, because the Params page goes in front and moves
    // the others: Mesh is page 0 without it and page 1 with it.
    const auto shown = [&] { return trees->GetPageText(static_cast<std::size_t>(trees->GetSelection())); };
    const std::pair<int, const char*> inserts[] = {{6052, "Mesh"}, {6073, "Model"}, {6019, "Tasks"}, {6027, "Mesh"}};
    // The order matters. The frame starts without Params, so false comes first and leaves four
    // pages, and then true adds the fifth, after which the same four inserts are tried again.
    for (bool params : {false, true}) {
        wxCommandEvent toggle(wxEVT_MENU, MenuId::ParametersTab);
        // For a checkable item the event carries the new check state as its integer. A real click
        // fills it in; an event built by hand has to set it.
        toggle.SetInt(params ? 1 : 0);
        frame->GetEventHandler()->ProcessEvent(toggle);
        ASSERT_EQ(trees->GetPageCount(), params ? 5u : 4u);
        for (const auto& [command, page] : inserts) {
            SCOPED_TRACE(std::to_string(command) + (params ? " with Params" : ""));
            // Every insert starts from the Report page, which none of them should end on. Without
            // this, a page left on top by the insert before could pass for the right answer.
            trees->SetSelection(trees->GetPageCount() - 1);  // the Report page
            wxCommandEvent insert(wxEVT_MENU, command);
            frame->GetEventHandler()->ProcessEvent(insert);
            EXPECT_EQ(shown(), page);
        }
    }
    // Every tab of the five is on screen: a point on each finds it.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    // Probes the tab strip every 2 pixels at a height of 12. The set counts a tab once however
    // many points hit it, so five entries mean that each tab has some visible width; a tab pushed
    // out of view would leave four.
    std::set<int> found;
    for (int x = 0; x < trees->GetSize().x; x += 2) {
        long flags = 0;
        const int tab = trees->HitTest(wxPoint(x, 12), &flags);
        if (tab != wxNOT_FOUND) found.insert(tab);
    }
    EXPECT_EQ(found.size(), 5u);
    EXPECT_EQ(trees->GetPageText(0), "Params");
    gui::testing::SaveScreenshot(frame, "trees_notebook_with_params");
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, AcceleratorsReachTheirCommandsWithoutOpeningAMenu) {
    MainFrame* frame = Open();
    // Simulated keys go to the window that has the focus. The frame is raised and the focus put
    // into the log's text, so that the accelerators are tried from an ordinary child window with
    // no menu open.
    frame->Raise();
    frame->GetLogPanel()->TextControl()->SetFocus();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    wxUIActionSimulator keys;
    // With No, New asks its question and changes nothing, so the frame still has its one view for
    // the counts that follow.
    answer_ = wxNO;
    keys.Char('n', wxMOD_CONTROL);
    // Simulated keys come back through the display's event queue and not at once, so each one is
    // waited for by its effect: a message, then two views, then one again.
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !messages_.empty(); }));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "New Project");
    keys.Char('v', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->CurrentPageViews().size() == 2; }));
    keys.Char('w', wxMOD_CONTROL);
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->CurrentPageViews().size() == 1; }));
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, RecentProjectsSubmenuShowsAtMostThirtyEntries) {
    MainMenu menu;
    delete BuildMenuBar(menu);  // the submenu goes with the bar; build a fresh one to fill
    wxMenuBar* bar = BuildMenuBar(menu);
    // An empty list still leaves one entry, which is disabled, so that the submenu is never an
    // empty box.
    UpdateRecentProjectsMenu(menu, {});
    ASSERT_EQ(menu.recentProjects->GetMenuItemCount(), 1u);
    wxMenuItem* none = menu.recentProjects->FindItemByPosition(0);
    EXPECT_EQ(none->GetItemLabel(), "(No recent projects)");
    EXPECT_FALSE(none->IsEnabled());

    std::vector<std::string> paths;
    // One path more than the submenu holds, so that the limit itself is tested: of 31 paths the
    // first 30 are shown and p31 is left out.
    for (int i = 1; i <= 31; ++i) paths.push_back("/data/p" + std::to_string(i) + ".tarvolen");
    UpdateRecentProjectsMenu(menu, paths);
    ASSERT_EQ(menu.recentProjects->GetMenuItemCount(), 30u);
    wxMenuItem* tenth = menu.recentProjects->FindItemByPosition(9);
    // The ids follow the position without a gap: the tenth entry has 6100 and the thirtieth, 20
    // places on, has 6120. A command handler can therefore get the entry's index from its id.
    EXPECT_EQ(tenth->GetId(), 6100);
    EXPECT_EQ(tenth->GetItemLabel(), "&10  p10.tarvolen");
    EXPECT_EQ(tenth->GetHelp(), "/data/p10.tarvolen");
    EXPECT_EQ(menu.recentProjects->FindItemByPosition(29)->GetId(), 6120);
    // This bar was never given to a frame, so the test owns it and deletes it, and its menus go
    // with it.
    delete bar;
}

TEST_F(MainWindow, OpenAndSaveKeepThePathTitleAndRecentList) {
    const std::string sample = SampleProject();
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - sample.tarvolen");
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), sample);
    EXPECT_EQ(frame->MeshOperations().operations.size(), 6u);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Vert: 8");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(4), "Volu: 1");
    // Opening replaces the view that the new project had, so there is still one tab and not two.
    EXPECT_EQ(frame->DocumentNotebook()->GetPageCount(), 1u);
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains(
        "Project opened: sample.tarvolen (8 nodes, 2 surface, 1 volume elements)\n"));
    EXPECT_TRUE(messages_.empty());
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_FALSE(gui::testing::SaveScreenshot(frame, "main_window_project_open").empty());

    const std::string copy = folder_ / "copy.tarvolen";
    // Saving to another file makes that file the current project, unlike SaveCopyWithoutResultsTo,
    // which leaves path and list as they were. The title and the recent list below follow the
    // copy.
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(copy)));
    // The copy holds the 3D view the open gave the view-less current page
    // (opening it restores that view: see ProjectViewsRoundTrip).
    EXPECT_NE(ReadFile(copy).find("V3D"), std::string::npos);
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - copy.tarvolen");
    // The file used last comes first, so the copy moves in front of the project that was opened
    // before it.
    EXPECT_EQ(frame->Recent().paths, (std::vector<std::string>{copy, sample}));
    // The list is in the configuration file, most recent first.
    std::unique_ptr<wxConfigBase> stored = ReadConfigFile();
    EXPECT_EQ(stored->Read("/RecentProjects/File0"), wxString::FromUTF8(copy));
    EXPECT_EQ(stored->Read("/RecentProjects/File1"), wxString::FromUTF8(sample));

    // A failed save changes neither the path nor the list.
    EXPECT_FALSE(frame->SaveProjectTo(wxString::FromUTF8(folder_ / "missing/folder/x.tarvolen")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].message.StartsWith("Failed to save project."));
    EXPECT_EQ(messages_[0].caption, "Error");
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), copy);
    EXPECT_EQ(frame->Recent().paths.size(), 2u);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, AFailedOrDamagedOpenLeavesNoPathThatSaveWouldOverwrite) {
    const std::string sample = SampleProject();
    const std::string damaged = folder_ / "damaged.tarvolen";
    ASSERT_TRUE(shelltest::WriteDamagedProject(sample, damaged));
    const std::string notAProject = folder_ / "notes.tarvolen";
    WriteFile(notAProject, "just text");
    MainFrame* frame = Open();

    // A failed open after a project was open: the project is empty and keeps
    // neither path.
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    frame->OpenProjectFile(wxString::FromUTF8(notAProject));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, "Failed to open project.\n\n" + notAProject + ":\nit is not a Tarvolen project file.");
    EXPECT_EQ(messages_[0].caption, "Error");
    EXPECT_EQ(frame->GetTitle(), "Tarvolen");
    // With no path held, Save has to ask for a file, as it does for a new project.
    EXPECT_TRUE(frame->SaveNeedsFileChoice());
    EXPECT_TRUE(frame->MeshOperations().operations.empty());
    EXPECT_EQ(frame->DocumentNotebook()->GetPageCount(), 1u);

    // The message, the log file and the General channel name the file and
    // why it did not open; no record goes on to a box of the toolkit's own.
    const std::string logPath = folder_ / "open.log";
    // The log file is opened before its target is made, and at the end the target is deleted
    // before the file is closed, so that no record reaches a target whose file is gone.
    ASSERT_TRUE(LogFile::Open(logPath));
    auto* fileTarget = new LogFile::FileLogTarget(true);
    const std::string absent = folder_ / "absent.tarvolen";
    const struct {
        std::string path, reason;
    } failures[] = {
        {absent, "it does not exist"},
        {folder_.Path(), "it is a folder, not a file"},
        {notAProject, "it is not a Tarvolen project file"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        // Cleared in every round, so that the count of one message belongs to this file alone.
        messages_.clear();
        frame->OpenProjectFile(wxString::FromUTF8(f.path));
        ASSERT_EQ(messages_.size(), 1u);
        // Each reason is looked for in three places: in the box after the path, in the log file
        // and in the General channel. The last two use one common line, so that they cannot drift
        // apart in wording.
        EXPECT_TRUE(messages_[0].message.Contains(wxString::FromUTF8(f.path + ":\n" + f.reason))) << messages_[0].message;
        const std::string line = "Failed to open project " + f.path + ": " + f.reason;
        EXPECT_NE(ReadFile(logPath).find("] ERROR: " + line + "\n"), std::string::npos) << ReadFile(logPath);
        // log_ stands behind fileTarget, so an error found here would be one that was passed on
        // and, in the running program, shown in a second box.
        EXPECT_FALSE(log_->Has(wxLOG_Error, ""));
        EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains(wxString::FromUTF8("ERROR: " + line)));
    }
    messages_.clear();

    // A damaged load keeps what it read but not the path.
    const std::string damagedBytes = ReadFile(damaged);
    messages_.clear();
    frame->OpenProjectFile(wxString::FromUTF8(damaged));
    EXPECT_NE(ReadFile(logPath).find("] ERROR: The project file is damaged"), std::string::npos);
    EXPECT_FALSE(log_->Has(wxLOG_Error, ""));
    delete fileTarget;
    LogFile::Close();
    // What could be read is open, but without its path. A Save straight to that file would replace
    // the damaged original with a project that lacks the lost parts.
    EXPECT_TRUE(frame->SaveNeedsFileChoice());
    // The General channel shows what the load said, not only the box.
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains("ERROR: The project file is damaged"))
        << frame->GetLogPanel()->ChannelText(0);
    // The user is told why Save will ask for a file.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Open Project");
    EXPECT_TRUE(messages_[0].message.Contains("Save asks where to write it"));
    EXPECT_EQ(frame->GetTitle(), "Tarvolen");
    EXPECT_EQ(ReadFile(damaged), damagedBytes);
    EXPECT_TRUE(CloseAndWait(frame));
}

// Any damage keeps the project from its file, a task's stored results too;
// what the load reports comes in one message box, not one box per record.
TEST_F(MainWindow, ADamagedLoadIsSaidInOneBoxAndKeepsNoPath) {
    const std::string sample = SampleProject();
    const std::string damaged = folder_ / "damaged.tarvolen";
    ASSERT_TRUE(shelltest::WriteDamagedProject(sample, damaged));
    const std::string results = folder_ / "results.tarvolen";
    {
        sample::Project s;
        sample::Build(s, [](const std::string&) {});
        // Takes one operation out of the built project. current is an index into the same list, so
        // it is set to the new last element right after; the old value could point past the end.
        std::erase_if(s.operations.operations, [](const auto& op) { return op->name == "rib"; });
        s.operations.current = static_cast<int>(s.operations.operations.size()) - 1;
        std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 0);
        auto table = std::make_shared<TableResult>();
        table->title = "Reactions";
        table->columnLabels = {"Fx", "Fy"};
        table->rowLabels = {"LC1"};
        // One row with two columns needs 2 values and the table has 1. The file itself is written
        // correctly and passes its checksum, so this row tests damage inside the stored results,
        // not damage to the file.
        table->values = {1};  // one value for two cells
        task->Results().tables.push_back(table);
        task->outOfDate = false;
        s.project->tasks.push_back(task);
        ASSERT_TRUE(SaveProject(results, s.pages, s.layoutText, *s.project, s.Trees(), true));
        s.project->tasks.clear();
    }
    // Set back to version 1, its checksum's tag one byte off.
    const std::string setBack = folder_ / "set-back.tarvolen";
    std::string bytes = ReadFile(sample);
    // The checksum chunk takes up the last 24 bytes and starts with its four-letter tag. The
    // ASSERT below makes sure of that, so that a change of the file format stops the test here and
    // not with a puzzling message later.
    const std::size_t sumAt = bytes.size() - 24;
    ASSERT_EQ(bytes.substr(sumAt, 4), "CSUM");
    bytes[4] = 1;
    // The fourth letter of the tag changes from 'M' to 'm', so the load meets a chunk 'CSUm' that
    // it does not know. Its message gives the position of the chunk, which is why setBackSays is
    // put together from sumAt.
    bytes[sumAt + 3] = 'm';
    WriteFile(setBack, bytes);
    const std::string setBackSays = "The file is damaged at byte " + std::to_string(sumAt) + ": a chunk 'CSUm'";
    MainFrame* frame = Open();
    // As in the program: the log file's target in front of the windows' one.
    auto* fileTarget = new LogFile::FileLogTarget(true);
    // The three rows are a broken file, an altered tag and bad results in a sound file. The third
    // is reported without an error record from the load, so its box has no "Messages of the load:"
    // part, and logged is false.
    const struct {
        std::string path;
        std::string says;
        bool logged;  // the load logged an error of its own
    } rows[] = {
        {damaged, "The file is damaged or was cut short", true},
        {setBack, setBackSays, true},
        {results, "1 stored task result(s) are damaged and were dropped: Task 'static': the stored table 'Reactions' "
                  "was dropped: ", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        messages_.clear();
        // log_ keeps its records from row to row, so it is emptied together with messages_. An
        // error from one row would otherwise fail the next.
        log_->records.clear();
        frame->OpenProjectFile(wxString::FromUTF8(row.path));
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].caption, "Open Project");
        EXPECT_TRUE(messages_[0].message.Contains(wxString::FromUTF8(row.says))) << messages_[0].message;
        // Compares two truth values, so it fails both when the part is missing from a row that
        // logged something and when it is there without reason.
        EXPECT_EQ(messages_[0].message.Contains("Messages of the load:"), row.logged) << messages_[0].message;
        // No record of the load went on to a window of its own.
        EXPECT_FALSE(log_->Has(wxLOG_Error, ""));
        EXPECT_FALSE(log_->Has(wxLOG_Warning, ""));
        EXPECT_TRUE(frame->SaveNeedsFileChoice());
    }
    delete fileTarget;  // the captured log is the active target again
    // Deleting the file target must put the target before it back in place. Otherwise wxWidgets
    // would go on logging to a deleted object.
    EXPECT_EQ(wxLog::GetActiveTarget(), log_);
    EXPECT_TRUE(CloseAndWait(frame));
}

// A stored field shown in a 3D view, damaged (its task keeps a sound table):
// the load drops the field, and the view then finds no field of its name.
// Every road that opens the file (File > Open, the Recent menu, the project
// named at start-up) says both in one box, and no record goes on to a box of
// the toolkit's own.
TEST_F(MainWindow, ADamagedLoadAndTheViewsItLeftUnboundAreSaidInOneBox) {
    const std::string path = folder_ / "stress.tarvolen";
    {
        // The first frame only makes the damaged file. It is closed before the roads are tried, so
        // that each of them starts with a new frame and reads everything from disk.
        MainFrame* frame = Open();
        frame->OpenProjectFile(wxString::FromUTF8(SampleProject()));
        std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 0);
        auto geometry = std::make_shared<ResultGeometry>();
        // Four corners with three coordinates each, which form one square. The element below uses
        // corners 0 to 3, and the field has one value for each corner.
        geometry->vertexCoordinates = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        auto field = std::make_shared<FieldResult>();
        field->name = "Stress";
        field->geometry = geometry;
        field->elementIndices = {0};
        field->elementNodes = {0, 1, 2, 3};
        field->elementNodeCounts = {4};
        field->values = {1, 2, 3, 4};
        // The task needs a result that survives the load. The field is dropped and this table
        // stays, so the case is that of a task that lost only a part of its results.
        auto masses = std::make_shared<TableResult>();
        masses->title = "Masses";
        masses->columnLabels = {"m"};
        masses->rowLabels = {"total"};
        masses->values = {2.5};
        task->Results().fieldResults = {field};
        task->Results().tables = {masses};
        task->outOfDate = false;
        frame->Project().tasks.push_back(task);
        // The view is bound to the field while the field is still whole. Only then is a value
        // taken away and the project saved, so the file holds a view that names "Stress" and a
        // field "Stress" that the load will drop.
        frame->PlotFieldInView(field, task, -1);
        field->values.pop_back();  // three values for four corners
        // The save also puts the file at the head of the recent list, which outlives the frame in
        // the configuration. The Recent road relies on finding it there as entry 0.
        ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(path)));
        frame->Project().tasks.clear();
        ASSERT_TRUE(CloseAndWait(frame));
    }
    // Expects both facts in a single box: the dropped field and the view that lost it. An ASSERT
    // that fails in here leaves only the lambda, so the caller still goes on to close its frame.
    const auto saidInOneBox = [&] {
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].caption, "Open Project");
        const wxString& text = messages_[0].message;
        EXPECT_TRUE(text.Contains("Task 'static': the stored field 'Stress' was dropped: ")) << text;
        EXPECT_TRUE(text.Contains("' references unknown field result 'Stress' - binding dropped.")) << text;
        EXPECT_FALSE(log_->Has(wxLOG_Error, ""));
        EXPECT_FALSE(log_->Has(wxLOG_Warning, ""));
        // wxWidgets numbers its levels from the most severe upwards, so a level greater than
        // wxLOG_Warning is a milder one. The loop prints the offending line, which the two checks
        // above it do not.
        for (const auto& [level, line] : log_->records) EXPECT_GT(level, wxLOG_Warning) << line;
    };
    // Each road returns the frame it opened, and the loop below checks and closes it. The objects
    // the lambdas refer to, such as path, live until the end of the test.
    const struct {
        const char* road;
        std::function<MainFrame*()> open;
    } roads[] = {
        {"File > Open",
         [&] {
             MainFrame* frame = Open();
             // Stands in for the user's choice in the file dialog. It has to be set before the
             // command is sent, since the dialog is asked for inside ProcessEvent.
             openChoice_ = [&] { return wxString::FromUTF8(path); };
             wxCommandEvent command(wxEVT_MENU, wxID_OPEN);
             frame->GetEventHandler()->ProcessEvent(command);
             return frame;
         }},
        {"Recent",
         [&] {
             MainFrame* frame = Open();
             EXPECT_EQ(frame->Recent().paths.front(), path);
             wxCommandEvent command(wxEVT_MENU, MenuId::FirstRecentProject);
             frame->GetEventHandler()->ProcessEvent(command);
             return frame;
         }},
        {"start-up",
         [&] {
             StartupOptions options;
             options.projectPath = path;
             return Open(options);
         }},
    };
    // As the program runs: with a log file (its target in front of the
    // windows' one) and without.
    for (const bool logFile : {true, false}) {
        // Without a log file the pointer stays null, and the delete at the end of the round then
        // does nothing. With one, the target is in front of log_ for all three roads.
        LogFile::FileLogTarget* fileTarget = logFile ? new LogFile::FileLogTarget(true) : nullptr;
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.road) + (logFile ? ", with a log file" : ""));
            messages_.clear();
            log_->records.clear();
            MainFrame* frame = road.open();
            // The boxes are counted only after the waiting events have run, so that a message
            // posted late, as one at start-up may be, is counted too and a second box cannot be
            // missed.
            gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
            EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), "") << "damaged: Save asks for a file";
            saidInOneBox();
            EXPECT_TRUE(CloseAndWait(frame));
        }
        delete fileTarget;
        EXPECT_EQ(wxLog::GetActiveTarget(), log_);
    }
}

TEST_F(MainWindow, ACopyWithoutResultsNeverReplacesTheOpenProject) {
    const std::string sample = SampleProject();
    const std::string link = folder_ / "link.tarvolen";
    ASSERT_EQ(symlink(sample.c_str(), link.c_str()), 0);
    const std::string before = ReadFile(sample);
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    // Three ways to name one file: its own path, a symbolic link to it, and a path with "/./" in
    // it. Comparing the texts would catch only the first, so the check has to find out whether
    // both names lead to the same file.
    for (const std::string& target : {sample, link, folder_.Path() + "/./sample.tarvolen"}) {
        messages_.clear();
        EXPECT_FALSE(frame->SaveCopyWithoutResultsTo(wxString::FromUTF8(target)));
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].message, "The copy cannot replace the open project. Choose another file name.");
        EXPECT_EQ(messages_[0].caption, "Save Copy Without Results");
    }
    // Read after all three attempts. The bytes must be the same, since a refusal that came after
    // the file had been opened for writing would already have emptied it.
    EXPECT_EQ(ReadFile(sample), before);
    const std::string copy = folder_ / "sample_without_results.tarvolen";
    EXPECT_TRUE(frame->SaveCopyWithoutResultsTo(wxString::FromUTF8(copy)));
    EXPECT_TRUE(std::filesystem::exists(copy));
    // A copy without results is no Save As: the open project keeps its path, and the copy does not
    // enter the recent list.
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), sample);
    EXPECT_EQ(frame->Recent().paths, std::vector<std::string>{sample});
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, NewAsksFirstAndANoChangesNothing) {
    const std::string sample = SampleProject();
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    // The same event object is sent twice, first answered with No and then with Yes, so the two
    // outcomes differ by the answer alone.
    wxCommandEvent command(wxEVT_MENU, wxID_NEW);
    answer_ = wxNO;
    frame->GetEventHandler()->ProcessEvent(command);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, "Close current project and start a new one?");
    EXPECT_EQ(messages_[0].caption, "New Project");
    EXPECT_EQ(frame->MeshOperations().operations.size(), 6u);
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - sample.tarvolen");

    answer_ = wxYES;
    frame->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(frame->MeshOperations().operations.empty());
    EXPECT_EQ(frame->GetTitle(), "Tarvolen");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Vert: 0");
    EXPECT_EQ(frame->DocumentNotebook()->GetPageText(0), "3D View 1");
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).EndsWith("New project created.\n"));
    EXPECT_TRUE(CloseAndWait(frame));
}

// An edited project is never closed without the user's word: Exit, New, Open,
// a recent project and a dropped file first ask to save, discard or cancel.
TEST_F(MainWindow, AnEditedProjectAsksBeforeItIsClosedAndCancelKeepsItsEdits) {
    const std::string sample = SampleProject();
    // The bytes on disk before any edit. They are compared after Cancel and after No, where the
    // file must not have changed, and after Yes, where it must have.
    const std::string savedBytes = ReadFile(sample);
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    // Opened: nothing to save, and nothing asks.
    EXPECT_FALSE(frame->IsModified());
    // A project with tasks and stored results neither (what its tasks post
    // after the load is no edit).
    frame->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    // Tasks post events of their own after a load, so they get time to arrive before the project
    // is checked. A flag set by one of them would make an untouched project ask to be saved.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(500));
    EXPECT_FALSE(frame->Project().tasks.empty());
    EXPECT_FALSE(frame->IsModified());
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - sample.tarvolen");
    messages_.clear();

    const std::size_t itemsBefore = frame->ModelItems().size();
    // Adds one item to the model, which is the edit at stake in this test. The event is kept and
    // sent again later for the part that answers Yes.
    wxCommandEvent material(wxEVT_MENU, 6073);
    frame->GetEventHandler()->ProcessEvent(material);
    ASSERT_EQ(frame->ModelItems().size(), itemsBefore + 1);
    EXPECT_TRUE(frame->IsModified());
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - sample.tarvolen *");

    // The log panel's drop target is a TarvolenDropTarget, and calling OnDropFiles directly takes
    // the place of a real drag, which would need another program as its source.
    auto* drop = static_cast<TarvolenDropTarget*>(frame->GetLogPanel()->GetDropTarget());
    wxArrayString dropped;
    dropped.Add(wxString::FromUTF8(sample));
    // The weak reference turns null when the frame is destroyed. If a command closed the frame in
    // spite of Cancel, the ASSERT in the loop would stop the test before it used the dead pointer.
    wxWeakRef<MainFrame> alive(frame);
    // Each command, answered with Cancel, leaves the project open with its edit.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"New", [&] { wxCommandEvent e(wxEVT_MENU, wxID_NEW); frame->GetEventHandler()->ProcessEvent(e); }},
        {"Open", [&] { wxCommandEvent e(wxEVT_MENU, wxID_OPEN); frame->GetEventHandler()->ProcessEvent(e); }},
        {"Recent", [&] { frame->OpenRecentProject(0); }},
        {"Drop", [&] { EXPECT_TRUE(drop->OnDropFiles(0, 0, dropped)); }},
        {"Exit", [&] {
             wxCommandEvent e(wxEVT_MENU, wxID_EXIT);
             frame->GetEventHandler()->ProcessEvent(e);
             // wxWidgets destroys a closed top-level window later, from the event loop. Without
             // this wait a frame that was wrongly closed would still look alive to the check.
             gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
         }},
    };
    cancelAnswer_ = wxCANCEL;
    openChoice_ = [&] { return wxString::FromUTF8(sample); };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        messages_.clear();
        command();
        ASSERT_TRUE(alive);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].caption, "Unsaved Changes");
        EXPECT_EQ(messages_[0].message, "Save the changes to \"sample.tarvolen\" first?\n\nIf you don't, they are lost.");
        // The mask keeps only the button bits, so the icon does not matter, and the comparison
        // demands all three buttons: Yes, No and Cancel.
        EXPECT_EQ(messages_[0].style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
        EXPECT_EQ(frame->ModelItems().size(), itemsBefore + 1);
        EXPECT_TRUE(frame->IsModified());
        EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), sample);
    }
    // Five commands were cancelled, and none of them may have written the edit to the file.
    EXPECT_EQ(ReadFile(sample), savedBytes);

    // No: the edit is dropped and the command goes on (New asks nothing more).
    cancelAnswer_ = wxNO;
    messages_.clear();
    // Opens the same project again from the recent list. The edit is gone because the file is read
    // anew, which brings the count of items back to itemsBefore.
    frame->OpenRecentProject(0);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(frame->ModelItems().size(), itemsBefore);
    EXPECT_FALSE(frame->IsModified());
    EXPECT_EQ(ReadFile(sample), savedBytes);

    // Yes: saved to the project's file, then closed.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    frame->GetEventHandler()->ProcessEvent(material);
    EXPECT_TRUE(frame->IsModified());
    cancelAnswer_ = wxYES;
    messages_.clear();
    // Closing with Yes has to save before the frame goes. The next frame then reads the file, and
    // the added item must be in it.
    EXPECT_TRUE(CloseAndWait(frame));
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_NE(ReadFile(sample), savedBytes);
    frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(sample));
    EXPECT_EQ(frame->ModelItems().size(), itemsBefore + 1);
    // Unchanged since opened: closing asks nothing.
    messages_.clear();
    EXPECT_TRUE(CloseAndWait(frame));
    EXPECT_TRUE(messages_.empty());
}

// Open asks after its file dialog, and New after its own question, whether to
// save what changed meanwhile: runs that ended behind them changed the
// project, and their results are not dropped without the user's word.
TEST_F(MainWindow, ReplacingTheProjectAsksAboutRunsThatEndedBehindItsDialog) {
    const std::string sample = SampleProject();
    MainFrame* frame = Open();
    // Used twice, so that both halves of the test start from the same state: tasks there and
    // nothing changed. Opening the example again also drops the results left over from the first
    // half.
    auto openExample = [&] {
        frame->OpenProjectFile(TARVOLEN_EXAMPLE_PROJECT);
        gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
        ASSERT_FALSE(frame->IsModified());
        ASSERT_FALSE(frame->Project().tasks.empty());
    };
    auto runAllBehind = [&] {
        wxCommandEvent runAll(wxEVT_MENU, MenuId::RunAll);
        frame->ProcessWindowEvent(runAll);
        // Real analyses run here, hence the limit of five minutes. The wait ends as soon as the
        // first change marks the project, and not when all the runs are done.
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsModified(); }, std::chrono::minutes(5)));
    };
    auto expectKept = [&] {
        EXPECT_EQ(frame->CurrentProjectPath(), wxString(TARVOLEN_EXAMPLE_PROJECT));
        EXPECT_TRUE(frame->IsModified());
        EXPECT_FALSE(frame->Project().tasks.empty());
    };

    openExample();
    cancelAnswer_ = wxCANCEL;
    // This is called at the point where the file dialog would be open, so the runs start and end
    // while the command waits for its file. The project was unchanged when Open was chosen, and a
    // question asked only at that moment would have missed the results.
    openChoice_ = [&] {
        runAllBehind();
        return wxString::FromUTF8(sample);
    };
    messages_.clear();
    wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
    frame->GetEventHandler()->ProcessEvent(open);
    EXPECT_EQ(openDialogs_, 1);
    // One box only: nothing had to be asked before the dialog, and the changes were noticed after
    // it. Cancel then keeps the project even though a file has been chosen.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Unsaved Changes");
    expectKept();

    openExample();
    std::vector<wxString> captions;
    // Takes the place of the fixture's presenter, which could not start runs while a box is up. It
    // says Yes to New's own question once the runs have changed the project, and Cancel to any
    // other box. SetMessagePresenter returns the presenter used before, which is kept for putting
    // back.
    const gui::MessagePresenter tests = gui::SetMessagePresenter([&](const wxString&, const wxString& caption, long) {
        captions.push_back(caption);
        if (caption != "New Project") return wxCANCEL;
        runAllBehind();
        return wxYES;
    });
    wxCommandEvent fresh(wxEVT_MENU, wxID_NEW);
    frame->GetEventHandler()->ProcessEvent(fresh);
    // Put back before the close at the end of the test, so that the close is answered by the
    // fixture again. The lambda also refers to captions, which ends with this test.
    gui::SetMessagePresenter(tests);
    EXPECT_EQ(captions, (std::vector<wxString>{"New Project", "Unsaved Changes"}));
    expectKept();
    // The project still holds unsaved results, so the close will ask. No drops them and leaves the
    // example project's file untouched.
    cancelAnswer_ = wxNO;
    EXPECT_TRUE(CloseAndWait(frame));
}

// What the project file keeps changed: the title says so until the next save.
TEST_F(MainWindow, EditsReplaysAndParametersMarkTheProjectChangedUntilSaved) {
    MainFrame* frame = Open();
    EXPECT_FALSE(frame->IsModified());
    const std::string path = folder_ / "new.tarvolen";
    // Each entry is a different way of changing what the project file stores. The first and the
    // last go through the menu, the others call the frame or its listeners directly.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"mesh operation", [&] { wxCommandEvent e(wxEVT_MENU, 6027); frame->GetEventHandler()->ProcessEvent(e); }},
        {"replay", [&] { frame->ReplayOperations(); }},
        {"parameter", [&] { frame->OnParameterChanged(0); }},
        {"model event", [&] { NotifyModelListeners(frame->Project(), {1, 1, 1}); }},
        {"task", [&] { wxCommandEvent e(wxEVT_MENU, 6019); frame->GetEventHandler()->ProcessEvent(e); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        EXPECT_TRUE(frame->IsModified());
        EXPECT_TRUE(frame->GetTitle().EndsWith(" *")) << frame->GetTitle();
        // Saving after each edit clears the mark, so the next edit has to set it again by itself.
        // Without this, the first edit would hide a later one that forgets to.
        ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(path)));
        EXPECT_FALSE(frame->IsModified());
        EXPECT_EQ(frame->GetTitle(), "Tarvolen - new.tarvolen");
    }
    EXPECT_TRUE(CloseAndWait(frame));
}

// What the program saves it opens whole: File > New, every Model item with
// its defaults, Save As, Open gives no warning and keeps the path.
TEST_F(MainWindow, ANewProjectWithItemsNotCompleteYetOpensWholeAfterSaveAs) {
    MainFrame* frame = Open();
    const std::string path = folder_ / "items.tarvolen";
    // The command 6076 comes first on purpose: only then does the project hold the beam property
    // alone when it is saved and opened in the middle of the loop. The other twelve are added to
    // the reopened project, which makes 13 in the end.
    for (int command : {6076, 6073, 6074, 6075, 6077, 6078, 6079, 6080, 6081, 6082, 6083, 6084, 6085}) {
        wxCommandEvent insert(wxEVT_MENU, command);
        frame->GetEventHandler()->ProcessEvent(insert);
        if (command == 6076) {
            // The beam property alone first, as a user who has just begun.
            ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(path)));
            frame->OpenProjectFile(wxString::FromUTF8(path));
            gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
            // The text after << is only evaluated when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(messages_.empty()) << messages_.front().message;
            EXPECT_FALSE(log_->Has(wxLOG_Warning, "")) << log_->records.back().second;
            EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), path);
            EXPECT_EQ(frame->ModelItems().size(), 1u);
        }
    }
    ASSERT_EQ(frame->ModelItems().size(), 13u);
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(path)));
    frame->OpenProjectFile(wxString::FromUTF8(path));
    // Nothing may be said by the load: no box, no warning and no error. A project that the program
    // wrote itself, with items not yet filled in, is not a damaged one.
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(log_->Has(wxLOG_Warning, ""));
    EXPECT_FALSE(log_->Has(wxLOG_Error, ""));
    EXPECT_EQ(frame->ModelItems().size(), 13u);
    EXPECT_EQ(frame->GetTitle(), "Tarvolen - items.tarvolen");
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, ARecentEntryWhoseFileIsGoneIsDroppedWhenChosen) {
    const std::string sample = SampleProject();
    const std::string gone = folder_ / "gone.tarvolen";
    {
        std::unique_ptr<wxConfigBase> stored = ReadConfigFile();
        // The entries are written as File0 and File3, with a gap between them. The list must still
        // be read as two neighbours, gone and then sample.
        stored->Write("/RecentProjects/File0", wxString::FromUTF8(gone));
        stored->Write("/RecentProjects/File3", wxString::FromUTF8(sample));
        stored->Flush();
    }
    // Set returns the configuration that was in use, which the caller has to delete, and wxWidgets
    // takes over the new one, hence the release(). The swap comes before Open, so that the frame
    // reads the list just written and not an older one held in memory.
    delete wxConfigBase::Set(ReadConfigFile().release());
    MainFrame* frame = Open();
    EXPECT_EQ(frame->Recent().paths, (std::vector<std::string>{gone, sample}));
    // The file is missing, so the entry is reported and taken off the list, in memory and in the
    // configuration. Sample moves up to index 0, which the later call relies on.
    frame->OpenRecentProject(0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, "File not found:\n" + wxString::FromUTF8(gone));
    EXPECT_EQ(messages_[0].caption, "Recent Project");
    EXPECT_EQ(frame->Recent().paths, std::vector<std::string>{sample});
    EXPECT_EQ(ReadConfigFile()->Read("/RecentProjects/File0"), wxString::FromUTF8(sample));
    frame->OpenRecentProject(5);  // no such entry: nothing
    frame->OpenRecentProject(0);
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), sample);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, DroppedFilesOpenTheFirstProjectAmongThem) {
    const std::string sample = SampleProject();
    const std::string second = folder_ / "second.tarvolen";
    std::filesystem::copy_file(sample, second);
    MainFrame* frame = Open();
    ASSERT_NE(frame->GetLogPanel()->GetDropTarget(), nullptr);
    ASSERT_NE(frame->DocumentNotebook()->GetDropTarget(), nullptr);
    auto* target = static_cast<TarvolenDropTarget*>(frame->GetLogPanel()->GetDropTarget());
    wxArrayString files;
    // This file is never written to the folder; it stands in front of the projects in the list, so
    // the drop has to pass over it and go on.
    files.Add(wxString::FromUTF8(folder_ / "notes.txt"));
    files.Add(wxString::FromUTF8(second));
    files.Add(wxString::FromUTF8(sample));
    // Both of the other files are projects, and second comes before sample in the list, so the
    // order of the dropped files decides which one is opened.
    EXPECT_TRUE(target->OnDropFiles(0, 0, files));
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), second);
    wxArrayString textOnly;
    textOnly.Add(wxString::FromUTF8(folder_ / "notes.txt"));
    // The drop is accepted although it has no project in it, and the open project stays as it is.
    EXPECT_TRUE(target->OnDropFiles(0, 0, textOnly));
    EXPECT_EQ(frame->CurrentProjectPath().utf8_string(), second);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, ProjectViewsRoundTrip) {
    MainFrame* frame = Open();
    frame->OpenProjectFile(wxString::FromUTF8(SampleProject()));
    frame->CreateView(kView3D);
    const std::string first = folder_ / "first.tarvolen", again = folder_ / "again.tarvolen";
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(first)));
    frame->OpenProjectFile(wxString::FromUTF8(first));
    ASSERT_EQ(frame->CurrentPageViews().size(), 2u);
    EXPECT_EQ(frame->CurrentPageViews()[1].name, "3D View 2");
    EXPECT_EQ(frame->Pages().pages[frame->Pages().current].views.size(), 2u);
    EXPECT_EQ(frame->DocumentNotebook()->GetPageCount(), 2u);
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(again)));
    // Saving, opening and saving again must give the same bytes. Anything that changes between two
    // saves, such as a time or the order of a list, would break this if it were written to the
    // file.
    EXPECT_EQ(ReadFile(again), ReadFile(first));
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, ReportPagesKeepTheirSplitTabsAcrossPageSwitchesAndTheProjectFile) {
    MainFrame* frame = Open();
    DocumentNotebook* book = frame->DocumentNotebook();
    // Page 1: 3D View 1, 2D View 1 split off to the right, 3D View 2 shown.
    ASSERT_NE(frame->CreateView(kView2D), nullptr);
    ASSERT_NE(frame->CreateView(kView3D), nullptr);
    ASSERT_EQ(book->GetPageCount(), 3u);
    // Moves the tab with index 1 into a new tab control on the right. Indexes stay as they are:
    // the main control now holds 0 and 2, the new one holds 1, which is the form split has below.
    book->Split(1, wxRIGHT);
    book->SetSelection(2);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    const std::vector<std::vector<int>> split{{0, 2}, {1}};
    ASSERT_EQ(book->TabControlPages(), split);
    const std::string layout = book->LayoutText();
    // The centre control first: the toolkit's centre dock, its default proportion.
    EXPECT_EQ(layout.substr(0, layout.find('\n')), "5,0,0,0,100000,0,2,0;2");

    // Page 2 (named outside ASCII) with a chart; back on page 1 the split is there again.
    frame->AddPage(0);
    ASSERT_EQ(frame->Pages().current, 1);
    // The new page becomes the current one and has no views yet, so the notebook is empty. Page 1
    // keeps its views and its layout aside until it is shown again.
    EXPECT_EQ(book->GetPageCount(), 0u);
    frame->RenamePage(1, "Résultats");
    ASSERT_NE(frame->CreateView(kView2D), nullptr);
    frame->SwitchPage(0);
    EXPECT_EQ(book->TabControlPages(), split);
    EXPECT_EQ(book->GetSelection(), 2);

    // Saved with page 2 current, read back: both pages, their names, page 2
    // current, and page 1 split as it was.
    frame->SwitchPage(1);
    const std::string path = folder_ / "pages.tarvolen";
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(path)));
    frame->OpenProjectFile(wxString::FromUTF8(path));
    ASSERT_EQ(frame->Pages().pages.size(), 2u);
    EXPECT_EQ(frame->Pages().pages[0].name, "Page 1");
    EXPECT_EQ(frame->Pages().pages[1].name, "Résultats");
    EXPECT_EQ(frame->Pages().current, 1);
    ASSERT_EQ(book->GetPageCount(), 1u);
    // Views are named afresh as they are read: page 1's chart came first.
    EXPECT_EQ(book->GetPageText(0), "2D View 2");
    frame->SwitchPage(0);
    ASSERT_EQ(book->GetPageCount(), 3u);
    EXPECT_EQ(book->TabControlPages(), split);
    EXPECT_EQ(book->GetSelection(), 2);
    EXPECT_EQ(book->GetPageText(2), "3D View 2");
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    // Compared after the pending events, since the toolkit sets the sizes of the docked controls
    // only when the layout has been carried out.
    EXPECT_EQ(book->LayoutText(), layout);
    // The split-off control stands to the right of the main one.
    wxAuiTabCtrl* left = nullptr;
    wxAuiTabCtrl* right = nullptr;
    int at = 0;
    ASSERT_TRUE(book->FindTab(book->GetPage(0), &left, &at));
    ASSERT_TRUE(book->FindTab(book->GetPage(1), &right, &at));
    // FindTab gives the tab control that holds a page. The margin of 100 pixels makes sure that
    // the controls really stand side by side and are not merely shifted a little.
    EXPECT_GT(right->GetPosition().x, left->GetPosition().x + 100);
    EXPECT_FALSE(gui::testing::SaveScreenshot(frame, "report_page_split_after_reload").empty());

    // Damaged layout texts change nothing and never throw; pieces that name no
    // page, or a page twice, are left out.
    for (const char* damaged : {"", "x,y,z", "5,0,0,0,0,0,1,abc;99999999999;-1;7", "\n\n4,4,4"}) {
        SCOPED_TRACE(damaged);
        // The result false means that no line named a usable tab, and in that case the notebook
        // must stay as it was, not be half rearranged.
        EXPECT_FALSE(book->ApplyLayoutText(damaged));
        EXPECT_EQ(book->TabControlPages(), split);
    }
    // Traced through: 2 is taken, "x" is no number, 1 is taken, the second 2 is a repeat, and 40
    // is no tab of the three. That leaves 2 and 1. Tab 0 was not named and is put at the end, so
    // no view gets lost, and the control shows 2, 1, 0 with tab 1 on top.
    EXPECT_TRUE(book->ApplyLayoutText("5,0,0,0,0,0,1,2;x;1;2;40"));
    EXPECT_EQ(book->TabControlPages(), (std::vector<std::vector<int>>{{2, 1, 0}}));
    EXPECT_EQ(book->GetSelection(), 1);
    // Three controls: one docked on the right, one below.
    ASSERT_TRUE(book->ApplyLayoutText("5,0,0,0,100000,0,0,0\n2,1,0,0,0,0,1,1\n3,0,0,0,0,0,2,2"));
    EXPECT_EQ(book->TabControlPages(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    wxAuiTabCtrl* centre = nullptr;
    wxAuiTabCtrl* below = nullptr;
    ASSERT_TRUE(book->FindTab(book->GetPage(0), &centre, &at));
    ASSERT_TRUE(book->FindTab(book->GetPage(1), &right, &at));
    ASSERT_TRUE(book->FindTab(book->GetPage(2), &below, &at));
    EXPECT_GT(right->GetPosition().x, centre->GetPosition().x + 50);
    EXPECT_GT(below->GetPosition().y, centre->GetPosition().y + 50);
    // Every view has room (the text's proportions of 0 are not taken).
    for (std::size_t p = 0; p < 3; ++p) {
        // A control laid out with a proportion of 0 would have no size and its view could not be
        // seen, so each view must be more than 100 pixels wide and high.
        EXPECT_GT(book->GetPage(p)->GetSize().x, 100) << p;
        EXPECT_GT(book->GetPage(p)->GetSize().y, 100) << p;
    }
    // Written again, the same controls in the same order.
    const std::vector<TabControlLayout> three = ParseNotebookLayout(book->LayoutText());
    ASSERT_EQ(three.size(), 3u);
    // The directions are the dock sides of wxAUI, 2 for the right and 3 for the bottom. They come
    // back as they were given, although the proportions of 0 were not kept.
    EXPECT_EQ(three[1].direction, 2);
    EXPECT_EQ(three[2].direction, 3);
    EXPECT_EQ(three[2].pages, std::vector<int>{2});
    frame->Refresh();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(400));
    gui::testing::SaveScreenshot(frame, "report_page_three_tab_controls");
    // A control made narrower by the user comes back as narrow.
    ASSERT_TRUE(book->ApplyLayoutText("5,0,0,0,100000,0,2,0;2\n2,1,0,0,100000,200,1,1"));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    ASSERT_TRUE(book->FindTab(book->GetPage(1), &right, &at));
    // Some pixels are allowed for the borders and the sash. The text checked next must
    // nevertheless give exactly 200 again, so that the width does not creep with every save.
    EXPECT_NEAR(right->GetSize().x, 200, 12);
    EXPECT_EQ(book->LayoutText(), "5,0,0,0,100000,0,2,0;2\n2,1,0,0,100000,200,1,1");
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, ViewsAreNamedByTheirCountAndLeaveTheListWhenClosed) {
    MainFrame* frame = Open();
    ASSERT_NE(frame->CreateView(kView3D), nullptr);
    ASSERT_NE(frame->CreateView(kView2D), nullptr);
    // No kind of view has this number, so nothing is created. The count that follows shows that no
    // empty entry was added to the list either.
    EXPECT_EQ(frame->CreateView(static_cast<ViewType>(7)), nullptr);
    ASSERT_EQ(frame->CurrentPageViews().size(), 3u);
    // The page's views are listed for the project file as well.
    EXPECT_EQ(frame->Pages().pages[0].views.size(), 3u);
    EXPECT_EQ(frame->CurrentPageViews()[1].name, "3D View 2");
    EXPECT_EQ(frame->CurrentPageViews()[2].name, "2D View 1");
    // The higher index is closed first, because closing 0 would move the others down by one and 2
    // would then be past the end.
    frame->CloseView(2);
    frame->CloseView(0);
    ASSERT_EQ(frame->CurrentPageViews().size(), 1u);
    EXPECT_EQ(frame->Pages().pages[0].views.size(), 1u);
    EXPECT_EQ(frame->CurrentPageViews()[0].name, "3D View 2");
    // The number is the count of 3D views plus one. After the first was closed one is left, so the
    // new view is "3D View 2" as well: names can repeat and must not be used to tell views apart.
    // The condition keeps [1] from being read if no view was made.
    EXPECT_EQ(frame->CreateView(kView3D) ? frame->CurrentPageViews()[1].name : wxString(), "3D View 2");
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains("Closed: 3D View 1\n"));

    // Closing a tab with its close button takes the view off the page's list.
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, frame->DocumentNotebook()->GetId());
    close.SetSelection(0);
    close.SetEventObject(frame->DocumentNotebook());
    frame->DocumentNotebook()->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(frame->CurrentPageViews().size(), 1u);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, TreesReachTheThreeDViewsOfTheCurrentPage) {
    MainFrame* frame = Open();
    ASSERT_NE(frame->CreateView(kView3D), nullptr);
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews().back().window);
    ASSERT_NE(view, nullptr);
    // Highlights, overlays, handles and picks are handed to the frame, which passes them on to the
    // 3D views, so each call is checked at the view and not at the frame.
    frame->HighlightSetInViews(1, {0, 1});
    EXPECT_EQ(view->Picking().highlightKind, 1);
    EXPECT_EQ(view->Picking().highlightIds, (std::vector<std::int32_t>{0, 1}));
    ModelOverlays overlays;
    overlays.lines.push_back({{0, 0, 0}, {1, 0, 0}});
    frame->SetModelOverlaysInViews(overlays);
    EXPECT_EQ(view->Picking().modelOverlays.lines.size(), 1u);
    EditHandleView handle;
    frame->SetEditHandlesInViews({handle}, nullptr);
    EXPECT_EQ(view->Picking().handles.Handles().size(), 1u);
    int ended = 0;
    // The function that counts is called when picking ends. EndPickInViews must end it once, and
    // must do so from outside the view, since the trees do not know which view is picking.
    view->BeginPick(PickTarget::Vertices, false, nullptr, [&] { ++ended; }, PickMethod::ByPicking, 60.0);
    frame->EndPickInViews();
    EXPECT_EQ(ended, 1);
    frame->ClearHighlightInViews();
    EXPECT_EQ(view->Picking().highlightKind, 0);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, TheViewsShowWhatBelongsToTheTreesPageOnTop) {
    MainFrame* frame = Open();
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews().at(0).window);
    ASSERT_NE(view, nullptr);
    wxNotebook* trees = frame->TreesNotebook();
    // Finds the page by its title, so that it does not depend on the order of the pages.
    // SetSelection is needed here because ChangeSelection would send no event, and it is the page
    // change that makes the views drop what belongs to the page before.
    const auto show = [&](const wxString& title) {
        for (std::size_t p = 0; p < trees->GetPageCount(); ++p)
            if (trees->GetPageText(p) == title) trees->SetSelection(p);  // sends the page change
        gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    };
    // On the Model page: a model item's markers and a highlighted structure.
    show("Model");
    ModelOverlays overlays;
    overlays.lines.push_back({{0, 0, 0}, {1, 0, 0}});
    frame->SetModelOverlaysInViews(overlays);
    frame->HighlightSetInViews(3, {0});
    // On the Mesh page: an operation's preview.
    show("Mesh");
    // Leaving the Model page must take its markers and its highlight away, though nobody cleared
    // them by hand.
    EXPECT_TRUE(view->Picking().modelOverlays.Empty());
    EXPECT_EQ(view->Picking().highlightKind, 0);  // the mesh tree selects nothing
    // Two points one unit apart, both moved up by one in y, with one edge between them. The edge
    // at its new place is the orange line looked for in the picture.
    OperationPreview preview;
    preview.before = {0, 0, 0, 1, 0, 0};
    preview.after = {0, 1, 0, 1, 1, 0};
    preview.edges = {0, 1};
    frame->SetOperationPreviewInViews(&preview);
    EXPECT_EQ(view->Picking().previewAfter, preview.after);
    EXPECT_EQ(view->Picking().previewEdges, preview.edges);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    const wxImage drawn = gui::testing::CaptureWindow(view);
    ASSERT_TRUE(drawn.IsOk());
    // Counts the pixels close to orange: red above 230, green from 99 to 157 and blue below 40.
    // The ranges leave room for smoothed line edges, and more than 50 hits mean a line and not a
    // few stray pixels.
    int orange = 0;
    for (int y = 0; y < drawn.GetHeight(); ++y)
        for (int x = 0; x < drawn.GetWidth(); ++x)
            if (drawn.GetRed(x, y) > 230 && std::abs(drawn.GetGreen(x, y) - 128) < 30 && drawn.GetBlue(x, y) < 40)
                ++orange;
    // The set where the operation puts it is drawn in orange (its edge, one unit up).
    EXPECT_GT(orange, 50);
    gui::testing::SaveScreenshot(frame, "operation_preview");
    // The Tasks page shows neither.
    show("Tasks");
    EXPECT_TRUE(view->Picking().previewBefore.empty());
    EXPECT_TRUE(view->Picking().previewEdges.empty());
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, WithoutItsMeshLibraryTheFrameIsNotReady) {
    // The second argument makes the mesh library, and here it returns null. The constructor cannot
    // return a failure, so the caller has to ask IsReady before it shows the frame.
    auto* frame = new MainFrame(StartupOptions{}, [] { return nullptr; });
    EXPECT_FALSE(frame->IsReady());
    EXPECT_TRUE(log_->Has(wxLOG_Error, "The mesh library could not be created"));
    // The frame was never shown, so it is destroyed directly and not closed. The pending events
    // that follow carry out the deletion, which wxWidgets puts off.
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

}  // namespace

namespace {

// The layout is stored at close and comes back at the next start: size,
// position and the two splitters; a maximized frame leaves the stored size
// as it was.
TEST_F(MainWindow, TheWindowLayoutComesBackAtTheNextStart) {
    MainFrame* frame = Open();
    // First start: four fifths of the display's work area.
    const wxRect area = wxDisplay(0u).GetClientArea();
    // Whole-number arithmetic, multiplied before it is divided: a work area 1280 wide gives 4 *
    // 1280 / 5 = 1024. Written as 4 / 5 * 1280 it would give 0.
    EXPECT_EQ(frame->GetSize(), wxSize(4 * area.width / 5, 4 * area.height / 5));
    frame->SetSize(900, 650);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    // The notebook's parent is the splitter that divides the trees from the rest, so its sash
    // position is the width of the trees.
    auto* trees = dynamic_cast<wxSplitterWindow*>(frame->TreesNotebook()->GetParent());
    ASSERT_NE(trees, nullptr);
    trees->SetSashPosition(280, true);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    ASSERT_TRUE(CloseAndWait(frame));

    // The values are read only after the close, since that is when they are stored. The defaults
    // given to the reads, 0 and true, differ from the values expected, so a key that is missing
    // fails the check.
    std::unique_ptr<wxConfigBase> stored = ReadConfigFile();
    EXPECT_EQ(stored->ReadLong("/MainWindow/W", 0), 900);
    EXPECT_EQ(stored->ReadLong("/MainWindow/H", 0), 650);
    EXPECT_EQ(stored->ReadLong("/MainWindow/TreeWidth", 0), 280);
    EXPECT_FALSE(stored->ReadBool("/MainWindow/Maximized", true));

    frame = Open();
    EXPECT_EQ(frame->GetSize(), wxSize(900, 650));
    // The old splitter went with the closed frame, so it has to be fetched again from the new one.
    trees = dynamic_cast<wxSplitterWindow*>(frame->TreesNotebook()->GetParent());
    EXPECT_EQ(trees->GetSashPosition(), 280);

    // Restore Default Layout: the splitters only, with its line.
    wxCommandEvent restore(wxEVT_MENU, MenuId::RestoreDefaultLayout);
    frame->ProcessWindowEvent(restore);
    // The trees go back to their default width of 350, while the frame keeps the 900 by 650 that
    // the user gave it.
    EXPECT_EQ(trees->GetSashPosition(), 350);
    EXPECT_EQ(frame->GetSize(), wxSize(900, 650));
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains("Default layout restored."));
    ASSERT_TRUE(CloseAndWait(frame));
}

TEST_F(MainWindow, TheAboutBoxNamesTheLibrariesWithTheirVersionsAndBuildDates) {
    MainFrame* frame = Open();
    const wxArrayString lines = wxSplit(wxString::FromUTF8(AboutLibraryText()), '\n', '\0');
    ASSERT_EQ(lines.size(), 3u);
    const char* names[] = {"Aerodynamic solver Voran ", "Structural solver Zelto ", "Mesh library Lattisor "};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].StartsWith(names[i])) << lines[i];
        // ... version.subversion.YYYYMMDD
        const wxString date = lines[i].AfterLast('.');
        // The part after the last dot must be eight digits. Both checks are needed: the length
        // alone would accept letters, and the digits alone would accept a plain subversion number.
        EXPECT_EQ(date.length(), 8u) << lines[i];
        EXPECT_TRUE(date.IsNumber()) << lines[i];
    }
    wxDialog* about = MakeAboutDialog(frame);
    EXPECT_EQ(about->GetTitle(), "About Tarvolen");
    // Shown without ShowModal, which would wait for a click and hold up the test. The dialog is
    // then destroyed by hand, as it does not close itself.
    about->Show();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(about, "about_box");
    about->Destroy();
}

// The command registers the type in the user's folders (here the test's) and
// says where project files now open.
TEST_F(MainWindow, RegisteringTheFileTypeWritesTheUsersAssociation) {
    const std::string data = folder_ / "data", config = folder_ / "config";
    // These variables name the folders where a desktop looks for a user's applications and
    // settings. They are set before the command runs, because it would otherwise write to the real
    // folders of whoever runs the tests.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    MainFrame* frame = Open();
    wxCommandEvent command(wxEVT_MENU, MenuId::RegisterFileType);
    frame->ProcessWindowEvent(command);
    // Unset as soon as the command is done and before the first ASSERT, which could leave the test
    // early and pass these folders on to the tests that follow.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Register .tarvolen Files");
    EXPECT_TRUE(messages_[0].message.StartsWith(".tarvolen project files now open in this Tarvolen:\n"));
    EXPECT_TRUE(messages_[0].style & wxICON_INFORMATION);
    // Three pieces have to fit together: the desktop entry that says which type the program opens,
    // the icon it names, and the line in mimeapps.list that makes this entry the one used for the
    // type.
    const std::string entry = ReadFile(data + "/applications/tarvolen.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-tarvolen;"), std::string::npos);
    EXPECT_NE(entry.find("Icon=tarvolen"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(data + "/icons/hicolor/48x48/apps/tarvolen.png"));
    EXPECT_NE(ReadFile(config + "/mimeapps.list").find("application/x-tarvolen=tarvolen.desktop"), std::string::npos);
}

}  // namespace
