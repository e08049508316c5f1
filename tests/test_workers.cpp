// Workers and the main thread: a worker never waits for the main thread, and the main thread waits
// for a worker only while serving its events. The jobs that once hung for ever when a worker's
// statement failed (a transfer into MariaDB whose block cannot be prepared, the query window on
// MariaDB after a failed statement) end under a watchdog, and a transfer whose target statement
// cannot be prepared ends without touching a connection it has let go.
#include "app/Work.h"
#include "core/SerialWorker.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"
#include "support/Watchdog.h"
#include "test_work_shared.h"

#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {

// A window on the main thread that keeps every message it is told, and where it was told.
class TListener : public QObject, public TMessageTarget {
public:
  QList<TMessage> Got;
  QList<bool> OnOwnThread;
  std::function<void(const TMessage&)> OnMessage;
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
  qintptr WndProc(TMessage& m, bool& handled) override {
    handled = true;
    Got << m;
    OnOwnThread << (QThread::currentThread() == thread());
    if (OnMessage)
      OnMessage(m);
    return 0;
  }
  QStringList Texts(unsigned msg) const {
    QStringList out;
    for (const TMessage& m : Got)
      if (m.Msg == msg)
        out << m.Text;
    return out;
  }
};

bool exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  EXPECT_TRUE(ok) << sql.toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
  return ok;
}

QString value(TDirectDB& db, const QString& sql) {
  QString out;
  if (db.ExecSQL(sql) && db.Fetch())
    out = db.GetData(1, 100, QStringLiteral("NULL"));
  db.CloseCursor();
  return out;
}

// A table transfer template from a SQLite table to a MariaDB table, columns id and v.
TExpFmt transferTemplate(const QString& sourceDsn, const QString& sql, const TMariaInfo& maria, const QString& target) {
  TExpFmt fmt(NewTmpDir(QStringLiteral("xfer")) + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(QStringLiteral("anyone"), QString(), sourceDsn, maria.User, maria.Password, maria.Dsn, target,
                       QString(), sql, QStringLiteral("INSERT INTO %1 (id,v) VALUES (?,?)").arg(target));
  fmt.SetTargetFields({{QStringLiteral("id"), 1}, {QStringLiteral("v"), 1}});
  EXPECT_TRUE(fmt.WriteToFile());
  return fmt;
}

// A SQLite source of rows 1..count, (id integer primary key, v) with v of the type given.
QString sqliteSource(int count, const QString& vType) {
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, QStringLiteral("anyone"), QString(), dsn, true);
  EXPECT_TRUE(db.IsConnected());
  exec(db, QStringLiteral("CREATE TABLE src (id integer primary key, v %1)").arg(vType));
  exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO src SELECT i, 'value ' || i FROM n")
               .arg(count));
  return dsn;
}

QString errorLog(const TExpFmt& fmt) {
  QString name = fmt.GetFileName();
  name.replace(QStringLiteral(".ket"), QStringLiteral(".err"));
  return QString::fromUtf8(ReadTestFile(name));
}

} // namespace

// ---- The main thread's wait for a worker ------------------------------------------------------------

