// The 3D view's texts and colour bars, drawn straight into its frame in
// immediate mode from one alpha texture (the glyph atlas of GlyphAtlas.h):
// the task, case, deformation and field lines in the upper left corner, the
// case bar's buttons, the field's colour bar, and presses on their buttons.
// What the lines say and where they go is decided in ResultOverlay.h.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "views/ResultDisplay.h"
#include "views/Shading.h"
#include "views/View3D.h"

namespace L = OverlayLayout;

namespace {

// Saves and replaces the matrices and state for drawing in overlay units
// (0..w, 0..h, y up); restores them when it goes.
class OverlayFrame {
public:
    // After this, one unit is one overlay unit with the origin at the lower left. The caller's
    // matrices are kept on the GL stacks, so anything drawn inside must leave pushes and pops
    // balanced.
    OverlayFrame(int w, int h) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Covers the blending, enable flags, current colour, line width and texture binding that
        // the text and rectangle drawing changes. The matrix mode is not among them, so the frame
        // leaves it at GL_MODELVIEW when it ends.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_TEXTURE_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    ~OverlayFrame() {
        glPopAttrib();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    // A copy would pop the matrix and attribute stacks a second time.
    OverlayFrame(const OverlayFrame&) = delete;
    OverlayFrame& operator=(const OverlayFrame&) = delete;
};

}  // namespace

// Runs with each frame but returns at once while the atlas fits the window's DPI scale. When that
// changes, say from 1.0 to 1.5, the glyphs are baked again into the same texture name. The scale
// is stored last, so a failed bake is tried again on the next frame.
void View3D::BuildFontAtlas() {
    const double scale = GetDPIScaleFactor();
    if (atlas_.Ready() && fontTexture_ && scale == fontDpiScale_) return;
    if (!atlas_.Bake(scale)) return;
    if (!fontTexture_) glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The bitmap has one byte per texel and no padding between rows; the default alignment of 4
    // would skew it whenever the width is no multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlas_.Size(), atlas_.Size(), 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas_.Bitmap().data());
    glBindTexture(GL_TEXTURE_2D, 0);
    fontDpiScale_ = scale;
}

// The caller must have bound the atlas texture and set the colour. The larger t goes with the
// lower edge, because the bitmap's rows run downwards while y points up here. The callback runs
// between glBegin and glEnd, so it may issue vertex data but no state changes.
void View3D::EmitTextQuads(const std::string& text, float x, float y, bool snap) {
    glBegin(GL_QUADS);
    atlas_.EmitQuads(text, x, y, snap, [](float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
        glTexCoord2f(s0, t1);
        glVertex2f(x0, y0);
        glTexCoord2f(s1, t1);
        glVertex2f(x1, y0);
        glTexCoord2f(s1, t0);
        glVertex2f(x1, y1);
        glTexCoord2f(s0, t0);
        glVertex2f(x0, y1);
    });
    glEnd();
}

