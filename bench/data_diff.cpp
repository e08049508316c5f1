// Speed and memory of the data comparison, with the tools a user would otherwise reach for measured
// in the same run. A table A of N rows (integer key, varchar(40), numeric(12,2), timestamp) is
// compared with a table B of the same rows keyed by its primary key, once with no row differing
// (0 %) and once with every hundredth name changed (1 %), on SQLite, on PostgreSQL and on MariaDB.
// The ways compared run interleaved (engine, peers, engine, peers, ...), at least five times each:
//   - the comparison engine (TDataDifferentiator::run, one way, with its report),
//   - on PostgreSQL, psql running the server's one-way EXCEPT of the two tables (its rows printed to
//     /dev/null); on SQLite the sqlite3 shell doing the same on the two files attached, when it is
//     installed; on MariaDB the mariadb client running the server's own one-way check, the rows of
//     A for which NOT EXISTS a row of B with the same key and values (NULL-safe equality),
//   - a plain loop of the same prepared lookups by hand: A read with bound columns, one lookup in B
//     per row with the key bound, the four values compared byte for byte.
// For each it prints the minimum and the median in seconds, the engine's median over each peer's,
// the engine's lookup statements, records and peak resident memory above what the process held
// before the run (the high-water mark is reset before each run), and the load average before and
// after.
//
// It measures the drivers with their default settings: on PostgreSQL it connects through a
// connection string of psqlODBC's own defaults to the server that scripts/pg.sh starts (whatever a
// data source of the test command sets), so that the figures do not hang on a data source's
// options. A quiet re-measure, from the repository after a build:
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   build/bench/bench_data_diff --rows 100000 --pg-large 1000000 --runs 5 --no-loop
//   bash scripts/pg.sh stop /tmp/kb/pg
// --rows sets the rows of SQLite, of the first PostgreSQL size and of MariaDB (default 100,000),
// --pg-large a second PostgreSQL size (default 1,000,000; 0 leaves it out), --maria-rows MariaDB's
// rows, --runs the runs of each way (at least 5), --no-loop leaves the loop of lookups out (it takes
// minutes at 1,000,000 rows), --sqlite-only, --pg-only and --maria-only one driver, --engine-only
// the engine without its peers (for profiling). Without KORVEL_PG_PORT (the values of
// scripts/pg.sh) PostgreSQL is reached through the data source KORVEL_PG_DSN when it is set,
// without psql, and left out otherwise; MariaDB is measured with KORVEL_MARIA_PORT (the values of
// scripts/maria.sh), through a connection string of MariaDB Connector/ODBC's own defaults, and left
// out otherwise. The SQLite files are made in a temporary folder; on PostgreSQL the schemas
// korvel_bench_dd_a_N, _b0_N and _b1_N are made in the database, on MariaDB the databases of the
// same names, and kept for the next run when they already hold the rows.
#include "bench/BenchTable.h"
#include "compare/DataDiffEngine.h"
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString Columns = QStringLiteral("id, name, amount, stamp");
const QString TableDDL =
    QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, name varchar(40), amount numeric(12,2), stamp timestamp)");

// The resident high-water mark of the process in KiB, and its reset (Linux: clear_refs 5).
qint64 PeakKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

qint64 CurrentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

void ResetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

bool Exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  if (!ok)
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(200)), qPrintable(db.GetErrorList().value(0).message));
  return ok;
}

qint64 Count(TDirectDB& db, const QString& table) {
  qint64 n = -1;
  if (db.ExecSQL(QStringLiteral("SELECT count(*) FROM ") + table) && db.Fetch())
    n = db.GetData(1, 30, QStringLiteral("-1")).toLongLong();
  db.CloseCursor();
  return n;
}

// One login of one side: user, password, data source (or connection string with "-1", "-1").
struct TLogin {
  QString user, password, dsn;
  TDirectDB* open() const { return new TDirectDB(nullptr, user, password, dsn, true); }
};

// One comparison to measure: A's table, B's table (same name, other schema or file).
struct TCase {
  QString label;
  TLogin a, b;
  QString schemaA, schemaB; // empty on SQLite
  QString table;            // the bare name
  QString qualifiedA() const { return schemaA.isEmpty() ? table : schemaA + u'.' + table; }
  QString qualifiedB() const { return schemaB.isEmpty() ? table : schemaB + u'.' + table; }
};

// ---- The plain loop ------------------------------------------------------------------------------

