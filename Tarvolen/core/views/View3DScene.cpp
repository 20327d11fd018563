/*
 * Turns the bound mesh, the shown result and the display choices into the lists a 3D view draws,
 * and moves the camera over them. RebuildBuffers is the main path: it gathers borrowed pointers to
 * the current state, remakes the thick shapes, then has the lists made from both. A shown result
 * with a valid mesh takes the place of the project mesh in the bounds, the boundary faces and the
 * lists, so a change of what is shown needs RefreshGeometry. A large thick build may finish later,
 * and a request number decides whether its answer is still wanted.
 */
#include "views/View3DScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Log.h"
#include "views/ResultDisplay.h"
#include "views/ThickDisplay.h"

View3DScene::View3DScene() {
    camera.rotation = InitialViewRotation();
    SetDarkTheme(true);
}

void View3DScene::SetDarkTheme(bool dark) {
    darkTheme = dark;
    const std::uint8_t grey = dark ? 30 : 240;
    themeBackground[0] = themeBackground[1] = themeBackground[2] = grey;
    themeBackground[3] = 255;
}

namespace {

// The result whose own mesh is drawn: the shown field, else the active
// deformation (a deformation shown on its own is drawn on its run's mesh, not
// on the current one through vertex numbers that an edit since may have
// changed). Null when neither is shown.
template <class Visit>
void WithDrawnResult(const View3DScene& scene, Visit&& visit) {
    // The field wins when both are shown, and the visitor then runs once, for the field alone.
    // With neither shown it does not run, so callers must set their defaults beforehand.
    if (scene.fieldResult) {
        visit(scene.fieldResult->elementNodes, scene.fieldResult->elementNodeCounts, scene.fieldResult->geometry.get());
        return;
    }
    // This local goes away on return while GetResultMesh keeps pointers into the deformation, so
    // they hold only as long as something else owns it.
    const ActiveDeformation active = GetActiveDeformation(scene);
    if (active.deformation)
        visit(active.deformation->elementNodes, active.deformation->elementNodeCounts,
              active.deformation->geometry.get());
}

}  // namespace

// Hands out pointers into the shown result, not copies: use them before the shown result changes.
// A result without geometry still gives its corner lists, with points null, and ResultMeshIsValid
// judges that.
ResultMeshRef View3DScene::GetResultMesh() const {
    ResultMeshRef mesh;
    WithDrawnResult(*this, [&](const std::vector<std::int32_t>& corners, const std::vector<std::int32_t>& counts,
                               const ResultGeometry* geometry) {
        mesh.cornerIndices = &corners;
        mesh.cornerCounts = &counts;
        mesh.points = geometry ? &geometry->vertexCoordinates : nullptr;
    });
    return mesh;
}

const ResultGeometry* View3DScene::DrawnResultGeometry() const {
    const ResultGeometry* drawn = nullptr;
    WithDrawnResult(*this, [&](const std::vector<std::int32_t>&, const std::vector<std::int32_t>&,
                               const ResultGeometry* geometry) { drawn = geometry; });
    return drawn;
}

bool View3DScene::HasValidResultMesh() const { return ResultMeshIsValid(GetResultMesh()); }

bool View3DScene::ComputeDrawnBounds(float min[3], float max[3]) const {
    // The limits start inverted so that the first point replaces both. A single point (2, 3, 4)
    // leaves lo and hi equal to it.
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    bool any = false;
    ForEachDrawnPoint(GetResultMesh(), meshData ? meshData->library.get() : nullptr, [&](float x, float y, float z) {
        const float p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
        any = true;
    });
    // The caller's arrays are written only below this line, which lets SetMeshData and
    // RefreshGeometry keep the previous bounds when nothing is drawn.
    if (!any) return false;
    for (int i = 0; i < 3; ++i) {
        min[i] = lo[i];
        max[i] = hi[i];
    }
    return true;
}

// Compares squared distances and takes one root at the end: from centre (0, 0, 0), the points (1,
// 2, 2) and (3, 4, 0) give 9 and 25, so the radius is 5.
float View3DScene::ComputeDrawnRadius(const float centre[3]) const {
    float largest = 0.0f;
    ForEachDrawnPoint(GetResultMesh(), meshData ? meshData->library.get() : nullptr, [&](float x, float y, float z) {
        const float dx = x - centre[0], dy = y - centre[1], dz = z - centre[2];
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    });
    return std::sqrt(largest);
}

