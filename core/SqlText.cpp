/*
 * Writes SQL names and text literals for one server's dialect, and reads such literals back. The
 * TSqlDialect helpers turn a DBMS name or version string into the server, literal style, version
 * id and keyword query. TSqlText upper-cases its keywords when built and moves the server keyword
 * reader into a holder that its copies share; NeedsQuotes runs that reader at most once, and only
 * when the built-in sets miss. Every literal goes through TLiteralBlocks, which must see all of
 * its text through Learn before Begin, Append and End, because each of those recomputes the
 * literal's form from what was learnt.
 */
#include "core/SqlText.h"

#include <QRegularExpression>

#include <mutex>

#include <QStringList>

namespace {

// The reserved words of SQL-92 and ODBC, with the few more that PostgreSQL and SQLite reserve.
// PUBLIC is left out: it is reserved only after GRANT, and it names PostgreSQL's default schema.
const char* const ReservedWordList[] = {
    "ABSOLUTE", "ACTION", "ADA", "ADD", "ALL", "ALLOCATE", "ALTER", "ANALYSE", "ANALYZE", "AND",
    "ANY", "ARE", "ARRAY", "AS", "ASC", "ASSERTION", "ASYMMETRIC", "AT", "AUTHORIZATION", "AUTOINCREMENT",
    "AVG", "BEGIN", "BETWEEN", "BINARY", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE", "CAST",
    "CATALOG", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE",
    "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONCURRENTLY", "CONNECT", "CONNECTION",
    "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS",
    "CURRENT", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL",
    "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR",
    "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DO", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END",
    "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL",
    "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FORTRAN", "FOUND", "FREEZE",
    "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY",
    "ILIKE", "IMMEDIATE", "IN", "INCLUDE", "INDEX", "INDICATOR", "INITIALLY", "INNER", "INPUT",
    "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL",
    "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LATERAL", "LEADING", "LEFT", "LEVEL", "LIKE",
    "LIMIT", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "LOWER", "MATCH", "MAX", "MIN", "MINUTE",
    "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NONE", "NOT",
    "NOTNULL", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "PASCAL", "PLACING",
    "POSITION", "PRAGMA", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES",
    "PROCEDURE", "RAISE", "READ", "REAL", "REFERENCES", "REGEXP", "RELATIVE", "REINDEX",
    "RENAME", "REPLACE", "RESTRICT", "RETURNING", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA",
    "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIMILAR", "SIZE",
    "SMALLINT", "SOME", "SPACE", "SQL", "SQLCA", "SQLCODE", "SQLERROR", "SQLSTATE", "SQLWARNING",
    "SUBSTRING", "SUM", "SYMMETRIC", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEMPORARY", "THEN",
    "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION",
    "TRANSLATE", "TRANSLATION", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE",
    "UPPER", "USAGE", "USER", "USING", "VACUUM", "VALUE", "VALUES", "VARCHAR", "VARIADIC",
    "VARYING", "VERBOSE", "VIEW", "WHEN", "WHENEVER", "WHERE", "WINDOW", "WITH", "WORK", "WRITE",
    "YEAR", "ZONE",
};

// ASCII only: a name holding a letter such as é fails this test, so NeedsQuotes quotes it.
bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// LikeEscapeClause writes the same '!' as literal text, so the two must change together.
const QChar LikeEscapeChar = u'!';

} // namespace

// Matching is by substring and ignores case, tried in this order; a name that holds none of the
// three gives Other.
TSqlDialect::TServer TSqlDialect::ServerForDBMS(const QString& dbmsName) {
  if (dbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
    return TServer::PostgreSQL;
  if (dbmsName.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive) ||
      dbmsName.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive))
    return TServer::MySQL;
  if (dbmsName.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive))
    return TServer::SQLite;
  return TServer::Other;
}

