/*
 * Switches a MariaDB or PostgreSQL session to UTC for the object's lifetime and puts its earlier
 * settings back on destruction. The constructor reads the current zone as text, sets UTC, and only
 * then records the connection, so on() and the destructor act only on a session that was really
 * changed. On PostgreSQL it also saves IntervalStyle and sets 'postgres'. The destructor binds the
 * saved texts as parameters, and each failure goes to the debug log.
 */
#include "core/SessionZone.h"

#include "core/Glob.h"
#include "core/Todbc.h"
#include "core/ValueIO.h"

TUtcSession::TUtcSession(TDirectDB* db) {
  if (!db || !db->IsConnected())
    return;
  const TValueServer server = ValueServerOf(db->GetDBMSName());
  if (server != TValueServer::PostgreSQL && server != TValueServer::MariaDB)
    return;
  const bool maria = server == TValueServer::MariaDB;
  TStatementGuard st(db);
  char zone[256] = {0};
  SQLLEN length = 0;
  const char* const read = maria ? "SELECT @@session.time_zone" : "SELECT current_setting('TimeZone')";
  // A NULL result (negative length) or a value that filled the buffer, and so was cut to fit its
  // terminating null, counts as a failure, like any failing call.
  if (st.handle() == SQL_NULL_HSTMT || !SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)read, SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(st.handle())) ||
      !SQL_SUCCEEDED(SQLGetData(st.handle(), 1, SQL_C_CHAR, zone, sizeof zone, &length)) || length < 0 ||
      length >= SQLLEN(sizeof zone)) {
    DebugLog(QStringLiteral("The session's time zone could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return;
  }
  // Closes the SELECT's cursor so the same handle can run the next statement.
  SQLFreeStmt(st.handle(), SQL_CLOSE);
  const char* const utc = maria ? "SET time_zone = '+00:00'" : "SET TIME ZONE 'UTC'";
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)utc, SQL_NTS))) {
    DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return;
  }
  m_db = db;
  m_maria = maria;
  m_zone = QByteArray(zone, int(length));
  if (maria)
    return;
  // PostgreSQL writes an interval (alone or inside an array, range or row) in its IntervalStyle.
  char style[64] = {0};
  SQLLEN styleLength = 0;
  SQLFreeStmt(st.handle(), SQL_CLOSE);
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)"SELECT current_setting('IntervalStyle')", SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(st.handle())) ||
      !SQL_SUCCEEDED(SQLGetData(st.handle(), 1, SQL_C_CHAR, style, sizeof style, &styleLength)) ||
      styleLength < 0 || styleLength >= SQLLEN(sizeof style)) {
    DebugLog(QStringLiteral("The session's IntervalStyle could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    // The zone is already UTC and recorded here, but m_style stays empty, so the destructor
    // restores only the zone.
    return;
  }
  SQLFreeStmt(st.handle(), SQL_CLOSE);
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)"SET IntervalStyle = 'postgres'", SQL_NTS))) {
    DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return;
  }
  m_style = QByteArray(style, int(styleLength));
}

TUtcSession::~TUtcSession() {
  if (!m_db || !m_db->IsConnected())
    return;
  TStatementGuard st(m_db);
  // The false argument of set_config keeps the value for the whole session, not only for the
  // current transaction.
  const char* const back = m_maria ? "SET time_zone = ?" : "SELECT set_config('TimeZone', ?, false)";
  if (st.handle() == SQL_NULL_HSTMT)
    return;
  if (!SQL_SUCCEEDED(st.ExecWithText(back, m_zone)))
    DebugLog(m_db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
  SQLFreeStmt(st.handle(), SQL_CLOSE);
  if (!m_style.isEmpty() && !SQL_SUCCEEDED(st.ExecWithText("SELECT set_config('IntervalStyle', ?, false)", m_style)))
    DebugLog(m_db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
}
