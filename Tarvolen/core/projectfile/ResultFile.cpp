/*
 * Stores a task's computed results as tagged nested records and brings them back on load. Saving
 * walks the result lists of the task, writes one record per result, then a single shared geometry
 * and the plane cuts. Loading has two stages: LoadTaskResultField is handed one field header at a
 * time and collects whatever it reads in a LoadedResults, without comparing arrays with each
 * other; AttachLoadedResults then checks each result and moves the sound ones into the task. The
 * second stage has to wait until all fields are read, because the geometry stands in the file
 * after the results that lean on it.
 */
#include "projectfile/ResultFile.h"

#include <algorithm>

#include "projectfile/ProjectFileFormat.h"
#include "tasks/TasksItem.h"
#include "views/PlaneCutCurves.h"
#include "views/ResultDisplay.h"
#include "views/ResultEntries.h"

namespace {

namespace Id {
// These numbers are what the files hold, so a changed value makes the reader pass over that field
// in files already saved. The ids of this first group mark whole records or blobs at the level of
// the task; the groups below are looked up only inside their own record.
constexpr std::uint16_t Table = 210;
constexpr std::uint16_t Deformation = 211;
constexpr std::uint16_t Field = 212;
constexpr std::uint16_t Mesh = 213;
constexpr std::uint16_t Curve2D = 214;
constexpr std::uint16_t Band = 216;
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
// This id and the three after it belong to parts of a field result that are left out of the file
// when empty, so their absence is normal on load.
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
// Mesh result.
constexpr std::uint16_t MeshName = 470;
constexpr std::uint16_t MeshFaces = 471;
constexpr std::uint16_t MeshFaceVertices = 472;
constexpr std::uint16_t MeshFaceCounts = 473;
constexpr std::uint16_t MeshPoints = 474;
constexpr std::uint16_t MeshValues = 475;
constexpr std::uint16_t MeshCases = 476;
constexpr std::uint16_t MeshCaseFaces = 477;
constexpr std::uint16_t MeshCaseFaceVertices = 478;
constexpr std::uint16_t MeshCasePoints = 479;
// 2D curve.
constexpr std::uint16_t CurveName = 420;
constexpr std::uint16_t CurveXLabel = 421;
constexpr std::uint16_t CurveYLabel = 422;
constexpr std::uint16_t CurveX = 423;
constexpr std::uint16_t CurveY = 424;
constexpr std::uint16_t CurveStarts = 425;
// Band.
constexpr std::uint16_t BandName = 426;
constexpr std::uint16_t BandValues = 427;
// Plane cut.
constexpr std::uint16_t CutName = 430;
constexpr std::uint16_t CutPoints = 431;
constexpr std::uint16_t CutValues = 432;
constexpr std::uint16_t CutNormals = 433;
constexpr std::uint16_t CutStarts = 434;
constexpr std::uint16_t CutClosed = 435;
constexpr std::uint16_t CutDirH = 436;
constexpr std::uint16_t CutDirV = 437;
constexpr std::uint16_t CutOrigin = 438;
// Thick model.
constexpr std::uint16_t ThickShells = 343;
constexpr std::uint16_t ThickThickness = 344;
constexpr std::uint16_t ThickBeams = 345;
constexpr std::uint16_t ThickOrientation = 346;
constexpr std::uint16_t ThickSection = 347;
}  // namespace Id

// Writes one type-6 field whose value is a record. The length is patched after the end field, so
// it covers that too: a record with one int field has 2 + 1 + 4 bytes for the field and 3 for the
// end, which gives a length of 10. Calls may be nested, as with the case list inside a result; the
// inner length is then patched before the outer one.
template <class Fields>
void Nested(ProjectWriter& out, std::uint16_t id, Fields&& fields) {
    const LengthPlaceholder length = out.BeginNestedField(id);
    fields();
    out.WriteEndField();
    length.PatchBlobLength();
}

// Runs inside the fields callback of a result's record, so the case list becomes a record within a
// record. The id is a parameter because each kind of result keeps its case list under a different
// one.
void SaveCaseList(ProjectWriter& out, std::uint16_t id, const ResultCaseList& cases) {
    Nested(out, id, [&] {
        out.WriteIntField(Id::CaseKind, cases.kind);
        out.WriteStringListField(Id::CaseLabels, cases.labels);
        out.WriteDoubleArrayField(Id::CaseValues, cases.values);
        out.WriteStringField(Id::CaseUnit, cases.unit);
        out.WriteIntField(Id::CaseBuckling, cases.bucklingModes);
    });
}

// Flattens the elements into parallel number arrays: six int32 and one float per shell, five int32
// and three floats per beam. Two shells thus give 12 ints and 2 thicknesses. ReadThickModel relies
// on the same strides and on the same order of values within an element.
void SaveThickModel(ProjectWriter& out, const ThickModel& model) {
    Nested(out, Id::Thick, [&] {
        std::vector<std::int32_t> shells;
        std::vector<float> thickness;
        for (const ThickShellElement& e : model.shellElements) {
            // All four node slots are written even when nodeCount is 3, which keeps the stride at
            // six.
            shells.insert(shells.end(), {e.elementIndex, e.nodeCount, e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]});
            thickness.push_back(e.thickness);
        }
        std::vector<std::int32_t> beams;
        std::vector<float> orientation;
        for (const ThickBeamElement& e : model.beamElements) {
            // sectionIndex refers to the position in model.sections, so the order in which the
            // sections are written below carries meaning.
            beams.insert(beams.end(), {e.elementIndex, e.node1, e.node2, e.sectionIndex, e.structureId});
            orientation.insert(orientation.end(), {e.orientation[0], e.orientation[1], e.orientation[2]});
        }
        out.WriteInt32ArrayField(Id::ThickShells, shells);
        out.WriteFloatArrayField(Id::ThickThickness, thickness);
        out.WriteInt32ArrayField(Id::ThickBeams, beams);
        out.WriteFloatArrayField(Id::ThickOrientation, orientation);
        // One field per section, all with the same id; the reader appends them in file order,
        // which keeps every sectionIndex valid.
        for (const auto& section : model.sections) out.WriteDoubleArrayField(Id::ThickSection, section);
    });
}

