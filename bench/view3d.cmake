# The 3D view on a million-element shell model: geometry lists, buffer memory,
# frame times under the software renderer. Needs a display: run it with
# Tarvolen/gui/testing/run-with-display.sh.
add_executable(bench_view3d view3d_bench.cpp)
tarvolen_warnings(bench_view3d)
target_link_libraries(bench_view3d PRIVATE tarvolen_gui)
