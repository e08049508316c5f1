// DDL generation from the catalog records: the texts themselves, what a database plug-in changes
// about them, and the proof that they run: a schema is read, its script is run in an empty
// database, and the catalog read back there equals the original.
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/SqlScript.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <algorithm>
#include <memory>

// Texts in failure messages as text.
namespace {

const QString CRLF = QStringLiteral("\r\n");

struct TSource {
  bool pg = false;
  QString dsn, user, password;
  QString schema; // empty on SQLite
  QString q(const QString& name) const { return schema.isEmpty() ? name : schema + u'.' + name; }
};

std::unique_ptr<TDirectDB> Connect(const TSource& s) {
  return std::make_unique<TDirectDB>(nullptr, s.user, s.password, s.dsn, true);
}

::testing::AssertionResult Exec(TDirectDB* db, const QString& sql) {
  const bool ok = db->ExecSQL(sql);
  const QString why = db->GetErrorList().isEmpty() ? QString() : db->GetErrorList().first().message;
  db->CloseCursor();
  if (ok)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << sql.toStdString() << "\n" << why.toStdString();
}

// The statements of a generated script: the pieces between lines that hold the terminator alone.
QStringList Statements(const QString& script) {
  QStringList out;
  QString current;
  for (const QString& line : script.split(CRLF)) {
    if (line.trimmed() == QStringLiteral("GO")) {
      if (!current.trimmed().isEmpty())
        out << current.trimmed();
      current.clear();
    } else {
      current += line + u'\n';
    }
  }
  if (!current.trimmed().isEmpty())
    out << current.trimmed();
  return out;
}

class Ddl : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    Prompts().Clear();
    if (GetParam()) {
      KORVEL_REQUIRE_PG();
      const TPgInfo info = PgInfo();
      src.pg = true;
      src.dsn = info.Dsn;
      src.user = info.User;
      src.password = info.Password;
      src.schema = QStringLiteral("kvd_%1_%2").arg(QCoreApplication::applicationPid()).arg(
          QRandomGenerator::global()->generate() % 1000000);
    } else {
      src.dsn = NewSqliteDsn(nullptr, QStringLiteral("ddl"));
      src.user = QStringLiteral("u");
      src.password = QStringLiteral("p");
    }
    db = Connect(src);
    ASSERT_TRUE(db->IsConnected());
    if (src.pg) {
      ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE SCHEMA ") + src.schema));
    }
  }
  void TearDown() override {
    copy.reset();
    if (!copyDb.isEmpty() && db && db->IsConnected())
      db->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + copyDb);
    if (src.pg && db && db->IsConnected())
      db->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(src.schema));
    WriteSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("1"));
  }
  bool pg() const { return GetParam(); }

  // A plug-in file of this test's own: the given parameters and DDL queries (sql, params).
  std::unique_ptr<TDBPlugin> plugin(const QList<QPair<QString, QString>>& parameters, const QString& viewSql = QString(),
                                    const QStringList& viewParams = {}, const QString& triggerSql = QString(),
                                    const QStringList& triggerParams = {}, const QString& procSql = QString(),
                                    const QStringList& procParams = {}) {
    auto query = [](const QString& sql, const QStringList& params) {
      QString xml = QStringLiteral("<query><sqlString><![CDATA[") + sql + QStringLiteral("]]></sqlString><paramList>");
      int i = 0;
      for (const QString& p : params)
        xml += QStringLiteral("<param position=\"%1\" datatype=\"varchar\" value=\"%2\" tag=\"\"/>").arg(++i).arg(p);
      return xml + QStringLiteral("</paramList></query>");
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<KorvelDatabaseType dbName=\"Test\" dbAlias=\"Test\" "
                                 "version=\"1\">\n<parameters>");
    for (const auto& p : parameters)
      xml += QStringLiteral("<parameter name=\"%1\" value=\"%2\"/>").arg(p.first, p.second.toHtmlEscaped());
    xml += QStringLiteral("</parameters>\n<view supported=\"yes\"><viewDDL supported=\"%1\">%2</viewDDL></view>\n")
               .arg(viewSql.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"),
                    query(viewSql.isEmpty() ? QStringLiteral("SELECT 1") : viewSql, viewParams));
    xml += QStringLiteral("<storedProcedures supported=\"yes\"><storedProcDDL supported=\"%1\">%2</storedProcDDL>"
                          "</storedProcedures>\n")
               .arg(procSql.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"),
                    query(procSql.isEmpty() ? QStringLiteral("SELECT 1") : procSql, procParams));
    xml += QStringLiteral("<triggers supported=\"yes\"><triggerDDL supported=\"%1\">%2</triggerDDL></triggers>\n")
               .arg(triggerSql.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"),
                    query(triggerSql.isEmpty() ? QStringLiteral("SELECT 1") : triggerSql, triggerParams));
    xml += QStringLiteral("</KorvelDatabaseType>\n");
    const QString path = NewTmpDir(QStringLiteral("plugin")) + QStringLiteral("/kvxtest.xml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    f.close();
    return std::make_unique<TDBPlugin>(path);
  }

  // An empty database of the same kind for a script to run in; on PostgreSQL a new database with a
  // schema of the source's name.
  TDirectDB* emptyTarget() {
    if (pg()) {
      const QString targetDb = src.schema + QStringLiteral("_copy");
      EXPECT_TRUE(Exec(db.get(), QStringLiteral("CREATE DATABASE ") + targetDb));
      copyDb = targetDb;
      const TPgInfo info = PgInfo();
      const QString conn = QStringLiteral("Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;Database=%2;"
                                          "UID=%3;PWD=%4")
                               .arg(info.Port, targetDb, info.User, info.Password);
      copy = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), conn, true);
      if (!copy->IsConnected())
        return nullptr;
      EXPECT_TRUE(Exec(copy.get(), QStringLiteral("CREATE SCHEMA ") + src.schema));
    } else {
      copy = std::make_unique<TDirectDB>(nullptr, QStringLiteral("u"), QStringLiteral("p"),
                                         NewSqliteDsn(nullptr, QStringLiteral("copy")), true);
      if (!copy->IsConnected())
        return nullptr;
    }
    return copy.get();
  }

  TSource src;
  std::unique_ptr<TDirectDB> db;
  std::unique_ptr<TDirectDB> copy; // the empty database a script is run in
  QString copyDb;
};

INSTANTIATE_TEST_SUITE_P(Drivers, Ddl, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& i) {
  return std::string(i.param ? "PostgreSQL" : "SQLite");
});

TDBFields* Column(const char* name, qint16 sqlType, const char* type, int size, bool nullable,
                  const char* def = "") {
  auto* f = new TDBFields;
  f->FieldName = QString::fromUtf8(name);
  f->SQLType = sqlType;
  f->TypeName = QString::fromUtf8(type);
  f->Size = size;
  f->cbPrecision = size;
  f->Nullable = nullable;
  f->DefaultValue = QString::fromUtf8(def);
  return f;
}

