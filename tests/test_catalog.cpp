// The catalog records and readers against real catalogs: a SQLite file, schemas of our own in
// the PostgreSQL test database and a database of our own on the MariaDB test server (whose driver
// names databases as catalogs, and which holds another database of ours with objects of the same
// names). The same cases run on every driver where the drivers agree.
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <memory>

// Texts in failure messages as text.
namespace {

// ---- Records -------------------------------------------------------------------------------

TEST(CatalogRecords, SqlTypeCategories) {
  // Each row pairs the category that getSQLTypeCategory must return with the type codes that
  // belong to it. The codes are passed as qint16, and a failure names the code that was mapped
  // wrongly.
  const struct {
    int category;
    std::initializer_list<int> types;
  } cases[] = {
      {0, {1, 12, -1, -8, -9, -10}},
      {1, {2, 3, 4, 5, 6, 7, 8, -5, -6}},
      {2, {9, 10, 11, 91, 92, 93}},
      {3, {-7}},
      {4, {0, -2, -3, -4, -11, 13, 94}},
  };
  // Every code of every row is checked on its own, so one wrong mapping fails only that code and
  // the other codes are still checked.
  for (const auto& c : cases)
    for (int t : c.types)
      EXPECT_EQ(getSQLTypeCategory(qint16(t)), c.category) << "type " << t;
}

TEST(CatalogRecords, NewRecordsAndPrimaryKeyPosition) {
  // A new holder starts with its keys marked as not yet read, not selected, of kind table, and
  // with none of its five detail lists allocated.
  TDBTableHolder h;
  EXPECT_TRUE(h.KeysPending);
  EXPECT_FALSE(h.Selected);
  EXPECT_EQ(h.Kind, KindTable);
  EXPECT_TRUE(!h.FieldList && !h.IndexList && !h.PKFieldList && !h.FKFieldList && !h.TriggerList);

  // KeySeq and FieldIndex both start at -1, the value that means no lookup has been made yet.
  TPKField pk;
  EXPECT_EQ(pk.KeySeq, -1);
  EXPECT_EQ(pk.FieldIndex, -1);
  pk.PKFieldName = QStringLiteral("B");
  // With no field list to search, the lookup leaves FieldIndex at -1 rather than setting the
  // not-found value.
  pk.FindFieldIndex(nullptr);
  EXPECT_EQ(pk.FieldIndex, -1);
  QList<TDBFields*> fields;
  // The names hold a case variant ("b") and a duplicate ("B" twice), so the lookup is shown to be
  // case sensitive and to take the first exact match.
  for (const char* n : {"A", "b", "B", "B"}) {
    fields << new TDBFields;
    fields.last()->FieldName = QString::fromLatin1(n);
  }
  pk.FindFieldIndex(&fields);
  // "B" does not match "b" at index 1 and is found at index 2, so the second "B" at index 3 is
  // never reached.
  EXPECT_EQ(pk.FieldIndex, 2);
  pk.PKFieldName = QStringLiteral("C");
  pk.FindFieldIndex(&fields);
  // A name missing from a real list gives -2, which keeps "searched and absent" apart from the -1
  // of "not searched".
  EXPECT_EQ(pk.FieldIndex, -2);
  // The records were allocated here and the list does not own them, so they are freed by hand.
  qDeleteAll(fields);

  // A procedure frees its parameters; clearing a holder's details frees the lists and marks the
  // keys as not read.
  auto* proc = new TDBProcs;
  // These two parameters are freed by the procedure's own destructor, so deleting proc on the next
  // line must free them.
  proc->ParamList = new QList<TDBProcFields*>{new TDBProcFields, new TDBProcFields};
  delete proc;
  // KeysPending is cleared first, so the check after ClearHolderDetails shows that clearing sets
  // it back to true.
  h.KeysPending = false;
  h.FieldList = new QList<TDBFields*>{new TDBFields};
  h.TriggerList = new QList<TTrigger*>{new TTrigger};
  ClearHolderDetails(&h);
  EXPECT_TRUE(!h.FieldList && !h.TriggerList);
  EXPECT_TRUE(h.KeysPending);
}

// ---- A catalog to read ---------------------------------------------------------------------

// Records the progress texts that the readers send to their owner window.
class TProgressWindow : public QObject {
public:
  // Headline progress texts, in the order they arrive.
  QStringList texts;
  // Every message event is treated as handled, so message kinds other than progress stop here. All
  // other events go to the base class.
  bool event(QEvent* e) override {
    if (e->type() == TMessageEvent::eventType()) {
      auto* m = static_cast<TMessageEvent*>(e);
      // WParam 1 marks the headline texts (the "Retrieving info for: ..." lines the cases
      // compare). Messages with any other WParam are dropped.
      if (m->Message.Msg == WM_PROGRESS_TEXT && m->Message.WParam == 1)
        texts << m->Message.Text;
      return true;
    }
    return QObject::event(e);
  }
};

// Number of bulk tables, named bulk_001 to bulk_300 with three-digit zero padding. The pattern
// "bulk_1%" therefore matches exactly bulk_100 to bulk_199, one hundred names.
constexpr int BulkTables = 300;

// One data source with the test catalog: schema a holds the objects the cases read, schema b a
// table of the same name and the bulk tables (SQLite and MariaDB have neither schema: everything
// is bare). On MariaDB another database of the server (other) holds objects of the same names and
// some of its own, which no reader of this data source may see.
struct TCatalog {
  // The driver this catalog belongs to; its value also picks the catalog's slot in g_catalogs.
  TDriverKind kind = TDriverKind::SQLite;
  // True only for PostgreSQL, the one driver whose objects are placed in schemas a and b.
  bool pg = false;
  QString dsn, user, password;
  // On PostgreSQL both names carry a per-process tag, so runs that share the test database keep to
  // their own schemas.
  QString a, b; // schema names, empty on SQLite and MariaDB
  QString database, other; // MariaDB: the database of the data source, and the other one
  // The connection that built the catalog and that every case of its driver reads through. It is
  // freed when TCatalogCleanup deletes the catalog.
  std::unique_ptr<TDirectDB> db;

