// Every message box of the application goes through here. In check mode no
// window may wait for a user (a modal box would hang the batch run), so the
// text is logged instead: as an error for error boxes, as a warning for warning
// boxes, as information otherwise; questions take their default answer.
#pragma once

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

}  // namespace gui
