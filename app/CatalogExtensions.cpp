/*
 * Adds categories that the connection's plugin defines to the catalog tree and shows their
 * contents. AddExtensionCategories asks the plugin for its nodes, which m_nodes owns, and puts one
 * tree node under the root for each. Each tree node carries a TResultSetRow that points back to
 * its extension and is registered in the window's resultSetRows. Expanding or selecting a node
 * goes through Display: a list, text or grid pane, or child tree nodes. Each of these runs the
 * extension's SQL with row markers replaced by the values of the node's row.
 * RemoveExtensionCategories removes the categories below the data types node, frees their rows and
 * deletes the extensions.
 */
#include "app/CatalogExtensions.h"
#include "ui_Work.h"

#include "app/CatalogInfo.h"
#include "app/CatalogTree.h"
#include "app/ResultGrid.h"
#include "app/ResultRo.h"
#include "app/Work.h"
#include "app/WorkImages.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QSet>
#include <QTreeWidget>

namespace {
// Longest value read from an extension query's result.
constexpr int MaxValueLength = 32700;
} // namespace

TCatalogExtensions::TCatalogExtensions(TfrmWork& window) : w(window) {}

TCatalogExtensions::~TCatalogExtensions() { qDeleteAll(m_nodes); }

// Every row made here goes into the window's list; FreeRows takes them out again before deleting
// them.
TResultSetRow* TCatalogExtensions::KeepRow(TResultSetRow* row) {
  w.resultSetRows.append(row);
  return row;
}

void TCatalogExtensions::AddExtensionCategories() {
  TCatalogTree* tree = w.catalogTree.get();
  TDirectDB* db = tree ? tree->Connection() : nullptr;
  QTreeWidgetItem* root = tree ? tree->Root() : nullptr;
  if (!w.plugin || !db || !root)
    return;
  QComboBox* users = w.ui->cmbUsers;
  // (A list left from a connection with owners is disabled and names none of this one's.)
  const QString schema = users->isEnabled() && users->currentIndex() > 0 ? users->currentText() : QStringLiteral("%");
  qDeleteAll(m_nodes);
  m_nodes = w.plugin->buildExtensions(db, schema, QString());
  TCatalogTree::TRebuild rebuild(*tree);
  for (TExtendedNode* x : m_nodes) {
    QTreeWidgetItem* node = TCatalogTree::NewNode(x->getName(), imgPluginCategory, root);
    // A one-value row whose object is the extension, which is how the tree node leads back to it.
    auto* row = KeepRow(new TResultSetRow(1));
    row->setObject(x);
    TCatalogTree::SetNodeRow(node, row);
  }
}

void TCatalogExtensions::FreeRows(QTreeWidgetItem* node) {
  // The subtree is walked with a work list rather than recursion; the set keeps each row once, so
  // none is deleted twice.
  QSet<TResultSetRow*> rows;
  QList<QTreeWidgetItem*> pending{node};
  while (!pending.isEmpty()) {
    QTreeWidgetItem* n = pending.takeLast();
    if (TResultSetRow* r = TCatalogTree::NodeRow(n))
      rows.insert(r);
    for (int i = 0; i < n->childCount(); ++i)
      pending << n->child(i);
  }
  if (rows.isEmpty())
    return;
  // Rows leave the window's list before they are deleted, so the list never holds a freed pointer.
  w.resultSetRows.removeIf([&rows](TResultSetRow* r) { return rows.contains(r); });
  qDeleteAll(rows);
}

void TCatalogExtensions::RemoveExtensionCategories() {
  TCatalogTree* tree = w.catalogTree.get();
  QTreeWidgetItem* root = tree ? tree->Root() : nullptr;
  QTreeWidgetItem* types = tree ? tree->GetDataTypesNode() : nullptr;
  if (root && types) {
    TCatalogTree::TRebuild rebuild(*tree);
    const int after = root->indexOfChild(types);
    // Categories are the root's children after the data types node; removing from the last one
    // keeps the lower indices valid.
    for (int i = root->childCount() - 1; i > after; --i) {
      QTreeWidgetItem* category = root->takeChild(i);
      FreeRows(category);
      delete category;
    }
  }
  // The extensions are deleted even when the tree has no root or data types node.
  qDeleteAll(m_nodes);
  m_nodes.clear();
}

