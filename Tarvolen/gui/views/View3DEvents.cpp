// The 3D view's frame and its input: the context and extension loader made on
// the first paint, the optional multisampled target, the background, the
// camera matrices and the fixed order of the passes of one frame; then the
// mouse, wheel and key handlers that move the camera, open the context menu
// and end a pick mode.
#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "views/BackgroundPictures.h"
#include "views/ResultDisplay.h"
#include "views/TextureLimit.h"
#include "views/Shading.h"
#include "views/View3D.h"

// ---- Painting ------------------------------------------------------------------------

void View3D::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);  // nothing is drawn through it; it validates the window
    // Without a context the window stays undrawn, and the next paint tries again.
    if (!MakeContextCurrent()) return;
    const wxSize pixels = PixelClientSize();
    // Output 0 is the window's own framebuffer; RenderToImage passes one that it makes itself.
    DrawFrame(pixels.x, pixels.y, 0);
    glFlush();
    SwapBuffers();
}

// Creates the context on the first call that finds the window on the screen; later calls just make
// it current. True means that a context is current, not that it is new enough: InitializeGL may
// still have cleared glUsable_, which callers have to check themselves.
bool View3D::MakeContextCurrent() {
    if (glContext_) return glContext_->SetCurrent(*this);
    if (!IsShownOnScreen()) return false;
    glContext_ = new wxGLContext(this);
    if (!glContext_->IsOK() || !glContext_->SetCurrent(*this)) {
        wxLogError("The 3D view '%s' could not make its OpenGL context.", wxString::FromUTF8(Name()));
        // The pointer is reset along with the deletion, because a non-null pointer counts as a
        // finished context at the top; this way the next call starts afresh.
        delete glContext_;
        glContext_ = nullptr;
        return false;
    }
    // Must follow SetCurrent, since the loader and the version query need a current context. It
    // runs once for each context.
    InitializeGL();
    return true;
}

void View3D::InitializeGL() {
    // Has to be set before glewInit, which reads it to load entry points that the driver does not
    // list as extensions.
    glewExperimental = GL_TRUE;
    const GLenum started = glewInit();
    // 4 is what a loader built for GLX reports on a context that is not GLX
    // (EGL); the entry points are loaded all the same.
    if (started != GLEW_OK && started != 4) {
        wxLogError("Failed to initialize GLEW: %s", reinterpret_cast<const char*>(glewGetErrorString(started)));
        glUsable_ = false;
        return;
    }
    // With glewExperimental the loader's version flag says only that the
    // entry points exist; the context's own version must be 3.2 too.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!GLEW_VERSION_3_2 || !GlVersionAtLeast(version, 3, 2)) {
        wxLogError("OpenGL 3.2 or newer is required for mesh rendering (driver reports %s)",
                   version ? version : "no version");
        glUsable_ = false;
        return;
    }
    // When this stays false, DrawFrame still runs its fixed-function passes but leaves out the
    // framebuffer calls and the highlights, and RenderToImage gives an empty image.
    glUsable_ = true;
    programs_.Build();
}

