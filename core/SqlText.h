#pragma once
// TSqlText: the one way the program writes a name or a value into SQL text.
//
// Names. An object's owner and name travel apart from the catalog read to the statement; they are
// never joined with "." and split again. Name(owner, name) writes owner.name with each part quoted
// on its own; Name(part) writes one part. A part is quoted with the driver's identifier quote
// character (the quote doubled inside) whenever it is not a plain identifier in the case the server
// folds unquoted names to, or is a keyword; a plain part stays bare, as psql and pg_dump write it.
// A driver without a quote character cannot quote: parts come back as they are.
//
// Values. Statements the program runs itself bind their values as parameters; this unit is for
// the text a user is given (scripts, DDL defaults, the filter shown). Literal() writes a text
// literal the server reads back as the value: the apostrophe doubled; on PostgreSQL a value with a
// backslash is written E'...' with the backslash doubled, which reads back the same whatever
// standard_conforming_strings says; on servers that treat a backslash as an escape in every
// literal (MySQL, MariaDB) the backslash is doubled and a NUL character written \0, unless the
// session's sql_mode holds NO_BACKSLASH_ESCAPES (read when the connection is made), where only the
// apostrophe is special. A text that holds a NUL character is written as its bytes in hex where
// the server reads that as text: on SQLite CAST(X'...' AS TEXT), on MySQL and MariaDB
// _utf8mb4 X'...' (the same in every sql_mode); so is a text whose bytes are not UTF-8 (SQLite
// keeps any bytes in a text), which a script, being UTF-8 text, cannot hold as they are.
// A script that must hold no line break inside a literal keeps a text's line breaks out of it in
// one of two ways: on PostgreSQL in the literal as the escapes \r and \n of E'...'
// (AppendLiteralEscapingBreaks: a literal of no type yet, which a column of any type reads, an
// array or a composite too); or with the literal joined to the character of each break
// (LineBreakChar: on MySQL and MariaDB CHAR(10 USING utf8mb4), a text of the character set the
// literals of a script are read in, so the joined text is converted to the column's character set
// as a literal alone would be; elsewhere the ODBC escape {fn CHAR(10)}).
// Value() writes a number bare only when it is a plain number, anything else as a text literal.
// LikeContains/LikeStartsWith/LikeEndsWith escape the wildcards with LikeEscapeClause's escape
// character, so a pattern matches its text literally.
//
// A TSqlText is a small value: copy it freely; it is built from a live connection
// (TDirectDB::SqlText) or from a description of a driver (generators that write for a target).
// A server's own keywords are read at the first name check of any of its copies, once.
// Depends on QtCore only; any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QStringList>

#include <functional>
#include <memory>

// What a builder must know of a server to write names and literals for it.
struct TSqlDialect {
  enum class TLiterals {
    Standard,     // only the apostrophe is special
    PostgreSQL,   // E'...' with backslashes doubled when the value holds a backslash
    Backslash,    // a backslash escapes in every literal: doubled
  };
  // The server, where its reading of SQL differs from the standard's (comments: SqlLexOptionsFor).
  enum class TServer {
    Other,      // the standard: "--" and nested "/* */" comments
    PostgreSQL, // comments as the standard
    MySQL,      // MySQL and MariaDB: "#" comments, "--" before a blank only, "/* */" not nested
    SQLite,     // "/* */" not nested
  };
  TServer server = TServer::Other;
  QString quoteChar = QStringLiteral("\"");  // SQL_IDENTIFIER_QUOTE_CHAR; blank: no quoting
  bool usesOwners = true;                    // an owner (schema) part is written
  qint16 identifierCase = 4;                 // SQL_IDENTIFIER_CASE: 1 upper, 2 lower, 3 sensitive, 4 mixed
  TLiterals literals = TLiterals::Standard;
  // How the server and the session read a script (SqlLexOptionsFor), besides literals:
  bool mariadb = false;        // a MySQL server that is MariaDB (its versioned comments)
  int versionId = 0;           // MySQL and MariaDB: the version as MYSQL_VERSION_ID (101106); 0 unknown
  bool ansiQuotes = false;     // MySQL and MariaDB: the session's sql_mode holds ANSI_QUOTES
  bool standardStrings = true; // PostgreSQL: standard_conforming_strings is on
  QSet<QString> keywords;                    // upper case; added to the SQL reserved words
                                             // (the driver's SQL_KEYWORDS and the server's own list)
  // Reads the server's own reserved words (KeywordQuery), added to keywords. It runs once, when a
  // name is first checked against the keywords, not when the connection is made: a query run while
  // connecting would slow psqlODBC's later fetches. Empty: the keywords above are all there is.
  std::function<QStringList()> serverKeywords;

  // The server of a DBMS name (SQL_DBMS_NAME).
  static TServer ServerForDBMS(const QString& dbmsName);
  // The version of SQL_DBMS_VER ("10.11.6-MariaDB", "10.11.000006") as MYSQL_VERSION_ID
  // (major * 10000 + minor * 100 + patch); 0 when it reads as no version.
  static int VersionId(const QString& dbmsVersion);
  // The literal style that goes with a DBMS name (SQL_DBMS_NAME), before any session setting
  // (TDirectDB switches Backslash to Standard where the session turns backslash escapes off).
  static TLiterals LiteralsForDBMS(const QString& dbmsName);
  // The query that lists a server's own reserved words, one a row in the first column, for a DBMS
  // name (SQL_DBMS_NAME); empty for a server that gives no such list (its driver's SQL_KEYWORDS and
  // the SQL reserved words are then all there is).
  static QString KeywordQuery(const QString& dbmsName);
};

