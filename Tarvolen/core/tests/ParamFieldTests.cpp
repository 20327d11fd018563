// Parameter-bound fields: what an operation's fields receive when it runs,
// which parameters it uses, and the texts of the field controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formulas/Formula.h"
#include "formulas/ParamFields.h"

namespace {

// Stands for overflowed or corrupted values in the cases below, which expect an error line or a
// note in the control's text instead of a stored infinity.
const double kInf = std::numeric_limits<double>::infinity();

// n: the parameter an integer or double field is bound to (id 0); f: a formula
// (id 1); pts: a coordinate array (id 2); len: an integer (id 3).
struct Fixture {
    // Declared before lookup because members are initialised in declaration order and lookup is
    // built from this map. The constructor body and the tests fill the map only afterwards, so
    // they rely on the lookup seeing later changes.
    ParameterMap map;
    ParameterLookup lookup = MakeParameterLookup(map);
    std::vector<std::string> lines;
    // Captures this, so a copied Fixture would still append to the lines of the one it was copied
    // from. Each test therefore uses its fixture in place.
    LogLine log = [this](const std::string& line) { lines.push_back(line); };

    // Leaves the value of n and the formula of f at their defaults; a test that cares about them
    // sets them itself.
    Fixture() {
        map[0].name = "n";
        map[0].kind = Parameter::Float;
        map[1].name = "f";
        map[1].kind = Parameter::Formula;
        map[2].name = "pts";
        map[2].kind = Parameter::CoordinateArray;
        map[2].points = {1, 2, 3, 4, 5, 6};
        map[3].name = "len";
        map[3].kind = Parameter::Integer;
        map[3].intValue = 40;
    }
    // Turns display text such as {len} into the stored form that refers to a parameter by id, here
    // {#3}. Names are resolved during the call, so the parameter must already be in the map. A
    // failed conversion marks the test as failed but does not stop it.
    std::string Stored(const std::string& display) {
        std::string stored;
        std::string error;
        EXPECT_TRUE(Params::FormulaFromText(display, lookup, -1, stored, error)) << error;
        return stored;
    }
    // Returns an empty text when nothing was logged, so a row that expects "" also checks that a
    // successful run stays silent.
    std::string LastLine() const { return lines.empty() ? std::string() : lines.back(); }
};

}  // namespace

// An integer field bound to a parameter takes the value only when it is a whole
// number an int32 can hold; otherwise one line says why and nothing is written.
TEST(ParamFields, IntegerFieldTakesOnlyWholeNumbersInRange) {
    struct Row {
        double value;
        bool ok;
        int expected;  // the field's value after the run
        std::string line;
    };
    // The rows on either side of 3 show that tiny deviations are rounded: truncation would turn 3
    // - 1e-10 into 2. 1e20 is whole, so it gets the range message and not the whole-number one.
    // 2147483648 is the first value past the upper limit. The lower limit is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const std::vector<Row> rows = {
        {2.5, false, 11, "ERROR: Divisions: parameter 'n' = 2.500000 is not a whole number (use round, floor or ceil)"},
        {3.0 + 1e-10, true, 3, ""},
        {3.0 - 1e-10, true, 3, ""},
        {-7.0, true, -7, ""},
        {2147483647.0, true, 2147483647, ""},
        {-2147483648.0, true, -2147483647 - 1, ""},
        {1e20, false, 11,
         "ERROR: Divisions: parameter 'n' = 100000000000000000000.000000 is outside the integer range "
         "-2147483648 to 2147483647"},
        {2147483648.0, false, 11,
         "ERROR: Divisions: parameter 'n' = 2147483648.000000 is outside the integer range -2147483648 to "
         "2147483647"},
        {kInf, false, 11, "ERROR: Divisions: parameter 'n' = inf is not a finite number"},
        {-kInf, false, 11, "ERROR: Divisions: parameter 'n' = -inf is not a finite number"},
        {std::nan(""), false, 11, "ERROR: Divisions: parameter 'n' = nan is not a finite number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A new fixture for each row keeps an earlier row's error line from being taken for this
        // one's.
        Fixture fx;
        fx.map[0].floatValue = row.value;
        ParamInt field;
        field.parameterId = 0;
        // No row binds a parameter worth 11, so finding 11 after the run proves that a refused
        // value was not written.
        field.value = 11;
        // The message uses the label "Divisions"; the key "divisions" does not appear in the
        // expected lines.
        EXPECT_EQ(EvaluateParamFields({{ParamFieldRef::Int, "divisions", "Divisions", &field}}, fx.lookup, fx.log),
                  row.ok);
        EXPECT_EQ(field.value, row.expected);
        EXPECT_EQ(fx.LastLine(), row.line);
    }
}

