// The input deck reader: keyword lines with comma-separated values, INCLUDE of
// further files, and the checks that make each line's values meaningful.
//
// Reading stops at the first error, which is written through the logger as
// "file F line N - " followed by the message (the file being the one where the
// line stands). Every number must be written completely and be finite: a typo
// such as "1.5x" or "abc" is an error at its line, never a silent 0 or a
// truncated value. An empty value reads as 0. A tab counts as a blank. A line
// that holds a NUL byte is an error: the file is binary or damaged. A value
// echoed in a message is cut to its first few hundred characters.
//
// INCLUDE names a file relative to the folder of the file that includes it
// (or an absolute path). A file that includes itself, directly or through
// others, is found by comparing the files' devices and inodes; the same file
// included twice from different places is read twice, as written. The files
// are walked without recursion (DeckInput.h), so a chain of includes of any
// depth needs neither stack nor a descriptor per file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DeckInput.h"
#include "Program.h"
#include "outside/gaugeline.h"
#include "outside/logger.h"

namespace zeltosolver {

namespace {

// An error at the line being read; its text follows "file F line N - ".
struct DeckLineError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw DeckLineError{message}; }

void toUpper(std::string& text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string upper(std::string_view text) {
    std::string out(text);
    toUpper(out);
    return out;
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The blanks of a deck line: a tab counts as a blank.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the keyword of a line (the text before its first comma, without
// blanks, in any case) is INCLUDE; other lines are not split.
bool startsWithInclude(const std::string& line) {
    static const char kInclude[] = "INCLUDE";
    std::size_t matched = 0;
    for (char c : line) {
        if (c == ',') return matched == 7;
        if (isBlank(c)) continue;
        if (matched == 7 || std::toupper(static_cast<unsigned char>(c)) != kInclude[matched]) return false;
        ++matched;
    }
    return false;
}

// Cuts a line into its fields in place: every field before the last comma
// loses all its blanks, the last field its leading and trailing white space,
// and the fields are left one after another at the start of `line`, field i
// ending at ends[i] (and starting where field i - 1 ends). One buffer and four
// bytes per field, so that a line of a million commas costs a few times its
// length, not a string per field.
void cutFields(std::string& line, std::vector<std::uint32_t>& ends) {
    ends.clear();
    ends.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1);
    const std::size_t lastComma = line.rfind(',');
    std::size_t w = 0;
    if (lastComma != std::string::npos) {
        for (std::size_t i = 0; i <= lastComma; ++i) {
            const char c = line[i];
            if (c == ',') ends.push_back(static_cast<std::uint32_t>(w));
            else if (!isBlank(c)) line[w++] = c;
        }
    }
    std::size_t first = lastComma == std::string::npos ? 0 : lastComma + 1, last = line.size();
    while (first < last && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1]))) --last;
    line.erase(w, first - w);
    w += last - first;
    line.resize(w);
    ends.push_back(static_cast<std::uint32_t>(w));
}

// The fields of one line: field 0 the keyword (in upper case), value i field i.
class Fields {
public:
    // Takes the line's text; a line of 4 GB or more is refused at its line.
    explicit Fields(std::string&& line) : text_(std::move(line)) {
        if (text_.size() >= std::numeric_limits<std::uint32_t>::max())
            fail("the line is 4 GB or longer; a deck line cannot be that long");
        cutFields(text_, ends_);
        for (std::size_t i = 0; i < ends_[0]; ++i)
            text_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[i])));
    }

    // Lines without a keyword (empty, or beginning with a comma) and comment
    // lines (a keyword that begins with '#') are skipped.
    bool skipped() const { return ends_[0] == 0 || text_[0] == '#'; }
    std::string_view keyword() const { return field(0); }
    // The number of values (fields after the keyword).
    int count() const { return static_cast<int>(ends_.size()) - 1; }
    int numFields() const { return static_cast<int>(ends_.size()); }
    bool has(int i) const { return i >= 1 && i <= count(); }
    std::string_view text(int i) const { return has(i) ? field(static_cast<std::size_t>(i)) : std::string_view(); }
    // Value i as it may be shown in a message.
    std::string shown(int i) const { return shownText(text(i)); }

    // Value i as a whole number (0 when empty or absent).
    int integer(int i) const {
        const std::string t(text(i));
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
        const std::string t(text(i));
        if (blank(t)) return 0.0f;
        errno = 0;
        char* end = nullptr;
        const float v = std::strtof(t.c_str(), &end);
        if (end == t.c_str() || !blank(end)) bad(i, "is not a number");
        if (!std::isfinite(v)) bad(i, "is not a finite number");
        return v;
    }

private:
    std::string_view field(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    [[noreturn]] void bad(int i, const char* what) const {
        fail(shownText(keyword()) + " value " + std::to_string(i) + " \"" + shown(i) + "\" " + what);
    }

    std::string text_;
    std::vector<std::uint32_t> ends_;
};

class DeckReader {
public:
    explicit DeckReader(Program& program) : p_(program), m_(program.model) {}

    int readTopLevel(const std::string& fileName);

private:
    void processLine(Fields& f, long long lineNumber);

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
};

