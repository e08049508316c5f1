#pragma once
// The information pane beside the catalog tree: selecting a node shows what the window knows of
// that object in one of three panes that share the space right of the tree, exactly one visible:
//   1 grid (grdCatalog)  browsed table rows and plug-in grid results
//   2 list (lstCatalog)  name-value lists: the data source, a table and its keys, a column, an
//                        index, a procedure's parameters, a data type
//   3 text (txtCatalog)  view, procedure and trigger DDL, plug-in text results
// A pane that is shown without being refilled keeps what it showed last. The captions of the
// rows and columns of the list pane are the system's own texts.
//
// What a selection reads (keys, parameters, DDL) runs as a catalog read of the tree
// (app/CatalogTree: refused while the window is busy, errors shown once); panes that need no read
// show also while a run is in progress.
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QTreeWidgetItem;
class TDBProcs;
class TDBTableHolder;
class TfrmWork;

class TCatalogInfo {
public:
  // Takes the tree's selection changes and the grid pane's double clicks.
  explicit TCatalogInfo(TfrmWork& window);

  // Shows pane 1 (grid), 2 (list) or 3 (text) and hides the other two.
  void ShowCatalogPane(int pane);
  // The pane of the node about to be selected (the selection is always allowed).
  void trvCatalogChanging(QTreeWidgetItem* node);

  // ---- The list panes (each clears the list first; what fills nothing says so)
  void ShowDataSourceInfo();
  // By caption (a table's caption compared whole), or by the record a node found.
  void ShowTableInfo(const QString& caption);
  void ShowTableInfo(const TDBTableHolder* holder);
  void ShowFieldInfo(const QString& tableCaption, const QString& columnName);
  void ShowFieldInfo(const QString& tableCaption, TDBTableHolder* holder, const QString& columnName);
  void ShowIndexInfo(const QString& tableCaption, const QString& indexName);
  void ShowIndexInfo(const QString& tableCaption, TDBTableHolder* holder, const QString& indexName);
  void ShowProcedureInfo(const QString& caption);
  void ShowProcedureInfo(const TDBProcs* proc);
  void ShowDataTypeInfo(const QString& caption);

  // ---- The text panes
  void fetchTriggerDDL(const QString& tableCaption, const QString& triggerName);
  void fetchTriggerDDL(const TDBTableHolder* holder, const QString& triggerName);
  void ShowViewDDL(const QString& caption);
  void ShowProcedureScript(const QString& caption);

  // ---- The grid pane
  // A double click on grid cell (col, row): a header cell sorts by its column (again: the other
  // way round); a data row of a browsed table opens the row editor.
  void grdCatalogDblClick(int col, int row);
  // Whether grid column c sorts as text: true unless the selected node lies under a table whose
  // column c is of a numeric or bit type.
  bool IsBrowseColumnText(int column);

  // ---- The list pane for other panes (plug-in lists): the columns with their widths, then rows
  // of texts, each with the list-row picture.
  void BeginList(std::initializer_list<std::pair<QString, int>> columns);
  void AddListRow(const QStringList& cells);

  // Texts of the procedure pane.
  static QString ParamTypeText(int type);
  static QString NullableText(int nullable);
  static QString SearchableText(int searchable);

private:
  // "Browse Data" selected: the table's rows in the grid pane (the node's picture says whether a
  // filter is in force).
  void BrowseDataSelected(QTreeWidgetItem* node);
  // The view's or procedure's DDL through the plug-in: of an object node, or of owner and name.
  void ShowScript(QTreeWidgetItem* object, bool procedure);
  void ShowScript(const QString& owner, const QString& name, bool procedure);

  TfrmWork& w;
  QObject m_context; // the tree's signals reach this pane while it exists
};
