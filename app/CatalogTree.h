#pragma once
// The catalog tree of the query window (trvCatalog on the Catalog tab). It mirrors the window's
// catalog collections (TfrmWork::tableCollection, TfrmWork::procCollection), which it fills
// through the window's connection. Nothing is read at connect time: the Catalog tab's first
// showing reads the owner list, the root's first expansion the first level, a table's first
// expansion its columns, indexes and triggers. The information pane beside the tree is
// app/CatalogInfo, the plug-in categories app/CatalogExtensions.
//
// Shape, captions and levels (the root is level 0):
//   <data source>
//     "Tables", "System Tables", "Views"     one node per object, captioned with its qualified
//                                            name: owner "." name, or the name when the owner is
//                                            blank; below it "Fields", "Indices" (not views),
//                                            "Triggers" (tables, when the plug-in reads them),
//                                            "Browse Data", "View DDL" (views, with a plug-in)
//     "Procedures"                           owner "." name (name alone without an owner), below
//                                            it "Procedure Script" (with a plug-in)
//     "Supported Data Types"                 one node per row of the connection's type list
//     one category per plug-in extension     rows below it, read when it is selected
// Columns, indexes and triggers are level 4. The fixed children of an object ("Fields" ...) are
// made when the object's node is first expanded or looked into (EnsureChildren, the finders), so
// that a catalog of many thousands of objects fills quickly. A node's caption is the key by which its catalog
// record is found again (FindHolder, TDirectDB::GetProcFromList). Nodes carry no data except the
// plug-in categories and rows, whose data is a TResultSetRow (NodeRow). An object's node keeps the
// object's owner and name apart as well (NodeObject), and finds its record by them (TableOfNode,
// ProcOfNode): a "." in an owner or a name never makes another object of it.
//
// Reads and the window: every read runs inside a TCatalogRead. It is refused with the window's
// busy box while a run or a fetch uses the connection, and while it lasts the window counts as
// busy (TfrmWork::fetchInProgress), so that a run, a reconnect, a disconnect, another catalog
// read or closing wait or are refused instead of freeing what the read uses; a close asked for
// meanwhile happens when it ends. Reads pump pending messages by time, never per row. A step
// that fails shows the driver's error once and leaves what it was filling empty, so that it is
// read again next time (never half filled).
//
// Everything here runs on the GUI thread.
#include <QObject>
#include <QString>
#include <QStringList>

class QTreeWidgetItem;
class TDBProcs;
class TDBTable;
class TDBTableHolder;
class TDirectDB;
class TResultSetRow;
class TfrmWork;

// The captions of the tree's fixed nodes.
namespace CatalogCaption {
inline const QString Tables = QStringLiteral("Tables");
inline const QString SystemTables = QStringLiteral("System Tables");
inline const QString Views = QStringLiteral("Views");
inline const QString Procedures = QStringLiteral("Procedures");
inline const QString DataTypes = QStringLiteral("Supported Data Types");
inline const QString Fields = QStringLiteral("Fields");
inline const QString Indices = QStringLiteral("Indices");
inline const QString Triggers = QStringLiteral("Triggers");
inline const QString BrowseData = QStringLiteral("Browse Data");
inline const QString ViewDDL = QStringLiteral("View DDL");
inline const QString ProcedureScript = QStringLiteral("Procedure Script");
inline const QString AllUsers = QStringLiteral("<All Users>");
} // namespace CatalogCaption

// The status text of the tree fill before object i (from 0) of n: its percentage when n is above
// 500, else empty (no progress shown).
QString PopulateProgressText(int i, int n);

// One catalog read of a window, from construction to destruction (see the unit's comment). A read
// inside a read is a step of the outer one: entry points take a read, the steps they call do not.
class TCatalogRead {
public:
  explicit TCatalogRead(TfrmWork& window);
  ~TCatalogRead();
  TCatalogRead(const TCatalogRead&) = delete;
  TCatalogRead& operator=(const TCatalogRead&) = delete;

  // The read did not start: the window was busy (the box was shown) or holds no connection.
  bool Refused() const { return m_refused; }
  // Driver errors reported since the read began; a step compares the count before and after.
  int ErrorCount() const { return int(m_errors.size()); }
  // Shows the first driver error of the read in a box, once per read. False when no error
  // arrived (the caller may show a text of its own).
  bool ShowFailure();

private:
  friend class TCatalogTree;
  TfrmWork& m_window;
  QStringList m_errors;
  bool m_refused = false;
  bool m_shown = false;
  bool m_wasFetching = false;
};

