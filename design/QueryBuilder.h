#pragma once
// TQueryModel: what the visual query builder holds and the SELECT statement it makes of it.
//
// The builder window (design/Wizard) is a thin view over one model: the table windows' data
// (TQueryTable: table name, alias, columns and their checks, closed flag, links), the join links
// (TRelation), the three grids (criteria, aggregation, group by) and one stored type row per
// criteria column. BuildSQL turns them into the statement's lines; it is rebuilt from scratch after
// every change. The model owns its tables and links; nothing is freed before the model is (closed
// tables and deleted links stay, skipped by the SQL and the drawing).
//
// Names go through the connection's TSqlText, always quoted: a table as its owner and name apart
// (never joined and split again), aliases and columns as single identifiers, the same way in
// every clause. A grid's "alias.column" text is resolved against the open tables' aliases and
// columns, never split at a dot. Values: text through TSqlText::Literal (LIKE patterns through
// LikeContains/StartsWith/EndsWith with the escape clause), numbers bare only when they are plain
// numbers, dates and times as ODBC escapes when typed in the user's date format, as yyyy-mm-dd
// (with an optional time) or as an escape, a binary column's value typed in hex digits (as the
// grid shows it) as the server's hex literal of its bytes, and "Starts with", "Ends with" and
// "Contains" on such a column as the server's byte functions over those bytes (HexMatchCondition in
// export/ExpToScriptGen.h); any other text for a date column, and text that is no hex digits for
// those three on a binary column, is refused: the statement is not built and LastError says why.
// "Between" takes "low and high".
// QtCore only; one thread (the builder's).
#include "core/SqlText.h"
#include "core/Todbc.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TQueryTable;

// One join link between a column of one table and a column of another.
class TRelation {
public:
  bool IsDeleted() const { return Deleted; }
  int GetJoinType() const { return JoinType; }
  TQueryTable* GetTable1() const { return Table1; }
  TQueryTable* GetTable2() const { return Table2; }
  QString GetField1() const { return Field1; }
  QString GetField2() const { return Field2; }
  void MarkDeleted() { Deleted = true; }

  qint32 Id = 0;
  bool Selected = false;
  QPoint StartPoint;          // the line's end at table 1's window, canvas pixels
  QPoint EndPoint;            // the line's end at table 2's window
  QString Field1;
  QString Field2;
  TQueryTable* Table1 = nullptr; // not owned
  TQueryTable* Table2 = nullptr; // not owned
  bool Deleted = false;
  qint32 JoinType = 1;        // 1 inner, 2 left outer, 3 right outer
};

// The data of one table window.
class TQueryTable {
public:
  QString TableName;          // for display: owner "." name, or the name alone; never split
  QString Owner;              // the catalog's owner, empty when none
  QString Name;               // the catalog's table name
  QString Alias;
  bool Closed = false;
  QStringList Columns;        // in catalog order
  QList<bool> Checked;        // per column
  QList<TRelation*> Links;    // the links it takes part in, in the order made (not owned)
  QObject* Window = nullptr;  // the window that shows it (not owned; may be none headless)
  QRect Geometry;             // the window's place on the canvas

  QString Caption() const { return TableName + QStringLiteral(" (") + Alias + u')'; }
};

// A grid of texts, column 0 holding the labels; cells outside the grid read as "".
class TGridText {
public:
  TGridText(int columns, int rows) : cols(columns), rowCount(rows) { cells.resize(size_t(columns)); }
  int ColCount() const { return cols; }
  int RowCount() const { return rowCount; }
  void SetRowCount(int rows) { rowCount = rows; }
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  // Texts of column col from row 0 to the last row.
  QStringList Column(int col) const;
  void SetColumn(int col, const QStringList& texts);
  bool ColumnBlank(int col, int fromRow = 0) const;

private:
  int cols;
  int rowCount;
  std::vector<QStringList> cells; // per column, per row
};

// Operator names of the criteria grid.
namespace QueryOps {
inline const QString Equals = QStringLiteral("Equals");
inline const QString LessThan = QStringLiteral("Less than");
inline const QString LessOrEquals = QStringLiteral("Less than or equals");
inline const QString GreaterThan = QStringLiteral("Greater than");
inline const QString GreaterOrEquals = QStringLiteral("Greater than or equals");
inline const QString Between = QStringLiteral("Between");
inline const QString StartsWith = QStringLiteral("Starts with");
inline const QString EndsWith = QStringLiteral("Ends with");
inline const QString Contains = QStringLiteral("Contains");
} // namespace QueryOps

class TQueryModel {
public:
  static constexpr int GridColumns = 25;    // criteria and aggregation: 24 entries after the labels
  static constexpr int GroupByRows = 20;
  static const QString OrLabel;             // the label of every added criteria value row

  TQueryModel();
  ~TQueryModel();
  TQueryModel(const TQueryModel&) = delete;
  TQueryModel& operator=(const TQueryModel&) = delete;

