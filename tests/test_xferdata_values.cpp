// Awkward values through the transfer engine on ODBC version 3 (setting "DesiredOdbcVer" "3", the
// version whose date-time type codes are 91 to 93), both drivers each way: values longer than the
// size the driver reports land whole, timestamps keep their seconds and fractions, time(6) keeps
// its fraction, large binary values land whole; a value that cannot land fails its row and the
// run. What lands is read back from the target and compared with the source.
#include "core/Glob.h"
#include "core/SessionZone.h"
#include "core/Todbc.h"
#include "core/ValueIO.h"
#include "export/Xferdata.h"
#include "support/ExactValues.h"
#include "support/TestSupport.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <optional>
#include <vector>

namespace {

class TOdbc3 : public ::testing::Environment {
public:
  void SetUp() override { WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3")); }
};
::testing::Environment* const g_odbc3 = ::testing::AddGlobalTestEnvironment(new TOdbc3);

using TSide = TDriverSide;
// The cases below give each value's column type and literal for SQLite and PostgreSQL only: the
// MariaDB side is left out until the value moves give it its own (the exact-values work).
std::vector<TSide> sides() {
  std::vector<TSide> out;
  for (const TSide& side : DriverSides())
    if (!side.is(TDriverKind::MariaDB))
      out.push_back(side);
  return out;
}

void exec(TDirectDB& db, const QString& sql) {
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.left(300).toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
}

using TCell = std::optional<QByteArray>;

// Column 1 of every row of sql, read whole as text (or bytes).
std::vector<TCell> column(TDirectDB& db, const QString& sql, SQLSMALLINT cType = SQL_C_CHAR) {
  std::vector<TCell> out;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
  const QByteArray text = sql.toUtf8();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS))) << sql.toStdString();
  std::vector<char> buf(1 << 16);
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    QByteArray v;
    bool null = false;
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, 1, cType, buf.data(), SQLLEN(buf.size()), &ind);
      if (rc == SQL_NO_DATA || rc == SQL_ERROR)
        break;
      if (ind == SQL_NULL_DATA) {
        null = true;
        break;
      }
      const SQLLEN room = cType == SQL_C_CHAR ? SQLLEN(buf.size()) - 1 : SQLLEN(buf.size());
      v.append(buf.data(), (ind == SQL_NO_TOTAL || ind > room) ? room : ind);
      if (rc == SQL_SUCCESS)
        break;
    }
    out.push_back(null ? TCell() : TCell(v));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return out;
}

QString longText(int n) {
  QString s;
  while (s.size() < n)
    s += QStringLiteral("Wert-€-");
  return s.left(n);
}

QByteArray binary(int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i)
    b[i] = char((i * 13 + i / 251) & 0xff);
  return b;
}

TExpFmt tableTemplate(const TSide& from, const TSide& to, const QString& sql, const QString& table,
                      const QStringList& columns) {
  const QString dir = NewTmpDir(QStringLiteral("values"));
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  QList<TExpField> fields;
  for (const QString& c : columns)
    fields << TExpField{c, 1};
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, table, QString(), sql,
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, columns.join(u',')));
  fmt.SetTargetFields(fields);
  return fmt;
}

// One awkward value: the column type on each driver, the value as SQL, and the text it reads
// back as on each target (from a source of either kind).
struct TValueCase {
  const char* label;
  QString sqliteType, pgType;
  QString sqliteValue, pgValue; // SQL literals
  QByteArray expected;          // read back as text (SQL_C_CHAR), or bytes for binary
  bool binary = false;
  // What a SQLite target holds where it writes a date-time structure its own way.
  QByteArray expectedInSqlite = QByteArray();
};

const std::vector<TValueCase>& valueCases() {
  static const QByteArray text1500 = longText(1500).toUtf8();
  static const QByteArray text34 = QByteArray(34, 'x');
  static const QByteArray bin = binary(160 * 1024);
  static const std::vector<TValueCase> cases = {
      {"text longer than the reported size", QStringLiteral("varchar(2)"), QStringLiteral("varchar"),
       QStringLiteral("'%1'").arg(QString::fromUtf8(text1500)), QStringLiteral("'%1'").arg(QString::fromUtf8(text1500)),
       text1500},
      {"34 characters in varchar(2)", QStringLiteral("varchar(2)"), QStringLiteral("varchar"),
       QStringLiteral("'%1'").arg(QString::fromLatin1(text34)), QStringLiteral("'%1'").arg(QString::fromLatin1(text34)), text34},
      {"binary of 160 KB", QStringLiteral("blob"), QStringLiteral("bytea"),
       QStringLiteral("X'%1'").arg(QString::fromLatin1(bin.toHex())),
       QStringLiteral("decode('%1', 'hex')").arg(QString::fromLatin1(bin.toHex())), bin, true},
      {"timestamp with milliseconds", QStringLiteral("timestamp"), QStringLiteral("timestamp(3)"),
       QStringLiteral("'2024-02-29 13:45:59.125'"), QStringLiteral("'2024-02-29 13:45:59.125'"),
       "2024-02-29 13:45:59.125"},
      {"timestamp with microseconds", QStringLiteral("timestamp"), QStringLiteral("timestamp(6)"),
       QStringLiteral("'2024-02-29 13:45:59.123456'"), QStringLiteral("'2024-02-29 13:45:59.123456'"),
       "2024-02-29 13:45:59.123456"},
      {"time(6)", QStringLiteral("time"), QStringLiteral("time(6)"), QStringLiteral("'13:45:59.123456'"),
       QStringLiteral("'13:45:59.123456'"), "13:45:59.123456"},
      {"date", QStringLiteral("date"), QStringLiteral("date"), QStringLiteral("'1999-12-31'"), QStringLiteral("'1999-12-31'"),
       "1999-12-31"},
  };
  return cases;
}

} // namespace

TEST(XferDataValues, AwkwardValuesLandWholeEveryWay) {
  int n = 0;
  for (const TSide& from : sides())
    for (const TSide& to : sides())
      for (const TValueCase& c : valueCases()) {
        SCOPED_TRACE((from.name + QStringLiteral(" to ") + to.name + QStringLiteral(": ") + QString::fromLatin1(c.label))
                         .toStdString());
        const QString source = QStringLiteral("kxv_src%1").arg(++n), target = QStringLiteral("kxv_dst%1").arg(n);
        TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
        TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
        ASSERT_TRUE(s.IsConnected() && t.IsConnected());
        exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + source);
        exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, from.is(TDriverKind::PostgreSQL) ? c.pgType : c.sqliteType));
        exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, from.is(TDriverKind::PostgreSQL) ? c.pgValue : c.sqliteValue));
        exec(s, QStringLiteral("INSERT INTO %1 VALUES (2, NULL)").arg(source));
        exec(s, QStringLiteral("INSERT INTO %1 VALUES (3, %2)").arg(source, from.is(TDriverKind::PostgreSQL) ? c.pgValue : c.sqliteValue));
        exec(t, QStringLiteral("DROP TABLE IF EXISTS ") + target);
        exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, to.is(TDriverKind::PostgreSQL) ? c.pgType : c.sqliteType));
        TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                                    {QStringLiteral("id"), QStringLiteral("v")});
        TXFerData run(nullptr);
        EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
        const auto got = column(t, QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(target), c.binary ? SQL_C_BINARY : SQL_C_CHAR);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_TRUE(got[2] == got[0]);
        ASSERT_TRUE(got[0].has_value());
        const QByteArray expected = !to.is(TDriverKind::PostgreSQL) && !c.expectedInSqlite.isEmpty() ? c.expectedInSqlite : c.expected;
        EXPECT_EQ(got[0]->size(), expected.size());
        EXPECT_TRUE(*got[0] == expected) << got[0]->left(80).toStdString();
        EXPECT_FALSE(got[1].has_value());
      }
}

