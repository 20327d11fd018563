#include "importers/ImportProgress.h"

#include <algorithm>
#include <chrono>

#include <wx/app.h>
#include <wx/progdlg.h>

ImportRunOutcome RunImportWithProgress(wxWindow* parent, const wxString& title, const std::string& firstMessage,
                                       ImportRun::Reader read, ImportMessages& messages) {
    ImportRun run(firstMessage);
    ImportRunOutcome outcome;
    {
        wxProgressDialog dialog(title, wxString::FromUTF8(firstMessage), 100, parent,
                                wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        run.Start(std::move(read), messages);
        while (!run.Done()) {
            // The bar stops one short of the end: at the maximum the dialog
            // would hide itself while the worker may still be finishing.
            const int percent = std::min(run.Percent(), 99);
            if (!dialog.Update(std::max(percent, 0), wxString::FromUTF8(run.Message()))) run.Cancel();
            // Windows other than the dialog take no input meanwhile; the wait
            // keeps the loop from spinning while the reader works.
            if (wxTheApp) wxTheApp->SafeYield(nullptr, true);
            run.WaitUntilDone(std::chrono::milliseconds(20));
        }
        outcome.cancelled = run.Finish();
    }
    outcome.failed = run.Failed();
    return outcome;
}
