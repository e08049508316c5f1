#pragma once
// TfrmWizard: the visual query builder ("SQL Wizard").
//
// A query window creates it for its connection, keeps it between uses and runs it modally with
// Execute; the paste button closes it with OK and Execute returns the built statement. The user
// adds tables through the table picker (opened by itself the first time the window is shown), links
// their columns (by drag and drop, or from the catalog's foreign keys when a table is added),
// checks the columns to show and fills the criteria, aggregation and group-by grids. Every change
// sends WM_REBUILD_SQL, which rebuilds the statement from the model (design/QueryBuilder) into the
// SQL editor. The connection and the catalog collection are borrowed; the model, the table windows
// and the picker are the builder's. GUI thread only.
#include "design/QueryBuilder.h"
#include "platform/Messages.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QsciScintilla;
class QTableWidget;
class QTimer;
class TDBTableCollection;
class TDirectDB;
class TfrmPickTables;
class TfrmTable;
class TRelationCanvas;

namespace Ui {
class TfrmWizard;
}

class TfrmWizard : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  TfrmWizard(QWidget* owner, TDirectDB* db);
  explicit TfrmWizard(QWidget* owner);
  ~TfrmWizard() override;

  Ui::TfrmWizard* ui;
  TRelationCanvas* scrTables = nullptr;
  QComboBox* cmbCriteria = nullptr;
  QComboBox* cmbAggregate = nullptr;
  QComboBox* cmbGroupBy = nullptr;
  QTimer* tmrMain = nullptr;

  // Shows the builder modally for the collection; the statement when closed with OK, else "".
  QString Execute(TDBTableCollection* collection);
  // Adds a window for the table (owner and name apart), links it from foreign keys; true.
  bool AddTable(const QString& owner, const QString& name);
  TRelation* AddRelation(QPoint start, QPoint end, const QString& field1, const QString& field2,
                         TfrmTable* table1, TfrmTable* table2);
  void AddForeignKeyRelations();
  void PaintRelations(QPainter& painter);
  TRelation* HitTestRelation(int x, int y);
  // Edits the first selected live link in the join dialog.
  void EditSelectedRelation();

  bool BuildSQL(QStringList& lines);
  // Looks up the type of the column named in criteria column col; false when it cannot.
  bool GetCriteriaColumnType(TDBTypeInfo& row, int col);
  // Stores the column's type row and gives its operators (empty: not searchable, after a box).
  QStringList FillOperatorList(int col);
  // The SQL editor's text after the last rebuild.
  QString SQLText() const;
  // Puts a built statement into an SQL editor at its cursor (in place of its selection) on a line
  // of its own: a line break before it when text precedes it on its line, and after it when text
  // follows.
  static void PasteInto(QsciScintilla* editor, const QString& sql);

  TQueryModel& Model() { return model; }
  TDirectDB* DB() const { return db; }
  TfrmTable* WindowOf(const TQueryTable* table) const;
  QList<TfrmTable*> TableWindows() const { return windows; }

  // Handlers.
  void btnAddTableClick();
  void btnCloseClick();
  void btnDebugClick();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

private:
  void setUp();
  void setUpGrid(QTableWidget* grid, const TGridText& text, int firstWidth, int otherWidth);
  // The grids show the model's texts; a typed cell goes back to the model.
  void showGrids();
  QStringList fieldList(bool checkedOnly) const;
  void placeCombo(QComboBox* combo, QTableWidget* grid, int row, int col, const QStringList& items);
  void criteriaCellSelected(int row, int col);
  void aggregateCellSelected(int row, int col);
  void groupByCellSelected(int row, int col);
  void comboChosen(QComboBox* combo);
  void comboLeft(QComboBox* combo);
  void rebuildSQL();

  TDirectDB* db = nullptr;
  TDBTableCollection* collection = nullptr;
  TQueryModel model;
  QList<TfrmTable*> windows;
  TfrmPickTables* picker = nullptr;
  bool showingGrids = false;
  bool shownOnce = false;
};
