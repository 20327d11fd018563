// Everything a 3D view decides without a window: what it shows (the project
// mesh or a result's own mesh, the bound task and its shown results), how it
// shows it (display flags, settings, clipping), where it looks from (the
// camera and its animation), the geometry lists for the graphics card, and the
// state of a pick mode. The window (View3D in the window layer) owns one,
// wires its events to the operations here, uploads the geometry and draws.
//
// Sizes are in overlay units (Overlay.h), positions with y downward from the
// top of the window, as the mouse handlers give them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/MeshData.h"
#include "document/Results.h"
#include "tasks/TasksItem.h"
#include "views/Camera.h"
#include "views/Overlay.h"
#include "views/PickTypes.h"
#include "views/ResultEntries.h"
#include "views/View3DRecord.h"
#include "views/ThickDisplay.h"
#include "views/ViewGeometry.h"

// The first result in a list whose name equals `name` byte for byte (letter
// case counts); an empty pointer when none does (empty entries never match).
template <class Result>
std::shared_ptr<Result> FindNamedResult(const std::vector<std::shared_ptr<Result>>& results, const std::string& name) {
    for (const auto& result : results)
        if (result && result->name == name) return result;
    return {};
}

// A mesh the caller keeps alive, as the scene holds its meshes.
inline std::shared_ptr<const MeshData> UnownedMesh(const MeshData* mesh) {
    return std::shared_ptr<const MeshData>(mesh, [](const MeshData*) {});
}

class View3DScene {
public:
    View3DScene();

    // ---- Settings (written by the application from its settings) ------------
    float nodeSize = 3.0f;
    float lineElementSize = 2.0f;
    int antialiasSamples = 0;
    double thickJoinAngle = 45.0;
    int stressAtNodes = StressAtNodes::Extrapolated;
    bool bgUseSolid = false;
    std::uint8_t bgColour[4] = {30, 30, 30, 255};

    // ---- Theme ----------------------------------------------------------------
    bool darkTheme = true;
    std::uint8_t themeBackground[4] = {30, 30, 30, 255};
    // Stores the theme and its background colour: (30, 30, 30) dark,
    // (240, 240, 240) light.
    void SetDarkTheme(bool dark);

    DisplayFlags display;
    Camera camera;
    // The band at the top (overlay units) that a fit keeps the model out of:
    // the toolbar's while it is shown, as Fit View does.
    int fitClearance = 0;
    DrawnBounds drawnBounds;  // bounds of the drawn point set
    float clipMinFraction[3] = {0.0f, 0.0f, 0.0f};
    float clipMaxFraction[3] = {1.0f, 1.0f, 1.0f};
    ClipBox clipBox{{-kUnclipped, -kUnclipped, -kUnclipped}, {kUnclipped, kUnclipped, kUnclipped}};

    // ---- Mesh, task and results -------------------------------------------------
    // The mesh drawn. A share of the project's document (ProjectData::
    // ViewMesh): when the document is handed over to a task's worker and the
    // project goes on with a copy, the view still holds what it draws until
    // the frame points it at the new one. A mesh given by pointer is the
    // caller's to keep alive.
    std::shared_ptr<const MeshData> meshData;
    std::shared_ptr<TasksItem> task;
    std::shared_ptr<FieldResult> fieldResult;
    bool deformationShown = false;
    std::string deformationName;
    int caseIndex = 0;
    bool caseChanged = false;
    float deformationScale = 1.0f;
    float autoDeformationScale = 1.0f;
    float animationFactor = 1.0f;
    bool animating = false;
    int colourRangeMode = 0;
    float outlierClipPercent = 0.5f;
    float manualColourMin = 0.0f;
    float manualColourMax = 1.0f;
    bool colourRangeDirty = false;
    float percentileRangeMin = 0.0f;  // the last "Exclude outliers" range (ResultDisplay.h)
    float percentileRangeMax = 1.0f;
    bool playing = false;
    float playbackSpeed = 1.0f;
    double animationPhase = 0.0;  // seconds
    // The shown 3D curve and mesh result entries, in the order of adding.
    ResultEntries resultEntries;
    // Result names read from a project file, bound once the task has results.
    std::string awaitingFieldResultName;
    std::vector<std::string> awaitingCurve3DNames;
    std::vector<std::string> awaitingMeshResultNames;
    // An awaited field the task's results did not hold: the legend names it
    // until a field is shown or closed.
    std::string missingFieldResultName;

