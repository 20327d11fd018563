// The panel of a set an operation created: its name, kind and count, its
// members by element ID a thousand at a time, and the CSV export.
#include <fstream>
#include <memory>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "trees/MeshTree.h"
#include "trees/SetListing.h"

namespace {

// State shared by the handlers of the panel's buttons. Each handler keeps a shared_ptr to it, so
// it outlives ShowOutputPanel and goes when the handlers do. The window pointers own nothing: the
// windows are children of the panel, which destroys them.
struct Pager {
    // The project, not its mesh document: a replay may put another document in place.
    const ProjectData* project = nullptr;
    // Described once, when the panel is built; the page total of both Render and the Next handler
    // comes from this count, so the two agree.
    SetListing set;
    // Counts from zero, while the label shows page + 1.
    int page = 0;
    wxTextCtrl* text = nullptr;
    wxStaticText* label = nullptr;
    wxButton* prev = nullptr;
    wxButton* next = nullptr;

    void Render() {
        const int pages = SetPageCount(set.count);
        text->Freeze();
        // ChangeValue, unlike SetValue, sends no text event.
        text->ChangeValue(wxString::FromUTF8(SetPageText(project->Mesh(), set, page)));
        text->Thaw();
        label->SetLabel(wxString::Format("Page %d/%d", page + 1, pages));
        // With three pages, page 0 disables Prev and page 2 disables Next, since 2 < 2 is false; a
        // single page disables both.
        prev->Enable(page > 0);
        next->Enable(page < pages - 1);
    }
};

}  // namespace

void MeshTree::ShowOutputPanel(int setId, int kind) {
    // Held until the Thaw at the end, so the swap of panels is painted once. A return added in
    // between would leave the property panel frozen.
    propertyPanel_->Freeze();
    ClearPropertyPanel();
    const MeshData& mesh = std::as_const(project_).Mesh();
    auto pager = std::make_shared<Pager>();
    pager->project = &project_;
    pager->set = DescribeSet(mesh, kind, setId);

    auto* panel = new wxPanel(propertyPanel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1, 1);
    auto row = [&](const wxString& name, const wxString& value) {
        grid->Add(new wxStaticText(panel, wxID_ANY, name, wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                  wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxStaticText(panel, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                  wxALIGN_CENTER_VERTICAL);
    };
    row("Name:", wxString::FromUTF8(pager->set.name));
    row("Type:", wxString::FromUTF8(pager->set.typeText));
    row("Count:", wxString::Format("%d", pager->set.count));
    sizer->Add(grid, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    pager->prev = new wxButton(panel, wxID_ANY, "< Prev", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                               wxDefaultValidator, "button");
    pager->label = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    pager->next = new wxButton(panel, wxID_ANY, "Next >", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                               wxDefaultValidator, "button");
    auto* exportButton = new wxButton(panel, wxID_ANY, "Export CSV", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                      wxDefaultValidator, "button");
    buttons->Add(pager->prev, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    buttons->Add(pager->label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    buttons->Add(pager->next, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    buttons->AddStretchSpacer(1);
    buttons->Add(exportButton, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    pager->text = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    // The only row with proportion 1: the text takes the height the rows above leave.
    sizer->Add(pager->text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(sizer);

    pager->prev->Bind(wxEVT_BUTTON, [pager](wxCommandEvent&) {
        if (pager->page > 0) {
            --pager->page;
            pager->Render();
        }
    });
    pager->next->Bind(wxEVT_BUTTON, [pager](wxCommandEvent&) {
        if (pager->page < SetPageCount(pager->set.count) - 1) {
            ++pager->page;
            pager->Render();
        }
    });
    exportButton->Bind(wxEVT_BUTTON, [this, pager, panel](wxCommandEvent&) {
        const wxString path = prompts.AskSavePath(panel, "Export CSV", "CSV (*.csv)|*.csv");
        if (path.empty()) return;
        // Tested before the file is opened, because opening with trunc would already have emptied
        // an existing file.
        if (pager->set.libraryIndex < 0) {
            prompts.Inform(panel, "The set no longer exists: nothing was written.", "Export error");
            return;
        }
        std::ofstream out(path.utf8_string(), std::ios::out | std::ios::trunc);
        // A stream that failed to open stops the test here, and WriteSetCsv is not called.
        const bool written = out && WriteSetCsv(out, pager->project->Mesh(), pager->set);
        // Closing flushes what is still buffered, so a full disk may show up only now; that is why
        // fail() is asked after it, besides the result of the writing.
        out.close();
        if (!written || out.fail())
            prompts.Inform(panel, "The file could not be written: " + path, "Export error");
    });

    // Needs the text, the label and both buttons to exist, and comes before Layout so that the
    // label is measured with its page text.
    pager->Render();
    panel->Layout();
    SetPropertyPanel(panel, wxString());
    propertyPanel_->Thaw();
}