  // Qualifies a name with schema a, e.g. "kvc_1_2_a.customer", or leaves it bare where there is no
  // schema. This is the form in which the cases expect table names back from the readers.
  QString qa(const QString& name) const { return a.isEmpty() ? name : a + u'.' + name; }
  // Same as qa for schema b, which holds the second customer table and, on PostgreSQL, the bulk
  // tables.
  QString qb(const QString& name) const { return b.isEmpty() ? name : b + u'.' + name; }
  // Opens another connection with the same login. The caller owns it, and owner is the object that
  // receives its progress messages, as TProgressWindow does below.
  TDirectDB* connect(QObject* owner = nullptr) const {
    return new TDirectDB(owner, user, password, dsn, true);
  }
};

// One catalog per driver kind, indexed by the enum's integer value. Each is built on first use by
// Catalog and freed by TCatalogCleanup.
TCatalog* g_catalogs[3] = {nullptr, nullptr, nullptr};

// Runs one setup statement. A failure prints the SQL and the first driver error, and CloseCursor
// frees the statement before the next one runs.
void Run(TDirectDB* db, const QString& sql) {
  ASSERT_TRUE(db->ExecSQL(sql)) << sql.toStdString() << "\n" << db->GetErrorList().value(0).message.toStdString();
  db->CloseCursor();
}

void BuildCatalog(TCatalog* c) {
  // Prefixes for object names: "schema." on PostgreSQL and empty elsewhere, so the same CREATE
  // texts serve every driver.
  const QString A = c->a.isEmpty() ? QString() : c->a + u'.';
  const QString B = c->b.isEmpty() ? QString() : c->b + u'.';
  const QString integer = c->pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
  // Quotes a name by the driver's rules. It is used for the mixed-case tXa and tYz so their case
  // is kept, and for o'brien and col"q, whose quote characters must come back intact.
  auto q = [&](const char* name) { return c->db->SqlText().QuotedName(QString::fromUtf8(name)); };
  // The lines table is quoted by the connection because the name is a keyword on MariaDB; the same
  // call serves the other drivers, so the statements stay shared.
  const QString lines = c->db->QuoteName(QString(), QStringLiteral("lines")); // a keyword on MariaDB
  QStringList sql;
  // Both schemas must exist before any schema-qualified CREATE runs.
  if (c->pg)
    sql << QStringLiteral("CREATE SCHEMA ") + c->a << QStringLiteral("CREATE SCHEMA ") + c->b;
  // customer, orders and lines form a chain of keys: orders has a two-column primary key and
  // references customer, and lines references orders by both columns. t_a and tXa both match "t_a"
  // as a LIKE pattern, and tYz matches the pattern "t_z". child_a and child_x reference them, so
  // keys or indexes of a look-alike table would show up in the wrong reads.
  sql << QStringLiteral("CREATE TABLE %1customer (id integer NOT NULL PRIMARY KEY, name varchar(40) DEFAULT 'nobody', "
                        "born date)").arg(A)
      << QStringLiteral("CREATE TABLE %1orders (k varchar(10) NOT NULL, id integer NOT NULL, cust_id integer "
                        "REFERENCES %1customer(id), note varchar(200), PRIMARY KEY (k, id))").arg(A)
      << QStringLiteral("CREATE TABLE %1%2 (ok varchar(10), oid integer, qty numeric(10,2) NOT NULL, "
                        "FOREIGN KEY (ok, oid) REFERENCES %1orders (k, id))").arg(A, lines)
      << QStringLiteral("CREATE UNIQUE INDEX ux_customer_name ON %1customer(name)").arg(A)
      << QStringLiteral("CREATE INDEX ix_lines_qty ON %1%2(qty DESC, oid)").arg(A, lines)
      << QStringLiteral("CREATE VIEW %1v_orders AS SELECT k, id FROM %1orders").arg(A)
      << QStringLiteral("CREATE TABLE %1t_a (a1 integer PRIMARY KEY, a2 varchar(5))").arg(A)
      << QStringLiteral("CREATE TABLE %1%2 (x1 integer PRIMARY KEY, x2 varchar(5), x3 integer)").arg(A, q("tXa"))
      << QStringLiteral("CREATE INDEX ix_txa ON %1%2(x2)").arg(A, q("tXa"))
      << QStringLiteral("CREATE TABLE %1%2 (y integer)").arg(A, q("tYz"))
      << QStringLiteral("CREATE TABLE %1child_a (id integer, a1 integer REFERENCES %1t_a(a1))").arg(A)
      << QStringLiteral("CREATE TABLE %1child_x (id integer, x1 integer REFERENCES %1%2(x1))").arg(A, q("tXa"))
      << QStringLiteral("CREATE TABLE %1%2 (%3 integer, plain integer)").arg(A, q("o'brien"), q("col\"q"));
  // PostgreSQL only: a same-named customer in schema b to show that reads keep to schema a, a
  // function and a procedure for the procedure cases, and the bulk tables created by one
  // server-side loop.
  if (c->pg) {
    sql << QStringLiteral("CREATE TABLE %1customer (id integer)").arg(B)
        << QStringLiteral("CREATE FUNCTION %1add_nums(a integer, b numeric) RETURNS numeric AS $$ SELECT a + b $$ "
                          "LANGUAGE sql").arg(A)
        << QStringLiteral("CREATE PROCEDURE %1do_thing(IN x integer, INOUT y text) LANGUAGE plpgsql AS $$ BEGIN "
                          "y := y || x; END $$").arg(A)
        << QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE %I.%I (id int)', '%2', "
                          "'bulk_' || lpad(i::text, 3, '0')); END LOOP; END $$").arg(BulkTables).arg(c->b);
  } else if (c->kind == TDriverKind::MariaDB) {
    // The other database's name, quoted, used as a prefix. The objects created with it either
    // share names with this database's objects or have names only it holds, and no reader of
    // c->dsn may return them.
    const QString O = c->db->SqlText().QuotedName(c->other) + u'.';
    // MariaDB has no schemas, so the routines and the bulk tables go into the data source's own
    // database without a prefix.
    sql << QStringLiteral("CREATE FUNCTION add_nums(a integer, b numeric) RETURNS numeric RETURN a + b")
        << QStringLiteral("CREATE PROCEDURE do_thing(IN x integer, INOUT y text) SET y = CONCAT(y, x)");
    // arg(i, 3, 10, '0') pads to three digits: 7 becomes bulk_007, and 300 stays bulk_300.
    for (int i = 1; i <= BulkTables; ++i)
      sql << QStringLiteral("CREATE TABLE bulk_%1 (id integer)").arg(i, 3, 10, QChar(u'0'));
    // The other database: the same names, and names of its own.
    sql << QStringLiteral("CREATE TABLE %1customer (id integer, elsewhere integer)").arg(O)
        << QStringLiteral("CREATE TABLE %1t_a (a1 integer PRIMARY KEY, a9 integer)").arg(O)
        << QStringLiteral("CREATE TABLE %1child_a9 (id integer, a1 integer REFERENCES %1t_a(a1))").arg(O)
        << QStringLiteral("CREATE INDEX ix_elsewhere ON %1customer(elsewhere)").arg(O)
        << QStringLiteral("CREATE TABLE %1not_here (id integer)").arg(O)
        << QStringLiteral("CREATE TABLE %1bulk_001 (id integer)").arg(O)
        << QStringLiteral("CREATE TABLE %1bulk_999 (id integer)").arg(O)
        << QStringLiteral("CREATE VIEW %1v_not_here AS SELECT 1 AS one").arg(O)
        << QStringLiteral("CREATE PROCEDURE %1not_here_proc() SELECT 1").arg(O)
        << QStringLiteral("CREATE FUNCTION %1add_nums(a integer) RETURNS integer RETURN a").arg(O);
  } else {
    // The 300 creates run inside one explicit transaction, so SQLite commits them together.
    sql << QStringLiteral("BEGIN");
    for (int i = 1; i <= BulkTables; ++i)
      sql << QStringLiteral("CREATE TABLE bulk_%1 (id integer)").arg(i, 3, 10, QChar(u'0'));
    sql << QStringLiteral("COMMIT");
  }
  Q_UNUSED(integer);
  // Statements run in list order, so schemas come before tables and referenced tables come before
  // the tables that reference them.
  for (const QString& s : sql)
    Run(c->db.get(), s);
}

