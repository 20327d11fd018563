# The thick display of a shell structure of a million elements: the models,
# the thick geometry and the view's rebuild, without windows.
add_executable(bench_thick_display thick_display_bench.cpp)
tarvolen_warnings(bench_thick_display)
target_link_libraries(bench_thick_display PRIVATE tarvolen_core)
