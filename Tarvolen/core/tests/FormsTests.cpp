// The window-free logic of the table editors and the points editor: CSV
// import and export, cell edits, paging, new IDs, point rows and formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "TempDir.h"
#include "forms/ElementTableCsv.h"
#include "forms/HandleEditing.h"
#include "items/MeshOperations.h"
#include "forms/ParameterEditing.h"
#include "forms/PointsEditing.h"
#include "forms/SetEditing.h"
#include "forms/TableEditing.h"
#include "base/NumberText.h"

namespace {

// The set is moved into the returned lambda, so the predicate owns its IDs and stays valid after
// the caller's temporary is gone. The tests pass it wherever the editors ask whether a node ID
// exists.
NodeIdExists IdsIn(std::unordered_set<std::int32_t> ids) {
    return [ids = std::move(ids)](std::int32_t id) { return ids.count(id) > 0; };
}

TEST(NodeTableCsv, ReadsRowsSkipsDuplicatesShortLinesAndIdsThatAreNoNumbers) {
    std::istringstream in("ID,X,Y,Z\n1,0,0,0\n1,1,1,1\n2,a,2,2\n5,1.5\nx,1,2,3\n\n");
    std::vector<NodeRow> rows;
    TableImportReport report;
    ASSERT_TRUE(ReadNodeTableCsv(in, rows, report));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].x, 0.0);
    EXPECT_EQ(rows[1].y, 2.0);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"Line 6: the ID is not a whole number, line skipped.",
                                                         "Duplicate node ID 1 skipped during import."}));
}

TEST(NodeTableCsv, DuplicateWarningsStopAtTenWithACount) {
    std::string text = "ID,X,Y,Z\n7,0,0,0\n";
    // The first row takes ID 7, so these twelve are all duplicates. Ten are named one by one and
    // the eleventh entry sums up the remaining 12 - 10 = 2.
    for (int i = 0; i < 12; ++i) text += "7,1,1,1\n";
    std::istringstream in(text);
    std::vector<NodeRow> rows;
    TableImportReport report;
    ASSERT_TRUE(ReadNodeTableCsv(in, rows, report));
    ASSERT_EQ(report.warnings.size(), 11u);
    EXPECT_EQ(report.warnings[9], "Duplicate node ID 7 skipped during import.");
    EXPECT_EQ(report.warnings[10], "2 more duplicate node IDs not shown (12 total).");
}

TEST(NodeTableCsv, RoundTripKeepsEveryCoordinateExactly) {
    // These values break a writer with too few digits: six significant digits would turn 1234567
    // into 1.23457e+06, and 1.0 / 3.0 needs up to 17 digits to read back as the same double. That
    // is why the comparisons below use no tolerance.
    const std::vector<NodeRow> rows = {{1, 1234567.0, 0.1, -1e-300}, {2, 1.0 / 3.0, 2.718281828459045, 6.02e23}};
    std::istringstream in(NodeTableCsv(rows));
    std::vector<NodeRow> read;
    TableImportReport report;
    ASSERT_TRUE(ReadNodeTableCsv(in, read, report));
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].id, rows[i].id);
        EXPECT_EQ(read[i].x, rows[i].x);
        EXPECT_EQ(read[i].y, rows[i].y);
        EXPECT_EQ(read[i].z, rows[i].z);
    }
    EXPECT_TRUE(report.warnings.empty());
}

TEST(NodeTableCsv, NonFiniteCoordinatesAreRefused) {
    // 1e999 overflows a double, so it counts as non-finite just like a written inf or nan. Each
    // such row is dropped with its own warning, whereas a coordinate that is plain text, such as
    // "a", is read as 0 and keeps its row.
    std::istringstream in("ID,X,Y,Z\n1,inf,0,0\n2,0,nan,0\n3,0,0,1e999\n4,1,2,3\n");
    std::vector<NodeRow> rows;
    TableImportReport report;
    ASSERT_TRUE(ReadNodeTableCsv(in, rows, report));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 4);
    EXPECT_EQ(report.warnings.size(), 3u);
}

TEST(TableCsvFiles, AFileWithoutRowsOrThatCannotBeOpenedFailsAndTheCallerKeepsItsTable) {
    TempDir dir;
    const std::string headerOnly = (dir / "header.csv");
    // The stream is a temporary that closes at the end of this statement, so the header is on disk
    // before the import opens the file.
    std::ofstream(headerOnly) << "ID,X,Y,Z\n";
    std::vector<NodeRow> table = {{1, 1, 2, 3}};
    const auto importInto = [&](const std::string& path, TableImportReport& report) {
        // Rows go into a local vector and replace the table only after the whole read has
        // succeeded. Reading straight into the table would lose its row when an import fails.
        std::vector<NodeRow> read;
        if (!ReadTableCsvFile(path, [&](std::istream& in) { return ReadNodeTableCsv(in, read, report); }, report))
            return false;
        table = std::move(read);
        return true;
    };
    TableImportReport report;
    EXPECT_FALSE(importInto(headerOnly, report));
    EXPECT_EQ(report.error, "The file holds no row the table can take.");
    TableImportReport missing;
    EXPECT_FALSE(importInto((dir / "missing.csv"), missing));
    EXPECT_NE(missing.error.find("Cannot open file"), std::string::npos);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].z, 3.0);
}