TEST(ParamFields, EvaluationErrorLines) {
    Fixture fx;
    // Converts without error, because the division by zero only shows when the formula is
    // evaluated as 40 / 0.
    fx.map[1].formula = fx.Stored("{len} / 0");
    fx.map[4].name = "big";
    fx.map[4].kind = Parameter::Formula;
    fx.map[4].formula = "1e999";  // a lone number is not checked by the engine
    struct Row {
        ParamFieldRef::Kind kind;
        int id;
        std::string line;
    };
    // Ids 7 and 9 are absent from the map, so their lines show the number instead of a name. In
    // the first row f appears twice: once as the parameter the field is bound to, once as the
    // formula in which evaluation failed.
    const std::vector<Row> rows = {
        {ParamFieldRef::Double, 1, "ERROR: Length: parameter 'f': in 'f': division by zero"},
        {ParamFieldRef::Double, 7, "ERROR: Length: parameter #7: parameter #7 does not exist"},
        {ParamFieldRef::Double, 2, "ERROR: Length: parameter 'pts': 'pts' is a coordinate array, not a number"},
        {ParamFieldRef::Double, 4, "ERROR: Length: parameter 'big' = inf is not a finite number"},
        {ParamFieldRef::Points, 3, "ERROR: Length: parameter 'len': 'len' is not a coordinate array"},
        {ParamFieldRef::Points, 9, "ERROR: Length: parameter #9: parameter #9 does not exist"},
    };
    // All rows share one fixture and its log grows, so each row compares just the newest line.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ParamDouble number;
        ParamPoints points;
        // The cast gives both branches the common type ParamField*. The reference carries this
        // base pointer beside a kind, so the kind must match the object really pointed to.
        ParamField* field = row.kind == ParamFieldRef::Points ? static_cast<ParamField*>(&points) : &number;
        field->parameterId = row.id;
        EXPECT_FALSE(EvaluateParamFields({{row.kind, "key", "Length", field}}, fx.lookup, fx.log));
        EXPECT_EQ(fx.LastLine(), row.line);
    }
}

TEST(ParamFields, PointListsTakeArraysAndCellFormulas) {
    Fixture fx;
    fx.map[0].floatValue = 0.25;
    // Bound: a copy of the resolved array; the cell texts stay.
    ParamPoints bound;
    bound.parameterId = 2;
    // These texts are kept for the bound field but not evaluated into its points, which come from
    // pts alone.
    bound.cellTexts = {"", fx.Stored("{len}")};
    // Own points: cells with a formula are evaluated, plain cells kept; the
    // text list may be shorter than the point list.
    ParamPoints own;
    own.points = {9, 9, 9, 7, 8, 9};
    // Texts pair with coordinates by index: {len} * 2 replaces the first 9 with 80, the empty text
    // keeps the second 9, and -{n} replaces the third with -0.25. The second point has no texts
    // and stays 7, 8, 9.
    own.cellTexts = {fx.Stored("{len} * 2"), "", fx.Stored("-{n}")};
    ParamDouble x;
    x.parameterId = 3;
    // The references hold pointers, so the fields must outlive this list, and evaluation writes
    // its results straight into them.
    const std::vector<ParamFieldRef> fields = {{ParamFieldRef::Points, "points", "Points", &bound},
                                               {ParamFieldRef::Points, "own", "Own", &own},
                                               {ParamFieldRef::Double, "x", "X", &x}};
    // Asserted rather than expected, since the checks below mean nothing if the run stopped
    // halfway.
    ASSERT_TRUE(EvaluateParamFields(fields, fx.lookup, fx.log)) << fx.LastLine();
    EXPECT_EQ(bound.points, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bound.cellTexts.size(), 2u);
    EXPECT_EQ(own.points, (std::vector<double>{80, 9, -0.25, 7, 8, 9}));
    EXPECT_EQ(x.value, 40.0);
    EXPECT_TRUE(fx.lines.empty());

    EXPECT_TRUE(ParamFieldsUseParameter(fields, 0, fx.lookup));  // through a cell formula
    // Found through the direct binding of the first field.
    EXPECT_TRUE(ParamFieldsUseParameter(fields, 2, fx.lookup));
    // No binding and no cell here leads to f, although it exists in the map.
    EXPECT_FALSE(ParamFieldsUseParameter(fields, 1, fx.lookup));
}

