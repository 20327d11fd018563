// The structural model transfer: the selected shell, solid and beam structures
// with their properties, materials, material axes, nodes and elements go into
// the task's IZelto, then the constraints, multi-point constraints and loads.
// The tables kept beside it lead back from solver numbers to mesh vertices,
// elements and items.
//
// Solver numbering: materials in ascending id among those used; properties
// shells, solids, beams, each in ascending id; nodes the used vertices in
// ascending vertex index; elements shells, solids, beams.
//
// A model the user did not mean is never sent silently: an element in two
// selected structures stops the transfer with an error (its stiffness and
// mass would count twice), a line listed twice in one beam set is taken once
// with a warning, a deleted constraint or load in a selection and loads that
// miss the selected structures are warnings.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/ModelResolution.h"
#include "document/VolumeBoundary.h"
#include "tasks/TaskModel.h"
#include "tasks/TasksItem.h"
#include "zelto/NodeNames.h"

namespace {

using Vec3 = std::array<double, 3>;

// Takes raw pointers so a caller can pass xyz + 3 * index straight from the mesh's flat coordinate
// array. The result points from b to a.
Vec3 Sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The length of the result is |a||b| times the sine of the angle between them. The direction
// checks in AssembleStructures compare that length with the product of the norms, so they need no
// normalised vectors.
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// An unknown set gives an empty string, so messages can be built without a separate test.
std::string SetName(const NamedSetMap& sets, int setId) {
    const auto it = sets.sets.find(setId);
    return it == sets.sets.end() ? std::string() : it->second.name;
}

// The library index of a named set, or -1.
int SetIndex(const NamedSetMap& sets, int setId) {
    const auto it = sets.sets.find(setId);
    return it == sets.sets.end() ? -1 : it->second.setIndex;
}

// Turns a mesh index into the id shown in messages. An index outside the table comes back
// unchanged: with ids {101, 102}, index 1 gives 102 and index 5 gives 5.
int IdAt(const std::vector<std::int32_t>& ids, int index) {
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : index;
}

// One accepted shell, held until the nodes are numbered. element is a mesh index, property the
// solver's number and propertyId the model's id. structure is a position in structureNames, and
// orientation is -1 when the material has no axes to set.
struct ShellRecord {
    int element, type, property, propertyId, structure, orientation;
    float thickness, angle;
};
// The solid counterpart of ShellRecord. It carries no angle, because the two vectors given with
// the orientation fix the axes completely.
struct SolidRecord {
    int element, type, property, structure, orientation;
};
// structureId is the model's id, used as the topology group key, while structure is the position
// in structureNames. The up vector is stored per element because each beam is added to the solver
// with its own.
struct BeamRecord {
    int element, property, structureId, propertyId, structure;
    float up[3];
    float angle;
};

// Kinds here are 0 shell, 1 solid, 2 beam. The stress topology uses other codes (1 shell, 2 beam,
// 3 solid), so the two must not be mixed.
const char* KindName(int kind) { return kind == 0 ? "Shell" : kind == 1 ? "Solid" : "Beam"; }
const char* KindLower(int kind) { return kind == 0 ? "shell" : kind == 1 ? "solid" : "beam"; }

}  // namespace

// Works in two passes: the selected structures are walked to collect the properties and materials
// in use, then these are sent to the solver. The index maps filled here turn model ids into solver
// numbers for AssembleStructures. On false, prepareError holds the reason and the maps may be only
// partly filled.
bool TasksItem::AssembleMaterialsAndProperties(const TaskModel& model) {
    // Having no solver is not an error: there is nothing to fill and prepareError is left alone.
    if (!feSolver) return true;
    feSolver->clearMaterials();
    feSolver->clearProperties();
    materialIndex.clear();
    shellPropertyIndex.clear();
    solidPropertyIndex.clear();
    beamPropertyIndex.clear();
    std::map<int, bool> usedMaterials, usedShell, usedSolid, usedBeam;

    // Generic in the property type, so one check serves all three kinds. The null test comes first
    // because the material message reads property->name; callers pass -1 as the material id when
    // there is no property.
    auto check = [&](int kind, const std::string& structure, const auto* property, int materialId) {
        if (!property) {
            prepareError = std::string(KindName(kind)) + " structure '" + structure + "' has no " + KindLower(kind) +
                           " property: choose one in the structure (Model → " + KindName(kind) +
                           " Property creates one)";
            return false;
        }
        if (!FindById(model.materials, materialId)) {
            prepareError = std::string(KindName(kind)) + " structure '" + structure + "': its property '" +
                           property->name +
                           "' has no material. Add one in Model → Material and choose it in the property";
            return false;
        }
        return true;
    };
    const TaskSelections& s = model.selection;
    for (int sid : s.selectedShellStructures) {
        const ShellStructureDef* st = FindById(model.shellStructures, sid);
        // A missing structure is passed over here because AssembleStructures looks up the same id
        // afterwards and stops with a "not found" message. The solid and beam loops below do the
        // same.
        if (!st) continue;
        const ShellPropertyDef* p = FindById(model.shellProperties, st->shellPropertyId);
        if (!check(0, st->name, p, p ? p->materialId : -1)) return false;
        // The maps are used as ordered sets: a property shared by several structures is entered
        // once, and the second pass then meets the ids in ascending order.
        usedShell[st->shellPropertyId] = true;
        usedMaterials[p->materialId] = true;
    }
    for (int sid : s.selectedSolidStructures) {
        const SolidStructureDef* st = FindById(model.solidStructures, sid);
        if (!st) continue;
        const SolidPropertyDef* p = FindById(model.solidProperties, st->solidPropertyId);
        if (!check(1, st->name, p, p ? p->materialId : -1)) return false;
        usedSolid[st->solidPropertyId] = true;
        usedMaterials[p->materialId] = true;
    }
    for (int sid : s.selectedBeamStructures) {
        const BeamStructureDef* st = FindById(model.beamStructures, sid);
        if (!st) continue;
        const BeamPropertyDef* p = FindById(model.beamProperties, st->beamPropertyId);
        if (!check(2, st->name, p, p ? p->materialId : -1)) return false;
        usedBeam[st->beamPropertyId] = true;
        usedMaterials[p->materialId] = true;
    }

    // Mirrors the solver's own numbering, so it may rise only after a successful add. With
    // materials 7 and 3 in use, the map yields 3 first: 3 becomes number 0 and 7 becomes number 1.
    int count = 0;
    for (const auto& [mid, used] : usedMaterials) {
        // The lookup cannot return null: check has already found each material entered in
        // usedMaterials.
        const MaterialDef& m = *FindById(model.materials, mid);
        int code = 0;
        if (m.orthotropic) {
            // The nine constants are passed in their stored order, so the array layout in the
            // material must match the argument order of this call.
            const double* c = m.orthotropicConstants;
            code = feSolver->addOrthotropicMaterial(float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]),
                                                    float(c[5]), float(c[6]), float(c[7]), float(c[8]),
                                                    float(m.density));
        } else {
            code = feSolver->addMaterial(float(m.youngsModulus), float(m.poissonsRatio), float(m.density));
        }
        if (code != 0) {
            prepareError = "Material '" + m.name + "': " + feSolver->getErrorDescription(code) +
                           ". Correct it in the material";
            return false;
        }
        materialIndex[mid] = count++;
    }
    // One counter runs through all three property kinds, since elements refer to properties by a
    // single number. Two shell properties, one solid and one beam property get 0 and 1, 2, and 3.
    int properties = 0;
    for (const auto& [pid, used] : usedShell) {
        const ShellPropertyDef& p = *FindById(model.shellProperties, pid);
        // at() cannot throw here: the pass over the structures entered the material of each used
        // property, and the loop above gave it a number.
        const int code = feSolver->addShellProperty(materialIndex.at(p.materialId), float(p.thickness));
        if (code != 0) {
            prepareError = "Shell property '" + p.name + "': " + feSolver->getErrorDescription(code) +
                           ". Give it a positive thickness";
            return false;
        }
        shellPropertyIndex[pid] = properties++;
    }
    for (const auto& [pid, used] : usedSolid) {
        const SolidPropertyDef& p = *FindById(model.solidProperties, pid);
        feSolver->addSolidProperty(materialIndex.at(p.materialId));
        solidPropertyIndex[pid] = properties++;
    }
    for (const auto& [pid, used] : usedBeam) {
        const BeamPropertyDef& p = *FindById(model.beamProperties, pid);
        // The outline is narrowed to floats in a flat array. The size passed on is the number of
        // coordinates, not the number of outline points.
        std::vector<float> coords(p.outline.begin(), p.outline.end());
        const int code = feSolver->addBeamProperty(materialIndex.at(p.materialId), static_cast<int>(coords.size()),
                                                   coords.data());
        if (code != 0) {
            prepareError = "Beam property '" + p.name + "': " + feSolver->getErrorDescription(code) +
                           ". Correct the section in the property's section editor";
            return false;
        }
        beamPropertyIndex[pid] = properties++;
    }
    return true;
}