// Reads a nested record's fields; the reader goes on after the record.
template <class Field>
void ReadNested(ProjectReader& in, Field&& field) {
    // The record is read as a frame of its own, so a damaged field cannot run into the data after
    // it. When the length itself does not fit, field is never called and the caller's object keeps
    // its defaults.
    in.ReadNestedValue([&](std::uint64_t) { ReadRecordFields(in, field); });
}

// Asked before a value is read as a blob: the blob readers take the first four bytes as a length,
// which would be wrong for a field of another type. A handler that answers false instead has
// consumed nothing, and the field is skipped by its type byte.
bool IsBlob(const FieldHeader& h) { return h.type == FieldType::Blob; }

// A direction of exactly three floats; another length leaves v as it was.
void ReadDirection(ProjectReader& in, float (&v)[3]) {
    // The whole blob is consumed before its size is looked at, so the reader stands after it in
    // either case.
    const std::vector<float> values = in.ReadFloatArray();
    if (values.size() == 3)
        for (int k = 0; k < 3; ++k) v[k] = values[k];
}

// Fields that are missing, of an unexpected type or unknown leave the defaults of ResultCaseList
// in place; nothing here reports them.
ResultCaseList ReadCaseList(ProjectReader& in) {
    ResultCaseList cases;
    ReadNested(in, [&](const FieldHeader& h) {
        switch (h.id) {
            // A short read also answers false, although the reader has then moved to the end of
            // the frame. The skip that follows does not matter, as ReadFrame sets the position to
            // the record's end afterwards.
            case Id::CaseKind: return h.type == FieldType::Int && ReadIntValue(in, cases.kind);
            // The pattern used throughout the readers: the type test short-circuits, so a mismatch
            // reads nothing and returns false, while the comma operator turns a read that was done
            // into true, whatever it delivered.
            case Id::CaseLabels: return IsBlob(h) && (in.ReadStringListValue(cases.labels), true);
            case Id::CaseValues: return IsBlob(h) && (cases.values = in.ReadDoubleArray(), true);
            case Id::CaseUnit: return h.type == FieldType::String && (cases.unit = in.ReadFieldString(), true);
            case Id::CaseBuckling: return h.type == FieldType::Int && ReadIntValue(in, cases.bucklingModes);
            default: return false;
        }
    });
    return cases;
}

