/*
 * Frees the lists of a table holder and of a procedure record, finds where a primary-key column
 * sits in the field list, gives an index's column names apart, and sorts SQL type codes into the
 * categories declared in the header.
 */
#include "core/TodbcRecords.h"

namespace {
// Frees the records and the list itself.
template <class T> void FreeList(QList<T*>*& list) {
  FreeRecords(list);
  delete list;
  list = nullptr;
}
} // namespace

void ClearHolderDetails(TDBTableHolder* holder) {
  if (!holder)
    return;
  FreeList(holder->FieldList);
  FreeList(holder->IndexList);
  FreeList(holder->PKFieldList);
  FreeList(holder->FKFieldList);
  FreeList(holder->TriggerList);
  // Lists are gone now, so the keys are marked unread and get read again on the next look-up.
  holder->KeysPending = true;
}

void TPKField::FindFieldIndex(const QList<TDBFields*>* fieldList) {
  if (!fieldList)
    return;
  for (qsizetype i = 0; i < fieldList->size(); ++i) {
    if (fieldList->at(i) && fieldList->at(i)->FieldName == PKFieldName) {
      FieldIndex = qint32(i);
      return;
    }
  }
  // -2 tells "looked up, not found" apart from -1, "never looked up".
  FieldIndex = -2;
}

QStringList TDBIndex::columnList() const {
  // A filled ColumnNames wins. With both empty, the empty ColumnNames is returned rather than
  // splitting "" into one blank name.
  if (!ColumnNames.isEmpty() || Columns.isEmpty())
    return ColumnNames;
  return Columns.split(QStringLiteral(", "));
}

TDBProcs::~TDBProcs() { FreeList(ParamList); }

void TDBProcs::clearParams() {
  if (!ParamList)
    return;
  for (TDBProcFields* p : *ParamList)
    delete p;
  // The list object stays, so ParamList is still non-null afterwards.
  ParamList->clear();
}

int getSQLTypeCategory(qint16 sqlType) {
  switch (sqlType) {
  case 1: case 12: case -1: case -8: case -9: case -10:
    return 0;
  case 2: case 3: case 4: case 5: case 6: case 7: case 8: case -5: case -6:
    return 1;
  case 9: case 10: case 11: case 91: case 92: case 93:
    return 2;
  case -7:
    return 3;
  default:
    // Any code not listed, for example -4, falls here.
    return 4;
  }
}
