/*
 * Writes the tasks of a project as a run of records and rebuilds them from such a run. A record is
 * a type code, an id and a name, then fields told apart by number up to an end field, so the order
 * of fields matters little to the reader and one it refuses can be passed over. Saving and loading
 * both find a task's type by dynamic_cast, and they must agree on the position of each request
 * flag in the task's lists. While a record is read its results are only collected; once its end is
 * reached they are checked, given the geometry they lack and attached, which decides whether the
 * task is out of date. The structures must already be in the project when tasks are loaded,
 * because older structure lists and the geometry transfer look them up there.
 */
#include "projectfile/TaskFile.h"

#include "projectfile/ResultFile.h"

#include <algorithm>
#include <optional>
#include <set>

#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFileCodes.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AerodynamicTask.h"
#include "tasks/FlutterTask.h"
#include "tasks/AoaSweepTask.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/RunMemory.h"
#include "tasks/TasksItem.h"
#include "tasks/TransientAeroelasticTask.h"

namespace {

// Field ids of a task record.
namespace Field {
// These numbers are the file format: a changed one makes existing files lose that value on load.
// Some are the base of a range, so their neighbours are taken as well: OriginX covers 241 to 243
// and FirstAeroRequest runs up to 274. A new id must also keep clear of the transient ids below
// and of the result ids in ResultFile.h, since all of them share one record.
constexpr std::uint16_t Enabled = 300, OutOfDate = 302, Boundaries = 230, Density = 235, Pressure = 236, Mach = 237,
                        Span = 238, Mac = 239, Area = 240, OriginX = 241, FlowAsAngles = 231, Airspeed = 232,
                        AngleOfAttack = 233, Sideslip = 234, FarField = 244, Curvature = 245, NeighborAngle = 246,
                        CollocationDepth = 247, Singularity = 248, WakeAngle = 249, WakeRows = 250, WakeLength = 251,
                        WakePropagation = 252, WakeFreeStream = 255, WakePropAngle = 253, WakeMinScaling = 254,
                        ShellStructures = 317, SolidStructures = 318, BeamStructures = 326, Constraints = 201,
                        Mpcs = 319, CaseForces = 222, CasePressures = 228, CaseGravity = 341, Forces = 312,
                        Pressures = 313, Gravity = 340, CombinedStructures = 200, FirstStructuralRequest = 223, SecondStructuralRequest = 224,
                        CaseNames = 225, NumModes = 202, LowerFrequency = 203, UpperFrequency = 204,
                        Eigenfrequencies = 205, Eigenvalues = 206, CircularFrequencies = 207, Eigenvectors = 208,
                        ThirdStructuralRequest = 350, FourthStructuralRequest = 353, LowerEigenvalue = 315,
                        UpperEigenvalue = 316, PressureLoadStiffness = 327, FirstAeroRequest = 260,
                        LastAeroRequest = 274, SweepStart = 335, SweepEnd = 336, SweepIncrement = 337,
                        SweepDerivatives = 338, SweepLateral = 339, ForceCurve = 283, PlaneCut = 284;
// Written only for results that a stopped or failed run published.
constexpr std::uint16_t PartialResults = 370;
// The flutter task's own fields.
constexpr std::uint16_t FlutterStart = 355, FlutterEnd = 356, FlutterIncrement = 357, FlutterUpperFrequency = 358,
                        FlutterDamping = 359, FlutterReducedFrequencies = 360;
// Sub-fields of a force distribution curve (450..454) and a plane cut (460..465).
constexpr std::uint16_t CurveName = 450, CurveSpan = 451, CurveForce = 452, CurvePoints = 453, CurveBoundaries = 454,
                        CutName = 460, CutOrigin = 461, CutDirH = 462, CutDirV = 463, CutField = 464,
                        CutBoundaries = 465;
}  // namespace Field

// An empty list still writes its field. The per-case lists depend on this, since a load case is
// known only by the position of its field.
void WriteIds(ProjectWriter& out, std::uint16_t id, const std::vector<int>& ids) {
    out.WriteInt32ArrayField(id, std::span<const std::int32_t>(ids.data(), ids.size()));
}

// Reads the whole array whatever its length; the ids are not checked here against the objects of
// the project.
std::vector<int> ReadIds(ProjectReader& in) {
    const std::vector<std::int32_t> values = in.ReadInt32Array();
    return std::vector<int>(values.begin(), values.end());
}

// Reads into a local first, so that a failed read leaves the caller's value, normally the default
// set by the task's factory, as it was. Most callers drop the returned bool for that reason.
bool ReadFloatField(ProjectReader& in, float& value) {
    float v = 0.0f;
    if (!in.ReadFloat(v)) return false;
    value = v;
    return true;
}

// The parameter is a reference to an array of exactly three floats, so another length does not
// compile and the span cannot run past the end.
void WriteVector(ProjectWriter& out, std::uint16_t id, const float (&v)[3]) {
    out.WriteFloatArrayField(id, std::span<const float>(v, 3));
}

// Takes a blob of exactly three floats; anything else leaves v as it was.
void ReadVector(ProjectReader& in, float (&v)[3]) {
    // The array is read before its length is judged, so a blob of the wrong length is still
    // consumed.
    const std::vector<float> values = in.ReadFloatArray();
    if (values.size() == 3)
        for (int k = 0; k < 3; ++k) v[k] = values[k];
}

// The transient aeroelastic task's own fields.
namespace TransientField {
// ReadTransientField is tried before the general switch of LoadTaskRecords, so an id listed here
// hides the same number there for a transient task. The gaps matter: 326 and 327 belong to the
// beam structures and the pressure load stiffness.
constexpr std::uint16_t Duration = 320, Increment = 321, FieldStride = 322, Damping = 323, DampingFrequency = 324,
                        CurveStride = 325, RelaxWake = 329, IterateCoupling = 330, Tolerance = 331,
                        MaxIterations = 332, FromEquilibrium = 333, IterateEquilibrium = 334, Frozen = 354;
}

// Writes every setting, defaults included, so a later change of a default does not alter a saved
// task. A setting added here needs its case in ReadTransientField, or it is dropped on load.
void WriteTransientFields(ProjectWriter& out, const TasksItemAtr& t) {
    out.WriteDoubleField(TransientField::Duration, t.timeDuration);
    out.WriteDoubleField(TransientField::Increment, t.timeIncrement);
    out.WriteIntField(TransientField::FieldStride, t.fieldResultStride);
    out.WriteDoubleField(TransientField::Damping, t.structuralDamping);
    out.WriteDoubleField(TransientField::DampingFrequency, t.dampingConversionFrequency);
    out.WriteIntField(TransientField::CurveStride, t.curveResultStride);
    out.WriteBoolField(TransientField::RelaxWake, t.relaxWake ? 1 : 0);
    out.WriteBoolField(TransientField::IterateCoupling, t.iterateCoupling ? 1 : 0);
    out.WriteDoubleField(TransientField::Tolerance, t.couplingTolerance);
    out.WriteIntField(TransientField::MaxIterations, t.couplingMaxIterations);
    out.WriteBoolField(TransientField::FromEquilibrium, t.startFromEquilibrium ? 1 : 0);
    out.WriteBoolField(TransientField::IterateEquilibrium, t.iterateEquilibrium ? 1 : 0);
    out.WriteBoolField(TransientField::Frozen, t.frozenGeometry ? 1 : 0);
}

// One field of the transient task; false for a field that is not its own.
// A stride below 1 is stored as 1, as a run uses it.
bool ReadTransientField(ProjectReader& in, std::uint16_t id, TasksItemAtr& t) {
    // The stride is corrected after the read, so a stored 0 becomes 1. The correction also runs
    // when the read fails, on the value the task already had.
    auto stride = [&](int& s) {
        ReadIntValue(in, s);
        s = EffectiveStride(s);
        return true;
    };
    // In these cases the comma operator throws away the outcome of the read and returns true: the
    // field belongs to this task even if its value could not be used, and the old value then
    // stays. False is kept for foreign ids, which the general switch gets to see next.
    switch (id) {
        case TransientField::Duration: return ReadDoubleValue(in, t.timeDuration), true;
        case TransientField::Increment: return ReadDoubleValue(in, t.timeIncrement), true;
        case TransientField::FieldStride: return stride(t.fieldResultStride);
        case TransientField::Damping: return ReadDoubleValue(in, t.structuralDamping), true;
        case TransientField::DampingFrequency: return ReadDoubleValue(in, t.dampingConversionFrequency), true;
        case TransientField::CurveStride: return stride(t.curveResultStride);
        case TransientField::RelaxWake: return ReadBoolValue(in, t.relaxWake), true;
        case TransientField::IterateCoupling: return ReadBoolValue(in, t.iterateCoupling), true;
        case TransientField::Tolerance: return ReadDoubleValue(in, t.couplingTolerance), true;
        case TransientField::MaxIterations: return ReadIntValue(in, t.couplingMaxIterations), true;
        case TransientField::FromEquilibrium: return ReadBoolValue(in, t.startFromEquilibrium), true;
        case TransientField::IterateEquilibrium: return ReadBoolValue(in, t.iterateEquilibrium), true;
        case TransientField::Frozen: return ReadBoolValue(in, t.frozenGeometry), true;
        default: return false;
    }
}

// Writes one nested field per request under a repeated id, so the order of the fields is the order
// of the requests. The sub-field ids count only inside their nested field.
void WriteChartRequests(ProjectWriter& out, const TasksItemAss& task) {
    for (const ForceDistributionRequest& r : task.forceDistributions) {
        // The length of the nested field is not known yet, so a placeholder goes out here and is
        // patched last, after the sub-fields and their end field.
        const LengthPlaceholder length = out.BeginNestedField(Field::ForceCurve);
        out.WriteStringField(Field::CurveName, r.name);
        WriteVector(out, Field::CurveSpan, r.spanDirection);
        WriteVector(out, Field::CurveForce, r.forceDirection);
        out.WriteIntField(Field::CurvePoints, r.points);
        out.WriteInt32ArrayField(Field::CurveBoundaries, std::span<const std::int32_t>(r.boundaryIds));
        out.WriteEndField();
        length.PatchBlobLength();
    }
    for (const PlaneCutRequest& r : task.planeCutRequests) {
        // Follows the same order as the force curves above: placeholder, sub-fields, end field,
        // then the patch.
        const LengthPlaceholder length = out.BeginNestedField(Field::PlaneCut);
        out.WriteStringField(Field::CutName, r.name);
        WriteVector(out, Field::CutOrigin, r.origin);
        WriteVector(out, Field::CutDirH, r.dirH);
        WriteVector(out, Field::CutDirV, r.dirV);
        out.WriteIntField(Field::CutField, r.field);
        out.WriteInt32ArrayField(Field::CutBoundaries, std::span<const std::int32_t>(r.boundaryIds));
        out.WriteEndField();
        length.PatchBlobLength();
    }
}

// Fills a fresh request from the sub-fields in whatever order they come; one that is absent keeps
// the default of the request type. It returns true even for an incomplete request, because the
// field itself was handled.
bool ReadForceCurve(ProjectReader& in, TasksItemAss& task) {
    ForceDistributionRequest r;
    in.ReadNestedValue([&](std::uint64_t) {
        ReadRecordFields(in, [&](const FieldHeader& header) {
            switch (header.id) {
                case Field::CurveName: in.ReadCheckedStringValue(r.name); return true;
                case Field::CurveSpan: ReadVector(in, r.spanDirection); return true;
                case Field::CurveForce: ReadVector(in, r.forceDirection); return true;
                case Field::CurvePoints: ReadIntValue(in, r.points); return true;
                case Field::CurveBoundaries: r.boundaryIds = ReadIds(in); return true;
                default: return false;
            }
        });
    });
    // Appending keeps the order of the file, which is the order the requests were saved in.
    task.forceDistributions.push_back(std::move(r));
    return true;
}

// The counterpart of the plane cut loop in WriteChartRequests. An unknown sub-field is refused
// inside the nested record and does not end the reading of the request.
bool ReadPlaneCut(ProjectReader& in, TasksItemAss& task) {
    PlaneCutRequest r;
    in.ReadNestedValue([&](std::uint64_t) {
        ReadRecordFields(in, [&](const FieldHeader& header) {
            switch (header.id) {
                case Field::CutName: in.ReadCheckedStringValue(r.name); return true;
                case Field::CutOrigin: ReadVector(in, r.origin); return true;
                case Field::CutDirH: ReadVector(in, r.dirH); return true;
                case Field::CutDirV: ReadVector(in, r.dirV); return true;
                case Field::CutField: ReadIntValue(in, r.field); return true;
                case Field::CutBoundaries: r.boundaryIds = ReadIds(in); return true;
                default: return false;
            }
        });
    });
    // The request is added even if some sub-fields were missing, with the defaults in their place.
    task.planeCutRequests.push_back(std::move(r));
    return true;
}

// The structural result requests of fields 223, 224, 350 and 353: the
// task's field requests in order, then its table requests, leaving out the
// requests stored in fields of their own (the aerodynamic ones, 260 to 274,
// and the sweep's, 338 and 339), which would otherwise be read twice.
std::vector<const ResultRequestDef*> StructuralRequests(TasksItem& task) {
    // Requests are matched by the address of their flag, not by name, so a flag listed here must
    // be the very object that the request definitions point to.
    std::vector<std::atomic<bool>*> aeroFlags;
    if (auto* aero = dynamic_cast<AerodynamicTask*>(&task)) {
        const auto flags = aero->FileRequestFlags();
        aeroFlags.assign(flags.begin(), flags.end());
    }
    if (auto* sweep = dynamic_cast<TasksItemAsw*>(&task)) {
        aeroFlags.push_back(&sweep->requestDerivatives);
        aeroFlags.push_back(&sweep->requestLateralQuantities);
    }
    // The returned pointers refer into the task's own request lists and hold only while those
    // lists are unchanged. The position in the result picks the field id: with field requests A, B
    // and C, where B is aerodynamic, and a table request D, A goes to 223, C to 224 and D to 350.
    // Reordering the requests of a task type therefore changes what existing files mean.
    std::vector<const ResultRequestDef*> requests;
    // A request without a flag stays in the list, since no null is among the collected flags. It
    // keeps its position, so the ones after it do not move to another field.
    for (const auto* list : {&task.fieldRequests, &task.tableRequests})
        for (const ResultRequestDef& r : *list)
            if (std::find(aeroFlags.begin(), aeroFlags.end(), r.flag) == aeroFlags.end()) requests.push_back(&r);
    return requests;
}

}  // namespace

