// The validation suite: every folder of validation/ with a deck.dat and an
// expect.txt is one case. Its deck is read and run as ZeltoSolver runs it
// (deck reader, model transfer, analysis), then each line of expect.txt is
// checked: the computed value over the published reference must lie within
// the line's band. The reference values, their sources and the reasoning
// behind each band are in the case's REFERENCE.md. Every check prints one
// row (case, quantity, computed, reference, normalised) for the table of
// validation/README.md.
//
// expect.txt lines (blank lines and lines starting with # are skipped):
//   DISPLACEMENT case node dof           reference low high
//   STRESS case node component surface   reference low high
//       component 11, 22, 33, 12, 13 or 23; surface TOP, BOTTOM (shells) or
//       SOLID; the element nodal stresses at the node, averaged over the
//       elements that share it
//   FREQUENCY mode                       reference low high   (Hz)
//   BUCKLING mode                        reference low high   (load factor)
//   PEAK node dof                        reference low high   (largest value of a transient)
//   PERIOD node dof                      reference low high   (between the first two maxima)
//   DECREMENT node dof                   reference low high   (ln of the ratio of the first
//                                                              two maxima about the final mean)
// Cases and load sets are numbered from 1 as in the results file; node IDs are
// the deck's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Program.h"
#include "outside/logger.h"
#include "zelto/ZeltoCore.h"

namespace fs = std::filesystem;
using namespace zeltosolver;

