// The table view in a window: a result table on its virtual grid with the
// task and title above it, a large table shown without copying its cells,
// and CSV export that reads back equal or, where the file cannot be
// written, leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "tasks/TasksItem.h"
#include "ViewFrame.h"
#include "testing/GuiTesting.h"
#include "views/ViewTable.h"

namespace {

struct NamedTask : TasksItem {
    explicit NamedTask(std::string n) { name = std::move(n); }
    void StopAndJoin() override {}
};

struct TableWindow : view_frame::ViewFrame<ViewTable> {
    TableWindow() : ViewFrame("table view test", "Table View 1") { Show(wxSize(520, 300)); }
};

std::shared_ptr<TableResult> Spectrum() {
    auto table = std::make_shared<TableResult>();
    table->title = "Modal Spectrum Table";
    table->columnLabels = {"Frequency [Hz]", "Eigenvalue", "Participation \xCF\x83"};
    for (int m = 1; m <= 6; ++m) {
        table->rowLabels.push_back("Mode " + std::to_string(m));
        table->values.insert(table->values.end(), {1.5 * m * m, 88.8264 * m * m * m * m, 1.0 / m});
    }
    table->values.pop_back();  // the last cell has no value
    return table;
}

TEST(ViewTableWindow, AResultTableIsShownAndExportedAsCsv) {
    TableWindow w;
    EXPECT_EQ(w.view->TaskLabel()->GetLabel(), "Task: N/A");
    EXPECT_EQ(w.view->TitleLabel()->GetLabel(), "Title: Table View 1");

    auto table = Spectrum();
    w.view->BindTask(std::make_shared<NamedTask>("Modal analysis"));
    w.view->SetTableResult(table);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    gui::testing::SaveScreenshot(w.frame, "table_view_modal_spectrum");

    wxGrid* grid = w.view->Grid();
    EXPECT_EQ(w.view->TaskLabel()->GetLabel(), "Task: Modal analysis");
    EXPECT_EQ(w.view->TitleLabel()->GetLabel(), "Title: Modal Spectrum Table");
    ASSERT_EQ(grid->GetNumberRows(), 6);
    ASSERT_EQ(grid->GetNumberCols(), 3);
    EXPECT_EQ(grid->GetColLabelValue(2), wxString::FromUTF8("Participation \xCF\x83"));
    EXPECT_EQ(grid->GetRowLabelValue(5), "Mode 6");
    EXPECT_EQ(grid->GetCellValue(5, 1), "115119");  // 88.8264 x 1296 = 115119.01, six digits
    EXPECT_EQ(grid->GetCellValue(5, 2), "0");       // no value
    EXPECT_FALSE(grid->IsEditable());

    const wxString path = wxFileName::CreateTempFileName("tarvolen_table") + ".csv";
    ASSERT_TRUE(w.view->ExportCsv(path));
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), TableCsv(*table));
    // Every number reads back equal.
    std::istringstream lines(text.str());
    std::string line;
    std::getline(lines, line);
    for (int r = 0; r < 6; ++r) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line.substr(line.find(',') + 1));
        std::string field;
        for (int c = 0; c < 3 && std::getline(fields, field, ','); ++c)
            EXPECT_EQ(std::strtod(field.c_str(), nullptr), TableCell(*table, r, c)) << r << ", " << c;
    }
    wxRemoveFile(path);

    // A folder that does not exist: an error, and no file or part file.
    wxLogNull quiet;
    const wxString bad = wxFileName::GetTempDir() + "/no such folder/table.csv";
    EXPECT_FALSE(w.view->ExportCsv(bad));
    EXPECT_FALSE(wxFileExists(bad));
    EXPECT_FALSE(wxFileExists(bad + ".part"));

    // No table: the view is empty again.
    w.view->SetTableResult(nullptr);
    EXPECT_EQ(grid->GetNumberRows(), 0);
    EXPECT_EQ(w.view->TaskLabel()->GetLabel(), "Task: N/A");
}

TEST(ViewTableWindow, ALargeTableIsShownThroughTheVirtualGrid) {
    TableWindow w;
    auto table = std::make_shared<TableResult>();
    table->title = "Element stresses";
    table->columnLabels = {"s11", "s22", "s12", "von Mises"};
    const int rows = 250000;  // a million cells
    table->rowLabels.reserve(rows);
    table->values.resize(static_cast<std::size_t>(rows) * 4);
    for (int r = 0; r < rows; ++r) {
        table->rowLabels.push_back(std::to_string(r + 1));
        for (int c = 0; c < 4; ++c) table->values[static_cast<std::size_t>(r) * 4 + c] = r + 0.25 * c;
    }
    w.view->SetTableResult(table);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    ASSERT_EQ(w.view->Grid()->GetNumberRows(), rows);
    EXPECT_EQ(w.view->Grid()->GetCellValue(rows - 1, 3), "250000");
    EXPECT_EQ(w.view->Grid()->GetCellValue(123456, 2), "123456");
}

}  // namespace
