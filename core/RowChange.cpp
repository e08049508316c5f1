// TRowChange: the check after every statement that changes rows, and the point to go back to.
// The contract is in RowChange.h.
#include "core/RowChange.h"

#include "core/Glob.h"
#include "core/SqlText.h"
#include "core/Todbc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// MariaDB's and MySQL's codes for a value the server altered to make it fit: NULL into a NOT NULL
// column taken as the default (1048, 1263), a row with too few or too many values (1261, 1262),
// out of range (1264), cut (1265, 1406), an invalid date, time or number replaced (1292, 1366,
// 1367, 1411, 1918), a character the column's set lacks (1300), a value larger than a packet
// (1301), a column without default left out (1364), a division by zero (1365).
constexpr std::array<qint32, 18> ChangedValueCodes = {1048, 1261, 1262, 1263, 1264, 1265, 1292, 1300, 1301,
                                                      1364, 1365, 1366, 1367, 1406, 1411, 1918, 1690, 3719};

void AppendLine(QString& text, const QString& line) {
  if (line.isEmpty() || text.contains(line))
    return;
  if (!text.isEmpty())
    text += u'\n';
  text += line;
}

// The diagnostic records of a handle, one line each.
QString DiagnosticLines(SQLSMALLINT handleType, SQLHANDLE handle) {
  QString lines;
  for (SQLSMALLINT rec = 1; handle != SQL_NULL_HANDLE; ++rec) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetDiagRec(handleType, handle, rec, state, &native, text, sizeof text, &length)))
      break;
    AppendLine(lines, QString::fromLatin1(reinterpret_cast<const char*>(state)) + QStringLiteral(": ") +
                          QString::fromUtf8(reinterpret_cast<const char*>(text)));
  }
  return lines;
}

} // namespace

TRowChange::TRowChange(TDirectDB* connection) : db(connection) {
  const QString dbms = db->GetDBMSName();
  mysql = dbms.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive) ||
          dbms.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive);
  savepoint = db->SqlText().Name(QStringLiteral("korvel_rows")).toUtf8();
}

TRowChange::~TRowChange() {
  End();
  if (spare != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, spare);
  for (SQLHSTMT& h : prepared)
    if (h != SQL_NULL_HSTMT)
      SQLFreeHandle(SQL_HANDLE_STMT, h);
}

bool TRowChange::IsChangedValue(const QByteArray& sqlState, qint32 nativeCode, bool mysqlCodes) {
  if (sqlState == "01004" || sqlState == "01S07" || sqlState.startsWith("22"))
    return true;
  return mysqlCodes && std::find(ChangedValueCodes.begin(), ChangedValueCodes.end(), nativeCode) != ChangedValueCodes.end();
}

TRowChange::TVerdict TRowChange::Refusal(const QString& message) {
  TVerdict v;
  v.outcome = TOutcome::Refused;
  v.rows = 0;
  v.message = message;
  return v;
}

QByteArray TRowChange::Text(TSql which) const {
  switch (which) {
  case TSql::Begin:
    return "START TRANSACTION";
  case TSql::Commit:
    return "COMMIT";
  case TSql::Rollback:
    return "ROLLBACK";
  case TSql::Warnings:
    return "SHOW WARNINGS";
  case TSql::Savepoint:
    return "SAVEPOINT " + savepoint;
  case TSql::Release:
    return "RELEASE SAVEPOINT " + savepoint;
  case TSql::RollbackTo:
    return "ROLLBACK TO SAVEPOINT " + savepoint;
  case TSql::Count:
    break;
  }
  return QByteArray();
}

bool TRowChange::Run(TSql which) {
  SQLRETURN rc = SQL_ERROR;
  if (mysql) {
    // Prepared at its first run and run again as it is: one round trip, no prepare on the server.
    SQLHSTMT& h = prepared[size_t(which)];
    last = h;
    if (h == SQL_NULL_HSTMT) {
      if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &h))) {
        h = last = SQL_NULL_HSTMT;
        return false;
      }
      last = h;
      const QByteArray sql = Text(which);
      if (!Ok(SQLPrepare(h, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
        diagnostics = DiagnosticLines(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        h = last = SQL_NULL_HSTMT;
        return false;
      }
    }
    SQLFreeStmt(h, SQL_CLOSE);
    rc = SQLExecute(h);
  } else {
    if (spare == SQL_NULL_HSTMT && !Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &spare))) {
      spare = last = SQL_NULL_HSTMT;
      return false;
    }
    last = spare;
    SQLFreeStmt(spare, SQL_CLOSE);
    const QByteArray sql = Text(which);
    rc = SQLExecDirect(spare, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
  }
  diagnostics.clear();
  return Ok(rc) || rc == SQL_NO_DATA;
}

