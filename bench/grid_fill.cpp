// Result grid benchmark: a query window fills its grid with 1 000 000 rows of a four-column table
// (integer, varchar(40), numeric(12,2), timestamp), from SQLite (stepping through the rows as they
// are fetched, then with the driver's default settings) and from PostgreSQL, against the
// block-cursor loop over the same rows (the floor: every column bound once into arrays of 500
// rows, one fetch per block; the faster of row-wise and column-wise) and the plain one-row loop.
// The floor and the fill run interleaved, five times each or as many as asked; it prints their
// minimum and median, the ratios, the load average around them, the memory the grid holds, how
// soon Stop is answered while rows arrive, and how long scrolling to the last row takes.
//
// Run with the test environment's ODBC set-up (drivers "SQLite3" and "PostgreSQL Unicode"); the
// PostgreSQL part runs when KORVEL_PG_DSN, KORVEL_PG_USER and KORVEL_PG_PASSWORD are set (as
// scripts/test.sh sets them), e.g.
//   . scripts/odbc-env.sh; korvel_odbc_env /tmp/odbc; build/bench/bench_grid_fill [rows [runs]]
// or, with a throwaway PostgreSQL: bash scripts/bench.sh grid_fill 1000000 7
#include "app/ResultGrid.h"
#include "bench/BenchTable.h"
#include "app/Work.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double rssMB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

TGridModel* ResultGridModel(TfrmWork* w) {
  TResultGrid* v = TfrmWork::GridOfTab(w->FindResultTab(1));
  return v ? v->Grid() : nullptr;
}

struct Source {
  QString label;
  QString dsn, user, password; // user and password "-1": dsn is a connection string
  QString select;
};

// Wall-clock and CPU milliseconds since a start; on a busy machine the CPU figure is the steadier.
struct TClock {
  QElapsedTimer wall;
  double cpu0 = 0;
  void Start() {
    cpu0 = bench::CpuSeconds();
    wall.start();
  }
  bench::TTimes Elapsed() const { return {double(wall.nsecsElapsed()) / 1e6, (bench::CpuSeconds() - cpu0) * 1000.0}; }
};
const bench::TTimes Failed{-1, -1};

// The better of two timings, each figure apart (a failed one is -1).
void Keep(bench::TTimes& best, const bench::TTimes& t) {
  if (t.wall < 0)
    return;
  if (best.wall < 0 || t.wall < best.wall)
    best.wall = t.wall;
  if (best.cpu < 0 || t.cpu < best.cpu)
    best.cpu = t.cpu;
}

// The plain loop: execute, bind the four columns as text, fetch every row.
bench::TTimes plainLoop(const Source& s, qint64& rows) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  if (!db.IsConnected())
    return Failed;
  TClock t;
  t.Start();
  const QByteArray sql = s.select.toUtf8();
  SQLHSTMT st = db.GetHSTMT();
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()))))
    return Failed;
  char buf[4][128];
  SQLLEN ind[4];
  for (int i = 0; i < 4; ++i)
    SQLBindCol(st, SQLUSMALLINT(i + 1), SQL_C_CHAR, buf[i], sizeof buf[i], &ind[i]);
  rows = 0;
  qint64 bytes = 0;
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    ++rows;
    for (int i = 0; i < 4; ++i)
      bytes += ind[i] > 0 ? ind[i] : 0;
  }
  SQLFreeStmt(st, SQL_UNBIND);
  SQLFreeStmt(st, SQL_CLOSE);
  const bench::TTimes ms = t.Elapsed();
  if (bytes < 0)
    std::printf("?\n");
  return ms;
}

// The block-cursor loop, row-wise or column-wise (execution included, as in the plain loop).
bench::TTimes blockLoop(const Source& s, bool rowWise, qint64& rows) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  if (!db.IsConnected())
    return Failed;
  TClock t;
  t.Start();
  const bench::TBlockLoop r = bench::RunBlockLoop(db, s.select, rowWise);
  rows = r.rows;
  return r.ok ? t.Elapsed() : Failed;
}

