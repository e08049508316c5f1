/*
 * Builds and lazily fills the query window's catalog tree. A reload reads tables, views, system
 * tables and procedures into the window's collections, then turns each record into a TCatalogNode
 * under its category. An object's fixed folders (Fields, Indices, Triggers, Browse Data, scripts)
 * are made only when it is first expanded or a finder looks for them, and the column, index and
 * trigger lists are read at that point. Every catalog read runs inside a scoped TCatalogRead,
 * which refuses when there is no connection or the window is busy, marks the window as fetching,
 * and registers itself so the tree's event filter can gather driver errors for it. ReadStep
 * compares the read's error count before and after each fill, so a failed step leaves no partial
 * list. Category nodes are found by caption and cached in the window's fields.
 */
#include "app/CatalogTree.h"
#include "ui_Work.h"

#include "app/CatalogExtensions.h"
#include "app/CatalogInfo.h"
#include "app/ResultRo.h"
#include "app/Work.h"
#include "app/WorkImages.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "platform/Messages.h"
#include "testdata/TestData.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// The tree fill reports its progress per object above this many objects.
constexpr int ProgressThreshold = 500;

// Data role of column 0 that holds a TResultSetRow pointer cast to quintptr. SetNodeRow writes it
// and NodeRow reads it back; a node that never had it set yields a null row, because an invalid
// QVariant converts to 0.
constexpr int NodeRowRole = Qt::UserRole + 1;

// A node of the catalog tree. Its caption and picture live in the node itself (a large catalog
// makes tens of thousands of nodes, and a picture per node would be a copy each), and a table,
// view or procedure node knows the fixed children it is to get: they are made when the node is
// first expanded or a finder looks for them (TCatalogTree::EnsureChildren), so that a tree of
// 10,000 tables is 10,000 nodes until the user opens some.
class TCatalogNode : public QTreeWidgetItem {
public:
  // Tells EnsureChildren which folders to make. Table gives Fields, Indices and Browse Data, and
  // WithTriggers adds Triggers. System tables get the same three, views get Fields and Browse
  // Data, and WithDDL adds the view script. A plain procedure gets nothing, and WithScript adds
  // the procedure script.
  enum TChildren { NoChildren, TableChildren, TableWithTriggers, SystemTableChildren, ViewChildren, ViewWithDDL,
                   ProcedureChildren, ProcedureWithScript };
  // A type of its own, so that EnsureChildren and NodeObject can check an item before they
  // static_cast it.
  static constexpr int Type = QTreeWidgetItem::UserType + 17;

  // A node with pending children shows an expand arrow while it still has none, so the user can
  // open it and so cause EnsureChildren to run.
  TCatalogNode(const QString& caption, int image, TChildren children = NoChildren)
      : QTreeWidgetItem(Type), m_caption(caption), m_image(image), m_children(children) {
    if (children != NoChildren)
      setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // A node of one catalog object: its owner and name as the catalog read them, apart.
  TCatalogNode(const QString& owner, const QString& name, const QString& caption, int image, TChildren children)
      : TCatalogNode(caption, image, children) {
    m_owner = owner;
    m_name = name;
    m_isObject = true;
  }
  bool IsObject() const { return m_isObject; }
  const QString& Owner() const { return m_owner; }
  const QString& Name() const { return m_name; }
  // Column 0's text comes from m_caption rather than from the base item's storage; every other
  // column and role goes to the base.
  QVariant data(int column, int role) const override {
    if (column == 0) {
      if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_caption;
      if (role == Qt::DecorationRole) {
        // A picture set on the node (setIcon) goes before its own.
        const QVariant set = QTreeWidgetItem::data(0, role);
        // The own picture is made by MainImage on each request rather than kept in the node.
        return set.isValid() ? set : QVariant(MainImage(m_image));
      }
    }
    return QTreeWidgetItem::data(column, role);
  }
  // Text writes, from setText or from editing, go into m_caption and notify the view, so the
  // caption exists in one copy. Icons, NodeRowRole and other roles are kept by the base item.
  void setData(int column, int role, const QVariant& value) override {
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
      m_caption = value.toString();
      emitDataChanged();
      return;
    }
    QTreeWidgetItem::setData(column, role, value);
  }
  // The fixed children still to be made (and none from then on).
  TChildren TakeChildren() {
    const TChildren c = m_children;
    m_children = NoChildren;
    // The arrow then shows only if children exist. A ProcedureChildren node makes none, so it
    // loses its arrow on first expansion.
    if (c != NoChildren)
      setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return c;
  }

private:
  QString m_caption;
  int m_image;
  TChildren m_children;
  QString m_owner, m_name;
  bool m_isObject = false;
};

} // namespace

// Runs one step of a read that fills list. A step that reports a driver error leaves no list, so
// that the next time reads it again, never a part of it, and shows the error once. Returns
// whether the step succeeded.
template <class T, class F> static bool ReadStep(TCatalogRead& read, QList<T*>*& list, F fill) {
  const int errors = read.ErrorCount();
  fill();
  // A step fails only if the tree's event filter added errors to this read during fill. For
  // example, 2 errors before and 3 after drops the list.
  if (read.ErrorCount() == errors)
    return true;
  // With the list gone, the onlyIfMissing checks in ReadColumns, ReadIndexes and ReadProcedure see
  // it as missing, so a later call reads it again.
  DropRecords(list);
  read.ShowFailure();
  return false;
}

// The status text of the tree fill before object i of n; empty when n is not above the threshold.
QString PopulateProgressText(int i, int n) {
  if (n <= ProgressThreshold)
    return QString();
  // The qint64 keeps i * 100 from overflowing int. For example, i = 250 and n = 1000 give "25 %
  // done.".
  return QStringLiteral("Populating table. ") + QString::number(qint64(i) * 100 / n) + QStringLiteral(" % done.");
}

// ---- One read -----------------------------------------------------------------------------------

