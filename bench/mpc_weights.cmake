# Slave weights of 5 000 averaging multi-point constraints on a 200 000-element
# mesh: one whole-mesh pass per constraint against one gathering for all.
add_executable(bench_mpc_weights mpc_weights_bench.cpp)
tarvolen_warnings(bench_mpc_weights)
target_link_libraries(bench_mpc_weights PRIVATE tarvolen_core)
