// Connection strings read attribute by attribute; the contract is in ConnString.h.
#include "core/ConnString.h"

#include <algorithm>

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

// psqlODBC hands the value of pqopt (D5 for short) to libpq as a connection string of its own,
// whose password and sslpassword the driver logs in with.
bool CarriesLibpqOptions(QStringView key) {
  return key.compare(u"pqopt", Qt::CaseInsensitive) == 0 || key.compare(u"D5", Qt::CaseInsensitive) == 0;
}

bool IsLibpqBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// libpq's options ("key = value key='quoted \\' value'") without those whose key names a password,
// the others as written and one blank apart. False where libpq could read them otherwise than
// this reading does (a URI, a quote never closed, a key without '='): the caller keeps none of it.
bool WithoutLibpqPasswords(QStringView options, QString& kept, bool& removed) {
  kept.clear();
  removed = false;
  const qsizetype n = options.size();
  qsizetype i = 0;
  while (i < n && IsLibpqBlank(options[i]))
    ++i;
  const QStringView rest = options.sliced(i);
  if (rest.startsWith(u"postgresql://", Qt::CaseInsensitive) || rest.startsWith(u"postgres://", Qt::CaseInsensitive))
    return false;
  while (i < n) {
    const qsizetype start = i;
    while (i < n && options[i] != u'=' && !IsLibpqBlank(options[i]))
      ++i;
    const QStringView key = options.sliced(start, i - start);
    while (i < n && IsLibpqBlank(options[i]))
      ++i;
    if (key.isEmpty() || i >= n || options[i] != u'=')
      return false;
    ++i;
    while (i < n && IsLibpqBlank(options[i]))
      ++i;
    if (i < n && options[i] == u'\'') {
      for (++i;; ++i) {
        if (i >= n)
          return false;
        if (options[i] == u'\\')
          ++i;
        else if (options[i] == u'\'')
          break;
      }
      ++i;
    } else {
      for (; i < n && !IsLibpqBlank(options[i]); ++i)
        if (options[i] == u'\\')
          ++i;
      i = std::min(i, n);
    }
    const QStringView option = options.sliced(start, i - start);
    if (NamesPassword(key)) {
      removed = true;
    } else {
      if (!kept.isEmpty())
        kept += u' ';
      kept += option;
    }
    while (i < n && IsLibpqBlank(options[i]))
      ++i;
  }
  return true;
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
    QString rewritten; // the attribute without the passwords its value carries, where it carries any
    if (a.Form != TConnValueForm::None && CarriesLibpqOptions(a.Key)) {
      if (a.Form == TConnValueForm::Unclosed || (a.Form == TConnValueForm::Plain && HoldsQuoting(a.Value))) {
        cut = true;
        break;
      }
      QString options;
      bool removed = false;
      if (!WithoutLibpqPasswords(a.Unbraced(), options, removed))
        continue; // read otherwise by libpq: none of it is kept
      if (removed && options.isEmpty())
        continue;
      if (removed)
        rewritten = a.Key.toString() + QStringLiteral("={") + options.replace(u'}', QStringLiteral("}}")) + u'}';
    }
    if (!first)
      out += u';';
    if (rewritten.isEmpty())
      out += a.Text;
    else
      out += rewritten;
    first = false;
  }
  if (!cut && !out.isEmpty() && !out.endsWith(u';') && QStringView(text).trimmed().endsWith(u';'))
    out += u';';
  return out;
}
