#include "core/SqlScript.h"

#include "core/SqlLexer.h"

#include <utility>

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Whether the terminator found at i stands as a whole word.
bool wholeWordAt(QStringView text, qsizetype i, QStringView term) {
  if (isWordChar(term.front()) && i > 0 && isWordChar(text[i - 1]))
    return false;
  const qsizetype after = i + term.size();
  if (isWordChar(term.back()) && after < text.size() && isWordChar(text[after]))
    return false;
  return true;
}

// text without the characters at or below blank at both ends.
QStringView trimCtl(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32)
    ++b;
  while (e > b && s[e - 1].unicode() <= 32)
    --e;
  return s.mid(b, e - b);
}

bool isBlank(QStringView s) { return s.trimmed().isEmpty(); }

} // namespace

qsizetype LineEnd(QStringView text, qsizetype from) {
  qsizetype i = from;
  while (i < text.size() && text[i] != u'\n' && text[i] != u'\r')
    ++i;
  return i;
}

qsizetype NextLineStart(QStringView text, qsizetype lineEnd) {
  if (lineEnd >= text.size())
    return text.size();
  if (text[lineEnd] == u'\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == u'\n')
    return lineEnd + 2;
  return lineEnd + 1;
}

qsizetype FindTerminator(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive) {
  if (terminator.isEmpty())
    return -1;
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  TSqlLexer lexer(text, from);
  TSqlPart part;
  while (lexer.next(part)) {
    if (!part.isCode())
      continue;
    const QStringView code = text.left(part.end); // a terminator never reaches past its code
    for (qsizetype k = code.indexOf(terminator, part.begin, cs); k >= 0; k = code.indexOf(terminator, k + 1, cs))
      if (wholeWordAt(text, k, terminator))
        return k;
  }
  return -1;
}

qsizetype FindTerminatorLine(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive) {
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  TSqlLexer lexer(text, from);
  TSqlPart part; // the part that holds the current line's start, once the lexer reached it
  part.begin = part.end = from;
  bool more = true;
  for (qsizetype p = from; p < text.size();) {
    while (more && part.end <= p)
      more = lexer.next(part);
    const bool inside = !part.isCode() && part.begin < p && p < part.end;
    const qsizetype e = LineEnd(text, p);
    if (!inside) {
      const QStringView line = trimCtl(text.mid(p, e - p));
      if (line.size() == terminator.size() && line.compare(terminator, cs) == 0)
        return p;
    }
    p = NextLineStart(text, e);
  }
  return -1;
}

QString JoinLines(QStringView text, qsizetype from, qsizetype to) {
  QString out;
  out.reserve(to - from + 2);
  for (qsizetype p = from; p < to;) {
    const qsizetype e = LineEnd(text, p);
    out += text.mid(p, e - p);
    out += QLatin1String("\r\n");
    p = NextLineStart(text, e);
  }
  return out;
}

// ---- TStatementSplitter -------------------------------------------------------------------------

TStatementSplitter::TStatementSplitter(QString script, const QString& terminator, bool onNewLine, bool caseSensitive)
    : m_script(std::move(script)), m_terminator(terminator), m_onNewLine(onNewLine), m_caseSensitive(caseSensitive) {}

bool TStatementSplitter::next(QString& statement) {
  const QStringView text(m_script);
  const qsizetype n = text.size();
  while (m_pos < n) {
    if (m_onNewLine) {
      const qsizetype at = FindTerminatorLine(text, m_pos, m_terminator, m_caseSensitive);
      const qsizetype end = at < 0 ? n : at;
      // The statement's text as the script holds it: a line break inside a literal is part of
      // the value and reaches the server unchanged.
      statement = text.mid(m_pos, end - m_pos).toString();
      // The terminator line itself is dropped; the search goes on after it.
      m_pos = at < 0 ? n : NextLineStart(text, LineEnd(text, at));
    } else {
      const qsizetype at = FindTerminator(text, m_pos, m_terminator, m_caseSensitive);
      if (at < 0) {
        // The rest as it stands: the whole script when no terminator was ever found.
        statement = m_first ? m_script : trimCtl(text.mid(m_pos)).toString();
        m_pos = n;
      } else {
        statement = trimCtl(text.mid(m_pos, at - m_pos)).toString();
        m_pos = at + m_terminator.size();
        while (m_pos < n && text[m_pos].unicode() <= 32)
          ++m_pos;
      }
    }
    m_first = false;
    if (!isBlank(statement))
      return true;
  }
  statement.clear();
  return false;
}

// ---- Comments -----------------------------------------------------------------------------------

QString RemoveSqlComments(QStringView text, bool blockComments, bool lineComments) {
  QString out;
  out.reserve(text.size());
  TSqlLexer lexer(text);
  TSqlPart part;
  while (lexer.next(part)) {
    if ((blockComments && part.kind == TSqlPartKind::BlockComment) ||
        (lineComments && part.kind == TSqlPartKind::LineComment))
      continue;
    out += text.mid(part.begin, part.end - part.begin);
  }
  return out;
}

QString CutLinesAtMarker(QStringView text, QStringView marker) {
  if (marker.isEmpty())
    return JoinLines(text, 0, text.size());
  QString out;
  out.reserve(text.size());
  qsizetype pos = 0;
  while (pos < text.size()) {
    TSqlLexer lexer(text, pos);
    TSqlPart part;
    qsizetype cut = -1;
    while (cut < 0 && lexer.next(part)) {
      if (part.isCode() || part.kind == TSqlPartKind::LineComment) {
        const qsizetype k = text.left(part.end).indexOf(marker, part.begin);
        if (k >= 0) {
          out += text.mid(part.begin, k - part.begin);
          cut = k;
          break;
        }
      }
      out += text.mid(part.begin, part.end - part.begin);
    }
    if (cut < 0)
      break;
    // The rest of the line goes; the next line is read afresh.
    const qsizetype e = LineEnd(text, cut);
    if (e >= text.size())
      break;
    out += text.mid(e, NextLineStart(text, e) - e);
    pos = NextLineStart(text, e);
  }
  return JoinLines(out, 0, out.size());
}