TEST(TableCsvFiles, AWriteThatFailsIsReportedAndLeavesTheOldFile) {
    TempDir dir;
    std::string error;
    // The parent folders do not exist, so the write has to fail with a message instead of creating
    // them.
    EXPECT_FALSE(WriteTableCsvFile((dir / "no/such/dir.csv"), "x\n", error));
    EXPECT_NE(error.find("Cannot write file"), std::string::npos);

    const std::string path = (dir / "t.csv");
    ASSERT_TRUE(WriteTableCsvFile(path, NodeTableCsv({{3, 0.5, 0, 0}}), error));
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "ID,X,Y,Z\n3,0.5,0,0\n");
    // No sibling file with the .saving suffix may remain once a write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
}

TEST(ElementTableCsv, LineAndSurfaceRowsKeepNodeIdsAndDropUnknownNodes) {
    const NodeIdExists mesh = IdsIn({100, 101, 102, 103});
    // The empty N1 of element 3 is read as -1 and then fails the node check like any unknown ID,
    // which is why its message names node -1.
    std::istringstream lines("ID,N1,N2\n1,100,101\n2,100,999\n2,101,102\n3,,100\n");
    std::vector<LineElementRow> lineRows;
    TableImportReport report;
    ASSERT_TRUE(ReadLineTableCsv(lines, mesh, lineRows, report));
    ASSERT_EQ(lineRows.size(), 1u);
    EXPECT_EQ(lineRows[0].nodes[1], 101);
    // A line dropped for its node still makes a later line with its ID a duplicate.
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{"Node ID 999 not found for element 2, element skipped.",
                                        "Node ID -1 not found for element 3, element skipped.",
                                        "Duplicate element ID 2 skipped during import."}));

    // Element 11 calls itself a Quad but lists three nodes. The nodes present decide, so it is
    // kept with nodeCount 3 and -1 in the unused fourth slot.
    std::istringstream surfaces("ID,Type,N1,N2,N3,N4\n10,Quad,100,101,102,103\n11,Quad,100,101,102\n");
    std::vector<SurfaceElementRow> surfaceRows;
    TableImportReport surfaceReport;
    ASSERT_TRUE(ReadSurfaceTableCsv(surfaces, mesh, surfaceRows, surfaceReport));
    ASSERT_EQ(surfaceRows.size(), 2u);
    EXPECT_EQ(surfaceRows[0].nodeCount, 4);
    EXPECT_EQ(surfaceRows[1].nodeCount, 3);
    EXPECT_EQ(surfaceRows[1].nodes[3], -1);

    // A triangle's line ends with -1; reading it again gives the same rows.
    const std::string text = SurfaceTableCsv(surfaceRows);
    EXPECT_NE(text.find("11,3,100,101,102,-1\n"), std::string::npos);
    std::istringstream again(text);
    std::vector<SurfaceElementRow> reread;
    TableImportReport againReport;
    ASSERT_TRUE(ReadSurfaceTableCsv(again, mesh, reread, againReport));
    ASSERT_EQ(reread.size(), 2u);
    // The byte comparison covers every field at once, unused node slots included. It needs two
    // rows in both vectors, which the size assertions above ensure, and a row layout without
    // padding bytes that could differ.
    EXPECT_EQ(0, std::memcmp(reread.data(), surfaceRows.data(), sizeof(SurfaceElementRow) * 2));
}

// The type is checked before the ID is recorded, so a line with an invalid type leaves its ID free
// for a later line. In the line table an unknown node is found only after the ID has been
// recorded, and the ID stays taken.
TEST(ElementTableCsv, VolumeRowsCheckTheirTypeAndDropEmptyNodesQuietly) {
    const NodeIdExists mesh = IdsIn({1, 2, 3, 4, 5, 6, 7, 8});
    std::istringstream in(
        "ID,Type,N1,N2,N3,N4,N5,N6,N7,N8\n"
        "1,5,1,2,3,4\n"     // invalid type
        "1,4,1,2,3,4\n"     // its ID was not taken by the invalid line
        "2,8,1,2,3,4\n"     // a brick with four nodes: dropped without a message
        "3,6,1,2,3,4,5,9\n" // node 9 unknown
        "4,8,1,2,3,4,5,6,7,8\n");
    std::vector<VolumeElementRow> rows;
    TableImportReport report;
    ASSERT_TRUE(ReadVolumeTableCsv(in, mesh, rows, report));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    // Type 4 uses the first four node slots, and the slots from index 4 on hold -1.
    EXPECT_EQ(rows[0].nodes[4], -1);
    EXPECT_EQ(rows[1].nodeCount, 8);
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{"Invalid type 5 for element 1 (expected 4, 6 or 8), element skipped.",
                                        "Node ID 9 not found for element 3, element skipped."}));
}

