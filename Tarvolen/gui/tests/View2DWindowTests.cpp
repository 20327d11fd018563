// The 2D chart in a window and in images: a drag polar and a spectrum drawn
// with ticks where the chart's ranges put them, curve pixels in the entry's
// colour, PNG images of the requested size, and CSV that reads back the
// plotted points; files that cannot be written leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "ViewFrame.h"
#include "testing/GuiTesting.h"
#include "views/View2D.h"

namespace {

struct ChartWindow : view_frame::ViewFrame<View2D> {
    ChartWindow() : ViewFrame("chart test", "2D View 1") { Show(wxSize(640, 420)); }
};

std::shared_ptr<Curve2DResult> Polar() {
    auto polar = std::make_shared<Curve2DResult>();
    polar->name = "Drag polar";
    polar->taskId = 4;
    polar->xLabel = "Angle of attack [deg]";
    polar->yLabel = "Lift coefficient";
    for (int a = -4; a <= 12; ++a) {
        polar->x.push_back(a);
        polar->y.push_back(a <= 8 ? 0.1 * a + 0.2 : 1.0);  // flat from 8 degrees on
    }
    polar->polylineStarts = {0};
    return polar;
}

bool Near(const wxImage& image, int x, int y, const ChartRgb& c, int tolerance) {
    return std::abs(image.GetRed(x, y) - c.r) <= tolerance && std::abs(image.GetGreen(x, y) - c.g) <= tolerance &&
           std::abs(image.GetBlue(x, y) - c.b) <= tolerance;
}

TEST(View2DWindow, ACurveAndBandsAreDrawnOnTheTicksOfTheirRanges) {
    ChartWindow w;
    w.view->SetTaskNameFunction([](std::int32_t) { return std::string("Wing"); });
    w.view->AddCurveEntry(Polar());
    auto spectrum = std::make_shared<BandResult>();
    spectrum->name = "Eigenfrequencies Spectrum";
    spectrum->taskId = 4;
    spectrum->values = {2.5f, 6.0f, 30.0f};
    w.view->AddBandEntry(spectrum);
    w.view->AddCurveEntry(Polar());  // a duplicate adds nothing
    ASSERT_EQ(w.view->Chart().entries.size(), 2u);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    gui::testing::SaveScreenshot(w.frame, "chart_drag_polar_with_spectrum");

    const wxImage image = w.view->RenderImage(wxSize(800, 500));
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 800);
    EXPECT_EQ(image.GetHeight(), 500);
    gui::testing::SaveImage(image, "chart_drag_polar_image");

    const ChartModel& chart = w.view->Chart();
    const bool dark = IsDarkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Red(),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Green(),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Blue());
    const ChartTheme theme = MakeChartTheme(dark);
    // X: the polar's -4 .. 12 and the band values 2.5, 6, 30 give -5.7 .. 31.7.
    EXPECT_DOUBLE_EQ(chart.view.xMin, -4.0 - 0.05 * 34.0);
    EXPECT_DOUBLE_EQ(chart.view.xMax, 30.0 + 0.05 * 34.0);
    EXPECT_NEAR(chart.view.yMin, -0.2 - 0.06, 1e-12);
    EXPECT_NEAR(chart.view.yMax, 1.0 + 0.06, 1e-12);
    const PixelRect p = chart.plot;
    // The tick marks below the plot stand at the pixels of the tick values.
    const ChartLayout& layout = w.view->LastLayout();
    ASSERT_FALSE(layout.xTicks.values.empty());
    EXPECT_EQ(layout.xTicks.values, (std::vector<double>{0.0, 10.0, 20.0, 30.0}));
    EXPECT_EQ(layout.yTicks.values.size(), 7u);  // -0.2 to 1.0 in steps of 0.2
    EXPECT_DOUBLE_EQ(layout.yTicks.step, 0.2);
    int ticks = 0;
    for (double v : layout.xTicks.values) {
        const int px = chart.DataToPixel(v, 0).x;
        if (px <= p.x || px >= p.x + p.width - 1) continue;
        EXPECT_TRUE(Near(image, px, p.y + p.height + 2, theme.tick, 40)) << "tick at " << v;
        EXPECT_TRUE(Near(image, px + 3, p.y + p.height + 2, theme.background, 8)) << "beside the tick at " << v;
        ++ticks;
    }
    EXPECT_GE(ticks, 3);
    // The flat end of the polar (y = 1 from 8 to 12 degrees) in the first
    // palette colour; the band at 6 in the second.
    const PixelPoint flat = chart.DataToPixel(10.0, 1.0);
    EXPECT_TRUE(Near(image, flat.x, flat.y, CurveColour(0, dark), 30));
    const PixelPoint band = chart.DataToPixel(6.0, 0.5);
    EXPECT_TRUE(Near(image, band.x, band.y, CurveColour(1, dark), 30) ||
                Near(image, band.x - 1, band.y, CurveColour(1, dark), 30));
    // Inside the plot away from data: the plot background.
    const PixelPoint empty = chart.DataToPixel(15.0, 0.1);  // between grid lines
    EXPECT_TRUE(Near(image, empty.x, empty.y, theme.plotBackground, 4));
}

