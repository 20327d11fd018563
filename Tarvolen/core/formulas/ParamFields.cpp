/*
 * Turns the fields of a mesh operation into checked values before the operation runs, and turns
 * field values into control text and back. EvaluateParamFields walks the field list, checks that
 * each record matches its declared kind, and hands bound numbers, bound point lists and a list's
 * own cell formulas to separate helpers, which write the outcome into the field itself. The first
 * failure is logged and ends the run, so later fields keep what they held. ToWholeNumber is shared
 * by evaluation and by the display text, so both judge an integer field alike. The dependency
 * query goes by the same split between bound parameter and own cells as the evaluation.
 */
#include "formulas/ParamFields.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "formulas/Formula.h"
#include "base/NumberText.h"

namespace {

const char* const kAxisLetters = "XYZ";

// Converts a flat index into the one-based place shown to the user: cell 7 gives 7 / 3 + 1 = 3 and
// 7 % 3 = 1, hence "point 3 Y".
std::string PointPlace(std::size_t cell) {
    return "point " + std::to_string(cell / 3 + 1) + " " + kAxisLetters[cell % 3];
}

// The parameter as messages name it: 'name', or #id once it no longer exists.
std::string Designation(const ParameterLookup& lookup, int id) {
    // Calling an empty std::function throws, so a lookup without parameterById is treated like an
    // unknown id and the message falls back to "#id".
    const Parameter* p = lookup.parameterById ? lookup.parameterById(id) : nullptr;
    return p ? "'" + p->name + "'" : "#" + std::to_string(id);
}

// Evaluates the parameter bound to a Double or Int field and stores the result in the field. The
// caller must already have confirmed by dynamic_cast that the record matches ref.kind, because the
// static_casts below rely on it. On failure the old value stays.
bool EvaluateBoundNumber(const ParamFieldRef& ref, const ParameterLookup& lookup, const LogLine& log) {
    const int id = ref.field->parameterId;
    const std::string head = "ERROR: " + ref.label + ": parameter " + Designation(lookup, id);
    double v = 0.0;
    // The chain of formulas under evaluation starts empty for each field; ids left over from
    // another evaluation would look like a cycle.
    std::set<int> evaluating;
    std::string error;
    if (!EvaluateParameter(id, lookup, evaluating, v, error)) {
        log(head + ": " + error);
        return false;
    }
    if (ref.kind == ParamFieldRef::Int) {
        std::int32_t whole = 0;
        switch (ToWholeNumber(v, whole)) {
        case WholeNumber::NotFinite:
            log(head + " = " + FormatFixed(v) + " is not a finite number");
            return false;
        case WholeNumber::NotWhole:
            log(head + " = " + FormatFixed(v) + " is not a whole number (use round, floor or ceil)");
            return false;
        case WholeNumber::OutOfRange:
            log(head + " = " + FormatFixed(v) + " is outside the integer range -2147483648 to 2147483647");
            return false;
        case WholeNumber::Ok:
            break;
        }
        // Reached only through WholeNumber::Ok, the one outcome in which whole has been written.
        static_cast<ParamInt*>(ref.field)->value = whole;
        return true;
    }
    if (!std::isfinite(v)) {
        log(head + " = " + FormatFixed(v) + " is not a finite number");
        return false;
    }
    static_cast<ParamDouble*>(ref.field)->value = v;
    return true;
}

// Follows the links from the bound array to the one that owns its points and copies those points
// into the field.
bool EvaluateBoundPoints(const ParamFieldRef& ref, ParamPoints& field, const ParameterLookup& lookup,
                         const LogLine& log) {
    const int id = field.parameterId;
    const std::string head = "ERROR: " + ref.label + ": parameter " + Designation(lookup, id);
    const std::vector<double>* points = nullptr;
    std::string error;
    if (!ResolveCoordinateArray(id, lookup, points, error)) {
        log(head + ": " + error);
        return false;
    }
    // The whole source is checked before anything is copied, so a bad coordinate leaves the
    // field's previous points complete instead of half replaced.
    for (std::size_t i = 0; i < points->size(); ++i) {
        if (!std::isfinite((*points)[i])) {
            log(head + ", " + PointPlace(i) + " = " + FormatFixed((*points)[i]) + " is not a finite number");
            return false;
        }
    }
    field.points = *points;  // the cell texts are kept
    return true;
}

// Evaluates the cells of an unbound point list in place. A cell with a text gets the result of its
// formula, a cell without one keeps its number, which only has to be finite. The loop is bounded
// by points, so texts past its end are not evaluated. When a cell fails, the cells before it
// already hold their new values.
bool EvaluateOwnPoints(const ParamFieldRef& ref, ParamPoints& field, const ParameterLookup& lookup,
                       const LogLine& log) {
    for (std::size_t i = 0; i < field.points.size(); ++i) {
        const std::string& text = field.CellText(i);
        if (!text.empty()) {
            double v = 0.0;
            std::set<int> evaluating;
            std::string error;
            bool ok = EvaluateFormulaText(text, lookup, evaluating, v, error);
            if (ok && !std::isfinite(v)) {
                // A lone number too large for a double, or a float parameter
                // holding infinity, passes the formula engine unchecked.
                ok = false;
                error = "result is not a finite number";
            }
            if (!ok) {
                log("ERROR: " + ref.label + ", " + PointPlace(i) + ": " + Params::FormulaToText(text, lookup) + ": " +
                    error);
                return false;
            }
            // The text stays in cellTexts, so the next run computes this cell again from the
            // current parameters.
            field.points[i] = v;
        } else if (!std::isfinite(field.points[i])) {
            log("ERROR: " + ref.label + ", " + PointPlace(i) + " = " + FormatFixed(field.points[i]) +
                " is not a finite number");
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns a reference, so the fallback has to be a static string; a local one would be gone when
// the caller reads it.
const std::string& ParamPoints::CellText(std::size_t i) const {
    static const std::string empty;
    return i < cellTexts.size() ? cellTexts[i] : empty;
}

WholeNumber ToWholeNumber(double v, std::int32_t& result) {
    if (!std::isfinite(v)) return WholeNumber::NotFinite;
    const double nearest = std::round(v);
    if (std::fabs(v - nearest) > std::max(1.0, std::fabs(v)) * 1e-9) return WholeNumber::NotWhole;
    // The range is tested on the rounded value, so 2147483647.4 still gives 2147483647. It must
    // come before the cast, since converting a double outside int32 is undefined behaviour.
    if (nearest < -2147483648.0 || nearest > 2147483647.0) return WholeNumber::OutOfRange;
    result = static_cast<std::int32_t>(nearest);
    return WholeNumber::Ok;
}

// Inside the switch, continue means the field is done and break means its record has the wrong
// type; only the latter reaches the error after the switch. Entries with a null field are skipped.
bool EvaluateParamFields(const std::vector<ParamFieldRef>& fields, const ParameterLookup& lookup,
                         const LogLine& log) {
    for (const ParamFieldRef& ref : fields) {
        if (!ref.field) continue;
        switch (ref.kind) {
        case ParamFieldRef::Double: {
            auto* field = dynamic_cast<ParamDouble*>(ref.field);
            if (!field) break;
            if (field->parameterId >= 0) {
                if (!EvaluateBoundNumber(ref, lookup, log)) return false;
            } else if (!std::isfinite(field->value)) {
                log("ERROR: " + ref.label + " = " + FormatFixed(field->value) + " is not a finite number");
                return false;
            }
            continue;
        }
        case ParamFieldRef::Int: {
            auto* field = dynamic_cast<ParamInt*>(ref.field);
            if (!field) break;
            // An unbound integer needs no test, as every int32 is a valid value.
            if (field->parameterId >= 0 && !EvaluateBoundNumber(ref, lookup, log)) return false;
            continue;
        }
        case ParamFieldRef::Points: {
            auto* field = dynamic_cast<ParamPoints*>(ref.field);
            if (!field) break;
            const bool ok = field->parameterId >= 0 ? EvaluateBoundPoints(ref, *field, lookup, log)
                                                    : EvaluateOwnPoints(ref, *field, lookup, log);
            if (!ok) return false;
            continue;
        }
        }
        // A field whose record does not match its declared kind: a fault of the
        // operation's field list, never of the user's input.
        log("ERROR: " + ref.label + ": the field does not match its kind");
        return false;
    }
    return true;
}

// For a bound field only the binding counts: cell texts kept in a bound point list are passed
// over, just as evaluation ignores them while the binding exists.
bool ParamFieldsUseParameter(const std::vector<ParamFieldRef>& fields, int id, const ParameterLookup& lookup) {
    for (const ParamFieldRef& ref : fields) {
        if (!ref.field) continue;
        if (ref.field->parameterId >= 0) {
            if (FormulaDependsOn(ref.field->parameterId, id, lookup)) return true;
            continue;
        }
        if (ref.kind != ParamFieldRef::Points) continue;
        const auto* points = dynamic_cast<const ParamPoints*>(ref.field);
        if (!points) continue;
        for (const std::string& text : points->cellTexts) {
            if (text.empty()) continue;
            // A text that does not tokenize yields no ids, so such a cell counts as using no
            // parameter.
            for (int ref_id : CollectFormulaReferences(text))
                if (FormulaDependsOn(ref_id, id, lookup)) return true;
        }
    }
    return false;
}

std::string FormatParamDouble(const ParamDouble& field) { return FormatGeneral(field.value); }

std::string FormatParamInt(const ParamInt& field) { return std::to_string(field.value); }

// False means either invalid text or an unchanged value, so callers cannot tell the two apart from
// the result. As -0.0 == 0.0, typing a negative zero over zero counts as unchanged.
bool ParseParamDouble(std::string_view text, ParamDouble& field) {
    double v = 0.0;
    bool overflow = false;
    const std::size_t consumed = ReadCDouble(text, v, &overflow);
    // Something must have been read and nothing may be left over, so a number followed by other
    // characters is refused.
    if (consumed == 0 || consumed != text.size() || overflow || !std::isfinite(v)) return false;
    if (v == field.value) return false;
    field.value = v;
    return true;
}

bool ParseParamInt(std::string_view text, ParamInt& field) {
    std::int32_t v = 0;
    if (!ReadWholeInt32(text, v) || v == field.value) return false;
    field.value = v;
    return true;
}

// Evaluates the parameter afresh for display and leaves the field's stored value alone. A value
// the field could not accept is still shown, followed by the reason, so an Int field bound to a
// formula giving 2.5 reads "name = 2.5 (not a whole number)".
std::string BoundFieldText(const ParameterLookup& lookup, const ParamField& field, ParamFieldRef::Kind kind) {
    const Parameter* p = lookup.parameterById ? lookup.parameterById(field.parameterId) : nullptr;
    const std::string name = p ? p->name : "#" + std::to_string(field.parameterId);
    if (kind == ParamFieldRef::Points) return name;
    double v = 0.0;
    std::set<int> evaluating;
    std::string error;
    if (!EvaluateParameter(field.parameterId, lookup, evaluating, v, error)) return name + " = error: " + error;
    std::string text = name + " = " + FormatGeneral(v);
    std::int32_t whole = 0;
    // The rounded number is discarded; only the verdict matters here. A Double field can fail in
    // just one way, by not being finite.
    const WholeNumber check = kind == ParamFieldRef::Int ? ToWholeNumber(v, whole)
                              : std::isfinite(v)         ? WholeNumber::Ok
                                                         : WholeNumber::NotFinite;
    switch (check) {
    case WholeNumber::NotFinite:
        return text + " (not a finite number)";
    case WholeNumber::NotWhole:
        return text + " (not a whole number)";
    case WholeNumber::OutOfRange:
        return text + " (outside the integer range)";
    case WholeNumber::Ok:
        break;
    }
    return text;
}

// The outer loop over kinds groups the entries, and the map's order sorts each group by id. Float
// parameters are not offered to Int fields; a formula that rounds one is the way to use it there.
std::vector<ParameterChoice> ParameterChoicesForField(const ParameterMap& parameters, ParamFieldRef::Kind kind) {
    // Indexed by Parameter::Kind, so the words must stay in the order of that enum's values 0 to
    // 3.
    static const char* const kindWords[] = {"Integer", "Float", "Formula", "Coordinate Array"};
    std::vector<int> kinds = {Parameter::CoordinateArray};
    if (kind == ParamFieldRef::Double) kinds = {Parameter::Integer, Parameter::Float, Parameter::Formula};
    if (kind == ParamFieldRef::Int) kinds = {Parameter::Integer, Parameter::Formula};
    std::vector<ParameterChoice> choices;
    for (int k : kinds)
        for (const auto& [id, p] : parameters)
            if (p.kind == k) choices.push_back({id, p.name + "   (" + kindWords[k] + ")"});
    return choices;
}

// An empty list also gives 0, so a caller must check that there are choices before indexing with
// the result.
std::size_t PreselectedChoice(const std::vector<ParameterChoice>& choices, int currentId) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].id == currentId) return i;
    return 0;
}

const char* ParamFieldNoun(ParamFieldRef::Kind kind) {
    switch (kind) {
    case ParamFieldRef::Double:
        return "number or formula";
    case ParamFieldRef::Int:
        return "integer or formula";
    default:
        return "coordinate array";
    }
}
