// TBlockInsert: multi-row INSERT statements, one per block size, with a row-by-row replay of a
// block that fails. The contract is in BlockInsert.h.
#include "core/BlockInsert.h"

#include "core/Todbc.h"

#include <algorithm>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

} // namespace

int TBlockInsert::MaxParameters(const QString& dbmsName) {
  // The server takes 65535, but psqlODBC has the server describe a prepared statement's
  // parameters, and libpq refuses a description longer than 30,000 bytes (4 bytes a parameter):
  // the connection is then lost.
  if (dbmsName.startsWith(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
    return 7498;
  if (dbmsName.startsWith(QStringLiteral("SQLite"), Qt::CaseInsensitive))
    return 999; // SQLITE_MAX_VARIABLE_NUMBER of older builds; newer ones take more
  return 2000;
}

TBlockInsert::TBlockInsert(TDirectDB* connection, const QString& ownerName, const QString& tableName,
                           QList<TColumn> cols, int rows)
    : db(connection), owner(ownerName), table(tableName), columns(std::move(cols)) {
  anyAtExec = std::any_of(columns.begin(), columns.end(), [](const TColumn& c) { return c.atExec; });
  const int perStatement = columns.isEmpty() ? 1 : MaxParameters(db->GetDBMSName()) / int(columns.size());
  blockRows = anyAtExec ? 1 : std::clamp(std::min(rows, perStatement), 1, std::max(rows, 1));
}

TBlockInsert::~TBlockInsert() {
  FreeStatement(one);
  FreeStatement(full);
  FreeStatement(shortBlock);
}

void TBlockInsert::FreeStatement(TStatement& s) {
  if (s.handle != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, s.handle);
  s.handle = SQL_NULL_HSTMT;
  s.rows = 0;
}

QString TBlockInsert::StatementText(int rows) const {
  const TSqlText& text = db->SqlText();
  QString names, group = QStringLiteral("(");
  for (qsizetype c = 0; c < columns.size(); ++c) {
    if (c > 0) {
      names += QStringLiteral(", ");
      group += QStringLiteral(", ");
    }
    names += text.Name(columns[c].name);
    group += u'?';
  }
  group += u')';
  QString sql = QStringLiteral("INSERT INTO ") + text.Name(owner, table) + QStringLiteral(" (") + names +
                QStringLiteral(") VALUES ");
  sql.reserve(sql.size() + qsizetype(rows) * (group.size() + 2));
  for (int r = 0; r < rows; ++r) {
    if (r > 0)
      sql += QStringLiteral(", ");
    sql += group;
  }
  return sql;
}

QString TBlockInsert::Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const {
  // The caller reports a failure (TRowFailed, LastError): no box is shown here.
  const bool silent = db->IsSilent();
  db->SetSilent(true);
  const QString text = db->GetErrorText(handleType, handle);
  db->SetSilent(silent);
  return text;
}

bool TBlockInsert::PrepareStatement(TStatement& s, int rows) {
  FreeStatement(s);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &s.handle))) {
    s.handle = SQL_NULL_HSTMT;
    lastError = Diagnostics(SQL_HANDLE_DBC, db->GetHDBC());
    return false;
  }
  const QByteArray sql = StatementText(rows).toUtf8();
  if (!Ok(SQLPrepare(s.handle, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
    lastError = Diagnostics(SQL_HANDLE_STMT, s.handle);
    FreeStatement(s);
    return false;
  }
  s.rows = rows;
  if (rows == 1)
    return true; // bound row by row
  const int n = int(columns.size());
  // From the last parameter back, so that the driver sizes its parameter list once.
  for (int r = rows - 1; r >= 0; --r)
    for (int c = n - 1; c >= 0; --c) {
      const TColumn& col = columns[c];
      const SQLRETURN rc = SQLBindParameter(s.handle, SQLUSMALLINT(r * n + c + 1), SQL_PARAM_INPUT, col.cType, col.sqlType,
                                            col.columnSize, col.digits, col.values + SQLLEN(r) * col.width, col.width,
                                            col.indicators + r);
      if (!Ok(rc)) {
        lastError = Diagnostics(SQL_HANDLE_STMT, s.handle);
        FreeStatement(s);
        return false;
      }
    }
  return true;
}

bool TBlockInsert::Prepare() {
  lastError.clear();
  if (columns.isEmpty()) {
    lastError = QStringLiteral("No column to insert.");
    return false;
  }
  if (!PrepareStatement(one, 1))
    return false;
  return blockRows == 1 || PrepareStatement(full, blockRows);
}

bool TBlockInsert::BindRow(int row, const std::vector<TValue>* values) {
  for (qsizetype c = 0; c < columns.size(); ++c) {
    const TColumn& col = columns[c];
    SQLPOINTER value = col.values + SQLLEN(row) * col.width;
    SQLLEN width = col.width;
    SQLLEN* indicator = col.indicators + row;
    SQLSMALLINT cType = col.cType, sqlType = col.sqlType;
    if (values && size_t(c) < values->size() && (*values)[size_t(c)].value) {
      const TValue& given = (*values)[size_t(c)];
      value = given.value;
      width = given.width;
      indicator = given.indicator;
      cType = given.cType ? given.cType : cType;
      sqlType = given.sqlType ? given.sqlType : sqlType;
    }
    SQLULEN size = col.columnSize;
    if (col.atExec) {
      value = reinterpret_cast<SQLPOINTER>(qintptr(c + 1)); // the token SQLParamData gives back
      width = 0;
    } else if ((cType == SQL_C_CHAR || cType == SQL_C_BINARY) && *indicator >= 0 && SQLULEN(*indicator) > size) {
      size = SQLULEN(*indicator); // a value longer than the column says goes whole; the server judges it
    }
    if (!Ok(SQLBindParameter(one.handle, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, cType, sqlType, size, col.digits,
                             value, width, indicator)))
      return false;
  }
  return true;
}

bool TBlockInsert::Execute(SQLHSTMT stmt, int row, QString& message) {
  SQLRETURN rc = SQLExecute(stmt);
  if (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    while (rc == SQL_NEED_DATA) {
      const qintptr c = reinterpret_cast<qintptr>(token) - 1;
      if (c < 0 || c >= columns.size() || !columns[c].atExec || !putData) {
        message = QStringLiteral("The driver asked for data of parameter %1, which is not sent at execution.").arg(c + 1);
        SQLCancel(stmt);
        return false;
      }
      if (!putData(row, int(c), stmt, message)) {
        SQLCancel(stmt);
        return false;
      }
      rc = SQLParamData(stmt, &token);
    }
  }
  if (Ok(rc) || rc == SQL_NO_DATA)
    return true;
  message = Diagnostics(SQL_HANDLE_STMT, stmt);
  return false;
}

bool TBlockInsert::ExecuteRow(int row, TResult& result) {
  QString message;
  if (BindRow(row, nullptr) && Execute(one.handle, row, message)) {
    ++result.inserted;
    return true;
  }
  if (message.isEmpty())
    message = Diagnostics(SQL_HANDLE_STMT, one.handle);
  ++result.failed;
  if (rowFailed && !rowFailed(row, message))
    result.stopped = true;
  return false;
}

TBlockInsert::TResult TBlockInsert::Insert(int count) {
  TResult result;
  count = std::clamp(count, 0, blockRows);
  if (count == 0)
    return result;
  if (count > 1) {
    TStatement* s = &full;
    if (count != blockRows) {
      if (shortBlock.rows != count && !PrepareStatement(shortBlock, count))
        shortBlock.rows = 0;
      s = &shortBlock;
    }
    QString message;
    if (s->handle != SQL_NULL_HSTMT && Execute(s->handle, 0, message)) {
      result.inserted = count;
      return result;
    }
    // Nothing of the block landed: its rows go one at a time, so each failure is told.
  }
  for (int r = 0; r < count && !result.stopped; ++r)
    ExecuteRow(r, result);
  return result;
}

TBlockInsert::TResult TBlockInsert::InsertRow(int row, const std::vector<TValue>& values) {
  TResult result;
  QString message;
  if (BindRow(row, &values) && Execute(one.handle, row, message)) {
    result.inserted = 1;
    return result;
  }
  if (message.isEmpty())
    message = Diagnostics(SQL_HANDLE_STMT, one.handle);
  result.failed = 1;
  if (rowFailed && !rowFailed(row, message))
    result.stopped = true;
  return result;
}
