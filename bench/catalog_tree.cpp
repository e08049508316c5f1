// The catalog tree's first level on a large catalog: a schema of 10,000 tables on PostgreSQL and
// the same number of tables in a SQLite file. For each it measures
//   (a) a bare SQLTables loop over the same names (the tables and views, then the system tables,
//       with bound columns, as the tree asks for them): the floor;
//   (b) the query window's root expansion, from the expansion to the filled tree (tables, views,
//       system tables, procedures, data types and the plug-in's categories);
// and the longest gap between two turns of the event loop during (b), seen by a zero timer, beside
// the longest single driver call of (a), which no event loop can interrupt.
// It prints the best of the runs of each, the ratio b / a and the longest gap. Goals: b within
// 1.5 times a, no gap over 100 ms.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration):
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   (add to "$ODBCINI" the data source [Korvel Test PG] exactly as scripts/test.sh writes it)
//   KORVEL_PG_DSN="Korvel Test PG" build/bench/bench_catalog_tree [--tables N] [--runs N] [--sqlite-only]
//   bash scripts/pg.sh stop /tmp/kb/pg
// Without KORVEL_PG_DSN only SQLite is measured. On PostgreSQL the schema korvel_bench_catalog is
// made (and kept for the next run when it already holds the tables).
#include "app/Work.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString BenchSchema = QStringLiteral("korvel_bench_catalog");

struct TTarget {
  QString name;
  QString user, password, dsn; // as the constructors take them
  bool pg = false;
};

bool Exec(TDirectDB& db, const QString& sql) {
  if (db.ExecSQL(sql))
    return true;
  fprintf(stderr, "failed: %s\n", qPrintable(sql.left(200)));
  return false;
}

int CountTables(TDirectDB& db, bool pg) {
  const QString sql = pg ? QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(BenchSchema)
                         : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
  int n = -1;
  if (db.ExecSQL(sql) && db.Fetch())
    n = db.GetData(1, 100, QString()).toInt();
  db.CloseCursor();
  return n;
}

bool Prepare(const TTarget& t, int tables) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected()) {
    fprintf(stderr, "%s: cannot connect\n", qPrintable(t.name));
    return false;
  }
  if (CountTables(db, t.pg) == tables)
    return true;
  if (t.pg) {
    // In batches: one transaction holds a lock per table it creates or drops.
    Exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + BenchSchema);
    for (;;) {
      const bool more = db.ExecSQL(QStringLiteral(
          "DO $$DECLARE r record; BEGIN FOR r IN SELECT tablename FROM pg_tables WHERE schemaname = '%1' LIMIT 1000 "
          "LOOP EXECUTE format('DROP TABLE %1.%I', r.tablename); END LOOP; END$$").arg(BenchSchema));
      if (!more || CountTables(db, true) == 0)
        break;
    }
    for (int from = 1; from <= tables; from += 1000) {
      const int to = std::min(tables, from + 999);
      if (!Exec(db, QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE %3.t%s (id int "
                                   "PRIMARY KEY, name varchar(40), amount numeric(12,2))', lpad(i::text, 5, '0')); "
                                   "END LOOP; END$$").arg(from).arg(to).arg(BenchSchema)))
        return false;
    }
  } else {
    db.SetAutoCommitOff();
    for (int i = 1; i <= tables; ++i)
      if (!Exec(db, QStringLiteral("CREATE TABLE t%1 (id integer PRIMARY KEY, name varchar(40), amount numeric(12,2))")
                        .arg(i, 5, 10, QLatin1Char('0'))))
        return false;
    db.EndTransaction(true);
  }
  return CountTables(db, t.pg) == tables;
}

// The floor: SQLTables as the tree asks, every row fetched into bound buffers. longestCall: the
// longest single driver call (no event loop can turn during one).
int BareLoop(TDirectDB& db, const QString& owner, qint64& longestCallMs) {
  int rows = 0;
  QElapsedTimer call;
  for (const char* types : {"'TABLE','VIEW'", "'SYSTEM TABLE'"}) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
    QByteArray o = owner.toUtf8();
    QByteArray ty(types);
    call.start();
    SQLTables(st, nullptr, 0, o.isEmpty() ? nullptr : reinterpret_cast<SQLCHAR*>(o.data()),
              o.isEmpty() ? 0 : SQL_NTS, nullptr, 0, reinterpret_cast<SQLCHAR*>(ty.data()), SQL_NTS);
    longestCallMs = std::max(longestCallMs, call.elapsed());
    char buf[5][256];
    SQLLEN ind[5];
    for (int c = 0; c < 5; ++c)
      SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_CHAR, buf[c], sizeof buf[c], &ind[c]);
    for (;;) {
      call.start();
      const SQLRETURN rc = SQLFetch(st);
      longestCallMs = std::max(longestCallMs, call.elapsed());
      if (!SQL_SUCCEEDED(rc))
        break;
      ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  return rows;
}

