#include "core/SqlLexer.h"

#include "core/SqlText.h"

#include <climits>

namespace {

using TServer = TSqlLexOptions::TServer;

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// PostgreSQL's identifier characters: ASCII letters, digits, "_", "$" and every byte of a
// non-ASCII character, whatever it is (a letter or not).
bool isPgNameChar(QChar c) {
  // The test is per UTF-16 unit, so both halves of a surrogate pair count as name characters.
  return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}
// The characters of a dollar quote's tag: a tag does not begin with a digit.
bool isTagStart(QChar c) { return isAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80; }
bool isTagChar(QChar c) { return isTagStart(c) || isAsciiDigit(c); }

// What MySQL and MariaDB take for the end of a "--" mark: a blank or a control character.
bool isBlankOrControl(QChar c) { return c.unicode() <= 32 || c.unicode() == 127; }

bool isMySql(TServer s) { return s == TServer::MySQL || s == TServer::MariaDB; }
// Whose tokens PostgreSQL's are: E'...' and dollar quotes.
bool hasPgTokens(TServer s) { return s == TServer::PostgreSQL || s == TServer::Any; }

// Whether a part may open at the character c: the first characters of the marks opensAt reads
// (a quote, a comment's, an escape literal's E, a dollar quote's "$"); the code between marks is
// passed over by this test alone.
bool mayOpenAt(QChar c) {
  // A quick filter for next's code scan: every character at which opensAt can return something
  // other than Code must be listed here, or next would pass over that part as code.
  switch (c.unicode()) {
  case u'\'':
  case u'"':
  case u'`':
  case u'[':
  case u'-':
  case u'#':
  case u'/':
  case u'E':
  case u'e':
  case u'$':
    return true;
  default:
    return false;
  }
}

// The character that closes a quoted name opened by open.
QChar closingOf(QChar open) { return open == u'[' ? QChar(u']') : open; }

// The first version MariaDB takes for MySQL 5.7's and skips in "/*!" (not in "/*M!").
constexpr int MySql57 = 50700;
constexpr int LastFiveDigitVersion = 99999;

} // namespace

// Unlike the ASCII-only helpers above, this accepts letters and digits of any script.
bool IsSqlNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

TSqlLexOptions SqlLexOptionsFor(const TSqlDialect& dialect) {
  TSqlLexOptions options;
  switch (dialect.server) {
  case TSqlDialect::TServer::Other:
    options.server = TServer::Any;
    break;
  case TSqlDialect::TServer::PostgreSQL:
    options.server = TServer::PostgreSQL;
    break;
  case TSqlDialect::TServer::SQLite:
    options.server = TServer::SQLite;
    break;
  case TSqlDialect::TServer::MySQL:
    options.server = dialect.mariadb ? TServer::MariaDB : TServer::MySQL;
    options.version = dialect.versionId;
    break;
  }
  // A PostgreSQL session with standard strings off reads backslashes in '...', just as a dialect
  // whose literals use backslashes does.
  options.backslashEscapes = dialect.literals == TSqlDialect::TLiterals::Backslash ||
                             (dialect.server == TSqlDialect::TServer::PostgreSQL && !dialect.standardStrings);
  // Example: a MySQL dialect with backslash literals, no ANSI quotes and "`" as its quote
  // character reads "..." as an escape literal; with "\"" as its quote character, "..." stays a
  // name.
  options.doubleQuotedLiterals = dialect.literals == TSqlDialect::TLiterals::Backslash && !dialect.ansiQuotes &&
                                 dialect.quoteChar.trimmed() != QStringLiteral("\"");
  return options;
}

bool TSqlLexer::afterName(qsizetype i) const {
  if (i == 0)
    return false;
  const QChar prev = m_text[i - 1];
  // Outside PostgreSQL any non-ASCII unit also continues a name, so €E'x' and €$t$ stay code.
  return m_options.server == TServer::PostgreSQL ? isPgNameChar(prev) : IsSqlNameChar(prev) || prev.unicode() >= 0x80;
}

