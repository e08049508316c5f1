/*
 * Turns SQL text into highlighted HTML. SqlToHtmlBlock wraps SqlToHtmlSpans, which splits the
 * UTF-8 bytes with TokenizeSql and styles each token with the CSS that TokenStyleCss builds for
 * its kind. TokenizeSql sorts comments, literals, quoted names, numbers and words by the server
 * that the rules' Reading names, and carries an unclosed block comment across calls in its state
 * argument. The program's scheme comes from a process-wide source function that callers register,
 * with the built-in scheme used when none is set.
 */
#include "core/SqlHtml.h"

#include <QStringList>

namespace {

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 letter stays inside a name.
bool isWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '%'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isEol(unsigned char c) { return c == '\r' || c == '\n'; }

// A function-local static, built on first use.
TSqlHtmlSchemeSource& schemeSource() {
  static TSqlHtmlSchemeSource source;
  return source;
}

} // namespace

const QStringList& SQLReservedWords() {
  static const QStringList words = QStringLiteral(
      "ABORT ACCEPT ACCESS ADD ALL ALTER AND ANY ARRAY ARRAYLEN AS ASC ASSERT ASSIGN AT AUTHORIZATION "
      "AVG BASE_TABLE BEGIN BETWEEN BINARY_INTEGER BODY BOOLEAN BY CASE CHAR CHAR_BASE CHECK CLOSE "
      "CLUSTER CLUSTERS COLAUTH COLUMNS COMMIT COMPRESS CONNECT CONSTANT COUNT CRASH CREATE CURRENT "
      "CURRVAL CURSOR DATA_BASE DATABASE DATE DBA DEBUGOFF DEBUGON DECIMAL DECLARE DEFAULT DEFINITION "
      "DELAY DELETE DELTA DESC DIGITS DISPOSE DISTINCT DO DROP ELSE ELSIF END ENTRY EXCEPTION "
      "EXCEPTION_INIT EXISTS EXIT FALSE FETCH FLOAT FOR FORM FROM FUNCTION GENERIC GOTO GRANT GROUP "
      "HAVING IDENTIFIED IF IN INDEX INDEXES INDICATOR INSERT INTEGER INTERSECT INTO IS LEVEL LIKE "
      "LIMITED LOOP MAX MIN MINUS MLSLABEL MOD NATURAL NEW NEXTVAL NOCOMPRESS NOT NULL NUMBER "
      "NUMBER_BASE OF ON OPEN OPTION OR ORDER OTHERS OUT PACKAGE PARTITION PCTFREE POSITIVE PRAGMA "
      "PRIOR PRIVATE PROCEDURE PUBLIC RAISE RANGE REAL RECORD RELEASE REM RENAME RESOURCE RETURN "
      "REVERSE REVOKE ROLLBACK ROWID ROWLABEL ROWNUM ROWTYPE RUN SAVEPOINT SCHEMA SELECT SEPARATE SET "
      "SIZE SMALLINT SPACE SQL SQLCODE SQLERRM START STATEMENT STDDEV SUBTYPE SUM TABAUTH TABLE TABLES "
      "TASK TERMINATE THEN TO TRUE TYPE UNION UNIQUE UPDATE USE VALUES VARCHAR VARCHAR2 VARIANCE VIEW "
      "VIEWS WHEN WHERE WHILE WITH WORK XOR").split(u' ');
  return words;
}

// Built once. ScalarFunctions is checked before ReservedWords in TokenizeSql, so STR is always
// tokenized as tscalerfunc.
const TSqlLexRules& TSqlLexRules::BuiltIn() {
  static const TSqlLexRules rules = [] {
    TSqlLexRules r;
    for (const QString& w : SQLReservedWords())
      r.ReservedWords.insert(w);
    r.ScalarFunctions.insert(QStringLiteral("STR"));
    return r;
  }();
  return rules;
}

namespace {

// The few characters after "/*" at i as text, for SqlCommentOpening.
TSqlCommentOpening commentOpeningAt(const char* p, int n, int i, const TSqlLexOptions& o) {
  QChar after[8];
  int k = 0;
  for (; k < 8 && i + 2 + k < n; ++k)
    after[k] = QChar::fromLatin1(p[i + 2 + k]);
  return SqlCommentOpening(QStringView(after, k), o);
}

// Whether the byte before i continues a name, so that a "$" or an "E" at i opens nothing.
bool afterNameByte(const char* p, int i) {
  if (i == 0)
    return false;
  const unsigned char b = uchar(p[i - 1]);
  // In "a$b" the "$" continues the name and opens no dollar quote; likewise the "E" in "typeE'x'"
  // opens no E string.
  return isWordStart(b) || isDigit(b) || b == '$';
}

// A server not known: whether the "[" at i follows a name, ")", "]" or '"', as a subscript does.
bool subscriptAt(const char* p, int i) {
  // In "arr[1]" the "[" is a subscript, while the "[" in " [col]", which follows a space, opens a
  // quoted name.
  return afterNameByte(p, i) || (i > 0 && (p[i - 1] == ')' || p[i - 1] == ']' || p[i - 1] == '"'));
}

} // namespace

