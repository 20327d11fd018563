#include "projectfile/ResultFile.h"

#include <algorithm>

#include "projectfile/ProjectFileFormat.h"
#include "tasks/TasksItem.h"
#include "views/ResultDisplay.h"

namespace {

namespace Id {
constexpr std::uint16_t Table = 210;
constexpr std::uint16_t Deformation = 211;
constexpr std::uint16_t Field = 212;
constexpr std::uint16_t Geometry = 301;
constexpr std::uint16_t Thick = 342;
// Case list.
constexpr std::uint16_t CaseKind = 480;
constexpr std::uint16_t CaseLabels = 481;
constexpr std::uint16_t CaseValues = 482;
constexpr std::uint16_t CaseUnit = 483;
constexpr std::uint16_t CaseBuckling = 484;
// Deformation.
constexpr std::uint16_t DefVertices = 411;
constexpr std::uint16_t DefDisplacements = 412;
constexpr std::uint16_t DefName = 413;
constexpr std::uint16_t DefCases = 414;
constexpr std::uint16_t DefElementNodes = 415;
constexpr std::uint16_t DefElementCounts = 416;
// Field.
constexpr std::uint16_t FieldName = 400;
constexpr std::uint16_t FieldElements = 401;
constexpr std::uint16_t FieldElementNodes = 402;
constexpr std::uint16_t FieldElementCounts = 403;
constexpr std::uint16_t FieldValues = 404;
constexpr std::uint16_t FieldCases = 406;
constexpr std::uint16_t FieldPointOffsets = 348;
constexpr std::uint16_t FieldPointValues = 349;
constexpr std::uint16_t FieldSecondValues = 351;
constexpr std::uint16_t FieldPointSecondValues = 352;
// Table.
constexpr std::uint16_t TableTitle = 440;
constexpr std::uint16_t TableCategory = 441;
constexpr std::uint16_t TableColumns = 442;
constexpr std::uint16_t TableRows = 443;
constexpr std::uint16_t TableValues = 444;
// Thick model.
constexpr std::uint16_t ThickShells = 343;
constexpr std::uint16_t ThickThickness = 344;
constexpr std::uint16_t ThickBeams = 345;
constexpr std::uint16_t ThickOrientation = 346;
constexpr std::uint16_t ThickSection = 347;
}  // namespace Id

template <class Fields>
void Nested(ProjectWriter& out, std::uint16_t id, Fields&& fields) {
    const LengthPlaceholder length = out.BeginNestedField(id);
    fields();
    out.WriteEndField();
    length.PatchBlobLength();
}

void SaveCaseList(ProjectWriter& out, std::uint16_t id, const ResultCaseList& cases) {
    Nested(out, id, [&] {
        out.WriteIntField(Id::CaseKind, cases.kind);
        out.WriteStringListField(Id::CaseLabels, cases.labels);
        out.WriteDoubleArrayField(Id::CaseValues, cases.values);
        out.WriteStringField(Id::CaseUnit, cases.unit);
        out.WriteIntField(Id::CaseBuckling, cases.bucklingModes);
    });
}

void SaveThickModel(ProjectWriter& out, const ThickModel& model) {
    Nested(out, Id::Thick, [&] {
        std::vector<std::int32_t> shells;
        std::vector<float> thickness;
        for (const ThickShellElement& e : model.shellElements) {
            shells.insert(shells.end(), {e.elementIndex, e.nodeCount, e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]});
            thickness.push_back(e.thickness);
        }
        std::vector<std::int32_t> beams;
        std::vector<float> orientation;
        for (const ThickBeamElement& e : model.beamElements) {
            beams.insert(beams.end(), {e.elementIndex, e.node1, e.node2, e.sectionIndex, e.structureId});
            orientation.insert(orientation.end(), {e.orientation[0], e.orientation[1], e.orientation[2]});
        }
        out.WriteInt32ArrayField(Id::ThickShells, shells);
        out.WriteFloatArrayField(Id::ThickThickness, thickness);
        out.WriteInt32ArrayField(Id::ThickBeams, beams);
        out.WriteFloatArrayField(Id::ThickOrientation, orientation);
        for (const auto& section : model.sections) out.WriteDoubleArrayField(Id::ThickSection, section);
    });
}

