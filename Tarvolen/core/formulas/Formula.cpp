/*
 * Turns formula text into a number and converts between the form shown to users, with parameter
 * names in braces, and the stored form, with ids. TokenizeFormula cuts the text into tokens,
 * Parser builds a tree from them and EvaluateFormulaNode walks the tree. A parameter node leads to
 * EvaluateParameter, which may start the same path again for that parameter's own formula.
 * Recursion is held by a nesting limit while parsing and by a depth count for each thread while
 * evaluating, and a set of ids under evaluation finds cycles. The two text forms are converted
 * from tokens, not from the tree, so parentheses stay as typed.
 */
#include "formulas/Formula.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/NumberText.h"

// An argument count of -1 means one or more. Names are in lower case because the tokenizer lowers
// what was typed. A function added here also needs a branch in ApplyFunction, whose last else
// computes max for whatever is left.
const std::array<FormulaFunction, 10> FormulaFunctionTable = {{
    {"sqrt", 1},
    {"sin", 1},
    {"cos", 1},
    {"tan", 1},
    {"abs", 1},
    {"round", 1},
    {"floor", 1},
    {"ceil", 1},
    {"min", -1},
    {"max", -1},
}};

namespace {

const char* const kTooDeeplyNested = "formula is nested too deeply";
const char* const kTooDeepEvaluation = "formulas refer to each other too deeply";

// Plain range tests, so the answer does not depend on the locale, and a negative char is simply no
// digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // C0 and C1 could only start overlong forms, and F5 upward would lie beyond the last Unicode
    // character, so these bytes start no sequence.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    // A sequence cut off by the end of the text is not valid: E2 82 AC has length 3, but E2 82 at
    // the end gives 0.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (c < 0x80 || c > 0xBF) return 0;
    }
    return length;
}

// The character at text[i] as it is shown in a message, and how many bytes it
// takes. A multi-byte UTF-8 character is shown whole, so that the message stays
// valid UTF-8; a byte that is not printable ASCII and starts no valid sequence
// is shown as \xNN.
std::string CharacterForMessage(std::string_view text, std::size_t i, std::size_t& length) {
    // Through unsigned char, because a negative char would make the shift and the table index
    // below negative.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
        length = 1;
        return std::string(1, static_cast<char>(c));
    }
    length = Utf8SequenceLength(text, i);
    if (length > 0) return std::string(text.substr(i, length));
    length = 1;
    static const char hex[] = "0123456789ABCDEF";
    // The high four bits and then the low four: a lone byte E9 becomes \xE9.
    return std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
}

// The stored form of a reference: "#" and the decimal digits of an id that fits
// int32, nothing else.
bool ReadStoredReference(std::string_view content, int& id) {
    // At least one digit must follow the "#", so "#" alone is refused.
    if (content.size() < 2 || content[0] != '#') return false;
    std::int64_t v = 0;
    for (std::size_t k = 1; k < content.size(); ++k) {
        if (!IsDigit(content[k])) return false;
        v = v * 10 + (content[k] - '0');
        // Testing after each digit keeps v far below the 64-bit limit however many digits follow.
        // Leading zeros pass: "#007" is id 7.
        if (v > 2147483647) return false;
    }
    id = static_cast<int>(v);
    return true;
}

// Blanks inside a name stay, so "{ a b }" names the parameter "a b".
std::string_view TrimBlanksAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The pointer leads into the constant table, so it stays valid after the call.
const FormulaFunction* FindFunction(std::string_view name) {
    for (const FormulaFunction& f : FormulaFunctionTable)
        if (name == f.name) return &f;
    return nullptr;
}

// Recursive-descent parser over a token list. Every recursion passes through
// Unary, whose depth is bounded, and every node records the height of its
// subtree, so that neither the parser nor the later evaluation and destruction
// of the tree can exhaust the stack.
class Parser {
public:
    // Both arguments are kept by reference and must outlive the parser.
    Parser(const std::vector<Token>& tokens, std::string& error) : t_(tokens), error_(error) {}

