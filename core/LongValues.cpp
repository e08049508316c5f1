#include "core/LongValues.h"

#include "core/Glob.h"
#include "core/SqlLexer.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// One token of a plain select: a name (quoted or not) or one mark.
struct TToken {
  QString text;
  bool name = false;
  bool quoted = false;
};

// The tokens of sql; false when it holds anything but names, the marks , . * ; and blanks (a
// literal, a comment, an operator).
bool Tokens(const QString& sql, const TSqlLexOptions& options, QList<TToken>& out) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (part.kind == TSqlPartKind::QuotedName) {
      if (!part.closed || sql.at(part.begin) != u'"')
        return false;
      QString body = sql.mid(part.bodyBegin, part.bodyEnd - part.bodyBegin);
      body.replace(QStringLiteral("\"\""), QStringLiteral("\""));
      out << TToken{body, true, true};
      continue;
    }
    if (!part.isCode())
      return false;
    for (qsizetype i = part.begin; i < part.end;) {
      const QChar c = sql.at(i);
      if (c.isSpace()) {
        ++i;
      } else if (IsSqlNameChar(c)) {
        qsizetype j = i;
        while (j < part.end && IsSqlNameChar(sql.at(j)))
          ++j;
        out << TToken{sql.mid(i, j - i), true, false};
        i = j;
      } else if (c == u',' || c == u'.' || c == u'*' || c == u';') {
        out << TToken{QString(c), false, false};
        ++i;
      } else {
        return false;
      }
    }
  }
  return true;
}

bool IsWord(const TToken& t, const char* word) {
  return t.name && !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The name a token means: on PostgreSQL an unquoted one folded to lower case; SQLite matches names
// without case whether quoted or not, and takes them as written.
QString NameOf(const TToken& t, bool sqlite) { return t.quoted || sqlite ? t.text : t.text.toLower(); }

// SQLite's names match with ASCII letters of either case, and no others.
QString SqliteFolded(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
      c = QChar(c.unicode() + 32);
  return out;
}

} // namespace

bool PgMayBeLong(const TDBFields& f) {
  const QString type = f.TypeName.toLower();
  return type == QLatin1String("text") || type == QLatin1String("bytea") ||
         (type == QLatin1String("varchar") && (f.Size <= 0 || f.Size >= 255));
}

bool SqliteHoldsNoValueOver(TDirectDB* db, const TTableName& table, qint64 bytes) {
  if (!db || ValueServerOf(db->GetDBMSName()) != TValueServer::SQLite)
    return false;
  // The one table the name stands for, its schema and its name as SQLite keeps them.
  QByteArray schema, name;
  {
    TStatementGuard kind(db);
    const SQLHSTMT st = kind.handle();
    const char* q = table.owner.isEmpty()
                        ? "SELECT schema, name, type FROM pragma_table_list(?)"
                        : "SELECT schema, name, type FROM pragma_table_list(?) WHERE schema = ? COLLATE NOCASE";
    QByteArray given = table.name.toUtf8(), owner = table.owner.toUtf8();
    SQLLEN givenLength = given.size(), ownerLength = owner.size();
    if (st == SQL_NULL_HSTMT || !Ok(SQLPrepare(st, (SQLCHAR*)q, SQL_NTS)))
      return false;
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(std::max<qsizetype>(given.size(), 1)), 0,
                     given.data(), givenLength, &givenLength);
    if (!table.owner.isEmpty())
      SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(std::max<qsizetype>(owner.size(), 1)), 0,
                       owner.data(), ownerLength, &ownerLength);
    if (!Ok(SQLExecute(st)))
      return false;
    int found = 0;
    SQLRETURN rc;
    while (Ok(rc = SQLFetch(st))) {
      if (++found > 1)
        return false;
      QByteArray* into[] = {&schema, &name};
      for (SQLUSMALLINT c = 1; c <= 2; ++c) {
        char text[1024];
        SQLLEN length = 0;
        if (SQLGetData(st, c, SQL_C_CHAR, text, sizeof(text), &length) != SQL_SUCCESS || length < 0 ||
            length >= SQLLEN(sizeof(text)))
          return false;
        *into[c - 1] = QByteArray(text, qsizetype(length));
      }
      char type[32] = {0};
      SQLLEN length = 0;
      if (!Ok(SQLGetData(st, 3, SQL_C_CHAR, type, sizeof(type), &length)) || std::strcmp(type, "table") != 0)
        return false;
    }
    if (rc != SQL_NO_DATA || found != 1 || schema.isEmpty() || name.isEmpty())
      return false;
  }
  // The root page (its size) and the first overflow page, if any: the walk ends at the table's end
  // where there is none. Both are needed to say no; any failure says nothing.
  TStatementGuard walk(db);
  const SQLHSTMT st = walk.handle();
  const char* q = "SELECT pagetype = 'overflow', pgsize FROM dbstat(?) WHERE name = ? AND (path = '/' OR pagetype = 'overflow') "
                  "LIMIT 2";
  SQLLEN schemaLength = schema.size(), nameLength = name.size();
  if (st == SQL_NULL_HSTMT || !Ok(SQLPrepare(st, (SQLCHAR*)q, SQL_NTS)))
    return false;
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(schema.size()), 0, schema.data(), schemaLength,
                   &schemaLength);
  SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(name.size()), 0, name.data(), nameLength,
                   &nameLength);
  if (!Ok(SQLExecute(st)))
    return false;
  bool root = false;
  SQLRETURN rc;
  while (Ok(rc = SQLFetch(st))) {
    SQLBIGINT overflow = 1, pageSize = 0;
    SQLLEN a = 0, b = 0;
    if (!Ok(SQLGetData(st, 1, SQL_C_SBIGINT, &overflow, 0, &a)) || !Ok(SQLGetData(st, 2, SQL_C_SBIGINT, &pageSize, 0, &b)) ||
        a == SQL_NULL_DATA || b == SQL_NULL_DATA || overflow != 0 || pageSize <= 0 || pageSize - 35 > bytes)
      return false;
    root = true;
  }
  return rc == SQL_NO_DATA && root;
}

