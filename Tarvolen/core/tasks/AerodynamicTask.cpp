/*
 * Holds the steps that aerodynamic tasks take around a solve. The constructor ties the request
 * lists to the task's atomic flags. Before a solve, CheckAirspeed guards the input and
 * CalculationRequestMask turns flags into solver bits; after it, SolveSucceeded decides whether to
 * go on, and the field and component helpers read the solver's values into runResults. The field
 * helpers expect the panel arrays and the case count to be those of the solve just finished.
 */
#include "tasks/AerodynamicTask.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tasks/TaskModel.h"

AerodynamicTask::AerodynamicTask(std::string taskName, std::int32_t typeCode, std::int32_t taskId)
    : TasksItem(std::move(taskName), typeCode, taskId) {
    CreatePanelSolver();
    // The lists store the addresses of this object's own flags, so a switch made through a list is
    // seen at once by the load() calls below. The entries are valid only as long as the task
    // lives.
    fieldRequests = {{"Doublets", &requestDoublets, true},
                     {"Velocity X", &requestVelocityX, true},
                     {"Velocity Y", &requestVelocityY, true},
                     {"Velocity Z", &requestVelocityZ, true},
                     {"Velocity Magnitude", &requestVelocityMagnitude, true},
                     {"Pressure Coefficient", &requestPressureCoefficient, true},
                     {"Manometer Pressure", &requestManometerPressure, true},
                     {"Static Pressure", &requestStaticPressure, true},
                     {"Dynamic Pressure", &requestDynamicPressure, true}};
    tableRequests = {{"Forces", &requestForces, true}, {"Coefficients", &requestCoefficients, true}};
    wakeRequests = {{"Wake Scaling", &requestWakeScaling, true}, {"Wake Strength", &requestWakeStrength, true}};
    trefftzRequests = {{"Forces", &requestTrefftzForces, true}, {"Coefficients", &requestTrefftzCoefficients, true}};
}

// This order is a file format of its own: the velocity magnitude comes second here but fifth in
// fieldRequests. Reordering it would attach stored flags to the wrong requests.
std::array<std::atomic<bool>*, 15> AerodynamicTask::FileRequestFlags() {
    return {&requestDoublets,         &requestVelocityMagnitude, &requestVelocityX,       &requestVelocityY,
            &requestVelocityZ,        &requestPressureCoefficient, &requestManometerPressure, &requestStaticPressure,
            &requestDynamicPressure,  &requestWakeScaling,       &requestWakeStrength,    &requestForces,
            &requestCoefficients,     &requestTrefftzForces,     &requestTrefftzCoefficients};
}

// Doublets, velocities and the two wake requests have no bit here; their flags are looked at after
// the solve instead. The two parameters can add a bit but not remove one the user asked for.
int AerodynamicTask::CalculationRequestMask(bool forcesToo, bool coefficientsToo) const {
    using R = VORAN::CalculationRequests;
    int mask = 0;
    auto add = [&](bool on, R bit) {
        if (on) mask |= static_cast<int>(bit);
    };
    add(requestPressureCoefficient.load(), R::PRES);
    add(requestManometerPressure.load(), R::PMAN);
    add(requestStaticPressure.load(), R::PSTA);
    add(requestDynamicPressure.load(), R::PDYN);
    add(requestForces.load() || forcesToo, R::FORC);
    add(requestCoefficients.load() || coefficientsToo, R::COEF);
    add(requestTrefftzForces.load(), R::TFOR);
    add(requestTrefftzCoefficients.load(), R::TCOE);
    return mask;
}

bool AerodynamicTask::CheckAirspeed() {
    // The comparison alone would let infinity through, hence isfinite as well.
    if (std::isfinite(airspeed) && airspeed > 0.0f) return true;
    QueueTaskLogLine("ERROR: The airspeed must be greater than 0: correct 'Airspeed' in the task");
    return false;
}

