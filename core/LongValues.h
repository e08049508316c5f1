#pragma once
// Long values of a table read apart from its rows. A driver copies a value several times before
// the program reads a byte of it (psqlODBC holds a bytea as hex digits in libpq's buffer, in its
// result and in its own conversions; the SQLite driver holds each value whole, and the program's
// forms of SQLite's values carry a blob as hex digits inside a text), so a value of hundreds of MB
// read through the rows' result costs several times its size however the program reads it. A
// table source's rows are therefore read through a query that carries a text or binary value only
// when it is short; a longer one comes as NULL, and its row with its locator (NULL in a row with no
// value apart, so that ordinary rows cost a NULL more) and the value's length in bytes, and the
// value is read afterwards a slice at a time by a statement of its own on the same connection
// (TLongValueReader), the program holding a slice at once.
//
// Who uses it: the table transfer, the text export and the Data Scripting Wizard of a source whose
// query is a plain select of one table's columns (PlainTableSelect): SELECT and column names or "*",
// FROM and the table's name, perhaps WHERE and a condition, which the reading query keeps as
// written, nothing else but a closing ";"; and the unattended query's output of such a statement
// (TDirectDB::ExecuteToOutput). Any other query, a view or a table without a locator, and a server
// other than PostgreSQL, SQLite and MariaDB, read as before.
//
// Per server:
//   - PostgreSQL: the text, bytea and long varchar columns; their lengths come in columns of their
//     own (octet_length, read from the value's header), the locator is the table's oid and the
//     row's ctid. PostgreSQL cuts a text by characters; the reader asks for characters and counts
//     those of each slice, so that the bytes it hands out are exactly the value's. Binary values come
//     as the caller asks for them: raw bytes (SQL_C_BINARY) or the driver's hex digits (SQL_C_CHAR).
//   - SQLite: every column, whatever its declared type (any column may hold a text or a blob).
//     The locator is the rowid (a table WITHOUT ROWID, a view, or a table with a column named rowid,
//     _rowid_ or oid reads as before), and the locator column carries, after it, each value's
//     storage class and a blob's length in bytes (ApartRow), read from its header. A text's bytes
//     are counted (SQLite loads it for that, as it does for each slice): by the reading query to
//     tell a long one, by the reader again for its length, on a statement of its own, which does
//     not keep the copy past the count. A slice is cut from the value's bytes, so that a character
//     across two slices comes whole and a text's bytes are exactly its own. Values come in the form the reading query gives the others: for the
//     transfer (marked) with SQLite's mark and class letter, a blob and a text that holds a NUL in
//     hex digits (TValueCell of core/ValueIO.h); for the text export a blob as hex digits, a text as
//     its bytes.
//   - MariaDB: the MEDIUMTEXT, LONGTEXT, MEDIUMBLOB and LONGBLOB columns (a text one only in UTF-8,
//     the session's characters too); lengths as PostgreSQL's, by OCTET_LENGTH. The locator is the
//     row's key: the table's primary key, else a unique key of NOT NULL columns, each of an integer,
//     char, varchar, binary or varbinary type and whole (no prefix), written in the locator column
//     (each its kind's letter, then an integer's digits or hex digits of a text's UTF-8 bytes or of
//     a binary value's bytes) and bound back into the slice's WHERE, whose equality finds the one
//     row by its index. Only an InnoDB table, the one engine with a snapshot (see below); a MyISAM
//     or Aria table, or one with no such key, reads as before (a row changed between the reading
//     query and its slices could come with a value of the same length, unseen). A slice is cut from
//     the value's bytes (a text's as BINARY), 1 to 4 MB, well under max_allowed_packet, so that a
//     character across two slices comes whole; a value comes as its bytes, as the driver hands a
//     binary one, whatever the caller asks, but for a reader made to hand a binary value asked for
//     as SQL_C_CHAR in upper-case hex digits (the INSERT script's, whose literal writer takes the
//     digits the program writes a binary value read in its row in: WriteHexDigits; the unattended
//     query's output, which writes a binary value read in its row in them: HexText).
//
// Same rows: the reading query and the slices must see the same row. The caller reads them in one
// transaction of its own (TApartSnapshot), so that every statement of it reads one snapshot; a row
// that is gone or whose value has another length when its slices are read fails aloud ("could not
// be read whole"), never with another value. PostgreSQL's is a REPEATABLE READ transaction; MariaDB's
// one begun WITH CONSISTENT SNAPSHOT, READ ONLY at REPEATABLE READ, by statements; SQLite's
// a read transaction the program begins itself, which leaves the driver's auto-commit (and its
// stepping through the rows) as it is and holds SQLite's read lock as the stepping read holds it
// until the rows' end. A SQLite target with the source's database file takes the rows read whole,
// as before: a read lock held across the rows would keep its writes from committing.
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