// A point that is not a number breaks the line there: no stroke runs from
// its neighbours towards the plot's edge, and the rest is drawn.
TEST(View2DWindow, ANaNPointBreaksTheLine) {
    ChartWindow w;
    auto curve = std::make_shared<Curve2DResult>();
    curve->name = "Lift";
    curve->xLabel = "Span";
    curve->yLabel = "Force / Length";
    curve->x = {0, 1, 2, 3, 4, 5, 6};
    curve->y = {0, 1, 2, std::nan(""), 2, 1, 0};
    curve->polylineStarts = {0};
    w.view->AddCurveEntry(curve);
    const wxImage image = w.view->RenderImage(wxSize(800, 500));
    ASSERT_TRUE(image.IsOk());
    gui::testing::SaveImage(image, "chart_curve_with_a_nan_point");
    const ChartModel& chart = w.view->Chart();
    const bool dark = IsDarkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Red(),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Green(),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).Blue());
    const ChartRgb colour = CurveColour(0, dark);
    const PixelRect& p = chart.plot;
    auto coloured = [&](int x) {
        int n = 0;
        for (int y = p.y + 1; y < p.y + p.height - 1; ++y) n += Near(image, x, y, colour, 40);
        return n;
    };
    EXPECT_EQ(coloured(chart.DataToPixel(3.0, 0.0).x), 0) << "nothing drawn where the NaN point is";
    EXPECT_EQ(coloured(chart.DataToPixel(2.5, 0.0).x), 0);
    EXPECT_GT(coloured(chart.DataToPixel(1.5, 0.0).x), 0) << "the line before it";
    EXPECT_GT(coloured(chart.DataToPixel(4.5, 0.0).x), 0) << "the line after it";
}

TEST(View2DWindow, ImagesAndDataAreWrittenWholeOrNotAtAll) {
    ChartWindow w;
    auto polar = Polar();
    w.view->AddCurveEntry(polar);
    const wxString png = wxFileName::CreateTempFileName("tarvolen_chart") + ".png";
    ASSERT_TRUE(w.view->SaveImage(png, wxSize(1024, 600)));
    wxImage read;
    ASSERT_TRUE(read.LoadFile(png, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(read.GetWidth(), 1024);
    EXPECT_EQ(read.GetHeight(), 600);
    wxRemoveFile(png);

    const wxString csv = wxFileName::CreateTempFileName("tarvolen_chart") + ".csv";
    ASSERT_TRUE(w.view->ExportData(csv));
    std::ifstream in(csv.utf8_string());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Curve,X label,Y label,Segment,X,Y");
    std::size_t points = 0;
    while (std::getline(in, line)) {
        // "Drag polar","Angle of attack [deg]","Lift coefficient",0,x,y
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, ',')) fields.push_back(field);
        ASSERT_EQ(fields.size(), 6u) << line;
        EXPECT_EQ(fields[0], "\"Drag polar\"");
        EXPECT_EQ(std::stod(fields[4]), polar->x[points]);
        EXPECT_NEAR(std::stod(fields[5]), polar->y[points], 1e-10);
        ++points;
    }
    EXPECT_EQ(points, polar->x.size());
    wxRemoveFile(csv);

    wxLogNull quiet;
    const wxString bad = wxFileName::GetTempDir() + "/no such folder/chart";
    EXPECT_FALSE(w.view->SaveImage(bad + ".png", wxSize(100, 100)));
    EXPECT_FALSE(w.view->ExportData(bad + ".csv"));
    for (const char* end : {".png", ".png.part", ".csv", ".csv.part"}) EXPECT_FALSE(wxFileExists(bad + end)) << end;
}

}  // namespace