    // Tokens left over after a complete sum are an error: "2 3" reads 2 and then reports
    // "unexpected '3'".
    bool Formula(FormulaNode& root) {
        int height = 0;
        if (!Sum(root, height)) return false;
        if (pos_ < t_.size()) return Fail("unexpected '" + Shown(t_[pos_]) + "'");
        return true;
    }

private:
    // Returns false, so a caller can report and leave in one statement.
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // A parameter token read from the stored form has an id but no text, so a fixed placeholder
    // stands in the message.
    static std::string Shown(const Token& token) {
        return token.kind == Token::Parameter ? std::string("{...}") : token.text;
    }

    // Tests for the end of the list first, so the parsing methods can ask at any position.
    bool AtOperator(const char* ops) const {
        return pos_ < t_.size() && t_[pos_].kind == Token::Operator && t_[pos_].text.size() == 1 &&
               std::string_view(ops).find(t_[pos_].text[0]) != std::string_view::npos;
    }

    bool Combine(FormulaNode& left, int& height, char op, FormulaNode&& right, int rightHeight) {
        FormulaNode node;
        node.kind = FormulaNode::Binary;
        node.op = op;
        node.children.reserve(2);
        // left must be moved into the node before it is overwritten with that node two lines
        // below; the other order would lose the operand.
        node.children.push_back(std::move(left));
        node.children.push_back(std::move(right));
        left = std::move(node);
        height = 1 + std::max(height, rightHeight);
        if (height > MaxFormulaNesting) return Fail(kTooDeeplyNested);
        return true;
    }

    // A run of operands joined by operators of ops ("+-" or "*/"), each operand
    // read by operand(node, height). One operand gives that operand's node;
    // more give one flat Chain node, whose height is one above its tallest
    // operand, whatever the length of the run.
    template <class Operand>
    bool Run(FormulaNode& out, int& height, const char* ops, Operand&& operand) {
        if (!operand(out, height)) return false;
        if (!AtOperator(ops)) return true;
        FormulaNode chain;
        chain.kind = FormulaNode::Chain;
        // From here on the chain has one more child than operators; the loop adds one of each, and
        // EvaluateFormulaNode checks for this.
        chain.children.push_back(std::move(out));
        int tallest = height;
        while (AtOperator(ops)) {
            // "8-3-2" becomes the children 8, 3, 2 with two minus signs, one level above its
            // operands. A tree of pairs would grow a level with each operator, so a long sum would
            // hit the nesting limit.
            chain.ops.push_back(t_[pos_++].text[0]);
            FormulaNode next;
            int nextHeight = 0;
            if (!operand(next, nextHeight)) return false;
            chain.children.push_back(std::move(next));
            tallest = std::max(tallest, nextHeight);
        }
        out = std::move(chain);
        height = tallest + 1;
        if (height > MaxFormulaNesting) return Fail(kTooDeeplyNested);
        return true;
    }

    // Precedence comes from who calls whom: a sum is made of products and a product of signed
    // powers, so "1+2*3" puts the product below the sum.
    bool Sum(FormulaNode& out, int& height) {
        return Run(out, height, "+-", [this](FormulaNode& node, int& h) { return Product(node, h); });
    }

    bool Product(FormulaNode& out, int& height) {
        return Run(out, height, "*/", [this](FormulaNode& node, int& h) { return Unary(node, h); });
    }

    bool Unary(FormulaNode& out, int& height) {
        // Counts the Unary calls now open and takes the count back on each way out, failures
        // included.
        struct DepthGuard {
            int& depth;
            explicit DepthGuard(int& d) : depth(++d) {}
            ~DepthGuard() { --depth; }
        } guard(depth_);
        if (depth_ > MaxFormulaNesting) return Fail(kTooDeeplyNested);

        while (AtOperator("+")) ++pos_;
        // The sign is taken before the power is read, so "-2^2" is -(2^2) = -4. Plus signs just
        // skipped leave no node.
        if (AtOperator("-")) {
            ++pos_;
            FormulaNode operand;
            int operandHeight = 0;
            // Calls itself instead of Power, so that further signs, as in "--2" or "-+2", are read
            // too.
            if (!Unary(operand, operandHeight)) return false;
            out = FormulaNode{};
            out.kind = FormulaNode::Negation;
            out.children.push_back(std::move(operand));
            height = operandHeight + 1;
            if (height > MaxFormulaNesting) return Fail(kTooDeeplyNested);
            return true;
        }
        return Power(out, height);
    }

