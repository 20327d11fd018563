// The report pages in the project file: the "PAGE" chunk with the page count,
// the current page and one "PAGE" sub-chunk per page (its name, an "NLAY"
// sub-chunk with its notebook layout text and a "DOCS" sub-chunk with its
// views). The views are written and read by the window layer's views; until
// they exist here, every page is written with no views and the views of a
// file are passed over.
#pragma once

#include <string>

#include "projectfile/ProjectFileFormat.h"
#include "document/ReportPages.h"

// Writes the "PAGE" chunk; currentLayout is the layout text of the current
// page (the notebook's arrangement at the time of saving).
void SavePages(ProjectWriter& out, const ReportPageList& pages, const std::string& currentLayout);

// Reads the "PAGE" payload into pages (reset by the caller to one page "Page
// 1"); currentLayout receives the layout text of the saved current page.
void LoadPages(ProjectReader& in, ReportPageList& pages, std::string& currentLayout);

// Reads one view list (a "DOCS" payload) of the current page.
void LoadDocs(ProjectReader& in, ReportPageList& pages);
