// The main of every window test program: GoogleTest's flags first, then the
// toolkit (which needs a display; the tests run on one of their own), then the
// tests on the GUI thread, then the toolkit's clean-up.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "tasks/RunMemory.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
    // A failed assertion of the toolkit is a failed test, not a dialog.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE_AT(wxString(file).utf8_str(), line)
            << "wx assertion failed in " << wxString(func).utf8_str() << ": " << wxString(cond).utf8_str()
            << " " << wxString(msg).utf8_str();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The allocator as the program sets it up.
    LimitAllocatorArenas();
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "the window toolkit did not start (is there a display?)\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    // An event loop that stays active while the tests run, so that they can
    // handle the toolkit's events (GuiTesting.h) without running a main loop.
    wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
    int result = 1;
    {
        wxEventLoopActivator activate(loop);
        result = RUN_ALL_TESTS();
    }
    delete loop;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
