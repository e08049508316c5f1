# Sourced: a private unixODBC configuration in $1 (drivers and data sources), so that nothing reads
# or writes /etc/odbc*.ini or ~/.odbc.ini. unixODBC reads ODBCSYSINI once per process: this must be
# in the environment before the first ODBC call.
korvel_odbc_env() {
  local dir=$1
  mkdir -p "$dir"
  local sqlite pg pga maria
  sqlite=$(dpkg -L libsqliteodbc | grep '/libsqlite3odbc\.so$' | head -n1)
  pg=$(dpkg -L odbc-postgresql | grep '/psqlodbcw\.so$' | head -n1)
  pga=$(dpkg -L odbc-postgresql | grep '/psqlodbca\.so$' | head -n1)
  maria=$(dpkg -L odbc-mariadb | grep '/libmaodbc\.so$' | head -n1)
  cat > "$dir/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$sqlite
Setup=$sqlite
UsageCount=1

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$pg
UsageCount=1

[PostgreSQL ANSI]
Description=PostgreSQL ODBC driver (ANSI version)
Driver=$pga
UsageCount=1

[MariaDB Unicode]
Description=MariaDB Connector/ODBC
Driver=$maria
UsageCount=1
INI
  : > "$dir/odbc.ini"
  [ -f "$dir/user-odbc.ini" ] || : > "$dir/user-odbc.ini"
  export ODBCSYSINI=$dir
  export ODBCINSTINI=odbcinst.ini
  export ODBCINI=$dir/user-odbc.ini
}
