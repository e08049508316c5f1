// The plug-ins shipped in data/: each is valid, and each of its queries runs on a real database.
#include "core/Ctparser.h"
#include "core/Dbplugin.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <memory>

namespace {

// Turns a QString into std::string so gtest can stream it into failure messages.
std::string S(const QString& s) { return s.toStdString(); }

// Outcome of one statement: rows holds every fetched row as texts and stays empty when ok is false
// or the statement gives no columns; error is filled only on failure.
struct TResult {
  bool ok = false;
  int columns = 0;
  QList<QStringList> rows;
  QString error;
};

// Runs sql and fetches all of its rows; on failure, error gets each error record's message on its
// own line, then "in: " and the statement. The cursor is closed on both paths, so the next Query
// on the same db starts with no open result.
TResult Query(TDirectDB& db, const QString& sql) {
  TResult r;
  r.ok = db.ExecSQL(sql);
  if (!r.ok) {
    for (const TDBErrorRecord& e : db.GetErrorList())
      r.error += e.message + u'\n';
    r.error += QStringLiteral("in: ") + sql;
    db.CloseCursor();
    return r;
  }
  r.columns = db.NumResultCols();
  // A statement with no result columns skips fetching, so rows stays empty while ok is true.
  while (r.columns > 0 && db.Fetch()) {
    QStringList row;
    // Columns are read by number from 1 to columns inclusive, so a result of 3 columns gives rows
    // of 3 texts.
    for (int c = 1; c <= r.columns; ++c)
      row << db.GetData(c, 32700, QString());
    r.rows << row;
  }
  db.CloseCursor();
  return r;
}

// Runs the statements one after another; fails the test on the first that fails.
void Exec(TDirectDB& db, const QStringList& statements) {
  // ASSERT_TRUE here returns from Exec only, not from the calling test, so the statements after a
  // failing one are skipped but the caller goes on unless it checks HasFatalFailure itself, as the
  // MariaDB test does.
  for (const QString& s : statements) {
    const TResult r = Query(db, s);
    ASSERT_TRUE(r.ok) << S(r.error);
  }
}

// Loads a plug-in file from the program directory. A failed validate is recorded as a nonfatal
// failure carrying getErrors(), and the plug-in is still returned so the test goes on to report
// more.
std::unique_ptr<TDBPlugin> Shipped(const QString& name) {
  auto p = std::make_unique<TDBPlugin>(ProgramDir() + name);
  EXPECT_TRUE(p->validate()) << S(p->getErrors());
  return p;
}

// Every level-1 query runs; for every node with a level below, the child query runs for each row
// of the parent. Returns the rows per node name ("parent/child" for the level below, by parent row
// caption).
QMap<QString, QList<QStringList>> RunExtensions(TDBPlugin& p, TDirectDB& db, const QString& schema) {
  QMap<QString, QList<QStringList>> out;
  // Cleared first because the PostgreSQL test calls this twice on one plug-in, once per schema
  // filter, and each call reads back the nodes built for its own filter.
  p.clearExtendedNodes();
  p.processExtensions(&db, schema, QString());
  // An empty node list fails the test: every shipped plug-in is expected to have level-1 queries.
  EXPECT_FALSE(p.getExtendedNodes().isEmpty());
  for (TExtendedNode* node : p.getExtendedNodes()) {
    const TResult r = Query(db, node->getSQL());
    EXPECT_TRUE(r.ok) << S(node->getName()) << ": " << S(r.error);
    EXPECT_GE(r.columns, 1) << S(node->getName());
    // Nodes shown as text must give exactly one column; the others need at least one.
    if (node->getDisplayType() == TExtendedNode::dtText) {
      EXPECT_EQ(r.columns, 1) << S(node->getName());
    }
    // Keyed by node name, so two nodes with the same name keep only the later one's rows.
    out[node->getName()] = r.rows;
    if (!node->getHasChildren())
      continue;
    // Child nodes are built only after the parent's own query ran; exactly one child query is
    // expected, and when none exists the parent's rows are skipped rather than indexing an empty
    // list.
    p.processChildExtensions(&db, node);
    EXPECT_EQ(node->getChildren().size(), 1) << S(node->getName());
    if (node->getChildren().isEmpty())
      continue;
    TExtendedNode* child = node->getChildren()[0];
    for (const QStringList& row : r.rows) {
      // Each row marker in the child SQL takes the parent row's text at that index, and a marker
      // past the row's end takes an empty text; the lexing options come from the connection's SQL
      // dialect.
      const QString sql = SubstituteRowMarkers(
          child->getSQL(), [&](int i) { return i < row.size() ? row[i] : QString(); },
          SqlLexOptionsFor(db.SqlText().Dialect()));
      const TResult c = Query(db, sql);
      EXPECT_TRUE(c.ok) << S(child->getName()) << " for " << S(row.join(u'|')) << ": " << S(c.error);
      // Keyed "parent/first column of the parent row"; e.g. the SQLite index row whose first text
      // is "ix it's?" gives "Indexes/ix it's?".
      out[node->getName() + u'/' + row.value(0)] = c.rows;
    }
  }
  return out;
}

// One text per row; value() gives an empty text where a row is shorter than column, so the list
// always has as many entries as rows.
QStringList Column(const QList<QStringList>& rows, int column) {
  QStringList out;
  for (const QStringList& r : rows)
    out << r.value(column);
  return out;
}

// Concatenates the first column of every row with no separator, so DDL returned as several rows of
// pieces reads as one text; an empty result gives an empty text.
QString Joined(const TResult& r) {
  QString s;
  for (const QStringList& row : r.rows)
    s += row.value(0);
  return s;
}

TEST(PluginShipped, EveryShippedPluginIsValid) {
  // Cleared so the check at the end sees only prompts raised by loading and looking up the
  // plug-ins.
  Prompts().Clear();
  struct TCase {
    QString file, alias, dbName;
    bool procs;
    // templates is a lower bound on getCodeTemplates().size(); procs is the exact expected
    // storedProcDDLSupported().
    int templates; // at least
  };
  // SQLite is the one case without stored procedure DDL; all three must support views and triggers
  // and set both relationship parameters to "yes".
  for (const TCase& c : QList<TCase>{{QStringLiteral("kvxPostgreSQL.xml"), QStringLiteral("PostgreSQL"),
                                      QStringLiteral("PostgreSQL"), true, 3},
                                     {QStringLiteral("kvxSQLite.xml"), QStringLiteral("SQLite"), QStringLiteral("SQLite"),
                                      false, 3},
                                     // MariaDB understands DESCRIBE, SHOW TABLES and USE itself.
                                     {QStringLiteral("kvxMariaDB.xml"), QStringLiteral("MariaDB"),
                                      QStringLiteral("MariaDB"), true, 0}}) {
    // Tags every failure inside the loop with the plug-in file.
    SCOPED_TRACE(S(c.file));
    auto p = Shipped(c.file);
    EXPECT_EQ(p->getDBAlias(), c.alias);
    EXPECT_EQ(p->getDBName(), c.dbName);
    EXPECT_TRUE(p->viewsSupported());
    EXPECT_TRUE(p->triggersSupported());
    EXPECT_EQ(p->storedProcDDLSupported(), c.procs);
    EXPECT_EQ(p->getParameter(QStringLiteral("FetchParentRelationship")), QStringLiteral("yes"));
    EXPECT_EQ(p->getParameter(QStringLiteral("FetchDependentRelationship")), QStringLiteral("yes"));
    EXPECT_GE(p->getCodeTemplates().size(), c.templates);
  }
  // The plug-in of a DBMS is found by the name its driver gives.
  TDBPluginCollection* plugins = TDBPluginCollection::getInstance();
  // Each lookup by driver name must give a plug-in whose alias is that same name; ASSERT_NE stops
  // the test before a null is dereferenced.
  for (const QString& dbms : {QStringLiteral("MariaDB"), QStringLiteral("PostgreSQL"), QStringLiteral("SQLite")}) {
    TDBPlugin* found = plugins->findByDBName(dbms);
    ASSERT_NE(found, nullptr) << S(dbms);
    EXPECT_EQ(found->getDBAlias(), dbms);
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));
}

