/*
 * Builds a plain-text summary of a project: mesh operations, mesh and set sizes, model
 * definitions, tasks and log counts. BuildProjectCheckReport writes the heading, stops there when
 * the mesh has no library, and otherwise runs the sections of one Report. These append to a shared
 * string stream, so the order of the calls is the order of the text. Definitions refer to sets by
 * id; the names are looked up in the mesh document and the member counts are asked of the library.
 * withRunDetails adds figures for the task results and the points of the curves.
 */
#include "check/ProjectCheckReport.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "shell/ProjectPaths.h"

namespace {

using Lattisor::ILattisor;

// printf's "%.9g" in the C locale.
std::string G9(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    return std::string(buffer, result.ptr);
}

// The default format of a text stream ("%g").
std::string G(double value) { return FormatGeneral(value); }

std::string Vector(const double v[3]) { return "(" + G(v[0]) + ", " + G(v[1]) + ", " + G(v[2]) + ")"; }

// Indexed by set kind, so the order of the words must follow SetKind.
const char* const kSetWords[SetKind::Count] = {"vertex set", "line set", "surface set", "volume set", "face set"};

// Takes the library's own set index (NamedSet::setIndex), not the id under which the mesh document
// stores the set. The default branch answers for face sets, so a caller must rule out kinds
// outside SetKind first, as OutputText does.
int MemberCount(const ILattisor& library, int kind, int setIndex) {
    switch (kind) {
        case SetKind::Vertex: return library.GetNumberOfVertexElementsInSet(setIndex);
        case SetKind::Line: return library.GetNumberOfLineElementsInSet(setIndex);
        case SetKind::Surface: return library.GetNumberOfSurfaceElementsInSet(setIndex);
        case SetKind::Volume: return library.GetNumberOfVolumeElementsInSet(setIndex);
        default: return library.GetNumberOfFacesInSet(setIndex);
    }
}

class Report {
public:
    // Dereferences mesh.library, which must therefore not be null. The report keeps references
    // instead of copies, so the project and its mesh have to outlive it.
    Report(const ProjectData& project, const MeshData& mesh)
        : project_(project), mesh_(mesh), library_(*mesh.library) {}

    std::string Text() const { return out_.str(); }

    void Operations(const MeshOperationList& operations) {
        out_ << "\nMesh operations: " << operations.operations.size() << "\n";
        int number = 0;
        for (const auto& operation : operations.operations) {
            out_ << "  " << ++number << ". " << operation->name << "\n";
            // Finds sets that carry the operation's own name. The loop ends at the volume kind, so
            // a face set appears under an operation only through its outputSets. A negative id
            // means no set of that name, and the kind is then left out.
            for (int kind = SetKind::Vertex; kind <= SetKind::Volume; ++kind) {
                const std::int32_t id = FindSetIdByName(*mesh_.SetMap(kind), operation->name);
                if (id >= 0) out_ << "       " << kSetWords[kind] << " " << SetText(kind, id) << "\n";
            }
            for (const OutputSet& output : operation->outputSets) out_ << "       " << OutputText(output) << "\n";
        }
    }

    void Mesh() {
        out_ << "\nMesh\n";
        out_ << "  vertices: " << library_.GetNumberOfVertexElements() << "\n";
        out_ << "  line elements: " << library_.GetNumberOfLineElements() << "\n";
        out_ << "  surface elements: " << library_.GetNumberOfSurfaceElements() << "\n";
        out_ << "  volume elements: " << library_.GetNumberOfVolumeElements() << "\n";
        out_ << "\nSets\n";
        for (int kind = 0; kind < SetKind::Count; ++kind)
            for (const auto& [id, set] : mesh_.SetMap(kind)->sets)
                out_ << "  " << kSetWords[kind] << " '" << set.name << "' ("
                     << MemberCount(library_, kind, set.setIndex) << ")\n";
    }

