// The 3D view's record in the project file: its display flags, camera,
// clipping planes and, when it is bound to a task, what of the task's results
// it shows (by name). A plain value that the view fills before saving and
// that loading fills field by field before the view applies it.
//
// Field ids (type in brackets: 1 int32, 2 byte, 3 float, 5 string, 6 blob):
//   1001 [1] bound task id (only when bound)
//   600-606 [2] nodes, edges, faces, vertex, line, surface, volume elements
//   636 [2] thick display, 607 [2] perspective, 637 [2] origin axes
//   608 [6] rotation (16 bytes: x, y, z, w), 609-611 [3] zoom, pan x, pan y
//   612 [6] target (12 bytes), 613 [2] target present (always 1)
//   629, 630 [6] clip fractions, min and max (12 bytes each)
//   only when bound: 618 [1] case, 619 [2] deformation shown, 623 [5]
//   deformation name (when not empty), 624 [3] deformation scale, 620 [5]
//   field result name (when not empty) with 625 [2] colour range mode, 626-628
//   [3] outlier percent, manual minimum and maximum; 621 [5] one per 3D curve
//   name, 622 [5] one per mesh result name
//   615 [1] field result index (older files; read, never written)
//
// Values read from a file are not trusted: Sanitize refuses numbers that are
// not finite and puts the rest in range before a view uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "projectfile/ProjectFileFormat.h"
#include "views/Camera.h"

// Which element kinds and which passes a 3D view draws.
struct DisplayFlags {
    bool showVertexElements = true;
    bool showLineElements = true;
    bool showSurfaceElements = true;
    bool showVolumeElements = true;
    bool showNodes = false;
    bool showEdges = true;
    bool showFaces = true;
    bool showThick = false;
    bool showOriginAxes = true;

    friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

struct View3DRecord {
    DisplayFlags display;
    bool perspective = false;
    Quat rotation;
    float zoom = 1.0f;
    float pan[2] = {0.0f, 0.0f};
    float target[3] = {0.0f, 0.0f, 0.0f};
    bool targetPresent = false;
    float clipMinFraction[3] = {0.0f, 0.0f, 0.0f};
    float clipMaxFraction[3] = {1.0f, 1.0f, 1.0f};

    std::optional<std::int32_t> taskId;  // written as 1001 when set; the fields below only then
    std::int32_t caseIndex = 0;
    bool deformationShown = false;
    std::string deformationName;
    float deformationScale = -1.0f;  // negative: none stored
    std::string fieldResultName;
    std::uint8_t colourRangeMode = 0;
    float outlierClipPercent = 0.5f;
    float manualColourMin = 0.0f;
    float manualColourMax = 1.0f;
    std::vector<std::string> curve3DNames;
    std::vector<std::string> meshResultNames;
    std::int32_t legacyFieldResultIndex = -1;  // field 615 of older files
};

// Writes the record's fields in the order of the table above, 1001 first.
void WriteView3DFields(ProjectWriter& out, const View3DRecord& record);

// Reads one field into the record (1001 excepted: the view binds the task
// itself). True when the id is one of the record's and its value was read;
// false for another id, and for a known id of the wrong type (logged for the
// view named viewName and counted as damage, ExpectFieldType). A blob of the
// wrong length is read and ignored.
bool ReadView3DField(ProjectReader& in, const FieldHeader& header, View3DRecord& record,
                     const std::string& viewName);

// Makes a loaded record safe to use, keeping `current` where a value must be
// refused: a rotation that is not finite or of length 0 becomes the identity
// (any other is scaled to unit length); a zoom that is not finite or not
// positive becomes 1; pan, target, scale and colour values that are not finite
// are refused (pan 0, target dropped, scale none, colour values current);
// clip fractions are limited to [0, 1] and an axis whose minimum passes its
// maximum is not clipped; the outlier percent is limited to [0, 50], the
// colour range mode to 0 to 2, and a manual range of no width gets the
// maximum minimum + 1. Returns whether a value had to be refused because it
// was not a finite number or not a positive zoom.
bool SanitizeView3DRecord(View3DRecord& record, const View3DRecord& current);
