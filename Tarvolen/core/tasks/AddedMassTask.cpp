/*
 * Runs the panel solver's added-mass analysis once and turns its output into two panel pressure
 * fields, the matrix tables and a summary table. Run clears the old results, checks and sends the
 * settings, solves, and collects the output in runResults, to which the two Add methods append.
 * PublishResults then hands the collection over and completion is called last. A refused setting,
 * a stop or a failed solve returns earlier, so neither of these two calls happens.
 */
#include "tasks/AddedMassTask.h"

#include <algorithm>
#include <cfloat>

#include "tasks/TaskModel.h"

namespace {

const std::vector<std::string>& MotionNames() {
    static const std::vector<std::string> names = {"u", "v", "w", "p", "q", "r"};
    return names;
}

}  // namespace

TasksItemAam::TasksItemAam(std::string taskName, std::int32_t taskId) : TasksItem(std::move(taskName), 6, taskId) {
    CreatePanelSolver();
    singularityType = static_cast<int>(VORAN::SingularityTypes::SOURCE_DIPOLE);
}

std::shared_ptr<TasksItem> MakeAddedMassTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAam>(std::move(name), id);
}

void TasksItemAam::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    VORAN::IVoran& v = *panelSolver;
    v.setCallback(&Callback(), false);
    ClearResults();
    if (!CheckBoundaries(model)) return;
    if (!CheckSolverSetter(v.setDensity(density), "Density")) return;
    v.setOrigin(refOrigin[0], refOrigin[1], refOrigin[2]);
    if (!CheckSolverSetter(v.setFarField(farFieldCoef), "Far-field coef") ||
        !CheckSolverSetter(v.setCollDepth(collocationDepth), "Collocation depth"))
        return;
    const int code = v.runAddedMassAnalysis();
    // The stop flag is tested before the return code, so a run the user stopped is logged as
    // stopped and not marked as failed, whatever code the solver gave.
    if (stopRequested.load()) {
        QueueTaskLogLine("Stopped by user");
        return;
    }
    if (code != 0) {
        MarkRunFailed();
        // The mesh hints are logged for non-manifold edges alone; with other codes they would
        // point the user at the wrong cause.
        if (code == VORAN::ERR_NON_MANIFOLD_EDGES)
            for (const auto& line : panelMeshHints) QueueTaskLogLine(line);
        DescribePanel(model);
        return;
    }
    runResults.resultCaseNames = {"Added mass"};
    // Motions 0 to 2 are the linear accelerations and 3 to 5 the angular ones, in the order of
    // MotionNames; they are split because the two groups have different units.
    AddPressureField("Pressure per Unit Acceleration", 0,
                     {"Acceleration along X (u)", "Acceleration along Y (v)", "Acceleration along Z (w)"});
    AddPressureField("Pressure per Unit Angular Acceleration", 3,
                     {"Angular acceleration about X (p)", "Angular acceleration about Y (q)",
                      "Angular acceleration about Z (r)"});
    const float point[3] = {refOrigin[0], refOrigin[1], refOrigin[2]};
    AddMatrixTable("Added Mass Matrix", point, -1);

    // The solver numbers its components in the order their first panel was
    // added: the boundaries of the panels in panel order give the names.
    std::vector<std::string> names;
    // Keeps the order of first appearance: panels with boundary ids 7, 7, 3, 7 give the names of 7
    // and 3, so component 0 is boundary 7. Sorting the ids would put the names on the wrong
    // matrices.
    std::vector<int> seen;
    for (const PanelSource& p : panelSources) {
        if (std::find(seen.begin(), seen.end(), p.boundaryId) != seen.end()) continue;
        seen.push_back(p.boundaryId);
        const BoundaryDef* b = FindById(model.boundaries, p.boundaryId);
        names.push_back(b ? b->name : "Boundary " + std::to_string(p.boundaryId));
    }
    // With a single boundary its matrix would only repeat that of the whole body.
    if (names.size() >= 2) {
        // The index i stands for both a name and a solver component, which holds only while the
        // two counts agree.
        if (v.getNumComponents() == static_cast<int>(names.size())) {
            for (std::size_t i = 0; i < names.size(); ++i)
                AddMatrixTable("Added Mass Matrix - " + names[i], point, static_cast<int>(i));
        } else {
            QueueTaskLogLine("Added mass of the single boundaries left out: their panels could not be matched to "
                             "the boundaries");
        }
    }

    float matrix[36] = {}, coefficients[6] = {}, centre[3] = {};
    v.getAddedMass(matrix, nullptr, -1);
    v.getAddedMassCoefficients(coefficients);
    v.getCenterOfVolume(centre);
    auto summary = std::make_shared<TableResult>();
    summary->title = "Added Mass Summary";
    summary->categoryPath = "Aerodynamics/Added Mass";
    summary->columnLabels = {"Value"};
    summary->rowLabels = {"Displaced volume", "Center of volume X", "Center of volume Y", "Center of volume Z",
                          "k1 (along X)",     "k2 (along Y)",       "k3 (along Z)",       "k4' (about X)",
                          "k5' (about Y)",    "k6' (about Z)",      "Munk factor pitch (M33-M11)",
                          "Munk factor yaw (M22-M11)"};
    // The matrix is 6 x 6, so entry 14 = 2 * 6 + 2 is M33, entry 7 = 1 * 6 + 1 is M22 and entry 0
    // is M11. The values must keep the order of the row labels above.
    summary->values = {v.getDisplacedVolume(), centre[0], centre[1], centre[2], coefficients[0], coefficients[1],
                       coefficients[2], coefficients[3], coefficients[4], coefficients[5],
                       static_cast<double>(matrix[14] - matrix[0]), static_cast<double>(matrix[7] - matrix[0])};
    runResults.tables.push_back(std::move(summary));

    SetResultCases(ResultCaseList::General, {}, "");
    PublishResults();
    completion();
}

