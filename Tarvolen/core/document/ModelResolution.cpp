/*
 * Turns the project's definition records into what can be computed with: vertex indices with masks
 * or forces, the master and slaves of a multi-point constraint, shell material axes and nodal
 * weights. Rows name nodes by vertex element ID and sets by project id; both are translated here
 * into library indices and checked against the mesh. Constraints, forces and slave sets share
 * AppendTargetNodes, which reports the first trouble as a reason and goes on with what it can
 * resolve. NodalWeights builds its vertex-to-element tables at the first Compute that needs them
 * and reuses them for later node lists. Two more helpers search the project for orthotropic
 * materials in use and for structures and boundaries whose set is gone.
 */
#include "document/ModelResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/ProjectData.h"
#include "document/VolumeBoundary.h"

using Lattisor::ILattisor;

namespace {

// Keeps the first reason of a call.
class Reason {
public:
    // out may be null. It is written only when a reason comes, so a caller that tests the text
    // must pass it in empty.
    explicit Reason(std::string* out) : out_(out) {}
    void operator()(const std::string& text) {
        if (out_ && !given_) *out_ = text;
        given_ = true;
    }

private:
    std::string* out_;
    bool given_ = false;
};

const char kNoMesh[] = "the project has no mesh";

const char* SetWord(int kind) {
    switch (kind) {
        case TargetKind::VertexSet: return "vertex set";
        case TargetKind::LineSet: return "line set";
        case TargetKind::SurfaceSet: return "surface set";
        case TargetKind::VolumeSet: return "volume set";
        default: return "set";
    }
}

// Nodes may be handed on only when both the project's vertex IDs and the
// library know them (the two counts agree unless the document is broken).
int UsableVertexCount(const MeshData& mesh) {
    if (!mesh.library) return 0;
    // With 10 IDs and 8 library vertices the result is 8, so indices 8 and 9 are refused although
    // they have IDs.
    const auto ids = static_cast<std::int64_t>(mesh.vertexIds.size());
    return static_cast<int>(std::min<std::int64_t>(ids, mesh.library->GetNumberOfVertexElements()));
}

// The vertex index of a node named by its vertex element ID, or -1 (with the
// reason) when no usable vertex bears it.
int NodeIndex(int nodeId, const MeshData& mesh, Reason& reason) {
    const int index = mesh.VertexIndexOfId(nodeId);
    // The ID index alone is not enough: it can hold a position past the end of the library's
    // vertices.
    if (index >= 0 && index < UsableVertexCount(mesh)) return index;
    reason("no node of the mesh has the ID " + std::to_string(nodeId));
    return -1;
}

// Whether a row names anything: a node row unless its node is kNoNode, a set
// row unless its set id is negative.
bool RowNamesTarget(int kind, int target) { return kind == TargetKind::Node ? target != kNoNode : target >= 0; }

// Appends the nodes of one row target: a single node named by its ID (kind 0)
// or the distinct vertices of an element set (kinds 1 to 4), in the library's
// order.
void AppendTargetNodes(int kind, int target, const MeshData& mesh, std::vector<int>& nodes, Reason& reason) {
    // A row that names nothing is no error, so it adds no nodes and gives no reason.
    if (!RowNamesTarget(kind, target)) return;
    if (!mesh.library) {
        reason(kNoMesh);
        return;
    }
    const ILattisor& lib = *mesh.library;
    const int vertexCount = UsableVertexCount(mesh);
    if (kind == TargetKind::Node) {
        if (const int index = NodeIndex(target, mesh, reason); index >= 0) nodes.push_back(index);
        return;
    }
    // Keeps the map number below within 0 to 3. Kind 5 would reach the face sets, and a larger one
    // a null map.
    if (kind < TargetKind::VertexSet || kind > TargetKind::VolumeSet) return;

    // Target kinds start one higher than set kinds: a line set is 2 as a target and 1 in SetMap.
    const NamedSet* set = FindById(*mesh.SetMap(kind - TargetKind::VertexSet), target);
    if (!set) {
        reason(std::string("the ") + SetWord(kind) + " with id " + std::to_string(target) + " does not exist");
        return;
    }
    const int index = set->setIndex;
    std::vector<int> members;
    int count = 0;
    if (kind == TargetKind::VertexSet) {
        count = lib.GetNumberOfVertexElementsInSet(index);
        // The library's array is copied, so the checks below work on a list of our own whichever
        // kind was asked for.
        const int* p = count > 0 ? lib.GetVertexElementSetElements(index) : nullptr;
        if (p) members.assign(p, p + count);
    } else {
        // The distinct vertices of a line, surface or volume set.
        using CountFn = int (ILattisor::*)(int) const;
        using ReadFn = int (ILattisor::*)(int, int*, int) const;
        // Both tables are indexed by kind - LineSet, so their entries must stay in the order line,
        // surface, volume.
        static const CountFn counts[] = {&ILattisor::GetNumberOfVertexElementsFromLineElementSet,
                                         &ILattisor::GetNumberOfVertexElementsInSurfaceElementSet,
                                         &ILattisor::GetNumberOfVertexElementsInVolumeElementSet};
        static const ReadFn reads[] = {&ILattisor::GetVertexElementsFromLineElementSet,
                                       &ILattisor::GetVertexElementsFromSurfaceElementSet,
                                       &ILattisor::GetVertexElementsFromVolumeElementSet};
        const int k = kind - TargetKind::LineSet;
        count = (lib.*counts[k])(index);
        if (count > 0) {
            members.resize(static_cast<std::size_t>(count));
            // The second call's result replaces the first count, as it may be smaller, or negative
            // on failure.
            count = (lib.*reads[k])(index, members.data(), count);
        }
    }
    // A negative count means the library does not know the set. An empty set has count 0 and
    // passes without a reason.
    if (count < 0) {
        reason(std::string("the ") + SetWord(kind) + " '" + set->name + "' is not in the mesh");
        return;
    }
    // Drops the tail that was sized but not filled: with room for 10 and 8 read, 8 remain. The
    // minimum also keeps the list from growing with zeros, which would name vertex 0.
    members.resize(std::min<std::size_t>(members.size(), static_cast<std::size_t>(count)));
    // A bad vertex costs just itself; the good ones of the same set are still appended.
    for (int v : members) {
        if (v >= 0 && v < vertexCount)
            nodes.push_back(v);
        else
            reason(std::string("the ") + SetWord(kind) + " '" + set->name + "' names node " + std::to_string(v) +
                   ", which is not in the mesh");
    }
}

struct Vec3 {
    double x, y, z;
};
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// Coordinates lie as packed x, y, z triples, so vertex 2 is read from places 6, 7 and 8. The
// caller checks v beforehand.
Vec3 Point(const double* coords, int v) { return {coords[3 * v], coords[3 * v + 1], coords[3 * v + 2]}; }
void Store(const Vec3& a, double out[3]) {
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.z;
}

}  // namespace