TEST(TableEditing, PagesLabelsAndNewIds) {
    EXPECT_EQ(TablePageLabel(0, 0, true), "Page 1/1  (0 nodes)");
    // Page indices count from 0 and labels from 1, with 200 rows to a page: 201 elements make two
    // pages, and page index 1 holds a single row. An empty table still has one page.
    EXPECT_EQ(TablePageLabel(1, 201, false), "Page 2/2  (201 elements)");
    EXPECT_EQ(TablePageShown(1, 201), 1u);
    EXPECT_EQ(TablePageShown(0, 200), 200u);
    // The second argument is the row count left after the delete. With 200 rows left page index 1
    // no longer exists and the view falls back to page 0; with 201 it still holds one row.
    EXPECT_EQ(PageAfterDelete(1, 200), 0u);
    EXPECT_EQ(PageAfterDelete(1, 201), 1u);
    std::int32_t id = 0;
    // The new ID is one above the largest in either list, here 500 + 1, and gaps such as 2 are not
    // filled. Two empty lists give 1.
    ASSERT_TRUE(NextFreeId({1, 20}, {500, 3}, id));
    EXPECT_EQ(id, 501);
    ASSERT_TRUE(NextFreeId({}, {}, id));
    EXPECT_EQ(id, 1);
    // The largest 32-bit ID has no successor, so the call fails instead of overflowing, even
    // though smaller IDs are free.
    EXPECT_FALSE(NextFreeId({2147483647}, {}, id));
}

TEST(TableEditing, NodeIdsStayUniqueAgainstTheTableAndTheMesh) {
    std::vector<NodeRow> rows = {{1, 0, 0, 0}, {2, 0, 0, 0}};
    const NodeIdExists mesh = IdsIn({50});
    // Column 0 is the ID. A refused edit hands back the old text in shownText, so that the cell
    // can show 2 again.
    CellEditResult r = EditNodeCell(rows, 1, 0, "1", mesh);
    EXPECT_EQ(r.edit, CellEdit::Reverted);
    EXPECT_EQ(r.warning, "Node ID 1 already exists, change reverted.");
    EXPECT_EQ(r.shownText, "2");
    // ID 50 is in no table row, only in the mesh, and is refused all the same.
    EXPECT_EQ(EditNodeCell(rows, 1, 0, "50", mesh).edit, CellEdit::Reverted);
    EXPECT_EQ(EditNodeCell(rows, 1, 0, "2", mesh).edit, CellEdit::Ignored);  // its own ID again
    EXPECT_EQ(EditNodeCell(rows, 1, 0, "7", mesh).edit, CellEdit::Committed);
    EXPECT_EQ(rows[1].id, 7);
    // The full typed value is stored while the cell shows only 0.1235. Writing the shown text back
    // into the row would therefore lose digits.
    EXPECT_EQ(EditNodeCell(rows, 0, 2, "0.123456789012345", mesh).edit, CellEdit::Committed);
    EXPECT_EQ(rows[0].y, 0.123456789012345);
    EXPECT_EQ(NodeCellText(rows[0], 2), "0.1235");
    EXPECT_EQ(EditNodeCell(rows, 0, 2, "abc", mesh).edit, CellEdit::Ignored);
    EXPECT_EQ(EditNodeCell(rows, 0, 3, "inf", mesh).edit, CellEdit::Ignored);
}

