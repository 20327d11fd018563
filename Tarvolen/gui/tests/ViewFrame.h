// A view in a top-level frame of its own, as the views' window tests use it:
// the view fills the frame's client area, the frame is shown and the test
// waits until the view is on screen; destroyed with the object.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "testing/GuiTesting.h"

namespace view_frame {

template <class View>
struct ViewFrame {
    wxFrame* frame = nullptr;
    View* view = nullptr;

    // The frame and its view, made with the view's arguments after its
    // parent; shown by Show.
    template <class... ViewArgs>
    explicit ViewFrame(const wxString& title, ViewArgs&&... viewArgs) {
        frame = new wxFrame(nullptr, wxID_ANY, title);
        view = new View(frame, std::forward<ViewArgs>(viewArgs)...);
    }
    ~ViewFrame() {
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
    ViewFrame(const ViewFrame&) = delete;
    ViewFrame& operator=(const ViewFrame&) = delete;

    void Show(const wxSize& clientSize) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(clientSize);
        frame->Show();
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return view->IsShownOnScreen(); }));
    }
};

}  // namespace view_frame