#include <functional>
#include <memory>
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

// SQLite: whether no value that table (an owner and a name as PlainTableSelect gives them) holds
// is longer than bytes, known from its pages without a row read: a value that does not fit on the
// page of its row goes on overflow pages, and a row of a table that has none holds no value of more
// than the page's size less the 35 bytes of a cell's smallest overhead. The pages are walked by the
// dbstat table (a SQLite built without it answers false), which stops at the first overflow page;
// false too for a view or a name that stands for more than one table. What it says holds for the
// snapshot it reads: a value written longer afterwards is read whole, as any value was before,
// never wrongly.
bool SqliteHoldsNoValueOver(TDirectDB* db, const TTableName& table, qint64 bytes);

// The table sql reads when it is a plain select of its columns (see the top of this file), read as
// the server of db reads it (a SQLite name as written: SQLite's names match without case); false
// otherwise. With where, the select may end in WHERE and a condition (TTableSelect::where), which
// where gets, empty without one; on PostgreSQL and MariaDB only a condition that calls no function
// (a function that writes would not write the same in the snapshot of TApartSnapshot).
bool PlainTableSelect(TDirectDB* db, const QString& sql, TTableName& table, QString* where = nullptr);

// A plain select of one table's columns, as PlainTableSelect reads it, that may end in ORDER BY
// column names, each ascending (ASC or nothing; no DESC, no expression, no column's place), and,
// withWhere, may have a WHERE before it: its condition is what follows WHERE up to that ORDER BY or
// the end, outside parentheses (a subquery's ORDER BY or LIMIT is the condition's), as the server's
// tokens read (a literal or quoted name that holds "ORDER BY" is no clause). The select is no such
// one where anything else follows the table at top level (GROUP BY, HAVING, WINDOW, LIMIT, OFFSET,
// FETCH, FOR UPDATE, LOCK IN SHARE MODE, UNION, INTERSECT, EXCEPT, INTO, an alias, a join), where a
// comment stands anywhere in it (a comment may hide code from the program's reading: MySQL's "/*!"),
// or where the condition holds a parameter marker or a user's variable (? @ : $1 and ;).
struct TTableSelect {
  TTableName table;
  QStringList columns;            // the names listed, as the server reads them; empty for "*"
  std::vector<bool> columnQuoted; // per name listed: it was quoted
  QStringList orderBy;            // the ORDER BY columns in their order; empty without ORDER BY
  QString where;                  // the condition as written; empty without WHERE
  // The condition calls something: a name followed by "(" (besides the words that take a list or a
  // condition in parentheses: IN, EXISTS, AND, OR, NOT ...).
  bool whereCalls = false;
  // The condition holds nothing but names, literals, numbers, operators, parentheses and the words
  // IS NOT NULL AND OR XOR LIKE ESCAPE IN BETWEEN TRUE FALSE UNKNOWN DIV MOD: no call, no subquery,
  // no qualified name, no function written without parentheses (CURRENT_DATE), so that it says the
  // same of a row however often it is read, where each of whereNames is a column of the table.
  bool whereOnlyColumns = false;
  QStringList whereNames; // the names the condition holds besides those words, as the server reads them
};
bool OrderedTableSelect(TDirectDB* db, const QString& sql, TTableSelect& select, bool withWhere = false);

// A column of a MariaDB table's key, a part of its rows' locators: 'i' a signed integer, 'u' an
// unsigned one (as digits), 's' a text (hex digits of its UTF-8), 'b' a binary value (hex digits).
struct TApartKey {
  QString name;
  char kind = 'i';
};