TEST(XferDataValues, AValueTheTargetRefusesFailsItsRowAndTheRun) {
  // 34 characters into PostgreSQL varchar(5): the server refuses the row; the others land, the
  // row counts as failed and the run says so.
  KORVEL_REQUIRE_PG();
  const std::vector<TSide> all = sides();
  const TSide& from = all[0];
  const TSide& to = all[1];
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  exec(s, QStringLiteral("CREATE TABLE kxv_refused (id integer, v varchar(2))"));
  exec(s, QStringLiteral("INSERT INTO kxv_refused VALUES (1, 'ok'), (2, '%1'), (3, 'ok')").arg(QString(34, u'x')));
  exec(t, QStringLiteral("DROP TABLE IF EXISTS kxv_narrow"));
  exec(t, QStringLiteral("CREATE TABLE kxv_narrow (id integer, v varchar(5))"));
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM kxv_refused ORDER BY id"), QStringLiteral("kxv_narrow"),
                              {QStringLiteral("id"), QStringLiteral("v")});
  TXFerData run(nullptr);
  EXPECT_FALSE(run.Transfer(&fmt));
  EXPECT_EQ(run.GetErrorCount(), 1);
  const auto got = column(t, QStringLiteral("SELECT id FROM kxv_narrow ORDER BY id"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(*got[0], "1");
  EXPECT_EQ(*got[1], "3");
  QFile log(run.GetErrorLogName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("Record number 2 generated an error."))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Transfer complete."))) << text.toStdString();
}

// ---- The shared table of exact values -----------------------------------------------------------

namespace {

// The value of the check expression of a column of type on row id 1 of table (empty optional: no
// such row).
TCell checkValue(TDirectDB& db, const QString& table, TDriverKind kind, const QString& type) {
  const auto got =
      column(db, QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(exact::CheckExpression(kind, type), table));
  return got.empty() ? TCell() : got[0];
}

QString logText(const QString& path) {
  QFile log(path);
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

TEST(XferDataValues, EveryExactValueLandsExactlyOrItsRowFailsAloud) {
  int n = 0;
  for (const exact::TSide& from : exact::Sources())
    for (const exact::TSide& to : exact::Targets())
      for (const exact::TCase& c : exact::Cases()) {
        if (!exact::HasSource(c, from.kind) || !exact::HasTarget(c, to.kind))
          continue;
        SCOPED_TRACE((from.name + QStringLiteral(" to ") + to.name + QStringLiteral(": ") + QString::fromUtf8(c.label))
                         .toStdString());
        const QString source = QStringLiteral("kev_src%1").arg(++n), target = QStringLiteral("kev_dst%1").arg(n);
        TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
        TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
        ASSERT_TRUE(s.IsConnected() && t.IsConnected());
        exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + source);
        exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, exact::SourceType(c, from.kind)));
        exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, exact::SourceValue(c, from.kind)));
        exec(s, QStringLiteral("INSERT INTO %1 VALUES (2, NULL)").arg(source));
        exec(t, QStringLiteral("DROP TABLE IF EXISTS ") + target);
        exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, exact::TargetType(c, to.kind)));
        TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                                    {QStringLiteral("id"), QStringLiteral("v")});
        TXFerData run(nullptr);
        const bool ok = run.Transfer(&fmt);
        const QByteArray expected = exact::Expected(c, from.kind, to.kind);
        if (to.is(TDriverKind::PostgreSQL))
          exec(t, QStringLiteral("SET timezone = 'UTC'")); // read back as the source wrote it
        const TCell got = checkValue(t, target, to.kind, exact::TargetType(c, to.kind));
        if (expected == exact::Fails) {
          EXPECT_FALSE(ok);
          EXPECT_EQ(run.GetErrorCount(), 1);
          EXPECT_FALSE(got.has_value()) << got->toStdString();
          EXPECT_TRUE(logText(run.GetErrorLogName()).contains(QStringLiteral("Record number 1"))) << logText(run.GetErrorLogName()).toStdString();
        } else {
          EXPECT_TRUE(ok) << run.GetFailureText().toStdString();
          ASSERT_TRUE(got.has_value());
          EXPECT_EQ(got->toStdString(), expected.toStdString());
        }
        // The NULL row lands as NULL.
        const auto nulls = column(t, QStringLiteral("SELECT v FROM %1 WHERE id = 2").arg(target));
        ASSERT_EQ(nulls.size(), 1u);
        EXPECT_FALSE(nulls[0].has_value());
      }
}

TEST(XferDataValues, TextExportWritesEveryExactValueAsItsServerPrintsIt) {
  int n = 0;
  for (const exact::TSide& from : exact::Sources())
    for (const exact::TCase& c : exact::Cases()) {
      if (!exact::HasSource(c, from.kind) || !exact::HasExport(c, from.kind))
        continue;
      SCOPED_TRACE((from.name + QStringLiteral(": ") + QString::fromUtf8(c.label)).toStdString());
      const QString source = QStringLiteral("kex_src%1").arg(++n);
      TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
      ASSERT_TRUE(s.IsConnected());
      exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + source);
      exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, exact::SourceType(c, from.kind)));
      exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, exact::SourceValue(c, from.kind)));
      const QString dir = NewTmpDir(QStringLiteral("export"));
      TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
      fmt.SetTextExport(from.user, from.password, from.dsn, dir + QStringLiteral("/out.txt"), QStringLiteral("|"), false,
                        false, QStringLiteral("SELECT v FROM %1 ORDER BY id;").arg(source), 0);
      TXFerData run(nullptr);
      EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      EXPECT_EQ(ReadTestFile(dir + QStringLiteral("/out.txt")).toStdString(),
                (exact::ExportExpected(c, from.kind) + "|\r\n").toStdString());
    }
}

// MariaDB (Connector/ODBC on its default settings) into SQLite and PostgreSQL: microseconds,
// doubles, 40-digit decimals, 64-bit integers and blobs land exactly.
// A SQLite column declared without a type, and an expression of a query, are described by the
// driver as varchar: their doubles are still written whole.
TEST(XferDataValues, TextExportWritesDoublesOfUntypedColumnsAndExpressionsWhole) {
  const QString dsn = NewSqliteDsn(nullptr, "kexu");
  TDirectDB s(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE untyped (id integer, v)");
  exec(s, "INSERT INTO untyped VALUES (1, 0.30000000000000004)");
  const QString dir = NewTmpDir(QStringLiteral("export"));
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport("u", "p", dsn, dir + QStringLiteral("/out.txt"), QStringLiteral("|"), false, false,
                    QStringLiteral("SELECT v, v / 3.0 AS third, v + 0.1 FROM untyped ORDER BY id"), 0);
  TXFerData run(nullptr);
  EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_EQ(ReadTestFile(dir + QStringLiteral("/out.txt")).toStdString(),
            "0.30000000000000004|0.10000000000000002|0.4|\r\n");
}

TEST(XferDataValues, MariaDbValuesLandExactly) {
  KORVEL_REQUIRE_MARIA();
  const QString mariaDsn = NewMariaDatabaseDsn(QStringLiteral("xfer"));
  ASSERT_FALSE(mariaDsn.isEmpty());
  const TSide from{QStringLiteral("MariaDB"), MariaInfo().User, MariaInfo().Password, mariaDsn, TDriverKind::MariaDB};
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, QStringLiteral("CREATE TABLE kmx_src (id integer, ts datetime(6), d double, n decimal(40,0), b blob, i bigint)"));
  exec(s, QStringLiteral("INSERT INTO kmx_src VALUES (1, '2024-01-01 01:02:03.123456', 0.30000000000000004, "
                         "1234567890123456789012345678901234567890, X'00FF10', 9223372036854775807)"));
  for (const exact::TSide& to : exact::Targets()) {
    if (to.is(TDriverKind::MariaDB))
      continue;
    SCOPED_TRACE(to.name.toStdString());
    TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
    ASSERT_TRUE(t.IsConnected());
    exec(t, QStringLiteral("DROP TABLE IF EXISTS kmx_dst"));
    exec(t, to.is(TDriverKind::PostgreSQL) ? QStringLiteral("CREATE TABLE kmx_dst (id integer, ts timestamp(6), d float8, n numeric, b bytea, i bigint)")
                  : QStringLiteral("CREATE TABLE kmx_dst (id integer, ts DATETIME, d REAL, n TEXT, b BLOB, i INTEGER)"));
    const QStringList columns = {"id", "ts", "d", "n", "i", "b"};
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, ts, d, n, i, b FROM kmx_src"), QStringLiteral("kmx_dst"),
                                columns);
    TXFerData run(nullptr);
    EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
    const QString check = to.is(TDriverKind::PostgreSQL) ? QStringLiteral("SELECT ts::text || '|' || d::text || '|' || n::text || '|' || "
                                                 "encode(b, 'hex') || '|' || i::text FROM kmx_dst")
                                : QStringLiteral("SELECT typeof(ts) || ':' || ts || '|' || quote(d) || '|' || typeof(n) || "
                                                 "':' || n || '|' || quote(b) || '|' || typeof(i) || ':' || i FROM kmx_dst");
    const auto got = column(t, check);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].has_value());
    EXPECT_EQ(got[0]->toStdString(),
              to.is(TDriverKind::PostgreSQL) ? "2024-01-01 01:02:03.123456|0.30000000000000004|1234567890123456789012345678901234567890|00ff10|"
                      "9223372036854775807"
                    : "text:2024-01-01 01:02:03.123456|3.00000000000000044408e-01|text:"
                      "1234567890123456789012345678901234567890|X'00FF10'|integer:9223372036854775807");
  }
}

// ---- SQLite's values by their class -------------------------------------------------------------

