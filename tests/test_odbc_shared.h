/*
 * Holds the connection tests that both ODBC version programs compile from the same source. A
 * global test environment writes the version setting and opens the debug log before any test runs,
 * so the first connection made by any test already picks up the wanted version. The fixture
 * `OdbcTest` runs each case once per driver. Its helpers `Open`, `Run`, `Drop` and `Scalar` wrap
 * the connection class for setup and checks. `TOwner` stands in for a window and records every
 * message a connection sends it. `OnWorker` runs a body on a second thread so that asynchronous
 * execution and `Cancel` can be tested against an owner living on the GUI thread.
 */
#pragma once
// The connection tests, run by two programs: test_odbc (ODBC version 3) and test_odbc_v2 (version
// 2). The process-wide ODBC environment takes its version from the setting "DesiredOdbcVer" once,
// so each program sets it before its first connection: define KORVEL_ODBC_SETTING (the setting's
// text) and KORVEL_ODBC_EXPECTED (the version it must give) before including this file.
//
// Every case runs on SQLite (a fresh database file) and on the PostgreSQL server of the test
// command; PostgreSQL tables are named after the program so that both programs can run at once.
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <functional>
#include <memory>

#include <sys/stat.h>

#ifndef KORVEL_ODBC_SETTING
#error "define KORVEL_ODBC_SETTING and KORVEL_ODBC_EXPECTED before including this file"
#endif

namespace {

// GoogleTest calls `SetUp` once, before the first test of the program, because the environment is
// registered during static initialisation by `AddGlobalTestEnvironment`. That ordering is what
// lets the setting reach the shared environment before any `TDirectDB` exists.
class TOdbcVersionEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral(KORVEL_ODBC_SETTING));
    // Debug mode must be on before the log is opened. Several tests read the log back through
    // `DebugLogText` and expect driver lines and error texts in it.
    DebugMode = true;
    OpenDebugLog();
  }
};
::testing::Environment* const g_odbcEnvironment = ::testing::AddGlobalTestEnvironment(new TOdbcVersionEnvironment);

// The parameter of `OdbcTest`. `SetUp` skips or fails the PostgreSQL instances when no data source
// is configured.
enum class TDriver { SQLite, PG };

// A table name of this program, so that the version 2 and 3 programs never meet on the server.
QString T(const QString& base) {
  // With the setting "3" and base "vals" this gives "k3_vals". The setting is lower-cased and each
  // letter x becomes 2 before it is joined into the name.
  return QStringLiteral("k") + QStringLiteral(KORVEL_ODBC_SETTING).toLower().replace(u'x', u'2') + u'_' + base;
}

// Returns the whole log decoded as UTF-8, or an empty string if it cannot be opened. Tests take a
// snapshot before an action and look only at the text after the snapshot's length, so the log must
// only grow during a test.
QString DebugLogText() {
  QFile f(DebugLogFileName());
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(f.readAll());
}

// A window that records the messages a connection sends it, with the records WM_DB_ERRORS or
// WM_DB_WARNINGS carried.
class TOwner : public QObject, public TMessageTarget {
public:
  // One received message. Records are filled for every message, but only error and warning
  // messages are expected to carry any.
  struct TGot {
    unsigned Msg = 0;
    qintptr WParam = 0;
    QString Text;
    QList<TDBErrorRecord> Records;
    bool OnGuiThread = false;
  };
  QList<TGot> Got;
  // Posted messages arrive as Qt events. `DispatchMessageEvent` turns the ones it recognises into
  // a `WndProc` call, and any other event falls through to `QObject`'s normal handling.
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
  // Records every message and returns 0 without setting `handled`. The recorder never changes how
  // the sender proceeds.
  qintptr WndProc(TMessage& m, bool& handled) override {
    TGot g;
    g.Msg = m.Msg;
    g.WParam = m.WParam;
    g.Text = m.Text;
    // Compared with the application's own thread, so a test can tell whether a message sent during
    // work on a worker thread was delivered on the GUI thread.
    g.OnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    g.Records = DiagnosticRecords(m);
    Got << g;
    return 0;
  }
  // Adds the comparison result as 0 or 1 per recorded message.
  int Count(unsigned msg) const {
    int n = 0;
    for (const TGot& g : Got)
      n += g.Msg == msg;
    return n;
  }
  // Searches from the end, so it finds the most recent message of that kind. The returned pointer
  // points into `Got` and is only good until `Got` is changed. Tests clear `Got` before each case
  // and read the pointer straight away.
  const TGot* Last(unsigned msg) const {
    for (int i = int(Got.size()) - 1; i >= 0; --i)
      if (Got[i].Msg == msg)
        return &Got[i];
    return nullptr;
  }
};

// Runs body on a worker thread and waits for it (pumping the GUI thread's events meanwhile).
void OnWorker(const std::function<void()>& body) {
  // `QThread::create` runs the callable as the thread's body. The `unique_ptr` deletes the thread
  // object only after the wait below.
  std::unique_ptr<QThread> t(QThread::create(body));
  t->start();
  // `WaitFor` keeps the GUI thread's events moving while it polls. Messages the worker posts to an
  // owner on this thread are therefore delivered during the wait instead of piling up. The limit
  // is 60 seconds.
  ASSERT_TRUE(WaitFor([&] { return t->isFinished(); }, 60000));
  // `isFinished` can become true a moment before the thread has fully ended. `wait` makes sure the
  // thread is gone before the object is destroyed.
  t->wait();
}

// Parameterised over the two drivers. Each test gets a fresh fixture object, so on SQLite each
// test also gets its own new database file.
class OdbcTest : public ::testing::TestWithParam<TDriver> {
protected:
  void SetUp() override {
    // Scripted prompt answers and recorded boxes from an earlier test would otherwise count in
    // this one. The login handler is reset because `LoginDialogAndConnectionOptions` installs one.
    Prompts().Clear();
    TDirectDB::LoginHandler = nullptr;
    // The PostgreSQL instance is skipped when no data source is configured, unless the run
    // demanded PostgreSQL. In that case a missing data source is a failure, not a skip.
    if (GetParam() == TDriver::PG && !PgInfo().Available()) {
      if (PgRequired())
        FAIL() << "PostgreSQL was promised (KORVEL_PG_REQUIRED) but KORVEL_PG_DSN is not set";
      GTEST_SKIP() << "no PostgreSQL data source";
    }
  }
  void TearDown() override { TDirectDB::LoginHandler = nullptr; }
  bool IsPG() const { return GetParam() == TDriver::PG; }

  // A data source of the driver under test: a new SQLite file, or the PostgreSQL data source.
  QString Dsn() {
    if (IsPG())
      return PgInfo().Dsn;
    // The SQLite data source is created lazily on the first call and reused for the rest of the
    // test. `Open`, `Drop` and every later connection in one test then see the same file.
    if (m_sqliteDsn.isEmpty())
      m_sqliteDsn = NewSqliteDsn(&m_sqlitePath);
    return m_sqliteDsn;
  }
  // SQLite needs no login. Any non-empty user id is passed, because an empty one makes the
  // connection ask for a login instead.
  QString User() const { return IsPG() ? PgInfo().User : QStringLiteral("sqlite"); }
  QString Password() const { return IsPG() ? PgInfo().Password : QString(); }

  // Silent by default, so failures produce records and messages but no boxes. A failed connect is
  // only an `EXPECT`, so the object is still returned. Callers that cannot go on without a
  // connection assert on it themselves.
  std::unique_ptr<TDirectDB> Open(QObject* owner = nullptr, bool silent = true) {
    auto db = std::make_unique<TDirectDB>(owner, User(), Password(), Dsn(), silent);
    EXPECT_TRUE(db->IsConnected()) << "cannot connect to " << Dsn().toStdString();
    return db;
  }
  // Runs statements that must succeed (clean-up statements may fail: pass mayFail).
  void Run(TDirectDB& db, const QStringList& sql, bool mayFail = false) {
    for (const QString& s : sql) {
      const bool ok = db.ExecSQL(s);
      if (!mayFail) {
        EXPECT_TRUE(ok) << s.toStdString();
      }
      db.CloseCursor();
    }
  }
  // Silences the connection for the drop, because a missing table is the normal case before a test
  // creates it. The caller's silent setting is then put back. The name is placed in double quotes
  // as given.
  void Drop(TDirectDB& db, const QString& table) {
    const bool silent = db.IsSilent();
    db.SetSilent(true);
    Run(db, {QStringLiteral("DROP TABLE \"%1\"").arg(table)}, true);
    db.SetSilent(silent);
  }
  // The single value of a query.
  QString Scalar(TDirectDB& db, const QString& sql) {
    EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
    QString v;
    if (db.Fetch())
      v = db.GetData(1, 32767, QStringLiteral("NULL"));
    db.CloseCursor();
    return v;
  }

  QString m_sqliteDsn;
  QString m_sqlitePath;
};

// ---- Environment and connecting ----------------------------------------------------------------