    bool Power(FormulaNode& out, int& height) {
        if (!Primary(out, height)) return false;
        if (AtOperator("^")) {
            ++pos_;
            FormulaNode exponent;
            int exponentHeight = 0;
            // Reading the exponent with Unary allows a sign, as in "2^-1", and makes powers group
            // from the right: "2^3^2" is 2^9 = 512. The exponent takes in any further "^" itself,
            // which is why one test is enough here and no loop is needed.
            if (!Unary(exponent, exponentHeight) || !Combine(out, height, '^', std::move(exponent), exponentHeight))
                return false;
        }
        return true;
    }

    bool Primary(FormulaNode& out, int& height) {
        if (pos_ >= t_.size()) return Fail("unexpected end of formula");
        const Token& token = t_[pos_];
        out = FormulaNode{};
        // A single operand has height 1; a call or a bracketed sum replaces this below.
        height = 1;
        switch (token.kind) {
        case Token::Number:
            ++pos_;
            out.kind = FormulaNode::Number;
            out.value = token.value;
            return true;
        case Token::Parameter:
            ++pos_;
            out.kind = FormulaNode::Parameter;
            out.parameterId = token.parameterId;
            return true;
        case Token::Name:
            ++pos_;
            // pi is tested before the function table and takes no parentheses. "PI" works too,
            // since the tokenizer lowers names.
            if (token.text == "pi") {
                out.kind = FormulaNode::Pi;
                return true;
            }
            return Call(token.text, out, height);
        case Token::Open: {
            ++pos_;
            // Parentheses add no node of their own: the inner sum becomes this operand. Their
            // nesting is still limited, because the inner sum passes through Unary.
            if (!Sum(out, height)) return false;
            if (pos_ >= t_.size() || t_[pos_].kind != Token::Close) return Fail("missing ')'");
            ++pos_;
            return true;
        }
        // Reached when an operand is due but a closing parenthesis, a comma or one of "*", "/" and
        // "^" stands there, as in "2*)".
        default:
            return Fail("unexpected '" + Shown(token) + "'");
        }
    }

    bool Call(const std::string& name, FormulaNode& out, int& height) {
        // A bare word that is neither pi nor a function is most likely a parameter typed without
        // braces, so typing "width*2" gets the hint {width}.
        const FormulaFunction* function = FindFunction(name);
        if (!function)
            return Fail("unknown name '" + name + "' (parameters are written in braces, e.g. {" + name + "})");
        if (pos_ >= t_.size() || t_[pos_].kind != Token::Open) return Fail("missing '(' after " + name);
        ++pos_;
        out.kind = FormulaNode::Function;
        out.functionName = name;
        int maxArgumentHeight = 0;
        for (;;) {
            FormulaNode argument;
            int argumentHeight = 0;
            // An argument is read before any ")" is looked for, so "sin()" fails with "unexpected
            // ')'" and a call that parses has at least one argument.
            if (!Sum(argument, argumentHeight)) return false;
            out.children.push_back(std::move(argument));
            maxArgumentHeight = std::max(maxArgumentHeight, argumentHeight);
            if (pos_ < t_.size() && t_[pos_].kind == Token::Comma) {
                ++pos_;
                continue;
            }
            if (pos_ < t_.size() && t_[pos_].kind == Token::Close) {
                ++pos_;
                break;
            }
            return Fail("missing ')' after the arguments of " + name);
        }
        // The count is checked once the whole list is read, so "sqrt(1, 2)" reports the wrong
        // count and not a missing parenthesis. min and max accept a single argument.
        if (function->argumentCount != -1 &&
            static_cast<std::size_t>(function->argumentCount) != out.children.size())
            return Fail(name + " takes " + std::to_string(function->argumentCount) + " argument(s)");
        height = 1 + maxArgumentHeight;
        if (height > MaxFormulaNesting) return Fail(kTooDeeplyNested);
        return true;
    }

