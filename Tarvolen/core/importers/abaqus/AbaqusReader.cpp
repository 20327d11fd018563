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

namespace {

// ---- Text rules ----------------------------------------------------------------------

const std::string kDash = "\xE2\x80\x94";  // the em dash of the messages

// The most members one GENERATE data line may add: a range beyond this comes
// from a damaged or hostile file, not from a model this application can hold.
constexpr long long kMaxGeneratedMembers = 10'000'000;
// How deep *INCLUDE files may nest.
constexpr int kMaxIncludeDepth = 10;
// The largest file an *INCLUDE reads (the text is held whole in memory).
constexpr std::size_t kMaxIncludeBytes = std::size_t{2} * 1024 * 1024 * 1024;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The unquote-or-upper rule of names.
std::string NameOf(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
    return Upper(text);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A line cut at every comma outside double quotes; empty fields are kept.
std::vector<std::string> SplitFields(std::string_view line) {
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
long long IntOf(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

// A real from the field's beginning, read without the locale (trailing
// characters ignored); 0 without a leading finite number.
double RealOf(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
    (void)end;
    return error == std::errc() && std::isfinite(value) ? value : 0.0;
}

// An optional sign and at least one digit, nothing else.
bool IsInteger(std::string_view field) {
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
    if (field.empty()) return false;
    return std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field that is wholly a number.
bool IsNumber(std::string_view field) {
    std::string_view f = field;
    if (!f.empty() && f.front() == '+') f.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), value, std::chars_format::general);
    return error == std::errc() && end == f.data() + f.size() && std::isfinite(value);
}

std::int32_t IdOf(std::string_view field) {
    const long long value = IntOf(field);
    return value > 0 && value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

std::string Str(long long value) { return std::to_string(value); }

// Lines of a text: a line ends at "\r\n", "\n\r", a lone '\r' or a lone '\n'.
std::vector<std::pair<std::size_t, std::size_t>> SplitLines(std::string_view text) {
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
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// ---- Element types -----------------------------------------------------------------

struct TypeRow {
    std::vector<const char*> prefixes;
    int kind;
    int nodes;
};

const std::vector<TypeRow>& TypeRows() {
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
bool IsMaterialOption(const std::string& keyword) {
    static const std::set<std::string> options = {
        "ELASTIC", "DENSITY", "EXPANSION", "PLASTIC", "CONDUCTIVITY", "SPECIFIC HEAT", "DAMPING",
        "HYPERELASTIC", "HYPERFOAM", "CREEP", "USER MATERIAL", "DEPVAR", "DEFORMATION PLASTICITY",
        "CYCLIC HARDENING", "RATE DEPENDENT", "ELECTRICAL CONDUCTIVITY", "FLUID CONSTANTS",
        "MAGNETIC PERMEABILITY", "VISCOELASTIC", "ANISO HYPERELASTIC", "NO ANALYSIS", "LATENT HEAT"};
    return options.count(keyword) > 0;
}

// The keywords this reader interprets (or that only frame others); every other
// one is reported as not read.
bool IsReadKeyword(const std::string& keyword) {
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
std::string CanonicalElasticType(const std::string& type) {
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
bool EngineeringConstantsFromStiffness(const double d[6], double constants[6]) {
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
const std::vector<std::vector<int>>& VolumeFaces(int cornerNodes) {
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
    Reader(ImportMessages& messages, FemData& model, const FemReadSwitches& switches, const ImportProgress& progress)
        : messages_(messages), model_(model), switches_(switches), progress_(progress) {}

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
    bool stopped_ = false;

    std::string keyword_;
    std::map<std::string, std::string> params_;
    // *ELEMENT
    int elementKind_ = 0, elementNodes_ = 0;
    bool elementUnsupported_ = false;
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
};

void Reader::Run(std::string_view text, const std::string& path) {
    if (!Report(0, "Reading file...")) return;
    if (!Walk(text, path, 0)) return;
    for (const std::string& keyword : unreadOrder_) {
        const long long blocks = unread_[keyword];
        Warning("*" + keyword + " is not read " + kDash + " " +
                (blocks == 1 ? std::string("its block is skipped") : Str(blocks) + " blocks skipped"));
    }

    FinishMaterials();
    if (!Report(96, "Resolving element sets...")) return;
    FinishElementSets();
    if (switches_.readProperties) {
        FinishSectionStructures();
        FinishBeamSections();
    }
    if (switches_.readSets) FinishSurfaces();
    if (switches_.readMpcs && !couplings_.empty()) FinishCouplings();
    FinishGravity();
    if (progress_) progress_(100, "Parsing complete");
}

bool Reader::Walk(std::string_view text, const std::string& path, int depth) {
    const Lines lines = SplitLines(text);
    const bool top = depth == 0;
    if (top && !Report(5, "Parsing keywords...")) return false;
    int last = 5;
    const std::size_t n = lines.size();
    for (std::size_t q = 0; q < n; ++q) {
        if (top) {
            const int p = static_cast<int>(static_cast<long long>(q) * 90 / static_cast<long long>(std::max<std::size_t>(n, 1))) + 5;
            if (p > last) {
                last = p;
                if (!Report(p, "Parsing...")) return false;
            }
        } else if (stopped_) {
            return false;
        }
        const std::string_view line = text.substr(lines[q].first, lines[q].second);
        if (Trim(line).empty()) continue;
        if (line.size() >= 2 && line[0] == '*' && line[1] == '*') continue;
        Fields fields = SplitFields(line);
        if (line[0] == '*') {
            KeywordLine(fields, path, depth);
            if (stopped_) return false;
        } else {
            DataLine(fields, text, lines, q);
        }
    }
    return !stopped_;
}

void Reader::KeywordLine(const Fields& fields, const std::string& path, int depth) {
    std::string_view first = fields[0];
    while (!first.empty() && first.front() == '*') first.remove_prefix(1);
    const std::string keyword = Upper(Trim(first));
    params_.clear();
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos)
            params_[Upper(Trim(field))] = std::string();
        else
            params_[Upper(Trim(std::string_view(field).substr(0, equals)))] =
                std::string(Trim(std::string_view(field).substr(equals + 1)));
    }
    // Resets of every keyword line.
    elementUnsupported_ = false;
    elementSet_.clear();
    setName_.clear();
    setGenerate_ = false;
    if (!IsMaterialOption(keyword)) material_.clear();
    orientation_.clear();
    elasticUnsupported_ = false;
    shellLineRead_ = false;
    if (keyword != "CENTROID" && keyword != "SHEAR CENTER") beamSection_ = -1;
    surface_.clear();
    if (keyword != "KINEMATIC" && keyword != "DISTRIBUTING") coupling_ = -1;
    keyword_ = keyword;

    if (keyword == "ELEMENT") {
        const std::string type = Upper(Param("TYPE"));
        elementKind_ = AbaqusElementTypeTable(type, elementNodes_);
        if (elementKind_ == AbaqusElementKind::Unsupported) {
            elementUnsupported_ = true;
            Warning("Unsupported or unrecognized element TYPE='" + type + "' " + kDash + " its elements are skipped.");
        }
        const std::string set = Param("ELSET");
        if (!set.empty()) elementSet_ = NameOf(set);
    } else if (keyword == "NSET" || keyword == "ELSET") {
        setIsElset_ = keyword == "ELSET";
        setName_ = NameOf(Param(setIsElset_ ? "ELSET" : "NSET"));
        setGenerate_ = HasParam("GENERATE");
        if (setName_.empty()) Warning("*" + keyword + " with no name parameter " + kDash + " ignored");
    } else if (keyword == "MATERIAL") {
        material_ = NameOf(Param("NAME"));
        if (material_.empty()) {
            Warning("*MATERIAL with no NAME= " + kDash + " ignored");
        } else if (switches_.readMaterials && !model_.materials.count(material_)) {
            MaterialDef zero;
            zero.name = material_;
            zero.youngsModulus = zero.poissonsRatio = zero.density = 0.0;
            model_.materials[material_] = zero;
            materialsMade_.insert(material_);
        }
    } else if (keyword == "ELASTIC") {
        if (switches_.readMaterials && !material_.empty()) {
            const std::string written = HasParam("TYPE") ? Upper(Param("TYPE")) : "ISOTROPIC";
            const std::string type = CanonicalElasticType(written);
            if (type.empty()) {
                elasticUnsupported_ = true;
                Error("Material " + material_ + ": *ELASTIC, TYPE=" + written +
                      " is not read (only ISOTROPIC, ENGINEERING CONSTANTS, LAMINA and ORTHOTROPIC are)");
            } else {
                elastic_[material_] = Elastic{type, {}};
            }
        }
    } else if (keyword == "DENSITY") {
        if (!material_.empty()) densityLines_[material_] = 0;
    } else if (keyword == "SOLID SECTION" || keyword == "SHELL SECTION") {
        sectionSet_ = NameOf(Param("ELSET"));
        sectionMaterial_ = NameOf(Param("MATERIAL"));
        if (sectionSet_.empty() || sectionMaterial_.empty()) {
            Warning("*" + keyword + " missing ELSET= or MATERIAL= " + kDash + " ignored");
            sectionSet_.clear();
            sectionMaterial_.clear();
        } else {
            const bool solid = keyword == "SOLID SECTION";
            const std::string property = (solid ? "SOLIDSECTION_" : "SHELLSECTION_") + sectionSet_;
            if (solid && switches_.readProperties) model_.solidProperties[property] = sectionMaterial_;
            const std::string orientation = NameOf(Param("ORIENTATION"));
            if (!orientation.empty()) sectionOrientations_[property] = orientation;
        }
    } else if (keyword == "BEAM SECTION" || keyword == "BEAM GENERAL SECTION") {
        if (switches_.readProperties) {
            BeamSectionEntry entry;
            entry.general = keyword == "BEAM GENERAL SECTION";
            entry.set = NameOf(Param("ELSET"));
            entry.material = NameOf(Param("MATERIAL"));
            entry.section = HasParam("SECTION") ? Upper(Param("SECTION")) : (entry.general ? "GENERAL" : "");
            entry.density = RealOf(Param("DENSITY"));
            if (entry.set.empty() || (!entry.general && entry.material.empty())) {
                Warning("*" + keyword + " missing ELSET= or MATERIAL= " + kDash + " ignored");
            } else {
                beamSections_.push_back(std::move(entry));
                beamSection_ = static_cast<int>(beamSections_.size()) - 1;
            }
        }
    } else if (keyword == "ORIENTATION") {
        const std::string name = NameOf(Param("NAME"));
        if (name.empty()) {
            Warning("*ORIENTATION with no NAME= " + kDash + " ignored");
        } else {
            Orientation o;
            if (HasParam("SYSTEM")) o.system = Upper(Param("SYSTEM"));
            if (HasParam("DEFINITION")) o.definition = Upper(Param("DEFINITION"));
            orientations_[name] = o;
            orientation_ = name;
        }
    } else if (keyword == "DISTRIBUTION") {
        distribution_ = NameOf(Param("NAME"));
        if (!distribution_.empty()) {
            Distribution d;
            if (HasParam("LOCATION")) d.location = Upper(Param("LOCATION"));
            distributions_[distribution_] = d;
        }
    } else if (keyword == "SURFACE") {
        const std::string name = NameOf(Param("NAME"));
        const std::string type = HasParam("TYPE") ? Upper(Param("TYPE")) : "ELEMENT";
        if (name.empty()) {
            Warning("*SURFACE with no NAME= " + kDash + " ignored");
        } else if (type == "ELEMENT" || type == "NODE") {
            surface_ = name;
            surfaceIsNode_ = type == "NODE";
        } else {
            Warning("*SURFACE '" + name + "' has unsupported TYPE=" + type + " " + kDash + " ignored");
        }
    } else if (keyword == "COUPLING") {
        if (switches_.readMpcs) {
            Coupling c;
            c.name = NameOf(Param("CONSTRAINT NAME"));
            c.reference = NameOf(Param("REF NODE"));
            c.surface = NameOf(Param("SURFACE"));
            couplings_.push_back(std::move(c));
            coupling_ = static_cast<int>(couplings_.size()) - 1;
        }
    } else if (keyword == "KINEMATIC" || keyword == "DISTRIBUTING") {
        if (switches_.readMpcs && coupling_ >= 0)
            couplings_[static_cast<std::size_t>(coupling_)].type =
                keyword == "KINEMATIC" ? CouplingType::Kinematic : CouplingType::Distributing;
    } else if (keyword == "KINEMATIC COUPLING") {
        if (switches_.readMpcs) {
            Coupling c;
            c.type = CouplingType::Kinematic;
            c.reference = NameOf(Param("REF NODE"));
            couplings_.push_back(std::move(c));
        }
    } else if (keyword == "STEP") {
        ++stepCounter_;
        const std::string name = NameOf(Param("NAME"));
        stepName_ = name.empty() ? "STEP-" + Str(stepCounter_) : name;
        loadCase_.clear();
    } else if (keyword == "END STEP") {
        stepName_.clear();
        loadCase_.clear();
    } else if (keyword == "LOAD CASE") {
        loadCase_ = NameOf(Param("NAME"));
    } else if (keyword == "END LOAD CASE") {
        loadCase_.clear();
    } else if (keyword == "INCLUDE") {
        Include(path, depth);
        // The included file's last keyword does not reach the lines after
        // *INCLUDE: they belong to no keyword, as they would in Abaqus.
        keyword_ = "INCLUDE";
    } else if (keyword == "PART" || keyword == "INSTANCE") {
        if (!partsWarned_)
            Warning("The file is organised in parts and instances: the nodes and elements of every part are read "
                    "once, with their IDs as written; instance positions are not applied");
        partsWarned_ = true;
    } else if (!IsReadKeyword(keyword)) {
        // What the reader does not read is said once per keyword, with the
        // number of its blocks, when the walk ends.
        auto [it, inserted] = unread_.try_emplace(keyword, 0);
        if (inserted) unreadOrder_.push_back(keyword);
        ++it->second;
    }
}

void Reader::Include(const std::string& path, int depth) {
    const std::string input = Param("INPUT");
    const std::string name =
        input.size() >= 2 && input.front() == '"' && input.back() == '"' ? input.substr(1, input.size() - 2) : input;
    if (name.empty()) {
        Warning("*INCLUDE with no INPUT= " + kDash + " ignored");
        return;
    }
    if (path.empty()) {
        Warning("*INCLUDE, INPUT=" + name + " is not followed: the text read has no folder");
        return;
    }
    if (depth + 1 > kMaxIncludeDepth) {
        Warning("*INCLUDE, INPUT=" + name + " nests deeper than " + Str(kMaxIncludeDepth) + " files " + kDash +
                " skipped");
        return;
    }
    std::filesystem::path file(name);
    if (file.is_relative()) file = std::filesystem::path(path).parent_path() / file;
    std::error_code code;
    const std::string canonical = std::filesystem::weakly_canonical(file, code).string();
    if (includeChain_.count(canonical)) {
        Warning("*INCLUDE, INPUT=" + name + " includes itself again " + kDash + " skipped");
        return;
    }
    std::string text, refusal;
    if (!import_text::ReadRegularFile(file.string(), kMaxIncludeBytes, text, refusal)) {
        if (refusal == "cannot be opened")
            Error("Could not open file: " + file.string());
        else
            Error("*INCLUDE, INPUT=" + name + ": " + file.string() + " " + refusal + " " + kDash + " not read");
        return;
    }
    includeChain_.insert(canonical);
    // The including file's keyword state does not run into the included one.
    keyword_.clear();
    Walk(text, file.string(), depth + 1);
    includeChain_.erase(canonical);
}

void Reader::DataLine(Fields& f, std::string_view text, const Lines& lines, std::size_t& q) {
    const std::string& k = keyword_;
    if (k == "NODE") {
        if (switches_.readNodes) NodeLine(f);
    } else if (k == "ELEMENT") {
        if (switches_.readElements && !elementUnsupported_ && elementKind_ != 0) ElementLine(f, text, lines, q);
    } else if (k == "NSET" || k == "ELSET") {
        if (switches_.readSets && !setName_.empty()) SetLine(f);
    } else if (k == "ELASTIC" || k == "DENSITY") {
        if (switches_.readMaterials && !material_.empty()) MaterialDataLine(f);
    } else if (k == "SHELL SECTION" || k == "BEAM SECTION" || k == "BEAM GENERAL SECTION" || k == "CENTROID") {
        if (switches_.readProperties) SectionDataLine(f);
    } else if (k == "ORIENTATION") {
        if (!orientation_.empty()) orientations_[orientation_].lines.push_back(f);
    } else if (k == "DISTRIBUTION") {
        if (!distribution_.empty()) DistributionLine(f);
    } else if (k == "SURFACE") {
        if (switches_.readSets && !surface_.empty() && !f[0].empty()) SurfaceLine(f);
    } else if (k == "KINEMATIC" || k == "KINEMATIC COUPLING" || k == "MPC") {
        if (switches_.readMpcs) CouplingLine(f);
    } else if (k == "DLOAD") {
        if (switches_.readGravity) DloadLine(f);
    }
}

void Reader::NodeLine(const Fields& f) {
    // Coordinates left out are 0, as Abaqus and CalculiX read them: a node
    // line of a plane model (id, x, y), or one that omits a zero z, is a node.
    if (f.size() < 2) {
        Warning("*NODE data line has no coordinates (id, x, y, z) " + kDash + " skipped");
        return;
    }
    const std::int32_t id = IdOf(f[0]);
    if (id <= 0) {
        Warning("*NODE data line has invalid node id: " + f[0]);
        return;
    }
    model_.nodes.push_back({id, RealOf(f[1]), f.size() > 2 ? RealOf(f[2]) : 0.0, f.size() > 3 ? RealOf(f[3]) : 0.0});
    if (switches_.readSets) {
        const std::string set = Param("NSET");
        if (!set.empty()) model_.vertexSets[NameOf(set)].push_back(id);
    }
}

void Reader::ElementLine(Fields& f, std::string_view text, const Lines& lines, std::size_t& q) {
    const std::size_t needed = static_cast<std::size_t>(elementNodes_) + 1;
    // A line that ends with a comma goes on in the next one, as long as the
    // element still lacks node IDs; a keyword or comment line never continues
    // an element.
    bool openEnd = f.size() > 1 && f.back().empty();
    while (!f.empty() && f.back().empty()) f.pop_back();
    while (openEnd && f.size() < needed && q + 1 < lines.size()) {
        const std::string_view next = text.substr(lines[q + 1].first, lines[q + 1].second);
        if (!next.empty() && next[0] == '*') break;
        ++q;
        if (Trim(next).empty()) continue;
        Fields more = SplitFields(next);
        openEnd = more.size() > 1 && more.back().empty();
        while (!more.empty() && more.back().empty()) more.pop_back();
        f.insert(f.end(), more.begin(), more.end());
    }
    if (f.size() < needed) {
        Warning("*ELEMENT data line has fewer than " + Str(elementNodes_) + " node ids " + kDash + " skipped");
        return;
    }
    const std::int32_t id = IdOf(f[0]);
    if (id <= 0) {
        Warning("*ELEMENT data line has invalid element id: " + f[0]);
        return;
    }
    std::vector<std::int32_t> nodes(static_cast<std::size_t>(elementNodes_));
    for (int i = 0; i < elementNodes_; ++i) {
        nodes[static_cast<std::size_t>(i)] = IdOf(f[static_cast<std::size_t>(i) + 1]);
        if (nodes[static_cast<std::size_t>(i)] < 1) {
            Warning("*ELEMENT data line (id " + Str(id) + ") has an invalid node id " + kDash + " skipped");
            return;
        }
    }
    using namespace AbaqusElementKind;
    std::map<std::string, FemIdSet>* sets = nullptr;
    switch (elementKind_) {
        case Line:
            model_.lineElements.push_back({id, nodes.front(), nodes.size() == 3 ? nodes[2] : nodes[1]});
            sets = &model_.lineSets;
            break;
        case Triangle:
        case Quadrilateral: {
            FemSurfaceElement e;
            e.id = id;
            e.type = elementKind_ == Triangle ? 3 : 4;
            for (int i = 0; i < e.type; ++i) e.nodes[i] = nodes[static_cast<std::size_t>(i)];
            model_.surfaceElements.push_back(e);
            sets = &model_.surfaceSets;
            break;
        }
        default: {
            FemVolumeElement e;
            e.id = id;
            e.type = elementKind_ == Tetrahedron ? 4 : elementKind_ == Wedge ? 6 : 8;
            for (int i = 0; i < e.type; ++i) e.nodes[i] = nodes[static_cast<std::size_t>(i)];
            model_.volumeElements.push_back(e);
            sets = &model_.volumeSets;
            break;
        }
    }
    if (switches_.readSets && !elementSet_.empty()) (*sets)[elementSet_].push_back(id);
}

void Reader::SetLine(const Fields& f) {
    const std::string keyword = setIsElset_ ? "ELSET" : "NSET";
    std::vector<std::int32_t>& target = setIsElset_ ? elsets_[setName_] : model_.vertexSets[setName_];
    if (setGenerate_) {
        // Every data line of a GENERATE block is a range of its own.
        if (f.size() < 2) {
            Warning("*" + keyword + ", GENERATE data line needs at least start,end " + kDash + " skipped");
            return;
        }
        // Bounds are IDs (1 to the int32 limit) and the step goes upwards: a
        // range that asks for anything else is refused, never walked.
        const long long start = IntOf(f[0]), end = IntOf(f[1]);
        const long long step = f.size() > 2 && !f[2].empty() ? IntOf(f[2]) : 1;
        const long long top = std::numeric_limits<std::int32_t>::max();
        if (!IsInteger(f[0]) || !IsInteger(f[1]) || start < 1 || end < 1 || start > top || end > top) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] +
                    " does not run between IDs 1 and " + Str(top) + " " + kDash + " skipped");
            return;
        }
        if ((f.size() > 2 && !f[2].empty() && !IsInteger(f[2])) || step < 1 || end < start) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] +
                    (f.size() > 2 ? ", " + f[2] : std::string()) + " does not run from start up to end with a " +
                    "positive step " + kDash + " skipped");
            return;
        }
        if ((end - start) / step + 1 > kMaxGeneratedMembers) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] + " gives more than " +
                    Str(kMaxGeneratedMembers) + " members " + kDash + " skipped");
            return;
        }
        // Counted, so that no step can carry the walk past the int32 range.
        const long long count = (end - start) / step + 1;
        for (long long i = 0; i < count; ++i) target.push_back(static_cast<std::int32_t>(start + i * step));
        return;
    }
    for (const std::string& field : f) {
        if (field.empty()) continue;
        if (IsInteger(field)) {
            const std::int32_t v = IdOf(field);
            if (v != 0) target.push_back(v);
            continue;
        }
        const std::string name = NameOf(field);
        std::size_t added = 0;
        auto append = [&](const std::map<std::string, FemIdSet>& sets) {
            const auto it = sets.find(name);
            if (it == sets.end()) return;
            // The set may be the target itself: copy first.
            const FemIdSet members = it->second;
            target.insert(target.end(), members.begin(), members.end());
            added += members.size();
        };
        if (setIsElset_) {
            append(elsets_);
            append(model_.lineSets);
            append(model_.surfaceSets);
            append(model_.volumeSets);
        } else {
            append(model_.vertexSets);
        }
        if (added == 0)
            Warning("*" + keyword + " " + setName_ + " references unknown or empty set '" + name + "' " + kDash +
                    " skipped");
    }
}

