// One deck run the way ZeltoSolver runs it (deck reader, model transfer,
// analysis), with its results kept in the solver for the checks of the
// validation suite and of the comparison with CalculiX.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Program.h"
#include "outside/logger.h"
#include "zelto/ZeltoCore.h"

namespace validation {

namespace fs = std::filesystem;
using namespace zeltosolver;

// Keeps the solver's warnings (the checks read them), drops its other lines.
class WarningsCallback : public ZELTO::IZeltoCallback {
public:
    void message(const char*, bool) override {}
    // Copies the text into a string, so the list does not depend on how long the solver keeps its
    // buffer.
    void warning(const char* text) override { warnings.emplace_back(text); }
    void error(const char*) override {}
    std::vector<std::string> warnings;
};

// Returns the solver through the library's own Delete, the counterpart of the Create call in
// DeckRun.
struct SolverDeleter {
    void operator()(ZELTO::IZelto* solver) const { ZELTO::Delete(solver); }
};

// One deck run the way ZeltoSolver runs it, with its results kept in the solver.
class DeckRun {
public:
    // Runs the whole deck at once. The job name comes first because the log file is named after
    // it, and the callback is set before the deck is read so that warnings from every stage are
    // kept.
    DeckRun(const fs::path& deck, const fs::path& work) {
        program_.deckFileName = deck.string();
        program_.jobName = (work / "deck").string();
        program_.verbose = false;
        logger_ = std::make_unique<Logger>(program_.jobName + ".log", false, false);
        program_.logger = logger_.get();
        solver_.reset(ZELTO::Create());
        program_.solver = solver_.get();
        solver_->setCallback(&callback_, false);
        // The first stage that fails names the failure and the later ones are skipped. Nothing is
        // thrown for it, so callers look at failure() before they ask for values.
        if (readInputDeck(program_, program_.deckFileName) != 0) failure_ = "the deck was not read";
        else if (transferModel(program_) != 0) failure_ = "the model transfer failed";
        else if (runAnalysis(program_) != 0) failure_ = "the analysis failed";
    }
    ~DeckRun() { program_.transientHistory.close(); }