bool PlainTableSelect(TDirectDB* db, const QString& sql, TTableName& table) {
  const TValueServer server = db ? ValueServerOf(db->GetDBMSName()) : TValueServer::Other;
  if (server != TValueServer::PostgreSQL && server != TValueServer::SQLite)
    return false;
  const bool sqlite = server == TValueServer::SQLite;
  QList<TToken> t;
  if (!Tokens(sql, SqlLexOptionsFor(db->SqlText().Dialect()), t))
    return false;
  while (!t.isEmpty() && !t.last().name && t.last().text == QLatin1String(";"))
    t.removeLast();
  qsizetype i = 0;
  if (t.size() < 4 || !IsWord(t[i++], "select"))
    return false;
  if (!t[i].name && t[i].text == QLatin1String("*")) {
    ++i;
  } else {
    for (;;) {
      if (i >= t.size() || !t[i].name || IsWord(t[i], "from") || IsWord(t[i], "distinct") || IsWord(t[i], "all"))
        return false;
      ++i;
      if (i < t.size() && !t[i].name && t[i].text == QLatin1String(",")) {
        ++i;
        continue;
      }
      break;
    }
  }
  if (i >= t.size() || !IsWord(t[i++], "from"))
    return false;
  if (i >= t.size() || !t[i].name)
    return false;
  TTableName found;
  found.name = NameOf(t[i++], sqlite);
  if (i + 1 < t.size() && !t[i].name && t[i].text == QLatin1String(".") && t[i + 1].name) {
    found.owner = found.name;
    found.name = NameOf(t[i + 1], sqlite);
    i += 2;
  }
  if (i != t.size())
    return false;
  table = found;
  return true;
}

namespace {

inline QString Bytes(qint64 n) { return QString::number(n); }

// SQLite: whether the value e is read apart. Its class is read without the value, a blob's length
// from its header; a text's bytes are counted on the value, which SQLite loads for that (once).
QString SqliteLong(const QString& e) {
  return QStringLiteral("CASE typeof(%1) WHEN 'text' THEN length(CAST(%1 AS BLOB)) > %2 WHEN 'blob' THEN length(%1) > %2 END")
      .arg(e, Bytes(LongValueApartBytes));
}

// SQLite: a value of a row with a value apart as the locator column tells it: a blob's class letter
// and bytes (from its header), a text's class letter ("-" a value of another class). A text is not
// counted again here: SQLite would keep the copy it loads for that until the next row, while the
// slices are read. Its bytes are counted by the reader (Start), on a statement of its own.
QString SqliteApartInfo(const QString& e) {
  return QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN 'b' || length(%1) WHEN 'text' THEN 't' ELSE '-' END").arg(e);
}

// The names of the result columns of the prepared statement st.
QStringList ResultNames(SQLHSTMT st) {
  QStringList out;
  SQLSMALLINT n = 0;
  if (!Ok(SQLNumResultCols(st, &n)))
    return out;
  for (SQLSMALLINT i = 1; i <= n; ++i) {
    char name[512] = {0};
    SQLSMALLINT length = 0;
    if (!Ok(SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_NAME, name, sizeof(name), &length, nullptr)))
      return QStringList();
    out << QString::fromUtf8(name, std::min<qsizetype>(length, qsizetype(sizeof(name)) - 1));
  }
  return out;
}