// Writes the count and then one record per task. The calls that write the code, id and name are
// the fixed head, which carries no field ids and must stay in the order LoadTaskRecords reads it.
void SaveTaskRecords(ProjectWriter& out, const ProjectData& project, bool withResults) {
    // Empty entries are counted out first because the count stands ahead of the records. The loop
    // below must skip exactly the same entries, or the reader would expect another number of
    // records.
    std::int32_t count = 0;
    for (const auto& task : project.tasks)
        if (task) ++count;
    out.WriteInt32(count);
    for (const auto& task : project.tasks) {
        if (!task) continue;
        const TasksItem& t = *task;
        const TaskSelections& s = t.selection;
        out.WriteRawString(TaskTypeCode(t.typeCode));
        out.WriteInt32(t.id);
        out.WriteRawString(t.name);
        out.WriteBoolField(Field::Enabled, t.enabled ? 1 : 0);
        // Results are stored only from an idle task; without them the task
        // runs again after a load.
        const bool results = withResults && !t.busy.load();
        // A task is stored as current only if its results go into the file and are current
        // themselves. A save without results, or one made while the task is busy, writes 1 here
        // even if outOfDate is false in memory.
        out.WriteBoolField(Field::OutOfDate, results && !t.outOfDate ? 0 : 1);
        if (results && t.Results().partial) out.WriteBoolField(Field::PartialResults, 1);
        WriteIds(out, Field::Boundaries, s.selectedBoundaries);
        out.WriteFloatField(Field::Density, t.density);
        out.WriteFloatField(Field::Pressure, t.refPressure);
        out.WriteFloatField(Field::Mach, t.machNumber);
        out.WriteFloatField(Field::Span, t.refSpan);
        out.WriteFloatField(Field::Mac, t.refMac);
        out.WriteFloatField(Field::Area, t.refArea);
        // The three coordinates go out as three fields, 241, 242 and 243, not as one array.
        for (int k = 0; k < 3; ++k) out.WriteFloatField(static_cast<std::uint16_t>(Field::OriginX + k), t.refOrigin[k]);
        out.WriteBoolField(Field::FlowAsAngles, t.flowAsAngles ? 1 : 0);
        out.WriteFloatField(Field::Airspeed, t.airspeed);
        out.WriteFloatField(Field::AngleOfAttack, t.angleOfAttack);
        out.WriteFloatField(Field::Sideslip, t.sideslipAngle);
        out.WriteFloatField(Field::FarField, t.farFieldCoef);
        out.WriteIntField(Field::Curvature, t.curvatureCorrection);
        out.WriteFloatField(Field::NeighborAngle, t.neighborAngle);
        out.WriteFloatField(Field::CollocationDepth, t.collocationDepth);
        out.WriteIntField(Field::Singularity, t.singularityType);
        out.WriteFloatField(Field::WakeAngle, t.wakeReleaseAngle);
        out.WriteIntField(Field::WakeRows, t.wakeRows);
        out.WriteFloatField(Field::WakeLength, t.wakeLength);
        out.WriteIntField(Field::WakePropagation, t.wakePropagationType);
        out.WriteBoolField(Field::WakeFreeStream, t.wakeFollowsFreeStream ? 1 : 0);
        out.WriteFloatField(Field::WakePropAngle, t.wakePropAngle);
        out.WriteFloatField(Field::WakeMinScaling, t.wakeMinScaling);
        // The id is the first id plus the position of the flag, so the third flag is stored as
        // 262. The reader turns the id back into the same position, which makes the order of
        // FileRequestFlags part of the file format.
        if (auto* aero = dynamic_cast<AerodynamicTask*>(task.get())) {
            const auto flags = aero->FileRequestFlags();
            for (std::size_t r = 0; r < flags.size(); ++r)
                out.WriteBoolField(static_cast<std::uint16_t>(Field::FirstAeroRequest + r), flags[r]->load() ? 1 : 0);
        }
        WriteIds(out, Field::ShellStructures, s.selectedShellStructures);
        WriteIds(out, Field::SolidStructures, s.selectedSolidStructures);
        WriteIds(out, Field::BeamStructures, s.selectedBeamStructures);
        WriteIds(out, Field::Constraints, s.selectedConstraints);
        WriteIds(out, Field::Mpcs, s.selectedMpcs);
        // One field per load case under the same id. With forces for two cases, 222 appears twice,
        // the first for case one and the second for case two.
        for (const auto& list : s.loadCaseForces) WriteIds(out, Field::CaseForces, list);
        for (const auto& list : s.loadCasePressures) WriteIds(out, Field::CasePressures, list);
        for (const auto& list : s.loadCaseGravity) WriteIds(out, Field::CaseGravity, list);
        WriteIds(out, Field::Forces, s.selectedForces);
        WriteIds(out, Field::Pressures, s.selectedPressures);
        WriteIds(out, Field::Gravity, s.selectedGravity);
        auto writeFlag = [&](std::uint16_t id, const std::atomic<bool>& flag) { out.WriteBoolField(id, flag.load() ? 1 : 0); };
        // The ids 202, 206, 208 and the four structural ones are shared between task types, and
        // the meaning of a request field depends on the type. Each branch must match the checks by
        // type in the switch of LoadTaskRecords.
        if (const auto* nfa = dynamic_cast<const TasksItemNfa*>(&t)) {
            out.WriteIntField(Field::NumModes, nfa->numModes);
            writeFlag(Field::Eigenvalues, nfa->eigenvaluesRequested);
            writeFlag(Field::Eigenvectors, nfa->eigenvectorsRequested);
        } else if (const auto* bck = dynamic_cast<const TasksItemBck*>(&t)) {
            out.WriteIntField(Field::NumModes, bck->numModes);
            writeFlag(Field::Eigenvectors, bck->eigenvectorsRequested);
            writeFlag(Field::FirstStructuralRequest, bck->displacementsRequested);
            writeFlag(Field::SecondStructuralRequest, bck->vonMisesRequested);
            writeFlag(Field::ThirdStructuralRequest, bck->stressComponentsRequested);
            writeFlag(Field::FourthStructuralRequest, bck->stressExtremesRequested);
        } else if (const auto* aeroelastic = dynamic_cast<const AeroelasticTask*>(&t)) {
            // The flutter task is also an aeroelastic one, so its number of modes is written
            // inside this branch; its other fields follow further down.
            if (const auto* afl = dynamic_cast<const TasksItemAfl*>(&t)) out.WriteIntField(Field::NumModes, afl->numModes);
            const std::uint16_t requestIds[4] = {Field::FirstStructuralRequest, Field::SecondStructuralRequest,
                                                 Field::ThirdStructuralRequest, Field::FourthStructuralRequest};
            // The position of the flag chooses the id, and the reader asks for
            // StructuralRequestFlags at the same positions 0 to 3.
            const auto flags = aeroelastic->StructuralRequestFlags();
            for (std::size_t r = 0; r < flags.size(); ++r) out.WriteBoolField(requestIds[r], flags[r]->load() ? 1 : 0);
        } else {
            // The structural requests: the field requests in order, then the
            // table requests, as the four fields 223, 224, 350, 353.
            const std::uint16_t requestIds[4] = {Field::FirstStructuralRequest, Field::SecondStructuralRequest,
                                                 Field::ThirdStructuralRequest, Field::FourthStructuralRequest};
            const std::vector<const ResultRequestDef*> requests = StructuralRequests(*task);
            // There are four ids, so the loop ends after four requests or at the end of a shorter
            // list. A request without a flag is written as 0 to hold its place.
            for (std::size_t r = 0; r < requests.size() && r < 4; ++r)
                out.WriteBoolField(requestIds[r], requests[r]->flag && requests[r]->flag->load() ? 1 : 0);
        }
        out.WriteStringListField(Field::CaseNames, s.loadCaseNames);
        // The fields of the task's own type.
        if (const auto* nfa = dynamic_cast<const TasksItemNfa*>(&t)) {
            out.WriteDoubleField(Field::LowerFrequency, nfa->lowerFrequency);
            out.WriteDoubleField(Field::UpperFrequency, nfa->upperFrequency);
            writeFlag(Field::Eigenfrequencies, nfa->eigenfrequenciesRequested);
            writeFlag(Field::CircularFrequencies, nfa->circularFrequenciesRequested);
        } else if (const auto* bck = dynamic_cast<const TasksItemBck*>(&t)) {
            out.WriteDoubleField(Field::LowerEigenvalue, bck->lowerEigenvalue);
            out.WriteDoubleField(Field::UpperEigenvalue, bck->upperEigenvalue);
            out.WriteBoolField(Field::PressureLoadStiffness, bck->pressureLoadStiffness ? 1 : 0);
        }
        // The two request flags of the sweep have ids of their own here, which is why
        // StructuralRequests leaves them out.
        if (const auto* sweep = dynamic_cast<const TasksItemAsw*>(task.get())) {
            out.WriteFloatField(Field::SweepStart, sweep->sweepStartAngle);
            out.WriteFloatField(Field::SweepEnd, sweep->sweepEndAngle);
            out.WriteFloatField(Field::SweepIncrement, sweep->sweepIncrement);
            out.WriteBoolField(Field::SweepDerivatives, sweep->requestDerivatives.load() ? 1 : 0);
            out.WriteBoolField(Field::SweepLateral, sweep->requestLateralQuantities.load() ? 1 : 0);
        }
        if (const auto* steady = dynamic_cast<const TasksItemAss*>(task.get())) WriteChartRequests(out, *steady);
        if (const auto* transient = dynamic_cast<const TasksItemAtr*>(task.get())) WriteTransientFields(out, *transient);
        if (const auto* afl = dynamic_cast<const TasksItemAfl*>(task.get())) {
            out.WriteDoubleField(Field::FlutterStart, afl->startAirspeed);
            out.WriteDoubleField(Field::FlutterEnd, afl->endAirspeed);
            out.WriteDoubleField(Field::FlutterIncrement, afl->airspeedIncrement);
            out.WriteDoubleField(Field::FlutterUpperFrequency, afl->modeUpperFrequency);
            out.WriteDoubleField(Field::FlutterDamping, afl->structuralDamping);
            out.WriteIntField(Field::FlutterReducedFrequencies, afl->reducedFrequencyCount);
        }
        // Uses the decision taken at the top of the record and does not ask busy again, so the
        // out-of-date field and the presence of results cannot contradict each other.
        if (results) SaveTaskResults(out, t);
        // The next record begins directly after this end field, with no length in between, so the
        // reader depends on it to find the following type code.
        out.WriteEndField();
    }
}

