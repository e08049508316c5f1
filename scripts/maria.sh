#!/usr/bin/env bash
# A throwaway MariaDB server on loopback for the tests, with its own data folder and socket.
#   maria.sh start DIR   -> prints KORVEL_MARIA_PORT=... lines to source
#   maria.sh stop DIR
set -euo pipefail
cmd=$1 dir=$2
case $cmd in
start)
  # Temporary tables and files go into a folder of the server's own, not the system's: work
  # beside it that clears the system's folder would take them away under a running statement.
  rm -rf "$dir"; mkdir -p "$dir/tmp"; chown mysql:mysql "$dir" "$dir/tmp"; chmod 700 "$dir/tmp"
  pw=${KORVEL_MARIA_PASSWORD:-korvel_pw}
  runuser -u mysql -- mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=socket \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  # Several test runs may start side by side: a port taken between the probe and the start is
  # simply skipped.
  port=""
  for p in $(seq 53306 53506); do
    (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null && continue
    rm -f "$dir/server.pid"
    runuser -u mysql -- mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysql.sock" \
      --pid-file="$dir/server.pid" --tmpdir="$dir/tmp" --port="$p" --bind-address=127.0.0.1 --skip-name-resolve \
      --log-error="$dir/server.log" --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
      --innodb-flush-log-at-trx-commit=0 --sync-binlog=0 --max-connections=300 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_bin >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
      [ -S "$dir/mysql.sock" ] && mariadb-admin --no-defaults --socket="$dir/mysql.sock" -uroot ping >/dev/null 2>&1 && break
      kill -0 $! 2>/dev/null || break
      sleep 0.2
    done
    if mariadb-admin --no-defaults --socket="$dir/mysql.sock" -uroot ping >/dev/null 2>&1; then
      port=$p
      break
    fi
    kill $! 2>/dev/null || true
    wait $! 2>/dev/null || true
  done
  [ -n "$port" ] || { echo "MariaDB did not start on any port (see $dir/server.log)" >&2; exit 1; }
  # The test user may make and drop databases of its own (the tests make one per case).
  mariadb --no-defaults --socket="$dir/mysql.sock" -uroot -e "
    CREATE USER 'korvel'@'127.0.0.1' IDENTIFIED BY '$pw';
    CREATE USER 'korvel'@'localhost' IDENTIFIED BY '$pw';
    GRANT ALL PRIVILEGES ON *.* TO 'korvel'@'127.0.0.1';
    GRANT ALL PRIVILEGES ON *.* TO 'korvel'@'localhost';
    CREATE DATABASE korvel_test CHARACTER SET utf8mb4;"
  echo "KORVEL_MARIA_PORT=$port"
  echo "KORVEL_MARIA_USER=korvel"
  echo "KORVEL_MARIA_PASSWORD=$pw"
  echo "KORVEL_MARIA_DATABASE=korvel_test"
  echo "KORVEL_MARIA_SOCKET=$dir/mysql.sock"
  ;;
stop)
  if [ -f "$dir/server.pid" ]; then
    kill "$(cat "$dir/server.pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do
      [ -f "$dir/server.pid" ] || break
      kill -0 "$(cat "$dir/server.pid" 2>/dev/null || echo 0)" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -rf "$dir"
  ;;
*) echo "usage: maria.sh start|stop DIR" >&2; exit 2 ;;
esac
