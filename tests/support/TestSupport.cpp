/*
 * Shared support for every test program: a scripted prompter that records each dialog request and
 * answers from queued answers, and a per-program scratch tree with its own config and ODBC files,
 * set up before any ODBC call. Helpers make numbered scratch directories and SQLite, PostgreSQL
 * and MariaDB databases, and register each data source by appending to the program's own
 * data-source file. InitTestEnvironment must run first, since RegisterDsn writes the file it names
 * in ODBCINI. Server databases made along the way are listed and dropped by
 * CleanupTestEnvironment. g_counter numbers directories and data sources so that names do not
 * repeat within a run.
 */
#include "support/TestSupport.h"

#include "core/Todbc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <sys/stat.h>

// Gives the Text of each recorded request in the order asked; file, font and print dialogs appear
// as their placeholder texts.
QStringList TScriptedPrompter::AskedTexts() const {
  QStringList out;
  for (const TAsked& a : m_asked)
    out << a.Text;
  return out;
}

// Leaves no queued answers, no record and no hook, so message boxes then return their EscapeResult
// and every dialog reads as cancelled.
void TScriptedPrompter::Clear() {
  m_boxAnswers.clear();
  m_fileAnswers.clear();
  m_inputAnswers.clear();
  m_printAnswers.clear();
  m_fontAnswers.clear();
  m_asked.clear();
  OnBox = nullptr;
}

// The request is recorded even when the hook answers it. The answer comes from OnBox first (any
// result but mrNone wins), then from the next queued box answer, and last from the request's
// EscapeResult.
int TScriptedPrompter::MessageBox(const TBoxRequest& request) {
  m_asked << TAsked{request.Caption, request.Text, request.Kind};
  if (OnBox) {
    int r = OnBox(request);
    if (r != mrNone)
      return r;
  }
  if (!m_boxAnswers.isEmpty())
    return m_boxAnswers.takeFirst();
  return request.EscapeResult;
}

// An empty string, as a cancelled dialog, when no file answer is queued.
QString TScriptedPrompter::FileDialog(const TFileRequest& request) {
  m_asked << TAsked{request.Title, QStringLiteral("<file dialog>"), TBoxKind::Plain};
  return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
}

bool TScriptedPrompter::FontDialog(TFontChoice& font, QObject*) {
  m_asked << TAsked{QStringLiteral("Font"), QStringLiteral("<font dialog>"), TBoxKind::Plain};
  // With no queued font, font is left untouched and the dialog reads as cancelled.
  if (m_fontAnswers.isEmpty())
    return false;
  font = m_fontAnswers.takeFirst();
  return true;
}

bool TScriptedPrompter::PrintDialog(QObject*, void*) {
  m_asked << TAsked{QStringLiteral("Print"), QStringLiteral("<print dialog>"), TBoxKind::Plain};
  // An empty queue and a queued false both read as a cancelled print dialog.
  return !m_printAnswers.isEmpty() && m_printAnswers.takeFirst();
}

bool TScriptedPrompter::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  m_asked << TAsked{caption, prompt, TBoxKind::Plain};
  // With no queued answer, value is left as the caller set it.
  if (m_inputAnswers.isEmpty())
    return false;
  value = m_inputAnswers.takeFirst();
  return true;
}

// One prompter for the whole program; InitTestEnvironment installs it and CleanupTestEnvironment
// removes it.
TScriptedPrompter& Prompts() {
  static TScriptedPrompter p;
  return p;
}

namespace {
// The root of this program's scratch tree; deleting it removes the tree with it.
QTemporaryDir* g_tmp = nullptr;
// Incremented before use, so the first number handed out is 1; shared by directories and
// data-source names.
std::atomic<int> g_counter{0};
QStringList g_pgDatabases; // made by NewPgDatabaseDsn, dropped at the end
QStringList g_mariaDatabases; // made by NewMariaDatabaseDsn, dropped at the end

void DropPgDatabases() {
  if (g_pgDatabases.isEmpty())
    return;
  const TPgInfo pg = PgInfo();
  // One connection for all drops. If it fails, nothing is dropped, but the list is still cleared.
  TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
  for (const QString& name : g_pgDatabases)
    if (db.IsConnected())
      db.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
  g_pgDatabases.clear();
}

void DropMariaDatabases() {
  if (g_mariaDatabases.isEmpty())
    return;
  const TMariaInfo m = MariaInfo();
  TDirectDB db(nullptr, m.User, m.Password, m.Dsn, true);
  for (const QString& name : g_mariaDatabases)
    if (db.IsConnected())
      db.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
  g_mariaDatabases.clear();
}
} // namespace