// Collects and checks first, sends afterwards. Elements go into records while their vertices are
// marked, the marked vertices are numbered, and only then are nodes and elements added. This order
// is needed because an element is sent with node numbers, which exist only once all structures and
// multi-point masters have been seen. On an error the function returns early with the reason in
// prepareError.
void TasksItem::AssembleStructures(const TaskModel& model) {
    if (!feSolver) return;
    CapturePreparedGeometry(model);
    feSolver->clearNodes();
    feSolver->clearElements();
    // Cleared before any check, so a message left by an earlier assembly cannot be reported for
    // this one.
    prepareError.clear();
    nodeVertices.clear();
    nodeIds.clear();
    vertexNodeMap.clear();
    vertexNodeTable.clear();
    shellElementSources.clear();
    solidElementSources.clear();
    beamElementSources.clear();
    // The shared tables are dropped up front and set again only at the very end. An early return
    // therefore leaves them empty instead of describing the previous model.
    faceNumbers.reset();
    faceCorners.reset();
    faceCornerCounts.reset();
    faceElements.reset();
    stressTopology.reset();
    shellPropertyIds.clear();
    beamPropertyIds.clear();

    const TaskSelections& s = model.selection;
    // An empty selection is not treated as an error: the tables stay empty and prepareError stays
    // blank, so ReportPrepareError returns true.
    if (s.selectedShellStructures.empty() && s.selectedSolidStructures.empty() && s.selectedBeamStructures.empty())
        return;
    // Must run before the records are built, because they take their solver property numbers from
    // the maps it fills. It has already set prepareError when it returns false.
    if (!AssembleMaterialsAndProperties(model)) return;
    // The local orientations counter below starts at 0, so the solver's list has to start empty
    // too or the numbers would point at old axes.
    feSolver->clearMaterialOrientations();

    const MeshData& mesh = *model.mesh;
    const Lattisor::ILattisor* library = model.Library();
    if (!library) {
        prepareError = "The project has no mesh";
        return;
    }
    const int vertexCount = library->GetNumberOfVertexElements();
    const double* xyz = library->GetVertexElementsDefinition();
    const int surfaceCount = library->GetNumberOfSurfaceElements();
    const int volumeCount = library->GetNumberOfVolumeElements();
    const int lineCount = library->GetNumberOfLineElements();
    // One flag per mesh vertex, set by accepted elements and by the masters of multi-point
    // constraints. The node numbering further down reads nothing else. max keeps a negative count
    // from becoming a huge size.
    std::vector<char> used(static_cast<std::size_t>(std::max(vertexCount, 0)), 0);
    auto markUsed = [&](const int* nodes, int n) {
        for (int k = 0; k < n; ++k)
            if (nodes[k] >= 0 && nodes[k] < vertexCount) used[nodes[k]] = 1;
    };

    // Position in this list is the structure number used by the owner tables, the records and the
    // topology. Shell structures come first, then solids, then beams, each in selection order.
    std::vector<std::string> structureNames;
    std::vector<ShellRecord> shells;
    std::vector<SolidRecord> solids;
    std::vector<BeamRecord> beams;
    // The number the solver gives the next material orientation. It rises only after
    // addMaterialOrientation has returned 0.
    int orientations = 0;

    // Which selected structure already holds an element (by element index):
    // an element in two structures would be two solver elements.
    std::vector<int> surfaceOwner(static_cast<std::size_t>(std::max(surfaceCount, 0)), -1);
    std::vector<int> volumeOwner(static_cast<std::size_t>(std::max(volumeCount, 0)), -1);
    std::vector<int> lineOwner(static_cast<std::size_t>(std::max(lineCount, 0)), -1);

    // Shell and solid structures.
    struct Queued {
        int kind;  // 0 shell, 1 solid
        int id;
        int orientation;
        float angle;
    };
    // Shells are queued before solids and their orientations are created here, ahead of any
    // element. The loop over the queue can then treat both kinds alike. An id enters only after
    // its structure was found, which is why the later lookups are dereferenced without a test.
    std::vector<Queued> queue;
    for (int sid : s.selectedShellStructures) {
        const ShellStructureDef* st = FindById(model.shellStructures, sid);
        if (!st) {
            prepareError = "Shell structure ID " + std::to_string(sid) + " not found";
            return;
        }
        const ShellPropertyDef* p = FindById(model.shellProperties, st->shellPropertyId);
        const MaterialDef* m = p ? FindById(model.materials, p->materialId) : nullptr;
        // -1 means no orientation. It stays so for an isotropic material, where the reference
        // direction is neither sent nor checked.
        int orientation = -1;
        if (m && m->orthotropic) {
            const double* d = st->referenceDirection;
            // Finds the global axis along which the direction has its smallest component, for use
            // as the second vector. That axis can never be parallel to a nonzero direction. For
            // (0.6, 0.8, 0.1) the search ends at axis 2 and v becomes (0, 0, 1); for (1, 0, 0) it
            // ends at axis 1, because a tie keeps the earlier axis.
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(d[k]) < std::fabs(d[axis])) axis = k;
            float a1[3] = {float(d[0]), float(d[1]), float(d[2])};
            float v[3] = {0.0f, 0.0f, 0.0f};
            v[axis] = 1.0f;
            // Since v cannot run along a nonzero a1, a refusal here is put down to a zero
            // direction, and the message says just that.
            if (feSolver->addMaterialOrientation(a1, v) != 0) {
                prepareError = "Structure '" + st->name +
                               "': its Reference Direction is zero. Give it a direction along the shell";
                return;
            }
            orientation = orientations++;
        }
        // The angle is passed on only together with an orientation, so an angle left in a
        // structure with an isotropic material has no effect.
        queue.push_back({0, sid, orientation, orientation >= 0 ? float(st->materialAngle) : 0.0f});
    }
    for (int sid : s.selectedSolidStructures) {
        const SolidStructureDef* st = FindById(model.solidStructures, sid);
        if (!st) {
            prepareError = "Solid structure ID " + std::to_string(sid) + " not found";
            return;
        }
        const SolidPropertyDef* p = FindById(model.solidProperties, st->solidPropertyId);
        const MaterialDef* m = p ? FindById(model.materials, p->materialId) : nullptr;
        int orientation = -1;
        if (m && m->orthotropic) {
            float a1[3], v[3];
            // Both vectors come from the user here, unlike for shells, so they can be parallel as
            // well as zero. The message below covers both cases.
            for (int k = 0; k < 3; ++k) a1[k] = float(st->materialAxis1[k]), v[k] = float(st->inPlaneVector[k]);
            if (feSolver->addMaterialOrientation(a1, v) != 0) {
                prepareError = "Structure '" + st->name +
                               "': its Material Axis 1 and In Plane 12 are zero or run along each other. Correct "
                               "them in the structure";
                return;
            }
            orientation = orientations++;
        }
        queue.push_back({1, sid, orientation, 0.0f});
    }

    for (const Queued& q : queue) {
        // Taken before the name is pushed, so it is the position this structure's name is about to
        // get.
        const int structureIndex = static_cast<int>(structureNames.size());
        const bool shell = q.kind == 0;
        const std::string& stName =
            shell ? FindById(model.shellStructures, q.id)->name : FindById(model.solidStructures, q.id)->name;
        structureNames.push_back(stName);
        const int setId = shell ? FindById(model.shellStructures, q.id)->surfaceSetId
                                : FindById(model.solidStructures, q.id)->volumeSetId;
        const NamedSetMap& sets = shell ? mesh.surfaceSets : mesh.volumeSets;
        const int setIndex = SetIndex(sets, setId);
        const char* setWord = shell ? "surface" : "volume";
        if (setIndex < 0) {
            prepareError = std::string(KindName(q.kind)) + " structure '" + stName + "' has no " + setWord +
                           " set: choose one in the structure";
            return;
        }
        const int members = shell ? library->GetNumberOfSurfaceElementsInSet(setIndex)
                                  : library->GetNumberOfVolumeElementsInSet(setIndex);
        const int* list = shell ? library->GetSurfaceElementSetElements(setIndex)
                                : library->GetVolumeElementSetElements(setIndex);
        const int range = shell ? surfaceCount : volumeCount;
        // Flags instead of the list itself: indices out of range are dropped, repeats collapse,
        // and the loop below meets the elements in ascending index whatever the order in the set.
        // A list {5, 2, 5} gives kept = 2 and the elements 2, 5.
        std::vector<char> in(static_cast<std::size_t>(std::max(range, 0)), 0);
        int kept = 0;
        for (int k = 0; list && k < members; ++k)
            if (list[k] >= 0 && list[k] < range && !in[list[k]]) in[list[k]] = 1, ++kept;
        // Also catches a null list and a set whose indices are all out of range, since kept counts
        // only accepted elements.
        if (kept == 0) {
            prepareError = std::string(KindName(q.kind)) + " structure '" + stName + "': its " + setWord + " set '" +
                           SetName(sets, setId) + "' has no elements";
            return;
        }
        // Surfaces and volumes are indexed separately, so each kind has its own owner table.
        // Surface 4 and volume 4 do not clash.
        std::vector<int>& owner = shell ? surfaceOwner : volumeOwner;
        for (int e = 0; e < range; ++e) {
            if (!in[e]) continue;
            // Repeats within one set are already gone, so an owner found here was entered by an
            // earlier pass of the queue loop. Its stored number leads back to the name for the
            // message.
            if (owner[e] >= 0) {
                prepareError = std::string(shell ? "Surface" : "Volume") + " element " +
                               std::to_string(IdAt(shell ? mesh.surfaceIds : mesh.volumeIds, e)) + " lies in " +
                               KindLower(q.kind) + " structures '" + structureNames[owner[e]] + "' and '" + stName +
                               "': its stiffness and mass would count twice. Select only one of them in the task, "
                               "or take the element out of one set";
                return;
            }
            owner[e] = structureIndex;
            if (shell) {
                const ShellStructureDef& st = *FindById(model.shellStructures, q.id);
                const ShellPropertyDef& p = *FindById(model.shellProperties, st.shellPropertyId);
                const int type = library->GetSurfaceElementType(e);
                const int* nodes = library->GetSurfaceElementDefinition(e);
                const int n = type == 0 ? 3 : 4;
                if (!nodes) continue;
                // Checked only when the material has axes. A reference direction along the normal
                // has no projection onto the shell, so it could not define an axis in its plane.
                if (q.orientation >= 0 && xyz) {
                    // Only the direction of the normal matters, not its length. A triangle uses
                    // its two edges from node 0. A quad uses its diagonals 0-2 and 1-3, so all
                    // four corners count even when they do not lie in one plane.
                    Vec3 normal;
                    if (n == 3)
                        normal = Cross(Sub(xyz + 3 * nodes[1], xyz + 3 * nodes[0]),
                                       Sub(xyz + 3 * nodes[2], xyz + 3 * nodes[0]));
                    else
                        normal = Cross(Sub(xyz + 3 * nodes[2], xyz + 3 * nodes[0]),
                                       Sub(xyz + 3 * nodes[3], xyz + 3 * nodes[1]));
                    const Vec3 d{st.referenceDirection[0], st.referenceDirection[1], st.referenceDirection[2]};
                    const double dn = Norm(d) * Norm(normal);
                    // |d x n| / (|d||n|) is the sine of the angle between them, so the limit
                    // 0.001745 corresponds to about 0.1 degree, on either side of the shell. dn >
                    // 0 leaves out elements without area, for which no normal exists.
                    if (dn > 0 && Norm(Cross(d, normal)) < 0.001745 * dn) {
                        prepareError = "Shell structure '" + stName +
                                       "': its Reference Direction is normal to surface element " +
                                       std::to_string(IdAt(mesh.surfaceIds, e)) +
                                       ". Give it a direction along the shell, or split the structure";
                        return;
                    }
                }
                // at() finds the entry because AssembleMaterialsAndProperties stored one for each
                // selected shell structure it found. Both the solver number and the model id are
                // kept: the first goes to the solver, the second into shellPropertyIds.
                shells.push_back({e, type, shellPropertyIndex.at(st.shellPropertyId), st.shellPropertyId,
                                  structureIndex, q.orientation, float(p.thickness), q.angle});
                markUsed(nodes, n);
            } else {
                const SolidStructureDef& st = *FindById(model.solidStructures, q.id);
                const int type = library->GetVolumeElementType(e);
                const int* nodes = library->GetVolumeElementDefinition(e);
                if (!nodes) continue;
                solids.push_back({e, type, solidPropertyIndex.at(st.solidPropertyId), structureIndex, q.orientation});
                // Type 0 has 8 nodes, type 1 has 6 and the rest 4. The element loop below uses the
                // same mapping and the two must agree, or an element would refer to a vertex that
                // never got a node number.
                markUsed(nodes, type == 0 ? 8 : type == 1 ? 6 : 4);
            }
        }
    }

    // Beam structures.
    std::unordered_map<int, int> beamStructureIndex;
    // Beams are taken in the order of the line set, not in ascending index as shells and solids
    // are, and repeats are counted so that they can be reported.
    for (int sid : s.selectedBeamStructures) {
        const BeamStructureDef* st = FindById(model.beamStructures, sid);
        if (!st) {
            prepareError = "Beam structure ID " + std::to_string(sid) + " not found";
            return;
        }
        const auto property = beamPropertyIndex.find(st->beamPropertyId);
        if (property == beamPropertyIndex.end()) {
            prepareError = "Beam structure '" + st->name +
                           "' has no beam property: choose one in the structure (Model → Beam Property creates one)";
            return;
        }
        const int setIndex = SetIndex(mesh.lineSets, st->lineSetId);
        if (setIndex < 0) {
            prepareError = "Beam structure '" + st->name + "' has no line set: choose one in the structure";
            return;
        }
        const BeamPropertyDef* p = FindById(model.beamProperties, st->beamPropertyId);
        const MaterialDef* m = p ? FindById(model.materials, p->materialId) : nullptr;
        // As with shells, the angle counts only for an orthotropic material. Zero means the solver
        // is not given one.
        const float angle = m && m->orthotropic ? float(st->materialAngle) : 0.0f;
        const int members = library->GetNumberOfLineElementsInSet(setIndex);
        const int* list = library->GetLineElementSetElements(setIndex);
        const int structureIndex = static_cast<int>(structureNames.size());
        structureNames.push_back(st->name);
        beamStructureIndex[sid] = structureIndex;
        int added = 0, repeats = 0;
        const Vec3 u{st->sectionYDirection[0], st->sectionYDirection[1], st->sectionYDirection[2]};
        for (int k = 0; list && k < members; ++k) {
            const int e = list[k];
            if (e < 0 || e >= lineCount) continue;
            // Must come before the general owner test: the same structure number means a repeat in
            // this set, which is only counted, while any other owner is an error.
            if (lineOwner[e] == structureIndex) {
                ++repeats;
                continue;
            }
            if (lineOwner[e] >= 0) {
                prepareError = "Line element " + std::to_string(IdAt(mesh.lineIds, e)) + " lies in beam structures '" +
                               structureNames[lineOwner[e]] + "' and '" + st->name +
                               "': its stiffness and mass would count twice. Select only one of them in the task, "
                               "or take the element out of one set";
                return;
            }
            const int* nodes = library->GetLineElementDefinition(e);
            // Such a line is skipped without being owned or counted in added, so a set made up
            // only of such lines ends in the "no elements" error below.
            if (!nodes || !xyz) continue;
            const Vec3 edge = Sub(xyz + 3 * nodes[1], xyz + 3 * nodes[0]);
            // Has to precede the up vector test. With a zero edge both sides of that comparison
            // are 0, so it would succeed as well and blame the up vector for a line without
            // length.
            if (Norm(edge) == 0.0) {
                prepareError = "Beam structure '" + st->name + "': line element " +
                               std::to_string(IdAt(mesh.lineIds, e)) +
                               " has zero length. Merge its two nodes or take it out of the line set";
                return;
            }
            // Compares the sine of the angle between up vector and beam with 1e-6, independent of
            // both lengths. Equality is included so that a zero up vector is caught too (0 <= 0).
            // Up (0, 0, 1) on edge (0, 0, 2) gives 0 and is refused; on edge (1, 0, 0) it gives 1
            // and passes.
            if (Norm(Cross(u, edge)) <= 1e-6 * Norm(edge) * Norm(u)) {
                prepareError = Norm(u) > 0
                                   ? "Beam structure '" + st->name + "': its up vector runs along line element " +
                                         std::to_string(IdAt(mesh.lineIds, e)) +
                                         ". Choose an up vector across the beam, or split the structure"
                                   : "Beam structure '" + st->name +
                                         "': its up vector is zero. Give it a direction across the beam";
                return;
            }
            // Ownership is entered only after all checks, together with the record, so lineOwner
            // names exactly the lines that are in beams.
            lineOwner[e] = structureIndex;
            beams.push_back({e, property->second, sid, st->beamPropertyId, structureIndex,
                             {float(u[0]), float(u[1]), float(u[2])}, angle});
            markUsed(nodes, 2);
            ++added;
        }
        // Logged once per structure with the number of extra listings: a line listed three times
        // adds 2 to the count.
        if (repeats > 0)
            QueueTaskLogLine("WARNING: Beam structure '" + st->name + "': its line set '" +
                             SetName(mesh.lineSets, st->lineSetId) + "' lists " + std::to_string(repeats) +
                             " line element(s) more than once; each is taken once");
        if (added == 0) {
            prepareError = "Beam structure '" + st->name + "': its line set '" + SetName(mesh.lineSets, st->lineSetId) +
                           "' has no elements";
            return;
        }
    }
    // The kept count above is taken before element definitions are read, and elements without one
    // are skipped, so a nonempty set can still leave no records.
    if (shells.empty() && solids.empty() && beams.empty()) {
        prepareError = "The selected structures have no elements";
        return;
    }

    // Master nodes of multi-point constraints whose slaves are on the model.
    for (int mid : s.selectedMpcs) {
        // A master is often a free vertex that belongs to no element. Without the mark it would
        // get no node, and AssembleConstraints would then leave the constraint out. A deleted
        // constraint is passed over here because AssembleConstraints logs the warning.
        const MpcDef* mpc = FindById(model.mpcs, mid);
        if (!mpc) continue;
        const int master = GetMpcMasterNode(*mpc, mesh);
        if (master < 0 || master >= vertexCount) continue;
        // One slave on the model is enough. If there is none the master stays unmarked, so no
        // loose node is created for a constraint that will not be applied.
        for (int slave : GetMpcSlaveNodes(*mpc, mesh))
            if (slave >= 0 && slave < vertexCount && used[slave]) {
                used[master] = 1;
                break;
            }
    }

    // Nodes.
    vertexNodeTable.assign(static_cast<std::size_t>(vertexCount), -1);
    std::vector<float> coords;
    for (int v = 0; v < vertexCount; ++v) {
        if (!used[v]) continue;
        // The number is the size before the push. With vertices 2, 5 and 9 in use the nodes are 0,
        // 1 and 2: vertexNodeTable[5] is 1 and nodeVertices[1] is 5.
        vertexNodeTable[v] = static_cast<int>(nodeVertices.size());
        vertexNodeMap[v] = static_cast<int>(nodeVertices.size());
        nodeVertices.push_back(v);
        // Kept in node order so that WithNodeIds can replace node numbers in solver messages with
        // mesh ids.
        nodeIds.push_back(mesh.VertexIdAt(v));
        for (int k = 0; k < 3; ++k) coords.push_back(float(xyz[3 * v + k]));
    }
    feSolver->storeNodes(static_cast<int>(nodeVertices.size()), coords.data());

    // Elements and the topology beside them.
    auto topology = std::make_shared<StressTopology>();
    topology->structureNames = structureNames;
    // kind is 1 for shells, 2 for beams and 3 for solids. key is the solver property number for
    // shells and solids, but the structure id for beams. The nodes are mesh vertices, not solver
    // nodes.
    auto addTopology = [&](int kind, int key, const int* nodes, int n, int elementId, int structure) {
        topology->kinds.push_back(kind);
        topology->groupKeys.push_back(key);
        // Each element takes eight slots, padded with -1, so the nodes of element i start at 8 *
        // i. A triangle stores three vertices and five times -1.
        for (int k = 0; k < 8; ++k) topology->elementNodes.push_back(k < n ? nodes[k] : -1);
        topology->elementIds.push_back(elementId);
        topology->elementStructures.push_back(structure);
    };
    auto numbers = std::make_shared<std::vector<std::int32_t>>();
    auto corners = std::make_shared<std::vector<std::int32_t>>();
    auto counts = std::make_shared<std::vector<std::int32_t>>();
    auto owners = std::make_shared<std::vector<std::int32_t>>();
    auto thick = std::make_shared<ThickModel>();
    // Appends one row to four parallel tables. The face number is the number of rows so far, the
    // corners take four slots padded with -1, and the owner is a solver element number. The
    // corners of face 2 are therefore at positions 8 to 11.
    auto addFace = [&](const int* c, int n, int element) {
        numbers->push_back(static_cast<int>(counts->size()));
        for (int k = 0; k < 4; ++k) corners->push_back(k < n ? c[k] : -1);
        counts->push_back(n);
        owners->push_back(element);
    };

    // The number the solver gives the next element, carried on through shells, solids and beams.
    // It must rise exactly once per element added, since orientations, angles and face owners are
    // all addressed by it.
    int element = 0;
    for (const ShellRecord& r : shells) {
        const int* nodes = library->GetSurfaceElementDefinition(r.element);
        const int n = r.type == 0 ? 3 : 4;
        int solverNodes[4];
        // Each vertex here was marked when its record was made, so the table holds a node number
        // for it.
        for (int k = 0; k < n; ++k) solverNodes[k] = vertexNodeTable[nodes[k]];
        if (n == 4) feSolver->addQuadElement(r.property, solverNodes);
        else feSolver->addTriaElement(r.property, solverNodes);
        // The setters address the element by number, so they come after the add call that creates
        // it.
        if (r.orientation >= 0) feSolver->setElementMaterialOrientation(element, r.orientation);
        if (r.angle != 0.0f) feSolver->setElementMaterialAngle(element, r.angle);
        shellElementSources.push_back(r.element);
        shellPropertyIds.push_back(r.propertyId);
        addTopology(1, r.property, nodes, n, IdAt(mesh.surfaceIds, r.element), r.structure);
        ThickShellElement t;
        // This is the face number, not the solver element number, and must be read before addFace
        // adds the row. The two agree for shells, but not for beams once solids lie between.
        t.elementIndex = static_cast<int>(counts->size());
        for (int k = 0; k < n; ++k) t.nodes[k] = nodes[k];
        t.nodeCount = n;
        t.thickness = r.thickness;
        thick->shellElements.push_back(t);
        addFace(nodes, n, element);
        ++element;
    }
    // No faces are added in this loop. Only the outer faces of solids belong in the face tables,
    // and they can be found only with all solids known.
    for (const SolidRecord& r : solids) {
        const int* nodes = library->GetVolumeElementDefinition(r.element);
        const int n = r.type == 0 ? 8 : r.type == 1 ? 6 : 4;
        int solverNodes[8];
        for (int k = 0; k < n; ++k) solverNodes[k] = vertexNodeTable[nodes[k]];
        if (r.type == 0) feSolver->addHexaElement(r.property, solverNodes);
        else if (r.type == 1) feSolver->addWedgeElement(r.property, solverNodes);
        else feSolver->addTetraElement(r.property, solverNodes);
        if (r.orientation >= 0) feSolver->setElementMaterialOrientation(element, r.orientation);
        solidElementSources.push_back(r.element);
        addTopology(3, r.property, nodes, n, IdAt(mesh.volumeIds, r.element), r.structure);
        ++element;
    }
    // Runs parallel to the face corners, four entries per face. At this point only shell faces
    // exist, and they get -1 throughout; solid and beam faces append their own entries below.
    std::vector<int> faceLocals(counts->size() * 4, -1);
    if (!solids.empty()) {
        std::vector<std::int32_t> tri, quad, triOwner, quadOwner;
        // The boundary is taken over the transferred solids only. The owners are used below as
        // positions in solidElementSources, not as mesh indices.
        CollectBoundaryFaceNodes(library, tri, quad, triOwner, quadOwner, solidElementSources);
        // Adds the faces and records, for each corner, its place among the nodes of the owning
        // solid.
        auto addSolidFaces = [&](const std::vector<std::int32_t>& faceNodes, const std::vector<std::int32_t>& faceOwners,
                                 int n) {
            for (std::size_t f = 0; f < faceOwners.size(); ++f) {
                const int position = faceOwners[f];
                // Solids follow the shells in the solver. With 10 shells, the solid at position 3
                // is solver element 13 and its nodes start at slot 104 of the topology.
                const int solver = static_cast<int>(shells.size()) + position;
                addFace(&faceNodes[f * n], n, solver);
                const int* elementNodes = &topology->elementNodes[static_cast<std::size_t>(solver) * 8];
                // Four entries are written even for a triangle, the last one -1, to keep step with
                // the corners. If a solid lists the same vertex twice, the later place is taken.
                for (int k = 0; k < 4; ++k) {
                    int local = -1;
                    if (k < n)
                        for (int j = 0; j < 8; ++j)
                            if (elementNodes[j] == faceNodes[f * n + k]) local = j;
                    faceLocals.push_back(local);
                }
            }
        };
        // Triangles go before quads, so the face order is shells, solid triangles, solid quads,
        // then beams.
        addSolidFaces(tri, triOwner, 3);
        addSolidFaces(quad, quadOwner, 4);
    }
    // From property id to position in thick->sections, so beams that share a property share one
    // outline instead of each storing a copy.
    std::unordered_map<int, int> sectionOfProperty;
    for (const BeamRecord& r : beams) {
        const int* nodes = library->GetLineElementDefinition(r.element);
        const int solverNodes[2] = {vertexNodeTable[nodes[0]], vertexNodeTable[nodes[1]]};
        feSolver->addBeamElement(r.property, solverNodes, r.up);
        if (r.angle != 0.0f) feSolver->setElementMaterialAngle(element, r.angle);
        beamElementSources.push_back(r.element);
        beamPropertyIds.push_back(r.propertyId);
        addTopology(2, r.structureId, nodes, 2, IdAt(mesh.lineIds, r.element), r.structure);
        auto section = sectionOfProperty.find(r.propertyId);
        // The first beam with a property appends its outline; later ones find the position. The
        // index is the size before the push, so the first section is 0.
        if (section == sectionOfProperty.end()) {
            const BeamPropertyDef* p = FindById(model.beamProperties, r.propertyId);
            section = sectionOfProperty.emplace(r.propertyId, static_cast<int>(thick->sections.size())).first;
            thick->sections.push_back(p ? p->outline : std::vector<double>{});
        }
        ThickBeamElement t;
        t.elementIndex = static_cast<int>(counts->size());
        t.node1 = nodes[0];
        t.node2 = nodes[1];
        t.sectionIndex = section->second;
        t.structureId = r.structureId;
        for (int k = 0; k < 3; ++k) t.orientation[k] = r.up[k];
        thick->beamElements.push_back(t);
        // A beam enters the face tables as a row with two corners, so face numbers cover all
        // shells and beams as well as the outer faces of solids.
        addFace(nodes, 2, element);
        // Keeps faceLocals at four entries per face; without these the table would be shorter than
        // the corner table.
        for (int k = 0; k < 4; ++k) faceLocals.push_back(-1);
        ++element;
    }
    topology->faceCornerLocals = std::move(faceLocals);
    // Published only now, when the tables are complete and agree with each other.
    faceNumbers = numbers;
    faceCorners = corners;
    faceCornerCounts = counts;
    faceElements = owners;
    stressTopology = topology;
    if (preparedGeometry) preparedGeometry->thickModel = thick;

    // Runs last because it translates vertices through vertexNodeMap, which is complete only after
    // the node numbering.
    AssembleConstraints(model);
}