// Reads a nested record's fields; the reader goes on after the record.
template <class Field>
void ReadNested(ProjectReader& in, Field&& field) {
    in.ReadNestedValue([&](std::uint64_t) { ReadRecordFields(in, field); });
}

bool IsBlob(const FieldHeader& h) { return h.type == FieldType::Blob; }

ResultCaseList ReadCaseList(ProjectReader& in) {
    ResultCaseList cases;
    ReadNested(in, [&](const FieldHeader& h) {
        switch (h.id) {
            case Id::CaseKind: return h.type == FieldType::Int && ReadIntValue(in, cases.kind);
            case Id::CaseLabels: return IsBlob(h) && (in.ReadStringListValue(cases.labels), true);
            case Id::CaseValues: return IsBlob(h) && (cases.values = in.ReadDoubleArray(), true);
            case Id::CaseUnit: return h.type == FieldType::String && (cases.unit = in.ReadFieldString(), true);
            case Id::CaseBuckling: return h.type == FieldType::Int && ReadIntValue(in, cases.bucklingModes);
            default: return false;
        }
    });
    return cases;
}

std::shared_ptr<ThickModel> ReadThickModel(ProjectReader& in) {
    std::vector<std::int32_t> shells, beams;
    std::vector<float> thickness, orientation;
    auto model = std::make_shared<ThickModel>();
    ReadNested(in, [&](const FieldHeader& h) {
        if (!IsBlob(h)) return false;
        switch (h.id) {
            case Id::ThickShells: shells = in.ReadInt32Array(); return true;
            case Id::ThickThickness: thickness = in.ReadFloatArray(); return true;
            case Id::ThickBeams: beams = in.ReadInt32Array(); return true;
            case Id::ThickOrientation: orientation = in.ReadFloatArray(); return true;
            case Id::ThickSection: model->sections.push_back(in.ReadDoubleArray()); return true;
            default: return false;
        }
    });
    // Lists that disagree keep the whole elements both cover.
    const std::size_t shellCount = std::min(shells.size() / 6, thickness.size());
    for (std::size_t i = 0; i < shellCount; ++i) {
        ThickShellElement e;
        e.elementIndex = shells[6 * i];
        e.nodeCount = shells[6 * i + 1];
        for (int k = 0; k < 4; ++k) e.nodes[k] = shells[6 * i + 2 + k];
        e.thickness = thickness[i];
        model->shellElements.push_back(e);
    }
    const std::size_t beamCount = std::min(beams.size() / 5, orientation.size() / 3);
    for (std::size_t j = 0; j < beamCount; ++j) {
        ThickBeamElement e;
        e.elementIndex = beams[5 * j];
        e.node1 = beams[5 * j + 1];
        e.node2 = beams[5 * j + 2];
        e.sectionIndex = beams[5 * j + 3];
        e.structureId = beams[5 * j + 4];
        for (int k = 0; k < 3; ++k) e.orientation[k] = orientation[3 * j + k];
        model->beamElements.push_back(e);
    }
    return model;
}

// Why a thick model cannot be drawn over a geometry of vertexCount vertices.
std::string ThickModelProblem(const ThickModel& model, std::size_t vertexCount) {
    const auto vertex = [&](std::int32_t v) { return v >= 0 && static_cast<std::size_t>(v) < vertexCount; };
    for (const ThickShellElement& e : model.shellElements) {
        if (e.nodeCount != 3 && e.nodeCount != 4) return "a shell element has neither 3 nor 4 corners";
        for (int k = 0; k < e.nodeCount; ++k)
            if (!vertex(e.nodes[k])) return "a shell element names a point the run geometry does not have";
    }
    for (const ThickBeamElement& e : model.beamElements) {
        if (!vertex(e.node1) || !vertex(e.node2)) return "a beam element names a point the run geometry does not have";
        if (e.sectionIndex < 0 || static_cast<std::size_t>(e.sectionIndex) >= model.sections.size())
            return "a beam element names a section the model does not have";
    }
    return {};
}

}  // namespace

std::string TableResultProblem(const TableResult& table) {
    if (table.values.size() != table.rowLabels.size() * table.columnLabels.size())
        return "its values are not one per row and column";
    return {};
}

