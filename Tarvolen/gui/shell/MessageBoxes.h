// Every message box of the application goes through here. In check mode no
// window may wait for a user (a modal box would hang the batch run), so the
// text is logged instead: as an error for error boxes, as a warning for warning
// boxes, as information otherwise; questions take their default answer.
#pragma once

#include <functional>

#include <wx/string.h>

class wxWindow;

namespace gui {

// Check mode is switched on once, at start-up, before any window exists.
void SetCheckMode(bool on);
bool IsCheckMode();

// wxMessageBox with the same style flags (wxICON_ERROR, wxICON_WARNING,
// wxYES_NO, ...). Returns what wxMessageBox returns; in check mode the text is
// logged and the box answers wxNO to a question, wxCANCEL when it has a Cancel
// button, wxOK otherwise.
int ShowMessage(const wxString& message, const wxString& caption, long style = wxOK | wxICON_INFORMATION,
                wxWindow* parent = nullptr);

// What shows a box outside check mode: the toolkit's message box, unless a
// test has put its own presenter in place (which answers without a user).
// Returns the presenter it replaces; an empty one restores the message box.
using MessagePresenter = std::function<int(const wxString& message, const wxString& caption, long style)>;
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// The file an open-file dialog (the file must exist) chose, or an empty text
// when it was cancelled. A test may put its own chooser in place, which
// answers without a user; the one it replaces is returned (an empty one
// restores the dialog).
wxString ChooseFileToOpen(wxWindow* parent, const wxString& title, const wxString& filter);
using OpenFileChooser = std::function<wxString(const wxString& title, const wxString& filter)>;
OpenFileChooser SetOpenFileChooser(OpenFileChooser chooser);

}  // namespace gui
