// Export speed on the four-column table (integer, varchar(40), numeric(12,2), timestamp), 100,000
// rows by default (--rows 1000000 for the goals), with SQLite and PostgreSQL as sources:
//   text export into a delimited file
//     (a) a plain ODBC loop on a connection of its own with bound character columns, writing the
//         same bytes (the floor),
//     (b) TXFerData's text export,
//     (c) unixODBC's isql -b writing the rows to a file, and on PostgreSQL psql's \copy to CSV;
//   table transfer from SQLite into a PostgreSQL table (emptied before each run), taking turns
//     (A) TXFerData (multi-row INSERT statements of a block of rows each),
//     (B) the CSV pipe: sqlite3 -csv ... | psql -c '\copy ... FROM STDIN CSV',
//     (C) the target side alone: the same multi-row INSERT statements through the same driver
//         (TBlockInsert), the rows already in memory as text, no source read; what the target's
//         driver and server take for the rows, the least a transfer through ODBC can take,
//   at least five runs each, with the minimum, the median and the load average;
//   table transfer into a SQLite table (--to-sqlite, from PostgreSQL, or from SQLite with
//   --from-sqlite), the table emptied before each run: TXFerData in this process, and each
//   korvel program given with --korvel (a command, e.g. another build's, run by the shell with
//   -x<template> -a), taking turns, with wall-clock and CPU seconds (min and median) and the load.
// The text part prints the best run of each way and whether the ways wrote the same bytes.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration), as
// bench_odbc_fetch describes, with KORVEL_PG_DSN and the KORVEL_PG_* values of scripts/pg.sh set:
//   build/bench/bench_transfer [--rows N] [--runs N] [--sqlite-only] [--text-only] [--transfer-only]
//                              [--to-sqlite [--from-sqlite] [--korvel COMMAND]...]
// (--transfer-only: the table transfer alone, its SQLite source made, the text exports skipped.)
// Without KORVEL_PG_DSN only the SQLite text export is measured.
//
// Two builds side by side: with --against PATH (the korvel program of another build, e.g. an older
// commit's) the bench times whole unattended runs (korvel -x<template> -a) of this build's korvel
// and of PATH, taking turns (this, other, this, other ...), --runs times each (5 by default), on three
// SQLite tables of --rows rows: the four-column table, a table of doubles in all their digits
// (id integer, x real) and a table of long-ish texts (id integer, body text, 200 to 300
// characters). For each table: the text export, the transfer into an emptied SQLite table and,
// with KORVEL_PG_DSN, into an emptied PostgreSQL table; with KORVEL_MARIA_DSN (and its
// KORVEL_MARIA_USER and _PASSWORD) into an emptied MariaDB table, and from a MariaDB table of the
// same rows (put there once by this build) into the emptied one, into the SQLite and PostgreSQL
// tables and into a delimited text file (with --keyed, that table has a primary key: its reads go
// a page at a time; --keep DIR keeps the templates and files in DIR, to run one build's korvel by
// hand, e.g. under a profiler). --table TEXT and --way TEXT
// measure only the tables and ways whose name holds TEXT. Prints the minimum and median of each side in wall-clock and CPU
// seconds (of the child process), the ratio of the medians (this / other) and the load; every run
// must succeed and the two builds' text files must be the same.
//   build/bench/bench_transfer --against ../wt-old/build/korvel [--rows N] [--runs N] [--sqlite-only]
//                              [--table TEXT] [--way TEXT] [--keyed] [--keep DIR]
#include "bench/BenchTable.h"
#include "core/BlockInsert.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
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

// The values of the one row of a summary query, joined.
QString summaryRow(TDirectDB& db, const QString& sql) {
  if (!db.ExecSQL(sql) || !db.Fetch())
    return QStringLiteral("?");
  QStringList parts;
  for (int i = 1; i <= db.NumResultCols(); ++i)
    parts << db.GetData(i, 100, QStringLiteral("NULL"));
  db.CloseCursor();
  return parts.join(u'/');
}

