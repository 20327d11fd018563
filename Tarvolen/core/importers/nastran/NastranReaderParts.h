// What the stages of the Nastran bulk data reader share: vectors, progress,
// coordinate systems and the Reader class. Grid points, elements,
// multi-point constraints, gravity, sets and the order of the stages are in
// NastranReader.cpp; materials, properties, structures and beams in
// NastranProperties.cpp. Internal to the importers.
#pragma once
#include "importers/nastran/NastranReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/ModelResolution.h"
#include "importers/nastran/NastranCards.h"
#include "sections/BeamSection.h"

namespace nastran_reader {

using Vec3 = std::array<double, 3>;
using CardList = std::vector<const NastranCard*>;

constexpr double kPi = 3.14159265358979323846;

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

inline std::string Str(std::int64_t v) { return std::to_string(v); }

inline std::string Context(const NastranCard& card) { return card.name + " card on line " + Str(card.line); }

inline std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// ---- Progress ---------------------------------------------------------------------

class Progress {
public:
    explicit Progress(const ImportProgress& progress) : progress_(progress) {}
    // percent = low + (high - low) * index / count (high when count is 0).
    bool Step(std::size_t index, std::size_t count, int low, int high, const char* message) {
        const int percent =
            count == 0 ? high
                       : low + static_cast<int>(static_cast<std::uint64_t>(high - low) * index / count);
        if (percent <= last_) return true;
        last_ = percent;
        return !progress_ || progress_(percent, message);
    }

private:
    const ImportProgress& progress_;
    int last_ = 55;
};

// ---- Coordinate systems -----------------------------------------------------------

struct CoordRecord {
    std::string cardName;
    std::int32_t rid = 0;
    Vec3 a{}, b{}, c{};
    std::int32_t grid[3] = {0, 0, 0};
    std::int64_t line = 0;
};

struct Frame {
    Vec3 origin{0, 0, 0};
    Vec3 e1{1, 0, 0}, e2{0, 1, 0}, e3{0, 0, 1};
    char kind = 'R';  // R rectangular, C cylindrical, S spherical
};

// Node positions by ID as far as they are known in the basic system.
class NodeLookup {
public:
    void Set(std::int32_t id, const Vec3& position) { positions_[id] = position; }
    bool Get(std::int32_t id, Vec3& position) const {
        auto it = positions_.find(id);
        if (it == positions_.end()) return false;
        position = it->second;
        return true;
    }
    void Reserve(std::size_t n) { positions_.reserve(n); }

private:
    std::unordered_map<std::int32_t, Vec3> positions_;
};

// A point given in the frame's coordinates, in the basic system.
inline Vec3 ToBasic(const Frame& f, const Vec3& p) {
    Vec3 local = p;
    const double deg = kPi / 180.0;
    if (f.kind == 'C') {
        local = {p[0] * std::cos(p[1] * deg), p[0] * std::sin(p[1] * deg), p[2]};
    } else if (f.kind == 'S') {
        local = {p[0] * std::sin(p[1] * deg) * std::cos(p[2] * deg),
                 p[0] * std::sin(p[1] * deg) * std::sin(p[2] * deg), p[0] * std::cos(p[1] * deg)};
    }
    Vec3 out = f.origin;
    for (int k = 0; k < 3; ++k) out[k] += local[0] * f.e1[k] + local[1] * f.e2[k] + local[2] * f.e3[k];
    return out;
}

using CoordTable = std::map<std::int32_t, CoordRecord>;

// Resolves a system to its origin and axes in the basic system.
// rectangularOnly: material axes, which only a rectangular system gives.
inline bool ResolveCoordinateSystem(std::int32_t id, const CoordTable& table, const NodeLookup& nodes, Frame& frame,
                             std::string& reason, int depth, bool rectangularOnly) {
    if (id == 0) {
        frame = Frame{};
        return true;
    }
    auto it = table.find(id);
    if (it == table.end()) {
        reason = "coordinate system " + Str(id) + " is not defined";
        return false;
    }
    const CoordRecord& r = it->second;
    const bool cord2 = r.cardName.rfind("CORD2", 0) == 0;
    const char kind = r.cardName.back();
    if (rectangularOnly && kind != 'R') {
        reason = "coordinate system " + Str(id) + " is a " + r.cardName + ": only rectangular systems are supported";
        return false;
    }
    if (depth > 20) {
        reason = "coordinate system " + Str(id) + " refers to itself through its reference systems";
        return false;
    }
    Vec3 a, b, c;
    if (cord2) {
        Frame reference;
        if (!ResolveCoordinateSystem(r.rid, table, nodes, reference, reason, depth + 1, rectangularOnly)) return false;
        a = ToBasic(reference, r.a);
        b = ToBasic(reference, r.b);
        c = ToBasic(reference, r.c);
    } else {
        Vec3* points[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            if (!nodes.Get(r.grid[k], *points[k])) {
                reason = "coordinate system " + Str(id) + " uses grid " + Str(r.grid[k]) + ", which is not defined";
                return false;
            }
        }
    }
    const Vec3 d = Sub(b, a);
    const Vec3 n = Cross(d, Sub(c, a));
    const double dl = Norm(d);
    if (!(dl > 0.0) || !(Norm(n) > 1e-9 * dl * dl)) {
        reason = "coordinate system " + Str(id) + " has points that do not span a plane";
        return false;
    }
    frame.origin = a;
    frame.e3 = Scale(d, 1.0 / dl);
    frame.e2 = Scale(n, 1.0 / Norm(n));
    frame.e1 = Cross(frame.e2, frame.e3);
    frame.kind = kind;
    return true;
}

inline CoordTable BuildCoordTable(const CardList& cards) {
    CoordTable table;
    for (const NastranCard* card : cards) {
        if (card->name.rfind("CORD1", 0) == 0) {
            for (std::size_t f = 0; f < card->fields.size(); f += 4) {
                const std::int32_t cid = NastranFieldInt(*card, f);
                if (cid < 1) break;
                CoordRecord r;
                r.cardName = card->name;
                r.line = card->line;
                for (int k = 0; k < 3; ++k) r.grid[k] = NastranFieldInt(*card, f + 1 + k);
                table[cid] = r;
            }
        } else {
            const std::int32_t cid = NastranFieldInt(*card, 0);
            if (cid < 1) continue;
            CoordRecord r;
            r.cardName = card->name;
            r.line = card->line;
            r.rid = NastranFieldInt(*card, 1);
            for (int k = 0; k < 3; ++k) {
                r.a[k] = NastranFieldReal(*card, 2 + k);
                r.b[k] = NastranFieldReal(*card, 5 + k);
                r.c[k] = NastranFieldReal(*card, 8 + k);
            }
            table[cid] = r;
        }
    }
    return table;
}

// ---- The reader ---------------------------------------------------------------------

struct Reader {
    ImportMessages& messages;
    FemData& model;
    const FemReadSwitches& switches;
    Progress progress;

