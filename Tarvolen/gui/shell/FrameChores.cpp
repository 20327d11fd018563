// The main frame's smaller commands and chores: the About box, the window
// layout in the configuration store, the document tabs' context menu, the
// settings handed to the views, and the registration of the project file type.
#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include "outside/lattisor.h"
#include "outside/voran_core.h"
#include "shell/FileAssociation.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "shell/Platform.h"
#include "shell/WindowLayout.h"
#include "views/View3D.h"
#include "zelto/ZeltoCore.h"

#ifndef TARVOLEN_VERSION_TEXT
// A version defined by the build wins; the fallback only keeps the file compiling without one.
#define TARVOLEN_VERSION_TEXT "0.0"
#endif

// Each library writes its build date into a buffer that starts zeroed, so a buffer left unwritten
// reads as empty text. The leading std::string turns the + signs that follow into string
// concatenation, also for plain character pointers.
std::string AboutLibraryText() {
    char voranDate[16] = {}, zeltoDate[16] = {}, lattisorDate[16] = {};
    VORAN::getVoranCoreBuildDate(voranDate);
    ZELTO::getZeltoCoreBuildDate(zeltoDate);
    Lattisor::GetLattisorBuildDate(lattisorDate);
    return std::string("Aerodynamic solver Voran ") + VORAN::getVoranCoreVersion() + "." +
           VORAN::getVoranCoreSubversion() + "." + voranDate + "\nStructural solver Zelto " +
           ZELTO::getZeltoCoreVersion() + "." + ZELTO::getZeltoCoreSubversion() + "." + zeltoDate +
           "\nMesh library Lattisor " + Lattisor::GetLattisorVersion() + "." + Lattisor::GetLattisorSubversion() +
           "." + lattisorDate;
}

// The caller shows the dialog and must destroy it. The texts are its children and the column
// becomes its sizer, so they go with it.
wxDialog* MakeAboutDialog(wxWindow* parent) {
    auto* dialog = new wxDialog(parent, wxID_ANY, "About Tarvolen", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE, "dialog");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(dialog, wxID_ANY, wxString("Tarvolen ") + TARVOLEN_VERSION_TEXT);
    wxFont font = dialog->GetFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.5);
    font.MakeBold();
    title->SetFont(font);
    column->Add(title, 0, wxLEFT | wxRIGHT | wxTOP, 16);
    column->Add(new wxStaticText(dialog, wxID_ANY, wxString::FromUTF8(AboutLibraryText())), 0,
                wxLEFT | wxRIGHT | wxTOP, 16);
    column->Add(new wxStaticText(dialog, wxID_ANY, "Alpha: not everything is complete, and anything can still change."),
                0, wxLEFT | wxRIGHT | wxTOP, 16);
    column->Add(dialog->CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxEXPAND, 16);
    dialog->SetSizerAndFit(column);
    dialog->Centre(wxBOTH);
    return dialog;
}

void MainFrame::OnAbout(wxCommandEvent&) {
    wxDialog* dialog = MakeAboutDialog(this);
    dialog->ShowModal();
    // The dialog lives on the heap with the frame as parent; without this call, each visit to the
    // About box would leave a hidden dialog behind until the frame closes.
    dialog->Destroy();
}

// ---- Window layout ------------------------------------------------------------------

void MainFrame::SaveWindowLayout() {
    wxConfigBase* config = wxConfigBase::Get(true);
    if (!config) return;
    config->SetPath("/MainWindow");
    const bool maximized = IsMaximized();
    config->Write("Maximized", maximized);
    // The rectangle of a maximized window is not the one to go back to, so the position and size
    // stored earlier are left as they are.
    if (!maximized) {
        const wxPoint position = GetPosition();
        const wxSize size = GetSize();
        config->Write("X", position.x);
        config->Write("Y", position.y);
        config->Write("W", size.x);
        config->Write("H", size.y);
    }
    config->Write("TreeWidth", mainSplitter_->GetSashPosition());
    // The height of the log is stored, not the sash position, which counts from the top. With a
    // splitter 900 high and the sash at 600, 300 is written; in a splitter 700 high the restore
    // then puts the sash at 400 and the log is 300 high again.
    config->Write("LogHeight", rightSplitter_->GetSize().y - rightSplitter_->GetSashPosition());
    // The configuration object is shared, so the path goes back to the root; relative keys used
    // elsewhere would otherwise land under the main window's group.
    config->SetPath("/");
    config->Flush();
}

