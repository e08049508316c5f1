#pragma once
// The row editor: inserts a row into a browsed table (TfrmOnlyInsert) or updates the browsed row
// (TfrmOnlyUpdate). The grid lists the table's columns, one row each; the user types values,
// marks columns as ignored (double click) or NULL ("$$NULL"), and after every change the form
// writes the INSERT or UPDATE statement into the editor below the grid, in the driver's native
// form. Execute runs what the editor holds (the user may have changed it) on the window's
// connection, and the form stays open for a further Execute until it is closed.
//
// Grid layout, string grid addressing: row 0 is the header, row k (from 1) column k - 1 of the
// holder's FieldList. Column 0 holds the row's flags as decimal text (shown in debug mode only),
// column 1 the column name; then for an insert column 2 the value, for an update column 2 the old
// value (the browsed row's) and column 3 the new one. Values are literals of the column's type:
// "$$NULL" (exactly) is NULL, a date/time column gets the ODBC date literal, any other column its
// type row's literal prefix, the text with apostrophes doubled, and the suffix.
//
// An update finds its row by the table's key columns (BuildKeyCondition, shared with the query
// window's delete): each key value is written as a literal like the values, so no value can
// change the statement's meaning. Execute refuses an update without key columns, checks the
// count of rows changed and reports 0 rows (and, with more than one, says how many and offers a
// rollback when auto-commit is off).
//
// Everything borrowed (connection, plug-in, holder, value list) stays with the query window; the
// form owns only the TDBTable it makes over the holder during Execute. GUI thread only.
#include "platform/Messages.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QPainter;
class QStyleOptionViewItem;
class TCellEditKeys;
class TDBFields;
class TDBPlugin;
class TDBTable;
class TDBTableHolder;
class TDirectDB;
struct TDBTypeInfo;

namespace Ui {
class TfrmInsertUpdate;
}

// Row flags of the grid's column 0, combined by bits.
enum TRowFlag : int {
  rfIgnored = 1,    // left out of the statement
  rfEntered = 2,    // the user gave the value column a value
  rfAutoNumber = 4, // left out; the value cell shows "Auto Number"
  rfKey = 8,        // a primary-key column
};

// The value that writes NULL.
inline const QString NullValueText = QStringLiteral("$$NULL");

// The literal of a typed value for a column of the given type row: NULL for "$$NULL", the ODBC
// date literal for the date/time category, else prefix, the text with apostrophes doubled, suffix.
QString ValueLiteral(const TDBFields* field, const TDBTypeInfo* type, const QString& text);

// The condition that finds a browsed row by the holder's key columns: per key record, in list
// order, the quoted column name, " = " and the row's value of that column (valueOf gets the
// column's position in the FieldList) as a literal with its apostrophes doubled, or the ODBC date
// literal for a date/time column; entries joined by separator. The outcome says what stood in
// the way (the key column and value concerned go to problem); text is complete only for KeyOk.
enum class TKeyOutcome { KeyOk, NoKeys, NoTypeRow, NotADate };
struct TKeyProblem {
  QString field;
  QString value;
};
TKeyOutcome BuildKeyCondition(TDirectDB* db, TDBTableHolder* holder, const std::function<QString(int)>& valueOf,
                              const QString& separator, QString& text, TKeyProblem* problem = nullptr);
// The box that refuses an update or a delete (operation: "update", "delete") for an outcome
// other than KeyOk.
QString KeyProblemText(TKeyOutcome outcome, const TKeyProblem& problem, const QString& operation);
// After an UPDATE or DELETE ran on the connection's main statement: its count of rows changed
// decides. 0 rows: "No record was <verb>." and false; more than one: says how many and, with
// auto-commit off, offers to roll the change back (false when it was); true otherwise. Closes the
// statement.
bool AcceptRowsChanged(TDirectDB* db, const QString& verb);
// The debug-log line of a column whose type the connection's type list lacks (quoted: the name
// between apostrophes).
QString MissingTypeLogLine(const TDBFields* field, bool quoted);