void InitTestEnvironment();
// The base is KORVEL_TEST_TMP or the system temp directory; the XDG variables point the program's
// settings and data into the scratch tree.
void InitTestEnvironment() {
  QString base = qEnvironmentVariable("KORVEL_TEST_TMP");
  if (base.isEmpty())
    base = QDir::tempPath();
  g_tmp = new QTemporaryDir(base + QStringLiteral("/prog-XXXXXX"));
  const QString t = g_tmp->path();
  QDir().mkpath(t + QStringLiteral("/config"));
  QDir().mkpath(t + QStringLiteral("/data"));
  QDir().mkpath(t + QStringLiteral("/writable"));
  qputenv("XDG_CONFIG_HOME", (t + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (t + QStringLiteral("/data")).toUtf8());
  qputenv("KORVEL_WRITABLE_DIR", (t + QStringLiteral("/writable")).toUtf8());
  if (qEnvironmentVariableIsEmpty("KORVEL_PROGRAM_DIR"))
    qputenv("KORVEL_PROGRAM_DIR", QByteArray(KORVEL_TEST_BUILD_DIR));
  // A user data-source file of this program's own, seeded from the shared one, so that programs
  // running side by side never write the same file. unixODBC reads these once per process: this
  // runs before the first ODBC call.
  const QString own = t + QStringLiteral("/odbc.ini");
  const QString shared = qEnvironmentVariable("ODBCINI");
  // Without a shared file, an empty one is made, so RegisterDsn always has a file to append to.
  if (!shared.isEmpty() && QFile::exists(shared))
    QFile::copy(shared, own);
  else {
    QFile f(own);
    f.open(QIODevice::WriteOnly);
  }
  qputenv("ODBCINI", own.toUtf8());
  // The same for the driver file and the system data sources (tests register drivers).
  const QString sys = t + QStringLiteral("/odbcsys");
  QDir().mkpath(sys);
  QString sharedSys = qEnvironmentVariable("ODBCSYSINI");
  if (sharedSys.isEmpty())
    sharedSys = QStringLiteral("/etc");
  QString instName = qEnvironmentVariable("ODBCINSTINI");
  if (instName.isEmpty())
    instName = QStringLiteral("odbcinst.ini");
  // Each file is copied from the shared directory (default /etc). A copy that fails, such as for a
  // missing source, leaves an empty file in its place.
  for (const QString& name : {instName, QStringLiteral("odbc.ini")})
    if (!QFile::copy(sharedSys + u'/' + name, sys + u'/' + name)) {
      QFile f(sys + u'/' + name);
      f.open(QIODevice::WriteOnly);
    }
  qputenv("ODBCSYSINI", sys.toUtf8());
  // Keeps the same file name, now looked up under the program's own directory.
  qputenv("ODBCINSTINI", instName.toUtf8());
  SetPrompter(&Prompts());
}

void CleanupTestEnvironment();
void CleanupTestEnvironment() {
  // Databases are dropped while the servers are still reachable, before the scratch tree goes.
  DropPgDatabases();
  DropMariaDatabases();
  SetPrompter(nullptr);
  delete g_tmp;
  g_tmp = nullptr;
}

// Falls back to the system temp directory before InitTestEnvironment or after cleanup.
QString TestTmpDir() { return g_tmp ? g_tmp->path() : QDir::tempPath(); }

QString NewTmpDir(const QString& hint) {
  // For example, hint "q" with the counter at 6 gives <tmp>/q7; mkpath also makes any missing
  // parents.
  QString d = TestTmpDir() + u'/' + hint + QString::number(++g_counter);
  QDir().mkpath(d);
  return d;
}

QByteArray ReadTestFile(const QString& path) {
  QFile f(path);
  // "<missing>" rather than empty bytes, so that a failed comparison shows an unreadable file
  // apart from an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteTestFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // true only when the file opened and every byte was written.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

int FileMode(const QString& path) {
  struct stat st {};
  // Permission bits only: a file with mode 0600 gives 384. Gives -1 when stat fails.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QString BrowserDom(const QString& path, QString* error) {
  QString browser;
  // Takes the first of the two names found on the search path.
  for (const char* name : {"chromium", "chromium-browser"})
    if (browser.isEmpty())
      browser = QStandardPaths::findExecutable(QLatin1String(name));
  if (browser.isEmpty()) {
    if (error)
      *error = QStringLiteral("no chromium installed (scripts/deps.sh installs it)");
    return QString();
  }
  QProcess p;
  // Each run gets a fresh profile directory, and --dump-dom prints the page's DOM to standard
  // output.
  p.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run",
                    "--user-data-dir=" + NewTmpDir(QStringLiteral("browser")), "--dump-dom",
                    QUrl::fromLocalFile(path).toString()});
  // After two minutes the browser is killed, and an empty string is returned with the reason.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    if (error)
      *error = QStringLiteral("chromium did not finish");
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString SourceDir() { return QStringLiteral(KORVEL_TEST_SOURCE_DIR); }
QString BuildDir() { return QStringLiteral(KORVEL_TEST_BUILD_DIR); }

void RegisterDsn(const QString& name, const QStringList& keyValues) {
  QFile f(qEnvironmentVariable("ODBCINI"));
  // On failure, ASSERT_TRUE ends this function early and fails the current test.
  ASSERT_TRUE(f.open(QIODevice::Append | QIODevice::Text)) << "cannot write the data-source file";
  // Appends a section [name] with one key=value line per entry; a later section of the same name
  // is not checked for.
  QByteArray text = "\n[" + name.toUtf8() + "]\n";
  for (const QString& kv : keyValues)
    text += kv.toUtf8() + '\n';
  f.write(text);
}

QString NewSqliteDsn(QString* dbPath, const QString& hint) {
  const QString path = NewTmpDir(QStringLiteral("sqlite")) + u'/' + hint + QStringLiteral(".db");
  // unixODBC takes data source names of at most 32 characters: the hint is cut to fit.
  const QString name = QStringLiteral("KT SQLite %1 %2").arg(++g_counter).arg(hint.left(12));
  RegisterDsn(name, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path});
  if (dbPath)
    *dbPath = path;
  return name;
}

