# System matrix assembly of hexahedral and shell models (a plain program:
# one run per model size is the measurement).
add_executable(assembly_bench assembly_bench.cpp)
tarvolen_warnings(assembly_bench)
target_link_libraries(assembly_bench PRIVATE zelto_core_static OpenMP::OpenMP_CXX)
