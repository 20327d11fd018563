// The 3D view's 3D curve and mesh result entries: adding, renaming and
// removing them (damaged results refused with a warning), their fixed-function
// draw passes in the scene's space, and their boxed labels with close buttons
// and the mesh results' colour bars. The entries' rules are ResultEntries.h.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <wx/log.h>

#include "views/ResultDisplay.h"
#include "views/ResultOverlay.h"
#include "views/Shading.h"
#include "views/View3D.h"

namespace {

// Sets OpenGL's current colour, so it has to be called before the vertex that is to carry it.
void JetVertexColour(float t) {
    const Rgb c = Jet(t);
    glColor3f(c.r, c.g, c.b);
}

}  // namespace

// The entries object checks the data and either creates an entry, updates the one of that name or
// returns null with the reason in problem. A refused result leads to a warning and no repaint.
void View3D::AddCurve3DResult(const std::string& name, const std::vector<float>& points,
                              const std::vector<float>& values, const std::vector<std::int32_t>& segmentStarts,
                              const std::vector<std::int32_t>& closedFlags, const std::vector<float>& directions) {
    std::string problem;
    bool created = false;
    Curve3DEntry* entry = scene_.resultEntries.AddCurve3DResult(name, points, values, segmentStarts, closedFlags,
                                                                directions, problem, created);
    if (!entry) {
        wxLogWarning("3D curve '%s' is damaged (%s) - not shown.", wxString::FromUTF8(name), problem);
        return;
    }
    // The close handler belongs to the label of the very entry it removes, so the removal is put
    // off with CallAfter until the handler has returned. It holds its own copy of the name,
    // because it runs long after this call. An updated entry keeps the handler it got when it was
    // created.
    if (created) entry->label.onClose = [this, name] { CallAfter([this, name] { RemoveCurve3DEntry(name); }); };
    Refresh(false);
}

void View3D::RenameCurve3DEntry(const std::string& from, const std::string& to) {
    Curve3DEntry* entry = scene_.resultEntries.RenameCurve3DEntry(from, to);
    if (!entry) return;
    // The old handler still holds the former name and would ask for the removal of an entry that
    // is no longer called so; it is replaced by one with the new name.
    entry->label.onClose = [this, to] { CallAfter([this, to] { RemoveCurve3DEntry(to); }); };
    Refresh(false);
}

void View3D::RemoveCurve3DEntry(const std::string& name) {
    if (scene_.resultEntries.RemoveCurve3DEntry(name)) Refresh(false);
}

void View3D::RefreshCurve3DEntries(const std::vector<std::shared_ptr<Curve3DResult>>& results, bool runMadeResults) {
    scene_.resultEntries.RefreshCurve3DEntries(results, runMadeResults);
    Refresh(false);
}

void View3D::AddMeshResultEntry(std::shared_ptr<MeshResult> result) {
    if (!result) return;
    // The name is copied first, since the pointer is moved away in the call below while the
    // warning and the close handler still need the name.
    const std::string name = result->name;
    std::string problem;
    bool created = false;
    MeshResultEntry* entry = scene_.resultEntries.AddMeshResultEntry(std::move(result), problem, created);
    if (!entry) {
        wxLogWarning("Mesh result '%s' is damaged (%s) - not shown.", wxString::FromUTF8(name), problem);
        return;
    }
    if (created) entry->label.onClose = [this, name] { CallAfter([this, name] { RemoveMeshResultEntry(name); }); };
    Refresh(false);
}

// Brings the shown mesh entries up to date after a run. A result whose name has no entry yet is
// not added here. For an entry, the first result of its name that has faces decides, and the
// search stops there.
void View3D::RefreshMeshResultEntries(const std::vector<std::shared_ptr<MeshResult>>& results, bool runMadeResults) {
    scene_.resultEntries.MarkMeshEntriesNotInRun(results, runMadeResults);
    std::vector<std::shared_ptr<MeshResult>> fresh;
    for (const MeshResultEntry& entry : scene_.resultEntries.meshes)
        for (const auto& result : results)
            if (result && result->name == entry.label.text && !result->faceVertexCounts.empty()) {
                // The pointers are compared, not the contents: an entry that already holds this
                // very object needs no update.
                if (result != entry.result) fresh.push_back(result);
                break;
            }
    // The new results were collected first and are added only now, because AddMeshResultEntry
    // works on the list of entries that the loop above was walking through.
    for (auto& result : fresh) AddMeshResultEntry(std::move(result));
    Refresh(false);
}

void View3D::RemoveMeshResultEntry(const std::string& name) {
    if (scene_.resultEntries.RemoveMeshResultEntry(name)) Refresh(false);
}

