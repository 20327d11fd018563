# An item edit and what an operation panel reads while a task's run holds the
# mesh document, against the copy of the document the edit used to make.
add_executable(bench_edit_during_run edit_during_run_bench.cpp)
tarvolen_warnings(bench_edit_during_run)
target_link_libraries(bench_edit_during_run PRIVATE tarvolen_core)
