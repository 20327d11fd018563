// Result records of the analysis tasks: made empty with the defaults below
// (always through std::make_shared), filled once by the worker thread of the
// run that produces them or by the project reader, and read-only afterwards.
// They are held by shared ownership: tasks, views and tree items each keep
// shared pointers, and a record lives as long as any holder.
//
// Vertex and element indices are positions in the mesh library's own lists,
// not project element IDs.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The cases of a deformation, field or mesh result.
struct ResultCaseList {
    enum Kind : std::int32_t { General = 0, TimeSteps = 1, Modes = 2, StaticCases = 3 };

    std::int32_t kind = General;
    std::vector<std::string> labels;  // one per case (static cases: the task's load case names)
    std::vector<double> values;       // one per case: time, frequency, eigenvalue
    std::string unit;                 // "s", "Hz", "eigenvalue" or empty
    std::int32_t bucklingModes = 0;   // 1 when kind-3 cases are buckling modes

    // Empty while nothing describes the cases yet: the task framework fills
    // only empty case lists.
    bool IsEmpty() const { return kind == General && labels.empty() && values.empty(); }
    // The case axis in words, as questions name it: "modes (10)", "time (5
    // frames)", "static load cases (3, animated)", "a single static case" ...
    std::string Describe() const;
};

// Elements of the thick display model of a run's structures.
struct ThickShellElement {
    std::int32_t elementIndex = -1;           // surface element index
    std::int32_t nodes[4] = {-1, -1, -1, -1};  // vertex indices; -1 where a triangle has none
    std::int32_t nodeCount = 0;               // 3 or 4
    float thickness = 0.0f;
};

struct ThickBeamElement {
    std::int32_t elementIndex = -1;  // line element index
    std::int32_t node1 = -1;         // its two vertex indices
    std::int32_t node2 = -1;
    std::int32_t sectionIndex = -1;  // into ThickModel::sections
    std::int32_t structureId = -1;   // the beam structure
    float orientation[3] = {0.0f, 0.0f, 0.0f};  // the beam structure's section Y direction
};

// The shell and beam elements of a run drawn with their thickness and section.
struct ThickModel {
    std::vector<ThickShellElement> shellElements;
    std::vector<ThickBeamElement> beamElements;
    // The cross-section outline (x, y pairs) of each beam property the beam
    // elements use, once per property, in order of first use.
    std::vector<std::vector<double>> sections;
};

// The mesh as it stood at a run; shared by all deformation and field results
// of that run.
struct ResultGeometry {
    std::vector<float> vertexCoordinates;  // x, y, z of every vertex
    std::shared_ptr<ThickModel> thickModel;  // empty when the run has none
};

struct DeformationData {
    std::string name;  // "Displacement", "Eigenvector", "Preload displacement" ...
    ResultCaseList cases;
    std::vector<std::int32_t> vertexIndices;  // mesh vertex of each result node
    // x, y, z of every node in every case: node i of case c starts at
    // (c * node count + i) * 3. A display moves a node only when its vertex
    // index lies in 0 .. vertex count - 1.
    std::vector<float> displacements;
    std::vector<std::int32_t> elementNodes;       // four vertex indices per element, -1 where a triangle has none
    std::vector<std::int32_t> elementNodeCounts;  // 3 or 4 per element
    std::shared_ptr<ResultGeometry> geometry;
};

// A scalar field on the structural elements. (FLT_MAX, -FLT_MAX) as the range
// means no range is known yet.
struct FieldResult {
    std::string name;  // "Von Mises Stress", "Stress 11" ...
    ResultCaseList cases;
    std::vector<std::int32_t> elementIndices;     // mesh element of each structural element
    std::vector<std::int32_t> elementNodes;       // four vertex indices per element
    std::vector<std::int32_t> elementNodeCounts;  // 3 or 4 per element
    std::vector<float> values;        // four per element (one per node) per case, case after case
    std::vector<float> secondValues;  // laid out like values; empty when the result has none
    float valueMin = FLT_MAX;
    float valueMax = -FLT_MAX;
    std::shared_ptr<ResultGeometry> geometry;
    // For results at further points of each element: element count + 1 entries,
    // each element's first point; the last entry is the point count per case.
    std::vector<std::int32_t> pointOffsets;
    std::vector<float> pointValues;        // one per point per case, case after case
    std::vector<float> pointSecondValues;  // laid out like pointValues
};

// A scalar field on a mesh of its own (the wake of the panel method).
struct MeshResult {
    std::string name;  // "Wake Strength", "Wake Scaling" ...
    ResultCaseList cases;
    std::vector<std::int32_t> faceIndices;        // index of each face within its case
    std::vector<std::int32_t> faceVertexIndices;  // point indices of all faces, face after face
    std::vector<std::int32_t> faceVertexCounts;   // points of each face
    std::vector<float> points;                    // x, y, z of every point
    std::vector<float> values;                    // per face point: the face's value repeated
    float valueMin = FLT_MAX;
    float valueMax = -FLT_MAX;
    // For a mesh that changes from case to case: 0, then after each case the
    // number of faces (face vertex entries, points) so far. Empty when every
    // case uses the same mesh.
    std::vector<std::int32_t> caseFaceOffsets;
    std::vector<std::int32_t> caseFaceVertexOffsets;
    std::vector<std::int32_t> casePointOffsets;
};

struct TableResult {
    std::string title;         // "Modal Spectrum Table", "Stress Extremes" ...
    std::string categoryPath;  // levels separated by '/', e.g. "Structural/Stress"
    std::vector<std::string> columnLabels;
    std::vector<std::string> rowLabels;
    std::vector<double> values;  // row by row: cell (r, c) at r * column count + c
};

// Cell (row, column) of a table; a cell outside the table or beyond the stored
// values reads as 0.
double TableCell(const TableResult& table, std::size_t row, std::size_t column);

struct Curve2DResult {
    std::string name;
    std::string xLabel;  // "Span" ...
    std::string yLabel;  // "Force / Length" ...
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::int32_t> polylineStarts;  // first point of each polyline; a single curve holds {0}
    std::int32_t taskId = -1;
};

// A curve in space: a plane cut of the panel model.
struct Curve3DResult {
    std::string name;
    std::vector<float> points;   // x, y, z per point
    std::vector<float> values;   // the cut field at every point
    std::vector<float> normals;  // x, y, z per point: unit direction in the cut plane, across the curve
    std::vector<std::int32_t> polylineStarts;
    std::vector<std::int32_t> polylineClosed;  // nonzero when the polyline closes on its first point
    float dirH[3] = {1.0f, 0.0f, 0.0f};
    float dirV[3] = {0.0f, 0.0f, 1.0f};
    float origin[3] = {0.0f, 0.0f, 0.0f};
};

// A list of values plotted as a spectrum.
struct BandResult {
    std::string name;  // "Eigenfrequencies Spectrum" ...
    std::vector<float> values;  // one per mode
    std::int32_t taskId = -1;
};
