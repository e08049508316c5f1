#pragma once
// Values that move whole: how the values of a result are read so that they hold every value the
// column really holds, and how each is written for a target. Every path that moves, writes or
// compares values goes through here: the table transfer, text export, INSERT scripts, the data
// comparison and test data's table source.
//
// Reading. A driver's declared column type is a hint, not a promise, and the C type it suggests
// does not hold every value: the SQLite driver cuts integers to 32 bits and doubles to 15 digits
// and turns a text in a numeric column into NULL or a number; psqlODBC's date and time structures
// hold no era, no year past 9999 and no zone, and it writes uuids in capitals and money through a
// double. So values are read as text (SQL_C_CHAR, bound buffers as any text) of a query that has
// the server write each value itself:
//   - SQLite: every column, whatever it is declared, is read as its storage class and a text that
//     holds the value: an integer's digits, a double's digits (eighteen of them, which always read
//     back as the same double, where SQLite's own seventeen and quote() do not; a negative zero
//     as "-0.0"), a text as it is, a blob in hex digits. The driver hands a text over only up to
//     its first NUL byte: a text that holds one comes in hex digits. A value of the class its
//     column is declared with (DeclaredClass) comes in that class's text as it is: an integer's
//     digits, a double's eighteen digits (not a zero), a blob's hex digits, a text of ASCII from
//     the byte 0x02 on without a NUL; SQLite then makes one test of its class. Any other value
//     comes after the byte 0x01 and its class letter ('i', 'r', 't', 'x' a text in hex, 'b'); NULL
//     stays NULL. Cell() takes it apart, given the declared class.
//   - PostgreSQL: dates, times, timestamps (with or without zone), intervals, numerics, floats
//     and uuids as the server's own text (era, five-digit years, fraction and offset kept); money
//     as its exact numeric text; a float4 as the double it holds (its own shortest text reads back
//     as another double outside a float4). Other columns as the driver reads them.
//   - MariaDB: a FLOAT as the double it holds (the server's own text of a FLOAT has six digits);
//     where the values go into another server (target), a TIMESTAMP as the session's text with
//     the session's offset at that instant ("+05:30"), which a zone-aware column reads as the same
//     instant whatever its session's zone; the same where values are compared with another
//     column that names instants (PackedColumn with instant). Other columns as the driver's text,
//     which is the server's.
//   - Other servers: every column as the driver's text.
// ExactSelect wraps a query (SQLite and MariaDB: a WITH with a column list, so that any select
// works whatever its column names, on SQLite the comments and semicolons it ends with left out,
// so that a block comment left open does not swallow the rest; PostgreSQL: a subquery with a
// column list) and keeps the result's column names; ExactColumn gives one column's expression for
// a select list the program writes itself. Where the wrapped query cannot be prepared, a SQLite
// query's values cannot be read whole (the driver gives doubles in fifteen digits and texts up to
// a NUL): the caller fails aloud; other servers' callers fall back to the plain query, read as text.
// A path that needs no class (text export, comparison) reads SQLite's values packed
// (PackedColumn), which costs SQLite less; the class is then the declared one. ExactSelect and
// ExactColumn without class take an integer in a column declared for integers, and a text of
// ASCII without a NUL in a column declared for texts, by one test before the packed form's own.
//
// Writing. A read value is a TValueCell: its class (for SQLite the stored one, elsewhere the one the
// declared type gives) and its bytes.
//   - Bound parameters: text as SQL_C_CHAR with SQL type SQL_VARCHAR (the drivers pass it to the
//     server as it is; a typed SQL date type would make psqlODBC parse it through its structure);
//     binary as SQL_C_BINARY. Into SQLite a value goes as the class it has: BindFor says which
//     form (text, 64-bit integer, double, bytes, a text's bytes cast back to text) a cell takes
//     into a column of a given declared type, or why the column cannot hold it.
//   - Script literals: numbers by AppendNumberLiteral, texts and blobs by the connection's literal
//     writer (TSqlText) and hex literal.
//   - Text export: ExportText, the value as the server prints it (doubles as the shortest text
//     that reads back as the same double).
// Where a target cannot hold a value (NaN or a decimal a double would round into SQLite; a text
// into a PostgreSQL integer, which the server itself refuses; a text holding a NUL into PostgreSQL,
// whose texts hold none; on MariaDB a text that is no number, a fraction into an integer
// or a negative zero into a double, which the server would turn into another number with no more
// than a warning), the row fails aloud: the callers log it with its record number and count it
// against their error limit.
//
// Depends on QtCore only; pure functions, any thread.
#include "core/SqlText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TDBFields;

