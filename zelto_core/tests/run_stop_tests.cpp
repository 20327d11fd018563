// A stop that cut a phase short ends the analysis, also when the run was
// resumed before the driver's next check: the cut phase's result (half-built
// factors, an interrupted eigen solution) is never used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// Marks the stop as passed on inside the phase at the first progress-bar text
// the math library's hook sends (from inside the factorisation or eigen
// solution), as a stop request followed by a resume before the driver looks
// would leave it.
struct CutPhaseOnFirstBar : IZeltoCallback {
    Zelto* solver = nullptr;
    bool armed = true;
    int bars = 0;
    std::vector<std::string> warnings;
    void message(const char*, bool newLine) override {
        if (newLine || !armed) return;
        if (++bars == 2) {  // the first text is the bar's start, sent before the library runs
            solver->stopSignalled.exchange(true);
            armed = false;
        }
    }
    void warning(const char* text) override { warnings.push_back(text); }
    void error(const char*) override {}
};

void buildClampedBlock(Zelto& z, ZELTO_STORAGE_SYSTEM storage) {
    addSteelSolid(z);
    addHexaBlock(z, 6, 2, 2, 0.0f);
    for (int node = 0; node < static_cast<int>(z.nodes.size()); ++node)
        if (z.nodes[static_cast<std::size_t>(node)][0] == 0.0f)
            for (int dof = 0; dof < 3; ++dof) z.addConstraint(node, dof);
    z.addForce(static_cast<int>(z.nodes.size()) - 1, 2, -100.0f, 0);
    z.setStorageSystem(storage);
}

}  // namespace

TEST(RunStop, PhaseCutShortEndsTheRunEvenAfterAResume) {
    struct Case {
        const char* name;
        ZELTO_STORAGE_SYSTEM storage;
        ZELTO_ANALYSIS_TYPE analysis;
    };
    for (const Case& c : {Case{"static sparse", SPARSE, LINEAR_STATIC}, Case{"static dense", DENSE, LINEAR_STATIC},
                          Case{"static iterative", ITERATIVE, LINEAR_STATIC},
                          Case{"frequencies sparse", SPARSE, NATURAL_FREQUENCIES}}) {
        SCOPED_TRACE(c.name);
        Zelto z;
        buildClampedBlock(z, c.storage);
        CutPhaseOnFirstBar cb;
        cb.solver = &z;
        z.setCallback(&cb, true);
        z.setNfaNumModes(3);
        z.setNfaUpperFreq(0.0);
        auto run = [&] { return c.analysis == LINEAR_STATIC ? z.runLinearStatic() : z.runNaturalFrequenciesAnalysis(); };
        ASSERT_EQ(run(), ERR_NONE);
        EXPECT_FALSE(cb.armed) << "the phase sent no progress-bar text";
        EXPECT_EQ(cb.warnings, std::vector<std::string>{"Termination requested by user"});
        EXPECT_FALSE(z.staticResultsValid);
        EXPECT_FALSE(z.frequencyResultsValid);

        // The next run starts afresh and completes.
        cb.warnings.clear();
        ASSERT_EQ(run(), ERR_NONE);
        EXPECT_TRUE(cb.warnings.empty());
        EXPECT_TRUE(c.analysis == LINEAR_STATIC ? z.staticResultsValid : z.frequencyResultsValid);
    }
}
