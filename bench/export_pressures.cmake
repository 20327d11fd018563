# Nastran and Abaqus exports of a plate of 200 000 quadrilaterals under a
# pressure given element by element (200 000 rows).
add_executable(bench_export_pressures export_pressures_bench.cpp)
tarvolen_warnings(bench_export_pressures)
target_link_libraries(bench_export_pressures PRIVATE tarvolen_core)