TEST(Workers, TheMainThreadServesItsEventsWhileItWaitsForAJob) {
  // The job posts to a window on the main thread and goes on only once the window has heard it:
  // the main thread, waiting for the job, must deliver the message meanwhile.
  TListener window;
  std::atomic<bool> heard{false};
  window.OnMessage = [&](const TMessage&) { heard = true; };
  bool heardInTime = false;
  {
    TSerialWorker worker;
    worker.Post([&] {
      PostMessage(&window, WM_JOB_STATUS, 1, 0, QStringLiteral("half way"));
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (!heard && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
      heardInTime = heard;
    });
    worker.WaitOldest();
    worker.Post([] {});
    worker.WaitAll();
  }
  EXPECT_TRUE(heardInTime) << "the message of the job was not delivered while the main thread waited for it";
  EXPECT_EQ(window.Texts(WM_JOB_STATUS), QStringList{QStringLiteral("half way")});
}

TEST(Workers, AJobRunForTheGiverRunsOnTheWorkersThreadAndARetiredWorkerIsNotWaitedFor) {
  // Run runs its job on the worker's thread (at once when given there); Retire returns while a job
  // is still running, and the jobs given still run, on the same thread, in order.
  const TWatchdog watchdog("a job run for its giver and a retired worker", 60s);
  auto worker = std::make_unique<TSerialWorker>();
  TSerialWorker* w = worker.get();
  std::thread::id ranOn;
  bool nested = false;
  worker->Run([&] {
    ranOn = std::this_thread::get_id();
    w->Run([&] { nested = std::this_thread::get_id() == ranOn; });
  });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(nested) << "a job run from the worker's own thread did not run there at once";
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> last;
  std::future<std::thread::id> lastRan = last.get_future();
  worker->Post([released] { released.wait(); });
  worker->Post([&last] { last.set_value(std::this_thread::get_id()); });
  TSerialWorker::Retire(std::move(worker)); // returns while the first job waits for the release
  release.set_value();
  ASSERT_EQ(lastRan.wait_for(20s), std::future_status::ready) << "the retired worker did not run its last job";
  EXPECT_EQ(lastRan.get(), ranOn);
}

// ---- Diagnostics read on a worker -------------------------------------------------------------------

TEST(Workers, DiagnosticsReadOnAWorkerReachTheOwnerAsPostedCopies) {
  // Two failing statements on a worker, while the main thread waits for the worker without
  // serving events: the worker is not held, and the owner then hears of each failure with the
  // records read for it, not those the connection holds by then.
  TListener owner;
  TDirectDB db(&owner, QStringLiteral("anyone"), QString(), NewSqliteDsn(), true);
  ASSERT_TRUE(db.IsConnected());
  std::promise<void> finished;
  std::future<void> ended = finished.get_future();
  std::thread worker([&] {
    db.ExecSQL(QStringLiteral("SELECT * FROM first_missing"));
    db.CloseCursor();
    db.ExecSQL(QStringLiteral("SELECT * FROM second_missing"));
    db.CloseCursor();
    finished.set_value();
  });
  const bool notHeld = ended.wait_for(10s) == std::future_status::ready;
  WaitFor([&] { return owner.Got.size() >= 2; }); // lets a held worker go before it is joined
  worker.join();
  EXPECT_TRUE(notHeld) << "the worker waited for the main thread";
  QList<TMessage> errors;
  for (const TMessage& m : owner.Got)
    if (m.Msg == WM_DB_ERRORS)
      errors << m;
  ASSERT_EQ(errors.size(), 2);
  for (bool own : owner.OnOwnThread)
    EXPECT_TRUE(own);
  const QList<TDBErrorRecord> first = DiagnosticRecords(errors[0]), second = DiagnosticRecords(errors[1]);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_TRUE(first[0].message.contains(QStringLiteral("first_missing"))) << first[0].message.toStdString();
  EXPECT_TRUE(second[0].message.contains(QStringLiteral("second_missing"))) << second[0].message.toStdString();
}

// ---- Transfers into MariaDB -------------------------------------------------------------------------

TEST(Workers, ATransferWhoseNextBlockCannotBePreparedEndsAloud) {
  // 600 rows in blocks of 500: when the first block has landed the target table is renamed, so
  // that the worker cannot prepare the statement of the last 100 rows. The run (with a progress
  // window, as the "-x" job has one) ends, failed, with its log written, and the first block
  // stays in the renamed table.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  TDirectDB admin(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(admin.IsConnected());
  const QString target = QStringLiteral("kw_prep_%1").arg(QCoreApplication::applicationPid());
  const QString moved = target + QStringLiteral("_moved");
  exec(admin, QStringLiteral("DROP TABLE IF EXISTS %1, %2").arg(target, moved));
  ASSERT_TRUE(exec(admin, QStringLiteral("CREATE TABLE %1 (id int primary key, v varchar(20)) ENGINE=InnoDB").arg(target)));
  const TExpFmt fmt = transferTemplate(sqliteSource(600, QStringLiteral("varchar(20)")),
                                       QStringLiteral("SELECT id, v FROM src ORDER BY id"), maria, target);
  TListener window;
  bool renamed = false;
  window.OnMessage = [&](const TMessage& m) {
    if (renamed || m.Msg != WM_JOB_STATUS || m.Text != QStringLiteral("Records exported so far: 500"))
      return;
    renamed = true;
    // The first block is on its way: it lands before the table goes.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (value(admin, QStringLiteral("SELECT count(*) FROM %1").arg(target)) != QStringLiteral("500") &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    exec(admin, QStringLiteral("RENAME TABLE %1 TO %2").arg(target, moved));
  };
  QString failure;
  bool ok = true;
  {
    const TWatchdog watchdog("a transfer whose block cannot be prepared", 60s);
    ok = RunExportTemplate(fmt.GetFileName(), &window, failure);
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(renamed);
  EXPECT_EQ(value(admin, QStringLiteral("SELECT count(*) FROM %1").arg(moved)), QStringLiteral("500"));
  const QString log = errorLog(fmt);
  EXPECT_TRUE(log.endsWith(QStringLiteral("; Transfer failed.\r\n"))) << log.right(2000).toStdString();
  EXPECT_FALSE(failure.isEmpty());
  // What the worker's connection said reached the window, posted, on its own thread.
  WaitFor([&] { return window.Texts(WM_DB_ERRORS).size() > 0; }, 2000);
  bool toldWhy = false;
  for (const TMessage& m : window.Got)
    for (const TDBErrorRecord& r : DiagnosticRecords(m))
      toldWhy = toldWhy || r.message.contains(target);
  EXPECT_TRUE(toldWhy) << "no WM_DB_ERRORS named the missing table";
  for (bool own : window.OnOwnThread)
    EXPECT_TRUE(own);
  exec(admin, QStringLiteral("DROP TABLE IF EXISTS %1, %2").arg(target, moved));
}

TEST(Workers, ATransferWhoseTargetStatementCannotBePreparedLetsItsConnectionsGoLast) {
  // The target is a view no row can go into: its statement fails as it is prepared, after the
  // source's rows (with a text column, read apart) have been set up. The run fails aloud and
  // frees what it set up on both connections before the connections themselves.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  TDirectDB admin(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(admin.IsConnected());
  const QString base = QStringLiteral("kw_base_%1").arg(QCoreApplication::applicationPid());
  const QString view = QStringLiteral("kw_view_%1").arg(QCoreApplication::applicationPid());
  exec(admin, QStringLiteral("DROP VIEW IF EXISTS %1").arg(view));
  exec(admin, QStringLiteral("DROP TABLE IF EXISTS %1").arg(base));
  ASSERT_TRUE(exec(admin, QStringLiteral("CREATE TABLE %1 (id int primary key, v text)").arg(base)));
  ASSERT_TRUE(exec(admin, QStringLiteral("CREATE VIEW %1 AS SELECT DISTINCT id, v FROM %2").arg(view, base)));
  const TExpFmt fmt = transferTemplate(sqliteSource(20, QStringLiteral("text")),
                                       QStringLiteral("SELECT id, v FROM src ORDER BY id"), maria, view);
  TListener window;
  QString failure;
  bool ok = true;
  {
    const TWatchdog watchdog("a transfer whose target statement cannot be prepared", 60s);
    ok = RunExportTemplate(fmt.GetFileName(), &window, failure);
  }
  EXPECT_FALSE(ok);
  const QString log = errorLog(fmt);
  EXPECT_TRUE(log.contains(QStringLiteral("Could not prepare the target SQL statement. "))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("; Could not bind source columns with target columns.\r\n"))) << log.toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("; Transfer failed.\r\n"))) << log.toStdString();
  EXPECT_EQ(value(admin, QStringLiteral("SELECT count(*) FROM %1").arg(base)), QStringLiteral("0"));
  exec(admin, QStringLiteral("DROP VIEW IF EXISTS %1").arg(view));
  exec(admin, QStringLiteral("DROP TABLE IF EXISTS %1").arg(base));
}

