// The catalog browser on PostgreSQL: two schemas of the test's own (one named with a blank and a
// quote), keys, indexes, a trigger, a view, a function and a procedure, and PostgreSQL's own
// pg_catalog and information_schema; the owner filter; every category of the shipped plug-in;
// reads refused while a run is in progress, a window closed during a read, a read that fails.
#include "test_catalogtree_shared.h"


namespace {

// Fixture that builds a database with names unique to this process, then opens a work window on
// it. SetUp creates two schemas and their objects over its own connection, clears the stored owner
// and opens the window. TearDown closes the window and drops every schema the tests may have made.
// Each test begins with KORVEL_REQUIRE_PG before it uses w or pg.
class CatalogTreePgTest : public ::testing::Test {
protected:
  // Prompts and work settings are reset before the availability check, so every test starts with
  // no queued answers and no recorded boxes.
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    // Without a server, SetUp returns before any schema or window exists, so w stays a null
    // QPointer.
    if (!PgInfo().Available())
      return;
    pg = PgInfo();
    // The process id keeps the names apart between processes. With pid 4242 the names are kc_4242,
    // "kc 4242 it's" and kd4242.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    sales = QStringLiteral("kc_") + pid;
    odd = QStringLiteral("kc ") + pid + QStringLiteral(" it's");
    dotted = QStringLiteral("kd") + pid;
    // Wrapping in double quotes is enough here: odd holds a blank and a single quote but no double
    // quote, and a single quote needs no escaping inside a quoted identifier.
    const QString s = u'"' + sales + u'"';
    const QString o = u'"' + QString(odd) + u'"';
    // Drops any schema of the same names first, so the create schema statements below do not fail
    // on a leftover.
    DropSchemas();
    // Order matters: customer must exist before the "order item" table that references it across
    // schemas, and touch() before the trigger that executes it. The cross-schema key is what later
    // shows as "order item.cust_id" under customer's dependent tables.
    const QStringList statements = {
        QStringLiteral("create schema ") + s,
        QStringLiteral("create schema ") + o,
        QStringLiteral("create table %1.customer (id int primary key, name varchar(40) not null default 'none', "
                       "\"credit limit\" numeric(10,2))").arg(s),
        QStringLiteral("create unique index ux_customer_name on %1.customer(name)").arg(s),
        QStringLiteral("create table %1.\"order item\" (id int primary key, cust_id int references %2.customer(id), "
                       "\"it's note\" text)").arg(o, s),
        QStringLiteral("create index \"ix item cust\" on %1.\"order item\"(cust_id)").arg(o),
        QStringLiteral("create function %1.touch() returns trigger language plpgsql as "
                       "$$begin return new; end$$").arg(s),
        QStringLiteral("create trigger trg_customer_ins before insert on %1.customer for each row execute function "
                       "%1.touch()").arg(s),
        QStringLiteral("create view %1.\"big spenders\" as select id, name from %1.customer where \"credit limit\" > 1000")
            .arg(s),
        QStringLiteral("create function %1.add_one(a int) returns int language sql as 'select a + 1'").arg(s),
        QStringLiteral("create procedure %1.reset_limits(lim numeric) language sql as "
                       "'update %1.customer set \"credit limit\" = lim'").arg(s),
        QStringLiteral("create sequence %1.order_seq").arg(s)};
    // A connection of its own, separate from the work window, used only to build the objects.
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    ASSERT_TRUE(db.IsConnected());
    for (const QString& sql : statements)
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
    // Clears the owner stored under "U_" plus the DSN, so the new window opens with the owner list
    // at index 0.
    WriteSetting(QStringLiteral("U_") + pg.Dsn, QString());
    w = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
    ASSERT_TRUE(w->connected);
  }
  // Drops the schemas only when a server was found, because pg holds no connection data otherwise.
  void TearDown() override {
    CloseTestWindow(w);
    if (pg.Available())
      DropSchemas();
  }
  // Each name is quoted with any double quote doubled, as SQL identifiers require: a"b would
  // become "a""b". cascade also removes the tables, views, functions and sequences inside. The
  // result of ExecSQL is not checked, since most tests never create the two dotted schemas.
  void DropSchemas() {
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    for (const QString& schema : {sales, odd, dotted, dotted + QStringLiteral(".s")})
      db.ExecSQL(QStringLiteral("drop schema if exists \"") + QString(schema).replace(u'"', QLatin1String("\"\"")) +
                 QStringLiteral("\" cascade"));
  }
  // The owner list's entry for schema chosen as a user chooses it.
  void ChooseOwner(const QString& schema) {
    // findText needs an exact match of the whole caption. On a miss the ASSERT returns from this
    // helper only, and the test records the failure.
    auto* users = Ctl<QComboBox>(w, "cmbUsers");
    const int i = users->findText(schema);
    ASSERT_GE(i, 0) << schema.toStdString();
    // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction.
    // Emitting it by hand runs the same handler a user's choice would.
    users->setCurrentIndex(i);
    emit users->activated(i);
  }
  // The Catalog tab with the plug-in, the owner chosen, the root expanded.
  void OpenWith(const QString& schema) {
    w->plugin = ShippedPlugin(QStringLiteral("PostgreSQL"));
    ASSERT_NE(w->plugin, nullptr);
    ShowTab(w, "tbCatalog");
    ChooseOwner(schema);
    RootNode(w)->setExpanded(true);
  }
  // Builds a tree caption without quoting. For example, Q("kc_4242", "customer") gives
  // "kc_4242.customer", and blanks in the odd schema stay as they are.
  QString Q(const QString& schema, const char* name) { return schema + u'.' + QString::fromUtf8(name); }

