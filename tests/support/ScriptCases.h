#pragma once
// The shared table of scripts that a run must cut where the server ends each statement: files
// with lone-CR line breaks and line comments (some servers end a line comment at LF only),
// statements made of control characters only (nothing to send), and literals with backslashes
// (an escape on servers that read them so, plain text elsewhere), comments as each server reads
// them (MariaDB's "#" comments, block comments that do not nest, pieces of comments alone, which
// are nothing to send). Each statement is a select of
// one value, so that a test sees from the results alone that every statement ran, whole and on
// its own. The terminator is GO on its own line (the program's default).
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace scripts {

// Which servers a case is for: how they read a backslash inside a literal (MariaDB: an escape)...
enum class TBackslash { Any, Text, Escape };
// ... and how they read comments: MariaDB's own ("#", "--" before a blank only), or block
// comments that end at their first "*/" (SQLite, MariaDB; PostgreSQL nests them).
enum class TComments { Any, MariaDB, Unnested };

struct TScriptCase {
  const char* label;
  QByteArray script;
  QStringList values; // the one value of each statement's result, in order
  TBackslash backslash = TBackslash::Any;
  TComments comments = TComments::Any;
};

inline const QList<TScriptCase>& ScriptCases() {
  static const QList<TScriptCase> cases = {
      {"lone-CR file, a line comment before each statement",
       "-- first\rselect 'a1' as x\rGO\r-- it's the second\rselect 'b2' as y\r", {"a1", "b2"}},
      {"lone-CR comment inside a statement, a lone CR inside its literal",
       "select -- the value\r'c\rd' as x\rGO\rselect 'e3' as y -- last", {"c\rd", "e3"}},
      {"lone-CR file, a comment mark and a CR inside a literal", "select 'f -- g\rh' as x\rGO\r", {"f -- g\rh"}},
      {"statements of control characters only",
       "\x08\nGO\nselect 'i4' as x\nGO\n\x01\x7f\t\nGO\n\x1b\x0b\x0c", {"i4"}},
      {"a backslash is text", "select 'j\\' as x\nGO\nselect 'k5' as y", {"j\\", "k5"}, TBackslash::Text},
      {"a backslash escapes a quote and a line holding GO",
       "select 'l\\'m\nGO\n' as x\nGO\nselect \"n\\\"o\" as y\nGO\nselect 'p\\\\' as z", {"l'm\nGO\n", "n\"o", "p\\"},
       TBackslash::Escape},
      {"a piece of comments alone", "select 'q1' as x\nGO\n-- end\nGO\n/* it's */\n\nGO\n-- end", {"q1"}},
      {"a # comment ended by a lone CR", "# add a row\rselect 'r1' as x\rGO\rselect 'r2' as y # note\rGO\r# end",
       {"r1", "r2"}, TBackslash::Any, TComments::MariaDB},
      {"a # comment holding an apostrophe", "# don't\nselect 's1' as x\nGO\nselect 's2' as y # it's\nGO\n",
       {"s1", "s2"}, TBackslash::Any, TComments::MariaDB},
      {"a --1 is no comment", "select 5--1 as x\nGO\nselect 't1' as y", {"6", "t1"}, TBackslash::Any,
       TComments::MariaDB},
      {"block comments do not nest", "/* old /* note */\rselect 'u1' as x\rGO\r/* end */", {"u1"}, TBackslash::Any,
       TComments::Unnested},
  };
  return cases;
}

// The servers of the test set-up.
enum class TServer { SQLite, PostgreSQL, MariaDB };

// Whether a case is for server (MariaDB reads a backslash in a literal as an escape).
inline bool CaseFits(const TScriptCase& c, TServer server) {
  const bool escapes = server == TServer::MariaDB;
  const bool backslash = c.backslash == TBackslash::Any || (c.backslash == TBackslash::Escape) == escapes;
  const bool comments = c.comments == TComments::Any ||
                        (c.comments == TComments::MariaDB ? server == TServer::MariaDB : server != TServer::PostgreSQL);
  return backslash && comments;
}

} // namespace scripts
