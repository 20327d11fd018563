// Result extraction of the structural runs: the displacements of the solver
// nodes as a deformation, its magnitude and the element von Mises stress on
// the display faces of the last transfer, and the case labels of a run.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "document/ProjectData.h"
#include "tasks/TasksItem.h"

namespace {

// Reads solver values into flat arrays and hangs them on runResults. Deformations are ordered by
// case, node and component; fields by case, face and four corner slots. The Make and Add methods
// must run before SetResultCases, which labels what is already stored, while NameUnnamedResults
// completes results that lack a name or a case kind. RefreshThickModel is separate and only renews
// the prepared geometry's thicknesses and sections. WidenRange extends the range a field already
// has and never narrows it, so a field without values keeps its range.
void WidenRange(FieldResult& field) {
    for (float v : field.values) {
        field.valueMin = std::min(field.valueMin, v);
        field.valueMax = std::max(field.valueMax, v);
    }
}

}  // namespace

// Stores the deformation in runResults and also returns it, so that the caller can pass it to
// MakeMagnitudeField. Node i of the solver belongs to vertex nodeVertices[i]; both arrays must
// keep that order.
std::shared_ptr<DeformationData> TasksItem::MakeDisplacementField(ZELTO::ZELTO_ANALYSIS_TYPE type, int cases,
                                                                  const std::string& title) {
    auto deformation = std::make_shared<DeformationData>();
    deformation->name = title;
    deformation->vertexIndices = nodeVertices;
    const std::size_t nodes = nodeVertices.size();
    deformation->displacements.assign(nodes * 3 * static_cast<std::size_t>(std::max(cases, 0)), 0.0f);
    for (int c = 0; c < cases; ++c)
        for (std::size_t i = 0; i < nodes; ++i)
            for (int k = 0; k < 3; ++k) {
                float value = 0.0f;
                // A value the solver cannot give counts as 0, whatever the failed call left in the
                // variable.
                if (feSolver->getDisplacementValue(static_cast<int>(i), k, c, &value, type) != 0) value = 0.0f;
                // With 10 nodes, component 1 of node 2 in case 1 lies at (10 + 2) * 3 + 1 = 37.
                deformation->displacements[(c * nodes + i) * 3 + k] = value;
            }
    runResults.deformations.push_back(deformation);
    return deformation;
}

// Works from the stored deformation alone and does not ask the solver again.
std::shared_ptr<FieldResult> TasksItem::MakeMagnitudeField(const DeformationData& deformation, const std::string& title) {
    auto field = std::make_shared<FieldResult>();
    field->name = title;
    // Without display faces the caller gets a named but empty field, which is not added to
    // runResults.
    if (!faceCorners || !faceCornerCounts || !faceElements) return field;
    field->elementNodes = *faceCorners;
    field->elementNodeCounts = *faceCornerCounts;
    const std::size_t faces = faceCornerCounts->size();
    const std::size_t nodes = deformation.vertexIndices.size();
    // The case count follows from the array length: 30 numbers for 5 nodes are 2 cases. The test
    // for zero nodes avoids a division by zero.
    const std::size_t cases = nodes ? deformation.displacements.size() / (nodes * 3) : 0;
    // The deformation is ordered by node but the faces name vertices; this map leads from a vertex
    // to its place in the deformation.
    std::unordered_map<int, std::size_t> nodeOf;
    for (std::size_t i = 0; i < nodes; ++i) nodeOf[deformation.vertexIndices[i]] = i;
    field->values.assign(faces * 4 * cases, 0.0f);
    for (std::size_t c = 0; c < cases; ++c)
        for (std::size_t f = 0; f < faces; ++f)
            for (int k = 0; k < 4; ++k) {
                const auto it = nodeOf.find((*faceCorners)[f * 4 + k]);
                // A corner without a node, such as the unused fourth slot of a triangle, keeps the
                // 0 from assign.
                if (it == nodeOf.end()) continue;
                const float* u = &deformation.displacements[(c * nodes + it->second) * 3];
                field->values[(c * faces + f) * 4 + k] = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            }
    field->elementIndices = *faceElements;
    // Has to follow the loop, because the range is taken from the finished values. The zeros of
    // skipped corners count too.
    WidenRange(*field);
    runResults.fieldResults.push_back(field);
    return field;
}

void TasksItem::SetResultCases(std::int32_t kind, const std::vector<double>& values, const std::string& unit,
                               std::int32_t modeShapes) {
    FillResultCases(runResults, kind, values, unit, modeShapes);
}

