// HTML publishing speed: 100,000 rows of the four-column table (integer, varchar(40),
// numeric(12,2), timestamp) published as linked pages, on SQLite and on PostgreSQL, at 25 rows per
// page and with all rows on one page:
//   (a) a plain ODBC loop on a connection of its own with bound character columns, writing the
//       same pages byte for byte with plain file writes (the floor),
//   (b) TXFerHTMLData::publish with the wizard's default snippets and include files,
//   (c) on PostgreSQL, psql -H writing the rows as one HTML table (all rows on one page only).
// It prints seconds per way (best of the runs, the ways taking turns), rows per second, the
// ratio the goal speaks of (b within 1.3x of a), the pages written and whether (a) and (b) wrote
// the same bytes.
//
// Run it as bench_transfer describes (KORVEL_PG_DSN and the KORVEL_PG_* values of scripts/pg.sh):
//   build/bench/bench_html_publish [--rows N] [--runs N] [--sqlite-only]
// Without KORVEL_PG_DSN only SQLite is measured.
#include "bench/BenchTable.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Htmlexp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstdio>

namespace {

using bench::Best;
using bench::TPg;
using bench::TTarget;

const char* const HeaderCell = "<th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> ::DATA </font></th>";
const char* const EvenRow = "<tr BGCOLOR=\"#FFFFCC\"> ::DATA </tr>";
const char* const OddRow = "<tr BGCOLOR=\"#FFFFFF\"> ::DATA </tr>";
const char* const Column = "<td> ::DATA </td>";
const QString Prefix = QStringLiteral("b");

void appendEscaped(QByteArray& out, const char* p, qsizetype n) {
  while (n > 0 && *p == ' ')
    ++p, --n;
  while (n > 0 && p[n - 1] == ' ')
    --n;
  for (qsizetype i = 0; i < n; ++i) {
    switch (p[i]) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += p[i];
    }
  }
}

QByteArray pageName(int page) { return Prefix.toUtf8() + 'p' + QByteArray::number(page) + ".htm"; }

QByteArray lastName() { return Prefix.toUtf8() + "pLast.htm"; }

QByteArray navigation(int page, bool hasNext, bool nextIsLast) {
  QByteArray row = "<tr><td align=\"center\" colspan=\"4\"> ";
  if (page != 1)
    row += " <a href=\"" + pageName(1) + "\">First page </a> | <a href=\"" + pageName(page - 1) + "\">Prev page </a> |";
  if (hasNext)
    row += " <a href=\"" + (nextIsLast ? lastName() : pageName(page + 1)) + "\">Next page </a> | <a href=\"" + lastName() +
           "\">Last page </a> |";
  return row + "</td></tr>\r\n";
}

// (a): the pages as a plain program writes them, one page held back until the next one's rows
// tell whether that one is the last.
void plainLoop(const TTarget& t, const QString& sql, int perPage, const QString& dir) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  bench::TBoundQuery q(db, sql);
  const QByteArray header = DefaultHeaderText(), footer = DefaultFooterText();
  QByteArray headerRow = "<tr>";
  for (const char* name : {"id", "name", "amount", "stamp"})
    headerRow += QByteArray("<th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> ") + name + " </font></th>";
  headerRow += "</tr>\r\n";
  const qint64 limit = perPage < 0 ? LLONG_MAX : perPage;
  auto write = [&](const QByteArray& name, const QByteArray& rows, const QByteArray& nav) {
    QFile f(dir + '/' + QString::fromUtf8(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(header);
    f.write(headerRow);
    f.write(rows);
    f.write("<tr> <td>&nbsp; </td></tr> \r\n");
    f.write(nav);
    f.write(footer);
  };
  QByteArray pending, rows;
  int page = 0;
  bool have = q.Fetch();
  while (have) {
    rows.resize(0);
    for (qint64 k = 0; have && k < limit; ++k) {
      rows += (k & 1) ? "<tr BGCOLOR=\"#FFFFFF\"> " : "<tr BGCOLOR=\"#FFFFCC\"> ";
      for (int c = 0; c < 4; ++c) {
        rows += "<td> ";
        if (q.ind[c] > 0)
          appendEscaped(rows, q.buf[c], q.ind[c]);
        rows += " </td>";
      }
      rows += " </tr>\r\n";
      have = q.Fetch();
    }
    ++page;
    if (page > 1)
      write(pageName(page - 1), pending, navigation(page - 1, true, !have));
    std::swap(pending, rows);
  }
  write(lastName(), pending, navigation(page, false, false));
}

// (b)
bool writerRun(const TTarget& t, const QString& sql, int perPage, const QString& dir, int* pages) {
  THTMLFmt fmt;
  fmt.setField(THTMLField::HeaderCell, QString::fromLatin1(HeaderCell));
  fmt.setField(THTMLField::EvenRow, QString::fromLatin1(EvenRow));
  fmt.setField(THTMLField::OddRow, QString::fromLatin1(OddRow));
  fmt.setField(THTMLField::EvenColumn, QString::fromLatin1(Column));
  fmt.setField(THTMLField::OddColumn, QString::fromLatin1(Column));
  fmt.setField(THTMLField::TargetFolder, dir);
  fmt.setField(THTMLField::FilePrefix, Prefix);
  fmt.setField(THTMLField::UserId, t.user);
  fmt.setField(THTMLField::Password, t.password);
  fmt.setField(THTMLField::DataSource, t.dsn);
  fmt.setRowsPerPage(perPage);
  fmt.setQuery(sql);
  TXFerHTMLData run(nullptr);
  run.SetUnattended(true);
  const bool ok = run.publish(fmt, nullptr);
  if (!ok)
    fprintf(stderr, "publish failed: %s\n", qPrintable(run.getLastError()));
  *pages = int(run.getPageFiles().size());
  return ok;
}

QByteArray folderHash(const QString& dir) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
    h.addData(name.toUtf8());
    QFile f(dir + '/' + name);
    if (f.open(QIODevice::ReadOnly))
      h.addData(&f);
  }
  return h.result();
}

