// Faults injected into the jobs that move rows in bulk, run as a user runs them: the real program,
// unattended, as a child process, moving rows into a database of the MariaDB or PostgreSQL test
// server (the transfer, the script into an output file), or reading them from there into files (the
// text export, HTML publishing, the data comparison), while a second connection (or a proxy between
// the program and the server) makes something fail at a point the seeded generator chose: the
// session killed, the connection cut, rows refused by a trigger, statements refused past the user's
// limit, a row past the server's packet size, prepared statements refused, the server stopped. Test
// data, which no command line runs, runs its engine here, headless, under the same faults.
// Whatever happens, the job ends (well within a bound), never by a crash, with exit status 1 when
// it did not move every row, and what it says it did is what the target holds: the rows it says
// landed are there, the ones it says failed or were not sent are not (but for those it says may be
// there), and every source row is counted once. A job that writes a file and ends well has written
// it whole.
//
// Each round is a test of its own, named by its job, server and fault. The seed comes from
// KORVEL_FAULTS_SEED and the number of rounds from KORVEL_FAULTS_ROUNDS (a fixed seed and one round
// of each kind of case by default); `bash scripts/bench.sh faults --seed N --rounds M` runs more.
// The rounds cycle through the cases; the seed picks their sizes, rows and points of failure.
#include "app/Cmdlineoptions.h"
#include "core/Todbc.h"
#include "export/XferdataFmt.h"
#include "gendata_support.h"
#include "support/FaultProxy.h"
#include "support/JobTemplates.h"
#include "support/ThrowawayServer.h"
#include "support/Statements.h"
#include "support/TestSupport.h"
#include "testdata/GenData.h"
#include "testdata/GenDataThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

// ---- The cases ----------------------------------------------------------------------------------

enum class TJob { Transfer, Script, TextExport, Html, DataDiff, TestData };
enum class TFault { KillSession, TriggerRefusesRows, ProxyCut, QueryLimit, RowPastPacket, PrepareRefused, ServerStopped };

const char* jobName(TJob j) {
  switch (j) {
  case TJob::Transfer: return "Transfer";
  case TJob::Script: return "Script";
  case TJob::TextExport: return "TextExport";
  case TJob::Html: return "Html";
  case TJob::DataDiff: return "DataDiff";
  case TJob::TestData: return "TestData";
  }
  return "?";
}

// The jobs that read the server's rows into a file (the table t there is their source).
bool readsIntoFile(TJob j) { return j == TJob::TextExport || j == TJob::Html || j == TJob::DataDiff; }
const char* faultName(TFault f) {
  switch (f) {
  case TFault::KillSession: return "KillSession";
  case TFault::TriggerRefusesRows: return "TriggerRefusesRows";
  case TFault::ProxyCut: return "ProxyCut";
  case TFault::QueryLimit: return "QueryLimit";
  case TFault::RowPastPacket: return "RowPastPacket";
  case TFault::PrepareRefused: return "PrepareRefused";
  case TFault::ServerStopped: return "ServerStopped";
  }
  return "?";
}

struct TKind {
  TJob job;
  TDriverKind server;
  TFault fault;
};

// Every kind of case; round r runs kind r modulo their number. The limits and the packet size are
// MariaDB's own. A fault that reaches the whole server (the prepared statements refused by a global
// setting, the server stopped) is made on a server of the round's own.
const std::vector<TKind>& kinds() {
  static const std::vector<TKind> all = [] {
    std::vector<TKind> k;
    for (TJob job : {TJob::Transfer, TJob::Script, TJob::TextExport, TJob::Html, TJob::DataDiff, TJob::TestData})
      for (TDriverKind server : {TDriverKind::MariaDB, TDriverKind::PostgreSQL})
        for (TFault fault : {TFault::KillSession, TFault::TriggerRefusesRows, TFault::ProxyCut, TFault::QueryLimit,
                             TFault::RowPastPacket, TFault::PrepareRefused, TFault::ServerStopped}) {
          const bool mariaOnly =
              fault == TFault::QueryLimit || fault == TFault::RowPastPacket || fault == TFault::PrepareRefused;
          if (server != TDriverKind::MariaDB && mariaOnly)
            continue;
          // The script runs its statements directly: nothing is prepared, no long value is sent.
          if (job == TJob::Script && (fault == TFault::RowPastPacket || fault == TFault::PrepareRefused))
            continue;
          // What reads writes no row: no trigger or packet size reaches it, nothing it prepares is
          // refused later. The comparison's template is made by a login of the test's own.
          if (readsIntoFile(job) && (fault == TFault::TriggerRefusesRows || fault == TFault::RowPastPacket ||
                                     fault == TFault::PrepareRefused || (job == TJob::DataDiff && fault == TFault::QueryLimit)))
            continue;
          // Test data sends no value past its column's size.
          if (job == TJob::TestData && fault == TFault::RowPastPacket)
            continue;
          k.push_back({job, server, fault});
        }
    return k;
  }();
  return all;
}

quint64 faultSeed() {
  bool ok = false;
  const quint64 seed = qEnvironmentVariable("KORVEL_FAULTS_SEED").toULongLong(&ok);
  return ok ? seed : 20261215;
}

