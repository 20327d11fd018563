/*
 * Converts between numbers and text in C notation whatever the process locale is. Floating-point
 * reading goes through strtod with a private "C" locale, integers are parsed by hand, and
 * formatting uses std::to_chars, which ignores locales. The readers write their outputs only on
 * success, so a caller's default survives a failed read.
 */
#include "base/NumberText.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <system_error>

namespace {

#ifdef _WIN32
using CLocale = _locale_t;
CLocale MakeCLocale() { return _create_locale(LC_ALL, "C"); }
double StrtodC(const char* s, char** end, CLocale loc) { return _strtod_l(s, end, loc); }
#else
using CLocale = locale_t;
CLocale MakeCLocale() { return newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)); }
double StrtodC(const char* s, char** end, CLocale loc) { return strtod_l(s, end, loc); }
#endif

// Created once and kept for the life of the process.
CLocale TheCLocale() {
    static const CLocale loc = MakeCLocale();
    return loc;
}

std::string ToChars(double value, std::chars_format format, int precision) {
    // Large enough for "%f" of the largest double (309 digits and 6 decimals).
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::size_t ReadCDouble(std::string_view text, double& value, bool* overflow) {
    if (overflow) *overflow = false;
    // strtod needs a terminated string; the copy also keeps it from reading
    // past the end of the view.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it; a stale ERANGE would make the text
    // "inf" count as an overflow.
    errno = 0;
    const double v = StrtodC(copy.c_str(), &end, TheCLocale());
    const std::size_t consumed = static_cast<std::size_t>(end - copy.c_str());
    if (consumed == 0) return 0;
    // ERANGE can also report a value too small, so the infinity test tells them apart: "1e999"
    // sets the flag, "1e-999" does not.
    if (errno == ERANGE && std::isinf(v) && overflow) *overflow = true;
    value = v;
    return consumed;
}

bool ReadLeadingInt32(std::string_view text, std::int32_t& value, std::size_t* consumed) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    // Accumulated as a negative number so that INT32_MIN fits.
    std::int64_t acc = 0;
    bool tooLarge = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Once out of range, acc is frozen so that a long run of digits cannot overflow 64 bits,
        // while i still moves past them.
        if (!tooLarge) {
            acc = acc * 10 - (text[i] - '0');
            if (acc < std::numeric_limits<std::int32_t>::min()) tooLarge = true;
        }
        ++i;
    }
    if (i == digitsStart) return false;
    // "-2147483648" just fits and is kept; "2147483648" is one above the largest int32 and is
    // refused.
    if (!negative) {
        if (tooLarge || -acc > std::numeric_limits<std::int32_t>::max()) return false;
        acc = -acc;
    } else if (tooLarge) {
        return false;
    }
    value = static_cast<std::int32_t>(acc);
    if (consumed) *consumed = i;
    return true;
}

bool ReadWholeInt32(std::string_view text, std::int32_t& value) {
    std::size_t consumed = 0;
    std::int32_t v = 0;
    if (!ReadLeadingInt32(text, v, &consumed) || consumed != text.size()) return false;
    value = v;
    return true;
}

std::string FormatGeneral(double value) { return ToChars(value, std::chars_format::general, 6); }

std::string FormatFixed(double value) { return ToChars(value, std::chars_format::fixed, 6); }

std::string FormatRoundTrip(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatRoundTripWithin(double value, std::size_t width) {
    std::string text = FormatRoundTrip(value);
    // Drops one significant digit per pass until the text fits. With width 8, 1/3 starts as
    // 0.3333333333333333 and ends at six digits as 0.333333.
    for (int digits = 16; text.size() > width && digits >= 1; --digits) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
        text.assign(buffer, result.ptr);
    }
    return text;
}
