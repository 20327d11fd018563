# Playing back the cases of a field on a large shell model without a window:
# what a step costs next to scanning every case for the colour range.
add_executable(bench_result_playback result_playback_bench.cpp)
tarvolen_warnings(bench_result_playback)
target_link_libraries(bench_result_playback PRIVATE tarvolen_core)
