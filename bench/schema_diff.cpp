// Speed of the schema comparison on two PostgreSQL schemas of N tables each (default 1,000; five
// columns, a primary key and an index per table; every tenth table of B has a wider column, and
// B lacks the last five tables of A and has five of its own). It prints:
//   - the whole one-way run (catalogs, comparisons, report) and its seconds per 100 tables,
//   - the catalog fetch of the tables on its own,
//   - the pairing on its own (the look-up of B's tables built, every table of A paired), with its
//     share of the run, and for reference what a walk through B per table of A would cost.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration):
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   (add to "$ODBCINI" the data source [Korvel Test PG] exactly as scripts/test.sh writes it)
//   KORVEL_PG_DSN="Korvel Test PG" build/bench/bench_schema_diff [--tables N]
//   bash scripts/pg.sh stop /tmp/kb/pg
// The schemas korvel_bench_diff_a and korvel_bench_diff_b are made in the data source's database
// and left for the next run when they already hold the tables.
#include "compare/DBDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString SchemaA = QStringLiteral("korvel_bench_diff_a");
const QString SchemaB = QStringLiteral("korvel_bench_diff_b");

bool Exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  if (!ok)
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(200)),
                 qPrintable(db.GetErrorList().value(0).message));
  return ok;
}

int TableCount(TDirectDB& db, const QString& schema) {
  if (!db.ExecSQL(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(schema)))
    return -1;
  int n = -1;
  if (db.Fetch())
    n = db.GetData(1, 20, QStringLiteral("-1")).toInt();
  db.CloseCursor();
  return n;
}

// The tables of one schema, made by the server in one statement.
bool MakeSchema(TDirectDB& db, const QString& schema, int tables, bool b) {
  if (TableCount(db, schema) == tables)
    return true;
  std::printf("making %d tables in %s ...\n", tables, qPrintable(schema));
  std::fflush(stdout);
  if (!Exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema)) ||
      !Exec(db, QStringLiteral("CREATE SCHEMA %1").arg(schema)))
    return false;
  // A: tables 1..N; B: 1..N-5 and five of its own, every tenth with a wider column.
  const QString body = QStringLiteral(
      "DO $$ DECLARE t text; BEGIN "
      "FOR i IN 1..%1 LOOP "
      "  t := CASE WHEN %3 AND i > %1 - 5 THEN 'only_b_' || i ELSE 't' || lpad(i::text, 5, '0') END; "
      "  EXECUTE format('CREATE TABLE %2.%I (id integer PRIMARY KEY, name varchar(%s), qty integer NOT NULL "
      "DEFAULT 0, price numeric(10,2), born date)', t, CASE WHEN %3 AND i % 10 = 0 THEN 60 ELSE 40 END); "
      "  EXECUTE format('CREATE INDEX %I ON %2.%I (qty)', 'ix_' || t, t); "
      "END LOOP; END $$");
  return Exec(db, body.arg(tables).arg(schema).arg(b ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int tables = 1000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i)
    if (args.at(i) == QStringLiteral("--tables"))
      tables = std::max(10, args.at(i + 1).toInt());
  const QString dsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (dsn.isEmpty()) {
    std::fprintf(stderr, "Set KORVEL_PG_DSN (and KORVEL_PG_USER, KORVEL_PG_PASSWORD) to a PostgreSQL data source.\n");
    return 2;
  }
  const QString user = qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel"));
  const QString password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
  {
    TDirectDB setup(nullptr, user, password, dsn, true);
    if (!setup.IsConnected() || !MakeSchema(setup, SchemaA, tables, false) || !MakeSchema(setup, SchemaB, tables, true))
      return 1;
  }

  QTemporaryDir dir;
  TDBPlugin* plugin = TDBPluginCollection::getInstance()->findByAlias(QStringLiteral("PostgreSQL"));
  TDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, user, password, dsn, true));
  e.setConnectionB(new TDirectDB(nullptr, user, password, dsn, true));
  e.setPluginA(plugin);
  e.setPluginB(plugin);
  e.setSchemaA(SchemaA);
  e.setSchemaB(SchemaB);
  e.setNickNameA(QStringLiteral("A"));
  e.setNickNameB(QStringLiteral("B"));
  e.setReportFileName(dir.path() + QStringLiteral("/DbDiffReport.htm"));
  e.buildOptionList();
  // Tables only: the figures are about tables.
  for (TDBDiffPrimaryObjects* o : e.getOptionList())
    o->enabled = o->name == DBDiffOption::Tables;

  QElapsedTimer t;
  t.start();
  if (!e.run(nullptr)) {
    std::fprintf(stderr, "the run failed: %s\n", qPrintable(e.lastError()));
    return 1;
  }
  const double run = t.nsecsElapsed() / 1e9;
  const int n = e.tablesA().getCount();

  t.restart();
  e.fetchTables();
  const double fetch = t.nsecsElapsed() / 1e9;

  // Pairing on its own: the look-up built, then every table of A paired; a few rounds, the best.
  double pairing = 1e99;
  int paired = 0;
  for (int round = 0; round < 5; ++round) {
    t.restart();
    e.indexCatalogsOfB();
    paired = 0;
    for (int i = 0; i < n; ++i)
      paired += e.findTableInB(e.tablesA().getItem(i)) ? 1 : 0;
    pairing = std::min(pairing, t.nsecsElapsed() / 1e9);
  }
  // For reference: a walk through B from its start for every table of A.
  t.restart();
  int walked = 0;
  for (int i = 0; i < n; ++i) {
    const QString name = e.comparisonName(e.tablesA().getItem(i)).toLower();
    for (int j = 0; j < e.tablesB().getCount(); ++j)
      if (e.comparisonName(e.tablesB().getItem(j)).toLower() == name) {
        ++walked;
        break;
      }
  }
  const double walk = t.nsecsElapsed() / 1e9;

  std::printf("schema comparison, %d tables per side (PostgreSQL, tables only, one way)\n", n);
  std::printf("  whole run                 %8.2f s   (%.2f s per 100 tables)\n", run, run * 100.0 / std::max(n, 1));
  std::printf("  table catalogs fetched    %8.3f s\n", fetch);
  std::printf("  pairing (look-up)         %8.5f s   (%.3f %% of the run, %d of %d paired)\n", pairing,
              pairing * 100.0 / run, paired, n);
  std::printf("  pairing by walking B      %8.5f s   (for reference, %d paired)\n", walk, walked);
  return 0;
}
