# Saving and loading a project with a large hand-built mesh history.
add_executable(bench_project_file project_file_bench.cpp)
tarvolen_warnings(bench_project_file)
target_link_libraries(bench_project_file PRIVATE tarvolen_core)
