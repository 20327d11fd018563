// The 3D view's toolbar overlay: the row of icon buttons at the top centre,
// the two toggle popups under their buttons, and fit view.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <wx/image.h>
#include <wx/mstream.h>

#include "views/Toolbar.h"
#include "views/ToolbarIconData.h"
#include "views/View3D.h"

namespace {

// The atlas is a grid of 8 by 8 cells. An icon of 48 with an inset of 6 on both sides spans 60,
// the step between the toggles of a popup.
constexpr int kIconSize = 48, kIconInset = 6, kAtlasCells = 8;

// The flags the toggles of a popup invert, and their icons.
bool* PopupFlag(DisplayFlags& d, bool elementKinds, int toggle) {
    // The pointers lead into the caller's d, so a write through the result changes that object,
    // and the result is valid only as long as d is. toggle must be 0 to 3; nothing checks it.
    bool* const flags[2][4] = {{&d.showEdges, &d.showFaces, &d.showNodes, &d.showThick},
                               {&d.showVertexElements, &d.showLineElements, &d.showSurfaceElements,
                                &d.showVolumeElements}};
    return flags[elementKinds ? 1 : 0][toggle];
}
// Atlas cells by popup and toggle. Rows and columns must keep the order of the table in PopupFlag,
// or an icon would show the state of another flag.
constexpr int kPopupIcons[2][4] = {{0, 1, 2, 14}, {11, 3, 4, 5}};

}  // namespace