class TfrmInsertUpdate : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  explicit TfrmInsertUpdate(QWidget* owner);
  ~TfrmInsertUpdate() override;

  // The form's controls, named as its layout names them, and the grid's popup menu.
  Ui::TfrmInsertUpdate* ui;
  QMenu* ppmGrid = nullptr;
  QAction* Ignorefield1 = nullptr;
  QAction* SetvaluetoNULL1 = nullptr;
  QAction* Copyoriginalvalue1 = nullptr;

  // Sets the form up for the holder's table and shows it modally; returns when it closes.
  // valueList: the browsed row's cell texts for an update (written back after a successful
  // update), none for an insert.
  void Execute(TDirectDB* db, TDBPlugin* plugin, TDBTableHolder* holder, QStringList* valueList);

  // ---- What the two forms supply
  virtual bool SelectCell(int col, int row) = 0;
  virtual void FillGrid() = 0;
  virtual void SetUpColumns() = 0;
  virtual QString GenerateSQL() = 0;
  virtual int ValueColumn() const = 0;
  virtual void FocusFirstEditableRow();
  virtual bool ExecuteSQL() = 0;
  static QString EscapeApostrophes(const QString& text);
  // Paints grid cell (col, row) (every cell is painted by the form).
  void DrawCell(QPainter* painter, int col, int row, const QRect& rect, bool current);

  // ---- The grid by string grid addressing
  int RowCount() const;
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  int Flags(int row) const;
  // Writes the flags into column 0 when they changed.
  void SetFlags(int row, int flags);
  void AddFlag(int row, int flag) { SetFlags(row, Flags(row) | flag); }
  // Whether the row's column takes part in the statement (entered, neither ignored nor auto number).
  bool TakesPart(int row) const;
  // The current grid row (from 1), or -1.
  int CurrentRow() const;
  void SetCurrentCell(int col, int row);

  // ---- Handlers
  void FormResize();
  void grdMainDblClick();
  void grdMainKeyUp(int key, Qt::KeyboardModifiers modifiers);
  bool grdMainKeyPress(int key);
  void btnRunClick();
  void btnCloseClick();
  void ppmGridPopup();
  void Ignorefield1Click();
  void SetvaluetoNULL1Click();
  void Copyoriginalvalue1Click();
  // WM_REBUILD_SQL: the statement of GenerateSQL becomes the editor's text.
  void RebuildSQL();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Sets the grid's header texts and the widths (fractions of the grid's width).
  void SetHeaders(const QStringList& headers, const QList<double>& fractions);
  // Fills names, flags and "Auto Number"; with old values from the value list into column 2
  // when oldValueColumn is set. The debug line names the column quoted or not.
  void FillRows(bool oldValueColumn, bool quotedLogLine);
  // The statement in its native form (the driver's, else the statement as built).
  QString Native(const QString& statement);
  // Runs the editor's text; an update or delete checks the count of rows changed (verb names
  // what was done: "updated"). False on failure, shown to the user.
  bool RunStatement(const QString& verb);
  // The type row of the column of grid row (field at row - 1); none when the list lacks it.
  const TDBTypeInfo* TypeRow(const TDBFields* field) const;
  TDBFields* FieldOfRow(int row) const;
  // Calls write for each column that takes part in the statement, in column order (n counts the
  // columns written before); false, after the debug line, when a column has no type row.
  bool ForEachTakingPart(const std::function<void(const TDBFields*, const TDBTypeInfo*, int row, int n)>& write);

  TDirectDB* db = nullptr;
  TDBTableHolder* holder = nullptr;
  std::unique_ptr<TDBTable> table;
  QStringList* valueList = nullptr;
  TDBPlugin* plugin = nullptr;

private:
  TCellEditKeys* m_keys = nullptr;
};

class TfrmOnlyInsert : public TfrmInsertUpdate {
  Q_OBJECT
public:
  explicit TfrmOnlyInsert(QWidget* owner) : TfrmInsertUpdate(owner) {}
  bool SelectCell(int col, int row) override;
  void FillGrid() override;
  void SetUpColumns() override;
  QString GenerateSQL() override;
  int ValueColumn() const override { return 2; }
  bool ExecuteSQL() override;
};

class TfrmOnlyUpdate : public TfrmInsertUpdate {
  Q_OBJECT
public:
  explicit TfrmOnlyUpdate(QWidget* owner) : TfrmInsertUpdate(owner) {}
  bool SelectCell(int col, int row) override;
  void FillGrid() override;
  void SetUpColumns() override;
  QString GenerateSQL() override;
  int ValueColumn() const override { return 3; }
  bool ExecuteSQL() override;
};
