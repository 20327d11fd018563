# The main window's resident memory around Run All and File > New on the wing
# box refined to about 100 000 shells (a window program: run it on a display,
# e.g. through run-with-display.sh; not in the default test run).
if(TARGET tarvolen_gui_testing)
  add_executable(bench_window_memory window_memory_bench.cpp
                 ${PROJECT_SOURCE_DIR}/Tarvolen/gui/shell/tests/ShellTesting.cpp)
  tarvolen_warnings(bench_window_memory)
  target_include_directories(bench_window_memory PRIVATE ${PROJECT_SOURCE_DIR}/Tarvolen/core/tests
                                                        ${PROJECT_SOURCE_DIR}/Tarvolen/gui/shell/tests)
  target_link_libraries(bench_window_memory PRIVATE tarvolen_gui_testing)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WINDOW_MEMORY_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
  target_link_libraries(bench_window_memory PRIVATE PkgConfig::WINDOW_MEMORY_GLIB)
endif()