    const std::vector<Token>& t_;
    std::string& error_;
    // Index of the next unread token. It moves only forward, as the grammar needs no step back.
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Depth of the evaluation under way on this thread, counting formula nodes and
// parameters along chains of formula parameters. Restored on every return.
thread_local int evaluationDepth = 0;

// The constructor counts up even when the limit is passed, and the destructor always counts down,
// so the two stay balanced. The user must test ok before going deeper. A copy would count down
// twice, hence the deleted copy operations.
struct EvaluationDepthGuard {
    bool ok;
    EvaluationDepthGuard() : ok(++evaluationDepth <= MaxFormulaEvaluationDepth) {}
    ~EvaluationDepthGuard() { --evaluationDepth; }
    EvaluationDepthGuard(const EvaluationDepthGuard&) = delete;
    EvaluationDepthGuard& operator=(const EvaluationDepthGuard&) = delete;
};

// Turns overflow and undefined results into an error; value is written only when the result is
// finite.
bool CheckedResult(double result, double& value, std::string& error) {
    if (!std::isfinite(result)) {
        error = "result is not a finite number";
        return false;
    }
    value = result;
    return true;
}

bool ApplyFunction(const FormulaNode& node, const std::vector<double>& args, double& value, std::string& error) {
    const std::string& f = node.functionName;
    const FormulaFunction* function = FindFunction(f);
    if (!function || args.empty() ||
        (function->argumentCount != -1 && static_cast<std::size_t>(function->argumentCount) != args.size())) {
        // Only a tree built by hand can get here; ParseFormula never makes one.
        error = "malformed formula";
        return false;
    }
    const double x = args[0];
    double r = 0.0;
    if (f == "sqrt") {
        // Tested here for a clear message; otherwise the NaN would be reported merely as not
        // finite.
        if (x < 0.0) {
            error = "sqrt of a negative number";
            return false;
        }
        r = std::sqrt(x);
    } else if (f == "sin") {
        // Angles are in degrees while the standard functions take radians, so sin(30) is about
        // 0.5.
        r = std::sin(x * FormulaDegreesToRadians);
    } else if (f == "cos") {
        r = std::cos(x * FormulaDegreesToRadians);
    } else if (f == "tan") {
        // 90 degrees has no exact value in radians, so tan(90) gives a very large finite number
        // and not an error.
        r = std::tan(x * FormulaDegreesToRadians);
    } else if (f == "abs") {
        r = std::fabs(x);
    } else if (f == "round") {
        r = std::round(x);  // halves away from zero
    } else if (f == "floor") {
        r = std::floor(x);
    } else if (f == "ceil") {
        r = std::ceil(x);
    } else if (f == "min") {
        // The loop compares the first argument with itself once, which changes nothing and lets a
        // single argument be its own minimum.
        r = x;
        for (double a : args) r = std::min(r, a);
    } else {  // max
        r = x;
        for (double a : args) r = std::max(r, a);
    }
    return CheckedResult(r, value, error);
}

}  // namespace

