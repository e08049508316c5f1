// Fetch speed of a large result: 1,000,000 rows (integer, varchar(40), numeric(12,2), timestamp)
// read these ways, on SQLite (stepping through the rows) and on PostgreSQL:
//   (a) a plain ODBC loop with bound character columns, one row per fetch,
//   (a') the block-cursor loop (every column bound once into arrays of 500 rows, one fetch per
//        block), row-wise and column-wise: the faster of the two is the floor,
//   (b) TDirectDB::ExecuteToOutput into a fixed-width file (the unattended run's reading),
//   (c) TDirectDB::FillGrid into the result model, and the query window's way of reading a result
//       (row numbers in column 0, values up to 32767 bytes, spare rows below) row by row and in
//       blocks,
//   (d) for reference, unixODBC's isql -b writing the same rows to a file,
//   (e) the whole unattended run, korvel -d.. -u.. -p.. -q.. -o.. -a, start-up included.
// It prints seconds per way (best of the runs; wall clock, and the client's CPU seconds, the
// steadier figure on a busy machine), rows per second, the ratios to the floor, the bytes the
// model holds for the cells, whether (a) to (c) read the same values and whether (e) wrote the
// file of (b).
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

using bench::BestTimes;
using bench::Prepare;
using bench::THash;
using bench::TTarget;

// The korvel program beside the bench programs' folder.
QString KorvelProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../korvel"); }