TEST(TableEditing, ElementTypesAndNodesFollowTheirRules) {
    std::vector<SurfaceElementRow> rows(2);
    rows[0] = {1, 4, {10, 11, 12, 13}};
    rows[1] = {2, 3, {10, 11, 12, -1}};
    const NodeIdExists mesh = IdsIn({10, 11, 12, 13, 14});
    const auto kind = ElementTableKind::Surface;
    EXPECT_EQ(ElementColumnTitles(kind), (std::vector<std::string>{"ID", "Type", "N1", "N2", "N3", "N4"}));
    // Going from Quad to Tria also clears N4, a cell other than the one edited, so the result asks
    // for the page to be shown again.
    CellEditResult tria = EditElementCell(kind, RefOf(rows[0]), RowIds(rows), 0, 1, "Tria", mesh);
    EXPECT_EQ(tria.edit, CellEdit::Committed);
    EXPECT_TRUE(tria.reshowPage);
    EXPECT_EQ(rows[0].nodes[3], -1);
    // Columns are ID, Type, then N1 to N4, so column 5 is nodes[3], the slot a triangle does not
    // use.
    EXPECT_TRUE(ElementCellLocked(kind, RefOf(rows[0]), 5));
    EXPECT_EQ(ElementCellText(kind, RefOf(rows[0]), 5), "");
    // Type names are matched without regard to letter case, and the cell gets the standard
    // spelling back. A type can also be typed as its node count, as the 4 below shows.
    EXPECT_EQ(EditElementCell(kind, RefOf(rows[0]), RowIds(rows), 0, 1, "tria", mesh).shownText, "Tria");
    EXPECT_EQ(EditElementCell(kind, RefOf(rows[0]), RowIds(rows), 0, 1, "4", mesh).edit, CellEdit::Committed);
    EXPECT_FALSE(ElementCellLocked(kind, RefOf(rows[0]), 5));

    CellEditResult dup = EditElementCell(kind, RefOf(rows[1]), RowIds(rows), 1, 0, "1", mesh);
    EXPECT_EQ(dup.warning, "Element ID 1 already exists, change reverted.");
    // Column 3 is N2, that is nodes[1]. Node 99 is not in the mesh, so the cell goes back to 11.
    CellEditResult missing = EditElementCell(kind, RefOf(rows[1]), RowIds(rows), 1, 3, "99", mesh);
    EXPECT_EQ(missing.warning, "Node ID 99 not found, change reverted.");
    EXPECT_EQ(missing.shownText, "11");
    EXPECT_EQ(EditElementCell(kind, RefOf(rows[1]), RowIds(rows), 1, 3, "14", mesh).edit, CellEdit::Committed);
    EXPECT_EQ(rows[1].nodes[1], 14);

    // Nodes 1 to 8 are not in this mesh, yet the type change below is committed: changing the type
    // clears the slots no longer used but does not check the nodes that stay.
    VolumeElementRow brick{5, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(EditElementCell(ElementTableKind::Volume, RefOf(brick), {5}, 0, 1, "6", mesh).edit,
              CellEdit::Committed);
    EXPECT_EQ(ElementTypeName(ElementTableKind::Volume, brick.nodeCount), "Wedge");
    EXPECT_EQ(brick.nodes[6], -1);
    EXPECT_EQ(brick.nodes[7], -1);
    EXPECT_EQ(EditElementCell(ElementTableKind::Volume, RefOf(brick), {5}, 0, 1, "5", mesh).shownText, "Wedge");
}

PointFormulas TimesTwoFormulas(std::vector<std::string>& texts) {
    PointFormulas formulas;
    formulas.texts = &texts;
    formulas.display = [](const std::string& stored) { return "<" + stored + ">"; };
    formulas.evaluate = [](const std::string& typed, std::string& stored, double& value, std::string& error) {
        double v = 0.0;
        // The number must use up the whole text, so trailing characters make the formula fail. On
        // failure only error is written; stored and value stay as they were.
        if (typed.empty() || ReadCDouble(typed, v) != typed.size()) {
            error = "bad formula";
            return false;
        }
        stored = typed + "*2";
        value = 2 * v;
        return true;
    };
    return formulas;
}

TEST(PointsEditing, NumbersFormulasAndTheirNotices) {
    // Points lie flat as x, y, z, so the cell at row r and axis a has index 3 * r + a. Row 2, axis
    // 1 is index 7 in both points and texts.
    std::vector<double> points = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    std::vector<std::string> texts(2);  // shorter than the list
    const PointFormulas formulas = TimesTwoFormulas(texts);
    std::string error;
    // Spaces around a number are accepted. Typing the same value again reports Unchanged, so
    // callers can skip their change handling.
    EXPECT_EQ(CommitPointCell(points, formulas, 0, 0, " 2.5 ", error), PointEdit::Changed);
    EXPECT_EQ(CommitPointCell(points, formulas, 0, 0, "2.5", error), PointEdit::Unchanged);
    EXPECT_EQ(CommitPointCell(points, formulas, 0, 0, "abc", error), PointEdit::Reverted);
    EXPECT_EQ(CommitPointCell(points, formulas, 0, 0, "", error), PointEdit::Reverted);
    EXPECT_EQ(CommitPointCell(points, formulas, 0, 0, "nan", error), PointEdit::Reverted);
    EXPECT_EQ(points[0], 2.5);

    // The leading "=" marks a formula and is removed before evaluation. Storing the first formula
    // also grows texts to one entry per coordinate; without that, index 7 would lie outside its
    // two entries.
    EXPECT_EQ(CommitPointCell(points, formulas, 2, 1, "=3", error), PointEdit::Changed);
    EXPECT_EQ(texts.size(), points.size());
    EXPECT_EQ(texts[7], "3*2");
    EXPECT_EQ(points[7], 6.0);
    EXPECT_EQ(PointCellText(points, formulas, 2, 1), "<3*2> = 6");
    // The text for editing starts with "=", so committing it again is read as a formula and not as
    // a number.
    EXPECT_EQ(PointCellEditText(formulas, 2, 1), "=<3*2>");

    // The message counts points from 1, so row 2 becomes point 3. The formula stored earlier
    // survives the failure.
    EXPECT_EQ(CommitPointCell(points, formulas, 2, 1, "=x", error), PointEdit::FormulaFailed);
    EXPECT_EQ(error, "Y of point 3: bad formula");
    EXPECT_EQ(texts[7], "3*2");

    // The formula's own value typed as a number drops the formula and notifies.
    EXPECT_EQ(CommitPointCell(points, formulas, 2, 1, "6", error), PointEdit::Changed);
    EXPECT_TRUE(texts[7].empty());

    // Without formula support "=" is no number.
    EXPECT_EQ(CommitPointCell(points, PointFormulas{}, 1, 1, "=3", error), PointEdit::Reverted);
    // Three points have rows 0 to 2, so row 3 names no cell and the call does nothing.
    EXPECT_EQ(CommitPointCell(points, formulas, 3, 0, "1", error), PointEdit::Ignored);
}

TEST(PointsEditing, RowsAddedAndDeleted) {
    std::vector<double> points;
    for (int i = 0; i < 5; ++i) points.insert(points.end(), {double(i), 10.0 + i, 20.0 + i});
    std::vector<std::string> texts(15);
    // Index 6 is the X of row 2. The text must move with its coordinate through every insert and
    // delete below.
    texts[6] = "{#1}";
    // The selected row 2 is copied directly behind itself and the index of the copy, 3, is
    // returned. With no selection, -1, a row of zeros goes to the end: six rows exist by then, so
    // it gets index 6.
    EXPECT_EQ(AddPointRow(points, &texts, 2), 3u);
    ASSERT_EQ(points.size(), 18u);
    EXPECT_EQ(points[9], 2.0);
    EXPECT_EQ(texts[6], "{#1}");
    EXPECT_TRUE(texts[9].empty());  // the copy holds plain numbers
    EXPECT_EQ(AddPointRow(points, &texts, -1), 6u);
    EXPECT_EQ(points[18], 0.0);

    // Both indices refer to the list before the call. Removing row 1 first and then index 3 of the
    // shortened list would take out the wrong row, and points[6] would be 2 instead of 3.
    EXPECT_TRUE(DeletePointRows(points, &texts, {1, 3}));
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points[3], 2.0);   // old row 2
    EXPECT_EQ(points[6], 3.0);   // old row 4 (3 after the insert)
    EXPECT_EQ(texts[3], "{#1}");
    EXPECT_FALSE(DeletePointRows(points, &texts, {-1, 9}));
}

