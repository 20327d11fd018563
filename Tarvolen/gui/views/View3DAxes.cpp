// The origin axes: the three coordinate axes through the model origin, long
// enough to pass the drawn geometry, each with its name at the positive end
// and a ruler of ticks and round values whose step follows the zoom.
#include <cmath>
#include <cstdio>
#include <optional>

#include "views/OriginAxes.h"
#include "views/View3D.h"

namespace {

struct AxisStyle {
    const char* name;
    float r, g, b;
};
// The order matters: index i here is the same axis as component i in OnAxis and entry i of the
// extents, so X, Y and Z must stay at 0, 1 and 2.
constexpr AxisStyle kAxes[3] = {{"X", 0.9f, 0.27f, 0.27f}, {"Y", 0.3f, 0.75f, 0.3f}, {"Z", 0.3f, 0.52f, 0.95f}};

// The point at `value` on axis i, the others 0.
std::array<float, 3> OnAxis(int i, double value) {
    std::array<float, 3> p{0.0f, 0.0f, 0.0f};
    p[i] = static_cast<float>(value);
    return p;
}

}  // namespace

// Works in two stages: the axis lines go through the scene's own matrices so that depth can hide
// them, then names, ticks and values are projected on the CPU and drawn in a flat window
// projection, which keeps their size constant at any zoom. On return no program is bound and the
// matrix mode is modelview, since the attribute pop restores neither.
void View3D::DrawOriginAxes(int width, int height) {
    if (scene_.geometry.vertexPositions.empty() || width < 1 || height < 1) return;
    const auto extents = OriginAxisExtents(scene_.drawnBounds);
    // This matrix and the projection serve both the OpenGL lines and the project lambda, so ticks
    // land exactly on the drawn axes.
    const Matrix4 model = SceneModelView(matrices_.modelView, scene_.camera);
    const Matrix4& projection = matrices_.projection;

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT |
                 GL_HINT_BIT);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(model.data());
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineWidth(1.5f);
    // The lines are tested against depth but never written to it, so they cannot hide anything
    // drawn later.
    glDepthMask(GL_FALSE);
    // Hidden parts faintly, then what is in front at full strength.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        }
        glBegin(GL_LINES);
        for (int i = 0; i < 3; ++i) {
            glColor4f(kAxes[i].r, kAxes[i].g, kAxes[i].b, pass == 0 ? 0.3f : 1.0f);
            const auto a = OnAxis(i, extents[i].first), b = OnAxis(i, extents[i].second);
            glVertex3f(a[0], a[1], a[2]);
            glVertex3f(b[0], b[1], b[2]);
        }
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // Window units per model unit at the origin.
    double unitsPerModelUnit = scene_.camera.sceneScale * 0.5 * height * projection[5];
    // Element 11 is -1 in a perspective matrix and 0 in an orthographic one. Under perspective the
    // size shrinks with the origin's eye distance: 800 units at distance 10 become 80 per model
    // unit. An origin at or behind the eye gives 0.
    if (projection[11] < -0.5f) {
        const double distance = -model[14];
        unitsPerModelUnit = distance > 1e-9 ? unitsPerModelUnit / distance : 0.0;
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);

    // A point on the window when it projects in front of the eye and within
    // the depth range.
    auto project = [&](const std::array<float, 3>& p) -> std::optional<std::array<double, 2>> {
        const auto w = ProjectToWindow(model, projection, width, height, p[0], p[1], p[2]);
        if (!w || !((*w)[2] > 0.0 && (*w)[2] < 1.0)) return std::nullopt;
        return std::array<double, 2>{(*w)[0], (*w)[1]};
    };
    const auto origin = project(OnAxis(0, 0.0));
    const double step = OriginRulerStep(unitsPerModelUnit);
    for (int i = 0; i < 3; ++i) {
        const AxisStyle& style = kAxes[i];
        // Directions and spacings are measured from the projected origin, so without it there are
        // no names or ticks, only the lines drawn above.
        if (!origin) break;
        // The name beyond the positive end.
        if (const auto end = project(OnAxis(i, extents[i].second)); end && atlas_.Ready()) {
            const double dx = (*end)[0] - (*origin)[0], dy = (*end)[1] - (*origin)[1];
            const double length = std::hypot(dx, dy);
            // An axis seen nearly end on has no usable screen direction, and dividing by its
            // length would be unstable.
            if (length > 1.0) {
                const float k = 0.8f;
                const float textWidth = atlas_.TextWidth(style.name) * k;
                // Moves 12 units on along the screen direction: with dx 300 and dy 400 the length
                // is 500, so the name's centre shifts by 7.2 and 9.6.
                const float cx = static_cast<float>((*end)[0] + 12.0 * dx / length);
                const float cy = static_cast<float>((*end)[1] + 12.0 * dy / length);
                DrawTextScaled(style.name, cx - textWidth / 2.0f, cy - 6.8f, k, style.r, style.g, style.b, 1.0f);
            }
        }
        if (!(step > 0.0)) continue;
        const auto one = project(OnAxis(i, step));
        if (!one) continue;
        const double sx = (*one)[0] - (*origin)[0], sy = (*one)[1] - (*origin)[1];
        const double s = std::hypot(sx, sy);
        if (s < 1e-6) continue;
        const int multiple = OriginLabelMultiple(s);
        const auto [positive, negative] = OriginTickCounts(extents[i].first, extents[i].second, step);
        if (positive + negative == 0) continue;
        const auto side = OriginTickSide(sx / s, sy / s);
        for (int direction : {1, -1}) {
            // Starting both at the origin also keeps the first tick and first value clear of it,
            // where the three axes meet.
            std::array<double, 2> lastTick = *origin, lastLabel = *origin;
            const int count = direction > 0 ? positive : negative;
            for (int k = 1; k <= count; ++k) {
                // Multiplying instead of adding up steps keeps rounding errors from growing along
                // the axis.
                const double value = direction * k * step;
                const auto at = project(OnAxis(i, value));
                if (!at) continue;
                const double x = (*at)[0], y = (*at)[1];
                // Perspective can crowd distant ticks. A skipped tick leaves lastTick alone, so at
                // 4 units apart k = 1 is dropped and k = 2, at 8 units, is drawn.
                if (std::hypot(x - lastTick[0], y - lastTick[1]) < 6.0) continue;
                glColor4f(style.r, style.g, style.b, 0.9f);
                glBegin(GL_LINES);
                glVertex2d(x - 4.0 * side[0], y - 4.0 * side[1]);
                glVertex2d(x + 4.0 * side[0], y + 4.0 * side[1]);
                glEnd();
                lastTick = *at;
                // Reached only for drawn ticks, so a value never stands without its tick.
                if (k % multiple != 0 || std::hypot(x - lastLabel[0], y - lastLabel[1]) < 45.0) continue;
                char text[32];
                std::snprintf(text, sizeof text, "%g", value);
                const float labelScale = 0.55f;
                const double w = atlas_.TextWidth(text) * labelScale;
                // Half the text width enters the offset so the gap stays 8 units for any length: a
                // side of (1, 0) starts the text at x + 8, and (-1, 0) ends it at x - 8.
                DrawTextScaled(text, static_cast<float>(x + side[0] * (w / 2.0 + 8.0) - w / 2.0),
                               static_cast<float>(y + 12.675 * side[1] - 4.675), labelScale, style.r, style.g,
                               style.b, 0.95f);
                lastLabel = *at;
            }
        }
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
