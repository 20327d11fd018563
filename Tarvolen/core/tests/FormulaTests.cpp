// The formula language: the behaviour of every kind of formula text, the
// conversions between display and stored form, and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formulas/Formula.h"
#include "base/NumberText.h"

namespace {

// span 12.5 (id 0), a = 3 (id 1), pts a coordinate array (id 2), len = 5 (id 7).
ParameterMap TestParameters() {
    ParameterMap map;
    map[0].name = "span";
    map[0].kind = Parameter::Float;
    map[0].floatValue = 12.5;
    map[1].name = "a";
    map[1].kind = Parameter::Integer;
    map[1].intValue = 3;
    map[2].name = "pts";
    map[2].kind = Parameter::CoordinateArray;
    map[7].name = "len";
    map[7].kind = Parameter::Integer;
    map[7].intValue = 5;
    return map;
}

enum class Mode {
    Eval,      // display text -> FormulaFromText -> EvaluateFormulaText
    Stored,    // stored text -> EvaluateFormulaText
    FromText,  // display text -> FormulaFromText
    ToText,    // stored text -> FormulaToText
};

// The outcome as one comparable text: "= value", "error: text", "stored: text"
// or "shown: text". Values are written exactly (shortest round-trip form).
std::string Outcome(Mode mode, const std::string& input, const ParameterLookup& lookup, double* value = nullptr) {
    std::string stored = input;
    std::string error;
    if (mode == Mode::ToText) return "shown: " + Params::FormulaToText(input, lookup);
    if (mode == Mode::Eval || mode == Mode::FromText) {
        if (!Params::FormulaFromText(input, lookup, -1, stored, error)) return "error: " + error;
        if (mode == Mode::FromText) return "stored: " + stored;
    }
    double v = 0.0;
    std::set<int> evaluating;
    if (!EvaluateFormulaText(stored, lookup, evaluating, v, error)) return "error: " + error;
    if (value) *value = v;
    return "= " + FormatRoundTrip(v);
}

struct FormulaRow {
    Mode mode;
    std::string input;
    std::string expected;
    double tolerance = 0.0;  // > 0: compare the value within it instead of the text
};

}  // namespace

// The documented behaviour of formula texts, one row per case.
TEST(Formula, EdgeCaseTable) {
    const ParameterMap parameters = TestParameters();
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    const std::vector<FormulaRow> rows = {
        {Mode::Eval, "", "error: empty formula"},
        {Mode::Eval, "   \t ", "error: empty formula"},
        {Mode::Eval, "{}", "error: empty parameter name {}"},
        {Mode::Eval, "{ \t  }", "error: empty parameter name {}"},
        {Mode::Stored, "{}", "error: invalid parameter reference {}"},
        {Mode::Stored, "{#}", "error: invalid parameter reference {#}"},
        {Mode::Eval, "{ span }", "= 12.5"},
        {Mode::FromText, "{ span }", "stored: {#0}"},
        {Mode::FromText, "{Span}", "error: unknown parameter {Span}"},
        {Mode::Eval, "SQRT(4)", "= 2"},
        {Mode::Eval, "Pi", "= 3.141592653589793"},
        {Mode::Eval, "1e3", "= 1000"},
        {Mode::Eval, "2e", "error: unexpected 'e'"},
        {Mode::Eval, "2pi", "error: unexpected 'pi'"},
        {Mode::Eval, "1e999", "= inf"},
        {Mode::Eval, "1e999 + 0", "error: result is not a finite number"},
        {Mode::Eval, "(-8)^(1/3)", "error: result is not a finite number"},
        {Mode::Eval, "0^-1", "error: result is not a finite number"},
        {Mode::Eval, "-2^2", "= -4"},
        {Mode::Eval, "2^3^2", "= 512"},
        {Mode::Eval, "2^-1", "= 0.5"},
        {Mode::Eval, "--3", "= 3"},
        {Mode::Eval, "+-+3", "= -3"},
        // Left-associative chains evaluate left to right; an intermediate
        // overflow fails even when the end would be finite again.
        {Mode::Eval, "1 - 2 - 3", "= -4"},
        {Mode::Eval, "1 - 2 + 3", "= 2"},
        {Mode::Eval, "8 / 2 / 2", "= 2"},
        {Mode::Eval, "2 * 3 + 4 * 5 - 6 / 3", "= 24"},
        {Mode::Eval, "1e308 + 1e308 - 1e308", "error: result is not a finite number"},
        {Mode::Eval, "1 / 2 / 0", "error: division by zero"},
        {Mode::Eval, "8 / 0", "error: division by zero"},
        {Mode::Eval, "8 / -0", "error: division by zero"},
        {Mode::Eval, "sqrt(-1)", "error: sqrt of a negative number"},
        {Mode::Eval, "sqrt(-0)", "= -0"},
        // sin 30 degrees = 1/2 exactly; the double argument is rounded.
        {Mode::Eval, "sin(30)", "= 0.5", 1e-15},
        {Mode::Eval, "round(2.5)", "= 3"},
        {Mode::Eval, "round(-2.5)", "= -3"},
        {Mode::Eval, "min(3)", "= 3"},
        {Mode::Eval, "min()", "error: unexpected ')'"},
        {Mode::Eval, "max(1,)", "error: unexpected ')'"},
        {Mode::Eval, "abs(1, 2)", "error: abs takes 1 argument(s)"},
        {Mode::Eval, "sqrt 4", "error: missing '(' after sqrt"},
        {Mode::Eval, "min(1 2)", "error: missing ')' after the arguments of min"},
        {Mode::Eval, "(1 + 2", "error: missing ')'"},
        {Mode::Eval, "1 +", "error: unexpected end of formula"},
        {Mode::Eval, "1 2", "error: unexpected '2'"},
        {Mode::Eval, "1 {a}", "error: unexpected '{...}'"},
        {Mode::Eval, "x + 1", "error: unknown name 'x' (parameters are written in braces, e.g. {x})"},
        {Mode::Eval, "X + 1", "error: unknown name 'x' (parameters are written in braces, e.g. {x})"},
        {Mode::Eval, "3 # 4", "error: unexpected character '#'"},
        {Mode::Eval, "a}", "error: unexpected '}'"},
        {Mode::FromText, "2*{len}+ -1", "stored: 2 * {#7} + -1"},
        {Mode::ToText, "2 * {#7}", "shown: 2 * {len}"},
        {Mode::ToText, "{#99}", "shown: {?99}"},
        {Mode::FromText, "{missing} +", "error: unknown parameter {missing}"},
        {Mode::ToText, "{name}", "shown: {name}"},
    };
    for (const FormulaRow& row : rows) {
        SCOPED_TRACE("formula: " + row.input);
        double value = 0.0;
        const std::string outcome = Outcome(row.mode, row.input, lookup, &value);
        if (row.tolerance > 0.0) {
            ASSERT_EQ(outcome.rfind("= ", 0), 0u) << outcome;
            EXPECT_NEAR(value, std::stod(row.expected.substr(2)), row.tolerance);
        } else {
            EXPECT_EQ(outcome, row.expected);
        }
    }
}

