// The results of a task inside its task record: deformations, fields, mesh
// results, tables, 2D curves, bands and plane cuts, the run geometry they
// were computed on and its thick model. Each
// result is a nested record (a type-6 field of its own), so a reader passes
// over what it does not know. Loaded results are checked before a task
// takes them: one whose arrays do not agree (with each other, with its case
// list or with the run geometry) is dropped with a message, so that nothing
// later reads out of bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Results.h"
#include "base/Log.h"

class ProjectReader;
class ProjectWriter;
class TasksItem;
struct FieldHeader;

// What the result fields of one task record gave, before they are checked
// and attached.
struct LoadedResults {
    std::vector<std::shared_ptr<DeformationData>> deformations;
    std::vector<std::shared_ptr<FieldResult>> fields;
    std::vector<std::shared_ptr<MeshResult>> meshResults;
    std::vector<std::shared_ptr<TableResult>> tables;
    std::vector<std::shared_ptr<Curve2DResult>> curves;
    std::vector<std::shared_ptr<BandResult>> bands;
    std::vector<std::shared_ptr<Curve3DResult>> planeCuts;
    std::vector<float> geometry;  // run geometry vertex coordinates; empty when none
    std::shared_ptr<ThickModel> thickModel;
    bool Any() const {
        return !deformations.empty() || !fields.empty() || !meshResults.empty() || !tables.empty() ||
               !curves.empty() || !bands.empty() || !planeCuts.empty();
    }
};

// Writes the task's results (and the run geometry of the first field, else
// deformation, that has one). GUI thread, task not running.
void SaveTaskResults(ProjectWriter& out, const TasksItem& task);

// Writes the task's plane cuts, each as a field of the id (the steady
// aerodynamic task's own field after its requests; 215 for another type).
void SavePlaneCutResults(ProjectWriter& out, const TasksItem& task, std::uint16_t fieldId);
// The field ids of stored plane cuts: the steady aerodynamic task's own, and
// the one every task type reads.
inline constexpr std::uint16_t kSteadyPlaneCutResultField = 285;
inline constexpr std::uint16_t kPlaneCutResultField = 215;

// Reads one result field of a task record into loaded; false for a field id
// that is not a result field (the caller skips it). A plane cut under the
// steady task's own id is read by the caller with LoadPlaneCutResult.
bool LoadTaskResultField(ProjectReader& in, const FieldHeader& header, LoadedResults& loaded);
void LoadPlaneCutResult(ProjectReader& in, LoadedResults& loaded);

// Checks every loaded result and gives the sound ones to the task; a dropped
// one is named in a "WARNING: " message. Without a stored run geometry the
// fields and deformations take the task's prepared one (and deformations
// without element corners the prepared corners), when the task was prepared.
// Returns whether the task received any result.
bool AttachLoadedResults(TasksItem& task, LoadedResults&& loaded, const LogLine& message);

// Why a table cannot be shown safely (values not one per row and column);
// empty when it can.
std::string TableResultProblem(const TableResult& table);
// Why a 2D curve cannot be drawn safely (x and y of other lengths, polyline
// starts not ascending within the points); empty when it can.
std::string Curve2DResultProblem(const Curve2DResult& curve);