// Draws nothing until the atlas and its texture exist. It leaves blending on and the colour
// changed, relying on the surrounding OverlayFrame to restore them.
void View3D::DrawText(const std::string& text, float x, float y) {
    if (!atlas_.Ready() || !fontTexture_ || text.empty()) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // The texture holds alpha alone, so modulating takes the colour from glColor and the glyph's
    // shape from the texture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float c = scene_.darkTheme ? 1.0f : 0.0f;
    glColor4f(c, c, c, 0.95f);
    EmitTextQuads(text, x, y, true);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Unlike DrawText it saves the state it changes, so it does not depend on an OverlayFrame.
void View3D::DrawTextScaled(const std::string& text, float x, float y, float k, float r, float g, float b, float a) {
    if (!atlas_.Ready() || !fontTexture_ || text.empty()) return;
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Translating before scaling keeps the text's start at (x, y): with k = 2, a glyph 10 units
    // along lands at x + 20. Snapping is off, since positions before the scaling say nothing about
    // whole pixels.
    glTranslatef(x, y, 0.0f);
    glScalef(k, k, 1.0f);
    EmitTextQuads(text, 0.0f, 0.0f, false);
    glPopMatrix();
    glPopAttrib();
}

// Draws a line with its optional box and close button and records where they can be hit. The
// block's position has y up, but both rectangles are stored with y down, as HandleOverlayRelease
// and UpdateOverlayHover receive the mouse. The flip uses overlayHeight_, which DrawTextLines
// sets, so that must have run for the current size.
void View3D::DrawLabel(OverlayTextBlock& block) {
    if (!atlas_.Ready() || block.text.empty()) return;
    const int h = overlayHeight_;
    const std::string shown = block.text + block.suffix;
    const float tw = atlas_.TextWidth(shown);
    // The 36 units make room for the close button, which starts 10 units after the text.
    // DrawTextLines adds the same 36 when it measures the title, so change both together.
    const float total = block.onClose ? tw + 36.0f : tw;
    if (block.boxed) {
        const float g = scene_.darkTheme ? 0.1f : 0.95f;
        FillRect2D(block.x - 4.0f, block.y - 3.0f, total + 8.0f, L::kLineHeight + 6.0f, g, g, g, 0.55f);
    }
    DrawText(shown, static_cast<float>(block.x), block.y + 5.0f);
    // With h = 600, y = 500 and a line height of 20, the rectangle would start at 600 - 520 = 80
    // from the top.
    block.textRect = {block.x, h - (block.y + L::kLineHeight), static_cast<int>(std::ceil(total)), L::kLineHeight};
    // Cleared first, so a label that has lost its close action keeps no hit area from an earlier
    // frame.
    block.closeRect = {};
    if (!block.onClose) return;
    const float bx = block.x + tw + 10.0f, by = block.y - 2.0f;
    if (block.closeHovered)
        FillRect2D(bx, by, L::kCloseSize, L::kCloseSize, 0.85f, 0.25f, 0.25f, 0.45f);
    else if (scene_.darkTheme)
        FillRect2D(bx, by, L::kCloseSize, L::kCloseSize, 0.15f, 0.15f, 0.15f, 0.1f);
    else
        FillRect2D(bx, by, L::kCloseSize, L::kCloseSize, 0.85f, 0.85f, 0.85f, 0.1f);
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 0.25f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(bx + 0.5f, by + 0.5f);
    glVertex2f(bx + L::kCloseSize - 0.5f, by + 0.5f);
    glVertex2f(bx + L::kCloseSize - 0.5f, by + L::kCloseSize - 0.5f);
    glVertex2f(bx + 0.5f, by + L::kCloseSize - 0.5f);
    glEnd();
    DrawText("x", bx + (L::kCloseSize - atlas_.TextWidth("x")) / 2.0f, by + 7.0f);
    block.closeRect = {static_cast<int>(bx), h - static_cast<int>(by + L::kCloseSize), L::kCloseSize, L::kCloseSize};
}

// Sets the size and the line origin that the drawing methods below read, so it comes before them
// in a frame. The atlas is built before the toolbar test because that test measures text.
void View3D::DrawTextLines(int w, int h) {
    if (w <= 0 || h <= 0) return;
    overlayWidth_ = w;
    overlayHeight_ = h;
    PrepareColourRange(scene_);  // also where the mesh pass does not run
    BuildFontAtlas();
    // The title and case lines share the height of the toolbar at the top
    // centre: when either would reach it, all the lines move below it.
    linesTop_ = h;
    if (toolbarShown_ && scene_.task && atlas_.Ready()) {
        // The toolbar is centred: in a view 1000 wide, a toolbar of 400 starts at 300.
        const int toolbarLeft = (w - ToolbarWidth()) / 2;
        const std::string title = TaskTitleText(scene_);
        const float titleRight = title.empty() ? 0.0f : L::kLeft + atlas_.TextWidth(title) + 36.0f + 4.0f;
        // The case bar is not drawn yet, so these are the rectangles of the previous frame, and a
        // change in its width moves the lines one frame later. DrawCaseBar empties the form it
        // does not use, so the larger right edge belongs to the one shown.
        const int caseRight = std::max(playbackBarRect_.x + playbackBarRect_.width,
                                       caseLabelBlock_.textRect.x + caseLabelBlock_.textRect.width);
        if (titleRight + kLinesToolbarGap > toolbarLeft || caseRight + kLinesToolbarGap > toolbarLeft)
            linesTop_ = h - kLinesBelowToolbar;
    }
    // Without depth testing, so without depth writes: the mesh drawn next
    // covers them where both lie.
    OverlayFrame frame(w, h);
    DrawTaskTitle();
    DrawCaseBar();
    DrawDeformationInfo();
    DrawLegendAndColorbar();
}

void View3D::DrawResultOverlays(int w, int h) {
    if (w <= 0 || h <= 0) return;
    // Drawn outside the frame, with the matrices the caller has set; just the labels need overlay
    // units.
    DrawResultEntries(w, h);
    OverlayFrame frame(w, h);
    DrawResultEntryLabels();
}

void View3D::DrawSceneLabelsOver(int w, int h) {
    if (w <= 0 || h <= 0) return;
    OverlayFrame frame(w, h);
    DrawSceneLabels(w, h);
}

void View3D::DrawTaskTitle() {
    taskTitleBlock_.text = TaskTitleText(scene_);
    // Emptied before the early return, so a title that is gone cannot be clicked.
    taskTitleBlock_.textRect = taskTitleBlock_.closeRect = {};
    if (taskTitleBlock_.text.empty()) return;
    taskTitleBlock_.x = L::kLeft;
    taskTitleBlock_.y = linesTop_ - L::kTaskLineTop;
    // CallAfter puts the work off until the mouse handler has returned, since HandleOverlayRelease
    // holds pointers into the result entries. The timers stop first so that no later tick advances
    // a task that is gone, and the callback comes last, when the scene is already cleared.
    taskTitleBlock_.onClose = [this] {
        CallAfter([this] {
            StopResultTimers();
            scene_.task.reset();
            scene_.ClearResults();
            scene_.RefreshGeometry();
            Refresh(false);
            if (onResultsClosed) onResultsClosed();
        });
    };
    DrawLabel(taskTitleBlock_);
}

void View3D::DrawDeformationInfo() {
    deformationBlock_.text = DeformationInfoText(scene_);
    deformationBlock_.textRect = deformationBlock_.closeRect = {};
    if (deformationBlock_.text.empty()) return;
    deformationBlock_.x = L::kLeft;
    deformationBlock_.y = linesTop_ - L::kDeformationLineTop;
    // Removes the action of an earlier frame; without it the line is drawn with no close button.
    // The button is offered just while a deformation is both shown and available, and it hides the
    // deformation but keeps the task.
    deformationBlock_.onClose = nullptr;
    if (scene_.deformationShown && DeformationAvailable(scene_))
        deformationBlock_.onClose = [this] {
            CallAfter([this] {
                scene_.deformationShown = false;
                scene_.RefreshGeometry();
                Refresh(false);
            });
        };
    DrawLabel(deformationBlock_);
}

void View3D::DrawLegendAndColorbar() {
    fieldBlock_.text = FieldLineText(scene_);
    fieldBlock_.textRect = fieldBlock_.closeRect = {};
    if (fieldBlock_.text.empty()) return;
    fieldBlock_.x = L::kLeft;
    fieldBlock_.y = linesTop_ - L::kFieldLineTop;
    // A null result takes the field away through the same path that shows one, warning and repaint
    // included.
    fieldBlock_.onClose = [this] { CallAfter([this] { SetFieldResult(nullptr); }); };
    DrawLabel(fieldBlock_);
    if (!scene_.fieldResult) return;  // only the name of a field the task no longer holds
    float lo = 0.0f, hi = 1.0f;
    GetColourRange(scene_, lo, hi);
    // The layout measures the bar's top downwards from linesTop_, while DrawColorbar wants the
    // lower edge, hence the height is subtracted as well.
    DrawColorbar(L::kLeft, linesTop_ - L::kColourbarTop - L::kColourbarHeight, L::kColourbarWidth,
                 L::kColourbarHeight, L::kColourbarIntervals, lo, hi);
}

void View3D::DrawColorbar(float x, float y, float bw, float bh, int n, float minimum, float maximum) {
    if (overlayWidth_ <= 0 || overlayHeight_ <= 0) return;
    // The bar is drawn opaque, so its colours match those of the field and do not mix with the
    // background.
    glDisable(GL_BLEND);
    glBegin(GL_QUAD_STRIP);
    // 65 pairs of points make 64 bands, with the minimum at the bottom: i = 32 gives v = 0.5, the
    // colour at half height.
    for (int i = 0; i <= 64; ++i) {
        const float v = i / 64.0f;
        const Rgb c = Jet(v);
        glColor3f(c.r, c.g, c.b);
        glVertex2f(x, y + v * bh);
        glVertex2f(x + bw, y + v * bh);
    }
    glEnd();
    const float t = scene_.darkTheme ? 1.0f : 0.0f;
    glColor3f(t, t, t);
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + bw, y);
    glVertex2f(x + bw, y + bh);
    glVertex2f(x, y + bh);
    glEnd();
    const std::vector<ColourbarTick> ticks = ColourbarTicks(bh, n, minimum, maximum);
    glBegin(GL_LINES);
    for (const ColourbarTick& tick : ticks) {
        glVertex2f(x + bw, y + tick.offset);
        glVertex2f(x + bw + 5.0f, y + tick.offset);
    }
    glEnd();
    // A separate loop, because DrawText opens its own glBegin and changes texture state, neither
    // of which is allowed between glBegin and glEnd.
    for (const ColourbarTick& tick : ticks) DrawText(tick.label, x + bw + 8.0f, y + tick.offset - 8.5f);
    glEnable(GL_BLEND);
}

