# The 20 lowest natural frequencies of a generated shell model and of a
# hexahedral model, clamped or free (a plain program: one run per model is
# the measurement).
add_executable(eigen_bench eigen_bench.cpp)
tarvolen_warnings(eigen_bench)
target_link_libraries(eigen_bench PRIVATE ZeltoCore)
