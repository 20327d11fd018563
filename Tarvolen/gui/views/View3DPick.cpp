// Picking in a 3D view: the pick image (every candidate drawn into an
// off-screen buffer in a colour that encodes its number, shown faces drawn
// first as occluders), the hover with its highlight and tooltip, clicks, the
// set choice popup, box and circle drags, and the drawing of the highlight
// sets. The decisions are the window-free ones of core/views Picking.h and
// HighlightSet.h; this file draws, reads pixels and wires the mouse.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include <wx/menu.h>

#include "views/View3D.h"

namespace {

// A location of -1 means the linked program doesn't use that attribute, so it is skipped. The
// buffer must be bound before glVertexAttribPointer, because that call records whichever buffer is
// bound at the time. Data is read as tightly packed x, y, z floats, and the buffer stays bound to
// GL_ARRAY_BUFFER, which the draw functions undo at their end.
void BindAttribute(GLint location, GLuint buffer) {
    if (location < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Counterpart of BindAttribute for both attributes. Enabled arrays are client state that
// glPopAttrib doesn't restore, so they have to be switched off by hand or later drawing would
// still read them.
void UnbindAttributes(const ShaderProgram& p) {
    for (GLint location : {p.aPosition, p.aDisplacement})
        if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

// Takes all values from the PickView and none from the scene, so the pick image is drawn with
// exactly the view that DrawPickPass later stores as its cache key.
void SetViewUniforms(const ShaderProgram& p, const PickView& v) {
    glUniformMatrix4fv(p.uModelView, 1, GL_FALSE, v.modelView);
    glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, v.projection);
    glUniform1f(p.uDisplacementMultiplier, v.displacementMultiplier);
    glUniform3fv(p.uClipBoundaryMin, 1, v.clipMin);
    glUniform3fv(p.uClipBoundaryMax, 1, v.clipMax);
}

// Creates the buffer on first use and replaces its whole content after that. An empty list gives a
// zero-sized buffer and count 0, which DrawPickPass tests before drawing. The indices are signed
// here but drawn as GL_UNSIGNED_INT, so none may be negative.
void UploadIndices(GLuint& buffer, GLsizei& count, const std::vector<std::int32_t>& indices) {
    if (!buffer) glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::int32_t)),
                 indices.empty() ? nullptr : indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    count = static_cast<GLsizei>(indices.size());
}

// Sends a highlight set's lists when they changed, dropping what refers to
// vertices that no longer exist.
void UploadHighlightSet(HighlightSet& set, std::int32_t vertexCount) {
    if (!set.dirty) return;
    set.dirty = false;
    // Compacting has to come before Lists() is uploaded: an index at or beyond vertexCount would
    // make the draw call read past the end of the vertex buffers.
    set.Compact(vertexCount);
    auto lists = set.Lists();
    for (int l = 0; l < 6; ++l) {
        if (!set.buffers[l]) glGenBuffers(1, &set.buffers[l]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.buffers[l]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists[l]->size() * sizeof(std::int32_t)),
                     lists[l]->empty() ? nullptr : lists[l]->data(), GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Deletes the six index buffers and marks the set dirty. The lists themselves stay in memory, so
// the next UploadHighlightSet creates new buffers and sends them again. The GL context must be
// current.
void ReleaseHighlightSet(HighlightSet& set) {
    for (unsigned& name : set.buffers)
        if (name) {
            const GLuint n = name;
            glDeleteBuffers(1, &n);
            name = 0;
        }
    set.dirty = true;
}

// List numbers, as the callers use them: 0 points, 1 lines, 2 and 3 filled triangles and quads, 4
// and 5 the triangles and quads drawn in front and back colours. The count comes from the list in
// memory, so the set must have been uploaded since its last change.
void DrawList(const HighlightSet& set, int list, GLenum mode) {
    const auto lists = set.Lists();
    if (lists[list]->empty() || !set.buffers[list]) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.buffers[list]);
    glDrawElements(mode, static_cast<GLsizei>(lists[list]->size()), GL_UNSIGNED_INT, nullptr);
}

}  // namespace

// ---- Highlights ---------------------------------------------------------------------

void View3D::SetHighlight(int kind, std::vector<std::int32_t> ids, std::vector<PickedEntity> faces) {
    // The request is stored as well as applied, so that DrawHighlights can build the highlight
    // again from the same kind, ids and faces after the geometry has changed.
    pick_.highlightKind = kind;
    pick_.highlightIds = std::move(ids);
    pick_.highlightFaces = std::move(faces);
    RebuildHighlight();
}

// Builds the highlight from the stored request in two parts. CollectThickPrimitives gathers what
// is drawn on the solid geometry and fills plain with the ids to be drawn the ordinary way; those
// and the faces then go to the plain highlight set. Without mesh data, or in result geometry mode,
// both parts stay empty. Pass refresh as false when calling from inside a paint.
void View3D::RebuildHighlight(bool refresh) {
    pick_.highlight.Clear();
    pick_.thickHighlight = ThickHighlight{};
    pick_.thickUploadPending = true;
    ViewGeometry& g = scene_.geometry;
    // Recorded even when nothing is built below. Otherwise DrawHighlights would see a differing
    // generation on every frame and rebuild each time.
    pick_.highlightGeneration = g.geometryGeneration;
    ++pick_.highlightBuilds;
    if (scene_.meshData && !g.resultGeometryMode) {
        std::vector<std::int32_t> plain;
        pick_.thickHighlight = CollectThickPrimitives(scene_.thickGeometry, pick_.highlightKind, pick_.highlightIds,
                                                      g.thickVertexBase, g.resultGeometryMode, plain);
        AddEntitiesToHighlight(pick_.highlight, scene_.meshData->library.get(), pick_.highlightKind, plain,
                               pick_.highlightFaces, true);
    }
    if (refresh) Refresh(false);
}

void View3D::ClearSelection() {
    pick_.selection.Clear();
    ShowPickTooltip({});
    Refresh(false);
}

// Adds to the selection set without clearing it, so repeated calls accumulate until ClearSelection
// or one of the hover and drag methods empties the set.
void View3D::HighlightEntities(int kind, const std::vector<std::int32_t>& ids, const std::vector<PickedEntity>& faces) {
    if (scene_.meshData) AddEntitiesToHighlight(pick_.selection, scene_.meshData->library.get(), kind, ids, faces, true);
    Refresh(false);
}

// Runs during painting with the GL context current. It brings the highlight up to date with the
// geometry, uploads changed lists, then draws the thick highlight, the two-sided faces, and
// finally fills, lines and points. That order matters, since the last group is drawn without a
// depth test and so lands on top of the rest.
void View3D::DrawHighlights() {
    ViewGeometry& g = scene_.geometry;
    if (pick_.highlightGeneration != g.geometryGeneration && pick_.highlightKind != 0) {
        // The geometry was rebuilt: the highlight follows it, without a repaint of its own.
        RebuildHighlight(false);
    }
    const ShaderProgram& flat = programs_.flat;
    if ((pick_.highlight.Empty() && pick_.selection.Empty() && pick_.thickHighlight.Empty()) ||
        g.vertexPositions.empty() || !buffers_.Created() ||
        !flat.program || g.resultGeometryMode)
        return;
    const auto vertexCount = static_cast<std::int32_t>(g.vertexPositions.size() / 3);
    UploadHighlightSet(pick_.highlight, vertexCount);
    UploadHighlightSet(pick_.selection, vertexCount);

    // Covers the enable flags, polygon, line, point, depth and blend state changed below. The
    // program, the buffer bindings and the vertex arrays are not part of it, which is why they are
    // reset one by one at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_COLOR_BUFFER_BIT);
    const Matrix4 modelView = SceneModelView(matrices_.modelView, scene_.camera);
    const ClipBox& clip = scene_.clipBox;
    glUseProgram(flat.program);
    glUniformMatrix4fv(flat.uModelView, 1, GL_FALSE, modelView.data());
    glUniformMatrix4fv(flat.uProjection, 1, GL_FALSE, matrices_.projection.data());
    // The same product as in ComputePickView. If the two differed, the highlight would sit beside
    // the deformed shape that the pick image was drawn from.
    glUniform1f(flat.uDisplacementMultiplier, scene_.animationFactor * scene_.deformationScale);
    glUniform3fv(flat.uClipBoundaryMin, 1, clip.min);
    glUniform3fv(flat.uClipBoundaryMax, 1, clip.max);
    glUniform1i(flat.uFacingColors, 0);
    BindAttribute(flat.aPosition, buffers_.Name(GeometryBuffers::VertexPositions));
    BindAttribute(flat.aDisplacement, buffers_.Name(GeometryBuffers::VertexDisplacements));

    // Called while the flat program and its view uniforms are active, which it relies on. It
    // leaves the depth test enabled and the plain vertex attributes bound; the depth test is
    // turned off right after.
    DrawThickHighlight();

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Draws lists 4 and 5 with one colour per side, switched on by uFacingColors. Unlike the other
    // lists these are depth tested, as otherwise the far side of a body would show through and the
    // colours would no longer tell which side faces the viewer.
    auto drawFaces = [&](const HighlightSet& set) {
        if (!set.HasTwoSidedFaces()) return;
        GLint depthFunction = GL_LESS;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Negative offsets pull the faces slightly towards the viewer, so that together with
        // GL_LEQUAL they win over the model faces lying in the same plane instead of flickering
        // with them.
        glPolygonOffset(-1.0f, -2.0f);
        glUniform1i(flat.uFacingColors, 1);
        glUniform4fv(flat.uColor, 1, kOrientedFrontColour);
        glUniform4fv(flat.uBackColor, 1, kOrientedBackColour);
        DrawList(set, 4, GL_TRIANGLES);
        DrawList(set, 5, GL_QUADS);
        glUniform1i(flat.uFacingColors, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthFunc(static_cast<GLenum>(depthFunction));
        glDisable(GL_DEPTH_TEST);
    };
    // Only one set shows its sides at a time: when the selection has two-sided faces, those of the
    // highlight are left out, so the two don't overlap in the same colours.
    if (!pick_.selection.HasTwoSidedFaces()) drawFaces(pick_.highlight);
    drawFaces(pick_.selection);

    // Fills use the style's alpha so the model stays visible beneath, while lines and points are
    // opaque. Their sizes are added to the scene's own, so a highlighted line stays wider than the
    // line it covers when the user changes the line size.
    auto drawSet = [&](const HighlightSet& set, const HighlightStyle& style) {
        const float fill[4] = {style.r, style.g, style.b, style.fillAlpha};
        const float solid[4] = {style.r, style.g, style.b, 1.0f};
        glUniform4fv(flat.uColor, 1, fill);
        DrawList(set, 2, GL_TRIANGLES);
        DrawList(set, 3, GL_QUADS);
        glUniform4fv(flat.uColor, 1, solid);
        glLineWidth(scene_.lineElementSize + style.extraLineWidth);
        DrawList(set, 1, GL_LINES);
        glEnable(GL_POINT_SMOOTH);
        glPointSize(scene_.nodeSize + style.extraPointSize);
        DrawList(set, 0, GL_POINTS);
        glDisable(GL_POINT_SMOOTH);
    };
    // The selection is drawn second and, with no depth test, covers the highlight wherever the two
    // coincide.
    drawSet(pick_.highlight, HighlightStyleOfTrees());
    drawSet(pick_.selection, SelectionStyle(scene_.pickRemoveMode));

    UnbindAttributes(flat);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glPopAttrib();
}

// Draws the part of the highlight whose indices refer to the solid vertices rather than the plain
// ones. It therefore swaps the position and displacement buffers and puts the plain ones back
// before returning, since DrawHighlights goes on with indices into those.
void View3D::DrawThickHighlight() {
    ThickHighlight& t = pick_.thickHighlight;
    if (t.Empty()) return;
    const ShaderProgram& flat = programs_.flat;
    const std::vector<std::int32_t>* lists[3] = {&t.triangles, &t.quads, &t.lines};
    // The three names are created and deleted together, so the first one being 0 stands for all of
    // them.
    if (!pick_.thickBuffers[0]) glGenBuffers(3, pick_.thickBuffers);
    // The lists change only in RebuildHighlight, which sets this flag; ReleasePickResources sets
    // it too, because new buffers start empty.
    if (pick_.thickUploadPending) {
        for (int i = 0; i < 3; ++i) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pick_.thickBuffers[i]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists[i]->size() * sizeof(std::int32_t)),
                         lists[i]->empty() ? nullptr : lists[i]->data(), GL_DYNAMIC_DRAW);
        }
        pick_.thickUploadPending = false;
    }
    BindAttribute(flat.aPosition, buffers_.Name(GeometryBuffers::SolidPositions));
    BindAttribute(flat.aDisplacement, buffers_.Name(GeometryBuffers::SolidDisplacements));
    GLint depthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    const float faces[4] = {1.0f, 0.5f, 0.0f, 0.45f}, edges[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    glUniform4fv(flat.uColor, 1, faces);
    const GLenum modes[3] = {GL_TRIANGLES, GL_QUADS, GL_LINES};
    // Only triangles and quads are drawn here, at indices 0 and 1. The lines at index 2 follow
    // separately, as they need the opaque colour and a line width, and polygon offset for fills
    // has no effect on them.
    for (int i = 0; i < 2; ++i)
        if (!lists[i]->empty()) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pick_.thickBuffers[i]);
            glDrawElements(modes[i], static_cast<GLsizei>(lists[i]->size()), GL_UNSIGNED_INT, nullptr);
        }
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (!t.lines.empty()) {
        glUniform4fv(flat.uColor, 1, edges);
        glLineWidth(scene_.lineElementSize + 1.0f);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pick_.thickBuffers[2]);
        glDrawElements(GL_LINES, static_cast<GLsizei>(t.lines.size()), GL_UNSIGNED_INT, nullptr);
    }
    glDepthFunc(static_cast<GLenum>(depthFunction));
    BindAttribute(flat.aPosition, buffers_.Name(GeometryBuffers::VertexPositions));
    BindAttribute(flat.aDisplacement, buffers_.Name(GeometryBuffers::VertexDisplacements));
}