// Collects the flat arrays first and builds the elements only after the record has ended, so the
// order of the fields in the file does not matter. The indices are taken as they come;
// ThickModelProblem judges them later, when the geometry is known.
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
            // The field repeats, one per section, so it appends where the other cases replace.
            case Id::ThickSection: model->sections.push_back(in.ReadDoubleArray()); return true;
            default: return false;
        }
    });
    // Lists that disagree keep the whole elements both cover.
    const std::size_t shellCount = std::min(shells.size() / 6, thickness.size());
    // With 13 ints and 3 thicknesses the count is min(13 / 6, 3) = 2: the odd int and the third
    // thickness are ignored.
    for (std::size_t i = 0; i < shellCount; ++i) {
        ThickShellElement e;
        e.elementIndex = shells[6 * i];
        e.nodeCount = shells[6 * i + 1];
        for (int k = 0; k < 4; ++k) e.nodes[k] = shells[6 * i + 2 + k];
        e.thickness = thickness[i];
        model->shellElements.push_back(e);
    }
    // Both strides count here: 10 ints would make two beams, but 5 orientation floats cover only
    // one, so one beam is kept.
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
    // The sign is tested before the cast, so only values from 0 up are compared as unsigned
    // numbers.
    const auto vertex = [&](std::int32_t v) { return v >= 0 && static_cast<std::size_t>(v) < vertexCount; };
    for (const ThickShellElement& e : model.shellElements) {
        // Has to come before the loop below, which uses nodeCount as its bound over an array of
        // four nodes.
        if (e.nodeCount != 3 && e.nodeCount != 4) return "a shell element has neither 3 nor 4 corners";
        // Only the corners in use are checked; the fourth slot of a triangle may hold any number.
        for (int k = 0; k < e.nodeCount; ++k)
            if (!vertex(e.nodes[k])) return "a shell element names a point the run geometry does not have";
    }
    // A beam needs both end nodes within the geometry and a section that was really read, since
    // all three are used as indices. One bad element refuses the whole model, not just itself.
    for (const ThickBeamElement& e : model.beamElements) {
        if (!vertex(e.node1) || !vertex(e.node2)) return "a beam element names a point the run geometry does not have";
        if (e.sectionIndex < 0 || static_cast<std::size_t>(e.sectionIndex) >= model.sections.size())
            return "a beam element names a section the model does not have";
    }
    return {};
}

}  // namespace

// Returns the reason why a curve cannot be used, or an empty text when it can. With 5 points the
// starts 0, 3, 5 pass, 0, 3, 2 fail as not ascending and 0, 6 fail as outside.
std::string Curve2DResultProblem(const Curve2DResult& curve) {
    if (curve.x.size() != curve.y.size()) return "its x and y values are not as many";
    for (std::size_t k = 0; k < curve.polylineStarts.size(); ++k) {
        const std::int32_t s = curve.polylineStarts[k];
        // A start equal to the number of points is allowed and stands for a polyline without
        // points at the end. Equal neighbours pass the next test for the same reason.
        if (s < 0 || static_cast<std::size_t>(s) > curve.x.size()) return "a polyline starts outside its points";
        if (k > 0 && s < curve.polylineStarts[k - 1]) return "its polyline starts are not ascending";
    }
    return {};
}

