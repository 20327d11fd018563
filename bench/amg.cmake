# Algebraic multigrid (hypre BoomerAMG-PCG) against the direct solution on
# hexahedral blocks and a shell plate: times, memory, iterations, accuracy.
find_path(AMG_BENCH_HYPRE_INCLUDE HYPRE.h PATH_SUFFIXES hypre)
find_library(AMG_BENCH_HYPRE HYPRE)
find_package(MPI COMPONENTS C)
if(AMG_BENCH_HYPRE_INCLUDE AND AMG_BENCH_HYPRE AND MPI_C_FOUND)
  add_executable(amg_bench amg_bench.cpp)
  tarvolen_warnings(amg_bench)
  target_include_directories(amg_bench SYSTEM PRIVATE ${AMG_BENCH_HYPRE_INCLUDE})
  target_include_directories(amg_bench PRIVATE ${PROJECT_SOURCE_DIR}/outside/mathlib/tests)
  target_compile_definitions(amg_bench PRIVATE OMPI_SKIP_MPICXX=1 MPICH_SKIP_MPICXX=1)
  target_link_libraries(amg_bench PRIVATE ${AMG_BENCH_HYPRE} MPI::MPI_C mathlib ${CMAKE_DL_LIBS})
endif()
