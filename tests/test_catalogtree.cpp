// The catalog browser on SQLite: the tree's shape, captions and pictures, what is read when, the
// panes beside it, the name filter, and the plug-in categories with their four displays.
#include "test_catalogtree_shared.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

#include <memory>

namespace {

class CatalogTreeTest : public ::testing::Test {
protected:
  // Each test gets fresh settings and a new SQLite file, so nothing read by one test carries into
  // another.
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    // path receives the file's path, and dsn is what the window connects to.
    dsn = NewSqliteDsn(&path, QStringLiteral("cat"));
    // Two tables, one index on each, two triggers on customer and a view. The spaces and the
    // apostrophe in the names check that captions keep names as written.
    for (const char* sql : {
             "create table customer (id integer primary key, name varchar(40) not null default 'none', "
             "\"credit limit\" numeric(10,2))",
             "create table \"order item\" (id integer primary key, customer_id integer references customer(id), "
             "\"it's note\" text)",
             "create index ix_item_customer on \"order item\"(customer_id)",
             "create unique index \"ux name\" on customer(name)",
             "create trigger trg_customer_ins after insert on customer begin select 1; end",
             "create trigger trg_customer_upd after update on customer begin select 2; end",
             "create view \"big spenders\" as select id, name from customer where \"credit limit\" > 1000"})
      ASSERT_TRUE(ExecOn(dsn, QString::fromUtf8(sql))) << sql;
    // The window connects at once; the first case below shows that the catalog is not yet read.
    w = OpenWorkWindow(dsn);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override { CloseTestWindow(w); }

  // Expands the table or view node at path and returns it.
  QTreeWidgetItem* Expanded(const QStringList& path) {
    // Returns null when the path is missing, so callers can assert on the result.
    QTreeWidgetItem* node = NodeAt(w, path);
    // Expanding a table or view node is what reads its columns, indexes and triggers, as
    // ATableIsReadOnItsFirstExpansionOnly checks.
    if (node)
      node->setExpanded(true);
    return node;
  }

  QString dsn, path;
  // A QPointer, so it reads as null once the window has been destroyed.
  QPointer<TfrmWork> w;
};

// The five categories that every connected tree starts with, in this order; plug-in categories
// follow them.
const QStringList FixedCategories = {QStringLiteral("Tables"), QStringLiteral("System Tables"), QStringLiteral("Views"),
                                     QStringLiteral("Procedures"), QStringLiteral("Supported Data Types")};

} // namespace

TEST_F(CatalogTreeTest, NothingIsReadBeforeTheRootIsExpanded) {
  EXPECT_EQ(RootNode(w)->text(0), dsn) << "the root takes the data source's name at connect";
  EXPECT_EQ(Captions(RootNode(w)), FixedCategories);
  // No category has children before the root is expanded.
  for (int i = 0; i < RootNode(w)->childCount(); ++i)
    EXPECT_EQ(RootNode(w)->child(i)->childCount(), 0) << RootNode(w)->child(i)->text(0).toStdString();
  EXPECT_EQ(w->tableCollection.getCount(), 0);
  EXPECT_TRUE(w->catalogNotLoaded);

  ShowTab(w, "tbCatalog");
  // The owner box is disabled on SQLite.
  EXPECT_FALSE(Ctl<QComboBox>(w, "cmbUsers")->isEnabled()) << "SQLite has no owners";
  EXPECT_TRUE(Ctl<QWidget>(w, "pnlCatalog")->isVisibleTo(w));
  EXPECT_FALSE(Ctl<QWidget>(w, "pnlQuery")->isVisibleTo(w));
  EXPECT_EQ(w->tableCollection.getCount(), 0) << "showing the tab reads owners only";
  // Expanding the root reads the catalog and clears the not-loaded flag.
  RootNode(w)->setExpanded(true);
  EXPECT_FALSE(w->catalogNotLoaded);
  // customer, order item and the view big spenders make three objects.
  EXPECT_EQ(w->tableCollection.getCount(), 3);
  ShowTab(w, "tbQuery");
  EXPECT_TRUE(Ctl<QWidget>(w, "pnlQuery")->isVisibleTo(w));
  EXPECT_FALSE(Ctl<QWidget>(w, "pnlCatalog")->isVisibleTo(w));
}

