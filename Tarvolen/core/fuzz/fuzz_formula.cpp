// Fuzzes the formula language: tokenizing in both forms, parsing, evaluation
// over a small set of parameters (with a reference cycle and a coordinate
// array), the conversions between display and stored form, and the dependency
// queries. Checks that a formula accepted by FormulaFromText converts back and
// forth to the same stored text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "formulas/Formula.h"
#include "formulas/Parameters.h"

namespace {

ParameterMap MakeParameters() {
    ParameterMap map;
    auto add = [&map](int id, std::string name, int kind) -> Parameter& {
        Parameter& p = map[id];
        p.name = std::move(name);
        p.kind = kind;
        return p;
    };
    add(0, "n", Parameter::Integer).intValue = 4;
    add(1, "w", Parameter::Float).floatValue = 2.5;
    add(2, "len", Parameter::Formula).formula = "2 * {#1} + {#0}";
    add(3, "a", Parameter::Formula).formula = "{#4} + 1";
    add(4, "b", Parameter::Formula).formula = "{#3}";  // cycle with a
    add(5, "pts", Parameter::CoordinateArray);
    add(6, "big", Parameter::Float).floatValue = HUGE_VAL;
    add(7, "Span width", Parameter::Formula).formula = "sqrt({#2})";
    return map;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ParameterMap parameters = MakeParameters();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The input as a stored formula of a parameter that others reference.
    parameters[8].name = "fuzzed";
    parameters[8].kind = Parameter::Formula;
    parameters[8].formula = std::string(text);
    parameters[9].name = "user";
    parameters[9].kind = Parameter::Formula;
    parameters[9].formula = "{#8} + {#2}";
    const ParameterLookup lookup = MakeParameterLookup(parameters);

    std::string error;
    double value = 0.0;
    std::set<int> evaluating;
    EvaluateFormulaText(text, lookup, evaluating, value, error);
    Check(evaluating.empty());
    EvaluateParameter(9, lookup, evaluating, value, error);
    Check(evaluating.empty());
    CollectFormulaReferences(text);
    SingleParameterReference(text);
    FormulaDependsOn(9, 3, lookup);
    Params::FormulaToText(text, lookup);
    ValidateParameterName(text, error);

    std::string stored;
    if (Params::FormulaFromText(text, lookup, 8, stored, error)) {
        // Stored -> display -> stored is the identity on normalised text.
        const std::string display = Params::FormulaToText(stored, lookup);
        std::string again;
        Check(Params::FormulaFromText(display, lookup, 8, again, error));
        Check(again == stored);
        EvaluateFormulaText(stored, lookup, evaluating, value, error);
        Check(evaluating.empty());
    }
    return 0;
}
