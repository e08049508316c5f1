#include "core/Contalgo.h"

#include "core/ORVExcep.h"

void* THashtable::get(const QString& name) const {
  for (const TNameValuePair& p : m_pairs)
    if (p.name == name)
      return p.value;
  return nullptr;
}

int THashtable::put(const QString& name, void* value) {
  for (const TNameValuePair& p : m_pairs)
    if (p.name == name)
      throw Exception(QStringLiteral("Key value already exist in the hashtable"));
  m_pairs.append(TNameValuePair(name, value));
  return int(m_pairs.size());
}

TStringTokenizer::TStringTokenizer(const QString& text) : m_text(text), m_delimiter(QStringLiteral(" ")) { split(); }

TStringTokenizer::TStringTokenizer(const QString& text, const QString& delimiter)
    : m_text(text), m_delimiter(delimiter) {
  split();
}

void TStringTokenizer::split() {
  m_tokens.clear();
  m_cursor = 0;
  auto store = [this](QString& token) {
    if (!token.isEmpty() || !m_skipEmpty)
      m_tokens << token;
    token.clear();
  };
  if (m_delimiter.isEmpty()) {
    // Nothing to cut at: the whole text is the one token.
    QString all = m_text;
    store(all);
    return;
  }
  // Cut at each occurrence of the delimiter, searched from the end of the last cut, so that a
  // partial match never hides a whole one ("aab" at "ab" gives "a").
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = m_text.indexOf(m_delimiter, from);
    QString token = m_text.mid(from, at < 0 ? -1 : at - from);
    store(token);
    if (at < 0)
      break;
    from = at + m_delimiter.size();
  }
}

QString TStringTokenizer::tokenAt(int index) const {
  return index >= 0 && index < m_tokens.size() ? m_tokens.at(index) : QString();
}

QString TStringTokenizer::nextToken() {
  if (m_cursor >= m_tokens.size())
    return QString();
  return m_tokens.at(m_cursor++);
}
