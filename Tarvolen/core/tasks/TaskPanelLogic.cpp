/*
 * Backs the task panels with plain functions over a task and the project; state lives in the task,
 * and only the wake texts are held here. SelectorEntries turns definition maps into rows tagged
 * with kind and id, SelectorTicks matches those rows against the task, and ApplySelection writes
 * ticks back and hands a fresh TaskModel to the solver when the task can take it. Ticks pair with
 * entries by position, so both must come from the same list. Number fields go out through
 * TaskNumberText and back through CommitTaskNumber.
 */
#include "tasks/TaskPanelLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "tasks/TaskModel.h"

namespace {

template <class Map>
void AddEntries(std::vector<SelectorEntry>& entries, const Map& map, int kind, const char* suffix) {
    for (const auto& [id, record] : map.items) entries.push_back({kind, id, record.name + suffix});
}

// Maps an entry's kind to the id list inside the task, which keeps ownership. Null comes back for
// a kind without a list, so callers test the pointer before use.
std::vector<int>* SelectionOf(TasksItem& task, int kind) {
    TaskSelections& s = task.selection;
    switch (kind) {
        case DefinitionKind::ShellStructure: return &s.selectedShellStructures;
        case DefinitionKind::SolidStructure: return &s.selectedSolidStructures;
        case DefinitionKind::BeamStructure: return &s.selectedBeamStructures;
        case DefinitionKind::Constraint: return &s.selectedConstraints;
        case DefinitionKind::Mpc: return &s.selectedMpcs;
        case DefinitionKind::Gravity: return &s.selectedGravity;
        case DefinitionKind::Boundary: return &s.selectedBoundaries;
        default: return nullptr;
    }
}

// Reads the whole text as a double; false for anything else or out of range.
bool ReadWhole(const std::string& text, double& value) {
    // Requiring used to equal the text size rejects trailing characters: "12x" stops after 2 of 3.
    // The used > 0 test rejects empty text, where both sizes would be 0.
    bool overflow = false;
    const std::size_t used = ReadCDouble(text, value, &overflow);
    return used > 0 && used == text.size() && !overflow;
}

}  // namespace

// The position is the stored type number, so the order must stay in step with
// WakeMinScalingApplies, which tests 3 (Linear) and 4 (Parabolic).
const std::array<const char*, 5> kWakePropagationTexts = {"Off", "Off, but split neighbors", "Constant", "Linear",
                                                          "Parabolic"};

bool WakeMinScalingApplies(int wakePropagationType) { return wakePropagationType == 3 || wakePropagationType == 4; }

std::vector<SelectorEntry> SelectorEntries(SelectorKind kind, const ProjectData& project) {
    std::vector<SelectorEntry> entries;
    switch (kind) {
        case SelectorKind::Boundaries: AddEntries(entries, project.boundaries, DefinitionKind::Boundary, ""); break;
        case SelectorKind::Structures:
            AddEntries(entries, project.shellStructures, DefinitionKind::ShellStructure, " (shell)");
            AddEntries(entries, project.solidStructures, DefinitionKind::SolidStructure, " (solid)");
            AddEntries(entries, project.beamStructures, DefinitionKind::BeamStructure, " (beam)");
            break;
        case SelectorKind::Constraints: AddEntries(entries, project.constraints, DefinitionKind::Constraint, ""); break;
        case SelectorKind::Mpcs: AddEntries(entries, project.mpcs, DefinitionKind::Mpc, ""); break;
        case SelectorKind::Gravity: AddEntries(entries, project.gravityLoads, DefinitionKind::Gravity, ""); break;
    }
    return entries;
}

std::vector<bool> SelectorTicks(SelectorKind, const std::vector<SelectorEntry>& entries, const TasksItem& task) {
    std::vector<bool> ticks;
    for (const SelectorEntry& e : entries) {
        // The const_cast only lets SelectionOf serve both callers; the list is just read here.
        const std::vector<int>* list = SelectionOf(const_cast<TasksItem&>(task), e.kind);
        ticks.push_back(list && std::find(list->begin(), list->end(), e.id) != list->end());
    }
    return ticks;
}

bool SelectorShown(SelectorKind kind, const ProjectData& project) {
    if (kind == SelectorKind::Mpcs) return !project.mpcs.items.empty();
    if (kind == SelectorKind::Gravity) return !project.gravityLoads.items.empty();
    return true;
}

const char* SelectorTitle(SelectorKind kind) {
    switch (kind) {
        case SelectorKind::Boundaries: return "Boundaries";
        case SelectorKind::Structures: return "Structures";
        case SelectorKind::Constraints: return "Constraints";
        case SelectorKind::Mpcs: return "Multi Point Constraints";
        case SelectorKind::Gravity: return "Gravity / Acceleration";
    }
    return "";
}

int SelectorVisibleRows(SelectorKind kind) { return kind == SelectorKind::Gravity ? 5 : 10; }