// A table made by hand: four columns, a key of two columns, a foreign key and two indexes (one
// of them the key's own).
void Sample(TDBTableHolder* h) {
  h->TableName = QStringLiteral("orders");
  h->KeysPending = false;
  h->FieldList = new QList<TDBFields*>{Column("k", SQL_VARCHAR, "VARCHAR", 10, false),
                                       Column("id", SQL_INTEGER, "INTEGER", 10, false),
                                       Column("note", SQL_VARCHAR, "VARCHAR", 200, true, "'none'"),
                                       Column("cust_id", SQL_INTEGER, "INTEGER", 10, true, "  ")};
  h->PKFieldList = new QList<TPKField*>;
  for (const char* n : {"k", "id"}) {
    auto* pk = new TPKField;
    pk->PKFieldName = QString::fromUtf8(n);
    pk->KeySeq = int(h->PKFieldList->size()) + 1;
    h->PKFieldList->append(pk);
  }
  h->FKFieldList = new QList<TFKField*>{new TFKField};
  h->FKFieldList->first()->PKTableOwner = QStringLiteral("SALES");
  h->FKFieldList->first()->PKTableName = QStringLiteral("CUSTOMER");
  h->FKFieldList->first()->PKColumnName = QStringLiteral("ID");
  h->FKFieldList->first()->FKColumnName = QStringLiteral("cust_id");
  h->IndexList = new QList<TDBIndex*>;
  for (const char* n : {"ix_note", "ux_key"}) {
    auto* ix = new TDBIndex;
    ix->IndexName = QString::fromUtf8(n);
    ix->Unique = n[0] == 'u';
    ix->Columns = ix->Unique ? QStringLiteral("k, id") : QStringLiteral("note");
    h->IndexList->append(ix);
  }
}

TEST_P(Ddl, ScriptOfATableMadeByHand) {
  TDBTable t(db.get());
  Sample(t.getHolder());
  // The PostgreSQL driver names its types int4 and varchar; a lookup by SQL type finds them all the same.
  const QString vc = QStringLiteral("VARCHAR"), in = QStringLiteral("INTEGER");
  // Owner, table and column of the reference apart, each quoted when it needs (SQLite has no owners).
  const QString ref = db->SqlText().Name(QStringLiteral("SALES"), QStringLiteral("CUSTOMER")) + u'(' +
                      db->SqlText().Name(QStringLiteral("ID")) + u')';
  // PostgreSQL adds a key of two columns after the table; SQLite cannot, so there the key is a
  // clause of the CREATE TABLE.
  const QString expected =
      pg() ? QStringLiteral("CREATE TABLE orders(\r\n"
                            "\tk                    %1(10) NOT NULL,\r\n"
                            "\tid                   %2 NOT NULL,\r\n"
                            "\tnote                 %1(200) DEFAULT 'none',\r\n"
                            "\tcust_id              %2 REFERENCES %3\r\n"
                            ")\r\n"
                            "GO\r\n"
                            "\r\n"
                            "ALTER TABLE orders ADD PRIMARY KEY (k, id)\r\n"
                            "GO\r\n"
                            "\r\n"
                            "CREATE INDEX ix_note ON orders(note)\r\n"
                            "GO\r\n")
                 .arg(vc, in, ref)
           : QStringLiteral("CREATE TABLE orders(\r\n"
                            "\tk                    %1(10) NOT NULL,\r\n"
                            "\tid                   %2 NOT NULL,\r\n"
                            "\tnote                 %1(200) DEFAULT 'none',\r\n"
                            "\tcust_id              %2 REFERENCES %3,\r\n"
                            "\tPRIMARY KEY (k, id)\r\n"
                            ")\r\n"
                            "GO\r\n"
                            "\r\n"
                            "\r\n"
                            "\r\n"
                            "CREATE INDEX ix_note ON orders(note)\r\n"
                            "GO\r\n")
                 .arg(vc, in, ref);
  EXPECT_EQ(t.getCreateTableScript(db.get(), nullptr, false), expected);

  const QString commented = t.getCreateTableScript(db.get(), nullptr, true);
  EXPECT_TRUE(commented.startsWith(QStringLiteral("-- Table name orders\r\nCREATE TABLE orders(\r\n")));
  EXPECT_TRUE(commented.endsWith(
      QStringLiteral("\r\n\r\n-- Index name: ix_note\r\nCREATE INDEX ix_note ON orders(note)\r\nGO\r\n")));

  WriteSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("0"));
  EXPECT_EQ(t.getCreateTableScript(db.get(), nullptr, false),
            expected.left(expected.indexOf(QStringLiteral("CREATE INDEX"))).chopped(2));

  EXPECT_EQ(t.getDropTableScript(true), QStringLiteral("-- Table name = orders\r\nDROP TABLE orders"));
  EXPECT_EQ(t.getDropTableScript(false), QStringLiteral("DROP TABLE orders"));
  EXPECT_EQ(t.getPrimaryKeyScript(),
            pg() ? QStringLiteral("ALTER TABLE orders ADD PRIMARY KEY (k, id)\r\nGO") : QString());

  // A descending index is written descending; with one key column there is no ALTER TABLE.
  t.getHolder()->IndexList->first()->Ascending = false;
  EXPECT_EQ(t.getIndexScript(false), QStringLiteral("CREATE INDEX ix_note ON orders(note DESC)\r\nGO\r\n"));
  delete t.getHolder()->PKFieldList->takeLast();
  EXPECT_EQ(t.getPrimaryKeyScript(), QString());
  EXPECT_TRUE(t.getCreateTableScript(db.get(), nullptr, false)
                  .contains(QStringLiteral("\tk                    %1(10) NOT NULL PRIMARY KEY,\r\n").arg(vc)));
}

TEST_P(Ddl, ColumnDefinitions) {
  TDBTable t(db.get());
  TDBTableHolder* h = t.getHolder();
  h->TableName = QStringLiteral("t");
  h->PKFieldList = new QList<TPKField*>{new TPKField};
  h->PKFieldList->first()->PKFieldName = QStringLiteral("ID");
  h->FKFieldList = new QList<TFKField*>{new TFKField};
  h->FKFieldList->first()->PKTableName = QStringLiteral("CUSTOMER");
  h->FKFieldList->first()->PKColumnName = QStringLiteral("ID");
  h->FKFieldList->first()->FKColumnName = QStringLiteral("CUST_ID");
  const QString integer = pg() ? QStringLiteral("int4") : QStringLiteral("integer");
  // Upper-case names stay bare on SQLite; PostgreSQL folds bare names to lower case, so they are quoted.
  const auto n = [this](const char* name) { return db->SqlText().Name(QString::fromLatin1(name)); };
  EXPECT_EQ(n("ID"), pg() ? QStringLiteral("\"ID\"") : QStringLiteral("ID"));
  std::unique_ptr<TDBFields> id(Column("ID", SQL_INTEGER, integer.toUtf8().constData(), 10, false));
  EXPECT_EQ(t.getColumnDefinition(id.get()), PadRightIfShorter(n("ID"), 20) + u' ' + integer +
                                                 QStringLiteral(" NOT NULL PRIMARY KEY"));
  std::unique_ptr<TDBFields> cust(Column("CUST_ID", SQL_INTEGER, integer.toUtf8().constData(), 10, true));
  EXPECT_EQ(t.getColumnDefinition(cust.get()), PadRightIfShorter(n("CUST_ID"), 20) + u' ' + integer +
                                                   QStringLiteral(" REFERENCES ") + n("CUSTOMER") + u'(' + n("ID") + u')');
  std::unique_ptr<TDBFields> longName(Column("A_VERY_LONG_COLUMN_NAME", SQL_VARCHAR, "varchar", 50, true));
  EXPECT_EQ(t.getColumnDefinition(longName.get()), n("A_VERY_LONG_COLUMN_NAME") + QStringLiteral(" varchar(50)"));
  // A type name that carries its size already gets no second one.
  std::unique_ptr<TDBFields> sized(Column("S", SQL_VARCHAR, "varchar(10)", 10, true));
  EXPECT_EQ(getDataTypeText(sized.get(), db.get()), QStringLiteral("varchar(10)"));
  EXPECT_EQ(getDataTypeText(longName.get(), db.get()), QStringLiteral("varchar(50)"));
  EXPECT_EQ(getDataTypeText(id.get(), db.get()), integer);
  if (pg()) {
    std::unique_ptr<TDBFields> money(Column("M", SQL_NUMERIC, "numeric", 10, true));
    money->ibScale = 2;
    EXPECT_EQ(getDataTypeText(money.get(), db.get()), QStringLiteral("numeric(10, 2)"));
  }

  // A type the driver does not know: "ERROR", with a box from the column definition only.
  std::unique_ptr<TDBFields> odd(Column("ODD", 1234, "oddtype", 1, true));
  EXPECT_EQ(getDataTypeText(odd.get(), db.get()), QStringLiteral("ERROR"));
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty());
  EXPECT_EQ(t.getColumnDefinition(odd.get()), QStringLiteral("ERROR"));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found")});
  h->FieldList = new QList<TDBFields*>{Column("ODD", 1234, "oddtype", 1, true), Column("ID", SQL_INTEGER, "int4", 10, false)};
  EXPECT_TRUE(t.getCreateTableScript(db.get(), nullptr, false).contains(QStringLiteral("\r\n\tERROR,\r\n")));
}

