#pragma once
// The column texts of one row read for a plug-in extension node of the catalog tree, and two
// helpers over lists of column records that printing uses.
#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;

class TResultSetRow {
public:
  // n empty texts, no object.
  explicit TResultSetRow(int n);
  ~TResultSetRow() = default;
  TResultSetRow(const TResultSetRow&) = delete;
  TResultSetRow& operator=(const TResultSetRow&) = delete;

  // The text of column i (from 0); another i shows "Column number is greater than actual
  // columns." and gives "".
  QString getValue(int i) const;
  // Stores text as column i; another i shows the same box and stores nothing.
  void setValue(int i, const QString& text);
  int getCount() const { return count; }

  // The catalog object the row belongs to (borrowed).
  void setObject(void* o) { object = o; }
  void* getObject() const { return object; }

private:
  QStringList values;
  int count = 0;
  void* object = nullptr;
};

// Empties target (its records are not destroyed: the caller owns them) and appends a copy of
// every record of source, in order. Returns the number of records in source.
int CopyFieldList(QList<TDBFields*>* target, const QList<TDBFields*>* source);

// Orders two column records by name, case ignored in the user's locale: negative when a sorts
// first, 0 when equal, positive otherwise.
int CompareFieldNames(const TDBFields* a, const TDBFields* b);
