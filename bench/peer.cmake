# ZeltoSolver against CalculiX (ccx) on the same generated hexahedral blocks
# of about 100k, 300k and 600k equations: static and 20 lowest modes, time and
# peak memory of each run (a plain program: one run per model and solver).
add_executable(peer_bench peer_bench.cpp)
tarvolen_warnings(peer_bench)
add_dependencies(peer_bench ZeltoSolver)
# The dense matrix-multiply rate of the machine during the run.
target_link_libraries(peer_bench PRIVATE ${MATHLIB_OPENBLAS})
target_compile_definitions(peer_bench PRIVATE ZELTO_SOLVER_EXE="$<TARGET_FILE:ZeltoSolver>")