// Tests whether the nine constants, in the order of MaterialDef::orthotropicConstants, give a
// positive definite elastic law.
bool IsOrthotropicMaterialStable(const double c[9]) {
    const double e1 = c[0], e2 = c[1], e3 = c[2];
    const double nu12 = c[3], nu13 = c[4], nu23 = c[5];
    const double g12 = c[6], g13 = c[7], g23 = c[8];
    // Written as !(x > 0) so that a value that is not a number fails as well. It also keeps the
    // divisions below away from zero.
    if (!(e1 > 0.0 && e2 > 0.0 && e3 > 0.0 && g12 > 0.0 && g13 > 0.0 && g23 > 0.0)) return false;
    // The minor ratios follow from the symmetry nu21 / E2 = nu12 / E1. With E1 = 100, E2 = 10 and
    // nu12 = 0.3, nu21 is 0.03.
    const double nu21 = nu12 * e2 / e1;
    const double nu31 = nu13 * e3 / e1;
    const double nu32 = nu23 * e3 / e2;
    if (!(1.0 - nu12 * nu21 > 0.0 && 1.0 - nu13 * nu31 > 0.0 && 1.0 - nu23 * nu32 > 0.0)) return false;
    // The pair tests above do not cover this one. With equal moduli and all ratios 0.5 each pair
    // gives 0.75, but here 1 - 0.75 - 0.25 = 0, which is refused. Ratios of 0.3 give 0.676 and
    // pass.
    return 1.0 - nu12 * nu21 - nu23 * nu32 - nu13 * nu31 - 2.0 * nu21 * nu32 * nu13 > 0.0;
}