// ---- The parameters tab --------------------------------------------------------------------

struct Params3 {
    ParameterMap map;
    int add(const std::string& name, int kind) {
        // The map is ordered by ID, so its last key is the largest. IDs run 0, 1, 2 in the order
        // of the calls.
        const int id = map.empty() ? 0 : map.rbegin()->first + 1;
        Parameter p;
        p.name = name;
        p.kind = kind;
        map[id] = p;
        return id;
    }
};

TEST(ParameterEditing, ValuesCommitOnlyRealChanges) {
    Parameter f;
    f.kind = Parameter::Float;
    f.floatValue = 2.0;
    // The parsed value is compared, not the spelling, so "2.0" is no change to 2.0.
    EXPECT_EQ(CommitParameterValue(f, "2.0"), ParameterCommit::Unchanged);
    EXPECT_EQ(CommitParameterValue(f, "inf"), ParameterCommit::Reverted);
    EXPECT_EQ(CommitParameterValue(f, "0.1"), ParameterCommit::Changed);
    EXPECT_EQ(ParameterValueText(f), "0.1");
    // A value of more digits than the editor shows: the shown text handed
    // back (the field gained and lost the focus) keeps every digit.
    f.floatValue = 0.1 + 0.2;
    EXPECT_EQ(ParameterValueText(f), "0.3");
    // The text "0.3" parses to a different double than 0.1 + 0.2, so comparing values alone would
    // report a change and drop digits. Text equal to what is shown has to count as unedited.
    EXPECT_EQ(CommitParameterValue(f, ParameterValueText(f)), ParameterCommit::Unchanged);
    EXPECT_EQ(f.floatValue, 0.1 + 0.2);
    EXPECT_EQ(CommitParameterValue(f, "0.25"), ParameterCommit::Changed);
    Parameter i;
    i.kind = Parameter::Integer;
    EXPECT_EQ(CommitParameterValue(i, "2x"), ParameterCommit::Reverted);
    // The number is well formed but exceeds 2147483647, so it is refused rather than wrapped or
    // clamped.
    EXPECT_EQ(CommitParameterValue(i, "3000000000"), ParameterCommit::Reverted);
    EXPECT_EQ(CommitParameterValue(i, "-4"), ParameterCommit::Changed);
    EXPECT_EQ(i.intValue, -4);
}