TEST_P(Ddl, ColumnListQuotesEveryNameThatNeedsIt) {
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (\"col\"\"q\" integer, plain integer, \"two words\" integer, \"a.b\" integer)")
                                .arg(src.q(QStringLiteral("\"o'brien\"")))));
  TDBTable t(db.get());
  t.fillByName(nullptr, src.q(QStringLiteral("o'brien")), false);
  EXPECT_EQ(t.getHolder()->TableName, QStringLiteral("o'brien"));
  EXPECT_EQ(t.getHolder()->FieldList, nullptr);
  // The details are read on demand.
  EXPECT_EQ(t.getColumnList(true), QStringLiteral("\"col\"\"q\", plain, \"two words\", \"a.b\""));
  EXPECT_EQ(t.getColumnList(false), t.getColumnList(true)); // no auto-increment type on these drivers
  // The list runs.
  EXPECT_TRUE(Exec(db.get(), QStringLiteral("INSERT INTO %1 (%2) VALUES (1, 2, 3, 4)")
                                .arg(src.q(QStringLiteral("\"o'brien\"")), t.getColumnList(true))));
}

// ---- What a plug-in changes ----

TEST_P(Ddl, PluginTableScriptAndRelationshipParameters) {
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY)").arg(src.q(QStringLiteral("p")))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer, p_id integer REFERENCES %2(id))")
                                .arg(src.q(QStringLiteral("\"o'brien\"")), src.q(QStringLiteral("p")))));
  // The table's name goes into the plug-in's literal with its quote doubled.
  const QString script = pg() ? QStringLiteral("SELECT 1, 'script of ' || '$TABLENAME' UNION ALL SELECT 2, NULL")
                              : QStringLiteral("SELECT 1, sql FROM sqlite_master WHERE name = '$TABLENAME'");
  auto plug = plugin({{QStringLiteral("TableScript"), script},
                      {QStringLiteral("TableScriptColumn"), QStringLiteral("2")},
                      {QStringLiteral("FetchParentRelationship"), QStringLiteral("Yes")}});
  TDBTable t(db.get());
  t.fillByName(plug.get(), src.q(QStringLiteral("o'brien")), true);
  TDBTableHolder* h = t.getHolder();
  EXPECT_EQ(h->FKText, QStringLiteral("p_id (p.id)"));
  EXPECT_TRUE(h->RefByText.isEmpty()); // not asked for by the plug-in
  const QString text = t.getCreateTableScript(db.get(), plug.get(), false);
  if (pg()) {
    EXPECT_EQ(text, QStringLiteral("script of ") + src.q(QStringLiteral("o'brien")) + QStringLiteral("\r\n\r\nGO\r\n"));
  } else {
    EXPECT_TRUE(text.startsWith(QStringLiteral("CREATE TABLE \"o'brien\"")) && text.endsWith(QStringLiteral(")\r\nGO\r\n")))
        << text.toStdString();
  }

  // Outside a literal the name goes in as quoted identifiers: a name cannot add a statement.
  const QString evil = QStringLiteral("p; DROP TABLE p; --");
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(u'"' + evil + u'"'))));
  auto counting = plugin({{QStringLiteral("TableScript"), QStringLiteral("SELECT 1, 'rows: ' || count(*) FROM $TABLENAME")},
                          {QStringLiteral("TableScriptColumn"), QStringLiteral("2")}});
  for (const QString& name : {QStringLiteral("o'brien"), evil}) {
    TDBTable e(db.get());
    e.fillByName(nullptr, src.q(name), false);
    EXPECT_EQ(e.getCreateTableScript(db.get(), counting.get(), false), QStringLiteral("rows: 0\r\nGO\r\n"))
        << name.toStdString();
  }
  TDBTable stillThere(db.get());
  stillThere.fillByName(nullptr, src.q(QStringLiteral("p")), true);
  EXPECT_EQ(stillThere.getHolder()->TableName, QStringLiteral("p"));
  EXPECT_EQ(stillThere.getHolder()->PKText, QStringLiteral("id"));

  // Without $TABLENAME, or with no column to read, the script is generated.
  for (const auto& params : {QList<QPair<QString, QString>>{{QStringLiteral("TableScript"), QStringLiteral("SELECT 1, 2")},
                                                            {QStringLiteral("TableScriptColumn"), QStringLiteral("2")}},
                             QList<QPair<QString, QString>>{{QStringLiteral("TableScript"), script},
                                                            {QStringLiteral("TableScriptColumn"), QStringLiteral("x")}}}) {
    auto other = plugin(params);
    EXPECT_TRUE(t.getCreateTableScript(db.get(), other.get(), false)
                    .startsWith(QStringLiteral("CREATE TABLE ") + src.q(QStringLiteral("\"o'brien\"")) + u'('));
  }

  // Without a plug-in both relationship directions are read.
  TDBTable p(db.get());
  p.fillByName(nullptr, src.q(QStringLiteral("p")), true);
  EXPECT_EQ(p.getHolder()->RefByText, QStringLiteral("o'brien.p_id"));
}

TEST_P(Ddl, ATableNameNeverChangesThePluginsTableScript) {
  // The plug-in's script reads as the server reads it: an apostrophe in a comment, an escape or a
  // dollar-quoted literal before $TABLENAME does not make the variable look quoted.
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(QStringLiteral("p")))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(QStringLiteral("victim")))));
  const QString evil = QStringLiteral("p; DROP TABLE %1; --").arg(src.q(QStringLiteral("victim")));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(u'"' + evil + u'"'))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("INSERT INTO %1 VALUES (1)").arg(src.q(u'"' + evil + u'"'))));

  QStringList scripts = {QStringLiteral("/* the table's script */ SELECT 1, 'rows: ' || count(*) FROM $TABLENAME"),
                         QStringLiteral("SELECT 1, 'rows: ' || count(*) FROM /* it's */ $TABLENAME")};
  if (pg())
    scripts << QStringLiteral("SELECT 1, E'it\\'s ' || 'rows: ' || count(*) FROM $TABLENAME")
            << QStringLiteral("SELECT 1, $$it's $$ || 'rows: ' || count(*) FROM $TABLENAME");
  for (const QString& script : scripts) {
    auto plug = plugin({{QStringLiteral("TableScript"), script}, {QStringLiteral("TableScriptColumn"), QStringLiteral("2")}});
    TDBTable t(db.get());
    t.fillByName(nullptr, src.q(evil), false);
    const QString text = t.getCreateTableScript(db.get(), plug.get(), false);
    EXPECT_TRUE(text.startsWith(QStringLiteral("it's rows: 1")) || text.startsWith(QStringLiteral("rows: 1")))
        << script.toStdString() << " gave " << text.toStdString();
    TDBTable victim(db.get());
    victim.fillByName(nullptr, src.q(QStringLiteral("victim")), false);
    EXPECT_EQ(victim.getHolder()->TableName, QStringLiteral("victim")) << "dropped through " << script.toStdString();
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id integer)").arg(src.q(QStringLiteral("victim")))));
  }

  // In a literal or quoted name of the script the name is escaped for it.
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(QStringLiteral("\"o'brien\"\"x\"")))));
  for (const QString& script : {QStringLiteral("SELECT 1, 'of ' || '$TABLENAME'"),
                                QStringLiteral("SELECT 1, 'x' AS \"$TABLENAME\"")}) {
    auto plug = plugin({{QStringLiteral("TableScript"), script}, {QStringLiteral("TableScriptColumn"), QStringLiteral("2")}});
    TDBTable t(db.get());
    t.fillByName(nullptr, src.q(QStringLiteral("o'brien\"x")), false);
    const QString text = t.getCreateTableScript(db.get(), plug.get(), false);
    EXPECT_TRUE(text.startsWith(QStringLiteral("of ") + src.q(QStringLiteral("o'brien\"x"))) ||
                text.startsWith(QStringLiteral("x\r\n")))
        << script.toStdString() << " gave " << text.toStdString();
  }
}