// ---- The pick image -------------------------------------------------------------------

bool View3D::ComputePickView(PickView& view) {
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    if (size.width < 1 || size.height < 1) return false;
    const ViewMatrices m = scene_.Matrices(size.width, size.height);
    const Matrix4 modelView = SceneModelView(m.modelView, scene_.camera);
    view = PickView();
    std::copy(modelView.begin(), modelView.end(), view.modelView);
    std::copy(m.projection.begin(), m.projection.end(), view.projection);
    const ClipBox& clip = scene_.UpdateClipBox();
    for (int i = 0; i < 3; ++i) {
        view.clipMin[i] = clip.min[i];
        view.clipMax[i] = clip.max[i];
    }
    view.displacementMultiplier = scene_.animationFactor * scene_.deformationScale;
    view.width = size.width;
    view.height = size.height;
    // Both counters go into one number. PreparePickCandidates raises the second each time it runs,
    // so with geometry 5 and candidates 2 the number is 7, and after a rebuilt candidate list 8. A
    // view cached for the old list then carries a different number.
    view.geometryGeneration = scene_.geometry.geometryGeneration + pick_.candidateGeneration;
    view.pickTarget = static_cast<std::int32_t>(scene_.pickTarget);
    return true;
}

// Rebuilds the candidate lists for the current target, method, visible elements and set filter,
// then uploads their index buffers, so the GL context must be current. The region and the
// visibility flags hold candidate numbers, which mean something else after a rebuild, and so both
// are dropped here.
void View3D::PreparePickCandidates() {
    pick_.candidatesDirty = false;
    ++pick_.candidateGeneration;
    pick_.region.Clear();
    pick_.visibilityValid = false;
    const DisplayFlags& show = scene_.display;
    ::PreparePickCandidates(pick_.candidates, scene_.meshData.get(), scene_.pickTarget, scene_.pickMethod,
                            show.showSurfaceElements, show.showVolumeElements, scene_.setFilter);
    // One entry per face candidate, so it can be indexed by candidate number; it has to be sized
    // again whenever the candidates change.
    pick_.region.order.assign(pick_.candidates.faceCandidates.size(), 0);
    UploadIndices(pick_.faceTriangleBuffer, pick_.faceTriangleCount, pick_.candidates.faceTriangles);
    UploadIndices(pick_.candidateIndexBuffer, pick_.candidateIndexCount, pick_.candidates.candidateIndices);
}

