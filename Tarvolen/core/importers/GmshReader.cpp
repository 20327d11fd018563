// Reading runs in two stages. The sections are parsed into raw lists (nodes,
// elements with their corner node tags, physical names, the physical groups of
// the entities); an error there ends the reading with the model untouched.
// Then the mesh is built from the raw lists: tags are checked, mid nodes
// dropped, elements sorted into their kinds and the physical groups turned
// into sets.
#include "importers/GmshReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importers/ReaderText.h"

namespace {

using import_text::LineCursor;
using import_text::ParseFiniteDouble;
using import_text::ParseInt32;
using import_text::ProgressReporter;
using import_text::ReservableCount;
using import_text::SplitTokens;

// Indexed by the Gmsh type number; row 0 is a filler because the numbers start at 1. A row holds
// the dimension, whether the type is read, the corner nodes, all nodes and the name: type 9 has
// dimension 2, 3 corners and 6 nodes. The order of the rows must not change, as parser and builder
// both index by type.
constexpr std::array<GmshElementType, 20> kElementTypes = {{
    {},
    {1, true, 2, 2, "2-node line"},
    {2, true, 3, 3, "3-node triangle"},
    {2, true, 4, 4, "4-node quadrilateral"},
    {3, true, 4, 4, "4-node tetrahedron"},
    {3, true, 8, 8, "8-node hexahedron"},
    {3, true, 6, 6, "6-node prism"},
    {3, false, 5, 5, "5-node pyramid"},
    {1, true, 2, 3, "3-node line"},
    {2, true, 3, 6, "6-node triangle"},
    {2, true, 4, 9, "9-node quadrilateral"},
    {3, true, 4, 10, "10-node tetrahedron"},
    {3, true, 8, 27, "27-node hexahedron"},
    {3, true, 6, 18, "18-node prism"},
    {3, false, 5, 14, "14-node pyramid"},
    {0, true, 1, 1, "point"},
    {2, true, 4, 8, "8-node quadrilateral"},
    {3, true, 8, 20, "20-node hexahedron"},
    {3, true, 6, 15, "15-node prism"},
    {3, false, 5, 13, "13-node pyramid"},
}};

// Line interval between progress reports within a section or block.
constexpr std::size_t kProgressLines = 65536;
// Elements with missing nodes get an error of their own up to this number; the rest are summed up
// in one message.
constexpr int kNamedMissingNodes = 10;

// Per-tag flags, for the tags of one list: a byte per tag of the range when
// the tags are dense, a hash map otherwise (a file may hold tag 1 and tag
// 2000000000 and nothing between).
class TagFlags {
public:
    // Tags from lo to hi, about count of them.
    void Prepare(std::int32_t lo, std::int32_t hi, std::size_t count) {
        // The differences are taken in 64 bits since hi - lo can exceed int32. An empty list
        // arrives with lo at INT32_MAX and hi at INT32_MIN, which makes the span negative and
        // selects the hash map.
        lo_ = lo;
        const std::int64_t span = std::int64_t{hi} - lo + 1;
        // Dense costs one byte per tag of the range, so the range may be four times the count plus
        // 64 KiB. For 1000 tags the limit is 69536: tags 1 to 50000 are dense, while tag 1
        // together with tag 2000000000 is sparse.
        dense_ = span > 0 && span <= 4 * static_cast<std::int64_t>(count) + 65536;
        if (dense_)
            flags_.assign(static_cast<std::size_t>(span), 0);
        else
            sparse_.reserve(count);
    }
    // A tag that was never set, or lies outside the dense range, reads as 0, so callers can ask
    // about any node tag an element names.
    std::uint8_t Get(std::int32_t tag) const {
        if (dense_) {
            const std::int64_t i = std::int64_t{tag} - lo_;
            return i >= 0 && i < static_cast<std::int64_t>(flags_.size()) ? flags_[static_cast<std::size_t>(i)] : 0;
        }
        auto it = sparse_.find(tag);
        return it == sparse_.end() ? 0 : it->second;
    }
    // Sets bits on a tag of the range (dense) or on any tag (sparse).
    void Set(std::int32_t tag, std::uint8_t bits) {
        if (dense_) {
            const std::int64_t i = std::int64_t{tag} - lo_;
            if (i >= 0 && i < static_cast<std::int64_t>(flags_.size())) flags_[static_cast<std::size_t>(i)] |= bits;
        } else {
            sparse_[tag] |= bits;
        }
    }
    // Sets bits only on a tag that already has some.
    void Mark(std::int32_t tag, std::uint8_t bits) {
        // In a dense range a tag without flags gets the bits too. That does not make it a node,
        // because presence is tested by kPresent alone.
        if (dense_) {
            Set(tag, bits);
            return;
        }
        // Looking up with find instead of operator[] keeps tags without a node out of the map.
        auto it = sparse_.find(tag);
        if (it != sparse_.end()) it->second |= bits;
    }

private:
    bool dense_ = true;
    std::int32_t lo_ = 0;
    std::vector<std::uint8_t> flags_;
    std::unordered_map<std::int32_t, std::uint8_t> sparse_;
};

// Bits that combine in one flag byte. A node with kMid but not kCorner is left out of the mesh;
// one with both stays, as some element that is read needs it as a corner. Element tags use
// kPresent alone.
constexpr std::uint8_t kPresent = 1;
constexpr std::uint8_t kMid = 2;
constexpr std::uint8_t kCorner = 4;

// The corner nodes are not stored here. They lie in cornerTags_ in element order, so a walk over
// the elements finds them by adding up the cornerNodes of each type.
struct RawElement {
    std::int32_t tag;
    std::int32_t groups;  // index into the group lists, -1 none
    std::uint8_t type;
    std::int8_t entityDimension;
};

// Counters by element type number, reported in ascending type order.
using TypeCounts = std::map<int, std::int64_t>;

// Parses one text and builds one mesh; the lists gather state, so an object serves a single Run.
// It keeps references to the messages, path, model and progress machinery of its caller, which
// must outlive it.
class GmshParser {
public:
    GmshParser(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
               const ImportProgress& progress)
        : messages_(messages), path_(path), model_(model), cursor_(text), progress_(progress, text.size()) {}

