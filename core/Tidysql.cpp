#include "core/Tidysql.h"

#include "core/SqlLexer.h"
#include "core/TRegEx.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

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

// The keyword lists as one table looked up per word: a word of the text (upper case) gives the
// keywords that start with it, each with the word that must follow after one blank ("GROUP BY").
struct TKeyword {
  QString second;      // empty for a keyword of one word
  int length = 0;      // characters of the whole keyword
  bool upper = false;  // put in upper case
  int breakKind = 0;   // 0 none, 1 line break before it, 2 line break and tab before it
  int breakOrder = 0;  // its place in the break lists (the breaks are made in that order)
  int index = 0;       // its own counter of matches
};
QHash<QString, QList<TKeyword>>* keywordTable = nullptr;
int keywordCount = 0;

void addKeyword(const QString& keyword, bool upper, int breakKind, int breakOrder = 0) {
  const QString word = keyword.toUpper();
  const qsizetype blank = word.indexOf(u' ');
  const QString first = blank < 0 ? word : word.left(blank);
  const QString second = blank < 0 ? QString() : word.mid(blank + 1);
  QList<TKeyword>& entries = (*keywordTable)[first];
  for (TKeyword& k : entries)
    if (k.second == second) {
      k.upper = k.upper || upper;
      if (breakKind) {
        k.breakKind = breakKind;
        k.breakOrder = breakOrder;
      }
      return;
    }
  entries.append({second, int(word.size()), upper, breakKind, breakOrder, keywordCount++});
}

void buildKeywordTable() {
  keywordTable = new QHash<QString, QList<TKeyword>>;
  for (const QString& w : TidySQLUpperWords())
    addKeyword(w, true, 0);
  int order = 0;
  for (const QString& w : TidySQLBreakWords())
    addKeyword(w, false, 1, order++);
  for (const QString& w : TidySQLTabBreakWords())
    addKeyword(w, false, 2, order++);
}

// The end of the word (ASCII letters, digits, "_") that starts at i.
int wordEnd(const QString& text, int i) {
  while (i < text.size() && isWordChar(text.at(i)))
    ++i;
  return i;
}

// Steps 2 to 4 for one line (or the text that stands for it). Keywords are whole words, found
// without regard to case: a run of word characters with no word character either side. Each
// keyword is put in upper case, and gets its line break, at most MaxMatchesPerWord times per line;
// the first word of the line is never broken (a keyword is broken only from the first non-blank
// plus its own length on).
QString formatLine(QString text, const QString& lineBreak) {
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

  if (!keywordTable)
    buildKeywordTable();
  std::vector<int> uppered(size_t(keywordCount), 0);
  struct TCandidate {
    int order, at, kind, length, index;
  };
  std::vector<TCandidate> candidates;
  QString key;
  for (int i = 0; i < text.size();) {
    if (!isWordChar(text.at(i))) {
      ++i;
      continue;
    }
    const int end = wordEnd(text, i);
    key = text.mid(i, end - i).toUpper();
    const auto found = keywordTable->constFind(key);
    if (found != keywordTable->constEnd()) {
      for (const TKeyword& k : *found) {
        int matchEnd = end;
        if (!k.second.isEmpty()) {
          // The second word after exactly one blank.
          if (end >= text.size() || text.at(end) != u' ')
            continue;
          const int secondEnd = wordEnd(text, end + 1);
          if (secondEnd - (end + 1) != k.second.size() ||
              QStringView(text).mid(end + 1, k.second.size()).compare(k.second, Qt::CaseInsensitive) != 0)
            continue;
          matchEnd = secondEnd;
        }
        if (k.upper && uppered[size_t(k.index)]++ < MaxMatchesPerWord)
          for (int c = i; c < matchEnd; ++c)
            text[c] = text.at(c).toUpper();
        if (k.breakKind)
          candidates.push_back({k.breakOrder, i, k.breakKind, k.length, k.index});
      }
    }
    i = end;
  }
  if (candidates.empty())
    return text;

  // The breaks are made keyword by keyword in list order, each from the first non-blank plus the
  // keyword's length on, counted in the text as the breaks before have lengthened it.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TCandidate& a, const TCandidate& b) { return a.order < b.order; });
  const int first = firstNonBlank(text);
  const int breakLength = int(lineBreak.size());
  std::vector<int> broken(size_t(keywordCount), 0);
  std::vector<std::pair<int, int>> breaks; // position in the text, kind
  for (const TCandidate& c : candidates) {
    int shifted = c.at;
    for (const auto& [at, kind] : breaks)
      if (at < c.at)
        shifted += breakLength + (kind == 2 ? 1 : 0);
    if (shifted >= first + c.length && broken[size_t(c.index)]++ < MaxMatchesPerWord)
      breaks.emplace_back(c.at, c.kind);
  }
  std::sort(breaks.begin(), breaks.end());

  QString out;
  out.reserve(text.size() + int(breaks.size()) * (breakLength + 1));
  int from = 0;
  for (const auto& [at, kind] : breaks) {
    out += QStringView(text).mid(from, at - from);
    out += lineBreak;
    if (kind == 2)
      out += u'\t';
    from = at;
  }
  out += QStringView(text).mid(from);
  return out;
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
  delete keywordTable; // built again from the new lists
  keywordTable = nullptr;
  keywordCount = 0;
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
    joined += formatLine(masked.mid(start, end - start), lineBreak);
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
