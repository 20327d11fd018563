// The input deck reader: keyword lines with comma-separated values, INCLUDE of
// further files, and the checks that make each line's values meaningful.
//
// Reading stops at the first error, which is written through the logger as
// "file F line N - " followed by the message (the file being the one where the
// line stands). Every number must be written completely and be finite: a typo
// such as "1.5x" or "abc" is an error at its line, never a silent 0 or a
// truncated value. An empty value reads as 0.
//
// INCLUDE names a file relative to the folder of the file that includes it
// (or an absolute path). A file that includes itself, directly or through
// others, is found by comparing the files' canonical paths; the same file
// included twice from different places is read twice, as written.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Program.h"
#include "outside/gaugeline.h"
#include "outside/logger.h"

namespace zeltosolver {

namespace fs = std::filesystem;

namespace {

// An error at the line being read; its text follows "file F line N - ".
struct DeckLineError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw DeckLineError{message}; }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The fields of one line: field 0 the keyword (in upper case), value i field i.
class Fields {
public:
    explicit Fields(std::vector<std::string> fields) : fields_(std::move(fields)) { fields_[0] = upper(fields_[0]); }

    const std::string& keyword() const { return fields_[0]; }
    // The number of values (fields after the keyword).
    int count() const { return static_cast<int>(fields_.size()) - 1; }
    int numFields() const { return static_cast<int>(fields_.size()); }
    bool has(int i) const { return i >= 1 && i <= count(); }
    const std::string& text(int i) const {
        static const std::string none;
        return has(i) ? fields_[static_cast<std::size_t>(i)] : none;
    }

    // Value i as a whole number (0 when empty or absent).
    int integer(int i) const {
        const std::string& t = text(i);
        if (blank(t)) return 0;
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (end == t.c_str() || !blank(end)) bad(i, "is not a whole number");
        if (errno == ERANGE || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            bad(i, "is out of range");
        return static_cast<int>(v);
    }

    // Value i as a real number (0 when empty or absent).
    float real(int i) const {
        const std::string& t = text(i);
        if (blank(t)) return 0.0f;
        errno = 0;
        char* end = nullptr;
        const float v = std::strtof(t.c_str(), &end);
        if (end == t.c_str() || !blank(end)) bad(i, "is not a number");
        if (!std::isfinite(v)) bad(i, "is not a finite number");
        return v;
    }

private:
    [[noreturn]] void bad(int i, const char* what) const {
        fail(keyword() + " value " + std::to_string(i) + " \"" + text(i) + "\" " + what);
    }

    std::vector<std::string> fields_;
};

// The path of an included file: relative names are taken from the folder of
// the including file. "." elements are dropped from the name shown.
fs::path includePath(const fs::path& includingFile, const std::string& name) {
    const fs::path given(name);
    const fs::path joined = given.is_absolute() ? given : includingFile.parent_path() / given;
    fs::path out;
    for (const fs::path& part : joined)
        if (part != ".") out /= part;
    return out;
}

// The canonical path of an existing file, or an empty path.
fs::path canonicalOf(const fs::path& path) {
    std::error_code ec;
    fs::path c = fs::canonical(path, ec);
    return ec ? fs::path() : c;
}

// The whole file as text and the span [first, end) of every line (a carriage
// return before a line feed stays in the line). False when the file cannot be read.
bool readFileLines(const fs::path& path, std::string& text, std::vector<std::pair<std::size_t, std::size_t>>& lines) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(start, text.size());
            break;
        }
        lines.emplace_back(start, end);
        start = end + 1;
    }
    return true;
}

// The file name of an INCLUDE line, if the line is one (its keyword is the
// text before the first comma, without blanks).
bool includeLine(const std::string& line, std::string& name) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    std::string keyword;
    for (std::size_t i = 0; i < comma; ++i)
        if (line[i] != ' ') keyword += line[i];
    if (upper(keyword) != "INCLUDE") return false;
    name = splitDeckLine(line)[1];
    return true;
}

class DeckReader {
public:
    explicit DeckReader(Program& program) : p_(program), m_(program.model) {}

