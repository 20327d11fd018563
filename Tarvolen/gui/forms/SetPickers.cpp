/*
 * Gives the operation forms their two set lists and writes the user's choices back into the
 * caller's id vectors. The unordered picker fixes its ids in the constructor, and check box clicks
 * and 3D picks both end in one function that rebuilds the whole selection. The ordered picker
 * treats the vector as the truth and builds its rows from it again after an entry is added or
 * removed. Both hand shared pointers to themselves to event handlers, so a shared_ptr must own
 * them before CreateControls runs. The vectors stay the caller's and must outlive the controls.
 */
#include "forms/SetPickers.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "trees/TreePanelBase.h"
#include "views/PickSession.h"
#include "views/SetChoice.h"

namespace gui::forms {

// The limit itself counts as later: with limit 3, set 2 keeps its plain name and set 3 gets the
// suffix.
wxString SetPickerLabel(int id, const NamedSet& set, int limit) {
    wxString label = wxString::FromUTF8(set.name);
    if (id >= limit) label += " (made by this or a later operation)";
    return label;
}

// ---- An unordered selection ---------------------------------------------------------

SetListPicker::SetListPicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets, std::vector<int>* selection,
                             std::function<void()> onChange, int limit)
    : parent_(parent), pickTarget_(pickTarget), selection_(selection), onChange_(std::move(onChange)), limit_(limit) {
    // Ids and labels are added in step, so entry i of ids_ is row i of the check list.
    // TogglePicked and UpdateSelection depend on that.
    for (const auto& [id, set] : sets.sets) {
        const bool selected = std::find(selection->begin(), selection->end(), id) != selection->end();
        // With limit 3 and selection {5}, set 5 is listed and marked while set 4 is left out.
        if (id >= limit && !selected) continue;
        ids_.push_back(id);
        labels_.Add(SetPickerLabel(id, set, limit));
    }
}

wxSizer* SetListPicker::CreateControls() {
    auto* box = new wxBoxSizer(wxVERTICAL);
    list_ = new wxCheckListBox(parent_, wxID_ANY, wxDefaultPosition, wxSize(-1, 120), labels_, 0, wxDefaultValidator,
                               "listBox");
    // Check() called from code raises no wxEVT_CHECKLISTBOX, so setting the first ticks does not
    // report a change.
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (std::find(selection_->begin(), selection_->end(), ids_[i]) != selection_->end())
            list_->Check(static_cast<unsigned>(i));
    box->Add(list_, 1, wxEXPAND | wxBOTTOM, 4);
    auto self = shared_from_this();
    list_->Bind(wxEVT_CHECKLISTBOX, [self](wxCommandEvent&) { self->UpdateSelection(); });
    auto* pick = new wxButton(parent_, wxID_ANY, "Pick", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                              wxDefaultValidator, "button");
    box->Add(pick, 0, wxALIGN_RIGHT);
    auto session = std::make_shared<PickSession>(parent_, pick);
    // The session is captured weakly because the callback is handed to that same session; a strong
    // pointer could keep it alive through itself.
    session->Bind([self, weak = std::weak_ptr<PickSession>(session)] {
        auto running = weak.lock();
        if (!running) return;
        const int limit = self->limit_;
        running->StartContinuous(
            static_cast<PickTarget>(self->pickTarget_),
            [self](const PickResult& result) {
                if (result.setId >= 0) self->TogglePicked(result.setId);
            },
            [limit](std::int32_t id, const NamedSet&) { return id < limit; });
    });
    return box;
}

// Ids that are not listed, and calls before CreateControls, do nothing. Check() raises no event,
// so the selection is updated by hand.
void SetListPicker::TogglePicked(int setId) {
    const auto at = std::find(ids_.begin(), ids_.end(), setId);
    if (at == ids_.end() || !list_) return;
    const auto i = static_cast<unsigned>(at - ids_.begin());
    list_->Check(i, !list_->IsChecked(i));
    UpdateSelection();
}