TEST(ParameterEditing, FormulasApplyNormalisedRefuseCyclesAndStoreWhatFailsToEvaluate) {
    Params3 p;
    const int a = p.add("a", Parameter::Integer);
    const int b = p.add("b", Parameter::Formula);
    std::string shown, message;
    EXPECT_EQ(ApplyParameterFormula(p.map, b, "2*{a}+ -1", shown, message), FormulaApply::Changed);
    EXPECT_EQ(shown, "2 * {a} + -1");
    // Texts are compared after normalising, so a difference in spacing alone is no change.
    EXPECT_EQ(ApplyParameterFormula(p.map, b, "2 *{a} +  -1", shown, message), FormulaApply::Unchanged);
    EXPECT_EQ(ApplyParameterFormula(p.map, b, "{b} + 1", shown, message), FormulaApply::Failed);
    EXPECT_EQ(message.rfind("Not applied: ", 0), 0u);
    EXPECT_EQ(ApplyParameterFormula(p.map, b, "2*{x}", shown, message), FormulaApply::Failed);
    EXPECT_EQ(message, "Not applied: unknown parameter {x}");
    bool isError = false;
    // Both refused texts above left the formula as it was. Parameter a still has its default value
    // 1, which gives 2 * 1 - 1 = 1.
    EXPECT_EQ(FormulaValueLine(p.map, b, isError), "= 1");
    EXPECT_FALSE(isError);
    // Division by zero is correct syntax, so the formula is stored; the error appears only when
    // its value is worked out for display.
    EXPECT_EQ(ApplyParameterFormula(p.map, b, "1/0", shown, message), FormulaApply::Changed);
    EXPECT_NE(FormulaValueLine(p.map, b, isError).find("= error: "), std::string::npos);
    EXPECT_TRUE(isError);
    (void)a;
}

TEST(ParameterEditing, OffersNeitherItselfNorItsUsersAndListsDirectUsersOnly) {
    Params3 p;
    const int n = p.add("n", Parameter::Integer);
    p.add("w", Parameter::Float);
    const int f = p.add("f", Parameter::Formula);
    const int g = p.add("g", Parameter::Formula);
    const int c1 = p.add("c1", Parameter::CoordinateArray);
    const int c2 = p.add("c2", Parameter::CoordinateArray);
    p.map[f].formula = "{#" + std::to_string(n) + "} + 1";
    p.map[g].formula = "{#" + std::to_string(f) + "} * 2";
    // f itself is left out, and so is g, because g uses f and would close a cycle. The coordinate
    // arrays are left out as well, since a formula needs numbers.
    EXPECT_EQ(FormulaEditorNames(p.map, f), (std::vector<std::string>{"n", "w"}));
    EXPECT_EQ(FormulaEditorNames(p.map, g), (std::vector<std::string>{"n", "w", "f"}));

    // The caller supplies the names of the operations that use the parameter, and they are listed
    // before the formulas. g reaches n only through f, so it does not appear.
    EXPECT_EQ(ParameterUsers(p.map, n, {"m"}), (std::vector<std::string>{"operation m", "formula f"}));
    EXPECT_EQ(ParameterInUseText("n", {"operation m", "formula f"}),
              "'n' is used by:\n  - operation m\n  - formula f\n\nIt cannot be deleted while it is in use.");

    // Links: c2 links to c1; going back to own points keeps what it showed.
    p.map[c1].points = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(SetCoordinateArrayLinked(p.map, c2, true));
    EXPECT_EQ(p.map[c2].link, c1);
    EXPECT_TRUE(LinkableArrays(p.map, c1).empty());  // c2 depends on c1
    EXPECT_EQ(ParameterUsers(p.map, c1, {}), (std::vector<std::string>{"coordinate array c2"}));
    // Unlinking copies the points of c1 into c2, so the array keeps its contents once the link is
    // gone.
    ASSERT_TRUE(SetCoordinateArrayLinked(p.map, c2, false));
    EXPECT_EQ(p.map[c2].link, -1);
    EXPECT_EQ(p.map[c2].points, p.map[c1].points);
    Params3 single;
    // A lone array has no other array to link to, so switching the link on fails.
    const int only = single.add("only", Parameter::CoordinateArray);
    EXPECT_FALSE(SetCoordinateArrayLinked(single.map, only, true));
}

