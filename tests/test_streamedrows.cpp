// Rows read a block at a time on the drivers' default settings (TStreamedQuery for psqlODBC, SQLite
// stepping through a reading query): the readers write the same bytes as a whole result gives, and
// what the user runs keeps its meaning: an uncommitted row is read and still rolled back, a lock of
// SELECT ... FOR UPDATE or FOR SHARE is still held, a read in auto-commit leaves no transaction
// open behind it, and on SQLite a WITH or a PRAGMA that writes still writes. How little memory the
// reads take is measured by bench/memory.cpp.
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "export/ExpToScriptGen.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "platform/Messages.h"
#include "support/Statements.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int Rows = 3000; // past psqlODBC's fetch of 100 rows and the readers' blocks of 500

// psqlODBC's connection attribute for its UseDeclareFetch option.
constexpr SQLINTEGER PsqlUseDeclareFetch = 65539;



// Table table of Rows rows on the side: an integer key and a text that is NULL in every 50th row,
// 3,000 bytes and more in every 37th (longer than the readers' buffers) and short with a
// two-byte character elsewhere.
bool FillTable(TDirectDB& db, TDriverKind kind, const QString& table = QStringLiteral("t")) {
  ExecAndClose(db, QStringLiteral("DROP TABLE ") + table);
  if (!ExecAndClose(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, body text)").arg(table)))
    return false;
  QString fill;
  switch (kind) {
  case TDriverKind::SQLite:
    fill = QStringLiteral("INSERT INTO %2 WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < %1) "
                          "SELECT x, CASE WHEN x % 50 = 0 THEN NULL WHEN x % 37 = 0 THEN "
                          "replace(hex(zeroblob(1500)), '00', 'ab') || x ELSE 'row \u00e4 ' || x END FROM r");
    break;
  case TDriverKind::PostgreSQL:
    fill = QStringLiteral("INSERT INTO %2 SELECT x, CASE WHEN x % 50 = 0 THEN NULL WHEN x % 37 = 0 THEN "
                          "repeat('ab', 1500) || x ELSE 'row \u00e4 ' || x END FROM generate_series(1, %1) AS g(x)");
    break;
  case TDriverKind::MariaDB:
    fill = QStringLiteral("INSERT INTO %2 SELECT seq, CASE WHEN seq % 50 = 0 THEN NULL WHEN seq % 37 = 0 THEN "
                          "concat(repeat('ab', 1500), seq) ELSE concat('row \u00e4 ', seq) END FROM seq_1_to_%1");
    break;
  }
  return ExecAndClose(db, fill.arg(Rows).arg(table));
}

// The file of a text export of sql.
QByteArray TextExport(const QString& dsn, const QString& user, const QString& password, const QString& sql) {
  const QString dir = NewTmpDir(QStringLiteral("text"));
  TExpFmt fmt(dir + QStringLiteral("/text.ket"), TExpFmt::KindText);
  fmt.SetTextExport(user, password, dsn, dir + QStringLiteral("/out.txt"), QStringLiteral(","), false, false, sql, 0);
  TXFerData job(nullptr);
  job.SetUnattended(true);
  EXPECT_TRUE(job.Transfer(&fmt)) << dsn.toStdString();
  return ReadTestFile(dir + QStringLiteral("/out.txt"));
}

// A row the user's own transaction inserted (begun by auto-commit off, or by the statement BEGIN)
// is read by a grid of 10 rows and by the output file, and is still rolled back after. open makes
// the user's connection with its output file; committed counts t's rows on another connection,
// asked while the transaction is open when countWhileOpen, else after it.
void CheckAnUncommittedRowIsReadAndRolledBack(const std::function<std::unique_ptr<TDirectDB>(const QString&)>& open,
                                             const std::function<QString()>& committed, bool countWhileOpen) {
  struct Case {
    const char* name;
    bool autoCommitOff; // else the transaction is begun by the statement BEGIN
    bool grid;          // read by a grid of 10 rows, else by the output file
  } cases[] = {{"auto-commit off, output file", true, false},
               {"auto-commit off, grid", true, true},
               {"BEGIN, output file", false, false},
               {"BEGIN, grid", false, true}};
  for (const Case& c : cases) {
    const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
    const std::unique_ptr<TDirectDB> user = open(file);
    TDirectDB& db = *user;
    ASSERT_TRUE(db.IsConnected());
    if (c.autoCommitOff)
      ASSERT_TRUE(db.SetAutoCommitOff()) << c.name;
    else
      ASSERT_TRUE(ExecAndClose(db, QStringLiteral("BEGIN"))) << c.name;
    ASSERT_TRUE(ExecAndClose(db, QStringLiteral("INSERT INTO t VALUES (0, 'uncommitted')"))) << c.name;
    if (c.grid) {
      TGridModel grid;
      EXPECT_EQ(db.FillGrid(nullptr, QStringLiteral("SELECT id, body FROM t ORDER BY id"), &grid, 10), 10) << c.name;
      EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("uncommitted")) << c.name;
    } else {
      ASSERT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT id, body FROM t ORDER BY id"))) << c.name;
      ASSERT_TRUE(db.CloseOutputFile());
      EXPECT_TRUE(ReadTestFile(file).contains("uncommitted")) << c.name;
    }
    if (countWhileOpen) {
      EXPECT_EQ(committed(), QString::number(Rows)) << c.name << ": committed by the read";
    }
    if (c.autoCommitOff)
      EXPECT_TRUE(db.EndTransaction(false)) << c.name;
    else
      EXPECT_TRUE(ExecAndClose(db, QStringLiteral("ROLLBACK"))) << c.name;
    EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT count(*) FROM t")), QString::number(Rows)) << c.name;
    if (!countWhileOpen) {
      EXPECT_EQ(committed(), QString::number(Rows)) << c.name;
    }
  }
}