// Traces: "!40101 SET" on MariaDB 100611 reads 40101 <= 100611, which gives Code. "!50700" on the
// same server is in the MySQL 5.7 range without "M", which gives SkippedVersion. "!4010" has four
// digits, which gives Code.
TSqlCommentOpening SqlCommentOpening(QStringView after, const TSqlLexOptions& options) {
  if (!isMySql(options.server))
    return TSqlCommentOpening::Comment;
  const qsizetype n = after.size();
  qsizetype k = 0;
  bool maria = false;
  if (k < n && after[k] == u'!') {
    ++k;
  } else if (options.server == TServer::MariaDB && k + 1 < n && after[k] == u'M' && after[k + 1] == u'!') {
    maria = true;
    k += 2;
  } else {
    return TSqlCommentOpening::Comment;
  }
  // A version of five digits, or six where a sixth follows; fewer are no version.
  qsizetype digits = 0;
  // Digits are read only up to six, so "!1234567" reads version 123456.
  while (digits < 6 && k + digits < n && isAsciiDigit(after[k + digits]))
    ++digits;
  if (digits < 5 || options.version <= 0)
    return TSqlCommentOpening::Code;
  int version = 0;
  for (qsizetype d = 0; d < digits; ++d)
    version = version * 10 + (after[k + d].unicode() - u'0');
  bool runs = version <= options.version;
  if (options.server == TServer::MariaDB && !maria && version >= MySql57 && version <= LastFiveDigitVersion)
    runs = false;
  return runs ? TSqlCommentOpening::Code : TSqlCommentOpening::SkippedVersion;
}

int SqlCommentNesting(TSqlCommentOpening opening, const TSqlLexOptions& options) {
  if (hasPgTokens(options.server))
    return INT_MAX;
  return opening == TSqlCommentOpening::SkippedVersion ? 2 : 1;
}

TSqlPartKind TSqlLexer::opensAt(qsizetype i, qsizetype& markLength) const {
  const qsizetype n = m_text.size();
  const QChar c = m_text[i];
  const QChar next = i + 1 < n ? m_text[i + 1] : QChar();
  const TServer server = m_options.server;
  // Each mark is one character unless a case below sets a longer one.
  markLength = 1;
  switch (c.unicode()) {
  case u'\'':
    return m_options.backslashEscapes ? TSqlPartKind::EscapeLiteral : TSqlPartKind::Literal;
  case u'"':
    return m_options.backslashEscapes && m_options.doubleQuotedLiterals ? TSqlPartKind::EscapeLiteral
                                                                         : TSqlPartKind::QuotedName;
  case u'`':
    return server == TServer::PostgreSQL ? TSqlPartKind::Code : TSqlPartKind::QuotedName;
  case u'[': {
    if (server == TServer::SQLite)
      return TSqlPartKind::QuotedName;
    if (server != TServer::Any)
      return TSqlPartKind::Code;
    if (i > 0) {
      const QChar prev = m_text[i - 1];
      // These neighbours show an expression that a subscript follows, as in arr[1], m[1][2] or
      // "t"[1].
      if (IsSqlNameChar(prev) || prev == u')' || prev == u']' || prev == u'"')
        return TSqlPartKind::Code; // a subscript
    }
    return TSqlPartKind::QuotedName;
  }
  case u'-':
    // On MySQL, 0--1 stays code, while "--" at the very end of the text is a comment.
    if (next == u'-' && (!isMySql(server) || i + 2 >= n || isBlankOrControl(m_text[i + 2]))) {
      markLength = 2;
      return TSqlPartKind::LineComment;
    }
    return TSqlPartKind::Code;
  case u'#':
    return isMySql(server) ? TSqlPartKind::LineComment : TSqlPartKind::Code;
  case u'/':
    if (next == u'*') {
      if (SqlCommentOpening(m_text.mid(i + 2, qMin<qsizetype>(8, n - i - 2)), m_options) == TSqlCommentOpening::Code)
        return TSqlPartKind::Code;
      markLength = 2;
      return TSqlPartKind::BlockComment;
    }
    return TSqlPartKind::Code;
  case u'E':
  case u'e':
    if (hasPgTokens(server) && next == u'\'' && !afterName(i)) {
      markLength = 2;
      return TSqlPartKind::EscapeLiteral;
    }
    return TSqlPartKind::Code;
  case u'$': {
    if (!hasPgTokens(server) || afterName(i))
      return TSqlPartKind::Code;
    qsizetype j = i + 1;
    // A tag may not start with a digit, so $1$ has no tag, the character after "$" is not "$", and
    // it stays code.
    if (j < n && isTagStart(m_text[j])) {
      ++j;
      while (j < n && isTagChar(m_text[j]))
        ++j;
    }
    if (j < n && m_text[j] == u'$') {
      // Example: "$ab$" at i leaves j at i+3, so the mark is 4 long; "$$" gives 2.
      markLength = j - i + 1;
      return TSqlPartKind::DollarLiteral;
    }
    return TSqlPartKind::Code;
  }
  default:
    return TSqlPartKind::Code;
  }
}