    // Each section reader leaves the cursor after its last data line, and the loop checks the
    // closing line. Node and element sections may come in either order, because node references
    // are checked in Build, but $Entities must precede $Elements for the groups to be found.
    void Run() {
        if (!ReadHeader()) return;
        std::string_view line;
        while (cursor_.NextNonBlank(line)) {
            if (line.front() != '$') {
                LineError("section start ($...) expected, found '" + std::string(line.substr(0, 40)) + "'");
                return;
            }
            const std::string_view name = line.substr(1);
            bool known = true;
            bool ok = true;
            // ReadHeader stops after the version line, so the closing line of that section turns
            // up here.
            if (name == "EndMeshFormat") {
                continue;
            } else if (name == "PhysicalNames") {
                ok = ReadPhysicalNames();
            } else if (name == "Entities" && v41_) {
                // In a 2.x file a section of this name falls through to the skipping of unknown
                // sections.
                ok = ReadEntities();
            } else if (name == "Nodes") {
                ok = v41_ ? ReadNodes41() : ReadNodes2();
            } else if (name == "Elements") {
                ok = v41_ ? ReadElements41() : ReadElements2();
            } else {
                known = false;
            }
            // Either an error was added or the progress function asked to stop. In both cases
            // Build is not reached and the model stays as it was.
            if (!ok) return;
            const std::string end = "$End" + std::string(name);
            if (known) {
                // A section with more lines than its count announces fails here, since the next
                // line is then data and not the closing line.
                if (!cursor_.NextNonBlank(line) || line != end) {
                    LineError(end + " expected");
                    return;
                }
                // Set after the whole section was read; it decides whether an element block with
                // an unlisted entity deserves a warning.
                if (name == "Entities") hasEntities_ = true;
            } else {
                bool found = false;
                // Unknown sections are passed over without looking at their content, up to their
                // closing line. Reaching the end of the file first is an error.
                while (cursor_.Next(line))
                    if (line == end) {
                        found = true;
                        break;
                    }
                if (!found) {
                    LineError(end + " not found");
                    return;
                }
            }
        }
        Build();
    }

private:
    ImportMessages& messages_;
    const std::string& path_;
    FemData& model_;
    LineCursor cursor_;
    ProgressReporter progress_;
    // Chosen by ReadHeader. It selects the section layouts and, in BuildElements, whether repeated
    // elements are looked for.
    bool v41_ = false;
    bool hasEntities_ = false;
    bool warnedMissingEntity_ = false;
    // Tokens of the current line, overwritten by the next split; a reader must use them before it
    // moves on.
    std::vector<std::string_view> tokens_;

    // Nodes in file order with tags still unchecked: Build finds bad and repeated ones.
    std::vector<FemNode> rawNodes_;
    std::vector<RawElement> rawElements_;
    std::vector<std::int32_t> cornerTags_;  // the corner nodes of the raw elements, in order
    // Mid nodes are kept without their elements, since they serve just to flag nodes in Build.
    std::vector<std::int32_t> midTags_;
    std::map<std::pair<int, int>, std::string> physicalNames_;        // (dimension, tag)
    std::map<std::pair<int, int>, std::int32_t> entityGroups_;        // (kind, entity tag) -> group list
    std::vector<std::vector<std::int32_t>> groupLists_;               // physical tags
    std::map<std::int32_t, std::int32_t> singleGroupLists_;           // 2.x: physical tag -> group list
    TypeCounts unknown_, unread_, secondOrder_;
    // Elements whose physical groups were passed over because their entity has another dimension.
    std::int64_t otherDimension_ = 0;

    // The number is that of the line the cursor read last, so call this before moving on.
    void LineError(const std::string& text) {
        messages_.errors.push_back("Line " + std::to_string(cursor_.LineNumber()) + ": " + text);
    }

    // ---- Header --------------------------------------------------------------

    bool ReadHeader() {
        std::string_view line;
        if (!cursor_.NextNonBlank(line) || line != "$MeshFormat") {
            messages_.errors.push_back("Not a Gmsh mesh file (it does not start with $MeshFormat): " + path_);
            return false;
        }
        if (!NextSectionLine("MeshFormat", line)) return false;
        std::int32_t fileType = 0;
        // Version, file type and one more token must be there; the third is required but not
        // interpreted.
        if (tokens_.size() < 3 || !ParseInt32(tokens_[1], fileType)) {
            LineError("$MeshFormat line not understood");
            return false;
        }
        // Tested before the version, so a binary file gets this advice whatever its version.
        if (fileType != 0) {
            messages_.errors.push_back(
                "Binary Gmsh files are not read: save the mesh as ASCII (in Gmsh: File > Export, Gmsh MSH, without "
                "\"Save in binary format\")");
            return false;
        }
        const std::string_view version = tokens_[0];
        // 4.1 must match exactly, so 4.0 is refused, while anything beginning with "2." is read in
        // the 2.x layout.
        if (version == "4.1") {
            v41_ = true;
        } else if (version.substr(0, 2) == "2.") {
            v41_ = false;
        } else {
            messages_.errors.push_back("Gmsh format " + std::string(version) +
                                       " is not read: save the mesh in version 4.1 or 2.2 (in Gmsh: File > Export, "
                                       "Gmsh MSH)");
            return false;
        }
        return true;
    }

