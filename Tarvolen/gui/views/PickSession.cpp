/*
 * Lets a form's button start a pick in the 3D views of its top-level window and brings the result
 * back to the form. PickSession runs one pick across these views and restores the button when it
 * ends; SetChoicePicker joins such a session to a drop-down list bound to an id, and
 * SetPickingControls offers several pick methods with an add/remove mode. A pick begins in all
 * views found, and the end handlers share a flag so that the clean-up runs once. The classes must
 * be owned by a shared_ptr before their controls are bound, and they watch for window destruction
 * to drop pointers in time.
 */
#include "views/PickSession.h"

#include <cmath>

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "views/View3D.h"

// Walks the tree depth first, a parent before its children, and appends to the list without
// clearing it. A null window adds nothing.
void CollectView3DWindows(wxWindow* window, std::vector<View3D*>& out) {
    if (!window) return;
    if (auto* view = dynamic_cast<View3D*>(window)) out.push_back(view);
    for (wxWindow* child : window->GetChildren()) CollectView3DWindows(child, out);
}

// The views are collected when the action runs, not when it is posted, so a view closed in between
// is not in the list. Without an application object or an action, nothing is posted.
void PostToViews(std::function<void(const std::vector<View3D*>&)> action) {
    if (!wxTheApp || !action) return;
    wxTheApp->CallAfter([action = std::move(action)] {
        std::vector<View3D*> views;
        CollectView3DWindows(wxTheApp->GetTopWindow(), views);
        action(views);
    });
}

// Measures the button with both labels and keeps the wider as minimum width, so the layout does
// not jump when a pick starts: 90 pixels busy and 60 idle give 90. The height stays free (-1).
void ReservePickButtonWidth(wxButton* button) {
    const wxString label = button->GetLabel();
    button->SetLabel("Picking...");
    const int busy = button->GetBestSize().x;
    button->SetLabel(label);
    const int idle = button->GetBestSize().x;
    button->SetMinSize(wxSize(std::max(busy, idle), -1));
}

// Sets a small minimum width in place of the best size, which follows the entries' text, so a long
// name cannot force the pane wide.
void LetChoiceNarrow(wxChoice* choice) {
    if (choice) choice->SetMinSize(wxSize(choice->FromDIP(48), -1));
}

namespace {

// Gives null when no ancestor is top-level; CollectView3DWindows accepts that and finds no views.
wxWindow* TopLevelOf(wxWindow* window) {
    while (window && !window->IsTopLevel()) window = window->GetParent();
    return window;
}

}  // namespace

// ---- PickSession ----------------------------------------------------------------------

PickSession::PickSession(wxWindow* window, wxButton* button) : window_(window), button_(button) {
    if (button_) ReservePickButtonWidth(button_);
}

// Searches from the top-level window down, so a panel also reaches views that lie outside its own
// branch of the tree.
std::vector<View3D*> PickSession::AllViews(wxWindow* window) {
    std::vector<View3D*> views;
    CollectView3DWindows(TopLevelOf(window), views);
    return views;
}

// Needs the session to be owned by a shared_ptr already, so the constructor cannot do this work.
// The button's handler keeps the session alive; the same click ends a running pick or, when idle,
// calls onClick.
void PickSession::Bind(std::function<void()> onClick) {
    std::shared_ptr<PickSession> self = shared_from_this();
    if (button_)
        button_->Bind(wxEVT_BUTTON, [self, onClick](wxCommandEvent&) {
            if (self->picking_)
                self->EndAll();
            else if (onClick)
                onClick();
        });
    std::weak_ptr<PickSession> weak = self;
    const auto watch = [weak](wxWindow* watched) {
        watched->Bind(wxEVT_DESTROY, [weak, watched](wxWindowDestroyEvent& event) {
            auto session = weak.lock();
            // Destroy events travel up from child windows, so the sender is compared: a child's
            // end must not close the session.
            if (session && event.GetEventObject() == watched) session->Close();
            event.Skip();
        });
    };
    if (window_) watch(window_);
    if (button_ && button_ != window_) watch(button_);
}

// May be called twice, as window and button are both watched. The closed mark comes first so that
// the end handler leaves the dying button's label alone, and the pick ends before window_ is
// cleared because the search for views starts there.
void PickSession::Close() {
    if (closed_) return;
    closed_ = true;
    if (picking_) EndAll();  // the window tree is still whole here
    window_ = nullptr;       // no window tree to search any more
    button_ = nullptr;
}

void PickSession::EndAll() {
    for (View3D* view : AllViews(window_)) view->EndPick();
}

