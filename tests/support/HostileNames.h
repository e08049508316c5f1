#pragma once
// The shared table of names and values that are legal but awkward: every builder's tests take
// their cases from here, so a name or value that once broke one builder is tried on all of them.
// Each name is a legal table or column name on both SQLite and PostgreSQL; each value is one a
// user may well have in a text column (or, for NumberColumnValues, in a number-typed column that
// SQLite lets hold text).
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
  };
  return names;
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

} // namespace hostile