// SQLite's part of PlanApart: every column, located by the rowid.
bool PlanSqliteApart(TDirectDB* db, const TTableName& table, const QList<TDBFields*>& columns, bool withClass,
                     TValueServer target, bool rows, TApartPlan& plan) {
  const TSqlText& text = db->SqlText();
  const QString from = text.Name(table.owner, table.name);
  // The table's columns: each of the source's must be one of them (a name that is none would be
  // read as a text), and none may stand for the rowid. A view or a table WITHOUT ROWID has no rowid.
  QStringList names;
  {
    TStatementGuard probe(db);
    const QByteArray q = QStringLiteral("SELECT * FROM %1 WHERE 0").arg(from).toUtf8();
    if (probe.handle() == SQL_NULL_HSTMT || !Ok(SQLPrepare(probe.handle(), (SQLCHAR*)q.constData(), SQLINTEGER(q.size()))))
      return false;
    for (const QString& n : ResultNames(probe.handle()))
      names << SqliteFolded(n);
  }
  if (names.isEmpty() || names.contains(QLatin1String("rowid")) || names.contains(QLatin1String("_rowid_")) ||
      names.contains(QLatin1String("oid")))
    return false;
  // A table (SQLite may give a view a rowid too): the one of its name, in its schema if named.
  {
    TStatementGuard kind(db);
    const SQLHSTMT st = kind.handle();
    const char* q = table.owner.isEmpty() ? "SELECT type FROM pragma_table_list(?)"
                                          : "SELECT type FROM pragma_table_list(?) WHERE schema = ? COLLATE NOCASE";
    QByteArray name = table.name.toUtf8(), owner = table.owner.toUtf8();
    SQLLEN nameLength = name.size(), ownerLength = owner.size();
    if (st == SQL_NULL_HSTMT || !Ok(SQLPrepare(st, (SQLCHAR*)q, SQL_NTS)))
      return false;
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(std::max<qsizetype>(name.size(), 1)), 0,
                     name.data(), nameLength, &nameLength);
    if (!table.owner.isEmpty())
      SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(std::max<qsizetype>(owner.size(), 1)), 0,
                       owner.data(), ownerLength, &ownerLength);
    if (!Ok(SQLExecute(st)))
      return false;
    int tables = 0, others = 0;
    while (Ok(SQLFetch(st))) {
      char type[32] = {0};
      SQLLEN length = 0;
      if (!Ok(SQLGetData(st, 1, SQL_C_CHAR, type, sizeof(type), &length)))
        return false;
      ++(std::strcmp(type, "table") == 0 ? tables : others);
    }
    if (tables != 1 || others != 0)
      return false;
  }
  for (const TDBFields* f : columns)
    if (!names.contains(SqliteFolded(f->FieldName)))
      return false;
  // A table whose pages hold no long value is read as before: its rows pay for no tests of one.
  if (SqliteHoldsNoValueOver(db, table, LongValueApartBytes))
    return false;
  {
    TStatementGuard probe(db);
    const QByteArray q = QStringLiteral("SELECT rowid FROM %1 WHERE 0").arg(from).toUtf8();
    if (probe.handle() == SQL_NULL_HSTMT || !Ok(SQLPrepare(probe.handle(), (SQLCHAR*)q.constData(), SQLINTEGER(q.size()))))
      return false;
  }
  const int count = int(columns.size());
  QStringList list, anyLong, told;
  for (int i = 0; i < count; ++i) {
    list << text.QuotedName(columns.at(i)->FieldName);
    const QString c = QStringLiteral("c%1").arg(i + 1);
    anyLong << SqliteLong(c);
    told << SqliteApartInfo(c);
  }
  const QString rowid = QStringLiteral("c%1").arg(count + 1);
  // The rowid and what each value is, only in a row with a value read apart.
  const QString locator = QStringLiteral("CASE WHEN %1 THEN %2 || ' ' || %3 END")
                              .arg(anyLong.join(QStringLiteral(" OR ")), rowid, told.join(QStringLiteral(" || ' ' || ")));
  const QString source = QStringLiteral("SELECT %1, rowid FROM %2").arg(list.join(QStringLiteral(", ")), from);
  plan.table = table;
  plan.query = withClass ? SqliteApartSelect(source, columns, count + 1, rows, target, SqliteLong, {locator})
                         : SqlitePackedApartSelect(source, columns, text, count + 1, SqliteLong, {locator});
  for (const TDBFields* f : columns)
    plan.names << f->FieldName;
  plan.lengthColumn.assign(size_t(count), 0);
  plan.text.assign(size_t(count), 0);
  plan.withValues = true;
  plan.rows = rows;
  plan.marked = withClass && !rows;
  plan.locatorColumn = rows ? 2 : count + 1;
  return true;
}

} // namespace