// Ends the picks in these views whichever control started them.
void EndPickModes(wxWindow* from) {
    for (View3D* view : PickSession::AllViews(from)) view->EndPick();
}

void PickSession::Start(PickTarget target, std::function<void(const PickResult&)> onResult, PickSetFilter setFilter) {
    Begin(target, std::move(onResult), std::move(setFilter), false);
}

// The pick goes on after a result, until the button is clicked again or something else ends it.
void PickSession::StartContinuous(PickTarget target, std::function<void(const PickResult&)> onResult,
                                  PickSetFilter setFilter) {
    Begin(target, std::move(onResult), std::move(setFilter), true);
}

void PickSession::Begin(PickTarget target, std::function<void(const PickResult&)> onResult, PickSetFilter setFilter,
                        bool continuous) {
    if (closed_ || target == PickTarget::None) return;
    const std::vector<View3D*> views = AllViews(window_);
    if (views.empty()) return;
    // An earlier pick ends before the flag and label below are set; its end handler resets both
    // and would otherwise undo them.
    for (View3D* view : views) view->EndPick();
    picking_ = true;
    if (button_) button_->SetLabel("Picking...");
    std::shared_ptr<PickSession> self = shared_from_this();
    // One flag per pick, shared by the end handlers of its views. With three views, the first to
    // end does the clean-up and ends the other two, whose handlers then return at once.
    auto done = std::make_shared<bool>(false);
    for (View3D* view : views) {
        view->BeginPick(
            target, false,
            [self, onResult, continuous](const PickResult& result) {
                // A single pick ends before the result is passed on, so onResult can start the
                // next pick without having it ended here.
                if (!continuous) self->EndAll();
                if (!self->closed_ && onResult) onResult(result);
            },
            [self, done] {
                if (*done) return;
                *done = true;
                self->picking_ = false;
                if (!self->closed_ && self->button_) self->button_->SetLabel("Pick");
                self->EndAll();
            },
            PickMethod::ByPicking, 60.0);
        if (setFilter) view->SetPickHandler(setFilter);
    }
}

// ---- SetChoicePicker --------------------------------------------------------------------

SetChoicePicker::SetChoicePicker(wxWindow* parent, PickTarget target, const NamedSetMap& sets, int& boundId,
                                 std::function<void()> onChange, SetFilter filter,
                                 const std::string& noneText, const std::string& promptText, int limit)
    : parent_(parent),
      target_(target),
      sets_(&sets),
      boundId_(boundId),
      onChange_(std::move(onChange)),
      filter_(std::move(filter)),
      limit_(limit),
      entries_(MakeSetChoiceEntries(sets, filter_, noneText, promptText, limit, boundId)) {}

// The picker must already be owned by a shared_ptr, since the handlers below take references from
// it.
wxSizer* SetChoicePicker::CreateControls() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Made with its entries: GTK draws a combo box made empty as insensitive
    // (grey) even after entries are appended.
    wxArrayString labels;
    for (const std::string& label : entries_.labels) labels.Add(wxString::FromUTF8(label));
    choice_ = new wxChoice(parent_, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels, 0, wxDefaultValidator,
                           "choice");
    // A bound id that is not among the entries gives a negative index, and no entry is selected
    // here.
    const int selected = entries_.IndexOf(boundId_);
    if (selected >= 0) choice_->SetSelection(selected);
    LetChoiceNarrow(choice_);
    // Exact fit: a narrow pane leaves its width to the choice.
    button_ = new wxButton(parent_, wxID_ANY, "Pick", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                           wxDefaultValidator, "button");
    sizer->Add(choice_, 1, wxEXPAND | wxRIGHT, 4);
    sizer->Add(button_, 0, wxALIGN_CENTER_VERTICAL);
    // The choice's handler holds the picker: it lives as long as its controls,
    // and a form need not keep it.
    std::weak_ptr<SetChoicePicker> weak = weak_from_this();
    choice_->Bind(wxEVT_CHOICE, [self = shared_from_this()](wxCommandEvent&) {
        // Positions in the control match those in entries_.ids: with ids 0, 4 and 7, choosing the
        // third entry sets 7.
        const int at = self->choice_->GetSelection();
        if (at >= 0 && at < static_cast<int>(self->entries_.ids.size())) self->SetValue(self->entries_.ids[at]);
    });
    session_ = std::make_shared<PickSession>(parent_, button_);
    // A weak reference is enough, as the choice's handler already keeps the picker alive.
    session_->Bind([weak] {
        if (auto self = weak.lock()) self->StartPicking();
    });
    return sizer;
}