qint64 PlainLoop(const TCase& c, qint64& mismatches) {
  std::unique_ptr<TDirectDB> a(c.a.open()), b(c.b.open());
  bench::TBoundQuery rows(*a, QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + c.qualifiedA());
  SQLHSTMT look = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, b->GetHDBC(), &look);
  const QByteArray sql =
      (QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + c.qualifiedB() + QStringLiteral(" WHERE id = ?"))
          .toUtf8();
  SQLPrepare(look, (SQLCHAR*)sql.constData(), SQL_NTS);
  char key[64];
  SQLLEN keyLen = 0;
  SQLBindParameter(look, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, key, sizeof key, &keyLen);
  char buf[4][1024];
  SQLLEN ind[4];
  for (int i = 0; i < 4; ++i)
    SQLBindCol(look, SQLUSMALLINT(i + 1), SQL_C_CHAR, buf[i], sizeof buf[i], &ind[i]);
  qint64 n = 0;
  mismatches = 0;
  while (rows.Fetch()) {
    ++n;
    keyLen = std::min<SQLLEN>(rows.ind[0], sizeof key);
    std::memcpy(key, rows.buf[0], size_t(keyLen));
    if (!SQL_SUCCEEDED(SQLExecute(look))) {
      if (mismatches == 0)
        std::fprintf(stderr, "the lookup failed: %s\n", qPrintable(b->GetErrorText(SQL_HANDLE_STMT, look)));
      ++mismatches;
      continue;
    }
    if (!SQL_SUCCEEDED(SQLFetch(look))) {
      ++mismatches;
    } else {
      for (int i = 0; i < 4; ++i)
        if (ind[i] != rows.ind[i] || (ind[i] > 0 && std::memcmp(buf[i], rows.buf[i], size_t(ind[i])) != 0)) {
          ++mismatches;
          break;
        }
    }
    SQLFreeStmt(look, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, look);
  return n;
}

// ---- The engine ------------------------------------------------------------------------------------

struct TEngineRun {
  double seconds = 0;
  qint64 rows = 0, records = 0, peakKb = 0, lookups = 0;
};

TEngineRun Engine(const TCase& c, const QString& report) {
  TDataDifferentiator e;
  e.setConnectionA(c.a.open());
  e.setConnectionB(c.b.open());
  e.setSchemaA(c.schemaA);
  e.setSchemaB(c.schemaB);
  e.setNickNameA(QStringLiteral("A"));
  e.setNickNameB(QStringLiteral("B"));
  e.setReportFileName(report);
  auto* h = new TDFTableHolder;
  h->tableName = c.qualifiedA();
  h->selected = true;
  for (const QString& name : Columns.split(QStringLiteral(", "))) {
    auto* f = new TDFTableField;
    f->fieldName = name;
    f->isKey = name == QStringLiteral("id");
    h->fields << f;
  }
  e.getTables() << h;
  TEngineRun r;
  const qint64 before = CurrentKb();
  ResetPeak();
  QElapsedTimer t;
  t.start();
  if (!e.run(nullptr))
    std::fprintf(stderr, "the run failed: %s\n", qPrintable(e.lastError()));
  r.seconds = t.nsecsElapsed() / 1e9;
  r.peakKb = PeakKb() - before;
  r.rows = e.rowsRead();
  r.records = e.getResults().size();
  r.lookups = e.lookupsRun();
  if (!e.lastError().isEmpty())
    std::fprintf(stderr, "%s\n", qPrintable(e.lastError()));
  return r;
}

using bench::LoadAverage;
using bench::Median;
using bench::Min;

double Seconds(const std::function<void()>& body) {
  QElapsedTimer t;
  t.start();
  body();
  return t.nsecsElapsed() / 1e9;
}

// A peer: a name and what it runs.
struct TPeer {
  QString name;
  std::function<void()> run;
  std::vector<double> seconds;
};

// Runs a program with arguments, its output to /dev/null; false when it failed. The password goes
// through the environment variable passwordVariable.
bool RunTool(const QString& program, const QStringList& args, const QString& password = QString(),
             const QString& passwordVariable = QStringLiteral("PGPASSWORD")) {
  QProcess p;
  if (!password.isEmpty()) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(passwordVariable, password);
    p.setProcessEnvironment(e);
  }
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  p.waitForFinished(-1);
  if (p.exitCode() != 0)
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return p.exitCode() == 0;
}