int faultRounds() {
  bool ok = false;
  const int rounds = qEnvironmentVariable("KORVEL_FAULTS_ROUNDS").toInt(&ok);
  return ok && rounds > 0 ? rounds : int(kinds().size());
}

struct TCase {
  quint64 seed = 0;
  int round = 0;
  TKind kind{};
  int rows = 0;              // source rows, ids 1..rows
  qint64 point = 0;          // KillSession, PrepareRefused, ServerStopped: target rows before the fault
                             // (a job that reads: milliseconds after it started); ProxyCut: bytes
                             // before the cut; QueryLimit: statements the user may run in an hour
  std::set<int> refused;     // TriggerRefusesRows: the ids the trigger refuses
  int longRow = 0;           // RowPastPacket: the id whose value is past the packet size
  bool reset = false;        // ProxyCut: a reset rather than a close

  std::string Name() const {
    return std::to_string(round) + "_" + jobName(kind.job) + "_" + DriverKindName(kind.server) + "_" + faultName(kind.fault);
  }
  std::string Describe() const {
    std::ostringstream s;
    s << "seed " << seed << ", round " << round << " (" << jobName(kind.job) << " into " << DriverKindName(kind.server)
      << ", fault " << faultName(kind.fault) << "), " << rows << " source rows";
    switch (kind.fault) {
    case TFault::KillSession:
      if (readsIntoFile(kind.job))
        s << ", session killed " << point << " ms after the job started";
      else
        s << ", session killed once " << point << " row(s) are in the target";
      break;
    case TFault::ProxyCut: s << ", connection " << (reset ? "reset" : "closed") << " after " << point << " bytes"; break;
    case TFault::QueryLimit: s << ", " << point << " statement(s) an hour"; break;
    case TFault::RowPastPacket: s << ", id " << longRow << " past the packet size"; break;
    case TFault::PrepareRefused: s << ", prepared statements refused once " << point << " row(s) are in the target"; break;
    case TFault::ServerStopped:
      if (readsIntoFile(kind.job))
        s << ", server stopped " << point << " ms after the job started";
      else
        s << ", server stopped once " << point << " row(s) are in the target";
      break;
    case TFault::TriggerRefusesRows: {
      s << ", " << refused.size() << " id(s) refused:";
      int shown = 0;
      for (int id : refused)
        if (++shown <= 10)
          s << ' ' << id;
      if (refused.size() > 10)
        s << " ...";
      break;
    }
    }
    s << " (KORVEL_FAULTS_SEED=" << seed << ")";
    return s.str();
  }
};

TCase makeCase(quint64 seed, int round) {
  TCase c;
  c.seed = seed;
  c.round = round;
  c.kind = kinds()[size_t(round) % kinds().size()];
  std::mt19937_64 gen(seed * 1000003u + quint64(round));
  auto uniform = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(gen); };
  // Scripts run a statement a row: fewer rows keep them short.
  c.rows = int(c.kind.job == TJob::Script ? uniform(50, 600) : uniform(200, 6000));
  switch (c.kind.fault) {
  case TFault::KillSession:
  case TFault::PrepareRefused:
  case TFault::ServerStopped: c.point = readsIntoFile(c.kind.job) ? uniform(0, 1500) : uniform(0, c.rows - 1); break;
  case TFault::ProxyCut:
    // From within the login to well into the rows (some 60 bytes go each way for a row).
    c.point = uniform(200, 4000 + qint64(c.rows) * 60);
    c.reset = uniform(0, 1) == 1;
    break;
  case TFault::QueryLimit: c.point = c.kind.job == TJob::Script ? uniform(1, c.rows) : uniform(1, 40); break;
  case TFault::RowPastPacket: c.longRow = int(uniform(1, c.rows)); break;
  case TFault::TriggerRefusesRows: {
    // Mostly a few; now and then more than the transfer's error limit (100).
    const int count = uniform(0, 4) == 0 ? int(uniform(90, 160)) : int(uniform(1, 5));
    while (int(c.refused.size()) < std::min(count, c.rows))
      c.refused.insert(int(uniform(1, c.rows)));
    break;
  }
  }
  return c;
}

// ---- The program, run as a user runs it ------------------------------------------------------------

struct TRunResult {
  bool hung = false;      // still running at the bound, then killed
  bool crashed = false;   // ended by a signal
  int exitCode = -1;
  qint64 msAfterFault = -1;
  QString out, err;
  QString stacks;         // of a hung job: where its threads were
};

