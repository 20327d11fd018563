/*
 * Shows what a parsed model contains and lets the user pick the parts to import and the new start
 * IDs. The constructor counts ID collisions with the project first, because they decide whether a
 * warning appears and how the renumbering rows start out. After that the controls write straight
 * into the dialog's public choices as they change, so nothing has to be gathered at closing.
 * Choices() copies those members for the importer; edits stay in them after a cancel too, so the
 * caller has to check the dialog's result first.
 */
#include "importers/ModelImportDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "document/ProjectData.h"
#include "importers/ImportMerge.h"

namespace {

// The whole text as a base-10 int; false for anything else.
bool ParseWholeInt(const wxString& text, int& value) {
    const std::string s = text.ToStdString();
    if (s.empty()) return false;
    // strtol sets errno on overflow but never clears it, so a stale value would make a good number
    // look bad.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Refuses "12x" because parsing stops at the x, and 3000000000 because it exceeds INT_MAX;
    // where long has 32 bits, errno catches that one instead. Leading blanks and a minus sign
    // pass, as strtol accepts both. On failure value is left untouched.
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

ModelImportDialog::ModelImportDialog(wxWindow* parent, const ModelImportKind& kind, const FemData& data,
                                     const ProjectData& project)
    : wxDialog(parent, wxID_ANY, kind.title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog") {
    // The counts and suggested starts are filled in by the call below. They are needed before any
    // control is built, since both the warning box and the renumbering rows depend on them.
    int nodeCollisions = 0, elementCollisions = 0, nodeStart = 1, elementStart = 1;
    CountImportIdCollisions(data, project.Mesh(), nodeCollisions, elementCollisions, nodeStart, elementStart);

    auto* content = new wxBoxSizer(wxVERTICAL);

    // Parse summary.
    auto* summary = new wxStaticBoxSizer(wxVERTICAL, this, "Parse Summary");
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    auto row = [&](const char* label, const wxString& value) {
        grid->Add(new wxStaticText(summary->GetStaticBox(), wxID_ANY, label), 0, wxALIGN_RIGHT);
        grid->Add(new wxStaticText(summary->GetStaticBox(), wxID_ANY, value));
    };
    const std::size_t lines = data.lineElements.size(), surfaces = data.surfaceElements.size(),
                      volumes = data.volumeElements.size();
    const std::size_t vertexSets = data.vertexSets.size(), lineSets = data.lineSets.size(),
                      surfaceSets = data.surfaceSets.size(), volumeSets = data.volumeSets.size();
    const std::size_t shells = data.shellProperties.size(), solids = data.solidProperties.size(),
                      beams = data.beamProperties.size();
    row("Nodes:", wxString::Format("%zu", data.nodes.size()));
    row("Elements:", wxString::Format("%zu  (%zu line, %zu surface, %zu volume)", lines + surfaces + volumes, lines,
                                      surfaces, volumes));
    // Formats that count face sets get them in the total as well as in the breakdown, so the
    // bracketed numbers add up to the first one in either branch.
    if (kind.countsFaceSets) {
        const std::size_t faceSets = data.faceSets.size();
        row("Sets:", wxString::Format("%zu  (%zu vertex, %zu line, %zu surface, %zu volume, %zu face)",
                                      vertexSets + lineSets + surfaceSets + volumeSets + faceSets, vertexSets,
                                      lineSets, surfaceSets, volumeSets, faceSets));
    } else {
        row("Sets:", wxString::Format("%zu  (%zu vertex, %zu line, %zu surface, %zu volume)",
                                      vertexSets + lineSets + surfaceSets + volumeSets, vertexSets, lineSets,
                                      surfaceSets, volumeSets));
    }
    row("Materials:", wxString::Format("%zu", data.materials.size()));
    row("Multi point constraints:", wxString::Format("%zu", data.mpcs.size()));
    row("Gravity loads:", wxString::Format("%zu", data.gravityLoads.size()));
    row("Properties:", wxString::Format("%zu  (%zu shell, %zu solid, %zu beam)", shells + solids + beams, shells,
                                        solids, beams));
    summary->Add(grid, 0, wxALL, 6);
    content->Add(summary, 0, wxEXPAND | wxALL, 6);

    // Collisions.
    if (nodeCollisions > 0 || elementCollisions > 0) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "ID Collisions Detected");
        if (nodeCollisions > 0)
            box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY,
                                      wxString::Format("WARNING: %d node ID(s) collide with existing project nodes",
                                                       nodeCollisions)),
                     0, wxALL, 4);
        if (elementCollisions > 0)
            box->Add(new wxStaticText(
                         box->GetStaticBox(), wxID_ANY,
                         wxString::Format("WARNING: %d element ID(s) collide with existing project elements",
                                          elementCollisions)),
                     0, wxALL, 4);
        content->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    }

    // What to import.
    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Import Options");
    auto* checks = new wxFlexGridSizer(1, 6, 6);
    // Ties a checkbox to one of the dialog's choices. The box starts from the member's current
    // value, so the defaults are set where the members are declared. The handler keeps a reference
    // to the member itself, not to this lambda's parameter, and so stays valid after the
    // constructor returns.
    auto check = [&](const char* label, bool& member) {
        auto* box = new wxCheckBox(options->GetStaticBox(), wxID_ANY, label);
        box->SetValue(member);
        box->Bind(wxEVT_CHECKBOX, [&member](wxCommandEvent& e) { member = e.IsChecked(); });
        checks->Add(box, 0, wxEXPAND);
    };
    check("Nodes", importNodes);
    check("Elements", importElements);
    check("Sets", importSets);
    check("Materials", importMaterials);
    check("Properties", importProperties);
    check("Structures", importStructures);
    check("Multi point constraints", importMpcs);
    check("Gravity loads", importGravity);
    options->Add(checks, 0, wxEXPAND | wxALL, 4);
    content->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    // Renumbering.
    auto* renumbering = new wxStaticBoxSizer(wxVERTICAL, this, "ID Renumbering");
    auto* rows = new wxFlexGridSizer(2, 3, 6, 6);
    // The third column holds the number fields and takes the extra width when the dialog is
    // resized.
    rows->AddGrowableCol(2, 1);
    // Builds one row of checkbox, label and start field, and sets the members behind it. flag and
    // start must be members of the dialog, since the handlers go on writing to them after the
    // constructor has ended.
    auto renumberRow = [&](const char* label, bool& flag, int& start, int suggested, int collisions,
                           wxCheckBox*& boxOut, wxTextCtrl*& fieldOut) {
        // Renumbering starts switched on exactly when IDs collide, overwriting the member's
        // earlier value. One collision gives "Renumber nodes (1 collision)", three give "(3
        // collisions)", none gives the bare label.
        flag = collisions > 0;
        start = suggested;
        wxString text = label;
        if (collisions > 0) text += wxString::Format(" (%d collision%s)", collisions, collisions == 1 ? "" : "s");
        auto* box = new wxCheckBox(renumbering->GetStaticBox(), wxID_ANY, text);
        box->SetValue(flag);
        auto* field = new wxTextCtrl(renumbering->GetStaticBox(), wxID_ANY, wxString::Format("%d", start));
        field->Enable(flag);
        // field is captured by value because the local pointer is gone once the row is built; the
        // control itself belongs to its parent window.
        box->Bind(wxEVT_CHECKBOX, [&flag, field](wxCommandEvent& e) {
            flag = e.IsChecked();
            field->Enable(flag);
        });
        field->Bind(wxEVT_TEXT, [&start, field](wxCommandEvent&) {
            int value = 0;
            // Text that is not a whole int leaves the last good number in place. Typing "12" and
            // then "12a" keeps 12; deleting "120" one character at a time passes 12 and 1, and the
            // empty field then keeps 1.
            if (ParseWholeInt(field->GetValue(), value)) start = value;
        });
        rows->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        rows->Add(new wxStaticText(renumbering->GetStaticBox(), wxID_ANY, "Start from:"), 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(field, 1, wxEXPAND | wxRIGHT, 4);
        // Handed back so that the dialog can still reach the two controls of the row later.
        boxOut = box;
        fieldOut = field;
    };
    renumberRow("Renumber nodes", renumberNodes, nodeStartId, nodeStart, nodeCollisions, renumberNodesBox_,
                nodeStartField_);
    renumberRow("Renumber elements", renumberElements, elementStartId, elementStart, elementCollisions,
                renumberElementsBox_, elementStartField_);
    renumbering->Add(rows, 0, wxEXPAND | wxALL, 4);
    content->Add(renumbering, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    // The standard OK button closes a modal dialog with wxID_OK; no handler of its own is needed,
    // as the choices are already up to date.
    content->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(content);
    Centre(wxBOTH);
}

// The start IDs are copied even when their renumber flag is off, so they mean something only
// together with it. A new option needs a line here as well as a control, or the importer sees just
// its default.
ModelImportChoices ModelImportDialog::Choices() const {
    ModelImportChoices c;
    c.importNodes = importNodes;
    c.importElements = importElements;
    c.importSets = importSets;
    c.importMaterials = importMaterials;
    c.importProperties = importProperties;
    c.importStructures = importStructures;
    c.importMpcs = importMpcs;
    c.importGravity = importGravity;
    c.renumberNodes = renumberNodes;
    c.nodeStartId = nodeStartId;
    c.renumberElements = renumberElements;
    c.elementStartId = elementStartId;
    return c;
}