// The target table's rows and sums, to tell whether a way moved every value.
QString targetSummary(TDirectDB& db, const QString& table) {
  return summaryRow(db, QStringLiteral("SELECT count(*), sum(id), count(name), sum(length(name)), sum(amount), "
                                       "sum(extract(epoch from stamp)) FROM %1")
                            .arg(table));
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

// Minimum and median of a list of seconds.
std::pair<double, double> minMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty())
    return {0, 0};
  const size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

QString loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3)
    return QStringLiteral("?");
  return QStringLiteral("%1 %2 %3").arg(load[0], 0, 'f', 2).arg(load[1], 0, 'f', 2).arg(load[2], 0, 'f', 2);
}

double seconds(const std::function<void()>& body) {
  QElapsedTimer t;
  t.start();
  body();
  return t.nsecsElapsed() / 1e9;
}

// The source's rows as text, read once before the runs, for (C).
struct TRowsInMemory {
  static constexpr SQLLEN Width[4] = {16, 161, 48, 40};
  std::vector<char> values[4];
  std::vector<SQLLEN> lengths[4];
  int rows = 0;
  bool Read(const TTarget& from, const QString& sql) {
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    if (!db.IsConnected())
      return false;
    bench::TBoundQuery q(db, sql);
    while (q.Fetch()) {
      for (int c = 0; c < 4; ++c) {
        const SQLLEN n = q.ind[c];
        if (n >= Width[c])
          return false;
        values[c].resize(values[c].size() + size_t(Width[c]));
        if (n > 0)
          memcpy(values[c].data() + size_t(rows) * size_t(Width[c]), q.buf[c], size_t(n));
        lengths[c].push_back(n);
      }
      ++rows;
    }
    return rows > 0;
  }
};

// (C): the rows from memory into the table through TBlockInsert, blocks of the size TXFerData
// uses, on a connection of its own (connected inside the run, as TXFerData does).
bool insertFromMemory(const TRowsInMemory& m, const TTarget& to, const QString& table, int blockRows) {
  TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
  if (!db.IsConnected())
    return false;
  static const SQLSMALLINT sqlTypes[4] = {SQL_INTEGER, SQL_VARCHAR, SQL_NUMERIC, SQL_TYPE_TIMESTAMP};
  static const SQLULEN sizes[4] = {10, 40, 12, 19};
  static const char* names[4] = {"id", "name", "amount", "stamp"};
  std::vector<char> buffers[4];
  std::vector<SQLLEN> indicators[4];
  QList<TBlockInsert::TColumn> columns;
  for (int c = 0; c < 4; ++c) {
    buffers[c].assign(size_t(TRowsInMemory::Width[c]) * size_t(blockRows), 0);
    indicators[c].assign(size_t(blockRows), 0);
    TBlockInsert::TColumn col;
    col.name = QString::fromLatin1(names[c]);
    col.cType = SQL_C_CHAR;
    col.sqlType = sqlTypes[c];
    col.columnSize = sizes[c];
    col.digits = c == 2 ? 2 : 0;
    col.values = buffers[c].data();
    col.width = TRowsInMemory::Width[c];
    col.indicators = indicators[c].data();
    columns << col;
  }
  TBlockInsert insert(&db, QString(), table, columns, blockRows);
  if (!insert.Prepare())
    return false;
  const int block = insert.BlockRows();
  for (int first = 0; first < m.rows; first += block) {
    const int count = std::min(block, m.rows - first);
    for (int c = 0; c < 4; ++c) {
      memcpy(buffers[c].data(), m.values[c].data() + size_t(first) * size_t(TRowsInMemory::Width[c]),
             size_t(count) * size_t(TRowsInMemory::Width[c]));
      for (int r = 0; r < count; ++r) {
        const SQLLEN n = m.lengths[c][size_t(first + r)];
        indicators[c][size_t(r)] = n;
        if (n >= 0)
          buffers[c][size_t(r) * size_t(TRowsInMemory::Width[c]) + size_t(n)] = 0;
      }
    }
    if (insert.Insert(count).inserted != count)
      return false;
  }
  return true;
}

