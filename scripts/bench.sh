#!/usr/bin/env bash
# Builds Korvel and runs one benchmark program with the test set-up (SQLite3 ODBC and a throwaway
# PostgreSQL on loopback, both with the drivers' default settings), e.g.
#   bash scripts/bench.sh data_diff 1000000
# Without a name it lists the programs. The arguments after the name go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVEL_BUILD_DIR:-$root/build}
if [ $# -eq 0 ]; then
  ls "$root/bench"/*.cpp | xargs -n1 basename | sed 's/\.cpp$//'
  exit 0
fi
name=$1
shift
bash scripts/deps.sh
bash scripts/build.sh
. scripts/test-env.sh
korvel_test_env "$root"
"$build/bench/bench_$name" "$@"
