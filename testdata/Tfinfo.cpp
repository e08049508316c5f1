/*
 * Implements template reading and writing of the run rules and options, plus the rule's text
 * helpers. The three item readers read one item and add its size to a running count only on
 * success; read() chains them with && into a copy of the record, so the first short or malformed
 * item stops the chain and the copy is dropped. write() emits the same items in the same order,
 * which read() depends on, so both lists must change together.
 */
#include "testdata/Tfinfo.h"

#include "core/Glob.h"
#include "testdata/ColumnType.h"
#include "testdata/TestDataDefaults.h"

#include <QDateTime>
#include <QStringList>

#include <QtEndian>

// ---- Item readers -----------------------------------------------------------------------------

namespace {

// Bytes still readable: for a sequential device only what is available now, for a random-access
// one its size past the current position.
qint64 bytesLeft(QIODevice& f) { return f.isSequential() ? f.bytesAvailable() : f.size() - f.pos(); }

} // namespace

bool ReadTemplateText(QIODevice& f, QString& value, int& moved) {
  // The count is peeked, not read, so a count that fails the checks below leaves the device where
  // it was.
  const QByteArray head = f.peek(4);
  if (head.size() != 4)
    return false;
  const qint32 count = qFromLittleEndian<qint32>(head.constData());
  // A count larger than the bytes after it is refused before any text is read; a count of 100 with
  // 50 bytes left after it fails here.
  if (count < 0 || count > bytesLeft(f) - 4)
    return false;
  const int n = ReadLString(f, value);
  // ReadLString must report the 4 count bytes plus the text bytes; any other figure counts as a
  // short read.
  if (n != 4 + count)
    return false;
  moved += n;
  return true;
}

bool ReadTemplateInt(QIODevice& f, qint32& value, int& moved) {
  qint32 v = 0;
  const int n = ReadInt(f, v);
  // Fewer than 4 bytes leaves both value and moved unchanged.
  if (n != 4)
    return false;
  value = v;
  moved += n;
  return true;
}

bool ReadTemplateFlag(QIODevice& f, bool& value, int& moved) {
  bool v = false;
  const int n = ReadBool(f, v);
  // Like an integer, a flag takes 4 bytes; anything less fails.
  if (n != 4)
    return false;
  value = v;
  moved += n;
  return true;
}

// ---- TTDFieldInfo -----------------------------------------------------------------------------

QString TTDFieldInfo::describe() const {
  // Decided by method alone; a method outside 0 to 4, as read() stores for unknown values, falls
  // to the default text.
  switch (method) {
  case MethodAlwaysNull:
    return QStringLiteral("Always NULL");
  case MethodRandom:
    return QStringLiteral("Random data");
  case MethodFormatted:
    return QStringLiteral("Formatted data");
  case MethodTextFile:
    return QStringLiteral("Input from a text file");
  case MethodTable:
    return QStringLiteral("Input from ") + sourceTable + u'(' + sourceColumn + u')';
  default:
    return QStringLiteral("Error, invalid type");
  }
}

QString TTDFieldInfo::qualifiedSourceTable() const {
  // An owner of only spaces counts as blank, while the table name is used untrimmed.
  if (sourceOwner.trimmed().isEmpty())
    return sourceTable;
  return sourceOwner + u'.' + sourceTable;
}

bool TTDFieldInfo::sameSourceTable(const TTDFieldInfo& other) const {
  // Owners compare trimmed and tables exactly, so owners "" and "  " match.
  return sourceOwner.trimmed() == other.sourceOwner.trimmed() && sourceTable == other.sourceTable;
}