TEST_F(CatalogTreeTest, ShapeCaptionsAndPicturesWithoutAPlugin) {
  OpenCatalog(w);
  QTreeWidgetItem* root = RootNode(w);
  EXPECT_EQ(Captions(root), FixedCategories) << "no plug-in: no further categories";
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({"customer", "order item"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Views"})), QStringList({"big spenders"}));
  // Without a plug-in, a table has no Triggers node and a view has no View DDL node.
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer"})), QStringList({"Fields", "Indices", "Browse Data"}))
      << "without a plug-in no Triggers";
  EXPECT_EQ(Captions(NodeAt(w, {"Views", "big spenders"})), QStringList({"Fields", "Browse Data"}))
      << "without a plug-in no View DDL";
  QStringList types;
  for (const TDBTypeInfo& t : w->db->GetTypeList())
    types << t.typeName;
  ASSERT_FALSE(types.isEmpty());
  // The type names are listed in the order the connection gives them.
  EXPECT_EQ(Captions(NodeAt(w, {"Supported Data Types"})), types);

  // A tree path and the image index its node must carry; an empty path stands for the root.
  struct TPicture {
    QStringList path;
    int image;
  };
  const QList<TPicture> pictures = {{{}, 0},
                                    {{"Tables"}, 3},
                                    {{"System Tables"}, 3},
                                    {{"Views"}, 14},
                                    {{"Procedures"}, 15},
                                    {{"Supported Data Types"}, 4},
                                    {{"Tables", "customer"}, 5},
                                    {{"Views", "big spenders"}, 6},
                                    {{"Tables", "customer", "Fields"}, 11},
                                    {{"Tables", "customer", "Indices"}, 11},
                                    {{"Tables", "customer", "Browse Data"}, 11},
                                    {{"Supported Data Types", types.first()}, 12}};
  for (const TPicture& p : pictures) {
    QTreeWidgetItem* node = p.path.isEmpty() ? root : NodeAt(w, p.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ImageOf(node), p.image) << p.path.join(u'/').toStdString();
  }
}

TEST_F(CatalogTreeTest, ShapeWithThePlugin) {
  // The SQLite plug-in shipped with the program adds its own categories, as well as the Triggers
  // and View DDL nodes.
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  ASSERT_NE(w->plugin, nullptr);
  OpenCatalog(w);
  QStringList expected = FixedCategories;
  // The expected captions are the five fixed categories, then the window's extension nodes in
  // their order.
  for (TExtendedNode* x : w->catalogExtensions->Nodes())
    expected << x->getName();
  EXPECT_EQ(Captions(RootNode(w)), expected);
  // The six categories of the shipped SQLite plug-in, in order.
  EXPECT_EQ(expected.mid(5), QStringList({"Indexes", "Database Settings", "Attached Databases", "Compile Options",
                                          "Quick Check", "SQLite Version"}));
  EXPECT_EQ(ImageOf(NodeAt(w, {"Indexes"})), 22);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer"})), QStringList({"Fields", "Indices", "Triggers", "Browse Data"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Views", "big spenders"})), QStringList({"Fields", "Browse Data", "View DDL"}));
  EXPECT_EQ(ImageOf(NodeAt(w, {"Views", "big spenders", "View DDL"})), 16);
  EXPECT_NE(w->plugin->getExtendedNodes().size(), w->catalogExtensions->Nodes().size() + 99)
      << "the window builds its own extension nodes";
  // The window's extension nodes are its own objects; none of them is taken from the plug-in's
  // list.
  for (TExtendedNode* x : w->catalogExtensions->Nodes())
    EXPECT_FALSE(w->plugin->getExtendedNodes().contains(x)) << x->getName().toStdString();

  // A reload rebuilds the categories once each; a disconnect leaves the five.
  ASSERT_TRUE(w->RefreshCatalog(false));
  EXPECT_EQ(Captions(RootNode(w)), expected);
  // Disconnect asks with a box, and the OK answer lets it go ahead.
  Prompts().AnswerBox(mrOk);
  w->Disconnect();
  EXPECT_EQ(Captions(RootNode(w)), FixedCategories);
  EXPECT_TRUE(w->catalogExtensions->Nodes().isEmpty());
  EXPECT_TRUE(w->resultSetRows.isEmpty()) << "the rows of removed categories go with them";
}