TEST(PluginShipped, SQLitePluginQueriesRun) {
  Prompts().Clear();
  // Connects as korvel with no password to a new SQLite data source made for this test.
  TDirectDB db(nullptr, QStringLiteral("korvel"), QString(), NewSqliteDsn(nullptr, QStringLiteral("shipped")), true);
  ASSERT_TRUE(db.IsConnected());
  // Names with spaces, quotes and question marks test quoting in the catalog queries. Three
  // triggers sit on t, one per event, one written with a line break and one naming the table as T;
  // tr_other sits on the view.
  Exec(db, {
               QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, v REAL)"),
               QStringLiteral("CREATE INDEX \"ix it's?\" ON t (name DESC, v)"),
               QStringLiteral("CREATE VIEW \"v it's?\" AS SELECT id, name FROM t"),
               QStringLiteral("CREATE TRIGGER \"tr one\" AFTER INSERT ON t BEGIN UPDATE t SET v = 1 WHERE id = new.id; END"),
               QStringLiteral("CREATE TRIGGER tr_upd\n  BEFORE UPDATE OF name ON t BEGIN SELECT 1; END"),
               QStringLiteral("CREATE TRIGGER tr_del AFTER DELETE ON T BEGIN INSERT INTO t (name) VALUES ('x'); END"),
               QStringLiteral("CREATE TRIGGER tr_other INSTEAD OF INSERT ON \"v it's?\" BEGIN SELECT 1; END"),
           });
  auto p = Shipped(QStringLiteral("kvxSQLite.xml"));

  const TResult view = Query(db, p->getViewDDLQuery(QString(), QStringLiteral("v it's?"), &db));
  ASSERT_TRUE(view.ok) << S(view.error);
  // The stored view text comes back with a closing ";" added.
  EXPECT_EQ(S(Joined(view)), "CREATE VIEW \"v it's?\" AS SELECT id, name FROM t;");
  // A name holding a quote and SQL must match no view, so the name reaches the catalog as a plain
  // value.
  EXPECT_TRUE(Query(db, p->getViewDDLQuery(QString(), QStringLiteral("' OR 1=1 --"), &db)).rows.isEmpty());

  const TResult triggers = Query(db, p->getTriggerDDLQuery(QString(), QStringLiteral("t"), &db));
  ASSERT_TRUE(triggers.ok) << S(triggers.error);
  // Rows are name, event letter and DDL, sorted by name: "tr one", tr_del, tr_upd. tr_del counts
  // although it was created "ON T", and tr_other on the view is left out.
  EXPECT_EQ(triggers.columns, 3);
  ASSERT_EQ(triggers.rows.size(), 3);
  EXPECT_EQ(triggers.rows[0], (QStringList{QStringLiteral("tr one"), QStringLiteral("I"),
                                           QStringLiteral("CREATE TRIGGER \"tr one\" AFTER INSERT ON t BEGIN UPDATE t SET "
                                                          "v = 1 WHERE id = new.id; END;")}));
  EXPECT_EQ(Column(triggers.rows, 0), (QStringList{QStringLiteral("tr one"), QStringLiteral("tr_del"), QStringLiteral("tr_upd")}));
  EXPECT_EQ(Column(triggers.rows, 1), (QStringList{QStringLiteral("I"), QStringLiteral("D"), QStringLiteral("U")}));

  // SQLite gets no stored procedure DDL query at all: the text is empty.
  EXPECT_EQ(p->getStoredProcDDLQuery(QString(), QStringLiteral("p"), &db), QString());
  // A query that returns no rows must still report ok, with rows empty.
  const TResult none = Query(db, QStringLiteral("SELECT '' WHERE 0 = 1"));
  EXPECT_TRUE(none.ok && none.rows.isEmpty());

  // "%" as schema filter, so every category is listed.
  const auto ext = RunExtensions(*p, db, QStringLiteral("%"));
  EXPECT_TRUE(Column(ext[QStringLiteral("Indexes")], 0).contains(QStringLiteral("ix it's?")));
  const QList<QStringList> ixColumns = ext[QStringLiteral("Indexes/ix it's?")];
  // The index on (name DESC, v) gives one row per column; the first is position 1, name, DESC and
  // collation BINARY.
  ASSERT_EQ(ixColumns.size(), 2);
  EXPECT_EQ(ixColumns[0], (QStringList{QStringLiteral("1"), QStringLiteral("name"), QStringLiteral("DESC"),
                                       QStringLiteral("BINARY")}));
  EXPECT_EQ(ixColumns[1].value(1), QStringLiteral("v"));
  // A single settings row whose first text is the encoding UTF-8.
  ASSERT_EQ(ext[QStringLiteral("Database Settings")].size(), 1);
  EXPECT_EQ(ext[QStringLiteral("Database Settings")][0].value(0), QStringLiteral("UTF-8"));
  EXPECT_EQ(Column(ext[QStringLiteral("Attached Databases")], 0).value(0), QStringLiteral("main"));
  EXPECT_FALSE(ext[QStringLiteral("Compile Options")].isEmpty());
  // The quick check on this new database gives the single row "ok".
  EXPECT_EQ(Column(ext[QStringLiteral("Quick Check")], 0), QStringList{QStringLiteral("ok")});
  EXPECT_TRUE(Column(ext[QStringLiteral("SQLite Version")], 0).value(0).startsWith(QStringLiteral("SQLite 3.")));

  // Code templates.
  for (const QString& statement : {QStringLiteral("desc t"), QStringLiteral("DESCRIBE  t")}) {
    // Both spellings, one with a doubled space, must be rewritten by the plug-in's templates into
    // a query listing t's columns id, name and v in that order.
    const TResult d = Query(db, ApplyCodeTemplates(statement, p.get()));
    ASSERT_TRUE(d.ok) << S(d.error);
    EXPECT_EQ(Column(d.rows, 0), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("v")}));
    EXPECT_EQ(d.rows.value(0).value(4), QStringLiteral("1"));
  }
  // The table and the view both come back, in this order.
  const TResult tables = Query(db, ApplyCodeTemplates(QStringLiteral("show tables"), p.get()));
  ASSERT_TRUE(tables.ok) << S(tables.error);
  EXPECT_EQ(Column(tables.rows, 0), (QStringList{QStringLiteral("t"), QStringLiteral("v it's?")}));
  // A statement that matches no template passes through unchanged.
  EXPECT_EQ(ApplyCodeTemplates(QStringLiteral("select 1"), p.get()), QStringLiteral("select 1"));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));
}