// The catalog of one driver, built on first use and kept for the whole program.
TCatalog* Catalog(TDriverKind kind) {
  // A reference into the array, so assigning c below stores the new catalog in its slot.
  TCatalog*& c = g_catalogs[int(kind)];
  // Each catalog is built once per driver and reused by every case of that driver for the rest of
  // the program.
  if (c)
    return c;
  c = new TCatalog;
  c->kind = kind;
  c->pg = kind == TDriverKind::PostgreSQL;
  if (kind == TDriverKind::MariaDB) {
    const TMariaInfo info = MariaInfo();
    // A new database for the data source. Its name is written to c->database, which the MariaDB
    // case compares with the current catalog.
    c->dsn = NewMariaDatabaseDsn(QStringLiteral("catalog"), &c->database);
    // A second new database whose data source is discarded. Only its name is kept, so BuildCatalog
    // can create the objects that must not be read.
    NewMariaDatabaseDsn(QStringLiteral("other"), &c->other);
    c->user = info.User;
    c->password = info.Password;
  } else if (c->pg) {
    const TPgInfo info = PgInfo();
    c->dsn = info.Dsn;
    c->user = info.User;
    c->password = info.Password;
    // The tag combines the process id with a random number below 100000; e.g. pid 4321 and a draw
    // of 123456789 give "kvc_4321_56789".
    const QString tag = QStringLiteral("kvc_%1_%2").arg(QCoreApplication::applicationPid()).arg(
        QRandomGenerator::global()->generate() % 100000);
    c->a = tag + QStringLiteral("_a");
    c->b = tag + QStringLiteral("_b");
  } else {
    // A new SQLite file for this catalog. The user and password set below are only passed along to
    // the connection.
    c->dsn = NewSqliteDsn(nullptr, QStringLiteral("catalog"));
    c->user = QStringLiteral("u");
    c->password = QStringLiteral("p");
  }
  // Connects before building, since BuildCatalog runs every statement through c->db.
  c->db.reset(c->connect());
  // With no DSN or a failed connection, the catalog is returned unbuilt and the fixture's
  // connection assertion reports it. It stays cached, so later cases of that driver fail the same
  // way.
  if (c->dsn.isEmpty() || !c->db->IsConnected())
    return c;
  BuildCatalog(c);
  return c;
}

class TCatalogCleanup : public ::testing::Environment {
public:
  // Runs once after all tests. Every slot is deleted and set to null, whatever driver it held.
  void TearDown() override {
    for (TCatalog*& c : g_catalogs) {
      // Only PostgreSQL leaves objects in a shared database, so only its two schemas are dropped.
      // CASCADE takes their tables, view, routines and bulk tables with them.
      if (c && c->pg && c->db && c->db->IsConnected()) {
        c->db->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c->a));
        c->db->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(c->b));
      }
      // Deleting the catalog destroys its connection through the unique_ptr.
      delete c;
      c = nullptr;
    }
  }
};
// Registered during static initialization so that Google Test runs the cleanup after all tests;
// Google Test takes ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new TCatalogCleanup);

class CatalogReaders : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    // Clears the recorded message boxes, so each case's checks on AskedTexts see only its own
    // boxes.
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam());
    // The first case of a driver builds its catalog; later cases get the cached one.
    c = Catalog(GetParam());
    ASSERT_TRUE(c->db->IsConnected()) << "cannot connect to " << c->dsn.toStdString();
    // A borrowed pointer: the catalog keeps ownership, so cases must not delete it.
    db = c->db.get();
  }
  bool pg() const { return GetParam() == TDriverKind::PostgreSQL; }
  bool maria() const { return GetParam() == TDriverKind::MariaDB; }
  // A holder for one table of schema a, filled with the exact names.
  std::unique_ptr<TDBTableHolder, void (*)(TDBTableHolder*)> holderOf(const QString& table) {
    auto* h = new TDBTableHolder;
    // Owner is schema a on PostgreSQL and empty on the other drivers, where tables are bare.
    h->Owner = c->a;
    h->TableName = table;
    return {h, [](TDBTableHolder* x) {
              ClearHolderDetails(x);
              delete x;
            }};
  }
  TCatalog* c = nullptr;
  TDirectDB* db = nullptr;
};

