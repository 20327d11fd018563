// The imported model: what one reader reads from one file (a Gmsh mesh, a
// .geo wing-body geometry, Nastran bulk data, an Abaqus input file) before
// anything of it reaches the project, and the messages a reader gives beside
// it.
//
// FemData is a plain record of standard containers. A reader fills it on the
// import's worker thread; everything else reads it on the GUI thread after
// the worker has been joined (ImportRun). IDs are the IDs written in the file
// (after the renumbering the merge may apply); nothing in it refers to the
// project's mesh library indices. Names are UTF-8, exactly as read, compared
// with letter case. References between its parts go by name (structure to
// property and set, property to material, coupling to set) or by file ID
// (element to node, set to member); a reader may leave one unresolved, and the
// merge skips what does not resolve.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "document/ModelDefs.h"

struct FemNode {
    std::int32_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Line, surface and volume element IDs form one ID space; node IDs another.
struct FemLineElement {
    std::int32_t id = 0;
    std::int32_t node1 = -1;
    std::int32_t node2 = -1;
};

struct FemSurfaceElement {
    std::int32_t id = 0;
    std::int32_t type = 3;                    // corner nodes: 3 triangle, 4 quadrilateral
    std::int32_t nodes[4] = {-1, -1, -1, -1};  // node IDs; the fourth is -1 for a triangle
};

struct FemVolumeElement {
    std::int32_t id = 0;
    std::int32_t type = 4;  // corner nodes: 4 tetrahedron, 6 wedge, 8 hexahedron
    std::int32_t nodes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // -1 after the corner nodes
};

struct FemShellProperty {
    std::string material;  // name of an entry of FemData::materials
    double thickness = 0.0;
};

struct FemBeamProperty {
    std::string material;        // name of an entry of FemData::materials
    std::vector<double> section;  // outline as x, y pairs of closed loops, the outer loop first
};

// A multi point constraint (coupling).
struct FemMpc {
    std::string name;
    bool average = false;          // false rigid, true averaging
    std::int32_t masterNode = -1;  // node ID, -1 none
    std::vector<std::int32_t> slaveNodes;  // node IDs; filled also when slaveSet names a set
    bool tieRotations = true;
    std::string slaveSet;  // name of an entry of FemData::vertexSets holding the slaves, or empty
};

// A beam structure has no name of its own: the item made from it is named
// after its line set.
struct FemBeamStructure {
    std::string property;  // name of an entry of FemData::beamProperties
    std::string lineSet;   // name of an entry of FemData::lineSets
    double yDirection[3] = {0.0, 0.0, 1.0};
};

struct FemShellStructure {
    std::string name;
    std::string property;    // name of an entry of FemData::shellProperties
    std::string surfaceSet;  // name of an entry of FemData::surfaceSets
    double referenceDirection[3] = {1.0, 0.0, 0.0};
    double angle = 0.0;  // degrees
};

struct FemSolidStructure {
    std::string name;
    std::string property;   // name of an entry of FemData::solidProperties
    std::string volumeSet;  // name of an entry of FemData::volumeSets
    double axis1[3] = {1.0, 0.0, 0.0};
    double inPlane12[3] = {0.0, 1.0, 0.0};
};

struct FemGravity {
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

using FemIdSet = std::vector<std::int32_t>;
using FemFaceSet = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (element ID, local face number)

// The maps are ordered by the byte values of their keys (upper-case names
// before lower-case ones); every consumer walks them in that order.
struct FemData {
    std::vector<FemNode> nodes;
    std::vector<FemLineElement> lineElements;
    std::vector<FemSurfaceElement> surfaceElements;
    std::vector<FemVolumeElement> volumeElements;
    std::map<std::string, MaterialDef> materials;  // the record's own name is not used
    std::map<std::string, std::string> solidProperties;  // property name to material name
    std::map<std::string, FemShellProperty> shellProperties;
    std::map<std::string, FemBeamProperty> beamProperties;
    std::map<std::string, FemIdSet> vertexSets;   // node IDs
    std::map<std::string, FemIdSet> lineSets;     // element IDs
    std::map<std::string, FemIdSet> surfaceSets;  // element IDs
    std::map<std::string, FemIdSet> volumeSets;   // element IDs
    std::map<std::string, FemFaceSet> faceSets;
    std::vector<FemMpc> mpcs;
    std::vector<FemBeamStructure> beamStructures;
    std::vector<FemShellStructure> shellStructures;
    std::vector<FemSolidStructure> solidStructures;
    std::vector<FemGravity> gravityLoads;

    // Empties every container.
    void Clear();
};

// What a reader reports besides the model: errors (what could not be read)
// and warnings (reported, the import goes on). Whether errors abandon the
// import is the command's rule.
struct ImportMessages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// What a model reader (Nastran, Abaqus) reads; the commands and the check
// mode set every switch.
struct FemReadSwitches {
    bool readNodes = true;
    bool readElements = true;
    bool readMaterials = true;
    bool readProperties = true;
    bool readSets = true;
    bool readMpcs = true;
    bool readGravity = true;
};

// Progress of a reader: (whole percent 0 to 100, what it is doing) -> false
// asks the reader to stop. Called on the reader's thread; may be empty.
using ImportProgress = std::function<bool(int percent, const std::string& message)>;