// Makes sure the pick image matches the scene and draws it only if it doesn't. On true, the
// context is current, the view is filled in and the image can be read. On false the image may be
// old or may not exist, so callers must not read it.
bool View3D::UpdatePickBuffer(PickView& view) {
    if (scene_.pickTarget == PickTarget::None || !scene_.meshData || !scene_.meshData->library || !glContext_ ||
        !glUsable_ || !buffers_.Created() || !programs_.pick.program || scene_.geometry.vertexPositions.empty())
        return false;
    const DisplayFlags& show = scene_.display;
    // Packs the three switches into one number to spot a change: surface elements and faces shown
    // without volumes give 1 + 4 = 5. showFaces isn't passed to the candidate search, but it
    // decides whether occluders are drawn, and going through the dirty flag raises the generation
    // and thereby forces a new pick pass.
    const int toggles = (show.showSurfaceElements ? 1 : 0) | (show.showVolumeElements ? 2 : 0) | (show.showFaces ? 4 : 0);
    if (toggles != pick_.candidateToggles) {
        pick_.candidateToggles = toggles;
        pick_.candidatesDirty = true;
    }
    if (pick_.geometryGenerationSeen != scene_.geometry.geometryGeneration) {
        pick_.geometryGenerationSeen = scene_.geometry.geometryGeneration;
        pick_.candidatesDirty = true;
    }
    if (!glContext_->SetCurrent(*this)) return false;
    // Must follow SetCurrent, as it uploads buffers, and precede ComputePickView, as it raises the
    // generation that goes into the view.
    if (pick_.candidatesDirty) PreparePickCandidates();
    if (!ComputePickView(view)) return false;
    if (!pick_.pickPassValid || !view.SameAs(pick_.pickViewCache)) DrawPickPass(view);
    return true;
}

