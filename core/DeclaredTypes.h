#pragma once
// The declared types of a table's columns as the server itself keeps them, read from
// information_schema.columns in one query: what a value is checked against before it is sent
// (core/ValueIO.h, TDeclaredType, BindTargetOf and DeclaredTypeKeeps), since a server that rounds,
// cuts or reads a value otherwise says nothing, and the drivers' catalogs leave out what the check
// needs (psqlODBC gives a numeric without precision as numeric(28,6); MariaDB's driver gives no
// fraction digits of a TIME or DATETIME and calls FLOAT(10,2) a decimal). Every path that writes
// values into a table reads them here: the table transfer, the row editor and test data.
//
// The statement is the connection's own (TStatementGuard); owner and table are bound as parameters.
// Any thread that owns the connection.
#include "core/ValueIO.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TDirectDB;
class TDBFields;

// PostgreSQL, MariaDB and SQLite (its declared type as written, and whether the table is STRICT):
// the declared types of the columns of owner.table, by column name; false
// (types empty) on another server or when they cannot be read (which is logged). The owner is the
// one the statements write (none where the connection has no owners, as on MariaDB); without one,
// the table the name alone finds (PostgreSQL's search path, MariaDB's session database).
bool ReadDeclaredTypes(TDirectDB* db, const QString& owner, const QString& table, QHash<QString, TDeclaredType>* types);
// The members of a MariaDB ENUM or SET column, in its order, as its COLUMN_TYPE lists them
// ("enum('a','it''s')": a quote doubled inside), and the labels of a PostgreSQL enum (or of a
// domain's over one), which columnType lists so; empty for any other type.
QStringList DeclaredMembers(const TDeclaredType& type);

// PostgreSQL: the types of the columns of the result of the query sql, in order, as the server
// names them (format_type: "bit", "bit varying", "integer"), where psqlODBC describes a type it
// does not know as "unknown". Read through a temporary view of the query, which is made and
// dropped and never run; false (types empty) on another server, with auto-commit off (a statement
// that failed would fail the transaction), or where the view cannot be made.
// With sizes, each with its sizes as the server writes them ("bit(8)", "character varying(10)",
// "integer[]").
bool ReadResultTypes(TDirectDB* db, const QString& sql, QStringList* types, bool sizes = false);

// The server's own type of each column of the result of sql (described as columns), in order, for
// a table made for the query (core/TypeFamilies.h decides by them): PostgreSQL's with their sizes
// (ReadResultTypes); MariaDB's BIT with its bits ("bit(7)"), its other columns "" (their driver's
// description says them whole); SQLite's, which keep values of any class, the type that holds the
// classes the query's values have where the declared one does not ("text": texts or blobs in a
// column of numbers; "numeric": doubles in one of integers; a pass over the query's rows);
// empty where they cannot be read, or on another server.
QStringList ReadSourceTypes(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns);