  TPgInfo pg;
  QString sales, odd;
  QString dotted; // a schema of the dots test: dotted and dotted + ".s"
  // QPointer becomes null once the window is deleted, which the close test relies on.
  QPointer<TfrmWork> w;
};

} // namespace

// Shows the tab, leaves it and shows it again. Exactly one "<All Users>" entry proves that the
// second showing did not add the list a second time.
TEST_F(CatalogTreePgTest, OwnerListAndTheOwnerFilter) {
  KORVEL_REQUIRE_PG();
  auto* users = Ctl<QComboBox>(w, "cmbUsers");
  ShowTab(w, "tbCatalog");
  ShowTab(w, "tbQuery");
  ShowTab(w, "tbCatalog");
  ASSERT_TRUE(users->isEnabled());
  QStringList items;
  for (int i = 0; i < users->count(); ++i)
    items << users->itemText(i);
  EXPECT_EQ(items.first(), QStringLiteral("<All Users>"));
  EXPECT_EQ(items.count(QStringLiteral("<All Users>")), 1) << "shown twice, filled once";
  EXPECT_EQ(items.count(sales), 1);
  EXPECT_EQ(items.count(odd), 1);
  EXPECT_EQ(users->currentIndex(), 0) << "no stored owner";

  // Chosen before the catalog is loaded: stored, nothing asked.
  ChooseOwner(odd);
  EXPECT_EQ(ReadSetting(QStringLiteral("U_") + pg.Dsn, QString()), odd);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // The first read is limited to the stored owner, so only the odd schema's single table appears.
  RootNode(w)->setExpanded(true);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({Q(odd, "order item")}));
  EXPECT_TRUE(Captions(NodeAt(w, {"Procedures"})).isEmpty()) << "the odd schema has no procedures";

  // Chosen after: the reload is offered.
  Prompts().AnswerBox(mrYes);
  ChooseOwner(sales);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Would you like to refresh the catalog information?"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({Q(sales, "customer")}));
  EXPECT_EQ(Captions(NodeAt(w, {"Views"})), QStringList({Q(sales, "big spenders")}));

  // "<All Users>" reads every owner and is stored as it stands.
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  ChooseOwner(QStringLiteral("<All Users>"));
  EXPECT_EQ(ReadSetting(QStringLiteral("U_") + pg.Dsn, QString()), QStringLiteral("<All Users>"));
  const QStringList tables = Captions(NodeAt(w, {"Tables"}));
  EXPECT_TRUE(tables.contains(Q(sales, "customer")));
  EXPECT_TRUE(tables.contains(Q(odd, "order item")));

  // A stored owner no longer listed selects the first item in the next window.
  WriteSetting(QStringLiteral("U_") + pg.Dsn, QStringLiteral("no such schema"));
  CloseTestWindow(w);
  w = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
  ShowTab(w, "tbCatalog");
  EXPECT_EQ(Ctl<QComboBox>(w, "cmbUsers")->currentIndex(), 0);
  WriteSetting(QStringLiteral("U_") + pg.Dsn, sales);
  CloseTestWindow(w);
  w = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
  ShowTab(w, "tbCatalog");
  EXPECT_EQ(Ctl<QComboBox>(w, "cmbUsers")->currentText(), sales) << "the stored owner is selected";
  RootNode(w)->setExpanded(true);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({Q(sales, "customer")}));
}