void SaveTaskResults(ProjectWriter& out, const TasksItem& task) {
    for (const auto& d : task.deformations) {
        if (!d) continue;
        Nested(out, Id::Deformation, [&] {
            out.WriteStringField(Id::DefName, d->name);
            SaveCaseList(out, Id::DefCases, d->cases);
            out.WriteInt32ArrayField(Id::DefVertices, d->vertexIndices);
            out.WriteFloatArrayField(Id::DefDisplacements, d->displacements);
            out.WriteInt32ArrayField(Id::DefElementNodes, d->elementNodes);
            out.WriteInt32ArrayField(Id::DefElementCounts, d->elementNodeCounts);
        });
    }
    for (const auto& f : task.fieldResults) {
        if (!f) continue;
        Nested(out, Id::Field, [&] {
            out.WriteStringField(Id::FieldName, f->name);
            SaveCaseList(out, Id::FieldCases, f->cases);
            out.WriteInt32ArrayField(Id::FieldElements, f->elementIndices);
            out.WriteInt32ArrayField(Id::FieldElementNodes, f->elementNodes);
            out.WriteInt32ArrayField(Id::FieldElementCounts, f->elementNodeCounts);
            out.WriteFloatArrayField(Id::FieldValues, f->values);
            if (!f->secondValues.empty()) out.WriteFloatArrayField(Id::FieldSecondValues, f->secondValues);
            if (!f->pointOffsets.empty()) {
                out.WriteInt32ArrayField(Id::FieldPointOffsets, f->pointOffsets);
                out.WriteFloatArrayField(Id::FieldPointValues, f->pointValues);
                if (!f->pointSecondValues.empty())
                    out.WriteFloatArrayField(Id::FieldPointSecondValues, f->pointSecondValues);
            }
        });
    }
    for (const auto& t : task.tables) {
        if (!t) continue;
        Nested(out, Id::Table, [&] {
            out.WriteStringField(Id::TableTitle, t->title);
            out.WriteStringField(Id::TableCategory, t->categoryPath);
            out.WriteStringListField(Id::TableColumns, t->columnLabels);
            out.WriteStringListField(Id::TableRows, t->rowLabels);
            out.WriteDoubleArrayField(Id::TableValues, t->values);
        });
    }
    std::shared_ptr<ResultGeometry> geometry;
    for (const auto& f : task.fieldResults)
        if (!geometry && f && f->geometry) geometry = f->geometry;
    for (const auto& d : task.deformations)
        if (!geometry && d && d->geometry) geometry = d->geometry;
    if (geometry) {
        out.WriteFloatArrayField(Id::Geometry, geometry->vertexCoordinates);
        if (geometry->thickModel) SaveThickModel(out, *geometry->thickModel);
    }
}

