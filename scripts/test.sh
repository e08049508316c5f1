#!/usr/bin/env bash
# Builds Korvel and runs every test against real drivers: SQLite3 ODBC on files the tests make,
# and psqlODBC on a throwaway PostgreSQL cluster on loopback. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh
build=${KORVEL_BUILD_DIR:-$root/build}

work=$(mktemp -d /tmp/korvel-test.XXXXXX)
chmod 755 "$work"
cleanup() { bash "$root/scripts/pg.sh" stop "$work/pg" || true; rm -rf "$work"; }
trap cleanup EXIT

. scripts/odbc-env.sh
korvel_odbc_env "$work/odbc"
set -a
eval "$(bash scripts/pg.sh start "$work/pg")"
set +a
cat >> "$ODBCINI" <<INI
[Korvel Test PG]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$KORVEL_PG_PORT
Database=$KORVEL_PG_DATABASE
INI
export KORVEL_PG_DSN="Korvel Test PG"
export KORVEL_PG_REQUIRED=1
export KORVEL_TEST_TMP=$work
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data-home XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}

ctest --test-dir "$build" --output-on-failure -j"${KORVEL_TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
