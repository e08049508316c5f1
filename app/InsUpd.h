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
// value (the browsed row's value of the column of that name) and column 3 the new one.
//
// The statement is built by the row statement builder (RowStatement.h): the editor shows it with
// its values written as literals ("$$NULL" exactly is NULL), and Execute runs it with every value,
// key values and old values included, bound as a parameter. When the user has changed the
// editor's text by hand, Execute runs that text as it stands. An update finds its row by the
// table's key columns, whose old values are taken by column name; Execute refuses an update
// without usable key columns. Every Execute runs through RunRowCommand: with auto-commit on in a
// transaction of its own that is rolled back unless it touched one row or the user kept the
// number it touched.
//
// A column the database numbers itself (core/AutoNumber.h: by the column's own description, an
// AUTO_INCREMENT column say, not by its type) shows "Auto Number" and is left out of the statement.
// A generated column (its values the server computes, core/TableLookup.h) shows "Generated" and is
// left out too: the server refuses any value for it.
//
// A key released in a value cell marks its row as entered, unless the key moved on to another row
// (Enter, Tab, an arrow): a row the user did not type in is never marked by moving through it.
//
// Everything borrowed (connection, plug-in, holder, value list) stays with the query window; the
// form owns only the TDBTable it makes over the holder during Execute. GUI thread only.
#include "app/RowStatement.h"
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
  rfGenerated = 16, // a generated column, whose values the server computes: left out; the value cell shows "Generated"
};

// The key values of a browsed row: per key record of the holder, in list order, the row's value of
// the column of that name (valueOf gives it, false when the browsed row has no such column), with
// the column's catalog record and type row. The outcome says what stood in the way (the key
// column and value concerned go to problem); keys are complete only for KeyOk.
enum class TKeyOutcome { KeyOk, NoKeys, NoTypeRow, NotADate, NotBrowsed };
struct TKeyProblem {
  QString field;
  QString value;
};
TKeyOutcome CollectKeyValues(TDirectDB* db, TDBTableHolder* holder,
                             const std::function<bool(const QString& column, QString& value)>& valueOf,
                             QList<TRowValue>& keys, TKeyProblem* problem = nullptr);
// The box that refuses an update or a delete (operation: "update", "delete") for an outcome
// other than KeyOk.
QString KeyProblemText(TKeyOutcome outcome, const TKeyProblem& problem, const QString& operation);
// The text that refuses a row command whose browsed columns are not the table's columns.
extern const QString BrowseAgainText;
// Runs a row command (statement bound, or when it is null the text as it stands) and decides by
// the count of rows it changed (verb names what was done: "inserted", "updated", "deleted").
// With auto-commit on the command runs in a transaction of its own: one row is committed; none is
// "No record was <verb>."; more than one asks whether to keep them, and is rolled back unless the
// user keeps them; each rollback says why. A count the driver cannot give keeps the change, and
// note (the query window's Messages pane) gets UnknownRowCountText. With auto-commit off the
// user's transaction stays open: none is "No record was <verb>.", more than one offers to roll the
// change back. Errors are shown, one box per record of the connection's error list.
enum class TRowRun {
  Changed,   // the change stays
  Unchanged, // it touched no row, or was rolled back
  Failed,    // the statement failed (the errors were shown)
};
TRowRun RunRowCommand(TDirectDB* db, const TRowStatement* statement, const QString& text, const QString& verb,
                      const std::function<void(const QString&)>& note);
inline const QString UnknownRowCountText =
    QStringLiteral("The driver did not report how many rows changed; the change was kept.");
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
  // update), none for an insert; valueNames: the column name of each item (the browse grid's
  // header), or none when item k belongs to column k of the holder's FieldList.
  void Execute(TDirectDB* db, TDBPlugin* plugin, TDBTableHolder* holder, QStringList* valueList,
               const QStringList& valueNames = QStringList());
  // Where notes for the query window's Messages pane go (see RunRowCommand); none drops them.
  std::function<void(const QString&)> messageLine;

  // ---- What the two forms supply
  virtual bool SelectCell(int col, int row) = 0;
  virtual void FillGrid() = 0;
  virtual void SetUpColumns() = 0;
  virtual QString GenerateSQL() = 0;
  virtual int ValueColumn() const = 0;
  virtual void FocusFirstEditableRow();
  virtual bool ExecuteSQL() = 0;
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
  // Runs the statement the editor shows, bound, or the editor's text when the user changed it
  // (RunRowCommand; verb: "inserted", "updated"). False on failure, shown to the user.
  bool RunStatement(const QString& verb);
  // The built statement becomes the one the editor shows; the text to show is returned.
  QString Show(const TRowStatement& statement);
  // No column takes part: the editor shows why (a comment) and Execute runs nothing but says so.
  QString ShowNothingToRun(const QString& why);
  // The index in the value list of the column named name; -1 when it has none.
  int ValueIndex(int fieldIndex, const QString& name) const;
  // The type row of the column of grid row (field at row - 1); none when the list lacks it.
  const TDBTypeInfo* TypeRow(const TDBFields* field) const;
  TDBFields* FieldOfRow(int row) const;
  // The values of the columns that take part in the statement, in column order; false, after the
  // debug line, when a column has no type row.
  bool TakingPart(int valueColumn, QList<TRowValue>& values);

  TDirectDB* db = nullptr;
  TDBTableHolder* holder = nullptr;
  std::unique_ptr<TDBTable> table;
  QStringList* valueList = nullptr;
  QStringList valueNames;
  TDBPlugin* plugin = nullptr;
  TRowStatement statement; // what the editor shows, as it runs
  QString shownText;       // the editor's text when it was written from statement
  QString nothingToRun;    // why the statement shown cannot run (no column takes part), or ""

private:
  TCellEditKeys* m_keys = nullptr;
  int m_pressRow = -1; // the row a key was pressed in, until its release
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
