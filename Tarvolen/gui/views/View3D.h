// The OpenGL document view: one window that draws the project's mesh (or the
// mesh a shown result carries) with the camera, display flags and clipping of
// its window-free state (View3DScene), and turns mouse and keys into camera
// moves. It is a child of any window, shows the project mesh it is given, and
// stores itself in the project file as a BaseView.
//
// Drawing needs OpenGL 3.2 (compatibility profile, GLSL 150) for the mesh;
// the context is made on the first paint. When the extension loader fails or
// the driver is older, that is logged once, the mesh passes and everything
// that needs newer entry points (buffers, frame buffer objects, programs) are
// never called, and the view draws only its background and overlays.
//
// Everything runs on the GUI thread. The buffers are rebuilt only when the
// mesh or the shown result changes; a camera move redraws from the buffers
// the graphics card already holds.
#pragma once

#include <GL/glew.h>

#include <functional>
#include <memory>

#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "views/BaseView.h"
#include "views/GeometryBuffers.h"
#include "views/GlyphAtlas.h"
#include "views/ResultOverlay.h"
#include "views/ThickBuilder.h"
#include "views/View3DScene.h"
#include "views/View3DPick.h"
#include "views/View3DShader.h"

class wxMenu;
class wxPopupTransientWindow;

// Settings the application gives its 3D views.
struct View3DSettings {
    float nodeSize = 3.0f;
    float lineElementSize = 2.0f;
    int antialiasSamples = 0;
    double thickJoinAngle = 45.0;
    int stressAtNodes = 0;
    bool bgUseSolid = false;
    wxColour bgColour{30, 30, 30};
};

// The client size in overlay units, as a viewport: {0, 0, width, height}.
struct OverlayViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

class View3D : public BaseView, public wxGLCanvas {
public:
    static constexpr int kAnimationTimerId = 14001;
    static constexpr int kPlaybackTimerId = 14002;
    static constexpr int kCameraTimerId = 14003;
    static constexpr int kOriginAxesMenuId = 14101;

    // A 3D view under parent showing mesh (may be null: then nothing is drawn
    // until SetMeshData). Not owned: the caller keeps it alive; the main
    // frame gives its views shares of the project's document instead.
    View3D(wxWindow* parent, const wxString& name, const MeshData* mesh);
    ~View3D() override;

