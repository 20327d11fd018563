/*
 * Rebuilds the project's mesh by running the operation list in order, reusing cached copies of
 * earlier states to skip work. ReplayMeshOperations tries the current operation's before-snapshot
 * first and falls back to FullReplay, which also decides which snapshots to keep, renew or drop.
 * BuildMeshBeforeOperation borrows the project for a trial run and then restores it;
 * MeshBeforeCache holds one such result. Snapshots are cloned before use, because the project
 * takes over the document it is handed and the cached one has to survive for the next replay.
 */
#include "items/MeshReplay.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "document/ModelEvents.h"
#include "document/ProjectData.h"

namespace {

// A copy of a mesh document, or null (with an ERROR line) when it cannot be
// made; the replay then goes on without that snapshot.
std::unique_ptr<MeshData> TryClone(const MeshData& mesh, const LogLine& log) {
    try {
        return std::make_unique<MeshData>(mesh.Clone());
    } catch (const std::bad_alloc&) {
        if (log) log("ERROR: No memory left for a snapshot of the mesh; the replay goes on without it");
    } catch (const std::exception& e) {
        if (log) log(std::string("ERROR: ") + e.what() + "; the replay goes on without this snapshot");
    }
    return nullptr;
}

// Integer division cuts the fraction off: 50,999,999 ns is shown as 50.
std::string Milliseconds(std::int64_t nanoseconds) { return std::to_string(nanoseconds / 1'000'000); }

// Stores each set map's nextId as it stands before the operation runs, so it has to be called
// ahead of ExecuteMeshOperation.
void MarkSetIds(MeshItem& operation, const MeshData& mesh) {
    for (int kind = 0; kind < SetKind::Count; ++kind) operation.setIdMarks[kind] = mesh.SetMap(kind)->nextId;
}

// Steps of the full replay; returns the number of operations run.
int FullReplay(MeshOperationList& list, ProjectData& project, const LogLine& log, const ReplayClock& clock) {
    auto& ops = list.operations;
    MeshItem* current = list.Current();
    const int size = static_cast<int>(ops.size());
    // With an empty list and no current operation this is -1, so the run loop is skipped and the
    // mesh just ends up empty.
    const int last = current ? list.current : size - 1;  // the last operation to run
    if (current)
        for (int i = list.current + 1; i < size; ++i) {
            ops[i]->afterSnapshot.reset();
            ops[i]->beforeSnapshot.reset();
        }

    int first = 0;
    bool started = false;
    // Takes the nearest usable snapshot, going backwards. With current at 3 and an after-snapshot
    // only on operation 1, first becomes 2 and operations 2 and 3 run. Without a current operation
    // the search includes the last one, whose snapshot leaves nothing to run.
    for (int i = (current ? list.current : size) - 1; i >= 0 && !started; --i) {
        if (!ops[i]->afterSnapshot) continue;
        // A failed copy does not end the search; an earlier snapshot just means more operations to
        // run.
        if (std::unique_ptr<MeshData> copy = TryClone(*ops[i]->afterSnapshot, log)) {
            project.ReplaceMesh(std::move(*copy));
            first = i + 1;
            started = true;
        }
    }
    if (!started) project.ClearMesh();

    int run = 0;
    for (int i = first; i <= last; ++i) {
        MeshItem& op = *ops[i];
        const MeshData& mesh = std::as_const(project).Mesh();
        if (&op == current)
            op.beforeSnapshot = TryClone(mesh, log);
        else
            op.beforeSnapshot.reset();
        // The marks and the before-snapshot describe the same mesh, which is why both are taken
        // before the run.
        MarkSetIds(op, mesh);
        const std::int64_t t0 = clock();
        op.ExecuteMeshOperation(project, log);
        const std::int64_t t1 = clock();
        // The mesh is fetched again here because the reference above was taken before the run. A
        // run of exactly 50,000,000 ns already counts as long.
        if (t1 - t0 >= kSnapshotRunNanoseconds && &op != current)
            op.afterSnapshot = TryClone(std::as_const(project).Mesh(), log);
        ++run;
    }
    return run;
}

}  // namespace

