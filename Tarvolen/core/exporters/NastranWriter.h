// The Nastran export's writer, shared by the files of its stages: the model
// and its loads (NastranExporter.cpp) and the control deck (NastranDeck.cpp).
// Internal to the exporters.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/ModelResolution.h"
#include "document/ProjectData.h"
#include "exporters/ExportCommon.h"
#include "exporters/NastranExporter.h"
#include "exporters/NastranFormat.h"
#include "sections/BeamSection.h"

namespace nastran_writer {

using namespace export_geometry;

inline Vec3 Scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Vec3 Minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Tiny(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

// Numbers of one Nastran name space (properties, load sets, constraint sets):
// each keeps the number it asks for unless taken, else gets one above
// everything taken so far.
class IdSpace {
public:
    std::int64_t Claim(std::int64_t preferred) {
        if (preferred >= 1 && !taken_.count(preferred)) {
            taken_.insert(preferred);
            return preferred;
        }
        std::int64_t id = taken_.empty() ? 1 : *taken_.rbegin() + 1;
        taken_.insert(id);
        return id;
    }

private:
    std::set<std::int64_t> taken_;
};

template <class Map>
void LowestId(const Map& map, std::int64_t& m) {
    if (!map.items.empty()) m = std::min<std::int64_t>(m, map.items.begin()->first);
}
template <class Map>
void HighestId(const Map& map, std::int64_t& m) {
    if (!map.items.empty()) m = std::max<std::int64_t>(m, map.items.rbegin()->first);
}

inline const std::string kNoAeroResults = "No up-to-date aerodynamic pressure results were written \xE2\x80\x94 run the task first.";

struct BarEntry {
    int line = -1;
    int property = -1;
    const BeamStructureDef* structure = nullptr;
};

struct MpcEntry {
    const MpcDef* mpc = nullptr;
    int master = -1;
    std::vector<int> slaves;
    std::vector<double> weights;
};

class Writer {
public:
    Writer(const ProjectData& project, const NastranExportOptions& options, NastranExporter& exporter,
           const ExportProgress& progress)
        : project_(project), mesh_(project.Mesh()), lib_(*project.Mesh().library), options_(options),
          exporter_(exporter), progress_(progress), numbering_(project.Mesh()) {}

    // Writes the bulk data to bulk and, with a deck, the control deck to deck:
    // with a bulk file name the deck includes that file, without one it holds
    // the bulk data written to bulk (which must then be an ostringstream).
    bool Run(std::ostream& bulk, std::ostream* deck, const std::string& bulkFileName);

private:
    const ProjectData& project_;
    const MeshData& mesh_;
    const Lattisor::ILattisor& lib_;
    const NastranExportOptions& options_;
    NastranExporter& exporter_;
    const ExportProgress& progress_;
    ElementNumbering numbering_;

    std::int64_t offset_ = 0;
    std::int64_t nextDefinition_ = 0;
    IdSpace pids_, loadSids_, spcSids_;

    std::map<int, int> shellProperty_;          // surface position -> shell property
    std::map<int, std::string> orientation_;    // surface position -> MCID or THETA field
    std::map<int, bool> orientationIsInt_;
    std::map<int, std::int64_t> solidPsolid_;   // volume position -> PSOLID id
    std::map<std::int64_t, std::pair<int, int>> psolids_;  // PSOLID id -> (property, coordinate system)
    std::map<std::pair<int, int>, std::int64_t> psolidOf_;
    std::vector<std::pair<Vec3, Vec3>> coordinateSystems_;
    std::vector<BarEntry> bars_;
    std::set<int> usedMaterials_, usedShellProperties_, usedBeamProperties_, shellMaterials_;
    std::map<int, std::int64_t> shellPid_, beamPid_;
    std::map<int, std::int64_t> solidMaterialId_;  // material -> id written for solids (without offset)
    std::map<int, BeamSectionProperties> sections_;
    std::set<int> nodes_;
    std::vector<MpcEntry> mpcs_;
    std::map<int, std::int64_t> shellEid_, solidEid_;
    SurfaceIndexById surfaceIndex_{mesh_};

    // Set numbers actually written, for the deck.
    std::map<int, std::int64_t> spcSid_, forceSid_, pressureSid_, gravitySid_;
    std::int64_t aeroSid_ = -1;

    void Note(std::string text) { exporter_.notes.push_back(std::move(text)); }
    void Warn(std::string text) { exporter_.warnings.push_back(std::move(text)); }
    bool Fail(std::string text) {
        exporter_.errors.push_back(std::move(text));
        return false;
    }
    bool Progress(int percent, const std::string& message) {
        return ReportExportProgress(progress_, percent, message);
    }
    std::int64_t NewDefinition() { return ++nextDefinition_; }
    int FindOrAddCoordinateSystem(const Vec3& x, const Vec3& z);
    void AssignShellMaterialAxes(const ShellStructureDef& s, const std::vector<int>& members);
    bool Gather();
    void WriteMaterialsAndProperties(NastranCardWriter& w);
    void CollectNodesAndConstraints(std::vector<std::pair<int, std::pair<int, std::vector<int>>>>& groups,
                                    std::vector<std::pair<int, NodalForce>>& forces);
    void WriteElements(NastranCardWriter& w);
    void WritePressure(NastranCardWriter& w, std::int64_t sid, double p, int source, int position, int face,
                       int& dropped);
    bool WriteDeck(NastranCardWriter& w, const std::string& bulkFileName, const std::ostringstream* bulkData);
    std::int64_t Vid(int position) const { return mesh_.vertexIds[static_cast<std::size_t>(position)]; }
    bool ValidVertex(int position) const {
        return position >= 0 && position < static_cast<int>(mesh_.vertexIds.size());
    }
};

}  // namespace nastran_writer
