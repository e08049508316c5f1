#pragma once
// The one reading of SQL text that every scanner of the program shares: where comments, quoted
// literals and quoted names begin and end. Whatever decides whether a place in SQL is code, the
// text of a literal or a comment (splitting a script at its terminator, stripping comments,
// finding parameter markers, putting names and values into a plug-in's SQL) walks the text with
// TSqlLexer, so that they agree with each other and with the servers.
//
// Which tokens it knows is a property of the server that reads the text (TSqlLexOptions::server,
// set by SqlLexOptionsFor from the connection's dialect), never the union of every server's:
// - everywhere: line comments "--" to the end of their line (the line break itself is code), block
//   comments "/*" to "*/", literals '...' (a doubled quote standing for one), quoted names "..."
//   (the closing character doubled for one);
// - PostgreSQL: block comments nested as the standard nests them (the "*" of "/*" never begins the
//   closing "*/"); escape literals E'...' (also e'...'), where a backslash escapes the next
//   character, only where the E begins a token (name'x' and €E'x' are no escape literals); dollar
//   quoting $$...$$ and $tag$...$tag$, a tag being a letter, "_" or any non-ASCII character
//   followed by those and digits, the opening "$" never continuing a name (so $1, a$b$ and €$t$
//   are code); "[" and "`" are code (ARRAY [']'] holds a literal);
// - SQLite: block comments end at their first "*/"; `...` and [...] are quoted names wherever they
//   stand (SQLite has no subscripts);
// - MySQL and MariaDB: block comments end at their first "*/"; `...` names; "#" begins a line
//   comment; "--" begins one only before a blank or a control character (or at the end of the
//   text), so 0--1 is arithmetic; "/*!" and (MariaDB) "/*M!" open code the server runs, as a
//   dump's /*!40101 SET ... */ is, unless a version follows (five digits, or six) that is newer
//   than the server's (TSqlLexOptions::version; and, on MariaDB, a MySQL 5.7 version of /*!50700
//   to /*!99999): then the server skips it as a comment, within which one "/* */" may nest;
// - a server not known (TServer::Any, the default): PostgreSQL's tokens and, besides, `...` and
//   [...] names, a "[" directly after a name character, a closing parenthesis or bracket or a
//   double quote being a subscript (arr[1]) that stays code.
// A part that the text ends inside runs to the end of the text (closed is false).
//
// How literals read depends on the session as well (TSqlLexOptions::backslashEscapes): MySQL and
// MariaDB read a backslash as an escape in every literal unless the session's sql_mode holds
// NO_BACKSLASH_ESCAPES, and PostgreSQL does in '...' while standard_conforming_strings is off;
// then '...' is an escape literal, and so is "..." where MySQL and MariaDB read it as a literal
// (unless sql_mode holds ANSI_QUOTES, where "..." is a name with no escapes). Whoever splits or
// strips a script for a connection takes the options of its dialect (SqlLexOptionsFor), so that a
// terminator after 'a\'b' is found where the server ends the statement, and reads them again when
// a statement may have changed the session's modes (core/SqlScript.h, MaySetReadingMode) or the
// next one is read otherwise in another mode (TStatementSplitter::nextDependsOnModes).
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

// How a server reads SQL, where it differs from the standard.
struct TSqlLexOptions {
  // Whose tokens the text holds.
  enum class TServer : quint8 { Any, PostgreSQL, SQLite, MySQL, MariaDB };
  TServer server = TServer::Any;
  bool backslashEscapes = false;     // a backslash escapes the next character in '...'
  bool doubleQuotedLiterals = false; // "..." is a literal as '...' is (only with backslashEscapes)
  // MySQL and MariaDB: the server's version as its MYSQL_VERSION_ID (100611 for 10.6.11), which
  // decides whether a versioned comment is code; 0 when not known (every one is code).
  int version = 0;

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
  // Whether the character before i continues a name, so that a mark at i opens nothing.
  bool afterName(qsizetype i) const;
  void finish(TSqlPart& part, TSqlPartKind kind, qsizetype markLength);

  QStringView m_text;
  qsizetype m_pos = 0;
  TSqlLexOptions m_options;
};

// What "/*" followed by after opens on a server of options: a comment, code the server runs
// (MySQL's and MariaDB's "/*!", "/*M!"), or a versioned comment the server skips. after need
// hold no more than the eight characters that follow "/*".
enum class TSqlCommentOpening : quint8 { Comment, Code, SkippedVersion };
TSqlCommentOpening SqlCommentOpening(QStringView after, const TSqlLexOptions& options);
// How deep block comments that open so nest on a server of options (1: not at all).
int SqlCommentNesting(TSqlCommentOpening opening, const TSqlLexOptions& options);

// Whether c may stand in a name (letters and digits of any script, "_" and "$").
bool IsSqlNameChar(QChar c);

// Writes value so that the server reads it as text inside the body of part (a part of text):
// in a literal or quoted name the closing quote doubled, in an escape literal each backslash
// doubled as well. Returns false, value unchanged, where no writing can keep it there: in a
// dollar-quoted body a value holding "$" (it might close the body), and in code or a comment.
bool EscapeInsidePart(QStringView text, const TSqlPart& part, QString& value);
