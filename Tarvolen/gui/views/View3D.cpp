// The 3D view window: construction and tear-down, the operations that bind
// it to a mesh and a task, its record in the project file, and the release of
// its OpenGL objects. Painting and input are in View3DEvents.cpp, the mesh
// pass in View3DMesh.cpp, the orientation cube in View3DCube.cpp.
#include "views/View3D.h"

#include <chrono>
#include <cmath>

#include <wx/dcclient.h>

#include "views/ResultDisplay.h"
#include "views/Toolbar.h"
#include "views/View3DBinding.h"

namespace {

// RGBA 8 bits each, double buffered, 24-bit depth, never multisampled (the
// view antialiases off screen when asked).
const int kPixelFormat[] = {WX_GL_RGBA, WX_GL_MIN_RED, 8, WX_GL_MIN_GREEN, 8, WX_GL_MIN_BLUE, 8, WX_GL_DOUBLEBUFFER,
                            WX_GL_DEPTH_SIZE, 24, WX_GL_SAMPLE_BUFFERS, 0, 0};

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

View3D::View3D(wxWindow* parent, const wxString& name, const MeshData* mesh)
    : BaseView(name.utf8_string(), ViewType::View3D),
      wxGLCanvas(parent, wxID_ANY, kPixelFormat, wxDefaultPosition, wxDefaultSize, 0, "GLCanvas"),
      cameraTimer_(this, kCameraTimerId) {
    // A view outside the main window has no theme to take: dark.
    SetDarkTheme(true);
    // A fit keeps the model clear of the toolbar, as Fit View does.
    scene_.fitClearance = kToolbarClearance;
    SetMeshData(mesh);
    thickBuilder_ = std::make_unique<ThickBuilder>(
        [this](std::uint64_t request, ThickGeometry&& built) { TakeThickGeometry(request, std::move(built)); });
    scene_.buildThickApart = [this](std::uint64_t request, ThickBuildJob job) {
        if (thickBuilder_) thickBuilder_->Build(request, std::move(job));
    };

    Bind(wxEVT_PAINT, &View3D::OnPaint, this);
    Bind(wxEVT_SIZE, &View3D::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &View3D::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &View3D::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &View3D::OnMouseUp, this);
    Bind(wxEVT_RIGHT_UP, &View3D::OnMouseUp, this);
    Bind(wxEVT_MIDDLE_DOWN, &View3D::OnMiddleDown, this);
    Bind(wxEVT_MOTION, &View3D::OnMouseMove, this);
    Bind(wxEVT_MOUSEWHEEL, &View3D::OnMouseWheel, this);
    Bind(wxEVT_KEY_DOWN, &View3D::OnKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &View3D::OnCaptureLost, this);
    Bind(wxEVT_DESTROY, &View3D::OnWindowDestroy, this);
    Bind(wxEVT_LEAVE_WINDOW, &View3D::OnMouseLeave, this);
    Bind(wxEVT_MENU_HIGHLIGHT, &View3D::OnPopupMenuHighlight, this);
    Bind(wxEVT_TIMER, &View3D::OnCameraTimer, this, kCameraTimerId);
    BindResultEvents();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

View3D::~View3D() {
    Unbind(wxEVT_DESTROY, &View3D::OnWindowDestroy, this);
    thickBuilder_.reset();
    scene_.buildThickApart = nullptr;
    ReleaseGLResources();
}

void View3D::TakeThickGeometry(std::uint64_t request, ThickGeometry&& built) {
    if (!scene_.PublishThickGeometry(request, std::move(built))) return;
    ++thickPublished_;
    Refresh(false);
}

// ---- What is shown ------------------------------------------------------------

void View3D::SetDarkTheme(bool dark) {
    scene_.SetDarkTheme(dark);
    backgroundLoaded_ = false;
    Refresh(true);
}

void View3D::SetBackground(bool useSolid, const wxColour& colour) {
    scene_.bgUseSolid = useSolid;
    scene_.bgColour[0] = colour.Red();
    scene_.bgColour[1] = colour.Green();
    scene_.bgColour[2] = colour.Blue();
    scene_.bgColour[3] = 255;
    Refresh(false);
}

void View3D::ApplySettings(const View3DSettings& settings) {
    scene_.nodeSize = settings.nodeSize;
    scene_.lineElementSize = settings.lineElementSize;
    scene_.antialiasSamples = settings.antialiasSamples;
    scene_.SetThickJoinAngle(settings.thickJoinAngle);
    scene_.SetStressAtNodes(settings.stressAtNodes);
    SetBackground(settings.bgUseSolid, settings.bgColour);
}

namespace {

// Below this size (overlay units) a view has not been laid out yet: a fit
// made at it would not frame the model in the view the user gets.
constexpr int kLaidOutSize = 100;

bool LaidOut(const OverlayViewport& size) { return size.width >= kLaidOutSize && size.height >= kLaidOutSize; }

}  // namespace

void View3D::SetMeshFitted(const std::function<bool(int width, int height)>& setMesh) {
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    const bool pending = scene_.camera.fitPending;
    if (!setMesh(size.width, size.height)) return;
    if (pending && !scene_.camera.fitPending && !LaidOut(size)) fitWhenSized_ = true;
    Refresh(false);
}

void View3D::SetMeshData(std::shared_ptr<const MeshData> mesh) {
    SetMeshFitted([&](int w, int h) { return scene_.SetMeshData(std::move(mesh), w, h); });
}

void View3D::SetMeshData(const MeshData* unowned) {
    SetMeshFitted([&](int w, int h) { return scene_.SetMeshData(unowned, w, h); });
}

void View3D::FitToFirstSize() {
    if (!fitWhenSized_) return;
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    if (!LaidOut(size)) return;
    fitWhenSized_ = false;
    DrawnBounds bounds;
    if (!scene_.ComputeDrawnBounds(bounds.min, bounds.max)) return;
    FitCamera(scene_.camera, bounds, [this](const float c[3]) { return scene_.ComputeDrawnRadius(c); }, size.width,
              size.height, scene_.fitClearance);
}

void View3D::ClearView() {
    StopResultTimers();
    scene_.ClearView();
}

void View3D::ClearResults() {
    StopResultTimers();
    if (scene_.ClearResults()) Refresh(false);
}

void View3D::BindTask(std::shared_ptr<TasksItem> task) {
    if (scene_.BindTask(std::move(task))) {
        StopResultTimers();
        Refresh(false);
    }
}

void View3D::RefreshGeometry() { scene_.RefreshGeometry(); }

void View3D::SetThickModel(std::shared_ptr<ThickModel> all, std::shared_ptr<ThickModel> highlighted) {
    if (scene_.SetThickModel(std::move(all), std::move(highlighted))) Refresh(false);
}

void View3D::ApplyThickDisplay() {
    if (scene_.ApplyThickDisplay()) Refresh(false);
}

void View3D::SetParameterPoints(std::vector<double> points) {
    scene_.parameterPoints = std::move(points);
    Refresh(false);
}

// ---- Camera -------------------------------------------------------------------

void View3D::AnimateCameraTo(const CameraState& to) {
    scene_.AnimateCameraTo(to, SteadyNanoseconds());
    cameraTimer_.Start(15);
}

void View3D::SetStandardView(int view) {
    if (const auto state = scene_.StandardViewState(view)) AnimateCameraTo(*state);
}

void View3D::OnCameraTimer(wxTimerEvent&) {
    if (!scene_.AdvanceCameraAnimation(SteadyNanoseconds())) cameraTimer_.Stop();
    Refresh(false);
}

// ---- Pick mode ----------------------------------------------------------------

void View3D::BeginPick(PickTarget target, bool removeMode, PickCallback onPick, PickEndCallback onPickEnd,
                       PickMethod method, double propagationAngle) {
    if (target == PickTarget::None) {
        EndPick();
        return;
    }
    scene_.BeginPick(target, removeMode, std::move(onPick), std::move(onPickEnd), method, propagationAngle);
    ResetPickState();
    const bool region = scene_.pickMethod == PickMethod::BoxSelect || scene_.pickMethod == PickMethod::CircleSelect;
    SetCursor(wxCursor(region ? wxCURSOR_CROSS : wxCURSOR_HAND));
    Refresh(false);
}

void View3D::SetPickHandler(PickSetFilter filter) {
    scene_.setFilter = std::move(filter);
    pick_.candidatesDirty = true;
    pick_.hoveredCandidate = -1;
}

void View3D::EndPick() {
    if (scene_.pickTarget == PickTarget::None) return;
    PickEndCallback ended = scene_.EndPick();
    ResetPickState();
    SetCursor(wxNullCursor);
    Refresh(false);
    if (ended) ended();
}

// ---- The project file -----------------------------------------------------------

void View3D::SaveFields(ProjectWriter& out) const { WriteView3DFields(out, scene_.MakeRecord()); }

bool View3D::LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) {
    if (!loading_) {
        staged_ = scene_.StagingRecord();
        loading_ = true;
    }
    if (header.id == kBoundTaskFieldId) {
        std::shared_ptr<TasksItem> task = scene_.task;
        if (!ReadBoundTaskField(in, header, project, Name(), task)) return false;
        scene_.task = std::move(task);
        return true;
    }
    if (!ReadView3DField(in, header, staged_, Name())) return false;
    if (header.id == 619 && scene_.SetDeformationShown(staged_.deformationShown)) Refresh(false);
    return true;
}

void View3D::OnLoadFieldsComplete(ProjectData&) {
    if (!loading_) staged_ = scene_.StagingRecord();
    loading_ = false;
    View3DRecord staged = std::move(staged_);
    staged_ = View3DRecord{};
    const int legacyIndex = staged.legacyFieldResultIndex;
    const bool named =
        !staged.fieldResultName.empty() || !staged.curve3DNames.empty() || !staged.meshResultNames.empty();
    scene_.ApplyLoadedRecord(std::move(staged), Name());
    Refresh(true);
    if (!scene_.task) return;
    // An older file selects its field result by index; newer ones by name.
    if (!named && legacyIndex >= 0) {
        if (auto field = FieldResultAtIndex(*scene_.task, legacyIndex, Name())) SetFieldResult(std::move(field));
    }
    if (named) ApplyAwaitingResults(scene_.task);
}

void View3D::ApplyAwaitingResults(std::shared_ptr<TasksItem> task) {
    AwaitedResults awaited = TakeAwaitedResults(scene_, task, Name());
    if (!awaited.taken) return;
    const float scale = scene_.deformationScale;
    if (awaited.field) SetFieldResult(std::move(awaited.field));
    for (const auto& curve : awaited.curves)
        AddCurve3DResult(curve->name, curve->points, curve->values, curve->polylineStarts, curve->polylineClosed,
                         curve->normals);
    for (auto& mesh : awaited.meshes) AddMeshResultEntry(std::move(mesh));
    UpdateDeformationAutoFit(scene_);
    scene_.deformationScale = scale;
    Refresh(true);
}

// ---- OpenGL objects -----------------------------------------------------------------

void View3D::ReleaseGLResources() {
    if (!glContext_) return;
    if (IsShown() && glContext_->SetCurrent(*this)) {
        if (backgroundTexture_) glDeleteTextures(1, &backgroundTexture_);
        backgroundTexture_ = 0;
        backgroundLoaded_ = false;
        if (fontTexture_) glDeleteTextures(1, &fontTexture_);
        ReleaseToolbarIcons();
        if (glUsable_) {
            programs_.Release();
            buffers_.Release(scene_.geometry);
            ReleaseMultisampleTarget();
            ReleasePickResources();
        }
    }
    // Whatever could not be released goes with the context.
    iconTextureDark_ = iconTextureLight_ = 0;
    iconsLoaded_ = false;
    programs_ = ShaderPrograms{};
    buffers_ = GeometryBuffers{};
    pick_.framebuffer = pick_.colourBuffer = pick_.depthBuffer = 0;
    pick_.faceTriangleBuffer = pick_.candidateIndexBuffer = 0;
    pick_.bufferWidth = pick_.bufferHeight = 0;
    pick_.pickPassValid = false;
    pick_.candidatesDirty = true;
    pick_.highlight.buffers = {};
    pick_.selection.buffers = {};
    pick_.highlight.dirty = pick_.selection.dirty = true;
    pick_.thickBuffers[0] = pick_.thickBuffers[1] = pick_.thickBuffers[2] = 0;
    pick_.thickUploadPending = true;
    scene_.geometry.buffersDirty = scene_.geometry.geometryDirty = true;
    fontTexture_ = 0;
    fontDpiScale_ = 0.0;
    backgroundTexture_ = multisampleFramebuffer_ = multisampleColourBuffer_ = multisampleDepthBuffer_ = 0;
    delete glContext_;
    glContext_ = nullptr;
    glUsable_ = false;
}

OverlayViewport View3D::GetClientSizeInOverlayUnits() const {
    const wxSize pixels = PixelClientSize();
    const double scale = GetDPIScaleFactor();
    return {0, 0, ToOverlayUnits(pixels.x, scale), ToOverlayUnits(pixels.y, scale)};
}

wxSize View3D::PixelClientSize() const {
    const wxSize logical = GetClientSize();
    const double content = GetContentScaleFactor();
    return {static_cast<int>(std::lround(logical.x * content)), static_cast<int>(std::lround(logical.y * content))};
}

wxPoint View3D::ToOverlay(const wxPoint& logical) const {
    const double content = GetContentScaleFactor(), scale = GetDPIScaleFactor();
    return {ToOverlayUnits(logical.x * content, scale), ToOverlayUnits(logical.y * content, scale)};
}

int View3D::ToolbarWidth() const {
    return 332 + (scene_.deformationShown ? 68 : 0) + (scene_.fieldResult ? 68 : 0);
}

// ---- 2D helpers --------------------------------------------------------------------------

void FillRect2D(float x, float y, float w, float h, float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

void StrokeRoundedRect2D(float x, float y, float w, float h, float radius, float r, float g, float b, float a) {
    constexpr float pi = 3.14159265358979323846f;
    const float centres[4][2] = {{x + radius, y + radius}, {x + w - radius, y + radius},
                                 {x + w - radius, y + h - radius}, {x + radius, y + h - radius}};
    const float starts[4] = {pi, 3.0f * pi / 2.0f, 0.0f, pi / 2.0f};
    glColor4f(r, g, b, a);
    glBegin(GL_LINE_LOOP);
    for (int corner = 0; corner < 4; ++corner)
        for (int j = 0; j <= 8; ++j) {
            const float angle = starts[corner] + static_cast<float>(j) * (pi / 2.0f) / 8.0f;
            glVertex2f(centres[corner][0] + std::cos(angle) * radius, centres[corner][1] + std::sin(angle) * radius);
        }
    glEnd();
}
