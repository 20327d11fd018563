#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in the
# normal build (the window tests a second time with a window manager on their
# displays) and once under the address and undefined-behaviour sanitizers;
# builds the threaded tests under ThreadSanitizer in a tree of their own and
# runs them; then builds the libFuzzer targets with clang and runs each for a
# bounded time.
# Exits non-zero on any failure.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bootstrap

# ctest runs many test programs at once, so that they do not starve one
# another each keeps to few threads: the two variables cap every thread team
# of the solver, the math layer and the panel method, and a single-threaded
# BLAS starts no threads of its own (a test that forks under an address-space
# limit needs that).
export OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=1 OMP_WAIT_POLICY=PASSIVE

echo "== build (RelWithDebInfo)"
build_tree "$ROOT/build"
echo "== tests"
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure --timeout 900

# Window tests again with a window manager on each display, as a user's
# desktop has one: it frames, places and focuses the windows.
echo "== window tests under a window manager"
TARVOLEN_TEST_WM=openbox ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure --timeout 900 -L gui

echo "== build (sanitizers)"
build_tree "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTARVOLEN_SANITIZE=ON -DTARVOLEN_BUILD_BENCH=OFF
echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build-sanitize" -j "$JOBS" --output-on-failure --timeout 1800 -L unit

echo "== build (ThreadSanitizer, the threaded tests only)"
cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja "${launcher[@]}" -DTARVOLEN_TSAN=ON -DTARVOLEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build-tsan" -j "$JOBS" --target tsan_tests
echo "== threaded tests under ThreadSanitizer"
ctest --test-dir "$ROOT/build-tsan" -j "$JOBS" --output-on-failure --timeout 900 -L tsan

echo "== fuzzers (clang, bounded time)"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja "${launcher[@]}" -DTARVOLEN_FUZZ=ON -DTARVOLEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build-fuzz" -j "$JOBS" --target fuzzers
ctest --test-dir "$ROOT/build-fuzz" -j "$JOBS" --output-on-failure -L fuzz

echo "== all tests passed"
