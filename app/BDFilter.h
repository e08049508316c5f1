#pragma once
// TfrmBDFilter: the browse filter of one catalog table. A grid of criteria (a column, an operator
// and one or more values per criteria column) from which the dialog writes a WHERE clause into its
// editor, where the user may also change it by hand; browsing the table (TfrmWork::browseData)
// appends what the editor holds when it begins with "where".
//
// Grid layout (string grid addressing, column 0 labels the rows): row 0 "Field Name", row 1
// "Operator", rows 2 and later one value each ("Value", then "          OR"); columns 1 to 4 are
// four criteria columns. Values of one column are joined by " or ", columns by "\tand" on a new
// line. Names and values are written by the connection's TSqlText: a column name is quoted when it
// needs to be; a value is a text literal (for a column whose type has no literal prefix a plain
// number stays bare; a binary column's value, typed in the hex digits the grid shows, the server's
// hex literal of its bytes); a "like" value has its wildcards escaped so that it matches its text
// literally ("Contains _" finds an underscore), followed by the escape clause. On a binary column
// "Starts with", "Ends with" and "Contains" look for the bytes of the hex digits typed with the
// server's byte functions (HexMatchCondition, export/ExpToScriptGen.h), whatever bytes they are; a
// value that is no hex digits, or such an operator on a MariaDB BIT column, writes no clause
// (BuildFilter gives -1), and OK says why and leaves the dialog open. The clause is the editor's
// text, which the user may change by hand, so its values are written into it rather than bound.
//
// The dialog is owned by its TDBTable (TDBTable::setFilterForm) and lives as long as the table;
// between openings it keeps its criteria and its editor text. The holder and the connection are
// borrowed. GUI thread only.
#include "core/SqlText.h"
#include "platform/Messages.h"

#include <QDialog>
#include <QStringList>

class TCellEditKeys;
class TDBTableHolder;
class TDirectDB;
struct TDBTypeInfo;

namespace Ui {
class TfrmBDFilter;
}

class TfrmBDFilter : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  TfrmBDFilter(QWidget* owner, TDirectDB* db);
  ~TfrmBDFilter() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmBDFilter* ui;

  // Shows the dialog modally for the holder's table (the criteria are reset first when they
  // belong to a table of another name). True when closed with OK.
  bool Execute(TDBTableHolder* holder);
  // The editor's clause when the criteria belong to tableName (a qualified name as the catalog
  // writes it); otherwise the criteria and the editor are emptied and the result is "".
  QString GetFilter(const QString& tableName);
  // Empties the criteria: three rows, the labels of column 0, the widths.
  void ResetGrid();
  // Writes the clause of the criteria into text; returns the number of criteria columns written,
  // or -1 (text empty) where a value cannot be written (Refusal says why).
  int BuildFilter(QString& text);
  const QString& Refusal() const { return m_refusal; }
  // Closes the dialog with OK unless a value of the criteria cannot be written: then says why.
  void accept() override;
  // The operators the column named in row 0 of criteria column col offers (a column that cannot
  // be searched says so in a box and offers none).
  QStringList OperatorsFor(int col);
  // The operators offered for a type's searchable code: 0 none, 1 the three "like" ones, 2 the
  // five comparisons, any other all eight.
  static QStringList OperatorsOffered(int searchable);
  TDBTableHolder* Holder() const { return holder; }

  // The operator texts offered in the list, and what each writes (" = ", " like " ...).
  static const QStringList& OperatorTexts();
  static QString OperatorClause(const QString& operatorText);
  // A criteria cell by string grid addressing.
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  static constexpr int CriteriaColumns = 4;
  static const QString OrLabel;

  // ---- Handlers
  void FormCreate();
  void FormActivate();
  void grdMainSelectCell(int col, int row);
  void grdMainKeyPress();
  void grdMainKeyUp();
  void cmbCriteriaExit();
  void Button1Click();
  void RebuildSQL();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The type row of the column named in row 0 of criteria column col; none when there is none.
  const TDBTypeInfo* TypeRow(int col) const;
  // The connection's writer of names and literals.
  TSqlText Writer() const;
  // The right-hand side of one comparison: the value for the operator, as a literal.
  QString ValueText(const TDBTypeInfo* type, const QString& operatorText, const QString& value) const;
  void PlaceCombo(int col, int row);

  TDBTableHolder* holder = nullptr; // borrowed from the table
  TDirectDB* db = nullptr;          // borrowed from the window
  TCellEditKeys* m_keys = nullptr;
  int m_comboCol = -1;
  int m_comboRow = -1;
  QString m_refusal; // why the last BuildFilter wrote no clause
};
