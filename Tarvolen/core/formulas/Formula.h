// The formula language: arithmetic over numbers, parameters, pi and ten
// functions.
//
// A formula has two forms. The display form, which the user reads and types,
// writes a parameter as its name in braces, {len}. The stored form, which the
// project keeps, writes it by id, {#7}, so renaming a parameter changes no stored
// formula. Params::FormulaFromText and Params::FormulaToText convert between them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formulas/Parameters.h"

// One lexical element of a formula.
struct Token {
    enum Kind : int { Number = 0, Parameter = 1, Name = 2, Operator = 3, Open = 4, Close = 5, Comma = 6 };

    int kind = Number;
    // Number: its characters as written; name: folded to lower case; operator,
    // parentheses, comma: the character; parameter reference: the trimmed name
    // (display form) or empty (stored form).
    std::string text;
    double value = 0.0;    // numbers only
    int parameterId = -1;  // parameter references: the id (stored form, or once resolved)
};

// A node of the syntax tree; a node owns its children.
struct FormulaNode {
    enum Kind : int { Number = 0, Parameter = 1, Pi = 2, Negation = 3, Binary = 4, Function = 5, Chain = 6 };

    int kind = Number;
    double value = 0.0;        // Number
    int parameterId = -1;      // Parameter
    char op = 0;               // Binary: '^' (a power; right-associative, so never a chain)
    // Chain: a run of left-associative operators of one precedence, "+-" or
    // "*/": ops[i] joins the value so far and children[i + 1]. Kept flat, so
    // that a long chain is one level of the tree, not one level per operator.
    std::string ops;
    std::string functionName;  // Function: lower case
    // Negation: operand; Binary: left, right; Chain: operands in order;
    // Function: arguments.
    std::vector<FormulaNode> children;
};

// How parameter references are written in the text being tokenized.
enum class FormulaMode { ByName, ById };

struct FormulaFunction {
    const char* name;
    std::int32_t argumentCount;  // -1: one or more
};

// sqrt, sin, cos, tan, abs, round, floor, ceil, min, max.
extern const std::array<FormulaFunction, 10> FormulaFunctionTable;

constexpr double FormulaPi = 3.141592653589793;
constexpr double FormulaDegreesToRadians = 0.017453292519943295;

// Deepest nesting a formula may have (parentheses, signs, powers, function
// calls). Deeper formulas are refused rather than risking the stack: they come
// only from pasted or corrupted text. A chain of additions or multiplications
// is one level however long it is.
constexpr int MaxFormulaNesting = 256;
// Deepest evaluation, counting the nodes of every formula along a chain of
// formula parameters that reference each other.
constexpr int MaxFormulaEvaluationDepth = 2000;

// Splits text into tokens (cleared first). On failure error holds the reason.
bool TokenizeFormula(std::string_view text, FormulaMode mode, std::vector<Token>& tokens, std::string& error);

// Builds the syntax tree of a token list.
bool ParseFormula(const std::vector<Token>& tokens, FormulaNode& root, std::string& error);

// Evaluates a syntax tree. evaluating: the formula parameters under evaluation
// (empty at top level).
bool EvaluateFormulaNode(const FormulaNode& node, const ParameterLookup& lookup, std::set<int>& evaluating,
                         double& value, std::string& error);

// Tokenizes a stored formula by id, parses and evaluates it; the error is that
// of the first stage that fails.
bool EvaluateFormulaText(std::string_view storedFormula, const ParameterLookup& lookup, std::set<int>& evaluating,
                         double& value, std::string& error);

// Writes a token list back as normalised text; renderReference writes one
// parameter-reference token.
std::string TokensToText(const std::vector<Token>& tokens,
                         const std::function<std::string(const Token&)>& renderReference);

namespace Params {

// Display form to stored form. editedId: the formula parameter being edited, or
// -1 for a formula that belongs to no parameter. References are checked (unknown
// name, coordinate array, cycle) before the syntax. stored is written only on
// success.
bool FormulaFromText(std::string_view displayText, const ParameterLookup& lookup, int editedId,
                     std::string& stored, std::string& error);

// Stored form to display form; a text that does not tokenize by id is returned
// unchanged. Unknown ids show as {?id}.
std::string FormulaToText(std::string_view storedText, const ParameterLookup& lookup);

}  // namespace Params
