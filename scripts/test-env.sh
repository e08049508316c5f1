# Sourced by test.sh and bench.sh: a work folder, a private ODBC set-up, a throwaway PostgreSQL
# cluster and a throwaway MariaDB server on loopback with the data sources "Korvel Test PG" and
# "Korvel Test MariaDB" (the drivers' default settings), and the environment the test and benchmark
# programs read. Everything goes when the calling shell exits.
korvel_test_env() {
  korvel_root=$1
  work=$(mktemp -d /tmp/korvel-test.XXXXXX)
  chmod 755 "$work"
  cleanup() {
    bash "$korvel_root/scripts/pg.sh" stop "$work/pg" || true
    bash "$korvel_root/scripts/maria.sh" stop "$work/maria" || true
    rm -rf "$work"
  }
  trap cleanup EXIT

  . "$korvel_root/scripts/odbc-env.sh"
  korvel_odbc_env "$work/odbc"
  set -a
  eval "$(bash "$korvel_root/scripts/pg.sh" start "$work/pg")"
  eval "$(bash "$korvel_root/scripts/maria.sh" start "$work/maria")"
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
  cat >> "$ODBCINI" <<INI
[Korvel Test MariaDB]
Driver=MariaDB Unicode
SERVER=127.0.0.1
PORT=$KORVEL_MARIA_PORT
DATABASE=$KORVEL_MARIA_DATABASE
INI
  export KORVEL_MARIA_DSN="Korvel Test MariaDB"
  export KORVEL_MARIA_REQUIRED=1
  export KORVEL_TEST_TMP=$work
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data-home XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export QT_QPA_PLATFORM=offscreen
  export LSAN_OPTIONS=suppressions=$korvel_root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}
  export TSAN_OPTIONS=suppressions=$korvel_root/scripts/tsan.supp:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}
}