// Replaces the project's tasks by those in the file. A damaged count leaves the project without
// tasks, while a record head that cannot be read ends the load and keeps the tasks completed
// before it.
void LoadTaskRecords(ProjectReader& in, ProjectData& project, const LogLine& message) {
    // The tasks are stopped and joined before the list is cleared, so that no run is still going
    // on when the project lets go of its task.
    for (const auto& task : project.tasks)
        if (task) task->StopAndJoin();
    project.tasks.clear();
    std::int32_t count = 0;
    if (!in.ReadInt32(count) || count < 0) return;
    std::set<std::int32_t> ids;
    // The count alone is not relied on: the loop also ends at the limit of the input, so a count
    // larger than the data does not keep it going.
    for (std::int32_t n = 0; n < count && !in.AtLimit(); ++n) {
        std::string code, name;
        std::int32_t id = -1;
        if (!in.ReadCheckedStringValue(code) || !in.ReadInt32(id) || !in.ReadCheckedStringValue(name)) return;
        const std::optional<std::int32_t> typeCode = ParseTaskTypeCode(code);
        const TaskType* type = typeCode ? FindTaskType(*typeCode) : nullptr;
        // The fields of a task that cannot be made are still passed over, because the next record
        // starts only after its end field. The task is noted as dropped, and its id stays free for
        // a later record.
        if (!type || !type->factory) {
            SkipRecordFields(in);
            in.State().droppedDefinitions.push_back("Task '" + name + "' (" + code +
                                                    "): this build cannot make tasks of its type");
            continue;
        }
        // An id must lie between 0 and kLargestId and be new in this file. If two records carry
        // the id 3, the first keeps it and the second gets a fresh one, chosen from the ids taken
        // so far.
        if (id < 0 || id > kLargestId || ids.count(id)) {
            std::vector<std::int32_t> taken(ids.begin(), ids.end());
            const std::int32_t fresh = NextTaskId(taken);
            if (message)
                message("WARNING: Task '" + name + "' had the id " + std::to_string(id) +
                        ", which is not valid or taken; it has the id " + std::to_string(fresh) + " now");
            id = fresh;
        }
        std::shared_ptr<TasksItem> task = type->factory(name, id);
        if (!task) continue;
        // Entered only now, when the task exists, so that later records are checked against the
        // ids really in use.
        ids.insert(id);
        TasksItem& t = *task;
        TaskSelections& s = t.selection;
        auto* aero = dynamic_cast<AerodynamicTask*>(task.get());
        auto* sweep = dynamic_cast<TasksItemAsw*>(task.get());
        auto* steady = dynamic_cast<TasksItemAss*>(task.get());
        auto* aeroelastic = dynamic_cast<AeroelasticTask*>(task.get());
        auto* afl = dynamic_cast<TasksItemAfl*>(task.get());
        // The value is read through a plain bool that starts with the current state, because the
        // reader cannot fill an atomic and a failed read should change nothing. With a null flag
        // the value is still consumed and then discarded.
        auto readFlagAt = [&](std::atomic<bool>* flag) {
            bool on = flag ? flag->load() : false;
            ReadBoolValue(in, on);
            if (flag) flag->store(on);
            return true;
        };
        // Each is set by the first field of its kind, so that the first stored list replaces the
        // lists the task was created with and the later ones are added to it.
        bool caseForcesRead = false, casePressuresRead = false, caseGravityRead = false;
        auto* nfa = dynamic_cast<TasksItemNfa*>(&t);
        auto* bck = dynamic_cast<TasksItemBck*>(&t);
        auto readFlag = [&](std::atomic<bool>& flag) {
            bool on = flag.load();
            ReadBoolValue(in, on);
            flag.store(on);
            return true;
        };
        // Field 302; without it a task is out of date exactly when it has no results.
        std::optional<bool> storedOutOfDate;
        // Held back until the results have been checked, since it says something only about
        // results that are kept.
        bool partial = false;
        // Field 200 of older files: shell and solid structures in one list.
        std::vector<int> combinedStructures;
        // Results are gathered here and not given to the task at once, because their checks need
        // the case list and the run geometry, which may stand in other fields of the record.
        LoadedResults loaded;
        auto* transient = dynamic_cast<TasksItemAtr*>(&t);
        // The callback returns true for a field it has consumed and false for one that it leaves
        // to be skipped. It must not consume a value and then return false, or the reader would
        // lose its place.
        ReadRecordFields(in, [&](const FieldHeader& header) {
            if (transient && ReadTransientField(in, header.id, *transient)) return true;
            switch (header.id) {
                case Field::Enabled: return ReadBoolValue(in, t.enabled), true;
                case Field::OutOfDate: {
                    // Starts as true, so a field that is present but cannot be read counts as out
                    // of date.
                    bool value = true;
                    ReadBoolValue(in, value);
                    storedOutOfDate = value;
                    return true;
                }
                case Field::PartialResults: return ReadBoolValue(in, partial), true;
                case Field::CombinedStructures: combinedStructures = ReadIds(in); return true;
                case Field::Boundaries: s.selectedBoundaries = ReadIds(in); return true;
                case Field::Density: return ReadFloatField(in, t.density), true;
                case Field::Pressure: return ReadFloatField(in, t.refPressure), true;
                case Field::Mach: return ReadFloatField(in, t.machNumber), true;
                case Field::Span: return ReadFloatField(in, t.refSpan), true;
                case Field::Mac: return ReadFloatField(in, t.refMac), true;
                case Field::Area: return ReadFloatField(in, t.refArea), true;
                case Field::OriginX:
                case Field::OriginX + 1:
                // The id gives the index: 242 minus 241 is 1, the second coordinate.
                case Field::OriginX + 2: return ReadFloatField(in, t.refOrigin[header.id - Field::OriginX]), true;
                case Field::FlowAsAngles: return ReadBoolValue(in, t.flowAsAngles), true;
                case Field::Airspeed: return ReadFloatField(in, t.airspeed), true;
                case Field::AngleOfAttack: return ReadFloatField(in, t.angleOfAttack), true;
                case Field::Sideslip: return ReadFloatField(in, t.sideslipAngle), true;
                case Field::FarField: return ReadFloatField(in, t.farFieldCoef), true;
                case Field::Curvature: return ReadIntValue(in, t.curvatureCorrection), true;
                case Field::NeighborAngle: return ReadFloatField(in, t.neighborAngle), true;
                case Field::CollocationDepth: return ReadFloatField(in, t.collocationDepth), true;
                case Field::Singularity: return ReadIntValue(in, t.singularityType), true;
                case Field::WakeAngle: return ReadFloatField(in, t.wakeReleaseAngle), true;
                case Field::WakeRows: return ReadIntValue(in, t.wakeRows), true;
                case Field::WakeLength: return ReadFloatField(in, t.wakeLength), true;
                case Field::WakePropagation: return ReadIntValue(in, t.wakePropagationType), true;
                case Field::WakeFreeStream: return ReadBoolValue(in, t.wakeFollowsFreeStream), true;
                case Field::WakePropAngle: return ReadFloatField(in, t.wakePropAngle), true;
                case Field::WakeMinScaling: return ReadFloatField(in, t.wakeMinScaling), true;
                case Field::ShellStructures: s.selectedShellStructures = ReadIds(in); return true;
                case Field::SolidStructures: s.selectedSolidStructures = ReadIds(in); return true;
                case Field::BeamStructures: s.selectedBeamStructures = ReadIds(in); return true;
                case Field::Constraints: s.selectedConstraints = ReadIds(in); return true;
                case Field::Mpcs: s.selectedMpcs = ReadIds(in); return true;
                case Field::CaseForces:
                    // Clearing only at the first field means that a record without any such field
                    // keeps the lists from the factory, while one with two fields ends with
                    // exactly two lists.
                    if (!caseForcesRead) s.loadCaseForces.clear(), caseForcesRead = true;
                    s.loadCaseForces.push_back(ReadIds(in));
                    return true;
                case Field::CasePressures:
                    if (!casePressuresRead) s.loadCasePressures.clear(), casePressuresRead = true;
                    s.loadCasePressures.push_back(ReadIds(in));
                    return true;
                case Field::CaseGravity:
                    if (!caseGravityRead) s.loadCaseGravity.clear(), caseGravityRead = true;
                    s.loadCaseGravity.push_back(ReadIds(in));
                    return true;
                case Field::Forces: s.selectedForces = ReadIds(in); return true;
                case Field::Pressures: s.selectedPressures = ReadIds(in); return true;
                case Field::Gravity: s.selectedGravity = ReadIds(in); return true;
                case Field::NumModes:
                    // One id serves three task types. For any other type it is refused, so a stray
                    // value is skipped and not stored somewhere unrelated.
                    if (nfa) return ReadIntValue(in, nfa->numModes), true;
                    if (bck) return ReadIntValue(in, bck->numModes), true;
                    if (afl) return ReadIntValue(in, afl->numModes), true;
                    return false;
                case Field::LowerFrequency: return nfa ? (ReadDoubleValue(in, nfa->lowerFrequency), true) : false;
                case Field::UpperFrequency: return nfa ? (ReadDoubleValue(in, nfa->upperFrequency), true) : false;
                case Field::Eigenfrequencies: return nfa ? readFlag(nfa->eigenfrequenciesRequested) : false;
                case Field::Eigenvalues: return nfa ? readFlag(nfa->eigenvaluesRequested) : false;
                case Field::CircularFrequencies: return nfa ? readFlag(nfa->circularFrequenciesRequested) : false;
                case Field::Eigenvectors:
                    if (nfa) return readFlag(nfa->eigenvectorsRequested);
                    if (bck) return readFlag(bck->eigenvectorsRequested);
                    return false;
                case Field::LowerEigenvalue: return bck ? (ReadDoubleValue(in, bck->lowerEigenvalue), true) : false;
                case Field::UpperEigenvalue: return bck ? (ReadDoubleValue(in, bck->upperEigenvalue), true) : false;
                case Field::PressureLoadStiffness:
                    return bck ? (ReadBoolValue(in, bck->pressureLoadStiffness), true) : false;
                // Buckling and aeroelastic tasks are answered in the case of their own id. Other
                // types fall through to the last case, which works out from the id which request
                // is meant.
                case Field::FirstStructuralRequest:
                    if (bck) return readFlag(bck->displacementsRequested);
                    if (aeroelastic) return readFlag(*aeroelastic->StructuralRequestFlags()[0]);
                    [[fallthrough]];
                case Field::SecondStructuralRequest:
                    if (bck && header.id == Field::SecondStructuralRequest) return readFlag(bck->vonMisesRequested);
                    if (aeroelastic && header.id == Field::SecondStructuralRequest)
                        return readFlag(*aeroelastic->StructuralRequestFlags()[1]);
                    [[fallthrough]];
                case Field::ThirdStructuralRequest:
                    if (bck && header.id == Field::ThirdStructuralRequest) return readFlag(bck->stressComponentsRequested);
                    if (aeroelastic && header.id == Field::ThirdStructuralRequest)
                        return readFlag(*aeroelastic->StructuralRequestFlags()[2]);
                    [[fallthrough]];
                case Field::FourthStructuralRequest: {
                    // A buckling task gets here only with id 353, because the cases above have
                    // already returned for the other three.
                    if (bck) return readFlag(bck->stressExtremesRequested);
                    if (aeroelastic) return readFlag(*aeroelastic->StructuralRequestFlags()[3]);
                    bool on = true;
                    ReadBoolValue(in, on);
                    // Turns the id back into the position that SaveTaskRecords used, so 350 gives
                    // 2, the third entry of StructuralRequests. The ids are not consecutive, so a
                    // subtraction would not do.
                    std::size_t r = header.id == Field::FirstStructuralRequest    ? 0
                                    : header.id == Field::SecondStructuralRequest ? 1
                                    : header.id == Field::ThirdStructuralRequest  ? 2
                                                                                  : 3;
                    const std::vector<const ResultRequestDef*> requests = StructuralRequests(t);
                    // A position past the end of the list, or a request without a flag, drops the
                    // value. The field still counts as read.
                    if (r < requests.size() && requests[r]->flag) requests[r]->flag->store(on);
                    return true;
                }
                case Field::CaseNames: in.ReadStringListValue(s.loadCaseNames); return true;
                case Field::ForceCurve: return steady ? ReadForceCurve(in, *steady) : false;
                case Field::PlaneCut: return steady ? ReadPlaneCut(in, *steady) : false;
                case kSteadyPlaneCutResultField:
                    // A field of another type under this id is refused before anything is read
                    // from it, so it is skipped as a whole.
                    if (!steady || header.type != FieldType::Blob) return false;
                    LoadPlaneCutResult(in, loaded);
                    return true;
                case Field::SweepStart: return sweep ? ReadFloatField(in, sweep->sweepStartAngle), true : false;
                case Field::SweepEnd: return sweep ? ReadFloatField(in, sweep->sweepEndAngle), true : false;
                case Field::SweepIncrement: return sweep ? ReadFloatField(in, sweep->sweepIncrement), true : false;
                case Field::SweepDerivatives: return sweep ? readFlagAt(&sweep->requestDerivatives) : false;
                case Field::SweepLateral: return sweep ? readFlagAt(&sweep->requestLateralQuantities) : false;
                case Field::FlutterStart: return afl ? (ReadDoubleValue(in, afl->startAirspeed), true) : false;
                case Field::FlutterEnd: return afl ? (ReadDoubleValue(in, afl->endAirspeed), true) : false;
                case Field::FlutterIncrement: return afl ? (ReadDoubleValue(in, afl->airspeedIncrement), true) : false;
                case Field::FlutterUpperFrequency:
                    return afl ? (ReadDoubleValue(in, afl->modeUpperFrequency), true) : false;
                case Field::FlutterDamping: return afl ? (ReadDoubleValue(in, afl->structuralDamping), true) : false;
                case Field::FlutterReducedFrequencies:
                    return afl ? (ReadIntValue(in, afl->reducedFrequencyCount), true) : false;
                default:
                    // The range is tested only for aerodynamic tasks. With other types these ids
                    // go on to LoadTaskResultField like the rest, and it refuses those that are
                    // not results.
                    if (aero && header.id >= Field::FirstAeroRequest && header.id <= Field::LastAeroRequest)
                        return readFlagAt(aero->FileRequestFlags()[header.id - Field::FirstAeroRequest]);
                    return LoadTaskResultField(in, header, loaded);
            }
        });
        // The per-case lists have one entry per load case.
        const std::size_t cases = std::max({s.loadCaseForces.size(), s.loadCasePressures.size(),
                                            s.loadCaseGravity.size(), std::size_t{1}});
        if (t.typeCode == 1) {
            s.loadCaseForces.resize(cases);
            s.loadCasePressures.resize(cases);
            s.loadCaseGravity.resize(cases);
        }
        // Only results that pass their checks are kept; without any the task
        // needs a run.
        // A result dropped as damaged is noted for the load's report: a save
        // over the file would lose it.
        const LogLine noted = [&](const std::string& line) {
            // Only lines that begin with the prefix are noted, and without it: "WARNING: X" is
            // noted as "X", while the caller's message gets the full line. Other lines are just
            // passed on.
            const std::string prefix = "WARNING: ";
            if (line.rfind(prefix, 0) == 0) in.State().droppedResults.push_back(line.substr(prefix.size()));
            if (message) message(line);
        };
        // Fields and deformations stored without the geometry of their run
        // (or deformations without their element corners) take it from the
        // task's model, transferred again from the project as it was read
        // (no solve); those not on its nodes and elements are dropped with a
        // warning.
        bool rebuildGeometry = loaded.geometry.empty() && (!loaded.fields.empty() || !loaded.deformations.empty());
        // A deformation without element corners asks for the transfer even when the run geometry
        // itself was stored.
        for (const auto& d : loaded.deformations) rebuildGeometry = rebuildGeometry || (d && d->elementNodes.empty());
        // Comes after the record's fields have been read and before the attach, which takes the
        // prepared geometry for results that have none.
        if (rebuildGeometry) t.PrepareWhileIdle(project);
        // Without any loaded result the attach is not called at all. The thick model or the
        // geometry alone does not count as a result, so such a record leaves the task in need of a
        // run.
        const bool kept = loaded.Any() && AttachLoadedResults(t, std::move(loaded), noted);
        // The results took what they needed from the transfer's tables; the
        // model in the solvers waits for nobody (the next run transfers it).
        if (rebuildGeometry) {
            t.ReleaseSolvers();
            ReturnFreedMemory();
        }
        // Kept results with no stored field 302 make the task current, and kept results stored as
        // out of date stay so. With nothing kept the task is out of date even if the file says
        // otherwise.
        t.outOfDate = !kept || storedOutOfDate.value_or(false);
        t.Results().partial = kept && partial;
        // Each id goes to the kind of structure that has it, with shells asked first. An id found
        // in neither list is left out, so the selection does not name a structure that is not
        // there.
        for (int id : combinedStructures) {
            if (FindById(std::as_const(project).shellStructures, id))
                s.selectedShellStructures.push_back(id);
            else if (FindById(std::as_const(project).solidStructures, id))
                s.selectedSolidStructures.push_back(id);
        }
        // Set after the possible transfer above, whose solvers have been released again, so the
        // next run has to prepare the task anew.
        t.needsPreparation = true;
        // The task joins the project only when it is complete, in the order of the file.
        project.tasks.push_back(std::move(task));
    }
}
