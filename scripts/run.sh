#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job: ZeltoSolver on the
# bundled cantilever deck (examples/decks/cantilever_beam.dat), in a fresh
# folder under build/, then shows a summary of the results file.
# Usage: scripts/run.sh [deck in examples/decks]   (default cantilever_beam.dat)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

deck="${1:-cantilever_beam.dat}"

bootstrap
build_tree "$ROOT/build"

run_dir="$ROOT/build/example-run"
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$ROOT"/examples/decks/* "$run_dir"/
cd "$run_dir"

status=0
"$ROOT/build/zelto_solver/ZeltoSolver" "job=$deck" || status=$?
job="${deck%.*}"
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