bool TokenizeFormula(std::string_view text, FormulaMode mode, std::vector<Token>& tokens, std::string& error) {
    // The list is emptied first, so it can be reused. After a failure it may hold the tokens read
    // so far.
    tokens.clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (IsCSpace(c)) {
            ++i;
            continue;
        }
        // ".5" starts a number, but a "." without a digit after it falls through to the unexpected
        // characters. "5." is accepted as well.
        if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
            const std::size_t start = i;
            while (i < n && IsDigit(text[i])) ++i;
            if (i < n && text[i] == '.') {
                ++i;
                while (i < n && IsDigit(text[i])) ++i;
            }
            // The exponent counts only when it is complete.
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                // j looks ahead and i follows only when a digit is found. "2e+3" is one number,
                // while "2e" gives the number 2 and the name "e", which the parser then refuses.
                std::size_t j = i + 1;
                if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
                if (j < n && IsDigit(text[j])) {
                    while (j < n && IsDigit(text[j])) ++j;
                    i = j;
                }
            }
            Token token;
            token.kind = Token::Number;
            token.text = std::string(text.substr(start, i - start));
            ReadCDouble(token.text, token.value);  // too large: infinity
            tokens.push_back(std::move(token));
            continue;
        }
        if (c == '{') {
            // The first "}" ends the reference, so a parameter name that contains one cannot be
            // written in a formula.
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                error = "missing '}'";
                return false;
            }
            const std::string_view content = text.substr(i + 1, close - i - 1);
            Token token;
            token.kind = Token::Parameter;
            // The stored form fills parameterId and leaves the text empty. The typed form does the
            // reverse, and FormulaFromText looks the id up later.
            if (mode == FormulaMode::ById) {
                if (!ReadStoredReference(content, token.parameterId)) {
                    error = "invalid parameter reference {" + std::string(content) + "}";
                    return false;
                }
            } else {
                const std::string_view name = TrimBlanksAndTabs(content);
                if (name.empty()) {
                    error = "empty parameter name {}";
                    return false;
                }
                token.text = std::string(name);
            }
            tokens.push_back(std::move(token));
            i = close + 1;
            continue;
        }
        if (IsAsciiLetter(c) || c == '_') {
            Token token;
            token.kind = Token::Name;
            // Digits may follow the first character but not begin a name, as they were taken as a
            // number above. Lowering the letters makes "SQRT(4)" the same as "sqrt(4)".
            while (i < n && (IsAsciiLetter(text[i]) || IsDigit(text[i]) || text[i] == '_'))
                token.text.push_back(ToLowerAscii(text[i++]));
            tokens.push_back(std::move(token));
            continue;
        }
        Token token;
        switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
            token.kind = Token::Operator;
            break;
        case '(':
            token.kind = Token::Open;
            break;
        case ')':
            token.kind = Token::Close;
            break;
        case ',':
            token.kind = Token::Comma;
            break;
        // A closing brace that belongs to a reference was consumed together with its "{", so one
        // met here has no partner.
        case '}':
            error = "unexpected '}'";
            return false;
        default: {
            std::size_t length = 1;
            error = "unexpected character '" + CharacterForMessage(text, i, length) + "'";
            return false;
        }
        }
        // The single-character tokens share this ending; their text is the character itself, which
        // AtOperator reads.
        token.text = std::string(1, c);
        tokens.push_back(std::move(token));
        ++i;
    }
    // Also the result for a text of white space only.
    if (tokens.empty()) {
        error = "empty formula";
        return false;
    }
    return true;
}

bool ParseFormula(const std::vector<Token>& tokens, FormulaNode& root, std::string& error) {
    std::string message;
    // Parsed into a local tree, so root keeps its old content when the formula is wrong.
    FormulaNode tree;
    Parser parser(tokens, message);
    if (!parser.Formula(tree)) {
        error = std::move(message);
        return false;
    }
    root = std::move(tree);
    return true;
}

