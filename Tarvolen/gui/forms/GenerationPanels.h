// The property panels of the generating and changing mesh operations
// (extrusions, revolutions, lines and circles, splines, set merges and the
// merge of coincident vertices, lofts and fans, sweeps, open holes,
// deletions, set transforms), built on the operation form.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

class wxListBox;
class wxButton;
class wxPanel;
class wxSizer;
class wxWindow;
class MeshItem;
class ProjectData;
struct HoleSpec;
struct NamedSetMap;

namespace gui::forms {

// Null for an operation that is none of these.
wxPanel* CreateGenerationPanel(wxWindow* parent, MeshItem& item, ProjectData& project);

// The hole list of the open-holes operation: the holes with Add and Remove,
// and the settings of the selected hole.
class HoleListPicker : public std::enable_shared_from_this<HoleListPicker> {
public:
    HoleListPicker(wxWindow* parent, const NamedSetMap& lineSets, std::vector<HoleSpec>& holes,
                   std::function<void()> onChange, int limit);
    wxSizer* CreateControls();
    void BuildSettings();
    void AddHole();
    void RemoveSelected();
    void Select(int row);
    int Selected() const { return selected_; }
    wxListBox* List() const { return list_; }
    wxPanel* Settings() const { return settings_; }

private:
    void Fill();
    void Relayout();
    wxString RowText(std::size_t i) const;

    wxWindow* parent_;
    const NamedSetMap* lineSets_;
    std::vector<HoleSpec>* holes_;
    std::function<void()> onChange_;
    int limit_;
    int selected_ = -1;
    wxListBox* list_ = nullptr;
    wxButton* remove_ = nullptr;
    wxPanel* settings_ = nullptr;
};

}  // namespace gui::forms