TCatalogRead::TCatalogRead(TfrmWork& window) : m_window(window) {
  TCatalogTree* tree = window.catalogTree.get();
  // A refused read touches no window state, and its destructor undoes nothing.
  if (!tree || !window.connected || !window.db || !window.db->IsConnected()) {
    m_refused = true;
    return;
  }
  // RefuseWhileBusy returning false means a run or fetch holds the connection, and the read is
  // refused.
  if (!window.RefuseWhileBusy()) {
    m_refused = true;
    return;
  }
  // The earlier flag is kept so the destructor can put it back, rather than clearing it.
  m_wasFetching = window.fetchInProgress;
  window.fetchInProgress = true;
  // While this is set, the tree's event filter adds the driver errors it sees to this read.
  tree->m_read = this;
  SetBusy(true);
}

TCatalogRead::~TCatalogRead() {
  // A refused read changed nothing, so there is nothing to restore.
  if (m_refused)
    return;
  if (TCatalogTree* tree = m_window.catalogTree.get())
    tree->m_read = nullptr;
  m_window.fetchInProgress = m_wasFetching;
  SetBusy(false);
  if (m_window.closePending) {
    // The window was asked to close while the read went on: it closes now.
    TfrmWork* w = &m_window;
    // The close waits until the current call stack has unwound. closePending and IsBusy are
    // checked again then, since another task may have started in between.
    QTimer::singleShot(0, w, [w] {
      if (w->closePending && !w->IsBusy())
        w->CloseWindow();
    });
  }
}

// Shows only the first error, and only once per read. The return value still says whether any
// error was gathered, even when it was already shown.
bool TCatalogRead::ShowFailure() {
  if (m_errors.isEmpty())
    return false;
  if (!m_shown) {
    m_shown = true;
    ::ShowError(m_errors.first());
  }
  return true;
}

// ---- The tree -----------------------------------------------------------------------------------

TCatalogTree::TCatalogTree(TfrmWork& window) : w(window) {
  Ui::TfrmWork* ui = w.ui;
  QTreeWidget* tree = ui->trvCatalog;
  tree->setUniformRowHeights(true);
  tree->setIconSize(QSize(16, 16));
  // The root and the categories come from the form. They get their icons by caption lookup, and a
  // category that is not found is skipped.
  if (QTreeWidgetItem* root = Root()) {
    root->setIcon(0, MainImage(imgDataSource));
    const std::pair<const QString*, int> fixed[] = {{&CatalogCaption::Tables, imgCategory},
                                                    {&CatalogCaption::SystemTables, imgCategory},
                                                    {&CatalogCaption::Views, imgViews},
                                                    {&CatalogCaption::Procedures, imgProcedures},
                                                    {&CatalogCaption::DataTypes, imgDataTypes}};
    for (const auto& [caption, image] : fixed)
      if (QTreeWidgetItem* node = Category(*caption))
        node->setIcon(0, MainImage(image));
  }
  // Expanding a node is what loads its contents; see LoadNodeOnExpand.
  connect(tree, &QTreeWidget::itemExpanded, this, &TCatalogTree::LoadNodeOnExpand);
  connect(ui->pgcMain, &QTabWidget::currentChanged, this, &TCatalogTree::TabChanged);
  connect(ui->cmbUsers, &QComboBox::activated, this, &TCatalogTree::cmbUsersClick);
  ui->lblUsers->setText(QStringLiteral("Users List:"));
  ui->lblFilter->setText(QStringLiteral("Filter"));
  ui->txtFilter->setToolTip(QStringLiteral("Only display tables and views that start with this string"));
  // Driver errors of a read are collected on their way to the window (WM_DB_ERRORS).
  w.installEventFilter(this);
}

TCatalogTree::~TCatalogTree() = default;

bool TCatalogTree::eventFilter(QObject* watched, QEvent* event) {
  // Errors are gathered only while a read is registered, and only from the window's own message
  // events.
  if (m_read && watched == &w && event->type() == TMessageEvent::eventType()) {
    const TMessage& m = static_cast<TMessageEvent*>(event)->Message;
    if (m.Msg == WM_DB_ERRORS && w.db) {
      for (const TDBErrorRecord& r : DiagnosticRecords(m)) {
        // Warnings (class 01) and the driver's "function sequence" noise are no failures.
        if (r.sqlState.startsWith(QLatin1String("01")) || r.sqlState == QLatin1String("S1010"))
          continue;
        // The native code is shown as upper-case hex, so 1146 becomes "47A". The quint32 cast
        // turns a negative code into its 32-bit form, so -1 becomes "FFFFFFFF".
        const QString text = QStringLiteral("%1 (State:%2, Native Code: %3)")
                                 .arg(r.message, r.sqlState, QString::number(quint32(r.nativeError), 16).toUpper());
        m_read->m_errors << StripBracketPrefix(text, 1).trimmed();
      }
    }
  }
  // The event is never consumed, so the window still handles WM_DB_ERRORS itself.
  return QObject::eventFilter(watched, event);
}

TDirectDB* TCatalogTree::Connection() const {
  // Null unless the window is connected and has a db that reports being connected. Callers use
  // this as their single check.
  return (w.connected && w.db && w.db->IsConnected()) ? w.db.get() : nullptr;
}

void TCatalogTree::SetStatus(const QString& text) {
  m_headline = QString(); // a headline still on its way is older than this text
  // Panel 3 of the window's status bar is the one that shows the catalog text.
  w.SetStatusText(3, text);
}

void TCatalogTree::OnProgressText(qintptr kind, const QString& text) {
  // Only kind 1 is shown; other kinds are ignored.
  if (kind != 1)
    return;
  if (!m_read) {
    SetStatus(text);
    return;
  }
  // A read sends a headline per object: the panel takes the latest when the window next turns
  // its event loop (it is not painted before that anyway), so that a read of many thousands of
  // objects does not lay the status bar out for each.
  m_headline = text;
  if (m_headlineQueued)
    return;
  m_headlineQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_headlineQueued = false;
        // SetStatus clears m_headline to null, so a direct status text set after the call was
        // queued cancels the older headline.
        if (!m_headline.isNull())
          SetStatus(m_headline);
      },
      Qt::QueuedConnection);
}