// The source borrows from this scene and owns nothing, so make a fresh one after changing the
// mesh, the results or the task instead of keeping an old one.
GeometrySource View3DScene::MakeGeometrySource() {
    GeometrySource source;
    source.library = meshData ? meshData->library.get() : nullptr;
    // The field goes in only together with its valid mesh. Otherwise these three members keep
    // their defaults and the library is what remains to draw.
    if (HasValidResultMesh()) {
        source.resultMesh = GetResultMesh();
        source.resultGeometry = DrawnResultGeometry();
        source.field = fieldResult.get();
    }
    source.caseIndex = caseIndex;
    const ActiveDeformation active = GetActiveDeformation(*this);
    source.deformation = active.deformation.get();
    source.deformationCase = active.caseIndex;
    source.stressAtNodes = stressAtNodes;
    source.thickJoinAngle = thickJoinAngle;
    // Points at the member itself, so a source made before UpdateThickGeometry shows the remade
    // shapes afterwards. RebuildBuffers and ApplyThickDisplay rely on this.
    source.thick = &thickGeometry;
    source.boundaryTriangles = &boundaryTriangles;
    source.boundaryQuads = &boundaryQuads;
    return source;
}

void View3DScene::RebuildBuffers() {
    const GeometrySource source = MakeGeometrySource();
    // Must come before Rebuild, which reads the thick shapes through the source; the other way
    // round the lists would show the shapes of the previous state.
    UpdateThickGeometry(source);
    geometry.Rebuild(source);
}

bool View3DScene::UpdateThickGeometry(const GeometrySource& source) {
    // Whatever comes back of an earlier request is out of date now.
    ++thickRequest;
    // Cleared together with the new number, so that an answer still on its way is refused even
    // when this call ends without a build apart.
    thickPending = false;
    const bool resultMode = source.ResultGeometryMode();
    // In result mode the result's own thick model decides, whatever shownThickModel holds.
    // Otherwise both a shown model and a mesh library are needed.
    const bool wanted = resultMode ? source.resultGeometry && source.resultGeometry->thickModel
                                   : shownThickModel && source.library;
    if (!wanted) {
        // Nothing drawn thick: only the flags, all clear.
        BuildThickGeometry(thickGeometry, nullptr, source, {}, thickJoinAngle);
        return false;
    }
    std::vector<float> positions;
    if (resultMode) {
        // A copy, because the positions may be moved into a job that outlives the result's own
        // array.
        positions = *source.resultMesh.points;
    } else {
        const double* xyz = source.library->GetVertexElementsDefinition();
        const int count = source.library->GetNumberOfVertexElements();
        // Three doubles per vertex are narrowed to floats: 4 vertices give 12 values. Without
        // vertices the list stays empty.
        if (xyz && count > 0) positions.assign(xyz, xyz + static_cast<std::size_t>(count) * 3);
    }
    // Picked here for its element count only; the build calls below are given shownThickModel and
    // the source.
    const ThickModel* model = resultMode ? source.resultGeometry->thickModel.get() : shownThickModel.get();
    const std::size_t elements = model->shellElements.size() + model->beamElements.size();
    // At the default limit 49,999 shells and beams together are built in place and 50,000 go
    // apart, provided the window has set buildThickApart.
    if (!buildThickApart || elements < thickApartElements) {
        BuildThickGeometry(thickGeometry, shownThickModel.get(), source, positions, thickJoinAngle);
        return false;
    }
    // Built apart from copies; meanwhile the elements are drawn thin.
    ThickBuildJob job = PrepareThickBuild(shownThickModel.get(), source, std::move(positions), thickJoinAngle);
    BuildThickGeometry(thickGeometry, nullptr, source, {}, thickJoinAngle);
    // Set before the job is handed over, because PublishThickGeometry refuses every answer while
    // this is false, even one that comes from inside the call.
    thickPending = true;
    buildThickApart(thickRequest, std::move(job));
    return true;
}

bool View3DScene::PublishThickGeometry(std::uint64_t request, ThickGeometry&& built) {
    // If request 7 is followed by 8, the answer to 7 is dropped. A second answer to 8 is dropped
    // too, since the first one cleared the flag.
    if (!thickPending || request != thickRequest) return false;
    thickPending = false;
    thickGeometry = std::move(built);
    // Takes a new source, as the pointers of the one the job was prepared from may be stale.
    // RebuildBuffers would not do here: it would raise the number and hand the same build out
    // again.
    geometry.Rebuild(MakeGeometrySource());
    return true;
}

