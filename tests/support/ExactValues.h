#pragma once
// The shared table of exact-value cases: values a column may hold on each driver (with the drivers'
// default settings), and what each must be in a target, read back in the database by the target's
// check expression (CheckExpression): on SQLite its storage class and quote() ("typeof:quote"; a
// text holding a NUL byte, which quote() cuts there, as its bytes cast to text), on
// PostgreSQL its text (v::text), on MariaDB its exact text (a float or double as the double it
// holds, a binary value in hex digits, a BIT value as its number, a text quoted by QUOTE(), which
// shows a NUL byte as \0 and blanks at the end, anything else as CAST(v AS CHAR)). A case that a target cannot hold expects
// its row to fail aloud ("FAILS"). The transfer, text export, INSERT script and data comparison
// tests take their cases from here.
//
// A case has a side per driver (TDriverKind): the source column's type and the value as an SQL
// literal, the target column's type, and the text export's text of the value; and what lands for
// each pair of source and target drivers. A row is written as the SQLite and PostgreSQL sides
// (the constructor keeps their order of fields), to which .Maria() adds the MariaDB side.
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace exact {

constexpr const char* Fails = "FAILS";
constexpr int KindCount = 3;
inline int At(TDriverKind kind) { return int(kind); }

// The MariaDB side of a case: the source column's type and value ("" value: no such source), the
// target column's type (nullptr: no MariaDB target), what lands in the MariaDB target from a
// SQLite and from a PostgreSQL source, what lands from the MariaDB source in each target, and the
// text export's text of the value.
struct TMariaSide {
  const char* type = "";
  const char* value = "";
  const char* target = nullptr;
  const char* fromSqlite = "";
  const char* fromPg = "";
  const char* intoSqlite = "";
  const char* intoPg = "";
  const char* intoMaria = "";
  const char* exported = "";
};

struct TCase {
  const char* label = "";
  // Per driver: the source column's type and the value as an SQL literal ("" value: the case has
  // no such source), the target column's type (nullptr: no such target; "" on SQLite is a column
  // without a type), and the text export's text.
  const char* type[KindCount] = {"", "", ""};
  const char* value[KindCount] = {"", "", ""};
  const char* target[KindCount] = {nullptr, nullptr, nullptr};
  const char* exported[KindCount] = {"", "", ""};
  // What lands, by source and target driver, as the target's check expression reads it; Fails
  // when the row must fail.
  const char* landed[KindCount][KindCount] = {};

  // A row of the SQLite and PostgreSQL sides.
  TCase(const char* label, const char* sqliteType, const char* sqliteValue, const char* pgType, const char* pgValue,
        const char* sqliteTarget, const char* pgTarget, const char* fromSqliteIntoSqlite, const char* fromSqliteIntoPg,
        const char* fromPgIntoSqlite, const char* fromPgIntoPg, const char* exportSqlite, const char* exportPg)
      : label(label) {
    const int s = At(TDriverKind::SQLite), p = At(TDriverKind::PostgreSQL);
    type[s] = sqliteType;
    value[s] = sqliteValue;
    type[p] = pgType;
    value[p] = pgValue;
    target[s] = sqliteTarget;
    target[p] = pgTarget;
    landed[s][s] = fromSqliteIntoSqlite;
    landed[s][p] = fromSqliteIntoPg;
    landed[p][s] = fromPgIntoSqlite;
    landed[p][p] = fromPgIntoPg;
    exported[s] = exportSqlite;
    exported[p] = exportPg;
  }
  // The case with its MariaDB side.
  TCase Maria(const TMariaSide& m) const {
    TCase c = *this;
    const int s = At(TDriverKind::SQLite), p = At(TDriverKind::PostgreSQL), a = At(TDriverKind::MariaDB);
    c.type[a] = m.type;
    c.value[a] = m.value;
    c.target[a] = m.target;
    c.exported[a] = m.exported;
    c.landed[s][a] = m.fromSqlite;
    c.landed[p][a] = m.fromPg;
    c.landed[a][s] = m.intoSqlite;
    c.landed[a][p] = m.intoPg;
    c.landed[a][a] = m.intoMaria;
    return c;
  }
};

// The check expression of a target column v of type on kind's server.
inline QString CheckExpression(TDriverKind kind, const QString& type = QString()) {
  switch (kind) {
  case TDriverKind::SQLite:
    // quote() writes a text only up to a NUL byte: such a text is shown as its bytes cast.
    return QStringLiteral("typeof(v) || ':' || CASE WHEN typeof(v) = 'text' AND instr(CAST(v AS BLOB), x'00') > 0 "
                          "THEN 'CAST(X''' || hex(v) || ''' AS TEXT)' ELSE quote(v) END");
  case TDriverKind::PostgreSQL:
    return QStringLiteral("v::text");
  case TDriverKind::MariaDB:
    break;
  }
  const QString t = type.toLower();
  if (t.startsWith(QLatin1String("bit")))
    return QStringLiteral("CAST(v + 0 AS CHAR)");
  if (t.contains(QLatin1String("float")) || t.contains(QLatin1String("double")) || t.contains(QLatin1String("real")))
    return QStringLiteral("CAST(CAST(v AS DOUBLE) AS CHAR)");
  if (t.contains(QLatin1String("blob")) || t.contains(QLatin1String("binary")))
    return QStringLiteral("HEX(v)");
  if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")) || t.startsWith(QLatin1String("enum")) ||
      t.startsWith(QLatin1String("set")))
    return QStringLiteral("QUOTE(v)");
  return QStringLiteral("CAST(v AS CHAR)");
}