// Sends constraints and multi-point constraints for the nodes already numbered. Problems are
// logged as warnings and the rest is still applied, so each path returns true. The solver's lists
// are cleared first, so a repeated call does not add them twice.
bool TasksItem::AssembleConstraints(const TaskModel& model) {
    if (!feSolver) return true;
    const MeshData& mesh = *model.mesh;
    feSolver->clearConstraints();
    for (int cid : model.selection.selectedConstraints) {
        const ConstraintDef* constraint = FindById(model.constraints, cid);
        if (!constraint) {
            // A deleted constraint stays in the selection until the user
            // unticks it; the others are applied all the same.
            QueueTaskLogLine("WARNING: Constraint ID " + std::to_string(cid) +
                             " not found: it was deleted. The other constraints are applied; untick it in the task");
            continue;
        }
        std::string reason;
        // mask holds one bit for each of the six components: a mask of 5 (binary 101) sends
        // components 0 and 2. Vertices that are not on the model are left out.
        for (const auto& [vertex, mask] : ResolveConstraintNodes(*constraint, mesh, &reason)) {
            const auto node = vertexNodeMap.find(vertex);
            if (node == vertexNodeMap.end()) continue;
            for (int k = 0; k < 6; ++k)
                if (mask & (1 << k)) feSolver->addConstraint(node->second, k);
        }
        // Logged after the loop, so a reason does not hold back the nodes that were resolved.
        if (!reason.empty()) QueueTaskLogLine("WARNING: Constraint '" + constraint->name + "': " + reason);
    }

    feSolver->clearMpcs();
    // Holds the ids in the order they were added, so a position in it is the solver's constraint
    // number. ExplainSolverFailure turns that number back into a name.
    appliedMpcs.clear();
    NodalWeights nodalWeights(mesh);  // the elements at each vertex, gathered once for all constraints
    for (int mid : model.selection.selectedMpcs) {
        const MpcDef* mpc = FindById(model.mpcs, mid);
        if (!mpc) {
            QueueTaskLogLine("WARNING: Multi point constraint ID " + std::to_string(mid) + " not found");
            continue;
        }
        const int masterVertex = GetMpcMasterNode(*mpc, mesh);
        const auto master = vertexNodeMap.find(masterVertex);
        // Parallel lists of the same slaves, as solver nodes and as mesh vertices. The weights are
        // computed from the vertices and passed with the nodes, so both must be filled in the same
        // order and leave out the same slaves.
        std::vector<int> slaves, slaveVertices;
        for (int v : GetMpcSlaveNodes(*mpc, mesh)) {
            const auto node = vertexNodeMap.find(v);
            if (node != vertexNodeMap.end()) slaves.push_back(node->second), slaveVertices.push_back(v);
        }
        // A master that is off the model was not marked in AssembleStructures, which is the case
        // where none of its slaves is in use.
        if (master == vertexNodeMap.end() || slaves.empty()) {
            QueueTaskLogLine("WARNING: Multi point constraint '" + mpc->name +
                             "' is not applied: it has no master node, or none of its slave nodes is on the "
                             "selected structures");
            continue;
        }
        if (mpc->type == MpcDef::Rigid) {
            feSolver->addRigidMpc(master->second, slaves.data(), static_cast<int>(slaves.size()), mpc->tieRotations);
        } else {
            // Weights are computed over the slaves that are on the model only, one for each entry
            // of slaves.
            std::vector<double> weights = nodalWeights.Compute(slaveVertices);
            feSolver->addAverageMpc(master->second, slaves.data(), static_cast<int>(slaves.size()), weights.data());
        }
        // Only for constraints actually sent. Adding a skipped one would shift the later numbers
        // and give the wrong name in a failure message.
        appliedMpcs.push_back(mid);
    }
    return true;
}

