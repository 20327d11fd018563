// The log panel below the document notebook: the application's log in
// channels, "General" for what the application itself reports and one channel
// per analysis task for the lines of its runs. A choice selects the channel
// shown. Every line is stamped, kept in its channel's buffer for the whole run
// and, with --log, written to the log file as well. Lines of a mesh rebuild
// can be batched so that the text control receives them in one piece.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <wx/panel.h>

class wxChoice;
class wxTextCtrl;

class LogPanel : public wxPanel {
public:
    explicit LogPanel(wxWindow* parent);

    // Adds a line to the General channel (one stamp; inner line feeds are
    // kept as they are).
    void LogAppendTimestampedLine(const wxString& text);
    // Shows the text in the General channel, a stamped line per line of it,
    // without writing it to the log file (its writer wrote it there).
    void ShowGeneralLine(const wxString& text);
    // Adds the lines of a task's text to its channel (channel taskIndex + 1),
    // each line stamped; nothing for a task without a channel.
    void AppendTaskLine(int taskIndex, const wxString& text);
    // Rebuilds the channels from the task names (UTF-8), in task order;
    // buffers stay with their positions, the shown channel follows its name.
    void SetTaskChannels(const std::vector<std::string>& taskNames);
    // Shows a channel's buffer (nothing for a channel that does not exist).
    // Changes neither the choice nor the current channel.
    void ShowChannel(int channel);
    // Makes a channel the one shown: the choice, the current channel (where
    // its new lines go) and the text all switch to it; nothing for a channel
    // that does not exist.
    void SelectChannel(int channel);

    // Tools > Clear Log: the channel shown is emptied.
    void ClearShownChannel();

    void BeginBatch();
    void EndBatch();

    // What a channel holds (empty for a channel that does not exist), and the
    // channel shown.
    wxString ChannelText(int channel) const;
    int CurrentChannel() const { return current_; }
    wxChoice* ChannelChoice() const { return choice_; }
    wxTextCtrl* TextControl() const { return text_; }

private:
    void OnChannelChanged(wxCommandEvent& event);
    void AppendGeneral(const wxString& stampedLine);

    wxChoice* choice_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    std::vector<wxString> buffers_;
    int current_ = 0;
    int batchDepth_ = 0;
    wxString pending_;
};