bool PlanApart(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns, bool withClass,
               TValueServer target, TApartPlan& plan, bool rows) {
  plan = TApartPlan();
  TTableName table;
  if (columns.isEmpty() || !PlainTableSelect(db, sql, table))
    return false;
  if (ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite) {
    // SQLite's values are read with their class, or packed as a column each.
    if ((!withClass && rows) || !PlanSqliteApart(db, table, columns, withClass, target, rows, plan)) {
      plan = TApartPlan();
      return false;
    }
    return true;
  }
  const TValueServer server = TValueServer::PostgreSQL;
  const TSqlText& text = db->SqlText();
  const QString from = text.Name(table.owner, table.name);
  QStringList list, lengths, longer;
  plan.lengthColumn.assign(size_t(columns.size()), 0);
  plan.text.assign(size_t(columns.size()), 0);
  const int count = int(columns.size());
  for (int i = 0; i < count; ++i) {
    const TDBFields& f = *columns.at(i);
    const QString name = text.QuotedName(f.FieldName);
    if (!PgMayBeLong(f) || ExactColumnChanges(server, f, withClass, target)) {
      list << ExactColumn(server, name, f, name, withClass, target);
      continue;
    }
    list << QStringLiteral("CASE WHEN octet_length(%1) <= %2 THEN %1 END AS %1").arg(name).arg(LongValueApartBytes);
    const QString isLonger = QStringLiteral("octet_length(%1) > %2").arg(name).arg(LongValueApartBytes);
    lengths << QStringLiteral("CASE WHEN %1 THEN octet_length(%2) END").arg(isLonger, name);
    longer << isLonger;
    plan.lengthColumn[size_t(i)] = count + int(lengths.size());
    plan.text[size_t(i)] = f.TypeName.compare(QLatin1String("bytea"), Qt::CaseInsensitive) != 0;
  }
  if (lengths.isEmpty())
    return false;
  // A view has no locator: the query that asks for one fails and the table is read as before.
  {
    TStatementGuard probe(db);
    const QByteArray q = QStringLiteral("SELECT CAST(tableoid AS text), CAST(ctid AS text) FROM %1 WHERE false").arg(from).toUtf8();
    if (probe.handle() == SQL_NULL_HSTMT || !Ok(SQLExecDirect(probe.handle(), (SQLCHAR*)q.constData(), SQLINTEGER(q.size()))))
      return false;
  }
  plan.table = table;
  plan.locatorColumn = count + int(lengths.size()) + 1;
  // The locator only of a row with a value read apart: ordinary rows carry a NULL.
  plan.query = QStringLiteral("SELECT %1, %2, CASE WHEN %3 THEN CAST(tableoid AS text) || ' ' || CAST(ctid AS text) END\nFROM %4")
                   .arg(list.join(QStringLiteral(", ")), lengths.join(QStringLiteral(", ")),
                        longer.join(QStringLiteral(" OR ")), from);
  return true;
}

