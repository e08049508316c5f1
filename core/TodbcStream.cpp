// Rows a block at a time on the drivers that keep a whole result unless asked: the per-driver
// corrections of TStreamedQuery, and SQLite's connection with its step API. The contract is in
// Todbc.h.
#include "core/SqlLexer.h"
#include "core/Todbc.h"

#include <odbcinst.h>

#include <QStringList>

#include <vector>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// psqlODBC's own connection attribute for its UseDeclareFetch option.
constexpr SQLINTEGER PsqlUseDeclareFetch = 65539;

// Whether sql ends inside a line comment: psqlODBC writes its cursor's statement around the query on
// the same line, and the comment would take in what follows the query.
bool EndsInLineComment(const QString& sql, const TSqlLexOptions& options) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part, last;
  bool any = false;
  while (lexer.next(part)) {
    last = part;
    any = true;
  }
  return any && last.kind == TSqlPartKind::LineComment && !sql.endsWith(u'\n');
}

// The attributes of a connection string, blank ones left out; empty where the drivers could read
// it otherwise (a brace never closed, text after a closing brace) or an attribute has no '='.
std::vector<TConnAttribute> ConnectionParts(QStringView text) {
  std::vector<TConnAttribute> parts;
  TConnStringReader reader(text);
  TConnAttribute part;
  while (reader.Next(part)) {
    if (part.Text.trimmed().isEmpty())
      continue;
    if (part.Form != TConnValueForm::Plain && part.Form != TConnValueForm::Braced)
      return {};
    parts.push_back(part);
  }
  return parts;
}

// The value of key in a connection string as the driver takes it; false when the string does not
// name key.
bool ConnectionAttribute(const QString& text, QLatin1String key, QString* value) {
  for (const TConnAttribute& part : ConnectionParts(text)) {
    if (part.Key.compare(key, Qt::CaseInsensitive) != 0)
      continue;
    if (value)
      *value = part.Unbraced();
    return true;
  }
  return false;
}

} // namespace

QString TDirectDB::SqliteStepConnection(const QString& connection, bool byString) const {
  char name[64] = {0};
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetInfo(hdbc, SQL_DRIVER_NAME, name, SQLSMALLINT(sizeof name), &length)) ||
      !QByteArray(name).toLower().startsWith("sqlite3odbc"))
    return QString();
  // The driver manager takes statement attributes (DMStmtAttr) from the string only when it names
  // the driver, and then none of a data source's: a data source's driver is named from its entry,
  // and one with attributes of the driver manager's own is connected to as it was. So is one that
  // steps through every query already (StepAPI read as the driver reads a yes).
  const auto steps = [](const QString& value) {
    return !value.isEmpty() && QStringLiteral("Yy123456789Tt").contains(value.at(0));
  };
  QString base, source;
  if (byString) {
    QString step;
    if (connection.contains(QLatin1String("filedsn"), Qt::CaseInsensitive) ||
        connection.contains(QLatin1String("dmenvattr"), Qt::CaseInsensitive) ||
        connection.contains(QLatin1String("dmconnattr"), Qt::CaseInsensitive) ||
        connection.contains(QLatin1String("dmstmtattr"), Qt::CaseInsensitive) ||
        (ConnectionAttribute(connection, QLatin1String("StepAPI"), &step) && steps(step.trimmed())))
      return QString();
    base = connection.trimmed();
    while (base.endsWith(u';'))
      base.chop(1);
    if (!ConnectionAttribute(base, QLatin1String("DRIVER"), nullptr) &&
        (!ConnectionAttribute(base, QLatin1String("DSN"), &source) || source.isEmpty()))
      return QString();
  } else {
    source = connection;
    base = QStringLiteral("DSN=") + connection;
  }
  if (!source.isEmpty()) {
    const QByteArray section = source.toUtf8();
    const auto entry = [&section](const char* key) {
      char value[1024] = {0};
      SQLGetPrivateProfileString(section.constData(), key, "", value, int(sizeof value), "ODBC.INI");
      return QString::fromUtf8(value);
    };
    const QString driver = entry("Driver");
    // A name or a driver the connection string could not hold as they stand.
    const auto plain = [](const QString& v) {
      return !v.isEmpty() && v == v.trimmed() && !v.contains(u';') && !v.contains(u'{') && !v.contains(u'}');
    };
    if (!plain(source) || !plain(driver) || steps(entry("StepAPI").trimmed()) || !entry("DMEnvAttr").isEmpty() ||
        !entry("DMConnAttr").isEmpty() || !entry("DMStmtAttr").isEmpty())
      return QString();
    base = QStringLiteral("DRIVER={%1};").arg(driver) + base;
  }
  // A StepAPI=0 (the driver writes it into every string it completes) gives way to StepAPI=1.
  const std::vector<TConnAttribute> parts = ConnectionParts(base);
  if (parts.empty())
    return QString();
  QStringList kept;
  for (const TConnAttribute& part : parts)
    if (part.Key.compare(QLatin1String("StepAPI"), Qt::CaseInsensitive) != 0)
      kept << part.Text.toString();
  return kept.join(u';') + QStringLiteral(";StepAPI=1;DMStmtAttr={SQL_ATTR_CURSOR_TYPE=SQL_CURSOR_STATIC}");
}

