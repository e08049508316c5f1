#pragma once
// The system's SQL highlighting scheme as plain data, and SQL turned into highlighted HTML.
//
// The tokenizer here is the one every SQL editor paints with (the editor's lexer calls it with the
// rules of the shared parser) and the one the HTML writer uses, so a report shows SQL exactly as
// the editor colours it. Everything depends on QtCore only: colours are "#rrggbb" texts, so report
// writers and other headless engines can call it.
//
// Which scheme is "the program's" is a hook: the program registers a source that reads the shared
// parser (the About form's), and CurrentSqlHtmlScheme falls back to the built-in scheme when none
// is registered (headless runs, tests). The hook is read on the calling thread; register it on the
// GUI thread before anything else uses it.
#include "core/SqlLexer.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

// Token kinds of the SQL scheme, in the order of its styles.
enum TTokenKind {
  tnone = 0,
  tstring,
  tcomment,
  tident,
  tinteger,
  tfloat,
  tresword,
  tpunctuation,
  twhitespace,
  tdirective,
  tparam,
  tscalerfunc,
  TokenKindCount
};

// What decides a token's kind besides the characters: the reserved words and scalar functions
// (upper case) and the parameter marker.
struct TSqlLexRules {
  QSet<QString> ReservedWords;
  QSet<QString> ScalarFunctions;
  QString ParamMarker = QStringLiteral("::");
  // Whose comments, literals and quoted names the text holds, read as the script splitter reads
  // them (core/SqlLexer.h): MariaDB's "#" comments and /*! ... */ code, PostgreSQL's E'...' and
  // dollar quotes, SQLite's [...] names. A server not known reads them all.
  TSqlLexOptions Reading;

  // The system's built-in rules: the 185 reserved words, the scalar function STR, marker "::".
  static const TSqlLexRules& BuiltIn();
};

// The 185 reserved words of the scheme, upper case.
const QStringList& SQLReservedWords();

struct TSqlToken {
  int Length; // in bytes of the UTF-8 text
  TTokenKind Kind;
};

// Splits one piece of UTF-8 text into tokens. state carries an unclosed block comment from one
// piece to the next (0 normal; inside "/*" its depth, 1 for the outermost, with
// SqlCommentStateSkipped added inside a versioned comment the server skips) and is updated for
// the end of the text. Adjacent whitespace is one token; a multi-byte character is never split.
// The opening mark of MySQL's /*!NNNNN ... */ code and its closing "*/" are directives.
constexpr int SqlCommentStateSkipped = 0x100;
QList<TSqlToken> TokenizeSql(const TSqlLexRules& rules, const QByteArray& text, int& state);

// How one token kind is shown; an empty colour means the default (black text, no background).
struct TTokenStyle {
  QString Color;       // "#rrggbb" or ""
  QString Background;  // "#rrggbb" or ""
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

struct TSqlHtmlScheme {
  TSqlLexRules Rules;
  std::array<TTokenStyle, TokenKindCount> Styles;
  QString FontFamily;  // "" leaves the browser's monospace font
  int FontPointSize = 0; // 0 leaves the browser's size

  // The built-in rules with the scheme's default colours.
  static TSqlHtmlScheme BuiltIn();
};

// The CSS declarations of a style ("color:#0000ff;font-weight:bold"), "" when it has none.
QString TokenStyleCss(const TTokenStyle& style);

// The SQL as HTML-escaped text with one <span style="..."> per styled token (whitespace and tokens
// without a style stay bare); line breaks are kept as they are. No wrapper element.
QString SqlToHtmlSpans(const QString& sql, const TSqlHtmlScheme& scheme);
// The same inside "<PRE>" ... "</PRE>" (with the scheme's font as the block's style when it names one).
QString SqlToHtmlBlock(const QString& sql, const TSqlHtmlScheme& scheme);

// The program's scheme: the registered source's, else TSqlHtmlScheme::BuiltIn().
using TSqlHtmlSchemeSource = std::function<TSqlHtmlScheme()>;
void SetSqlHtmlSchemeSource(TSqlHtmlSchemeSource source);
TSqlHtmlScheme CurrentSqlHtmlScheme();
