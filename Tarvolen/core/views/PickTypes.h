// What a 3D view's pick mode picks and what it delivers to the dialog that
// started it. Dialogs and views share these records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/MeshData.h"

// What is picked. Targets 1 to 5 pick entities; 6 to 10 pick a set that holds
// the entity under the cursor (base kind = target - 5).
enum class PickTarget : std::int32_t {
    None = 0,
    Vertices = 1,
    Lines = 2,
    Surfaces = 3,
    Volumes = 4,
    Faces = 5,
    VertexSet = 6,
    LineSet = 7,
    SurfaceSet = 8,
    VolumeSet = 9,
    FaceSet = 10,
};

inline bool IsSetPickTarget(PickTarget target) {
    return target >= PickTarget::VertexSet && target <= PickTarget::FaceSet;
}

// How a pick is made: a click on the entity, a click that grows a smooth
// region of faces, a rectangle or a circle dragged over what is selected.
enum class PickMethod : std::int32_t {
    ByPicking = 0,
    FacePropagation = 1,
    BoxSelect = 2,
    CircleSelect = 3,
};

// A picked element face: kind 0 a side of a surface element (face 1 its front,
// towards its normal, 2 its back), kind 1 a face of a volume element (its
// local face number from 1). Element is the mesh library's index.
struct PickedEntity {
    std::int32_t kind = 0;
    std::int32_t element = -1;
    std::int32_t face = 0;

    friend bool operator==(const PickedEntity&, const PickedEntity&) = default;
};

struct PickResult {
    PickTarget pickTarget = PickTarget::None;
    std::vector<std::int32_t> ids;     // mesh library indices of picked vertices or elements
    std::vector<PickedEntity> faces;   // picked faces
    std::int32_t setIndex = -1;        // library index of the chosen set
    std::int32_t setId = -1;           // its id in the mesh document's set map
};

using PickCallback = std::function<void(const PickResult&)>;
using PickEndCallback = std::function<void()>;
// Whether a set (id, set) is offered by a set choice pick.
using PickSetFilter = std::function<bool(std::int32_t, const NamedSet&)>;
