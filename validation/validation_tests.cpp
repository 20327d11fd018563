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
#include <sstream>
#include <string>
#include <vector>

#include "DeckRun.h"

namespace fs = std::filesystem;
using validation::DeckRun;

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
        // A sound benchmark model is never reported as ill-conditioned.
        EXPECT_EQ(run.conditioningWarning(), "");
        for (const Check& c : checks) {
            const double v = run.value(c.quantity, c.selectors);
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