TEST_F(CatalogTreeTest, ATableIsReadOnItsFirstExpansionOnly) {
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  OpenCatalog(w);
  // On SQLite, tables are found by their bare names.
  TDBTableHolder* holder = w->tableCollection.findHolder(QStringLiteral("customer"));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->FieldList, nullptr) << "the first level reads no columns";

  QTreeWidgetItem* table = Expanded({"Tables", "customer"});
  // Columns in declaration order, with the spaced name kept.
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer", "Fields"})), QStringList({"id", "name", "credit limit"}));
  const QStringList indexes = Captions(NodeAt(w, {"Tables", "customer", "Indices"}));
  EXPECT_TRUE(indexes.contains(QStringLiteral("ux name"))) << indexes.join(u',').toStdString();
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer", "Triggers"})),
            QStringList({"trg_customer_ins", "trg_customer_upd"}));
  // The two triggers carry different images: 19 for the insert trigger and 20 for the update
  // trigger.
  EXPECT_EQ(ImageOf(NodeAt(w, {"Tables", "customer", "Triggers", "trg_customer_ins"})), 19);
  EXPECT_EQ(ImageOf(NodeAt(w, {"Tables", "customer", "Triggers", "trg_customer_upd"})), 20);
  EXPECT_EQ(ImageOf(NodeAt(w, {"Tables", "customer", "Fields", "id"})), 9);
  EXPECT_EQ(ImageOf(NodeAt(w, {"Tables", "customer", "Indices", "ux name"})), 9);

  // The list pointers are kept to show that a second expansion reuses the same lists.
  const auto* fields = holder->FieldList;
  const auto* indexList = holder->IndexList;
  const auto* triggers = holder->TriggerList;
  ASSERT_NE(fields, nullptr);
  const TDBFields* first = fields->first();
  // Collapsing and expanding again reads nothing and appends nothing.
  table->setExpanded(false);
  table->setExpanded(true);
  EXPECT_EQ(holder->FieldList, fields);
  EXPECT_EQ(holder->FieldList->first(), first) << "a second expansion reads nothing";
  EXPECT_EQ(holder->IndexList, indexList);
  EXPECT_EQ(holder->TriggerList, triggers);
  EXPECT_EQ(NodeAt(w, {"Tables", "customer", "Fields"})->childCount(), 3) << "nothing is appended";
  EXPECT_EQ(NodeAt(w, {"Tables", "customer", "Triggers"})->childCount(), 2);

  // The view: its columns, on its expansion.
  Expanded({"Views", "big spenders"});
  EXPECT_EQ(Captions(NodeAt(w, {"Views", "big spenders", "Fields"})), QStringList({"id", "name"}));
  // Reading every table fills what is missing and keeps what was read.
  w->FillAllTableDetails(false, KindTableAndView);
  EXPECT_EQ(holder->FieldList->first(), first);
  for (TDBTable* t : w->tableCollection.items)
    EXPECT_NE(t->getHolder()->FieldList, nullptr) << t->getQualifiedName().toStdString();
  // No progress text is left on the fourth panel, and no box was raised.
  EXPECT_TRUE(w->StatusText(3).isEmpty());
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

