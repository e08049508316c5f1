#pragma once
// The servers' type families: which family a column's type belongs to, named by the server's own
// type name (the catalog's: information_schema's data_type, format_type, the driver's type name of
// a result column, which is the server's), and what a column of one family makes of a value of
// another. The binding (core/ValueIO.h, BindFor) checks a value against what its target's declared
// type keeps of it; this table adds the question whether the target's family reads the value back
// as the same value at all, which no precision, scale or length answers: PostgreSQL's time drops
// the zone of a timetz, its boolean reads any integer as true or false, a bit varying reads a
// number's decimal digits as bits, SQLite's NUMERIC turns a decimal a double does not hold into
// the double's integer. A pair the table does not name is decided by the value checks alone.
//
// The paths that move values between servers ask here: the table transfer into an existing or a
// created table (TakeSourceFamily, BitMoveOf, SourceValueClass), and the CREATE TABLE generator of
// the export wizard and the INSERT script, which gives a column of one server's type a type of its
// family on another; every writer that checks values by BindTargetOf (the row editor, test data)
// gets the target's family with it.
//
// Depends on QtCore only; pure functions, any thread.
#include "core/ValueIO.h"

#include <QString>

enum class TTypeFamily : char {
  Unknown = 0,    // a type the table does not name
  Integer,        // whole numbers (MariaDB's TINYINT(1) and BOOLEAN too: they hold -128 to 127)
  Boolean,        // PostgreSQL's boolean: true or false
  Decimal,        // exact decimals (PostgreSQL's money too: its values are decimals of two places)
  Float,          // single- or double-precision floats
  Text,           // characters
  Binary,         // bytes
  Bits,           // MariaDB's BIT(n): a number of n bits
  BitString,      // PostgreSQL's bit(n) and bit varying: a string of binary digits
  Date,
  Time,           // a time of day without a zone
  TimeZoned,      // a time of day with a zone offset (PostgreSQL's timetz)
  Timestamp,      // a date and time without a zone
  TimestampZoned, // an instant (PostgreSQL's timestamptz)
  Interval,
  Uuid,
  Structured,     // values of a text form of their own: json, jsonb, arrays, ranges, composites, tsvector, xml ...
  Any,            // SQLite's ANY of a STRICT table: each value kept as its class
};

// The family of a column of server whose type the server names typeName (any case, with or
// without a size: "bit varying(10)", "_int4", "character varying", "BIT"). On SQLite the family
// of the declared type's affinity, ANY being Any only where strict (a STRICT table's). Unknown
// where the table does not name the type.
TTypeFamily TypeFamilyOf(TValueServer server, const QString& typeName, bool strict = false);

// The class a value of a source column is read as where its server does not say per value: the
// class of its family where the family says more than the driver's SQL type (PostgreSQL's money,
// which psqlODBC calls a double, is an exact decimal, read as its text), else DeclaredClass.
TValueClass SourceValueClass(TValueServer server, const QString& typeName, qint16 sqlType);

// What a column of family `to` on server `target` makes of a value of family `from` (of another
// column, on any server): the rule BindFor applies to every value of the pair besides its own.
enum class TFamilyRule : char {
  Same = 0, // read back as the same value where the value checks pass
  ZeroOne,  // a boolean: it takes the numbers 0 and 1 (and its own words); any other value fails
  Zoneless, // a type without a zone drops the offset of a value of a zoned family: the value fails
  DateOnly, // a date drops a timestamp's time of day: it takes one at midnight, any other fails
  NoDate,   // a time of day drops a timestamp's date: the value fails
  TimeAsDate, // a date or timestamp reads a time or interval as another date (MariaDB: '12:00:00' as
              // 2012-00-00, without a word): the value fails
};
TFamilyRule FamilyRuleOf(TTypeFamily from, TValueServer target, TTypeFamily to);

// Sets what target (made by BindTargetOf) checks of the values of a source column of server named
// typeName: the rule of the pair (FamilyRuleOf).
void TakeSourceFamily(TBindTarget& target, TValueServer server, const QString& typeName);

// How the values of a column of bits (MariaDB's BIT, PostgreSQL's bit strings) move into a target
// column, by the two families:
//   - a MariaDB BIT into a PostgreSQL bit string: the number as as many binary digits as its
//     column has bits (sourceBits), which bit(n) and bit varying read as the same bits;
//   - a MariaDB BIT into bytes: its own bytes (big-endian, as the server keeps them);
//   - a PostgreSQL bit string into a text (or a column of any class): its binary digits as they
//     are, which is its text; into another bit string as it is;
//   - otherwise as the unsigned number the bits hold (into numbers and MariaDB's BIT).
struct TBitMove {
  char source = 0; // 'm' a MariaDB BIT read as its bytes, 'p' a bit string read as its digits, to go as a number
  char target = 0; // 'm' MariaDB's BIT takes the number as its bytes, 'p' a bit string as binary digits
  bool raw = false; // a MariaDB BIT read as its bytes, which go as they are
  int digits = -1;  // 'p': the binary digits the number is written in
};
TBitMove BitMoveOf(TValueServer from, const QString& sourceType, int sourceBits, TValueServer to,
                   const QString& targetType, int targetBits);