// Needs a current GL context. Each early return leaves iconsLoaded_ false, which is what makes
// DrawToolbar call this again.
void View3D::LoadToolbarIcons() {
    // wxImage decodes only formats with a registered handler. The lookup keeps a second one from
    // being added on a retry; wxImage owns the handler and deletes it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(kToolbarIconsPng, sizeof kToolbarIconsPng);
    wxImage image;
    {
        wxLogNull quiet;  // a failed decode is tried again at the next paint
        if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) return;
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    // An image with alpha keeps its colours. One without becomes white, with its brightness as
    // alpha, so a black background turns transparent.
    for (std::size_t p = 0, n = static_cast<std::size_t>(w) * h; p < n; ++p) {
        if (alpha) {
            std::copy(rgb + 3 * p, rgb + 3 * p + 3, &rgba[4 * p]);
            rgba[4 * p + 3] = alpha[p];
        } else {
            rgba[4 * p] = rgba[4 * p + 1] = rgba[4 * p + 2] = 255;
            // The weights add up to 256, so the shift by 8 keeps the result within a byte: white
            // gives 256 * 255 >> 8 = 255, pure red 77 * 255 >> 8 = 76.
            rgba[4 * p + 3] = static_cast<unsigned char>((77 * rgb[3 * p] + 150 * rgb[3 * p + 1] + 29 * rgb[3 * p + 2]) >> 8);
        }
    }
    for (GLuint* texture : {&iconTextureDark_, &iconTextureLight_}) {
        if (*texture) glDeleteTextures(1, texture);
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Linear filtering at the rim of the atlas would otherwise blend in texels from the
        // opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The image's top row is uploaded first and so lies at t = 0; DrawIconQuad depends on
        // this.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    iconsLoaded_ = true;
}

// Needs the GL context that owns the textures. Clearing the names makes a second call harmless,
// and clearing iconsLoaded_ lets the next paint load the icons again.
void View3D::ReleaseToolbarIcons() {
    for (GLuint* texture : {&iconTextureDark_, &iconTextureLight_})
        if (*texture) glDeleteTextures(1, texture);
    iconTextureDark_ = iconTextureLight_ = 0;
    iconsLoaded_ = false;
}

// The state is read from the popups and the scene at each call, so there is no copy to keep in
// step. Fit view is a plain action and falls to the default.
bool View3D::ToolbarButtonActive(int id) const {
    switch (id) {
        case kToolbarDisplayPopup: return displayPopupOpen_;
        case kToolbarElementKindPopup: return elementKindPopupOpen_;
        case kToolbarProjection: return scene_.camera.perspective;
        case kToolbarDeformation: return scene_.deformationScale > 0.0f;
        case kToolbarColourRange: return scene_.colourRangeMode != 0;
        case kToolbarClipping: return ClippingActive(scene_.clipMinFraction, scene_.clipMaxFraction);
        default: return false;
    }
}

// Active wins over hovered: 0.8 opacity against 0.35. Line width and smoothing are set to 1 and
// off afterwards, not to what they were before; DrawToolbar's attribute push covers the caller's
// values.
void View3D::DrawButtonFrame(float x, float y, float size, bool active, bool hovered) {
    if (!active && !hovered) return;
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineWidth(1.5f);
    const float c = scene_.darkTheme ? 1.0f : 0.0f;
    // The inset of 1.5 keeps the whole stroke, 0.75 to either side of its path, inside the button.
    StrokeRoundedRect2D(x + 1.5f, y + 1.5f, size - 3.0f, size - 3.0f, 5.0f, c, c, c, active ? 0.8f : 0.35f);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
}

// The caller must have bound the atlas and enabled texturing. The quad is tinted white, so only
// alpha changes the icon's look.
void View3D::DrawIconQuad(int icon, float x, float y, float alpha, float size) {
    const float cell = 1.0f / kAtlasCells;
    // Cells count along the rows from the top left: icon 14 is column 6 of row 1, so s0 = 0.75 and
    // t0 = 0.125.
    const float s0 = (icon % kAtlasCells) * cell, t0 = (icon / kAtlasCells) * cell;
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glBegin(GL_QUADS);
    // The lower corners take the larger t, because y runs up in the toolbar's projection while t
    // runs down the image. Swapping them would turn the icons upside down.
    glTexCoord2f(s0, t0 + cell);
    glVertex2f(x, y);
    glTexCoord2f(s0 + cell, t0 + cell);
    glVertex2f(x + size, y);
    glTexCoord2f(s0 + cell, t0);
    glVertex2f(x + size, y + size);
    glTexCoord2f(s0, t0);
    glVertex2f(x, y + size);
    glEnd();
}

// Runs inside DrawToolbar and uses its projection and blending. buttonLeft is the left edge of the
// first toolbar button; the element kind popup is placed from one pitch further right. Texturing
// is off again on return.
void View3D::DrawTogglePopup(bool elementKinds, int buttonLeft, int w, int h) {
    const int left = PopupLeftUnder(buttonLeft + (elementKinds ? kToolbarPitch : 0), w);
    // With y running up from the bottom, this edge lies 138 below the top of the view: h = 600
    // gives 462.
    const float bottom = static_cast<float>(h - 138);
    const float g = scene_.darkTheme ? 0.1f : 0.9f;
    glDisable(GL_TEXTURE_2D);
    FillRect2D(static_cast<float>(left), bottom, kPopupWidth, kToolbarButtonSize, g, g, g, 0.3f);
    const int hovered = elementKinds ? hoveredElementKindToggle_ : hoveredDisplayToggle_;
    // Frames and icons take separate passes, since frames are drawn without texturing and icons
    // with it. One switch then serves all four toggles.
    for (int i = 0; i < 4; ++i)
        DrawButtonFrame(static_cast<float>(left + 60 * i), bottom, kToolbarButtonSize,
                        *PopupFlag(scene_.display, elementKinds, i), i == hovered);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, scene_.darkTheme ? iconTextureDark_ : iconTextureLight_);
    for (int i = 0; i < 4; ++i) {
        const bool active = *PopupFlag(scene_.display, elementKinds, i);
        DrawIconQuad(kPopupIcons[elementKinds ? 1 : 0][i], static_cast<float>(left + 60 * i + kIconInset),
                     bottom + kIconInset, active ? 1.0f : i == hovered ? 0.8f : 0.35f, kIconSize);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Popups and hover marks are reset so that nothing stale appears when the toolbar returns. An
// unchanged state returns first, which leaves an open popup alone.
void View3D::ShowToolbar(bool shown) {
    if (shown == toolbarShown_) return;
    toolbarShown_ = shown;
    scene_.fitClearance = shown ? kToolbarClearance : 0;
    displayPopupOpen_ = elementKindPopupOpen_ = false;
    hoveredToolbarButton_ = hoveredDisplayToggle_ = hoveredElementKindToggle_ = -1;
    Refresh(false);
}

void View3D::DrawToolbar(int w, int h) {
    if (!toolbarShown_) return;
    // Textures can only be made with a usable context, so loading waits for a paint. While it
    // fails, the scene is simply drawn without a toolbar.
    if (!iconsLoaded_ && glUsable_) LoadToolbarIcons();
    if (!iconsLoaded_ || !iconTextureDark_) return;
    // Everything changed below, including the texture binding, is covered by these bits, so the
    // scene's own drawing finds its state as it left it.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT |
                 GL_TEXTURE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const float g = scene_.darkTheme ? 0.1f : 0.9f;
    const float bottom = static_cast<float>(h - kToolbarBottom);
    // ToolbarButtonAt passes the same width and the same two conditions to the hit test. Change
    // both together, or presses will miss the buttons drawn.
    const auto buttons = ToolbarButtons(w, scene_.deformationShown, scene_.fieldResult != nullptr);
    // The first edge is rounded down and the others keep their distance from it: edges at 100.5
    // and 170.5 are drawn at 100 and 170, so the spacing stays even.
    const int firstLeft = static_cast<int>(std::floor(buttons.front().left));
    auto drawButtons = [&](std::size_t from, std::size_t to) {
        glDisable(GL_TEXTURE_2D);
        for (std::size_t i = from; i < to; ++i) {
            const float x = static_cast<float>(firstLeft) + static_cast<float>(buttons[i].left - buttons.front().left);
            FillRect2D(x, bottom, kToolbarButtonSize, kToolbarButtonSize, g, g, g, 0.3f);
            DrawButtonFrame(x, bottom, kToolbarButtonSize, ToolbarButtonActive(buttons[i].id),
                            buttons[i].id == hoveredToolbarButton_);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, scene_.darkTheme ? iconTextureDark_ : iconTextureLight_);
        for (std::size_t i = from; i < to; ++i) {
            const float x = static_cast<float>(firstLeft) + static_cast<float>(buttons[i].left - buttons.front().left);
            const bool active = ToolbarButtonActive(buttons[i].id);
            DrawIconQuad(buttons[i].icon, x + kIconInset, bottom + kIconInset,
                         active ? 1.0f : buttons[i].id == hoveredToolbarButton_ ? 0.8f : 0.45f, kIconSize);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    };
    // The popups are drawn between the two groups, so later buttons paint over a popup where they
    // overlap. The list must hold at least four buttons, as the first group is indexed without a
    // check.
    drawButtons(0, 4);
    if (displayPopupOpen_) DrawTogglePopup(false, firstLeft, w, h);
    if (elementKindPopupOpen_) DrawTogglePopup(true, firstLeft, w, h);
    drawButtons(4, buttons.size());

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The matrix mode is not among the pushed attributes, so it is set by hand.
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

int View3D::ToolbarButtonAt(const wxPoint& p) const {
    if (!toolbarShown_) return -1;
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    return HitTestToolbar(p.x, p.y, size.width, scene_.deformationShown, scene_.fieldResult != nullptr);
}

// True means the press was used up by a button. The popup states are saved before both are closed,
// so a second press on the same popup button closes it for good.
bool View3D::HandleToolbarPress(const wxPoint& p, const wxPoint& screen) {
    const int id = ToolbarButtonAt(p);
    if (id < 0) return false;
    const bool wasDisplay = displayPopupOpen_, wasKinds = elementKindPopupOpen_;
    // A press on any button lands outside the open popup and closes it; the
    // popup buttons then open theirs unless it was open.
    displayPopupOpen_ = elementKindPopupOpen_ = false;
    hoveredDisplayToggle_ = hoveredElementKindToggle_ = -1;
    switch (id) {
        case kToolbarDisplayPopup: displayPopupOpen_ = !wasDisplay; break;
        case kToolbarElementKindPopup: elementKindPopupOpen_ = !wasKinds; break;
        case kToolbarProjection: scene_.camera.perspective = !scene_.camera.perspective; break;
        case kToolbarFitView: FitView(); break;
        case kToolbarDeformation: OpenDeformationPopup(screen); break;
        case kToolbarColourRange: OpenColourRangePopup(screen); break;
        case kToolbarClipping: OpenClippingPopup(screen); break;
        default: break;
    }
    Refresh(false);
    return true;
}

// Reports only whether the hovered button changed; the repaint is left to the caller.
bool View3D::UpdateToolbarHover(const wxPoint& p) {
    const int id = ToolbarButtonAt(p);
    if (id == hoveredToolbarButton_) return false;
    hoveredToolbarButton_ = id;
    return true;
}

void View3D::FitView() {
    // The model framed below the toolbar while it is shown.
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    // Without a resulting state there is no camera to move to, and the view is only repainted.
    const auto state = FitSceneView(scene_, size.width, size.height, toolbarShown_ ? kToolbarClearance : 0);
    if (state)
        AnimateCameraTo(*state);
    else
        Refresh(false);
}

namespace {

// Drawing in window pixels (y down, as a drag's points) over the scene,
// blended and without depth; the state before is restored at the end.
struct RegionOverlay {
    // The swapped bottom and top, h and 0, make y run down. Each push here has its pop in the
    // destructor, so an instance must live until its drawing is done.
    RegionOverlay(int w, int h) {
        glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    ~RegionOverlay() {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
    }
    // A copy would pop the matrix and attribute stacks a second time.
    RegionOverlay(const RegionOverlay&) = delete;
    RegionOverlay& operator=(const RegionOverlay&) = delete;
};

}  // namespace

void View3D::DrawSelectionCircle(int w, int h) {
    const PickRegion& r = pick_.regionDrag;
    if (!pick_.regionDragging || !r.circle) return;
    constexpr double pi = 3.14159265358979323846;
    // The drag starts at the centre and ends on the rim: from (100, 100) to (130, 140) the radius
    // is 50.
    const double radius = std::hypot(r.bx - r.ax, r.by - r.ay);
    const RegionOverlay overlay(w, h);
    glColor4f(0.3f, 0.5f, 0.9f, 0.15f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(r.ax, r.ay);
    // The fan needs its first rim point again at i = 64 to close; the line loop below closes
    // itself and stops at 63.
    for (int i = 0; i <= 64; ++i)
        glVertex2d(r.ax + radius * std::cos(i * 2.0 * pi / 64), r.ay + radius * std::sin(i * 2.0 * pi / 64));
    glEnd();
    glLineWidth(1.0f);
    glColor4f(0.2f, 0.4f, 0.8f, 0.8f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 64; ++i)
        glVertex2d(r.ax + radius * std::cos(i * 2.0 * pi / 64), r.ay + radius * std::sin(i * 2.0 * pi / 64));
    glEnd();
}

void View3D::DrawSelectionBox(int w, int h) {
    const PickRegion& r = pick_.regionDrag;
    if (!pick_.regionDragging || r.circle) return;
    // The two points are opposite corners, and the drag may run in either direction.
    const float x0 = static_cast<float>(r.ax), y0 = static_cast<float>(r.ay);
    const float x1 = static_cast<float>(r.bx), y1 = static_cast<float>(r.by);
    const RegionOverlay overlay(w, h);
    glColor4f(0.3f, 0.5f, 0.9f, 0.15f);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    glLineWidth(1.0f);
    glColor4f(0.2f, 0.4f, 0.8f, 0.8f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

bool View3D::TogglePopupOpen(bool elementKinds) const {
    return elementKinds ? elementKindPopupOpen_ : displayPopupOpen_;
}