inline const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // Integers: never through a narrower C type.
      TCase("integer beyond 32 bits", "INTEGER", "3000000000", "bigint", "3000000000", "INTEGER", "bigint",
            "integer:3000000000", "3000000000", "integer:3000000000", "3000000000", "3000000000", "3000000000")
          .Maria({.type = "bigint",
                  .value = "3000000000",
                  .target = "bigint",
                  .fromSqlite = "3000000000",
                  .fromPg = "3000000000",
                  .intoSqlite = "integer:3000000000",
                  .intoPg = "3000000000",
                  .intoMaria = "3000000000",
                  .exported = "3000000000"}),
      TCase("2^40", "INTEGER", "1099511627776", "bigint", "1099511627776", "INTEGER", "bigint", "integer:1099511627776",
            "1099511627776", "integer:1099511627776", "1099511627776", "1099511627776", "1099511627776")
          .Maria({.type = "bigint",
                  .value = "1099511627776",
                  .target = "bigint",
                  .fromSqlite = "1099511627776",
                  .fromPg = "1099511627776",
                  .intoSqlite = "integer:1099511627776",
                  .intoPg = "1099511627776",
                  .intoMaria = "1099511627776",
                  .exported = "1099511627776"}),
      TCase("largest 64-bit integer", "INTEGER", "9223372036854775807", "bigint", "9223372036854775807", "INTEGER",
            "bigint", "integer:9223372036854775807", "9223372036854775807", "integer:9223372036854775807",
            "9223372036854775807", "9223372036854775807", "9223372036854775807")
          .Maria({.type = "bigint",
                  .value = "9223372036854775807",
                  .target = "bigint",
                  .fromSqlite = "9223372036854775807",
                  .fromPg = "9223372036854775807",
                  .intoSqlite = "integer:9223372036854775807",
                  .intoPg = "9223372036854775807",
                  .intoMaria = "9223372036854775807",
                  .exported = "9223372036854775807"}),
      TCase("smallest 64-bit integer", "INTEGER", "-9223372036854775808", "bigint", "-9223372036854775808", "INTEGER",
            "bigint", "integer:-9223372036854775808", "-9223372036854775808", "integer:-9223372036854775808",
            "-9223372036854775808", "-9223372036854775808", "-9223372036854775808")
          .Maria({.type = "bigint",
                  .value = "-9223372036854775808",
                  .target = "bigint",
                  .fromSqlite = "-9223372036854775808",
                  .fromPg = "-9223372036854775808",
                  .intoSqlite = "integer:-9223372036854775808",
                  .intoPg = "-9223372036854775808",
                  .intoMaria = "-9223372036854775808",
                  .exported = "-9223372036854775808"}),
      // Doubles: the digits that read back as the same double.
      TCase("0.30000000000000004", "REAL", "0.30000000000000004", "float8", "0.30000000000000004", "REAL", "float8",
            "real:3.00000000000000044408e-01", "0.30000000000000004", "real:3.00000000000000044408e-01",
            "0.30000000000000004", "0.30000000000000004", "0.30000000000000004")
          .Maria({.type = "double",
                  .value = "0.30000000000000004",
                  .target = "double",
                  .fromSqlite = "0.30000000000000004",
                  .fromPg = "0.30000000000000004",
                  .intoSqlite = "real:3.00000000000000044408e-01",
                  .intoPg = "0.30000000000000004",
                  .intoMaria = "0.30000000000000004",
                  .exported = "0.30000000000000004"}),
      TCase("1.0000000000000002", "REAL", "1.0000000000000002", "float8", "1.0000000000000002", "REAL", "float8",
            "real:1.00000000000000022204e+00", "1.0000000000000002", "real:1.00000000000000022204e+00",
            "1.0000000000000002", "1.0000000000000002", "1.0000000000000002")
          .Maria({.type = "double",
                  .value = "1.0000000000000002",
                  .target = "double",
                  .fromSqlite = "1.0000000000000002",
                  .fromPg = "1.0000000000000002",
                  .intoSqlite = "real:1.00000000000000022204e+00",
                  .intoPg = "1.0000000000000002",
                  .intoMaria = "1.0000000000000002",
                  .exported = "1.0000000000000002"}),
      TCase("largest double", "REAL", "1.7976931348623157e308", "float8", "1.7976931348623157e308", "REAL", "float8",
            "real:1.79769313486231562234e+308", "1.7976931348623157e+308", "real:1.79769313486231562234e+308",
            "1.7976931348623157e+308", "1.7976931348623157e+308", "1.7976931348623157e+308")
          .Maria({.type = "double",
                  .value = "1.7976931348623157e308",
                  .target = "double",
                  .fromSqlite = "1.7976931348623157e308",
                  .fromPg = "1.7976931348623157e308",
                  .intoSqlite = "real:1.79769313486231562234e+308",
                  .intoPg = "1.7976931348623157e+308",
                  .intoMaria = "1.7976931348623157e308",
                  .exported = "1.7976931348623157e+308"}),
      TCase("infinity", "REAL", "1e999", "float8", "'Infinity'", "REAL", "float8", "real:Inf", "Infinity", "real:Inf",
            "Infinity", "Inf", "Infinity")
          .Maria({.target = "double", .fromSqlite = Fails, .fromPg = Fails}),
      TCase("minus infinity", "REAL", "-1e999", "float8", "'-Infinity'", "REAL", "float8", "real:-Inf", "-Infinity",
            "real:-Inf", "-Infinity", "-Inf", "-Infinity")
          .Maria({.target = "double", .fromSqlite = Fails, .fromPg = Fails}),
      TCase("NaN", "", "", "float8", "'NaN'", "REAL", "float8", "", "", Fails, "NaN", "", "NaN")
          .Maria({.target = "double", .fromPg = Fails}),
      TCase("minus zero", "", "", "float8", "'-0'", "REAL", "float8", "", "", Fails, "-0", "", "-0")
          .Maria({.target = "double", .fromPg = Fails}),
      TCase("a double in an untyped column", "", "2.5", "float8", "2.5", "", "float8", "real:2.5", "2.5", "real:2.5",
            "2.5", "2.5", "2.5")
          .Maria({.type = "double",
                  .value = "2.5",
                  .target = "double",
                  .fromSqlite = "2.5",
                  .fromPg = "2.5",
                  .intoSqlite = "real:2.5",
                  .intoPg = "2.5",
                  .intoMaria = "2.5",
                  .exported = "2.5"}),
      // A FLOAT moves as the float it holds, not as the server's six digits; the text export writes
      // the shortest digits that read back as that float.
      TCase("a float of 2^24", "", "", "real", "16777216", "REAL", "real", "", "", "real:16777216.0", "1.6777216e+07",
            "", "16777216")
          .Maria({.type = "float",
                  .value = "16777216",
                  .target = "float",
                  .fromPg = "16777216",
                  .intoSqlite = "real:16777216.0",
                  .intoPg = "1.6777216e+07",
                  .intoMaria = "16777216",
                  .exported = "16777216"}),
      TCase("the largest float", "", "", "real", "3.4028234663852886e38", "REAL", "real", "", "",
            "real:3.40282346638528859772e+38", "3.4028235e+38", "", "3.4028235e+38")
          .Maria({.type = "float",
                  .value = "3.4028234663852886e38",
                  .target = "float",
                  .fromPg = "3.4028234663852886e38",
                  .intoSqlite = "real:3.40282346638528859772e+38",
                  .intoPg = "3.4028235e+38",
                  .intoMaria = "3.4028234663852886e38",
                  .exported = "3.4028235e+38"}),
      // Values of another storage class than the declared type.
      TCase("text in an INTEGER column", "INTEGER", "'abc'", "", "", "INTEGER", "bigint", "text:'abc'", Fails, "", "",
            "abc", "")
          .Maria({.target = "bigint", .fromSqlite = Fails}),
      TCase("1.5 in an INTEGER column", "INTEGER", "1.5", "", "", "INTEGER", "bigint", "real:1.5", Fails, "", "", "1.5",
            "")
          .Maria({.target = "bigint", .fromSqlite = Fails}),
      TCase("'12abc' in an INTEGER column", "INTEGER", "'12abc'", "", "", "INTEGER", "bigint", "text:'12abc'", Fails,
            "", "", "12abc", "")
          .Maria({.target = "bigint", .fromSqlite = Fails}),
      TCase("'not a date' in a DATE column", "DATE", "'not a date'", "", "", "DATE", "date", "text:'not a date'", Fails,
            "", "", "not a date", "")
          .Maria({.target = "date", .fromSqlite = Fails}),
      TCase("'yes' in a BOOLEAN column", "BOOLEAN", "'yes'", "", "", "BOOLEAN", "text", "text:'yes'", "yes", "", "",
            "yes", "")
          .Maria({.target = "text", .fromSqlite = "'yes'"}),
      TCase("an integer in an untyped column", "", "5", "bigint", "5", "", "text", "integer:5", "5", "integer:5", "5",
            "5", "5")
          .Maria({.type = "bigint",
                  .value = "5",
                  .target = "text",
                  .fromSqlite = "'5'",
                  .fromPg = "'5'",
                  .intoSqlite = "integer:5",
                  .intoPg = "5",
                  .intoMaria = "'5'",
                  .exported = "5"}),
      TCase("a number as text in an untyped column", "", "'5'", "text", "'5'", "", "text", "text:'5'", "5", "text:'5'",
            "5", "5", "5")
          .Maria({.type = "text",
                  .value = "'5'",
                  .target = "text",
                  .fromSqlite = "'5'",
                  .fromPg = "'5'",
                  .intoSqlite = "text:'5'",
                  .intoPg = "5",
                  .intoMaria = "'5'",
                  .exported = "5"}),
      TCase("a blob", "BLOB", "X'00FF10'", "bytea", "'\\x00ff10'", "BLOB", "bytea", "blob:X'00FF10'", "\\x00ff10",
            "blob:X'00FF10'", "\\x00ff10", "00FF10", "00ff10")
          .Maria({.type = "blob",
                  .value = "X'00FF10'",
                  .target = "blob",
                  .fromSqlite = "00FF10",
                  .fromPg = "00FF10",
                  .intoSqlite = "blob:X'00FF10'",
                  .intoPg = "\\x00ff10",
                  .intoMaria = "00FF10",
                  .exported = nullptr}),
      // Exact numerics and money never go through a double.
      TCase("numeric of 40 digits", "TEXT", "'1234567890123456789012345678901234567890'", "numeric",
            "1234567890123456789012345678901234567890", "TEXT", "numeric",
            "text:'1234567890123456789012345678901234567890'", "1234567890123456789012345678901234567890",
            "text:'1234567890123456789012345678901234567890'", "1234567890123456789012345678901234567890",
            "1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890")
          .Maria({.type = "decimal(40,0)",
                  .value = "1234567890123456789012345678901234567890",
                  .target = "decimal(40,0)",
                  .fromSqlite = "1234567890123456789012345678901234567890",
                  .fromPg = "1234567890123456789012345678901234567890",
                  .intoSqlite = "text:'1234567890123456789012345678901234567890'",
                  .intoPg = "1234567890123456789012345678901234567890",
                  .intoMaria = "1234567890123456789012345678901234567890",
                  .exported = "1234567890123456789012345678901234567890"}),
      TCase("numeric of 40 digits into a NUMERIC column", "", "", "numeric", "1234567890123456789012345678901234567890",
            "NUMERIC", "numeric", "", "", Fails, "1234567890123456789012345678901234567890", "",
            "1234567890123456789012345678901234567890")
          .Maria({.type = "decimal(40,0)",
                  .value = "1234567890123456789012345678901234567890",
                  .target = "decimal(40,0)",
                  .fromPg = "1234567890123456789012345678901234567890",
                  .intoSqlite = Fails,
                  .intoPg = "1234567890123456789012345678901234567890",
                  .intoMaria = "1234567890123456789012345678901234567890",
                  .exported = "1234567890123456789012345678901234567890"}),
      TCase("money", "", "", "money", "1234567890123456.78", "TEXT", "numeric", "", "", "text:'1234567890123456.78'",
            "1234567890123456.78", "", "1234567890123456.78")
          .Maria({.target = "decimal(18,2)", .fromPg = "1234567890123456.78"}),
      TCase("uuid", "", "", "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "TEXT", "uuid", "", "",
            "text:'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "",
            "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")
          .Maria({.target = "uuid", .fromPg = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}),
      // Dates, times and timestamps keep era, year, fraction and zone.
      TCase("timestamp with microseconds", "DATETIME", "'2024-01-01 01:02:03.123456'", "timestamp(6)",
            "'2024-01-01 01:02:03.123456'", "DATETIME", "timestamp(6)", "text:'2024-01-01 01:02:03.123456'",
            "2024-01-01 01:02:03.123456", "text:'2024-01-01 01:02:03.123456'", "2024-01-01 01:02:03.123456",
            "2024-01-01 01:02:03.123456", "2024-01-01 01:02:03.123456")
          .Maria({.type = "datetime(6)",
                  .value = "'2024-01-01 01:02:03.123456'",
                  .target = "datetime(6)",
                  .fromSqlite = "2024-01-01 01:02:03.123456",
                  .fromPg = "2024-01-01 01:02:03.123456",
                  .intoSqlite = "text:'2024-01-01 01:02:03.123456'",
                  .intoPg = "2024-01-01 01:02:03.123456",
                  .intoMaria = "2024-01-01 01:02:03.123456",
                  .exported = "2024-01-01 01:02:03.123456"}),
      TCase("a date in a DATETIME column", "DATETIME", "'2024-01-01'", "", "", "DATETIME", "timestamp",
            "text:'2024-01-01'", "2024-01-01 00:00:00", "", "", "2024-01-01", "")
          .Maria({.target = "datetime", .fromSqlite = "2024-01-01 00:00:00"}),
      TCase("a date BC", "", "", "date", "'0044-03-15 BC'", "DATE", "date", "", "", "text:'0044-03-15 BC'",
            "0044-03-15 BC", "", "0044-03-15 BC")
          .Maria({.target = "date", .fromPg = Fails}),
      TCase("a date of five digits", "", "", "date", "'20000-01-01'", "DATE", "date", "", "", "text:'20000-01-01'",
            "20000-01-01", "", "20000-01-01")
          .Maria({.target = "date", .fromPg = Fails}),
      TCase("a timestamp of five digits", "", "", "timestamp", "'20000-01-01 00:00:00'", "DATETIME", "timestamp", "",
            "", "text:'20000-01-01 00:00:00'", "20000-01-01 00:00:00", "", "20000-01-01 00:00:00")
          .Maria({.target = "datetime", .fromPg = Fails}),
      TCase("time(6)", "TIME", "'13:45:59.123456'", "time(6)", "'13:45:59.123456'", "TIME", "time(6)",
            "text:'13:45:59.123456'", "13:45:59.123456", "text:'13:45:59.123456'", "13:45:59.123456", "13:45:59.123456",
            "13:45:59.123456")
          .Maria({.type = "time(6)",
                  .value = "'13:45:59.123456'",
                  .target = "time(6)",
                  .fromSqlite = "13:45:59.123456",
                  .fromPg = "13:45:59.123456",
                  .intoSqlite = "text:'13:45:59.123456'",
                  .intoPg = "13:45:59.123456",
                  .intoMaria = "13:45:59.123456",
                  .exported = "13:45:59.123456"}),
      // The source session's zone is UTC (see ZoneSettings); the target's another.
      TCase("timestamptz", "", "", "timestamptz", "'1999-12-31 23:59:59.999999+00'", "TEXT", "timestamptz", "", "",
            "text:'1999-12-31 23:59:59.999999+00'", "1999-12-31 23:59:59.999999+00", "",
            "1999-12-31 23:59:59.999999+00")
          .Maria({.type = "timestamp(6)",
                  .value = "'1999-12-31 23:59:59.999999'",
                  .target = "timestamp(6)",
                  .fromPg = Fails,
                  .intoSqlite = "text:'1999-12-31 23:59:59.999999+00:00'",
                  .intoPg = "1999-12-31 23:59:59.999999+00",
                  .intoMaria = "1999-12-31 23:59:59.999999",
                  .exported = "1999-12-31 23:59:59.999999"}),
      // A text may hold a NUL byte (MariaDB's and SQLite's; PostgreSQL's texts cannot).
      TCase("a text holding a NUL byte", "", "", "", "", "varchar(20)", "varchar(20)", "", "", "", "", "", "")
          .Maria({.type = "varchar(20)",
                  .value = "'a\\0b'",
                  .target = "varchar(20)",
                  .intoSqlite = "text:CAST(X'610062' AS TEXT)",
                  .intoPg = Fails,
                  .intoMaria = "'a\\0b'",
                  .exported = nullptr}),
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
      // A double whose shortest digits lie halfway to its neighbour (a reader takes them for it as
      // the even one of a tie): PostgreSQL writes it in seventeen digits, which are its text too.
      TCase("5.8128208371659184e+16", "REAL", "7266026046457398 * 8.0", "float8", "5.8128208371659184e+16", "REAL",
            "float8", "real:5.81282083716591840014e+16", "5.8128208371659184e+16", "real:5.81282083716591840014e+16",
            "5.8128208371659184e+16", "58128208371659180.0", "58128208371659184")
          .Maria({.type = "double",
                  .value = "5.8128208371659184e16",
                  .target = "double",
                  .fromSqlite = "5.812820837165918e16",
                  .fromPg = "5.812820837165918e16",
                  .intoSqlite = "real:5.81282083716591840014e+16",
                  .intoPg = "5.8128208371659184e+16",
                  .intoMaria = "5.812820837165918e16",
                  .exported = "58128208371659184"}),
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