bool EvaluateFormulaNode(const FormulaNode& node, const ParameterLookup& lookup, std::set<int>& evaluating,
                         double& value, std::string& error) {
    // Each node on the way down counts one, and formulas of other parameters add to the same
    // count, so a long chain of parameters ends in an error before the stack runs out.
    EvaluationDepthGuard guard;
    if (!guard.ok) {
        error = kTooDeepEvaluation;
        return false;
    }
    switch (node.kind) {
    case FormulaNode::Number:
        value = node.value;
        return true;
    case FormulaNode::Pi:
        value = FormulaPi;
        return true;
    case FormulaNode::Parameter:
        return EvaluateParameter(node.parameterId, lookup, evaluating, value, error);
    case FormulaNode::Negation: {
        double operand = 0.0;
        // A node of the wrong shape leaves the switch and gets the "malformed formula" error at
        // the end. The parser does not build such nodes, but the function accepts any tree.
        if (node.children.size() != 1) break;
        if (!EvaluateFormulaNode(node.children[0], lookup, evaluating, operand, error)) return false;
        value = -operand;
        return true;
    }
    case FormulaNode::Binary: {
        // "^" is the one operator kept as a pair; the others lie in Chain nodes.
        if (node.children.size() != 2 || node.op != '^') break;
        double left = 0.0;
        double right = 0.0;
        if (!EvaluateFormulaNode(node.children[0], lookup, evaluating, left, error)) return false;
        if (!EvaluateFormulaNode(node.children[1], lookup, evaluating, right, error)) return false;
        // Catches powers without a finite real result: (-8)^(1/3) gives NaN and 0^-1 gives
        // infinity.
        return CheckedResult(std::pow(left, right), value, error);
    }
    case FormulaNode::Chain: {
        // Ensures that children[i + 1] below exists for each operator.
        if (node.children.empty() || node.ops.size() + 1 != node.children.size()) break;
        double result = 0.0;
        if (!EvaluateFormulaNode(node.children[0], lookup, evaluating, result, error)) return false;
        // Works from left to right: "8-3-2" goes 8, 5, 3 and "8/4*2" goes 8, 2, 4.
        for (std::size_t i = 0; i < node.ops.size(); ++i) {
            double operand = 0.0;
            if (!EvaluateFormulaNode(node.children[i + 1], lookup, evaluating, operand, error)) return false;
            double step = 0.0;
            switch (node.ops[i]) {
            case '+': step = result + operand; break;
            case '-': step = result - operand; break;
            case '*': step = result * operand; break;
            case '/':
                // Tested before dividing, for a message of its own; negative zero compares equal
                // and is caught too.
                if (operand == 0.0) {
                    error = "division by zero";
                    return false;
                }
                step = result / operand;
                break;
            default:
                error = "malformed formula";
                return false;
            }
            // Each step is checked, not just the end, so 1e308*10/10 fails at the multiplication
            // although the last division would bring it back into range.
            if (!CheckedResult(step, result, error)) return false;
        }
        value = result;
        return true;
    }
    case FormulaNode::Function: {
        std::vector<double> args;
        args.reserve(node.children.size());
        // Arguments are evaluated in order, and the first that fails ends the call with its own
        // message.
        for (const FormulaNode& child : node.children) {
            double a = 0.0;
            if (!EvaluateFormulaNode(child, lookup, evaluating, a, error)) return false;
            args.push_back(a);
        }
        return ApplyFunction(node, args, value, error);
    }
    default:
        break;
    }
    error = "malformed formula";
    return false;
}

bool EvaluateFormulaText(std::string_view storedFormula, const ParameterLookup& lookup, std::set<int>& evaluating,
                         double& value, std::string& error) {
    std::vector<Token> tokens;
    FormulaNode root;
    // The steps run in this order and stop at the first failure, whose message is the one in
    // error. The text is read anew on each evaluation; no tree is kept between calls.
    return TokenizeFormula(storedFormula, FormulaMode::ById, tokens, error) && ParseFormula(tokens, root, error) &&
           EvaluateFormulaNode(root, lookup, evaluating, value, error);
}

bool EvaluateParameter(int id, const ParameterLookup& lookup, std::set<int>& evaluating, double& value,
                       std::string& error) {
    // Counted in addition to the node that refers to the parameter: a formula that is just {#5},
    // with 5 an integer, reaches depth 2 from its root node.
    EvaluationDepthGuard guard;
    if (!guard.ok) {
        error = kTooDeepEvaluation;
        return false;
    }
    // A lookup without this function is treated like one that does not know the id.
    const Parameter* p = lookup.parameterById ? lookup.parameterById(id) : nullptr;
    if (!p) {
        error = "parameter #" + std::to_string(id) + " does not exist";
        return false;
    }
    switch (p->kind) {
    case Parameter::Integer:
        value = static_cast<double>(p->intValue);
        return true;
    case Parameter::Float:
        value = p->floatValue;
        return true;
    case Parameter::Formula: {
        // The set holds the formula parameters now being evaluated. If 1 refers to 2 and 2 back to
        // 1, the set is {1, 2} when 1 is asked for again, and the cycle is reported instead of
        // recursing on.
        if (evaluating.count(id)) {
            error = "'" + p->name + "' refers to itself (cycle)";
            return false;
        }
        evaluating.insert(id);
        double v = 0.0;
        // Kept apart from error, so its beginning can be examined below. If A uses B, B uses C and
        // C divides by zero, C produces "in 'C': division by zero", and B and A pass that on
        // unchanged.
        std::string e;
        const bool ok = EvaluateFormulaText(p->formula, lookup, evaluating, v, e);
        // Removed on success and on failure alike, so a formula may use the same parameter twice,
        // as in {#1} + {#1}, without this being taken for a cycle.
        evaluating.erase(id);
        if (ok) {
            value = v;
            return true;
        }
        // Name the innermost formula parameter once; never prefix a cycle.
        if (e.rfind("in '", 0) == 0 || e.find("(cycle)") != std::string::npos)
            error = std::move(e);
        else
            error = "in '" + p->name + "': " + e;
        return false;
    }
    default:
        error = "'" + p->name + "' is a coordinate array, not a number";
        return false;
    }
}

