/*
 * Turns fixed-column geometry text into nodes, quadrilaterals and named surface sets of a FemData
 * model. ReadGeoFile loads the bytes and passes them to ReadGeoText, which draws line after line
 * from a GeoLines cursor and cuts them into columns with Field, FieldInteger and FieldReal.
 * Nothing in the text marks where a component begins, so the reading position follows from the cut
 * and point counts alone and an unusable count ends the read. Ids are list positions plus 1; the
 * quads and the mirrored copies are computed from that, so the order of the model's lists must not
 * change during a read.
 */
#include "importers/GeoReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/NumberText.h"
#include "importers/ReaderText.h"

namespace {

// Lines of the file's bytes. A line ends at a carriage return or a line feed;
// the other character of a CR LF or LF CR pair is taken with it, so LF, CR LF
// and a lone CR all end one line and a blank line stays a line.
class GeoLines {
public:
    explicit GeoLines(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    std::int64_t LineNumber() const { return lineNumber_; }
    // At the end of the bytes this returns an empty line and still counts it, so callers test
    // AtEnd first. The views point into the caller's bytes, which must outlive them.
    std::string_view Next() {
        const std::size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
        const std::string_view line = bytes_.substr(start, pos_ - start);
        if (pos_ < bytes_.size()) {
            const char end = bytes_[pos_++];
            const char pair = end == '\r' ? '\n' : '\r';
            if (pos_ < bytes_.size() && bytes_[pos_] == pair) ++pos_;
        }
        ++lineNumber_;
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::int64_t lineNumber_ = 0;
};

// Columns first to last (from 1) of a line; empty when the field starts
// beyond the line's end.
std::string_view Field(std::string_view line, std::size_t first, std::size_t last) {
    // first must be at least 1. Without this test substr would throw for a field that starts
    // beyond the end; a field that is merely cut short is clamped by substr.
    if (first > line.size()) return {};
    return line.substr(first - 1, last - first + 1);
}

// An integer read as atol reads it: leading white space, an optional sign,
// digits; no number gives 0.
long FieldInteger(std::string_view field) {
    std::int32_t value = 0;
    // The 0 for a missing number is refused later as a component, cut or point count, but as a
    // code it stands for type digit 0 without mirroring.
    return ReadLeadingInt32(field, value) ? value : 0;
}

// A real read as atof reads it in the C locale: no number gives 0. False when
// the number is not finite (infinity, NaN, or too large for a double).
bool FieldReal(std::string_view field, double& value) {
    value = 0.0;
    double read = 0.0;
    // Nothing readable is not an error: value keeps the 0.0 set above and the caller goes on.
    if (ReadCDouble(field, read) == 0) return true;
    if (!std::isfinite(read)) return false;
    value = read;
    return true;
}

// A name of blanks alone comes back empty, which makes ReadGeoText fall back to a numbered name.
std::string_view TrimName(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string GeoComponentTypeName(int typeDigit) {
    switch (typeDigit) {
    case 1: return "Fuselage";
    case 2: return "Wing";
    case 3: return "Horizontal tail";
    case 4: return "Vertical tail";
    case 5: return "Nacelle";
    case 6: return "Pylon";
    case 7: return "Undercarriage";
    default: return "Unknown component type";
    }
}

void ReadGeoText(GeoReadResult& result, std::string_view bytes, FemData& model, const GeoReadOptions& options,
                 const ImportProgress& progress) {
    result.errors.clear();
    result.warnings.clear();
    result.components.clear();
    GeoLines lines(bytes);
    lines.Next();  // the title
    // A title without anything after its line end also stops here, since the cursor then stands at
    // the end.
    if (lines.AtEnd()) {
        result.errors.push_back("File is too short to be a valid .geo file (expected a component count line).");
        return;
    }
    const long count = FieldInteger(Field(lines.Next(), 1, 5));
    if (count <= 0) {
        result.errors.push_back("Invalid or missing component count.");
        return;
    }
    if (count > kGeoMaxComponents) {
        result.errors.push_back("Component count (" + std::to_string(count) +
                                ") looks implausible \u2014 the file may not be a valid .geo file, or its columns are "
                                "misaligned. Aborting.");
        return;
    }

    int lastPercent = -1;
    std::vector<std::int32_t> elementIds;
    for (long i = 0; i < count; ++i) {
        // The share of components begun, not of bytes: with 3 components the reports are 0, 33 and
        // 66, and the 100 follows after the last one. Comparing with lastPercent keeps it to one
        // report per percent value.
        const int percent = static_cast<int>(i * 100 / count);
        if (percent != lastPercent && progress) {
            lastPercent = percent;
            if (!progress(percent, "Reading component " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                       "..."))
                return;
        }
        if (lines.AtEnd()) {
            result.errors.push_back("Unexpected end of file while reading component " + std::to_string(i + 1) +
                                    " header.");
            return;
        }
        const std::string_view header = lines.Next();
        const long cuts = FieldInteger(Field(header, 1, 5));
        const long points = FieldInteger(Field(header, 6, 10));
        const long code = FieldInteger(Field(header, 11, 15));
        // The name starts in column 16, index 15. The length test keeps substr from throwing on a
        // short header; a missing name becomes "Component3" for the third component.
        const std::string base = [&] {
            const std::string_view name = header.size() >= 16 ? TrimName(header.substr(15)) : std::string_view();
            return name.empty() ? "Component" + std::to_string(i + 1) : std::string(name);
        }();
        std::string name = base;
        // Set names are keys, so a repeated name gets a number: a second "Wing" becomes "Wing_2",
        // a third "Wing_3". Sets that were in the model before this read count too.
        for (long n = 2; model.surfaceSets.count(name) > 0; ++n) name = base + "_" + std::to_string(n);

        // The hundreds digit is the type and a thousands part of exactly 1 means mirrored: 1200 is
        // a mirrored type 2, 200 the same type without its mirror image.
        const int typeDigit = static_cast<int>((code % 1000) / 100);
        const bool mirrored = code / 1000 == 1;
        // The product is formed only after both counts passed their own limits, and in 64 bits,
        // because 1000000 x 1000000 does not fit a 32-bit long.
        if (cuts < 1 || cuts > kGeoMaxCount || points < 1 || points > kGeoMaxCount ||
            static_cast<long long>(cuts) * points > kGeoMaxPoints) {
            result.warnings.push_back("Component '" + name + "' has an invalid or implausible cut/point count (" +
                                      std::to_string(cuts) + "x" + std::to_string(points) +
                                      ") \u2014 skipped, remaining file is not scanned for it.");
            result.errors.push_back("Aborting: cannot safely skip past component '" + name +
                                    "' without knowing how many lines it occupies.");
            return;
        }
        const bool merged = (typeDigit == 2 && options.mergeWingTrailingNodes) ||
                            (typeDigit == 3 && options.mergeHorizontalTailTrailingNodes);
        // Merging drops the last point of each cut as a node of its own: 5 points per cut leave 4
        // nodes. A single point per cut would leave none, which is refused next.
        const long perCut = merged ? points - 1 : points;
        if (perCut < 1) {
            result.errors.push_back("Component '" + name +
                                    "' has too few points per cut to merge trailing nodes. Aborting.");
            return;
        }
        const std::size_t first = model.nodes.size();
        const long long made = static_cast<long long>(cuts) * perCut;
        // Quads fill the gaps between cuts and points: 3 cuts of 5 points give 2 x 4 = 8. A single
        // cut or a single point per cut gives 0, and the component ends with an empty set.
        const long long quads = static_cast<long long>(cuts - 1) * (points - 1);
        const int copies = mirrored ? 2 : 1;
        // IDs are positions plus 1 and must stay within int32.
        if (static_cast<long long>(first) + copies * made > std::numeric_limits<std::int32_t>::max() ||
            static_cast<long long>(model.surfaceElements.size()) + copies * quads >
                std::numeric_limits<std::int32_t>::max()) {
            result.errors.push_back("Component '" + name +
                                    "' would number its nodes or elements beyond 2147483647. Aborting.");
            return;
        }
        // Every point takes at least one byte of the file (its line end), so
        // no more is reserved than the rest of the file can fill.
        const std::size_t fillable = lines.Remaining() + 1;
        model.nodes.reserve(first + copies * std::min<std::size_t>(static_cast<std::size_t>(made), fillable));
        elementIds.clear();
        elementIds.reserve(copies * std::min<std::size_t>(static_cast<std::size_t>(quads), fillable));
        model.surfaceElements.reserve(model.surfaceElements.size() + elementIds.capacity());

        // Id of node k in cut c, both from 0. With first 10 and 4 nodes per cut, cut 2, node 1 has
        // id 10 + 8 + 1 + 1 = 20.
        auto nodeId = [&](long c, long k) { return static_cast<std::int32_t>(first + c * perCut + k + 1); };
        for (long c = 0; c < cuts; ++c) {
            for (long k = 0; k < points; ++k) {
                if (lines.AtEnd()) {
                    result.errors.push_back("Unexpected end of file while reading coordinates for component '" +
                                            name + "'.");
                    return;
                }
                const std::string_view line = lines.Next();
                double x = 0.0, y = 0.0, z = 0.0;
                // Three fields of ten columns. Columns beyond the line's end read as 0, so a blank
                // line is the point 0, 0, 0.
                if (!FieldReal(Field(line, 1, 10), x) || !FieldReal(Field(line, 11, 20), y) ||
                    !FieldReal(Field(line, 21, 30), z)) {
                    result.errors.push_back("Line " + std::to_string(lines.LineNumber()) + ": a coordinate of component '" +
                                            name + "' is not a finite number. Aborting.");
                    return;
                }
                // u is the node that point k ended up in; it differs from k just for a merged last
                // point.
                long u = k;
                if (merged && k == points - 1) {
                    // The cut's first node was added at k = 0 and moves to the midpoint of the
                    // first and last point. With u = 0 the closing quad then joins back to it.
                    FemNode& lead = model.nodes[first + static_cast<std::size_t>(c * perCut)];
                    lead.x = (lead.x + x) * 0.5;
                    lead.y = (lead.y + y) * 0.5;
                    lead.z = (lead.z + z) * 0.5;
                    u = 0;
                } else {
                    model.nodes.push_back({static_cast<std::int32_t>(model.nodes.size() + 1), x, y, z});
                }
                // From the second cut and point on, the quad's other three corners have been read
                // already. For first 0 and 5 nodes per cut, c = 1 and k = 1 give nodes 7, 6, 1, 2.
                if (c >= 1 && k >= 1) {
                    FemSurfaceElement quad;
                    quad.id = static_cast<std::int32_t>(model.surfaceElements.size() + 1);
                    quad.type = 4;
                    quad.nodes[0] = nodeId(c, u);
                    quad.nodes[1] = nodeId(c, k - 1);
                    quad.nodes[2] = nodeId(c - 1, k - 1);
                    quad.nodes[3] = nodeId(c - 1, u);
                    model.surfaceElements.push_back(quad);
                    elementIds.push_back(quad.id);
                }
            }
        }
        // The mirror image negates y and appends the copies in the same order, so the copy of node
        // n has id n + made. Nodes at y = 0 are copied as well, not shared.
        if (mirrored) {
            const std::int32_t shift = static_cast<std::int32_t>(made);
            for (std::size_t n = first; n < first + static_cast<std::size_t>(made); ++n) {
                const FemNode node = model.nodes[n];
                model.nodes.push_back({static_cast<std::int32_t>(model.nodes.size() + 1), node.x, -node.y, node.z});
            }
            // The count is taken before the loop because the loop appends to the same list.
            const std::size_t given = elementIds.size();
            for (std::size_t e = 0; e < given; ++e) {
                const FemSurfaceElement source = model.surfaceElements[static_cast<std::size_t>(elementIds[e]) - 1];
                FemSurfaceElement quad;
                quad.id = static_cast<std::int32_t>(model.surfaceElements.size() + 1);
                quad.type = 4;
                // Mirroring reverses the turning sense, so nodes 1 and 3 change places to keep the
                // side the quad faces consistent with its source. With shift 10, quad 7, 6, 1, 2
                // becomes 17, 12, 11, 16.
                quad.nodes[0] = source.nodes[0] + shift;
                quad.nodes[1] = source.nodes[3] + shift;
                quad.nodes[2] = source.nodes[2] + shift;
                quad.nodes[3] = source.nodes[1] + shift;
                model.surfaceElements.push_back(quad);
                elementIds.push_back(quad.id);
            }
        }
        // The set and the component entry are stored only now, so a component broken off midway
        // leaves its nodes and quads in the model but no set.
        model.surfaceSets[name] = elementIds;
        result.components.push_back({name, typeDigit});
    }
    // Lines left after the components the counts announce: a count that
    // disagrees with the data (the points beyond it are not read).
    long left = 0;
    // Taken before the loop, which advances the line number. Blank lines at the end do not count
    // as left over.
    const long firstLeft = lines.LineNumber() + 1;
    while (!lines.AtEnd()) {
        const std::string_view line = lines.Next();
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) ++left;
    }
    if (left > 0)
        result.warnings.push_back(std::to_string(left) + " line(s) from line " + std::to_string(firstLeft) +
                                  " on are not read: the component count or a cut or point count of the file " +
                                  "disagrees with its data.");
    if (progress) progress(100, "Done.");
}

void ReadGeoFile(GeoReadResult& result, const std::string& path, FemData& model, const GeoReadOptions& options,
                 const ImportProgress& progress) {
    // Cleared here too, because the early returns below never reach ReadGeoText.
    result.errors.clear();
    result.warnings.clear();
    result.components.clear();
    std::string bytes;
    // Opening the file once beforehand tells a path that cannot be opened from a file that is
    // empty or fails while being read.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        result.errors.push_back("Could not open file: " + path);
        return;
    }
    std::fclose(probe);
    if (!import_text::ReadWholeFile(path, bytes) || bytes.empty()) {
        result.errors.push_back("File is empty or could not be read: " + path);
        return;
    }
    ReadGeoText(result, bytes, model, options, progress);
}
