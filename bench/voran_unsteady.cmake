# Harmonic and transient analyses and the p-k flutter solution (VoranCore; the static archive: the bench may
# choose the transient analysis's solver).
add_executable(voran_unsteady_bench voran_unsteady_bench.cpp)
tarvolen_warnings(voran_unsteady_bench)
target_include_directories(voran_unsteady_bench PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(voran_unsteady_bench PRIVATE voran_core_static openblas)
