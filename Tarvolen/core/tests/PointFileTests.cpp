// Point files: airfoil layouts, plain tables, what is skipped, and the CSV
// round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "formulas/PointFiles.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test a directory of its own, made before the test body and deleted after
// it. The checks that a file does not exist depend on this: a file left by an earlier test would
// make them fail.
class PointFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test's name
        // keeps the tests of one process apart.
        dir_ = fs::temp_directory_path() /
               ("tarvolen_points_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Removal is recursive because a test may leave a directory that still has entries, as
    // blocked.csv does.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // Binary mode passes CR, LF and byte-order marks through unchanged. The stream is a
        // temporary, so it is flushed and closed at the end of this statement, before the caller
        // opens the path.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Returns the exact bytes, without line-end translation; a file that cannot be opened gives an
    // empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
};

// One input file and its outcome. Points are flat x, y, z triples, with z = 0 for rows of two
// numbers. An empty error marks a row that must succeed.
struct ReadRow {
    std::string situation;
    std::string content;
    std::vector<double> points;  // expected; empty: the read fails with error
    std::string error;
};

}  // namespace

TEST_F(PointFileTest, ReadsAirfoilsAndTables) {
    // Three upper-surface rows, leading edge first. A Lednicer read reverses them and drops a
    // lower first point that repeats the leading edge: counts 3 and 3 give 3 + 3 - 1 = 5 points.
    // With a lower surface starting at 0.1 all six stay, and with only five rows after the counts,
    // "3. 3." itself becomes the point 3, 3, 0.
    const std::string lednicerUpper = "0 0\n0.5 0.06\n1 0\n";
    const std::vector<ReadRow> rows = {
        {"Selig: title, then x y pairs in file order", "NACA 0012\n1 0.1\n0.5 0.2\n0 0\n",
         {1, 0.1, 0, 0.5, 0.2, 0, 0, 0, 0}, ""},
        {"Lednicer: counts with decimal points, blank lines, leading edge twice",
         "Test foil\n3. 3.\n\n" + lednicerUpper + "\n0 0\n0.5 -0.06\n1 0\n",
         {1, 0, 0, 0.5, 0.06, 0, 0, 0, 0, 0.5, -0.06, 0, 1, 0, 0}, ""},
        {"Lednicer whose lower surface does not start at the leading edge keeps six points",
         "Test foil\n3. 3.\n\n" + lednicerUpper + "\n0.1 -0.01\n0.5 -0.06\n1 0\n",
         {1, 0, 0, 0.5, 0.06, 0, 0, 0, 0, 0.1, -0.01, 0, 0.5, -0.06, 0, 1, 0, 0}, ""},
        {"a count line that does not match the rows makes a plain table",
         "Test foil\n3. 3.\n" + lednicerUpper + "0 0\n0.5 -0.06\n",
         {3, 3, 0, 0, 0, 0, 0.5, 0.06, 0, 1, 0, 0, 0, 0, 0, 0.5, -0.06, 0}, ""},
        {"a Selig first point of whole coordinates >= 2 with a matching count is read as Lednicer",
         "2 2\n1 1\n2 2\n3 3\n4 4\n", {2, 2, 0, 1, 1, 0, 3, 3, 0, 4, 4, 0}, ""},
        {"counts below 2 or not whole never make a Lednicer file", "1 2\n5 5\n6 6\n7 7\n",
         {1, 2, 0, 5, 5, 0, 6, 6, 0, 7, 7, 0}, ""},
        {"CSV with header, rows of three and two numbers", "x,y,z\n1,2,3\n4,5\n", {1, 2, 3, 4, 5, 0}, ""},
        {"separators: semicolons, blanks, tabs, doubled commas; 4, 1 and word lines skipped",
         "1;2;3\n4 \t5\n6,,7,,8\n1 2 3 4\n9\n1 2 word\n", {1, 2, 3, 4, 5, 0, 6, 7, 8}, ""},
        {"CR LF line ends", "x,y\r\n1,2\r\n3,4\r\n", {1, 2, 0, 3, 4, 0}, ""},
        {"CR alone: one line, at most one row", "1 2\r3 4\r5 6\r", {}, "The file has fewer than two x,y[,z] rows"},
        {"a byte-order mark makes the first line non-numeric", "\xEF\xBB\xBF" "1 2\n3 4\n5 6\n",
         {3, 4, 0, 5, 6, 0}, ""},
        {"one row only", "title\n1 2\n", {}, "The file has fewer than two x,y[,z] rows"},
        {"empty file", "", {}, "The file has fewer than two x,y[,z] rows"},
        {"C notation: exponents, signs, hexadecimal; a last line without line end",
         "+1e-3 -2.5E2\n0x1.8p1 .5", {1e-3, -250, 0, 3, 0.5, 0}, ""},
        {"a row holding infinity is refused, not skipped", "1 2\n3 inf\n5 6\n", {},
         "Line 2 holds a value that is not a finite number"},
        {"a row holding NaN is refused", "1 2\n3 4\nnan 6 7\n", {}, "Line 3 holds a value that is not a finite number"},
        {"a number too large for a double is refused", "1 2\n1e999 4\n", {},
         "Line 2 holds a value that is not a finite number"},
        {"huge Lednicer counts are only compared, never used to size anything", "1e300 1e300\n1 2\n",
         {1e300, 1e300, 0, 1, 2, 0}, ""},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.situation);
        const std::string path = Write("in.dat", row.content);
        // The marker shows both outcomes: a successful read must replace it rather than append to
        // it, and a failed one must leave it.
        std::vector<double> points = {42.0};
        std::string error;
        const bool ok = ReadPointsFile(path, points, error);
        if (row.error.empty()) {
            ASSERT_TRUE(ok) << error;
            // Compared without tolerance, so each number must parse to the same double as the
            // literal in the table.
            EXPECT_EQ(points, row.points);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, row.error);
            EXPECT_EQ(points, std::vector<double>{42.0});  // untouched
        }
    }
    std::vector<double> points;
    std::string error;
    EXPECT_FALSE(ReadPointsFile((dir_ / "missing.dat").string(), points, error));
    EXPECT_EQ(error, "Cannot open file");
}