// The caller chooses the field id, but the record's layout is the same under each id, so
// LoadPlaneCutResult can read all of them.
void SavePlaneCutResults(ProjectWriter& out, const TasksItem& task, std::uint16_t fieldId) {
    for (const auto& c : task.Results().planeCuts) {
        if (!c) continue;
        Nested(out, fieldId, [&] {
            out.WriteStringField(Id::CutName, c->name);
            out.WriteFloatArrayField(Id::CutPoints, c->points);
            out.WriteFloatArrayField(Id::CutValues, c->values);
            out.WriteFloatArrayField(Id::CutNormals, c->normals);
            out.WriteInt32ArrayField(Id::CutStarts, c->polylineStarts);
            out.WriteInt32ArrayField(Id::CutClosed, c->polylineClosed);
            // The three vectors are written with exactly three floats, the only length
            // ReadDirection accepts.
            out.WriteFloatArrayField(Id::CutDirH, std::span<const float>(c->dirH, 3));
            out.WriteFloatArrayField(Id::CutDirV, std::span<const float>(c->dirV, 3));
            out.WriteFloatArrayField(Id::CutOrigin, std::span<const float>(c->origin, 3));
        });
    }
}

// Appends one cut for each call, even when the record was damaged and the cut is partly or wholly
// at its defaults; PlaneCutProblem decides about it in AttachLoadedResults.
void LoadPlaneCutResult(ProjectReader& in, LoadedResults& loaded) {
    auto c = std::make_shared<Curve3DResult>();
    ReadNested(in, [&](const FieldHeader& h) {
        if (h.id == Id::CutName) return h.type == FieldType::String && (c->name = in.ReadFieldString(), true);
        if (!IsBlob(h)) return false;
        switch (h.id) {
            case Id::CutPoints: c->points = in.ReadFloatArray(); return true;
            case Id::CutValues: c->values = in.ReadFloatArray(); return true;
            case Id::CutNormals: c->normals = in.ReadFloatArray(); return true;
            case Id::CutStarts: c->polylineStarts = in.ReadInt32Array(); return true;
            case Id::CutClosed: c->polylineClosed = in.ReadInt32Array(); return true;
            // Answers true even when the vector had another length and was not taken, because the
            // blob has been consumed and must not be skipped a second time.
            case Id::CutDirH: ReadDirection(in, c->dirH); return true;
            case Id::CutDirV: ReadDirection(in, c->dirV); return true;
            case Id::CutOrigin: ReadDirection(in, c->origin); return true;
            default: return false;
        }
    });
    loaded.planeCuts.push_back(std::move(c));
}

// Expects one value for each pair of row and column: 3 rows and 2 columns need 6 values. Without
// rows or without columns only an empty value list passes.
std::string TableResultProblem(const TableResult& table) {
    if (table.values.size() != table.rowLabels.size() * table.columnLabels.size())
        return "its values are not one per row and column";
    return {};
}

