/*
 * Tests the database plug-ins. TDBPlugin reads one XML plug-in file, validates its tree, reads its
 * attributes and parameters, and builds SQL by filling each ? of a query with a literal of a value
 * looked up in a symbol table; it also builds extension nodes level by level and reads code
 * templates. TDBPluginCollection loads the plug-in files of the program folder, and the free
 * functions SubstituteRowMarkers, SqlLiteral, SubstituteCodeTemplate and ApplyCodeTemplates
 * rewrite SQL text token by token. Helpers write each plug-in to a fresh temporary folder, the
 * Prompts() recorder catches every box, and the query tests share one SQLite connection opened
 * once for their suite.
 */
#include "core/Contalgo.h"
#include "core/Ctparser.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

// Holds the three sections every valid plug-in needs, each supported and each with a one-statement
// DDL query and an empty parameter list. Each section sits on a line of its own, so section(u'\n',
// 0, 1) keeps view and storedProcedures and drops triggers.
const QString Mandatory = QStringLiteral(
    "  <view supported=\"yes\"><viewDDL supported=\"yes\"><query><sqlString>select 1</sqlString><paramList/></query>"
    "</viewDDL></view>\n"
    "  <storedProcedures supported=\"yes\"><storedProcDDL supported=\"yes\"><query><sqlString>select 2</sqlString>"
    "<paramList/></query></storedProcDDL></storedProcedures>\n"
    "  <triggers supported=\"yes\"><triggerDDL supported=\"yes\"><query><sqlString>select 3</sqlString><paramList/>"
    "</query></triggerDDL></triggers>\n");

// A plug-in file: the root with the given attributes around body.
QString PluginText(const QString& body, const QString& rootAttrs = QStringLiteral(
                                            "dbName=\"Test DB\" dbAlias=\"Test\" version=\"1.0\"")) {
  // Without rootAttrs the root gets dbName, dbAlias and version, which covers every attribute
  // validation asks for.
  return QStringLiteral("<?xml version=\"1.0\"?>\n<KorvelDatabaseType ") + rootAttrs + QStringLiteral(">\n") + body +
         QStringLiteral("</KorvelDatabaseType>\n");
}

// A failed open is reported but not fatal, and the path is returned all the same. The QFile closes
// the file when it goes out of scope, before the caller uses the path.
QString WriteText(const QString& folder, const QString& name, const QString& text) {
  const QString path = folder + u'/' + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text.toUtf8());
  return path;
}

// Each plug-in gets a folder of its own, so files from earlier calls never mix; TDBPlugin is given
// the file's path.
std::unique_ptr<TDBPlugin> MakePlugin(const QString& text) {
  return std::make_unique<TDBPlugin>(WriteText(NewTmpDir(QStringLiteral("plugin")), QStringLiteral("kvxTest.xml"), text));
}

// Points the program folder somewhere else for one test.
class TProgramDirGuard {
public:
  // Keeps the variable's earlier state, points it at dir and resets the cached paths. The
  // destructor puts the state back and resets again, so the next test sees the folder it had
  // before.
  explicit TProgramDirGuard(const QString& dir)
      : m_wasSet(qEnvironmentVariableIsSet("KORVEL_PROGRAM_DIR")), m_old(qgetenv("KORVEL_PROGRAM_DIR")) {
    qputenv("KORVEL_PROGRAM_DIR", dir.toUtf8());
    ResetProgramPaths();
  }
  ~TProgramDirGuard() {
    if (m_wasSet)
      qputenv("KORVEL_PROGRAM_DIR", m_old);
    else
      qunsetenv("KORVEL_PROGRAM_DIR");
    ResetProgramPaths();
  }

private:
  // Tells an unset variable apart from one set to an empty value, since qgetenv returns the same
  // for both.
  bool m_wasSet;
  QByteArray m_old;
};

// gtest prints std::string values on failure, so texts compared through S show up in the message.
std::string S(const QString& s) { return s.toStdString(); }

class PluginTest : public ::testing::Test {
protected:
  // Every test starts with no recorded boxes, so a count of boxes covers only that test's own
  // calls.
  void SetUp() override { Prompts().Clear(); }
};

// ---- Validation -------------------------------------------------------------------------------

