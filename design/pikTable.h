#pragma once
// TfrmPickTables: the one dialog in which the user picks tables ("List of tables").
//
// Two ways to use it. With a target window it stays open and hands every table the user adds to
// that window as WM_ADD_TABLE (design/TableRef.h: owner and name apart, handled before the call
// returns): the query builder and the ER diagram add table windows
// so. Without a target window it returns the one table chosen (PickTable), owner and name apart:
// the test data wizard picks its source tables so.
//
// The tables come from a connection (Execute: the owner list and the tables of the chosen owner,
// read the first time the dialog is shown and kept when it is shown again) or from a catalog
// collection (ExecuteForCollection: listed afresh every time). The connection, the collection and
// the target are borrowed. GUI thread only.
#include "design/TableRef.h"

#include <QDialog>
#include <QPointer>

class QObject;
class TDBTableCollection;
class TDirectDB;

namespace Ui {
class TfrmPickTables;
}

class TfrmPickTables : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPickTables(QWidget* owner = nullptr);
  ~TfrmPickTables() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmPickTables* ui;

  // Lists the tables of the connection and shows the dialog modally; returns when it closes.
  int Execute(TDirectDB* connection, QObject* target, bool showAddAll);
  // Lists the tables of a catalog collection (in collection order) and shows the dialog modally.
  int ExecuteForCollection(TDBTableCollection* collection, QObject* target, bool showAddAll);
  // Execute without a target and without "Add All": the selected table when the dialog closes,
  // owner and name apart as the catalog lists them; an empty name when none is selected.
  TTableRef PickTable(TDirectDB* connection);
  // Runs a picker of its own over owner and frees it: the one call of a tool that picks a table.
  static TTableRef Pick(QWidget* owner, TDirectDB* connection);

  // Hands the item at index to the target window; nothing without a target.
  void SendTable(int index);
  // Replaces the list with the tables and views of owner (every owner when empty).
  void ListTables(const QString& owner);
  // The item texts, in list order.
  QStringList tableNames() const;

  // Handlers, named as the layout's controls.
  void cmbUsersClick();
  void btnAddClick();
  void btnAddAllClick();
  void btnCloseClick();
  void lstMainDblClick();

private:
  int showModally(bool showAddAll);

  QPointer<QObject> m_target;
  TDirectDB* m_connection = nullptr;
};
