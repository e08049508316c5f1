#include "core/Todbc.h"

#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/LongValues.h"
#include "core/RowPages.h"
#include "core/ValueIO.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

SQLHENV SharedODBCEnvironment = SQL_NULL_HENV;
TDirectDB::TLoginHandler TDirectDB::LoginHandler = nullptr;

namespace {

// The ODBC version the shared environment was set to (2 or 3).
int g_envOdbcVersion = 2;

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Text of a zero-terminated buffer of capacity bytes that the driver may have cut.
QString FromBuffer(const char* buf, int capacity) {
  const int len = int(strnlen(buf, size_t(capacity)));
  return QString::fromUtf8(buf, Utf8CompleteLen(buf, len));
}

// A value of at least this many bytes is written to the unattended output file from the reader's
// buffer, not copied into the line first. It is past any column's width (four bytes a character at
// most, 512 characters a column), so it takes no blanks after it.
constexpr qsizetype OutputDirectBytes = 64 * 1024;

// Appends v whole, then blanks up to width characters: AppendPadded's line, and the rest of a
// value longer than its column after it.
void AppendFilled(QByteArray& line, QByteArrayView v, int width) {
  const int len = int(v.size());
  const int taken = AppendPadded(line, v.data(), len, width);
  if (taken < len)
    line.append(v.data() + taken, len - taken);
}

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

} // namespace

// ---- Environment -----------------------------------------------------------------------------

bool AllocODBCEnvironment() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (SharedODBCEnvironment != SQL_NULL_HENV)
    return true;
  SQLHENV env = SQL_NULL_HENV;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
    ShowInfo(QStringLiteral("Most probable cause for this error is an older version of ODBC manager. "
                            "Korvel requires version 3.x for ODBC manager"));
    return false;
  }
  const int wanted = StrToIntDef(ReadSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("2")), 2);
  const int version = wanted == 3 ? 3 : 2;
  const SQLRETURN rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(version == 3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2), 0);
  if (!Ok(rc)) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  g_envOdbcVersion = version;
  SharedODBCEnvironment = env;
  return true;
}

void DateTimeToTimestamp(const QDateTime& value, SQL_TIMESTAMP_STRUCT& ts) {
  const QDate d = value.date();
  const QTime t = value.time();
  ts.year = SQLSMALLINT(d.year());
  ts.month = SQLUSMALLINT(d.month());
  ts.day = SQLUSMALLINT(d.day());
  ts.hour = SQLUSMALLINT(t.hour());
  ts.minute = SQLUSMALLINT(t.minute());
  ts.second = SQLUSMALLINT(t.second());
  ts.fraction = SQLUINTEGER(t.msec()) * 1000000u;
}

// ---- Construction ----------------------------------------------------------------------------

TDirectDB::TDirectDB(QObject* owner, bool isSilent) : silent(isSilent), ownerWindow(owner) {
  Init();
  Connect();
}

TDirectDB::TDirectDB(QObject* owner, const QString& uid, const QString& pwd, const QString& source, bool isSilent)
    : silent(isSilent), dsn(source), ownerWindow(owner), password(pwd), userID(uid) {
  Init();
  Connect();
}

TDirectDB::TDirectDB(QObject* owner, const QString& uid, const QString& pwd, const QString& source, bool isSilent,
                     TNoLoginDialog)
    : silent(isSilent), dsn(source), ownerWindow(owner), password(pwd), userID(uid), noLoginDialog(true) {
  Init();
  Connect();
}

TDirectDB::TDirectDB(QObject* owner, const QString& uid, const QString& pwd, const QString& source, bool isSilent,
                     const TAskWhenLacking& ask)
    : silent(isSilent), dsn(source), ownerWindow(owner), password(pwd), userID(uid), askWhenLacking(true),
      loginPurpose(ask.purpose) {
  Init();
  Connect();
}

TDirectDB::TDirectDB(const QString& uid, const QString& pwd, const QString& source, const QString& outputFileName)
    : silent(true), dsn(source), password(pwd), userID(uid) {
  Init();
  // The file first: a run whose results cannot be kept does not connect.
  if (OpenOutputFile(outputFileName))
    Connect();
}

struct TDirectDB::TKeywordSource {
  std::mutex lock;
  TDirectDB* db = nullptr;
};

QStringList TDirectDB::ReadServerKeywords(const QString& query) {
  QStringList words;
  if (!connected)
    return words;
  TStatementGuard st(this);
  const QByteArray text = query.toUtf8();
  if (st.handle() == SQL_NULL_HSTMT ||
      !Ok(SQLExecDirect(st.handle(), (SQLCHAR*)text.constData(), SQLINTEGER(text.size())))) {
    DebugLog(QStringLiteral("The server's keywords could not be read: ") +
             (st.handle() == SQL_NULL_HSTMT ? GetErrorText(SQL_HANDLE_DBC, hdbc, 2)
                                            : GetErrorText(SQL_HANDLE_STMT, st.handle(), 2)));
    return words;
  }
  char word[256];
  SQLLEN ind = 0;
  while (Ok(SQLFetch(st.handle())))
    if (Ok(SQLGetData(st.handle(), 1, SQL_C_CHAR, word, sizeof word, &ind)) && ind != SQL_NULL_DATA)
      words << FromBuffer(word, int(sizeof word - 1));
  return words;
}

TDirectDB::~TDirectDB() {
  if (keywordSource) {
    const std::lock_guard<std::mutex> hold(keywordSource->lock);
    keywordSource->db = nullptr;
  }
  errorList.clear();
  typeList.clear();
  CloseOutputFile();
  Disconnect();
}

void TDirectDB::Init() {
  errorList.clear();
  typeList.clear();
  if (SharedODBCEnvironment == SQL_NULL_HENV)
    AllocODBCEnvironment();
}

void TDirectDB::ReportConnectFailure(const QString& text, SQLSMALLINT handleType, SQLHANDLE handle) {
  DebugLog(text);
  const QString diag = GetErrorText(handleType, handle);
  DebugLog(diag);
  WriteOutput(text + diag);
}

namespace {
// The purpose of the login being asked for, while LoginHandler runs (GUI thread only).
QString g_loginPurpose;
} // namespace

QString TDirectDB::LoginPurpose() { return g_loginPurpose; }

bool TDirectDB::AskLogin() {
  if (!LoginHandler)
    return false;
  QStringList sources;
  GetDataSourceList(&sources);
  QString d = dsn, u = userID, p = password;
  TConnOptions o;
  const QString before = std::exchange(g_loginPurpose, loginPurpose);
  const bool ok = LoginHandler(sources, d, u, p, o);
  g_loginPurpose = before;
  if (!ok)
    return false;
  dsn = d;
  userID = u;
  password = p;
  connOptions = o;
  return true;
}

bool TDirectDB::Connect() {
  connOptions = TConnOptions();
  if (askWhenLacking) {
    // The values given first, as they stand; the dialog only for what they lack.
    // A failure here shows no box: the dialog that follows is the answer to it.
    if (!dsn.trimmed().isEmpty()) {
      const bool wasSilent = std::exchange(silent, true);
      const bool connectedAsGiven = ConnectAsHeld(false);
      silent = wasSilent;
      if (connectedAsGiven)
        return true;
    }
    return AskLogin() && ConnectAsHeld(true);
  }
  if (userID.isEmpty() && !noLoginDialog && !AskLogin())
    return false;
  return ConnectAsHeld(!noLoginDialog);
}

