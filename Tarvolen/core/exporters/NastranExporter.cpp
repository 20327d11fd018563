/*
 * Turns a project's mesh, structures, supports and loads into Nastran bulk data, with a control
 * deck if a task is bound. ExportFile checks the options, opens the outputs and hands over to
 * Writer::Run, or to WriteAeroPressureLoads when just the aero pressure is wanted. Run goes
 * through fixed stages that pass their results on in the writer's members: numbers and
 * orientations first, then properties, nodes, elements, and last the loads and sets, which look up
 * what the earlier stages wrote. Output is committed after the whole run has succeeded.
 */
#include "exporters/NastranExporter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/NumberText.h"
#include "document/ModelResolution.h"
#include "document/ProjectData.h"
#include "document/VolumeBoundary.h"
#include "exporters/NastranWriter.h"
#include "sections/BeamSection.h"

namespace nastran_writer {

// Copies the library positions of a set's elements. setIndex is the set's place in the library,
// not its project ID. A negative index, one past the end, an unknown kind and an empty set give an
// empty list, so callers can loop without checks.
std::vector<int> SetMembers(const Lattisor::ILattisor& lib, int kind, int setIndex) {
    std::vector<int> members;
    if (setIndex < 0) return members;
    int count = 0;
    const int* data = nullptr;
    switch (kind) {
    case SetKind::Vertex:
        if (setIndex >= lib.GetNumberOfVertexElementSets()) return members;
        count = lib.GetNumberOfVertexElementsInSet(setIndex);
        data = count > 0 ? lib.GetVertexElementSetElements(setIndex) : nullptr;
        break;
    case SetKind::Line:
        if (setIndex >= lib.GetNumberOfLineElementSets()) return members;
        count = lib.GetNumberOfLineElementsInSet(setIndex);
        data = count > 0 ? lib.GetLineElementSetElements(setIndex) : nullptr;
        break;
    case SetKind::Surface:
        if (setIndex >= lib.GetNumberOfSurfaceElementSets()) return members;
        count = lib.GetNumberOfSurfaceElementsInSet(setIndex);
        data = count > 0 ? lib.GetSurfaceElementSetElements(setIndex) : nullptr;
        break;
    case SetKind::Volume:
        if (setIndex >= lib.GetNumberOfVolumeElementSets()) return members;
        count = lib.GetNumberOfVolumeElementsInSet(setIndex);
        data = count > 0 ? lib.GetVolumeElementSetElements(setIndex) : nullptr;
        break;
    default:
        return members;
    }
    if (data && count > 0) members.assign(data, data + count);
    return members;
}

// Returns the 1-based place in coordinateSystems_, which is also the number its CORD2R card gets;
// 0 stays free for the basic system. Entries must therefore never be reordered or removed, and
// each addition has to come before WriteMaterialsAndProperties writes the cards. Systems match
// when no component of x or z differs by 1e-9 or more, so both vectors should come in as unit
// vectors.
int Writer::FindOrAddCoordinateSystem(const Vec3& x, const Vec3& z) {
    for (std::size_t i = 0; i < coordinateSystems_.size(); ++i) {
        const auto& [cx, cz] = coordinateSystems_[i];
        bool same = true;
        for (int k = 0; k < 3; ++k)
            if (std::fabs(cx[k] - x[k]) >= 1e-9 || std::fabs(cz[k] - z[k]) >= 1e-9) same = false;
        if (same) return static_cast<int>(i) + 1;
    }
    coordinateSystems_.emplace_back(x, z);
    return static_cast<int>(coordinateSystems_.size());
}

// Decides how each element of an orthotropic shell structure states its material direction: by the
// number of a coordinate system if one serves the whole structure, else by an angle of its own
// from the first edge. Nastran tells the two apart in the same card field by integer or real,
// which is why orientationIsInt_ goes along with the stored text.
void Writer::AssignShellMaterialAxes(const ShellStructureDef& s, const std::vector<int>& members) {
    Vec3 r = ToVec(s.referenceDirection);
    if (Norm(r) == 0.0) {
        Warn("Shell structure '" + s.name + "' has no reference direction, its elements are written without material axes.");
        return;
    }
    r = Scaled(r, 1.0 / Norm(r));
    // The helper axis must not run along r, or the cross product vanishes. With r along X, the
    // first component 1 is not below 0.6, so Y is taken and z becomes (0, 0, 1). Any z normal to r
    // will do, as just the system's x axis steers the material direction.
    const Vec3 h = std::fabs(r[0]) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 z = Cross(r, h);
    if (Norm(z) > 0.0) z = Scaled(z, 1.0 / Norm(z));
    // A material direction turned by 180 degrees is the same direction, so the angle is brought
    // into 0 to 180: -30 becomes 150, and 180 becomes 0. Values within rounding of either end
    // count as 0.
    double m = std::fmod(s.materialAngle, 180.0);
    if (m < 0) m += 180.0;
    if (m < 1e-9 || m > 179.999999999) {
        // Without an angle the reference direction itself is the system's x axis. Nastran projects
        // it onto each element, so one system serves even a curved structure.
        const int k = FindOrAddCoordinateSystem(r, z);
        for (int e : members) {
            orientation_[e] = std::to_string(k);
            orientationIsInt_[e] = true;
        }
        return;
    }
    // One element's unit vectors: normal n, material axis 1 d, and e, the edge from its first to
    // its second corner laid into the plane normal to n.
    struct Axes {
        int element;
        Vec3 n, d, e;
    };
    std::vector<Axes> kept;
    for (int el : members) {
        double axis1[3], normal[3];
        bool ok = ShellMaterialAxes(lib_, el, s.referenceDirection, s.materialAngle, axis1, normal);
        Vec3 e{0, 0, 0};
        if (ok) {
            const int* def = lib_.GetSurfaceElementDefinition(el);
            const double* xyz = lib_.GetVertexElementsDefinition();
            if (def && xyz) {
                const Vec3 a{xyz[3 * def[0]], xyz[3 * def[0] + 1], xyz[3 * def[0] + 2]};
                const Vec3 b{xyz[3 * def[1]], xyz[3 * def[1] + 1], xyz[3 * def[1] + 2]};
                const Vec3 n = ToVec(normal);
                // The edge of a warped quadrilateral need not be normal to the element's normal.
                // Taking off its part along n keeps the angle computed below in one plane.
                e = Minus(Minus(b, a), Scaled(n, Dot(Minus(b, a), n)));
            }
            ok = Norm(e) > 0.0;
            if (ok) e = Scaled(e, 1.0 / Norm(e));
        }
        if (!ok) {
            // The warning names the project's ID, as the user knows it, and falls back to the
            // library position if there is none.
            const std::int64_t id = el >= 0 && el < static_cast<int>(mesh_.surfaceIds.size())
                                        ? mesh_.surfaceIds[static_cast<std::size_t>(el)]
                                        : el;
            Warn("Shell structure '" + s.name + "': element " + std::to_string(id) +
                 " has no area or its reference direction is normal to it, written without material axes.");
            continue;
        }
        kept.push_back({el, ToVec(normal), ToVec(axis1), e});
    }
    if (kept.empty()) return;
    // Comparing d alone is enough. Each d already lies in its element's plane, so projecting the
    // shared x axis gives it back, even if the normals differ.
    bool allEqual = true;
    for (const Axes& a : kept)
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a.d[k] - kept[0].d[k]) >= 1e-7) allEqual = false;
    if (allEqual) {
        const int k = FindOrAddCoordinateSystem(kept[0].d, kept[0].n);
        for (const Axes& a : kept) {
            orientation_[a.element] = std::to_string(k);
            orientationIsInt_[a.element] = true;
        }
        return;
    }
    for (const Axes& a : kept) {
        // The signed angle from e to d, counted about n. With e along X, d along Y and n along Z
        // the cross product gives 1 and the dot product 0, hence 90 degrees; with n reversed it is
        // -90.
        double theta = std::atan2(Dot(Cross(a.e, a.d), a.n), Dot(a.e, a.d)) * 180.0 / M_PI;
        if (std::fabs(theta) < 1e-9) theta = 0.0;
        orientation_[a.element] = FormatRoundTrip(theta);  // rendered as a real when written
        orientationIsInt_[a.element] = false;
    }
}

