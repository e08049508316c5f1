// Connection strings read attribute by attribute; the contract is in ConnString.h.
#include "core/ConnString.h"

namespace {

// Whether an attribute's key names a password: PWD, PASSWORD, SSLPassword, ENCRYPT_PWD ...
bool NamesPassword(QStringView key) {
  return key.contains(u"PWD", Qt::CaseInsensitive) || key.contains(u"PASSWORD", Qt::CaseInsensitive) ||
         key.contains(u"PASSWD", Qt::CaseInsensitive);
}

// Whether a plain password holds what another reader could take as quoting.
bool HoldsQuoting(QStringView value) {
  for (const QChar c : value)
    if (c == u'{' || c == u'}' || c == u'"' || c == u'\\')
      return true;
  return false;
}

} // namespace

QString TConnAttribute::Unbraced() const {
  if (Form != TConnValueForm::Braced)
    return Value.toString();
  QString out;
  const QStringView inner = Value.sliced(1, Value.size() - 2);
  out.reserve(inner.size());
  for (qsizetype j = 0; j < inner.size(); ++j) {
    out += inner[j];
    if (inner[j] == u'}')
      ++j; // the second of "}}"
  }
  return out;
}

qsizetype TConnStringReader::Closing(qsizetype open) {
  // A run of '}' is paired from its start whichever brace the search began at, so once a search
  // has reached the end of the text none after it can close either.
  const qsizetype n = s.size();
  if (open >= noBraceFrom)
    return -1;
  for (qsizetype j = open + 1; j < n; ++j) {
    if (s[j] != u'}')
      continue;
    if (j + 1 < n && s[j + 1] == u'}') {
      ++j;
      continue;
    }
    return j + 1;
  }
  noBraceFrom = open;
  return -1;
}

bool TConnStringReader::Next(TConnAttribute& attribute) {
  const qsizetype n = s.size();
  if (stopped || i >= n)
    return false;
  const qsizetype start = i;
  qsizetype eq = -1;
  qsizetype valueEnd = -1;
  TConnValueForm form = TConnValueForm::None;
  while (i < n && s[i] != u';') {
    if (s[i] != u'=' || eq >= 0) {
      ++i;
      continue;
    }
    eq = i++;
    form = TConnValueForm::Plain;
    if (i < n && s[i] == u'{') {
      const qsizetype end = Closing(i);
      if (end < 0) {
        form = TConnValueForm::Unclosed;
        continue;
      }
      valueEnd = end;
      i = end;
      while (i < n && s[i] == u' ')
        ++i;
      if (i < n && s[i] != u';') {
        form = TConnValueForm::TextAfterBrace;
        stopped = true;
      } else {
        form = TConnValueForm::Braced;
      }
      break;
    }
  }
  if (valueEnd < 0)
    valueEnd = i;
  attribute.Text = s.sliced(start, i - start);
  attribute.Form = form;
  if (eq >= 0) {
    attribute.Key = s.sliced(start, eq - start).trimmed();
    attribute.Value = s.sliced(eq + 1, valueEnd - eq - 1);
  } else {
    attribute.Key = attribute.Text.trimmed();
    attribute.Value = QStringView();
  }
  if (!stopped && i < n)
    ++i; // the ';'
  return true;
}

QString RemovePasswordAttributes(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool first = true;
  bool cut = false; // the rest could be read otherwise: nothing more is kept
  TConnStringReader reader(text);
  TConnAttribute a;
  while (reader.Next(a)) {
    const bool secret = a.Form == TConnValueForm::None
                            ? a.Key.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
                                  a.Key.compare(u"PASSWORD", Qt::CaseInsensitive) == 0
                            : NamesPassword(a.Key);
    if (a.Form == TConnValueForm::TextAfterBrace ||
        (secret && (a.Form == TConnValueForm::Unclosed || (a.Form == TConnValueForm::Plain && HoldsQuoting(a.Value))))) {
      cut = true;
      break;
    }
    if (secret || a.Text.trimmed().isEmpty())
      continue;
    if (!first)
      out += u';';
    out += a.Text;
    first = false;
  }
  if (!cut && !out.isEmpty() && !out.endsWith(u';') && QStringView(text).trimmed().endsWith(u';'))
    out += u';';
  return out;
}
