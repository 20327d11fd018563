/*
 * Shows the rows of a table operation in a grid, one page at a time, and writes edits straight
 * back to them. A TableModel hides whether the rows are nodes or elements; ModelOf picks one from
 * the operation's dynamic type and the panel works through that interface. The models refer to the
 * operation's own rows, so the operation must outlive the panel. A table row is found from page_
 * plus the grid row, so code that changes the row count must correct page_ and call ShowPage
 * before it reports through Changed.
 */
#include "forms/TablePanel.h"

#include <sstream>

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/stattext.h>

#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "forms/TableEditing.h"
#include "items/MeshOperations.h"
#include "shell/MessageBoxes.h"

namespace gui::forms {

// One table as the panel sees it.
class TableModel {
public:
    virtual ~TableModel() = default;
    // Decides the wording of the page label and whether column 0 goes without right alignment.
    virtual bool Nodes() const { return false; }
    virtual std::vector<std::string> Columns() const = 0;
    virtual std::size_t Rows() const = 0;
    virtual std::string Cell(std::size_t r, int c) const = 0;
    // ShowPage makes these cells read-only. The answer can differ from row to row, since an
    // element's type decides how many node cells it uses.
    virtual bool Locked(std::size_t, int) const { return false; }
    // -1 matches no column, so the constructor then installs no choice editor.
    virtual int TypeColumn() const { return -1; }
    virtual std::vector<std::string> TypeNames() const { return {}; }
    // Changes the rows but not the grid: the result tells CommitCell which text to show, whether
    // to draw the page again and whether to report a change.
    virtual CellEditResult Edit(std::size_t r, int c, std::string_view text, const NodeIdExists& exists) = 0;
    // Appends a row with a new ID; false when no ID is free.
    virtual bool Add(const MeshData& current) = 0;
    // The row must exist, as the models do not check it; DeleteRow does so before calling.
    virtual void Erase(std::size_t r) = 0;
    virtual std::string Csv() const = 0;
    // Replaces all rows when the file could be read. On false the old rows are still in place,
    // which the message in ImportFile relies on.
    virtual bool Read(std::istream& in, const NodeIdExists& exists, TableImportReport& report) = 0;
};

namespace {

class NodeModel final : public TableModel {
public:
    explicit NodeModel(MeshItemCreateVertexElements& item) : item_(item) {}
    bool Nodes() const override { return true; }
    std::vector<std::string> Columns() const override { return {"ID", "X", "Y", "Z"}; }
    std::size_t Rows() const override { return item_.rows.size(); }
    std::string Cell(std::size_t r, int c) const override { return NodeCellText(item_.rows[r], c); }
    CellEditResult Edit(std::size_t r, int c, std::string_view text, const NodeIdExists& exists) override {
        return EditNodeCell(item_.rows, r, c, text, exists);
    }
    bool Add(const MeshData& current) override {
        std::int32_t id = 0;
        // The new ID must be free in the table and among the mesh's vertices. With rows 1 to 200
        // and a mesh vertex 500, the new row gets 501.
        if (!NextFreeId(RowIds(item_.rows), current.vertexIds, id)) return false;
        item_.rows.push_back({id, 0.0, 0.0, 0.0});
        return true;
    }
    void Erase(std::size_t r) override { item_.rows.erase(item_.rows.begin() + static_cast<std::ptrdiff_t>(r)); }
    std::string Csv() const override { return NodeTableCsv(item_.rows); }
    // Reads into a local vector first, so a failed read cannot leave half a table. The ID check
    // goes unused because node rows define nodes and refer to none.
    bool Read(std::istream& in, const NodeIdExists&, TableImportReport& report) override {
        std::vector<NodeRow> rows;
        if (!ReadNodeTableCsv(in, rows, report)) return false;
        item_.rows = std::move(rows);
        return true;
    }

private:
    MeshItemCreateVertexElements& item_;
};

// Serves the line, surface and volume tables. Item and Row must belong together and kind must
// match them, since the column titles, cell texts and locks are chosen by kind_ alone. Csv and
// Read call a different function for each table, so they are specialised below.
template <typename Item, typename Row>
class ElementModel final : public TableModel {
public:
    ElementModel(Item& item, ElementTableKind kind) : item_(item), kind_(kind) {}
    std::vector<std::string> Columns() const override { return ElementColumnTitles(kind_); }
    std::size_t Rows() const override { return item_.rows.size(); }
    std::string Cell(std::size_t r, int c) const override { return ElementCellText(kind_, Ref(r), c); }
    bool Locked(std::size_t r, int c) const override { return ElementCellLocked(kind_, Ref(r), c); }
    // Line tables have no type column; in the other two it is column 1, right after the ID.
    int TypeColumn() const override { return kind_ == ElementTableKind::Line ? -1 : 1; }
    std::vector<std::string> TypeNames() const override { return ElementTypeNames(kind_); }
    CellEditResult Edit(std::size_t r, int c, std::string_view text, const NodeIdExists& exists) override {
        // Typed node IDs cannot be mixed with nodes stored as indices, so the row stays as it is
        // while the flag is set.
        if (item_.nodesAreIndices) return {};  // the next run turns them into IDs first
        return EditElementCell(kind_, Ref(r), RowIds(item_.rows), r, c, text, exists);
    }
    bool Add(const MeshData&) override {
        std::int32_t id = 0;
        // The mesh is not consulted here: the list of further IDs is empty, so the new ID is
        // chosen against this table's rows alone.
        if (!NextFreeId(RowIds(item_.rows), {}, id)) return false;
        Row row;
        row.id = id;
        item_.rows.push_back(row);
        return true;
    }
    void Erase(std::size_t r) override { item_.rows.erase(item_.rows.begin() + static_cast<std::ptrdiff_t>(r)); }
    std::string Csv() const override;
    bool Read(std::istream& in, const NodeIdExists& exists, TableImportReport& report) override;

private:
    // Gives write access to the row itself, which Edit needs; Cell and Locked share it and must
    // only read. It is made anew for each call because adding or erasing rows can move them in
    // memory.
    ElementRowRef Ref(std::size_t r) const { return RefOf(const_cast<Row&>(item_.rows[r])); }
    Item& item_;
    ElementTableKind kind_;
};

// These specialisations must stand before ModelOf, which instantiates the class; C++ requires them
// to be declared before such a use.
template <>
std::string ElementModel<MeshItemCreateLineElements, LineElementRow>::Csv() const { return LineTableCsv(item_.rows); }
template <>
std::string ElementModel<MeshItemCreateSurfaceElements, SurfaceElementRow>::Csv() const {
    return SurfaceTableCsv(item_.rows);
}
template <>
std::string ElementModel<MeshItemCreateVolumeElements, VolumeElementRow>::Csv() const {
    return VolumeTableCsv(item_.rows);
}
template <>
bool ElementModel<MeshItemCreateLineElements, LineElementRow>::Read(std::istream& in, const NodeIdExists& exists,
                                                                    TableImportReport& report) {
    std::vector<LineElementRow> rows;
    if (!ReadLineTableCsv(in, exists, rows, report)) return false;
    item_.rows = std::move(rows);
    // The file names nodes by ID. If the flag stayed set, the next run would take those IDs for
    // indices and convert them again. The surface and volume versions clear it for the same
    // reason.
    item_.nodesAreIndices = false;
    return true;
}
template <>
bool ElementModel<MeshItemCreateSurfaceElements, SurfaceElementRow>::Read(std::istream& in,
                                                                          const NodeIdExists& exists,
                                                                          TableImportReport& report) {
    std::vector<SurfaceElementRow> rows;
    if (!ReadSurfaceTableCsv(in, exists, rows, report)) return false;
    item_.rows = std::move(rows);
    item_.nodesAreIndices = false;
    return true;
}
template <>
bool ElementModel<MeshItemCreateVolumeElements, VolumeElementRow>::Read(std::istream& in, const NodeIdExists& exists,
                                                                        TableImportReport& report) {
    std::vector<VolumeElementRow> rows;
    if (!ReadVolumeTableCsv(in, exists, rows, report)) return false;
    item_.rows = std::move(rows);
    item_.nodesAreIndices = false;
    return true;
}

// Returns null for an operation that has no table, which Create passes on to its caller. A new
// table operation needs a branch here.
std::unique_ptr<TableModel> ModelOf(MeshItem& item) {
    if (auto* nodes = dynamic_cast<MeshItemCreateVertexElements*>(&item)) return std::make_unique<NodeModel>(*nodes);
    if (auto* lines = dynamic_cast<MeshItemCreateLineElements*>(&item))
        return std::make_unique<ElementModel<MeshItemCreateLineElements, LineElementRow>>(*lines,
                                                                                          ElementTableKind::Line);
    if (auto* surfaces = dynamic_cast<MeshItemCreateSurfaceElements*>(&item))
        return std::make_unique<ElementModel<MeshItemCreateSurfaceElements, SurfaceElementRow>>(
            *surfaces, ElementTableKind::Surface);
    if (auto* volumes = dynamic_cast<MeshItemCreateVolumeElements*>(&item))
        return std::make_unique<ElementModel<MeshItemCreateVolumeElements, VolumeElementRow>>(
            *volumes, ElementTableKind::Volume);
    return nullptr;
}

}  // namespace

// The model comes first, so no window is made for an operation without a table. The parent window
// owns the panel, as wxWidgets does for child windows.
TablePanel* TablePanel::Create(wxWindow* parent, MeshItem& item, ProjectData& project) {
    std::unique_ptr<TableModel> model = ModelOf(item);
    return model ? new TablePanel(parent, item, project, std::move(model)) : nullptr;
}

TablePanel::TablePanel(wxWindow* parent, MeshItem& item, ProjectData& project, std::unique_ptr<TableModel> model)
    : wxPanel(parent, wxID_ANY), item_(item), project_(project), model_(std::move(model)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 300));
    const std::vector<std::string> columns = model_->Columns();
    // The grid starts without rows; the ShowPage call at the end of the constructor adds them.
    grid_->CreateGrid(0, static_cast<int>(columns.size()), wxGrid::wxGridSelectCells);
    grid_->SetRowLabelSize(40);
    grid_->SetDefaultCellFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int col = static_cast<int>(c);
        grid_->SetColLabelValue(col, wxString::FromUTF8(columns[c]));
        auto* attr = new wxGridCellAttr;
        if (col == model_->TypeColumn()) {
            grid_->SetColSize(col, 70);
            wxArrayString names;
            for (const std::string& name : model_->TypeNames()) names.Add(wxString::FromUTF8(name));
            // The false keeps the editor to the listed names, with no free text.
            attr->SetEditor(new wxGridCellChoiceEditor(names, false));
            attr->SetAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
        } else {
            grid_->SetColSize(col, 100);
            if (!(model_->Nodes() && col == 0)) attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        }
        // The grid takes over the attribute, and the attribute its editor, so neither is deleted
        // here.
        grid_->SetColAttr(col, attr);
    }
    box->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);

    auto* controls = new wxBoxSizer(wxVERTICAL);
    auto* paging = new wxBoxSizer(wxHORIZONTAL);
    prev_ = new wxButton(this, wxID_ANY, "< Prev");
    pageLabel_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    next_ = new wxButton(this, wxID_ANY, "Next >");
    paging->Add(prev_, 0, wxRIGHT, 4);
    paging->Add(pageLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    paging->Add(next_, 0);
    controls->Add(paging, 0, wxBOTTOM, 2);
    // The buttons go on to a second line in a pane too narrow for the row.
    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, wxID_ANY, "Add Row");
    auto* remove = new wxButton(this, wxID_ANY, "Delete Row");
    auto* exportButton = new wxButton(this, wxID_ANY, "Export CSV");
    auto* importButton = new wxButton(this, wxID_ANY, "Import CSV");
    for (wxButton* b : {add, remove, exportButton}) buttons->Add(b, 0, wxRIGHT | wxBOTTOM, 4);
    buttons->Add(importButton, 0, wxBOTTOM, 4);
    controls->Add(buttons, 0, wxEXPAND);
    box->Add(controls, 0, wxEXPAND | wxALL, 4);
    SetSizer(box);

    prev_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PreviousPage(); });
    next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextPage(); });
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteRow(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = Prompts().chooseFile(this, "Export CSV", "CSV (*.csv)|*.csv", true, wxEmptyString);
        if (!path.empty()) ExportFile(path.utf8_string());
    });
    importButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = Prompts().chooseFile(this, "Import CSV", "CSV (*.csv)|*.csv", false, wxEmptyString);
        if (!path.empty()) ImportFile(path.utf8_string());
    });
    // This event arrives when the grid already holds the new text, so the text is read from the
    // cell. SetCellValue does not raise it, so filling a page or reverting a cell does not lead
    // back here.
    grid_->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& event) {
        CommitCell(event.GetRow(), event.GetCol(), grid_->GetCellValue(event.GetRow(), event.GetCol()));
    });
    ShowPage();
}

