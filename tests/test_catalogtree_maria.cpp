// The catalog browser on MariaDB, whose driver names each database of the server as a catalog and
// has no owners: the tree, its panes and the table picker show the database of the data source,
// though another database of the server holds a table of the same name, tables of its own, a view
// and a procedure, and the server holds its own (mysql.user, mysql.db). With the shipped plug-in,
// which the login offers for the DBMS, the tree shows tables' triggers, the scripts of views,
// procedures and triggers as the server keeps them, and the plug-in's own categories.
#include "test_catalogtree_shared.h"

#include "platform/Settings.h"
#include "support/HostileNames.h"

#include <QSet>

namespace {

// Fixture for the plain catalog: two fresh databases on the server, with objects created in both
// over one connection to the first, and a work window connected to the first only.
class CatalogTreeMariaTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    // Without MariaDB, SetUp returns before creating anything, so dsn and w stay empty; each test
    // starts with KORVEL_REQUIRE_MARIA.
    if (!MariaInfo().Available())
      return;
    m = MariaInfo();
    dsn = NewMariaDatabaseDsn(QStringLiteral("tree"), &database);
    // Only the name of this second database is kept; its objects are reached through the first
    // connection with qualified names.
    NewMariaDatabaseDsn(QStringLiteral("elsewhere"), &other);
    ASSERT_FALSE(dsn.isEmpty() || other.isEmpty());
    // Backquoted prefix that sends a statement to the other database: with other = "b", "create
    // table " + o + "customer" becomes "create table `b`.customer".
    const QString o = QStringLiteral("`") + other + QStringLiteral("`.");
    const QStringList statements = {
        QStringLiteral("create table customer (id int primary key, name varchar(40) not null default 'none', "
                       "`credit limit` numeric(10,2))"),
        QStringLiteral("create unique index ux_customer_name on customer(name)"),
        QStringLiteral("create table `order item` (id int primary key, cust_id int references customer(id), "
                       "`it's note` text)"),
        QStringLiteral("create view `big spenders` as select id, name from customer where `credit limit` > 1000"),
        QStringLiteral("create procedure reset_limits(lim numeric) update customer set `credit limit` = lim"),
        // The other database: the same table name with other columns, and objects of its own.
        QStringLiteral("create table ") + o + QStringLiteral("customer (elsewhere int)"),
        QStringLiteral("create table ") + o + QStringLiteral("`not here` (id int)"),
        QStringLiteral("create view ") + o + QStringLiteral("`not here either` as select 1 as one"),
        QStringLiteral("create procedure ") + o + QStringLiteral("not_here_proc() select 1")};
    TDirectDB db(nullptr, m.User, m.Password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    // Every statement must succeed; the failing SQL and the first driver error are printed, and
    // value(0) gives an empty message if the list is empty.
    for (const QString& sql : statements)
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString() << "\n"
                                   << db.GetErrorList().value(0).message.toStdString();
    // The window connects after all objects exist, so its catalog reads them.
    w = OpenWorkWindow(dsn, m.User, m.Password);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override { CloseTestWindow(w); }

  TMariaInfo m;
  QString dsn, database, other;
  QPointer<TfrmWork> w;
};

} // namespace

TEST_F(CatalogTreeMariaTest, TheTreeAndItsPanesShowTheDatabaseOfTheDataSource) {
  KORVEL_REQUIRE_MARIA();
  OpenCatalog(w);
  EXPECT_FALSE(Ctl<QComboBox>(w, "cmbUsers")->isEnabled()) << "MariaDB's driver has no owners";
  // The other database's "not here" and its own customer table must not appear, and customer is
  // listed once.
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({"customer", "order item"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Views"})), QStringList({"big spenders"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Procedures"})), QStringList({"reset_limits"}));
  // Three entries: the two tables and the view "big spenders".
  EXPECT_EQ(w->tableCollection.getCount(), 3);

  Select(w, NodeAt(w, {"Tables", "customer"}));
  // The dependent table comes from the references clause on `order item`; customer itself has no
  // foreign key.
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"Table Name", "customer"},
                                              {"Remarks", ""},
                                              {"Primary Key", "id"},
                                              {"Foreign Key(s)", ""},
                                              {"Dependent Table(s)", "order item.cust_id"}}));
  // The table node is expanded before its Fields and Indices children are read.
  NodeAt(w, {"Tables", "customer"})->setExpanded(true);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer", "Fields"})), QStringList({"id", "name", "credit limit"}));
  Select(w, NodeAt(w, {"Tables", "customer", "Fields", "name"}));
  // Checked with contains, so the exact quoting of the shown default is not pinned.
  EXPECT_TRUE(ListValue(w, "Default").contains(QStringLiteral("none"))) << ListValue(w, "Default").toStdString();
  // Checked with contains, since the primary key's index appears in the same list.
  QStringList indexes = Captions(NodeAt(w, {"Tables", "customer", "Indices"}));
  EXPECT_TRUE(indexes.contains(QStringLiteral("ux_customer_name"))) << indexes.join(u' ').toStdString();
  Select(w, NodeAt(w, {"Tables", "customer", "Indices", "ux_customer_name"}));
  EXPECT_EQ(ListValue(w, "Columns"), QStringLiteral("name"));
  EXPECT_EQ(ListValue(w, "Unique"), QStringLiteral("Yes"));

  Select(w, NodeAt(w, {"Tables", "order item"}));
  EXPECT_EQ(ListValue(w, "Foreign Key(s)"), QStringLiteral("cust_id (customer.id)"));

  Select(w, RootNode(w));
  EXPECT_EQ(ListValue(w, "DBMS Name."), QStringLiteral("MariaDB"));
  EXPECT_EQ(ListValue(w, "Database Name."), database);
  // Browsing the catalog must not have raised any prompt.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// ---- The shipped MariaDB plug-in ------------------------------------------------------------------