// SQLite to PostgreSQL: (A) TXFerData's table transfer against (B) the CSV pipe a user would
// reach for, sqlite3 -csv ... | psql -c '\copy ... FROM STDIN CSV', and (C) the target side
// alone, taking turns A, B, C, A, B, C ... into the emptied table; every run must leave the same
// rows.
void MeasureTransfer(const TTarget& from, const QString& sqliteFile, const TTarget& to, const TPg& pg, int rows, int runs,
                     const QString& dir) {
  const QString table = QStringLiteral("korvel_bench_xfer");
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(from.table);
  TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
  if (!target.IsConnected())
    return;
  target.ExecSQL(QStringLiteral("DROP TABLE %1").arg(table));
  target.CloseCursor();
  target.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, name varchar(40), amount numeric(12,2), stamp timestamp)").arg(table));
  target.CloseCursor();

  QString expected;
  bool same = true, ok = true;
  auto check = [&] {
    const QString got = targetSummary(target, table);
    if (expected.isEmpty())
      expected = got;
    same = same && got == expected;
  };
  TExpFmt fmt = tableTemplate(dir, from, to, sql, table);
  const QString pipe = QStringLiteral("sqlite3 -csv '%1' '%2' | psql %3 -c \"\\copy %4 FROM STDIN CSV\"")
                           .arg(sqliteFile, sql, pg.Args(), table);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PGPASSWORD"), pg.password);
  TRowsInMemory inMemory;
  const bool withFloor = inMemory.Read(from, sql);
  std::vector<double> a, b, c;
  int blockRows = 0;
  for (int run = 0; run < runs; ++run) {
    emptyTable(target, table);
    a.push_back(seconds([&] {
      TXFerData transfer(nullptr);
      transfer.SetUnattended(true);
      if (!transfer.Transfer(&fmt)) {
        ok = false;
        fprintf(stderr, "  A failed: %s\n", qPrintable(transfer.GetFailureText()));
      }
      blockRows = transfer.UsedBlocks() ? TXFerData::MaxBlockRows : 1;
    }));
    check();
    emptyTable(target, table);
    b.push_back(seconds([&] {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipe});
      p.waitForFinished(-1);
      ok = p.exitCode() == 0 && ok;
    }));
    check();
    if (withFloor && blockRows > 1) {
      emptyTable(target, table);
      bool landed = false;
      c.push_back(seconds([&] { landed = insertFromMemory(inMemory, to, table, blockRows); }));
      ok = landed && ok;
      check();
    }
  }
  const auto [aMin, aMedian] = minMedian(a);
  const auto [bMin, bMedian] = minMedian(b);
  printf("\nSQLite to PostgreSQL: table transfer of %d rows, A, B and C taking turns, %d runs each, load %s\n", rows, runs,
         qPrintable(loadAverage()));
  printf("  (A) TXFerData, blocks of up to %d rows   min %7.3f s  median %7.3f s  %9.0f rows/s\n", blockRows, aMin, aMedian,
         rows / aMedian);
  printf("  (B) sqlite3 -csv | psql \\copy            min %7.3f s  median %7.3f s  %9.0f rows/s\n", bMin, bMedian,
         rows / bMedian);
  if (!c.empty()) {
    const auto [cMin, cMedian] = minMedian(c);
    printf("  (C) the target alone, rows from memory     min %7.3f s  median %7.3f s  %9.0f rows/s\n", cMin, cMedian,
           rows / cMedian);
    printf("  C / B: min %.2fx  median %.2fx  (the least A / B can be through this driver)\n", cMin / bMin,
           cMedian / bMedian);
  }
  printf("  A / B: min %.2fx  median %.2fx  (goal: 2x at most)\n", aMin / bMin, aMedian / bMedian);
  printf("  every run left the same rows: %s%s\n", same ? "yes" : "NO", ok ? "" : "  A RUN FAILED");
}