    // ---- BaseView --------------------------------------------------------------
    void SaveFields(ProjectWriter& out) const override;
    bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) override;
    void OnLoadFieldsComplete(ProjectData& project) override;
    // Binds the results the view awaits by name (from its project record, or
    // saved before its task ran) once `task`, its bound task, has results;
    // called after loading and after every run of the task.
    void ApplyAwaitingResults(std::shared_ptr<TasksItem> task);

    // ---- What is shown -----------------------------------------------------------
    void SetDarkTheme(bool dark);
    void SetBackground(bool useSolid, const wxColour& colour);
    // Takes the application's settings; rebuilds or refreshes the geometry
    // where a changed value needs it, and repaints.
    void ApplySettings(const View3DSettings& settings);
    // The mesh the view draws: a share it holds (the project's document,
    // ProjectData::ViewMesh), or one the caller keeps alive.
    void SetMeshData(std::shared_ptr<const MeshData> mesh);
    void SetMeshData(const MeshData* unowned);
    void ClearView();
    void ClearResults();
    void BindTask(std::shared_ptr<TasksItem> task);
    // Called after the user closed the view's results (the close mark of its
    // task title): the view has dropped its task and results by then.
    std::function<void()> onResultsClosed;
    void RefreshGeometry();
    void SetThickModel(std::shared_ptr<ThickModel> all, std::shared_ptr<ThickModel> highlighted);
    void ApplyThickDisplay();
    // The point list drawn as a polyline (x, y, z per point).
    void SetParameterPoints(std::vector<double> points);

    // ---- Results (View3DResults.cpp) ------------------------------------------------
    // Shows a field and binds a mesh; a field that cannot be drawn is refused
    // with a warning and the view keeps what it showed.
    void LoadFieldResult(std::shared_ptr<FieldResult> result, std::shared_ptr<const MeshData> mesh);
    // Shows a field on the current mesh; an empty pointer removes it, and a
    // field that cannot be drawn is refused with a warning (none is shown).
    void SetFieldResult(std::shared_ptr<FieldResult> result);
    void SetAnimating(bool on);
    void SetPlaying(bool on);
    void StepCase(int delta);
    // 3D curve and mesh result entries (View3DEntries.cpp), by name; a
    // damaged result is refused with a warning.
    void AddCurve3DResult(const std::string& name, const std::vector<float>& points, const std::vector<float>& values,
                          const std::vector<std::int32_t>& segmentStarts, const std::vector<std::int32_t>& closedFlags,
                          const std::vector<float>& directions);
    void RenameCurve3DEntry(const std::string& from, const std::string& to);
    void RemoveCurve3DEntry(const std::string& name);
    // After a run: curves take the new results by name; when the run made
    // results, an entry it did not make is labelled " (not in the last run)".
    void RefreshCurve3DEntries(const std::vector<std::shared_ptr<Curve3DResult>>& results, bool runMadeResults = true);
    void AddMeshResultEntry(std::shared_ptr<MeshResult> result);
    void RemoveMeshResultEntry(const std::string& name);
    // After a run: each mesh result entry takes the first non-empty result of
    // its name (a damaged one is refused with a warning and the entry keeps
    // what it showed); entries whose name the run no longer has stay, labelled
    // " (not in the last run)" when the run made results.
    void RefreshMeshResultEntries(const std::vector<std::shared_ptr<MeshResult>>& results, bool runMadeResults = true);
    // Shows the bound task's deformation of that name (the first one when it
    // has none of that name), drawn on the mesh of its run.
    void ShowDeformation(const std::string& name);

    // The toolbar's panels (View3DPopups.cpp), opened below a screen point:
    // colour range, clipping planes, deformation scale (none without an
    // active deformation). They close when the user clicks outside them.
    wxPopupTransientWindow* OpenColourRangePopup(const wxPoint& screen);
    wxPopupTransientWindow* OpenClippingPopup(const wxPoint& screen);
    wxPopupTransientWindow* OpenDeformationPopup(const wxPoint& screen);
    // The fixed text lines as last drawn (View3DText.cpp); their hit
    // rectangles are in overlay units, y down.
    const OverlayTextBlock& TaskTitleBlock() const { return taskTitleBlock_; }
    const OverlayTextBlock& DeformationBlock() const { return deformationBlock_; }
    const OverlayTextBlock& FieldBlock() const { return fieldBlock_; }
    const OverlayRect& PlaybackButtonRect(int i) const { return playbackButtonRects_[i]; }
    // The case bar of a result with several cases (empty otherwise).
    const OverlayRect& CaseBarRect() const { return playbackBarRect_; }
    const GlyphAtlas& Glyphs() const { return atlas_; }

    // ---- Camera -------------------------------------------------------------------
    void AnimateCameraTo(const CameraState& to);
    void SetStandardView(int view);
    // Animates the camera to frame what is drawn (rotation kept); with nothing
    // drawn resets zoom and pan at once (View3DToolbar.cpp).
    void FitView();

    // ---- Toolbar overlay (View3DToolbar.cpp) ------------------------------------------
    // The button under a point in overlay units (y down), -1 for none.
    int ToolbarButtonAt(const wxPoint& overlay) const;
    // Runs the action of the button under the point (screen: where popups
    // open); false when no button is there.
    bool HandleToolbarPress(const wxPoint& overlay, const wxPoint& screen);
    bool TogglePopupOpen(bool elementKinds) const;
    int HoveredToolbarButton() const { return hoveredToolbarButton_; }
    // Whether the toolbar is drawn and answers the mouse (on by default; the
    // window tests of what lies under it turn it off).
    void ShowToolbar(bool shown);

    // ---- Pick mode ------------------------------------------------------------------
    void BeginPick(PickTarget target, bool removeMode, PickCallback onPick, PickEndCallback onPickEnd,
                   PickMethod method, double propagationAngle);
    void SetPickHandler(PickSetFilter filter);
    void EndPick();
    bool IsPickTargetHidden() const { return scene_.IsPickTargetHidden(); }

    // ---- Highlights, picking and edit handles (View3DPick.cpp, View3DHandles.cpp) ----
    // What the trees select: entities of a base kind (1 vertices, 2 lines, 3
    // surface, 4 volume elements; 5 the faces) drawn orange; kind 0 clears.
    void SetHighlight(int kind, std::vector<std::int32_t> ids, std::vector<PickedEntity> faces = {});
    // Empties the selection highlight (hover, region) and the tooltip.
    void ClearSelection();
    // Adds entities to the selection highlight (a kind as for SetHighlight).
    void HighlightEntities(int kind, const std::vector<std::int32_t>& ids, const std::vector<PickedEntity>& faces);
    // Replaces the edit handles and their drag callback (see EditHandles.h);
    // an empty list removes them.
    void SetEditHandles(std::vector<EditHandleView> handles, EditHandleDragCallback onDrag);
    // The markers of the selected model item (replaced whole; empty clears).
    void SetModelOverlays(ModelOverlays overlays);
    // The preview of the selected mesh operation: its set's points before and
    // after it (x, y, z per point) and the set's edges as index pairs (none:
    // the points alone). Replaced whole; empty lists clear it.
    void SetOperationPreview(std::vector<double> before, std::vector<double> after, std::vector<std::int32_t> edges);
    const View3DPickState& Picking() const { return pick_; }

    // ---- OpenGL --------------------------------------------------------------------
    // Deletes the view's OpenGL objects and its context (on the window's
    // destruction; again harmlessly in the destructor).
    void ReleaseGLResources();
    // Whether the context exists and offers what the mesh passes need.
    bool MeshRenderingAvailable() const { return glContext_ && glUsable_; }
    OverlayViewport GetClientSizeInOverlayUnits() const;
    // Draws one frame of width x height pixels into an off-screen buffer and
    // returns it (for tests and pictures); an invalid image when the view has
    // no usable context (it must be shown once to get one).
    wxImage RenderToImage(int width, int height);
    // What was sent to the graphics card since the buffers were made.
    const GeometryBuffers::Uploads& BufferUploads() const { return buffers_.Sent(); }
    // How many thick geometries were built apart, and published (for tests).
    std::int64_t ThickBuildsApart() const { return thickBuilder_ ? thickBuilder_->Finished() : 0; }
    std::int64_t ThickGeometriesPublished() const { return thickPublished_; }

    // The window-free state; the window repaints after changes made through it
    // only when told (Refresh).
    View3DScene& Scene() { return scene_; }
    const View3DScene& Scene() const { return scene_; }