namespace {

// A database whose tables, triggers, views, procedures and sequences carry the shared awkward names
// and two with backslashes (an escape in MariaDB's literals), reached through a window that took
// the plug-in its login offered for the DBMS.
class CatalogTreeMariaPluginTest : public ::testing::Test {
protected:
  // Every name case yields five objects: a table, a trigger and a procedure with the same name, a
  // view "v " + name and a sequence "s " + name.
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (!MariaInfo().Available())
      return;
    m = MariaInfo();
    dsn = NewMariaDatabaseDsn(QStringLiteral("plugtree"));
    ASSERT_FALSE(dsn.isEmpty());
    names = hostile::Names();
    // The shared names gain two cases with backslashes, which MariaDB treats as an escape inside
    // literals.
    names << hostile::TNameCase{"backslash", QStringLiteral("back\\slash\\")}
          << hostile::TNameCase{"backslash quote", QStringLiteral("x\\' or 1=1 --")};
    TDirectDB db(nullptr, m.User, m.Password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const TSqlText& sql = db.SqlText();
    for (const hostile::TNameCase& n : names) {
      // Quoting comes from the connection's own SqlText, the same quoting the test later uses to
      // build its expected scripts.
      const QString q = sql.QuotedName(n.name);
      for (const QString& s :
           {QStringLiteral("create table %1 (id int, v int)").arg(q),
            QStringLiteral("create trigger %1 before update on %1 for each row set new.v = old.v + 1").arg(q),
            QStringLiteral("create view %1 as select id from %2").arg(sql.QuotedName(QStringLiteral("v ") + n.name), q),
            QStringLiteral("create procedure %1(a int) select a").arg(q),
            QStringLiteral("create sequence %1 increment by 3").arg(sql.QuotedName(QStringLiteral("s ") + n.name))})
        ASSERT_TRUE(db.ExecSQL(s)) << n.label << ": " << s.toStdString() << "\n"
                                   << db.GetErrorList().value(0).message.toStdString();
    }
    // The window first connects as usual; the registry is then set to the generic plug-in, and a
    // second connect triggers the plug-in offer.
    w = OpenWorkWindow(dsn, m.User, m.Password);
    ASSERT_TRUE(w->connected);
    // A data source left on "Generic ODBC" is offered the plug-in of its DBMS when it connects.
    {
      // The block ends the TRegistry before the window reconnects.
      TRegistry reg;
      ASSERT_TRUE(reg.OpenSubKey(KorvelRegistryKey, dsn, true));
      reg.WriteString(QStringLiteral("PluginAlias"), QStringLiteral("Generic ODBC"));
    }
    TTestLogin::Use(dsn, m.User, m.Password, true);
    // Queues a Yes for the plug-in offer that the reconnect asks.
    Prompts().AnswerBox(mrYes);
    ASSERT_TRUE(w->Connect());
    TDirectDB::LoginHandler = nullptr;
  }
  void TearDown() override { CloseTestWindow(w); }

  TMariaInfo m;
  QString dsn;
  QList<hostile::TNameCase> names;
  QPointer<TfrmWork> w;
};

} // namespace