// The threads' stacks of a running process, by the debugger when there is one (for the failure
// message of a hang); "" without it.
QString threadStacks(qint64 pid) {
  QProcess gdb;
  gdb.start(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-nx", "-ex", "thread apply all bt 20"});
  if (!gdb.waitForFinished(60000)) {
    gdb.kill();
    gdb.waitForFinished();
  }
  QStringList frames;
  for (const QString& line : QString::fromLocal8Bit(gdb.readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(u'#'))
      frames << line.left(220);
  return frames.join(u'\n');
}

// How long a job may run on after its fault (or after it starts, when the fault is in place before).
constexpr int BoundMs = 60000;

// Runs korvel with args in folders of its own; inject() is called every few milliseconds while it
// runs and returns true once it has injected its fault.
TRunResult runJob(const QStringList& args, const std::function<bool()>& inject) {
  TRunResult r;
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("KORVEL_WRITABLE_DIR", NewTmpDir("writable"));
  e.insert("XDG_CONFIG_HOME", NewTmpDir("config"));
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.remove(KorvelPasswordVariable);
  p.setProcessEnvironment(e);
  p.setWorkingDirectory(NewTmpDir("cwd"));
  p.start(BuildDir() + "/korvel", args);
  p.waitForStarted();
  QElapsedTimer since;
  since.start();
  bool injected = false;
  while (!p.waitForFinished(5)) {
    if (p.state() == QProcess::NotRunning)
      break;
    if (!injected && inject && inject()) {
      injected = true;
      since.restart();
    }
    if (since.elapsed() > BoundMs) {
      r.hung = true;
      r.stacks = threadStacks(p.processId());
      p.kill();
      p.waitForFinished();
      break;
    }
  }
  r.msAfterFault = injected ? since.elapsed() : -1;
  r.crashed = !r.hung && p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// ---- The target ------------------------------------------------------------------------------------

// A database of its own on the server of the case, with the table t the job fills, and a connection
// of the test's own to it.
struct TTarget {
  TDriverKind server;
  QString dsn, database, user, password, port;
  std::unique_ptr<TDirectDB> admin;

  // On the shared test server of kind, or on a server of the test's own.
  explicit TTarget(TDriverKind kind, TThrowawayServer* own = nullptr) : server(kind) {
    if (own) {
      dsn = own->NewDatabaseDsn(&database);
      user = own->User();
      password = own->Password();
      port = own->Port();
    } else if (kind == TDriverKind::MariaDB) {
      const TMariaInfo m = MariaInfo();
      dsn = NewMariaDatabaseDsn("flt", &database);
      user = m.User;
      password = m.Password;
      port = m.Port;
    } else {
      const TPgInfo pg = PgInfo();
      dsn = NewPgDatabaseDsn("flt", &database);
      user = pg.User;
      password = pg.Password;
      port = pg.Port;
    }
    if (!dsn.isEmpty())
      admin = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
  }
  bool ok() const { return admin && admin->IsConnected(); }
  bool exec(const QString& sql) { return ExecAndClose(*admin, sql); }
  // The rows in t; -1 when they cannot be counted.
  qint64 rows() {
    bool ok = false;
    const qint64 n = FirstValueOf(*admin, "SELECT COUNT(*) FROM t").toLongLong(&ok);
    return ok ? n : -1;
  }
  // Ends every other session on the database: the job's.
  int killOthers() {
    int killed = 0;
    if (server == TDriverKind::PostgreSQL) {
      killed = FirstValueOf(*admin, "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                                    "current_database() AND pid <> pg_backend_pid()")
                   .toInt();
    } else {
      QStringList ids;
      {
        TStatementGuard st(admin.get());
        const QByteArray sql = QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> "
                                              "CONNECTION_ID()")
                                   .arg(database)
                                   .toUtf8();
        if (SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)sql.constData(), SQL_NTS))) {
          char value[32];
          SQLLEN ind = 0;
          while (SQL_SUCCEEDED(SQLFetch(st.handle())))
            if (SQL_SUCCEEDED(SQLGetData(st.handle(), 1, SQL_C_CHAR, value, sizeof value, &ind)) && ind > 0)
              ids << QString::fromLatin1(value);
        }
      }
      for (const QString& id : ids)
        killed += exec("KILL CONNECTION " + id) ? 1 : 0;
    }
    return killed;
  }
};

// A data source for the database of target through a proxy listening on port.
QString proxiedDsn(const TTarget& target, int port) {
  static int counter = 0;
  const QString name = QStringLiteral("KT fault proxy %1").arg(++counter);
  if (target.server == TDriverKind::MariaDB)
    RegisterDsn(name, {"Driver=MariaDB Unicode", "SERVER=127.0.0.1", "PORT=" + QString::number(port),
                       "DATABASE=" + target.database});
  else
    RegisterDsn(name, {"Driver=PostgreSQL Unicode", "Servername=127.0.0.1", "Port=" + QString::number(port),
                       "Database=" + target.database});
  return name;
}

// The MariaDB server's root, over its socket (the test command's server lets the system's root in).
QString mariaRootDsn() {
  static QString dsn;
  const QString socket = qEnvironmentVariable("KORVEL_MARIA_SOCKET");
  if (dsn.isEmpty() && !socket.isEmpty()) {
    dsn = QStringLiteral("KT fault maria root");
    RegisterDsn(dsn, {"Driver=MariaDB Unicode", "SOCKET=" + socket, "UID=root"});
  }
  return dsn;
}

// ---- What the job says it did ------------------------------------------------------------------------

struct TStated {
  bool found = false;
  qint64 landed = 0, failed = 0, standing = 0, inDoubt = 0, notSent = 0;
  std::string Text() const {
    if (!found)
      return "no counts";
    std::ostringstream s;
    s << landed << " landed, " << failed << " failed (" << standing << " of them in the table as changed, " << inDoubt
      << " in doubt), " << notSent << " not sent";
    return s.str();
  }
};