    Reader(ImportMessages& m, FemData& d, const FemReadSwitches& s, const ImportProgress& p)
        : messages(m), model(d), switches(s), progress(p) {}

    CardList grids, lines, quads, trias, hexas, pentas, tetras, mat1s, orthos, cords, psolids, pshells, beamProps,
        set1s, mpcs, gravs, splines;

    std::map<std::int32_t, std::string> materialNames;     // MID to name
    std::map<std::int32_t, std::string> orthoCardNames;    // MID to MAT8/MAT9/MAT11
    std::map<std::int32_t, std::string> shellProperties;   // PID to name
    std::map<std::int32_t, std::string> solidProperties;   // PID to name
    std::map<std::int32_t, std::string> solidCordm;        // PID to CORDM text
    std::set<std::int32_t> beamPids;                       // the beam properties read
    CoordTable coordinates;
    NodeLookup nodeLookup;
    std::unordered_set<std::int32_t> gridIds;  // the IDs of the GRID cards read
    bool hasInclude = false;                   // the deck has INCLUDE lines (not followed)
    std::size_t rangeLimit = 65536;  // the longest THRU range expanded

    void Error(std::string text) { messages.errors.push_back(std::move(text)); }
    void Warning(std::string text) { messages.warnings.push_back(std::move(text)); }

    void Classify(const std::vector<NastranCard>& cards);
    bool ReadGrids();
    bool ReadElements();
    void ReadMpcs();
    void ReadGravity();
    void ReadMat1();
    void ReadOrthotropic();
    bool PropertyIds(const NastranCard& card, const std::string& ctx, std::size_t fields, std::int32_t& pid,
                     std::int32_t& mid);
    void ReadPshell();
    void ReadPsolid();
    void ReadStructures();
    void ReadBeams();
    // One warning for the elements whose property ID names no property of
    // their kind that was read (or that give none); for decks with property
    // cards.
    void CheckElementProperties();
    void MakeLineSets();
    void ReadSet1();
    // Appends every ID of first .. last to ids unless the range is too long.
    bool AppendRange(std::int64_t first, std::int64_t last, std::vector<std::int32_t>& ids, const std::string& ctx);
    bool IsMaterialOrthotropic(const std::string& name) const {
        auto it = model.materials.find(name);
        return it != model.materials.end() && it->second.orthotropic;
    }
};

}  // namespace nastran_reader
