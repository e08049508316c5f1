#!/usr/bin/env bash
# Installs the Debian packages Korvel needs to build, run and test. Safe to run again: it only
# calls apt when something is missing.
set -euo pipefail
packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql odbc-mariadb
  postgresql mariadb-server libpcre2-dev googletest libgtest-dev
  sqlite3 xvfb xauth fonts-dejavu-core chromium
  fonts-wqy-microhei fonts-liberation poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
