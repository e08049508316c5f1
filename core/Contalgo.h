#pragma once
// Two small containers: THashtable, a name-to-value table kept as a list searched in order, and
// TStringTokenizer, which cuts a text into tokens at a delimiter of one or more characters.
#include <QList>
#include <QString>
#include <QStringList>

// A name and a value the pair does not own.
class TNameValuePair {
public:
  TNameValuePair(const QString& name, void* value) : name(name), value(value) {}
  QString name;
  void* value = nullptr;
};

// Pairs in the order they were put; names are unique and compared with regard to case.
class THashtable {
public:
  // The value put under name, or nullptr.
  void* get(const QString& name) const;
  // Appends the pair and returns the number of pairs; a name already present raises Exception
  // "Key value already exist in the hashtable" and leaves the table unchanged.
  int put(const QString& name, void* value);
  int count() const { return int(m_pairs.size()); }

private:
  QList<TNameValuePair> m_pairs;
};

// Splits the text at once; empty tokens are never kept. The default delimiter is one blank (tab
// and line breaks are ordinary characters then).
class TStringTokenizer {
public:
  explicit TStringTokenizer(const QString& text);
  TStringTokenizer(const QString& text, const QString& delimiter);

  int countTokens() const { return int(m_tokens.size()); }
  // The token at index (0-based); "" when index is not a token's.
  QString tokenAt(int index) const;
  bool hasMoreTokens() const { return m_cursor < m_tokens.size(); }
  // The token at the cursor, which advances; "" past the last token.
  QString nextToken();

private:
  void split();

  QString m_text;
  QString m_delimiter;
  QStringList m_tokens;
  qsizetype m_cursor = 0;
  bool m_skipEmpty = true;
};
