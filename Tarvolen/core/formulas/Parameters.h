// The project's named parameters: the record, the lookup that every formula
// evaluation is given, evaluation with cycle detection, coordinate-array links,
// dependency queries and the naming rules.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One named parameter. Every field exists in every parameter, but only the
// field of its kind has a meaning (for a coordinate array: points and link).
// The member defaults are those of a parameter newly created by the user.
struct Parameter {
    enum Kind : std::int32_t { Integer = 0, Float = 1, Formula = 2, CoordinateArray = 3 };

    std::string name;             // UTF-8; unique in the project ignoring ASCII letter case
    std::int32_t kind = Integer;  // fixed when the parameter is created
    std::int32_t intValue = 1;
    double floatValue = 1.0;
    std::string formula = "1";    // stored form: parameters referenced as {#id}
    std::vector<double> points{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // x, y, z per point
    std::int32_t link = -1;       // coordinate array whose points this one uses; -1 own points
};

// The project's parameters by id, in id order.
using ParameterMap = std::map<std::int32_t, Parameter>;

// Access to the parameters that every formula evaluation is given.
struct ParameterLookup {
    // Id to the parameter; null when no parameter has the id.
    std::function<const Parameter*(int)> parameterById;
    // Name to id, -1 when none; names compare byte for byte (letter case counts),
    // and the first match in id order wins.
    std::function<int(std::string_view)> idByName;
};

// A lookup over a parameter map; valid as long as the map.
ParameterLookup MakeParameterLookup(const ParameterMap& parameters);

// The value of a parameter, following formulas. evaluating holds the formula
// parameters under evaluation (the chain); a caller wanting a value passes an
// empty set. On failure the error names the innermost formula parameter that
// failed ("in 'name': ...") or the cycle.
bool EvaluateParameter(int id, const ParameterLookup& lookup, std::set<int>& evaluating, double& value,
                       std::string& error);

// Follows coordinate-array links from id to the array that owns its points.
// On success points refers to that array's own point list.
bool ResolveCoordinateArray(int id, const ParameterLookup& lookup, const std::vector<double>*& points,
                            std::string& error);

// The ids a stored formula references, each once, in order of first appearance;
// empty when the text does not tokenize in the stored form. The text is not parsed.
std::vector<int> CollectFormulaReferences(std::string_view storedFormula);

// The id when the whole stored formula is exactly one parameter reference, else -1.
int SingleParameterReference(std::string_view storedFormula);

// True when a is b or reaches b through formula references and coordinate-array links.
bool FormulaDependsOn(int a, int b, const ParameterLookup& lookup);

// Checks a parameter name; on failure error holds the reason.
bool ValidateParameterName(std::string_view name, std::string& error);

// Name equality where uniqueness is at stake: ASCII letters compare without
// case, every other byte as it is.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

// The id of the first parameter in id order whose name equals name ignoring
// ASCII letter case, or -1.
int FindParameterByName(const ParameterMap& parameters, std::string_view name);

// Gives every parameter a name that the naming rule accepts and that no other
// parameter has (ignoring letter case), as names entered by the user are: the
// project reader runs it on the parameters of a file, whose names were never
// checked. Parameters are visited in id order; every valid name that is first
// in its letter-case-blind form is kept, so a file written by us loses
// nothing. Any other name is repaired: blanks at either end are dropped,
// braces and control characters become '_', an empty result becomes the
// kind's prefix with the smallest free number (as a new parameter's name), and
// a name still taken gets "_2", "_3", ... appended.
// Formulas refer to parameters by id, so they keep their meaning and show the
// new name. Returns one message per renamed parameter, in id order.
std::vector<std::string> RepairParameterNames(ParameterMap& parameters);

// "int_", "float_", "formula_" or "coord_array_".
const char* ParameterNamePrefix(int kind);

// The name of a new parameter of a kind: its prefix and the smallest number
// from 1 that no parameter uses yet (ignoring letter case).
std::string NewParameterName(const ParameterMap& parameters, int kind);