// The servers whose values are read their own way.
enum class TValueServer { Other, SQLite, PostgreSQL, MariaDB };
TValueServer ValueServerOf(const QString& dbmsName);

// What a read value is.
enum class TValueClass : char {
  Null = 0,
  Integer = 'i',
  Real = 'r',       // a double: digits that read back as the same double, or Inf, -Inf, NaN
  Text = 't',
  Blob = 'b',       // bytes, read as hex digits (SQLite) or as bytes (SQL_C_BINARY)
};

// The class the values of a declared column have where the server does not say per value.
TValueClass DeclaredClass(qint16 sqlType);

// One read value. bytes stay valid while the read buffer does.
struct TValueCell {
  TValueClass cls = TValueClass::Null;
  QByteArrayView bytes;
  bool hexBlob = false;    // bytes still in hex digits: a blob's, or (SQLite) a text's that holds a NUL
  bool longDouble = false; // a double in more digits than it needs (SQLite's): shown in its shortest
  bool held = false;       // a double read as itself (SQLite's row form): number, and bytes empty
  double number = 0;
  bool shortest = false;   // bytes are the shortest digits of number, a finite double (they read back as it)
};

// ---- Reading
// Whether values of this server read with their class carry it in their first byte.
bool ValuesTagged(TValueServer server);
// Whether binary values of this server read without their class come as hex digits.
bool BlobsInHex(TValueServer server);
// The query that reads the columns of sql (described as columns, in order) whole; sql itself when
// nothing is to be gained. The names of the result stay those of columns.
// target is the server the values are written into where that is another server's column (a
// transfer); Other where they are not, or go back into a server of the source's kind. kept (SQLite
// without class): the reader keeps only the start of each value, and a text comes cut at kept
// characters, a blob (or a text that holds a NUL) in the hex digits of its first kept bytes; a
// value's class and form are told by the whole value, and numbers come whole.
QString ExactSelect(TValueServer server, const QString& sql, const QList<TDBFields*>& columns, const TSqlText& text,
                    bool withClass = true, bool packed = false, TValueServer target = TValueServer::Other,
                    qint64 kept = 0);
// One column of a select list the program writes: expr (a quoted name) read whole, named name.
QString ExactColumn(TValueServer server, const QString& expr, const TDBFields& column, const QString& name,
                    bool withClass = true, TValueServer target = TValueServer::Other);
// ExactColumn's expression without its name.
QString ExactValue(TValueServer server, const QString& expr, const TDBFields& column, bool withClass = true,
                   TValueServer target = TValueServer::Other);
// SQLite: the values of a row as one JSON array, each given by ExactValue or a packed form, whose
// values are never blobs: each element is the text, number or NULL the value's own column would
// hold (TSqliteRow::Split without marks takes them apart).
QString SqliteRowOf(const QStringList& values);
// Whether ExactColumn changes the column (then the result describes it as text).
bool ExactColumnChanges(TValueServer server, const TDBFields& column, bool withClass = true,
                        TValueServer target = TValueServer::Other);
