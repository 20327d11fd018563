// Reading and writing numbers as text, independent of the process locale.
//
// The application may run with a user locale whose decimal separator is a
// comma; files, formulas and field texts always use the C notation, so every
// parser and formatter of the core goes through these helpers instead of the
// locale-dependent C library calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads a floating-point number at the start of text the way the C library's
// strtod reads it in the "C" locale: leading white space, an optional sign,
// decimal digits with "." or a hexadecimal number, an optional exponent, and the
// spellings of infinity and NaN. Returns the number of bytes consumed, 0 when
// no number starts the text. A value too large for a double gives +-infinity
// and sets *overflow (when given); a value too small gives 0 or a subnormal.
std::size_t ReadCDouble(std::string_view text, double& value, bool* overflow = nullptr);

// Reads a base-10 integer at the start of text the way strtol reads it:
// leading white space, one optional sign, digits; reading stops at the first
// other byte. False when no digit follows or the value does not fit int32.
// *consumed (when given) receives the bytes read on success.
bool ReadLeadingInt32(std::string_view text, std::int32_t& value, std::size_t* consumed = nullptr);

// True when the whole text is one base-10 int32 (leading white space and a sign
// allowed, nothing after the digits).
bool ReadWholeInt32(std::string_view text, std::int32_t& value);

// printf's "%g" in the C locale (6 significant digits).
std::string FormatGeneral(double value);
// printf's "%f" in the C locale (6 decimals).
std::string FormatFixed(double value);
// The shortest decimal text that reads back to exactly the same double (at
// most 17 significant digits; "-0" for negative zero, "inf", "nan").
std::string FormatRoundTrip(double value);
// The round-trip text when it has at most width characters; else the value
// with as many significant digits as fit in width ("%g" style, C locale).
// Only a width below 8 can leave a text longer than width.
std::string FormatRoundTripWithin(double value, std::size_t width);

// True for the white space of the C locale: blank, tab, line feed, vertical
// tab, form feed, carriage return.
constexpr bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