bool TDirectDB::ConnectAsHeld(bool storeConnString) {
  if (SharedODBCEnvironment == SQL_NULL_HENV) {
    DebugLog(QStringLiteral("SQLAllocHandle returned an error. Message is: "));
    WriteOutput(QStringLiteral("SQLAllocHandle returned an error. Message is: "));
    return false;
  }
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, SharedODBCEnvironment, &hdbc);
  if (!Ok(rc)) {
    hdbc = SQL_NULL_HDBC;
    DebugLog(QStringLiteral("SQLAllocHandle returned an error. Message is: "));
    const QString diag = GetErrorText(SQL_HANDLE_ENV, SharedODBCEnvironment);
    DebugLog(diag);
    WriteOutput(diag);
    return false;
  }

  SetBusy(true);
  const bool byString = userID == QStringLiteral("-1") && password == QStringLiteral("-1");
  const QString given = dsn;
  // The connection as given: a data source name and a login, or a connection string (whose
  // completed form the driver writes to out).
  std::vector<char> out(8192, 0);
  SQLSMALLINT outLen = 0;
  const auto connectAsGiven = [&] {
    const QByteArray d = given.toUtf8(), u = userID.toUtf8(), p = password.toUtf8();
    return byString ? SQLDriverConnect(hdbc, nullptr, (SQLCHAR*)d.constData(), SQLSMALLINT(d.size()), (SQLCHAR*)out.data(),
                                       SQLSMALLINT(out.size()), &outLen, SQL_DRIVER_NOPROMPT)
                    : SQLConnect(hdbc, (SQLCHAR*)d.constData(), SQL_NTS, (SQLCHAR*)u.constData(), SQL_NTS,
                                 (SQLCHAR*)p.constData(), SQL_NTS);
  };
  rc = connectAsGiven();
  if (byString) {
    if (Ok(rc) && outLen > 0 && outLen < SQLSMALLINT(out.size()))
      dsn = QString::fromUtf8(out.data(), outLen);
    // The password stays in memory (dsn) for connections made from this one, never in the store.
    if (storeConnString)
      WriteSetting(QStringLiteral("ConnString"), RemovePasswordAttributes(dsn));
  }
  sqliteSteps = false;
  mainSteps = false;
  if (Ok(rc)) {
    // SQLite3 ODBC is opened again, on the same database, with its step API (see TStreamedQuery);
    // where that fails, as it was.
    const QString stepping = SqliteStepConnection(given, byString);
    if (!stepping.isEmpty()) {
      const QByteArray in = stepping.toUtf8();
      SQLDisconnect(hdbc);
      sqliteSteps = Ok(SQLDriverConnect(hdbc, nullptr, (SQLCHAR*)in.constData(), SQLSMALLINT(in.size()), nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT));
      if (!sqliteSteps)
        rc = connectAsGiven();
    }
  }
  if (!Ok(rc)) {
    SetBusy(false);
    DebugLog(QStringLiteral("SQLConnect returned an error. Message is: "));
    const QString diag = GetErrorText(SQL_HANDLE_DBC, hdbc);
    DebugLog(diag);
    WriteOutput(diag);
    connected = false;
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    hdbc = SQL_NULL_HDBC;
    return false;
  }
  connected = true;

  rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
  if (!Ok(rc)) {
    hstmt = SQL_NULL_HSTMT;
    SetBusy(false);
    ReportConnectFailure(QStringLiteral("SQLAllocHandle return an error. Message is: "), SQL_HANDLE_DBC, hdbc);
    Disconnect();
    return false;
  }

  if (connOptions.serverSideCursor) {
    // Only the cursor type changes; rows are still fetched one at a time.
    rc = SQLSetStmtAttr(hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC), 0);
    if (!Ok(rc))
      ReportConnectFailure(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_CURSOR_TYPE. Message is: "),
                           SQL_HANDLE_STMT, hstmt);
  }

  if (!connOptions.autoCommit) {
    rc = SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!Ok(rc)) {
      ReportConnectFailure(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_AUTOCOMMIT. Message is: "),
                           SQL_HANDLE_DBC, hdbc);
      connOptions.autoCommit = true;
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
      ReportConnectFailure(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_AUTOCOMMIT: "),
                           SQL_HANDLE_DBC, hdbc);
    }
  }

  ReadDriverInfo();
  SetBusy(false);
  return true;
}

void TDirectDB::Disconnect() {
  EndShownPages();
  if (hstmt != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    hstmt = SQL_NULL_HSTMT;
  }
  if (hdbc != SQL_NULL_HDBC) {
    if (connected) {
      if (!Ok(SQLDisconnect(hdbc))) {
        // An open transaction keeps the driver from disconnecting: it is rolled back.
        SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK);
        SQLDisconnect(hdbc);
      }
    }
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    hdbc = SQL_NULL_HDBC;
  }
  connected = false;
}

QString TDirectDB::Utf8Info(SQLUSMALLINT infoType, int bufferSize, SQLRETURN* rcOut) {
  std::vector<char> buf(size_t(bufferSize) + 1, 0);
  SQLSMALLINT len = 0;
  const SQLRETURN rc = SQLGetInfo(hdbc, infoType, buf.data(), SQLSMALLINT(bufferSize), &len);
  if (rcOut)
    *rcOut = rc;
  if (!Ok(rc))
    return QString();
  return FromBuffer(buf.data(), bufferSize);
}

void TDirectDB::ReadDriverInfo() {
  SQLRETURN rc = SQL_SUCCESS;
  const QString ownerTerm = Utf8Info(SQL_OWNER_TERM, 50, &rc);
  if (!Ok(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc, 2));
    return;
  }
  usesOwners = !ownerTerm.isEmpty();
  currentCatalog = ReadCurrentCatalog();

  SQLUINTEGER oj = 0;
  SQLGetInfo(hdbc, SQL_OJ_CAPABILITIES, &oj, sizeof(oj), nullptr);
  ojCapabilities = oj;
  SQLUSMALLINT v = 0;
  SQLGetInfo(hdbc, SQL_MAX_TABLE_NAME_LEN, &v, sizeof(v), nullptr);
  maxTableNameLen = v;
  v = 0;
  SQLGetInfo(hdbc, SQL_MAX_COLUMN_NAME_LEN, &v, sizeof(v), nullptr);
  maxColumnNameLen = v;
  v = 0;
  SQLGetInfo(hdbc, SQL_MAX_CONCURRENT_ACTIVITIES, &v, sizeof(v), nullptr);
  maxStatements = v;
  v = 0;
  SQLGetInfo(hdbc, SQL_IDENTIFIER_CASE, &v, sizeof(v), nullptr);
  identifierCase = qint16(v);
  quoteChar = Utf8Info(SQL_IDENTIFIER_QUOTE_CHAR, 31);
  dbUserName = Utf8Info(SQL_USER_NAME, 255);
  dbmsVersion = Utf8Info(SQL_DBMS_VER, 512);
  driverName = Utf8Info(SQL_DRIVER_NAME, 512);
  driverVersion = Utf8Info(SQL_DRIVER_VER, 512);
  {
    TSqlDialect dialect;
    dialect.quoteChar = quoteChar;
    dialect.usesOwners = usesOwners;
    dialect.identifierCase = identifierCase;
    const QString dbmsName = GetDBMSName();
    // psqlODBC reads dates, times and time stamps through its own date structure; the SQLite driver
    // doubles in fifteen digits and texts up to a NUL; MariaDB's hands binary data as raw bytes.
    const TValueServer server = ValueServerOf(dbmsName);
    serverWritesValues = server == TValueServer::PostgreSQL || server == TValueServer::SQLite;
    binaryAsRawBytes = server == TValueServer::MariaDB;
    // psqlODBC reads a whole result unless its declare/fetch is on (see TStreamedQuery).
    declareFetch = driverName.contains(QStringLiteral("psqlodbc"), Qt::CaseInsensitive);
    dialect.server = TSqlDialect::ServerForDBMS(dbmsName);
    dialect.mariadb = dbmsName.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive);
    dialect.versionId = TSqlDialect::VersionId(dbmsVersion);
    dialect.literals = TSqlDialect::LiteralsForDBMS(dbmsName);
    // MySQL's and MariaDB's modes are read now; PostgreSQL's when the first script is cut, as
    // connecting to PostgreSQL runs no query of its own.
    sessionModesRead = dialect.server != TSqlDialect::TServer::PostgreSQL && ReadSessionModes(dialect);
    const QString keywords = Utf8Info(SQL_KEYWORDS, 32767);
    for (const QString& k : keywords.split(u',', Qt::SkipEmptyParts))
      dialect.keywords.insert(k);
    // The server's own reserved words where it lists them (psqlODBC reports no SQL_KEYWORDS): read
    // when a name is first checked, never while connecting.
    if (const QString query = TSqlDialect::KeywordQuery(dbmsName); !query.isEmpty()) {
      keywordSource = std::make_shared<TKeywordSource>();
      keywordSource->db = this;
      dialect.serverKeywords = [source = keywordSource, query] {
        const std::lock_guard<std::mutex> hold(source->lock);
        return source->db ? source->db->ReadServerKeywords(query) : QStringList();
      };
    }
    sqlText = TSqlText(std::move(dialect));
  }

  // "03.52" and the like, read the same whatever the user's number format.
  odbcVersionText = Utf8Info(SQL_DRIVER_ODBC_VER, 50);
  static const QRegularExpression number(QStringLiteral("^\\s*\\d+(\\.\\d*)?\\s*$"));
  bool ok = number.match(odbcVersionText).hasMatch();
  const float parsed = ok ? odbcVersionText.trimmed().toFloat(&ok) : 0.0f;
  if (!ok) {
    DebugLog(QStringLiteral("ODBC Version info returned by the driver is not a floating point."));
    odbcVersionText = QStringLiteral("Unknown");
    odbcVersion = 0.0f;
  } else {
    odbcVersion = parsed;
  }
  LoadTypeInfo();
}