TEST(OdbcEnvironment, VersionFollowsDesiredOdbcVer) {
  // `NewSqliteDsn` registers a new data source, which is why it must then appear in the driver
  // manager's list below.
  QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, QStringLiteral("u"), QString(), dsn, true);
  ASSERT_TRUE(db.IsConnected());
  // The first successful connection has created the process-wide environment, so its version
  // attribute can be read directly.
  ASSERT_TRUE(SharedODBCEnvironment != SQL_NULL_HENV);
  SQLINTEGER version = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetEnvAttr(SharedODBCEnvironment, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr)));
  EXPECT_EQ(version, KORVEL_ODBC_EXPECTED);
  QStringList sources;
  EXPECT_TRUE(TDirectDB::GetDataSourceList(&sources));
  EXPECT_TRUE(sources.contains(dsn));
  // A null list fails and shows exactly one box with this text. This test is a plain `TEST`
  // without the fixture's `SetUp`, so it clears the prompts itself at the end.
  EXPECT_FALSE(TDirectDB::GetDataSourceList(nullptr));
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Text, QStringLiteral("Memory is not allocated for the TStringList object"));
  Prompts().Clear();
}

// The test command's MariaDB: a data source with the driver's default settings, and a database of
// its own per call of NewMariaDatabaseDsn that the data source connects to.
TEST(OdbcEnvironment, MariaDbDataSourcesConnectToTheirOwnDatabase) {
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  QString database;
  // Each call creates a new database and returns its name through the pointer. That lets the check
  // below compare it with what the server reports as current.
  const QString dsn = NewMariaDatabaseDsn(QStringLiteral("env"), &database);
  ASSERT_FALSE(dsn.isEmpty());
  TDirectDB db(nullptr, m.User, m.Password, dsn, true);
  ASSERT_TRUE(db.IsConnected());
  EXPECT_TRUE(db.GetDBMSName().contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive)) << db.GetDBMSName().toStdString();
  ASSERT_TRUE(db.ExecSQL(QStringLiteral("select database()")));
  // Reads through the raw statement handle, bypassing the class's own fetch. The zeroed 256-byte
  // buffer keeps the text terminated.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(db.GetHSTMT())));
  char name[256] = {};
  SQLLEN len = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(db.GetHSTMT(), 1, SQL_C_CHAR, name, sizeof name, &len)));
  SQLCloseCursor(db.GetHSTMT());
  EXPECT_EQ(QString::fromUtf8(name), database);
}

// Connecting runs no query of the program's own on PostgreSQL (one there would slow the driver's
// later fetches): the server's reserved words are read when a name is first checked, once.
TEST(OdbcEnvironment, PostgresKeywordsAreReadAtTheFirstNameCheck) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  QString database;
  const QString dsn = NewPgDatabaseDsn(QStringLiteral("kw"), &database);
  ASSERT_FALSE(dsn.isEmpty());
  // A second session on the main database watches the fresh one through `pg_stat_activity`. Its
  // own queries therefore never count as the fresh session's last statement.
  TDirectDB watcher(nullptr, pg.User, pg.Password, pg.Dsn, true);
  ASSERT_TRUE(watcher.IsConnected());
  // The last statement of the one session on the fresh database.
  auto lastStatement = [&] {
    // A separate statement on the watcher connection. The database name is bound as a parameter
    // rather than pasted into the text.
    TStatementGuard st(&watcher);
    const QByteArray name = database.toUtf8();
    if (!SQL_SUCCEEDED(st.ExecWithText("select query from pg_stat_activity where datname = ?", name)) ||
        !SQL_SUCCEEDED(SQLFetch(st.handle())))
      return QString("<none>");
    char text[2048] = {};
    SQLLEN len = 0;
    SQLGetData(st.handle(), 1, SQL_C_CHAR, text, sizeof text, &len);
    return QString::fromUtf8(text);
  };
  const QString keywordQuery = TSqlDialect::KeywordQuery(QStringLiteral("PostgreSQL"));
  TDirectDB db(nullptr, pg.User, pg.Password, dsn, true);
  ASSERT_TRUE(db.IsConnected());
  // Right after connecting, the fresh session's last statement must be something other than the
  // keyword query.
  EXPECT_NE(lastStatement(), keywordQuery) << "connecting ran the keyword query";
  // "plain_name" needs no quotes in any case, but answering the question loads the keyword list,
  // and the session's last statement becomes the keyword query.
  EXPECT_FALSE(db.SqlText().NeedsQuotes(QStringLiteral("plain_name")));
  EXPECT_EQ(lastStatement(), keywordQuery) << "the first name check reads the keywords";
  ASSERT_TRUE(db.ExecSQL(QStringLiteral("select 1")));
  db.CloseCursor();
  // "variadic" is found in the list that is already loaded. The session's last statement stays
  // "select 1", which shows the list was not read a second time.
  EXPECT_TRUE(db.SqlText().NeedsQuotes(QStringLiteral("variadic")));
  EXPECT_EQ(lastStatement(), QStringLiteral("select 1")) << "the keywords are read once";
}

TEST_P(OdbcTest, ConnectReadsCapabilitiesAndTypes) {
  // The driver's version number reads the same whatever the user's number format.
  const QLocale before;
  // The default locale is German, which writes decimals with a comma, only while the connection is
  // made. It is put back at once so later tests see the usual format.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto db = Open();
  QLocale::setDefault(before);
  ASSERT_TRUE(db->IsConnected());
  EXPECT_TRUE(db->GetHDBC() != SQL_NULL_HDBC);
  EXPECT_TRUE(db->GetHSTMT() != SQL_NULL_HSTMT);
  EXPECT_FALSE(db->GetDriverName().isEmpty());
  EXPECT_FALSE(db->GetDriverVersion().isEmpty());
  EXPECT_EQ(db->GetQuoteChar(), QStringLiteral("\""));
  EXPECT_EQ(db->GetDBMSName(), IsPG() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
  EXPECT_EQ(db->UsesOwners(), IsPG());
  if (IsPG()) {
    // The driver reports "03.51", and the float form must read 3.51 even though the connection was
    // made under the German locale.
    EXPECT_EQ(db->GetODBCVersionText(), QStringLiteral("03.51"));
    EXPECT_FLOAT_EQ(db->GetODBCVersion(), 3.51f);
    EXPECT_EQ(db->GetDBUserName(), PgInfo().User);
    EXPECT_EQ(db->GetDatabaseName(), PgInfo().Database);
    // The plain owner stays bare while the non-ASCII table name is quoted. An owner containing a
    // dot is quoted as well, so the dot cannot be read as a separator.
    EXPECT_EQ(db->QuoteName(QStringLiteral("public"), QStringLiteral("Grüße")), QStringLiteral("public.\"Grüße\""));
    EXPECT_EQ(db->QuoteName(QStringLiteral("my.s"), QStringLiteral("Orders")), QStringLiteral("\"my.s\".\"Orders\""));
    // Text crosses the driver as UTF-8 whatever the process locale.
    EXPECT_EQ(Scalar(*db, QStringLiteral("SHOW client_encoding")), QStringLiteral("UTF8"));
  } else {
    EXPECT_EQ(db->GetODBCVersionText(), QStringLiteral("03.00"));
    EXPECT_FLOAT_EQ(db->GetODBCVersion(), 3.0f);
    // SQLite has no owners: the owner is dropped, and the dotted name is quoted as one identifier.
    EXPECT_EQ(db->QuoteName(QStringLiteral("main"), QStringLiteral("a.b")), QStringLiteral("\"a.b\"")) << "no owners";
  }
  EXPECT_TRUE(db->IsFunctionSupported(SQL_API_SQLGETTYPEINFO));
  EXPECT_TRUE(db->IsFunctionSupported(SQL_API_SQLPRIMARYKEYS));
  EXPECT_EQ(db->NeedLongDataLen(), !IsPG()); // SQLite answers "Y"
  EXPECT_TRUE(db->CanGetDataAnyOrder());
  EXPECT_TRUE(db->SupportsLeftOuterJoin());
  EXPECT_TRUE(db->GetConnOptions().autoCommit);
  EXPECT_FALSE(db->GetConnOptions().serverSideCursor);
  EXPECT_TRUE(db->GetConnOptions().pluginAlias.isEmpty());

  // The type list in the driver's order, and its look-ups.
  const QList<TDBTypeInfo>& types = db->GetTypeList();
  ASSERT_FALSE(types.isEmpty());
  const TDBTypeInfo* varchar = db->FindTypeByName(QStringLiteral("VARCHAR"));
  ASSERT_NE(varchar, nullptr);
  EXPECT_EQ(varchar->sqlType, SQL_VARCHAR);
  EXPECT_EQ(varchar->literalPrefix, QStringLiteral("'"));
  EXPECT_EQ(varchar->literalSuffix, QStringLiteral("'"));
  EXPECT_EQ(varchar->columnSize, 255);
  EXPECT_FALSE(varchar->createParams.isEmpty());
  EXPECT_EQ(db->FindTypeBySQLType(SQL_VARCHAR, QStringLiteral("VarChar")), varchar);
  // Looking up `SQL_INTEGER` with the PostgreSQL spelling "int4" still finds an integer row on
  // both drivers.
  EXPECT_EQ(db->FindTypeBySQLType(SQL_INTEGER, QStringLiteral("int4"))->sqlType, SQL_INTEGER);
  EXPECT_EQ(db->FindTypeBySQLType(-999, QStringLiteral("x")), nullptr);
  EXPECT_EQ(db->FindTypeByName(QStringLiteral("no such type")), nullptr);
  // With no name match the LAST row of the type is returned.
  const TDBTypeInfo* lastLong = nullptr;
  for (const TDBTypeInfo& t : types)
    if (t.sqlType == SQL_LONGVARCHAR)
      lastLong = &t;
  ASSERT_NE(lastLong, nullptr);
  EXPECT_EQ(db->FindTypeBySQLType(SQL_LONGVARCHAR, QStringLiteral("nothing like it")), lastLong);
  const TDBTypeInfo* numeric = db->FindTypeByName(QStringLiteral("numeric"));
  ASSERT_NE(numeric, nullptr);
  EXPECT_TRUE(numeric->literalPrefix.isEmpty()); // NULL prefix reads as ""
}

TEST_P(OdbcTest, FailedConnectsLeaveAnUnconnectedObject) {
  // Each case gives the data source, the SQLSTATE expected in the first record (empty means not
  // checked) and part of the message text.
  struct TCase {
    QString user, password, dsn, state, messagePart;
  };
  QList<TCase> cases = {
      {QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("No Such Data Source Korvel"), QStringLiteral("IM002"),
       QStringLiteral("not found")},
  };
  // Only PostgreSQL can refuse a wrong password, so this case is added there only. Its state is
  // left unchecked.
  if (IsPG())
    cases.append({PgInfo().User, QStringLiteral("wrong password"), PgInfo().Dsn, QString(),
                  QStringLiteral("password authentication failed")});
  for (const TCase& c : cases) {
    for (bool silent : {true, false}) {
      SCOPED_TRACE(c.dsn.toStdString() + (silent ? " silent" : " with boxes"));
      Prompts().Clear();
      TOwner owner;
      TDirectDB db(&owner, c.user, c.password, c.dsn, silent);
      EXPECT_FALSE(db.IsConnected());
      // A failed connect leaves both handles null, so nothing can run on a half-made connection.
      EXPECT_TRUE(db.GetHDBC() == SQL_NULL_HDBC);
      EXPECT_TRUE(db.GetHSTMT() == SQL_NULL_HSTMT);
      ASSERT_FALSE(db.GetErrorList().isEmpty());
      bool found = false;
      for (const TDBErrorRecord& r : db.GetErrorList()) {
        found = found || r.message.contains(c.messagePart);
        // Every record notes whether it was shown in a box, which happens only on a connection
        // that is not silent.
        EXPECT_EQ(r.shownInBox, !silent);
      }
      EXPECT_TRUE(found);
      if (!c.state.isEmpty()) {
        EXPECT_EQ(db.GetErrorList()[0].sqlState, c.state);
      }
      // Counted right after the constructor with no event pumping in between, so the one error
      // message reaches the owner before the constructor returns.
      EXPECT_EQ(owner.Count(WM_DB_ERRORS), 1);
      if (silent) {
        EXPECT_TRUE(Prompts().Asked().isEmpty());
      } else {
        ASSERT_EQ(Prompts().Asked().size(), 1);
        EXPECT_EQ(Prompts().Asked()[0].Caption, QStringLiteral("ODBC Error"));
        EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Warning);
        EXPECT_TRUE(Prompts().Asked()[0].Text.startsWith(QStringLiteral("SQL Error State:")));
      }
      // A failed connection runs nothing.
      EXPECT_FALSE(db.ExecSQL(QStringLiteral("SELECT 1")));
    }
  }
}