TEST_F(PluginTest, ValidationReportsEveryProblemInOrder) {
  // A valid level-1 extension; the cases alter it so that each change causes one error.
  const QString ext = QStringLiteral(
      "<extension name=\"E\" level=\"1\" displayType=\"Korvel_GridView\" hasChildren=\"no\" useInDBDiff=\"no\">"
      "<query><sqlString>x</sqlString><paramList/></query></extension>");
  struct TCase {
    const char* what;
    QString text;
    QStringList lines;
  };
  // Each case lists the error lines expected, in order, and an empty list means validation passes.
  // In "root attributes" only dbAlias is given, so both dbName and version are reported. In
  // "extension attributes" the bare extension lacks all five attributes and its query, the second
  // has three values out of range ("Yes" does not count as yes), and neither the nested level-9
  // extension nor the other element adds a line.
  const QList<TCase> cases = {
      {"valid", PluginText(Mandatory + QStringLiteral("<extendedNodes>") + ext + QStringLiteral("</extendedNodes>")), {}},
      {"root attributes", PluginText(Mandatory, QStringLiteral("dbAlias=\"x\"")),
       {QStringLiteral("Node KorvelDatabaseType MUST have an attribute name called dbName"),
        QStringLiteral("Node KorvelDatabaseType MUST have an attribute name called version")}},
      {"root without children", PluginText(QString()),
       {QStringLiteral("view, storedProcedure and triggers are mandatory nodes in the plugin")}},
      {"no KorvelDatabaseType", QStringLiteral("<Other/>"),
       {QStringLiteral("Node KorvelDatabaseType MUST be the root element of the plugin")}},
      {"view without supported, extension of level 3",
       PluginText(QString(Mandatory).replace(QStringLiteral("<view supported=\"yes\">"), QStringLiteral("<view>")) +
                  QStringLiteral("<extendedNodes>") + QString(ext).replace(QStringLiteral("level=\"1\""),
                                                                           QStringLiteral("level=\"3\"")) +
                  QStringLiteral("</extendedNodes>")),
       {QStringLiteral("view node MUST have an attribute name called supported"),
        QStringLiteral("The level attribute in the extension node must be either 1 or 2")}},
      {"sections without DDL or query",
       PluginText(QStringLiteral("<view supported=\"yes\"/>\n"
                                 "<storedProcedures><storedProcDDL><!-- none --><query/></storedProcDDL></storedProcedures>\n"
                                 "<triggers supported=\"no\"><triggerDDL><sqlString/></triggerDDL></triggers>\n")),
       {QStringLiteral("view node MUST have a child node called viewDDL"),
        QStringLiteral("storedProcedure node MUST have an attribute name called supported"),
        QStringLiteral("storedProcDDL node MUST have a child node called query"),
        QStringLiteral("triggerDDL node MUST have a child node called query")}},
      {"missing section",
       PluginText(QString(Mandatory).section(u'\n', 0, 1) + u'\n'),
       {QStringLiteral("view, storedProcedure and triggers are mandatory nodes in the plugin")}},
      {"query children",
       PluginText(QString(Mandatory)
                      .replace(QStringLiteral("<sqlString>select 1</sqlString><paramList/>"),
                               QStringLiteral("<sqlString>select 1</sqlString><paramList/><resultSet/>"))
                      .replace(QStringLiteral("<sqlString>select 2</sqlString><paramList/>"),
                               QStringLiteral("<columns/><paramList><param/><param position=\"1\" datatype=\"x\" "
                                              "value=\"v\" tag=\"\"/></paramList>"))
                      .replace(QStringLiteral("<sqlString>select 3</sqlString><paramList/>"), QStringLiteral("text"))),
       {QStringLiteral("Unexpected node columns found. Expected nodes are sqlString, paramList, resultSet"),
        QStringLiteral("position attribute is missing from param node"),
        QStringLiteral("datatype attribute is missing from param node"),
        QStringLiteral("value attribute is missing from param node"),
        QStringLiteral("tag attribute is missing from param node"),
        QStringLiteral("<sqlstr> is a mandatory element in the query node, which is missing."),
        QStringLiteral("<paramList> is a mandatory element in the query node, which is missing."),
        QStringLiteral("<sqlstr> is a mandatory element in the query node, which is missing.")}},
      {"extension attributes",
       PluginText(Mandatory + QStringLiteral("<extendedNodes><extension><extension level=\"9\"/></extension>"
                                             "<extension level=\"2\" name=\"n\" displayType=\"Tree\" "
                                             "hasChildren=\"Yes\" useInDBDiff=\"maybe\"><query><sqlString>s"
                                             "</sqlString><paramList/></query></extension>"
                                             "<other level=\"7\"/></extendedNodes>")),
       {QStringLiteral("There MUST be an attribute called 'level' in extension node"),
        QStringLiteral("There MUST be an attribute called 'name' in extension node"),
        QStringLiteral("There MUST be an attribute called 'displayType' in extension node"),
        QStringLiteral("There MUST be an attribute called 'hasChildren' in extension node"),
        QStringLiteral("There MUST be an attribute called 'useInDBDiff' in extension node"),
        QStringLiteral("Extension node MUST have a query node and optionally another extension node"),
        QStringLiteral("displayType MUST either Korvel_TreeView, Korvel_GridView, Korvel_TextView or Korvel_ListView"),
        QStringLiteral("hasChildren MUST either yes or no"), QStringLiteral("useInDBDiff MUST either yes or no")}},
  };
  // Each expected line ends with CRLF, the way getErrors joins them.
  for (const TCase& c : cases) {
    auto p = MakePlugin(c.text);
    QString expected;
    for (const QString& l : c.lines)
      expected += l + QStringLiteral("\r\n");
    // validate returns true only when it found no problem.
    EXPECT_EQ(p->validate(), c.lines.isEmpty()) << c.what;
    EXPECT_EQ(S(p->getErrors()), S(expected)) << c.what;
    // A second run starts from an empty error text.
    p->validate();
    EXPECT_EQ(S(p->getErrors()), S(expected)) << c.what;
  }
  // Validation reports through getErrors and shows no box.
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// ---- Accessors --------------------------------------------------------------------------------

TEST_F(PluginTest, AccessorsReadTheTreeAsWritten) {
  // The view section stays supported while its viewDDL says no, and the triggers section says
  // "Yes". The parameters include a duplicate name, names without values and a value without a
  // name.
  auto p = MakePlugin(PluginText(
      QString(Mandatory)
              .replace(QStringLiteral("<viewDDL supported=\"yes\">"), QStringLiteral("<viewDDL supported=\"no\">"))
              .replace(QStringLiteral("<triggers supported=\"yes\">"), QStringLiteral("<triggers supported=\"Yes\">")) +
          QStringLiteral("<somewhere><parameters>\n"
                         "  <p name=\"A\" value=\"1\"/><p name=\"B\"/><p name=\"B\" value=\"2\"/><p name=\"C\"/>\n"
                         "  <p value=\"nameless\"/>\n"
                         "</parameters></somewhere>\n"),
      QStringLiteral("dbName=\"SQL Server\" dbAlias=\"\" version=\"2\"")));
  // The extra somewhere element does not make the plug-in invalid.
  EXPECT_TRUE(p->validate()) << S(p->getErrors());
  EXPECT_EQ(p->getDBName(), QStringLiteral("SQL Server"));
  // An empty dbAlias attribute gives an empty alias.
  EXPECT_EQ(p->getDBAlias(), QString());
  EXPECT_EQ(p->getDBAlias(), QString());
  EXPECT_TRUE(p->getFileName().endsWith(QStringLiteral("/kvxTest.xml")));

  // viewsSupported follows the view section's own attribute, not the viewDDL's.
  EXPECT_TRUE(p->viewsSupported());
  EXPECT_EQ(p->getViewDDLQuery(QStringLiteral("o"), QStringLiteral("n"), nullptr), QString());
  EXPECT_TRUE(p->storedProcDDLSupported());
  // Only the lower-case "yes" counts.
  EXPECT_FALSE(p->triggersSupported()) << "\"Yes\" is not \"yes\"";

  struct TCase {
    QString name, value;
    int boxes;
  };
  // Each case gives the name asked for, the value expected and the number of boxes. The first B
  // has no value, so one box is shown and the value comes from the second B. C has no value, and
  // each call shows its box again. Names match case-sensitively, so "a" finds nothing and shows
  // nothing, and an empty name gives an empty value without a box.
  for (const TCase& c : QList<TCase>{{QStringLiteral("A"), QStringLiteral("1"), 0},
                                     {QStringLiteral("B"), QStringLiteral("2"), 1},
                                     {QStringLiteral("C"), QString(), 1},
                                     {QStringLiteral("C"), QString(), 1},
                                     {QStringLiteral("a"), QString(), 0},
                                     {QString(), QString(), 0}}) {
    Prompts().Clear();
    EXPECT_EQ(p->getParameter(c.name), c.value) << S(c.name);
    ASSERT_EQ(Prompts().Asked().size(), c.boxes) << S(c.name);
    for (const auto& asked : Prompts().Asked()) {
      EXPECT_EQ(asked.Text, QStringLiteral("The value attribute of the parameter node is missing in the XML file"));
      EXPECT_EQ(asked.Kind, TBoxKind::Error);
    }
  }

  // A root with no children has nothing supported and no parameters, extensions or templates.
  // processExtensions with no connection and no extendedNodes element leaves the list empty.
  auto bare = MakePlugin(PluginText(QString()));
  EXPECT_FALSE(bare->viewsSupported());
  EXPECT_FALSE(bare->triggersSupported());
  EXPECT_FALSE(bare->storedProcDDLSupported());
  EXPECT_EQ(bare->getParameter(QStringLiteral("FetchParentRelationship")), QString());
  EXPECT_TRUE(bare->getExtendedNodes().isEmpty());
  bare->processExtensions(nullptr, QStringLiteral("%"), QString());
  EXPECT_TRUE(bare->getExtendedNodes().isEmpty());
  EXPECT_TRUE(bare->getCodeTemplates().isEmpty());
}

// ---- The collection ---------------------------------------------------------------------------

TEST_F(PluginTest, CollectionLoadsTheValidKvxFilesInNameOrder) {
  // Only files whose names start with kvx, in any case, and end in .xml are taken, so
  // oracle_kvx.xml and kvx.txt are skipped. Of the eight taken, four load. The two that do not
  // parse, the dangling link and the one that fails validation each give one box.
  const QString dir = NewTmpDir(QStringLiteral("plugins"));
  auto valid = [](const QString& name, const QString& alias) {
    return PluginText(Mandatory, QStringLiteral("dbName=\"%1\" dbAlias=\"%2\" version=\"1\"").arg(name, alias));
  };
  WriteText(dir, QStringLiteral("KVX_0empty.xml"), valid(QString(), QStringLiteral("NoName")));
  WriteText(dir, QStringLiteral("KVX_Oracle.xml"), valid(QStringLiteral("Oracle"), QStringLiteral("Oracle")));
  WriteText(dir, QStringLiteral("kvxA_first.xml"), valid(QStringLiteral("SQL Server"), QStringLiteral("Dup")));
  WriteText(dir, QStringLiteral("kvxB_second.xml"), valid(QStringLiteral("sql server"), QStringLiteral("Dup")));
  WriteText(dir, QStringLiteral("kvxBroken.xml"), QStringLiteral("<KorvelDatabaseType><view></KorvelDatabaseType>"));
  WriteText(dir, QStringLiteral("kvxGarbage.xml"), QStringLiteral("<KorvelDatabaseType a=1>"));
  WriteText(dir, QStringLiteral("kvxInvalid.xml"), PluginText(QString()));
  // A link to a file that does not exist, so that loading hits the file-not-found case.
  ASSERT_TRUE(QFile::link(dir + QStringLiteral("/nothing-here.xml"), dir + QStringLiteral("/kvxGone.xml")));
  WriteText(dir, QStringLiteral("oracle_kvx.xml"), valid(QStringLiteral("Other"), QStringLiteral("Other")));
  WriteText(dir, QStringLiteral("kvx.txt"), valid(QStringLiteral("Text"), QStringLiteral("Text")));

  TProgramDirGuard guard(dir);
  const QString folder = ProgramDir();
  TDBPluginCollection c;
  c.loadPlugins();

  QStringList aliases(QStringLiteral("Generic ODBC"));
  // The count is the number of plug-ins added (4), not the size of the list, which keeps its first
  // entry; with no list the result is -1.
  EXPECT_EQ(c.fillAliases(&aliases), 4);
  EXPECT_EQ(aliases, (QStringList{QStringLiteral("Generic ODBC"), QStringLiteral("NoName"), QStringLiteral("Oracle"),
                                  QStringLiteral("Dup"), QStringLiteral("Dup")}));
  EXPECT_EQ(c.fillAliases(nullptr), -1);
  // findByAlias gives the first plug-in in file order whose alias matches case-sensitively. Of the
  // two named "Dup" it returns the one in kvxA_first.xml, and "dup" finds none. oracle_kvx.xml was
  // never loaded, so "Other" finds none.
  ASSERT_NE(c.findByAlias(QStringLiteral("Dup")), nullptr);
  EXPECT_EQ(c.findByAlias(QStringLiteral("Dup"))->getFileName(), folder + QStringLiteral("kvxA_first.xml"));
  EXPECT_EQ(c.findByAlias(QStringLiteral("dup")), nullptr);
  EXPECT_EQ(c.findByAlias(QStringLiteral("Other")), nullptr);
  // As these cases show, findByDBName gives the first plug-in whose dbName appears,
  // case-sensitively, inside the given name. "Microsoft SQL Server" holds "SQL Server" from
  // kvxA_first, while the lower-case name holds only "sql server" from kvxB_second.
  EXPECT_EQ(c.findByDBName(QStringLiteral("Microsoft SQL Server")), c.findByAlias(QStringLiteral("Dup")));
  ASSERT_NE(c.findByDBName(QStringLiteral("microsoft sql server 2019")), nullptr);
  EXPECT_EQ(c.findByDBName(QStringLiteral("microsoft sql server 2019"))->getFileName(),
            folder + QStringLiteral("kvxB_second.xml"));
  EXPECT_EQ(c.findByDBName(QStringLiteral("Oracle 19c"))->getDBAlias(), QStringLiteral("Oracle"));
  // The empty dbName of KVX_0empty, which every name would contain, is not matched.
  EXPECT_EQ(c.findByDBName(QStringLiteral("PostgreSQL")), nullptr) << "an empty DBMS name never matches";

  // One error box per file that did not load; the others loaded all the same.
  const QStringList texts = Prompts().AskedTexts();
  // The boxes come in file order: two parse errors, then the missing file, then the file that
  // parsed but failed validation, whose box lists its error lines after a blank line.
  ASSERT_EQ(texts.size(), 4) << S(texts.join(u'|'));
  EXPECT_EQ(S(texts[0]), S(QStringLiteral("XML Parsing error in ") + folder +
                           QStringLiteral("kvxBroken.xml. Invalid end tag. Expected a </view>, but found a "
                                          "</KorvelDatabaseType>. This file will not be loaded as plugin")));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("XML Parsing error in ") + folder + QStringLiteral("kvxGarbage.xml. ")))
      << S(texts[1]);
  EXPECT_EQ(S(texts[2]), S(QStringLiteral("File ") + folder + QStringLiteral("kvxGone.xml not found")));
  EXPECT_EQ(S(texts[3]), S(QStringLiteral("Errors found in plugin file kvxInvalid.xml\r\n\r\n"
                                          "view, storedProcedure and triggers are mandatory nodes in the plugin\r\n")));
  for (const auto& asked : Prompts().Asked())
    EXPECT_EQ(asked.Kind, TBoxKind::Error);
}

