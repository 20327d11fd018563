// Numeric fields of mesh operations that hold their own value or are bound to
// a project parameter, and what the core does with them: evaluating the bound
// values when an operation runs, telling which parameters an operation uses,
// and the texts the field controls show and accept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "formulas/Parameters.h"

// Base of the three field kinds. parameterId is the bound parameter, -1 when
// the field holds its own value; for a point list it is the bound coordinate
// array, -1 when it uses its own points.
struct ParamField {
    std::int32_t parameterId = -1;

    ParamField() = default;
    ParamField(const ParamField&) = default;
    ParamField& operator=(const ParamField&) = default;
    virtual ~ParamField() = default;
};

struct ParamDouble : ParamField {
    double value = 0.0;

    ParamDouble() = default;
    explicit ParamDouble(double initial) : value(initial) {}
};

struct ParamInt : ParamField {
    std::int32_t value = 0;

    ParamInt() = default;
    explicit ParamInt(std::int32_t initial) : value(initial) {}
};

// A point list. Entry 3i + c of points is coordinate c of point i; cellTexts
// holds one text per entry, empty for a plain number, otherwise a formula in the
// stored form. cellTexts may be shorter than points: a text beyond its end
// reads as empty.
struct ParamPoints : ParamField {
    std::vector<double> points;
    std::vector<std::string> cellTexts;

    const std::string& CellText(std::size_t i) const;
};

// One bindable field as a mesh operation lists it.
struct ParamFieldRef {
    enum Kind : std::int32_t { Double = 0, Int = 1, Points = 2 };

    Kind kind = Double;
    std::string key;    // name under which the project file stores the binding, e.g. "dir_x"
    std::string label;  // shown in messages and dialogs, e.g. "Direction X"
    ParamField* field = nullptr;
};


// Evaluates the bound fields of an operation in order and copies each value
// into the field's own value. At the first failure logs one "ERROR: " line and
// returns false (values written before stay written). Besides the whole-number
// rule of integer fields, every value a field hands on is checked to be finite
// and, for integer fields, to lie within int32.
bool EvaluateParamFields(const std::vector<ParamFieldRef>& fields, const ParameterLookup& lookup,
                         const LogLine& log);

// True when a field is bound to a parameter that is, or depends on, id, or when
// a point list with its own points has a cell formula that references such a
// parameter.
bool ParamFieldsUseParameter(const std::vector<ParamFieldRef>& fields, int id, const ParameterLookup& lookup);

// The whole-number test of integer fields: v is accepted when its distance from
// the nearest whole number (halves away from zero) is at most 1e-9 times the
// larger of 1 and |v|.
enum class WholeNumber { Ok, NotFinite, NotWhole, OutOfRange };
WholeNumber ToWholeNumber(double v, std::int32_t& result);

// The texts of an unbound field control: "%g" and "%d".
std::string FormatParamDouble(const ParamDouble& field);
std::string FormatParamInt(const ParamInt& field);

// Parses a field control's text into the field's own value. True only when the
// text is a valid value that differs from the stored one (which it then
// replaces); otherwise nothing changes. A double must be the whole text, finite
// and not overflowing; an integer must be the whole text in base 10 and fit
// int32.
bool ParseParamDouble(std::string_view text, ParamDouble& field);
bool ParseParamInt(std::string_view text, ParamInt& field);

// The text a bound field shows: the parameter's name (or "#" and the id when it
// no longer exists), then for number fields " = " and the value, or
// " = error: " and the evaluation error.
std::string BoundFieldText(const ParameterLookup& lookup, const ParamField& field, ParamFieldRef::Kind kind);

// The parameters a field of a kind may be bound to, as the parameter chooser
// lists them: by parameter kind (integer, float, formula, coordinate array) and
// then by id. text is the name, three blanks and the kind word in parentheses.
struct ParameterChoice {
    int id;
    std::string text;
};
std::vector<ParameterChoice> ParameterChoicesForField(const ParameterMap& parameters, ParamFieldRef::Kind kind);

// The entry to preselect: the one with currentId, else the first (0).
std::size_t PreselectedChoice(const std::vector<ParameterChoice>& choices, int currentId);

// "number or formula", "integer or formula" or "coordinate array".
const char* ParamFieldNoun(ParamFieldRef::Kind kind);