bool ApartRow(const TApartPlan& plan, int count, const std::function<QByteArrayView(int, bool&)>& value,
              QByteArray& locator, std::vector<TApartValue>& values) {
  values.assign(size_t(std::max(count, 0)), TApartValue());
  locator.resize(0);
  if (!plan.any())
    return false;
  bool null = false;
  const QByteArrayView told = value(plan.locatorColumn, null);
  if (null || told.isEmpty())
    return false;
  if (!plan.withValues) {
    locator = told.toByteArray();
    for (int i = 0; i < count && size_t(i) < plan.lengthColumn.size(); ++i) {
      const int at = plan.lengthColumn[size_t(i)];
      if (at <= 0)
        continue;
      const QByteArrayView length = value(at, null);
      qint64 bytes = -1;
      if (!null)
        std::from_chars(length.data(), length.data() + length.size(), bytes);
      if (bytes > LongValueApartBytes)
        values[size_t(i)] = TApartValue{bytes, plan.text[size_t(i)] != 0, 0};
    }
    return true;
  }
  // SQLite: the rowid, then per column '-' or its class letter and (a blob's) bytes, blank apart. A
  // text of the row is apart where its value came NULL; its bytes are the reader's to count (0).
  qsizetype at = told.indexOf(' ');
  if (at <= 0)
    return false;
  locator = told.first(at).toByteArray();
  std::vector<TApartValue> read(values.size());
  for (int i = 0; i < count; ++i) {
    const qsizetype from = at + 1;
    at = told.indexOf(' ', from);
    if (at < 0)
      at = told.size();
    const QByteArrayView item = told.sliced(from, at - from);
    if (item == QByteArrayView("-"))
      continue;
    if (item == QByteArrayView("t")) {
      read[size_t(i)] = TApartValue{0, true, 't'};
      continue;
    }
    qint64 bytes = -1;
    if (item.size() < 2 || item[0] != 'b' ||
        std::from_chars(item.data() + 1, item.data() + item.size(), bytes).ptr != item.data() + item.size()) {
      locator.resize(0);
      return false;
    }
    // A value no longer than that came in the row.
    if (bytes > LongValueApartBytes)
      read[size_t(i)] = TApartValue{bytes, false, 'b'};
  }
  if (at != told.size()) {
    locator.resize(0);
    return false;
  }
  values = std::move(read);
  return true;
}

// ---- The snapshot --------------------------------------------------------------------------------

// The savepoint of a nested snapshot: the program's own name.
constexpr char ApartSavepoint[] = "SAVEPOINT korvel_apart";
constexpr char ApartRelease[] = "RELEASE korvel_apart";

TApartSnapshot::TApartSnapshot(TDirectDB* db, bool nested) : m_db(db) {
  const SQLHDBC h = db->GetHDBC();
  SQLULEN autoCommit = SQL_AUTOCOMMIT_ON;
  if (!Ok(SQLGetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr)) || autoCommit != SQL_AUTOCOMMIT_ON)
    return;
  const bool sqlite = ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite;
  if (nested) {
    if (!sqlite)
      return;
    TStatementGuard begin(db);
    m_sqlite = m_nested = true;
    m_ok = begin.handle() != SQL_NULL_HSTMT && Ok(SQLExecDirect(begin.handle(), (SQLCHAR*)ApartSavepoint, SQL_NTS));
    return;
  }
  if (sqlite) {
    // A deferred transaction: SQLite takes its snapshot at the reading query's first step. It
    // fails where SQLite is in a transaction already.
    TStatementGuard begin(db);
    m_sqlite = true;
    m_ok = begin.handle() != SQL_NULL_HSTMT && Ok(SQLExecDirect(begin.handle(), (SQLCHAR*)"BEGIN", SQL_NTS));
    return;
  }
  if (!Ok(SQLGetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, &m_isolation, 0, nullptr)))
    return;
  if (!Ok(SQLSetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_TXN_REPEATABLE_READ)), 0)))
    return;
  m_ok = Ok(SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0));
  if (!m_ok)
    SQLSetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(m_isolation), 0);
}

TApartSnapshot::~TApartSnapshot() {
  if (!m_ok)
    return;
  if (m_sqlite) {
    TStatementGuard end(m_db);
    if (end.handle() != SQL_NULL_HSTMT && !Ok(SQLExecDirect(end.handle(), (SQLCHAR*)(m_nested ? ApartRelease : "ROLLBACK"), SQL_NTS)))
      DebugLog(m_db->GetErrorText(SQL_HANDLE_STMT, end.handle()));
    return;
  }
  const SQLHDBC h = m_db->GetHDBC();
  SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
  SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
  SQLSetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(m_isolation), 0);
}