// An empty folder loads nothing and shows no box, and every lookup gives null, even one for an
// empty alias.
TEST_F(PluginTest, CollectionOfAnEmptyFolderFindsNothing) {
  TProgramDirGuard guard(NewTmpDir(QStringLiteral("empty")));
  TDBPluginCollection c;
  c.loadPlugins();
  QStringList aliases;
  EXPECT_EQ(c.fillAliases(&aliases), 0);
  EXPECT_TRUE(aliases.isEmpty());
  EXPECT_EQ(c.findByAlias(QString()), nullptr);
  EXPECT_EQ(c.findByDBName(QStringLiteral("SQLite")), nullptr);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// getInstance gives the same collection on each call. The three shipped plug-ins come in that
// order, and finding each by its DB name gives the same result as finding it by its alias.
TEST_F(PluginTest, TheProgramCollectionHoldsTheShippedPlugins) {
  // The program folder of the tests is the build folder, where the build copies data/.
  TDBPluginCollection* c = TDBPluginCollection::getInstance();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(TDBPluginCollection::getInstance(), c);
  QStringList aliases;
  c->fillAliases(&aliases);
  EXPECT_EQ(aliases, (QStringList{QStringLiteral("MariaDB"), QStringLiteral("PostgreSQL"), QStringLiteral("SQLite")}));
  EXPECT_EQ(c->findByDBName(QStringLiteral("MariaDB")), c->findByAlias(QStringLiteral("MariaDB")));
  EXPECT_EQ(c->findByDBName(QStringLiteral("SQLite")), c->findByAlias(QStringLiteral("SQLite")));
  EXPECT_EQ(c->findByDBName(QStringLiteral("PostgreSQL")), c->findByAlias(QStringLiteral("PostgreSQL")));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));
}

// ---- Queries ----------------------------------------------------------------------------------

// A connection whose type list gives varchar ('...'), integer (bare) and varbinary (0x...).
class PluginQueryTest : public PluginTest {
protected:
  // One SQLite connection is opened before the suite's first test and deleted, with the pointer
  // cleared, after its last.
  static void SetUpTestSuite() {
    s_db = new TDirectDB(nullptr, QStringLiteral("korvel"), QString(), NewSqliteDsn(nullptr, QStringLiteral("q")), true);
  }
  static void TearDownTestSuite() {
    delete s_db;
    s_db = nullptr;
  }
  static TDirectDB* s_db;
};
TDirectDB* PluginQueryTest::s_db = nullptr;

