// The Params page of the main window: the View menu's "Parameters Tab" shows
// it, and it stays while the project has parameters.
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/weakref.h>

#include "ShellTesting.h"
#include "forms/ParametersTab.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "views/View3D.h"

namespace {

// Takes one MainFrame from opening to closing: menu events switch the page on and off, while
// parameters are created and deleted through the tab itself. The menu item, the notebook, the
// ShowParameters setting and the project's parameter map must agree along the way. Each step
// builds on the state the last one left, so their order matters.
class ParametersPage : public shelltest::ShellWindowTest {};

// The count includes Params, so adding or removing another tree page makes this false even with
// Params first.
bool HasParamsPage(MainFrame* frame) {
    wxNotebook* trees = frame->TreesNotebook();
    return trees->GetPageCount() == 5 && trees->GetPageText(0) == "Params";
}

// ProcessEvent runs the handler before returning, so callers can check the result at once. The
// wanted state travels in the event's int, which IsChecked() reads.
void Toggle(MainFrame* frame, bool checked) {
    wxCommandEvent event(wxEVT_MENU, MenuId::ParametersTab);
    event.SetInt(checked ? 1 : 0);
    frame->GetEventHandler()->ProcessEvent(event);
}

TEST_F(ParametersPage, TheMenuShowsThePageWhichStaysWhileTheProjectHasParameters) {
    auto* frame = new MainFrame(StartupOptions{});
    frame->Show();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
    wxMenuItem* item = frame->GetMenuBar()->FindItem(MenuId::ParametersTab);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsEnabled());
    EXPECT_FALSE(item->IsChecked());
    EXPECT_FALSE(HasParamsPage(frame));

    Toggle(frame, true);
    EXPECT_TRUE(HasParamsPage(frame));
    EXPECT_EQ(frame->TreesNotebook()->GetSelection(), 0);
    EXPECT_TRUE(frame->Settings().ShowParameters);

    const int id = frame->ParametersTab()->NewParameter(1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(frame->Project().parameters.at(id).name, "float_1");
    EXPECT_FALSE(item->IsEnabled());
    EXPECT_TRUE(item->IsChecked());
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(frame, "main_frame_params_page");

    // A coordinate array's points are drawn in the page's 3D views while it
    // is selected.
    const int array = frame->ParametersTab()->NewParameter(3);
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews().at(0).window);
    ASSERT_NE(view, nullptr);
    // Two points as x, y, z triples, (0, 0, 0) and (1, 0, 0): the new array is already selected
    // and has starting values.
    EXPECT_EQ(view->Scene().parameterPoints, (std::vector<double>{0, 0, 0, 1, 0, 0}));
    frame->ParametersTab()->SelectParameter(id);
    EXPECT_TRUE(view->Scene().parameterPoints.empty());
    // Set before the deletions, so that a question they raise is answered with Yes.
    answer_ = wxYES;
    frame->ParametersTab()->DeleteParameter(array);
    frame->ParametersTab()->DeleteParameter(id);
    EXPECT_TRUE(frame->Project().parameters.empty());
    EXPECT_TRUE(item->IsEnabled());
    EXPECT_TRUE(HasParamsPage(frame));  // the setting still asks for it
    Toggle(frame, false);
    EXPECT_FALSE(HasParamsPage(frame));
    EXPECT_FALSE(frame->Settings().ShowParameters);

    EXPECT_TRUE(CloseAndWait(frame));
}

}  // namespace