// Defined here because the header only declares TableModel, and unique_ptr needs the complete type
// to delete it.
TablePanel::~TablePanel() = default;

wxString TablePanel::PageLabel() const { return pageLabel_->GetLabel(); }

// Rebuilds the grid from the model, so it also discards text that was typed but not taken. With
// 201 rows and page_ 1, first is 200 and one row is shown, labelled 201. page_ must already be in
// range.
void TablePanel::ShowPage() {
    const std::size_t n = model_->Rows();
    const std::size_t first = TablePageFirst(page_);
    const std::size_t shown = TablePageShown(page_, n);
    grid_->Freeze();
    // Pages differ in length, so the rows are removed and added again rather than reused.
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    if (shown > 0) grid_->AppendRows(static_cast<int>(shown));
    const int columns = grid_->GetNumberCols();
    for (std::size_t i = 0; i < shown; ++i) {
        const int row = static_cast<int>(i);
        for (int c = 0; c < columns; ++c) {
            grid_->SetCellValue(row, c, wxString::FromUTF8(model_->Cell(first + i, c)));
            grid_->SetReadOnly(row, c, model_->Locked(first + i, c));
        }
        grid_->SetRowLabelValue(row, wxString::Format("%zu", first + i + 1));
    }
    grid_->Thaw();
    pageLabel_->SetLabel(wxString::FromUTF8(TablePageLabel(page_, n, model_->Nodes())));
    prev_->Enable(page_ > 0);
    // With 201 rows there are two pages: Next is enabled on page_ 0 and disabled on page_ 1.
    next_->Enable(page_ + 1 < TablePageCount(n));
    Layout();
}