// Writes fields into a record the caller has open and leaves its end field to the caller. Empty
// pointers in the lists are passed over, and the order within each list is kept, since loading
// appends in file order. The geometry pointers and task ids of the results are not written;
// AttachLoadedResults sets them again.
void SaveTaskResults(ProjectWriter& out, const TasksItem& task) {
    for (const auto& d : task.Results().deformations) {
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
    for (const auto& f : task.Results().fieldResults) {
        if (!f) continue;
        Nested(out, Id::Field, [&] {
            out.WriteStringField(Id::FieldName, f->name);
            SaveCaseList(out, Id::FieldCases, f->cases);
            out.WriteInt32ArrayField(Id::FieldElements, f->elementIndices);
            out.WriteInt32ArrayField(Id::FieldElementNodes, f->elementNodes);
            out.WriteInt32ArrayField(Id::FieldElementCounts, f->elementNodeCounts);
            out.WriteFloatArrayField(Id::FieldValues, f->values);
            // Left out when empty; the reader then keeps the empty list of a new FieldResult, so
            // the result comes back the same.
            if (!f->secondValues.empty()) out.WriteFloatArrayField(Id::FieldSecondValues, f->secondValues);
            // The point values hang on the offsets: without offsets neither pointValues nor
            // pointSecondValues is written, whatever they hold.
            if (!f->pointOffsets.empty()) {
                out.WriteInt32ArrayField(Id::FieldPointOffsets, f->pointOffsets);
                out.WriteFloatArrayField(Id::FieldPointValues, f->pointValues);
                if (!f->pointSecondValues.empty())
                    out.WriteFloatArrayField(Id::FieldPointSecondValues, f->pointSecondValues);
            }
        });
    }
    for (const auto& m : task.Results().meshResults) {
        if (!m) continue;
        Nested(out, Id::Mesh, [&] {
            out.WriteStringField(Id::MeshName, m->name);
            SaveCaseList(out, Id::MeshCases, m->cases);
            out.WriteInt32ArrayField(Id::MeshFaces, m->faceIndices);
            out.WriteInt32ArrayField(Id::MeshFaceVertices, m->faceVertexIndices);
            out.WriteInt32ArrayField(Id::MeshFaceCounts, m->faceVertexCounts);
            out.WriteFloatArrayField(Id::MeshPoints, m->points);
            out.WriteFloatArrayField(Id::MeshValues, m->values);
            // caseFaceOffsets alone decides whether the three offset arrays are written, so they
            // have to be filled together.
            if (!m->caseFaceOffsets.empty()) {
                out.WriteInt32ArrayField(Id::MeshCaseFaces, m->caseFaceOffsets);
                out.WriteInt32ArrayField(Id::MeshCaseFaceVertices, m->caseFaceVertexOffsets);
                out.WriteInt32ArrayField(Id::MeshCasePoints, m->casePointOffsets);
            }
        });
    }
    for (const auto& t : task.Results().tables) {
        if (!t) continue;
        Nested(out, Id::Table, [&] {
            out.WriteStringField(Id::TableTitle, t->title);
            out.WriteStringField(Id::TableCategory, t->categoryPath);
            out.WriteStringListField(Id::TableColumns, t->columnLabels);
            out.WriteStringListField(Id::TableRows, t->rowLabels);
            out.WriteDoubleArrayField(Id::TableValues, t->values);
        });
    }
    // The task id of a curve is not stored; the same holds for the bands below.
    for (const auto& c : task.Results().curves) {
        if (!c) continue;
        Nested(out, Id::Curve2D, [&] {
            out.WriteStringField(Id::CurveName, c->name);
            out.WriteStringField(Id::CurveXLabel, c->xLabel);
            out.WriteStringField(Id::CurveYLabel, c->yLabel);
            out.WriteDoubleArrayField(Id::CurveX, c->x);
            out.WriteDoubleArrayField(Id::CurveY, c->y);
            out.WriteInt32ArrayField(Id::CurveStarts, c->polylineStarts);
        });
    }
    for (const auto& b : task.Results().bands) {
        if (!b) continue;
        Nested(out, Id::Band, [&] {
            out.WriteStringField(Id::BandName, b->name);
            out.WriteFloatArrayField(Id::BandValues, b->values);
        });
    }
    // One geometry is stored per task: the first one found among the field results, or else among
    // the deformations. On load it is given to every field result and deformation, so all of them
    // have to be based on the same vertices.
    std::shared_ptr<ResultGeometry> geometry;
    for (const auto& f : task.Results().fieldResults)
        if (!geometry && f && f->geometry) geometry = f->geometry;
    for (const auto& d : task.Results().deformations)
        if (!geometry && d && d->geometry) geometry = d->geometry;
    if (geometry) {
        out.WriteFloatArrayField(Id::Geometry, geometry->vertexCoordinates);
        // Stored only along with a geometry, because the node numbers of its elements are vertex
        // indices into it.
        if (geometry->thickModel) SaveThickModel(out, *geometry->thickModel);
    }
    // The steady aerodynamic task keeps its cuts under its own id; a cut of
    // any other type is kept under the id every type reads.
    SavePlaneCutResults(out, task, task.typeCode == 3 ? kSteadyPlaneCutResultField : kPlaneCutResultField);
}

// Reads the value of one field and returns true, or returns false with the value untouched when
// the id is not known here or the field is not a blob; the caller then has to skip it or offer it
// to another reader. kSteadyPlaneCutResultField has no case of its own, so such a field must be
// passed to LoadPlaneCutResult directly.
bool LoadTaskResultField(ProjectReader& in, const FieldHeader& header, LoadedResults& loaded) {
    switch (header.id) {
        case Id::Deformation: {
            if (!IsBlob(header)) return false;
            auto d = std::make_shared<DeformationData>();
            ReadNested(in, [&](const FieldHeader& h) {
                switch (h.id) {
                    case Id::DefName: return h.type == FieldType::String && (d->name = in.ReadFieldString(), true);
                    // ReadCaseList opens its own frame within this record, so reading goes on with
                    // the deformation's next field however the case list ends.
                    case Id::DefCases: return IsBlob(h) && (d->cases = ReadCaseList(in), true);
                    case Id::DefVertices: return IsBlob(h) && (d->vertexIndices = in.ReadInt32Array(), true);
                    case Id::DefDisplacements: return IsBlob(h) && (d->displacements = in.ReadFloatArray(), true);
                    case Id::DefElementNodes: return IsBlob(h) && (d->elementNodes = in.ReadInt32Array(), true);
                    case Id::DefElementCounts:
                        return IsBlob(h) && (d->elementNodeCounts = in.ReadInt32Array(), true);
                    default: return false;
                }
            });
            // Added whatever the record held. A deformation cut short by damage is caught, if at
            // all, by the checks of AttachLoadedResults.
            loaded.deformations.push_back(std::move(d));
            return true;
        }
        case Id::Field: {
            if (!IsBlob(header)) return false;
            auto f = std::make_shared<FieldResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                if (h.id == Id::FieldName) return h.type == FieldType::String && (f->name = in.ReadFieldString(), true);
                // The name is the only string of this record and was handled above; from here on
                // one test covers all the other fields.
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
                    // Filled in place. A list whose inner counts do not fit its blob comes back
                    // empty, and TableResultProblem then refuses the table if it has values.
                    case Id::TableColumns: return IsBlob(h) && (in.ReadStringListValue(t->columnLabels), true);
                    case Id::TableRows: return IsBlob(h) && (in.ReadStringListValue(t->rowLabels), true);
                    case Id::TableValues: return IsBlob(h) && (t->values = in.ReadDoubleArray(), true);
                    default: return false;
                }
            });
            loaded.tables.push_back(std::move(t));
            return true;
        }
        case Id::Mesh: {
            if (!IsBlob(header)) return false;
            auto m = std::make_shared<MeshResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                if (h.id == Id::MeshName) return h.type == FieldType::String && (m->name = in.ReadFieldString(), true);
                if (!IsBlob(h)) return false;
                switch (h.id) {
                    case Id::MeshCases: m->cases = ReadCaseList(in); return true;
                    case Id::MeshFaces: m->faceIndices = in.ReadInt32Array(); return true;
                    case Id::MeshFaceVertices: m->faceVertexIndices = in.ReadInt32Array(); return true;
                    case Id::MeshFaceCounts: m->faceVertexCounts = in.ReadInt32Array(); return true;
                    case Id::MeshPoints: m->points = in.ReadFloatArray(); return true;
                    case Id::MeshValues: m->values = in.ReadFloatArray(); return true;
                    case Id::MeshCaseFaces: m->caseFaceOffsets = in.ReadInt32Array(); return true;
                    case Id::MeshCaseFaceVertices: m->caseFaceVertexOffsets = in.ReadInt32Array(); return true;
                    case Id::MeshCasePoints: m->casePointOffsets = in.ReadInt32Array(); return true;
                    default: return false;
                }
            });
            loaded.meshResults.push_back(std::move(m));
            return true;
        }
        case Id::Curve2D: {
            if (!IsBlob(header)) return false;
            auto c = std::make_shared<Curve2DResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                // Sorted by type first, so a known id with the wrong type falls through to false
                // and is skipped by the type it declares.
                if (h.type == FieldType::String) {
                    switch (h.id) {
                        case Id::CurveName: c->name = in.ReadFieldString(); return true;
                        case Id::CurveXLabel: c->xLabel = in.ReadFieldString(); return true;
                        case Id::CurveYLabel: c->yLabel = in.ReadFieldString(); return true;
                        default: return false;
                    }
                }
                if (!IsBlob(h)) return false;
                switch (h.id) {
                    case Id::CurveX: c->x = in.ReadDoubleArray(); return true;
                    case Id::CurveY: c->y = in.ReadDoubleArray(); return true;
                    case Id::CurveStarts: c->polylineStarts = in.ReadInt32Array(); return true;
                    default: return false;
                }
            });
            loaded.curves.push_back(std::move(c));
            return true;
        }
        case Id::Band: {
            if (!IsBlob(header)) return false;
            auto b = std::make_shared<BandResult>();
            ReadNested(in, [&](const FieldHeader& h) {
                if (h.id == Id::BandName) return h.type == FieldType::String && (b->name = in.ReadFieldString(), true);
                if (h.id == Id::BandValues) return IsBlob(h) && (b->values = in.ReadFloatArray(), true);
                return false;
            });
            loaded.bands.push_back(std::move(b));
            return true;
        }
        case kPlaneCutResultField:
            if (!IsBlob(header)) return false;
            LoadPlaneCutResult(in, loaded);
            return true;
        case Id::Geometry:
            if (!IsBlob(header)) return false;
            // Kept as plain floats, since whether they make whole points is judged later. A second
            // geometry field would replace the first, not extend it.
            loaded.geometry = in.ReadFloatArray();
            return true;
        case Id::Thick:
            if (!IsBlob(header)) return false;
            // Not checked against the geometry here, which may not have been read yet.
            loaded.thickModel = ReadThickModel(in);
            return true;
        default: return false;
    }
}

