#include "importers/nastran/NastranCards.h"

#include <algorithm>
#include <climits>

#include "importers/ReaderText.h"

namespace {

struct LineEntry {
    std::size_t offset = 0;
    std::size_t length = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

bool IsBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return IsSpace(c); });
}

// Empty, blank, or a comment: '$' in column 1 or as the first character after blanks.
bool IsSkippedLine(std::string_view line) {
    std::string_view t = TrimView(line);
    return t.empty() || t.front() == '$';
}

// A line that continues a card: it begins with '+', '*' or ',', or its
// columns 1 to 8 are blank (a tab in them stands for blanks up to column 8).
bool IsContinuationForm(std::string_view line) {
    if (line.empty()) return false;
    const char c = line.front();
    if (c == '+' || c == '*' || c == ',') return true;
    for (std::size_t i = 0; i < line.size() && i < 8; ++i) {
        if (line[i] == '\t') return true;
        if (line[i] != ' ') return false;
    }
    return true;
}

// Tabs expanded to blanks up to the next multiple of eight columns.
std::string_view ExpandTabs(std::string_view line, std::string& buffer) {
    if (line.find('\t') == std::string_view::npos) return line;
    buffer.clear();
    for (char c : line) {
        if (c == '\t') {
            do buffer.push_back(' ');
            while (buffer.size() % 8 != 0);
        } else {
            buffer.push_back(c);
        }
    }
    return buffer;
}

// Data fields of a fixed-field line from column 9 to column 72, width 8 or 16.
void CutFixedFields(std::string_view line, std::size_t width, std::vector<std::string>& fields) {
    for (std::size_t start = 8; start + width <= 72 && start < line.size(); start += width)
        fields.push_back(std::string(TrimView(line.substr(start, width))));
}

bool LooksLikeMarker(std::string_view token) {
    if (token.empty()) return true;
    if (token.front() != '+' && token.front() != '*') return false;
    double ignored = 0.0;
    return !ReadNastranReal(token, ignored);
}

std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        tokens.push_back(TrimView(line.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                    : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return tokens;
}

// The data tokens of one free-field line (without its name or its leading
// marker). The tenth field of a line is the continuation marker when it looks
// like one (blank, or '+' or '*' and no number), and so is a last field such
// as "+E7"; markers are dropped. A line whose tenth field is a number is a
// long line: its fields are read on as data.
void AppendFreeData(const std::vector<std::string_view>& tokens, std::size_t first, std::size_t perLine,
                    std::vector<std::string>& fields, std::size_t& lineFields) {
    const std::size_t count = tokens.size();
    for (std::size_t i = first; i < count; ++i) {
        const std::size_t position = i - first;  // 0-based data position on this line
        const bool markerPlace = position == perLine;
        const bool last = i + 1 == count;
        if (markerPlace && LooksLikeMarker(tokens[i])) continue;
        if (last && !tokens[i].empty() && LooksLikeMarker(tokens[i])) continue;
        fields.push_back(std::string(tokens[i]));
        ++lineFields;
    }
}

bool Report(const ImportProgress& progress, int percent, const char* message) {
    return !progress || progress(percent, message);
}

}  // namespace

std::string TrimWhitespace(std::string_view text) { return std::string(TrimView(text)); }

std::int32_t ParseNastranInt(std::string_view text) {
    text = TrimView(text);
    if (text.empty() || text.size() >= 32) return 0;
    std::size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        if (value <= 10000000000LL) value = value * 10 + (text[i] - '0');
    }
    if (!digits) return 0;
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

namespace {

// The field with the short exponent and the D exponent written as E.
std::string NormalisedReal(std::string_view text) {
    std::string t(TrimView(text));
    for (std::size_t i = 1; i < t.size(); ++i) {
        if ((t[i] == '+' || t[i] == '-') && ((t[i - 1] >= '0' && t[i - 1] <= '9') || t[i - 1] == '.')) {
            t.insert(i, 1, 'E');
            break;
        }
    }
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    return t;
}

// Length of the leading number of t: sign, digits with an optional point,
// then an optional exponent with at least one digit.
std::size_t LeadingNumberLength(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        const std::size_t exponentStart = j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
        if (j > exponentStart) i = j;
    }
    return i;
}

bool ConvertNumber(std::string_view number, double& value) {
    // "1." and ".5" are numbers here; from_chars wants a digit on both sides
    // of nothing in particular, but not a lone sign.
    return import_text::ParseFiniteDouble(number, value);
}

}  // namespace

double ParseNastranReal(std::string_view text) {
    const std::string t = NormalisedReal(text);
    const std::size_t length = LeadingNumberLength(t);
    if (length == 0) return 0.0;
    double value = 0.0;
    return ConvertNumber(std::string_view(t).substr(0, length), value) ? value : 0.0;
}

bool ReadNastranReal(std::string_view text, double& value) {
    const std::string t = NormalisedReal(text);
    const std::size_t length = LeadingNumberLength(t);
    if (length == 0 || length != t.size()) return false;
    return ConvertNumber(t, value);
}