QList<TSqlToken> TokenizeSql(const TSqlLexRules& rules, const QByteArray& text, int& state) {
  using TServer = TSqlLexOptions::TServer;
  QList<TSqlToken> out;
  const int n = int(text.size());
  const char* p = text.constData();
  const QByteArray marker = rules.ParamMarker.toUtf8();
  const TSqlLexOptions& o = rules.Reading;
  const bool mysql = o.server == TServer::MySQL || o.server == TServer::MariaDB;
  // A server that is not known reads PostgreSQL's E strings and dollar quotes as well.
  const bool pgTokens = o.server == TServer::PostgreSQL || o.server == TServer::Any;
  // Drops empty runs and joins a whitespace run to a whitespace token just before it.
  auto push = [&out](int len, TTokenKind kind) {
    if (len <= 0)
      return;
    if (!out.isEmpty() && out.last().Kind == kind && kind == twhitespace)
      out.last().Length += len;
    else
      out.append(TSqlToken{len, kind});
  };
  // The rest of a block comment from j, state holding its depth: up to its closing "*/".
  auto inComment = [&](int j) {
    const int deepest = (state & SqlCommentStateSkipped)
                            ? SqlCommentNesting(TSqlCommentOpening::SkippedVersion, o)
                            : SqlCommentNesting(TSqlCommentOpening::Comment, o);
    int depth = state & 0xFF;
    while (j < n) {
      if (p[j] == '/' && j + 1 < n && p[j + 1] == '*' && depth < deepest) {
        // Capped at 0xFF so the depth never spills into the SqlCommentStateSkipped bit.
        depth = qMin(depth + 1, 0xFF);
        j += 2;
      } else if (p[j] == '*' && j + 1 < n && p[j + 1] == '/') {
        j += 2;
        if (--depth == 0)
          break;
      } else {
        ++j;
      }
    }
    // Keeps the skipped flag and the open depth for the next piece, or clears both once the
    // comment is closed.
    state = depth == 0 ? 0 : (state & SqlCommentStateSkipped) | depth;
    return j;
  };
  // A quoted run from i (its opening mark open bytes long) to the closing quote q, a doubled q
  // standing for one and, with escapes, a backslash escaping the next byte; it ends with its line.
  auto quoted = [&](int i, int open, unsigned char q, bool escapes) {
    int j = i + open;
    while (j < n && !isEol(uchar(p[j]))) {
      const unsigned char b = uchar(p[j]);
      if (escapes && b == '\\') {
        // A backslash takes the next byte with it unless that byte ends the line; in 'a\'b' the
        // escaped quote does not close the literal.
        j += j + 1 < n && !isEol(uchar(p[j + 1])) ? 2 : 1;
        continue;
      }
      if (b == q) {
        // A doubled quote stays inside the run, so 'it''s' is one literal.
        if (j + 1 < n && uchar(p[j + 1]) == q) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    // An unclosed quote ends with its line, so the next line is read afresh.
    return j;
  };
  int i = 0;
  while (i < n) {
    const unsigned char c = uchar(p[i]);
    int j = i;
    // A nonzero state means the text begins inside a block comment left open by the previous
    // piece.
    if (state != 0) {
      // Inside a block comment: up to and including its closing "*/".
      j = inComment(i);
      push(j - i, tcomment);
    } else if (isBlank(c)) {
      while (j < n && isBlank(uchar(p[j])))
        ++j;
      push(j - i, twhitespace);
    } else if ((c == '-' && i + 1 < n && p[i + 1] == '-' &&
                (!mysql || i + 2 >= n || uchar(p[i + 2]) <= 32 || uchar(p[i + 2]) == 127)) ||
               (c == '#' && mysql)) {
      while (j < n && !isEol(uchar(p[j])))
        ++j;
      push(j - i, tcomment);
    } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
      const TSqlCommentOpening opening = commentOpeningAt(p, n, i, o);
      if (opening == TSqlCommentOpening::Code) {
        // The mark and its version: the code inside is read as any other.
        j = i + (p[i + 2] == '!' ? 3 : 4);
        for (int d = 0; d < 6 && j < n && isDigit(uchar(p[j])); ++d)
          ++j;
        push(j - i, tdirective);
      } else {
        state = 1 | (opening == TSqlCommentOpening::SkippedVersion ? SqlCommentStateSkipped : 0);
        j = inComment(i + 2);
        push(j - i, tcomment);
      }
    } else if (mysql && c == '*' && i + 1 < n && p[i + 1] == '/') {
      j = i + 2; // the end of /*! ... */ code
      push(j - i, tdirective);
    } else if (c == '\'') {
      j = quoted(i, 1, c, o.backslashEscapes);
      push(j - i, tstring);
    } else if (c == '"') {
      // Double quotes take backslash escapes only where the options read them as literals; the
      // token is a tstring either way.
      j = quoted(i, 1, c, o.backslashEscapes && o.doubleQuotedLiterals);
      push(j - i, tstring);
    } else if (pgTokens && (c == 'E' || c == 'e') && i + 1 < n && p[i + 1] == '\'' && !afterNameByte(p, i)) {
      // An E'...' literal always takes backslash escapes, whatever the options say.
      j = quoted(i, 2, '\'', true);
      push(j - i, tstring);
    } else if (pgTokens && c == '$' && !afterNameByte(p, i)) {
      // A dollar quote $tag$...$tag$ (its body up to the end of the line), or a "$" of code.
      int k = i + 1;
      // The tag is "$", optionally a name, then "$": "$body$" or "$$". In "$1" no tag follows, so
      // the "$" becomes a single tnone token.
      if (k < n && (isWordStart(uchar(p[k])))) {
        ++k;
        while (k < n && (isWordStart(uchar(p[k])) || isDigit(uchar(p[k]))))
          ++k;
      }
      if (k < n && p[k] == '$') {
        const QByteArrayView tag(p + i, k - i + 1);
        const int e = int(QByteArrayView(p, n).indexOf(tag, k + 1));
        const int eol = [&] {
          int x = k + 1;
          while (x < n && !isEol(uchar(p[x])))
            ++x;
          return x;
        }();
        // The token reaches the closing tag only when it lies on the same line, so "$q$ select 1
        // $q$" is one 16-byte token; otherwise it stops at the end of the line.
        j = e >= 0 && e < eol ? e + int(tag.size()) : eol;
        push(j - i, tstring);
      } else {
        j = i + 1;
        push(j - i, tnone);
      }
    } else if ((c == '`' && o.server != TServer::PostgreSQL) ||
               (c == '[' && (o.server == TServer::SQLite || (o.server == TServer::Any && !subscriptAt(p, i))))) {
      // A quoted name.
      j = quoted(i, 1, c == '[' ? ']' : c, false);
      push(j - i, tident);
    } else if (!marker.isEmpty() && text.mid(i, marker.size()) == marker) {
      j = i + int(marker.size());
      while (j < n && p[j] != ' ' && p[j] != '\t' && !isEol(uchar(p[j])))
        ++j;
      push(j - i, tparam);
    } else if (isDigit(c)) {
      bool isFloat = false;
      while (j < n && isDigit(uchar(p[j])))
        ++j;
      // "1.5" is a float, while "1." stays an integer followed by a "." symbol.
      if (j + 1 < n && p[j] == '.' && isDigit(uchar(p[j + 1]))) {
        isFloat = true;
        ++j;
        while (j < n && isDigit(uchar(p[j])))
          ++j;
      }
      if (j < n && (p[j] == 'e' || p[j] == 'E')) {
        int k = j + 1;
        if (k < n && (p[k] == '+' || p[k] == '-'))
          ++k;
        // The exponent counts only with a digit after it: "1e+5" is one float, but in "2e" the "e"
        // starts a word.
        if (k < n && isDigit(uchar(p[k]))) {
          isFloat = true;
          j = k;
          while (j < n && isDigit(uchar(p[j])))
            ++j;
        }
      }
      push(j - i, isFloat ? tfloat : tinteger);
    } else if (isWordStart(c)) {
      while (j < n && isWordChar(uchar(p[j])))
        ++j;
      // Upper-cased because both lookup sets hold upper-case words.
      const QString word = QString::fromUtf8(p + i, j - i).toUpper();
      TTokenKind kind = tident;
      if (rules.ScalarFunctions.contains(word))
        kind = tscalerfunc;
      else if (rules.ReservedWords.contains(word))
        kind = tresword;
      push(j - i, kind);
    } else {
      // A delimiter or any other symbol; a multi-byte character stays whole.
      j = i + 1;
      // UTF-8 continuation bytes (10xxxxxx) join their lead byte.
      while (j < n && (uchar(p[j]) & 0xC0) == 0x80)
        ++j;
      push(j - i, tnone);
    }
    i = j;
  }
  return out;
}

// tpunctuation gets no set call, so it keeps the empty style and is written without a span.
TSqlHtmlScheme TSqlHtmlScheme::BuiltIn() {
  TSqlHtmlScheme s;
  s.Rules = TSqlLexRules::BuiltIn();
  auto set = [&s](TTokenKind k, const char* color, bool bold = false, bool italic = false) {
    s.Styles[k].Color = QString::fromLatin1(color);
    s.Styles[k].Bold = bold;
    s.Styles[k].Italic = italic;
  };
  // The scheme's defaults (the editor's DefaultSQLStyles for the token kinds).
  set(tnone, "#000000");
  set(tstring, "#000080");
  set(tcomment, "#008000", false, true);
  set(tident, "#000000");
  set(tinteger, "#000000");
  set(tfloat, "#000000");
  set(tresword, "#0000ff", true);
  set(twhitespace, "#000000");
  set(tdirective, "#008000");
  set(tparam, "#800080", true);
  set(tscalerfunc, "#008080");
  return s;
}

QString TokenStyleCss(const TTokenStyle& style) {
  QStringList parts;
  // Black text on no background is what a page shows anyway.
  if (!style.Color.isEmpty() && style.Color.compare(QLatin1String("#000000"), Qt::CaseInsensitive) != 0)
    parts << QStringLiteral("color:") + style.Color;
  if (!style.Background.isEmpty())
    parts << QStringLiteral("background-color:") + style.Background;
  if (style.Bold)
    parts << QStringLiteral("font-weight:bold");
  if (style.Italic)
    parts << QStringLiteral("font-style:italic");
  if (style.Underline)
    parts << QStringLiteral("text-decoration:underline");
  return parts.join(u';');
}

QString SqlToHtmlSpans(const QString& sql, const TSqlHtmlScheme& scheme) {
  const QByteArray text = sql.toUtf8();
  // Each kind's CSS is built once per call, not once per token.
  std::array<QString, TokenKindCount> css;
  for (int k = 0; k < TokenKindCount; ++k)
    css[size_t(k)] = TokenStyleCss(scheme.Styles[size_t(k)]);
  // The whole text is tokenized as a single piece, starting outside any comment.
  int state = 0;
  QString out;
  out.reserve(int(text.size()) * 2);
  int at = 0;
  for (const TSqlToken& t : TokenizeSql(scheme.Rules, text, state)) {
    // The byte offset "at" walks the token lengths; decoding each slice depends on the tokenizer
    // never splitting a multi-byte character.
    const QString piece = QString::fromUtf8(text.constData() + at, t.Length).toHtmlEscaped();
    at += t.Length;
    const QString& style = css[size_t(t.Kind)];
    // Whitespace stays bare even when its kind has a style.
    if (t.Kind == twhitespace || style.isEmpty())
      out += piece;
    else
      out += QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + piece + QStringLiteral("</span>");
  }
  return out;
}

QString SqlToHtmlBlock(const QString& sql, const TSqlHtmlScheme& scheme) {
  QStringList font;
  if (!scheme.FontFamily.isEmpty())
    font << QStringLiteral("font-family:'") + QString(scheme.FontFamily).remove(u'\'').remove(u'"').remove(u'<') +
                QStringLiteral("',monospace");
  if (scheme.FontPointSize > 0)
    font << QStringLiteral("font-size:%1pt").arg(scheme.FontPointSize);
  const QString open = font.isEmpty() ? QStringLiteral("<PRE>")
                                      : QStringLiteral("<PRE style=\"") + font.join(u';') + QStringLiteral("\">");
  return open + SqlToHtmlSpans(sql, scheme) + QStringLiteral("</PRE>");
}

// Replaces any earlier source; an empty function counts as no source.
void SetSqlHtmlSchemeSource(TSqlHtmlSchemeSource source) { schemeSource() = std::move(source); }

TSqlHtmlScheme CurrentSqlHtmlScheme() {
  // An empty std::function tests false, so the built-in scheme is used.
  if (const TSqlHtmlSchemeSource& source = schemeSource())
    return source();
  return TSqlHtmlScheme::BuiltIn();
}
