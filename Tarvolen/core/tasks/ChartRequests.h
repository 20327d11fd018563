// The chart requests of the aerodynamic steady-state task: force distribution
// curves (force per unit length along a span direction) and plane cuts (the
// curves where a plane cuts the panel model, with a field along them); their
// names, and their computation from a solved IVoran.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Results.h"
#include "outside/voran_core.h"

struct ForceDistributionRequest {
    std::string name;
    float spanDirection[3] = {0.0f, 1.0f, 0.0f};
    float forceDirection[3] = {0.0f, 0.0f, 1.0f};
    int points = 50;
    std::vector<int> boundaryIds;  // empty: every panel
};

struct PlaneCutRequest {
    std::string name;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float dirH[3] = {1.0f, 0.0f, 0.0f};
    float dirV[3] = {0.0f, 0.0f, 1.0f};
    int field = 7;  // a FIELD_RESULTS_TYPE: the pressure coefficient
    std::vector<int> boundaryIds;
};

// The name made unique within the list ("<name> 2", "<name> 3", ...), the
// entry at index skip (or none for -1) left out of the comparison.
std::string UniqueRequestName(const std::vector<ForceDistributionRequest>& list, const std::string& name, int skip);
std::string UniqueRequestName(const std::vector<PlaneCutRequest>& list, const std::string& name, int skip);
// "Cut 12" -> ("Cut", 12); a name without a trailing " <digits>" -> (name, 1).
std::pair<std::string, int> SplitTrailingNumber(const std::string& name);

// The points of a force distribution curve: from 2 up to this many.
constexpr int kMaxDistributionPoints = 100000;

// The curve of one request from a solved panel model (case 0); null, with a
// warning line saying why, when the point count is outside 2 .. kMaxDistributionPoints
// or the solver cannot give the curve.
std::shared_ptr<Curve2DResult> ComputeForceDistribution(VORAN::IVoran& solver, const ForceDistributionRequest& request,
                                                        int taskId, std::string& warning);
// The plane cut of one request, or null when the plane cuts nothing; line
// receives the summary line of the cut.
std::shared_ptr<Curve3DResult> ComputePlaneCut(VORAN::IVoran& solver, const PlaneCutRequest& request,
                                               std::string& line);
// One unit normal per point, in the cut plane and across each curve, turned
// away from the curve's centroid.
void ComputePlaneCutNormals(Curve3DResult& cut);

// ---- Editing the request lists (the panel's editors) ----------------------------
// Appends a request with the defaults named "Curve <n>" / "Plane Cut <n>"
// (made unique); returns its index.
int AddForceDistribution(std::vector<ForceDistributionRequest>& list);
int AddPlaneCut(std::vector<PlaneCutRequest>& list);
// Appends a copy of plane cut `index` named after the largest trailing number
// among the cuts of the same base name plus 1; returns its index, or -1.
int ClonePlaneCut(std::vector<PlaneCutRequest>& list, int index);
// Erases entry `index`; returns the entry to select then (-1: none).
template <class Request>
int RemoveRequest(std::vector<Request>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return -1;
    list.erase(list.begin() + index);
    if (list.empty()) return -1;
    return index < static_cast<int>(list.size()) ? index : index - 1;
}
// A coordinate typed in a field: taken when the whole text is a number, else
// the value stays. True when the value is now different (a value that is not
// a number always counts as different).
bool ApplyCoordinateText(const std::string& text, float& value);
