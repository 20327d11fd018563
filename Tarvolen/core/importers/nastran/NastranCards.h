// The first stage of the Nastran bulk data reader: the file becomes a list of
// cards (name, data fields as trimmed texts, line), and the field helpers
// read integers and reals from field texts. Nothing here knows what a card
// means.
//
// Formats: small field (8-column fields), large field (16-column fields, '*'
// after the name) and free field (commas). Each line of a card holds up to
// eight data fields (four in large field, from column 9 to column 72; the
// fields of a short line are padded with blanks when the card goes on, so a
// field keeps its place whatever its line's length). A card goes on with the
// lines that begin with '+', '*' or ',' or whose columns 1 to 8 are blank,
// and, after a free-field line that ends with a comma, with the next line
// whatever it begins with. The continuation marker of a line (column 73 to 80,
// or the tenth free field, or a free field such as "+E7" that ends a line) is
// never a data field.
//
// A '$' begins a comment, in column 1 or after the data of a line (gmsh ends
// its fixed-field lines with one). A file with an executive and case control section is read from the line
// after BEGIN BULK; the cards after ENDDATA are not read. Tabs in fixed-field
// lines stand for blanks up to the next multiple of eight columns. Numbers are
// read without the locale; non-finite values are never read as numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "importers/FemData.h"

struct NastranCard {
    std::string name;                 // upper-cased, without the large-field '*'; never empty
    std::vector<std::string> fields;  // data fields after the name, trimmed; "" is a blank field
    std::int64_t line = 0;            // the line the card begins on, from 1
};

// Reads the file and replaces cards with its cards in file order. 0 on
// success; -1 when the file cannot be read (one message in errors); -2 when
// the progress function asked to stop. An empty progress function reports
// nothing and never stops.
int ReadNastranCards(const std::string& path, std::vector<NastranCard>& cards, const ImportProgress& progress,
                     std::vector<std::string>& errors);

// The same on a file's text in memory: 0, or -2 when stopped.
int ReadNastranCardsText(std::string_view text, std::vector<NastranCard>& cards, const ImportProgress& progress);

// ---- Field values ---------------------------------------------------------------

// Without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string TrimWhitespace(std::string_view text);

// The leading decimal integer of the field (optional sign and digits; what
// follows is ignored, "12.5" reads 12), clamped to the int32 range; 0 when
// the field holds none or has 32 characters or more. 0 doubles as "missing".
std::int32_t ParseNastranInt(std::string_view text);

// The real value of a field: Nastran's short exponent ("1.5-3", "7.+2") and
// the D exponent are understood; the leading number is read, whatever
// follows; 0.0 for a field without a number, for NaN and infinity texts and
// for values beyond the range of a double.
double ParseNastranReal(std::string_view text);

// Strict form: true with the value when the whole trimmed field is one finite
// number (in any of the forms above); false for a blank field or anything
// else.
bool ReadNastranReal(std::string_view text, double& value);

// After trimming, an optional sign and at least one digit, nothing else.
bool IsIntegerText(std::string_view text);

// Strict positive ID: an integer text within the int32 range, above 0.
bool ReadNastranId(std::string_view text, std::int32_t& id);

// ParseNastranReal of the field at index; 0.0 when the card has no such field.
double NastranFieldReal(const NastranCard& card, std::size_t index);

// ParseNastranInt of the field at index; 0 when the card has no such field.
std::int32_t NastranFieldInt(const NastranCard& card, std::size_t index);

// The field at index, or "" when the card has none.
const std::string& NastranField(const NastranCard& card, std::size_t index);

// True when the card has no field at index or it holds only blanks.
bool IsBlankField(const NastranCard& card, std::size_t index);
