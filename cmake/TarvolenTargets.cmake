# Common settings for the project's own targets.

# Warnings are errors on our code (never on outside headers, which are
# included as system headers).
# A shared library must resolve every symbol at link time, so that a missing
# dependency shows when it is built, not when it is loaded. (Not in the clang
# fuzz tree: there shared libraries leave the sanitizer runtime to the program.)
function(tarvolen_shared_library_links_fully target)
  if(NOT TARVOLEN_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

function(tarvolen_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string
  # concatenation (std::string operator+ with a literal) that cannot happen;
  # the warning is a known false positive of that release and is off there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

if(TARVOLEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tarvolen_gtest(<name> SOURCES ... LIBS ...): a GoogleTest executable whose
# cases are registered with CTest one by one.
function(tarvolen_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarvolen_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${labels}")
endfunction()

# Fuzzing with libFuzzer (clang only). With TARVOLEN_FUZZ on, the whole tree is
# compiled with coverage instrumentation and the address and undefined-behaviour
# sanitizers, tarvolen_fuzzer targets are built and collected in the custom
# target `fuzzers`, and each is registered as a CTest test labelled `fuzz` that
# runs for TARVOLEN_FUZZ_SECONDS. Such a tree is meant for the fuzz targets
# only: build it with `--target fuzzers`.
option(TARVOLEN_FUZZ "Build the libFuzzer targets (clang only) and register them as tests labelled fuzz" OFF)
set(TARVOLEN_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz test runs")
set(TARVOLEN_FUZZ_ACTIVE OFF)
if(TARVOLEN_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TARVOLEN_FUZZ_ACTIVE ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # The customary mark of a fuzzing build: code may lower its size limits.
    add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    add_custom_target(fuzzers)
  else()
    message(WARNING "TARVOLEN_FUZZ needs clang (CXX is ${CMAKE_CXX_COMPILER_ID}); no fuzz targets are built")
  endif()
endif()

# tarvolen_fuzzer(<name> SOURCES ... LIBS ... [CORPUS <dir>]): a libFuzzer
# executable (its sources define LLVMFuzzerTestOneInput) and its bounded CTest
# run. Seeds are read from CORPUS (default: corpus/<name> beside the calling
# CMakeLists.txt), which is never written; new inputs go to the build tree and
# crashing inputs to <build>/artifacts/. Does nothing unless fuzzing is active.
function(tarvolen_fuzzer name)
  if(NOT TARVOLEN_FUZZ_ACTIVE)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  add_executable(${name} ${F_SOURCES})
  tarvolen_warnings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${TARVOLEN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${work}/artifacts/ ${work}/corpus ${F_CORPUS})
  math(EXPR limit "${TARVOLEN_FUZZ_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# ThreadSanitizer, in a build tree of its own (it cannot be combined with the
# address sanitizer nor with the fuzz tree). With TARVOLEN_TSAN on, the whole
# tree is compiled with -fsanitize=thread, so the libraries a threaded test
# drives are instrumented as they are shipped, and tarvolen_tsan_gtest and
# tarvolen_tsan_pytest register the threaded tests (label `tsan`) and collect
# their targets in the custom target `tsan_tests`. Such a tree is meant for
# those only: build it with `--target tsan_tests` and run `ctest -L tsan`. In
# other trees both functions do nothing; the same test sources run there in
# their ordinary test programs.
#
# The tests run with one OpenMP thread (OMP_THREAD_LIMIT also holds libraries
# such as CHOLMOD that ask for a thread count of their own) and one BLAS
# thread: GCC's OpenMP runtime and OpenBLAS are not instrumented, so their
# barriers are invisible to the sanitizer and their workers' writes would show
# as races. The threads under test are the callers' own (run control,
# progress, callbacks, locks).
option(TARVOLEN_TSAN "Build the threaded tests under ThreadSanitizer (a tree of its own, label tsan)" OFF)
if(TARVOLEN_TSAN)
  if(TARVOLEN_SANITIZE OR TARVOLEN_FUZZ)
    message(FATAL_ERROR "TARVOLEN_TSAN needs a build tree of its own (without TARVOLEN_SANITIZE and TARVOLEN_FUZZ)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_custom_target(tsan_tests)
endif()
# A reported race makes the test process exit with status 66. The
# suppressions (cmake/tsan.supp) name what the sanitizer cannot see.
set(TARVOLEN_TSAN_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp"
    "OMP_NUM_THREADS=1" "OMP_THREAD_LIMIT=1" "OPENBLAS_NUM_THREADS=1")

# tarvolen_tsan_gtest(<name> SOURCES ... LIBS ... [FILTER <gtest filter>]): a
# GoogleTest program of threaded tests (only the cases FILTER selects), each
# case a CTest test "tsan.<case>" labelled tsan. Only in a TARVOLEN_TSAN tree.
function(tarvolen_tsan_gtest name)
  if(NOT TARVOLEN_TSAN)
    return()
  endif()
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarvolen_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  # The environment through a launcher: a test property could hold one variable only.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${TARVOLEN_TSAN_ENVIRONMENT}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "tsan." ${filter} PROPERTIES LABELS tsan)
  add_dependencies(tsan_tests ${name})
endfunction()

# Python extension modules (pybind11), built for the interpreter TARVOLEN_PYTHON
# (Debian's /usr/bin/python3, which has NumPy). Another Python version builds
# from the same sources by pointing TARVOLEN_PYTHON at its interpreter.
#
# tarvolen_python_module(<name> SOURCES ... LIBS ...): the module <name>; a
# macro, so that the Python and pybind11 packages are found in the calling
# directory.
macro(tarvolen_python_module name)
  cmake_parse_arguments(TPM "" "" "SOURCES;LIBS" ${ARGN})
  set(Python_EXECUTABLE ${TARVOLEN_PYTHON})
  find_package(Python REQUIRED COMPONENTS Interpreter Development.Module NumPy)
  find_package(pybind11 CONFIG REQUIRED)
  pybind11_add_module(${name} MODULE ${TPM_SOURCES})
  target_link_libraries(${name} PRIVATE ${TPM_LIBS})
  tarvolen_warnings(${name})
  tarvolen_python_module_extras(${name})
endmacro()

# What every module has beyond its sources: __version__ (the project's
# version, TARVOLEN_VERSION in the sources) and its type stub <name>.pyi,
# written beside the module after each build by python/common/make_stub.py
# (not in the sanitizer trees, whose modules need preloaded runtimes).
function(tarvolen_python_module_extras name)
  target_compile_definitions(${name} PRIVATE TARVOLEN_VERSION="${PROJECT_VERSION}")
  if(NOT TARVOLEN_SANITIZE AND NOT TARVOLEN_TSAN)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=$<TARGET_FILE_DIR:${name}> PYTHONDONTWRITEBYTECODE=1
              ${TARVOLEN_PYTHON} ${PROJECT_SOURCE_DIR}/python/common/make_stub.py ${name}
              $<TARGET_FILE_DIR:${name}>/${name}.pyi
      COMMENT "Type stub of ${name}" VERBATIM)
  endif()
endfunction()

# tarvolen_pytest(<module target> [TESTS <test_*.py files>] [ENVIRONMENT ...]
#                 [LABELS ...] [PREFIX <text>]): each pytest file becomes one
# CTest test <prefix><module>.<file>, run by TARVOLEN_PYTHON with the module's
# folder on PYTHONPATH (label `unit` unless LABELS is given).
#
# In the sanitizer build the module carries the address sanitizer, which must
# be the first library of the process: its runtime is preloaded into the
# interpreter, and so is the C++ runtime, since the sanitizer intercepts C++
# exceptions and must find the runtime's own throw when it starts. The
# interpreter's own lifetime allocations are not leaks of ours, so leak
# detection is off in these tests. In a ThreadSanitizer tree its runtime is
# preloaded in the same way.
function(tarvolen_pytest module)
  cmake_parse_arguments(T "" "PREFIX" "TESTS;ENVIRONMENT;LABELS" ${ARGN})
  set(env "PYTHONPATH=$<TARGET_FILE_DIR:${module}>" "PYTHONDONTWRITEBYTECODE=1" ${T_ENVIRONMENT})
  if(TARVOLEN_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND env "LD_PRELOAD=${asan_runtime} ${cxx_runtime}" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
  if(TARVOLEN_TSAN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE tsan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND env "LD_PRELOAD=${tsan_runtime}")
  endif()
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  foreach(test_file IN LISTS T_TESTS)
    get_filename_component(test_name ${test_file} NAME_WE)
    add_test(NAME ${T_PREFIX}${module}.${test_name}
             COMMAND ${TARVOLEN_PYTHON} -m pytest -q -p no:cacheprovider ${test_file})
    set_tests_properties(${T_PREFIX}${module}.${test_name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
  endforeach()
endfunction()

# tarvolen_tsan_pytest(<module target> TESTS ... [ENVIRONMENT ...]): threaded
# pytest files of a module as CTest tests "tsan.<module>.<file>" labelled tsan,
# with the ThreadSanitizer runtime preloaded. Only in a TARVOLEN_TSAN tree.
function(tarvolen_tsan_pytest module)
  if(NOT TARVOLEN_TSAN)
    return()
  endif()
  cmake_parse_arguments(T "" "" "TESTS;ENVIRONMENT" ${ARGN})
  tarvolen_pytest(${module} TESTS ${T_TESTS} LABELS tsan PREFIX "tsan."
                  ENVIRONMENT ${TARVOLEN_TSAN_ENVIRONMENT} ${T_ENVIRONMENT})
  add_dependencies(tsan_tests ${module})
endfunction()