    int readTopLevel(const std::string& fileName);

private:
    // Reads one file; 0, or the value the run ends with.
    int readFile(const fs::path& path, bool topLevel);
    void processLine(Fields& f, int lineNumber);

    void node(const Fields& f);
    void element(const Fields& f);
    void material(const Fields& f);
    void orthotropicMaterial(const Fields& f);
    void materialOrientation(const Fields& f);
    void elementMaterialOrientation(const Fields& f);
    void elementMaterialAngle(const Fields& f);
    void property(const Fields& f);
    void constraint(const Fields& f);
    void mpc(const Fields& f);
    void force(const Fields& f);
    void pressure(const Fields& f);
    void gravity(const Fields& f);
    void task(const Fields& f);
    void storageSystem(const Fields& f);
    void transientScheme(const Fields& f);
    void pressureDistributionType(const Fields& f);
    void pressureLoadStiffness(const Fields& f);
    void timeForce(const Fields& f);
    void results(const Fields& f);

    // Value 1 as the ID of a new entry of `index`: positive and not defined yet.
    int newId(const Fields& f, const std::map<int, int>& index, const char* notPositive, const char* duplicate) {
        const int id = f.integer(1);
        if (id <= 0) fail(notPositive);
        if (index.count(id)) fail(duplicate);
        return id;
    }
    void addMaterial(const DeckMaterial& mat) {
        m_.materialIndex[mat.id] = static_cast<int>(m_.materials.size());
        m_.materials.push_back(mat);
    }

    // A refused analysis option is an error at its line, in the solver's words.
    void option(ZELTO::ZELTO_ERROR code) {
        if (code != ZELTO::ERR_NONE) fail(p_.solver->getErrorDescription(code));
    }

    Program& p_;
    DeckModel& m_;
    std::vector<fs::path> chain_;  // canonical paths of the files being read, outermost first
};

int DeckReader::readTopLevel(const std::string& fileName) {
    const int result = readFile(fs::path(fileName), true);
    if (result != 0) return result;

    Logger& log = *p_.logger;
    if (m_.nodes.empty()) return log.errorWithMessage("No nodes found in input file");
    if (m_.elements.empty()) return log.errorWithMessage("No elements found in input file");
    if (m_.materials.empty()) return log.errorWithMessage("No materials found in input file");
    if (m_.properties.empty()) return log.errorWithMessage("No properties found in input file");
    if (p_.task == ZELTO::NONE) return log.errorWithMessage("No TASK type defined in input file");

    const std::size_t shown = std::min<std::size_t>(m_.deferredWarnings.size(), 10);
    if (m_.deferredWarnings.size() > 10)
        log.writeLogWarning("Limiting number of displayed warnings from " + std::to_string(m_.deferredWarnings.size()));
    for (std::size_t i = 0; i < shown; ++i) log.writeLogWarning(m_.deferredWarnings[i]);
    return 0;
}

int DeckReader::readFile(const fs::path& path, bool topLevel) {
    Logger& log = *p_.logger;
    const std::string name = path.string();
    const fs::path canonical = canonicalOf(path);
    if (!canonical.empty() && std::find(chain_.begin(), chain_.end(), canonical) != chain_.end())
        return log.errorWithMessage("Recursive include of " + name);

    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    if (!readFileLines(path, text, lines)) return log.errorWithMessage("Problem opening " + name);
    chain_.push_back(canonical);

    Gaugeline bar;
    std::string lastBar;
    auto drawBar = [&](const std::string& barText) {
        // The bar is drawn again only when it changes.
        if (barText != lastBar) log.writeLog(barText, false, "");
        lastBar = barText;
    };
    if (topLevel) drawBar(bar.initialize(static_cast<int>(lines.size())));

    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string line = text.substr(lines[index].first, lines[index].second - lines[index].first);
        const int lineNumber = static_cast<int>(index) + 1;
        auto lineError = [&](const std::string& message) {
            return log.errorWithMessage("file " + name + " line " + std::to_string(lineNumber) + " - " + message);
        };
        std::vector<std::string> fields = splitDeckLine(line);
        if (!fields.empty() && !fields[0].empty() && fields[0][0] != '#') {
            Fields f(std::move(fields));
            if (f.count() == 0) return lineError("No value given for parameter " + f.keyword());
            if (f.keyword() == "INCLUDE") {
                if (readFile(includePath(path, f.text(1)), false) != 0) return -1;
            } else {
                try {
                    processLine(f, lineNumber);
                } catch (const DeckLineError& e) {
                    return lineError(e.message);
                }
            }
        }
        if (topLevel) drawBar(bar.updateProgress(static_cast<int>(index)));
    }
    chain_.pop_back();
    if (topLevel) log.writeLog(bar.finalize(), true, "");
    return 0;
}