    // The definitions sit in maps ordered by id, so each kind is listed by ascending id whatever
    // order the records were stored in. Values that matter only for direction-dependent materials
    // are printed only where the material is orthotropic.
    void Model() {
        const ProjectData& p = project_;
        out_ << "\nModel\n";
        for (const auto& [id, material] : p.materials.items) {
            out_ << "  material '" << material.name << "'";
            if (material.orthotropic) {
                out_ << ": orthotropic";
                for (double constant : material.orthotropicConstants) out_ << " " << G(constant);
            }
            out_ << "\n";
        }
        for (const auto& [id, property] : p.shellProperties.items) out_ << "  shell property '" << property.name << "'\n";
        for (const auto& [id, property] : p.solidProperties.items) out_ << "  solid property '" << property.name << "'\n";
        for (const auto& [id, property] : p.beamProperties.items) out_ << "  beam property '" << property.name << "'\n";
        for (const auto& [id, s] : p.shellStructures.items) {
            out_ << "  shell structure '" << s.name << "': surface set " << SetText(SetKind::Surface, s.surfaceSetId);
            // Reaching the material takes two steps, from the structure to its property and from
            // the property to its material. If either record is missing, the direction and angle
            // are left out and the line still names the structure and its set.
            const ShellPropertyDef* property = FindById(p.shellProperties, s.shellPropertyId);
            if (property && IsOrthotropic(property->materialId))
                out_ << ", reference direction " << Vector(s.referenceDirection) << ", material angle "
                     << G(s.materialAngle);
            out_ << "\n";
        }
        for (const auto& [id, s] : p.solidStructures.items) {
            out_ << "  solid structure '" << s.name << "': volume set " << SetText(SetKind::Volume, s.volumeSetId);
            // Follows the same two steps as for shells, here through the solid properties, before
            // printing the two vectors that orient the material.
            const SolidPropertyDef* property = FindById(p.solidProperties, s.solidPropertyId);
            if (property && IsOrthotropic(property->materialId))
                out_ << ", material axis 1 " << Vector(s.materialAxis1) << ", in plane 12 " << Vector(s.inPlaneVector);
            out_ << "\n";
        }
        for (const auto& [id, s] : p.beamStructures.items) {
            out_ << "  beam structure '" << s.name << "': line set " << SetText(SetKind::Line, s.lineSetId);
            const BeamPropertyDef* property = FindById(p.beamProperties, s.beamPropertyId);
            if (property && IsOrthotropic(property->materialId)) out_ << ", material angle " << G(s.materialAngle);
            out_ << "\n";
        }
        for (const auto& [id, b] : p.boundaries.items)
            out_ << "  boundary '" << b.name << "': face set " << SetText(SetKind::Face, b.faceSetId) << "\n";
        for (const auto& [id, c] : p.constraints.items)
            out_ << "  constraint '" << c.name << "': " << c.rows.size() << " entries\n";
        for (const auto& [id, m] : p.mpcs.items) out_ << "  multi point constraint '" << m.name << "'\n";
        for (const auto& [id, f] : p.forces.items) out_ << "  force '" << f.name << "': " << f.rows.size() << " entries\n";
        for (const auto& [id, f] : p.pressures.items)
            out_ << "  pressure '" << f.name << "': " << f.rows.size() << " entries\n";
        for (const auto& [id, g] : p.gravityLoads.items)
            out_ << "  gravity '" << g.name << "': " << G(g.acceleration[0]) << ", " << G(g.acceleration[1]) << ", "
                 << G(g.acceleration[2]) << "\n";
    }