// Both ways of choosing, list and pick, end here. The bound id is written first, so onChange_ sees
// the new value. SetSelection sends no choice event, so this does not call itself again.
void SetChoicePicker::SetValue(int id) {
    boundId_ = id;
    if (entries_.IndexOf(id) < 0 && sets_) {
        // A set missing from the list is added to ids, labels and control together to keep
        // positions equal: with ids 0, 4 and 7, picking 9 adds it at position 3 and selects it. If
        // no set has the id, the selection stays while the bound id still changes.
        if (const NamedSet* set = FindById(*sets_, id)) {
            entries_.ids.push_back(id);
            entries_.labels.push_back(set->name);
            if (choice_) choice_->Append(wxString::FromUTF8(set->name));
        }
    }
    if (choice_)
        for (std::size_t i = 0; i < entries_.ids.size(); ++i)
            if (entries_.ids[i] == id) choice_->SetSelection(static_cast<int>(i));
    if (onChange_) onChange_();
}

void SetChoicePicker::StartPicking() {
    if (!session_) return;
    // Weak, so that a pick left running does not prolong the picker's life.
    std::weak_ptr<SetChoicePicker> weak = weak_from_this();
    session_->Start(
        target_,
        [weak](const PickResult& result) {
            if (auto self = weak.lock()) self->SetValue(result.setId);
        },
        MakePickSetFilter(filter_, limit_));
}

// ---- SetPickingControls -------------------------------------------------------------------

SetPickingControls::SetPickingControls(wxWindow* panel, PickTarget target, bool* removeMode, double* angle,
                                       std::function<void()> onEnd)
    : panel_(panel), target_(target), removeMode_(removeMode), angle_(angle), onEnd_(std::move(onEnd)) {}

std::vector<View3D*> SetPickingControls::AllViews() const {
    return closed_ ? std::vector<View3D*>{} : PickSession::AllViews(panel_);
}

// Called by both AddModeBox and AddPickingBox; the flag keeps it to one handler. It cannot move to
// the constructor, where weak_from_this is still empty.
void SetPickingControls::WatchPanel() {
    if (watching_ || !panel_) return;
    watching_ = true;
    std::weak_ptr<SetPickingControls> weak = weak_from_this();
    panel_->Bind(wxEVT_DESTROY, [weak](wxWindowDestroyEvent& event) {
        auto self = weak.lock();
        if (self && event.GetEventObject() == self->panel_) {
            self->closed_ = true;  // the buttons go with the panel: nothing is restored
            // Its own pick ends; one another panel started goes on.
            if (self->activeButton_)
                for (View3D* view : PickSession::AllViews(self->panel_)) view->EndPick();
            self->activeButton_ = nullptr;
            self->panel_ = nullptr;
        }
        event.Skip();
    });
}

void SetPickingControls::AddModeBox(wxSizer* sizer) {
    WatchPanel();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel_, "Mode");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    addButton_ = new wxToggleButton(box->GetStaticBox(), wxID_ANY, "Add", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "check");
    removeButton_ = new wxToggleButton(box->GetStaticBox(), wxID_ANY, "Remove", wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, "check");
    row->Add(addButton_, 1, wxRIGHT, 4);
    row->Add(removeButton_, 1, wxLEFT, 4);
    box->Add(row, 0, wxEXPAND);
    sizer->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    // Without a bound flag the controls start in add mode.
    UpdateModeButtons(removeMode_ && *removeMode_);
    std::weak_ptr<SetPickingControls> weak = weak_from_this();
    addButton_->Bind(wxEVT_TOGGLEBUTTON, [weak](wxCommandEvent&) {
        if (auto self = weak.lock()) self->SetRemoveMode(false);
    });
    removeButton_->Bind(wxEVT_TOGGLEBUTTON, [weak](wxCommandEvent&) {
        if (auto self = weak.lock()) self->SetRemoveMode(true);
    });
}

void SetPickingControls::UpdateModeButtons(bool remove) {
    if (!addButton_ || !removeButton_) return;
    // A toggle button flips itself when clicked, so both are set here: clicking Add while it is
    // down leaves it down.
    addButton_->SetValue(!remove);
    removeButton_->SetValue(remove);
    const wxColour system = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    addButton_->SetForegroundColour(remove ? system : wxColour(0, 120, 60));
    removeButton_->SetForegroundColour(remove ? wxColour(200, 40, 40) : system);
}

// Also reaches a pick already running, by changing the mode in each view's scene; views that have
// the mode already are not redrawn.
void SetPickingControls::SetRemoveMode(bool remove) {
    if (removeMode_) *removeMode_ = remove;
    UpdateModeButtons(remove);
    for (View3D* view : AllViews())
        if (view->Scene().pickRemoveMode != remove) {
            view->Scene().pickRemoveMode = remove;
            view->Refresh(false);
        }
}

