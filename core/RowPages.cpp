// A MariaDB result read a page of rows at a time. The contract is in RowPages.h.
#include "core/RowPages.h"

#include "core/Glob.h"
#include "core/LongValues.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <algorithm>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

} // namespace

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, int pageRows)
    : m_db(db), m_pageRows(std::max(pageRows, 0)) {
  if (!db || !db->IsConnected() || run != sql || ValueServerOf(db->GetDBMSName()) != TValueServer::MariaDB)
    return;
  BeginSelect(sql);
}

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, const QList<TDBFields*>& columns,
                     bool withClass, TValueServer target, int pageRows)
    : m_db(db), m_pageRows(std::max(pageRows, 0)) {
  const TValueServer server = TValueServer::MariaDB;
  if (!db || !db->IsConnected() || ValueServerOf(db->GetDBMSName()) != server)
    return;
  if (run == sql) {
    BeginSelect(sql);
    return;
  }
  // Only the rewrite ExactSelect makes of sql for these columns: the pages read each column as its
  // select list does, over the table's column rather than the WITH's.
  const TSqlText& text = db->SqlText();
  if (columns.isEmpty() || run != ExactSelect(server, sql, columns, text, withClass, false, target))
    return;
  BeginSelect(
      sql,
      [&](qsizetype i, const QString& expr) {
        const TDBFields& f = *columns.at(i);
        return ExactColumnChanges(server, f, withClass, target)
                   ? ExactColumn(server, expr, f, text.QuotedName(f.FieldName), withClass, target)
                   : QString();
      },
      columns.size());
}

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, const TRead& read, qsizetype count,
                     int pageRows)
    : m_db(db), m_pageRows(std::max(pageRows, 0)) {
  if (!db || !db->IsConnected() || ValueServerOf(db->GetDBMSName()) != TValueServer::MariaDB)
    return;
  if (run == sql)
    BeginSelect(sql);
  else if (read && count > 0)
    BeginSelect(sql, read, count);
}

TRowPages::TRowPages(TDirectDB* db, const TTableName& table, const QStringList& list, const QStringList& names,
                     int pageRows)
    : m_db(db), m_pageRows(std::max(pageRows, 0)) {
  if (!db || !db->IsConnected() || ValueServerOf(db->GetDBMSName()) != TValueServer::MariaDB || list.isEmpty() ||
      list.size() != names.size())
    return;
  Begin(table, list, names, QStringList());
}

TRowPages::TRowPages(TDirectDB* db, const TApartPlan& plan, const TApartSnapshot& snapshot, int pageRows)
    : m_db(db), m_pageRows(std::max(pageRows, 0)) {
  if (!db || !db->IsConnected() || ValueServerOf(db->GetDBMSName()) != TValueServer::MariaDB || !plan.any() ||
      plan.select.isEmpty() || plan.select.size() != plan.selectColumns.size() || !snapshot.MariaSnapshot())
    return;
  Begin(plan.table, plan.select, plan.selectColumns, QStringList(), {}, -1, &snapshot);
}

TRowPages::~TRowPages() {
  if (m_boundOn != SQL_NULL_HSTMT)
    SQLFreeStmt(m_boundOn, SQL_UNBIND);
}

void TRowPages::BeginSelect(const QString& sql, const TRead& read, qsizetype count) {
  TTableSelect select;
  if (!OrderedTableSelect(m_db, sql, select))
    return;
  // The statement's columns as it lists them (each must be a column of the table: a name not
  // quoted that is not one, CURRENT_USER, is a function written without parentheses).
  QStringList list;
  for (qsizetype c = 0; c < select.columns.size(); ++c) {
    const QString& name = select.columns.at(c);
    if (!select.columnQuoted[size_t(c)] && name.at(0).isDigit())
      return;
    list << m_db->SqlText().QuotedName(name);
  }
  if (select.columns.isEmpty())
    list << QStringLiteral("*");
  Begin(select.table, list, select.columns, select.orderBy, read, count);
}

