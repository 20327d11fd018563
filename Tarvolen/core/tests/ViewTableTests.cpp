// The table view without a window: cell texts, the grid of short and
// label-less tables, CSV that reads back to the same labels and bit-equal
// values, and the binding by title through saving, loading and runs.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ProjectFileSupport.h"
#include "views/TableView.h"

using namespace pft;

namespace {

class NamedTask : public TasksItem {
public:
    NamedTask(std::int32_t i, std::string n) {
        id = i;
        name = std::move(n);
    }
    void StopAndJoin() override {}
};

TEST(TableView, CellsShowSixSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1234567.0, "1.23457e+06"}, {123456.0, "123456"}, {0.0001, "0.0001"},
                 {0.00001234, "1.234e-05"},  {-2.5, "-2.5"},       {0.0, "0"}};
    for (const Case& c : cases) EXPECT_EQ(FormatTableValue(c.value), c.text) << c.value;
}

TEST(TableView, TheGridShowsWhatTheTableHolds) {
    auto table = std::make_shared<TableResult>();
    table->columnLabels = {"f [Hz]", "damping"};
    table->rowLabels = {"Mode 1", "Mode 2"};
    table->values = {12.5, 0.02, 40.0};  // one value short; the cell shows 0
    TableGridModel grid(table);
    EXPECT_EQ(grid.Rows(), 2u);
    EXPECT_EQ(grid.Columns(), 2u);
    EXPECT_EQ(grid.Cell(1, 0), "40");
    EXPECT_EQ(grid.Cell(1, 1), "0");
    EXPECT_EQ(grid.Cell(5, 5), "");  // outside: nothing, never a read past the values
    table->values.assign(10, 1.0);   // surplus values are not shown
    EXPECT_EQ(grid.Rows(), 2u);

    table->rowLabels.clear();  // headers without rows
    EXPECT_EQ(grid.Rows(), 0u);
    EXPECT_EQ(grid.Columns(), 2u);
    table->columnLabels.clear();  // no columns: an empty grid
    table->rowLabels = {"Mode 1"};
    EXPECT_EQ(grid.Rows(), 0u);
    EXPECT_EQ(grid.Columns(), 0u);
}

// A small CSV reader: fields separated by commas, quoted fields with
// doubled quotes, lines ending in a line feed.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

TEST(TableView, CsvReadsBackToTheSameTable) {
    TableResult table;
    table.title = "Stress Extremes";
    table.columnLabels = {"Min", "Max \"abs\"", "a,b"};
    table.rowLabels = {"Skin \xC3\x96l", "Spar"};
    table.values = {0.1, -1e-300, 1.0 / 3.0, 123456789.123456789, std::numeric_limits<double>::max(), -0.0};
    const auto rows = ReadCsv(TableCsv(table));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"", "Min", "Max \"abs\"", "a,b"}));
    for (std::size_t r = 0; r < 2; ++r) {
        ASSERT_EQ(rows[r + 1].size(), 4u);
        EXPECT_EQ(rows[r + 1][0], table.rowLabels[r]);
        for (std::size_t c = 0; c < 3; ++c) {
            const double read = std::strtod(rows[r + 1][c + 1].c_str(), nullptr);
            const double written = table.values[r * 3 + c];
            EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0) << rows[r + 1][c + 1];
        }
    }
}

