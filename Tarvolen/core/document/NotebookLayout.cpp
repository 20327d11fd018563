/*
 * Turns tab control arrangements into layout text and back, and picks the page to select from the
 * parsed result. Writing and reading share one grammar, so a change to the separators or the field
 * order has to be made in both. The reader starts each line from default values, so damaged text
 * yields partial controls instead of an error.
 */
#include "document/NotebookLayout.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

// A whole piece as a decimal int (an optional minus sign, digits, nothing else).
bool ParseInt(std::string_view piece, int& value) {
    // from_chars stops at the first character that is no digit, so comparing ptr with end rejects
    // "2x"; a number too large for int fails through ec.
    if (piece.empty()) return false;
    const char* end = piece.data() + piece.size();
    const auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    return ec == std::errc() && ptr == end;
}

TabControlLayout ParseLine(std::string_view line) {
    TabControlLayout control;
    int* const fields[7] = {&control.direction, &control.layer,      &control.row,       &control.position,
                            &control.proportion, &control.size, &control.activePage};
    std::size_t at = 0;
    for (int* field : fields) {
        if (at >= line.size()) return control;
        std::size_t end = at;
        while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) ||
                                     (end == at && (line[end] == '-' || line[end] == '+'))))
            ++end;
        std::string_view number = line.substr(at, end - at);
        // from_chars accepts a minus sign but no plus, so the plus is dropped first.
        if (!number.empty() && number[0] == '+') number.remove_prefix(1);
        int value = 0;
        if (ParseInt(number, value)) *field = value;
        // One separator of any kind follows each number.
        at = end + 1;
        // A line may end after any number; the fields not reached keep their defaults and pages
        // stays empty.
        if (end == line.size()) return control;
        if (field == fields[6]) {
            // The page list follows only after a comma.
            if (line[end] != ',') return control;
            break;
        }
    }
    // In "4,0,0,0,0,0,2,0;2;1" the seventh number ends at index 13, so at is 14 and rest is
    // "0;2;1".
    std::string_view rest = at <= line.size() ? line.substr(at) : std::string_view();
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view piece = rest.substr(0, semicolon);
        int page = 0;
        if (ParseInt(piece, page)) control.pages.push_back(page);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return control;
}

}  // namespace

std::string FormatNotebookLayout(const std::vector<TabControlLayout>& controls) {
    std::string text;
    for (const TabControlLayout& c : controls) {
        if (!text.empty()) text += '\n';
        for (int value : {c.direction, c.layer, c.row, c.position, c.proportion, c.size}) {
            text += std::to_string(value);
            text += ',';
        }
        text += std::to_string(c.activePage);
        // A control without tabs ends right after its active page, because the comma is written
        // only with the first index.
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            text += i == 0 ? ',' : ';';
            text += std::to_string(c.pages[i]);
        }
    }
    return text;
}

std::vector<TabControlLayout> ParseNotebookLayout(const std::string& text) {
    std::vector<TabControlLayout> controls;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        if (!line.empty()) controls.push_back(ParseLine(line));
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    return controls;
}

int LayoutActivePage(const std::vector<TabControlLayout>& controls, int pageCount) {
    for (const TabControlLayout& c : controls) {
        bool names = false;
        for (int page : c.pages) names = names || (page >= 0 && page < pageCount);
        // A control whose active page lies outside the notebook is passed over and the next one is
        // tried.
        if (names && c.activePage >= 0 && c.activePage < pageCount) return c.activePage;
    }
    return -1;
}
