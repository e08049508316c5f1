#pragma once
// The rules of a test data run: one TTDFieldInfo per column of the table to fill (how its values
// are made) and one TDGOptions for the run (how many rows, transaction, interim query). The wizard
// builds and edits them, the engine TGenData (GenData.h) reads them, and both travel in a test
// data template file ("*.tdt"), whose items each class reads and writes here.
//
// Plain records: their holder (the wizard, or an engine that loaded a template on its own) creates
// and deletes them. Numbers the user types stay texts and are converted where they are used.
//
// Template encoding (little-endian, no padding): a text is a 32-bit byte count and its UTF-8
// bytes, an integer 32 bits, a flag a 32-bit 0 or 1 (any non-zero reads as true). A read takes
// every item of the record or none: a record cut short by the end of the file is left as it was.
#include <QIODevice>
#include <QString>

// Generation methods of a rule.
constexpr qint8 MethodAlwaysNull = 0;
constexpr qint8 MethodRandom = 1;
constexpr qint8 MethodFormatted = 2;
constexpr qint8 MethodTextFile = 3;
constexpr qint8 MethodTable = 4;

// SQL type categories (getSQLTypeCategory).
constexpr qint8 CategoryCharacter = 0;
constexpr qint8 CategoryNumeric = 1;
constexpr qint8 CategoryDateTime = 2;
constexpr qint8 CategoryBit = 3;
constexpr qint8 CategoryOther = 4;

// The items of one rule in a template, and the least bytes they take (32 four-byte items).
constexpr int RuleItemCount = 32;
constexpr int RuleMinBytes = RuleItemCount * 4;

class TTDFieldInfo {
public:
  TTDFieldInfo() = default;

  // "Always NULL", "Random data", "Formatted data", "Input from a text file", "Input from " +
  // source table + "(" + source column + ")", or "Error, invalid type".
  QString describe() const;
  // Source owner + "." + source table, or the table alone when the owner is blank (for display;
  // statements take owner and table apart).
  QString qualifiedSourceTable() const;
  // Whether two rules read the same source table (owner and table compared apart).
  bool sameSourceTable(const TTDFieldInfo& other) const;

  // The rule's 32 template items at the device's position; each returns the bytes moved. read
  // changes the rule only when every item was there (complete, when given, says which); the
  // category and the parameter number are not part of a template.
  int read(QIODevice& f, bool* complete = nullptr);
  int write(QIODevice& f) const;

  qint8 category = CategoryCharacter; // SQL type category of the column, set from its SQL type
  qint8 method = MethodAlwaysNull;
  qint32 nullPercent = 30;            // share of rows that get NULL, 0 to 100
  bool isKey = false;                 // the only column of a unique index
  bool isForeignKey = false;
  bool autoNumber = false;            // the database makes the value: left out of the INSERT
  bool excluded = false;              // left out of the INSERT by the user
  bool decimalsAllowed = false;
  bool maxLength = false;             // character values always take the column's full length
  bool includeTime = true;            // date values carry a time of day
  bool sequentialRead = false;        // an input source is read in order, not at random
  bool bitOn = false;                 // formatted bit value
  bool charKeyNumeric = true;         // a character key takes numbers (true) or formatted values
  QString columnName;
  qint32 sqlType = 0;
  QString typeName;
  qint32 columnSize = 0;
  qint32 decimalDigits = 0;
  qint32 sizeAndDigits = 0;           // column size + decimal digits - 1; kept, read by no generator
  qint32 paramNumber = 0;             // 1-based INSERT parameter, 0 when left out; set by the run
  QString from;                       // range start, date range start, key seed or starting string
  QString to;                         // range end
  QString startValue;                 // where a sequence or a run of unique values starts
  QString format;                     // format text of character values
  QString increment;                  // step of a numeric sequence
  QString padding;                    // left padding of a numeric character key
  QString inputFile;                  // method 3
  QString tokenNumber;                // 1-based token of a text-file line
  QString sourceOwner;                // method 4
  QString sourceTable;
  QString sourceColumn;
  QString recordsPerDay;              // values per day of a per-day date sequence
  QString cacheCount = QStringLiteral("1000");
  QString percentPerGroup = QStringLiteral("100");
};

class TDGOptions {
public:
  TDGOptions() = default;

  // The eight option items of a template (auto commit, auto rollback, interval, interim SQL, run
  // interim query, table, records, use transaction); the same all-or-nothing rule as a rule.
  int read(QIODevice& f, bool* complete = nullptr);
  int write(QIODevice& f) const;

  bool useTransaction = false;   // all INSERTs in one transaction (auto-commit off)
  bool autoCommit = true;        // commit at the end without asking
  bool autoRollback = false;     // roll back after an error without asking
  bool runInterimQuery = false;
  QString interval = QStringLiteral("500");
  QString interimSQL;
  QString table;                 // the (qualified) table to fill, as shown and kept in a template
  QString records = QStringLiteral("1000");
  // The table to fill, owner and name apart as the catalog gives them (not part of a template).
  // A name left empty stands for the table text taken whole as one name, with no owner.
  QString tableOwner;
  QString tableName;
  QString ownerPart() const { return tableName.isEmpty() ? QString() : tableOwner; }
  QString namePart() const { return tableName.isEmpty() ? table : tableName; }
};

// Template item readers that refuse rather than guess: false when the item is cut short or a
// text's count is negative or larger than the bytes left. Shared by the template readers.
bool ReadTemplateText(QIODevice& f, QString& value, int& moved);
bool ReadTemplateInt(QIODevice& f, qint32& value, int& moved);
bool ReadTemplateFlag(QIODevice& f, bool& value, int& moved);
