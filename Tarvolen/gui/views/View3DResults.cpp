// The 3D view's results: showing a field (refused with a warning when it
// cannot be drawn safely), stepping and playing back cases, and the
// deformation animation, all on the window-free rules of ResultDisplay.h.
#include "views/View3D.h"

#include <chrono>

#include <wx/log.h>

#include "views/ResultDisplay.h"

namespace {
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void View3D::BindResultEvents() {
    animationTimer_.SetOwner(this, kAnimationTimerId);
    playbackTimer_.SetOwner(this, kPlaybackTimerId);
    Bind(wxEVT_TIMER, &View3D::OnAnimationTimer, this, kAnimationTimerId);
    Bind(wxEVT_TIMER, &View3D::OnPlaybackTimer, this, kPlaybackTimerId);
}

void View3D::StopResultTimers() {
    animationTimer_.Stop();
    playbackTimer_.Stop();
}

void View3D::LoadFieldResult(std::shared_ptr<FieldResult> result, std::shared_ptr<const MeshData> mesh) {
    const OverlayViewport size = GetClientSizeInOverlayUnits();
    const std::string warning = ::LoadFieldResult(scene_, std::move(result), std::move(mesh), size.width, size.height);
    if (!warning.empty()) wxLogWarning("%s", wxString::FromUTF8(warning));
    Refresh(false);
}

void View3D::SetFieldResult(std::shared_ptr<FieldResult> result) {
    const std::string warning = ::SetFieldResult(scene_, std::move(result));
    if (!warning.empty()) wxLogWarning("%s", wxString::FromUTF8(warning));
    Refresh(false);
}

void View3D::ShowDeformation(const std::string& name) {
    const bool renamed = scene_.deformationName != name;
    scene_.deformationName = name;
    // Shown (or another one shown), the geometry is made again: a deformation
    // is drawn on its run's mesh, where nothing is pickable.
    if (!scene_.SetDeformationShown(true) && renamed) scene_.RefreshGeometry();
    pick_.candidatesDirty = true;
    pick_.hoveredCandidate = -1;
    Refresh(false);
}

void View3D::SetAnimating(bool on) {
    if (!::SetAnimating(scene_, on)) return;
    if (on) {
        lastAnimationTickNs_ = NowNs();
        animationTimer_.Start(16);
    } else {
        animationTimer_.Stop();
    }
    Refresh(false);
}

void View3D::OnAnimationTimer(wxTimerEvent&) {
    const std::int64_t now = NowNs();
    AdvanceAnimation(scene_, static_cast<double>(now - lastAnimationTickNs_) * 1e-9);
    lastAnimationTickNs_ = now;
    Refresh(false);
}

void View3D::SetPlaying(bool on) {
    if (!::SetPlaying(scene_, on)) return;
    if (on)
        playbackTimer_.Start(PlaybackIntervalMs(scene_.playbackSpeed));
    else
        playbackTimer_.Stop();
    Refresh(false);
}

void View3D::OnPlaybackTimer(wxTimerEvent&) {
    // The next frame refreshes the per-case streams (caseChanged).
    if (!PlaybackTick(scene_)) playbackTimer_.Stop();
    Refresh(false);
}

void View3D::StepCase(int delta) {
    const bool wasPlaying = scene_.playing;
    const bool changed = ::StepCase(scene_, delta);
    if (wasPlaying && !scene_.playing) playbackTimer_.Stop();
    if (changed && scene_.meshData) scene_.RefreshCase();
    if (changed || wasPlaying != scene_.playing) Refresh(false);
}
