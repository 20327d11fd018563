// What the load case and load list editors of the structural task panels
// decide, without windows: the linear static task's load cases (names, add,
// remove, rename, the per-case ticks of forces, pressures and gravity) and the
// buckling task's force and pressure lists. Every edit that changes loads
// sends them to an idle task's solver at once, or marks a running task as
// needing preparation, then calls TaskChanged; a rename only relabels.
#pragma once

#include <string>
#include <vector>

#include "tasks/TasksItem.h"

class ProjectData;

// The three kinds of loads a load case or a load list chooses.
enum class LoadKind { Force, Pressure, Gravity };

// Equal bytes after folding the ASCII letters A to Z onto a to z.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// "LC" + k for the first k from names.size() + 1 on that names do not hold
// (ignoring ASCII letter case).
std::string NextLoadCaseName(const std::vector<std::string>& names);

// Brings the names and the pressure and gravity lists to the number of load
// cases (the length of the forces list): missing names from NextLoadCaseName,
// extra names and lists dropped, missing lists empty.
void NormalizeLoadCases(TaskSelections& selection);

// Appends a load case named by NextLoadCaseName with empty lists.
void AddLoadCase(TasksItem& task, ProjectData& project);

// Removes load case index (the last one when index is out of range); does
// nothing when the task has fewer than two load cases. False when nothing
// was removed.
bool RemoveLoadCase(TasksItem& task, int index, ProjectData& project);

// Renames load case index: the refusal text when the name is empty or taken
// by another case (ignoring ASCII letter case), else "" after the rename
// (the results of the last run follow it; the task stays up to date).
std::string RenameLoadCaseChecked(TasksItem& task, int index, const std::string& name);

// The ids of load case `loadCase`'s list of the kind: ticked appends the id
// when missing, unticked removes every occurrence.
void TickLoadInCase(TasksItem& task, LoadKind kind, int loadCase, int id, bool ticked, ProjectData& project);

// The buckling task's load lists (the base selection, solver load case 0).
void SetSelectedLoads(TasksItem& task, LoadKind kind, const std::vector<int>& ids, ProjectData& project);

// The project's items of a kind, in ascending id order: ids and names.
struct LoadEntry {
    int id = -1;
    std::string name;
};
std::vector<LoadEntry> LoadEntries(LoadKind kind, const ProjectData& project);
