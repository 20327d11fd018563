// Edit handles in a 3D view: the mouse wired to the window-free controller
// (core/views EditHandles.h) and the handles drawn in immediate mode. A drag
// notification is a queued call on the view, so the owner's callback runs
// after the mouse event on the GUI thread and at most one waits at a time.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "views/View3D.h"

namespace {

struct Rgb {
    float r, g, b;
};

// Each channel is raised by 0.3 and capped at 1, the top of the colour range. The red axis colour
// {0.9, 0.2, 0.2} becomes {1.0, 0.5, 0.5}, so even a colour with one channel almost full still
// turns visibly paler. With on false the colour comes back unchanged.
Rgb Brighten(Rgb c, bool on) {
    if (!on) return c;
    return {std::min(c.r + 0.3f, 1.0f), std::min(c.g + 0.3f, 1.0f), std::min(c.b + 0.3f, 1.0f)};
}

constexpr Rgb kGrey{0.5f, 0.5f, 0.5f};
constexpr Rgb kPointColour{0.95f, 0.55f, 0.95f};
constexpr Rgb kLengthColour{0.2f, 0.8f, 0.9f};
constexpr Rgb kAngleColour{0.95f, 0.7f, 0.2f};
// Indexed by axis number, the same 0, 1, 2 that index the locked flags and the coordinates of a
// position.
constexpr Rgb kAxisColours[3] = {{0.9f, 0.2f, 0.2f}, {0.25f, 0.8f, 0.25f}, {0.3f, 0.45f, 1.0f}};

void Vertex(const std::array<double, 3>& p) { glVertex3d(p[0], p[1], p[2]); }

}  // namespace

// Both arguments are moved into the controller, which answers with an effect like any mouse call
// does. The consumed result has no meaning here and is dropped.
void View3D::SetEditHandles(std::vector<EditHandleView> handles, EditHandleDragCallback onDrag) {
    ApplyHandleEffect(pick_.handles.SetHandles(std::move(handles), std::move(onDrag)));
}

// Fills out only when it returns true. Without a GL context, or with a client area under one unit
// in either direction, there is no projection and out is left as it was, so callers must test the
// result before they use it.
bool View3D::GetHandleProjection(HandleProjection& out) {
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    if (!glContext_ || size.width < 1 || size.height < 1) return false;
    const ViewMatrices m = scene_.Matrices(size.width, size.height);
    out = HandleProjection::From(SceneModelView(m.modelView, scene_.camera), m.projection, size.width, size.height);
    return true;
}

// The one place where the controller's wishes reach the window, as the controller itself knows
// nothing of one. The return value tells the mouse handler's caller whether the handles took the
// event.
bool View3D::ApplyHandleEffect(const EditHandleController::Effect& effect) {
    // The HasCapture tests keep capture and release paired. In wxWidgets, ReleaseMouse without a
    // capture is an error, and the capture may already be gone by the time the controller asks for
    // its release.
    if (effect.capture && !HasCapture()) CaptureMouse();
    if (effect.releaseCapture && HasCapture()) ReleaseMouse();
    if (effect.postNotify) CallAfter([this] { pick_.handles.TakeNotification(); });
    if (effect.refresh) Refresh(false);
    return effect.consumed;
}

// When no projection can be had the controller gets a null pointer in place of the default-built
// view, so it can tell that case apart. The last argument says whether the view has a pick target
// at all.
bool View3D::EditHandlesMouseDown(int x, int y) {
    HandleProjection view;
    const bool have = GetHandleProjection(view);
    return ApplyHandleEffect(
        pick_.handles.MouseDown(have ? &view : nullptr, x, y, scene_.pickTarget != PickTarget::None));
}

bool View3D::EditHandlesMouseMove(int x, int y, bool dragging) {
    HandleProjection view;
    const bool have = GetHandleProjection(view);
    return ApplyHandleEffect(
        pick_.handles.MouseMove(have ? &view : nullptr, x, y, dragging, scene_.pickTarget != PickTarget::None));
}

// Ending a drag needs no projection, so this also works when the view has shrunk to nothing since
// the button went down.
bool View3D::EditHandlesMouseUp() { return ApplyHandleEffect(pick_.handles.MouseUp()); }