// The plug-in's table script on MariaDB, whose literals read a backslash as an escape: a name put
// into a literal of the script has its backslashes doubled, so the script reads the name whole.
class DdlMariaDB : public Ddl {
protected:
  void SetUp() override {
    Prompts().Clear();
    if (!MariaInfo().Available())
      return;
    src.dsn = NewMariaDatabaseDsn(QStringLiteral("ddl"));
    src.user = MariaInfo().User;
    src.password = MariaInfo().Password;
    db = Connect(src);
    ASSERT_TRUE(db->IsConnected());
  }
};

TEST_F(DdlMariaDB, ANameInALiteralOfTheTableScriptIsReadWhole) {
  KORVEL_REQUIRE_MARIA();
  for (const QString& name : {QStringLiteral("back\\slash\\"), QStringLiteral("x\\' or 1=1 --")}) {
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(db->SqlText().QuotedName(name))));
    auto plug = plugin({{QStringLiteral("TableScript"), QStringLiteral("SELECT 1, CONCAT('of ', '$TABLENAME')")},
                        {QStringLiteral("TableScriptColumn"), QStringLiteral("2")}});
    TDBTable t(db.get());
    t.fillByName(nullptr, name, false);
    EXPECT_EQ(t.getCreateTableScript(db.get(), plug.get(), false), QStringLiteral("of ") + name + CRLF + QStringLiteral("GO") + CRLF)
        << name.toStdString();
  }
}

// MariaDB's driver lists every number type as auto-unique: the column list without auto numbers
// leaves out the AUTO_INCREMENT column alone, and the list runs.
TEST_F(DdlMariaDB, ColumnListWithoutAutoNumbersLeavesOutTheAutoIncrementColumnAlone) {
  KORVEL_REQUIRE_MARIA();
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE nums (n int, d double, m decimal(10,2), "
                                            "b bigint unsigned, a int auto_increment primary key, v varchar(5))")));
  TDBTable t(db.get());
  t.fillByName(nullptr, QStringLiteral("nums"), false);
  EXPECT_EQ(t.getColumnList(false), QStringLiteral("n, d, m, b, v"));
  EXPECT_TRUE(Exec(db.get(), QStringLiteral("INSERT INTO nums (%1) VALUES (1, 0.5, 1.25, 2, 'x')").arg(t.getColumnList(false))));
}

TEST_P(Ddl, PluginViewDdlAndTriggers) {
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (id integer)").arg(src.q(QStringLiteral("t")))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE VIEW %1 AS SELECT id FROM %2").arg(src.q(QStringLiteral("v")),
                                                                                       src.q(QStringLiteral("t")))));
  if (pg()) {
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                             "RETURN NEW; END $$").arg(src.q(QStringLiteral("trg_fn")))));
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TRIGGER trg_t BEFORE INSERT ON %1 FOR EACH ROW EXECUTE "
                                             "FUNCTION %2()").arg(src.q(QStringLiteral("t")), src.q(QStringLiteral("trg_fn")))));
  } else {
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TRIGGER trg_t AFTER INSERT ON t BEGIN SELECT 1; END")));
  }
  const QString viewSql =
      pg() ? QStringLiteral("SELECT 'CREATE VIEW ' || ? || ' AS' || pg_get_viewdef(c.oid) FROM pg_class c JOIN "
                            "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ?")
           : QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?");
  const QStringList viewParams = pg() ? QStringList{QStringLiteral("Korvel_FULLOBJNAME"), QStringLiteral("Korvel_SCHEMA"),
                                                    QStringLiteral("Korvel_OBJNAME")}
                                      : QStringList{QStringLiteral("Korvel_OBJNAME")};
  const QString triggerSql =
      pg() ? QStringLiteral("SELECT t.tgname, 'I', pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON "
                            "c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal "
                            "AND n.nspname = ? AND c.relname = ?")
           : QStringLiteral("SELECT name, 'I', sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?");
  const QStringList triggerParams =
      pg() ? QStringList{QStringLiteral("Korvel_SCHEMA"), QStringLiteral("Korvel_OBJNAME")}
           : QStringList{QStringLiteral("Korvel_OBJNAME")};
  auto plug = plugin({}, viewSql, viewParams, triggerSql, triggerParams);

  TDBTable v(db.get());
  v.fillByName(plug.get(), src.q(QStringLiteral("v")), false);
  const QString ddl = v.getViewDDL(plug.get());
  EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE VIEW ") + src.q(QStringLiteral("v")))) << ddl.toStdString();
  EXPECT_TRUE(ddl.contains(QStringLiteral("FROM"))) << ddl.toStdString();
  EXPECT_EQ(v.getViewDDL(nullptr), QString());

  TDBTable t(db.get());
  t.fillByName(plug.get(), src.q(QStringLiteral("t")), false);
  t.fetchTriggers(plug.get(), false);
  ASSERT_TRUE(t.getHolder()->TriggerList);
  ASSERT_EQ(t.getHolder()->TriggerList->size(), 1);
  const TTrigger* trg = t.findTrigger(QStringLiteral("trg_t"), QStringLiteral("I"));
  ASSERT_TRUE(trg);
  EXPECT_TRUE(trg->Body.contains(QStringLiteral("TRIGGER trg_t"))) << trg->Body.toStdString();
  t.fetchTriggers(plug.get(), false); // kept
  t.fetchTriggers(plug.get(), true);  // read again
  EXPECT_EQ(t.getHolder()->TriggerList->size(), 1);

  // How the rows of a trigger query make triggers.
  const struct {
    const char* sql;
    QStringList expected; // name:type:body
  } cases[] = {
      {"SELECT 'TR1', 'I', 'part one' UNION ALL SELECT 'TR1', 'I', 'part two'",
       {QStringLiteral("TR1:I:part onepart two")}},
      // Rows continue a trigger by its name and the first letter of its type, however the type
      // is spelled.
      {"SELECT 'TR1', 'INSERT', 'a' UNION ALL SELECT 'TR1', 'INSERT', 'b'", {QStringLiteral("TR1:I:ab")}},
      {"SELECT 'TR1', 'INSERT', 'a' UNION ALL SELECT 'TR1', 'UPDATE', 'b'",
       {QStringLiteral("TR1:I:a"), QStringLiteral("TR1:U:b")}},
      {"SELECT 'TR4', '', 'a' UNION ALL SELECT 'TR4', '', 'b'", {QStringLiteral("TR4:E:ab")}},
      {"SELECT 'TR2', '', 'body'", {QStringLiteral("TR2:E:body")}},
      {"SELECT 'TR3', 'U', 'head', 'x' UNION ALL SELECT 'TR3', 'U', 'head', 'more'",
       {QStringLiteral("TR3:U:head\r\nxmore")}},
      {"SELECT 'only one column'", {}},
  };
  for (const auto& c : cases) {
    auto rows = plugin({}, QString(), {}, QString::fromUtf8(c.sql), {});
    t.fetchTriggers(rows.get(), true);
    QStringList got;
    for (const TTrigger* x : *t.getHolder()->TriggerList)
      got << x->TriggerName + u':' + x->TriggerType + u':' + x->Body;
    EXPECT_EQ(got, c.expected) << c.sql;
  }
}

