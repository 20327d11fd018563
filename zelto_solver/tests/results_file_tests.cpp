// The results file: number formats, row order by deck ID, and a value the
// solver refuses, which fails the writing instead of being written as 0.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Program.h"
#include "SolverRun.h"
#include "TestDecks.h"
#include "outside/logger.h"

using namespace zeltosolver;
using namespace zeltosolver::testing;

TEST(ResultsFormat, Numbers) {
    EXPECT_EQ(formatFloat(0.0f), " 0.00000E+00");
    EXPECT_EQ(formatFloat(-0.5f), "-5.00000E-01");
    EXPECT_EQ(formatFloat(123.4567f), " 1.23457E+02");
    EXPECT_EQ(formatFloat(-0.004f), "-4.00000E-03");
    EXPECT_EQ(formatFloat(3.0e38f), " 3.00000E+38");
    EXPECT_EQ(formatFloat(std::numeric_limits<float>::infinity()), "         inf");
    EXPECT_EQ("NUM_NODES " + formatInteger(8, 12), "NUM_NODES            8");
    EXPECT_EQ(formatInteger(-42, 5), "  -42");
    EXPECT_EQ(formatInteger(1234567, 3), "1234567");
    EXPECT_EQ(formatInteger(7, 0), "7");
}

// Every finite float is written as the C library's printf writes it with
// "%12.5E": values that round up to the next power of ten, ties of the sixth
// digit, the smallest and largest floats, subnormals, negative zero, and
// bit patterns spread over the whole range.
TEST(ResultsFormat, FloatsAsPrintfWritesThem) {
    auto printed = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%12.5E", static_cast<double>(v));
        return std::string(text);
    };
    const float edges[] = {9.999995e10f, 9.99999e-5f, 1.000005f, 2.5000050f, 0.125f, -0.0f, 1e-45f, -1.17549435e-38f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 1.0f, -99999.95f};
    for (float v : edges) EXPECT_EQ(formatFloat(v), printed(v)) << v;
    std::uint32_t bits = 12345u;
    for (int k = 0; k < 200000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(formatFloat(v), printed(v)) << std::hex << bits;
    }
}

namespace {

class ResultsFile : public SolverFolder {};

// Three nodes defined as 10, 2, 7 along a two-element cantilever (10 clamped),
// loaded at 7 by load set 5 and at 2 by load set 9.
const char kDeck[] =
    "MATERIAL, 1, 210000, 0.3, 7.85e-9\n"
    "PROPERTY, 1, BEAM_SECTION, 1, -10,-20, 10,-20, 10,20, -10,20, -10,-20\n"
    "NODE, 10, 0, 0, 0\nNODE, 2, 1000, 0, 0\nNODE, 7, 500, 0, 0\n"
    "ELEMENT, 4, BEAM, 1, 10, 7, 0, 0, 1\nELEMENT, 3, BEAM, 1, 7, 2, 0, 0, 1\n"
    "CONSTRAINT, 10, 1, 2, 3, 4, 5, 6\n"
    "FORCE, 9, 2, 0, 0, 100\nFORCE, 5, 7, 0, 0, 100\n"
    "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";

}  // namespace

// Rows in ascending ID order under each case, each with its own values; load
// set 5 is case 1, load set 9 case 2. Closed form (cantilever, E I = 210000 *
// 106666.67): a load P at a from the root deflects the tip by
// P a^2 (3L - a) / (6EI) and the point a by P a^3 / (3EI).
TEST_F(ResultsFile, RowsInIdOrder) {
    write("order.dat", kDeck);
    ASSERT_EQ(run("job=order.dat").exitCode, 0) << read("order.log");
    const std::string res = read("order.res");
    std::vector<std::string> ids;
    for (const std::string& l : lines(res))
        if (l.size() > 12 && std::isdigit(static_cast<unsigned char>(l[11])) &&
            l.substr(0, 12).find_first_not_of(" 0123456789") == std::string::npos)
            ids.push_back(l.substr(0, 12));
    const std::vector<std::string> expected = {"           2", "           7", "          10", "           3", "           4",
                                               "           2", "           7", "          10", "           3", "           4"};
    EXPECT_EQ(ids, expected) << res;
    const ResFile f(res);
    const double EI = 210000.0 * kBeamI;
    // Six digits are written: compare to 1e-5 relative.
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-5 * want); };
    near(f.displacement.at(1).at(7)[2], 100.0 * 500 * 500 * 500 / (3 * EI));
    near(f.displacement.at(1).at(2)[2], 100.0 * 500 * 500 * (3000 - 500) / (6 * EI));
    near(f.displacement.at(2).at(2)[2], 100.0 * 1e9 / (3 * EI));
    EXPECT_EQ(f.displacement.at(2).at(10)[2], 0.0);
    EXPECT_EQ(f.header.at("NUM_CASES"), "           2");
}