void Reader::MaterialDataLine(const Fields& f) {
    if (keyword_ == "ELASTIC") {
        const auto it = elastic_.find(material_);
        if (elasticUnsupported_ || it == elastic_.end()) return;
        std::vector<double> values;
        const std::size_t count = (!f.empty() && f.back().empty()) ? f.size() - 1 : f.size();
        for (std::size_t i = 0; i < count; ++i) values.push_back(RealOf(f[i]));
        it->second.lines.push_back(std::move(values));
        return;
    }
    // *DENSITY: the first data line, as *ELASTIC takes its first line.
    const auto material = model_.materials.find(material_);
    if (material == model_.materials.end()) return;
    int& seen = densityLines_[material_];
    if (seen++ == 0) {
        material->second.density = RealOf(f[0]);
    } else if (seen == 2) {
        Warning("Material " + material_ +
                ": *DENSITY depends on temperature or field variables, the value of the first data line is used");
    }
}

void Reader::SectionDataLine(const Fields& f) {
    if (keyword_ == "SHELL SECTION") {
        if (sectionSet_.empty() || shellLineRead_) return;
        shellLineRead_ = true;
        model_.shellProperties["SHELLSECTION_" + sectionSet_] = FemShellProperty{sectionMaterial_, RealOf(f[0])};
        return;
    }
    if (beamSection_ < 0) return;
    BeamSectionEntry& entry = beamSections_[static_cast<std::size_t>(beamSection_)];
    if (keyword_ == "CENTROID") {
        if (f.size() >= 2) {
            entry.centroid = {RealOf(f[0]), RealOf(f[1])};
            entry.centroidGiven = true;
        }
        return;
    }
    std::vector<double> values;
    for (const std::string& field : f) values.push_back(RealOf(field));
    entry.lines.push_back(std::move(values));
}