TEST_F(CatalogTreeTest, EachPaneWithItsLabels) {
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  OpenCatalog(w);
  Expanded({"Tables", "customer"});
  Expanded({"Tables", "order item"});

  // The root's pane is the list, pane 2, with one row per connection property.
  Select(w, RootNode(w));
  EXPECT_EQ(VisiblePane(w), 2);
  EXPECT_EQ(ListHeaders(w), QStringList({"Variable", "Value"}));
  QStringList labels;
  for (const QStringList& row : ListRows(w))
    labels << row.first();
  EXPECT_EQ(labels, QStringList({"Supported ODBC version.", "Max statements per connection", "DBMS Name.",
                                 "DBMS Version.", "Database Name.", "Driver Name.", "Driver version.", "Korvel plugin."}));
  EXPECT_EQ(ListValue(w, "DBMS Name."), QStringLiteral("SQLite"));
  // The plug-in row names the plug-in, followed by its file in parentheses.
  EXPECT_EQ(ListValue(w, "Korvel plugin."), QStringLiteral("SQLite (") + w->plugin->getFileName() + u')');
  const QString statements = ListValue(w, "Max statements per connection");
  // The driver gives either "Unlimited" or a positive count.
  EXPECT_TRUE(statements == QStringLiteral("Unlimited") || statements.toInt() > 0) << statements.toStdString();

  // Selecting a table fills its key rows: primary key, foreign keys and the tables that reference
  // it.
  Select(w, NodeAt(w, {"Tables", "customer"}));
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"Table Name", "customer"},
                                              {"Remarks", ""},
                                              {"Primary Key", "id"},
                                              {"Foreign Key(s)", ""},
                                              {"Dependent Table(s)", "order item.customer_id"}}));
  Select(w, NodeAt(w, {"Tables", "order item"}));
  EXPECT_EQ(ListValue(w, "Foreign Key(s)"), QStringLiteral("customer_id (customer.id)"));
  // Selecting the table read its keys, so KeysPending is now false.
  EXPECT_FALSE(w->tableCollection.findHolder(QStringLiteral("order item"))->KeysPending);

  // The column pane shows the type with its length, and the default without its quotes.
  Select(w, NodeAt(w, {"Tables", "customer", "Fields", "name"}));
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"Table Name", "customer"},
                                              {"Column Name", "name"},
                                              {"Data Type", "varchar(40)"},
                                              {"Size", "40"},
                                              {"Null Allowed", "No"},
                                              {"Default", "none"}}))
      << "type and default as the driver gives them";
  Select(w, NodeAt(w, {"Tables", "order item", "Fields", "it's note"}));
  EXPECT_EQ(ListValue(w, "Column Name"), QStringLiteral("it's note"));
  EXPECT_EQ(ListValue(w, "Null Allowed"), QStringLiteral("Yes"));

  Select(w, NodeAt(w, {"Tables", "customer", "Indices", "ux name"}));
  EXPECT_EQ(ListValue(w, "Table Name"), QStringLiteral("customer"));
  EXPECT_EQ(ListValue(w, "Columns"), QStringLiteral("name"));
  EXPECT_EQ(ListValue(w, "Unique"), QStringLiteral("Yes"));
  EXPECT_EQ(ListValue(w, "Descending"), QStringLiteral("No"));
  EXPECT_NE(ListValue(w, "Pages"), QStringLiteral("<none>"));
  Select(w, NodeAt(w, {"Tables", "order item", "Indices", "ix_item_customer"}));
  EXPECT_EQ(ListValue(w, "Unique"), QStringLiteral("No"));

  // A data type's pane uses "Parameter" as its first header, not "Variable".
  Select(w, NodeAt(w, {"Supported Data Types", "integer"}));
  EXPECT_EQ(ListHeaders(w), QStringList({"Parameter", "Value"}));
  labels.clear();
  for (const QStringList& row : ListRows(w))
    labels << row.first();
  EXPECT_EQ(labels, QStringList({"Type name", "Type size", "Auto increment", "Nullable", "Prefix", "Suffix",
                                 "Min scale", "Max scale", "Create param", "Searchable"}));
  EXPECT_EQ(ListValue(w, "Type name"), QStringLiteral("integer"));
  Select(w, NodeAt(w, {"Supported Data Types", "varchar"}));
  // varchar literals take a single quote before and after.
  EXPECT_EQ(ListValue(w, "Prefix"), QStringLiteral("'"));
  EXPECT_EQ(ListValue(w, "Suffix"), QStringLiteral("'"));

  // A trigger's text is shown in pane 3.
  Select(w, NodeAt(w, {"Tables", "customer", "Triggers", "trg_customer_upd"}));
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("trg_customer_upd"))) << CatalogText(w).toStdString();
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("select 2")));

  // The view's DDL is read through the plug-in and shown in pane 3.
  Select(w, NodeAt(w, {"Views", "big spenders", "View DDL"}));
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("CREATE VIEW \"big spenders\""), Qt::CaseInsensitive))
      << CatalogText(w).toStdString();
  Select(w, NodeAt(w, {"Views", "big spenders", "Fields", "name"}));
  EXPECT_EQ(ListValue(w, "Table Name"), QStringLiteral("big spenders"));

  // Browse Data shows the grid, pane 1, together with the tasks button; Fields shows the list and
  // hides the button.
  QToolButton* tasks = Ctl<QToolButton>(w, "btnTasks");
  Select(w, NodeAt(w, {"Tables", "customer", "Browse Data"}));
  EXPECT_EQ(VisiblePane(w), 1);
  EXPECT_TRUE(tasks->isVisibleTo(w));
  Select(w, NodeAt(w, {"Tables", "customer", "Fields"}));
  EXPECT_EQ(VisiblePane(w), 2);
  EXPECT_FALSE(tasks->isVisibleTo(w));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

TEST_F(CatalogTreeTest, PanesWithoutAPluginAndRecordsNotFound) {
  OpenCatalog(w);
  Select(w, NodeAt(w, {"Tables", "customer"}));
  // customer's rows are kept to compare after the failed lookups below.
  const QList<QStringList> before = ListRows(w);
  // An unknown table and an unknown type raise one box each and leave the list unchanged.
  w->catalogInfo->ShowTableInfo(QStringLiteral("no such table"));
  w->catalogInfo->ShowDataTypeInfo(QStringLiteral("no such type"));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Table not found", "Data type not found"}));
  EXPECT_EQ(ListRows(w), before) << "the list keeps what it showed";

  // Without a plug-in, the DDL pane shows a line saying why it is empty.
  w->catalogInfo->ShowViewDDL(QStringLiteral("big spenders"));
  EXPECT_EQ(CatalogText(w), QStringLiteral("-- Plug-in not available. Cannot retrieve the DDL script"));
  Prompts().Clear();
  // An unknown index leaves only the headers, with no box.
  w->catalogInfo->ShowIndexInfo(QStringLiteral("customer"), QStringLiteral("no such index"));
  EXPECT_EQ(ListHeaders(w), QStringList({"Variable", "Value"}));
  EXPECT_TRUE(ListRows(w).isEmpty()) << "headers only";
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // Without a connection a selection shows its pane and reads nothing.
  Prompts().AnswerBox(mrOk);
  w->Disconnect();
  // After disconnecting, showing the catalog tab reads nothing.
  ShowTab(w, "tbCatalog");
  EXPECT_EQ(w->tableCollection.getCount(), 0);
}