// Inverts the symmetric 3 x 3 normal stiffness and reads the constants from the compliance; the
// shear moduli pass straight through. On false, out is untouched.
bool EngineeringConstantsFromStiffness(const double d[6], double g12, double g13, double g23, double out[9]) {
    // D = [[a, b, c], [b, e, f], [c, f, g]]
    const double a = d[0], b = d[1], e = d[2], c = d[3], f = d[4], g = d[5];
    // The cij are cofactors. As the matrix is symmetric, dividing them by the determinant gives
    // the inverse without a transpose.
    const double c11 = e * g - f * f;
    const double c12 = c * f - b * g;
    const double c13 = b * f - e * c;
    const double det = a * c11 + b * c12 + c * c13;
    // Refuses a determinant that is zero or not a number.
    if (!(std::fabs(det) > 0.0)) return false;
    const double c22 = a * g - c * c;
    const double c23 = b * c - a * f;
    const double c33 = a * e - b * b;
    const double s11 = c11 / det, s12 = c12 / det, s13 = c13 / det;
    const double s22 = c22 / det, s23 = c23 / det, s33 = c33 / det;
    // The compliance holds 1/E on its diagonal and -nu12/E1 beside it, hence these quotients. For
    // a diagonal stiffness 4, 2, 1 the determinant is 8, s11 is 2/8 and E1 comes out as 4.
    out[0] = 1.0 / s11;
    out[1] = 1.0 / s22;
    out[2] = 1.0 / s33;
    out[3] = -s12 / s11;
    out[4] = -s13 / s11;
    out[5] = -s23 / s22;
    out[6] = g12;
    out[7] = g13;
    out[8] = g23;
    return true;
}

// surfaceElement is the library's index, not the project element ID. On failure axis1 is left as
// it was, while normal may already have been written.
bool ShellMaterialAxes(const ILattisor& library, int surfaceElement, const double referenceDirection[3],
                       double angleDegrees, double axis1[3], double normal[3], std::string* reason) {
    Reason why(reason);
    const int vertexCount = library.GetNumberOfVertexElements();
    if (surfaceElement < 0 || surfaceElement >= library.GetNumberOfSurfaceElements()) {
        why("surface element " + std::to_string(surfaceElement) + " is not in the mesh");
        return false;
    }
    const int* nodes = library.GetSurfaceElementDefinition(surfaceElement);
    if (!nodes) {
        why("surface element " + std::to_string(surfaceElement) + " has no nodes");
        return false;
    }
    const bool quad = library.GetSurfaceElementType(surfaceElement) ==
                      static_cast<int>(Lattisor::SurfaceElementType::Quad);
    const int n = quad ? 4 : 3;
    // All corners are checked before any coordinate is read, since a bad index would read outside
    // the array.
    for (int k = 0; k < n; ++k) {
        if (nodes[k] < 0 || nodes[k] >= vertexCount) {
            why("surface element " + std::to_string(surfaceElement) + " names a node that is not in the mesh");
            return false;
        }
    }
    const double* coords = library.GetVertexElementsDefinition();
    const Vec3 p0 = Point(coords, nodes[0]), p1 = Point(coords, nodes[1]), p2 = Point(coords, nodes[2]);
    // A quad uses its diagonals, which also gives a usable normal when its four nodes are not in
    // one plane. For the unit square they are (1, 1, 0) and (-1, 1, 0), whose cross product (0, 0,
    // 2) points the same way as a triangle's with that node order.
    Vec3 d1, d2;
    if (quad) {
        d1 = Sub(p2, p0);
        d2 = Sub(Point(coords, nodes[3]), p1);
    } else {
        d1 = Sub(p1, p0);
        d2 = Sub(p2, p0);
    }
    Vec3 nrm = Cross(d1, d2);
    // Until it is scaled to length 1 further down, normal holds the raw cross product, and the two
    // failures in between leave it so.
    Store(nrm, normal);
    const Vec3 ref{referenceDirection[0], referenceDirection[1], referenceDirection[2]};
    const double nLength = Length(nrm);
    const double rLength = Length(ref);
    if (!(nLength > 0.0)) {
        why("surface element " + std::to_string(surfaceElement) + " has no area");
        return false;
    }
    if (!(rLength > 0.0)) {
        why("the reference direction has no length");
        return false;
    }
    nrm = Scale(nrm, 1.0 / nLength);
    Store(nrm, normal);
    const Vec3 r = Scale(ref, 1.0 / rLength);
    // Removes the part of the direction along the normal. Both vectors have length 1, so what
    // remains is as long as the sine of the angle between them: 30 degrees leaves 0.5.
    Vec3 p = Sub(r, Scale(nrm, Dot(r, nrm)));
    const double pLength = Length(p);
    if (pLength < 0.001745) {  // within about 0.1 degree of the normal
        why("the reference direction lies along the normal of surface element " + std::to_string(surfaceElement));
        return false;
    }
    p = Scale(p, 1.0 / pLength);
    const double theta = angleDegrees * 3.141592653589793 / 180.0;
    // p, q and the normal form a right-handed set of unit vectors, so the sum below has length 1
    // without further scaling. With the normal along z, the reference along x and 90 degrees,
    // axis1 is y.
    const Vec3 q = Cross(nrm, p);
    Store({std::sin(theta) * q.x + std::cos(theta) * p.x, std::sin(theta) * q.y + std::cos(theta) * p.y,
           std::sin(theta) * q.z + std::cos(theta) * p.z},
          axis1);
    return true;
}

