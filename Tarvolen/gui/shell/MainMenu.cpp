// The menu bar of the main frame and its command bindings. Entries whose
// commands come with later parts of the application (importers, exporters,
// insert commands of the tasks, task runs, charts, window layout, parameters
// tab, file association, About) exist and are disabled until then.
#include <algorithm>
#include <utility>
#include <vector>

#include <wx/menu.h>

#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/RecentProjects.h"

namespace {

// One row of a menu: an item (id, label with its accelerator after a tab,
// help text), a separator (no label), a submenu (id 0, its rows in `items`),
// or a check item.
// The recent projects submenu is marked by its own flag (no id is free to
// mark it: every id may be a command's); it is filled later.
struct MenuRow {
    // Rows with a label and id 0 become submenus in MakeMenu, so a command row must carry a
    // nonzero id; with 0 it would turn into an empty submenu and send no command.
    int id = 0;
    // Null marks a separator. The pointer is not owned, so it must outlive the building of the
    // menu; the string literals used here last for the whole program.
    const char* label = nullptr;
    // Reaches wxWidgets for command and check rows only; MakeMenu drops it for submenus and
    // separators.
    const char* help = "";
    bool check = false;
    // A vector of the type still being defined is allowed since C++17. It lets the rows nest to
    // any depth.
    std::vector<MenuRow> items;
    // Stays last because the helpers below fill the struct by position with five values and leave
    // this one false. A field added before it would shift the six-value row in FileMenu.
    bool recentProjects = false;
};

MenuRow Item(int id, const char* label, const char* help) { return {id, label, help, false, {}}; }
MenuRow CheckItem(int id, const char* label, const char* help) { return {id, label, help, true, {}}; }
// Empty braces take the field defaults, and the null label among them is what makes the row a
// separator.
MenuRow Separator() { return {}; }
// Takes the rows by value so that a braced list can be written in place, then moves them into the
// row. A list with a single Item gives a vector of one row.
MenuRow Submenu(const char* label, std::vector<MenuRow> items) { return {0, label, "", false, std::move(items)}; }

// Builds one menu level and calls itself for the submenus. The returned menu belongs to nobody
// yet: the caller must hand it to a parent menu or to the menu bar, which then deletes it. The
// order of the tests matters, since a separator, the recent projects row and an ordinary submenu
// all have id 0.
wxMenu* MakeMenu(const std::vector<MenuRow>& rows, MainMenu& record) {
    auto* menu = new wxMenu;
    for (const MenuRow& row : rows) {
        // Tested first: a separator also has id 0 and would otherwise reach the submenu branch
        // with a null label.
        if (!row.label) {
            menu->AppendSeparator();
        } else if (row.recentProjects) {
            // Left empty here and remembered in the record, so that UpdateRecentProjectsMenu can
            // fill it without searching for it by label. The parent menu owns it; the record's
            // pointer is good only as long as the menu bar lives. A second row with this flag
            // would overwrite the pointer, and only the last such submenu would be filled.
            record.recentProjects = new wxMenu;
            menu->AppendSubMenu(record.recentProjects, row.label);
        } else if (row.id == 0) {
            // The same record goes down through each level, so the flagged row would be found at
            // any depth.
            menu->AppendSubMenu(MakeMenu(row.items, record), row.label);
        } else {
            // A check item starts unchecked, and wxWidgets flips its mark before it sends the menu
            // event.
            menu->Append(row.id, row.label, row.help, row.check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
    return menu;
}

// The recent projects row is written out in braces because the helpers cannot set its flag. Its
// six values are id 0, the label, empty help, no check mark, no rows and the flag set to true.
std::vector<MenuRow> FileMenu() {
    return {
        Item(wxID_NEW, "&New\tCtrl+N", "Create a new project"),
        Item(wxID_OPEN, "&Open...\tCtrl+O", "Open an existing project"),
        Item(wxID_SAVE, "&Save\tCtrl+S", "Save current project"),
        Item(wxID_SAVEAS, "Save &As...", "Save project with a new name"),
        Item(MenuId::SaveCopyWithoutResults, "Save Copy &Without Results...",
             "Save a compact copy of the project without the tasks' results (a run brings them back); the open "
             "project stays as it is"),
        Separator(),
        {0, "Recent &Projects", "", false, {}, true},
        Separator(),
        Submenu("&Import",
                {Item(MenuId::ImportNastran, "&Nastran...", "Import Nastran file"),
                 Item(MenuId::ImportGeo, "&Geo...",
                      "Import .geo wing-body geometry file (fixed-column wing-body format)"),
                 Item(MenuId::ImportAbaqus, "&Abaqus...", "Import Abaqus input (.inp) file"),
                 Item(MenuId::ImportGmsh, "G&msh...",
                      "Import Gmsh mesh (.msh) file: mesh and sets, e.g. written by a Lattisor script")}),
        Submenu("&Export", {Item(MenuId::ExportNastran, "&Nastran...", "Export Nastran file"),
                            Item(MenuId::ExportAbaqus, "&Abaqus...", "Export Abaqus input (.inp) file"),
                            Item(MenuId::ExportGmsh, "G&msh...",
                                 "Export the mesh and its sets to a Gmsh mesh (.msh) file")}),
        Separator(),
        Item(wxID_EXIT, "E&xit\tAlt+F4", "Exit the application"),
    };
}

// These are wxWidgets' stock ids, and BindMenuCommands binds none of them. Delete shows no
// accelerator, so the menu does not take the Del key away from a focused text field.
std::vector<MenuRow> EditMenu() {
    return {
        Item(wxID_UNDO, "&Undo\tCtrl+Z", "Undo the last action"),
        Item(wxID_REDO, "&Redo\tCtrl+Y", "Redo the last undone action"),
        Separator(),
        Item(wxID_CUT, "Cu&t\tCtrl+X", "Cut selection"),
        Item(wxID_COPY, "&Copy\tCtrl+C", "Copy selection"),
        Item(wxID_PASTE, "&Paste\tCtrl+V", "Paste from clipboard"),
        Item(wxID_DELETE, "&Delete", "Delete selection"),
    };
}

// New Chart and New 3D Viewer take different ways in BindMenuCommands: the chart goes through a
// lambda that calls CreateView, the viewer through a member handler.
std::vector<MenuRow> ViewMenu() {
    return {
        Item(MenuId::New3DViewer, "New &3D Viewer\tCtrl+Shift+V", "Create a new 3D viewport"),
        Item(MenuId::NewChart, "New &Chart\tCtrl+Shift+C", "Create a new chart"),
        Separator(),
        Item(MenuId::CloseCurrentView, "&Close Current\tCtrl+W", "Close current document"),
        Item(MenuId::CloseAllViews, "Close &All", "Close all documents"),
        Separator(),
        Item(MenuId::RestoreDefaultLayout, "&Restore Default Layout", "Restore the default window layout"),
        Separator(),
        CheckItem(MenuId::ParametersTab, "&Parameters Tab",
                  "Show the Params tab (parameters used by mesh operations); always shown while the project has "
                  "parameters"),
    };
}

// The number in each row is the command's identity and does not depend on its place, so rows can
// move but numbers must stay. The merged sets, for example, run 6064, 6062, 6063, 6065 to keep the
// order vertex, line, surface, volume. In Create Sets the mnemonics are spread over the words (V,
// L, S, O, F, then E, I, U, M) so that no letter is used twice there.
std::vector<MenuRow> MeshMenu() {
    return {
        Submenu(
            "&Create",
            {Submenu("&Vertex", {Item(6027, "&Create Vertex Elements",
                                      "Create vertex elements from a list of coordinates")}),
             Submenu("&Line",
                     {Item(6028, "&Create Line Elements", "Create line elements from a list of vertex pairs"),
                      Separator(),
                      Item(6029, "From Vertex &Extrusion", "Extrude a vertex into a line element set"),
                      Item(6030, "From Vertex &Revolve", "Revolve a vertex about an axis into an arc"),
                      Item(6031, "From &Spline",
                           "Create a line element set along a B-spline through points (control points)"),
                      Item(6032, "&Between Vertices", "Create lines between two vertices"),
                      Item(6033, "From &Circle", "Create a circle or arc line element set")}),
             Submenu("&Surface",
                     {Item(6034, "&Create Surface Elements",
                           "Create tria/quad surface elements from a list of vertices"),
                      Separator(),
                      Item(6035, "From Line &Extrusion", "Extrude a line element set into a surface"),
                      Item(6036, "From Line &Revolve",
                           "Revolve a line element set about an axis into a surface of revolution"),
                      Item(6037, "From &Loft", "Loft a surface between two line sets"),
                      Item(6038, "From Line &Sweep",
                           "Sweep a surface through two or more sections (wings, fuselages)"),
                      Item(6039, "From Line Sweep Along &Path",
                           "Sweep a line element set along a path line set into a surface (ducts, pipes)"),
                      Item(6040, "From &Fan", "Fill a fan-shaped surface from three line sets")}),
             Submenu("&Volume",
                     {Item(6041, "&Create Volume Elements",
                           "Create tetra/wedge/hexa volume elements from a list of vertices"),
                      Separator(),
                      Item(6042, "From Surface &Extrusion", "Extrude a surface element set into a volume"),
                      Item(6043, "From Surface &Revolve",
                           "Revolve a surface element set about an axis into a solid of revolution"),
                      Item(6044, "From Surface &Sweep",
                           "Sweep a volume through two or more section surface sets (solid wings, fins)"),
                      Item(6045, "From Surface Sweep Along &Path",
                           "Sweep a surface element set along a path line set into a volume")}),
             Separator(),
             Item(6046, "&Copy Set", "Copy a set (vertices and elements duplicated) into a new set"),
             Item(6047, "From &Translation", "Copy a set and translate the copy"),
             Item(6048, "From &Rotation", "Copy a set and rotate the copy"),
             Item(6049, "From &Scale", "Copy a set and scale the copy"),
             Item(6050, "From &Mirror", "Copy a set and mirror the copy")}),
        Submenu("Create &Sets",
                {Item(6051, "&Vertex", "Create a vertex element set"),
                 Item(6052, "&Line", "Create a line element set"),
                 Item(6053, "&Surface", "Create a surface element set"),
                 Item(6054, "V&olume", "Create a volume element set"),
                 Item(6055, "&Face", "Create a face set (element faces)"),
                 Separator(),
                 Item(6064, "From Merged V&ertex Sets",
                      "Create a vertex element set by merging several vertex element sets"),
                 Item(6062, "From Merged L&ine Sets", "Create a line element set by merging several line element sets"),
                 Item(6063, "From Merged S&urface Sets",
                      "Create a surface element set by merging several surface element sets"),
                 Item(6065, "From Merged Volu&me Sets",
                      "Create a volume element set by merging several volume element sets")}),
        Submenu("&Modify",
                {Item(6056, "&Translate Set", "Translate a set in place"),
                 Item(6057, "&Rotate Set", "Rotate a set in place about an axis"),
                 Item(6058, "&Scale Set", "Scale a set (or all vertices) in place about an origin"),
                 Item(6059, "M&irror Set", "Mirror a set in place across a plane"),
                 Separator(),
                 Item(6060, "Merge &Coincident Vertices", "Merge vertices closer than a given distance"),
                 Item(6061, "&Open Holes In Surface Set",
                      "Open holes in a structured surface set along closed line sets lying on it, its grid bent "
                      "around them")}),
        Submenu("&Delete",
                {Item(6066, "&Vertex Elements...", "Delete vertex elements (all, or a chosen set)"),
                 Item(6067, "&Line Elements...", "Delete line elements (all, or a chosen set)"),
                 Item(6068, "&Surface Elements...", "Delete surface elements (all, or a chosen set)"),
                 Item(6069, "V&olume Elements...", "Delete volume elements (all, or a chosen set)"),
                 Separator(),
                 Item(6070, "&Face Set...", "Clear a face set's membership (all, or a chosen one)")}),
        Separator(),
        Item(MenuId::ClearMesh, "C&lear Mesh", "Remove all mesh data and operations"),
    };
}

// A flat menu whose separators split it into material, properties, structures, and constraints
// with loads. As in the Mesh menu, a binding finds an entry by its number, so a renumbered row
// loses its handler.
std::vector<MenuRow> ModelMenu() {
    return {
        Item(6073, "&Material...", "Add a new material"),
        Separator(),
        Item(6074, "Solid &Property...", "Add a new solid property"),
        Item(6075, "S&hell Property...", "Add a new shell property"),
        Item(6076, "B&eam Property...", "Add a new beam property (cross section)"),
        Separator(),
        Item(6077, "Solid &Structure...", "Add a new solid structure"),
        Item(6078, "Shell St&ructure...", "Add a new shell structure"),
        Item(6079, "Beam Struc&ture...", "Add a new beam structure"),
        Separator(),
        Item(6080, "&Constraint...", "Add a new constraint"),
        Item(6081, "M&ulti Point Constraint...",
             "Add a new multi point constraint (rigid or average coupling of a master node and slave nodes)"),
        Item(6082, "&Force...", "Add a new force load"),
        Item(6083, "&Pressure...", "Add a new pressure load"),
        Item(6084, "&Gravity / Acceleration...", "Add a gravity/linear acceleration load"),
        Item(6085, "&Boundary...", "Add a new boundary"),
    };
}

// Auto-Run is a check item, so choosing it or pressing Ctrl+R flips its mark, while Run All is a
// plain command. Rows whose ids lie between MenuId::FirstTask and MenuId::LastTask are greyed at
// the end of BindMenuCommands.
std::vector<MenuRow> TasksMenu() {
    return {
        Submenu("&Structural", {Item(6018, "Natural Frequencies", "Add a natural frequency analysis task"),
                                Item(6019, "Linear Static", "Add a linear static analysis task"),
                                Item(6020, "Linear Buckling", "Add a linear buckling analysis task")}),
        Submenu("&Aerodynamics",
                {Item(6021, "Steady State", "Add an aerodynamic steady-state task"),
                 Item(6022, "Added Mass",
                      "Add an aerodynamic added mass task (the inertia of the air an accelerating body carries along)"),
                 Item(6023, "Angle of Attack Sweep",
                      "Add an aerodynamic steady-state task over a range of angles of attack, with aerodynamic "
                      "derivatives")}),
        Submenu("Aero&elasticity",
                {Item(6024, "Static", "Add an aeroelasticity static task"),
                 Item(6025, "Transient Response", "Add an aeroelasticity transient response task"),
                 Item(6026, "Flutter (p-k)",
                      "Add a flutter task: damping and frequency of the structure's modes over a range of airspeeds "
                      "(p-k method)")}),
        Separator(),
        CheckItem(MenuId::AutoRun, "Auto-Run\tCtrl+R", "Automatically start tasks when data changes"),
        Item(MenuId::RunAll, "&Run All\tF5", "Run all analysis tasks"),
    };
}

// All three commands are bound in BindMenuCommands. Clear Log empties the channel the log panel is
// showing, not the whole panel.
std::vector<MenuRow> ToolsMenu() {
    return {
        Item(MenuId::Settings, "&Settings...", "Application settings"),
        Item(MenuId::RegisterFileType, "&Register .tarvolen Files",
             "Open .tarvolen project files in this Tarvolen by double-clicking them"),
        Separator(),
        Item(MenuId::ClearLog, "&Clear Log", "Clear the log window"),
    };
}

// On macOS wxWidgets moves the wxID_ABOUT item to the application menu, as it does with wxID_EXIT
// from the File menu, so these entries should keep their stock ids.
std::vector<MenuRow> HelpMenu() {
    return {
        Item(wxID_HELP, "&Documentation", "View documentation"),
        Separator(),
        Item(wxID_ABOUT, "&About", "About this application"),
    };
}

}  // namespace

// Fills the record as a side effect while it builds the File menu, so it has to run before
// UpdateRecentProjectsMenu can do anything. The caller gets a bar that no frame owns yet and must
// attach it before BindMenuCommands, which asks the frame for it.
wxMenuBar* BuildMenuBar(MainMenu& record) {
    auto* bar = new wxMenuBar;
    // The order here is the order on the bar. Model takes the letter O because Mesh already has M.
    const std::pair<std::vector<MenuRow>, const char*> menus[] = {
        {FileMenu(), "&File"},   {EditMenu(), "&Edit"},   {ViewMenu(), "&View"},   {MeshMenu(), "&Mesh"},
        {ModelMenu(), "M&odel"}, {TasksMenu(), "&Tasks"}, {ToolsMenu(), "&Tools"}, {HelpMenu(), "&Help"},
    };
    // The bar takes over each menu, so nothing is deleted here. The reference avoids copying the
    // nested rows.
    for (const auto& [rows, title] : menus) bar->Append(MakeMenu(rows, record), title);
    return bar;
}

// Rebuilds the submenu from scratch, so it must be called again whenever the list changes. The
// paths are taken as UTF-8, and their order becomes the order of the entries.
void UpdateRecentProjectsMenu(MainMenu& record, const std::vector<std::string>& paths) {
    wxMenu* menu = record.recentProjects;
    // Without a built menu there is nothing to fill. The loop after this check deletes the entry
    // at position 0 until none is left: the others move up each time, so position 0 stays valid
    // while the count is above zero.
    if (!menu) return;
    while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
    if (paths.empty()) {
        // With wxID_ANY the placeholder gets a generated id instead of one from the recent
        // projects range, and being disabled it cannot be chosen.
        menu->Append(wxID_ANY, "(No recent projects)")->Enable(false);
        return;
    }
    // The cap must not exceed the number of ids from FirstRecentProject to LastRecentProject,
    // because BindMenuCommands binds just those. With a list of 3 paths and a larger cap, count is
    // 3 and the ids used are FirstRecentProject to FirstRecentProject + 2.
    const std::size_t count = std::min(paths.size(), kMaxRecentProjects);
    for (std::size_t i = 0; i < count; ++i) {
        // The id carries the position in the list: paths[0] gets FirstRecentProject, paths[1] the
        // next id. Menu and list must therefore stay in step, or an id would point at another
        // project.
        wxMenuItem* item = menu->Append(MenuId::FirstRecentProject + static_cast<int>(i),
                                        wxString::FromUTF8(RecentProjectLabel(i, paths[i])), wxString());
        // The full path goes into the help text, so it can be read even where the label does not
        // show all of it.
        item->SetHelp(wxString::FromUTF8(paths[i]));
    }
}

// Menu events from the bar reach the frame, so the handlers are bound on the frame itself. Call it
// after the menu bar has been attached, since the last part disables items on it.
void MainFrame::BindMenuCommands() {
    Bind(wxEVT_MENU, &MainFrame::OnNewProject, this, wxID_NEW);
    Bind(wxEVT_MENU, &MainFrame::OnOpenProject, this, wxID_OPEN);
    Bind(wxEVT_MENU, &MainFrame::OnSaveProject, this, wxID_SAVE);
    Bind(wxEVT_MENU, &MainFrame::OnSaveProjectAs, this, wxID_SAVEAS);
    Bind(wxEVT_MENU, &MainFrame::OnSaveCopyWithoutResults, this, MenuId::SaveCopyWithoutResults);
    // The whole range is bound once, whether or not the entries exist yet, so
    // UpdateRecentProjectsMenu can delete and add items without touching the bindings. The last id
    // is included. All entries share one handler, which leaves the event's id to tell them apart.
    for (int id = MenuId::FirstRecentProject; id <= MenuId::LastRecentProject; ++id)
        Bind(wxEVT_MENU, &MainFrame::OnOpenRecentProject, this, id);
    Bind(wxEVT_MENU, &MainFrame::OnExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnNew3DViewer, this, MenuId::New3DViewer);
    Bind(wxEVT_MENU, &MainFrame::OnCloseCurrentView, this, MenuId::CloseCurrentView);
    Bind(wxEVT_MENU, &MainFrame::OnCloseAllViews, this, MenuId::CloseAllViews);
    Bind(wxEVT_MENU, &MainFrame::OnOpenSettings, this, MenuId::Settings);
    // The item's check mark has already changed when this handler runs.
    Bind(wxEVT_MENU, &MainFrame::OnToggleParametersTab, this, MenuId::ParametersTab);
    Bind(wxEVT_MENU, &MainFrame::OnImportNastran, this, MenuId::ImportNastran);
    Bind(wxEVT_MENU, &MainFrame::OnImportAbaqus, this, MenuId::ImportAbaqus);
    Bind(wxEVT_MENU, &MainFrame::OnImportGmsh, this, MenuId::ImportGmsh);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::OnRestoreDefaultLayout, this, MenuId::RestoreDefaultLayout);
    Bind(wxEVT_MENU, &MainFrame::OnRegisterFileType, this, MenuId::RegisterFileType);
    Bind(wxEVT_MENU, &MainFrame::OnImportGeo, this, MenuId::ImportGeo);
    Bind(wxEVT_MENU, &MainFrame::OnExportNastran, this, MenuId::ExportNastran);
    Bind(wxEVT_MENU, &MainFrame::OnExportAbaqus, this, MenuId::ExportAbaqus);
    Bind(wxEVT_MENU, &MainFrame::OnExportGmsh, this, MenuId::ExportGmsh);

    // The lambdas from here on adapt functions that take no event to the signature Bind expects.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CreateView(kView2D); }, MenuId::NewChart);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ClearMesh(); }, MenuId::ClearMesh);
    // The panel is tested at each click, not at binding time, so the command does nothing while
    // there is no panel.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { if (logPanel_) logPanel_->ClearShownChannel(); }, MenuId::ClearLog);

    // Commands that come with later parts of the application: bound to a
    // handler that does nothing, and disabled until they land.
    const auto later = [](wxCommandEvent&) {};
    // Null if the frame has no menu bar, and the loop below uses it without a test; hence the
    // order of calls.
    wxMenuBar* bar = GetMenuBar();
    // The Mesh, Model and Tasks insert commands are bound with the trees that
    // show their items (CreateTrees), each kind only when this build makes it.
    const std::pair<int, int> laterRanges[] = {{MenuId::FirstTask, MenuId::LastTask}};
    // Both ends of a range are included, in the Bind call as in the loop. A further block of
    // postponed commands needs just one more pair in the table.
    for (const auto& [first, last] : laterRanges) {
        // The empty handler does not call Skip, so the event ends with it. wxWidgets searches the
        // handlers bound last first: one bound on this frame later for an id in the range runs
        // instead of this one, while one bound earlier would be hidden by it.
        Bind(wxEVT_MENU, later, first, last);
        // An id in the range need not have a menu item, and Enable expects one, hence the FindItem
        // test. Whoever gives such a command a real handler must also enable its item again.
        for (int id = first; id <= last; ++id)
            if (bar->FindItem(id)) bar->Enable(id, false);
    }
}
