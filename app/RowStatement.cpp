#include "app/RowStatement.h"

#include "core/Glob.h"
#include "core/RowChange.h"
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int CharacterCategory = 0;
constexpr int DateCategory = 2;

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

bool IsDateValue(const TRowValue& v) { return v.field && getSQLTypeCategory(v.field->SQLType) == DateCategory; }

QString ColumnName(const TSqlText& sql, const TRowValue& v) { return sql.Name(v.field ? v.field->FieldName : QString()); }

// "name = ?" conditions (and their shown form) joined by separator.
void AppendKeys(const TSqlText& sql, const QList<TRowValue>& keys, const QString& separator, TRowStatement& s) {
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const TRowValue& k = keys.at(i);
    if (i > 0) {
      s.sql += separator;
      s.shown += separator;
    }
    const QString name = ColumnName(sql, k) + QStringLiteral(" = ");
    s.sql += name + u'?';
    s.shown += name + RowValueLiteral(sql, k);
    s.params << k;
  }
}

// The text bound for a value: the date of its ODBC literal for a date/time value, else the text.
QString BoundText(const TRowValue& v) {
  if (!IsDateValue(v))
    return v.text;
  const QString literal = ToODBCDateLiteral(v.text);
  if (!IsODBCDateLiteral(literal, v.text))
    return v.text;
  const qsizetype open = literal.indexOf(u'\'');
  const qsizetype close = literal.lastIndexOf(u'\'');
  return close > open ? literal.mid(open + 1, close - open - 1) : v.text;
}

qint64 DriverRowCount(void* hstmt) {
  SQLLEN rows = -1;
  if (!Ok(SQLRowCount(static_cast<SQLHSTMT>(hstmt), &rows)))
    return -1;
  return rows < 0 ? qint64(-1) : qint64(rows);
}

} // namespace

TRowCountReader RowCountReader = &DriverRowCount;

bool IsODBCDateLiteral(const QString& literal, const QString& text) {
  return literal != text && literal.startsWith(u'{') && literal.endsWith(u'}');
}

QString RowValueLiteral(const TSqlText& sql, const TRowValue& v) {
  if (v.text == NullValueText)
    return QStringLiteral("NULL");
  if (IsDateValue(v)) {
    const QString literal = ToODBCDateLiteral(v.text);
    if (IsODBCDateLiteral(literal, v.text))
      return literal;
    return sql.Literal(v.text);
  }
  if (v.type && v.type->literalPrefix.isEmpty() && v.type->literalSuffix.isEmpty())
    return sql.Value(v.text);
  return sql.Literal(v.text);
}

TRowStatement BuildRowInsert(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& values) {
  QString columns, shownValues, markers;
  for (qsizetype n = 0; n < values.size(); ++n) {
    if (n > 0) {
      QString gap = QStringLiteral(", ");
      if (n % 6 == 5)
        gap += QStringLiteral("\n\t");
      columns += gap;
      shownValues += gap;
      markers += gap;
    }
    columns += ColumnName(sql, values.at(n));
    shownValues += RowValueLiteral(sql, values.at(n));
    markers += u'?';
  }
  TRowStatement s;
  const QString head = QStringLiteral("INSERT INTO ") + sql.Name(owner, table) + u'(' + columns +
                       QStringLiteral(") \nVALUES (");
  s.sql = head + markers + QStringLiteral(") ");
  s.shown = head + shownValues + QStringLiteral(") ");
  s.params = values;
  return s;
}

TRowStatement BuildRowUpdate(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& set, const QList<TRowValue>& keys) {
  TRowStatement s;
  s.sql = s.shown = QStringLiteral("UPDATE ") + sql.Name(owner, table) + QStringLiteral("\nSET ");
  for (qsizetype n = 0; n < set.size(); ++n) {
    if (n > 0) {
      QString gap = QStringLiteral(", ");
      if (n % 5 == 4)
        gap += QStringLiteral("\n\t");
      s.sql += gap;
      s.shown += gap;
    }
    const QString name = ColumnName(sql, set.at(n)) + QStringLiteral(" = ");
    s.sql += name + u'?';
    s.shown += name + RowValueLiteral(sql, set.at(n));
    s.params << set.at(n);
  }
  s.sql += QStringLiteral(" \nWHERE ");
  s.shown += QStringLiteral(" \nWHERE ");
  AppendKeys(sql, keys, QStringLiteral(" and "), s);
  return s;
}

TRowStatement BuildRowDelete(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& keys) {
  TRowStatement s;
  s.sql = s.shown = QStringLiteral("delete from ") + sql.Name(owner, table) + QStringLiteral(" \nwhere ");
  AppendKeys(sql, keys, QStringLiteral(" and\n\t"), s);
  return s;
}

// ---- Running ------------------------------------------------------------------------------------

