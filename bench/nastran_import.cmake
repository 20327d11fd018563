# Reading Nastran bulk data whose property count grows with its element count:
# the time per element stays flat when set building is linear in model size.
add_executable(bench_nastran_import nastran_import_bench.cpp)
tarvolen_warnings(bench_nastran_import)
target_link_libraries(bench_nastran_import PRIVATE tarvolen_core)
