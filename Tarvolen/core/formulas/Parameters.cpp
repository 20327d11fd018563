// EvaluateParameter lives in Formula.cpp beside the formula evaluator: the two
// call each other and share the bound on the depth of an evaluation.
#include "formulas/Parameters.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "formulas/Formula.h"
#include "base/NumberText.h"

namespace {
// Folds only A to Z, whatever the locale. The bytes of multi-byte UTF-8 characters lie outside
// that range and pass through unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Both functions hold a reference to the map, not a copy, so later edits are seen. The pointers
// handed out refer to map entries and stay valid until the entry is erased.
ParameterLookup MakeParameterLookup(const ParameterMap& parameters) {
    ParameterLookup lookup;
    lookup.parameterById = [&parameters](int id) -> const Parameter* {
        const auto it = parameters.find(id);
        return it == parameters.end() ? nullptr : &it->second;
    };
    // Compares exactly, unlike FindParameterByName, which ignores letter case.
    lookup.idByName = [&parameters](std::string_view name) -> int {
        for (const auto& [id, p] : parameters)
            if (p.name == name) return id;
        return -1;
    };
    return lookup;
}

// Each turn checks existence, then kind, then repetition, before following the link. With links 4
// to 7 and 7 to 4, the third turn meets 4 again and reports a cycle instead of looping forever.
bool ResolveCoordinateArray(int id, const ParameterLookup& lookup, const std::vector<double>*& points,
                            std::string& error) {
    std::set<int> visited;
    for (;;) {
        const Parameter* p = lookup.parameterById ? lookup.parameterById(id) : nullptr;
        if (!p) {
            error = "parameter #" + std::to_string(id) + " does not exist";
            return false;
        }
        if (p->kind != Parameter::CoordinateArray) {
            error = "'" + p->name + "' is not a coordinate array";
            return false;
        }
        if (!visited.insert(id).second) {
            error = "'" + p->name + "' is part of a link cycle";
            return false;
        }
        if (p->link == -1) {
            // Points into the parameter record, so the caller must copy the list or finish with it
            // before the parameter changes or goes away.
            points = &p->points;
            return true;
        }
        id = p->link;
    }
}

std::vector<int> CollectFormulaReferences(std::string_view storedFormula) {
    std::vector<Token> tokens;
    std::string error;
    std::vector<int> ids;
    if (!TokenizeFormula(storedFormula, FormulaMode::ById, tokens, error)) return ids;
    // The set only filters repeats, while the vector keeps the order: "{#5}+{#2}*{#5}" gives 5, 2.
    std::set<int> seen;
    for (const Token& token : tokens)
        if (token.kind == Token::Parameter && seen.insert(token.parameterId).second) ids.push_back(token.parameterId);
    return ids;
}

int SingleParameterReference(std::string_view storedFormula) {
    std::vector<Token> tokens;
    std::string error;
    if (!TokenizeFormula(storedFormula, FormulaMode::ById, tokens, error)) return -1;
    return tokens.size() == 1 && tokens[0].kind == Token::Parameter ? tokens[0].parameterId : -1;
}

// Depth-first search with its own stack, so long chains do not deepen the call stack. The visited
// set makes it end on cyclic references too.
bool FormulaDependsOn(int a, int b, const ParameterLookup& lookup) {
    std::vector<int> stack{a};
    std::set<int> visited;
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        // Tested before the lookup, so an id that no longer exists is still found when something
        // refers to it.
        if (id == b) return true;
        if (!visited.insert(id).second) continue;
        const Parameter* p = lookup.parameterById ? lookup.parameterById(id) : nullptr;
        if (!p) continue;
        if (p->kind == Parameter::Formula) {
            for (int ref : CollectFormulaReferences(p->formula)) stack.push_back(ref);
        } else if (p->kind == Parameter::CoordinateArray && p->link != -1) {
            stack.push_back(p->link);
        }
    }
    return false;
}