    // The next non-blank line of a section, split into tokens_; false, with
    // the error, when the file ends first.
    bool NextSectionLine(const char* section, std::string_view& line) {
        if (cursor_.NextNonBlank(line)) {
            SplitTokens(line, tokens_);
            return true;
        }
        LineError(std::string("$") + section + " ends early");
        return false;
    }

    // ---- Sections --------------------------------------------------------------

    bool ReadPhysicalNames() {
        std::string_view line;
        std::int32_t count = 0;
        // The split sits inside the condition by a comma operator, so it runs after a line was
        // found and before its tokens are counted.
        if (!cursor_.NextNonBlank(line) || (SplitTokens(line, tokens_), tokens_.size() != 1) ||
            !ParseInt32(tokens_[0], count) || count < 0) {
            LineError("number of physical names expected");
            return false;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            if (!NextSectionLine("PhysicalNames", line)) return false;
            std::int32_t dimension = 0, tag = 0;
            // The name is what lies between the first and the last quote of the line, not a token,
            // so spaces survive: 2 5 "top skin" stores top skin under dimension 2, tag 5. A line
            // with one quote finds the same position twice and is refused.
            const std::size_t first = line.find('"');
            const std::size_t last = line.rfind('"');
            if (tokens_.size() < 3 || !ParseInt32(tokens_[0], dimension) || !ParseInt32(tokens_[1], tag) ||
                first == std::string_view::npos || last == first) {
                LineError("physical name line not understood");
                return false;
            }
            // A dimension and tag given twice keep the later name.
            physicalNames_[{dimension, tag}] = std::string(line.substr(first + 1, last - first - 1));
        }
        return true;
    }

    // Records the physical groups of each entity so that element blocks, which name just their
    // entity, can find them. The first line gives the numbers of points, curves, surfaces and
    // volumes, and their lines follow in that order.
    bool ReadEntities() {
        std::string_view line;
        if (!NextSectionLine("Entities", line)) return false;
        std::array<std::int32_t, 4> counts{};
        bool ok = tokens_.size() >= 4;
        for (std::size_t k = 0; ok && k < 4; ++k) ok = ParseInt32(tokens_[k], counts[k]) && counts[k] >= 0;
        if (!ok) {
            LineError("numbers of entities expected");
            return false;
        }
        for (int kind = 0; kind < 4; ++kind) {
            // A point line has its tag and 3 coordinates before the physical count, the other
            // kinds have their tag and 6 bounding box values. In "3 0 0 0 1 7" token 4 announces
            // one group, which is 7.
            const std::size_t countAt = kind == 0 ? 4 : 7;
            for (std::int32_t i = 0; i < counts[kind]; ++i) {
                if (!NextSectionLine("Entities", line)) return false;
                std::int32_t tag = 0, physicalCount = 0;
                // The size test comes first, so token countAt exists when it is parsed and the
                // subtraction cannot wrap. Tokens after the physical tags, such as the bounding
                // entities, are ignored.
                if (tokens_.size() <= countAt || !ParseInt32(tokens_[0], tag) ||
                    !ParseInt32(tokens_[countAt], physicalCount) || physicalCount < 0 ||
                    tokens_.size() - countAt - 1 < static_cast<std::size_t>(physicalCount)) {
                    LineError("entity line not understood");
                    return false;
                }
                std::vector<std::int32_t> groups;
                groups.reserve(static_cast<std::size_t>(physicalCount));
                for (std::int32_t p = 0; p < physicalCount; ++p) {
                    std::int32_t group = 0;
                    // The sign gives an orientation only; the largest negative
                    // int32 has no absolute value in the range.
                    if (!ParseInt32(tokens_[countAt + 1 + static_cast<std::size_t>(p)], group) || group == INT32_MIN) {
                        LineError("physical tag expected");
                        return false;
                    }
                    groups.push_back(std::abs(group));
                }
                // An entity in no group is stored as well, with -1. That tells it from an entity
                // missing in the section, which ReadElements41 warns about.
                entityGroups_[{kind, tag}] = AddGroupList(std::move(groups));
            }
        }
        return true;
    }

    // Elements refer to groups by this index. It stays valid because lists are only appended. -1
    // stands for no group.
    std::int32_t AddGroupList(std::vector<std::int32_t>&& groups) {
        if (groups.empty()) return -1;
        groupLists_.push_back(std::move(groups));
        return static_cast<std::int32_t>(groupLists_.size() - 1);
    }

    // False means the progress function asked to stop; callers pass it up without adding an error.
    // An index of 0 reports at once, then every 65536 lines.
    bool ReportReading(std::size_t index, const char* what) {
        if (index % kProgressLines != 0) return true;
        return progress_.Report(cursor_.Position(), what);
    }

