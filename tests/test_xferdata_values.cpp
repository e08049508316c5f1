// Awkward values through the transfer engine on ODBC version 3 (setting "DesiredOdbcVer" "3", the
// version whose date-time type codes are 91 to 93), both drivers each way: values longer than the
// size the driver reports land whole, timestamps keep their seconds and fractions, time(6) keeps
// its fraction, large binary values land whole; a value that cannot land fails its row and the
// run. What lands is read back from the target and compared with the source.
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "support/ExactValues.h"
#include "support/TestSupport.h"

#include <QFile>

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
