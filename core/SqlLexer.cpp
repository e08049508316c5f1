#include "core/SqlLexer.h"

#include "core/SqlText.h"

namespace {

bool isTagStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isTagChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// What MySQL and MariaDB take for the end of a "--" mark: a blank or a control character.
bool isBlankOrControl(QChar c) { return c.unicode() <= 32 || c.unicode() == 127; }

// Whether the text after a "/*" makes it code that MySQL or MariaDB runs: "/*!" and "/*M!".
bool isExecutableComment(QStringView after) {
  return after.startsWith(u'!') || after.startsWith(QStringLiteral("M!"));
}

// The character that closes a quoted name opened by open.
QChar closingOf(QChar open) { return open == u'[' ? QChar(u']') : open; }

} // namespace

bool IsSqlNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

TSqlLexOptions SqlLexOptionsFor(const TSqlDialect& dialect) {
  TSqlLexOptions options;
  options.backslashEscapes = dialect.literals == TSqlDialect::TLiterals::Backslash;
  options.doubleQuotedLiterals = options.backslashEscapes && dialect.quoteChar.trimmed() != QStringLiteral("\"");
  options.nestedComments = dialect.server != TSqlDialect::TServer::SQLite && dialect.server != TSqlDialect::TServer::MySQL;
  options.mysqlComments = dialect.server == TSqlDialect::TServer::MySQL;
  return options;
}

TSqlPartKind TSqlLexer::opensAt(qsizetype i, qsizetype& markLength) const {
  const qsizetype n = m_text.size();
  const QChar c = m_text[i];
  const QChar next = i + 1 < n ? m_text[i + 1] : QChar();
  markLength = 1;
  switch (c.unicode()) {
  case u'\'':
    return m_options.backslashEscapes ? TSqlPartKind::EscapeLiteral : TSqlPartKind::Literal;
  case u'"':
    return m_options.backslashEscapes && m_options.doubleQuotedLiterals ? TSqlPartKind::EscapeLiteral
                                                                         : TSqlPartKind::QuotedName;
  case u'`':
    return TSqlPartKind::QuotedName;
  case u'[': {
    if (i > 0) {
      const QChar prev = m_text[i - 1];
      if (IsSqlNameChar(prev) || prev == u')' || prev == u']' || prev == u'"')
        return TSqlPartKind::Code; // a subscript
    }
    return TSqlPartKind::QuotedName;
  }
  case u'-':
    if (next == u'-' && (!m_options.mysqlComments || i + 2 >= n || isBlankOrControl(m_text[i + 2]))) {
      markLength = 2;
      return TSqlPartKind::LineComment;
    }
    return TSqlPartKind::Code;
  case u'#':
    return m_options.mysqlComments ? TSqlPartKind::LineComment : TSqlPartKind::Code;
  case u'/':
    if (next == u'*') {
      if (m_options.mysqlComments && isExecutableComment(m_text.mid(i + 2)))
        return TSqlPartKind::Code;
      markLength = 2;
      return TSqlPartKind::BlockComment;
    }
    return TSqlPartKind::Code;
  case u'E':
  case u'e':
    if (next == u'\'' && (i == 0 || !IsSqlNameChar(m_text[i - 1]))) {
      markLength = 2;
      return TSqlPartKind::EscapeLiteral;
    }
    return TSqlPartKind::Code;
  case u'$': {
    if (i > 0 && IsSqlNameChar(m_text[i - 1]))
      return TSqlPartKind::Code;
    qsizetype j = i + 1;
    if (j < n && isTagStart(m_text[j])) {
      ++j;
      while (j < n && isTagChar(m_text[j]))
        ++j;
    }
    if (j < n && m_text[j] == u'$') {
      markLength = j - i + 1;
      return TSqlPartKind::DollarLiteral;
    }
    return TSqlPartKind::Code;
  }
  default:
    return TSqlPartKind::Code;
  }
}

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
    int depth = 1;
    while (j < n) {
      const QChar c = m_text[j];
      if (c == u'/' && j + 1 < n && m_text[j + 1] == u'*' && m_options.nestedComments) {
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
    const QChar q = m_text[part.bodyBegin - 1]; // E'...' and '...' end at "'", "..." at '"'
    while (j < n) {
      const QChar c = m_text[j];
      if (c == u'\\') {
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
  qsizetype j = m_pos + 1;
  while (j < n && opensAt(j, mark) == TSqlPartKind::Code)
    ++j;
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
    value.replace(q, QString(2, q));
    return true;
  }
  case TSqlPartKind::DollarLiteral:
    return !value.contains(u'$');
  case TSqlPartKind::Code:
  case TSqlPartKind::LineComment:
  case TSqlPartKind::BlockComment:
    return false;
  }
  return false;
}