// ---- The query window on MariaDB --------------------------------------------------------------------

TEST(Workers, TheQueryWindowOnMariaDBIsIdleAgainAfterAFailedStatement) {
  // Two statements sent as one (the terminator is "GO"): the server refuses them with a syntax
  // error. The error shows in the messages and the window is ready for the next run.
  KORVEL_REQUIRE_MARIA();
  Prompts().Clear();
  ResetWorkSettings();
  const TMariaInfo maria = MariaInfo();
  QPointer<TfrmWork> w = OpenWorkWindow(maria.Dsn, maria.User, maria.Password);
  ASSERT_TRUE(w->connected);
  {
    const TWatchdog watchdog("the query window's run of a failed statement on MariaDB", 60s);
    EXPECT_TRUE(RunScript(w, QStringLiteral("select 1 as a; select 2 as b;"), 30000));
    EXPECT_FALSE(w->running);
    EXPECT_TRUE(Ctl<QToolButton>(w, "btnRunQuery")->isEnabled());
    EXPECT_FALSE(Ctl<QToolButton>(w, "btnStopQuery")->isEnabled());
    const QStringList lines = MessageLines(w);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Error: ")); }))
        << lines.join(u'|').toStdString();
    CloseTestWindow(w);
  }
}

TEST(Workers, TheQueryWindowRunsAgainAndClosesAfterABatchOfTwoStatements) {
  // One text of two statements: on MariaDB it fails (the server takes one statement at a time),
  // and MariaDB Connector/ODBC 3.1.15 then keeps its connection's lock with the thread that ran it;
  // no ODBC call gives it back. Every later use of the connection (the next run, the close) goes
  // through that same thread, the window's connection thread. On every driver the next run shows
  // its rows and the close ends the window's session on the server.
  struct TSession {
    TDriverKind kind;
    const char* id;   // the window's session, as a column of the next run
    const char* open; // whether it is still open, asked on a connection of the test's own
  };
  const TSession sessions[] = {
      {TDriverKind::SQLite, "3", nullptr},
      {TDriverKind::PostgreSQL, "pg_backend_pid()", "SELECT count(*) FROM pg_stat_activity WHERE pid = %1"},
      {TDriverKind::MariaDB, "connection_id()", "SELECT count(*) FROM information_schema.processlist WHERE id = %1"},
  };
  for (const TDriverSide& side : DriverSides()) {
    SCOPED_TRACE(side.name.toStdString());
    const TSession& c = *std::find_if(std::begin(sessions), std::end(sessions), [&](const TSession& t) { return side.is(t.kind); });
    Prompts().Clear();
    ResetWorkSettings();
    TDirectDB admin(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(admin.IsConnected());
    QPointer<TfrmWork> w = OpenWorkWindow(side.dsn, side.user, side.password);
    ASSERT_TRUE(w->connected);
    const TWatchdog watchdog("a run and the close of the query window after a batch of two statements", 60s);
    EXPECT_TRUE(RunScript(w, QStringLiteral("select 1 as a; select 2 as b;"), 30000));
    ASSERT_TRUE(RunScript(w, QStringLiteral("select 3 as c, %1 as id").arg(QLatin1String(c.id)), 30000));
    TGridModel* rows = ResultGridModel(w, 1);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Cell(1, 1), QStringLiteral("3"));
    const QString session = rows->Cell(2, 1);
    ASSERT_FALSE(session.isEmpty());
    CloseTestWindow(w);
    if (!c.open)
      continue;
    const QString open = QString::fromLatin1(c.open).arg(session);
    EXPECT_TRUE(WaitFor([&] { return value(admin, open) == QStringLiteral("0"); }, 20000))
        << "the window's session " << session.toStdString() << " is still open after the window closed";
  }
}
