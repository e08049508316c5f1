#pragma once
// The one reading of SQL text that every scanner of the program shares: where comments, quoted
// literals and quoted names begin and end. Whatever decides whether a place in SQL is code, the
// text of a literal or a comment (splitting a script at its terminator, stripping comments,
// finding parameter markers, putting names and values into a plug-in's SQL) walks the text with
// TSqlLexer, so that they agree with each other and with the servers.
//
// It knows:
// - line comments "--" to the end of their line (the line break itself is code);
// - block comments "/*" to the matching "*/", nested as PostgreSQL and the standard nest them
//   (the "*" of "/*" never begins the closing "*/"); unnested where the server ends a comment at
//   its first "*/" (TSqlLexOptions::nestedComments off: SQLite, MySQL and MariaDB);
// - literals '...', a doubled quote standing for one;
// - PostgreSQL's escape literals E'...' (also e'...'), where a backslash escapes the next
//   character; the E must not continue a name (name'x' is no escape literal);
// - PostgreSQL's dollar quoting $$...$$ and $tag$...$tag$ (a tag is a letter or "_" followed by
//   letters, digits and "_"; the opening "$" must not continue a name, so $1 and a$b$ are code);
// - quoted names "...", `...` and [...], the closing character doubled for one; a "[" directly
//   after a name character, a closing parenthesis or bracket or a double quote is a subscript
//   (PostgreSQL's arr[1]) and stays code.
// A part that the text ends inside runs to the end of the text (closed is false).
//
// MySQL and MariaDB read comments their own way (TSqlLexOptions::mysqlComments): "#" begins a
// line comment; "--" begins one only before a blank or a control character (or at the end of the
// text), so 0--1 is arithmetic; and "/*!" or "/*M!" opens no comment but code the server runs, as
// a dump's /*!40101 SET ... */ is.
//
// Servers that read a backslash as an escape in every literal (MySQL and MariaDB, unless the
// session's sql_mode holds NO_BACKSLASH_ESCAPES) are read with TSqlLexOptions::backslashEscapes:
// then '...' is an escape literal, and so is "..." where the server quotes names otherwise (with
// `...`), as it does unless its sql_mode holds ANSI_QUOTES. Whoever splits or strips a script for
// a connection takes the options of its dialect (SqlLexOptionsFor), so that a terminator after
// 'a\'b' is found where the server ends the statement.
//
// TSqlLexer is a cursor over a borrowed text: the caller keeps the text alive and unchanged while
// it walks. It never allocates; walking a text is linear in its length.
#include <QString>
#include <QStringView>

enum class TSqlPartKind : quint8 {
  Code,          // SQL outside every part below
  LineComment,   // "--" up to its line break
  BlockComment,  // "/*" through the matching "*/"
  Literal,       // '...'
  EscapeLiteral, // E'...', and a literal in which the server reads a backslash as an escape
  DollarLiteral, // $tag$...$tag$
  QuotedName,    // "...", `...`, [...]
};

struct TSqlPart {
  TSqlPartKind kind = TSqlPartKind::Code;
  qsizetype begin = 0;     // the first character (of the opening mark)
  qsizetype end = 0;       // one past the last character (past the closing mark)
  qsizetype bodyBegin = 0; // the text between the opening and the closing mark
  qsizetype bodyEnd = 0;
  bool closed = true; // false when the text ends inside the part

  bool isCode() const { return kind == TSqlPartKind::Code; }
  bool isComment() const { return kind == TSqlPartKind::LineComment || kind == TSqlPartKind::BlockComment; }
  // A literal of any kind, or a quoted name: text that the server reads as it stands.
  bool isQuoted() const { return !isCode() && !isComment(); }
};

struct TSqlDialect;

// How a server reads literals and comments, where it differs from the standard.
struct TSqlLexOptions {
  bool backslashEscapes = false;     // a backslash escapes the next character in '...'
  bool doubleQuotedLiterals = false; // "..." is a literal as '...' is (only with backslashEscapes)
  bool nestedComments = true;        // "/*" inside a block comment opens another one
  bool mysqlComments = false;        // "#" comments, "--" before a blank only, "/*!" is code

  bool operator==(const TSqlLexOptions&) const = default;
};

// The options that read SQL as the server of dialect reads it.
TSqlLexOptions SqlLexOptionsFor(const TSqlDialect& dialect);

class TSqlLexer {
public:
  // Walks text from position from, which must not lie inside a part (the start of the text, or
  // a place the caller knows to be code).
  explicit TSqlLexer(QStringView text, qsizetype from = 0, TSqlLexOptions options = {})
      : m_text(text), m_pos(from), m_options(options) {}

  // The next part; false at the end of the text. Code parts are as long as they can be, so two
  // parts in a row are never both code.
  bool next(TSqlPart& part);
  // Where the next part begins.
  qsizetype position() const { return m_pos; }

private:
  // The kind of part that opens at i, with the length of its opening mark; Code when none.
  TSqlPartKind opensAt(qsizetype i, qsizetype& markLength) const;
  void finish(TSqlPart& part, TSqlPartKind kind, qsizetype markLength);

  QStringView m_text;
  qsizetype m_pos = 0;
  TSqlLexOptions m_options;
};

// Whether c may stand in a name (letters and digits of any script, "_" and "$").
bool IsSqlNameChar(QChar c);

// Writes value so that the server reads it as text inside the body of part (a part of text):
// in a literal or quoted name the closing quote doubled, in an escape literal each backslash
// doubled as well. Returns false, value unchanged, where no writing can keep it there: in a
// dollar-quoted body a value holding "$" (it might close the body), and in code or a comment.
bool EscapeInsidePart(QStringView text, const TSqlPart& part, QString& value);
