// Speed of INSERT scripts: 100,000 rows (integer, varchar(40) with apostrophes, numeric(12,2),
// date, text with NULLs) scripted three ways, on SQLite and on PostgreSQL:
//   (a) a plain loop: ODBC with bound character columns, the same INSERT text built by hand and
//       written to a file (the floor),
//   (b) GenerateInsertScript into a file,
//   (c) the Data Scripting Wizard's Finish, the script going into its editor.
// It prints seconds (best of the runs), the ratio to (a), whether (a) and (b) wrote the same
// statements, and for the wizard the longest time its message loop went unserved (at the start,
// while the driver runs the query and the first rows are made, and while rows are scripted) and
// how long a Stop pressed halfway took to end the run, in the wizard and (d) in the generator alone.
// Then one row with a long text value (--long-mb 4,20 by default: the sizes in MB, two or more)
// exported as delimited text and as an INSERT script, the sizes taking turns (5 runs each unless
// --runs says otherwise):
// minimum and median time per MB at each size; --long-only measures the long value alone.
//
// Run it after scripts/test.sh has set up its tools (or with your own configuration):
//   . scripts/odbc-env.sh && korvel_odbc_env /tmp/kb/odbc
//   set -a; eval "$(bash scripts/pg.sh start /tmp/kb/pg)"; set +a
//   (add to "$ODBCINI" the data source [Korvel Test PG] exactly as scripts/test.sh writes it)
//   QT_QPA_PLATFORM=offscreen KORVEL_PG_DSN="Korvel Test PG" build/bench/bench_insert_script [--rows N] [--runs N] [--long-mb 4,20[,100]] [--long-only]
//   bash scripts/pg.sh stop /tmp/kb/pg
// Without KORVEL_PG_DSN only SQLite is measured.
#include "bench/BenchTable.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/ExpToScript.h"
#include "export/ExpToScriptGen.h"
#include "export/Xferdata.h"
#include "export/Statusholder.h"
#include "platform/Files.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <functional>

namespace {

using bench::Best;
using bench::TTarget;

const QString Table = QStringLiteral("korvel_bench_script");
const QString Query = QStringLiteral("SELECT id, name, amount, born, note FROM korvel_bench_script ORDER BY id");

// The table of this bench (the shared one has no text with apostrophes and NULLs).
bool PrepareScriptTable(const TTarget& t, int rows) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected()) {
    fprintf(stderr, "%s: cannot connect\n", qPrintable(t.name));
    return false;
  }
  const bool pg = db.GetDBMSName() == QStringLiteral("PostgreSQL");
  db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(Table));
  db.CloseCursor();
  bool ok = db.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, name varchar(40), amount numeric(12,2), born date, note text)")
                           .arg(Table));
  db.CloseCursor();
  const QString select = QStringLiteral("x, 'O''Name ' || x, (x * 37 % 10000000) / 100.0, %1, CASE WHEN x % 5 = 0 "
                                       "THEN NULL ELSE 'a note about row ' || x || ', it''s fine' END");
  if (pg)
    ok = ok && db.ExecSQL(QStringLiteral("INSERT INTO %1 SELECT %2 FROM generate_series(1, %3) x")
                              .arg(Table, select.arg(QStringLiteral("date '2000-01-01' + x % 9000")))
                              .arg(rows));
  else
    ok = ok && db.ExecSQL(QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                         "WHERE x < %3) SELECT %2 FROM c")
                              .arg(Table, select.arg(QStringLiteral("date('2000-01-01', '+' || (x % 9000) || ' days')")))
                              .arg(rows));
  db.CloseCursor();
  if (!ok)
    fprintf(stderr, "%s: cannot fill the table\n", qPrintable(t.name));
  return ok;
}

// The script's lines into a file, a megabyte at a time.
class TFileLines : public TScriptLines {
public:
  explicit TFileLines(TSafeFileWriter& w) : m_writer(w) {}
  void Add(QByteArrayView line) override {
    m_buffer.append(line);
    m_buffer.append("\r\n");
    if (m_buffer.size() >= (1 << 20))
      Flush();
  }
  void Flush() override {
    m_writer.write(m_buffer);
    m_buffer.clear();
  }

private:
  TSafeFileWriter& m_writer;
  QByteArray m_buffer;
};