void TCatalogTree::TabChanged(int) {
  Ui::TfrmWork* ui = w.ui;
  // Showing the catalog tab may load the catalog for the first time (tbCatalogShow); any other tab
  // swaps back to the query panel.
  if (ui->pgcMain->currentWidget() == ui->tbCatalog) {
    tbCatalogShow();
  } else {
    ui->pnlCatalog->hide();
    ui->pnlQuery->show();
  }
}

// ---- Nodes and finders --------------------------------------------------------------------------

QTreeWidgetItem* TCatalogTree::NewNode(const QString& caption, int image, QTreeWidgetItem* parent) {
  // A plain node with no pending children. With no parent given, the caller adds it, usually in a
  // batch through addChildren.
  auto* node = new TCatalogNode(caption, image);
  if (parent)
    parent->addChild(node);
  return node;
}

void TCatalogTree::EnsureChildren(QTreeWidgetItem* node) {
  if (!node || node->type() != TCatalogNode::Type)
    return;
  // Taking the kind clears it, so a second call makes nothing and the folders are never doubled.
  const TCatalogNode::TChildren kind = static_cast<TCatalogNode*>(node)->TakeChildren();
  // The children are gathered first and added in one addChildren call.
  QList<QTreeWidgetItem*> children;
  auto add = [&children](const QString& caption, int image) { children << new TCatalogNode(caption, image); };
  switch (kind) {
  case TCatalogNode::NoChildren:
    return;
  case TCatalogNode::TableChildren:
  case TCatalogNode::TableWithTriggers:
    add(CatalogCaption::Fields, imgSubfolder);
    add(CatalogCaption::Indices, imgSubfolder);
    if (kind == TCatalogNode::TableWithTriggers)
      add(CatalogCaption::Triggers, imgSubfolder);
    add(CatalogCaption::BrowseData, imgSubfolder);
    break;
  case TCatalogNode::SystemTableChildren:
    add(CatalogCaption::Fields, imgSubfolder);
    add(CatalogCaption::Indices, imgSubfolder);
    add(CatalogCaption::BrowseData, imgSubfolder);
    break;
  case TCatalogNode::ViewChildren:
  case TCatalogNode::ViewWithDDL:
    add(CatalogCaption::Fields, imgSubfolder);
    add(CatalogCaption::BrowseData, imgSubfolder);
    if (kind == TCatalogNode::ViewWithDDL)
      add(CatalogCaption::ViewDDL, imgScript);
    break;
  case TCatalogNode::ProcedureChildren:
    // No fixed children, but the take above has still removed the expand arrow.
    break;
  case TCatalogNode::ProcedureWithScript:
    add(CatalogCaption::ProcedureScript, imgScript);
    break;
  }
  node->addChildren(children);
}

TResultSetRow* TCatalogTree::NodeRow(const QTreeWidgetItem* node) {
  if (!node)
    return nullptr;
  // Gives null when the role was never set.
  return reinterpret_cast<TResultSetRow*>(node->data(0, NodeRowRole).value<quintptr>());
}

void TCatalogTree::SetNodeRow(QTreeWidgetItem* node, TResultSetRow* row) {
  if (node)
    node->setData(0, NodeRowRole, QVariant::fromValue(reinterpret_cast<quintptr>(row)));
}

void TCatalogTree::RemoveChildren(QTreeWidgetItem* node) {
  if (!node || node->childCount() == 0)
    return;
  // The guard is held while children go. LoadNodeOnExpand returns at once while Rebuilding() is
  // true, so collapsing and deleting cannot start a load.
  TRebuild rebuild(*this);
  node->setExpanded(false);
  // The taken children are deleted, together with their own subtrees.
  qDeleteAll(node->takeChildren());
}

// Counts the steps up to the top: root 0, category 1, object 2, an object's folder 3, a column 4.
// A null node gives -1.
int TCatalogTree::Level(const QTreeWidgetItem* node) {
  int level = -1;
  for (; node; node = node->parent())
    ++level;
  return level;
}

QTreeWidgetItem* TCatalogTree::AncestorAtLevel(QTreeWidgetItem* node, int level) {
  // Returns null when the node is shallower than level. For example, a column at level 4 climbs
  // twice to its table at level 2.
  int at = Level(node);
  if (at < level)
    return nullptr;
  for (; at > level; --at)
    node = node->parent();
  return node;
}

QTreeWidgetItem* TCatalogTree::Root() const { return w.ui->trvCatalog->topLevelItem(0); }

// Compares trimmed captions, so padding around a category's text still matches. The first match
// wins.
QTreeWidgetItem* TCatalogTree::Category(const QString& caption) const {
  QTreeWidgetItem* root = Root();
  if (!root)
    return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0).trimmed() == caption)
      return root->child(i);
  return nullptr;
}

QTreeWidgetItem* TCatalogTree::CachedCategory(QTreeWidgetItem*& cache, const QString& caption) {
  // A failed lookup leaves the cache null, so it is tried again on the next call.
  if (!cache)
    cache = Category(caption);
  return cache;
}

QTreeWidgetItem* TCatalogTree::GetTablesNode() { return CachedCategory(w.tablesNode, CatalogCaption::Tables); }
QTreeWidgetItem* TCatalogTree::GetSystemTablesNode() {
  return CachedCategory(w.systemTablesNode, CatalogCaption::SystemTables);
}
QTreeWidgetItem* TCatalogTree::GetViewsNode() { return CachedCategory(w.viewsNode, CatalogCaption::Views); }
QTreeWidgetItem* TCatalogTree::GetProceduresNode() {
  return CachedCategory(w.proceduresNode, CatalogCaption::Procedures);
}
// Data types are not cached; each call searches the root again.
QTreeWidgetItem* TCatalogTree::GetDataTypesNode() const { return Category(CatalogCaption::DataTypes); }