// Names with a blank and a quote must pass intact through captions, look-ups by caption and the
// reads of columns and indexes.
TEST_F(CatalogTreePgTest, ShapeWithKeysTriggersProceduresAndBlanksInNames) {
  KORVEL_REQUIRE_PG();
  OpenWith(sales);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({Q(sales, "customer")}));
  const QStringList procedures = Captions(NodeAt(w, {"Procedures"}));
  // The trigger function touch, the function add_one and the procedure reset_limits are all listed
  // under Procedures.
  for (const char* name : {"add_one", "reset_limits", "touch"})
    EXPECT_TRUE(procedures.contains(Q(sales, name))) << name << " in " << procedures.join(u',').toStdString();
  // A routine node has one fixed child, its script.
  EXPECT_EQ(Captions(NodeAt(w, {"Procedures", Q(sales, "add_one")})), QStringList({"Procedure Script"}));
  EXPECT_EQ(ImageOf(NodeAt(w, {"Procedures", Q(sales, "add_one")})), 7);

  QTreeWidgetItem* customer = NodeAt(w, {"Tables", Q(sales, "customer")});
  customer->setExpanded(true);
  // Fields are expected in the column order of the create statement.
  EXPECT_EQ(Captions(w->catalogTree->GetTableFieldNode(customer)), QStringList({"id", "name", "credit limit"}));
  const QStringList indexes = Captions(w->catalogTree->GetTableIndexNode(customer));
  EXPECT_TRUE(indexes.contains(QStringLiteral("ux_customer_name"))) << indexes.join(u',').toStdString();
  // customer_pkey is the name PostgreSQL gives by default to the primary key's index.
  EXPECT_TRUE(indexes.contains(QStringLiteral("customer_pkey")));
  EXPECT_EQ(Captions(w->catalogTree->GetTableTriggerNode(customer)), QStringList({"trg_customer_ins"}));
  EXPECT_EQ(ImageOf(w->catalogTree->GetTableTriggerNode(customer)->child(0)), 19);

  // The odd schema: the blank and the quote survive in captions, look-ups and reads.
  Prompts().AnswerBox(mrYes);
  ChooseOwner(odd);
  QTreeWidgetItem* item = NodeAt(w, {"Tables", Q(odd, "order item")});
  ASSERT_NE(item, nullptr);
  item->setExpanded(true);
  EXPECT_EQ(Captions(w->catalogTree->GetTableFieldNode(item)), QStringList({"id", "cust_id", "it's note"}));
  EXPECT_TRUE(Captions(w->catalogTree->GetTableIndexNode(item)).contains(QStringLiteral("ix item cust")));
  EXPECT_TRUE(Captions(w->catalogTree->GetTableTriggerNode(item)).isEmpty());
  // Exactly one prompt across the owner change and the expansions: the expansions read without
  // asking.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Would you like to refresh the catalog information?"}));
}