TEST_P(OdbcTest, ConnectionStringKeepsThePasswordOutOfTheStore) {
  const QString user = User();
  // The SQLite string below has a braced password containing a semicolon and a doubled closing
  // brace. In the ODBC connection-string syntax that stands for one brace, so the value runs on to
  // the final brace. No part of it may reach the stored setting.
  const QString secret = IsPG() ? PgInfo().Password : QStringLiteral("s3cret;x");
  QString text;
  if (IsPG())
    text = QStringLiteral("DSN=%1;uid=%2;Pwd={%3};").arg(Dsn(), user, secret);
  else
    text = QStringLiteral("DSN=%1;PASSWORD=abc;pWd={s3cret;x}};y};Timeout=2000").arg(Dsn());
  // The setting is emptied first, so anything stored afterwards can only come from this connect.
  WriteSetting(QStringLiteral("ConnString"), QString());
  // A user and password of "-1" are passed along with a full connection string in place of a data
  // source name. The test then expects the user id "-1" and the credentials from the string.
  TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), text, true);
  ASSERT_TRUE(db.IsConnected());
  const QString stored = ReadSetting(QStringLiteral("ConnString"), QString());
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(QStringLiteral("PWD"), Qt::CaseInsensitive)) << stored.toStdString();
  EXPECT_FALSE(stored.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive)) << stored.toStdString();
  EXPECT_FALSE(stored.contains(QStringLiteral("s3cret"))) << stored.toStdString();
  EXPECT_FALSE(stored.contains(secret)) << stored.toStdString();
  EXPECT_TRUE(stored.contains(Dsn())) << stored.toStdString();
  // The connection itself keeps the completed string with its password for connections made
  // from it.
  EXPECT_TRUE(db.GetDSN().contains(Dsn()));
  EXPECT_EQ(db.GetUserID(), QStringLiteral("-1"));
  EXPECT_EQ(Scalar(db, QStringLiteral("SELECT 1")), QStringLiteral("1"));

  if (IsPG()) {
    // A failed string is stored as typed, without its password.
    const QString bad = QStringLiteral("DSN=%1;UID=%2;PWD={wrong;pw}};}").arg(Dsn(), user);
    TDirectDB failed(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), bad, true);
    EXPECT_FALSE(failed.IsConnected());
    EXPECT_EQ(ReadSetting(QStringLiteral("ConnString"), QString()), QStringLiteral("DSN=%1;UID=%2").arg(Dsn(), user));
  }
}

// The handler is a plain function pointer with no captures, so its answer and what it was offered
// live in these globals.
bool g_loginAnswer = false;
TConnOptions g_loginOptions;
QString g_loginDsn, g_loginUser, g_loginPassword;
QStringList g_loginSources;
int g_loginCalls = 0;
// Counts calls and keeps the offered data source list. Returning false acts as cancelling the
// dialog, and true hands back the prepared answers.
bool TestLogin(const QStringList& sources, QString& dsn, QString& user, QString& password, TConnOptions& options) {
  ++g_loginCalls;
  g_loginSources = sources;
  if (!g_loginAnswer)
    return false;
  dsn = g_loginDsn;
  user = g_loginUser;
  password = g_loginPassword;
  options = g_loginOptions;
  return true;
}

TEST_P(OdbcTest, LoginDialogAndConnectionOptions) {
  // Without a login dialog, or when it is cancelled, nothing connects.
  {
    // A connection made without a data source always goes through the login handler. With none
    // installed, it stays unconnected.
    TDirectDB db(nullptr, true);
    EXPECT_FALSE(db.IsConnected());
  }
  TDirectDB::LoginHandler = &TestLogin;
  g_loginCalls = 0;
  g_loginAnswer = false;
  {
    // A data source is given here, but the empty user id still sends the connection to the dialog,
    // which then cancels.
    TDirectDB db(nullptr, QString(), QString(), Dsn(), true); // an empty user id asks too
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(g_loginCalls, 1);
    EXPECT_TRUE(g_loginSources.contains(Dsn()));
    EXPECT_TRUE(db.GetHDBC() == SQL_NULL_HDBC);
  }
  // Auto-commit off and a server-side cursor chosen at login.
  g_loginAnswer = true;
  g_loginDsn = Dsn();
  g_loginUser = User();
  g_loginPassword = Password();
  // The fields are set in the order auto-commit, server-side cursor, plugin alias, as the checks
  // on the connection below read them back.
  g_loginOptions = TConnOptions{false, true, QStringLiteral("Generic ODBC")};
  const QString table = T(QStringLiteral("tx"));
  {
    // The table is created on a separate auto-commit connection so that it exists before the
    // connection with auto-commit off begins its transactions.
    auto setup = Open();
    Drop(*setup, table);
    Run(*setup, {QStringLiteral("CREATE TABLE \"%1\" (id integer)").arg(table)});
  }
  {
    TDirectDB db(nullptr, true);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_FALSE(db.GetConnOptions().autoCommit);
    EXPECT_TRUE(db.GetConnOptions().serverSideCursor);
    EXPECT_EQ(db.GetConnOptions().pluginAlias, QStringLiteral("Generic ODBC"));
    EXPECT_EQ(db.GetUserID(), User());
    SQLULEN arraySize = 0;
    SQLGetStmtAttr(db.GetHSTMT(), SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr);
    EXPECT_EQ(arraySize, 1u); // rows are still fetched one at a time
    SQLULEN cursorType = 0;
    SQLGetStmtAttr(db.GetHSTMT(), SQL_ATTR_CURSOR_TYPE, &cursorType, 0, nullptr);
    // Only PostgreSQL is checked for a cursor type other than forward-only.
    if (IsPG()) {
      EXPECT_NE(cursorType, SQLULEN(SQL_CURSOR_FORWARD_ONLY));
    }
    SQLULEN autoCommit = 1;
    SQLGetConnectAttr(db.GetHDBC(), SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr);
    EXPECT_EQ(autoCommit, SQLULEN(SQL_AUTOCOMMIT_OFF));

    // The first insert is rolled back, so the count reads 0. The second is committed, and a second
    // commit with nothing pending must not fail.
    Run(db, {QStringLiteral("INSERT INTO \"%1\" VALUES (1)").arg(table)});
    db.EndTransaction(false);
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)), QStringLiteral("0"));
    Run(db, {QStringLiteral("INSERT INTO \"%1\" VALUES (2)").arg(table)});
    db.EndTransaction(true);
    db.EndTransaction(true);
    // An uncommitted change when the connection goes: rolled back, and the connection is freed.
    Run(db, {QStringLiteral("INSERT INTO \"%1\" VALUES (3)").arg(table)});
  }
  TDirectDB::LoginHandler = nullptr;
  auto check = Open();
  EXPECT_EQ(Scalar(*check, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)), QStringLiteral("1"));
  EXPECT_EQ(Scalar(*check, QStringLiteral("SELECT max(id) FROM \"%1\"").arg(table)), QStringLiteral("2"));
  // With auto-commit off, the drop runs inside a transaction, and the commit after it makes the
  // drop take effect.
  EXPECT_TRUE(check->SetAutoCommitOff());
  Drop(*check, table);
  check->EndTransaction(true);
}

