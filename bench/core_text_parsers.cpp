// The application core's text parsers at sizes a large project reaches:
// typed ID ranges against a mesh of a million elements (whatever the span of
// the range), a chain of formula parameters, and a point file of 100,000 rows.
#include <benchmark/benchmark.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "formulas/Formula.h"
#include "formulas/IdRanges.h"
#include "formulas/PointFiles.h"

namespace {

void BM_ApplyIdRanges(benchmark::State& state, const char* text) {
    std::vector<std::int32_t> ids(1000000);
    std::iota(ids.begin(), ids.end(), 1);
    const std::vector<IdRange> ranges = ParseIdRanges(text);
    for (auto _ : state) {
        std::vector<std::int32_t> members;
        ApplyIdRanges(ids, ranges, false, members);
        benchmark::DoNotOptimize(members.data());
    }
}
BENCHMARK_CAPTURE(BM_ApplyIdRanges, hint, "1:100, 200, 300:400")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApplyIdRanges, full_int32_span, "1:2147483647")->Unit(benchmark::kMillisecond);

// Parameter n of a chain p1 = {p0} + 1, ..., pn = {pn-1} + 1: every evaluation
// tokenizes and parses each formula again (nothing is cached).
void BM_EvaluateChain(benchmark::State& state) {
    ParameterMap map;
    map[0].name = "p0";
    map[0].kind = Parameter::Integer;
    for (int i = 1; i <= state.range(0); ++i) {
        map[i].name = "p" + std::to_string(i);
        map[i].kind = Parameter::Formula;
        map[i].formula = "{#" + std::to_string(i - 1) + "} + 1";
    }
    const ParameterLookup lookup = MakeParameterLookup(map);
    for (auto _ : state) {
        double v = 0.0;
        std::string error;
        std::set<int> evaluating;
        EvaluateParameter(static_cast<int>(state.range(0)), lookup, evaluating, v, error);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EvaluateChain)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ReadPoints(benchmark::State& state) {
    std::vector<double> points;
    for (int i = 0; i < 300000; ++i) points.push_back(i * 0.001 + 1.0 / 3.0);
    const std::string csv = PointsToCsv(points);
    for (auto _ : state) {
        std::istringstream in(csv);
        std::vector<double> read;
        std::string error;
        ReadPointsStream(in, read, error);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_ReadPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
