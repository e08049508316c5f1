// Peak memory and time of the unattended jobs on every driver with its default settings, at 1x and
// Fx rows of a wide table: 20 columns, an integer key, one varchar(200) filled and 18 short
// columns (integers, short texts, numerics). Each job is a whole korvel run measured by
// /usr/bin/time -v: the output of a query (-q ... -o), a text export and a transfer (-x), a data
// comparison of the table with itself (-l) and HTML publishing (-h). The runs of the builds given
// (this build's korvel unless --korvel says otherwise, once per build) take turns, so that a busy
// machine slows each alike; the minimum and the median of the runs are printed. Peak memory is the
// steady figure on a shared machine; CPU seconds (user + system) steadier than wall time.
//
//   bash scripts/bench.sh memory [--rows N] [--factor F] [--runs N] [--korvel PATH]...
//                                [--jobs q,text,transfer,diff,html] [--drivers sqlite,pg,maria]
//                                [--value-mb M] [--float] [--stale-kb K]
//
// --rows is the 1x table (25,000 rows by default), --factor the other (16). The goal: the peak at
// Fx within 1.5 times the peak at 1x for every job and driver. With --value-mb the jobs read one
// row whose c02 is a text of M MB instead (MariaDB's server takes 16 MB per value by default), and
// the peak is also given as a multiple of the value's size: the goal is about 3. With --float, c03
// is a FLOAT column (of the same values), which MariaDB's text export and transfer read through an
// expression of the server's (CAST AS DOUBLE: core/ValueIO.h). With --stale-kb K (MariaDB), c02 is a
// text whose rows are made K KB longer after the table's statistics were taken (ANALYZE TABLE,
// no recalculation after), so that the server's estimate of a row's bytes says short rows while
// they are long: the pages are to hold about their aim all the same (core/RowPages.h).
#include "compare/DataDiffEngine.h"
#include "core/Todbc.h"
#include "export/Htmlexp.h"
#include "export/XferdataFmt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int Columns = 20;

// One side: a driver with its default settings and how to reach it.
struct TSide {
  QString name;  // "SQLite", "PostgreSQL", "MariaDB"
  QString dsn, user, password;
  char kind = 's'; // 's' SQLite, 'p' PostgreSQL, 'm' MariaDB
};

// The columns of the wide table: c01 the key, c02 the varchar(200), then integers, short texts and
// numerics in turn; c03 a FLOAT with --float.
bool FloatColumn = false;
qint64 StaleKB = 0; // --stale-kb

QString ColumnType(int i, bool large) {
  if (i == 3 && FloatColumn)
    return QStringLiteral("float");
  if (i == 1)
    return QStringLiteral("integer primary key");
  if (i == 2)
    return large ? QStringLiteral("text") : QStringLiteral("varchar(200)");
  switch (i % 3) {
  case 0:
    return QStringLiteral("integer");
  case 1:
    return QStringLiteral("varchar(20)");
  default:
    return QStringLiteral("numeric(12,2)");
  }
}

QString ColumnName(int i) { return QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')); }

QString ColumnList() {
  QStringList names;
  for (int i = 1; i <= Columns; ++i)
    names << ColumnName(i);
  return names.join(QStringLiteral(", "));
}

// The statement that fills table with rows rows on the side's server (x: the row number); with
// valueBytes, c02 holds that many bytes.
QString FillStatement(const TSide& s, const QString& table, qint64 rows, qint64 valueBytes) {
  QStringList values;
  const QString x = QStringLiteral("x");
  for (int i = 1; i <= Columns; ++i) {
    if (i == 1) {
      values << x;
    } else if (i == 2) {
      // 200 characters that differ from row to row
      if (valueBytes > 0)
        values << (s.kind == 's' ? QStringLiteral("replace(hex(zeroblob(%1)), '00', 'ab')").arg(valueBytes / 2)
                                 : QStringLiteral("repeat('ab', %1)").arg(valueBytes / 2));
      else
        values << (s.kind == 's' ? QStringLiteral("substr(replace(hex(zeroblob(100)), '00', 'ab') || x, -200, 200)")
                                 : QStringLiteral("lpad(cast(x as char(12)), 200, 'abcdefghij')"));
    } else if (i % 3 == 0) {
      values << QStringLiteral("(x * %1) % 100000").arg(i);
    } else if (i % 3 == 1) {
      values << (s.kind == 'm' ? QStringLiteral("concat('v', x % %1)").arg(97 + i)
                               : QStringLiteral("'v' || (x % %1)").arg(97 + i));
    } else {
      values << QStringLiteral("(x % 100000) / 100.0");
    }
  }
  const QString list = values.join(QStringLiteral(", "));
  switch (s.kind) {
  case 's':
    return QStringLiteral("INSERT INTO %1 WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < %2) "
                          "SELECT %3 FROM r")
        .arg(table)
        .arg(rows)
        .arg(list);
  case 'p':
    return QStringLiteral("INSERT INTO %1 SELECT %3 FROM generate_series(1, %2) AS g(x)").arg(table).arg(rows).arg(list);
  default:
    return QStringLiteral("INSERT INTO %1 SELECT %3 FROM (SELECT seq AS x FROM seq_1_to_%2) AS g")
        .arg(table)
        .arg(rows)
        .arg(list);
  }
}

bool Exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  return ok;
}