// ---- The reader ------------------------------------------------------------------------------------

TLongValueReader::TLongValueReader(TDirectDB* db, const TTableName& table, bool marked)
    : m_db(db), m_table(table), m_sqlite(ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite), m_marked(marked) {}

TLongValueReader::~TLongValueReader() {
  if (m_stmt != SQL_NULL_HSTMT) {
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
  }
}

bool TLongValueReader::Prepare(const QString& column, bool text, QString& why) {
  if (m_stmt != SQL_NULL_HSTMT && m_column == column && m_text == text)
    return true;
  if (m_stmt != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = SQL_NULL_HSTMT;
  }
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_db->GetHDBC(), &m_stmt))) {
    m_stmt = SQL_NULL_HSTMT;
    why = QStringLiteral("No statement for its pieces.");
    return false;
  }
  const TSqlText& t = m_db->SqlText();
  const QString name = t.QuotedName(column);
  // SQLite: a slice of the value's bytes, whatever its class, which is told to be the same.
  const QByteArray sql = m_sqlite ? QStringLiteral("SELECT typeof(%1), substr(CAST(%1 AS BLOB), ?, ?) FROM %2 WHERE rowid = ?")
                                        .arg(name, t.Name(m_table.owner, m_table.name))
                                        .toUtf8()
                                  : QStringLiteral("SELECT octet_length(%1), substr(%1, CAST(? AS integer), CAST(? AS integer)) FROM %2 "
                                        "WHERE tableoid = CAST(? AS oid) AND ctid = CAST(? AS tid)")
                             .arg(name, t.Name(m_table.owner, m_table.name))
                             .toUtf8();
  if (!Ok(SQLPrepare(m_stmt, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = SQL_NULL_HSTMT;
    return false;
  }
  m_column = column;
  m_text = text;
  return true;
}

bool TLongValueReader::Start(const QString& column, bool text, SQLSMALLINT cType, const QByteArray& locator,
                             qint64 bytes, QString& why) {
  if (!Prepare(column, text, why))
    return false;
  m_cType = cType;
  m_locator = locator;
  m_total = bytes;
  m_done = 0;
  m_next = 1;
  m_carry.resize(0);
  m_carryPos = 0;
  return true;
}

bool TLongValueReader::Start(const QString& column, const TApartValue& value, SQLSMALLINT cType,
                             const QByteArray& locator, QString& why) {
  if (!Start(column, m_sqlite ? false : value.text, cType, locator, value.bytes, why))
    return false;
  m_storage = value.storage;
  if (m_sqlite && m_storage != 'b' && m_storage != 't' && m_storage != 'x') {
    why = QStringLiteral("The value's class is not known.");
    return false;
  }
  // A text's bytes are counted here (the reading query does not keep it loaded); handed out with
  // its class letter it says whether it holds a NUL ('x', in hex digits).
  if (m_sqlite && m_storage != 'b') {
    TStatementGuard count(m_db);
    const SQLHSTMT st = count.handle();
    const QString name = m_db->SqlText().QuotedName(column);
    const QByteArray sql = QStringLiteral("SELECT length(CAST(%1 AS BLOB)), %2 FROM %3 WHERE rowid = ?")
                               .arg(name, m_marked ? QStringLiteral("instr(CAST(%1 AS BLOB), x'00') > 0").arg(name)
                                                   : QStringLiteral("0"),
                                    m_db->SqlText().Name(m_table.owner, m_table.name))
                               .toUtf8();
    SQLBIGINT rowid = 0, bytes = -1;
    std::from_chars(m_locator.constData(), m_locator.constData() + m_locator.size(), rowid);
    SQLINTEGER holds = 0;
    SQLLEN ind = 0, holdsInd = 0;
    if (st == SQL_NULL_HSTMT || !Ok(SQLPrepare(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()))) ||
        !Ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &rowid, 0, nullptr)) ||
        !Ok(SQLExecute(st))) {
      why = st == SQL_NULL_HSTMT ? QStringLiteral("No statement for its pieces.") : m_db->GetErrorText(SQL_HANDLE_STMT, st);
      return false;
    }
    const SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) {
      why = QStringLiteral("Its row is no longer there.");
      return false;
    }
    if (!Ok(rc) || !Ok(SQLGetData(st, 1, SQL_C_SBIGINT, &bytes, 0, &ind)) ||
        !Ok(SQLGetData(st, 2, SQL_C_SLONG, &holds, 0, &holdsInd))) {
      why = m_db->GetErrorText(SQL_HANDLE_STMT, st);
      return false;
    }
    if (ind == SQL_NULL_DATA || bytes < 0 || (value.bytes > 0 && bytes != value.bytes)) {
      why = QStringLiteral("Its row now holds a value of another length.");
      return false;
    }
    m_total = bytes;
    if (holdsInd != SQL_NULL_DATA && holds)
      m_storage = 'x';
  }
  return true;
}