void AerodynamicTask::AddRequestedPanelFields(int cases) {
    using F = VORAN::FIELD_RESULTS_TYPE;
    const struct {
        std::atomic<bool>* flag;
        const char* name;
        F type;
    } fields[] = {{&requestDoublets, "Doublet Strength", F::DBLT},
                  {&requestVelocityX, "Velocity X", F::VELX},
                  {&requestVelocityY, "Velocity Y", F::VELY},
                  {&requestVelocityZ, "Velocity Z", F::VELZ},
                  {&requestVelocityMagnitude, "Velocity Magnitude", F::VMAG},
                  {&requestPressureCoefficient, "Pressure Coefficient", F::PRES},
                  {&requestManometerPressure, "Manometer Pressure", F::PMAN},
                  {&requestStaticPressure, "Static Pressure", F::PSTA},
                  {&requestDynamicPressure, "Dynamic Pressure", F::PDYN}};
    // The flags are read again after the solve, so a request switched on meanwhile may find no
    // values; AddPanelFieldResult then adds nothing.
    for (const auto& f : fields)
        if (f.flag->load()) AddPanelFieldResult(f.name, static_cast<int>(f.type), cases);
}

// Copies one value per panel and case to the corners of the panel, in the layout (case * panels +
// panel) * 4 + corner. The solver's own layout depends on the field type and is evened out here.
void AerodynamicTask::AddPanelFieldResult(const std::string& name, int fieldType, int cases) {
    const float* values = panelSolver->getFieldResult(fieldType);
    if (!values || cases <= 0) return;
    const int panels = static_cast<int>(panelCornerCounts.size());
    auto field = std::make_shared<FieldResult>();
    field->name = name;
    field->elementIndices.resize(panels);
    for (int p = 0; p < panels; ++p) field->elementIndices[p] = p;
    field->elementNodes = panelCorners;
    field->elementNodeCounts = panelCornerCounts;
    field->values.assign(static_cast<std::size_t>(panels) * 4 * cases, 0.0f);
    // Doublets and sources come panel by panel, the other fields case by case.
    const bool panelMajor = fieldType == static_cast<int>(VORAN::FIELD_RESULTS_TYPE::DBLT) ||
                            fieldType == static_cast<int>(VORAN::FIELD_RESULTS_TYPE::SORC);
    float low = FLT_MAX, high = -FLT_MAX;
    for (int c = 0; c < cases; ++c)
        for (int p = 0; p < panels; ++p) {
            // For 3 cases and 100 panels, case 1 of panel 2 is read at 2 * 3 + 1 = 7 when ordered
            // by panel and at 1 * 100 + 2 = 102 when ordered by case. Both are written from 102 *
            // 4 = 408 on.
            const float v = panelMajor ? values[static_cast<std::size_t>(p) * cases + c]
                                       : values[static_cast<std::size_t>(c) * panels + p];
            low = std::min(low, v);
            high = std::max(high, v);
            // A triangle fills three of its four slots. The fourth stays 0 but does not enter low
            // and high, which take panel values only.
            for (int k = 0; k < panelCornerCounts[p]; ++k)
                field->values[(static_cast<std::size_t>(c) * panels + p) * 4 + k] = v;
        }
    field->valueMin = low;
    field->valueMax = high;
    runResults.fieldResults.push_back(std::move(field));
}

// "Total" is the first entry whatever is selected, so callers may use index 0 for the whole model.
// An id without a boundary in the model still gets a row, named by its number.
std::vector<AerodynamicTask::Component> AerodynamicTask::Components(const TaskModel& model) {
    std::vector<Component> components{{"Total", -1, true}};
    for (int bid : model.selection.selectedBoundaries) {
        const BoundaryDef* b = FindById(model.boundaries, bid);
        Component c{b ? b->name : "Boundary " + std::to_string(bid), bid, true};
        // The solver is asked about ids from 0 up; a negative id counts as known without a lookup.
        c.known = bid < 0 || panelSolver->hasComponent(bid);
        components.push_back(std::move(c));
    }
    return components;
}

bool AerodynamicTask::SolveSucceeded(int code, const TaskModel& model) {
    // Stopping takes precedence over the code, so an interrupted solve is not marked as failed
    // even if the solver returned an error.
    if (stopRequested.load()) {
        QueueTaskLogLine("Stopped by user");
        return false;
    }
    if (code == 0) return true;
    MarkRunFailed();
    if (code == VORAN::ERR_NON_MANIFOLD_EDGES)
        for (const auto& line : panelMeshHints) QueueTaskLogLine(line);
    DescribePanel(model);
    return false;
}

std::string ComponentTitle(const std::string& title, const std::string& component) {
    return title + " [" + component + "]";
}