class TSqlText;

// The text literal of a long value written in blocks, the bytes AppendLiteral writes for the whole
// text: what the literal's form depends on (a NUL, a backslash, bytes that are not UTF-8, a line
// break to escape) is learnt from every block of the text first (Learn), then the literal is
// written: Begin, Append for each block in order, End. Each byte of the text is written on its own
// (a doubled apostrophe, an escape, two hex digits), so the blocks may be cut anywhere, inside a
// character too; a block's bytes are appended to out, which the caller may pass on and empty
// between blocks.
class TLiteralBlocks {
public:
  explicit TLiteralBlocks(const TSqlText& sql);
  // breaksEscaped: line breaks are written as escapes (TSqlText::LiteralEscapesBreaks must hold).
  TLiteralBlocks(const TSqlText& sql, bool breaksEscaped);
  void Learn(QByteArrayView block);
  void Begin(QByteArray& out) const;
  void Append(QByteArray& out, QByteArrayView block) const;
  void End(QByteArray& out) const;

private:
  enum class TForm { Quoted, Escaped, Hex };
  TForm Form() const;
  // PostgreSQL's E'...' is written.
  bool Prefixed() const;
  TSqlDialect::TServer server;
  TSqlDialect::TLiterals literals;
  bool nul = false;
  bool backslash = false;
  bool breaksEscaped = false;
  bool lineBreak = false;
  // UTF-8 read so far: continuation bytes still due, the range of the next one, and whether a
  // byte broke the form.
  int utf8Due = 0;
  uchar utf8Low = 0x80, utf8High = 0xBF;
  bool notUtf8 = false;
};

class TSqlText {
public:
  TSqlText() = default;
  explicit TSqlText(TSqlDialect dialect);

  const TSqlDialect& Dialect() const { return dialect; }

  // ---- Names
  // True when part must be quoted to mean itself: not a plain ASCII identifier in the case the
  // server folds to, or a reserved word (of SQL or of the driver's SQL_KEYWORDS).
  bool NeedsQuotes(const QString& part) const;
  // One part of a name, quoted when it needs.
  QString Name(const QString& part) const;
  // owner.name, each part quoted when it needs; the owner is left out when it is empty or the
  // server has no owners.
  QString Name(const QString& owner, const QString& name) const;
  // One part, always quoted (a driver without a quote character gives it back as it is).
  QString QuotedName(const QString& part) const;
  // owner.name, each part always quoted; the owner is left out as Name leaves it out.
  QString QuotedName(const QString& owner, const QString& name) const;

  // ---- Values
  // A text literal of value.
  QString Literal(const QString& value) const;
  // The same for a UTF-8 text, appended to out (TLiteralBlocks over the text in one block).
  void AppendLiteral(QByteArray& out, QByteArrayView text) const;
  // Whether this server's literals can hold a line break as an escape (PostgreSQL's E'...'), and
  // the literal so written: no CR or LF stands in it.
  bool LiteralEscapesBreaks() const;
  void AppendLiteralEscapingBreaks(QByteArray& out, QByteArrayView text) const;
  // The expression of one line-break character (CR or LF) to join to text literals.
  QByteArray LineBreakChar(char c) const;
  // The value of literal, a whole text literal as a server of style writes it ('...' with the
  // apostrophe doubled; with Backslash also MySQL's backslash escapes); false, value untouched,
  // when literal is no such literal. The inverse of Literal for catalog texts: MySQL and MariaDB
  // give a text default as a literal written for their default mode, whatever the session's.
  static bool ReadLiteral(QStringView literal, TSqlDialect::TLiterals style, QString& value);
  // value bare when it is a plain number (digits with an optional sign, fraction and exponent),
  // otherwise a text literal. Use where a column's type is numeric but its value came from text.
  QString Value(const QString& value) const;
  static bool IsPlainNumber(const QString& value);

  // LIKE patterns whose text matches literally; each goes with LikeEscapeClause() after it:
  // "col LIKE " + Literal(LikeContains(v)) + LikeEscapeClause(), or a bound pattern.
  static QString LikeContains(const QString& value);
  static QString LikeStartsWith(const QString& value);
  static QString LikeEndsWith(const QString& value);
  // Escapes %, _ and the escape character itself.
  static QString LikeEscape(const QString& value);
  // " ESCAPE '!'": the escape character is one no literal style treats specially.
  static QString LikeEscapeClause();

  // The SQL reserved words every dialect avoids bare (upper case).
  static const QSet<QString>& ReservedWords();

private:
  // The server's words once read (shared by the copies of one TSqlText, any thread).
  struct TServerWords;
  const QSet<QString>& ServerWords() const;

  TSqlDialect dialect;
  std::shared_ptr<TServerWords> serverWords;
};
