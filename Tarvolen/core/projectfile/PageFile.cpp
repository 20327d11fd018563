/*
 * Writes the report pages as nested length-prefixed chunks and rebuilds them from such chunks.
 * Loading uses the list's current index as a cursor: each page record moves it to the page being
 * filled, and the view reader puts its views there. The saved current page is therefore restored
 * only after the last record.
 */
#include "projectfile/PageFile.h"

#include <algorithm>
#include <limits>

namespace {

// Reads the sub-chunks of one frame while it lasts, handing each to body
// (frame, with the reader inside the sub-chunk's payload).
template <class Body>
void ForEachSubChunk(ProjectReader& in, Body&& body) {
    ChunkFrame frame;
    while (!in.AtLimit() && in.ReadChunkFrame(frame)) {
        // Checked before the cast below, which would turn -1 into a huge unsigned length.
        if (frame.length < 0) {
            in.NoteFrameDamage();
            return;
        }
        in.ReadFrame(static_cast<std::uint64_t>(frame.length), [&] { body(frame); });
    }
}

}  // namespace

void SavePages(ProjectWriter& out, const ReportPageList& pages, const std::string& currentLayout) {
    const LengthPlaceholder length = out.BeginChunk("PAGE", 1);
    const std::size_t count = std::min<std::size_t>(pages.pages.size(), std::numeric_limits<std::int32_t>::max());
    out.WriteInt32(static_cast<std::int32_t>(count));
    out.WriteInt32(pages.current);
    for (std::size_t k = 0; k < count; ++k) {
        const ReportPage& page = pages.pages[k];
        const LengthPlaceholder pageLength = out.BeginChunk("PAGE", 1);
        out.WriteRawString(page.name);
        const LengthPlaceholder layoutLength = out.BeginChunk("NLAY", 1);
        // The current page's own layoutText is not written: with current 1 of three pages, pages 0
        // and 2 write theirs and page 1 writes currentLayout.
        out.WriteRawString(static_cast<int>(k) == pages.current ? currentLayout : page.layoutText);
        // Closed before the views are written, so that they follow the layout chunk instead of
        // lying inside it.
        layoutLength.PatchChunkLength();
        WriteViewRecords(out, page.views);
        pageLength.PatchChunkLength();
    }
    length.PatchChunkLength();
}

void LoadDocs(ProjectReader& in, ReportPageList& pages, ProjectData& project, const ViewFactory& factory) {
    if (pages.pages.empty()) return;
    // An index of 5 with three pages gives 2, and -1 gives 0. The empty list has to return first,
    // as its upper bound would be -1.
    const int page = std::clamp(pages.current, 0, static_cast<int>(pages.pages.size()) - 1);
    ReadViewRecords(in, project, page, factory, pages.pages[static_cast<std::size_t>(page)].views);
}

void LoadPages(ProjectReader& in, ReportPageList& pages, std::string& currentLayout, ProjectData& project,
               const ViewFactory& factory) {
    std::int32_t count = 0;
    std::int32_t savedCurrent = 0;
    in.ReadInt32(count);
    in.ReadInt32(savedCurrent);
    if (pages.pages.empty()) pages.pages.push_back(ReportPage{"Page 1", {}, {}});
    ChunkFrame frame;
    for (std::int32_t k = 0; k < count && !in.AtLimit() && in.ReadChunkFrame(frame); ++k) {
        if (frame.length < 0) {
            in.NoteFrameDamage();
            return;
        }
        in.ReadFrame(static_cast<std::uint64_t>(frame.length), [&] {
            // Leaves only this frame; k still counts it.
            if (!(frame.tag == ChunkTag("PAGE"))) return;
            std::string name = in.ReadStringValue();
            // The first record fills the page already there, later ones add theirs.
            if (k == 0) {
                pages.pages[0].name = std::move(name);
                pages.current = 0;
            } else {
                pages.current = pages.Insert(name, -1);
            }
            ReportPage& page = pages.pages[static_cast<std::size_t>(pages.current)];
            ForEachSubChunk(in, [&](const ChunkFrame& inner) {
                if (inner.tag == ChunkTag("NLAY")) {
                    page.layoutText = in.ReadStringValue();
                    if (k == savedCurrent) currentLayout = page.layoutText;
                } else if (inner.tag == ChunkTag("DOCS")) {
                    LoadDocs(in, pages, project, factory);
                }
            });
        });
    }
    // With three pages, a saved index of 3 or -1 selects page 0.
    pages.current = savedCurrent >= 0 && static_cast<std::size_t>(savedCurrent) < pages.pages.size() ? savedCurrent : 0;
}
