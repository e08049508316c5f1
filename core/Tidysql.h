#pragma once
// The SQL formatter behind the query window's Format SQL: lays SQL text out in one fixed house
// style. Keywords go to upper case, the main clauses start a line, AND and OR start a line with a
// tab, every comma that has more text after it on its line ends its line (the next begins with a
// tab), and inside the parentheses that follow the first CREATE TABLE each comma at the outer
// level ends a line and the closing parenthesis stands on a line of its own.
//
// It works on plain text, line by line, in one pass over each line: keywords are whole words
// (runs of ASCII letters, digits and "_") looked up without regard to case; it does not parse
// SQL. Literals, quoted names and comments, as the shared SQL lexer finds them
// (core/SqlLexer.h), are never touched: no upper case, no line breaks inside them, and their
// parentheses and commas do not count. Only the text between them is laid out.
//
// Three keyword lists, built once per process (EnsureTidySQLKeywords) and kept until it ends:
// the words put in upper case, the words that get a line break before them, and the words that
// get a line break and a tab before them. GUI thread only.
#include <QList>
#include <QString>
#include <QStringList>

// Builds the keyword lists the first time; later calls do nothing.
void EnsureTidySQLKeywords();
// Fills the three lists (called by EnsureTidySQLKeywords).
void InitTidySQLKeywords();
// The lists, in their fixed order; empty until EnsureTidySQLKeywords has run.
const QStringList& TidySQLUpperWords();
const QStringList& TidySQLBreakWords();
const QStringList& TidySQLTabBreakWords();

// The formatted text. Every line of the input (split at CR LF, CR or LF; a final line break makes
// no empty last line) comes out followed by lineBreak; the breaks the formatter inserts are
// lineBreak too. Line breaks inside literals and comments stay as they were.
QString TidySQL(const QString& text, const QString& lineBreak = QStringLiteral("\r\n"));

// ---- Pieces of SQL text

enum class TSqlPieceKind { Text, Literal, QuotedName, Comment };

struct TSqlPiece {
  TSqlPieceKind Kind = TSqlPieceKind::Text;
  int Start = 0;
  int Length = 0;
};

// Cuts text into consecutive pieces that cover it whole, as the shared SQL lexer reads it
// (core/SqlLexer.h): literals ('...', E'...', $tag$...$tag$), quoted names ("...", `...`, [...]),
// line comments (from -- up to the line break, which is not part of it), block comments (nested),
// and the plain text between them. A literal, name or block comment that is not closed runs to
// the end of the text.
QList<TSqlPiece> SplitSqlPieces(const QString& text);
