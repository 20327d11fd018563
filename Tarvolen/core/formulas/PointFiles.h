// Point files: airfoil coordinate files (Selig and Lednicer layouts) and text
// tables of x, y[, z] rows are read; point lists are written as CSV.
//
// A point list is one flat list of doubles, x, y, z of each point in turn.
#pragma once

#include <istream>
#include <string>
#include <vector>

// Reads a point file. On success points is replaced by the points read (z = 0
// for rows of two numbers); on failure points is untouched and error holds the
// reason ("Cannot open file", "The file has fewer than two x,y[,z] rows", or a
// row holding a value that is not a finite number).
//
// Every line whose blank-, tab-, comma- or semicolon-separated tokens are all
// numbers in C notation and which holds two or three of them is a row; every
// other line (titles, headers, comments, blank lines) is skipped. When the first
// row holds the two whole counts U and L of a Lednicer file, both at least 2,
// and the file has U + L + 1 rows, the upper and lower surfaces are reordered
// into Selig order (trailing edge, upper surface, leading edge, lower surface),
// the repeated leading edge taken once.
bool ReadPointsFile(const std::string& path, std::vector<double>& points, std::string& error);

// The same reading from a stream.
bool ReadPointsStream(std::istream& in, std::vector<double>& points, std::string& error);

// The CSV text of a point list: the header "x,y,z", then one line per complete
// point (a trailing incomplete triple is left out). Each number is written with
// the fewest digits (at most 17 significant) that read back to exactly the same
// double, so a written list reads back unchanged.
std::string PointsToCsv(const std::vector<double>& points);

// Writes PointsToCsv to path. The text goes to a temporary file beside path that
// replaces path only once it is complete, so a failed write leaves any earlier
// file as it was. On failure error is "Cannot write file.".
bool WritePointsCsv(const std::string& path, const std::vector<double>& points, std::string& error);