// ---- Execution and values ----------------------------------------------------------------------

TEST_P(OdbcTest, StatementsValuesNullsAndRowCounts) {
  TOwner owner;
  auto db = Open(&owner);
  const QString table = T(QStringLiteral("vals"));
  Drop(*db, table);
  // Row 2 holds NULLs and row 3 an empty string, so reads can be checked to tell the two apart.
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (\"ID\" integer, \"NAME\" varchar(30), \"TS\" timestamp)").arg(table),
            QStringLiteral("INSERT INTO \"%1\" VALUES (1, 'one', '2004-03-02 12:30:15.25')").arg(table),
            QStringLiteral("INSERT INTO \"%1\" VALUES (2, NULL, NULL)").arg(table),
            QStringLiteral("INSERT INTO \"%1\" VALUES (3, '', NULL)").arg(table)});
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT \"ID\", \"NAME\", \"TS\" FROM \"%1\" ORDER BY \"ID\"").arg(table)));
  EXPECT_EQ(db->GetLastSQL(), QStringLiteral("SELECT \"ID\", \"NAME\", \"TS\" FROM \"%1\" ORDER BY \"ID\"").arg(table));
  EXPECT_EQ(db->NumResultCols(), 3);
  SQLLEN size = 0;
  QString name;
  SQLSMALLINT type = 0;
  db->GetColumnHeader(2, size, name);
  EXPECT_EQ(name, QStringLiteral("NAME"));
  // The column size reported for the name column is its declared varchar length.
  EXPECT_EQ(size, 30);
  db->GetColumnAttributes(1, size, name, type);
  EXPECT_EQ(name, QStringLiteral("ID"));
  EXPECT_EQ(type, SQL_INTEGER);
  db->GetColumnAttributes(3, size, name, type);
  EXPECT_EQ(getSQLTypeCategory(type), 2);

  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 1024, QString()), QStringLiteral("1"));
  EXPECT_EQ(db->GetData(2, 1024, QStringLiteral("NULL")), QStringLiteral("one"));
  QDateTime when;
  ASSERT_TRUE(db->GetDataAsDateTime(3, when));
  // The fraction ".25" in the inserted timestamp comes back as 250 milliseconds.
  EXPECT_EQ(when, QDateTime(QDate(2004, 3, 2), QTime(12, 30, 15, 250)));
  SQL_TIMESTAMP_STRUCT ts{};
  DateTimeToTimestamp(when, ts);
  EXPECT_EQ(ts.year, 2004);
  EXPECT_EQ(ts.month, 3);
  EXPECT_EQ(ts.day, 2);
  EXPECT_EQ(ts.hour, 12);
  EXPECT_EQ(ts.minute, 30);
  EXPECT_EQ(ts.second, 15);
  // The ODBC timestamp fraction counts nanoseconds, so 250 ms becomes 250000000.
  EXPECT_EQ(ts.fraction, 250000000u);

  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 1024, QString()), QStringLiteral("2"));
  // A NULL returns the default passed in, here "NULL", and the date read reports failure instead
  // of giving a value.
  EXPECT_EQ(db->GetData(2, 1024, QStringLiteral("NULL")), QStringLiteral("NULL"));
  EXPECT_FALSE(db->GetDataAsDateTime(3, when));
  ASSERT_TRUE(db->Fetch());
  bool isNull = true;
  // The empty string gives empty bytes with `isNull` set to false. `isNull` starts out true so
  // that a read which never touched it fails the check.
  EXPECT_EQ(db->GetDataBytes(2, 1024, &isNull), QByteArray());
  EXPECT_FALSE(isNull);
  db->CloseCursor();
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT \"NAME\" FROM \"%1\" WHERE \"ID\" = 2").arg(table)));
  ASSERT_TRUE(db->Fetch());
  // With an empty default, a NULL reads the same as an empty string.
  EXPECT_EQ(db->GetData(1, 1024, QString()), QString());
  EXPECT_FALSE(db->Fetch());
  db->CloseCursor();

  // Row counts; a searched UPDATE that touches no row is a success with 0 rows.
  owner.Got.clear();
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("UPDATE \"%1\" SET \"NAME\" = 'x' WHERE \"ID\" >= 2").arg(table)));
  EXPECT_EQ(db->NumResultCols(), 0);
  // `ID >= 2` matches rows 2 and 3.
  EXPECT_EQ(db->RowCount(), 2);
  db->CloseCursor();
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("UPDATE \"%1\" SET \"NAME\" = 'x' WHERE \"ID\" = 99").arg(table)));
  EXPECT_EQ(db->RowCount(), 0);
  db->CloseCursor();
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("DELETE FROM \"%1\" WHERE \"ID\" = 99").arg(table)));
  EXPECT_EQ(db->RowCount(), 0);
  db->CloseCursor();
  EXPECT_EQ(owner.Count(WM_DB_ERRORS), 0);

  // Prepared and native SQL.
  ASSERT_TRUE(db->Prepare(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(db->GetHSTMT())));
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 100, QString()), QStringLiteral("3"));
  db->CloseCursor();
  EXPECT_FALSE(db->NativeSQL(QStringLiteral("SELECT {fn UCASE('a')}")).isEmpty());
  // The list search is case-sensitive: "B" is found and "b" is not.
  EXPECT_TRUE(TDirectDB::IsInList({QStringLiteral("a"), QStringLiteral("B")}, QStringLiteral("B")));
  EXPECT_FALSE(TDirectDB::IsInList({QStringLiteral("a"), QStringLiteral("B")}, QStringLiteral("b")));
  EXPECT_EQ(TDirectDB::SQLTypeToCType(SQL_BIGINT), SQL_C_CHAR);
  EXPECT_EQ(TDirectDB::SQLTypeToCType(SQL_REAL), SQL_C_FLOAT);
  EXPECT_EQ(TDirectDB::SQLTypeToCType(SQL_TYPE_TIMESTAMP), SQL_C_TYPE_TIMESTAMP);
  EXPECT_EQ(TDirectDB::SQLTypeToCType(11), 11);
  EXPECT_EQ(TDirectDB::SQLTypeToCType(SQL_LONGVARBINARY), SQL_C_BINARY);

  // The result columns as catalog records.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT \"ID\", \"NAME\" FROM \"%1\"").arg(table)));
  QList<TDBFields*> fields;
  // The records are allocated for the caller, who deletes them with `qDeleteAll` once the checks
  // are done.
  ASSERT_TRUE(db->DescribeResultColumns(&fields));
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->FieldName, QStringLiteral("ID"));
  EXPECT_EQ(fields[0]->SQLType, SQL_INTEGER);
  EXPECT_EQ(fields[0]->CType, SQL_C_LONG);
  EXPECT_EQ(fields[1]->FieldName, QStringLiteral("NAME"));
  EXPECT_EQ(fields[1]->Size, 30);
  EXPECT_EQ(fields[1]->CType, SQL_C_CHAR);
  EXPECT_FALSE(fields[1]->TypeName.isEmpty());
  qDeleteAll(fields);
  db->CloseCursor();
  Drop(*db, table);
}