// Fills the tables the later stages read: which property each shell and solid element uses, the
// list of bars, the property numbers and the coordinate systems. It writes no card. False is
// returned for unusable solid material axes; other gaps are warned about or passed over.
bool Writer::Gather() {
    std::int64_t lowest = 1, highest = 0;
    LowestId(project_.materials, lowest);
    LowestId(project_.solidProperties, lowest);
    LowestId(project_.shellProperties, lowest);
    LowestId(project_.beamProperties, lowest);
    LowestId(project_.constraints, lowest);
    LowestId(project_.forces, lowest);
    LowestId(project_.pressures, lowest);
    // Nastran needs IDs from 1 up. With -2 as the lowest ID the offset is 3, and -2 is written as
    // 1; if no ID lies below 1 it is 0 and the IDs stay as they are. One offset serves these
    // tables together, so every reference to a material or property has to add it too.
    offset_ = 1 - lowest;
    HighestId(project_.materials, highest);
    HighestId(project_.solidProperties, highest);
    HighestId(project_.shellProperties, highest);
    HighestId(project_.beamProperties, highest);
    // The highest material or property number after the shift, from which additional definitions
    // are numbered. Constraint, force and pressure IDs are left out, as they become set numbers,
    // which do not clash with definitions.
    nextDefinition_ = highest + offset_;

    for (int id : options_.shellStructureIds) {
        const auto [s, p] = ExportedStructure(project_.shellStructures, project_.shellProperties, id,
                                              &ShellStructureDef::shellPropertyId, "Shell", exporter_.warnings);
        if (!s) continue;
        usedShellProperties_.insert(s->shellPropertyId);
        usedMaterials_.insert(p->materialId);
        const NamedSet* set = FindById(mesh_.surfaceSets, s->surfaceSetId);
        const std::vector<int> members = set ? SetMembers(lib_, SetKind::Surface, set->setIndex) : std::vector<int>{};
        // An element in two chosen shell structures takes the property of the later one.
        for (int e : members) shellProperty_[e] = s->shellPropertyId;
        const MaterialDef* m = FindById(project_.materials, p->materialId);
        if (m && m->orthotropic) {
            AssignShellMaterialAxes(*s, members);
        } else {
            for (int e : members) {
                // The element may have got material axes from an orthotropic structure handled
                // earlier. They must go, since this structure's property now applies to it.
                orientation_.erase(e);
                orientationIsInt_.erase(e);
            }
        }
    }
    // Shell, solid and beam properties share one pool of numbers, as their project IDs may
    // coincide. Shells claim first: with shell property 1 and solid property 1 both in use, the
    // solid one has to take another number.
    for (int pid : usedShellProperties_) shellPid_[pid] = pids_.Claim(pid + offset_);

    for (int id : options_.solidStructureIds) {
        const auto [s, p] = ExportedStructure(project_.solidStructures, project_.solidProperties, id,
                                              &SolidStructureDef::solidPropertyId, "Solid", exporter_.warnings);
        if (!s) continue;
        usedMaterials_.insert(p->materialId);
        // 0 stands for the basic system and writes no system number on the PSOLID card.
        int cs = 0;
        const MaterialDef* m = FindById(project_.materials, p->materialId);
        if (m && m->orthotropic) {
            Vec3 a = ToVec(s->materialAxis1);
            Vec3 z = Cross(a, ToVec(s->inPlaneVector));
            // Unlike a shell without a reference direction, which is written without axes and a
            // warning, this ends the export.
            if (Norm(a) == 0.0 || Norm(z) == 0.0)
                return Fail("Solid structure '" + s->name +
                            "' has invalid material axes (axis 1 zero or along In Plane 12).");
            a = Scaled(a, 1.0 / Norm(a));
            z = Scaled(z, 1.0 / Norm(z));
            // For unit vectors a first component of 1 means the X axis and a third of 1 the Z
            // axis, so these two tests are enough to recognise the basic system.
            if (!(std::fabs(a[0] - 1.0) < 1e-12 && std::fabs(z[2] - 1.0) < 1e-12))
                cs = FindOrAddCoordinateSystem(a, z);
        }
        // The material system is a field of PSOLID, so one property used with two sets of axes
        // needs two cards. Property 4 with systems 0 and 2 asks for its own number for the first
        // and a new definition number for the second.
        const std::pair<int, int> key{s->solidPropertyId, cs};
        auto found = psolidOf_.find(key);
        std::int64_t psolid;
        if (found != psolidOf_.end()) {
            psolid = found->second;
        } else {
            bool first = true;
            for (const auto& [k, v] : psolidOf_)
                if (k.first == s->solidPropertyId) first = false;
            psolid = pids_.Claim(first ? s->solidPropertyId + offset_ : NewDefinition());
            psolidOf_[key] = psolid;
            psolids_[psolid] = key;
        }
        const NamedSet* set = FindById(mesh_.volumeSets, s->volumeSetId);
        if (set)
            for (int e : SetMembers(lib_, SetKind::Volume, set->setIndex)) solidPsolid_[e] = psolid;
    }

    for (int id : options_.beamStructureIds) {
        const auto [s, p] = ExportedStructure(project_.beamStructures, project_.beamProperties, id,
                                              &BeamStructureDef::beamPropertyId, "Beam", exporter_.warnings);
        if (!s) continue;
        usedBeamProperties_.insert(s->beamPropertyId);
        usedMaterials_.insert(p->materialId);
        const NamedSet* set = FindById(mesh_.lineSets, s->lineSetId);
        // Bars form a list, not a map by element, so a line element in two chosen structures gives
        // two entries. Each keeps a pointer to its structure in the project, which has to outlive
        // the writer.
        if (set)
            for (int e : SetMembers(lib_, SetKind::Line, set->setIndex)) bars_.push_back({e, s->beamPropertyId, s});
    }
    for (int pid : usedBeamProperties_) beamPid_[pid] = pids_.Claim(pid + offset_);
    return true;
}

