# The whole linear static run of ZeltoSolver on a generated hexahedral block
# (a plain program: one run is the measurement).
add_executable(static_bench static_bench.cpp)
tarvolen_warnings(static_bench)
add_dependencies(static_bench ZeltoSolver)
target_compile_definitions(static_bench PRIVATE ZELTO_SOLVER_EXE="$<TARGET_FILE:ZeltoSolver>")