QString TRowChange::RunDiagnostics() const {
  QString text = diagnostics;
  if (text.isEmpty() && last != SQL_NULL_HSTMT)
    text = DiagnosticLines(SQL_HANDLE_STMT, last);
  return text.isEmpty() ? DiagnosticLines(SQL_HANDLE_DBC, db->GetHDBC()) : text;
}

bool TRowChange::ServerWarnings(bool& refused, bool& changed, QString& text) {
  if (!Run(TSql::Warnings))
    return false;
  const SQLHSTMT warnings = last;
  // Level, Code, Message.
  SQLRETURN rc;
  while (Ok(rc = SQLFetch(warnings))) {
    char level[32] = {0};
    char message[1024] = {0};
    SQLINTEGER code = 0;
    SQLLEN n = 0;
    SQLGetData(warnings, 1, SQL_C_CHAR, level, sizeof level, &n);
    SQLGetData(warnings, 2, SQL_C_SLONG, &code, 0, &n);
    SQLGetData(warnings, 3, SQL_C_CHAR, message, sizeof message, &n);
    const bool error = std::strcmp(level, "Error") == 0;
    const bool altered = IsChangedValue(QByteArray(), code, true);
    if (!error && !altered)
      continue;
    refused = refused || error;
    changed = changed || altered;
    AppendLine(text, QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(level)).arg(code).arg(QString::fromUtf8(message)));
  }
  SQLFreeStmt(warnings, SQL_CLOSE);
  return rc == SQL_NO_DATA;
}

TRowChange::TVerdict TRowChange::Check(SQLHSTMT stmt, SQLRETURN rc, qint64 expected) {
  TVerdict v;
  const bool failed = !Ok(rc) && rc != SQL_NO_DATA;
  bool changed = false;
  // The driver's records: all of them when the statement failed, those that tell of an altered
  // value when it succeeded with information.
  if (failed || rc == SQL_SUCCESS_WITH_INFO)
    for (SQLSMALLINT rec = 1;; ++rec) {
      SQLCHAR state[6] = {0};
      SQLCHAR text[1024] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      const SQLRETURN d = SQLGetDiagRec(SQL_HANDLE_STMT, stmt, rec, state, &native, text, sizeof text, &length);
      if (!Ok(d))
        break;
      const QByteArray sqlState(reinterpret_cast<const char*>(state));
      const bool altered = IsChangedValue(sqlState, native, mysql);
      changed = changed || altered;
      if (failed || altered)
        AppendLine(v.message, QString::fromLatin1(sqlState) + QStringLiteral(": ") +
                                  QString::fromUtf8(reinterpret_cast<const char*>(text)));
    }
  // A driver that found the link gone may say so on the connection alone.
  if (failed && v.message.isEmpty())
    AppendLine(v.message, DiagnosticLines(SQL_HANDLE_DBC, db->GetHDBC()));
  bool refused = failed;
  // A statement whose warnings cannot be read is not known to have landed as sent.
  if (mysql && !ServerWarnings(refused, changed, v.message)) {
    refused = true;
    AppendLine(v.message, QStringLiteral("The server's warnings of the statement could not be read, so what it did is "
                                         "not known. ") +
                              RunDiagnostics());
  }
  if (refused)
    v.lost = LinkGoneNow();
  if (!failed) {
    SQLLEN rows = -1;
    if (Ok(SQLRowCount(stmt, &rows)))
      v.rows = rows < 0 ? -1 : qint64(rows);
    else if (rc == SQL_NO_DATA)
      v.rows = 0;
  } else {
    v.rows = 0;
  }
  if (refused)
    v.outcome = TOutcome::Refused;
  else if (changed)
    v.outcome = TOutcome::Changed;
  else if (expected >= 0 && v.rows >= 0 && v.rows < expected)
    v.outcome = TOutcome::Short;
  if (v.IsDone())
    v.message.clear();
  else if (v.message.isEmpty())
    v.message = v.outcome == TOutcome::Short
                    ? QStringLiteral("The server took %1 of the %2 row(s) sent and said nothing of why.").arg(v.rows).arg(expected)
                    : linkDown ? QStringLiteral("The connection to the server is lost; the driver gave no other reason.")
                               : QStringLiteral("The driver gave no reason.");
  else if (v.outcome == TOutcome::Changed)
    v.message = QStringLiteral("The server altered a value: ") + v.message;
  return v;
}