QString TDirectDB::ReadCurrentCatalog() {
  if (usesOwners || Utf8Info(SQL_CATALOG_NAME, 7) != QStringLiteral("Y"))
    return QString();
  char buf[512] = {0};
  SQLINTEGER len = 0;
  const SQLRETURN rc = SQLGetConnectAttr(hdbc, SQL_ATTR_CURRENT_CATALOG, buf, SQLINTEGER(sizeof buf - 1), &len);
  if (!Ok(rc)) {
    DebugLog(QStringLiteral("The current catalog could not be read: ") + GetErrorText(SQL_HANDLE_DBC, hdbc, 2));
    return QString();
  }
  return FromBuffer(buf, int(sizeof buf - 1));
}

void TDirectDB::ReadSessionLiterals() {
  if (!IsConnected())
    return;
  TSqlDialect dialect = sqlText.Dialect();
  if (!ReadSessionModes(dialect))
    return;
  sessionModesRead = true;
  const TSqlDialect& now = sqlText.Dialect();
  if (dialect.literals == now.literals && dialect.ansiQuotes == now.ansiQuotes &&
      dialect.standardStrings == now.standardStrings)
    return;
  sqlText = TSqlText(std::move(dialect));
}

void TDirectDB::KnowSessionLiterals() {
  if (!sessionModesRead)
    ReadSessionLiterals();
}

bool TDirectDB::ReadSessionModes(TSqlDialect& dialect) {
  const char* query = nullptr;
  if (dialect.server == TSqlDialect::TServer::MySQL)
    query = "SELECT @@SESSION.sql_mode";
  else if (dialect.server == TSqlDialect::TServer::PostgreSQL)
    query = "SHOW standard_conforming_strings";
  else
    return true;
  TStatementGuard st(this);
  if (st.handle() == SQL_NULL_HSTMT)
    return false;
  char value[4096] = {0};
  SQLLEN ind = 0;
  if (!Ok(SQLExecDirect(st.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS)) ||
      !Ok(SQLFetch(st.handle())) || !Ok(SQLGetData(st.handle(), 1, SQL_C_CHAR, value, sizeof value, &ind))) {
    DebugLog(QStringLiteral("The session's modes could not be read: ") + GetErrorText(SQL_HANDLE_STMT, st.handle(), 2));
    return false;
  }
  const QByteArray text = ind == SQL_NULL_DATA ? QByteArray() : QByteArray(value).trimmed().toUpper();
  if (dialect.server == TSqlDialect::TServer::PostgreSQL) {
    dialect.standardStrings = text != "OFF";
    return true;
  }
  // A backslash is an escape in literals unless sql_mode holds NO_BACKSLASH_ESCAPES; "..." is a
  // name where it holds ANSI_QUOTES (or a mode that includes it, which the server lists expanded).
  const QList<QByteArray> modes = text.split(',');
  dialect.literals = modes.contains(QByteArrayLiteral("NO_BACKSLASH_ESCAPES")) ? TSqlDialect::TLiterals::Standard
                                                                                 : TSqlDialect::TLiterals::Backslash;
  dialect.ansiQuotes = modes.contains(QByteArrayLiteral("ANSI_QUOTES"));
  return true;
}

void TDirectDB::LoadTypeInfo() {
  if (!IsFunctionSupported(SQL_API_SQLGETTYPEINFO)) {
    DebugLog(QStringLiteral("SQLGetTypeInfo function is not support by the driver."));
    return;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) {
    DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc));
    return;
  }
  SQLRETURN rc = SQLGetTypeInfo(st, SQL_ALL_TYPES);
  if (!Ok(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return;
  }
  char typeName[64], createParams[64], prefix[32], suffix[32];
  SQLSMALLINT sqlType = 0, autoUnique = 0, minScale = 0, maxScale = 0, searchable = 0, nullable = 0;
  SQLINTEGER columnSize = 0;
  SQLLEN iName = 0, iType = 0, iSize = 0, iPrefix = 0, iSuffix = 0, iParams = 0, iNullable = 0, iSearch = 0,
         iAuto = 0, iMin = 0, iMax = 0;
  SQLBindCol(st, 1, SQL_C_CHAR, typeName, sizeof(typeName), &iName);
  SQLBindCol(st, 2, SQL_C_SSHORT, &sqlType, 0, &iType);
  SQLBindCol(st, 3, SQL_C_SLONG, &columnSize, 0, &iSize);
  SQLBindCol(st, 4, SQL_C_CHAR, prefix, sizeof(prefix), &iPrefix);
  SQLBindCol(st, 5, SQL_C_CHAR, suffix, sizeof(suffix), &iSuffix);
  SQLBindCol(st, 6, SQL_C_CHAR, createParams, sizeof(createParams), &iParams);
  SQLBindCol(st, 7, SQL_C_SSHORT, &nullable, 0, &iNullable);
  SQLBindCol(st, 9, SQL_C_SSHORT, &searchable, 0, &iSearch);
  SQLBindCol(st, 12, SQL_C_SSHORT, &autoUnique, 0, &iAuto);
  SQLBindCol(st, 14, SQL_C_SSHORT, &minScale, 0, &iMin);
  SQLBindCol(st, 15, SQL_C_SSHORT, &maxScale, 0, &iMax);
  for (;;) {
    typeName[0] = createParams[0] = prefix[0] = suffix[0] = 0;
    sqlType = autoUnique = minScale = maxScale = searchable = nullable = 0;
    columnSize = 0;
    rc = SQLFetch(st);
    if (rc == SQL_ERROR)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    if (!Ok(rc))
      break;
    TDBTypeInfo t;
    t.typeName = iName == SQL_NULL_DATA ? QString() : FromBuffer(typeName, sizeof(typeName));
    t.createParams = iParams == SQL_NULL_DATA ? QString() : FromBuffer(createParams, sizeof(createParams));
    t.literalPrefix = iPrefix == SQL_NULL_DATA ? QString() : FromBuffer(prefix, sizeof(prefix));
    t.literalSuffix = iSuffix == SQL_NULL_DATA ? QString() : FromBuffer(suffix, sizeof(suffix));
    t.sqlType = sqlType;
    t.columnSize = iSize == SQL_NULL_DATA ? 0 : columnSize;
    t.autoUnique = iAuto == SQL_NULL_DATA ? 0 : autoUnique;
    t.minScale = iMin == SQL_NULL_DATA ? 0 : minScale;
    t.maxScale = iMax == SQL_NULL_DATA ? 0 : maxScale;
    t.searchable = searchable;
    t.nullable = nullable;
    typeList.append(t);
  }
  SQLFreeStmt(st, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// ---- Capability and naming queries -------------------------------------------------------------

bool TDirectDB::IsFunctionSupported(SQLUSMALLINT functionId) {
  SQLUSMALLINT supported = SQL_FALSE;
  const SQLRETURN rc = SQLGetFunctions(hdbc, functionId, &supported);
  if (Ok(rc))
    return supported == SQL_TRUE;
  DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc));
  return false;
}

bool TDirectDB::CanGetDataAnyOrder() {
  SQLUINTEGER v = 0;
  if (!Ok(SQLGetInfo(hdbc, SQL_GETDATA_EXTENSIONS, &v, sizeof(v), nullptr)))
    return false;
  return (v & SQL_GD_ANY_ORDER) != 0;
}

bool TDirectDB::NeedLongDataLen() {
  char buf[5] = {0};
  const SQLRETURN rc = SQLGetInfo(hdbc, SQL_NEED_LONG_DATA_LEN, buf, sizeof(buf), nullptr);
  if (rc != SQL_SUCCESS)
    DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc));
  if (!Ok(rc))
    return false;
  return buf[0] == 'Y';
}

QString TDirectDB::GetDatabaseName() { return Utf8Info(SQL_DATABASE_NAME, 64); }

QString TDirectDB::GetDBMSName() { return Utf8Info(SQL_DBMS_NAME, 128); }

const TDBTypeInfo* TDirectDB::FindTypeByName(const QString& typeName) const {
  for (const TDBTypeInfo& t : typeList)
    if (t.typeName.compare(typeName, Qt::CaseInsensitive) == 0)
      return &t;
  return nullptr;
}

const TDBTypeInfo* TDirectDB::FindTypeBySQLType(qint16 sqlType, const QString& typeName) const {
  const TDBTypeInfo* last = nullptr;
  const TDBTypeInfo* named = nullptr;
  for (const TDBTypeInfo& t : typeList) {
    const bool sameName = !typeName.isEmpty() && t.typeName.compare(typeName, Qt::CaseInsensitive) == 0;
    if (t.sqlType != sqlType) {
      if (sameName && !named)
        named = &t;
      continue;
    }
    if (sameName)
      return &t;
    last = &t;
  }
  if (named || last)
    return named ? named : last;
  // A code the driver describes columns by but lists no type under (SQLite's driver describes a
  // BLOB column as SQL_BINARY and lists only the varying binary types): the first row of the same
  // family of types, whose literals and parameters are the family's.
  static const qint16 families[][3] = {{SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY},
                                       {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR},
                                       {SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR}};
  for (const auto& family : families) {
    if (std::find(std::begin(family), std::end(family), sqlType) == std::end(family))
      continue;
    for (const qint16 kin : family)
      for (const TDBTypeInfo& t : typeList)
        if (t.sqlType == kin)
          return &t;
  }
  return nullptr;
}

