// A set editor on a long history: the wing box example (Tarvolen/core/tests/
// WingBox.h) at a fine mesh setting with a tail of set editors and set
// merges, about 50 operations, and a surface element set editor near the end
// that is not the current operation (as after a load). What its panel does on
// a page turn and on a pick, as SetEditorPanel does it:
//  - page turn: the mesh before the operation (MeshBeforeEdit) and the page
//    of member IDs;
//  - pick: the mesh before the operation, the picked elements carried there
//    by their IDs, merged into the members, the page and the views' highlight.
// Each is timed with the mesh before the operation built anew from the history
// for every edit, and with it built once for the editing session and kept
// (MeshBeforeCache, what the mesh tree installs), both with and without a
// run's share of the project's mesh held (a task running meanwhile). Figures
// are medians over the turns; the session's first (building) edit is given
// apart.
//
// Usage: bench_set_editor_session [n_chord] [n_height] [n_bay] [rib_count] [tail_ops] [turns]
//        (defaults 80 24 40 21 26 15: about 210,000 surface elements, 50 operations)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "WingBox.h"
#include "forms/SetEditing.h"
#include "forms/TableEditing.h"
#include "formulas/IdRanges.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Milliseconds;

const LogLine kLog = bench::LogProblems;

// Every stride-th surface element index, from first (every one for a stride
// of 0, which a small mesh gives).
std::vector<std::int32_t> Sample(std::size_t count, std::size_t first, std::size_t stride) {
    std::vector<std::int32_t> members;
    stride = std::max<std::size_t>(stride, 1);
    for (std::size_t i = first; i < count; i += stride) members.push_back(static_cast<std::int32_t>(i));
    return members;
}

struct Figures {
    double first = 0.0;  // the session's first edit
    double turn = 0.0;   // median page turn after it
    double pick = 0.0;   // median pick after it
};

