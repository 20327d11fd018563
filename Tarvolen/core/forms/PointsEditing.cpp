/*
 * Turns cells of a point grid into text and typed text back into data. Points lie in one flat list
 * of numbers, three to a point, and formula texts lie in a second list under the same index, 3 *
 * row + column. That second list may be absent or shorter; a missing or empty entry means a plain
 * number, and both showing and committing a cell ask PointCellFormula for it. Adding or deleting a
 * row has to shift both lists alike, or formulas would end up on other points.
 */
#include "forms/PointsEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/NumberText.h"

namespace {

// PointCellFormula returns a reference, so its "no formula" answer needs a string that outlives
// the call.
const std::string kEmpty;

// The column is tested before the cast, so a negative one never turns into a large index. With 6
// numbers, row 1 column 2 gives 5 and is inside; row 2 column 0 gives 6 and is not.
bool InList(const std::vector<double>& points, std::size_t row, int column) {
    return column >= 0 && column < 3 && 3 * row + static_cast<std::size_t>(column) < points.size();
}

std::string_view Strip(std::string_view text) {
    while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsCSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Shown(const PointFormulas& formulas, const std::string& stored) {
    return formulas.display ? formulas.display(stored) : stored;
}

}  // namespace

const std::string& PointCellFormula(const std::vector<std::string>* texts, std::size_t row, int column) {
    // A negative column wraps in this unsigned sum; the tests on column below come before g is
    // used as an index.
    const std::size_t g = 3 * row + static_cast<std::size_t>(column);
    return texts && column >= 0 && column < 3 && g < texts->size() ? (*texts)[g] : kEmpty;
}

std::string PointCellText(const std::vector<double>& points, const PointFormulas& formulas, std::size_t row,
                          int column) {
    if (!InList(points, row, column)) return {};
    char buffer[64];
    // Ten significant digits, so the text can be shorter than the stored value: 1234.56789012
    // shows as 1234.56789.
    std::snprintf(buffer, sizeof buffer, "%.10g", points[3 * row + static_cast<std::size_t>(column)]);
    std::string number = buffer;
    std::replace(number.begin(), number.end(), ',', '.');  // whatever the process locale
    const std::string& formula = PointCellFormula(formulas.texts, row, column);
    return formula.empty() ? number : Shown(formulas, formula) + " = " + number;
}

std::string PointCellEditText(const PointFormulas& formulas, std::size_t row, int column) {
    const std::string& formula = PointCellFormula(formulas.texts, row, column);
    return formula.empty() ? std::string() : "=" + Shown(formulas, formula);
}

std::string PointFormulaError(int column, std::size_t row, const std::string& error) {
    const char letter = column == 0 ? 'X' : column == 1 ? 'Y' : 'Z';
    return std::string(1, letter) + " of point " + std::to_string(row + 1) + ": " + error;
}

PointEdit CommitPointCell(std::vector<double>& points, const PointFormulas& formulas, std::size_t row, int column,
                          std::string_view typed, std::string& error) {
    if (!InList(points, row, column)) return PointEdit::Ignored;
    const std::size_t g = 3 * row + static_cast<std::size_t>(column);
    const std::string_view text = Strip(typed);
    // Without a formula list or an evaluator, a text with "=" goes on to the number reader below.
    if (formulas.texts && formulas.evaluate && !text.empty() && text.front() == '=') {
        std::string stored;
        std::string failure;
        double value = 0.0;
        // The evaluator fills locals, so a failure leaves both the number and the old formula of
        // the cell as they were.
        if (!formulas.evaluate(std::string(text.substr(1)), stored, value, failure)) {
            error = PointFormulaError(column, row, failure);
            return PointEdit::FormulaFailed;
        }
        // The list grows when a formula is first stored; the added entries are empty, which keeps
        // the other cells plain numbers and makes g a valid index.
        if (formulas.texts->size() < points.size()) formulas.texts->resize(points.size());
        (*formulas.texts)[g] = stored;
        points[g] = value;
        return PointEdit::Changed;
    }
    double value = 0.0;
    bool overflow = false;
    const std::size_t used = ReadCDouble(text, value, &overflow);
    // The number must use up the whole text: "1.5 mm" stops after 3 of 6 characters and is
    // refused.
    if (used == 0 || used != text.size() || overflow || !std::isfinite(value)) return PointEdit::Reverted;
    // A non-empty answer also proves that texts is not null and that g lies inside it, which the
    // next line relies on.
    const bool hadFormula = !PointCellFormula(formulas.texts, row, column).empty();
    if (hadFormula) (*formulas.texts)[g].clear();
    // Typing 6 over a formula whose value is 6 still counts as a change, because the formula is
    // lost.
    const bool changed = hadFormula || points[g] != value;
    points[g] = value;
    return changed ? PointEdit::Changed : PointEdit::Unchanged;
}

std::size_t AddPointRow(std::vector<double>& points, std::vector<std::string>* texts, long cursorRow) {
    const std::size_t n = points.size() / 3;
    std::size_t at = n;
    // The point is copied out first: the insert below may move the list's storage, and a vector
    // must not be given a range of its own elements to insert.
    double copy[3] = {0.0, 0.0, 0.0};
    if (cursorRow >= 0 && static_cast<std::size_t>(cursorRow) < n) {
        const std::size_t c = static_cast<std::size_t>(cursorRow);
        std::copy_n(points.begin() + static_cast<std::ptrdiff_t>(3 * c), 3, copy);
        at = c + 1;
    }
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(3 * at), copy, copy + 3);
    // A formula list that ends at or before the new row needs no entries, since missing ones
    // already read as plain numbers.
    if (texts && 3 * at < texts->size())
        texts->insert(texts->begin() + static_cast<std::ptrdiff_t>(3 * at), 3, std::string());
    return at;
}

bool DeletePointRows(std::vector<double>& points, std::vector<std::string>* texts, std::vector<long> rows) {
    // Highest row first, so that a deletion moves only rows already dealt with. Deleting 1 and
    // then 3 in rising order would take the old row 4. Sorting also puts repeats side by side for
    // unique; a repeat left in would delete the next point too.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool any = false;
    for (long r : rows) {
        if (r < 0) continue;
        const std::size_t first = 3 * static_cast<std::size_t>(r);
        if (first + 2 >= points.size()) continue;
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(first),
                     points.begin() + static_cast<std::ptrdiff_t>(first + 3));
        // The formula list may end before or inside this row, so the end of the erased range is
        // cut to its size.
        if (texts && first < texts->size())
            texts->erase(texts->begin() + static_cast<std::ptrdiff_t>(first),
                         texts->begin() + static_cast<std::ptrdiff_t>(std::min(first + 3, texts->size())));
        any = true;
    }
    return any;
}
