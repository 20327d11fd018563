/*
 * Turns lines of text into a flat list of doubles and back. Each line goes through ReadRow, lines
 * that are not rows drop out silently, and the kept rows are put in order through pointers before
 * they are copied out. The caller's vector is changed only in that last copy, after the checks
 * that can fail. Writing builds the whole text first and then swaps it in with a rename.
 */
#include "formulas/PointFiles.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/NumberText.h"

namespace {

struct Row {
    double v[3] = {0.0, 0.0, 0.0};
    int count = 0;
};

bool IsSeparator(char c) { return c == '\t' || c == '\r' || c == ' ' || c == ',' || c == ';'; }

// The row of one line: true when every token is a number and there are two or
// three of them.
bool ReadRow(std::string_view line, Row& row) {
    row = Row{};
    std::size_t i = 0;
    int tokens = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t end = i;
        while (end < line.size() && !IsSeparator(line[end])) ++end;
        const std::string_view token = line.substr(i, end - i);
        double value = 0.0;
        // The number has to cover the whole token, so a token such as 12abc turns the entire line
        // into a skipped one.
        if (ReadCDouble(token, value) != token.size()) return false;
        // A fourth number is counted but not stored: the array is not overrun, and the count of 4
        // then refuses the line.
        if (tokens < 3) row.v[tokens] = value;
        ++tokens;
        i = end;
    }
    row.count = tokens;
    return tokens == 2 || tokens == 3;
}

// Infinity would pass this test too, so it relies on ReadPointsStream having refused non-finite
// values first.
bool IsLednicerCount(double v) { return v >= 2.0 && v == std::floor(v); }

}  // namespace

bool ReadPointsStream(std::istream& in, std::vector<double>& points, std::string& error) {
    std::vector<Row> rows;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        Row row;
        if (!ReadRow(line, row)) continue;
        for (int k = 0; k < row.count; ++k) {
            if (!std::isfinite(row.v[k])) {
                error = "Line " + std::to_string(lineNumber) + " holds a value that is not a finite number";
                return false;
            }
        }
        rows.push_back(row);
    }
    if (rows.size() < 2) {
        error = "The file has fewer than two x,y[,z] rows";
        return false;
    }

    // The pointers stay valid because rows no longer grows from here on.
    std::vector<const Row*> ordered;
    ordered.reserve(rows.size());
    const Row& first = rows.front();
    const bool lednicer = first.count == 2 && IsLednicerCount(first.v[0]) && IsLednicerCount(first.v[1]) &&
                          static_cast<double>(rows.size()) == first.v[0] + first.v[1] + 1.0;
    if (lednicer) {
        // The counts are exact whole numbers whose sum is below the row count.
        const auto upper = static_cast<std::size_t>(first.v[0]);
        const auto lower = static_cast<std::size_t>(first.v[1]);
        // With counts 3 and 3 there are 7 rows: this pushes rows 3, 2, 1 and the next loop rows 4,
        // 5, 6. Stopping at 1 leaves out the count row and keeps the unsigned k from wrapping.
        for (std::size_t k = upper; k >= 1; --k) ordered.push_back(&rows[k]);
        for (std::size_t k = 0; k < lower; ++k) {
            const Row& r = rows[1 + upper + k];
            if (k == 0 && r.v[0] == rows[1].v[0] && r.v[1] == rows[1].v[1]) continue;  // leading edge twice
            ordered.push_back(&r);
        }
    } else {
        for (const Row& r : rows) ordered.push_back(&r);
    }

    points.clear();
    points.reserve(ordered.size() * 3);
    for (const Row* r : ordered) points.insert(points.end(), {r->v[0], r->v[1], r->count == 3 ? r->v[2] : 0.0});
    return true;
}

bool ReadPointsFile(const std::string& path, std::vector<double>& points, std::string& error) {
    std::ifstream in(path);
    if (!in.is_open()) {
        error = "Cannot open file";
        return false;
    }
    return ReadPointsStream(in, points, error);
}

std::string PointsToCsv(const std::vector<double>& points) {
    std::string text = "x,y,z\n";
    // Adding 2 to i, rather than subtracting it from the size, keeps an empty list from wrapping
    // around.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        text += FormatRoundTrip(points[i]) + "," + FormatRoundTrip(points[i + 1]) + "," +
                FormatRoundTrip(points[i + 2]) + "\n";
    return text;
}

bool WritePointsCsv(const std::string& path, const std::vector<double>& points, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".saving";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc);
        if (out.is_open()) {
            out << PointsToCsv(points);
            // Closing flushes the buffered text, so a write that fails only at this point still
            // shows in fail().
            out.close();
            ok = !out.fail();
        }
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok) {
        // The outcome is already settled in ok, so a failed removal changes nothing.
        fs::remove(temporary, ec);
        error = "Cannot write file.";
    }
    return ok;
}