// Adds to the overall total and to the case's own count. The list grows on demand, even for a
// count of 0: case 2 on an empty list makes three entries, the first two 0. A negative case counts
// in the total only.
void TasksItem::CountAppliedLoad(int loadCase, int count) {
    appliedLoadCount += count;
    if (loadCase < 0) return;
    if (static_cast<std::size_t>(loadCase) >= appliedLoadsPerCase.size())
        appliedLoadsPerCase.resize(static_cast<std::size_t>(loadCase) + 1, 0);
    appliedLoadsPerCase[static_cast<std::size_t>(loadCase)] += count;
}

// Clears the solver's loads and all counters, then applies forces, pressures and gravity. The
// other two functions only add, so calling them alone would pile loads on top of the earlier ones.
// The node map and element source lists must already be filled by AssembleStructures.
void TasksItem::ApplyLoads(const TaskModel& model) {
    if (!feSolver) return;
    feSolver->clearLoad();
    droppedLoadCount = 0;
    appliedLoadCount = 0;
    appliedLoadsPerCase.clear();
    const TaskSelections& s = model.selection;
    auto applyForces = [&](const std::vector<int>& ids, int loadCase) {
        for (int fid : ids) {
            const ForceDef* force = FindById(model.forces, fid);
            if (!force) {
                QueueTaskLogLine("WARNING: Force ID " + std::to_string(fid) + " not found: it was deleted");
                continue;
            }
            // Both count nodal loads of this force, whatever their components. If 2 of 10 nodes
            // are off the model, the warning says 2 of 10 and the other 8 are still applied.
            int dropped = 0, total = 0;
            for (const NodalForce& f : ResolveNodalForces(*force, *model.mesh)) {
                ++total;
                const auto node = vertexNodeMap.find(f.node);
                if (node == vertexNodeMap.end()) {
                    ++dropped;
                    continue;
                }
                // Zero components are neither sent nor counted, so a nodal force with two nonzero
                // components counts as two applied loads.
                for (int k = 0; k < 6; ++k)
                    if (f.components[k] != 0.0) {
                        feSolver->addForce(node->second, k, float(f.components[k]), loadCase);
                        CountAppliedLoad(loadCase, 1);
                    }
            }
            if (dropped > 0) {
                droppedLoadCount += dropped;
                QueueTaskLogLine("WARNING: Force '" + force->name + "': " + std::to_string(dropped) + " of its " +
                                 std::to_string(total) +
                                 " nodal loads lie off the selected structures and are not applied");
            }
        }
    };
    // The plain selection goes into case 0, and entry i of the per-case lists into case i, so
    // loadCaseForces[0] adds to the same case as selectedForces.
    applyForces(s.selectedForces, 0);
    for (std::size_t i = 0; i < s.loadCaseForces.size(); ++i) applyForces(s.loadCaseForces[i], static_cast<int>(i));
    ApplyPressures(model);
    ApplyGravityLoads(model);
}