class StreamedRows : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PgInfo().Available())
      return;
    pg = PgInfo();
    dsn = NewPgDatabaseDsn(QStringLiteral("stream"));
    TDirectDB db(nullptr, pg.User, pg.Password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    ASSERT_TRUE(FillTable(db, TDriverKind::PostgreSQL));
  }
  // A second connection: false when sql could not take its lock within a short time.
  bool OtherTakes(const QString& sql) {
    TDirectDB other(nullptr, pg.User, pg.Password, dsn, true);
    return ExecAndClose(other, QStringLiteral("SET lock_timeout = '300ms'")) && ExecAndClose(other, sql);
  }
  QString Count() {
    TDirectDB other(nullptr, pg.User, pg.Password, dsn, true);
    return FirstValueOf(other, QStringLiteral("SELECT count(*) FROM t"));
  }
  TPgInfo pg;
  QString dsn;
};

} // namespace

// ---- How the drivers are asked ----------------------------------------------------------------

TEST_F(StreamedRows, PostgreSQLReadsAPlainQueryThroughACursor) {
  KORVEL_REQUIRE_PG();
  struct Case {
    const char* sql;
    const char* cursors; // the server's cursors of the session while its rows are read
  } cases[] = {
      {"SELECT id, body FROM t ORDER BY id", "1"},
      {"WITH w AS (SELECT id FROM t) SELECT id FROM w", "1"},
      {"SELECT id FROM t FOR UPDATE", "0"},      // locks as it runs, all rows at once
      {"SELECT id FROM t FOR SHARE", "0"},
      {"SELECT id INTO TEMP t2 FROM t", "0"},   // writes
      {"WITH w AS (INSERT INTO t VALUES (-1, 'w') RETURNING id) SELECT id FROM w", "0"},
      {"SELECT id FROM t -- the driver's FETCH would go into the comment", "0"},
      {"SELECT id FROM t -- a comment on a line of its own\n", "1"},
  };
  for (const Case& c : cases) {
    TDirectDB db(nullptr, pg.User, pg.Password, dsn, true);
    ASSERT_TRUE(db.ExecShown(QString::fromUtf8(c.sql))) << c.sql;
    EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT count(*) FROM pg_cursors")), QString::fromUtf8(c.cursors)) << c.sql;
    db.CloseCursor();
  }
}

TEST_F(StreamedRows, ADataSourcesOwnDeclareFetchStaysOn) {
  KORVEL_REQUIRE_PG();
  TDirectDB db(nullptr, pg.User, pg.Password, PgBlockFetchDsn(), true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(db.ExecShown(QStringLiteral("SELECT 1")));
  db.CloseCursor();
  SQLINTEGER on = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(db.GetHDBC(), PsqlUseDeclareFetch, &on, 0, nullptr)));
  EXPECT_EQ(on, 1);
}