int TSqlDialect::VersionId(const QString& dbmsVersion) {
  // Anchored at the start after leading blanks, and anything after the match is ignored:
  // "10.11.6-MariaDB" captures 10, 11 and 6, and "10.11.000006" gives a patch of 6 through toInt.
  static const QRegularExpression version(QStringLiteral("^\\s*(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
  const QRegularExpressionMatch m = version.match(dbmsVersion);
  if (!m.hasMatch())
    return 0;
  // A missing patch capture is an empty string, which toInt reads as 0, so "8.0" gives 80000.
  const int major = m.captured(1).toInt(), minor = m.captured(2).toInt(), patch = m.captured(3).toInt();
  // A part above 99 would spill into the next part's two digits, so "10.11.0100" reads as unknown
  // (0).
  if (major > 99 || minor > 99 || patch > 99)
    return 0;
  // 10.11.6 gives 10 * 10000 + 11 * 100 + 6 = 101106.
  return major * 10000 + minor * 100 + patch;
}

// Uses the same substring tests as ServerForDBMS; SQLite and every other name get Standard.
TSqlDialect::TLiterals TSqlDialect::LiteralsForDBMS(const QString& dbmsName) {
  if (dbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
    return TLiterals::PostgreSQL;
  if (dbmsName.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive) ||
      dbmsName.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive))
    return TLiterals::Backslash;
  return TLiterals::Standard;
}

QString TSqlDialect::KeywordQuery(const QString& dbmsName) {
  // PostgreSQL: the reserved words and those that cannot name a function or type (categories R and
  // T); the unreserved ones (U) and those that cannot name a function or type only (C) stay bare.
  if (dbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
    return QStringLiteral("select word from pg_get_keywords() where catcode in ('R', 'T')");
  return QString();
}

namespace {
// Trims and upper-cases each word, so a set built here matches the upper-cased part that
// NeedsQuotes looks up; duplicates collapse.
QSet<QString> UpperWords(const QStringList& words) {
  QSet<QString> upper;
  for (const QString& k : words)
    upper.insert(k.trimmed().toUpper());
  // A blank entry trims to the empty string; dropping it leaves only real words in the set.
  upper.remove(QString());
  return upper;
}
} // namespace

// The server's keyword list, read lazily: read guards a single call of reader, and words holds its
// result.
struct TSqlText::TServerWords {
  std::once_flag read;
  std::function<QStringList()> reader;
  QSet<QString> words;
};

// Copies of this TSqlText share one TServerWords through the shared_ptr, so the reader runs once
// for all of them.
TSqlText::TSqlText(TSqlDialect d) : dialect(std::move(d)) {
  // Keywords given in any case or with blanks are normalised here, as server words are normalised
  // later.
  dialect.keywords = UpperWords(QStringList(dialect.keywords.cbegin(), dialect.keywords.cend()));
  // Without a reader, serverWords stays null; NeedsQuotes tests it before calling ServerWords,
  // which dereferences it.
  if (dialect.serverKeywords) {
    serverWords = std::make_shared<TServerWords>();
    serverWords->reader = std::move(dialect.serverKeywords);
    // The moved-from function is cleared explicitly, so Dialect() returns no reader and only the
    // shared holder can run it.
    dialect.serverKeywords = nullptr;
  }
}

const QSet<QString>& TSqlText::ServerWords() const {
  // std::call_once runs the lambda once across threads and copies, and later callers wait for it.
  // If the reader throws, the flag stays unset and the next check tries again.
  std::call_once(serverWords->read, [w = serverWords.get()] {
    w->words = UpperWords(w->reader());
    // Releases the reader, and whatever it captured, once its words are in.
    w->reader = nullptr;
  });
  return serverWords->words;
}

const QSet<QString>& TSqlText::ReservedWords() {
  // Built on first use; the initialisation of a static local is thread-safe.
  static const QSet<QString> words = [] {
    QSet<QString> s;
    for (const char* w : ReservedWordList)
      s.insert(QString::fromLatin1(w));
    return s;
  }();
  return words;
}

// Checks run cheapest first: "" and "2col" are quoted by the first tests, "my-col" by the
// character loop, and only a plain part reaches the case and keyword tests.
bool TSqlText::NeedsQuotes(const QString& part) const {
  if (part.isEmpty())
    return true;
  if (!IsAsciiLetter(part.at(0)) && part.at(0) != u'_')
    return true;
  bool hasUpper = false, hasLower = false;
  for (QChar c : part) {
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_'))
      return true;
    hasUpper = hasUpper || (c >= u'A' && c <= u'Z');
    hasLower = hasLower || (c >= u'a' && c <= u'z');
  }
  // SQL_IC_UPPER folds bare names to upper case, SQL_IC_LOWER to lower case: a part in the other
  // case would name another object bare.
  if (dialect.identifierCase == 1 && hasLower)
    return true;
  if (dialect.identifierCase == 2 && hasUpper)
    return true;
  // Lookups are upper-cased, so "select" matches SELECT. The || short-circuits, so the server list
  // is read only by the first check that misses both built-in sets.
  const QString upper = part.toUpper();
  return ReservedWords().contains(upper) || dialect.keywords.contains(upper) ||
         (serverWords && ServerWords().contains(upper));
}

QString TSqlText::QuotedName(const QString& part) const {
  // A blank quote string trims to empty, and the part comes back unquoted. Otherwise, with ", the
  // part a"b becomes "a""b".
  const QString q = dialect.quoteChar.trimmed();
  if (q.isEmpty())
    return part;
  QString body = part;
  body.replace(q, q + q);
  return q + body + q;
}

QString TSqlText::QuotedName(const QString& owner, const QString& name) const {
  // The owner is dropped when it is empty or the dialect writes no owners, as Name does.
  if (owner.isEmpty() || !dialect.usesOwners)
    return QuotedName(name);
  return QuotedName(owner) + u'.' + QuotedName(name);
}

QString TSqlText::Name(const QString& part) const {
  return NeedsQuotes(part) ? QuotedName(part) : part;
}

QString TSqlText::Name(const QString& owner, const QString& name) const {
  if (owner.isEmpty() || !dialect.usesOwners)
    return Name(name);
  return Name(owner) + u'.' + Name(name);
}

// Goes through the byte writer: the value as UTF-8, and the result decoded back to a QString.
QString TSqlText::Literal(const QString& value) const {
  QByteArray out;
  AppendLiteral(out, value.toUtf8());
  return QString::fromUtf8(out);
}

// The whole text as one block: one Learn, then Begin, Append and End.
void TSqlText::AppendLiteral(QByteArray& out, QByteArrayView text) const {
  TLiteralBlocks literal(*this);
  literal.Learn(text);
  literal.Begin(out);
  literal.Append(out, text);
  literal.End(out);
}

// ---- Literals in blocks ----------------------------------------------------------------------------

bool TSqlText::LiteralEscapesBreaks() const { return dialect.server == TSqlDialect::TServer::PostgreSQL; }

// breaksEscaped holds only on PostgreSQL; elsewhere this writes the same as AppendLiteral.
void TSqlText::AppendLiteralEscapingBreaks(QByteArray& out, QByteArrayView text) const {
  TLiteralBlocks literal(*this, LiteralEscapesBreaks());
  literal.Learn(text);
  literal.Begin(out);
  literal.Append(out, text);
  literal.End(out);
}

QByteArray TSqlText::LineBreakChar(char c) const {
  // CR gives 13 and any other character 10: '\n' gives CHAR(10 USING utf8mb4) on MySQL and {fn
  // CHAR(10)} elsewhere.
  const QByteArray code = c == '\r' ? "13" : "10";
  // CHAR() alone is a binary string on MySQL and MariaDB, which would make the whole text binary
  // and land its UTF-8 bytes as they are in a column of another character set.
  if (dialect.server == TSqlDialect::TServer::MySQL)
    return "CHAR(" + code + " USING utf8mb4)";
  return "{fn CHAR(" + code + ")}";
}

TLiteralBlocks::TLiteralBlocks(const TSqlText& sql) : TLiteralBlocks(sql, false) {}

TLiteralBlocks::TLiteralBlocks(const TSqlText& sql, bool breaksEscaped)
    : server(sql.Dialect().server), literals(sql.Dialect().literals), breaksEscaped(breaksEscaped) {}

// The flags are sticky ORs over all blocks, and the UTF-8 state carries across calls, so a
// character cut between two blocks is checked as a whole.
void TLiteralBlocks::Learn(QByteArrayView block) {
  nul = nul || block.contains('\0');
  backslash = backslash || block.contains('\\');
  lineBreak = lineBreak || block.contains('\n') || block.contains('\r');
  for (const char ch : block) {
    const uchar b = uchar(ch);
    // Once the text is known not to be UTF-8, the rest need not be scanned; the flags above
    // already cover the whole block.
    if (notUtf8)
      return;
    if (utf8Due > 0) {
      // A continuation byte must fall in [utf8Low, utf8High]. After it the range goes back to
      // 80–BF, since only the byte right after a lead byte is narrowed.
      notUtf8 = b < utf8Low || b > utf8High;
      --utf8Due;
      utf8Low = 0x80, utf8High = 0xBF;
      continue;
    }
    if (b < 0x80)
      continue;
    // Bytes 80–BF seen here have no lead byte, and C0, C1 and F5–FF are never valid lead bytes;
    // all of these fall to the final else.
    utf8Low = 0x80, utf8High = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
      utf8Due = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
      utf8Due = 2;
      if (b == 0xE0)
        utf8Low = 0xA0; // no overlong form
      else if (b == 0xED)
        utf8High = 0x9F; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8Due = 3;
      // After F0 the next byte must be 90–BF: F0 8F … would encode a code point below U+10000 in
      // four bytes.
      if (b == 0xF0)
        utf8Low = 0x90;
      else if (b == 0xF4)
        utf8High = 0x8F; // nothing past U+10FFFF
    } else {
      notUtf8 = true;
    }
  }
}

TLiteralBlocks::TForm TLiteralBlocks::Form() const {
  // A NUL written as it is makes a script a binary file, and no quoted literal of SQLite holds one;
  // bytes that are not UTF-8 make it no UTF-8 text: SQLite reads the text's bytes as a blob cast
  // to text, MySQL and MariaDB as a hex literal of the connection's character set named by its
  // introducer (which every sql_mode reads alike).
  const bool utf8 = !notUtf8 && utf8Due == 0;
  // Hex only on SQLite and MySQL; on other servers a NUL or non-UTF-8 bytes stay inside a quoted
  // literal.
  if ((nul || !utf8) && (server == TSqlDialect::TServer::SQLite || server == TSqlDialect::TServer::MySQL))
    return TForm::Hex;
  // With MySQL's Backslash style, "a\b" is Escaped as 'a\\b'; with Standard it is Quoted as 'a\b'.
  const bool escapes = literals == TSqlDialect::TLiterals::Backslash && (backslash || nul);
  return escapes || Prefixed() ? TForm::Escaped : TForm::Quoted;
}

bool TLiteralBlocks::Prefixed() const {
  // E'...' is needed for a backslash, or for a line break when breaks are to be escaped.
  return literals == TSqlDialect::TLiterals::PostgreSQL && (backslash || (breaksEscaped && lineBreak));
}

void TLiteralBlocks::Begin(QByteArray& out) const {
  switch (Form()) {
  case TForm::Hex:
    // SQLite's CAST is closed by End; MySQL's introducer needs only the closing apostrophe.
    out.append(server == TSqlDialect::TServer::SQLite ? "CAST(X'" : "_utf8mb4 X'");
    return;
  case TForm::Escaped:
  case TForm::Quoted:
    out.append(Prefixed() ? "E'" : "'");
    return;
  }
}

void TLiteralBlocks::Append(QByteArray& out, QByteArrayView text) const {
  const TForm form = Form();
  if (form == TForm::Hex) {
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype at = out.size();
    // Each byte becomes two hex digits, written in place after a single resize: 0x0A gives "0A".
    out.resize(at + 2 * text.size());
    char* to = out.data() + at;
    for (const char c : text) {
      *to++ = digits[(uchar(c) >> 4) & 0xF];
      *to++ = digits[uchar(c) & 0xF];
    }
    return;
  }
  qsizetype from = 0;
  if (form == TForm::Quoted) {
    // Only the apostrophe is special: the runs between apostrophes are copied whole.
    for (qsizetype at; (at = text.indexOf('\'', from)) >= 0; from = at + 1)
      out.append(text.sliced(from, at + 1 - from)).append('\'');
  } else {
    // A NUL is escaped where backslashes escape (PostgreSQL's texts hold none); a line break
    // where it is asked for.
    const bool escapes = literals == TSqlDialect::TLiterals::Backslash;
    // In Escaped form, apostrophes and backslashes are always escaped. A NUL is escaped only in
    // Backslash style, and a CR or LF only when breaks are escaped inside E'...'.
    const bool breaks = breaksEscaped && Prefixed();
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\'' && c != '\\' && !(escapes && c == '\0') && !(breaks && (c == '\r' || c == '\n')))
        continue;
      out.append(text.sliced(from, i - from));
      // The condition above admits only these bytes, so the fall-through case is the NUL, which
      // becomes \0.
      out.append(c == '\'' ? "''" : c == '\\' ? "\\\\" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\0");
      from = i + 1;
    }
  }
  // The text after the last special byte, or all of it when there was none.
  out.append(text.sliced(from));
}

