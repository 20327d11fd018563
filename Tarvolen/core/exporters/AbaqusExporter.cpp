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
#include "sections/BeamSection.h"

namespace {

using Vec3 = std::array<double, 3>;
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Unit(const Vec3& a) {
    const double n = Norm(a);
    return n > 0 ? Vec3{a[0] / n, a[1] / n, a[2] / n} : a;
}
Vec3 ToVec(const double v[3]) { return {v[0], v[1], v[2]}; }

// Every number keeps all the digits of its double where they fit the 20
// characters a field of an input file holds, else as many as fit.
constexpr std::size_t kAbaqusFieldWidth = 20;
std::string Num(double v) { return FormatRoundTripWithin(v == 0.0 ? 0.0 : v, kAbaqusFieldWidth); }
std::string Row(const Vec3& a, const Vec3& b) {
    auto z = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    return Num(z(a[0])) + ", " + Num(z(a[1])) + ", " + Num(z(a[2])) + ", " + Num(z(b[0])) + ", " + Num(z(b[1])) +
           ", " + Num(z(b[2]));
}

const std::string kNoAeroResults = "No up-to-date aerodynamic pressure results were written \xE2\x80\x94 run the task first.";


struct SectionEntry {
    bool shell = true;
    int property = -1;
    std::string setLabel, orientationLabel;
};
struct BeamEntry {
    const BeamStructureDef* structure = nullptr;
    const BeamPropertyDef* property = nullptr;
    BeamSectionProperties section{};
    std::string setLabel;
    std::vector<int> lines;
};
struct CouplingEntry {
    const MpcDef* mpc = nullptr;
    int master = -1;
    std::vector<int> slaves;
    std::vector<double> weights;
};
struct LoadLine {
    int node = -1;
    double c[6] = {0, 0, 0, 0, 0, 0};
};

std::vector<int> Members(const Lattisor::ILattisor& lib, int kind, int index) {
    std::vector<int> m;
    if (index < 0) return m;
    int n = 0;
    const int* d = nullptr;
    if (kind == SetKind::Vertex && index < lib.GetNumberOfVertexElementSets()) {
        n = lib.GetNumberOfVertexElementsInSet(index);
        d = n > 0 ? lib.GetVertexElementSetElements(index) : nullptr;
    } else if (kind == SetKind::Line && index < lib.GetNumberOfLineElementSets()) {
        n = lib.GetNumberOfLineElementsInSet(index);
        d = n > 0 ? lib.GetLineElementSetElements(index) : nullptr;
    } else if (kind == SetKind::Surface && index < lib.GetNumberOfSurfaceElementSets()) {
        n = lib.GetNumberOfSurfaceElementsInSet(index);
        d = n > 0 ? lib.GetSurfaceElementSetElements(index) : nullptr;
    } else if (kind == SetKind::Volume && index < lib.GetNumberOfVolumeElementSets()) {
        n = lib.GetNumberOfVolumeElementsInSet(index);
        d = n > 0 ? lib.GetVolumeElementSetElements(index) : nullptr;
    }
    if (d && n > 0) m.assign(d, d + n);
    return m;
}

class Writer {
public:
    Writer(const ProjectData& project, const AbaqusExportOptions& o, AbaqusExporter& ex, const ExportProgress& p,
           std::ostream& out)
        : project_(project), mesh_(project.Mesh()), lib_(*project.Mesh().library), o_(o), ex_(ex), progress_(p),
          out_(out), numbering_(project.Mesh()) {}
    bool Run();

private:
    const ProjectData& project_;
    const MeshData& mesh_;
    const Lattisor::ILattisor& lib_;
    const AbaqusExportOptions& o_;
    AbaqusExporter& ex_;
    const ExportProgress& progress_;
    std::ostream& out_;
    ElementNumbering numbering_;

    std::map<int, int> shellPropertyOf_, shellEntryOf_, solidPropertyOf_, solidEntryOf_;
    std::vector<SectionEntry> sections_;
    std::set<int> sharedShell_, sharedSolid_, usedMaterials_;
    std::vector<BeamEntry> beams_;
    std::set<int> usedNodes_;
    std::vector<CouplingEntry> couplings_;
    std::ostringstream orientations_;
    std::map<int, long long> shellEid_, solidEid_;
    SurfaceIndexById surfaceIndex_{mesh_};
    // Every written element, and the label of the element set of them that
    // gravity loads name (empty until written: a gravity load needs a set).
    std::vector<long long> writtenElements_;
    std::string gravitySet_;