void TablePanel::PreviousPage() {
    if (page_ == 0) return;
    --page_;
    ShowPage();
}

void TablePanel::NextPage() {
    // Adding to page_ instead of subtracting from the count avoids unsigned wrap-around if the
    // count were 0.
    if (page_ + 1 >= TablePageCount(model_->Rows())) return;
    ++page_;
    ShowPage();
}

// Call this after the rows and page_ are final, because the callback works on the operation as it
// stands. It may be unset.
void TablePanel::Changed() {
    if (item_.onChanged) item_.onChanged();
}

void TablePanel::AddRow() {
    // This is the project's current mesh, not the one before the operation, so a new node ID also
    // avoids vertices made by later operations.
    if (!model_->Add(project_.Mesh())) {
        wxLogWarning("No free ID is left for a new row.");
        return;
    }
    // Goes to the page that holds the new last row: with 201 rows and 200 a page, (201 - 1) / 200
    // = 1. Add has just succeeded, so the subtraction cannot wrap.
    page_ = (model_->Rows() - 1) / kTableRowsPerPage;
    ShowPage();
    Changed();
}

void TablePanel::DeleteRow() {
    const int cursor = grid_->GetGridCursorRow();
    // The cursor row is -1 when the grid has no current cell, as in an empty table.
    if (cursor < 0) return;
    const std::size_t r = TablePageFirst(page_) + static_cast<std::size_t>(cursor);
    if (r >= model_->Rows()) return;
    model_->Erase(r);
    // Needed before ShowPage: deleting the only row of the last page leaves page_ pointing past
    // the end.
    page_ = PageAfterDelete(page_, model_->Rows());
    ShowPage();
    Changed();
}