// Written lists read back bit for bit, with the fewest digits that do so.
TEST_F(PointFileTest, CsvRoundTripIsExact) {
    // Thirteen numbers make four whole points and one left over. Among them are a negative zero,
    // the largest and the smallest positive double, and 0.1 + 0.2, which needs 17 digits
    // (0.30000000000000004).
    const std::vector<double> points = {0.1,
                                        1.0 / 3.0,
                                        -0.0,
                                        1234567.0,
                                        3.141592653589793,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::denorm_min(),
                                        -2.2250738585072014e-308,
                                        123456789.12345679,
                                        0.1 + 0.2,
                                        1e21,
                                        -7.0,
                                        99.0};  // an incomplete last point is not written
    const std::string path = (dir_ / "out.csv").string();
    std::string error;
    ASSERT_TRUE(WritePointsCsv(path, points, error)) << error;
    const std::string text = Read(path);
    // The header takes characters 0 to 5 including its line end, so searching from 6 finds the end
    // of the first data row.
    EXPECT_EQ(text.substr(0, text.find('\n', 6) + 1), "x,y,z\n0.1,0.3333333333333333,-0\n");
    EXPECT_FALSE(fs::exists(path + ".saving"));

    std::vector<double> back;
    ASSERT_TRUE(ReadPointsFile(path, back, error)) << error;
    // Must stop the test on a mismatch, since the lines below read 12 doubles from back.
    ASSERT_EQ(back.size(), 12u);
    // Compares bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(back.data(), points.data(), 12 * sizeof(double)), 0);
    EXPECT_TRUE(std::signbit(back[2]));

    EXPECT_EQ(PointsToCsv({}), "x,y,z\n");
    // Two numbers are not a whole point, so only the header comes out.
    EXPECT_EQ(PointsToCsv({1, 2}), "x,y,z\n");
}

TEST_F(PointFileTest, FailedWriteKeepsTheEarlierFile) {
    std::string error;
    EXPECT_FALSE(WritePointsCsv((dir_ / "no_such_dir" / "out.csv").string(), {1, 2, 3}, error));
    EXPECT_EQ(error, "Cannot write file.");

    // The target is a directory: the finished temporary cannot replace it, and
    // is removed again.
    const fs::path blocked = dir_ / "blocked.csv";
    fs::create_directory(blocked);
    // An entry inside keeps the directory from being removed as an empty one; finding it
    // afterwards shows that the target was left alone.
    fs::create_directory(blocked / "keep");
    // Both failures give the same text, so without clearing, the message of the first call could
    // pass for that of the second.
    error.clear();
    EXPECT_FALSE(WritePointsCsv(blocked.string(), {1, 2, 3}, error));
    EXPECT_EQ(error, "Cannot write file.");
    EXPECT_TRUE(fs::is_directory(blocked / "keep"));
    EXPECT_FALSE(fs::exists(dir_ / "blocked.csv.saving"));

    // Overwriting an existing file replaces it whole.
    const std::string path = Write("old.csv", "x,y,z\n9,9,9\n8,8,8\n7,7,7\n");
    // The old file has 24 bytes and the new one 12, so writing over it in place without truncating
    // would leave old rows at the end.
    ASSERT_TRUE(WritePointsCsv(path, {1, 2, 3}, error));
    EXPECT_EQ(Read(path), "x,y,z\n1,2,3\n");
}