// Draws one whole frame into the given framebuffer. The width and height are pixels, which the
// viewport and the framebuffers need; w and h are the same size in overlay units, which the passes
// work in.
void View3D::DrawFrame(int width, int height, GLuint output) {
    const double scale = GetDPIScaleFactor();
    const int w = ToOverlayUnits(width, scale), h = ToOverlayUnits(height, scale);

    // Asked at each frame until the loader reports that it is done; a solid background leaves the
    // picture unloaded.
    if (!backgroundLoaded_ && !scene_.bgUseSolid) LoadBackgroundTexture();
    // glUsable_ is tested first because the framebuffer functions may not be loaded without it. On
    // success the multisampled target is already bound; otherwise the output is bound here, since
    // another framebuffer may still be bound from earlier work.
    const bool msaa = glUsable_ && PrepareMultisampleTarget(width, height);
    if (glUsable_ && !msaa) glBindFramebuffer(GL_FRAMEBUFFER, output);
    glViewport(0, 0, width, height);

    // This colour remains visible wherever no picture is drawn over it, for instance while the
    // picture is not loaded.
    const std::uint8_t* clear = scene_.bgUseSolid ? scene_.bgColour : scene_.themeBackground;
    glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!scene_.bgUseSolid) DrawBackground(w, h);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    if (msaa)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);

    // Comes after the background, which uses a projection of its own, and before the passes, which
    // read matrices_ to project points into the window.
    SetupMatrices(w, h);
    // The frame's order: the text lines under the mesh; the result entries,
    // origin axes, highlights, preview, edit handles, parameter points and
    // model overlays over it; then the selection region, the toolbar and the
    // orientation cube over everything.
    DrawTextLines(w, h);
    DrawMesh();
    DrawResultOverlays(w, h);
    if (scene_.display.showOriginAxes) DrawOriginAxes(w, h);
    if (glUsable_) DrawHighlights();
    DrawOperationPreview();
    DrawEditHandles();
    DrawParameterPoints();
    DrawModelOverlays();
    DrawSceneLabelsOver(w, h);
    DrawSelectionCircle(w, h);
    DrawSelectionBox(w, h);
    DrawToolbar(w, h);
    DrawOrientationCube(w, h);

    if (msaa) {
        // A blit obeys the scissor test, so a rectangle left behind by a pass would cut off part
        // of the frame.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output);
        // Resolves the samples into the output. Source and target have the same size, as OpenGL
        // demands for a multisampled source, and the colours alone are copied because nothing is
        // drawn afterwards.
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, output);
    }
}

// Returns true with the multisampled target bound and fitting the size, or false with no target
// kept, in which case DrawFrame draws straight into its output. A target that still fits is
// reused, so the storage is made anew just when the size or the number of samples changes.
bool View3D::PrepareMultisampleTarget(int width, int height) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // The smaller of the driver's limit and the setting counts: a limit of 8 and a setting of 4
    // give 4. Fewer than 2 samples would smooth nothing.
    const int samples = std::min(static_cast<int>(most), scene_.antialiasSamples);
    if (samples < 2 || multisampleFailed_ || width < 1 || height < 1) {
        ReleaseMultisampleTarget();
        return false;
    }
    if (!multisampleFramebuffer_) {
        glGenFramebuffers(1, &multisampleFramebuffer_);
    } else if (width == multisampleWidth_ && height == multisampleHeight_ && samples == multisampleSamples_) {
        glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
        return true;
    }
    if (!multisampleColourBuffer_) glGenRenderbuffers(1, &multisampleColourBuffer_);
    if (!multisampleDepthBuffer_) glGenRenderbuffers(1, &multisampleDepthBuffer_);
    // Storage given to an existing renderbuffer replaces the old one, so a resize keeps the names.
    // Both buffers need the same number of samples, otherwise the framebuffer is incomplete.
    glBindRenderbuffer(GL_RENDERBUFFER, multisampleColourBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, multisampleDepthBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampleColourBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, multisampleDepthBuffer_);
    multisampleWidth_ = width;
    multisampleHeight_ = height;
    multisampleSamples_ = samples;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    // The failure is remembered, so that later frames do not build and drop the same target again.
    // The flag is set after the release, and the check at the top then refuses at once.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ReleaseMultisampleTarget();
    multisampleFailed_ = true;
    return false;
}

// May be called repeatedly: names that are 0 are skipped, and all are set to 0 afterwards. The
// sizes are cleared as well, so that no later request can match a target that is gone.
void View3D::ReleaseMultisampleTarget() {
    if (multisampleFramebuffer_) glDeleteFramebuffers(1, &multisampleFramebuffer_);
    if (multisampleColourBuffer_) glDeleteRenderbuffers(1, &multisampleColourBuffer_);
    if (multisampleDepthBuffer_) glDeleteRenderbuffers(1, &multisampleDepthBuffer_);
    multisampleFramebuffer_ = multisampleColourBuffer_ = multisampleDepthBuffer_ = 0;
    multisampleWidth_ = multisampleHeight_ = multisampleSamples_ = 0;
}