// A side of an exact-value run: a fresh SQLite database, the PostgreSQL test database read in UTC
// (source) or written in Asia/Kolkata (target), or a fresh MariaDB database (its sessions in the
// server's zone, UTC).
using TSide = TDriverSide;
inline TSide MariaSide() {
  return {QStringLiteral("MariaDB"), MariaInfo().User, MariaInfo().Password,
          NewMariaDatabaseDsn(QStringLiteral("exact")), TDriverKind::MariaDB};
}
inline std::vector<TSide> Sources() {
  std::vector<TSide> s = {
      {QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite}};
  if (PgInfo().Available())
    s.push_back({QStringLiteral("PostgreSQL"), PgInfo().User, PgInfo().Password, PgZoneDsn(QStringLiteral("UTC")),
                 TDriverKind::PostgreSQL});
  if (MariaInfo().Available())
    s.push_back(MariaSide());
  return s;
}
inline std::vector<TSide> Targets() {
  std::vector<TSide> s = {
      {QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite}};
  if (PgInfo().Available())
    s.push_back({QStringLiteral("PostgreSQL"), PgInfo().User, PgInfo().Password,
                 PgZoneDsn(QStringLiteral("Asia/Kolkata")), TDriverKind::PostgreSQL});
  if (MariaInfo().Available())
    s.push_back(MariaSide());
  return s;
}

inline bool HasSource(const TCase& c, TDriverKind kind) { return *c.value[At(kind)] != 0; }
inline bool HasTarget(const TCase& c, TDriverKind kind) { return c.target[At(kind)] != nullptr; }
inline QString SourceType(const TCase& c, TDriverKind kind) { return QString::fromUtf8(c.type[At(kind)]); }
inline QString SourceValue(const TCase& c, TDriverKind kind) { return QString::fromUtf8(c.value[At(kind)]); }
inline QString TargetType(const TCase& c, TDriverKind kind) { return QString::fromUtf8(c.target[At(kind)]); }
inline QByteArray Expected(const TCase& c, TDriverKind from, TDriverKind to) { return c.landed[At(from)][At(to)]; }
// nullptr: the export's text is not checked (it holds a byte a C string cannot).
inline bool HasExport(const TCase& c, TDriverKind kind) { return c.exported[At(kind)] != nullptr; }
inline QByteArray ExportExpected(const TCase& c, TDriverKind kind) { return c.exported[At(kind)]; }

} // namespace exact