// Comes after Gather, whose number tables and coordinate systems it writes, and before
// CollectNodesAndConstraints, which drops the bars whose property got no entry in sections_ here.
void Writer::WriteMaterialsAndProperties(NastranCardWriter& w) {
    w.Line("$ Bulk data exported by Tarvolen");
    for (int pid : usedShellProperties_)
        if (const ShellPropertyDef* p = FindById(project_.shellProperties, pid)) shellMaterials_.insert(p->materialId);
    for (const auto& [psolid, key] : psolids_) {
        const SolidPropertyDef* p = FindById(project_.solidProperties, key.first);
        if (!p || solidMaterialId_.count(p->materialId)) continue;
        const MaterialDef* m = FindById(project_.materials, p->materialId);
        // MAT8 and MAT9 cards may not share a number, so an orthotropic material used by both
        // shells and solids gets a second one for its MAT9. The table holds numbers before the
        // shift, because the cards add offset_: with offset 3 a new number 12 is stored as 9 and
        // written as 12.
        solidMaterialId_[p->materialId] = (m && m->orthotropic && shellMaterials_.count(p->materialId))
                                              ? NewDefinition() - offset_
                                              : p->materialId;
    }
    for (int mid : usedMaterials_) {
        const MaterialDef* m = FindById(project_.materials, mid);
        if (!m) continue;
        if (m->orthotropic) {
            const double* c = m->orthotropicConstants;  // E1 E2 E3 nu12 nu13 nu23 G12 G13 G23
            w.Line("$ Material: " + m->name);
            if (shellMaterials_.count(mid)) {
                // The fields after the number are E1, E2, nu12, G12, the transverse shear moduli
                // G13 and G23, and the density. The constants of direction 3 have no place on a
                // shell material.
                w.Card("MAT8").Int(mid + offset_).Real(c[0]).Real(c[1]).Real(c[3]).Real(c[6]).Real(c[7]).Real(c[8])
                    .Real(m->density).End();
            }
            auto solid = solidMaterialId_.find(mid);
            if (solid != solidMaterialId_.end()) {
                // Normal stiffness: the inverse of the compliance.
                const double s11 = 1 / c[0], s22 = 1 / c[1], s33 = 1 / c[2];
                // The compliance matrix is symmetric, so these three terms stand for both halves:
                // -nu12/E1, -nu13/E1 and -nu23/E2.
                const double s12 = -c[3] / c[0], s13 = -c[4] / c[0], s23 = -c[5] / c[1];
                const double det = s11 * (s22 * s33 - s23 * s23) - s12 * (s12 * s33 - s23 * s13) +
                                   s13 * (s12 * s23 - s22 * s13);
                const double g11 = (s22 * s33 - s23 * s23) / det, g12 = (s13 * s23 - s12 * s33) / det,
                             g13 = (s12 * s23 - s13 * s22) / det, g22 = (s11 * s33 - s13 * s13) / det,
                             g23 = (s12 * s13 - s11 * s23) / det, g33 = (s11 * s22 - s12 * s12) / det;
                // The upper triangle of the 6 by 6 stiffness, row by row. Nastran orders the shear
                // terms 12, 23, 31, so the diagonal ends in G12, G23, G13, that is c[6], c[8],
                // c[7]; in the order of the constants the last two would be swapped.
                const double terms[21] = {g11, g12, g13, 0, 0, 0, g22, g23, 0, 0, 0, g33, 0, 0, 0, c[6], 0, 0, c[8], 0, c[7]};
                w.Card("MAT9").Int(solid->second + offset_);
                for (double t : terms) {
                    // A blank field means 0 on this card, so the terms without coupling stay
                    // empty.
                    if (t == 0.0)
                        w.Blank();
                    else
                        w.Real(t);
                }
                w.Real(m->density).End();
            }
        } else {
            // The shear modulus follows from the other two constants: E = 210000 and nu = 0.3 give
            // 210000 / 2.6, about 80769.
            w.Card("MAT1").Int(mid + offset_).Real(m->youngsModulus)
                .Real(m->youngsModulus / (2.0 * (1.0 + m->poissonsRatio))).Real(m->poissonsRatio).Real(m->density).End();
        }
    }
    for (int pid : usedShellProperties_) {
        const ShellPropertyDef* p = FindById(project_.shellProperties, pid);
        if (!p) continue;
        const std::int64_t mid = p->materialId + offset_;
        // The material is named three times, for membrane, bending and transverse shear. The blank
        // between leaves the bending stiffness ratio at its default, that of a solid plate.
        w.Card("PSHELL").Int(shellPid_[pid]).Int(mid).Real(p->thickness).Int(mid).Blank().Int(mid).End();
    }
    for (const auto& [psolid, key] : psolids_) {
        const SolidPropertyDef* p = FindById(project_.solidProperties, key.first);
        if (!p) continue;
        auto mid = solidMaterialId_.find(p->materialId);
        // A material without an entry of its own falls back to its project ID; both are numbers
        // before the shift, hence the common offset_.
        w.Card("PSOLID").Int(psolid).Int((mid != solidMaterialId_.end() ? mid->second : p->materialId) + offset_);
        if (key.second > 0) w.Int(key.second);
        w.End();
    }
    for (std::size_t k = 0; k < coordinateSystems_.size(); ++k) {
        const auto& [x, z] = coordinateSystems_[k];
        // The three points are the origin, a point on the z axis and a point in the xz plane, so z
        // goes before x. The number k + 1 has to match what FindOrAddCoordinateSystem returned.
        w.Card("CORD2R").Int(static_cast<std::int64_t>(k) + 1).Blank().Real(0).Real(0).Real(0)
            .Real(Tiny(z[0])).Real(Tiny(z[1])).Real(Tiny(z[2])).Real(Tiny(x[0])).Real(Tiny(x[1])).Real(Tiny(x[2])).End();
    }
    for (int pid : usedBeamProperties_) {
        const BeamPropertyDef* p = FindById(project_.beamProperties, pid);
        if (!p) continue;
        BeamSectionProperties sp{};
        std::string reason;
        // The property then has no PBAR card and no entry in sections_, and that missing entry is
        // what later removes its bars.
        if (!ComputeSectionProperties(p->outline, sp, &reason)) {
            Warn("Beam property '" + p->name + "' has no valid cross section (" + reason + "), its elements are skipped.");
            continue;
        }
        // A length below which coordinates count as equal, scaled to the section: an area of 400
        // gives 1e-5 times 20, or 0.0002. A centroid this close to the reference point is set to
        // exactly 0, so WriteElements can compare with 0 and leave out the offsets.
        const double e = 1e-5 * std::sqrt(sp.area);
        for (double& c : sp.centroid)
            if (std::fabs(c) < e) c = 0.0;
        sections_[pid] = sp;
        const double cx = sp.centroid[0], cy = sp.centroid[1];
        // Stress recovery points C (largest b), D (smallest b), E (largest a), F (smallest a).
        double C[2] = {0, 0}, D[2] = {0, 0}, E[2] = {0, 0}, F[2] = {0, 0};  // (b, a)
        bool any = false;
        for (std::size_t i = 0; i + 1 < p->outline.size(); i += 2) {
            // The outline holds x, y pairs. b is the height above the centroid and a the distance
            // towards negative x: with the centroid at (5, 10), the corner (0, 20) gives b = 10
            // and a = 5.
            const double b = p->outline[i + 1] - cy, a = cx - p->outline[i];
            if (!any) {
                C[0] = D[0] = E[0] = F[0] = b;
                C[1] = D[1] = E[1] = F[1] = a;
                any = true;
                continue;
            }
            // Ties within e are broken differently for each point, so that they spread out. A
            // rectangle with a = ±5 and b = ±10 gives C (10, 5), D (-10, -5), E (-10, 5) and F
            // (10, -5), each corner once.
            if (b > C[0] + e || (std::fabs(b - C[0]) <= e && a > C[1])) C[0] = b, C[1] = a;
            if (b < D[0] - e || (std::fabs(b - D[0]) <= e && a < D[1])) D[0] = b, D[1] = a;
            if (a > E[1] + e || (std::fabs(a - E[1]) <= e && b < E[0])) E[0] = b, E[1] = a;
            if (a < F[1] - e || (std::fabs(a - F[1]) <= e && b > F[0])) F[0] = b, F[1] = a;
        }
        auto z = [e](double v) { return std::fabs(v) < e ? 0.0 : v; };
        w.Line("$ Beam property: " + p->name);
        // The two blanks are the nonstructural mass and the unused last field of the first row;
        // without them the stress points would start in the wrong fields.
        w.Card("PBAR").Int(beamPid_[pid]).Int(p->materialId + offset_).Real(sp.area).Real(sp.inertiaX)
            .Real(sp.inertiaY).Real(sp.torsionConstant).Blank().Blank();
        for (const double* pt : {C, D, E, F}) w.Real(z(pt[0])).Real(z(pt[1]));
        // The sign turns because a runs against x: the integral of a times b is minus that of x
        // times y. The blanks before it skip the shear factors K1 and K2. A product of inertia
        // within rounding of 0 is left out.
        if (std::fabs(sp.inertiaXY) > 1e-9 * std::max(sp.inertiaX, sp.inertiaY))
            w.Blank().Blank().Real(-sp.inertiaXY);
        w.End();
        if (std::hypot(sp.shearCenter[0] - cx, sp.shearCenter[1] - cy) > 0.001 * std::sqrt(sp.area))
            Warn("Beam property '" + p->name +
                 "': its shear center does not lie in its centroid. CBAR twists around the centroid, so twisting "
                 "caused by side loads is not reproduced.");
    }
}