void Reader::DistributionLine(const Fields& f) {
    Distribution& d = distributions_[distribution_];
    std::array<double, 6> values{};
    for (std::size_t i = 1; i < f.size() && i <= 6; ++i) values[i - 1] = RealOf(f[i]);
    if (f[0].empty()) {
        d.hasDefault = true;
        d.defaults = values;
    } else if (IsInteger(f[0])) {
        d.values[static_cast<std::int32_t>(std::clamp<long long>(IntOf(f[0]), std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()))] = values;
    } else if (d.label.empty()) {
        d.label = f[0];
    }
}

void Reader::SurfaceLine(const Fields& f) {
    if (surfaceIsNode_)
        nodeSurfaces_[surface_].push_back(NameOf(f[0]));
    else
        elementSurfaces_[surface_].emplace_back(NameOf(f[0]), f.size() > 1 ? Upper(f[1]) : std::string());
}

void Reader::CouplingLine(const Fields& f) {
    if (keyword_ == "KINEMATIC") {
        if (coupling_ < 0) return;
        Coupling& c = couplings_[static_cast<std::size_t>(coupling_)];
        c.largestDof = static_cast<int>(std::max<long long>({c.largestDof, IntOf(f[0]), f.size() > 1 ? IntOf(f[1]) : 0}));
        c.dofsGiven = true;
    } else if (keyword_ == "KINEMATIC COUPLING") {
        if (couplings_.empty() || f[0].empty()) return;
        Coupling& c = couplings_.back();
        c.nodeLabels.push_back(NameOf(f[0]));
        for (std::size_t i = 1; i < f.size() && i <= 2; ++i)
            c.largestDof = static_cast<int>(std::max<long long>(c.largestDof, IntOf(f[i])));
        if (f.size() > 1) c.dofsGiven = true;
    } else if (keyword_ == "MPC") {
        if (f.size() < 3) return;
        const std::string type = Upper(f[0]);
        if (type != "BEAM" && type != "PIN") {
            if (!mpcWarned_)
                Warning("*MPC of type " + type + " is not supported (only BEAM and PIN are read) " + kDash + " skipped");
            mpcWarned_ = true;
            return;
        }
        Coupling c;
        c.type = CouplingType::Kinematic;
        c.reference = NameOf(f[2]);
        c.nodeLabels.push_back(NameOf(f[1]));
        c.dofsGiven = true;
        c.largestDof = type == "BEAM" ? 6 : 3;
        couplings_.push_back(std::move(c));
    }
}

