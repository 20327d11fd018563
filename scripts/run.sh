#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application on the bundled
# example project (examples/wing_box/wing_box.tarvolen, a parametric wing box,
# or the project given): on a desktop (DISPLAY set) the main window opens on it;
# without a display the check mode runs it (every task solved, --run) on a
# virtual display of its own and the check report with the tasks' results is
# printed (exit code 0 when the check passes, 1 when it fails).
#
# The console solver's road: --deck runs ZeltoSolver on a deck of
# examples/decks in a fresh folder under build/ and shows a summary of the
# results file.
#
# Usage: scripts/run.sh [project.tarvolen]
#        scripts/run.sh --deck [deck in examples/decks]   (default cantilever_beam.dat)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_deck() {
  local deck="${1:-cantilever_beam.dat}"
  local run_dir="$ROOT/build/example-run"
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  cp "$ROOT"/examples/decks/* "$run_dir"/
  cd "$run_dir"

  local status=0
  "$ROOT/build/zelto_solver/ZeltoSolver" "job=$deck" || status=$?
  local job="${deck%.*}"
  if [ "$status" -ne 0 ]; then
    echo "ZeltoSolver failed (exit code $status); see $run_dir/$job.log" >&2
    exit "$status"
  fi

  echo
  echo "== $job.res: summary (full file: $run_dir/$job.res)"
  awk '
    /^NUM_/ || /^TASK / { print; next }
    $1 == "CASE" { c = $2; block = ""; next }
    $1 == "DISPLACEMENT" || $1 == "MAX_ELEM_STRESS_VONMISES" { block = $1; next }
    block == "DISPLACEMENT" && NF == 7 {
      t = sqrt($2 * $2 + $3 * $3 + $4 * $4)
      if (!(c in umax) || t > umax[c]) { umax[c] = t; unode[c] = $1; urow[c] = $0 }
      next
    }
    block == "MAX_ELEM_STRESS_VONMISES" && NF == 2 {
      if (!(c in smax) || $2 + 0 > smax[c]) { smax[c] = $2 + 0; selem[c] = $1 }
      next
    }
    END {
      for (k = 1; (k in umax) || (k in smax); k++) {
        printf "CASE %d\n", k
        if (k in umax) {
          printf "  largest displacement: node %d, |u| = %.6g\n", unode[k], umax[k]
          printf "  %12s %12s %12s %12s %12s %12s %12s\n", "node", "ux", "uy", "uz", "rx", "ry", "rz"
          print "  " urow[k]
        }
        if (k in smax) printf "  largest von Mises stress: element %d, %.6g\n", selem[k], smax[k]
      }
    }
  ' "$job.res"
}

run_application() {
  local project
  project="$(realpath "${1:-$ROOT/examples/wing_box/wing_box.tarvolen}")"
  local program="$ROOT/build/Tarvolen/Tarvolen"
  if [ -n "${DISPLAY:-}" ]; then
    exec "$program" "$project"
  fi

  # No display: the check mode, on a virtual display (the toolkit needs one).
  local run_dir="$ROOT/build/example-run"
  mkdir -p "$run_dir"
  local log="$run_dir/check.log"
  local status=0
  "$ROOT/Tarvolen/gui/testing/run-with-display.sh" "$program" --check "$project" --run --log "$log" || status=$?
  if [ -f "$log" ]; then
    # The report follows the first empty line of the log.
    sed -n '/^$/,$p' "$log" | sed '1d'
    echo "(full log: $log)"
  fi
  exit "$status"
}

bootstrap
build_tree "$ROOT/build"

if [ "${1:-}" = "--deck" ]; then
  run_deck "${2:-}"
else
  run_application "${1:-}"
fi
