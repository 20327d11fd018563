/*
 * Turns the chosen structures of a project into an Abaqus input file. ExportFile checks the
 * project, opens the output and either writes aero pressures alone or hands the stream to a
 * Writer, whose Run does the rest. Run first collects structures, properties, couplings and the
 * nodes they need into shared members, then writes nodes, elements, sets, materials with sections,
 * couplings and the step, in that order. Later stages depend on earlier ones: sections name
 * element sets chosen while collecting, and element and face sets look up the IDs stored when the
 * elements were written. The free functions at the end build labels, ID lists and export options.
 */
#include "exporters/AbaqusExporter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "base/NumberText.h"
#include "document/ModelResolution.h"
#include "document/ProjectData.h"
#include "document/VolumeBoundary.h"
#include "exporters/AbaqusWriter.h"
#include "sections/BeamSection.h"

namespace abaqus_writer {

// Appends the material orientation of one orthotropic shell structure to orientations_, not to the
// output itself. Returns false if no member has usable axes; Run then puts the structure on the
// section shared by its property. A single orientation is used where it describes the whole shell,
// otherwise a distribution with a row for each kept element. The id serves to build the
// distribution's names.
bool Writer::WriteShellOrientation(const ShellStructureDef& s, const std::string& label,
                                   const std::vector<int>& members, int id) {
    // Material axes of one element: a1 in the direction of axis 1, and a2 as normal cross a1, so
    // that a1, a2 and the normal form a right-handed system.
    struct Kept {
        int element;
        Vec3 a1, a2;
    };
    std::vector<Kept> kept;
    Vec3 normalSum{0, 0, 0};
    bool allEqual = true;
    for (int e : members) {
        double axis1[3], normal[3];
        if (!ShellMaterialAxes(lib_, e, s.referenceDirection, s.materialAngle, axis1, normal)) {
            // The warning shows the mesh ID if the index lies within the ID table and falls back
            // to the bare index otherwise.
            const long long eid = e >= 0 && e < static_cast<int>(mesh_.surfaceIds.size())
                                      ? mesh_.surfaceIds[static_cast<std::size_t>(e)]
                                      : e;
            Warn("Shell structure '" + s.name + "': element " + std::to_string(eid) +
                 " has no area or its reference direction is normal to it, its material axes are not written.");
            continue;
        }
        const Vec3 a1 = ToVec(axis1), n = ToVec(normal);
        // The summed normals stand for the shell's overall facing, needed below when one
        // orientation must cover a curved shell.
        for (int k = 0; k < 3; ++k) normalSum[k] += n[k];
        // Axis 1 is compared with that of the first kept element, component by component; a
        // difference of 1e-7 or more in one component means the elements do not share a direction.
        if (!kept.empty())
            for (int k = 0; k < 3; ++k)
                if (std::fabs(a1[k] - kept[0].a1[k]) >= 1e-7) allEqual = false;
        kept.push_back({e, a1, Cross(n, a1)});
    }
    if (kept.empty()) return false;
    // Brings the angle into the range 0 to 180, since turning an orthotropic material by half a
    // turn changes nothing. Example: -30 gives fmod -30, then 150; 270 gives 90.
    double a = std::fmod(s.materialAngle, 180.0);
    if (a < 0) a += 180.0;
    // Writes one rectangular system from two vectors. The closing line "3, 0." names axis 3 as the
    // one about which an additional rotation applies, here by zero degrees, because the angle is
    // already contained in a1 and a2.
    auto single = [&](const Vec3& a1, const Vec3& a2) {
        orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << Row(a1, a2) << "\n3, 0.\n";
    };
    // Tests both ends of the range, because a tiny negative angle such as -1e-12 has just become
    // almost 180. Without a rotation one reference direction is enough even for a curved shell, as
    // Abaqus projects the axes onto each shell element.
    if (a < 1e-9 || a > 179.999999999) {
        if (allEqual) {
            single(kept[0].a1, kept[0].a2);
        } else {
            // The elements differ, so the plain reference direction is written rather than the
            // axes of one element. Crossing the summed normals with it gives a second axis
            // perpendicular to it.
            const Vec3 a1 = Unit(ToVec(s.referenceDirection));
            Vec3 a2 = Cross(normalSum, a1);
            // The cross product vanishes when the normals cancel, as around a closed tube, or when
            // their sum is parallel to a1. A second axis is still required, so one perpendicular
            // to a1 is made up.
            if (Norm(a2) == 0.0) {
                // The helper h must not be parallel to a1. If the x component is below 0.6, the x
                // axis cannot be; otherwise the y component of the unit vector is at most 0.8 and
                // the y axis serves. For a1 = (1, 0, 0) the result is a2 = (0, 1, 0).
                const Vec3 h = std::fabs(a1[0]) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
                a2 = Cross(Cross(a1, h), a1);
            }
            single(a1, Unit(a2));
        }
        return true;
    }
    // With a real rotation one orientation is right only if the elements agree on axis 1; it then
    // comes from the rotated axes of the first.
    if (allEqual) {
        single(kept[0].a1, kept[0].a2);
        return true;
    }
    const std::string name = "ORI_" + s.name + "_" + std::to_string(id);
    const std::string d = AbaqusLabel(name + "_POINTS"), t = AbaqusLabel(name + "_POINTS_TABLE");
    // The table declares two coordinate triples per row, for a1 and a2. The row with an empty
    // element field is the distribution's default, which applies to members skipped above; it
    // repeats the axes of the first kept element.
    orientations_ << "*DISTRIBUTION TABLE, NAME=" << t << "\nCOORD3D, COORD3D\n*DISTRIBUTION, NAME=" << d
                  << ", LOCATION=ELEMENT, TABLE=" << t << "\n, " << Row(kept[0].a1, kept[0].a2) << "\n";
    for (const Kept& k : kept)
        orientations_ << mesh_.surfaceIds[static_cast<std::size_t>(k.element)] << ", " << Row(k.a1, k.a2) << "\n";
    orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << d << "\n3, 0.\n";
    return true;
}

// Appends the orientation of one orthotropic solid structure to orientations_. Returns 1 if
// written, 0 if the axes coincide with the global ones and no orientation is needed, and -1 if
// axis 1 is zero or parallel to the in-plane vector. Run treats -1 as an error that ends the
// export, and 0 as leave to use the property's shared section.
int Writer::WriteSolidOrientation(const SolidStructureDef& s, const std::string& label) {
    Vec3 a1 = ToVec(s.materialAxis1);
    // The double cross product leaves the part of the in-plane vector that is perpendicular to
    // axis 1. Example: axis 1 (2, 0, 0) and in-plane vector (1, 1, 0) give a3 = (0, 0, 2) and a2 =
    // (0, 4, 0); scaled to unit length these are the global axes, so the result is 0.
    const Vec3 a3 = Cross(a1, ToVec(s.inPlaneVector));
    Vec3 a2 = Cross(a3, a1);
    // Must come before the scaling, which would otherwise divide by a zero length.
    if (Norm(a1) == 0.0 || Norm(a2) == 0.0) return -1;
    a1 = Unit(a1);
    a2 = Unit(a2);
    if (std::fabs(a1[0] - 1.0) < 1e-12 && std::fabs(a2[1] - 1.0) < 1e-12) return 0;
    orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << Row(a1, a2) << "\n";
    return 1;
}

// Writes the materials, the buffered orientations and then the sections: first those shared by
// property, then those with an orientation of their own, then the beams. Reads what Run collected,
// so the collecting part must have finished.
void Writer::WriteMaterialsAndSections() {
    for (int id : usedMaterials_) {
        const MaterialDef* m = FindById(project_.materials, id);
        if (!m) continue;
        out_ << "*MATERIAL, NAME=" << MaterialLabel(id) << "\n";
        if (m->orthotropic) {
            const double* c = m->orthotropicConstants;
            out_ << "*ELASTIC, TYPE=ENGINEERING CONSTANTS\n";
            // Nine constants are written as eight on the first data line and the last on a second
            // one, since an Abaqus data line of this keyword holds eight values.
            for (int k = 0; k < 8; ++k) out_ << Num(c[k]) << (k < 7 ? ", " : "\n");
            out_ << Num(c[8]) << "\n";
        } else {
            out_ << "*ELASTIC\n" << Num(m->youngsModulus) << ", " << Num(m->poissonsRatio) << "\n";
        }
        out_ << "*DENSITY\n" << Num(m->density) << "\n";
    }
    // The orientations were gathered while Run went through the structures, long before this point
    // of the file; they go out here, ahead of the sections that name them.
    out_ << orientations_.str();
    // A section names its material: without the material's record the
    // section would name nothing, and is left out with a warning.
    auto materialMissing = [&](const std::string& what, const std::string& name, int material) {
        if (FindById(project_.materials, material)) return false;
        Warn(what + " '" + name + "' has unknown material, its section is not written.");
        return true;
    };
    // One section per property covers the structures without an entry of their own; its element
    // set label comes from the same PropertyLabel call that labelled the element blocks.
    for (int id : sharedShell_) {
        const ShellPropertyDef* p = FindById(project_.shellProperties, id);
        if (!p || materialMissing("Shell property", p->name, p->materialId)) continue;
        out_ << "*SHELL SECTION, ELSET=" << PropertyLabel(p, id, "shell property") << ", MATERIAL=" << MaterialLabel(p->materialId)
             << "\n" << Num(p->thickness) << "\n";
    }
    for (int id : sharedSolid_) {
        const SolidPropertyDef* p = FindById(project_.solidProperties, id);
        if (!p || materialMissing("Solid property", p->name, p->materialId)) continue;
        out_ << "*SOLID SECTION, ELSET=" << PropertyLabel(p, id, "solid property") << ", MATERIAL=" << MaterialLabel(p->materialId) << "\n";
    }
    // Entries with an orientation have their own element set, so two structures with the same
    // property but different material axes get two sections.
    for (const SectionEntry& e : sections_) {
        if (e.shell) {
            const ShellPropertyDef* p = FindById(project_.shellProperties, e.property);
            if (!p || materialMissing("Shell property", p->name, p->materialId)) continue;
            out_ << "*SHELL SECTION, ELSET=" << e.setLabel << ", MATERIAL=" << MaterialLabel(p->materialId)
                 << ", ORIENTATION=" << e.orientationLabel << "\n" << Num(p->thickness) << "\n";
        } else {
            const SolidPropertyDef* p = FindById(project_.solidProperties, e.property);
            if (!p || materialMissing("Solid property", p->name, p->materialId)) continue;
            out_ << "*SOLID SECTION, ELSET=" << e.setLabel << ", MATERIAL=" << MaterialLabel(p->materialId)
                 << ", ORIENTATION=" << e.orientationLabel << "\n";
        }
    }
    for (const BeamEntry& b : beams_) {
        const MaterialDef* m = FindById(project_.materials, b.property->materialId);
        if (!m) {
            Warn("Beam property '" + b.property->name + "' has unknown material, its section is not written.");
            continue;
        }
        // A copy, so that the rounding below changes just what is written here and leaves the
        // collected entry as it was.
        BeamSectionProperties s = b.section;
        // The root of the area is a length typical of the section, which makes the tolerances
        // independent of the unit. Example: area 400 gives r = 20, so centroid and shear centre
        // coordinates below 0.0002 become 0.
        const double r = std::sqrt(s.area);
        for (double* v : {&s.centroid[0], &s.centroid[1], &s.shearCenter[0], &s.shearCenter[1]})
            if (std::fabs(*v) < 1e-5 * r) *v = 0.0;
        if (std::fabs(s.inertiaXY) < 1e-9 * std::max(s.inertiaX, s.inertiaY)) s.inertiaXY = 0.0;
        out_ << "** Beam structure: " << CleanLineText(b.structure->name) << " (property "
             << CleanLineText(b.property->name) << ")\n";
        out_ << "*BEAM GENERAL SECTION, ELSET=" << b.setLabel << ", SECTION=GENERAL, DENSITY=" << Num(m->density) << "\n";
        // The first section axis in Abaqus is the section's y direction, written on the next data
        // line, and the second is minus x. A point (x, y) thus becomes (y, -x), which swaps the
        // two moments of inertia and reverses the sign of the product of inertia.
        out_ << Num(s.area) << ", " << Num(s.inertiaY) << ", " << Num(-s.inertiaXY) << ", " << Num(s.inertiaX) << ", "
             << Num(s.torsionConstant) << "\n";
        const double* y = b.structure->sectionYDirection;
        out_ << Num(y[0]) << ", " << Num(y[1]) << ", " << Num(y[2]) << "\n";
        // Young's modulus, then the shear modulus E / (2 (1 + nu)): 210000 with nu 0.3 gives about
        // 80769. The isotropic formula suffices because ExportFile refuses orthotropic beam
        // materials.
        out_ << Num(m->youngsModulus) << ", " << Num(m->youngsModulus / ((m->poissonsRatio + 1) * 2)) << "\n";
        // Same turn of axes as for the inertias: a centroid at (3, 5) is written as 5, -3.
        out_ << "*CENTROID\n" << Num(s.centroid[1]) << ", " << Num(-s.centroid[0]) << "\n";
        out_ << "*SHEAR CENTER\n" << Num(s.shearCenter[1]) << ", " << Num(-s.shearCenter[0]) << "\n";
        out_ << "*SECTION POINTS\n";
        auto z = [&](double v) { return std::fabs(v) < 1e-9 * r ? 0.0 : v; };
        // The outline may consist of several loops, each a flat list of x, y pairs. Repeating the
        // first pair closes the loop: four corners, eight numbers, become ten numbers and five
        // points. The size test keeps an empty loop from being read. Points are taken relative to
        // the centroid and turned like the values above.
        for (const auto& loop : SplitSectionLoops(b.property->outline)) {
            std::vector<double> closed = loop;
            if (loop.size() >= 2) closed.insert(closed.end(), {loop[0], loop[1]});
            for (std::size_t i = 0; i + 1 < closed.size(); i += 2)
                out_ << Num(z(closed[i + 1] - s.centroid[1])) << ", " << Num(z(s.centroid[0] - closed[i])) << "\n";
        }
    }
}

// Writes each collected constraint as a node surface of its slave nodes followed by the coupling
// that ties this surface to the master node. Run has already dropped constraints without a valid
// master or without slaves.
void Writer::WriteCouplings() {
    for (std::size_t i = 0; i < couplings_.size(); ++i) {
        const CouplingEntry& c = couplings_[i];
        // The key holds the position in couplings_, so constraints with equal names still ask for
        // a label under different keys.
        const std::string surface = Label(Surfaces, "coupling:" + std::to_string(i), c.mpc->name + "_SLAVES");
        out_ << "*SURFACE, TYPE=NODE, NAME=" << surface << "\n";
        // Run leaves the weights empty for rigid constraints; their slaves get the weight 1.
        for (std::size_t i = 0; i < c.slaves.size(); ++i)
            out_ << Vid(c.slaves[i]) << ", " << (c.weights.empty() ? std::string("1") : Num(c.weights[i])) << "\n";
        out_ << "*COUPLING, CONSTRAINT NAME=" << AbaqusLabel(c.mpc->name) << ", REF NODE=" << Vid(c.master)
             << ", SURFACE=" << surface << "\n";
        // The two numbers are the first and last degree of freedom tied to the master: 1 to 6
        // includes the rotations, 1 to 3 covers translations alone.
        if (c.mpc->type != MpcDef::Rigid)
            out_ << "*DISTRIBUTING\n";
        else
            out_ << "*KINEMATIC\n" << (c.mpc->tieRotations ? "1, 6" : "1, 3") << "\n";
    }
}

// Runs the whole export. Returns false when a Progress call says so or an error is raised; part of
// the text may then already be in the stream, and ExportFile returns without committing the file.
bool Writer::Run() {
    // Shell structures.
    for (int id : o_.shellStructures) {
        const auto [s, p] = ExportedStructure(project_.shellStructures, project_.shellProperties, id,
                                              &ShellStructureDef::shellPropertyId, "Shell", ex_.warnings);
        if (!s) continue;
        usedMaterials_.insert(p->materialId);
        const NamedSet* set = FindById(mesh_.surfaceSets, s->surfaceSetId);
        if (!set) continue;
        const std::vector<int> members = Members(lib_, SetKind::Surface, set->setIndex);
        const std::string sec = Label(Elsets, "shell structure:" + std::to_string(id), "SEC_" + s->name + "_" + std::to_string(id));
        const MaterialDef* m = FindById(project_.materials, p->materialId);
        // An entry of -1 means the structure uses the section shared by its property; otherwise it
        // is the index of its own entry in sections_.
        int entry = -1;
        if (m && m->orthotropic) {
            const std::string ori =
                Label(Orientations, "shell orientation:" + std::to_string(id), "ORI_" + s->name + "_" + std::to_string(id));
            if (WriteShellOrientation(*s, ori, members, id)) {
                entry = static_cast<int>(sections_.size());
                sections_.push_back({true, s->shellPropertyId, sec, ori});
            }
        }
        if (entry < 0) sharedShell_.insert(s->shellPropertyId);
        // If an element belongs to several structures, the last one in the list wins. That is why
        // the erase is needed: without it an element first taken by an oriented structure and then
        // by a plain one would keep the old entry and get the wrong section.
        for (int e : members) {
            shellPropertyOf_[e] = s->shellPropertyId;
            if (entry >= 0)
                shellEntryOf_[e] = entry;
            else
                shellEntryOf_.erase(e);
        }
    }
    for (int id : o_.solidStructures) {
        const auto [s, p] = ExportedStructure(project_.solidStructures, project_.solidProperties, id,
                                              &SolidStructureDef::solidPropertyId, "Solid", ex_.warnings);
        if (!s) continue;
        usedMaterials_.insert(p->materialId);
        const NamedSet* set = FindById(mesh_.volumeSets, s->volumeSetId);
        if (!set) continue;
        const MaterialDef* m = FindById(project_.materials, p->materialId);
        int entry = -1;
        if (m && m->orthotropic) {
            const std::string ori =
                Label(Orientations, "solid orientation:" + std::to_string(id), "ORI_" + s->name + "_" + std::to_string(id));
            // The label is requested before the outcome is known, but the structure gets its own
            // entry and set just when an orientation was really written.
            const int r = WriteSolidOrientation(*s, ori);
            if (r < 0)
                return Fail("Solid structure '" + s->name + "' has invalid material axes (axis 1 zero or along In Plane 12).");
            if (r > 0) {
                entry = static_cast<int>(sections_.size());
                sections_.push_back({false, s->solidPropertyId,
                                     Label(Elsets, "solid structure:" + std::to_string(id), "SEC_" + s->name + "_" + std::to_string(id)),
                                     ori});
            }
        }
        if (entry < 0) sharedSolid_.insert(s->solidPropertyId);
        for (int e : Members(lib_, SetKind::Volume, set->setIndex)) {
            solidPropertyOf_[e] = s->solidPropertyId;
            if (entry >= 0)
                solidEntryOf_[e] = entry;
            else
                solidEntryOf_.erase(e);
        }
    }
    for (int id : o_.beamStructures) {
        const auto [s, p] = ExportedStructure(project_.beamStructures, project_.beamProperties, id,
                                              &BeamStructureDef::beamPropertyId, "Beam", ex_.warnings);
        if (!s) continue;
        BeamEntry b{s, p, {}, std::string(), {}};
        std::string reason;
        if (!ComputeSectionProperties(p->outline, b.section, &reason)) {
            Warn("Beam property '" + p->name + "' has no valid cross section (" + reason + "), structure '" + s->name +
                 "' is skipped.");
            continue;
        }
        const NamedSet* set = FindById(mesh_.lineSets, s->lineSetId);
        if (!set) continue;
        const int lineCount = lib_.GetNumberOfLineElements();
        // Indices are checked against both the library and the ID table, so the beam loop further
        // down can index lineIds without a test.
        for (int e : Members(lib_, SetKind::Line, set->setIndex))
            if (e >= 0 && e < lineCount && e < static_cast<int>(mesh_.lineIds.size())) b.lines.push_back(e);
        // A beam structure without usable lines is left out altogether, and its material is not
        // requested on its account.
        if (!b.lines.empty()) {
            b.setLabel = Label(Elsets, "beam structure:" + std::to_string(id), "BEAM_" + s->name + "_" + std::to_string(id));
            usedMaterials_.insert(p->materialId);
            beams_.push_back(std::move(b));
        }
    }
    if (!Progress(10, "Collecting materials and properties...")) return false;

    // Gathers the nodes of the elements to be exported. The maps are keyed by element, so an
    // element listed in several structures is visited once.
    for (const auto& [e, pid] : shellPropertyOf_)
        if (const int* def = lib_.GetSurfaceElementDefinition(e))
            for (int k = 0; k < (lib_.GetSurfaceElementType(e) == 1 ? 4 : 3); ++k) usedNodes_.insert(def[k]);
    for (const auto& [e, pid] : solidPropertyOf_)
        if (const int* def = lib_.GetVolumeElementDefinition(e)) {
            const int t = lib_.GetVolumeElementType(e);
            for (int k = 0; k < (t == 0 ? 8 : t == 1 ? 6 : 4); ++k) usedNodes_.insert(def[k]);
        }
    for (const BeamEntry& b : beams_)
        for (int e : b.lines)
            if (const int* def = lib_.GetLineElementDefinition(e)) usedNodes_.insert({def[0], def[1]});

    const int vertexCount = static_cast<int>(mesh_.vertexIds.size());
    NodalWeights nodalWeights(mesh_);  // the elements at each vertex, gathered once
    for (int id : o_.multiPointConstraints) {
        const MpcDef* mpc = FindById(project_.mpcs, id);
        if (!mpc) {
            Warn("Multi point constraint ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        CouplingEntry c{mpc, GetMpcMasterNode(*mpc, mesh_), {}, {}};
        // Slaves that no exported element uses are dropped, as nothing would connect them to the
        // model.
        for (int s : GetMpcSlaveNodes(*mpc, mesh_))
            if (usedNodes_.count(s) && s < vertexCount) c.slaves.push_back(s);
        if (c.master < 0 || c.master >= vertexCount || c.slaves.empty()) {
            Warn("Multi point constraint '" + mpc->name +
                 "' has no master node, or no slave nodes on the exported structures, skipped.");
            continue;
        }
        // Scales the weights to a mean of 1, which keeps their ratios: 1, 2, 3 has mean 2 and
        // becomes 0.5, 1, 1.5. The division by the count is possible because constraints without
        // slaves were skipped above; weights with a mean of zero stay as they are.
        if (mpc->type != MpcDef::Rigid) {
            c.weights = nodalWeights.Compute(c.slaves);
            double mean = 0;
            for (double w : c.weights) mean += w;
            mean /= static_cast<double>(c.weights.size());
            if (mean > 0)
                for (double& w : c.weights) w /= mean;
        }
        couplings_.push_back(std::move(c));
    }
    // Masters are added after the loop on purpose. Added inside it, the master of one constraint
    // would count as a structure node for the next, and the slaves kept would depend on the order
    // of the constraints.
    for (const CouplingEntry& c : couplings_) usedNodes_.insert(c.master);
    for (const auto& [node, mask] : ConstraintLines(o_.constraints, false)) usedNodes_.insert(node);
    // Nodes that carry loads of the step are written too, so that no load
    // names a node the file does not define.
    {
        // The same force can appear twice, since the options made from a linear static task
        // already contain its case forces. This does no harm, as the list serves to find nodes and
        // not to write loads.
        std::vector<int> forceIds = o_.forces;
        if (o_.task) {
            forceIds.insert(forceIds.end(), o_.task->forces.begin(), o_.task->forces.end());
            for (const auto& c : o_.task->caseForces) forceIds.insert(forceIds.end(), c.begin(), c.end());
            for (const auto& [node, mask] : ConstraintLines(o_.task->constraints, false)) usedNodes_.insert(node);
        }
        for (const LoadLine& l : ResolveForceLines(forceIds, false))
            if (ValidVertex(l.node)) usedNodes_.insert(l.node);
    }

    if (!Progress(30, "Writing nodes...")) return false;
    out_ << "** Input file exported by Tarvolen\n*NODE\n";
    // Coordinates lie in one flat array, three per vertex: vertex 4 has its x, y and z at
    // positions 12, 13 and 14.
    const double* xyz = lib_.GetVertexElementsDefinition();
    for (int v : usedNodes_)
        if (ValidVertex(v) && xyz)
            out_ << Vid(v) << ", " << Num(xyz[3 * v]) << ", " << Num(xyz[3 * v + 1]) << ", " << Num(xyz[3 * v + 2]) << "\n";

    if (!Progress(45, "Writing elements...")) return false;
    // Shells grouped by (own entry, id), then by type; solids likewise.
    auto writeGroups = [&](bool shell) {
        const auto& propertyOf = shell ? shellPropertyOf_ : solidPropertyOf_;
        const auto& entryOf = shell ? shellEntryOf_ : solidEntryOf_;
        std::map<std::pair<int, int>, std::map<int, std::vector<int>>> groups;  // key -> type -> elements
        for (const auto& [e, pid] : propertyOf) {
            const auto it = entryOf.find(e);
            // The first number of the key separates the two numberings, because section entry 3
            // and property 3 are different things. Being smaller, 0 also puts the shared groups
            // ahead of those with their own section.
            const std::pair<int, int> key = it != entryOf.end() ? std::pair{1, it->second} : std::pair{0, pid};
            const int type = shell ? lib_.GetSurfaceElementType(e) : lib_.GetVolumeElementType(e);
            groups[key][type].push_back(e);
        }
        for (const auto& [key, byType] : groups) {
            std::string label;
            if (key.first == 1) {
                label = sections_[static_cast<std::size_t>(key.second)].setLabel;
            } else if (shell) {
                label = PropertyLabel(FindById(project_.shellProperties, key.second), key.second, "shell property");
            } else {
                label = PropertyLabel(FindById(project_.solidProperties, key.second), key.second, "solid property");
            }
            // A group with mixed types becomes several blocks with the same set label; Abaqus adds
            // them up to one element set.
            for (const auto& [type, elements] : byType) {
                const char* name = shell ? (type == 0 ? "S3" : "S4") : (type == 0 ? "C3D8" : type == 1 ? "C3D6" : "C3D4");
                const int n = shell ? (type == 0 ? 3 : 4) : (type == 0 ? 8 : type == 1 ? 6 : 4);
                const auto& ids = shell ? mesh_.surfaceIds : mesh_.volumeIds;
                out_ << "*ELEMENT, TYPE=" << name << ", ELSET=" << label << "\n";
                for (int e : elements) {
                    const int* def = shell ? lib_.GetSurfaceElementDefinition(e) : lib_.GetVolumeElementDefinition(e);
                    // Elements skipped here get no entry in the ID maps, so the sets written later
                    // count them as not exported.
                    if (!def || e >= static_cast<int>(ids.size())) continue;
                    // The number written can differ from the mesh ID, hence it is remembered by
                    // element index for the element sets and face sets, and in writtenElements_
                    // for the gravity set.
                    const long long eid = shell ? numbering_.Surface(e) : numbering_.Volume(e);
                    (shell ? shellEid_ : solidEid_)[e] = eid;
                    writtenElements_.push_back(eid);
                    out_ << eid;
                    for (int k = 0; k < n; ++k) out_ << ", " << Vid(def[k]);
                    out_ << "\n";
                }
            }
        }
    };
    writeGroups(true);
    writeGroups(false);
    // Remembers the count before the beams, to tell the two notes apart: 3 here and 5 after the
    // beams give one note about 3 shell or solid elements and one about 2 beams.
    const int renumberedBefore = numbering_.Renumbered();
    for (const BeamEntry& b : beams_) {
        out_ << "*ELEMENT, TYPE=B33, ELSET=" << b.setLabel << "\n";
        for (int e : b.lines) {
            const int* def = lib_.GetLineElementDefinition(e);
            if (!def) continue;
            const long long eid = numbering_.Take(mesh_.lineIds[static_cast<std::size_t>(e)]);
            writtenElements_.push_back(eid);
            out_ << eid << ", " << Vid(def[0]) << ", " << Vid(def[1]) << "\n";
        }
    }
    if (renumberedBefore > 0)
        Note(std::to_string(renumberedBefore) +
             " shell or solid element(s) got a new ID, as theirs was missing or taken by an element of another kind.");
    if (numbering_.Renumbered() > renumberedBefore)
        Note(std::to_string(numbering_.Renumbered() - renumberedBefore) +
             " beam element(s) got a new ID, as theirs was missing or taken by a surface or volume element.");

    if (!Progress(55, "Writing sets...")) return false;
    for (int id : o_.vertexSets) {
        const NamedSet* s = FindById(mesh_.vertexSets, id);
        if (!s) continue;
        std::vector<long long> ids;
        int left = 0;
        // Nodes that were not written may not be named in a set; they are counted for the warning
        // instead.
        for (int v : Members(lib_, SetKind::Vertex, s->setIndex)) {
            if (usedNodes_.count(v) && ValidVertex(v))
                ids.push_back(Vid(v));
            else
                ++left;
        }
        if (left) Warn("Vertex set '" + s->name + "': " + std::to_string(left) + " node(s) not in exported structures, dropped.");
        if (ids.empty()) {
            Warn("Named set '" + s->name + "' has no members in this export, skipped.");
            continue;
        }
        out_ << "*NSET, NSET=" << Label(Nsets, "vertex set:" + std::to_string(id), s->name) << "\n";
        WriteIdList(out_, ids);
    }
    for (int kind : {SetKind::Surface, SetKind::Volume}) {
        const bool surface = kind == SetKind::Surface;
        for (int id : surface ? o_.surfaceSets : o_.volumeSets) {
            const NamedSet* s = FindById(surface ? mesh_.surfaceSets : mesh_.volumeSets, id);
            if (!s) continue;
            // The maps hold the elements really written, so a lookup both filters the set and
            // yields the final ID.
            const auto& eids = surface ? shellEid_ : solidEid_;
            std::vector<long long> ids;
            int left = 0;
            for (int e : Members(lib_, kind, s->setIndex)) {
                auto it = eids.find(e);
                if (it != eids.end())
                    ids.push_back(it->second);
                else
                    ++left;
            }
            if (left)
                Warn(std::string(surface ? "Surface" : "Volume") + " set '" + s->name + "': " + std::to_string(left) +
                     " element(s) not in exported structures, dropped.");
            if (ids.empty()) {
                Warn("Named set '" + s->name + "' has no members in this export, skipped.");
                continue;
            }
            out_ << "*ELSET, ELSET="
                 << Label(Elsets, std::string(surface ? "surface set:" : "volume set:") + std::to_string(id), s->name)
                 << "\n";
            WriteIdList(out_, ids);
        }
    }
    for (int id : o_.faceSets) {
        const NamedSet* s = FindById(mesh_.faceSets, id);
        if (!s || s->setIndex < 0 || s->setIndex >= lib_.GetNumberOfFaceSets()) continue;
        std::vector<std::string> lines;
        int left = 0;
        const int n = lib_.GetNumberOfFacesInSet(s->setIndex);
        for (int j = 0; j < n; ++j) {
            const int source = lib_.GetFaceSetFaceSource(s->setIndex, j);
            const int e = lib_.GetFaceSetFaceElement(s->setIndex, j);
            const int f = lib_.GetFaceSetFaceNumber(s->setIndex, j);
            // The count test comes before the bracket access, which would otherwise insert an
            // entry with ID 0 for an element that was not written. Faces of solids become S1 to
            // S6, and the two sides of a shell SPOS for 1 and SNEG for 2.
            if (source == 1 && solidEid_.count(e) && f >= 1 && f <= 6) {
                lines.push_back(std::to_string(solidEid_[e]) + ", S" + std::to_string(f));
            } else if (source == 0 && shellEid_.count(e) && (f == 1 || f == 2)) {
                lines.push_back(std::to_string(shellEid_[e]) + (f == 1 ? ", SPOS" : ", SNEG"));
            } else {
                ++left;
            }
        }
        if (left)
            Warn("Face set '" + s->name + "': " + std::to_string(left) + " face(s) of elements not in exported structures, dropped.");
        if (lines.empty()) {
            Warn("Named set '" + s->name + "' has no members in this export, skipped.");
            continue;
        }
        out_ << "*SURFACE, TYPE=ELEMENT, NAME=" << Label(Surfaces, "face set:" + std::to_string(id), s->name) << "\n";
        for (const auto& l : lines) out_ << l << "\n";
    }

    // Gravity acts on an element set (an input file's gravity line without
    // one is not read alike by every solver): all written elements.
    if (UsesGravity() && !writtenElements_.empty()) {
        gravitySet_ = Label(Elsets, "gravity elements", "ALL_ELEMENTS");
        out_ << "*ELSET, ELSET=" << gravitySet_ << "\n";
        WriteIdList(out_, writtenElements_);
    }

    if (!Progress(65, "Writing materials and sections...")) return false;
    WriteMaterialsAndSections();
    WriteCouplings();
    if (!Progress(75, "Writing analysis step(s)...")) return false;
    WriteStep();
    return true;
}

}  // namespace abaqus_writer

using namespace abaqus_writer;

// Makes a load case name of capital letters, digits and underscores. Minus and point become M and
// P so that numbers stay readable, and a run of other characters becomes one underscore, with none
// at the start or end. Example: "Wing -1.5 deg" gives WING_M1P5_DEG. The result is added to used,
// which the caller passes on from name to name.
std::string AbaqusLoadCaseName(const std::string& name, int index, std::set<std::string>& used) {
    std::string r;
    for (unsigned char c : name) {
        // Works on unsigned values, as isalnum is undefined for negative ones; the limit keeps out
        // bytes above ASCII that a locale may count as letters.
        if (std::isalnum(c) && c < 0x80)
            r += static_cast<char>(std::toupper(c));
        else if (c == '-')
            r += 'M';
        else if (c == '.')
            r += 'P';
        else if (!r.empty() && r.back() != '_')
            r += '_';
    }
    while (!r.empty() && r.back() == '_') r.pop_back();
    // A name must begin with a letter: "2.5g" turns into 2P5G and then CASE_2P5G. A name without
    // usable characters becomes CASE.
    if (r.empty())
        r = "CASE";
    else if (!std::isalpha(static_cast<unsigned char>(r[0])))
        r = "CASE_" + r;
    // Cut before the number is appended, so the suffix that distinguishes a repeated name is not
    // lost. With index 11 a full-length name grows to 73 characters.
    if (r.size() > 70) r.resize(70);
    if (used.count(r)) r += "_" + std::to_string(index + 1);
    used.insert(r);
    return r;
}

// Makes a name fit for a keyword line. Characters that would end the line, the value or the quoted
// text become underscores, and the rest is quoted unless it is plain. Example: SKIN_1 stays bare,
// while "Skin, top" becomes "Skin_ top" in quotes.
std::string AbaqusLabel(const std::string& name) {
    std::string t = name;
    for (char& c : t)
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ',' || c == '=') c = '_';
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    if (t.empty()) return "UNNAMED";
    // Bare labels are limited to capitals, digits and underscores, starting with a capital,
    // because Abaqus ignores case outside quotes; quoting preserves lower case and blanks.
    const bool plain = t[0] >= 'A' && t[0] <= 'Z' && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? t : "\"" + t + "\"";
}

// Writes ten IDs per line, with a comma at the end of a line that is continued. The last ID ends
// without one, even when it is the tenth. An empty list writes nothing, not even a line break.
void WriteIdList(std::ostream& out, const std::vector<long long>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out << ids[i];
        const bool last = i + 1 == ids.size();
        if (last)
            out << "\n";
        else if (i % 10 == 9)
            out << ",\n";
        else
            out << ", ";
    }
}