// Looks through shells, then solids, then beams, each in the order of its id list, and returns the
// first name met. Empty means that no named orthotropic material was found.
std::string FirstOrthotropicMaterialName(const ProjectData& project, const std::vector<int>& shellStructureIds,
                                         const std::vector<int>& solidStructureIds,
                                         const std::vector<int>& beamStructureIds) {
    // An orthotropic material without a name is passed over, because its empty name would read as
    // nothing found.
    auto orthotropicName = [&](int materialId) -> const std::string* {
        const MaterialDef* m = FindById(project.materials, materialId);
        return m && m->orthotropic && !m->name.empty() ? &m->name : nullptr;
    };
    for (int id : shellStructureIds) {
        const ShellStructureDef* s = FindById(project.shellStructures, id);
        // A broken link from structure to property or from property to material makes the lookup
        // null, and the search goes on with the next structure.
        const ShellPropertyDef* p = s ? FindById(project.shellProperties, s->shellPropertyId) : nullptr;
        if (const std::string* name = p ? orthotropicName(p->materialId) : nullptr) return *name;
    }
    for (int id : solidStructureIds) {
        const SolidStructureDef* s = FindById(project.solidStructures, id);
        const SolidPropertyDef* p = s ? FindById(project.solidProperties, s->solidPropertyId) : nullptr;
        if (const std::string* name = p ? orthotropicName(p->materialId) : nullptr) return *name;
    }
    for (int id : beamStructureIds) {
        const BeamStructureDef* s = FindById(project.beamStructures, id);
        const BeamPropertyDef* p = s ? FindById(project.beamProperties, s->beamPropertyId) : nullptr;
        if (const std::string* name = p ? orthotropicName(p->materialId) : nullptr) return *name;
    }
    return {};
}

// Gives pairs of vertex index and mask in row order. Masks are not merged: rows with masks 3 and 4
// on vertex 5 give (5, 3) and (5, 4). A reason may come together with a partly filled result.
std::vector<std::pair<int, int>> ResolveConstraintNodes(const ConstraintDef& constraint, const MeshData& mesh,
                                                        std::string* reason) {
    Reason why(reason);
    std::vector<std::pair<int, int>> result;
    std::vector<int> nodes;
    for (const ConstraintRow& row : constraint.rows) {
        // Skipped before the target is looked up, so a row that fixes nothing can't complain about
        // a missing set.
        if (row.dofMask == 0 || !RowNamesTarget(row.targetKind, row.target)) continue;
        // AppendTargetNodes adds to the list, so nodes of the previous row would otherwise take
        // this row's mask.
        nodes.clear();
        AppendTargetNodes(row.targetKind, row.target, mesh, nodes, why);
        for (int v : nodes) result.emplace_back(v, row.dofMask);
    }
    return result;
}

