/*
 * Applies edits of values, formulas, links and names to a ParameterMap and builds the texts that
 * go with them. Functions that follow references make a lookup over the map and pass it to the
 * formula helpers. Edits are checked before anything is stored, so a refused one leaves the
 * parameter as it was. Choices that would make a parameter depend on itself are left out of the
 * lists offered.
 */
#include "forms/ParameterEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/NumberText.h"
#include "formulas/Formula.h"

namespace {

std::string Printf(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    std::string text = buffer;
    // %.15g writes no digit grouping, so a comma can only be the locale's decimal separator.
    std::replace(text.begin(), text.end(), ',', '.');  // whatever the process locale
    return text;
}

}  // namespace

std::string ParameterValueText(const Parameter& parameter) {
    if (parameter.kind == Parameter::Integer) return std::to_string(parameter.intValue);
    return Printf("%.15g", parameter.floatValue);
}

ParameterCommit CommitParameterValue(Parameter& parameter, std::string_view text) {
    // The text the editor shows for the value, not edited: the value stays as
    // stored, with every digit (the text shows 15 of them).
    if (text == ParameterValueText(parameter)) return ParameterCommit::Unchanged;
    if (parameter.kind == Parameter::Integer) {
        std::int32_t v = 0;
        if (!ReadWholeInt32(text, v)) return ParameterCommit::Reverted;
        if (v == parameter.intValue) return ParameterCommit::Unchanged;
        parameter.intValue = v;
        return ParameterCommit::Changed;
    }
    double v = 0.0;
    bool overflow = false;
    while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
    // The number must use up all the remaining text: "1.5 mm" stops after 3 of 6 characters and is
    // reverted. Leading blanks were removed above, but trailing ones are refused.
    const std::size_t used = ReadCDouble(text, v, &overflow);
    if (used == 0 || used != text.size() || overflow || !std::isfinite(v)) return ParameterCommit::Reverted;
    if (v == parameter.floatValue) return ParameterCommit::Unchanged;
    parameter.floatValue = v;
    return ParameterCommit::Changed;
}

FormulaApply ApplyParameterFormula(ParameterMap& parameters, int id, std::string_view text, std::string& shownText,
                                   std::string& message) {
    const auto it = parameters.find(id);
    // An unknown id fails with message and shownText untouched.
    if (it == parameters.end()) return FormulaApply::Failed;
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::string stored, error;
    if (!Params::FormulaFromText(text, lookup, id, stored, error)) {
        message = "Not applied: " + error;
        return FormulaApply::Failed;
    }
    // Converted back from the stored form and set even when the formula is unchanged, so the field
    // shows the normalised spelling in both cases.
    shownText = Params::FormulaToText(stored, lookup);
    if (stored == it->second.formula) return FormulaApply::Unchanged;
    it->second.formula = stored;
    return FormulaApply::Changed;
}

std::string FormulaValueLine(const ParameterMap& parameters, int id, bool& isError) {
    std::set<int> evaluating;
    double value = 0.0;
    std::string error;
    isError = !EvaluateParameter(id, MakeParameterLookup(parameters), evaluating, value, error);
    // The value is used only when the evaluation succeeded.
    return isError ? "= error: " + error : "= " + Printf("%.15g", value);
}

std::vector<std::string> FormulaEditorNames(const ParameterMap& parameters, int id) {
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::vector<std::string> names;
    // One pass over the map per kind gives the grouping. A parameter that depends on id is left
    // out because using it in this formula would close a cycle.
    for (int kind : {Parameter::Integer, Parameter::Float, Parameter::Formula})
        for (const auto& [otherId, p] : parameters)
            if (p.kind == kind && otherId != id && !FormulaDependsOn(otherId, id, lookup)) names.push_back(p.name);
    return names;
}

std::vector<int> LinkableArrays(const ParameterMap& parameters, int id) {
    const ParameterLookup lookup = MakeParameterLookup(parameters);
    std::vector<int> ids;
    // Linking to an array that already leads back to id would make a loop, so such arrays are not
    // offered.
    for (const auto& [otherId, p] : parameters)
        if (p.kind == Parameter::CoordinateArray && otherId != id && !FormulaDependsOn(otherId, id, lookup))
            ids.push_back(otherId);
    return ids;
}

bool SetCoordinateArrayLinked(ParameterMap& parameters, int id, bool linked) {
    const auto it = parameters.find(id);
    if (it == parameters.end()) return false;
    Parameter& array = it->second;
    if (linked) {
        // An array that is already linked keeps its link instead of being moved to the first
        // candidate.
        if (array.link >= 0) return true;
        const std::vector<int> candidates = LinkableArrays(parameters, id);
        if (candidates.empty()) return false;
        array.link = candidates.front();
        return true;
    }
    if (array.link < 0) return true;
    const std::vector<double>* points = nullptr;
    std::string error;
    // Must run before the link is cleared, since the points shown come through it. If they cannot
    // be resolved, the array falls back to the points it already holds.
    if (ResolveCoordinateArray(id, MakeParameterLookup(parameters), points, error)) array.points = *points;
    array.link = -1;
    return true;
}

bool CheckParameterRename(const ParameterMap& parameters, int id, const std::string& name, std::string& message) {
    // Cleared first, so an unknown id is refused with an empty message and not with a leftover
    // one.
    message.clear();
    if (!parameters.count(id)) return false;
    std::string error;
    if (!ValidateParameterName(name, error)) {
        message = error;
        return false;
    }
    const int other = FindParameterByName(parameters, name);
    // Finding the parameter itself is no clash, so a rename that only changes letter case, such as
    // "load" to "Load", is accepted.
    if (other >= 0 && other != id) {
        message = "A parameter named '" + name + "' already exists (letter case is ignored).";
        return false;
    }
    return true;
}

std::vector<std::string> ParameterUsers(const ParameterMap& parameters, int id,
                                        const std::vector<std::string>& operationNames) {
    std::vector<std::string> users;
    for (const std::string& name : operationNames) users.push_back("operation " + name);
    for (const auto& [otherId, p] : parameters) {
        // A parameter is not listed as its own user.
        if (otherId == id) continue;
        if (p.kind == Parameter::Formula) {
            // Only references written in the formula itself count. If A uses B and B uses id, B is
            // listed for id and A is not.
            const std::vector<int> refs = CollectFormulaReferences(p.formula);
            if (std::find(refs.begin(), refs.end(), id) != refs.end()) users.push_back("formula " + p.name);
        } else if (p.kind == Parameter::CoordinateArray && p.link == id) {
            users.push_back("coordinate array " + p.name);
        }
    }
    return users;
}

std::string ParameterInUseText(const std::string& name, const std::vector<std::string>& users) {
    std::string list;
    // Each user brings its own line break, so the list starts on the line after the colon.
    for (const std::string& user : users) list += "\n  - " + user;
    return "'" + name + "' is used by:" + list + "\n\nIt cannot be deleted while it is in use.";
}
