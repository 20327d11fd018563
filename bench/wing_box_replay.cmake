# Replay of the bundled wing box example's history at a fine mesh setting, and
# after one parameter change.
add_executable(bench_wing_box_replay wing_box_replay_bench.cpp)
tarvolen_warnings(bench_wing_box_replay)
target_include_directories(bench_wing_box_replay PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_wing_box_replay PRIVATE tarvolen_core)
