#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb with Mesa's software
# OpenGL), so that window tests run headless and many at once: Xvfb picks a
# free display number itself (-displayfd) and the server ends with the command.
# Usage: run-with-display.sh <command> [arguments...]
set -euo pipefail

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX +extension RENDER \
  3>"$work/display" 2>"$work/xvfb.log" &
server=$!
wm=
cleanup() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  # The server can miss a termination signal (one that comes while it sets
  # itself up is cleared with its state): it gets five seconds, then is killed.
  kill "$server" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The display number is written, followed by a new line, once the server accepts clients.
# A loaded machine can take many seconds to start it: up to a minute.
for _ in $(seq 1 1200); do
  if grep -q $'\n' "$work/display" 2>/dev/null || [ "$(wc -l <"$work/display")" -ge 1 ]; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run-with-display: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 125
  fi
  sleep 0.05
done
number=$(head -n 1 "$work/display")
if [ -z "$number" ]; then
  echo "run-with-display: Xvfb gave no display number" >&2
  exit 125
fi

export DISPLAY=":$number"
# No desktop session here: keep GTK from looking for the accessibility bus and
# give it a runtime folder of its own.
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# TARVOLEN_TEST_WM names a window manager (openbox, say) to run on the display
# too, as a user's desktop has one: windows are then placed, framed and
# focused by it. It gets a home folder of its own and ends with the server.
if [ -n "${TARVOLEN_TEST_WM:-}" ]; then
  mkdir -p "$work/wm-home"
  HOME="$work/wm-home" "$TARVOLEN_TEST_WM" >"$work/wm.log" 2>&1 &
  wm=$!
  # The manager has taken the display once it has set its check window on the root.
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm" 2>/dev/null || { echo "run-with-display: $TARVOLEN_TEST_WM did not start:" >&2; cat "$work/wm.log" >&2; exit 125; }
    sleep 0.05
  done
fi
set +e
"$@"
status=$?
set -e
exit "$status"
