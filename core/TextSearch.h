#pragma once
// Searching a text for the editor's find and replace: plain text or a regular expression, with or
// without regard to case, whole words only, forward from a position or backward to it.
//
// A match is never empty: a pattern that can match empty text is tried further on (forward) or
// further back (backward) until it matches at least one character. A backward search looks only
// at the text before its position, so a match found backward ends at or before that position.
// Positions are QString indexes; Utf8Offset and IndexOfUtf8Offset convert to and from the byte
// positions of a UTF-8 editor.
#include <QRegularExpression>
#include <QString>
#include <QStringView>

struct TSearchOptions {
  QString Text;
  bool CaseSensitive = false;
  bool WholeWords = false;
  bool RegularExpression = false;
  bool Backward = false;
};

struct TTextMatch {
  qsizetype Start = -1;
  qsizetype Length = 0;
  bool Found() const { return Start >= 0; }
  qsizetype End() const { return Start + Length; }
};

class TTextSearch {
public:
  explicit TTextSearch(const TSearchOptions& options);

  const TSearchOptions& Options() const { return m_options; }
  // False for an empty text or a regular expression that does not compile.
  bool IsValid() const;
  // For a regular expression that does not compile: "Regex error occurred at position " + the
  // offset + ": " + the reason; else empty.
  QString ErrorText() const;

  // Forward: the first match that starts at or after from. Backward: of the matches that end at
  // or before from, the one that starts last. None when from is outside the text.
  TTextMatch Find(const QString& text, qsizetype from) const;
  TTextMatch FindForward(const QString& text, qsizetype from) const;
  TTextMatch FindBackward(const QString& text, qsizetype from) const;

private:
  bool WholeWordAt(QStringView text, qsizetype start, qsizetype length) const;

  TSearchOptions m_options;
  QRegularExpression m_regex;
};

// Whether c belongs to a word for "whole words only": a letter, a digit or "_".
bool IsSearchWordChar(QChar c);

// The UTF-8 byte count of text[0, index).
qsizetype Utf8Offset(QStringView text, qsizetype index);
// The index of text whose UTF-8 byte offset is offset (the end of the text when offset lies beyond
// it; the start of a character when offset falls inside one).
qsizetype IndexOfUtf8Offset(QStringView text, qsizetype offset);