static TExtendedNode* extensionOf(const TResultSetRow* row) {
  // The row's object is cast without a check; the code here only ever sets an extension as a row's
  // object.
  return row ? static_cast<TExtendedNode*>(row->getObject()) : nullptr;
}

void TCatalogExtensions::Display(TExtendedNode* x, QTreeWidgetItem* node, TResultSetRow* row) {
  switch (x->getDisplayType()) {
  case TExtendedNode::dtList:
    ShowExtensionList(x, row);
    break;
  case TExtendedNode::dtText:
    ShowExtensionText(x, row);
    break;
  case TExtendedNode::dtGrid:
    ShowExtensionGrid(x, row);
    break;
  case TExtendedNode::dtTree:
    AddExtensionTreeNodes(node, x, row);
    break;
  default:
    break; // a display type of no known kind shows nothing
  }
}

void TCatalogExtensions::ExpandExtensionCategory(QTreeWidgetItem* node) {
  TResultSetRow* row = TCatalogTree::NodeRow(node);
  if (!row)
    return;
  TExtendedNode* x = extensionOf(row);
  if (!x) {
    DebugLog(QStringLiteral("ERROR: Inside TfrmWork::AddExtendedDetail, eNode is NULL"));
    return;
  }
  Display(x, node, row);
}

void TCatalogExtensions::AddExtendedDetail(QTreeWidgetItem* node) {
  TResultSetRow* row = TCatalogTree::NodeRow(node);
  TExtendedNode* e = extensionOf(row);
  if (!e) {
    DebugLog(QStringLiteral("ERROR: Inside TfrmWork::AddExtendedDetail, eNode is NULL"));
    return;
  }
  // Children are asked of the plugin only when the node has none yet, so they are loaded once;
  // only the first child is displayed.
  if (e->getChildren().isEmpty()) {
    TDirectDB* db = w.catalogTree->Connection();
    if (!w.plugin || !db)
      return;
    w.plugin->processChildExtensions(db, e);
  }
  if (!e->getHasChildren() || e->getChildren().isEmpty())
    return;
  Display(e->getChildren().first(), node, row);
}

QString TCatalogExtensions::SubstituteRowData(const QString& sql, const TResultSetRow* row, TSqlLexOptions options) {
  if (!row)
    return sql;
  // Each marker is replaced by the row's value at its position, read with the lexing options of
  // the server's dialect.
  return SubstituteRowMarkers(sql, [row](int position) { return row->getValue(position); }, options);
}

TSqlLexOptions TCatalogExtensions::ServerLexOptions() const {
  TDirectDB* db = w.catalogTree ? w.catalogTree->Connection() : nullptr;
  return db ? SqlLexOptionsFor(db->SqlText().Dialect()) : TSqlLexOptions();
}

void TCatalogExtensions::ShowExtensionList(TExtendedNode* x, TResultSetRow* row) {
  const QString sql = SubstituteRowData(x->getSQL(), row, ServerLexOptions());
  TCatalogRead read(w);
  // A refused read returns before any query runs or any pane changes.
  if (read.Refused())
    return;
  TDirectDB* db = w.db.get();
  if (db->ExecShown(sql)) {
    const int n = std::max<int>(db->NumResultCols(), 0);
    TCatalogInfo* info = w.catalogInfo.get();
    info->BeginList({{QStringLiteral("FieldName"), 130}, {QStringLiteral("Value"), 350}});
    QStringList names;
    // Column numbers are 1-based, so the header of column i lands at names[i - 1].
    for (int i = 1; i <= n; ++i) {
      SQLLEN size = 0;
      QString name;
      db->GetColumnHeader(i, size, name);
      names << name;
    }
    // The first row only, one list row per column.
    if (n > 0 && db->Fetch())
      for (int i = 1; i <= n; ++i)
        info->AddListRow({names.at(i - 1), db->GetData(i, MaxValueLength, QString())});
    info->ShowCatalogPane(2);
  }
  // The cursor is closed whether or not the query ran, and any failure is shown after that.
  db->CloseCursor();
  read.ShowFailure();
}

