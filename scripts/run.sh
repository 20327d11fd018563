#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job on a bundled example.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bootstrap
build_tree "$ROOT/build"
"$ROOT/build/examples/api_demo"
