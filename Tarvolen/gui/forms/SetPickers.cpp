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

wxString SetPickerLabel(int id, const NamedSet& set, int limit) {
    wxString label = wxString::FromUTF8(set.name);
    if (id >= limit) label += " (made by this or a later operation)";
    return label;
}

// ---- One set ------------------------------------------------------------------

SetChoicePicker::SetChoicePicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets, int* chosen,
                                 std::function<void()> onChange, std::function<bool(const NamedSet&)> filter,
                                 wxString noSetText, int limit, wxString placeholder)
    : parent_(parent), pickTarget_(pickTarget), chosen_(chosen), onChange_(std::move(onChange)), limit_(limit) {
    // The placeholder stands for "nothing chosen yet" (-2) while that holds.
    SetChoiceEntries entries =
        MakeSetChoiceEntries(sets, {}, noSetText.utf8_string(), *chosen_ == -2 ? placeholder.utf8_string() : "",
                             limit, *chosen_);
    for (std::size_t i = 0; i < entries.ids.size(); ++i) {
        const int id = entries.ids[i];
        const NamedSet* set = id >= 0 && filter ? FindById(sets, id) : nullptr;
        if (set && id != *chosen_ && !filter(*set)) continue;
        ids_.push_back(id);
        labels_.Add(wxString::FromUTF8(entries.labels[i]));
    }
}

wxSizer* SetChoicePicker::CreateControls() {
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    choice_ = new wxChoice(parent_, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels_, 0, wxDefaultValidator,
                           "choice");
    const auto at = std::find(ids_.begin(), ids_.end(), *chosen_);
    if (at != ids_.end()) choice_->SetSelection(static_cast<int>(at - ids_.begin()));
    LetChoiceNarrow(choice_);
    box->Add(choice_, 1, wxEXPAND);
    auto self = shared_from_this();
    choice_->Bind(wxEVT_CHOICE, [self](wxCommandEvent&) {
        const int i = self->choice_->GetSelection();
        if (i >= 0 && i < static_cast<int>(self->ids_.size())) self->Choose(self->ids_[static_cast<std::size_t>(i)]);
    });
    auto* pick = new wxButton(parent_, wxID_ANY, "Pick", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                              wxDefaultValidator, "button");
    box->Add(pick, 0, wxLEFT, 4);
    auto session = std::make_shared<PickSession>(parent_, pick);
    session->Bind([self, weak = std::weak_ptr<PickSession>(session)] {
        auto running = weak.lock();
        if (!running) return;
        const int limit = self->limit_;
        const std::vector<int> ids = self->ids_;
        running->Start(
            static_cast<PickTarget>(self->pickTarget_), [self](const PickResult& result) { self->Choose(result.setId); },
            [limit, ids](std::int32_t id, const NamedSet&) {
                return id < limit && std::find(ids.begin(), ids.end(), id) != ids.end();
            });
    });
    return box;
}

void SetChoicePicker::Choose(int setId) {
    const auto at = std::find(ids_.begin(), ids_.end(), setId);
    if (at == ids_.end()) return;
    if (choice_) choice_->SetSelection(static_cast<int>(at - ids_.begin()));
    if (*chosen_ == setId) return;
    *chosen_ = setId;
    if (onChange_) onChange_();
}

// ---- An unordered selection ---------------------------------------------------------

SetListPicker::SetListPicker(wxWindow* parent, int pickTarget, const NamedSetMap& sets, std::vector<int>* selection,
                             std::function<void()> onChange, int limit)
    : parent_(parent), pickTarget_(pickTarget), selection_(selection), onChange_(std::move(onChange)), limit_(limit) {
    for (const auto& [id, set] : sets.sets) {
        const bool selected = std::find(selection->begin(), selection->end(), id) != selection->end();
        if (id >= limit && !selected) continue;
        ids_.push_back(id);
        labels_.Add(SetPickerLabel(id, set, limit));
    }
}

wxSizer* SetListPicker::CreateControls() {
    auto* box = new wxBoxSizer(wxVERTICAL);
    list_ = new wxCheckListBox(parent_, wxID_ANY, wxDefaultPosition, wxSize(-1, 120), labels_, 0, wxDefaultValidator,
                               "listBox");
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

void SetListPicker::TogglePicked(int setId) {
    const auto at = std::find(ids_.begin(), ids_.end(), setId);
    if (at == ids_.end() || !list_) return;
    const auto i = static_cast<unsigned>(at - ids_.begin());
    list_->Check(i, !list_->IsChecked(i));
    UpdateSelection();
}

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
    sizer->Clear(false);
    auto self = shared_from_this();
    for (std::size_t i = 0; i < sequence_->size(); ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* number = new wxStaticText(rows_, wxID_ANY, wxString::Format("%d", static_cast<int>(i + 1)));
        number->SetMinSize(wxSize(number->FromDIP(20), -1));
        row->Add(number, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        auto picker = std::make_shared<SetChoicePicker>(rows_, pickTarget_, *sets_, &(*sequence_)[i], onChange_,
                                                        nullptr, wxString(), limit_, "Choose a set...");
        row->Add(picker->CreateControls(), 1, wxEXPAND);
        auto* remove = new wxButton(rows_, wxID_ANY, "Remove", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        row->Add(remove, 0, wxLEFT, 4);
        remove->Bind(wxEVT_BUTTON, [self, i](wxCommandEvent&) {
            // The row's own controls are destroyed by the rebuild: after the event.
            self->rows_->CallAfter([self, i] { self->RemoveEntry(i); });
        });
        sizer->Add(row, 0, wxEXPAND | wxBOTTOM, 2);
    }
    rows_->Thaw();
    RelayoutInScrolledArea(rows_);
}

void SetSequencePicker::AddEntry() {
    sequence_->push_back(kNoSetChosen);
    BuildRows();
    if (onChange_) onChange_();
}

void SetSequencePicker::RemoveEntry(std::size_t index) {
    if (index >= sequence_->size()) return;
    sequence_->erase(sequence_->begin() + static_cast<std::ptrdiff_t>(index));
    BuildRows();
    if (onChange_) onChange_();
}

}  // namespace gui::forms
