// Rebuilding the project's mesh from its operation list. The mesh is never
// edited in place: it is what the operations produce when they run one after
// the other on an empty mesh. After anything that changes the list, an
// operation or the current position, the replay rebuilds it from the nearest
// cached snapshot, keeping a snapshot after every operation whose run took
// 50 ms or more, and then tells the model listeners that the mesh was rebuilt.
//
// The main frame wraps it with its log batch, the tree and view refresh and
// the line with the time that took.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "items/ItemLists.h"
#include "base/Log.h"

class ProjectData;

// A monotonic clock in nanoseconds.
using ReplayClock = std::function<std::int64_t()>;
std::int64_t SteadyClockNanoseconds();

// Runs that take at least this long leave a snapshot of the mesh after them.
inline constexpr std::int64_t kSnapshotRunNanoseconds = 50'000'000;

struct ReplayHooks {
    ReplayClock clock = SteadyClockNanoseconds;
    // Called after the after-replay checks and before the rebuild event (the
    // main frame closes its log batch here). May be empty.
    std::function<void()> checksDone;
};

struct ReplaySummary {
    bool singleRerun = false;   // only the current operation ran, from its before-snapshot
    int operationsRun = 0;
    std::int64_t elapsedNanoseconds = 0;  // what the "Mesh rebuilt in" line reports
};

// Rebuilds the project's mesh (runs on the GUI thread):
//  - when the current operation holds a before-snapshot, only it runs again,
//    from that snapshot;
//  - otherwise the snapshots of the operations after the current one are
//    dropped and the operations run from just after the last operation before
//    the current one that holds an after-snapshot (from an empty mesh when
//    none does) up to and including the current one (all of them when there
//    is none). The current operation gets a new before-snapshot and never an
//    after-snapshot; every other operation that ran loses its before-snapshot
//    and, when its run took 50 ms or more, gets a new after-snapshot.
// Logs "Mesh rebuilt in <ms> ms (...)". When the list is not empty and the
// replay reached its last operation, warns about set names that differ only in
// letter case and re-links the set references of every model item, applying
// again each item whose references moved. Then sends the rebuild event (kind
// 13, change 1, id -1). A failing operation reports through the log and the
// replay goes on. A task's worker reading the mesh keeps the document it took
// (ProjectData::ShareMesh).
ReplaySummary ReplayMeshOperations(MeshOperationList& list, ModelItemList& modelItems, ProjectData& project,
                                   const LogLine& log, const ReplayHooks& hooks = {});

// A copy of the mesh just before operation index ran, made from the history
// as the replay makes it: a copy of its before-snapshot when it holds one;
// else the operations before it run again from the nearest after-snapshot
// (from an empty mesh when there is none) and the project's mesh is put back
// as it was. Null for an index out of range, for an operation after the
// current one (it does not apply) and when the copy cannot be made. Their
// lines are not logged again; snapshots stay as they are. GUI thread.
std::unique_ptr<MeshData> BuildMeshBeforeOperation(const MeshOperationList& list, int index, ProjectData& project);

// The mesh just before one operation, built from the history once for an
// editing session of that operation (its panel's page turns, picks and typed
// IDs all resolve in it) and kept until Drop. Whoever owns it drops it when
// the history may have changed: any edit of an operation, a replay, Clear
// Mesh, a project opened or a new one, and when the session ends. The mesh is
// a document of its own (no run shares it); a reader keeps the share it was
// given alive across a Drop. GUI thread.
class MeshBeforeCache {
public:
    // The mesh just before the operation at index (BuildMeshBeforeOperation),
    // built when the cache holds none or one for another operation; null
    // (and nothing kept) when it cannot be made.
    std::shared_ptr<const MeshData> Get(const MeshOperationList& list, int index, ProjectData& project);
    void Drop();
    bool Holds() const { return mesh_ != nullptr; }
    // How many meshes it has built.
    int Builds() const { return builds_; }

private:
    const MeshItem* of_ = nullptr;
    std::shared_ptr<const MeshData> mesh_;
    int builds_ = 0;
};

// What a change of a parameter's value or formula does to the operation list
// before the replay: from the first operation that uses the parameter
// (directly or through formulas, MeshItem::UsesParameter) on, every operation,
// that one included, drops both its snapshots; the operations before it keep
// theirs. Returns whether an operation uses the parameter: only then must the
// mesh be replayed (ReplayMeshOperations) and the open panel shown again.
bool DropSnapshotsForParameterChange(MeshOperationList& list, int parameterId, const ProjectData& project);

// The Clear Mesh command: when the project has a mesh library object, empties
// the mesh (the operations and their snapshots stay), logs "Mesh data cleared"
// and sends the rebuild event.
void ClearProjectMesh(ProjectData& project, const LogLine& log);