TPgInfo PgInfo() {
  TPgInfo i;
  i.Dsn = qEnvironmentVariable("KORVEL_PG_DSN");
  i.User = qEnvironmentVariable("KORVEL_PG_USER");
  i.Password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
  i.Database = qEnvironmentVariable("KORVEL_PG_DATABASE");
  i.Port = qEnvironmentVariable("KORVEL_PG_PORT");
  return i;
}

QString NewPgDatabaseDsn(const QString& hint, QString* database) {
  const TPgInfo pg = PgInfo();
  if (!pg.Available())
    return QString();
  // The process id keeps programs running side by side apart. The hint goes into CREATE DATABASE
  // unquoted, so it must be usable in an identifier.
  const QString name = QStringLiteral("kvt_%1_%2%3").arg(QCoreApplication::applicationPid()).arg(hint).arg(++g_counter);
  TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
  // An empty name means no data source: the server was not given, was unreachable, or refused to
  // make the database.
  if (!db.IsConnected() || !db.ExecSQL(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'")))
    return QString();
  g_pgDatabases << name;
  // Reads the counter without incrementing it again.
  const QString dsn = QStringLiteral("KT PG %1 %2").arg(g_counter).arg(hint.left(12)); // within 32 characters
  RegisterDsn(dsn, {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
                    QStringLiteral("Port=") + pg.Port, QStringLiteral("Database=") + name});
  if (database)
    *database = name;
  return dsn;
}

QString PgBlockFetchDsn() {
  const TPgInfo pg = PgInfo();
  if (!pg.Available())
    return QString();
  // Registered on the first call only, then reused for the rest of the process.
  static QString dsn;
  if (dsn.isEmpty()) {
    dsn = QStringLiteral("KT PG block fetch");
    RegisterDsn(dsn, {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
                      QStringLiteral("Port=") + pg.Port, QStringLiteral("Database=") + pg.Database,
                      QStringLiteral("UseDeclareFetch=1"), QStringLiteral("Fetch=2000")});
  }
  return dsn;
}

// Only the exact value "1" counts.
bool PgRequired() { return qEnvironmentVariable("KORVEL_PG_REQUIRED") == QStringLiteral("1"); }

TMariaInfo MariaInfo() {
  TMariaInfo i;
  i.Dsn = qEnvironmentVariable("KORVEL_MARIA_DSN");
  i.User = qEnvironmentVariable("KORVEL_MARIA_USER");
  i.Password = qEnvironmentVariable("KORVEL_MARIA_PASSWORD");
  i.Database = qEnvironmentVariable("KORVEL_MARIA_DATABASE");
  i.Port = qEnvironmentVariable("KORVEL_MARIA_PORT");
  return i;
}

bool MariaRequired() { return qEnvironmentVariable("KORVEL_MARIA_REQUIRED") == QStringLiteral("1"); }

QString NewMariaDatabaseDsn(const QString& hint, QString* database) {
  const TMariaInfo m = MariaInfo();
  if (!m.Available())
    return QString();
  const QString name = QStringLiteral("kvt_%1_%2%3").arg(QCoreApplication::applicationPid()).arg(hint).arg(++g_counter);
  TDirectDB db(nullptr, m.User, m.Password, m.Dsn, true);
  if (!db.IsConnected() || !db.ExecSQL(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4")))
    return QString();
  g_mariaDatabases << name;
  const QString dsn = QStringLiteral("KT MariaDB %1 %2").arg(g_counter).arg(hint.left(12)); // within 32 characters
  RegisterDsn(dsn, {QStringLiteral("Driver=MariaDB Unicode"), QStringLiteral("SERVER=127.0.0.1"),
                    QStringLiteral("PORT=") + m.Port, QStringLiteral("DATABASE=") + name});
  if (database)
    *database = name;
  return dsn;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // Processes events for up to 20 ms, then sleeps 2 ms, between checks.
  while (!pred()) {
    if (t.elapsed() > timeoutMs)
      return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Does not check that MariaDB is configured. The extra keys come after the four connection keys.
QString MariaDsnWith(const QString& database, const QStringList& keyValues) {
  const TMariaInfo m = MariaInfo();
  const QString dsn = QStringLiteral("KT Maria %1 with").arg(++g_counter);
  RegisterDsn(dsn, QStringList{QStringLiteral("Driver=MariaDB Unicode"), QStringLiteral("SERVER=127.0.0.1"),
                                QStringLiteral("PORT=") + m.Port, QStringLiteral("DATABASE=") + database} + keyValues);
  return dsn;
}

// Plants the time zone "Korvel/Fold" (id 9001) in the server's time-zone tables. REPLACE lets a
// rerun overwrite an earlier planting, and the first failing statement stops the rest.
bool PlantMariaFoldZone(TDirectDB& db) {
  for (const char* sql : {"REPLACE INTO mysql.time_zone VALUES (9001, 'N')",
                          "REPLACE INTO mysql.time_zone_name VALUES ('Korvel/Fold', 9001)",
                          "REPLACE INTO mysql.time_zone_transition_type VALUES (9001, 0, 3600, 0, 'CET'), "
                          "(9001, 1, 7200, 1, 'CEST')",
                          "REPLACE INTO mysql.time_zone_transition VALUES (9001, 0, 0), (9001, 1711846800, 1), "
                          "(9001, 1729990800, 0)"}) {
    const bool ok = db.ExecSQL(QString::fromLatin1(sql));
    db.CloseCursor();
    if (!ok)
      return false;
  }
  return true;
}

std::string DriverKindName(TDriverKind kind) {
  switch (kind) {
  case TDriverKind::SQLite: return "SQLite";
  case TDriverKind::PostgreSQL: return "PostgreSQL";
  case TDriverKind::MariaDB: return "MariaDB";
  }
  // Reached only for a value outside the enum's three kinds.
  return "?";
}

bool DriverAvailable(TDriverKind kind) {
  switch (kind) {
  case TDriverKind::SQLite: return true;
  case TDriverKind::PostgreSQL: return PgInfo().Available();
  case TDriverKind::MariaDB: return MariaInfo().Available();
  }
  return false;
}

std::vector<TDriverSide> DriverSides() {
  // SQLite always comes first, on a fresh data source; PostgreSQL and MariaDB follow only when
  // their environment variables make them available.
  std::vector<TDriverSide> s = {
      {QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), TDriverKind::SQLite}};
  const TPgInfo pg = PgInfo();
  if (pg.Available())
    s.push_back({QStringLiteral("PostgreSQL"), pg.User, pg.Password, pg.Dsn, TDriverKind::PostgreSQL});
  const TMariaInfo maria = MariaInfo();
  if (maria.Available())
    s.push_back({QStringLiteral("MariaDB"), maria.User, maria.Password, maria.Dsn, TDriverKind::MariaDB});
  return s;
}
