#!/usr/bin/env bash
# Builds Korvel and runs every test against real drivers: SQLite3 ODBC on files the tests make,
# psqlODBC on a throwaway PostgreSQL cluster and MariaDB Connector/ODBC on a throwaway MariaDB
# server, both on loopback. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh
build=${KORVEL_BUILD_DIR:-$root/build}

. scripts/test-env.sh
korvel_test_env "$root"

ctest --test-dir "$build" --output-on-failure -j"${KORVEL_TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
