#pragma once
// The plug-in categories of the catalog tree. Each level-1 extension of the window's plug-in
// becomes a category after "Supported Data Types"; selecting it runs its query and shows the
// result by the extension's display type: child rows in the tree, a name-value list, a grid (at
// most 500 rows) or a text. A row of a tree display may have one level-2 extension, whose query
// runs for the selected row with the row's column values put in place of its row markers.
//
// Ownership: the window keeps extension nodes of its own, built from its plug-in at each catalog
// reload and freed at the next reset, so that a reload in another window using the same plug-in
// never frees what this window's nodes refer to. The TResultSetRow behind each category and row
// node (the node's data, TCatalogTree::NodeRow) sits in the window's resultSetRows; the rows of
// removed categories are freed with them.
//
// Queries run on the connection's main statement inside a catalog read (app/CatalogTree): refused
// while the window is busy; a failing query shows the driver's error once and adds nothing.
#include "core/SqlLexer.h"

#include <QList>
#include <QString>

class QTreeWidgetItem;
class TExtendedNode;
class TResultSetRow;
class TfrmWork;

class TCatalogExtensions {
public:
  // The grid display's row limit.
  static constexpr int GridRowLimit = 500;

  explicit TCatalogExtensions(TfrmWork& window);
  ~TCatalogExtensions();
  TCatalogExtensions(const TCatalogExtensions&) = delete;
  TCatalogExtensions& operator=(const TCatalogExtensions&) = delete;

  // At the end of a catalog reload: one category per level-1 extension of the plug-in, for the
  // owner chosen in cmbUsers (all owners: "%").
  void AddExtensionCategories();
  // Removes every category after "Supported Data Types" (last first), frees their rows and the
  // window's extension nodes.
  void RemoveExtensionCategories();
  // A category selected: its extension's display.
  void ExpandExtensionCategory(QTreeWidgetItem* node);
  // A row of a tree display selected: the display of the level-2 extension for that row.
  void AddExtendedDetail(QTreeWidgetItem* node);

  // The displays of extension x for row (none: the text is run as it is).
  void ShowExtensionList(TExtendedNode* x, TResultSetRow* row);
  void ShowExtensionText(TExtendedNode* x, TResultSetRow* row);
  void ShowExtensionGrid(TExtendedNode* x, TResultSetRow* row);
  // Rows of x's query as children of parent, once: a parent with children is left as it is.
  void AddExtensionTreeNodes(QTreeWidgetItem* parent, TExtendedNode* x, TResultSetRow* row);
  // sql with each row marker replaced by the row's value, escaped for where it stands, in one
  // pass: a catalog value can never change the query around it. options: how the server reads
  // literals (ServerLexOptions).
  static QString SubstituteRowData(const QString& sql, const TResultSetRow* row, TSqlLexOptions options = {});

  // The window's level-1 extension nodes, in the plug-in's order.
  const QList<TExtendedNode*>& Nodes() const { return m_nodes; }

private:
  // How the catalog connection's server reads literals.
  TSqlLexOptions ServerLexOptions() const;
  void Display(TExtendedNode* x, QTreeWidgetItem* node, TResultSetRow* row);
  TResultSetRow* KeepRow(TResultSetRow* row);
  void FreeRows(QTreeWidgetItem* node);

  TfrmWork& w;
  QList<TExtendedNode*> m_nodes; // owned
};
