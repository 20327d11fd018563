// The 3D view on a shell model of about a million elements under the
// software renderer: time to build the geometry lists, the bytes they and
// their graphics buffers take, the first frame (which sends every buffer),
// frames after a camera move (no list rebuilt, nothing sent), a frame after a
// new case (the three per-case streams sent again), and the same with edges
// hidden. Frames are drawn off screen and read back (View3D::RenderToImage).
//
// The model is an n x n plate of quadrilaterals (n = 1000: 1,000,000
// elements, 1,002,001 vertices) made through the mesh library. With thick 1
// every element is a shell of a structure that is selected before the first
// frame, as the model tree does: its thick display and its highlight, timed
// on the window thread, then drawn in every frame; thick 2 draws it thick
// without the highlight.
//
// Usage: Tarvolen/gui/testing/run-with-display.sh bench_view3d [n] [frames] [width] [height] [thick]
//        (defaults 1000, 5, 800, 600, 0)
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include "document/MeshData.h"
#include "views/View3D.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Seconds;

void Pump() {
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        while (loop->Pending()) loop->Dispatch();
}

void Row(const char* what, double value, const char* unit) { std::printf("| %-46s | %12.3f | %-5s |\n", what, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 5;
    const int width = argc > 3 ? std::atoi(argv[3]) : 800;
    const int height = argc > 4 ? std::atoi(argv[4]) : 600;
    const int thickMode = argc > 5 ? std::atoi(argv[5]) : 0;
    const bool thick = thickMode == 1 || thickMode == 2;
    if (n < 1 || frames < 1 || width < 1 || height < 1) {
        std::fprintf(stderr, "usage: bench_view3d [n] [frames] [width] [height] [thick]\n");
        return 2;
    }
    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;  // the toolkit gets no arguments of ours
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the window toolkit did not start (run under run-with-display.sh)\n");
        return 1;
    }
    wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
    int status = 0;
    {
        wxEventLoopActivator activate(loop);

        auto t0 = Clock::now();
        MeshData mesh;
        mesh.library.reset(Lattisor::CreateLattisor());
        Lattisor::ILattisor& lib = *mesh.library;
        lib.ReserveVertexElements((n + 1) * (n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) lib.AddVertexElement(i, j, 0.02 * std::sin(0.05 * i) * j);
        lib.ReserveSurfaceElements(n * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = i + j * (n + 1);
                lib.AddQuadSurfaceElement(a, a + 1, a + n + 2, a + n + 1);
            }
        auto t1 = Clock::now();
        const double meshSeconds = Seconds(t0, t1);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
        const long rssBefore = bench::ResidentKiB();
        t0 = Clock::now();
        auto* view = new View3D(frame, "3D View 1", &mesh);  // binds the mesh: bounds, fit, geometry lists
        t1 = Clock::now();
        const double bindSeconds = Seconds(t0, t1);
        const long rssAfter = bench::ResidentKiB();
        t0 = Clock::now();
        view->Scene().RebuildBuffers();
        t1 = Clock::now();
        const double rebuildSeconds = Seconds(t0, t1);
        t0 = Clock::now();
        view->Scene().RefreshCase();
        t1 = Clock::now();
        const double refreshSeconds = Seconds(t0, t1);

        // The structure selected: its thick display and its highlight.
        double selectSeconds = 0.0, thickSeconds = 0.0, publishSeconds = 0.0, readySeconds = 0.0;
        if (thick) {
            auto model = std::make_shared<ThickModel>();
            std::vector<std::int32_t> all(static_cast<std::size_t>(n) * n);
            model->shellElements.reserve(all.size());
            for (int e = 0; e < n * n; ++e) {
                const int* nodes = lib.GetSurfaceElementDefinition(e);
                ThickShellElement shell;
                shell.elementIndex = e;
                shell.nodeCount = 4;
                std::copy(nodes, nodes + 4, shell.nodes);
                shell.thickness = 0.2f;
                model->shellElements.push_back(shell);
                all[static_cast<std::size_t>(e)] = e;
            }
            t0 = Clock::now();
            view->SetThickModel(nullptr, model);
            t1 = Clock::now();
            if (thickMode == 1) view->SetHighlight(3, std::move(all));
            selectSeconds = Seconds(t0, Clock::now());
            thickSeconds = Seconds(t0, t1);
            // A model this large is built apart: wait for it, and time the
            // turn of the event loop that publishes it on this thread.
            while (view->ThickGeometriesPublished() == 0 && view->Scene().thickPending) {
                const auto p0 = Clock::now();
                Pump();
                if (view->ThickGeometriesPublished() > 0) publishSeconds = Seconds(p0, Clock::now());
            }
            readySeconds = Seconds(t0, Clock::now());
        }

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(320, 240);
        frame->Show();
        while (!view->IsShownOnScreen()) Pump();

        View3DScene& scene = view->Scene();
        scene.geometry.buffersDirty = scene.geometry.geometryDirty = true;  // the first frame sends everything
        t0 = Clock::now();
        const bool drawn = view->RenderToImage(width, height).IsOk();
        t1 = Clock::now();
        const double firstFrame = Seconds(t0, t1);
        if (!drawn) {
            std::fprintf(stderr, "no OpenGL 3.2 context: nothing to measure\n");
            status = 1;
        } else {
            const auto sent = view->BufferUploads();
            t0 = Clock::now();
            for (int f = 0; f < frames; ++f) {
                scene.Rotate(width / 2, height / 2, width / 2 + 20, height / 2 + 5, width, height);
                view->RenderToImage(width, height);
            }
            t1 = Clock::now();
            const double moveFrame = Seconds(t0, t1) / frames;
            const bool nothingSent = view->BufferUploads().staticBuffers == sent.staticBuffers &&
                                     view->BufferUploads().dynamicBuffers == sent.dynamicBuffers;

            t0 = Clock::now();
            for (int f = 0; f < frames; ++f) {
                scene.caseChanged = true;
                view->RenderToImage(width, height);
            }
            t1 = Clock::now();
            const double caseFrame = Seconds(t0, t1) / frames;

            scene.display.showEdges = false;
            t0 = Clock::now();
            for (int f = 0; f < frames; ++f) view->RenderToImage(width, height);
            t1 = Clock::now();
            const double facesFrame = Seconds(t0, t1) / frames;

            const double bytes = static_cast<double>(scene.geometry.ByteSize());
            std::printf("3D view, %d x %d quadrilateral plate: %d elements, %d vertices%s; frames %d x %d, %s\n\n", n, n,
                        n * n, (n + 1) * (n + 1), thickMode == 1 ? ", all drawn thick and highlighted" : thick ? ", all drawn thick" : "", width, height,
                        reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            std::printf("| %-46s | %12s | %-5s |\n|%s|%s|%s|\n", "measure", "value", "unit",
                        std::string(48, '-').c_str(), std::string(14, '-').c_str(), std::string(7, '-').c_str());
            Row("mesh made through the mesh library", meshSeconds, "s");
            Row("view bound to the mesh (bounds, fit, lists)", bindSeconds, "s");
            Row("geometry lists rebuilt", rebuildSeconds, "s");
            Row("case refresh (displacements, field values)", refreshSeconds, "s");
            if (thick) {
                Row("selected: window thread (hand-over, highlight)", selectSeconds, "s");
                Row("  of which the thick display's hand-over", thickSeconds, "s");
                Row("thick published: window thread (lists)", publishSeconds, "s");
                Row("thick display ready after the selection", readySeconds, "s");
            }
            Row("geometry lists = graphics buffers", bytes / (1024.0 * 1024.0), "MiB");
            Row("resident memory added by binding the view", (rssAfter - rssBefore) / 1024.0, "MiB");
            Row("first frame (every buffer sent)", firstFrame, "s");
            Row("frame after a camera move", moveFrame, "s");
            Row("frame after a new case (3 streams sent)", caseFrame, "s");
            Row("frame after a camera move, edges hidden", facesFrame, "s");
            std::printf("\nbuffers sent by the first frame: %lld static, %lld dynamic; camera moves sent %s\n",
                        static_cast<long long>(sent.staticBuffers), static_cast<long long>(sent.dynamicBuffers),
                        nothingSent ? "nothing" : "buffers (unexpected)");
        }
        frame->Destroy();
        Pump();
    }
    delete loop;
    wxEntryCleanup();
    return status;
}
