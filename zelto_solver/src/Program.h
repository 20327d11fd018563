// ZeltoSolver: the console program that runs one analysis of ZeltoCore from a
// keyword input deck and writes <job>.log and <job>.res.
//
// The state of the one run: the names of the deck and the job, the verbose
// flag, the solver and the logger, the task, the deck's tables and the result
// histories of a transient run, shared by the command line, the deck reader,
// the model transfer, the run and the results writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeckInput.h"
#include "zelto/ZeltoCore.h"

class Logger;

namespace zeltosolver {

// Keyword values the deck compares with.
inline constexpr const char* kSparse = "SPARSE";
inline constexpr const char* kDense = "DENSE";
inline constexpr const char* kIterative = "ITERATIVE";
inline constexpr const char* kEqual = "EQUAL";
inline constexpr const char* kShapeFunction = "SHAPE_FUNCTION";

struct DeckMaterial {
    int id = 0;
    float youngsModulus = 0.0f;
    float poissonsRatio = 0.0f;
    float density = 0.0f;
    bool orthotropic = false;
    float orthotropicConstants[9] = {};  // E1, E2, E3, nu12, nu13, nu23, G12, G13, G23
};

struct DeckOrientation {
    int id = 0;
    float axis1[3] = {};
    float vectorInPlane12[3] = {};
};

enum DeckPropertyType : int { BEAM_SECTION = 0, SHELL_SECTION = 1, SOLID_SECTION = 2, POINT_MASS_PROPERTY = 3 };

struct DeckProperty {
    int id = 0;
    DeckPropertyType type = BEAM_SECTION;
    int material = 0;                 // material ID (none for a point mass)
    std::vector<float> sectionCoords;  // y, z pairs of the section outline
    float thickness = 0.0f;
    float mass = 0.0f;
    float inertia[6] = {};  // Ixx, Iyy, Izz, Ixy, Ixz, Iyz
};

enum DeckElementType : int { BEAM = 0, TRIA = 1, QUAD = 2, TETRA = 3, HEXA = 4, WEDGE = 5, POINT_MASS_ELEMENT = 6 };

struct DeckElement {
    int id = 0;
    DeckElementType type = BEAM;
    int property = 0;  // property ID
    int numNodes = 0;
    int nodes[20] = {};  // node IDs
    float upVector[3] = {};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
};

struct DeckMpc {
    bool average = false;
    bool tieRotations = true;
    int master = 0;             // node ID
    std::vector<int> slaves;    // node IDs
    std::vector<double> weights;  // empty unless weighted
};

struct DeckForce {
    int loadSet = 0;
    int node = 0;  // node ID
    float components[6] = {};  // Fx, Fy, Fz, Mx, My, Mz
};

struct DeckPressure {
    int loadSet = 0;
    int element = 0;  // element ID
    int face = 0;     // 1..6
    float value = 0.0f;
};

struct DeckGravity {
    int loadSet = 0;
    float acceleration[3] = {};
};

struct DeckTimeForce {
    int node = 0;  // node ID
    int dof = 0;   // 1..6
    std::vector<float> times;
    std::vector<float> values;
};

enum ResultRequest : int { DISPLACEMENT = 0, EIGENVECTOR = 1, MAX_ELEM_STRESS_VONMISES = 2 };

// The deck's tables, in the order of the deck's lines (an included file in
// place of its INCLUDE line). Each ID-to-index map gives a new ID the number
// of entries it held before, so indices follow the order of definition.
struct DeckModel {
    std::vector<std::array<float, 3>> nodes;
    std::map<int, int> nodeIndex;
    std::vector<DeckMaterial> materials;
    std::map<int, int> materialIndex;
    std::vector<DeckOrientation> orientations;
    std::vector<DeckProperty> properties;
    std::map<int, int> propertyIndex;
    std::vector<DeckElement> elements;
    std::map<int, int> elementIndex;
    std::vector<std::pair<int, int>> elementOrientations;  // (orientation ID, element ID)
    std::vector<std::pair<float, int>> elementAngles;       // (angle in degrees, element ID)
    std::set<std::pair<int, int>> constraints;              // (node ID, DOF 1..6)
    std::vector<DeckMpc> mpcs;
    std::vector<DeckForce> forces;
    std::vector<DeckPressure> pressures;
    std::vector<DeckGravity> gravityLoads;
    std::set<int> loadSets;
    std::vector<DeckTimeForce> timeForces;
    std::set<ResultRequest> resultRequests;
    std::vector<std::string> deferredWarnings;
};

// The time points of a transient run, recorded in a scratch file beside the
// results file instead of in memory: a long run of a large model records
// time points x (6 x nodes + elements) floats, which need not fit in memory.
// Each time point is one row: the displacements (node index * 6 + DOF), then
// the von Mises stresses (element index). The scratch file has no name in the
// folder (OutputFiles.h): it vanishes when the object goes, also when the
// program is killed.
class StepHistory {
public:
    StepHistory() = default;
    ~StepHistory();
    StepHistory(const StepHistory&) = delete;
    StepHistory& operator=(const StepHistory&) = delete;

