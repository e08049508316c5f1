// Speed of the test data run: rows generated into a six-column table (integer key sequence,
// unique formatted code, decimal with a NULL share, date in a range, boolean, a foreign key read
// from a 1,000-row parent) on SQLite and PostgreSQL, in one transaction, with the peers measured
// in the same run, interleaved (a, b, c, a, b, c, ...), at least five runs each:
//   (a) a plain prepared-insert loop: the same one-row statement and bound buffers, constant
//       values (the key takes the loop counter, as it must be unique), one execute per row;
//   (b) TGenData::generateData (the engine's whole run: its own connection, the column look-up,
//       the input source, the generators, the INSERTs many rows per statement);
//   (c) on PostgreSQL, INSERT ... SELECT over generate_series of the same kinds of values: the
//       server's own loop.
// It prints the minimum and median seconds of each way, rows per second, (a) / (b) (the goal on
// PostgreSQL: at least 10x) and (b) / (c), the load average before and after, and checks that
// every way inserted all its rows.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration):
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   build/bench/bench_testdata_gen [--rows 100000] [--runs N] [--sqlite-only]
//   bash scripts/pg.sh stop /tmp/kb/pg
// PostgreSQL is measured when KORVEL_PG_PORT is set (the server of scripts/pg.sh), through a
// connection string with the driver's default settings (a boolean is then reported as varchar).
// SQLite runs with SyncPragma=OFF in every way, so that the driver is measured and not the disk.
#include "core/Glob.h"
#include "core/QueryParam.h"
#include "bench/BenchTable.h"
#include "core/Todbc.h"
#include "testdata/GenData.h"
#include "tests/gendata_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct TTarget {
  QString name;
  QString dsn; // a connection string (user and password "-1")
  bool pg = false;
};

const QString Parent = QStringLiteral("korvel_bench_parent");
const QString Child = QStringLiteral("korvel_bench_child");

std::unique_ptr<TDirectDB> Connect(const TTarget& t) {
  auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), t.dsn, true,
                                        TDirectDB::TNoLoginDialog{});
  if (!db->IsConnected())
    fprintf(stderr, "%s: cannot connect\n", qPrintable(t.name));
  return db;
}

bool Exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  if (!ok)
    fprintf(stderr, "failed: %s\n", qPrintable(sql));
  return ok;
}

qint64 Count(TDirectDB& db, const QString& table) {
  qint64 n = -1;
  if (db.ExecSQL(QStringLiteral("select count(*) from ") + table) && db.Fetch())
    n = db.GetData(1, 64, QString()).toLongLong();
  db.CloseCursor();
  return n;
}

void CreateChild(TDirectDB& db) {
  db.ExecSQL(QStringLiteral("drop table ") + Child);
  db.CloseCursor();
  Exec(db, SixColumnTableSql(Child, Parent));
}

bool Prepare(const TTarget& t) {
  auto db = Connect(t);
  if (!db->IsConnected())
    return false;
  db->ExecSQL(QStringLiteral("drop table ") + Child);
  db->CloseCursor();
  db->ExecSQL(QStringLiteral("drop table ") + Parent);
  db->CloseCursor();
  bool ok = Exec(*db, QStringLiteral("create table %1 (id integer not null primary key, name varchar(20))").arg(Parent));
  ok = ok && Exec(*db, t.pg ? QStringLiteral("insert into %1 select x, 'p' || x from generate_series(1, 1000) x").arg(Parent)
                            : QStringLiteral("insert into %1 with recursive c(x) as (select 1 union all select x + 1 "
                                             "from c where x < 1000) select x, 'p' || x from c")
                                  .arg(Parent));
  CreateChild(*db);
  return ok;
}

// (a) The statement the engine prepares, its buffers sized and bound as the engine binds them,
// constant values but the key.
double PlainLoop(const TTarget& t, int rows, bool transaction) {
  auto db = Connect(t);
  QList<TDBFields*> columns;
  db->getColumnInfo(Child, &columns);
  if (transaction)
    db->SetAutoCommitOff();
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st);
  QStringList names, marks;
  for (const TDBFields* c : columns) {
    names << db->SqlText().Name(c->FieldName);
    marks << QStringLiteral("?");
  }
  db->Prepare(QStringLiteral("insert into ") + db->QuoteName(QString(), Child) + u'(' + names.join(QStringLiteral(", ")) +
                  QStringLiteral(") \r\nvalues(") + marks.join(QStringLiteral(", ")) + u')',
              st);
  const char* constants[] = {"1", "AAA-0001", "123.45", nullptr, "1", "17"};
  std::vector<TQueryParam> params(columns.size());
  SQL_TIMESTAMP_STRUCT born{2005, 6, 7, 0, 0, 0, 0};
  for (int i = 0; i < columns.size(); ++i) {
    TQueryParam& p = params[size_t(i)];
    const TDBFields* c = columns[i];
    const int category = getSQLTypeCategory(c->SQLType);
    if (category == CategoryDateTime) {
      p.CType = c->SQLType >= SQL_TYPE_DATE ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP;
      p.AllocBuffer(sizeof born);
      std::memcpy(p.Buffer.get(), &born, sizeof born);
      p.Indicator = 0;
    } else {
      p.AllocBuffer(ParamBufferBytes(category, c->Size, c->ibScale));
      std::strcpy(p.Buffer.get(), constants[i]);
      p.Indicator = SQL_NTS;
    }
    SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, p.CType, c->SQLType,
                     SQLULEN(category == CategoryDateTime ? 10 : qMax(c->Size, 1)), qBound(qint16(0), c->ibScale, qint16(9)),
                     p.Buffer.get(), p.BufferLength, &p.Indicator);
  }
  QElapsedTimer timer;
  timer.start();
  for (int i = 1; i <= rows; ++i) {
    std::snprintf(params[0].Buffer.get(), size_t(params[0].BufferLength), "%d", i);
    const SQLRETURN rc = SQLExecute(st);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      fprintf(stderr, "plain loop: row %d failed: %s\n", i, qPrintable(db->GetErrorText(SQL_HANDLE_STMT, st)));
      break;
    }
  }
  if (transaction)
    db->EndTransaction(true);
  const double seconds = timer.nsecsElapsed() / 1e9;
  SQLFreeStmt(st, SQL_RESET_PARAMS);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  FreeRecords(&columns);
  return seconds;
}