void Measure(const TCase& c, int runs, const QString& dir, std::vector<TPeer> peers, bool loop) {
  qint64 loopRows = 0, loopMismatches = 0;
  if (loop)
    peers.push_back(TPeer{QStringLiteral("lookup loop"), [&] { loopRows = PlainLoop(c, loopMismatches); }, {}});
  std::vector<double> engine;
  TEngineRun last;
  qint64 peakKb = 0;
  const QString loadBefore = LoadAverage();
  for (int i = 0; i < runs; ++i) {
    last = Engine(c, dir + QStringLiteral("/DataDiffReport.htm"));
    engine.push_back(last.seconds);
    peakKb = std::max(peakKb, last.peakKb);
    for (TPeer& p : peers)
      p.seconds.push_back(Seconds(p.run));
  }
  std::printf("  %s (load %s before, %s after; %d runs each, interleaved)\n", qPrintable(c.label), qPrintable(loadBefore),
              qPrintable(LoadAverage()), runs);
  std::printf("    %-14s min %8.3f s  median %8.3f s  %9.0f rows/s | %lld lookups, %lld kept, peak +%.1f MB\n", "engine",
              Min(engine), Median(engine), last.rows / Median(engine), static_cast<long long>(last.lookups),
              static_cast<long long>(last.records), peakKb / 1024.0);
  for (const TPeer& p : peers)
    std::printf("    %-14s min %8.3f s  median %8.3f s  | engine / %s: %.2f (median), %.2f (min)\n", qPrintable(p.name),
                Min(p.seconds), Median(p.seconds), qPrintable(p.name), Median(engine) / Median(p.seconds),
                Min(engine) / Min(p.seconds));
  if (loop && (loopRows != last.rows || loopMismatches != last.records))
    std::printf("    !! the engine and the loop disagree: loop %lld rows, %lld differing; engine %lld rows, %lld kept\n",
                static_cast<long long>(loopRows), static_cast<long long>(loopMismatches),
                static_cast<long long>(last.rows), static_cast<long long>(last.records));
  std::fflush(stdout);
}

// A table of B from A's rows, keyed by its primary key; with changed, every hundredth name differs.
bool MakeB(TDirectDB& db, const QString& table, const QString& sourceA, int rows, bool changed) {
  if (Count(db, table) == rows)
    return true;
  db.ExecSQL(QStringLiteral("DROP TABLE ") + table);
  db.CloseCursor();
  return Exec(db, TableDDL.arg(table)) &&
         Exec(db, QStringLiteral("INSERT INTO %1 SELECT %2 FROM %3").arg(table, Columns, sourceA)) &&
         (!changed || Exec(db, QStringLiteral("UPDATE %1 SET name = name || '!' WHERE id % 100 = 0").arg(table)));
}

// The PostgreSQL and MariaDB measures (below main); false when their tables cannot be made.
bool MeasurePg(int rows, int pgLarge, int runs, const QTemporaryDir& dir, const QString& except, bool loop,
               bool engineOnly);