protected:
    // Shows the menu at a window position (pixels) and returns the chosen
    // id, wxID_NONE when none; tests replace it.
    virtual int ChooseFromMenu(wxMenu& menu, const wxPoint& at);

private:
    // ---- Painting (View3DEvents.cpp) --------------------------------------------
    void OnPaint(wxPaintEvent& event);
    // Makes the context current, creating it (with the extension loader, the
    // version check and the programs) the first time; false when it cannot.
    bool MakeContextCurrent();
    void InitializeGL();
    // One frame of width x height pixels, finished in framebuffer `output`.
    void DrawFrame(int width, int height, GLuint output);
    bool PrepareMultisampleTarget(int width, int height);
    void ReleaseMultisampleTarget();
    void LoadBackgroundTexture();
    void DrawBackground(int w, int h);
    void SetupMatrices(int w, int h);
    void DrawParameterPoints();
    // ---- Mesh pass (View3DMesh.cpp) ------------------------------------------------
    void DrawMesh();
    // ---- Picking and highlights (View3DPick.cpp) ------------------------------------
    bool ComputePickView(PickView& view);
    bool UpdatePickBuffer(PickView& view);
    void PreparePickCandidates();
    void DrawPickPass(const PickView& view);
    std::int32_t ReadPickId(int x, int y);
    void ResetPickState();
    void UpdatePickHover(int x, int y);
    void OnPickClick(int x, int y);
    void UpdateHoverHighlight();
    void HighlightSetInSelection(std::int32_t setId);
    const NamedSet* FindPickSet(std::int32_t setId) const;
    void StartRegionSelect(int x, int y);
    void MoveRegionSelect(int x, int y);
    void EndRegionSelect(int x, int y);
    PickResult ComputeRegionSelection();
    void OnMouseLeave(wxMouseEvent& event);
    void OnPopupMenuHighlight(wxMenuEvent& event);
    void RebuildHighlight(bool refresh = true);
    void DrawHighlights();
    void DrawThickHighlight();
    void ReleasePickResources();
    void ShowPickTooltip(const std::string& text);
    // ---- Edit handles (View3DHandles.cpp) ---------------------------------------------
    bool GetHandleProjection(HandleProjection& out);
    bool ApplyHandleEffect(const EditHandleController::Effect& effect);
    bool EditHandlesMouseDown(int x, int y);
    bool EditHandlesMouseMove(int x, int y, bool dragging);
    bool EditHandlesMouseUp();
    void DrawEditHandles();
    void DrawModelOverlays();
    void DrawOperationPreview();
    // ---- Orientation cube (View3DCube.cpp) -----------------------------------------
    void DrawOrientationCube(int w, int h);
    // Axes through the origin with rulers, in a window w x h overlay units
    // (View3DAxes.cpp).
    void DrawOriginAxes(int width, int height);
    // ---- Input (View3DEvents.cpp) --------------------------------------------------
    void OnSize(wxSizeEvent& event);
    void OnWindowDestroy(wxWindowDestroyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnCameraTimer(wxTimerEvent& event);
    void ShowContextMenu(int x, int y);
    // An event's position in overlay units.
    wxPoint ToOverlay(const wxPoint& logical) const;
    // The client size in pixels of the drawable (logical size times the
    // content scale).
    wxSize PixelClientSize() const;
    int ToolbarWidth() const;

    View3DScene scene_;
    View3DPickState pick_;

    // OpenGL.
    wxGLContext* glContext_ = nullptr;  // owned
    bool glUsable_ = false;             // extension loader started and OpenGL 3.2 offered
    ShaderPrograms programs_;
    GeometryBuffers buffers_;
    ViewMatrices matrices_;
    GLuint backgroundTexture_ = 0;
    int backgroundWidth_ = 0, backgroundHeight_ = 0;
    bool backgroundLoaded_ = false;
    bool backgroundRefusalLogged_ = false;  // a picture over the texture limit was reported
    GLuint multisampleFramebuffer_ = 0, multisampleColourBuffer_ = 0, multisampleDepthBuffer_ = 0;
    int multisampleWidth_ = 0, multisampleHeight_ = 0, multisampleSamples_ = 0;
    bool multisampleFailed_ = false;

    // Mouse.
    bool dragging_ = false;
    wxPoint lastMousePosition_{0, 0};
    bool rightPressPending_ = false;
    wxPoint rightPressPosition_{0, 0};
    int hoveredCubeItem_ = -1;
    // The toolbar's two toggle popups (opened from the toolbar).
    bool displayPopupOpen_ = false, elementKindPopupOpen_ = false;
    int hoveredDisplayToggle_ = -1, hoveredElementKindToggle_ = -1;
    // The toolbar: hovered button and the icon atlas (View3DToolbar.cpp).
    int hoveredToolbarButton_ = -1;
    bool toolbarShown_ = true;
    // A mesh came while the view had no size of its own yet (a new view
    // before its first layout): its first real size fits the camera.
    bool fitWhenSized_ = false;
    void SetMeshFitted(const std::function<bool(int width, int height)>& setMesh);
    void FitToFirstSize();
    GLuint iconTextureDark_ = 0, iconTextureLight_ = 0;
    bool iconsLoaded_ = false;
    void LoadToolbarIcons();
    void ReleaseToolbarIcons();
    void DrawToolbar(int w, int h);
    void DrawTogglePopup(bool elementKinds, int toolbarLeft, int w, int h);
    void DrawButtonFrame(float x, float y, float size, bool active, bool hovered);
    void DrawIconQuad(int icon, float x, float y, float alpha, float size);
    bool ToolbarButtonActive(int id) const;
    bool UpdateToolbarHover(const wxPoint& overlay);
    // The translucent circle of a circle selection drag (overlay units).
    void DrawSelectionCircle(int w, int h);

    // Loading: the record being read, applied when its last field is in.
    View3DRecord staged_;
    bool loading_ = false;

    wxTimer cameraTimer_;

    // Results (View3DResults.cpp).
    void BindResultEvents();
    void OnAnimationTimer(wxTimerEvent& event);
    void OnPlaybackTimer(wxTimerEvent& event);
    void StopResultTimers();
    wxTimer animationTimer_, playbackTimer_;
    std::int64_t lastAnimationTickNs_ = 0;

    // Texts and colour bars (View3DText.cpp).
    void BuildFontAtlas();
    void EmitTextQuads(const std::string& text, float x, float y, bool snap);
    void DrawText(const std::string& text, float x, float y);
    void DrawTextScaled(const std::string& text, float x, float y, float k, float r, float g, float b, float a);
    void DrawLabel(OverlayTextBlock& block);
    // The task title, case bar, deformation line and field legend, drawn
    // before the mesh (which covers them where both lie).
    void DrawTextLines(int w, int h);
    // The entries and their labels, after the mesh.
    void DrawResultOverlays(int w, int h);
    // The model overlays' labels and the grabbed handle's value, over all.
    void DrawSceneLabelsOver(int w, int h);
    // The rectangle of a box selection drag (overlay units).
    void DrawSelectionBox(int w, int h);
    void DrawTaskTitle();
    void DrawCaseBar();
    void DrawDeformationInfo();
    void DrawLegendAndColorbar();
    void DrawColorbar(float x, float y, float width, float height, int intervals, float minimum, float maximum);
    void DrawPlaybackButton(int index, const std::string& text, bool active);
    // The entries' passes in the scene's space (w x h overlay units), then
    // their labels and colour bars in the overlay frame (View3DEntries.cpp).
    void DrawResultEntries(int w, int h);
    void DrawResultEntryLabels();
    void DrawSceneLabels(int w, int h);
    // A left release on a close or case-bar button (overlay units, y down):
    // runs it and returns true.
    bool HandleOverlayRelease(const wxPoint& p);
    // Marks the close or case-bar button under the mouse; true when that changed.
    bool UpdateOverlayHover(const wxPoint& p);
    GlyphAtlas atlas_;
    GLuint fontTexture_ = 0;
    double fontDpiScale_ = 0.0;
    OverlayTextBlock taskTitleBlock_, caseLabelBlock_, deformationBlock_, fieldBlock_;
    OverlayRect playbackBarRect_;
    OverlayRect playbackButtonRects_[6];
    int hoveredPlaybackButton_ = -1;
    float casePen_ = 0.0f;
    int overlayWidth_ = 0, overlayHeight_ = 0;
    // Where the fixed text lines are measured from (y up): the window's top,
    // or below the toolbar when the title or case line would reach it.
    int linesTop_ = 0;
    static constexpr int kLinesToolbarGap = 8;     // kept between the lines and the toolbar
    static constexpr int kLinesBelowToolbar = 64;  // how far the lines move down then

    // Large thick geometry is built apart and published here (last, so that
    // it goes first: its worker ends before the view does).
    void TakeThickGeometry(std::uint64_t request, ThickGeometry&& built);
    std::int64_t thickPublished_ = 0;
    std::unique_ptr<ThickBuilder> thickBuilder_;
};

// Immediate-mode helpers of the overlays, in the current 2D projection.
void FillRect2D(float x, float y, float w, float h, float r, float g, float b, float a);
// Points (x, y, z triples) when indices is empty, else a line per complete
// index pair, in immediate mode with the current colour, size and width.
void DrawPreviewPrimitives(const std::vector<std::int32_t>& indices, const std::vector<double>& points);
void StrokeRoundedRect2D(float x, float y, float w, float h, float radius, float r, float g, float b, float a);