    // Reads one node per line: tag, x, y, z. Further tokens on the line are ignored.
    bool ReadNodes2() {
        std::string_view line;
        if (!NextSectionLine("Nodes", line)) return false;
        std::int32_t count = 0;
        if (tokens_.empty() || !ParseInt32(tokens_[0], count) || count < 0) {
            LineError("number of nodes expected");
            return false;
        }
        // The count comes from the file, so the bytes left go into the reservation as well. 8 is
        // the length of the shortest node line, "1 0 0 0" with its line end.
        rawNodes_.reserve(rawNodes_.size() + ReservableCount(count, cursor_.Remaining(), 8));
        for (std::int32_t i = 0; i < count; ++i) {
            if (!NextSectionLine("Nodes", line)) return false;
            FemNode node;
            if (tokens_.size() < 4 || !ParseInt32(tokens_[0], node.id) || !ParseFiniteDouble(tokens_[1], node.x) ||
                !ParseFiniteDouble(tokens_[2], node.y) || !ParseFiniteDouble(tokens_[3], node.z)) {
                LineError("node line not understood");
                return false;
            }
            rawNodes_.push_back(node);
            if (!ReportReading(static_cast<std::size_t>(i), "Reading nodes...")) return false;
        }
        return true;
    }

    // A 4.1 header line (blocks, count, smallest and largest tag) of the
    // section name: false, with the error, when it is missing or not
    // understood.
    bool ReadHeader41(const char* section, std::int32_t& blocks, std::int32_t& count) {
        std::string_view line;
        if (!NextSectionLine(section, line)) return false;
        // The smallest and largest tag must be present but are not parsed; Build finds the real
        // range itself.
        if (tokens_.size() >= 4 && ParseInt32(tokens_[0], blocks) && blocks >= 0 && ParseInt32(tokens_[1], count) &&
            count >= 0)
            return true;
        LineError(std::string("$") + section + " header not understood");
        return false;
    }

    // A block lists the tags of its nodes first, one per line, then their coordinates in the same
    // order. The tags are held back until the coordinates arrive.
    bool ReadNodes41() {
        std::int32_t blocks = 0, total = 0;
        if (!ReadHeader41("Nodes", blocks, total)) return false;
        rawNodes_.reserve(rawNodes_.size() + ReservableCount(total, cursor_.Remaining(), 8));
        std::vector<std::int32_t> tags;
        std::string_view line;
        std::int64_t read = 0;
        for (std::int32_t b = 0; b < blocks; ++b) {
            if (!NextSectionLine("Nodes", line)) return false;
            std::int32_t count = 0;
            // Of the four block header values just the node count is used; the entity the nodes
            // lie on does not matter to the mesh.
            if (tokens_.size() < 4 || !ParseInt32(tokens_[3], count) || count < 0) {
                LineError("node block header not understood");
                return false;
            }
            tags.clear();
            tags.reserve(ReservableCount(count, cursor_.Remaining(), 8));
            for (std::int32_t i = 0; i < count; ++i) {
                std::int32_t tag = 0;
                if (!cursor_.NextNonBlank(line) || (SplitTokens(line, tokens_), tokens_.size() != 1) ||
                    !ParseInt32(tokens_[0], tag)) {
                    LineError("node tag expected");
                    return false;
                }
                tags.push_back(tag);
                // Counting from 1 keeps small blocks silent here, as each block reports once at
                // its end anyway.
                if (!ReportReading(static_cast<std::size_t>(i) + 1, "Reading nodes...")) return false;
            }
            for (std::int32_t i = 0; i < count; ++i) {
                if (!NextSectionLine("Nodes", line)) return false;
                FemNode node;
                // The i-th coordinate line belongs to the i-th tag of the block. Tokens after the
                // third coordinate are ignored.
                node.id = tags[static_cast<std::size_t>(i)];
                if (tokens_.size() < 3 || !ParseFiniteDouble(tokens_[0], node.x) ||
                    !ParseFiniteDouble(tokens_[1], node.y) || !ParseFiniteDouble(tokens_[2], node.z)) {
                    LineError("node coordinates expected");
                    return false;
                }
                rawNodes_.push_back(node);
                if (!ReportReading(static_cast<std::size_t>(i) + 1, "Reading nodes...")) return false;
            }
            if (!progress_.Report(cursor_.Position(), "Reading nodes...")) return false;
            // The sum is 64-bit, since several blocks with valid int32 counts can exceed int32
            // together.
            read += count;
        }
        WarnCountMismatch("Nodes", "nodes", total, read);
        return true;
    }

    // The count a 4.1 section header gives against what its blocks hold
    // (the blocks are read as they are).
    void WarnCountMismatch(const char* section, const char* what, std::int64_t given, std::int64_t read) {
        if (given == read) return;
        messages_.warnings.push_back(std::string("$") + section + " header gives " + std::to_string(given) + " " +
                                     what + ", its blocks hold " + std::to_string(read) + ": the blocks were read");
    }

