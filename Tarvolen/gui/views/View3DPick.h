// The state of a 3D view's picking, highlights, edit handles and model
// overlays that lives
// with its window: the window-free records (core/views Picking.h,
// HighlightSet.h, EditHandles.h) and the OpenGL objects of the pick image.
// Everything here is used on the GUI thread only.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "views/EditHandles.h"
#include "views/HighlightSet.h"
#include "views/ModelOverlays.h"
#include "views/Picking.h"

struct View3DPickState {
    // ---- Highlights ----------------------------------------------------------
    HighlightSet highlight;  // what the trees select (orange)
    HighlightSet selection;  // hover, region, drag preview (red, blue while removing)
    int highlightKind = 0;   // base kind 1 to 4 (5: faces) of highlightIds
    std::vector<std::int32_t> highlightIds;
    std::vector<PickedEntity> highlightFaces;
    std::int32_t highlightGeneration = -1;  // geometry generation the highlight was built for
    std::int64_t highlightBuilds = 0;       // how many times the highlight was built (for tests)
    ThickHighlight thickHighlight;          // highlighted elements drawn thick, on their thick geometry
    GLuint thickBuffers[3] = {0, 0, 0};     // triangles, quads, lines
    bool thickUploadPending = true;

    // ---- Pick candidates -------------------------------------------------------
    PickCandidates candidates;
    bool candidatesDirty = true;
    int candidateToggles = -1;
    std::int32_t candidateGeneration = 0;  // counts candidate rebuilds (in the pick view)
    std::int32_t geometryGenerationSeen = -1;

    // ---- Hover and region ----------------------------------------------------------
    std::int32_t hoveredCandidate = -1;
    std::vector<std::int32_t> hoveredSets;
    std::vector<std::int32_t> popupSets;
    PropagatedRegion region;
    bool regionDragging = false;
    PickRegion regionDrag;
    PickResult regionPreview;
    ProjectedVertices projected;
    PickView projectionViewCache;
    bool projectionValid = false;
    std::vector<std::uint8_t> visibleCandidates;
    bool visibilityValid = false;
    std::string tooltip;  // what the window's tooltip shows (UTF-8), empty: none

    // ---- The pick image ---------------------------------------------------------------
    GLuint framebuffer = 0, colourBuffer = 0, depthBuffer = 0;
    int bufferWidth = 0, bufferHeight = 0;
    GLuint faceTriangleBuffer = 0, candidateIndexBuffer = 0;
    GLsizei faceTriangleCount = 0, candidateIndexCount = 0;
    PickView pickViewCache;
    bool pickPassValid = false;
    std::int64_t pickPasses = 0;  // pick images drawn

    // ---- Edit handles -------------------------------------------------------------------
    EditHandleController handles;

    // ---- Markers of the selected model item ------------------------------------------------
    ModelOverlays modelOverlays;

    // ---- Preview of the selected mesh operation --------------------------------------------
    std::vector<double> previewBefore, previewAfter;  // x, y, z per point
    std::vector<std::int32_t> previewEdges;           // index pairs; empty: points
};