void View3DScene::RefreshCase() {
    if (meshData) geometry.RefreshCase(MakeGeometrySource());
}

void View3DScene::SetThickJoinAngle(double degrees) {
    if (degrees == thickJoinAngle) return;
    thickJoinAngle = degrees;
    if (shownThickModel || (fieldResult && stressAtNodes == StressAtNodes::Averaged)) RebuildBuffers();
}

void View3DScene::SetStressAtNodes(int mode) {
    if (mode == stressAtNodes) return;
    stressAtNodes = mode;
    if (fieldResult) RefreshCase();
}

bool View3DScene::SetMeshData(const MeshData* unowned, int width, int height) {
    if (!unowned) return false;
    return SetMeshData(UnownedMesh(unowned), width, height);
}

bool View3DScene::SetMeshData(std::shared_ptr<const MeshData> mesh, int width, int height) {
    if (!mesh) return false;
    // Assigned first, because the bounds, the validity check and the boundary faces below all read
    // the member.
    meshData = std::move(mesh);
    boundaryTriangles.clear();
    boundaryQuads.clear();
    DrawnBounds found;
    if (ComputeDrawnBounds(found.min, found.max)) {
        drawnBounds = found;
        if (camera.fitPending)
            FitCamera(camera, drawnBounds, [this](const float c[3]) { return ComputeDrawnRadius(c); }, width, height,
                      fitClearance);
        if (!HasValidResultMesh()) CollectBoundaryFaces(meshData->library.get(), boundaryTriangles, boundaryQuads);
    } else {
        // There is nothing to fit yet, so the fit waits for the first mesh that has points;
        // drawnBounds keeps its old values until then.
        camera.fitPending = true;
    }
    // An earlier scale survives unless this call reports true.
    if (UpdateDeformationAutoFit(*this)) deformationScale = autoDeformationScale;
    RebuildBuffers();
    return true;
}

void View3DScene::RefreshGeometry() {
    if (!meshData) return;
    DrawnBounds found;
    if (ComputeDrawnBounds(found.min, found.max)) drawnBounds = found;
    boundaryTriangles.clear();
    boundaryQuads.clear();
    // Boundary faces serve the project mesh only. While a valid result mesh is drawn both lists
    // stay empty, so hiding the result needs another refresh to fill them.
    if (!HasValidResultMesh() && meshData->library)
        CollectBoundaryFaces(meshData->library.get(), boundaryTriangles, boundaryQuads);
    RebuildBuffers();
}

bool View3DScene::BindTask(std::shared_ptr<TasksItem> newTask) {
    // Going from no task to a first one is not a switch, so result names loaded earlier keep
    // waiting. From task A, binding A again gives false though the pointer is replaced; binding B
    // or none gives true.
    const bool switched = task && (!newTask || newTask->id != task->id);
    task = std::move(newTask);
    if (switched) {
        // The results must go before the refresh, or the lists would be made from the old task's
        // result mesh again.
        ClearResults();
        RefreshGeometry();
    }
    return switched;
}

// Resets state only and leaves the geometry lists alone; BindTask follows it with RefreshGeometry
// for that reason. Names still awaited are dropped as well, so load a record after binding its
// task.
bool View3DScene::ClearResults() {
    fieldResult.reset();
    deformationShown = false;
    deformationName.clear();
    caseIndex = 0;
    awaitingFieldResultName.clear();
    missingFieldResultName.clear();
    awaitingCurve3DNames.clear();
    awaitingMeshResultNames.clear();
    resultEntries.Clear();
    playing = false;
    if (!animating) return false;
    animating = false;
    animationFactor = 1.0f;
    return true;
}

void View3DScene::ClearView() {
    meshData.reset();
    task.reset();
    ClearResults();
    for (float& t : camera.target) t = 0.0f;
    camera.sceneScale = 1.0f;
    camera.fitPending = true;
    // A target kept for the first fit belonged to the mesh that is leaving, so the next fit must
    // not hold on to it.
    camera.keepTarget = false;
    display.showVertexElements = display.showLineElements = display.showSurfaceElements =
        display.showVolumeElements = true;
    display.showEdges = display.showFaces = true;
    display.showNodes = false;
}

bool View3DScene::SetThickModel(std::shared_ptr<ThickModel> all, std::shared_ptr<ThickModel> highlighted) {
    allThickModel = std::move(all);
    highlightThickModel = std::move(highlighted);
    return ApplyThickDisplay();
}

