// Turning the indirect references of the definition records (set ids, vertex
// indices, property ids, directions) into nodes, masks, forces, weights and
// material axes, the same way for the solver transfer of the tasks, the
// exporters, the model tree's highlighting and the material checks.
//
// A node is a vertex element index of the mesh library; the records name their
// nodes by vertex element ID, which these functions look up in the mesh they
// are given. The functions hold no state. None of them reads past the mesh: a missing mesh library object,
// unknown ids, missing sets and out-of-range nodes or elements give fewer
// results (or false); where a reason parameter is given it receives the reason
// for the first thing left out that points at a fault in the model (a missing
// mesh, set or element, a node out of range), and stays untouched otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/MeshData.h"
#include "document/ModelDefs.h"

class ProjectData;

// A definition whose element or face set is not in the mesh: a structure
// (kinds 3, 4, 12) or an aerodynamic boundary (kind 9).
struct DefinitionWithMissingSet {
    int kind = 0;            // DefinitionKind
    std::int32_t id = -1;    // the record's id (its model item's id)
    std::string name;
    int setKind = 0;         // SetKind of the set it names
    std::int32_t setId = -1;

    friend bool operator==(const DefinitionWithMissingSet&, const DefinitionWithMissingSet&) = default;
};

// Every structure and aerodynamic boundary of the project whose set id names
// no set of its kind in the project's mesh (a negative id, no set chosen yet,
// is not missing), in the order solid, shell and beam
// structures, then boundaries, each in id order. The model tree shows these
// as invalid; the loader removes or keeps them.
std::vector<DefinitionWithMissingSet> FindDefinitionsWithMissingSets(const ProjectData& project);

// A force on one node: components for the degrees of freedom 1 to 6.
struct NodalForce {
    int node = -1;
    double components[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

// Whether orthotropic constants (E1, E2, E3, nu12, nu13, nu23, G12, G13, G23)
// describe a stable material: positive moduli and a positive definite
// compliance. Every comparison is strict, so a value that is not a number fails.
bool IsOrthotropicMaterialStable(const double c[9]);

// Engineering constants from the normal-stress stiffness d (upper triangle of
// the symmetric 3 by 3 matrix: D1111, D1122, D2222, D1133, D2233, D3333) and
// the three shear moduli: out = E1, E2, E3, nu12, nu13, nu23, G12, G13, G23.
// False, with out untouched, when the stiffness is singular.
bool EngineeringConstantsFromStiffness(const double d[6], double g12, double g13, double g23, double out[9]);

// Material axis 1 and the unit normal of a shell element: the reference
// direction projected onto the element's plane and turned by angleDegrees about
// the normal (right-hand rule). False when the element does not exist, is
// degenerate, the reference direction has no length or lies within about 0.1
// degree of the normal.
bool ShellMaterialAxes(const Lattisor::ILattisor& library, int surfaceElement, const double referenceDirection[3],
                       double angleDegrees, double axis1[3], double normal[3], std::string* reason = nullptr);

// The name of the first orthotropic material (with a non-empty name) reached
// from the listed shell, then solid, then beam structures through their
// properties; empty when there is none.
std::string FirstOrthotropicMaterialName(const ProjectData& project, const std::vector<int>& shellStructureIds,
                                         const std::vector<int>& solidStructureIds,
                                         const std::vector<int>& beamStructureIds);

// (node, degree-of-freedom mask) for every node each row names, in row order
// and the library's order within a set. Rows with mask 0, a node row without a
// node or a set row without a set give nothing; a node in two rows is listed
// twice; a node ID that no vertex bears gives nothing (and the reason).
std::vector<std::pair<int, int>> ResolveConstraintNodes(const ConstraintDef& constraint, const MeshData& mesh,
                                                        std::string* reason = nullptr);

// The master node of a multi-point constraint (the single vertex of its master
// set, or the vertex bearing its master node ID), or -1.
int GetMpcMasterNode(const MpcDef& mpc, const MeshData& mesh, std::string* reason = nullptr);

// The slave nodes of a multi-point constraint, ascending, without repeats and
// without the master node.
std::vector<int> GetMpcSlaveNodes(const MpcDef& mpc, const MeshData& mesh, std::string* reason = nullptr);

// One nodal force per node each row names, in row order. A row distributed
// over a set of n >= 2 nodes gives each node 1/n of its components.
std::vector<NodalForce> ResolveNodalForces(const ForceDef& force, const MeshData& mesh,
                                           std::string* reason = nullptr);

// Weights of the slave nodes of an averaging multi-point constraint, one per
// list entry: the tributary area of the faces (surface elements and volume
// element faces) whose nodes are all in the list, or, when no face has area,
// the tributary length of the edges between listed nodes; 1.0 each when
// neither gives anything.
std::vector<double> ComputeNodalWeights(const std::vector<int>& nodes, const MeshData& mesh);

// The same for many constraints on one mesh: the elements at every vertex
// are gathered once (on the first Compute), and each list then visits only
// the elements at its own nodes, not the whole mesh. The mesh must not change
// while the object is used.
class NodalWeights {
public:
    explicit NodalWeights(const MeshData& mesh) : mesh_(mesh) {}
    std::vector<double> Compute(const std::vector<int>& nodes);

private:
    void Build();
    const MeshData& mesh_;
    bool built_ = false;
    int vertexCount_ = 0;
    // Per kind (surface, volume, line) the elements at each vertex: CSR.
    std::vector<int> start_[3], element_[3];
    std::vector<int> position_;   // per vertex its list position, -1 when not listed
    std::vector<int> seen_[3];    // per element the call that last took it
    int call_ = 0;
};