QTreeWidgetItem* TCatalogTree::ChildNamed(QTreeWidgetItem* node, const QString& caption) {
  if (!node)
    return nullptr;
  // The pending folders are made first, so a finder also works on an object the user never opened.
  EnsureChildren(node);
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(0).trimmed() == caption)
      return node->child(i);
  return nullptr;
}

QTreeWidgetItem* TCatalogTree::GetTableFieldNode(QTreeWidgetItem* t) { return ChildNamed(t, CatalogCaption::Fields); }
QTreeWidgetItem* TCatalogTree::GetTableIndexNode(QTreeWidgetItem* t) { return ChildNamed(t, CatalogCaption::Indices); }
QTreeWidgetItem* TCatalogTree::GetTableTriggerNode(QTreeWidgetItem* t) { return ChildNamed(t, CatalogCaption::Triggers); }
QTreeWidgetItem* TCatalogTree::GetBrowseDataNode(QTreeWidgetItem* t) { return ChildNamed(t, CatalogCaption::BrowseData); }
QTreeWidgetItem* TCatalogTree::GetViewFieldNode(QTreeWidgetItem* v) { return ChildNamed(v, CatalogCaption::Fields); }

QTreeWidgetItem* TCatalogTree::GetTableNode(QTreeWidgetItem* node) {
  // Returns the level-2 ancestor only under Tables, Views or System Tables; procedures, data types
  // and other categories give null.
  QTreeWidgetItem* table = AncestorAtLevel(node, 2);
  if (!table)
    return nullptr;
  QTreeWidgetItem* category = table->parent();
  if (category == GetTablesNode() || category == GetViewsNode() || category == GetSystemTablesNode())
    return table;
  return nullptr;
}

int TCatalogTree::GetCatalogObjectKind(QTreeWidgetItem* node) {
  // Returns 0 above level 2, then 1 table, 2 view, 3 system table, 4 procedure, 5 data type, and 6
  // for any other category.
  QTreeWidgetItem* object = AncestorAtLevel(node, 2);
  if (!object)
    return 0;
  QTreeWidgetItem* category = object->parent();
  if (category == GetTablesNode())
    return 1;
  if (category == GetViewsNode())
    return 2;
  if (category == GetSystemTablesNode())
    return 3;
  if (category == GetProceduresNode())
    return 4;
  if (category == GetDataTypesNode())
    return 5;
  return 6;
}

TDBTableHolder* TCatalogTree::FindHolder(const QString& caption) const { return w.tableCollection.findHolder(caption); }

bool TCatalogTree::NodeObject(const QTreeWidgetItem* node, QString* owner, QString* name) {
  // Gives false for categories, folders, columns and items that are not TCatalogNodes. The out
  // parameters are then left untouched.
  if (!node || node->type() != TCatalogNode::Type)
    return false;
  const auto* n = static_cast<const TCatalogNode*>(node);
  if (!n->IsObject())
    return false;
  if (owner)
    *owner = n->Owner();
  if (name)
    *name = n->Name();
  return true;
}

TDBTable* TCatalogTree::TableOfNode(QTreeWidgetItem* node) {
  QTreeWidgetItem* object = GetTableNode(node);
  QString owner, name;
  if (!NodeObject(object, &owner, &name))
    return object ? w.tableCollection.findTable(object->text(0)) : nullptr;
  return w.tableCollection.findTable(owner, name);
}

TDBTableHolder* TCatalogTree::HolderOfNode(QTreeWidgetItem* node) {
  TDBTable* t = TableOfNode(node);
  return t ? t->getHolder() : nullptr;
}

TDBProcs* TCatalogTree::ProcOfNode(const QTreeWidgetItem* node) const {
  QString owner, name;
  // The node itself must be the procedure node; unlike TableOfNode, no ancestor is looked for.
  if (!NodeObject(node, &owner, &name))
    return nullptr;
  return w.procCollection.findProc(owner, name);
}

// ---- Whole catalog ------------------------------------------------------------------------------

void TCatalogTree::ResetCatalogTree() {
  TRebuild rebuild(*this);
  for (QTreeWidgetItem* node : {GetTablesNode(), GetViewsNode(), GetProceduresNode()}) {
    if (!node)
      continue;
    // RemoveChildren returns early when a node has no children, so this collapse also covers an
    // expanded category that is empty.
    node->setExpanded(false);
    RemoveChildren(node);
  }
  RemoveChildren(GetSystemTablesNode());
  RemoveChildren(GetDataTypesNode());
  // The window keeps extension nodes of its own (built from its plug-in, freed here); the
  // plug-in's shared list is left to whoever else uses it.
  if (w.catalogExtensions)
    w.catalogExtensions->RemoveExtensionCategories();
}

bool TCatalogTree::RefreshCatalog(bool force) {
  // Unless forced, a reload runs only while the catalog tab is showing.
  if (!force && w.ui->pgcMain->currentWidget() != w.ui->tbCatalog)
    return false;
  // Both reads below share this one read, so its error count and its single error message cover
  // the whole reload.
  TCatalogRead read(w);
  if (read.Refused())
    return false;
  return Reload(read);
}

bool TCatalogTree::Reload(TCatalogRead& read) {
  // Returns true only when every part was read and no close was requested meanwhile.
  ResetCatalogTree();
  bool whole = true;

  int errors = read.ErrorCount();
  FillTableList(KindTableAndView, true);
  // System tables are read only if tables and views succeeded. With emptyFirst false they are
  // appended to the same collection.
  if (read.ErrorCount() == errors)
    FillTableList(KindSystemTable, false);
  // A failure in either read empties the collection, so no part of the catalog is shown.
  if (read.ErrorCount() != errors) {
    // Some tables of a broken read would look like the whole catalog: none are shown.
    w.tableCollection.clear();
    whole = false;
  }

  SetStatus(QStringLiteral("Populating controls. Please wait..."));
  // Lets the status text paint before the long node build starts.
  ProcessMessages();
  PopulateTableNodes();

  SetStatus(QStringLiteral("Retrieving stored procedures. Please wait..."));
  ProcessMessages();
  errors = read.ErrorCount();
  FillProcedureList();
  if (read.ErrorCount() != errors) {
    w.procCollection.clear();
    whole = false;
  }

  SetStatus(QStringLiteral("Populating controls. Please wait..."));
  ProcessMessages();
  PopulateProcedureNodes();
  PopulateDataTypeNodes();
  if (w.catalogExtensions)
    w.catalogExtensions->AddExtensionCategories();
  SetStatus(QString());
  if (!whole)
    read.ShowFailure();
  // A partial reload still fills what it could, but it reports false, so a caller such as
  // LoadNodeOnExpand will try again later.
  return whole && !w.closePending;
}

