// The mesh pass of a 3D view's frame: what changed is sent to the graphics
// card, then nodes (points), edges and line elements (lines) with the "flat"
// program and faces with the "lit" program, each from the buffers of the
// geometry lists, with the clip box and the displacement multiplier.
#include <GL/glew.h>

#include "views/ResultDisplay.h"
#include "views/View3D.h"

namespace {

// OpenGL reports -1 for an attribute the linked program does not use, and the cast would turn that
// into a huge index. The buffer has to be bound first because glVertexAttribPointer records the
// one bound at that moment; the null pointer then means offset zero within it.
void BindAttribute(GLint location, GLuint buffer, GLint components) {
    if (location < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Enabled arrays outlive the program that used them, so each pass turns its own off before the
// next one. Turning off one that was never enabled, such as the field value after a flat pass,
// does no harm.
void UnbindAttributes(const ShaderProgram& p) {
    for (GLint location : {p.aPosition, p.aDisplacement, p.aFieldValue})
        if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

// What every pass sets in its program.
struct PassUniforms {
    // The pointers are borrowed from DrawMesh, whose matrices and clip box outlast the passes; the
    // struct owns nothing.
    const Matrix4* modelView;
    const Matrix4* projection;
    float displacementMultiplier;
    const ClipBox* clip;
};

// glUniform calls act on the program in use, so glUseProgram(p.program) must come first. The
// matrices go up untransposed, in the same layout that glLoadMatrixf takes.
void SetCommonUniforms(const ShaderProgram& p, const PassUniforms& u) {
    glUniformMatrix4fv(p.uModelView, 1, GL_FALSE, u.modelView->data());
    glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, u.projection->data());
    glUniform1f(p.uDisplacementMultiplier, u.displacementMultiplier);
    glUniform3fv(p.uClipBoundaryMin, 1, u.clip->min);
    glUniform3fv(p.uClipBoundaryMax, 1, u.clip->max);
}

// Expects the program and its attributes to be set already, and the list's indices to refer to the
// vertex buffers bound there. An empty list draws nothing. Indices are 32 bits wide, and the null
// pointer is an offset into the bound element buffer.
void DrawIndexed(const GeometryBuffers& buffers, GeometryBuffers::Buffer list, GLenum mode) {
    const GLsizei count = buffers.EntryCount(list);
    if (count <= 0) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.Name(list));
    glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
}

// How much of the colour under them the element edges cover when a result
// field is shown.
constexpr float kEdgeAlphaOverField = 0.25f;

}  // namespace

void View3D::DrawMesh() {
    ViewGeometry& g = scene_.geometry;
    // Done ahead of the early return, so a change of case is taken up even when there is nothing
    // to draw. The flag is cleared first, so one set again during the refresh would survive to the
    // next frame.
    if (scene_.caseChanged) {
        scene_.caseChanged = false;
        scene_.RefreshCase();
    }
    // Leaves before anything is pushed, so the GL stacks stay balanced.
    if (g.vertexPositions.empty() || !glUsable_) return;

    buffers_.Upload(g);
    // Restores the enables, point size, line width, polygon mode and polygon offset that the
    // passes below change without putting each one back.
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    const Matrix4 modelView = SceneModelView(matrices_.modelView, scene_.camera);
    glLoadMatrixf(modelView.data());
    const ClipBox& clip = scene_.UpdateClipBox();
    // The animation factor scales the deformation: scale 10 at factor 0.5 moves the nodes by 5
    // times their displacement. The same multiplier goes to all passes, so nodes, faces and edges
    // move together.
    const PassUniforms uniforms{&modelView, &matrices_.projection, scene_.deformationScale * scene_.animationFactor,
                                &clip};
    // Finite and with width whatever the field holds (ResultDisplay.h).
    float colourMin = 0.0f, colourMax = 1.0f;
    PrepareColourRange(scene_);
    GetColourRange(scene_, colourMin, colourMax);
    const DisplayFlags& show = scene_.display;
    const ShaderProgram& flat = programs_.flat;
    using B = GeometryBuffers;

    if (show.showNodes && flat.program) {
        glPointSize(scene_.nodeSize);
        glEnable(GL_POINT_SMOOTH);
        // Smooth points carry their edge coverage in alpha, so without blending they would not
        // come out round.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(flat.program);
        SetCommonUniforms(flat, uniforms);
        glUniform1i(flat.uFacingColors, 0);
        BindAttribute(flat.aPosition, buffers_.Name(B::VertexPositions), 3);
        BindAttribute(flat.aDisplacement, buffers_.Name(B::VertexDisplacements), 3);
        // Each row ties an element switch to its index list and colour. All four lists index the
        // same vertex arrays, which is why the attributes are bound once, before the loop.
        const struct {
            bool shown;
            B::Buffer list;
            float colour[4];
        } points[] = {{show.showVertexElements, B::FreeVertexIndices, {1.0f, 0.0f, 0.0f, 1.0f}},
                      {show.showLineElements, B::LineNodeIndices, {1.0f, 1.0f, 0.0f, 1.0f}},
                      {show.showSurfaceElements, B::SurfaceNodeIndices, {0.2f, 0.2f, 0.2f, 1.0f}},
                      {show.showVolumeElements, B::VolumeNodeIndices, {0.2f, 0.2f, 0.2f, 1.0f}}};
        for (const auto& p : points) {
            if (!p.shown) continue;
            glUniform4fv(flat.uColor, 1, p.colour);
            DrawIndexed(buffers_, p.list, GL_POINTS);
        }
        UnbindAttributes(flat);
        glUseProgram(0);
        glDisable(GL_BLEND);
        glDisable(GL_POINT_SMOOTH);
    }

    const ShaderProgram& lit = programs_.lit;
    // Result lines are coloured by the lit program from the solid arrays, so this pass is also
    // needed when faces are switched off.
    const bool resultLines = show.showLineElements && !g.resultLines.empty();
    if ((show.showFaces || resultLines) && !g.solidPositions.empty() && lit.program) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes filled polygons back in depth, more so the steeper they lie to the view. It does
        // not touch lines, so the result lines in this pass and the edges in the next keep their
        // own depth and win over the faces they lie on.
        glPolygonOffset(2.0f, 2.0f);
        glUseProgram(lit.program);
        SetCommonUniforms(lit, uniforms);
        glUniform1i(lit.uHasField, scene_.fieldResult ? 1 : 0);
        glUniform1f(lit.uColorMin, colourMin);
        glUniform1f(lit.uColorMax, colourMax);
        glUniform1f(lit.uAnimationEnvelope, scene_.animationFactor);
        glUniform1i(lit.uUnlit, 0);
        BindAttribute(lit.aPosition, buffers_.Name(B::SolidPositions), 3);
        BindAttribute(lit.aDisplacement, buffers_.Name(B::SolidDisplacements), 3);
        // One float per vertex, in step with the solid positions; the shader places it between the
        // colour minimum and maximum set above.
        BindAttribute(lit.aFieldValue, buffers_.Name(B::SolidFieldValues), 1);
        if (show.showFaces) {
            if (show.showSurfaceElements) {
                DrawIndexed(buffers_, B::SurfaceTriangles, GL_TRIANGLES);
                DrawIndexed(buffers_, B::SurfaceQuads, GL_QUADS);
                DrawIndexed(buffers_, B::ThickShellTriangles, GL_TRIANGLES);
                DrawIndexed(buffers_, B::ThickShellQuads, GL_QUADS);
            }
            if (show.showLineElements) {
                DrawIndexed(buffers_, B::BeamCapTriangles, GL_TRIANGLES);
                DrawIndexed(buffers_, B::BeamSideQuads, GL_QUADS);
            }
            if (show.showVolumeElements) {
                DrawIndexed(buffers_, B::BoundaryTriangleFaces, GL_TRIANGLES);
                DrawIndexed(buffers_, B::BoundaryQuadFaces, GL_QUADS);
            }
        }
        if (resultLines) {
            // A uniform keeps its value in the program, so it is set back to 0 straight after the
            // draw and cleared again at the start of the pass; otherwise faces could be drawn
            // unlit.
            glUniform1i(lit.uUnlit, 1);
            // Two wider than the normal lines but never under 3: a setting of 0.5 gives 3, a
            // setting of 2 gives 4.
            glLineWidth(std::max(scene_.lineElementSize + 2.0f, 3.0f));
            DrawIndexed(buffers_, B::ResultLines, GL_LINES);
            glUniform1i(lit.uUnlit, 0);
        }
        UnbindAttributes(lit);
        glUseProgram(0);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    if (show.showEdges && flat.program) {
        glLineWidth(scene_.lineElementSize);
        glUseProgram(flat.program);
        SetCommonUniforms(flat, uniforms);
        glUniform1i(flat.uFacingColors, 0);
        BindAttribute(flat.aPosition, buffers_.Name(B::VertexPositions), 3);
        BindAttribute(flat.aDisplacement, buffers_.Name(B::VertexDisplacements), 3);
        // Over a result field the element edges are translucent: on a fine
        // mesh seen small (or edge-on) they lie closer than a pixel apart and
        // would hide every colour of the field. Drawn after the faces (which
        // sit behind them by the polygon offset) so that they blend over them,
        // and each sample takes one edge only (the stencil counts them), so
        // that edges crowded onto a pixel do not add up to opaque grey.
        const bool overField = scene_.fieldResult != nullptr;
        if (overField) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_STENCIL_TEST);
            // This relies on the stencil holding zero when the pass starts, since a sample with
            // any other value refuses every edge.
            glStencilFunc(GL_EQUAL, 0, 0xFF);
            // The count goes up only when the depth test passes too, so an edge hidden behind a
            // face does not use up the sample.
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        }
        // Yellow stays opaque over a field. Grey at 0.25 leaves three quarters of what is beneath:
        // a channel at 1.0 ends at 0.25 * 0.2 + 0.75 * 1.0 = 0.8.
        const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f}, grey[4] = {0.2f, 0.2f, 0.2f, overField ? kEdgeAlphaOverField : 1.0f};
        // Drawn before the grey edges. Over a field the stencil then keeps grey off the samples
        // that yellow has taken.
        if (show.showLineElements) {
            glUniform4fv(flat.uColor, 1, yellow);
            DrawIndexed(buffers_, B::LineSegmentIndices, GL_LINES);
        }
        glUniform4fv(flat.uColor, 1, grey);
        if (show.showSurfaceElements) DrawIndexed(buffers_, B::SurfaceEdgeIndices, GL_LINES);
        if (show.showVolumeElements) {
            if (show.showFaces) {
                DrawIndexed(buffers_, B::BoundaryEdgeIndices, GL_LINES);
            } else {
                // This list is filled only when it is needed, with faces hidden. That happens
                // after the general upload at the top, so a refilled list has to be sent by itself
                // before it is drawn.
                if (g.RefillVolumeEdges(scene_.meshData ? scene_.meshData->library.get() : nullptr))
                    buffers_.UploadOne(B::VolumeEdgeIndices, g);
                DrawIndexed(buffers_, B::VolumeEdgeIndices, GL_LINES);
            }
        }
        const bool shellLines = show.showSurfaceElements && !g.thickShellLines.empty();
        const bool beamLines = show.showLineElements && !g.beamLines.empty();
        if ((shellLines || beamLines) && !g.solidPositions.empty()) {
            // These two lists index the solid arrays and not the mesh vertices, so the attributes
            // are pointed at other buffers. Any edge list that uses mesh vertices has to be drawn
            // before this point.
            BindAttribute(flat.aPosition, buffers_.Name(B::SolidPositions), 3);
            BindAttribute(flat.aDisplacement, buffers_.Name(B::SolidDisplacements), 3);
            if (shellLines) DrawIndexed(buffers_, B::ThickShellLines, GL_LINES);
            if (beamLines) DrawIndexed(buffers_, B::BeamLines, GL_LINES);
        }
        UnbindAttributes(flat);
        glUseProgram(0);
        if (overField) {
            glDisable(GL_STENCIL_TEST);
            glDisable(GL_BLEND);
        }
    }

    // With a buffer left bound, later code that passes plain memory pointers to GL would have them
    // read as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glPopMatrix();
    glPopAttrib();
}
