// The check report of a project: a plain text that the check mode writes to
// its log file, telling what the opened project holds (mesh operations with
// their output sets, mesh counts, sets, model definitions, tasks and their
// results) and, after a run, the numbers of the results. Every character is
// fixed, so that reports of two builds or two runs can be compared line by
// line; numbers are written in the C notation whatever the process locale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Results.h"
#include "items/ItemLists.h"

class ProjectData;

// What the report reads of one task, in project order.
struct TaskReportEntry {
    std::string name;
    bool enabled = true;
    std::vector<std::shared_ptr<DeformationData>> deformations;
    std::vector<std::shared_ptr<FieldResult>> fields;
    std::vector<std::shared_ptr<MeshResult>> meshes;
    std::vector<std::shared_ptr<Curve2DResult>> curves;
    std::vector<std::shared_ptr<Curve3DResult>> curves3D;
    std::vector<std::shared_ptr<BandResult>> bands;
    std::vector<std::shared_ptr<TableResult>> tables;
    // The results are what a stopped or failed run computed.
    bool partial = false;
    // How the task's last run ended when it did not end well: "failed",
    // "stopped", or empty.
    std::string lastRun;
    // The check was to run the tasks but ran none (an error came first): the
    // results are the ones stored with the project.
    bool notRerun = false;
};

struct CheckCounts {
    int warnings = 0;
    int errors = 0;
};

// The report of the project under check. checkPath is the path the check was
// given (only its file name is shown); operations is the mesh tree's list;
// withRunDetails (--run) adds the numbers of every result and the points of
// every curve; counts are the log file's counters at this moment. A project
// without a mesh library object gives the short report that says so.
std::string BuildProjectCheckReport(const std::string& checkPath, const ProjectData& project,
                                    const MeshOperationList& operations, const std::vector<TaskReportEntry>& tasks,
                                    bool withRunDetails, const CheckCounts& counts);
