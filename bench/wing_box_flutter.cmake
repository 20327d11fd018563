# The wing box example's flutter and divergence against its wake rows,
# lattice and structural damping (the convergence table of
# docs/aerodynamics.md).
add_executable(bench_wing_box_flutter wing_box_flutter_bench.cpp)
tarvolen_warnings(bench_wing_box_flutter)
target_include_directories(bench_wing_box_flutter PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_wing_box_flutter PRIVATE tarvolen_core Threads::Threads ${TARVOLEN_LAPACKE})