void Writer::CollectNodesAndConstraints(std::vector<std::pair<int, std::pair<int, std::vector<int>>>>& groups,
                                        std::vector<std::pair<int, NodalForce>>& forces) {
    const int lineCount = lib_.GetNumberOfLineElements();
    // Done before nodes are gathered, so that the ends of a bar that will not be written do not
    // become loose GRID points on its account. Depends on sections_ from
    // WriteMaterialsAndProperties.
    std::erase_if(bars_, [&](const BarEntry& b) {
        return !sections_.count(b.property) || b.line < 0 || b.line >= lineCount;
    });
    for (const auto& [e, pid] : shellProperty_) {
        const int* def = lib_.GetSurfaceElementDefinition(e);
        if (!def) continue;
        const int n = lib_.GetSurfaceElementType(e) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3;
        for (int k = 0; k < n; ++k) nodes_.insert(def[k]);
    }
    for (const auto& [e, psolid] : solidPsolid_) {
        const int* def = lib_.GetVolumeElementDefinition(e);
        if (!def) continue;
        const int type = lib_.GetVolumeElementType(e);
        // Corner counts by library type: 0 has 8, 1 has 6, and the rest 4. WriteElements uses the
        // same rule, so the corners it names have been gathered here.
        const int n = type == 0 ? 8 : type == 1 ? 6 : 4;
        for (int k = 0; k < n; ++k) nodes_.insert(def[k]);
    }
    for (const BarEntry& b : bars_)
        if (const int* def = lib_.GetLineElementDefinition(b.line)) nodes_.insert({def[0], def[1]});

    const int vertexCount = static_cast<int>(mesh_.vertexIds.size());
    NodalWeights nodalWeights(mesh_);  // the elements at each vertex, gathered once
    for (int id : options_.mpcIds) {
        const MpcDef* mpc = FindById(project_.mpcs, id);
        if (!mpc) {
            Warn("Multi point constraint ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        MpcEntry entry{mpc, GetMpcMasterNode(*mpc, mesh_), {}, {}};
        for (int s : GetMpcSlaveNodes(*mpc, mesh_))
            if (s < vertexCount && nodes_.count(s)) entry.slaves.push_back(s);
        if (entry.master < 0 || entry.master >= vertexCount || entry.slaves.empty()) {
            Warn("Multi point constraint '" + mpc->name +
                 "' has no master node, or no slave nodes on the exported structures, skipped.");
            continue;
        }
        if (mpc->type == MpcDef::Average) {
            // Dividing by the mean changes no ratio, and ratios are what counts in an RBE3.
            // Weights 1 and 3 become 0.5 and 1.5, and equal weights become 1, which lets
            // WriteElements choose the short form of the card.
            entry.weights = nodalWeights.Compute(entry.slaves);
            double mean = 0;
            for (double v : entry.weights) mean += v;
            mean /= static_cast<double>(entry.weights.size());
            if (mean > 0)
                for (double& v : entry.weights) v /= mean;
        }
        mpcs_.push_back(std::move(entry));
    }
    // Added after the loop, so that the master of one constraint does not pass as a structure's
    // node when the slaves of the next are filtered.
    for (const MpcEntry& m : mpcs_) nodes_.insert(m.master);

    for (int id : options_.constraintIds) {
        const ConstraintDef* c = FindById(project_.constraints, id);
        if (!c) {
            Warn("Constraint ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        // One SPC1 card holds one set of directions for many nodes, so the nodes are sorted by
        // their six direction bits. A constraint with two different masks makes two groups under
        // the same ID. Its nodes join nodes_ even if no exported element uses them, since the card
        // needs their GRID.
        std::map<int, std::vector<int>> byBits;
        for (const auto& [node, mask] : ResolveConstraintNodes(*c, mesh_)) {
            if (!ValidVertex(node)) continue;
            byBits[mask & 63].push_back(node);
            nodes_.insert(node);
        }
        if (byBits.empty()) Warn("Constraint '" + c->name + "' holds no node of the mesh, skipped.");
        for (auto& [bits, list] : byBits) groups.push_back({id, {bits, std::move(list)}});
    }
    for (int id : options_.forceIds) {
        const ForceDef* f = FindById(project_.forces, id);
        if (!f) {
            Warn("Force ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        // As with constraints, a loaded node gets its GRID even when it lies off the exported
        // structures.
        for (const NodalForce& nf : ResolveNodalForces(*f, mesh_)) {
            if (!ValidVertex(nf.node)) continue;
            forces.push_back({id, nf});
            nodes_.insert(nf.node);
        }
    }
}

// Writes shells, solids, bars and multi point constraints in that order, which decides who keeps
// its ID: a bar whose number a shell or solid holds gets a new one. shellEid_ and solidEid_ record
// what was really written, and pressures and element sets look there later, so this has to run
// before them.
void Writer::WriteElements(NastranCardWriter& w) {
    for (const auto& [e, pid] : shellProperty_) {
        if (e < 0 || e >= static_cast<int>(mesh_.surfaceIds.size())) continue;
        const int* def = lib_.GetSurfaceElementDefinition(e);
        if (!def) continue;
        const bool quad = lib_.GetSurfaceElementType(e) == static_cast<int>(Lattisor::SurfaceElementType::Quad);
        const std::int64_t eid = numbering_.Surface(e);
        shellEid_[e] = eid;
        w.Card(quad ? "CQUAD4" : "CTRIA3").Int(eid).Int(shellPid_[pid]);
        for (int k = 0; k < (quad ? 4 : 3); ++k) w.Int(Vid(def[k]));
        auto o = orientation_.find(e);
        if (o != orientation_.end()) {
            // The same field is an angle if written as a real and a coordinate system if written
            // as an integer, so the flag must decide how the text is read back.
            if (orientationIsInt_[e])
                w.Int(std::stoll(o->second));
            else
                w.Real(std::stod(o->second));
        }
        w.End();
    }
    for (const auto& [e, psolid] : solidPsolid_) {
        if (e < 0 || e >= static_cast<int>(mesh_.volumeIds.size())) continue;
        const int* def = lib_.GetVolumeElementDefinition(e);
        if (!def) continue;
        const int type = lib_.GetVolumeElementType(e);
        const int n = type == 0 ? 8 : type == 1 ? 6 : 4;
        const std::int64_t eid = numbering_.Volume(e);
        solidEid_[e] = eid;
        w.Card(n == 8 ? "CHEXA" : n == 6 ? "CPENTA" : "CTETRA").Int(eid).Int(psolid);
        for (int k = 0; k < n; ++k) w.Int(Vid(def[k]));
        w.End();
    }
    // Read before the bars take their numbers, so the notes below can count the two groups apart.
    const int renumberedBefore = numbering_.Renumbered();
    for (const BarEntry& b : bars_) {
        const int* def = lib_.GetLineElementDefinition(b.line);
        if (!def || !ValidVertex(def[0]) || !ValidVertex(def[1])) continue;
        const double* xyz = lib_.GetVertexElementsDefinition();
        const Vec3 a{xyz[3 * def[0]], xyz[3 * def[0] + 1], xyz[3 * def[0] + 2]};
        const Vec3 bb{xyz[3 * def[1]], xyz[3 * def[1] + 1], xyz[3 * def[1] + 2]};
        const Vec3 d = Minus(bb, a);
        const Vec3 u = ToVec(b.structure->sectionYDirection);
        // Normal to both the up vector and the bar. It vanishes if the two are parallel, and then
        // the section has no defined position.
        Vec3 n = Cross(u, d);
        if (Norm(d) == 0.0 || Norm(n) == 0.0) {
            Warn("A beam element of structure '" + b.structure->name +
                 "' has no length or runs along the up vector, skipped.");
            continue;
        }
        n = Scaled(n, 1.0 / Norm(n));
        const Vec3 t = Scaled(d, 1.0 / Norm(d));
        const BeamSectionProperties& sp = sections_[b.property];
        const double cx = sp.centroid[0], cy = sp.centroid[1];
        const Vec3 tn = Cross(t, n);
        // PBAR values hold about the centroid, while the nodes lie at the section's reference
        // point, so the bar is shifted by the centroid's position. For a bar along X with up
        // vector Z, n is (0, 1, 0) and tn is (0, 0, 1); a centroid at cx = 2, cy = 5 gives the
        // offset (0, 2, 5).
        const Vec3 off{cy * tn[0] + cx * n[0], cy * tn[1] + cx * n[1], cy * tn[2] + cx * n[2]};
        const std::int64_t lineId = b.line < static_cast<int>(mesh_.lineIds.size())
                                        ? mesh_.lineIds[static_cast<std::size_t>(b.line)]
                                        : 0;
        const std::int64_t eid = numbering_.Take(lineId);
        w.Card("CBAR").Int(eid).Int(beamPid_[b.property]).Int(Vid(def[0])).Int(Vid(def[1])).Real(u[0]).Real(u[1]).Real(u[2]);
        if (cx != 0.0 || cy != 0.0) {
            // The offset flag and the two pin flags come before the offsets on the card and stay
            // at their defaults. Both ends get the same offset, as the section does not change
            // along the bar.
            w.Blank().Blank().Blank();
            for (int end = 0; end < 2; ++end) w.Real(off[0]).Real(off[1]).Real(off[2]);
        }
        w.End();
    }
    const int renumberedBars = numbering_.Renumbered() - renumberedBefore;
    if (renumberedBefore > 0)
        Note(std::to_string(renumberedBefore) +
             " shell or solid element(s) got a new ID, as theirs was missing or taken by an element of another kind.");
    if (renumberedBars > 0)
        Note(std::to_string(renumberedBars) +
             " beam element(s) got a new ID, as theirs was missing or taken by a surface or volume element.");
    for (const MpcEntry& m : mpcs_) {
        w.Line("$ Multi point constraint: " + m.mpc->name);
        // Rigid elements draw on the same numbers as the other elements but have no project ID to
        // keep, so they come last and take new ones.
        const std::int64_t eid = numbering_.TakeNew();
        if (m.mpc->type == MpcDef::Rigid) {
            // The master is the independent node, and the slaves follow it in the named
            // directions. Without tied rotations they are free to turn.
            w.Card("RBE2").Int(eid).Int(Vid(m.master)).Text(m.mpc->tieRotations ? "123456" : "123");
            for (int s : m.slaves) w.Int(Vid(s));
        } else {
            w.Card("RBE3").Int(eid).Blank().Int(Vid(m.master)).Text("123456");
            bool uniform = true;
            for (double v : m.weights)
                if (std::fabs(v - 1.0) > 1e-6) uniform = false;
            if (uniform) {
                // With equal weights one weight and one direction text serve the whole list of
                // slaves. Otherwise weight, directions and node are repeated for each slave.
                w.Real(1.0).Text("123");
                for (int s : m.slaves) w.Int(Vid(s));
            } else {
                for (std::size_t i = 0; i < m.slaves.size(); ++i) w.Real(m.weights[i]).Text("123").Int(Vid(m.slaves[i]));
            }
        }
        w.End();
    }
}


// PLOAD2 (a side of a shell element: positive along its normal on side 2)
// or PLOAD4 (a face of a solid element, named by two of its corners) of
// element eid at library position `position`.
void WritePressureCard(NastranCardWriter& w, const MeshData& mesh, std::int64_t sid, double p, int source,
                       int position, int face, std::int64_t eid) {
    const Lattisor::ILattisor& lib = *mesh.library;
    auto valid = [&](int v) { return v >= 0 && v < static_cast<int>(mesh.vertexIds.size()); };
    if (source == static_cast<int>(Lattisor::FACE_ITEM_SOURCE::SURFACE)) {
        // face counts from 0, so 1 is side 2: a value of 5 is written as 5 there and as -5 on side
        // 1.
        w.Card("PLOAD2").Int(sid).Real(face == 1 ? p : -p).Int(eid).End();
        return;
    }
    if (source != static_cast<int>(Lattisor::FACE_ITEM_SOURCE::VOLUME)) return;
    const int* def = lib.GetVolumeElementDefinition(position);
    if (!def) return;
    const int type = lib.GetVolumeElementType(position);
    // Checked before the face's corners are asked for, so an unknown type or a face number the
    // element does not have writes no card.
    if (type < 0 || type > 2 || face < 0 || face >= VolumeElementFaceCount(type)) return;
    // G1 a corner of the face; then for a quadrilateral face the corner
    // diagonally across, for a tetrahedron's face the corner off the face,
    // for a wedge's triangle none.
    int corners[4];
    const int n = GetVolumeElementFaceNodes(type, def, face, corners);
    const int g1 = corners[0];
    const bool withLast = type == 2 || n == 4;
    int last = -1;
    if (n == 4) {
        last = corners[2];
    } else if (type == 2) {
        // Finds the one corner that is not on the face: for corners 10, 11, 12, 15 and the face
        // 10, 11, 12 it is 15. Nastran needs it to tell which face of the tetrahedron is loaded.
        for (int k = 0; k < 4; ++k)
            if (def[k] != corners[0] && def[k] != corners[1] && def[k] != corners[2]) last = def[k];
    }
    if (!valid(g1) || (withLast && !valid(last))) return;
    // The three blanks are the pressures at the other corners; left empty they equal the first,
    // which makes the load uniform.
    w.Card("PLOAD4").Int(sid).Int(eid).Real(p).Blank().Blank().Blank().Int(mesh.vertexIds[static_cast<std::size_t>(g1)]);
    if (withLast) w.Int(mesh.vertexIds[static_cast<std::size_t>(last)]);
    w.End();
}

void Writer::WritePressure(NastranCardWriter& w, std::int64_t sid, double p, int source, int position, int face,
                           int& dropped) {
    // Just elements that got a card are in these maps. A face on another element is counted in
    // dropped, so that the caller can give one warning with the total.
    const auto& eids = source == static_cast<int>(Lattisor::FACE_ITEM_SOURCE::SURFACE) ? shellEid_ : solidEid_;
    auto eid = eids.find(position);
    if (eid == eids.end()) {
        ++dropped;
        return;
    }
    WritePressureCard(w, mesh_, sid, p, source, position, face, eid->second);
}

// The pressure loads of an aerodynamic task's last result, on the element
// numbers a model export gives (ElementNumbering), one load set (or one per case), from firstSid; false when the
// task has no up-to-date pressure or no panels.
bool WriteAeroPressureLoads(NastranCardWriter& w, const MeshData& mesh, const ExportTask& task,
                            std::int64_t firstSid, bool perCase) {
    // Needs no Writer: a fresh ElementNumbering of the whole mesh supplies the numbers, whichever
    // structures the model export held, so the load file can be combined with it.
    if (!task.hasPressure || task.panels.empty()) return false;
    ElementNumbering numbering(mesh);  // the model export's element numbers
    const int n = task.pressurePanelCount;
    int cases = 1;
    // The values hold four numbers for each panel of each case, so 240 values for 20 panels make 3
    // cases. At least one case is written.
    if (perCase && n > 0) cases = std::max<int>(1, static_cast<int>(task.pressureValues.size() / (4 * static_cast<std::size_t>(n))));
    for (int i = 0; i < cases; ++i) {
        std::string comment = "$ Aero manometer pressure from task: " + task.name;
        if (perCase && i < static_cast<int>(task.caseNames.size())) comment += ", " + task.caseNames[static_cast<std::size_t>(i)];
        w.Line(comment + ", SID " + std::to_string(firstSid + i));
        for (int j = 0; j < n && j < static_cast<int>(task.panels.size()); ++j) {
            const ExportTask::Panel& panel = task.panels[static_cast<std::size_t>(j)];
            const std::int64_t eid = panel.volume ? numbering.Volume(panel.element) : numbering.Surface(panel.element);
            // A panel whose element has no number is passed over, and the rest are still written.
            if (eid < 0) continue;
            WritePressureCard(w, mesh, firstSid + i, task.Pressure(i, j), panel.volume ? 1 : 0, panel.element, panel.face,
                              eid);
        }
    }
    return true;
}

// Runs the stages in the order their shared members need. Bulk cards go straight to the stream, so
// a false return can leave part of them there, and the caller must then not commit. Without a deck
// the run ends after the bulk data.
bool Writer::Run(std::ostream& bulk, std::ostream* deck, const std::string& bulkFileName) {
    if (!Gather()) return false;
    NastranCardWriter w(bulk, options_.fieldFormat);
    if (!Progress(10, "Writing materials and properties...")) return false;
    WriteMaterialsAndProperties(w);

    std::vector<std::pair<int, std::pair<int, std::vector<int>>>> groups;
    std::vector<std::pair<int, NodalForce>> forces;
    CollectNodesAndConstraints(groups, forces);

    if (!Progress(30, "Writing GRID cards...")) return false;
    const double* xyz = lib_.GetVertexElementsDefinition();
    for (int v : nodes_) {
        if (!ValidVertex(v) || !xyz) continue;
        // The blank leaves the coordinates in the basic system. The coordinate array holds three
        // values for each vertex position.
        w.Card("GRID").Int(Vid(v)).Blank().Real(xyz[3 * v]).Real(xyz[3 * v + 1]).Real(xyz[3 * v + 2]).End();
    }
    if (!Progress(50, "Writing element cards...")) return false;
    WriteElements(w);

    if (!Progress(70, "Writing constraints and loads...")) return false;
    for (const auto& [id, group] : groups) {
        // The set number is claimed at the constraint's first group and used again for its others,
        // so that its SPC1 cards form one set for the deck to select.
        if (!spcSid_.count(id)) spcSid_[id] = spcSids_.Claim(id + offset_);
        w.Card("SPC1").Int(spcSid_[id]).Text(NastranDofString(group.first));
        for (int v : group.second) w.Int(Vid(v));
        w.End();
    }
    for (const auto& [id, nf] : forces) {
        // One number for each force however many nodes it reaches; WriteDeck finds it through
        // forceSid_.
        if (!forceSid_.count(id)) forceSid_[id] = loadSids_.Claim(id + offset_);
        const std::int64_t sid = forceSid_[id];
        const double* c = nf.components;
        if (c[0] != 0 || c[1] != 0 || c[2] != 0)
            w.Card("FORCE").Int(sid).Int(Vid(nf.node)).Int(0).Real(1.0).Real(c[0]).Real(c[1]).Real(c[2]).End();
        if (c[3] != 0 || c[4] != 0 || c[5] != 0)
            w.Card("MOMENT").Int(sid).Int(Vid(nf.node)).Int(0).Real(1.0).Real(c[3]).Real(c[4]).Real(c[5]).End();
    }
    // Catches the forces that are in the project but gave no nodal part; unknown IDs have been
    // reported before.
    for (int id : options_.forceIds)
        if (FindById(project_.forces, id) && !forceSid_.count(id))
            Warn("Force '" + FindById(project_.forces, id)->name + "' reaches no node of the mesh, skipped.");
    for (int id : options_.gravityIds) {
        const GravityDef* g = ExportedGravity(project_, id, [this](const std::string& w) { Warn(w); });
        if (!g) continue;
        const Vec3 a = ToVec(g->acceleration);
        const double m = Norm(a);
        // Gravity asks for numbers from 800000 up, away from the forces and pressures, which ask
        // for their own shifted IDs in the same pool.
        const std::int64_t sid = loadSids_.Claim(800000 + static_cast<std::int64_t>(id));
        gravitySid_[id] = sid;
        // The card wants a magnitude and a direction: (0, 0, -9810) becomes 9810 and (0, 0, -1).
        // The division needs an acceleration other than 0.
        w.Card("GRAV").Int(sid).Int(0).Real(m).Real(a[0] / m).Real(a[1] / m).Real(a[2] / m).End();
    }
    for (int id : options_.pressureIds) {
        const PressureDef* p = FindById(project_.pressures, id);
        if (!p) {
            Warn("Pressure ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        const std::int64_t preferred = id + offset_;
        const std::int64_t sid = loadSids_.Claim(preferred);
        if (sid != preferred)
            Note("Pressure '" + p->name + "' is written as load set " + std::to_string(sid) + ", as set " +
                 std::to_string(preferred) + " is taken by another load.");
        int dropped = 0;
        // The cards are held back until it is known whether there are any. The set number enters
        // pressureSid_ only together with real cards, so the deck cannot select an empty set.
        std::ostringstream cards;
        NastranCardWriter pw(cards, options_.fieldFormat);
        for (const PressureRow& row : p->rows) {
            if (row.targetKind == PressureRow::FaceSet) {
                const NamedSet* fs = FindById(mesh_.faceSets, row.faceSetId);
                if (!fs || fs->setIndex < 0 || fs->setIndex >= lib_.GetNumberOfFaceSets()) continue;
                // The library counts the faces of an element from 1, while WritePressure takes
                // them from 0.
                const int n = lib_.GetNumberOfFacesInSet(fs->setIndex);
                for (int j = 0; j < n; ++j)
                    WritePressure(pw, sid, row.value, lib_.GetFaceSetFaceSource(fs->setIndex, j),
                                  lib_.GetFaceSetFaceElement(fs->setIndex, j),
                                  lib_.GetFaceSetFaceNumber(fs->setIndex, j) - 1, dropped);
            } else {
                const int element = surfaceIndex_.Find(row.surfaceElementId);
                if (element < 0) {
                    Warn("Pressure '" + p->name + "' references unknown element " + std::to_string(row.surfaceElementId));
                    continue;
                }
                // A row on a single element names the side as 1 or 2, passed on as face 0 or 1.
                // The source 0 must stay equal to the library's value for surfaces.
                WritePressure(pw, sid, row.value, 0, element, row.side - 1, dropped);
            }
        }
        if (pw.Failed()) return Fail(pw.Error());
        if (dropped > 0)
            Warn("Pressure '" + p->name + "': " + std::to_string(dropped) +
                 " face(s) on elements not in exported structures, dropped.");
        if (!cards.str().empty()) {
            bulk << cards.str();
            pressureSid_[id] = sid;
        } else {
            Warn("Pressure '" + p->name + "' loads no exported element, skipped.");
        }
    }
    // The pressure counts as a load just through the deck's LOAD line, so a bulk file without a
    // deck does not get it. Case 0 of the result is used.
    if (deck && options_.task && options_.task->type == ExportTaskType::AeroelasticStatic) {
        const ExportTask& task = *options_.task;
        if (task.hasPressure && !task.panels.empty()) {
            const std::int64_t sid = loadSids_.Claim(static_cast<std::int64_t>(task.id) + 50000);
            std::ostringstream cards;
            NastranCardWriter pw(cards, options_.fieldFormat);
            int dropped = 0;
            for (int j = 0; j < task.pressurePanelCount && j < static_cast<int>(task.panels.size()); ++j) {
                const ExportTask::Panel& panel = task.panels[static_cast<std::size_t>(j)];
                WritePressure(pw, sid, task.Pressure(0, j), panel.volume ? 1 : 0, panel.element, panel.face, dropped);
            }
            if (pw.Failed()) return Fail(pw.Error());
            if (dropped > 0)
                Warn("Aero manometer pressure of task '" + task.name + "': " + std::to_string(dropped) +
                     " panel(s) on elements not in exported structures, dropped.");
            if (!cards.str().empty()) {
                w.Line("$ Aero manometer pressure from task: " + task.name);
                bulk << cards.str();
                aeroSid_ = sid;
            }
        } else {
            Warn(kNoAeroResults);
        }
    }

    // An empty list would give a SET1 card without members, so it is reported and no card is
    // written.
    auto writeSet = [&](std::int64_t sid, const std::string& name, const std::vector<std::int64_t>& ids) {
        if (ids.empty()) {
            Warn("Named set '" + name + "' has no members in this export, skipped.");
            return;
        }
        w.Card("SET1").Int(sid);
        for (std::int64_t id : ids) w.Int(id);
        w.End();
    };
    for (int id : options_.vertexSetIds) {
        const NamedSet* s = FindById(mesh_.vertexSets, id);
        if (!s) continue;
        std::vector<std::int64_t> ids;
        int left = 0;
        for (int v : SetMembers(lib_, SetKind::Vertex, s->setIndex)) {
            // Both tests together match those of the GRID loop, so a set names no node without a
            // card.
            if (nodes_.count(v) && ValidVertex(v))
                ids.push_back(Vid(v));
            else
                ++left;
        }
        if (left > 0) Warn("Vertex set '" + s->name + "': " + std::to_string(left) + " node(s) not in exported structures, dropped.");
        writeSet(210000 + static_cast<std::int64_t>(id), s->name, ids);
    }
    for (int kind : {SetKind::Surface, SetKind::Volume}) {
        const bool surface = kind == SetKind::Surface;
        const auto& eids = surface ? shellEid_ : solidEid_;
        for (int id : surface ? options_.surfaceSetIds : options_.volumeSetIds) {
            const NamedSet* s = FindById(surface ? mesh_.surfaceSets : mesh_.volumeSets, id);
            if (!s) continue;
            std::vector<std::int64_t> ids;
            int left = 0;
            for (int e : SetMembers(lib_, kind, s->setIndex)) {
                auto it = eids.find(e);
                if (it != eids.end())
                    ids.push_back(it->second);
                else
                    ++left;
            }
            if (left > 0)
                Warn(std::string(surface ? "Surface" : "Volume") + " set '" + s->name + "': " + std::to_string(left) +
                     " element(s) not in exported structures, dropped.");
            // The base number tells the kinds apart: surface set 5 becomes 230005 and volume set 5
            // becomes 240005. Surface and volume numbers stay apart as long as surface set IDs are
            // below 10000.
            writeSet((surface ? 230000 : 240000) + static_cast<std::int64_t>(id), s->name, ids);
        }
    }
    // Asks for the OP2 results file; the value picks the layout that fits the chosen solver.
    if (deck && options_.outOp2) w.Card("PARAM").Text("POST").Int(options_.nxSolver ? -2 : -1).End();
    w.Line("$ end of bulk data");
    if (w.Failed()) return Fail(w.Error());
    if (!deck) return true;
    NastranCardWriter dw(*deck, options_.fieldFormat);
    // The deck can take in the bulk data only if it is held in memory. With a file name given, or
    // any other kind of stream, WriteDeck gets null and writes an INCLUDE.
    const auto* held = dynamic_cast<const std::ostringstream*>(&bulk);
    if (!WriteDeck(dw, bulkFileName, bulkFileName.empty() && held ? held : nullptr)) return false;
    if (dw.Failed()) return Fail(dw.Error());
    return true;
}

}  // namespace nastran_writer

using namespace nastran_writer;

// Chooses just the structures. Constraints, loads and sets stay at their defaults, and no task is
// bound.
NastranExportOptions NastranOptionsForAllStructures(const ProjectData& project) {
    NastranExportOptions options;
    for (const auto& [id, s] : project.shellStructures.items) options.shellStructureIds.push_back(id);
    for (const auto& [id, s] : project.solidStructures.items) options.solidStructureIds.push_back(id);
    for (const auto& [id, s] : project.beamStructures.items) options.beamStructureIds.push_back(id);
    return options;
}

// Takes over the task's own choice of structures, supports and loads, with a copy of the task from
// which WriteDeck later reads the loads of each case.
NastranExportOptions NastranExportOptionsFromTask(int taskIndex, const ExportTask& task) {
    auto appendOnce = [](std::vector<int>& to, const std::vector<int>& ids) {
        for (int id : ids)
            if (std::find(to.begin(), to.end(), id) == to.end()) to.push_back(id);
    };
    NastranExportOptions options;
    options.taskIndex = taskIndex;
    options.task = task;
    options.shellStructureIds = task.shellStructures;
    options.solidStructureIds = task.solidStructures;
    options.beamStructureIds = task.beamStructures;
    options.constraintIds = task.constraints;
    options.mpcIds = task.mpcs;
    if (task.type == ExportTaskType::LinearStatic) {
        // The bulk data needs each load once, though several cases may use it: cases 3, 5 and 5, 7
        // give 3, 5, 7. The split into cases stays in the task and returns as subcases in the
        // deck.
        for (const auto& c : task.caseForces) appendOnce(options.forceIds, c);
        for (const auto& c : task.casePressures) appendOnce(options.pressureIds, c);
        for (const auto& c : task.caseGravityLoads) appendOnce(options.gravityIds, c);
    } else if (task.type == ExportTaskType::LinearBuckling) {
        options.forceIds = task.forces;
        options.pressureIds = task.pressures;
        options.gravityIds = task.gravityLoads;
    } else if (task.type == ExportTaskType::AeroelasticStatic) {
        // Its pressure does not come from the project's pressures: Run takes it from the panels of
        // the task's result.
        options.gravityIds = task.gravityLoads;
    }
    return options;
}

// Has four outcomes: the aero pressure alone, bulk data alone when taskIndex is negative, a deck
// with a separate bulk file, or both in one file. The option and mesh checks come before the first
// Open, so a refused export opens no file. A false return without an error comes from the progress
// callback.
bool NastranExporter::ExportFile(const std::string& path, const ProjectData& project,
                                 const NastranExportOptions& options, const ExportProgress& progress) {
    const bool withDeck = options.taskIndex >= 0 && !options.aeroPressure;
    const bool oneFile = withDeck && options.oneFile;
    // The deck keeps the chosen path and the bulk data goes beside it, as with wing.dat and
    // wing.bdf. Without a deck, or with one file, the path is used as it is.
    const std::string bulkPath = withDeck && !oneFile ? ReplaceExtension(path, "bdf") : path;
    if (withDeck && !oneFile && SameExportPath(path, bulkPath)) {
        errors.push_back("The control deck " + path +
                         " would be written over its own bulk data file (same name with the extension bdf); choose "
                         "a control deck name with another extension, such as .dat.");
        return false;
    }
    if (!options.aeroPressure) {
        const std::string ortho = FirstOrthotropicMaterialName(project, {}, {}, options.beamStructureIds);
        if (!ortho.empty()) {
            errors.push_back("Material '" + ortho +
                             "' of a beam structure is orthotropic: Nastran has no orthotropic beam material, the "
                             "export is not supported.");
            return false;
        }
    }
    if (options.fieldFormat < NastranFieldFormat::Free || options.fieldFormat > NastranFieldFormat::Large) {
        errors.push_back("Unknown field format " + std::to_string(options.fieldFormat) + ".");
        return false;
    }
    // The name stands between single quotes in the INCLUDE line, so a quote within it would end it
    // early. With one file there is no such line and no need for the check.
    if (withDeck && !oneFile && ExportFileName(bulkPath).find('\'') != std::string::npos) {
        errors.push_back("The bulk data file name " + bulkPath +
                         " holds a quote, which the control deck's INCLUDE line cannot carry; choose another name.");
        return false;
    }
    if (!project.Mesh().library) {
        errors.push_back("Project has no mesh.");
        return false;
    }
    if (!MeshIdsMatchElements(project.Mesh())) {
        errors.push_back(kMeshIdsMismatch);
        return false;
    }
    ExportOutputFile bulk, deck;
    // In this mode the bulk data is built in memory, so there is just the deck's path to open.
    if (oneFile) {
        if (!deck.Open(path)) {
            errors.push_back("Cannot open file for writing: " + path + " (" + deck.Error() + ")");
            return false;
        }
    } else if (!bulk.Open(bulkPath)) {
        errors.push_back("Cannot open bulk-data file for writing: " + bulkPath);
        return false;
    }
    if (withDeck && !oneFile && !deck.Open(path)) {
        errors.push_back("Cannot open control file for writing: " + path);
        return false;
    }
    if (!ReportExportProgress(progress, 0, "Preparing export...")) return false;

    if (options.aeroPressure) {
        if (!ReportExportProgress(progress, 0, "Writing aero pressures...")) return false;
        // The pressure of an aerodynamic task's last result on the model
        // export's element numbers, to be combined with a model exported before: one load
        // set, or one per case of a sweep.
        const std::optional<ExportTask> task = options.task ? options.task : ExportTaskAt(project, options.taskIndex);
        const int type = task ? task->type : -1;
        NastranCardWriter w(bulk.Stream(), options.fieldFormat);
        bool written = false;
        if (type == ExportTaskType::AeroSteadyState || type == ExportTaskType::AeroelasticStatic ||
            type == ExportTaskType::AngleOfAttackSweep)
            written = WriteAeroPressureLoads(w, project.Mesh(), *task, options.loadSid,
                                             type == ExportTaskType::AngleOfAttackSweep);
        // A lack of results is a warning, not an error: the file is still committed, with just its
        // closing comment or what was written before.
        if (!written) warnings.push_back(kNoAeroResults);
        if (w.Failed()) {
            errors.push_back(w.Error());
            return false;
        }
        bulk.Stream() << "$ end of bulk data\n";
        std::string error;
        if (!bulk.Commit(error)) {
            errors.push_back(error);
            return false;
        }
        ReportExportProgress(progress, 100, "Done.");
        return true;
    }

    NastranExportOptions withTask = options;
    // The options are const, so the task is added to a copy. Without a deck none is looked up.
    if (withDeck && !withTask.task) withTask.task = ExportTaskAt(project, options.taskIndex);
    Writer writer(project, withTask, *this, progress);
    std::string error;
    if (oneFile) {
        std::ostringstream bulkData;
        // The empty name and the string stream together make Run copy the bulk data into the deck.
        // The deck's stream is the one that is committed.
        if (!writer.Run(bulkData, &deck.Stream(), "")) return false;
        if (!deck.Commit(error)) {
            errors.push_back(error);
            return false;
        }
        ReportExportProgress(progress, 100, "Done.");
        return true;
    }
    const std::string bulkName = ExportFileName(bulkPath);
    if (!writer.Run(bulk.Stream(), withDeck ? &deck.Stream() : nullptr, bulkName)) return false;
    // The bulk file goes first, so that a deck is not put in place if the file it includes could
    // not be.
    if (!bulk.Commit(error) || (withDeck && !deck.Commit(error))) {
        errors.push_back(error);
        return false;
    }
    ReportExportProgress(progress, 100, "Done.");
    return true;
}