bool IsIntegerText(std::string_view text) {
    text = TrimView(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool ReadNastranId(std::string_view text, std::int32_t& id) {
    text = TrimView(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    if (!import_text::ParseInt32(text, value) || value <= 0) return false;
    id = value;
    return true;
}

const std::string& NastranField(const NastranCard& card, std::size_t index) {
    static const std::string empty;
    return index < card.fields.size() ? card.fields[index] : empty;
}

double NastranFieldReal(const NastranCard& card, std::size_t index) {
    return index < card.fields.size() ? ParseNastranReal(card.fields[index]) : 0.0;
}

std::int32_t NastranFieldInt(const NastranCard& card, std::size_t index) {
    return index < card.fields.size() ? ParseNastranInt(card.fields[index]) : 0;
}

bool IsBlankField(const NastranCard& card, std::size_t index) {
    return index >= card.fields.size() || IsBlankLine(card.fields[index]);
}

int ReadNastranCards(const std::string& path, std::vector<NastranCard>& cards, const ImportProgress& progress,
                     std::vector<std::string>& errors) {
    std::string text;
    if (!import_text::ReadWholeFile(path, text)) {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            errors.push_back("Failed to open file: " + path);
        } else {
            std::fclose(probe);
            errors.push_back("Failed to read file: " + path);
        }
        return -1;
    }
    return ReadNastranCardsText(text, cards, progress);
}

int ReadNastranCardsText(std::string_view text, std::vector<NastranCard>& cards, const ImportProgress& progress) {
    if (!Report(progress, 3, "Building line table...")) return -2;
    std::vector<LineEntry> lines;
    lines.reserve(text.size() / 40 + 1);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back({i, end - i});
        if (end < text.size()) {
            const char first = text[end];
            ++end;
            if (end < text.size() && (text[end] == '\n' || text[end] == '\r') && text[end] != first) ++end;
        }
        i = end;
    }
    // A '$' begins a comment, in column 1 or after the data (gmsh ends its
    // fixed-field lines with one).
    auto lineText = [&](std::size_t j) {
        const std::string_view line = text.substr(lines[j].offset, lines[j].length);
        return line.substr(0, line.find('$'));
    };

    if (!Report(progress, 5, "Assembling cards...")) return -2;
    cards.clear();
    cards.reserve(lines.size() / 2 + 1);

    // An executive and case control section ends at BEGIN BULK: start after it.
    std::size_t j = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string head = UpperText(TrimView(lineText(k)).substr(0, 64));
        if (head.rfind("BEGIN", 0) != 0 || head.size() < 6 || (head[5] != ' ' && head[5] != '\t')) continue;
        if (TrimView(std::string_view(head).substr(5)).rfind("BULK", 0) == 0) {
            j = k + 1;
            break;
        }
    }

    std::string expanded;
    int lastPercent = 5;
    const std::size_t count = lines.size();
    while (j < count) {
        const int percent = static_cast<int>(5 + static_cast<std::uint64_t>(j) * 50 / count);
        if (percent > lastPercent) {
            lastPercent = percent;
            if (!Report(progress, percent, "Assembling cards...")) return -2;
        }
        const std::string_view raw = lineText(j);
        if (IsSkippedLine(raw) || IsContinuationForm(raw)) {
            ++j;
            continue;
        }
        NastranCard card;
        card.line = static_cast<std::int64_t>(j) + 1;
        std::size_t perLine = 8;     // data fields a line of this card holds
        std::size_t lineFields = 0;  // data fields the last line gave
        bool trailingComma = false;
        if (raw.find(',') != std::string_view::npos) {
            const std::vector<std::string_view> tokens = SplitCommas(raw);
            card.name = UpperText(tokens[0]);
            if (!card.name.empty() && card.name.back() == '*') {
                card.name.pop_back();
                perLine = 4;
            }
            AppendFreeData(tokens, 1, perLine, card.fields, lineFields);
            trailingComma = TrimView(raw).back() == ',';
        } else {
            const std::string_view line = ExpandTabs(raw, expanded);
            card.name = UpperText(TrimView(line.substr(0, std::min<std::size_t>(8, line.size()))));
            if (!card.name.empty() && card.name.back() == '*') {
                card.name.pop_back();
                perLine = 4;
            }
            CutFixedFields(line, perLine == 4 ? 16 : 8, card.fields);
            lineFields = card.fields.size();
        }
        ++j;
        // Continuation lines.
        for (;;) {
            std::size_t k = j;
            while (k < count && IsSkippedLine(lineText(k))) ++k;
            if (k >= count) break;
            const std::string_view next = lineText(k);
            const bool continued = trailingComma || IsContinuationForm(next);
            if (!continued) break;
            // The last line's fields keep their places: pad it to a whole line.
            if (lineFields < perLine) card.fields.resize(card.fields.size() + (perLine - lineFields));
            const char first = TrimView(next).empty() ? ' ' : next.front();
            perLine = first == '*' ? 4 : 8;
            lineFields = 0;
            if (next.find(',') != std::string_view::npos) {
                const std::vector<std::string_view> tokens = SplitCommas(next);
                const bool marker = IsContinuationForm(next) && LooksLikeMarker(tokens[0]);
                AppendFreeData(tokens, marker ? 1 : 0, perLine, card.fields, lineFields);
                trailingComma = TrimView(next).back() == ',';
            } else if (IsContinuationForm(next)) {
                const std::size_t before = card.fields.size();
                CutFixedFields(ExpandTabs(next, expanded), perLine == 4 ? 16 : 8, card.fields);
                lineFields = card.fields.size() - before;
                trailingComma = false;
            } else {
                card.fields.push_back(TrimWhitespace(next));
                lineFields = 1;
                trailingComma = false;
            }
            j = k + 1;
        }
        if (card.name == "ENDDATA") break;
        if (!card.name.empty()) cards.push_back(std::move(card));
    }
    return 0;
}
