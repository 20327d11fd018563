#include "projectfile/TaskFile.h"

#include <algorithm>
#include <set>

#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFileCodes.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/TasksItem.h"

namespace {

// Field ids of a task record.
namespace Field {
constexpr std::uint16_t Enabled = 300, OutOfDate = 302, Boundaries = 230, Density = 235, Pressure = 236, Mach = 237,
                        Span = 238, Mac = 239, Area = 240, OriginX = 241, FlowAsAngles = 231, Airspeed = 232,
                        AngleOfAttack = 233, Sideslip = 234, FarField = 244, Curvature = 245, NeighborAngle = 246,
                        CollocationDepth = 247, Singularity = 248, WakeAngle = 249, WakeRows = 250, WakeLength = 251,
                        WakePropagation = 252, WakeFreeStream = 255, WakePropAngle = 253, WakeMinScaling = 254,
                        ShellStructures = 317, SolidStructures = 318, BeamStructures = 326, Constraints = 201,
                        Mpcs = 319, CaseForces = 222, CasePressures = 228, CaseGravity = 341, Forces = 312,
                        Pressures = 313, Gravity = 340, FirstStructuralRequest = 223, SecondStructuralRequest = 224,
                        CaseNames = 225, NumModes = 202, LowerFrequency = 203, UpperFrequency = 204,
                        Eigenfrequencies = 205, Eigenvalues = 206, CircularFrequencies = 207, Eigenvectors = 208,
                        ThirdStructuralRequest = 350, FourthStructuralRequest = 353, LowerEigenvalue = 315,
                        UpperEigenvalue = 316, PressureLoadStiffness = 327;
}

void WriteIds(ProjectWriter& out, std::uint16_t id, const std::vector<int>& ids) {
    out.WriteInt32ArrayField(id, std::span<const std::int32_t>(ids.data(), ids.size()));
}

std::vector<int> ReadIds(ProjectReader& in) {
    const std::vector<std::int32_t> values = in.ReadInt32Array();
    return std::vector<int>(values.begin(), values.end());
}

bool ReadFloatField(ProjectReader& in, float& value) {
    float v = 0.0f;
    if (!in.ReadFloat(v)) return false;
    value = v;
    return true;
}

}  // namespace

void SaveTaskRecords(ProjectWriter& out, const ProjectData& project) {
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
        // Results are not stored: the task runs again after a load.
        out.WriteBoolField(Field::OutOfDate, 1);
        WriteIds(out, Field::Boundaries, s.selectedBoundaries);
        out.WriteFloatField(Field::Density, t.density);
        out.WriteFloatField(Field::Pressure, t.refPressure);
        out.WriteFloatField(Field::Mach, t.machNumber);
        out.WriteFloatField(Field::Span, t.refSpan);
        out.WriteFloatField(Field::Mac, t.refMac);
        out.WriteFloatField(Field::Area, t.refArea);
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
        WriteIds(out, Field::ShellStructures, s.selectedShellStructures);
        WriteIds(out, Field::SolidStructures, s.selectedSolidStructures);
        WriteIds(out, Field::BeamStructures, s.selectedBeamStructures);
        WriteIds(out, Field::Constraints, s.selectedConstraints);
        WriteIds(out, Field::Mpcs, s.selectedMpcs);
        for (const auto& list : s.loadCaseForces) WriteIds(out, Field::CaseForces, list);
        for (const auto& list : s.loadCasePressures) WriteIds(out, Field::CasePressures, list);
        for (const auto& list : s.loadCaseGravity) WriteIds(out, Field::CaseGravity, list);
        WriteIds(out, Field::Forces, s.selectedForces);
        WriteIds(out, Field::Pressures, s.selectedPressures);
        WriteIds(out, Field::Gravity, s.selectedGravity);
        auto writeFlag = [&](std::uint16_t id, const std::atomic<bool>& flag) { out.WriteBoolField(id, flag.load() ? 1 : 0); };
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
        } else {
            // The structural requests: the field requests in order, then the
            // table requests, as the four fields 223, 224, 350, 353.
            const std::uint16_t requestIds[4] = {Field::FirstStructuralRequest, Field::SecondStructuralRequest,
                                                 Field::ThirdStructuralRequest, Field::FourthStructuralRequest};
            std::vector<const ResultRequestDef*> requests;
            for (const auto& r : t.fieldRequests) requests.push_back(&r);
            for (const auto& r : t.tableRequests) requests.push_back(&r);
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
        out.WriteEndField();
    }
}