// Draws the pick image for the given view and remembers that view as the cache key. Expects a
// current context and prepared candidates, which UpdatePickBuffer sees to.
void View3D::DrawPickPass(const PickView& view) {
    // The framebuffer in use is noted and bound again at the end, rather than assuming it is 0, so
    // the pass can run in the middle of other drawing.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (!pick_.framebuffer) {
        glGenFramebuffers(1, &pick_.framebuffer);
        glGenRenderbuffers(1, &pick_.colourBuffer);
        glGenRenderbuffers(1, &pick_.depthBuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, pick_.framebuffer);
    // Storage is allocated again only when the size changes. bufferWidth and bufferHeight then
    // describe the image, and the reading code uses them instead of the window's current size.
    if (view.width != pick_.bufferWidth || view.height != pick_.bufferHeight) {
        glBindRenderbuffer(GL_RENDERBUFFER, pick_.colourBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, view.width, view.height);
        glBindRenderbuffer(GL_RENDERBUFFER, pick_.depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, view.width, view.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pick_.colourBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pick_.depthBuffer);
        pick_.bufferWidth = view.width;
        pick_.bufferHeight = view.height;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, view.width, view.height);
    // An all-zero pixel means that nothing was drawn there; numbers are stored plus one, as the
    // decoding in ComputeRegionSelection shows.
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Blending, dithering, smoothing and multisampling would all mix or shift colours, and since a
    // colour is a number here, a mixed one would name some unrelated candidate.
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_MULTISAMPLE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const ShaderProgram& pick = programs_.pick;
    glUseProgram(pick.program);
    SetViewUniforms(pick, view);
    const DisplayFlags& show = scene_.display;
    const ViewGeometry& g = scene_.geometry;
    using B = GeometryBuffers;

    if (show.showFaces && !g.solidPositions.empty()) {
        // Shown faces write depth only. A candidate behind them then fails the depth test and its
        // pixel keeps the background value, so what is hidden from the user can't be picked.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the occluders back a little, so candidates lying on those same faces, such as
        // their own edges, nodes and triangles, still pass the depth test.
        glPolygonOffset(2.0f, 2.0f);
        BindAttribute(pick.aPosition, buffers_.Name(B::SolidPositions));
        BindAttribute(pick.aDisplacement, buffers_.Name(B::SolidDisplacements));
        auto draw = [&](B::Buffer list, GLenum mode) {
            const GLsizei count = buffers_.EntryCount(list);
            if (count <= 0) return;
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_.Name(list));
            glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
        };
        if (show.showSurfaceElements) {
            draw(B::SurfaceTriangles, GL_TRIANGLES);
            draw(B::SurfaceQuads, GL_QUADS);
        }
        if (show.showVolumeElements) {
            draw(B::BoundaryTriangleFaces, GL_TRIANGLES);
            draw(B::BoundaryQuadFaces, GL_QUADS);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    BindAttribute(pick.aPosition, buffers_.Name(B::VertexPositions));
    BindAttribute(pick.aDisplacement, buffers_.Name(B::VertexDisplacements));
    const PickTarget target = scene_.pickTarget;
    const int base = BaseKind(target);
    // Vertices and lines are drawn as such, except that face propagation always works on face
    // triangles, even when the target is vertices. UpdatePickHover makes the same distinction when
    // it turns a number into a candidate, so the two conditions must be changed together.
    if (scene_.pickMethod != PickMethod::FacePropagation && base <= 2) {
        if (target == PickTarget::Vertices) {
            glPointSize(scene_.nodeSize + 6.0f);
            // Drawn without an index list, so the number read back is the vertex index itself. The
            // indexed branches below yield a position in the candidate list, which still has to be
            // looked up in candidateEntities.
            glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(g.vertexPositions.size() / 3));
        } else if (pick_.candidateIndexCount > 0) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pick_.candidateIndexBuffer);
            if (target == PickTarget::VertexSet) {
                glPointSize(scene_.nodeSize + 6.0f);
                glDrawElements(GL_POINTS, pick_.candidateIndexCount, GL_UNSIGNED_INT, nullptr);
            } else {
                glLineWidth(scene_.lineElementSize + 4.0f);
                glDrawElements(GL_LINES, pick_.candidateIndexCount, GL_UNSIGNED_INT, nullptr);
            }
        }
    } else if (pick_.faceTriangleCount > 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pick_.faceTriangleBuffer);
        glDrawElements(GL_TRIANGLES, pick_.faceTriangleCount, GL_UNSIGNED_INT, nullptr);
    }
    UnbindAttributes(pick);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    pick_.pickViewCache = view;
    pick_.pickPassValid = true;
    // The visibility flags were read from the previous image and no longer apply.
    pick_.visibilityValid = false;
    ++pick_.pickPasses;
}