void View3D::DrawEditHandles() {
    const EditHandleController& c = pick_.handles;
    const auto& handles = c.Handles();
    HandleProjection view;
    // Both exits come before the pushes below, so the attribute and matrix stacks stay balanced.
    // The empty test stands first and saves building a projection for a view without handles.
    if (handles.empty() || !GetHandleProjection(view)) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    const Matrix4 model = SceneModelView(matrices_.modelView, scene_.camera);
    // Replaces the current matrix, so the points given to Vertex are in scene coordinates. The
    // push above lets the caller's matrix come back at the end.
    glLoadMatrixf(model.data());
    // Immediate mode with glColor relies on the fixed pipeline, so no shader program may be active
    // and lighting must be off, or the colours set here would not be the ones shown.
    glUseProgram(0);
    glDisable(GL_LIGHTING);
    // Handles inside or behind the model must stay visible. Without depth testing the drawing
    // order decides what lies on top, which is why the active handle comes last.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_POINT_SMOOTH);

    const bool grabbing = c.GrabbedHandle() >= 0;
    // During a drag hovering counts for nothing, so passing over another handle does not light it
    // up. The grabbed handle is hot only when it is held by axis 0; the arrows of the active
    // handle do their own test for each axis.
    auto hot = [&](int i) {
        return (!grabbing && c.HoveredHandle() == i) || (c.GrabbedHandle() == i && c.GrabbedAxis() == 0);
    };
    // Runs parallel to handles: positions[i] belongs to handles[i] in all the loops below, so no
    // handle may be left out here.
    std::vector<std::array<double, 3>> positions;
    for (const auto& h : handles) positions.push_back(h.Position(c.RadiusOf(h, view)));

    glLineWidth(1.0f);
    glColor3f(kPointColour.r, kPointColour.g, kPointColour.b);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto& h = handles[i];
        if (h.kind != EditHandleView::Point) continue;
        // Only neighbours in the list are joined, and only when both are points with the same
        // chain number of zero or more. Chains 3, 3, -1, -1 give one line, between the first two.
        if (i > 0 && h.chain >= 0 && handles[i - 1].kind == EditHandleView::Point && handles[i - 1].chain == h.chain) {
            Vertex(positions[i - 1]);
            Vertex(positions[i]);
        }
        if (h.anchorLine) {
            Vertex(h.anchor);
            Vertex(positions[i]);
        }
    }
    glEnd();

    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto& h = handles[i];
        // Lengths and angles are drawn one by one because glLineWidth is not allowed between
        // glBegin and glEnd, and the width depends on whether the handle is hot.
        if (h.kind == EditHandleView::Point) continue;
        const int index = static_cast<int>(i);
        const Rgb base = h.locked[0] ? kGrey : h.kind == EditHandleView::Length ? kLengthColour : kAngleColour;
        if (h.kind == EditHandleView::Angle) {
            const double radius = c.RadiusOf(h, view);
            // Written as a negation so that a NaN radius is skipped as well as zero or a negative
            // one. The skip also drops the line from the anchor, though the handle's dot is still
            // drawn further down.
            if (!(radius > 0)) continue;
            const std::array<double, 3> axis{h.values[3], h.values[4], h.values[5]}, ref{h.values[6], h.values[7], h.values[8]};
            // The cross product of axis and ref. With both of unit length and at right angles, ref
            // and side span the plane of the circle, and a growing t turns from ref towards side.
            const std::array<double, 3> side{axis[1] * ref[2] - axis[2] * ref[1], axis[2] * ref[0] - axis[0] * ref[2],
                                             axis[0] * ref[1] - axis[1] * ref[0]};
            glLineWidth(1.0f);
            glColor3f(base.r, base.g, base.b);
            glBegin(GL_LINE_LOOP);
            // 72 steps of 5 degrees. The loop stops before 360 because GL_LINE_LOOP joins the last
            // vertex to the first. At k = 0 the vertex is anchor + radius * ref, where the
            // reference line drawn next ends.
            for (int k = 0; k < 72; ++k) {
                const double t = 2.0 * M_PI * k / 72.0;
                Vertex({h.anchor[0] + radius * (std::cos(t) * ref[0] + std::sin(t) * side[0]),
                        h.anchor[1] + radius * (std::cos(t) * ref[1] + std::sin(t) * side[1]),
                        h.anchor[2] + radius * (std::cos(t) * ref[2] + std::sin(t) * side[2])});
            }
            glEnd();
            glBegin(GL_LINES);
            Vertex(h.anchor);
            Vertex({h.anchor[0] + radius * ref[0], h.anchor[1] + radius * ref[1], h.anchor[2] + radius * ref[2]});
            glEnd();
        }
        const Rgb colour = Brighten(base, hot(index));
        glLineWidth(hot(index) ? 4.0f : 2.5f);
        glColor3f(colour.r, colour.g, colour.b);
        glBegin(GL_LINES);
        Vertex(h.anchor);
        Vertex(positions[i]);
        glEnd();
    }

    glPointSize(scene_.nodeSize + 5.0f);
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto& h = handles[i];
        const int index = static_cast<int>(i);
        // The active handle is left to the block below, which draws it larger and in its own
        // colour.
        if (index == c.ActiveHandle()) continue;
        Rgb colour;
        if (h.kind == EditHandleView::Point)
            colour = h.locked[0] && h.locked[1] && h.locked[2] ? kGrey : kPointColour;
        else
            colour = Brighten(h.locked[0] ? kGrey : h.kind == EditHandleView::Length ? kLengthColour : kAngleColour,
                              hot(index));
        glColor3f(colour.r, colour.g, colour.b);
        Vertex(positions[i]);
    }
    glEnd();

    const int active = c.ActiveHandle();
    // The index comes from the controller and may be negative for no active handle; the upper
    // bound guards the lookups in handles and positions.
    if (active >= 0 && active < static_cast<int>(handles.size())) {
        const auto& h = handles[active];
        const auto p = positions[active];
        glPointSize(scene_.nodeSize + 9.0f);
        glColor3f(1.0f, 0.85f, 0.1f);
        glBegin(GL_POINTS);
        Vertex(p);
        glEnd();
        // The arrow length in scene units, worked out at the handle's own position. If it is not
        // above zero the loop ends at once and only the dot appears.
        const double d = view.PixelLength70(p);
        for (int axis = 0; d > 0 && axis < 3; ++axis) {
            const bool on = (c.HoveredHandle() == active && c.HoveredAxis() == axis) ||
                            (c.GrabbedHandle() == active && c.GrabbedAxis() == axis);
            const Rgb colour = Brighten(h.locked[axis] ? kGrey : kAxisColours[axis], on);
            glLineWidth(on ? 4.0f : 2.5f);
            glColor3f(colour.r, colour.g, colour.b);
            std::array<double, 3> tip = p;
            tip[axis] += d;
            glBegin(GL_LINES);
            Vertex(p);
            Vertex(tip);
            for (int other = 0; other < 3; ++other) {
                if (other == axis) continue;
                // Two other axes times two signs make four barbs per arrow. With d = 50 each runs
                // from the tip 9 units back along the axis and 3.6 units to the side.
                for (double sign : {-1.0, 1.0}) {
                    std::array<double, 3> end = tip;
                    end[axis] -= 0.18 * d;
                    end[other] += sign * 0.4 * 0.18 * d;
                    Vertex(tip);
                    Vertex(end);
                }
            }
            glEnd();
        }
    }
    glPopMatrix();
    glPopAttrib();
}