namespace {

// A transfer of "SELECT id, v FROM source ORDER BY id" into target (id, v); whether it succeeded.
bool transferRows(const TSide& from, const TSide& to, const QString& source, const QString& target,
                  int* errors = nullptr, QString* log = nullptr) {
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                              {QStringLiteral("id"), QStringLiteral("v")});
  TXFerData run(nullptr);
  const bool ok = run.Transfer(&fmt);
  if (errors)
    *errors = run.GetErrorCount();
  if (log)
    *log = logText(run.GetErrorLogName());
  return ok;
}

TSide sqliteSide() {
  return {QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite};
}

TSide pgSide() { return {QStringLiteral("PostgreSQL"), PgInfo().User, PgInfo().Password, PgInfo().Dsn, TDriverKind::PostgreSQL}; }

TSide mariaSide(const QString& hint) {
  return {QStringLiteral("MariaDB"), MariaInfo().User, MariaInfo().Password, NewMariaDatabaseDsn(hint), TDriverKind::MariaDB};
}

// The text export of sql from side, as the file holds it.
QByteArray exported(const TSide& from, const QString& sql, bool* ok = nullptr, QString* failure = nullptr) {
  const QString dir = NewTmpDir(QStringLiteral("export"));
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(from.user, from.password, from.dsn, dir + QStringLiteral("/out.txt"), QStringLiteral("|"), false,
                    false, sql, 0);
  TXFerData run(nullptr);
  const bool done = run.Transfer(&fmt);
  if (ok)
    *ok = done;
  if (failure)
    *failure = run.GetFailureText();
  return done ? ReadTestFile(dir + QStringLiteral("/out.txt")) : QByteArray();
}

} // namespace

TEST(XferDataValues, TextsHoldingANulAreReadByTheirLengthAndLandWholeInSqlite) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE knul (id integer, v TEXT)");
  exec(s, "INSERT INTO knul VALUES (1, 'A' || char(0) || 'B'), (2, char(0) || 'B')");
  exec(s, "CREATE TABLE knulu (id integer, v)");
  exec(s, "INSERT INTO knulu SELECT id, v FROM knul");
  // Text export writes the bytes.
  for (const char* table : {"knul", "knulu"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(exported(from, QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(QLatin1String(table))),
              QByteArray("A\0B|\r\n\0B|\r\n", 11));
  }
  // Into SQLite they land whole, as texts, in a column of any affinity.
  const TSide to = sqliteSide();
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  auto landedInSqlite = [&t](const QString& table) {
    QStringList got;
    for (const auto& v : column(t, QStringLiteral("SELECT typeof(v) || ':' || length(CAST(v AS BLOB)) || ':' || "
                                                  "hex(v) FROM %1 ORDER BY id")
                                       .arg(table)))
      got << v.value_or("NULL");
    return got.join(u' ').toStdString();
  };
  int n = 0;
  for (const char* source : {"knul", "knulu"})
    for (const char* type : {"TEXT", "varchar(20)", "", "integer", "numeric"}) {
      SCOPED_TRACE(QStringLiteral("%1 into a column of type '%2'").arg(QLatin1String(source), QLatin1String(type)).toStdString());
      const QString target = QStringLiteral("knul_dst%1").arg(++n);
      exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(type)));
      int errors = 0;
      QString log;
      EXPECT_TRUE(transferRows(from, to, QLatin1String(source), target, &errors, &log)) << log.toStdString();
      EXPECT_EQ(errors, 0);
      EXPECT_EQ(landedInSqlite(target), "text:3:410042 text:2:0042");
    }
  // PostgreSQL's texts hold no NUL: the rows fail aloud.
  if (PgInfo().Available()) {
    TDirectDB p(nullptr, PgInfo().User, PgInfo().Password, PgInfo().Dsn, true);
    exec(p, "DROP TABLE IF EXISTS knul_pg");
    exec(p, "CREATE TABLE knul_pg (id integer, v text)");
    int errors = 0;
    QString log;
    EXPECT_FALSE(transferRows(from, pgSide(), "knul", "knul_pg", &errors, &log));
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Record number 1")) && log.contains(QStringLiteral("NUL"))) << log.toStdString();
    EXPECT_TRUE(column(p, "SELECT v FROM knul_pg").empty());
  }
  // MariaDB's texts hold it.
  if (MariaInfo().Available()) {
    const TSide maria = mariaSide(QStringLiteral("nul"));
    TDirectDB m(nullptr, maria.user, maria.password, maria.dsn, true);
    exec(m, "CREATE TABLE knul_m (id integer, v TEXT)");
    EXPECT_TRUE(transferRows(from, maria, "knul", "knul_m"));
    const auto landed = column(m, "SELECT HEX(v) FROM knul_m ORDER BY id");
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[0].value_or("NULL").toStdString(), "410042");
    EXPECT_EQ(landed[1].value_or("NULL").toStdString(), "0042");
    // And from MariaDB into SQLite they land whole.
    exec(t, "CREATE TABLE knul_from_m (id integer, v TEXT)");
    int errors = 0;
    QString log;
    EXPECT_TRUE(transferRows(maria, to, "knul_m", "knul_from_m", &errors, &log)) << log.toStdString();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(landedInSqlite("knul_from_m"), "text:3:410042 text:2:0042");
  }
}

// Every double, whatever its bits, is read whole: written through the driver as the double itself,
// exported as text and moved into PostgreSQL and SQLite, it reads back as the same double.
TEST(XferDataValues, SqliteDoublesOfAnyBitsAreReadWhole) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE kbits (id integer, v)");
  std::vector<double> doubles;
  quint64 state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  while (doubles.size() < 20000) {
    const quint64 bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d))
      doubles.push_back(d);
  }
  for (int i = 0; i < 20000; ++i)
    doubles.push_back((double(next() >> 11) / double(1ull << 53) - 0.5) * 2e6);
  // Around the ends of the range a column of REAL affinity reads its doubles as two integers in.
  for (const double edge : {0.002, 0.001953125, 0.0009765625, 4e18, 4611686018427387904.0, 9223372036854775808.0, 1.0, 0.5,
                            5e-22, 0x1p-71, 1e-10 / 3})
    for (const double d : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)}) {
      doubles.push_back(d);
      doubles.push_back(-d);
    }
  {
    exec(s, "BEGIN");
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, s.GetHDBC(), &st);
    SQLINTEGER id = 0;
    double value = 0;
    SQLPrepare(st, (SQLCHAR*)"INSERT INTO kbits VALUES (?, ?)", SQL_NTS);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &value, 0, nullptr);
    for (size_t i = 0; i < doubles.size(); ++i) {
      id = SQLINTEGER(i + 1);
      value = doubles[i];
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st)));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    exec(s, "COMMIT");
  }
  auto sameDouble = [](QByteArrayView text, double want) {
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::memcmp(&d, &want, sizeof d) == 0;
  };
  // Text export, from a column without a type and from one of REAL affinity.
  exec(s, "CREATE TABLE kbitsr (id integer, v REAL)");
  exec(s, "INSERT INTO kbitsr SELECT id, v FROM kbits");
  int wrong = 0;
  for (const char* table : {"kbits", "kbitsr"}) {
    const QByteArray file = exported(from, QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(QLatin1String(table)));
    const QList<QByteArray> lines = file.split('\n');
    ASSERT_EQ(lines.size(), qsizetype(doubles.size() + 1)) << table;
    QByteArray first;
    for (size_t i = 0; i < doubles.size(); ++i) {
      const QByteArray text = lines[qsizetype(i)].chopped(2); // "|\r"
      if (!sameDouble(text, doubles[i]) && wrong++ == 0)
        first = text;
    }
    EXPECT_EQ(wrong, 0) << "text export from " << table << ", first: " << first.toStdString();
  }
  // Into PostgreSQL's float8.
  if (PgInfo().Available()) {
    TDirectDB p(nullptr, PgInfo().User, PgInfo().Password, PgInfo().Dsn, true);
    exec(p, "DROP TABLE IF EXISTS kbits_pg");
    exec(p, "CREATE TABLE kbits_pg (id integer, v float8)");
    EXPECT_TRUE(transferRows(from, pgSide(), "kbits", "kbits_pg"));
    const auto got = column(p, "SELECT v::text FROM kbits_pg ORDER BY id");
    ASSERT_EQ(got.size(), doubles.size());
    wrong = 0;
    for (size_t i = 0; i < doubles.size(); ++i)
      if (!got[i] || !sameDouble(*got[i], doubles[i]))
        ++wrong;
    EXPECT_EQ(wrong, 0) << "into PostgreSQL";
  }
}