// Shows one of three forms: a plain label for a single case, six buttons and a label for time
// steps, or a label between two arrows for other lists. casePen_ is the running x position that
// each button and text moves on.
void View3D::DrawCaseBar() {
    const ResultCaseList cases = GetShownResultSpread(scene_);
    const int n = static_cast<int>(cases.labels.size());
    // Clearing the hit areas before anything can return early keeps buttons that are not drawn
    // from being pressed.
    playbackBarRect_ = {};
    for (OverlayRect& r : playbackButtonRects_) r = {};
    caseLabelBlock_.textRect = {};
    if (!scene_.task || n == 0) return;
    // A case the last run did not make stays the view's choice (its label
    // says so; the last case is drawn) until the user steps to another.
    const float t = static_cast<float>(linesTop_ - L::kCaseLineTop);
    const std::string label = CaseLabel(scene_);
    if (n == 1) {
        caseLabelBlock_.text = "Case: " + label;
        caseLabelBlock_.x = L::kLeft;
        caseLabelBlock_.y = static_cast<int>(t);
        DrawLabel(caseLabelBlock_);
        return;
    }
    if (!atlas_.Ready()) return;
    DrawText("Case: ", L::kLeft, t + 5.0f);
    casePen_ = L::kLeft + atlas_.TextWidth("Case: ");
    const std::vector<std::string> buttons = CaseBarButtons(cases.kind, scene_.playing, scene_.playbackSpeed);
    if (cases.kind == ResultCaseList::TimeSteps) {
        // The index ties a button to its action in the switch of HandleOverlayRelease, so the
        // order of the texts and the cases must agree. Button 2 is play and is lit while playing.
        for (int i = 0; i < 6; ++i) DrawPlaybackButton(i, buttons[static_cast<std::size_t>(i)], i == 2 && scene_.playing);
        DrawText(label, casePen_, t + 5.0f);
        casePen_ += atlas_.TextWidth(label);
    } else {
        // Uses indices 1 and 3, the single steps of the time bar, so presses need no separate
        // handling; the other four rectangles stay empty.
        DrawPlaybackButton(1, "<", false);
        DrawText(label, casePen_, t + 5.0f);
        casePen_ += atlas_.TextWidth(label) + 3.0f;
        DrawPlaybackButton(3, ">", false);
    }
    playbackBarRect_ = {L::kLeft, overlayHeight_ - static_cast<int>(t + L::kLineHeight),
                        static_cast<int>(casePen_ - L::kLeft), L::kLineHeight};
}