wxButton* SetPickingControls::AddPickButton(wxWindow* parent, wxSizer* row, PickMethod method, const wxString& label) {
    auto* button = new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "button");
    row->Add(button, 1);
    // The label is kept because Toggle replaces it during a pick and needs it to restore the
    // button.
    buttons_.push_back({button, method, label});
    std::weak_ptr<SetPickingControls> weak = weak_from_this();
    button->Bind(wxEVT_BUTTON, [weak, button](wxCommandEvent&) {
        auto self = weak.lock();
        if (!self) return;
        for (const PickButton& b : self->buttons_)
            if (b.button == button) {
                // Copied, because Toggle runs callbacks, and a reference into buttons_ would
                // dangle if the vector grew meanwhile.
                const PickButton copy = b;
                self->Toggle(copy);
                return;
            }
    });
    return button;
}

void SetPickingControls::AddPickingBox(wxSizer* sizer, const wxString& pickLabel) {
    WatchPanel();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel_, "By Picking");
    wxWindow* parent = box->GetStaticBox();
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    AddPickButton(parent, first, PickMethod::ByPicking, pickLabel);
    // Face propagation needs a stop angle, so its button appears only when one is bound.
    if (angle_) AddPickButton(parent, first, PickMethod::FacePropagation, "Face Propagation");
    AddPickButton(parent, second, PickMethod::BoxSelect, "Box Select");
    AddPickButton(parent, second, PickMethod::CircleSelect, "Circle Select");
    box->Add(first, 0, wxEXPAND);
    box->Add(second, 0, wxEXPAND);
    sizer->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
}

void SetPickingControls::AddAngleBox(wxSizer* sizer) {
    if (!angle_) return;
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel_, "Propagation Angle");
    wxWindow* parent = box->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(parent, wxID_ANY, "Stop Angle", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    angleText_ = new wxTextCtrl(parent, wxID_ANY, wxString::Format("%g", *angle_), wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    row->Add(angleText_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    box->Add(row, 0, wxEXPAND);
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    std::weak_ptr<SetPickingControls> weak = weak_from_this();
    angleText_->Bind(wxEVT_TEXT, [weak](wxCommandEvent&) {
        auto self = weak.lock();
        if (!self || !self->angle_) return;
        double value = 0.0;
        // Runs at each edit: typing 45 stores 4, then 45. Text that is no number, such as an empty
        // field, keeps the last value, and so do infinity and NaN, which can parse but are not
        // finite.
        if (self->angleText_->GetValue().ToCDouble(&value) && std::isfinite(value)) *self->angle_ = value;
    });
}

// Starts a pick with the button's method, or stops it if that button is already active. Results do
// not end the pick; it runs on until it is toggled off or ended elsewhere.
void SetPickingControls::Toggle(const PickButton& b) {
    const std::vector<View3D*> views = AllViews();
    if (views.empty()) return;
    // Read before the picks end, since the end handler clears activeButton_ and a second click
    // would then look like a new start.
    wxButton* const wasActive = activeButton_;
    for (View3D* view : views) view->EndPick();
    if (wasActive == b.button) return;
    activeButton_ = b.button;
    const bool region = b.method == PickMethod::BoxSelect || b.method == PickMethod::CircleSelect;
    b.button->SetLabel(region ? "Selecting..." : "Picking...");
    std::shared_ptr<SetPickingControls> self = shared_from_this();
    auto done = std::make_shared<bool>(false);
    // Read once at the start, so an edit of the angle during a pick counts from the next one.
    // Without a bound angle 60 is used.
    const double angle = angle_ ? *angle_ : 60.0;
    for (View3D* view : views)
        view->BeginPick(
            target_, removeMode_ && *removeMode_,
            [self](const PickResult& result) {
                if (self->onPick_) self->onPick_(result);
            },
            [self, done] {
                // Set before the other views are ended below, so their handlers stop here and
                // onEnd_ is called once per pick.
                if (*done) return;
                *done = true;
                // Restores all buttons, not just the active one; after the panel has closed, their
                // pointers must not be used.
                if (!self->closed_)
                    for (const PickButton& button : self->buttons_) button.button->SetLabel(button.label);
                self->activeButton_ = nullptr;
                // Empty after closing; the panel's destroy handler then ends the remaining views
                // itself.
                for (View3D* v : self->AllViews()) v->EndPick();
                if (self->onEnd_) self->onEnd_();
            },
            b.method, angle);
}