// Handles two sorts of row: a side of one surface element, given by id, and a face set whose faces
// name a shell or solid by mesh index. Both are translated to solver element numbers through
// lookups built from the source lists.
void TasksItem::ApplyPressures(const TaskModel& model) {
    const Lattisor::ILattisor* library = model.Library();
    if (!feSolver || !library) return;
    const MeshData& mesh = *model.mesh;
    // shellOf and solidOf lead from mesh index to solver element number, the reverse of the source
    // lists. Solids are offset by the number of shells: with 10 shells, the first solid gets 10.
    std::unordered_map<int, int> shellOf, solidOf, surfaceIndexOfId;
    for (std::size_t k = 0; k < shellElementSources.size(); ++k) shellOf[shellElementSources[k]] = static_cast<int>(k);
    for (std::size_t k = 0; k < solidElementSources.size(); ++k)
        solidOf[solidElementSources[k]] = static_cast<int>(shellElementSources.size() + k);
    // Rows with an element side store the surface id, while shellOf is keyed by index, so the id
    // takes two steps to reach the solver number.
    for (std::size_t k = 0; k < mesh.surfaceIds.size(); ++k) surfaceIndexOfId[mesh.surfaceIds[k]] = static_cast<int>(k);

    auto apply = [&](const std::vector<int>& ids, int loadCase) {
        for (int pid : ids) {
            const PressureDef* pressure = FindById(model.pressures, pid);
            if (!pressure) {
                QueueTaskLogLine("WARNING: Pressure ID " + std::to_string(pid) + " not found: it was deleted");
                continue;
            }
            int dropped = 0, total = 0;
            for (const PressureRow& row : pressure->rows) {
                if (row.targetKind == PressureRow::ElementSide) {
                    ++total;
                    const auto index = surfaceIndexOfId.find(row.surfaceElementId);
                    // An unknown id and a surface that is not in the model both end at
                    // shellOf.end(), so one test counts either as dropped.
                    const auto element = index == surfaceIndexOfId.end() ? shellOf.end() : shellOf.find(index->second);
                    if (element == shellOf.end()) {
                        ++dropped;
                        continue;
                    }
                    // Sides are numbered from 1 in the row and from 0 in the solver call: side 1
                    // is passed as 0.
                    feSolver->addPressure(element->second, row.side - 1, float(row.value), loadCase);
                    // The comparison serves as the count, 1 or 0. A pressure of zero is still
                    // sent, but does not count as an applied load.
                    CountAppliedLoad(loadCase, row.value != 0.0);
                    continue;
                }
                const int setIndex = SetIndex(mesh.faceSets, row.faceSetId);
                if (setIndex < 0) continue;
                const int faces = library->GetNumberOfFacesInSet(setIndex);
                for (int f = 0; f < faces; ++f) {
                    ++total;
                    const int source = library->GetFaceSetFaceSource(setIndex, f);
                    const int e = library->GetFaceSetFaceElement(setIndex, f);
                    const int face = library->GetFaceSetFaceNumber(setIndex, f);
                    // Source 0 means a surface element and source 1 a volume element. The maps are
                    // separate because the same index can occur in both.
                    const auto& lookup = source == 0 ? shellOf : solidOf;
                    // A face with any other source is sent to end() and counted as dropped,
                    // instead of being looked up among the solids.
                    const auto element = source == 0 || source == 1 ? lookup.find(e) : lookup.end();
                    if (element == lookup.end()) {
                        ++dropped;
                        continue;
                    }
                    // Face numbers are also counted from 1 in the mesh and from 0 in the solver
                    // call.
                    feSolver->addPressure(element->second, face - 1, float(row.value), loadCase);
                    CountAppliedLoad(loadCase, row.value != 0.0);
                }
            }
            if (dropped > 0) {
                droppedLoadCount += dropped;
                QueueTaskLogLine("WARNING: Pressure '" + pressure->name + "': " + std::to_string(dropped) + " of its " +
                                 std::to_string(total) +
                                 " faces lie off the selected structures and are not loaded");
            }
        }
    };
    apply(model.selection.selectedPressures, 0);
    for (std::size_t i = 0; i < model.selection.loadCasePressures.size(); ++i)
        apply(model.selection.loadCasePressures[i], static_cast<int>(i));
}

