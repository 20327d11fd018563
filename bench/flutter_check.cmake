# The flutter task of a 20 000-panel thin lifting surface through the
# application's check mode (a child process), and the dense against the
# compressed harmonic road on smaller sizes of the same project.
if(TARGET Tarvolen)
  add_executable(bench_flutter_check flutter_check_bench.cpp)
  tarvolen_warnings(bench_flutter_check)
  target_include_directories(bench_flutter_check PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests
                                                         ${PROJECT_SOURCE_DIR}/include
                                                         ${PROJECT_SOURCE_DIR}/outside/voran_core)
  target_link_libraries(bench_flutter_check PRIVATE tarvolen_core)
  target_compile_definitions(bench_flutter_check PRIVATE
    TARVOLEN_EXECUTABLE="$<TARGET_FILE:Tarvolen>"
    TARVOLEN_RUN_WITH_DISPLAY="${PROJECT_SOURCE_DIR}/Tarvolen/gui/testing/run-with-display.sh")
  add_dependencies(bench_flutter_check Tarvolen)
endif()