void Measure(const TTarget& t, int rows, int runs, const QString& dir) {
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(t.table);
  printf("\n%s: %d rows of (integer, varchar(40), numeric(12,2), timestamp), best of %d; wall-clock seconds, "
         "and CPU seconds of the client in brackets\n",
         qPrintable(t.name), rows, runs);
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected())
    return;

  // (a) the plain loop, one row per fetch
  quint64 hashA = 0;
  qint64 countA = 0;
  const bench::TTimes a = BestTimes(runs, [&] {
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

  // (a') the block-cursor loop, row-wise and column-wise: the faster is the floor
  bench::TBlockLoop rowWise, colWise;
  const bench::TTimes aRow = BestTimes(runs, [&] { rowWise = bench::RunBlockLoop(db, sql, true); });
  const bench::TTimes aCol = BestTimes(runs, [&] { colWise = bench::RunBlockLoop(db, sql, false); });
  const bench::TTimes floor{std::min(aRow.wall, aCol.wall), std::min(aRow.cpu, aCol.cpu)};

  // (b) the output file
  const QString outFile = dir + QStringLiteral("/out-") + t.name + QStringLiteral(".txt");
  qint64 outSize = 0;
  // (connecting is not timed: the floor does not connect either)
  bench::TTimes b;
  for (int i = 0; i < runs; ++i) {
    QFile::remove(outFile);
    TDirectDB out(t.user, t.password, t.dsn, outFile);
    const bench::TTimes one = BestTimes(1, [&] {
      out.ExecuteToOutput(sql);
      out.CloseOutputFile();
    });
    b.wall = std::min(b.wall, one.wall);
    b.cpu = std::min(b.cpu, one.cpu);
    outSize = QFileInfo(outFile).size();
  }
  QByteArray outBytes;
  {
    QFile f(outFile);
    f.open(QIODevice::ReadOnly);
    outBytes = f.readAll();
  }
  // The values of the file, read back (fixed widths from the dash line).
  quint64 hashB = 0;
  {
    const QList<QByteArray> lines = outBytes.split('\n');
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

  // (c) the grid fill of the browse view, and the query window's reading of a result, in blocks
  // and (as before) one row per fetch
  qint64 modelBytes = 0;
  quint64 hashC = 0;
  const bench::TTimes c = BestTimes(runs, [&] {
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
  int windowBlock = 0;
  auto windowReading = [&](int blockRows) {
    TGridModel grid;
    db.ExecSQL(sql);
    const int n = db.NumResultCols();
    grid.SetColCount(n + 1);
    grid.SetRowCount(10);
    grid.SetCell(0, 0, QString(58, u' ') + db.GetLastSQL());
    TRowReader reader(&db, 32767);
    reader.SetBlockRows(blockRows);
    reader.Begin(n);
    windowBlock = reader.BlockRows();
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
  };
  const bench::TTimes c1 = BestTimes(runs, [&] { windowReading(1); });
  const bench::TTimes c2 = BestTimes(runs, [&] { windowReading(TRowReader::DefaultBlockRows); });

  // (d) isql, and (e) the whole unattended run of korvel (start-up included), both into a file
  const QString isqlOut = dir + QStringLiteral("/isql-") + t.name + QStringLiteral(".txt");
  bench::TTimes d;
  if (!t.isqlArgs.isEmpty())
    d = BestTimes(
        runs,
        [&] {
          QProcess p;
          p.setStandardOutputFile(isqlOut);
          p.start(QStringLiteral("isql"), t.isqlArgs);
          p.write(sql.toUtf8() + "\n");
          p.closeWriteChannel();
          p.waitForFinished(-1);
        },
        true);
  const QString script = dir + QStringLiteral("/script-") + t.name + QStringLiteral(".sql");
  {
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(sql.toUtf8() + "\n");
  }
  const QString korvelOut = dir + QStringLiteral("/korvel-") + t.name + QStringLiteral(".txt");
  int korvelStatus = -1;
  const QStringList korvelArgs = {QStringLiteral("-d") + t.dsn, QStringLiteral("-u") + t.user, QStringLiteral("-p") + t.password,
                                  QStringLiteral("-q") + script, QStringLiteral("-o") + korvelOut, QStringLiteral("-a")};
  const bench::TTimes e = BestTimes(
      runs,
      [&] {
        QFile::remove(korvelOut);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(KorvelProgram(), korvelArgs);
        p.waitForFinished(-1);
        korvelStatus = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
      },
      true);
  QByteArray korvelBytes;
  {
    QFile f(korvelOut);
    if (f.open(QIODevice::ReadOnly))
      korvelBytes = f.readAll();
  }

  auto line = [&](const char* what, const bench::TTimes& x, const QString& more) {
    printf("  %-40s %7.3f s [%6.3f]  %9.0f rows/s  %s\n", what, x.wall, x.cpu, countA / x.wall, qPrintable(more));
  };
  auto ratio = [&](const bench::TTimes& x, const bench::TTimes& to) {
    return QStringLiteral("%1x [%2x]").arg(x.wall / to.wall, 0, 'f', 2).arg(x.cpu / to.cpu, 0, 'f', 2);
  };
  line("(a) plain ODBC loop, one row per fetch", a, QStringLiteral("%1 rows; %2 the floor").arg(countA).arg(ratio(a, floor)));
  line("(a') block-cursor loop, row-wise", aRow, QStringLiteral("500 rows per fetch"));
  line("(a') block-cursor loop, column-wise", aCol,
       QStringLiteral("500 rows per fetch; the floor is the %1").arg(aRow.wall <= aCol.wall ? "row-wise" : "column-wise"));
  line("(b) ExecuteToOutput into a file", b,
       QStringLiteral("%1 the floor (goal <= 1.1); file %2 bytes").arg(ratio(b, floor)).arg(outSize));
  line("(c) FillGrid into the result model", c,
       QStringLiteral("%1 the floor; model %2 MB").arg(ratio(c, floor)).arg(modelBytes / 1048576.0, 0, 'f', 1));
  line("    query window's reading, row by row", c1, QStringLiteral("%1 the floor").arg(ratio(c1, floor)));
  line("    query window's reading, in blocks", c2,
       QStringLiteral("%1 the floor; %2 rows per fetch; model %3 MB")
           .arg(ratio(c2, floor))
           .arg(windowBlock)
           .arg(windowBytes / 1048576.0, 0, 'f', 1));
  if (!t.isqlArgs.isEmpty())
    line("(d) isql -b into a file", d, QString());
  line("(e) korvel ... -a into a file (whole run)", e,
       QStringLiteral("isql takes %1 as long (goal >= 1.5); exit status %2")
           .arg(t.isqlArgs.isEmpty() ? QStringLiteral("?") : ratio(d, e))
           .arg(korvelStatus));
  printf("  same values in (a), (a'), (b), (c): %s; the file of (e) is the file of (b): %s\n",
         hashA == hashB && hashA == hashC && hashA == rowWise.hash && hashA == colWise.hash ? "yes" : "NO",
         korvelBytes == outBytes ? "yes" : "NO");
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
  // StepAPI: the driver steps through the rows as they are fetched (without it, it reads the whole
  // result before the first row).
  const QString sqliteString = QStringLiteral("DRIVER=SQLite3;Database=") + dbFile + QStringLiteral(";StepAPI=1");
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
