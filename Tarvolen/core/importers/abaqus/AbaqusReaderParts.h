// The Abaqus input file reader's walk and its finishing stages share this:
// the text rules, the element type table, what the walk collects and the
// Reader class. The walk over keywords and data lines is in AbaqusReader.cpp,
// the finishing stages (materials, element sets, orientations and section
// structures, beam sections, surfaces, couplings, gravity) in
// AbaqusFinish.cpp. Internal to the importers.
#pragma once
#include "importers/abaqus/AbaqusReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/ModelResolution.h"
#include "importers/ReaderText.h"
#include "sections/BeamSection.h"

namespace abaqus_reader {

// ---- Text rules ----------------------------------------------------------------------

inline const std::string kDash = "\xE2\x80\x94";  // the em dash of the messages

// The most members one GENERATE data line may add: a range beyond this comes
// from a damaged or hostile file, not from a model this application can hold.
constexpr long long kMaxGeneratedMembers = 10'000'000;
// How deep *INCLUDE files may nest.
constexpr int kMaxIncludeDepth = 10;
// The largest file an *INCLUDE reads (the text is held whole in memory).
constexpr std::size_t kMaxIncludeBytes = std::size_t{2} * 1024 * 1024 * 1024;

inline std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The unquote-or-upper rule of names.
inline std::string NameOf(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
    return Upper(text);
}

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A line cut at every comma outside double quotes; empty fields are kept.
inline std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            fields.emplace_back(Trim(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return fields;
}

// A base-10 integer from the field's beginning (trailing characters ignored);
// 0 without a leading number or beyond the int64 range.
inline long long IntOf(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

// A real from the field's beginning, read without the locale (trailing
// characters ignored); 0 without a leading finite number.
inline double RealOf(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
    (void)end;
    return error == std::errc() && std::isfinite(value) ? value : 0.0;
}

// An optional sign and at least one digit, nothing else.
inline bool IsInteger(std::string_view field) {
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
    if (field.empty()) return false;
    return std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field that is wholly a number.
inline bool IsNumber(std::string_view field) {
    std::string_view f = field;
    if (!f.empty() && f.front() == '+') f.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), value, std::chars_format::general);
    return error == std::errc() && end == f.data() + f.size() && std::isfinite(value);
}

inline std::int32_t IdOf(std::string_view field) {
    const long long value = IntOf(field);
    return value > 0 && value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

inline std::string Str(long long value) { return std::to_string(value); }
// A byte count as "N MB" when it is whole megabytes, else "N bytes".
inline std::string SizeText(std::uint64_t bytes) {
    const std::uint64_t mb = std::uint64_t{1} << 20;
    return bytes % mb == 0 ? std::to_string(bytes / mb) + " MB" : std::to_string(bytes) + " bytes";
}

// Lines of a text: a line ends at "\r\n", "\n\r", a lone '\r' or a lone '\n'.
inline std::vector<std::pair<std::size_t, std::size_t>> SplitLines(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    lines.reserve(text.size() / 30 + 1);
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(start, i - start);
            const char other = c == '\n' ? '\r' : '\n';
            i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(start, text.size() - start);
    return lines;
}

using Vec3 = std::array<double, 3>;
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// ---- Element types -----------------------------------------------------------------

struct TypeRow {
    std::vector<const char*> prefixes;
    int kind;
    int nodes;
};

inline const std::vector<TypeRow>& TypeRows() {
    using namespace AbaqusElementKind;
    static const std::vector<TypeRow> rows = {
        {{"B31", "B33", "B21", "B23", "T3D2", "T2D2", "PIPE31", "PIPE21"}, Line, 2},
        {{"B32", "B22", "T3D3", "T2D3", "PIPE32", "PIPE22"}, Line, 3},
        {{"S3", "STRI3", "SFM3D3", "CPS3", "CPE3", "CAX3", "M3D3", "R3D3"}, Triangle, 3},
        {{"S4", "SFM3D4", "CPS4", "CPE4", "CAX4", "M3D4", "R3D4"}, Quadrilateral, 4},
        {{"C3D4"}, Tetrahedron, 4},
        {{"C3D10"}, Tetrahedron, 10},
        {{"C3D6"}, Wedge, 6},
        {{"C3D15"}, Wedge, 15},
        {{"C3D8"}, Hexahedron, 8},
        {{"C3D20"}, Hexahedron, 20},
    };
    return rows;
}

// ---- What the walk collects ---------------------------------------------------------

struct Elastic {
    std::string type;  // canonical: ISOTROPIC, ENGINEERING CONSTANTS, LAMINA, ORTHOTROPIC
    std::vector<std::vector<double>> lines;
};

struct Orientation {
    std::string system = "RECTANGULAR";
    std::string definition = "COORDINATES";
    std::vector<std::vector<std::string>> lines;
};

struct Distribution {
    std::string location = "ELEMENT";
    bool hasDefault = false;
    std::array<double, 6> defaults{};
    std::map<std::int32_t, std::array<double, 6>> values;
    std::string label;
};

struct BeamSectionEntry {
    std::string set, material, section;
    bool general = false;
    double density = 0.0;
    std::vector<std::vector<double>> lines;
    bool centroidGiven = false;
    std::array<double, 2> centroid{0.0, 0.0};
};

enum class CouplingType { None, Kinematic, Distributing };

struct Coupling {
    std::string name, reference, surface;
    std::vector<std::string> nodeLabels;
    CouplingType type = CouplingType::None;
    bool dofsGiven = false;
    int largestDof = 0;
};

struct GravityEntry {
    std::string caseName, setLabel;
    Vec3 vector{0.0, 0.0, 0.0};
};

// The material options that belong to the material above them: a material
// stays open through them, so that an *ELASTIC or *DENSITY after, say,
// *EXPANSION still belongs to it.
inline bool IsMaterialOption(const std::string& keyword) {
    static const std::set<std::string> options = {
        "ELASTIC", "DENSITY", "EXPANSION", "PLASTIC", "CONDUCTIVITY", "SPECIFIC HEAT", "DAMPING",
        "HYPERELASTIC", "HYPERFOAM", "CREEP", "USER MATERIAL", "DEPVAR", "DEFORMATION PLASTICITY",
        "CYCLIC HARDENING", "RATE DEPENDENT", "ELECTRICAL CONDUCTIVITY", "FLUID CONSTANTS",
        "MAGNETIC PERMEABILITY", "VISCOELASTIC", "ANISO HYPERELASTIC", "NO ANALYSIS", "LATENT HEAT"};
    return options.count(keyword) > 0;
}

// The keywords this reader interprets (or that only frame others); every other
// one is reported as not read.
inline bool IsReadKeyword(const std::string& keyword) {
    static const std::set<std::string> read = {
        "", "HEADING", "NODE", "ELEMENT", "NSET", "ELSET", "MATERIAL", "ELASTIC", "DENSITY", "SOLID SECTION",
        "SHELL SECTION", "BEAM SECTION", "BEAM GENERAL SECTION", "CENTROID", "SHEAR CENTER", "ORIENTATION",
        "DISTRIBUTION", "SURFACE", "COUPLING", "KINEMATIC", "DISTRIBUTING", "KINEMATIC COUPLING", "MPC", "STEP",
        "END STEP", "LOAD CASE", "END LOAD CASE", "DLOAD", "INCLUDE", "PART", "END PART", "INSTANCE",
        "END INSTANCE", "ASSEMBLY", "END ASSEMBLY"};
    return read.count(keyword) > 0;
}

// The type of *ELASTIC as CalculiX reads it: an abbreviation of one of the
// four types this application models (ISO, ORTHO, ...); empty for any other.
inline std::string CanonicalElasticType(const std::string& type) {
    auto startsWith = [&](const char* prefix) { return type.rfind(prefix, 0) == 0; };
    if (startsWith("ISO")) return "ISOTROPIC";
    if (startsWith("ENGINEERING")) return "ENGINEERING CONSTANTS";
    if (startsWith("LAMINA")) return "LAMINA";
    if (startsWith("ORTHO")) return "ORTHOTROPIC";
    return {};
}

// The engineering constants of an orthotropic material from the normal block
// of its stiffness (D1111, D1122, D2222, D1133, D2233, D3333): the block's
// inverse is the compliance, E_i = 1 / S_ii and nu_ij = -S_ij E_i. False when
// the block is singular.
inline bool EngineeringConstantsFromStiffness(const double d[6], double constants[6]) {
    const double a[3][3] = {{d[0], d[1], d[3]}, {d[1], d[2], d[4]}, {d[3], d[4], d[5]}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    const double scale = std::fabs(d[0]) + std::fabs(d[2]) + std::fabs(d[5]);
    if (det == 0.0 || !std::isfinite(det) || std::fabs(det) <= 1e-14 * scale * scale * scale) return false;
    double s[3][3];
    s[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    s[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / det;
    s[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    s[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    s[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) / det;
    s[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    if (s[0][0] == 0.0 || s[1][1] == 0.0 || s[2][2] == 0.0) return false;
    constants[0] = 1.0 / s[0][0];
    constants[1] = 1.0 / s[1][1];
    constants[2] = 1.0 / s[2][2];
    constants[3] = -s[0][1] * constants[0];
    constants[4] = -s[0][2] * constants[0];
    constants[5] = -s[1][2] * constants[1];
    return true;
}

// Local faces of volume elements by node position (from 1).
inline const std::vector<std::vector<int>>& VolumeFaces(int cornerNodes) {
    static const std::vector<std::vector<int>> tet = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}};
    static const std::vector<std::vector<int>> wedge = {{1, 3, 2}, {4, 5, 6}, {1, 2, 5, 4}, {2, 3, 6, 5}, {3, 1, 4, 6}};
    static const std::vector<std::vector<int>> hex = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                                      {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    static const std::vector<std::vector<int>> none;
    return cornerNodes == 4 ? tet : cornerNodes == 6 ? wedge : cornerNodes == 8 ? hex : none;
}

// ---- The reader ----------------------------------------------------------------------

class Reader {
public:
    Reader(ImportMessages& messages, FemData& model, const FemReadSwitches& switches, const ImportProgress& progress,
           const AbaqusReadLimits& limits, std::uint64_t topBytes)
        : messages_(messages), model_(model), switches_(switches), progress_(progress), limits_(limits),
          bytesRead_(topBytes) {}

    // Reads the top-level text; false when the progress function stopped it.
    void Run(std::string_view text, const std::string& path);

private:
    using Fields = std::vector<std::string>;
    using Lines = std::vector<std::pair<std::size_t, std::size_t>>;

    void Warning(std::string text) { messages_.warnings.push_back(std::move(text)); }
    void Error(std::string text) { messages_.errors.push_back(std::move(text)); }
    bool Report(int percent, const char* message) {
        if (!progress_) return true;
        if (!progress_(percent, message)) stopped_ = true;
        return !stopped_;
    }
    std::string Param(const char* key) const {
        const auto it = params_.find(key);
        return it == params_.end() ? std::string() : it->second;
    }
    bool HasParam(const char* key) const { return params_.count(key) > 0; }
    // Where a line stands: "line N", with the file's name when it is an
    // included one (file: an index of files_); Where() the line being read.
    std::string Where(long long line, int file) const;
    std::string Where() const { return Where(line_, file_); }

    // Walks the lines of one file (top level: with progress); false when stopped.
    bool Walk(std::string_view text, const std::string& path, int depth);
    void KeywordLine(const Fields& fields, const std::string& path, int depth);
    void DataLine(Fields& fields, std::string_view text, const Lines& lines, std::size_t& q);
    void Include(const std::string& path, int depth);

    void NodeLine(const Fields& f);
    void ElementLine(Fields& f, std::string_view text, const Lines& lines, std::size_t& q);
    void SetLine(const Fields& f);
    void MaterialDataLine(const Fields& f);
    void SectionDataLine(const Fields& f);
    void OrientationLine(const Fields& f);
    void DistributionLine(const Fields& f);
    void SurfaceLine(const Fields& f);
    void CouplingLine(const Fields& f);
    void DloadLine(const Fields& f);

    // Finishing steps.
    void FinishMaterials();
    void FinishElementSets();
    void FinishSectionStructures();
    void FinishBeamSections();
    void FinishSurfaces();
    void FinishCouplings();
    void FinishGravity();

    bool AxesOf(const Orientation& orientation, const double* coordinates, Vec3 axes[3], int& rotationAxis,
                std::string& failure) const;
    std::map<std::int32_t, std::array<double, 6>> ResolveSectionOrientations(const std::string& property,
                                                                             const std::string& material,
                                                                             const std::vector<std::int32_t>& ids,
                                                                             const std::string& prefix, bool shell);
    std::vector<std::int32_t> ResolveNodeLabel(const std::string& label, bool& resolved) const;

    ImportMessages& messages_;
    FemData& model_;
    const FemReadSwitches& switches_;
    const ImportProgress& progress_;
    const AbaqusReadLimits limits_;
    bool stopped_ = false;
    // The line being read (from 1) and the file it is in: an index of the
    // names of the files read, the top one's empty.
    long long line_ = 0;
    int file_ = 0;
    std::vector<std::string> files_{std::string()};
    // What the first definition of a node or element ID was: its place in
    // the model's list of its kind and its line, for the repeats.
    struct FirstDefinition {
        int kind = 0;  // 0 node, else the element kind
        std::size_t index = 0;
        long long line = 0;
        int file = 0;
    };
    std::unordered_map<std::int32_t, FirstDefinition> nodesSeen_, elementsSeen_;

    std::string keyword_;
    std::map<std::string, std::string> params_;
    // *ELEMENT
    int elementKind_ = 0, elementNodes_ = 0;
    bool elementUnsupported_ = false;
    bool surplusWarned_ = false;  // the block's lines with too many node IDs were warned about
    std::string elementSet_;
    // *NSET, *ELSET
    std::string setName_;
    bool setIsElset_ = false, setGenerate_ = false;
    std::map<std::string, std::vector<std::int32_t>> elsets_;
    // materials
    std::string material_;
    std::map<std::string, Elastic> elastic_;
    bool elasticUnsupported_ = false;
    std::map<std::string, int> densityLines_;
    std::set<std::string> materialsMade_;
    // sections
    std::string sectionSet_, sectionMaterial_;
    bool shellLineRead_ = false;
    std::map<std::string, std::string> sectionOrientations_;
    std::map<std::string, Orientation> orientations_;
    std::string orientation_;
    std::map<std::string, Distribution> distributions_;
    std::string distribution_;
    std::vector<BeamSectionEntry> beamSections_;
    int beamSection_ = -1;
    // surfaces
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> elementSurfaces_;
    std::map<std::string, std::vector<std::string>> nodeSurfaces_;
    std::string surface_;
    bool surfaceIsNode_ = false;
    // couplings
    std::vector<Coupling> couplings_;
    int coupling_ = -1;
    bool mpcWarned_ = false;
    // steps and gravity
    int stepCounter_ = 0;
    std::string stepName_, loadCase_;
    std::vector<GravityEntry> gravity_;
    // parts and includes
    bool partsWarned_ = false;
    // keywords not read: blocks per keyword, in the order first met
    std::map<std::string, long long> unread_;
    std::vector<std::string> unreadOrder_;
    std::set<std::string> includeChain_;
    std::uint64_t bytesRead_ = 0;  // the deck's bytes read so far, includes counted
    int filesRead_ = 1;
    bool limitReached_ = false;
};

}  // namespace abaqus_reader
