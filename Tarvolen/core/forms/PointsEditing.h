// What the points editor decides without windows: the text of a cell, the
// commit of a typed text (a number, or "=" and a formula when the owner gives
// formula support), rows added and deleted, and the message of a formula that
// fails. The editor never owns the points: every function works on the
// owner's lists.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the owner gives for formula cells. texts may be null (no formula cell
// at all); display turns a stored formula into its shown text (empty: shown
// as stored); evaluate turns the typed text after "=" into the stored formula
// and its value, or fails with an error text.
struct PointFormulas {
    std::vector<std::string>* texts = nullptr;
    std::function<std::string(const std::string&)> display;
    std::function<bool(const std::string& typed, std::string& stored, double& value, std::string& error)> evaluate;
};

// The stored formula of cell (row, column), empty for a plain number.
const std::string& PointCellFormula(const std::vector<std::string>* texts, std::size_t row, int column);

// "%.10g" of the value; a formula cell shows its display text, " = " and the
// number. Empty when the cell lies outside the list.
std::string PointCellText(const std::vector<double>& points, const PointFormulas& formulas, std::size_t row,
                          int column);

// The text an editor opened on the cell starts with: "=" and the display text
// for a formula cell; empty (keep the grid's text) otherwise.
std::string PointCellEditText(const PointFormulas& formulas, std::size_t row, int column);

enum class PointEdit {
    Ignored,        // outside the list: nothing to show again
    Reverted,       // not a number: the cell shows the data again, nothing reported
    Unchanged,      // the same number again: stored, no change reported
    Changed,        // stored; the owner's change function runs
    FormulaFailed,  // the cell shows the data again; error holds the "Formula" box text
};

// Commits a typed text (stripped of white space at both ends). A number must
// be the whole text and finite. A formula ("=" first, only with formula
// support) is evaluated; on failure error is PointFormulaError's text.
PointEdit CommitPointCell(std::vector<double>& points, const PointFormulas& formulas, std::size_t row, int column,
                          std::string_view typed, std::string& error);

// "%c of point %d: %s" with X, Y or Z, the point number from 1 and the error.
std::string PointFormulaError(int column, std::size_t row, const std::string& error);

// Adds a row after cursorRow (a copy of that point, as plain numbers) or, when
// cursorRow is not a point, appends (0, 0, 0). Returns the new row's index.
std::size_t AddPointRow(std::vector<double>& points, std::vector<std::string>* texts, long cursorRow);

// Deletes the given rows (any order, repetitions allowed). False when none of
// them was a point.
bool DeletePointRows(std::vector<double>& points, std::vector<std::string>* texts, std::vector<long> rows);