    // ---- Thick display ------------------------------------------------------------
    std::shared_ptr<ThickModel> allThickModel;
    std::shared_ptr<ThickModel> highlightThickModel;
    std::shared_ptr<ThickModel> shownThickModel;
    ThickGeometry thickGeometry;  // made from shownThickModel by the thick display
    // Set by the window: builds a large thick geometry apart (on a worker)
    // and hands it back on the window's thread to PublishThickGeometry with
    // the request number it was given. Unset: every build happens in place.
    std::function<void(std::uint64_t request, ThickBuildJob job)> buildThickApart;
    // Thick models of at least this many elements are built apart.
    std::size_t thickApartElements = 50'000;
    // The latest request handed out; a result of an earlier one is dropped.
    std::uint64_t thickRequest = 0;
    bool thickPending = false;  // a build apart has not come back yet

    // ---- Geometry ------------------------------------------------------------------
    ViewGeometry geometry;
    std::vector<std::int32_t> boundaryTriangles;  // boundary faces of the volume elements
    std::vector<std::int32_t> boundaryQuads;
    std::vector<double> parameterPoints;          // x, y, z per point, drawn as a polyline

    // ---- Pick mode -----------------------------------------------------------------
    PickTarget pickTarget = PickTarget::None;
    PickMethod pickMethod = PickMethod::ByPicking;
    bool pickRemoveMode = false;
    double propagationAngle = 60.0;
    PickCallback onPick;
    PickEndCallback onPickEnd;
    PickSetFilter setFilter;

    // ---- What is drawn -------------------------------------------------------------
    // The mesh the shown result carries, valid or not: the shown field's, else
    // the active deformation's (the mesh of its run); no mesh when neither is
    // shown. While it is valid the view draws it, and nothing is pickable.
    ResultMeshRef GetResultMesh() const;
    bool HasValidResultMesh() const;
    // The run geometry that mesh's points belong to (null when none).
    const ResultGeometry* DrawnResultGeometry() const;
    // Bounds and radius of the drawn point set (ForEachDrawnPoint); false, and
    // min and max untouched, when it is empty; radius 0 then.
    bool ComputeDrawnBounds(float min[3], float max[3]) const;
    float ComputeDrawnRadius(const float centre[3]) const;
    // What the geometry lists are made from now.
    GeometrySource MakeGeometrySource();

    // ---- Binding -------------------------------------------------------------------
    // Binds the mesh and fits the camera when a fit is pending and the mesh has
    // points (width x height: the window, for the zoom); rebuilds the geometry.
    // A null mesh changes nothing (false).
    bool SetMeshData(std::shared_ptr<const MeshData> mesh, int width, int height);
    bool SetMeshData(const MeshData* unowned, int width, int height);
    // Recomputes the bounds and the boundary faces and rebuilds the geometry;
    // the camera stays. Nothing without a mesh.
    void RefreshGeometry();
    // Rebuilds the geometry lists from the current source (nothing without a
    // mesh library object or a result mesh).
    void RebuildBuffers();
    // Re-derives displacements and field values for the shown case (nothing
    // without mesh data).
    void RefreshCase();
    // The join angle of thick shells and of averaged values: rebuilds when it
    // changed and the view shows a thick model or a field averaged at nodes.
    void SetThickJoinAngle(double degrees);
    // How element stresses are shown: refreshes the case when it changed and
    // a field is shown.
    void SetStressAtNodes(int mode);
    // Binds a task; switching to another task (or to none) clears the shown
    // results and refreshes the geometry. Returns whether it switched.
    bool BindTask(std::shared_ptr<TasksItem> newTask);
    // Drops what shows a result of the bound task; scale, colour settings and
    // camera stay. Returns whether an animation was stopped.
    bool ClearResults();
    // Unbinds mesh, task and results and resets the display flags and the
    // camera's target and scale (rotation, zoom, pan, perspective, thick
    // display and origin axes stay); the next mesh is fitted.
    void ClearView();
    // Takes both thick models and applies the thick display choice.
    bool SetThickModel(std::shared_ptr<ThickModel> all, std::shared_ptr<ThickModel> highlighted);
    // Shows allThickModel when showThick is on, else highlightThickModel;
    // rebuilds the geometry when that changes what the project mesh shows.
    // Returns whether the shown model changed.
    bool ApplyThickDisplay();
    // Remakes thickGeometry from the shown thick model (or the shown
    // result's) for the source's elements and positions; true when it is
    // being built apart (thickGeometry then draws nothing thick meanwhile).
    bool UpdateThickGeometry(const GeometrySource& source);
    // Takes the thick geometry of a build apart and rebuilds the geometry
    // lists with it when it answers the latest request (the mesh, the model
    // and the join angle are still those it was made from); false, and
    // nothing changed, for an earlier one.
    bool PublishThickGeometry(std::uint64_t request, ThickGeometry&& built);