// ---- The same bytes ------------------------------------------------------------------------------

TEST(StreamedRowsFiles, TextExportIsTheSameOnEveryDriver) {
  // MariaDB's driver reads whole results: its file is what the streamed reads must write. The
  // servers' test databases are shared: the table has a name of its own.
  const QString table = QStringLiteral("stream_rows_%1").arg(QCoreApplication::applicationPid());
  const QString sql = QStringLiteral("SELECT id, body FROM %1 ORDER BY id").arg(table);
  QByteArray reference;
  QString referenceName;
  for (const TDriverSide& side : DriverSides()) {
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.IsConnected()) << side.name.toStdString();
    ASSERT_TRUE(FillTable(db, side.kind, table)) << side.name.toStdString();
    const QByteArray file = TextExport(side.dsn, side.user, side.password, sql);
    ExecAndClose(db, QStringLiteral("DROP TABLE ") + table);
    EXPECT_EQ(file.count('\n'), Rows) << side.name.toStdString();
    if (reference.isEmpty() || side.is(TDriverKind::MariaDB)) {
      if (!reference.isEmpty() && file != reference)
        ADD_FAILURE() << referenceName.toStdString() << " differs from " << side.name.toStdString();
      reference = file;
      referenceName = side.name;
    } else {
      EXPECT_TRUE(file == reference) << side.name.toStdString() << " differs from " << referenceName.toStdString();
    }
  }
}

TEST_F(StreamedRows, QueryOutputIsTheSameAsAWholeResultGives) {
  KORVEL_REQUIRE_PG();
  // A locking query is read whole (see PostgreSQLReadsAPlainQueryThroughACursor): its file, with
  // the same rows, is the reference.
  const QByteArray streamed = QueryOutputOf(dsn, pg.User, pg.Password, QStringLiteral("SELECT id, body FROM t ORDER BY id"));
  const QByteArray whole =
      QueryOutputOf(dsn, pg.User, pg.Password, QStringLiteral("SELECT id, body FROM t ORDER BY id FOR SHARE"));
  EXPECT_TRUE(streamed.contains(QByteArray::number(Rows) + " Row(s) affected"));
  EXPECT_TRUE(streamed == whole);
}

// ---- Transactions, commits and locks keep their meaning -------------------------------------

TEST_F(StreamedRows, AnUncommittedRowIsReadAndStillRolledBack) {
  KORVEL_REQUIRE_PG();
  CheckAnUncommittedRowIsReadAndRolledBack(
      [&](const QString& file) { return std::make_unique<TDirectDB>(pg.User, pg.Password, dsn, file); },
      [&] { return Count(); }, true);
}

TEST_F(StreamedRows, ALockOfTheUsersQueryIsStillHeld) {
  KORVEL_REQUIRE_PG();
  struct Case {
    const char* query;   // run by the user inside a transaction, read to its end
    const char* blocked; // what another connection cannot do until it ends
  } cases[] = {{"SELECT id FROM t WHERE id <= 5 FOR UPDATE", "SELECT id FROM t WHERE id = 1 FOR UPDATE"},
               {"SELECT id FROM t WHERE id <= 5 FOR SHARE", "UPDATE t SET body = 'x' WHERE id = 1"},
               {"SELECT id FROM t", "ALTER TABLE t ADD COLUMN extra integer"}};
  for (const Case& c : cases) {
    const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
    TDirectDB db(pg.User, pg.Password, dsn, file);
    ASSERT_TRUE(db.SetAutoCommitOff());
    ASSERT_TRUE(db.ExecuteToOutput(QString::fromUtf8(c.query))) << c.query;
    EXPECT_FALSE(OtherTakes(QString::fromUtf8(c.blocked))) << c.query << ": its lock was let go";
    EXPECT_TRUE(db.EndTransaction(false));
    EXPECT_TRUE(OtherTakes(QString::fromUtf8(c.blocked))) << c.query;
    ExecAndClose(db, QStringLiteral("ALTER TABLE t DROP COLUMN IF EXISTS extra"));
  }
}