// Packs three consecutive motions, starting at firstMotion, into one field with three result
// cases. The solver gives one value per panel, which is copied to each corner of that panel.
void TasksItemAam::AddPressureField(const std::string& name, int firstMotion, const std::vector<std::string>& caseNames) {
    const int panels = static_cast<int>(panelCornerCounts.size());
    auto field = std::make_shared<FieldResult>();
    field->name = name;
    field->cases.kind = ResultCaseList::General;
    field->cases.labels = caseNames;
    field->elementIndices.resize(panels);
    for (int p = 0; p < panels; ++p) field->elementIndices[p] = p;
    field->elementNodes = panelCorners;
    field->elementNodeCounts = panelCornerCounts;
    // Four corner slots are reserved per panel whatever its shape; the unused fourth slot of a
    // triangle stays 0.
    field->values.assign(static_cast<std::size_t>(panels) * 4 * 3, 0.0f);
    float low = FLT_MAX, high = -FLT_MAX;
    for (int m = 0; m < 3; ++m) {
        const float* values = panelSolver->getAddedMassPressure(firstMotion + m);
        // The field joins runResults after the loop, so one missing motion drops the whole field
        // rather than leaving a case of zeros.
        if (!values) return;
        for (int p = 0; p < panels; ++p) {
            low = std::min(low, values[p]);
            high = std::max(high, values[p]);
            // With 100 panels, motion 1, panel 2 and corner 3 land at (1 * 100 + 2) * 4 + 3 = 411.
            for (int k = 0; k < panelCornerCounts[p]; ++k)
                field->values[(static_cast<std::size_t>(m) * panels + p) * 4 + k] = values[p];
        }
    }
    field->valueMin = low;
    field->valueMax = high;
    runResults.fieldResults.push_back(std::move(field));
}

// Component -1 asks for the whole body, other numbers for one solver component. Run ignores the
// returned flag, so a matrix the solver refuses simply leaves its table out.
bool TasksItemAam::AddMatrixTable(const std::string& name, const float point[3], int component) {
    float values[36] = {};
    if (panelSolver->getAddedMass(values, point, component) != 0) return false;
    auto table = std::make_shared<TableResult>();
    table->title = name;
    table->categoryPath = "Aerodynamics/Added Mass";
    table->columnLabels = MotionNames();
    table->rowLabels = MotionNames();
    table->values.assign(values, values + 36);
    runResults.tables.push_back(std::move(table));
    return true;
}
