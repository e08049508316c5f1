#pragma once
// TRegEx: a small wrapper over PCRE2 for the SQL formatter, which finds keywords as whole words
// without regard to case. One call compiles the pattern with the object's options (caseless from
// the start), runs it once over the subject from a start offset, and frees the compiled pattern.
//
// The text from the start offset on is given to the library as the whole subject, so a word
// boundary at the start offset is judged as if the text began there ("\bOR\b" from offset 2 of
// "door" matches). Offsets in and out are positions in the QString (UTF-16 units); the library
// sees UTF-8. \w and \b know ASCII letters, digits and "_" only: every other character, accented
// letters included, is a non-word character.
//
// Plain object, no threads of its own; one object per thread.
#include <QString>

#include <cstdint>

// Where a match lies: start is the offset of its first character, end the offset just past its
// last one (both 0-based, in the whole subject); text is the matched text.
class TRegExResult {
public:
  int start = -1;
  int end = -1;
  QString text;
};

class TRegEx {
public:
  // Results of match besides 1 (a match): 0 the pattern did not compile (see lastError);
  // a negative library code when there is no match; NoSuchGroup when the match has no group of
  // the index asked for (or that group took no part in it).
  static constexpr int NoSuchGroup = -100;
  // Capture pairs read from a match: the whole match and nine groups.
  static constexpr int MaxPairs = 10;

  TRegEx();

  // Runs pattern over subject from startOffset (clamped to the subject). On a match the result
  // receives the given group (0: the whole match) and 1 is returned; see above for the rest.
  int match(const QString& subject, const QString& pattern, TRegExResult& result, int startOffset = 0, int group = 0);

  // "Regex error occurred at position " + offset + ": " + the library's message, from the last
  // pattern that did not compile; empty until then.
  const QString& lastError() const { return m_lastError; }
  // PCRE2 compile options; PCRE2_CASELESS when the object is made.
  uint32_t options;

private:
  QString m_lastError;
};