qint64 TLongValueReader::Size() const {
  if (!m_sqlite)
    return !m_text && m_cType == SQL_C_CHAR ? 2 * m_total : m_total;
  const bool hex = m_storage == 'b' || (m_marked && m_storage == 'x');
  return (hex ? 2 * m_total : m_total) + (m_marked ? 2 : 0);
}

bool TLongValueReader::RunSlice(SQLRETURN& rc, QString& why) {
  if (!Ok(SQLExecute(m_stmt))) {
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    return false;
  }
  rc = SQLFetch(m_stmt);
  if (rc == SQL_NO_DATA) {
    why = QStringLiteral("Its row is no longer there.");
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    return false;
  }
  return true;
}

bool TLongValueReader::NextSqliteSlice(QString& why) {
  const qint64 left = m_total - m_done;
  const qint64 count = std::min<qint64>(SqliteSliceBytes, left);
  // The last slice asks for a byte more: a value grown since comes with it.
  SQLBIGINT from = m_next, length = count + (count == left ? 1 : 0), rowid = 0;
  if (std::from_chars(m_locator.constData(), m_locator.constData() + m_locator.size(), rowid).ptr !=
          m_locator.constData() + m_locator.size() ||
      m_locator.isEmpty()) {
    why = QStringLiteral("The row has no locator.");
    return false;
  }
  SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &from, 0, nullptr);
  SQLBindParameter(m_stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &length, 0, nullptr);
  SQLBindParameter(m_stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &rowid, 0, nullptr);
  const auto close = [this] { SQLFreeStmt(m_stmt, SQL_CLOSE); };
  SQLRETURN rc = SQL_ERROR;
  if (!RunSlice(rc, why))
    return false;
  char type[16] = {0};
  SQLLEN ind = 0;
  if (!Ok(rc) || !Ok(SQLGetData(m_stmt, 1, SQL_C_CHAR, type, sizeof(type), &ind))) {
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
    close();
    return false;
  }
  if (ind == SQL_NULL_DATA || std::strcmp(type, m_storage == 'b' ? "blob" : "text") != 0) {
    why = QStringLiteral("Its row now holds a value of another class.");
    close();
    return false;
  }
  m_buffer.resize(size_t(length));
  qint64 got = 0;
  for (;;) {
    SQLLEN piece = 0;
    rc = SQLGetData(m_stmt, 2, SQL_C_BINARY, m_buffer.data() + got, SQLLEN(qint64(m_buffer.size()) - got), &piece);
    if (rc == SQL_NO_DATA)
      break;
    if (!Ok(rc) || piece == SQL_NULL_DATA) {
      why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
      close();
      return false;
    }
    const qint64 room = qint64(m_buffer.size()) - got;
    const bool more = rc == SQL_SUCCESS_WITH_INFO && (piece == SQL_NO_TOTAL || piece > room);
    got += more ? room : qint64(piece);
    if (!more || got >= qint64(m_buffer.size()))
      break;
  }
  close();
  if (got != count) {
    why = QStringLiteral("Its row now holds a value of another length.");
    return false;
  }
  // Handed out as the reading query gives the other values (see the top).
  const QByteArrayView bytes(m_buffer.data(), qsizetype(count));
  const bool hex = m_storage == 'b' || (m_marked && m_storage == 'x');
  m_carry.resize(0);
  m_carryPos = 0;
  if (m_marked && m_done == 0) {
    m_carry += '\x01';
    m_carry += m_storage;
  }
  if (hex) {
    const qsizetype at = m_carry.size();
    m_carry.resize(at + 2 * bytes.size());
    WriteHexDigits(bytes, m_carry.data() + at);
  } else {
    m_carry += bytes;
  }
  m_done += count;
  m_next += count;
  return true;
}

