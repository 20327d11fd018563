// How dialogs and panels pick in the 3D views of the main window.
//
// - PickSession: one-shot picking bound to a "Pick" button. Start puts every
//   3D view (of the button's top-level window) into a pick mode; the first
//   pick in any view ends them all and delivers one result.
// - SetChoicePicker: a choice of the sets of one kind with a Pick button that
//   chooses the set holding the entity clicked in a view; every form and item
//   panel that chooses one set uses it.
// - SetPickingControls: the set editors' continuous picking (add or remove,
//   single entity, face propagation, box, circle); every pick is forwarded and
//   picking goes on until switched off.
//
// All of them live on the GUI thread. Views call them back from their mouse
// handlers, never from another thread. Owners hold them by shared pointer
// (made with std::make_shared) as long as their window lives.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "views/PickTypes.h"
#include "views/SetChoice.h"

class View3D;

// Safe from any thread: queues action to run on the GUI thread with the 3D
// views of the application's top window, looked up there. A worker hands its
// results to the views this way and never walks the window tree itself.
void PostToViews(std::function<void(const std::vector<View3D*>&)> action);

// Appends window when it is a 3D view, then its children depth first.
void CollectView3DWindows(wxWindow* window, std::vector<View3D*>& out);
// Keeps a button as wide as its widest label ("Pick" or "Picking...").
void ReservePickButtonWidth(wxButton* button);

// Lets a choice narrow to the width its row leaves (its entries show whole in
// its list): a long entry, a set name say, never pushes the buttons beside it
// out of a panel.
void LetChoiceNarrow(wxChoice* choice);

// Ends the pick mode of every 3D view of from's top-level window.
void EndPickModes(wxWindow* from);

class PickSession : public std::enable_shared_from_this<PickSession> {
public:
    // window: the dialog or panel served (its destruction closes the
    // session); button: shows "Pick" or "Picking...". Neither is owned.
    PickSession(wxWindow* window, wxButton* button);

    // The button's click: ends picking while picking, else calls onClick
    // (which normally calls Start). Also closes the session when window or
    // the button is destroyed (rows built anew take their buttons with them).
    // Needs the session to be owned by a shared pointer.
    void Bind(std::function<void()> onClick);
    // Starts picking target in every view (ending any other pick mode first);
    // onResult gets the one result. setFilter (may be empty) limits the sets
    // a set choice target offers. Nothing when closed, for None, or without
    // views.
    void Start(PickTarget target, std::function<void(const PickResult&)> onResult, PickSetFilter setFilter = {});
    // As Start, but every pick goes to onResult and picking goes on until the
    // button is clicked again or picking ends elsewhere (the set lists).
    void StartContinuous(PickTarget target, std::function<void(const PickResult&)> onResult,
                         PickSetFilter setFilter = {});
    // Ends the pick mode of every view.
    void EndAll();

    bool Picking() const { return picking_; }
    bool Closed() const { return closed_; }
    // The 3D views of the top-level window that holds window.
    static std::vector<View3D*> AllViews(wxWindow* window);

private:
    void Begin(PickTarget target, std::function<void(const PickResult&)> onResult, PickSetFilter setFilter,
               bool continuous);
    void Close();

    wxWindow* window_;
    wxButton* button_;
    bool picking_ = false;
    bool closed_ = false;
};

class SetChoicePicker : public std::enable_shared_from_this<SetChoicePicker> {
public:
    // target: a set choice target (6 to 10); sets: the mesh's map of that kind
    // (kept by pointer: it outlives the dialog); boundId: the edited set id
    // (-1, -2: the empty and prompt entries); filter (may be empty): the sets
    // that may be chosen; limit: sets from this id on were made by the edited
    // operation or a later one.
    SetChoicePicker(wxWindow* parent, PickTarget target, const NamedSetMap& sets, int& boundId,
                    std::function<void()> onChange, SetFilter filter, const std::string& noneText,
                    const std::string& promptText, int limit = INT_MAX);

    // The choice (name "choice") and the Pick button (name "button") in a
    // horizontal sizer. The choice holds the picker from then on: it lives as
    // long as its controls.
    wxSizer* CreateControls();
    // Binds id and selects its entry; a set the choice does not list yet (made
    // after it was filled) is appended first, so what is shown is what is kept.
    void SetValue(int id);
    void StartPicking();

    wxChoice* Choice() const { return choice_; }
    wxButton* Button() const { return button_; }
    const SetChoiceEntries& Entries() const { return entries_; }

private:
    wxWindow* parent_;
    PickTarget target_;
    const NamedSetMap* sets_;
    int& boundId_;
    std::function<void()> onChange_;
    SetFilter filter_;
    int limit_;
    SetChoiceEntries entries_;
    wxChoice* choice_ = nullptr;
    wxButton* button_ = nullptr;
    std::shared_ptr<PickSession> session_;
};

class SetPickingControls : public std::enable_shared_from_this<SetPickingControls> {
public:
    struct PickButton {
        wxButton* button = nullptr;
        PickMethod method = PickMethod::ByPicking;
        wxString label;
    };

    // target 1 to 5; removeMode and angle belong to the editor (angle null: no
    // face propagation and no angle box); onEnd is called when picking ends.
    SetPickingControls(wxWindow* panel, PickTarget target, bool* removeMode, double* angle,
                       std::function<void()> onEnd);

    void SetOnPick(std::function<void(const PickResult&)> onPick) { onPick_ = std::move(onPick); }
    // The "Mode" box (Add, Remove), the "By Picking" box (pickLabel, "Face
    // Propagation", "Box Select", "Circle Select") and the "Propagation
    // Angle" box, added to the editor's sizer.
    void AddModeBox(wxSizer* sizer);
    void AddPickingBox(wxSizer* sizer, const wxString& pickLabel);
    void AddAngleBox(wxSizer* sizer);

    // A picking button's click: starts its method in every view, or, on the
    // active button, switches picking off.
    void Toggle(const PickButton& button);
    void SetRemoveMode(bool remove);
    void UpdateModeButtons(bool remove);
    std::vector<View3D*> AllViews() const;

    const std::vector<PickButton>& Buttons() const { return buttons_; }
    wxButton* ActiveButton() const { return activeButton_; }
    wxToggleButton* AddButton() const { return addButton_; }
    wxToggleButton* RemoveButton() const { return removeButton_; }
    wxTextCtrl* AngleText() const { return angleText_; }

private:
    wxButton* AddPickButton(wxWindow* parent, wxSizer* row, PickMethod method, const wxString& label);
    // Ends picking without touching the buttons when the panel goes.
    void WatchPanel();

    wxWindow* panel_;
    PickTarget target_;
    bool* removeMode_;
    double* angle_;
    std::function<void(const PickResult&)> onPick_;
    std::function<void()> onEnd_;
    std::vector<PickButton> buttons_;
    wxButton* activeButton_ = nullptr;
    wxToggleButton* addButton_ = nullptr;
    wxToggleButton* removeButton_ = nullptr;
    wxTextCtrl* angleText_ = nullptr;
    bool watching_ = false;
    bool closed_ = false;
};