// Gravity is sent per load case without any node or element, so nothing is looked up in the mesh
// tables and nothing can be dropped.
void TasksItem::ApplyGravityLoads(const TaskModel& model) {
    if (!feSolver) return;
    auto apply = [&](const std::vector<int>& ids, int loadCase) {
        for (int gid : ids) {
            const GravityDef* g = FindById(model.gravityLoads, gid);
            if (!g) {
                QueueTaskLogLine("WARNING: Gravity load ID " + std::to_string(gid) + " not found: it was deleted");
                continue;
            }
            feSolver->addGravity(float(g->acceleration[0]), float(g->acceleration[1]), float(g->acceleration[2]),
                                 loadCase);
            // One gravity load counts once however many components are set, and a zero vector
            // counts 0 although it is sent.
            CountAppliedLoad(loadCase,
                             g->acceleration[0] != 0.0 || g->acceleration[1] != 0.0 || g->acceleration[2] != 0.0);
        }
    };
    apply(model.selection.selectedGravity, 0);
    for (std::size_t i = 0; i < model.selection.loadCaseGravity.size(); ++i)
        apply(model.selection.loadCaseGravity[i], static_cast<int>(i));
}

// Returns true when there is nothing to report, so a caller can go on only on true. The message is
// not cleared here; AssembleStructures does that at its next start.
bool TasksItem::ReportPrepareError() {
    if (prepareError.empty()) return true;
    QueueTaskLogLine("ERROR: " + prepareError);
    return false;
}

