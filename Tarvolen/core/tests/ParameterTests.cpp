// Parameters: evaluation with cycle detection, coordinate-array links,
// dependency queries, names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formulas/Formula.h"
#include "base/NumberText.h"
#include "formulas/Parameters.h"

namespace {

// Builds parameters from display-form formulas, as the Parameters tab would:
// every parameter is created first, then each formula is converted to the
// stored form (a cycle can only come from a loaded file, so conversion does
// not check for one here).
class Project {
public:
    // Ids count up from 0 in the order of creation. Add has already advanced the counter, so the
    // new parameter's id is one less.
    int Int(const std::string& name, int v) {
        Parameter& p = Add(name, Parameter::Integer);
        p.intValue = v;
        return id_ - 1;
    }
    int Float(const std::string& name, double v) {
        Parameter& p = Add(name, Parameter::Float);
        p.floatValue = v;
        return id_ - 1;
    }
    // Only queues the text, because it may name parameters that are created later. Until Lookup
    // runs, the parameter still holds the default formula "1".
    int Formula(const std::string& name, const std::string& display) {
        Add(name, Parameter::Formula);
        pendingFormulas_.push_back({id_ - 1, display});
        return id_ - 1;
    }
    // A link of -1 means the array uses its own points.
    int Array(const std::string& name, std::vector<double> points, int link = -1) {
        Parameter& p = Add(name, Parameter::CoordinateArray);
        p.points = std::move(points);
        p.link = link;
        return id_ - 1;
    }
    // Sets a link after creation, which a cycle needs: the first array is made before the second
    // one's id is known.
    void Link(int id, int link) { map[id].link = link; }

    // Converts the queued formulas, so it must run after all parameters they name exist and before
    // any formula is evaluated. The lookup works on this project's map, so the project must
    // outlive it.
    ParameterLookup Lookup() {
        const ParameterLookup lookup = MakeParameterLookup(map);
        for (const auto& [id, display] : pendingFormulas_) {
            std::string error;
            EXPECT_TRUE(Params::FormulaFromText(display, lookup, -1, map[id].formula, error)) << error;
        }
        // Without this, a later call would convert the same texts again and overwrite formulas a
        // test has since written into the map.
        pendingFormulas_.clear();
        return lookup;
    }

    ParameterMap map;

private:
    Parameter& Add(const std::string& name, int kind) {
        Parameter& p = map[id_++];
        p.name = name;
        p.kind = kind;
        return p;
    }
    int id_ = 0;
    std::vector<std::pair<int, std::string>> pendingFormulas_;
};

// Gives the outcome as one text, "= value" or "error: reason", so that a table row can compare
// either.
std::string Evaluated(Project& project, int id) {
    const ParameterLookup lookup = project.Lookup();
    double v = 0.0;
    std::string error;
    std::set<int> evaluating;
    const bool ok = EvaluateParameter(id, lookup, evaluating, v, error);
    // The set holds the ids being evaluated, for cycle detection. It must be empty again after a
    // failure as well as a success; an id left behind would make a later use of that parameter
    // look like a cycle.
    EXPECT_TRUE(evaluating.empty());
    return ok ? "= " + FormatRoundTrip(v) : "error: " + error;
}

// Follows links to the array that supplies the points. The result is a pointer to a vector held
// elsewhere, so it is read at once, while the project is unchanged.
std::string Resolved(Project& project, int id) {
    const ParameterLookup lookup = project.Lookup();
    const std::vector<double>* points = nullptr;
    std::string error;
    if (!ResolveCoordinateArray(id, lookup, points, error)) return "error: " + error;
    std::string text = "points";
    for (double v : *points) text += " " + FormatRoundTrip(v);
    return text;
}

// An empty list gives just "ids", which still differs from an empty text.
std::string Ids(const std::vector<int>& ids) {
    std::string text = "ids";
    for (int id : ids) text += " " + std::to_string(id);
    return text;
}

// Ends each name's result with a bar, so several names fit in one expected text and their order is
// checked too.
std::string NameErrors(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        std::string error;
        text += ValidateParameterName(name, error) ? "ok|" : error + "|";
    }
    return text;
}

struct ParameterRow {
    std::string situation;
    // Runs only when the loop reaches the row, and builds its own project there, so rows share no
    // parameters.
    std::function<std::string()> run;
    std::string expected;
};

}  // namespace

