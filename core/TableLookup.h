#pragma once
// Finding a table known only by one text "owner.name": a name typed by hand, or a template that
// kept the text as it was shown. Owner and name may each hold a "." themselves, so the text is not
// split at its first dot: every "." is tried as the border, and a reading counts only when the
// catalog lists exactly that owner and that name (looked up as exact names, not as patterns).
// Callers that hold owner and name apart from the catalog never come here.
//
// Uses the connection's catalog statements (silently: a reading that fits nothing is no error).
// Same thread as the connection.
#include <QList>
#include <QString>
#include <QStringList>

class TDirectDB;

struct TTableName {
  QString owner; // empty when the driver has no owners or the text named none
  QString name;
  bool operator==(const TTableName&) const = default;
};

// Every reading of text as owner "." name that the catalog of db lists, in the order of the dots.
// Empty when the driver has no owners or the text holds no ".".
QList<TTableName> TablesNamedBy(TDirectDB* db, const QString& text);

// The one table text names on db. A driver without owners (or no connection), or a text without a
// ".", names the table of that whole text (with no owner). Otherwise exactly one reading must be
// listed; else false, and error says so: "The table <text> was not found in <where>." or "The name
// <text> fits more than one table in <where> (<each reading quoted by the connection>)", several
// then set. With where empty the " in <where>" is left out.
bool FindTableNamedBy(TDirectDB* db, const QString& text, const QString& where, TTableName& found, QString& error,
                      bool* several = nullptr);

// The columns of table whose values the server computes (generated columns: MariaDB's VIRTUAL,
// STORED and PERSISTENT, PostgreSQL's GENERATED ALWAYS AS (...) STORED, SQLite's generated
// columns): an INSERT that names one is refused. The table is looked up by its owner and name as
// exact names; without an owner, the table that a name without one finds (PostgreSQL: on the
// search path; MariaDB: in the current database; SQLite: in any schema, the temporary one first).
// Empty where the table is not found, holds no such column, or the server cannot tell (a version
// before generated columns: the catalog query fails, silently).
QStringList GeneratedColumns(TDirectDB* db, const TTableName& table);