// A model of many rows (the text of a block is formatted in chunks, on
// several threads): 50 cantilevers of 100 beam elements side by side, their
// node IDs a scrambled permutation, each tip loaded by its own force. Every
// row comes once, in ascending ID order, and every deflection is the closed
// form P x^2 (3L - x) / (6EI) of its own cantilever.
TEST_F(ResultsFile, ManyRowsInIdOrderWithTheirOwnValues) {
    constexpr int kBeams = 50, kElements = 100, kNodes = kBeams * (kElements + 1);
    constexpr double kLength = 1000.0, kStep = kLength / kElements;
    auto nodeId = [](int beam, int k) { return 1 + static_cast<int>((static_cast<long>(beam * (kElements + 1) + k) * 7919) % kNodes); };
    std::string deck = "MATERIAL, 1, 210000, 0.3, 7.85e-9\n"
                       "PROPERTY, 1, BEAM_SECTION, 1, -10,-20, 10,-20, 10,20, -10,20, -10,-20\n";
    std::map<int, std::pair<double, double>> expected;  // ID -> (x, tip force)
    for (int b = kBeams - 1; b >= 0; --b)
        for (int k = kElements; k >= 0; --k) {
            deck += "NODE, " + std::to_string(nodeId(b, k)) + ", " + std::to_string(k * kStep) + ", " +
                    std::to_string(100.0 * b) + ", 0\n";
            expected[nodeId(b, k)] = {k * kStep, 10.0 * (b + 1)};
        }
    for (int b = 0; b < kBeams; ++b) {
        for (int k = 0; k < kElements; ++k)
            deck += "ELEMENT, " + std::to_string(1 + b * kElements + k) + ", BEAM, 1, " + std::to_string(nodeId(b, k)) +
                    ", " + std::to_string(nodeId(b, k + 1)) + ", 0, 0, 1\n";
        deck += "CONSTRAINT, " + std::to_string(nodeId(b, 0)) + ", 1, 2, 3, 4, 5, 6\n";
        deck += "FORCE, 1, " + std::to_string(nodeId(b, kElements)) + ", 0, 0, " + std::to_string(10.0 * (b + 1)) + "\n";
    }
    deck += "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";
    write("many.dat", deck);
    ASSERT_EQ(run("job=many.dat").exitCode, 0) << read("many.log");
    const std::string res = read("many.res");

    // The IDs of each block's rows, in file order.
    std::map<std::string, std::vector<int>> blockIds;
    std::string block;
    for (const std::string& l : lines(res)) {
        if (l == "DISPLACEMENT" || l == "MAX_ELEM_STRESS_VONMISES") block = l;
        else if (!block.empty() && l.size() > 12 && std::isdigit(static_cast<unsigned char>(l[11])))
            blockIds[block].push_back(std::stoi(l.substr(0, 12)));
    }
    std::vector<int> nodeIds, elementIds;
    for (const auto& [id, where] : expected) nodeIds.push_back(id);
    for (int e = 1; e <= kBeams * kElements; ++e) elementIds.push_back(e);
    EXPECT_EQ(blockIds["DISPLACEMENT"], nodeIds);
    EXPECT_EQ(blockIds["MAX_ELEM_STRESS_VONMISES"], elementIds);

    const ResFile f(res);
    const double EI = 210000.0 * kBeamI;
    int checked = 0;
    for (const auto& [id, where] : expected) {
        const auto [x, force] = where;
        const double want = force * x * x * (3.0 * kLength - x) / (6.0 * EI);
        const double got = f.displacement.at(1).at(id)[2];
        ASSERT_NEAR(got, want, 1e-5 * std::abs(want) + 1e-12) << "node " << id << " at x = " << x;
        ++checked;
    }
    EXPECT_EQ(checked, kNodes);
}

// A value the solver refuses (here: the results are no longer current because
// the model changed after the run) fails the writing with its reason; no
// results file is left.
TEST_F(ResultsFile, RefusedValueFailsTheWriting) {
    write("refused.dat", kDeck);
    Program p;
    Logger log((dir / "refused.log").string(), false, false);
    std::unique_ptr<ZELTO::IZelto, void (*)(ZELTO::IZelto*)> solver(ZELTO::Create(), ZELTO::Delete);
    p.solver = solver.get();
    p.logger = &log;
    p.jobName = (dir / "refused").string();
    ASSERT_EQ(readInputDeck(p, (dir / "refused.dat").string()), 0);
    ASSERT_EQ(transferModel(p), 0);
    ASSERT_EQ(runAnalysis(p), 0);
    const float xyz[3] = {5, 5, 5};
    solver->addNode(xyz);
    EXPECT_NE(writeResultsFile(p), 0);
    EXPECT_TRUE(hasLine(read("refused.log"), "ERROR: Problem writing results file " + p.jobName +
                                                 ".res: the solver refused a displacement (Analysis not run)"))
        << read("refused.log");
    EXPECT_FALSE(exists("refused.res"));
    EXPECT_TRUE(strays("refused").empty());
}