bool View3DScene::ApplyThickDisplay() {
    const std::shared_ptr<ThickModel>& wanted = display.showThick ? allThickModel : highlightThickModel;
    // Compares pointers, not contents: a model changed in place under the same pointer counts as
    // unchanged and rebuilds nothing.
    if (wanted == shownThickModel) return false;
    shownThickModel = wanted;
    // A valid result mesh brings its own thick model, so nothing drawn changes then. The new
    // choice is already stored and takes effect at the next rebuild.
    if (meshData && meshData->library && !HasValidResultMesh()) {
        // A model built apart over lists that draw nothing thick: they stay
        // as they are until its geometry comes back.
        const bool drewThin = thickGeometry.VertexCount() == 0;
        const GeometrySource source = MakeGeometrySource();
        // The rebuild is skipped in one case only: the build went apart and the lists already drew
        // thin. If they drew thick, they must be remade thin for the wait.
        if (!(UpdateThickGeometry(source) && drewThin)) geometry.Rebuild(source);
    }
    return true;
}

ViewMatrices View3DScene::Matrices(int width, int height) const {
    return ComputeViewMatrices(camera, width, height, drawnBounds, !geometry.vertexPositions.empty(), deformationScale,
                               geometry.maxDisplacement);
}

const ClipBox& View3DScene::UpdateClipBox() {
    clipBox = ComputeClipBox(drawnBounds, clipMinFraction, clipMaxFraction);
    return clipBox;
}

std::optional<CameraState> View3DScene::StandardViewState(int view) const {
    const std::optional<Quat> rotation = StandardViewRotation(view, camera.rotation);
    if (!rotation) return std::nullopt;
    CameraState state = camera.State();
    state.rotation = *rotation;
    state.pan[0] = state.pan[1] = 0.0f;
    return state;
}

// Starts from where the camera is now, so a new animation may interrupt a running one without a
// jump.
void View3DScene::AnimateCameraTo(const CameraState& to, std::int64_t nowNs) {
    cameraAnimation_.Start(camera.State(), to, nowNs);
    cameraAnimating_ = true;
}

bool View3DScene::AdvanceCameraAnimation(std::int64_t nowNs) {
    if (!cameraAnimating_) return false;
    bool finished = false;
    camera.SetState(cameraAnimation_.At(nowNs, finished));
    // The end state is already applied at this point, so the call that returns false has moved the
    // camera too and its frame still needs drawing.
    if (finished) cameraAnimating_ = false;
    return !finished;
}

namespace {

// A window position as normalised trackball coordinates (-1 to 1, y upward).
float NormalisedX(int x, int w) { return (2.0f * static_cast<float>(x) - static_cast<float>(w)) / static_cast<float>(w); }
// The window's y grows downward, so the subtraction runs the other way round than for x: with a
// height of 600, y 0 gives 1, y 300 gives 0 and y 600 gives -1.
float NormalisedY(int y, int h) { return (static_cast<float>(h) - 2.0f * static_cast<float>(y)) / static_cast<float>(h); }

}  // namespace

void View3DScene::Rotate(int lastX, int lastY, int x, int y, int w, int h) {
    // A window without width or height would divide by zero in the normalising.
    if (w <= 0 || h <= 0) return;
    Quat spin;
    Trackball(spin, NormalisedX(lastX, w), NormalisedY(lastY, h), NormalisedX(x, w), NormalisedY(y, h));
    AddQuats(spin, camera.rotation, camera.rotation);
}

void View3DScene::Pan(int lastX, int lastY, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // The shift is a share of the window times 4 times the zoom: 100 pixels in a width of 800 move
    // the pan by 0.5 at zoom 1 and by 1.0 at zoom 2. The y difference is reversed because window
    // positions grow downward.
    camera.pan[0] += static_cast<float>(x - lastX) / static_cast<float>(w) * 4.0f * camera.zoom;
    camera.pan[1] += static_cast<float>(lastY - y) / static_cast<float>(h) * 4.0f * camera.zoom;
}

// The two steps are not exact inverses: one up and one down leave 1.1 * 0.9 = 0.99 of the zoom. A
// rotation of 0 counts as down.
void View3DScene::ZoomStep(int wheelRotation) { camera.zoom *= wheelRotation > 0 ? 1.1f : 0.9f; }