// A query element of a document of its own.
struct TQueryDoc {
  // parser is declared before doc, so it is built first and destroyed last, after the document
  // that holds its pointer.
  std::unique_ptr<TXmlParser> parser = std::make_unique<TXmlParser>();
  std::unique_ptr<TDOMDocument> doc = std::make_unique<TDOMDocument>(parser.get());
  // Points into doc, so it stays valid only while the TQueryDoc lives.
  TDOMElement* sqlString = nullptr;
};

// Writes the query text to a fresh file, loads it and finds its sqlString element, which is what
// buildQuery takes.
std::unique_ptr<TQueryDoc> QueryDoc(const QString& queryXml) {
  auto q = std::make_unique<TQueryDoc>();
  q->doc->loadFromFile(WriteText(NewTmpDir(QStringLiteral("query")), QStringLiteral("q.xml"), queryXml));
  q->sqlString = TDBPlugin::findElement(q->doc.get(), QStringLiteral("sqlString"), true);
  return q;
}

// value names a symbol to look up in the table that buildQuery gets; the "tags" case shows how tag
// changes the value.
QString Param(const QString& value, const QString& type = QStringLiteral("varchar"), const QString& tag = QString()) {
  return QStringLiteral("<param position=\"0\" datatype=\"%1\" value=\"%2\" tag=\"%3\"/>").arg(type, value, tag);
}

// Markers are filled in order by the parameters whose value is not empty; a parameter with an
// empty or unknown value fills none, and the next one takes its marker. With a tag, the value is
// the parent value followed by the tag, trimmed and zero-padded to three digits: an empty parent
// with tag " 007 " gives '007', tag 1234 stays '1234', and parent "::DATA::" with tag 1 gives
// '::DATA::001'. Varchar values are quoted with their quotes doubled; an integer value that is a
// number goes in bare, and any other text is quoted.
TEST_F(PluginQueryTest, BuildQueryWritesEachValueAsALiteralOfItsMarker) {
  ASSERT_TRUE(s_db->IsConnected());
  auto p = MakePlugin(PluginText(Mandatory));
  const QString schema = QStringLiteral("Korvel_SCHEMA"), obj = QStringLiteral("Korvel_OBJNAME"),
                full = QStringLiteral("Korvel_FULLOBJNAME"), parent = QStringLiteral("Korvel_PARENTVALUE");
  struct TCase {
    const char* what;
    QString sql;
    QStringList params;
    QString schema, name, full, parent;
    QString expected;
  };
  const QList<TCase> cases = {
      {"owner and name", QStringLiteral("select text from sys.views where owner = ? and name = ?"),
       {Param(schema), Param(obj)}, QStringLiteral("dbo"), QStringLiteral("orders"), {}, {},
       QStringLiteral("select text from sys.views where owner = 'dbo' and name = 'orders'")},
      {"an empty owner fills no marker: the name takes the first", QStringLiteral("select text from sys.views where owner = ? and name = ?"),
       {Param(schema), Param(obj)}, QString(), QStringLiteral("orders"), {}, {},
       QStringLiteral("select text from sys.views where owner = 'orders' and name = ?")},
      {"quote and question mark stay inside their literal", QStringLiteral("where a = ? and b = ?"),
       {Param(schema), Param(obj)}, QStringLiteral("it's? '--"), QStringLiteral("x"), {}, {},
       QStringLiteral("where a = 'it''s? ''--' and b = 'x'")},
      {"markers inside literals and quoted names are text",
       QStringLiteral("select '?', \"a?\" as \"b\"\"?\" where c = 'it''s ?' and d = ?"), {Param(obj)}, {},
       QStringLiteral("o"), {}, {},
       QStringLiteral("select '?', \"a?\" as \"b\"\"?\" where c = 'it''s ?' and d = 'o'")},
      {"number bare, other text quoted for a type without quotes", QStringLiteral("where id = ? or id = ?"),
       {Param(schema, QStringLiteral("INTEGER")), Param(obj, QStringLiteral("integer"))}, QStringLiteral("-4.5e3"),
       QStringLiteral("1 or 1=1; drop table t"), {}, {},
       QStringLiteral("where id = -4.5e3 or id = '1 or 1=1; drop table t'")},
      {"tags", QStringLiteral("? ? ? ? ? ?"),
       {Param(parent, QStringLiteral("varchar"), QStringLiteral("7")),
        Param(parent, QStringLiteral("varchar"), QStringLiteral("07")),
        Param(parent, QStringLiteral("varchar"), QStringLiteral(" 007 ")),
        Param(parent, QStringLiteral("varchar"), QStringLiteral("1234")), Param(parent),
        Param(parent, QStringLiteral("integer"), QStringLiteral("2"))},
       {}, {}, {}, QString(), QStringLiteral("'007' '007' '007' '1234' 002 ?")},
      {"row markers of the level below", QStringLiteral("where a = ? and b = ?"),
       {Param(parent, QStringLiteral("varchar"), QStringLiteral("1")),
        Param(parent, QStringLiteral("integer"), QStringLiteral("3"))},
       {}, {}, {}, QStringLiteral("::DATA::"), QStringLiteral("where a = '::DATA::001' and b = ::DATA::003")},
      {"symbols not in the table and unknown values fill no marker", QStringLiteral("? ? ? ?"),
       {Param(full), Param(QStringLiteral("Korvel_OTHER")), Param(obj)}, {}, QStringLiteral("n"), QString(), {},
       QStringLiteral("'n' ? ? ?")},
      {"full name", QStringLiteral("? ?"), {Param(full), Param(obj)}, {}, QStringLiteral("n"), QStringLiteral(".n"), {},
       QStringLiteral("'.n' 'n'")},
      // The connection is SQLite's: its own tokens (PostgreSQL's E'...' and $q$...$q$ are not).
      {"markers in comments, literals and bracket names are text",
       QStringLiteral("select 1 -- owner?\n/* name? 'x */ where a = '?''?' and b = [?'] and c = ?"),
       {Param(obj)}, {}, QStringLiteral("o"), {}, {},
       QStringLiteral("select 1 -- owner?\n/* name? 'x */ where a = '?''?' and b = [?'] and c = 'o'")},
  };
  for (const TCase& c : cases) {
    auto q = QueryDoc(QStringLiteral("<query><sqlString><![CDATA[%1]]></sqlString><paramList>%2</paramList></query>")
                          .arg(c.sql, c.params.join(QString())));
    THashtable symbols;
    // The table keeps pointers, so the values live in these locals until buildQuery returns.
    QString s = c.schema, n = c.name, f = c.full, pv = c.parent;
    symbols.put(QStringLiteral("Korvel_SCHEMA"), &s);
    symbols.put(QStringLiteral("Korvel_OBJNAME"), &n);
    // A null full name is left out of the table entirely, while an empty schema or parent value is
    // put in as empty text; neither fills a marker.
    if (!c.full.isNull())
      symbols.put(QStringLiteral("Korvel_FULLOBJNAME"), &f);
    symbols.put(QStringLiteral("Korvel_PARENTVALUE"), &pv);
    EXPECT_EQ(S(p->buildQuery(q->sqlString, &symbols, s_db)), S(c.expected)) << c.what;
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << S(Prompts().AskedTexts().join(u'|'));

  // Plain text is packed by the scanner.
  auto plain = QueryDoc(QStringLiteral("<query><sqlString>\n select\n   ?\n</sqlString><paramList>") + Param(obj) +
                        QStringLiteral("</paramList></query>"));
  THashtable symbols;
  QString n = QStringLiteral("x");
  symbols.put(QStringLiteral("Korvel_OBJNAME"), &n);
  EXPECT_EQ(p->buildQuery(plain->sqlString, &symbols, s_db), QStringLiteral("select 'x'"));
}

// Each failure gives an empty query. A wrong or missing datatype, even on the second parameter,
// and a missing paramList each show one information box. A comment before the text, an empty
// sqlString or a null element gives nothing and shows no box.
TEST_F(PluginQueryTest, BuildQueryFailuresGiveNothing) {
  auto p = MakePlugin(PluginText(Mandatory));
  THashtable symbols;
  QString n = QStringLiteral("x");
  symbols.put(QStringLiteral("Korvel_OBJNAME"), &n);
  struct TCase {
    const char* what;
    QString xml;
    QString box;
  };
  const QList<TCase> cases = {
      {"unknown type",
       QStringLiteral("<query><sqlString>? ?</sqlString><paramList>") + Param(QStringLiteral("Korvel_OBJNAME")) +
           Param(QStringLiteral("Korvel_OBJNAME"), QStringLiteral("nosuch")) + QStringLiteral("</paramList></query>"),
       QStringLiteral("XML file is not in the expected format  - Invalid datatype 'nosuch' specified in the XML file")},
      {"no type", QStringLiteral("<query><sqlString>?</sqlString><paramList><param value=\"Korvel_OBJNAME\"/>"
                                 "</paramList></query>"),
       QStringLiteral("XML file is not in the expected format  - Invalid datatype '' specified in the XML file")},
      {"no paramList", QStringLiteral("<query><sqlString>select 1</sqlString></query>"),
       QStringLiteral("XML file is not in the expected format  - paramList not found for the query")},
      {"comment first", QStringLiteral("<query><sqlString><!-- c -->select 1</sqlString><paramList/></query>"), {}},
      {"empty", QStringLiteral("<query><sqlString/><paramList/></query>"), {}},
  };
  for (const TCase& c : cases) {
    Prompts().Clear();
    auto q = QueryDoc(c.xml);
    EXPECT_EQ(p->buildQuery(q->sqlString, &symbols, s_db), QString()) << c.what;
    if (c.box.isEmpty()) {
      EXPECT_TRUE(Prompts().Asked().isEmpty()) << c.what;
    } else {
      ASSERT_EQ(Prompts().Asked().size(), 1) << c.what;
      EXPECT_EQ(S(Prompts().Asked()[0].Text), S(c.box)) << c.what;
      EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Information) << c.what;
    }
  }
  EXPECT_EQ(p->buildQuery(nullptr, &symbols, s_db), QString());

  // Debug mode names the symbols that have no value and builds the query all the same.
  Prompts().Clear();
  // The table holds only Korvel_OBJNAME. The schema fills no marker, 'x' takes the first, the
  // parent value with tag 1 still gives '001', and the third marker stays.
  auto q = QueryDoc(QStringLiteral("<query><sqlString>? ? ?</sqlString><paramList>") +
                    Param(QStringLiteral("Korvel_SCHEMA")) + Param(QStringLiteral("Korvel_OBJNAME")) +
                    Param(QStringLiteral("Korvel_PARENTVALUE"), QStringLiteral("varchar"), QStringLiteral("1")) +
                    QStringLiteral("</paramList></query>"));
  // DebugMode is global, so it is set only around this one call.
  DebugMode = true;
  const QString built = p->buildQuery(q->sqlString, &symbols, s_db);
  DebugMode = false;
  EXPECT_EQ(built, QStringLiteral("'x' '001' ?"));
  // Debug mode reports each symbol missing from the table in a box of its own, in parameter order.
  EXPECT_EQ(Prompts().AskedTexts(), (QStringList{QStringLiteral("Parameter Korvel_SCHEMA has a NULL Value"),
                                                 QStringLiteral("Parameter Korvel_PARENTVALUE has a NULL Value")}));
}