// The SQLite target table's rows and sums, to tell whether a run moved every value.
QString sqliteSummary(TDirectDB& db, const QString& table) {
  return summaryRow(db, QStringLiteral("SELECT count(*), sum(id), sum(length(name)), sum(amount), sum(length(stamp)), "
                                       "group_concat(DISTINCT typeof(amount)) FROM %1")
                            .arg(table));
}

// Into a SQLite table: (A) TXFerData in this process, (K1, K2, ...) each korvel command run on
// the same template (-x<template> -a), taking turns into the emptied table; every run must leave
// the same rows.
void MeasureIntoSqlite(const TTarget& from, const QString& targetFile, const QStringList& korvels, int rows, int runs,
                       const QString& dir) {
  const QString table = QStringLiteral("korvel_bench_xfer");
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1").arg(from.table);
  const TTarget to{QStringLiteral("SQLite target"), QStringLiteral("-1"), QStringLiteral("-1"),
                   QStringLiteral("DRIVER=SQLite3;Database=") + targetFile, {}, table};
  {
    TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
    if (!target.IsConnected())
      return;
    target.ExecSQL(QStringLiteral("DROP TABLE %1").arg(table));
    target.CloseCursor();
    target.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, name varchar(40), amount numeric(12,2), stamp timestamp)")
                       .arg(table));
    target.CloseCursor();
  }
  TExpFmt fmt = tableTemplate(dir, from, to, sql, table);
  if (!fmt.WriteToFile()) {
    fprintf(stderr, "  the template cannot be written: %s\n", qPrintable(fmt.GetLastError()));
    return;
  }
  QString expected;
  QStringList differing;
  bool same = true, ok = true;
  // Emptied and checked on a connection of its own, closed before each run.
  auto empty = [&] {
    TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
    target.ExecSQL(QStringLiteral("DELETE FROM %1").arg(table));
    target.CloseCursor();
  };
  auto check = [&](int way) {
    TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
    const QString got = sqliteSummary(target, table);
    if (expected.isEmpty())
      expected = got;
    if (got != expected && !differing.contains(got))
      differing << QStringLiteral("way %1: %2").arg(way).arg(got);
    same = same && got == expected;
  };
  const int ways = 1 + int(korvels.size());
  std::vector<std::vector<double>> wall(static_cast<size_t>(ways)), cpu(static_cast<size_t>(ways));
  for (int run = 0; run < runs; ++run) {
    for (int w = 0; w < ways; ++w) {
      empty();
      const double cpu0 = bench::CpuSeconds(w > 0);
      wall[size_t(w)].push_back(seconds([&] {
        if (w == 0) {
          TXFerData transfer(nullptr);
          transfer.SetUnattended(true);
          if (!transfer.Transfer(&fmt)) {
            ok = false;
            fprintf(stderr, "  A failed: %s\n", qPrintable(transfer.GetFailureText()));
          }
          return;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), korvels[w - 1] + QStringLiteral(" '-x%1' -a").arg(fmt.GetFileName())});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
          ok = false;
          fprintf(stderr, "  K%d failed (exit %d)\n", w, p.exitCode());
        }
      }));
      cpu[size_t(w)].push_back(bench::CpuSeconds(w > 0) - cpu0);
      check(w);
    }
  }
  printf("\n%s to SQLite: table transfer of %d rows, the ways taking turns, %d runs each, load %s\n", qPrintable(from.name),
         rows, runs, qPrintable(loadAverage()));
  for (int w = 0; w < ways; ++w) {
    const auto [wMin, wMedian] = minMedian(wall[size_t(w)]);
    const auto [cMin, cMedian] = minMedian(cpu[size_t(w)]);
    const QString name = w == 0 ? QStringLiteral("(A) TXFerData") : QStringLiteral("(K%1) %2").arg(w).arg(korvels[w - 1]);
    printf("  %s\n      wall min %7.3f s  median %7.3f s   cpu min %7.3f s  median %7.3f s\n", qPrintable(name), wMin,
           wMedian, cMin, cMedian);
  }
  for (int w = 2; w < ways; ++w)
    printf("  K%d / K1: wall median %.3fx  cpu median %.3fx\n", w,
           minMedian(wall[size_t(w)]).second / minMedian(wall[1]).second,
           minMedian(cpu[size_t(w)]).second / minMedian(cpu[1]).second);
  printf("  every run left the same rows: %s (%s)%s\n", same ? "yes" : "NO", qPrintable(expected),
         ok ? "" : "  A RUN FAILED");
  for (const QString& d : differing)
    printf("    %s\n", qPrintable(d));
}