// The packed form, for a reader that compares or writes values without their class and reads
// many of them (the data comparison, text export): an integer's digits, a text as it is, a
// double that is a decimal of at most four places and fifteen digits as SQLite shows it, a blob
// in hex digits, and after a mark byte any other double, a text that holds a NUL, or a text that
// would begin like them. The common values (a text of ASCII, an integer, such a double) are taken
// by a few tests that cost SQLite little before any other. The reader takes each value of a
// packed column through Unpacked, which
// gives a double as SQLite shows it in its shortest digits (SqliteShownDouble), or compares two
// packed values as they are (the same bytes are the same value). Where ValuesPacked is false the
// column is ExactColumn's. ExactSelect and ExactColumn without class read SQLite's values packed.
// With instant, a column whose values name instants (NamesInstants) is read as the instant it
// names, as the transfer reads it for another server: a MariaDB TIMESTAMP with the session's
// offset (a PostgreSQL timestamptz comes with its offset anyway).
bool ValuesPacked(TValueServer server, const TDBFields& column);
QString PackedColumn(TValueServer server, const QString& expr, const TDBFields& column, const QString& name,
                     bool instant = false);
// PackedColumn's expression without its name, for a place where a name cannot stand (inside CASE).
QString PackedValue(TValueServer server, const QString& expr, const TDBFields& column, bool instant = false);
// PackedValue's expression for a row read as one value (SqliteRowOf): it takes a text that holds a
// NUL as it is (the row escapes it), and PackedRowCell gives the packed form's bytes of each value
// of such a row (scratch holds what is made anew).
QString PackedRowValue(TValueServer server, const QString& expr, const TDBFields& column, bool instant = false);
// Whether the values of column name instants whatever the zone of the session that reads them: a
// MariaDB TIMESTAMP (stored as an instant, shown in the session's zone), a PostgreSQL timestamp
// with time zone.
bool NamesInstants(TValueServer server, const TDBFields& column);
QByteArrayView PackedRowCell(const TValueCell& cell, QByteArray& scratch);
// The server's expression of the start of expr's value: its first count characters (a text) or
// bytes (a binary value), of the value's own kind (MariaDB's LEFT, SQLite's and PostgreSQL's
// substr count a text's characters and a binary value's bytes). The one writer of a value's start:
// the kept values below and the data comparison's part of a long value use it.
QString ValueStart(TValueServer server, const QString& expr, qint64 count);
// For a reader that keeps only the start of each value (PostgreSQL, MariaDB; SQLite: ExactSelect
// with kept): expr of column cut on the server to its first kept characters (a text) or bytes (a
// binary value), in the column's own kind, so that the text the driver hands begins with the same
// bytes as the whole value's, up to kept of them, and holds kept bytes or more exactly where the
// whole value's does (a reader that reads fewer than kept bytes sees the same); expr itself
// for a column of another type (numbers, dates, a PostgreSQL char, whose cast would drop its
// padding) or whose values are never longer.
QString KeptValue(TValueServer server, const QString& expr, const TDBFields& column, qint64 kept);
// The text a read value of a packed column stands for; scratch holds what is made anew.
QByteArrayView Unpacked(QByteArrayView raw, QByteArray& scratch);
// Takes a read value apart: tagged values by their mark and class letter, others (and tagged ones
// without a mark) by declared, which for tagged values must be DeclaredClass of the read column.
TValueCell Cell(QByteArrayView raw, bool isNull, bool tagged, TValueClass declared);