TEST_F(PluginQueryTest, DDLQueriesFillOwnerAndName) {
  // The same query serves all three sections and fills in the owner, the name and the full name.
  const QString query = QStringLiteral(
      "<query><sqlString>select ? || ? || ?</sqlString><paramList>%1%2%3</paramList></query>")
                            .arg(Param(QStringLiteral("Korvel_SCHEMA")), Param(QStringLiteral("Korvel_OBJNAME")),
                                 Param(QStringLiteral("Korvel_FULLOBJNAME")));
  // storedProcDDL is marked unsupported inside a supported section, and triggerDDL is marked
  // supported inside an unsupported one.
  auto p = MakePlugin(PluginText(
      QStringLiteral("<view supported=\"yes\"><viewDDL supported=\"yes\">%1</viewDDL></view>\n"
                     "<storedProcedures supported=\"yes\"><storedProcDDL supported=\"no\">%1</storedProcDDL>"
                     "</storedProcedures>\n"
                     "<triggers supported=\"no\"><triggerDDL supported=\"yes\">%1</triggerDDL></triggers>\n")
          .arg(query)));
  ASSERT_TRUE(p->validate()) << S(p->getErrors());
  // The full name is the owner, a dot and the name, and the quote in o'rders is doubled in both
  // literals.
  EXPECT_EQ(p->getViewDDLQuery(QStringLiteral("dbo"), QStringLiteral("o'rders"), s_db),
            QStringLiteral("select 'dbo' || 'o''rders' || 'dbo.o''rders'"));
  // An empty owner fills no marker, so the name and the full name ".t" each move up one marker and
  // the third marker stays.
  EXPECT_EQ(p->getViewDDLQuery(QString(), QStringLiteral("t"), s_db), QStringLiteral("select 't' || '.t' || ?"));
  // The DDL getters follow the DDL element's own supported attribute: the stored procedure gets no
  // query, while the trigger gets one even though its section says no.
  EXPECT_EQ(p->getStoredProcDDLQuery(QStringLiteral("dbo"), QStringLiteral("p"), s_db), QString());
  EXPECT_EQ(p->getTriggerDDLQuery(QStringLiteral("dbo"), QStringLiteral("t"), s_db),
            QStringLiteral("select 'dbo' || 't' || 'dbo.t'"));
}

