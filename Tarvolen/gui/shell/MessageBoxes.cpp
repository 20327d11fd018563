#include "shell/MessageBoxes.h"

#include <atomic>
#include <utility>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace gui {

namespace {
std::atomic<bool> checkMode{false};
// Used on the GUI thread only.
MessagePresenter presenter;
OpenFileChooser chooser;
}  // namespace

void SetCheckMode(bool on) { checkMode = on; }
bool IsCheckMode() { return checkMode; }

MessagePresenter SetMessagePresenter(MessagePresenter replacement) {
    return std::exchange(presenter, std::move(replacement));
}

OpenFileChooser SetOpenFileChooser(OpenFileChooser replacement) { return std::exchange(chooser, std::move(replacement)); }

wxString ChooseFileToOpen(wxWindow* parent, const wxString& title, const wxString& filter) {
    if (chooser) return chooser(title, filter);
    wxFileDialog dialog(parent, title, wxString(), wxString(), filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    if (!IsCheckMode()) return presenter ? presenter(message, caption, style) : wxMessageBox(message, caption, style, parent);

    const wxString line = caption.empty() ? message : caption + ": " + message;
    if (style & wxICON_ERROR)
        wxLogError("%s", line);
    else if (style & wxICON_WARNING)
        wxLogWarning("%s", line);
    else
        wxLogMessage("%s", line);

    // Nobody is there to consent: a question is answered "No", so that a batch
    // run never does what the box asks permission for (overwrite, discard).
    if (style & wxYES_NO) return wxNO;
    if (style & wxCANCEL) return wxCANCEL;
    return wxOK;
}

}  // namespace gui
