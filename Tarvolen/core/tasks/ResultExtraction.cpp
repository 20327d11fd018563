// Result extraction of the structural runs: the displacements of the solver
// nodes as a deformation, its magnitude and the element von Mises stress on
// the display faces of the last transfer, and the case labels of a run.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tasks/TasksItem.h"

namespace {

void WidenRange(FieldResult& field) {
    for (float v : field.values) {
        field.valueMin = std::min(field.valueMin, v);
        field.valueMax = std::max(field.valueMax, v);
    }
}

}  // namespace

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
                if (feSolver->getDisplacementValue(static_cast<int>(i), k, c, &value, type) != 0) value = 0.0f;
                deformation->displacements[(c * nodes + i) * 3 + k] = value;
            }
    deformations.push_back(deformation);
    return deformation;
}

std::shared_ptr<FieldResult> TasksItem::MakeMagnitudeField(const DeformationData& deformation, const std::string& title) {
    auto field = std::make_shared<FieldResult>();
    field->name = title;
    if (!faceCorners || !faceCornerCounts || !faceElements) return field;
    field->elementNodes = *faceCorners;
    field->elementNodeCounts = *faceCornerCounts;
    const std::size_t faces = faceCornerCounts->size();
    const std::size_t nodes = deformation.vertexIndices.size();
    const std::size_t cases = nodes ? deformation.displacements.size() / (nodes * 3) : 0;
    std::unordered_map<int, std::size_t> nodeOf;
    for (std::size_t i = 0; i < nodes; ++i) nodeOf[deformation.vertexIndices[i]] = i;
    field->values.assign(faces * 4 * cases, 0.0f);
    for (std::size_t c = 0; c < cases; ++c)
        for (std::size_t f = 0; f < faces; ++f)
            for (int k = 0; k < 4; ++k) {
                const auto it = nodeOf.find((*faceCorners)[f * 4 + k]);
                if (it == nodeOf.end()) continue;
                const float* u = &deformation.displacements[(c * nodes + it->second) * 3];
                field->values[(c * faces + f) * 4 + k] = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            }
    field->elementIndices = *faceElements;
    WidenRange(*field);
    fieldResults.push_back(field);
    return field;
}

std::shared_ptr<FieldResult> TasksItem::MakeVonMisesField(ZELTO::ZELTO_ANALYSIS_TYPE type, int cases,
                                                          const std::string& title) {
    auto field = std::make_shared<FieldResult>();
    field->name = title;
    if (!faceCorners || !faceCornerCounts || !faceElements) return field;
    field->elementNodes = *faceCorners;
    field->elementNodeCounts = *faceCornerCounts;
    field->elementIndices = *faceElements;
    const std::size_t faces = faceCornerCounts->size();
    field->values.assign(faces * 4 * static_cast<std::size_t>(std::max(cases, 0)), 0.0f);
    for (int c = 0; c < cases; ++c)
        for (std::size_t f = 0; f < faces; ++f) {
            float value = 0.0f;
            if (feSolver->getVonMisesStress((*faceElements)[f], c, &value, type) != 0) value = 0.0f;
            for (int k = 0; k < (*faceCornerCounts)[f]; ++k) field->values[(c * faces + f) * 4 + k] = value;
        }
    WidenRange(*field);
    fieldResults.push_back(field);
    return field;
}

void TasksItem::SetResultCases(std::int32_t kind, const std::vector<double>& values, const std::string& unit) {
    auto fill = [&](ResultCaseList& cases) {
        if (!cases.IsEmpty()) return;
        cases.kind = kind;
        cases.labels = resultCaseNames;
        cases.values = values;
        cases.unit = unit;
    };
    for (const auto& d : deformations)
        if (d) fill(d->cases);
    for (const auto& f : fieldResults)
        if (f) fill(f->cases);
}