    // A line holds tag, type, number of tags, those tags and then the nodes. "12 2 2 5 1 7 8 9" is
    // element 12 of type 2 with tags 5 and 1, so its physical group is 5 and its nodes are 7, 8
    // and 9.
    bool ReadElements2() {
        std::string_view line;
        if (!NextSectionLine("Elements", line)) return false;
        std::int32_t count = 0;
        if (tokens_.empty() || !ParseInt32(tokens_[0], count) || count < 0) {
            LineError("number of elements expected");
            return false;
        }
        rawElements_.reserve(rawElements_.size() + ReservableCount(count, cursor_.Remaining(), 8));
        for (std::int32_t i = 0; i < count; ++i) {
            if (!NextSectionLine("Elements", line)) return false;
            std::int32_t type = 0, tagCount = 0;
            // The last test proves that all announced tags are there, so firstNode is never beyond
            // the end of the tokens.
            if (tokens_.size() < 3 || !ParseInt32(tokens_[1], type) || !ParseInt32(tokens_[2], tagCount) ||
                tagCount < 0 || tokens_.size() < static_cast<std::size_t>(tagCount) + 3) {
                LineError("element line not understood");
                return false;
            }
            std::int32_t groups = -1;
            std::int32_t group = 0;
            // The first tag is the physical group and 0 means none. The sign is dropped, and
            // INT32_MIN is passed over because it has no absolute value in int32.
            if (tagCount > 0 && ParseInt32(tokens_[3], group) && group != 0 && group != INT32_MIN)
                groups = SingleGroupList(std::abs(group));
            GmshElementType row;
            // This layout names no entity dimension, so the type's own is used and the dimension
            // comparison in BuildElements holds. The -1 of an unknown type is not stored, as
            // ReadElementLine skips such elements.
            const int dimension = GmshElementTypeTable(type, row) ? row.dimension : -1;
            const std::size_t firstNode = 3 + static_cast<std::size_t>(tagCount);
            if (!ReadElementLine(tokens_[0], type, dimension, groups, firstNode)) return false;
            if (!ReportReading(static_cast<std::size_t>(i), "Reading elements...")) return false;
        }
        return true;
    }

    // One list per physical tag, made at first use. Elements of the same group thus share an
    // index, which the cache in BuildElements depends on.
    std::int32_t SingleGroupList(std::int32_t group) {
        auto [it, added] = singleGroupLists_.try_emplace(group, -1);
        if (added) it->second = AddGroupList({group});
        return it->second;
    }

    // All elements of a block share the entity, type and groups of its header, so these are looked
    // up once per block. The element lines hold just the tag and the nodes.
    bool ReadElements41() {
        std::int32_t blocks = 0, total = 0;
        if (!ReadHeader41("Elements", blocks, total)) return false;
        // 4 is the length of the shortest element line, a point such as "1 1" with its line end.
        rawElements_.reserve(rawElements_.size() + ReservableCount(total, cursor_.Remaining(), 4));
        std::string_view line;
        std::int64_t read = 0;
        for (std::int32_t b = 0; b < blocks; ++b) {
            if (!NextSectionLine("Elements", line)) return false;
            std::array<std::int32_t, 4> header{};
            bool ok = tokens_.size() >= 4;
            for (std::size_t k = 0; ok && k < 4; ++k) ok = ParseInt32(tokens_[k], header[k]);
            if (!ok || header[3] < 0) {
                LineError("element block header not understood");
                return false;
            }
            const std::int32_t entityDimension = header[0];
            const std::int32_t entityTag = header[1];
            const std::int32_t type = header[2];
            const std::int32_t count = header[3];
            std::int32_t groups = -1;
            // Entities are keyed by dimension and tag together, since a curve and a surface may
            // both have tag 1.
            auto entity = entityGroups_.find({entityDimension, entityTag});
            if (entity != entityGroups_.end()) {
                groups = entity->second;
            } else if (hasEntities_ && !warnedMissingEntity_) {
                warnedMissingEntity_ = true;
                messages_.warnings.push_back("Elements of entity " + std::to_string(entityTag) + " (dimension " +
                                             std::to_string(entityDimension) +
                                             ") whose entity is not in $Entities: they are read without sets");
            }
            GmshElementType row;
            if (GmshElementTypeTable(type, row))
                cornerTags_.reserve(cornerTags_.size() +
                                    ReservableCount(count, cursor_.Remaining(), 4) * static_cast<std::size_t>(row.cornerNodes));
            for (std::int32_t i = 0; i < count; ++i) {
                if (!NextSectionLine("Elements", line)) return false;
                // A non-blank line has at least one token, so tokens_[0] exists; the nodes start
                // right after it.
                if (!ReadElementLine(tokens_[0], type, entityDimension, groups, 1)) return false;
                if (!ReportReading(static_cast<std::size_t>(i), "Reading elements...")) return false;
            }
            if (!progress_.Report(cursor_.Position(), "Reading elements...")) return false;
            read += count;
        }
        WarnCountMismatch("Elements", "elements", total, read);
        return true;
    }

    // The tag token and the node tokens from firstNode on, of tokens_.
    bool ReadElementLine(std::string_view tagToken, std::int32_t type, std::int32_t entityDimension,
                         std::int32_t groups, std::size_t firstNode) {
        std::int32_t tag = 0;
        if (!ParseInt32(tagToken, tag)) {
            LineError("element tag expected");
            return false;
        }
        GmshElementType row;
        // An unknown type has no known node count, so its line is passed over unchecked and
        // counted by type number for a warning.
        if (!GmshElementTypeTable(type, row)) {
            ++unknown_[type];
            return true;
        }
        // Both callers make sure that firstNode does not exceed the number of tokens; otherwise
        // this would wrap.
        const std::size_t nodeTokens = tokens_.size() - firstNode;
        if (nodeTokens != static_cast<std::size_t>(row.nodes)) {
            LineError("element " + std::to_string(tag) + " (" + row.name + ") needs " + std::to_string(row.nodes) +
                      " nodes, the line has " + std::to_string(nodeTokens));
            return false;
        }
        const std::size_t cornerStart = cornerTags_.size();
        for (std::size_t k = 0; k < nodeTokens; ++k) {
            std::int32_t node = 0;
            if (!ParseInt32(tokens_[firstNode + k], node)) {
                // Takes back the corners already added, so that cornerTags_ still matches
                // rawElements_.
                cornerTags_.resize(cornerStart);
                LineError("node tag expected");
                return false;
            }
            // Gmsh lists the corners before the mid nodes: in a 6-node triangle the first three
            // tags are corners and the last three mid nodes.
            if (k < static_cast<std::size_t>(row.cornerNodes))
                cornerTags_.push_back(node);
            else
                midTags_.push_back(node);
        }
        // The type fits a byte because the table lookup succeeded. Clamping keeps an odd entity
        // dimension within int8: 300 becomes 127, which still matches no element dimension.
        rawElements_.push_back({tag, groups, static_cast<std::uint8_t>(type),
                                static_cast<std::int8_t>(std::clamp(entityDimension, -1, 127))});
        return true;
    }

