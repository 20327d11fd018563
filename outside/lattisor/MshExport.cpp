// Gmsh MSH 4.1 ASCII export.
//
// Layout. MSH 4.1 puts every element in exactly one geometric entity and
// attaches physical groups to entities, while our sets may overlap. So the
// elements of each dimension are grouped by the combination of written sets
// that hold them ("signature"): one entity per distinct signature, carrying
// the physical groups of those sets. Vertex element set i is physical group
// (0, i + 1), line element set i is (1, i + 1), surface (2, i + 1), volume
// (3, i + 1). Point elements (type 15) carry the vertex sets; they are written
// for the vertices of written vertex sets and for vertices no element uses,
// numbered on after the largest element number (or, where that would pass
// INT_MAX, with the smallest unused numbers). Each node is written in the
// entity of the highest-dimensional element that uses it first.
//
// Everything is checked before the file is opened; the file is written beside
// its target and renamed over it when complete.
#include "Mesh.h"
#include "TextFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace Lattisor::detail {

namespace {

// Gmsh element types by our element type.
constexpr int kGmshPoint = 15;
constexpr int kGmshLine = 1;
constexpr int kGmshSurface[2] = {2, 3};    // triangle, quadrangle
constexpr int kGmshVolume[3] = {5, 6, 4};  // hexahedron, prism, tetrahedron

const char* const kDefaultPrefix[4] = {"vertex_set_", "line_set_", "surface_set_", "volume_set_"};
const char* const kSetWord[4] = {"vertex set", "line set", "surface set", "volume set"};

bool validUtf8(const unsigned char* s) {
    while (*s) {
        const unsigned char c = *s;
        int more;
        std::uint32_t cp;
        if (c < 0x80) {
            ++s;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        ++s;
        for (int i = 0; i < more; ++i, ++s) {
            if ((*s & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*s & 0x3F);
        }
        const std::uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

// Names of the physical groups: empty for a set left out of the file.
using GroupNames = std::array<std::vector<std::string>, 4>;

GroupNames checkedNames(const MeshData& m, const MshExportOptions& o) {
    const char* const* given[4] = {o.vertexSetNames, o.lineSetNames, o.surfaceSetNames, o.volumeSetNames};
    GroupNames names;
    for (int k = 0; k < 4; ++k) {
        const std::size_t n = m.sets[k].size();
        names[k].resize(n);
        for (std::size_t s = 0; s < n; ++s) {
            if (!given[k]) {
                names[k][s] = cat(kDefaultPrefix[k], s);
                continue;
            }
            const char* name = given[k][s];
            if (!name) continue;
            const auto what = [&] { return cat("the name of ", kSetWord[k], " ", s); };
            if (*name == '\0') refuse(cat(what(), " is empty"));
            if (!validUtf8(reinterpret_cast<const unsigned char*>(name))) refuse(cat(what(), " is not valid UTF-8"));
            for (const char* c = name; *c; ++c) {
                if (*c == '"') refuse(cat(what(), " (", name, ") holds a double quote, which the format cannot hold"));
                if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
                    refuse(cat(what(), " holds a control character (such as a line break or a tab)"));
            }
            names[k][s] = name;
        }
    }
    return names;
}

struct TagRef {
    std::int64_t tag;
    int kind;
    int index;
    bool operator<(const TagRef& o) const { return tag < o.tag; }
};

void checkNodeTags(const MeshData& m, const int* tags) {
    if (!tags) return;
    const int n = m.count(kVertex);
    std::vector<TagRef> refs(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        if (tags[v] <= 0) refuse(cat("vertexTags[", v, "] is ", tags[v], ": node numbers must be positive"));
        refs[v] = TagRef{tags[v], kVertex, v};
    }
    std::stable_sort(refs.begin(), refs.end());
    for (std::size_t i = 1; i < refs.size(); ++i)
        if (refs[i].tag == refs[i - 1].tag)
            refuse(cat("vertexTags[", refs[i - 1].index, "] and vertexTags[", refs[i].index, "] are both ", refs[i].tag,
                       ": node numbers must be unique"));
}

// Element numbers of lines, surfaces and volumes, checked; index by kind.
std::array<std::vector<std::int64_t>, 4> checkedElementTags(const MeshData& m, const MshExportOptions& o) {
    const int* given[4] = {nullptr, o.lineTags, o.surfaceTags, o.volumeTags};
    const char* field[4] = {"", "lineTags", "surfaceTags", "volumeTags"};
    std::array<std::vector<std::int64_t>, 4> tags;
    std::int64_t next = 1;
    bool anyGiven = false;
    for (int k = kLine; k <= kVolume; ++k) {
        const int n = m.count(static_cast<Kind>(k));
        tags[k].resize(static_cast<std::size_t>(n));
        for (int e = 0; e < n; ++e) {
            if (given[k] && given[k][e] <= 0)
                refuse(cat(field[k], "[", e, "] is ", given[k][e], ": element numbers must be positive"));
            tags[k][e] = given[k] ? given[k][e] : next;
            ++next;
        }
        anyGiven = anyGiven || given[k];
    }
    if (anyGiven) {
        std::vector<TagRef> refs;
        refs.reserve(static_cast<std::size_t>(next - 1));
        for (int k = kLine; k <= kVolume; ++k)
            for (std::size_t e = 0; e < tags[k].size(); ++e) refs.push_back({tags[k][e], k, static_cast<int>(e)});
        std::stable_sort(refs.begin(), refs.end());
        for (std::size_t i = 1; i < refs.size(); ++i)
            if (refs[i].tag == refs[i - 1].tag)
                refuse(cat(kKindName[refs[i - 1].kind], " element ", refs[i - 1].index, " and ",
                           kKindName[refs[i].kind], " element ", refs[i].index, " both have element number ",
                           refs[i].tag, ": element numbers must be unique over line, surface and volume elements"));
    }
    return tags;
}

// The comment split into lines (CR, LF and CRLF all end a line), checked.
std::vector<std::string> checkedComment(const char* comment) {
    std::vector<std::string> lines;
    if (!comment) return lines;
    if (!validUtf8(reinterpret_cast<const unsigned char*>(comment))) refuse("the comment is not valid UTF-8");
    std::string line;
    for (const char* c = comment;; ++c) {
        if (*c == '\0' || *c == '\n' || *c == '\r') {
            if (!line.empty() && line[0] == '$')
                refuse(cat("line ", lines.size() + 1, " of the comment starts with '$', which would end the comment "
                                                      "section"));
            lines.push_back(std::move(line));
            line.clear();
            if (*c == '\0') break;
            if (*c == '\r' && c[1] == '\n') ++c;
        } else {
            line.push_back(*c);
        }
    }
    return lines;
}

// Entities of one dimension, one per distinct signature (ascending list of the
// sets holding an element).
class Entities {
public:
    // Entity index (0-based) of the signature [begin, end), made on first sight.
    int find(const int* begin, const int* end) {
        std::uint64_t h = 1469598103934665603ull;
        for (const int* p = begin; p != end; ++p) h = (h ^ static_cast<std::uint32_t>(*p)) * 1099511628211ull;
        auto& candidates = byHash_[h];
        for (int e : candidates)
            if (std::equal(begin, end, signatures_[e].begin(), signatures_[e].end())) return e;
        signatures_.emplace_back(begin, end);
        candidates.push_back(static_cast<int>(signatures_.size()) - 1);
        return candidates.back();
    }
    int size() const { return static_cast<int>(signatures_.size()); }
    const std::vector<int>& signature(int e) const { return signatures_[e]; }

private:
    std::vector<std::vector<int>> signatures_;
    std::unordered_map<std::uint64_t, std::vector<int>> byHash_;
};

struct Box {
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    bool empty = true;
    void add(const double* p) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = empty ? p[i] : std::min(lo[i], p[i]);
            hi[i] = empty ? p[i] : std::max(hi[i], p[i]);
        }
        empty = false;
    }
};

}  // namespace

void writeMsh(const MeshData& m, const char* filename, const MshExportOptions& o) {
    if (filename == nullptr) refuse("the file name is null");
    if (*filename == '\0') refuse("the file name is empty");
    const GroupNames names = checkedNames(m, o);
    checkNodeTags(m, o.vertexTags);
    const auto elementTags = checkedElementTags(m, o);
    const std::vector<std::string> comment = checkedComment(o.comment);

    const int nv = m.count(kVertex);
    auto nodeTag = [&](int v) -> std::int64_t { return o.vertexTags ? o.vertexTags[v] : std::int64_t{v} + 1; };
    const double* xyz = m.coords.data();

    // Element-to-written-set maps, and the entity of every element.
    std::array<SetMap, 4> maps;
    for (int k = 0; k < 4; ++k) {
        std::vector<char> written(names[k].size());
        for (std::size_t s = 0; s < written.size(); ++s) written[s] = !names[k][s].empty();
        maps[k] = buildSetMap(m.sets[k], m.count(static_cast<Kind>(k)), &written);
    }
    // Dimension 0: vertices written as point elements (-1 for the others).
    const std::vector<char> used = m.usedVertices();
    std::array<Entities, 4> entities;
    std::array<std::vector<int>, 4> entityOf;
    for (int k = 0; k < 4; ++k) {
        const int n = m.count(static_cast<Kind>(k));
        entityOf[k].assign(static_cast<std::size_t>(n), -1);
        for (int e = 0; e < n; ++e) {
            const int* b = maps[k].sets.data() + maps[k].offsets[e];
            const int* end = maps[k].sets.data() + maps[k].offsets[e + 1];
            if (k == kVertex && used[e] && b == end) continue;
            entityOf[k][e] = entities[k].find(b, end);
        }
    }
    // Global entity numbering: dimension 0 first, then 1, 2, 3.
    std::array<int, 5> firstEntity{};
    for (int k = 0; k < 4; ++k) firstEntity[k + 1] = firstEntity[k] + entities[k].size();
    const int numEntities = firstEntity[4];

    // Node placement: the entity of the first volume, surface, line or point
    // element using it, in that order.
    std::vector<int> nodeEntity(static_cast<std::size_t>(nv), -1);
    for (int k = kVolume; k >= kVertex; --k) {
        const Kind kind = static_cast<Kind>(k);
        for (int e = 0, n = m.count(kind); e < n; ++e) {
            if (entityOf[k][e] < 0) continue;
            const int global = firstEntity[k] + entityOf[k][e];
            m.forEachVertex(kind, e, [&](int v) {
                if (nodeEntity[v] < 0) nodeEntity[v] = global;
            });
        }
    }
    // Bounding boxes of the entities of dimension 1 to 3; points use the
    // position of their first node.
    std::vector<Box> boxes(static_cast<std::size_t>(numEntities));
    for (int k = kVertex; k <= kVolume; ++k) {
        const Kind kind = static_cast<Kind>(k);
        for (int e = 0, n = m.count(kind); e < n; ++e) {
            if (entityOf[k][e] < 0) continue;
            Box& box = boxes[firstEntity[k] + entityOf[k][e]];
            m.forEachVertex(kind, e, [&](int v) {
                if (k > kVertex || box.empty) box.add(xyz + 3 * static_cast<std::size_t>(v));
            });
        }
    }

    // Point element numbers follow the largest element number. Gmsh keeps
    // element numbers in an int and misreads larger ones, so when the numbers
    // after the largest would pass INT_MAX the points take the smallest
    // numbers no element uses instead.
    std::int64_t maxElementTag = 0, numElementTags = 0, numPoints = 0;
    for (int k = kLine; k <= kVolume; ++k) {
        for (std::int64_t t : elementTags[k]) maxElementTag = std::max(maxElementTag, t);
        numElementTags += static_cast<std::int64_t>(elementTags[k].size());
    }
    for (int v = 0; v < nv; ++v) numPoints += entityOf[kVertex][v] >= 0;
    if (numElementTags + numPoints > INT_MAX)
        refuse(cat("the file would hold ", numElementTags + numPoints, " elements, more than the ", INT_MAX,
                   " Gmsh can number"));
    std::vector<std::int64_t> pointTag(static_cast<std::size_t>(nv), 0);
    if (maxElementTag + numPoints <= INT_MAX) {
        std::int64_t next = maxElementTag;
        for (int v = 0; v < nv; ++v)
            if (entityOf[kVertex][v] >= 0) pointTag[v] = ++next;
    } else {
        std::vector<std::int64_t> taken;
        taken.reserve(static_cast<std::size_t>(numElementTags));
        for (int k = kLine; k <= kVolume; ++k) taken.insert(taken.end(), elementTags[k].begin(), elementTags[k].end());
        std::sort(taken.begin(), taken.end());
        std::int64_t candidate = 1;
        std::size_t t = 0;
        for (int v = 0; v < nv; ++v) {
            if (entityOf[kVertex][v] < 0) continue;
            while (t < taken.size() && taken[t] <= candidate) candidate = std::max(candidate, taken[t++] + 1);
            pointTag[v] = candidate++;
        }
    }

    TextFile out(filename);
    out << "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
    if (o.comment) {
        out << "$Comments\n";
        for (const auto& line : comment) out << line << '\n';
        out << "$EndComments\n";
    }

    std::size_t numGroups = 0;
    for (int k = 0; k < 4; ++k)
        for (const auto& name : names[k]) numGroups += !name.empty();
    if (numGroups > 0) {
        out << "$PhysicalNames\n" << numGroups << '\n';
        for (int k = 0; k < 4; ++k)
            for (std::size_t s = 0; s < names[k].size(); ++s)
                if (!names[k][s].empty()) out << k << ' ' << s + 1 << " \"" << names[k][s] << "\"\n";
        out << "$EndPhysicalNames\n";
    }

    out << "$Entities\n"
        << entities[0].size() << ' ' << entities[1].size() << ' ' << entities[2].size() << ' ' << entities[3].size()
        << '\n';
    for (int k = 0; k < 4; ++k)
        for (int e = 0; e < entities[k].size(); ++e) {
            const Box& box = boxes[firstEntity[k] + e];
            out << e + 1;
            const int corners = k == 0 ? 1 : 2;
            for (int c = 0; c < corners; ++c)
                for (int i = 0; i < 3; ++i) out << ' ' << (c == 0 ? box.lo[i] : box.hi[i]);
            const auto& signature = entities[k].signature(e);
            out << ' ' << signature.size();
            for (int s : signature) out << ' ' << s + 1;
            out << (k == 0 ? "\n" : " 0\n");
        }
    out << "$EndEntities\n";

    // Nodes grouped by entity, in index order within each.
    std::vector<int> nodeStart(static_cast<std::size_t>(numEntities) + 1, 0);
    for (int v = 0; v < nv; ++v) ++nodeStart[nodeEntity[v] + 1];
    int nodeBlocks = 0;
    for (int g = 0; g < numEntities; ++g) nodeBlocks += nodeStart[g + 1] > 0;
    for (int g = 0; g < numEntities; ++g) nodeStart[g + 1] += nodeStart[g];
    std::vector<int> nodeOrder(static_cast<std::size_t>(nv));
    {
        std::vector<int> fill(nodeStart.begin(), nodeStart.end() - 1);
        for (int v = 0; v < nv; ++v) nodeOrder[fill[nodeEntity[v]]++] = v;
    }
    std::int64_t minNode = 0, maxNode = 0;
    for (int v = 0; v < nv; ++v) {
        minNode = v == 0 ? nodeTag(v) : std::min(minNode, nodeTag(v));
        maxNode = std::max(maxNode, nodeTag(v));
    }
    out << "$Nodes\n" << nodeBlocks << ' ' << nv << ' ' << minNode << ' ' << maxNode << '\n';
    for (int k = 0; k < 4; ++k)
        for (int e = 0; e < entities[k].size(); ++e) {
            const int g = firstEntity[k] + e;
            const int begin = nodeStart[g], end = nodeStart[g + 1];
            if (begin == end) continue;
            out << k << ' ' << e + 1 << " 0 " << end - begin << '\n';
            for (int i = begin; i < end; ++i) out << nodeTag(nodeOrder[i]) << '\n';
            for (int i = begin; i < end; ++i) {
                const double* p = xyz + 3 * static_cast<std::size_t>(nodeOrder[i]);
                out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
            }
        }
    out << "$EndNodes\n";

    // Elements in blocks of one entity and one type, in index order within each.
    struct Block {
        int kind, entity, type;
        std::vector<int> elements;
    };
    std::vector<Block> blocks;
    std::size_t numElements = 0;
    std::int64_t minElement = 0, maxElement = 0;
    for (int k = 0; k < 4; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const int types = k == kSurface ? 2 : (k == kVolume ? 3 : 1);
        const std::size_t first = blocks.size();
        for (int e = 0; e < entities[k].size(); ++e)
            for (int t = 0; t < types; ++t) blocks.push_back(Block{k, e, t, {}});
        for (int i = 0, n = m.count(kind); i < n; ++i) {
            if (entityOf[k][i] < 0) continue;
            const int t = k == kSurface ? surfaceType(m.surfaces[i]) : (k == kVolume ? volumeType(m.volumes[i]) : 0);
            blocks[first + static_cast<std::size_t>(entityOf[k][i]) * types + t].elements.push_back(i);
            const std::int64_t tag = k == kVertex ? pointTag[i] : elementTags[k][i];
            minElement = numElements == 0 ? tag : std::min(minElement, tag);
            maxElement = std::max(maxElement, tag);
            ++numElements;
        }
    }
    std::erase_if(blocks, [](const Block& b) { return b.elements.empty(); });
    out << "$Elements\n" << blocks.size() << ' ' << numElements << ' ' << minElement << ' ' << maxElement << '\n';
    for (const Block& b : blocks) {
        const int gmshType = b.kind == kVertex    ? kGmshPoint
                             : b.kind == kLine    ? kGmshLine
                             : b.kind == kSurface ? kGmshSurface[b.type]
                                                  : kGmshVolume[b.type];
        out << b.kind << ' ' << b.entity + 1 << ' ' << gmshType << ' ' << b.elements.size() << '\n';
        const Kind kind = static_cast<Kind>(b.kind);
        for (int i : b.elements) {
            out << (b.kind == kVertex ? pointTag[i] : elementTags[b.kind][i]);
            m.forEachVertex(kind, i, [&](int v) { out << ' ' << nodeTag(v); });
            out << '\n';
        }
    }
    out << "$EndElements\n";
    out.commit();
}

}  // namespace Lattisor::detail
