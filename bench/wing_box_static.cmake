# The wing box example's static deflections, for the comparison with CalculiX
# on the task's export (validation/wing_box/ccx_static.py).
add_executable(bench_wing_box_static wing_box_static_bench.cpp)
tarvolen_warnings(bench_wing_box_static)
target_include_directories(bench_wing_box_static PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_wing_box_static PRIVATE tarvolen_core Threads::Threads ${TARVOLEN_LAPACKE})