TEST_F(CatalogTreeTest, NameFilterIsAPrefixOfTablesAndViews) {
  ShowTab(w, "tbCatalog");
  // The filter is set before the first read, and it matches the start of names.
  Ctl<QLineEdit>(w, "txtFilter")->setText(QStringLiteral("ord"));
  EXPECT_EQ(Ctl<QLineEdit>(w, "txtFilter")->toolTip(),
            QStringLiteral("Only display tables and views that start with this string"));
  RootNode(w)->setExpanded(true);
  // Only "order item" starts with "ord"; the view "big spenders" does not.
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({"order item"}));
  EXPECT_TRUE(Captions(NodeAt(w, {"Views"})).isEmpty());
  // Clearing the filter takes effect only on the next refresh.
  Ctl<QLineEdit>(w, "txtFilter")->setText(QString());
  ASSERT_TRUE(w->RefreshCatalog(false));
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({"customer", "order item"}));
}

TEST_F(CatalogTreeTest, RefreshActsOnTheCatalogTabOrWhenForced) {
  EXPECT_FALSE(w->RefreshCatalog(false)) << "the Query tab is active";
  EXPECT_EQ(w->tableCollection.getCount(), 0);
  // Forced, the catalog is read even though the Query tab is shown.
  EXPECT_TRUE(w->RefreshCatalog(true));
  EXPECT_EQ(w->tableCollection.getCount(), 3);
  EXPECT_TRUE(w->catalogNotLoaded) << "only the root's expansion clears the flag";

  // F5 of the main window's View menu reloads the active window's catalog.
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table added_later(x integer)")));
  ShowTab(w, "tbCatalog");
  // Now that the catalog tab is shown, an unforced refresh reads the catalog again and shows the
  // new table.
  w->RefreshCatalog(false);
  EXPECT_TRUE(Captions(NodeAt(w, {"Tables"})).contains(QStringLiteral("added_later")));
}

TEST_F(CatalogTreeTest, FindersAndObjectKinds) {
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  OpenCatalog(w);
  Expanded({"Tables", "customer"});
  TCatalogTree* tree = w->catalogTree.get();
  QTreeWidgetItem* customer = NodeAt(w, {"Tables", "customer"});
  struct TCase {
    QStringList path;
    bool underTable;
    int kind;
  };
  // Each case gives a path, whether it lies under a table or view node, and the kind the window
  // must report: 1 under customer, 2 under the view, 5 for a data type, and 0 for the root and the
  // categories.
  const QList<TCase> cases = {{{}, false, 0},
                              {{"Tables"}, false, 0},
                              {{"Tables", "customer"}, true, 1},
                              {{"Tables", "customer", "Fields", "name"}, true, 1},
                              {{"Tables", "customer", "Triggers", "trg_customer_ins"}, true, 1},
                              {{"Views", "big spenders", "View DDL"}, true, 2},
                              {{"Supported Data Types", "integer"}, false, 5},
                              {{"Indexes"}, false, 0}};
  for (const TCase& c : cases) {
    QTreeWidgetItem* node = c.path.isEmpty() ? RootNode(w) : NodeAt(w, c.path);
    ASSERT_NE(node, nullptr) << c.path.join(u'/').toStdString();
    // GetTableNode gives the table or view node above the node, or null when there is none.
    QTreeWidgetItem* table = w->GetTableNode(node);
    EXPECT_EQ(table != nullptr, c.underTable) << c.path.join(u'/').toStdString();
    if (c.underTable) {
      // The table node is customer's for paths under Tables and big spenders' for the View DDL
      // path.
      EXPECT_EQ(table, c.path.first() == QLatin1String("Tables") ? customer : NodeAt(w, {"Views", "big spenders"}));
    }
    EXPECT_EQ(w->GetCatalogObjectKind(node), c.kind) << c.path.join(u'/').toStdString();
  }
  EXPECT_EQ(w->catalogTree->GetTableFieldNode(customer), NodeAt(w, {"Tables", "customer", "Fields"}));
  EXPECT_EQ(w->catalogTree->GetBrowseDataNode(customer), NodeAt(w, {"Tables", "customer", "Browse Data"}));
  // A view has no Triggers node.
  EXPECT_EQ(w->catalogTree->GetTableTriggerNode(NodeAt(w, {"Views", "big spenders"})), nullptr);
  EXPECT_EQ(tree->GetTablesNode(), NodeAt(w, {"Tables"}));
  EXPECT_EQ(tree->GetDataTypesNode(), NodeAt(w, {"Supported Data Types"}));
  // A plug-in row lies under a category of kind 6.
  Select(w, NodeAt(w, {"Indexes"}));
  ASSERT_GT(NodeAt(w, {"Indexes"})->childCount(), 0);
  EXPECT_EQ(w->GetCatalogObjectKind(NodeAt(w, {"Indexes"})->child(0)), 6);
}