bool TDirectDB::GetDataSourceList(QStringList* list) {
  if (!list) {
    ShowError(QStringLiteral("Memory is not allocated for the TStringList object"));
    return false;
  }
  list->clear();
  if (SharedODBCEnvironment == SQL_NULL_HENV)
    AllocODBCEnvironment();
  char name[256], desc[256];
  SQLSMALLINT nameLen = 0, descLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    name[0] = desc[0] = 0;
    const SQLRETURN rc = SQLDataSources(SharedODBCEnvironment, direction, (SQLCHAR*)name, 255, &nameLen,
                                        (SQLCHAR*)desc, 255, &descLen);
    if (!Ok(rc))
      break;
    list->append(FromBuffer(name, 255));
    direction = SQL_FETCH_NEXT;
  }
  return true;
}

bool TDirectDB::SetAutoCommitOff() {
  const SQLRETURN rc = SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (rc == SQL_SUCCESS)
    return true;
  if (rc == SQL_SUCCESS_WITH_INFO) {
    DebugLog(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_AUTOCOMMIT: ") +
             GetErrorText(SQL_HANDLE_DBC, hdbc));
    return true;
  }
  DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_AUTOCOMMIT. Message is: ") +
           GetErrorText(SQL_HANDLE_DBC, hdbc));
  return false;
}

bool TDirectDB::EndTransaction(bool commit) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, hdbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (Ok(rc))
    return true;
  DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc));
  return false;
}

bool TDirectDB::AcceptStatementText(const QString& sql, QString* errorText) {
  const qsizetype at = sql.indexOf(QChar(0));
  if (at < 0)
    return true;
  TDBErrorRecord r;
  r.sqlState = QStringLiteral("22021");
  r.message = QStringLiteral("The statement holds a NUL character (at position %1) and was not run.").arg(at + 1);
  r.shownInBox = !silent;
  errorList.clear();
  errorList.append(r);
  lastSQLState = r.sqlState;
  lastNativeError = 0;
  const QString text = QStringLiteral("SQL Error State:") + r.sqlState + QStringLiteral(", Native Error Code: 0, ODBC Error: ") +
                       r.message;
  DebugLog(text);
  if (r.shownInBox)
    ShowDiagnosticBox(text, false);
  AfterDiagnostics(WM_DB_ERRORS);
  if (errorText)
    *errorText = text;
  return false;
}

// ---- Execution -------------------------------------------------------------------------------

bool TDirectDB::ExecSQL(const QString& sql) {
  if (!connected) {
    DebugLog(QStringLiteral("Database connection not established"));
    return false;
  }
  lastSQL = sql;
  shownColumns.clear();
  EndShownPages();
  if (!AcceptStatementText(sql))
    return false;
  StaticMainCursor();
  const QByteArray text = sql.toUtf8();
  const SQLRETURN rc = SQLExecDirect(hstmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
  if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) // SQL_NO_DATA: a searched statement that touched no row
    return true;
  DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
  return rc == SQL_SUCCESS_WITH_INFO;
}

void TDirectDB::ExecuteAsync(const QString& sql, QObject* window, bool direct, int keptBytes, int rowLimit) {
  cancelled = false;
  lastSQL = sql;
  shownColumns.clear();
  EndShownPages();
  SQLRETURN rc;
  QString refused;
  if (direct && !AcceptStatementText(sql, &refused)) {
    PostMessage(window, WM_STATEMENT_DONE, 2, 0, refused);
    return;
  }
  std::vector<TShownColumn> shown;
  std::unique_ptr<TRowPages> pages;
  StaticMainCursor();
  if (direct) {
    std::function<QString(qsizetype, const QString&)> read;
    const QString run = ShownQuery(sql, &shown, keptBytes, nullptr, &read);
    // Pages only without a WHERE: each is then a range of the key's index, bounded by its rows.
    TTableSelect plain;
    if (OrderedTableSelect(this, sql, plain))
      pages = PagesOf(sql, run, read, qsizetype(shown.size()), keptBytes);
    if (pages) {
      if (rowLimit >= 0)
        pages->ReadAtMost(qint64(rowLimit) + 1);
      rc = pages->Execute(hstmt);
    } else {
      const QByteArray text = run.toUtf8();
      const TStreamedQuery streamed(this, run, SQL_NULL_HSTMT, true);
      rc = SQLExecDirect(hstmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
    }
  } else {
    rc = SQLExecute(hstmt);
  }
  if (Ok(rc)) {
    shownColumns = std::move(shown);
    if (direct)
      NoteRawBytes();
    // Held before the window hears of the result: it reads the rows after the message.
    shownPages = std::move(pages);
  }
  if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) {
    PostMessage(window, WM_STATEMENT_DONE, 0, 0);
  } else if (rc == SQL_SUCCESS_WITH_INFO) {
    const QString text = GetWarningText(SQL_HANDLE_STMT, hstmt);
    PostMessage(window, WM_STATEMENT_DONE, 1, 0, text);
  } else {
    const QString text = GetErrorText(SQL_HANDLE_STMT, hstmt);
    DebugLog(text);
    SQLFreeStmt(hstmt, SQL_CLOSE);
    pages.reset(); // after the statement's diagnostics are read
    RenewMainStatement();
    PostMessage(window, WM_STATEMENT_DONE, 2, 0, text);
  }
}

// The statement goes back to the window as one no thread holds: after a failed text that holds
// a ';', MariaDB's driver keeps the connection's lock with the thread that ran it (no call gives it
// back), and the failed statement cannot even be closed from another thread; a new one can.
void TDirectDB::RenewMainStatement() {
  SQLHSTMT fresh = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &fresh)))
    return;
  if (connOptions.serverSideCursor)
    SQLSetStmtAttr(fresh, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC), 0);
  SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
  hstmt = fresh;
}

bool TDirectDB::Prepare(const QString& sql, SQLHSTMT stmt) {
  SQLHSTMT s = stmt != SQL_NULL_HSTMT ? stmt : hstmt;
  if (s == hstmt) {
    EndShownPages();
    shownColumns.clear();
    StaticMainCursor();
  }
  if (!AcceptStatementText(sql))
    return false;
  const QByteArray text = sql.toUtf8();
  const SQLRETURN rc = SQLPrepare(s, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
  if (Ok(rc))
    return true;
  DebugLog(GetErrorText(SQL_HANDLE_STMT, s));
  return false;
}

QString TDirectDB::NativeSQL(const QString& sql) {
  const QByteArray text = sql.toUtf8();
  std::vector<char> out(size_t(text.size()) + 1024, 0);
  // The SQLite3 driver writes a terminator into the INPUT at the output size less one: the input
  // sits in a buffer as large as the output.
  std::vector<char> in(out.size(), 0);
  std::copy(text.cbegin(), text.cend(), in.begin());
  SQLINTEGER outLen = 0;
  const SQLRETURN rc = SQLNativeSql(hdbc, (SQLCHAR*)in.data(), SQLINTEGER(text.size()), (SQLCHAR*)out.data(),
                                    SQLINTEGER(out.size()), &outLen);
  if (Ok(rc)) {
    const int len = (outLen >= 0 && outLen < SQLINTEGER(out.size())) ? int(outLen) : int(strnlen(out.data(), out.size() - 1));
    return QString::fromUtf8(out.data(), Utf8CompleteLen(out.data(), len));
  }
  DebugLog(GetErrorText(SQL_HANDLE_DBC, hdbc));
  return sql;
}

void TDirectDB::Cancel() {
  const SQLRETURN rc = SQLCancel(hstmt);
  if (rc != SQL_SUCCESS) {
    // Read here without touching the record list: the worker may be reading diagnostics of its own.
    char state[6] = {0};
    char msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (Ok(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, (SQLCHAR*)state, &native, (SQLCHAR*)msg, 511, &len)))
      DebugLog(QStringLiteral("SQL Error State:%1, Native Error Code: %2, ODBC Error: %3")
                   .arg(QString::fromLatin1(state), QString::number(quint32(native), 16).toUpper(), FromBuffer(msg, 511)));
  }
  cancelled = true;
}

SQLRETURN TDirectDB::CloseStatement() { return CloseCursor(); }

SQLRETURN TDirectDB::CloseCursor() {
  shownColumns.clear();
  const SQLRETURN rc = SQLFreeStmt(hstmt, SQL_CLOSE);
  EndShownPages();
  StaticMainCursor();
  return rc;
}