// SQLite: a whole row as one value, a JSON array that SQLite writes in one call. The driver copies
// each column of a result on its own, which costs more than the array, and hands over a text only
// up to a NUL, which the array escapes. Each element: a text from the byte 0x02 on as a JSON
// string; an integer's digits; a double that fifteen digits hold as it is (a decimal of at most
// four places, as for the packed form) in those digits; NULL as null; any other value as a string
// of the byte 0x01, its class letter and its text: 'r' and a double's eighteen digits, 'b' and a
// blob's hex digits, 't' and a text below 0x02. A column declared for integers or doubles takes its
// common values by one test of them; every column takes a text by two comparisons. A column of
// REAL affinity has two elements: a double from 5e-22 up to 4e18 (either way) comes as two
// integers, its whole part and its fraction in units of 2^-62 (below 0.002, those of the double
// times 2^62, the first one offset by 2^62), which hold it exactly and cost SQLite far less than
// its digits; the second element goes with any other value too, and is then of no meaning, and an
// integer in the first one comes as a string of 0x01, 'i' and its digits. TSqliteRow takes a row
// apart (Describe says which columns have two elements).
// (SQLite passes no JSON subtype of the query's own values through the wrapping, so a text that
// holds JSON comes as a string.)
QString SqliteRowSelect(const QString& sql, const QList<TDBFields*>& columns);
// The query that reads the first columns of sql (described as columns, in order) as SqliteRowSelect
// (rows: one column, the row) or ExactSelect with class for target (a column per value, named
// c1, c2, ... in the wrapped query) reads them, where a value for which apart(its name) is true comes
// as NULL; more follow, expressions of the wrapped query's columns (sql's sqlColumns columns, named
// c1, c2, ...). For the program's own queries (core/LongValues.h).
QString SqliteApartSelect(const QString& sql, const QList<TDBFields*>& columns, int sqlColumns, bool rows,
                          TValueServer target, const std::function<QString(const QString&)>& apart,
                          const QStringList& more);
// The same for a reader of ExactSelect's values without class (packed; the unattended query's
// output): each of the first columns read as ExactSelect reads it and named as ExactSelect names
// it (its quoted name), a value for which apart(its name) is true as NULL, then more.
QString SqlitePackedApartSelect(const QString& sql, const QList<TDBFields*>& columns, const TSqlText& text,
                                int sqlColumns, const std::function<QString(const QString&)>& apart,
                                const QStringList& more);

class TSqliteRow {
public:
  // Takes row apart into columns cells; false where it is not such a row of that many values.
  // marked: a row of SqliteRowSelect, whose marked values are taken by their class letter; else a
  // row of SqliteRowOf, whose texts are the values as their forms give them.
  bool Split(QByteArrayView row, qsizetype columns, bool marked = true);
  // The columns of SqliteRowSelect's query, which the marked rows Split takes apart are laid out by.
  void Describe(const QList<TDBFields*>& columns);
  // The cell of column i (from 0), valid while row and this object are.
  const TValueCell& Cell(qsizetype i) const { return cells[size_t(i)]; }

private:
  std::vector<TValueCell> cells;
  std::vector<char> pairs; // per column: its double comes as two integers
  QByteArray decoded; // the texts that held escapes, one after another
};

// ---- Doubles
// The shortest text that reads back as the same double; "Inf", "-Inf", "NaN" for the specials.
// False when text is no number.
bool ShortestDouble(QByteArrayView text, QByteArray& out);
// The shortest text that reads back as the same float, of the text of a double that is a float's
// value (a single-precision column's, read as a double): 202.57052612304688 gives "202.57053".
// A double no float holds as it is gets ShortestDouble's text. False when text is no number.
bool ShortestSingle(QByteArrayView text, QByteArray& out);
// Whether the values of column are single-precision floats that the exact reading gives as the
// doubles they hold (MariaDB's FLOAT, PostgreSQL's real): a text of one for people (the text
// export) is ShortestSingle's.
bool ReadAsSingles(TValueServer server, const TDBFields& column);
// The same digits laid out as SQLite shows a double ("%!.15g"): "5.0", "123456789012.0",
// "1.0e+20", "1.5e-07", "-0.0", "Inf"; seventeen digits where fifteen do not read back the same.
bool SqliteShownDouble(QByteArrayView text, QByteArray& out);
void SqliteShownDouble(double d, QByteArray& out);
// Whether text is a decimal number (digits, optional sign, point and exponent), Inf/NaN excluded.
bool IsDecimalNumber(QByteArrayView text);
// A number's text ("+" allowed, no blanks) as the 64-bit integer it is, or as the double nearest
// to it; false where the whole text is no such number (or the integer passes 64 bits).
bool ReadInt64(QByteArrayView text, qint64& out);
bool ReadDouble(QByteArrayView text, double& out);
// Whether a double holds the decimal number text exactly as written (up to trailing zeros of the
// fraction): the shortest text of the nearest double is the same number, or the longer one a writer
// that takes no tie between two doubles gives for it (PostgreSQL's 5.8128208371659184e+16, whose
// shortest digits lie halfway to the next double). With exactIntegers (the
// text of a value of the integer class), an integer written out is held only when the nearest
// double is that integer exactly: 19979435118457450's double has its shortest digits and is ...448.
bool DoubleKeepsDecimal(QByteArrayView text, bool exactIntegers = false);