bool TLongValueReader::NextSlice(QString& why) {
  if (m_sqlite)
    return NextSqliteSlice(why);
  const qint64 left = m_total - m_done;
  // A text's characters: as many as the last slice's bytes per character say fit in a slice.
  qint64 count = std::min<qint64>(SliceBytes, left);
  if (m_text)
    count = std::max<qint64>(1, std::min<qint64>(left, SliceBytes * 100 / std::max<qint64>(m_bytesPerChar100, 100)));
  SQLINTEGER from = SQLINTEGER(m_next), length = SQLINTEGER(count);
  const qsizetype space = m_locator.indexOf(' ');
  if (space <= 0) {
    why = QStringLiteral("The row has no locator.");
    return false;
  }
  QByteArray table = m_locator.left(space), row = m_locator.mid(space + 1);
  SQLLEN tableLength = table.size(), rowLength = row.size();
  SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &from, 0, nullptr);
  SQLBindParameter(m_stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &length, 0, nullptr);
  SQLBindParameter(m_stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(table.size()), 0, table.data(),
                   tableLength, &tableLength);
  SQLBindParameter(m_stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(row.size()), 0, row.data(), rowLength,
                   &rowLength);
  const auto close = [this] { SQLFreeStmt(m_stmt, SQL_CLOSE); };
  SQLRETURN rc = SQL_ERROR;
  if (!RunSlice(rc, why))
    return false;
  SQLBIGINT now = -1;
  SQLLEN ind = 0;
  if (!Ok(rc) || !Ok(SQLGetData(m_stmt, 1, SQL_C_SBIGINT, &now, 0, &ind))) {
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
    close();
    return false;
  }
  if (ind == SQL_NULL_DATA || qint64(now) != m_total) {
    why = QStringLiteral("Its row now holds a value of another length.");
    close();
    return false;
  }
  // The slice as the caller takes it: a text's bytes, a binary value's bytes or hex digits.
  const qint64 expected = m_text ? count * 4 : (m_cType == SQL_C_CHAR ? 2 * count : count);
  const qsizetype terminator = m_cType == SQL_C_CHAR ? 1 : 0;
  m_carry.resize(0);
  m_carryPos = 0;
  m_buffer.resize(size_t(expected + terminator));
  for (;;) {
    SQLLEN got = 0;
    rc = SQLGetData(m_stmt, 2, m_cType, m_buffer.data(), SQLLEN(m_buffer.size()), &got);
    if (rc == SQL_NO_DATA)
      break;
    if (!Ok(rc) || got == SQL_NULL_DATA) {
      why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
      close();
      return false;
    }
    const qsizetype room = qsizetype(m_buffer.size()) - terminator;
    const bool more = rc == SQL_SUCCESS_WITH_INFO && (got == SQL_NO_TOTAL || got > room);
    m_carry.append(m_buffer.data(), more ? room : qsizetype(got));
    if (!more)
      break;
  }
  close();
  qint64 bytes = m_carry.size();
  if (m_text) {
    qint64 chars = 0;
    for (const char c : std::as_const(m_carry))
      chars += (uchar(c) & 0xC0) != 0x80;
    if (chars > 0)
      m_bytesPerChar100 = bytes * 100 / chars;
    m_next += chars;
  } else {
    if (m_cType == SQL_C_CHAR)
      bytes /= 2;
    if (bytes != count) {
      why = QStringLiteral("A piece of %1 bytes came as %2 bytes.").arg(count).arg(bytes);
      return false;
    }
    m_next += count;
  }
  m_done += bytes;
  if (bytes == 0 || m_done > m_total) {
    why = QStringLiteral("Its pieces do not add up to its %1 bytes.").arg(m_total);
    return false;
  }
  return true;
}

qint64 TLongValueReader::Read(char* into, qint64 max, QString& why) {
  qint64 filled = 0;
  while (filled < max) {
    if (m_carryPos >= m_carry.size()) {
      if (m_done >= m_total)
        break;
      if (!NextSlice(why))
        return -1;
    }
    const qint64 n = std::min<qint64>(max - filled, m_carry.size() - m_carryPos);
    std::memcpy(into + filled, m_carry.constData() + m_carryPos, size_t(n));
    m_carryPos += qsizetype(n);
    filled += n;
  }
  return filled;
}