bool View3DScene::RecentreOn(int x, int y, int w, int h) {
    const std::vector<float>& positions = geometry.vertexPositions;
    if (positions.empty()) return false;
    const ViewMatrices m = Matrices(w, h);
    const Matrix4 modelView = SceneModelView(m.modelView, camera);
    const std::int64_t vertexCount = static_cast<std::int64_t>(positions.size() / 3);
    double best = std::numeric_limits<double>::infinity();
    std::int64_t chosen = -1;
    for (std::int32_t v : geometry.allPointIndices) {
        // Guards the reads below: with 12 floats there are 4 vertices, so only the indices 0 to 3
        // are used.
        if (v < 0 || v >= vertexCount) continue;
        const std::size_t at = static_cast<std::size_t>(v) * 3;
        const auto window = ProjectToWindow(modelView, m.projection, w, h, positions[at], positions[at + 1], positions[at + 2]);
        if (!window) continue;
        // Projected y is turned over to match the mouse position, which counts from the top.
        const double dx = (*window)[0] - x, dy = (h - (*window)[1]) - y;
        const double squared = dx * dx + dy * dy;
        // The strict comparison keeps the earlier vertex on a tie. There is no distance limit, so
        // a click far from the model still finds its nearest vertex.
        if (squared < best) {
            best = squared;
            chosen = v;
        }
    }
    if (chosen < 0) return false;
    for (int i = 0; i < 3; ++i) camera.target[i] = positions[static_cast<std::size_t>(chosen) * 3 + i];
    camera.pan[0] = camera.pan[1] = 0.0f;
    return true;
}

void View3DScene::BeginPick(PickTarget target, bool removeMode, PickCallback pick, PickEndCallback pickEnd,
                            PickMethod method, double angle) {
    // Asking for no target leaves a running pick as it is; EndPick is the way out.
    if (target == PickTarget::None) return;
    pickTarget = target;
    pickMethod = IsSetPickTarget(target) ? PickMethod::ByPicking : method;
    propagationAngle = angle;
    pickRemoveMode = removeMode;
    // Replaces the callbacks of a running pick without calling its end callback. A caller that has
    // to notify the earlier one takes it from EndPick first.
    onPick = std::move(pick);
    onPickEnd = std::move(pickEnd);
    // No filter carries over from an earlier pick, so a caller sets its own after this call.
    setFilter = nullptr;
}

PickEndCallback View3DScene::EndPick() {
    if (pickTarget == PickTarget::None) return {};
    // Moved out before the reset, so that the caller runs it with pick mode already left and the
    // callback may begin a new pick.
    PickEndCallback kept = std::move(onPickEnd);
    // A moved-from function object has an unspecified value, so it is emptied explicitly.
    onPickEnd = nullptr;
    onPick = nullptr;
    setFilter = nullptr;
    pickTarget = PickTarget::None;
    pickRemoveMode = false;
    pickMethod = PickMethod::ByPicking;
    return kept;
}

bool View3DScene::IsPickTargetHidden() const {
    if (geometry.resultGeometryMode) return true;
    switch (pickTarget) {
        case PickTarget::Vertices:
        case PickTarget::VertexSet: return !display.showNodes;
        case PickTarget::Lines:
        case PickTarget::LineSet: return !display.showLineElements;
        case PickTarget::Surfaces:
        case PickTarget::SurfaceSet: return !display.showSurfaceElements;
        case PickTarget::Volumes:
        case PickTarget::VolumeSet: return !display.showVolumeElements;
        case PickTarget::Faces:
        // Faces may belong to surface or volume elements, so they count as hidden only when both
        // kinds are off.
        case PickTarget::FaceSet: return !display.showSurfaceElements && !display.showVolumeElements;
        // With no target the answer is hidden as well.
        default: return true;
    }
}

View3DRecord View3DScene::MakeRecord() const {
    View3DRecord r;
    r.display = display;
    r.perspective = camera.perspective;
    r.rotation = camera.rotation;
    r.zoom = camera.zoom;
    r.pan[0] = camera.pan[0];
    r.pan[1] = camera.pan[1];
    for (int i = 0; i < 3; ++i) {
        r.target[i] = camera.target[i];
        r.clipMinFraction[i] = clipMinFraction[i];
        r.clipMaxFraction[i] = clipMaxFraction[i];
    }
    r.targetPresent = true;
    if (task) r.taskId = task->id;
    r.caseIndex = caseIndex;
    r.deformationShown = deformationShown;
    r.deformationName = deformationName;
    r.deformationScale = deformationScale;
    r.fieldResultName = fieldResult ? fieldResult->name : awaitingFieldResultName;
    // Clamped before the narrowing: 7 becomes 2 and -1 becomes 0, where a bare cast would turn -1
    // into 255.
    r.colourRangeMode = static_cast<std::uint8_t>(std::clamp(colourRangeMode, 0, 2));
    r.outlierClipPercent = outlierClipPercent;
    r.manualColourMin = manualColourMin;
    r.manualColourMax = manualColourMax;
    // The entries shown, then the names still awaiting their results.
    r.curve3DNames.clear();
    for (const Curve3DEntry& e : resultEntries.curves) r.curve3DNames.push_back(e.Name());
    r.curve3DNames.insert(r.curve3DNames.end(), awaitingCurve3DNames.begin(), awaitingCurve3DNames.end());
    r.meshResultNames.clear();
    for (const MeshResultEntry& e : resultEntries.meshes)
        if (e.result) r.meshResultNames.push_back(e.result->name);
    r.meshResultNames.insert(r.meshResultNames.end(), awaitingMeshResultNames.begin(), awaitingMeshResultNames.end());
    return r;
}

