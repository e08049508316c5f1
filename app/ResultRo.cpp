/*
 * Gives a fixed-size row of column texts whose out-of-range reads and writes show a message
 * instead, copies column-record lists deeply, and orders records by name case-insensitively.
 */
#include "app/ResultRo.h"

#include "core/Glob.h"
#include "core/TodbcRecords.h"

#include <QCollator>

namespace {
const QString ColumnNumberText = QStringLiteral("Column number is greater than actual columns.");
}

// A negative n gives count 0, so every index is then rejected.
TResultSetRow::TResultSetRow(int n) : count(qMax(0, n)) {
  for (int i = 0; i < count; ++i)
    values << QString();
}

QString TResultSetRow::getValue(int i) const {
  if (i < 0 || i >= count) {
    ShowInfo(ColumnNumberText);
    return QString();
  }
  return values.at(i);
}

void TResultSetRow::setValue(int i, const QString& text) {
  if (i < 0 || i >= count) {
    ShowInfo(ColumnNumberText);
    return;
  }
  values[i] = text;
}

int CopyFieldList(QList<TDBFields*>* target, const QList<TDBFields*>* source) {
  // With no target nothing is copied; only source's size is returned, 0 for a null source.
  if (!target)
    return source ? int(source->size()) : 0;
  target->clear();
  if (!source)
    return 0;
  for (const TDBFields* f : *source) {
    target->append(new TDBFields(*f)); // texts are values: freeing one record leaves the other whole
  }
  return int(source->size());
}

int CompareFieldNames(const TDBFields* a, const TDBFields* b) {
  // Built once per thread and reused by every later call on that thread.
  thread_local QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(a->FieldName, b->FieldName);
}