int GetMpcMasterNode(const MpcDef& mpc, const MeshData& mesh, std::string* reason) {
    Reason why(reason);
    if (!mesh.library) {
        why(kNoMesh);
        return -1;
    }
    // Members of a set are already vertex indices and need a range check only, whereas masterNode
    // is an ID that goes through NodeIndex.
    if (mpc.masterSet >= 0) {
        const NamedSet* set = FindById(mesh.vertexSets, mpc.masterSet);
        if (!set) {
            why("the master vertex set with id " + std::to_string(mpc.masterSet) + " does not exist");
            return -1;
        }
        const int count = mesh.library->GetNumberOfVertexElementsInSet(set->setIndex);
        // The members are fetched only for a count of exactly 1, so the null test below also
        // covers an empty, larger or unknown set.
        const int* members = count == 1 ? mesh.library->GetVertexElementSetElements(set->setIndex) : nullptr;
        if (!members) {
            why("the master vertex set '" + set->name + "' holds " + std::to_string(std::max(count, 0)) +
                " vertices, not one");
            return -1;
        }
        if (members[0] < 0 || members[0] >= UsableVertexCount(mesh)) {
            why("the master vertex set '" + set->name + "' names a node that is not in the mesh");
            return -1;
        }
        return members[0];
    }
    if (mpc.masterSet == -1) {
        if (mpc.masterNode == kNoNode) {
            why("no master node is chosen");
            return -1;
        }
        return NodeIndex(mpc.masterNode, mesh, why);
    }
    // Reached for values below -1, among them the -2 of a set not yet chosen.
    why("the master set id " + std::to_string(mpc.masterSet) + " is not valid");
    return -1;
}