bool ValidateParameterName(std::string_view name, std::string& error) {
    // Must come first: front() and back() below are undefined on an empty name.
    if (name.empty()) {
        error = "The name cannot be empty.";
        return false;
    }
    if (name.find_first_of("{}") != std::string_view::npos) {
        error = "The name cannot contain '{' or '}'.";
        return false;
    }
    if (IsCSpace(name.front()) || IsCSpace(name.back())) {
        error = "The name cannot start or end with a blank.";
        return false;
    }
    for (char c : name) {
        // Without the cast, UTF-8 bytes from 128 up would be negative where char is signed and
        // would be rejected as control characters.
        if (static_cast<unsigned char>(c) < 32) {
            error = "The name cannot contain control characters.";
            return false;
        }
    }
    return true;
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

int FindParameterByName(const ParameterMap& parameters, std::string_view name) {
    for (const auto& [id, p] : parameters)
        if (NamesEqualIgnoringCase(p.name, name)) return id;
    return -1;
}

const char* ParameterNamePrefix(int kind) {
    switch (kind) {
    case Parameter::Integer:
        return "int_";
    case Parameter::Float:
        return "float_";
    case Parameter::Formula:
        return "formula_";
    default:
        return "coord_array_";
    }
}

// Gaps are filled: with int_1 and int_3 present the result is int_2. A parameter named INT_1 also
// blocks int_1.
std::string NewParameterName(const ParameterMap& parameters, int kind) {
    const std::string prefix = ParameterNamePrefix(kind);
    // At most parameters.size() numbers are taken, so the search ends by then.
    for (std::size_t n = 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (FindParameterByName(parameters, name) < 0) return name;
    }
}

// Works in two passes so that a made-up name cannot take a valid one belonging to a later id. With
// 1 "a", 2 "A" and 3 "a_2", the first pass keeps "a" and "a_2"; the second finds "A" and "A_2"
// taken and names id 2 "A_3".
std::vector<std::string> RepairParameterNames(ParameterMap& parameters) {
    auto fold = [](std::string_view name) {
        std::string folded(name);
        for (char& c : folded) c = FoldAscii(c);
        return folded;
    };
    std::unordered_set<std::string> taken;
    std::vector<int> toRepair;
    std::string error;
    for (const auto& [id, p] : parameters) {
        // An invalid name fails before the insert, so it does not reserve its folded form.
        if (ValidateParameterName(p.name, error) && taken.insert(fold(p.name)).second) continue;
        toRepair.push_back(id);
    }

    std::vector<std::string> messages;
    for (int id : toRepair) {
        Parameter& p = parameters.at(id);
        std::string reason;
        // A valid name can be in the repair list only because its folded form was already taken.
        if (ValidateParameterName(p.name, error))
            reason = "another parameter has that name (letter case is ignored)";
        else
            reason = error;
        std::string base;
        std::string_view rest = p.name;
        while (!rest.empty() && IsCSpace(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && IsCSpace(rest.back())) rest.remove_suffix(1);
        // Trimming came first, so blanks at the ends vanish while inner control characters become
        // '_': " a{b} " turns into "a_b_".
        for (char c : rest) base.push_back(c == '{' || c == '}' || static_cast<unsigned char>(c) < 32 ? '_' : c);
        std::string candidate;
        if (base.empty()) {
            const std::string prefix = ParameterNamePrefix(p.kind);
            // The empty test lets the first turn through without entering an empty string in
            // taken. From then on insert both tests the candidate and claims it.
            for (int n = 1; candidate.empty() || !taken.insert(fold(candidate)).second; ++n)
                candidate = prefix + std::to_string(n);
        } else {
            candidate = base;
            for (int n = 2; !taken.insert(fold(candidate)).second; ++n) candidate = base + "_" + std::to_string(n);
        }
        // Built before the move below, while p.name still holds the old name and candidate the new
        // one.
        messages.push_back("Parameter '" + p.name + "' (id " + std::to_string(id) + ") is renamed to '" + candidate +
                           "': " + reason);
        p.name = std::move(candidate);
    }
    return messages;
}