TEST_F(StreamedRows, AReadInAutoCommitLeavesNoTransactionOpen) {
  KORVEL_REQUIRE_PG();
  const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
  TDirectDB db(pg.User, pg.Password, dsn, file);
  ASSERT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT id, body FROM t")));
  EXPECT_TRUE(OtherTakes(QStringLiteral("ALTER TABLE t ADD COLUMN extra integer"))) << "after the output file";
  TGridModel grid;
  EXPECT_EQ(db.FillGrid(nullptr, QStringLiteral("SELECT id, body FROM t"), &grid, 10), 10);
  EXPECT_TRUE(OtherTakes(QStringLiteral("ALTER TABLE t DROP COLUMN extra"))) << "after a grid of 10 rows";
  // and a row written after the read is committed at once, as auto-commit has it
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("INSERT INTO t VALUES (0, 'committed')")));
  EXPECT_EQ(Count(), QString::number(Rows + 1));
}

TEST(StreamedRowsSqlite, AWithThatWritesStillWrites) {
  // SQLite3 ODBC with StepAPI=1 runs a statement that opens with WITH only as its rows are
  // fetched: one that writes and returns none would write nothing.
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, QStringLiteral("anyone"), QString(), dsn, true);
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("CREATE TABLE u (id integer)")));
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
                                      "INSERT INTO u SELECT x FROM c")));
  TDirectDB other(nullptr, QStringLiteral("anyone"), QString(), dsn, true);
  EXPECT_EQ(FirstValueOf(other, QStringLiteral("SELECT count(*) FROM u")), QStringLiteral("5"));
}

// ---- SQLite ----------------------------------------------------------------------------------------

namespace {

// A SQLite database with table t (FillTable) and table v of values the driver's own reading would
// change (doubles past fifteen digits, -0.0, texts holding a NUL, blobs, values of no declared
// type); Whole() is a data source of it with attributes of the driver manager's own, which Korvel
// leaves as it is: every result is read whole there.
class StreamedSqlite : public ::testing::Test {
protected:
  void SetUp() override {
    dsn = NewSqliteDsn(&path, QStringLiteral("stream"));
    TDirectDB db(nullptr, QStringLiteral("anyone"), QString(), dsn, true);
    ASSERT_TRUE(db.IsConnected());
    ASSERT_TRUE(FillTable(db, TDriverKind::SQLite));
    ASSERT_TRUE(ExecAndClose(db, QStringLiteral("CREATE TABLE v (id integer primary key, d double, t text, b blob, e)")));
    ASSERT_TRUE(ExecAndClose(db, QStringLiteral(
                             "INSERT INTO v VALUES (1, 0.1, 'a' || char(0) || 'b', X'00FF10', 1e308), "
                             "(2, -0.0, '\u00e4\u20ac', X'', -0.0), (3, 1.0 / 3, NULL, NULL, 'x'), "
                             "(4, 123456789.12345678, replace(hex(zeroblob(1500)), '00', 'yz'), zeroblob(3000), X'41'), "
                             "(5, 2.5e-300, '', X'00', 9223372036854775807)")));
  }
  // A data source of the same database with attributes of the driver manager's own.
  QString Whole() {
    if (whole.isEmpty()) {
      static int count = 0;
      whole = QStringLiteral("KT SQLite whole %1").arg(++count);
      RegisterDsn(whole, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path,
                          QStringLiteral("DMStmtAttr=SQL_ATTR_CURSOR_TYPE=SQL_CURSOR_STATIC")});
    }
    return whole;
  }
  // A second connection that waits a short time for a lock.
  QString Other() const { return QStringLiteral("DRIVER=SQLite3;Database=%1;Timeout=300").arg(path); }
  QString Count(const QString& table = QStringLiteral("t")) {
    TDirectDB other(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Other(), true);
    return FirstValueOf(other, QStringLiteral("SELECT count(*) FROM ") + table);
  }
  QString dsn, path, whole;
};

