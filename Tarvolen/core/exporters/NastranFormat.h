// Nastran cards and fields: integers, reals, texts and blanks rendered in free
// field (comma separated), small field (8 characters) or large field (16
// characters), and cards written with their continuation lines.
//
// Two rules keep a written deck meaning what was meant: a real always carries
// a decimal point (a real without one reads as an integer), and an integer
// that does not fit its field is never cut to another, valid number; the
// card builder below records it as an error instead.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace NastranFieldFormat {
constexpr int Free = 0;
constexpr int Small = 1;
constexpr int Large = 2;
}  // namespace NastranFieldFormat

// 8 for small, 16 for large, 0 for free field.
int NastranFieldWidth(int layout);

// A real as a field. Free field: the shortest text that reads back to the same
// double, with a decimal point in its mantissa (70000. and 1.e+20). Small and
// large field: as many significant digits as fit, fixed point where it fits,
// else the compact exponent form (2.7000-9), padded to the width.
std::string FormatNastranReal(int layout, double value);

// An integer as a field, padded to the width. An integer wider than the field
// is returned whole (never cut): check NastranIntegerFits first.
std::string FormatNastranInteger(int layout, std::int64_t value);
bool NastranIntegerFits(int layout, std::int64_t value);

// A text as a field: unchanged in free field, else cut to the width and padded.
std::string FormatNastranText(int layout, const std::string& text);

// The name field: the name (free), padded to 8 (small), name + "*" padded to 8
// (large).
std::string NastranCardNameField(int layout, const std::string& name);

// Writes a card: free field on one line; small and large field with up to 8
// (small) or 4 (large) fields a line, continuation lines beginning "+" or "*".
void WriteNastranCard(std::ostream& out, int layout, const std::string& name,
                      const std::vector<std::string>& fields);

// The digits 1 to 6 of the set bits 0 to 5, ascending; "0" for none.
std::string NastranDofString(int bits);

// Builds and writes cards, keeping the first field that could not be written
// faithfully (an integer too wide for the field, a real that is not finite).
class NastranCardWriter {
public:
    NastranCardWriter(std::ostream& out, int layout) : out_(out), layout_(layout) {}

    NastranCardWriter& Card(const std::string& name);
    NastranCardWriter& Int(std::int64_t value);
    NastranCardWriter& Real(double value);
    NastranCardWriter& Text(const std::string& text);
    NastranCardWriter& Blank() { return Text(""); }
    // Writes the card built since Card().
    void End();
    // A comment or other plain line (control characters made blanks).
    void Line(const std::string& text);

    std::ostream& Stream() { return out_; }
    int Layout() const { return layout_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    std::ostream& out_;
    int layout_;
    std::string name_;
    std::vector<std::string> fields_;
    std::string error_;
};
