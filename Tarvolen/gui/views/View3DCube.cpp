// The orientation cube in the lower right corner of a 3D view: the current
// rotation as a shaded cube with axis balls and corner dots, its faces and
// axes labelled ("TOP", "+X" ...) in the overlay font, drawn in immediate mode
// over the scene; its layout and hit test are OrientationCube's
// (core/views/Overlay.h).
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "views/View3D.h"

namespace {

constexpr float kHover[3] = {0.3f, 0.6f, 1.0f};

// Axes are numbered in pairs, the two ends of one axis side by side, so the integer division gives
// both ends one colour: axes 4 and 5 both take row 2, the blue one. The number must lie between 0
// and 5.
const float* AxisColour(int axis) {
    static const float colours[3][3] = {{0.9f, 0.27f, 0.27f}, {0.3f, 0.75f, 0.3f}, {0.3f, 0.52f, 0.95f}};
    return colours[axis / 2];
}

// The fan starts at the centre and the loop runs to 24 inclusive: the last rim vertex falls on the
// first one again and closes the disc. Stopping at 23 would leave a wedge of 15 degrees open.
void Disc(float cx, float cy, float radius, const float* rgb, float alpha) {
    glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    for (int i = 0; i <= 24; ++i) {
        const float a = static_cast<float>(i) * 2.0f * 3.14159265358979f / 24.0f;
        glVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    glEnd();
}

// GL_LINE_LOOP joins the last vertex to the first itself, so this loop stops at 23, unlike the one
// in Disc.
void Circle(float cx, float cy, float radius, const float* rgb, float alpha) {
    glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 24; ++i) {
        const float a = static_cast<float>(i) * 2.0f * 3.14159265358979f / 24.0f;
        glVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    glEnd();
}

// Draws a label centred on a point (the cube's frame, y up), in a colour.
using CubeLabel = std::function<void(const char* text, std::array<float, 2> at, const float* rgb, float alpha)>;

constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr float kBlack[3] = {0.0f, 0.0f, 0.0f};

// Even axis numbers are the positive ends, with a filled ball and a thicker line, and odd ones the
// negative ends, with a ringed ball. The caller has switched the depth test off, so line, ball and
// label must be painted in this order to lie over one another.
void DrawCubeAxis(const OrientationCube& cube, int axis, bool hovered, bool dark, const CubeLabel& label) {
    const bool positive = axis % 2 == 0;
    const float* colour = AxisColour(axis);
    const auto start = cube.AxisStart(axis), ball = cube.AxisBall(axis);
    const float dx = ball[0] - start[0], dy = ball[1] - start[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    const float r = OrientationCube::kBallRadius;
    // The line ends at the ball's rim, because the translucent ball would let it show through.
    // With the ball 20 away and a radius of 8, it would be 12 long. A ball nearer than its own
    // radius gets no line, which also keeps a zero length out of the divisions below.
    if (length > r) {
        glLineWidth(positive ? 2.5f : 1.5f);
        glColor4f(colour[0], colour[1], colour[2], positive ? 0.95f : 0.6f);
        glBegin(GL_LINES);
        glVertex2f(start[0], start[1]);
        glVertex2f(ball[0] - dx / length * r, ball[1] - dy / length * r);
        glEnd();
    }
    if (positive) {
        Disc(ball[0], ball[1], r, hovered ? kHover : colour, 0.95f);
    } else {
        const float grey = dark ? 0.15f : 0.95f;
        const float fill[3] = {grey, grey, grey};
        Disc(ball[0], ball[1], r, hovered ? kHover : fill, 0.85f);
        glLineWidth(1.5f);
        Circle(ball[0], ball[1], r, colour, 0.9f);
    }
    // White reads well on a ball filled with the axis or hover colour; on the grey filling of a
    // negative end the text takes the axis colour.
    label(OrientationCube::AxisLabel(axis), ball, positive || hovered ? kWhite : colour, 1.0f);
}

}  // namespace

// Without a depth test the painting order alone decides what covers what: axes pointing away, then
// faces, corner dots and at last the axes pointing towards the viewer. hoveredCubeItem_ numbers
// all parts in one range, faces from 0, axes from 6 and corners from 12, as OnMouseMove gets it
// from the cube's HitTest.
void View3D::DrawOrientationCube(int w, int h) {
    const OrientationCube cube(w, h, scene_.camera.rotation);
    if (!cube.Shown()) return;
    const bool dark = scene_.darkTheme;
    // The attribute stack does not hold the matrices, so both of them are pushed separately below.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one overlay unit, with the origin in the lower left corner and y up.
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);

    // Labels at scale 0.6, centred on their point and 5.1 below it, once the
    // font is ready.
    const CubeLabel label = [this](const char* text, std::array<float, 2> at, const float* rgb, float alpha) {
        if (!atlas_.Ready() || !fontTexture_) return;
        constexpr float k = 0.6f;
        // The width is measured at full size and must be scaled like the text: a text 40 wide is
        // drawn 24 wide and starts 12 left of its point.
        const float width = atlas_.TextWidth(text) * k;
        DrawTextScaled(text, at[0] - width / 2.0f, at[1] - 5.1f, k, rgb[0], rgb[1], rgb[2], alpha);
    };

    const auto order = cube.AxesFarthestFirst();
    for (int axis : order)
        if (cube.AxisDepth(axis) < 0.0f && cube.AxisShown(axis))
            DrawCubeAxis(cube, axis, hoveredCubeItem_ == axis + 6, dark, label);

    for (int face = 0; face < 6; ++face) {
        const float t = cube.FaceDepth(face);
        if (!cube.FaceVisible(face)) continue;
        if (hoveredCubeItem_ == face) {
            glColor4f(kHover[0], kHover[1], kHover[2], 0.9f);
        } else {
            // The nearer a face turns to the viewer, the lighter its grey: from t = 0 to t = 1 it
            // goes from 0.34 to 0.44 in the dark theme and from 0.8 to 0.92 in the light one.
            const float g = dark ? 0.1f * t + 0.34f : 0.12f * t + 0.8f;
            glColor4f(g, g, g + 0.03f, 0.88f);
        }
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            const auto p = cube.FaceCorner(face, k);
            glVertex2f(p[0], p[1]);
        }
        glEnd();
        const float outline = dark ? 0.75f : 0.35f;
        glLineWidth(1.0f);
        glColor4f(outline, outline, outline, 0.9f);
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 4; ++k) {
            const auto p = cube.FaceCorner(face, k);
            glVertex2f(p[0], p[1]);
        }
        glEnd();
        // The label fades in as its face turns to the viewer: invisible at a depth of 0.3, half
        // opaque at 0.45 and fully opaque from 0.6 on.
        if (t > 0.3f) {
            const bool hovered = hoveredCubeItem_ == face;
            label(OrientationCube::FaceLabel(face), cube.Project(OrientationCube::FaceNormal(face)),
                  hovered || dark ? kWhite : kBlack, std::min((t - 0.3f) / 0.3f, 1.0f));
        }
    }

    for (int corner = 0; corner < 8; ++corner) {
        if (!cube.CornerShown(corner)) continue;
        const auto p = cube.CornerPosition(corner);
        if (hoveredCubeItem_ == corner + 12) {
            Disc(p[0], p[1], 6.0f, kHover, 1.0f);
        } else {
            const float grey = dark ? 0.85f : 0.3f;
            const float rgb[3] = {grey, grey, grey};
            Disc(p[0], p[1], 3.0f, rgb, 0.9f);
        }
    }

    // A depth of exactly 0 belongs to this loop, so no shown axis is painted twice or left out.
    for (int axis : order)
        if (cube.AxisDepth(axis) >= 0.0f && cube.AxisShown(axis))
            DrawCubeAxis(cube, axis, hoveredCubeItem_ == axis + 6, dark, label);

    // The pushed attributes do not include the matrix mode, so the mode is left at GL_MODELVIEW on
    // purpose: passes such as DrawParameterPoints push a matrix without choosing a mode first.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