void View3D::DrawPlaybackButton(int index, const std::string& text, bool active) {
    const float t = static_cast<float>(linesTop_ - L::kCaseLineTop);
    const float width = atlas_.TextWidth(text);
    // A text 30 wide gets a button of 38, while one 10 wide gets the minimum of 26.
    const float bw = std::max(width + 8.0f, 26.0f);
    const float px = casePen_;
    if (active)
        FillRect2D(px, t - 2.0f, bw, 26.0f, 0.3f, 0.55f, 0.85f, 0.55f);
    else if (index == hoveredPlaybackButton_)
        FillRect2D(px, t - 2.0f, bw, 26.0f, 0.5f, 0.5f, 0.5f, 0.3f);
    else {
        const float g = scene_.darkTheme ? 0.15f : 0.85f;
        FillRect2D(px, t - 2.0f, bw, 26.0f, g, g, g, 0.1f);
    }
    glEnable(GL_BLEND);
    StrokeRoundedRect2D(px, t - 2.0f, bw, 26.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.25f);
    DrawText(text, px + (bw - width) / 2.0f, t + 5.0f);
    // The button spans t - 2 to t + 24 with y up, so its top edge in window coordinates is the
    // height less t + 24.
    playbackButtonRects_[index] = {static_cast<int>(px), overlayHeight_ - static_cast<int>(t + 24.0f),
                                   static_cast<int>(bw), 26};
    casePen_ = px + bw + 3.0f;
}

