// The catalog browser on MariaDB, whose driver names each database of the server as a catalog and
// has no owners: the tree, its panes and the table picker show the database of the data source,
// though another database of the server holds a table of the same name, tables of its own, a view
// and a procedure, and the server holds its own (mysql.user, mysql.db).
#include "test_catalogtree_shared.h"

namespace {

class CatalogTreeMariaTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (!MariaInfo().Available())
      return;
    m = MariaInfo();
    dsn = NewMariaDatabaseDsn(QStringLiteral("tree"), &database);
    NewMariaDatabaseDsn(QStringLiteral("elsewhere"), &other);
    ASSERT_FALSE(dsn.isEmpty() || other.isEmpty());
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
    for (const QString& sql : statements)
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString() << "\n"
                                   << db.GetErrorList().value(0).message.toStdString();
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
  EXPECT_EQ(Captions(NodeAt(w, {"Tables"})), QStringList({"customer", "order item"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Views"})), QStringList({"big spenders"}));
  EXPECT_EQ(Captions(NodeAt(w, {"Procedures"})), QStringList({"reset_limits"}));
  EXPECT_EQ(w->tableCollection.getCount(), 3);

  Select(w, NodeAt(w, {"Tables", "customer"}));
  EXPECT_EQ(ListRows(w), QList<QStringList>({{"Table Name", "customer"},
                                              {"Remarks", ""},
                                              {"Primary Key", "id"},
                                              {"Foreign Key(s)", ""},
                                              {"Dependent Table(s)", "order item.cust_id"}}));
  NodeAt(w, {"Tables", "customer"})->setExpanded(true);
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "customer", "Fields"})), QStringList({"id", "name", "credit limit"}));
  Select(w, NodeAt(w, {"Tables", "customer", "Fields", "name"}));
  EXPECT_TRUE(ListValue(w, "Default").contains(QStringLiteral("none"))) << ListValue(w, "Default").toStdString();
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
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}