// One instance of each case per driver kind, named by DriverKindName so the driver shows in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Drivers, CatalogReaders, ::testing::ValuesIn(AllDriverKinds()),
                         [](const ::testing::TestParamInfo<TDriverKind>& i) { return DriverKindName(i.param); });

// Field names in list order. A null list gives an empty list, so a check on unread columns fails
// on its values instead of crashing.
QStringList Names(const QList<TDBFields*>* list) {
  QStringList out;
  if (list)
    for (const TDBFields* f : *list)
      out << f->FieldName;
  return out;
}

TEST_P(CatalogReaders, TablesAndViewsByKind) {
  QStringList tables, views, both;
  // The arguments are the owner, then the name pattern: here schema a and no pattern.
  ASSERT_TRUE(db->GetTableNames(KindTable, &tables, c->a, QString()));
  ASSERT_TRUE(db->GetTableNames(KindView, &views, c->a, QString()));
  // The owner is two blanks, because left(0) adds nothing. The case expects blanks to be read as
  // no owner, so the tables of every schema come back.
  ASSERT_TRUE(db->GetTableNames(KindTableAndView, &both, QStringLiteral("  ") + c->a.left(0), QString()));
  // The list covers quoted, mixed-case and keyword names; each must come back in the form qa
  // produces.
  for (const char* t : {"customer", "orders", "lines", "t_a", "tXa", "tYz", "o'brien", "child_a"}) {
    EXPECT_TRUE(tables.contains(c->qa(QString::fromUtf8(t)))) << t;
    EXPECT_TRUE(both.contains(c->qa(QString::fromUtf8(t)))) << t;
  }
  EXPECT_FALSE(tables.contains(c->qa(QStringLiteral("v_orders"))));
  // Exactly one view, so views are neither mixed with other kinds nor returned twice.
  EXPECT_EQ(views, QStringList{c->qa(QStringLiteral("v_orders"))});
  // No owner: every schema's tables, the view among them.
  EXPECT_TRUE(both.contains(c->qa(QStringLiteral("v_orders"))));
  // Schema b's customer shows up only because this read has no owner.
  if (pg()) {
    EXPECT_TRUE(both.contains(c->qb(QStringLiteral("customer"))));
  }
  // System tables are system tables only (MariaDB's driver answers with every table as well).
  QStringList system;
  // The system-table list must share no name with the catalog's tables and views.
  ASSERT_TRUE(db->GetTableNames(KindSystemTable, &system, c->a, QString()));
  for (const QString& t : both)
    EXPECT_FALSE(system.contains(t)) << t.toStdString();
  // The list is emptied first; a missing list is refused with a box.
  ASSERT_TRUE(db->GetTableNames(KindView, &tables, c->a, QString()));
  EXPECT_EQ(tables, views);
  // A null list fails the call and raises the box text checked next.
  EXPECT_FALSE(db->GetTableNames(KindTable, nullptr, c->a, QString()));
  EXPECT_TRUE(Prompts().AskedTexts().contains(QStringLiteral("Memory for TableList is not allocated")));

  // The user's name pattern stays a pattern.
  QStringList matched;
  // The underscore is a wildcard, so "t_a" matches t_a and tXa but not tYz.
  ASSERT_TRUE(db->GetTableNames(KindTable, &matched, c->a, QStringLiteral("t_a")));
  // Sorted by code unit, "tXa" comes before "t_a" because 'X' (0x58) is below '_' (0x5F).
  matched.sort();
  EXPECT_EQ(matched, (QStringList{c->qa(QStringLiteral("tXa")), c->qa(QStringLiteral("t_a"))}));

  QList<TDBTableHolder*> holders;
  // "%orders" matches the table orders and the view v_orders, so exactly two holders come back.
  ASSERT_TRUE(db->GetTableHolderList(KindTableAndView, &holders, c->a, QStringLiteral("%orders")));
  ASSERT_EQ(holders.size(), 2);
  // Each holder carries the kind of the object found and schema a as owner. It is selected, its
  // keys are pending and it has no detail lists. The caller owns the holders and deletes them
  // here.
  for (TDBTableHolder* h : holders) {
    EXPECT_EQ(h->Kind, h->TableName == QStringLiteral("v_orders") ? KindView : KindTable) << h->TableName.toStdString();
    EXPECT_EQ(h->Owner, c->a);
    EXPECT_TRUE(h->Selected && h->KeysPending && !h->FieldList && !h->IndexList);
    delete h;
  }

  TDBTableCollection all, percent;
  // An empty pattern and "%" must yield the same objects.
  ASSERT_TRUE(db->FillTableCollection(KindTableAndView, &all, c->a, QString()));
  ASSERT_TRUE(db->FillTableCollection(KindTableAndView, &percent, c->a, QStringLiteral("%")));
  EXPECT_EQ(all.getCount(), percent.getCount());
  // Entries are found by the qualified name; findTableByOwnerAndName takes the owner and the bare
  // name separately.
  ASSERT_TRUE(all.findTable(c->qa(QStringLiteral("v_orders"))));
  EXPECT_EQ(all.findTable(c->qa(QStringLiteral("v_orders")))->getHolder()->Kind, KindView);
  EXPECT_EQ(all.findTableByOwnerAndName(c->a, QStringLiteral("orders"))->getHolder()->Kind, KindTable);
  EXPECT_EQ(all.findHolder(c->qa(QStringLiteral("o'brien")))->TableName, QStringLiteral("o'brien"));
  // Lookups are case sensitive: "ORDERS" finds nothing although orders exists.
  EXPECT_EQ(all.findTable(c->qa(QStringLiteral("ORDERS"))), nullptr);
}

