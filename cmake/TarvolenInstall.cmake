# Install rules of the Python modules: `cmake --install <build>` (or with
# --prefix <dir>) puts
#   <prefix>/lib/python3.X/dist-packages/  the three modules and their type stubs
#   <prefix>/lib/tarvolen/                 the libraries they load
# Each installed module finds its libraries relative to itself ($ORIGIN), so a
# prefix can be moved or copied as a whole; nothing installed searches the
# build tree. With the default prefix /usr/local, Debian's /usr/bin/python3
# imports the modules as they are; for another prefix, put its dist-packages
# folder on PYTHONPATH.
include(GNUInstallDirs)

set(Python_EXECUTABLE ${TARVOLEN_PYTHON})
find_package(Python REQUIRED COMPONENTS Interpreter)
set(TARVOLEN_PYTHON_INSTALL_DIR
    "${CMAKE_INSTALL_LIBDIR}/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/dist-packages"
    CACHE STRING "Folder, relative to the install prefix, that receives the Python modules")
set(TARVOLEN_LIBRARY_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/tarvolen"
    CACHE STRING "Folder, relative to the install prefix, that receives the modules' libraries")
file(RELATIVE_PATH tarvolen_module_to_libraries "/${TARVOLEN_PYTHON_INSTALL_DIR}" "/${TARVOLEN_LIBRARY_INSTALL_DIR}")

# The libraries find each other beside themselves; system libraries that were
# linked from outside the build tree keep their folders.
set(tarvolen_installed_libraries ZeltoCore lattisor voran_core timer gaugeline blas_workspace)
set_target_properties(${tarvolen_installed_libraries} PROPERTIES
  INSTALL_RPATH "$ORIGIN" INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS ${tarvolen_installed_libraries}
  LIBRARY DESTINATION ${TARVOLEN_LIBRARY_INSTALL_DIR} NAMELINK_SKIP COMPONENT python)

set(tarvolen_python_modules ZeltoCorePython LattisorPython VoranCorePython)
set_target_properties(${tarvolen_python_modules} PROPERTIES
  INSTALL_RPATH "$ORIGIN/${tarvolen_module_to_libraries}" INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS ${tarvolen_python_modules} LIBRARY DESTINATION ${TARVOLEN_PYTHON_INSTALL_DIR} COMPONENT python)
foreach(module IN LISTS tarvolen_python_modules)
  # The stubs are written by the build (none in the sanitizer trees).
  install(FILES $<TARGET_FILE_DIR:${module}>/${module}.pyi DESTINATION ${TARVOLEN_PYTHON_INSTALL_DIR}
          COMPONENT python OPTIONAL)
endforeach()