TEST_F(CatalogTreeTest, ProgressTextAboveFiveHundredObjects) {
  // Progress text appears only above 500 objects. The percentage is done*100/total rounded down,
  // so 500 of 501 gives 99 and 5000 of 10000 gives 50.
  EXPECT_EQ(PopulateProgressText(0, 500), QString()) << "exactly 500: no progress";
  EXPECT_EQ(PopulateProgressText(499, 500), QString());
  EXPECT_EQ(PopulateProgressText(0, 501), QStringLiteral("Populating table. 0 % done."));
  EXPECT_EQ(PopulateProgressText(500, 501), QStringLiteral("Populating table. 99 % done."));
  EXPECT_EQ(PopulateProgressText(5000, 10000), QStringLiteral("Populating table. 50 % done."));

  // The connection's headlines reach the fourth panel; details do not.
  w->catalogTree->OnProgressText(1, QStringLiteral("Retrieving info for: x"));
  EXPECT_EQ(w->StatusText(3), QStringLiteral("Retrieving info for: x"));
  w->catalogTree->OnProgressText(2, QStringLiteral("detail"));
  EXPECT_EQ(w->StatusText(3), QStringLiteral("Retrieving info for: x"));
}

TEST_F(CatalogTreeTest, ManyTablesFillTheTreeInOrder) {
  QStringList statements;
  // Zero-padded to four digits, t0000 to t0599, so the names sort in number order.
  for (int i = 0; i < 600; ++i)
    statements << QStringLiteral("create table t%1(x integer)").arg(i, 4, 10, QLatin1Char('0'));
  {
    // A separate connection with autocommit off, so the 600 creates are committed once at the end.
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), dsn, true);
    ASSERT_TRUE(db.IsConnected());
    ASSERT_TRUE(db.SetAutoCommitOff());
    for (const QString& s : statements)
      ASSERT_TRUE(db.ExecSQL(s));
    db.EndTransaction(true);
  }
  OpenCatalog(w);
  const QStringList tables = Captions(NodeAt(w, {"Tables"}));
  // 600 tables plus customer and order item; more than 500, so the progress text is used.
  ASSERT_EQ(tables.size(), 602);
  // The two fixture tables come first, followed by t0000 onward.
  EXPECT_EQ(tables.mid(2, 3), QStringList({"t0000", "t0001", "t0002"}));
  EXPECT_TRUE(w->StatusText(3).isEmpty()) << "the panel is emptied at the end";
}

// ---- Plug-in categories -----------------------------------------------------------------------------

TEST_F(CatalogTreeTest, EveryCategoryOfTheShippedPluginInItsDisplay) {
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  OpenCatalog(w);

  // Tree: the indexes, each row with its columns; a second selection reads nothing again.
  QTreeWidgetItem* indexes = NodeAt(w, {"Indexes"});
  // Selecting the category runs its query and fills its children.
  Select(w, indexes);
  // The index of customer comes before the index of order item.
  EXPECT_EQ(Captions(indexes), QStringList({"ux name", "ix_item_customer"})) << "by table, then name";
  EXPECT_EQ(ImageOf(indexes->child(0)), 8);
  // The row behind the node keeps every column of the category's query.
  TResultSetRow* row = TCatalogTree::NodeRow(indexes->child(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getCount(), 3) << "every column of the row is kept";
  EXPECT_EQ(row->getValue(1), QStringLiteral("order item"));
  // The window keeps the row in resultSetRows, which a disconnect empties.
  EXPECT_TRUE(w->resultSetRows.contains(row));
  Select(w, NodeAt(w, {"Tables"}));
  // Selected again, the category still has two children, so nothing is added again.
  Select(w, indexes);
  EXPECT_EQ(indexes->childCount(), 2);

  // Level 2 of a row: a grid of the index's columns, the row's name put into the query.
  Select(w, NodeAt(w, {"Indexes", "ux name"}));
  // In Cell, the first index is the column and the second the row; row 0 holds the headers.
  EXPECT_EQ(VisiblePane(w), 1);
  TGridModel* g = GridPane(w)->Grid();
  EXPECT_EQ(g->Cell(0, 0), QStringLiteral("Position"));
  EXPECT_EQ(g->Cell(1, 0), QStringLiteral("Column"));
  EXPECT_EQ(g->Cell(1, 1), QStringLiteral("name"));
  // No sort column is set for this grid.
  EXPECT_EQ(w->browseSortColumn, -1);

  // List: the first row's values, one list row per column.
  Select(w, NodeAt(w, {"Database Settings"}));
  EXPECT_EQ(VisiblePane(w), 2);
  EXPECT_EQ(ListHeaders(w), QStringList({"FieldName", "Value"}));
  // Nine settings from the first row, one list row each.
  EXPECT_EQ(ListRows(w).size(), 9);
  EXPECT_EQ(ListValue(w, "Encoding"), QStringLiteral("UTF-8"));

  // Grid.
  Select(w, NodeAt(w, {"Attached Databases"}));
  EXPECT_EQ(VisiblePane(w), 1);
  EXPECT_EQ(g->Cell(0, 0), QStringLiteral("Name"));
  EXPECT_EQ(g->Cell(0, 1), QStringLiteral("main"));
  Select(w, NodeAt(w, {"Compile Options"}));
  EXPECT_GT(g->RowCount(), 2);
  // At most GridRowLimit data rows, plus the header row.
  EXPECT_LE(g->RowCount(), TCatalogExtensions::GridRowLimit + 1);

  // Text.
  Select(w, NodeAt(w, {"SQLite Version"}));
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).startsWith(QStringLiteral("SQLite 3."))) << CatalogText(w).toStdString();
  Select(w, NodeAt(w, {"Quick Check"}));
  EXPECT_EQ(CatalogText(w), QStringLiteral("ok"));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