// Reads a small window of pixels around the pointer and returns the number nearest to it, so a
// thin line needn't be hit exactly. Returns -1 if the window is empty. Call it only after
// UpdatePickBuffer has succeeded, which leaves the context current and the image drawn.
std::int32_t View3D::ReadPickId(int x, int y) {
    const PickReadWindow window = PickWindowAround(x, y, pick_.bufferWidth, pick_.bufferHeight);
    if (window.Empty()) return -1;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(window.Width()) * window.Height() * 4);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, pick_.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows are requested without padding, so the pixels fill the Width() * Height() * 4 bytes
    // exactly: a window of 11 by 11 takes 484 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(window.x0, window.y0, window.Width(), window.Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ChooseNearestPickId(rgba.data(), window, x, y, pick_.bufferHeight);
}

void View3D::ReleasePickResources() {
    if (pick_.framebuffer) glDeleteFramebuffers(1, &pick_.framebuffer);
    if (pick_.colourBuffer) glDeleteRenderbuffers(1, &pick_.colourBuffer);
    if (pick_.depthBuffer) glDeleteRenderbuffers(1, &pick_.depthBuffer);
    if (pick_.faceTriangleBuffer) glDeleteBuffers(1, &pick_.faceTriangleBuffer);
    if (pick_.candidateIndexBuffer) glDeleteBuffers(1, &pick_.candidateIndexBuffer);
    ReleaseHighlightSet(pick_.highlight);
    ReleaseHighlightSet(pick_.selection);
    if (pick_.thickBuffers[0]) glDeleteBuffers(3, pick_.thickBuffers);
    // Zeroed names make DrawThickHighlight create new buffers, and the pending flag makes it fill
    // them.
    pick_.thickBuffers[0] = pick_.thickBuffers[1] = pick_.thickBuffers[2] = 0;
    pick_.thickUploadPending = true;
}

// ---- Hover, click, popup ------------------------------------------------------------------

void View3D::ShowPickTooltip(const std::string& text) {
    // The hover calls this for many mouse moves with the same text; returning early keeps the
    // tooltip from being set anew each time.
    if (text == pick_.tooltip) return;
    pick_.tooltip = text;
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(wxString::FromUTF8(text));
}

// Forgets the hover, the drag and the selection and has the candidates rebuilt at the next pick.
// It doesn't ask for a repaint, which is left to the caller.
void View3D::ResetPickState() {
    pick_.candidatesDirty = true;
    pick_.hoveredCandidate = -1;
    pick_.hoveredSets.clear();
    pick_.region.Clear();
    pick_.regionDragging = false;
    pick_.regionPreview = PickResult{};
    pick_.selection.Clear();
    ShowPickTooltip({});
}