// Takes over the loaded results and appends them to what the task already holds. Each one is
// judged alone, so a bad result costs only itself. Returns true when at least one was added.
// message may be empty; results are then dropped without a word.
bool AttachLoadedResults(TasksItem& task, LoadedResults&& loaded, const LogLine& message) {
    // Only reports the loss; the continue after each call is what leaves the result out.
    const auto drop = [&](const std::string& kind, const std::string& name, const std::string& problem) {
        if (message)
            message("WARNING: Task '" + task.name + "': the stored " + kind + " '" + name +
                    "' was dropped: " + problem);
    };
    // Stays null when nothing usable was stored and the task has no prepared geometry either.
    std::shared_ptr<ResultGeometry> geometry;
    // Nine floats make three vertices; ten cannot be split into points, so the whole geometry is
    // refused.
    if (!loaded.geometry.empty() && loaded.geometry.size() % 3 == 0) {
        geometry = std::make_shared<ResultGeometry>();
        geometry->vertexCoordinates = std::move(loaded.geometry);
        // A stored thick model is looked at only with a usable stored geometry, never with the
        // rebuilt one below, since its node numbers belong to the vertices it was saved with.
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
    // Without a stored geometry, the one of the task's model prepared for
    // this load (when it was).
    const bool rebuilt = !geometry && loaded.geometry.empty() && task.preparedGeometry &&
                         !task.preparedGeometry->vertexCoordinates.empty();
    // The prepared geometry steps in only when the file held none at all. A stored one that was
    // refused leaves loaded.geometry filled, so rebuilt is false and the results stay without
    // geometry.
    if (rebuilt) geometry = task.preparedGeometry;
    // On a rebuilt geometry a result must stand on the nodes and elements the
    // model gives now (every run's results do); else the model has changed
    // since its run, and the result has no geometry of its own.
    const std::string changed = "there is no run geometry for it (the model has changed since its run)";
    bool any = false;
    for (auto& d : loaded.deformations) {
        // Set before DeformationProblem is called, so that check sees the deformation as it will
        // be used. The pointer may be null here.
        d->geometry = geometry;
        // When the record names no element corners, the task's faces are copied in, provided that
        // both lists exist. A deformation with only one of its two lists is left as it is and has
        // to pass the size test below.
        if (d->elementNodes.empty() && d->elementNodeCounts.empty() && task.faceCorners && task.faceCornerCounts) {
            d->elementNodes = *task.faceCorners;
            d->elementNodeCounts = *task.faceCornerCounts;
        }
        // (A vertex index outside the geometry moves nothing: the display
        // checks each one.)
        std::string problem = DeformationProblem(*d);
        // The comparison covers order as well as content, because the displacements belong to the
        // vertices by position.
        if (problem.empty() && rebuilt && d->vertexIndices != task.nodeVertices) problem = changed;
        // Each element takes four corner slots, triangles included: two elements need eight
        // entries.
        if (problem.empty() && d->elementNodes.size() != 4 * d->elementNodeCounts.size())
            problem = "its element corners are not four per element";
        if (!problem.empty()) {
            drop("deformation", d->name, problem);
            continue;
        }
        task.Results().deformations.push_back(std::move(d));
        any = true;
    }
    for (auto& f : loaded.fields) {
        f->geometry = geometry;
        // Unlike a deformation, a field result is refused here outright when there is no geometry,
        // and FieldResultProblem is then not called.
        std::string problem = geometry ? FieldResultProblem(*f) : "there is no run geometry for it";
        // On a rebuilt geometry the corners must equal either the faces or the panels of the task.
        // The test for empty panelCorners matters: without it a field with no corners would match
        // a task with no panels.
        if (problem.empty() && rebuilt && !(task.faceCorners && f->elementNodes == *task.faceCorners) &&
            !(!task.panelCorners.empty() && f->elementNodes == task.panelCorners))
            problem = changed;
        // elementIndices and elementNodeCounts run in parallel, one entry each per element.
        if (problem.empty() && f->elementIndices.size() != f->elementNodeCounts.size())
            problem = "its element indices are not one per element";
        if (!problem.empty()) {
            drop("field", f->name, problem);
            continue;
        }
        task.Results().fieldResults.push_back(std::move(f));
        any = true;
    }
    // Tables, mesh results, curves, bands and plane cuts get no geometry from here, so a changed
    // model does not cost the task any of them.
    for (auto& t : loaded.tables) {
        const std::string problem = TableResultProblem(*t);
        if (!problem.empty()) {
            drop("table", t->title, problem);
            continue;
        }
        task.Results().tables.push_back(std::move(t));
        any = true;
    }
    for (auto& m : loaded.meshResults) {
        const std::string problem = MeshResultProblem(*m);
        if (!problem.empty()) {
            drop("mesh result", m->name, problem);
            continue;
        }
        task.Results().meshResults.push_back(std::move(m));
        any = true;
    }
    for (auto& c : loaded.curves) {
        const std::string problem = Curve2DResultProblem(*c);
        if (!problem.empty()) {
            drop("curve", c->name, problem);
            continue;
        }
        // Set from the task being loaded, as the file holds no id for it.
        c->taskId = task.id;
        task.Results().curves.push_back(std::move(c));
        any = true;
    }
    // Bands have no check of their own: each one read is kept, and a single band is enough to make
    // the result true.
    for (auto& b : loaded.bands) {
        b->taskId = task.id;
        task.Results().bands.push_back(std::move(b));
        any = true;
    }
    for (auto& c : loaded.planeCuts) {
        const std::string problem = PlaneCutProblem(*c);
        if (!problem.empty()) {
            drop("plane cut", c->name, problem);
            continue;
        }
        task.Results().planeCuts.push_back(std::move(c));
        any = true;
    }
    // Called once, after all the lists are filled, and not at all when nothing was added.
    if (any) task.NameUnnamedResults();
    return any;
}