int TTDFieldInfo::read(QIODevice& f, bool* complete) {
  TTDFieldInfo r = *this; // category and parameter number stay
  // method is a qint8 in the rule but a 32-bit item in the file, so it is read into a wider local
  // and range-checked before it is stored.
  qint32 methodValue = method;
  int moved = 0;
  // The order must match write() item for item; && stops at the first failure, so later items are
  // not read and moved counts only the items that succeeded.
  const bool ok = ReadTemplateFlag(f, r.decimalsAllowed, moved) && ReadTemplateFlag(f, r.bitOn, moved) &&
                  ReadTemplateText(f, r.cacheCount, moved) && ReadTemplateText(f, r.percentPerGroup, moved) &&
                  ReadTemplateText(f, r.columnName, moved) && ReadTemplateInt(f, r.sizeAndDigits, moved) &&
                  ReadTemplateInt(f, r.sqlType, moved) && ReadTemplateText(f, r.typeName, moved) &&
                  ReadTemplateText(f, r.increment, moved) && ReadTemplateText(f, r.sourceColumn, moved) &&
                  ReadTemplateText(f, r.inputFile, moved) && ReadTemplateFlag(f, r.sequentialRead, moved) &&
                  ReadTemplateFlag(f, r.includeTime, moved) && ReadTemplateFlag(f, r.excluded, moved) &&
                  ReadTemplateFlag(f, r.autoNumber, moved) && ReadTemplateFlag(f, r.isForeignKey, moved) &&
                  ReadTemplateFlag(f, r.isKey, moved) && ReadTemplateText(f, r.from, moved) &&
                  ReadTemplateFlag(f, r.maxLength, moved) && ReadTemplateText(f, r.recordsPerDay, moved) &&
                  ReadTemplateText(f, r.padding, moved) && ReadTemplateInt(f, r.nullPercent, moved) &&
                  ReadTemplateFlag(f, r.charKeyNumeric, moved) && ReadTemplateInt(f, methodValue, moved) &&
                  ReadTemplateText(f, r.startValue, moved) && ReadTemplateText(f, r.format, moved) &&
                  ReadTemplateText(f, r.sourceTable, moved) && ReadTemplateText(f, r.sourceOwner, moved) &&
                  ReadTemplateText(f, r.tokenNumber, moved) && ReadTemplateText(f, r.to, moved) &&
                  ReadTemplateInt(f, r.columnSize, moved) && ReadTemplateInt(f, r.decimalDigits, moved);
  if (ok) {
    // A method outside the table keeps a value that describe() calls invalid and no generator uses.
    r.method = (methodValue >= MethodAlwaysNull && methodValue <= MethodTable) ? qint8(methodValue) : qint8(-1);
    *this = r;
  }
  // complete is optional; the return value alone cannot tell a full read, since a failure still
  // reports the bytes of the items before it.
  if (complete)
    *complete = ok;
  return moved;
}

int TTDFieldInfo::write(QIODevice& f) const {
  // Every item is written regardless of earlier results; the total is the sum of what each writer
  // returned.
  int n = 0;
  n += WriteBool(f, decimalsAllowed);
  n += WriteBool(f, bitOn);
  n += WriteLString(f, cacheCount);
  n += WriteLString(f, percentPerGroup);
  n += WriteLString(f, columnName);
  n += WriteInt(f, sizeAndDigits);
  n += WriteInt(f, sqlType);
  n += WriteLString(f, typeName);
  n += WriteLString(f, increment);
  n += WriteLString(f, sourceColumn);
  n += WriteLString(f, inputFile);
  n += WriteBool(f, sequentialRead);
  n += WriteBool(f, includeTime);
  n += WriteBool(f, excluded);
  n += WriteBool(f, autoNumber);
  n += WriteBool(f, isForeignKey);
  n += WriteBool(f, isKey);
  n += WriteLString(f, from);
  n += WriteBool(f, maxLength);
  n += WriteLString(f, recordsPerDay);
  n += WriteLString(f, padding);
  n += WriteInt(f, nullPercent);
  n += WriteBool(f, charKeyNumeric);
  // method goes out as a 32-bit integer, the wider item read() expects.
  n += WriteInt(f, method);
  n += WriteLString(f, startValue);
  n += WriteLString(f, format);
  n += WriteLString(f, sourceTable);
  n += WriteLString(f, sourceOwner);
  n += WriteLString(f, tokenNumber);
  n += WriteLString(f, to);
  n += WriteInt(f, columnSize);
  n += WriteInt(f, decimalDigits);
  return n;
}

// ---- TDGOptions -------------------------------------------------------------------------------

int TDGOptions::read(QIODevice& f, bool* complete) {
  // Items go into a copy that replaces the options only when all eight arrived; tableOwner and
  // tableName are not items and survive a read unchanged.
  TDGOptions o = *this;
  int moved = 0;
  const bool ok = ReadTemplateFlag(f, o.autoCommit, moved) && ReadTemplateFlag(f, o.autoRollback, moved) &&
                  ReadTemplateText(f, o.interval, moved) && ReadTemplateText(f, o.interimSQL, moved) &&
                  ReadTemplateFlag(f, o.runInterimQuery, moved) && ReadTemplateText(f, o.table, moved) &&
                  ReadTemplateText(f, o.records, moved) && ReadTemplateFlag(f, o.useTransaction, moved);
  if (ok)
    *this = o;
  if (complete)
    *complete = ok;
  return moved;
}

int TDGOptions::write(QIODevice& f) const {
  // Item order mirrors TDGOptions::read exactly; table is written as the shown text, not owner and
  // name apart.
  int n = 0;
  n += WriteBool(f, autoCommit);
  n += WriteBool(f, autoRollback);
  n += WriteLString(f, interval);
  n += WriteLString(f, interimSQL);
  n += WriteBool(f, runInterimQuery);
  n += WriteLString(f, table);
  n += WriteLString(f, records);
  n += WriteBool(f, useTransaction);
  return n;
}
