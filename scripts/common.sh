# Shared by run.sh and test.sh: install what is missing, then configure and
# build one build tree. Usage: build_tree <dir> [cmake options...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

bootstrap() {
  "$ROOT/scripts/bootstrap.sh"
}

build_tree() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