qint64 firstNumber(const QString& text, const QString& pattern, int group = 1) {
  const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
  return m.hasMatch() ? m.captured(group).toLongLong() : -1;
}

// The transfer's summary in its error log: the rows that landed and failed, those of the failed
// that are in the table or may be, and the rows read but not sent and not read at all.
TStated transferSummary(const QString& log, int sourceRows) {
  TStated s;
  QRegularExpressionMatch last;
  auto it = QRegularExpression(R"((\d+) row\(s\) landed, (\d+) failed\.)").globalMatch(log);
  while (it.hasNext())
    last = it.next();
  if (!last.hasMatch())
    return s;
  const QString summary = log.mid(last.capturedStart());
  s.found = true;
  s.landed = last.captured(1).toLongLong();
  s.failed = last.captured(2).toLongLong();
  s.standing = std::max<qint64>(firstNumber(summary, R"((\d+) of the failed row\(s\) are in the table)"), 0);
  s.inDoubt = std::max<qint64>(firstNumber(summary, R"((\d+) of the failed row\(s\) may be in the table)"), 0);
  const qint64 readNotSent = firstNumber(summary, R"((\d+) row\(s\) read up to record (\d+) were not sent)");
  qint64 record = firstNumber(summary, R"(read up to record (\d+) were not sent)");
  if (record < 0)
    record = firstNumber(summary, R"(the rows after record (\d+) were not read)");
  s.notSent = std::max<qint64>(readNotSent, 0) + (record >= 0 ? sourceRows - record : 0);
  return s;
}

// ---- The jobs that read into files ------------------------------------------------------------------

// The note of row id in the source (the comparison's right side changes some of them).
QByteArray sourceNote(int id) { return QByteArray("note ") + QByteArray::number(id) + QByteArray(id % 37, 'n'); }

// Fills t (id, note) with rows 1..rows, many a statement.
bool fillSource(TDirectDB& db, int rows, const std::set<int>& changed = {}) {
  for (int from = 1; from <= rows; from += 500) {
    QStringList values;
    for (int id = from; id < from + 500 && id <= rows; ++id)
      values << QStringLiteral("(%1, '%2')")
                    .arg(id)
                    .arg(QString::fromLatin1(changed.count(id) ? "changed " + QByteArray::number(id) : sourceNote(id)));
    if (!ExecAndClose(db, "INSERT INTO t (id, note) VALUES " + values.join(',')))
      return false;
  }
  return true;
}

// What is wrong with the file a job that ended well wrote from rows 1..rows ("" when nothing):
// the text export's lines, one a row after the names; the HTML pages' rows, all of them; the
// comparison's report, whole and telling each row changed on its right side.
std::string textExportWrong(const QString& file, int rows) {
  const QStringList lines = QString::fromUtf8(ReadTestFile(file)).split(QStringLiteral("\r\n"));
  if (lines.isEmpty() || lines[0] != QStringLiteral("id,note,"))
    return "the file does not begin with the column names";
  for (int id = 1; id <= rows; ++id)
    if (id >= lines.size() || lines[id] != QStringLiteral("%1,%2,").arg(id).arg(QString::fromLatin1(sourceNote(id))))
      return "row " + std::to_string(id) + " is not the file's line " + std::to_string(id + 1);
  if (lines.size() != rows + 2 || !lines.last().isEmpty())
    return "the file holds " + std::to_string(lines.size() - 2) + " lines of rows";
  return "";
}

std::string htmlWrong(const QString& folder, int rows) {
  qint64 shown = 0;
  for (const QString& name : QDir(folder).entryList(QDir::Files))
    shown += QString::fromUtf8(ReadTestFile(folder + u'/' + name)).count(QStringLiteral("<tr><td>"));
  if (!QFile::exists(folder + "/qpLast.htm"))
    return "no last page";
  if (shown != rows)
    return "the pages show " + std::to_string(shown) + " rows";
  const QString last = QString::fromUtf8(ReadTestFile(folder + "/qpLast.htm"));
  if (!last.contains(QStringLiteral("<td>%1</td>").arg(rows)))
    return "the last page does not show the last row";
  return "";
}

std::string reportWrong(const QString& report, const std::set<int>& changed) {
  const QString text = QString::fromUtf8(ReadTestFile(report));
  if (!text.contains(QStringLiteral("</html>")))
    return "the report is not whole";
  for (int id : changed)
    if (!text.contains(QStringLiteral("changed %1").arg(id)))
      return "the report does not tell row " + std::to_string(id) + ", changed";
  return "";
}

// ---- Test data, headless ------------------------------------------------------------------------

struct TGenResult {
  bool hung = false;
  qint64 msAfterFault = -1;
  qint64 shown = 0;     // the last count the run showed
  QStringList said;     // its error texts and the boxes it showed
  QString stacks;
};

