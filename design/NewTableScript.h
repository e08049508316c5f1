#pragma once
// The CREATE TABLE statement of the create-table dialog, built from its grid rows as the user
// types: one line per described column, ended at the first row without a name. Headless: the
// dialog (design/NewTable) hands its rows and the connection whose type list and TSqlText the
// statement uses; the table's name (one name, no owner; or one quoted identifier as the user wrote
// it) and the column names are quoted when they need.
#include "core/SqlText.h"

#include <QList>
#include <QString>

class TDirectDB;
struct TDBTypeInfo;

struct TNewTableRow {
  QString Name, Type, Size, Precision, Scale, Default, Null;
};

struct TNewTableScript {
  enum TOutcome {
    NoName,     // the table name is blank: "Table Name is empty. Cannot proceed", not ready
    Incomplete, // a named row without a type: not ready, the script stays as it was
    Unknown,    // a type the connection does not list: the script stays as it was
    Built       // Script holds the statement
  };
  TOutcome Outcome = NoName;
  QString Script;
  bool WroteColumn = false; // at least one column line: the script is ready
};

// The first row of the connection's type list whose name equals typeName exactly; none logs
// "GetDataTypeStruct returned null".
const TDBTypeInfo* GetDataTypeStruct(TDirectDB* db, const QString& typeName);
// A default value as the statement writes it: unchanged when the type has no literal prefix or the
// value is already wrapped; a text literal of sql (TSqlText::Literal) for a type quoted with
// apostrophes; otherwise wrapped in the type's prefix and suffix (the suffix doubled inside).
QString DefaultLiteral(const QString& value, const TDBTypeInfo& type, const TSqlText& sql);
TNewTableScript BuildCreateTableScript(const QString& tableName, const QList<TNewTableRow>& rows, TDirectDB* db);
