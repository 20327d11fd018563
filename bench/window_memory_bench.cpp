// The main window's resident memory around Run All on a large model: the
// bundled wing box (WingBoxModel.h, its six tasks) refined to about 100 000
// shells, written to a temporary folder and opened as a user opens it.
// Printed (VmRSS and VmHWM of /proc/self/status): the empty window, the
// project opened, the peak during Run All, after the runs (their results
// held), and after File > New; with each task's end line and wall time, the
// bytes its results and its transfer's tables hold, the allocator's heap in
// use and free, and the resident memory by kind of mapping.
//
// Goal: after the runs, about the opened model plus its results; after New,
// near the empty window.
//
// Usage: build/bench/bench_window_memory, on a display (or through
//        Tarvolen/gui/testing/run-with-display.sh);
//        WINDOW_MEMORY_REFINE=k refines the example's mesh k times in each
//        direction (default 5: 50 x 20 elements across the chord and height,
//        60 per rib bay, about 95 000 shells); WINDOW_MEMORY_PER_TASK=1
//        deletes the tasks one by one before New and prints what each gave
//        back; WINDOW_MEMORY_TASKS=name,name enables only the tasks named
//        (e.g. natural_frequencies_1: the peak of that run alone beside the
//        window's own).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "ShellTesting.h"
#include "WingBoxModel.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "task_runs.h"
#include "testing/GuiTesting.h"
#include "trees/TasksTree.h"

#include <wx/weakref.h>

namespace {

double StatusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == key) {
            double kb = 0.0;
            in >> kb;
            return kb / 1024.0;
        }
    return -1.0;
}

// The allocator's heap (mallinfo2, over all arenas): what is in use and what
// it holds free (freed chunks not given back; malloc_trim returns their whole
// pages), in MiB.
struct Heap {
    double used = 0.0, free = 0.0;
    int arenas = 0;
    std::string mappings;
};

std::string MappingsText();

Heap HeapNow() {
    const struct mallinfo2 info = mallinfo2();
    Heap heap;
    heap.used = static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
    heap.free = static_cast<double>(info.fordblks) / 1048576.0;
    // Arenas: one <heap nr="..."> per arena in malloc_info's report.
    char* text = nullptr;
    std::size_t size = 0;
    if (FILE* out = open_memstream(&text, &size)) {
        malloc_info(0, out);
        std::fclose(out);
        for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++heap.arenas;
        std::free(text);
    }
    heap.mappings = MappingsText();
    return heap;
}

// The resident memory by kind of mapping (/proc/self/smaps), in MiB: the
// main arena ([heap]), the other arenas' heaps (anonymous mappings that start
// on a 64 MiB boundary, as glibc places them), the other anonymous mappings
// (large allocations, thread stacks, the BLAS buffers, the GL driver's) and
// those of files (code and data of the program and its libraries).
std::string MappingsText() {
    std::ifstream in("/proc/self/smaps");
    std::string line;
    double mainArena = 0.0, arenas = 0.0, anonymous = 0.0, files = 0.0;
    enum { Main, Arena, Anonymous, File } kind = File;
    while (std::getline(in, line)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        unsigned long long offset = 0, inode = 0;
        char dev[16] = {};
        int name = 0;
        // A mapping's first line starts with its address range in lower-case
        // hexadecimal; its attribute lines with a capitalised name.
        const bool header = !line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                            !std::isupper(static_cast<unsigned char>(line[0]));
        if (header && std::sscanf(line.c_str(), "%llx-%llx %7s %llx %15s %llu %n", &start, &end, perms, &offset, dev,
                                  &inode, &name) >= 6) {
            std::string path = name > 0 && name <= static_cast<int>(line.size()) ? line.substr(name) : "";
            while (!path.empty() && path.back() == ' ') path.pop_back();
            if (path == "[heap]")
                kind = Main;
            else if (inode != 0)
                kind = File;
            else if (start % (64ull << 20) == 0 && end - start <= (64ull << 20) && path.empty())
                kind = Arena;
            else
                kind = Anonymous;
            continue;
        }
        if (line.compare(0, 4, "Rss:") == 0) {
            const double mib = std::atof(line.c_str() + 4) / 1024.0;
            (kind == Main ? mainArena : kind == Arena ? arenas : kind == Anonymous ? anonymous : files) += mib;
        }
    }
    char text[160];
    std::snprintf(text, sizeof text, "resident: main arena %.0f, other arenas %.0f, other anonymous %.0f, files %.0f",
                  mainArena, arenas, anonymous, files);
    return text;
}

std::string HeapText(const Heap& heap) {
    char text[96];
    std::snprintf(text, sizeof text, "heap in use %6.0f, free in the allocator %6.0f, %d arenas", heap.used,
                  heap.free, heap.arenas);
    return text + ("\n                                  " + heap.mappings);
}

// Starts the peak (VmHWM) again from the resident memory now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Command(MainFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    frame->ProcessWindowEvent(event);
}