void ApplySelection(TasksItem& task, SelectorKind kind, const std::vector<SelectorEntry>& entries,
                    const std::vector<bool>& ticks, ProjectData& project) {
    // The three structure lists share one selector, and a kind without entries would be missed by
    // the loop below, so its old ids would stay selected. Clearing all three here prevents that.
    if (kind == SelectorKind::Structures) {
        task.selection.selectedShellStructures.clear();
        task.selection.selectedSolidStructures.clear();
        task.selection.selectedBeamStructures.clear();
    }
    for (const SelectorEntry& e : entries)
        if (std::vector<int>* list = SelectionOf(task, e.kind)) list->clear();
    // Entries beyond the end of ticks count as unticked, since their lists are already cleared.
    for (std::size_t i = 0; i < entries.size() && i < ticks.size(); ++i)
        if (ticks[i])
            if (std::vector<int>* list = SelectionOf(task, entries[i].kind)) list->push_back(entries[i].id);
    // A task whose solvers were given back after its run holds no model to
    // push into: its next run (or an export's transfer) takes the selection.
    if (kind == SelectorKind::Mpcs || task.busy.load() || task.SolversReleased()) {
        task.needsPreparation = true;
    } else {
        // Taken after the lists are rebuilt, so the model carries the new selection.
        const TaskModel model = TakeTaskModel(project, task.selection);
        switch (kind) {
            case SelectorKind::Boundaries: task.BuildPanelMesh(model); break;
            case SelectorKind::Structures: task.AssembleStructures(model); break;
            case SelectorKind::Constraints: task.AssembleConstraints(model); break;
            case SelectorKind::Gravity: task.ApplyLoads(model); break;
            case SelectorKind::Mpcs: break;
        }
    }
    task.TaskChanged();
}

// With a character height of 16, 3 entries and 10 visible rows give 24 x 3 = 72; 12 entries are
// capped at 24 x 10 = 240.
int SelectorListHeight(int characterHeight, int entries, int visibleRows) {
    if (entries <= 0) return 25;
    return (characterHeight + 8) * std::min(entries, visibleRows);
}

std::array<bool, 4> RunButtonStates(const TasksItem& task) {
    // Each flag is read once so that the four states agree with each other. Running gives {false,
    // true, false, true}; busy and paused gives {true, false, true, true}.
    const bool busy = task.busy.load(), paused = task.paused.load();
    return {!busy || paused, busy && !paused, paused, busy};
}

void ClickRun(TasksItem& task, ProjectData& project, const std::function<void()>& onShowLog) {
    if (task.busy.load()) task.Stop();
    task.StopAndJoin();
    if (onShowLog) onShowLog();
    task.RunAsync(project);
}

// The comparison is by value, so retyping 1.5 as "1.50" reports no change.
bool CommitTaskNumber(const std::string& text, bool modified, double& member) {
    double value = 0.0;
    if (!modified || !ReadWhole(text, value)) return false;
    if (value == member) return false;
    member = value;
    return true;
}

bool CommitTaskNumber(const std::string& text, bool modified, float& member) {
    double value = 0.0;
    if (!modified || !ReadWhole(text, value)) return false;
    // Checked before the cast because narrowing a finite double beyond the float range is
    // undefined; 1e39 is refused here.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
    const float narrowed = static_cast<float>(value);
    // Compared after narrowing: "0.1" as a double differs from the float 0.1f, and would otherwise
    // count as an edit.
    if (narrowed == member) return false;
    member = narrowed;
    return true;
}

bool CommitTaskNumber(const std::string& text, bool modified, int& member) {
    std::int32_t value = 0;
    if (!modified || !ReadWholeInt32(text, value)) return false;
    if (value == member) return false;
    member = value;
    return true;
}

std::string TaskNumberText(double value) { return FormatRoundTrip(value); }

std::string TaskNumberText(int value) { return std::to_string(value); }

std::string TaskNumberText(float value) {
    if (!std::isfinite(value)) return FormatRoundTrip(value);
    char text[40];
    // Whole values below 1e9 are written out in full, so 1500000 does not appear as 1.5e+06.
    if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
        return text;
    }
    // Adds digits until the text reads back as the same float: 0.1f stops at one digit, 0.25f
    // needs two. Nine significant digits are enough to identify any finite float.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        double back = 0.0;
        if (ReadWhole(text, back) && static_cast<float>(back) == value) break;
    }
    return text;
}

// Sideslip alone sets y, and its cosine scales the x-z part that the angle of attack divides.
// Speed 10, angle of attack 0 and sideslip 30 give about (8.66, 5, 0).
std::array<float, 3> FlowComponents(float airspeed, float angleOfAttack, float sideslip) {
    const float a = angleOfAttack * 0.017453292f, b = sideslip * 0.017453292f;
    return {airspeed * std::cos(a) * std::cos(b), airspeed * std::sin(b), airspeed * std::sin(a) * std::cos(b)};
}

void FlowFromComponents(float x, float y, float z, float& airspeed, float& angleOfAttack, float& sideslip) {
    airspeed = std::sqrt(x * x + y * y + z * z);
    if (airspeed > 0.0f) {
        // Using atan2 keeps the quadrant when x is negative, which a plain z / x would lose.
        angleOfAttack = std::atan2(z, x) * 57.29578f;
        // Rounding can push the ratio slightly past 1, where asin returns NaN, hence the clamp.
        // The result lies within 90 degrees either side of 0, so a larger sideslip given to
        // FlowComponents comes back as a different pair of angles.
        sideslip = std::asin(std::clamp(y / airspeed, -1.0f, 1.0f)) * 57.29578f;
    }
}