// Ends in one of three states: no picture yet, to be tried again; a picture refused, marked as
// loaded but with size 0; or a texture ready to draw. DrawBackground tells them apart by the flag,
// the texture and the size.
void View3D::LoadBackgroundTexture() {
    const wxImage* picture = BackgroundPicture(scene_.darkTheme);
    if (!picture) {
        backgroundLoaded_ = false;  // tried again at the next paint
        return;
    }
    // The driver's largest texture: a larger picture is scaled down to it, and
    // without a known limit nothing is uploaded (the theme colour stays).
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const auto size = TextureUploadSize(picture->GetWidth(), picture->GetHeight(), maxTextureSize);
    if (!size) {
        if (!backgroundRefusalLogged_)
            wxLogWarning("The background picture (%d x %d) cannot be used: the graphics driver reports a largest "
                         "texture of %d.", picture->GetWidth(), picture->GetHeight(), static_cast<int>(maxTextureSize));
        backgroundRefusalLogged_ = true;
        backgroundLoaded_ = true;  // the theme colour stays; not tried at every paint
        // A texture from an earlier picture may still exist; the zero size is what keeps
        // DrawBackground from showing it.
        backgroundWidth_ = backgroundHeight_ = 0;
        return;
    }
    wxImage scaled;
    if (size->first != picture->GetWidth() || size->second != picture->GetHeight())
        scaled = picture->Scale(size->first, size->second, wxIMAGE_QUALITY_HIGH);
    // Without scaling, scaled stays an empty image that is not OK, and the picture itself is
    // uploaded without a copy.
    const wxImage& upload = scaled.IsOk() ? scaled : *picture;
    backgroundWidth_ = upload.GetWidth();
    backgroundHeight_ = upload.GetHeight();
    // The cast comes first so that the product is computed in std::size_t and cannot overflow an
    // int. wxImage holds three bytes for each pixel, and the fourth is filled in below as full
    // opacity.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(backgroundWidth_) * backgroundHeight_ * 4);
    const unsigned char* rgb = upload.GetData();
    for (std::size_t p = 0, n = rgba.size() / 4; p < n; ++p) {
        rgba[4 * p] = rgb[3 * p];
        rgba[4 * p + 1] = rgb[3 * p + 1];
        rgba[4 * p + 2] = rgb[3 * p + 2];
        rgba[4 * p + 3] = 255;
    }
    // A reload replaces the texture; without this the old one would stay in the driver's memory.
    if (backgroundTexture_) glDeleteTextures(1, &backgroundTexture_);
    glGenTextures(1, &backgroundTexture_);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeating, OpenGL's default, would blend the opposite edge into the border pixels under
    // linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, backgroundWidth_, backgroundHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    backgroundLoaded_ = true;
}

void View3D::DrawBackground(int w, int h) {
    if (!backgroundLoaded_ || !backgroundTexture_ || backgroundWidth_ <= 0 || backgroundHeight_ <= 0 || h <= 0) return;
    // Fill the window keeping the picture's proportions, cropping equally on
    // both sides of the direction in which it is too long.
    const double a = static_cast<double>(backgroundWidth_) / backgroundHeight_;
    const double v = static_cast<double>(w) / h;
    double s0 = 0.0, s1 = 1.0, t0 = 0.0, t1 = 1.0;
    // a and v are width over height of the picture and the window. A picture of 1600 x 900 in a
    // square window gives v / a = 0.5625, so s runs from 0.21875 to 0.78125. A square picture in a
    // window twice as wide as high shows t from 0.25 to 0.75.
    if (a > v) {
        s0 = (1.0 - v / a) / 2.0;
        s1 = s0 + v / a;
    } else {
        t0 = (1.0 - a / v) / 2.0;
        t1 = t0 + a / v;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    // The quad must leave the cleared depth buffer as it is, so that the whole scene can be drawn
    // in front of it.
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture_);
    // By default OpenGL multiplies the texture by the current colour, so white shows the picture
    // unchanged.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);  // the picture's first row at the top of the window
    glTexCoord2d(s0, t1);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2d(s1, t1);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2d(s1, t0);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2d(s0, t0);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Keeps the matrices in matrices_ besides loading them, because later passes multiply them with
// the scene's transformation and project label points on their own. The mode is left at
// GL_MODELVIEW.
void View3D::SetupMatrices(int w, int h) {
    matrices_ = scene_.Matrices(w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrices_.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(matrices_.modelView.data());
}

// The points come as one flat list of x, y and z. They are drawn as a connected line in the
// scene's space with a round dot on each, and fewer than three numbers make no point.
void View3D::DrawParameterPoints() {
    const std::vector<double>& points = scene_.parameterPoints;
    if (points.size() < 3) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    // Relies on the matrix mode being GL_MODELVIEW, as SetupMatrices and the passes before leave
    // it.
    glPushMatrix();
    const Matrix4 model = SceneModelView(matrices_.modelView, scene_.camera);
    glLoadMatrixf(model.data());
    glDisable(GL_LIGHTING);
    // The line and its dots stay visible through the model.
    glDisable(GL_DEPTH_TEST);
    glColor3f(0.1f, 0.8f, 0.9f);
    glLineWidth(scene_.lineElementSize + 1.0f);
    glBegin(GL_LINE_STRIP);
    // The test with i + 2 leaves out an incomplete last point: 7 numbers give 2 points.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) glVertex3d(points[i], points[i + 1], points[i + 2]);
    glEnd();
    glEnable(GL_POINT_SMOOTH);
    glPointSize(scene_.nodeSize + 2.0f);
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) glVertex3d(points[i], points[i + 1], points[i + 2]);
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

// Draws the same frame as the window into a framebuffer of its own and copies it out. The caller
// gets an image that is not OK when the size is empty, the context cannot be used or the
// framebuffer is incomplete. glUsable_ is tested after MakeContextCurrent, since that call may be
// the one that sets it.
wxImage View3D::RenderToImage(int width, int height) {
    if (width < 1 || height < 1 || !MakeContextCurrent() || !glUsable_) return wxImage();
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // This framebuffer has a single sample, because glReadPixels cannot read a multisampled one.
    // Smoothing still takes effect, as DrawFrame resolves its own target into this one.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    wxImage image;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        DrawFrame(width, height, framebuffer);
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The image is not cleared, since the loop below writes all of its bytes.
        image.Create(width, height, false);
        unsigned char* rgb = image.GetData();
        for (int y = 0; y < height; ++y)  // OpenGL's rows run bottom up
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                        rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4 + c];
    }
    // Reached after a failure as well, so the three objects are freed on both paths.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    return image;
}