// Turns the pointer position into a candidate in two steps, pixel to number and number to
// candidate, then updates region, sets and highlight if the candidate changed. With a hidden
// target or no usable pick image the candidate is -1, which clears the hover.
void View3D::UpdatePickHover(int x, int y) {
    std::int32_t c = -1;
    PickView view;
    if (!scene_.IsPickTargetHidden() && UpdatePickBuffer(view)) {
        const std::int32_t id = ReadPickId(x, y);
        const PickTarget target = scene_.pickTarget;
        const int base = BaseKind(target);
        // Bounds-checked lookup giving -1 for a number outside the list, so a stray value reads as
        // nothing hovered.
        auto at = [id](const std::vector<std::int32_t>& list) {
            return id >= 0 && static_cast<std::size_t>(id) < list.size() ? list[id] : -1;
        };
        if (id < 0)
            c = -1;
        else if (scene_.pickMethod == PickMethod::FacePropagation || base >= 3)
            c = at(pick_.candidates.triangleCandidates);
        else if (target == PickTarget::Vertices)
            c = id < static_cast<std::int32_t>(scene_.geometry.vertexPositions.size() / 3) ? id : -1;
        else
            c = at(pick_.candidates.candidateEntities);
    }
    const bool propagation = scene_.pickMethod == PickMethod::FacePropagation;
    const auto direction = ViewDirection(pick_.pickViewCache);
    if (c == pick_.hoveredCandidate) {
        // The candidate is the same, but the view may have turned since, so a propagated region is
        // still aligned to the present direction.
        if (propagation && pick_.region.Contains(c)) {
            AlignPropagationToView(pick_.region, pick_.candidates, c, direction);
            UpdateHoverHighlight();
        }
        return;
    }
    pick_.hoveredCandidate = c;
    // Moving to another face inside the region already grown keeps that region. Only a face
    // outside it starts a new propagation, further down.
    if (propagation && pick_.region.Contains(c)) {
        AlignPropagationToView(pick_.region, pick_.candidates, c, direction);
        UpdateHoverHighlight();
        Refresh(false);
        return;
    }
    pick_.region.Clear();
    if (propagation && c >= 0) {
        // The library needs no check here: a candidate of 0 or more exists only if
        // UpdatePickBuffer succeeded, and that requires it.
        const Lattisor::ILattisor* lib = scene_.meshData->library.get();
        PropagateFaces(pick_.region, pick_.candidates, lib->GetVertexElementsDefinition(),
                       lib->GetNumberOfVertexElements(), direction, scene_.propagationAngle, c);
    }
    pick_.hoveredSets.clear();
    if (IsSetPickTarget(scene_.pickTarget) && c >= 0) {
        std::int64_t key = -1;
        if (scene_.pickTarget == PickTarget::FaceSet) {
            const FaceCandidate& f = pick_.candidates.faceCandidates[c];
            // For a surface element the side counts: a normal along the view direction gives side
            // 2, one against it side 1. With normal (0, 0, 1) and direction (0, 0, -1) the product
            // is -1, so side 1 is looked up. Volume faces are identified by their face number
            // instead.
            const bool back = !f.fromVolume && f.normal[0] * direction[0] + f.normal[1] * direction[1] +
                                                       f.normal[2] * direction[2] > 0.0;
            key = f.fromVolume ? FaceSetKey({1, f.element, f.face}) : FaceSetKey({0, f.element, back ? 2 : 1});
        } else {
            key = PickedEntityIndex(scene_.pickTarget, scene_.pickMethod, c, pick_.candidates);
        }
        const auto found = pick_.candidates.entitySets.find(key);
        if (found != pick_.candidates.entitySets.end()) pick_.hoveredSets = found->second;
    }
    UpdateHoverHighlight();
    Refresh(false);
}

// Rebuilds selection and tooltip from the hovered candidate, region and sets, which must be
// current. It doesn't repaint; the callers do that where needed.
void View3D::UpdateHoverHighlight() {
    pick_.selection.Clear();
    const std::int32_t c = pick_.hoveredCandidate;
    if (c < 0 || !scene_.meshData) {
        ShowPickTooltip({});
        return;
    }
    const Lattisor::ILattisor* lib = scene_.meshData->library.get();
    const PickTarget target = scene_.pickTarget;
    const int base = BaseKind(target);
    const auto& faces = pick_.candidates.faceCandidates;
    if (scene_.pickMethod == PickMethod::FacePropagation) {
        for (std::int32_t f : pick_.region.faces) pick_.selection.AddFaceOutline(faces[f].nodes.data(), faces[f].nodeCount);
        // When picking vertices by propagation, the outlines show the region and the points show
        // what a click would return, taken from the same BuildPickResult that OnPickClick uses.
        if (target == PickTarget::Vertices) {
            const PickResult r = BuildPickResult(target, scene_.pickMethod, c, pick_.candidates, pick_.region, lib,
                                                 ViewDirection(pick_.pickViewCache));
            pick_.selection.points.insert(pick_.selection.points.end(), r.ids.begin(), r.ids.end());
        }
    } else if (IsSetPickTarget(target) && pick_.hoveredSets.size() == 1) {
        HighlightSetInSelection(pick_.hoveredSets.front());
    } else {
        const std::int32_t h = PickedEntityIndex(target, scene_.pickMethod, c, pick_.candidates);
        if (base == 5) {
            if (static_cast<std::size_t>(c) < faces.size())
                pick_.selection.AddFaceOutline(faces[c].nodes.data(), faces[c].nodeCount);
        } else {
            AddEntitiesToHighlight(pick_.selection, lib, base, {h}, {}, false);
        }
    }
    if (!IsSetPickTarget(target)) {
        ShowPickTooltip(PickTooltip(target, scene_.pickMethod, c, pick_.candidates, pick_.region, *scene_.meshData));
        return;
    }
    std::string text;
    if (pick_.hoveredSets.size() >= 2) {
        char head[64];
        std::snprintf(head, sizeof head, "In %d sets - click to choose:", static_cast<int>(pick_.hoveredSets.size()));
        text = head;
        for (std::int32_t id : pick_.hoveredSets)
            if (const NamedSet* set = FindPickSet(id)) text += "\n" + set->name;
    } else if (pick_.hoveredSets.size() == 1) {
        if (const NamedSet* set = FindPickSet(pick_.hoveredSets.front())) text = set->name;
    }
    ShowPickTooltip(text);
}

// Base kinds start at 1 and set maps at 0, hence the minus one: face sets have base kind 5 and use
// map 4. Returns null without mesh data, for a target that isn't a set, or for an unknown id.
const NamedSet* View3D::FindPickSet(std::int32_t setId) const {
    if (!scene_.meshData || !IsSetPickTarget(scene_.pickTarget)) return nullptr;
    const NamedSetMap* map = scene_.meshData->SetMap(BaseKind(scene_.pickTarget) - 1);
    return map ? FindById(*map, setId) : nullptr;
}