// ---- Writing
// The text export's form of a cell (NULL is the caller's); scratch holds what is made anew.
QByteArrayView ExportText(const TValueCell& cell, QByteArray& scratch);
// A number's literal for a script replayed on server, appended to out; false (nothing appended)
// for a cell that is no number, which goes through the script's text or binary writer. Integers
// bare; doubles bare with a point or exponent so that SQLite keeps them REAL (on SQLite by
// AppendSqliteDouble), quoted on PostgreSQL, where a bare -0, Infinity or NaN would not read back.
bool AppendNumberLiteral(QByteArray& out, const TValueCell& cell, TValueServer server);

// How a cell is bound for a target column. Into SQLite a value that the column keeps as a double
// goes as the double itself (SQLite's reader of a number's text is not exact); an integer past 64
// bits fails but into a column of TEXT affinity; a negative zero fails but into a column without
// affinity; a text with a NUL goes as its bytes read back as a text (TextBytes: the SQLite driver
// writes a bound text only up to its NUL, where SQLite's CAST of bytes to TEXT keeps every byte,
// and keeps such a text a text in a column of any affinity). Into another server a blob goes as
// bytes into a column of bytes and fails elsewhere, a number or text goes into a column of bytes
// as its text's bytes, a negative zero fails into decimals and integers and MariaDB's doubles
// (none keeps its sign), a text with a NUL fails into PostgreSQL, and a value the column's declared
// type would change (TBindTarget) fails.
//   TextBytes: the text's bytes (SQL_C_BINARY) under CAST(? AS TEXT), in a statement of the row's
//   own (TBlockInsert::TValue::castText).
enum class TBindForm { Text, Int64, Double, Bytes, TextBytes, Fails };
// SQLite's affinity of a declared type: 'i' INTEGER, 't' TEXT, 'b' BLOB (none), 'r' REAL, 'n' NUMERIC.
char SqliteAffinity(const QString& declaredType);
// A column's type as the server declares it (information_schema.columns, read once per table:
// ReadDeclaredTypes, core/DeclaredTypes.h): the drivers' catalogs leave out what a value is checked against.
// psqlODBC describes a numeric without precision as numeric(28,6) and a varchar without length
// by a size of its own; MariaDB's driver gives no fraction digits of a TIME or DATETIME and calls
// FLOAT(10,2) a decimal. -1 where the server gives none.
struct TDeclaredType {
  QString dataType;   // information_schema's data_type, in lower case ("numeric", "double precision", "datetime")
  qint64 length = -1; // character_maximum_length: characters of a text, bytes of MariaDB's binary
  int precision = -1; // numeric_precision of a decimal (-1: a PostgreSQL numeric without precision)
  int scale = -1;     // numeric_scale of a decimal
  int fraction = -1;  // datetime_precision of a time, timestamp or interval
  bool domain = false; // a PostgreSQL domain over dataType (domain_name)
  QString columnType;  // MariaDB's whole type (COLUMN_TYPE: "enum('a','b')", "bit(8)"); a PostgreSQL enum's labels so; "" elsewhere
  bool strict = false; // SQLite: the table is STRICT
};
// A target column as BindFor reads it, made once per column (BindTargetOf): its server, its SQL
// type, on SQLite the affinity of its declared type, and elsewhere what its declared type keeps of
// a value, which BindFor checks every value against: a server that would round, cut or read a
// value otherwise says nothing (PostgreSQL rounds a decimal to its scale, a time to its fraction
// digits, a double into a real, drops blanks past a varchar's length and reads "0x10" or "nan" as
// a float; MariaDB rounds into FLOAT, to the D digits of FLOAT(M,D) and DOUBLE(M,D), pads a BINARY(n)
// value with zero bytes and cuts a time's fraction). Without the declared type
// (another server, or none given) only BindFor's rules by SQL type and affinity apply.
// The target's type family and the rule of the pair it makes with the source's (core/TypeFamilies.h,
// TakeSourceFamily): what BindFor checks of every value besides what the declared type keeps.
enum class TTypeFamily : char;
enum class TFamilyRule : char;
struct TBindTarget {
  TValueServer server = TValueServer::Other;
  TTypeFamily family{};     // the target column's (Unknown where its type is not named)
  TTypeFamily from{};       // the source column's (Unknown: a value of no column, as a user types it)
  TFamilyRule rule{};       // what the target's family makes of a value of the source's
  char affinity = 'b';
  qint16 sqlType = 0;
  char number = 0;          // 's' single-precision floats, 'd' doubles, 'x' exact decimals, 0 none
  bool decimalText = false; // a number column: a text must be a decimal number as it is written
  qint16 scale = -1;        // the digits after the point it keeps: a decimal's, MariaDB's FLOAT(M,D)'s (-1: any)
  qint16 fraction = -1;     // a time's digits of a second's fraction it keeps (-1: any)
  qint64 chars = -1;        // a text's characters it keeps: blanks past them it drops (-1: any)
  qint64 fixedBytes = -1;   // binary values of exactly this many bytes: a shorter one is padded
};
TBindTarget BindTargetOf(TValueServer server, const QString& declaredType, qint16 sqlType,
                         const TDeclaredType* declared = nullptr);
