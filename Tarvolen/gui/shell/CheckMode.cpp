// The check mode: started with --check, the frame (never shown) opens the
// project named on the command line, saves it with --save, writes the check
// report and its verdict to the log file, stores the exit code and closes
// itself. Every step that fails logs an error or a warning and the check goes
// on; the verdict collects them through the log file's counters.
//
// With --import the file is read and described instead (the import check
// report). With --run every enabled task runs, one after another
// (TaskRunQueue, polled every 100 ms); their task lines go to the log file,
// where "ERROR" lines count against the check. --export writes the first
// enabled task's analysis to a Nastran (.bdf) or Abaqus (.inp) file, or the
// mesh with its sets to a Gmsh file (.msh). A check never reports as passed
// what it did not do.
#include <wx/log.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "check/ProjectCheckReport.h"
#include "exporters/AbaqusExporter.h"
#include "exporters/ExportTask.h"
#include "exporters/GmshExport.h"
#include "exporters/NastranExporter.h"
#include "importers/ImportCheckReport.h"
#include "shell/App.h"
#include "shell/LogFile.h"
#include "shell/MainFrame.h"
#include "shell/ProjectPaths.h"

namespace {

// What the report reads of the project's tasks, in project order; notRerun
// when the check was to run the tasks and ran none.
std::vector<TaskReportEntry> TaskEntries(const ProjectData& project, bool notRerun) {
    std::vector<TaskReportEntry> entries;
    for (const auto& task : project.tasks) {
        TaskReportEntry entry;
        entry.notRerun = notRerun;
        if (task) {
            entry.name = task->name;
            entry.enabled = task->enabled;
            entry.deformations = task->Results().deformations;
            entry.fields = task->Results().fieldResults;
            entry.meshes = task->Results().meshResults;
            entry.curves = task->Results().curves;
            entry.curves3D = task->Results().planeCuts;
            entry.bands = task->Results().bands;
            entry.tables = task->Results().tables;
            entry.partial = task->Results().partial;
            if (task->lastOutcome == TasksItem::RunOutcome::Failed) entry.lastRun = "failed";
            if (task->lastOutcome == TasksItem::RunOutcome::Stopped) entry.lastRun = "stopped";
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool EndsWith(std::string text, const std::string& end) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The position of the first task, in project order, whose enabled flag is
// set; -1 when there is none.
int FirstEnabledTask(const ProjectData& project) {
    for (std::size_t i = 0; i < project.tasks.size(); ++i)
        if (project.tasks[i] && project.tasks[i]->enabled) return static_cast<int>(i);
    return -1;
}

// Writes the check's export and logs what the writer said: its warnings and
// errors count against the check; what a writer changed soundly on its own
// (element numbers given anew) goes in plain lines.
//
// ".msh": the mesh with its sets. ".bdf" and ".inp": the first enabled task's
// analysis, its structures with its constraints, loads and gravity and the
// solution or step with the task's settings (a Nastran file holds its control
// deck and its bulk data together); without an enabled task the Nastran file
// holds every shell, solid and beam structure, and the Abaqus export is
// refused.
void RunCheckExport(const ProjectData& project, const std::string& path) {
    std::vector<std::string> warnings, errors, notes;
    const wxString shown = wxString::FromUTF8(path);
    auto logMessages = [&] {
        for (const std::string& note : notes) WriteLogFileLine("Export: " + note);
        for (const std::string& warning : warnings) wxLogWarning("%s", wxString::FromUTF8(warning));
        for (const std::string& error : errors) wxLogError("%s", wxString::FromUTF8(error));
    };
    if (EndsWith(path, ".msh")) {
        std::string error;
        const bool ok = PrepareGmshExport(project.Mesh(), path, "", warnings, error);
        logMessages();
        if (ok)
            WriteLogFileLine("Exported the mesh to " + path);
        else
            wxLogError("Could not export to %s: %s", shown, wxString::FromUTF8(error));
        return;
    }
    const int taskIndex = FirstEnabledTask(project);
    const std::optional<ExportTask> task = ExportTaskAt(project, taskIndex);
    bool ok = false;
    if (EndsWith(path, ".bdf")) {
        NastranExportOptions options = NastranOptionsForAllStructures(project);
        if (task) {
            options = NastranExportOptionsFromTask(taskIndex, *task);
            options.oneFile = true;
        }
        NastranExporter exporter;
        ok = exporter.ExportFile(path, project, options, {});
        warnings = exporter.warnings;
        errors = exporter.errors;
        notes = exporter.notes;
    } else {
        if (!task) {
            wxLogError("No enabled task to export to %s", shown);
            return;
        }
        AbaqusExporter exporter;
        ok = exporter.ExportFile(path, project, AbaqusExportOptionsFromTask(taskIndex, *task), {});
        warnings = exporter.warnings;
        errors = exporter.errors;
        notes = exporter.notes;
    }
    logMessages();
    if (!ok)
        wxLogError("Could not export to %s", shown);
    else if (task)
        WriteLogFileLine("Exported " + task->name + " to " + path);
    else
        WriteLogFileLine("Exported the structures to " + path);
}

}  // namespace

void MainFrame::RunCheck(const wxString& path) {
    checkFilePath_ = path;
    WriteLogFileLine(("Checking " + path).utf8_string());
    const bool exists = IsExistingFile(path.utf8_string());
    if (importMode_) {
        if (!exists) wxLogError("File not found: %s", path);
    } else if (!exists) {
        wxLogError("Project not found: %s", path);
    } else if (!OpenIfProjectFile(path)) {
        wxLogError("Not an Tarvolen project (.tarvolen): %s", path);
    }
    // An error before the runs (opening, the replay of its mesh) stops them:
    // the log says so, and the report marks the stored results.
    checkRunsSkipped_ = !importMode_ && runTasks_ && LogFile::ErrorCount > 0;
    if (checkRunsSkipped_)
        WriteLogFileLine("No task was run: " + std::to_string(LogFile::ErrorCount) +
                         (LogFile::ErrorCount == 1 ? " error was" : " errors were") + " logged before the runs");
    if (!importMode_ && runTasks_ && LogFile::ErrorCount == 0 &&
        checkRuns_.Start(
            project_, [](const std::string& line) { WriteLogFileLine(line); },
            [](const std::string& task, const std::string& line) { WriteTaskLogLine(task, line); })) {
        checkRunTimer_.SetOwner(this);
        Bind(wxEVT_TIMER, &MainFrame::OnCheckRunTimer, this, checkRunTimer_.GetId());
        checkRunTimer_.Start(100);
        return;
    }
    FinishCheck();
}

void MainFrame::OnCheckRunTimer(wxTimerEvent&) {
    if (checkRuns_.Tick(project_)) return;
    checkRunTimer_.Stop();
    CallAfter([this] { FinishCheck(); });
}

void MainFrame::FinishCheck() {
    if (!savePath_.empty()) {
        const std::string refusal = RefuseCheckSave(savePath_.utf8_string(), projectOpenedWhole_);
        std::string error;
        if (!refusal.empty()) {
            wxLogError("%s", wxString::FromUTF8(refusal));
        } else if (SaveProject(savePath_.utf8_string(), pages_, CurrentLayoutText(), project_, Trees(), true,
                               &error)) {
            WriteLogFileLine(("Saved " + savePath_).utf8_string());
        } else {
            WriteLogFileLine(error);
            wxLogError("Could not save the project to %s", savePath_);
        }
    }
    if (!exportPath_.empty()) {
        // A project that could not be read whole is not exported: its file
        // would describe a model that is not the user's.
        if (projectOpenedWhole_)
            RunCheckExport(project_, exportPath_.utf8_string());
        else
            wxLogError("Not exported to %s: the project was not read whole", exportPath_);
    }

    std::string report;
    if (importMode_) {
        // The file is read, its set names repaired and the imported model
        // described; no project is changed.
        const ImportCheck check = RunImportCheck(checkFilePath_.utf8_string());
        for (const std::string& warning : check.warnings) wxLogWarning("%s", wxString::FromUTF8(warning));
        for (const std::string& error : check.errors) wxLogError("%s", wxString::FromUTF8(error));
        for (const std::string& rename : check.renames) WriteLogFileLine("Import: " + rename);
        report = check.Report(LogFile::WarningCount, LogFile::ErrorCount);
    } else {
        report = BuildProjectCheckReport(checkFilePath_.utf8_string(), project_, meshOperations_,
                                         TaskEntries(project_, checkRunsSkipped_), runTasks_,
                                         {LogFile::WarningCount, LogFile::ErrorCount});
    }
    const bool passed = LogFile::WarningCount == 0 && LogFile::ErrorCount == 0;
    WriteLogFileText("\n" + report + "Result: " + (passed ? "OK" : "FAILED") + "\n");
    AppExitCode = passed ? ExitCode::Ok : ExitCode::CheckFailed;
    Close(true);
}