    void Tasks(const std::vector<TaskReportEntry>& tasks, bool withRunDetails) {
        out_ << "\nTasks: " << tasks.size() << "\n";
        for (const TaskReportEntry& task : tasks) {
            out_ << "  '" << task.name << "'" << (task.enabled ? "" : " (disabled)") << ": ";
            // A task counts as having results when at least one of the seven lists has an entry,
            // even a null one. Without results the line ends here, and the continue also skips the
            // run details.
            if (task.deformations.empty() && task.fields.empty() && task.meshes.empty() && task.curves.empty() &&
                task.curves3D.empty() && task.bands.empty() && task.tables.empty()) {
                out_ << "no results" << (task.lastRun.empty() ? "" : " (its last run " + task.lastRun + ")") << "\n";
                continue;
            }
            // The partial note takes precedence over the last run's text: a partial task with a
            // non-empty lastRun shows just the partial note. The note on stored results is
            // independent and can follow either.
            out_ << task.deformations.size() << " deformations, " << task.fields.size() << " field, "
                 << task.meshes.size() << " mesh, " << task.curves.size() << " curve, " << task.curves3D.size()
                 << " 3D curve, " << task.bands.size() << " band, " << task.tables.size() << " table results"
                 << (task.partial ? " (partial: the run was stopped or failed)" : "")
                 << (task.lastRun.empty() || task.partial ? "" : " (its last run " + task.lastRun + ")")
                 << (task.notRerun ? " (stored, not re-run)" : "") << "\n";
            if (withRunDetails) TaskDetails(task);
        }
        // The point lists come after all the task lines, so this second pass over the tasks keeps
        // the summary above compact.
        if (!withRunDetails) return;
        out_ << "\nCurve data\n";
        for (const TaskReportEntry& task : tasks)
            for (const auto& curve : task.curves) {
                if (!curve) continue;
                out_ << "  '" << task.name << "' / '" << curve->name << "': " << curve->x.size() << " points\n";
                // The heading counts the x values, while rows need both coordinates. With 5 x
                // values and 3 y values the heading says 5 points and 3 rows follow, so neither
                // list is read past its end.
                const std::size_t points = std::min(curve->x.size(), curve->y.size());
                for (std::size_t i = 0; i < points; ++i) out_ << "    " << G9(curve->x[i]) << " " << G9(curve->y[i]) << "\n";
            }
    }

    void Log(const CheckCounts& counts) {
        out_ << "\nLog: " << counts.warnings << " warnings, " << counts.errors << " errors\n";
    }

private:
    // An id that no longer resolves is written out, such as "missing set (id 7)", so a broken
    // reference shows in the report instead of dropping its line.
    std::string SetText(int kind, std::int32_t id) const {
        const NamedSet* set = FindById(*mesh_.SetMap(kind), id);
        if (!set) return "missing set (id " + std::to_string(id) + ")";
        return "'" + set->name + "' (" + std::to_string(MemberCount(library_, kind, set->setIndex)) + ")";
    }

    std::string OutputText(const OutputSet& output) const {
        // Must come before the lookup below, since the kind is used as an index into kSetWords and
        // to choose the set map.
        if (output.kind < 0 || output.kind >= SetKind::Count) return "unknown output";
        return std::string(kSetWords[output.kind]) + " " + SetText(output.kind, output.setId);
    }

    bool IsOrthotropic(int materialId) const {
        const MaterialDef* material = FindById(project_.materials, materialId);
        // An id without a material counts as not orthotropic, so callers can pass a property's
        // materialId unchecked.
        return material && material->orthotropic;
    }

    // Smallest and largest value of a list, or 0 and 0 for an empty one.
    template <class Values>
    static std::string Range(const Values& values) {
        // On an empty list minmax_element returns the end iterator twice, which must not be
        // dereferenced.
        if (values.empty()) return G9(0.0) + " to " + G9(0.0);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return G9(*low) + " to " + G9(*high);
    }