// "<All Users>" loads both schemas, so the cross-schema key shows on both sides.
TEST_F(CatalogTreePgTest, PanesOfTablesProceduresViewsAndTriggers) {
  KORVEL_REQUIRE_PG();
  OpenWith(QStringLiteral("<All Users>"));
  const QString customer = Q(sales, "customer");
  const QString item = Q(odd, "order item");

  Select(w, NodeAt(w, {"Tables", customer}));
  // Dependent tables and foreign keys name tables without their schema, as "order item.cust_id"
  // and "cust_id (customer.id)".
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"Table Name", "customer"},
                                              {"Remarks", ""},
                                              {"Primary Key", "id"},
                                              {"Foreign Key(s)", ""},
                                              {"Dependent Table(s)", "order item.cust_id"}}));
  Select(w, NodeAt(w, {"Tables", item}));
  EXPECT_EQ(ListValue(w, "Table Name"), QStringLiteral("order item"));
  EXPECT_EQ(ListValue(w, "Foreign Key(s)"), QStringLiteral("cust_id (customer.id)"));

  NodeAt(w, {"Tables", customer})->setExpanded(true);
  Select(w, NodeAt(w, {"Tables", customer, "Fields", "credit limit"}));
  EXPECT_EQ(ListValue(w, "Data Type"), QStringLiteral("numeric"));
  // Size comes from the precision of numeric(10,2), not from the scale.
  EXPECT_EQ(ListValue(w, "Size"), QStringLiteral("10"));
  EXPECT_EQ(ListValue(w, "Null Allowed"), QStringLiteral("Yes"));
  Select(w, NodeAt(w, {"Tables", customer, "Fields", "name"}));
  // Checked with contains, because PostgreSQL stores this default as an expression with a cast
  // rather than as the bare text.
  EXPECT_TRUE(ListValue(w, "Default").contains(QStringLiteral("none")));
  Select(w, NodeAt(w, {"Tables", customer, "Indices", "ux_customer_name"}));
  EXPECT_EQ(ListValue(w, "Columns"), QStringLiteral("name"));
  EXPECT_EQ(ListValue(w, "Unique"), QStringLiteral("Yes"));
  Select(w, NodeAt(w, {"Tables", customer, "Triggers", "trg_customer_ins"}));
  // A trigger shows in the text pane (3), with its CREATE TRIGGER statement.
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("CREATE TRIGGER trg_customer_ins"))) << CatalogText(w).toStdString();

  Select(w, NodeAt(w, {"Procedures", Q(sales, "add_one")}));
  EXPECT_EQ(ListHeaders(w), QStringList({"Parameter Name", "Type", "Data Type", "Size", "Null Values"}));
  bool input = false;
  // The row of parameter a is found by its name rather than by position. int4 is PostgreSQL's
  // internal name for int.
  for (const QStringList& row : ListRows(w))
    if (row.value(0) == QLatin1String("a")) {
      input = true;
      EXPECT_EQ(row.value(1), QStringLiteral("Input"));
      EXPECT_EQ(row.value(2), QStringLiteral("int4"));
    }
  EXPECT_TRUE(input) << "the parameter a is listed";
  Select(w, NodeAt(w, {"Procedures", Q(sales, "add_one"), "Procedure Script"}));
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("CREATE OR REPLACE FUNCTION"))) << CatalogText(w).toStdString();
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("add_one")));
  Select(w, NodeAt(w, {"Procedures", Q(sales, "reset_limits"), "Procedure Script"}));
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("CREATE OR REPLACE PROCEDURE"))) << CatalogText(w).toStdString();

  Select(w, NodeAt(w, {"Views", Q(sales, "big spenders"), "View DDL"}));
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("CREATE OR REPLACE VIEW"))) << CatalogText(w).toStdString();
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("big spenders")));

  // The root's list rows carry labels that end in a dot.
  Select(w, RootNode(w));
  EXPECT_EQ(ListValue(w, "DBMS Name."), QStringLiteral("PostgreSQL"));
  EXPECT_EQ(ListValue(w, "Database Name."), pg.Database);
  EXPECT_EQ(ListValue(w, "Korvel plugin."), QStringLiteral("PostgreSQL (") + w->plugin->getFileName() + u')');
  // None of these selections may raise a box.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// Checks the server's own schemas through the same categories; the counts are lower bounds, not