void LoadTaskRecords(ProjectReader& in, ProjectData& project, const LogLine& message) {
    for (const auto& task : project.tasks)
        if (task) task->StopAndJoin();
    project.tasks.clear();
    std::int32_t count = 0;
    if (!in.ReadInt32(count) || count < 0) return;
    std::set<std::int32_t> ids;
    for (std::int32_t n = 0; n < count && !in.AtLimit(); ++n) {
        std::string code, name;
        std::int32_t id = -1;
        if (!in.ReadCheckedStringValue(code) || !in.ReadInt32(id) || !in.ReadCheckedStringValue(name)) return;
        const std::optional<std::int32_t> typeCode = ParseTaskTypeCode(code);
        const TaskType* type = typeCode ? FindTaskType(*typeCode) : nullptr;
        if (!type || !type->factory) {
            SkipRecordFields(in);
            in.State().droppedDefinitions.push_back("Task '" + name + "' (" + code +
                                                    "): this build cannot make tasks of its type");
            continue;
        }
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
        ids.insert(id);
        TasksItem& t = *task;
        TaskSelections& s = t.selection;
        bool caseForcesRead = false, casePressuresRead = false, caseGravityRead = false;
        auto* nfa = dynamic_cast<TasksItemNfa*>(&t);
        auto* bck = dynamic_cast<TasksItemBck*>(&t);
        auto readFlag = [&](std::atomic<bool>& flag) {
            bool on = flag.load();
            ReadBoolValue(in, on);
            flag.store(on);
            return true;
        };
        ReadRecordFields(in, [&](const FieldHeader& header) {
            switch (header.id) {
                case Field::Enabled: return ReadBoolValue(in, t.enabled), true;
                case Field::OutOfDate: {
                    bool stored = true;
                    ReadBoolValue(in, stored);
                    t.outOfDate = true;  // no results are stored
                    return true;
                }
                case Field::Boundaries: s.selectedBoundaries = ReadIds(in); return true;
                case Field::Density: return ReadFloatField(in, t.density), true;
                case Field::Pressure: return ReadFloatField(in, t.refPressure), true;
                case Field::Mach: return ReadFloatField(in, t.machNumber), true;
                case Field::Span: return ReadFloatField(in, t.refSpan), true;
                case Field::Mac: return ReadFloatField(in, t.refMac), true;
                case Field::Area: return ReadFloatField(in, t.refArea), true;
                case Field::OriginX:
                case Field::OriginX + 1:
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
                    if (nfa) return ReadIntValue(in, nfa->numModes), true;
                    if (bck) return ReadIntValue(in, bck->numModes), true;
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
                case Field::FirstStructuralRequest:
                    if (bck) return readFlag(bck->displacementsRequested);
                    [[fallthrough]];
                case Field::SecondStructuralRequest:
                    if (bck && header.id == Field::SecondStructuralRequest) return readFlag(bck->vonMisesRequested);
                    [[fallthrough]];
                case Field::ThirdStructuralRequest:
                    if (bck && header.id == Field::ThirdStructuralRequest) return readFlag(bck->stressComponentsRequested);
                    [[fallthrough]];
                case Field::FourthStructuralRequest: {
                    if (bck) return readFlag(bck->stressExtremesRequested);
                    bool on = true;
                    ReadBoolValue(in, on);
                    std::size_t r = header.id == Field::FirstStructuralRequest    ? 0
                                    : header.id == Field::SecondStructuralRequest ? 1
                                    : header.id == Field::ThirdStructuralRequest  ? 2
                                                                                  : 3;
                    std::vector<ResultRequestDef>* group = &t.fieldRequests;
                    if (r >= group->size()) r -= group->size(), group = &t.tableRequests;
                    if (r < group->size() && (*group)[r].flag) (*group)[r].flag->store(on);
                    return true;
                }
                case Field::CaseNames: in.ReadStringListValue(s.loadCaseNames); return true;
                default: return false;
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
        t.needsPreparation = true;
        project.tasks.push_back(std::move(task));
    }
}
