// Browsing, filtering and editing table rows on PostgreSQL: each operator kind, insert, update and
// delete of real rows by a text, a composite and a date key and in a table without a primary key,
// the DDL of all tables run in an empty database, and the catalog popups with a procedure.
#include "test_tabledata_shared.h"

#include "design/spWizard.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Runs each shared case on a new PostgreSQL database named with the hint "d"; when PgInfo reports
// no server, SetUp returns before any data source or window is made.
class TableDataPgTest : public TableDataFixture {
protected:
  void SetUp() override {
    TableDataFixture::SetUp();
    if (!PgInfo().Available())
      return;
    // Short hints keep the data source names within unixODBC's 32 characters as the counter rises.
    dsn = NewPgDatabaseDsn(QStringLiteral("d"));
    user = PgInfo().User;
    password = PgInfo().Password;
    // Caption prefixes this owner, so tables are looked up in the catalog as "public.people" and
    // so on; Open also stores it under "U_" plus the data source name.
    owner = QStringLiteral("public");
    // Open needs dsn, user, password and owner already set, since it makes the shared tables and
    // opens the window with them.
    Open();
  }
};

} // namespace

TEST_F(TableDataPgTest, FilterOperatorsReturnTheirRows) {
  KORVEL_REQUIRE_PG();
  CheckFilterOperators(*this, w);
}

TEST_F(TableDataPgTest, TextKeysInsertAndUpdateTheirRowsOnly) {
  KORVEL_REQUIRE_PG();
  CheckTextKeys(*this, w);
}

TEST_F(TableDataPgTest, CompositeKeyUpdatesAndDeletesOneRow) {
  KORVEL_REQUIRE_PG();
  CheckCompositeKey(*this, w);
}

TEST_F(TableDataPgTest, DateKeyFindsItsRow) {
  KORVEL_REQUIRE_PG();
  CheckDateKey(*this, w);
}

TEST_F(TableDataPgTest, TableWithoutKeyAsksForItsKeyColumnsOnce) {
  KORVEL_REQUIRE_PG();
  CheckTableWithoutKey(*this, w);
}

TEST_F(TableDataPgTest, AwkwardNamesChangeOnlyTheirRow) {
  KORVEL_REQUIRE_PG();
  CheckAwkwardNames(*this, w);
}

// Also with standard_conforming_strings off in the window's session, where a backslash in a
// literal escapes the next character.
TEST_F(TableDataPgTest, AwkwardValuesChangeOnlyTheirRow) {
  KORVEL_REQUIRE_PG();
  CheckAwkwardValues(*this, w, QStringLiteral("tk"));
  // The setting changes only the window's own connection, so the second run shows how the row
  // editor quotes backslashes there; CloseCursor releases that statement before the case uses the
  // connection again.
  ASSERT_TRUE(w->db->ExecSQL(QStringLiteral("set standard_conforming_strings = off")));
  w->db->CloseCursor();
  // A second table name is needed because "tk" already exists from the first run.
  CheckAwkwardValues(*this, w, QStringLiteral("tk_escaping"));
}

// An owner whose name holds a dot: browsing and the row commands name owner and table apart.
TEST_F(TableDataPgTest, OwnerWithADotKeepsItsName) {
  KORVEL_REQUIRE_PG();
  ASSERT_TRUE(Exec(QStringLiteral("create schema \"my.s\"")));
  ASSERT_TRUE(Exec(QStringLiteral("create table \"my.s\".\"t.x\" (k varchar(10) primary key, v varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into \"my.s\".\"t.x\" values ('1', 'a'), ('2', 'b'), ('3', 'c')")));
  // The owner setting is written before a new window opens, as Open does, so that Caption gives
  // "my.s.t.x" for Browse to look up.
  CloseTestWindow(w);
  owner = QStringLiteral("my.s");
  WriteSetting(QStringLiteral("U_") + dsn, owner);
  w = OpenWorkWindow(dsn, user, password);
  ASSERT_TRUE(w->connected);
  OpenCatalog(w);
  ASSERT_NE(Browse(QStringLiteral("t.x")), nullptr);
  EXPECT_EQ(SortedColumn(0), QStringList({"1", "2", "3"}));
  EditRow(*this, w, 0, QStringLiteral("2"), QStringLiteral("v"), QStringLiteral("x"));
  DeleteRow(*this, w, 0, QStringLiteral("1"));
  InsertRow(w, {{QStringLiteral("k"), QStringLiteral("4")}, {QStringLiteral("v"), QStringLiteral("d")}});
  // Expected rows: 2 was edited to x, 1 was deleted and 4 was inserted, while 3 is left as it was.
  EXPECT_EQ(Rows(QStringLiteral("select k, v from \"my.s\".\"t.x\" order by k")), QStringList({"2|x", "3|c", "4|d"}));
}

TEST_F(TableDataPgTest, ChangedColumnsAreRefusedUntilBrowsedAgain) {
  KORVEL_REQUIRE_PG();
  CheckColumnsChangedAfterBrowsing(*this, w);
}

TEST_F(TableDataPgTest, FilterValuesAreLiteralsAndLikeMatchesItsText) {
  KORVEL_REQUIRE_PG();
  // With true, the table gets both a "Qty" and a qty column, so a name quoted wrongly would read
  // the other column.
  CheckFilterLiterals(*this, w, QStringLiteral("stock"), true);
  ASSERT_TRUE(w->db->ExecSQL(QStringLiteral("set standard_conforming_strings = off")));
  w->db->CloseCursor();
  // The same checks run with backslash escaping on, in a second table because "stock" already
  // exists.
  CheckFilterLiterals(*this, w, QStringLiteral("stock_escaping"), true);
}

