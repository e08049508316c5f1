/*
 * Finds the next or previous match of a plain or regular-expression search in a QString, and maps
 * QString indexes to UTF-8 byte offsets and back. TTextSearch compiles the pattern once in its
 * constructor; Find dispatches on Backward, and both directions reject an invalid search or a
 * position outside the text, skip empty regex matches and filter candidates through WholeWordAt.
 * The two offset functions size characters the same way, so IndexOfUtf8Offset(text,
 * Utf8Offset(text, i)) gives back i when i starts a character.
 */
#include "core/TextSearch.h"

// Combining marks count, so a letter followed by a combining accent stays one word.
bool IsSearchWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

qsizetype Utf8Offset(QStringView text, qsizetype index) {
  // An index outside the text is clamped: a negative one gives 0, one beyond the end gives the
  // byte size of the whole text.
  index = qBound<qsizetype>(0, index, text.size());
  qsizetype bytes = 0;
  // Example: for "aé€", index 3 gives 1 + 2 + 3 = 6; a surrogate without its other half counts 3
  // bytes.
  for (qsizetype i = 0; i < index; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80)
      bytes += 1;
    else if (c < 0x800)
      bytes += 2;
    else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
      bytes += 2; // a pair makes 4 bytes: 2 for each half
    else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))
      bytes += 2;
    else
      bytes += 3;
  }
  return bytes;
}

qsizetype IndexOfUtf8Offset(QStringView text, qsizetype offset) {
  qsizetype bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const char16_t c = text[i].unicode();
    qsizetype units = 1, size = 3;
    if (c < 0x80)
      size = 1;
    else if (c < 0x800)
      size = 2;
    else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
      units = 2, size = 4;
    // Stops at the character whose bytes hold offset: in "aé€" (bytes 0, 1 to 2, 3 to 5) offset 5
    // gives index 2 and offset 6 gives 3, the end.
    if (bytes + size > offset)
      return i;
    bytes += size;
    i += units;
  }
  return text.size();
}

TTextSearch::TTextSearch(const TSearchOptions& options) : m_options(options) {
  if (m_options.RegularExpression) {
    // MultilineOption lets ^ and $ match at the start and end of each line, not only of the whole
    // text.
    QRegularExpression::PatternOptions o = QRegularExpression::MultilineOption;
    if (!m_options.CaseSensitive)
      o |= QRegularExpression::CaseInsensitiveOption;
    m_regex = QRegularExpression(m_options.Text, o);
  }
}

bool TTextSearch::IsValid() const {
  if (m_options.Text.isEmpty())
    return false;
  return !m_options.RegularExpression || m_regex.isValid();
}

QString TTextSearch::ErrorText() const {
  // An empty search text gives no error text, although IsValid is false for it.
  if (!m_options.RegularExpression || m_options.Text.isEmpty() || m_regex.isValid())
    return QString();
  return QStringLiteral("Regex error occurred at position ") + QString::number(m_regex.patternErrorOffset()) +
         QStringLiteral(": ") + m_regex.errorString();
}

bool TTextSearch::WholeWordAt(QStringView text, qsizetype start, qsizetype length) const {
  if (!m_options.WholeWords)
    return true;
  // Checks the character before the match and the one after its end; the edges of the text count
  // as boundaries.
  if (start > 0 && IsSearchWordChar(text[start - 1]))
    return false;
  const qsizetype end = start + length;
  return end >= text.size() || !IsSearchWordChar(text[end]);
}

TTextMatch TTextSearch::Find(const QString& text, qsizetype from) const {
  return m_options.Backward ? FindBackward(text, from) : FindForward(text, from);
}

TTextMatch TTextSearch::FindForward(const QString& text, qsizetype from) const {
  if (!IsValid() || from < 0 || from > text.size())
    return {};
  if (!m_options.RegularExpression) {
    const Qt::CaseSensitivity cs = m_options.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype n = m_options.Text.size();
    // Retrying from at + 1 lets overlapping occurrences be tried when an earlier one fails the
    // whole-word check.
    for (qsizetype at = text.indexOf(m_options.Text, from, cs); at >= 0; at = text.indexOf(m_options.Text, at + 1, cs))
      if (WholeWordAt(text, at, n))
        return {at, n};
    return {};
  }
  // Each try starts further on than the last, so the walk ends.
  for (qsizetype pos = from; pos <= text.size();) {
    // The match runs on the whole text from pos, so lookbehinds and ^ still see what lies before
    // pos.
    const QRegularExpressionMatch m = m_regex.match(text, pos);
    if (!m.hasMatch())
      return {};
    const qsizetype start = m.capturedStart(), length = m.capturedLength();
    if (length > 0 && WholeWordAt(text, start, length))
      return {start, length};
    pos = start + 1;
  }
  return {};
}

TTextMatch TTextSearch::FindBackward(const QString& text, qsizetype from) const {
  if (!IsValid() || from < 0 || from > text.size())
    return {};
  if (!m_options.RegularExpression) {
    const Qt::CaseSensitivity cs = m_options.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype n = m_options.Text.size();
    // Starting at from - n keeps each match ending at or before from: in "abcabc" searching "abc"
    // from 5, at is 2 and the match at 0 is found; a from below n finds nothing.
    qsizetype at = from - n;
    while (at >= 0) {
      // lastIndexOf reads a negative start as counted from the end: never pass one.
      at = text.lastIndexOf(m_options.Text, at, cs);
      if (at < 0)
        break;
      if (WholeWordAt(text, at, n))
        return {at, n};
      --at;
    }
    return {};
  }
  // Only the text before the position is searched; of the places where the pattern matches, the
  // last one wins. Each try starts further on than the last, so the walk ends.
  const QString before = text.left(from);
  TTextMatch best;
  for (qsizetype pos = 0; pos <= before.size();) {
    const QRegularExpressionMatch m = m_regex.match(before, pos);
    if (!m.hasMatch())
      break;
    const qsizetype start = m.capturedStart(), length = m.capturedLength();
    if (length > 0 && WholeWordAt(text, start, length))
      best = {start, length};
    pos = start + 1;
  }
  return best;
}
