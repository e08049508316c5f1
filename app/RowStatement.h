#pragma once
// Row statements: the INSERT, UPDATE and DELETE that the row editor and the delete command run on
// one row of a browsed table, and the transaction that guards each of them.
//
// Every value, the key values and old values included, is a parameter: the statement that runs
// holds a "?" for it, so no value can change what the statement means, whatever it holds (quotes,
// backslashes, "1 or 1=1" in a number-typed column). Names go through the connection's TSqlText,
// the table's owner and name apart. The same builder writes the statement the user is shown, with
// each value written by the connection's literal writer: NULL for "$$NULL", the ODBC date literal
// for a date/time value, a binary value typed in hex digits as the server's hex literal, a plain
// number bare in a column without a literal prefix, any other value as a text literal.
//
// A value is bound as text (UTF-8, SQL_C_CHAR): a character column as SQL_VARCHAR (SQL_LONGVARCHAR
// for a long one), a date/time column in its own type with the date of its ODBC literal (on
// PostgreSQL as SQL_VARCHAR, which the server reads whole: psqlODBC's date structure holds no era,
// no year past 9999, no infinity), any other column in its own type, converted by the driver.
//
// Binary values. The browse grid shows the value of a binary column (MariaDB's BINARY, VARBINARY,
// BLOB family and BIT, PostgreSQL's bytea, SQLite's blob; ShownInHex in core/ValueIO.h) as the hex
// digits of its bytes, and the user types hex digits for one: such a value, a key's too, goes as
// the bytes its digits give (SQL_C_BINARY), never as the digits' characters, which MariaDB's
// driver would store as bytes. Text that is no hex digits (a stray character, an odd count) fails,
// naming the column, before anything is sent. SQLite keeps each value of a blob column in its own
// class (a text, an integer, a double beside the blobs), and the grid shows such a value as it is,
// not in hex digits: there a key is looked up among the column's values equal to its text, to the
// bytes of its hex digits or to its number, and the one the grid shows so (a blob by its hex
// digits, any other by its own class) is bound whole in its class; where a blob and another value
// are shown alike, the row cannot be told by its key and the statement fails, naming the column. A
// value set into such a column goes in the class the row's cell holds (typeof, read by the key):
// a blob's cell takes the bytes of hex digits (other text fails, as above), a text's cell the text,
// a number's cell the number typed (else the text); an inserted value, or one into a cell that holds
// NULL, goes as the bytes of hex digits, else as the number it is, else as its text.
//
// SQLite. The driver shows a double in fifteen digits, fewer than it holds, and its own reading of
// a number's text is not exact, so on SQLite numbers are bound as the numbers they are: a number's
// text for a column of INTEGER, REAL or NUMERIC affinity as the 64-bit integer or the double it
// reads as exactly (SQL_C_SBIGINT, SQL_C_DOUBLE). A key value that is a number's text, as the
// browse grid shows it, is looked up first: among the values of its column near the number, the
// one the driver shows as that text is the value stored, and it is bound as it is stored (its
// class, every digit). Where the column holds several values the driver shows alike, the row
// cannot be told by its key and the statement fails, naming the column; where it holds none, the
// text is bound as it stands (no row is found). A key of any other text is looked up the same way:
// the driver hands a text over up to its first NUL byte, so the grid shows such a text as its part
// before the NUL; among the column's texts equal to the key's text or whose part before their
// first NUL is, the one there is (read whole) is bound whole, its NUL bytes and all; where there
// are several, the statement fails, naming the column.
//
// Before anything is sent, each new value (inserted or set; not a key) is checked against the
// column's type as the server declares it (core/DeclaredTypes.h, DeclaredTypeKeeps: the same check
// as the transfer's), where the server would change it without a word: a decimal past its scale,
// a time past its fraction digits, blanks past a varchar's length, a number a real or double does
// not hold, a binary value (its bytes) shorter than a MariaDB BINARY(n) column's, which the server
// pads.
// Such a statement fails, naming the column, and nothing runs.
//
// TRowTransaction: with auto-commit on, a row command runs in a transaction of its own (auto-commit
// is turned off for it and back on afterwards), so that a command that touched other than the rows
// it meant can be rolled back. With auto-commit off the command joins the user's transaction.
//
// Depends on QtCore and the connection only; GUI thread (the connection's main statement).
#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;
class TDirectDB;
class TSqlText;
struct TDBTypeInfo;

