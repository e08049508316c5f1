#include "core/LongValues.h"

#include "core/Glob.h"
#include "core/SqlLexer.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// One token of a plain select: a name (quoted or not), one mark, or (in a condition) a literal.
struct TToken {
  QString text;
  bool name = false;
  bool quoted = false;
  bool literal = false; // a literal, or a name quoted otherwise than a select's names are (its text the body)
  qsizetype begin = 0;  // where it stands in the statement
  qsizetype end = 0;
};

// The tokens of sql; false when it holds a comment, or anything but names, the marks , . * ; and
// blanks (a literal, an operator) unless withLiterals, which takes literals and every other mark
// (one character each) besides, though never the opening of MySQL's code in a comment ("/*").
bool Tokens(const QString& sql, const TSqlLexOptions& options, QList<TToken>& out, bool withLiterals = false) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (!part.closed)
      return false;
    if (part.kind == TSqlPartKind::QuotedName) {
      // "..." where the server reads it as a name; MySQL's and MariaDB's `...` too.
      const QChar quote = sql.at(part.begin);
      const bool mysql = options.server == TSqlLexOptions::TServer::MySQL || options.server == TSqlLexOptions::TServer::MariaDB;
      QString body = sql.mid(part.bodyBegin, part.bodyEnd - part.bodyBegin);
      if (quote != u'"' && !(quote == u'`' && mysql)) {
        if (!withLiterals)
          return false;
        out << TToken{body, false, true, true, part.begin, part.end};
        continue;
      }
      body.replace(QString(2, quote), QString(quote));
      out << TToken{body, true, true, false, part.begin, part.end};
      continue;
    }
    if (part.isQuoted()) {
      if (!withLiterals)
        return false;
      out << TToken{sql.mid(part.bodyBegin, part.bodyEnd - part.bodyBegin), false, false, true, part.begin, part.end};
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
        out << TToken{sql.mid(i, j - i), true, false, false, i, j};
        i = j;
      } else if (c == u',' || c == u'.' || c == u'*' || c == u';' ||
                 (withLiterals && !(c == u'/' && i + 1 < part.end && sql.at(i + 1) == u'*'))) {
        out << TToken{QString(c), false, false, false, i, i + 1};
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
// without case whether quoted or not, and takes them as written; MariaDB reads a name quoted or not
// alike (its tables' names as the server's file names match them).
QString NameOf(const TToken& t, bool asWritten) { return t.quoted || asWritten ? t.text : t.text.toLower(); }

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

namespace {

bool IsAnyWord(const TToken& t, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (IsWord(t, w))
      return true;
  return false;
}

// Reads the condition of a WHERE, the tokens from i on, into select: up to a top-level ORDER BY
// (i is left there) or the end. False where the statement goes on at top level with anything but
// the condition and ORDER BY (a clause that would change which rows come or what runs), where
// parentheses do not pair, or where the condition holds a parameter or a user's variable.
bool ReadCondition(const QString& sql, const QList<TToken>& t, qsizetype& i, bool asWritten, TTableSelect& select) {
  const qsizetype first = i;
  int depth = 0;
  bool onlyColumns = true, calls = false;
  QStringList names;
  for (; i < t.size(); ++i) {
    const TToken& k = t[i];
    if (depth == 0 && IsWord(k, "order") && i + 1 < t.size() && IsWord(t[i + 1], "by"))
      break;
    if (depth == 0 && IsAnyWord(k, {"group", "having", "window", "order", "limit", "offset", "fetch", "for", "lock",
                                    "union", "intersect", "except", "minus", "into", "procedure", "returning",
                                    "select", "from", "where"}))
      return false;
    if (k.literal) {
      // A literal's "?" is the literal's own, but a driver that finds parameters may read it otherwise.
      onlyColumns = onlyColumns && !k.text.contains(u'?');
      continue;
    }
    if (!k.name) {
      const QChar c = k.text.at(0);
      if (c == u'?' || c == u'@' || c == u':' || c == u';' || c == u'{' || c == u'}')
        return false;
      if (c == u'(') {
        ++depth;
      } else if (c == u')') {
        if (--depth < 0)
          return false;
      } else if (c == u'.') {
        // Only inside a number (1.5): a qualified name is not one of the table's columns as written.
        onlyColumns = onlyColumns && i > first && t[i - 1].name && !t[i - 1].quoted && t[i - 1].text.at(0).isDigit() &&
                      t[i - 1].end == k.begin;
      } else if (!QStringView(u"=<>!+-*/%&|^~,").contains(c)) {
        onlyColumns = false;
      }
      continue;
    }
    // A parameter of PostgreSQL ($1) or SQLite ($name).
    if (!k.quoted && k.text.at(0) == u'$')
      return false;
    const bool followedByOpen = i + 1 < t.size() && !t[i + 1].name && !t[i + 1].literal && t[i + 1].text == QLatin1String("(");
    // A name followed by "(" calls a function, but for the words that take a parenthesised list
    // or condition.
    if (followedByOpen && (k.quoted || !IsAnyWord(k, {"and", "or", "not", "xor", "in", "exists", "any", "some", "all",
                                                      "between", "like", "is", "when", "then", "else", "case",
                                                      "where", "on", "by", "escape", "div", "mod"})))
      calls = true;
    if (!k.quoted && k.text.at(0).isDigit())
      continue; // a number
    if (IsAnyWord(k, {"is", "not", "null", "and", "or", "xor", "like", "escape", "in", "between", "true", "false",
                      "unknown", "div", "mod"})) {
      onlyColumns = onlyColumns && !(followedByOpen && !IsAnyWord(k, {"and", "or", "not", "xor", "in"}));
      continue;
    }
    // A subquery, and functions that take no parentheses but read as a column would.
    if (followedByOpen || IsAnyWord(k, {"select", "current_date", "current_time", "current_timestamp", "current_user",
                                        "current_role", "current_schema", "current_catalog", "session_user", "user",
                                        "localtime", "localtimestamp", "utc_date", "utc_time", "utc_timestamp"}))
      onlyColumns = false;
    names << NameOf(k, asWritten);
  }
  if (depth != 0 || i == first)
    return false;
  select.where = sql.mid(t[first].begin, t[i - 1].end - t[first].begin);
  select.whereCalls = calls;
  select.whereOnlyColumns = onlyColumns && !calls;
  select.whereNames = names;
  return true;
}

} // namespace

bool OrderedTableSelect(TDirectDB* db, const QString& sql, TTableSelect& select, bool withWhere) {
  const TValueServer server = db ? ValueServerOf(db->GetDBMSName()) : TValueServer::Other;
  if (server != TValueServer::PostgreSQL && server != TValueServer::SQLite && server != TValueServer::MariaDB)
    return false;
  const bool asWritten = server != TValueServer::PostgreSQL;
  QList<TToken> t;
  if (!Tokens(sql, SqlLexOptionsFor(db->SqlText().Dialect()), t, withWhere))
    return false;
  while (!t.isEmpty() && !t.last().name && t.last().text == QLatin1String(";"))
    t.removeLast();
  const auto isMark = [&t](qsizetype at, const char* mark) {
    return at < t.size() && !t[at].name && t[at].text == QLatin1String(mark);
  };
  TTableSelect found;
  qsizetype i = 0;
  if (t.size() < 4 || !IsWord(t[i++], "select"))
    return false;
  if (isMark(i, "*")) {
    ++i;
  } else {
    for (;;) {
      if (i >= t.size() || !t[i].name || IsWord(t[i], "from") || IsWord(t[i], "distinct") || IsWord(t[i], "all"))
        return false;
      found.columns << NameOf(t[i], asWritten);
      found.columnQuoted.push_back(t[i].quoted);
      ++i;
      if (isMark(i, ",")) {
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
  found.table.name = NameOf(t[i++], asWritten);
  if (isMark(i, ".") && i + 1 < t.size() && t[i + 1].name) {
    found.table.owner = found.table.name;
    found.table.name = NameOf(t[i + 1], asWritten);
    i += 2;
  }
  if (withWhere && i < t.size() && IsWord(t[i], "where") && !ReadCondition(sql, t, ++i, asWritten, found))
    return false;
  // ORDER BY column names, each ascending (ASC or nothing); a number is a column's place, not a name.
  if (i + 2 < t.size() && IsWord(t[i], "order") && IsWord(t[i + 1], "by")) {
    i += 2;
    for (;;) {
      if (i >= t.size() || !t[i].name || (!t[i].quoted && t[i].text.at(0).isDigit()))
        return false;
      found.orderBy << NameOf(t[i++], asWritten);
      if (i < t.size() && IsWord(t[i], "asc"))
        ++i;
      if (isMark(i, ",")) {
        ++i;
        continue;
      }
      break;
    }
  }
  if (i != t.size())
    return false;
  select = found;
  return true;
}

bool PlainTableSelect(TDirectDB* db, const QString& sql, TTableName& table, QString* where) {
  TTableSelect select;
  if (!OrderedTableSelect(db, sql, select, where != nullptr) || !select.orderBy.isEmpty())
    return false;
  if (where) {
    // What the reading query runs once runs once, but a function that writes may not write in the
    // snapshot: on PostgreSQL it is rolled back, on MariaDB refused. SQLite's functions write nothing.
    if (select.whereCalls && ValueServerOf(db->GetDBMSName()) != TValueServer::SQLite)
      return false;
    *where = select.where;
  }
  table = select.table;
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
bool PlanSqliteApart(TDirectDB* db, const TTableName& table, const QString& where, const QList<TDBFields*>& columns,
                     bool withClass, TValueServer target, bool rows, TApartPlan& plan) {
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
  // The condition as written: its names are the table's (the list names no other), rowid the rowid.
  const QString source = QStringLiteral("SELECT %1, rowid FROM %2").arg(list.join(QStringLiteral(", ")), from) +
                         (where.isEmpty() ? QString() : QStringLiteral("\nWHERE ") + where);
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

// The rows of sql run with its parameters (params of them) each bound to text (none where text is
// null), each a list of its columns' texts (a NULL an empty string, told by nulls); false when it
// fails.
bool TextRows(TDirectDB* db, const char* sql, const QString& text, std::vector<QStringList>& rows,
              std::vector<std::vector<bool>>* nulls = nullptr, int params = 1) {
  rows.clear();
  if (nulls)
    nulls->clear();
  TStatementGuard st(db);
  if (st.handle() == SQL_NULL_HSTMT)
    return false;
  const QByteArray bytes = text.toUtf8();
  SQLLEN length = SQLLEN(bytes.size());
  for (int p = 1; p <= params && !text.isNull(); ++p)
    if (!Ok(SQLBindParameter(st.handle(), SQLUSMALLINT(p), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                             SQLULEN(std::max<qsizetype>(bytes.size(), 1)), 0, const_cast<char*>(bytes.constData()),
                             length, &length)))
      return false;
  if (!Ok(SQLExecDirect(st.handle(), (SQLCHAR*)sql, SQL_NTS)))
    return false;
  SQLSMALLINT n = 0;
  if (!Ok(SQLNumResultCols(st.handle(), &n)))
    return false;
  for (;;) {
    const SQLRETURN f = SQLFetch(st.handle());
    if (f == SQL_NO_DATA)
      return true;
    if (!Ok(f))
      return false;
    QStringList row;
    std::vector<bool> null;
    for (SQLSMALLINT i = 1; i <= n; ++i) {
      QByteArray value;
      char piece[512];
      SQLLEN length = 0;
      SQLRETURN g = SQL_SUCCESS;
      while ((g = SQLGetData(st.handle(), SQLUSMALLINT(i), SQL_C_CHAR, piece, sizeof(piece), &length)) != SQL_NO_DATA) {
        if (!Ok(g))
          return false;
        if (length == SQL_NULL_DATA)
          break;
        const bool more = g == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || length >= SQLLEN(sizeof(piece)));
        value.append(piece, more ? qsizetype(sizeof(piece)) - 1 : qsizetype(length));
        if (!more)
          break;
      }
      row << QString::fromUtf8(value);
      null.push_back(length == SQL_NULL_DATA);
    }
    rows.push_back(row);
    if (nulls)
      nulls->push_back(null);
  }
}

bool IsUtf8Charset(const QString& name) {
  return name == QLatin1String("utf8mb4") || name == QLatin1String("utf8mb3") || name == QLatin1String("utf8");
}

} // namespace

const TMariaKeyedTable::TColumn* TMariaKeyedTable::Find(const QString& name) const {
  for (const TColumn& c : columns)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0)
      return &c;
  return nullptr;
}

bool MariaKeyedTable(TDirectDB* db, const TTableName& table, TMariaKeyedTable& out, const TMariaKeyedTable* known) {
  if (known && known->read && known->on == db && known->of == table) {
    out = *known;
    return out.keyed;
  }
  out = TMariaKeyedTable();
  if (!db || ValueServerOf(db->GetDBMSName()) != TValueServer::MariaDB)
    return false;
  out.of = table;
  out.on = db;
  // One statement: the session's state, then the table's rows of TABLES, COLUMNS and STATISTICS,
  // each row led by its kind ('s', 't', 'c', 'k') and its source's order after its values.
  std::vector<QStringList> rows;
  std::vector<std::vector<bool>> nulls;
  if (!TextRows(db,
                "SELECT 's', DATABASE(), @@character_set_client, @@character_set_connection, @@character_set_results, "
                "@@in_transaction, @@sql_select_limit, NULL, NULL, NULL, 0, NULL, 0 "
                "UNION ALL SELECT 't', TABLE_NAME, ENGINE, TABLE_TYPE, AVG_ROW_LENGTH, NULL, NULL, NULL, NULL, NULL, 0, NULL, 0 "
                "FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                "UNION ALL SELECT 'c', TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME, IS_NULLABLE, "
                "COLUMN_TYPE LIKE '%unsigned%', EXTRA LIKE '%INVISIBLE%', CHARACTER_OCTET_LENGTH, COLLATION_NAME, "
                "ORDINAL_POSITION, NULL, 0 "
                "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                "UNION ALL SELECT 'k', TABLE_NAME, INDEX_NAME, COLUMN_NAME, SUB_PART, INDEX_TYPE, NULL, NULL, NULL, NULL, "
                "INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX "
                "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND NON_UNIQUE = 0 "
                "ORDER BY 1, 11, 12, 13",
                table.name, rows, &nulls, 3))
    return false;
  out.read = true;
  std::vector<QStringList> tables, columns, keys;
  std::vector<std::vector<bool>> keyNulls;
  QStringList session;
  bool sessionNoDatabase = true;
  for (size_t i = 0; i < rows.size(); ++i) {
    const QStringList& r = rows[i];
    if (r.size() != 13)
      return false;
    const QString& kind = r[0];
    // Each kind's values, without the kind and the order.
    const QStringList values = r.mid(1, 9);
    if (kind == QLatin1String("s")) {
      session = r;
      sessionNoDatabase = nulls[i][1];
    } else if (kind == QLatin1String("t")) {
      tables.push_back(values.mid(0, 4));
    } else if (kind == QLatin1String("c")) {
      columns.push_back(values);
    } else if (kind == QLatin1String("k")) {
      keys.push_back(values.mid(0, 5));
      keyNulls.push_back(std::vector<bool>(nulls[i].begin() + 1, nulls[i].begin() + 6));
    }
  }
  if (session.isEmpty())
    return false;
  out.inTransaction = session[5] != QLatin1String("0");
  out.selectLimit = session[6] != QLatin1String("18446744073709551615");
  // A table of another database is read as before.
  if (sessionNoDatabase || (!table.owner.isEmpty() && table.owner != session[1]))
    return false;
  out.utf8mb4Session = session[2] == QLatin1String("utf8mb4") && session[3] == QLatin1String("utf8mb4") &&
                       session[4] == QLatin1String("utf8mb4");
  out.utf8mb4Texts = session[2] == QLatin1String("utf8mb4") && session[4] == QLatin1String("utf8mb4");
  // An InnoDB table (information_schema may match its name without case: the one of the name).
  int found = 0;
  for (const QStringList& r : tables)
    if (r[0] == table.name) {
      ++found;
      if (r[1] != QLatin1String("InnoDB") || r[2] != QLatin1String("BASE TABLE"))
        return false;
      out.rowBytes = r[3].toLongLong();
    }
  if (found != 1)
    return false;
  // A temporary table of the session by that name, which information_schema does not list, is the
  // one the name stands for: its own definition says so.
  {
    const QByteArray show = (QStringLiteral("SHOW CREATE TABLE ") + db->SqlText().Name(QString(), table.name)).toUtf8();
    std::vector<QStringList> shown;
    if (!TextRows(db, show.constData(), QString(), shown) || shown.size() != 1 || shown[0].size() < 2 ||
        !shown[0][1].startsWith(QLatin1String("CREATE TABLE ")))
      return false;
  }
  // Its columns in their order: name, type, character set, nullable, unsigned, invisible, a text's
  // or binary string's most bytes, collation.
  for (const QStringList& r : columns)
    if (r[0] == table.name)
      out.columns.push_back(TMariaKeyedTable::TColumn{r[1], r[2].toLower(), r[3], r[4] != QLatin1String("NO"),
                                                      r[5] == QLatin1String("1"), r[6] == QLatin1String("1"),
                                                      r[7].toLongLong(), r[8]});
  // The key: the primary one, else a unique one, of NOT NULL columns of the types a locator holds.
  rows = std::move(keys);
  nulls = std::move(keyNulls);
  // The key columns' kinds, or 0 for a column a locator does not hold.
  const auto kindOf = [&out](const QString& column, bool whole) -> char {
    const TMariaKeyedTable::TColumn* c = out.Find(column);
    if (!whole || !c || c->nullable)
      return 0;
    const QString& type = c->type;
    if (type == QLatin1String("tinyint") || type == QLatin1String("smallint") || type == QLatin1String("mediumint") ||
        type == QLatin1String("int") || type == QLatin1String("bigint"))
      return c->isUnsigned ? 'u' : 'i';
    if (type == QLatin1String("char") || type == QLatin1String("varchar"))
      return 's';
    if (type == QLatin1String("binary") || type == QLatin1String("varbinary"))
      return 'b';
    return 0;
  };
  for (size_t i = 0; i < rows.size() && out.key.empty();) {
    const QString index = rows[i].value(1);
    std::vector<TApartKey> parts;
    bool usable = true;
    bool ordered = true;
    for (; i < rows.size() && rows[i].value(1) == index; ++i) {
      if (rows[i].size() != 5 || rows[i][0] != table.name) {
        usable = false;
        continue;
      }
      // A prefix of a column (SUB_PART) is no key of its values.
      const char kind = kindOf(rows[i][2], nulls[i][3]);
      usable = usable && kind;
      ordered = ordered && rows[i][4] == QLatin1String("BTREE");
      parts.push_back(TApartKey{rows[i][2], kind});
    }
    if (usable && !parts.empty()) {
      out.key = std::move(parts);
      out.ordered = ordered;
    }
  }
  out.keyed = !out.key.empty();
  return out.keyed;
}

namespace {

// The reading query of a plan on PostgreSQL and MariaDB, which tell a value's length in bytes from
// the server's length function (octetLength) without the value: per source column its expression,
// a value that may be long NULL where it is, its length in a column of its own after the source's
// columns, and the locator only of a row with a value read apart (ordinary rows carry a NULL).
class TApartColumns {
public:
  TApartColumns(const char* octetLength, TApartPlan& plan, int count) : m_length(QLatin1String(octetLength)), m_plan(plan) {
    m_plan.lengthColumn.assign(size_t(count), 0);
    m_plan.text.assign(size_t(count), 0);
  }
  // The next source column, read by expression (its values never apart).
  void Whole(const QString& expression) { m_list << expression; }
  // The next source column, name, whose values are read apart where they are long.
  void MayBeLong(const QString& name, bool text) {
    const int i = int(m_list.size());
    m_list << QStringLiteral("CASE WHEN %1(%2) <= %3 THEN %2 END AS %2").arg(m_length, name, Bytes(LongValueApartBytes));
    const QString isLonger = QStringLiteral("%1(%2) > %3").arg(m_length, name, Bytes(LongValueApartBytes));
    m_lengths << QStringLiteral("CASE WHEN %1 THEN %2(%3) END").arg(isLonger, m_length, name);
    m_longer << isLonger;
    m_plan.lengthColumn[size_t(i)] = int(m_plan.lengthColumn.size()) + int(m_lengths.size());
    m_plan.text[size_t(i)] = text;
  }
  bool any() const { return !m_lengths.isEmpty(); }
  // The plan's query and locator column: locator, the row's locator as text; from, the table;
  // where, the statement's condition as written (a name in a WHERE is the table's column, never a
  // name the list gives), or none.
  void Finish(const QString& locator, const QString& from, const QString& where) {
    m_plan.locatorColumn = int(m_plan.lengthColumn.size()) + int(m_lengths.size()) + 1;
    m_plan.select = m_list + m_lengths;
    m_plan.select << QStringLiteral("CASE WHEN %1 THEN %2 END").arg(m_longer.join(QStringLiteral(" OR ")), locator);
    m_plan.query = QStringLiteral("SELECT %1\nFROM %2").arg(m_plan.select.join(QStringLiteral(", ")), from);
    m_plan.where = where;
    if (!where.isEmpty())
      m_plan.query += QStringLiteral("\nWHERE ") + where;
  }

private:
  QString m_length;
  TApartPlan& m_plan;
  QStringList m_list, m_lengths, m_longer;
};

// MariaDB's part of PlanApart: the long text and binary columns of an InnoDB table of the
// connection's database, located by its key (see the top of LongValues.h).
bool PlanMariaApart(TDirectDB* db, const TTableName& table, const QString& where, const QList<TDBFields*>& columns,
                    bool withClass, TValueServer target, TApartPlan& plan, const QStringList& forms) {
  const TValueServer server = TValueServer::MariaDB;
  auto read = std::make_shared<TMariaKeyedTable>();
  const bool isKeyed = MariaKeyedTable(db, table, *read);
  if (read->read)
    plan.keyed = read;
  const TMariaKeyedTable& keyed = *read;
  // The session's characters: a text's bytes and a key's text are UTF-8 both ways.
  if (!isKeyed || !keyed.utf8mb4Texts)
    return false;
  const std::vector<TApartKey>& key = keyed.key;
  const TSqlText& text = db->SqlText();
  const int count = int(columns.size());
  TApartColumns query("OCTET_LENGTH", plan, count);
  for (int i = 0; i < count; ++i) {
    const TDBFields& f = *columns.at(i);
    const TMariaKeyedTable::TColumn* c = keyed.Find(f.FieldName);
    // Every name of the list is a column of the table (not a function written without parentheses).
    if (!c)
      return false;
    const QString name = text.QuotedName(f.FieldName);
    const QString& type = c->type;
    const bool isText = type == QLatin1String("mediumtext") || type == QLatin1String("longtext");
    const bool isBlob = type == QLatin1String("mediumblob") || type == QLatin1String("longblob");
    if ((!isText && !isBlob) || (isText && !IsUtf8Charset(c->charset)) ||
        ExactColumnChanges(server, f, withClass, target)) {
      query.Whole(forms.isEmpty() ? ExactColumn(server, name, f, name, withClass, target) : forms.at(i));
      continue;
    }
    query.MayBeLong(name, isText);
  }
  if (!query.any())
    return false;
  // Each part begins with its kind's letter: a locator is never empty (an empty text's is "s").
  QStringList parts;
  for (const TApartKey& k : key) {
    const QString name = text.QuotedName(k.name);
    parts << QStringLiteral("CONCAT('%1', %2)")
                 .arg(QChar::fromLatin1(k.kind), k.kind == 's'   ? QStringLiteral("HEX(CONVERT(%1 USING utf8mb4))").arg(name)
                                                 : k.kind == 'b' ? QStringLiteral("HEX(%1)").arg(name)
                                                                 : QStringLiteral("CAST(%1 AS CHAR)").arg(name));
  }
  plan.table = TTableName{QString(), table.name};
  plan.key = key;
  // The table the plan names (of the connection's database, as its owner said).
  read->of = plan.table;
  query.Finish(QStringLiteral("CONCAT_WS(' ', %1)").arg(parts.join(QStringLiteral(", "))), text.Name(QString(), table.name),
               where);
  for (const TDBFields* f : columns)
    plan.names << f->FieldName;
  // Per item of the select list, the table's column it reads as it is (the pages find the key there).
  for (qsizetype i = 0; i < plan.select.size(); ++i)
    plan.selectColumns << (i < count && plan.select.at(i) == text.QuotedName(columns.at(i)->FieldName)
                               ? columns.at(i)->FieldName
                               : QString());
  return true;
}

} // namespace

bool PlanApart(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns, bool withClass,
               TValueServer target, TApartPlan& plan, bool rows, const QStringList& forms, bool withWhere) {
  plan = TApartPlan();
  TTableName table;
  QString where;
  if (columns.isEmpty() || (!forms.isEmpty() && forms.size() != columns.size()) ||
      !PlainTableSelect(db, sql, table, withWhere ? &where : nullptr))
    return false;
  if (ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite) {
    // SQLite's values are read with their class, or packed as a column each.
    if ((!withClass && rows) || !PlanSqliteApart(db, table, where, columns, withClass, target, rows, plan)) {
      plan = TApartPlan();
      return false;
    }
    return true;
  }
  if (ValueServerOf(db->GetDBMSName()) == TValueServer::MariaDB) {
    if (!PlanMariaApart(db, table, where, columns, withClass, target, plan, forms)) {
      // What was read of the table goes on to the pages of the same statement.
      plan.Drop();
      return false;
    }
    TTableSelect select;
    if (!where.isEmpty() && OrderedTableSelect(db, sql, select, true) && select.whereOnlyColumns) {
      plan.wherePaged = true;
      plan.whereNames = select.whereNames;
    }
    return true;
  }
  const TValueServer server = TValueServer::PostgreSQL;
  const TSqlText& text = db->SqlText();
  const QString from = text.Name(table.owner, table.name);
  const int count = int(columns.size());
  TApartColumns query("octet_length", plan, count);
  for (int i = 0; i < count; ++i) {
    const TDBFields& f = *columns.at(i);
    const QString name = text.QuotedName(f.FieldName);
    if (!PgMayBeLong(f) || ExactColumnChanges(server, f, withClass, target)) {
      query.Whole(forms.isEmpty() ? ExactColumn(server, name, f, name, withClass, target) : forms.at(i));
      continue;
    }
    query.MayBeLong(name, f.TypeName.compare(QLatin1String("bytea"), Qt::CaseInsensitive) != 0);
  }
  if (!query.any()) {
    plan = TApartPlan();
    return false;
  }
  // A view has no locator: the query that asks for one fails and the table is read as before.
  {
    TStatementGuard probe(db);
    const QByteArray q = QStringLiteral("SELECT CAST(tableoid AS text), CAST(ctid AS text) FROM %1 WHERE false").arg(from).toUtf8();
    if (probe.handle() == SQL_NULL_HSTMT || !Ok(SQLExecDirect(probe.handle(), (SQLCHAR*)q.constData(), SQLINTEGER(q.size())))) {
      plan = TApartPlan();
      return false;
    }
  }
  plan.table = table;
  for (const TDBFields* f : columns)
    plan.names << f->FieldName;
  query.Finish(QStringLiteral("CAST(tableoid AS text) || ' ' || CAST(ctid AS text)"), from, where);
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

namespace {

// Runs sql on st, a statement of db's connection: whether the server took it. Where it did not,
// state gets its SQLSTATE, and the driver's message goes to the log unless quiet.
bool RunOn(TDirectDB* db, SQLHSTMT st, const char* sql, bool quiet = false, char (*state)[6] = nullptr) {
  if (st == SQL_NULL_HSTMT)
    return false;
  const bool ok = Ok(SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS));
  if (!ok && state) {
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, (SQLCHAR*)*state, &native, nullptr, 0, &length)))
      (*state)[0] = 0;
  }
  if (!ok && !quiet)
    DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st));
  SQLFreeStmt(st, SQL_CLOSE);
  return ok;
}

} // namespace

