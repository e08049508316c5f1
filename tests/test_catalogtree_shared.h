#pragma once
// Helpers of the catalog browser tests: the Catalog tab of a real query window, its tree, the
// pane beside it.
#include "app/CatalogExtensions.h"
#include "app/CatalogInfo.h"
#include "app/CatalogTree.h"
#include "app/ResultRo.h"
#include "app/WorkImages.h"
#include "core/Dbplugin.h"
#include "core/Tdbobjects.h"
#include "test_work_shared.h"

#include <QTableWidget>
#include <QTreeWidget>

inline QTreeWidget* Tree(TfrmWork* w) { return Ctl<QTreeWidget>(w, "trvCatalog"); }
inline QTableWidget* ListPane(TfrmWork* w) { return Ctl<QTableWidget>(w, "lstCatalog"); }
inline QsciScintilla* TextPane(TfrmWork* w) { return Ctl<QsciScintilla>(w, "txtCatalog"); }
inline TResultGrid* GridPane(TfrmWork* w) { return Ctl<TResultGrid>(w, "grdCatalog"); }
inline void ShowTab(TfrmWork* w, const char* tab) {
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, tab));
}
inline QTreeWidgetItem* RootNode(TfrmWork* w) { return Tree(w)->topLevelItem(0); }

// The Catalog tab shown (the owner list read), then the root expanded (the first level read).
inline void OpenCatalog(TfrmWork* w) {
  ShowTab(w, "tbCatalog");
  RootNode(w)->setExpanded(true);
}

inline QStringList Captions(const QTreeWidgetItem* node) {
  QStringList out;
  for (int i = 0; node && i < node->childCount(); ++i)
    out << node->child(i)->text(0);
  return out;
}

// The child of node captioned caption (none: the test fails on use).
inline QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& caption) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == caption)
      return node->child(i);
  ADD_FAILURE() << "no node " << caption.toStdString() << " under "
                << (node ? node->text(0).toStdString() : std::string("(none)"));
  return nullptr;
}

// A path of captions from the root's children down. The fixed children of the objects on the way
// (and of the node found) are made as the finders make them.
inline QTreeWidgetItem* NodeAt(TfrmWork* w, const QStringList& path) {
  QTreeWidgetItem* node = RootNode(w);
  for (const QString& caption : path) {
    TCatalogTree::EnsureChildren(node);
    node = Child(node, caption);
    if (!node)
      return nullptr;
  }
  TCatalogTree::EnsureChildren(node);
  return node;
}

inline void Select(TfrmWork* w, QTreeWidgetItem* node) {
  if (node)
    Tree(w)->setCurrentItem(node);
}

// The list pane's header labels and rows.
inline QStringList ListHeaders(TfrmWork* w) {
  QStringList out;
  QTableWidget* l = ListPane(w);
  for (int c = 0; c < l->columnCount(); ++c)
    out << (l->horizontalHeaderItem(c) ? l->horizontalHeaderItem(c)->text() : QString());
  return out;
}
inline QList<QStringList> ListRows(TfrmWork* w) {
  QList<QStringList> rows;
  QTableWidget* l = ListPane(w);
  for (int r = 0; r < l->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < l->columnCount(); ++c)
      row << (l->item(r, c) ? l->item(r, c)->text() : QString());
    rows << row;
  }
  return rows;
}
// The value of the list row labelled label (column 1), or "<none>".
inline QString ListValue(TfrmWork* w, const QString& label) {
  for (const QStringList& row : ListRows(w))
    if (!row.isEmpty() && row.first() == label)
      return row.value(1);
  return QStringLiteral("<none>");
}
inline QString CatalogText(TfrmWork* w) { return TextPane(w)->text(); }
// Which pane shows: 1 grid, 2 list, 3 text, 0 none or more than one.
inline int VisiblePane(TfrmWork* w) {
  const bool g = !GridPane(w)->isHidden(), l = !ListPane(w)->isHidden(), t = !TextPane(w)->isHidden();
  if (g + l + t != 1)
    return 0;
  return g ? 1 : l ? 2 : 3;
}

inline TDBPlugin* ShippedPlugin(const QString& alias) { return TDBPluginCollection::getInstance()->findByAlias(alias); }

// The picture index of a node, found by comparing with the image list.
inline int ImageOf(const QTreeWidgetItem* node) {
  const qint64 key = node->icon(0).cacheKey();
  for (int i = 0; i < ImageCount; ++i)
    if (MainImage(i).cacheKey() == key)
      return i;
  return -1;
}