  // Names are written as the connection writes them.
  void SetSqlText(const TSqlText& text) { sqlText = text; }
  // The same from a quote character and owner support (a description of a driver).
  void SetQuoting(const QString& quoteChar, bool usesOwners);
  void SetSQL92(bool on) { sql92 = on; }
  bool SQL92() const { return sql92; }

  // ---- Tables and links
  // The alias a new window of tableName gets: the name without owner when no other window has it
  // (closed ones included), else that name followed by the first number from the count of windows
  // of the same name upward that no window has.
  QString MakeAlias(const QString& name) const;
  // A table window's data for the table owner.name (apart; owner empty when none).
  TQueryTable* AddTable(const QString& owner, const QString& name, const QStringList& columns);
  // A table without owner.
  TQueryTable* AddTable(const QString& name, const QStringList& columns) { return AddTable(QString(), name, columns); }
  const std::vector<std::unique_ptr<TQueryTable>>& Tables() const { return tables; }
  TQueryTable* FindByAlias(const QString& alias) const;
  int OpenTableCount() const;
  // Closing a table: its links are deleted, the table skipped from then on.
  void CloseTable(TQueryTable* table);
  // Creates a link (inner, live), appends it to the model's list and to both tables' lists.
  TRelation* AddRelation(QPoint start, QPoint end, const QString& field1, const QString& field2,
                         TQueryTable* table1, TQueryTable* table2);
  const std::vector<std::unique_ptr<TRelation>>& Relations() const { return relations; }
  int LiveRelationCount() const;

  // The foreign-key records of a table by owner and name (null when the table is not known).
  using TKeyLookup = std::function<const QList<TFKField*>*(const QString& owner, const QString& name)>;
  // Links from foreign keys between the open tables, parent (referenced) as table 1; a link that
  // is already there is not made again. Returns the links made.
  QList<TRelation*> AddForeignKeyRelations(const TKeyLookup& keys);

  // ---- Link geometry (canvas pixels)
  // The y of a link end whose item centre is at y, kept on a window of the given top and height
  // (captionHeight: the window's caption).
  static int ClampItemY(int y, const QRect& window, int captionHeight);
  // The end of a link at window: its left or right side at y, whichever is nearer the other end
  // (the right one on a tie).
  static QPoint NearerSide(const QRect& window, int y, QPoint otherEnd);
  // The x of both ends of a link dropped from source onto target.
  static void DropEndsX(const QRect& source, const QRect& target, int& startX, int& endX);
  // Clears every selection, then selects and returns the last-made link whose straight line passes
  // within 4 pixels of (px, py) with px strictly between its ends' x; nullptr when none.
  TRelation* HitTestRelation(int px, int py);

  // ---- Grids
  TGridText Criteria{GridColumns, 3};
  TGridText Aggregate{GridColumns, 2};
  TGridText GroupBy{2, GroupByRows};
  // The stored type row of criteria column col (from 1); none until its operator list was filled.
  const TDBTypeInfo* CriteriaType(int col) const;
  void SetCriteriaType(int col, const TDBTypeInfo& row);
  // The row stored when the column's type cannot be read: searchable 3, no prefix or suffix.
  static TDBTypeInfo DefaultTypeRow();
  // The operators offered for a searchable code; empty for 0 (the column cannot be searched).
  static QStringList OperatorList(int searchable);
  // The three columns of the operator table for criteria column col.
  QString OperatorText(int col) const;

  // ---- The statement
  // Removes blank criteria and aggregation columns and blank group-by rows (what follows moves up;
  // a criteria column's type row moves with it).
  void TidyGrids();
  int BuildSelectList(QString& text, bool withKeyword) const;
  int BuildAggregateList(QString& text) const;
  int BuildGroupBy(QString& text, bool fromSelectList) const;
  int BuildTableList(QString& text) const;
  int BuildJoinedFrom(QString& text) const;
  // The WHERE text and its conditions; -1 (error says why) when a value cannot be written.
  int CreateWhereClause(QString& text, bool joinsInFrom, QString* error = nullptr) const;
  // Tidies the grids and appends the lines: select, from, where (when any), group by (maybe "").
  // False (nothing appended, LastError says why) when a criterion's value cannot be written.
  bool BuildSQL(QStringList& lines);
  QString LastError() const { return lastError; }

  // A typed value as a literal of criteria column col with its operator's wildcards; ok false
  // (and error set) when the value cannot be written for the column's type.
  QString ValueLiteral(int col, const QString& typed, bool* ok = nullptr, QString* error = nullptr) const;
  // The table and column a grid's "alias.column" text names among the open tables; false when
  // none does.
  bool ResolveField(const QString& field, const TQueryTable*& table, QString& column) const;

private:
  QString Q(const TQueryTable& table) const;  // owner and name, quoted apart
  QString QI(const QString& ident) const;     // an alias or a column
  QString ColumnRef(const QString& field) const; // "alias.column" quoted as two identifiers

  TSqlText sqlText;
  QString lastError;
  bool sql92 = true;
  std::vector<std::unique_ptr<TQueryTable>> tables;
  std::vector<std::unique_ptr<TRelation>> relations;
  std::vector<std::optional<TDBTypeInfo>> criteriaTypes; // index = criteria column
};