TEST_F(PluginQueryTest, ExtensionNodesAreBuiltOnceAndTheLevelBelowOnDemand) {
  const QString v = QStringLiteral("varchar");
  // The first extension has a level-2 child. The second has an odd level, display type and
  // hasChildren, and holds its inner extension before its own query. The third is an element not
  // named extension.
  auto p = MakePlugin(PluginText(
      Mandatory +
      QStringLiteral(
          "<extendedNodes>\n"
          " <extension name=\"One\" level=\"1\" displayType=\"Korvel_TreeView\" hasChildren=\"yes\" useInDBDiff=\"yes\">\n"
          "  <query><sqlString>select name from t where s like ? and p = ? and f = ? and o = ?</sqlString>\n"
          "   <paramList>%1%2%3%4</paramList></query>\n"
          "  <extension name=\"Two\" level=\"2\" displayType=\"Korvel_ListView\" hasChildren=\"no\" useInDBDiff=\"no\">\n"
          "   <query><sqlString>select * from t where a = ? and b = ?</sqlString><paramList>%5%6</paramList></query>\n"
          "  </extension>\n"
          " </extension>\n"
          " <extension name=\"Nested first\" level=\"x\" displayType=\"Korvel_Other\" hasChildren=\"Yes\" useInDBDiff=\"no\">\n"
          "  <extension name=\"Inner\" level=\"2\" displayType=\"Korvel_GridView\" hasChildren=\"no\" useInDBDiff=\"no\">\n"
          "   <query><sqlString>select inner ?</sqlString><paramList>%3</paramList></query>\n"
          "  </extension>\n"
          "  <query><sqlString>select outer</sqlString><paramList/></query>\n"
          " </extension>\n"
          " <other name=\"Any\" level=\"1\" displayType=\"Korvel_TextView\" hasChildren=\"no\" useInDBDiff=\"yes\">\n"
          "  <query><sqlString>select 1</sqlString><paramList/></query></other>\n"
          "</extendedNodes>\n")
          .arg(Param(QStringLiteral("Korvel_SCHEMA")), Param(QStringLiteral("Korvel_PARENTVALUE"), v, QStringLiteral("2")),
               Param(QStringLiteral("Korvel_OBJNAME")), Param(QStringLiteral("Korvel_FULLOBJNAME")),
               Param(QStringLiteral("Korvel_PARENTVALUE"), v, QStringLiteral("1")),
               Param(QStringLiteral("Korvel_PARENTVALUE"), QStringLiteral("integer"), QStringLiteral("002")))));
  // With schema "%" and object "obj", the schema fills the like, an empty parent with tag 2 gives
  // '002' and the object gives 'obj'. No full name is given, so the last marker stays.
  p->processExtensions(s_db, QStringLiteral("%"), QStringLiteral("obj"));
  const QList<TExtendedNode*>& nodes = p->getExtendedNodes();
  // Every child element of extendedNodes becomes a node, whatever its name; the children of a node
  // wait for processChildExtensions.
  ASSERT_EQ(nodes.size(), 3);
  TExtendedNode* one = nodes[0];
  EXPECT_EQ(one->getLevel(), 1);
  EXPECT_EQ(one->getName(), QStringLiteral("One"));
  EXPECT_EQ(one->getDisplayType(), TExtendedNode::dtTree);
  EXPECT_TRUE(one->getHasChildren());
  EXPECT_TRUE(one->getUseInDBDiff());
  EXPECT_EQ(one->getParent(), nullptr);
  ASSERT_NE(one->getElement(), nullptr);
  EXPECT_EQ(one->getElement()->getNodeName(), QStringLiteral("extension"));
  EXPECT_EQ(one->getSQL(), QStringLiteral("select name from t where s like '%' and p = '002' and f = 'obj' and o = ?"));
  EXPECT_TRUE(one->getChildren().isEmpty());

  TExtendedNode* nested = nodes[1];
  // A level that is not a number reads as 0, an unknown display type as dtOther, and "Yes" as no
  // children.
  EXPECT_EQ(nested->getLevel(), 0);
  EXPECT_EQ(nested->getDisplayType(), TExtendedNode::dtOther);
  EXPECT_FALSE(nested->getHasChildren());
  EXPECT_EQ(nested->getSQL(), QStringLiteral("select inner 'obj'")) << "the first sqlString inside the element";
  EXPECT_EQ(nodes[2]->getName(), QStringLiteral("Any"));
  EXPECT_EQ(nodes[2]->getDisplayType(), TExtendedNode::dtText);

  // Built once: another schema changes nothing until the nodes are cleared.
  p->processExtensions(s_db, QStringLiteral("sales"), QString());
  ASSERT_EQ(p->getExtendedNodes().size(), 3);
  EXPECT_EQ(p->getExtendedNodes()[0], one);
  EXPECT_TRUE(one->getSQL().contains(QStringLiteral("like '%'")));

  // processChildExtensions builds the nested extension of a level-1 node once. The child takes the
  // parent's value, has no element, and builds its parent markers from "::DATA::", so tag 1 gives
  // '::DATA::001' and integer tag 002 stays ::DATA::002 unquoted.
  one->setValue(QStringLiteral("current"));
  p->processChildExtensions(s_db, one);
  ASSERT_EQ(one->getChildren().size(), 1);
  TExtendedNode* two = one->getChildren()[0];
  EXPECT_EQ(two->getLevel(), 2);
  EXPECT_EQ(two->getName(), QStringLiteral("Two"));
  EXPECT_EQ(two->getDisplayType(), TExtendedNode::dtList);
  EXPECT_EQ(two->getParent(), one);
  EXPECT_EQ(two->getValue(), QStringLiteral("current"));
  EXPECT_EQ(two->getElement(), nullptr);
  EXPECT_EQ(two->getSQL(), QStringLiteral("select * from t where a = '::DATA::001' and b = ::DATA::002"));
  // A second call adds no second child.
  p->processChildExtensions(s_db, one);
  EXPECT_EQ(one->getChildren().size(), 1);
  // A level-2 node, a null node and a node without a nested extension get no children. The nested
  // node's inner extension is built without the object name, so its marker stays.
  p->processChildExtensions(s_db, two);
  EXPECT_TRUE(two->getChildren().isEmpty()) << "a level-2 node has no element to build from";
  p->processChildExtensions(s_db, nullptr);
  p->processChildExtensions(s_db, nodes[2]);
  EXPECT_TRUE(nodes[2]->getChildren().isEmpty());
  p->processChildExtensions(s_db, nested);
  ASSERT_EQ(nested->getChildren().size(), 1);
  EXPECT_EQ(nested->getChildren()[0]->getSQL(), QStringLiteral("select inner ?"));

  // The catalog tree fills the row markers from the selected row.
  const QStringList row = {QStringLiteral("it's"), QStringLiteral("17")};
  auto column = [&](int i) { return i < row.size() ? row[i] : QString(); };
  // ::DATA::001 takes column 0 and ::DATA::002 column 1; the quote is doubled, and 17, being a
  // number, goes in bare.
  EXPECT_EQ(SubstituteRowMarkers(two->getSQL(), column), QStringLiteral("select * from t where a = 'it''s' and b = 17"));
  // Values are put in one pass and not scanned again, so a value that looks like a marker stays
  // text. Text that is not a number is quoted even at a bare marker.
  const QStringList hostile = {QStringLiteral("::DATA::002"), QStringLiteral("1 or 1=1")};
  auto hostileColumn = [&](int i) { return i < hostile.size() ? hostile[i] : QString(); };
  EXPECT_EQ(SubstituteRowMarkers(two->getSQL(), hostileColumn),
            QStringLiteral("select * from t where a = '::DATA::002' and b = '1 or 1=1'"));

  // After clearing, the nodes are built anew from "sales" and an empty object name, whose marker
  // stays.
  p->clearExtendedNodes();
  EXPECT_TRUE(p->getExtendedNodes().isEmpty());
  p->processExtensions(s_db, QStringLiteral("sales"), QString());
  ASSERT_EQ(p->getExtendedNodes().size(), 3);
  EXPECT_EQ(p->getExtendedNodes()[0]->getSQL(),
            QStringLiteral("select name from t where s like 'sales' and p = '002' and f = ? and o = ?"));
}