// (b) The engine's run.
double Generate(const TTarget& t, int rows, bool transaction) {
  auto db = Connect(t);
  QList<TTDFieldInfo*> rules = RulesOf(*db, Child);
  SetSixColumnRules(rules, Parent);
  TDGOptions options;
  options.table = Child;
  options.records = QString::number(rows);
  options.useTransaction = transaction;
  options.autoCommit = true;
  TGenData engine(nullptr, &rules, &options, t.dsn, QStringLiteral("-1"), QStringLiteral("-1"));
  QElapsedTimer timer;
  timer.start();
  engine.generateData();
  engine.endRun();
  const double seconds = timer.nsecsElapsed() / 1e9;
  qDeleteAll(rules);
  return seconds;
}

// (c) The server's own loop.
double ServerSide(const TTarget& t, int rows) {
  auto db = Connect(t);
  QElapsedTimer timer;
  timer.start();
  Exec(*db, QStringLiteral("insert into %1 select x, 'AAA-' || lpad(mod(x, 10000)::text, 4, '0'), "
                           "case when mod(x, 3) = 0 then null else 10 + mod(x, 49000) / 100.0 end, "
                           "date '2000-01-01' + mod(x, 4000), mod(x, 2) = 0, 1 + mod(x, 1000) "
                           "from generate_series(1, %2) x")
                .arg(Child)
                .arg(rows));
  return timer.nsecsElapsed() / 1e9;
}

using bench::LoadAverage;
using bench::Median;
using bench::Min;

struct TWay {
  const char* name;
  std::function<double()> body;
  std::vector<double> seconds;
};

void Measure(const TTarget& t, int rows, int runs) {
  printf("\n%s: %d rows into (integer key, varchar(12), numeric(10,2), date, boolean, foreign key), one transaction, "
         "%d runs each, interleaved\n",
         qPrintable(t.name), rows, runs);
  printf("  load average before: %s\n", qPrintable(LoadAverage()));
  std::vector<TWay> ways;
  ways.push_back({"(a) prepared-insert loop", [&] { return PlainLoop(t, rows, true); }, {}});
  ways.push_back({"(b) TGenData run", [&] { return Generate(t, rows, true); }, {}});
  if (t.pg)
    ways.push_back({"(c) INSERT ... SELECT", [&] { return ServerSide(t, rows); }, {}});
  for (int i = 0; i < runs; ++i)
    for (TWay& w : ways) {
      {
        auto db = Connect(t);
        CreateChild(*db);
      }
      w.seconds.push_back(w.body());
      auto db = Connect(t);
      const qint64 n = Count(*db, Child);
      if (n != rows)
        printf("      !! %s: %lld rows in the table, %d expected\n", w.name, n, rows);
    }
  for (const TWay& w : ways)
    printf("  %-26s min %8.3f s  median %8.3f s  %9.0f rows/s\n", w.name, Min(w.seconds), Median(w.seconds),
           rows / Median(w.seconds));
  const double a = Median(ways[0].seconds), b = Median(ways[1].seconds);
  printf("  (a) / (b): %.2fx (median), %.2fx (min)%s\n", a / b, Min(ways[0].seconds) / Min(ways[1].seconds),
         t.pg ? (a / b >= 10 ? "  goal 10x: met" : "  goal 10x: MISSED") : "");
  if (t.pg)
    printf("  (b) / (c): %.2fx (median)\n", b / Median(ways[2].seconds));
  printf("  load average after: %s\n", qPrintable(LoadAverage()));
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  QList<int> sizes = {100000};
  int runs = 5;
  bool sqliteOnly = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--rows") && i + 1 < args.size()) {
      sizes.clear();
      for (const QString& n : args[++i].split(u','))
        sizes << n.toInt();
    } else if (args[i] == QStringLiteral("--runs") && i + 1 < args.size()) {
      runs = qMax(5, args[++i].toInt());
    } else if (args[i] == QStringLiteral("--sqlite-only")) {
      sqliteOnly = true;
    }
  }
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));

  QList<TTarget> targets;
  targets << TTarget{QStringLiteral("SQLite"),
                     QStringLiteral("DRIVER=SQLite3;SyncPragma=OFF;Database=") + tmp.path() + QStringLiteral("/bench.db"),
                     false};
  const QString port = qEnvironmentVariable("KORVEL_PG_PORT");
  if (!port.isEmpty() && !sqliteOnly)
    targets << TTarget{QStringLiteral("PostgreSQL"),
                       QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;Database=%2;UID=%3;"
                                      "PWD=%4")
                           .arg(port, qEnvironmentVariable("KORVEL_PG_DATABASE", QStringLiteral("korvel_test")),
                                qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel")),
                                qEnvironmentVariable("KORVEL_PG_PASSWORD")),
                       true};
  for (const TTarget& t : targets) {
    if (!Prepare(t))
      continue;
    for (int rows : sizes)
      Measure(t, rows, runs);
    auto db = Connect(t);
    Exec(*db, QStringLiteral("drop table ") + Child);
    Exec(*db, QStringLiteral("drop table ") + Parent);
  }
  return 0;
}
