#!/usr/bin/env bash
# Builds Korvel and runs one benchmark program with the test set-up (SQLite3 ODBC and a throwaway
# PostgreSQL on loopback, both with the drivers' default settings), e.g.
#   bash scripts/bench.sh data_diff 1000000
# Without a name it lists the programs. The arguments after the name go to the program.
#   bash scripts/bench.sh faults --seed N --rounds M
# runs the fault test (tests/test_faults.cpp) with seed N for M rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVEL_BUILD_DIR:-$root/build}
if [ $# -eq 0 ]; then
  { ls "$root/bench"/*.cpp | xargs -n1 basename | sed 's/\.cpp$//'; echo faults; } | sort
  exit 0
fi
name=$1
shift
bash scripts/deps.sh
bash scripts/build.sh
. scripts/test-env.sh
korvel_test_env "$root"
if [ "$name" = faults ]; then
  seed=$(date +%s) rounds=100
  while [ $# -gt 0 ]; do
    case $1 in
    --seed) seed=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench.sh faults [--seed N] [--rounds M]" >&2; exit 2 ;;
    esac
  done
  echo "faults: seed $seed, $rounds rounds"
  KORVEL_FAULTS_SEED=$seed KORVEL_FAULTS_ROUNDS=$rounds "$build/tests/test_faults"
  exit
fi
"$build/bench/bench_$name" "$@"