// Static, in effect, on the given result set: it fills only case lists that are still empty, so
// labels set earlier by a run survive a later call.
void TasksItem::FillResultCases(TaskResultSet& results, std::int32_t kind, const std::vector<double>& values,
                                const std::string& unit, std::int32_t modeShapes) {
    auto fill = [&](ResultCaseList& cases) {
        if (!cases.IsEmpty()) return;
        cases.kind = kind;
        cases.labels = results.resultCaseNames;
        // Values are taken only when there is one per case name; otherwise the list has labels
        // without values rather than wrongly paired ones.
        if (values.size() == results.resultCaseNames.size()) cases.values = values;
        cases.unit = unit;
        cases.bucklingModes = modeShapes;
    };
    for (const auto& d : results.deformations)
        if (d) fill(d->cases);
    for (const auto& f : results.fieldResults)
        if (f) fill(f->cases);
    for (const auto& m : results.meshResults)
        if (m) fill(m->cases);
}

// Asks the solver for the mode count itself. With no modes or no nodes the deformation is still
// stored, but without displacements.
std::shared_ptr<DeformationData> TasksItem::MakeEigenvectorField(ZELTO::ZELTO_ANALYSIS_TYPE type,
                                                                 const std::string& title) {
    auto deformation = std::make_shared<DeformationData>();
    deformation->name = title;
    deformation->vertexIndices = nodeVertices;
    int modes = 0;
    if (feSolver->getNumModes(&modes, type) != 0) modes = 0;
    const std::size_t nodes = nodeVertices.size();
    if (nodes > 0 && modes > 0) {
        deformation->displacements.assign(nodes * 3 * static_cast<std::size_t>(modes), 0.0f);
        for (int m = 0; m < modes; ++m)
            for (std::size_t i = 0; i < nodes; ++i)
                for (int k = 0; k < 3; ++k) {
                    float value = 0.0f;
                    if (feSolver->getEigenvectorValue(static_cast<int>(i), k, m, &value, type) != 0) value = 0.0f;
                    deformation->displacements[(m * nodes + i) * 3 + k] = value;
                }
    }
    runResults.deformations.push_back(deformation);
    return deformation;
}

// Reads the components from the solver through vertexNodeMap, not from the stored deformation, so
// it does not depend on MakeEigenvectorField having run.
std::shared_ptr<FieldResult> TasksItem::AddEigenvectorMagnitudes(ZELTO::ZELTO_ANALYSIS_TYPE type) {
    auto field = std::make_shared<FieldResult>();
    field->name = "Eigenvector Magnitudes";
    if (!faceCorners || !faceCornerCounts || !faceElements) return field;
    int modes = 0;
    if (feSolver->getNumModes(&modes, type) != 0) modes = 0;
    field->elementNodes = *faceCorners;
    field->elementNodeCounts = *faceCornerCounts;
    field->elementIndices = *faceElements;
    const std::size_t faces = faceCornerCounts->size();
    field->values.assign(faces * 4 * static_cast<std::size_t>(std::max(modes, 0)), 0.0f);
    for (int m = 0; m < modes; ++m)
        for (std::size_t f = 0; f < faces; ++f)
            for (int k = 0; k < 4; ++k) {
                const auto node = vertexNodeMap.find((*faceCorners)[f * 4 + k]);
                if (node == vertexNodeMap.end()) continue;
                float u[3] = {0, 0, 0};
                for (int d = 0; d < 3; ++d)
                    if (feSolver->getEigenvectorValue(node->second, d, m, &u[d], type) != 0) u[d] = 0.0f;
                // Each face has four slots per mode: with 100 faces, corner 2 of face 3 in mode 1
                // lies at (100 + 3) * 4 + 2 = 414.
                field->values[(m * faces + f) * 4 + k] = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            }
    WidenRange(*field);
    runResults.fieldResults.push_back(field);
    return field;
}