TEST(PluginShipped, PostgreSQLPluginQueriesRun) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  const TPgInfo pg = PgInfo();
  TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
  ASSERT_TRUE(db.IsConnected());
  // Schema name kvx_ plus a random number below 1000000, so runs against the same server seldom
  // reuse a name.
  const QString s = QStringLiteral("kvx_%1").arg(QRandomGenerator::global()->generate() % 1000000);
  // Its destructor drops the schema and everything in it when the test body ends, also after an
  // ASSERT returns early; the result of that drop is not checked.
  struct TDropSchema {
    TDirectDB& db;
    QString schema;
    ~TDropSchema() { Query(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema)); }
  } drop{db, s};
  // Two overloads of f, a procedure, a trigger function and two triggers on t give the DDL queries
  // more than one row to return.
  Exec(db, {
               QStringLiteral("CREATE SCHEMA %1").arg(s),
               QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, name text)").arg(s),
               QStringLiteral("CREATE VIEW %1.\"v it's?\" AS SELECT id, name FROM %1.t").arg(s),
               QStringLiteral("CREATE MATERIALIZED VIEW %1.mv AS SELECT id FROM %1.t").arg(s),
               QStringLiteral("CREATE SEQUENCE %1.seq INCREMENT 5").arg(s),
               QStringLiteral("CREATE TYPE %1.mood AS ENUM ('sad', 'ok')").arg(s),
               QStringLiteral("CREATE DOMAIN %1.positive AS int CHECK (VALUE > 0)").arg(s),
               QStringLiteral("CREATE FUNCTION %1.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x + 1'").arg(s),
               QStringLiteral("CREATE FUNCTION %1.f(x text) RETURNS text LANGUAGE sql AS 'SELECT x'").arg(s),
               QStringLiteral("CREATE PROCEDURE %1.p() LANGUAGE plpgsql AS $$BEGIN NULL; END$$").arg(s),
               QStringLiteral("CREATE FUNCTION %1.up() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN NEW.name := upper(NEW.name); RETURN NEW; END$$")
                   .arg(s),
               QStringLiteral("CREATE TRIGGER tr1 BEFORE INSERT OR UPDATE ON %1.t FOR EACH ROW EXECUTE FUNCTION %1.up()")
                   .arg(s),
               QStringLiteral("CREATE TRIGGER tr2 BEFORE DELETE ON %1.t FOR EACH ROW EXECUTE FUNCTION %1.up()").arg(s),
           });
  auto p = Shipped(QStringLiteral("kvxPostgreSQL.xml"));

  // The view DDL query takes the schema here, unlike the empty one used for SQLite.
  const TResult view = Query(db, p->getViewDDLQuery(s, QStringLiteral("v it's?"), &db));
  ASSERT_TRUE(view.ok) << S(view.error);
  const QString ddl = Joined(view);
  // The text must start as a schema-qualified CREATE OR REPLACE with the quoted view name, and it
  // is then run as it stands.
  EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE OR REPLACE VIEW %1.\"v it's?\" AS\n").arg(s))) << S(ddl);
  // The view's own DDL recreates it.
  Exec(db, {ddl});
  const TResult mv = Query(db, p->getViewDDLQuery(s, QStringLiteral("mv"), &db));
  EXPECT_TRUE(Joined(mv).startsWith(QStringLiteral("CREATE MATERIALIZED VIEW %1.mv AS\n").arg(s))) << S(Joined(mv));
  // A name with a quote and an always-true test must match no view.
  EXPECT_TRUE(Query(db, p->getViewDDLQuery(s, QStringLiteral("x' OR 'a' = 'a"), &db)).rows.isEmpty());

  // One row per overload of f: the integer one first, and the text one ending in "$function$;\n".
  const TResult procs = Query(db, p->getStoredProcDDLQuery(s, QStringLiteral("f"), &db));
  ASSERT_TRUE(procs.ok) << S(procs.error);
  ASSERT_EQ(procs.rows.size(), 2);
  EXPECT_TRUE(procs.rows[0][0].startsWith(QStringLiteral("CREATE OR REPLACE FUNCTION %1.f(x integer)").arg(s)));
  EXPECT_TRUE(procs.rows[1][0].endsWith(QStringLiteral("$function$;\n"))) << S(procs.rows[1][0]);
  const TResult proc = Query(db, p->getStoredProcDDLQuery(s, QStringLiteral("p"), &db));
  EXPECT_TRUE(Joined(proc).startsWith(QStringLiteral("CREATE OR REPLACE PROCEDURE %1.p()").arg(s))) << S(Joined(proc));
  // The procedure DDL runs as a script: drop and recreate both functions.
  Exec(db, {QStringLiteral("DROP FUNCTION %1.f(int)").arg(s), QStringLiteral("DROP FUNCTION %1.f(text)").arg(s),
            procs.rows[0][0], procs.rows[1][0]});

  const TResult triggers = Query(db, p->getTriggerDDLQuery(s, QStringLiteral("t"), &db));
  ASSERT_TRUE(triggers.ok) << S(triggers.error);
  // Four columns: name, event letter, DDL and a fourth holding the trigger function's body,
  // checked below through its upper() line.
  EXPECT_EQ(triggers.columns, 4);
  ASSERT_EQ(triggers.rows.size(), 2);
  EXPECT_EQ(triggers.rows[0].mid(0, 3),
            (QStringList{QStringLiteral("tr1"), QStringLiteral("I"),
                         QStringLiteral("CREATE TRIGGER tr1 BEFORE INSERT OR UPDATE ON %1.t FOR EACH ROW EXECUTE "
                                        "FUNCTION %1.up();")
                             .arg(s)}));
  EXPECT_TRUE(triggers.rows[0][3].contains(QStringLiteral("NEW.name := upper(NEW.name)"))) << S(triggers.rows[0][3]);
  // tr2 fires on delete, so its letter is D.
  EXPECT_EQ(triggers.rows[1].mid(0, 2), (QStringList{QStringLiteral("tr2"), QStringLiteral("D")}));

  auto ext = RunExtensions(*p, db, QStringLiteral("%"));
  EXPECT_TRUE(Column(ext[QStringLiteral("Schemas")], 0).contains(s));
  // Child rows of the Schemas node for the new schema: the view's row carries its type, pg.User as
  // owner and "0 bytes".
  const QList<QStringList> objects = ext[QStringLiteral("Schemas/") + s];
  EXPECT_TRUE(objects.contains(QStringList{QStringLiteral("v it's?"), QStringLiteral("view"), pg.User, QStringLiteral("0 bytes")}))
      << S(Column(objects, 0).join(u'|'));
  // Sequence children are keyed "schema.name"; the first text is bigint and the fifth is 5, as the
  // INCREMENT 5 the sequence was created with.
  const QList<QStringList> seq = ext[QStringLiteral("Sequences/") + s + QStringLiteral(".seq")];
  ASSERT_EQ(seq.size(), 1);
  EXPECT_EQ(seq[0].value(0), QStringLiteral("bigint"));
  EXPECT_EQ(seq[0].value(4), QStringLiteral("5"));
  const QStringList types = Column(ext[QStringLiteral("User Types")], 0);
  EXPECT_TRUE(types.contains(s + QStringLiteral(".mood")) && types.contains(s + QStringLiteral(".positive")))
      << S(types.join(u'|'));
  EXPECT_TRUE(Column(ext[QStringLiteral("Roles")], 0).contains(pg.User));
  // The role row of the connecting user names that user first.
  const QList<QStringList> role = ext[QStringLiteral("Roles/") + pg.User];
  ASSERT_EQ(role.size(), 1);
  EXPECT_EQ(role[0].value(0), pg.User);
  EXPECT_TRUE(Column(ext[QStringLiteral("Installed Extensions")], 0).contains(QStringLiteral("plpgsql")));
  EXPECT_TRUE(Column(ext[QStringLiteral("Server Settings")], 0).contains(QStringLiteral("search_path")));
  EXPECT_FALSE(ext[QStringLiteral("Sessions")].isEmpty());
  EXPECT_TRUE(Column(ext[QStringLiteral("Server Version")], 0).value(0).startsWith(QStringLiteral("PostgreSQL")));

  // A schema filter narrows the categories that take one.
  auto narrow = RunExtensions(*p, db, s);
  // With the schema itself as filter, Schemas and Sequences list only this schema's entries.
  EXPECT_EQ(Column(narrow[QStringLiteral("Schemas")], 0), QStringList{s});
  EXPECT_EQ(Column(narrow[QStringLiteral("Sequences")], 0), QStringList{s + QStringLiteral(".seq")});

  // Code templates.
  for (const QString& statement : {QStringLiteral("desc %1.t").arg(s), QStringLiteral("DESCRIBE %1.t").arg(s)}) {
    // desc and DESCRIBE on a schema-qualified table list columns with their types: id integer,
    // name text.
    const TResult d = Query(db, ApplyCodeTemplates(statement, p.get()));
    ASSERT_TRUE(d.ok) << S(d.error);
    EXPECT_EQ(Column(d.rows, 0), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    EXPECT_EQ(Column(d.rows, 1), (QStringList{QStringLiteral("integer"), QStringLiteral("text")}));
  }
  const TResult tables = Query(db, ApplyCodeTemplates(QStringLiteral("SHOW TABLES"), p.get()));
  ASSERT_TRUE(tables.ok) << S(tables.error);
  // Rows of SHOW TABLES are schema, name and table type.
  EXPECT_TRUE(tables.rows.contains(QStringList{s, QStringLiteral("t"), QStringLiteral("BASE TABLE")}));
  // use must change the session's search path to the schema, read back through the show
  // search_path template.
  const TResult use = Query(db, ApplyCodeTemplates(QStringLiteral("use %1").arg(s), p.get()));
  ASSERT_TRUE(use.ok) << S(use.error);
  const TResult path = Query(db, ApplyCodeTemplates(QStringLiteral("show search_path"), p.get()));
  ASSERT_TRUE(path.ok) << S(path.error);
  EXPECT_EQ(Joined(path), s);
  // exec on the procedure's name must run as a call.
  const TResult call = Query(db, ApplyCodeTemplates(QStringLiteral("exec %1.p").arg(s), p.get()));
  EXPECT_TRUE(call.ok) << S(call.error);
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));
}