std::string TokensToText(const std::vector<Token>& tokens,
                         const std::function<std::string(const Token&)>& renderReference) {
    // Spacing is made uniform here: "2*-3" comes out as "2 * -3", and commas are followed by one
    // blank.
    std::string out;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        switch (token.kind) {
        case Token::Parameter:
            out += renderReference(token);
            break;
        case Token::Comma:
            out += ", ";
            break;
        case Token::Operator: {
            const bool sign = token.text == "+" || token.text == "-";
            // A plus or minus at the start, or after an operator, an opening parenthesis or a
            // comma, is a sign and is written without blanks. After an operand it joins two values
            // and gets them.
            const bool unaryPlace = k == 0 || tokens[k - 1].kind == Token::Operator ||
                                    tokens[k - 1].kind == Token::Open || tokens[k - 1].kind == Token::Comma;
            if (sign && unaryPlace)
                out += token.text;
            else
                out += " " + token.text + " ";
            break;
        }
        // No separator is needed: in a formula that parses, two numbers or names never stand side
        // by side.
        default:  // number, name, parentheses
            out += token.text;
            break;
        }
    }
    return out;
}

namespace Params {

bool FormulaFromText(std::string_view displayText, const ParameterLookup& lookup, int editedId,
                     std::string& stored, std::string& error) {
    std::vector<Token> tokens;
    if (!TokenizeFormula(displayText, FormulaMode::ByName, tokens, error)) return false;
    for (Token& token : tokens) {
        if (token.kind != Token::Parameter) continue;
        // Whatever id comes back is looked up again on the next line, so an id without a parameter
        // is reported as an unknown name.
        token.parameterId = lookup.idByName ? lookup.idByName(token.text) : -1;
        const Parameter* p = lookup.parameterById ? lookup.parameterById(token.parameterId) : nullptr;
        if (!p) {
            error = "unknown parameter {" + token.text + "}";
            return false;
        }
        if (p->kind == Parameter::CoordinateArray) {
            error = "{" + token.text + "} is a coordinate array, not a number";
            return false;
        }
        // Refuses a reference to the edited parameter itself or to one that leads back to it, so
        // the cycle is caught on entry and not first in evaluation. With editedId -1 the search
        // through the dependencies is skipped.
        if (token.parameterId == editedId ||
            (editedId != -1 && FormulaDependsOn(token.parameterId, editedId, lookup))) {
            error = "{" + token.text + "} depends on this formula (cycle)";
            return false;
        }
    }
    // The tree is needed only to prove the syntax and is then dropped. Parsing must come before
    // stored is written, so that a wrong formula leaves it untouched.
    FormulaNode root;
    if (!ParseFormula(tokens, root, error)) return false;
    // If Width has id 7, "{Width}*2" is stored as "{#7} * 2". Holding the id and not the name lets
    // the formula survive a renamed parameter.
    stored = TokensToText(tokens, [](const Token& t) { return "{#" + std::to_string(t.parameterId) + "}"; });
    return true;
}

std::string FormulaToText(std::string_view storedText, const ParameterLookup& lookup) {
    std::vector<Token> tokens;
    std::string error;
    // A text that cannot be cut into tokens is shown as it is stored, and the error is dropped.
    if (!TokenizeFormula(storedText, FormulaMode::ById, tokens, error)) return std::string(storedText);
    return TokensToText(tokens, [&lookup](const Token& t) {
        const Parameter* p = lookup.parameterById ? lookup.parameterById(t.parameterId) : nullptr;
        // A reference whose parameter is not found still shows its id, for example {?7}, so the
        // rest of the formula stays readable.
        return p ? "{" + p->name + "}" : "{?" + std::to_string(t.parameterId) + "}";
    });
}

}  // namespace Params