void Reader::DloadLine(const Fields& f) {
    if (f.size() < 2 || Upper(f[1]) != "GRAV") return;
    if (f.size() < 4) {
        Warning("*DLOAD GRAV data line needs the magnitude and the direction " + kDash + " skipped");
        return;
    }
    const double g = RealOf(f[2]);
    const Vec3 direction{RealOf(f[3]), f.size() > 4 ? RealOf(f[4]) : 0.0, f.size() > 5 ? RealOf(f[5]) : 0.0};
    const double length = Norm(direction);
    if (length == 0.0) {
        Warning("*DLOAD GRAV data line has no direction (all its components are zero) " + kDash + " skipped");
        return;
    }
    gravity_.push_back({loadCase_.empty() ? stepName_ : loadCase_, NameOf(f[0]), Scale(direction, g / length)});
}

// ---- Finishing: materials -----------------------------------------------------------

void Reader::FinishMaterials() {
    for (const auto& [name, elastic] : elastic_) {
        const auto it = model_.materials.find(name);
        if (it == model_.materials.end()) continue;
        MaterialDef& m = it->second;
        const bool twoLines = elastic.type == "ENGINEERING CONSTANTS" || elastic.type == "ORTHOTROPIC";
        const std::size_t perTemperature = twoLines ? 2 : 1;
        const std::size_t needed = elastic.type == "ISOTROPIC" ? 2 : elastic.type == "LAMINA" ? 6 : 9;
        std::vector<double> v;
        for (std::size_t i = 0; i < std::min(perTemperature, elastic.lines.size()); ++i)
            v.insert(v.end(), elastic.lines[i].begin(), elastic.lines[i].end());
        if (elastic.lines.size() > perTemperature)
            Warning("Material " + name + ": *ELASTIC depends on temperature or field variables, the values of the first data " +
                    (twoLines ? "lines" : "line") + " are used");
        v.resize(std::max(v.size(), needed), 0.0);
        if (elastic.type == "ISOTROPIC") {
            m.youngsModulus = v[0];
            m.poissonsRatio = v[1];
            continue;
        }
        double c[9];
        if (elastic.type == "ENGINEERING CONSTANTS") {
            std::copy(v.begin(), v.begin() + 9, c);
        } else if (elastic.type == "LAMINA") {
            double e1 = v[0], e2 = v[1], nu12 = v[2], g12 = v[3], g13 = v[4], g23 = v[5];
            if (!(g13 > 0.0) || !(g23 > 0.0)) {
                Warning("Material " + name +
                        ": *ELASTIC, TYPE=LAMINA gives no transverse shear moduli G13, G23: G12 is used for them");
                if (!(g13 > 0.0)) g13 = g12;
                if (!(g23 > 0.0)) g23 = g12;
            }
            const double nu23 = g23 > 0.0 ? std::clamp(e2 / (2.0 * g23) - 1.0, 0.0, 0.49) : nu12;
            const double values[9] = {e1, e2, e2, nu12, nu12, nu23, g12, g13, g23};
            std::copy(values, values + 9, c);
        } else {  // ORTHOTROPIC
            const double d[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
            double engineering[6];
            if (!EngineeringConstantsFromStiffness(d, engineering)) {
                Error("Material " + name + ": *ELASTIC, TYPE=ORTHOTROPIC: its stiffness matrix is singular");
                continue;
            }
            std::copy(engineering, engineering + 6, c);
            c[6] = v[6];
            c[7] = v[7];
            c[8] = v[8];
        }
        if (!IsOrthotropicMaterialStable(c)) {
            Error("Material " + name + ": *ELASTIC, TYPE=" + elastic.type +
                  ": the constants give no stable material (moduli must be positive, the stiffness positive definite)");
            continue;
        }
        m.orthotropic = true;
        std::copy(c, c + 9, m.orthotropicConstants);
        m.youngsModulus = c[0];
        m.poissonsRatio = c[3];
    }
    // A material without elastic constants has no stiffness: say so rather
    // than import a modulus of 0 silently.
    for (const std::string& name : materialsMade_)
        if (!elastic_.count(name))
            Warning("Material " + name + " has no *ELASTIC constants: its Young's modulus is 0");
    for (const auto& [property, material] : model_.solidProperties) {
        const auto it = elastic_.find(material);
        if (it != elastic_.end() && it->second.type == "LAMINA")
            Warning("*SOLID SECTION of ELSET " + property.substr(property.find('_') + 1) + ": material " + material +
                    " is a LAMINA (plane stress): E3 = E2, nu13 = nu12 and nu23 from E2 and G23 are assumed");
    }
}

// ---- Finishing: element sets ---------------------------------------------------------

void Reader::FinishElementSets() {
    if (elsets_.empty()) return;
    std::unordered_set<std::int32_t> lines, surfaces, volumes;
    for (const FemLineElement& e : model_.lineElements) lines.insert(e.id);
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaces.insert(e.id);
    for (const FemVolumeElement& e : model_.volumeElements) volumes.insert(e.id);
    for (const auto& [name, members] : elsets_) {
        FemIdSet& l = model_.lineSets[name];
        FemIdSet& s = model_.surfaceSets[name];
        FemIdSet& v = model_.volumeSets[name];
        for (const std::int32_t id : members) {
            if (lines.count(id))
                l.push_back(id);
            else if (surfaces.count(id))
                s.push_back(id);
            else if (volumes.count(id))
                v.push_back(id);
        }
        if (l.empty()) model_.lineSets.erase(name);
        if (s.empty()) model_.surfaceSets.erase(name);
        if (v.empty()) model_.volumeSets.erase(name);
    }
}

// ---- Finishing: orientations and section structures ----------------------------------

bool Reader::AxesOf(const Orientation& o, const double* coordinates, Vec3 axes[3], int& rotationAxis,
                    std::string& failure) const {
    if (o.system != "RECTANGULAR" && o.system != "Z RECTANGULAR") {
        failure = "SYSTEM=" + o.system + " is not supported (only RECTANGULAR and Z RECTANGULAR)";
        return false;
    }
    if (o.definition != "COORDINATES" && o.definition != "NODES") {
        failure = "DEFINITION=" + o.definition + " is not supported (only COORDINATES and NODES)";
        return false;
    }
    Vec3 a{}, b{}, c{};
    if (coordinates) {
        a = {coordinates[0], coordinates[1], coordinates[2]};
        b = {coordinates[3], coordinates[4], coordinates[5]};
    } else if (o.definition == "NODES") {
        const std::vector<std::string> none;
        const std::vector<std::string>& line = o.lines.empty() ? none : o.lines[0];
        auto node = [&](std::size_t index, Vec3& point) {
            if (index >= line.size() || !IsInteger(line[index])) return false;
            const std::int32_t id = IdOf(line[index]);
            for (const FemNode& n : model_.nodes)
                if (n.id == id) {
                    point = {n.x, n.y, n.z};
                    return true;
                }
            return false;
        };
        if (!node(0, a)) {
            failure = "its point a is not a known node";
            return false;
        }
        if (!node(1, b)) {
            failure = "its point b is not a known node";
            return false;
        }
        if (line.size() > 2 && !line[2].empty() && !node(2, c)) {
            failure = "its point c is not a known node";
            return false;
        }
    } else {
        if (o.lines.empty() || o.lines[0].size() < 6) {
            failure = "its first data line has fewer than six coordinates";
            return false;
        }
        double values[9] = {};
        for (std::size_t i = 0; i < std::min<std::size_t>(9, o.lines[0].size()); ++i) {
            const std::string& field = o.lines[0][i];
            if (field.empty()) continue;
            if (!IsNumber(field)) {
                failure = "its points are not coordinates";
                return false;
            }
            values[i] = RealOf(field);
        }
        a = {values[0], values[1], values[2]};
        b = {values[3], values[4], values[5]};
        c = {values[6], values[7], values[8]};
    }
    const Vec3 u = Sub(a, c), w = Sub(b, c), n = Cross(u, w);
    const double lu = Norm(u);
    if (lu == 0.0 || Norm(n) <= 1e-9 * lu * lu) {
        failure = "its points a, b and c do not span a plane";
        return false;
    }
    if (o.system == "RECTANGULAR") {
        axes[0] = Scale(u, 1.0 / lu);
        axes[2] = Scale(n, 1.0 / Norm(n));
        axes[1] = Cross(axes[2], axes[0]);
    } else {
        axes[2] = Scale(u, 1.0 / lu);
        axes[1] = Scale(n, 1.0 / Norm(n));
        axes[0] = Cross(axes[1], axes[2]);
    }
    rotationAxis = 1;
    double angle = 0.0;
    if (o.lines.size() >= 2 && !o.lines[1].empty() && !o.lines[1][0].empty()) {
        rotationAxis = static_cast<int>(std::clamp<long long>(IntOf(o.lines[1][0]), -1000, 1000));
        if (o.lines[1].size() > 1 && !o.lines[1][1].empty()) angle = RealOf(o.lines[1][1]);
    }
    if (rotationAxis < 1 || rotationAxis > 3) {
        failure = "its axis of additional rotation is not 1, 2 or 3";
        return false;
    }
    if (angle != 0.0) {
        const double theta = angle * 3.141592653589793 / 180.0, cs = std::cos(theta), sn = std::sin(theta);
        const Vec3 k = axes[rotationAxis - 1];
        for (int i = 0; i < 3; ++i) {
            if (i == rotationAxis - 1) continue;
            const Vec3 v = axes[i], kv = Cross(k, v);
            const double kdv = Dot(k, v);
            for (int j = 0; j < 3; ++j) axes[i][j] = v[j] * cs + kv[j] * sn + k[j] * kdv * (1.0 - cs);
        }
    }
    return true;
}

std::map<std::int32_t, std::array<double, 6>> Reader::ResolveSectionOrientations(
    const std::string& property, const std::string& material, const std::vector<std::int32_t>& ids,
    const std::string& prefix, bool shell) {
    std::map<std::int32_t, std::array<double, 6>> result;
    const auto recorded = sectionOrientations_.find(property);
    if (recorded == sectionOrientations_.end()) return result;
    const auto m = model_.materials.find(material);
    if (m == model_.materials.end() || !m->second.orthotropic) return result;
    const std::string& name = recorded->second;
    const auto o = orientations_.find(name);
    if (o == orientations_.end()) {
        Error(prefix + ": its orientation " + name + " is not defined");
        return result;
    }
    auto six = [&](const Vec3 axes[3], int rotationAxis) {
        std::array<double, 6> out{};
        if (shell) {
            const Vec3& d = axes[rotationAxis % 3];
            out = {d[0], d[1], d[2], 0.0, 0.0, 0.0};
        } else {
            out = {axes[0][0], axes[0][1], axes[0][2], axes[1][0], axes[1][1], axes[1][2]};
        }
        return out;
    };
    const Orientation& orientation = o->second;
    std::string reason;
    if (orientation.definition == "COORDINATES" && !orientation.lines.empty() && !orientation.lines[0].empty() &&
        !orientation.lines[0][0].empty() && !IsNumber(orientation.lines[0][0])) {
        const std::string d = NameOf(orientation.lines[0][0]);
        const auto dist = distributions_.find(d);
        if (dist == distributions_.end()) {
            reason = "its distribution " + d + " is not defined";
        } else if (dist->second.location != "ELEMENT") {
            reason = "its distribution " + d + " has LOCATION=" + dist->second.location + " (only ELEMENT is read)";
        } else if (!dist->second.label.empty()) {
            reason = "its distribution " + d + " names " + dist->second.label + " (only element numbers are read)";
        } else {
            for (const std::int32_t id : ids) {
                const auto values = dist->second.values.find(id);
                const std::array<double, 6>* coordinates = nullptr;
                if (values != dist->second.values.end())
                    coordinates = &values->second;
                else if (dist->second.hasDefault)
                    coordinates = &dist->second.defaults;
                if (!coordinates) {
                    reason = "its distribution " + d + " has no values for element " + Str(id) + " and no default";
                    break;
                }
                Vec3 axes[3];
                int rotationAxis = 1;
                std::string failure;
                if (!AxesOf(orientation, coordinates->data(), axes, rotationAxis, failure)) {
                    reason = "element " + Str(id) + ": " + failure;
                    break;
                }
                result[id] = six(axes, rotationAxis);
            }
        }
        if (!reason.empty()) {
            Error(prefix + ": its orientation " + name + " cannot be read: " + reason);
            return {};
        }
        return result;
    }
    Vec3 axes[3];
    int rotationAxis = 1;
    if (!AxesOf(orientation, nullptr, axes, rotationAxis, reason)) {
        Error(prefix + ": its orientation " + name + " cannot be read: " + reason);
        return {};
    }
    result[0] = six(axes, rotationAxis);
    return result;
}

struct AxisGroup {
    std::array<double, 6> axes;
    std::vector<std::int32_t> ids;
};

std::vector<AxisGroup> GroupElementsByMaterialAxes(const std::map<std::int32_t, std::array<double, 6>>& byElement,
                                                   bool shell) {
    std::map<std::array<long long, 6>, AxisGroup> groups;
    for (auto [id, axes] : byElement) {
        if (shell) {
            for (int i = 0; i < 3; ++i)
                if (std::fabs(axes[static_cast<std::size_t>(i)]) >= 1e-6) {
                    if (axes[static_cast<std::size_t>(i)] < 0.0)
                        for (int j = 0; j < 3; ++j) axes[static_cast<std::size_t>(j)] = -axes[static_cast<std::size_t>(j)];
                    break;
                }
        }
        std::array<long long, 6> key{};
        for (std::size_t i = 0; i < 6; ++i) key[i] = std::llround(axes[i] * 10000.0);
        auto [it, inserted] = groups.try_emplace(key, AxisGroup{axes, {}});
        it->second.ids.push_back(id);
    }
    std::vector<AxisGroup> out;
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

void Reader::FinishSectionStructures() {
    for (const bool shell : {true, false}) {
        std::vector<std::pair<std::string, std::string>> properties;  // (property, material)
        if (shell)
            for (const auto& [name, p] : model_.shellProperties) properties.emplace_back(name, p.material);
        else
            for (const auto& [name, material] : model_.solidProperties) properties.emplace_back(name, material);
        for (const auto& entry : properties) {
            // Named copies: the lambda below captures them.
            const std::string& property = entry.first;
            const std::string& material = entry.second;
            const std::string set = property.substr(13);  // after "SHELLSECTION_" or "SOLIDSECTION_"
            std::map<std::string, FemIdSet>& sets = shell ? model_.surfaceSets : model_.volumeSets;
            const auto members = sets.find(set);
            const std::vector<std::int32_t> ids = members == sets.end() ? std::vector<std::int32_t>() : members->second;
            const std::string prefix = (shell ? "*SHELL SECTION of ELSET " : "*SOLID SECTION of ELSET ") + set;
            const std::vector<AxisGroup> groups =
                GroupElementsByMaterialAxes(ResolveSectionOrientations(property, material, ids, prefix, shell), shell);
            auto store = [&](const std::string& name, const std::string& setName, const AxisGroup* group) {
                if (shell) {
                    FemShellStructure s;
                    s.name = name;
                    s.property = property;
                    s.surfaceSet = setName;
                    if (group)
                        for (int i = 0; i < 3; ++i) s.referenceDirection[i] = group->axes[static_cast<std::size_t>(i)];
                    model_.shellStructures.push_back(std::move(s));
                } else {
                    FemSolidStructure s;
                    s.name = name;
                    s.property = property;
                    s.volumeSet = setName;
                    if (group)
                        for (int i = 0; i < 3; ++i) {
                            s.axis1[i] = group->axes[static_cast<std::size_t>(i)];
                            s.inPlane12[i] = group->axes[static_cast<std::size_t>(i) + 3];
                        }
                    model_.solidStructures.push_back(std::move(s));
                }
            };
            if (groups.size() <= 1) {
                store("STRUCT_" + set, set, groups.empty() ? nullptr : &groups[0]);
                continue;
            }
            for (std::size_t i = 0; i < groups.size(); ++i) {
                const std::string part = set + "_ORIENT" + Str(static_cast<long long>(i + 1));
                store("STRUCT_" + part, part, &groups[i]);
                sets[part] = groups[i].ids;
            }
            Warning(prefix + ": its elements have " + Str(static_cast<long long>(groups.size())) +
                    " different material axes (a distribution): split into as many " +
                    (shell ? "shell" : "solid") + " structures, each on a set of its own");
        }
    }
}

// ---- Finishing: beam sections ----------------------------------------------------------

void Reader::FinishBeamSections() {
    std::unordered_map<std::int32_t, Vec3> positions;
    for (const FemNode& n : model_.nodes) positions.emplace(n.id, Vec3{n.x, n.y, n.z});
    std::unordered_map<std::int32_t, const FemLineElement*> lineById;
    for (const FemLineElement& e : model_.lineElements) lineById.emplace(e.id, &e);

    std::map<std::string, NamedSectionOutline> properties;
    std::vector<ImportedBeamStructure> structures;
    BeamGroupingTarget target{properties, model_.lineSets, structures};
    std::size_t placed = 0;
    for (const BeamSectionEntry& s : beamSections_) {
        auto d = [&](std::size_t r, std::size_t c) {
            return r < s.lines.size() && c < s.lines[r].size() ? s.lines[r][c] : 0.0;
        };
        const std::string p = std::string("*BEAM ") + (s.general ? "GENERAL " : "") + "SECTION of ELSET " + s.set;
        const auto members = model_.lineSets.find(s.set);
        if (members == model_.lineSets.end() || members->second.empty()) {
            Warning(p + " has no beam elements " + kDash + " skipped");
            continue;
        }
        std::string material = s.material;
        std::array<double, 2> offset{0.0, 0.0};
        std::vector<double> outline;
        // A general section given by its constants, or (any other SECTION=)
        // by the dimensions of a standard shape; both carry E and G.
        const bool byConstants = s.general && s.section == "GENERAL";
        if (byConstants) {
            outline = EquivalentSectionFromProperties(d(0, 0), d(0, 1), d(0, 3), p, messages_.warnings);
            if (d(0, 2) != 0.0) Warning(p + ": its product of inertia (I12) is not kept");
            if (s.centroidGiven) offset = s.centroid;
        } else if (s.section == "RECT") {
            outline = BuildStandardSectionOutline(SectionShape::Rectangle, d(0, 0), d(0, 1), 0.0, 0.0);
        } else if (s.section == "CIRC") {
            outline = BuildStandardSectionOutline(SectionShape::Circle, 2.0 * d(0, 0), 0.0, 0.0, 0.0);
        } else if (s.section == "PIPE") {
            outline = BuildStandardSectionOutline(SectionShape::Tube, 2.0 * d(0, 0), 0.0, d(0, 1), 0.0);
        } else if (s.section == "BOX") {
            outline = BuildStandardSectionOutline(SectionShape::Box, d(0, 0), d(0, 1), (d(0, 2) + d(0, 4)) / 2.0,
                                                  (d(0, 3) + d(0, 5)) / 2.0);
        } else if (s.section == "I") {
            const double l = d(0, 0), h = d(0, 1), b1 = d(0, 2), b2 = d(0, 3), t1 = d(0, 4), t2 = d(0, 5),
                         t3 = d(0, 6);
            if (h > 0 && b1 > t3 && b2 > t3 && t1 > 0 && t2 > 0 && t3 > 0 && h > t1 + t2) {
                const double pts[13][2] = {{-b1 / 2, 0},      {b1 / 2, 0},      {b1 / 2, t1},      {t3 / 2, t1},
                                           {t3 / 2, h - t2},  {b2 / 2, h - t2}, {b2 / 2, h},       {-b2 / 2, h},
                                           {-b2 / 2, h - t2}, {-t3 / 2, h - t2}, {-t3 / 2, t1},    {-b1 / 2, t1},
                                           {-b1 / 2, 0}};
                for (const auto& pt : pts) {
                    outline.push_back(pt[0]);
                    outline.push_back(pt[1] - l);
                }
                BeamSectionProperties props{};
                if (ComputeSectionProperties(outline, props)) {
                    offset = {props.centroid[0], props.centroid[1]};
                    MoveSectionToCentroid(outline);
                } else {
                    outline.clear();
                }
            }
        } else if (s.section == "L") {
            outline = BuildStandardSectionOutline(SectionShape::Angle, d(0, 0), d(0, 1), d(0, 3), d(0, 2));
            Warning(p + " (L): the section is placed around its centroid, please check its position and which way it "
                        "opens");
        } else {
            Warning(p + " has unsupported SECTION=" + s.section +
                    " (supported: RECT, CIRC, PIPE, BOX, I, L and *BEAM GENERAL SECTION) " + kDash + " skipped");
            continue;
        }
        if (outline.empty()) {
            Warning(p + " has dimensions that give no valid section " + kDash + " skipped");
            continue;
        }
        if (s.general) {
            // The material line: line 2, or line 1 of a constants section
            // written without its direction line.
            const std::size_t line = (byConstants && s.lines.size() == 2 && s.lines[1].size() < 3) ? 1 : 2;
            const double e = d(line, 0), g = d(line, 1);
            if (e > 0.0) {
                material = "BEAMSECTION_" + s.set;
                if (switches_.readMaterials) {
                    MaterialDef m;
                    m.name = material;
                    m.youngsModulus = e;
                    m.poissonsRatio = g > 0.0 ? std::clamp(e / (2.0 * g) - 1.0, 0.0, 0.499) : 0.3;
                    m.density = s.density;
                    model_.materials[material] = m;
                }
            }
        }
        if (switches_.readMaterials && (material.empty() || !model_.materials.count(material))) {
            Warning(p + " has no known material " + kDash + " skipped");
            continue;
        }
        Vec3 n1{0.0, 0.0, -1.0};
        if (s.lines.size() >= 2 && s.lines[1].size() >= 3 && (d(1, 0) != 0.0 || d(1, 1) != 0.0 || d(1, 2) != 0.0))
            n1 = {d(1, 0), d(1, 1), d(1, 2)};
        std::vector<ImportedBeamElement> placements;
        for (const std::int32_t id : members->second) {
            const auto e = lineById.find(id);
            if (e == lineById.end()) continue;
            const auto a = positions.find(e->second->node1), b = positions.find(e->second->node2);
            if (a == positions.end() || b == positions.end()) continue;
            const Vec3 t = Sub(b->second, a->second);
            ImportedBeamElement placement;
            placement.id = id;
            placement.direction = ChooseBeamOrientationVector(t, Cross(t, n1));
            placement.offset = offset;
            placements.push_back(placement);
        }
        if (placements.empty()) continue;
        GroupBeamOffsetsAndOrientations(target, "BEAMSECTION_" + s.set, NamedSectionOutline{material, outline}, s.set,
                                        placements, messages_.warnings);
        ++placed;
    }
    for (auto& [name, section] : properties)
        model_.beamProperties[name] = FemBeamProperty{section.materialName, std::move(section.outline)};
    for (const ImportedBeamStructure& s : structures) {
        FemBeamStructure b;
        b.property = s.propertyName;
        b.lineSet = s.elementSetName;
        const double l = Norm(s.yDirection);
        for (int k = 0; k < 3; ++k) b.yDirection[k] = l > 0.0 ? s.yDirection[static_cast<std::size_t>(k)] / l : 0.0;
        model_.beamStructures.push_back(std::move(b));
    }
    if (structures.size() > placed)
        Warning("Beam elements of one section have different orientations: " + Str(static_cast<long long>(placed)) +
                " beam sections were split into " + Str(static_cast<long long>(structures.size())) +
                " beam structures, each with one up vector");
}

// ---- Finishing: surfaces, couplings, gravity -------------------------------------------

void Reader::FinishSurfaces() {
    std::unordered_map<std::int32_t, int> volumeCorners;
    for (const FemVolumeElement& e : model_.volumeElements) volumeCorners.emplace(e.id, e.type);
    std::unordered_set<std::int32_t> surfaceIds;
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaceIds.insert(e.id);

    for (const auto& [surface, pairs] : elementSurfaces_) {
        FemFaceSet faces;
        long long skipped = 0;
        for (const auto& [label, face] : pairs) {
            std::vector<std::int32_t> elements;
            if (IsInteger(label)) {
                elements.push_back(IdOf(label));
            } else {
                for (const auto* sets : {&model_.lineSets, &model_.surfaceSets, &model_.volumeSets}) {
                    const auto it = sets->find(label);
                    if (it != sets->end()) elements.insert(elements.end(), it->second.begin(), it->second.end());
                }
            }
            if (elements.empty()) {
                Warning("*SURFACE " + surface + " references unknown or empty element set '" + label + "' " + kDash +
                        " skipped");
                continue;
            }
            for (const std::int32_t id : elements) {
                const auto volume = volumeCorners.find(id);
                if (volume != volumeCorners.end()) {
                    const int faceCount = volume->second == 8 ? 6 : volume->second == 6 ? 5 : 4;
                    if (face.size() == 2 && face[0] == 'S' && face[1] >= '1' && face[1] <= '0' + faceCount) {
                        faces.emplace_back(id, face[1] - '0');
                        continue;
                    }
                } else if (surfaceIds.count(id)) {
                    if (face == "SPOS") {
                        faces.emplace_back(id, 1);
                        continue;
                    }
                    if (face == "SNEG") {
                        faces.emplace_back(id, 2);
                        continue;
                    }
                }
                ++skipped;
            }
        }
        if (skipped > 0)
            Warning("*SURFACE " + surface + ": " + Str(skipped) +
                    " element faces skipped (unsupported or missing face label, or element not read)");
        if (!faces.empty()) model_.faceSets[surface] = std::move(faces);
    }

    for (const auto& [surface, labels] : nodeSurfaces_) {
        std::vector<std::int32_t> ids;
        for (const std::string& label : labels) {
            bool resolved = false;
            const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
            if (!resolved) {
                Warning("*SURFACE " + surface + " references unknown node set '" + label + "' " + kDash + " skipped");
                continue;
            }
            ids.insert(ids.end(), nodes.begin(), nodes.end());
        }
        if (ids.empty()) continue;
        const std::string name = model_.vertexSets.count(surface) ? surface + ".SURFACE" : surface;
        model_.vertexSets[name] = std::move(ids);
    }
}

std::vector<std::int32_t> Reader::ResolveNodeLabel(const std::string& label, bool& resolved) const {
    resolved = true;
    if (IsInteger(label)) return {static_cast<std::int32_t>(std::clamp<long long>(IntOf(label), 0, std::numeric_limits<std::int32_t>::max()))};
    const auto it = model_.vertexSets.find(label);
    if (it != model_.vertexSets.end()) return it->second;
    resolved = false;
    return {};
}

void Reader::FinishCouplings() {
    std::unordered_map<std::int32_t, const FemVolumeElement*> volumes;
    for (const FemVolumeElement& e : model_.volumeElements) volumes.emplace(e.id, &e);
    std::unordered_map<std::int32_t, const FemSurfaceElement*> surfaces;
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaces.emplace(e.id, &e);

    long long unnamed = 0;
    for (const Coupling& c : couplings_) {
        const std::string name = c.name.empty() ? "COUPLING_" + Str(++unnamed) : c.name;
        if (c.type == CouplingType::None) {
            Warning("*COUPLING " + name + " has neither *KINEMATIC nor *DISTRIBUTING " + kDash + " skipped");
            continue;
        }
        FemMpc mpc;
        mpc.name = name;
        mpc.average = c.type == CouplingType::Distributing;
        mpc.tieRotations = !(c.dofsGiven && c.largestDof <= 3);
        bool resolved = false;
        const std::vector<std::int32_t> reference = ResolveNodeLabel(c.reference, resolved);
        if (!resolved || reference.empty() || c.reference.empty()) {
            Warning("Coupling " + name + " has no usable reference node '" + c.reference + "' " + kDash + " skipped");
            continue;
        }
        if (reference.size() > 1)
            Warning("Coupling " + name + ": reference node set '" + c.reference +
                    "' holds several nodes, the first one is used");
        mpc.masterNode = reference.front();
        if (!c.surface.empty()) {
            const auto nodeSurface = nodeSurfaces_.find(c.surface);
            if (nodeSurface != nodeSurfaces_.end()) {
                for (const std::string& label : nodeSurface->second) {
                    const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
                    mpc.slaveNodes.insert(mpc.slaveNodes.end(), nodes.begin(), nodes.end());
                }
                if (model_.vertexSets.count(c.surface + ".SURFACE"))
                    mpc.slaveSet = c.surface + ".SURFACE";
                else if (model_.vertexSets.count(c.surface))
                    mpc.slaveSet = c.surface;
            } else if (const auto faces = model_.faceSets.find(c.surface); faces != model_.faceSets.end()) {
                for (const auto& [id, face] : faces->second) {
                    if (const auto v = volumes.find(id); v != volumes.end()) {
                        const auto& table = VolumeFaces(v->second->type);
                        if (face >= 1 && face <= static_cast<int>(table.size()))
                            for (const int position : table[static_cast<std::size_t>(face - 1)])
                                mpc.slaveNodes.push_back(v->second->nodes[position - 1]);
                    } else if (const auto s = surfaces.find(id); s != surfaces.end()) {
                        for (int i = 0; i < s->second->type; ++i) mpc.slaveNodes.push_back(s->second->nodes[i]);
                    }
                }
            }
        }
        for (const std::string& label : c.nodeLabels) {
            const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
            if (!resolved) {
                Warning("Coupling " + name + " references unknown node set '" + label + "'");
                continue;
            }
            mpc.slaveNodes.insert(mpc.slaveNodes.end(), nodes.begin(), nodes.end());
        }
        std::sort(mpc.slaveNodes.begin(), mpc.slaveNodes.end());
        mpc.slaveNodes.erase(std::unique(mpc.slaveNodes.begin(), mpc.slaveNodes.end()), mpc.slaveNodes.end());
        if (mpc.slaveNodes.empty()) {
            Warning("Coupling " + name + " has no slave nodes (its surface or node sets were not found) " + kDash +
                    " skipped");
            continue;
        }
        model_.mpcs.push_back(std::move(mpc));
    }
}

void Reader::FinishGravity() {
    for (std::size_t i = 0; i < gravity_.size(); ++i) {
        const GravityEntry& entry = gravity_[i];
        bool earlier = false;
        for (std::size_t j = 0; j < i && !earlier; ++j) earlier = gravity_[j].vector == entry.vector;
        if (earlier) continue;
        const std::string base = entry.caseName.empty() ? "GRAV" : entry.caseName + "_GRAV";
        auto taken = [&](const std::string& name) {
            return std::any_of(model_.gravityLoads.begin(), model_.gravityLoads.end(),
                               [&](const FemGravity& g) { return g.name == name; });
        };
        std::string name = base;
        for (long long k = 2; taken(name); ++k) name = base + "_" + Str(k);
        std::vector<std::string> labels;
        for (std::size_t j = i; j < gravity_.size(); ++j)
            if (gravity_[j].vector == entry.vector && !gravity_[j].setLabel.empty() &&
                std::find(labels.begin(), labels.end(), gravity_[j].setLabel) == labels.end())
                labels.push_back(gravity_[j].setLabel);
        if (!labels.empty()) {
            std::string list;
            for (const std::string& label : labels) list += (list.empty() ? "'" : ", '") + label + "'";
            Warning("*DLOAD GRAV " + name + " is given for element set(s) " + list +
                    ": the gravity load is imported for the whole model");
        }
        model_.gravityLoads.push_back({name, entry.vector[0], entry.vector[1], entry.vector[2]});
    }
}

}  // namespace

int AbaqusElementTypeTable(const std::string& typeName, int& nodeCount) {
    for (const TypeRow& row : TypeRows())
        for (const char* prefix : row.prefixes)
            if (typeName.rfind(prefix, 0) == 0) {
                nodeCount = row.nodes;
                return row.kind;
            }
    nodeCount = 0;
    return AbaqusElementKind::Unsupported;
}

void ParseAbaqusText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                     const FemReadSwitches& switches, const ImportProgress& progress) {
    messages.errors.clear();
    messages.warnings.clear();
    model.Clear();
    if (text.empty()) {
        messages.errors.push_back("File is empty or could not be read: " + path);
        return;
    }
    Reader reader(messages, model, switches, progress);
    reader.Run(text, path);
}

void ParseAbaqusInput(ImportMessages& messages, const std::string& path, FemData& model,
                      const FemReadSwitches& switches, const ImportProgress& progress) {
    messages.errors.clear();
    messages.warnings.clear();
    model.Clear();
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        messages.errors.push_back("Could not open file: " + path);
        return;
    }
    std::string text;
    if (!import_text::ReadWholeFile(path, text) || text.empty()) {
        messages.errors.push_back("File is empty or could not be read: " + path);
        return;
    }
    ParseAbaqusText(messages, text, path, model, switches, progress);
}
