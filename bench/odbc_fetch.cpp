// Fetch speed of a large result: 1,000,000 rows (integer, varchar(40), numeric(12,2), timestamp)
// read four ways, on SQLite and on PostgreSQL:
//   (a) a plain ODBC loop with bound character columns (the floor),
//   (b) TDirectDB::ExecuteToOutput into a fixed-width file (the unattended run),
//   (c) TDirectDB::FillGrid into the result model, and the query window's way of reading a result
//       (row numbers in column 0, values up to 32767 bytes, spare rows below),
//   (d) for reference, unixODBC's isql -b writing the same rows to a file.
// It prints seconds per way (best of the runs), rows per second, the bytes the model holds for
// the cells, and whether (a), (b) and (c) read the same values.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration):
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   (add to "$ODBCINI" the data source [Korvel Test PG] exactly as scripts/test.sh writes it)
//   KORVEL_PG_DSN="Korvel Test PG" build/bench/bench_odbc_fetch [--rows N] [--runs N] [--sqlite-only]
//   bash scripts/pg.sh stop /tmp/kb/pg
// Without KORVEL_PG_DSN only SQLite is measured. The SQLite database is made in a temporary folder;
// on PostgreSQL the table korvel_bench_fetch is made (and left for the next run when it already
// has the rows).
#include "bench/BenchTable.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using bench::Best;
using bench::Prepare;
using bench::THash;
using bench::TTarget;

