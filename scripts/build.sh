#!/usr/bin/env bash
# Configures and builds Korvel into build/ (or $KORVEL_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEL_BUILD_DIR:-$root/build}
gen=()
[ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && gen=(-G Ninja); }
cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=${KORVEL_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for t in ${KORVEL_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"${KORVEL_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
