// Table transfer of a table with a long column into SQLite: what the long column costs. The source
// table (id integer, name varchar(20), b a BLOB of 32-byte values), --rows rows (50,000 by default),
// on MariaDB when the test command gave one (KORVEL_MARIA_DSN), else on SQLite; the target a fresh
// SQLite file, emptied before each run. Taking turns, --runs times each (5 by default):
//   (A) the transfer of id, name and b,
//   (B) the same transfer without b,
// each an unattended TXFerData run in this process, or with --korvel PATH a run of that program
// (PATH -x<template> -a, e.g. an older build), so that two builds are timed by the same harness.
// Prints the minimum and the median of each, A / B, and the load average; every run must land
// every row.
//
//   bash scripts/bench.sh transfer_long [--rows N] [--runs N] [--korvel PATH]
#include "bench/BenchTable.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct TSide {
  QString name, user, password, dsn;
};

bool run(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  if (!ok)
    fprintf(stderr, "failed: %s\n", qPrintable(sql));
  return ok;
}

qint64 count(TDirectDB& db, const QString& table) {
  qint64 n = -1;
  if (db.ExecSQL(QStringLiteral("SELECT count(*) FROM ") + table) && db.Fetch())
    n = db.GetData(1, 40, QString()).toLongLong();
  db.CloseCursor();
  return n;
}

// The source table, made anew with rows rows.
bool makeSource(const TSide& side, bool maria, const QString& table, int rows) {
  TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
  if (!db.IsConnected()) {
    fprintf(stderr, "no connection to %s\n", qPrintable(side.name));
    return false;
  }
  db.ExecSQL(QStringLiteral("DROP TABLE ") + table);
  db.CloseCursor();
  if (maria)
    return run(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, name varchar(20), b blob)").arg(table)) &&
           run(db, QStringLiteral("INSERT INTO %1 SELECT seq, concat('name ', seq), concat(unhex(md5(seq)), "
                                  "unhex(md5(seq + 1))) FROM seq_1_to_%2")
                       .arg(table)
                       .arg(rows));
  return run(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, name varchar(20), b blob)").arg(table)) &&
         run(db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                                "INSERT INTO %1 SELECT x, 'name ' || x, randomblob(32) FROM c")
                     .arg(table)
                     .arg(rows));
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  // The bench keeps its settings to itself (a program it runs too).
  qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));
  int rows = 50000, runs = 5;
  QString korvel;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QStringLiteral("--rows"))
      rows = args[++i].toInt();
    else if (args[i] == QStringLiteral("--runs"))
      runs = args[++i].toInt();
    else if (args[i] == QStringLiteral("--korvel"))
      korvel = args[++i];
  }
  const bool maria = !qEnvironmentVariable("KORVEL_MARIA_DSN").isEmpty();
  const TSide source = maria ? TSide{QStringLiteral("MariaDB"), qEnvironmentVariable("KORVEL_MARIA_USER"),
                                     qEnvironmentVariable("KORVEL_MARIA_PASSWORD"), qEnvironmentVariable("KORVEL_MARIA_DSN")}
                             : TSide{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"),
                                     QStringLiteral("DRIVER=SQLite3;Database=") + dir.path() + QStringLiteral("/source.db")};
  const TSide target{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"),
                     QStringLiteral("DRIVER=SQLite3;Database=") + dir.path() + QStringLiteral("/target.db")};
  const QString from = QStringLiteral("kbl_source"), to = QStringLiteral("kbl_target");
  if (!makeSource(source, maria, from, rows))
    return 1;
  TDirectDB targetDb(nullptr, target.user, target.password, target.dsn, true);
  if (!targetDb.IsConnected() ||
      !run(targetDb, QStringLiteral("CREATE TABLE %1 (id integer primary key, name varchar(20), b blob)").arg(to)))
    return 1;

  // The two templates: with and without the long column.
  auto makeTemplate = [&](bool withLong) {
    const QString path = dir.path() + (withLong ? QStringLiteral("/long.ket") : QStringLiteral("/short.ket"));
    TExpFmt fmt(path, TExpFmt::KindTable);
    const QString columns = withLong ? QStringLiteral("id, name, b") : QStringLiteral("id, name");
    fmt.SetTableTransfer(source.user, source.password, source.dsn, target.user, target.password, target.dsn, to, QString(),
                         QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, from),
                         QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(to, columns, withLong ? QStringLiteral("?,?,?") : QStringLiteral("?,?")));
    QList<TExpField> fields{{QStringLiteral("id"), 1}, {QStringLiteral("name"), 1}};
    if (withLong)
      fields << TExpField{QStringLiteral("b"), 1};
    fmt.SetTargetFields(fields);
    fmt.WriteToFile();
    return path;
  };
  const QString withLong = makeTemplate(true), without = makeTemplate(false);

  bool ok = true;
  auto transfer = [&](const QString& path) {
    run(targetDb, QStringLiteral("DELETE FROM ") + to);
    QElapsedTimer t;
    t.start();
    if (korvel.isEmpty()) {
      TExpFmt fmt(path, TExpFmt::KindTable);
      fmt.ReadFromFile();
      TXFerData x(nullptr);
      x.SetUnattended(true);
      if (!x.Transfer(&fmt)) {
        ok = false;
        fprintf(stderr, "failed: %s\n", qPrintable(x.GetFailureText()));
      }
    } else {
      QProcess p;
      p.start(korvel, {QStringLiteral("-x") + path, QStringLiteral("-a")});
      p.waitForFinished(-1);
      if (p.exitCode() != 0) {
        ok = false;
        fprintf(stderr, "failed: exit %d\n", p.exitCode());
      }
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (count(targetDb, to) != rows) {
      ok = false;
      fprintf(stderr, "the target holds %lld rows, not %d\n", count(targetDb, to), rows);
    }
    return s;
  };
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(transfer(withLong));
    b.push_back(transfer(without));
  }
  const double aMin = bench::Min(a), aMedian = bench::Median(a), bMin = bench::Min(b), bMedian = bench::Median(b);
  printf("Transfer %s -> SQLite, %d rows, %d runs each, taking turns (%s), load %s\n", qPrintable(source.name), rows, runs,
         korvel.isEmpty() ? "this build, in process" : qPrintable(korvel), qPrintable(bench::LoadAverage()));
  printf("  (A) id, name, 32-byte BLOB   min %8.3f s  median %8.3f s\n", aMin, aMedian);
  printf("  (B) id, name                 min %8.3f s  median %8.3f s\n", bMin, bMedian);
  printf("  A / B: min %.2fx  median %.2fx  (goal: 3x at most)\n", aMin / bMin, aMedian / bMedian);
  printf("  every run landed every row: %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
