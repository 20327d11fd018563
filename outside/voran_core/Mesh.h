// The panel model prepared for a solution: welded nodes, flat panels in the
// physical and in the solution space, topology (parts, open sheets, trailing
// edges), the steady wake and the surface-gradient operators.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Influence.h"

namespace voran {

struct PanelRecord {
    int numNodes = 0;
    int nodes[4] = {-1, -1, -1, -1};
    int component = 0;       // the caller's component ID
    int componentIndex = 0;  // index in the order of first appearance
};

struct WakeStrip;

struct PrepareOptions {
    double stretchX = 1.0;       // solution space x = physical x * stretchX (1/beta)
    bool allNeumann = false;     // doublet-only panels with the flow tangency condition
    double collocationDepth = 0.0;
    double neighborAngle = 1.0;  // radians
    bool curvature = false;
    bool wake = false;
    Vec3 wakeDirection{1.0, 0.0, 0.0};  // physical, unit
    double wakeAngle = 0.5;
    double wakeLength = 0.0;     // 0: automatic
    int wakeRows = 1;
    int propagation = 0;
    double propagationAngle = 0.5;
    double minScaling = 1.0;
    // A model prepared before whose topology is kept (the transient analysis
    // with moving geometry): its node welding and trailing edges are used
    // instead of being found again from the new positions.
    const std::vector<int>* weld = nullptr;
    const std::vector<WakeStrip>* trailingEdges = nullptr;
    // With a kept topology: the panels that were valid then (a panel left out
    // for its lack of area stays out when its nodes move: rounding would
    // otherwise make a sliver of it, and a singular system).
    const std::vector<unsigned char>* validBefore = nullptr;
};

// One trailing-edge segment and the strip of wake panels it sheds.
struct WakeStrip {
    int node[2] = {-1, -1};     // welded body nodes of the trailing edge
    int column[2] = {-1, -1};   // wake node columns of those nodes
    int panel[2] = {-1, -1};    // trailing-edge panels: on the positive, then the negative side
    double sign[2] = {0.0, 0.0};  // the wake strength is sum sign[k] * mu[panel[k]]
    Vec3 normal;                // physical normal of the strip
};

struct PreparedMesh {
    int numPanels = 0;
    std::vector<PanelGeom> phys;   // physical flat panels
    std::vector<PanelGeom> solve;  // flat panels in the solution space
    std::vector<unsigned char> valid;    // 0: degenerate panel (no area), left out
    std::vector<unsigned char> neumann;  // 1: flow tangency row and doublet only
    std::vector<unsigned char> source;   // 1: carries a source (closed body, source/doublet)
    std::vector<unsigned char> sheet;    // 1: panel of an open surface
    std::vector<int> part;               // connected part of each valid panel, -1 otherwise
    std::vector<unsigned char> partClosed;
    std::vector<int> partSize;
    std::vector<Vec3> collocation;       // solution space
    std::vector<std::array<int, 4>> welded;  // welded corner nodes (-1 beyond numCorners)
    std::vector<int> numCorners;
    std::vector<Vec3> weldedPosition;    // physical position of every node (by index; used ones welded)
    std::vector<int> representative;     // welded node of every node
    // Surface gradient in the solution space: grad mu_i = sum_k coef_k (mu_j(k) - mu_i).
    std::vector<int> gradStart;
    std::vector<int> gradIndex;
    std::vector<Vec3> gradCoef;
    // The entries standing for a sheet's trailing edge (j(k) = i): the edge's
    // midpoint less the centroid, in the panel's plane (solution space).
    std::vector<std::pair<int, Vec3>> trailingGhosts;
    // Wake
    std::vector<WakeStrip> strips;
    Vec3 wakeDirection{1.0, 0.0, 0.0};  // physical, unit: the steady wake leaves the trailing edges along it
    int wakeRows = 0;
    double wakeLength = 0.0;
    std::vector<double> rowScaling;      // per row
    bool uniformScaling = true;
    std::vector<Vec3> wakeNodes;         // physical, column by column, rows + 1 nodes each
    std::vector<PanelGeom> wakeInfluence;  // solution space: per strip 1 panel (uniform) or rows panels
    int wakePanelsPerStrip = 0;
    // Diagnostics
    int numDegenerate = 0;
    int numInconsistent = 0;
    int numWakeCrossings = 0;
    int firstWakeCrossingPanel = -1;
    double modelSize = 0.0;
};

// 0 when every panel's nodes lie within the node table; else
// ERR_PANEL_NODE_DOES_NOT_EXIST with the first panel and node that do not, in
// `detail`. Nodes can be replaced by a smaller table after the panels were
// added, so everything that walks the panels' nodes checks first.
int checkPanelNodes(const std::vector<std::array<float, 3>>& nodes, const std::vector<PanelRecord>& panels,
                    std::string& detail);

// Prepares the mesh. Returns 0 or an error code (17 for edges shared by more
// than two panels, with `detail` naming the first of them).
int prepareMesh(const std::vector<std::array<float, 3>>& nodes, const std::vector<PanelRecord>& panels,
                const PrepareOptions& options, PreparedMesh& mesh, std::string& detail);

}  // namespace voran
