/*
 * Turns numeric fields into handles that can be dragged, for points, clipping planes and angles
 * about an axis. Each builder copies a field's current value into the handle and also stores the
 * address of that value, so a handle is usable only while its field stays where it is. A field
 * with a parameterId of 0 or more locks its component, yet its target address is stored all the
 * same.
 */
#include "items/EditHandle.h"

#include <cmath>

#include "formulas/ParamFields.h"

namespace {

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

EditHandle MakePointEditHandle(ParamDouble& x, ParamDouble& y, ParamDouble& z, const std::string& label) {
    EditHandle handle;
    handle.kind = EditHandle::Point;
    ParamDouble* fields[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c) {
        handle.value[c] = fields[c]->value;
        handle.targets[c] = &fields[c]->value;
        handle.locked[c] = fields[c]->parameterId >= 0;
    }
    handle.label = label;
    return handle;
}

void AddPlaneEditHandles(int startAxis, ParamDouble* startValue, int endAxis, ParamDouble* endValue,
                         const double startReference[3], const double endReference[3],
                         std::vector<EditHandle>& handles) {
    struct Plane {
        int axis;
        ParamDouble* field;
        const double* reference;
        const char* label;
    };
    const Plane planes[2] = {{startAxis, startValue, startReference, "Start Plane "},
                             {endAxis, endValue, endReference, "End Plane "}};
    for (const Plane& plane : planes) {
        if (plane.axis < 0 || plane.axis > 2 || !plane.field) continue;
        EditHandle handle;
        handle.kind = EditHandle::Point;
        handle.label = plane.label;
        for (int c = 0; c < 3; ++c) {
            if (c == plane.axis) {
                handle.value[c] = plane.field->value;
                handle.targets[c] = &plane.field->value;
                handle.locked[c] = plane.field->parameterId >= 0;
            } else {
                // Off the axis the reference supplies the position and the target stays null. With
                // axis 1, field value 5 and reference (2, 9, 4), anchor (2, 0, 4) plus value (0,
                // 5, 0) gives (2, 5, 4).
                handle.anchor[c] = plane.reference[c];
                handle.locked[c] = true;
            }
        }
        handles.push_back(std::move(handle));
    }
}

bool MakeAngleEditHandle(const double axisPoint[3], const double axisDirection[3], const double reference[3],
                         ParamDouble& angle, const std::string& label, EditHandle& handle) {
    const double length = std::sqrt(Dot(axisDirection, axisDirection));
    // The negated test also refuses a NaN length, which a plain "length <= 1e-12" would let
    // through.
    if (!(length > 1e-12)) return false;
    handle.kind = EditHandle::Angle;
    handle.label = label;
    double u[3];
    for (int c = 0; c < 3; ++c) u[c] = axisDirection[c] / length;
    const double offset[3] = {reference[0] - axisPoint[0], reference[1] - axisPoint[1], reference[2] - axisPoint[2]};
    // Signed distance along the axis to the foot of the perpendicular. Axis point (0, 0, 0),
    // direction (0, 0, 2) and reference (3, 4, 5) give t = 5, anchor (0, 0, 5), radius 5 and
    // radial (0.6, 0.8, 0).
    const double t = Dot(offset, u);
    double r[3];
    for (int c = 0; c < 3; ++c) {
        handle.direction[c] = u[c];
        handle.anchor[c] = axisPoint[c] + t * u[c];
        r[c] = reference[c] - handle.anchor[c];
    }
    double radius = std::sqrt(Dot(r, r));
    handle.radius = radius;
    // The limit grows with t because the rounding error left in r does too.
    if (radius <= (std::fabs(t) + 1.0) * 1e-9) {
        // The reference lies on the axis: angle 0 points along the coordinate
        // axis least aligned with the axis.
        handle.radius = 0.0;
        double e[3] = {0.0, 0.0, 0.0};
        const double ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
        e[ax <= ay && ax <= az ? 0 : (ay <= az ? 1 : 2)] = 1.0;
        const double along = Dot(e, u);
        for (int c = 0; c < 3; ++c) r[c] = e[c] - along * u[c];
        radius = std::sqrt(Dot(r, r));
    }
    for (int c = 0; c < 3; ++c) handle.radial[c] = r[c] / radius;
    handle.value[0] = angle.value;
    handle.targets[0] = &angle.value;
    handle.locked[0] = angle.parameterId >= 0;
    return true;
}