// The form a cell takes into the target column; Fails with why when the column cannot hold the
// value as it is. Cheap enough to be asked for every value: the value is read in place.
TBindForm BindFor(const TValueCell& cell, const TBindTarget& target, QString* why);
// The part of BindFor that checks a value against what the column's declared type keeps of it
// (scale, fraction digits, characters, single or double precision, a binary value's bytes) and
// against the rule of the source's and target's type families (TakeSourceFamily): false,
// with why, for a value the server would round, cut or read otherwise without a word. For a path
// whose server refuses aloud what else does not fit (the row editor, checked after by TRowChange).
bool DeclaredTypeKeeps(const TValueCell& cell, const TBindTarget& target, QString* why);
// The same for a value a user typed (the row editor): into single-precision floats, a number whose
// nearest float the column shows back as typed (its shortest digits are the text's: 0.1 lands,
// 16777217 does not), where a value moved from a double must be a float's exactly.
bool TypedValueKeeps(const TValueCell& cell, const TBindTarget& target, QString* why);
// BindFor's words for a text PostgreSQL cannot hold for its NUL byte, and for a text whose blanks
// past a column's chars characters the server would drop (value: the text, or its first bytes).
QString NulTextWhy();
QString BlanksPastWhy(qint64 chars, QByteArrayView value);
// Whether an integer's text (the Text form of a cell) lands in the target column, bound as
// doubles, as it would from its text when it goes as its double d instead, so that it may go beside
// the column's doubles: an integer a double holds exactly (at most 2^53 either way); on SQLite only
// into a column of INTEGER, NUMERIC or REAL affinity, which keeps an integral double as its integer
// (as a double in REAL), as it keeps the integer's text. Other servers' columns bound as doubles
// hold doubles, which both read as the same.
bool IntegerLandsFromDouble(QByteArrayView text, const TBindTarget& target, double& d);
// A value as a message quotes it: its text, with each control byte (a NUL, 0x01, a line break),
// DEL and each byte that is no part of UTF-8 written as "\x" and two hex digits, and each C1 control
// and bidirectional override or isolate as ShownText writes it, so that a message (an error log,
// standard error) never carries a raw byte nor a character that reorders what follows it.
QString MessageValue(QByteArrayView value);
// Whether the driver of server hands the values of a binary (or BIT) column asked for as text as
// their raw bytes (MariaDB), where the other drivers give hex digits: the writers of text show such
// bytes as hex digits (HexText), as the other servers' binary values come.
bool BinaryReadRaw(TValueServer server, qint16 sqlType);
// Whether a column of this SQL type shows its values as the hex digits of their bytes (every
// driver's binary columns, MariaDB's BIT columns too), which is how a user types a value for one:
// such a value goes back as the bytes its digits give, never as the digits' characters.
bool ShownInHex(TValueServer server, qint16 sqlType);
// The bytes as upper-case hex digits, made in scratch.
QByteArrayView HexText(QByteArrayView bytes, QByteArray& scratch);
// The same digits written at out (two per byte), for a writer that takes a long value's digits in
// pieces rather than all at once.
void WriteHexDigits(QByteArrayView bytes, char* out);
// BIT columns. MariaDB's driver hands a BIT value as its bytes (big-endian, one to eight), which
// are its number; MariaDB reads a text into a BIT column as the text's bytes, and PostgreSQL's bit(n)
// reads a text as n binary digits. So a BIT value is read as the number it holds and a number goes
// into a BIT column as the bytes or the digits the target reads.
// Whether a column of server with the declared type name is a column of bits (MariaDB BIT(n),
// PostgreSQL bit(n)).
bool IsBitColumn(TValueServer server, const QString& typeName);
// A BIT value's bytes as the digits of the unsigned number they hold; false past eight bytes.
bool BitValueDigits(QByteArrayView bytes, QByteArray& out);
// The digits of an integer from 0 to 2^64 - 1 as the bytes of a MariaDB BIT value (big-endian, as
// few as hold it, at least one) of a column of bits bits, or (digits > 0) as a PostgreSQL bit
// string of exactly that many binary digits (0: as few as hold it, at least one, as bit varying
// takes it); false when text is no such integer or needs more bits than the column has.
bool BitValueBytes(QByteArrayView text, QByteArray& out, int bits = 64);
bool BitStringOf(QByteArrayView text, int digits, QByteArray& out);
// PostgreSQL's bit strings (bit(n), varbit) come as their binary digits, which another server's
// column would read as a text, not as the bits: they move as the number they hold.
// Whether a column of server with the declared type name is a PostgreSQL bit string.
bool IsBitStringColumn(TValueServer server, const QString& typeName);
// A bit string's binary digits as the digits of the unsigned number they hold; false where it is
// empty, holds another character, or its number needs more than 64 bits.
bool BitStringDigits(QByteArrayView bits, QByteArray& out);
// Hex digits to bytes (false on a stray character); out may be the same memory as hex.
bool DecodeHex(QByteArrayView hex, char* out, qsizetype& length);

// ---- SQLite doubles in scripts
// Appends a literal of x that SQLite (whose reader of a number's digits is not exact) and an
// exact reader both read back as x: the shortest digits where SQLite reads them so, else more
// digits, else the double as an integer times or divided by powers of two in parentheses, which
// SQLite computes exactly; a point or exponent always, so that SQLite keeps it REAL; the
// infinities 1e999 and -1e999, a negative zero -0.0.
void AppendSqliteDouble(QByteArray& out, double x);