    // ---- Building the mesh ----------------------------------------------------

    void Build() {
        // The last point at which the progress function can stop the reading with the model
        // unchanged.
        if (!progress_.ReportPercent(100, "Building the mesh...")) return;

        // Node flags: present (in the raw list, up to the first bad tag), mid
        // node, corner node of a read element.
        TagFlags nodeFlags;
        std::size_t goodNodes = rawNodes_.size();
        {
            // With no nodes these bounds stay crossed, which Prepare takes as an empty range.
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (const FemNode& node : rawNodes_) {
                lo = std::min(lo, node.id);
                hi = std::max(hi, node.id);
            }
            nodeFlags.Prepare(lo, hi, rawNodes_.size());
            for (std::size_t i = 0; i < rawNodes_.size(); ++i) {
                const std::int32_t tag = rawNodes_[i].id;
                // Stops at the first tag below 1 or seen before. The nodes ahead of it still go
                // into the model, and the error follows after they were added.
                if (tag < 1 || (nodeFlags.Get(tag) & kPresent)) {
                    goodNodes = i;
                    break;
                }
                nodeFlags.Set(tag, kPresent);
            }
        }
        // Without second order elements no node can be dropped, so the flagging is skipped.
        if (!midTags_.empty()) {
            for (std::int32_t tag : midTags_) nodeFlags.Mark(tag, kMid);
            std::size_t offset = 0;
            for (const RawElement& element : rawElements_) {
                const GmshElementType& row = kElementTypes[element.type];
                // Corners of types that are not read do not protect a node. Point elements do
                // count, so a mid node that carries a physical point stays in the mesh for its
                // vertex set.
                if (row.read)
                    for (int k = 0; k < row.cornerNodes; ++k) nodeFlags.Mark(cornerTags_[offset + static_cast<std::size_t>(k)], kCorner);
                // Must advance for unread types too, since their corners are in cornerTags_ as
                // well.
                offset += static_cast<std::size_t>(row.cornerNodes);
            }
        }

        model_.nodes.reserve(model_.nodes.size() + goodNodes);
        std::int64_t droppedMidNodes = 0;
        for (std::size_t i = 0; i < goodNodes; ++i) {
            const FemNode& node = rawNodes_[i];
            // True for nodes that are mid nodes and nowhere a corner. Nodes that belong to no
            // element have neither bit and are kept.
            if ((nodeFlags.Get(node.id) & (kMid | kCorner)) == kMid) {
                ++droppedMidNodes;
                continue;
            }
            model_.nodes.push_back(node);
        }
        // The error is raised after the good nodes were added and ends the build without elements
        // or sets.
        if (goodNodes < rawNodes_.size()) {
            messages_.errors.push_back("Node " + std::to_string(rawNodes_[goodNodes].id) +
                                       " is not positive or given more than once");
            return;
        }
        if (droppedMidNodes > 0)
            messages_.warnings.push_back(std::to_string(droppedMidNodes) +
                                         " mid node(s) of second order elements left out");

        if (!BuildElements(nodeFlags)) return;
        BuildSets();
    }

    // Members of the physical groups, by (dimension, physical tag).
    std::map<std::pair<int, int>, std::vector<std::int32_t>> groupMembers_;

