// The Nastran card reader: the field formats and continuation styles that
// real files use, and the field value helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImporterTestSupport.h"
#include "importers/nastran/NastranCards.h"

namespace {

using Fields = std::vector<std::string>;

// Checks the card reader by feeding it whole decks as text and comparing the cards it returns,
// then checks the helpers that turn one field's text into a number. Each row of the table pairs a
// deck with the exact cards it must give, and one test runs through all rows. The tests after it
// cover what a row cannot express: ignored columns, line numbers, return codes and cancelling.
// Fields stay raw text in the cards, so number conversion is tested separately at the end.
struct CardCase {
    const char* label;
    const char* text;
    // Compared by position, so the order is that of the deck. Blank fields in the middle are
    // written as "" and count towards the size; an empty list means the deck must give no card at
    // all.
    std::vector<std::pair<std::string, Fields>> cards;  // name, fields
};

// Padding a short line: a card's line holds eight fields (four in large
// field) whenever the card goes on, so each field keeps its place.
const CardCase kCardCases[] = {
    {"free field with a short exponent and a blank", "GRID,1,,0.,1.5-3,2.D0\n",
     {{"GRID", {"1", "", "0.", "1.5-3", "2.D0"}}}},
    {"gmsh free field: +E7 marker ends the line, +E7 begins the next",
     "CHEXA,7,1,1,9,21,12,17,22,+E7\n+E7,27,25\n",
     {{"CHEXA", {"7", "1", "1", "9", "21", "12", "17", "22", "27", "25"}}}},
    {"free field: the tenth field is the marker, a plus line goes on",
     "CBAR,10,1,1,2,,,,,+\n+,7,8\n",
     {{"CBAR", {"10", "1", "1", "2", "", "", "", "", "7", "8"}}}},
    {"free field: trailing comma, comments and blank lines, then a comma line",
     "PBARL,1,2,,BAR,\n$ note\n\n,10.,20.\n",
     {{"PBARL", {"1", "2", "", "BAR", "", "", "", "", "10.", "20."}}}},
    {"free field: after a line without a trailing comma a new card starts",
     "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\n",
     {{"GRID", {"1", "", "0.", "0.", "0."}}, {"GRID", {"2", "", "1.", "0.", "0."}}}},
    {"free field: a last field +P1 on a short line is a marker",
     "PBARL,1,2,,BAR,+P1\n+P1,10.,20.\n",
     {{"PBARL", {"1", "2", "", "BAR", "", "", "", "", "10.", "20."}}}},
    {"free field: a number in the tenth place makes a long line",
     "PBARL,3,100,,ROD,,,,,5.\nPBARL,4,100,,BAR,,,,,5.,6.\n",
     {{"PBARL", {"3", "100", "", "ROD", "", "", "", "", "5."}},
      {"PBARL", {"4", "100", "", "BAR", "", "", "", "", "5.", "6."}}}},
    {"free field: a signed number in the last place is data", "GRID,1,,0.,0.,+1.5\n",
     {{"GRID", {"1", "", "0.", "0.", "+1.5"}}}},
    {"small field with the marker in columns 73 to 80 and a marker line",
     "CHEXA   10      1       1       9       25      13      21      27      +E10    $\n"
     "+E10    35      32      $\n",
     {{"CHEXA", {"10", "1", "1", "9", "25", "13", "21", "27", "35", "32"}}}},
    {"small field: a short first line is padded before its continuation",
     "PBARL   1       2               BAR\n+       10.     20.\n",
     {{"PBARL", {"1", "2", "", "BAR", "", "", "", "", "10.", "20."}}}},
    {"small field: blank columns 1 to 8 continue the card",
     "CHEXA   10      1       1       9       25      13      21      27\n        35      32\n",
     {{"CHEXA", {"10", "1", "1", "9", "25", "13", "21", "27", "35", "32"}}}},
    {"large field with a star continuation",
     "GRID*   1               0               0.5             -1.25\n*       3.0             \n",
     {{"GRID", {"1", "0", "0.5", "-1.25", "3.0"}}}},
    {"large field padded before a small-field continuation",
     "GRID*   7               \n*       1.0             2.0             3.0\n",
     {{"GRID", {"7", "", "", "", "1.0", "2.0", "3.0"}}}},
    {"tabs stand for blanks up to the next multiple of eight columns", "PLOAD\t 10000\t1.0\n",
     {{"PLOAD", {"10000", "1.0"}}}},
    {"lower-case names are upper-cased, fields are kept", "grid,1,,0.,0.,0.\n",
     {{"GRID", {"1", "", "0.", "0.", "0."}}}},
    {"an orphan continuation line is dropped", "+E1,1,2\n        3\nGRID,1,,0.,0.,0.\n",
     {{"GRID", {"1", "", "0.", "0.", "0."}}}},
    {"the executive and case control sections are not read",
     "SOL 101\nCEND\nSUBCASE 1\n  LOAD = 1\nBEGIN BULK\nGRID,1,,0.,0.,0.\n",
     {{"GRID", {"1", "", "0.", "0.", "0."}}}},
    {"nothing after ENDDATA is read", "GRID,1,,0.,0.,0.\nENDDATA 58e050da\nGRID,2,,0.,0.,0.\nGARBAGE\n",
     {{"GRID", {"1", "", "0.", "0.", "0."}}}},
    {"an empty file", "", {}},
};

TEST(NastranCards, FormatsAndContinuations) {
    for (const CardCase& c : kCardCases) {
        // Puts the row's label into the failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.label);
        std::vector<NastranCard> cards;
        ASSERT_EQ(ReadNastranCardsText(c.text, cards, {}), 0);
        // Must stop the test on a mismatch: the loop below indexes both lists with the same i, and
        // an extra card would read past the end of the expected ones.
        ASSERT_EQ(cards.size(), c.cards.size());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].name, c.cards[i].first);
            EXPECT_EQ(cards[i].fields, c.cards[i].second);
        }
    }
}