std::vector<int> GetMpcSlaveNodes(const MpcDef& mpc, const MeshData& mesh, std::string* reason) {
    Reason why(reason);
    if (!mesh.library) {
        why(kNoMesh);
        return {};
    }
    if (mpc.slaveSetId < 0 || mpc.slaveSetKind == TargetKind::Node) {
        why("no slave set is chosen");
        return {};
    }
    std::vector<int> nodes;
    AppendTargetNodes(mpc.slaveSetKind, mpc.slaveSetId, mesh, nodes, why);
    // Called without a reason, so a missing master is not reported here. It then gives -1, which
    // matches no node, and nothing is removed.
    const int master = GetMpcMasterNode(mpc, mesh);
    nodes.erase(std::remove(nodes.begin(), nodes.end(), master), nodes.end());
    // std::unique drops neighbouring duplicates only, so the sort must come first. Nodes 7, 3, 9,
    // 3 with master 9 end as 3, 7.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

// Gives one entry per row and node. Forces of several rows on the same node stay separate entries,
// so the user of the list has to add them up.
std::vector<NodalForce> ResolveNodalForces(const ForceDef& force, const MeshData& mesh, std::string* reason) {
    Reason why(reason);
    std::vector<NodalForce> result;
    std::vector<int> nodes;
    for (const ForceRow& row : force.rows) {
        if (!RowNamesTarget(row.targetKind, row.target)) continue;
        // A component that is not a number counts as given.
        if (std::all_of(std::begin(row.components), std::end(row.components), [](double c) { return c == 0.0; }))
            continue;
        nodes.clear();
        AppendTargetNodes(row.targetKind, row.target, mesh, nodes, why);
        // The divisor is the number of nodes actually resolved: a component of 100 over 4 nodes
        // gives 25 each. A node row ignores distribute, and all six components share the factor.
        double factor = 1.0;
        if (row.distribute && row.targetKind != TargetKind::Node && nodes.size() >= 2)
            factor = 1.0 / static_cast<double>(nodes.size());
        for (int v : nodes) {
            NodalForce f;
            f.node = v;
            for (int k = 0; k < 6; ++k) f.components[k] = factor * row.components[k];
            result.push_back(f);
        }
    }
    return result;
}

std::vector<double> ComputeNodalWeights(const std::vector<int>& nodes, const MeshData& mesh) {
    // The tables are built anew for each call of this function; for several node lists on one
    // mesh, one NodalWeights object does that work once.
    NodalWeights weights(mesh);
    return weights.Compute(nodes);
}

// Lists for every vertex the elements that touch it, per kind: 0 surface, 1 volume, 2 line. The
// library must exist, which Compute checks before it calls this.
void NodalWeights::Build() {
    built_ = true;
    const ILattisor& lib = *mesh_.library;
    vertexCount_ = std::max(lib.GetNumberOfVertexElements(), 0);
    // -1 says that the vertex is not in the current node list; Compute relies on finding it so at
    // each start.
    position_.assign(static_cast<std::size_t>(vertexCount_), -1);
    const int counts[3] = {std::max(lib.GetNumberOfSurfaceElements(), 0), std::max(lib.GetNumberOfVolumeElements(), 0),
                           std::max(lib.GetNumberOfLineElements(), 0)};
    // The corners of element e of kind k (n of them, 0 when it has none).
    auto corners = [&](int k, int e, int& n) -> const int* {
        if (k == 0) {
            const int* v = lib.GetSurfaceElementDefinition(e);
            n = v ? (lib.GetSurfaceElementType(e) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3) : 0;
            return v;
        }
        if (k == 1) {
            const int* v = lib.GetVolumeElementDefinition(e);
            const int type = lib.GetVolumeElementType(e);
            n = v ? (type == 0 ? 8 : type == 1 ? 6 : 4) : 0;
            return v;
        }
        const int* v = lib.GetLineElementDefinition(e);
        n = v ? 2 : 0;
        return v;
    };
    for (int k = 0; k < 3; ++k) {
        std::vector<int>& start = start_[k];
        std::vector<int>& element = element_[k];
        // Counts are stored one place up, so that the running sum turns them into start positions.
        // Vertices touched by 2, 0 and 3 elements give 0, 2, 2, 5, and the last entry is the
        // total.
        start.assign(static_cast<std::size_t>(vertexCount_) + 1, 0);
        for (int e = 0; e < counts[k]; ++e) {
            int n = 0;
            const int* v = corners(k, e, n);
            for (int c = 0; c < n; ++c)
                if (v[c] >= 0 && v[c] < vertexCount_) ++start[static_cast<std::size_t>(v[c]) + 1];
        }
        for (int i = 0; i < vertexCount_; ++i) start[i + 1] += start[i];
        element.assign(static_cast<std::size_t>(start[vertexCount_]), 0);
        // Write positions advance in a copy, since start itself must keep the beginnings of the
        // runs.
        std::vector<int> fill(start.begin(), start.end() - 1);
        // This pass must accept exactly the corners that the first one counted, or a run would
        // spill into the next vertex's.
        for (int e = 0; e < counts[k]; ++e) {
            int n = 0;
            const int* v = corners(k, e, n);
            for (int c = 0; c < n; ++c)
                if (v[c] >= 0 && v[c] < vertexCount_) element[static_cast<std::size_t>(fill[v[c]]++)] = e;
        }
        seen_[k].assign(static_cast<std::size_t>(counts[k]), -1);
    }
}

// Returns one weight per list entry, as area or length and not scaled to a sum of 1. Where nothing
// can be measured, every entry gets 1.
std::vector<double> NodalWeights::Compute(const std::vector<int>& nodes) {
    const std::vector<double> ones(nodes.size(), 1.0);
    std::vector<double> weights(nodes.size(), 0.0);
    if (!mesh_.library) return ones;
    const ILattisor& lib = *mesh_.library;
    const double* coords = lib.GetVertexElementsDefinition();
    if (lib.GetNumberOfVertexElements() <= 0 || !coords) return ones;
    if (!built_) Build();
    const int vertexCount = vertexCount_;
    // A new call number makes all marks of earlier calls stale, so seen_ needs no clearing.
    ++call_;

    // The last list position of every listed vertex (reset when done).
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] >= 0 && nodes[i] < vertexCount) position_[nodes[i]] = static_cast<int>(i);
    // A vertex listed twice keeps its last position, so measured weight goes there and the earlier
    // entry stays 0.
    auto listed = [&](int v) { return v >= 0 && v < vertexCount && position_[v] >= 0; };

    // The elements at the listed nodes, each once, in ascending order per
    // kind: the sums below add up in the order of a walk over the mesh.
    std::vector<int> around[3];
    for (int k = 0; k < 3; ++k) {
        for (int v : nodes) {
            if (v < 0 || v >= vertexCount) continue;
            for (int at = start_[k][v]; at < start_[k][v + 1]; ++at) {
                const int e = element_[k][static_cast<std::size_t>(at)];
                // An element is met once for each of its listed nodes but must be counted once.
                if (seen_[k][e] == call_) continue;
                seen_[k][e] = call_;
                around[k].push_back(e);
            }
        }
        std::sort(around[k].begin(), around[k].end());
    }

    bool anyArea = false;
    std::vector<std::uint64_t> edges;  // (smaller << 32) | larger, both listed
    auto addEdge = [&](int a, int b) {
        if (a == b || !listed(a) || !listed(b)) return;
        const auto lo = static_cast<std::uint64_t>(std::min(a, b));
        const auto hi = static_cast<std::uint64_t>(std::max(a, b));
        // Smaller index first, so the edge from 5 to 2 and the edge from 2 to 5 get the same key
        // and merge later.
        edges.push_back((lo << 32) | hi);
    };
    auto addFace = [&](const int* v, int n) {
        // Edges are collected before the test for unlisted corners, because a partly listed face
        // can still supply an edge for the length weights.
        for (int k = 0; k < n; ++k) addEdge(v[k], v[(k + 1) % n]);
        for (int k = 0; k < n; ++k)
            if (!listed(v[k])) return;
        const Vec3 p0 = Point(coords, v[0]), p1 = Point(coords, v[1]), p2 = Point(coords, v[2]);
        const Vec3 c = n == 4 ? Cross(Sub(Point(coords, v[3]), p1), Sub(p2, p0)) : Cross(Sub(p2, p0), Sub(p1, p0));
        // The cross product is twice the area for a triangle's sides and for a flat quad's
        // diagonals. A unit square gives length 2, area 1 and 0.25 per corner.
        const double area = 0.5 * Length(c);
        if (!(area > 0.0)) return;
        anyArea = true;
        for (int k = 0; k < n; ++k) weights[position_[v[k]]] += area / n;
    };

    for (int s : around[0]) {
        const int* v = lib.GetSurfaceElementDefinition(s);
        if (!v) continue;
        const bool quad = lib.GetSurfaceElementType(s) == static_cast<int>(Lattisor::SurfaceElementType::Quad);
        addFace(v, quad ? 4 : 3);
    }
    for (int e : around[1]) {
        const int* v = lib.GetVolumeElementDefinition(e);
        if (!v) continue;
        const int type = lib.GetVolumeElementType(e);
        const int faces = VolumeElementFaceCount(type == 0 || type == 1 ? type : 2);
        for (int f = 0; f < faces; ++f) {
            int face[4];
            const int n = GetVolumeElementFaceNodes(type, v, f, face);
            addFace(face, n);
        }
    }
    // Line elements supply edges and no area, so they count only when no face is fully listed.
    for (int l : around[2])
        if (const int* v = lib.GetLineElementDefinition(l)) addEdge(v[0], v[1]);

    // Without any area the nodes weigh by length, half an edge to each end. Nodes in a row at 0, 1
    // and 3 get 0.5, 1.5 and 1. Neighbouring elements repeat edges, hence the removal of
    // duplicates.
    if (!anyArea) {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (std::uint64_t key : edges) {
            const int a = static_cast<int>(key >> 32);
            const int b = static_cast<int>(key & 0xFFFFFFFFu);
            const double half = 0.5 * Length(Sub(Point(coords, a), Point(coords, b)));
            weights[position_[a]] += half;
            weights[position_[b]] += half;
        }
    }
    // Clears just the entries this call set, which costs the length of the list and not of the
    // mesh.
    for (int v : nodes)
        if (v >= 0 && v < vertexCount) position_[v] = -1;

    double sum = 0.0;
    for (double w : weights) sum += w;
    // A single node without area keeps its 0 as long as others have some; equal weights are used
    // when the whole sum is zero.
    if (weights.empty() || !(sum > 0.0)) return ones;
    return weights;
}

