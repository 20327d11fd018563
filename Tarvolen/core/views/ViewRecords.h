// The views of a report page in the project file: the "DOCS" chunk, an int32
// count and per view its record: int32 length and bytes of the kind text
// ("V3D", "V2D", "TBL"; empty for another kind), int32 length and bytes of the
// name (UTF-8), the view's tagged fields and the end marker (id 0, type 0).
//
// Reading makes each view through a factory the window layer gives; records
// of an unknown kind, and all records when there is no factory, are skipped
// whole. A length that is negative or longer than what is left is damage: the
// reading of the chunk stops there and the views read so far stay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "projectfile/ProjectFileFormat.h"
#include "views/BaseView.h"

// Makes a view of a kind on report page `page` (its position in the page
// list) with the stored name; null when it makes none. The window layer owns
// the view.
using ViewFactory = std::function<BaseView*(int page, ViewType kind, const std::string& name)>;

// Writes the "DOCS" chunk of a page's views (null entries are left out).
void WriteViewRecords(ProjectWriter& out, const std::vector<BaseView*>& views);

// Reads a "DOCS" payload (the reader inside it): the views made go to `made`
// in file order, each after its OnLoadFieldsComplete.
void ReadViewRecords(ProjectReader& in, ProjectData& project, int page, const ViewFactory& factory,
                     std::vector<BaseView*>& made);