// ---- Input ---------------------------------------------------------------------------------

void View3D::OnSize(wxSizeEvent& event) {
    FitToFirstSize();
    Refresh(false);
    event.Skip();
}

void View3D::OnWindowDestroy(wxWindowDestroyEvent& event) {
    // Destroy events of child windows travel up to their parents, so the check keeps the resources
    // until this window itself goes.
    if (event.GetEventObject() == this) ReleaseGLResources();
    event.Skip();
}

// A press is offered in a fixed order: toolbar, open popups, orientation cube, edit handles, pick
// mode and at last a camera drag. Whoever takes it returns, so that no drag begins under a
// control.
void View3D::OnMouseDown(wxMouseEvent& event) {
    SetFocus();
    // A running animation would go on moving the camera against the drag.
    if (cameraTimer_.IsRunning()) {
        cameraTimer_.Stop();
        scene_.StopCameraAnimation();
    }
    const wxPoint p = ToOverlay(event.GetPosition());
    const OverlayViewport size = GetClientSizeInOverlayUnits();

    if (event.LeftDown()) {
        if (HandleToolbarPress(p, ClientToScreen(event.GetPosition()))) return;
        // An open toggle popup takes a press on a toggle; a press elsewhere
        // closes it and goes on.
        for (bool elementKinds : {false, true}) {
            bool& open = elementKinds ? elementKindPopupOpen_ : displayPopupOpen_;
            if (!open) continue;
            const int toggle = PopupToggleAt(p.x, p.y, size.width, ToolbarWidth(), elementKinds);
            if (toggle >= 0) {
                DisplayFlags& d = scene_.display;
                // The order in each row has to match the toggle numbers that PopupToggleAt gives;
                // number 3 of the first row is the thick display. The bool picks the row.
                bool* const flags[2][4] = {{&d.showEdges, &d.showFaces, &d.showNodes, &d.showThick},
                                           {&d.showVertexElements, &d.showLineElements, &d.showSurfaceElements,
                                            &d.showVolumeElements}};
                *flags[elementKinds][toggle] = !*flags[elementKinds][toggle];
                // The thick display needs further work beyond its flag; for the other toggles a
                // repaint is enough.
                if (!elementKinds && toggle == 3) ApplyThickDisplay();
                Refresh(false);
                return;
            }
            open = false;
            (elementKinds ? hoveredElementKindToggle_ : hoveredDisplayToggle_) = -1;
            Refresh(false);
        }
        // Built from the same size and rotation as the cube in DrawOrientationCube, so the hit
        // areas lie where the parts are drawn.
        const int item = OrientationCube(size.width, size.height, scene_.camera.rotation).HitTest(p.x, p.y);
        if (item >= 0) {
            SetStandardView(item);
            return;
        }
        if (EditHandlesMouseDown(p.x, p.y)) return;
    }
    const bool picking = scene_.pickTarget != PickTarget::None;
    // With the left button held too, the press is not taken as a request for the context menu.
    const bool rightOnly = event.RightIsDown() && !event.LeftIsDown();
    if (rightOnly && !picking) {
        // Just a candidate for the menu: a drag also starts below, and OnMouseMove withdraws the
        // candidate once the pointer has moved too far.
        rightPressPending_ = true;
        rightPressPosition_ = p;
    }
    if (picking) {
        // In a pick mode the right button ends the picking and the left one selects, by a region
        // or by a click. The return keeps the camera still meanwhile.
        if (event.RightIsDown()) {
            EndPick();
        } else if (event.LeftDown()) {
            if (scene_.pickMethod == PickMethod::BoxSelect || scene_.pickMethod == PickMethod::CircleSelect)
                StartRegionSelect(p.x, p.y);
            else
                OnPickClick(p.x, p.y);
        }
        return;
    }
    dragging_ = true;
    lastMousePosition_ = p;
    // Captured so that the moves and the release arrive even outside the window. A second button
    // pressed during a drag must not capture again, as captures are counted and would need as many
    // releases.
    if (!HasCapture()) CaptureMouse();
}

