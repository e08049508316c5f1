#pragma once
// A script as statements: finding the query terminator, cutting a script into its statements and
// stripping comments, all on the shared SQL lexer (core/SqlLexer.h), so that a terminator or a
// comment mark inside a literal, a quoted name or a comment is text.
//
// TStatementSplitter is what a run uses (the query window's run and the unattended script run):
// it walks the script once, so cutting takes time linear in the script, however many statements
// it holds. The one-call splitters of core/Glob.h (SplitAtTerminator, SplitAtTerminatorLine) are
// built on the same searches and cut the same way.
#include "core/SqlLexer.h"

#include <QString>
#include <QStringView>

#include <vector>

// Where the first terminator stands in code at or after from, which must be a place in code;
// -1 when there is none (or the terminator is empty). A terminator that begins (ends) with a
// letter, digit or "_" does not count after (before) another such character, so GO is not found
// in "categories".
qsizetype FindTerminator(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive);

// Where the first terminator line begins at or after from, which must be the start of a line in
// code; -1 when there is none. A terminator line starts in code and, with the characters at or
// below blank trimmed at both ends, equals the terminator (untrimmed). Lines are cut at CR, LF
// or CR LF.
qsizetype FindTerminatorLine(QStringView text, qsizetype from, QStringView terminator, bool caseSensitive);

// The lines of text from from to to (both line starts, or to the end), each followed by "\r\n";
// JoinLines(text, 0, text.size()) writes every line break of text as CR LF.
QString JoinLines(QStringView text, qsizetype from, qsizetype to);

// Where the line that begins at from ends: its CR or LF, or the end of the text.
qsizetype LineEnd(QStringView text, qsizetype from);
// Where the line after the one that ends at lineEnd begins (past CR, LF or CR LF).
qsizetype NextLineStart(QStringView text, qsizetype lineEnd);

// Whether a statement holds nothing to run: only blanks, control characters and comments (read
// with options; a block comment the text ends inside is no comment the server would accept, and
// counts as something to run).
bool IsBlankStatement(QStringView statement, TSqlLexOptions options = {});

// The parts of a text (core/SqlLexer.h) walked forward once: the part that holds a place, asked
// for places that never go back, so that any number of searches over a text cost one walk.
class TSqlPartWalk {
public:
  // text stays alive and unchanged while the walk lasts; from must be a place in code.
  TSqlPartWalk(QStringView text, qsizetype from, TSqlLexOptions options);

  // The part that holds p (a code part from the end of the text on); p is never before a
  // place asked for earlier.
  const TSqlPart& At(qsizetype p);
  // Walks on until every part that begins before p has been walked.
  void WalkTo(qsizetype p);
  // The lone CRs (a CR not followed by LF) that end a line comment, in the parts walked so far.
  const std::vector<qsizetype>& CommentEndingCRs() const { return m_commentCRs; }

private:
  bool step();

  QStringView m_text;
  TSqlLexer m_lexer;
  TSqlPart m_part;
  TSqlPart m_end; // a code part past the end of the text
  std::vector<qsizetype> m_commentCRs;
};

// Cuts a script into the statements a run executes, one after the other, where the one-call
// splitters would cut them: a statement ends at the terminator (onNewLine: at a line that holds
// the terminator alone). A statement is the script's text as it stands, every line break as the
// script holds it (unlike the one-call splitters, which join lines with "\r\n"), so that a line
// break inside a literal reaches the server unchanged; blank statements (IsBlankStatement) are
// skipped, so a piece of comments alone is never sent. Only a line comment that ends at a lone CR has that CR sent as LF: some servers end a
// line comment at LF only, and would take the rest of the statement for the comment. options
// read literals as the connection's server does (SqlLexOptionsFor). The splitter owns the script
// it is given and walks it once, whatever the number of statements.
class TStatementSplitter {
public:
  TStatementSplitter(QString script, const QString& terminator, bool onNewLine, bool caseSensitive,
                     TSqlLexOptions options = {});
  TStatementSplitter(const TStatementSplitter&) = delete;
  TStatementSplitter& operator=(const TStatementSplitter&) = delete;

  // The next statement that is not blank; false when the script holds no more.
  bool next(QString& statement);

  // How the script is read.
  TSqlLexOptions options() const { return m_options; }
  // Reads the rest of the script, after the statements given so far, with options: a statement
  // that changed how the server reads literals (MySQL's sql_mode) changes where the rest is cut.
  void readRestWith(TSqlLexOptions options);
  // Whether where the next statement ends, or what its literals hold, depends on whether the
  // session reads a backslash as an escape (MySQL's sql_mode, PostgreSQL's
  // standard_conforming_strings): it holds a backslash in a literal those modes read, or, on MySQL
  // and MariaDB, in a "..." that ANSI_QUOTES makes a name. A statement that holds none is read
  // alike in every mode, so the modes need not be known to cut it. Walks the next statement once
  // more; nothing is consumed.
  bool nextDependsOnModes();

private:
  // The script from from to to, a lone CR that ends a line comment made LF.
  QString statementText(qsizetype from, qsizetype to);

  const QString m_script;
  const QString m_terminator;
  const bool m_onNewLine;
  const bool m_caseSensitive;
  TSqlLexOptions m_options;
  TSqlPartWalk m_walk;
  size_t m_nextCR = 0; // the first of the walk's comment-ending CRs not yet in a statement
  qsizetype m_pos = 0;
  bool m_first = true;
};

// Whether statement, once run, may have changed how the server reads the rest of the script: on
// MySQL and MariaDB a SET and then sql_mode in its code (SET sql_mode = ..., SET SESSION sql_mode,
// SET @@session.sql_mode, SET @OLD=@@SQL_MODE, SQL_MODE=..., in a /*!40101 ... */ the server runs
// or after another statement of the same piece); on PostgreSQL standard_conforming_strings
// anywhere in it (SET, set_config(...)) or a RESET or DISCARD in its code. Read with options. It
// may say yes where nothing changed: the caller then reads the modes once more for nothing.
bool MaySetReadingMode(QStringView statement, TSqlLexOptions options);

// text without its block comments (blockComments) and line comments (lineComments); a line
// break that ends a line comment stays, and a block comment between two characters that are not
// blanks leaves a blank, so that its neighbours stay apart (a/**/b is a b, not ab, and -/**/- is
// no line comment). Comment marks inside literals and quoted names are text.
QString RemoveSqlComments(QStringView text, bool blockComments, bool lineComments, TSqlLexOptions options = {});

// Each line of text cut at the first occurrence of marker in code (not inside a literal, quoted
// name or block comment), the lines joined with "\r\n" after each.
QString CutLinesAtMarker(QStringView text, QStringView marker);
