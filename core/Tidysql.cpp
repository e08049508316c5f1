#include "core/Tidysql.h"

#include "core/SqlLexer.h"
#include "core/TRegEx.h"

namespace {

// Matches per keyword and per text; further occurrences stay as they are.
constexpr int MaxMatchesPerWord = 1000;

QStringList* upperWords = nullptr;
QStringList* breakWords = nullptr;
QStringList* tabBreakWords = nullptr;

const QStringList& listOrEmpty(const QStringList* list) {
  static const QStringList empty;
  return list ? *list : empty;
}

// Blank: a character whose code is 32 or less.
bool isBlank(QChar c) { return c.unicode() <= 32; }

// A character that \b counts as part of a word.
bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

int firstNonBlank(const QString& text) {
  for (int i = 0; i < text.size(); ++i)
    if (!isBlank(text.at(i)))
      return i;
  return -1;
}

QString wordPattern(const QString& word) { return QStringLiteral("\\b") + word + QStringLiteral("\\b"); }

// Steps 2 to 4 for one line (or the text that stands for it).
QString formatLine(QString text, const QString& lineBreak, TRegEx& regex) {
  const int lastNonBlank = [&] {
    for (int i = int(text.size()) - 1; i >= 0; --i)
      if (!isBlank(text.at(i)))
        return i;
    return -1;
  }();
  if (lastNonBlank < 0)
    return text; // only blanks: unchanged

  // Commas with more text after them on the line end it; what followed them stays.
  const QString commaBreak = QStringLiteral(",") + lineBreak + u'\t';
  QString withBreaks;
  withBreaks.reserve(text.size() + 16);
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) == u',' && i < lastNonBlank)
      withBreaks += commaBreak;
    else
      withBreaks += text.at(i);
  }
  text = withBreaks;

  // Upper case, word by word in list order.
  TRegExResult r;
  for (const QString& word : TidySQLUpperWords()) {
    const QString pattern = wordPattern(word);
    int from = 0;
    for (int n = 0; n < MaxMatchesPerWord && regex.match(text, pattern, r, from) == 1; ++n) {
      text.replace(r.start, r.end - r.start, r.text.toUpper());
      from = r.end;
    }
  }

  // Line breaks before the clause words, then break and tab before AND and OR. The first word of
  // the text is never broken: the search starts past it.
  auto breakBefore = [&](const QStringList& words, const QString& breakText) {
    for (const QString& word : words) {
      const int f = firstNonBlank(text);
      if (f < 0)
        return;
      const QString pattern = wordPattern(word);
      int from = f + int(word.size());
      for (int n = 0; n < MaxMatchesPerWord && regex.match(text, pattern, r, from) == 1; ++n) {
        // The search sees its start as the start of a text: a match there that continues a word
        // ("or" of "door") is no whole word and is left alone.
        if (r.start == from && from > 0 && isWordChar(text.at(from - 1))) {
          from = r.end;
          continue;
        }
        text.insert(r.start, breakText);
        from = r.end + int(breakText.size());
      }
    }
  };
  breakBefore(TidySQLBreakWords(), lineBreak);
  breakBefore(TidySQLTabBreakWords(), lineBreak + u'\t');
  return text;
}

// Inside the outermost parentheses after the first CREATE TABLE every comma ends a line (the
// blanks after it dropped) and the closing parenthesis gets a line of its own.
QString createTableLayout(const QString& text, const QString& lineBreak, TRegEx& regex) {
  TRegExResult r;
  if (regex.match(text, QStringLiteral("\\bcreate table\\b"), r, 0) != 1)
    return text;
  const int createEnd = r.end;
  enum { Copy, Comma, Skip } state = Copy;
  int depth = 0;
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth == 1) {
        if (i > 0 && text.at(i - 1) != u'\n')
          out += lineBreak;
        state = Copy;
      }
      --depth;
    } else if (c == u',' && depth == 1) {
      state = Comma;
    }
    if (i < createEnd || depth == 0)
      state = Copy;
    switch (state) {
    case Copy:
      out += c;
      break;
    case Comma:
      out += u',';
      out += lineBreak;
      out += u'\t';
      state = Skip;
      break;
    case Skip:
      if (!isBlank(c)) {
        out += c;
        state = Copy;
      }
      break;
    }
  }
  return out;
}

// A character that the text does not hold, to stand for each piece that must not change.
QChar unusedPrivateChar(const QString& text) {
  for (char16_t u = 0xE000; u <= 0xF8FF; ++u)
    if (!text.contains(QChar(u)))
      return QChar(u);
  return QChar();
}

} // namespace

