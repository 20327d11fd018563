/*
 * Copies the lists of a ViewGeometry into OpenGL buffer objects and remembers how many entries
 * each one received. SourceOf maps a buffer to its list, binding target and update kind; Upload
 * walks the enum and hands the buffers that need it to Send, which replaces their contents. The
 * two marks in the geometry drive this: Upload reads and clears them, and Release sets them so
 * that the next Upload fills new buffers from scratch.
 */
#include "views/GeometryBuffers.h"

#include <vector>

namespace {

// Borrows the list's memory without owning it, so it holds only until the vector changes; Send
// uses it up at once.
struct Source {
    const void* data;
    std::size_t count;  // entries
    std::size_t entrySize;
    GLenum target;
    bool dynamic;
};

template <class T>
Source Of(const std::vector<T>& v, GLenum target, bool dynamic = false) {
    return {v.data(), v.size(), sizeof(T), target, dynamic};
}

Source SourceOf(GeometryBuffers::Buffer b, const ViewGeometry& g) {
    constexpr GLenum array = GL_ARRAY_BUFFER, element = GL_ELEMENT_ARRAY_BUFFER;
    switch (b) {
        case GeometryBuffers::VertexPositions: return Of(g.vertexPositions, array);
        case GeometryBuffers::VertexDisplacements: return Of(g.vertexDisplacements, array, true);
        case GeometryBuffers::AllPointIndices: return Of(g.allPointIndices, element);
        case GeometryBuffers::FreeVertexIndices: return Of(g.freeVertexIndices, element);
        case GeometryBuffers::LineNodeIndices: return Of(g.lineNodeIndices, element);
        case GeometryBuffers::SurfaceNodeIndices: return Of(g.surfaceNodeIndices, element);
        case GeometryBuffers::VolumeNodeIndices: return Of(g.volumeNodeIndices, element);
        case GeometryBuffers::LineSegmentIndices: return Of(g.lineSegmentIndices, element);
        case GeometryBuffers::SurfaceEdgeIndices: return Of(g.surfaceEdgeIndices, element);
        case GeometryBuffers::BoundaryEdgeIndices: return Of(g.boundaryEdgeIndices, element);
        case GeometryBuffers::VolumeEdgeIndices: return Of(g.volumeEdgeIndices, element);
        case GeometryBuffers::SolidPositions: return Of(g.solidPositions, array);
        case GeometryBuffers::SolidDisplacements: return Of(g.solidDisplacements, array, true);
        case GeometryBuffers::SolidFieldValues: return Of(g.solidFieldValues, array, true);
        case GeometryBuffers::SurfaceTriangles: return Of(g.surfaceTriangles, element);
        case GeometryBuffers::SurfaceQuads: return Of(g.surfaceQuads, element);
        case GeometryBuffers::ResultLines: return Of(g.resultLines, element);
        case GeometryBuffers::BoundaryTriangleFaces: return Of(g.boundaryTriangleFaces, element);
        case GeometryBuffers::BoundaryQuadFaces: return Of(g.boundaryQuadFaces, element);
        case GeometryBuffers::ThickShellTriangles: return Of(g.thickShellTriangles, element);
        case GeometryBuffers::ThickShellQuads: return Of(g.thickShellQuads, element);
        case GeometryBuffers::ThickShellLines: return Of(g.thickShellLines, element);
        case GeometryBuffers::BeamCapTriangles: return Of(g.beamCapTriangles, element);
        case GeometryBuffers::BeamSideQuads: return Of(g.beamSideQuads, element);
        case GeometryBuffers::BeamLines: return Of(g.beamLines, element);
        case GeometryBuffers::BufferCount: break;
    }
    // An empty source: the entry size of 1 with a count of 0 gives zero bytes.
    return {nullptr, 0, 1, array, false};
}

}  // namespace

void GeometryBuffers::Send(Buffer b, const ViewGeometry& geometry) {
    const Source s = SourceOf(b, geometry);
    glBindBuffer(s.target, names_[b]);
    const auto bytes = static_cast<GLsizeiptr>(s.count * s.entrySize);
    // Replaces the whole store: 300 indices of 4 bytes send 1200 bytes. An empty list sends 0
    // bytes, so nothing of a longer earlier list remains.
    glBufferData(s.target, bytes, s.count ? s.data : nullptr, s.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(s.target, 0);
    counts_[b] = static_cast<GLsizei>(s.count);
    ++(s.dynamic ? uploads_.dynamicBuffers : uploads_.staticBuffers);
}

void GeometryBuffers::Upload(ViewGeometry& geometry) {
    if (!geometry.buffersDirty) return;
    if (!created_) {
        glGenBuffers(BufferCount, names_.data());
        created_ = true;
        // New buffers have no contents, so the static lists must go too, even if only the dynamic
        // ones had changed.
        geometry.geometryDirty = true;
    }
    for (int b = 0; b < BufferCount; ++b) {
        const auto buffer = static_cast<Buffer>(b);
        if (geometry.geometryDirty || SourceOf(buffer, geometry).dynamic) Send(buffer, geometry);
    }
    geometry.buffersDirty = false;
    geometry.geometryDirty = false;
}

void GeometryBuffers::UploadOne(Buffer b, const ViewGeometry& geometry) {
    // Before the buffers exist there is nothing to refill; the Upload that makes them sends this
    // list with the rest. Neither mark is touched here.
    if (created_) Send(b, geometry);
}

void GeometryBuffers::Release(ViewGeometry& geometry) {
    if (created_) {
        glDeleteBuffers(BufferCount, names_.data());
        names_.fill(0);
        counts_.fill(0);
        created_ = false;
    }
    geometry.buffersDirty = true;
    geometry.geometryDirty = true;
}