// A MariaDB table whose rows a key finds: an InnoDB base table of the connection's database (an
// owner, when given, names that database; no temporary table of the session by its name) with a
// primary key, else a unique key, of NOT NULL columns, each of an integer, char, varchar, binary or
// varbinary type and whole (no prefix).
//
// Read in two statements: one of the session's state (its database, characters, whether a
// transaction is open and whether it cuts a select's rows) and the table's catalog rows (information_schema's TABLES, COLUMNS and
// STATISTICS), and SHOW CREATE TABLE, by which a temporary table of the session by that name, which
// information_schema does not list, tells itself. A reader that reads the table again for the same
// statement takes what was read (known, below) rather than reading it twice; a later statement
// reads it anew (a DDL between the two is seen).
struct TMariaKeyedTable {
  struct TColumn {
    QString name;
    QString type;    // DATA_TYPE in lower case
    QString charset; // a text's character set
    bool nullable = true;
    bool isUnsigned = false;
    bool invisible = false; // left out of SELECT *
    qint64 octets = 0;  // a text's or binary string's most bytes (CHARACTER_OCTET_LENGTH; 0: none)
    QString collation;  // a text's collation
  };
  std::vector<TColumn> columns; // in the table's order
  std::vector<TApartKey> key;   // in the key's order
  bool ordered = false;         // the key's index keeps the key's order (a B-tree; a long unique key is a hash)
  bool utf8mb4Session = false;  // the session's characters are utf8mb4 (client, connection, results)
  qint64 rowBytes = 0;          // the bytes of a row on average, as the server estimates them (0: none)
  bool utf8mb4Texts = false;    // the session's texts are utf8mb4 both ways (client and results)
  bool inTransaction = true;    // a transaction of the session was open (@@in_transaction) when read
  // The session cuts a select's rows (@@sql_select_limit is set): a statement's rows are the first
  // so many of them, which a LIMIT of the statement's own would undo.
  bool selectLimit = true;
  TTableName of;                // the table read, as asked for
  const TDirectDB* on = nullptr; // the connection it was read on
  bool read = false;            // the catalog was read (whether the table is keyed or not)
  bool keyed = false;           // what MariaKeyedTable answered
  // The column of that name (MariaDB's column names match without case), or nullptr.
  const TColumn* Find(const QString& name) const;
};
// False where table is no such table or the server no MariaDB (out's read, of and the session's
// state then say what was read, if anything). known: what it read of a table on db for the same
// statement (nullptr: none), taken as it is where it is of table.
bool MariaKeyedTable(TDirectDB* db, const TTableName& table, TMariaKeyedTable& out,
                     const TMariaKeyedTable* known = nullptr);

// How a table source's rows are read with their long values apart.
struct TApartPlan {
  TTableName table;
  QString query; // the reading query: the source's columns, then the lengths and the locator
  QStringList names; // the source's column names (the reader's Start takes them)
  // Per source column (from 0): the result column (from 1) of its length in bytes where the value
  // is read apart (else NULL), 0 when its values are never read apart (or, SQLite, when the length
  // comes with the locator). Such a column's value is NULL in the reading query when its length is
  // more than LongValueApartBytes.
  std::vector<int> lengthColumn;
  std::vector<char> text; // per source column: its values are texts (cut by characters)
  int locatorColumn = 0;  // the result column of the row's locator (NULL where no value is apart)
  bool withValues = false; // the locator column carries the values' classes and lengths (SQLite)
  bool rows = false;       // SQLite: the source's columns come as one row value (SqliteRowSelect)
  bool marked = false;     // SQLite: the values apart come with the mark and class letter
  std::vector<TApartKey> key; // MariaDB: the key the locator holds, in its order
  // MariaDB: the reading query's select list, an item per result column, and per item the table's
  // column it reads as it is ("" for an expression), by which its rows are read a page at a time
  // (core/RowPages.h).
  QStringList select, selectColumns;
  QString where; // the statement's condition, which the reading query keeps as written (empty: none)
  // MariaDB: the condition says the same of a row however often it is read (TTableSelect's
  // whereOnlyColumns), so that pages may read it again; whereNames, the names it holds.
  bool wherePaged = false;
  QStringList whereNames;
  // MariaDB: the table as the plan read it (MariaKeyedTable), for the pages and the snapshot of
  // the same statement; kept where the plan failed after reading it, too.
  std::shared_ptr<const TMariaKeyedTable> keyed;
  bool any() const { return locatorColumn > 0; }
  // The values are not read apart after all: the plan is emptied but for keyed.
  void Drop() {
    std::shared_ptr<const TMariaKeyedTable> read = std::move(keyed);
    *this = TApartPlan();
    keyed = std::move(read);
  }
};