TEST(NastranCards, ColumnsBeyond72AreNeverAField) {
    std::vector<NastranCard> cards;
    // The name takes columns 1 to 8 and the X text starts at column 73. Between them lie 64
    // columns, which make eight fields of eight: "1", a blank, three coordinates and three blanks.
    const std::string line = "GRID    1               1.0     2.0     3.0                             XXXXXXXX\n";
    ASSERT_EQ(ReadNastranCardsText(line, cards, {}), 0);
    ASSERT_EQ(cards.size(), 1u);
    // The trailing blank fields count too, because the line runs on past them.
    EXPECT_EQ(cards[0].fields.size(), 8u);
    for (const std::string& f : cards[0].fields) EXPECT_EQ(f.find('X'), std::string::npos);
}

TEST(NastranCards, LineNumbersAcrossLineEnds) {
    std::vector<NastranCard> cards;
    ASSERT_EQ(ReadNastranCardsText("$ a\r\nGRID,1\r\n\rGRID,2\n\nGRID,3\n\rGRID,4", cards, {}), 0);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].line, 2);
    EXPECT_EQ(cards[1].line, 4);
    EXPECT_EQ(cards[2].line, 6);
    EXPECT_EQ(cards[3].line, 7);
}

TEST(NastranCards, FileErrorsAndCancel) {
    std::vector<NastranCard> cards;
    std::vector<std::string> errors;
    // A file that cannot be opened gives -1 and one message with the path, while a cancelled read
    // gives -2, so callers can tell the two apart.
    EXPECT_EQ(ReadNastranCards("/nonexistent/deck.bdf", cards, {}, errors), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Failed to open file: /nonexistent/deck.bdf");

    std::string text;
    for (int i = 1; i <= 1000; ++i) text += "GRID," + std::to_string(i) + ",,0.,0.,0.\n";
    int calls = 0;
    // The callback returns true to go on. Its first two calls do so and the third returns false,
    // so the deck must be long enough for the reader to report at least three times.
    EXPECT_EQ(ReadNastranCardsText(text, cards, [&](int, const std::string&) { return ++calls < 3; }), -2);
}

TEST(NastranFields, IntegersAndReals) {
    struct IntCase {
        const char* text;
        std::int32_t value;
    };
    // The lenient parser takes the leading integer and ignores the rest, giving 0 where there is
    // none. Eleven digits are held at the 32-bit maximum, but the forty-digit text gives 0. Only
    // the first element names its type; the list's type is deduced from it.
    for (const IntCase& c : {IntCase{" 42 ", 42}, {"-7", -7}, {"THRU", 0}, {"12.5", 12}, {"12ABC", 12},
                             {"1234567890123456789012345678901234567890", 0}, {"99999999999", 2147483647},
                             {"", 0}}) {
        EXPECT_EQ(ParseNastranInt(c.text), c.value) << c.text;
    }
    struct RealCase {
        const char* text;
        double value;
    };
    // A sign after the mantissa starts an exponent even without a letter: ".5-1" is 0.5e-1 and
    // "7.+2" is 7e2, while a leading sign belongs to the number. Text after the number is ignored;
    // overflow, nan and inf give 0.
    for (const RealCase& c :
         {RealCase{"abc", 0.0}, {"1e999", 0.0}, {"-2.5", -2.5}, {".5-1", 0.05}, {"1.5-3", 0.0015}, {"2.D0", 2.0},
          {"7.+2", 700.0}, {"nan", 0.0}, {"inf", 0.0}, {"-INF", 0.0}, {"1.0E+00", 1.0}, {"0.00E+00", 0.0},
          {"3.5abc", 3.5}, {"+1.5", 1.5}}) {
        EXPECT_DOUBLE_EQ(ParseNastranReal(c.text), c.value) << c.text;
    }
    double v = 0.0;
    EXPECT_TRUE(ReadNastranReal("1.5-3", v));
    EXPECT_DOUBLE_EQ(v, 0.0015);
    // The strict reader refuses what the lenient one turns into 0 or cuts short: the whole text
    // must be one finite decimal number.
    for (const char* bad : {"", "nan", "inf", "1e999", "3.5abc", "0x10", "1.0.0"}) EXPECT_FALSE(ReadNastranReal(bad, v)) << bad;
    EXPECT_TRUE(IsIntegerText(" +12 "));
    EXPECT_FALSE(IsIntegerText("12."));
    EXPECT_FALSE(IsIntegerText("-"));
    std::int32_t id = 0;
    EXPECT_TRUE(ReadNastranId("17", id));
    EXPECT_EQ(id, 17);
    // An ID must be a positive integer filling the whole text. 3000000000 exceeds 2147483647 and
    // is refused, not clamped as ParseNastranInt would do with 99999999999, since a clamped ID
    // would name another item.
    for (const char* bad : {"0", "-3", "12ABC", "12.5", "3000000000", ""}) EXPECT_FALSE(ReadNastranId(bad, id)) << bad;
}

}  // namespace