class TCatalogTree : public QObject {
  Q_OBJECT
public:
  // Made by the window once its controls exist; gives the fixed nodes their pictures and takes
  // the tree's, the Catalog tab's and the Catalog toolbar's events.
  explicit TCatalogTree(TfrmWork& window);
  ~TCatalogTree() override;

  // ---- Loading
  // Reads the whole catalog into the collections and the tree, when force is set or the Catalog
  // tab is active; otherwise nothing. False when it did not run or a step failed.
  bool RefreshCatalog(bool force);
  // Collapses and empties the categories and removes the plug-in categories.
  void ResetCatalogTree();
  // What expanding node reads (the root: the first level once; a table or view: its columns,
  // indexes and triggers once).
  void LoadNodeOnExpand(QTreeWidgetItem* node);
  // The Catalog tab shown: the Catalog toolbar, and the owner list once per connection.
  void tbCatalogShow();
  // An owner chosen in cmbUsers: stored, and a reload offered.
  void cmbUsersClick(int index);
  // The window's WM_PROGRESS_TEXT: a headline (kind 1) becomes the fourth status panel's text.
  void OnProgressText(qintptr kind, const QString& text);

  // ---- Details of single objects and of the whole catalog (each reads only what is missing
  // when onlyIfMissing is set). Names are captions as above.
  void FillColumnInformation(const QString& name, bool onlyIfMissing);
  void FillIndexInformation(const QString& name, bool onlyIfMissing);
  void FillProcedureDetail(const QString& name, bool onlyIfMissing);
  void FillProcedureDetail(TDBProcs* proc, bool onlyIfMissing);
  // Columns and indexes of every table of the collection of the given kind (KindTableAndView =
  // every kind), or of the selected ones; the catalog report reads the whole catalog this way.
  void FillAllTableDetails(bool onlySelected, int kind);
  // Parameters of every procedure, or of the selected ones.
  void FillAllProcedureDetails(bool onlySelected);