    void Note(std::string text) { ex_.notes.push_back(std::move(text)); }
    void Warn(std::string t) { ex_.warnings.push_back(std::move(t)); }
    bool Fail(std::string t) {
        ex_.errors.push_back(std::move(t));
        return false;
    }
    bool Progress(int p, const std::string& m) { return ReportExportProgress(progress_, p, m); }
    // Name spaces of the file's labels.
    enum Space { Elsets, Materials, Orientations, Nsets, Surfaces, SpaceCount };
    // The label of a thing (key) in a name space: AbaqusLabel of the wanted
    // name, with "_2", "_3" ... appended (and a warning) when another thing
    // holds it already, so that two sets or materials never merge.
    std::string Label(Space space, const std::string& key, const std::string& wanted) {
        auto given = given_.find(key);
        if (given != given_.end()) return given->second;
        std::string label = AbaqusLabel(wanted);
        for (int k = 2; taken_[space].count(label); ++k) label = AbaqusLabel(wanted + "_" + std::to_string(k));
        if (label != AbaqusLabel(wanted))
            Warn("The label " + AbaqusLabel(wanted) + " is taken by another item, '" + CleanLineText(wanted) +
                 "' is written as " + label + ".");
        taken_[space].insert(label);
        given_[key] = label;
        return label;
    }
    std::string MaterialLabel(int id) {
        const MaterialDef* m = FindById(project_.materials, id);
        return Label(Materials, "material:" + std::to_string(id),
                     "MAT_" + (m ? m->name : std::to_string(id)) + "_" + std::to_string(id));
    }
    template <class Def>
    std::string PropertyLabel(const Def* p, int id, const char* kind) {
        return Label(Elsets, std::string(kind) + ":" + std::to_string(id),
                     "SEC_" + (p ? p->name : std::to_string(id)) + "_" + std::to_string(id));
    }
    std::map<std::string, std::string> given_;
    std::set<std::string> taken_[SpaceCount];
    long long Vid(int v) const { return mesh_.vertexIds[static_cast<std::size_t>(v)]; }
    bool ValidVertex(int v) const { return v >= 0 && v < static_cast<int>(mesh_.vertexIds.size()); }
    bool WriteShellOrientation(const ShellStructureDef& s, const std::string& label, const std::vector<int>& members,
                               int id);
    int WriteSolidOrientation(const SolidStructureDef& s, const std::string& label);  // -1 invalid, 0 global, 1 written
    void WriteMaterialsAndSections();
    void WriteCouplings();
    void WriteStep();
    std::vector<LoadLine> ResolveForceLines(const std::vector<int>& ids, bool warn);
    void WriteBoundary(const std::vector<std::pair<int, int>>& lines);
    // The load writers begin their block with its keyword line unless the
    // caller wrote it (withKeyword false).
    void WriteConcentratedLoads(const std::vector<LoadLine>& lines, bool withKeyword = true);
    void WriteGravityLoads(const std::vector<int>& ids, bool withKeyword = true);
    // Whether the step writes a gravity load.
    bool UsesGravity() const;
    template <class Visit>
    void ResolvePressures(const std::vector<int>& ids, Visit visit);
    bool PressureLine(int source, int element, int face, double value, std::string& line) const;
    void WritePressureLoads(const std::vector<int>& ids, bool withKeyword = true);
    std::vector<LoadLine> PressureForceLines(const std::vector<int>& ids);
    void WriteOutputRequests();
    std::vector<std::pair<int, int>> ConstraintLines(const std::vector<int>& ids, bool warn);
};

bool Writer::WriteShellOrientation(const ShellStructureDef& s, const std::string& label,
                                   const std::vector<int>& members, int id) {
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
            const long long eid = e >= 0 && e < static_cast<int>(mesh_.surfaceIds.size())
                                      ? mesh_.surfaceIds[static_cast<std::size_t>(e)]
                                      : e;
            Warn("Shell structure '" + s.name + "': element " + std::to_string(eid) +
                 " has no area or its reference direction is normal to it, its material axes are not written.");
            continue;
        }
        const Vec3 a1 = ToVec(axis1), n = ToVec(normal);
        for (int k = 0; k < 3; ++k) normalSum[k] += n[k];
        if (!kept.empty())
            for (int k = 0; k < 3; ++k)
                if (std::fabs(a1[k] - kept[0].a1[k]) >= 1e-7) allEqual = false;
        kept.push_back({e, a1, Cross(n, a1)});
    }
    if (kept.empty()) return false;
    double a = std::fmod(s.materialAngle, 180.0);
    if (a < 0) a += 180.0;
    auto single = [&](const Vec3& a1, const Vec3& a2) {
        orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << Row(a1, a2) << "\n3, 0.\n";
    };
    if (a < 1e-9 || a > 179.999999999) {
        if (allEqual) {
            single(kept[0].a1, kept[0].a2);
        } else {
            const Vec3 a1 = Unit(ToVec(s.referenceDirection));
            Vec3 a2 = Cross(normalSum, a1);
            if (Norm(a2) == 0.0) {
                const Vec3 h = std::fabs(a1[0]) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
                a2 = Cross(Cross(a1, h), a1);
            }
            single(a1, Unit(a2));
        }
        return true;
    }
    if (allEqual) {
        single(kept[0].a1, kept[0].a2);
        return true;
    }
    const std::string name = "ORI_" + s.name + "_" + std::to_string(id);
    const std::string d = AbaqusLabel(name + "_POINTS"), t = AbaqusLabel(name + "_POINTS_TABLE");
    orientations_ << "*DISTRIBUTION TABLE, NAME=" << t << "\nCOORD3D, COORD3D\n*DISTRIBUTION, NAME=" << d
                  << ", LOCATION=ELEMENT, TABLE=" << t << "\n, " << Row(kept[0].a1, kept[0].a2) << "\n";
    for (const Kept& k : kept)
        orientations_ << mesh_.surfaceIds[static_cast<std::size_t>(k.element)] << ", " << Row(k.a1, k.a2) << "\n";
    orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << d << "\n3, 0.\n";
    return true;
}