// Fills t (id from 1, random notes) with rows rows, outside a transaction, on the engine's worker,
// as the wizard runs it; inject() as runJob calls it.
TGenResult runTestData(TDirectDB& admin, const QString& dsn, const QString& user, const QString& password, int rows,
                       const std::function<bool()>& inject) {
  TGenResult r;
  auto rules = std::make_unique<QList<TTDFieldInfo*>>(RulesOf(admin, "t"));
  if (TTDFieldInfo* id = RuleNamed(*rules, "id")) {
    id->method = MethodFormatted;
    id->isKey = true;
    id->startValue = "1";
    id->increment = "1";
  }
  auto options = std::make_unique<TDGOptions>();
  options->table = "t";
  options->records = QString::number(rows);
  options->useTransaction = false;
  auto window = std::make_unique<TJobWindow>();
  auto engine = std::make_unique<TGenData>(window.get(), rules.get(), options.get(), dsn, user, password);
  Prompts().Clear();
  QPointer<TGenDataThread> thread = new TGenDataThread(engine.get());
  QElapsedTimer since;
  since.start();
  bool injected = false;
  while (!window->Finished() || thread) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!injected && inject && inject()) {
      injected = true;
      since.restart();
    }
    if (since.elapsed() > BoundMs) {
      r.hung = true;
      r.stacks = threadStacks(QCoreApplication::applicationPid());
      // The run goes on with what it borrowed: left to it.
      Q_UNUSED(rules.release());
      Q_UNUSED(options.release());
      Q_UNUSED(window.release());
      Q_UNUSED(engine.release());
      return r;
    }
    QThread::msleep(2);
  }
  r.msAfterFault = injected ? since.elapsed() : -1;
  const QList<qintptr> progress = window->Progress();
  r.shown = progress.isEmpty() ? 0 : progress.last();
  r.said = window->Texts(5) + Prompts().AskedTexts();
  engine.reset();
  qDeleteAll(*rules);
  return r;
}

// ---- The round ------------------------------------------------------------------------------------

class FaultRound : public ::testing::TestWithParam<int> {};

