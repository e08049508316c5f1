// Speed of the schema comparison on two PostgreSQL schemas of N tables each (default 1,000; six
// columns, a primary key, an index and a foreign key to the table before it per table; every tenth
// table of B has a wider column, and B lacks the last five tables of A and has five of its own),
// measured side by side with what a user would otherwise run: `pg_dump -s` of both schemas and a
// `diff` of the two dumps. The comparison is the one the wizard runs with the PostgreSQL plug-in
// (tables only, one way): columns, indexes, foreign keys and triggers of every pair.
//
// The ways run interleaved (Korvel, pg_dump + diff, Korvel, ...), at least five times each, and
// the program prints the minimum and median of each, their ratio and the load average before and
// after. With --per-table, the comparison that reads every table's catalog on its own (columns,
// keys and indexes one table at a time) runs in the same rotation, for reference.
//
// Run it with the test set-up (a throwaway PostgreSQL, the driver's default settings):
//   bash scripts/bench.sh schema_diff [--tables N[,N...]] [--runs R] [--per-table]
// e.g. bash scripts/bench.sh schema_diff --tables 100,1000 --runs 5
// or against a data source of your own: KORVEL_PG_DSN=... KORVEL_PG_USER=... KORVEL_PG_PASSWORD=...
// build/bench/bench_schema_diff ...; pg_dump reaches the server through KORVEL_PG_PORT,
// KORVEL_PG_USER, KORVEL_PG_PASSWORD and KORVEL_PG_DATABASE (as scripts/pg.sh prints them) on
// 127.0.0.1, unless PGHOST and friends are set. The schemas korvel_bench_sdiff_a and
// korvel_bench_sdiff_b are made in the data source's database and left for the next run when they
// already hold the tables.
#include "compare/DBDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "bench/BenchTable.h"
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString SchemaA = QStringLiteral("korvel_bench_sdiff_a");
const QString SchemaB = QStringLiteral("korvel_bench_sdiff_b");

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
      "DO $$ DECLARE t text; p text; BEGIN "
      "FOR i IN 1..%1 LOOP "
      "  t := CASE WHEN %3 AND i > %1 - 5 THEN 'only_b_' || i ELSE 't' || lpad(i::text, 5, '0') END; "
      "  EXECUTE format('CREATE TABLE %2.%I (id integer PRIMARY KEY, name varchar(%s), qty integer NOT NULL "
      "DEFAULT 0, price numeric(10,2), born date, prev integer)', t, CASE WHEN %3 AND i % 10 = 0 THEN 60 ELSE 40 END); "
      "  EXECUTE format('CREATE INDEX %I ON %2.%I (qty)', 'ix_' || t, t); "
      "  IF i > 1 THEN EXECUTE format('ALTER TABLE %2.%I ADD FOREIGN KEY (prev) REFERENCES %2.%I (id)', t, p); "
      "  END IF; "
      "  p := t; "
      "END LOOP; END $$");
  return Exec(db, body.arg(tables).arg(schema).arg(b ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace

namespace {

using bench::LoadAverage;

struct TWay {
  const char* name;
  std::vector<double> times;
  double min() const { return *std::min_element(times.begin(), times.end()); }
  double median() const {
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }
};

// One one-way comparison of the two schemas, tables only; the seconds it took, or -1.
double RunKorvel(const QString& dsn, const QString& user, const QString& password, bool bulk, const QString& report,
                 int& tablesCompared) {
  TDBPlugin* plugin = TDBPluginCollection::getInstance()->findByAlias(QStringLiteral("PostgreSQL"));
  QElapsedTimer t;
  t.start();
  TDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, user, password, dsn, true));
  e.setConnectionB(new TDirectDB(nullptr, user, password, dsn, true));
  e.setPluginA(plugin);
  e.setPluginB(plugin);
  e.setSchemaA(SchemaA);
  e.setSchemaB(SchemaB);
  e.setNickNameA(QStringLiteral("A"));
  e.setNickNameB(QStringLiteral("B"));
  e.setReportFileName(report);
  e.setBulkCatalog(bulk);
  e.buildOptionList();
  // Tables only: the figures are about tables.
  for (TDBDiffPrimaryObjects* o : e.getOptionList())
    o->enabled = o->name == DBDiffOption::Tables;
  if (!e.run(nullptr)) {
    std::fprintf(stderr, "the run failed: %s\n", qPrintable(e.lastError()));
    return -1;
  }
  tablesCompared = e.tablesA().getCount();
  return t.nsecsElapsed() / 1e9;
}

// pg_dump -s of both schemas into files, then diff of the two; the seconds it took, or -1.
double RunPgDump(const QString& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  auto fallback = [&env](const char* name, const QString& value) {
    if (!env.contains(QLatin1String(name)) && !value.isEmpty())
      env.insert(QLatin1String(name), value);
  };
  fallback("PGHOST", QStringLiteral("127.0.0.1"));
  fallback("PGPORT", qEnvironmentVariable("KORVEL_PG_PORT"));
  fallback("PGUSER", qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel")));
  fallback("PGPASSWORD", qEnvironmentVariable("KORVEL_PG_PASSWORD"));
  fallback("PGDATABASE", qEnvironmentVariable("KORVEL_PG_DATABASE"));
  QElapsedTimer t;
  t.start();
  for (const QString& schema : {SchemaA, SchemaB}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(folder + u'/' + schema + QStringLiteral(".sql"));
    p.start(QStringLiteral("pg_dump"), {QStringLiteral("-s"), QStringLiteral("-n"), schema});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      std::fprintf(stderr, "pg_dump failed: %s\n", p.readAllStandardError().constData());
      return -1;
    }
  }
  QProcess d;
  d.setStandardOutputFile(folder + QStringLiteral("/dump.diff"));
  d.start(QStringLiteral("diff"), {folder + u'/' + SchemaA + QStringLiteral(".sql"), folder + u'/' + SchemaB + QStringLiteral(".sql")});
  if (!d.waitForFinished(600000) || d.exitCode() > 1) {
    std::fprintf(stderr, "diff failed\n");
    return -1;
  }
  return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes = {1000};
  int runs = 5;
  bool perTable = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args.at(i) == QStringLiteral("--tables") && i + 1 < args.size()) {
      sizes.clear();
      for (const QString& n : args.at(++i).split(u',', Qt::SkipEmptyParts))
        sizes << std::max(10, n.toInt());
    } else if (args.at(i) == QStringLiteral("--runs") && i + 1 < args.size()) {
      runs = std::max(5, args.at(++i).toInt());
    } else if (args.at(i) == QStringLiteral("--per-table")) {
      perTable = true;
    }
  }
  const QString dsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (dsn.isEmpty()) {
    std::fprintf(stderr, "Set KORVEL_PG_DSN (and KORVEL_PG_USER, KORVEL_PG_PASSWORD) to a PostgreSQL data source.\n");
    return 2;
  }
  const QString user = qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel"));
  const QString password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
  QTemporaryDir dir;
  const TDBPlugin* plugin = TDBPluginCollection::getInstance()->findByAlias(QStringLiteral("PostgreSQL"));
  const QByteArray pluginName = plugin ? QByteArrayLiteral("PostgreSQL") : QByteArrayLiteral("none (no triggers)");
  QByteArray driver, driverVersion;
  for (int tables : sizes) {
    {
      TDirectDB setup(nullptr, user, password, dsn, true);
      if (!setup.IsConnected() || !MakeSchema(setup, SchemaA, tables, false) ||
          !MakeSchema(setup, SchemaB, tables, true))
        return 1;
      driver = setup.GetDriverName().toUtf8();
      driverVersion = setup.GetDriverVersion().toUtf8();
    }
    std::printf("schema comparison, %d tables per side (PostgreSQL, tables only, one way), %d runs each, "
                "interleaved\n  plug-in: %s; driver %s %s\n  load average before: %s\n",
                tables, runs, pluginName.constData(), driver.constData(), driverVersion.constData(),
                qPrintable(LoadAverage()));
    std::fflush(stdout);
    TWay korvel{"korvel (catalog in bulk)", {}}, dump{"pg_dump -s x2 + diff", {}}, old{"korvel (per table)", {}};
    int compared = 0;
    for (int r = 0; r < runs; ++r) {
      const double k = RunKorvel(dsn, user, password, true, dir.path() + QStringLiteral("/bulk.htm"), compared);
      const double p = RunPgDump(dir.path());
      if (k < 0 || p < 0)
        return 1;
      korvel.times.push_back(k);
      dump.times.push_back(p);
      if (perTable) {
        int n = 0;
        const double o = RunKorvel(dsn, user, password, false, dir.path() + QStringLiteral("/pertable.htm"), n);
        if (o < 0)
          return 1;
        old.times.push_back(o);
      }
    }
    std::vector<const TWay*> ways = {&korvel, &dump};
    if (perTable)
      ways.push_back(&old);
    for (const TWay* w : ways)
      std::printf("  %-26s min %8.3f s   median %8.3f s\n", w->name, w->min(), w->median());
    std::printf("  ratio korvel / pg_dump+diff: min %.2fx, median %.2fx (%d tables compared)\n",
                korvel.min() / dump.min(), korvel.median() / dump.median(), compared);
    if (perTable)
      std::printf("  per table / bulk:           min %.2fx, median %.2fx\n", old.min() / korvel.min(),
                  old.median() / korvel.median());
    std::printf("  load average after: %s\n", qPrintable(LoadAverage()));
    std::fflush(stdout);
  }
  return 0;
}