namespace {

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(VALIDATION_DIR))
        if (entry.is_directory() && fs::exists(entry.path() / "deck.dat") && fs::exists(entry.path() / "expect.txt"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Check {
    std::string quantity;
    std::vector<std::string> selectors;
    double reference = 0.0, low = 0.0, high = 0.0;
    int line = 0;
};

std::vector<Check> readChecks(const fs::path& path) {
    std::vector<Check> checks;
    std::ifstream in(path);
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        if (w.size() < 4) throw std::runtime_error("expect.txt line " + std::to_string(number) + ": too few values");
        Check c;
        c.quantity = w[0];
        c.selectors.assign(w.begin() + 1, w.end() - 3);
        c.reference = std::stod(w[w.size() - 3]);
        c.low = std::stod(w[w.size() - 2]);
        c.high = std::stod(w[w.size() - 1]);
        c.line = number;
        checks.push_back(c);
    }
    return checks;
}

class NoCallback : public ZELTO::IZeltoCallback {
public:
    void message(const char*, bool) override {}
    void warning(const char*) override {}
    void error(const char*) override {}
};

struct SolverDeleter {
    void operator()(ZELTO::IZelto* solver) const { ZELTO::Delete(solver); }
};

// One deck run the way ZeltoSolver runs it, with its results kept in the solver.
class DeckRun {
public:
    DeckRun(const fs::path& deck, const fs::path& work) {
        program_.deckFileName = deck.string();
        program_.jobName = (work / "deck").string();
        program_.verbose = false;
        logger_ = std::make_unique<Logger>(program_.jobName + ".log", false, false);
        program_.logger = logger_.get();
        solver_.reset(ZELTO::Create());
        program_.solver = solver_.get();
        solver_->setCallback(&callback_, false);
        if (readInputDeck(program_, program_.deckFileName) != 0) failure_ = "the deck was not read";
        else if (transferModel(program_) != 0) failure_ = "the model transfer failed";
        else if (runAnalysis(program_) != 0) failure_ = "the analysis failed";
    }
    ~DeckRun() { program_.transientHistory.close(); }

    const std::string& failure() const { return failure_; }
    std::string log() const {
        std::ifstream in(program_.jobName + ".log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The value a check asks for; NaN when it cannot be had.
    double value(const Check& c) {
        const auto& s = c.selectors;
        auto integer = [&](std::size_t k) { return k < s.size() ? std::stoi(s[k]) : 0; };
        if (c.quantity == "DISPLACEMENT" && s.size() == 3) return displacement(integer(0) - 1, integer(1), integer(2));
        if (c.quantity == "STRESS" && s.size() == 4) return stress(integer(0) - 1, integer(1), s[2], s[3]);
        if (c.quantity == "FREQUENCY" && s.size() == 1) return modal(integer(0), ZELTO::NATURAL_FREQUENCIES);
        if (c.quantity == "BUCKLING" && s.size() == 1) return modal(integer(0), ZELTO::LINEAR_BUCKLING);
        if ((c.quantity == "PEAK" || c.quantity == "PERIOD" || c.quantity == "DECREMENT") && s.size() == 2)
            return transient(c.quantity, integer(0), integer(1));
        return std::nan("");
    }

private:
    int nodeIndex(int id) const {
        const auto it = program_.model.nodeIndex.find(id);
        return it == program_.model.nodeIndex.end() ? -1 : it->second;
    }

    double displacement(int loadCase, int node, int dof) {
        float v = 0.0f;
        const int index = nodeIndex(node);
        if (index < 0 || solver_->getDisplacementValue(index, dof - 1, loadCase, &v, ZELTO::LINEAR_STATIC) != 0)
            return std::nan("");
        return v;
    }

    double stress(int loadCase, int node, const std::string& component, const std::string& surface) {
        static const char* const kComponents[6] = {"11", "22", "33", "12", "13", "23"};
        const int k = static_cast<int>(std::find(kComponents, kComponents + 6, component) - kComponents);
        if (k == 6) return std::nan("");
        double sum = 0.0;
        int count = 0;
        const auto& elements = program_.model.elements;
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
            if (shell == (surface == "SOLID")) return std::nan("");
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
        if (index < 0 || history.rows() < 3) return std::nan("");
        std::vector<double> u;
        std::vector<float> d, e;
        for (int row = 0; row < history.rows(); ++row) {
            if (!history.read(row, d, e)) return std::nan("");
            u.push_back(d[static_cast<std::size_t>(6 * index + dof - 1)]);
        }
        if (quantity == "PEAK") return *std::max_element(u.begin(), u.end());
        const double dt = solver_->getStepSize();
        // Local maxima, refined by the parabola through the three points.
        std::vector<std::pair<double, double>> maxima;  // (time, value)
        for (std::size_t i = 1; i + 1 < u.size(); ++i)
            if (u[i] > u[i - 1] && u[i] >= u[i + 1]) {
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
        for (std::size_t i = u.size() - lastPeriod; i < u.size(); ++i) mean += u[i];
        mean /= static_cast<double>(lastPeriod);
        return std::log((maxima[0].second - mean) / (maxima[1].second - mean));
    }

    Program program_;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> solver_;
    NoCallback callback_;
    std::string failure_;
};

class Validation : public ::testing::TestWithParam<std::string> {};

TEST_P(Validation, WithinItsBand) {
    const fs::path folder = fs::path(VALIDATION_DIR) / GetParam();
    std::string pattern = (fs::temp_directory_path() / "validation-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    const std::vector<Check> checks = readChecks(folder / "expect.txt");
    ASSERT_FALSE(checks.empty());
    {
        DeckRun run(folder / "deck.dat", work);
        ASSERT_TRUE(run.failure().empty()) << run.failure() << "\n" << run.log();
        for (const Check& c : checks) {
            const double v = run.value(c);
            const double ratio = v / c.reference;
            std::string what = c.quantity;
            for (const auto& s : c.selectors) what += " " + s;
            std::printf("validation | %-34s | %-28s | %12.5g | %12.5g | %7.4f | [%.3f, %.3f]\n", GetParam().c_str(),
                        what.c_str(), v, c.reference, ratio, c.low, c.high);
            EXPECT_TRUE(ratio >= c.low && ratio <= c.high)
                << GetParam() << " expect.txt line " << c.line << ": " << what << " = " << v << ", reference "
                << c.reference << ", normalised " << ratio << " outside [" << c.low << ", " << c.high << "]";
        }
    }
    if (!HasFailure()) fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Cases, Validation, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