    void TaskDetails(const TaskReportEntry& task) {
        // Reports the first field whose thick model has shells or beams, then stops, so a task
        // gets at most one such line. Fields lacking geometry or a thick model, or having an empty
        // one, are passed over.
        for (const auto& field : task.fields) {
            if (!field || !field->geometry || !field->geometry->thickModel) continue;
            const ThickModel& thick = *field->geometry->thickModel;
            if (thick.shellElements.empty() && thick.beamElements.empty()) continue;
            out_ << "      drawn thick: " << thick.shellElements.size() << " shells, " << thick.beamElements.size()
                 << " beams\n";
            break;
        }
        for (const auto& field : task.fields) {
            if (!field) continue;
            // A field without case labels still holds one set of values, so it is reported as 1
            // case. The ranges below run over the whole value lists, across all cases together.
            const std::size_t cases = field->cases.labels.empty() ? 1 : field->cases.labels.size();
            out_ << "      field '" << field->name << "': " << cases << " cases, " << Range(field->values) << "\n";
            if (!field->secondValues.empty()) out_ << "        element minima: " << Range(field->secondValues) << "\n";
            if (!field->pointValues.empty()) out_ << "        at the stress points: " << Range(field->pointValues) << "\n";
            if (!field->pointSecondValues.empty())
                out_ << "        averaged at the nodes: " << Range(field->pointSecondValues) << "\n";
        }
        for (const auto& curve : task.curves) {
            if (!curve) continue;
            out_ << "      curve '" << curve->name << "': " << curve->x.size() << " points";
            // First and last follow the stored order, while the range gives the extremes: y values
            // 3, 9, 4 print first 3, last 4, 3 to 9. A curve without y values gets its point count
            // alone.
            if (!curve->y.empty())
                out_ << ", first " << G9(curve->y.front()) << ", last " << G9(curve->y.back()) << ", "
                     << Range(curve->y);
            out_ << "\n";
        }
        for (const auto& table : task.tables) {
            if (!table) continue;
            // The labels define the table's size; the values are a flat list that may be shorter.
            const std::size_t rows = table->rowLabels.size(), columns = table->columnLabels.size();
            out_ << "      table '" << table->title << "': " << rows << " rows, " << columns << " columns\n";
            // The stress extremes of the structural tasks list their rows.
            if (!table->title.ends_with("Stress Extremes")) continue;
            for (std::size_t i = 0; i < rows; ++i) {
                out_ << "        " << table->rowLabels[i] << ":";
                for (std::size_t j = 0; j < columns; ++j) {
                    // Values are stored row by row: with 3 columns, row 2 and column 1 (both from
                    // 0) give index 3 * 2 + 1 = 7. When the list runs out, the rest of the row
                    // stays blank after its label.
                    const std::size_t at = columns * i + j;
                    if (at >= table->values.size()) break;
                    // Rounds to single precision before printing, and nine significant digits are
                    // enough to tell any two floats apart. A stored 0.1 therefore prints as
                    // 0.100000001.
                    out_ << " " << G9(static_cast<float>(table->values[at]));
                }
                out_ << "\n";
            }
        }
    }

    const ProjectData& project_;
    const MeshData& mesh_;
    const ILattisor& library_;
    std::ostringstream out_;
};

}  // namespace

std::string BuildProjectCheckReport(const std::string& checkPath, const ProjectData& project,
                                    const MeshOperationList& operations, const std::vector<TaskReportEntry>& tasks,
                                    bool withRunDetails, const CheckCounts& counts) {
    std::string head = "Tarvolen check report\nProject: " + FileNameOf(checkPath) + "\n";
    const MeshData& mesh = project.Mesh();
    // This test has to come before the Report is built, because its constructor binds a reference
    // to the library. The result is then the heading and this one line, without operations, model
    // or log counts.
    if (!mesh.library) return head + "No lattisor\n";
    Report report(project, mesh);
    report.Operations(operations);
    report.Mesh();
    report.Model();
    report.Tasks(tasks, withRunDetails);
    report.Log(counts);
    // The heading is kept apart from the report's stream so that both return paths can share it.
    return head + report.Text();
}