TEST(Formula, StoredFormulaKeepsIdsAndShowsCurrentNames) {
    ParameterMap parameters = TestParameters();
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::string stored;
    std::string error;
    ASSERT_TRUE(Params::FormulaFromText("2*{len}+ -1", lookup, -1, stored, error));
    EXPECT_EQ(stored, "2 * {#7} + -1");
    EXPECT_EQ(Params::FormulaToText(stored, lookup), "2 * {len} + -1");
    double v = 0.0;
    std::set<int> evaluating;
    ASSERT_TRUE(EvaluateFormulaText(stored, lookup, evaluating, v, error));
    EXPECT_EQ(v, 9.0);  // 2 * 5 - 1
    // Renaming the parameter changes nothing stored; the display follows.
    parameters[7].name = "length";
    EXPECT_EQ(Params::FormulaToText(stored, lookup), "2 * {length} + -1");
    // A failure writes nothing.
    std::string untouched = "kept";
    EXPECT_FALSE(Params::FormulaFromText("2*{len}", lookup, -1, untouched, error));
    EXPECT_EQ(untouched, "kept");
}

TEST(Formula, FromTextRefusesCoordinateArraysAndCycles) {
    ParameterMap parameters = TestParameters();
    parameters[3].name = "f";
    parameters[3].kind = Parameter::Formula;
    parameters[3].formula = "{#4} * 2";
    parameters[4].name = "g";
    parameters[4].kind = Parameter::Formula;
    parameters[4].formula = "{#7} + 1";
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::string stored;
    std::string error;
    EXPECT_FALSE(Params::FormulaFromText("{pts} + 1", lookup, -1, stored, error));
    EXPECT_EQ(error, "{pts} is a coordinate array, not a number");
    // Editing g: referring to itself, or to f which depends on g, is a cycle.
    EXPECT_FALSE(Params::FormulaFromText("{g} + 1", lookup, 4, stored, error));
    EXPECT_EQ(error, "{g} depends on this formula (cycle)");
    EXPECT_FALSE(Params::FormulaFromText("{len} + {f}", lookup, 4, stored, error));
    EXPECT_EQ(error, "{f} depends on this formula (cycle)");
    // The same text is fine for a formula that belongs to no parameter.
    EXPECT_TRUE(Params::FormulaFromText("{len} + {f}", lookup, -1, stored, error));
    EXPECT_EQ(stored, "{#7} + {#3}");
    // References are checked before the syntax: the first bad reference decides.
    EXPECT_FALSE(Params::FormulaFromText("{f} * {g} +", lookup, 4, stored, error));
    EXPECT_EQ(error, "{f} depends on this formula (cycle)");
}

