add_executable(section_bench section_bench.cpp)
tarvolen_warnings(section_bench)
target_link_libraries(section_bench PRIVATE ZeltoCore benchmark::benchmark benchmark::benchmark_main)
