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

namespace {

using Vec3 = std::array<double, 3>;
using CardList = std::vector<const NastranCard*>;

constexpr double kPi = 3.14159265358979323846;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

std::string Str(std::int64_t v) { return std::to_string(v); }

std::string Context(const NastranCard& card) { return card.name + " card on line " + Str(card.line); }

std::string Upper(std::string text) {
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
Vec3 ToBasic(const Frame& f, const Vec3& p) {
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
bool ResolveCoordinateSystem(std::int32_t id, const CoordTable& table, const NodeLookup& nodes, Frame& frame,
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

CoordTable BuildCoordTable(const CardList& cards) {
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
    void MakeLineSets();
    void ReadSet1();
    // Appends every ID of first .. last to ids unless the range is too long.
    bool AppendRange(std::int64_t first, std::int64_t last, std::vector<std::int32_t>& ids, const std::string& ctx);
    bool IsMaterialOrthotropic(const std::string& name) const {
        auto it = model.materials.find(name);
        return it != model.materials.end() && it->second.orthotropic;
    }
};

void Reader::Classify(const std::vector<NastranCard>& cards) {
    struct Route {
        CardList Reader::*list;
        bool FemReadSwitches::*sw;
    };
    static const std::unordered_map<std::string, Route> kRoutes = {
        {"GRID", {&Reader::grids, &FemReadSwitches::readNodes}},
        {"CBAR", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CBEAM", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CROD", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CQUAD4", {&Reader::quads, &FemReadSwitches::readElements}},
        {"CTRIA3", {&Reader::trias, &FemReadSwitches::readElements}},
        {"CHEXA", {&Reader::hexas, &FemReadSwitches::readElements}},
        {"CPENTA", {&Reader::pentas, &FemReadSwitches::readElements}},
        {"CTETRA", {&Reader::tetras, &FemReadSwitches::readElements}},
        {"MAT1", {&Reader::mat1s, &FemReadSwitches::readMaterials}},
        {"MAT8", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"MAT9", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"MAT11", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"CORD1R", {&Reader::cords, nullptr}},
        {"CORD1C", {&Reader::cords, nullptr}},
        {"CORD1S", {&Reader::cords, nullptr}},
        {"CORD2R", {&Reader::cords, nullptr}},
        {"CORD2C", {&Reader::cords, nullptr}},
        {"CORD2S", {&Reader::cords, nullptr}},
        {"PSOLID", {&Reader::psolids, &FemReadSwitches::readProperties}},
        {"PSHELL", {&Reader::pshells, &FemReadSwitches::readProperties}},
        {"PBAR", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBEAM", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PROD", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBARL", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBEAML", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"SET1", {&Reader::set1s, &FemReadSwitches::readSets}},
        {"RBE2", {&Reader::mpcs, &FemReadSwitches::readMpcs}},
        {"RBE3", {&Reader::mpcs, &FemReadSwitches::readMpcs}},
        {"GRAV", {&Reader::gravs, &FemReadSwitches::readGravity}},
        {"SPLINE1", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE2", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE4", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE5", {&Reader::splines, &FemReadSwitches::readSets}},
    };
    for (const NastranCard& card : cards) {
        if (card.name == "INCLUDE") hasInclude = true;
        auto it = kRoutes.find(card.name);
        if (it != kRoutes.end() && (it->second.sw == nullptr || switches.*(it->second.sw))) {
            (this->*(it->second.list)).push_back(&card);
        } else {
            Warning("Unrecognized or unsupported card keyword '" + card.name + "' on line " + Str(card.line) +
                    " (skipping)");
        }
    }
    const std::size_t entities = grids.size() + lines.size() + quads.size() + trias.size() + hexas.size() +
                                 pentas.size() + tetras.size();
    rangeLimit = std::max<std::size_t>(65536, 4 * entities);
}

bool Reader::AppendRange(std::int64_t first, std::int64_t last, std::vector<std::int32_t>& ids,
                         const std::string& ctx) {
    if (last < first) return true;
    const std::int64_t length = last - first + 1;
    if (static_cast<std::uint64_t>(length) > rangeLimit) {
        Warning(ctx + " has a THRU range of " + Str(length) + " IDs (" + Str(first) + " THRU " + Str(last) +
                "), more than the file's model can use: the range is skipped");
        return false;
    }
    for (std::int64_t id = first; id <= last; ++id) ids.push_back(static_cast<std::int32_t>(id));
    return true;
}

void Reader::ReadMpcs() {
    for (const NastranCard* cardPtr : mpcs) {
        const NastranCard& card = *cardPtr;
        const std::string ctx = Context(card);
        FemMpc mpc;
        if (card.name == "RBE2") {
            if (card.fields.size() < 4) {
                Warning(ctx + " has too few fields (skipping)");
                continue;
            }
            mpc.name = "RBE2_" + Str(NastranFieldInt(card, 0));
            mpc.average = false;
            mpc.masterNode = NastranFieldInt(card, 1);
            const std::string cm = TrimWhitespace(card.fields[2]);
            mpc.tieRotations = cm.find_first_of("456") != std::string::npos;
            if (cm.find_first_of("123") == std::string::npos)
                Warning(ctx + " ties components '" + cm + "' only: read as a coupling of all three translations");
            for (std::size_t f = 3; f < card.fields.size(); ++f) {
                const std::string field = Upper(TrimWhitespace(card.fields[f]));
                if (field.empty()) continue;
                if (field == "THRU") {
                    if (!mpc.slaveNodes.empty() && f + 1 < card.fields.size()) {
                        const std::int64_t end = ParseNastranInt(card.fields[f + 1]);
                        AppendRange(static_cast<std::int64_t>(mpc.slaveNodes.back()) + 1, end, mpc.slaveNodes, ctx);
                        ++f;
                    }
                    continue;
                }
                if (field.find('.') != std::string::npos) continue;  // ALPHA
                const std::int32_t id = ParseNastranInt(field);
                if (id >= 1) mpc.slaveNodes.push_back(id);
            }
        } else {
            if (card.fields.size() < 7) {
                Warning(ctx + " has too few fields (skipping)");
                continue;
            }
            mpc.name = "RBE3_" + Str(NastranFieldInt(card, 0));
            mpc.average = true;
            mpc.masterNode = NastranFieldInt(card, 2);
            bool haveWeight = false, differs = false;
            double firstWeight = 0.0;
            for (std::size_t f = 4; f < card.fields.size(); ++f) {
                const std::string field = Upper(TrimWhitespace(card.fields[f]));
                if (field.empty()) continue;
                if (field == "UM" || field == "ALPHA") break;
                if (field.find('.') != std::string::npos) {
                    double weight = 0.0;
                    const bool ok = ReadNastranReal(field, weight);
                    if (!haveWeight) {
                        haveWeight = true;
                        firstWeight = weight;
                        if (!ok) differs = true;
                    } else if (!ok || !(weight == firstWeight)) {
                        differs = true;
                    }
                    ++f;  // its component numbers
                    continue;
                }
                const std::int32_t id = ParseNastranInt(field);
                if (id > 0) mpc.slaveNodes.push_back(id);
            }
            if (differs)
                Warning(ctx + " has groups of different weights: they are not kept, slave nodes are weighted by the "
                              "share of the mesh each stands for");
        }
        if (mpc.masterNode < 1 || mpc.slaveNodes.empty()) {
            Warning(ctx + " has no master node or no slave nodes (skipping)");
            continue;
        }
        model.mpcs.push_back(std::move(mpc));
    }
}

void Reader::ReadGravity() {
    std::map<std::int32_t, int> perSid;
    for (const NastranCard* cardPtr : gravs) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 4) {
            Warning("GRAV card on line " + Str(card.line) + " has too few fields (skipping)");
            continue;
        }
        const std::int32_t sid = NastranFieldInt(card, 0);
        const std::int32_t cid = IsBlankField(card, 1) ? 0 : NastranFieldInt(card, 1);
        if (cid != 0) {
            Warning("GRAV card on line " + Str(card.line) + " is given in coordinate system " + Str(cid) +
                    ": only the basic system (CID 0) is read, give the vector in it (skipping)");
            continue;
        }
        const double a = NastranFieldReal(card, 2);
        FemGravity g;
        const int k = ++perSid[sid];
        g.name = "GRAV_" + Str(sid) + (k > 1 ? "_" + Str(k) : std::string());
        g.x = a * NastranFieldReal(card, 3);
        g.y = a * NastranFieldReal(card, 4);
        g.z = a * NastranFieldReal(card, 5);
        model.gravityLoads.push_back(std::move(g));
    }
}

bool Reader::ReadGrids() {
    model.nodes.reserve(grids.size());
    std::vector<std::pair<std::size_t, std::int32_t>> local;  // node index, CP
    std::vector<std::int64_t> localLine;
    // Per ID the node index and CP of its first card; per node the raw
    // coordinates and the card index.
    std::unordered_map<std::int32_t, std::pair<std::size_t, std::int32_t>> firstGrid;
    firstGrid.reserve(grids.size());
    std::vector<std::array<double, 3>> rawGrid;
    std::vector<std::size_t> firstLine;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        if (!progress.Step(i, grids.size(), 55, 65, "Parsing nodes...")) return false;
        const NastranCard& card = *grids[i];
        // A small-field line ends where its last written field ends: the
        // blank fields after it (a zero coordinate, the systems) may be cut.
        if (card.fields.empty()) {
            Error("GRID card on line " + Str(card.line) + " has insufficient fields");
            continue;
        }
        FemNode node;
        if (!ReadNastranId(card.fields[0], node.id)) {
            Error("GRID card on line " + Str(card.line) + " has invalid ID: " + card.fields[0]);
            continue;
        }
        double xyz[3] = {0.0, 0.0, 0.0};
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            const std::string& field = NastranField(card, static_cast<std::size_t>(2 + k));
            if (TrimWhitespace(field).empty()) continue;
            if (!ReadNastranReal(field, xyz[k])) {
                Error("GRID card on line " + Str(card.line) + " has invalid coordinate: " + field);
                ok = false;
            }
        }
        // The systems (CP, CD) are IDs: an integer or blank, never a real,
        // NaN or infinity read as the basic system.
        for (std::size_t f : {std::size_t{1}, std::size_t{5}}) {
            if (!ok || IsBlankField(card, f) || IsIntegerText(card.fields[f])) continue;
            Error("GRID card on line " + Str(card.line) + " has invalid coordinate system: " + card.fields[f]);
            ok = false;
        }
        if (!ok) continue;
        node.x = xyz[0];
        node.y = xyz[1];
        node.z = xyz[2];
        const std::int32_t cp = IsBlankField(card, 1) ? 0 : ParseNastranInt(card.fields[1]);
        // A grid point given twice is read once: alike, with a warning;
        // otherwise the second is an error.
        const auto [first, fresh] = firstGrid.try_emplace(node.id, model.nodes.size(), cp);
        if (!fresh) {
            const std::int64_t keptLine = grids[firstLine[first->second.first]]->line;
            if (first->second.second == cp && rawGrid[first->second.first] == std::array<double, 3>{xyz[0], xyz[1], xyz[2]})
                Warning("GRID " + Str(node.id) + " on line " + Str(card.line) + " repeats the one on line " +
                        Str(keptLine) + "; read once");
            else
                Error("GRID " + Str(node.id) + " on line " + Str(card.line) +
                      " is given again with other coordinates than on line " + Str(keptLine) + " (skipped)");
            continue;
        }
        rawGrid.push_back({xyz[0], xyz[1], xyz[2]});
        firstLine.push_back(i);
        if (cp != 0) {
            local.push_back({model.nodes.size(), cp});
            localLine.push_back(card.line);
        }
        model.nodes.push_back(node);
        gridIds.insert(node.id);
    }
    // Coordinates given in a local system (CP) are taken into the basic
    // system. A system defined by grids (CORD1) needs those grids in the basic
    // system first, so the nodes are resolved in rounds until none is left, a
    // round resolves nothing, or the chain of such systems is longer than a
    // chain of reference systems may be (21 rounds: the reading stays linear).
    std::vector<char> pending(model.nodes.size(), 0);
    for (const auto& [index, cp] : local) pending[index] = 1;
    nodeLookup.Reserve(model.nodes.size());
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (!pending[i]) nodeLookup.Set(model.nodes[i].id, {model.nodes[i].x, model.nodes[i].y, model.nodes[i].z});
    std::vector<std::size_t> open(local.size());
    for (std::size_t k = 0; k < local.size(); ++k) open[k] = k;
    std::vector<std::string> reasons(local.size());
    for (int round = 0; round <= 20 && !open.empty(); ++round) {
        std::vector<std::size_t> still;
        for (std::size_t k : open) {
            const auto [index, cp] = local[k];
            Frame frame;
            if (cp < 0 || !ResolveCoordinateSystem(cp, coordinates, nodeLookup, frame, reasons[k], 0, false)) {
                if (cp < 0) reasons[k] = "coordinate system " + Str(cp) + " is not defined";
                still.push_back(k);
                continue;
            }
            FemNode& node = model.nodes[index];
            const Vec3 p = ToBasic(frame, {node.x, node.y, node.z});
            node.x = p[0];
            node.y = p[1];
            node.z = p[2];
            nodeLookup.Set(node.id, p);
        }
        if (still.size() == open.size()) break;
        open.swap(still);
    }
    for (std::size_t k : open) {
        const FemNode& node = model.nodes[local[k].first];
        Warning("GRID card on line " + Str(localLine[k]) + " (ID " + Str(node.id) + ") is given in coordinate system " +
                Str(local[k].second) + ", which cannot be resolved: " + reasons[k] + "; its coordinates are read as written");
        nodeLookup.Set(node.id, {node.x, node.y, node.z});
    }
    return true;
}

bool Reader::ReadElements() {
    struct Kind {
        CardList* cards;
        int nodes;
        const char* message;
    };
    const Kind kinds[] = {{&lines, 2, "Parsing CBAR/CBEAM/CROD elements..."},
                          {&quads, 4, "Parsing CQUAD4 elements..."},
                          {&trias, 3, "Parsing CTRIA3 elements..."},
                          {&hexas, 8, "Parsing CHEXA elements..."},
                          {&pentas, 6, "Parsing CPENTA elements..."},
                          {&tetras, 4, "Parsing CTETRA elements..."}};
    const std::size_t total = lines.size() + quads.size() + trias.size() + hexas.size() + pentas.size() + tetras.size();
    model.lineElements.reserve(lines.size());
    model.surfaceElements.reserve(quads.size() + trias.size());
    model.volumeElements.reserve(hexas.size() + pentas.size() + tetras.size());
    // Element IDs form one space across the kinds: a card whose ID an
    // earlier card of the file holds is read once when it repeats that card,
    // else it is an error. Looked at in file order (the cards lie in one
    // vector in that order).
    std::unordered_set<const NastranCard*> skipped;
    {
        std::vector<const NastranCard*> all;
        all.reserve(total);
        for (const Kind& kind : kinds) all.insert(all.end(), kind.cards->begin(), kind.cards->end());
        std::sort(all.begin(), all.end(), std::less<const NastranCard*>());
        std::unordered_map<std::int32_t, const NastranCard*> firstCard;
        firstCard.reserve(total);
        for (const NastranCard* card : all) {
            std::int32_t id = 0;
            if (card->fields.empty() || !ReadNastranId(card->fields[0], id)) continue;
            const auto [first, fresh] = firstCard.try_emplace(id, card);
            if (fresh) continue;
            const NastranCard& earlier = *first->second;
            const std::string head = "Element card " + card->name + " on line " + Str(card->line);
            if (earlier.name == card->name && earlier.fields == card->fields)
                Warning(head + " repeats element " + Str(id) + " of line " + Str(earlier.line) + "; read once");
            else
                Error(head + ": element ID " + Str(id) + " is taken by the " + earlier.name + " on line " +
                      Str(earlier.line) + " (skipped)");
            skipped.insert(card);
        }
    }
    // Elements on grid points the deck does not define (typically in an
    // INCLUDE file, which is not followed) are counted, not listed.
    std::size_t missing = 0;
    std::int64_t firstMissingLine = 0;
    std::string firstMissing;
    const bool checkGrids = switches.readNodes;
    std::size_t index = 0;
    for (const Kind& kind : kinds) {
        CardList kept;
        kept.reserve(kind.cards->size());
        for (const NastranCard* cardPtr : *kind.cards) {
            if (!progress.Step(index++, total, 65, 85, kind.message)) return false;
            const NastranCard& card = *cardPtr;
            const std::string head = "Element card " + card.name + " on line " + Str(card.line);
            if (card.fields.size() < static_cast<std::size_t>(kind.nodes) + 2) {
                Error(head + " has insufficient fields for " + Str(kind.nodes) + " nodes");
                continue;
            }
            std::int32_t id = 0;
            if (!ReadNastranId(card.fields[0], id)) {
                Error(head + " has invalid ID: " + card.fields[0]);
                continue;
            }
            if (!IsBlankField(card, 1) && !IsIntegerText(card.fields[1])) {
                Error(head + " has invalid property ID: " + card.fields[1]);
                continue;
            }
            std::int32_t nodes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
            bool ok = true;
            for (int k = 0; k < kind.nodes && ok; ++k) {
                if (!ReadNastranId(card.fields[2 + k], nodes[k])) {
                    Error(head + " has invalid node ID: " + card.fields[2 + k]);
                    ok = false;
                }
            }
            if (!ok) continue;
            if (skipped.count(cardPtr)) continue;
            if (checkGrids) {
                int absent = -1;
                for (int k = 0; k < kind.nodes && absent < 0; ++k)
                    if (!gridIds.count(nodes[k])) absent = k;
                if (absent >= 0) {
                    if (missing++ == 0 || card.line < firstMissingLine) {
                        firstMissingLine = card.line;
                        firstMissing = card.name + " " + Str(id) + " on line " + Str(card.line) + " names GRID " +
                                       Str(nodes[absent]);
                    }
                    continue;
                }
            }
            kept.push_back(cardPtr);
            if (kind.nodes == 2) {
                model.lineElements.push_back({id, nodes[0], nodes[1]});
            } else if (kind.cards == &quads || kind.cards == &trias) {
                FemSurfaceElement e;
                e.id = id;
                e.type = kind.nodes;
                std::copy(nodes, nodes + 4, e.nodes);
                model.surfaceElements.push_back(e);
            } else {
                FemVolumeElement e;
                e.id = id;
                e.type = kind.nodes;
                std::copy(nodes, nodes + 8, e.nodes);
                model.volumeElements.push_back(e);
            }
        }
        // What follows (property sets, beams) sees the elements read only.
        kind.cards->swap(kept);
    }
    if (missing > 0)
        Error(Str(static_cast<std::int64_t>(missing)) + " element(s) name grid points the deck does not define (the "
              "first: " + firstMissing + ")" +
              (hasInclude ? "; the deck's INCLUDE files are not read, import the file that holds the grid points"
                          : "") +
              "; they are skipped");
    return true;
}

void Reader::ReadMat1() {
    for (std::size_t i = 0; i < mat1s.size(); ++i) {
        progress.Step(i, mat1s.size(), 85, 86, "Parsing materials...");
        const NastranCard& card = *mat1s[i];
        const std::string ctx = "MAT1 card on line " + Str(card.line);
        if (card.fields.empty()) {
            Error(ctx + " has insufficient fields (requires at least MID)");
            continue;
        }
        const std::int32_t mid = ParseNastranInt(card.fields[0]);
        if (mid <= 0) {
            Error(ctx + " has invalid MID: " + card.fields[0]);
            continue;
        }
        MaterialDef m;
        m.name = "MAT1_" + Str(mid);
        m.youngsModulus = NastranFieldReal(card, 1);
        m.poissonsRatio = NastranFieldReal(card, 3);
        // E and G given, nu blank: nu follows from them, as Nastran takes it.
        const double shear = NastranFieldReal(card, 2);
        if (IsBlankField(card, 3) && m.youngsModulus > 0.0 && shear > 0.0)
            m.poissonsRatio = m.youngsModulus / (2.0 * shear) - 1.0;
        m.density = NastranFieldReal(card, 4);
        m.orthotropic = false;
        if (!(m.youngsModulus > 0.0)) Warning(ctx + " has non-positive Young's modulus: " + NastranField(card, 1));
        if (m.poissonsRatio < 0.0 || m.poissonsRatio >= 0.5)
            Warning(ctx + " has invalid Poisson's ratio: " + NastranField(card, 3));
        if (m.density < 0.0) Warning(ctx + " has negative density: " + NastranField(card, 4));
        if (materialNames.count(mid) != 0 || model.materials.count(m.name) != 0) {
            Error("Skipping duplicate material MID: " + Str(mid) + " on line " + Str(card.line));
            continue;
        }
        materialNames[mid] = m.name;
        model.materials[m.name] = m;
    }
}

void Reader::ReadOrthotropic() {
    for (const NastranCard* cardPtr : orthos) {
        const NastranCard& card = *cardPtr;
        const std::string ctx = Context(card);
        const std::int32_t mid = NastranFieldInt(card, 0);
        if (mid <= 0) {
            Error(ctx + " has no valid MID");
            continue;
        }
        const std::string mids = " (MID " + Str(mid) + ")";
        double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        double rho = 0.0;
        auto f = [&](std::size_t i) { return NastranFieldReal(card, i); };
        if (card.name == "MAT8") {
            const double e1 = f(1), e2 = f(2), nu12 = f(3), g12 = f(4);
            double g1z = f(5), g2z = f(6);
            rho = f(7);
            if (!(g1z > 0.0 && g2z > 0.0)) {
                Warning(ctx + " gives no transverse shear moduli G1Z, G2Z: G12 is used for them");
                if (!(g1z > 0.0)) g1z = g12;
                if (!(g2z > 0.0)) g2z = g12;
            }
            const double nu23 = g2z > 0.0 ? std::clamp(e2 / (2.0 * g2z) - 1.0, 0.0, 0.49) : nu12;
            const double values[9] = {e1, e2, e2, nu12, nu12, nu23, g12, g1z, g2z};
            std::copy(values, values + 9, c);
        } else if (card.name == "MAT11") {
            for (int k = 0; k < 9; ++k) c[k] = f(1 + k);
            rho = f(10);
        } else {  // MAT9
            auto g = [&](int i, int j) {  // row i, column j from 1, i <= j
                int index = 1;
                for (int k = 1; k < i; ++k) index += 7 - k;
                return f(static_cast<std::size_t>(index + (j - i)));
            };
            rho = f(22);
            double largest = 0.0;
            for (int i = 1; i <= 6; ++i) largest = std::max(largest, std::fabs(g(i, i)));
            bool couples = false;
            for (int i = 1; i <= 6; ++i)
                for (int j = i + 1; j <= 6; ++j)
                    if ((i > 3 || j > 3) && std::fabs(g(i, j)) > 1e-9 * largest) couples = true;
            if (couples) {
                Error(ctx + mids +
                      " couples normal and shear terms or shear terms with each other: an anisotropic material is not "
                      "read, only an orthotropic one");
                continue;
            }
            const double d[6] = {g(1, 1), g(1, 2), g(2, 2), g(1, 3), g(2, 3), g(3, 3)};
            if (!EngineeringConstantsFromStiffness(d, g(4, 4), g(6, 6), g(5, 5), c)) {
                Error(ctx + mids + " has a singular stiffness");
                continue;
            }
        }
        if (!IsOrthotropicMaterialStable(c)) {
            Error(ctx + mids + " gives no stable material (moduli must be positive, the stiffness positive definite)");
            continue;
        }
        MaterialDef m;
        m.name = card.name + "_" + Str(mid);
        m.youngsModulus = c[0];
        m.poissonsRatio = c[3];
        m.density = rho;
        m.orthotropic = true;
        std::copy(c, c + 9, m.orthotropicConstants);
        if (materialNames.count(mid) != 0 || model.materials.count(m.name) != 0) {
            Error("Skipping duplicate material MID: " + Str(mid) + " on line " + Str(card.line));
            continue;
        }
        materialNames[mid] = m.name;
        orthoCardNames[mid] = card.name;
        model.materials[m.name] = m;
    }
}

// The property and material IDs of a property card (fields 1 and 2), with at
// least the given number of fields; false, with the error, when either is
// missing or not positive.
bool Reader::PropertyIds(const NastranCard& card, const std::string& ctx, std::size_t fields, std::int32_t& pid,
                         std::int32_t& mid) {
    if (card.fields.size() < fields) {
        Error(ctx + " has insufficient fields (requires PID and MID)");
        return false;
    }
    pid = ParseNastranInt(card.fields[0]);
    mid = ParseNastranInt(card.fields[1]);
    if (pid <= 0) {
        Error(ctx + " has invalid PID: " + card.fields[0]);
        return false;
    }
    if (mid <= 0) {
        Error(ctx + " has invalid MID: " + card.fields[1]);
        return false;
    }
    return true;
}

void Reader::ReadPshell() {
    for (std::size_t i = 0; i < pshells.size(); ++i) {
        progress.Step(i, pshells.size(), 86, 87, "Parsing shell properties...");
        const NastranCard& card = *pshells[i];
        const std::string ctx = "PSHELL card on line " + Str(card.line);
        std::int32_t pid = 0, mid = 0;
        if (!PropertyIds(card, ctx, 3, pid, mid)) continue;
        const double t = ParseNastranReal(card.fields[2]);
        if (!(t > 0.0)) Warning(ctx + " has non-positive thickness: " + card.fields[2]);
        const std::string name = "PSHELL_" + Str(pid);
        if (model.shellProperties.count(name) != 0) {
            Error("Skipping duplicate PSHELL PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        auto material = materialNames.find(mid);
        if (material == materialNames.end()) {
            Error(ctx + " references unknown MID: " + Str(mid));
            continue;
        }
        auto ortho = orthoCardNames.find(mid);
        if (ortho != orthoCardNames.end() && ortho->second != "MAT8") {
            Error(ctx + " references " + ortho->second + " " + Str(mid) +
                  ", a material for solids (shells take MAT1 or MAT8)");
            continue;
        }
        model.shellProperties[name] = FemShellProperty{material->second, t};
        shellProperties[pid] = name;
    }
}

void Reader::ReadPsolid() {
    for (std::size_t i = 0; i < psolids.size(); ++i) {
        progress.Step(i, psolids.size(), 89, 91, "Parsing solid properties...");
        const NastranCard& card = *psolids[i];
        const std::string ctx = "PSOLID card on line " + Str(card.line);
        std::int32_t pid = 0, mid = 0;
        if (!PropertyIds(card, ctx, 2, pid, mid)) continue;
        const std::string name = "PSOLID_" + Str(pid);
        if (model.solidProperties.count(name) != 0) {
            Error("Skipping duplicate PSOLID PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        auto material = materialNames.find(mid);
        if (material == materialNames.end()) {
            Error(ctx + " references unknown MID: " + Str(mid));
            continue;
        }
        auto ortho = orthoCardNames.find(mid);
        if (ortho != orthoCardNames.end() && ortho->second == "MAT8") {
            Error(ctx + " references MAT8 " + Str(mid) + ", a material for shells (solids take MAT1, MAT9 or MAT11)");
            continue;
        }
        solidCordm[pid] = TrimWhitespace(NastranField(card, 2));
        model.solidProperties[name] = material->second;
        solidProperties[pid] = name;
    }
}

// The element IDs of the cards, grouped by their property ID (field 1), in
// card order: one walk over the cards.
std::unordered_map<std::int32_t, std::vector<std::int32_t>> ElementsByProperty(std::initializer_list<const CardList*> families) {
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> out;
    for (const CardList* cards : families)
        for (const NastranCard* card : *cards) {
            if (card->fields.size() < 2) continue;
            const std::int32_t eid = ParseNastranInt(card->fields[0]);
            if (eid > 0) out[ParseNastranInt(card->fields[1])].push_back(eid);
        }
    return out;
}

void MakePropertySets(const std::map<std::int32_t, std::string>& properties,
                      const std::unordered_map<std::int32_t, std::vector<std::int32_t>>& elements,
                      std::map<std::string, FemIdSet>& sets) {
    for (const auto& [pid, name] : properties) {
        FemIdSet& set = sets["PID_" + Str(pid)];
        auto it = elements.find(pid);
        if (it != elements.end()) set.insert(set.end(), it->second.begin(), it->second.end());
    }
}

void Reader::ReadStructures() {
    // Shell structures.
    std::unordered_map<std::int32_t, CardList> shellCards;  // PID to CQUAD4 then CTRIA3 cards
    for (const CardList* family : {&quads, &trias})
        for (const NastranCard* card : *family)
            if (card->fields.size() >= 2) shellCards[ParseNastranInt(card->fields[1])].push_back(card);
    for (const auto& [pid, name] : shellProperties) {
        FemShellStructure base;
        base.name = "STRUCT_" + name;
        base.property = name;
        base.surfaceSet = "PID_" + Str(pid);
        const std::string material = model.shellProperties[name].material;
        if (!IsMaterialOrthotropic(material)) {
            model.shellStructures.push_back(base);
            continue;
        }
        struct Group {
            Vec3 axis;
            double angle;
            std::vector<std::int32_t> ids;
        };
        std::map<std::array<long long, 4>, Group> groups;
        for (const NastranCard* card : shellCards[pid]) {
            const bool quad = card->name == "CQUAD4";
            const std::size_t fieldIndex = quad ? 6 : 5;
            if (card->fields.size() < fieldIndex) continue;
            const std::int32_t eid = ParseNastranInt(card->fields[0]);
            const std::string text = TrimWhitespace(NastranField(*card, fieldIndex));
            Vec3 axis{1, 0, 0};
            double angle = 0.0;
            if (IsIntegerText(text)) {
                Frame frame;
                std::string reason;
                if (!ResolveCoordinateSystem(ParseNastranInt(text), coordinates, nodeLookup, frame, reason, 0, true)) {
                    Error(card->name + " " + Str(eid) + ": its material axes (MCID) cannot be read: " + reason);
                    continue;
                }
                axis = frame.e1;
            } else {
                angle = ParseNastranReal(text);
                Vec3 a, b;
                if (!nodeLookup.Get(NastranFieldInt(*card, 2), a) || !nodeLookup.Get(NastranFieldInt(*card, 3), b))
                    continue;
                const Vec3 d = Sub(b, a);
                const double l = Norm(d);
                if (!(l > 0.0)) continue;
                axis = Scale(d, 1.0 / l);
            }
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(axis[k]) >= 1e-6) {
                    if (axis[k] < 0) axis = Scale(axis, -1.0);
                    break;
                }
            }
            angle = std::fmod(angle, 180.0);
            if (angle <= -90.0) angle += 180.0;
            if (angle > 90.0) angle -= 180.0;
            const std::array<long long, 4> key = {std::llrint(axis[0] * 10000), std::llrint(axis[1] * 10000),
                                                  std::llrint(axis[2] * 10000), std::llrint(angle * 10000)};
            auto [it, added] = groups.try_emplace(key, Group{axis, angle, {}});
            it->second.ids.push_back(eid);
        }
        int k = 0;
        for (auto& [key, group] : groups) {
            FemShellStructure s = base;
            s.referenceDirection[0] = group.axis[0];
            s.referenceDirection[1] = group.axis[1];
            s.referenceDirection[2] = group.axis[2];
            s.angle = group.angle;
            if (groups.size() > 1) {
                ++k;
                s.name += "_ORIENT" + Str(k);
                s.surfaceSet += "_ORIENT" + Str(k);
                model.surfaceSets[s.surfaceSet] = group.ids;
            }
            model.shellStructures.push_back(s);
        }
        if (groups.size() > 1)
            Warning("PSHELL " + Str(pid) + ": its elements have " + Str(static_cast<std::int64_t>(groups.size())) +
                    " different material axes (THETA or MCID): split into as many shell structures, each on a set of "
                    "its own");
    }
    // Solid structures.
    for (const auto& [pid, name] : solidProperties) {
        FemSolidStructure s;
        s.name = "STRUCT_" + name;
        s.property = name;
        s.volumeSet = "PID_" + Str(pid);
        const std::string& cordm = solidCordm[pid];
        const std::int32_t cid = IsIntegerText(cordm) ? ParseNastranInt(cordm) : 0;
        if (IsMaterialOrthotropic(model.solidProperties[name]) && cid != 0) {
            std::string reason;
            Frame frame;
            if (cid < 0) {
                reason = "the element coordinate system (CORDM -1) is not supported";
            } else if (ResolveCoordinateSystem(cid, coordinates, nodeLookup, frame, reason, 0, true)) {
                reason.clear();
                std::copy(frame.e1.begin(), frame.e1.end(), s.axis1);
                std::copy(frame.e2.begin(), frame.e2.end(), s.inPlane12);
            }
            if (!reason.empty()) {
                Error("PSOLID " + Str(pid) + ": its material axes (CORDM) cannot be read: " + reason);
                continue;
            }
        }
        model.solidStructures.push_back(s);
    }
}

std::vector<double> PbarlOutline(const std::string& type, const double dim[6]) {
    using namespace SectionShape;
    if (type == "ROD") return BuildStandardSectionOutline(Circle, 2 * dim[0], 0, 0, 0);
    if (type == "TUBE") return BuildStandardSectionOutline(Tube, 2 * dim[0], 0, dim[0] - dim[1], 0);
    if (type == "BAR") return BuildStandardSectionOutline(Rectangle, dim[0], dim[1], 0, 0);
    if (type == "BOX") return BuildStandardSectionOutline(Box, dim[0], dim[1], dim[3], dim[2]);
    if (type == "T") return BuildStandardSectionOutline(TSection, dim[0], dim[1], dim[3], dim[2]);
    if (type == "CHAN") return BuildStandardSectionOutline(Channel, dim[0], dim[1], dim[2], dim[3]);
    if (type == "L") return BuildStandardSectionOutline(Angle, dim[0], dim[1], dim[3], dim[2]);
    // I: height, bottom flange width, top flange width, web, bottom and top flange thickness.
    const double h = dim[0], a = dim[1], b = dim[2], tw = dim[3], tb = dim[4], tt = dim[5];
    if (!(h > 0 && a > tw && b > tw && tw > 0 && tb > 0 && tt > 0 && h > tb + tt)) return {};
    std::vector<double> out = {-a / 2, 0,      a / 2,  0,      a / 2,   tb,      tw / 2,  tb,     tw / 2,
                               h - tt, b / 2,  h - tt, b / 2,  h,       -b / 2,  h,       -b / 2, h - tt,
                               -tw / 2, h - tt, -tw / 2, tb,   -a / 2,  tb,      -a / 2,  0};
    if (!MoveSectionToCentroid(out)) return {};
    return out;
}

void Reader::ReadBeams() {
    struct Entry {
        std::string name;
        NamedSectionOutline section;
    };
    std::map<std::int32_t, Entry> entries;
    for (const NastranCard* cardPtr : beamProps) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 3) continue;
        const std::int32_t pid = ParseNastranInt(card.fields[0]);
        const std::int32_t mid = ParseNastranInt(card.fields[1]);
        const std::string label = card.name + " " + Str(pid);
        auto material = materialNames.find(mid);
        if (pid <= 0 || material == materialNames.end()) {
            Error(Context(card) + " has invalid PID or references unknown MID: " + Str(mid));
            continue;
        }
        if (entries.count(pid) != 0) {
            Error("Skipping duplicate beam property PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        std::vector<double> outline;
        if (card.name == "PBAR" || card.name == "PBEAM") {
            outline = EquivalentSectionFromProperties(NastranFieldReal(card, 2), NastranFieldReal(card, 3),
                                                      NastranFieldReal(card, 4), label, messages.warnings);
            if (card.name == "PBEAM" && NastranFieldReal(card, 5) != 0.0)
                Warning(label + ": its product of inertia (I12) is not kept");
        } else if (card.name == "PROD") {
            outline = EquivalentSectionFromProperties(NastranFieldReal(card, 2), 0.0, 0.0, label, messages.warnings);
        } else {
            const std::string type = Upper(TrimWhitespace(NastranField(card, 3)));
            static const std::set<std::string> kTypes = {"ROD", "TUBE", "BAR", "BOX", "T", "CHAN", "L", "I"};
            if (kTypes.count(type) == 0) {
                Warning(label + " has unsupported section type '" + type +
                        "' (supported: ROD, TUBE, BAR, BOX, I, T, CHAN, L) - skipped");
                continue;
            }
            double dim[6];
            for (int k = 0; k < 6; ++k) dim[k] = NastranFieldReal(card, 8 + k);
            outline = PbarlOutline(type, dim);
            if (outline.empty()) {
                Warning(label + " has dimensions that give no valid section - skipped");
                continue;
            }
            if (type == "CHAN" || type == "L") {
                for (std::size_t k = 0; k < outline.size(); k += 2) outline[k] = -outline[k];
                Warning(label + " (" + type +
                        "): please check which way the imported section opens, as this shape is not symmetric");
            }
        }
        if (outline.empty()) continue;
        entries[pid] = Entry{card.name + "_" + Str(pid), NamedSectionOutline{material->second, std::move(outline)}};
    }

    std::map<std::int32_t, std::vector<ImportedBeamElement>> placements;
    std::size_t differentOffsets = 0;
    for (const NastranCard* cardPtr : lines) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 4) continue;
        const std::int32_t pid = ParseNastranInt(card.fields[1]);
        Vec3 a, b;
        if (entries.count(pid) == 0 || !nodeLookup.Get(ParseNastranInt(card.fields[2]), a) ||
            !nodeLookup.Get(ParseNastranInt(card.fields[3]), b))
            continue;
        const Vec3 d = Sub(b, a);
        Vec3 v{0, 0, 0};
        const bool oriented = card.name == "CBAR" || card.name == "CBEAM";
        if (oriented && !IsBlankField(card, 4)) {
            const std::string& f4 = card.fields[4];
            if (IsBlankField(card, 5) && IsBlankField(card, 6) && f4.find_first_of(".eEdD") == std::string::npos) {
                Vec3 g0;
                if (nodeLookup.Get(ParseNastranInt(f4), g0)) v = Sub(g0, a);
            } else {
                v = {NastranFieldReal(card, 4), NastranFieldReal(card, 5), NastranFieldReal(card, 6)};
            }
        }
        ImportedBeamElement e;
        e.id = ParseNastranInt(card.fields[0]);
        e.direction = ChooseBeamOrientationVector(d, v);
        if (oriented && card.fields.size() > 10) {
            const Vec3 wa{NastranFieldReal(card, 10), NastranFieldReal(card, 11), NastranFieldReal(card, 12)};
            const Vec3 wb{NastranFieldReal(card, 13), NastranFieldReal(card, 14), NastranFieldReal(card, 15)};
            const double diff = std::fabs(wa[0] - wb[0]) + std::fabs(wa[1] - wb[1]) + std::fabs(wa[2] - wb[2]);
            if (diff > 1e-9 * (std::fabs(wa[0]) + std::fabs(wa[1]) + std::fabs(wa[2]))) ++differentOffsets;
            const Vec3 upd = Cross(e.direction, d);
            const double ul = Norm(upd), dl = Norm(d);
            if (ul > 0.0 && dl > 0.0) {
                const Vec3 x = Scale(upd, 1.0 / ul);
                const Vec3 y = Scale(Cross(d, x), 1.0 / dl);
                e.offset = {Dot(wa, x), Dot(wa, y)};
            }
        }
        placements[pid].push_back(e);
    }
    if (differentOffsets > 0)
        Warning(Str(static_cast<std::int64_t>(differentOffsets)) +
                " beam element(s) have different offsets at their ends: the offset of end A is used for both");

    std::map<std::string, NamedSectionOutline> properties;
    std::vector<ImportedBeamStructure> structures;
    BeamGroupingTarget target{properties, model.lineSets, structures};
    for (const auto& [pid, elements] : placements) {
        const Entry& entry = entries[pid];
        GroupBeamOffsetsAndOrientations(target, entry.name, entry.section, "PID_" + Str(pid), elements,
                                        messages.warnings);
    }
    for (auto& [name, section] : properties)
        model.beamProperties[name] = FemBeamProperty{section.materialName, std::move(section.outline)};
    for (const ImportedBeamStructure& s : structures) {
        FemBeamStructure b;
        b.property = s.propertyName;
        b.lineSet = s.elementSetName;
        const double l = Norm(s.yDirection);
        for (int k = 0; k < 3; ++k) b.yDirection[k] = l > 0.0 ? s.yDirection[k] / l : s.yDirection[k];
        model.beamStructures.push_back(std::move(b));
    }
    if (structures.size() > placements.size())
        Warning("Beam elements of one property have different orientations or offsets: " +
                Str(static_cast<std::int64_t>(placements.size())) + " beam properties were split into " +
                Str(static_cast<std::int64_t>(structures.size())) + " beam structures, each with one up vector");
}

void Reader::MakeLineSets() {
    std::map<std::int32_t, std::vector<std::int32_t>> byPid;
    for (const NastranCard* card : lines) {
        if (card->fields.size() < 2) continue;
        const std::int32_t eid = ParseNastranInt(card->fields[0]);
        std::vector<std::int32_t>& ids = byPid[ParseNastranInt(card->fields[1])];
        if (eid > 0) ids.push_back(eid);
    }
    for (auto& [pid, ids] : byPid) model.lineSets.try_emplace("PID_" + Str(pid), std::move(ids));
}

void Reader::ReadSet1() {
    std::map<std::int32_t, std::pair<std::string, std::vector<std::int32_t>>> sets;
    for (std::size_t i = 0; i < set1s.size(); ++i) {
        progress.Step(i, set1s.size(), 99, 100, "Parsing SET1 sets...");
        const NastranCard& card = *set1s[i];
        const std::string ctx = "SET1 card on line " + Str(card.line);
        if (card.fields.size() < 2) {
            Error(ctx + " has insufficient fields (requires SID and at least one ID)");
            continue;
        }
        const std::int32_t sid = ParseNastranInt(card.fields[0]);
        if (sid <= 0) {
            Error(ctx + " has invalid SID: " + card.fields[0]);
            continue;
        }
        std::vector<std::int32_t> ids;
        for (std::size_t f = 1; f < card.fields.size(); ++f) {
            const std::string field = Upper(TrimWhitespace(card.fields[f]));
            if (field == "THRU" && f > 1 && f + 1 < card.fields.size()) {
                // The last listed ID (0 when none) stands for the start of the range.
                const std::int64_t first = ids.empty() ? 0 : ids.back();
                const std::int64_t last = ParseNastranInt(card.fields[f + 1]);
                std::vector<std::int32_t> range;
                if (last > first && AppendRange(first + 1, last, range, ctx))
                    for (std::int32_t id : range)
                        if (id != 0) ids.push_back(id);
                ++f;
                continue;
            }
            const std::int32_t id = ParseNastranInt(field);
            if (id != 0) ids.push_back(id);
        }
        sets[sid] = {"SET1_" + Str(sid), std::move(ids)};
    }
    std::set<std::int32_t> referenced;
    for (const NastranCard* card : splines)
        if (card->fields.size() >= 5 && ParseNastranInt(card->fields[4]) > 0)
            referenced.insert(ParseNastranInt(card->fields[4]));
    for (auto& [sid, set] : sets) {
        if (referenced.count(sid) != 0) {
            model.vertexSets[set.first] = std::move(set.second);
        } else {
            Warning("SET1 " + Str(sid) +
                    " is not referenced by a supported card (SETG of SPLINE1/2/4/5), so its meaning is unknown - "
                    "skipped");
        }
    }
}

void Interpret(Reader& r, const std::vector<NastranCard>& cards, const ImportProgress& progress) {
    if (progress && !progress(55, "Classifying cards...")) return;
    r.Classify(cards);
    r.coordinates = BuildCoordTable(r.cords);
    const FemReadSwitches& s = r.switches;
    if (!r.mpcs.empty()) r.ReadMpcs();
    if (!r.gravs.empty()) r.ReadGravity();
    if (s.readNodes && !r.ReadGrids()) return;
    if (s.readElements && !r.ReadElements()) return;
    if (s.readMaterials) {
        r.ReadMat1();
        r.ReadOrthotropic();
    }
    if (s.readProperties) r.ReadPshell();
    if (s.readSets && !r.shellProperties.empty()) {
        if (!r.progress.Step(0, 1, 87, 89, "Generating element sets from properties...")) return;
        MakePropertySets(r.shellProperties, ElementsByProperty({&r.quads, &r.trias}), r.model.surfaceSets);
    }
    if (s.readProperties) r.ReadPsolid();
    if (s.readSets && !r.solidProperties.empty()) {
        if (!r.progress.Step(0, 1, 91, 99, "Generating element sets from properties...")) return;
        MakePropertySets(r.solidProperties, ElementsByProperty({&r.hexas, &r.pentas, &r.tetras}), r.model.volumeSets);
    }
    if (s.readProperties && s.readSets) r.ReadStructures();
    if (s.readProperties && !r.beamProps.empty()) r.ReadBeams();
    if (s.readSets && !r.lines.empty()) r.MakeLineSets();
    if (s.readSets && !r.set1s.empty()) r.ReadSet1();
    if (progress) progress(100, "Parsing complete");
}

}  // namespace

void ParseNastranBulkDataText(ImportMessages& messages, std::string_view text, FemData& model,
                              const FemReadSwitches& switches, const ImportProgress& progress) {
    model.Clear();
    if (progress && !progress(0, "Reading file...")) return;
    std::vector<NastranCard> cards;
    if (ReadNastranCardsText(text, cards, progress) != 0) return;
    Reader reader(messages, model, switches, progress);
    Interpret(reader, cards, progress);
}

void ParseNastranBulkData(ImportMessages& messages, const std::string& path, FemData& model,
                          const FemReadSwitches& switches, const ImportProgress& progress) {
    model.Clear();
    if (progress && !progress(0, "Reading file...")) return;
    std::vector<NastranCard> cards;
    if (ReadNastranCards(path, cards, progress, messages.errors) != 0) return;
    Reader reader(messages, model, switches, progress);
    Interpret(reader, cards, progress);
}