template <class T>
double Bytes(const std::vector<T>& values) {
    return static_cast<double>(values.size() * sizeof(T));
}

// The bytes of the task's published results: every array of its
// deformations, fields (with their values at further points), meshes and
// tables; shared geometry counted once per result that holds it is left out.
double ResultBytes(const TasksItem& task) {
    double n = 0.0;
    const TaskResultSet& r = task.Results();
    for (const auto& d : r.deformations)
        if (d) n += Bytes(d->vertexIndices) + Bytes(d->displacements) + Bytes(d->elementNodes) + Bytes(d->elementNodeCounts);
    for (const auto& f : r.fieldResults)
        if (f)
            n += Bytes(f->elementIndices) + Bytes(f->elementNodes) + Bytes(f->elementNodeCounts) + Bytes(f->values) +
                 Bytes(f->secondValues) + Bytes(f->pointOffsets) + Bytes(f->pointValues) + Bytes(f->pointSecondValues);
    for (const auto& m : r.meshResults)
        if (m)
            n += Bytes(m->faceIndices) + Bytes(m->faceVertexIndices) + Bytes(m->faceVertexCounts) + Bytes(m->points) +
                 Bytes(m->values);
    for (const auto& t : r.tables)
        if (t) n += Bytes(t->values);
    return n;
}

// The bytes of the tables of the task's last transfer (its node and element
// maps, the display faces and the stress topology).
double TransferBytes(const TasksItem& task) {
    double n = Bytes(task.nodeVertices) + Bytes(task.nodeIds) + Bytes(task.vertexNodeTable) +
               Bytes(task.shellElementSources) + Bytes(task.solidElementSources) + Bytes(task.beamElementSources) +
               Bytes(task.panelCorners) + Bytes(task.panelCornerCounts) + Bytes(task.panelSources);
    // An unordered map's node and bucket per entry.
    n += static_cast<double>(task.vertexNodeMap.size()) * (sizeof(std::pair<const int, int>) + 2 * sizeof(void*));
    for (const auto& faces : {task.faceNumbers, task.faceCorners, task.faceCornerCounts, task.faceElements})
        if (faces) n += Bytes(*faces);
    if (const auto& t = task.stressTopology)
        n += Bytes(t->kinds) + Bytes(t->groupKeys) + Bytes(t->elementNodes) + Bytes(t->elementIds) +
             Bytes(t->elementStructures) + Bytes(t->faceCornerLocals);
    return n;
}

class WindowMemory : public shelltest::ShellWindowTest {};