    // ---- Camera --------------------------------------------------------------------
    ViewMatrices Matrices(int width, int height) const;
    // The clip box from the bounds and the fractions (also stored in clipBox).
    const ClipBox& UpdateClipBox();
    // The camera a standard view (0 to 19) animates to: the rotation of the
    // view, pan 0, the rest as it is. Nothing for other values.
    std::optional<CameraState> StandardViewState(int view) const;
    // Starts an animation to a state at time now (steady clock, ns).
    void AnimateCameraTo(const CameraState& to, std::int64_t nowNs);
    bool CameraAnimating() const { return cameraAnimating_; }
    void StopCameraAnimation() { cameraAnimating_ = false; }
    // Moves the camera to where the animation is at time now; false once it
    // has ended (the camera is then exactly at the target).
    bool AdvanceCameraAnimation(std::int64_t nowNs);
    // Gestures (window positions, size w x h).
    void Rotate(int lastX, int lastY, int x, int y, int w, int h);
    void Pan(int lastX, int lastY, int x, int y, int w, int h);
    // One wheel step: zoom times 1.1 for a positive rotation, 0.9 otherwise.
    void ZoomStep(int wheelRotation);
    // Makes the drawn vertex nearest to (x, y) on the screen the centre of
    // rotation and resets the pan; false when no vertex projects.
    bool RecentreOn(int x, int y, int w, int h);

    // ---- Pick mode ----------------------------------------------------------------
    void BeginPick(PickTarget target, bool removeMode, PickCallback pick, PickEndCallback pickEnd,
                   PickMethod method, double angle);
    // Leaves pick mode and returns the end callback to call (empty when not
    // picking or none was given): the caller calls it last.
    PickEndCallback EndPick();
    bool IsPickTargetHidden() const;

    // ---- Persistence ----------------------------------------------------------------
    // The record of what the view shows now (result names: the shown ones or,
    // where none is shown, the awaited ones).
    View3DRecord MakeRecord() const;
    // The record that loading fills: the camera, target, case and result
    // names at their staging values (identity rotation, zoom 1, no pan, no
    // target, case 0, no names, no scale), everything else as the view has it.
    View3DRecord StagingRecord() const;
    // Shows or hides the deformation as a loaded record says; refreshes the
    // geometry and returns true when that changed the flag.
    bool SetDeformationShown(bool shown);
    // Applies a loaded record once its last field was read: values that are
    // not finite are refused first (one warning naming the view), then the
    // display, clipping and colour settings, the camera (a stored target is
    // kept by the first fit when none has happened yet), the case, the
    // deformation scale when one was stored, and the result names, which wait
    // for the bound task's results. Names without a bound task are dropped
    // with "View3D document '<name>' has bound results but no resolved task."
    void ApplyLoadedRecord(View3DRecord record, const std::string& viewName);

private:
    CameraAnimation cameraAnimation_;
    bool cameraAnimating_ = false;
};