// Copies a task's selection into export options. A linear static task has its loads per case,
// which are joined into one list here; a buckling task has one list of its own. Other task types
// leave forces and pressures empty, and the complete task goes along for the step.
AbaqusExportOptions AbaqusExportOptionsFromTask(int taskIndex, const ExportTask& task) {
    AbaqusExportOptions o;
    o.taskIndex = taskIndex;
    o.task = task;
    o.shellStructures = task.shellStructures;
    o.solidStructures = task.solidStructures;
    o.beamStructures = task.beamStructures;
    o.constraints = task.constraints;
    o.multiPointConstraints = task.mpcs;
    if (task.type == ExportTaskType::LinearStatic) {
        for (const auto& c : task.caseForces) o.forces.insert(o.forces.end(), c.begin(), c.end());
        for (const auto& c : task.casePressures) o.pressures.insert(o.pressures.end(), c.begin(), c.end());
    } else if (task.type == ExportTaskType::LinearBuckling) {
        o.forces = task.forces;
        o.pressures = task.pressures;
    }
    return o;
}

// Selects the structures of the project and nothing else: constraints, loads and the task stay at
// their defaults. ExportFile then looks up a task by the default index.
AbaqusExportOptions AbaqusOptionsForAllStructures(const ProjectData& project) {
    AbaqusExportOptions o;
    for (const auto& [id, s] : project.shellStructures.items) o.shellStructures.push_back(id);
    for (const auto& [id, s] : project.solidStructures.items) o.solidStructures.push_back(id);
    for (const auto& [id, s] : project.beamStructures.items) o.beamStructures.push_back(id);
    return o;
}