bool MeasureMaria(int rows, int runs, const QTemporaryDir& dir, bool loop, bool engineOnly);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 100000, pgLarge = 1000000, runs = 5, mariaRows = -1;
  bool sqliteOnly = false, loop = true, pgOnly = false, engineOnly = false, mariaOnly = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool value = i + 1 < args.size();
    if (args.at(i) == QStringLiteral("--rows") && value)
      rows = args.at(++i).toInt();
    else if (args.at(i) == QStringLiteral("--pg-large") && value)
      pgLarge = args.at(++i).toInt();
    else if (args.at(i) == QStringLiteral("--runs") && value)
      runs = std::max(5, args.at(++i).toInt());
    else if (args.at(i) == QStringLiteral("--sqlite-only"))
      sqliteOnly = true;
    else if (args.at(i) == QStringLiteral("--no-loop"))
      loop = false;
    else if (args.at(i) == QStringLiteral("--pg-only"))
      pgOnly = true;
    else if (args.at(i) == QStringLiteral("--engine-only"))
      engineOnly = true;
    else if (args.at(i) == QStringLiteral("--maria-only"))
      mariaOnly = true;
    else if (args.at(i) == QStringLiteral("--maria-rows") && value)
      mariaRows = args.at(++i).toInt();
  }
  if (mariaRows < 0)
    mariaRows = rows;
  QTemporaryDir dir;
  const QString except = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM %1 EXCEPT SELECT ") + Columns +
                         QStringLiteral(" FROM %2");

  // SQLite: A, B0 and B1 in three files.
  if (rows > 0 && !pgOnly && !mariaOnly) {
    auto file = [&dir](const QString& f) { return dir.path() + u'/' + f; };
    auto cs = [&file](const QString& f) { return QStringLiteral("DRIVER=SQLite3;Database=") + file(f); };
    const bench::TTarget a{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"), cs("a.db"), {},
                           QStringLiteral("t")};
    if (!bench::Prepare(a, rows))
      return 1;
    for (const QString& f : {QStringLiteral("b0.db"), QStringLiteral("b1.db")}) {
      TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), cs(f), true);
      if (!Exec(db, QStringLiteral("ATTACH DATABASE '%1/a.db' AS src").arg(dir.path())) ||
          !MakeB(db, QStringLiteral("main.t"), QStringLiteral("src.t"), rows, f == QStringLiteral("b1.db")))
        return 1;
      Exec(db, QStringLiteral("DETACH DATABASE src"));
    }
    std::printf("\nSQLite: %d rows of (integer key, varchar(40), numeric(12,2), timestamp)\n", rows);
    const TLogin la{QStringLiteral("-1"), QStringLiteral("-1"), cs("a.db")};
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    for (int pct : {0, 1}) {
      const QString b = pct ? QStringLiteral("b1.db") : QStringLiteral("b0.db");
      const TLogin lb{QStringLiteral("-1"), QStringLiteral("-1"), cs(b)};
      std::vector<TPeer> peers;
      if (!shell.isEmpty() && !engineOnly)
        peers.push_back(TPeer{QStringLiteral("sqlite3 EXCEPT"),
                              [&, b] {
                                RunTool(shell, {file("a.db"), QStringLiteral("ATTACH '%1' AS b; ").arg(file(b)) +
                                                                  except.arg(QStringLiteral("main.t"), QStringLiteral("b.t"))});
                              },
                              {}});
      Measure(TCase{QStringLiteral("%1 % differing").arg(pct), la, lb, QString(), QString(), QStringLiteral("t")}, runs,
              dir.path(), peers, loop);
    }
  }

  if (sqliteOnly)
    return 0;
  if (!mariaOnly && !MeasurePg(rows, pgLarge, runs, dir, except, loop, engineOnly))
    return 1;
  if (pgOnly)
    return 0;
  return MeasureMaria(mariaRows, runs, dir, loop, engineOnly) ? 0 : 1;
}

namespace {

bool MeasurePg(int rows, int pgLarge, int runs, const QTemporaryDir& dir, const QString& except, bool loop,
               bool engineOnly) {
  const bench::TPg pg = bench::TPg::FromEnvironment();
  QString user = qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel"));
  QString password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
  QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (pg.Available()) {
    // psqlODBC with its default settings: only the server and the login are given.
    pgDsn = QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;UID=%4;PWD={%5}")
                .arg(pg.host, pg.port, pg.database, pg.user, pg.password);
    user = password = QStringLiteral("-1");
    std::printf("\nPostgreSQL through psqlODBC with its default settings (port %s)\n", qPrintable(pg.port));
  } else if (pgDsn.isEmpty()) {
    return true;
  } else {
    std::printf("\nPostgreSQL through the data source \"%s\"\n", qPrintable(pgDsn));
  }
  for (int n : {rows, pgLarge}) {
    if (n <= 0)
      continue;
    const QString sa = QStringLiteral("korvel_bench_dd_a_%1").arg(n);
    const QString sb0 = QStringLiteral("korvel_bench_dd_b0_%1").arg(n);
    const QString sb1 = QStringLiteral("korvel_bench_dd_b1_%1").arg(n);
    {
      TDirectDB db(nullptr, user, password, pgDsn, true);
      if (!db.IsConnected())
        return false;
      for (const QString& s : {sa, sb0, sb1})
        Exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + s);
      const bench::TTarget a{QStringLiteral("PostgreSQL"), user, password, pgDsn, {}, sa + QStringLiteral(".t")};
      if (!bench::Prepare(a, n) || !MakeB(db, sb0 + QStringLiteral(".t"), sa + QStringLiteral(".t"), n, false) ||
          !MakeB(db, sb1 + QStringLiteral(".t"), sa + QStringLiteral(".t"), n, true))
        return false;
      Exec(db, QStringLiteral("ANALYZE"));
    }
    std::printf("\nPostgreSQL: %d rows of (integer key, varchar(40), numeric(12,2), timestamp)\n", n);
    const TLogin l{user, password, pgDsn};
    for (int pct : {0, 1}) {
      const QString sb = pct ? sb1 : sb0;
      std::vector<TPeer> peers;
      if (pg.Available() && !engineOnly)
        peers.push_back(TPeer{QStringLiteral("psql EXCEPT"),
                              [&, sb] {
                                RunTool(QStringLiteral("psql"),
                                        pg.Args().split(u' ') + QStringList{QStringLiteral("-c"),
                                                                            except.arg(sa + QStringLiteral(".t"), sb + QStringLiteral(".t"))},
                                        pg.password);
                              },
                              {}});
      Measure(TCase{QStringLiteral("%1 % differing").arg(pct), l, l, sa, sb, QStringLiteral("t")}, runs, dir.path(), peers,
              loop);
    }
  }
  return true;
}