void DeckReader::processLine(Fields& f, int lineNumber) {
    using Handler = void (DeckReader::*)(const Fields&);
    static const std::vector<std::pair<const char*, Handler>> handlers = {
        {"NODE", &DeckReader::node},
        {"ELEMENT", &DeckReader::element},
        {"MATERIAL", &DeckReader::material},
        {"ORTHOTROPIC_MATERIAL", &DeckReader::orthotropicMaterial},
        {"MATERIAL_ORIENTATION", &DeckReader::materialOrientation},
        {"ELEMENT_MATERIAL_ORIENTATION", &DeckReader::elementMaterialOrientation},
        {"ELEMENT_MATERIAL_ANGLE", &DeckReader::elementMaterialAngle},
        {"PROPERTY", &DeckReader::property},
        {"CONSTRAINT", &DeckReader::constraint},
        {"MPC_RIGID", &DeckReader::mpc},
        {"MPC_RIGID_PINNED", &DeckReader::mpc},
        {"MPC_AVERAGE", &DeckReader::mpc},
        {"MPC_AVERAGE_WEIGHTED", &DeckReader::mpc},
        {"FORCE", &DeckReader::force},
        {"PRESSURE", &DeckReader::pressure},
        {"GRAVITY", &DeckReader::gravity},
        {"TASK", &DeckReader::task},
        {"STORAGE_SYSTEM", &DeckReader::storageSystem},
        {"TRANSIENT_SCHEME", &DeckReader::transientScheme},
        {"PRESSURE_DISTRIBUTION_TYPE", &DeckReader::pressureDistributionType},
        {"PRESSURE_LOAD_STIFFNESS", &DeckReader::pressureLoadStiffness},
        {"TIME_FORCE", &DeckReader::timeForce},
        {"RESULTS", &DeckReader::results},
    };
    for (const auto& [keyword, handler] : handlers)
        if (f.keyword() == keyword) return (this->*handler)(f);
    m_.deferredWarnings.push_back("Unsupported keyword " + f.keyword() + " found at line " + std::to_string(lineNumber));
}

// ---- Model --------------------------------------------------------------------------

void DeckReader::node(const Fields& f) {
    if (f.count() < 4) fail("NODE parameter should have four values");
    const int id = newId(f, m_.nodeIndex, "Node ID should be greater than zero", "Duplicate node ID found");
    const std::array<float, 3> xyz = {f.real(2), f.real(3), f.real(4)};
    m_.nodeIndex[id] = static_cast<int>(m_.nodes.size());
    m_.nodes.push_back(xyz);
}