std::vector<DefinitionWithMissingSet> FindDefinitionsWithMissingSets(const ProjectData& project) {
    std::vector<DefinitionWithMissingSet> found;
    const MeshData& mesh = project.Mesh();
    // Ids are counted separately per set kind, so setKind must fit the field that setIdOf reads:
    // surface set 3 and volume set 3 are different sets.
    auto check = [&](const auto& map, int kind, int setKind, auto setIdOf) {
        for (const auto& [id, record] : map.items) {
            const std::int32_t setId = setIdOf(record);
            // A negative id is no set chosen yet (an item as its insert made
            // it): nothing is missing.
            if (setId >= 0 && !FindById(*mesh.SetMap(setKind), setId))
                found.push_back({kind, id, record.name, setKind, setId});
        }
    };
    // The result lists solid structures first, then shells, beams and boundaries. Constraints,
    // forces, pressures and multi-point constraints are not looked at here.
    check(project.solidStructures, DefinitionKind::SolidStructure, SetKind::Volume,
          [](const SolidStructureDef& r) { return r.volumeSetId; });
    check(project.shellStructures, DefinitionKind::ShellStructure, SetKind::Surface,
          [](const ShellStructureDef& r) { return r.surfaceSetId; });
    check(project.beamStructures, DefinitionKind::BeamStructure, SetKind::Line,
          [](const BeamStructureDef& r) { return r.lineSetId; });
    check(project.boundaries, DefinitionKind::Boundary, SetKind::Face,
          [](const BoundaryDef& r) { return r.faceSetId; });
    return found;
}