TApartSnapshot::TApartSnapshot(TDirectDB* db, bool nested, const TMariaKeyedTable* known) : m_db(db) {
  const SQLHDBC h = db->GetHDBC();
  SQLULEN autoCommit = SQL_AUTOCOMMIT_ON;
  if (!Ok(SQLGetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr)))
    return;
  const bool sqlite = ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite;
  if (nested && ValueServerOf(db->GetDBMSName()) == TValueServer::PostgreSQL) {
    // Whether a transaction block is open, which neither the driver's auto-commit (it passes a
    // script's BEGIN through) nor any attribute tells: the server takes a savepoint inside one
    // and refuses it outside (25P01), which changes nothing. Without auto-commit the driver
    // begins its transaction with the savepoint.
    TStatementGuard probe(db);
    char state[6] = {0};
    if (RunOn(db, probe.handle(), ApartSavepoint, true, &state)) {
      // Inside: a statement at READ COMMITTED reads a snapshot of its own, and a row version the
      // reading query read may be removed once it is gone (a VACUUM) and its ctid taken by another
      // row. A cursor holds the snapshot it was opened with until it is closed, and with it every
      // row version the reading query read (its snapshot is a later one): a row changed or gone
      // since is no longer at its ctid, and its slices fail aloud.
      m_pgSavepoint = true;
      m_ok = RunOn(db, probe.handle(), "DECLARE korvel_apart CURSOR FOR SELECT");
      if (!m_ok) {
        RunOn(db, probe.handle(), "ROLLBACK TO SAVEPOINT korvel_apart");
        RunOn(db, probe.handle(), ApartRelease);
      }
      return;
    }
    if (autoCommit != SQL_AUTOCOMMIT_ON || std::strcmp(state, "25P01") != 0)
      return; // an aborted transaction: its statements fail anyway
    // Outside: a REPEATABLE READ transaction of its own, begun by a statement as a script's BEGIN
    // is, so that the session's own isolation and the driver's auto-commit stay as they are.
    m_pgBegun = RunOn(db, probe.handle(), "BEGIN ISOLATION LEVEL REPEATABLE READ");
    m_ok = m_pgBegun;
    return;
  }
  if (autoCommit != SQL_AUTOCOMMIT_ON)
    return;
  const bool maria = ValueServerOf(db->GetDBMSName()) == TValueServer::MariaDB;
  if (nested && !maria) {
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
  if (maria) {
    // Not inside a transaction the session began by a statement either. The isolation is the next
    // transaction's only: a snapshot holds across statements at REPEATABLE READ alone.
    if (known && known->read && known->on == db) {
      if (known->inTransaction)
        return;
    } else {
      std::vector<QStringList> rows;
      if (!TextRows(db, "SELECT @@in_transaction", QString(), rows) || rows.size() != 1 ||
          rows[0].value(0) != QLatin1String("0"))
        return;
    }
    TStatementGuard begin(db);
    m_ok = begin.handle() != SQL_NULL_HSTMT &&
           Ok(SQLExecDirect(begin.handle(), (SQLCHAR*)"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", SQL_NTS)) &&
           Ok(SQLExecDirect(begin.handle(), (SQLCHAR*)"START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY", SQL_NTS));
    m_maria = m_ok;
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
  if (m_pgSavepoint) {
    // Released where the rows were read as they should be; where they were not (a value that
    // could not be read whole, a statement the server refused), rolled back to, so that the
    // user's transaction goes on as it was. Nothing was written between the two.
    TStatementGuard end(m_db);
    if (m_failed || !RunOn(m_db, end.handle(), "CLOSE korvel_apart") || !RunOn(m_db, end.handle(), ApartRelease)) {
      if (RunOn(m_db, end.handle(), "ROLLBACK TO SAVEPOINT korvel_apart"))
        RunOn(m_db, end.handle(), ApartRelease);
    }
    return;
  }
  if (m_pgBegun) {
    TStatementGuard end(m_db);
    RunOn(m_db, end.handle(), "ROLLBACK");
    return;
  }
  if (m_sqlite || m_maria) {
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

TLongValueReader::TLongValueReader(TDirectDB* db, const TTableName& table, bool marked, const std::vector<TApartKey>& key,
                                   bool hexDigits)
    : m_db(db), m_table(table), m_sqlite(ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite),
      m_maria(ValueServerOf(db->GetDBMSName()) == TValueServer::MariaDB), m_marked(marked), m_hexDigits(hexDigits),
      m_key(key) {}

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
  // MariaDB: a slice of the value's bytes (a text's as BINARY, which SUBSTRING cuts by bytes), the
  // row found by its key.
  QStringList where;
  for (const TApartKey& k : m_key)
    where << t.QuotedName(k.name) + QStringLiteral(" = ?");
  if (m_maria && where.isEmpty()) {
    why = QStringLiteral("The table has no key to find the row by.");
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = SQL_NULL_HSTMT;
    return false;
  }
  // SQLite: a slice of the value's bytes, whatever its class, which is told to be the same.
  const QByteArray sql = m_maria ? QStringLiteral("SELECT OCTET_LENGTH(%1), SUBSTRING(%2, ?, ?) FROM %3 WHERE %4")
                                       .arg(name, text ? QStringLiteral("CAST(%1 AS BINARY)").arg(name) : name,
                                            t.Name(m_table.owner, m_table.name), where.join(QStringLiteral(" AND ")))
                                       .toUtf8()
                         : m_sqlite ? QStringLiteral("SELECT typeof(%1), substr(CAST(%1 AS BLOB), ?, ?) FROM %2 WHERE rowid = ?")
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
  if (m_maria && !ReadMariaKey()) {
    why = QStringLiteral("The row's locator does not read as its key.");
    return false;
  }
  return true;
}

bool TLongValueReader::ReadMariaKey() {
  const size_t n = m_key.size();
  m_keyBytes.assign(n, QByteArray());
  m_keyNumbers.assign(n, 0);
  m_keyLengths.assign(n, 0);
  // The parts, blank apart, each its kind's letter and an integer's digits or hex digits of the
  // others (none of an empty one).
  qsizetype from = 0;
  for (size_t i = 0; i < n; ++i) {
    qsizetype end = m_locator.indexOf(' ', from);
    if (end < 0)
      end = m_locator.size();
    const TApartKey& k = m_key[i];
    if ((i + 1 < n) != (end < m_locator.size()) || end == from || m_locator[from] != k.kind)
      return false;
    const QByteArrayView part = QByteArrayView(m_locator).sliced(from + 1, end - from - 1);
    from = end + 1;
    if (k.kind == 'i' || k.kind == 'u') {
      bool read = false;
      if (k.kind == 'i') {
        qint64 v = 0;
        read = std::from_chars(part.data(), part.data() + part.size(), v).ptr == part.data() + part.size();
        m_keyNumbers[i] = v;
      } else {
        quint64 v = 0;
        read = std::from_chars(part.data(), part.data() + part.size(), v).ptr == part.data() + part.size();
        m_keyNumbers[i] = qint64(v);
      }
      if (!read || part.isEmpty())
        return false;
      continue;
    }
    if (part.size() % 2 != 0)
      return false;
    m_keyBytes[i] = QByteArray::fromHex(part.toByteArray());
    if (m_keyBytes[i].size() * 2 != part.size())
      return false;
  }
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
  if (m_maria)
    return MariaHex() ? 2 * m_total : m_total;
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

bool TLongValueReader::NextMariaSlice(QString& why) {
  // The server reads the value whole for each slice, and the driver holds a slice twice: a value
  // goes in sixteen slices, of 1 MB at least, and at most half the session's max_allowed_packet
  // (which a slice's row must fit in), so that the server's work grows with the value, not with
  // its square, where the server takes values of hundreds of MB.
  if (m_mariaSliceMax == 0) {
    std::vector<QStringList> rows;
    bool read = false;
    const qint64 packet =
        TextRows(m_db, "SELECT @@max_allowed_packet", QString(), rows) && rows.size() == 1 ? rows[0].value(0).toLongLong(&read) : 0;
    m_mariaSliceMax = read ? std::max<qint64>(packet / 2, MariaSliceBytes) : SliceBytes;
  }
  const qint64 slice = std::clamp<qint64>(m_total / 16, MariaSliceBytes, m_mariaSliceMax);
  const qint64 count = std::min<qint64>(slice, m_total - m_done);
  SQLBIGINT from = m_next, length = count;
  SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &from, 0, nullptr);
  SQLBindParameter(m_stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &length, 0, nullptr);
  for (size_t i = 0; i < m_key.size(); ++i) {
    const SQLUSMALLINT at = SQLUSMALLINT(i + 3);
    const char kind = m_key[i].kind;
    if (kind == 'i' || kind == 'u') {
      SQLBindParameter(m_stmt, at, SQL_PARAM_INPUT, kind == 'i' ? SQL_C_SBIGINT : SQL_C_UBIGINT, SQL_BIGINT, 0, 0,
                       &m_keyNumbers[i], 0, nullptr);
      continue;
    }
    QByteArray& bytes = m_keyBytes[i];
    m_keyLengths[i] = SQLLEN(bytes.size());
    SQLBindParameter(m_stmt, at, SQL_PARAM_INPUT, kind == 's' ? SQL_C_CHAR : SQL_C_BINARY,
                     kind == 's' ? SQL_VARCHAR : SQL_VARBINARY, SQLULEN(std::max<qsizetype>(bytes.size(), 1)), 0,
                     bytes.data(), m_keyLengths[i], &m_keyLengths[i]);
  }
  const auto close = [this] { SQLFreeStmt(m_stmt, SQL_CLOSE); };
  if (!RunSliceOfLength(why))
    return false;
  // The value's bytes, as the driver hands a binary value and a text (as UTF-8) alike: read where
  // they are handed out from, or, for hex digits, where the digits are written from.
  const bool hex = MariaHex();
  const qint64 size = std::max<qint64>(count, 1);
  char* into = nullptr;
  if (hex) {
    m_buffer.resize(size_t(size));
    into = m_buffer.data();
  } else {
    m_carry.resize(qsizetype(size));
    into = m_carry.data();
  }
  m_carryPos = 0;
  qint64 got = 0;
  for (;;) {
    SQLLEN piece = 0;
    const SQLRETURN rc = SQLGetData(m_stmt, 2, SQL_C_BINARY, into + got, SQLLEN(size - got), &piece);
    if (rc == SQL_NO_DATA)
      break;
    if (!Ok(rc) || piece == SQL_NULL_DATA) {
      why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
      m_carry.resize(0);
      close();
      return false;
    }
    const qint64 room = size - got;
    const bool more = rc == SQL_SUCCESS_WITH_INFO && (piece == SQL_NO_TOTAL || piece > room);
    got += more ? room : qint64(piece);
    if (!more || got >= size)
      break;
  }
  close();
  if (got != count || count == 0) {
    m_carry.resize(0);
    why = QStringLiteral("A piece of %1 bytes came as %2 bytes.").arg(count).arg(got);
    return false;
  }
  if (hex) {
    m_carry.resize(qsizetype(2 * count));
    WriteHexDigits(QByteArrayView(m_buffer.data(), qsizetype(count)), m_carry.data());
  }
  m_done += count;
  m_next += count;
  return true;
}

bool TLongValueReader::RunSliceOfLength(QString& why) {
  SQLRETURN rc = SQL_ERROR;
  if (!RunSlice(rc, why))
    return false;
  SQLBIGINT now = -1;
  SQLLEN ind = 0;
  if (!Ok(rc) || !Ok(SQLGetData(m_stmt, 1, SQL_C_SBIGINT, &now, 0, &ind)))
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
  else if (ind == SQL_NULL_DATA || qint64(now) != m_total)
    why = QStringLiteral("Its row now holds a value of another length.");
  else
    return true;
  SQLFreeStmt(m_stmt, SQL_CLOSE);
  return false;
}

bool TLongValueReader::NextSlice(QString& why) {
  if (m_sqlite)
    return NextSqliteSlice(why);
  if (m_maria)
    return NextMariaSlice(why);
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
  if (!RunSliceOfLength(why))
    return false;
  // The slice as the caller takes it: a text's bytes, a binary value's bytes or hex digits.
  const qint64 expected = m_text ? count * 4 : (m_cType == SQL_C_CHAR ? 2 * count : count);
  const qsizetype terminator = m_cType == SQL_C_CHAR ? 1 : 0;
  m_carry.resize(0);
  m_carryPos = 0;
  m_buffer.resize(size_t(expected + terminator));
  for (;;) {
    SQLLEN got = 0;
    const SQLRETURN rc = SQLGetData(m_stmt, 2, m_cType, m_buffer.data(), SQLLEN(m_buffer.size()), &got);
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
