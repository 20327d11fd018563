# The natural frequencies task of the bundled wing box, clamped as it stands
# and free with its root clamp deleted (a plain program: one run of each is
# the measurement; not in the default test run).
add_executable(bench_wing_box_modes wing_box_modes_bench.cpp)
tarvolen_warnings(bench_wing_box_modes)
target_include_directories(bench_wing_box_modes PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_wing_box_modes PRIVATE tarvolen_core)
target_compile_definitions(bench_wing_box_modes PRIVATE TARVOLEN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