void TLiteralBlocks::End(QByteArray& out) const {
  out.append(Form() == TForm::Hex && server == TSqlDialect::TServer::SQLite ? "' AS TEXT)" : "'");
}

bool TSqlText::ReadLiteral(QStringView literal, TSqlDialect::TLiterals style, QString& value) {
  const qsizetype n = literal.size();
  // PostgreSQL style is always refused, as is anything not wrapped in apostrophes or shorter than
  // two characters.
  if (n < 2 || literal.front() != u'\'' || literal.back() != u'\'' || style == TSqlDialect::TLiterals::PostgreSQL)
    return false;
  const bool escapes = style == TSqlDialect::TLiterals::Backslash;
  QString out;
  out.reserve(n);
  for (qsizetype i = 1; i < n - 1; ++i) {
    const QChar c = literal[i];
    if (c == u'\'') {
      // The next character always exists here. In "'a''", the pair would take the closing quote,
      // so the literal is refused.
      if (literal[i + 1] != u'\'' || i + 1 == n - 1)
        return false; // a quote that ends the literal before its end
      out += c;
      ++i;
    } else if (c == u'\\' && escapes) {
      // A backslash just before the closing quote would escape it, leaving the literal unclosed.
      if (i + 1 == n - 1)
        return false; // the closing quote escaped
      const QChar e = literal[++i];
      switch (e.unicode()) {
      case u'0': out += QChar(0); break;
      case u'b': out += QChar(8); break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'Z': out += QChar(26); break;
      case u'%':
      // \% and \_ keep their backslash, so a LIKE pattern still sees an escaped wildcard.
      case u'_': out += u'\\'; out += e; break; // kept for LIKE
      default: out += e; break;
      }
    } else {
      out += c;
    }
  }
  // value is written only on success.
  value = out;
  return true;
}