// The documented behaviour of parameters, one row per case.
TEST(Parameters, EdgeCaseTable) {
    const std::vector<ParameterRow> rows = {
        {"a = {b} + 1, b = 1 / 0; evaluate a",
         [] {
             Project p;
             // Names b before it exists, which works because conversion waits for Evaluated to
             // call Lookup.
             const int a = p.Formula("a", "{b} + 1");
             p.Formula("b", "1 / 0");
             return Evaluated(p, a);
         },
         "error: in 'b': division by zero"},
        {"a = {b}, b = {a}; evaluate a",
         [] {
             Project p;
             const int a = p.Formula("a", "1");
             const int b = p.Formula("b", "1");
             // Uses up the queued placeholder formulas first. Otherwise the Lookup inside
             // Evaluated would put "1" back over the cycle written below.
             p.Lookup();
             // Written directly in stored form, giving a = {#1} and b = {#0}.
             p.map[a].formula = "{#" + std::to_string(b) + "}";
             p.map[b].formula = "{#" + std::to_string(a) + "}";
             return Evaluated(p, a);
         },
         "error: 'a' refers to itself (cycle)"},
        {"c = {d} + {d}, d = 2; evaluate c",
         [] {
             Project p;
             // Using d twice side by side is not a cycle: its id must leave the set after the
             // first use, and the result is 2 + 2 = 4.
             const int c = p.Formula("c", "{d} + {d}");
             p.Formula("d", "2");
             return Evaluated(p, c);
         },
         "= 4"},
        {"integer parameter with value 7",
         [] {
             Project p;
             return Evaluated(p, p.Int("n", 7));
         },
         "= 7"},
        {"evaluate a coordinate array named pts",
         [] {
             Project p;
             return Evaluated(p, p.Array("pts", {0, 0, 0}));
         },
         "error: 'pts' is a coordinate array, not a number"},
        {"evaluate id 42, no parameter 42",
         [] {
             Project p;
             p.Int("n", 1);
             return Evaluated(p, 42);
         },
         "error: parameter #42 does not exist"},
        {"coordinate arrays p linked to q and q linked to p; resolve p",
         [] {
             Project pr;
             const int p = pr.Array("p", {1, 2, 3});
             const int q = pr.Array("q", {4, 5, 6}, p);
             // Closes the loop: q was linked to p when it was created, and now p points back to q.
             pr.Link(p, q);
             return Resolved(pr, p);
         },
         "error: 'p' is part of a link cycle"},
        {"resolve an integer parameter named n",
         [] {
             Project p;
             return Resolved(p, p.Int("n", 3));
         },
         "error: 'n' is not a coordinate array"},
        {"resolve r linked to s, s with own points",
         [] {
             Project p;
             const int s = p.Array("s", {1, 2, 3, 4, 5, 6});
             // The link wins over the array's own points, so the three 9s do not appear in the
             // result.
             return Resolved(p, p.Array("r", {9, 9, 9}, s));
         },
         "points 1 2 3 4 5 6"},
        {"CollectFormulaReferences of {#5} * {#3} + {#5}", [] { return Ids(CollectFormulaReferences("{#5} * {#3} + {#5}")); },
         "ids 5 3"},
        {"CollectFormulaReferences of an empty text", [] { return Ids(CollectFormulaReferences("")); }, "ids"},
        {"CollectFormulaReferences of a display-form text", [] { return Ids(CollectFormulaReferences("{a} + {b}")); },
         "ids"},
        {"SingleParameterReference of {#3}; of {#3} + 0; of 2",
         [] {
             // Blanks around the reference are ignored, but any further term, even + 0, makes it a
             // formula and gives -1.
             return std::to_string(SingleParameterReference(" {#3} ")) + "; " +
                    std::to_string(SingleParameterReference("{#3} + 0")) + "; " +
                    std::to_string(SingleParameterReference("2"));
         },
         "3; -1; -1"},
        {"FormulaDependsOn of any id with itself",
         [] {
             Project p;
             const ParameterLookup lookup = p.Lookup();
             // The project is empty, so this holds even for an id that does not exist.
             return std::string(FormulaDependsOn(12, 12, lookup) ? "true" : "false");
         },
         "true"},
        {"names: empty; a{b; a leading tab; a line feed inside",
         [] { return NameErrors({"", "a{b", "\tab", "a\nb"}); },
         "The name cannot be empty.|The name cannot contain '{' or '}'.|"
         "The name cannot start or end with a blank.|The name cannot contain control characters.|"},
        {"name of a single blank", [] { return NameErrors({" "}); }, "The name cannot start or end with a blank.|"},
        {"parameters int_1 and INT_2 exist; new integer parameter",
         [] {
             Project p;
             p.Int("int_1", 1);
             // Taken names are compared without regard to case, so INT_2 blocks int_2 and the next
             // free number is 3.
             p.Int("INT_2", 2);
             return NewParameterName(p.map, Parameter::Integer);
         },
         "int_3"},
    };
    for (const ParameterRow& row : rows) {
        SCOPED_TRACE(row.situation);
        EXPECT_EQ(row.run(), row.expected);
    }
}