// Takes a point in the same y-down units as the stored rectangles and returns true when it was
// used up. Close buttons are tried before the case bar, and the first hit ends the search.
bool View3D::HandleOverlayRelease(const wxPoint& p) {
    std::vector<OverlayTextBlock*> blocks = {&taskTitleBlock_, &deformationBlock_, &fieldBlock_};
    for (MeshResultEntry& e : scene_.resultEntries.meshes) blocks.push_back(&e.label);
    for (Curve3DEntry& e : scene_.resultEntries.curves) blocks.push_back(&e.label);
    for (OverlayTextBlock* block : blocks)
        if (block->onClose && block->closeRect.Contains(p.x, p.y)) {
            block->onClose();
            return true;
        }
    for (int i = 0; i < 6; ++i) {
        if (!playbackButtonRects_[i].Contains(p.x, p.y)) continue;
        const int n = static_cast<int>(GetShownResultSpread(scene_).labels.size());
        switch (i) {
            // n is the number of cases, so this step is at least as long as the list from any
            // case; the limit is left to StepCase.
            case 0: StepCase(-n); break;
            case 1: StepCase(-1); break;
            case 2: SetPlaying(!scene_.playing); break;
            case 3: StepCase(1); break;
            case 4: StepCase(n); break;
            case 5: {
                // Goes round the six speeds: after index 5, (5 + 1) % 6 leads back to 0. Starting
                // from the nearest one also copes with a speed that is not in the list.
                const int next = (NearestPlaybackSpeedIndex(scene_.playbackSpeed) + 1) % 6;
                scene_.playbackSpeed = kPlaybackSpeeds[next];
                // Restarting a running timer makes the new interval count at once; a stopped one
                // is left stopped.
                if (scene_.playing) playbackTimer_.Start(PlaybackIntervalMs(scene_.playbackSpeed));
                Refresh(false);
                break;
            }
        }
        return true;
    }
    return false;
}

// Returns whether anything changed, so the caller can repaint just then. The loop does not end at
// a hit, because the flag of the block the mouse has left must be cleared as well.
bool View3D::UpdateOverlayHover(const wxPoint& p) {
    bool changed = false;
    std::vector<OverlayTextBlock*> blocks = {&taskTitleBlock_, &deformationBlock_, &fieldBlock_};
    for (MeshResultEntry& e : scene_.resultEntries.meshes) blocks.push_back(&e.label);
    for (Curve3DEntry& e : scene_.resultEntries.curves) blocks.push_back(&e.label);
    for (OverlayTextBlock* block : blocks) {
        const bool over = block->onClose && block->closeRect.Contains(p.x, p.y);
        changed |= over != block->closeHovered;
        block->closeHovered = over;
    }
    int button = -1;
    for (int i = 0; i < 6; ++i)
        if (playbackButtonRects_[i].Contains(p.x, p.y)) button = i;
    changed |= button != hoveredPlaybackButton_;
    hoveredPlaybackButton_ = button;
    return changed;
}

// The labels that stand at points of the scene: the selected model item's
// marker labels and the value of the edit handle being dragged.
void View3D::DrawSceneLabels(int w, int h) {
    HandleProjection view;
    const EditHandleController& handles = pick_.handles;
    const bool dragging = handles.GrabbedHandle() >= 0;
    const bool labels = !pick_.modelOverlays.labels.empty() && !scene_.geometry.resultGeometryMode;
    if ((!dragging && !labels) || !GetHandleProjection(view) || view.width <= 0 || view.height <= 0) return;
    // Window coordinates (y downwards, overlay units) to the frame's.
    auto at = [&](const std::array<double, 3>& p, float& x, float& y) {
        const auto q = view.Project(p);
        // A depth outside 0 to 1 lies beyond the near or far plane, so such a point gets no label.
        if (!q || (*q)[2] < 0.0 || (*q)[2] > 1.0) return false;
        // The projection may have another size than the frame: with view.width 1600 and w 800, x =
        // 400 becomes 200. The next line scales y likewise and turns it upwards.
        x = static_cast<float>((*q)[0] * w / view.width);
        y = static_cast<float>(h - (*q)[1] * h / view.height);
        return true;
    };
    float x = 0.0f, y = 0.0f;
    if (labels)
        for (const OverlayLabel& label : pick_.modelOverlays.labels)
            if (at(label.point, x, y)) DrawText(label.text, x + 6.0f, y + 4.0f);
    if (dragging) {
        const auto& list = handles.Handles();
        const auto index = static_cast<std::size_t>(handles.GrabbedHandle());
        // Guards against a grabbed index that lies past the end of the current list.
        if (index < list.size()) {
            const EditHandleView& handle = list[index];
            const std::string text = EditHandleValueLabel(handle, handles.GrabbedAxis());
            if (at(handle.Position(handles.RadiusOf(handle, view)), x, y)) DrawText(text, x + 12.0f, y + 12.0f);
        }
    }
}
