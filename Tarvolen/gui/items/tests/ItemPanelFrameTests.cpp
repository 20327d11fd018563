// The model item panels in the main window: selecting an item in the model
// tree shows its panel, and an edit there applies the item, tells the
// project's listeners and logs what was saved.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "items/ItemTypes.h"
#include "items/ModelItems.h"
#include "shell/MainFrame.h"
#include "ShellTesting.h"
#include "testing/GuiTesting.h"
#include "trees/ModelTree.h"

namespace {

using namespace std::chrono_literals;
using shelltest::ShellWindowTest;

using gui::testing::WindowsUnder;

class ItemPanelsInFrame : public ShellWindowTest {};

TEST_F(ItemPanelsInFrame, TheModelTreeShowsEachItemsPanelAndAnEditApplies) {
    auto* frame = new MainFrame(StartupOptions{});
    frame->SetSize(1200, 800);
    frame->Show();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
    frame->OpenProjectFile(TARVOLEN_CANTILEVER_PLATE);
    gui::testing::RunPendingEvents(300ms);
    ModelTree* model = frame->GetModelTree();
    ASSERT_FALSE(frame->ModelItems().empty());
    for (const auto& item : frame->ModelItems()) {
        SCOPED_TRACE(item->name);
        const wxTreeItemId node = model->FindItemNode(item.get());
        ASSERT_TRUE(node.IsOk());
        model->Tree()->UnselectAll();
        model->Tree()->SelectItem(node);
        gui::testing::RunPendingEvents(100ms);
        EXPECT_FALSE(model->PropertyPanel()->GetChildren().empty()) << "the item's panel is shown";
    }

    // A new gravity load from the Model menu: its panel shows the defaults, and
    // a typed component is applied.
    const ModelItemType* gravityType = FindModelItemType(ModelItemCreateGravity::kTypeCode);
    ASSERT_NE(gravityType, nullptr);
    std::vector<ModelEvent> events;
    frame->Project().AddModelListener([&](const ModelEvent& e) { events.push_back(e); });
    wxCommandEvent insert(wxEVT_MENU, static_cast<int>(gravityType->commandId));
    frame->GetEventHandler()->ProcessEvent(insert);
    gui::testing::RunPendingEvents(200ms);
    ModelItem* gravity = frame->ModelItems().back().get();
    ASSERT_EQ(gravity->typeCode, ModelItemCreateGravity::kTypeCode);
    auto fields = WindowsUnder<wxTextCtrl>(model->PropertyPanel());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2]->GetValue(), "-9810");
    const std::size_t before = events.size();
    fields[2]->SetValue("-3000");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, fields[2]->GetId());
    enter.SetEventObject(fields[2]);
    fields[2]->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().kind, DefinitionKind::Gravity);
    EXPECT_EQ(events.back().id, gravity->id);
    EXPECT_EQ(frame->Project().gravityLoads.items.at(gravity->id).acceleration[2], -3000.0);
    // Leaving the field afterwards sends nothing more.
    wxFocusEvent leave(wxEVT_KILL_FOCUS, fields[2]->GetId());
    leave.SetEventObject(fields[2]);
    fields[2]->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(events.size(), before + 1);
    gui::testing::RunPendingEvents(200ms);
    gui::testing::SaveScreenshot(frame, "model_item_gravity_in_frame");
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

}  // namespace
