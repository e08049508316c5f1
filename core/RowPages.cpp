// A MariaDB result read a page of rows at a time. The contract is in RowPages.h.
#include "core/RowPages.h"

#include "core/Glob.h"
#include "core/LongValues.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Only a MariaDB connection's reads are paged.
bool OnMariaDb(TDirectDB* db) {
  return db && db->IsConnected() && ValueServerOf(db->GetDBMSName()) == TValueServer::MariaDB;
}

// The driver's bytes of a row held besides its values: its record and per value a pointer and
// the NUL after it.
constexpr qint64 RowOverheadBytes = 24;
constexpr qint64 ValueOverheadBytes = 9;

bool TypeIs(const QString& type, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (type == QLatin1String(n))
      return true;
  return false;
}

// The most bytes of column c's value as the driver hands it (a number, date or time as its text, a
// text or binary string as its bytes), kept: the server cuts a text to its first kept characters, a
// binary string to its first kept bytes (0: whole); -1 where its type bounds none the pages know.
qint64 MostBytes(const TMariaKeyedTable::TColumn& c, qint64 kept) {
  const QString& t = c.type;
  if (TypeIs(t, {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "enum", "set", "binary", "varbinary",
                 "tinyblob", "blob", "mediumblob", "longblob"})) {
    if (c.octets <= 0)
      return -1;
    const bool binary = TypeIs(t, {"binary", "varbinary", "tinyblob", "blob", "mediumblob", "longblob"});
    return kept > 0 ? std::min(c.octets, binary ? kept : 4 * kept) : c.octets;
  }
  static const struct {
    const char* type;
    qint64 bytes;
  } widths[] = {{"tinyint", 4},    {"smallint", 6},  {"mediumint", 8}, {"int", 11},       {"bigint", 20},
                {"decimal", 67},   {"float", 24},    {"double", 24},   {"bit", 8},        {"year", 4},
                {"date", 10},      {"time", 17},     {"datetime", 26}, {"timestamp", 26}, {"inet4", 15},
                {"inet6", 39},     {"uuid", 36}};
  for (const auto& w : widths)
    if (t == QLatin1String(w.type))
      return w.bytes;
  return -1;
}

} // namespace

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, int pageRows, qint64 keptBytes)
    : m_db(db), m_pageRows(std::max(pageRows, 0)), m_keptBytes(std::max<qint64>(keptBytes, 0)) {
  if (run != sql || !OnMariaDb(db))
    return;
  BeginSelect(sql);
}

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, const QList<TDBFields*>& columns,
                     bool withClass, TValueServer target, int pageRows, qint64 keptBytes, const TMariaKeyedTable* known)
    : m_db(db), m_pageRows(std::max(pageRows, 0)), m_keptBytes(std::max<qint64>(keptBytes, 0)) {
  const TValueServer server = TValueServer::MariaDB;
  if (!OnMariaDb(db))
    return;
  if (run == sql) {
    BeginSelect(sql, {}, -1, known);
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
      columns.size(), known);
}

TRowPages::TRowPages(TDirectDB* db, const QString& sql, const QString& run, const TRead& read, qsizetype count,
                     int pageRows, qint64 keptBytes, const TMariaKeyedTable* known)
    : m_db(db), m_pageRows(std::max(pageRows, 0)), m_keptBytes(std::max<qint64>(keptBytes, 0)) {
  if (!OnMariaDb(db))
    return;
  if (run == sql)
    BeginSelect(sql, {}, -1, known);
  else if (read && count > 0)
    BeginSelect(sql, read, count, known);
}

TRowPages::TRowPages(TDirectDB* db, const TTableName& table, const QStringList& list, const QStringList& names,
                     int pageRows)
    : m_db(db), m_ownSelect(true), m_pageRows(std::max(pageRows, 0)) {
  if (!OnMariaDb(db) || list.isEmpty() || list.size() != names.size())
    return;
  Begin(table, list, names, QStringList());
}

TRowPages::TRowPages(TDirectDB* db, const TApartPlan& plan, const TApartSnapshot& snapshot, int pageRows,
                     qint64 keptBytes)
    : m_db(db), m_pageRows(std::max(pageRows, 0)), m_keptBytes(std::max<qint64>(keptBytes, 0)) {
  // A reading query that keeps the statement's condition: only one that each page reads alike.
  if (!OnMariaDb(db) || !plan.any() || plan.select.isEmpty() || plan.select.size() != plan.selectColumns.size() ||
      (!plan.where.isEmpty() && !plan.wherePaged) || !snapshot.MariaSnapshot())
    return;
  m_where = plan.where;
  m_whereNames = plan.whereNames;
  Begin(plan.table, plan.select, plan.selectColumns, QStringList(), {}, -1, &snapshot, plan.keyed.get());
}