// ---- Two builds side by side

struct TSideTable {
  QString name, table, create, fill, columns;
  int columnCount;
};

// The SQLite tables of the side-by-side runs; fill is an INSERT ... SELECT of %1 rows.
QList<TSideTable> sideTables() {
  const QString rowsOf = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) ");
  return {{QStringLiteral("four columns"), QStringLiteral("korvel_bench_fetch"),
           QStringLiteral("id integer, name varchar(40), amount numeric(12,2), stamp timestamp"), QString(),
           QStringLiteral("id, name, amount, stamp"), 4},
          {QStringLiteral("doubles"), QStringLiteral("korvel_bench_real"), QStringLiteral("id integer, x real"),
           rowsOf + QStringLiteral("SELECT x, x / 7.0 - 1e4 FROM c"), QStringLiteral("id, x"), 2},
          {QStringLiteral("long texts"), QStringLiteral("korvel_bench_text"), QStringLiteral("id integer, body text"),
           rowsOf + QStringLiteral("SELECT x, 'text ' || x || ' ' || substr(replace(hex(zeroblob(160)), '00', "
                                   "'lorem ipsum '), 1, 200 + x % 100) FROM c"),
           QStringLiteral("id, body"), 2}};
}

struct TWay {
  QString name;
  QString ket;                     // the template
  std::function<void()> before;    // empties the target
  std::function<bool()> landed;    // whether the run left every row
  QString output;                  // the text file (text export), renamed per build after each run
};