std::int64_t SteadyClockNanoseconds() {
    // The epoch of steady_clock is arbitrary, so only differences between two readings mean
    // anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReplaySummary ReplayMeshOperations(MeshOperationList& list, ModelItemList& modelItems, ProjectData& project,
                                   const LogLine& log, const ReplayHooks& hooks) {
    const ReplayClock& clock = hooks.clock ? hooks.clock : ReplayClock(SteadyClockNanoseconds);
    // An empty log becomes a do-nothing function, so the code below can call it unchecked.
    const LogLine say = log ? log : LogLine([](const std::string&) {});
    ReplaySummary summary;
    MeshItem* current = list.Current();
    const std::int64_t start = clock();
    try {
        // Null when there is no snapshot or its copy fails; both cases lead to the full replay.
        std::unique_ptr<MeshData> before = current && current->beforeSnapshot
                                               ? TryClone(*current->beforeSnapshot, say)
                                               : nullptr;
        if (before) {
            project.ReplaceMesh(std::move(*before));
            current->ExecuteMeshOperation(project, say);
            summary.singleRerun = true;
            summary.operationsRun = 1;
            // Taken before the checks and model items below, so their time is not part of the
            // reported figure.
            summary.elapsedNanoseconds = clock() - start;
            say("Mesh rebuilt in " + Milliseconds(summary.elapsedNanoseconds) + " ms (only '" + current->name +
                "' re-run)");
        } else {
            summary.operationsRun = FullReplay(list, project, say, clock);
            summary.elapsedNanoseconds = clock() - start;
            say("Mesh rebuilt in " + Milliseconds(summary.elapsedNanoseconds) + " ms (" +
                std::to_string(summary.operationsRun) + " operation(s) replayed)");
        }

        // With four operations, current at 3 or no current operation gives true, while current at
        // 1 gives false: the model items are then left alone, as the mesh is only partly built.
        const bool reachedLast =
            !list.operations.empty() && (!current || list.current == static_cast<int>(list.operations.size()) - 1);
        if (reachedLast) {
            WarnDuplicateSetNames(std::as_const(project).Mesh(), say);
            for (const auto& item : modelItems)
                if (item && item->ExecuteModelItem(project, say)) item->Apply(project, say);
        }
    } catch (const std::bad_alloc&) {
        say("ERROR: The mesh could not be rebuilt: no memory left");
    } catch (const std::exception& e) {
        // Reached for anything but bad_alloc, which derives from std::exception and so needs its
        // handler first. If an operation threw, operationsRun is still 0, since it is set only
        // after the run returns.
        say(std::string("ERROR: The mesh could not be rebuilt: ") + e.what());
    }
    // Runs after a failure too, as does the event below, because the mesh may have changed before
    // the exception.
    if (hooks.checksDone) hooks.checksDone();
    NotifyModelListeners(project, {DefinitionKind::MeshRebuilt, ModelEvent::Changed, -1});
    return summary;
}

std::unique_ptr<MeshData> BuildMeshBeforeOperation(const MeshOperationList& list, int index, ProjectData& project) {
    const auto& ops = list.operations;
    if (index < 0 || index >= static_cast<int>(ops.size()) || !ops[index]) return nullptr;
    if (list.current >= 0 && index > list.current) return nullptr;
    const LogLine quiet = [](const std::string&) {};
    // If this copy fails the result is null; the earlier operations are not run instead.
    if (ops[index]->beforeSnapshot) return TryClone(*ops[index]->beforeSnapshot, quiet);
    try {
        int first = 0;
        MeshData start;
        bool started = false;
        for (int i = index - 1; i >= 0 && !started; --i) {
            if (!ops[i] || !ops[i]->afterSnapshot) continue;
            if (std::unique_ptr<MeshData> copy = TryClone(*ops[i]->afterSnapshot, quiet)) {
                start = std::move(*copy);
                first = i + 1;
                started = true;
            }
        }
        // A start from an empty document needs its own library object, made only when the
        // project's mesh has one.
        if (!started && std::as_const(project).Mesh().library) {
            start.library.reset(Lattisor::CreateLattisor());
            if (!start.library) return nullptr;
        }
        // The operations run on a document of their own; the project's (its
        // library object too, which the views know, and the one a run reads)
        // is set aside as it stands, not copied, and comes back as it was.
        std::shared_ptr<void> aside = project.SetMeshAside(std::move(start));
        std::unique_ptr<MeshData> before;
        // This inner try keeps an exception from skipping PutMeshBack, which has to run on success
        // and failure alike.
        try {
            for (int i = first; i < index; ++i)
                if (ops[i]) ops[i]->ExecuteMeshOperation(project, quiet);
            // Allocated while exceptions are still caught here, so that after the project's mesh
            // is back only a move remains.
            before = std::make_unique<MeshData>();
        } catch (const std::exception&) {
            before.reset();
        }
        MeshData made = project.PutMeshBack(std::move(aside));
        if (before) *before = std::move(made);
        return before;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<const MeshData> MeshBeforeCache::Get(const MeshOperationList& list, int index, ProjectData& project) {
    const MeshItem* operation =
        index >= 0 && index < static_cast<int>(list.operations.size()) ? list.operations[index].get() : nullptr;
    // The key is the operation's address, not its index, so an operation that moved in the list
    // still matches. An edit of the history does not show in the address, hence the need for Drop.
    if (mesh_ && operation && operation == of_) return mesh_;
    // Dropping first means a failed build leaves the cache empty rather than holding another
    // operation's mesh.
    Drop();
    std::unique_ptr<MeshData> built = BuildMeshBeforeOperation(list, index, project);
    if (!built) return nullptr;
    ++builds_;
    of_ = operation;
    mesh_ = std::move(built);
    return mesh_;
}

void MeshBeforeCache::Drop() {
    mesh_.reset();
    of_ = nullptr;
}

bool DropSnapshotsForParameterChange(MeshOperationList& list, int parameterId, const ProjectData& project) {
    auto& ops = list.operations;
    const auto first = std::find_if(ops.begin(), ops.end(),
                                    [&](const auto& op) { return op && op->UsesParameter(parameterId, project); });
    // Later operations built on the changed result, so their snapshots go as well. When no
    // operation uses the parameter, first is the end and nothing is dropped.
    for (auto it = first; it != ops.end(); ++it) {
        (*it)->beforeSnapshot.reset();
        (*it)->afterSnapshot.reset();
    }
    return first != ops.end();
}

void ClearProjectMesh(ProjectData& project, const LogLine& log) {
    // Without a library object there is neither a log line nor an event.
    if (!std::as_const(project).Mesh().library) return;
    project.ClearMesh();
    if (log) log("Mesh data cleared");
    NotifyModelListeners(project, {DefinitionKind::MeshRebuilt, ModelEvent::Changed, -1});
}