TEST(ParamFields, FailingPointCellsNameThePointAndAxis) {
    struct Row {
        std::vector<double> points;
        std::vector<std::string> cells;  // display form
        std::string line;
    };
    // A flat index i belongs to point i / 3 + 1 and axis i % 3. Index 5 is therefore point 2 Z,
    // index 1 is point 1 Y and index 3 is point 2 X. The first line prints {len} / 0 with blanks
    // although the cell was given as {len}/0. The last row has no cell texts, so the plain
    // coordinate itself is checked.
    const std::vector<Row> rows = {
        {{0, 0, 0, 0, 0, 0}, {"", "", "", "", "", "{len}/0"}, "ERROR: Points, point 2 Z: {len} / 0: division by zero"},
        {{0, 0, 0}, {"", "1e999"}, "ERROR: Points, point 1 Y: 1e999: result is not a finite number"},
        {{0, 0, 0, kInf, 0, 0}, {}, "ERROR: Points, point 2 X = inf is not a finite number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Fixture fx;
        ParamPoints field;
        field.points = row.points;
        // An empty text marks a plain coordinate, not a formula, so it is passed on without
        // conversion.
        for (const std::string& cell : row.cells) field.cellTexts.push_back(cell.empty() ? "" : fx.Stored(cell));
        EXPECT_FALSE(EvaluateParamFields({{ParamFieldRef::Points, "points", "Points", &field}}, fx.lookup, fx.log));
        EXPECT_EQ(fx.LastLine(), row.line);
    }
    // A coordinate array holding a non-finite coordinate never reaches the mesh.
    Fixture fx;
    // The nan sits at index 4, which is point 2 Y.
    fx.map[2].points = {0, 0, 0, 1, std::nan(""), 0};
    ParamPoints bound;
    bound.parameterId = 2;
    EXPECT_FALSE(EvaluateParamFields({{ParamFieldRef::Points, "points", "Points", &bound}}, fx.lookup, fx.log));
    EXPECT_EQ(fx.LastLine(), "ERROR: Points: parameter 'pts', point 2 Y = nan is not a finite number");
    // Still empty, so not even the finite coordinates ahead of the nan were copied.
    EXPECT_TRUE(bound.points.empty());
}

// The first failure ends the run; fields before it keep what they received.
TEST(ParamFields, StopsAtTheFirstFailure) {
    Fixture fx;
    // Not a whole number, so the integer field in the middle of the list is the one that fails.
    fx.map[0].floatValue = 2.5;
    ParamDouble first;
    first.parameterId = 3;
    ParamInt second;
    second.parameterId = 0;
    ParamDouble third;
    third.parameterId = 3;
    const std::vector<ParamFieldRef> fields = {{ParamFieldRef::Double, "a", "A", &first},
                                               {ParamFieldRef::Int, "b", "B", &second},
                                               {ParamFieldRef::Double, "c", "C", &third}};
    EXPECT_FALSE(EvaluateParamFields(fields, fx.lookup, fx.log));
    EXPECT_EQ(first.value, 40.0);
    // Bound to len like the first field, it would hold 40 had the run gone on; 0 is its untouched
    // default.
    EXPECT_EQ(third.value, 0.0);
    EXPECT_EQ(fx.lines.size(), 1u);
    // No bound field at all, or none: success without a line.
    EXPECT_TRUE(EvaluateParamFields({}, fx.lookup, fx.log));
    // Without a parameterId the field keeps its own value, which must still pass the finite check.
    ParamDouble unbound;
    unbound.value = 3.5;
    EXPECT_TRUE(EvaluateParamFields({{ParamFieldRef::Double, "d", "D", &unbound}}, fx.lookup, fx.log));
    EXPECT_EQ(unbound.value, 3.5);
    // An own value that is not finite (only a corrupted file can hold one).
    unbound.value = kInf;
    EXPECT_FALSE(EvaluateParamFields({{ParamFieldRef::Double, "d", "Depth", &unbound}}, fx.lookup, fx.log));
    // An own value has no parameter behind it, so the line names the label alone.
    EXPECT_EQ(fx.LastLine(), "ERROR: Depth = inf is not a finite number");
}

TEST(ParamFields, UsesParameterThroughFormulaChains) {
    Fixture fx;
    fx.map[1].formula = fx.Stored("{len} + 1");
    fx.map[5].name = "g";
    fx.map[5].kind = Parameter::Formula;
    // Builds the chain g, f, len, so a field bound to g uses len two steps away.
    fx.map[5].formula = fx.Stored("{f} * 2");
    ParamInt bound;
    bound.parameterId = 5;
    ParamPoints cellUser;
    cellUser.points = {0, 0, 0};
    // Only the Z cell holds a formula, and it reaches len through f.
    cellUser.cellTexts = {"", "", fx.Stored("{f}")};
    ParamPoints boundArray;  // bound to an array: its cell texts do not count
    boundArray.parameterId = 2;
    boundArray.cellTexts = {fx.Stored("{n}")};
    EXPECT_TRUE(ParamFieldsUseParameter({{ParamFieldRef::Int, "k", "K", &bound}}, 3, fx.lookup));
    EXPECT_TRUE(ParamFieldsUseParameter({{ParamFieldRef::Points, "p", "P", &cellUser}}, 3, fx.lookup));
    // The chain from f ends at len and never touches n.
    EXPECT_FALSE(ParamFieldsUseParameter({{ParamFieldRef::Points, "p", "P", &cellUser}}, 0, fx.lookup));
    EXPECT_FALSE(ParamFieldsUseParameter({{ParamFieldRef::Points, "p", "P", &boundArray}}, 0, fx.lookup));
}

TEST(ParamFields, BoundFieldText) {
    Fixture fx;
    fx.map[1].formula = fx.Stored("1 / 0");
    struct Row {
        double floatValue;
        ParamFieldRef::Kind kind;
        int id;
        std::string text;
    };
    // The kind decides which notes apply: 2.5 gets one for an integer field and none for a double
    // field. 3 + 1e-10 shows as 3, matching what an integer field would receive. A points field
    // shows just the name, while the same array in a double field is an error.
    const std::vector<Row> rows = {
        {2.5, ParamFieldRef::Int, 0, "n = 2.5 (not a whole number)"},
        {3.0 + 1e-10, ParamFieldRef::Int, 0, "n = 3"},
        {2.5, ParamFieldRef::Double, 0, "n = 2.5"},
        {1e20, ParamFieldRef::Int, 0, "n = 1e+20 (outside the integer range)"},
        {kInf, ParamFieldRef::Double, 0, "n = inf (not a finite number)"},
        {0.0, ParamFieldRef::Int, 7, "#7 = error: parameter #7 does not exist"},
        {0.0, ParamFieldRef::Double, 1, "f = error: in 'f': division by zero"},
        {0.0, ParamFieldRef::Points, 2, "pts"},
        {0.0, ParamFieldRef::Double, 2, "pts = error: 'pts' is a coordinate array, not a number"},
        {0.0, ParamFieldRef::Double, 3, "len = 40"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Matters only to the rows with id 0; the others carry 0.0 as a filler.
        fx.map[0].floatValue = row.floatValue;
        // The plain base type is enough because the binding is in the base and the kind is passed
        // separately.
        ParamField field;
        field.parameterId = row.id;
        EXPECT_EQ(BoundFieldText(fx.lookup, field, row.kind), row.text);
    }
}

// Parsing returns true only if the text is valid and changes the value, so a caller can treat true
// as an edit. After false the field is as it was.
TEST(ParamFields, ControlTextsParseOnlyNewValidValues) {
    ParamDouble d;
    d.value = 1.5;
    EXPECT_EQ(FormatParamDouble(d), "1.5");
    EXPECT_FALSE(ParseParamDouble("1.5", d));      // the stored value again
    EXPECT_FALSE(ParseParamDouble("1.50e0", d));   // the same value written otherwise
    EXPECT_FALSE(ParseParamDouble("abc", d));
    EXPECT_FALSE(ParseParamDouble("", d));
    EXPECT_FALSE(ParseParamDouble("2.5 ", d));     // nothing may follow the number
    EXPECT_FALSE(ParseParamDouble("1e999", d));    // overflow
    EXPECT_FALSE(ParseParamDouble("inf", d));      // never a non-finite value
    EXPECT_FALSE(ParseParamDouble("nan", d));
    EXPECT_EQ(d.value, 1.5);
    // Leading blanks are accepted, unlike the trailing blank refused above.
    EXPECT_TRUE(ParseParamDouble("  -2.5e-3", d));
    EXPECT_EQ(d.value, -2.5e-3);
    EXPECT_TRUE(ParseParamDouble("0x1p4", d));     // the C library's hexadecimal form
    EXPECT_EQ(d.value, 16.0);
    d.value = 1234567.0;
    EXPECT_EQ(FormatParamDouble(d), "1.23457e+06");  // "%g"

    ParamInt i;
    i.value = 4;
    EXPECT_EQ(FormatParamInt(i), "4");
    EXPECT_FALSE(ParseParamInt("4", i));
    EXPECT_FALSE(ParseParamInt("2.5", i));
    EXPECT_FALSE(ParseParamInt("abc", i));
    // One past the largest int32; the matching lower limit is accepted below.
    EXPECT_FALSE(ParseParamInt("2147483648", i));
    EXPECT_FALSE(ParseParamInt("12 ", i));
    EXPECT_EQ(i.value, 4);
    EXPECT_TRUE(ParseParamInt(" -2147483648", i));
    EXPECT_EQ(i.value, -2147483647 - 1);
    EXPECT_TRUE(ParseParamInt("+17", i));
    EXPECT_EQ(i.value, 17);
}

TEST(ParamFields, ParameterChoicesByFieldKind) {
    ParameterMap map;
    // Initialised by position, so these rows depend on the order of Parameter's members: name,
    // kind, integer value, float value, formula, points, link.
    map[0] = Parameter{"w", Parameter::Float, 1, 3.0, "1", {}, -1};  // whole, but a float
    map[1] = Parameter{"f", Parameter::Formula, 1, 1.0, "2", {}, -1};
    map[2] = Parameter{"n", Parameter::Integer, 5, 1.0, "1", {}, -1};
    map[3] = Parameter{"pts", Parameter::CoordinateArray, 1, 1.0, "1", {}, -1};
    auto texts = [](const std::vector<ParameterChoice>& choices) {
        std::vector<std::string> t;
        for (const ParameterChoice& c : choices) t.push_back(c.text);
        return t;
    };
    const auto doubles = ParameterChoicesForField(map, ParamFieldRef::Double);
    // Grouped by kind and not by id: n has id 2 but comes first.
    EXPECT_EQ(texts(doubles), (std::vector<std::string>{"n   (Integer)", "w   (Float)", "f   (Formula)"}));
    const auto ints = ParameterChoicesForField(map, ParamFieldRef::Int);
    // A float parameter is not offered even when its present value, here 3.0, is whole.
    EXPECT_EQ(texts(ints), (std::vector<std::string>{"n   (Integer)", "f   (Formula)"}));
    EXPECT_EQ(texts(ParameterChoicesForField(map, ParamFieldRef::Points)),
              (std::vector<std::string>{"pts   (Coordinate Array)"}));
    // Takes a parameter id and returns a position in the list: id 1 is f, the third entry, hence
    // 2.
    EXPECT_EQ(PreselectedChoice(doubles, 1), 2u);
    // The array pts is not among the choices for a double, so the first entry is chosen.
    EXPECT_EQ(PreselectedChoice(doubles, 3), 0u);
    EXPECT_STREQ(ParamFieldNoun(ParamFieldRef::Int), "integer or formula");
    EXPECT_TRUE(ParameterChoicesForField({}, ParamFieldRef::Double).empty());
}