// Turns the solver's return code into a yes or no and logs the outcome.
bool TasksItem::StructuralSolveSucceeded(int code, const TaskModel& model) {
    // Tested before the code, so a run the user stopped is not marked as failed or explained as a
    // solver error, whatever code came back. It also means a stop request gives false when the
    // code is 0.
    if (stopRequested.load()) {
        QueueTaskLogLine("Stopped by user");
        return false;
    }
    if (code == 0) return true;
    MarkRunFailed();
    ExplainSolverFailure(model);
    return false;
}

// Null text gives an empty string. The callback hands back the mesh id of a node number, or -1 for
// a number outside the current model.
std::string TasksItem::WithNodeIds(const char* text) const {
    if (!text) return std::string();
    return ZELTO::NodeIndicesToIds(text, [this](int index) -> long long {
        return index >= 0 && index < static_cast<int>(nodeIds.size()) ? nodeIds[static_cast<std::size_t>(index)] : -1;
    });
}

// Translates the solver's element and constraint numbers into mesh ids and names. It relies on the
// source lists and appliedMpcs still describing the model that was solved, so it must run before
// the next assembly.
void TasksItem::ExplainSolverFailure(const TaskModel& model) {
    if (!feSolver) return;
    // -1 stands for "not involved": it fails all the range tests below, so nothing is logged for
    // it.
    int element = -1, mpcA = -1, mpcB = -1;
    feSolver->getProblemIndices(&element, &mpcA, &mpcB);
    const MeshData& mesh = *model.mesh;
    const int shellCount = static_cast<int>(shellElementSources.size());
    const int solidCount = static_cast<int>(solidElementSources.size());
    const int beamCount = static_cast<int>(beamElementSources.size());
    const std::string e = "Solver element " + std::to_string(element);
    // The ranges follow the order in which elements were added. With 10 shells, 5 solids and 3
    // beams, element 12 is the solid at position 2 and element 16 the beam at position 1. A number
    // beyond 17 logs nothing.
    if (element >= 0 && element < shellCount)
        QueueTaskLogLine(e + " is surface element " + std::to_string(IdAt(mesh.surfaceIds, shellElementSources[element])) + ".");
    else if (element >= shellCount && element < shellCount + solidCount)
        QueueTaskLogLine(e + " is volume element " +
                         std::to_string(IdAt(mesh.volumeIds, solidElementSources[element - shellCount])) + ".");
    else if (element >= shellCount + solidCount && element < shellCount + solidCount + beamCount)
        QueueTaskLogLine(e + " is line element " +
                         std::to_string(IdAt(mesh.lineIds, beamElementSources[element - shellCount - solidCount])) + ".");
    // An empty result covers both a number out of range and a constraint no longer in the model,
    // so the messages below need only test for empty names.
    auto mpcName = [&](int index) -> std::string {
        if (index < 0 || index >= static_cast<int>(appliedMpcs.size())) return {};
        const MpcDef* mpc = FindById(model.mpcs, appliedMpcs[index]);
        return mpc ? "'" + mpc->name + "'" : std::string();
    };
    const std::string nameA = mpcName(mpcA), nameB = mpcName(mpcB);
    if (!nameA.empty() && !nameB.empty())
        QueueTaskLogLine("Multi point constraints " + std::to_string(mpcB) + " and " + std::to_string(mpcA) + " are " +
                         nameB + " and " + nameA + ".");
    else if (!nameA.empty())
        QueueTaskLogLine("Multi point constraint " + std::to_string(mpcA) + " is " + nameA + ".");
}