QString TCatalogTree::StoredOwner() const {
  // The owner is stored per data source name under "U_" followed by it. A stored "<All Users>"
  // means no owner filter, so it is returned as empty.
  const QString owner = ReadSetting(QStringLiteral("U_") + w.DisplayDSN(), QString());
  return owner == CatalogCaption::AllUsers ? QString() : owner;
}

void TCatalogTree::FillTableList(int kind, bool emptyFirst) {
  TDirectDB* db = Connection();
  if (emptyFirst)
    w.tableCollection.clear();
  if (!db)
    return;
  QComboBox* users = w.ui->cmbUsers;
  QString owner;
  // While the combo is enabled, a chosen owner is used as is. The first item falls back to the
  // stored owner. A disabled combo means no owner filter.
  if (users->isEnabled())
    owner = users->currentIndex() > 0 ? users->currentText() : StoredOwner();
  // A prefix pattern: a filter of "ORD" becomes "ORD%", and an empty filter becomes "%", which
  // matches every name.
  const QString pattern = w.ui->txtFilter->text() + u'%';
  db->FillTableCollection(kind, &w.tableCollection, owner, pattern);
  DebugLog(QStringLiteral("Total number of elements in TableList = ") + QString::number(w.tableCollection.getCount()));
}

void TCatalogTree::FillProcedureList() {
  w.procCollection.clear();
  TDirectDB* db = Connection();
  if (!db)
    return;
  QComboBox* users = w.ui->cmbUsers;
  // Unlike tables, the first item means no owner filter, and no name filter is applied.
  const QString owner = users->isEnabled() && users->currentIndex() > 0 ? users->currentText() : QString();
  db->getListOfProcs(&w.procCollection, owner);
}

namespace {
QTreeWidgetItem* NewObjectNode(TDBTable* table, int image, TCatalogNode::TChildren children) {
  const TDBTableHolder* h = table->getHolder();
  // The owner and name are kept apart for look-ups; the caption is the qualified name.
  return new TCatalogNode(h->Owner, h->TableName, table->getQualifiedName(), image, children);
}
} // namespace

QTreeWidgetItem* TCatalogTree::AddTableNode(TDBTable* table, bool triggers) {
  return NewObjectNode(table, imgTable, triggers ? TCatalogNode::TableWithTriggers : TCatalogNode::TableChildren);
}

QTreeWidgetItem* TCatalogTree::AddViewNode(TDBTable* view) {
  // Views get their script folder only when a plug-in is present.
  return NewObjectNode(view, imgView, w.plugin ? TCatalogNode::ViewWithDDL : TCatalogNode::ViewChildren);
}

QTreeWidgetItem* TCatalogTree::AddSystemTableNode(TDBTable* table) {
  return NewObjectNode(table, imgTable, TCatalogNode::SystemTableChildren);
}

void TCatalogTree::PopulateTableNodes() {
  TRebuild rebuild(*this);
  QTreeWidgetItem* tables = GetTablesNode();
  QTreeWidgetItem* views = GetViewsNode();
  QTreeWidgetItem* systemTables = GetSystemTablesNode();
  RemoveChildren(tables);
  RemoveChildren(views);
  RemoveChildren(systemTables);
  const int n = w.tableCollection.getCount();
  if (n == 0)
    DebugLog(QStringLiteral("WARNING: There are no objects in the table list"));
  // A Triggers folder is offered only when the plug-in reports that triggers are supported.
  const bool triggers = w.plugin && w.plugin->triggersSupported();
  // The nodes go into the tree per category in one step each.
  QList<QTreeWidgetItem*> tableNodes, viewNodes, systemNodes;
  TMessagePump pump;
  qint64 shownPercent = -1;
  // A close request ends the loop early; the nodes built so far are still added below.
  for (int i = 0; i < n && !w.closePending; ++i) {
    if (n > ProgressThreshold) {
      // The text before every object; it changes (and is set) once per percent.
      const qint64 percent = qint64(i) * 100 / n;
      if (percent != shownPercent) {
        SetStatus(PopulateProgressText(i, n));
        shownPercent = percent;
      }
      // The event pump turns only for catalogs above the threshold.
      pump.Tick();
    }
    try {
      TDBTable* t = w.tableCollection.getItem(i);
      switch (t->getHolder()->Kind) {
      case KindTable:
        tableNodes << AddTableNode(t, triggers);
        break;
      case KindView:
        viewNodes << AddViewNode(t);
        break;
      case KindSystemTable:
        systemNodes << AddSystemTableNode(t);
        break;
      default:
        break; // other table types are kept in the collection only
      }
    } catch (const std::exception& e) {
      ::ShowError(QString::fromUtf8(e.what()));
    }
  }
  // Each category gets all its nodes in one call rather than one per object.
  if (tables)
    tables->addChildren(tableNodes);
  if (views)
    views->addChildren(viewNodes);
  if (systemTables)
    systemTables->addChildren(systemNodes);
}

QTreeWidgetItem* TCatalogTree::AddProcedureNode(TDBProcs* proc) {
  // Owner "dbo" with procedure "p1" gives "dbo.p1"; an empty owner gives just "p1".
  const QString caption = proc->Owner.isEmpty() ? proc->ProcName : proc->Owner + u'.' + proc->ProcName;
  return new TCatalogNode(proc->Owner, proc->ProcName, caption, imgProcedure,
                          w.plugin ? TCatalogNode::ProcedureWithScript : TCatalogNode::ProcedureChildren);
}