void MeasureBuilds(const QString& other, const TTarget& sqlite, const TTarget& pgTarget, bool withPg,
                   const TTarget* mariaTarget, int rows, int runs, const QString& dir) {
  const QString self = QCoreApplication::applicationDirPath() + QStringLiteral("/../korvel");
  const QString targetFile = dir + QStringLiteral("/target.db");
  const TTarget sqliteTarget{QStringLiteral("SQLite target"), QStringLiteral("-1"), QStringLiteral("-1"),
                             QStringLiteral("DRIVER=SQLite3;Database=") + targetFile, {}, QString()};
  TDirectDB source(nullptr, sqlite.user, sqlite.password, sqlite.dsn, true);
  TDirectDB intoSqlite(nullptr, sqliteTarget.user, sqliteTarget.password, sqliteTarget.dsn, true);
  std::unique_ptr<TDirectDB> intoPg, intoMaria;
  if (withPg)
    intoPg = std::make_unique<TDirectDB>(nullptr, pgTarget.user, pgTarget.password, pgTarget.dsn, true);
  if (mariaTarget)
    intoMaria = std::make_unique<TDirectDB>(nullptr, mariaTarget->user, mariaTarget->password, mariaTarget->dsn, true);
  auto exec = [](TDirectDB& db, const QString& sql) {
    const bool ok = db.ExecSQL(sql);
    db.CloseCursor();
    return ok;
  };
  auto count = [](TDirectDB& db, const QString& table) {
    qint64 n = -1;
    if (db.ExecSQL(QStringLiteral("SELECT count(*) FROM ") + table) && db.Fetch())
      n = db.GetData(1, 40, QString()).toLongLong();
    db.CloseCursor();
    return n;
  };
  printf("\nThis build (%s) against %s: whole unattended runs of %d rows, taking turns, %d runs each\n",
         qPrintable(QFileInfo(self).canonicalFilePath()), qPrintable(other), rows, runs);
  const QStringList args = QCoreApplication::arguments();
  const qsizetype only = args.indexOf(QStringLiteral("--table")), onlyWay = args.indexOf(QStringLiteral("--way"));
  for (const TSideTable& t : sideTables()) {
    if (only > 0 && only + 1 < args.size() && !t.name.contains(args[only + 1]))
      continue;
    if (!t.fill.isEmpty()) {
      exec(source, QStringLiteral("DROP TABLE ") + t.table);
      if (!exec(source, QStringLiteral("CREATE TABLE %1 (%2)").arg(t.table, t.create)) ||
          !exec(source, QStringLiteral("INSERT INTO %1 ").arg(t.table) + t.fill.arg(rows))) {
        fprintf(stderr, "%s: cannot make the table\n", qPrintable(t.name));
        continue;
      }
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(t.columns, t.table);
    const QString target = t.table + QStringLiteral("_target");
    QList<TExpField> fields;
    for (const QString& c : t.columns.split(QStringLiteral(", ")))
      fields << TExpField{c, 1};
    const QString marks = QStringList(t.columnCount, QStringLiteral("?")).join(u',');
    QList<TWay> ways;
    {
      TWay w;
      w.name = QStringLiteral("text export");
      w.ket = dir + QStringLiteral("/side-text.ket");
      w.output = dir + QStringLiteral("/side-text.txt");
      TExpFmt fmt(w.ket, TExpFmt::KindText);
      fmt.SetTextExport(sqlite.user, sqlite.password, sqlite.dsn, w.output, QStringLiteral(","), false, false, sql, 0);
      fmt.WriteToFile();
      w.before = [] {};
      w.landed = [] { return true; };
      ways << w;
    }
    auto transferTemplate = [&](const QString& ket, const TTarget& from, const QString& query, const TTarget& to,
                                const QString& into) {
      TExpFmt fmt(ket, TExpFmt::KindTable);
      fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, into, QString(), query,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(into, t.columns, marks));
      fmt.SetTargetFields(fields);
      fmt.WriteToFile();
      return fmt;
    };
    auto transferWay = [&](const QString& name, const TTarget& from, const QString& query, const TTarget& to,
                           TDirectDB& db, const QString& create) {
      TWay w;
      w.name = name;
      w.ket = dir + QStringLiteral("/side-") + QString::number(ways.size()) + QStringLiteral(".ket");
      exec(db, QStringLiteral("DROP TABLE ") + target);
      exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(target, create));
      transferTemplate(w.ket, from, query, to, target);
      TDirectDB* into = &db;
      w.before = [into, target, exec] { exec(*into, QStringLiteral("DELETE FROM ") + target); };
      w.landed = [into, target, count, rows] { return count(*into, target) == rows; };
      ways << w;
    };
    transferWay(QStringLiteral("into SQLite"), sqlite, sql, sqliteTarget, intoSqlite, t.create);
    if (intoPg) {
      QString create = t.create;
      create.replace(QStringLiteral(" real"), QStringLiteral(" float8"));
      transferWay(QStringLiteral("into PostgreSQL"), sqlite, sql, pgTarget, *intoPg, create);
    }
    if (intoMaria) {
      // MariaDB's own table of the same rows, put there once by this build's transfer, is the
      // source of the MariaDB to MariaDB way.
      QString create = t.create;
      create.replace(QStringLiteral(" real"), QStringLiteral(" double")).replace(QStringLiteral(" timestamp"), QStringLiteral(" datetime"));
      const QString source = t.table + QStringLiteral("_source");
      exec(*intoMaria, QStringLiteral("DROP TABLE ") + source);
      // --keyed: the source has a primary key, so that it is read a page at a time (core/RowPages.h).
      QString sourceCreate = create;
      if (args.contains(QStringLiteral("--keyed")))
        sourceCreate.replace(QStringLiteral("id integer"), QStringLiteral("id integer PRIMARY KEY"));
      exec(*intoMaria, QStringLiteral("CREATE TABLE %1 (%2)").arg(source, sourceCreate));
      TExpFmt fill = transferTemplate(dir + QStringLiteral("/side-fill.ket"), sqlite, sql, *mariaTarget, source);
      TXFerData filling(nullptr);
      filling.SetUnattended(true);
      if (!filling.Transfer(&fill) || count(*intoMaria, source) != rows) {
        fprintf(stderr, "%s: cannot fill MariaDB's table: %s\n", qPrintable(t.name), qPrintable(filling.GetFailureText()));
      } else {
        transferWay(QStringLiteral("into MariaDB"), sqlite, sql, *mariaTarget, *intoMaria, create);
        const QString fromMaria = QStringLiteral("SELECT %1 FROM %2").arg(t.columns, source);
        transferWay(QStringLiteral("MariaDB->MariaDB"), *mariaTarget, fromMaria, *mariaTarget, *intoMaria, create);
        transferWay(QStringLiteral("MariaDB->SQLite"), *mariaTarget, fromMaria, sqliteTarget, intoSqlite, t.create);
        if (intoPg) {
          QString pgCreate = t.create;
          pgCreate.replace(QStringLiteral(" real"), QStringLiteral(" float8"));
          transferWay(QStringLiteral("MariaDB->PostgreSQL"), *mariaTarget, fromMaria, pgTarget, *intoPg, pgCreate);
        }
        TWay w;
        w.name = QStringLiteral("MariaDB text export");
        w.ket = dir + QStringLiteral("/side-maria-text.ket");
        w.output = dir + QStringLiteral("/side-maria-text.txt");
        TExpFmt fmt(w.ket, TExpFmt::KindText);
        fmt.SetTextExport(mariaTarget->user, mariaTarget->password, mariaTarget->dsn, w.output, QStringLiteral(","), false,
                          false, fromMaria, 0);
        fmt.WriteToFile();
        w.before = [] {};
        w.landed = [] { return true; };
        ways << w;
      }
    }
    for (const TWay& w : ways) {
      if (onlyWay > 0 && onlyWay + 1 < args.size() && !w.name.contains(args[onlyWay + 1]))
        continue;
      std::vector<double> wall[2], cpu[2];
      bool ok = true;
      QByteArray files[2];
      for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
          w.before();
          const double cpu0 = bench::CpuSeconds(true);
          QElapsedTimer clock;
          clock.start();
          QProcess p;
          p.start(side == 0 ? self : other, {QStringLiteral("-x") + w.ket, QStringLiteral("-a")});
          p.waitForFinished(-1);
          wall[side].push_back(clock.nsecsElapsed() / 1e9);
          cpu[side].push_back(bench::CpuSeconds(true) - cpu0);
          if (p.exitCode() != 0 || !w.landed()) {
            ok = false;
            fprintf(stderr, "  %s, %s, %s: the run failed\n", qPrintable(t.name), qPrintable(w.name),
                    side == 0 ? "this build" : "other");
          }
          if (!w.output.isEmpty() && run == 0)
            files[side] = fileHash(w.output);
        }
      }
      printf("  %-12s %-16s this: wall min %6.3f median %6.3f  cpu min %6.3f median %6.3f | other: wall min %6.3f "
             "median %6.3f  cpu min %6.3f median %6.3f | this/other median wall %.2fx cpu %.2fx%s%s  (load %s)\n",
             qPrintable(t.name), qPrintable(w.name), bench::Min(wall[0]), bench::Median(wall[0]), bench::Min(cpu[0]),
             bench::Median(cpu[0]), bench::Min(wall[1]), bench::Median(wall[1]), bench::Min(cpu[1]),
             bench::Median(cpu[1]), bench::Median(wall[0]) / bench::Median(wall[1]),
             bench::Median(cpu[0]) / bench::Median(cpu[1]), ok ? "" : "  A RUN FAILED",
             w.output.isEmpty() || files[0] == files[1] ? "" : "  FILES DIFFER", qPrintable(bench::LoadAverage()));
      fflush(stdout);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  // The bench keeps its settings to itself.
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  const bench::TArgs options(app.arguments());
  // 100,000 rows unless --rows says otherwise (the goals speak of --rows 1000000).
  const int rows = app.arguments().contains(QStringLiteral("--rows")) ? options.rows : 100000, runs = options.runs;
  const bool sqliteOnly = options.sqliteOnly, textOnly = options.textOnly;
  const bool transferOnly = app.arguments().contains(QStringLiteral("--transfer-only"));
  const bool toSqlite = app.arguments().contains(QStringLiteral("--to-sqlite"));
  const bool fromSqlite = app.arguments().contains(QStringLiteral("--from-sqlite"));
  QStringList korvels;
  for (qsizetype i = 1; i + 1 < app.arguments().size(); ++i)
    if (app.arguments()[i] == QStringLiteral("--korvel"))
      korvels << app.arguments()[i + 1];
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
  if (toSqlite) {
    const TTarget& from = fromSqlite ? sqlite : postgres;
    if (!fromSqlite && pgDsn.isEmpty()) {
      fprintf(stderr, "--to-sqlite reads PostgreSQL: KORVEL_PG_DSN is not set\n");
      return 1;
    }
    if (!bench::Prepare(from, rows))
      return 1;
    MeasureIntoSqlite(from, tmp.path() + QStringLiteral("/target.db"), korvels, rows,
                      app.arguments().contains(QStringLiteral("--runs")) ? std::max(runs, 1) : 5, tmp.path());
    return 0;
  }
  const qsizetype against = app.arguments().indexOf(QStringLiteral("--against"));
  if (against > 0 && against + 1 < app.arguments().size()) {
    if (!bench::Prepare(sqlite, rows))
      return 1;
    const QString mariaDsn = qEnvironmentVariable("KORVEL_MARIA_DSN");
    const TTarget maria{QStringLiteral("MariaDB"), qEnvironmentVariable("KORVEL_MARIA_USER"),
                        qEnvironmentVariable("KORVEL_MARIA_PASSWORD"), mariaDsn, {}, QString()};
    // --keep DIR: the templates and files stay in DIR (for profiling one build's run by hand).
    const qsizetype keep = app.arguments().indexOf(QStringLiteral("--keep"));
    const QString dir = keep > 0 && keep + 1 < app.arguments().size() ? app.arguments().at(keep + 1) : tmp.path();
    MeasureBuilds(app.arguments().at(against + 1), sqlite, postgres, sources.size() > 1,
                  mariaDsn.isEmpty() || sqliteOnly ? nullptr : &maria, rows,
                  app.arguments().contains(QStringLiteral("--runs")) ? runs : 5, dir);
    return 0;
  }
  for (const TTarget& t : sources) {
    if (transferOnly && t.name != sqlite.name)
      continue; // the transfer reads SQLite only
    QElapsedTimer prep;
    prep.start();
    if (!bench::Prepare(t, rows))
      return 1;
    printf("%s: table ready in %.1f s\n", qPrintable(t.name), prep.elapsed() / 1000.0);
    if (!transferOnly)
      MeasureText(t, pg, rows, runs, tmp.path());
  }
  if (sources.size() > 1 && !textOnly)
    MeasureTransfer(sqlite, dbFile, postgres, pg, rows, std::max(runs, 5), tmp.path());
  return 0;
}
