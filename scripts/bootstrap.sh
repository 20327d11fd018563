#!/usr/bin/env bash
# Installs every system package the build and the tests need (Debian, apt-get).
# Idempotent: when everything is installed it only runs dpkg-query and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev ccache
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # dense and sparse linear algebra
  libopenblas-dev liblapacke-dev libsuitesparse-dev libmumps-seq-dev
  libmetis-dev libscotch-dev libspectra-dev libeigen3-dev libomp-14-dev
  # algebraic multigrid (BoomerAMG) for the iterative static solution
  libhypre-dev
  # geometry
  libcgal-dev
  # Python modules (Debian's interpreter with NumPy)
  python3 python3-dev python3-numpy python3-pytest pybind11-dev
  # application: wxWidgets (GTK3 + OpenGL), GLEW, stb
  libwxgtk3.2-dev libwxgtk-gl3.2-1 libgtk-3-dev wx3.2-doc libglew-dev libstb-dev
  # the monospaced font of the 3D view's texts (DejaVu Sans Mono, free licence), built in
  fonts-dejavu-core
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  # headless display for window tests, a window manager to run them under too,
  # and the tools that drive and photograph a desktop as a user has it
  xvfb xauth mesa-utils openbox xdotool imagemagick x11-utils
  # the X test extension through which window tests turn the mouse wheel
  libxtst-dev
  # the lossless PNG optimiser of scripts/screenshot.sh
  optipng
  # outside reference tools used by the tests
  gmsh python3-gmsh calculix-ccx calculix-ccx-test
  # desktop integration: the MIME database tool, and GIO from Python to read
  # back a file association as the desktop reads it
  shared-mime-info python3-gi gir1.2-glib-2.0
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