void TCatalogTree::PopulateProcedureNodes() {
  QTreeWidgetItem* procedures = GetProceduresNode();
  if (!procedures)
    return;
  TRebuild rebuild(*this);
  RemoveChildren(procedures);
  QList<QTreeWidgetItem*> nodes;
  TMessagePump pump;
  for (TDBProcs* proc : w.procCollection.items) {
    try {
      nodes << AddProcedureNode(proc);
    } catch (const std::exception& e) {
      ::ShowError(QString::fromUtf8(e.what()));
    }
    // Unlike the table build, the pump turns for every procedure, whatever the count.
    pump.Tick();
  }
  procedures->addChildren(nodes);
}

QTreeWidgetItem* TCatalogTree::AddDataTypeNode(const QString& typeName) { return NewNode(typeName, imgDataType); }

void TCatalogTree::PopulateDataTypeNodes() {
  QTreeWidgetItem* types = GetDataTypesNode();
  if (!types)
    return;
  // The old types are removed before the connection check, so with no connection the category is
  // left empty.
  RemoveChildren(types);
  TDirectDB* db = Connection();
  if (!db)
    return;
  QList<QTreeWidgetItem*> nodes;
  for (const TDBTypeInfo& t : db->GetTypeList()) {
    try {
      nodes << AddDataTypeNode(t.typeName);
    } catch (const std::exception& e) {
      ::ShowError(QString::fromUtf8(e.what()));
    }
  }
  types->addChildren(nodes);
}

// ---- Expanding ----------------------------------------------------------------------------------

void TCatalogTree::LoadNodeOnExpand(QTreeWidgetItem* node) {
  // Expansions made while the tree is being rebuilt are ignored.
  if (!node || Rebuilding())
    return;
  const int level = Level(node);
  if (level == 0) {
    // The root loads the whole catalog once; after that, expanding it reads nothing.
    if (!w.catalogNotLoaded)
      return;
    if (w.ui->pgcMain->currentWidget() != w.ui->tbCatalog) {
      w.catalogNotLoaded = false; // the reload does not run, as the unforced reload never does here
      return;
    }
    // A reload that did not run or failed leaves the flag: the next expansion reads again.
    if (RefreshCatalog(false))
      w.catalogNotLoaded = false;
    return;
  }
  // Only object nodes (level 2) load anything; categories and folders do not.
  if (level != 2)
    return;
  // The folders are made first, so the finders below find them.
  EnsureChildren(node);
  QTreeWidgetItem* category = node->parent();
  const bool table = category == GetTablesNode();
  const bool systemTable = category == GetSystemTablesNode();
  const bool view = category == GetViewsNode();
  if (!table && !systemTable && !view)
    return; // plug-in categories and their rows load when selected
  const QString caption = node->text(0);

  // The read starts at the first step that reads; a node whose parts are all filled reads nothing.
  std::optional<TCatalogRead> read;
  auto begin = [&]() -> TCatalogRead* {
    // Once a refusal happens, the optional stays filled, so later steps get null again without
    // trying anew.
    if (!read)
      read.emplace(w);
    return read->Refused() ? nullptr : &*read;
  };

  if (view) {
    QTreeWidgetItem* fields = GetViewFieldNode(node);
    if (!fields) {
      DebugLog(QStringLiteral("GetViewFieldNode function returned NULL"));
      return;
    }
    // An empty Fields folder counts as not loaded. A table with no columns therefore reads again
    // on each expansion.
    if (fields->childCount() == 0) {
      TCatalogRead* r = begin();
      if (!r)
        return;
      TDBTableHolder* holder = HolderOfNode(node);
      if (holder && ReadColumns(*r, holder, true))
        PopulateFieldNamesInTreeView(fields, caption, holder);
    }
    return;
  }

  TDBTableHolder* holder = nullptr;
  QTreeWidgetItem* fields = GetTableFieldNode(node);
  if (!fields) {
    DebugLog(QStringLiteral("GetTableFieldNode function returned NULL"));
    return;
  }
  if (fields->childCount() == 0) {
    TCatalogRead* r = begin();
    if (!r)
      return;
    TDBTableHolder* h = HolderOfNode(node);
    if (!h)
      return; // the record is gone: nothing to load
    // When the columns fail, the indices and triggers are not loaded on this expansion either.
    if (!ReadColumns(*r, h, true))
      return;
    holder = PopulateFieldNamesInTreeView(fields, caption, h);
  }
  QTreeWidgetItem* indices = GetTableIndexNode(node);
  if (!indices) {
    DebugLog(QStringLiteral("GetTableIndexNode function returned NULL"));
    return;
  }
  if (indices->childCount() == 0) {
    TCatalogRead* r = begin();
    if (!r)
      return;
    // A null holder reaches ReadIndexes, which reports "Table not found" and fails.
    TDBTableHolder* h = holder ? holder : HolderOfNode(node);
    if (!ReadIndexes(*r, caption, h, true))
      return;
    holder = PopulateIndexNamesInTreeView(indices, caption, h);
  }
  if (w.plugin && table) {
    QTreeWidgetItem* triggers = GetTableTriggerNode(node);
    if (triggers && triggers->childCount() == 0) {
      TDBTableHolder* h = holder ? holder : HolderOfNode(node);
      if (h) {
        // Triggers read before (the list exists) are shown without a read.
        TCatalogRead* r = h->TriggerList ? nullptr : begin();
        if (h->TriggerList || r)
          PopulateTriggerNames(r, node, h);
      }
    }
  }
}

bool TCatalogTree::ReadColumns(TCatalogRead& read, TDBTableHolder* holder, bool onlyIfMissing) {
  TDirectDB* db = Connection();
  if (!db || !holder)
    return false;
  // With onlyIfMissing, a list already read counts as success and nothing is fetched.
  if (onlyIfMissing && holder->FieldList)
    return true;
  return ReadStep(read, holder->FieldList, [&] { db->FillColumnInformation(holder); });
}

