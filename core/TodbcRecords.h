#pragma once
// The catalog records: what the catalog readers of TDirectDB read about tables, views and stored
// procedures, kept as plain records. TDBTable (Tdbobjects.h) wraps a table record, the DDL writer
// and the binary table record read them, and the windows show them.
//
// Lists are absent (nullptr) until read. A table holder frees its texts only: its lists and their
// records are freed by TDBTable::clearDetails, or by ClearHolderDetails for a holder kept outside
// a TDBTable. A procedure record owns its parameter list.
#include <QList>
#include <QString>
#include <QStringList>

class TDirectDB;
class TDBPlugin;
class TDBTableCollection;
class TDBProcCollection;

// Object kinds: the holder's Kind and the first argument of every table reader. Kinds 2 and 4 are
// requests; they reach a holder only through TDirectDB::FillTableHolder, which keeps the kind asked for.
constexpr qint8 KindTable = 0;
constexpr qint8 KindView = 1;
constexpr qint8 KindTableAndSystemTable = 2;
constexpr qint8 KindSystemTable = 3;
constexpr qint8 KindTableAndView = 4;
constexpr qint8 KindOther = 5;

// One column of a table, or of a result set.
class TDBFields {
public:
  TDBFields() = default;

  QString FieldName;
  QString TypeName;           // as the driver reports it
  qint32 Size = 0;            // COLUMN_SIZE (result columns: the display size)
  qint16 SQLType = 0;
  qint16 CType = 0;           // C type used for binding (result columns only)
  qint32 cbPrecision = 0;     // precision; the catalog readers store COLUMN_SIZE here as well
  qint16 ibScale = 0;         // DECIMAL_DIGITS; 0 when NULL
  bool Nullable = false;
  QString DefaultValue;       // COLUMN_DEF; empty when NULL or not read
  bool LongData = false;      // a result column of SQL type -1 or -4
  bool Unsigned = false;      // a result column of an integer type the driver describes as unsigned
  qint32 Spare = 0;           // carried unchanged by the table record; nothing else uses it
  bool ModelOnly = false;     // exists only in a drawn model
};

// One index, built by TDirectDB::FillIndexInformation.
class TDBIndex {
public:
  QString IndexName;
  QString Columns;            // the column names in index order, joined by ", " (for display)
  QStringList ColumnNames;    // the same names apart; empty for an index read back from a file
  // The column names apart: ColumnNames, or Columns split at ", " where only the text is known.
  QStringList columnList() const;
  bool Unique = false;
  bool Ascending = true;
  qint32 Pages = 0;
};

// One primary-key column.
class TPKField {
public:
  TPKField() = default;
  ~TPKField() = default;

  // Sets FieldIndex to the position of the first column of fieldList named exactly PKFieldName,
  // or to -2 when there is none; without a list nothing changes.
  void FindFieldIndex(const QList<TDBFields*>* fieldList);

  QString PKFieldName;
  QString KeyName;
  qint32 KeySeq = -1;
  qint32 FieldIndex = -1;     // -1 not looked up, -2 absent
  bool ModelOnly = false;
};

// One foreign-key column of a table (the referencing table).
class TFKField {
public:
  TFKField() = default;
  ~TFKField() = default;

  QString PKTableOwner;       // owner of the referenced table
  QString PKTableName;        // the referenced table
  QString PKColumnName;       // the referenced column
  QString FKColumnName;       // this table's column
  bool ModelOnly = false;
  // What the catalog gives to tell the keys of one table apart; not part of the table record.
  QString FKName;             // FK_NAME; empty when the driver gives none
  qint32 KeySeq = 0;          // KEY_SEQ; 0 when not known
};

// One trigger, read through the database plug-in.
class TTrigger {
public:
  ~TTrigger() = default;
  QString TriggerName;
  QString TriggerType;        // one letter; "E" when the plug-in gives none
  QString Body;
};

// One table or view.
class TDBTableHolder {
public:
  TDBTableHolder() = default;
  // Frees the texts only; see ClearHolderDetails.
  ~TDBTableHolder() = default;
  TDBTableHolder(const TDBTableHolder&) = delete;
  TDBTableHolder& operator=(const TDBTableHolder&) = delete;

  QString TableName;
  QString Owner;              // empty when the driver gives none
  QString Remarks;
  QString PKText;             // key columns in key order joined by ", ", or CapabilityNotSupportedText
  QString FKText;
  QString RefByText;
  bool KeysPending = true;    // keys not read yet
  bool Selected = false;
  qint8 Kind = KindTable;
  QList<TDBFields*>* FieldList = nullptr;
  QList<TDBIndex*>* IndexList = nullptr;
  QList<TPKField*>* PKFieldList = nullptr;
  QList<TFKField*>* FKFieldList = nullptr;
  QList<TTrigger*>* TriggerList = nullptr;
};

// Frees every record of the holder's five lists and the lists (each becomes absent), and marks
// the keys as not read, so that they are read again on the next look-up.
void ClearHolderDetails(TDBTableHolder* holder);

// Deletes the records of a list, last to first, and empties it (a null list is left alone).
template <class T> void FreeRecords(QList<T*>* list) {
  if (!list)
    return;
  for (qsizetype i = list->size() - 1; i >= 0; --i)
    delete list->at(i);
  list->clear();
}

// Frees the records of a list and the list itself; the list becomes absent (read again on next
// need).
template <class T> void DropRecords(QList<T*>*& list) {
  FreeRecords(list);
  delete list;
  list = nullptr;
}

// One parameter of a stored procedure, built by TDirectDB::FillProcedureDetail.
class TDBProcFields {
public:
  QString ParamName;
  QString TypeName;
  qint32 ColumnSize = 0;
  qint16 ParamType = 0;       // 1 input, 2 input/output, 3 result column, 4 output, 5 return value
  qint16 DataType = 0;        // SQL data type
  qint16 DecimalDigits = 0;
  qint16 Nullable = 0;        // 0 no nulls, 1 nullable, 2 unknown
};

// One stored procedure.
class TDBProcs {
public:
  TDBProcs() = default;
  ~TDBProcs();
  TDBProcs(const TDBProcs&) = delete;
  TDBProcs& operator=(const TDBProcs&) = delete;

  // The procedure's DDL as the plug-in fetches it on the connection; empty without a plug-in.
  QString getDDL(TDBPlugin* plugin, TDirectDB* db);
  // The name a call or a DDL query gives the procedure on db: servers with numbered procedure
  // groups list a procedure as "name;1", and there the group number is cut; elsewhere ";1" is part
  // of the name.
  QString CallableName(TDirectDB* db) const;
  // The same from the name as listed and the server's SQL_DBMS_NAME.
  static QString CallableName(const QString& listedName, const QString& dbmsName);
  // Frees every parameter record; the list stays (empty) when it existed.
  void clearParams();

  QString ProcName;           // as listed: may end in a group number (";1"), see CallableName
  QString Owner;
  bool Selected = false;
  QList<TDBProcFields*>* ParamList = nullptr;
  QString ReportText;         // the schema comparison's
};

// SQL type categories: 0 character, 1 numeric, 2 date and time, 3 bit, 4 other.
int getSQLTypeCategory(qint16 sqlType);
