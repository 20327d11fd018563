// The pick services of the forms and set editors, served by the 3D views of
// the window that holds the asking panel: set picks through the views' set
// choice picking, element and face picks through their pick modes, and the
// edited set's highlight.
#include <memory>

#include "forms/FormPrompts.h"
#include "views/PickSession.h"
#include "views/View3D.h"

namespace gui::forms {
namespace {

// Passes set picks on to the views. Targets travel as plain ints in the service interface, so
// callers must send the number of a PickTarget value.
class ViewSetPicks : public SetPickService {
public:
    bool BeginSetPick(wxWindow* from, int pickTarget, std::function<bool(int setId)> accept,
                      std::function<void(int setId)> picked, std::function<void()> ended) override {
        return BeginSetPickInViews(from, static_cast<PickTarget>(pickTarget), std::move(accept), std::move(picked),
                                   std::move(ended));
    }
    void EndPicks(wxWindow* from) override { EndSetPicksInViews(from); }
};

// Keeps no state between calls: the views are looked up from the asking window each time, and a
// running pick lives in the callbacks given to them.
class ViewElementPicks : public ElementPickService {
public:
    bool BeginElementPick(wxWindow* from, int pickTarget, Mode mode, double stopAngle,
                          std::function<void(const std::vector<std::int32_t>& elements,
                                             const std::vector<FaceRef>& faces)>
                              picked,
                          std::function<void()> ended) override {
        const std::vector<View3D*> views = PickSession::AllViews(from);
        // Refused before anything is touched: a pick that is already running goes on, and neither
        // callback is called.
        if (views.empty() || pickTarget < 1 || pickTarget > 5) return false;
        // All old picks end before a new one begins. In one shared loop, the end handler of an old
        // pick could also end a pick just started in another view.
        for (View3D* view : views) view->EndPick();
        // One flag shared by the handlers of all views, so that ended runs once per pick however
        // many views take part.
        auto done = std::make_shared<bool>(false);
        for (View3D* view : views)
            view->BeginPick(
                static_cast<PickTarget>(pickTarget), false,
                [picked](const PickResult& result) {
                    if (!picked) return;
                    std::vector<FaceRef> faces;
                    faces.reserve(result.faces.size());
                    // Filled by position: source, element index, face number. Highlight makes the
                    // reverse conversion and must keep the same order.
                    for (const PickedEntity& face : result.faces) faces.push_back({face.kind, face.element, face.face});
                    picked(result.ids, faces);
                },
                [done, ended, from] {
                    // The flag is set before the loop because EndPick can lead back into this
                    // handler; the nested call then returns here.
                    if (*done) return;
                    *done = true;
                    // Looks the views up again instead of keeping the earlier pointers, since a
                    // view may have closed during the pick.
                    for (View3D* v : PickSession::AllViews(from)) v->EndPick();
                    if (ended) ended();
                },
                static_cast<PickMethod>(mode), stopAngle);
        return true;
    }
    void EndPicks(wxWindow* from) override {
        for (View3D* view : PickSession::AllViews(from)) view->EndPick();
    }
    void Highlight(wxWindow* from, int pickTarget, const std::vector<std::int32_t>& elements,
                   const std::vector<FaceRef>& faces) override {
        std::vector<PickedEntity> picked;
        picked.reserve(faces.size());
        for (const FaceRef& face : faces) picked.push_back({face.source, face.elementIndex, face.faceNumber});
        for (View3D* view : PickSession::AllViews(from)) view->SetHighlight(pickTarget, elements, picked);
    }
    void ClearHighlight(wxWindow* from) override {
        for (View3D* view : PickSession::AllViews(from)) view->SetHighlight(0, {});
    }
};

}  // namespace

// The services are static, so the registered pointers stay valid after this returns, and a second
// call registers the same two objects.
void InstallViewPickServices() {
    static ViewSetPicks sets;
    static ViewElementPicks elements;
    SetPickServiceInstance(&sets);
    SetElementPickServiceInstance(&elements);
}

}  // namespace gui::forms