TEST_P(FaultRound, EndsAloudWithCountsThatMatchTheTarget) {
  const TCase c = makeCase(faultSeed(), GetParam());
  KORVEL_REQUIRE_DRIVER(c.kind.server);
  SCOPED_TRACE(c.Describe());
  const std::string what = c.Describe();

  std::unique_ptr<TThrowawayServer> own;
  if (c.kind.fault == TFault::PrepareRefused || c.kind.fault == TFault::ServerStopped) {
    own = std::make_unique<TThrowawayServer>(c.kind.server);
    ASSERT_TRUE(own->Ok()) << what << ": a server of the test's own did not start: " << own->Error().toStdString();
  }
  // psqlODBC (13.02 here) ends the program by a segmentation fault in SQLFetch when a connection
  // is cut while the rows of a query are read a block at a time (its declare/fetch, as the bulk
  // readers read from PostgreSQL); a session killed by the server is told and ends the job aloud.
  if (readsIntoFile(c.kind.job) && c.kind.server == TDriverKind::PostgreSQL && c.kind.fault == TFault::ProxyCut)
    GTEST_SKIP() << what << ": psqlODBC crashes on a connection cut while a declare/fetch cursor is read (not mended)";
  TTarget target(c.kind.server, own.get());
  ASSERT_TRUE(target.ok()) << what;
  const bool maria = c.kind.server == TDriverKind::MariaDB;
  const bool longValue = c.kind.fault == TFault::RowPastPacket;
  ASSERT_TRUE(target.exec(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, note %1)")
                              .arg(QLatin1String(longValue ? "longtext" : "varchar(200)"))))
      << what;

  // The rows: short notes, and for the packet case one value past the server's packet size.
  qint64 packet = 0;
  if (longValue) {
    packet = FirstValueOf(*target.admin, "SELECT @@global.max_allowed_packet").toLongLong();
    ASSERT_GT(packet, 0) << what;
  }
  auto note = [&](int id) -> QByteArray {
    if (id == c.longRow)
      return QByteArray(packet + 1024, 'x');
    return sourceNote(id);
  };
  const bool reads = readsIntoFile(c.kind.job);
  if (reads) {
    ASSERT_TRUE(fillSource(*target.admin, c.rows)) << what;
  }

  if (c.kind.fault == TFault::TriggerRefusesRows) {
    ASSERT_TRUE(target.exec("CREATE TABLE refuse (id integer PRIMARY KEY)")) << what;
    QStringList values;
    for (int id : c.refused)
      values << "(" + QString::number(id) + ")";
    ASSERT_TRUE(target.exec("INSERT INTO refuse (id) VALUES " + values.join(','))) << what;
    if (maria) {
      ASSERT_TRUE(target.exec("CREATE TRIGGER t_refuse BEFORE INSERT ON t FOR EACH ROW BEGIN IF EXISTS (SELECT 1 FROM "
                              "refuse WHERE id = NEW.id) THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused "
                              "by the test'; END IF; END"))
          << what;
    } else {
      ASSERT_TRUE(target.exec("CREATE FUNCTION t_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF EXISTS "
                              "(SELECT 1 FROM refuse WHERE id = NEW.id) THEN RAISE EXCEPTION 'refused by the test'; "
                              "END IF; RETURN NEW; END $$"))
          << what;
      ASSERT_TRUE(target.exec("CREATE TRIGGER t_refuse BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION t_refuse()"))
          << what;
    }
  }

  // The login the job uses: the test user, or one of its own with a statement limit.
  QString jobUser = target.user, jobPassword = target.password;
  std::unique_ptr<TDirectDB> root;
  if (c.kind.fault == TFault::QueryLimit) {
    if (mariaRootDsn().isEmpty())
      GTEST_SKIP() << "the MariaDB server's socket is not known (KORVEL_MARIA_SOCKET)";
    root = std::make_unique<TDirectDB>(nullptr, "root", "", mariaRootDsn(), true);
    if (!root->IsConnected())
      GTEST_SKIP() << "the MariaDB server's root cannot log in over its socket";
    jobUser = QStringLiteral("kflt_%1_%2").arg(QCoreApplication::applicationPid()).arg(c.round);
    jobPassword = QStringLiteral("limited_pw");
    ExecAndClose(*root, QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(jobUser));
    ASSERT_TRUE(ExecAndClose(*root, QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2' WITH "
                                                   "MAX_QUERIES_PER_HOUR %3")
                                        .arg(jobUser, jobPassword)
                                        .arg(c.point)))
        << what;
    ASSERT_TRUE(ExecAndClose(*root, QStringLiteral("GRANT ALL ON %1.* TO '%2'@'127.0.0.1'").arg(target.database, jobUser)))
        << what;
  }
  struct TDropUser {
    TDirectDB* root;
    QString user;
    ~TDropUser() {
      if (root)
        ExecAndClose(*root, QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(user));
    }
  } dropUser{root.get(), jobUser};

  // The connection the job makes: straight to the server, or through the proxy that cuts it.
  std::unique_ptr<TFaultProxy> proxy;
  QString jobDsn = target.dsn;
  if (c.kind.fault == TFault::ProxyCut) {
    // The comparison's template is made through it (the job's side A is its data source): it cuts
    // only from the job on.
    proxy = std::make_unique<TFaultProxy>(target.port.toInt(), c.kind.job == TJob::DataDiff ? -1 : c.point,
                                          c.reset ? TFaultProxy::TCut::Reset : TFaultProxy::TCut::Close);
    ASSERT_GT(proxy->Port(), 0) << what;
    jobDsn = proxiedDsn(target, proxy->Port());
  }

  // The session is killed once the target holds the case's number of rows (at once for none).
  std::function<bool()> inject;
  QElapsedTimer started; // a job that reads: from its first look at the fault
  auto afterPoint = [&] {
    if (!started.isValid())
      started.start();
    return started.elapsed() >= c.point;
  };
  if (c.kind.fault == TFault::KillSession && reads)
    inject = [&] { return afterPoint() && target.killOthers() > 0; };
  else if (c.kind.fault == TFault::KillSession)
    inject = [&] {
      const qint64 now = c.point > 0 ? target.rows() : 0;
      return now >= c.point && target.killOthers() > 0;
    };
  else if (c.kind.fault == TFault::ProxyCut)
    inject = [&] { return proxy->HasCut(); };
  else if (c.kind.fault == TFault::PrepareRefused)
    inject = [&] { return target.rows() >= c.point && target.exec("SET GLOBAL max_prepared_stmt_count = 0"); };
  // The rows the target held as the server stopped: they were there before the job could learn of
  // the stop (the server is not started again to count them: what a stopped server kept is its own).
  qint64 beforeStop = -1;
  if (c.kind.fault == TFault::ServerStopped && reads)
    inject = [&] {
      if (!afterPoint() || !own->Kill())
        return false;
      beforeStop = c.rows; // the source, as it was filled
      return true;
    };
  else if (c.kind.fault == TFault::ServerStopped)
    inject = [&] {
      const qint64 now = target.rows();
      if (now < c.point || !own->Kill())
        return false;
      beforeStop = now;
      return true;
    };

  const QString dir = NewTmpDir("job");
  TRunResult run;
  std::function<std::string()> fileWrong; // a job that reads: what is wrong with its file
  QString log; // the transfer's error log
  qint64 scriptLanded = -1;
  if (c.kind.job == TJob::Transfer) {
    QString sourceDsn;
    {
      sourceDsn = NewSqliteDsn(nullptr, "src");
      TDirectDB src(nullptr, "anyone", "", sourceDsn, true);
      ASSERT_TRUE(src.IsConnected()) << what;
      ASSERT_TRUE(ExecAndClose(src, QStringLiteral("CREATE TABLE src (id integer, note %1)").arg(QLatin1String(longValue ? "text" : "varchar(200)"))));
      ASSERT_TRUE(ExecAndClose(src, "BEGIN"));
      for (int id = 1; id <= c.rows; ++id) {
        TStatementGuard st(&src);
        const QByteArray sql = "INSERT INTO src VALUES (" + QByteArray::number(id) + ", ?)";
        ASSERT_TRUE(SQL_SUCCEEDED(st.ExecWithText(sql.constData(), note(id)))) << what;
      }
      ASSERT_TRUE(ExecAndClose(src, "COMMIT"));
    }
    TExpFmt ket(dir + "/t.ket", TExpFmt::KindTable);
    ket.SetTableTransfer("anyone", "", sourceDsn, jobUser, jobPassword, jobDsn, "t", "", "SELECT id, note FROM src ORDER BY id",
                         "INSERT INTO t (id, note) VALUES (?, ?)");
    ket.SetTargetFields({{"id", 1}, {"note", 1}});
    ASSERT_TRUE(ket.WriteToFile()) << what;
    run = runJob({"-x" + dir + "/t.ket", "-a"}, inject);
    QFile f(dir + "/t.err");
    if (f.open(QIODevice::ReadOnly))
      log = QString::fromUtf8(f.readAll());
  } else if (c.kind.job == TJob::TextExport) {
    TExpFmt ket(dir + "/x.ket", TExpFmt::KindText);
    ket.SetTextExport(jobUser, jobPassword, jobDsn, dir + "/out.txt", ",", false, true, "SELECT id, note FROM t ORDER BY id", 1);
    ASSERT_TRUE(ket.WriteToFile()) << what;
    run = runJob({"-x" + dir + "/x.ket", "-a"}, inject);
    fileWrong = [&] { return textExportWrong(dir + "/out.txt", c.rows); };
  } else if (c.kind.job == TJob::Html) {
    const QString het = HtmlJobTemplate(jobDsn, jobUser, jobPassword, "SELECT id, note FROM t ORDER BY id", 500, dir);
    run = runJob({"-h" + het, "-a"}, inject);
    fileWrong = [&] { return htmlWrong(dir, c.rows); };
  } else if (c.kind.job == TJob::DataDiff) {
    // The right side: the same rows in SQLite, a few of them changed.
    std::set<int> changed;
    std::mt19937_64 gen(c.seed + quint64(c.round));
    while (changed.size() < 3)
      changed.insert(int(std::uniform_int_distribution<int>(1, c.rows)(gen)));
    const QString right = NewSqliteDsn(nullptr, "right");
    {
      TDirectDB b(nullptr, "", "", right, true, TDirectDB::TNoLoginDialog{});
      ASSERT_TRUE(b.IsConnected()) << what;
      ASSERT_TRUE(ExecAndClose(b, "CREATE TABLE t (id integer PRIMARY KEY, note varchar(200))")) << what;
      ASSERT_TRUE(fillSource(b, c.rows, changed)) << what;
    }
    const QString ddt = DataDiffJobTemplate({jobDsn, jobUser, jobPassword}, {right, "", ""}, dir + "/report.htm");
    if (proxy)
      proxy->CutAfterMore(c.point);
    run = runJob({"-l" + ddt, "-a"}, inject);
    fileWrong = [&, changed] { return reportWrong(dir + "/report.htm", changed); };
  } else if (c.kind.job == TJob::TestData) {
    const TGenResult gen = runTestData(*target.admin, jobDsn, jobUser, jobPassword, c.rows, inject);
    if (c.kind.fault == TFault::PrepareRefused) {
      EXPECT_TRUE(target.exec("SET GLOBAL max_prepared_stmt_count = DEFAULT")) << what;
    }
    const bool stopped = c.kind.fault == TFault::ServerStopped && beforeStop >= 0;
    const qint64 actual = stopped ? beforeStop : target.rows();
    const std::string told = "it said: " + gen.said.join(" | ").toStdString();
    std::cout << "[ fault    ] " << c.Name() << ": " << (gen.msAfterFault >= 0 || !gen.said.isEmpty() ? "reached" : "did not reach")
              << " the run, " << gen.shown << " rows shown, " << actual << " of " << c.rows << " rows in the target\n";
    ASSERT_FALSE(gen.hung) << what << ": the run was still going " << BoundMs / 1000
                           << " s after its fault (a hang); its threads then:\n" << gen.stacks.toStdString();
    ASSERT_GE(actual, 0) << what << ": the target's rows cannot be counted";
    // The count shown is of rows in the table; past it, only the rows of the block the fault met
    // (landed before a refused row, or in doubt) and those of the step not yet whole.
    if (!stopped) {
      EXPECT_GE(actual, gen.shown) << what << ": " << told;
      EXPECT_LE(actual, gen.shown + 600) << what << ": " << told;
      if (actual != c.rows) {
        EXPECT_FALSE(gen.said.isEmpty()) << what << ": the run ended with " << actual << " of " << c.rows
                                         << " rows in the table and said nothing";
      }
    }
    if (gen.said.isEmpty()) {
      EXPECT_EQ(gen.shown, c.rows) << what << ": a run that said nothing showed all its rows";
    }
    return;
  } else {
    QByteArray script;
    for (int id = 1; id <= c.rows; ++id)
      script += "INSERT INTO t (id, note) VALUES (" + QByteArray::number(id) + ", '" + note(id) + "')\nGO\n";
    ASSERT_TRUE(WriteTestFile(dir + "/s.sql", script)) << what;
    run = runJob({"-d" + jobDsn, "-u" + jobUser, "-p" + jobPassword, "-q" + dir + "/s.sql", "-o" + dir + "/out.txt", "-a"},
                 inject);
    scriptLanded = QString::fromUtf8(ReadTestFile(dir + "/out.txt")).count(QStringLiteral("1 Row(s) affected"));
  }

  // The server's statements are let in again to count the rows.
  if (c.kind.fault == TFault::PrepareRefused) {
    EXPECT_TRUE(target.exec("SET GLOBAL max_prepared_stmt_count = DEFAULT")) << what;
  }
  // With the server stopped only the rows it held before are known: those the job may not count
  // as failed or not sent. Otherwise the target's rows are counted after the job.
  const bool stopped = c.kind.fault == TFault::ServerStopped && beforeStop >= 0;
  const qint64 actual = stopped ? beforeStop : target.rows();
  // What the round came to, for a reader of a long run: whether the fault reached the job.
  const bool reached = c.kind.fault == TFault::ProxyCut ? proxy->HasCut()
                       : c.kind.fault == TFault::KillSession || c.kind.fault == TFault::PrepareRefused ||
                               c.kind.fault == TFault::ServerStopped
                           ? run.msAfterFault >= 0
                           : run.exitCode != 0;
  std::cout << "[ fault    ] " << c.Name() << ": " << (reached ? "reached the job" : "did not reach the job")
            << ", exit status " << run.exitCode << ", " << actual << " of " << c.rows << " rows in the target\n";
  const std::string told = "exit status " + std::to_string(run.exitCode) + ", standard error:\n" + run.err.toStdString() +
                           (log.isEmpty() ? std::string() : "error log (last 2000 characters):\n" + log.right(2000).toStdString());
  ASSERT_FALSE(run.hung) << what << ": the job was still running " << BoundMs / 1000
                         << " s after its fault and was killed (a hang); " << told << "\nits threads then:\n"
                         << run.stacks.toStdString();
  ASSERT_FALSE(run.crashed) << what << ": the job crashed; " << told;
  ASSERT_GE(actual, 0) << what << ": the target's rows cannot be counted";
  ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << what << ": " << told;
  // A job that reads into a file: ended well, it wrote the file whole; else it says why.
  if (reads) {
    if (run.exitCode == 0) {
      EXPECT_EQ(fileWrong(), "") << what << ": the job ended well; " << told;
    } else {
      // (The driver's own notices may come before it.)
      EXPECT_TRUE(run.err.contains(QRegularExpression("(^|\n)korvel: "))) << what << ": " << told;
    }
    return;
  }
  // A job that did not move every row says so by its exit status. One the fault reached only after
  // its last row (the session killed as it logged out, say) has moved them all and may end well.
  if (actual != c.rows && !stopped) {
    EXPECT_EQ(run.exitCode, 1) << what << ": the target holds " << actual << " of " << c.rows << " rows; " << told;
  }
  if (run.exitCode == 0) {
    if (!stopped) {
      EXPECT_EQ(actual, c.rows) << what << ": " << told;
    }
    return;
  }

  if (c.kind.job == TJob::Transfer) {
    const TStated stated = transferSummary(log, c.rows);
    if (!stated.found) {
      // Ended before any row was read (the login or the statement refused): nothing may be there.
      EXPECT_EQ(actual, 0) << what << ": the job states no counts, the target holds " << actual << " rows; " << told;
      return;
    }
    const std::string counts = ": stated " + stated.Text() + "; the target holds " + std::to_string(actual) + " of " +
                               std::to_string(c.rows) + " source rows; ";
    EXPECT_EQ(stated.landed + stated.failed + stated.notSent, c.rows)
        << what << counts << "every source row is to be counted once; " << told;
    if (!stopped) {
      EXPECT_GE(actual, stated.landed + stated.standing) << what << counts << told;
    }
    EXPECT_LE(actual, stated.landed + stated.standing + stated.inDoubt) << what << counts << told;
    // The line on standard error tells the same counts as the log.
    const QRegularExpressionMatch line =
        QRegularExpression(R"((\d+) of (\d+) row\(s\) failed, (\d+) landed)").match(run.err);
    if (line.hasMatch()) {
      EXPECT_EQ(line.captured(1).toLongLong(), stated.failed) << what << counts << told;
      EXPECT_EQ(line.captured(3).toLongLong(), stated.landed) << what << counts << told;
    }
  } else {
    // A statement the output tells as done is there; a session lost as a statement ran leaves that
    // one statement in doubt.
    const bool lost =
        c.kind.fault == TFault::KillSession || c.kind.fault == TFault::ProxyCut || c.kind.fault == TFault::ServerStopped;
    if (!stopped) {
      EXPECT_GE(actual, scriptLanded) << what << ": the output tells " << scriptLanded << " rows inserted, the target holds "
                                      << actual << "; " << told;
    }
    EXPECT_LE(actual, scriptLanded + (lost ? 1 : 0))
        << what << ": the output tells " << scriptLanded << " rows inserted, the target holds " << actual << "; " << told;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeded, FaultRound, ::testing::Range(0, faultRounds()),
                         [](const ::testing::TestParamInfo<int>& info) { return makeCase(faultSeed(), info.param).Name(); });

} // namespace