TEST_P(Ddl, IndexScriptSkipsOnlyTheIndexOfThePrimaryKey) {
  // The key's own index comes with the key; a unique index the user made on the same columns is
  // the user's and is written.
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1 (a integer NOT NULL, b integer NOT NULL, c integer, "
                                           "PRIMARY KEY (a, b))").arg(src.q(QStringLiteral("k")))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE UNIQUE INDEX k_mine ON %1 (a, b)").arg(src.q(QStringLiteral("k")))));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE INDEX k_c ON %1 (c)").arg(src.q(QStringLiteral("k")))));
  TDBTable t(db.get());
  t.fillByName(nullptr, src.q(QStringLiteral("k")), true);
  ASSERT_TRUE(t.getHolder()->IndexList);
  QStringList names;
  for (const TDBIndex* ix : *t.getHolder()->IndexList)
    names << ix->IndexName;
  ASSERT_EQ(names.size(), 3) << names.join(u',').toStdString();
  const QString script = t.getIndexScript(false);
  EXPECT_TRUE(script.contains(QStringLiteral("CREATE UNIQUE INDEX k_mine ON ") + src.q(QStringLiteral("k")) +
                              QStringLiteral("(a, b)")))
      << script.toStdString();
  EXPECT_TRUE(script.contains(QStringLiteral("CREATE INDEX k_c ON "))) << script.toStdString();
  EXPECT_EQ(script.count(QStringLiteral("CREATE ")), 2) << script.toStdString();
}

TEST_P(Ddl, ProcedureDdlAsksForTheNameAsTheServerCallsIt) {
  // The plug-in's query answers with the owner and name it was asked for. Neither server numbers
  // procedure groups: a name ending in ";1" is asked for whole (the cut on servers that do is in
  // TDBProcs::CallableName's own test).
  auto plug = plugin({}, QString(), {}, QString(), {}, QStringLiteral("SELECT ? || '/' || ?"),
                     {QStringLiteral("Korvel_SCHEMA"), QStringLiteral("Korvel_OBJNAME")});
  auto none = plugin({});
  const struct {
    const char* name;
    const char* asked;
  } cases[] = {{"P;1", "S/P;1"}, {"P;12", "S/P;12"}, {"P", "S/P"}, {"P;1;1", "S/P;1;1"}};
  for (const auto& c : cases) {
    TDBProcs proc;
    proc.Owner = QStringLiteral("S");
    proc.ProcName = QString::fromUtf8(c.name);
    EXPECT_EQ(proc.getDDL(plug.get(), db.get()), QString::fromUtf8(c.asked)) << c.name;
    EXPECT_EQ(proc.getDDL(nullptr, db.get()), QString());
    EXPECT_EQ(proc.getDDL(none.get(), db.get()), QString()); // the plug-in fetches no procedure DDL
  }
}

// ---- The script runs: read, create elsewhere, read back equal ----

// The catalog records of every table of one owner, read in full.
struct TReadBack {
  TDBTableCollection tables;
  void read(TDirectDB* db, const QString& owner) {
    ASSERT_TRUE(db->FillTableCollection(KindTable, &tables, owner, QString()));
    for (TDBTable* t : tables.items)
      t->fetchDetails(nullptr, false);
  }
};

std::string Describe(const TDBTableHolder* h) {
  QStringList out;
  out << QStringLiteral("table ") + h->TableName;
  for (const TDBFields* f : *h->FieldList)
    out << QStringLiteral("col %1 %2 %3 size=%4 scale=%5 null=%6 def=%7")
               .arg(f->FieldName, f->TypeName)
               .arg(f->SQLType)
               .arg(f->Size)
               .arg(f->ibScale)
               .arg(f->Nullable)
               .arg(f->DefaultValue);
  out << QStringLiteral("pk ") + h->PKText;
  if (h->PKFieldList)
    for (const TPKField* pk : *h->PKFieldList)
      out << QStringLiteral("pkcol %1 %2 %3").arg(pk->PKFieldName, pk->KeyName).arg(pk->KeySeq);
  out << QStringLiteral("fk ") + h->FKText << QStringLiteral("refby ") + h->RefByText;
  if (h->FKFieldList)
    for (const TFKField* fk : *h->FKFieldList)
      out << QStringLiteral("fkcol %1 -> %2.%3.%4").arg(fk->FKColumnName, fk->PKTableOwner, fk->PKTableName, fk->PKColumnName);
  QStringList indexes;
  for (const TDBIndex* ix : *h->IndexList)
    indexes << QStringLiteral("index %1 (%2) unique=%3 asc=%4").arg(ix->IndexName, ix->Columns).arg(ix->Unique).arg(ix->Ascending);
  indexes.sort();
  out << indexes;
  return out.join(u'\n').toStdString();
}

TEST_P(Ddl, GeneratedScriptRecreatesTheSchema) {
  const QString s = src.schema.isEmpty() ? QString() : src.schema + u'.';
  // A key of two columns, referenced by a foreign key of two columns; UNIQUE constraints, one of
  // them before a key of one text column (SQLite keeps each in an index it names itself, numbered in
  // the order of the clauses).
  const QStringList create = {
      QStringLiteral("CREATE TABLE %1customer (id integer NOT NULL PRIMARY KEY, name varchar(40) DEFAULT 'nobody', "
                     "born date, amount numeric(10,2), code varchar(10) UNIQUE)"),
      QStringLiteral("CREATE TABLE %1orders (k varchar(10) NOT NULL, id integer NOT NULL, cust_id integer "
                     "REFERENCES %1customer(id), note text, PRIMARY KEY (k, id))"),
      QStringLiteral("CREATE TABLE %1lines (ok varchar(10), oid integer, qty numeric(10,2) NOT NULL, "
                     "FOREIGN KEY (ok, oid) REFERENCES %1orders (k, id))"),
      QStringLiteral("CREATE TABLE %1audit (id integer, by_cust integer REFERENCES %1customer(id), "
                     "for_cust integer REFERENCES %1customer(id))"),
      QStringLiteral("CREATE TABLE %1tags (label varchar(20) UNIQUE, code varchar(10) NOT NULL PRIMARY KEY, "
                     "UNIQUE (label, code))"),
      QStringLiteral("CREATE UNIQUE INDEX ux_customer_name ON %1customer(name)"),
      QStringLiteral("CREATE INDEX ix_lines_qty ON %1lines(qty DESC)"),
  };
  for (const QString& sql : create)
    ASSERT_TRUE(Exec(db.get(), sql.arg(s)));

  TReadBack before;
  before.read(db.get(), src.schema);
  ASSERT_EQ(before.tables.getCount(), 5);

  TDirectDB* target = emptyTarget();
  ASSERT_TRUE(target);

  // Referenced tables first.
  for (const char* name : {"customer", "orders", "lines", "audit", "tags"}) {
    TDBTable* t = before.tables.findTable(src.q(QString::fromUtf8(name)));
    ASSERT_TRUE(t) << name;
    const QString script = t->getCreateTableScript(db.get(), nullptr, true);
    for (const QString& stmt : Statements(script))
      EXPECT_TRUE(Exec(target, stmt)) << script.toStdString();
  }
  const QString lines = before.tables.findTable(src.q(QStringLiteral("lines")))->getCreateTableScript(db.get(), nullptr, false);
  EXPECT_TRUE(lines.contains(QStringLiteral("\tFOREIGN KEY (ok, oid) REFERENCES ") + src.q(QStringLiteral("orders")) +
                             QStringLiteral(" (k, id)\r\n)")))
      << lines.toStdString();

  TReadBack after;
  after.read(target, src.schema);
  ASSERT_EQ(after.tables.getCount(), before.tables.getCount());
  for (TDBTable* t : before.tables.items) {
    TDBTable* copy = after.tables.findTable(t->getQualifiedName());
    ASSERT_TRUE(copy) << t->getQualifiedName().toStdString();
    EXPECT_EQ(Describe(copy->getHolder()), Describe(t->getHolder()));
  }

  // Dropping them: the drop scripts run too.
  // The copy keeps the uniqueness: a second row of the same values is refused.
  for (const char* sql : {"INSERT INTO %1tags (label, code) VALUES ('a', 'x')", "INSERT INTO %1tags (label, code) VALUES ('b', 'y')"})
    EXPECT_TRUE(Exec(target, QString::fromUtf8(sql).arg(s)));
  for (const char* sql : {"INSERT INTO %1tags (label, code) VALUES ('a', 'z')", "INSERT INTO %1tags (label, code) VALUES ('c', 'x')",
                          "INSERT INTO %1customer (id, code) VALUES (1, 'c'), (2, 'c')",
                          "INSERT INTO %1orders (k, id) VALUES ('k', 1), ('k', 1)"})
    EXPECT_FALSE(target->ExecSQL(QString::fromUtf8(sql).arg(s))) << sql;
  target->CloseCursor();

  for (const char* name : {"tags", "audit", "lines", "orders", "customer"})
    EXPECT_TRUE(Exec(target, after.tables.findTable(src.q(QString::fromUtf8(name)))->getDropTableScript(false)));
}