int Writer::WriteSolidOrientation(const SolidStructureDef& s, const std::string& label) {
    Vec3 a1 = ToVec(s.materialAxis1);
    const Vec3 a3 = Cross(a1, ToVec(s.inPlaneVector));
    Vec3 a2 = Cross(a3, a1);
    if (Norm(a1) == 0.0 || Norm(a2) == 0.0) return -1;
    a1 = Unit(a1);
    a2 = Unit(a2);
    if (std::fabs(a1[0] - 1.0) < 1e-12 && std::fabs(a2[1] - 1.0) < 1e-12) return 0;
    orientations_ << "*ORIENTATION, NAME=" << label << ", SYSTEM=RECTANGULAR\n" << Row(a1, a2) << "\n";
    return 1;
}

std::vector<std::pair<int, int>> Writer::ConstraintLines(const std::vector<int>& ids, bool warn) {
    std::vector<std::pair<int, int>> lines;
    for (int id : ids) {
        const ConstraintDef* c = FindById(project_.constraints, id);
        if (!c) {
            if (warn) Warn("Constraint ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        for (const auto& l : ResolveConstraintNodes(*c, mesh_))
            if (ValidVertex(l.first)) lines.push_back(l);
    }
    return lines;
}

std::vector<LoadLine> Writer::ResolveForceLines(const std::vector<int>& ids, bool warn) {
    std::vector<LoadLine> lines;
    for (int id : ids) {
        const ForceDef* f = FindById(project_.forces, id);
        if (!f) {
            if (warn) Warn("Force ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        for (const NodalForce& nf : ResolveNodalForces(*f, mesh_)) {
            LoadLine l;
            l.node = nf.node;
            std::copy(nf.components, nf.components + 6, l.c);
            lines.push_back(l);
        }
    }
    return lines;
}

void Writer::WriteBoundary(const std::vector<std::pair<int, int>>& lines) {
    if (lines.empty()) return;
    out_ << "*BOUNDARY\n";
    for (const auto& [node, mask] : lines) {
        if (!ValidVertex(node)) continue;
        for (int d = 0; d < 6;) {
            if (!(mask & (1 << d))) {
                ++d;
                continue;
            }
            int e = d;
            while (e + 1 < 6 && (mask & (1 << (e + 1)))) ++e;
            out_ << Vid(node) << ", " << d + 1 << ", " << e + 1 << "\n";
            d = e + 1;
        }
    }
}

void Writer::WriteConcentratedLoads(const std::vector<LoadLine>& lines, bool withKeyword) {
    bool header = !withKeyword;
    for (const LoadLine& l : lines) {
        if (!ValidVertex(l.node)) continue;
        for (int d = 0; d < 6; ++d) {
            if (l.c[d] == 0.0) continue;
            if (!header) out_ << "*CLOAD\n";
            header = true;
            out_ << Vid(l.node) << ", " << d + 1 << ", " << Num(l.c[d]) << "\n";
        }
    }
}

bool Writer::UsesGravity() const {
    const ExportTask* task = o_.task ? &*o_.task : nullptr;
    const int type = task ? task->type : -1;
    if (type == ExportTaskType::LinearStatic) {
        for (const auto& c : task->caseGravityLoads)
            if (!c.empty()) return true;
        return false;
    }
    if (type == ExportTaskType::LinearBuckling || type == ExportTaskType::AeroelasticStatic)
        return !task->gravityLoads.empty();
    if (type == ExportTaskType::NaturalFrequencies) return false;
    return !o_.gravityLoads.empty();
}

void Writer::WriteGravityLoads(const std::vector<int>& ids, bool withKeyword) {
    bool header = !withKeyword;
    for (int id : ids) {
        const GravityDef* g = FindById(project_.gravityLoads, id);
        if (!g) {
            Warn("Gravity ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        const Vec3 a = ToVec(g->acceleration);
        const double m = Norm(a);
        if (m == 0.0) {
            Warn("Gravity load '" + g->name + "' is zero, skipped.");
            continue;
        }
        if (gravitySet_.empty()) {
            Warn("Gravity load '" + g->name + "' has no exported element to act on, skipped.");
            continue;
        }
        if (!header) out_ << "*DLOAD\n";
        header = true;
        out_ << gravitySet_ << ", GRAV, " << Num(m) << ", " << Num(a[0] / m) << ", " << Num(a[1] / m) << ", "
             << Num(a[2] / m) << "\n";
    }
}

template <class Visit>
void Writer::ResolvePressures(const std::vector<int>& ids, Visit visit) {
    for (int id : ids) {
        const PressureDef* p = FindById(project_.pressures, id);
        if (!p) {
            Warn("Pressure ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        int dropped = 0;
        for (const PressureRow& row : p->rows) {
            if (row.targetKind == PressureRow::FaceSet) {
                const NamedSet* fs = FindById(mesh_.faceSets, row.faceSetId);
                if (!fs || fs->setIndex < 0 || fs->setIndex >= lib_.GetNumberOfFaceSets()) continue;
                const int n = lib_.GetNumberOfFacesInSet(fs->setIndex);
                for (int j = 0; j < n; ++j)
                    if (!visit(lib_.GetFaceSetFaceSource(fs->setIndex, j), lib_.GetFaceSetFaceElement(fs->setIndex, j),
                               lib_.GetFaceSetFaceNumber(fs->setIndex, j) - 1, row.value))
                        ++dropped;
            } else {
                const int element = surfaceIndex_.Find(row.surfaceElementId);
                if (element < 0) {
                    Warn("Pressure '" + p->name + "' references unknown element " + std::to_string(row.surfaceElementId));
                    continue;
                }
                if (!visit(0, element, row.side - 1, row.value)) ++dropped;
            }
        }
        if (dropped > 0)
            Warn("Pressure '" + p->name + "': " + std::to_string(dropped) +
                 " face(s) on elements not in exported structures, dropped.");
    }
}

bool Writer::PressureLine(int source, int element, int face, double value, std::string& line) const {
    if (source == 1) {
        auto it = solidEid_.find(element);
        if (it == solidEid_.end() || face < 0 || face > 5) return false;
        line = std::to_string(it->second) + ", P" + std::to_string(face + 1) + ", " + Num(value);
        return true;
    }
    if (source == 0) {
        auto it = shellEid_.find(element);
        if (it == shellEid_.end()) return false;
        line = std::to_string(it->second) + ", P, " + Num(face == 1 ? value : -value);
        return true;
    }
    return false;
}

void Writer::WritePressureLoads(const std::vector<int>& ids, bool withKeyword) {
    bool header = !withKeyword;
    ResolvePressures(ids, [&](int source, int element, int face, double value) {
        std::string line;
        if (!PressureLine(source, element, face, value, line)) return false;
        if (!header) out_ << "*DLOAD\n";
        header = true;
        out_ << line << "\n";
        return true;
    });
}

std::vector<LoadLine> Writer::PressureForceLines(const std::vector<int>& ids) {
    std::map<int, LoadLine> sums;
    const double* xyz = lib_.GetVertexElementsDefinition();
    ResolvePressures(ids, [&](int source, int element, int face, double value) {
        std::vector<int> nodes;
        double sign = 1.0;
        Vec3 centroid{0, 0, 0};
        if (source == 1) {
            if (!solidEid_.count(element)) return false;
            const int* def = lib_.GetVolumeElementDefinition(element);
            const int type = lib_.GetVolumeElementType(element);
            if (!def) return false;
            const int n = type == 0 ? 8 : type == 1 ? 6 : 4;
            if (type < 0 || type > 2 || face < 0 || face >= VolumeElementFaceCount(type)) return false;
            int corners[4];
            nodes.assign(corners, corners + GetVolumeElementFaceNodes(type, def, face, corners));
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c) centroid[c] += xyz[3 * def[k] + c] / n;
        } else if (source == 0) {
            if (!shellEid_.count(element)) return false;
            const int* def = lib_.GetSurfaceElementDefinition(element);
            if (!def) return false;
            const int n = lib_.GetSurfaceElementType(element) == 1 ? 4 : 3;
            nodes.assign(def, def + n);
            sign = face == 1 ? 1.0 : -1.0;
        } else {
            return false;
        }
        auto p = [&](int k) { return Vec3{xyz[3 * nodes[k]], xyz[3 * nodes[k] + 1], xyz[3 * nodes[k] + 2]}; };
        auto sub = [](const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        const Vec3 d1 = sub(p(2), p(0));
        const Vec3 d2 = nodes.size() == 4 ? sub(p(3), p(1)) : sub(p(2), p(1));
        Vec3 area = Cross(d1, d2);
        for (double& v : area) v *= 0.5;
        if (source == 1) {
            Vec3 fc{0, 0, 0};
            for (std::size_t k = 0; k < nodes.size(); ++k)
                for (int c = 0; c < 3; ++c) fc[c] += p(static_cast<int>(k))[c] / static_cast<double>(nodes.size());
            sign = Dot(sub(fc, centroid), area) >= 0 ? -1.0 : 1.0;
        }
        for (int node : nodes) {
            LoadLine& l = sums[node];
            l.node = node;
            for (int c = 0; c < 3; ++c) l.c[c] += sign * value * area[c] / static_cast<double>(nodes.size());
        }
        return true;
    });
    std::vector<LoadLine> lines;
    for (auto& [node, l] : sums) lines.push_back(l);
    return lines;
}

void Writer::WriteOutputRequests() {
    std::vector<std::string> nodeVars, elementVars;
    if (o_.outputU) nodeVars.push_back("U");
    if (o_.outputRF) nodeVars.push_back("RF");
    if (o_.outputS) elementVars.push_back("S");
    if (o_.outputSF) elementVars.push_back("SF");
    if (o_.outputENER) elementVars.push_back("ENER");
    if (nodeVars.empty() && elementVars.empty()) return;
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
        return s;
    };
    out_ << "*OUTPUT, FIELD\n";
    if (!nodeVars.empty()) out_ << "*NODE OUTPUT\n" << join(nodeVars) << "\n";
    if (!elementVars.empty()) out_ << "*ELEMENT OUTPUT\n" << join(elementVars) << "\n";
}

void Writer::WriteMaterialsAndSections() {
    for (int id : usedMaterials_) {
        const MaterialDef* m = FindById(project_.materials, id);
        if (!m) continue;
        out_ << "*MATERIAL, NAME=" << MaterialLabel(id) << "\n";
        if (m->orthotropic) {
            const double* c = m->orthotropicConstants;
            out_ << "*ELASTIC, TYPE=ENGINEERING CONSTANTS\n";
            for (int k = 0; k < 8; ++k) out_ << Num(c[k]) << (k < 7 ? ", " : "\n");
            out_ << Num(c[8]) << "\n";
        } else {
            out_ << "*ELASTIC\n" << Num(m->youngsModulus) << ", " << Num(m->poissonsRatio) << "\n";
        }
        out_ << "*DENSITY\n" << Num(m->density) << "\n";
    }
    out_ << orientations_.str();
    // A section names its material: without the material's record the
    // section would name nothing, and is left out with a warning.
    auto materialMissing = [&](const std::string& what, const std::string& name, int material) {
        if (FindById(project_.materials, material)) return false;
        Warn(what + " '" + name + "' has unknown material, its section is not written.");
        return true;
    };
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
        BeamSectionProperties s = b.section;
        const double r = std::sqrt(s.area);
        for (double* v : {&s.centroid[0], &s.centroid[1], &s.shearCenter[0], &s.shearCenter[1]})
            if (std::fabs(*v) < 1e-5 * r) *v = 0.0;
        if (std::fabs(s.inertiaXY) < 1e-9 * std::max(s.inertiaX, s.inertiaY)) s.inertiaXY = 0.0;
        out_ << "** Beam structure: " << CleanLineText(b.structure->name) << " (property "
             << CleanLineText(b.property->name) << ")\n";
        out_ << "*BEAM GENERAL SECTION, ELSET=" << b.setLabel << ", SECTION=GENERAL, DENSITY=" << Num(m->density) << "\n";
        out_ << Num(s.area) << ", " << Num(s.inertiaY) << ", " << Num(-s.inertiaXY) << ", " << Num(s.inertiaX) << ", "
             << Num(s.torsionConstant) << "\n";
        const double* y = b.structure->sectionYDirection;
        out_ << Num(y[0]) << ", " << Num(y[1]) << ", " << Num(y[2]) << "\n";
        out_ << Num(m->youngsModulus) << ", " << Num(m->youngsModulus / ((m->poissonsRatio + 1) * 2)) << "\n";
        out_ << "*CENTROID\n" << Num(s.centroid[1]) << ", " << Num(-s.centroid[0]) << "\n";
        out_ << "*SHEAR CENTER\n" << Num(s.shearCenter[1]) << ", " << Num(-s.shearCenter[0]) << "\n";
        out_ << "*SECTION POINTS\n";
        auto z = [&](double v) { return std::fabs(v) < 1e-9 * r ? 0.0 : v; };
        for (const auto& loop : SplitSectionLoops(b.property->outline)) {
            std::vector<double> closed = loop;
            if (loop.size() >= 2) closed.insert(closed.end(), {loop[0], loop[1]});
            for (std::size_t i = 0; i + 1 < closed.size(); i += 2)
                out_ << Num(z(closed[i + 1] - s.centroid[1])) << ", " << Num(z(s.centroid[0] - closed[i])) << "\n";
        }
    }
}

void Writer::WriteCouplings() {
    for (std::size_t i = 0; i < couplings_.size(); ++i) {
        const CouplingEntry& c = couplings_[i];
        const std::string surface = Label(Surfaces, "coupling:" + std::to_string(i), c.mpc->name + "_SLAVES");
        out_ << "*SURFACE, TYPE=NODE, NAME=" << surface << "\n";
        for (std::size_t i = 0; i < c.slaves.size(); ++i)
            out_ << Vid(c.slaves[i]) << ", " << (c.weights.empty() ? std::string("1") : Num(c.weights[i])) << "\n";
        out_ << "*COUPLING, CONSTRAINT NAME=" << AbaqusLabel(c.mpc->name) << ", REF NODE=" << Vid(c.master)
             << ", SURFACE=" << surface << "\n";
        if (c.mpc->type != MpcDef::Rigid)
            out_ << "*DISTRIBUTING\n";
        else
            out_ << "*KINEMATIC\n" << (c.mpc->tieRotations ? "1, 6" : "1, 3") << "\n";
    }
}

void Writer::WriteStep() {
    const ExportTask* task = o_.task ? &*o_.task : nullptr;
    const int type = task ? task->type : -1;
    if (type == ExportTaskType::LinearStatic) {
        const std::size_t n =
            std::max({task->caseForces.size(), task->casePressures.size(), task->caseGravityLoads.size()});
        if (n == 0) {
            Warn("Linear static task has no load cases, no step was written.");
            return;
        }
        // One linear static step per load case, each replacing the loads of
        // the one before (OP=NEW): every case is solved on its own, as the
        // task solves it, by any reader of the file (load cases inside one
        // perturbation step are not read by every solver, and one that skips
        // them would add the cases up).
        const auto bc = ConstraintLines(task->constraints, false);
        std::set<std::string> used;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = i < task->loadCaseNames.size() ? task->loadCaseNames[i] : "LC" + std::to_string(i + 1);
            std::string label = AbaqusLabel(name);
            for (int k = 2; used.count(label); ++k) label = AbaqusLabel(name + "_" + std::to_string(k));
            used.insert(label);
            out_ << "** Load case " << i + 1 << " of " << n << " of task " << CleanLineText(task->name) << "\n";
            out_ << "*STEP, NAME=" << label << "\n*STATIC\n";
            if (i == 0) WriteBoundary(bc);
            out_ << "*CLOAD, OP=NEW\n";
            if (i < task->caseForces.size()) WriteConcentratedLoads(ResolveForceLines(task->caseForces[i], true), false);
            out_ << "*DLOAD, OP=NEW\n";
            if (i < task->casePressures.size()) WritePressureLoads(task->casePressures[i], false);
            if (i < task->caseGravityLoads.size()) WriteGravityLoads(task->caseGravityLoads[i], false);
            WriteOutputRequests();
            out_ << "*END STEP\n";
        }
    } else if (type == ExportTaskType::LinearBuckling) {
        out_ << "*STEP, NAME=Buckling\n";
        int modes = task->numModes;
        if (modes < 1) {
            modes = 10;
            Warn("Buckling task asks for all modes within its limits, which Abaqus cannot be asked for: 10 modes were "
                 "written to the *BUCKLE step, change the number in the file if needed.");
        }
        out_ << "*BUCKLE\n" << modes << "\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        std::vector<LoadLine> lines = ResolveForceLines(task->forces, true);
        if (!task->pressureFollowsSurface) {
            const auto p = PressureForceLines(task->pressures);
            lines.insert(lines.end(), p.begin(), p.end());
        }
        WriteConcentratedLoads(lines);
        if (task->pressureFollowsSurface) WritePressureLoads(task->pressures);
        WriteGravityLoads(task->gravityLoads);
        if (task->forces.empty() && task->pressures.empty() && task->gravityLoads.empty())
            Warn("Buckling task has no forces, pressures or gravity loads, the exported step has no load \xE2\x80\x94 "
                 "Abaqus needs a reference load pattern to compute load-factor eigenvalues.");
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else if (type == ExportTaskType::NaturalFrequencies) {
        const std::string lower = task->lower > 0 ? Num(task->lower) : "";
        const std::string upper = task->upper > 0 ? Num(task->upper) : "";
        out_ << "*STEP, NAME=NaturalFrequencies\n*FREQUENCY, EIGENSOLVER=LANCZOS\n"
             << (task->numModes >= 1 ? std::to_string(task->numModes) : "") << ", " << lower << ", " << upper << "\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else if (type == ExportTaskType::AeroelasticStatic) {
        out_ << "*STEP, NAME=Aeroelastic\n*STATIC\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        if (task->hasPressure && !task->panels.empty()) {
            out_ << "*DLOAD\n";
            int dropped = 0;
            for (int j = 0; j < task->pressurePanelCount && j < static_cast<int>(task->panels.size()); ++j) {
                const ExportTask::Panel& panel = task->panels[static_cast<std::size_t>(j)];
                std::string line;
                if (PressureLine(panel.volume ? 1 : 0, panel.element, panel.face, task->Pressure(0, j), line))
                    out_ << line << "\n";
                else
                    ++dropped;
            }
            if (dropped > 0)
                Warn("Aero manometer pressure of task '" + task->name + "': " + std::to_string(dropped) +
                     " panel(s) on elements not in exported structures, dropped.");
        } else {
            Warn(kNoAeroResults);
        }
        WriteGravityLoads(task->gravityLoads);
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else {
        if (o_.constraints.empty() && o_.forces.empty() && o_.pressures.empty() && o_.gravityLoads.empty()) return;
        out_ << "*STEP, NAME=Loads\n*STATIC\n";
        WriteBoundary(ConstraintLines(o_.constraints, true));
        WriteConcentratedLoads(ResolveForceLines(o_.forces, true));
        WritePressureLoads(o_.pressures);
        WriteGravityLoads(o_.gravityLoads);
        out_ << "*END STEP\n";
    }
}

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
        for (int e : Members(lib_, SetKind::Line, set->setIndex))
            if (e >= 0 && e < lineCount && e < static_cast<int>(mesh_.lineIds.size())) b.lines.push_back(e);
        if (!b.lines.empty()) {
            b.setLabel = Label(Elsets, "beam structure:" + std::to_string(id), "BEAM_" + s->name + "_" + std::to_string(id));
            usedMaterials_.insert(p->materialId);
            beams_.push_back(std::move(b));
        }
    }
    if (!Progress(10, "Collecting materials and properties...")) return false;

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
        for (int s : GetMpcSlaveNodes(*mpc, mesh_))
            if (usedNodes_.count(s) && s < vertexCount) c.slaves.push_back(s);
        if (c.master < 0 || c.master >= vertexCount || c.slaves.empty()) {
            Warn("Multi point constraint '" + mpc->name +
                 "' has no master node, or no slave nodes on the exported structures, skipped.");
            continue;
        }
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
    for (const CouplingEntry& c : couplings_) usedNodes_.insert(c.master);
    for (const auto& [node, mask] : ConstraintLines(o_.constraints, false)) usedNodes_.insert(node);
    // Nodes that carry loads of the step are written too, so that no load
    // names a node the file does not define.
    {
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
            for (const auto& [type, elements] : byType) {
                const char* name = shell ? (type == 0 ? "S3" : "S4") : (type == 0 ? "C3D8" : type == 1 ? "C3D6" : "C3D4");
                const int n = shell ? (type == 0 ? 3 : 4) : (type == 0 ? 8 : type == 1 ? 6 : 4);
                const auto& ids = shell ? mesh_.surfaceIds : mesh_.volumeIds;
                out_ << "*ELEMENT, TYPE=" << name << ", ELSET=" << label << "\n";
                for (int e : elements) {
                    const int* def = shell ? lib_.GetSurfaceElementDefinition(e) : lib_.GetVolumeElementDefinition(e);
                    if (!def || e >= static_cast<int>(ids.size())) continue;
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

// The pressure loads of an aerodynamic task's last result on the element
// numbers a model export gives (the aerodynamic pressure export); false when none was written.
bool WriteAeroPressureLoads(std::ostream& out, const MeshData& mesh, const ExportTask& task, bool sweep) {
    if (!task.hasPressure || task.panels.empty()) return false;
    ElementNumbering numbering(mesh);  // the model export's element numbers
    const int n = task.pressurePanelCount;
    int cases = 1;
    if (sweep && n > 0) cases = std::max<int>(1, static_cast<int>(task.pressureValues.size() / (4 * static_cast<std::size_t>(n))));
    const std::string name = CleanLineText(task.name);
    if (cases > 1)
        out << "** Aero manometer pressure from task: " << name << ", " << cases << " load cases\n"
            << "** Linear perturbation step: the stiffness is factored once for all load cases\n"
            << "*STEP, NAME=" << AbaqusLabel(task.name) << ", PERTURBATION\n*STATIC\n";
    std::set<std::string> used;
    bool any = false;
    for (int i = 0; i < cases; ++i) {
        const std::string caseName = i < static_cast<int>(task.caseNames.size())
                                         ? task.caseNames[static_cast<std::size_t>(i)]
                                         : "Case " + std::to_string(i + 1);
        if (cases == 1) {
            out << "** Aero manometer pressure from task: " << name << (sweep ? ", " + CleanLineText(caseName) : "") << "\n";
        } else {
            out << "** " << CleanLineText(caseName) << "\n*LOAD CASE, NAME=" << AbaqusLoadCaseName(caseName, i, used)
                << "\n";
        }
        out << "*DLOAD\n";
        for (int j = 0; j < n && j < static_cast<int>(task.panels.size()); ++j) {
            const ExportTask::Panel& panel = task.panels[static_cast<std::size_t>(j)];
            const long long eid = panel.volume ? numbering.Volume(panel.element) : numbering.Surface(panel.element);
            if (eid < 0) continue;
            const double value = task.Pressure(i, j);
            if (panel.volume) {
                if (panel.face < 0 || panel.face > 5) continue;
                out << eid << ", P" << panel.face + 1 << ", " << Num(value) << "\n";
            } else {
                out << eid << ", P, " << Num(panel.face == 1 ? value : -value) << "\n";
            }
            any = true;
        }
        if (cases > 1) out << "*END LOAD CASE\n";
    }
    if (cases > 1) out << "*OUTPUT, FIELD, VARIABLE=PRESELECT\n*END STEP\n";
    return any;
}

}  // namespace

std::string AbaqusLoadCaseName(const std::string& name, int index, std::set<std::string>& used) {
    std::string r;
    for (unsigned char c : name) {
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
    if (r.empty())
        r = "CASE";
    else if (!std::isalpha(static_cast<unsigned char>(r[0])))
        r = "CASE_" + r;
    if (r.size() > 70) r.resize(70);
    if (used.count(r)) r += "_" + std::to_string(index + 1);
    used.insert(r);
    return r;
}

std::string AbaqusLabel(const std::string& name) {
    std::string t = name;
    for (char& c : t)
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ',' || c == '=') c = '_';
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    if (t.empty()) return "UNNAMED";
    const bool plain = t[0] >= 'A' && t[0] <= 'Z' && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? t : "\"" + t + "\"";
}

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

AbaqusExportOptions AbaqusOptionsForAllStructures(const ProjectData& project) {
    AbaqusExportOptions o;
    for (const auto& [id, s] : project.shellStructures.items) o.shellStructures.push_back(id);
    for (const auto& [id, s] : project.solidStructures.items) o.solidStructures.push_back(id);
    for (const auto& [id, s] : project.beamStructures.items) o.beamStructures.push_back(id);
    return o;
}

bool AbaqusExporter::ExportFile(const std::string& path, const ProjectData& project,
                                const AbaqusExportOptions& options, const ExportProgress& progress) {
    if (!ReportExportProgress(progress, 0, "Preparing export...")) return false;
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
    if (!withTask.task) withTask.task = ExportTaskAt(project, options.taskIndex);
    if (options.aeroPressureOnly) {
        if (!ReportExportProgress(progress, 0, "Writing aero pressures...")) return false;
        const int type = withTask.task ? withTask.task->type : -1;
        bool written = false;
        if (type == ExportTaskType::AeroSteadyState || type == ExportTaskType::AeroelasticStatic ||
            type == ExportTaskType::AngleOfAttackSweep)
            written = WriteAeroPressureLoads(file.Stream(), project.Mesh(), *withTask.task,
                                             type == ExportTaskType::AngleOfAttackSweep);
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
    ReportExportProgress(progress, 100, "Done.");
    return true;
}