TEST_F(TableDataPgTest, DDLOfAllTablesRunsInAnEmptyDatabase) {
  KORVEL_REQUIRE_PG();
  // A second, empty database is needed so the generated script can run against no existing tables.
  const QString emptyDsn = NewPgDatabaseDsn(QStringLiteral("e"));
  QPointer<TfrmWork> empty = OpenWorkWindow(emptyDsn, user, password);
  ASSERT_TRUE(empty->connected);
  CheckDDLForAllTables(w, empty, emptyDsn, user, password, owner);
  CloseTestWindow(empty);
}

TEST_F(TableDataPgTest, PopupsFollowTheNodeKind) {
  KORVEL_REQUIRE_PG();
  CheckPopupVisibility(*this, w);
}

TEST_F(TableDataPgTest, RunProcedureShowsForProceduresOnly) {
  KORVEL_REQUIRE_PG();
  ASSERT_TRUE(Exec(QStringLiteral("create function add_one(a int) returns int language sql as 'select a + 1'")));
  w->RefreshCatalog(true);
  QTreeWidgetItem* procedures = NodeAt(w, {"Procedures"});
  ASSERT_NE(procedures, nullptr);
  QTreeWidgetItem* proc = nullptr;
  // The caption is matched by its end, so any prefix before add_one does not matter.
  for (int i = 0; i < procedures->childCount(); ++i)
    if (procedures->child(i)->text(0).endsWith(QStringLiteral("add_one")))
      proc = procedures->child(i);
  ASSERT_NE(proc, nullptr) << Captions(procedures).join(u'|').toStdString();
  Select(w, proc);
  // The popup sets its items' visibility from the selected node, so it must run after Select.
  w->catalogTasks->ppmMainPopup();
  EXPECT_TRUE(w->catalogTasks->RunProcedure1->isVisible());
  EXPECT_FALSE(w->catalogTasks->NewTable1->isVisible());
  Prompts().Clear();
  QString shownFor;
  // The handler must be registered before RunProcedure shows the wizard; it reads the procedure
  // name and closes the wizard.
  WhenShown<TfrmSPWizard>([&](TfrmSPWizard* wizard) {
    shownFor = wizard->findChild<QLabel*>(QStringLiteral("lblProcedureName"))->text();
    wizard->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
  });
  w->RunProcedure();
  EXPECT_EQ(shownFor, QStringLiteral("add_one"));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  // The lookup uses the node's full caption, and add_one declares one parameter, so a filled
  // ParamList shows the parameters were read.
  TDBProcs* p = w->db->GetProcFromList(&w->procCollection, proc->text(0));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->ParamList && !p->ParamList->isEmpty()) << "the parameters are read first";
}

// Dates and times the row editor writes reach the server whole: infinity, a year past 9999 and a
// year BC, which the driver's date structure would not hold.
TEST_F(TableDataPgTest, DatesTheRowEditorWritesReachTheServerWhole) {
  KORVEL_REQUIRE_PG();
  ASSERT_TRUE(Exec(QStringLiteral("create table stamps (id integer primary key, d date, t timestamp)")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into stamps values (1, '2024-01-01', '2024-01-01 10:00:00')")));
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("stamps")), nullptr);
  // Each pass updates row 1 again and overwrites the previous values; the texts are in the form
  // the server prints back, because the check compares them exactly.
  for (const auto& [d, t] : QList<std::pair<QString, QString>>{{"infinity", "-infinity"},
                                                               {"12345-06-07", "12345-06-07 01:02:03"},
                                                               {"0044-03-15 BC", "0044-03-15 10:00:00 BC"}}) {
    SCOPED_TRACE(d.toStdString());
    ASSERT_TRUE(w->PrepareRowEdit());
    ChooseRow(0, QStringLiteral("1"));
    Prompts().Clear();
    InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [&](TfrmOnlyUpdate* f) {
      TypeValue(f, QStringLiteral("d"), d);
      TypeValue(f, QStringLiteral("t"), t);
      EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
    });
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    // For the second pass, the expected text is "12345-06-07|12345-06-07 01:02:03".
    EXPECT_EQ(Value(QStringLiteral("select d::text || '|' || t::text from stamps")), d + u'|' + t);
  }
}

TEST_F(TableDataPgTest, BinaryValuesAreTypedAndFoundAsTheGridShowsThem) {
  KORVEL_REQUIRE_PG();
  // The case fills %1 with a column name, so bytes 00 FF read back as "00FF", the upper-case
  // digits the grid shows.
  CheckBinaryValuesAsShown(*this, w, QStringLiteral("bytea"), QStringLiteral("bytea"),
                           QStringLiteral("upper(encode(%1, 'hex'))"));
}

TEST_F(TableDataPgTest, BinaryValuesAreSearchedForAsTheBytesTheirHexDigitsGive) {
  KORVEL_REQUIRE_PG();
  // An empty bit type leaves the bits column out of the table, and the refused case on it is
  // skipped.
  CheckBinaryTextOperators(*this, w, QStringLiteral("bytea"), QString());
}
