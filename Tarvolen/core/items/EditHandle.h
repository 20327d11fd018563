// A handle that a mesh operation shows in the 3D views so that the user can
// drag one of its numeric fields: a point, a length along a direction or an
// angle about an axis. The operation lists its handles on request; the targets
// point into the operation, so a list is taken anew whenever the operation may
// have changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParamDouble;

struct EditHandle {
    enum Kind : std::int32_t { Point = 0, Length = 1, Angle = 2 };

    std::int32_t kind = Point;
    // Point: the offset the values are added to; length: where the length
    // starts; angle: a point on the axis, the centre of the arc.
    double anchor[3] = {0.0, 0.0, 0.0};
    // Point: the three coordinates; length: the length in [0]; angle: the
    // angle in degrees in [0]; unused components 0.
    double value[3] = {0.0, 0.0, 0.0};
    double direction[3] = {0.0, 0.0, 0.0};  // length: unit direction; angle: unit axis
    double radial[3] = {0.0, 0.0, 0.0};     // angle: unit vector of angle 0, perpendicular to the axis
    double scale = 1.0;                     // length: factor of the length on screen
    double radius = 0.0;                    // angle: distance from the axis; 0 lets the view choose
    bool locked[3] = {false, false, false};  // per component: bound to a parameter or fixed by the kind
    std::int32_t chain = -1;                // point handles of one chain (>= 0) are drawn joined
    bool lineFromAnchor = false;            // point handles: draw a segment from the anchor
    std::string label;                      // shown with the value being dragged
    double* targets[3] = {nullptr, nullptr, nullptr};  // what the three components write
};

// A point handle over three fields: value and targets are the fields' values,
// the anchor is 0, and a component is locked when its field is bound to a
// parameter.
EditHandle MakePointEditHandle(ParamDouble& x, ParamDouble& y, ParamDouble& z, const std::string& label);

// The handles of a start and an end clipping plane (axis codes 0 X, 1 Y,
// 2 Z; any other code gives no handle for that plane): each sits at its
// reference point moved along the plane's axis to the plane's position and
// moves along that axis only. Labels "Start Plane " and "End Plane ".
void AddPlaneEditHandles(int startAxis, ParamDouble* startValue, int endAxis, ParamDouble* endValue,
                         const double startReference[3], const double endReference[3],
                         std::vector<EditHandle>& handles);

// An angle handle about the axis through axisPoint along axisDirection (any
// length), placed at the reference point's distance from the axis and editing
// angle (degrees). False, with handle untouched, when the axis has no
// direction (length 1e-12 or less).
bool MakeAngleEditHandle(const double axisPoint[3], const double axisDirection[3], const double reference[3],
                         ParamDouble& angle, const std::string& label, EditHandle& handle);