bool LoadTaskResultField(ProjectReader& in, const FieldHeader& header, LoadedResults& loaded) {
    switch (header.id) {
        case Id::Deformation: {
            if (!IsBlob(header)) return false;
            auto d = std::make_shared<DeformationData>();
            ReadNested(in, [&](const FieldHeader& h) {
                switch (h.id) {
                    case Id::DefName: return h.type == FieldType::String && (d->name = in.ReadFieldString(), true);
                    case Id::DefCases: return IsBlob(h) && (d->cases = ReadCaseList(in), true);
                    case Id::DefVertices: return IsBlob(h) && (d->vertexIndices = in.ReadInt32Array(), true);
                    case Id::DefDisplacements: return IsBlob(h) && (d->displacements = in.ReadFloatArray(), true);
                    case Id::DefElementNodes: return IsBlob(h) && (d->elementNodes = in.ReadInt32Array(), true);
                    case Id::DefElementCounts:
                        return IsBlob(h) && (d->elementNodeCounts = in.ReadInt32Array(), true);
                    default: return false;
                }
            });
            loaded.deformations.push_back(std::move(d));
            return true;
        }
        case Id::Field: {
            if (!IsBlob(header)) return false;
            auto f = std::make_shared<FieldResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                if (h.id == Id::FieldName) return h.type == FieldType::String && (f->name = in.ReadFieldString(), true);
                if (!IsBlob(h)) return false;
                switch (h.id) {
                    case Id::FieldCases: f->cases = ReadCaseList(in); return true;
                    case Id::FieldElements: f->elementIndices = in.ReadInt32Array(); return true;
                    case Id::FieldElementNodes: f->elementNodes = in.ReadInt32Array(); return true;
                    case Id::FieldElementCounts: f->elementNodeCounts = in.ReadInt32Array(); return true;
                    case Id::FieldValues: f->values = in.ReadFloatArray(); return true;
                    case Id::FieldSecondValues: f->secondValues = in.ReadFloatArray(); return true;
                    case Id::FieldPointOffsets: f->pointOffsets = in.ReadInt32Array(); return true;
                    case Id::FieldPointValues: f->pointValues = in.ReadFloatArray(); return true;
                    case Id::FieldPointSecondValues: f->pointSecondValues = in.ReadFloatArray(); return true;
                    default: return false;
                }
            });
            loaded.fields.push_back(std::move(f));
            return true;
        }
        case Id::Table: {
            if (!IsBlob(header)) return false;
            auto t = std::make_shared<TableResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                switch (h.id) {
                    case Id::TableTitle: return h.type == FieldType::String && (t->title = in.ReadFieldString(), true);
                    case Id::TableCategory:
                        return h.type == FieldType::String && (t->categoryPath = in.ReadFieldString(), true);
                    case Id::TableColumns: return IsBlob(h) && (in.ReadStringListValue(t->columnLabels), true);
                    case Id::TableRows: return IsBlob(h) && (in.ReadStringListValue(t->rowLabels), true);
                    case Id::TableValues: return IsBlob(h) && (t->values = in.ReadDoubleArray(), true);
                    default: return false;
                }
            });
            loaded.tables.push_back(std::move(t));
            return true;
        }
        case Id::Geometry:
            if (!IsBlob(header)) return false;
            loaded.geometry = in.ReadFloatArray();
            return true;
        case Id::Thick:
            if (!IsBlob(header)) return false;
            loaded.thickModel = ReadThickModel(in);
            return true;
        default: return false;
    }
}

bool AttachLoadedResults(TasksItem& task, LoadedResults&& loaded, const LogLine& message) {
    const auto drop = [&](const std::string& kind, const std::string& name, const std::string& problem) {
        if (message)
            message("WARNING: Task '" + task.name + "': the stored " + kind + " '" + name +
                    "' was dropped: " + problem);
    };
    std::shared_ptr<ResultGeometry> geometry;
    if (!loaded.geometry.empty() && loaded.geometry.size() % 3 == 0) {
        geometry = std::make_shared<ResultGeometry>();
        geometry->vertexCoordinates = std::move(loaded.geometry);
        if (loaded.thickModel) {
            const std::string problem = ThickModelProblem(*loaded.thickModel, geometry->vertexCoordinates.size() / 3);
            if (problem.empty())
                geometry->thickModel = loaded.thickModel;
            else if (message)
                message("WARNING: Task '" + task.name + "': the stored thick model was dropped: " + problem);
        }
    } else if (!loaded.geometry.empty() && message) {
        message("WARNING: Task '" + task.name + "': the stored run geometry was dropped: its coordinates are not 3 per point");
    }
    bool any = false;
    for (auto& d : loaded.deformations) {
        d->geometry = geometry;
        // (A vertex index outside the geometry moves nothing: the display
        // checks each one.)
        std::string problem = DeformationProblem(*d);
        if (problem.empty() && d->elementNodes.size() != 4 * d->elementNodeCounts.size())
            problem = "its element corners are not four per element";
        if (!problem.empty()) {
            drop("deformation", d->name, problem);
            continue;
        }
        task.deformations.push_back(std::move(d));
        any = true;
    }
    for (auto& f : loaded.fields) {
        f->geometry = geometry;
        std::string problem = geometry ? FieldResultProblem(*f) : "there is no run geometry for it";
        if (problem.empty() && f->elementIndices.size() != f->elementNodeCounts.size())
            problem = "its element indices are not one per element";
        if (!problem.empty()) {
            drop("field", f->name, problem);
            continue;
        }
        task.fieldResults.push_back(std::move(f));
        any = true;
    }
    for (auto& t : loaded.tables) {
        const std::string problem = TableResultProblem(*t);
        if (!problem.empty()) {
            drop("table", t->title, problem);
            continue;
        }
        task.tables.push_back(std::move(t));
        any = true;
    }
    if (any) task.NameUnnamedResults();
    return any;
}