void DeckReader::element(const Fields& f) {
    if (f.count() < 4) fail("ELEMENT parameter should have at least four values");
    const int id = newId(f, m_.elementIndex, "ELEMENT ID should be greater than zero", "Duplicate element ID found");
    m_.elementIndex[id] = static_cast<int>(m_.elements.size());
    m_.elements.emplace_back();
    DeckElement& e = m_.elements.back();
    e.id = id;

    static const std::vector<std::pair<const char*, std::pair<DeckElementType, int>>> types = {
        {"BEAM", {BEAM, 2}},   {"TRIA", {TRIA, 3}},   {"QUAD", {QUAD, 4}},
        {"TETRA", {TETRA, 4}}, {"HEXA", {HEXA, 8}},   {"WEDGE", {WEDGE, 6}},
        {"POINT_MASS", {POINT_MASS_ELEMENT, 1}},
    };
    const auto type = std::find_if(types.begin(), types.end(), [&](const auto& t) { return f.text(2) == t.first; });
    if (type == types.end()) fail("Element type " + f.text(2) + " not supported");
    e.type = type->second.first;
    e.property = f.integer(3);
    if (e.property <= 0) fail("Property ID should be greater than zero");
    if (e.type == BEAM) {
        if (f.count() < 8) fail("Beam element should have at least nine values");
        for (int k = 0; k < 3; ++k) e.upVector[k] = f.real(6 + k);
    }
    if (e.type == POINT_MASS_ELEMENT) {
        if (f.count() != 4 && f.count() != 13) fail("Point mass element should have either four or thirteen values");
        if (f.count() == 13)
            for (int k = 0; k < 9; ++k) e.rotation[k] = f.real(5 + k);
    }
    // The nodes follow the property: the keyword, ID, type and property, then n nodes.
    const int n = type->second.second;
    e.numNodes = n;
    if (f.numFields() < n + 4) fail("Insufficient nodes in element definition");
    for (int i = 0; i < n; ++i) e.nodes[i] = f.integer(4 + i);
    for (int i = 0; i < n; ++i)
        if (e.nodes[i] <= 0) fail("Node ID must be greater than zero");
}

void DeckReader::material(const Fields& f) {
    if (f.count() < 3) fail("MATERIAL parameter should have at least three values");
    DeckMaterial mat;
    mat.id = newId(f, m_.materialIndex, "Material ID should be greater than zero", "Duplicate material ID found");
    mat.youngsModulus = f.real(2);
    mat.poissonsRatio = f.real(3);
    mat.density = f.count() >= 4 ? f.real(4) : 0.0f;
    addMaterial(mat);
}

void DeckReader::orthotropicMaterial(const Fields& f) {
    if (f.count() < 11)
        fail("ORTHOTROPIC_MATERIAL parameter should have eleven values: ID, E1, E2, E3, nu12, nu13, nu23, G12, G13, "
             "G23, density");
    DeckMaterial mat;
    mat.id = newId(f, m_.materialIndex, "Material ID should be greater than zero", "Duplicate material ID found");
    mat.orthotropic = true;
    for (int k = 0; k < 9; ++k) mat.orthotropicConstants[k] = f.real(2 + k);
    mat.density = f.real(11);
    addMaterial(mat);
}

void DeckReader::materialOrientation(const Fields& f) {
    if (f.count() < 7)
        fail("MATERIAL_ORIENTATION parameter should have seven values: ID, axis 1 (x, y, z), vector in plane 1-2 (x, "
             "y, z)");
    DeckOrientation o;
    o.id = f.integer(1);
    if (o.id <= 0) fail("Material orientation ID should be greater than zero");
    for (const DeckOrientation& other : m_.orientations)
        if (other.id == o.id) fail("Duplicate material orientation ID found");
    for (int k = 0; k < 3; ++k) {
        o.axis1[k] = f.real(2 + k);
        o.vectorInPlane12[k] = f.real(5 + k);
    }
    m_.orientations.push_back(o);
}

void DeckReader::elementMaterialOrientation(const Fields& f) {
    if (f.count() < 2)
        fail("ELEMENT_MATERIAL_ORIENTATION parameter should have a material orientation ID and at least one element "
             "ID");
    const int orientation = f.integer(1);
    for (int i = 2; i <= f.count(); ++i) m_.elementOrientations.emplace_back(orientation, f.integer(i));
}

void DeckReader::elementMaterialAngle(const Fields& f) {
    if (f.count() < 2) fail("ELEMENT_MATERIAL_ANGLE parameter should have an angle in degrees and at least one element ID");
    const float angle = f.real(1);
    for (int i = 2; i <= f.count(); ++i) m_.elementAngles.emplace_back(angle, f.integer(i));
}