TEST(ParameterEditing, RenamesIgnoreLetterCaseOfOthersOnly) {
    Params3 p;
    const int len = p.add("len", Parameter::Integer);
    const int a = p.add("a", Parameter::Integer);
    p.add("b", Parameter::Integer);
    std::string message;
    // A parameter is not compared with itself, so changing only the case of its own name is
    // allowed.
    EXPECT_TRUE(CheckParameterRename(p.map, len, "LEN", message));
    EXPECT_FALSE(CheckParameterRename(p.map, a, "B", message));
    EXPECT_EQ(message, "A parameter named 'B' already exists (letter case is ignored).");
    EXPECT_FALSE(CheckParameterRename(p.map, a, " x", message));
    EXPECT_FALSE(message.empty());
    // An unknown ID fails with an empty message. The text left by the previous check has to be
    // cleared, or the caller would show an error that belongs to another rename.
    EXPECT_FALSE(CheckParameterRename(p.map, 99, "x", message));
    EXPECT_TRUE(message.empty());
}

// ---- Set editors ------------------------------------------------------------------------------

TEST(SetEditing, TypedIdsPagesAndLibraryOrder) {
    MeshData mesh;
    for (int id = 1; id <= 1000; ++id) mesh.lineIds.push_back(id);
    std::vector<std::int32_t> members;
    EXPECT_FALSE(ApplyTypedElementIds("", mesh, SetKind::Line, false, members));
    // 100 + 1 + 101 gives 202 members. Applying the same text again succeeds but adds none twice.
    ASSERT_TRUE(ApplyTypedElementIds("1:100, 200, 300:400", mesh, SetKind::Line, false, members));
    EXPECT_EQ(members.size(), 202u);
    ASSERT_TRUE(ApplyTypedElementIds("1:100, 200, 300:400", mesh, SetKind::Line, false, members));
    EXPECT_EQ(members.size(), 202u);
    SetPage first = ElementSetPage(members, mesh.lineIds, 0);
    EXPECT_EQ(first.countLabel, "Number of Elements: 202");
    EXPECT_EQ(first.pageLabel, "Page 1/2");
    EXPECT_FALSE(first.prevEnabled);
    EXPECT_TRUE(first.nextEnabled);
    // Page one takes 200 members, namely 1 to 100, 200 and 300 to 398, which leaves 399 and 400
    // for this page.
    SetPage second = ElementSetPage(members, mesh.lineIds, 1);
    EXPECT_EQ(second.listText, "399\n400\n");
    // A page past the end falls back to the last one.
    EXPECT_EQ(ElementSetPage(members, mesh.lineIds, 7).page, 1u);

    // With the flag set, the typed IDs are removed. The reversed range 5:3 means 3 to 5; the empty
    // entry, the x and the absent ID 2000 are skipped, so 202 - 3 = 199 remain.
    ASSERT_TRUE(ApplyTypedElementIds(" 5:3 , , x, 2000", mesh, SetKind::Line, true, members));
    EXPECT_EQ(members.size(), 199u);
    // A huge range costs no memory in proportion to its span.
    ASSERT_TRUE(ApplyTypedElementIds("-2147483648:2147483647", mesh, SetKind::Line, true, members));
    EXPECT_TRUE(members.empty());
    EXPECT_EQ(ElementSetPage(members, mesh.lineIds, 0).pageLabel, "Page 1/1");

    // Members are listed in library order, not in ID order.
    MeshData swapped;
    swapped.surfaceIds = {10, 2};
    std::vector<std::int32_t> two;
    ASSERT_TRUE(ApplyTypedElementIds("2, 10", swapped, SetKind::Surface, false, two));
    EXPECT_EQ(ElementSetPage(two, swapped.surfaceIds, 0).listText, "10\n2\n");
}

TEST(SetEditing, TypedFacesPreferSurfacesAndMustExistOnTheirElement) {
    MeshData mesh;
    for (int id = 1; id <= 10; ++id) mesh.surfaceIds.push_back(id);
    for (int id = 11; id <= 20; ++id) mesh.volumeIds.push_back(id);
    mesh.volumeIds[2] = 7;  // ID 7 names a surface and a volume element
    std::vector<FaceRef> faces;
    EXPECT_FALSE(ApplyTypedFaces("", mesh, false, faces));
    // 3:4 names no face of a surface element and 5:0 no face at all.
    ASSERT_TRUE(ApplyTypedFaces("1:2, 3:4, 15:3, 7:1, 12, 12:abc, 5:0, 1:2", mesh, false, faces));
    // A face is held as 0 for a surface or 1 for a volume element, the index in that ID list, and
    // the face number. 15:3 becomes {1, 4, 3} because ID 15 is the fifth volume ID. The result is
    // sorted and holds the repeated 1:2 once.
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 0, 2}, {0, 6, 1}, {1, 4, 3}}));
    const SetPage page = FaceSetPage(faces, mesh, 0);
    EXPECT_EQ(page.listText, "1:2\n7:1\n15:3\n");
    EXPECT_EQ(page.countLabel, "Number of Faces: 3");
    // Removing a face that is not in the set still succeeds and changes nothing.
    ASSERT_TRUE(ApplyTypedFaces("9:1", mesh, true, faces));
    EXPECT_EQ(faces.size(), 3u);
}

