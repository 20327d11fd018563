// The results of one run of a task, as one record: what the run body builds on
// its worker, and what the windows, trees, exporters and reports read once it
// was handed over (TasksItem::PublishResults, then TasksItem::Poll on the GUI
// thread). A published set is replaced whole, never changed by a worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Results.h"

struct TaskResultSet {
    std::vector<std::shared_ptr<DeformationData>> deformations;
    std::vector<std::shared_ptr<FieldResult>> fieldResults;
    std::vector<std::shared_ptr<MeshResult>> meshResults;
    std::vector<std::shared_ptr<TableResult>> tables;
    std::vector<std::shared_ptr<Curve2DResult>> curves;
    std::vector<std::shared_ptr<Curve3DResult>> planeCuts;
    std::vector<std::shared_ptr<BandResult>> bands;
    // The case names of the results (mode names, flow cases, frames).
    std::vector<std::string> resultCaseNames;
    // What a run that was stopped or failed had computed before it ended:
    // sound as far as it goes, but not all the task asks for.
    bool partial = false;

    // No result of any kind (the case names and the flag do not count).
    bool Empty() const {
        return deformations.empty() && fieldResults.empty() && meshResults.empty() && tables.empty() &&
               curves.empty() && planeCuts.empty() && bands.empty();
    }
    void Clear() { *this = TaskResultSet(); }
};
