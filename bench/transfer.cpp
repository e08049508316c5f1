// Export speed on 1,000,000 rows of the four-column table (integer, varchar(40), numeric(12,2),
// timestamp), with SQLite and PostgreSQL as sources:
//   text export into a delimited file
//     (a) a plain ODBC loop on a connection of its own with bound character columns, writing the
//         same bytes (the floor),
//     (b) TXFerData's text export,
//     (c) unixODBC's isql -b writing the rows to a file, and on PostgreSQL psql's \copy to CSV;
//   table transfer into a PostgreSQL table (emptied before each run)
//     (d) TXFerData in blocks (row and parameter arrays, a commit per block),
//     (e) a plain prepared-insert loop committing as often as (d),
//     (f) TXFerData row by row (auto-commit, as without arrays),
//     (g) a plain prepared-insert loop in auto-commit,
//     (h) psql's \copy into the table as the ceiling (from a CSV file of the SQLite rows; from
//         \copy out of the PostgreSQL table through a pipe).
// It prints seconds per way (best of the runs, the ways taking turns), rows per second, the
// ratios the goals speak of, and whether the ways wrote the same bytes or rows.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration), as
// bench_odbc_fetch describes, with KORVEL_PG_DSN and the KORVEL_PG_* values of scripts/pg.sh set:
//   build/bench/bench_transfer [--rows N] [--runs N] [--row-by-row-rows N] [--sqlite-only] [--text-only]
// Without KORVEL_PG_DSN only the SQLite text export is measured.
#include "bench/BenchTable.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::Best;
using bench::TPg;
using bench::TTarget;

QByteArray fileHash(const QString& path) {
  QFile f(path);
  QCryptographicHash h(QCryptographicHash::Sha1);
  if (f.open(QIODevice::ReadOnly))
    h.addData(&f);
  return h.result();
}

// (a): the floor of a text export, the same bytes as TXFerData's delimited export with ",",
// gathered in a buffer and written in chunks. Like the export it opens a connection of its own.
void plainTextLoop(const TTarget& t, const QString& sql, const QString& path) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  bench::TBoundQuery q(db, sql);
  QFile out(path);
  out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QByteArray chunk;
  chunk.reserve(1 << 21);
  while (q.Fetch()) {
    for (int i = 0; i < 4; ++i) {
      if (q.ind[i] > 0)
        chunk.append(q.buf[i], qsizetype(q.ind[i]));
      chunk.append(',');
    }
    chunk.append("\r\n", 2);
    if (chunk.size() >= (1 << 20)) {
      out.write(chunk);
      chunk.resize(0);
    }
  }
  out.write(chunk);
}

// (e), (g): fetch a row, insert it; commitEvery 0 keeps auto-commit.
qint64 plainInsertLoop(TDirectDB& source, TDirectDB& target, const QString& sql, const QString& table, int commitEvery) {
  bench::TBoundQuery q(source, sql);
  SQLHSTMT ins = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, target.GetHDBC(), &ins);
  const QByteArray insert = QStringLiteral("INSERT INTO %1 (id, name, amount, stamp) VALUES (?, ?, ?, ?)").arg(table).toUtf8();
  SQLPrepare(ins, (SQLCHAR*)insert.constData(), SQL_NTS);
  const SQLSMALLINT types[4] = {SQL_INTEGER, SQL_VARCHAR, SQL_NUMERIC, SQL_TYPE_TIMESTAMP};
  const SQLULEN sizes[4] = {10, 40, 12, 26};
  const SQLSMALLINT digits[4] = {0, 0, 2, 0};
  for (int i = 0; i < 4; ++i)
    SQLBindParameter(ins, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, types[i], sizes[i], digits[i], q.buf[i],
                     sizeof(q.buf[i]), &q.ind[i]);
  if (commitEvery > 0)
    target.SetAutoCommitOff();
  qint64 n = 0, failed = 0;
  while (q.Fetch()) {
    if (!SQL_SUCCEEDED(SQLExecute(ins)))
      ++failed;
    if (commitEvery > 0 && ++n % commitEvery == 0)
      SQLEndTran(SQL_HANDLE_DBC, target.GetHDBC(), SQL_COMMIT);
  }
  if (commitEvery > 0) {
    SQLEndTran(SQL_HANDLE_DBC, target.GetHDBC(), SQL_COMMIT);
    SQLSetConnectAttr(target.GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, ins);
  return failed;
}

// The target table's rows and sums, to tell whether a way moved every value.
QString targetSummary(TDirectDB& db, const QString& table) {
  if (!db.ExecSQL(QStringLiteral("SELECT count(*), sum(id), count(name), sum(length(name)), sum(amount), "
                                 "sum(extract(epoch from stamp)) FROM %1")
                      .arg(table)) ||
      !db.Fetch())
    return QStringLiteral("?");
  QStringList parts;
  for (int i = 1; i <= 6; ++i)
    parts << db.GetData(i, 100, QStringLiteral("NULL"));
  db.CloseCursor();
  return parts.join(u'/');
}