TEST(Formula, TokenizerAndRendering) {
    std::vector<Token> tokens;
    std::string error;
    ASSERT_TRUE(TokenizeFormula("1.2.3 5. .5 1.50e+2 2E-1x", FormulaMode::ByName, tokens, error));
    std::vector<std::string> texts;
    for (const Token& t : tokens) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1.2", ".3", "5.", ".5", "1.50e+2", "2E-1", "x"}));
    EXPECT_EQ(tokens[4].value, 150.0);
    EXPECT_EQ(tokens[5].value, 0.2);

    const ParameterMap parameters = TestParameters();
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::string stored;
    ASSERT_TRUE(Params::FormulaFromText("MAX(1.50,-{a},( -2 )*+3)^2", lookup, -1, stored, error));
    EXPECT_EQ(stored, "max(1.50, -{#1}, (-2) * +3) ^ 2");
}

// Stored references are read strictly: a corrupted file must not silently point
// at another parameter.
TEST(Formula, StoredReferencesMustBeAnIdAndNothingElse) {
    const ParameterMap parameters = TestParameters();
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    for (const char* text : {"{#abc}", "{#5 x}", "{# 5}", "{#-1}", "{#+1}", "{#2147483648}", "{#99999999999999}"}) {
        SCOPED_TRACE(text);
        const std::string content = std::string(text).substr(1, std::string(text).size() - 2);
        EXPECT_EQ(Outcome(Mode::Stored, text, lookup), "error: invalid parameter reference {" + content + "}");
        EXPECT_TRUE(CollectFormulaReferences(text).empty());
        EXPECT_EQ(Params::FormulaToText(text, lookup), text);  // shown unchanged
    }
    EXPECT_EQ(Outcome(Mode::Stored, "{#2147483647}", lookup), "error: parameter #2147483647 does not exist");
    EXPECT_EQ(Outcome(Mode::Stored, "{#0007}", lookup), "= 5");
}

// Text typed or pasted by a user and any byte sequence from a file: errors, never
// a crash, and messages that stay valid UTF-8.
TEST(Formula, HostileInputIsAnErrorNotACrash) {
    const ParameterMap parameters = TestParameters();
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    const std::string tooDeep = "error: formula is nested too deeply";
    const std::string parens = std::string(10000, '(') + "1" + std::string(10000, ')');
    EXPECT_EQ(Outcome(Mode::Eval, parens, lookup), tooDeep);
    EXPECT_EQ(Outcome(Mode::Stored, parens, lookup), tooDeep);
    EXPECT_EQ(Outcome(Mode::Eval, std::string(10000, '-') + "1", lookup), tooDeep);
    std::string powers = "1";
    std::string sum = "1";
    for (int i = 0; i < 10000; ++i) {
        powers += "^1";
        sum += "+1";
    }
    EXPECT_EQ(Outcome(Mode::Eval, powers, lookup), tooDeep);
    // A chain of a left-associative operator is not nesting: however long,
    // it is one level of the tree and evaluates left to right.
    EXPECT_EQ(Outcome(Mode::Eval, sum, lookup), "= 10001");
    EXPECT_EQ(Outcome(Mode::Eval, "sqrt(" + std::string(10000, '(') + "4", lookup), tooDeep);
    // Nesting within the bound works.
    EXPECT_EQ(Outcome(Mode::Eval, std::string(200, '(') + "1" + std::string(200, ')') + " + 1", lookup), "= 2");
    std::string sum200 = "0";
    for (int i = 0; i < 200; ++i) sum200 += " + 1";
    EXPECT_EQ(Outcome(Mode::Eval, sum200, lookup), "= 200");
    // One past the nesting bound as a flat chain, stored and evaluated.
    std::string sum257 = "{a}";
    for (int i = 0; i < 257; ++i) sum257 += " + {a} * 2";
    EXPECT_EQ(Outcome(Mode::Eval, sum257, lookup), "= 1545");
    // A runaway run of plus signs is skipped in a loop, not by recursion.
    EXPECT_EQ(Outcome(Mode::Eval, std::string(100000, '+') + "7", lookup), "= 7");

    EXPECT_EQ(Outcome(Mode::Eval, "3 \xC3\x97 4", lookup), "error: unexpected character '\xC3\x97'");
    EXPECT_EQ(Outcome(Mode::Eval, "3 \xFF 4", lookup), "error: unexpected character '\\xFF'");
    EXPECT_EQ(Outcome(Mode::Eval, std::string("3 \x01", 3), lookup), "error: unexpected character '\\x01'");
    EXPECT_EQ(Outcome(Mode::Eval, std::string("1\0" "2", 3), lookup), "error: unexpected character '\\x00'");
    EXPECT_EQ(Outcome(Mode::Eval, "{len", lookup), "error: missing '}'");
    EXPECT_EQ(Outcome(Mode::Eval, "1 + {", lookup), "error: missing '}'");
}
