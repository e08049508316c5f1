#pragma once
// The shared table of exact-value cases: values a column may hold on each driver (with the drivers'
// default settings), and what each must be in a target, read back in the database: on SQLite its
// storage class and quote() ("typeof:quote"), on PostgreSQL its text (v::text). A case that a target
// cannot hold expects its row to fail aloud ("FAILS"). The transfer, text export, INSERT script and
// data comparison tests take their cases from here.
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace exact {

constexpr const char* Fails = "FAILS";

struct TCase {
  const char* label;
  // The source column's type and the value as an SQL literal, per source driver ("" when the
  // case has no such source).
  const char* sqliteType;
  const char* sqliteValue;
  const char* pgType;
  const char* pgValue;
  // The target column's type per target driver.
  const char* sqliteTarget;
  const char* pgTarget;
  // What lands, from a SQLite source and from a PostgreSQL source: in a SQLite target
  // ("typeof:quote") and in a PostgreSQL target (v::text); Fails when the row must fail.
  const char* fromSqliteIntoSqlite;
  const char* fromSqliteIntoPg;
  const char* fromPgIntoSqlite;
  const char* fromPgIntoPg;
  // The text export's text of the value, per source driver.
  const char* exportSqlite;
  const char* exportPg;
};

// The check expression of a target column v.
inline QString CheckExpression(bool pg) {
  return pg ? QStringLiteral("v::text") : QStringLiteral("typeof(v) || ':' || quote(v)");
}

inline const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // Integers: never through a narrower C type.
      {"integer beyond 32 bits", "INTEGER", "3000000000", "bigint", "3000000000", "INTEGER", "bigint",
       "integer:3000000000", "3000000000", "integer:3000000000", "3000000000", "3000000000", "3000000000"},
      {"2^40", "INTEGER", "1099511627776", "bigint", "1099511627776", "INTEGER", "bigint", "integer:1099511627776",
       "1099511627776", "integer:1099511627776", "1099511627776", "1099511627776", "1099511627776"},
      {"largest 64-bit integer", "INTEGER", "9223372036854775807", "bigint", "9223372036854775807", "INTEGER", "bigint",
       "integer:9223372036854775807", "9223372036854775807", "integer:9223372036854775807", "9223372036854775807",
       "9223372036854775807", "9223372036854775807"},
      {"smallest 64-bit integer", "INTEGER", "-9223372036854775808", "bigint", "-9223372036854775808", "INTEGER",
       "bigint", "integer:-9223372036854775808", "-9223372036854775808", "integer:-9223372036854775808",
       "-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
      // Doubles: the digits that read back as the same double.
      {"0.30000000000000004", "REAL", "0.30000000000000004", "float8", "0.30000000000000004", "REAL", "float8",
       "real:3.00000000000000044408e-01", "0.30000000000000004", "real:3.00000000000000044408e-01",
       "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {"1.0000000000000002", "REAL", "1.0000000000000002", "float8", "1.0000000000000002", "REAL", "float8",
       "real:1.00000000000000022204e+00", "1.0000000000000002", "real:1.00000000000000022204e+00", "1.0000000000000002",
       "1.0000000000000002", "1.0000000000000002"},
      {"largest double", "REAL", "1.7976931348623157e308", "float8", "1.7976931348623157e308", "REAL", "float8",
       "real:1.79769313486231562234e+308", "1.7976931348623157e+308", "real:1.79769313486231562234e+308",
       "1.7976931348623157e+308", "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {"infinity", "REAL", "1e999", "float8", "'Infinity'", "REAL", "float8", "real:Inf", "Infinity", "real:Inf",
       "Infinity", "Inf", "Infinity"},
      {"minus infinity", "REAL", "-1e999", "float8", "'-Infinity'", "REAL", "float8", "real:-Inf", "-Infinity",
       "real:-Inf", "-Infinity", "-Inf", "-Infinity"},
      {"NaN", "", "", "float8", "'NaN'", "REAL", "float8", "", "", Fails, "NaN", "", "NaN"},
      {"minus zero", "", "", "float8", "'-0'", "REAL", "float8", "", "", Fails, "-0", "", "-0"},
      {"a double in an untyped column", "", "2.5", "float8", "2.5", "", "float8", "real:2.5", "2.5", "real:2.5", "2.5",
       "2.5", "2.5"},
      // Values of another storage class than the declared type.
      {"text in an INTEGER column", "INTEGER", "'abc'", "", "", "INTEGER", "bigint", "text:'abc'", Fails, "", "",
       "abc", ""},
      {"1.5 in an INTEGER column", "INTEGER", "1.5", "", "", "INTEGER", "bigint", "real:1.5", Fails, "", "", "1.5", ""},
      {"'12abc' in an INTEGER column", "INTEGER", "'12abc'", "", "", "INTEGER", "bigint", "text:'12abc'", Fails, "", "",
       "12abc", ""},
      {"'not a date' in a DATE column", "DATE", "'not a date'", "", "", "DATE", "date", "text:'not a date'", Fails, "",
       "", "not a date", ""},
      {"'yes' in a BOOLEAN column", "BOOLEAN", "'yes'", "", "", "BOOLEAN", "text", "text:'yes'", "yes", "", "", "yes",
       ""},
      {"an integer in an untyped column", "", "5", "bigint", "5", "", "text", "integer:5", "5", "integer:5", "5", "5",
       "5"},
      {"a number as text in an untyped column", "", "'5'", "text", "'5'", "", "text", "text:'5'", "5", "text:'5'", "5",
       "5", "5"},
      {"a blob", "BLOB", "X'00FF10'", "bytea", "'\\x00ff10'", "BLOB", "bytea", "blob:X'00FF10'", "\\x00ff10",
       "blob:X'00FF10'", "\\x00ff10", "00FF10", "00ff10"},
      // Exact numerics and money never go through a double.
      {"numeric of 40 digits", "TEXT", "'1234567890123456789012345678901234567890'", "numeric",
       "1234567890123456789012345678901234567890", "TEXT", "numeric",
       "text:'1234567890123456789012345678901234567890'", "1234567890123456789012345678901234567890",
       "text:'1234567890123456789012345678901234567890'", "1234567890123456789012345678901234567890",
       "1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
      {"numeric of 40 digits into a NUMERIC column", "", "", "numeric", "1234567890123456789012345678901234567890",
       "NUMERIC", "numeric", "", "", Fails, "1234567890123456789012345678901234567890", "",
       "1234567890123456789012345678901234567890"},
      {"money", "", "", "money", "1234567890123456.78", "TEXT", "numeric", "", "", "text:'1234567890123456.78'",
       "1234567890123456.78", "", "1234567890123456.78"},
      {"uuid", "", "", "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "TEXT", "uuid", "", "",
       "text:'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "",
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      // Dates, times and timestamps keep era, year, fraction and zone.
      {"timestamp with microseconds", "DATETIME", "'2024-01-01 01:02:03.123456'", "timestamp(6)",
       "'2024-01-01 01:02:03.123456'", "DATETIME", "timestamp(6)", "text:'2024-01-01 01:02:03.123456'",
       "2024-01-01 01:02:03.123456", "text:'2024-01-01 01:02:03.123456'", "2024-01-01 01:02:03.123456",
       "2024-01-01 01:02:03.123456", "2024-01-01 01:02:03.123456"},
      {"a date in a DATETIME column", "DATETIME", "'2024-01-01'", "", "", "DATETIME", "timestamp",
       "text:'2024-01-01'", "2024-01-01 00:00:00", "", "", "2024-01-01", ""},
      {"a date BC", "", "", "date", "'0044-03-15 BC'", "DATE", "date", "", "", "text:'0044-03-15 BC'", "0044-03-15 BC",
       "", "0044-03-15 BC"},
      {"a date of five digits", "", "", "date", "'20000-01-01'", "DATE", "date", "", "", "text:'20000-01-01'",
       "20000-01-01", "", "20000-01-01"},
      {"a timestamp of five digits", "", "", "timestamp", "'20000-01-01 00:00:00'", "DATETIME", "timestamp", "", "",
       "text:'20000-01-01 00:00:00'", "20000-01-01 00:00:00", "", "20000-01-01 00:00:00"},
      {"time(6)", "TIME", "'13:45:59.123456'", "time(6)", "'13:45:59.123456'", "TIME", "time(6)",
       "text:'13:45:59.123456'", "13:45:59.123456", "text:'13:45:59.123456'", "13:45:59.123456", "13:45:59.123456",
       "13:45:59.123456"},
      // The source session's zone is UTC (see ZoneSettings); the target's another.
      {"timestamptz", "", "", "timestamptz", "'1999-12-31 23:59:59.999999+00'", "TEXT", "timestamptz", "", "",
       "text:'1999-12-31 23:59:59.999999+00'", "1999-12-31 23:59:59.999999+00", "", "1999-12-31 23:59:59.999999+00"},
      // A SQLite value goes by its class, not by its column's declared type: a blob lands where the
      // target holds bytes, a number is not hex digits.
      {"a blob in a NUMERIC column", "NUMERIC", "x'01'", "", "", "NUMERIC", "numeric", "blob:X'01'", Fails, "", "", "01",
       ""},
      {"a blob in an untyped column", "", "x'01'", "", "", "", "text", "blob:X'01'", Fails, "", "", "01", ""},
      {"a blob in a TEXT column", "TEXT", "x'c328'", "", "", "TEXT", "text", "blob:X'C328'", Fails, "", "", "C328", ""},
      {"an integer in a BLOB column", "BLOB", "12", "", "", "BLOB", "bytea", "integer:12", "\\x3132", "", "", "12", ""},
      // A negative zero keeps its sign where the column keeps it (SQLite's quote() shows none).
      {"minus zero in an untyped column", "", "-0.0", "float8", "'-0'", "", "float8", "real:0.0", "-0", "real:0.0", "-0",
       "-0.0", "-0"},
      // Doubles whose digits SQLite's own writer gets wrong (quote() shows fifteen that do not read
      // back the same), written exactly: the source value is the double, not SQLite's reading of a
      // decimal.
      {"a double quote() writes in fifteen digits", "REAL", "6278832002361762 / 8589934592.0", "float8",
       "730952.2482522021", "REAL", "float8", "real:730952.248252202", "730952.2482522021", "real:730952.248252202",
       "730952.2482522021", "730952.2482522021", "730952.2482522021"},
      {"1.2345678901234568e+20", "REAL", "7535204407491802 * 16384.0", "float8", "1.2345678901234568e+20", "REAL",
       "float8", "real:1.23456789012345683972e+20", "1.2345678901234568e+20", "real:1.23456789012345683972e+20",
       "1.2345678901234568e+20", "1.2345678901234568e+20", "1.2345678901234568e+20"},
      // Integral doubles keep SQLite's form in text export, of any size.
      {"an integral double of twelve digits", "REAL", "123456789012.0", "float8", "123456789012", "REAL", "float8",
       "real:123456789012.0", "123456789012", "real:123456789012.0", "123456789012", "123456789012.0", "123456789012"},
      {"1e20", "REAL", "1e20", "float8", "1e20", "REAL", "float8", "real:1.0e+20", "1e+20", "real:1.0e+20", "1e+20",
       "1.0e+20", "1e+20"},
  };
  return cases;
}

// The PostgreSQL test database through a data source whose sessions run in zone (the driver's
// settings otherwise its defaults): the cases read sources in UTC and write into a session of a
// zone far from it. "" without a server.
inline QString PgZoneDsn(const QString& zone) {
  const TPgInfo pg = PgInfo();
  if (!pg.Available())
    return QString();
  const QString dsn = QStringLiteral("KT PG zone ") + zone.section(u'/', -1);
  RegisterDsn(dsn, {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
                    QStringLiteral("Port=") + pg.Port, QStringLiteral("Database=") + pg.Database,
                    QStringLiteral("ConnSettings=SET timezone='%1'").arg(zone)});
  return dsn;
}

// A side of an exact-value run: a fresh SQLite database, or the PostgreSQL test database read in
// UTC (source) or written in Asia/Kolkata (target).
using TSide = TDriverSide;
inline std::vector<TSide> Sources() {
  std::vector<TSide> s = {{QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite}};
  if (PgInfo().Available())
    s.push_back({QStringLiteral("PostgreSQL"), PgInfo().User, PgInfo().Password, PgZoneDsn(QStringLiteral("UTC")), TDriverKind::PostgreSQL});
  return s;
}
inline std::vector<TSide> Targets() {
  std::vector<TSide> s = {{QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite}};
  if (PgInfo().Available())
    s.push_back({QStringLiteral("PostgreSQL"), PgInfo().User, PgInfo().Password,
                 PgZoneDsn(QStringLiteral("Asia/Kolkata")), TDriverKind::PostgreSQL});
  return s;
}

inline bool HasSource(const TCase& c, bool pg) { return *(pg ? c.pgValue : c.sqliteValue) != 0; }
inline QString SourceType(const TCase& c, bool pg) { return QString::fromUtf8(pg ? c.pgType : c.sqliteType); }
inline QString SourceValue(const TCase& c, bool pg) { return QString::fromUtf8(pg ? c.pgValue : c.sqliteValue); }
inline QString TargetType(const TCase& c, bool pg) { return QString::fromUtf8(pg ? c.pgTarget : c.sqliteTarget); }
inline QByteArray Expected(const TCase& c, bool fromPg, bool toPg) {
  return fromPg ? (toPg ? c.fromPgIntoPg : c.fromPgIntoSqlite) : (toPg ? c.fromSqliteIntoPg : c.fromSqliteIntoSqlite);
}
inline QByteArray ExportExpected(const TCase& c, bool pg) { return pg ? c.exportPg : c.exportSqlite; }

} // namespace exact