// The CREATE TABLE and CREATE INDEX statements of the demo database.
QStringList DemoSchema() {
  const QByteArray demo = ReadTestFile(SourceDir() + QStringLiteral("/data/demo/demo.sql"));
  QStringList out;
  TStatementSplitter split(QString::fromUtf8(demo), QStringLiteral(";"), false, false);
  for (QString stmt; split.next(stmt);) {
    stmt = RemoveSqlComments(stmt, true, true).trimmed();
    if (stmt.startsWith(QStringLiteral("CREATE TABLE")) || stmt.startsWith(QStringLiteral("CREATE INDEX")) ||
        stmt.startsWith(QStringLiteral("CREATE UNIQUE INDEX")))
      out << stmt;
  }
  return out;
}

// The script of every table of a database, as "Generate DDL > All Tables" writes it.
QString ScriptOfAllTables(TDirectDB* db, TDBTableCollection& tables) {
  std::vector<TDBTable*> list;
  for (TDBTable* t : tables.items) {
    t->fetchDetails(nullptr, false);
    list.push_back(t);
  }
  QString script;
  for (TDBTable* t : TablesInCreateOrder(list))
    script += CRLF + CRLF + t->getCreateTableScript(db, nullptr, true);
  return script;
}

// The demo database's tables: a UNIQUE constraint, a key of two columns, tables that reference
// tables whose names sort after theirs, a unique index.
TEST_P(Ddl, ScriptOfTheDemoDatabaseRunsBackWhole) {
  if (pg()) {
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("SET search_path TO ") + src.schema));
  }
  const QStringList demo = DemoSchema();
  ASSERT_EQ(demo.size(), 10);
  for (const QString& stmt : demo)
    ASSERT_TRUE(Exec(db.get(), stmt));

  TReadBack before;
  before.read(db.get(), src.schema);
  ASSERT_EQ(before.tables.getCount(), 6);
  const QString script = ScriptOfAllTables(db.get(), before.tables);
  EXPECT_FALSE(script.contains(QStringLiteral("sqlite_"))) << script.toStdString();

  TDirectDB* target = emptyTarget();
  ASSERT_TRUE(target);
  int statements = 0;
  TStatementSplitter run(script, QStringLiteral("GO"), true, false);
  for (QString stmt; run.next(stmt); ++statements)
    EXPECT_TRUE(Exec(target, stmt)) << script.toStdString();
  EXPECT_GE(statements, 6 + 4);

  TReadBack after;
  after.read(target, src.schema);
  ASSERT_EQ(after.tables.getCount(), before.tables.getCount());
  for (TDBTable* t : before.tables.items) {
    TDBTable* copy = after.tables.findTable(t->getHolder()->Owner, t->getHolder()->TableName);
    ASSERT_TRUE(copy) << t->getQualifiedName().toStdString();
    EXPECT_EQ(Describe(copy->getHolder()), Describe(t->getHolder()));
  }
  // A region's name is unique in the copy too.
  const QString regions = target->SqlText().Name(src.schema, QStringLiteral("regions"));
  EXPECT_TRUE(Exec(target, QStringLiteral("INSERT INTO %1 (region_id, name) VALUES (1, 'North')").arg(regions)));
  EXPECT_FALSE(target->ExecSQL(QStringLiteral("INSERT INTO %1 (region_id, name) VALUES (2, 'North')").arg(regions)));
  target->CloseCursor();
}