TEST_P(OdbcTest, LongValuesComeInPieces) {
  TOwner owner;
  auto db = Open(&owner);
  const QString table = T(QStringLiteral("long"));
  Drop(*db, table);
  const QString ascii = QString(3000, u'x');
  const QString wide = QString(3000, QChar(0x6F22)); // 9000 bytes of UTF-8
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (a text, b text)").arg(table),
            QStringLiteral("INSERT INTO \"%1\" VALUES ('%2', '%3')").arg(table, ascii, wide)});
  // A snapshot of the log so far, so that only lines written by these reads are counted.
  const QString before = DebugLogText();
  owner.Got.clear();
  struct TCase {
    int column, maxLength;
    QString expected;
    bool logged;
  };
  // Each value is read in pieces of 1023 bytes, and the loop stops only after the piece that
  // passes the limit. So the result can be longer than `maxLength`: two pieces make 2046
  // characters against 1024. 1023 is 3 × 341, so each piece ends on a whole 3-byte character, and
  // 5115 bytes give 1705 characters.
  const QList<TCase> cases = {
      {1, 1024, ascii.left(2046), true},  // two pieces of 1023
      {1, 32767, ascii, false},
      {2, 4096, wide.left(5115 / 3), true}, // the fifth piece of 1023 bytes passes 4096
      {2, 32767, wide, false},
  };
  for (const TCase& c : cases) {
    // Labels the case by number: column 2 with limit 4096 shows as 204096.
    SCOPED_TRACE(c.column * 100000 + c.maxLength);
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT a, b FROM \"%1\"").arg(table)));
    ASSERT_TRUE(db->Fetch());
    EXPECT_EQ(db->GetData(c.column, c.maxLength, QString()), c.expected);
    db->CloseCursor();
  }
  const QString log = DebugLogText().mid(before.size());
  // Exactly one stop is logged per limit that was passed. The two cases with 32767 stop at the end
  // of the data and log nothing.
  EXPECT_EQ(log.count(QStringLiteral("Data is longer than 1024. Breaking the loop.")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Data is longer than 4096. Breaking the loop.")), 1);
  // Reading in pieces is normal: no error text, no record.
  EXPECT_EQ(owner.Count(WM_DB_ERRORS), 0);
  // 01004 is the ODBC state for right-truncated string data, which reading in pieces must not
  // report.
  EXPECT_FALSE(log.contains(QStringLiteral("01004")));
  Drop(*db, table);
}

TEST_P(OdbcTest, TextRoundTripsAsUtf8) {
  auto db = Open();
  const QString table = QStringLiteral("Grüße € 漢字 ") + T(QStringLiteral("u"));
  const QString column = QStringLiteral("Spalte Grüße €漢字");
  const QString value = QStringLiteral("Grüße € 漢字 ✓");
  Drop(*db, table);
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (\"%2\" varchar(40))").arg(table, column),
            QStringLiteral("INSERT INTO \"%1\" VALUES ('%2')").arg(table, value)});
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT \"%2\" FROM \"%1\"").arg(table, column)));
  SQLLEN size = 0;
  QString name;
  db->GetColumnHeader(1, size, name);
  EXPECT_EQ(name, column);
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetDataBytes(1, 1024), value.toUtf8());
  db->CloseCursor();
  // The server sees characters, not bytes.
  EXPECT_EQ(Scalar(*db, QStringLiteral("SELECT length(\"%2\") FROM \"%1\"").arg(table, column)),
            QString::number(value.size()));
  // The literal goes through a parameterless statement and back byte for byte.
  EXPECT_EQ(Scalar(*db, QStringLiteral("SELECT '%1'").arg(value)), value);
  TGridModel grid;
  // The return value is the number of data rows placed. Row 0 of the grid is the header and holds
  // the column name.
  EXPECT_EQ(db->FillGrid(nullptr, QStringLiteral("SELECT \"%2\" FROM \"%1\"").arg(table, column), &grid, 10), 1);
  EXPECT_EQ(grid.Cell(0, 0), column);
  EXPECT_EQ(grid.CellBytes(0, 1), QByteArrayView(value.toUtf8()));
  Drop(*db, table);
}

TEST_P(OdbcTest, QuoteNameDoublesTheQuoteCharacter) {
  auto db = Open();
  const QString table = QStringLiteral("say \"hi\" ") + T(QStringLiteral("q"));
  const QString quoted = db->SqlText().Name(table);
  // The expected form is the name in double quotes with each inner quote doubled, which is how the
  // statements below reach a table with quotes in its name.
  EXPECT_EQ(quoted, u'"' + QString(table).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"');
  Run(*db, {QStringLiteral("CREATE TABLE %1 (a int)").arg(quoted), QStringLiteral("INSERT INTO %1 VALUES (7)").arg(quoted)});
  EXPECT_EQ(Scalar(*db, QStringLiteral("SELECT a FROM %1").arg(quoted)), QStringLiteral("7"));
  Run(*db, {QStringLiteral("DROP TABLE %1").arg(quoted)});
}

TEST_P(OdbcTest, MultipleResultSets) {
  auto db = Open();
  if (!IsPG()) {
    // SQLite runs one statement per call: the second is refused with an error, not ignored.
    EXPECT_FALSE(db->ExecSQL(QStringLiteral("SELECT 1; SELECT 2")));
    EXPECT_FALSE(db->GetErrorList().isEmpty());
    return;
  }
  // A temporary table disappears with the session, so it needs no drop.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("CREATE TEMP TABLE k_multi (i integer)")));
  db->CloseCursor();
  // Three results from one call: two row sets and then an update that matches no row.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT 1 AS a; SELECT 2 AS b, 'zwei' AS c; UPDATE k_multi SET i = 1 WHERE false")));
  EXPECT_EQ(db->NumResultCols(), 1);
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 100, QString()), QStringLiteral("1"));
  EXPECT_FALSE(db->Fetch());
  ASSERT_TRUE(db->MoreResults());
  EXPECT_EQ(db->NumResultCols(), 2);
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(2, 100, QString()), QStringLiteral("zwei"));
  ASSERT_TRUE(db->MoreResults());
  // The update's result has no columns and a row count of 0. After it, `MoreResults` reports that
  // nothing is left.
  EXPECT_EQ(db->NumResultCols(), 0);
  EXPECT_EQ(db->RowCount(), 0);
  EXPECT_FALSE(db->MoreResults());
  db->CloseCursor();
}

// ---- The worker's execution and Stop -----------------------------------------------------------

TEST_P(OdbcTest, ExecuteAsyncPostsExactlyOneMessagePerStatement) {
  TOwner owner;
  auto db = Open(&owner);
  struct TCase {
    QString sql;
    qintptr wParam;
  };
  const QString table = T(QStringLiteral("async"));
  Drop(*db, table);
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (i integer)").arg(table)});
  // `wParam` is the outcome the done message must carry: 0 after success, 2 after an error, and 1
  // after the statement that raises a notice.
  QList<TCase> cases = {{QStringLiteral("SELECT 1"), 0},
                        {QStringLiteral("SELECT * FROM no_such_table_k"), 2},
                        // touches no row: SQL_NO_DATA under ODBC 3, a success all the same
                        {QStringLiteral("UPDATE \"%1\" SET i = 2 WHERE i = 1").arg(table), 0}};
  if (IsPG())
    cases.append({QStringLiteral("DO $$ BEGIN RAISE NOTICE 'careful'; END $$"), 1});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    owner.Got.clear();
    // The statement runs on a worker thread while the owner lives on the GUI thread, where
    // `OnWorker` pumps its events.
    OnWorker([&] { db->ExecuteAsync(c.sql, &owner); });
    WaitFor([&] { return owner.Count(WM_STATEMENT_DONE) > 0; });
    // Waits 100 ms with a condition that is never true, so that a second done message, if one were
    // sent, would arrive before the count is checked.
    WaitFor([] { return false; }, 100); // nothing else may arrive
    ASSERT_EQ(owner.Count(WM_STATEMENT_DONE), 1);
    const TOwner::TGot* done = owner.Last(WM_STATEMENT_DONE);
    EXPECT_EQ(done->WParam, c.wParam);
    EXPECT_EQ(db->GetLastSQL(), c.sql);
    if (c.wParam == 2) {
      EXPECT_TRUE(done->Text.startsWith(QStringLiteral("SQL Error State:")));
      // Diagnostics went first, synchronously, on the window's thread.
      ASSERT_EQ(owner.Count(WM_DB_ERRORS), 1);
      EXPECT_TRUE(owner.Got[0].OnGuiThread);
      EXPECT_EQ(owner.Got[0].Msg, unsigned(WM_DB_ERRORS));
      EXPECT_FALSE(owner.Got[0].Records.isEmpty());
      // The cursor of the failed statement is closed: the statement is free for the next one.
      SQLSMALLINT n = 5;
      EXPECT_TRUE(db->ExecSQL(QStringLiteral("SELECT 2")));
      SQLNumResultCols(db->GetHSTMT(), &n);
      EXPECT_EQ(n, 1);
    } else if (c.wParam == 1) {
      EXPECT_TRUE(done->Text.contains(QStringLiteral("careful")));
      ASSERT_EQ(owner.Count(WM_DB_WARNINGS), 1);
      EXPECT_EQ(owner.Got[0].Msg, unsigned(WM_DB_WARNINGS));
      ASSERT_FALSE(owner.Got[0].Records.isEmpty());
      EXPECT_EQ(owner.Got[0].Records[0].sqlState, QStringLiteral("0000"));
    } else {
      EXPECT_TRUE(done->Text.isEmpty());
      EXPECT_EQ(owner.Count(WM_DB_ERRORS), 0);
    }
    db->CloseCursor();
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()); // silent: no box, also not from the worker

  // A prepared statement runs the same way.
  ASSERT_TRUE(db->Prepare(QStringLiteral("SELECT 3")));
  owner.Got.clear();
  // The statement prepared just before is run through the same worker path and must report
  // success. Its row is then fetched on this thread.
  OnWorker([&] { db->ExecuteAsync(QStringLiteral("SELECT 3"), &owner, false); });
  ASSERT_TRUE(WaitFor([&] { return owner.Count(WM_STATEMENT_DONE) == 1; }));
  EXPECT_EQ(owner.Last(WM_STATEMENT_DONE)->WParam, 0);
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 10, QString()), QStringLiteral("3"));
  db->CloseCursor();
  Drop(*db, table);
}

