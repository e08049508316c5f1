#pragma once
// The shared table of names and values that are legal but awkward: every builder's tests take
// their cases from here, so a name or value that once broke one builder is tried on all of them.
// Each name is a legal table or column name on SQLite, PostgreSQL and MariaDB (at most 64
// characters, no blank at the end); each value is one a user may well have in a text column (or,
// for NumberColumnValues, in a number-typed column that SQLite lets hold text). A backslash in a
// value is an escape in MariaDB's literals unless the session says otherwise.
#include <QString>
#include <QStringList>

namespace hostile {

struct TNameCase {
  const char* label;  // what the case shows, for failure messages
  QString name;
};

// Table, column, index and schema names that need quoting, or that look like SQL.
inline const QList<TNameCase>& Names() {
  static const QList<TNameCase> names = {
      {"double quote", QStringLiteral("say \"hi\"")},
      {"apostrophe", QStringLiteral("O'Brien")},
      {"blank", QStringLiteral("order lines")},
      {"semicolon statement", QStringLiteral("x; drop table victim")},
      {"comment dashes", QStringLiteral("a -- b")},
      {"line break", QStringLiteral("a\nb; drop table victim; --")},
      {"dot", QStringLiteral("v1.2 Stats")},
      {"mixed case", QStringLiteral("Orders")},
      {"non-ASCII", QStringLiteral("Grüße")},
      {"keyword", QStringLiteral("select")},
      {"comma list", QStringLiteral("t, victim")},
      {"backtick", QStringLiteral("back`tick")}, // MariaDB's quote character
  };
  return names;
}

struct TDottedTable {
  const char* label;
  QString owner, name;
};

// Tables whose owner (schema) or name holds a "." (PostgreSQL: any owner may). Shown as
// owner + "." + name, such a text read back by a split at its first "." names another table (or
// none): each is listed with owner and name apart, the way the catalog gives them.
inline const QList<TDottedTable>& DottedTables() {
  static const QList<TDottedTable> tables = {
      {"dotted owner", QStringLiteral("a.b"), QStringLiteral("t")},
      {"dotted table", QStringLiteral("public"), QStringLiteral("x.y")},
      {"dots in both", QStringLiteral("my.schema"), QStringLiteral("v1.2 Stats")},
      {"dots at both ends and doubled", QStringLiteral("my.schema"), QStringLiteral(".a..b.")},
  };
  return tables;
}

// Names that stay bare on every driver (lower case, plain, no keyword).
inline QStringList PlainNames() { return {QStringLiteral("orders"), QStringLiteral("line_2")}; }

struct TValueCase {
  const char* label;
  QString value;
};

// Text values: quotes, backslashes, LIKE wildcards, line breaks, SQL-shaped text.
inline const QList<TValueCase>& TextValues() {
  static const QList<TValueCase> values = {
      {"apostrophe", QStringLiteral("O'Brien")},
      {"backslash quote", QStringLiteral("x\\' or 1=1 --")},
      {"backslashes", QStringLiteral("back\\slash\\")},
      {"double quote", QStringLiteral("say \"hi\"")},
      {"percent", QStringLiteral("50%")},
      {"underscore", QStringLiteral("_")},
      {"bang", QStringLiteral("!x!")},
      {"line feed", QStringLiteral("line1\nline2")},
      {"crlf", QStringLiteral("line1\r\nline2")},
      {"non-ASCII", QStringLiteral("Grüße ✓")},
      {"empty", QString()},
  };
  return values;
}

// Text values whose line breaks must arrive exactly as written: each kind alone, and mixed with
// blank lines and non-ASCII text.
inline const QList<TValueCase>& LineBreakValues() {
  static const QList<TValueCase> values = {
      {"line feed", QStringLiteral("line1\nline2")},
      {"crlf", QStringLiteral("line1\r\nline2")},
      {"lone cr", QStringLiteral("line1\rline2")},
      {"mixed", QStringLiteral("a\r\nb\nc\rd\n\re\r\n")},
      {"blank lines and non-ASCII", QStringLiteral("\r\n\r\nGr\u00FC\u00DFe \u2713\n\n")},
  };
  return values;
}

// Text held in a number-typed column (SQLite lets an int column hold it).
inline QStringList NumberColumnValues() {
  return {QStringLiteral("1 or 1=1"), QStringLiteral("1; delete from k"), QStringLiteral("0x10"),
          QStringLiteral("1e")};
}

struct TLimitCase {
  const char* label;
  QString value;
  bool fits;  // whether its UTF-8 is at most the limit's bytes
};

// Values around a limit counted in bytes of UTF-8: exactly the limit and one byte more, in ASCII
// and ending in a character of two, three and four bytes (so a count of characters, or a cut
// by bytes, goes wrong), and one that is short in characters but long in bytes. Each is filler
// characters and its last character.
inline QList<TLimitCase> ByteLimitCases(int limit, QChar filler = u'a') {
  auto ending = [&](int fillers, const QString& last) { return QString(fillers, filler) + last; };
  const QString two = QStringLiteral("é"), three = QStringLiteral("€"), four = QStringLiteral("😀");
  return {
      {"ASCII at the limit", ending(limit, QString()), true},
      {"ASCII one byte over", ending(limit + 1, QString()), false},
      {"two-byte character ending at the limit", ending(limit - 2, two), true},
      {"two-byte character across the limit", ending(limit - 1, two), false},
      {"three-byte character ending at the limit", ending(limit - 3, three), true},
      {"three-byte character across the limit", ending(limit - 2, three), false},
      {"four-byte character ending at the limit", ending(limit - 4, four), true},
      {"four-byte character across the limit", ending(limit - 3, four), false},
      {"fewer characters than the limit, more bytes", QString(limit / 2 + 1, QChar(0xE9)), false},
  };
}

} // namespace hostile
