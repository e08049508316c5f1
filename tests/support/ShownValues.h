#pragma once
// The shared table of shown-value cases: values whose text the drivers' own reading changes or
// whose text is longer than the display size the driver gives for its column, with the text every
// reader for display (the query window's grid and text, browse grids, the unattended output file)
// must show: on PostgreSQL the server's own text (as psql -A writes it), elsewhere the driver's
// text, whole. Each case is one column of one table; Prepare makes the tables in a database of the
// driver.
#include "core/Todbc.h"
#include "support/TestSupport.h"

#include <QString>

#include <vector>

namespace shown {

struct TCase {
  TDriverKind kind;
  const char* label;
  const char* type;     // the column's declared type
  const char* value;    // the value as an SQL literal
  const char* expected; // the text shown
};

inline const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // The driver's date structure: no year past 9999, no era, no infinity, no zone.
      {TDriverKind::PostgreSQL, "five-digit year", "date", "'12345-06-07'", "12345-06-07"},
      {TDriverKind::PostgreSQL, "infinite date", "date", "'infinity'", "infinity"},
      {TDriverKind::PostgreSQL, "date BC", "date", "'0044-03-15 BC'", "0044-03-15 BC"},
      {TDriverKind::PostgreSQL, "first date", "date", "'4713-01-01 BC'", "4713-01-01 BC"},
      {TDriverKind::PostgreSQL, "last time stamp", "timestamp", "'294276-12-31 23:59:59.999999'",
       "294276-12-31 23:59:59.999999"},
      {TDriverKind::PostgreSQL, "minus infinite time stamp", "timestamp", "'-infinity'", "-infinity"},
      {TDriverKind::PostgreSQL, "time stamp with zone", "timestamptz", "'2020-02-29 12:00:00.5+00'",
       "2020-02-29 12:00:00.5+00"},
      {TDriverKind::PostgreSQL, "uuid", "uuid", "'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'",
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      // Longer than the display size.
      {TDriverKind::PostgreSQL, "largest money", "money", "'92233720368547758.07'", "$92,233,720,368,547,758.07"},
      {TDriverKind::PostgreSQL, "time with microseconds", "time(6)", "'23:59:59.999999'", "23:59:59.999999"},
      {TDriverKind::PostgreSQL, "ordinary date", "date", "'2024-02-29'", "2024-02-29"},
      {TDriverKind::SQLite, "largest 64-bit integer", "INTEGER", "9223372036854775807", "9223372036854775807"},
      {TDriverKind::SQLite, "smallest 64-bit integer", "INTEGER", "-9223372036854775808", "-9223372036854775808"},
      {TDriverKind::MariaDB, "largest double", "DOUBLE", "1.7976931348623157e308", "1.7976931348623157e308"},
      {TDriverKind::MariaDB, "float of eight digits", "FLOAT", "16777200", "16777200"},
      {TDriverKind::MariaDB, "time with microseconds", "TIME(6)", "'23:59:59.999999'", "23:59:59.999999"},
  };
  return cases;
}

// The cases of one driver.
inline std::vector<TCase> CasesOf(TDriverKind kind) {
  std::vector<TCase> out;
  for (const TCase& c : Cases())
    if (c.kind == kind)
      out.push_back(c);
  return out;
}

// The table of case i (of CasesOf): shown_<i>, one column v.
inline QString TableOf(int i) { return QStringLiteral("shown_%1").arg(i); }

// The display size the driver gives for column 1 of sql run as it stands; -1 when it fails.
inline SQLLEN PlainDisplaySize(TDirectDB& db, const QString& sql) {
  SQLLEN displaySize = -1;
  QString name;
  if (db.ExecSQL(sql))
    db.GetColumnHeader(1, displaySize, name);
  db.CloseCursor();
  return displaySize;
}

// A fresh database of the driver with the table of every case of it; its data source (the login to
// side's, with the dsn replaced). false when a table cannot be made.
inline bool Prepare(const TDriverSide& side, QString& dsn) {
  dsn = side.is(TDriverKind::PostgreSQL) ? NewPgDatabaseDsn(QStringLiteral("shown"))
        : side.is(TDriverKind::MariaDB)  ? NewMariaDatabaseDsn(QStringLiteral("shown"))
                                         : side.dsn;
  TDirectDB db(nullptr, side.user.isEmpty() ? QStringLiteral("tester") : side.user, side.password, dsn, true);
  if (!db.IsConnected())
    return false;
  const std::vector<TCase> cases = CasesOf(side.kind);
  for (int i = 0; i < int(cases.size()); ++i) {
    const bool ok = db.ExecSQL(QStringLiteral("CREATE TABLE %1 (v %2)").arg(TableOf(i), cases[size_t(i)].type)) &&
                    db.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(TableOf(i), cases[size_t(i)].value));
    db.CloseCursor();
    if (!ok)
      return false;
  }
  return true;
}

} // namespace shown