bool MeasureMaria(int rows, int runs, const QTemporaryDir& dir, bool loop, bool engineOnly) {
  const QString port = qEnvironmentVariable("KORVEL_MARIA_PORT");
  if (port.isEmpty() || rows <= 0)
    return true;
  const QString user = qEnvironmentVariable("KORVEL_MARIA_USER", QStringLiteral("korvel"));
  const QString password = qEnvironmentVariable("KORVEL_MARIA_PASSWORD");
  // MariaDB Connector/ODBC with its default settings: only the server, the database and the login.
  auto login = [&](const QString& database) {
    return TLogin{QStringLiteral("-1"), QStringLiteral("-1"),
                  QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=%3;PWD={%4}")
                      .arg(port, database, user, password)};
  };
  const QString sa = QStringLiteral("korvel_bench_dd_a_%1").arg(rows);
  const QString sb0 = QStringLiteral("korvel_bench_dd_b0_%1").arg(rows);
  const QString sb1 = QStringLiteral("korvel_bench_dd_b1_%1").arg(rows);
  std::printf("\nMariaDB through MariaDB Connector/ODBC with its default settings (port %s)\n", qPrintable(port));
  {
    const TLogin server = login(qEnvironmentVariable("KORVEL_MARIA_DATABASE", QStringLiteral("korvel_test")));
    std::unique_ptr<TDirectDB> db(server.open());
    if (!db->IsConnected())
      return false;
    const QString a = sa + QStringLiteral(".t");
    if (Count(*db, a) != rows) {
      for (const QString& s : {sa, sb0, sb1}) {
        Exec(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + s);
        if (!Exec(*db, QStringLiteral("CREATE DATABASE ") + s))
          return false;
      }
      // The rows of the other servers' table: the same names, amounts and seconds.
      if (!Exec(*db, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, name varchar(40), amount numeric(12,2), "
                                    "stamp datetime)").arg(a)) ||
          !Exec(*db, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('name ', seq, ' ', SUBSTR("
                                    "'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN', 1, seq % 25 + 1)), (seq * 37 % 10000000) "
                                    "/ 100.0, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND FROM seq_1_to_%2")
                             .arg(a)
                             .arg(rows)))
        return false;
      for (const QString& s : {sb0, sb1})
        if (!Exec(*db, QStringLiteral("CREATE TABLE %1.t LIKE %2").arg(s, a)) ||
            !Exec(*db, QStringLiteral("INSERT INTO %1.t SELECT * FROM %2").arg(s, a)))
          return false;
      if (!Exec(*db, QStringLiteral("UPDATE %1.t SET name = CONCAT(name, '!') WHERE id % 100 = 0").arg(sb1)))
        return false;
      for (const QString& s : {sa, sb0, sb1})
        Exec(*db, QStringLiteral("ANALYZE TABLE %1.t").arg(s));
    }
  }
  std::printf("\nMariaDB: %d rows of (integer key, varchar(40), numeric(12,2), datetime)\n", rows);
  // The server's own check: the rows of A that B does not hold with the same values.
  const QString notExists =
      QStringLiteral("SELECT a.* FROM %1.t AS a WHERE NOT EXISTS (SELECT 1 FROM %2.t AS b WHERE b.id = a.id AND "
                     "b.name <=> a.name AND b.amount <=> a.amount AND b.stamp <=> a.stamp)");
  for (int pct : {0, 1}) {
    const QString sb = pct ? sb1 : sb0;
    std::vector<TPeer> peers;
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (!client.isEmpty() && !engineOnly)
      peers.push_back(TPeer{QStringLiteral("NOT EXISTS"),
                            [&, sb] {
                              RunTool(client,
                                      {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                                       QStringLiteral("-P") + port, QStringLiteral("-u") + user, QStringLiteral("-e"),
                                       notExists.arg(sa, sb)},
                                      password, QStringLiteral("MYSQL_PWD"));
                            },
                            {}});
    Measure(TCase{QStringLiteral("%1 % differing").arg(pct), login(sa), login(sb), QString(), QString(), QStringLiteral("t")},
            runs, dir.path(), peers, loop);
  }
  return true;
}

} // namespace