bool TSqlText::IsPlainNumber(const QString& value) {
  // -?digits[.digits][e[+-]digits], or -?.digits: what every server reads as a number literal.
  qsizetype i = 0;
  const qsizetype n = value.size();
  // "-1.5e+3", "1." and ".5" pass; "", "-", ".", "+1", "1e" and "1 " fail.
  if (i < n && value.at(i) == u'-')
    ++i;
  qsizetype digits = 0;
  while (i < n && IsAsciiDigit(value.at(i)))
    ++i, ++digits;
  if (i < n && value.at(i) == u'.') {
    ++i;
    while (i < n && IsAsciiDigit(value.at(i)))
      ++i, ++digits;
  }
  // Counts the digits before and after the point together, so a number needs at least one of
  // either.
  if (digits == 0)
    return false;
  if (i < n && (value.at(i) == u'e' || value.at(i) == u'E')) {
    ++i;
    if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
      ++i;
    qsizetype exp = 0;
    while (i < n && IsAsciiDigit(value.at(i)))
      ++i, ++exp;
    if (exp == 0)
      return false;
  }
  // Any trailing character, such as a blank or a unit, makes it text.
  return i == n;
}

QString TSqlText::Value(const QString& value) const {
  // "007" is written bare, while "1,5" becomes a text literal.
  return IsPlainNumber(value) ? value : Literal(value);
}

// The escape character escapes itself, so a '!' in the text is not read as an escape: "50%_off!"
// gives "50!%!_off!!".
QString TSqlText::LikeEscape(const QString& value) {
  QString out;
  out.reserve(value.size() + 4);
  for (QChar c : value) {
    if (c == u'%' || c == u'_' || c == LikeEscapeChar)
      out += LikeEscapeChar;
    out += c;
  }
  return out;
}

QString TSqlText::LikeContains(const QString& value) { return u'%' + LikeEscape(value) + u'%'; }
QString TSqlText::LikeStartsWith(const QString& value) { return LikeEscape(value) + u'%'; }
QString TSqlText::LikeEndsWith(const QString& value) { return u'%' + LikeEscape(value); }
// The same character as LikeEscapeChar, written out as text.
QString TSqlText::LikeEscapeClause() { return QStringLiteral(" ESCAPE '!'"); }