TEST_P(OdbcTest, CancelStopsALongStatementAndTheNextOneRuns) {
  TOwner owner;
  auto db = Open(&owner);
  // Both statements run for a long time and return nothing early. On SQLite the recursion has no
  // bound, and `x < 0` never matches.
  const QString slow = IsPG() ? QStringLiteral("SELECT pg_sleep(60)")
                              : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                               "SELECT count(*) FROM c WHERE x < 0");
  std::unique_ptr<QThread> worker(QThread::create([&] { db->ExecuteAsync(slow, &owner); }));
  worker->start();
  // Waits 0.7 seconds so that the worker is inside the driver when `Cancel` is called from this
  // thread.
  WaitFor([] { return false; }, 700); // the worker is inside the driver by now
  EXPECT_FALSE(worker->isFinished());
  db->Cancel();
  EXPECT_TRUE(db->IsCancelled());
  ASSERT_TRUE(WaitFor([&] { return owner.Count(WM_STATEMENT_DONE) == 1; }, 20000));
  worker->wait();
  EXPECT_EQ(owner.Last(WM_STATEMENT_DONE)->WParam, 2) << "the statement was cancelled, not run to its end";
  // The flag is still set after the cancelled statement ends. The next `ExecuteAsync` clears it,
  // as the check after "SELECT 42" shows.
  EXPECT_TRUE(db->IsCancelled());

  owner.Got.clear();
  OnWorker([&] { db->ExecuteAsync(QStringLiteral("SELECT 42"), &owner); });
  ASSERT_TRUE(WaitFor([&] { return owner.Count(WM_STATEMENT_DONE) == 1; }));
  EXPECT_EQ(owner.Last(WM_STATEMENT_DONE)->WParam, 0);
  EXPECT_FALSE(db->IsCancelled());
  ASSERT_TRUE(db->Fetch());
  EXPECT_EQ(db->GetData(1, 10, QString()), QStringLiteral("42"));
  db->CloseCursor();
}

// ---- Diagnostics -------------------------------------------------------------------------------

TEST_P(OdbcTest, DiagnosticsOnSilentAndShownConnections) {
  TOwner owner;
  auto db = Open(&owner);
  const QString bad = QStringLiteral("SELECT * FROM no_such_table_k");
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "boxes");
    Prompts().Clear();
    owner.Got.clear();
    db->SetSilent(silent);
    EXPECT_FALSE(db->ExecSQL(bad));
    ASSERT_EQ(owner.Count(WM_DB_ERRORS), 1);
    const QList<TDBErrorRecord>& records = db->GetErrorList();
    ASSERT_FALSE(records.isEmpty());
    const TDBErrorRecord& r = records[0];
    // An SQLSTATE is always five characters.
    EXPECT_EQ(r.sqlState.size(), 5);
    EXPECT_EQ(r.shownInBox, !silent);
    // The message to the owner carries as many records as the connection's error list holds.
    EXPECT_EQ(owner.Got[0].Records.size(), records.size());
    EXPECT_EQ(db->GetLastSQLState(), records.last().sqlState);
    EXPECT_EQ(db->GetLastNativeError(), records.last().nativeError);
    // The text of the record as the debug log got it.
    const QString line = QStringLiteral("SQL Error State:") + r.sqlState + QStringLiteral(", Native Error Code: ") +
                         QString::number(quint32(r.nativeError), 16).toUpper() + QStringLiteral(", ODBC Error: ") +
                         r.message;
    EXPECT_TRUE(DebugLogText().contains(line.left(60)));
    if (silent) {
      EXPECT_TRUE(Prompts().Asked().isEmpty());
      // Forced: the box even so.
      db->ExecSQL(bad);
      Prompts().Clear();
      // On a silent connection this call still shows the box, and the box's text is exactly what
      // the call returns.
      const QString text = db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT(), 2);
      ASSERT_EQ(Prompts().Asked().size(), 1);
      EXPECT_EQ(Prompts().Asked()[0].Text, text);
      EXPECT_TRUE(db->GetErrorList()[0].shownInBox);
    } else {
      ASSERT_EQ(Prompts().Asked().size(), 1);
      EXPECT_EQ(Prompts().Asked()[0].Caption, QStringLiteral("ODBC Error"));
      EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Warning);
      EXPECT_TRUE(Prompts().Asked()[0].Text.startsWith(QStringLiteral("SQL Error State:") + r.sqlState));
    }
    db->CloseCursor();
  }
  db->SetSilent(true);
  // A handle without records: empty text, empty list, WM_DB_ERRORS all the same; no warnings message.
  owner.Got.clear();
  Prompts().Clear();
  // A statement that succeeded has no records. Asking for its errors still sends `WM_DB_ERRORS`
  // with an empty list, while asking for warnings sends nothing.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("SELECT 1")));
  EXPECT_EQ(db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT()), QString());
  EXPECT_TRUE(db->GetErrorList().isEmpty());
  EXPECT_EQ(owner.Count(WM_DB_ERRORS), 1);
  EXPECT_EQ(db->GetWarningText(SQL_HANDLE_STMT, db->GetHSTMT(), 2), QString());
  EXPECT_EQ(owner.Count(WM_DB_WARNINGS), 0);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  db->CloseCursor();
}

TEST_P(OdbcTest, ManyRecordsAreSplitIntoTextsUnder2048) {
  if (!IsPG())
    GTEST_SKIP() << "SQLite gives one record per statement";
  TOwner owner;
  auto db = Open(&owner);
  // Twenty notices of 500 characters each make about 10000 characters of text, far more than one
  // box holds.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral(
      "DO $$ BEGIN FOR i IN 1..20 LOOP RAISE NOTICE '%', lpad(i::text, 500, '*'); END LOOP; END $$")));
  Prompts().Clear();
  owner.Got.clear();
  const QString warnings = db->GetWarningText(SQL_HANDLE_STMT, db->GetHSTMT(), 2);
  const int records = int(db->GetErrorList().size());
  ASSERT_GE(records, 1);
  EXPECT_EQ(owner.Count(WM_DB_WARNINGS), 1);
  ASSERT_FALSE(Prompts().Asked().isEmpty());
  for (const TScriptedPrompter::TAsked& a : Prompts().Asked()) {
    EXPECT_EQ(a.Caption, QStringLiteral("ODBC Warning"));
    // Each box holds under 2048 characters, so 10000 characters need at least 5 boxes. That is the
    // lower bound checked further down.
    EXPECT_LT(a.Text.size(), 2048);
  }
  // The last box equals the text the call returns, so the returned text is the final part of the
  // split.
  EXPECT_EQ(Prompts().Asked().last().Text, warnings);
  EXPECT_TRUE(warnings.contains(QStringLiteral("20")));
  ASSERT_EQ(records, 20);
  {
    EXPECT_GE(Prompts().Asked().size(), 5);
    for (const TDBErrorRecord& r : db->GetErrorList()) {
      EXPECT_EQ(r.sqlState, QStringLiteral("0000"));
      EXPECT_EQ(r.nativeError, 0);
    }
  }
  // The same records read as errors.
  Prompts().Clear();
  // Reading the same records as errors gives the same count and the same split into boxes.
  const QString errors = db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT(), 2);
  EXPECT_EQ(int(db->GetErrorList().size()), records);
  EXPECT_EQ(Prompts().Asked().last().Text, errors);
  for (const TScriptedPrompter::TAsked& a : Prompts().Asked())
    EXPECT_LT(a.Text.size(), 2048);
  db->CloseCursor();
}

// ---- Grid ---------------------------------------------------------------------------------------