struct TTreeRun {
  double seconds = 0;
  qint64 longestGapMs = 0;
  int tableNodes = 0;
};

TTreeRun ExpandRoot(TfrmWork* w) {
  auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("trvCatalog"));
  QTreeWidgetItem* root = tree->topLevelItem(0);
  // As after a disconnect: nothing loaded.
  root->setExpanded(false);
  w->ResetCatalogTree();
  w->ClearTableCollection();
  w->catalogNotLoaded = true;

  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer turns;
  turns.setInterval(0);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  turns.start();
  clock.start();
  root->setExpanded(true);
  const qint64 end = clock.elapsed();
  const double seconds = clock.nsecsElapsed() / 1e9;
  longest = std::max(longest, end - last);
  turns.stop();
  TTreeRun r;
  r.seconds = seconds;
  r.longestGapMs = longest;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == QLatin1String("Tables"))
      r.tableNodes = root->child(i)->childCount();
  return r;
}

void Measure(const TTarget& t, int tables, int runs) {
  TCmdLineOpt opt;
  opt.DSN = t.dsn;
  opt.UserId = t.user;
  opt.Password = t.password;
  auto* w = new TfrmWork(nullptr, opt, nullptr);
  w->resize(900, 640);
  w->show();
  if (!w->connected) {
    fprintf(stderr, "%s: the window did not connect\n", qPrintable(t.name));
    delete w;
    return;
  }
  w->plugin = TDBPluginCollection::getInstance()->findByAlias(t.pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
  auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("pgcMain"));
  tabs->setCurrentWidget(w->findChild<QWidget*>(QStringLiteral("tbCatalog")));
  QString owner;
  if (t.pg) {
    auto* users = w->findChild<QComboBox*>(QStringLiteral("cmbUsers"));
    users->setCurrentIndex(users->findText(BenchSchema));
    owner = BenchSchema;
  }

  double bare = 1e99;
  int names = 0;
  TTreeRun best;
  best.seconds = 1e99;
  qint64 longestGap = 0;
  QStringList gaps;
  qint64 longestCall = 0;
  TDirectDB floorDb(nullptr, t.user, t.password, t.dsn, true);
  for (int i = 0; i < runs + 1; ++i) { // the first run of each warms the server and the driver
    QElapsedTimer c;
    c.start();
    names = BareLoop(floorDb, owner, longestCall);
    if (i > 0)
      bare = std::min(bare, c.nsecsElapsed() / 1e9);
    const TTreeRun r = ExpandRoot(w);
    if (i > 0) {
      if (r.seconds < best.seconds)
        best = r;
      longestGap = std::max(longestGap, r.longestGapMs);
      gaps << QString::number(r.longestGapMs);
    }
  }
  printf("%s, %d tables:\n", qPrintable(t.name), tables);
  printf("  bare SQLTables loop:          %8.3f s  (%d names)\n", bare, names);
  printf("  root expansion to full tree:  %8.3f s  (%d table nodes)  %.2f x the bare loop\n", best.seconds,
         best.tableNodes, best.seconds / bare);
  printf("  longest gap between event-loop turns during the expansion: %lld ms (per run: %s ms)\n",
         static_cast<long long>(longestGap), qPrintable(gaps.join(QStringLiteral(", "))));
  printf("  longest single driver call of the bare loop: %lld ms\n", static_cast<long long>(longestCall));
  fflush(stdout);
  w->SetEditorModified(false);
  delete w;
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  // The bench keeps its settings (the stored owner) to itself.
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int tables = 10000, runs = 3;
  bool sqliteOnly = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--tables") && i + 1 < args.size())
      tables = args[++i].toInt();
    else if (args[i] == QStringLiteral("--runs") && i + 1 < args.size())
      runs = args[++i].toInt();
    else if (args[i] == QStringLiteral("--sqlite-only"))
      sqliteOnly = true;
  }
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));
  LoadProgramSettings();

  QList<TTarget> targets;
  const QString dbFile = tmp.path() + QStringLiteral("/bench.db");
  targets << TTarget{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"),
                     QStringLiteral("DRIVER=SQLite3;Database=") + dbFile, false};
  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (!pgDsn.isEmpty() && !sqliteOnly)
    targets << TTarget{QStringLiteral("PostgreSQL"), qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel")),
                       qEnvironmentVariable("KORVEL_PG_PASSWORD"), pgDsn, true};
  for (const TTarget& t : targets) {
    QElapsedTimer prep;
    prep.start();
    if (!Prepare(t, tables))
      continue;
    printf("%s: catalog ready in %.1f s\n", qPrintable(t.name), prep.elapsed() / 1000.0);
    Measure(t, tables, runs);
  }
  return 0;
}