void emptyTable(TDirectDB& db, const QString& table) {
  db.ExecSQL(QStringLiteral("TRUNCATE TABLE %1").arg(table));
  db.CloseCursor();
}

TExpFmt tableTemplate(const QString& dir, const TTarget& from, const TTarget& to, const QString& sql, const QString& table) {
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, table, QString(), sql,
                       QStringLiteral("INSERT INTO %1 (id, name, amount, stamp) VALUES (?, ?, ?, ?)").arg(table));
  fmt.SetTargetFields({{QStringLiteral("id"), 1}, {QStringLiteral("name"), 1}, {QStringLiteral("amount"), 1},
                       {QStringLiteral("stamp"), 1}});
  return fmt;
}

void MeasureText(const TTarget& t, const TPg& pg, int rows, int runs, const QString& dir) {
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(t.table);
  printf("\n%s: text export of %d rows, best of %d\n", qPrintable(t.name), rows, runs);
  const QString plainFile = dir + QStringLiteral("/plain-") + t.name + QStringLiteral(".txt");
  const QString exportFile = dir + QStringLiteral("/export-") + t.name + QStringLiteral(".txt");
  TExpFmt fmt(dir + QStringLiteral("/text.ket"), TExpFmt::KindText);
  fmt.SetTextExport(t.user, t.password, t.dsn, exportFile, QStringLiteral(","), false, false, sql, 0);
  bool ok = true;
  const bool withCopy = pg.Available() && t.name == QStringLiteral("PostgreSQL");
  // The ways take turns, so that a busy machine slows each of them alike; the best run counts.
  double a = 1e99, b = 1e99, c = -1, d = -1;
  for (int run = 0; run < runs; ++run) {
    a = std::min(a, Best(1, [&] { plainTextLoop(t, sql, plainFile); }));
    b = std::min(b, Best(1, [&] {
                   TXFerData export_(nullptr);
                   export_.SetUnattended(true);
                   ok = export_.Transfer(&fmt) && ok;
                 }));
    if (!t.isqlArgs.isEmpty()) {
      const double isql = Best(1, [&] {
        QProcess p;
        p.setStandardOutputFile(dir + QStringLiteral("/isql-") + t.name + QStringLiteral(".txt"));
        p.start(QStringLiteral("isql"), t.isqlArgs + QStringList{QStringLiteral("-d,")});
        p.write(sql.toUtf8() + "\n");
        p.closeWriteChannel();
        p.waitForFinished(-1);
      });
      c = c < 0 ? isql : std::min(c, isql);
    }
    if (withCopy) {
      const double copy = Best(1, [&] {
        pg.Psql(QStringLiteral("\\copy (%1) TO '%2' CSV").arg(sql, dir + QStringLiteral("/copy.csv")));
      });
      d = d < 0 ? copy : std::min(d, copy);
    }
  }

  printf("  (a) plain loop, connect, bound cols  %7.3f s  %9.0f rows/s  file %lld bytes\n", a, rows / a,
         QFileInfo(plainFile).size());
  printf("  (b) TXFerData text export            %7.3f s  %9.0f rows/s  %.2fx (a)  (goal: 1.2x at most)%s\n", b, rows / b,
         b / a, ok ? "" : "  RUN FAILED");
  if (c >= 0)
    printf("  (c) isql -b into a file              %7.3f s  %9.0f rows/s  (b) is %.1fx faster (goal: 2x at least)\n", c,
           rows / c, c / b);
  if (d >= 0)
    printf("      psql \\copy to CSV               %7.3f s  %9.0f rows/s  %.2fx (b)\n", d, rows / d, d / b);
  printf("  same bytes in (a) and (b): %s\n", fileHash(plainFile) == fileHash(exportFile) ? "yes" : "NO");
}