TEST_F(WindowMemory, AroundRunAllAndFileNewOnTheRefinedWingBox) {
    const char* refineText = std::getenv("WINDOW_MEMORY_REFINE");
    const int refine = std::max(1, refineText ? std::atoi(refineText) : 5);
    std::vector<std::string> enabled;
    if (const char* names = std::getenv("WINDOW_MEMORY_TASKS"))
        for (const wxString& name : wxSplit(wxString::FromUTF8(names), ','))
            if (!name.empty()) enabled.push_back(name.utf8_string());
    const std::string path = folder_ / "wing_box_refined.tarvolen";
    std::string error;
    ASSERT_TRUE(wing_box::SaveRefined(path, refine, enabled, &error)) << error;
    malloc_trim(0);
    std::printf("load average before: %s\n", bench::LoadAverage().c_str());

    MainFrame* frame = OpenFrame(wxSize(1200, 800));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(500));
    const double empty = StatusMiB("VmRSS:");
    const Heap emptyHeap = HeapNow();
    frame->OpenProjectFile(path);
    ASSERT_FALSE(frame->Project().tasks.empty());
    gui::testing::RunPendingEvents(std::chrono::milliseconds(1000));
    const double opened = StatusMiB("VmRSS:");
    const Heap openedHeap = HeapNow();
    ProjectData& project = frame->Project();
    std::printf("wing box refined %d times: %zu vertices, %zu shells\n", refine,
                std::as_const(project).Mesh().vertexIds.size(), std::as_const(project).Mesh().surfaceIds.size());

    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    Command(frame, MenuId::RunAll);
    LogPanel* logPanel = frame->GetLogPanel();
    std::vector<double> ended(project.tasks.size(), -1.0);
    const bool done = gui::testing::RunEventsUntil(
        [&] {
            const wxString general = logPanel->ChannelText(0);
            bool all = true;
            for (std::size_t i = 0; i < project.tasks.size(); ++i) {
                if (!project.tasks[i]->enabled) continue;
                const wxString name = wxString::FromUTF8(project.tasks[i]->name);
                const bool end = general.Contains(name + ": Run finished.") || general.Contains(name + ": Run failed") ||
                                 general.Contains(name + ": Run stopped.");
                if (end && ended[i] < 0.0)
                    ended[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                all = all && end;
            }
            return all;
        },
        std::chrono::minutes(30));
    const double peak = StatusMiB("VmHWM:");
    gui::testing::RunPendingEvents(std::chrono::milliseconds(2000));
    const double afterRuns = StatusMiB("VmRSS:");
    const Heap afterRunsHeap = HeapNow();
    double resultBytes = 0.0, transferBytes = 0.0;
    for (std::size_t i = 0; i < project.tasks.size(); ++i) {
        const TasksItem& task = *project.tasks[i];
        if (!task.enabled) continue;
        resultBytes += ResultBytes(task);
        transferBytes += TransferBytes(task);
        std::printf("  %-32s %s after %7.1f s, results %4.0f MiB, transfer tables %3.0f MiB\n", task.name.c_str(),
                    task.lastOutcome == TasksItem::RunOutcome::Finished ? "finished" : "FAILED  ", ended[i],
                    ResultBytes(task) / 1048576.0, TransferBytes(task) / 1048576.0);
    }
    for (std::size_t i = 0; i < project.tasks.size(); ++i) {
        const wxString text = logPanel->ChannelText(static_cast<int>(i) + 1);
        wxString line;
        for (const wxString& part : wxSplit(text, '\n'))
            if (part.Contains("ERROR") || part.Contains("Waiting for other runs") || part.Contains("Memory suffices"))
                std::printf("  | %s: %s\n", project.tasks[i]->name.c_str(), part.utf8_str().data());
    }
    EXPECT_TRUE(done) << "Run All did not end within 30 minutes";

    std::vector<std::weak_ptr<TasksItem>> tasks(project.tasks.begin(), project.tasks.end());
    answer_ = wxYES;
    cancelAnswer_ = wxNO;
    // What each task holds: the resident memory that deleting it gives back
    // (with the allocator's free memory returned) and the heap it held in use,
    // last task first.
    struct Held {
        std::string name;
        double resident = 0.0, heap = 0.0;
    };
    std::vector<Held> held;
    if (std::getenv("WINDOW_MEMORY_PER_TASK")) {
        while (!project.tasks.empty()) {
            std::shared_ptr<TasksItem> last = project.tasks.back();
            const std::string name = last->name;
            std::weak_ptr<TasksItem> watch = last;
            malloc_trim(0);
            const double with = StatusMiB("VmRSS:");
            const double withHeap = HeapNow().used;
            frame->GetTasksTree()->callbacks.deleteTask(last);
            last.reset();
            const std::size_t count = project.tasks.size();
            gui::testing::RunEventsUntil([&] { return project.tasks.size() < count; }, std::chrono::seconds(60));
            gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
            malloc_trim(0);
            held.push_back({name + (watch.expired() ? "" : " (still held)"), with - StatusMiB("VmRSS:"),
                            withHeap - HeapNow().used});
        }
    }
    Command(frame, wxID_NEW);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(2000));
    const double afterNew = StatusMiB("VmRSS:");
    const Heap afterNewHeap = HeapNow();
    EXPECT_TRUE(project.tasks.empty());
    int kept = 0;
    for (const auto& task : tasks) kept += !task.expired();
    // What the allocator keeps of what was given back (its arenas of the
    // worker threads): returned to the system, to tell it from what is held.
    malloc_trim(0);
    const double trimmed = StatusMiB("VmRSS:");
    const Heap trimmedHeap = HeapNow();

    std::printf("resident memory, MiB:\n");
    std::printf("  empty window          %8.0f  %s\n", empty, HeapText(emptyHeap).c_str());
    std::printf("  project opened        %8.0f  (model %.0f above the empty window)\n", opened, opened - empty);
    std::printf("                                  %s\n", HeapText(openedHeap).c_str());
    std::printf("  peak during Run All   %8.0f  (%.0f above the opened project)\n", peak, peak - opened);
    std::printf("  after the runs        %8.0f  (%.0f above the opened project; results hold %.0f, transfer tables "
                "%.0f)\n",
                afterRuns, afterRuns - opened, resultBytes / 1048576.0, transferBytes / 1048576.0);
    std::printf("                                  %s\n", HeapText(afterRunsHeap).c_str());
    for (const Held& h : held)
        std::printf("    deleting %-32s gives back %6.0f (heap in use %.0f)\n", h.name.c_str(), h.resident, h.heap);
    std::printf("  after File > New      %8.0f  (%.0f above the empty window)\n", afterNew, afterNew - empty);
    std::printf("                                  %s\n", HeapText(afterNewHeap).c_str());
    std::printf("  after New and trim    %8.0f  (%.0f above the empty window; %d task(s) still held)\n", trimmed,
                trimmed - empty, kept);
    std::printf("                                  %s\n", HeapText(trimmedHeap).c_str());
    std::printf("load average after: %s\n", bench::LoadAverage().c_str());

    wxWeakRef<MainFrame> alive(frame);
    frame->Close();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
}

}  // namespace
