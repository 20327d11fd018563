/*
 * Turns numbers and texts into fixed-width or comma-separated fields and strings those fields
 * together into card lines. The free functions do the conversion and keep no state;
 * NastranCardWriter collects their results in fields_ and hands them to WriteNastranCard at End().
 * Cards are built in the order Card(), then the values, then End(). A value that cannot be
 * represented does not stop the writing: it sets error_, which stays set across later cards, so
 * Failed() can be asked once after the last card.
 */
#include "exporters/NastranFormat.h"

#include <cmath>
#include <cstdio>

#include "base/NumberText.h"
#include "exporters/ExportCommon.h"

namespace {

std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Printf(const char* format, int precision, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

// The fixed-point text with n significant digits, trimmed; empty when the
// value is outside the range where fixed point is tried.
std::string FixedTry(double v, int n) {
    const double a = std::fabs(v);
    // Written as a negated range so that NaN also fails it, before log10 and the cast to int.
    if (!(a >= 1e-4 && a < 1e15)) return {};
    // Decimals left after the integer digits: 1234.56789 with n = 7 has four, so d = 3 and the
    // text is "1234.568". Below 1 the leading zeros add decimals instead.
    int d = n - (static_cast<int>(std::floor(std::log10(a))) + 1);
    // A negative precision would make snprintf fall back to six decimals.
    if (d < 0) d = 0;
    std::string text = Printf("%.*f", d, v);
    if (text.find('.') == std::string::npos) text += '.';
    if (text.find('e') == std::string::npos) {
        while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
        // Drops the last zero but keeps the point, so 70000.0 becomes "70000.".
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0 &&
            text.find_first_not_of("-0.") != std::string::npos)
            text.pop_back();
    }
    return text;
}

std::string ExponentTry(double v, int n) {
    const std::string printed = Printf("%.*e", n - 1 < 0 ? 0 : n - 1, v);
    const std::size_t e = printed.find('e');
    std::string mantissa = printed.substr(0, e);
    if (mantissa.find('.') == std::string::npos) mantissa += '.';
    // Parsing the exponent sheds its padding zeros: "e-09" becomes -9 and is written "-9" without
    // the letter, which saves two characters.
    int exponent = e == std::string::npos ? 0 : std::atoi(printed.c_str() + e + 1);
    return mantissa + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

}  // namespace

int NastranFieldWidth(int layout) {
    return layout == NastranFieldFormat::Small ? 8 : layout == NastranFieldFormat::Large ? 16 : 0;
}

std::string FormatNastranReal(int layout, double v) {
    if (layout == NastranFieldFormat::Free) {
        // Negative zero compares equal to 0.0 and so loses its sign here.
        std::string text = FormatRoundTrip(v == 0.0 ? 0.0 : v);
        if (!std::isfinite(v)) return text;
        const std::size_t e = text.find_first_of("eE");
        const std::string mantissa = text.substr(0, e);
        if (mantissa.find('.') == std::string::npos) text.insert(e == std::string::npos ? text.size() : e, ".");
        return text;
    }
    const std::size_t w = static_cast<std::size_t>(NastranFieldWidth(layout));
    if (v == 0.0) return Pad("0.", w);
    // Tries fewer digits until a form fits, fixed point first at each count. In small field
    // 123456789 is too long as "123456789." and ends as "1.2346+8" at n = 5.
    for (int n = static_cast<int>(w); n > 0; --n) {
        std::string fixed = FixedTry(v, n);
        if (!fixed.empty() && fixed.size() <= w) return Pad(fixed, w);
        std::string exponent = ExponentTry(v, n);
        if (exponent.size() <= w) return Pad(exponent, w);
    }
    return Pad(ExponentTry(v, 1).substr(0, w), w);
}

bool NastranIntegerFits(int layout, std::int64_t value) {
    if (layout == NastranFieldFormat::Free) return true;
    // The minus sign takes a column: in small field 99999999 fits, -10000000 does not.
    return std::to_string(value).size() <= static_cast<std::size_t>(NastranFieldWidth(layout));
}

std::string FormatNastranInteger(int layout, std::int64_t value) {
    const std::string text = std::to_string(value);
    if (layout == NastranFieldFormat::Free) return text;
    return Pad(text, static_cast<std::size_t>(NastranFieldWidth(layout)));
}

std::string FormatNastranText(int layout, const std::string& text) {
    if (layout == NastranFieldFormat::Free) return text;
    const std::size_t w = static_cast<std::size_t>(NastranFieldWidth(layout));
    return Pad(text.substr(0, w), w);
}

std::string NastranCardNameField(int layout, const std::string& name) {
    if (layout == NastranFieldFormat::Free) return name;
    if (layout == NastranFieldFormat::Large) return Pad(name + "*", 8);
    return Pad(name, 8);
}

void WriteNastranCard(std::ostream& out, int layout, const std::string& name,
                      const std::vector<std::string>& fields) {
    if (layout == NastranFieldFormat::Free) {
        out << name;
        for (const std::string& f : fields) out << ',' << f;
        out << '\n';
        return;
    }
    const std::size_t perLine = layout == NastranFieldFormat::Large ? 4 : 8;
    std::string line = NastranCardNameField(layout, name);
    if (fields.empty()) {
        out << line << '\n';
        return;
    }
    const std::string continuation = Pad(layout == NastranFieldFormat::Large ? "*" : "+", 8);
    for (std::size_t i = 0; i < fields.size(); i += perLine) {
        if (i > 0) line = continuation;
        // Fields are joined without separators, so their padding alone keeps the columns aligned;
        // ten small fields give a line of eight and a continuation of two.
        for (std::size_t k = i; k < fields.size() && k < i + perLine; ++k) line += fields[k];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

std::string NastranDofString(int bits) {
    std::string text;
    // Bits above 5 are ignored; bits 0 and 2 (value 5) give "13".
    for (int k = 0; k < 6; ++k)
        if (bits & (1 << k)) text += static_cast<char>('1' + k);
    return text.empty() ? "0" : text;
}

NastranCardWriter& NastranCardWriter::Card(const std::string& name) {
    name_ = name;
    fields_.clear();
    return *this;
}

// Only the first error is kept, and the too-wide number is still added whole, shifting the fields
// after it. Output must not be used once Failed() is true.
NastranCardWriter& NastranCardWriter::Int(std::int64_t value) {
    if (!NastranIntegerFits(layout_, value) && error_.empty())
        error_ = "The number " + std::to_string(value) + " on a " + name_ + " card does not fit a " +
                 std::to_string(NastranFieldWidth(layout_)) +
                 "-character field; export in large field or free field format";
    fields_.push_back(FormatNastranInteger(layout_, value));
    return *this;
}

NastranCardWriter& NastranCardWriter::Real(double value) {
    if (!std::isfinite(value) && error_.empty())
        error_ = "A value of a " + name_ + " card is not a finite number (" + FormatRoundTrip(value) + ")";
    fields_.push_back(FormatNastranReal(layout_, value));
    return *this;
}

NastranCardWriter& NastranCardWriter::Text(const std::string& text) {
    fields_.push_back(FormatNastranText(layout_, text));
    return *this;
}

// The fields stay until the next Card(), so a second End() writes the same card again.
void NastranCardWriter::End() { WriteNastranCard(out_, layout_, name_, fields_); }

// Goes straight to the stream: called between Card() and End(), the line lands above that card.
void NastranCardWriter::Line(const std::string& text) { out_ << CleanLineText(text) << '\n'; }