void MainFrame::RestoreWindowLayout() {
    wxConfigBase* config = wxConfigBase::Get(true);
    if (!config) return;
    StoredWindowLayout stored;
    config->SetPath("/MainWindow");
    // A width is written only when the frame is closed unmaximized. After a first session closed
    // maximized there is a "Maximized" entry but no "W", and the 800 by 600 read below are mere
    // fallbacks; this flag tells the two cases apart.
    stored.hasSize = config->HasEntry("W");
    stored.x = config->ReadLong("X", -1);
    stored.y = config->ReadLong("Y", -1);
    stored.width = config->ReadLong("W", 800);
    stored.height = config->ReadLong("H", 600);
    stored.maximized = config->ReadBool("Maximized", false);
    stored.treeWidth = config->ReadLong("TreeWidth", 350);
    stored.logHeight = config->ReadLong("LogHeight", 300);
    config->SetPath("/");

    // The union covers the usable areas of the connected displays. It starts as an empty
    // rectangle, which Union ignores, so the origin is not pulled in when no display lies there.
    wxRect united;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) united.Union(wxDisplay(i).GetClientArea());
    const int holder = wxDisplay::GetFromWindow(this);
    // A window that lies on no display is treated as if it were on the first one.
    const wxRect display = wxDisplay(holder == wxNOT_FOUND ? 0u : static_cast<unsigned>(holder)).GetClientArea();
    const WindowPlacement placement =
        PlaceMainWindow(stored, {united.x, united.y, united.width, united.height},
                        {display.x, display.y, display.width, display.height});
    if (placement.move) Move(placement.x, placement.y);
    SetSize(placement.width, placement.height);
    if (placement.centre) Centre();
    if (placement.maximize) Maximize();
    // The sashes follow the window's size because the log's position is computed from the
    // splitter's current height.
    mainSplitter_->SetSashPosition(stored.treeWidth, true);
    rightSplitter_->SetSashPosition(rightSplitter_->GetSize().y - stored.logHeight, true);
}

// Uses the same 350 and 300 that RestoreWindowLayout falls back to. The window's own position and
// size stay, and the store is not written until SaveWindowLayout runs.
void MainFrame::OnRestoreDefaultLayout(wxCommandEvent&) {
    mainSplitter_->SetSashPosition(350, true);
    rightSplitter_->SetSashPosition(rightSplitter_->GetSize().y - 300, true);
    logPanel_->LogAppendTimestampedLine("Default layout restored.");
}

// ---- Document tabs ------------------------------------------------------------------

void MainFrame::OnDocumentTabRightClick(wxAuiNotebookEvent& event) {
    const int selection = event.GetSelection();
    if (selection == wxNOT_FOUND) return;
    // The menu's commands carry no tab index, so the clicked tab is made the current one before
    // the menu opens.
    documents_->SetSelection(static_cast<size_t>(selection));
    wxMenu menu;
    menu.Append(MenuId::CloseCurrentView, "Close");
    menu.Append(MenuId::CloseAllViews, "Close All");
    PopupMenu(&menu);
}

// ---- Settings ------------------------------------------------------------------------

void MainFrame::ApplySettingsToTasks() {
    // The join angle of the views' thick display is the one the tasks average
    // their stresses with.
    for (const auto& task : project_.tasks)
        if (task) task->thickJoinAngle = settings_.ThickJoinAngle;
}

// Call this after a change of settings: it passes the join angle to the tasks first, then reaches
// the 3D views of all report pages, hidden ones included, so a page visited later already has the
// new settings.
void MainFrame::ApplySettingsToViews() {
    ApplySettingsToTasks();
    if (wxTheApp) gui::EnableDarkMode(settings_.DarkMode);
    const View3DSettings settings = ViewSettingsOf(settings_);
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& view : page)
            if (auto* view3d = dynamic_cast<View3D*>(view.window)) view3d->ApplySettings(settings);
}

// ---- File association -----------------------------------------------------------------

void MainFrame::OnRegisterFileType(wxCommandEvent&) {
    const wxString program = wxStandardPaths::Get().GetExecutablePath();
    // The icon of the desktop entry: the application's own, as PNG.
    std::string iconPng;
    // Takes the 48 pixel icon or, when the bundle has none, the nearest larger one.
    const wxIcon icon = gui::ApplicationIcons().GetIcon(wxSize(48, 48), wxIconBundle::FALLBACK_NEAREST_LARGER);
    if (icon.IsOk()) {
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        wxMemoryOutputStream png;
        // The PNG is encoded in memory and copied out once its length is known. If there is no
        // icon or the encoding fails, iconPng stays empty and the registration goes ahead without
        // it.
        if (bitmap.ConvertToImage().SaveFile(png, wxBITMAP_TYPE_PNG)) {
            iconPng.resize(png.GetLength());
            png.CopyTo(iconPng.data(), iconPng.size());
        }
    }
    // The path registered is that of the running program, as file system bytes, so running another
    // copy and registering again hands over that copy's path.
    const file_association::Outcome outcome =
        file_association::Register(std::string(program.fn_str()), file_association::UserFolders(), iconPng);
    if (!outcome.ok) {
        logPanel_->LogAppendTimestampedLine("ERROR: " + wxString::FromUTF8(outcome.error));
        gui::ShowMessage("The .tarvolen file type could not be registered.\n\n" + wxString::FromUTF8(outcome.error),
                         "Register .tarvolen Files", wxOK | wxICON_ERROR, this);
        return;
    }
    gui::ShowMessage(".tarvolen project files now open in this Tarvolen:\n" + program, "Register .tarvolen Files",
                     wxOK | wxICON_INFORMATION, this);
}
