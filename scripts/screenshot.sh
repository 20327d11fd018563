#!/usr/bin/env bash
# Takes the picture of the main window that README.md shows
# (docs/images/main-window.png): the wing box example opened in the main
# window on a virtual display, its tasks run with Run All, and the static
# displacement plotted on the deformed box as a user plots it from the tasks
# tree. The window test that does this checks what the picture must show
# (the coloured box, the colour bar, both tips raised) before it saves it.
# Look at the picture before committing it.
#
# Usage: scripts/screenshot.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bootstrap
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$ROOT/build" -j "$JOBS" --target tarvolen_wing_box_window_tests

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
TARVOLEN_SCREENSHOT_DIR="$shots" "$ROOT/Tarvolen/gui/testing/run-with-display.sh" \
  "$ROOT/build/Tarvolen/gui/shell/tests/tarvolen_wing_box_window_tests" \
  --gtest_filter=WingBoxResults.DisplacementModeShapeAndBucklingModeShowOnTheDeformedBox

picture="$ROOT/docs/images/main-window.png"
mkdir -p "$(dirname "$picture")"
optipng -quiet -o2 -strip all -out "$shots/optimised.png" "$shots/wing_box_static_displacement.png"
mv "$shots/optimised.png" "$picture"
echo "screenshot: $picture ($(stat -c %s "$picture") bytes)"
