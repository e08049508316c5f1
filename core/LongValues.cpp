#include "core/LongValues.h"

#include "core/SqlLexer.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <algorithm>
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

// The name a token means on PostgreSQL: unquoted, folded to lower case.
QString NameOf(const TToken& t) { return t.quoted ? t.text : t.text.toLower(); }

} // namespace

bool PgMayBeLong(const TDBFields& f) {
  const QString type = f.TypeName.toLower();
  return type == QLatin1String("text") || type == QLatin1String("bytea") ||
         (type == QLatin1String("varchar") && (f.Size <= 0 || f.Size >= 255));
}

bool PlainTableSelect(TDirectDB* db, const QString& sql, TTableName& table) {
  if (!db || ValueServerOf(db->GetDBMSName()) != TValueServer::PostgreSQL)
    return false;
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
  found.name = NameOf(t[i++]);
  if (i + 1 < t.size() && !t[i].name && t[i].text == QLatin1String(".") && t[i + 1].name) {
    found.owner = found.name;
    found.name = NameOf(t[i + 1]);
    i += 2;
  }
  if (i != t.size())
    return false;
  table = found;
  return true;
}

bool PlanApart(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns, bool withClass,
               TValueServer target, TApartPlan& plan) {
  plan = TApartPlan();
  TTableName table;
  if (columns.isEmpty() || !PlainTableSelect(db, sql, table))
    return false;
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

// ---- The snapshot --------------------------------------------------------------------------------

TApartSnapshot::TApartSnapshot(TDirectDB* db) : m_db(db) {
  const SQLHDBC h = db->GetHDBC();
  SQLULEN autoCommit = SQL_AUTOCOMMIT_ON;
  if (!Ok(SQLGetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr)) || autoCommit != SQL_AUTOCOMMIT_ON)
    return;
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
  const SQLHDBC h = m_db->GetHDBC();
  SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
  SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
  SQLSetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(m_isolation), 0);
}

// ---- The reader ------------------------------------------------------------------------------------

TLongValueReader::TLongValueReader(TDirectDB* db, const TTableName& table) : m_db(db), m_table(table) {}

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
  const QByteArray sql = QStringLiteral("SELECT octet_length(%1), substr(%1, CAST(? AS integer), CAST(? AS integer)) FROM %2 "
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

bool TLongValueReader::NextSlice(QString& why) {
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
  if (!Ok(SQLExecute(m_stmt))) {
    why = m_db->GetErrorText(SQL_HANDLE_STMT, m_stmt);
    close();
    return false;
  }
  SQLRETURN rc = SQLFetch(m_stmt);
  if (rc == SQL_NO_DATA) {
    why = QStringLiteral("Its row is no longer there.");
    close();
    return false;
  }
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