// The same rows through the row reader the window uses, into a grid model without a view (model
// false: the reader alone); blockRows 1 reads row by row.
bench::TTimes readerLoop(const Source& s, bool model, qint64& rows, int blockRows = TRowReader::DefaultBlockRows) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  if (!db.IsConnected() || !db.ExecSQL(s.select))
    return Failed;
  TClock t;
  t.Start();
  TGridModel g;
  g.SetColCount(5);
  g.SetRowCount(10);
  g.blockSignals(true); // as the window fills it: nobody listens between two turns of the loop
  TRowReader reader(&db, 32767);
  reader.SetBlockRows(blockRows);
  reader.Begin(4);
  QByteArrayView cells[5];
  rows = 0;
  qint64 bytes = 0;
  while (reader.Fetch()) {
    ++rows;
    if (model) {
      const QByteArray number = QByteArray::number(rows);
      cells[0] = number;
      for (int i = 1; i <= 4; ++i)
        cells[i] = reader.Value(i);
      if (rows + 9 >= g.RowCount())
        g.SetRowCount(int(rows) + 1024);
      g.SetRowBytes(int(rows), cells, 5);
    } else {
      for (int i = 1; i <= 4; ++i)
        bytes += reader.Value(i).size();
    }
  }
  g.SetRowCount(int(rows) + 10);
  db.CloseCursor();
  if (bytes < 0)
    std::printf("?\n");
  return t.Elapsed();
}

TfrmWork* openWindow(const Source& s) {
  TCmdLineOpt opt;
  opt.DSN = s.dsn;
  opt.UserId = s.user;
  opt.Password = s.password;
  auto* w = new TfrmWork(nullptr, opt, nullptr);
  w->resize(1000, 700);
  w->show();
  return w;
}

void closeWindow(TfrmWork* w) {
  QPointer<TfrmWork> p(w);
  w->SetEditorModified(false);
  w->close();
  waitUntil([&] { return p.isNull(); }, 30000);
}

// Interleaved runs of the floor and of the fill (at least five; a second argument asks for more).
int Runs = 5;