// One editing session of the editor at index: a page turn that starts it, then
// turns page turns and turns picks.
Figures Session(wing_box::Document& d, int index, int turns) {
    ProjectData& project = *d.project;
    auto& editor = dynamic_cast<MeshItemCreateSurfaceElementSet&>(*d.operations.operations[index]);
    const MeshData& shown = std::as_const(project).Mesh();
    const std::size_t surfaces = shown.surfaceIds.size();
    Figures f;
    std::size_t page = 0;
    auto turn = [&] {
        const MeshBeforeEdit before(editor, project);
        const SetPage shownPage = ElementSetPage(editor.members, ElementIdsOfKind(before.Mesh(), SetKind::Surface), page);
        page = shownPage.page + 1;
        return shownPage.listText.size();
    };
    std::size_t sink = 0;
    auto t0 = Clock::now();
    sink += turn();
    f.first = Milliseconds(t0, Clock::now());
    std::vector<double> turnTimes, pickTimes;
    for (int k = 0; k < turns; ++k) {
        t0 = Clock::now();
        sink += turn();
        turnTimes.push_back(Milliseconds(t0, Clock::now()));
    }
    for (int k = 0; k < turns; ++k) {
        // A box of 64 elements of the shown mesh.
        const std::vector<std::int32_t> picked = Sample(surfaces, (97 * static_cast<std::size_t>(k)) % surfaces, surfaces / 64);
        t0 = Clock::now();
        const MeshBeforeEdit before(editor, project);
        MergeIndexList(editor.members, PickedInMeshBefore(shown, before.Mesh(), SetKind::Surface, picked), false);
        const SetPage shownPage = ElementSetPage(editor.members, ElementIdsOfKind(before.Mesh(), SetKind::Surface), 0);
        const std::vector<std::int32_t> highlight =
            PickedInMeshBefore(before.Mesh(), shown, SetKind::Surface, editor.members);
        pickTimes.push_back(Milliseconds(t0, Clock::now()));
        sink += shownPage.listText.size() + highlight.size();
    }
    if (sink == 0) std::fprintf(stderr, "nothing shown\n");
    f.turn = Median(turnTimes);
    f.pick = Median(pickTimes);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    auto arg = [&](int i, int fallback) { return argc > i ? std::max(1, std::atoi(argv[i])) : fallback; };
    const int nChord = arg(1, 80), nHeight = arg(2, 24), nBay = arg(3, 40), ribCount = std::max(2, arg(4, 21));
    const int tail = arg(5, 26), turns = arg(6, 15);

    wing_box::Document d;
    wing_box::Build(d, kLog, [&](ParameterMap& p) {
        p.at(wing_box::kChordDivisions).intValue = nChord;
        p.at(wing_box::kHeightDivisions).intValue = nHeight;
        p.at(wing_box::kBayDivisions).intValue = nBay;
        p.at(wing_box::kRibCount).intValue = ribCount;
    });
    ProjectData& project = *d.project;
    const std::size_t surfaces = std::as_const(project).Mesh().surfaceIds.size();
    // The tail: set editors over samples of the skin and spars, each pair
    // merged into one set.
    for (int k = 0; k + 1 < tail; k += 2) {
        auto a = std::make_unique<MeshItemCreateSurfaceElementSet>("patch_" + std::to_string(k));
        a->members = Sample(surfaces, static_cast<std::size_t>(k), 37);
        wing_box::Add(d, std::move(a), kLog, "tail");
        auto b = std::make_unique<MeshItemMergeSurfaceElementSets>("merged_" + std::to_string(k));
        b->inputSets = {wing_box::SetId(d, SetKind::Surface, "patch_" + std::to_string(k)),
                        wing_box::SetId(d, SetKind::Surface, "skins")};
        wing_box::Add(d, std::move(b), kLog, "tail");
    }
    auto edited = std::make_unique<MeshItemCreateSurfaceElementSet>("edited");
    edited->members = Sample(surfaces, 0, surfaces / 2000);
    wing_box::Add(d, std::move(edited), kLog, "tail");
    auto last = std::make_unique<MeshItemMergeSurfaceElementSets>("last");
    last->inputSets = {wing_box::SetId(d, SetKind::Surface, "edited"), wing_box::SetId(d, SetKind::Surface, "spars")};
    wing_box::Add(d, std::move(last), kLog, "tail");
    const int index = static_cast<int>(d.operations.operations.size()) - 2;

    // As after a load and its replay: every operation applies, those of 50 ms
    // or more keep an after-snapshot, none a before-snapshot.
    for (auto& op : d.operations.operations) op->beforeSnapshot.reset(), op->afterSnapshot.reset();
    d.operations.current = -1;
    ReplayMeshOperations(d.operations, d.items, project, kLog);
    int snapshots = 0;
    for (int i = 0; i < index; ++i) snapshots += d.operations.operations[i]->afterSnapshot ? 1 : 0;
    MeshItem& editor = *d.operations.operations[index];
    const std::vector<std::int32_t> members = dynamic_cast<MeshItemElementSetEditor&>(editor).members;

    std::printf("history: %zu operations, editor at %d (not current), %d after-snapshots before it\n",
                d.operations.operations.size(), index, snapshots);
    std::printf("mesh: %zu vertices, %zu surface elements; editor: %zu members\n",
                std::as_const(project).Mesh().vertexIds.size(), surfaces, members.size());
    std::printf("%-40s %12s %12s %12s\n", "mesh before the operation", "first [ms]", "turn [ms]", "pick [ms]");

    MeshBeforeCache cache;
    for (const bool running : {false, true}) {
        // A run's share of the project's mesh, as a task holds it while it runs.
        std::shared_ptr<const MeshData> share = running ? project.ShareMesh() : nullptr;
        for (const bool kept : {false, true}) {
            dynamic_cast<MeshItemElementSetEditor&>(editor).members = members;
            cache.Drop();
            editor.buildMeshBefore = [&, kept]() -> std::shared_ptr<const MeshData> {
                if (kept) return cache.Get(d.operations, index, project);
                return BuildMeshBeforeOperation(d.operations, index, project);
            };
            const Figures f = Session(d, index, turns);
            const std::string label = std::string(kept ? "kept for the session" : "built for every edit") +
                                      (running ? ", run holding mesh" : "");
            std::printf("%-40s %12.2f %12.2f %12.2f\n", label.c_str(), f.first, f.turn, f.pick);
        }
        if (running && share.get() != &std::as_const(project).Mesh())
            std::printf("note: the project's mesh was copied away from the run's share\n");
    }
    std::printf("builds of the kept mesh: %d\n", cache.Builds());
    return bench::problems == 0 ? 0 : 1;
}
