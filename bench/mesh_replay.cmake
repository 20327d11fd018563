# Replay of a hand-built mesh (node and surface tables, a set editor) and the
# snapshot copies the replay and the worker hand-over make.
add_executable(bench_mesh_replay mesh_replay_bench.cpp)
tarvolen_warnings(bench_mesh_replay)
target_link_libraries(bench_mesh_replay PRIVATE tarvolen_core)