void DeckReader::property(const Fields& f) {
    if (f.count() < 3) fail("PROPERTY parameter should have at least three values");
    DeckProperty prop;
    prop.id = newId(f, m_.propertyIndex, "Property ID should be greater than zero", "Duplicate property ID found");
    const std::string& type = f.text(2);
    auto materialId = [&] {
        prop.material = f.integer(3);
        if (prop.material <= 0) fail("Material ID should be greater than zero");
    };
    if (type == "BEAM_SECTION") {
        prop.type = BEAM_SECTION;
        if (f.count() < 9) fail("Beam PROPERTY parameter should have at least nine values");
        if (f.count() % 2 == 0) fail("Beam PROPERTY parameter should have even number of values");
        materialId();
        for (int i = 4; i <= f.count(); ++i) prop.sectionCoords.push_back(f.real(i));
    } else if (type == "SHELL_SECTION") {
        prop.type = SHELL_SECTION;
        if (f.count() < 4) fail("Shell PROPERTY parameter should have at least four values");
        materialId();
        prop.thickness = f.real(4);
        if (!(prop.thickness > 0.0f)) fail("Shell thickness should be greater than zero");
    } else if (type == "SOLID_SECTION") {
        prop.type = SOLID_SECTION;
        materialId();
    } else if (type == "POINT_MASS") {
        prop.type = POINT_MASS_PROPERTY;
        if (f.count() != 6 && f.count() != 9) fail("Point mass PROPERTY parameter should have six or nine values");
        prop.mass = f.real(3);
        if (!(prop.mass > 0.0f)) fail("Point mass mass should be greater than zero");
        for (int k = 0; k < 3; ++k) prop.inertia[k] = f.real(4 + k);
        if (f.count() == 9)
            for (int k = 3; k < 6; ++k) prop.inertia[k] = f.real(4 + k);
    } else {
        fail("Property type " + type + " not supported");
    }
    m_.propertyIndex[prop.id] = static_cast<int>(m_.properties.size());
    m_.properties.push_back(std::move(prop));
}

void DeckReader::constraint(const Fields& f) {
    if (f.count() < 2) fail("CONSTRAINT parameter should have at least two values");
    const int nodeId = f.integer(1);
    if (nodeId < 1) fail("Node ID must be greater than zero");
    for (int i = 2; i <= f.count(); ++i) {
        const int dof = f.integer(i);
        if (dof < 1 || dof > 6) fail("Incorrect DOF defined");
        if (!m_.constraints.insert({nodeId, dof}).second) fail("Duplicate constraint DOF defined");
    }
}

void DeckReader::mpc(const Fields& f) {
    const bool weighted = f.keyword() == "MPC_AVERAGE_WEIGHTED";
    if (f.count() < (weighted ? 3 : 2)) fail(f.keyword() + " parameter should have master node and at least one slave node");
    // The master, then (slave, weight) pairs: an odd number of values.
    if (weighted && f.count() % 2 == 0) fail("MPC_AVERAGE_WEIGHTED parameter should have weight for each slave node");
    DeckMpc mpc;
    mpc.average = f.keyword() == "MPC_AVERAGE" || weighted;
    mpc.tieRotations = f.keyword() != "MPC_RIGID_PINNED";
    mpc.master = f.integer(1);
    if (mpc.master < 1) fail("Master node ID must be greater than zero");
    for (int i = 2; i <= f.count(); i += weighted ? 2 : 1) {
        const int slave = f.integer(i);
        if (weighted) mpc.weights.push_back(static_cast<double>(f.real(i + 1)));
        if (slave < 1) fail("Slave node ID must be greater than zero");
        if (slave == mpc.master) fail("Slave node ID cannot be the same as master node ID");
        mpc.slaves.push_back(slave);
    }
    m_.mpcs.push_back(std::move(mpc));
}

// ---- Loads ---------------------------------------------------------------------------

namespace {
int loadSetOf(const Fields& f, std::set<int>& loadSets) {
    const int id = f.integer(1);
    if (id < 1) fail("Load set ID must be greater than zero");
    loadSets.insert(id);
    return id;
}
}  // namespace

void DeckReader::force(const Fields& f) {
    if (f.count() < 3 || f.count() > 8) fail("FORCE parameter should have between three and eight values");
    DeckForce force;
    force.loadSet = loadSetOf(f, m_.loadSets);
    force.node = f.integer(2);
    if (force.node < 1) fail("Node ID must be greater than zero");
    for (int k = 0; k < 6; ++k) force.components[k] = f.real(3 + k);
    m_.forces.push_back(force);
}