bool TCatalogTree::ReadIndexes(TCatalogRead& read, const QString& name, TDBTableHolder* holder, bool onlyIfMissing) {
  TDirectDB* db = Connection();
  if (!db)
    return false;
  // When the driver lacks SQLStatistics, this counts as success without reading, and IndexList
  // stays as it was.
  if (!db->IsFunctionSupported(SQL_API_SQLSTATISTICS)) {
    DebugLog(QStringLiteral("SQLStatistics function is not supported"));
    return true;
  }
  if (!holder) {
    ::ShowInfo(QStringLiteral("Table not found"));
    DebugLog(QStringLiteral("Inside FillIndexInformation. Table ") + name + QStringLiteral(" not found"));
    return false;
  }
  if (onlyIfMissing && holder->IndexList)
    return true;
  return ReadStep(read, holder->IndexList, [&] { db->FillIndexInformation(holder); });
}

bool TCatalogTree::ReadProcedure(TCatalogRead& read, TDBProcs* proc, bool onlyIfMissing) {
  TDirectDB* db = Connection();
  if (!db || !proc)
    return false;
  if (onlyIfMissing && proc->ParamList)
    return true;
  return ReadStep(read, proc->ParamList, [&] { db->FillProcedureDetail(proc); });
}

TDBTableHolder* TCatalogTree::PopulateFieldNamesInTreeView(QTreeWidgetItem* parent, const QString& name,
                                                           TDBTableHolder* holder) {
  // The holder is looked up by caption only when the caller passed none. It is returned so the
  // caller can reuse it for the next step.
  if (!holder)
    holder = FindHolder(name);
  if (!holder || !parent)
    return holder;
  if (!holder->FieldList) {
    ::ShowInfo(QStringLiteral("Invalid table name"));
    DebugLog(QStringLiteral("Inside PopulateFieldNamesInTreeView. Memory for tbTable->FieldList is invalid"));
    return holder;
  }
  QList<QTreeWidgetItem*> nodes;
  for (const TDBFields* f : *holder->FieldList)
    nodes << NewNode(f->FieldName, imgColumn);
  parent->addChildren(nodes);
  return holder;
}

TDBTableHolder* TCatalogTree::PopulateIndexNamesInTreeView(QTreeWidgetItem* parent, const QString& name,
                                                           TDBTableHolder* holder) {
  if (!holder)
    holder = FindHolder(name);
  if (!holder || !parent)
    return holder;
  if (!holder->IndexList) {
    ::ShowInfo(QStringLiteral("Invalid Index pointer"));
    return holder;
  }
  QList<QTreeWidgetItem*> nodes;
  for (const TDBIndex* ix : *holder->IndexList)
    nodes << NewNode(ix->IndexName, imgColumn);
  parent->addChildren(nodes);
  return holder;
}

TDBTableHolder* TCatalogTree::PopulateTriggerNames(TCatalogRead* read, QTreeWidgetItem* tableNode,
                                                   TDBTableHolder* holder) {
  QTreeWidgetItem* triggers = GetTableTriggerNode(tableNode);
  TDirectDB* db = Connection();
  // Folders that already have children are left as they are, so a repeated call adds nothing.
  if (!triggers || triggers->childCount() > 0 || !holder || !db)
    return holder;
  // With a null read, only a list read earlier is shown.
  if (read && !holder->TriggerList) {
    TDBTable table(db, holder, false);
    if (!ReadStep(*read, holder->TriggerList, [&] { table.fetchTriggers(w.plugin, false); }))
      return holder;
  }
  if (!holder->TriggerList)
    return holder;
  QList<QTreeWidgetItem*> nodes;
  for (const TTrigger* t : *holder->TriggerList) {
    // The picture follows the first letter of the trigger type: I, U and D get their own pictures,
    // and anything else, an empty type included, gets the procedures picture.
    const QChar kind = t->TriggerType.isEmpty() ? QChar() : t->TriggerType.at(0);
    const int image = kind == u'I' ? imgTriggerInsert : kind == u'U' ? imgTriggerUpdate
                    : kind == u'D' ? imgTriggerDelete : imgProcedures;
    nodes << NewNode(t->TriggerName, image);
  }
  triggers->addChildren(nodes);
  return holder;
}

// ---- Details ------------------------------------------------------------------------------------

void TCatalogTree::FillColumnInformation(const QString& name, bool onlyIfMissing) {
  TDBTableHolder* holder = FindHolder(name);
  // The check is made before the read is created, so a table that already has its columns begins
  // no read and sets no busy state.
  if (!holder || (onlyIfMissing && holder->FieldList))
    return;
  TCatalogRead read(w);
  if (!read.Refused())
    ReadColumns(read, holder, onlyIfMissing);
}

void TCatalogTree::FillIndexInformation(const QString& name, bool onlyIfMissing) {
  TDBTableHolder* holder = FindHolder(name);
  // A missing holder still goes on to the read, so that ReadIndexes can report the table as not
  // found.
  if (holder && onlyIfMissing && holder->IndexList)
    return;
  TCatalogRead read(w);
  if (!read.Refused())
    ReadIndexes(read, name, holder, onlyIfMissing);
}

void TCatalogTree::FillProcedureDetail(const QString& name, bool onlyIfMissing) {
  TDirectDB* db = Connection();
  if (!db)
    return;
  // The procedure is found by name in the window's collection; a name that is not found gives
  // null, which the overload below ignores.
  FillProcedureDetail(db->GetProcFromList(&w.procCollection, name), onlyIfMissing);
}

void TCatalogTree::FillProcedureDetail(TDBProcs* proc, bool onlyIfMissing) {
  if (!Connection() || !proc || (onlyIfMissing && proc->ParamList))
    return;
  TCatalogRead read(w);
  if (!read.Refused())
    ReadProcedure(read, proc, onlyIfMissing);
}

