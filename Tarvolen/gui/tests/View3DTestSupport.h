// What the 3D view's window tests share: a frame holding one view over a
// mesh, pixel reading of off-screen renderings, where a model point lands
// in such a rendering, and a view's record written and read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "ViewFrame.h"
#include "ViewTestMeshes.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFileFormat.h"
#include "testing/GuiTesting.h"
#include "views/Shading.h"
#include "views/View3D.h"

namespace view3d_test {

// A top-level frame with a view filling its client area; destroyed with the
// object.
template <class View = View3D>
struct ViewWindow : view_frame::ViewFrame<View> {
    ViewWindow(MeshData* mesh, wxSize clientSize = wxSize(500, 300))
        : view_frame::ViewFrame<View>("3D view test", "3D View 1", mesh) {
        // The toolbar and the origin axes are drawn over what the tests
        // read; the tests of those turn them on.
        this->view->ShowToolbar(false);
        this->view->Scene().display.showOriginAxes = false;
        this->Show(clientSize);
        this->view->Refresh();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    }
};

struct Pixel {
    int r = 0, g = 0, b = 0;
};

inline Pixel At(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

inline bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ from a colour by
// more than the tolerance.
inline int CountDifferent(const wxImage& image, const Pixel& from, int tolerance, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); ++x)
            if (!Near(At(image, x, y), from, tolerance)) ++n;
    return n;
}

// The pixel (x from the left, y from the top) where a model point is drawn
// in a width x height rendering of the view as its camera stands, and its
// position in eye space.
struct Projected {
    double x = 0, y = 0;
    std::array<float, 4> eye{};
};
inline Projected Project(const View3DScene& scene, int width, int height, float x, float y, float z) {
    const ViewMatrices m = scene.Matrices(width, height);
    const Matrix4 modelView = SceneModelView(m.modelView, scene.camera);
    const auto window = ProjectToWindow(modelView, m.projection, width, height, x, y, z);
    Projected p;
    p.x = (*window)[0] - 0.5;
    p.y = height - (*window)[1] - 0.5;
    p.eye = Transform(modelView, x, y, z);
    return p;
}

inline Pixel ToPixel(const Rgb& c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// Collects the toolkit's log records (errors and warnings of the window layer).
struct WxLogCapture : wxLog {
    wxString text;
    int errors = 0;
    wxLog* previous = nullptr;
    WxLogCapture() { previous = wxLog::SetActiveTarget(this); }
    ~WxLogCapture() override { wxLog::SetActiveTarget(previous); }
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        text += msg + "\n";
        if (level == wxLOG_Error) ++errors;
    }
};

// The bytes a view writes as its record (fields and end marker).
inline std::vector<unsigned char> SavedRecord(const View3D& view) {
    std::FILE* f = std::tmpfile();
    {
        ProjectWriter out(f);
        view.SaveFields(out);
        out.WriteEndField();
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// The view given the fields of a record as a project load gives them.
inline void LoadRecord(View3D& view, const std::vector<unsigned char>& bytes, ProjectData& project) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    ProjectReader in(f, static_cast<std::int64_t>(bytes.size()));
    ReadRecordFields(in, [&](const FieldHeader& h) { return view.LoadField(in, h, project); });
    view.OnLoadFieldsComplete(project);
    std::fclose(f);
}

}  // namespace view3d_test
