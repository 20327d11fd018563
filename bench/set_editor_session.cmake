# A set editor's page turns and picks on a long history of the wing box: the
# mesh before its operation built for every edit, and kept for the session.
add_executable(bench_set_editor_session set_editor_session_bench.cpp)
tarvolen_warnings(bench_set_editor_session)
target_include_directories(bench_set_editor_session PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests)
target_link_libraries(bench_set_editor_session PRIVATE tarvolen_core)