void TCatalogExtensions::ShowExtensionText(TExtendedNode* x, TResultSetRow* row) {
  const QString sql = SubstituteRowData(x->getSQL(), row, ServerLexOptions());
  w.catalogInfo->ShowCatalogPane(3);
  TCatalogRead read(w);
  if (read.Refused())
    return;
  TDirectDB* db = w.db.get();
  if (db->ExecShown(sql)) {
    // Only the first column of each row is read, so extra columns are dropped after the warning.
    if (db->NumResultCols() != 1)
      ::ShowInfo(QStringLiteral("WARNING: An extenstion query returned more than one column. If the result's "
                                "target is Korvel_TreeView, the query should only return 1 column"));
    QString text;
    TMessagePump pump;
    // Rows are joined with no separator, each cut at MaxValueLength characters, and the message
    // pump is ticked once per row.
    while (db->Fetch()) {
      text += db->GetData(1, MaxValueLength, QString());
      pump.Tick();
    }
    w.ui->txtCatalog->setText(text);
  }
  db->CloseCursor();
  read.ShowFailure();
}

void TCatalogExtensions::ShowExtensionGrid(TExtendedNode* x, TResultSetRow* row) {
  const QString sql = SubstituteRowData(x->getSQL(), row, ServerLexOptions());
  w.catalogInfo->ShowCatalogPane(1);
  ProcessMessages();
  // A new result starts unsorted, and the header's sort arrow is cleared to match.
  w.browseSortColumn = -1;
  DebugLog(QStringLiteral("SQL Query for extended plugin is\n") + sql);
  TCatalogRead read(w);
  if (read.Refused())
    return;
  TResultGrid* view = w.ui->grdCatalog;
  TGridModel* grid = view->Grid();
  w.db->FillGrid(w.plugin, sql, grid, GridRowLimit);
  view->ColumnHeader()->SetSortArrow(-1, 0);
  view->SetRowSelect(Settings().SelectRowInGrid);
  // The header row stays fixed, also above a result without rows.
  grid->SetFixedRows(1);
  view->Sync();
  w.AutoSizeColumns(view);
  read.ShowFailure();
}

void TCatalogExtensions::AddExtensionTreeNodes(QTreeWidgetItem* parent, TExtendedNode* x, TResultSetRow* row) {
  // A node that already has children was read before; it is not read again.
  if (!parent || parent->childCount() > 0)
    return;
  const QString sql = SubstituteRowData(x->getSQL(), row, ServerLexOptions());
  TCatalogRead read(w);
  if (read.Refused())
    return;
  TDirectDB* db = w.db.get();
  // The error count before the query lets a failure during the fetch be told apart from success.
  const int errors = read.ErrorCount();
  QList<QTreeWidgetItem*> nodes;
  QList<TResultSetRow*> rows;
  if (db->ExecShown(sql)) {
    const int n = std::max<int>(db->NumResultCols(), 0);
    TMessagePump pump;
    // A result without columns gives no rows; each row becomes a node captioned with its first
    // value.
    while (n > 0 && db->Fetch()) {
      auto* r = new TResultSetRow(n);
      for (int i = 1; i <= n; ++i)
        r->setValue(i - 1, db->GetData(i, MaxValueLength, QString()));
      r->setObject(x);
      const QString caption = r->getValue(0);
      QTreeWidgetItem* node = TCatalogTree::NewNode(caption, imgExtensionRow);
      TCatalogTree::SetNodeRow(node, r);
      // Each row overwrites the extension's value, so the last row's caption is the one that
      // remains.
      x->setValue(caption);
      nodes << node;
      rows << r;
      pump.Tick();
    }
  }
  db->CloseCursor();
  if (read.ErrorCount() != errors) {
    // A read that broke off adds nothing: the next selection reads again.
    qDeleteAll(nodes);
    qDeleteAll(rows);
    read.ShowFailure();
    return;
  }
  // Only after a clean read are the rows registered and the nodes attached under the parent.
  for (TResultSetRow* r : rows)
    KeepRow(r);
  parent->addChildren(nodes);
}
