// The window side of an import run: the reader on its worker thread while an
// application-modal progress dialog shows what it reports and lets the user
// cancel. Every import command reads its file through here.
#pragma once

#include <string>

#include <wx/string.h>

#include "importers/FemData.h"
#include "importers/ImportRun.h"

class wxWindow;

struct ImportRunOutcome {
    bool cancelled = false;  // a cancel pressed at any time before the join counts
    bool failed = false;     // the reader threw; the messages say why
};

// Shows the progress dialog (title, first message, maximum 100, Cancel), starts
// read on a worker, keeps the dialog and the event loop going until the worker
// is done, joins it and destroys the dialog. While the worker runs the other
// windows take no input. The reader fills its own records; what it throws
// lands in messages. Returns only after the join.
ImportRunOutcome RunImportWithProgress(wxWindow* parent, const wxString& title, const std::string& firstMessage,
                                       ImportRun::Reader read, ImportMessages& messages);