void MeasureTransfer(const TTarget& from, const TTarget& to, const TPg& pg, int rows, int runs, int rowByRowRows,
                     const QString& dir) {
  const QString table = QStringLiteral("korvel_bench_xfer");
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(from.table);
  const QString sqlRows = QStringLiteral("SELECT id, name, amount, stamp FROM %1 WHERE id <= %2").arg(from.table).arg(rowByRowRows);
  printf("\n%s to %s: table transfer of %d rows (row by row: %d rows), best of %d\n", qPrintable(from.name),
         qPrintable(to.name), rows, rowByRowRows, runs);
  TDirectDB source(nullptr, from.user, from.password, from.dsn, true);
  TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
  if (!source.IsConnected() || !target.IsConnected())
    return;
  target.ExecSQL(QStringLiteral("DROP TABLE %1").arg(table));
  target.CloseCursor();
  target.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, name varchar(40), amount numeric(12,2), stamp timestamp)").arg(table));
  target.CloseCursor();

  // The same rows whichever way moved them.
  QString expected;
  auto check = [&](const char* way) {
    const QString got = targetSummary(target, table);
    if (expected.isEmpty())
      expected = got;
    if (got != expected)
      printf("      %s moved other rows: %s, not %s\n", way, qPrintable(got), qPrintable(expected));
  };

  bool blocks = false, ok = true;
  TExpFmt whole = tableTemplate(dir, from, to, sql, table);
  TExpFmt some = tableTemplate(dir, from, to, sqlRows, table);
  // The ways take turns (a busy machine slows each alike); the best run counts, and every run must
  // leave the same rows.
  double d = 1e99, e = 1e99, f = 1e99, g = 1e99;
  auto timed = [&](double& best, const char* way, const std::function<void()>& body) {
    emptyTable(target, table);
    best = std::min(best, Best(1, body));
    check(way);
  };
  for (int run = 0; run < runs; ++run) {
    expected.clear();
    timed(d, "(d)", [&] {
      TXFerData transfer(nullptr);
      transfer.SetUnattended(true);
      ok = transfer.Transfer(&whole) && ok;
      blocks = transfer.UsedBlocks();
    });
    timed(e, "(e)", [&] { plainInsertLoop(source, target, sql, table, TXFerData::MaxBlockRows); });
    expected.clear();
    timed(f, "(f)", [&] {
      TXFerData transfer(nullptr);
      transfer.SetUnattended(true);
      transfer.SetMaxBlockRows(1);
      ok = transfer.Transfer(&some) && ok;
    });
    timed(g, "(g)", [&] { plainInsertLoop(source, target, sqlRows, table, 0); });
  }

  double h = -1;
  if (pg.Available()) {
    const QString csv = dir + QStringLiteral("/rows.csv");
    if (from.name == QStringLiteral("SQLite")) {
      // The rows as CSV (not timed), then only the load.
      TExpFmt fmt(dir + QStringLiteral("/csv.ket"), TExpFmt::KindText);
      fmt.SetTextExport(from.user, from.password, from.dsn, csv, QStringLiteral(","), false, false, sql, 0);
      TXFerData run(nullptr);
      run.Transfer(&fmt);
      QFile::remove(csv + QStringLiteral(".2"));
      QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sed 's/,\\r$//' '%1' > '%1.2'").arg(csv)});
      h = Best(runs, [&] {
        emptyTable(target, table);
        pg.Psql(QStringLiteral("\\copy %1 FROM '%2' CSV").arg(table, csv + QStringLiteral(".2")));
      });
    } else {
      h = Best(runs, [&] {
        emptyTable(target, table);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), pg.password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("psql %1 -c \"\\copy (%2) TO STDOUT\" | psql %1 -c \"\\copy %3 FROM STDIN\"")
                                           .arg(pg.Args(), sql, table)});
        p.waitForFinished(-1);
      });
    }
  }
  printf("  (d) TXFerData in blocks              %7.3f s  %9.0f rows/s  %s%s\n", d, rows / d,
         blocks ? "row and parameter arrays" : "NO BLOCKS", ok ? "" : "  A RUN FAILED");
  printf("  (e) plain loop, commit per %4d      %7.3f s  %9.0f rows/s  (d) is %.2fx faster (goal: faster)\n",
         TXFerData::MaxBlockRows, e, rows / e, e / d);
  printf("  (f) TXFerData row by row             %7.3f s  %9.0f rows/s\n", f, rowByRowRows / f);
  printf("  (g) plain loop, auto-commit          %7.3f s  %9.0f rows/s  (f) is %.2fx (g)'s time (goal: 1.0x at most)\n",
         g, rowByRowRows / g, f / g);
  if (h >= 0)
    printf("  (h) psql \\copy into the table        %7.3f s  %9.0f rows/s  the ceiling: (d) takes %.1fx its time\n", h,
           rows / h, d / h);
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  // The bench keeps its settings to itself.
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  const bench::TArgs options(app.arguments());
  const int rows = options.rows, runs = options.runs, rowByRowRows = options.rowByRowRows;
  const bool sqliteOnly = options.sqliteOnly, textOnly = options.textOnly;
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));

  const QString dbFile = tmp.path() + QStringLiteral("/bench.db");
  const QString sqliteString = QStringLiteral("DRIVER=SQLite3;Database=") + dbFile;
  const TTarget sqlite{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"), sqliteString,
                       {QStringLiteral("-b"), QStringLiteral("-k"), sqliteString}, QStringLiteral("korvel_bench_fetch")};
  QList<TTarget> sources{sqlite};
  TPg pg;
  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  TTarget postgres;
  if (!pgDsn.isEmpty() && !sqliteOnly) {
    pg = TPg::FromEnvironment();
    postgres = TTarget{QStringLiteral("PostgreSQL"), pg.user, pg.password, pgDsn, {QStringLiteral("-b"), pgDsn, pg.user, pg.password},
                       QStringLiteral("korvel_bench_fetch")};
    sources << postgres;
  }
  for (const TTarget& t : sources) {
    QElapsedTimer prep;
    prep.start();
    if (!bench::Prepare(t, rows))
      return 1;
    printf("%s: table ready in %.1f s\n", qPrintable(t.name), prep.elapsed() / 1000.0);
    MeasureText(t, pg, rows, runs, tmp.path());
  }
  if (sources.size() > 1 && !textOnly)
    for (const TTarget& from : sources)
      MeasureTransfer(from, postgres, pg, rows, runs, rowByRowRows, tmp.path());
  return 0;
}