View3DRecord View3DScene::StagingRecord() const {
    View3DRecord r = MakeRecord();
    r.rotation = Quat{};
    r.zoom = 1.0f;
    r.pan[0] = r.pan[1] = 0.0f;
    for (float& t : r.target) t = 0.0f;
    // This flag and the two -1 values below mark a value as not stored; ApplyLoadedRecord tests
    // for them, so a record without these fields leaves the view's own target and scale alone.
    r.targetPresent = false;
    r.taskId.reset();
    r.caseIndex = 0;
    r.deformationScale = -1.0f;
    // MakeRecord filled in the view's own result names; left here, they would pass for loaded
    // ones.
    r.fieldResultName.clear();
    r.curve3DNames.clear();
    r.meshResultNames.clear();
    r.legacyFieldResultIndex = -1;
    return r;
}

bool View3DScene::SetDeformationShown(bool shown) {
    if (shown == deformationShown) return false;
    deformationShown = shown;
    // A full refresh, because a deformation shown on its own can change which mesh is drawn, and
    // with it the bounds and boundary faces.
    RefreshGeometry();
    return true;
}

// Bind the task before calling this, since the names are kept only with one. The record's taskId
// and deformationShown are not applied here, and no geometry is rebuilt: SetDeformationShown and
// the binding calls do that.
void View3DScene::ApplyLoadedRecord(View3DRecord r, const std::string& viewName) {
    // Runs before any assignment below, so the second record still describes the view as it was
    // before loading.
    if (SanitizeView3DRecord(r, MakeRecord()))
        LogWarning("View '" + viewName +
                   "': its stored camera, clipping or colour values hold numbers that are not finite or a zoom "
                   "that is not positive - those values were not used.");
    display = r.display;
    camera.perspective = r.perspective;
    for (int i = 0; i < 3; ++i) {
        clipMinFraction[i] = r.clipMinFraction[i];
        clipMaxFraction[i] = r.clipMaxFraction[i];
    }
    deformationName = r.deformationName;
    colourRangeMode = r.colourRangeMode;
    outlierClipPercent = r.outlierClipPercent;
    manualColourMin = r.manualColourMin;
    manualColourMax = r.manualColourMax;

    camera.rotation = r.rotation;
    camera.zoom = r.zoom;
    camera.pan[0] = r.pan[0];
    camera.pan[1] = r.pan[1];
    if (r.targetPresent) {
        for (int i = 0; i < 3; ++i) camera.target[i] = r.target[i];
        // Only a fit still to come needs telling; once the view has been fitted, the stored target
        // simply applies.
        camera.keepTarget = camera.fitPending;
    }
    caseIndex = r.caseIndex;

    const bool namesLoaded = !r.fieldResultName.empty() || !r.curve3DNames.empty() || !r.meshResultNames.empty();
    // The old index form of a bound field counts only towards this warning; with a task bound, the
    // names alone are taken over.
    if (!task && (namesLoaded || r.legacyFieldResultIndex >= 0)) {
        LogWarningLine("View3D document '" + viewName + "' has bound results but no resolved task.");
    } else if (task && namesLoaded) {
        // The names replace those awaited before. A record without any name skips this branch and
        // leaves the earlier ones waiting.
        awaitingFieldResultName = std::move(r.fieldResultName);
        awaitingCurve3DNames = std::move(r.curve3DNames);
        awaitingMeshResultNames = std::move(r.meshResultNames);
    }
    // A stored 0 is a real scale and is applied; the -1 from StagingRecord means that none was
    // stored.
    if (r.deformationScale >= 0.0f) deformationScale = r.deformationScale;
}