void View3D::OnMouseMove(wxMouseEvent& event) {
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    // The toolbar answers also on an empty view.
    if (!dragging_ && UpdateToolbarHover(ToOverlay(event.GetPosition()))) Refresh(false);
    if (!scene_.meshData || !scene_.meshData->library || !glContext_ || size.width <= 0 || size.height <= 0) return;
    const wxPoint p = ToOverlay(event.GetPosition());
    // A move of 3 units still counts as a click, one of 4 in either direction as a drag. Coming
    // back to the starting point does not bring the menu back.
    if (rightPressPending_ && (std::abs(p.x - rightPressPosition_.x) > 3 || std::abs(p.y - rightPressPosition_.y) > 3))
        rightPressPending_ = false;

    const int cubeItem =
        dragging_ ? -1 : OrientationCube(size.width, size.height, scene_.camera.rotation).HitTest(p.x, p.y);
    const int displayToggle =
        displayPopupOpen_ ? PopupToggleAt(p.x, p.y, size.width, ToolbarWidth(), false) : -1;
    const int kindToggle = elementKindPopupOpen_ ? PopupToggleAt(p.x, p.y, size.width, ToolbarWidth(), true) : -1;
    // Called outside the condition below, whose short circuit could otherwise skip it and leave
    // its hover state out of date. The repaint then follows a change and not each move.
    const bool overlayHoverChanged = UpdateOverlayHover(p);
    if (overlayHoverChanged || cubeItem != hoveredCubeItem_ || displayToggle != hoveredDisplayToggle_ ||
        kindToggle != hoveredElementKindToggle_) {
        hoveredCubeItem_ = cubeItem;
        hoveredDisplayToggle_ = displayToggle;
        hoveredElementKindToggle_ = kindToggle;
        Refresh(false);
    }

    // Without a camera drag, the move goes to the edit handles, then to a region being drawn, then
    // to the hover of the picking methods, which work without a button held.
    if (!dragging_) {
        if (EditHandlesMouseMove(p.x, p.y, event.Dragging())) return;
        if (pick_.regionDragging) {
            MoveRegionSelect(p.x, p.y);
            return;
        }
        const PickMethod method = scene_.pickMethod;
        if (scene_.pickTarget != PickTarget::None && !event.Dragging() &&
            (method == PickMethod::ByPicking || method == PickMethod::FacePropagation))
            UpdatePickHover(p.x, p.y);
    }

    if (dragging_ && event.Dragging()) {
        // The right button is asked first, so holding both pans. The last position is renewed each
        // time, so each call gets the step since the previous move.
        if (event.RightIsDown())
            scene_.Pan(lastMousePosition_.x, lastMousePosition_.y, p.x, p.y, size.width, size.height);
        else if (event.LeftIsDown())
            scene_.Rotate(lastMousePosition_.x, lastMousePosition_.y, p.x, p.y, size.width, size.height);
        lastMousePosition_ = p;
        Refresh(false);
    }
}

