// A view in a top-level frame of its own, as the window tests of the table
// and chart views use it: the view fills the frame's client area, the frame
// is shown and the test waits until the view is on screen; destroyed with the
// object.
#pragma once

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "testing/GuiTesting.h"

namespace view_frame {

template <class View>
struct ViewFrame {
    wxFrame* frame = nullptr;
    View* view = nullptr;

    ViewFrame(const wxString& title, const wxString& viewName, const wxSize& clientSize) {
        frame = new wxFrame(nullptr, wxID_ANY, title);
        view = new View(frame, viewName);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(clientSize);
        frame->Show();
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return view->IsShownOnScreen(); }));
    }
    ~ViewFrame() {
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
    ViewFrame(const ViewFrame&) = delete;
    ViewFrame& operator=(const ViewFrame&) = delete;
};

}  // namespace view_frame