// The statement lines of a script (the header and the total left out).
QByteArray Statements(const QByteArray& script) {
  const qsizetype from = script.indexOf("INSERT INTO");
  const qsizetype to = script.lastIndexOf("-- Total records processed");
  return from < 0 || to < from ? QByteArray() : script.mid(from, to - from);
}

void AppendQuoted(QByteArray& out, const char* p, SQLLEN n) {
  out.append('\'');
  for (SQLLEN i = 0; i < n; ++i) {
    out.append(p[i]);
    if (p[i] == '\'')
      out.append('\'');
  }
  out.append('\'');
}

void Measure(const TTarget& t, int rows, int runs, const QString& dir) {
  printf("\n%s: %d rows of (integer, varchar(40), numeric(12,2), date, text), best of %d\n", qPrintable(t.name), rows, runs);
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected())
    return;
  Settings().QueryTerminator = QStringLiteral("GO");

  // (a) the plain loop
  const QString fileA = dir + QStringLiteral("/a-") + t.name + QStringLiteral(".sql");
  const auto plainLoop = [&] {
    QFile out(fileA);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
    const QByteArray text = Query.toUtf8();
    SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS);
    char buf[5][1024];
    SQLLEN ind[5];
    for (int i = 0; i < 5; ++i)
      SQLBindCol(st, SQLUSMALLINT(i + 1), SQL_C_CHAR, buf[i], sizeof(buf[i]), &ind[i]);
    const QByteArray head = "INSERT INTO \"copy\"(\"id\", \"name\", \"amount\", \"born\", \"note\")\r\nVALUES (";
    QByteArray block;
    while (SQL_SUCCEEDED(SQLFetch(st))) {
      block.append(head);
      for (int i = 0; i < 5; ++i) {
        if (i)
          block.append(", ");
        if (ind[i] == SQL_NULL_DATA)
          block.append("null");
        else if (i == 0 || i == 2)
          block.append(buf[i], ind[i]);
        else
          AppendQuoted(block, buf[i], ind[i]);
      }
      block.append(")\r\nGO\r\n\r\n");
      if (block.size() >= (1 << 20)) {
        out.write(block);
        block.clear();
      }
    }
    out.write(block);
    SQLFreeStmt(st, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  };

  TExportToScript settings;
  settings.SetQuery(Query);
  settings.SetTableName(QStringLiteral("copy"));

  // (b) the generator into a file
  const QString fileB = dir + QStringLiteral("/b-") + t.name + QStringLiteral(".sql");
  const auto generatorRun = [&] {
    TSafeFileWriter writer;
    writer.open(fileB, TFileAccess::Private);
    TFileLines lines(writer);
    GenerateInsertScript(settings, &db, lines, nullptr);
    writer.commit();
  };

  // (c) the wizard: Next, Next, Finish; a timer of 5 ms notes the longest time the message loop
  // went unserved. With stopAt, Stop is pressed once the label passes that record number.
  struct TWizardRun {
    double seconds = 0, firstRowGapMs = 0, longestGapMs = 0, stopToEndMs = -1;
    int lines = 0;
  };
  auto wizardRun = [&](int stopAt) {
    TWizardRun r;
    TfrmExportToScriptDlg wizard;
    QTimer::singleShot(0, &wizard, [&] {
      wizard.findChild<QPushButton*>(QStringLiteral("btnNext"))->click();
      wizard.findChild<QLineEdit*>(QStringLiteral("txtTableName"))->setText(QStringLiteral("copy"));
      wizard.findChild<QPushButton*>(QStringLiteral("btnNext"))->click();
      auto* label = wizard.findChild<QLabel*>(QStringLiteral("lblStatus"));
      auto* stop = wizard.findChild<QPushButton*>(QStringLiteral("btnStop"));
      QElapsedTimer sinceTick, sinceStop, run;
      bool counting = false;
      QTimer tick;
      tick.setInterval(5);
      QObject::connect(&tick, &QTimer::timeout, [&] {
        // Until the label counts rows the driver is running the query (and the first rows are made).
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        (counting ? r.longestGapMs : r.firstRowGapMs) = std::max(counting ? r.longestGapMs : r.firstRowGapMs, gap);
        counting = label->text().startsWith(QStringLiteral("Processing"));
        sinceTick.restart();
        if (stopAt > 0 && !sinceStop.isValid() &&
            label->text().section(u' ', -1).toInt() >= stopAt) {
          sinceStop.start();
          stop->click();
        }
      });
      sinceTick.start();
      tick.start();
      run.start();
      wizard.findChild<QPushButton*>(QStringLiteral("btnFinish"))->click();
      r.seconds = run.nsecsElapsed() / 1e9;
      if (sinceStop.isValid())
        r.stopToEndMs = sinceStop.nsecsElapsed() / 1e6;
      tick.stop();
      r.lines = wizard.findChild<QsciScintilla*>(QStringLiteral("txtResults"))->lines();
      wizard.reject();
    });
    wizard.doModal(&db, Query, QString());
    return r;
  };
  // The ways take turns, so that a busy machine slows each of them alike; the best run counts.
  double a = 1e99, b = 1e99;
  TWizardRun best;
  best.seconds = 1e99;
  for (int i = 0; i < runs; ++i) {
    a = std::min(a, Best(1, plainLoop));
    b = std::min(b, Best(1, generatorRun));
    const TWizardRun r = wizardRun(0);
    if (r.seconds < best.seconds)
      best = r;
  }
  const TWizardRun stopped = wizardRun(rows / 2);
  QFile fa(fileA), fb(fileB);
  fa.open(QIODevice::ReadOnly);
  fb.open(QIODevice::ReadOnly);
  const QByteArray scriptA = fa.readAll();
  const QByteArray scriptB = fb.readAll();

  // (d) Stop in the generator itself: pressed once half the rows are scripted.
  double stopInGenerator = -1;
  {
    TStatusHolder holder;
    QElapsedTimer sinceStop;
    class TStopHalfway : public TScriptText {
    public:
      void Add(QByteArrayView line) override {
        TScriptText::Add(line);
        if (line.startsWith("INSERT") && ++statements == stopAt) {
          holder->SetStopped(true);
          sinceStop->start();
        }
      }
      TStatusHolder* holder = nullptr;
      QElapsedTimer* sinceStop = nullptr;
      int statements = 0, stopAt = 0;
    } lines;
    lines.holder = &holder;
    lines.sinceStop = &sinceStop;
    lines.stopAt = rows / 2;
    GenerateInsertScript(settings, &db, lines, &holder);
    stopInGenerator = sinceStop.nsecsElapsed() / 1e6;
  }

  printf("  (a) plain loop into a file              %7.3f s  %9.0f rows/s  file %lld bytes\n", a, rows / a,
         (long long)scriptA.size());
  printf("  (b) GenerateInsertScript into a file    %7.3f s  %9.0f rows/s  %.2fx (a)  file %lld bytes\n", b, rows / b, b / a,
         (long long)scriptB.size());
  printf("  (c) the wizard's Finish into its editor %7.3f s  %9.0f rows/s  %.2fx (a)  %d editor lines\n", best.seconds,
         rows / best.seconds, best.seconds / a, best.lines);
  printf("      longest wait of its message loop     %6.1f ms while rows are scripted, %.1f ms at the start\n",
         std::max(best.longestGapMs, stopped.longestGapMs), std::max(best.firstRowGapMs, stopped.firstRowGapMs));
  printf("      Stop pressed halfway: Finish returned %5.1f ms later, the rest of the script placed in the editor\n",
         stopped.stopToEndMs);
  printf("  (d) Stop in GenerateInsertScript: it returned %.2f ms after the stop flag was set\n", stopInGenerator);
  const QByteArray statementsB = Statements(scriptB);
  printf("  same statements in (a) and (b): %s\n", !scriptA.isEmpty() && scriptA == statementsB ? "yes" : "NO");
  // The first line that differs, where one does.
  const QList<QByteArray> linesA = scriptA.split('\n'), linesB = statementsB.split('\n');
  for (qsizetype i = 0; i < std::min(linesA.size(), linesB.size()); ++i)
    if (linesA[i] != linesB[i]) {
      printf("    line %lld: (a) %s\n             (b) %s\n", (long long)i + 1, linesA[i].trimmed().constData(),
             linesB[i].trimmed().constData());
      break;
    }
}