// The text that writes NULL.
inline const QString NullValueText = QStringLiteral("$$NULL");

// One column's value in a row statement.
struct TRowValue {
  const TDBFields* field = nullptr;  // the column (its name, SQL type and size)
  const TDBTypeInfo* type = nullptr; // its type row (literal prefix); none writes a text literal
  QString text;                      // as typed or browsed; NullValueText is NULL
  bool key = false;                  // a key condition's value, as the browse grid shows it
};

// A statement with its parameters, and the text the user is shown for it.
struct TRowStatement {
  QString sql;             // what runs: a "?" for every value
  QString shown;           // the same statement with the values as literals
  QList<TRowValue> params; // in the order of the markers
  QString owner, table;    // the table, apart (the keys are looked up in it)
  // An UPDATE's key conditions as sql holds them, after its WHERE; their values are its last
  // keyCount params. Empty for any other statement.
  QString keyWhere;
  qsizetype keyCount = 0;
  bool IsEmpty() const { return sql.isEmpty(); }
};

// Whether text is a date/time literal that ToODBCDateLiteral made (it gives other text back).
bool IsODBCDateLiteral(const QString& literal, const QString& text);
// A value as the user is shown it (see the header).
QString RowValueLiteral(const TSqlText& sql, const TRowValue& value);

// INSERT INTO owner.table(columns) VALUES (values): after every sixth column name and value a line
// break and a tab.
TRowStatement BuildRowInsert(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& values);
// UPDATE owner.table SET assignments WHERE keys: a line break and a tab before every fifth
// assignment; key conditions joined by " and ".
TRowStatement BuildRowUpdate(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& set, const QList<TRowValue>& keys);
// delete from owner.table WHERE keys, key conditions joined by " and", a line break and a tab.
TRowStatement BuildRowDelete(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& keys);

// Runs a statement on the connection's main statement: bound (statement.sql with its parameters)
// or, when statement is null, the text as it stands. Returns the count of rows it changed (-1 when
// the driver cannot tell), or -2 when it failed. What it changed is checked (TRowChange): a
// statement the server refused, or in which it altered a value (cut, rounded, replaced), is taken
// back and fails. Why it failed: in failure when the check found it (the server's text), else in
// the connection's error list. The main statement is closed and its parameters reset afterwards.
// MariaDB's driver counts the rows an UPDATE changed, not those it matched, so an update to the
// values a row already holds counts none, and one whose key matches two rows of which one changes
// counts one: there the count of a built UPDATE is that of the rows its key conditions match,
// counted before it runs (SELECT COUNT(*) ... FOR UPDATE with the same keys, bound alike, in the
// same transaction), whose locks keep them the rows the update then matches.
qint64 RunRowStatement(TDirectDB* db, const TRowStatement* statement, const QString& text, QString* failure = nullptr);
// Where RunRowStatement reads the count of rows a statement changed (SQLRowCount on the statement,
// -1 when the driver cannot tell). Tests put a stand-in here for drivers that report no count.
using TRowCountReader = qint64 (*)(void* hstmt);
extern TRowCountReader RowCountReader;

class TRowTransaction {
public:
  // Begins: with auto-commit on, turns it off (Own() true); otherwise nothing.
  explicit TRowTransaction(TDirectDB* db);
  // Rolls back what is still open when Own(), and turns auto-commit back on.
  ~TRowTransaction();
  TRowTransaction(const TRowTransaction&) = delete;
  TRowTransaction& operator=(const TRowTransaction&) = delete;

  // The command runs in a transaction of its own.
  bool Own() const { return own; }
  // False when auto-commit could not be turned off: the command must not run.
  bool Ready() const { return ready; }
  // Ends the own transaction (nothing without one); false when the driver refused.
  bool Commit();
  bool Rollback();

private:
  TDirectDB* db;
  bool own = false;
  bool ready = true;
  bool open = false;
};
