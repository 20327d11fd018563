# Shared by run.sh and test.sh: install what is missing, then configure and
# build one build tree. Usage: build_tree <dir> [cmake options...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# nproc counts OMP_NUM_THREADS when it is set; the build and ctest use every
# processor, and test.sh caps the thread teams of each test itself.
JOBS="${JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}"

bootstrap() {
  "$ROOT/scripts/bootstrap.sh"
}

# A compiler cache where one is installed: later builds of the same sources
# (another build tree or checkout of them) compile only what changed.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build_tree() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
