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
  const qsizetype last = m_delimiter.size() - 1;
  qsizetype k = 0; // delimiter characters matched so far
  QString token, pending;
  for (QChar c : m_text) {
    if (c == m_delimiter.at(k)) {
      if (k == last) {
        store(token);
        pending.clear();
        k = 0;
      } else {
        pending += c;
        ++k;
      }
    } else {
      // A broken partial match goes to the token; c is not retried as a delimiter start.
      token += pending;
      token += c;
      pending.clear();
      k = 0;
    }
  }
  token += pending;
  store(token);
}

QString TStringTokenizer::tokenAt(int index) const {
  return index >= 0 && index < m_tokens.size() ? m_tokens.at(index) : QString();
}

QString TStringTokenizer::nextToken() {
  if (m_cursor >= m_tokens.size())
    return QString();
  return m_tokens.at(m_cursor++);
}