// A data source means one database: where the driver names databases as catalogs, every reader
// keeps to the connection's own, though another database of the server has objects of the same
// names.
TEST_P(CatalogReaders, EveryReaderKeepsToTheDatabaseOfTheDataSource) {
  // Only MariaDB names databases as catalogs. The other drivers report an empty current catalog,
  // so nothing more is checked for them.
  if (!maria()) {
    EXPECT_EQ(db->GetCurrentCatalog(), QString()); // owners, or no catalogs: nothing to keep to
    return;
  }
  EXPECT_EQ(db->GetCurrentCatalog(), c->database);
  QStringList all;
  ASSERT_TRUE(db->GetTableNames(KindTableAndView, &all, QString(), QString()));
  // 10 own objects (customer, orders, lines, t_a, tXa, tYz, child_a, child_x, o'brien, v_orders)
  // plus the 300 bulk tables. On failure the message lists up to 20 of the names that contain an
  // underscore.
  EXPECT_EQ(all.size(), 10 + BulkTables) << all.filter(QStringLiteral("_")).mid(0, 20).join(u' ').toStdString();
  // Names present in both databases must appear once, not once per database.
  for (const char* name : {"customer", "t_a", "bulk_001", "v_orders"})
    EXPECT_EQ(all.count(QString::fromUtf8(name)), 1) << name;
  // Objects held only by the other database, and names this database never had, must be absent.
  for (const char* name : {"not_here", "v_not_here", "bulk_999", "user", "db"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(name))) << name;
  TDBTableCollection collection;
  ASSERT_TRUE(db->FillTableCollection(KindTableAndView, &collection, QString(), QString()));
  EXPECT_EQ(collection.getCount(), 10 + BulkTables);

  TDBTableHolder h;
  // not_here exists only in the other database, so the lookup by exact name must fail.
  EXPECT_FALSE(db->FillTableHolder(KindTableAndView, &h, QStringLiteral("not_here"), QString()));
  TDBTable customer(db);
  // No owner, and true to read the details at once. The other database's customer would add the
  // column elsewhere.
  customer.fillByName(nullptr, QStringLiteral("customer"), true);
  EXPECT_EQ(Names(customer.getHolder()->FieldList),
            (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("born")}));
  EXPECT_EQ(customer.getHolder()->PKText, QStringLiteral("id"));
  ASSERT_TRUE(customer.getHolder()->IndexList);
  QStringList indexes;
  for (const TDBIndex* ix : *customer.getHolder()->IndexList)
    indexes << ix->IndexName;
  EXPECT_TRUE(indexes.contains(QStringLiteral("ux_customer_name"))) << indexes.join(u' ').toStdString();
  // ix_elsewhere is an index of the other database's customer table.
  EXPECT_FALSE(indexes.contains(QStringLiteral("ix_elsewhere"))) << indexes.join(u' ').toStdString();
  // Only orders in this database references customer, so nothing from the other database appears.
  EXPECT_EQ(customer.getHolder()->RefByText, QStringLiteral("orders.cust_id"));

  auto ta = holderOf(QStringLiteral("t_a"));
  db->FillKeyInformation(ta.get(), true, true);
  // child_a9 in the other database references that database's t_a; only child_a belongs to this
  // one.
  EXPECT_EQ(ta->RefByText, QStringLiteral("child_a.a1"));
  db->FillColumnInformation(ta.get());
  EXPECT_EQ(Names(ta->FieldList), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));

  TDBProcCollection procs;
  ASSERT_TRUE(db->getListOfProcs(&procs, QString()));
  QStringList procNames;
  for (TDBProcs* p : procs.items)
    procNames << p->ProcName;
  procNames.sort();
  // The other database's not_here_proc and its own add_nums must not be listed.
  EXPECT_EQ(procNames, (QStringList{QStringLiteral("add_nums"), QStringLiteral("do_thing")}));
  TDBProcs* add = procs.findProc(QString(), QStringLiteral("add_nums"));
  ASSERT_TRUE(add);
  db->FillProcedureDetail(add);
  QStringList params;
  for (const TDBProcFields* p : *add->ParamList)
    if (p->ParamType == SQL_PARAM_INPUT)
      params << p->ParamName;
  // The other database's add_nums takes only a, so input parameters a and b show that the detail
  // came from this database.
  EXPECT_EQ(params, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_P(CatalogReaders, OwnersAreListedOnce) {
  // Pre-filled with entries the reader must not add a second time: "<All Users>" always, and
  // schema a on PostgreSQL.
  QStringList owners{QStringLiteral("<All Users>")};
  if (pg())
    owners << c->a;
  ASSERT_TRUE(db->GetOwnerList(&owners));
  EXPECT_EQ(owners.count(QStringLiteral("<All Users>")), 1);
  // No blank owner name may be added.
  for (const QString& o : owners)
    EXPECT_FALSE(o.trimmed().isEmpty());
  // On PostgreSQL, each test schema and public appear exactly once, including the pre-filled
  // schema a.
  if (pg()) {
    EXPECT_EQ(owners.count(c->a), 1);
    EXPECT_EQ(owners.count(c->b), 1);
    EXPECT_EQ(owners.count(QStringLiteral("public")), 1);
  } else {
    // The same is expected on MariaDB: the list keeps only its one pre-filled entry.
    EXPECT_EQ(owners, QStringList{QStringLiteral("<All Users>")}); // SQLite has no owners
  }
}

TEST_P(CatalogReaders, OneTableIsLookedUpByItsExactName) {
  TDBTableHolder h;
  // Here the table name comes before the owner. An empty name finds nothing.
  EXPECT_FALSE(db->FillTableHolder(KindTableAndView, &h, QString(), c->a));
  // "t_z" as a pattern would match tYz.
  EXPECT_FALSE(db->FillTableHolder(KindTableAndView, &h, QStringLiteral("t_z"), c->a));
  // A failed lookup leaves the holder's name empty.
  EXPECT_TRUE(h.TableName.isEmpty());
  ASSERT_TRUE(db->FillTableHolder(KindTableAndView, &h, QStringLiteral("v_orders"), c->a));
  EXPECT_EQ(h.TableName, QStringLiteral("v_orders"));
  EXPECT_EQ(h.Owner, c->a);
  // The kind stays the one that was asked for, not the view kind of the object found.
  EXPECT_EQ(h.Kind, KindTableAndView);

  // A table filled by name looks itself up once and reads its details on request.
  TDBTable t(db);
  // true reads the details at once: columns, primary key and indexes, which the lines below check.
  t.fillByName(nullptr, c->qa(QStringLiteral("t_a")), true);
  TDBTableHolder* th = t.getHolder();
  EXPECT_EQ(th->TableName, QStringLiteral("t_a"));
  EXPECT_EQ(th->Kind, KindTableAndView);
  EXPECT_EQ(Names(th->FieldList), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
  EXPECT_EQ(th->PKText, QStringLiteral("a1"));
  // The keys are now read, so later fetches keep them until the details are cleared.
  EXPECT_FALSE(th->KeysPending);
  ASSERT_TRUE(th->IndexList);
  // Without refresh the details stay as they are; a refresh reads columns and indexes again and
  // keeps the keys.
  delete th->FieldList->takeLast();
  th->PKText = QStringLiteral("kept");
  // Without refresh, the one-column list is left as it is.
  t.fetchDetails(nullptr, false);
  EXPECT_EQ(th->FieldList->size(), 1);
  // With refresh, the columns come back as two, while PKText stays "kept" because the keys are not
  // read again.
  t.fetchDetails(nullptr, true);
  EXPECT_EQ(Names(th->FieldList), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
  EXPECT_EQ(th->PKText, QStringLiteral("kept"));
  // After clearing the details everything is read again, the keys included.
  t.clearDetails();
  EXPECT_TRUE(th->KeysPending && !th->FieldList && !th->PKFieldList);
  t.fetchDetails(nullptr, false);
  EXPECT_EQ(th->PKText, QStringLiteral("a1"));
  EXPECT_EQ(th->FieldList->size(), 2);
  // Renamed by hand, to show whether fillByName looks the table up again.
  th->TableName = QStringLiteral("renamed");
  t.fillByName(nullptr, c->qa(QStringLiteral("t_a")), false);
  EXPECT_EQ(th->TableName, QStringLiteral("renamed")); // found once: not looked up again
}

TEST_P(CatalogReaders, ColumnsOfOneTableOnly) {
  auto ta = holderOf(QStringLiteral("t_a"));
  db->FillColumnInformation(ta.get());
  EXPECT_EQ(Names(ta->FieldList), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
  db->FillColumnInformation(ta.get()); // read again: replaced, not appended
  EXPECT_EQ(ta->FieldList->size(), 2);

  QList<TDBFields*> list;
  // getColumnInfo takes the qualified name and fills a list the caller owns, which is freed two
  // lines below.
  ASSERT_TRUE(db->getColumnInfo(c->qa(QStringLiteral("t_a")), &list));
  EXPECT_EQ(Names(&list), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
  qDeleteAll(list);
  // A null list is refused.
  EXPECT_FALSE(db->getColumnInfo(c->qa(QStringLiteral("t_a")), nullptr));

  // Pre-filled with "old" to show that the list is emptied first. The names come in column order,
  // with the embedded double quote kept.
  QStringList names{QStringLiteral("old")};
  ASSERT_TRUE(db->getColumnNames(c->qa(QStringLiteral("o'brien")), &names));
  EXPECT_EQ(names, (QStringList{QStringLiteral("col\"q"), QStringLiteral("plain")}));

  auto cust = holderOf(QStringLiteral("customer"));
  db->FillColumnInformation(cust.get());
  ASSERT_EQ(Names(cust->FieldList), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("born")}));
  // Columns are in declaration order: id, name, born.
  const TDBFields* id = cust->FieldList->at(0);
  const TDBFields* name = cust->FieldList->at(1);
  EXPECT_FALSE(id->Nullable);
  EXPECT_TRUE(name->Nullable);
  EXPECT_EQ(name->SQLType, maria() ? SQL_WVARCHAR : SQL_VARCHAR); // MariaDB's driver: utf8mb4 text is wide
  // Size and precision both carry the declared length of 40.
  EXPECT_EQ(name->Size, 40);
  EXPECT_EQ(name->cbPrecision, 40);
  // The SQLite driver gives defaults without their quotes, "NULL" for none, and numeric(10,2)
  // with its precision and scale swapped; its texts are kept as they come.
  EXPECT_TRUE(name->DefaultValue.contains(QStringLiteral("nobody"))) << name->DefaultValue.toStdString();
  if (pg()) {
    // PostgreSQL keeps the literal's quotes, and text may follow them, so only the start is
    // compared.
    EXPECT_TRUE(name->DefaultValue.startsWith(QStringLiteral("'nobody'"))) << name->DefaultValue.toStdString();
    EXPECT_TRUE(id->DefaultValue.isEmpty()) << id->DefaultValue.toStdString();
    auto lines = holderOf(QStringLiteral("lines"));
    db->FillColumnInformation(lines.get());
    ASSERT_EQ(lines->FieldList->size(), 3);
    const TDBFields* qty = lines->FieldList->at(2);
    // numeric(10,2) must give precision 10 and scale 2; this is checked on PostgreSQL only.
    EXPECT_EQ(qty->cbPrecision, 10);
    EXPECT_EQ(qty->ibScale, 2);
  }

  TDBTypeInfo row;
  // getSingleColumnInfo fills row for one named column and fails for a column that is missing.
  ASSERT_TRUE(db->getSingleColumnInfo(c->qa(QStringLiteral("customer")), QStringLiteral("name"), row));
  EXPECT_EQ(row.typeName.toLower(), QStringLiteral("varchar"));
  EXPECT_FALSE(db->getSingleColumnInfo(c->qa(QStringLiteral("customer")), QStringLiteral("nosuch"), row));

  // Looking a column or an index up in a filled holder.
  int pos = -1;
  // Returns the field and writes its zero-based position: born is the third column, so pos is 2.
  EXPECT_EQ(db->GetFieldFromList(cust.get(), QStringLiteral("born"), &pos), cust->FieldList->at(2));
  EXPECT_EQ(pos, 2);
  // The lookup is case sensitive: "Born" finds nothing and raises the one box checked next.
  EXPECT_EQ(db->GetFieldFromList(cust.get(), QStringLiteral("Born")), nullptr);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Field not found")});
  // A missing index returns null without a box, so the count stays at one.
  EXPECT_EQ(db->GetIndexFromList(cust.get(), QStringLiteral("nosuch")), nullptr);
  EXPECT_EQ(Prompts().AskedTexts().size(), 1);
}

TEST_P(CatalogReaders, KeysOfOneTableOnly) {
  auto ta = holderOf(QStringLiteral("t_a"));
  // t_a read as a pattern would also match tXa; only t_a's own key and its one referencing table
  // may come back.
  db->FillKeyInformation(ta.get(), true, true);
  EXPECT_EQ(ta->PKText, QStringLiteral("a1"));
  EXPECT_EQ(ta->RefByText, QStringLiteral("child_a.a1"));
  // t_a references nothing, so it has neither foreign-key text nor a foreign-key list.
  EXPECT_TRUE(ta->FKText.isEmpty());
  EXPECT_EQ(ta->FKFieldList, nullptr);
  db->FillIndexInformation(ta.get());
  ASSERT_TRUE(ta->IndexList);
  // ix_txa belongs to tXa and must not come in through the wildcard.
  for (const TDBIndex* ix : *ta->IndexList)
    EXPECT_NE(ix->IndexName, QStringLiteral("ix_txa"));

  auto child = holderOf(QStringLiteral("child_x"));
  // In these cases the second flag asks for foreign keys and the third for referencing tables;
  // here only foreign keys are requested.
  db->FillKeyInformation(child.get(), true, false);
  // Foreign-key text has the form "column (table.column)", with the mixed-case tXa kept as
  // written.
  EXPECT_EQ(child->FKText, QStringLiteral("x1 (tXa.x1)"));
  // child_x has no primary key, so it has neither key text nor a key list.
  EXPECT_TRUE(child->PKText.isEmpty());
  EXPECT_EQ(child->PKFieldList, nullptr);
  EXPECT_TRUE(child->RefByText.isEmpty());
}

TEST_P(CatalogReaders, CompositeAndForeignKeys) {
  auto orders = holderOf(QStringLiteral("orders"));
  // Both flags are set: primary key, foreign keys and referencing tables.
  db->FillKeyInformation(orders.get(), true, true);
  EXPECT_FALSE(orders->KeysPending);
  // Key columns are joined with ", " in key order.
  EXPECT_EQ(orders->PKText, QStringLiteral("k, id"));
  ASSERT_TRUE(orders->PKFieldList);
  ASSERT_EQ(orders->PKFieldList->size(), 2);
  EXPECT_EQ(orders->PKFieldList->at(0)->PKFieldName, QStringLiteral("k"));
  // KeySeq is one-based and follows the PRIMARY KEY (k, id) order.
  EXPECT_EQ(orders->PKFieldList->at(0)->KeySeq, 1);
  EXPECT_EQ(orders->PKFieldList->at(1)->PKFieldName, QStringLiteral("id"));
  EXPECT_EQ(orders->PKFieldList->at(1)->KeySeq, 2);
  EXPECT_EQ(orders->FKText, QStringLiteral("cust_id (customer.id)"));
  ASSERT_TRUE(orders->FKFieldList);
  ASSERT_EQ(orders->FKFieldList->size(), 1);
  // The referenced table's owner is schema a, which is empty where there are no schemas.
  EXPECT_EQ(orders->FKFieldList->at(0)->PKTableOwner, c->a);
  // Referencing columns appear as "table.column", one entry per column of the lines table's
  // two-column foreign key.
  EXPECT_EQ(orders->RefByText, QStringLiteral("lines.ok, lines.oid"));

  // Keys are read once; after clearing the details they are read again.
  orders->PKText = QStringLiteral("kept");
  db->FillKeyInformation(orders.get(), true, true);
  EXPECT_EQ(orders->PKText, QStringLiteral("kept"));
  ClearHolderDetails(orders.get());
  // After clearing, the keys are read again. With both flags false the primary key comes back, but
  // no foreign-key list.
  db->FillKeyInformation(orders.get(), false, false);
  EXPECT_EQ(orders->PKText, QStringLiteral("k, id"));
  EXPECT_EQ(orders->PKFieldList->size(), 2);
  EXPECT_EQ(orders->FKFieldList, nullptr);

  QList<TFKField*> fks;
  // Pairs come in key order: ok matches k, and oid matches id.
  ASSERT_TRUE(db->GetForeignKeyList(c->qa(QStringLiteral("lines")), &fks));
  ASSERT_EQ(fks.size(), 2);
  EXPECT_EQ(fks[0]->FKColumnName, QStringLiteral("ok"));
  EXPECT_EQ(fks[0]->PKColumnName, QStringLiteral("k"));
  EXPECT_EQ(fks[1]->FKColumnName, QStringLiteral("oid"));
  EXPECT_EQ(fks[1]->PKColumnName, QStringLiteral("id"));
  for (const TFKField* fk : fks)
    EXPECT_EQ(fk->PKTableName, QStringLiteral("orders"));
  qDeleteAll(fks);
  // A null list is refused with the box checked next.
  EXPECT_FALSE(db->GetForeignKeyList(c->qa(QStringLiteral("lines")), nullptr));
  EXPECT_TRUE(Prompts().AskedTexts().contains(QStringLiteral("Memory for fList is not allocated")));

  auto cust = holderOf(QStringLiteral("customer"));
  db->FillKeyInformation(cust.get(), true, true);
  EXPECT_EQ(cust->RefByText, QStringLiteral("orders.cust_id"));
  EXPECT_EQ(cust->PKText, QStringLiteral("id"));
}

TEST_P(CatalogReaders, Indexes) {
  auto lines = holderOf(QStringLiteral("lines"));
  // FillIndexInformation fills IndexList, and GetIndexFromList then finds an index by its exact
  // name.
  db->FillIndexInformation(lines.get());
  ASSERT_TRUE(lines->IndexList);
  const TDBIndex* qty = db->GetIndexFromList(lines.get(), QStringLiteral("ix_lines_qty"));
  ASSERT_TRUE(qty);
  // Columns are listed in index order, joined with ", ".
  EXPECT_EQ(qty->Columns, QStringLiteral("qty, oid"));
  EXPECT_FALSE(qty->Unique);
  if (pg()) {
    EXPECT_FALSE(qty->Ascending); // the SQLite driver reports every column as ascending
  }
  for (const TDBIndex* ix : *lines->IndexList)
    EXPECT_FALSE(ix->IndexName.isEmpty());

  auto cust = holderOf(QStringLiteral("customer"));
  db->FillIndexInformation(cust.get());
  const TDBIndex* ux = db->GetIndexFromList(cust.get(), QStringLiteral("ux_customer_name"));
  ASSERT_TRUE(ux);
  EXPECT_TRUE(ux->Unique);
  EXPECT_TRUE(ux->Ascending);
  EXPECT_EQ(ux->Columns, QStringLiteral("name"));

  // A null holder raises one box, "Table not found", and nothing else.
  db->FillIndexInformation(nullptr);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Table not found")});
}

TEST_P(CatalogReaders, ProceduresAndTheirParameters) {
  TDBProcCollection procs;
  // The owner is schema a, which is empty on SQLite and MariaDB.
  ASSERT_TRUE(db->getListOfProcs(&procs, c->a));
  if (!pg()) {
    EXPECT_EQ(procs.getCount(), maria() ? 2 : 0); // the MariaDB ones are read in EveryReaderKeepsTo...
    return;
  }
  ASSERT_EQ(procs.getCount(), 2);
  TDBProcs* add = procs.findProc(c->a, QStringLiteral("add_nums"));
  TDBProcs* thing = procs.findProc(c->a, QStringLiteral("do_thing"));
  ASSERT_TRUE(add && thing);
  // A listed procedure is selected and has no parameter list until FillProcedureDetail reads one.
  EXPECT_TRUE(add->Selected);
  EXPECT_EQ(add->ParamList, nullptr);

  // Three blanks as owner: the procedures of every owner are appended to the same collection.
  ASSERT_TRUE(db->getListOfProcs(&procs, QStringLiteral("   ")));
  EXPECT_GE(procs.getCount(), 4); // every owner, and nothing cleared first

  db->FillProcedureDetail(thing);
  ASSERT_TRUE(thing->ParamList);
  QStringList params;
  for (const TDBProcFields* p : *thing->ParamList)
    params << p->ParamName + u':' + QString::number(p->ParamType) + u':' + p->TypeName;
  EXPECT_EQ(params, (QStringList{QStringLiteral("x:1:int4"), QStringLiteral("y:2:text")}));
  db->FillProcedureDetail(thing); // refilled, not appended
  EXPECT_EQ(thing->ParamList->size(), 2);

  db->FillProcedureDetail(add);
  ASSERT_TRUE(add->ParamList);
  QStringList addParams;
  for (const TDBProcFields* p : *add->ParamList)
    if (p->ParamType == SQL_PARAM_INPUT)
      addParams << p->ParamName;
  EXPECT_EQ(addParams, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

  // Procedures are looked up by "owner.name", and the owner is compared case sensitively, so the
  // upper-cased schema finds nothing and raises one box.
  EXPECT_EQ(db->GetProcFromList(&procs, c->a + QStringLiteral(".add_nums")), add);
  EXPECT_EQ(db->GetProcFromList(&procs, c->a.toUpper() + QStringLiteral(".add_nums")), nullptr);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Procedure not found")});
}

TEST_P(CatalogReaders, DdlQueriesRunTheirRowsTogether) {
  // On PostgreSQL, a VALUES list with ORDER BY fixes the row order; elsewhere, three selects are
  // joined by UNION ALL.
  const QString three = pg() ? QStringLiteral("SELECT x FROM (VALUES (1, 'CREATE '), (2, 'VIEW '), (3, 'v')) AS t(n, x) "
                                              "ORDER BY n")
                             : QStringLiteral("SELECT 'CREATE ' UNION ALL SELECT 'VIEW ' UNION ALL SELECT 'v'");
  // fetchViewDDL joins the first column of every row with nothing between: "CREATE " + "VIEW " +
  // "v".
  EXPECT_EQ(db->fetchViewDDL(three), QStringLiteral("CREATE VIEW v"));
  // With two columns, only the first is used.
  EXPECT_EQ(db->fetchViewDDL(QStringLiteral("SELECT 'first', 'second'")), QStringLiteral("first"));
  // A failing query yields empty text.
  EXPECT_EQ(db->fetchViewDDL(QStringLiteral("SELECT * FROM no_such_table_here")), QString());
  // Nothing was left open on the main statement.
  EXPECT_EQ(db->fetchViewDDL(QStringLiteral("SELECT 'again'")), QStringLiteral("again"));
  if (GetParam() == TDriverKind::SQLite) {
    // SQLite keeps a view's text in sqlite_master, and the reader returns it from there.
    const QString ddl = db->fetchViewDDL(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'v_orders'"));
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE VIEW v_orders"))) << ddl.toStdString();
  }
}

TEST_P(CatalogReaders, EveryTableIsReportedToTheOwnerWindow) {
  // The window is on the stack and must outlive watched, which is declared later and so destroyed
  // first.
  TProgressWindow window;
  // A second connection owned by the window, so its progress messages reach window.texts; the
  // catalog's own connection has no owner.
  std::unique_ptr<TDirectDB> watched(c->connect(&window));
  ASSERT_TRUE(watched->IsConnected());
  TDBTableCollection bulk;
  // One headline per table read: 300 for the bulk tables.
  ASSERT_TRUE(watched->FillTableCollection(KindTable, &bulk, c->b, QStringLiteral("bulk%")));
  EXPECT_EQ(bulk.getCount(), BulkTables);
  ASSERT_EQ(window.texts.size(), BulkTables);
  // The first and last headlines follow the zero-padded name order, from bulk_001 to bulk_300.
  EXPECT_EQ(window.texts.first(), QStringLiteral("Retrieving info for: ") + c->qb(QStringLiteral("bulk_001")));
  EXPECT_EQ(window.texts.last(), QStringLiteral("Retrieving info for: ") + c->qb(QStringLiteral("bulk_300")));

  window.texts.clear();
  QStringList names;
  // Only names are read, but there is still one headline per name: bulk_100 to bulk_199.
  ASSERT_TRUE(watched->GetTableNames(KindTable, &names, c->b, QStringLiteral("bulk_1%")));
  EXPECT_EQ(names.size(), 100);
  EXPECT_EQ(window.texts.size(), 100);

  if (pg()) {
    window.texts.clear();
    TDBProcCollection procs;
    // Reading procedures reports each one by its bare name.
    ASSERT_TRUE(watched->getListOfProcs(&procs, c->a));
    EXPECT_TRUE(window.texts.contains(QStringLiteral("Retrieving info for: add_nums")));
  }
}

} // namespace
