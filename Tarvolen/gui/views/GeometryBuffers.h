// The graphics card's copy of a 3D view's geometry lists (ViewGeometry):
// 25 buffer objects, one per list, each attribute tightly packed in its own
// buffer and indices as 32-bit unsigned integers. Positions and index lists
// are static (sent only after a rebuild); displacements and field values are
// dynamic (sent after every change, a case refresh included).
//
// Include <GL/glew.h> before any other OpenGL header. Every call needs the
// view's context current and OpenGL 3.2.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "views/ViewGeometry.h"

class GeometryBuffers {
public:
    enum Buffer : int {
        VertexPositions,
        VertexDisplacements,
        AllPointIndices,
        FreeVertexIndices,
        LineNodeIndices,
        SurfaceNodeIndices,
        VolumeNodeIndices,
        LineSegmentIndices,
        SurfaceEdgeIndices,
        BoundaryEdgeIndices,
        VolumeEdgeIndices,
        SolidPositions,
        SolidDisplacements,
        SolidFieldValues,
        SurfaceTriangles,
        SurfaceQuads,
        ResultLines,
        BoundaryTriangleFaces,
        BoundaryQuadFaces,
        ThickShellTriangles,
        ThickShellQuads,
        ThickShellLines,
        BeamCapTriangles,
        BeamSideQuads,
        BeamLines,
        BufferCount
    };

    // How many buffers were sent, since the buffers were made.
    struct Uploads {
        std::int64_t staticBuffers = 0;
        std::int64_t dynamicBuffers = 0;
    };

    bool Created() const { return created_; }
    GLuint Name(Buffer b) const { return names_[b]; }
    // Number of entries (indices, or floats) in a buffer as last sent.
    GLsizei EntryCount(Buffer b) const { return counts_[b]; }
    const Uploads& Sent() const { return uploads_; }

    // Sends what changed when the geometry is marked (buffersDirty): every
    // buffer after a rebuild (geometryDirty), the dynamic ones otherwise; then
    // clears both marks. Makes the buffers on first use.
    void Upload(ViewGeometry& geometry);
    // Sends one static list again (the volume edges, filled on demand).
    void UploadOne(Buffer b, const ViewGeometry& geometry);
    // Deletes the buffers and marks the geometry for a full upload, so that
    // a new context gets everything again.
    void Release(ViewGeometry& geometry);

private:
    void Send(Buffer b, const ViewGeometry& geometry);

    bool created_ = false;
    std::array<GLuint, BufferCount> names_{};
    std::array<GLsizei, BufferCount> counts_{};
    Uploads uploads_;
};