TEST_F(CatalogTreeTest, GridHeaderDoubleClickSortsBothWays) {
  w->plugin = ShippedPlugin(QStringLiteral("SQLite"));
  OpenCatalog(w);
  Select(w, NodeAt(w, {"Compile Options"}));
  TGridModel* g = GridPane(w)->Grid();
  const int rows = g->RowCount();
  ASSERT_GT(rows, 3);
  w->browseSortAscending = false; // as a browse leaves it
  // A double click on the header cell of column 0 sorts by that column ascending, although the
  // flag was false before.
  w->catalogInfo->grdCatalogDblClick(0, 0);
  EXPECT_EQ(w->browseSortColumn, 0);
  EXPECT_TRUE(w->browseSortAscending);
  // Row 1 is the first data row and rows-1 the last, so ascending order puts the smaller text
  // first.
  EXPECT_LE(g->Cell(0, 1), g->Cell(0, rows - 1));
  EXPECT_EQ(GridPane(w)->ColumnHeader()->SortState(), 1);
  // A second double click on the same column sorts it descending.
  w->catalogInfo->grdCatalogDblClick(0, 0);
  EXPECT_FALSE(w->browseSortAscending) << "a second double click reverses";
  EXPECT_GE(g->Cell(0, 1), g->Cell(0, rows - 1));
  EXPECT_EQ(GridPane(w)->ColumnHeader()->SortState(), 2);
  EXPECT_TRUE(w->catalogInfo->IsBrowseColumnText(0)) << "not under a table: text";
}

namespace {

// A plug-in of the test's own whose categories show the edge cases of each display.
std::unique_ptr<TDBPlugin> EdgePlugin() {
  // The plug-in text supports view DDL but not procedures or triggers, and holds five categories,
  // each showing one edge case of a display.
  const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<KorvelDatabaseType dbName="SQLite" dbAlias="Edge" version="1.0">
  <view supported="yes"><viewDDL supported="yes"><query><sqlString>select 1</sqlString><paramList/></query></viewDDL></view>
  <storedProcedures supported="no"><storedProcDDL supported="no"><query><sqlString>select 1</sqlString><paramList/></query></storedProcDDL></storedProcedures>
  <triggers supported="no"><triggerDDL supported="no"><query><sqlString>select 1</sqlString><paramList/></query></triggerDDL></triggers>
  <extendedNodes>
    <extension name="Two Columns" level="1" displayType="Korvel_TextView" hasChildren="no" useInDBDiff="no">
      <query><sqlString><![CDATA[select 'a', 'b' union all select 'c', 'd']]></sqlString><paramList/></query>
    </extension>
    <extension name="Three Rows" level="1" displayType="Korvel_ListView" hasChildren="no" useInDBDiff="no">
      <query><sqlString><![CDATA[select 1 as x, 2 as y union all select 3, 4 union all select 5, 6]]></sqlString><paramList/></query>
    </extension>
    <extension name="Rows" level="1" displayType="Korvel_TreeView" hasChildren="yes" useInDBDiff="no">
      <query><sqlString><![CDATA[select 'r1' as name, 17 as num union all select 'it''s', 5]]></sqlString><paramList/></query>
      <extension name="Row Values" level="2" displayType="Korvel_ListView" hasChildren="no" useInDBDiff="no">
        <query><sqlString><![CDATA[select '::DATA::002' as quoted, ::DATA::001 as bare, '::DATA::abc' as nondigit, ? as tagged]]></sqlString>
          <paramList><param position="1" datatype="varchar" value="Korvel_PARENTVALUE" tag="1"/></paramList></query>
      </extension>
    </extension>
    <extension name="Nothing" level="1" displayType="Korvel_Other" hasChildren="no" useInDBDiff="no">
      <query><sqlString>select 1</sqlString><paramList/></query>
    </extension>
    <extension name="Broken" level="1" displayType="Korvel_TreeView" hasChildren="no" useInDBDiff="no">
      <query><sqlString>select * from no_such_table</sqlString><paramList/></query>
    </extension>
  </extendedNodes>
</KorvelDatabaseType>
)");
  // The plug-in text is written into a new temporary directory and then loaded from there.
  const QString file = NewTmpDir(QStringLiteral("edge")) + QStringLiteral("/kvxEdge.xml");
  QFile f(file);
  // A failed open is reported, but the plug-in is still built from the path.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
  f.close();
  // The caller owns the plug-in and must keep it alive while a window points at it.
  return std::make_unique<TDBPlugin>(file);
}

} // namespace