    // Creates the scratch file in the folder of `nearPath` for rows of that
    // many displacement and stress values. "" on success, else the reason.
    std::string open(const std::string& nearPath, int displacementColumns, int stressColumns);
    // Appends one time point; false on a write failure (a full disk).
    bool append(const std::vector<float>& displacements, const std::vector<float>& stresses);
    // Reads time point `row` back into the two vectors (sized here); false on a failure.
    bool read(int row, std::vector<float>& displacements, std::vector<float>& stresses);
    // Closes (and so removes) the scratch file.
    void close() noexcept;

    int rows() const { return rows_; }
    int displacementColumns() const { return displacementColumns_; }
    int stressColumns() const { return stressColumns_; }

private:
    std::FILE* file_ = nullptr;
    int rows_ = 0;
    int displacementColumns_ = 0;
    int stressColumns_ = 0;
};

// The values of one run.
struct Program {
    std::string deckFileName;
    std::string jobName;
    bool verbose = true;
    ZELTO::IZelto* solver = nullptr;
    Logger* logger = nullptr;
    int task = ZELTO::NONE;  // a ZELTO_ANALYSIS_TYPE value; NONE until a TASK line
    float transientDuration = 0.0f;
    DeckModel model;
    StepHistory transientHistory;  // the recorded time points of a transient run
};

// ---- Command line ---------------------------------------------------------------

enum CommandLineResult : int { COMMAND_LINE_RUN = 0, COMMAND_LINE_FAILED = -1, COMMAND_LINE_HELP = 1 };

// Reads the command line into deckFileName, jobName and verbose. Without
// arguments it asks for the deck's name on `in`. The usage, the prompt and
// the command-line errors go to `out`.
CommandLineResult parseCommandLine(int argc, char** argv, Program& program, std::istream& in, std::ostream& out);
void printUsage(std::ostream& out);
// The job name of a deck path: the path without the extension of its file part.
std::string jobNameOf(const std::string& deckFileName);
// The local date ("%Y/%m/%d") and time ("%X") of now.
void currentDateAndTime(std::string& date, std::string& time);

// ---- Deck ------------------------------------------------------------------------

// Reads the top-level deck and its includes into program.model, passing the
// analysis options to program.solver as their lines are read. 0 on success;
// otherwise the reason has been written to the logger.
int readInputDeck(Program& program, const std::string& fileName);
// The fields of one deck line: cut at every comma; every field but the last
// loses all its blanks, the last its leading and trailing white space.
std::vector<std::string> splitDeckLine(const std::string& line);
// The files a deck reads (itself and its includes, followed as the reader
// follows them), each once, with the name it was first reached by; files that
// cannot be read are left out.
struct DeckFileList {
    std::vector<FileId> ids;
    std::vector<std::string> names;
};
DeckFileList deckFiles(const std::string& fileName);
// The deck name of a task ("LINEAR_STATIC", ...).
const char* taskName(int task);

// ---- Transfer and run ---------------------------------------------------------------

// Sends the model to the solver. 0, or the value of Logger::errorWithMessage
// for the first error (an undefined ID and the like).
int transferModel(Program& program);
// Applies the loads of the task and runs its analysis (a transient response
// step by step, filling the histories). 0 on success; on failure the value
// the program ends with.
int runAnalysis(Program& program);
// The number of time points of a transient run, (int)(duration / dt) + 1 with
// the quotient in float; -1 when there would be more than an int can count.
int transientTimePoints(float duration, float dt);
// Linear interpolation of the table (times t, values f, in the order given) at
// each of the output times, extrapolating from the first or last segment.
std::vector<float> resampleTimeTable(const std::vector<float>& t, const std::vector<float>& f,
                                     const std::vector<float>& outputTimes);

// ---- Results -------------------------------------------------------------------------

// Writes <job>.res. 0, or the value of Logger::errorWithMessage.
int writeResultsFile(Program& program);
std::string formatInteger(int value, int width);
std::string formatFloat(float value);

}  // namespace zeltosolver