    const std::string& failure() const { return failure_; }
    // The solver's warnings of the run.
    const std::vector<std::string>& warnings() const { return callback_.warnings; }
    // The first warning that says the stiffness is ill-conditioned, empty when none does.
    std::string conditioningWarning() const {
        // Returns the earliest match in order of arrival; the search is for the literal text, so
        // it depends on the solver's wording.
        for (const std::string& w : callback_.warnings)
            if (w.find("ill-conditioned") != std::string::npos) return w;
        return {};
    }
    std::string log() const {
        std::ifstream in(program_.jobName + ".log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A quantity by name and selectors (see validation_tests.cpp); NaN when
    // it cannot be had.
    double value(const std::string& quantity, const std::vector<std::string>& s) {
        // Converts a selector to a number. A missing one gives 0, while text that is not a number
        // makes std::stoi throw.
        auto integer = [&](std::size_t k) { return k < s.size() ? std::stoi(s[k]) : 0; };
        // Selectors count from 1 as in the deck, the solver from 0: {"1", "57", "3"} becomes load
        // case 0, node ID 57 and, inside displacement(), DOF index 2. A wrong number of selectors
        // falls through to NaN.
        if (quantity == "DISPLACEMENT" && s.size() == 3) return displacement(integer(0) - 1, integer(1), integer(2));
        if (quantity == "STRESS" && s.size() == 4) return stress(integer(0) - 1, integer(1), s[2], s[3]);
        if (quantity == "FREQUENCY" && s.size() == 1) return modal(integer(0), ZELTO::NATURAL_FREQUENCIES);
        if (quantity == "BUCKLING" && s.size() == 1) return modal(integer(0), ZELTO::LINEAR_BUCKLING);
        if ((quantity == "PEAK" || quantity == "PERIOD" || quantity == "DECREMENT") && s.size() == 2)
            return transient(quantity, integer(0), integer(1));
        return std::nan("");
    }

    // The mean of an element's stress component (0..5: 11, 22, 33, 12, 13,
    // 23) over its integration points, load case 1.
    double elementMeanStress(int elementId, int component) {
        const auto it = program_.model.elementIndex.find(elementId);
        if (it == program_.model.elementIndex.end()) return std::nan("");
        const int points = solver_->getNumStressPoints(it->second);
        // Six components per point. The lower bound of 0 keeps a negative count from turning into
        // a huge size.
        std::vector<float> values(static_cast<std::size_t>(6 * std::max(points, 0)));
        if (points <= 0 || solver_->getStressAtPoints(it->second, 0, false, values.data(), ZELTO::LINEAR_STATIC) != 0)
            return std::nan("");
        double sum = 0.0;
        // Components of one point lie together: point 2, component 3 is value 15. The component is
        // not checked, so it must be 0 to 5.
        for (int p = 0; p < points; ++p) sum += values[static_cast<std::size_t>(6 * p + component)];
        return sum / points;
    }

    // Takes the load case from 0 but the DOF from 1, and the node by its deck ID.
    double displacement(int loadCase, int node, int dof) {
        float v = 0.0f;
        const int index = nodeIndex(node);
        if (index < 0 || solver_->getDisplacementValue(index, dof - 1, loadCase, &v, ZELTO::LINEAR_STATIC) != 0)
            return std::nan("");
        return v;
    }

private:
    int nodeIndex(int id) const {
        const auto it = program_.model.nodeIndex.find(id);
        return it == program_.model.nodeIndex.end() ? -1 : it->second;
    }

    // Averages the stress at a node over all elements that contain it; one failed query makes the
    // whole result NaN.
    double stress(int loadCase, int node, const std::string& component, const std::string& surface) {
        static const char* const kComponents[6] = {"11", "22", "33", "12", "13", "23"};
        const int k = static_cast<int>(std::find(kComponents, kComponents + 6, component) - kComponents);
        if (k == 6) return std::nan("");
        double sum = 0.0;
        int count = 0;
        const auto& elements = program_.model.elements;
        // The position in the deck's element list serves directly as the solver's element index.
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const DeckElement& el = elements[e];
            const int local = static_cast<int>(std::find(el.nodes, el.nodes + el.numNodes, node) - el.nodes);
            if (local == el.numNodes) continue;
            const int points = solver_->getNumStressPoints(static_cast<int>(e));
            std::vector<float> values(static_cast<std::size_t>(6 * std::max(points, 0)));
            if (points <= 0 ||
                solver_->getStressAtPoints(static_cast<int>(e), loadCase, true, values.data(), ZELTO::LINEAR_STATIC) != 0)
                return std::nan("");
            const bool shell = el.type == TRIA || el.type == QUAD;
            // The surface must suit the element: SOLID for solids, another name for shells. A node
            // shared by both kinds therefore gives NaN for every surface instead of a mixed mean.
            if (shell == (surface == "SOLID")) return std::nan("");
            // Shells have two points per node, the TOP one second. Local node 2 at TOP is point 5,
            // and component "12" (k = 3) is then value 33.
            const int point = shell ? 2 * local + (surface == "TOP" ? 1 : 0) : local;
            sum += values[static_cast<std::size_t>(6 * point + k)];
            ++count;
        }
        return count > 0 ? sum / count : std::nan("");
    }

    double modal(int mode, ZELTO::ZELTO_ANALYSIS_TYPE type) {
        float v = 0.0f;
        const ZELTO::ZELTO_ERROR code = type == ZELTO::NATURAL_FREQUENCIES ? solver_->getFrequency(mode - 1, &v, type)
                                                                             : solver_->getEigenvalue(mode - 1, &v, type);
        return code == 0 ? v : std::nan("");
    }

    // The history of one DOF, and quantities of it.
    double transient(const std::string& quantity, int node, int dof) {
        const int index = nodeIndex(node);
        StepHistory& history = program_.transientHistory;
        // Three rows are the least in which a maximum with a neighbour on both sides can be found.
        if (index < 0 || history.rows() < 3) return std::nan("");
        std::vector<double> u;
        std::vector<float> d, e;
        for (int row = 0; row < history.rows(); ++row) {
            if (!history.read(row, d, e)) return std::nan("");
            // Six DOFs per node: node index 4, DOF 3 is value 26 of the row.
            u.push_back(d[static_cast<std::size_t>(6 * index + dof - 1)]);
        }
        // The largest signed value among the stored steps, neither an absolute value nor refined
        // between steps.
        if (quantity == "PEAK") return *std::max_element(u.begin(), u.end());
        const double dt = solver_->getStepSize();
        // Local maxima, refined by the parabola through the three points.
        std::vector<std::pair<double, double>> maxima;  // (time, value)
        // Strict on the left and not on the right, so that a flat top counts once: in 1, 3, 3, 1
        // the first 3 is taken.
        for (std::size_t i = 1; i + 1 < u.size(); ++i)
            if (u[i] > u[i - 1] && u[i] >= u[i + 1]) {
                // With x in steps from the middle point, the curve is u[i] + b x + a x². Values 2,
                // 5, 4 give a = -2, b = 1, x = 0.25 and a peak of 5.125; at i = 10 and dt = 0.01
                // its time is 0.1025.
                const double a = 0.5 * (u[i - 1] + u[i + 1]) - u[i], b = 0.5 * (u[i + 1] - u[i - 1]);
                const double x = a != 0.0 ? -b / (2.0 * a) : 0.0;
                maxima.emplace_back((static_cast<double>(i) + x) * dt, u[i] + b * x + a * x * x);
            }
        if (maxima.size() < 2) return std::nan("");
        if (quantity == "PERIOD") return maxima[1].first - maxima[0].first;
        // About the mean of the last period's values (the static position the
        // damped motion settles on).
        const std::size_t lastPeriod = static_cast<std::size_t>(std::lround((maxima[1].first - maxima[0].first) / dt));
        double mean = 0.0;
        // Averaging over one whole period cancels the oscillation. A period of 0.2 with dt = 0.01
        // takes the last 20 values.
        for (std::size_t i = u.size() - lastPeriod; i < u.size(); ++i) mean += u[i];
        mean /= static_cast<double>(lastPeriod);
        // Logarithmic decrement of two successive maxima: 1.8 and 1.4 about a mean of 1 give
        // ln(0.8 / 0.4) = 0.693.
        return std::log((maxima[0].second - mean) / (maxima[1].second - mean));
    }

    // Holds plain pointers to the logger and solver owned below. DeckRun can be neither copied nor
    // moved, so these and the callback's address stay valid for its lifetime.
    Program program_;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> solver_;
    WarningsCallback callback_;
    std::string failure_;
};

}  // namespace validation