// The plan for reading sql, described as columns (the source's, in order), on db; false when sql
// is no plain table select, the server reads no value apart, no column may hold a long value, or
// the table has no locator (a view). Each value is read as ExactColumn reads it (withClass, target:
// see core/ValueIO.h); on SQLite with class, as SqliteRowSelect's row with rows (the text export),
// else a column per value (the transfer: the values apart then come marked); on SQLite without
// class (and without rows), packed and named as ExactSelect reads and names them (the unattended
// query's output, SqlitePackedApartSelect: the values apart then come as the text export has them).
// forms (PostgreSQL, MariaDB): per source column, the expression, named, that reads it where its
// values are not read apart, in place of ExactColumn's (the unattended query's output reads as
// ShownQuery does); the values apart come as the driver hands the column's own. withWhere: sql may
// have a WHERE (PlainTableSelect's), which the reading query keeps as written, so that it reads the
// same rows.
bool PlanApart(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns, bool withClass,
               TValueServer target, TApartPlan& plan, bool rows = false, const QStringList& forms = {},
               bool withWhere = false);

// A value of a row as the reading query tells it: its bytes, -1 when it is in the row; on SQLite
// its storage class ('b' a blob, 't' a text; 'x' a text that holds a NUL, which the reader finds
// itself where it hands the value out with its class letter). A SQLite text of a row with a value
// apart is told with 0 bytes, the reader's to count: it is apart where its value came NULL.
struct TApartValue {
  qint64 bytes = -1;
  bool text = false;
  char storage = 0;
};

// The fetched row's values read apart: locator gets the row's locator and values one per source
// column (count of them) from the locator column's text and (PostgreSQL) the length columns, which
// value(result column, isNull) reads. False (values all -1) when the row has none.
bool ApartRow(const TApartPlan& plan, int count, const std::function<QByteArrayView(int, bool&)>& value,
              QByteArray& locator, std::vector<TApartValue>& values);

// Puts db in a transaction of its own for the reading query and the slices (see the top); the
// destructor ends it (nothing was written) and puts auto-commit and the isolation back. None (not
// ok) where db is in a transaction already.
//
// nested: the reading query is the user's own statement, which may run inside a transaction the
// user's script began (BEGIN) and has not ended.
//   - SQLite: a savepoint. Where no transaction is open it begins one (deferred, as BEGIN), which
//     its release ends; inside the user's, which reads one snapshot already, it begins none and its
//     release leaves the user's transaction as it was.
//   - PostgreSQL: a savepoint too, on a statement of its own, which tells whether a transaction
//     block is open (the driver in auto-commit passes a script's BEGIN through; without
//     auto-commit it has one open or begins it with the savepoint). Outside one the server refuses
//     it and nothing changes: a REPEATABLE READ transaction of its own then, begun and rolled back
//     by statements, which leave the session's isolation and auto-commit as they were. Inside one
//     the rows are read in the user's transaction, whatever its isolation, under the savepoint and
//     a cursor that holds a snapshot (see the source); the savepoint is released at the end, or
//     rolled back to where the read failed (Failed), so that the user's transaction goes on as it
//     was.
//   - MariaDB: as without nested: only in auto-commit (which its driver tells off after a script's
//     SET autocommit = 0 too) and outside any transaction; otherwise the rows are read whole.
// Nothing is written between the two (a plain select of one table), so either way the user's
// transaction, commits and locks are what they were.
//
// known (MariaDB): the table as MariaKeyedTable read it on db for the same statement, nothing but
// reads of the program's own run since: whether a transaction was open is taken from it.
class TApartSnapshot {
public:
  explicit TApartSnapshot(TDirectDB* db, bool nested = false, const TMariaKeyedTable* known = nullptr);
  ~TApartSnapshot();
  TApartSnapshot(const TApartSnapshot&) = delete;
  TApartSnapshot& operator=(const TApartSnapshot&) = delete;
  bool ok() const { return m_ok; }
  // MariaDB's read-only transaction begun WITH CONSISTENT SNAPSHOT outside any other (not the
  // user's): the snapshot a MariaDB result's pages may read too (core/RowPages.h).
  bool MariaSnapshot() const { return m_ok && m_maria; }
  // The rows were not read as they should be: a PostgreSQL savepoint is rolled back to.
  void Failed() { m_failed = true; }

private:
  TDirectDB* m_db;
  bool m_ok = false;
  bool m_sqlite = false; // SQLite's read transaction, begun by a statement
  bool m_nested = false; // SQLite's savepoint (nested)
  bool m_maria = false;  // MariaDB's snapshot, begun by a statement
  bool m_pgSavepoint = false; // PostgreSQL's savepoint inside a transaction block (nested)
  bool m_pgBegun = false;     // PostgreSQL's transaction begun by a statement (nested, outside one)
  bool m_failed = false;
  SQLULEN m_isolation = 0;
};