    // Walks the raw elements once, in file order, and puts each into the model list of its
    // dimension while noting the members of the physical groups. False means an element tag was
    // not usable, and the sets are then not built.
    bool BuildElements(const TagFlags& nodeFlags) {
        TagFlags elementFlags;
        {
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            std::size_t count = 0;
            for (const RawElement& element : rawElements_) {
                // Point elements become no mesh elements, so their tags neither widen the range
                // nor need to be unique.
                if (kElementTypes[element.type].dimension < 1) continue;
                lo = std::min(lo, element.tag);
                hi = std::max(hi, element.tag);
                ++count;
            }
            elementFlags.Prepare(lo, hi, count);
        }
        std::int64_t missing = 0;
        // The member lists of the last element's groups, found once per run of
        // elements that share them.
        std::int32_t cachedGroups = -2;
        int cachedDimension = -1;
        std::vector<std::vector<std::int32_t>*> members;

        std::size_t offset = 0;
        for (const RawElement& element : rawElements_) {
            const GmshElementType& row = kElementTypes[element.type];
            const std::int32_t* corners = cornerTags_.data() + offset;
            // Moved on before any continue below; otherwise the following elements would get the
            // wrong corners.
            offset += static_cast<std::size_t>(row.cornerNodes);
            if (!row.read) {
                ++unread_[element.type];
                continue;
            }
            const std::int32_t* absent = nullptr;
            for (int k = 0; k < row.cornerNodes && !absent; ++k)
                if (!(nodeFlags.Get(corners[k]) & kPresent)) absent = corners + k;
            // Such an element is left out and the walk goes on, so one pass reports the others
            // too.
            if (absent) {
                if (++missing <= kNamedMissingNodes)
                    messages_.errors.push_back("Element " + std::to_string(element.tag) + " refers to node " +
                                               std::to_string(*absent) + ", which is not in the file");
                continue;
            }
            // A 2.x file lists an element once per physical group it lies in,
            // each copy with a tag of its own: a copy joins the groups of the
            // element it repeats instead of making another element.
            if (!v41_ && row.dimension >= 1) {
                // Done before the tag test and the group step: a copy brings no element of its
                // own, and its groups receive the tag of the first one.
                const RawElement* first = FindRepeated(element, corners);
                if (first) {
                    ++repeated_;
                    AddToGroups(element.groups, row.dimension, first->tag);
                    continue;
                }
            }
            if (element.groups >= 0) {
                if (row.dimension == element.entityDimension) {
                    // The dimension is compared too, because in a 2.x file a line and a triangle
                    // with the same physical tag share one group list but belong to different
                    // sets.
                    if (element.groups != cachedGroups || row.dimension != cachedDimension) {
                        cachedGroups = element.groups;
                        cachedDimension = row.dimension;
                        members.clear();
                        // The kept pointers stay valid while groupMembers_ grows, as std::map does
                        // not move its values.
                        for (std::int32_t group : groupLists_[static_cast<std::size_t>(element.groups)])
                            members.push_back(&groupMembers_[{row.dimension, group}]);
                    }
                    // Vertex sets hold node tags, the other sets element tags, so a point element
                    // contributes its single node.
                    const std::int32_t member = row.dimension == 0 ? corners[0] : element.tag;
                    for (std::vector<std::int32_t>* list : members) list->push_back(member);
                } else {
                    ++otherDimension_;
                }
            }
            if (row.dimension == 0) continue;
            // Lines, surfaces and volumes share one range of tags, so a triangle may not reuse the
            // tag of a line. The elements added before the bad one stay in the model.
            if (element.tag < 1 || (elementFlags.Get(element.tag) & kPresent)) {
                messages_.errors.push_back("Element " + std::to_string(element.tag) +
                                           " is not positive or given more than once");
                return false;
            }
            elementFlags.Set(element.tag, kPresent);
            // Remembered only after it was accepted, so later copies refer to an element that is
            // in the model.
            if (!v41_) RememberForRepeats(element, corners);
            if (row.nodes > row.cornerNodes) ++secondOrder_[element.type];
            switch (row.dimension) {
            case 1: model_.lineElements.push_back({element.tag, corners[0], corners[1]}); break;
            case 2: {
                FemSurfaceElement surface;
                surface.id = element.tag;
                // The model's type is the number of corners: a 6-node triangle is stored as type
                // 3.
                surface.type = row.cornerNodes;
                std::copy(corners, corners + row.cornerNodes, surface.nodes);
                model_.surfaceElements.push_back(surface);
                break;
            }
            // Just dimension 3 arrives here, since points left the loop above.
            default: {
                FemVolumeElement volume;
                volume.id = element.tag;
                volume.type = row.cornerNodes;
                std::copy(corners, corners + row.cornerNodes, volume.nodes);
                model_.volumeElements.push_back(volume);
                break;
            }
            }
        }
        ReportElementCounts(missing);
        return true;
    }

    // Elements of the 2.x layout by a hash of their type and corner nodes.
    struct Appended {
        const RawElement* element;
        const std::int32_t* corners;
    };
    std::unordered_multimap<std::uint64_t, Appended> appended_;
    std::int64_t repeated_ = 0;

    // The node order enters the value, so the same nodes listed in another order do not count as a
    // repeat.
    static std::uint64_t Hash(const RawElement& element, const std::int32_t* corners) {
        std::uint64_t h = 1469598103934665603ull ^ element.type;
        for (int k = 0; k < kElementTypes[element.type].cornerNodes; ++k)
            h = (h ^ static_cast<std::uint32_t>(corners[k])) * 1099511628211ull;
        return h;
    }

    // The earlier element of another tag with the same type and corner nodes.
    const RawElement* FindRepeated(const RawElement& element, const std::int32_t* corners) const {
        const int count = kElementTypes[element.type].cornerNodes;
        auto [it, end] = appended_.equal_range(Hash(element, corners));
        for (; it != end; ++it) {
            const Appended& earlier = it->second;
            // Different elements can share a hash, so type and corners are compared in full. An
            // element with the same tag is not taken as a copy; it goes on to the duplicate tag
            // error.
            if (earlier.element->type == element.type && earlier.element->tag != element.tag &&
                std::equal(corners, corners + count, earlier.corners))
                return earlier.element;
        }
        return nullptr;
    }

    void RememberForRepeats(const RawElement& element, const std::int32_t* corners) {
        // Reserved once at first use, for as many entries as there can be, to avoid rehashing
        // while it fills. A 4.1 file never gets here.
        if (appended_.empty()) appended_.reserve(rawElements_.size());
        appended_.emplace(Hash(element, corners), Appended{&element, corners});
    }

    // The path for repeated elements, which skips the member cache. An element listed twice in one
    // group enters its list twice; BuildSets removes the second entry.
    void AddToGroups(std::int32_t groups, int dimension, std::int32_t member) {
        if (groups < 0) return;
        for (std::int32_t group : groupLists_[static_cast<std::size_t>(groups)])
            groupMembers_[{dimension, group}].push_back(member);
    }