SQLULEN MainCursorType(TDirectDB& db) {
  SQLULEN type = 99;
  SQLGetStmtAttr(db.GetHSTMT(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  return type;
}

// Every cell of a grid of sql's first 100 rows, row by row.
QStringList GridCells(TDirectDB& db, const QString& sql) {
  TGridModel grid;
  QStringList cells;
  const int rows = db.FillGrid(nullptr, sql, &grid, 100);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c < grid.ColCount(); ++c)
      cells << grid.Cell(c, r);
  return cells;
}

// The INSERT script of sql, without its first line (which says when it was written).
QByteArray InsertScript(TDirectDB& db, const QString& sql) {
  TExportToScript settings;
  settings.SetQuery(sql);
  settings.SetTableName(QStringLiteral("copy"));
  TScriptText out;
  GenerateInsertScript(settings, &db, out, nullptr);
  const QByteArray text = out.Text();
  return text.mid(text.indexOf('\n') + 1);
}

// The progress window of a transfer that, once 1,000 rows have moved, tries a write into the
// source's database on a connection that waits a short time for a lock, and then stops the run
// when asked to.
class TWriteWhileRowsMove : public QObject, public TMessageTarget {
public:
  TWriteWhileRowsMove(QString connection, bool stop) : other(std::move(connection)), stop(stop) {}
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
  qintptr WndProc(TMessage& m, bool& handled) override {
    handled = m.Msg == WM_JOB_STATUS;
    if (handled && m.WParam == 1 && m.Text.endsWith(QLatin1String(": 1000"))) {
      TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), other, true);
      tried = true;
      wrote = ExecAndClose(db, QStringLiteral("INSERT INTO mark VALUES (1)"));
      if (stop && job)
        job->Stop();
    }
    return 0;
  }
  QString other;
  bool stop;
  TXFerData* job = nullptr;
  bool tried = false, wrote = false;
};

} // namespace

TEST_F(StreamedSqlite, ATransferStepsThroughItsSourceUnlessTheTargetSharesItsFile) {
  // While the rows of a source read as they move go, the source holds SQLite's read lock, which
  // keeps a writer of its database from committing: a target in the same database file would wait
  // for it. After the run, stopped or not, the lock is gone.
  struct Case {
    const char* name;
    bool sameFile; // the target table is in the source's database
    bool stop;     // the run is stopped after 1,000 rows
    bool held;     // the source's read lock is held while the rows move
  } cases[] = {{"into another database", false, false, true},
               {"into another database, stopped", false, true, true},
               {"into the same database", true, false, false}};
  {
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Other(), true);
    ASSERT_TRUE(ExecAndClose(db, QStringLiteral("CREATE TABLE mark (a integer)")));
  }
  for (const Case& c : cases) {
    QString otherPath;
    const QString target = c.sameFile ? dsn : NewSqliteDsn(&otherPath, QStringLiteral("copy"));
    TDirectDB into(nullptr, QStringLiteral("anyone"), QString(), target, true);
    ASSERT_TRUE(into.IsConnected()) << c.name;
    ExecAndClose(into, QStringLiteral("DROP TABLE copy"));
    ASSERT_TRUE(ExecAndClose(into, QStringLiteral("CREATE TABLE copy (id integer primary key, body text)"))) << c.name;
    const QString dir = NewTmpDir(QStringLiteral("xfer"));
    TExpFmt fmt(dir + QStringLiteral("/copy.ket"), TExpFmt::KindTable);
    fmt.SetTableTransfer(QStringLiteral("anyone"), QString(), dsn, QStringLiteral("anyone"), QString(), target,
                         QStringLiteral("copy"), QString(), QStringLiteral("SELECT id, body FROM t ORDER BY id"),
                         QStringLiteral("INSERT INTO copy (id, body) VALUES (?, ?)"));
    fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("body"), 1}});
    TWriteWhileRowsMove window(Other(), c.stop);
    TXFerData job(&window);
    window.job = &job;
    job.SetUnattended(true);
    EXPECT_EQ(job.Transfer(&fmt), !c.stop) << c.name << ": " << job.GetFailureText().toStdString();
    EXPECT_TRUE(window.tried) << c.name;
    EXPECT_EQ(window.wrote, !c.held) << c.name << ": a write while the rows move";
    TDirectDB after(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Other(), true);
    EXPECT_TRUE(ExecAndClose(after, QStringLiteral("INSERT INTO mark VALUES (2)"))) << c.name << ": a write after the run";
    const QString sum = QStringLiteral("SELECT count(*) || ' ' || sum(id) || ' ' || sum(length(body)) || ' ' || "
                                       "count(body) FROM %1");
    if (!c.stop) {
      EXPECT_EQ(FirstValueOf(into, sum.arg(QStringLiteral("copy"))), FirstValueOf(after, sum.arg(QStringLiteral("t")))) << c.name;
    }
  }
}

