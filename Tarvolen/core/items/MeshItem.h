// The base of every mesh operation: one entry of the replayable history that
// builds the project's mesh. The mesh tree owns the ordered list of operations;
// each operation owns its settings, the two cached snapshots of the mesh around
// its last run, the list of the sets it registered and what it remembered of
// the sets it uses.
//
// Operations run only through ExecuteMeshOperation, which re-links their set
// references first and afterwards marks the sets the run made with the
// operation's id and their names relative to it, so that references to them
// survive later rebuilds.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "items/EditHandle.h"
#include "items/ItemDialogs.h"
#include "base/Log.h"
#include "document/MeshData.h"
#include "formulas/ParamFields.h"
#include "items/SetReferences.h"

class ProjectData;

// Second base of the operations that register one main output set (element
// tables, set editors, generators, merges, copies). Operations that change the
// mesh in place without a set of their own (deletions, hole opening, merging of
// coincident vertices) do not have it.
struct MeshItemOutput {
    std::int32_t outputSetId = -1;  // id in the set map of outputKind; -1 while the last run made none
    std::int32_t outputKind = 0;    // SetKind
};

class MeshItem {
public:
    // The operation's type code (the item type tables), fixed at construction.
    const std::int32_t typeCode;
    // Copies of the mesh just after and just before this operation last ran;
    // kept by the replay (after: runs of 50 ms or more; before: the operation
    // being edited and a newly inserted one).
    std::unique_ptr<MeshData> afterSnapshot;
    std::unique_ptr<MeshData> beforeSnapshot;
    // The next set ids of the five set maps (SetKind order) just before the
    // last run; INT_MAX until the replay sets them. A set whose id is at least
    // the mark of its kind was made by this or a later operation.
    std::array<std::int32_t, SetKind::Count> setIdMarks{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    // Unique among the operations of the project; -1 until the project gives
    // the operation one (items/ItemIds.h) or the loader sets the stored one.
    std::int32_t id = -1;
    // Also the name, or the prefix of the names, of the sets it registers.
    std::string name;
    // The mesh tree group holding the operation; "/" separates levels, empty
    // is the top level.
    std::string groupPath;
    // Every set the last run registered, the main output set included, in the
    // order of registration; filled by Apply.
    std::vector<OutputSet> outputSets;
    // Installed by the mesh tree while the operation's panel is shown; the
    // panel calls it after every committed change. May be empty.
    std::function<void()> onChanged;
    // Installed by the mesh tree with onChanged: the mesh just before this
    // operation when it holds no before-snapshot, built from the history once
    // per editing session and kept until the history changes (MeshBeforeCache);
    // null when it cannot be made. May be empty.
    std::function<std::shared_ptr<const MeshData>()> buildMeshBefore;
    // One entry per set reference (CollectSetReferences order) as of the last
    // run; stored with the operation in the project file.
    std::vector<RecordedSetRef> recordedSetRefs;
    // The names of the output sets at the end of the last run, parallel to
    // outputSets.
    std::vector<std::string> outputSetNames;
    // Whether the last run reported a failure (a line beginning "ERROR", or an
    // exception): what it should have made may be missing from the mesh.
    bool lastRunFailed = false;

    // An operation with its defaults and no id yet.
    MeshItem(std::int32_t typeCode, std::string name);
    MeshItem(const MeshItem&) = delete;
    MeshItem& operator=(const MeshItem&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------

    virtual ~MeshItem();

    // Renames the operation and, in this base form, each output set that
    // still exists and whose name begins with the old operation name: that
    // prefix is replaced by the new one (a set name that does not begin with
    // it was chosen for the set and stays); a set whose new name is taken by
    // another set of its kind keeps its name. Every old -> new set name is
    // recorded in the mesh's setRenames. The new operation name itself is
    // checked by the caller.
    virtual void Rename(const std::string& newName, MeshData& mesh);

    // The property panel, built by the window layer's host.
    virtual PropertyPanel* GetDialog(ItemDialogHost& host, ProjectData& project);

    // Changes the project's mesh. The log takes one whole line per call.
    virtual void Apply(ProjectData& project, const LogLine& log) = 0;

    // Appends the operation's input set references. Base: none.
    virtual void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references);

    // Appends the fields that can be bound to parameters. Base: none.
    virtual void CollectParameterBindings(std::vector<ParamFieldRef>& bindings);

    // Appends the handles of the 3D views. Base: none.
    virtual void GetEditHandles(std::vector<EditHandle>& handles);

    // ---- Running, parameters and bindings -----------------------------------

    // Runs the operation on the project: re-links its set references, applies
    // it, marks the sets the run made with this operation's id and their
    // output keys, lists the other sets of the run with the main output set,
    // and records renamed output sets. The only way callers run an operation.
    // An exception that escapes Apply (memory running out, for one) is caught
    // and logged as an ERROR line; the mesh keeps what the run did up to then.
    // Sets lastRunFailed.
    void ExecuteMeshOperation(ProjectData& project, const LogLine& log);

    // (kind, current name) of each output set that can be named: the set's
    // name when it exists, else the name recorded at the end of the last run.
    std::vector<std::pair<std::int32_t, std::string>> GetOutputSetNames(const MeshData& mesh) const;

    // Whether a bound field uses the parameter, directly or through formulas.
    bool UsesParameter(int parameterId, const ProjectData& project) const;

    // Resolves every bound field (EvaluateParamFields). On the first failure
    // one ERROR line is logged and the result is false; the apply then stops
    // without changing the mesh.
    bool EvaluateOperationParameter(const ProjectData& project, const LogLine& log);

    // The binding texts of the project file ("ratio=4", "points=7",
    // "points[2].y=5", "points[0].x.formula=...").
    std::vector<std::string> SaveParameterBindings() const;

    // Reads binding texts back. Entries without "=" and unknown keys are
    // skipped silently. An entry of a known key whose parameter id is not a
    // whole number from 0 to 2147483647, or whose point index names no point
    // of the field, is skipped with a WARNING line through the process-wide
    // log (it must never bind another parameter or grow the point list). The
    // point indices are checked against the points the field holds, so the
    // points are read before the bindings.
    void LoadParameterBindings(const std::vector<std::string>& entries);

};

// The list of bindable fields of an operation (CollectParameterBindings).
std::vector<ParamFieldRef> ParameterBindingsOf(MeshItem& item);