// Reads values of one table apart, a slice at a time, one value after another.
class TLongValueReader {
public:
  // Bytes of the value at most in one slice.
  static constexpr qint64 SliceBytes = 4 * 1024 * 1024;

  // MariaDB's smallest slices (see NextMariaSlice; its largest come from max_allowed_packet).
  static constexpr qint64 MariaSliceBytes = 1024 * 1024;

  // SQLite's slices: the value is loaded whole for each of them, so they are larger.
  static constexpr qint64 SqliteSliceBytes = 16 * 1024 * 1024;

  // marked: SQLite's values handed out as the transfer reads them (see the top); key: MariaDB's
  // locator (TApartPlan::key); hexDigits: MariaDB's binary values asked for as SQL_C_CHAR handed
  // out as upper-case hex digits (see the top), where its driver hands their bytes.
  TLongValueReader(TDirectDB* db, const TTableName& table, bool marked = false,
                   const std::vector<TApartKey>& key = {}, bool hexDigits = false);
  ~TLongValueReader();
  TLongValueReader(const TLongValueReader&) = delete;
  TLongValueReader& operator=(const TLongValueReader&) = delete;

  // Starts the value of column (its name; text: cut by characters) of the row at locator, which
  // the reading query said holds bytes bytes; cType as the value is handed out (see the top).
  // False (why) when the piece statement cannot be made.
  bool Start(const QString& column, bool text, SQLSMALLINT cType, const QByteArray& locator, qint64 bytes,
             QString& why);
  // The same for a value as ApartRow tells it (SQLite: its class says how it is handed out).
  bool Start(const QString& column, const TApartValue& value, SQLSMALLINT cType, const QByteArray& locator,
             QString& why);
  // The bytes the value is handed out in (hex digits and marks counted).
  qint64 Size() const;
  // Fills into with the value's next bytes, up to max; the bytes filled (0 at the value's end), -1
  // (why) when the value could not be read whole.
  qint64 Read(char* into, qint64 max, QString& why);
  // Whether the value has been handed out whole.
  bool AtEnd() const { return m_done >= m_total && m_carryPos >= m_carry.size(); }

private:
  bool Prepare(const QString& column, bool text, QString& why);
  // Reads the next slice into m_carry; false (why) when it does not come as the value said.
  bool NextSlice(QString& why);
  bool NextSqliteSlice(QString& why);
  bool NextMariaSlice(QString& why);
  // MariaDB: the key's values of m_locator, as they are bound; false when it does not read as one.
  bool ReadMariaKey();
  // Runs the bound slice statement and fetches its row: false (why, the statement closed) when it
  // fails or the row is gone; rc is the fetch's.
  bool RunSlice(SQLRETURN& rc, QString& why);
  // RunSlice, then the value's length in bytes, the row's first column, checked against the value's
  // (PostgreSQL and MariaDB): false (why, the statement closed) where it is another.
  bool RunSliceOfLength(QString& why);
  // MariaDB: the value is handed out as hex digits (a binary value, asked for as SQL_C_CHAR by a
  // reader made for them).
  bool MariaHex() const { return m_maria && m_hexDigits && !m_text && m_cType == SQL_C_CHAR; }

  TDirectDB* m_db;
  TTableName m_table;
  bool m_sqlite = false;
  bool m_maria = false;
  bool m_marked = false;
  bool m_hexDigits = false; // MariaDB: a binary value as SQL_C_CHAR in hex digits
  std::vector<TApartKey> m_key;
  std::vector<QByteArray> m_keyBytes; // MariaDB: per key column, a text's or binary value's bytes
  std::vector<qint64> m_keyNumbers;   // and an integer's value (an unsigned one's bits)
  std::vector<SQLLEN> m_keyLengths;
  char m_storage = 0;   // SQLite: the value's class ('b', 't', 'x')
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
  qint64 m_mariaSliceMax = 0;     // MariaDB: the largest slice (0: not asked yet)
};