int DeckReader::readTopLevel(const std::string& fileName) {
    Logger& log = *p_.logger;
    DeckWalk walk;
    if (std::string reason = walk.start(fileName); !reason.empty()) return log.errorWithMessage(reason);

    // The bar follows the share of the top-level file read, in tenths of a
    // percent, and is drawn again only when it changes.
    constexpr int kBarSteps = 1000;
    Gaugeline bar;
    std::string lastBar;
    auto drawBar = [&](const std::string& barText) {
        if (barText != lastBar) log.writeLog(barText, false, "");
        lastBar = barText;
    };
    drawBar(bar.initialize(kBarSteps));
    int lastStep = 0;

    std::string line;
    while (walk.next(line)) {
        auto lineError = [&](const std::string& message) {
            return log.errorWithMessage("file " + shownText(walk.fileName()) + " line " +
                                        std::to_string(walk.lineNumber()) + " - " + message);
        };
        if (line.find('\0') != std::string::npos)
            return lineError("the line holds a NUL byte: the file is binary or damaged");
        std::optional<Fields> fields;
        try {
            fields.emplace(std::move(line));
        } catch (const DeckLineError& e) {
            return lineError(e.message);
        }
        Fields& f = *fields;
        if (!f.skipped()) {
            if (f.count() == 0) return lineError("No value given for parameter " + shownText(f.keyword()));
            if (f.keyword() == "INCLUDE") {
                bool atLine = false;
                const std::string message = walk.enter(std::string(f.text(1)), false, &atLine);
                if (!message.empty()) return atLine ? lineError(message) : log.errorWithMessage(message);
            } else {
                try {
                    processLine(f, walk.lineNumber());
                } catch (const DeckLineError& e) {
                    return lineError(e.message);
                }
            }
        }
        if (walk.depth() == 1) {
            // The bar is drawn again only when it moves: rendering it for
            // every line of a large deck cost a third of the reading.
            const int step = static_cast<int>(kBarSteps * walk.topLevelProgress());
            if (step != lastStep) drawBar(bar.updateProgress(step));
            lastStep = step;
        }
    }
    if (!walk.failure().empty()) return log.errorWithMessage(walk.failure());
    log.writeLog(bar.finalize(), true, "");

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

void DeckReader::processLine(Fields& f, long long lineNumber) {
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
    m_.deferredWarnings.push_back("Unsupported keyword " + shownText(f.keyword()) + " found at line " +
                                  std::to_string(lineNumber));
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
    if (type == types.end()) fail("Element type " + f.shown(2) + " not supported");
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
    const std::string_view type = f.text(2);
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
        fail("Property type " + f.shown(2) + " not supported");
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
    if (f.count() < (weighted ? 3 : 2)) fail(std::string(f.keyword()) + " parameter should have master node and at least one slave node");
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
        if (std::find(mpc.slaves.begin(), mpc.slaves.end(), slave) != mpc.slaves.end())
            fail("Slave node ID " + std::to_string(slave) + " is listed more than once");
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
    const std::string_view type = f.text(1);
    int task = NONE;
    if (type == "NATURAL_FREQUENCIES") task = NATURAL_FREQUENCIES;
    if (type == "LINEAR_STATIC") task = LINEAR_STATIC;
    if (type == "LINEAR_BUCKLING") task = LINEAR_BUCKLING;
    if (type == "TRANSIENT_RESPONSE") task = TRANSIENT_RESPONSE;
    if (task == NONE) fail("Task type " + f.shown(1) + " not supported");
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
            if (f.has(3)) option(solver.setLbaLowerEigenvalue(static_cast<double>(f.real(3))));
            if (f.has(4)) option(solver.setLbaUpperEigenvalue(static_cast<double>(f.real(4))));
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
    else if (f.text(1) == kIterative)
        p_.solver->setStorageSystem(ZELTO::ITERATIVE);
    else
        fail(std::string("STORAGE_SYSTEM parameter value should be ") + kSparse + ", " + kDense + " or " + kIterative);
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
        const std::string_view request = f.text(i);
        if (request == "DISPLACEMENT")
            m_.resultRequests.insert(DISPLACEMENT);
        else if (request == "EIGENVECTOR")
            m_.resultRequests.insert(EIGENVECTOR);
        else if (request == "MAX_ELEM_STRESS_VONMISES")
            m_.resultRequests.insert(MAX_ELEM_STRESS_VONMISES);
        else
            fail("Result request " + f.shown(i) + " not supported");
    }
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------------------

std::vector<std::string> splitDeckLine(const std::string& line) {
    std::string text = line;
    std::vector<std::uint32_t> ends;
    cutFields(text, ends);
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::uint32_t end : ends) {
        fields.emplace_back(text, begin, end - begin);
        begin = end;
    }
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

DeckFileList deckFiles(const std::string& fileName) {
    // Only the INCLUDE lines matter here, and each file is walked once.
    DeckWalk walk;
    DeckFileList found;
    if (!walk.start(fileName).empty()) return found;
    std::string line;
    while (walk.next(line)) {
        if (!startsWithInclude(line)) continue;
        const std::vector<std::string> fields = splitDeckLine(line);
        bool atLine = false;
        walk.enter(fields[1], true, &atLine);  // a file that cannot be read is reported when the deck is read
    }
    found.ids = walk.files();
    found.names = walk.fileNames();
    return found;
}

}  // namespace zeltosolver
