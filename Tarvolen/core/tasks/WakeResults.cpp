// The wake of a steady panel-method solution as mesh results of the task:
// the wake nodes and panels that the solver shed, coloured by each panel's
// scaling of the trailing-edge strength ("Wake Scaling") and by its doublet
// strength ("Wake Strength"), one value per panel repeated on its corners.
//
// With several flow cases the strength result holds one copy of the wake per
// case, one after the other, with the offsets that tell the cases apart; the
// scaling does not depend on the flow case and is given once.
#include <algorithm>
#include <cfloat>

#include "tasks/AerodynamicTask.h"

namespace {

// The wake panels that can be drawn: their corner counts and node indices.
struct WakePanels {
    std::vector<int> panels;                  // solver wake panel index
    std::vector<std::int32_t> counts;         // 3 or 4
    std::vector<std::int32_t> corners;        // node indices, panel after panel
};

WakePanels ReadWakePanels(VORAN::IVoran& v, int panelCount, int nodeCount) {
    WakePanels w;
    for (int p = 0; p < panelCount; ++p) {
        int count = 0, nodes[4] = {-1, -1, -1, -1}, trailingEdge[2] = {-1, -1};
        if (v.getWakePanelInfo(p, &count, nodes, trailingEdge) != 0 || count < 3 || count > 4) continue;
        if (std::any_of(nodes, nodes + count, [&](int n) { return n < 0 || n >= nodeCount; })) continue;
        w.panels.push_back(p);
        w.counts.push_back(count);
        w.corners.insert(w.corners.end(), nodes, nodes + count);
    }
    return w;
}

}  // namespace

void AerodynamicTask::AddWakeResults(int cases) {
    const bool scaling = requestWakeScaling.load(), strength = requestWakeStrength.load();
    if (!panelSolver || cases <= 0 || (!scaling && !strength)) return;
    VORAN::IVoran& v = *panelSolver;
    const int nodeCount = v.getNumWakeNodes(), panelCount = v.getNumWakePanels();
    const float* nodes = v.getWakeNodes();
    if (nodeCount <= 0 || panelCount <= 0 || !nodes) return;
    const WakePanels wake = ReadWakePanels(v, panelCount, nodeCount);
    if (wake.panels.empty()) return;
    const std::size_t faces = wake.panels.size();

    // One copy of the wake per case; value(case, panel) gives false when the
    // solver has no value, and the whole result is dropped.
    auto make = [&](const char* name, int copies, auto&& value) -> std::shared_ptr<MeshResult> {
        auto r = std::make_shared<MeshResult>();
        r->name = name;
        r->valueMin = FLT_MAX;
        r->valueMax = -FLT_MAX;
        for (int c = 0; c < copies; ++c) {
            if (copies > 1) {
                r->caseFaceOffsets.push_back(static_cast<std::int32_t>(r->faceVertexCounts.size()));
                r->caseFaceVertexOffsets.push_back(static_cast<std::int32_t>(r->faceVertexIndices.size()));
                r->casePointOffsets.push_back(static_cast<std::int32_t>(r->points.size() / 3));
            }
            const auto shift = static_cast<std::int32_t>(r->points.size() / 3);
            r->points.insert(r->points.end(), nodes, nodes + 3 * static_cast<std::size_t>(nodeCount));
            std::size_t corner = 0;
            for (std::size_t f = 0; f < faces; ++f) {
                float x = 0.0f;
                if (!value(c, wake.panels[f], x)) return nullptr;
                r->faceIndices.push_back(static_cast<std::int32_t>(f));
                r->faceVertexCounts.push_back(wake.counts[f]);
                for (int k = 0; k < wake.counts[f]; ++k, ++corner) {
                    r->faceVertexIndices.push_back(wake.corners[corner] + shift);
                    r->values.push_back(x);
                }
                r->valueMin = std::min(r->valueMin, x);
                r->valueMax = std::max(r->valueMax, x);
            }
        }
        if (copies > 1) {
            r->caseFaceOffsets.push_back(static_cast<std::int32_t>(r->faceVertexCounts.size()));
            r->caseFaceVertexOffsets.push_back(static_cast<std::int32_t>(r->faceVertexIndices.size()));
            r->casePointOffsets.push_back(static_cast<std::int32_t>(r->points.size() / 3));
        }
        return r;
    };
    if (scaling)
        if (auto r = make("Wake Scaling", 1, [&](int, int p, float& x) { return v.getWakePanelScaling(p, &x) == 0; }))
            runResults.meshResults.push_back(std::move(r));
    if (strength)
        if (auto r = make("Wake Strength", cases,
                          [&](int c, int p, float& x) { return v.getWakePanelStrength(p, c, &x) == 0; }))
            runResults.meshResults.push_back(std::move(r));
}