void TRowPages::Begin(const TTableName& table, const QStringList& list, const QStringList& names,
                      const QStringList& orderBy, const TRead& read, qsizetype count, const TApartSnapshot* shared) {
  if (!Plan(table, list, names, orderBy, read, count))
    return;
  if (shared) {
    m_on = shared->MariaSnapshot();
    return;
  }
  m_snapshot = std::make_unique<TApartSnapshot>(m_db);
  if (!m_snapshot->ok()) {
    m_snapshot.reset();
    return;
  }
  m_on = true;
}

bool TRowPages::Plan(const TTableName& select, QStringList list, const QStringList& names, const QStringList& orderBy,
                     const TRead& read, qsizetype count) {
  TMariaKeyedTable table;
  if (!MariaKeyedTable(m_db, select, table))
    return false;
  const size_t keys = table.key.size();
  for (const TApartKey& k : table.key)
    if (k.kind != 'i' && k.kind != 'u')
      return false;
  // No ORDER BY, or exactly the key's.
  if (!orderBy.isEmpty()) {
    if (size_t(orderBy.size()) != keys)
      return false;
    for (size_t k = 0; k < keys; ++k)
      if (orderBy.at(qsizetype(k)).compare(table.key[k].name, Qt::CaseInsensitive) != 0)
        return false;
  }
  // Where each key column is among the result's columns ("*": the table's, in its order).
  QStringList columns = names;
  if (names.isEmpty())
    for (const TMariaKeyedTable::TColumn& c : table.columns)
      if (!c.invisible)
        columns << c.name;
  const TSqlText& text = m_db->SqlText();
  if (count >= 0 && columns.size() != count)
    return false;
  // Columns read through an expression: "*" listed as the table's columns.
  if (read) {
    if (names.isEmpty()) {
      list.clear();
      for (const QString& c : columns)
        list << text.QuotedName(c);
    }
    for (qsizetype c = 0; c < columns.size(); ++c) {
      const QString item = read(c, list.at(c));
      if (!item.isEmpty()) {
        list[c] = item;
        columns[c].clear();
      }
    }
  }
  m_keyColumns.assign(keys, 0);
  for (qsizetype c = 0; c < columns.size(); ++c) {
    const QString& name = columns.at(c);
    if (name.isEmpty())
      continue;
    if (!table.Find(name))
      return false;
    for (size_t k = 0; k < keys; ++k)
      if (m_keyColumns[k] == 0 && name.compare(table.key[k].name, Qt::CaseInsensitive) == 0)
        m_keyColumns[k] = int(c) + 1;
  }
  for (int at : m_keyColumns)
    if (at == 0)
      return false;
  if (m_pageRows == 0)
    m_pageRows = int(std::clamp<qint64>(table.rowBytes > 0 ? PageBytes / table.rowBytes : PageRows, MinPageRows, PageRows));
  QStringList key;
  m_unsigned.assign(keys, 0);
  for (size_t k = 0; k < keys; ++k) {
    m_unsigned[k] = table.key[k].kind == 'u';
    key << text.QuotedName(table.key[k].name);
  }
  m_keySigned.assign(keys, 0);
  m_keyUnsigned.assign(keys, 0);
  m_keyLengths.assign(keys, 0);
  const QString from = QStringLiteral("SELECT %1 FROM %2").arg(list.join(QStringLiteral(", ")), text.Name(QString(), select.name));
  const QString ordered = QStringLiteral(" ORDER BY ") + key.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
  m_first = from + ordered;
  // After the last row: k1 > ? OR k1 = ? AND k2 > ? ..., led by k1 >= ? for the index's range.
  QStringList after;
  m_nextParams.clear();
  if (keys > 1)
    m_nextParams.push_back(0);
  for (size_t k = 0; k < keys; ++k) {
    QStringList terms;
    for (size_t j = 0; j < k; ++j) {
      terms << key.at(qsizetype(j)) + QStringLiteral(" = ?");
      m_nextParams.push_back(int(j));
    }
    terms << key.at(qsizetype(k)) + QStringLiteral(" > ?");
    m_nextParams.push_back(int(k));
    after << terms.join(QStringLiteral(" AND "));
  }
  m_next = keys > 1 ? from + QStringLiteral(" WHERE %1 >= ? AND (%2)").arg(key.at(0), after.join(QStringLiteral(" OR ")))
                    : from + QStringLiteral(" WHERE ") + after.at(0);
  m_next += ordered;
  m_limit = SQLINTEGER(m_pageRows);
  return true;
}