TEST(TableView, ATableIsBoundByTitleThroughSavingLoadingAndRuns) {
    auto project = NewProject();
    auto task = std::make_shared<NamedTask>(7, "Modal");
    project->tasks.push_back(task);
    auto first = std::make_shared<TableResult>(), second = std::make_shared<TableResult>(),
         twin = std::make_shared<TableResult>();
    first->title = "Spectrum";
    second->title = "Masses";
    twin->title = "Masses";
    for (auto* t : {&first, &second, &twin}) (*t)->columnLabels = {"value"};
    TaskTables tables;  // what the task holds; no results yet

    TableViewState shown;
    shown.BindTask(task);
    shown.result = second;
    EXPECT_EQ(shown.TaskLabel(), "Task: Modal");
    EXPECT_EQ(shown.TitleLabel(), "Title: Masses");
    const Bytes saved = Written([&](ProjectWriter& out) { shown.SaveFields(out); });
    // A table without a task saves nothing.
    TableViewState unbound;
    unbound.result = second;
    EXPECT_TRUE(Written([&](ProjectWriter& out) { unbound.SaveFields(out); }).empty());

    auto load = [&](const Bytes& bytes) {
        TableViewState view;
        view.tablesOf = [&](const TasksItem&) { return tables; };
        BytesInput in(bytes);
        FieldHeader header;
        while (in->ReadFieldHeader(header))
            if (!view.LoadField(*in, header, *project, "Table View 1")) in->SkipFieldValue(header.type);
        view.OnLoadFieldsComplete("Table View 1");
        return view;
    };
    {
        // Saved without results: the title waits, is saved again, and the
        // first run binds it (the first of two tables of that title).
        LogCapture log;
        TableViewState view = load(saved);
        EXPECT_EQ(view.task, task);
        EXPECT_EQ(view.result, nullptr);
        EXPECT_EQ(view.awaitingResultName, "Masses");
        EXPECT_EQ(Written([&](ProjectWriter& out) { view.SaveFields(out); }), saved);
        tables = {{nullptr, first, second, twin}, true};
        EXPECT_TRUE(view.ApplyAwaitingResult(task, "Table View 1"));
        EXPECT_EQ(view.result, second);
        EXPECT_EQ(log.Lines().size(), 0u);
        EXPECT_EQ(view.TitleLabel(), "Title: Masses");
        // A run without that table: the view keeps it and says so; a task
        // holding no results at all (a failed run) marks nothing.
        tables = {{first}, true};
        EXPECT_EQ(view.TitleLabel(), "Title: Masses (not in the last run)");
        tables = {{}, false};
        EXPECT_EQ(view.TitleLabel(), "Title: Masses");
    }
    {
        // Loaded when the task has results, none with that title: one warning.
        LogCapture log;
        tables = {{first}, true};
        TableViewState view = load(saved);
        EXPECT_EQ(view.result, nullptr);
        EXPECT_EQ(log.CountExact("Table document 'Table View 1' references unknown result 'Masses' - binding dropped."), 1);
        EXPECT_EQ(view.TaskLabel(), "Task: N/A");
        // The view says which table it no longer shows.
        EXPECT_EQ(view.TitleLabel(), "Title: Masses (not in the last run)");
    }
    {
        // An older file's index: in range binds, out of range warns.
        LogCapture log;
        tables = {{first, second}, true};
        TableViewState view = load(ByteBuilder().IntField(1001, 7).IntField(642, 1).bytes);
        EXPECT_EQ(view.result, second);
        view = load(ByteBuilder().IntField(1001, 7).IntField(642, 5).bytes);
        EXPECT_EQ(view.result, nullptr);
        EXPECT_EQ(log.Count("references out-of-range result index 5 (task has 2 results)."), 1);
        view = load(ByteBuilder().IntField(642, 0).bytes);  // no task
        EXPECT_EQ(log.CountExact("Table document 'Table View 1' has a bound result but no resolved task."), 1);
    }
    {
        // A damaged title length: nothing bound, the damage counted.
        Bytes bytes = ByteBuilder().IntField(1001, 7).bytes;
        const Bytes title = ByteBuilder().U16(643).U8(FieldType::String).U32(1000000).bytes;
        bytes.insert(bytes.end(), title.begin(), title.end());
        BytesInput in(bytes);
        TableViewState view;
        FieldHeader header;
        while (in->ReadFieldHeader(header))
            if (!view.LoadField(*in, header, *project, "Table View 1")) in->SkipFieldValue(header.type);
        EXPECT_EQ(view.loadedResultName, "");
        EXPECT_GE(in->DamagedBlocks(), 1);
    }
}

}  // namespace
