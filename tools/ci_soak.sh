#!/bin/sh
# Builds tangleburr_soak with AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder and runs it: every bot, invariants checked after every tick. Exits non-zero on any
# violation or sanitizer report.
#
#   tools/ci_soak.sh [TICKS [SEED]]   (defaults 1000000 and 7; env BUILD_DIR, JOBS, SANITIZE=OFF)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
ticks=${1:-1000000}
seed=${2:-7}
build=${BUILD_DIR:-$root/build-soak}
jobs=${JOBS:-8}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANGLEBURR_SANITIZE="${SANITIZE:-ON}" -DTANGLEBURR_WERROR=ON \
  -DTANGLEBURR_TESTS=OFF -DTANGLEBURR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tangleburr_soak >/dev/null

"$build/tools/soak/tangleburr_soak" --ticks "$ticks" --seed "$seed" --bot both