// Draws the curves and meshes and, on the way, works out where their labels belong. The positions
// are stored in the entries, and DrawResultEntryLabels uses them, so a label follows its result
// only if this pass has run for the current camera.
void View3D::DrawResultEntries(int w, int h) {
    ResultEntries& entries = scene_.resultEntries;
    if (entries.curves.empty() && entries.meshes.empty()) return;
    // The same matrix is loaded into OpenGL and used for projecting the label points, so the
    // labels agree with the drawn geometry.
    const Matrix4 modelView = SceneModelView(matrices_.modelView, scene_.camera);
    auto project = [&](float x, float y, float z) { return ProjectToWindow(modelView, matrices_.projection, w, h, x, y, z); };
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(modelView.data());
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    // 3D curves: lines in the colours of their values, or white lines with
    // arrows along their directions.
    glEnable(GL_POLYGON_OFFSET_POINT);
    glPolygonOffset(-1.0f, -1.0f);
    for (Curve3DEntry& e : entries.curves) {
        if (e.points.empty()) continue;
        const std::size_t n = e.values.size();
        const bool arrows = !e.directions.empty();
        // Turns a value into an arrow length: the arrow of a point is the size of its value times
        // this factor.
        const float scale = CurveDirectionScale(e);
        auto t = [&](float v) { return ColourPosition(v, e.valueMin, e.valueMax, arrows ? 0.5f : 0.0f); };
        const std::size_t segments = e.segmentStarts.size();
        for (std::size_t j = 0; j < segments; ++j) {
            // A segment ends where the next one starts, and the last one ends with the values:
            // starts 0 and 4 with 10 values give the points 0 to 3 and 4 to 9. The starts count
            // points, so a position in the coordinates is three times as large.
            const std::size_t from = static_cast<std::size_t>(e.segmentStarts[j]);
            const std::size_t to = j + 1 < segments ? static_cast<std::size_t>(e.segmentStarts[j + 1]) : n;
            // A closed segment is joined by the loop primitive, so its first point need not be
            // repeated at the end.
            const GLenum primitive = e.closedFlags[j] ? GL_LINE_LOOP : GL_LINE_STRIP;
            const float* p = e.points.data();
            if (!arrows) {
                glLineWidth(3.0f);
                glBegin(primitive);
                for (std::size_t i = from; i < to; ++i) {
                    JetVertexColour(t(e.values[i]));
                    glVertex3fv(p + 3 * i);
                }
                glEnd();
                continue;
            }
            // With directions a segment is drawn in three parts: the curve itself in white, one
            // arrow for each point, and a line through the arrows' outer ends in the colours of
            // the values.
            glLineWidth(2.0f);
            glColor3f(1.0f, 1.0f, 1.0f);
            glBegin(primitive);
            for (std::size_t i = from; i < to; ++i) glVertex3fv(p + 3 * i);
            glEnd();
            glLineWidth(1.5f);
            glBegin(GL_LINES);
            for (std::size_t i = from; i < to; ++i) {
                const float* P = p + 3 * i;
                const float* D = e.directions.data() + 3 * i;
                // The length comes from the size of the value without its sign, so Q lies on the
                // side that D points to for negative values too. The sign shows in the arrow head
                // alone.
                const float v = e.values[i], hLen = std::fabs(v) * scale;
                const float Q[3] = {P[0] + hLen * D[0], P[1] + hLen * D[1], P[2] + hLen * D[2]};
                // The head's width runs along the cross product of D with a helper axis. That axis
                // is y, but x when D lies nearly along y, since the product of two almost parallel
                // vectors would vanish. For D = (0, 1, 0) the helper is (1, 0, 0) and the side
                // becomes (0, 0, -1).
                const float r[3] = {std::fabs(D[1]) > 0.9f ? 1.0f : 0.0f, std::fabs(D[1]) > 0.9f ? 0.0f : 1.0f, 0.0f};
                float side[3] = {D[1] * r[2] - D[2] * r[1], D[2] * r[0] - D[0] * r[2], D[0] * r[1] - D[1] * r[0]};
                const float sl = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
                // The side vector is brought to length 1 and then to a tenth of the arrow's
                // length, so a shaft 10 long gets a head 2.2 long and 2 wide. A zero direction
                // gives a zero side, which the threshold keeps from being divided by zero.
                for (float& c : side) c = (sl > 1e-6f ? c / sl : c) * 0.1f * hLen;
                const float back[3] = {D[0] * 0.22f * hLen, D[1] * 0.22f * hLen, D[2] * 0.22f * hLen};
                JetVertexColour(t(v));
                glVertex3fv(P);
                glVertex3fv(Q);
                // A negative value has its head at the outer end, so the arrow points away from
                // the curve; any other value has it on the curve and points towards it. dir turns
                // the two strokes so that they run from the head back along the shaft.
                const float* head = v < 0 ? Q : P;
                const float dir = v < 0 ? -1.0f : 1.0f;
                for (float sign : {1.0f, -1.0f}) {
                    glVertex3fv(head);
                    glVertex3f(head[0] + dir * back[0] + sign * side[0], head[1] + dir * back[1] + sign * side[1],
                               head[2] + dir * back[2] + sign * side[2]);
                }
            }
            glEnd();
            glLineWidth(2.0f);
            // The same primitive as for the curve, so the outer line of a closed segment closes as
            // well.
            glBegin(primitive);
            for (std::size_t i = from; i < to; ++i) {
                const float* P = p + 3 * i;
                const float* D = e.directions.data() + 3 * i;
                const float hLen = std::fabs(e.values[i]) * scale;
                JetVertexColour(t(e.values[i]));
                glVertex3f(P[0] + hLen * D[0], P[1] + hLen * D[1], P[2] + hLen * D[2]);
            }
            glEnd();
        }
        // The label beyond the point farthest from the centroid.
        if (n > 0) {
            // Summed in double, since adding up many float coordinates would lose digits.
            double c[3] = {0, 0, 0};
            for (std::size_t i = 0; i < n; ++i)
                for (int a = 0; a < 3; ++a) c[a] += e.points[3 * i + a];
            for (double& v : c) v /= static_cast<double>(n);
            std::size_t far = 0;
            // Any squared distance is larger than -1, so the first point is taken even when all
            // points coincide. Of equally distant points the first one wins.
            double best = -1.0;
            for (std::size_t i = 0; i < n; ++i) {
                double d = 0.0;
                for (int a = 0; a < 3; ++a) d += (e.points[3 * i + a] - c[a]) * (e.points[3 * i + a] - c[a]);
                if (d > best) {
                    best = d;
                    far = i;
                }
            }
            const auto pc = project(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
            const auto pf = project(e.points[3 * far], e.points[3 * far + 1], e.points[3 * far + 2]);
            // If one of the two points has no place in the window, the label keeps the position it
            // had before.
            if (pc && pf) {
                const auto anchor = LabelAnchor({(*pf)[0], (*pf)[1]}, {(*pc)[0], (*pc)[1]}, {(*pf)[0], (*pf)[1]});
                e.label.x = anchor[0];
                e.label.y = anchor[1];
            }
        }
    }
    glDisable(GL_POLYGON_OFFSET_POINT);

    // Mesh results: the faces of the shown case in the colours of their
    // corner values, with edges and points as the display flags say.
    const DisplayFlags& show = scene_.display;
    for (MeshResultEntry& e : entries.meshes) {
        if (!e.result || e.result->points.empty()) continue;
        const MeshResult& r = *e.result;
        // A result may hold several cases one after the other; the span gives the range of faces,
        // points and corners that belong to the shown one.
        const MeshCaseSpan span = MeshResultCase(r, scene_.caseIndex);
        const float* pts = r.points.data();
        // Calls its argument for each face of the span with the face's first corner and its number
        // of corners. The faces differ in size, so the first corner is a running sum: counts of 4,
        // 3 and 4 starting at corner 0 give 0, 4 and 7. It must begin at the span's own corner,
        // because the corner arrays cover all cases.
        auto faces = [&](auto&& face) {
            std::size_t corner = span.cornerBegin;
            for (std::size_t f = span.faceBegin; f < span.faceEnd; ++f) {
                const int count = r.faceVertexCounts[f];
                face(corner, count);
                corner += static_cast<std::size_t>(count);
            }
        };
        if (show.showEdges) {
            glLineWidth(scene_.lineElementSize);
            glColor3f(0.2f, 0.2f, 0.2f);
            faces([&](std::size_t corner, int count) {
                glBegin(GL_LINE_LOOP);
                // Two steps lead to a position: the corner gives the number of a point, and three
                // times that number is its place among the coordinates.
                for (int i = 0; i < count; ++i) glVertex3fv(pts + 3 * static_cast<std::size_t>(r.faceVertexIndices[corner + i]));
                glEnd();
            });
        }
        if (show.showNodes) {
            glPointSize(scene_.nodeSize);
            glColor3f(0.2f, 0.2f, 0.2f);
            glBegin(GL_POINTS);
            for (std::size_t p = span.pointBegin; p < span.pointEnd; ++p) glVertex3fv(pts + 3 * p);
            glEnd();
        }
        if (show.showFaces) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // The faces are pushed back in depth, so that the edges and points drawn before them
            // at the same places are not covered.
            glPolygonOffset(2.0f, 2.0f);
            faces([&](std::size_t corner, int count) {
                glBegin(count == 4 ? GL_QUADS : GL_TRIANGLES);
                for (int i = 0; i < count; ++i) {
                    // The value belongs to the corner and not to the point, so two faces may show
                    // different colours at a point they share. The colour range is that of the
                    // whole result, so one colour means the same value in all of its cases.
                    JetVertexColour(ColourPosition(r.values[corner + i], r.valueMin, r.valueMax, 0.5f));
                    glVertex3fv(pts + 3 * static_cast<std::size_t>(r.faceVertexIndices[corner + i]));
                }
                glEnd();
            });
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        if (span.pointEnd > span.pointBegin) {
            // For a mesh the reference is the first point of the shown case and not the centroid
            // as for a curve; the label is placed from it and the point farthest from it. A case
            // without points leaves the label where it was.
            const float* R = pts + 3 * span.pointBegin;
            std::size_t far = span.pointBegin;
            float best = -1.0f;
            for (std::size_t p = span.pointBegin; p < span.pointEnd; ++p) {
                float d = 0.0f;
                for (int a = 0; a < 3; ++a) d += (pts[3 * p + a] - R[a]) * (pts[3 * p + a] - R[a]);
                if (d > best) {
                    best = d;
                    far = p;
                }
            }
            const auto pr = project(R[0], R[1], R[2]);
            const auto pf = project(pts[3 * far], pts[3 * far + 1], pts[3 * far + 2]);
            if (pr && pf) {
                const auto anchor = LabelAnchor({(*pr)[0], (*pr)[1]}, {(*pr)[0], (*pr)[1]}, {(*pf)[0], (*pf)[1]});
                e.label.x = anchor[0];
                e.label.y = anchor[1];
            }
        }
    }
    // The attributes are restored too, so the line widths, point sizes and polygon offsets set
    // here do not reach the passes that follow.
    glPopMatrix();
    glPopAttrib();
}

// Works in two rounds: the first measures how much room each mesh bar needs, the second draws. The
// left edges come from one call for all bars, so no bar can be drawn before all widths are known.
void View3D::DrawResultEntryLabels() {
    // The labels stand beside their results; the colour bars in a row at the
    // left edge beside the field's bar, each with its result's name below it,
    // so that no bar covers the model.
    namespace L = OverlayLayout;
    // Gives the width of the widest tick label, rounded up to whole units so that no label gets
    // less room than it takes.
    auto widestTick = [this](float height, int intervals, float lo, float hi) {
        int widest = 0;
        for (const ColourbarTick& tick : ColourbarTicks(height, intervals, lo, hi))
            widest = std::max(widest, static_cast<int>(std::ceil(atlas_.TextWidth(tick.label))));
        return widest;
    };
    // Stays at -1 when the field has no bar in the row. A measured width starts at 0, so the two
    // cases cannot be confused.
    int fieldLabels = -1;
    if (scene_.fieldResult && !FieldLineText(scene_).empty()) {
        float lo = 0.0f, hi = 1.0f;
        GetColourRange(scene_, lo, hi);
        fieldLabels = widestTick(L::kColourbarHeight, L::kColourbarIntervals, lo, hi);
    }
    // Both lists grow together, so that index i means the same entry in drawn, widths and lefts.
    // The pointers stay valid because no entry is added or removed in this method.
    std::vector<MeshResultEntry*> drawn;
    std::vector<int> widths;
    for (MeshResultEntry& e : scene_.resultEntries.meshes) {
        if (!e.result || e.result->points.empty()) continue;
        drawn.push_back(&e);
        // The widths count the room to the right of the bar and its gap, whereas the name starts
        // at the bar's left edge. A name 120 wide with a bar of 20 and a gap of 5 thus needs 95.
        // For a short name the number turns negative and the tick labels decide.
        const int caption = static_cast<int>(std::ceil(atlas_.TextWidth(e.result->name))) - L::kMeshColourbarWidth -
                            L::kColourbarLabelGap;
        widths.push_back(std::max(caption, widestTick(L::kMeshColourbarHeight, L::kMeshColourbarIntervals,
                                                      e.result->valueMin, e.result->valueMax)));
    }
    const std::vector<int> lefts = MeshColourbarLefts(fieldLabels, widths);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        MeshResultEntry& e = *drawn[i];
        e.barX = lefts[i];
        // Since y points up, taking off the bar's height as well gives its lower edge; the name is
        // placed below that.
        e.barY = linesTop_ - L::kColourbarTop - L::kMeshColourbarHeight;
        DrawLabel(e.label);
        DrawColorbar(e.barX, e.barY, L::kMeshColourbarWidth, L::kMeshColourbarHeight, L::kMeshColourbarIntervals,
                     e.result->valueMin, e.result->valueMax);
        DrawText(e.result->name, e.barX, e.barY - L::kLineHeight - 8.0f);
    }
    for (Curve3DEntry& e : scene_.resultEntries.curves)
        if (!e.points.empty()) DrawLabel(e.label);
}