double minOf(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double medianOf(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void measure(const Source& s, qint64 expected) {
  std::printf("\n== %s ==\n", qPrintable(s.label));
  // Each figure is the best of three runs (the first run of a kind also pays for fresh memory), in
  // wall-clock milliseconds and, in brackets, the process's CPU milliseconds.
  qint64 rows = 0;
  bench::TTimes plain = Failed;
  for (int i = 0; i < 3; ++i)
    Keep(plain, plainLoop(s, rows));
  if (plain.wall < 0) {
    std::printf("cannot run the plain loop\n");
    return;
  }
  bench::TTimes floor = Failed, byKind[2] = {Failed, Failed};
  for (int i = 0; i < 3; ++i)
    for (const bool rowWise : {true, false}) {
      qint64 blockRows = 0;
      const bench::TTimes t = blockLoop(s, rowWise, blockRows);
      if (blockRows == rows) {
        Keep(floor, t);
        Keep(byKind[rowWise ? 0 : 1], t);
      }
    }
  if (floor.wall < 0) {
    std::printf("cannot run the block-cursor loop\n");
    return;
  }
  auto ratio = [&](const bench::TTimes& x, const bench::TTimes& to) {
    return QStringLiteral("%1 x [%2 x]").arg(x.wall / to.wall, 0, 'f', 2).arg(x.cpu / to.cpu, 0, 'f', 2);
  };
  std::printf("plain bound-column loop, one row per fetch: %lld rows in %.0f ms [%.0f] = %s the floor\n", rows, plain.wall,
              plain.cpu, qPrintable(ratio(plain, floor)));
  std::printf("block-cursor loop, 500 rows per fetch (the floor: the better of each figure): row-wise %.0f ms [%.0f], "
              "column-wise %.0f ms [%.0f]\n",
              byKind[0].wall, byKind[0].cpu, byKind[1].wall, byKind[1].cpu);
  qint64 readerRows = 0;
  const bench::TTimes reader = readerLoop(s, false, readerRows);
  const bench::TTimes model = readerLoop(s, true, readerRows);
  const bench::TTimes modelRowByRow = readerLoop(s, true, readerRows, 1);
  std::printf("the window's row reader alone: %.0f ms [%.0f]; reader into a grid model without a view: %.0f ms [%.0f] "
              "in blocks, %.0f ms [%.0f] row by row\n",
              reader.wall, reader.cpu, model.wall, model.cpu, modelRowByRow.wall, modelRowByRow.cpu);

  // The grid fill (the whole run of the window: execute, fill, set-up of the grid) against the
  // floor, interleaved (floor, fill, floor, fill, ...), Runs times each; minimum and median of
  // each, with the load average before and after.
  TfrmWork* w = openWindow(s);
  if (!w->connected) {
    std::printf("the window did not connect\n");
    return;
  }
  w->findChild<QsciScintilla*>(QStringLiteral("txtQuery"))->setText(s.select);
  const bool floorRowWise = byKind[0].wall <= byKind[1].wall;
  const QString loadBefore = bench::LoadAverage();
  std::vector<double> floors, fills, floorsCpu, fillsCpu;
  TClock t;
  double rssBefore = 0;
  for (int i = 0; i < Runs; ++i) {
    qint64 blockRows = 0;
    const bench::TTimes a = blockLoop(s, floorRowWise, blockRows);
    floors.push_back(a.wall);
    floorsCpu.push_back(a.cpu);
    rssBefore = rssMB();
    t.Start();
    w->btnRunQueryClick();
    waitUntil([w] { return !w->running; }, 600000);
    const bench::TTimes b = t.Elapsed();
    fills.push_back(b.wall);
    fillsCpu.push_back(b.cpu);
  }
  const double floorMin = minOf(floors), floorMed = medianOf(floors), fillMin = minOf(fills), fillMed = medianOf(fills);
  std::printf("interleaved floor (%s block loop) and grid fill, %d runs each; load average before %s, after %s\n",
              floorRowWise ? "row-wise" : "column-wise", Runs, qPrintable(loadBefore), qPrintable(bench::LoadAverage()));
  std::printf("  floor: min %.0f ms, median %.0f ms [cpu min %.0f, median %.0f]\n", floorMin, floorMed, minOf(floorsCpu),
              medianOf(floorsCpu));
  std::printf("  fill:  min %.0f ms, median %.0f ms [cpu min %.0f, median %.0f]\n", fillMin, fillMed, minOf(fillsCpu),
              medianOf(fillsCpu));
  std::printf("  fill / floor: %.2f x (min), %.2f x (median) (goal <= 1.1); fill / plain loop: %.2f x (min)\n",
              fillMin / floorMin, fillMed / floorMed, fillMin / plain.wall);
  TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
  TGridModel* g = view ? view->Grid() : nullptr;
  const qint64 filled = g ? g->RowCount() - 10 : 0;
  if (filled != expected)
    std::printf("  ROW COUNT DIFFERS: %lld rows in the grid\n", filled);
  if (g)
    std::printf("grid model: %.1f MB held for the cells (goal < 100 MB); the last run grew the process by %.1f MB\n",
                double(g->MemoryUsed()) / (1024.0 * 1024.0), rssMB() - rssBefore);

  // Scrolling to the last row and painting it.
  if (view) {
    w->pgcActiveAnswer->setCurrentIndex(0);
    QElapsedTimer sc;
    sc.start();
    view->scrollToBottom();
    view->viewport()->repaint();
    const double scroll = double(sc.nsecsElapsed()) / 1e6;
    const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 5));
    std::printf("scroll to the last row and paint: %.1f ms (last row shown: %s)\n", scroll,
                qPrintable(view->model()->headerData(last.row(), Qt::Vertical).toString()));
  }

  // Stop while rows arrive: the longest gap between two turns of the message loop during the
  // fill (the longest Stop can wait to be seen), and the time from Stop to the end of the run.
  QElapsedTimer gap;
  double maxGap = 0;
  bool stopped = false;
  QElapsedTimer sinceStop;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!w->running)
      return;
    if (gap.isValid())
      maxGap = std::max(maxGap, double(gap.nsecsElapsed()) / 1e6);
    gap.start();
    TGridModel* gg = ResultGridModel(w);
    if (!stopped && gg && gg->RowCount() - 10 >= expected / 2) {
      stopped = true;
      sinceStop.start();
      w->btnStopQueryClick();
    }
  });
  probe.start();
  t.Start();
  w->btnRunQueryClick();
  waitUntil([w] { return !w->running; }, 600000);
  const double answered = stopped ? double(sinceStop.nsecsElapsed()) / 1e6 : -1;
  probe.stop();
  TGridModel* g2 = ResultGridModel(w);
  std::printf("stop at half the rows: run ended %.1f ms after Stop (goal < 100 ms), %lld rows shown; longest gap "
              "between message turns while rows arrived: %.1f ms\n",
              answered, g2 ? qint64(g2->RowCount() - 10) : 0, maxGap);
  closeWindow(w);
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("KORVEL_WRITABLE_DIR", home.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
  if (argc > 2)
    Runs = std::max(5, QByteArray(argv[2]).toInt());
  Settings().ResultInGrid = true;
  Settings().ResultSetCount = -1;

  // SQLite: a file of its own, read through the driver's stepping mode (rows as they come).
  const QString db = home.path() + QStringLiteral("/bench.db");
  Source lite{QStringLiteral("SQLite, StepAPI=1 (rows as they are stepped)"), QStringLiteral("DRIVER=SQLite3;Database=") + db + QStringLiteral(";StepAPI=1"),
              QStringLiteral("-1"), QStringLiteral("-1"),
              QStringLiteral("select id, name, amount, stamp from bench_grid")};
  {
    TDirectDB d(nullptr, lite.user, lite.password, lite.dsn, true);
    if (!d.IsConnected()) {
      std::printf("no SQLite3 ODBC driver (run with the test environment's ODBC set-up)\n");
      return 1;
    }
    d.ExecSQL(QStringLiteral("create table bench_grid(id integer, name varchar(40), amount numeric(12,2), stamp timestamp)"));
    d.ExecSQL(QStringLiteral("insert into bench_grid with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                             "select x, 'customer name number ' || x, round(x * 1.37, 2), "
                             "datetime('2020-01-01 00:00:00', '+' || x || ' seconds') from c")
                  .arg(rows));
  }
  measure(lite, rows);
  // The same file with the driver's default settings: the whole result is read at execute.
  Source liteDefault = lite;
  liteDefault.label = QStringLiteral("SQLite, the driver's default settings (the result read at execute)");
  liteDefault.dsn = QStringLiteral("DRIVER=SQLite3;Database=") + db;
  measure(liteDefault, rows);

  const QString pgDsn = qEnvironmentVariable("KORVEL_PG_DSN");
  if (!pgDsn.isEmpty()) {
    Source pg{QStringLiteral("PostgreSQL"), pgDsn, qEnvironmentVariable("KORVEL_PG_USER"),
              qEnvironmentVariable("KORVEL_PG_PASSWORD"), QStringLiteral("select id, name, amount, stamp from bench_grid")};
    {
      TDirectDB d(nullptr, pg.user, pg.password, pg.dsn, true);
      d.ExecSQL(QStringLiteral("drop table if exists bench_grid"));
      d.ExecSQL(QStringLiteral("create table bench_grid(id int4, name varchar(40), amount numeric(12,2), stamp timestamp)"));
      d.ExecSQL(QStringLiteral("insert into bench_grid select x, 'customer name number ' || x, round(x * 1.37, 2), "
                               "timestamp '2020-01-01' + x * interval '1 second' from generate_series(1, %1) x")
                    .arg(rows));
    }
    measure(pg, rows);
    TDirectDB d(nullptr, pg.user, pg.password, pg.dsn, true);
    d.ExecSQL(QStringLiteral("drop table if exists bench_grid"));
  } else {
    std::printf("\n(no PostgreSQL: KORVEL_PG_DSN not set)\n");
  }
  return 0;
}