void TDirectDB::EndShownPages() {
  // (Reset first: ending the pages' snapshot runs statements of its own.)
  std::unique_ptr<TRowPages> ended = std::move(shownPages);
}

// ---- Result description -----------------------------------------------------------------------

SQLSMALLINT TDirectDB::NumResultCols() {
  SQLSMALLINT n = 0;
  const SQLRETURN rc = SQLNumResultCols(hstmt, &n);
  if (rc == SQL_SUCCESS)
    return n;
  DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
  return rc == SQL_SUCCESS_WITH_INFO ? n : SQLSMALLINT(-1);
}

void TDirectDB::GetColumnHeader(int column, SQLLEN& displaySize, QString& name) {
  char buf[256] = {0};
  SQLSMALLINT len = 0;
  const SQLRETURN rc = SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_NAME, buf, 255, &len, nullptr);
  if (rc == SQL_ERROR) {
    DebugLog(QStringLiteral("SQLColAttribute returned an error while getting field header"));
    DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
    name = QStringLiteral("Error");
  } else {
    name = FromBuffer(buf, 255);
  }
  displaySize = 0;
  SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
  if (column >= 1 && size_t(column) <= shownColumns.size())
    displaySize = shownColumns[size_t(column - 1)].displaySize;
}

void TDirectDB::GetColumnAttributes(int column, SQLLEN& displaySize, QString& name, SQLSMALLINT& sqlType) {
  char buf[256] = {0};
  SQLSMALLINT len = 0;
  SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_NAME, buf, 255, &len, nullptr);
  name = FromBuffer(buf, 255);
  displaySize = 0;
  SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
  SQLLEN type = 0;
  SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_TYPE, nullptr, 0, nullptr, &type);
  sqlType = SQLSMALLINT(type);
  if (column >= 1 && size_t(column) <= shownColumns.size()) {
    displaySize = shownColumns[size_t(column - 1)].displaySize;
    sqlType = shownColumns[size_t(column - 1)].sqlType;
  }
}

bool TDirectDB::DescribeResultColumns(QList<TDBFields*>* list, SQLHSTMT stmt) {
  SQLHSTMT s = stmt != SQL_NULL_HSTMT ? stmt : hstmt;
  SQLSMALLINT n = 0;
  SQLRETURN rc = SQLNumResultCols(s, &n);
  if (!Ok(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, s));
    return false;
  }
  if (n == 0) {
    DebugLog(QStringLiteral("The query did not return any data. You cannot export this query. "));
    return false;
  }
#if __has_include("core/TodbcRecords.h")
  if (!list)
    return false;
  for (SQLSMALLINT i = 1; i <= n; ++i) {
    char name[101] = {0};
    char typeName[101] = {0};
    SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0, typeLen = 0;
    SQLULEN columnSize = 0;
    SQLLEN displaySize = 0;
    rc = SQLDescribeCol(s, SQLUSMALLINT(i), (SQLCHAR*)name, 100, &nameLen, &sqlType, &columnSize, &digits, &nullable);
    if (Ok(rc))
      rc = SQLColAttribute(s, SQLUSMALLINT(i), SQL_DESC_TYPE_NAME, typeName, 100, &typeLen, nullptr);
    if (Ok(rc))
      rc = SQLColAttribute(s, SQLUSMALLINT(i), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
    if (!Ok(rc)) {
      DebugLog(GetErrorText(SQL_HANDLE_STMT, s));
      return false;
    }
    auto* f = new TDBFields();
    f->FieldName = FromBuffer(name, 100);
    f->TypeName = FromBuffer(typeName, 100);
    f->Size = qint32(displaySize);
    f->SQLType = sqlType;
    f->CType = SQLTypeToCType(sqlType);
    f->cbPrecision = qint32(columnSize);
    f->ibScale = digits;
    f->LongData = sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY;
    // Drivers call every column that is no number unsigned; of the integers it tells the range.
    if (sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER || sqlType == SQL_BIGINT) {
      SQLLEN isUnsigned = SQL_FALSE;
      if (Ok(SQLColAttribute(s, SQLUSMALLINT(i), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
        f->Unsigned = isUnsigned == SQL_TRUE;
    }
    list->append(f);
  }
  return true;
#else
  Q_UNUSED(list);
  return false;
#endif
}

void TDirectDB::GetResultColumns(QList<TDBFields*>* list) {
  if (list)
    DescribeResultColumns(list, hstmt);
}

SQLSMALLINT TDirectDB::SQLTypeToCType(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_CHAR:
  case SQL_NUMERIC:
  case SQL_DECIMAL:
  case SQL_VARCHAR:
  case SQL_LONGVARCHAR:
  case SQL_BIGINT:
    return SQL_C_CHAR;
  case SQL_INTEGER:
    return SQL_C_LONG;
  case SQL_SMALLINT:
    return SQL_C_SHORT;
  case SQL_FLOAT:
  case SQL_DOUBLE:
    return SQL_C_DOUBLE;
  case SQL_REAL:
    return SQL_C_FLOAT;
  case 9:
  case 10:
  case 11:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
  case SQL_TYPE_TIMESTAMP:
    return sqlType; // the date-time structures of ODBC 2 and 3
  case SQL_BIT:
    return SQL_C_BIT;
  case SQL_TINYINT:
    return SQL_C_TINYINT;
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
    return SQL_C_BINARY;
  default:
    return SQL_C_DEFAULT;
  }
}

// ---- Rows and values ---------------------------------------------------------------------------

bool TDirectDB::Fetch() {
  const SQLRETURN rc = SQLFetch(hstmt);
  if (Ok(rc))
    return true;
  if (rc != SQL_NO_DATA)
    DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
  return false;
}

bool TDirectDB::ReadGetDataInfo(SQLHSTMT stmt, bool& truncated) {
  truncated = false;
  bool other = false;
  for (SQLSMALLINT rec = 1;; ++rec) {
    char state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetDiagRec(SQL_HANDLE_STMT, stmt, rec, (SQLCHAR*)state, &native, nullptr, 0, &len);
    if (!Ok(rc))
      break;
    if (std::strcmp(state, "01004") == 0)
      truncated = true;
    else
      other = true;
  }
  if (!other)
    return true;
  // Other information beside the truncation: shown and listed as any error text, the
  // truncation records left out.
  ReadDiagnostics(false, SQL_HANDLE_STMT, stmt, 0, true);
  return false;
}

namespace {

// Put in the last byte of a piece's buffer before SQLGetData, to tell where the driver ended it.
constexpr char MarkAtPieceEnd = 1;

// The bytes of a piece read as SQL_C_CHAR into room bytes (its last byte MarkAtPieceEnd before the
// call): what the indicator says when the value's rest fits. A piece that is cut holds room - 1
// bytes and the terminator (SQL_NO_TOTAL or not), whatever bytes they are: binary data read as
// characters holds NUL bytes of its own (MariaDB Connector/ODBC hands a blob's raw bytes), so the
// terminator is found at the buffer's end, not by searching. A driver that ends a cut piece early
// (short of a character it would split) leaves the mark: the piece ends at its terminator.
qsizetype PieceBytes(const char* piece, SQLLEN indicator, qsizetype room) {
  if (indicator == SQL_NULL_DATA)
    return 0;
  if (indicator >= 0 && indicator < room)
    return qsizetype(indicator);
  if (piece[room - 1] == '\0')
    return room - 1;
  return qsizetype(strnlen(piece, size_t(room - 1)));
}

} // namespace

int TDirectDB::ReadValue(SQLHSTMT stmt, int column, int maxLength, int pieceSize, bool singlePiece,
                         const char* errorPrefix, QByteArray& out, bool& isNull) {
  // The buffer keeps its room from value to value (a reader asks for one column's values again
  // and again); what it hands out is a view of it until the next read.
  out.resize(0);
  isNull = false;
  out.resize(pieceSize);
  out[0] = 0;
  out[pieceSize - 1] = MarkAtPieceEnd;
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_CHAR, out.data(), pieceSize, &ind);
  if (rc == SQL_ERROR) {
    if (errorPrefix)
      DebugLog(QString::fromLatin1(errorPrefix));
    DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
    out = QByteArrayLiteral("Error");
    return -1;
  }
  if (!Ok(rc)) {
    out.resize(0);
    return 0; // SQL_NO_DATA: the empty text
  }
  isNull = ind == SQL_NULL_DATA;
  out.resize(PieceBytes(out.constData(), ind, pieceSize));
  if (rc == SQL_SUCCESS)
    return 0;
  const bool cut = ind == SQL_NO_TOTAL || ind >= pieceSize;
  if (singlePiece) {
    if (cut)
      out.truncate(Utf8CompleteLen(out.constData(), int(out.size())));
    return cut ? 1 : 0;
  }
  bool truncated = false;
  ReadGetDataInfo(stmt, truncated);
  if (!truncated)
    return 0;
  // The rest straight into out, in as few calls as the driver allows: some drivers (SQLite) go
  // over all that is left of the value at each call, so the number of calls must not grow with the
  // value's length. When the driver tells how much is left, one buffer takes all of it; when it
  // does not, buffers double with what has been read. A buffer holds a whole number of pieces of
  // pieceSize - 1 bytes and never reaches past the piece at which reading stops, so the value read
  // is the one piece by piece would give.
  const qsizetype unit = pieceSize - 1;
  constexpr qsizetype FirstRestBytes = 64 * 1024;
  // What the driver said was left before the last call, less what that call gave (-1: not said).
  qsizetype left = ind >= 0 ? qsizetype(ind) - out.size() : -1;
  // As piece by piece, at least one more piece is read after a first piece that was cut.
  for (bool first = true; rc == SQL_SUCCESS_WITH_INFO && (first || out.size() < maxLength); first = false) {
    const qsizetype have = out.size();
    const qsizetype toStop = std::max<qsizetype>(1, (qsizetype(maxLength) - have + unit - 1) / unit); // pieces up to the stop
    const qsizetype wanted = left > 0 ? left : std::max(FirstRestBytes, have);
    const qsizetype take = std::clamp<qsizetype>((wanted + unit - 1) / unit, 1, toStop);
    const qsizetype room = take * unit + 1;
    // Room for exactly what is asked for: resize alone would round a large buffer up to the next
    // power of two, nearly twice a long value's size. When the driver tells nothing, room is about
    // what has been read, so the buffer doubles.
    if (out.capacity() < have + room)
      out.reserve(have + room);
    out.resize(have + room);
    out[have] = 0;
    out[have + room - 1] = MarkAtPieceEnd;
    ind = 0;
    rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_CHAR, out.data() + have, SQLLEN(room), &ind);
    if (!Ok(rc)) {
      out.resize(have);
      break;
    }
    const qsizetype got = PieceBytes(out.constData() + have, ind, room);
    out.resize(have + got);
    left = ind >= 0 ? qsizetype(ind) - got : -1;
  }
  if (rc == SQL_SUCCESS_WITH_INFO) {
    DebugLog(QStringLiteral("Data is longer than %1. Breaking the loop.").arg(maxLength));
    out.truncate(Utf8CompleteLen(out.constData(), int(out.size())));
    return 1;
  }
  return 0;
}

