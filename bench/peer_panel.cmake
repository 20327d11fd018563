# The panel model of peer_bench (peer_panel.h) checked against CalculiX on a
# small mesh: the generator writes the same model for both solvers.
tarvolen_gtest(peer_panel_tests SOURCES peer_panel_tests.cpp LABELS validation)
target_include_directories(peer_panel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(peer_panel_tests ZeltoSolver)
target_compile_definitions(peer_panel_tests PRIVATE ZELTO_SOLVER_EXE="$<TARGET_FILE:ZeltoSolver>")