TEST_F(StreamedSqlite, TheDriverStepsThroughAReadingQueryOnly) {
  struct Case {
    const char* sql;
    SQLULEN cursor; // the main statement's cursor as the statement runs
  } cases[] = {
      {"SELECT id, body FROM t ORDER BY id", SQL_CURSOR_FORWARD_ONLY},
      {"WITH w AS (SELECT id FROM t) SELECT id FROM w", SQL_CURSOR_FORWARD_ONLY},
      {"SELECT id, d, t, b, e FROM v", SQL_CURSOR_FORWARD_ONLY},
      {"WITH w(x) AS (SELECT 1) INSERT INTO t (id, body) SELECT -x, 'w' FROM w", SQL_CURSOR_STATIC},
      {"PRAGMA user_version = 3", SQL_CURSOR_STATIC},
      {"PRAGMA table_info(t)", SQL_CURSOR_STATIC},
      {"INSERT INTO t VALUES (-2, 'i')", SQL_CURSOR_STATIC},
  };
  // By data source name, by connection strings that name the driver or the data source (the
  // driver's StepAPI=0 given way to; a StepAPI inside a braced value, after its "}}", is none),
  // and from the string a connection completed.
  const QString strings[] = {dsn, QStringLiteral("DRIVER=SQLite3;Database=%1").arg(path),
                             QStringLiteral("DSN=%1;StepAPI=0").arg(dsn),
                             QStringLiteral("DRIVER=SQLite3;Database=%1;PWD={x}};StepAPI=1}").arg(path), QString()};
  QString completed;
  for (const QString& given : strings) {
    const bool byString = given != dsn;
    const QString used = given.isEmpty() ? completed : given;
    TDirectDB db(nullptr, byString ? QStringLiteral("-1") : QStringLiteral("anyone"),
                 byString ? QStringLiteral("-1") : QString(), used, true);
    if (given.startsWith(QLatin1String("DSN=")))
      completed = db.GetDSN();
    const std::string name = used.toStdString();
    ASSERT_TRUE(db.IsConnected());
    ExecAndClose(db, QStringLiteral("DELETE FROM t WHERE id < 0"));
    for (const Case& c : cases) {
      ASSERT_TRUE(db.ExecShown(QString::fromUtf8(c.sql))) << c.sql;
      EXPECT_EQ(MainCursorType(db), c.cursor) << name << ": " << c.sql;
      db.CloseCursor();
      EXPECT_EQ(MainCursorType(db), SQLULEN(SQL_CURSOR_STATIC)) << name << ": " << c.sql << ": closed";
    }
    // Every other statement has the static cursor of the driver's default settings.
    TStatementGuard other(&db);
    SQLULEN type = 99;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(other.handle(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr)));
    EXPECT_EQ(type, SQLULEN(SQL_CURSOR_STATIC)) << name;
  }
  // A data source with attributes of the driver manager's own is left as it is.
  TDirectDB whole(nullptr, QStringLiteral("anyone"), QString(), Whole(), true);
  ASSERT_TRUE(whole.ExecShown(QStringLiteral("SELECT id FROM t")));
  EXPECT_EQ(MainCursorType(whole), SQLULEN(SQL_CURSOR_STATIC));
  whole.CloseCursor();
}