int TDirectDB::ReadValuePieces(SQLHSTMT stmt, int column, std::vector<char>& piece, const char* errorPrefix,
                               const std::function<bool(QByteArrayView)>& put, bool& isNull) {
  isNull = false;
  const qsizetype room = qsizetype(piece.size());
  for (bool first = true;; first = false) {
    piece[0] = 0;
    piece[size_t(room - 1)] = MarkAtPieceEnd;
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_CHAR, piece.data(), SQLLEN(room), &ind);
    if (rc == SQL_NO_DATA)
      return 0;
    if (!Ok(rc)) {
      if (errorPrefix)
        DebugLog(QString::fromLatin1(errorPrefix));
      DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
      return -1;
    }
    if (ind == SQL_NULL_DATA) {
      isNull = true;
      return 0;
    }
    // As ReadValue: a first piece whose information is not a truncation is the whole value.
    bool more = rc == SQL_SUCCESS_WITH_INFO;
    if (more && first) {
      bool truncated = false;
      ReadGetDataInfo(stmt, truncated);
      more = truncated;
    }
    if (!put(QByteArrayView(piece.data(), PieceBytes(piece.data(), ind, room))))
      return 1;
    if (!more)
      return 0;
  }
}

QByteArray TDirectDB::GetDataBytes(int column, int maxLength, bool* isNull) {
  QByteArray out;
  bool null = false;
  ReadValue(hstmt, column, maxLength, 1024, false, nullptr, out, null);
  if (isNull)
    *isNull = null;
  return out;
}

QString TDirectDB::GetData(int column, int maxLength, const QString& nullText) {
  bool null = false;
  const QByteArray v = GetDataBytes(column, maxLength, &null);
  if (null && !nullText.isEmpty())
    return nullText;
  return QString::fromUtf8(v);
}

bool TDirectDB::GetDataAsDateTime(int column, QDateTime& value) {
  SQL_TIMESTAMP_STRUCT ts{};
  SQLLEN ind = 0;
  const SQLSMALLINT cType = g_envOdbcVersion == 3 ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP;
  const SQLRETURN rc = SQLGetData(hstmt, SQLUSMALLINT(column), cType, &ts, sizeof(ts), &ind);
  if (rc == SQL_ERROR) {
    const QString text = GetErrorText(SQL_HANDLE_STMT, hstmt);
    DebugLog(text);
    ShowInfo(text);
    return false;
  }
  if (!Ok(rc))
    return false;
  if (ind == SQL_NULL_DATA || ind == SQL_NO_TOTAL) {
    value = QDateTime(QDate(1899, 12, 30), QTime(0, 0)); // the date-time 0
    return false;
  }
  value = QDateTime(QDate(ts.year, ts.month, ts.day),
                    QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u)));
  return true;
}

bool TDirectDB::MoreResults() {
  shownColumns.clear();
  const SQLRETURN rc = SQLMoreResults(hstmt);
  if (rc == SQL_SUCCESS)
    return true;
  if (rc == SQL_SUCCESS_WITH_INFO) {
    GetWarningText(SQL_HANDLE_STMT, hstmt);
    return true;
  }
  if (rc == SQL_ERROR)
    DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
  return false;
}

qint32 TDirectDB::RowCount() {
  SQLLEN n = 0;
  const SQLRETURN rc = SQLRowCount(hstmt, &n);
  if (rc == SQL_SUCCESS)
    return qint32(n);
  GetWarningText(SQL_HANDLE_STMT, hstmt);
  return rc == SQL_SUCCESS_WITH_INFO ? qint32(n) : -2;
}

bool TDirectDB::IsInList(const QStringList& list, const QString& text) {
  for (const QString& s : list)
    if (s == text)
      return true;
  return false;
}

int TDirectDB::FillGrid(TDBPlugin* plugin, const QString& sql, TGridModel* grid, int rowLimit) {
  Q_UNUSED(plugin);
  std::unique_ptr<TRowPages> pages;
  if (!grid || !ExecShown(sql, GridValueBytes, &pages, rowLimit))
    return -1;
  const int n = std::max<int>(NumResultCols(), 0);
  grid->ClearCells();
  grid->SetColCount(n);
  grid->SetRowCount(0);
  for (int i = 0; i < n; ++i) {
    SQLLEN displaySize = 0;
    QString name;
    GetColumnHeader(i + 1, displaySize, name);
    const qint64 width = std::clamp<qint64>(std::max<qint64>(name.size(), displaySize), 5, 35);
    grid->SetColWidth(i, int(width) * 10);
    grid->SetCell(i, 0, name);
  }
  int placed = 0;
  if (n > 0) {
    TRowReader reader(this, GridValueBytes);
    reader.SetPages(pages.get());
    reader.Begin(n);
    std::vector<QByteArrayView> cells(static_cast<size_t>(n));
    QElapsedTimer pump;
    pump.start();
    while (placed < rowLimit) {
      if (!reader.Fetch())
        break;
      for (int i = 0; i < n; ++i)
        cells[size_t(i)] = reader.Value(i + 1);
      grid->AppendRowBytes(cells.data(), n);
      ++placed;
      // Pending messages run while rows arrive (often enough to repaint and to act on Stop).
      if (pump.elapsed() >= 15) {
        ProcessMessages();
        pump.restart();
      }
    }
  }
  CloseCursor();
  return placed;
}

// ---- Diagnostics -------------------------------------------------------------------------------

QString TDirectDB::GetErrorText(SQLSMALLINT handleType, SQLHANDLE handle, int force) {
  return ReadDiagnostics(false, handleType, handle, force);
}

QString TDirectDB::GetWarningText(SQLSMALLINT handleType, SQLHANDLE handle, int force) {
  return ReadDiagnostics(true, handleType, handle, force);
}

