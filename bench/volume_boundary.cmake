# Boundary faces and edges of about a million tetrahedra, cold and cached.
add_executable(bench_volume_boundary volume_boundary_bench.cpp)
tarvolen_warnings(bench_volume_boundary)
target_link_libraries(bench_volume_boundary PRIVATE tarvolen_core)
