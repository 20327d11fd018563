// Saving and loading a whole project (.tarvolen). The project is written from,
// and read into, core objects only: the ProjectData, the mesh tree's operation
// list with its expanded groups, the model tree's item list and the report
// page list. The window layer calls these and shows the messages.
//
// Saving never touches the target until the new file is complete: the project
// is written to "<target>.saving", flushed to the disk, and only then renamed
// over the target. Loading is forgiving: whatever can be read is loaded, and
// damage is counted and reported once at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "items/ItemLists.h"
#include "base/Log.h"
#include "projectfile/MeshItemFile.h"
#include "projectfile/ProjectFileFormat.h"
#include "document/ModelResolution.h"
#include "document/ReportPages.h"
#include "views/ViewRecords.h"

class ProjectData;

// The trees whose lists a project file holds; a null list is neither written
// nor read.
struct ProjectTrees {
    MeshTreeContent mesh;
    ModelItemList* modelItems = nullptr;
};

// Writes the whole project to out: the file header, then "PARM", "MSHI" (with
// a mesh tree), the eleven definition chunks, "MODL" (with a model tree),
// "TASK" and "PAGE", and last the header's length. withResults is handed to
// the task records (false: "Save Copy Without Results").
void WriteProject(ProjectWriter& out, const ReportPageList& pages, const std::string& layoutText,
                  const ProjectData& project, const ProjectTrees& trees, bool withResults);

// Saves the project to path (a UTF-8 byte string) through "<path>.saving":
// written, flushed, synced to the disk, renamed over the target, and the
// folder synced. On any failure the target is left as it was, no temporary
// file remains, the result is false and error (when given) says what failed.
// A path that is a symbolic link saves the file it points to.
bool SaveProject(const std::string& path, const ReportPageList& pages, const std::string& layoutText,
                 const ProjectData& project, const ProjectTrees& trees, bool withResults,
                 std::string* error = nullptr);

struct LoadOptions {
    // The loading road of the log file: every line of the operations and model
    // items run by the load, and the upgrade's summary line. May be empty.
    LogLine meshMessages;
    // Makes the views of the report pages; without it their records are
    // passed over.
    ViewFactory viewFactory{};
};

// What a load could not bring back whole. The window layer reads it after
// every open: when MayKeepPath() is false, the project must not be saved over
// the file it came from without the user's consent (ask, showing
// SaveOverWarning(); or take the project as untitled so that Save asks for a
// path: PathAfterOpen in shell/ProjectPaths.h), and check mode refuses --save
// over the file (RefuseCheckSave there), giving the warning as the reason.
struct LoadReport {
    bool opened = false;        // the file was a project file (what LoadProject returns)
    // Why the file was not opened (it does not exist, cannot be read, is no
    // project file); empty when it was.
    std::string failure;
    std::int32_t damagedBlocks = 0;
    // "damaged at byte N: what lies there", for a version-1 file that holds
    // what no writer of that version wrote (see the file format); empty
    // otherwise.
    std::string damagedAt;
    // Mesh operations whose run failed while the project was loaded (what
    // they make is missing from the mesh), by name in list order.
    std::vector<std::string> failedOperations;
    // Operation records of a kind this build does not know, skipped: "'name'
    // (code)". They are not in the list, so a save would drop them.
    std::vector<std::string> skippedOperations;
    // Definitions the load could not keep: records a definition chunk refused,
    // items back at their defaults because their record was missing,
    // definitions removed because their set is missing. One text each.
    std::vector<std::string> droppedDefinitions;
    // Definitions whose set is missing but which were kept, because the mesh
    // operations did not all run and the set may come back when they do; the
    // model tree shows them as invalid (see FindDefinitionsWithMissingSets).
    std::vector<DefinitionWithMissingSet> keptDefinitions;
    // Stored task results (fields, tables, geometry, ...) dropped because
    // they are not consistent: one warning text each.
    std::vector<std::string> droppedResults;
    // The file's checksum chunk does not match its content (a file without
    // one is not checked).
    bool checksumMismatch = false;
    // The header declares a checksum that is missing, cannot be read or is
    // not the last chunk.
    bool checksumMissing = false;

    // Whether the caller may take the file's path as the project's path and
    // save over it without asking: only for a project read whole, with every
    // operation run and nothing dropped or kept invalid.
    bool MayKeepPath() const {
        return opened && damagedBlocks == 0 && damagedAt.empty() && failedOperations.empty() && skippedOperations.empty() &&
               droppedDefinitions.empty() && keptDefinitions.empty() && droppedResults.empty() &&
               !checksumMismatch && !checksumMissing;
    }

    // Why the project must not be saved over its file: one paragraph per
    // cause, ready for a message box or a check report; empty when
    // MayKeepPath() or the file was no project file.
    std::string SaveOverWarning() const;
};

// Loads the project file at path into the project, which the caller has just
// emptied (with its trees' lists, and the pages reset to one page "Page 1").
// False when the file cannot be opened, is shorter than 16 bytes or does not
// begin with "TARV"; then nothing was added. True otherwise, damaged files
// included: what could be read is loaded, the operations have run and the
// model items are re-linked. A structure or boundary whose set is missing is
// removed with a warning when every operation ran; when one failed, it is
// kept (its set may come back) with a warning. Damage is logged as one error.
// The report says what was not loaded whole (see LoadReport). layoutText
// receives the notebook layout of the current page.
bool LoadProject(const std::string& path, std::string& layoutText, ReportPageList& pages, ProjectData& project,
                 const ProjectTrees& trees, const LoadOptions& options = {}, LoadReport* report = nullptr);

// The same from an open binary stream positioned at its start (a file read
// from memory, for instance).
bool LoadProjectFromStream(std::FILE* stream, std::string& layoutText, ReportPageList& pages, ProjectData& project,
                           const ProjectTrees& trees, const LoadOptions& options = {}, LoadReport* report = nullptr);
