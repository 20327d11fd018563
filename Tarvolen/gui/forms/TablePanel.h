// The paged grid of the node, line, surface and volume element tables: 200
// rows a page, rows added and deleted, CSV export and import. Every edit goes
// through the window-free table logic (forms/TableEditing.h) and commits at
// once; the operation's change function replays the mesh.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxGrid;
class wxGridEvent;
class wxStaticText;
class MeshItem;
class ProjectData;

namespace gui::forms {

class TableModel;

class TablePanel : public wxPanel {
public:
    // item: one of the four table operations; null is returned by Create for
    // any other operation.
    static TablePanel* Create(wxWindow* parent, MeshItem& item, ProjectData& project);
    ~TablePanel() override;

    void ShowPage();
    void PreviousPage();
    void NextPage();
    void AddRow();
    void DeleteRow();
    // The file reading and writing behind Import CSV and Export CSV.
    bool ImportFile(const std::string& path);
    bool ExportFile(const std::string& path);
    void CommitCell(int gridRow, int column, const wxString& text);

    wxGrid* Grid() const { return grid_; }
    wxString PageLabel() const;
    std::size_t Page() const { return page_; }

private:
    TablePanel(wxWindow* parent, MeshItem& item, ProjectData& project, std::unique_ptr<TableModel> model);
    void Changed();

    MeshItem& item_;
    ProjectData& project_;
    std::unique_ptr<TableModel> model_;
    wxGrid* grid_ = nullptr;
    wxStaticText* pageLabel_ = nullptr;
    wxButton* prev_ = nullptr;
    wxButton* next_ = nullptr;
    std::size_t page_ = 0;
};

}  // namespace gui::forms
