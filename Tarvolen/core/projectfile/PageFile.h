// The report pages in the project file: the "PAGE" chunk with the page count,
// the current page and one "PAGE" sub-chunk per page (its name, an "NLAY"
// sub-chunk with its notebook layout text and a "DOCS" sub-chunk with its
// views, ViewRecords.h). The views write and read their own fields; the
// loader makes them through the view factory of the window layer, and passes
// their records over without one.
#pragma once

#include <string>

#include "projectfile/ProjectFileFormat.h"
#include "document/ReportPages.h"
#include "views/ViewRecords.h"

class ProjectData;

// Writes the "PAGE" chunk; currentLayout is the layout text of the current
// page (the notebook's arrangement at the time of saving).
void SavePages(ProjectWriter& out, const ReportPageList& pages, const std::string& currentLayout);

// Reads the "PAGE" payload into pages (reset by the caller to one page "Page
// 1"); currentLayout receives the layout text of the saved current page. The
// views made by factory (may be empty) are appended to their page's list.
void LoadPages(ProjectReader& in, ReportPageList& pages, std::string& currentLayout, ProjectData& project,
               const ViewFactory& factory);

// Reads one view list (a "DOCS" payload) of the current page.
void LoadDocs(ProjectReader& in, ReportPageList& pages, ProjectData& project, const ViewFactory& factory);