// Replaces the selection with all members of one set. The id finds the NamedSet, whose setIndex is
// then checked against the library's count before any member is read. An unknown id leaves the
// selection empty.
void View3D::HighlightSetInSelection(std::int32_t setId) {
    pick_.selection.Clear();
    const NamedSet* set = FindPickSet(setId);
    if (!set || !scene_.meshData) return;
    const Lattisor::ILattisor* lib = scene_.meshData->library.get();
    const int base = BaseKind(scene_.pickTarget), s = set->setIndex;
    std::vector<std::int32_t> ids;
    std::vector<PickedEntity> faces;
    auto take = [&](int count, const int* members) {
        if (members && count > 0) ids.assign(members, members + count);
    };
    switch (base) {
        case 1:
            if (s >= 0 && s < lib->GetNumberOfVertexElementSets())
                take(lib->GetNumberOfVertexElementsInSet(s), lib->GetVertexElementSetElements(s));
            break;
        case 2:
            if (s >= 0 && s < lib->GetNumberOfLineElementSets())
                take(lib->GetNumberOfLineElementsInSet(s), lib->GetLineElementSetElements(s));
            break;
        case 3:
            if (s >= 0 && s < lib->GetNumberOfSurfaceElementSets())
                take(lib->GetNumberOfSurfaceElementsInSet(s), lib->GetSurfaceElementSetElements(s));
            break;
        case 4:
            if (s >= 0 && s < lib->GetNumberOfVolumeElementSets())
                take(lib->GetNumberOfVolumeElementsInSet(s), lib->GetVolumeElementSetElements(s));
            break;
        case 5:
            if (s >= 0 && s < lib->GetNumberOfFaceSets())
                for (int i = 0, n = lib->GetNumberOfFacesInSet(s); i < n; ++i)
                    faces.push_back({lib->GetFaceSetFaceSource(s, i), lib->GetFaceSetFaceElement(s, i),
                                     lib->GetFaceSetFaceNumber(s, i)});
            break;
        default: break;
    }
    AddEntitiesToHighlight(pick_.selection, lib, base, ids, faces, true);
}

void View3D::OnPickClick(int x, int y) {
    // Hovering first brings candidate, region and sets up to date for the click position, which
    // may differ from the last mouse move.
    UpdatePickHover(x, y);
    if (pick_.hoveredCandidate < 0 || !scene_.onPick) return;
    const PickTarget target = scene_.pickTarget;
    // A copy: the callback may end this pick mode (and so destroy the stored one).
    const PickCallback onPick = scene_.onPick;
    if (!IsSetPickTarget(target)) {
        onPick(BuildPickResult(target, scene_.pickMethod, pick_.hoveredCandidate, pick_.candidates, pick_.region,
                               scene_.meshData->library.get(), ViewDirection(pick_.pickViewCache)));
        return;
    }
    if (pick_.hoveredSets.empty()) return;
    std::int32_t chosen = pick_.hoveredSets.front();
    if (pick_.hoveredSets.size() > 1) {
        wxMenu menu;
        for (std::size_t i = 0; i < pick_.hoveredSets.size(); ++i) {
            const NamedSet* set = FindPickSet(pick_.hoveredSets[i]);
            const wxString label = set ? wxString::FromUTF8(set->name)
                                       : wxString::Format("Set %d", static_cast<int>(pick_.hoveredSets[i]));
            // Menu ids are 6001 plus the position in the list, so three sets get 6001 to 6003.
            // OnPopupMenuHighlight and the range check below rely on the same numbering.
            menu.Append(6001 + static_cast<int>(i), label);
        }
        // A non-empty popupSets marks the menu as open: OnPopupMenuHighlight previews its entries
        // and OnMouseLeave leaves the highlight alone.
        pick_.popupSets = pick_.hoveredSets;
        const double content = GetContentScaleFactor(), scale = GetDPIScaleFactor();
        // The pointer position is in overlay units while the menu is placed in window coordinates,
        // so it is converted back and divided by the content scale.
        const wxPoint at(static_cast<int>(std::lround(FromOverlayUnits(x, scale) / content)),
                         static_cast<int>(std::lround(FromOverlayUnits(y, scale) / content)));
        const int command = ChooseFromMenu(menu, at);
        const std::vector<std::int32_t> offered = std::move(pick_.popupSets);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly; leftovers
        // would make the menu seem open.
        pick_.popupSets.clear();
        // Previewing menu entries replaced the selection, so the highlight of the hovered
        // candidate is put back, whether or not a set was chosen.
        UpdateHoverHighlight();
        Refresh(false);
        // Closing the menu without a choice gives a command outside the range, and nothing is
        // reported. Otherwise 6002, for example, picks offered[1].
        if (command < 6001 || command > 6000 + static_cast<int>(offered.size())) return;
        chosen = offered[command - 6001];
    }
    const NamedSet* set = FindPickSet(chosen);
    if (!set) return;
    PickResult result;
    result.pickTarget = target;
    result.setIndex = set->setIndex;
    result.setId = chosen;
    onPick(result);
}