qint64 folderBytes(const QString& dir) {
  qint64 n = 0;
  for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
    n += fi.size();
  return n;
}

void Measure(const TTarget& t, const TPg& pg, int rows, int runs, int perPage, const QString& tmp) {
  const QString sql = QStringLiteral("SELECT id, name, amount, stamp FROM %1 WHERE id <= %2").arg(t.table).arg(rows);
  printf("\n%s: %d rows %s, best of %d\n", qPrintable(t.name), rows,
         perPage < 0 ? "all on one page" : qPrintable(QStringLiteral("at %1 rows per page").arg(perPage)), runs);
  const QString plainDir = tmp + QStringLiteral("/plain-%1-%2").arg(t.name).arg(perPage);
  const QString writerDir = tmp + QStringLiteral("/writer-%1-%2").arg(t.name).arg(perPage);
  const QString psqlFile = tmp + QStringLiteral("/psql.html");
  QDir().mkpath(plainDir);
  QDir().mkpath(writerDir);
  const bool withPsql = pg.Available() && t.name == QStringLiteral("PostgreSQL") && perPage < 0;
  bool ok = true;
  int pages = 0;
  double a = 1e99, b = 1e99, c = 1e99;
  for (int run = 0; run < runs; ++run) {
    a = std::min(a, Best(1, [&] { plainLoop(t, sql, perPage, plainDir); }));
    b = std::min(b, Best(1, [&] { ok = writerRun(t, sql, perPage, writerDir, &pages) && ok; }));
    if (withPsql)
      c = std::min(c, Best(1, [&] { pg.Psql(sql, {QStringLiteral("-H"), QStringLiteral("-o"), psqlFile}); }));
  }
  printf("  (a) plain loop, bound cols, QFile   %7.3f s  %9.0f rows/s  %lld bytes\n", a, rows / a, folderBytes(plainDir));
  printf("  (b) TXFerHTMLData::publish          %7.3f s  %9.0f rows/s  %.2fx (a)  (goal: 1.3x at most)  %d pages%s\n", b,
         rows / b, b / a, pages, ok ? "" : "  RUN FAILED");
  if (withPsql)
    printf("  (c) psql -H into a file             %7.3f s  %9.0f rows/s  %.2fx (b)  %lld bytes\n", c, rows / c, c / b,
           QFileInfo(psqlFile).size());
  printf("  same bytes in (a) and (b): %s\n", folderHash(plainDir) == folderHash(writerDir) ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/khb-XXXXXX"));
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  const bench::TArgs options(app.arguments());
  const int rows = app.arguments().contains(QStringLiteral("--rows")) ? options.rows : 100000;
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));

  const QString sqliteString = QStringLiteral("DRIVER=SQLite3;Database=") + tmp.path() + QStringLiteral("/bench.db");
  if (sqliteString.toUtf8().size() > THTMLFmt::fieldWidth(THTMLField::DataSource) - 1) {
    fprintf(stderr, "the SQLite connection string does not fit a template: set a shorter TMPDIR\n");
    return 1;
  }
  const QString table = QStringLiteral("korvel_bench_html");
  QList<TTarget> sources{{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"), sqliteString, {}, table}};
  TPg pg;
  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (!pgDsn.isEmpty() && !options.sqliteOnly) {
    pg = TPg::FromEnvironment();
    sources << TTarget{QStringLiteral("PostgreSQL"), pg.user, pg.password, pgDsn, {}, table};
  }
  for (const TTarget& t : sources) {
    if (!bench::Prepare(t, rows))
      return 1;
    for (int perPage : {25, -1})
      Measure(t, pg, rows, options.runs, perPage, tmp.path());
  }
  return 0;
}