TEST(Parameters, DependsOnFollowsFormulasAndLinks) {
    Project p;
    const int n = p.Int("n", 2);
    const int f = p.Formula("f", "{n} * 2");
    const int g = p.Formula("g", "{f} + 1");
    const int base = p.Array("base", {0, 0, 0});
    const int linked = p.Array("linked", {}, base);
    const ParameterLookup lookup = p.Lookup();
    // Reached in two steps, from g through f to n. The next check shows that the relation runs one
    // way only.
    EXPECT_TRUE(FormulaDependsOn(g, n, lookup));
    EXPECT_FALSE(FormulaDependsOn(n, g, lookup));
    // A link between arrays counts as a dependency just like a reference in a formula.
    EXPECT_TRUE(FormulaDependsOn(linked, base, lookup));
    EXPECT_FALSE(FormulaDependsOn(base, linked, lookup));
    EXPECT_FALSE(FormulaDependsOn(f, base, lookup));
}

TEST(Parameters, NamesAndLookups) {
    Project p;
    p.Int("Len", 1);
    p.Float("len", 2.0);  // only a loaded file can hold two such names
    p.Formula("formula_1", "1");
    p.Array("coord_array_2", {});
    // Both names match when case is ignored, and the parameter with id 0 is returned.
    EXPECT_EQ(FindParameterByName(p.map, "LEN"), 0);
    EXPECT_EQ(FindParameterByName(p.map, "lenx"), -1);
    EXPECT_TRUE(NamesEqualIgnoringCase("Wing_Span", "wING_sPAN"));
    // The bytes are the upper and lower case of one accented letter in UTF-8.
    EXPECT_FALSE(NamesEqualIgnoringCase("\xC3\x84", "\xC3\xA4"));  // only ASCII letters fold
    const ParameterLookup lookup = p.Lookup();
    EXPECT_EQ(lookup.idByName("len"), 1);  // braces match letter case exactly
    EXPECT_EQ(lookup.idByName("LEN"), -1);
    EXPECT_EQ(NewParameterName(p.map, Parameter::Float), "float_1");
    // The number 1 is taken by formula_1 above, so 2 follows.
    EXPECT_EQ(NewParameterName(p.map, Parameter::Formula), "formula_2");
    // The lowest free number is used, not one past the highest: coord_array_2 exists, yet 1 is
    // still free.
    EXPECT_EQ(NewParameterName(p.map, Parameter::CoordinateArray), "coord_array_1");
    std::string error;
    // Blanks and parentheses are allowed inside a name; only a blank at either end is refused.
    EXPECT_TRUE(ValidateParameterName("wing span (mm)", error));
    EXPECT_TRUE(ValidateParameterName("\xC3\xA9paisseur", error));  // UTF-8 is fine
}

TEST(Parameters, NewParameterDefaults) {
    // Tests that leave fields unset rely on these defaults, for example formulas that evaluate to
    // 1 until they are replaced.
    const Parameter p;
    EXPECT_EQ(p.intValue, 1);
    EXPECT_EQ(p.floatValue, 1.0);
    EXPECT_EQ(p.formula, "1");
    // Two points, (0, 0, 0) and (1, 0, 0), stored as one flat list.
    EXPECT_EQ(p.points, (std::vector<double>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(p.link, -1);
}

// Chains of formula parameters are evaluated through each other; a chain too
// long for the stack is an error, and a long but reasonable one is fine.
TEST(Parameters, LongChainsAreBounded) {
    // Each formula adds 1 to the one before and p0 is 0, so 300 links give 300. With 5000 links,
    // evaluation must report an error instead of exhausting the stack.
    for (const auto& [length, expected] :
         std::vector<std::pair<int, std::string>>{{300, "= 300"}, {5000, "too deeply"}}) {
        Project p;
        int previous = p.Int("p0", 0);
        // Evaluation starts from the last parameter and has to go down through every earlier one
        // to reach p0.
        for (int i = 1; i <= length; ++i) previous = p.Formula("p" + std::to_string(i), "{p" + std::to_string(i - 1) + "} + 1");
        const std::string outcome = Evaluated(p, previous);
        // Looks for a part of the text, so the full wording of the depth error is not fixed here.
        EXPECT_NE(outcome.find(expected), std::string::npos) << outcome;
        // Expected for both lengths, so the dependency search must reach p0 even where evaluation
        // gives up.
        EXPECT_TRUE(FormulaDependsOn(previous, 0, p.Lookup()));
    }
}