QString TDirectDB::ReadDiagnostics(bool warnings, SQLSMALLINT handleType, SQLHANDLE handle, int force,
                                   bool skipTruncation) {
  errorList.clear();
  const bool boxes = force == 2 || !silent;
  QString current;
  QString last;
  auto complete = [&](const QString& text) {
    if (boxes)
      ShowDiagnosticBox(text, warnings);
    last = text;
  };
  for (SQLSMALLINT rec = 1;; ++rec) {
    char state[6] = {0};
    char msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN rc;
    if (!warnings)
      rc = SQLGetDiagRec(handleType, handle, rec, (SQLCHAR*)state, &native, (SQLCHAR*)msg, 511, &len);
    else
      rc = SQLGetDiagField(handleType, handle, rec, SQL_DIAG_MESSAGE_TEXT, msg, 511, &len);
    if (rc == SQL_NO_DATA || rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
      break;
    if (warnings) {
      // the state only to leave truncations out when asked
      if (skipTruncation)
        SQLGetDiagField(handleType, handle, rec, SQL_DIAG_SQLSTATE, state, sizeof(state), &len);
    }
    if (skipTruncation && std::strcmp(state, "01004") == 0)
      continue;
    const QString message = FromBuffer(msg, 511);
    QString line;
    TDBErrorRecord r;
    if (warnings) {
      line = message;
      r.sqlState = QStringLiteral("0000");
      r.nativeError = 0;
    } else {
      const QString st = QString::fromLatin1(state);
      line = QStringLiteral("SQL Error State:") + st + QStringLiteral(", Native Error Code: ") +
             QString::number(quint32(native), 16).toUpper() + QStringLiteral(", ODBC Error: ") + message;
      lastSQLState = st;
      lastNativeError = native;
      r.sqlState = st;
      r.nativeError = native;
    }
    r.message = message;
    r.shownInBox = boxes;
    errorList.append(r);
    if (!current.isEmpty() && current.size() + line.size() + 1 >= 2048) {
      complete(current);
      current = line;
    } else {
      if (!current.isEmpty())
        current += u'\n';
      current += line;
    }
  }
  if (!current.isEmpty())
    complete(current);
  if (!warnings)
    AfterDiagnostics(WM_DB_ERRORS);
  else if (!errorList.isEmpty())
    AfterDiagnostics(WM_DB_WARNINGS);
  return last;
}

void TDirectDB::ShowDiagnosticBox(const QString& text, bool warning) {
  TBoxRequest r;
  r.Kind = TBoxKind::Warning;
  r.Caption = warning ? QStringLiteral("ODBC Warning") : QStringLiteral("ODBC Error");
  r.Text = text;
  r.Buttons = TBoxButtons::Ok;
  r.DefaultResult = mrOk;
  r.EscapeResult = mrOk;
  r.Owner = ownerWindow.data();
  PromptBox(r);
}

Q_DECLARE_METATYPE(QList<TDBErrorRecord>)

QList<TDBErrorRecord> DiagnosticRecords(const TMessage& message) {
  if (message.Msg != WM_DB_ERRORS && message.Msg != WM_DB_WARNINGS)
    return {};
  return message.Data.value<QList<TDBErrorRecord>>();
}

void TDirectDB::AfterDiagnostics(unsigned msg) {
  QObject* owner = ownerWindow.data();
  if (!owner)
    return;
  TMessage m;
  m.Msg = msg;
  m.Data = QVariant::fromValue(errorList);
  SendMessage(owner, m);
  if (OnGuiThread())
    ProcessMessages();
}

// ---- Unattended output -------------------------------------------------------------------------

bool TDirectDB::OpenOutputFile(const QString& fileName) {
  outputFile.reset();
  outputError.clear();
  if (fileName.trimmed().isEmpty())
    return true;
  auto f = std::make_unique<QFile>();
  // Results are data: the file is private to the user, never opened through a symbolic link.
  // Unbuffered, so that every write is the system's and its failure is seen at once.
  QString reason;
  if (!OpenAppendFile(*f, fileName, AppendUnbuffered | AppendDeviceToo, reason)) {
    outputError = QStringLiteral("Cannot open the output file \"%1\". %2").arg(fileName, reason);
    DebugLog(outputError);
    return false;
  }
  outputFile = std::move(f);
  outputPath = fileName;
  return true;
}

bool TDirectDB::HasOutputFile() const { return outputFile != nullptr; }

bool TDirectDB::CloseOutputFile() {
  if (!outputFile)
    return outputError.isEmpty();
  FlushOutput();
  outputFile->close();
  if (outputError.isEmpty() && outputFile->error() != QFileDevice::NoError)
    outputError = QStringLiteral("Cannot close the output file \"%1\". %2").arg(outputPath, outputFile->errorString());
  outputFile.reset();
  return outputError.isEmpty();
}

void TDirectDB::WriteOutputBytes(const QByteArray& line) {
  if (!outputFile)
    return;
  outputBuffer += line;
  outputBuffer += "\r\n";
  if (outputBuffer.size() >= (1 << 20))
    FlushOutput();
}

void TDirectDB::FlushOutput() {
  if (outputFile && !outputBuffer.isEmpty() && outputError.isEmpty()) {
    if (outputFile->write(outputBuffer) != outputBuffer.size()) {
      // A full disk, a closed pipe: the run ends with this error, nothing more is written.
      outputError = QStringLiteral("Cannot write the output file \"%1\". %2").arg(outputPath,
                                                                                  outputFile->errorString());
      DebugLog(outputError);
    }
  }
  outputBuffer.clear();
}

void TDirectDB::WriteOutput(const QString& text) {
  if (!outputFile)
    return;
  WriteOutputBytes(text.toUtf8());
  FlushOutput();
}

bool TDirectDB::ExecuteToOutput(const QString& sql) {
  if (!connected) {
    WriteOutput(QStringLiteral("Database connection not established"));
    ++failedStatements;
    return false;
  }
  lastSQL = sql;
  shownColumns.clear();
  if (!AcceptStatementText(sql)) {
    ++failedStatements;
    return false;
  }
  std::vector<TShownColumn> shown;
  StaticMainCursor();
  TApartPlan apart;
  std::function<QString(qsizetype, const QString&)> read;
  QString run = ShownQuery(sql, &shown, 0, outputFile ? &apart : nullptr, &read);
  // Long values apart from their rows: every read of the result in one snapshot (see the header).
  std::optional<TApartSnapshot> snapshot;
  std::optional<TLongValueReader> longValues;
  if (apart.any()) {
    snapshot.emplace(this, true, apart.keyed.get());
    if (snapshot->ok()) {
      run = apart.query;
      // MariaDB's binary values in the hex digits its rows' values are written in (HexText).
      longValues.emplace(this, apart.table, false, apart.key, true);
    } else {
      snapshot.reset();
      apart.Drop();
    }
  }
  // The snapshot ends once the result's statement has ended (a stepped query not read to its end
  // holds its read until then) and the slices' statement is gone.
  const auto endApart = [&](bool failed) {
    if (!snapshot)
      return;
    if (failed)
      snapshot->Failed();
    StaticMainCursor();
    longValues.reset();
    snapshot.reset();
  };
  // MariaDB's rows of a keyed table a page at a time, in one snapshot (core/RowPages.h): the plan's
  // reading query in the plan's snapshot, or the statement (as its wrapping reads its columns) in
  // one of the pages' own; they end with the statement.
  std::unique_ptr<TRowPages> pages = apart.any() ? std::make_unique<TRowPages>(this, apart, *snapshot)
                                                 : PagesOf(sql, run, read, qsizetype(shown.size()), 0, apart.keyed.get());
  if (pages && !pages->on())
    pages.reset();
  const QByteArray text = run.toUtf8();
  SQLRETURN rc = SQL_ERROR;
  if (pages) {
    rc = pages->Execute(hstmt);
  } else {
    const TStreamedQuery streamed(this, run);
    rc = SQLExecDirect(hstmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
  }
  if (Ok(rc))
    shownColumns = std::move(shown);
  if (!Ok(rc) && rc != SQL_NO_DATA) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
    SQLFreeStmt(hstmt, SQL_CLOSE);
    endApart(true);
    ++failedStatements;
    return false;
  }
  bool ok = true;
  bool first = true;
  // Every result set of the statement, one after the other, each in the same layout.
  for (;;) {
    SQLSMALLINT n = 0;
    if (!Ok(SQLNumResultCols(hstmt, &n)))
      n = 0;
    if (n > 0) {
      NoteRawBytes();
      const bool read = !first       ? WriteResultSetToOutput(n)
                        : apart.any() ? WriteResultSetToOutput(n, &apart, &*longValues, pages.get())
                                      : WriteResultSetToOutput(n, nullptr, nullptr, pages.get());
      if (!read) {
        ok = false;
        break;
      }
    } else {
      SQLLEN count = 0;
      rc = SQLRowCount(hstmt, &count);
      if (!Ok(rc)) {
        WriteOutputBytes(QByteArrayLiteral("SQLRowCount returned an error"));
        DebugLog(QStringLiteral("SQLRowCount returned an error"));
        const QString diag = GetErrorText(SQL_HANDLE_STMT, hstmt);
        WriteOutputBytes(diag.toUtf8());
        DebugLog(diag);
      } else if (count <= 0) {
        WriteOutputBytes(QByteArrayLiteral("This command did not return data, and it did not return any rows"));
      } else {
        WriteOutputBytes(QByteArray::number(qint64(count)) + " Row(s) affected ");
      }
    }
    if (!outputError.isEmpty())
      break;
    shownColumns.clear();
    first = false;
    rc = SQLMoreResults(hstmt);
    if (rc == SQL_ERROR) {
      // The statement's later part failed (a script of several statements sent as one).
      DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
      ok = false;
      break;
    }
    if (!Ok(rc))
      break;
  }
  SQLFreeStmt(hstmt, SQL_CLOSE);
  endApart(!ok);
  FlushOutput();
  if (!outputError.isEmpty())
    ok = false;
  if (!ok)
    ++failedStatements;
  return ok;
}

bool TDirectDB::WriteResultSetToOutput(SQLSMALLINT all, const TApartPlan* apart, TLongValueReader* longValues,
                                       TRowPages* pages) {
  // The columns written: a plan's reading query has the lengths (PostgreSQL) and the locator after them.
  const SQLSMALLINT n = apart ? SQLSMALLINT(apart->names.size()) : all;
  std::vector<int> widths(size_t(n), 0);
  // Per column: its values may be longer than its width and are written as the driver hands them.
  std::vector<char> inPieces(size_t(n), 0);
  QByteArray header, dashes;
  for (int j = 1; j <= n; ++j) {
    char name[51] = {0};
    SQLSMALLINT len = 0;
    SQLLEN displaySize = 0;
    SQLColAttribute(hstmt, SQLUSMALLINT(j), SQL_DESC_NAME, name, 50, &len, nullptr);
    SQLColAttribute(hstmt, SQLUSMALLINT(j), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
    if (size_t(j) <= shownColumns.size())
      displaySize = shownColumns[size_t(j - 1)].displaySize;
    inPieces[size_t(j - 1)] = (size_t(j) > shownColumns.size() || shownColumns[size_t(j - 1)].form == TShownColumn::AsRead) &&
                              (displaySize <= 0 || displaySize > 512);
    const int nameLen = Utf8CompleteLen(name, int(strnlen(name, 49)));
    const int nameChars = Utf8Chars(name, nameLen);
    // A size the driver does not know (0, negative, SQL_NO_TOTAL: binary and long columns) takes
    // the cap, like any value that may be that long.
    int width = displaySize <= 0 ? 512 : int(std::min<SQLLEN>(displaySize, 512));
    // Room for the marker "NULL" whole: cut to "N" it would read as the value 'N'.
    width = std::max({width, nameChars, 4});
    widths[size_t(j - 1)] = width;
    AppendPadded(header, name, nameLen, width);
    header += ' ';
    dashes.append(width, '-');
    dashes += ' ';
  }
  WriteOutputBytes(header);
  WriteOutputBytes(dashes);
  // Bytes written to the file as they are, after what is buffered; false once writing failed.
  const auto writeDirect = [this](QByteArrayView bytes) {
    if (!outputError.isEmpty())
      return false;
    if (outputFile->write(bytes.data(), bytes.size()) != bytes.size()) {
      outputError = QStringLiteral("Cannot write the output file \"%1\". %2").arg(outputPath, outputFile->errorString());
      DebugLog(outputError);
      return false;
    }
    return true;
  };

  // Every value whole: a value longer than its column makes its line longer (a value cut to the
  // column's width would read as another value: a number with digits missing). A column whose
  // values may be longer than its width, and that are written as the driver hands them, is read in
  // pieces, so that a long value is never held whole.
  TRowReader reader(this, TRowReader::WholeValueBytes, hstmt, false, 512);
  reader.errorPrefix = "SQLGetData returned an error. Message is: ";
  reader.SetPages(pages);
  reader.Begin(all);
  qint64 rows = 0;
  // The fetched row's values read apart (bytes -1 where a value is in the row) and its locator.
  std::vector<TApartValue> apartValues;
  QByteArray locator;
  std::vector<char> slice;
  // Writes the value of column j read apart, slice after slice, after what is buffered; false (why)
  // when it could not be read whole or the file could not be written.
  const auto writeApart = [&](int j, QString& why) {
    FlushOutput();
    if (!outputError.isEmpty())
      return false;
    if (!longValues->Start(apart->names.at(j - 1), apartValues[size_t(j - 1)], SQL_C_CHAR, locator, why))
      return false;
    slice.resize(size_t(TLongValueReader::SliceBytes));
    for (;;) {
      const qint64 got = longValues->Read(slice.data(), qint64(slice.size()), why);
      if (got < 0)
        return false;
      if (got == 0)
        return true;
      if (!writeDirect(QByteArrayView(slice.data(), qsizetype(got))))
        return false;
    }
  };
  if (outputFile)
    outputBuffer.reserve((1 << 20) + 64 * 1024);
  for (;;) {
    const SQLRETURN rc = reader.FetchRow();
    if (rc == SQL_ERROR) {
      // The rows stop part way (the server went away, the connection broke): the statement has
      // failed, and the file says so in place of a row count that would look complete.
      DebugLog(QStringLiteral("SQLFetch returned an error. Message is: "));
      const QString diag = GetErrorText(SQL_HANDLE_STMT, hstmt);
      DebugLog(diag);
      WriteOutputBytes(QByteArrayLiteral(" "));
      WriteOutputBytes(QByteArrayLiteral("SQLFetch returned an error after ") + QByteArray::number(rows) +
                       " Row(s). Message is: " + diag.toUtf8());
      return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
    if (!Ok(rc))
      break;
    ++rows;
    if (!outputFile)
      continue; // nothing to write to: the rows are only counted
    if (!outputError.isEmpty())
      return true; // the file failed: the caller ends the statement
    if (apart)
      ApartRow(
          *apart, n,
          [&reader](int column, bool& null) {
            bool failed = false;
            const QByteArrayView v = reader.Value(column, &null, &failed);
            null = null || failed;
            return v;
          },
          locator, apartValues);
    for (int j = 1; j <= n; ++j) {
      const int width = widths[size_t(j - 1)];
      bool null = false, failed = false;
      // A value read apart is NULL in the row, whatever the column's width.
      if (inPieces[size_t(j - 1)] && !(apart && apartValues[size_t(j - 1)].bytes >= 0)) {
        // The value as it is read: into the line while it may still need blanks after it, then,
        // once it is past any column's width, what is buffered goes out and the rest of the
        // value straight after it.
        const qsizetype at = outputBuffer.size();
        bool direct = false;
        reader.ValueInPieces(
            j,
            [&](QByteArrayView piece) {
              if (direct)
                return writeDirect(piece);
              outputBuffer.append(piece);
              if (outputBuffer.size() - at < OutputDirectBytes)
                return true;
              direct = true;
              FlushOutput();
              return outputError.isEmpty();
            },
            &null, &failed);
        if (failed || !outputError.isEmpty()) {
          if (!direct)
            outputBuffer.resize(at);
          break; // the rest of the row is skipped
        }
        if (!null) {
          if (!direct) {
            const int chars = Utf8Chars(outputBuffer.constData() + at, int(outputBuffer.size() - at));
            if (chars < width)
              outputBuffer.append(width - chars, ' ');
          }
          outputBuffer += ' ';
          continue;
        }
        AppendPadded(outputBuffer, "NULL", 4, width);
        outputBuffer += ' ';
        continue;
      }
      const QByteArrayView v = reader.Value(j, &null, &failed);
      if (failed)
        break; // the rest of the row is skipped
      if (null && apart && apartValues[size_t(j - 1)].bytes >= 0) {
        // Read apart (NULL in the row): past any column's width, as it would be in the row.
        QString why;
        if (!writeApart(j, why)) {
          if (!outputError.isEmpty())
            return true; // the file failed: the caller ends the statement
          const QString text = QStringLiteral("The value of column %1 of row %2 could not be read whole. ").arg(j).arg(rows) + why;
          DebugLog(text);
          WriteOutputBytes(QByteArrayLiteral(" "));
          WriteOutputBytes(text.toUtf8());
          return false;
        }
        outputBuffer += ' ';
        continue;
      }
      if (null) {
        AppendPadded(outputBuffer, "NULL", 4, width);
      } else if (v.size() >= OutputDirectBytes) {
        // A long value is past any column's width: it goes to the file from where it was made,
        // not copied into the buffer first.
        FlushOutput();
        writeDirect(v);
      } else {
        AppendFilled(outputBuffer, v, width);
      }
      outputBuffer += ' ';
    }
    outputBuffer += "\r\n";
    if (outputBuffer.size() >= (1 << 20))
      FlushOutput();
  }
  WriteOutputBytes(QByteArrayLiteral(" "));
  WriteOutputBytes(QByteArray::number(rows) + " Row(s) affected ");
  WriteOutputBytes(QByteArrayLiteral(" "));
  return true;
}
