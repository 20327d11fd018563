# The math library layer: factorization, inertia, eigen modes, stop latency.
add_executable(mathlib_bench mathlib_bench.cpp)
tarvolen_warnings(mathlib_bench)
target_link_libraries(mathlib_bench PRIVATE mathlib)
target_include_directories(mathlib_bench PRIVATE ${PROJECT_SOURCE_DIR}/outside/mathlib/tests
                                                 ${PROJECT_SOURCE_DIR}/outside/mathlib)