qint64 Count(TDirectDB& db, const QString& table) {
  qint64 n = -1;
  if (db.ExecSQL(QStringLiteral("SELECT count(*) FROM ") + table) && db.Fetch())
    n = db.GetData(1, 40, QString()).toLongLong();
  db.CloseCursor();
  return n;
}

bool MakeTable(TDirectDB& db, const TSide& s, const QString& table, qint64 rows, qint64 valueBytes) {
  if (Count(db, table) == rows)
    return true;
  Exec(db, QStringLiteral("DROP TABLE ") + table);
  QStringList columns;
  for (int i = 1; i <= Columns; ++i)
    columns << ColumnName(i) + u' ' + ColumnType(i, valueBytes > 0 || StaleKB > 0);
  const bool stale = StaleKB > 0 && s.kind == 'm';
  // Statistics that stay as ANALYZE TABLE took them, of the short rows.
  return Exec(db, QStringLiteral("CREATE TABLE %1 (%2)%3")
                      .arg(table, columns.join(QStringLiteral(", ")),
                           stale ? QStringLiteral(" STATS_AUTO_RECALC = 0") : QString())) &&
         Exec(db, FillStatement(s, table, rows, valueBytes)) && Count(db, table) == rows &&
         (!stale || (Exec(db, QStringLiteral("ANALYZE TABLE ") + table) &&
                     Exec(db, QStringLiteral("UPDATE %1 SET c02 = CONCAT(c02, REPEAT('ab', %2))").arg(table).arg(StaleKB * 512))));
}

// One measured run.
struct TRun {
  double peakMB = -1, cpu = -1, wall = -1;
  bool ok = false;
  QString error;
};

double WallSeconds(const QString& text) {
  // h:mm:ss or m:ss.ss
  const QStringList parts = text.trimmed().split(u':');
  double s = 0;
  for (const QString& p : parts)
    s = s * 60 + p.toDouble();
  return s;
}

TRun RunMeasured(const QString& korvel, const QStringList& args) {
  TRun r;
  QProcess p;
  p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), korvel} + args);
  p.waitForFinished(-1);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  double user = -1, sys = -1;
  for (const QString& line : err.split(u'\n')) {
    const QString t = line.trimmed();
    const qsizetype colon = t.lastIndexOf(QStringLiteral(": "));
    if (colon < 0)
      continue;
    const QString value = t.mid(colon + 2);
    if (t.startsWith(QStringLiteral("Maximum resident set size")))
      r.peakMB = value.toDouble() / 1024.0;
    else if (t.startsWith(QStringLiteral("User time")))
      user = value.toDouble();
    else if (t.startsWith(QStringLiteral("System time")))
      sys = value.toDouble();
    else if (t.startsWith(QStringLiteral("Elapsed (wall clock)")))
      r.wall = WallSeconds(value);
    else if (t.startsWith(QStringLiteral("Exit status")))
      r.ok = value.toInt() == 0;
  }
  r.cpu = user >= 0 && sys >= 0 ? user + sys : -1;
  if (!r.ok)
    r.error = err.left(err.indexOf(QStringLiteral("\tCommand being timed")));
  return r;
}