// One row holding a long text value, exported as delimited text (TXFerData) and as an INSERT
// script, the sizes taking turns: the time per MB must not grow with the size (a reader that asks
// the driver for pieces of a fixed size costs the square of the size on SQLite, which scans the
// whole value at each call). Wall-clock and CPU time of this process are both printed: on a busy
// machine the CPU figure is the steadier one (PostgreSQL's own work is in its server's processes).
struct TRunTimes {
  std::vector<double> wall, cpu;
};

void Timed(TRunTimes& into, const std::function<void()>& body) {
  const double cpu0 = bench::CpuSeconds();
  QElapsedTimer t;
  t.start();
  body();
  into.wall.push_back(t.nsecsElapsed() / 1e9);
  into.cpu.push_back(bench::CpuSeconds() - cpu0);
}

void MeasureLongValue(const TTarget& t, const QList<int>& sizesMB, int runs, const QString& dir) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected())
    return;
  const bool pg = db.GetDBMSName() == QStringLiteral("PostgreSQL");
  for (int mb : sizesMB) {
    const QString table = QStringLiteral("korvel_bench_long%1").arg(mb);
    db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    db.CloseCursor();
    db.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, body text)").arg(table));
    db.CloseCursor();
    db.ExecSQL(pg ? QStringLiteral("INSERT INTO %1 VALUES (1, repeat('abcdefgh', %2))").arg(table).arg(mb * 131072)
                  : QStringLiteral("INSERT INTO %1 VALUES (1, replace(hex(zeroblob(%2)), '00', 'abcdefgh'))").arg(table).arg(mb * 131072));
    db.CloseCursor();
  }
  std::map<int, TRunTimes> floor, text, script;
  std::map<int, qint64> floorBytes, textBytes, scriptBytes;
  for (int run = 0; run < runs; ++run)
    for (int mb : sizesMB) {
      const QString sql = QStringLiteral("SELECT id, body FROM korvel_bench_long%1").arg(mb);
      const QString file = dir + QStringLiteral("/long.txt");
      // The floor: the query on a connection of its own, the value read in two calls (a first
      // piece, then all the driver says is left) and written to a file.
      Timed(floor[mb], [&] {
        TDirectDB own(nullptr, t.user, t.password, t.dsn, true);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, own.GetHDBC(), &st);
        const QByteArray text = sql.toUtf8();
        SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS);
        QByteArray value(1024, Qt::Uninitialized);
        if (SQL_SUCCEEDED(SQLFetch(st))) {
          SQLLEN ind = 0;
          SQLRETURN rc = SQLGetData(st, 2, SQL_C_CHAR, value.data(), value.size(), &ind);
          qsizetype have = rc == SQL_SUCCESS ? qsizetype(std::max<SQLLEN>(ind, 0)) : value.size() - 1;
          qsizetype left = qsizetype(ind) - have;
          while (rc == SQL_SUCCESS_WITH_INFO && left > 0) {
            const qsizetype room = left + 1;
            value.resize(have + room);
            rc = SQLGetData(st, 2, SQL_C_CHAR, value.data() + have, SQLLEN(room), &ind);
            const qsizetype got = SQL_SUCCEEDED(rc) && ind >= 0 && ind < room ? qsizetype(ind) : room - 1;
            have += got;
            left = qsizetype(ind) - got;
          }
          value.resize(have);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(value);
        floorBytes[mb] = value.size();
      });
      QFile::remove(file);
      TExpFmt fmt(dir + QStringLiteral("/long.ket"), TExpFmt::KindText);
      fmt.SetTextExport(t.user, t.password, t.dsn, file, QStringLiteral(","), false, false, sql, 0);
      Timed(text[mb], [&] {
        TXFerData x(nullptr);
        x.SetUnattended(true);
        x.Transfer(&fmt);
      });
      textBytes[mb] = QFileInfo(file).size();
      QFile::remove(file);
      Timed(script[mb], [&] {
        TExportToScript settings;
        settings.SetQuery(sql);
        settings.SetTableName(QStringLiteral("copy"));
        settings.SetNewLineMode(NLAsIs);
        TScriptText out;
        GenerateInsertScript(settings, &db, out, nullptr);
        scriptBytes[mb] = out.Take().size();
      });
    }
  QStringList sizes;
  for (int mb : sizesMB)
    sizes << QString::number(mb);
  printf("\n%s: one value of %s MB, %d runs of each size taking turns, load %s\n", qPrintable(t.name),
         qPrintable(sizes.join(QStringLiteral(", "))), runs, qPrintable(bench::LoadAverage()));
  auto line = [](const char* what, int mb, const TRunTimes& v, qint64 bytes) {
    printf("  %-14s %4d MB  wall min %7.3f s median %7.3f s = %6.1f ms/MB (median)   cpu min %7.3f s = %6.1f ms/MB   "
           "output %lld bytes\n",
           what, mb, bench::Min(v.wall), bench::Median(v.wall), bench::Median(v.wall) * 1000 / mb, bench::Min(v.cpu),
           bench::Min(v.cpu) * 1000 / mb, (long long)bytes);
  };
  for (int mb : sizesMB)
    line("floor", mb, floor[mb], floorBytes[mb]);
  for (int mb : sizesMB)
    line("text export", mb, text[mb], textBytes[mb]);
  for (int mb : sizesMB)
    line("INSERT script", mb, script[mb], scriptBytes[mb]);
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  // The bench keeps its settings to itself.
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QApplication app(argc, argv);
  bench::TArgs options(app.arguments());
  if (!app.arguments().contains(QStringLiteral("--rows")))
    options.rows = 100000;
  const int rows = options.rows, runs = options.runs;
  // The long value's sizes in MB (--long-mb 4,20 by default; a third, e.g. 100, may be added), and
  // --long-only to measure the long value alone.
  QList<int> longMB{4, 20};
  const qsizetype longAt = app.arguments().indexOf(QStringLiteral("--long-mb"));
  if (longAt > 0) {
    longMB.clear();
    for (const QString& mb : app.arguments().value(longAt + 1).split(u','))
      if (mb.toInt() > 0)
        longMB << mb.toInt();
  }
  const bool longOnly = app.arguments().contains(QStringLiteral("--long-only"));
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));

  QList<TTarget> targets;
  const QString sqliteString = QStringLiteral("DRIVER=SQLite3;Database=") + tmp.path() + QStringLiteral("/bench.db");
  targets << TTarget{QStringLiteral("SQLite"), QStringLiteral("-1"), QStringLiteral("-1"), sqliteString, {}, Table};
  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (!pgDsn.isEmpty() && !options.sqliteOnly)
    targets << TTarget{QStringLiteral("PostgreSQL"), qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel")),
                       qEnvironmentVariable("KORVEL_PG_PASSWORD"), pgDsn, {}, Table};
  for (const TTarget& t : targets) {
    QElapsedTimer prep;
    prep.start();
    if (!PrepareScriptTable(t, rows))
      continue;
    printf("%s: table ready in %.1f s\n", qPrintable(t.name), prep.elapsed() / 1000.0);
    if (!longOnly)
      Measure(t, rows, runs, tmp.path());
    // At least 5 runs of each size unless fewer are asked for (a profiler's single run).
    MeasureLongValue(t, longMB, app.arguments().contains(QStringLiteral("--runs")) ? std::max(runs, 1) : 5, tmp.path());
  }
  return 0;
}