// Names the server keeps as they are written, with the shared awkward ones: a backslash is an
// escape in MariaDB's literals, so a name that holds one must reach the catalog queries whole.
QList<hostile::TNameCase> MariaNames() {
  QList<hostile::TNameCase> names = hostile::Names();
  // The second extra case puts a backslash right before a quote and follows it with SQL.
  names << hostile::TNameCase{"backslash", QStringLiteral("back\\slash\\")}
        << hostile::TNameCase{"backslash quote", QStringLiteral("x\\' or 1=1 --")};
  return names;
}

TEST(PluginShipped, MariaDBPluginQueriesRun) {
  KORVEL_REQUIRE_MARIA();
  Prompts().Clear();
  const TMariaInfo m = MariaInfo();
  // A new database for this test; an empty DSN fails at once.
  const QString dsn = NewMariaDatabaseDsn(QStringLiteral("shipped"));
  ASSERT_FALSE(dsn.isEmpty());
  TDirectDB db(nullptr, m.User, m.Password, dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const TSqlText& sql = db.SqlText();
  const QList<hostile::TNameCase> names = MariaNames();
  for (const hostile::TNameCase& n : names) {
    // q quotes the name for the table, trigger and procedure, qv the view "v <name>", and the
    // sequence is "s <name>", so each hostile name is used for five kinds of object.
    const QString q = sql.QuotedName(n.name), qv = sql.QuotedName(QStringLiteral("v ") + n.name);
    Exec(db, {
                 QStringLiteral("CREATE TABLE %1 (id int, v int)").arg(q),
                 QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %1 FOR EACH ROW SET NEW.v = NEW.id + 1").arg(q),
                 QStringLiteral("CREATE VIEW %1 AS SELECT id FROM %2 WHERE id > 1").arg(qv, q),
                 QStringLiteral("CREATE PROCEDURE %1(IN a int) SELECT a + 1").arg(q),
                 QStringLiteral("CREATE SEQUENCE %1 INCREMENT BY 5").arg(sql.QuotedName(QStringLiteral("s ") + n.name)),
             });
    // Exec's ASSERT returns only from Exec, so a failed CREATE becomes a fatal failure here that
    // ends the test, labelled with the case.
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << n.label;
  }
  // The function's comment holds a doubled quote and two backslashes, read back below; the event
  // is created disabled.
  Exec(db, {QStringLiteral("CREATE FUNCTION f(a int) RETURNS int DETERMINISTIC COMMENT 'it''s \\\\ one' RETURN a + 1"),
            QStringLiteral("CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO SET @x = 1")});
  auto p = Shipped(QStringLiteral("kvxMariaDB.xml"));

  for (const hostile::TNameCase& n : names) {
    SCOPED_TRACE(n.label);
    const QString q = sql.QuotedName(n.name), qv = sql.QuotedName(QStringLiteral("v ") + n.name);
    // The view's text as the server keeps it, without its own database; it makes the view again.
    const QString viewQuery = p->getViewDDLQuery(QString(), QStringLiteral("v ") + n.name, &db);
    const TResult view = Query(db, viewQuery);
    ASSERT_TRUE(view.ok) << S(view.error);
    // The server's own form of the view, with ALGORITHM, SQL SECURITY and backquoted columns;
    // dropping the view and running this text must give back exactly the same text.
    const QString viewDDL = QStringLiteral("CREATE ALGORITHM=UNDEFINED SQL SECURITY DEFINER VIEW %1 AS select %2.`id` AS "
                                           "`id` from %2 where %2.`id` > 1")
                                .arg(qv, q);
    EXPECT_EQ(S(Joined(view)), S(viewDDL));
    Exec(db, {QStringLiteral("DROP VIEW ") + qv, viewDDL});
    EXPECT_EQ(S(Joined(Query(db, viewQuery))), S(viewDDL));

    const TResult triggers = Query(db, p->getTriggerDDLQuery(QString(), n.name, &db));
    ASSERT_TRUE(triggers.ok) << S(triggers.error);
    EXPECT_EQ(triggers.rows, (QList<QStringList>{{n.name, QStringLiteral("I"),
                                                  QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %1 FOR EACH ROW SET "
                                                                 "NEW.v = NEW.id + 1")
                                                      .arg(q)}}));

    const QString procQuery = p->getStoredProcDDLQuery(QString(), n.name, &db);
    // Stored with the parameter backquoted and int shown as int(11); recreating from this text
    // must read back the same.
    const QString procDDL = QStringLiteral("CREATE PROCEDURE %1(IN `a` int(11))\nSELECT a + 1").arg(q);
    EXPECT_EQ(S(Joined(Query(db, procQuery))), S(procDDL));
    Exec(db, {QStringLiteral("DROP PROCEDURE ") + q, procDDL});
    EXPECT_EQ(S(Joined(Query(db, procQuery))), S(procDDL));
  }
  // A name is exact: another case or a name that is SQL finds nothing.
  for (const QString& other : {QStringLiteral("v orders"), QStringLiteral("x' OR 'a' = 'a"), QStringLiteral("v%")}) {
    // Each must find nothing: "v%" shows that a wildcard in the name is not matched as a pattern.
    const TResult none = Query(db, p->getViewDDLQuery(QString(), other, &db));
    EXPECT_TRUE(none.ok && none.rows.isEmpty()) << S(other) << S(none.error);
  }
  const TResult function = Query(db, p->getStoredProcDDLQuery(QString(), QStringLiteral("f"), &db));
  // The doubled quote comes back as \' and the two backslashes as they were written.
  EXPECT_EQ(S(Joined(function)),
            "CREATE FUNCTION `f`(`a` int(11)) RETURNS int(11)\n    DETERMINISTIC\n    COMMENT 'it\\'s \\\\ one'\nRETURN a + 1");

  // Texts longer than a read holds come back whole, in pieces: a procedure body, a view and a
  // trigger body of 40,000 bytes (two-byte characters).
  const QString longText = QString(20000, QChar(0xE9));
  // 20,000 characters of two bytes each in UTF-8 make 40,000 bytes for each of the three texts.
  Exec(db, {QStringLiteral("CREATE TABLE big (id int, v text)"),
            QStringLiteral("CREATE PROCEDURE big() SELECT '%1'").arg(longText),
            QStringLiteral("CREATE VIEW vbig AS SELECT '%1' AS t").arg(longText),
            QStringLiteral("CREATE TRIGGER tbig BEFORE UPDATE ON big FOR EACH ROW SET NEW.v = '%1'").arg(longText)});
  // getDDL with only ProcName set must return the whole procedure text.
  TDBProcs proc;
  proc.ProcName = QStringLiteral("big");
  EXPECT_EQ(proc.getDDL(p.get(), &db), QStringLiteral("CREATE PROCEDURE `big`()\nSELECT '%1'").arg(longText));
  TDBTable bigView(&db);
  bigView.getHolder()->TableName = QStringLiteral("vbig");
  // Only the end is checked, where the long literal must arrive whole.
  EXPECT_TRUE(bigView.getViewDDL(p.get()).endsWith(QStringLiteral("select '%1' AS `t`").arg(longText)));
  TDBTable bigTable(&db);
  bigTable.getHolder()->TableName = QStringLiteral("big");
  // Triggers of the table are read through the plug-in, then found by name and event letter U; the
  // list holds exactly this one.
  bigTable.fetchTriggers(p.get(), true);
  TTrigger* trigger = bigTable.findTrigger(QStringLiteral("tbig"), QStringLiteral("U"));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->Body,
            QStringLiteral("CREATE TRIGGER `tbig` BEFORE UPDATE ON `big` FOR EACH ROW SET NEW.v = '%1'").arg(longText));
  EXPECT_EQ(bigTable.getHolder()->TriggerList->size(), 1);

  const auto ext = RunExtensions(*p, db, QStringLiteral("%"));
  // Names listed by Triggers, Routines and Sequences; each hostile case is looked up in them and
  // in its own child rows.
  const QStringList triggerNames = Column(ext[QStringLiteral("Triggers")], 0);
  const QStringList routineNames = Column(ext[QStringLiteral("Routines")], 0);
  const QStringList sequenceNames = Column(ext[QStringLiteral("Sequences")], 0);
  for (const hostile::TNameCase& n : names) {
    SCOPED_TRACE(n.label);
    EXPECT_TRUE(triggerNames.contains(n.name));
    const QList<QStringList> trigger = ext[QStringLiteral("Triggers/") + n.name];
    ASSERT_EQ(trigger.size(), 1);
    // Trigger detail: name, timing BEFORE, event INSERT, then "1".
    EXPECT_EQ(trigger[0].mid(0, 4), (QStringList{n.name, QStringLiteral("BEFORE"), QStringLiteral("INSERT"), QStringLiteral("1")}));
    EXPECT_TRUE(routineNames.contains(n.name));
    const QList<QStringList> routine = ext[QStringLiteral("Routines/") + n.name];
    ASSERT_EQ(routine.size(), 1);
    EXPECT_EQ(routine[0].value(0), QStringLiteral("PROCEDURE"));
    EXPECT_TRUE(sequenceNames.contains(QStringLiteral("s ") + n.name));
    const QList<QStringList> sequence = ext[QStringLiteral("Sequences/s ") + n.name];
    ASSERT_EQ(sequence.size(), 1);
    // Sequence detail: its first four texts 1, 1, 9223372036854775806 and 5, the last matching
    // INCREMENT BY 5.
    EXPECT_EQ(sequence[0].mid(0, 4), (QStringList{QStringLiteral("1"), QStringLiteral("1"),
                                                  QStringLiteral("9223372036854775806"), QStringLiteral("5")}));
  }
  const QList<QStringList> f = ext[QStringLiteral("Routines/f")];
  ASSERT_EQ(f.size(), 1);
  // f is listed as a FUNCTION returning int(11), with "YES" as its third text.
  EXPECT_EQ(f[0].mid(0, 3), (QStringList{QStringLiteral("FUNCTION"), QStringLiteral("int(11)"), QStringLiteral("YES")}));
  EXPECT_EQ(Column(ext[QStringLiteral("Events")], 0), QStringList{QStringLiteral("e")});
  ASSERT_EQ(ext[QStringLiteral("Events/e")].size(), 1);
  // The event's detail starts with DISABLED, as it was created.
  EXPECT_EQ(ext[QStringLiteral("Events/e")][0].value(0), QStringLiteral("DISABLED"));
  const QStringList tables = Column(ext[QStringLiteral("Table Status")], 0);
  // Table Status lists base tables: big and O'Brien appear, while the view and the sequence
  // carrying that name do not.
  EXPECT_TRUE(tables.contains(QStringLiteral("big")) && tables.contains(QStringLiteral("O'Brien"))) << S(tables.join(u'|'));
  EXPECT_FALSE(tables.contains(QStringLiteral("v O'Brien")) || tables.contains(QStringLiteral("s O'Brien")));
  EXPECT_TRUE(Column(ext[QStringLiteral("Storage Engines")], 0).contains(QStringLiteral("InnoDB")));
  EXPECT_TRUE(Column(ext[QStringLiteral("Server Variables")], 0).contains(QStringLiteral("SQL_MODE")));
  EXPECT_FALSE(ext[QStringLiteral("Sessions")].isEmpty());
  EXPECT_TRUE(Column(ext[QStringLiteral("Server Version")], 0).value(0).contains(QStringLiteral("MariaDB")));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));
}

} // namespace