  // ---- Finders
  QTreeWidgetItem* Root() const;
  QTreeWidgetItem* GetTablesNode();
  QTreeWidgetItem* GetSystemTablesNode();
  QTreeWidgetItem* GetViewsNode();
  QTreeWidgetItem* GetProceduresNode();
  QTreeWidgetItem* GetDataTypesNode() const;
  // The child "Fields", "Indices", "Triggers", "Browse Data" of a table, system-table or view
  // node ("Fields" of a view node); none when it has no such child.
  QTreeWidgetItem* GetTableFieldNode(QTreeWidgetItem* tableNode);
  QTreeWidgetItem* GetTableIndexNode(QTreeWidgetItem* tableNode);
  QTreeWidgetItem* GetTableTriggerNode(QTreeWidgetItem* tableNode);
  QTreeWidgetItem* GetBrowseDataNode(QTreeWidgetItem* tableNode);
  QTreeWidgetItem* GetViewFieldNode(QTreeWidgetItem* viewNode);
  // The child of node captioned caption (compared trimmed), its fixed children made first.
  QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& caption);
  // The table, system-table or view node at or above node (its level-2 ancestor under "Tables",
  // "Views" or "System Tables"); none for any other node. Every table command starts here.
  QTreeWidgetItem* GetTableNode(QTreeWidgetItem* node);
  // What node belongs to: 0 the root or a category; below them, by the category: 1 "Tables",
  // 2 "Views", 3 "System Tables", 4 "Procedures", 5 "Supported Data Types", 6 a plug-in category.
  int GetCatalogObjectKind(QTreeWidgetItem* node);
  // The category (level-1 node) with that caption, compared trimmed; none when there is none.
  QTreeWidgetItem* Category(const QString& caption) const;
  // Levels from the root (0).
  static int Level(const QTreeWidgetItem* node);
  static QTreeWidgetItem* AncestorAtLevel(QTreeWidgetItem* node, int level);
  // The table record behind a table, system-table or view caption (compared whole); none when it
  // is gone. A node's own owner and name find it exactly (TableOfNode).
  TDBTableHolder* FindHolder(const QString& caption) const;
  // The owner and name of the catalog object a table, system-table, view or procedure node stands
  // for, apart as the catalog read them (the owner blank when the driver gives none); false for
  // every other node.
  static bool NodeObject(const QTreeWidgetItem* node, QString* owner, QString* name);
  // The table record of the table, system-table or view node at or above node; none when gone.
  TDBTable* TableOfNode(QTreeWidgetItem* node);
  TDBTableHolder* HolderOfNode(QTreeWidgetItem* node);
  // The procedure record of a procedure node; none when gone.
  TDBProcs* ProcOfNode(const QTreeWidgetItem* node) const;
  // The window's connection when it is connected, else none.
  TDirectDB* Connection() const;

  // ---- Nodes
  // A new node with its picture (selected picture alike), not yet in the tree unless parent is
  // given.
  static QTreeWidgetItem* NewNode(const QString& caption, int image, QTreeWidgetItem* parent = nullptr);
  // A table, system-table, view or procedure node gets its fixed children ("Fields", ...) when it
  // is first expanded or one of them is looked for; this makes them now (nothing for any other
  // node, or when they exist). Code that walks a node's children itself calls it first.
  static void EnsureChildren(QTreeWidgetItem* node);
  // The TResultSetRow of a plug-in category or row (owned by the window's resultSetRows); none
  // for every other node.
  static TResultSetRow* NodeRow(const QTreeWidgetItem* node);
  static void SetNodeRow(QTreeWidgetItem* node, TResultSetRow* row);
  // Removes and deletes every child of node; tree signals are held back meanwhile.
  void RemoveChildren(QTreeWidgetItem* node);
  // Whether the tree is being rebuilt (selection changes meanwhile are not shown).
  bool Rebuilding() const { return m_rebuilding > 0; }
  // Held while nodes are removed or added in bulk.
  class TRebuild {
  public:
    explicit TRebuild(TCatalogTree& tree) : m_tree(tree) { ++m_tree.m_rebuilding; }
    ~TRebuild() { --m_tree.m_rebuilding; }
    TRebuild(const TRebuild&) = delete;
    TRebuild& operator=(const TRebuild&) = delete;

  private:
    TCatalogTree& m_tree;
  };

  // The read in progress, if any.
  TCatalogRead* ActiveRead() const { return m_read; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TCatalogRead;
  bool Reload(TCatalogRead& read);
  void FillTableList(int kind, bool emptyFirst);
  void FillProcedureList();
  void PopulateTableNodes();
  void PopulateProcedureNodes();
  void PopulateDataTypeNodes();
  QTreeWidgetItem* AddTableNode(TDBTable* table, bool triggers);
  QTreeWidgetItem* AddViewNode(TDBTable* view);
  QTreeWidgetItem* AddSystemTableNode(TDBTable* table);
  QTreeWidgetItem* AddProcedureNode(TDBProcs* proc);
  QTreeWidgetItem* AddDataTypeNode(const QString& typeName);
  // The steps of a table's expansion; false when the step failed (its error shown).
  bool ReadColumns(TCatalogRead& read, TDBTableHolder* holder, bool onlyIfMissing);
  bool ReadIndexes(TCatalogRead& read, const QString& name, TDBTableHolder* holder, bool onlyIfMissing);
  bool ReadProcedure(TCatalogRead& read, TDBProcs* proc, bool onlyIfMissing);
  TDBTableHolder* PopulateFieldNamesInTreeView(QTreeWidgetItem* parent, const QString& name, TDBTableHolder* holder);
  TDBTableHolder* PopulateIndexNamesInTreeView(QTreeWidgetItem* parent, const QString& name, TDBTableHolder* holder);
  // Fills the table's "Triggers" node; the triggers are read within read when their list is missing
  // (no read: only a list read before is shown).
  TDBTableHolder* PopulateTriggerNames(TCatalogRead* read, QTreeWidgetItem* tableNode, TDBTableHolder* holder);
  QTreeWidgetItem* CachedCategory(QTreeWidgetItem*& cache, const QString& caption);
  QString StoredOwner() const;
  void SetStatus(const QString& text);
  void TabChanged(int index);

  TfrmWork& w;
  TCatalogRead* m_read = nullptr;
  QString m_headline; // the latest headline of a read, not shown yet
  bool m_headlineQueued = false;
  int m_rebuilding = 0;
};