void InitTidySQLKeywords() {
  upperWords = new QStringList(QStringLiteral(
      "ABORT,ADD,ALL,ALTER,AND,AS,ASC,AT,AVG,BEGIN,BETWEEN,BODY,CASE,CLOSE,COLUMNS,COMMIT,COUNT,CREATE,CURRENT,"
      "CURRVAL,CURSOR,DATA_BASE,DATABASE,DBA,DECLARE,DEFAULT,DELETE,DESC,DISTINCT,DO,DROP,ELSE,ELSIF,END,EXISTS,"
      "EXIT,FALSE,FETCH,FOR,FROM,GRANT,GROUP BY,HAVING,IDENTIFIED,IF,IN,INDEX,INSERT,INTO,IS,LIKE,LOOP,MAX,MIN,"
      "MINUS,MOD,NATURAL,NEW,NEXTVAL,NOT,NULL,OF,ON,OPEN,OPTION,OR,ORDER BY,OUT,PACKAGE,PARTITION,PCTFREE,"
      "PRIVATE,PROCEDURE,PUBLIC,RAISE,RANGE,REAL,RENAME,RETURN,REVOKE,ROLLBACK,RUN,SAVEPOINT,SELECT,SET,START,"
      "SUM,TABLE,THEN,TO,TRUE,TYPE,UNION,UNIQUE,UPDATE,USE,VALUES,VIEW,WHEN,WHERE,WHILE,WITH,WORK,XOR")
                                   .split(u','));
  // ELSEIF here, ELSIF above: both spellings are met.
  breakWords = new QStringList(QStringLiteral("ADD,ALTER,AS,BEGIN,COMMIT,CREATE,DECLARE,DELETE,DROP,ELSE,ELSEIF,END,"
                                              "EXIT,FETCH,FOR,FROM,GRANT,GROUP BY,HAVING,IF,INSERT,ORDER BY,SELECT,"
                                              "UNION,UPDATE,USE,VALUES,WHERE")
                                   .split(u','));
  tabBreakWords = new QStringList{QStringLiteral("AND"), QStringLiteral("OR")};
}

void EnsureTidySQLKeywords() {
  if (!upperWords)
    InitTidySQLKeywords();
}

const QStringList& TidySQLUpperWords() { return listOrEmpty(upperWords); }
const QStringList& TidySQLBreakWords() { return listOrEmpty(breakWords); }
const QStringList& TidySQLTabBreakWords() { return listOrEmpty(tabBreakWords); }

QList<TSqlPiece> SplitSqlPieces(const QString& text) {
  QList<TSqlPiece> pieces;
  TSqlLexer lexer(text);
  TSqlPart part;
  while (lexer.next(part)) {
    TSqlPieceKind kind = TSqlPieceKind::Literal;
    if (part.isCode())
      kind = TSqlPieceKind::Text;
    else if (part.isComment())
      kind = TSqlPieceKind::Comment;
    else if (part.kind == TSqlPartKind::QuotedName)
      kind = TSqlPieceKind::QuotedName;
    pieces.append({kind, int(part.begin), int(part.end - part.begin)});
  }
  return pieces;
}

QString TidySQL(const QString& text, const QString& lineBreak) {
  EnsureTidySQLKeywords();

  // Each literal, quoted name and comment is replaced by one character that no step touches (a
  // non-blank, non-word character) and put back at the end.
  const QChar mark = unusedPrivateChar(text);
  if (mark.isNull())
    return text;
  QString masked;
  masked.reserve(text.size());
  QStringList kept;
  for (const TSqlPiece& p : SplitSqlPieces(text)) {
    if (p.Kind == TSqlPieceKind::Text) {
      masked += QStringView(text).mid(p.Start, p.Length);
    } else {
      masked += mark;
      kept.append(text.mid(p.Start, p.Length));
    }
  }

  TRegEx regex;
  QString joined;
  joined.reserve(masked.size() + masked.size() / 4);
  const int n = int(masked.size());
  for (int start = 0; start < n;) {
    int end = start;
    while (end < n && masked.at(end) != u'\r' && masked.at(end) != u'\n')
      ++end;
    joined += formatLine(masked.mid(start, end - start), lineBreak, regex);
    joined += lineBreak;
    if (end < n && masked.at(end) == u'\r' && end + 1 < n && masked.at(end + 1) == u'\n')
      ++end;
    start = end + 1;
  }
  const QString laidOut = createTableLayout(joined, lineBreak, regex);

  if (kept.isEmpty())
    return laidOut;
  QString result;
  result.reserve(text.size() + laidOut.size());
  int next = 0;
  for (const QChar c : laidOut) {
    if (c == mark && next < kept.size())
      result += kept.at(next++);
    else
      result += c;
  }
  return result;
}