SQLRETURN TRowPages::Execute(SQLHSTMT stmt, bool bindKey) {
  m_rowsInPage = 0;
  m_keyLost = false;
  m_broken = false;
  m_nextReady = false;
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  m_limitLength = 0;
  const QByteArray text = m_first.toUtf8();
  if (!Ok(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &m_limit, 0, &m_limitLength)))
    return SQL_ERROR;
  m_keyRead.clear();
  if (bindKey) {
    m_boundOn = stmt;
    m_keyRead.assign(m_keyColumns.size(), 0);
    for (size_t k = 0; k < m_keyColumns.size(); ++k) {
      const bool isUnsigned = m_unsigned[k] != 0;
      SQLPOINTER into = isUnsigned ? SQLPOINTER(&m_keyUnsigned[k]) : SQLPOINTER(&m_keySigned[k]);
      if (!Ok(SQLBindCol(stmt, SQLUSMALLINT(m_keyColumns[k]), isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT, into, 0,
                         &m_keyRead[k])))
        return SQL_ERROR;
    }
  }
  const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  return rc;
}

bool TRowPages::BindNext(SQLHSTMT stmt) {
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  SQLUSMALLINT at = 1;
  for (int k : m_nextParams) {
    m_keyLengths[size_t(k)] = 0;
    const bool isUnsigned = m_unsigned[size_t(k)] != 0;
    SQLPOINTER value = isUnsigned ? SQLPOINTER(&m_keyUnsigned[size_t(k)]) : SQLPOINTER(&m_keySigned[size_t(k)]);
    if (!Ok(SQLBindParameter(stmt, at++, SQL_PARAM_INPUT, isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                             value, 0, &m_keyLengths[size_t(k)])))
      return false;
  }
  return Ok(SQLBindParameter(stmt, at, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &m_limit, 0, &m_limitLength));
}

SQLRETURN TRowPages::Next(SQLHSTMT stmt) {
  // After a page that failed to run (said once), the rows end.
  if (!m_on || m_broken || m_rowsInPage < m_pageRows)
    return SQL_NO_DATA;
  m_broken = true;
  if (m_keyLost) {
    DebugLog(QStringLiteral("The rows could not be read a page at a time: a row's key did not read as a number."));
    return SQL_ERROR;
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  if (!m_nextReady || m_nextOn != stmt) {
    const QByteArray text = m_next.toUtf8();
    if (!Ok(SQLPrepare(stmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()))) || !BindNext(stmt))
      return SQL_ERROR;
    m_nextReady = true;
    m_nextOn = stmt;
  }
  m_rowsInPage = 0;
  const SQLRETURN rc = SQLExecute(stmt);
  if (!Ok(rc))
    return SQL_ERROR;
  m_broken = false;
  return rc;
}

SQLRETURN TRowPages::Fetch(SQLHSTMT stmt) {
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (Ok(rc) || rc == SQL_ERROR) {
      // A row that failed is a row of the page too, whose key is not known: were it the page's
      // last, the next page would fail aloud rather than skip or repeat a row.
      ++m_rowsInPage;
      m_keyLost = rc == SQL_ERROR || m_keyRead.size() != m_keyColumns.size();
      for (SQLLEN read : m_keyRead)
        m_keyLost = m_keyLost || read == SQL_NULL_DATA;
      return rc;
    }
    if (rc != SQL_NO_DATA)
      return rc;
    const SQLRETURN next = Next(stmt);
    if (!Ok(next))
      return next;
  }
}