// Takes text the grid already shows and has the model accept or refuse it. The row is relative to
// the page: grid row 0 on page_ 1 is table row 200.
void TablePanel::CommitCell(int gridRow, int column, const wxString& text) {
    if (gridRow < 0) return;
    const std::size_t r = TablePageFirst(page_) + static_cast<std::size_t>(gridRow);
    if (r >= model_->Rows()) return;
    // Must live as long as mesh and exists, which refer into it. Node IDs are looked up in this
    // earlier mesh so that a row cannot name a node made later in the history.
    const MeshBeforeEdit before(item_, project_);
    const MeshData& mesh = before.Mesh();
    const NodeIdExists exists = [&mesh](std::int32_t id) { return mesh.VertexIndexOfId(id) >= 0; };
    const CellEditResult result = model_->Edit(r, column, text.utf8_string(), exists);
    if (!result.warning.empty()) wxLogWarning("%s", wxString::FromUTF8(result.warning));
    // A refused edit must be overwritten even when the old text was empty, or the typed text would
    // stay visible. For an accepted edit, text from the model replaces what was typed.
    if (result.edit == CellEdit::Reverted || !result.shownText.empty())
        grid_->SetCellValue(gridRow, column, wxString::FromUTF8(result.shownText));
    // Changing Quad to Tria, for example, blanks and locks the fourth node cell, which takes a new
    // pass over the page.
    if (result.reshowPage) ShowPage();
    // A reverted edit changed no row, so the mesh is not replayed for it.
    if (result.edit == CellEdit::Committed) Changed();
}

