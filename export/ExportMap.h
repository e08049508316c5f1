#pragma once
// The headless half of the Data Export Wizard (TfrmExport): the column map that lines the result
// columns of the query up with the columns of a target table, the statements and field records
// made from it, and the small rules of the wizard's pages (separator tokens, the text file's path,
// the new table's name, the recent-template list). The wizard's form shows and edits a TColumnMap;
// everything here is plain data and runs on any thread, one at a time.
#include "core/SqlText.h"
#include "export/XferdataFmt.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;

// A column as the map shows it: its name, " - ", its type name in lower case and, for the
// character types (CHAR, VARCHAR, WCHAR, WVARCHAR), "(size)" unless the type name holds it.
QString MapColumnText(const TDBFields& column);
// The column name of such a text: the text before the first " - ". Only for texts that come
// without their column (the map itself keeps each column's name apart from its text).
QString MapColumnName(const QString& text);
// False when a long column (LONGVARCHAR, LONGVARBINARY) is followed, anywhere later, by a column
// of another type: the transfer reads long values last.
bool LongColumnsLast(const QList<TDBFields*>& columns);

// The map: row i holds source column i, target column i and the row's use flag. Rows beyond both
// lists are empty; a row is used only when it has both columns and its flag is on.
class TColumnMap {
public:
  // The least number of rows the map shows.
  static constexpr int MinRows = 10;

  struct TRow {
    QString Source;     // MapColumnText of the source column, or ""
    QString Target;     // MapColumnText of the target column, or ""
    QString TargetName; // the target column's own name, as the catalog gave it
    bool Use = false;
  };

  // Empties every row (the row count stays).
  void Clear();
  // Writes the source columns into rows 0.. (growing the map as needed).
  void ShowSource(const QList<TDBFields*>& columns);
  void ShowSourceTexts(const QStringList& texts);
  // Writes the target columns into rows 0.. and sets every row's flag from its source column:
  // on when the row has one.
  void ShowTarget(const QList<TDBFields*>& columns);
  // Texts alone (no columns): each name is taken as the text before its first " - ".
  void ShowTargetTexts(const QStringList& texts);
  // Turns the flag of a row that has both columns; false (nothing changes) for any other row.
  bool Toggle(int row);
  // Swaps the target columns of row and the row above / below; the flags are set again from the
  // source columns. Returns the row now holding the moved column, or -1 when nothing moved (the
  // first row up, the row of the last target column down, a row without a target column).
  int MoveUp(int row);
  int MoveDown(int row);

  int RowCount() const { return int(m_rows.size()); }
  const TRow& Row(int row) const { return m_rows.at(row); }
  int SourceCount() const;
  int TargetCount() const;
  // Whether the row's source column is present and switched off (drawn struck out).
  bool IsIgnored(int row) const;

  // "insert into " owner.table " (" the used target columns in row order ") values(" one "?" per
  // column ")", every name written by sql (owner and table apart).
  QString InsertStatement(const TSqlText& sql, const QString& owner, const QString& table) const;
  // One record per source column: the target column of its row (empty when none) and 1 when the
  // row is used, else 0.
  QList<TExpField> FieldRecords() const;

private:
  void Grow(int rows);
  void SetFlags();
  void ShowTargetNamed(const QStringList& texts, const QStringList& names);
  QList<TRow> m_rows = QList<TRow>(MinRows);
};

// The separator as stored in a text template: the text trimmed, "{TAB}" a tab, "{SPACE}" one
// blank, "{NONE}" nothing.
QString ExpandSeparator(const QString& shown);
// Empty when separator (as stored) can stand between the values of a text file; else the message
// saying why not: a double quote or a line break in it would make the file unreadable (values are
// quoted with double quotes, and a line break ends a row).
QString SeparatorRefusal(const QString& separator);
// The text file's path from its name and folder (both trimmed): the name alone without a folder,
// else the folder and the name with one separator between them.
QString TextFilePath(const QString& name, const QString& folder);
// A new table's name as the target driver will hold it: prefixed with the user's name when the
// driver uses owners and the name has none, then cased as the driver cases identifiers
// (1 upper, 2 lower).
QString NewTableName(const QString& name, bool usesOwners, const QString& userName, qint16 identifierCase);
// Whether every login value fits its field of an export template.
bool LoginFitsTemplate(const QString& user, const QString& password, const QString& dsn);

// The recent export templates: "MRFormat0".."MRFormat9" and "LastFormat".
struct TRecentTemplates {
  static constexpr int MaxEntries = 10;
  QStringList Items;
  QString Last;
  // Reads the settings: the names that are not blank, in order, and the last one used when it is
  // among them.
  void Load();
  // Remembers chosen (when not among the items, it is added at the end; with more than
  // MaxEntries the oldest goes) and writes the list back in order, with chosen as "LastFormat".
  void Store(const QString& chosen);
};