// Rebuilds the selection in list order, not click order: with ids 2, 5 and 7, ticking 7 and then 2
// gives {2, 7}. The callback comes last so that it finds the vector complete.
void SetListPicker::UpdateSelection() {
    selection_->clear();
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (list_->IsChecked(static_cast<unsigned>(i))) selection_->push_back(ids_[i]);
    if (onChange_) onChange_();
}

// ---- An ordered sequence --------------------------------------------------------------

SetSequencePicker::SetSequencePicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets,
                                     std::vector<int>* sequence, std::function<void()> onChange, int limit)
    : parent_(parent), pickTarget_(pickTarget), sets_(&sets), sequence_(sequence), onChange_(std::move(onChange)),
      limit_(limit) {}

wxSizer* SetSequencePicker::CreateControls() {
    auto* box = new wxBoxSizer(wxVERTICAL);
    rows_ = new wxPanel(parent_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    rows_->SetSizer(new wxBoxSizer(wxVERTICAL));
    box->Add(rows_, 0, wxEXPAND);
    // The button belongs to parent_, not to rows_, so it survives the DestroyChildren in
    // BuildRows.
    auto* add = new wxButton(parent_, wxID_ANY, "Add", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, "button");
    box->Add(add, 0, wxALIGN_RIGHT | wxTOP, 4);
    auto self = shared_from_this();
    add->Bind(wxEVT_BUTTON, [self](wxCommandEvent&) { self->AddEntry(); });
    BuildRows();
    return box;
}

void SetSequencePicker::BuildRows() {
    rows_->Freeze();
    rows_->DestroyChildren();
    wxSizer* sizer = rows_->GetSizer();
    // The windows are already destroyed; this drops the row sizers left behind.
    sizer->Clear(false);
    auto self = shared_from_this();
    for (std::size_t i = 0; i < sequence_->size(); ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* number = new wxStaticText(rows_, wxID_ANY, wxString::Format("%d", static_cast<int>(i + 1)));
        number->SetMinSize(wxSize(number->FromDIP(20), -1));
        row->Add(number, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        auto picker = std::make_shared<SetChoicePicker>(rows_, static_cast<PickTarget>(pickTarget_), *sets_,
                                                        (*sequence_)[i], onChange_, nullptr, std::string(),
                                                        "Choose a set...", limit_);
        row->Add(picker->CreateControls(), 1, wxEXPAND | wxRIGHT, 4);
        auto* remove = new wxButton(rows_, wxID_ANY, "Remove", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        row->Add(remove, 0, wxALIGN_CENTER_VERTICAL);
        // The index is fixed when the row is built, so rows must be rebuilt after an erase: once
        // entry 0 of three is gone, the old third row would still say 2.
        remove->Bind(wxEVT_BUTTON, [self, i](wxCommandEvent&) {
            // The row's own controls are destroyed by the rebuild: after the event.
            self->rows_->CallAfter([self, i] { self->RemoveEntry(i); });
        });
        sizer->Add(row, 0, wxEXPAND | wxBOTTOM, 2);
    }
    rows_->Thaw();
    RelayoutInScrolledArea(rows_);
}

// The new entry holds kNoSetChosen until a set is chosen, so readers of the sequence must expect
// that value.
void SetSequencePicker::AddEntry() {
    sequence_->push_back(kNoSetChosen);
    BuildRows();
    if (onChange_) onChange_();
}

void SetSequencePicker::RemoveEntry(std::size_t index) {
    // Removal is deferred, so two queued clicks on the last of two rows both carry index 1; the
    // second finds one entry left and stops here.
    if (index >= sequence_->size()) return;
    sequence_->erase(sequence_->begin() + static_cast<std::ptrdiff_t>(index));
    BuildRows();
    if (onChange_) onChange_();
}

}  // namespace gui::forms
