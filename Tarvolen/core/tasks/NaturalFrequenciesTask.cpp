// The natural frequencies task: transfer, solve the eigenproblem, publish the
// spectrum and the mode shapes.
#include "tasks/NaturalFrequenciesTask.h"

#include <cstdio>

#include "tasks/TaskModel.h"

namespace {
// Runs one modal analysis from stored settings to published results. The constructor copies the
// solver's defaults into the settings and registers the four outputs with their request flags. Run
// checks the solver, the prepared model and the settings before it solves, then reads one
// frequency and one eigenvalue per mode. Table, bands, eigenvector results and case labels are
// built from those arrays into runResults. The order matters at the end: case names and fields
// must be in place before SetResultCases, and PublishResults comes after it.
constexpr double kTwoPi = 6.283185307179586;
}

TasksItemNfa::TasksItemNfa(std::string taskName, std::int32_t taskId) : TasksItem(std::move(taskName), 0, taskId) {
    CreateStructuralSolver();
    // Without a solver the settings keep the defaults of the header, and Run later refuses to
    // start.
    if (feSolver) {
        numModes = feSolver->getNfaNumModes();
        upperFrequency = feSolver->getNfaUpperFreq();
        lowerFrequency = feSolver->getNfaLowerFreq();
    }
    // Each request entry keeps the address of a flag inside this object, so the lists are valid
    // only as long as the task itself lives.
    fieldRequests.push_back({"Eigenvectors", &eigenvectorsRequested, true});
    tableRequests.push_back({"Eigenfrequencies", &eigenfrequenciesRequested, true});
    tableRequests.push_back({"Eigenvalues", &eigenvaluesRequested, true});
    tableRequests.push_back({"Circular Frequencies", &circularFrequenciesRequested, true});
}

std::shared_ptr<TasksItem> MakeNaturalFrequenciesTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemNfa>(std::move(name), id);
}

std::string NaturalFrequencyCaseName(int mode, float frequency) {
    // The longest float in this format has a sign, 39 digits, a point and 6 decimals, 47
    // characters in all, so 64 bytes hold it with its end mark.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(frequency));
    return "Mode " + std::to_string(mode + 1) + " (f=" + text + " Hz)";
}

bool TasksItemNfa::AcceptedBySolver(int code, const std::string& label) {
    if (code == 0) return true;
    // The solver's description may be null or empty; the line then says "refused value", so it
    // still names the setting.
    const char* text = feSolver->getErrorDescription(code);
    QueueTaskLogLine("ERROR: " + std::string(text && *text ? text : "refused value") + ": correct '" + label +
                     "' in the task");
    return false;
}

void TasksItemNfa::PrepareModel(const TaskModel& model) {
    AssembleStructures(model);  // ends with the constraints; the analysis needs no load
}

void TasksItemNfa::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    feSolver->setCallback(&Callback(), false);
    ClearResults();
    if (!ReportPrepareError()) return;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    // The settings as they stand when the run starts; a value the solver
    // refuses ends the run instead of solving with the previous one.
    const int modes = numModes;
    const double lower = lowerFrequency, upper = upperFrequency;
    // The chain stops at the first refusal, so one bad setting gives one error line and the
    // settings after it are not sent.
    if (!AcceptedBySolver(feSolver->setNfaNumModes(modes), "Number of modes") ||
        !AcceptedBySolver(feSolver->setNfaLowerFreq(lower), "Lower frequency") ||
        !AcceptedBySolver(feSolver->setNfaUpperFreq(upper), "Upper frequency"))
        return;
    // The flags are read once before the solve. A tick changed while the solver works cannot make
    // the table's column labels disagree with the values pushed under them.
    const bool vectors = eigenvectorsRequested.load(), frequencies = eigenfrequenciesRequested.load(),
               eigenvalues = eigenvaluesRequested.load(), circular = circularFrequenciesRequested.load();

    const int code = feSolver->runNaturalFrequenciesAnalysis();
    if (!StructuralSolveSucceeded(code, model)) return;
    int n = 0;
    // A failed or negative count becomes 0, which keeps the array sizes valid; table and bands are
    // then left out.
    if (feSolver->getNumModes(&n, ZELTO::NATURAL_FREQUENCIES) != 0 || n < 0) n = 0;
    std::vector<float> hz(static_cast<std::size_t>(n), 0.0f), lambda(static_cast<std::size_t>(n), 0.0f);
    for (int k = 0; k < n; ++k) {
        feSolver->getFrequency(k, &hz[k], ZELTO::NATURAL_FREQUENCIES);
        feSolver->getEigenvalue(k, &lambda[k], ZELTO::NATURAL_FREQUENCIES);
    }
    std::vector<std::string> columns;
    if (frequencies) columns.push_back("Eigenfrequency");
    if (eigenvalues) columns.push_back("Eigenvalue");
    if (circular) columns.push_back("Circular frequency");
    if (!columns.empty() && n > 0) {
        auto table = std::make_shared<TableResult>();
        table->title = "Modal Spectrum Table";
        table->categoryPath = "Modal/Spectrum";
        table->columnLabels = columns;
        for (int k = 0; k < n; ++k) {
            table->rowLabels.push_back("Mode " + std::to_string(k + 1));
            // Values go in row by row, in the same order as the column labels above. With
            // frequency and circular frequency ticked, two modes give f1, w1, f2, w2.
            if (frequencies) table->values.push_back(hz[k]);
            if (eigenvalues) table->values.push_back(lambda[k]);
            // Circular frequency is 2 pi times the frequency: 10 Hz gives about 62.83 rad/s.
            if (circular) table->values.push_back(static_cast<double>(hz[k]) * kTwoPi);
        }
        runResults.tables.push_back(table);
    }
    std::vector<std::string> names;
    std::vector<double> values;
    for (int k = 0; k < n; ++k) {
        names.push_back(NaturalFrequencyCaseName(k, hz[k]));
        values.push_back(hz[k]);
    }
    // SetResultCases takes its labels from this list, and keeps the values only when there are as
    // many of them as names.
    runResults.resultCaseNames = names;
    if (frequencies && n > 0) {
        auto band = std::make_shared<BandResult>();
        band->name = "Eigenfrequencies Spectrum";
        band->values = hz;
        band->taskId = id;
        runResults.bands.push_back(band);
    }
    if (circular && n > 0) {
        auto band = std::make_shared<BandResult>();
        band->name = "Circular Frequencies Spectrum";
        for (float f : hz) band->values.push_back(static_cast<float>(static_cast<double>(f) * kTwoPi));
        band->taskId = id;
        runResults.bands.push_back(band);
    }
    if (vectors) {
        MakeEigenvectorField(ZELTO::NATURAL_FREQUENCIES, "Eigenvector");
        AddEigenvectorMagnitudes(ZELTO::NATURAL_FREQUENCIES);
    }
    // Labels only the deformations and fields already in runResults, so it has to follow the
    // eigenvector calls.
    SetResultCases(ResultCaseList::Modes, values, "Hz");
    PublishResults();
    completion();
}
