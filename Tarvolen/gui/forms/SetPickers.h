// The set lists of the operation forms: an unordered selection (a check list)
// and an ordered sequence (numbered rows of set choices with Remove and Add);
// one set is chosen with SetChoicePicker (views/PickSession.h), as in every
// other panel. Each writes the operation's set ids directly and calls
// the form's change function after every change. Every Pick button has its
// own PickSession (views/PickSession.h) over the 3D views of the window; a
// session ends with its button, so rows built anew never get a late pick.
//
// A set whose id is at or above the picker's limit was made by this operation
// or a later one: it is not offered (a chosen one stays listed, marked).
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "document/MeshData.h"

class wxButton;
class wxCheckListBox;
class wxChoice;
class wxPanel;
class wxSizer;
class wxWindow;

namespace gui::forms {

// The label of a set as the pickers list it.
wxString SetPickerLabel(int id, const NamedSet& set, int limit);

class SetListPicker : public std::enable_shared_from_this<SetListPicker> {
public:
    SetListPicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets, std::vector<int>* selection,
                  std::function<void()> onChange, int limit);
    wxSizer* CreateControls();
    wxCheckListBox* List() const { return list_; }
    // Toggles a listed set as a click on it in a 3D view does.
    void TogglePicked(int setId);

private:
    void UpdateSelection();

    wxWindow* parent_;
    int pickTarget_;
    std::vector<int>* selection_;
    std::function<void()> onChange_;
    int limit_;
    std::vector<int> ids_;
    wxArrayString labels_;
    wxCheckListBox* list_ = nullptr;
};

class SetSequencePicker : public std::enable_shared_from_this<SetSequencePicker> {
public:
    static constexpr int kNoSetChosen = -2;

    SetSequencePicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets, std::vector<int>* sequence,
                      std::function<void()> onChange, int limit);
    wxSizer* CreateControls();
    void BuildRows();
    wxPanel* RowsPanel() const { return rows_; }
    void AddEntry();
    void RemoveEntry(std::size_t index);

private:
    wxWindow* parent_;
    int pickTarget_;
    const NamedSetMap* sets_;
    std::vector<int>* sequence_;
    std::function<void()> onChange_;
    int limit_;
    wxPanel* rows_ = nullptr;
};

}  // namespace gui::forms