void TCatalogTree::FillAllTableDetails(bool onlySelected, int kind) {
  TCatalogRead read(w);
  if (read.Refused())
    return;
  TMessagePump pump;
  // The records are taken from the collection itself: a look-up by caption per table would make
  // the whole catalog quadratic.
  for (TDBTable* t : std::vector<TDBTable*>(w.tableCollection.items)) {
    if (w.closePending)
      break;
    TDBTableHolder* holder = t->getHolder();
    // KindTableAndView stands for all kinds; any other kind keeps only records of that kind. With
    // onlySelected, records not marked Selected are skipped.
    if (!holder || (kind != KindTableAndView && holder->Kind != kind) || (onlySelected && !holder->Selected))
      continue;
    const QString name = t->getQualifiedName();
    ReadColumns(read, holder, true);
    ReadIndexes(read, name, holder, true);
    // The status and the pump are updated only when the pump says one is due, not for every table.
    if (pump.Due()) {
      SetStatus(name);
      pump.Pump();
    }
  }
  SetStatus(QString());
}

void TCatalogTree::FillAllProcedureDetails(bool onlySelected) {
  TCatalogRead read(w);
  if (read.Refused())
    return;
  TMessagePump pump;
  for (TDBProcs* p : std::vector<TDBProcs*>(w.procCollection.items)) {
    if (w.closePending)
      break;
    if (onlySelected && !p->Selected)
      continue;
    if (pump.Due()) {
      SetStatus(p->ProcName);
      pump.Pump();
    }
    // Procedures whose parameters were read before are not read again.
    ReadProcedure(read, p, true);
  }
  SetStatus(QString());
}

// ---- Catalog tab and owner list ---------------------------------------------------------------

void TCatalogTree::tbCatalogShow() {
  Ui::TfrmWork* ui = w.ui;
  ui->pnlQuery->hide();
  ui->pnlCatalog->show();
  // The owner list is filled only until the catalog is first loaded; later visits just swap the
  // panels.
  if (!w.catalogNotLoaded)
    return;
  // The tab connects on demand, and a failed connect leaves the tab showing with nothing loaded.
  if (!w.connected && !w.Connect())
    return;
  TDirectDB* db = Connection();
  if (!db)
    return;
  if (!db->UsesOwners()) {
    // With the combo disabled, FillTableList and FillProcedureList apply no owner filter.
    ui->cmbUsers->setEnabled(false);
    return;
  }
  TCatalogRead read(w);
  if (read.Refused())
    return;
  QStringList owners;
  db->GetOwnerList(&owners);
  owners.removeAll(CatalogCaption::AllUsers);
  owners.removeDuplicates();
  std::sort(owners.begin(), owners.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // No signal from the combo fires while it is cleared, filled and set.
  const QSignalBlocker block(ui->cmbUsers);
  ui->cmbUsers->setEnabled(true);
  ui->cmbUsers->clear();
  // "<All Users>" stays first, whatever the owners' names sort like.
  ui->cmbUsers->addItem(CatalogCaption::AllUsers);
  ui->cmbUsers->addItems(owners);
  // The stored owner must match exactly, case included.
  const int stored = ui->cmbUsers->findText(StoredOwner(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  // An empty or unknown stored owner selects the first item.
  ui->cmbUsers->setCurrentIndex(StoredOwner().isEmpty() || stored < 0 ? 0 : stored);
  read.ShowFailure();
}

void TCatalogTree::cmbUsersClick(int index) {
  if (index < 0 || !w.db)
    return;
  // Saving "<All Users>" is read back by StoredOwner as no owner filter.
  WriteSetting(QStringLiteral("U_") + w.DisplayDSN(), w.ui->cmbUsers->itemText(index));
  // A refresh is offered only once the catalog has loaded and the window is showing; the read then
  // uses the new choice.
  if (w.isVisible() && !w.catalogNotLoaded &&
      Confirm(QStringLiteral("Would you like to refresh the catalog information?")))
    RefreshCatalog(false);
}

// ---- The window's entry points ------------------------------------------------------------------

bool TfrmWork::RefreshCatalog(bool force) { return catalogTree && catalogTree->RefreshCatalog(force); }

void TfrmWork::ResetCatalogTree() {
  if (catalogTree)
    catalogTree->ResetCatalogTree();
}

void TfrmWork::RemoveExtensionCategories() {
  if (catalogExtensions)
    catalogExtensions->RemoveExtensionCategories();
}

void TfrmWork::ClearTableCollection() { tableCollection.clear(); }

void TfrmWork::ClearProcCollection() { procCollection.clear(); }

QTreeWidgetItem* TfrmWork::CatalogRoot() const { return ui->trvCatalog->topLevelItem(0); }

QTreeWidgetItem* TfrmWork::CatalogCategory(const QString& caption) const {
  return catalogTree ? catalogTree->Category(caption) : nullptr;
}

QTreeWidgetItem* TfrmWork::GetTableNode(QTreeWidgetItem* node) { return catalogTree->GetTableNode(node); }

int TfrmWork::GetCatalogObjectKind(QTreeWidgetItem* node) { return catalogTree->GetCatalogObjectKind(node); }

void TfrmWork::FillAllTableDetails(bool onlySelected, int kind) { catalogTree->FillAllTableDetails(onlySelected, kind); }

void TfrmWork::FillAllProcedureDetails(bool onlySelected) { catalogTree->FillAllProcedureDetails(onlySelected); }

void TfrmWork::ShowCatalogPane(int pane) { catalogInfo->ShowCatalogPane(pane); }

void TfrmWork::GenerateTestData() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* table = GetTableNode(ui->trvCatalog->currentItem());
  // Test data is offered only for user tables (kind 1), not for views or system tables.
  if (!table || GetCatalogObjectKind(table) != 1 || !connected || !db || !db->IsConnected())
    return;
  QString owner, name;
  // The owner and name are needed apart, so the node must be an object node.
  if (!TCatalogTree::NodeObject(table, &owner, &name))
    return;
  TfrmTestData::Open(this, owner, name, db.get());
}