// Tables made by hand: each after the tables it references, else in the order given.
TEST(DdlOrder, TablesComeAfterTheTablesTheyReference) {
  struct TCase {
    const char* what;
    QStringList tables;     // "name" or "name>referenced>referenced..."
    QStringList expected;
  };
  const QList<TCase> cases = {
      {"no references: the order given", {"c", "a", "b"}, {"c", "a", "b"}},
      {"a chain", {"a>b", "b>c", "c"}, {"c", "b", "a"}},
      {"a table referencing itself", {"a>a", "b"}, {"a", "b"}},
      {"two references", {"x>y>z", "y", "z>y"}, {"y", "z", "x"}},
      {"a circle: broken at a table of the circle", {"a>b", "b>c", "c>b", "d"}, {"d", "b", "a", "c"}},
      {"a table outside the list", {"a>zz", "b>a"}, {"a", "b"}},
  };
  for (const TCase& c : cases) {
    TDBTableCollection tables;
    std::vector<TDBTable*> list;
    for (const QString& spec : c.tables) {
      const QStringList parts = spec.split(u'>');
      auto* t = new TDBTable(nullptr);
      tables.add(t);
      list.push_back(t);
      TDBTableHolder* h = t->getHolder();
      h->TableName = parts.first();
      h->FKFieldList = new QList<TFKField*>;
      for (const QString& ref : parts.mid(1)) {
        auto* fk = new TFKField;
        fk->PKTableName = ref;
        fk->PKColumnName = fk->FKColumnName = QStringLiteral("id");
        h->FKFieldList->append(fk);
      }
    }
    QStringList got;
    for (const TDBTable* t : TablesInCreateOrder(list))
      got << t->getName();
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// ---- MariaDB: the server's own types run back ----

class DdlMaria : public ::testing::Test {
protected:
  void SetUp() override {
    KORVEL_REQUIRE_MARIA();
    const TMariaInfo m = MariaInfo();
    db = std::make_unique<TDirectDB>(nullptr, m.User, m.Password, NewMariaDatabaseDsn(QStringLiteral("ddl")), true);
    target = std::make_unique<TDirectDB>(nullptr, m.User, m.Password, NewMariaDatabaseDsn(QStringLiteral("ddlcopy")), true);
    ASSERT_TRUE(db->IsConnected());
    ASSERT_TRUE(target->IsConnected());
  }

  // The tables of the connection's database by name, read in full.
  static void Read(TDirectDB* db, const QStringList& names, TDBTableCollection& tables) {
    for (const QString& name : names) {
      auto* t = new TDBTable(db);
      tables.add(t);
      t->fill(nullptr, QString(), name, true);
    }
  }

  // What the server says of each column of the database: name, full type, null, default, extra,
  // and the checks it keeps.
  static QStringList ServerColumns(TDirectDB* db) {
    QStringList out;
    for (const char* sql :
         {"SELECT CONCAT_WS(' | ', TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, '-'), EXTRA) "
          "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION",
          "SELECT CONCAT_WS(' | ', TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE) FROM information_schema.CHECK_CONSTRAINTS "
          "WHERE CONSTRAINT_SCHEMA = DATABASE() ORDER BY TABLE_NAME, CONSTRAINT_NAME"}) {
      EXPECT_TRUE(db->ExecSQL(QString::fromLatin1(sql)));
      while (db->Fetch())
        out << db->GetData(1, 4096, QString());
      db->CloseCursor();
    }
    return out;
  }

  // Makes the tables with create, writes the script of them all, runs it in the empty database and
  // compares what both catalogs and both servers say of every table.
  void RunsBack(const QStringList& create, const QStringList& names) {
    for (const QString& sql : create)
      ASSERT_TRUE(Exec(db.get(), sql));
    TDBTableCollection before;
    Read(db.get(), names, before);
    const QString script = ScriptOfAllTables(db.get(), before);
    TStatementSplitter run(script, QStringLiteral("GO"), true, false);
    for (QString stmt; run.next(stmt);)
      EXPECT_TRUE(Exec(target.get(), stmt)) << script.toStdString();
    TDBTableCollection after;
    Read(target.get(), names, after);
    for (const QString& name : names) {
      // A table the script did not make (a statement failed above) is said, not dereferenced.
      auto* made = after.findTable(QString(), name);
      auto* source = before.findTable(QString(), name);
      ASSERT_TRUE(made && source) << name.toStdString() << " is missing from a catalog\n" << script.toStdString();
      EXPECT_EQ(Describe(made->getHolder()), Describe(source->getHolder())) << script.toStdString();
    }
    EXPECT_EQ(ServerColumns(target.get()), ServerColumns(db.get())) << script.toStdString();
  }

  std::unique_ptr<TDirectDB> db, target;
};

TEST_F(DdlMaria, ScriptOfTheDemoDatabaseRunsBackWhole) {
  RunsBack(DemoSchema(), {"categories", "customers", "order_items", "orders", "products", "regions"});
}

// Fraction digits, ENUM and SET values, JSON, unsigned and approximate numbers, AUTO_INCREMENT, a
// key of two columns, a foreign key to a table whose name sorts after its own.
TEST_F(DdlMaria, ServerTypesRunBackAsTheyWere) {
  RunsBack({QStringLiteral("CREATE TABLE kinds (id int NOT NULL AUTO_INCREMENT PRIMARY KEY, amount decimal(10,2) NOT NULL "
                           "DEFAULT 0.00, ratio double, small float, big bigint unsigned, seen timestamp NULL, at datetime(6), "
                           "at0 datetime, tm time(3), day date, status enum('open','it''s','x') NOT NULL DEFAULT 'open', "
                           "tags set('a','b'), doc json, memo text, bin blob, flag bit(1), code char(3), "
                           "name varchar(40) UNIQUE)"),
            QStringLiteral("CREATE TABLE kind_lines (kind_id int NOT NULL REFERENCES kinds(id), line_no int NOT NULL, "
                           "qty decimal(12,3), PRIMARY KEY (kind_id, line_no))")},
           {QStringLiteral("kinds"), QStringLiteral("kind_lines")});
  // The copy keeps values whole: a fraction of a double, microseconds, a key made by the server.
  ASSERT_TRUE(Exec(target.get(), QStringLiteral("INSERT INTO kinds (ratio, at, status) VALUES (1.5, '2024-01-02 03:04:05.123456', 'it''s')")));
  ASSERT_TRUE(target->ExecSQL(QStringLiteral("SELECT CONCAT_WS(' ', id, ratio, at, status) FROM kinds")));
  ASSERT_TRUE(target->Fetch());
  EXPECT_EQ(target->GetData(1, 255, QString()), QStringLiteral("1 1.5 2024-01-02 03:04:05.123456 it's"));
  target->CloseCursor();
}

// The session has moved to another database (USE) that holds a table of the same name with other
// types: the table's script keeps the types of the data source's table, whose columns the catalog
// read, not those of the session's current database.
TEST_F(DdlMaria, ServerTypesAreThoseOfTheDataSourcesDatabaseAfterAUse) {
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE moved (at datetime(6), n int unsigned)")));
  ASSERT_TRUE(Exec(target.get(), QStringLiteral("CREATE TABLE moved (at datetime, n int)")));
  ASSERT_TRUE(target->ExecSQL(QStringLiteral("SELECT DATABASE()")));
  ASSERT_TRUE(target->Fetch());
  const QString other = target->GetData(1, 255, QString());
  target->CloseCursor();
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("USE ") + db->SqlText().Name(other)));
  TDBTableCollection tables;
  Read(db.get(), {QStringLiteral("moved")}, tables);
  const QString script = ScriptOfAllTables(db.get(), tables).toLower();
  EXPECT_TRUE(script.contains(QLatin1String("datetime(6)"))) << script.toStdString();
  EXPECT_TRUE(script.contains(QLatin1String("unsigned"))) << script.toStdString();
}

// Both sessions without backslash escapes (the data sources' initial statement): the catalog
// still gives a text default as the server writes it for its default mode ('it''s \\ here'); the
// script writes it for the session, and the copy's defaults are the same values.
TEST_F(DdlMaria, TextDefaultsAreWrittenForTheSessionsBackslashMode) {
  const TMariaInfo m = MariaInfo();
  const QString init = QStringLiteral("InitStmt=SET SESSION sql_mode=CONCAT(@@sql_mode,',NO_BACKSLASH_ESCAPES')");
  QString from, to;
  ASSERT_FALSE(NewMariaDatabaseDsn(QStringLiteral("ddlnbe"), &from).isEmpty());
  ASSERT_FALSE(NewMariaDatabaseDsn(QStringLiteral("ddlnbecopy"), &to).isEmpty());
  db = std::make_unique<TDirectDB>(nullptr, m.User, m.Password, MariaDsnWith(from, {init}), true);
  target = std::make_unique<TDirectDB>(nullptr, m.User, m.Password, MariaDsnWith(to, {init}), true);
  ASSERT_TRUE(db->IsConnected());
  ASSERT_TRUE(target->IsConnected());
  ASSERT_EQ(db->SqlText().Dialect().literals, TSqlDialect::TLiterals::Standard);
  RunsBack({QStringLiteral("CREATE TABLE quotes (id int, note varchar(40) DEFAULT 'it''s \\ here', "
                           "path varchar(40) DEFAULT 'c:\\dir\\', plain varchar(10) DEFAULT 'x')")},
           {QStringLiteral("quotes")});
  ASSERT_TRUE(Exec(target.get(), QStringLiteral("INSERT INTO quotes (id) VALUES (1)")));
  ASSERT_TRUE(target->ExecSQL(QStringLiteral("SELECT CONCAT_WS('|', note, path, plain) FROM quotes")));
  ASSERT_TRUE(target->Fetch());
  EXPECT_EQ(target->GetData(1, 255, QString()), QStringLiteral("it's \\ here|c:\\dir\\|x"));
  target->CloseCursor();
}

