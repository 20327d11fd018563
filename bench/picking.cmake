# Pick candidates, face propagation and box selection on a plate of about a
# million quadrilaterals.
add_executable(bench_picking picking_bench.cpp)
tarvolen_warnings(bench_picking)
target_link_libraries(bench_picking PRIVATE tarvolen_core)
target_include_directories(bench_picking PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
