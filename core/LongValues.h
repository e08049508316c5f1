#pragma once
// Long values of a table read apart from its rows. A driver copies a value several times before
// the program reads a byte of it (psqlODBC holds a bytea as hex digits in libpq's buffer, in its
// result and in its own conversions), so a value of hundreds of MB read through the rows' result
// costs several times its size however the program reads it. A table source's rows are therefore
// read through a query that carries a text or binary value only when it is short; a longer one
// comes as NULL with its length in bytes, and its row with its locator (PostgreSQL's table oid and
// ctid; NULL in a row with no value apart, so that ordinary rows cost a NULL or two more), and the
// value is read afterwards a slice at a time by a statement of its own on the same connection
// (TLongValueReader), the program holding a slice at once. A value's length is read from its header
// (octet_length), which does not load the value.
//
// Who uses it: the table transfer and the text export of a source whose query is a plain select of
// one table's columns (PlainTableSelect): SELECT and column names or "*", FROM and the table's name,
// nothing else but a closing ";". Any other query, a view or a table without a locator, and a
// server other than PostgreSQL, read as before.
//
// Same rows: the reading query and the slices must see the same row. The caller reads them in one
// transaction of its own at REPEATABLE READ (TApartSnapshot), so that every statement of it reads one
// snapshot; a row that is gone or whose value has another length when its slices are read fails
// aloud ("could not be read whole"), never with another value.
//
// Text: PostgreSQL cuts a text by characters; the reader asks for characters and counts those of
// each slice, so that the bytes it hands out are exactly the value's. Binary values come as the
// caller asks for them: raw bytes (SQL_C_BINARY) or the driver's hex digits (SQL_C_CHAR).
//
// Same thread as the connection. Names are written by the connection's quoting service, the
// locator and the offsets are bound.
#include "core/TableLookup.h"
#include "core/ValueIO.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

class TDBFields;
class TDirectDB;

// A text or binary value of more than this many bytes is read apart from its row.
constexpr qint64 LongValueApartBytes = 4 * 1024 * 1024;

// Whether a PostgreSQL column of a result may hold a long text or binary value (text, bytea, a
// varchar without a length or of a long one): octet_length reads such a value's length from its
// header, without the value, and substr reads a part of it. A varchar of a length that psqlODBC
// reports (it reports one without a length as 255 characters) holds no long value.
bool PgMayBeLong(const TDBFields& f);

// The table sql reads when it is a plain select of its columns (see the top of this file), read as
// the server of db reads it; false otherwise.
bool PlainTableSelect(TDirectDB* db, const QString& sql, TTableName& table);

// How a table source's rows are read with their long values apart.
struct TApartPlan {
  TTableName table;
  QString query; // the reading query: the source's columns, then the lengths and the locator
  // Per source column (from 0): the result column (from 1) of its length in bytes where the value
  // is read apart (else NULL), 0 when its values are never read apart. Such a column's value is
  // NULL in the reading query when its length is more than LongValueApartBytes.
  std::vector<int> lengthColumn;
  std::vector<char> text; // per source column: its values are texts (cut by characters)
  int locatorColumn = 0;  // the result column of the row's locator (NULL where no value is apart)
  bool any() const { return locatorColumn > 0; }
};

// The plan for reading sql, described as columns (the source's, in order), on db; false when sql
// is no plain table select, the server reads no value apart, no column may hold a long value, or
// the table has no locator (a view). Each value is read as ExactColumn reads it (withClass, target:
// see core/ValueIO.h).
bool PlanApart(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns, bool withClass,
               TValueServer target, TApartPlan& plan);

// Puts db in a transaction of its own at REPEATABLE READ for the reading query and the slices;
// the destructor ends it (nothing was written) and puts auto-commit and the isolation back.
class TApartSnapshot {
public:
  explicit TApartSnapshot(TDirectDB* db);
  ~TApartSnapshot();
  TApartSnapshot(const TApartSnapshot&) = delete;
  TApartSnapshot& operator=(const TApartSnapshot&) = delete;
  bool ok() const { return m_ok; }

private:
  TDirectDB* m_db;
  bool m_ok = false;
  SQLULEN m_isolation = 0;
};

// Reads values of one table apart, a slice at a time, one value after another.
class TLongValueReader {
public:
  // Bytes of the value at most in one slice.
  static constexpr qint64 SliceBytes = 4 * 1024 * 1024;

  TLongValueReader(TDirectDB* db, const TTableName& table);
  ~TLongValueReader();
  TLongValueReader(const TLongValueReader&) = delete;
  TLongValueReader& operator=(const TLongValueReader&) = delete;

  // Starts the value of column (its name; text: cut by characters) of the row at locator, which
  // the reading query said holds bytes bytes; cType as the value is handed out (see the top).
  // False (why) when the piece statement cannot be made.
  bool Start(const QString& column, bool text, SQLSMALLINT cType, const QByteArray& locator, qint64 bytes,
             QString& why);
  // Fills into with the value's next bytes, up to max; the bytes filled (0 at the value's end), -1
  // (why) when the value could not be read whole.
  qint64 Read(char* into, qint64 max, QString& why);
  // Whether the value has been handed out whole.
  bool AtEnd() const { return m_done >= m_total && m_carryPos >= m_carry.size(); }

private:
  bool Prepare(const QString& column, bool text, QString& why);
  // Reads the next slice into m_carry; false (why) when it does not come as the value said.
  bool NextSlice(QString& why);

  TDirectDB* m_db;
  TTableName m_table;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
  QString m_column;     // the column m_stmt reads
  bool m_text = false;
  SQLSMALLINT m_cType = SQL_C_BINARY;
  QByteArray m_locator;
  qint64 m_total = 0;   // the value's bytes
  qint64 m_done = 0;    // bytes of the value read into slices
  qint64 m_next = 1;    // where the next slice begins: a byte, or a text's character (from 1)
  QByteArray m_carry;   // the last slice as handed out (hex digits of a binary value as text)
  qsizetype m_carryPos = 0;
  std::vector<char> m_buffer;
  qint64 m_bytesPerChar100 = 100; // a text's bytes per character in its last slice, times 100
};