void DeckReader::pressure(const Fields& f) {
    if (f.count() != 4) fail("PRESSURE parameter should have four values");
    DeckPressure pressure;
    pressure.loadSet = loadSetOf(f, m_.loadSets);
    pressure.element = f.integer(2);
    if (pressure.element < 1) fail("Element ID must be greater than zero");
    pressure.face = f.integer(3);
    if (pressure.face < 1 || pressure.face > 6) fail("Face ID must be between 1 and 6");
    pressure.value = f.real(4);
    m_.pressures.push_back(pressure);
}

void DeckReader::gravity(const Fields& f) {
    if (f.count() != 4) fail("GRAVITY parameter should have four values: load set ID and the acceleration's X, Y and Z components");
    DeckGravity gravity;
    gravity.loadSet = loadSetOf(f, m_.loadSets);
    for (int k = 0; k < 3; ++k) gravity.acceleration[k] = f.real(2 + k);
    m_.gravityLoads.push_back(gravity);
}

void DeckReader::timeForce(const Fields& f) {
    if (f.count() < 6) fail("TIME_FORCE parameter should have at least six values");
    if (f.count() % 2 != 0) fail("TIME_FORCE incorrect number of values");
    DeckTimeForce force;
    force.node = f.integer(1);
    if (force.node < 1) fail("Node ID must be greater than zero");
    force.dof = f.integer(2);
    if (force.dof < 1 || force.dof > 6) fail("DOF must be from 1 to 6");
    for (int i = 3; i < f.count(); i += 2) {
        force.times.push_back(f.real(i));
        force.values.push_back(f.real(i + 1));
    }
    m_.timeForces.push_back(std::move(force));
}

// ---- Task and options ------------------------------------------------------------------

void DeckReader::task(const Fields& f) {
    using namespace ZELTO;
    IZelto& solver = *p_.solver;
    const std::string& type = f.text(1);
    int task = NONE;
    if (type == "NATURAL_FREQUENCIES") task = NATURAL_FREQUENCIES;
    if (type == "LINEAR_STATIC") task = LINEAR_STATIC;
    if (type == "LINEAR_BUCKLING") task = LINEAR_BUCKLING;
    if (type == "TRANSIENT_RESPONSE") task = TRANSIENT_RESPONSE;
    if (task == NONE) fail("Task type " + type + " not supported");
    p_.task = task;

    switch (task) {
        case NATURAL_FREQUENCIES:
            if (f.has(2)) option(solver.setNfaNumModes(f.integer(2)));
            if (f.has(3)) option(solver.setNfaLowerFreq(static_cast<double>(f.real(3))));
            if (f.has(4)) option(solver.setNfaUpperFreq(static_cast<double>(f.real(4))));
            break;
        case LINEAR_BUCKLING:
            if (!f.has(2)) fail("TASK parameter in case of linear buckling analysis should have at least three values");
            option(solver.setLbaNumModes(f.integer(2)));
            if (f.has(3)) solver.setLbaLowerEigenvalue(static_cast<double>(f.real(3)));
            if (f.has(4)) solver.setLbaUpperEigenvalue(static_cast<double>(f.real(4)));
            break;
        case TRANSIENT_RESPONSE: {
            if (!f.has(3))
                fail("TASK parameter in case of transient response analysis should have at least three values");
            const float duration = f.real(2);
            const float increment = f.real(3);
            p_.transientDuration = duration;
            if (!(duration > 0.0f))
                fail("Time duration parameter in case of transient response analysis should be greater than zero");
            if (!(increment > 0.0f))
                fail("Time increment parameter in case of transient response analysis should be greater than zero");
            if (!(duration > increment))
                fail("Time duration parameter in case of transient response analysis should be greater than Time "
                     "increment parameter");
            if (f.has(4)) option(solver.setStructuralDampingCoefficient(f.real(4)));
            if (f.has(5)) option(solver.setStructuralDampingConversionFrequency(f.real(5)));
            option(solver.setStepSize(increment));
            break;
        }
        default: break;
    }
}