TEST_F(CatalogTreeMariaPluginTest, ThePluginShowsTriggersScriptsAndItsCategories) {
  KORVEL_REQUIRE_MARIA();
  // Exactly one prompt was raised during SetUp: the plug-in offer.
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({"There is a database plugin available for MariaDB. Would you like to use that?"}));
  ASSERT_NE(w->plugin, nullptr);
  EXPECT_EQ(w->plugin->getDBAlias(), QStringLiteral("MariaDB"));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenSubKey(KorvelRegistryKey, dsn, false));
    // Accepting the offer stores the DBMS alias for the data source.
    EXPECT_EQ(reg.ReadString(QStringLiteral("PluginAlias")), QStringLiteral("MariaDB")) << "the choice is kept";
  }
  // Cleared so the final check at the end covers browsing only.
  Prompts().Clear();
  OpenCatalog(w);
  const TSqlText& sql = w->db->SqlText();
  for (const hostile::TNameCase& n : names) {
    SCOPED_TRACE(n.label);
    const QString q = sql.QuotedName(n.name);
    NodeAt(w, {"Tables", n.name})->setExpanded(true);
    EXPECT_EQ(Captions(NodeAt(w, {"Tables", n.name, "Triggers"})), QStringList{n.name});
    Select(w, NodeAt(w, {"Tables", n.name, "Triggers", n.name}));
    // Pane 3 is the text pane; the Triggers category entries use pane 2 for lists and Table Status
    // uses pane 1 for a grid.
    EXPECT_EQ(VisiblePane(w), 3);
    EXPECT_EQ(CatalogText(w).toStdString(),
              QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %1 FOR EACH ROW set new.v = old.v + 1").arg(q).toStdString());

    Select(w, NodeAt(w, {"Views", QStringLiteral("v ") + n.name, "View DDL"}));
    // The view script is the server's stored form: algorithm and security clauses added and the
    // column qualified with the quoted table name.
    EXPECT_EQ(CatalogText(w).toStdString(),
              QStringLiteral("CREATE ALGORITHM=UNDEFINED SQL SECURITY DEFINER VIEW %1 AS select %2.`id` AS `id` from %2")
                  .arg(sql.QuotedName(QStringLiteral("v ") + n.name), q)
                  .toStdString());

    Select(w, NodeAt(w, {"Procedures", n.name, "Procedure Script"}));
    // The procedure script shows the parameter as the server keeps it, with IN, a quoted name and
    // int(11), and the body on a new line.
    EXPECT_EQ(CatalogText(w).toStdString(),
              QStringLiteral("CREATE PROCEDURE %1(IN `a` int(11))\nselect a").arg(q).toStdString());
  }

  // The plug-in's categories after the catalog's own.
  EXPECT_EQ(Captions(RootNode(w)).mid(5),
            QStringList({"Triggers", "Routines", "Events", "Sequences", "Table Status", "Storage Engines",
                         "Server Variables", "Sessions", "Server Version"}));
  QStringList sorted;
  for (const hostile::TNameCase& n : names)
    sorted << n.name;
  Select(w, NodeAt(w, {"Triggers"}));
  const QStringList triggers = Captions(NodeAt(w, {"Triggers"}));
  // Compared as sets, so the order in which the plug-in lists triggers is not checked.
  EXPECT_EQ(QSet<QString>(triggers.begin(), triggers.end()), QSet<QString>(sorted.begin(), sorted.end()));
  // The Routines and Sequences categories are selected once each before their entries are looked
  // up below.
  Select(w, NodeAt(w, {"Routines"}));
  Select(w, NodeAt(w, {"Sequences"}));
  for (const hostile::TNameCase& n : names) {
    SCOPED_TRACE(n.label);
    Select(w, NodeAt(w, {"Triggers", n.name}));
    // Each trigger entry shows the table, timing and event from the create trigger statement in
    // SetUp.
    EXPECT_EQ(VisiblePane(w), 2);
    EXPECT_EQ(ListValue(w, "Table"), n.name);
    EXPECT_EQ(ListValue(w, "Timing"), QStringLiteral("BEFORE"));
    EXPECT_EQ(ListValue(w, "Event"), QStringLiteral("UPDATE"));
    Select(w, NodeAt(w, {"Routines", n.name}));
    EXPECT_EQ(ListValue(w, "Type"), QStringLiteral("PROCEDURE"));
    Select(w, NodeAt(w, {"Sequences", QStringLiteral("s ") + n.name}));
    // Matches the "increment by 3" given when the sequence was created.
    EXPECT_EQ(ListValue(w, "Increment"), QStringLiteral("3"));
  }
  Select(w, NodeAt(w, {"Table Status"}));
  EXPECT_EQ(VisiblePane(w), 1);
  // One row more than the created tables; the views and sequences add none. With seven name cases,
  // seven tables give eight rows.
  EXPECT_EQ(GridPane(w)->Grid()->RowCount(), names.size() + 1) << "the tables, not the views and sequences";
  Select(w, NodeAt(w, {"Server Version"}));
  EXPECT_EQ(VisiblePane(w), 3);
  // The server version text must name MariaDB.
  EXPECT_TRUE(CatalogText(w).contains(QStringLiteral("MariaDB"))) << CatalogText(w).toStdString();
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}