    // Called after the whole walk, so each kind of omission gives one summed message. With 14
    // elements lacking nodes, 10 were named before and this adds "... and 4 more".
    void ReportElementCounts(std::int64_t missing) {
        if (missing > kNamedMissingNodes)
            messages_.errors.push_back("... and " + std::to_string(missing - kNamedMissingNodes) +
                                       " more element(s) refer to nodes that are not in the file");
        for (const auto& [type, count] : secondOrder_)
            messages_.warnings.push_back(std::to_string(count) + " element(s) of type " + kElementTypes[type].name +
                                         " read as first order elements: only their corner nodes are kept");
        for (const auto& [type, count] : unread_)
            messages_.warnings.push_back(std::to_string(count) + " element(s) of type " + kElementTypes[type].name +
                                         " skipped: Tarvolen has no such element");
        for (const auto& [type, count] : unknown_)
            messages_.warnings.push_back(std::to_string(count) + " element(s) of Gmsh element type " +
                                         std::to_string(type) + " skipped: the type is not read");
        if (repeated_ > 0)
            messages_.warnings.push_back(std::to_string(repeated_) +
                                         " element(s) repeat an earlier element of the same type and nodes (a 2.x "
                                         "file lists an element once per physical group): each is read once, in the "
                                         "sets of all its groups");
        if (otherDimension_ > 0)
            messages_.warnings.push_back(std::to_string(otherDimension_) +
                                         " element(s) lie in an entity of another dimension than their own: they are "
                                         "read without sets");
    }

    // Creates the named groups first and fills in the members second, so a named group without
    // elements still gets an empty set. Sets the model already had under the same name are
    // extended, not replaced.
    void BuildSets() {
        static constexpr const char* kKinds[4] = {"vertex", "line", "surface", "volume"};
        std::map<std::string, FemIdSet>* maps[4] = {&model_.vertexSets, &model_.lineSets, &model_.surfaceSets,
                                                    &model_.volumeSets};
        // Per dimension: set name -> the physical tag that first reached it,
        // and the tags already warned about.
        std::array<std::map<std::string, std::int32_t>, 4> firstTag;
        std::vector<FemIdSet*> touched;
        // Finds or creates the set of a physical group. A group without a name is called by its
        // tag, for example physical_7.
        auto reach = [&](int dimension, std::int32_t tag) -> FemIdSet& {
            auto named = physicalNames_.find({dimension, tag});
            const std::string name = named != physicalNames_.end() ? named->second : "physical_" + std::to_string(tag);
            // The first tag to use a name stays recorded, so each later tag with the same name is
            // reported against it. Names are compared within one dimension.
            auto [it, added] = firstTag[static_cast<std::size_t>(dimension)].try_emplace(name, tag);
            if (!added && it->second != tag)
                messages_.warnings.push_back("Physical groups " + std::to_string(it->second) + " and " +
                                             std::to_string(tag) + " of dimension " + std::to_string(dimension) +
                                             " have the same name '" + name + "': they make one " +
                                             kKinds[dimension] + " set");
            FemIdSet& set = (*maps[dimension])[name];
            // The pointer stays valid as more sets are added, since the model keeps its sets in a
            // std::map.
            touched.push_back(&set);
            return set;
        };
        // A group reaches its set once in each pass; warn only the first time.
        std::map<std::pair<int, int>, bool> reached;
        // Asking again for the same dimension and tag bypasses reach and its warning and looks the
        // set up by the same name rule.
        auto reachOnce = [&](int dimension, std::int32_t tag) -> FemIdSet& {
            auto [it, added] = reached.try_emplace({dimension, tag}, true);
            if (added) return reach(dimension, tag);
            auto named = physicalNames_.find({dimension, tag});
            const std::string name = named != physicalNames_.end() ? named->second : "physical_" + std::to_string(tag);
            return (*maps[dimension])[name];
        };
        // Names with a dimension outside 0 to 3 have no set map and are ignored. The members below
        // need no such test, since their dimensions come from the type table.
        for (const auto& [key, name] : physicalNames_)
            if (key.first >= 0 && key.first <= 3) reachOnce(key.first, key.second);
        for (auto& [key, list] : groupMembers_) {
            FemIdSet& set = reachOnce(key.first, key.second);
            set.insert(set.end(), list.begin(), list.end());
        }
        // Two groups with one name record the same set twice; sorting and unique leave one
        // pointer, so the set is put in order once.
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (FemIdSet* set : touched) {
            // Members arrive in file order and possibly repeated: 5, 3, 5 ends as 3, 5.
            std::sort(set->begin(), set->end());
            set->erase(std::unique(set->begin(), set->end()), set->end());
        }
    }
};

}  // namespace

// Type 0 is refused because it is the filler row. When the answer is false, row is left as it was.
bool GmshElementTypeTable(int type, GmshElementType& row) {
    if (type < 1 || type >= static_cast<int>(kElementTypes.size())) return false;
    row = kElementTypes[static_cast<std::size_t>(type)];
    return true;
}

// The parser lives just for this call, and the names it puts into the model are copies, so text
// may be released afterwards.
void ReadGmshMeshText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                      const ImportProgress& progress) {
    messages.errors.clear();
    messages.warnings.clear();
    GmshParser(messages, text, path, model, progress).Run();
}

void ReadGmshMesh(ImportMessages& messages, const std::string& path, FemData& model, const ImportProgress& progress) {
    // Cleared here as well, because a file that cannot be read returns before ReadGmshMeshText
    // does it.
    messages.errors.clear();
    messages.warnings.clear();
    std::string text;
    if (!import_text::ReadWholeFile(path, text)) {
        messages.errors.push_back("Cannot open file: " + path);
        return;
    }
    ReadGmshMeshText(messages, text, path, model, progress);
}