void DeckReader::storageSystem(const Fields& f) {
    if (f.text(1) == kSparse)
        p_.solver->setStorageSystem(ZELTO::SPARSE);
    else if (f.text(1) == kDense)
        p_.solver->setStorageSystem(ZELTO::DENSE);
    else
        fail(std::string("STORAGE_SYSTEM parameter value should be ") + kSparse + " or " + kDense);
}

void DeckReader::transientScheme(const Fields& f) {
    ZELTO::ZELTO_ERROR code;
    if (f.text(1) == "THREE_LEVEL")
        code = p_.solver->setTransientScheme(ZELTO::THREE_LEVEL, 1.0f);
    else if (f.text(1) == "NEWMARK")
        code = p_.solver->setTransientScheme(ZELTO::NEWMARK, f.has(2) ? f.real(2) : 1.0f);
    else
        fail("TRANSIENT_SCHEME parameter value should be THREE_LEVEL or NEWMARK");
    if (code != ZELTO::ERR_NONE) fail("TRANSIENT_SCHEME: the spectral radius should be within 0 to 1");
}

void DeckReader::pressureDistributionType(const Fields& f) {
    const std::string value = upper(f.text(1));
    if (value == kEqual)
        p_.solver->setPressureDistributionType(ZELTO::EQUAL);
    else if (value == kShapeFunction)
        p_.solver->setPressureDistributionType(ZELTO::SHAPE_FUNCTION);
    else
        fail(std::string("PRESSURE_DISTRIBUTION_TYPE parameter value should be ") + kEqual + " or " + kShapeFunction);
}

void DeckReader::pressureLoadStiffness(const Fields& f) {
    const std::string value = upper(f.text(1));
    if (value == "ON")
        p_.solver->setLbaPressureLoadStiffness(true);
    else if (value == "OFF")
        p_.solver->setLbaPressureLoadStiffness(false);
    else
        fail("PRESSURE_LOAD_STIFFNESS parameter value should be ON or OFF");
}

void DeckReader::results(const Fields& f) {
    for (int i = 1; i <= f.count(); ++i) {
        const std::string& request = f.text(i);
        if (request == "DISPLACEMENT")
            m_.resultRequests.insert(DISPLACEMENT);
        else if (request == "EIGENVECTOR")
            m_.resultRequests.insert(EIGENVECTOR);
        else if (request == "MAX_ELEM_STRESS_VONMISES")
            m_.resultRequests.insert(MAX_ELEM_STRESS_VONMISES);
        else
            fail("Result request " + request + " not supported");
    }
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------------------

std::vector<std::string> splitDeckLine(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) break;
        std::string field;
        for (std::size_t i = start; i < comma; ++i)
            if (line[i] != ' ') field += line[i];
        fields.push_back(std::move(field));
        start = comma + 1;
    }
    std::size_t first = start, last = line.size();
    while (first < last && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1]))) --last;
    fields.push_back(line.substr(first, last - first));
    return fields;
}

const char* taskName(int task) {
    switch (task) {
        case ZELTO::NATURAL_FREQUENCIES: return "NATURAL_FREQUENCIES";
        case ZELTO::LINEAR_STATIC: return "LINEAR_STATIC";
        case ZELTO::LINEAR_BUCKLING: return "LINEAR_BUCKLING";
        case ZELTO::TRANSIENT_RESPONSE: return "TRANSIENT_RESPONSE";
        default: return "NONE";
    }
}

int readInputDeck(Program& program, const std::string& fileName) { return DeckReader(program).readTopLevel(fileName); }

std::vector<std::string> deckFiles(const std::string& fileName) {
    std::vector<std::string> found;
    // Follows the includes as the reader does; each file is visited once.
    std::function<void(const fs::path&)> visit = [&](const fs::path& path) {
        const fs::path canonical = canonicalOf(path);
        if (canonical.empty() || std::find(found.begin(), found.end(), canonical.string()) != found.end()) return;
        found.push_back(canonical.string());
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        if (!readFileLines(path, text, lines)) return;
        std::string name;
        for (const auto& [first, end] : lines)
            if (includeLine(text.substr(first, end - first), name)) visit(includePath(path, name));
    };
    visit(fs::path(fileName));
    return found;
}

}  // namespace zeltosolver