TRowPages::~TRowPages() {
  if (m_boundOn != SQL_NULL_HSTMT)
    SQLFreeStmt(m_boundOn, SQL_UNBIND);
  // The next page's parameters are bound to what goes with this: a later statement run on the
  // same handle must not take them.
  if (m_nextOn != SQL_NULL_HSTMT)
    SQLFreeStmt(m_nextOn, SQL_RESET_PARAMS);
}

void TRowPages::BeginSelect(const QString& sql, const TRead& read, qsizetype count, const TMariaKeyedTable* known) {
  TTableSelect select;
  if (!OrderedTableSelect(m_db, sql, select, true))
    return;
  // A condition read again on each page must say the same of each row each time: columns, literals
  // and operators only (no NOW(), RAND(), @x := ..., a stored function, a subquery).
  if (!select.where.isEmpty() && !select.whereOnlyColumns)
    return;
  m_where = select.where;
  m_whereNames = select.whereNames;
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
  Begin(select.table, list, select.columns, select.orderBy, read, count, nullptr, known);
}

void TRowPages::Begin(const TTableName& table, const QStringList& list, const QStringList& names,
                      const QStringList& orderBy, const TRead& read, qsizetype count, const TApartSnapshot* shared,
                      const TMariaKeyedTable* known) {
  TMariaKeyedTable keyed;
  if (!Plan(table, list, names, orderBy, read, count, keyed, known))
    return;
  if (shared) {
    m_on = shared->MariaSnapshot();
    return;
  }
  m_snapshot = std::make_unique<TApartSnapshot>(m_db, false, &keyed);
  if (!m_snapshot->ok()) {
    m_snapshot.reset();
    return;
  }
  m_on = true;
}

bool TRowPages::Plan(const TTableName& select, QStringList list, const QStringList& names, const QStringList& orderBy,
                     const TRead& read, qsizetype count, TMariaKeyedTable& table, const TMariaKeyedTable* known) {
  if (!MariaKeyedTable(m_db, select, table, known))
    return false;
  // A user's statement the session cuts to its first rows runs as it is.
  if (table.selectLimit && !m_ownSelect)
    return false;
  const size_t keys = table.key.size();
  if (!table.ordered)
    return false;
  for (const TApartKey& k : table.key) {
    const TMariaKeyedTable::TColumn* c = table.Find(k.name);
    if (!c)
      return false;
    // A key the reader would keep only the start of.
    if ((k.kind == 's' || k.kind == 'b') && m_keptBytes > 0 && c->octets >= m_keptBytes)
      return false;
    if (k.kind == 's') {
      // A text read back as it is and bound back as the same value (see the top of RowPages.h).
      if (!table.utf8mb4Session || c->charset != QLatin1String("utf8mb4") || c->octets <= 0 ||
          (c->type == QLatin1String("char") && c->collation.contains(QLatin1String("nopad"), Qt::CaseInsensitive)))
        return false;
    } else if (k.kind == 'b') {
      if (c->octets <= 0)
        return false;
    } else if (k.kind != 'i' && k.kind != 'u') {
      return false;
    }
  }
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
  // Per result column, the table's column it reads (as it is, or through read's expression).
  const QStringList tableColumns = columns;
  std::vector<char> rewritten(size_t(columns.size()), 0);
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
        rewritten[size_t(c)] = 1;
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
  // Each name of the condition is a column of the table (not a function written without parentheses).
  for (const QString& name : m_whereNames)
    if (!table.Find(name))
      return false;
  // The first page: as the server's estimate of a row's bytes says, and no more rows than the
  // columns' declared most bytes allow.
  m_rowOverhead = RowOverheadBytes + ValueOverheadBytes * columns.size();
  m_estimateRows = int(std::clamp<qint64>(table.rowBytes > 0 ? PageBytes / table.rowBytes : PageRows, MinPageRows, PageRows));
  qint64 most = m_rowOverhead;
  for (qsizetype c = 0; c < tableColumns.size() && most >= 0; ++c) {
    const TMariaKeyedTable::TColumn* column = tableColumns.at(c).isEmpty() ? nullptr : table.Find(tableColumns.at(c));
    // A value the reader keeps the start of is cut by the server where the column is read through
    // the reader's expression (ShownQuery's: the kept bytes and a margin).
    const qint64 cut = m_keptBytes > 0 && rewritten[size_t(c)] ? m_keptBytes + TDirectDB::KeptMarginBytes : 0;
    qint64 bytes = column ? MostBytes(*column, cut) : -1;
    // A number, date or time the rewrite reads as a text of its own (a FLOAT as a DOUBLE's digits).
    if (bytes >= 0 && rewritten[size_t(c)] && column->octets <= 0)
      bytes = std::max<qint64>(bytes, 32);
    most = bytes < 0 ? -1 : most + bytes;
  }
  const int declaredRows = most < 0 ? MinPageRows : int(std::clamp<qint64>(PageBytes / most, MinPageRows, PageRows));
  m_fixedRows = m_pageRows > 0;
  if (!m_fixedRows)
    m_pageRows = std::min(m_estimateRows, declaredRows);
  m_firstRows = m_pageRows;
  QStringList key;
  m_kinds.assign(keys, 0);
  m_keyBytes.assign(keys, {});
  for (size_t k = 0; k < keys; ++k) {
    m_kinds[k] = table.key[k].kind;
    if (m_kinds[k] == 's' || m_kinds[k] == 'b')
      m_keyBytes[k].assign(size_t(table.Find(table.key[k].name)->octets) + 1, 0);
    key << text.QuotedName(table.key[k].name);
  }
  m_keySigned.assign(keys, 0);
  m_keyUnsigned.assign(keys, 0);
  m_keyLengths.assign(keys, 0);
  const QString from = QStringLiteral("SELECT %1 FROM %2").arg(list.join(QStringLiteral(", ")), text.Name(QString(), select.name));
  // The statement's condition as written, in parentheses, before the page's own.
  const QString where = m_where.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(m_where);
  const QString also = m_where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ");
  const QString ordered = QStringLiteral(" ORDER BY ") + key.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
  m_first = from + where + ordered;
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
  m_next = keys > 1 ? from + also + QStringLiteral("%1 >= ? AND (%2)").arg(key.at(0), after.join(QStringLiteral(" OR ")))
                    : from + also + after.at(0);
  m_next += ordered;
  m_limit = SQLINTEGER(m_pageRows);
  return true;
}

