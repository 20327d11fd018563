// Edit handles of a 3D view without a window: points dragged along the axes,
// lengths along a direction and angles about an axis, bound to fields of the
// selected mesh operation. The controller keeps the handles, hit-tests them on
// the screen, turns mouse motion into snapped values and says when the owner
// is to be told; the window draws them and wires the mouse.
//
// Screen positions are overlay units with y downwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "views/Camera.h"

struct EditHandleView {
    enum Kind : int { Point = 0, Length = 1, Angle = 2 };
    int kind = Point;
    // Point: origin of the offsets; length: its start; angle: centre on the axis.
    std::array<double, 3> anchor{};
    // [0..2] values (point: x, y, z offsets; length, angle in degrees: [0]);
    // [3..5] unit direction (length) or axis (angle); [6..8] the angle's zero
    // direction; [9] drawn length per unit of value (length); [10] circle
    // radius (angle), 0 or less: 60 overlay units.
    std::array<double, 11> values{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    std::array<bool, 3> locked{};  // bound to a parameter: not dragged
    int chain = -1;                // consecutive point handles of one chain are joined
    bool anchorLine = false;       // a line from the anchor to a point handle
    std::string label;             // UTF-8

    // Where the handle is drawn; radius: the circle of an angle handle.
    std::array<double, 3> Position(double radius) const;
};

// Told with the handle's index and a copy of its three values; final once at
// the release.
using EditHandleDragCallback = std::function<void(int, const double*, bool)>;

// Projection of model points to overlay units and back for one frame.
struct HandleProjection {
    std::array<double, 16> modelView{};   // scene model-view, column-major
    std::array<double, 16> projection{};
    int width = 0, height = 0;            // overlay units
    // Window x from the left, y downwards, depth in [0, 1]; nothing when the
    // point is in the eye's plane.
    std::optional<std::array<double, 3>> Project(const std::array<double, 3>& p) const;
    std::optional<std::array<double, 3>> Unproject(double x, double y, double depth) const;
    // The world length of 70 units at p (0 when p does not project with depth
    // in [0, 1]).
    double PixelLength70(const std::array<double, 3>& p) const;
    static HandleProjection From(const Matrix4& sceneModelView, const Matrix4& projection, int width, int height);
};

// The value label of a grabbed handle: "Length = 0.37", "Sweep = 30 deg",
// "PY = 0.1" (the axis letter after a point's label); at most 127 bytes.
std::string EditHandleValueLabel(const EditHandleView& handle, int axis);

// The largest power of ten not above the value change of one unit of mouse
// motion, for a screen displacement (sx, sy) per unit of value.
double SnapStep(double sx, double sy);
// The angle change a to b in degrees reduced to [-180, 180].
double AngleDelta(double from, double to);

class EditHandleController {
public:
    struct Hit {
        int handle = -1, axis = -1;
    };
    // What the window is to do after an event.
    struct Effect {
        bool consumed = false;
        bool refresh = false;
        bool capture = false;         // take the mouse
        bool releaseCapture = false;  // give it back
        bool postNotify = false;      // queue a drag notification (TakeNotification)
    };

    const std::vector<EditHandleView>& Handles() const { return handles_; }
    int ActiveHandle() const { return activeHandle_; }
    int HoveredHandle() const { return hoveredHandle_; }
    int HoveredAxis() const { return hoveredAxis_; }
    int GrabbedHandle() const { return grabbedHandle_; }
    int GrabbedAxis() const { return grabbedAxis_; }

    // Replaces handles and callback; a list of another structure drops the
    // grab without a final callback (releaseCapture set when a grab was held);
    // the values being dragged win over those sent back.
    Effect SetHandles(std::vector<EditHandleView> handles, EditHandleDragCallback onDrag);

    // Circle radius of an angle handle at this projection.
    double RadiusOf(const EditHandleView& h, const HandleProjection& view) const;
    Hit HitTest(const HandleProjection& view, double x, double y) const;
    // Degrees of the cursor about an angle handle's axis from its zero.
    static std::optional<double> AngleAt(const EditHandleView& h, const HandleProjection& view, double x, double y);

    // Mouse handlers; pickMode: a pick mode is active (handles then ignore
    // presses and hovers).
    Effect MouseDown(const HandleProjection* view, double x, double y, bool pickMode);
    Effect MouseMove(const HandleProjection* view, double x, double y, bool dragging, bool pickMode);
    Effect MouseUp();
    // The queued drag notification: calls the callback with the latest values
    // when it is still due.
    void TakeNotification();

private:
    std::vector<EditHandleView> handles_;
    EditHandleDragCallback onDrag_;
    int activeHandle_ = -1, hoveredHandle_ = -1, hoveredAxis_ = -1, grabbedHandle_ = -1, grabbedAxis_ = -1;
    std::array<double, 9> dragState_{};
    bool dragNotifyPending_ = false;
};