// Names come first because the branch for type code 2 recognises mode shapes by the name
// "Eigenvector". Then kinds are set by type code, and lists still empty are filled last.
void TasksItem::NameUnnamedResults() {
    TaskResultSet& results = Results();
    const bool eigen = typeCode == 0 || typeCode == 2;
    for (const auto& d : results.deformations)
        if (d && d->name.empty()) d->name = eigen ? "Eigenvector" : "Displacement";
    // Changes only a list whose kind is still 0, so a kind that was set before stays, together
    // with its flag.
    auto setKind = [](ResultCaseList& cases, std::int32_t kind, std::int32_t flag) {
        if (cases.kind != 0) return;
        cases.kind = kind;
        cases.bucklingModes = flag;
    };
    if (typeCode == 1) {
        for (const auto& d : results.deformations)
            if (d) setKind(d->cases, ResultCaseList::StaticCases, 0);
        for (const auto& f : results.fieldResults)
            if (f) setKind(f->cases, ResultCaseList::StaticCases, 0);
    } else if (typeCode == 4) {
        for (const auto& d : results.deformations)
            if (d) setKind(d->cases, ResultCaseList::StaticCases, 0);
        // For this type code only the two structural fields are marked as static cases; other
        // fields keep their kind here.
        for (const auto& f : results.fieldResults)
            if (f && (f->name == "Displacement Magnitude" || f->name == "Von Mises Stress"))
                setKind(f->cases, ResultCaseList::StaticCases, 0);
    } else if (typeCode == 2) {
        for (const auto& d : results.deformations)
            if (d) setKind(d->cases, ResultCaseList::StaticCases, d->name == "Eigenvector" ? 1 : 0);
        // Of these three fields only the eigenvector magnitudes get the mode shape flag; the
        // preload fields get 0.
        for (const auto& f : results.fieldResults)
            if (f && (f->name == "Preload Displacement Magnitude" || f->name == "Preload Von Mises Stress" ||
                      f->name == "Eigenvector Magnitudes"))
                setKind(f->cases, ResultCaseList::StaticCases, f->name == "Eigenvector Magnitudes" ? 1 : 0);
    }
    const std::int32_t kind = typeCode == 0 || typeCode == 2 ? ResultCaseList::Modes
                              : typeCode == 1             ? ResultCaseList::StaticCases
                                                          : ResultCaseList::General;
    // No values are passed, so a list that receives case names here gets labels and a unit but no
    // number per case.
    FillResultCases(results, kind, {}, typeCode == 0 ? "Hz" : typeCode == 2 ? "eigenvalue" : "", 0);
}

// Brings thicknesses and beam outlines up to date with the project without a new transfer. It
// works on a copy and swaps the pointer at the end, so results that still hold the old geometry
// keep the shape they were made with.
void TasksItem::RefreshThickModel(const ProjectData& project) {
    if (!preparedGeometry || !preparedGeometry->thickModel) return;
    const ThickModel& old = *preparedGeometry->thickModel;
    // Element i takes its property from entry i of the id lists, so differing lengths mean the two
    // do not belong together and nothing is changed.
    if (old.shellElements.size() != shellPropertyIds.size() || old.beamElements.size() != beamPropertyIds.size())
        return;
    auto copy = std::make_shared<ThickModel>(old);
    for (std::size_t i = 0; i < copy->shellElements.size(); ++i) {
        const ShellPropertyDef* p = FindById(project.shellProperties, shellPropertyIds[i]);
        // A shell whose property has been deleted gets thickness 0.
        copy->shellElements[i].thickness = p ? static_cast<float>(p->thickness) : 0.0f;
    }
    copy->sections.clear();
    // One section is made per beam property id, in order of first use: ids 7, 7, 3 give two
    // sections and the indices 0, 0, 1.
    std::unordered_map<int, int> sectionOf;
    for (std::size_t i = 0; i < copy->beamElements.size(); ++i) {
        auto it = sectionOf.find(beamPropertyIds[i]);
        if (it == sectionOf.end()) {
            const BeamPropertyDef* p = FindById(project.beamProperties, beamPropertyIds[i]);
            // The size is read before the outline is pushed, so it is exactly the index that
            // outline will get. A missing property still takes a place, with an empty outline.
            it = sectionOf.emplace(beamPropertyIds[i], static_cast<int>(copy->sections.size())).first;
            copy->sections.push_back(p ? p->outline : std::vector<double>{});
        }
        copy->beamElements[i].sectionIndex = it->second;
    }
    bool same = copy->sections == old.sections;
    for (std::size_t i = 0; same && i < copy->shellElements.size(); ++i)
        same = copy->shellElements[i].thickness == old.shellElements[i].thickness;
    // When nothing differs the old pointer stays, so an edit without effect on the shape does not
    // create a new geometry.
    if (same) return;
    auto geometry = std::make_shared<ResultGeometry>();
    geometry->vertexCoordinates = preparedGeometry->vertexCoordinates;
    geometry->thickModel = copy;
    preparedGeometry = geometry;
}