// exact sizes.
TEST_F(CatalogTreePgTest, PostgreSQLsOwnCatalogs) {
  KORVEL_REQUIRE_PG();
  OpenWith(QStringLiteral("<All Users>"));
  const QStringList system = Captions(NodeAt(w, {"System Tables"}));
  EXPECT_GT(system.size(), 100);
  EXPECT_TRUE(system.contains(QStringLiteral("pg_catalog.pg_class")));
  EXPECT_TRUE(system.contains(QStringLiteral("information_schema.tables")));
  EXPECT_GT(NodeAt(w, {"Procedures"})->childCount(), 1000) << "the built-in functions";

  QTreeWidgetItem* pgClass = NodeAt(w, {"System Tables", "pg_catalog.pg_class"});
  // System tables get Fields, Indices and Browse Data but, unlike user tables, no Triggers child.
  EXPECT_EQ(Captions(pgClass), QStringList({"Fields", "Indices", "Browse Data"}));
  pgClass->setExpanded(true);
  EXPECT_TRUE(Captions(w->catalogTree->GetTableFieldNode(pgClass)).contains(QStringLiteral("relname")));
  EXPECT_TRUE(Captions(w->catalogTree->GetTableIndexNode(pgClass)).contains(QStringLiteral("pg_class_oid_index")));
  Select(w, NodeAt(w, {"System Tables", "pg_catalog.pg_class", "Fields", "relname"}));
  EXPECT_EQ(ListValue(w, "Data Type"), QStringLiteral("name"));
  Select(w, pgClass);
  EXPECT_EQ(ListValue(w, "Table Name"), QStringLiteral("pg_class"));

  QTreeWidgetItem* tables = NodeAt(w, {"System Tables", "information_schema.tables"});
  tables->setExpanded(true);
  EXPECT_TRUE(Captions(w->catalogTree->GetTableFieldNode(tables)).contains(QStringLiteral("table_schema")));
  // Reading the columns and indexes of every system object of this real catalog.
  w->FillAllTableDetails(false, KindSystemTable);
  for (TDBTable* t : w->tableCollection.items) {
    if (t->getHolder()->Kind == KindSystemTable) {
      ASSERT_NE(t->getHolder()->FieldList, nullptr) << t->getQualifiedName().toStdString();
    }
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// Captions(...).mid(5) skips the first five root categories, so the comparison covers only the
// plug-in's own categories, in order.
TEST_F(CatalogTreePgTest, EveryCategoryOfTheShippedPlugin) {
  KORVEL_REQUIRE_PG();
  OpenWith(sales);
  EXPECT_EQ(Captions(RootNode(w)).mid(5),
            QStringList({"Schemas", "Sequences", "User Types", "Roles", "Installed Extensions", "Server Settings",
                         "Sessions", "Server Version"}));
  // The grid model is fetched once and checked after each selection, so each selection must refill
  // the same model.
  TGridModel* g = GridPane(w)->Grid();

  // Schemas: the chosen owner's, then its objects in a grid.
  Select(w, NodeAt(w, {"Schemas"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Schemas"})), QStringList({sales}));
  Select(w, NodeAt(w, {"Schemas", sales}));
  EXPECT_EQ(VisiblePane(w), 1);
  QStringList objects;
  // Cell takes column then row; row 0 is the header, so the object names start at row 1.
  for (int r = 1; r < g->RowCount(); ++r)
    objects << g->Cell(0, r);
  for (const char* name : {"customer", "big spenders", "order_seq", "ux_customer_name"})
    EXPECT_TRUE(objects.contains(QString::fromUtf8(name))) << name << " in " << objects.join(u',').toStdString();

  // Sequences: a row of three columns, the second and third put into the list's query.
  Select(w, NodeAt(w, {"Sequences"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Sequences"})), QStringList({Q(sales, "order_seq")}));
  Select(w, NodeAt(w, {"Sequences", Q(sales, "order_seq")}));
  EXPECT_EQ(VisiblePane(w), 2);
  // bigint is the type a sequence gets when create sequence names none.
  EXPECT_EQ(ListValue(w, "Data type"), QStringLiteral("bigint"));
  EXPECT_EQ(ListValue(w, "Start"), QStringLiteral("1"));

  Select(w, NodeAt(w, {"Roles"}));
  ASSERT_GT(NodeAt(w, {"Roles"})->childCount(), 0);
  Select(w, NodeAt(w, {"Roles"})->child(0));
  EXPECT_EQ(ListValue(w, "Role"), NodeAt(w, {"Roles"})->child(0)->text(0));

  // Each of these categories fills the grid with at least one row and never more than GridRowLimit
  // data rows plus the header row.
  for (const char* grid : {"User Types", "Installed Extensions", "Server Settings", "Sessions"}) {
    Select(w, NodeAt(w, {QString::fromUtf8(grid)}));
    EXPECT_EQ(VisiblePane(w), 1) << grid;
    EXPECT_GE(g->RowCount(), 1) << grid;
    EXPECT_LE(g->RowCount(), TCatalogExtensions::GridRowLimit + 1) << grid;
  }
  Select(w, NodeAt(w, {"Server Settings"}));
  EXPECT_EQ(g->Cell(0, 0), QStringLiteral("Setting"));
  EXPECT_GT(g->RowCount(), 100);

  Select(w, NodeAt(w, {"Server Version"}));
  EXPECT_EQ(VisiblePane(w), 3);
  EXPECT_TRUE(CatalogText(w).startsWith(QStringLiteral("PostgreSQL "))) << CatalogText(w).toStdString();
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// The timer callback does nothing until a run is under way. Then, in one pass, it tries three
// reads and one selection that reads nothing, and records the boxes raised.
TEST_F(CatalogTreePgTest, ReadsAreRefusedWhileARunIsInProgress) {
  KORVEL_REQUIRE_PG();
  OpenWith(sales);
  QTreeWidgetItem* customer = NodeAt(w, {"Tables", Q(sales, "customer")});
  QStringList during;
  bool acted = false;
  std::unique_ptr<QTimer> t(Every(20, [&] {
    if (!w->running)
      return false;
    // The first three actions each need the database and must each be refused with BusyText; the
    // data type node is shown from what is already loaded.
    customer->setExpanded(true); // columns not read yet: refused
    w->RefreshCatalog(false);
    Select(w, NodeAt(w, {"Procedures", Q(sales, "add_one")}));
    Select(w, NodeAt(w, {"Supported Data Types"})->child(0)); // reads nothing: shown
    during = Prompts().AskedTexts();
    acted = true;
    return true;
  }));
  ShowTab(w, "tbCatalog");
  // pg_sleep(1.5) keeps the run going long enough for the 20 ms timer to fire during it.
  Editor(w)->setText(QStringLiteral("select pg_sleep(1.5)"));
  w->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }, 30000));
  ASSERT_TRUE(acted);
  // Three refusals, one for each of the expansion, the refresh and the procedure selection.
  EXPECT_EQ(during, QStringList({TfrmWork::BusyText, TfrmWork::BusyText, TfrmWork::BusyText}));
  EXPECT_EQ(ListValue(w, "Type name"), NodeAt(w, {"Supported Data Types"})->child(0)->text(0));
  EXPECT_EQ(w->catalogTree->GetTableFieldNode(customer)->childCount(), 0) << "the refused expansion read nothing";
  // The refused refresh left the tree as it was: still one table.
  EXPECT_EQ(NodeAt(w, {"Tables"})->childCount(), 1) << "the tree is as it was";

  // After the run the same node reads.
  Prompts().Clear();
  // Collapsing first lets the next expansion fire again, now with no run in progress.
  customer->setExpanded(false);
  customer->setExpanded(true);
  EXPECT_EQ(w->catalogTree->GetTableFieldNode(customer)->childCount(), 3);
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// The read must pump events, so the timer can act during it. A close asked for then must wait
// until the read ends.
TEST_F(CatalogTreePgTest, AReadHoldsTheWindowAndAClosePendsUntilItsEnd) {
  KORVEL_REQUIRE_PG();
  // Enough objects that the read pumps messages several times.
  ASSERT_TRUE(ExecOn(pg.Dsn, QStringLiteral("do $$begin for i in 1..1500 loop execute format('create table \"%1\".t%s(x int)', i); "
                                            "end loop; end$$").arg(sales),
                     pg.User, pg.Password));
  // OpenWith is not used, because the root expansion, which is the read under test, must start
  // after the timer exists.
  w->plugin = ShippedPlugin(QStringLiteral("PostgreSQL"));
  ShowTab(w, "tbCatalog");
  ChooseOwner(sales);
  QStringList during;
  bool acted = false;
  // The timer polls every millisecond and acts once, while fetchInProgress is set.
  std::unique_ptr<QTimer> t(Every(1, [&] {
    if (!w->fetchInProgress)
      return false;
    w->Disconnect();
    w->RefreshCatalog(false);
    w->btnRunQueryClick();
    // A run requested during the read must not start.
    EXPECT_FALSE(w->running) << "no run starts during a read";
    w->close();
    during = Prompts().AskedTexts();
    acted = true;
    return true;
  }));
  QPointer<TfrmWork> window = w.data();
  w->SetEditorModified(false);
  // setExpanded returns only after the read has ended, so acted can be checked at once.
  RootNode(w)->setExpanded(true);
  ASSERT_TRUE(acted) << "the read pumped no messages";
  // Four calls during the read raise two BusyText boxes in all.
  EXPECT_EQ(during, QStringList({TfrmWork::BusyText, TfrmWork::BusyText}));
  EXPECT_TRUE(WaitFor([&] {
    // Deferred deletions are flushed by hand, so a window deleted with deleteLater turns the
    // QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  })) << "the window closes once the read has ended";
}

// Kills the window's own session, so its next catalog read fails for real, with the driver's
// error.
TEST_F(CatalogTreePgTest, AFailedReadShowsTheErrorOnceAndReadsAgain) {
  KORVEL_REQUIRE_PG();
  OpenWith(sales);
  // The backend pid of the window's session is read from the first data row of the result.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select pg_backend_pid()")));
  const QString pid = ResultGridModel(w, 1)->Cell(1, 1);
  ASSERT_FALSE(pid.isEmpty());
  ShowTab(w, "tbCatalog");
  // The session is ended from a separate connection; the window does not notice until it next
  // reads.
  ASSERT_EQ(QueryValue(pg.Dsn, QStringLiteral("select pg_terminate_backend(") + pid + u')', pg.User, pg.Password),
            QStringLiteral("1"));
  Prompts().Clear();

  QTreeWidgetItem* customer = NodeAt(w, {"Tables", Q(sales, "customer")});
  customer->setExpanded(true);
  // One error box for the whole failed expansion, not one box per query.
  EXPECT_EQ(Prompts().Asked().size(), 1) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Prompts().Asked().value(0).Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().AskedTexts().value(0).contains(QStringLiteral("(State:")))
      << "the driver's own error: " << Prompts().AskedTexts().value(0).toStdString();
  EXPECT_EQ(w->catalogTree->GetTableFieldNode(customer)->childCount(), 0);
  EXPECT_EQ(w->catalogTree->GetTableIndexNode(customer)->childCount(), 0);
  // The failed read leaves the table's holder without a field list rather than with a partial one.
  EXPECT_EQ(w->tableCollection.findHolder(Q(sales, "customer"))->FieldList, nullptr) << "nothing half read is kept";

  // Collapsed and expanded again, it reads again (and fails again, once).
  customer->setExpanded(false);
  customer->setExpanded(true);
  EXPECT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(w->catalogTree->GetTableFieldNode(customer)->childCount(), 0);

  // A reload that fails leaves no half-filled categories and shows the error once.
  Prompts().Clear();
  // A failed reload returns false, raises one box and empties both the Tables category and the
  // table collection.
  EXPECT_FALSE(w->RefreshCatalog(false));
  EXPECT_EQ(Prompts().Asked().size(), 1) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(NodeAt(w, {"Tables"})->childCount(), 0);
  EXPECT_EQ(w->tableCollection.getCount(), 0);
}

// A schema whose name holds a "." (my.s): its table is browsed and its table pane found. Then a
// schema my holding a table s.t, whose caption is the same my.s.t: each node shows its own table.
TEST_F(CatalogTreePgTest, ADotInASchemaOrTableNameFindsThatTable) {
  KORVEL_REQUIRE_PG();
  // With pid 4242, mys is kd4242.s: one schema whose name holds a dot.
  const QString mys = dotted + QStringLiteral(".s");
  {
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    ASSERT_TRUE(db.IsConnected());
    for (const QString& sql :
         {QStringLiteral("create schema \"%1\"").arg(mys),
          QStringLiteral("create table \"%1\".t (a int primary key, \"Mixed\" text)").arg(mys),
          QStringLiteral("insert into \"%1\".t values (7, 'seven')").arg(mys)})
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
  }
  OpenWith(mys);
  // The caption kd4242.s.t cannot be split at its dots without being ambiguous, so finding the
  // table must not depend on splitting it.
  const QString caption = mys + QStringLiteral(".t");
  QTreeWidgetItem* table = NodeAt(w, {"Tables", caption});
  ASSERT_TRUE(table);
  Select(w, table);
  EXPECT_EQ(ListValue(w, "Table Name"), QStringLiteral("t"));
  EXPECT_EQ(ListValue(w, "Primary Key"), QStringLiteral("a"));
  table->setExpanded(true);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", caption, "Fields"})), QStringList({"a", "Mixed"}));
  // Browse Data fills the grid with the column names in row 0 and the inserted row below.
  Select(w, NodeAt(w, {"Tables", caption, "Browse Data"}));
  TGridModel* grid = GridPane(w)->Grid();
  ASSERT_GE(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(0, 0), QStringLiteral("a"));
  EXPECT_EQ(grid->Cell(0, 1), QStringLiteral("7"));
  EXPECT_EQ(grid->Cell(1, 1), QStringLiteral("seven"));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();

  // my.s.t twice: table t of schema my.s, and table s.t of schema my.
  {
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    ASSERT_TRUE(db.IsConnected());
    // Table "s.t" in schema kd4242 gets the same caption kd4242.s.t as table t in schema kd4242.s.
    for (const QString& sql : {QStringLiteral("create schema \"%1\"").arg(dotted),
                               QStringLiteral("create table \"%1\".\"s.t\" (b int, c int)").arg(dotted)})
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
  }
  // The catalog is loaded, so choosing "<All Users>" asks to refresh; the queued Yes answers it,
  // and the prompts are cleared afterwards.
  Prompts().AnswerBox(mrYes);
  ChooseOwner(QStringLiteral("<All Users>"));
  Prompts().Clear();
  QList<QTreeWidgetItem*> both;
  QTreeWidgetItem* tables = NodeAt(w, {"Tables"});
  ASSERT_TRUE(tables);
  for (int i = 0; i < tables->childCount(); ++i)
    if (tables->child(i)->text(0) == caption)
      both << tables->child(i);
  // Both tables must appear, each under its own node, despite the identical captions.
  ASSERT_EQ(both.size(), 2);
  QStringList shown, fields;
  for (QTreeWidgetItem* node : both) {
    Select(w, node);
    shown << ListValue(w, "Table Name");
    node->setExpanded(true);
    fields << Captions(Child(node, QStringLiteral("Fields"))).join(u',');
  }
  // Sorted because the order of the two nodes is not checked; only the pairing of each node with
  // its own table matters.
  shown.sort();
  fields.sort();
  EXPECT_EQ(shown, QStringList({"s.t", "t"}));
  EXPECT_EQ(fields, QStringList({"a,Mixed", "b,c"}));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}