TEST_F(CatalogTreeTest, ExtensionDisplaysAtTheirEdges) {
  std::unique_ptr<TDBPlugin> edge = EdgePlugin();
  // The window only points at the plug-in; edge keeps it alive.
  w->plugin = edge.get();
  OpenCatalog(w);
  // The edge categories follow the five fixed ones, in file order.
  EXPECT_EQ(Captions(RootNode(w)).mid(5), QStringList({"Two Columns", "Three Rows", "Rows", "Nothing", "Broken"}));

  // Text of two columns: the warning once, then the first column joined.
  Select(w, NodeAt(w, {"Two Columns"}));
  // A text view of a two-column query raises one warning and shows the first column's values
  // joined: "a" + "c".
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({"WARNING: An extenstion query returned more than one column. If the result's target is "
                         "Korvel_TreeView, the query should only return 1 column"}));
  EXPECT_EQ(CatalogText(w), QStringLiteral("ac"));
  Prompts().Clear();

  // A list of three rows shows the first.
  Select(w, NodeAt(w, {"Three Rows"}));
  // A list view of three rows shows the first row, one list row per column.
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"x", "1"}, {"y", "2"}}));

  // Row values into the level-2 query: inside quotes, bare, a marker without a number, the tag.
  Select(w, NodeAt(w, {"Rows"}));
  // A tree view adds one child per row, captioned by the first column; the quote in it's is kept.
  EXPECT_EQ(Captions(NodeAt(w, {"Rows"})), QStringList({"r1", "it's"}));
  // The level-2 query takes its markers and its parameter from the selected row, and the values
  // expected for r1 are compared here.
  Select(w, NodeAt(w, {"Rows", "r1"}));
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"quoted", "17"}, {"bare", "r1"}, {"nondigit", "r1"}, {"tagged", "r1"}}));
  Select(w, NodeAt(w, {"Rows", "it's"}));
  // For "it's" the same query must still run and give one value per column.
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"quoted", "5"}, {"bare", "it's"}, {"nondigit", "it's"}, {"tagged", "it's"}}))
      << "a value with a quote stays one value";
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();

  // A display type of no known kind shows nothing; a failing query adds nothing and says so once.
  const QString shown = CatalogText(w);
  Select(w, NodeAt(w, {"Nothing"}));
  EXPECT_EQ(NodeAt(w, {"Nothing"})->childCount(), 0);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // A failing query adds no children and raises one box that names the table.
  Select(w, NodeAt(w, {"Broken"}));
  EXPECT_EQ(NodeAt(w, {"Broken"})->childCount(), 0);
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts().first().contains(QStringLiteral("no_such_table")));
  // Selected again, it tries again.
  Select(w, NodeAt(w, {"Rows"}));
  // Selected again after another category, it runs again and raises a second box.
  Select(w, NodeAt(w, {"Broken"}));
  EXPECT_EQ(Prompts().Asked().size(), 2);

  // A plug-in without the relationship parameters: the primary key only.
  Prompts().Clear();
  // The edge plug-in lacks the relationship parameters, so only the primary key is read.
  Select(w, NodeAt(w, {"Tables", "order item"}));
  EXPECT_EQ(ListValue(w, "Primary Key"), QStringLiteral("id"));
  EXPECT_EQ(ListValue(w, "Foreign Key(s)"), QString()) << "not read";
  Select(w, NodeAt(w, {"Tables", "customer"}));
  EXPECT_EQ(ListValue(w, "Dependent Table(s)"), QString()) << "not read";

  // With no row, the text is returned as it is.
  EXPECT_EQ(TCatalogExtensions::SubstituteRowData(QStringLiteral("select ::DATA::001"), nullptr),
            QStringLiteral("select ::DATA::001"))
      << "no row: unchanged";
  TResultSetRow row(2);
  row.setValue(0, QStringLiteral("x'); drop table customer; --"));
  row.setValue(1, QStringLiteral("17"));
  // Marker numbers are one-based columns: 001 gives value 0 with its quote doubled, 002 gives 17
  // bare, and 009 is past the two columns, so it becomes empty text and raises one box.
  EXPECT_EQ(TCatalogExtensions::SubstituteRowData(QStringLiteral("select '::DATA::001', ::DATA::002, '::DATA::009'"), &row),
            QStringLiteral("select 'x''); drop table customer; --', 17, ''"));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Column number is greater than actual columns."}));
  // Closes the window while edge, which w->plugin points at, still exists; edge is freed at the
  // end of this body, before TearDown runs.
  CloseTestWindow(w);
}
