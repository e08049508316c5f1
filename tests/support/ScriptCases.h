#pragma once
// The shared table of scripts that a run must cut where the server ends each statement: files
// with lone-CR line breaks and line comments (some servers end a line comment at LF only),
// statements made of control characters only (nothing to send), and literals with backslashes
// (an escape on servers that read them so, plain text elsewhere). Each statement is a select of
// one value, so that a test sees from the results alone that every statement ran, whole and on
// its own. The terminator is GO on its own line (the program's default).
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace scripts {

// Which servers a case is for: how they read a backslash inside a literal.
enum class TBackslash { Any, Text, Escape };

struct TScriptCase {
  const char* label;
  QByteArray script;
  QStringList values; // the one value of each statement's result, in order
  TBackslash backslash = TBackslash::Any;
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
  };
  return cases;
}

// Whether a case is for a server that reads a backslash in a literal as an escape (escapes) or not.
inline bool CaseFits(const TScriptCase& c, bool escapes) {
  return c.backslash == TBackslash::Any || (c.backslash == TBackslash::Escape) == escapes;
}

} // namespace scripts