void TDirectDB::StaticMainCursor() {
  if (!mainSteps || streamedQueryRuns ||
      !Ok(SQLSetStmtAttr(hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_STATIC)), 0)))
    return;
  mainSteps = false;
  // The driver leaves a query that was not stepped to its end running after its cursor is closed,
  // and with it SQLite's read lock, until its statement runs another: one that reads nothing ends
  // it. (It steps only in auto-commit; a statement outside it would begin the driver's
  // transaction.)
  SQLULEN autoCommit = SQL_AUTOCOMMIT_ON;
  if (!Ok(SQLGetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr)) || autoCommit != SQL_AUTOCOMMIT_ON)
    return;
  static const char nothing[] = "SELECT 1";
  SQLExecDirect(hstmt, (SQLCHAR*)nothing, SQLINTEGER(sizeof nothing - 1));
  SQLFreeStmt(hstmt, SQL_CLOSE);
}

TStreamedQuery::TStreamedQuery(TDirectDB* owner, const QString& sql, SQLHSTMT statement, bool readInWindow)
    : db(owner) {
  if (!db || !db->connected)
    return;
  const TSqlLexOptions options = SqlLexOptionsFor(db->sqlText.Dialect());
  if (db->sqliteSteps) {
    if (statement != SQL_NULL_HSTMT && statement != db->hstmt)
      return;
    // Every statement but a reading query runs with the static cursor (a WITH that writes, a
    // PRAGMA that sets a value). The driver manager refuses a cursor type while the statement is
    // prepared: it is then read whole, as it would have been.
    if (readInWindow || !IsReadingQuery(sql, options)) {
      db->StaticMainCursor();
      return;
    }
    db->mainSteps = db->mainSteps || Ok(SQLSetStmtAttr(db->hstmt, SQL_ATTR_CURSOR_TYPE,
                                                       reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_FORWARD_ONLY)), 0));
    // The main statement's own ways of running (ExecSQL) leave it so until the query has run.
    stepping = db->mainSteps && !db->streamedQueryRuns;
    if (stepping)
      db->streamedQueryRuns = true;
    return;
  }
  if (!db->declareFetch)
    return;
  if (!IsReadingQuery(sql, options) || EndsInLineComment(sql, options))
    return;
  // A data source with UseDeclareFetch=1 has every query read so already: left as it is.
  SQLINTEGER current = 0;
  if (!Ok(SQLGetConnectAttr(db->hdbc, PsqlUseDeclareFetch, &current, 0, nullptr)) || current != 0)
    return;
  on = Ok(SQLSetConnectAttr(db->hdbc, PsqlUseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(1)), 0));
}

TStreamedQuery::~TStreamedQuery() {
  // The driver decides at execution whether a statement has a cursor: switched off again, it
  // leaves the executed query as it is and every statement after it as before. (SQLite's cursor
  // type cannot change while the query's cursor is open: see StaticMainCursor.)
  if (on)
    SQLSetConnectAttr(db->hdbc, PsqlUseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(0)), 0);
  if (stepping)
    db->streamedQueryRuns = false;
}
