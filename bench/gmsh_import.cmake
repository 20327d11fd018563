# Import of a Gmsh mesh of a million hexahedra that gmsh writes at bench time:
# gmsh's own reader, our reader, and the whole merge into a project.
find_program(BENCH_GMSH gmsh)
add_executable(bench_gmsh_import gmsh_import_bench.cpp)
tarvolen_warnings(bench_gmsh_import)
target_link_libraries(bench_gmsh_import PRIVATE tarvolen_core)
target_compile_definitions(bench_gmsh_import PRIVATE BENCH_GMSH="${BENCH_GMSH}" BENCH_PYTHON="${TARVOLEN_PYTHON}")
