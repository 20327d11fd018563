// The parameters tab on a virtual display: new parameters, value and formula
// editors, renames, deletes and coordinate-array links.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/ParametersTab.h"
#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"

namespace {

using gui::forms::ParametersTree;

// Shows the tab in a real frame and records what it reports. Declaration order matters: project
// must exist before the tab that is built on it, and frame before the tab it parents. The replaced
// message presenter stores each box instead of opening it, so no modal dialog stops a test.
struct TabFrame {
    ProjectData project;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "params", wxDefaultPosition, wxSize(560, 640));
    ParametersTree* tab = new ParametersTree(frame, project);
    std::vector<int> changed;
    std::vector<std::pair<wxString, wxString>> boxes;
    int answer = wxYES;
    gui::MessagePresenter previous;

    TabFrame() {
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(tab, 1, wxEXPAND);
        frame->SetSizer(box);
        tab->onParameterChanged = [this](int id) { changed.push_back(id); };
        previous = gui::SetMessagePresenter([this](const wxString& message, const wxString& caption, long) {
            // Stored as caption then message, the reverse of the presenter's parameters:
            // boxes[i].first is the caption and .second the text.
            boxes.emplace_back(caption, message);
            return answer;
        });
        frame->Show();
        gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    }
    ~TabFrame() {
        // The installed lambda captures this fixture, so the earlier presenter goes back before
        // the fixture dies.
        gui::SetMessagePresenter(previous);
        // Destroy() on a top-level window only queues the deletion. Running the pending events
        // carries it out here, while project, which the tab refers to, is still alive.
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
    template <typename T>
    T* Find(const wxString& name) {
        // Gives null for a missing name or another control type, hence the ASSERTs after each
        // call. Needs a shown parameter: with a null Editor() wxWidgets would search all top-level
        // windows instead.
        return dynamic_cast<T*>(wxWindow::FindWindowByName(name, tab->Editor()));
    }
};

// Commits text as the Enter key would. SetValue alone raises just a text-changed event, so the
// enter event is built by hand; ProcessEvent handles it before returning, and callers can check
// the result at once.
void Enter(wxTextCtrl* field, const wxString& text) {
    field->SetValue(text);
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
    event.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(event);
}

TEST(ParametersTabWindow, FormulaEditorAppliesShowsItsValueAndSaysWhyItRefuses) {
    TabFrame t;
    const int len = t.tab->NewParameter(Parameter::Float);
    const int f = t.tab->NewParameter(Parameter::Formula);
    EXPECT_EQ(t.project.parameters.at(f).name, "formula_1");
    EXPECT_EQ(t.tab->ShownId(), f);
    auto* field = t.Find<wxTextCtrl>("formula");
    auto* value = t.Find<wxStaticText>("value");
    ASSERT_TRUE(field && value);
    EXPECT_EQ(value->GetLabel(), "= 1");

    Enter(field, "2*{float_1}+ -1");
    // An applied formula is written back in its normalised spacing. With float_1 at 1 the result
    // is 2 * 1 - 1 = 1, the same label as before the edit, so it is the changed list that proves
    // the formula was applied.
    EXPECT_EQ(field->GetValue(), "2 * {float_1} + -1");
    EXPECT_EQ(value->GetLabel(), "= 1");
    EXPECT_EQ(t.changed, (std::vector<int>{f}));
    Enter(field, "2 * {float_1} +  -1");  // the same stored formula
    EXPECT_EQ(t.changed.size(), 1u);

    Enter(field, "2*{x}");
    EXPECT_EQ(value->GetLabel(), "Not applied: unknown parameter {x}");
    // A refused formula keeps the text as typed, without normalised spacing, so that the user can
    // correct it.
    EXPECT_EQ(field->GetValue(), "2*{x}");
    t.frame->Layout();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(t.frame, "parameters_tab_formula_refused");

    // A parameter in use is not deleted; its users are listed.
    t.tab->parameterUsers = [](int) { return std::vector<std::string>{"extrude_1"}; };
    // The callback names just the operation; the tab itself adds formula_1, whose stored formula
    // is still the last accepted one, 2 * {float_1} + -1.
    t.tab->DeleteParameter(len);
    ASSERT_EQ(t.boxes.size(), 1u);
    EXPECT_EQ(t.boxes[0].second,
              "'float_1' is used by:\n  - operation extrude_1\n  - formula formula_1\n\nIt cannot be deleted while it "
              "is in use.");
    EXPECT_TRUE(t.project.parameters.count(len));

    // Deleting the shown parameter clears the editor.
    t.tab->parameterUsers = nullptr;
    t.tab->DeleteParameter(f);
    EXPECT_FALSE(t.project.parameters.count(f));
    EXPECT_EQ(t.tab->ShownId(), -1);
    EXPECT_EQ(t.tab->Editor(), nullptr);
}

TEST(ParametersTabWindow, ValuesRenamesAndLinks) {
    TabFrame t;
    const int n = t.tab->NewParameter(Parameter::Integer);
    // Found by its position among the editor's children, so adding or reordering controls in the
    // integer editor breaks this lookup.
    auto* field = dynamic_cast<wxTextCtrl*>(t.tab->Editor()->GetChildren()[1]);
    ASSERT_NE(field, nullptr);
    // Unlike a formula, a bad integer is dropped whole: "2x" is not read as 2, and the field
    // returns to the stored 1. Entering that same 1 is no change either, so changed stays empty.
    Enter(field, "2x");
    EXPECT_EQ(field->GetValue(), "1");
    Enter(field, "1");
    EXPECT_TRUE(t.changed.empty());
    Enter(field, "7");
    EXPECT_EQ(t.project.parameters.at(n).intValue, 7);
    EXPECT_EQ(t.changed, (std::vector<int>{n}));

    const int other = t.tab->NewParameter(Parameter::Integer);
    // Refused for the second integer yet accepted for the first below: the clash is with the first
    // one's own name, compared without regard to case, and a parameter does not clash with itself.
    EXPECT_FALSE(t.tab->RenameParameter(other, "INT_1"));
    gui::testing::RunPendingEvents();
    ASSERT_EQ(t.boxes.size(), 1u);
    EXPECT_EQ(t.boxes[0].first, "Rename Parameter");
    EXPECT_TRUE(t.tab->RenameParameter(n, "INT_1"));

    const int only = t.tab->NewParameter(Parameter::CoordinateArray);
    auto* mode = t.Find<wxChoice>("mode");
    ASSERT_NE(mode, nullptr);
    // SetSelection raises no event, so the choice event is sent by hand.
    mode->SetSelection(1);
    wxCommandEvent event(wxEVT_CHOICE, mode->GetId());
    event.SetEventObject(mode);
    mode->GetEventHandler()->ProcessEvent(event);
    // With a single array there is nothing to link to, so the choice falls back to its first entry
    // and link keeps -1, the value for no link.
    EXPECT_EQ(mode->GetSelection(), 0);
    ASSERT_EQ(t.boxes.size(), 2u);
    EXPECT_EQ(t.boxes[1].second, "There is no other coordinate array to link to.");
    EXPECT_EQ(t.project.parameters.at(only).link, -1);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(t.frame, "parameters_tab_coordinate_array");
}

}  // namespace
