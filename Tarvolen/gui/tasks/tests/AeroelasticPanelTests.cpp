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

#include "PanelTesting.h"
#include "document/ProjectData.h"
#include "tasks/FlutterTask.h"
#include "tasks/StaticAeroelasticTask.h"
#include "tasks/TaskPanels.h"
#include "testing/GuiTesting.h"

namespace {

using namespace panel_testing;
namespace gt = gui::testing;

// Both task types go through one loop: the checks on the boxes are shared, and the casts then pick
// the checks that apply to one type only. The task objects are read directly after typing, which
// shows that an edit reaches the task without any separate apply step.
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
        wxFrame* frame = ShowPanel(c.task, project, wxSize(400, 1000), "aeroelastic");
        ASSERT_TRUE(frame->IsShownOnScreen());
        gt::SaveScreenshot(frame, c.screenshot);
        // The screenshot name is passed along as well, so that a failure can be told apart by
        // case.
        ExpectBoxes(frame, c.boxes, c.screenshot);
        if (auto* aes = dynamic_cast<TasksItemAes*>(c.task.get())) {
            // The structure is always loaded by the manometer pressure.
            wxCheckBox* manometer = nullptr;
            for (wxCheckBox* box : WindowsUnder<wxCheckBox>(frame))
                if (box->GetLabel() == "Manometer Pressure") manometer = box;
            // An assertion, not an expectation, because the next lines dereference the pointer.
            ASSERT_NE(manometer, nullptr);
            EXPECT_TRUE(manometer->GetValue());
            EXPECT_FALSE(manometer->IsEnabled());
            EXPECT_TRUE(aes->requestManometerPressure.load());
            // These boxes are only looked for by label; whether they are ticked or enabled is not
            // tested.
            for (const char* label : {"Displacements", "Von Mises Stress", "Stress Components", "Stress Extremes"}) {
                bool shown = false;
                for (wxCheckBox* box : WindowsUnder<wxCheckBox>(frame)) shown = shown || box->GetLabel() == label;
                EXPECT_TRUE(shown) << label;
            }
        }
        if (auto* afl = dynamic_cast<TasksItemAfl*>(c.task.get())) {
            wxTextCtrl* increment = FieldOf(frame, "Increment");
            ASSERT_NE(increment, nullptr);
            EXPECT_TRUE(increment->GetToolTipText().StartsWith("Each mode is followed"));
            // The field shows the task's starting value before anything has been typed.
            EXPECT_EQ(FieldOf(frame, "Start airspeed")->GetValue(), "50000");
            // Enter commits the text at once, so the member can be compared on the next line
            // without moving the focus.
            TypeAndEnter(FieldOf(frame, "Reduced frequencies"), "24");
            EXPECT_EQ(afl->reducedFrequencyCount, 24);
            TypeAndEnter(FieldOf(frame, "End airspeed"), "250000");
            EXPECT_DOUBLE_EQ(afl->endAirspeed, 250000.0);
            // The count is still 10 afterwards, the value the task was made with, since the text
            // is rejected before the member is written.
            TypeAndEnter(FieldOf(frame, "Number of modes"), "six");
            EXPECT_EQ(afl->numModes, 10) << "a text that is not a number changes nothing";
            // The accepted edits above have to mark the task's results as outdated, not just store
            // numbers.
            EXPECT_TRUE(afl->outOfDate);
            bool note = false;
            for (wxStaticText* text : WindowsUnder<wxStaticText>(frame)) {
                wxString label = text->GetLabel();
                // A wrapped label contains line breaks at places that depend on the width and
                // font. Turning them into spaces lets the start of the sentence match wherever it
                // was broken.
                label.Replace("\n", " ");
                note = note || label.StartsWith("Linear about the undeformed shape, the flow along x.");
            }
            EXPECT_TRUE(note);
            // Here the flag must stay false: the search covers every check box in the frame and
            // passes only if none has this label.
            bool freeStream = false;
            for (wxCheckBox* box : WindowsUnder<wxCheckBox>(frame))
                freeStream = freeStream || box->GetLabel().StartsWith("Wake follows the free stream");
            EXPECT_FALSE(freeStream) << "the flutter wake is always flat";
        }
        // Destroying a frame is deferred until events are processed, so the pending events are run
        // to have it gone before the next case opens its own.
        frame->Destroy();
        gt::RunPendingEvents();
    }
}

}  // namespace
