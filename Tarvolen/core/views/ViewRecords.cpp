/*
 * Saves and restores a page's views as records whose parts are written and read in the same order,
 * so a change to one function has to be made in the other too.
 */
#include "views/ViewRecords.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"

void WriteViewRecords(ProjectWriter& out, const std::vector<BaseView*>& views) {
    const LengthPlaceholder length = out.BeginChunk("DOCS", 1);
    // Null entries are left out of the count just as the loop below leaves them out: {A, null, B}
    // gives 2 and two records.
    const auto count = std::count_if(views.begin(), views.end(), [](const BaseView* v) { return v != nullptr; });
    out.WriteInt32(static_cast<std::int32_t>(std::min<std::ptrdiff_t>(count, std::numeric_limits<std::int32_t>::max())));
    for (const BaseView* view : views) {
        if (!view) continue;
        out.WriteRawString(ViewKindText(view->Kind()));
        out.WriteRawString(view->Name());
        view->SaveFields(out);
        out.WriteEndField();
    }
    length.PatchChunkLength();
}

void ReadViewRecords(ProjectReader& in, ProjectData& project, int page, const ViewFactory& factory,
                     std::vector<BaseView*>& made) {
    std::int32_t count = 0;
    if (!in.ReadInt32(count)) return;
    for (std::int32_t k = 0; k < count && !in.AtLimit(); ++k) {
        std::string kindText, name;
        if (!in.ReadCheckedStringValue(kindText) || !in.ReadCheckedStringValue(name)) return;
        const std::optional<ViewType> kind = ViewKindFromText(kindText);
        BaseView* view = kind && factory ? factory(page, *kind, name) : nullptr;
        if (!kind)
            LogWarning("View '" + name + "' of unknown kind '" + kindText + "' in the project file - skipped.");
        if (!view) {
            // The fields still have to be read past, or the next kind text would be taken from the
            // middle of this record.
            SkipRecordFields(in);
            continue;
        }
        ReadRecordFields(in, [&](const FieldHeader& header) { return view->LoadField(in, header, project); });
        view->OnLoadFieldsComplete(project);
        made.push_back(view);
    }
}
