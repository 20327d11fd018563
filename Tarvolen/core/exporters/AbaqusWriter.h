// The Abaqus export's writer, shared by the files of its stages: the model
// (nodes, elements, sets, materials, sections, couplings) in
// AbaqusExporter.cpp, the analysis steps and their loads in AbaqusSteps.cpp.
// Internal to the exporters.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/NumberText.h"
#include "document/ModelResolution.h"
#include "document/ProjectData.h"
#include "exporters/AbaqusExporter.h"
#include "exporters/ExportCommon.h"
#include "sections/BeamSection.h"

namespace abaqus_writer {

using namespace export_geometry;
inline Vec3 Unit(const Vec3& a) {
    const double n = Norm(a);
    return n > 0 ? Vec3{a[0] / n, a[1] / n, a[2] / n} : a;
}

// Every number keeps all the digits of its double where they fit the 20
// characters a field of an input file holds, else as many as fit.
constexpr std::size_t kAbaqusFieldWidth = 20;
inline std::string Num(double v) { return FormatRoundTripWithin(v == 0.0 ? 0.0 : v, kAbaqusFieldWidth); }
inline std::string Row(const Vec3& a, const Vec3& b) {
    auto z = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    return Num(z(a[0])) + ", " + Num(z(a[1])) + ", " + Num(z(a[2])) + ", " + Num(z(b[0])) + ", " + Num(z(b[1])) +
           ", " + Num(z(b[2]));
}

inline const std::string kNoAeroResults = "No up-to-date aerodynamic pressure results were written \xE2\x80\x94 run the task first.";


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

inline std::vector<int> Members(const Lattisor::ILattisor& lib, int kind, int index) {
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

// The pressure loads of an aerodynamic task's last result (the aerodynamic
// pressure export); false when none was written.
bool WriteAeroPressureLoads(std::ostream& out, const MeshData& mesh, const ExportTask& task, bool sweep);

}  // namespace abaqus_writer
