// Text as a message shows it; the contract is in ShownText.h.
#include "platform/ShownText.h"

#include <algorithm>

namespace {

// Uppercase hex digits, indexed by a four-bit value.
const char HexDigits[] = "0123456789ABCDEF";

// True for a character that ShownText replaces. Below U+0020 that is every C0 control when line
// breaks are escaped, otherwise all but LF, CR and tab. Above U+0020 it is DEL and the hidden
// controls.
bool Escaped(QChar c, TLineBreaks lineBreaks) {
  const char16_t u = c.unicode();
  if (u < 0x20)
    return lineBreaks == TLineBreaks::Escaped || (u != u'\n' && u != u'\r' && u != u'\t');
  return u == 0x7F || IsHiddenControl(u);
}

} // namespace

bool IsHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString ShownText(const QString& text, TLineBreaks lineBreaks) {
  const auto escaped = [lineBreaks](QChar c) { return Escaped(c, lineBreaks); };
  // Text that needs no escape comes back unchanged, without building a copy.
  if (std::none_of(text.begin(), text.end(), escaped))
    return text;
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    if (!escaped(c)) {
      out += c;
      continue;
    }
    const char16_t u = c.unicode();
    if (u < 0x80) {
      out += QLatin1String("\\x");
    } else {
      out += QLatin1String("\\u");
      out += QLatin1Char(HexDigits[u >> 12]);
      out += QLatin1Char(HexDigits[(u >> 8) & 0xF]);
    }
    out += QLatin1Char(HexDigits[(u >> 4) & 0xF]);
    out += QLatin1Char(HexDigits[u & 0xF]);
  }
  return out;
}
