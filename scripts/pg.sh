#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on loopback for the tests.
#   pg.sh start DIR   -> prints KORVEL_PG_PORT=... lines to source
#   pg.sh stop DIR
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
case $cmd in
start)
  # The server's own temporary files stay in its data folder; whatever else it or its libraries
  # put in the temporary folder goes into one of its own.
  rm -rf "$dir"; mkdir -p "$dir/tmp"; chown postgres:postgres "$dir" "$dir/tmp"; chmod 700 "$dir/tmp"
  pw=${KORVEL_PG_PASSWORD:-korvel_pw}
  runuser -u postgres -- "$bin/initdb" -D "$dir/data" -E UTF8 --locale=C.UTF-8 -A trust -U postgres >"$dir/initdb.log" 2>&1
  cat > "$dir/data/pg_hba.conf" <<HBA
local all all trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  # Several test runs may start side by side: a port taken between the probe and the start is
  # simply skipped.
  port=""
  for p in $(seq 55432 55632); do
    (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null && continue
    if TMPDIR="$dir/tmp" runuser -u postgres -- "$bin/pg_ctl" -D "$dir/data" -w -l "$dir/server.log" \
      -o "-p $p -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir -c fsync=off -c password_encryption=scram-sha-256 -c max_connections=200" start >/dev/null 2>&1; then
      port=$p
      break
    fi
  done
  [ -n "$port" ] || { echo "PostgreSQL did not start on any port (see $dir/server.log)" >&2; exit 1; }
  runuser -u postgres -- "$bin/psql" -h "$dir" -p "$port" -U postgres -v ON_ERROR_STOP=1 -q -c \
    "CREATE ROLE korvel LOGIN PASSWORD '$pw' CREATEDB;" -c "CREATE DATABASE korvel_test OWNER korvel ENCODING 'UTF8' TEMPLATE template0;" >/dev/null
  echo "KORVEL_PG_PORT=$port"
  echo "KORVEL_PG_USER=korvel"
  echo "KORVEL_PG_PASSWORD=$pw"
  echo "KORVEL_PG_DATABASE=korvel_test"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    runuser -u postgres -- "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*) echo "usage: pg.sh start|stop DIR" >&2; exit 2 ;;
esac
