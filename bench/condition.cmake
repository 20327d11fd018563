# The cost of the condition estimate of the factorized stiffness against the
# factorization itself, on generated shell, solid and beam models (a plain
# program: one run per model is the measurement).
add_executable(condition_bench condition_bench.cpp)
tarvolen_warnings(condition_bench)
target_link_libraries(condition_bench PRIVATE zelto_core_static)