void View3D::OnPopupMenuHighlight(wxMenuEvent& event) {
    // Events for other menus, or for no entry at all, give a position outside popupSets and are
    // passed on.
    const int at = event.GetMenuId() - 6001;
    if (!pick_.popupSets.empty() && at >= 0 && at < static_cast<int>(pick_.popupSets.size())) {
        HighlightSetInSelection(pick_.popupSets[at]);
        Refresh(false);
        // Refresh only queues a repaint; Update carries it out at once, so the preview keeps up
        // while the menu is open.
        Update();
        return;
    }
    event.Skip();
}

void View3D::OnMouseLeave(wxMouseEvent& event) {
    event.Skip();
    // During a drag the mouse is captured and may well leave the window, and an open menu takes
    // the pointer away as well. In both cases the selection shows a preview that must stay.
    if (scene_.pickTarget == PickTarget::None || pick_.regionDragging || !pick_.popupSets.empty() ||
        pick_.hoveredCandidate < 0)
        return;
    pick_.hoveredCandidate = -1;
    pick_.hoveredSets.clear();
    pick_.region.Clear();
    pick_.selection.Clear();
    ShowPickTooltip({});
    Refresh(false);
}

// ---- Box and circle -----------------------------------------------------------------------

void View3D::StartRegionSelect(int x, int y) {
    pick_.regionDragging = true;
    pick_.regionDrag = {scene_.pickMethod == PickMethod::CircleSelect, x, y, x, y};
    pick_.regionPreview = PickResult{};
    pick_.selection.Clear();
    if (!HasCapture()) CaptureMouse();
}

void View3D::MoveRegionSelect(int x, int y) {
    pick_.regionDrag.bx = x;
    pick_.regionDrag.by = y;
    pick_.regionPreview = ComputeRegionSelection();
    pick_.selection.Clear();
    if (scene_.meshData)
        AddEntitiesToHighlight(pick_.selection, scene_.meshData->library.get(), BaseKind(pick_.regionPreview.pickTarget),
                               pick_.regionPreview.ids, pick_.regionPreview.faces, false);
    Refresh(false);
}

// Computes the selection once more for the final corner instead of using the last preview. The
// drag state is cleared before the callback runs, since the callback may change the pick mode. An
// empty selection isn't reported.
void View3D::EndRegionSelect(int x, int y) {
    pick_.regionDragging = false;
    if (HasCapture()) ReleaseMouse();
    pick_.regionDrag.bx = x;
    pick_.regionDrag.by = y;
    const PickResult result = ComputeRegionSelection();
    pick_.regionPreview = PickResult{};
    pick_.selection.Clear();
    Refresh(false);
    if ((!result.ids.empty() || !result.faces.empty()) && scene_.onPick) {
        const PickCallback onPick = scene_.onPick;
        onPick(result);
    }
}

// Finds what lies inside the dragged shape. Faces need the pick image to know which are visible;
// other kinds need only the view and the projected vertices. A drag that is too small, a hidden
// target or a failed view gives an empty result that still names the target.
PickResult View3D::ComputeRegionSelection() {
    PickResult empty;
    empty.pickTarget = scene_.pickTarget;
    if (pick_.regionDrag.TooSmall() || scene_.IsPickTargetHidden() || !scene_.meshData || !scene_.meshData->library ||
        !glContext_)
        return empty;
    PickView view;
    if (BaseKind(scene_.pickTarget) == 5) {
        if (!UpdatePickBuffer(view)) return empty;
        // The whole image is read once and the flags are kept until DrawPickPass or a new
        // candidate list invalidates them, so further moves of the drag don't read it again.
        if (!pick_.visibilityValid) {
            const std::size_t n = pick_.candidates.faceCandidates.size();
            pick_.visibleCandidates.assign(n, 0);
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pick_.bufferWidth) * pick_.bufferHeight * 4);
            GLint previous = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            glBindFramebuffer(GL_FRAMEBUFFER, pick_.framebuffer);
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, pick_.bufferWidth, pick_.bufferHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
            const auto& triangles = pick_.candidates.triangleCandidates;
            for (std::size_t p = 0; p < rgba.size(); p += 4) {
                // Puts the number together with red as the lowest byte: a pixel of 2, 1, 0, 0
                // gives 2 + 256 = 258, which is triangle 257. The top byte is cast first, because
                // shifting a value of 128 or more by 24 would overflow a signed int.
                const std::uint32_t v = rgba[p] | (rgba[p + 1] << 8) | (rgba[p + 2] << 16) |
                                        (static_cast<std::uint32_t>(rgba[p + 3]) << 24);
                if (v == 0 || v > triangles.size()) continue;
                const std::int32_t c = triangles[v - 1];
                if (c >= 0 && static_cast<std::size_t>(c) < n) pick_.visibleCandidates[c] = 1;
            }
            pick_.visibilityValid = true;
        }
    } else if (!ComputePickView(view)) {
        return empty;
    }
    // Projecting all vertices is the costly part, so it is done again only when the view changes;
    // while dragging, usually just the shape does. This cache has its own view because targets
    // other than faces get here without a pick pass.
    if (!pick_.projectionValid || !view.SameAs(pick_.projectionViewCache)) {
        ProjectVertices(pick_.projected, view, scene_.geometry.vertexPositions, scene_.geometry.vertexDisplacements);
        pick_.projectionViewCache = view;
        pick_.projectionValid = true;
    }
    return SelectInRegion(pick_.regionDrag, scene_.pickTarget, scene_.meshData->library.get(), pick_.projected,
                          pick_.candidates, pick_.visibleCandidates, ViewDirection(view));
}