// The release goes to whatever the press began: edit handles first, then overlay buttons, a
// selection region and the camera drag. The context menu comes last.
void View3D::OnMouseUp(wxMouseEvent& event) {
    const wxPoint p = ToOverlay(event.GetPosition());
    if (EditHandlesMouseUp()) return;
    // Close marks and playback buttons act on the release, as buttons do; a
    // drag that the press began ends with it.
    if (event.LeftUp() && HandleOverlayRelease(p)) {
        dragging_ = pick_.regionDragging = false;
        if (HasCapture()) ReleaseMouse();
        return;
    }
    if (pick_.regionDragging && event.LeftUp()) {
        EndRegionSelect(p.x, p.y);
        return;
    }
    if (dragging_) {
        dragging_ = false;
        if (HasCapture()) ReleaseMouse();
    }
    // Opened after the drag has ended and the capture is given back, because the menu waits for
    // the user's choice before this call returns.
    if (event.RightUp() && rightPressPending_) {
        rightPressPending_ = false;
        ShowContextMenu(p.x, p.y);
    }
}

// The system has already taken the capture, so it must not be released here; just the state that a
// button release would have ended is reset.
void View3D::OnCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    pick_.regionDragging = false;
    EditHandlesMouseUp();
}

void View3D::OnMiddleDown(wxMouseEvent& event) {
    if (scene_.geometry.vertexPositions.empty() || !glContext_) return;
    const wxPoint p = ToOverlay(event.GetPosition());
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    // Repaints only if the camera was really moved to a new centre.
    if (scene_.RecentreOn(p.x, p.y, size.width, size.height)) Refresh(true);
}

void View3D::OnMouseWheel(wxMouseEvent& event) {
    // While the right button is held the view may be panning, and a zoom in between would disturb
    // that.
    if (event.RightIsDown()) return;
    // Over the case line of a bound task's results the wheel steps cases: the
    // case bar with several cases, the "Case: " label with one.
    if (scene_.task) {
        const wxPoint p = ToOverlay(event.GetPosition());
        // Two or more labels mean that the bar is shown and its rectangle counts; otherwise it is
        // the text of the case label.
        const bool several = GetShownResultSpread(scene_).labels.size() >= 2;
        const OverlayRect& line = several ? playbackBarRect_ : caseLabelBlock_.textRect;
        if (line.Contains(p.x, p.y)) {
            StepCase(event.GetWheelRotation() > 0 ? -1 : 1);
            return;
        }
    }
    scene_.ZoomStep(event.GetWheelRotation());
    Refresh(true);
}

void View3D::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        EndPick();
        // Escape ends here, while other keys are skipped on to the default handling.
        return;
    }
    event.Skip();
}

// Takes overlay units. They are turned into pixels and then divided by the content scale, because
// wxWidgets places the popup in its own window coordinates, which can differ from pixels on some
// platforms.
void View3D::ShowContextMenu(int x, int y) {
    wxMenu menu;
    menu.AppendCheckItem(kOriginAxesMenuId, "Origin Axes", "Axes through the origin with a ruler of round values");
    menu.Check(kOriginAxesMenuId, scene_.display.showOriginAxes);
    const double content = GetContentScaleFactor(), scale = GetDPIScaleFactor();
    const wxPoint at(static_cast<int>(std::lround(FromOverlayUnits(x, scale) / content)),
                     static_cast<int>(std::lround(FromOverlayUnits(y, scale) / content)));
    // A menu closed without a choice gives another id, so the setting stays as it is.
    if (ChooseFromMenu(menu, at) == kOriginAxesMenuId) {
        scene_.display.showOriginAxes = !scene_.display.showOriginAxes;
        Refresh(true);
    }
}

// Waits until the menu is closed and returns the chosen item's id, or wxID_NONE if there was no
// choice.
int View3D::ChooseFromMenu(wxMenu& menu, const wxPoint& at) { return GetPopupMenuSelectionFromUser(menu, at); }