qint64 RunRowStatement(TDirectDB* db, const TRowStatement* statement, const QString& text, QString* failure) {
  if (!db || !db->IsConnected())
    return -2;
  // What the statement changed is checked, and taken back when the server altered a value.
  TRowChange change(db);
  change.Begin();
  auto judge = [&](SQLHSTMT stmt, SQLRETURN rc) {
    const TRowChange::TVerdict verdict = change.Check(stmt, rc, -1);
    if (verdict.outcome == TRowChange::TOutcome::Changed || verdict.outcome == TRowChange::TOutcome::Refused) {
      const bool undone = change.Undo();
      QString why = verdict.message;
      if (verdict.outcome == TRowChange::TOutcome::Changed)
        why += undone ? QStringLiteral(" The change was not made.") : QStringLiteral(" The change could not be taken back.");
      DebugLog(why);
      if (failure)
        *failure = why;
      return qint64(-2);
    }
    change.Keep();
    return verdict.rows >= 0 ? RowCountReader(stmt) : qint64(-1);
  };
  if (!statement) {
    const bool ran = db->ExecSQL(text); // a failure is said and kept in the error list
    // Its diagnostics, if any, are still on the statement.
    const qint64 rows = ran ? judge(db->GetHSTMT(), SQL_SUCCESS_WITH_INFO) : qint64(-2);
    if (!ran)
      change.Undo();
    db->CloseCursor();
    return rows;
  }

  const SQLHSTMT stmt = db->GetHSTMT();
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  // The buffers live until the statement has run.
  const qsizetype n = statement->params.size();
  std::vector<QByteArray> buffers(static_cast<size_t>(n));
  std::vector<SQLLEN> lengths(static_cast<size_t>(n));
  auto fail = [&] {
    db->GetErrorText(SQL_HANDLE_STMT, stmt, 2);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return qint64(-2);
  };
  const QByteArray sqlText = statement->sql.toUtf8();
  if (!Ok(SQLPrepare(stmt, (SQLCHAR*)sqlText.constData(), SQLINTEGER(sqlText.size()))))
    return fail();
  for (qsizetype i = 0; i < n; ++i) {
    const TRowValue& v = statement->params.at(i);
    const qint16 columnType = v.field ? v.field->SQLType : qint16(SQL_VARCHAR);
    const int category = getSQLTypeCategory(columnType);
    SQLSMALLINT sqlType = columnType;
    SQLSMALLINT digits = 0;
    QByteArray& buffer = buffers[size_t(i)];
    SQLLEN& length = lengths[size_t(i)];
    if (category == CharacterCategory)
      sqlType = (columnType == SQL_LONGVARCHAR || columnType == SQL_WLONGVARCHAR) ? SQL_LONGVARCHAR : SQL_VARCHAR;
    if (v.text == NullValueText) {
      buffer = QByteArray(1, '\0');
      length = SQL_NULL_DATA;
    } else {
      buffer = BoundText(v).toUtf8();
      length = SQLLEN(buffer.size());
    }
    SQLULEN size = SQLULEN(std::max<qsizetype>(buffer.size(), 1));
    if (columnType == SQL_NUMERIC || columnType == SQL_DECIMAL) {
      // Precision and scale of the column: the driver converts the text to it.
      size = SQLULEN(std::max<qint32>({v.field ? v.field->Size : 0, v.field ? v.field->cbPrecision : 0, 1}));
      digits = v.field ? v.field->ibScale : 0;
    } else if (category == DateCategory) {
      const qsizetype dot = buffer.indexOf('.');
      digits = dot < 0 ? 0 : SQLSMALLINT(std::min<qsizetype>(buffer.size() - dot - 1, 9));
    }
    const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, size, digits,
                                          buffer.data(), SQLLEN(buffer.size()), &length);
    if (!Ok(rc))
      return fail();
  }
  const SQLRETURN rc = SQLExecute(stmt);
  if (!Ok(rc) && rc != SQL_NO_DATA) {
    change.Undo();
    return fail();
  }
  const qint64 rows = judge(stmt, rc);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  return rows;
}

// ---- The transaction ------------------------------------------------------------------------------

TRowTransaction::TRowTransaction(TDirectDB* conn) : db(conn) {
  if (!db || !db->GetConnOptions().autoCommit)
    return;
  own = true;
  ready = db->SetAutoCommitOff();
  open = ready;
}

TRowTransaction::~TRowTransaction() {
  if (!own)
    return;
  if (open)
    Rollback();
  const SQLRETURN rc =
      SQLSetConnectAttr(db->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Ok(rc))
    DebugLog(QStringLiteral("Auto-commit could not be turned back on after a row command: ") +
             db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC(), 2));
}

bool TRowTransaction::Commit() {
  if (!own || !open)
    return true;
  open = false;
  if (db->EndTransaction(true))
    return true;
  db->EndTransaction(false);
  return false;
}

bool TRowTransaction::Rollback() {
  if (!own || !open)
    return true;
  open = false;
  return db->EndTransaction(false);
}