// A job: the korvel arguments of one run, what to do before it (empty a target) and whether its
// output is whole.
struct TJob {
  QString name;
  QStringList args;
  std::function<void()> before;
  std::function<bool()> whole;
};

double Median(std::vector<double> v) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 rows = 25000;
  int factor = 16, runs = 3;
  qint64 valueMB = 0;
  QStringList builds, jobs = {QStringLiteral("q"), QStringLiteral("text"), QStringLiteral("transfer"),
                              QStringLiteral("diff"), QStringLiteral("html")};
  QStringList drivers = {QStringLiteral("sqlite"), QStringLiteral("pg"), QStringLiteral("maria")};
  const QStringList a = app.arguments();
  for (int i = 1; i + 1 < a.size(); ++i) {
    if (a[i] == QStringLiteral("--rows"))
      rows = a[++i].toLongLong();
    else if (a[i] == QStringLiteral("--factor"))
      factor = a[++i].toInt();
    else if (a[i] == QStringLiteral("--runs"))
      runs = a[++i].toInt();
    else if (a[i] == QStringLiteral("--korvel"))
      builds << a[++i];
    else if (a[i] == QStringLiteral("--jobs"))
      jobs = a[++i].split(u',');
    else if (a[i] == QStringLiteral("--drivers"))
      drivers = a[++i].split(u',');
    else if (a[i] == QStringLiteral("--value-mb"))
      valueMB = a[++i].toLongLong();
    else if (a[i] == QStringLiteral("--stale-kb"))
      StaleKB = a[++i].toLongLong();
  }
  FloatColumn = a.contains(QStringLiteral("--float"));
  if (builds.isEmpty())
    builds << QCoreApplication::applicationDirPath() + QStringLiteral("/../korvel");
  AllocODBCEnvironment();

  QTemporaryDir tmp(qEnvironmentVariable("KORVEL_TEST_TMP", QDir::tempPath()) + QStringLiteral("/bench-memory-XXXXXX"));
  const QString dir = tmp.path();
  // SQLite: a data source of its own in the private set-up; the servers: the test command's.
  const QString sqliteDsn = QStringLiteral("Korvel Bench Memory SQLite");
  const QString targetDsn = QStringLiteral("Korvel Bench Memory Target");
  {
    QFile ini(qEnvironmentVariable("ODBCINI"));
    if (!ini.open(QIODevice::Append) ||
        ini.write(QStringLiteral("\n[%1]\nDriver=SQLite3\nDatabase=%2/source.db\n\n[%3]\nDriver=SQLite3\nDatabase=%2/target.db\n")
                      .arg(sqliteDsn, dir, targetDsn)
                      .toUtf8()) < 0) {
      fprintf(stderr, "cannot add the SQLite data source to %s\n", qPrintable(ini.fileName()));
      return 1;
    }
  }
  std::vector<TSide> sides;
  if (drivers.contains(QStringLiteral("sqlite")))
    sides.push_back({QStringLiteral("SQLite"), sqliteDsn, QStringLiteral("anyone"), QString(), 's'});
  if (drivers.contains(QStringLiteral("pg")) && !qEnvironmentVariable("KORVEL_PG_DSN").isEmpty())
    sides.push_back({QStringLiteral("PostgreSQL"), qEnvironmentVariable("KORVEL_PG_DSN"),
                     qEnvironmentVariable("KORVEL_PG_USER"), qEnvironmentVariable("KORVEL_PG_PASSWORD"), 'p'});
  if (drivers.contains(QStringLiteral("maria")) && !qEnvironmentVariable("KORVEL_MARIA_DSN").isEmpty())
    sides.push_back({QStringLiteral("MariaDB"), qEnvironmentVariable("KORVEL_MARIA_DSN"),
                     qEnvironmentVariable("KORVEL_MARIA_USER"), qEnvironmentVariable("KORVEL_MARIA_PASSWORD"), 'm'});

  // Transfers go into SQLite, from SQLite into PostgreSQL.
  const TSide sqliteTarget{QStringLiteral("SQLite target"), targetDsn, QStringLiteral("anyone"), QString(), 's'};
  const TSide* pgSide = nullptr;
  for (const TSide& s : sides)
    if (s.kind == 'p')
      pgSide = &s;

  const qint64 valueBytes = valueMB * 1024 * 1024;
  const std::vector<qint64> sizes = valueBytes > 0 ? std::vector<qint64>{1}
                                    : factor > 1     ? std::vector<qint64>{rows, rows * factor}
                                                     : std::vector<qint64>{rows};
  printf("Peak memory (MB) and time (s) of whole korvel runs; %d run(s) each, builds taking turns; min / median\n",
         runs);
  for (int b = 0; b < builds.size(); ++b)
    printf("  build %d: %s\n", b + 1, qPrintable(builds[b]));
  fflush(stdout);

  for (const TSide& s : sides) {
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    if (!db.IsConnected()) {
      fprintf(stderr, "%s: cannot connect\n", qPrintable(s.name));
      continue;
    }
    for (qint64 n : sizes) {
      const QString table = valueBytes > 0 ? QStringLiteral("korvel_mem_value_%1").arg(valueMB)
                            : StaleKB > 0  ? QStringLiteral("korvel_mem_stale_%1_%2").arg(StaleKB).arg(n)
                                           : QStringLiteral("korvel_mem_%1").arg(n);
      if (!MakeTable(db, s, table, n, valueBytes)) {
        fprintf(stderr, "%s: cannot make %s\n", qPrintable(s.name), qPrintable(table));
        continue;
      }
      const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY c01").arg(ColumnList(), table);
      QList<TJob> list;
      if (jobs.contains(QStringLiteral("q"))) {
        const QString script = dir + QStringLiteral("/q.sql");
        QFile f(script);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
          f.write(sql.toUtf8() + "\n");
        f.close();
        const QString out = dir + QStringLiteral("/q.txt");
        list << TJob{QStringLiteral("-q output"),
                     {QStringLiteral("-d") + s.dsn, QStringLiteral("-u") + s.user, QStringLiteral("-p") + s.password,
                      QStringLiteral("-q") + script, QStringLiteral("-o") + out, QStringLiteral("-a")},
                     [out] { QFile::remove(out); }, [] { return true; }};
      }
      if (jobs.contains(QStringLiteral("text"))) {
        const QString ket = dir + QStringLiteral("/text-%1-%2.ket").arg(s.kind).arg(n), out = dir + QStringLiteral("/text.txt");
        TExpFmt fmt(ket, TExpFmt::KindText);
        fmt.SetTextExport(s.user, s.password, s.dsn, out, QStringLiteral(","), false, false, sql, 0);
        fmt.WriteToFile();
        list << TJob{QStringLiteral("text export"), {QStringLiteral("-x") + ket, QStringLiteral("-a")},
                     [out] { QFile::remove(out); }, [] { return true; }};
      }
      if (jobs.contains(QStringLiteral("transfer"))) {
        const TSide* to = s.kind == 's' ? pgSide : &sqliteTarget;
        if (to) {
          auto into = std::make_shared<TDirectDB>(nullptr, to->user, to->password, to->dsn, true);
          const QString target = QStringLiteral("korvel_mem_target");
          Exec(*into, QStringLiteral("DROP TABLE ") + target);
          QStringList columns;
          QList<TExpField> fields;
          for (int i = 1; i <= Columns; ++i) {
            columns << ColumnName(i) + u' ' + ColumnType(i, valueBytes > 0 || StaleKB > 0);
            fields << TExpField{ColumnName(i), 1};
          }
          Exec(*into, QStringLiteral("CREATE TABLE %1 (%2)").arg(target, columns.join(QStringLiteral(", "))));
          const QString ket = dir + QStringLiteral("/transfer-%1-%2.ket").arg(s.kind).arg(n);
          TExpFmt fmt(ket, TExpFmt::KindTable);
          fmt.SetTableTransfer(s.user, s.password, s.dsn, to->user, to->password, to->dsn, target, QString(), sql,
                               QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(target, ColumnList(), QStringList(Columns, QStringLiteral("?")).join(u',')));
          fmt.SetTargetFields(fields);
          fmt.WriteToFile();
          list << TJob{QStringLiteral("transfer to ") + (s.kind == 's' ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")),
                       {QStringLiteral("-x") + ket, QStringLiteral("-a")},
                       [into, target] { Exec(*into, QStringLiteral("DELETE FROM ") + target); },
                       [into, target, n] { return Count(*into, target) == n; }};
        }
      }
      if (jobs.contains(QStringLiteral("diff"))) {
        TDataDifferentiator e;
        e.setConnectionA(new TDirectDB(nullptr, s.user, s.password, s.dsn, true, TDirectDB::TNoLoginDialog{}));
        e.setConnectionB(new TDirectDB(nullptr, s.user, s.password, s.dsn, true, TDirectDB::TNoLoginDialog{}));
        e.setNickNameA(QStringLiteral("A"));
        e.setNickNameB(QStringLiteral("B"));
        e.setReportFileName(dir + QStringLiteral("/diff.htm"));
        auto* holder = new TDFTableHolder;
        holder->selected = true;
        holder->tableName = table;
        e.getTables() << holder;
        e.loadTableFields(holder);
        const QString ddt = dir + QStringLiteral("/diff-%1-%2.ddt").arg(s.kind).arg(n);
        if (e.saveTemplate(ddt))
          list << TJob{QStringLiteral("data comparison"), {QStringLiteral("-l") + ddt, QStringLiteral("-a")}, [] {},
                       [] { return true; }};
      }
      if (jobs.contains(QStringLiteral("html"))) {
        const QString folder = dir + QStringLiteral("/pages");
        QDir().mkpath(folder);
        THTMLFmt fmt;
        fmt.setField(THTMLField::HeaderCell, QStringLiteral("<th>::DATA</th>"));
        fmt.setField(THTMLField::EvenRow, QStringLiteral("<tr>::DATA</tr>"));
        fmt.setField(THTMLField::OddRow, QStringLiteral("<tr>::DATA</tr>"));
        fmt.setField(THTMLField::EvenColumn, QStringLiteral("<td>::DATA</td>"));
        fmt.setField(THTMLField::OddColumn, QStringLiteral("<td>::DATA</td>"));
        fmt.setField(THTMLField::TargetFolder, folder);
        fmt.setField(THTMLField::FilePrefix, QStringLiteral("m"));
        fmt.setField(THTMLField::UserId, s.user);
        fmt.setField(THTMLField::Password, s.password);
        fmt.setField(THTMLField::DataSource, s.dsn);
        fmt.setRowsPerPage(int(std::min<qint64>(n, 100000)));
        fmt.setQuery(sql);
        fmt.setTemplateFile(dir + QStringLiteral("/pages-%1-%2.het").arg(s.kind).arg(n));
        if (fmt.writeToFile())
          list << TJob{QStringLiteral("HTML publishing"), {QStringLiteral("-h") + fmt.getTemplateFile(), QStringLiteral("-a")},
                       [folder] {
                         QDir(folder).removeRecursively();
                         QDir().mkpath(folder);
                       },
                       [] { return true; }};
      }
      for (const TJob& job : list) {
        std::vector<std::vector<double>> peak(size_t(builds.size())), cpu(peak), wall(peak);
        QString failure;
        for (int r = 0; r < runs; ++r) {
          for (int b = 0; b < builds.size(); ++b) {
            job.before();
            const TRun m = RunMeasured(builds[b], job.args);
            if (!m.ok || !job.whole()) {
              failure = QStringLiteral("build %1 failed: %2").arg(b + 1).arg(m.error.trimmed().left(300));
              continue;
            }
            peak[size_t(b)].push_back(m.peakMB);
            cpu[size_t(b)].push_back(m.cpu);
            wall[size_t(b)].push_back(m.wall);
          }
        }
        for (int b = 0; b < builds.size(); ++b) {
          printf("%-10s %-22s %8lld rows  build %d  peak %7.1f / %7.1f MB  cpu %7.2f / %7.2f s  wall %7.2f / %7.2f s",
                 qPrintable(s.name), qPrintable(job.name), static_cast<long long>(n), b + 1, Min(peak[size_t(b)]),
                 Median(peak[size_t(b)]), Min(cpu[size_t(b)]), Median(cpu[size_t(b)]), Min(wall[size_t(b)]),
                 Median(wall[size_t(b)]));
          if (valueBytes > 0)
            printf("  peak = %.1f x the value", Min(peak[size_t(b)]) * 1024 * 1024 / double(valueBytes));
          printf("\n");
        }
        if (!failure.isEmpty())
          printf("  %s\n", qPrintable(failure));
        fflush(stdout);
      }
    }
  }
  return 0;
}