// Checks that need no output come first, so a refused export returns before the file is opened.
// Commit is reached only after the content has been written without an error or a stop.
bool AbaqusExporter::ExportFile(const std::string& path, const ProjectData& project,
                                const AbaqusExportOptions& options, const ExportProgress& progress) {
    if (!ReportExportProgress(progress, 0, "Preparing export...")) return false;
    // The two empty lists leave shells and solids out of the check: their orthotropic materials
    // can be exported with orientations, those of beams cannot.
    const std::string ortho = FirstOrthotropicMaterialName(project, {}, {}, options.beamStructures);
    if (!ortho.empty()) {
        errors.push_back("Material '" + ortho +
                         "' of a beam structure is orthotropic: export of orthotropic beams to Abaqus is not supported.");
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
    ExportOutputFile file;
    if (!file.Open(path)) {
        errors.push_back("Cannot open file for writing: " + path);
        return false;
    }
    AbaqusExportOptions withTask = options;
    // A task given in the options takes precedence; the index is used when there is none.
    if (!withTask.task) withTask.task = ExportTaskAt(project, options.taskIndex);
    if (options.aeroPressureOnly) {
        if (!ReportExportProgress(progress, 0, "Writing aero pressures...")) return false;
        // Without a task the type is -1 and matches none of the aero types, so the task is
        // dereferenced below only when it exists.
        const int type = withTask.task ? withTask.task->type : -1;
        bool written = false;
        if (type == ExportTaskType::AeroSteadyState || type == ExportTaskType::AeroelasticStatic ||
            type == ExportTaskType::AngleOfAttackSweep)
            written = WriteAeroPressureLoads(file.Stream(), project.Mesh(), *withTask.task,
                                             type == ExportTaskType::AngleOfAttackSweep);
        // Missing results lead to a warning and not to a failure; the file is still committed.
        if (!written) warnings.push_back(kNoAeroResults);
    } else {
        Writer writer(project, withTask, *this, progress, file.Stream());
        if (!writer.Run()) return false;
    }
    std::string error;
    if (!file.Commit(error)) {
        errors.push_back(error);
        return false;
    }
    // The answer is ignored here, as the file is already in place and a stop would come too late.
    ReportExportProgress(progress, 100, "Done.");
    return true;
}