TEST_P(OdbcTest, FillGridPlacesHeaderRowsAndWidths) {
  auto db = Open();
  const QString table = T(QStringLiteral("grid"));
  Drop(*db, table);
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (\"ID\" integer, c1 char(1), v varchar(255), l text)").arg(table)});
  QStringList values;
  for (int i = 1; i <= 250; ++i)
    values << QStringLiteral("(%1, 'a', %2, %3)")
                  .arg(i)
                  .arg(i % 10 == 0 ? QStringLiteral("NULL") : QStringLiteral("'v%1'").arg(i))
                  .arg(i == 3 ? QStringLiteral("'%1'").arg(QString(1500, u'L')) : QStringLiteral("''"));
  // One multi-row insert of 250 rows. Every tenth row has a NULL `v`, and row 3 has an `l` of 1500
  // characters.
  Run(*db, {QStringLiteral("INSERT INTO \"%1\" VALUES %2").arg(table, values.join(u','))});
  const QString all = QStringLiteral("SELECT \"ID\", c1, v, l FROM \"%1\" ORDER BY \"ID\"").arg(table);
  struct TCase {
    QString sql;
    int limit, placed, rows;
  };
  // Each case gives the row limit, the rows it must place and the grid's row count, which is one
  // header row plus the rows placed. A limit of 0 leaves only the header.
  const QList<TCase> cases = {
      {all, 100, 100, 101},
      {QStringLiteral("SELECT \"ID\", c1, v, l FROM \"%1\" WHERE \"ID\" <= 7 ORDER BY \"ID\"").arg(table), 100, 7, 8},
      {all, 0, 0, 1},
      {all, 1000, 250, 251},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.limit);
    TGridModel grid;
    // The grid starts with 9 columns, 20 rows and an old cell. Filling it must resize it to the
    // result's 4 columns and the rows placed.
    grid.SetColCount(9);
    grid.SetRowCount(20);
    grid.SetCell(8, 19, QStringLiteral("old"));
    EXPECT_EQ(db->FillGrid(nullptr, c.sql, &grid, c.limit), c.placed);
    EXPECT_EQ(grid.RowCount(), c.rows);
    ASSERT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("ID"));
    EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("c1"));
    EXPECT_EQ(grid.ColWidth(0), IsPG() ? 110 : 100); // display size 11 or 10
    EXPECT_EQ(grid.ColWidth(1), 50);                 // name of 2, display size 1: at least 5
    EXPECT_EQ(grid.ColWidth(2), 350);                // display size 255: at most 35
    if (c.placed >= 7) {
      EXPECT_EQ(grid.Cell(0, 7), QStringLiteral("7"));
      EXPECT_EQ(grid.Cell(2, 7), QStringLiteral("v7"));
      // Row 3's 1500-character value is longer than one 1023-byte piece and comes back whole.
      EXPECT_EQ(grid.Cell(3, 3), QString(1500, u'L')); // longer than one piece, under the maximum
    }
    if (c.placed >= 10) {
      EXPECT_EQ(grid.Cell(2, 10), QString()); // NULL: an empty cell
    }
  }
  // A statement that fails leaves the grid alone.
  TGridModel grid;
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.SetCell(1, 2, QStringLiteral("keep"));
  // A failed statement returns -1 and leaves the grid's size and cells as they were.
  EXPECT_EQ(db->FillGrid(nullptr, QStringLiteral("SELECT * FROM no_such_table_k"), &grid, 10), -1);
  EXPECT_EQ(grid.Cell(1, 2), QStringLiteral("keep"));
  EXPECT_EQ(grid.RowCount(), 3);
  Drop(*db, table);
}

// ---- Unattended output ---------------------------------------------------------------------------

// A line of the output file: cells filled with blanks to their widths, each followed by a blank.
QByteArray Cells(const QList<QPair<QString, int>>& cells) {
  QString line;
  for (const auto& c : cells)
    line += c.first.leftJustified(c.second, u' ', true) + u' ';
  return line.toUtf8() + "\r\n";
}