// Markers number columns from 1 in three digits: 009 is past the end of the row and gives empty
// text, while ::DATA::0 is not a marker and stays. Inside a literal, quoted name, bracket name or
// dollar-quoted body the value goes in the way that kind needs, and comments are left alone.
TEST(PluginRowMarkers, MarkersTakeTheirColumnsInOnePass) {
  const QStringList row = {QStringLiteral("a'b"), QStringLiteral("42"), QStringLiteral("x\"y"),
                           QStringLiteral("\\'; drop table t; --"), QStringLiteral("$q$")};
  auto column = [&](int i) { return i >= 0 && i < row.size() ? row[i] : QString(); };
  struct TCase {
    QString sql, expected;
  };
  for (const TCase& c : QList<TCase>{
           {QStringLiteral("select 1"), QStringLiteral("select 1")},
           {QStringLiteral("v = '::DATA::001'"), QStringLiteral("v = 'a''b'")},
           {QStringLiteral("v = ::DATA::002"), QStringLiteral("v = 42")},
           {QStringLiteral("v = ::DATA::001"), QStringLiteral("v = 'a''b'")},
           {QStringLiteral("v = N'::DATA::abc'"), QStringLiteral("v = N'a''b'")},
           {QStringLiteral("v = '::DATA::009'"), QStringLiteral("v = ''")},
           {QStringLiteral("v = '::DATA::001::DATA::002' or w = \"::DATA::003\""),
            QStringLiteral("v = 'a''b42' or w = \"x\"\"y\"")},
           {QStringLiteral("v = 'it''s ::DATA::002'"), QStringLiteral("v = 'it''s 42'")},
           {QStringLiteral("v = ::DATA::0"), QStringLiteral("v = ::DATA::0")},
           // Each kind of literal gets the value escaped its own way; comments keep their text.
           {QStringLiteral("v = E'::DATA::004'"), QStringLiteral("v = E'\\\\''; drop table t; --'")},
           {QStringLiteral("v = '::DATA::004'"), QStringLiteral("v = '\\''; drop table t; --'")},
           {QStringLiteral("v = ::DATA::004"), QStringLiteral("v = '\\''; drop table t; --'")},
           {QStringLiteral("v = [::DATA::001] -- ::DATA::004\nand /* ::DATA::004 */ w = $$::DATA::001$$"),
            QStringLiteral("v = [a'b] -- ::DATA::004\nand /* ::DATA::004 */ w = $$a'b$$")},
           {QStringLiteral("-- it's\nv = ::DATA::001"), QStringLiteral("-- it's\nv = 'a''b'")},
           // A value that might close a dollar-quoted body cannot go into it: nothing is built.
           {QStringLiteral("v = $q$::DATA::005$q$ and w = ::DATA::002"), QString()},
       })
    EXPECT_EQ(S(SubstituteRowMarkers(c.sql, column)), S(c.expected)) << S(c.sql);
}

// SqlLiteral doubles each occurrence of the suffix in the value, so x#y in # gives #x##y#. With E'
// or e' it also doubles backslashes, and with no prefix or suffix a number stays bare.
TEST(PluginRowMarkers, LiteralsOfTypesWithAnEscapePrefix) {
  struct TCase {
    QString value, prefix, suffix, expected;
  };
  for (const TCase& c : QList<TCase>{
           {QStringLiteral("a\\'b"), QStringLiteral("'"), QStringLiteral("'"), QStringLiteral("'a\\''b'")},
           {QStringLiteral("a\\'b"), QStringLiteral("E'"), QStringLiteral("'"), QStringLiteral("E'a\\\\''b'")},
           {QStringLiteral("a\\'b"), QStringLiteral("e'"), QStringLiteral("'"), QStringLiteral("e'a\\\\''b'")},
           {QStringLiteral("x#y"), QStringLiteral("#"), QStringLiteral("#"), QStringLiteral("#x##y#")},
           {QStringLiteral("12"), QString(), QString(), QStringLiteral("12")},
       })
    EXPECT_EQ(S(SqlLiteral(c.value, c.prefix, c.suffix)), S(c.expected)) << S(c.prefix) << S(c.value);
}

// A server that reads a backslash as an escape in every literal (MariaDB's default) gets values
// with their backslashes doubled wherever a literal holds them; quoted names are as before.
TEST(PluginRowMarkers, ValuesForAServerWhoseLiteralsTakeBackslashEscapes) {
  // The dialect quotes names with backticks and reads backslashes in literals as escapes;
  // SqlLexOptionsFor turns it into the options that the scanner and SqlLiteral take.
  TSqlDialect maria;
  maria.quoteChar = QStringLiteral("`");
  maria.literals = TSqlDialect::TLiterals::Backslash;
  const TSqlLexOptions options = SqlLexOptionsFor(maria);
  const QStringList row = {QStringLiteral("a'b"), QStringLiteral("back\\slash\\"), QStringLiteral("x`y\\"),
                           QStringLiteral("\\'; drop table t; --")};
  auto column = [&](int i) { return i >= 0 && i < row.size() ? row[i] : QString(); };
  struct TCase {
    QString sql, expected;
  };
  // Here text in double quotes gets its backslashes doubled like a literal, and a single quote
  // inside it stays. The backtick name doubles backticks but keeps backslashes.
  for (const TCase& c : QList<TCase>{
           {QStringLiteral("v = '::DATA::001'"), QStringLiteral("v = 'a''b'")},
           {QStringLiteral("v = '::DATA::002'"), QStringLiteral("v = 'back\\\\slash\\\\'")},
           {QStringLiteral("v = ::DATA::002"), QStringLiteral("v = 'back\\\\slash\\\\'")},
           {QStringLiteral("v = \"::DATA::004\""), QStringLiteral("v = \"\\\\'; drop table t; --\"")},
           {QStringLiteral("v = '::DATA::004'"), QStringLiteral("v = '\\\\''; drop table t; --'")},
           {QStringLiteral("select * from `::DATA::003`"), QStringLiteral("select * from `x``y\\`")},
           // A literal that holds an escaped quote ends where the server ends it.
           {QStringLiteral("v = 'it\\'s ::DATA::001' and w = ::DATA::001"),
            QStringLiteral("v = 'it\\'s a''b' and w = 'a''b'")},
       })
    EXPECT_EQ(S(SubstituteRowMarkers(c.sql, column, options)), S(c.expected)) << S(c.sql);
  // With these options even a plain '...' literal, or a bare value that is not a number, gets its
  // backslashes doubled.
  EXPECT_EQ(S(SqlLiteral(QStringLiteral("a\\'b"), QStringLiteral("'"), QStringLiteral("'"), options)), "'a\\\\''b'");
  EXPECT_EQ(S(SqlLiteral(QStringLiteral("a\\b"), QString(), QString(), options)), "'a\\\\b'");
  EXPECT_EQ(S(SqlLiteral(QStringLiteral("12"), QString(), QString(), options)), "12");
  // A template value is escaped the same way: in a literal its backslash and quote are doubled,
  // while in a backtick name both stay as they are.
  EXPECT_EQ(S(SubstituteCodeTemplate(QStringLiteral("show a\\b'"), QStringLiteral("SHOW $t"), QStringLiteral("SELECT '$t'"),
                                     1, false, options)),
            "SELECT 'a\\\\b'''");
  EXPECT_EQ(S(SubstituteCodeTemplate(QStringLiteral("show a\\b'"), QStringLiteral("SHOW $t"), QStringLiteral("SELECT `$t`"),
                                     1, false, options)),
            "SELECT `a\\b'`");
}

// ---- Code templates ---------------------------------------------------------------------------