void Measure(const TTarget& t, int rows, int runs, const QString& dir) {
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(t.table);
  printf("\n%s: %d rows of (integer, varchar(40), numeric(12,2), timestamp), best of %d\n", qPrintable(t.name), rows, runs);
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected())
    return;

  // (a) the plain loop
  quint64 hashA = 0;
  qint64 countA = 0;
  const double a = Best(runs, [&] {
    bench::TBoundQuery q(db, sql);
    THash h;
    qint64 n = 0;
    while (q.Fetch()) {
      for (int i = 0; i < 4; ++i)
        h.Add(q.buf[i], q.ind[i] == SQL_NULL_DATA ? 0 : qsizetype(q.ind[i]));
      ++n;
    }
    hashA = h.h;
    countA = n;
  });

  // (b) the output file
  const QString outFile = dir + QStringLiteral("/out-") + t.name + QStringLiteral(".txt");
  qint64 outSize = 0;
  const double b = Best(runs, [&] {
    QFile::remove(outFile);
    TDirectDB out(t.user, t.password, t.dsn, outFile);
    out.ExecuteToOutput(sql);
    outSize = QFileInfo(outFile).size();
  });
  // The values of the file, read back (fixed widths from the dash line).
  quint64 hashB = 0;
  {
    QFile f(outFile);
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = f.readAll().split('\n');
    QList<int> widths;
    for (const QByteArray& d : lines.value(1).trimmed().split(' '))
      widths << QString::fromUtf8(d).size();
    THash h;
    for (qsizetype i = 2; i < lines.size() && i < qsizetype(countA) + 2; ++i) {
      const QString line = QString::fromUtf8(lines[i]);
      int pos = 0;
      for (int w : widths) {
        const QByteArray v = line.mid(pos, w).trimmed().toUtf8();
        h.Add(v.constData(), v.size());
        pos += w + 1;
      }
    }
    hashB = h.h;
  }

  // (c) the grid fill of the browse view, and the query window's reading of a result
  qint64 modelBytes = 0;
  quint64 hashC = 0;
  const double c = Best(runs, [&] {
    TGridModel grid;
    db.FillGrid(nullptr, sql, &grid, 2000000000);
    modelBytes = grid.MemoryUsed();
    THash h;
    for (int r = 1; r < grid.RowCount(); ++r)
      for (int col = 0; col < grid.ColCount(); ++col) {
        const QByteArrayView v = grid.CellBytes(col, r);
        h.Add(v.data(), v.size());
      }
    hashC = h.h;
  });
  qint64 windowBytes = 0;
  const double c2 = Best(runs, [&] {
    TGridModel grid;
    db.ExecSQL(sql);
    const int n = db.NumResultCols();
    grid.SetColCount(n + 1);
    grid.SetRowCount(10);
    grid.SetCell(0, 0, QString(58, u' ') + db.GetLastSQL());
    TRowReader reader(&db, 32767);
    reader.Begin(n);
    std::vector<QByteArrayView> cells(size_t(n) + 1);
    int read = 0;
    while (reader.Fetch()) {
      if (db.IsCancelled())
        break;
      grid.SetRowCount(grid.RowCount() + 1);
      const QByteArray number = QByteArray::number(read + 1);
      cells[0] = number;
      for (int i = 1; i <= n; ++i)
        cells[size_t(i)] = reader.Value(i);
      grid.SetRowBytes(read + 1, cells.data(), n + 1);
      ++read;
    }
    db.CloseCursor();
    windowBytes = grid.MemoryUsed();
  });

  // (d) isql
  const QString isqlOut = dir + QStringLiteral("/isql-") + t.name + QStringLiteral(".txt");
  double d = -1;
  if (!t.isqlArgs.isEmpty())
    d = Best(runs, [&] {
      QProcess p;
      p.setStandardOutputFile(isqlOut);
      p.start(QStringLiteral("isql"), t.isqlArgs);
      p.write(sql.toUtf8() + "\n");
      p.closeWriteChannel();
      p.waitForFinished(-1);
    });

  printf("  (a) plain ODBC loop, bound columns   %7.3f s  %9.0f rows/s  %lld rows\n", a, countA / a, countA);
  printf("  (b) ExecuteToOutput into a file      %7.3f s  %9.0f rows/s  %.2fx (a)  file %lld bytes\n", b, countA / b,
         b / a, outSize);
  printf("  (c) FillGrid into the result model   %7.3f s  %9.0f rows/s  %.2fx (a)  model %.1f MB\n", c, countA / c,
         c / a, modelBytes / 1048576.0);
  printf("      query window's reading (c)       %7.3f s  %9.0f rows/s  %.2fx (a)  model %.1f MB\n", c2, countA / c2,
         c2 / a, windowBytes / 1048576.0);
  if (d >= 0)
    printf("  (d) isql -b into a file              %7.3f s  %9.0f rows/s  (b) %.1fx, (c) %.1fx faster\n", d, countA / d,
           d / b, d / c);
  printf("  same values in (a), (b), (c): %s\n", hashA == hashB && hashA == hashC ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  // The bench keeps its settings (the stored connection string) to itself.
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  const bench::TArgs options(app.arguments());
  const int rows = options.rows, runs = options.runs;
  const bool sqliteOnly = options.sqliteOnly;
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));

  QList<TTarget> targets;
  const QString dbFile = tmp.path() + QStringLiteral("/bench.db");
  const QString sqliteString = QStringLiteral("DRIVER=SQLite3;Database=") + dbFile;
  targets << TTarget{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"), sqliteString,
                     {QStringLiteral("-b"), QStringLiteral("-k"), sqliteString}, QStringLiteral("korvel_bench_fetch")};
  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (!pgDsn.isEmpty() && !sqliteOnly) {
    const QString user = qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel"));
    const QString password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
    targets << TTarget{QStringLiteral("PostgreSQL"), user, password, pgDsn, {QStringLiteral("-b"), pgDsn, user, password},
                       QStringLiteral("korvel_bench_fetch")};
  }
  for (const TTarget& t : targets) {
    QElapsedTimer prep;
    prep.start();
    if (!Prepare(t, rows))
      continue;
    printf("%s: table ready in %.1f s\n", qPrintable(t.name), prep.elapsed() / 1000.0);
    Measure(t, rows, runs, tmp.path());
  }
  return 0;
}