TEST_P(OdbcTest, ExecuteToOutputWritesTheFixedWidthFile) {
  const QString file = NewTmpDir(QStringLiteral("out")) + QStringLiteral("/run.txt");
  const QString table = T(QStringLiteral("out"));
  const int idWidth = IsPG() ? 11 : 10; // the drivers' display sizes of integer
  const QString x600 = QString(600, u'x');
  QByteArray expected;
  {
    // This constructor writes to a file. Such a connection is silent and has no owner window, so
    // nothing can show a box.
    TDirectDB db(User(), Password(), Dsn(), file);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_TRUE(db.IsSilent());
    EXPECT_EQ(db.GetOwnerWindow(), nullptr);
    EXPECT_TRUE(db.HasOutputFile());
    Drop(db, table);
    const QStringList script = {
        QStringLiteral("CREATE TABLE \"%1\" (\"ID\" integer, \"NAME\" varchar(30), \"LONGV\" varchar(600))").arg(table),
        QStringLiteral("INSERT INTO \"%1\" VALUES (1, 'Grüße €', NULL), (2, NULL, NULL), (3, '', NULL), "
                       "(4, '漢字 ist länger als dreißig Ze', NULL), (5, 'x', '%2')")
            .arg(table, x600),
        QStringLiteral("SELECT \"ID\", \"NAME\" FROM \"%1\" WHERE \"ID\" <= 4 ORDER BY \"ID\"").arg(table),
        QStringLiteral("SELECT \"LONGV\" FROM \"%1\" WHERE \"ID\" = 5").arg(table),
        QStringLiteral("SELECT * FROM no_such_table_k"),
        QStringLiteral("UPDATE \"%1\" SET \"NAME\" = 'u' WHERE \"ID\" <= 5").arg(table),
        QStringLiteral("UPDATE \"%1\" SET \"NAME\" = 'u' WHERE \"ID\" = 99").arg(table),
    };
    QList<bool> results;
    for (const QString& s : script)
      results << db.ExecuteToOutput(s);
    // Only the fifth statement, the select from the missing table, fails.
    EXPECT_EQ(results, (QList<bool>{true, true, true, true, false, true, true}));
    EXPECT_EQ(db.GetFailedStatementCount(), 1);
    // DDL and an update that matches no row both write this line. The failing statement writes
    // nothing to the file: its text goes to the debug log, which is checked at the end.
    const QByteArray none = "This command did not return data, and it did not return any rows\r\n";
    expected += none;
    expected += "5 Row(s) affected \r\n";
    expected += Cells({{QStringLiteral("ID"), idWidth}, {QStringLiteral("NAME"), 30}});
    expected += Cells({{QString(idWidth, u'-'), idWidth}, {QString(30, u'-'), 30}});
    expected += Cells({{QStringLiteral("1"), idWidth}, {QStringLiteral("Grüße €"), 30}});
    expected += Cells({{QStringLiteral("2"), idWidth}, {QStringLiteral("NULL"), 30}});
    expected += Cells({{QStringLiteral("3"), idWidth}, {QString(), 30}});
    expected += Cells({{QStringLiteral("4"), idWidth}, {QStringLiteral("漢字 ist länger als dreißig Ze"), 30}});
    expected += " \r\n4 Row(s) affected \r\n \r\n";
    // The `LONGV` column is declared 600 wide but is shown at 512 wide. The 600-character value is
    // still written whole.
    expected += Cells({{QStringLiteral("LONGV"), 512}});
    expected += Cells({{QString(512, u'-'), 512}});
    expected += x600.toUtf8() + " \r\n"; // whole: longer than its column of 512
    expected += " \r\n1 Row(s) affected \r\n \r\n";
    expected += "5 Row(s) affected \r\n";
    expected += none;
    // A literal check of the exact bytes of one line.
    if (!IsPG()) {
      // On SQLite the integer is 10 wide, so the row is "1", nine blanks and the separator,
      // followed by the UTF-8 bytes of the padded name.
      EXPECT_TRUE(expected.contains("1          Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC                        \r\n"));
    }
    Drop(db, table);
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray got = f.readAll();
  f.close();
  // Only the prefix is compared, so the check does not depend on anything written after it.
  EXPECT_EQ(got.left(expected.size()), expected);
  EXPECT_TRUE(DebugLogText().contains(QStringLiteral("no_such_table_k")));

  // A second run appends; a run whose connect failed writes why, then one line per statement.
  {
    TDirectDB db(User(), Password(), Dsn(), file);
    EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT 'a' AS k")));
  }
  {
    // The connect fails, so the file gets the reason with its IM002 state, then one "not
    // established" line for each statement. Each such statement counts as failed.
    TDirectDB db(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("No Such Data Source Korvel"), file);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_FALSE(db.ExecuteToOutput(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db.ExecuteToOutput(QStringLiteral("SELECT 2")));
    EXPECT_EQ(db.GetFailedStatementCount(), 2);
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray again = f.readAll();
  EXPECT_TRUE(again.startsWith(got));
  const QByteArray tail = again.mid(got.size());
  EXPECT_TRUE(tail.contains("k"));
  EXPECT_TRUE(tail.contains(" \r\n1 Row(s) affected \r\n \r\n"));
  EXPECT_TRUE(tail.contains("SQL Error State:IM002"));
  EXPECT_TRUE(tail.endsWith("Database connection not established\r\nDatabase connection not established\r\n"));
  // Without a file nothing is written anywhere, and nothing fails.
  TDirectDB quiet(User(), Password(), Dsn(), QStringLiteral("  "));
  EXPECT_FALSE(quiet.HasOutputFile());
  EXPECT_TRUE(quiet.ExecuteToOutput(QStringLiteral("SELECT 1")));
}

TEST_P(OdbcTest, StatementWithANulCharacterIsRefusedOnEveryPath) {
  TOwner owner;
  auto db = Open(&owner);
  const QString table = T(QStringLiteral("nul"));
  Drop(*db, table);
  Run(*db, {QStringLiteral("CREATE TABLE \"%1\" (id integer)").arg(table),
            QStringLiteral("INSERT INTO \"%1\" VALUES (1), (2), (3)").arg(table)});
  // A driver would stop at the NUL and delete every row.
  const QString sql = QStringLiteral("DELETE FROM \"%1\"").arg(table) + QChar(0) + QStringLiteral(" WHERE id = 2");
  const QString out = NewTmpDir(QStringLiteral("nul")) + QStringLiteral("/out.txt");
  TDirectDB unattended(User(), Password(), Dsn(), out);
  ASSERT_TRUE(unattended.IsConnected());
  const struct {
    const char* path;
    std::function<bool()> run; // true when the statement was accepted
    TDirectDB* conn;
  } paths[] = {
      {"ExecSQL", [&] { return db->ExecSQL(sql); }, db.get()},
      {"Prepare", [&] { return db->Prepare(sql); }, db.get()},
      {"ExecuteAsync",
       [&] {
         owner.Got.clear();
         OnWorker([&] { db->ExecuteAsync(sql, &owner); });
         EXPECT_TRUE(WaitFor([&] { return owner.Count(WM_STATEMENT_DONE) == 1; }));
         const TOwner::TGot* done = owner.Last(WM_STATEMENT_DONE);
         EXPECT_TRUE(done && done->Text.contains(QStringLiteral("NUL character")));
         // "Accepted" here means the done message did not report an error.
         return done && done->WParam != 2;
       },
       db.get()},
      {"ExecuteToOutput", [&] { return unattended.ExecuteToOutput(sql); }, &unattended},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    owner.Got.clear();
    EXPECT_FALSE(p.run());
    ASSERT_EQ(p.conn->GetErrorList().size(), 1);
    EXPECT_EQ(p.conn->GetErrorList()[0].sqlState, QStringLiteral("22021"));
    EXPECT_EQ(p.conn->GetLastSQLState(), QStringLiteral("22021"));
    if (p.conn == db.get()) {
      // The window hears of it as of any error of the driver.
      ASSERT_GE(owner.Count(WM_DB_ERRORS), 1);
      EXPECT_EQ(owner.Last(WM_DB_ERRORS)->Records.value(0).sqlState, QStringLiteral("22021"));
    }
    // The cursor is closed so that the count below can run on the same statement handle.
    db->CloseCursor();
    EXPECT_EQ(Scalar(*db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)), QStringLiteral("3"));
  }
  // Only the unattended connection counts failed statements, and only its own path ran on it.
  EXPECT_EQ(unattended.GetFailedStatementCount(), 1);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  Drop(*db, table);
}

TEST_P(OdbcTest, OutputFileFailuresAreSeen) {
  // A file that cannot be opened: the connection is not even tried.
  const QString dir = NewTmpDir(QStringLiteral("outdir"));
  const struct {
    const char* name;
    QString file;
  } unopenable[] = {
      {"a folder", dir},
      {"a missing folder", dir + QStringLiteral("/missing/out.txt")},
      {"a name too long", dir + u'/' + QString(5000, u'x')},
  };
  // The output file is opened before connecting, so each of these leaves the object unconnected,
  // with the open failure as its output error.
  for (const auto& c : unopenable) {
    SCOPED_TRACE(c.name);
    TDirectDB db(User(), Password(), Dsn(), c.file);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_FALSE(db.HasOutputFile());
    EXPECT_TRUE(db.GetOutputError().startsWith(QStringLiteral("Cannot open the output file"))) << db.GetOutputError().toStdString();
  }

  // A full disk: the first write fails, the statement fails, nothing more is written.
  if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
    // Opening `/dev/full` succeeds, but every write to it fails with a full-disk error. This tests
    // a failure that only shows up when writing.
    TDirectDB db(User(), Password(), Dsn(), QStringLiteral("/dev/full"));
    ASSERT_TRUE(db.IsConnected());
    EXPECT_TRUE(db.GetOutputError().isEmpty());
    EXPECT_FALSE(db.ExecuteToOutput(QStringLiteral("SELECT 1 AS one")));
    EXPECT_TRUE(db.GetOutputError().startsWith(QStringLiteral("Cannot write the output file"))) << db.GetOutputError().toStdString();
    EXPECT_EQ(db.GetFailedStatementCount(), 1);
    // Closing reports the earlier write failure again.
    EXPECT_FALSE(db.CloseOutputFile());
  }

  // A new output file is the user's alone; an existing one keeps its mode.
  const QString fresh = dir + QStringLiteral("/fresh.txt");
  {
    TDirectDB db(User(), Password(), Dsn(), fresh);
    EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT 1 AS one")));
    EXPECT_TRUE(db.CloseOutputFile());
    EXPECT_TRUE(db.GetOutputError().isEmpty());
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for the group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(OdbcTest, OutputFileHoldsEveryResultSetAndUnknownSizesTakeTheCap) {
  const QString file = NewTmpDir(QStringLiteral("out")) + QStringLiteral("/sets.txt");
  {
    TDirectDB db(User(), Password(), Dsn(), file);
    ASSERT_TRUE(db.IsConnected());
    if (IsPG()) {
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c")));
      // bytea: the driver knows no display size; the value is written whole (its text form).
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT '\\x0102ff'::bytea AS b")));
    } else {
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT 1 AS a")));
    }
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  if (!IsPG()) {
    EXPECT_EQ(text.count("Row(s) affected"), 1);
    return;
  }
  // One block per result set, each as a result set of its own is written (int4: 11 wide).
  auto block = [](char name, char value) {
    // One result set as written: the one-character name padded to the int4 width of 11, a row of
    // 11 dashes, the value padded the same way, then the blank line, the row count and another
    // blank line.
    return QByteArray(1, name) + QByteArray(10, ' ') + " \r\n" + QByteArray(11, '-') + " \r\n" + QByteArray(1, value) +
           QByteArray(10, ' ') + " \r\n \r\n1 Row(s) affected \r\n \r\n";
  };
  EXPECT_TRUE(text.startsWith(block('a', '1') + block('b', '2') + block('c', '3'))) << text.toStdString();
  EXPECT_EQ(text.count("Row(s) affected"), 4);
  // Finds the header of the last result, the bytea column named "b". The line is cut out between
  // the line end before it and the next one.
  const qsizetype at = text.lastIndexOf("\r\nb ");
  ASSERT_GE(at, 0) << text.toStdString();
  const QByteArray header = text.mid(at + 2, text.indexOf("\r\n", at + 2) - at - 2);
  // "b" plus 511 blanks fills the 512 width, followed by the separator blank.
  EXPECT_EQ(header, QByteArray("b") + QByteArray(511, ' ') + ' ') << "the bytea column takes the 512 cap";
  EXPECT_TRUE(text.contains(QByteArray("0102ff") + QByteArray(506, ' ') + " \r\n")) << text.toStdString();
}

TEST_P(OdbcTest, AFetchThatFailsPartWayFailsTheStatement) {
  const QString file = NewTmpDir(QStringLiteral("out")) + QStringLiteral("/partial.txt");
  // The rows stop part way: on PostgreSQL the server ends the session itself (the server killed
  // as far as the connection can tell) after the first blocks of rows have arrived; on SQLite an
  // integer overflow stops the statement at its fifth row.
  const QString sql =
      IsPG() ? QStringLiteral("SELECT g, CASE WHEN g = 5000 THEN pg_terminate_backend(pg_backend_pid()) END AS t "
                              "FROM generate_series(1, 10000) g")
             : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) "
                              "SELECT x, CASE WHEN x < 5 THEN x ELSE abs(-9223372036854775807 - 1) END AS v FROM c");
  // The rows arrive as they are fetched only when the driver is set to stream them: SQLite's with
  // StepAPI on, PostgreSQL's reading a cursor (by default both read the whole result at execute).
  QString dsn;
  if (IsPG()) {
    // A PostgreSQL data source that reads rows through a cursor in blocks, so rows from before the
    // session ends have already been fetched when the fetch fails.
    dsn = PgBlockFetchDsn();
  } else {
    dsn = QStringLiteral("Korvel Test SQLite stepping");
    // A SQLite data source with `StepAPI` on, so the overflow in `abs` of the smallest 64-bit
    // integer surfaces at the fifth row's fetch, not at execute.
    RegisterDsn(dsn, {QStringLiteral("Driver=SQLite3"),
                      QStringLiteral("Database=") + NewTmpDir(QStringLiteral("stepping")) + QStringLiteral("/s.db"),
                      QStringLiteral("StepAPI=1")});
  }
  TDirectDB db(User(), Password(), dsn, file);
  ASSERT_TRUE(db.IsConnected()) << db.GetOutputError().toStdString() << " "
                                << (db.GetErrorList().isEmpty() ? std::string("no record")
                                                                : db.GetErrorList().first().message.toStdString());
  EXPECT_FALSE(db.ExecuteToOutput(sql));
  EXPECT_EQ(db.GetFailedStatementCount(), 1);
  EXPECT_TRUE(db.CloseOutputFile());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // No row-count line may appear, because one would make a cut-off result look complete.
  EXPECT_FALSE(text.contains("Row(s) affected \r\n")) << "a result cut short never looks complete";
  EXPECT_TRUE(text.contains("SQLFetch returned an error after ")) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcTest, ::testing::Values(TDriver::SQLite, TDriver::PG),
                         [](const ::testing::TestParamInfo<TDriver>& info) {
                           // Test names end in the driver's name, so a failure report shows which
                           // driver it came from.
                           return info.param == TDriver::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

} // namespace
