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

bool isBlankChar(QChar c) { return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control; }

// Where the first terminator stands in code at or after from (a place in code, at or after the
// places the walk was asked for); -1 when there is none.
qsizetype findTerminator(TSqlPartWalk& walk, QStringView text, qsizetype from, QStringView terminator,
                         Qt::CaseSensitivity cs) {
  if (terminator.isEmpty())
    return -1;
  for (qsizetype p = from; p < text.size();) {
    const TSqlPart& part = walk.At(p);
    if (part.isCode()) {
      const QStringView code = text.left(part.end); // a terminator never reaches past its code
      for (qsizetype k = code.indexOf(terminator, p, cs); k >= 0; k = code.indexOf(terminator, k + 1, cs))
        if (wholeWordAt(text, k, terminator))
          return k;
    }
    p = part.end;
  }
  return -1;
}

// Where the first terminator line begins at or after from (a line start in code, at or after the
// places the walk was asked for); -1 when there is none.
qsizetype findTerminatorLine(TSqlPartWalk& walk, QStringView text, qsizetype from, QStringView terminator,
                             Qt::CaseSensitivity cs) {
  for (qsizetype p = from; p < text.size();) {
    const TSqlPart& part = walk.At(p);
    const bool inside = !part.isCode() && part.begin < p;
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

Qt::CaseSensitivity caseRule(bool caseSensitive) { return caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive; }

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

bool IsBlankStatement(QStringView statement, TSqlLexOptions options) {
  TSqlLexer lexer(statement, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (part.isComment()) {
      if (!part.closed)
        return false;
      continue;
    }
    if (!part.isCode())
      return false;
    for (QChar c : statement.mid(part.begin, part.end - part.begin))
      if (!isBlankChar(c))
        return false;
  }
  return true;
}

qsizetype FindTerminator(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive) {
  TSqlPartWalk walk(text, from, {});
  return findTerminator(walk, text, from, terminator, caseRule(caseSensitive));
}

qsizetype FindTerminatorLine(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive) {
  TSqlPartWalk walk(text, from, {});
  return findTerminatorLine(walk, text, from, terminator, caseRule(caseSensitive));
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

// ---- TSqlPartWalk -------------------------------------------------------------------------------

TSqlPartWalk::TSqlPartWalk(QStringView text, qsizetype from, TSqlLexOptions options)
    : m_text(text), m_lexer(text, from, options) {
  m_part.begin = m_part.end = from;
  m_end.begin = m_end.bodyBegin = m_end.end = m_end.bodyEnd = text.size();
}

bool TSqlPartWalk::step() {
  if (!m_lexer.next(m_part))
    return false;
  const qsizetype e = m_part.end;
  if (m_part.kind == TSqlPartKind::LineComment && e < m_text.size() && m_text[e] == u'\r' &&
      (e + 1 == m_text.size() || m_text[e + 1] != u'\n'))
    m_commentCRs.push_back(e);
  return true;
}

const TSqlPart& TSqlPartWalk::At(qsizetype p) {
  while (m_part.end <= p)
    if (!step())
      return m_end;
  return m_part;
}

void TSqlPartWalk::WalkTo(qsizetype p) {
  while (m_part.end < p && step()) {
  }
}

// ---- TStatementSplitter -------------------------------------------------------------------------

TStatementSplitter::TStatementSplitter(QString script, const QString& terminator, bool onNewLine, bool caseSensitive,
                                       TSqlLexOptions options)
    : m_script(std::move(script)), m_terminator(terminator), m_onNewLine(onNewLine), m_caseSensitive(caseSensitive),
      m_options(options), m_walk(m_script, 0, options) {}

void TStatementSplitter::readRestWith(TSqlLexOptions options) {
  if (options == m_options)
    return;
  // The rest begins after a terminator (or at the start): a place in code however it is read.
  m_options = options;
  m_walk = TSqlPartWalk(m_script, m_pos, options);
  m_nextCR = 0;
}

bool TStatementSplitter::nextDependsOnModes() {
  using TServer = TSqlLexOptions::TServer;
  const bool pg = m_options.server == TServer::PostgreSQL;
  const bool mysql = m_options.server == TServer::MySQL || m_options.server == TServer::MariaDB;
  if (!pg && !mysql)
    return false;
  const QStringView text(m_script);
  const qsizetype n = text.size();
  if (m_pos >= n)
    return false;
  // Up to where the statement ends as the script is read now: while no literal on the way holds
  // a backslash, every mode reads the way alike, and finds the same end.
  TSqlPartWalk walk(text, m_pos, m_options);
  const Qt::CaseSensitivity cs = caseRule(m_caseSensitive);
  qsizetype end = m_onNewLine ? findTerminatorLine(walk, text, m_pos, m_terminator, cs)
                              : findTerminator(walk, text, m_pos, m_terminator, cs);
  if (end < 0)
    end = n;
  TSqlLexer lexer(text, m_pos, m_options);
  TSqlPart part;
  while (lexer.position() < end && lexer.next(part)) {
    const bool literal = part.kind == TSqlPartKind::Literal || part.kind == TSqlPartKind::EscapeLiteral;
    const QChar open = text[part.begin];
    // PostgreSQL's E'...' escapes in every mode; only MySQL's "..." may be a literal.
    const bool moded = (literal && !(pg && (open == u'E' || open == u'e'))) ||
                       (mysql && part.kind == TSqlPartKind::QuotedName && open == u'"');
    if (moded && text.mid(part.bodyBegin, part.bodyEnd - part.bodyBegin).contains(u'\\'))
      return true;
  }
  return false;
}

QString TStatementSplitter::statementText(qsizetype from, qsizetype to) {
  QString text = QStringView(m_script).mid(from, to - from).toString();
  m_walk.WalkTo(to); // every comment of the statement walked
  const std::vector<qsizetype>& crs = m_walk.CommentEndingCRs();
  while (m_nextCR < crs.size() && crs[m_nextCR] < from)
    ++m_nextCR;
  for (; m_nextCR < crs.size() && crs[m_nextCR] < to; ++m_nextCR)
    text[crs[m_nextCR] - from] = u'\n';
  return text;
}

bool TStatementSplitter::next(QString& statement) {
  const QStringView text(m_script);
  const qsizetype n = text.size();
  const Qt::CaseSensitivity cs = caseRule(m_caseSensitive);
  while (m_pos < n) {
    if (m_onNewLine) {
      const qsizetype at = findTerminatorLine(m_walk, text, m_pos, m_terminator, cs);
      const qsizetype end = at < 0 ? n : at;
      // The statement's text as the script holds it: a line break inside a literal is part of
      // the value and reaches the server unchanged.
      statement = statementText(m_pos, end);
      // The terminator line itself is dropped; the search goes on after it.
      m_pos = at < 0 ? n : NextLineStart(text, LineEnd(text, at));
    } else {
      const qsizetype at = findTerminator(m_walk, text, m_pos, m_terminator, cs);
      if (at < 0) {
        // The rest as it stands: the whole script when no terminator was ever found.
        statement = m_first ? statementText(0, n) : trimCtl(statementText(m_pos, n)).toString();
        m_pos = n;
      } else {
        statement = trimCtl(statementText(m_pos, at)).toString();
        m_pos = at + m_terminator.size();
        while (m_pos < n && text[m_pos].unicode() <= 32)
          ++m_pos;
      }
    }
    m_first = false;
    if (!IsBlankStatement(statement, m_options))
      return true;
  }
  statement.clear();
  return false;
}

namespace {

// Whether the whole word word stands in the code of statement after a whole word first (which may
// be empty: anywhere).
bool wordInCodeAfter(QStringView statement, TSqlLexOptions options, QStringView first, QStringView word) {
  TSqlLexer lexer(statement, 0, options);
  TSqlPart part;
  bool seen = first.isEmpty();
  while (lexer.next(part)) {
    if (!part.isCode())
      continue;
    const QStringView code = statement.mid(part.begin, part.end - part.begin);
    qsizetype from = 0;
    if (!seen) {
      for (qsizetype k = code.indexOf(first, 0, Qt::CaseInsensitive); k >= 0 && !seen;
           k = code.indexOf(first, k + 1, Qt::CaseInsensitive))
        if (wholeWordAt(code, k, first) && (k == 0 || (code[k - 1] != u'$' && code[k - 1] != u'@'))) {
          seen = true;
          from = k + first.size();
        }
      if (!seen)
        continue;
    }
    for (qsizetype k = code.indexOf(word, from, Qt::CaseInsensitive); k >= 0;
         k = code.indexOf(word, k + 1, Qt::CaseInsensitive))
      if (wholeWordAt(code, k, word) && (k == 0 || code[k - 1] != u'$'))
        return true;
  }
  return false;
}

} // namespace

bool MaySetReadingMode(QStringView statement, TSqlLexOptions options) {
  using TServer = TSqlLexOptions::TServer;
  switch (options.server) {
  case TServer::MySQL:
  case TServer::MariaDB:
  case TServer::Any:
    if (wordInCodeAfter(statement, options, u"set", u"sql_mode"))
      return true;
    if (options.server != TServer::Any)
      return false;
    [[fallthrough]];
  case TServer::PostgreSQL:
    return statement.contains(u"standard_conforming_strings", Qt::CaseInsensitive) ||
           wordInCodeAfter(statement, options, {}, u"reset") || wordInCodeAfter(statement, options, {}, u"discard");
  case TServer::SQLite:
    return false;
  }
  return false;
}

// ---- Comments -----------------------------------------------------------------------------------

QString RemoveSqlComments(QStringView text, bool blockComments, bool lineComments, TSqlLexOptions options) {
  QString out;
  out.reserve(text.size());
  TSqlLexer lexer(text, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (blockComments && part.kind == TSqlPartKind::BlockComment) {
      // The server reads a comment as a blank: without one, a/**/b would become ab.
      if (!out.isEmpty() && !isBlankChar(out.back()) && part.end < text.size() && !isBlankChar(text[part.end]))
        out += u' ';
      continue;
    }
    if (lineComments && part.kind == TSqlPartKind::LineComment)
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