void TRowPages::ReadAtMost(qint64 rows) {
  m_atMost = std::max<qint64>(rows, 0);
  m_pageRows = AtMost(m_firstRows);
  m_limit = SQLINTEGER(m_pageRows);
}

int TRowPages::AtMost(int rows) const {
  // A page of one row more rather than a second page for that row.
  const qint64 left = m_atMost - m_rowsRead;
  return m_atMost > 0 && left <= qint64(rows) + 1 ? int(std::max<qint64>(left, 1)) : rows;
}

int TRowPages::NextPageRows() const {
  int rows = m_firstRows;
  if (!m_fixedRows) {
    rows = m_measured ? int(std::clamp<qint64>(PageBytes / (m_largest + m_rowOverhead), MinPageRows, PageRows))
                      : m_estimateRows;
  }
  return AtMost(rows);
}

SQLRETURN TRowPages::Execute(SQLHSTMT stmt, bool bindKey) {
  m_rowsRead = 0;
  m_pageRows = AtMost(m_firstRows);
  m_limit = SQLINTEGER(m_pageRows);
  m_largest = 0;
  m_measured = false;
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
      const char kind = m_kinds[k];
      SQLSMALLINT type = kind == 'u' ? SQL_C_UBIGINT : SQL_C_SBIGINT;
      SQLPOINTER into = kind == 'u' ? SQLPOINTER(&m_keyUnsigned[k]) : SQLPOINTER(&m_keySigned[k]);
      SQLLEN room = 0;
      if (kind == 's' || kind == 'b') {
        // A text with its NUL; a binary string in its bytes.
        type = kind == 's' ? SQL_C_CHAR : SQL_C_BINARY;
        into = m_keyBytes[k].data();
        room = SQLLEN(m_keyBytes[k].size()) - (kind == 's' ? 0 : 1);
      }
      if (!Ok(SQLBindCol(stmt, SQLUSMALLINT(m_keyColumns[k]), type, into, room, &m_keyRead[k])))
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
  for (int column : m_nextParams) {
    const size_t k = size_t(column);
    const char kind = m_kinds[k];
    SQLRETURN rc = SQL_ERROR;
    if (kind == 's' || kind == 'b') {
      // The bytes held, of the column's length at most (m_keyLengths says how many).
      std::vector<char>& bytes = m_keyBytes[k];
      rc = SQLBindParameter(stmt, at++, SQL_PARAM_INPUT, kind == 's' ? SQL_C_CHAR : SQL_C_BINARY,
                            kind == 's' ? SQL_VARCHAR : SQL_VARBINARY, SQLULEN(std::max<size_t>(bytes.size() - 1, 1)), 0,
                            bytes.data(), SQLLEN(bytes.size()), &m_keyLengths[k]);
    } else {
      const bool isUnsigned = kind == 'u';
      SQLPOINTER value = isUnsigned ? SQLPOINTER(&m_keyUnsigned[k]) : SQLPOINTER(&m_keySigned[k]);
      rc = SQLBindParameter(stmt, at++, SQL_PARAM_INPUT, isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            value, 0, &m_keyLengths[k]);
    }
    if (!Ok(rc))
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
    Fail(stmt);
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
  // The next page's rows (its limit is bound by address) follow the page read.
  m_rowsRead += m_rowsInPage;
  m_pageRows = NextPageRows();
  m_limit = SQLINTEGER(m_pageRows);
  m_largest = 0;
  m_measured = false;
  m_rowsInPage = 0;
  const SQLRETURN rc = SQLExecute(stmt);
  if (!Ok(rc))
    return SQL_ERROR;
  m_broken = false;
  return rc;
}

void TRowPages::KeepKey(size_t k, QByteArrayView v, bool null, bool whole) {
  if (null || !whole) {
    Lost(null ? LostValue : LostCut);
    return;
  }
  const char kind = m_kinds[k];
  const char* end = v.data() + v.size();
  if (kind == 'i' || kind == 'u') {
    const bool read = !v.isEmpty() && (kind == 'u' ? std::from_chars(v.data(), end, m_keyUnsigned[k]).ptr == end
                                                   : std::from_chars(v.data(), end, m_keySigned[k]).ptr == end);
    if (!read)
      Lost(LostValue);
    return;
  }
  std::vector<char>& bytes = m_keyBytes[k];
  if (size_t(v.size()) >= bytes.size()) {
    Lost(LostLong);
    return;
  }
  std::copy(v.begin(), v.end(), bytes.begin());
  m_keyLengths[k] = SQLLEN(v.size());
}

void TRowPages::Fail(SQLHSTMT stmt) {
  const char* why = m_lostWhy == LostFailed ? "the last row of a page failed, and the next page begins after its key"
                    : m_lostWhy == LostLong ? "the key of a page's last row came longer than its column holds"
                    : m_lostWhy == LostCut  ? "the key of a page's last row was read only in part"
                                            : "the key of a page's last row did not read as its column's value";
  const QString text = QStringLiteral("The rows could not be read a page at a time: %1.").arg(QLatin1String(why));
  DebugLog(text);
  // The server raises it, so that it comes as the statement's failure (SIGNAL takes no parameter:
  // the text, the program's own, is written by the literal writer).
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  m_nextReady = false;
  const QByteArray signal =
      (QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") + m_db->SqlText().Literal(text)).toUtf8();
  SQLExecDirect(stmt, (SQLCHAR*)signal.constData(), SQLINTEGER(signal.size()));
}

SQLRETURN TRowPages::Fetch(SQLHSTMT stmt) {
  if (m_broken)
    return SQL_NO_DATA;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (Ok(rc) || rc == SQL_ERROR) {
      // A row that failed is a row of the page too, whose key is not known: were it the page's
      // last, the next page would fail aloud rather than skip or repeat a row.
      if (++m_rowsInPage != m_pageRows)
        return rc;
      m_keyLost = false;
      if (rc == SQL_ERROR || m_keyRead.size() != m_keyColumns.size()) {
        Lost(LostFailed);
        return rc;
      }
      for (size_t k = 0; k < m_keyRead.size() && !m_keyLost; ++k) {
        const SQLLEN read = m_keyRead[k];
        if (read == SQL_NULL_DATA)
          Lost(LostValue);
        else if (m_kinds[k] == 's' || m_kinds[k] == 'b') {
          // A text's NUL takes a byte of its buffer, which the longest binary string leaves over.
          if (read < 0 || size_t(read) >= m_keyBytes[k].size())
            Lost(LostLong);
          else
            m_keyLengths[k] = read;
        }
      }
      return rc;
    }
    if (rc != SQL_NO_DATA)
      return rc;
    const SQLRETURN next = Next(stmt);
    if (!Ok(next))
      return next;
  }
}