TEST(XferDataValues, AQueryEndingInAnOpenCommentIsReadWhole) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE kcomment (id integer, v)");
  exec(s, "INSERT INTO kcomment VALUES (1, 0.1)");
  for (const char* sql : {"SELECT v + 0.2 AS v FROM kcomment /* the end", "SELECT v + 0.2 AS v FROM kcomment -- /* the end",
                          "SELECT v + 0.2 AS v FROM kcomment /* a */ /* the end"}) {
    SCOPED_TRACE(sql);
    bool ok = false;
    QString failure;
    EXPECT_EQ(exported(from, QString::fromLatin1(sql), &ok, &failure).toStdString(), "0.30000000000000004|\r\n")
        << failure.toStdString();
  }
  const TSide to = sqliteSide();
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  exec(t, "CREATE TABLE kcomment_dst (id integer, v)");
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v + 0.2 AS v FROM kcomment /* the end"),
                              QStringLiteral("kcomment_dst"), {QStringLiteral("id"), QStringLiteral("v")});
  TXFerData run(nullptr);
  EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_FALSE(logText(run.GetErrorLogName()).contains(QStringLiteral("read as the driver gives them")));
  const auto got = column(t, "SELECT quote(v) FROM kcomment_dst");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value_or("NULL").toStdString(), "3.00000000000000044408e-01");
  // A statement SQLite does not take inside another one cannot be read whole: it fails aloud.
  bool ok = true;
  QString failure;
  exported(from, "PRAGMA table_info(kcomment)", &ok, &failure);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(failure.contains(QStringLiteral("cannot be read whole"))) << failure.toStdString();
}

// A query that ends in ORDER BY (read by SQLite folded into the select of the read forms) keeps
// its order and each of its columns, also where names repeat, with LIMIT and in a compound.
TEST(XferDataValues, AnOrderedQueryIsReadWholeInItsOrder) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE kord (id integer, v, w text)");
  exec(s, "INSERT INTO kord VALUES (1, 0.1 + 0.2, 'b'), (2, 3, 'a'), (3, 'x', 'c')");
  const struct {
    const char* sql;
    const char* text;
  } cases[] = {
      {"SELECT id, v, id FROM kord ORDER BY w DESC", "3|x|3|\r\n1|0.30000000000000004|1|\r\n2|3|2|\r\n"},
      {"SELECT w AS v, v FROM kord ORDER BY id DESC LIMIT 2", "c|x|\r\na|3|\r\n"},
      {"SELECT id, v FROM kord UNION ALL SELECT id + 10, v FROM kord ORDER BY 1 DESC LIMIT 3",
       "13|x|\r\n12|3|\r\n11|0.30000000000000004|\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    bool ok = false;
    QString failure;
    EXPECT_EQ(exported(from, QString::fromLatin1(c.sql), &ok, &failure).toStdString(), c.text) << failure.toStdString();
    EXPECT_TRUE(ok);
  }
}

TEST(XferDataValues, MinusZeroKeepsItsSignWhereTheColumnKeepsIt) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE kzero (id integer, v)");
  exec(s, "INSERT INTO kzero VALUES (1, -0.0)");
  const TSide to = sqliteSide();
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  exec(t, "CREATE TABLE kzero_dst (id integer, v)");
  const QString sign = QStringLiteral("SELECT typeof(v) || ':' || (atan2(v, -1) < 0) FROM kzero_dst ORDER BY id");
  EXPECT_TRUE(transferRows(from, to, "kzero", "kzero_dst"));
  auto got = column(t, sign);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value_or("NULL").toStdString(), "real:1");
  if (PgInfo().Available()) {
    // The same value from PostgreSQL.
    TDirectDB p(nullptr, PgInfo().User, PgInfo().Password, PgInfo().Dsn, true);
    exec(p, "DROP TABLE IF EXISTS kzero_pg");
    exec(p, "CREATE TABLE kzero_pg (id integer, v float8)");
    exec(p, "INSERT INTO kzero_pg VALUES (2, '-0')");
    EXPECT_TRUE(transferRows(pgSide(), to, "kzero_pg", "kzero_dst"));
    got = column(t, sign);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].value_or("NULL").toStdString(), "real:1");
  }
  // MariaDB's doubles keep no sign of a zero: the row fails aloud.
  if (MariaInfo().Available()) {
    const TSide maria = mariaSide(QStringLiteral("zero"));
    TDirectDB m(nullptr, maria.user, maria.password, maria.dsn, true);
    exec(m, "CREATE TABLE kzero_m (id integer, v DOUBLE)");
    int errors = 0;
    QString log;
    EXPECT_FALSE(transferRows(from, maria, "kzero", "kzero_m", &errors, &log));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("negative zero"))) << log.toStdString();
    EXPECT_TRUE(column(m, "SELECT v FROM kzero_m").empty());
  }
}

// MariaDB as a target of SQLite's values of another class than their column's, and as the source
// of an integer past 64 bits.
TEST(XferDataValues, MariaDbTakesSqliteValuesByTheirClass) {
  KORVEL_REQUIRE_MARIA();
  const TSide from = sqliteSide();
  const TSide maria = mariaSide(QStringLiteral("class"));
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  TDirectDB m(nullptr, maria.user, maria.password, maria.dsn, true);
  ASSERT_TRUE(s.IsConnected() && m.IsConnected());
  struct TMariaCase {
    const char* label;
    const char* sqliteType;
    const char* value;
    const char* mariaType;
    const char* expected; // HEX(v), or Fails
  };
  const TMariaCase cases[] = {
      {"a blob in a NUMERIC column", "NUMERIC", "x'01'", "DECIMAL(10,0)", exact::Fails},
      {"a blob in an untyped column", "", "x'01'", "TEXT", exact::Fails},
      {"an integer in a BLOB column", "BLOB", "12", "LONGBLOB", "3132"},
      {"a blob in a TEXT column", "TEXT", "x'c328'", "LONGBLOB", "C328"},
  };
  int n = 0;
  for (const TMariaCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QString source = QStringLiteral("kmc_src%1").arg(++n), target = QStringLiteral("kmc_dst%1").arg(n);
    exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, QLatin1String(c.sqliteType)));
    exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, QLatin1String(c.value)));
    exec(m, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(c.mariaType)));
    int errors = 0;
    QString log;
    const bool ok = transferRows(from, maria, source, target, &errors, &log);
    const auto got = column(m, QStringLiteral("SELECT HEX(v) FROM %1").arg(target));
    if (QByteArray(c.expected) == exact::Fails) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(log.contains(QStringLiteral("Record number 1"))) << log.toStdString();
    } else {
      EXPECT_TRUE(ok) << log.toStdString();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].value_or("NULL").toStdString(), c.expected);
    }
  }
  // An unsigned integer past 64 bits: kept as a text in a column of TEXT affinity, failing aloud
  // elsewhere.
  exec(m, "CREATE TABLE kmu_src (id integer, v BIGINT UNSIGNED)");
  exec(m, "INSERT INTO kmu_src VALUES (1, 18446744073709551615)");
  const TSide to = sqliteSide();
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  for (const char* type : {"INTEGER", "", "NUMERIC", "TEXT"}) {
    SCOPED_TRACE(type);
    const QString target = QStringLiteral("kmu_dst%1").arg(++n);
    exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(type)));
    int errors = 0;
    QString log;
    const bool ok = transferRows(maria, to, "kmu_src", target, &errors, &log);
    const auto got = column(t, QStringLiteral("SELECT typeof(v) || ':' || quote(v) FROM %1").arg(target));
    if (QByteArray(type) == "TEXT") {
      EXPECT_TRUE(ok) << log.toStdString();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].value_or("NULL").toStdString(), "text:'18446744073709551615'");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(log.contains(QStringLiteral("Record number 1"))) << log.toStdString();
    }
  }
}

// MariaDB's dates and times are read for a transfer as the server writes them: zero dates, times
// past a day and below zero, fractions of each length land as those characters in a SQLite text
// column and as the same values in MariaDB. (A TIMESTAMP goes into another server with its
// offset: into MariaDB only here.)
TEST(XferDataValues, MariaDbDatesAndTimesLandAsTheServerWritesThem) {
  KORVEL_REQUIRE_MARIA();
  const TSide maria = mariaSide(QStringLiteral("dates"));
  const TSide sqlite = sqliteSide();
  TDirectDB m(nullptr, maria.user, maria.password, maria.dsn, true);
  TDirectDB t(nullptr, sqlite.user, sqlite.password, sqlite.dsn, true);
  ASSERT_TRUE(m.IsConnected() && t.IsConnected());
  struct TDateCase {
    const char* type;
    const char* values; // the rows' values, as VALUES lists take them
    bool intoSqlite;
  };
  const TDateCase cases[] = {
      {"DATE", "'2024-01-02'), (2, '0000-00-00'), (3, '9999-12-31'), (4, '2024-00-00'), (5, NULL", true},
      {"DATETIME", "'2024-01-02 03:04:05'), (2, '0000-00-00 00:00:00'), (3, '2024-00-15 10:00:00'", true},
      {"DATETIME(3)", "'2024-01-02 03:04:05.5'), (2, '0001-01-01 00:00:00.001'", true},
      {"DATETIME(6)", "'2024-01-02 03:04:05.000001'), (2, '9999-12-31 23:59:59.999999'", true},
      {"TIME", "'838:59:59'), (2, '-12:34:56'), (3, '00:00:00'", true},
      {"TIME(2)", "'-838:59:59.99'), (2, '-00:00:01.5'), (3, '100:00:00.1'", true},
      {"TIME(6)", "'-00:00:00.000001'), (2, '12:00:00'", true},
      {"TIMESTAMP(6) NULL", "'2024-01-02 03:04:05.123456'), (2, '1970-01-01 00:00:01'), (3, NULL", false},
  };
  int n = 0;
  for (const TDateCase& c : cases) {
    SCOPED_TRACE(c.type);
    const QString source = QStringLiteral("kmd_src%1").arg(++n), copy = QStringLiteral("kmd_cpy%1").arg(n),
                  target = QStringLiteral("kmd_dst%1").arg(n);
    exec(m, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, QLatin1String(c.type)));
    exec(m, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(copy, QLatin1String(c.type)));
    exec(m, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, QLatin1String(c.values)));
    exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v TEXT)").arg(target));
    const auto written = column(m, QStringLiteral("SELECT CAST(v AS CHAR) FROM %1 ORDER BY id").arg(source));
    ASSERT_GE(written.size(), 2u);
    QString log;
    if (c.intoSqlite) {
      EXPECT_TRUE(transferRows(maria, sqlite, source, target, nullptr, &log)) << log.toStdString();
      EXPECT_EQ(column(t, QStringLiteral("SELECT v FROM %1 ORDER BY id").arg(target)), written);
    }
    EXPECT_TRUE(transferRows(maria, maria, source, copy, nullptr, &log)) << log.toStdString();
    EXPECT_EQ(column(m, QStringLiteral("SELECT CAST(v AS CHAR) FROM %1 ORDER BY id").arg(copy)), written);
  }
}

// MariaDB TIMESTAMPs read in a session of a zone whose clocks go back (Korvel/Fold, where 02:30
// local on 2024-10-27 is 00:30 and 01:30 UTC) land as the instants they are, by each target's own
// reading: into a TIMESTAMP written in a session of that zone, as the same seconds since 1970;
// into a column without a zone (a DATETIME, PostgreSQL's timestamp) as their time in UTC; into a
// timestamptz and a SQLite text as the same instants. A session set to UTC for a run has its zone
// back after it.
TEST(XferDataValues, MariaDbInstantsOfARepeatedHourLandAsThemselves) {
  KORVEL_REQUIRE_MARIA();
  QString database;
  const QString plain = NewMariaDatabaseDsn(QStringLiteral("fold"), &database);
  {
    TDirectDB root(nullptr, MariaInfo().User, MariaInfo().Password, plain, true);
    ASSERT_TRUE(PlantMariaFoldZone(root));
  }
  const TSide fold{QStringLiteral("MariaDB in Korvel/Fold"), MariaInfo().User, MariaInfo().Password,
                   MariaDsnWith(database, {QStringLiteral("InitStmt=SET time_zone='Korvel/Fold'")}), TDriverKind::MariaDB};
  TDirectDB m(nullptr, fold.user, fold.password, fold.dsn, true);
  ASSERT_TRUE(m.IsConnected());
  {
    const TUtcSession utc(&m);
    EXPECT_TRUE(utc.on());
    EXPECT_EQ(column(m, QStringLiteral("SELECT @@session.time_zone")), std::vector<TCell>{QByteArray("+00:00")});
    exec(m, QStringLiteral("CREATE TABLE kfold_src (id integer, v timestamp(6) NULL)"));
    exec(m, QStringLiteral("INSERT INTO kfold_src VALUES (1, '2024-10-27 00:30:00'), (2, '2024-10-27 01:30:00'), "
                           "(3, '2024-06-01 12:00:00.5'), (4, NULL)"));
  }
  EXPECT_EQ(column(m, QStringLiteral("SELECT @@session.time_zone")), std::vector<TCell>{QByteArray("Korvel/Fold")});
  // The zone shows the first two as one local time.
  const auto local = column(m, QStringLiteral("SELECT CAST(v AS CHAR) FROM kfold_src WHERE id < 3"));
  ASSERT_EQ(local.size(), 2u);
  ASSERT_EQ(local[0], local[1]);
  const TSide pg{QStringLiteral("PostgreSQL in Asia/Kolkata"), PgInfo().User, PgInfo().Password,
                 exact::PgZoneDsn(QStringLiteral("Asia/Kolkata")), TDriverKind::PostgreSQL};
  const struct {
    TSide to;
    const char* type;
    const char* check; // the target's own reading of v
    std::vector<TCell> landed;
  } cases[] = {
      {fold, "timestamp(6) NULL", "CAST(UNIX_TIMESTAMP(v) AS CHAR)",
       {QByteArray("1729989000.000000"), QByteArray("1729992600.000000"), QByteArray("1717243200.500000"), std::nullopt}},
      {fold, "datetime(6)", "CAST(v AS CHAR)",
       {QByteArray("2024-10-27 00:30:00.000000"), QByteArray("2024-10-27 01:30:00.000000"),
        QByteArray("2024-06-01 12:00:00.500000"), std::nullopt}},
      {pg, "timestamptz", "extract(epoch from v)::text",
       {QByteArray("1729989000.000000"), QByteArray("1729992600.000000"), QByteArray("1717243200.500000"), std::nullopt}},
      {pg, "timestamp(6)", "v::text",
       {QByteArray("2024-10-27 00:30:00"), QByteArray("2024-10-27 01:30:00"), QByteArray("2024-06-01 12:00:00.5"),
        std::nullopt}},
      {sqliteSide(), "TEXT", "strftime('%Y-%m-%d %H:%M:%f', v)",
       {QByteArray("2024-10-27 00:30:00.000"), QByteArray("2024-10-27 01:30:00.000"),
        QByteArray("2024-06-01 12:00:00.500"), std::nullopt}},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.to.is(TDriverKind::PostgreSQL) && !PgInfo().Available())
      continue;
    SCOPED_TRACE(c.to.name.toStdString() + ": " + c.type);
    const QString target = QStringLiteral("kfold_dst%1").arg(++n);
    TDirectDB t(nullptr, c.to.user, c.to.password, c.to.dsn, true);
    ASSERT_TRUE(t.IsConnected());
    exec(t, QStringLiteral("DROP TABLE IF EXISTS ") + target);
    exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(c.type)));
    int errors = 0;
    QString log;
    EXPECT_TRUE(transferRows(fold, c.to, QStringLiteral("kfold_src"), target, &errors, &log)) << log.toStdString();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(column(t, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(QLatin1String(c.check), target)), c.landed);
  }
}

// A target column whose values the server computes (a generated column) takes none: a template
// that leaves it out lands its rows and the server computes it; one that maps a column of the query
// onto it fails before any row, naming both columns, where each server would refuse every row.
TEST(XferDataValues, AGeneratedTargetColumnIsNeverWritten) {
  const struct {
    TDriverKind kind;
    const char* table; // %1 the table's name
  } cases[] = {
      {TDriverKind::SQLite, "CREATE TABLE %1 (id integer, g integer GENERATED ALWAYS AS (id * 2) VIRTUAL, v integer)"},
      {TDriverKind::PostgreSQL, "CREATE TABLE %1 (id integer, g integer GENERATED ALWAYS AS (id * 2) STORED, v integer)"},
      {TDriverKind::MariaDB, "CREATE TABLE %1 (id integer, g integer AS (id * 2) VIRTUAL, v integer)"},
  };
  const TSide source = sqliteSide();
  {
    TDirectDB s(nullptr, source.user, source.password, source.dsn, true);
    exec(s, QStringLiteral("CREATE TABLE kgen_src (id integer, v integer)"));
    exec(s, QStringLiteral("INSERT INTO kgen_src VALUES (1, 10), (2, 20)"));
  }
  int n = 0;
  for (const auto& c : cases) {
    if (!DriverAvailable(c.kind))
      continue;
    const TSide to = c.kind == TDriverKind::SQLite   ? sqliteSide()
                     : c.kind == TDriverKind::MariaDB ? mariaSide(QStringLiteral("gen"))
                                                      : pgSide();
    SCOPED_TRACE(to.name.toStdString());
    TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
    ASSERT_TRUE(t.IsConnected());
    const QString target = QStringLiteral("kgen_dst%1").arg(++n);
    exec(t, QStringLiteral("DROP TABLE IF EXISTS ") + target);
    exec(t, QString::fromLatin1(c.table).arg(target));
    const QString sql = QStringLiteral("SELECT id, v FROM kgen_src ORDER BY id");
    {
      TExpFmt fmt = tableTemplate(source, to, sql, target, {QStringLiteral("id"), QStringLiteral("v")});
      TXFerData run(nullptr);
      EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      EXPECT_EQ(column(t, QStringLiteral("SELECT g FROM %1 ORDER BY id").arg(target)),
                (std::vector<TCell>{QByteArray("2"), QByteArray("4")}));
    }
    exec(t, QStringLiteral("DELETE FROM ") + target);
    TExpFmt fmt = tableTemplate(source, to, sql, target, {QStringLiteral("id"), QStringLiteral("g")});
    TXFerData run(nullptr);
    EXPECT_FALSE(run.Transfer(&fmt));
    EXPECT_EQ(run.GetRowCount(), 0);
    const QString failure = run.GetFailureText();
    EXPECT_TRUE(failure.contains(QStringLiteral("The target column g is a generated column")) &&
                failure.contains(QStringLiteral("the column v of the input query")))
        << failure.toStdString();
    EXPECT_TRUE(column(t, QStringLiteral("SELECT id FROM ") + target).empty());
  }
}

// The digits of a large integral double are its shortest ones, not those of its exact value.
TEST(XferDataValues, LargeIntegralDoublesKeepTheirShortestDigits) {
  for (const char* text : {"1.2345678901234568e+20", "1e20", "1.5e20", "1e21", "123456789012345680000"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(DoubleKeepsDecimal(text));
  }
  QByteArray out;
  ASSERT_TRUE(ShortestDouble("123456789012345683968", out));
  EXPECT_EQ(out.toStdString(), "1.2345678901234568e+20");
  ASSERT_TRUE(SqliteShownDouble("123456789012345683968", out));
  EXPECT_EQ(out.toStdString(), "1.2345678901234568e+20");
  ASSERT_TRUE(SqliteShownDouble("123456789012", out));
  EXPECT_EQ(out.toStdString(), "123456789012.0");
}

// Which decimals a double holds as written, and which texts are decimal numbers at all.
TEST(XferDataValues, DecimalsADoubleHoldsAreToldApart) {
  struct TCase {
    const char* text;
    bool decimal, keptByDouble;
  };
  const std::vector<TCase> cases = {
      {"0.1", true, true},
      {"-2.50", true, true},
      {"+.5", true, true},
      {"5.", true, true},
      {"0", true, true},
      {"-0.0", true, true},
      {"123456789012345", true, true},              // fifteen digits
      {"0.000000000000001", true, true},
      {"1e-300", true, true},
      {"1e-320", true, true},                       // below the normal doubles
      {"1.5e300", true, true},
      {"9007199254740992", true, true},             // 2^53: sixteen digits a double holds
      {"9007199254740993", true, false},            // 2^53 + 1
      {"4611686018427387904", true, true},          // 2^62: its shortest digits are fewer, it is held all the same
      {"-9223372036854775808", true, true},         // -2^63
      {"9223372036854775807", true, false},         // 2^63 - 1: its double is 2^63
      {"4611686018427387905", true, false},         // 2^62 + 1
      {"1234567890123456789", true, false},
      {"0.30000000000000001", true, false},         // the double's shortest digits are 0.3
      {"5.812820837165918e+16", true, true},        // shortest, halfway to the next double: read as the even one
      {"5.8128208371659184e+16", true, true},       // the same double as a writer that takes no tie writes it
      {"-5.8128208371659184e+16", true, true},
      {"5.8128208371659185e+16", true, false},      // the same double, but neither of its texts
      {"-5.9847036375138304e+16", true, true},      // halfway too, where sixteen digits end in a zero
      {"5.98470363751383e+16", true, true},
      {"5.984703637513830e+16", true, true},        // the shortest digits with a zero: the same text
      {"1e400", true, false},                       // past the largest double
      {"Inf", false, false},
      {"NaN", false, false},
      {"", false, false},
      {"1e", false, false},
      {"-", false, false},
      {".", false, false},
      {"1.2.3", false, false},
      {"12x", false, false},
      {" 1", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsDecimalNumber(c.text), c.decimal);
    EXPECT_EQ(DoubleKeepsDecimal(c.text), c.keptByDouble);
  }
}

// An integer's text (a value of the integer class) is held by a double only as that integer: the
// nearest double may have the integer's shortest digits and be another integer.
TEST(XferDataValues, AnIntegerIsHeldByADoubleOnlyAsItself) {
  const struct {
    const char* text;
    bool held;
  } cases[] = {
      {"19979435118457450", false}, // its double's shortest digits, but that double is ...448
      {"-44279923120207060", false},
      {"-44279923120207056", true},
      {"123456789012345000", false}, // fifteen significant digits, and no double
      {"12345678901234500000000", false},
      {"10000000000000000000000", true}, // 1e22, a double exactly
      {"9007199254740992", true},
      {"9007199254740993", false},
      {"-9223372036854775808", true},
      {"0", true},
      {"-0", true},
      {"007", true},
      {"0.5", true}, // not an integer written out: the decimal rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleKeepsDecimal(c.text, true), c.held);
  }
}

// A SQLite column that keeps numbers as doubles takes them as doubles; the integers it holds
// beside them (SQLite keeps an integral value of such a column as an integer) land as the same
// integers, small and large.
TEST(XferDataValues, IntegersBesideDoublesLandAsTheSameIntegers) {
  const TSide from = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
  ASSERT_TRUE(s.IsConnected());
  exec(s, "CREATE TABLE kmix (id integer, v numeric(12,2))");
  exec(s, "INSERT INTO kmix VALUES (1, 0.25), (2, 37), (3, -5), (4, 0), (5, 2251799813685247), (6, 2251799813685248), "
          "(7, 9007199254740993), (8, -9223372036854775808), (9, 12.5), (10, NULL)");
  const QString expected = QStringLiteral(
      "real:0.25 integer:37 integer:-5 integer:0 integer:2251799813685247 integer:2251799813685248 "
      "integer:9007199254740993 integer:-9223372036854775808 real:12.5 null:NULL");
  const TSide to = sqliteSide();
  TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
  int n = 0;
  for (const char* type : {"numeric(12,2)", "integer", "numeric"}) {
    SCOPED_TRACE(type);
    const QString target = QStringLiteral("kmix_dst%1").arg(++n);
    exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(type)));
    int errors = 0;
    QString log;
    EXPECT_TRUE(transferRows(from, to, "kmix", target, &errors, &log)) << log.toStdString();
    QStringList got;
    for (const auto& v : column(t, QStringLiteral("SELECT typeof(v) || ':' || quote(v) FROM %1 ORDER BY id").arg(target)))
      got << v.value_or("NULL");
    EXPECT_EQ(got.join(u' ').toStdString(), expected.toStdString());
  }
}

// A SQLite column may hold a value of any class whatever its declared type: each class lands as
// itself and is exported as its text in a column of every declared type, among them the values
// that sit next to what a column's own class is read by (an empty text, texts that begin with the
// bytes 0x01 and 0x02, texts of other characters than ASCII, zeros, a blob, NULL).
TEST(XferDataValues, SqliteValuesOfAnyClassInColumnsOfAnyDeclaredType) {
  const QStringList types = {"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC", "varchar(20)", "DATETIME", ""};
  const QStringList values = {"5",
                              "-9223372036854775808",
                              "1.5",
                              "0.1",
                              "-0.0",
                              "0.0",
                              "1e300",
                              "'abc'",
                              "''",
                              "char(1)",
                              "char(1) || 'a'",
                              "char(2) || 'b'",
                              "'x' || char(1)",
                              "'caf' || char(233) || ' ' || char(8364)",
                              "'12abc'",
                              "'5'",
                              "x'00ff'",
                              "x''",
                              "NULL"};
  const TSide from = sqliteSide(), to = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true), t(nullptr, to.user, to.password, to.dsn, true);
  ASSERT_TRUE(s.IsConnected() && t.IsConnected());
  for (qsizetype c = 0; c < types.size(); ++c) {
    const QString table = QStringLiteral("kany%1").arg(c);
    exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(table, types[c]));
    exec(t, QStringLiteral("CREATE TABLE %1_dst (id integer, v)").arg(table));
    for (qsizetype r = 0; r < values.size(); ++r)
      exec(s, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(table).arg(r).arg(values[r]));
  }

  // The transfer into a column without a type: each value lands as it is, of its class.
  for (qsizetype c = 0; c < types.size(); ++c) {
    const QString table = QStringLiteral("kany%1").arg(c);
    QString log;
    EXPECT_TRUE(transferRows(from, to, table, table + QStringLiteral("_dst"), nullptr, &log)) << log.toStdString();
    const QString check = QStringLiteral("SELECT typeof(v) || ':' || quote(v) || ':' || hex(v) FROM %1 ORDER BY id");
    const auto had = column(s, check.arg(table));
    const auto landed = column(t, check.arg(table + QStringLiteral("_dst")));
    ASSERT_EQ(had.size(), size_t(values.size()));
    ASSERT_EQ(landed.size(), had.size()) << "column type '" << types[c].toStdString() << "'";
    for (size_t r = 0; r < had.size(); ++r)
      EXPECT_EQ(landed[r].value_or("none").toStdString(), had[r].value_or("none").toStdString())
          << values[int(r)].toStdString() << " in a column of type '" << types[c].toStdString() << "'";
  }

  // Text export: integers and texts as they are, blobs in hex digits, doubles as SQLite shows them
  // (in fifteen digits, with a point, where those read back the same), NULL as nothing.
  for (qsizetype c = 0; c < types.size(); ++c) {
    const QByteArray file = exported(from, QStringLiteral("SELECT v FROM kany%1 ORDER BY id").arg(c));
    const auto expected = column(s, QStringLiteral("SELECT CASE typeof(v) WHEN 'blob' THEN hex(v) WHEN 'null' THEN '' "
                                                   "WHEN 'real' THEN CASE WHEN CAST(CAST(v AS TEXT) AS REAL) <> v THEN 'more digits' "
                                                   "WHEN v <> 0 THEN CAST(v AS TEXT) WHEN atan2(v, -1) < 0 "
                                                   "THEN '-0.0' ELSE '0.0' END ELSE hex(v) END FROM kany%1 ORDER BY id")
                                        .arg(c));
    const QList<QByteArray> lines = file.split('\n');
    ASSERT_GE(lines.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
      QByteArray got = lines[int(r)];
      got.chop(2); // "|\r"
      // Texts and integers come back from SQLite in hex digits: they may hold any byte.
      const QByteArray want = expected[r].value_or("");
      if (want == "more digits")
        continue; // doubles of sixteen digits and more: SqliteDoublesOfAnyBitsAreReadWhole
      const bool hexed = !values[int(r)].startsWith(u'x') && values[int(r)] != "NULL" && !want.contains('.') &&
                         !want.contains('e') && !want.contains("Inf");
      EXPECT_EQ((hexed ? got.toHex().toUpper() : got).toStdString(), want.toStdString())
          << values[int(r)].toStdString() << " in a column of type '" << types[c].toStdString() << "'";
    }
  }
}

// Integers in a column of decimals go into a SQLite column that takes the column's doubles as the
// doubles themselves where a double holds them, and land as their text would: an integer where
// the column keeps integers, a double in a REAL column; a larger integer goes as its text.
TEST(XferDataValues, SqliteIntegersAmongDecimalsLandAsTheirText) {
  const TSide from = sqliteSide(), to = sqliteSide();
  TDirectDB s(nullptr, from.user, from.password, from.dsn, true), t(nullptr, to.user, to.password, to.dsn, true);
  ASSERT_TRUE(s.IsConnected() && t.IsConnected());
  exec(s, "CREATE TABLE kdec (id integer, v numeric(12,2))");
  exec(s, "INSERT INTO kdec VALUES (1, 2.5), (2, 100), (3, -7), (4, 9007199254740993), (5, 0.25)");
  const struct {
    const char* type;
    std::vector<const char*> landed;
  } cases[] = {
      {"NUMERIC", {"real:2.5", "integer:100", "integer:-7", "integer:9007199254740993", "real:0.25"}},
      {"INTEGER", {"real:2.5", "integer:100", "integer:-7", "integer:9007199254740993", "real:0.25"}},
      // A double does not hold 2^53 + 1: that row fails aloud.
      {"REAL", {"real:2.5", "real:100.0", "real:-7.0", nullptr, "real:0.25"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString target = QStringLiteral("kdec_dst%1").arg(++n);
    exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QLatin1String(c.type)));
    std::vector<const char*> expected;
    for (const char* v : c.landed)
      if (v)
        expected.push_back(v);
    QString log;
    EXPECT_EQ(transferRows(from, to, "kdec", target, nullptr, &log), expected.size() == c.landed.size())
        << log.toStdString();
    const auto landed = column(t, QStringLiteral("SELECT typeof(v) || ':' || quote(v) FROM %1 ORDER BY id").arg(target));
    ASSERT_EQ(landed.size(), expected.size()) << c.type;
    for (size_t r = 0; r < landed.size(); ++r)
      EXPECT_EQ(landed[r].value_or("NULL").toStdString(), expected[r]) << c.type << " row " << r + 1;
  }
}

// ---- Values the target column's declared type would change --------------------------------------

namespace {

// A value into a target column whose declared type would round, cut or read it otherwise without a
// word from its server, from each source driver that has such a value: its row fails aloud, or
// (the cases beside them) it lands exactly, as the target's check expression reads it.
struct TDeclaredCase {
  const char* label;
  TDriverKind target;
  const char* targetType;
  const char* type[exact::KindCount];  // the source column's type by source driver (SQLite, PostgreSQL, MariaDB)
  const char* value[exact::KindCount]; // the value as an SQL literal ("": no such source)
  const char* landed;                  // exact::Fails: the row fails
};

const std::vector<TDeclaredCase>& declaredCases() {
  using K = TDriverKind;
  const char* const F = exact::Fails;
  static const std::vector<TDeclaredCase> cases = {
      // PostgreSQL
      {"0.125 into numeric(10,2)", K::PostgreSQL, "numeric(10,2)", {"REAL", "numeric", "decimal(10,3)"}, {"0.125", "0.125", "0.125"}, F},
      {"1.005 into numeric(10,2)", K::PostgreSQL, "numeric(10,2)", {"TEXT", "numeric", "decimal(10,3)"}, {"'1.005'", "1.005", "1.005"}, F},
      {"1.25 into numeric(10,2)", K::PostgreSQL, "numeric(10,2)", {"REAL", "numeric", "decimal(10,3)"}, {"1.25", "1.25", "1.25"}, "1.25"},
      {"1e-40 into numeric(65,30)", K::PostgreSQL, "numeric(65,30)", {"REAL", "numeric", "double"}, {"1e-40", "1e-40", "1e-40"}, F},
      {"0.1 into real", K::PostgreSQL, "real", {"REAL", "float8", "double"}, {"0.1", "0.1", "0.1"}, F},
      {"0.5 into real", K::PostgreSQL, "real", {"REAL", "float8", "double"}, {"0.5", "0.5", "0.5"}, "0.5"},
      {"microseconds into timestamp(0)", K::PostgreSQL, "timestamp(0)", {"TEXT", "timestamp", "datetime(6)"},
       {"'2024-12-31 23:59:59.999999'", "'2024-12-31 23:59:59.999999'", "'2024-12-31 23:59:59.999999'"}, F},
      {"milliseconds into time(0)", K::PostgreSQL, "time(0)", {"TEXT", "time(3)", "time(3)"},
       {"'23:59:59.999'", "'23:59:59.999'", "'23:59:59.999'"}, F},
      {"seven fraction digits into timestamp", K::PostgreSQL, "timestamp", {"TEXT", "text", "varchar(40)"},
       {"'2024-01-01 00:00:00.1234567'", "'2024-01-01 00:00:00.1234567'", "'2024-01-01 00:00:00.1234567'"}, F},
      {"whole seconds into timestamp(0)", K::PostgreSQL, "timestamp(0)", {"TEXT", "timestamp", "datetime"},
       {"'2024-12-31 23:59:59'", "'2024-12-31 23:59:59'", "'2024-12-31 23:59:59'"}, "2024-12-31 23:59:59"},
      {"blanks past varchar(3)", K::PostgreSQL, "varchar(3)", {"TEXT", "varchar(6)", "varchar(6)"},
       {"'abc   '", "'abc   '", "'abc   '"}, F},
      {"three two-byte characters into varchar(3)", K::PostgreSQL, "varchar(3)", {"TEXT", "varchar(6)", "varchar(6)"},
       {"'äöü'", "'äöü'", "'äöü'"}, "äöü"},
      {"the text 0x10 into float8", K::PostgreSQL, "float8", {"TEXT", "text", "varchar(10)"}, {"'0x10'", "'0x10'", "'0x10'"}, F},
      {"the text 0x1p-3 into float8", K::PostgreSQL, "float8", {"TEXT", "text", "varchar(10)"},
       {"'0x1p-3'", "'0x1p-3'", "'0x1p-3'"}, F},
      {"the text nan into float8", K::PostgreSQL, "float8", {"TEXT", "text", "varchar(10)"}, {"'nan'", "'nan'", "'nan'"}, F},
      {"2^53+1 into float8", K::PostgreSQL, "float8", {"INTEGER", "bigint", "bigint"},
       {"9007199254740993", "9007199254740993", "9007199254740993"}, F},
      {"2^63-1 into float8", K::PostgreSQL, "float8", {"INTEGER", "bigint", "bigint"},
       {"9223372036854775807", "9223372036854775807", "9223372036854775807"}, F},
      {"an integer of a double's shortest digits, not its value, into float8", K::PostgreSQL, "float8",
       {"INTEGER", "bigint", "bigint"}, {"19979435118457450", "19979435118457450", "19979435118457450"}, F},
      {"an integer a double holds past 2^53 into float8", K::PostgreSQL, "float8", {"INTEGER", "bigint", "bigint"},
       {"-44279923120207056", "-44279923120207056", "-44279923120207056"}, "-4.4279923120207056e+16"},
      {"0.30000000000000004 into float8", K::PostgreSQL, "float8", {"REAL", "float8", "double"},
       {"0.30000000000000004", "0.30000000000000004", "0.30000000000000004"}, "0.30000000000000004"},
      // MariaDB
      {"0.1 into FLOAT", K::MariaDB, "float", {"REAL", "float8", "double"}, {"0.1", "0.1", "0.1"}, F},
      {"16777217 into FLOAT", K::MariaDB, "float", {"INTEGER", "bigint", "bigint"}, {"16777217", "16777217", "16777217"}, F},
      {"0.5 into FLOAT", K::MariaDB, "float", {"REAL", "float8", "double"}, {"0.5", "0.5", "0.5"}, "0.5"},
      {"half a second into DATETIME", K::MariaDB, "datetime", {"TEXT", "timestamp", "datetime(1)"},
       {"'2024-01-01 00:00:00.5'", "'2024-01-01 00:00:00.5'", "'2024-01-01 00:00:00.5'"}, F},
      {"10:00:00.7 into TIME", K::MariaDB, "time", {"TEXT", "time", "time(1)"}, {"'10:00:00.7'", "'10:00:00.7'", "'10:00:00.7'"}, F},
      {"half a second into DATETIME(6)", K::MariaDB, "datetime(6)", {"TEXT", "timestamp", "datetime(1)"},
       {"'2024-01-01 00:00:00.5'", "'2024-01-01 00:00:00.5'", "'2024-01-01 00:00:00.5'"}, "2024-01-01 00:00:00.500000"},
      {"2^53+1 into DOUBLE", K::MariaDB, "double", {"INTEGER", "bigint", "bigint"},
       {"9007199254740993", "9007199254740993", "9007199254740993"}, F},
      {"an integer of a double's shortest digits, not its value, into DOUBLE", K::MariaDB, "double",
       {"INTEGER", "bigint", "bigint"}, {"-44279923120207060", "-44279923120207060", "-44279923120207060"}, F},
      {"0.125 into DECIMAL(10,2)", K::MariaDB, "decimal(10,2)", {"REAL", "numeric", "decimal(10,3)"}, {"0.125", "0.125", "0.125"}, F},
      {"0.125 into FLOAT(7,2)", K::MariaDB, "float(7,2)", {"REAL", "float8", "double"}, {"0.125", "0.125", "0.125"}, F},
      {"1.234 into DOUBLE(10,2)", K::MariaDB, "double(10,2)", {"REAL", "float8", "double"}, {"1.234", "1.234", "1.234"}, F},
      {"0.5 into FLOAT(7,2)", K::MariaDB, "float(7,2)", {"REAL", "float8", "double"}, {"0.5", "0.5", "0.5"}, "0.5"},
      {"1.25 into DOUBLE(10,2)", K::MariaDB, "double(10,2)", {"REAL", "float8", "double"}, {"1.25", "1.25", "1.25"}, "1.25"},
      // Doubles in seventeen digits, which SQLite's come in more of and go in their shortest.
      {"0.30000000000000004 into DOUBLE", K::MariaDB, "double", {"REAL", "float8", "double"},
       {"0.30000000000000004", "0.30000000000000004", "0.30000000000000004"}, "0.30000000000000004"},
      {"0.30000000000000004 into FLOAT", K::MariaDB, "float", {"REAL", "float8", "double"},
       {"0.30000000000000004", "0.30000000000000004", "0.30000000000000004"}, F},
      {"-9999.857142857143 into DOUBLE(10,2)", K::MariaDB, "double(10,2)", {"REAL", "float8", "double"},
       {"-9999.857142857143", "-9999.857142857143", "-9999.857142857143"}, F},
      {"a denormal into FLOAT", K::MariaDB, "float", {"REAL", "float8", "double"},
       {"4.9406564584124654e-324", "4.9406564584124654e-324", "4.9406564584124654e-324"}, F},
  };
  return cases;
}

} // namespace

TEST(XferDataValues, AValueTheTargetColumnsTypeWouldChangeFailsItsRowAloud) {
  const std::vector<exact::TSide> sources = exact::Sources();
  const std::vector<exact::TSide> targets = exact::Targets();
  int n = 0;
  for (const TDeclaredCase& c : declaredCases())
    for (const exact::TSide& from : sources) {
      const auto to = std::find_if(targets.begin(), targets.end(), [&c](const exact::TSide& t) { return t.is(c.target); });
      const int k = exact::At(from.kind);
      if (to == targets.end() || !*c.value[k])
        continue;
      SCOPED_TRACE((from.name + QStringLiteral(" to ") + to->name + QStringLiteral(": ") + QString::fromUtf8(c.label)).toStdString());
      const QString source = QStringLiteral("kdt_src%1").arg(++n), target = QStringLiteral("kdt_dst%1").arg(n);
      TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
      TDirectDB t(nullptr, to->user, to->password, to->dsn, true);
      ASSERT_TRUE(s.IsConnected() && t.IsConnected());
      exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + source);
      exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, QString::fromUtf8(c.type[k])));
      exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2), (2, NULL)").arg(source, QString::fromUtf8(c.value[k])));
      exec(t, QStringLiteral("DROP TABLE IF EXISTS ") + target);
      exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, QString::fromUtf8(c.targetType)));
      TExpFmt fmt = tableTemplate(from, *to, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                                  {QStringLiteral("id"), QStringLiteral("v")});
      TXFerData run(nullptr);
      const bool ok = run.Transfer(&fmt);
      const TCell got = checkValue(t, target, to->kind, QString::fromUtf8(c.targetType));
      if (QByteArray(c.landed) == exact::Fails) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(run.GetErrorCount(), 1);
        EXPECT_FALSE(got.has_value()) << got->toStdString();
        EXPECT_TRUE(logText(run.GetErrorLogName()).contains(QStringLiteral("Record number 1")))
            << logText(run.GetErrorLogName()).toStdString();
      } else {
        EXPECT_TRUE(ok) << run.GetFailureText().toStdString();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->toStdString(), c.landed);
      }
      // The NULL row lands either way.
      EXPECT_EQ(column(t, QStringLiteral("SELECT v FROM %1 WHERE id = 2").arg(target)).size(), 1u);
    }
}

// An integer a double does not hold, into a SQLite REAL column, fails its row from a plain column
// and from a compound query alike (whose column the driver describes otherwise).
TEST(XferDataValues, AnIntegerADoubleDoesNotHoldFailsIntoSqliteRealFromAnyQuery) {
  const std::vector<exact::TSide> sources = exact::Sources();
  int n = 0;
  for (const exact::TSide& from : sources)
    for (const char* shape : {"SELECT id, v FROM %1", "SELECT id, v FROM %1 UNION ALL SELECT id + 1, NULL FROM %1",
                              "SELECT id, v + 0 AS v FROM %1 UNION ALL SELECT id + 1, NULL FROM %1",
                              "SELECT 1 AS id, 9007199254740993 AS v UNION ALL SELECT 2, 0.5 FROM %1"}) {
      SCOPED_TRACE((from.name + QStringLiteral(": ") + QString::fromLatin1(shape)).toStdString());
      const QString source = QStringLiteral("kdu_src%1").arg(++n), target = QStringLiteral("kdu_dst%1").arg(n);
      TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
      ASSERT_TRUE(s.IsConnected());
      exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + source);
      exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v bigint)").arg(source));
      exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, 9007199254740993)").arg(source));
      const exact::TSide to{QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite};
      TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
      exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v REAL)").arg(target));
      TExpFmt fmt = tableTemplate(from, to, QString::fromLatin1(shape).arg(source), target,
                                  {QStringLiteral("id"), QStringLiteral("v")});
      TXFerData run(nullptr);
      EXPECT_FALSE(run.Transfer(&fmt));
      EXPECT_EQ(run.GetErrorCount(), 1);
      EXPECT_TRUE(column(t, QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(target)).empty());
    }
}
