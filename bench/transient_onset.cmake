# The plate wing's flutter onset from the transient aeroelastic task against
# the p-k solution of its modes (tables for docs/aerodynamics.md).
add_executable(bench_transient_onset transient_onset_bench.cpp)
tarvolen_warnings(bench_transient_onset)
target_include_directories(bench_transient_onset PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_transient_onset PRIVATE tarvolen_core Threads::Threads ${TARVOLEN_LAPACKE})