TEST_F(StreamedSqlite, StatementsThatWriteStillWriteAfterAStreamedRead) {
  // Each runs on the main statement right after a streamed read whose cursor was closed without
  // the connection knowing, by each way of running a statement.
  struct Case {
    const char* sql;
    const char* check; // read on another connection afterwards
    const char* expected;
  } cases[] = {
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) INSERT INTO u SELECT x FROM c",
       "SELECT count(*) FROM u", "5"},
      {"WITH d(x) AS (SELECT 2) DELETE FROM u WHERE id IN (SELECT x FROM d)", "SELECT count(*) FROM u", "4"},
      {"WITH d(x) AS (SELECT 3) UPDATE u SET id = 30 WHERE id IN (SELECT x FROM d)", "SELECT max(id) FROM u", "30"},
      {"PRAGMA user_version = 7", "PRAGMA user_version", "7"},
  };
  enum Way { Sql, Shown, Output };
  for (const Way way : {Sql, Shown, Output}) {
    const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
    TDirectDB db(QStringLiteral("anyone"), QString(), dsn, file);
    ASSERT_TRUE(db.IsConnected());
    ExecAndClose(db, QStringLiteral("DROP TABLE u"));
    ASSERT_TRUE(ExecAndClose(db, QStringLiteral("CREATE TABLE u (id integer)")));
    ExecAndClose(db, QStringLiteral("PRAGMA user_version = 0"));
    for (const Case& c : cases) {
      ASSERT_TRUE(db.ExecShown(QStringLiteral("SELECT id, body FROM t")));
      ASSERT_EQ(MainCursorType(db), SQLULEN(SQL_CURSOR_FORWARD_ONLY));
      SQLFreeStmt(db.GetHSTMT(), SQL_CLOSE);
      const QString sql = QString::fromUtf8(c.sql);
      const bool ran = way == Sql ? db.ExecSQL(sql) : way == Shown ? db.ExecShown(sql) : db.ExecuteToOutput(sql);
      EXPECT_TRUE(ran) << way << ": " << c.sql;
      db.CloseCursor();
      TDirectDB other(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Other(), true);
      EXPECT_EQ(FirstValueOf(other, QString::fromUtf8(c.check)), QString::fromUtf8(c.expected)) << way << ": " << c.sql;
    }
  }
}

TEST_F(StreamedSqlite, ValuesAreTheSameAsAWholeReadGives) {
  const char* queries[] = {
      "SELECT id, d, t, b, e FROM v ORDER BY id",
      "SELECT id, d * 2 AS dd, t || 'x' AS tx, length(b) AS lb, e, -e AS ne FROM v ORDER BY id",
      "WITH w AS (SELECT * FROM v) SELECT * FROM w ORDER BY id DESC",
      "SELECT id, body FROM t ORDER BY id",
  };
  TDirectDB stepping(nullptr, QStringLiteral("anyone"), QString(), dsn, true);
  TDirectDB whole(nullptr, QStringLiteral("anyone"), QString(), Whole(), true);
  ASSERT_TRUE(stepping.IsConnected());
  ASSERT_TRUE(whole.IsConnected());
  for (const char* q : queries) {
    const QString sql = QString::fromUtf8(q);
    const QByteArray output = QueryOutputOf(dsn, QStringLiteral("anyone"), QString(), sql);
    EXPECT_TRUE(output == QueryOutputOf(Whole(), QStringLiteral("anyone"), QString(), sql)) << q << ": output file";
    EXPECT_FALSE(output.isEmpty()) << q;
    const QByteArray text = TextExport(dsn, QStringLiteral("anyone"), QString(), sql);
    EXPECT_TRUE(text == TextExport(Whole(), QStringLiteral("anyone"), QString(), sql)) << q << ": text export";
    EXPECT_EQ(GridCells(stepping, sql), GridCells(whole, sql)) << q << ": grid";
    const QByteArray script = InsertScript(stepping, sql);
    EXPECT_TRUE(script == InsertScript(whole, sql)) << q << ": INSERT script\n" << script.left(2000).toStdString();
  }
}

TEST_F(StreamedSqlite, AnUncommittedRowIsReadAndStillRolledBack) {
  CheckAnUncommittedRowIsReadAndRolledBack(
      [&](const QString& file) { return std::make_unique<TDirectDB>(QStringLiteral("anyone"), QString(), dsn, file); },
      [&] { return Count(); }, false);
}

TEST_F(StreamedSqlite, AReadInAutoCommitLeavesNoLockBehind) {
  const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
  TDirectDB db(QStringLiteral("anyone"), QString(), dsn, file);
  ASSERT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT id, body FROM t")));
  TDirectDB other(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Other(), true);
  EXPECT_TRUE(ExecAndClose(other, QStringLiteral("INSERT INTO t VALUES (-1, 'after the output file')")));
  TGridModel grid;
  EXPECT_EQ(db.FillGrid(nullptr, QStringLiteral("SELECT id, body FROM t"), &grid, 10), 10);
  EXPECT_TRUE(ExecAndClose(other, QStringLiteral("INSERT INTO t VALUES (-2, 'after a grid of 10 rows')")));
  EXPECT_EQ(Count(), QString::number(Rows + 2));
}
