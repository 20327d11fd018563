// The panels of the static aeroelastic and flutter tasks: their boxes, the
// always-made manometer pressure shown disabled, the flutter fields with
// their explanations, and typed values reaching the task.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>

#include "document/ProjectData.h"
#include "tasks/FlutterTask.h"
#include "tasks/StaticAeroelasticTask.h"
#include "tasks/TaskPanels.h"
#include "testing/GuiTesting.h"

namespace {

namespace gt = gui::testing;

template <class T>
std::vector<T*> FindAll(wxWindow* root) {
    std::vector<T*> found;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
        for (wxWindow* child : w->GetChildren()) walk(child);
    };
    walk(root);
    return found;
}

// The text field in the row of the label.
wxTextCtrl* FieldOf(wxWindow* root, const wxString& label) {
    for (wxStaticText* text : FindAll<wxStaticText>(root)) {
        if (text->GetLabel() != label) continue;
        wxSizerItem* item = text->GetContainingSizer() ? text->GetContainingSizer()->GetItem(text) : nullptr;
        if (!item) continue;
        const wxSizerItemList& items = text->GetContainingSizer()->GetChildren();
        for (auto it = items.begin(); it != items.end(); ++it)
            if ((*it)->GetWindow() == text && std::next(it) != items.end())
                return dynamic_cast<wxTextCtrl*>((*std::next(it))->GetWindow());
    }
    return nullptr;
}

void TypeAndEnter(wxTextCtrl* field, const wxString& text) {
    field->ChangeValue(text);
    field->MarkDirty();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->ProcessWindowEvent(enter);
}

TEST(TaskPanels, TheAeroelasticPanelsShowTheirBoxesAndStoreWhatIsTyped) {
    ProjectData project;
    const struct {
        std::shared_ptr<TasksItem> task;
        std::vector<std::string> boxes;
        const char* screenshot;
    } cases[] = {
        {std::make_shared<TasksItemAes>("aeroelasticity_static_1", 0),
         {"Flow definition", "Reference Values", "Voran Solver Settings", "Wake Control", "Field Result Requests",
          "Table Result Requests", "Wake Result Requests"},
         "task_panel_static_aeroelastic"},
        {std::make_shared<TasksItemAfl>("aeroelasticity_flutter_1", 1),
         {"Airspeeds", "Reference Values", "Modes", "Flutter Solution", "Voran Solver Settings", "Wake Control",
          "Field Result Requests"},
         "task_panel_flutter"},
    };
    for (const auto& c : cases) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "aeroelastic", wxDefaultPosition, wxSize(400, 1000));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(TaskPanels::MakeTaskPanel(frame, c.task, project), 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        ASSERT_TRUE(gt::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
        gt::SaveScreenshot(frame, c.screenshot);
        std::vector<std::string> titles;
        for (wxStaticBox* box : FindAll<wxStaticBox>(frame)) titles.push_back(box->GetLabel().utf8_string());
        for (const auto& expected : c.boxes)
            EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << c.screenshot << ": " << expected;
        for (wxStaticText* text : FindAll<wxStaticText>(frame))
            EXPECT_NE(text->GetLabel(), "This task type has no settings panel in this build.");
        if (auto* aes = dynamic_cast<TasksItemAes*>(c.task.get())) {
            // The structure is always loaded by the manometer pressure.
            wxCheckBox* manometer = nullptr;
            for (wxCheckBox* box : FindAll<wxCheckBox>(frame))
                if (box->GetLabel() == "Manometer Pressure") manometer = box;
            ASSERT_NE(manometer, nullptr);
            EXPECT_TRUE(manometer->GetValue());
            EXPECT_FALSE(manometer->IsEnabled());
            EXPECT_TRUE(aes->requestManometerPressure.load());
            for (const char* label : {"Displacements", "Von Mises Stress", "Stress Components", "Stress Extremes"}) {
                bool shown = false;
                for (wxCheckBox* box : FindAll<wxCheckBox>(frame)) shown = shown || box->GetLabel() == label;
                EXPECT_TRUE(shown) << label;
            }
        }
        if (auto* afl = dynamic_cast<TasksItemAfl*>(c.task.get())) {
            wxTextCtrl* increment = FieldOf(frame, "Increment");
            ASSERT_NE(increment, nullptr);
            EXPECT_TRUE(increment->GetToolTipText().StartsWith("Each mode is followed"));
            EXPECT_EQ(FieldOf(frame, "Start airspeed")->GetValue(), "50000");
            TypeAndEnter(FieldOf(frame, "Reduced frequencies"), "24");
            EXPECT_EQ(afl->reducedFrequencyCount, 24);
            TypeAndEnter(FieldOf(frame, "End airspeed"), "250000");
            EXPECT_DOUBLE_EQ(afl->endAirspeed, 250000.0);
            TypeAndEnter(FieldOf(frame, "Number of modes"), "six");
            EXPECT_EQ(afl->numModes, 10) << "a text that is not a number changes nothing";
            EXPECT_TRUE(afl->outOfDate);
            bool note = false;
            for (wxStaticText* text : FindAll<wxStaticText>(frame)) {
                wxString label = text->GetLabel();
                label.Replace("\n", " ");
                note = note || label.StartsWith("Linear about the undeformed shape, the flow along x.");
            }
            EXPECT_TRUE(note);
            bool freeStream = false;
            for (wxCheckBox* box : FindAll<wxCheckBox>(frame))
                freeStream = freeStream || box->GetLabel().StartsWith("Wake follows the free stream");
            EXPECT_FALSE(freeStream) << "the flutter wake is always flat";
        }
        frame->Destroy();
        gt::RunPendingEvents();
    }
}

}  // namespace
