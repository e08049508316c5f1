#pragma once
// TDataHolder: the input source of one INSERT parameter during one test data run, for a column
// whose rule reads a text file (method 3) or another table (method 4). The run keeps an array of
// holders, one per parameter, creates them before the first row and deletes them at its end.
//
// Columns that read the same file or the same table share one source: the first of them (in
// parameter order) is the primary, which opens the file or runs one SELECT over all their columns
// on a connection of its own, keeps a cache of lines or rows and advances once per generated row;
// the others are secondaries that take their token of the line or row the primary holds.
//
// A cached file line is the line trimmed, its tokens split at "|". A cached table row keeps each
// column's value apart (dates as comma-separated date text), so no value can split a row. A table's
// values are read whole with their class (core/ValueIO.h): a text or a blob as its own bytes (a
// NUL byte included), an integer's digits, a double's shortest digits that read back as it, NULL
// as NULL; the run binds each as the target column takes it whole, or fails the row.
//
// Everything runs on the run's thread. Status and error texts go to the window as WM_JOB_STATUS
// (4 status, 5 error). The holder owns its file, its connection and its cache.
#include "core/ValueIO.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QFile;
class QObject;
class TDirectDB;
class TRowPages;
class TQueryParam;
class TRandomSource;
class TRowReader;
class TTDFieldInfo;

// One value of a source: its class and bytes (see the top of this file). A file's values are texts.
struct TSourceValue {
  TValueClass cls = TValueClass::Null;
  QByteArray bytes;
};

class TDataHolder {
public:
  TDataHolder();
  ~TDataHolder();
  TDataHolder(const TDataHolder&) = delete;
  TDataHolder& operator=(const TDataHolder&) = delete;

  // Creates the empty cache and lowers the empty flag.
  void createCache();
  // Makes this holder (of parameter position, whose rule is rule) the primary of its source and
  // attaches the holders of the other parameters that read the same source. params maps each
  // parameter to its rule (ColumnNumber); holders has paramCount entries. Does nothing on a holder
  // that is already secondary.
  void setup(const TQueryParam* params, const TTDFieldInfo* rule, const QList<TTDFieldInfo*>& rules,
             TDataHolder* holders, int position, int paramCount, int totalRows);
  // The SELECT of a table source over this holder's column and those of its secondaries, in
  // parameter order, each name quoted for the data source by quoting; gives each of those holders
  // its token (its position in the column list).
  void buildSelect(TDataHolder* holders, int paramCount, const TDirectDB* quoting);
  void setLogin(const QString& dsn, const QString& user, const QString& password);
  void setWindow(QObject* window) { m_window = window; }
  void setRandom(TRandomSource* random) { m_random = random; }
  // source + " -- " + column, for the trace.
  QString describe() const;

  // The value of this holder's column in the current row, cut to maxLength characters when
  // maxLength is above 0. The primary advances its source; a secondary reads its primary's.
  QByteArray readValue(int maxLength, TDataHolder* holders);
  // The same value with its class; maxLength cuts a file's text only (a table's value is whole).
  // Valid until the next read of this holder or its primary.
  const TSourceValue& readSourceValue(int maxLength, TDataHolder* holders);
  // The primary's current line or row, advanced first when advance is set.
  QByteArray readValueFromFile(bool advance, bool sequential);
  const QList<TSourceValue>& readValueFromTable(bool advance, bool sequential);

  // What set-up made of the holder.
  bool isEmpty() const { return m_empty; }
  bool isPrimary() const { return m_primary; }
  int primaryIndex() const { return m_primaryIndex; }
  QString source() const { return m_source; }
  QString column() const { return m_column; }
  int tokenNumber() const { return m_tokenNumber; }
  int cacheCount() const { return m_cacheCount; }
  int percentPerGroup() const { return m_percent; }
  bool isSequential() const { return m_sequential; }
  int totalRows() const { return m_totalRows; }
  QString selectText() const { return m_select; }
  int cachedCount() const;

private:
  // Opens the source on the first read; a primary that advances refills its cache when a group
  // is used up and moves to its next value. False when this call has no value: the source cannot
  // be opened, a read in order has passed the end, or a random read finds the cache empty.
  bool prepareRead(bool advance, bool sequential);
  void refillFile(bool sequential);
  void refillTable(bool sequential);
  bool openFile();
  bool openTable();
  bool readLine(QByteArray& line);
  void sendStatus(const QString& text) const;
  void sendError(const QString& text) const;
  qint64 groupSize() const;
  int draw();

  QObject* m_window = nullptr;
  int m_cacheCount = 0;
  int m_percent = 100;
  bool m_empty = true;
  bool m_primary = true;
  int m_primaryIndex = -1;
  int m_position = -1;   // this holder's parameter position (set-up)
  qint64 m_readsSinceRefill = -1;
  QString m_source;       // the file, or the table as shown (owner.table)
  QString m_sourceOwner;  // a table source: owner and table apart
  QString m_sourceTable;
  QString m_column;
  int m_tokenNumber = 1;
  int m_totalRows = 0;
  std::unique_ptr<QList<QByteArray>> m_lines;       // file source
  std::unique_ptr<QList<QList<TSourceValue>>> m_rows; // table source
  QString m_select;
  std::unique_ptr<QFile> m_file;
  bool m_sequential = false;
  qint64 m_current = -1; // index of the current value in the cache
  bool m_atEnd = false;
  bool m_openFailed = false; // the source could not be opened: empty values, no retry
  bool m_tagged = false;     // the table source's values carry their class (core/ValueIO.h)
  TSourceValue m_token;      // the file value readSourceValue gave last
  bool m_fetched = false;    // a refill of the table has fetched once
  std::unique_ptr<TDirectDB> m_connection;
  std::unique_ptr<TRowPages> m_pages; // MariaDB's rows a page at a time (core/RowPages.h)
  std::unique_ptr<TRowReader> m_reader;
  QString m_dsn;
  QString m_user;
  QString m_password;
  std::vector<qint16> m_columnTypes; // SQL type of each result column
  TRandomSource* m_random = nullptr;
};

// Up to maxChars characters of UTF-8 bytes (a character is a lead byte and its continuations).
QByteArray CutUtf8(const QByteArray& bytes, int maxChars);
// Characters in UTF-8 bytes.
int Utf8Length(const char* p, qsizetype len);