// Returns false with the rows, the page and the mesh as they were. Warnings are logged in both
// cases, before the error message appears.
bool TablePanel::ImportFile(const std::string& path) {
    const MeshBeforeEdit before(item_, project_);
    const MeshData& mesh = before.Mesh();
    const NodeIdExists exists = [&mesh](std::int32_t id) { return mesh.VertexIndexOfId(id) >= 0; };
    TableImportReport report;
    const bool ok = ReadTableCsvFile(path, [&](std::istream& in) { return model_->Read(in, exists, report); }, report);
    for (const std::string& warning : report.warnings) wxLogWarning("%s", wxString::FromUTF8(warning));
    if (!ok) {
        ShowMessage(wxString::FromUTF8(report.error) + "\nThe table is unchanged.", "Import CSV",
                    wxOK | wxICON_WARNING, this);
        return false;
    }
    // The new table may be shorter: a page_ of 1 from 201 rows would lie past the end of a one-row
    // import.
    page_ = 0;
    ShowPage();
    Layout();
    Changed();
    return true;
}

// Writes the whole table, not just the page shown. The rows do not change, so Changed is not
// called.
bool TablePanel::ExportFile(const std::string& path) {
    std::string error;
    if (WriteTableCsvFile(path, model_->Csv(), error)) return true;
    ShowMessage(wxString::FromUTF8(error), "Export CSV", wxOK | wxICON_ERROR, this);
    return false;
}

}  // namespace gui::forms