TEST(CodeTemplates, SubstitutionMatchesTokenByToken) {
  struct TCase {
    QString statement, lookFor, replaceWith;
    bool caseSensitive;
    QString expected;
  };
  // Replacement runs once over whole names, so $t never matches inside $tab and a value such as $b
  // is not replaced again. A value going into a literal or quoted name is escaped for it, and
  // comments keep their text. A value holding $ cannot go into a $$ body, so the statement is left
  // unchanged.
  const QString show = QStringLiteral("SHOW $t"), select = QStringLiteral("SELECT * FROM $t");
  for (const TCase& c : QList<TCase>{
           {QStringLiteral("show orders"), show, select, false, QStringLiteral("SELECT * FROM orders")},
           {QStringLiteral("show  orders"), show, select, false, QStringLiteral("SELECT * FROM orders")},
           {QStringLiteral("show orders now"), show, select, false, QStringLiteral("show orders now")},
           {QStringLiteral("show orders"), show, select, true, QStringLiteral("show orders")},
           {QStringLiteral("SHOW orders"), show, select, true, QStringLiteral("SELECT * FROM orders")},
           {QStringLiteral("show orders later"), QStringLiteral("SHOW $t NOW"), select, false,
            QStringLiteral("show orders later")},
           {QStringLiteral("copy t1 to t2"), QStringLiteral("COPY $a TO $b"),
            QStringLiteral("INSERT INTO $b SELECT * FROM $a"), false, QStringLiteral("INSERT INTO t2 SELECT * FROM t1")},
           {QStringLiteral("show\torders"), show, select, false, QStringLiteral("show\torders")},
           {QStringLiteral("list"), QStringLiteral("LIST"), QStringLiteral("SELECT 1"), false, QStringLiteral("SELECT 1")},
           {QStringLiteral("show x"), show, QStringLiteral("SELECT 1"), false, QStringLiteral("SELECT 1")},
           {QStringLiteral("show $t"), show, select, false, QStringLiteral("SELECT * FROM $t")},
           // One pass over whole names: $t never touches $tab, a value is not searched again.
           {QStringLiteral("show orders id"), QStringLiteral("SHOW $t $tab"), QStringLiteral("SELECT $tab FROM $t"), false,
            QStringLiteral("SELECT id FROM orders")},
           {QStringLiteral("put $b 2"), QStringLiteral("PUT $a $b"), QStringLiteral("SELECT $a, $b"), false,
            QStringLiteral("SELECT $b, 2")},
           {QStringLiteral("copy a to a"), QStringLiteral("COPY $x TO $x"), QStringLiteral("$x $x $x"), false,
            QStringLiteral("a a $x")},
           // A value inside a literal or quoted name of the replacement is escaped for it.
           {QStringLiteral("DESC o'brien"), QStringLiteral("DESC $t"),
            QStringLiteral("SELECT * FROM pragma_table_info('$t')"), false,
            QStringLiteral("SELECT * FROM pragma_table_info('o''brien')")},
           {QStringLiteral("show a\"b\\c'"), show, QStringLiteral("SELECT \"$t\""), false,
            QStringLiteral("SELECT \"a\"\"b\\c'\"")},
           {QStringLiteral("show a\"b\\c'"), show, QStringLiteral("SELECT E'$t'"), false,
            QStringLiteral("SELECT E'a\"b\\\\c'''")},
           {QStringLiteral("show orders"), show, QStringLiteral("-- about $t\nSELECT * FROM $t"), false,
            QStringLiteral("-- about $t\nSELECT * FROM orders")},
           {QStringLiteral("show a$b"), show, QStringLiteral("SELECT $$ $t $$"), false, QStringLiteral("show a$b")},
           {QStringLiteral("show ab"), show, QStringLiteral("SELECT $$ $t $$"), false, QStringLiteral("SELECT $$ ab $$")},
       })
    EXPECT_EQ(S(SubstituteCodeTemplate(c.statement, c.lookFor, c.replaceWith, 1, c.caseSensitive)), S(c.expected))
        << S(c.statement) << " / " << S(c.lookFor);
}

// Templates are the child elements of codeTemplates, whatever their names; the XML comment is
// skipped, which leaves five.
TEST(CodeTemplates, PluginTemplatesRewriteStatements) {
  Prompts().Clear();
  auto p = MakePlugin(PluginText(
      Mandatory +
      QStringLiteral("<codeTemplates>\n"
                     " <t1 caseSensitive=\"false\" numParams=\"1\"><lookFor>SHOW $t</lookFor>"
                     "<replaceWith>SELECT * FROM $t</replaceWith></t1>\n"
                     " <t2><lookFor>SHOW $t NOW</lookFor><replaceWith>never</replaceWith></t2>\n"
                     " <t3 caseSensitive=\"true\" numParams=\"x\"><lookFor>COPY $a TO $b</lookFor>"
                     "<replaceWith>INSERT INTO $b SELECT * FROM $a</replaceWith></t3>\n"
                     " <t4 numParams=\"2\"><lookFor><![CDATA[KEEP   $x]]></lookFor><replaceWith><![CDATA[line1\n"
                     "  $x ]]></replaceWith></t4>\n"
                     " <t5 caseSensitive=\"TRUE\"><lookFor>\n   PLAIN\n   text  </lookFor><replaceWith/></t5>\n"
                     " <!-- not a template -->\n"
                     "</codeTemplates>\n")));
  // getCodeTemplates gives a reference to the same list each time.
  const QList<TCodeTemplate*>& list = p->getCodeTemplates();
  ASSERT_EQ(list.size(), 5);
  EXPECT_EQ(&p->getCodeTemplates(), &list);
  // caseSensitive is true only for the exact "true", so "false" and "TRUE" both give false. A
  // missing or non-numeric numParams gives 1.
  EXPECT_FALSE(list[0]->caseSensitive);
  EXPECT_EQ(list[1]->numParams, 1);
  EXPECT_TRUE(list[2]->caseSensitive);
  EXPECT_EQ(list[2]->numParams, 1);
  EXPECT_EQ(list[3]->numParams, 2);
  // CDATA text is kept as written, while plain text is packed to single spaces and trimmed.
  EXPECT_EQ(list[3]->lookFor, QStringLiteral("KEEP   $x"));
  EXPECT_EQ(list[3]->replaceWith, QStringLiteral("line1\n  $x "));
  EXPECT_FALSE(list[4]->caseSensitive);
  EXPECT_EQ(list[4]->lookFor, QStringLiteral("PLAIN text"));
  EXPECT_EQ(list[4]->replaceWith, QString());

  struct TCase {
    QString statement, expected;
  };
  // The statement is trimmed before matching, but one that matches no template comes back as
  // given. t4 turns "keep it" into its two-line replacement, and t5's empty replacement gives an
  // empty statement.
  for (const TCase& c : QList<TCase>{
           {QStringLiteral("  show orders\n"), QStringLiteral("SELECT * FROM orders")},
           {QStringLiteral(" show orders now "), QStringLiteral("show orders now")},
           {QStringLiteral("showx"), QStringLiteral("showx")},
           {QStringLiteral("copy t1 to t2"), QStringLiteral("copy t1 to t2")},
           {QStringLiteral("COPY t1 TO t2"), QStringLiteral("INSERT INTO t2 SELECT * FROM t1")},
           {QStringLiteral("keep it"), QStringLiteral("line1\n  it ")},
           {QStringLiteral("plain TEXT"), QString()},
           {QStringLiteral("  select 1\n"), QStringLiteral("  select 1\n")},
       })
    EXPECT_EQ(S(ApplyCodeTemplates(c.statement, p.get())), S(c.expected)) << S(c.statement);
  // With no plug-in the statement comes back as given.
  EXPECT_EQ(ApplyCodeTemplates(QStringLiteral(" show t "), nullptr), QStringLiteral(" show t "));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

} // namespace
