#!/usr/bin/env bash
# Builds Korvel, creates the SQLite demo database with its data source "Korvel Demo", and starts
# Korvel. Arguments are passed on to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh
build=${KORVEL_BUILD_DIR:-$root/build}

data=${XDG_DATA_HOME:-$HOME/.local/share}/korvel
demo=$data/demo.db
mkdir -p "$data"
if [ ! -s "$demo" ]; then
  sqlite3 "$demo" < data/demo/demo.sql
  echo "Created the demo database $demo"
fi
if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  lib=$(dpkg -L libsqliteodbc | grep '/libsqlite3odbc\.so$' | head -n1)
  printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n' "$lib" "$lib" > "$data/sqlite3-driver.ini"
  odbcinst -i -d -f "$data/sqlite3-driver.ini" >/dev/null
fi
if ! odbcinst -q -s -n "Korvel Demo" >/dev/null 2>&1; then
  printf '[Korvel Demo]\nDriver=SQLite3\nDescription=Korvel demo shop\nDatabase=%s\n' "$demo" > "$data/demo-dsn.ini"
  odbcinst -i -s -h -f "$data/demo-dsn.ini" >/dev/null
  echo "Registered the data source \"Korvel Demo\""
fi

if [ ! -x "$build/korvel" ]; then
  echo "The korvel program is not built yet; the libraries and tests are." >&2
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Korvel on a virtual X display (xvfb-run)."
  exec xvfb-run -a "$build/korvel" "$@"
fi
exec "$build/korvel" "$@"
