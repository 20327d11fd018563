# Steady panel analysis of 2 500 to 50 000 panels (VoranCore; the static archive: the bench chooses the solver).
add_executable(voran_steady_bench voran_steady_bench.cpp)
tarvolen_warnings(voran_steady_bench)
target_include_directories(voran_steady_bench PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(voran_steady_bench PRIVATE voran_core_static openblas)