// A table the server does not hold (drawn in a model): its types are written from the driver's
// type list, whose create parameters MariaDB's driver gives wrongly for some types: a date-time
// type takes its fraction digits only (its size is a display length), an approximate number no
// scale.
TEST_F(DdlMaria, TypesOfATableTheServerDoesNotHold) {
  TDBTable t(db.get());
  TDBTableHolder* h = t.getHolder();
  h->TableName = QStringLiteral("drawn");
  h->KeysPending = false;
  h->FieldList = new QList<TDBFields*>;
  const struct {
    const char* name;
    qint16 sqlType;
    const char* type;
    int size;
    qint16 digits;
    const char* expected;
  } cases[] = {
      {"seen", SQL_TIMESTAMP, "TIMESTAMP", 19, 0, "TIMESTAMP"},
      {"at", SQL_TIMESTAMP, "TIMESTAMP", 26, 6, "TIMESTAMP(6)"},
      {"ratio", SQL_DOUBLE, "DOUBLE", 15, 0, "DOUBLE"},
      {"amount", SQL_DECIMAL, "DECIMAL", 10, 2, "DECIMAL(10, 2)"},
      {"name", SQL_VARCHAR, "VARCHAR", 40, 0, "VARCHAR(40)"},
  };
  for (const auto& c : cases) {
    TDBFields* f = Column(c.name, c.sqlType, c.type, c.size, true);
    f->ibScale = c.digits;
    h->FieldList->append(f);
    EXPECT_EQ(getDataTypeText(f, db.get()), QString::fromLatin1(c.expected)) << c.name;
  }
  // The script runs.
  for (const QString& stmt : Statements(t.getCreateTableScript(db.get(), nullptr, false)))
    EXPECT_TRUE(Exec(target.get(), stmt));
}

// ---- Awkward names: every name of the shared table, on tables, columns, keys and indexes ----

// A name quoted by hand, for the statements that build the source tables.
QString Q(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// The tables of one owner as (name, Describe) pairs, sorted by name.
QStringList TableNames(TDirectDB* db, const QString& owner) {
  TDBTableCollection tables;
  EXPECT_TRUE(db->FillTableCollection(KindTable, &tables, owner, QString()));
  QStringList names;
  for (const TDBTable* t : tables.items)
    names << t->getHolder()->TableName;
  names.sort();
  return names;
}

TEST_P(Ddl, ScriptsOfAwkwardNamesRunBackAsTheSameTablesAndNothingElse) {
  const QString s = src.schema.isEmpty() ? QString() : src.schema + u'.';
  const auto& cases = hostile::Names();
  // Table i: a key column named as the table, a text column with a default, a column that
  // references table i - 1 by its key (named as that table), and an index named after the table.
  QStringList names;
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const QString n = cases[i].name;
    names << n;
    QString create = QStringLiteral("CREATE TABLE %1%2 (%2 integer NOT NULL PRIMARY KEY, memo text, "
                                    "note varchar(20) DEFAULT 'it''s'")
                         .arg(s, Q(n));
    if (i > 0) {
      const QString parent = cases[i - 1].name;
      create += QStringLiteral(", %1 integer REFERENCES %2%1(%1)").arg(Q(parent), s);
    }
    create += u')';
    ASSERT_TRUE(Exec(db.get(), create)) << cases[i].label;
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE INDEX %1 ON %2%3(note)").arg(Q(n + QStringLiteral(" ix")), s, Q(n))))
        << cases[i].label;
  }
  names.sort();
  ASSERT_EQ(TableNames(db.get(), src.schema), names);

  TReadBack before;
  before.read(db.get(), src.schema);
  QStringList scripts, drops;
  QMap<QString, std::string> described;
  for (const auto& c : cases) {
    TDBTable* t = before.tables.findTable(src.schema, c.name);
    ASSERT_TRUE(t) << c.label;
    described[c.name] = Describe(t->getHolder());
    const QString script = t->getCreateTableScript(db.get(), nullptr, true);
    scripts << script;
    drops.prepend(t->getDropTableScript(true));
    // A comment line holds the whole name: nothing of it starts a line of its own.
    for (const QString& line : script.split(CRLF))
      EXPECT_FALSE(line.startsWith(QStringLiteral("b; drop"))) << c.label << "\n" << script.toStdString();
    // A size the driver does not know is left out.
    EXPECT_FALSE(script.contains(QStringLiteral("(0)"))) << c.label << "\n" << script.toStdString();
  }

  // An empty database (PostgreSQL: the schema emptied) that holds a table the scripts must not touch.
  std::unique_ptr<TDirectDB> fresh;
  TDirectDB* target = db.get();
  if (pg()) {
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("DROP SCHEMA %1 CASCADE").arg(src.schema)));
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE SCHEMA %1").arg(src.schema)));
  } else {
    fresh = std::make_unique<TDirectDB>(nullptr, QStringLiteral("u"), QStringLiteral("p"),
                                        NewSqliteDsn(nullptr, QStringLiteral("names")), true);
    ASSERT_TRUE(fresh->IsConnected());
    target = fresh.get();
  }
  ASSERT_TRUE(Exec(target, QStringLiteral("CREATE TABLE %1victim (id integer)").arg(s)));

  for (qsizetype i = 0; i < scripts.size(); ++i)
    for (const QString& stmt : Statements(scripts[i]))
      EXPECT_TRUE(Exec(target, stmt)) << cases[i].label << "\n" << scripts[i].toStdString();

  QStringList expected = names;
  expected << QStringLiteral("victim");
  expected.sort();
  EXPECT_EQ(TableNames(target, src.schema), expected);
  TReadBack after;
  after.read(target, src.schema);
  for (const auto& c : cases) {
    TDBTable* t = after.tables.findTable(src.schema, c.name);
    ASSERT_TRUE(t) << c.label;
    EXPECT_EQ(Describe(t->getHolder()), described[c.name]) << c.label;
  }

  // The drop scripts drop those tables, and only them.
  for (const QString& drop : drops)
    for (const QString& stmt : Statements(drop))
      EXPECT_TRUE(Exec(target, stmt)) << drop.toStdString();
  EXPECT_EQ(TableNames(target, src.schema), QStringList{QStringLiteral("victim")});
}

} // namespace

// PostgreSQL's numeric without precision, which its driver's catalog describes as numeric(28,6), is
// written as declared: the table the script makes keeps every digit of its values.
TEST_P(Ddl, ANumericWithoutPrecisionIsWrittenWithoutOne) {
  if (!pg())
    GTEST_SKIP() << "a type of PostgreSQL";
  const QString s = src.schema + u'.';
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("CREATE TABLE %1amounts (id integer, n numeric NOT NULL, p numeric(10,2))").arg(s)));
  TReadBack before;
  before.read(db.get(), src.schema);
  TDBTable* t = before.tables.findTable(src.q(QStringLiteral("amounts")));
  ASSERT_TRUE(t);
  const QString script = t->getCreateTableScript(db.get(), nullptr, false);
  TDirectDB* target = emptyTarget();
  ASSERT_TRUE(target);
  for (const QString& stmt : Statements(script))
    EXPECT_TRUE(Exec(target, stmt)) << script.toStdString();
  EXPECT_TRUE(Exec(target, QStringLiteral("INSERT INTO %1amounts VALUES (1, 1e-30, 1.25)").arg(s)));
  ASSERT_TRUE(target->ExecSQL(QStringLiteral("SELECT n::text || ' ' || p::text FROM %1amounts").arg(s)));
  ASSERT_TRUE(target->Fetch());
  EXPECT_EQ(target->GetData(1, 255, QString()), QStringLiteral("0.000000000000000000000000000001 1.25")) << script.toStdString();
  target->CloseCursor();
  // NOT NULL is kept with it.
  EXPECT_FALSE(target->ExecSQL(QStringLiteral("INSERT INTO %1amounts VALUES (2, NULL, NULL)").arg(s)));
  target->CloseCursor();
}
