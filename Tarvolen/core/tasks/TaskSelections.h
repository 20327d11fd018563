// The selections and load cases of a task (see TaskModel.h).
#pragma once

#include <string>
#include <vector>

// The selections of a task: ids of project definitions, in the order the
// task's panel lists them. Deleted items may stay in a selection; the
// transfer reports them.
struct TaskSelections {
    std::vector<int> selectedBoundaries;
    std::vector<int> selectedShellStructures;
    std::vector<int> selectedSolidStructures;
    std::vector<int> selectedBeamStructures;
    std::vector<int> selectedConstraints;
    std::vector<int> selectedMpcs;
    // The base load selection: load case 0.
    std::vector<int> selectedForces;
    std::vector<int> selectedPressures;
    std::vector<int> selectedGravity;
    // Load cases (linear static task): list i goes to solver load case i.
    std::vector<std::string> loadCaseNames;
    std::vector<std::vector<int>> loadCaseForces;
    std::vector<std::vector<int>> loadCasePressures;
    std::vector<std::vector<int>> loadCaseGravity;
};