// Each part starts out unclosed and running to the end of the text; close narrows it once the
// closing mark is found. m_pos moves to part.end, so the next call resumes there.
void TSqlLexer::finish(TSqlPart& part, TSqlPartKind kind, qsizetype markLength) {
  const qsizetype n = m_text.size();
  part.kind = kind;
  part.begin = m_pos;
  part.bodyBegin = m_pos + markLength;
  part.closed = false;
  part.bodyEnd = n;
  part.end = n;
  auto close = [&](qsizetype bodyEnd, qsizetype end) {
    part.bodyEnd = bodyEnd;
    part.end = end;
    part.closed = true;
  };
  qsizetype j = part.bodyBegin;
  switch (kind) {
  case TSqlPartKind::Code:
    break;
  case TSqlPartKind::LineComment:
    while (j < n && m_text[j] != u'\n' && m_text[j] != u'\r')
      ++j;
    close(j, j);
    break;
  case TSqlPartKind::BlockComment: {
    const int deepest =
        SqlCommentNesting(SqlCommentOpening(m_text.mid(j, qMin<qsizetype>(8, n - j)), m_options), m_options);
    int depth = 1;
    while (j < n) {
      const QChar c = m_text[j];
      if (c == u'/' && j + 1 < n && m_text[j + 1] == u'*' && depth < deepest) {
        ++depth;
        j += 2;
      } else if (c == u'*' && j + 1 < n && m_text[j + 1] == u'/') {
        j += 2;
        if (--depth == 0) {
          close(j - 2, j);
          break;
        }
      } else {
        ++j;
      }
    }
    break;
  }
  case TSqlPartKind::Literal:
  case TSqlPartKind::QuotedName: {
    // "[" closes at "]"; every other quote closes at itself.
    const QChar q = kind == TSqlPartKind::Literal ? QChar(u'\'') : closingOf(m_text[m_pos]);
    for (;;) {
      const qsizetype k = m_text.indexOf(q, j);
      if (k < 0)
        break;
      if (k + 1 < n && m_text[k + 1] == q) {
        j = k + 2; // a doubled quote stands for one
        continue;
      }
      close(k, k + 1);
      break;
    }
    break;
  }
  case TSqlPartKind::EscapeLiteral: {
    // The opening quote is the character just before the body: "'" for both E'...' and '...', and
    // '"' for "...".
    const QChar q = m_text[part.bodyBegin - 1]; // E'...' and '...' end at "'", "..." at '"'
    while (j < n) {
      const QChar c = m_text[j];
      if (c == u'\\') {
        // A backslash at the last character jumps past n, so the loop ends with the part unclosed.
        j += 2;
      } else if (c == q) {
        if (j + 1 < n && m_text[j + 1] == q) {
          j += 2;
          continue;
        }
        close(j, j + 1);
        break;
      } else {
        ++j;
      }
    }
    break;
  }
  case TSqlPartKind::DollarLiteral: {
    // The tag includes both dollars, so $a$ closes only at the next $a$ and never at $b$.
    const QStringView tag = m_text.mid(m_pos, markLength);
    const qsizetype k = m_text.indexOf(tag, j);
    if (k >= 0)
      close(k, k + markLength);
    break;
  }
  }
  m_pos = part.end;
}

bool TSqlLexer::next(TSqlPart& part) {
  const qsizetype n = m_text.size();
  if (m_pos >= n)
    return false;
  qsizetype mark = 0;
  const TSqlPartKind kind = opensAt(m_pos, mark);
  if (kind != TSqlPartKind::Code) {
    finish(part, kind, mark);
    return true;
  }
  // The character at m_pos is already known to open nothing, so the scan starts one further on.
  qsizetype j = m_pos + 1;
  // opensAt runs only where mayOpenAt passes, which keeps the walk linear.
  while (j < n && (!mayOpenAt(m_text[j]) || opensAt(j, mark) == TSqlPartKind::Code))
    ++j;
  // A code part has no marks, so its body is all of it, and it is always closed.
  part.kind = TSqlPartKind::Code;
  part.begin = part.bodyBegin = m_pos;
  part.end = part.bodyEnd = j;
  part.closed = true;
  m_pos = j;
  return true;
}

bool EscapeInsidePart(QStringView text, const TSqlPart& part, QString& value) {
  switch (part.kind) {
  case TSqlPartKind::Literal:
    // value is changed in place. In '...' only "'" ends the body, so doubling it is enough.
    value.replace(u'\'', QStringLiteral("''"));
    return true;
  case TSqlPartKind::EscapeLiteral: {
    const QChar q = text[part.bodyBegin - 1];
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(q, QString(2, q));
    return true;
  }
  case TSqlPartKind::QuotedName: {
    const QChar q = closingOf(text[part.begin]);
    // Example: in [..] the value a]b becomes a]]b.
    value.replace(q, QString(2, q));
    return true;
  }
  case TSqlPartKind::DollarLiteral:
    // On false the value is left as it was.
    return !value.contains(u'$');
  case TSqlPartKind::Code:
  case TSqlPartKind::LineComment:
  case TSqlPartKind::BlockComment:
    return false;
  }
  return false;
}
