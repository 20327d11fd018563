// What the task panels decide, without windows: the entries and ticks of the
// selector lists and the apply step of a selection, the enabled states and
// the click of the run buttons, the number fields bound to task members, and
// the conversions of the flow definition. gui/tasks builds the controls over
// these.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tasks/TasksItem.h"

class ProjectData;

// The selector lists of a task panel.
enum class SelectorKind { Boundaries, Structures, Constraints, Mpcs, Gravity };

struct SelectorEntry {
    int kind = 0;  // structures: DefinitionKind of the entry (3 shell, 4 solid, 12 beam); else the list's kind
    int id = -1;
    std::string label;
};

// The entries of a selector in list order (ascending id; structures: shells,
// solids, beams, each labelled with " (shell)", " (solid)" or " (beam)").
std::vector<SelectorEntry> SelectorEntries(SelectorKind kind, const ProjectData& project);

// Whether each entry is in the task's selection of its kind.
std::vector<bool> SelectorTicks(SelectorKind kind, const std::vector<SelectorEntry>& entries, const TasksItem& task);

// Whether the selector is shown at all: the multi-point constraint and
// gravity lists only when the project has one of their kind.
bool SelectorShown(SelectorKind kind, const ProjectData& project);

// The box title and the visible rows at most of a selector.
const char* SelectorTitle(SelectorKind kind);
int SelectorVisibleRows(SelectorKind kind);

// The apply step: the selection(s) rebuilt from the ticks in list order; an
// idle task's solver updated at once (a busy one and any multi-point
// constraint change only marked needsPreparation); then TaskChanged.
void ApplySelection(TasksItem& task, SelectorKind kind, const std::vector<SelectorEntry>& entries,
                    const std::vector<bool>& ticks, ProjectData& project);

// Minimum list height: (character height + 8) x min(entries, visible rows),
// 25 pixels for an empty list.
int SelectorListHeight(int characterHeight, int entries, int visibleRows);

// Run, Pause, Resume, Stop: enabled states from the task's run flags.
std::array<bool, 4> RunButtonStates(const TasksItem& task);

// The Run button: a paused run is stopped and joined first; then onShowLog
// (when given) and RunAsync.
void ClickRun(TasksItem& task, ProjectData& project, const std::function<void()>& onShowLog);

// A number field bound to a task member: the text is taken only when the user
// changed it (modified), all of it reads as a number in range, and the value
// differs from the member; then the member is set and true returned (the
// caller calls TaskChanged). Anything else changes nothing.
bool CommitTaskNumber(const std::string& text, bool modified, float& member);
bool CommitTaskNumber(const std::string& text, bool modified, double& member);
bool CommitTaskNumber(const std::string& text, bool modified, int& member);

// The text a task panel shows for a member: the shortest text that reads
// back as the same value (C locale); a float reads back as the same float.
std::string TaskNumberText(double value);
std::string TaskNumberText(float value);
std::string TaskNumberText(int value);

// Free-stream velocity components of speed and angles (degrees), single
// precision.
std::array<float, 3> FlowComponents(float airspeed, float angleOfAttack, float sideslip);

// Speed and angles (degrees) of components; the angles keep their values when
// the speed is 0.
void FlowFromComponents(float x, float y, float z, float& airspeed, float& angleOfAttack, float& sideslip);

// The texts of the wake propagation choice, in WakePropagation order; whether
// the minimum scaling applies (Linear or Parabolic).
extern const std::array<const char*, 5> kWakePropagationTexts;
bool WakeMinScalingApplies(int wakePropagationType);
