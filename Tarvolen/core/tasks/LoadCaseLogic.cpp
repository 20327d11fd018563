// The load case and load list editors of the structural task panels.
#include "tasks/LoadCaseLogic.h"

#include <algorithm>

#include "document/ProjectData.h"
#include "tasks/TaskModel.h"

namespace {

// Edits the load cases and load choices of a task and keeps its solver in step. A case is one
// index across four parallel lists, and the length of loadCaseForces is the number of cases. Edits
// that depend on that index call NormalizeLoadCases first. Changes to loads or cases then go
// through PushLoads and end with TaskChanged, while a rename touches names only and sends nothing
// to the solver.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::vector<int>>& CaseLists(TaskSelections& s, LoadKind kind) {
    switch (kind) {
        case LoadKind::Force: return s.loadCaseForces;
        case LoadKind::Pressure: return s.loadCasePressures;
        case LoadKind::Gravity: break;
    }
    return s.loadCaseGravity;
}

// Sends the loads to an idle task's solver, or leaves them for the next run.
void PushLoads(TasksItem& task, ProjectData& project) {
    if (task.busy.load()) {
        task.needsPreparation = true;
        return;
    }
    // The model is built from the selection as it stands now, so callers must finish their edit
    // before calling PushLoads.
    const TaskModel model = TakeTaskModel(project, task.selection);
    task.ApplyLoads(model);
}

}  // namespace

// Only the letters A to Z are folded; other bytes, such as those of accented letters, must match
// exactly. Comparing lengths first keeps b[i] in range.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// The search starts one past the number of names and goes up until a name is free. For "LC1" and
// "lc3" it tries "LC3", finds it taken regardless of case, and returns "LC4".
std::string NextLoadCaseName(const std::vector<std::string>& names) {
    for (std::size_t k = names.size() + 1;; ++k) {
        const std::string name = "LC" + std::to_string(k);
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsIgnoreCase(n, name); }))
            return name;
    }
}

void NormalizeLoadCases(TaskSelections& s) {
    // Missing names are generated before the resize, so the resize can only cut surplus ones and
    // never adds an empty name. Three force lists with the single name "LC1" gain "LC2" and "LC3".
    const std::size_t cases = s.loadCaseForces.size();
    while (s.loadCaseNames.size() < cases) s.loadCaseNames.push_back(NextLoadCaseName(s.loadCaseNames));
    s.loadCaseNames.resize(cases);
    s.loadCasePressures.resize(cases);
    s.loadCaseGravity.resize(cases);
}

// The new case starts without loads, and the static task refuses to run while a case after the
// first stays empty.
void AddLoadCase(TasksItem& task, ProjectData& project) {
    TaskSelections& s = task.selection;
    NormalizeLoadCases(s);
    s.loadCaseNames.push_back(NextLoadCaseName(s.loadCaseNames));
    s.loadCaseForces.emplace_back();
    s.loadCasePressures.emplace_back();
    s.loadCaseGravity.emplace_back();
    PushLoads(task, project);
    task.TaskChanged();
}

bool RemoveLoadCase(TasksItem& task, int index, ProjectData& project) {
    TaskSelections& s = task.selection;
    NormalizeLoadCases(s);
    const int cases = static_cast<int>(s.loadCaseForces.size());
    if (cases < 2) return false;
    // An index out of range, such as -1, removes the last case. The check above keeps at least one
    // case, and normalizing first makes the index valid in all four lists.
    if (index < 0 || index >= cases) index = cases - 1;
    s.loadCaseNames.erase(s.loadCaseNames.begin() + index);
    s.loadCaseForces.erase(s.loadCaseForces.begin() + index);
    s.loadCasePressures.erase(s.loadCasePressures.begin() + index);
    s.loadCaseGravity.erase(s.loadCaseGravity.begin() + index);
    PushLoads(task, project);
    task.TaskChanged();
    return true;
}

// Returns the message to show, or an empty string when the name was set or there was nothing to
// do, which includes a bad index.
std::string RenameLoadCaseChecked(TasksItem& task, int index, const std::string& name) {
    TaskSelections& s = task.selection;
    if (index < 0 || index >= static_cast<int>(s.loadCaseNames.size())) return {};
    if (s.loadCaseNames[index] == name) return {};
    if (name.empty()) return "The name of a load case cannot be empty.";
    // The case itself is left out of the comparison, so "lc1" can be changed to "LC1".
    for (int i = 0; i < static_cast<int>(s.loadCaseNames.size()); ++i)
        if (i != index && EqualsIgnoreCase(s.loadCaseNames[i], name))
            return "A load case named '" + name + "' already exists (letter case is ignored).";
    s.loadCaseNames[index] = name;
    task.RenameLoadCase(index, name);
    return {};
}

void TickLoadInCase(TasksItem& task, LoadKind kind, int loadCase, int id, bool ticked, ProjectData& project) {
    NormalizeLoadCases(task.selection);
    auto& lists = CaseLists(task.selection, kind);
    if (loadCase < 0 || loadCase >= static_cast<int>(lists.size())) return;
    std::vector<int>& list = lists[loadCase];
    if (ticked) {
        // Ticking a load twice keeps one entry, so it is not listed twice in the case; unticking
        // removes every copy of the id.
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    } else {
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }
    PushLoads(task, project);
    task.TaskChanged();
}

// Replaces the whole task-wide list of one kind and leaves the per-case lists alone. The static
// task counts these loads towards its first case, and buckling requires at least one of them.
void SetSelectedLoads(TasksItem& task, LoadKind kind, const std::vector<int>& ids, ProjectData& project) {
    TaskSelections& s = task.selection;
    (kind == LoadKind::Force ? s.selectedForces : kind == LoadKind::Pressure ? s.selectedPressures : s.selectedGravity) =
        ids;
    PushLoads(task, project);
    task.TaskChanged();
}

std::vector<LoadEntry> LoadEntries(LoadKind kind, const ProjectData& project) {
    std::vector<LoadEntry> entries;
    // A generic lambda, so one body serves the three load collections whatever their item types.
    auto add = [&](const auto& map) {
        for (const auto& [id, item] : map.items) entries.push_back({id, item.name});
    };
    if (kind == LoadKind::Force) add(project.forces);
    else if (kind == LoadKind::Pressure) add(project.pressures);
    else add(project.gravityLoads);
    // Sorting by id makes the order independent of how the collection iterates.
    std::sort(entries.begin(), entries.end(), [](const LoadEntry& a, const LoadEntry& b) { return a.id < b.id; });
    return entries;
}