// ---- Model overlays and preview primitives ------------------------------------------------

void View3D::SetModelOverlays(ModelOverlays overlays) {
    // Nothing before and nothing now means no redraw. An empty set that replaces a filled one goes
    // on, since the old overlays must vanish from the screen.
    if (overlays.Empty() && pick_.modelOverlays.Empty()) return;
    pick_.modelOverlays = std::move(overlays);
    Refresh(false);
}

void View3D::DrawModelOverlays() {
    const ModelOverlays& overlays = pick_.modelOverlays;
    HandleProjection view;
    if (overlays.Empty() || scene_.geometry.resultGeometryMode || !GetHandleProjection(view)) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    const Matrix4 model = SceneModelView(matrices_.modelView, scene_.camera);
    glLoadMatrixf(model.data());
    glUseProgram(0);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    if (!overlays.lines.empty()) {
        glLineWidth(1.5f);
        glColor3f(1.0f, 0.75f, 0.2f);
        glBegin(GL_LINES);
        for (const OverlayLine& line : overlays.lines) {
            Vertex(line.from);
            Vertex(line.to);
        }
        glEnd();
    }
    // Built anew on each draw from the current projection, so the arrows follow the camera.
    const OverlayArrowSegments arrows = BuildOverlayArrows(overlays.arrows, view);
    glLineWidth(2.0f);
    // One batch holds both colours, since glColor is allowed inside it. GL_LINES takes vertices in
    // pairs, so forces must hold an even number of points or the moments would pair up wrongly.
    glBegin(GL_LINES);
    glColor3f(0.15f, 0.9f, 0.35f);
    for (const auto& p : arrows.forces) Vertex(p);
    glColor3f(0.95f, 0.35f, 0.95f);
    for (const auto& p : arrows.moments) Vertex(p);
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

void View3D::SetOperationPreview(std::vector<double> before, std::vector<double> after,
                                 std::vector<std::int32_t> edges) {
    // An empty before stands for no preview, whatever the other two arguments hold;
    // DrawOperationPreview tests the same vector.
    if (before.empty() && pick_.previewBefore.empty()) return;
    pick_.previewBefore = std::move(before);
    pick_.previewAfter = std::move(after);
    pick_.previewEdges = std::move(edges);
    Refresh(false);
}

void View3D::DrawOperationPreview() {
    if (pick_.previewBefore.empty() || scene_.geometry.resultGeometryMode) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    const Matrix4 model = SceneModelView(matrices_.modelView, scene_.camera);
    glLoadMatrixf(model.data());
    glUseProgram(0);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Sizes from the settings, a little above the mesh's own.
    glPointSize(scene_.nodeSize + 2.0f);
    glLineWidth(scene_.lineElementSize + 1.0f);
    // The set as it is, dashed in grey; where the operation puts it, solid orange.
    glEnable(GL_LINE_STIPPLE);
    // The pattern has eight bits on and eight off, each repeated twice, which gives dashes of 16
    // pixels and gaps of 16.
    glLineStipple(2, 0x00FF);
    glColor3f(0.55f, 0.55f, 0.6f);
    DrawPreviewPrimitives(pick_.previewEdges, pick_.previewBefore);
    // Stippling must end here, or the second set would be dashed too. With depth testing off, the
    // second set covers the first where they overlap.
    glDisable(GL_LINE_STIPPLE);
    glColor3f(1.0f, 0.5f, 0.0f);
    DrawPreviewPrimitives(pick_.previewEdges, pick_.previewAfter);
    glPopMatrix();
    glPopAttrib();
}

// Points are packed as x, y, z, and a remainder that does not fill a triple is ignored: 7 values
// make 2 points. Without indices each point is drawn as a dot; otherwise each pair of indices is a
// line.
void DrawPreviewPrimitives(const std::vector<std::int32_t>& indices, const std::vector<double>& points) {
    const auto count = static_cast<std::int64_t>(points.size() / 3);
    if (indices.empty()) {
        glBegin(GL_POINTS);
        for (std::int64_t i = 0; i < count; ++i) glVertex3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        glEnd();
        return;
    }
    glBegin(GL_LINES);
    // The test on i + 1 drops an unpaired last index.
    for (std::size_t i = 0; i + 1 < indices.size(); i += 2) {
        // Widened to 64 bits so that 3 * a cannot overflow: index 800,000,000 would give
        // 2,400,000,000, more than 32 signed bits hold.
        const std::int64_t a = indices[i], b = indices[i + 1];
        // A pair with either end out of range is skipped whole, before a vertex is emitted, so the
        // remaining pairs stay aligned.
        if (a < 0 || b < 0 || a >= count || b >= count) continue;
        glVertex3d(points[3 * a], points[3 * a + 1], points[3 * a + 2]);
        glVertex3d(points[3 * b], points[3 * b + 1], points[3 * b + 2]);
    }
    glEnd();
}