bool TRowChange::Begin() {
  pointSet = false;
  endText.clear();
  if (!ownTransaction) {
    SQLULEN autoCommit = SQL_AUTOCOMMIT_OFF;
    if (Ok(SQLGetConnectAttr(db->GetHDBC(), SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr)) &&
        autoCommit == SQL_AUTOCOMMIT_ON) {
      const bool explicitBegin = mysql && !holdAutoCommitOff;
      if (!explicitBegin &&
          !Ok(SQLSetConnectAttr(db->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        return false;
      ownTransaction = true;
      explicitTransaction = explicitBegin;
    }
  }
  if (ownTransaction) {
    pointSet = !explicitTransaction || Run(TSql::Begin);
    if (!pointSet)
      DebugLog(QStringLiteral("No transaction could be opened before a change of rows; a change the server alters "
                              "stands. ") +
               RunDiagnostics());
    return pointSet;
  }
  pointSet = Run(TSql::Savepoint);
  if (!pointSet)
    DebugLog(QStringLiteral("No savepoint could be set before a change of rows; a change the server alters stands."));
  return pointSet;
}

TRowChange::TEnd TRowChange::Keep() {
  if (!pointSet)
    return TEnd::Kept;
  const bool kept = explicitTransaction ? Run(TSql::Commit)
                    : ownTransaction    ? Ok(SQLEndTran(SQL_HANDLE_DBC, db->GetHDBC(), SQL_COMMIT))
                                        : Run(TSql::Release);
  if (kept) {
    pointSet = false;
    return TEnd::Kept;
  }
  // What ran is still open (SQLite keeps its transaction after a COMMIT that failed): it goes
  // back now, or the next point would commit it.
  QString why = ownTransaction && !explicitTransaction ? DiagnosticLines(SQL_HANDLE_DBC, db->GetHDBC()) : RunDiagnostics();
  // A COMMIT whose answer was lost with the connection may have been done, whatever the going
  // back answers (a driver may answer a rollback on a lost connection with success).
  const bool gone = LinkGoneNow() || linkDown;
  const TEnd end = Undo();
  if (!endText.isEmpty())
    AppendLine(why, endText);
  endText = why;
  return gone ? TEnd::Unknown : end;
}

TRowChange::TEnd TRowChange::AfterRollback() {
  if (!mysql)
    return TEnd::Back;
  if (!Run(TSql::Warnings)) {
    endText = RunDiagnostics();
    return TEnd::Unknown;
  }
  const SQLHSTMT warnings = last;
  // Code 1196: "Some non-transactional changed tables couldn't be rolled back".
  bool stands = false;
  SQLRETURN rc;
  while (Ok(rc = SQLFetch(warnings))) {
    SQLINTEGER code = 0;
    SQLLEN n = 0;
    SQLGetData(warnings, 2, SQL_C_SLONG, &code, 0, &n);
    stands = stands || code == 1196;
  }
  SQLFreeStmt(warnings, SQL_CLOSE);
  if (rc != SQL_NO_DATA) {
    endText = RunDiagnostics();
    return TEnd::Unknown;
  }
  return stands ? TEnd::Stands : TEnd::Back;
}

bool TRowChange::IsLinkDead(const TDirectDB* db) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return Ok(SQLGetConnectAttr(db->GetHDBC(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

bool TRowChange::LinkGoneNow() {
  if (linkDown || !IsLinkDead(db))
    return false;
  linkDown = true;
  return true;
}

TRowChange::TEnd TRowChange::Undo() {
  if (!pointSet)
    return TEnd::Unknown;
  pointSet = false;
  endText.clear();
  if (explicitTransaction) {
    if (!Run(TSql::Rollback)) {
      endText = RunDiagnostics();
      return TEnd::Unknown;
    }
    return AfterRollback();
  }
  if (ownTransaction) {
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, db->GetHDBC(), SQL_ROLLBACK))) {
      endText = DiagnosticLines(SQL_HANDLE_DBC, db->GetHDBC());
      return TEnd::Unknown;
    }
    return AfterRollback();
  }
  if (!Run(TSql::RollbackTo)) {
    endText = RunDiagnostics();
    Run(TSql::Release);
    return TEnd::Unknown;
  }
  const TEnd end = AfterRollback();
  Run(TSql::Release);
  return end;
}

void TRowChange::End() {
  if (pointSet)
    Undo();
  if (!ownTransaction)
    return;
  ownTransaction = false;
  if (std::exchange(explicitTransaction, false))
    return; // auto-commit was left on
  SQLSetConnectAttr(db->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}
