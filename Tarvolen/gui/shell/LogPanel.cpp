/*
 * Keeps one text buffer per channel and a single text control that mirrors the buffer of current_.
 * Buffer 0 is General and task n has buffer n + 1, the same index as its entry in the choice. An
 * appended line is stored in its buffer and goes to the control only when its channel is current;
 * switching channels reloads the control from the buffer. General lines added between BeginBatch
 * and EndBatch wait in pending_ before they reach the control.
 */
#include "shell/LogPanel.h"

#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "shell/LogFile.h"

namespace {

wxString Stamp() { return wxString::FromUTF8(LogStampNow()); }

// The pieces of a text between its line feeds, empty ones included.
std::vector<wxString> SplitLines(const wxString& text) {
    std::vector<wxString> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Without a further line feed the rest is taken and the loop ends, so there is at least
        // one piece: an empty text gives one empty piece, and "a\n" gives "a" and an empty one,
        // hence two stamped lines.
        pieces.push_back(text.substr(start, end == wxString::npos ? wxString::npos : end - start));
        if (end == wxString::npos) break;
        start = end + 1;
    }
    return pieces;
}

}  // namespace

LogPanel::LogPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, wxID_ANY, "Log:", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    choice_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                           "choice");
    choice_->SetMinSize(wxSize(350, -1));
    row->Add(choice_, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 0, wxLEFT | wxTOP | wxBOTTOM, 3);

    text_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH, wxDefaultValidator, "text");
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    text_->SetFont(wxFont(wxFontInfo(gui.GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));
    column->Add(text_, 1, wxEXPAND);
    SetSizer(column);

    // Buffer 0 must exist from here on, since AppendGeneral indexes it unchecked; SetTaskChannels
    // keeps it by sizing to the task count plus one.
    buffers_.emplace_back();
    choice_->Append("General");
    choice_->SetSelection(0);
    choice_->Bind(wxEVT_CHOICE, &LogPanel::OnChannelChanged, this);
}

void LogPanel::LogAppendTimestampedLine(const wxString& text) {
    AppendGeneral(Stamp() + " " + text + "\n");
    WriteLogFileLine(text.utf8_string());
}

void LogPanel::ShowGeneralLine(const wxString& text) {
    for (const wxString& piece : SplitLines(text)) AppendGeneral(Stamp() + " " + piece + "\n");
}

void LogPanel::AppendGeneral(const wxString& line) {
    buffers_[0] += line;
    if (batchDepth_ > 0)
        pending_ += line;
    else if (current_ == 0)
        text_->AppendText(line);
}

void LogPanel::AppendTaskLine(int taskIndex, const wxString& text) {
    // Widened before the addition, so the largest int cannot overflow. Index -2 gives channel -1
    // and is dropped below.
    const long long channel = static_cast<long long>(taskIndex) + 1;
    if (channel < 0 || channel >= static_cast<long long>(buffers_.size())) return;
    const int c = static_cast<int>(channel);
    // Taken once, so that all lines of one text carry the same stamp.
    const wxString stamp = Stamp();
    const std::vector<wxString> pieces = SplitLines(text);
    wxString block;
    for (const wxString& piece : pieces) block += stamp + " " + piece + "\n";
    buffers_[c] += block;
    if (c == current_) text_->AppendText(block);
    if (!LogFile::OutputFile) return;
    const wxString name = c < static_cast<int>(choice_->GetCount()) ? choice_->GetString(c)
                                                                     : wxString::Format("Task %d", taskIndex);
    for (const wxString& piece : pieces) WriteTaskLogLine(name.utf8_string(), piece.utf8_string());
}

void LogPanel::SetTaskChannels(const std::vector<std::string>& taskNames) {
    wxString shown;
    const bool hadShown = current_ >= 0 && current_ < static_cast<int>(choice_->GetCount());
    // The name must be read before Clear empties the choice; the old index may stand for another
    // task in the new list.
    if (hadShown) shown = choice_->GetString(current_);
    buffers_.resize(taskNames.size() + 1);
    choice_->Clear();
    choice_->Append("General");
    for (const std::string& name : taskNames) choice_->Append(wxString::FromUTF8(name));
    // General is the fallback when the shown name is gone; among equal names the first one wins.
    int channel = 0;
    if (hadShown)
        for (unsigned i = 0; i < choice_->GetCount(); ++i)
            if (choice_->GetString(i) == shown) {
                channel = static_cast<int>(i);
                break;
            }
    choice_->SetSelection(channel);
    current_ = channel;
    // SetSelection sends no choice event, so OnChannelChanged does not run and the text is
    // reloaded here.
    ShowChannel(channel);
}

void LogPanel::ShowChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(buffers_.size())) return;
    text_->SetValue(buffers_[channel]);
    text_->ShowPosition(text_->GetLastPosition());
}

void LogPanel::SelectChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(buffers_.size()) ||
        channel >= static_cast<int>(choice_->GetCount()))
        return;
    choice_->SetSelection(channel);
    current_ = channel;
    ShowChannel(channel);
}

void LogPanel::ClearShownChannel() {
    if (current_ < 0 || current_ >= static_cast<int>(buffers_.size())) return;
    buffers_[static_cast<std::size_t>(current_)].clear();
    text_->Clear();
}

void LogPanel::OnChannelChanged(wxCommandEvent&) {
    const int selection = choice_->GetSelection();
    if (selection == wxNOT_FOUND) return;
    current_ = selection;
    ShowChannel(selection);
}

void LogPanel::BeginBatch() { ++batchDepth_; }

void LogPanel::EndBatch() {
    if (batchDepth_ == 0) return;
    // Batches nest: with two open, the first EndBatch takes the depth from 2 to 1 and returns, the
    // second reaches 0 and flushes.
    if (--batchDepth_ > 0) return;
    if (current_ == 0 && !pending_.empty()) text_->AppendText(pending_);
    // Dropped even when a task's channel is shown: buffer 0 already holds these lines, and
    // selecting General loads them from there.
    pending_.clear();
}

wxString LogPanel::ChannelText(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(buffers_.size())) return wxString();
    return buffers_[channel];
}
