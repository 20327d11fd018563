# Transient response: initialisation and the cost of one step (a plain
# program: one run per model and scheme is the measurement).
add_executable(transient_bench transient_bench.cpp)
tarvolen_warnings(transient_bench)
target_link_libraries(transient_bench PRIVATE ZeltoCore)