TEST(SetEditing, PicksAreCarriedToTheMeshBeforeTheOperationByTheirIds) {
    MeshData before;
    before.lineIds = {5, 6, 7};
    before.surfaceIds = {40};
    MeshData shown;
    shown.lineIds = {6, 7, 8, 5};  // renumbered, with one element made later
    shown.surfaceIds = {41, 40};
    // Picks are indices, translated through the element ID: index 0 is ID 6, found at 1 before,
    // and index 3 is ID 5, found at 0. Index 2 is the new ID 8 and index 9 lies outside, so both
    // are dropped.
    EXPECT_EQ(PickedInMeshBefore(shown, before, SetKind::Line, {0, 2, 3, 9}), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(PickedFacesInMeshBefore(shown, before, {{0, 1, 2}, {0, 0, 1}}), (std::vector<FaceRef>{{0, 0, 2}}));
    // The same elements in both documents: each pick keeps its index, in pick
    // order; one outside the elements is dropped.
    MeshData same;
    same.lineIds = before.lineIds;
    EXPECT_EQ(PickedInMeshBefore(same, before, SetKind::Line, {2, -1, 0, 3, 2}), (std::vector<std::int32_t>{2, 0, 2}));
}

// ---- Edit handles ------------------------------------------------------------------------------

TEST(HandleEditing, DragsWriteUnlockedTargetsOnlyAndCallTheChangeOnce) {
    MeshItemLineCircle circle("circle_1");
    circle.center[1].parameterId = 3;  // bound: locked
    int changes = 0;
    circle.onChanged = [&] { ++changes; };
    const std::vector<EditHandle> handles = OperationEditHandles(circle);
    ASSERT_FALSE(handles.empty());
    // The handle count serves as "not found", and the assertion after the loop relies on it. The
    // centre handle is recognised by its target pointer, which points into circle, so the handles
    // must not be used after the circle is gone.
    std::size_t centre = handles.size();
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (handles[i].kind == EditHandle::Point && handles[i].targets[0] == &circle.center[0].value) centre = i;
    ASSERT_LT(centre, handles.size());
    // One drag covers three cases: X is free and takes 1.5, Y is bound to a parameter and stays 0,
    // and Z is given as NaN and stays 0. The callback still runs once for the whole drag, not once
    // per coordinate.
    const double moved[3] = {1.5, 7.0, std::nan("")};
    EXPECT_TRUE(DragOperationHandle(circle, centre, moved));
    EXPECT_EQ(circle.center[0].value, 1.5);
    EXPECT_EQ(circle.center[1].value, 0.0);
    EXPECT_EQ(circle.center[2].value, 0.0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(DragOperationHandle(circle, centre, moved));  // nothing new
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(DragOperationHandle(circle, 99, moved));
}

TEST(HandleEditing, PositionsAndDragTexts) {
    ParamDouble x(1), y(2), z(3);
    const EditHandle point = MakePointEditHandle(x, y, z, "Center ");
    double p[3];
    EditHandlePosition(point, p);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(EditHandleDragText(point, 1), "Center Y = 2");

    ParamDouble angle(90.0);
    EditHandle turn;
    // A turn of 90 degrees about the Z axis takes (3, 0, 4) to (0, 3, 4). The axis has length 2 on
    // purpose, as its length must not affect the position.
    const double axisPoint[3] = {0, 0, 0}, axis[3] = {0, 0, 2}, reference[3] = {3, 0, 4};
    ASSERT_TRUE(MakeAngleEditHandle(axisPoint, axis, reference, angle, "Angle", turn));
    EditHandlePosition(turn, p);
    EXPECT_NEAR(p[0], 0.0, 1e-12);
    EXPECT_NEAR(p[1], 3.0, 1e-12);
    EXPECT_NEAR(p[2], 4.0, 1e-12);
    EXPECT_EQ(EditHandleDragText(turn, 0), "Angle = 90 deg");

    EditHandle length;
    length.kind = EditHandle::Length;
    length.anchor[0] = 1;
    length.direction[2] = 1;
    // The position is anchor + direction * value * scale, so Z becomes 2.5 * 2 = 5, while the drag
    // text shows the unscaled 2.5.
    length.value[0] = 2.5;
    length.scale = 2;
    length.label = "Length";
    EditHandlePosition(length, p);
    EXPECT_EQ(p[2], 5.0);
    EXPECT_EQ(EditHandleDragText(length, 0), "Length = 2.5");
}

}  // namespace
