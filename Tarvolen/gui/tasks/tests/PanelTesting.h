// Working a task panel in a test as the user does: finding its controls by
// their labels, ticking, typing with Enter and clicking, and showing the
// panel of a task in a frame of its own.
#pragma once

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "tasks/TaskPanels.h"
#include "testing/GuiTesting.h"

namespace panel_testing {

using gui::testing::WindowsUnder;

inline wxButton* ButtonLabelled(wxWindow* root, const wxString& label) {
    for (wxButton* b : WindowsUnder<wxButton>(root))
        if (b->GetLabel() == label) return b;
    return nullptr;
}

// The check box of the label; a missing one fails the test.
inline wxCheckBox* Box(wxWindow* root, const wxString& label) {
    for (wxCheckBox* c : WindowsUnder<wxCheckBox>(root))
        if (c->GetLabel() == label) return c;
    ADD_FAILURE() << "no check box " << label;
    return nullptr;
}

// The text field in the row of the label, or null.
inline wxTextCtrl* FieldOf(wxWindow* root, const wxString& label) {
    for (wxStaticText* text : WindowsUnder<wxStaticText>(root)) {
        if (text->GetLabel() != label) continue;
        wxSizer* row = text->GetContainingSizer();
        if (!row || !row->GetItem(text)) continue;
        const wxSizerItemList& items = row->GetChildren();
        for (auto it = items.begin(); it != items.end(); ++it)
            if ((*it)->GetWindow() == text && std::next(it) != items.end())
                return dynamic_cast<wxTextCtrl*>((*std::next(it))->GetWindow());
    }
    return nullptr;
}

inline void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

inline void Tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(event);
}

// Types text into a field as the user does and presses Enter.
inline void TypeAndEnter(wxTextCtrl* field, const wxString& text) {
    field->ChangeValue(text);
    field->MarkDirty();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->ProcessWindowEvent(enter);
}

// The panel of a task shown in a frame of its own.
inline wxFrame* ShowPanel(const std::shared_ptr<TasksItem>& task, ProjectData& project, const wxSize& size,
                          const wxString& title = "task") {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(TaskPanels::MakeTaskPanel(frame, task, project), 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
    return frame;
}

// Expects a static box of each title under root, and no line saying that the
// task type has no settings panel; `what` names the panel in a failure.
inline void ExpectBoxes(wxWindow* root, const std::vector<std::string>& boxes, const std::string& what) {
    std::vector<std::string> titles;
    for (wxStaticBox* box : WindowsUnder<wxStaticBox>(root)) titles.push_back(box->GetLabel().utf8_string());
    for (const auto& expected : boxes)
        EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << what << ": " << expected;
    for (wxStaticText* text : WindowsUnder<wxStaticText>(root))
        EXPECT_NE(text->GetLabel(), "This task type has no settings panel in this build.");
}

}  // namespace panel_testing
