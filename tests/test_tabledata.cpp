// Browsing, filtering and editing table rows on SQLite: each operator kind, the filter dialog's
// clause and criteria, the row editor's statements, insert, update and delete of real rows by a
// text, a composite and a date key and in a table without a primary key, commands refused while
// the connection is busy, the DDL of all tables run in an empty database, the catalog popups and
// tool commands, and the result grid's sort cycle.
#include "design/Wizard.h"
#include "test_tabledata_shared.h"

#include "design/NewTable.h"
#include "export/ExpToScript.h"
#include "export/Export.h"
#include "export/HTMLWiz.h"
#include "testdata/TestData.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTabBar>
#include <QTest>

namespace {

// Fixture for every test below except IsNumericColumnTest: each test gets its own SQLite data
// source named "tdata" and the work window w that TableDataFixture provides, with the base SetUp
// run first.
class TableDataTest : public TableDataFixture {
protected:
  // The base SetUp must run first, because the lines after it assign dsn and call Open, both of
  // which belong to TableDataFixture. Open takes no argument, so dsn has to be set before it is
  // called.
  void SetUp() override {
    TableDataFixture::SetUp();
    dsn = NewSqliteDsn(nullptr, QStringLiteral("tdata"));
    Open();
  }
  // The holder of a table of the fixture, its columns read.
  TDBTableHolder* Holder(const QString& table) {
    // Columns are filled and the holder is then looked up under the same Caption(table) key, so
    // the holder returned is the one whose columns were just read. findHolder can come back null,
    // which is why callers assert the result against nullptr.
    w->catalogTree->FillColumnInformation(Caption(table), true);
    return w->tableCollection.findHolder(Caption(table));
  }
};

} // namespace

// ---- Both drivers ---------------------------------------------------------------------------------

TEST_F(TableDataTest, FilterOperatorsReturnTheirRows) { CheckFilterOperators(*this, w); }

// Each of these one-line tests passes the fixture and w to a shared check from
// test_tabledata_shared.h, so the same check runs on whatever window and connection this fixture
// opened.
TEST_F(TableDataTest, TextKeysInsertAndUpdateTheirRowsOnly) { CheckTextKeys(*this, w); }

TEST_F(TableDataTest, CompositeKeyUpdatesAndDeletesOneRow) { CheckCompositeKey(*this, w); }

TEST_F(TableDataTest, DateKeyFindsItsRow) { CheckDateKey(*this, w); }

TEST_F(TableDataTest, TableWithoutKeyAsksForItsKeyColumnsOnce) { CheckTableWithoutKey(*this, w); }

// The DDL is read from the catalog of w and run in a second, empty SQLite source that has its own
// window. Both windows are needed at once, so the empty one is opened here and closed at the end.
TEST_F(TableDataTest, DDLOfAllTablesRunsInAnEmptyDatabase) {
  const QString emptyDsn = NewSqliteDsn(nullptr, QStringLiteral("empty"));
  QPointer<TfrmWork> empty = OpenWorkWindow(emptyDsn);
  ASSERT_TRUE(empty->connected);
  // The empty window's dsn, user, password and owner are passed along so the check can act on the
  // second connection as well as on w.
  CheckDDLForAllTables(w, empty, emptyDsn, user, password, owner);
  CloseTestWindow(empty);
}

TEST_F(TableDataTest, PopupsFollowTheNodeKind) { CheckPopupVisibility(*this, w); }

TEST_F(TableDataTest, AwkwardNamesChangeOnlyTheirRow) { CheckAwkwardNames(*this, w); }


TEST_F(TableDataTest, ChangedColumnsAreRefusedUntilBrowsedAgain) { CheckColumnsChangedAfterBrowsing(*this, w); }

// The shared literal check runs on the table "stock"; the false flag is passed through unchanged.
TEST_F(TableDataTest, FilterValuesAreLiteralsAndLikeMatchesItsText) {
  CheckFilterLiterals(*this, w, QStringLiteral("stock"), false);
}

// Text values as keys and values; and, since SQLite lets a number-typed key column hold text, a
// key such as "1 or 1=1" there finds its own row only.
TEST_F(TableDataTest, AwkwardValuesChangeOnlyTheirRow) {
  // The shared part runs first, on the text-keyed table "tk". The rest builds table k, whose id
  // column is declared int but, under SQLite, also stores the text keys inserted below.
  CheckAwkwardValues(*this, w, QStringLiteral("tk"));
  ASSERT_TRUE(Exec(QStringLiteral("create table k (id int primary key, name varchar(20))")));
  // Two ordinary numeric rows act as bystanders: each loop step must leave them untouched, and the
  // final check confirms it.
  ASSERT_TRUE(Exec(QStringLiteral("insert into k values (2, 'two'), (3, 'three')")));
  const QStringList keys = hostile::NumberColumnValues();
  for (const QString& key : keys)
    ASSERT_TRUE(Exec(QStringLiteral("insert into k values (") + TextLiteral(key) + QStringLiteral(", 'text')")));
  // The catalog is refreshed so that Browse can see table k, which was created after the window
  // opened.
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("k")), nullptr);
  // The count before any delete is every key plus the two numeric rows. With three keys, left
  // starts at 5 and is 4, 3 and 2 after each delete, ending at the two bystanders.
  int left = int(keys.size()) + 2;
  for (const QString& key : keys) {
    SCOPED_TRACE(key.toStdString());
    // Column 0 (id) is matched against the key text. Exactly one row may come back as changed, and
    // its id must be the key itself.
    EditRow(*this, w, 0, key, QStringLiteral("name"), QStringLiteral("changed"));
    EXPECT_EQ(Rows(QStringLiteral("select id from k where name = 'changed'")), QStringList{key});
    // The same key row is deleted at once, so the next iteration starts with no row named
    // 'changed'.
    DeleteRow(*this, w, 0, key);
    // The pre-decrement turns left into the count expected after this delete.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from k")), QString::number(--left));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from k where name = 'changed'")), QStringLiteral("0"));
  }
  // The loop has removed every text key, leaving only rows 2 and 3 with their original names.
  EXPECT_EQ(Rows(QStringLiteral("select id, name from k order by id")), QStringList({"2|two", "3|three"}));
}

// ---- Browsing and the filter dialog ----------------------------------------------------------------

TEST_F(TableDataTest, BrowseFetchesAtMostBrowseCountRowsAndLogsAMissingFilter) {
  // Settings is shared by the whole window. A limit of 2 caps the fetch here, and the value is
  // reset to 100 a few lines below so that later browses in this test fetch every row.
  Settings().BrowseCount = 2;
  Browse(QStringLiteral("people"));
  // The grid counts its header row, so a limit of two rows gives three grid rows.
  EXPECT_EQ(Grid()->RowCount(), 3) << "a header and two rows";
  // Grid cells are addressed as column first, then row: (1, 0) is the header of the second column.
  EXPECT_EQ(Grid()->Cell(1, 0), QStringLiteral("name"));
  EXPECT_EQ(Grid()->FixedRows(), 1);
  // A fresh browse leaves no sort column, which -1 marks.
  EXPECT_EQ(w->browseSortColumn, -1);
  // With no filter set, the statement is the bare select, with no trailing clause.
  EXPECT_EQ(w->db->GetLastSQL(), QStringLiteral("select * from people"));
  Settings().BrowseCount = 100;

  // A clause typed by hand that does not begin with "where" is not added.
  TDBTable* table = w->tableCollection.findTable(QStringLiteral("people"));
  // WhenShown installs a handler that runs once the filter dialog appears. It types a clause with
  // leading blanks and an upper-case WHERE, then cancels.
  WhenShown<TfrmBDFilter>([](TfrmBDFilter* f) {
    Ctl<QsciScintilla>(f, "txtMain")->setText(QStringLiteral("  WHERE age > 35"));
    f->reject(); // Cancel keeps what the editor holds
  });
  // Even though the dialog was cancelled, the clause typed into its editor is applied: only ids 2
  // and 3 have age > 35, and the logged SQL carries the clause exactly as typed.
  w->ApplyFilter();
  EXPECT_EQ(SortedColumn(0), QStringList({"2", "3"}));
  EXPECT_EQ(w->db->GetLastSQL(), QStringLiteral("select * from people WHERE age > 35"));
  // The filter form belongs to the table and keeps its editor between browses, so editing its text
  // changes what the next browseData uses.
  Ctl<QsciScintilla>(table->getFilterForm(), "txtMain")->setText(QStringLiteral("order by age"));
  // browseData returns false when the fetch succeeds and true when the database rejects the
  // statement, as this line and the one below show. Here "order by age" does not begin with where,
  // so it is dropped and all four ids come back.
  EXPECT_FALSE(w->browseData(QStringLiteral("people")));
  EXPECT_EQ(SortedColumn(0), QStringList({"1", "2", "3", "4"}));

  // A clause the database rejects: its error, once; the grid keeps what it had.
  Ctl<QsciScintilla>(table->getFilterForm(), "txtMain")->setText(QStringLiteral("where nosuchcolumn = 1"));
  // Boxes from earlier steps are cleared so that the count below covers only the rejected clause.
  Prompts().Clear();
  EXPECT_TRUE(w->browseData(QStringLiteral("people")));
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked().first().Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked().first().Text.contains(QStringLiteral("nosuchcolumn")));
}

TEST_F(TableDataTest, FilterClauseShapes) {
  // The dialog is built directly on w's database, not through ApplyFilter, so BuildFilter can be
  // called on it without a browse.
  TfrmBDFilter f(w, w->db.get());
  TDBTableHolder* holder = Holder(QStringLiteral("people"));
  ASSERT_NE(holder, nullptr);
  // Execute is called once with an immediate Cancel; this loads the people holder's columns into
  // the dialog so that BuildFilter can find each column's type.
  WhenShown<TfrmBDFilter>([](TfrmBDFilter* d) { d->reject(); });
  f.Execute(holder);
  QString text;
  // Each case has a fill step that places criteria with Criterion, the clause BuildFilter must
  // write, and BuildFilter's return value, which counts the columns that end up in the clause.
  const struct {
    std::function<void()> fill;
    QString clause;
    int columns;
  } cases[] = {
      {[&] {
         // Two values in one column are joined with or inside one pair of parentheses, and a
         // second column is added after a line break and a tab with "and".
         Criterion(&f, 1, "name", "Starts with", {"A", "B"});
         Criterion(&f, 2, "age", "Greater than", {"30"});
       },
       "where (name like 'A%' ESCAPE '!' or name like 'B%' ESCAPE '!')\n\tand (age > 30)", 2},
      {[&] {
         Criterion(&f, 1, "name", "Starts with", {"abc"});
         // This criterion sits at index 3 while index 2 is empty, and the expected clause and the
         // count of 1 show that it is left out.
         Criterion(&f, 3, "age", "Equals", {"1"});
       },
       "where (name like 'abc%' ESCAPE '!')", 1},
      {[&] { Criterion(&f, 1, "name", "Contains", {"O'B", "", "x"}); },
       "where (name like '%O''B%' ESCAPE '!' or name like '%x%' ESCAPE '!')", 1},
      {[&] { Criterion(&f, 1, "name", "Ends with", {"z"}); }, "where (name like '%z' ESCAPE '!')", 1},
      {[&] { Criterion(&f, 1, "age", "Between", {"1 and 5"}); }, "where (age between 1 and 5)", 1},
      {[&] { Criterion(&f, 1, "age", "Less than or equals", {"7"}); }, "where (age <= 7)", 1},
      {[&] {
         // Equals with no value adds nothing for name, so only age counts: the count is 1 and the
         // clause holds age alone.
         Criterion(&f, 1, "name", "Equals", {});
         Criterion(&f, 2, "age", "Equals", {"3"});
       },
       "where (age = 3)", 1},
      {[&] { Criterion(&f, 1, " ", "Equals", {"3"}); }, "", 0},
  };
  for (const auto& c : cases) {
    // The grid is reset before each case so that no criterion from an earlier case carries over.
    f.ResetGrid();
    c.fill();
    EXPECT_EQ(f.BuildFilter(text), c.columns) << c.clause.toStdString();
    EXPECT_EQ(text, c.clause);
  }
  // None of the cases above raises a box; any text that was asked is printed if the check fails.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();

  // A column name that cannot stand bare is quoted; one not in the table has no type row.
  f.ResetGrid();
  // A name with a space cannot stand bare, so it is written in double quotes. Because it is not
  // one of people's columns, it has no type.
  Criterion(&f, 1, "no such", "Equals", {"1"});
  EXPECT_EQ(f.BuildFilter(text), 1);
  EXPECT_EQ(text, QStringLiteral("where (\"no such\" = 1)"));
  // A single criterion on an untyped column produces the "Column datatype not set." box twice, as
  // this list records.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Column datatype not set.", "Column datatype not set."}));
}

TEST_F(TableDataTest, FilterDialogCriteriaAndOperators) {
  // Another directly built dialog. In the handler below, Cell takes column then row, while the
  // QTableWidget calls take row then column.
  TfrmBDFilter f(w, w->db.get());
  TDBTableHolder* people = Holder(QStringLiteral("people"));
  TDBTableHolder* tags = Holder(QStringLiteral("tags"));
  bool checked = false;
  // checked records that the handler ran at all, so the expectations inside it cannot be skipped
  // without the test noticing.
  WhenShown<TfrmBDFilter>([&](TfrmBDFilter* d) {
    checked = true;
    QTableWidget* grid = Ctl<QTableWidget>(d, "grdMain");
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Browse data filter"));
    EXPECT_EQ(grid->columnCount(), 5);
    // Three rows make up the starting grid: the header row and two criteria rows.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(d->Cell(0, 0), QStringLiteral("Field Name"));
    EXPECT_EQ(d->Cell(0, 2), QStringLiteral("Value"));
    EXPECT_EQ(grid->columnWidth(0), 85);
    EXPECT_EQ(grid->columnWidth(1), 145);
    // The first value cell is current when the dialog opens: grid row 2, column 1.
    EXPECT_EQ(grid->currentRow(), 2) << "the first value cell is current";
    EXPECT_EQ(grid->currentColumn(), 1);
    // The field drop-down: a blank and the columns.
    grid->setCurrentCell(0, 1);
    QComboBox* combo = Ctl<QComboBox>(d, "cmbCriteria");
    ASSERT_TRUE(combo->isVisible());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i);
    // The drop-down lists a blank first, then people's columns in table order, so index 2 is
    // "name".
    EXPECT_EQ(items, QStringList({" ", "id", "name", "age", "born"}));
    combo->setCurrentIndex(2);
    // cmbCriteriaExit writes the chosen item into the field cell and hides the drop-down again.
    d->cmbCriteriaExit();
    EXPECT_EQ(d->Cell(1, 0), QStringLiteral("name"));
    EXPECT_FALSE(combo->isVisible());
    grid->setCurrentCell(1, 1);
    // The operators offered for column 1 come from the searchable code of the database type
    // matched to the column's SQL type and type name.
    const TDBTypeInfo* type = w->db->FindTypeBySQLType(people->FieldList->at(1)->SQLType, people->FieldList->at(1)->TypeName);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(d->OperatorsFor(1), TfrmBDFilter::OperatorsOffered(type->searchable));
    // Typing in the last value row adds an "OR" row with the first key.
    grid->setCurrentCell(2, 1);
    // A key press in the last row appends an OR row whose first cell shows OrLabel. A second press
    // adds nothing, because row 2 is no longer the last.
    d->grdMainKeyPress();
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(d->Cell(0, 3), TfrmBDFilter::OrLabel);
    d->grdMainKeyPress();
    EXPECT_EQ(grid->rowCount(), 4) << "not the last row any more";
    d->SetCell(1, 1, QStringLiteral("Equals"));
    d->SetCell(1, 2, QStringLiteral("Ann"));
    // Key-up rebuilds the clause in txtMain from the grid; 'Ann' is quoted because name is a text
    // column.
    d->grdMainKeyUp();
    EXPECT_EQ(Ctl<QsciScintilla>(d, "txtMain")->text(), QStringLiteral("where (name = 'Ann')"));
    d->accept();
  });
  // Execute returns true when the dialog is accepted and false when it is cancelled. Afterwards
  // GetFilter returns the built clause, keyed by table name.
  EXPECT_TRUE(f.Execute(people));
  EXPECT_TRUE(checked);
  EXPECT_EQ(f.GetFilter(QStringLiteral("people")), QStringLiteral("where (name = 'Ann')"));

  // The same table again: the criteria stay; another table: they are emptied.
  WhenShown<TfrmBDFilter>([](TfrmBDFilter* d) {
    EXPECT_EQ(d->Cell(1, 2), QStringLiteral("Ann"));
    d->reject();
  });
  // Opening the dialog again for the same holder keeps the criteria, so the "Ann" value cell is
  // still filled.
  EXPECT_FALSE(f.Execute(people));
  WhenShown<TfrmBDFilter>([](TfrmBDFilter* d) {
    EXPECT_EQ(d->Cell(1, 0), QString());
    EXPECT_EQ(Ctl<QTableWidget>(d, "grdMain")->rowCount(), 3);
    d->reject();
  });
  // Opening it for tags starts from an empty three-row grid, and the earlier people clause no
  // longer comes back from GetFilter.
  f.Execute(tags);
  EXPECT_EQ(f.GetFilter(QStringLiteral("people")), QString()) << "the criteria belong to tags";

  // The operator table by searchable code.
  EXPECT_TRUE(TfrmBDFilter::OperatorsOffered(0).isEmpty());
  EXPECT_EQ(TfrmBDFilter::OperatorsOffered(1), QStringList({"Starts with", "Ends with", "Contains"}));
  EXPECT_EQ(TfrmBDFilter::OperatorsOffered(2),
            QStringList({"Equals", "Less than", "Less than or equals", "Greater than", "Greater than or equals"}));
  EXPECT_EQ(TfrmBDFilter::OperatorsOffered(3).size(), 8);
  EXPECT_EQ(TfrmBDFilter::OperatorsOffered(4), TfrmBDFilter::OperatorsOffered(3));
  EXPECT_FALSE(TfrmBDFilter::OperatorsOffered(3).contains(QStringLiteral("Between")));

  // "Clear All".
  f.SetCell(1, 0, QStringLiteral("name"));
  Ctl<QsciScintilla>(&f, "txtMain")->setText(QStringLiteral("where 1 = 1"));
  f.Button1Click();
  EXPECT_EQ(f.Cell(1, 0), QString());
  EXPECT_EQ(Ctl<QsciScintilla>(&f, "txtMain")->text(), QString());
}

// ---- The row editor ------------------------------------------------------------------------------

TEST_F(TableDataTest, InsertStatementShapes) {
  // Eight columns are used so that the statement wraps after five names and five values; c7 is a
  // date, to show the timestamp form, and c8 is left untyped until later.
  ASSERT_TRUE(Exec(QStringLiteral("create table wide (c1 integer, c2 varchar(10), c3 integer, c4 integer, c5 integer, "
                                  "c6 integer, c7 date, c8 integer)")));
  w->RefreshCatalog(true);
  // The insert editor works from the holder's column list alone; no browse is needed.
  TDBTableHolder* holder = Holder(QStringLiteral("wide"));
  ASSERT_NE(holder, nullptr);
  TfrmOnlyInsert f(w);
  WhenShown<TfrmOnlyInsert>([&](TfrmOnlyInsert* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Record update"));
    EXPECT_EQ(d->Cell(1, 0), QStringLiteral("Field Name"));
    EXPECT_EQ(d->Cell(2, 0), QStringLiteral("Value"));
    // RowCount covers the header row plus one row for each of the eight columns.
    EXPECT_EQ(d->RowCount(), 9);
    EXPECT_TRUE(EditorText(d).startsWith(QStringLiteral("-- Usage Tips\n")));
    // Nine line breaks in the tips mean ten lines.
    EXPECT_EQ(EditorText(d).count(u'\n'), 9) << "ten lines of tips";
    EXPECT_EQ(d->CurrentRow(), 1);
    // TypeValue fills a named column's value cell and marks that row as entered, which is why
    // exactly c1 to c7 appear in the statement and c8 does not.
    TypeValue(d, "c1", "1");
    TypeValue(d, "c2", "O'Brien's");
    TypeValue(d, "c3", "$$null");
    TypeValue(d, "c4", "$$NULL");
    TypeValue(d, "c5", "5");
    TypeValue(d, "c6", "6");
    TypeValue(d, "c7", "2024-03-04");
    // Names stay bare when they need no quotes; $$null in lower case is a text, not NULL.
    EXPECT_EQ(EditorText(d), QStringLiteral("INSERT INTO wide(c1, c2, c3, c4, c5, \n\tc6, c7) "
                                            "\nVALUES (1, 'O''Brien''s', '$$null', NULL, 5, \n\t6, {ts '2024-03-04'}) "));
    // A double click ignores the row: it leaves the statement.
    d->SetCurrentCell(2, EditorRow(d, "c3"));
    // A double click on a value cell adds rfIgnored while keeping rfEntered, so the row drops out
    // of the statement. A second double click brings it back.
    d->grdMainDblClick();
    EXPECT_EQ(d->Flags(EditorRow(d, "c3")), rfIgnored | rfEntered);
    EXPECT_FALSE(EditorText(d).contains(QStringLiteral("c3")));
    d->grdMainDblClick();
    EXPECT_TRUE(EditorText(d).contains(QStringLiteral("c3")));
    // "Set value to NULL" and the popup.
    d->SetCurrentCell(2, EditorRow(d, "c8"));
    // "Set value to NULL" writes "$$NULL" into the current value cell and counts the row as
    // entered, so c8 joins the statement.
    d->SetvaluetoNULL1Click();
    EXPECT_EQ(d->Cell(2, EditorRow(d, "c8")), QStringLiteral("$$NULL"));
    EXPECT_TRUE(EditorText(d).contains(QStringLiteral("c8")));
    // ppmGridPopup updates the popup's items before it is shown. In an insert there is no old
    // value to copy, so that item is disabled.
    d->ppmGridPopup();
    EXPECT_FALSE(d->Copyoriginalvalue1->isEnabled()) << "no old values in an insert";
    // Releasing an arrow key in the value column marks the row; Alt does not.
    d->SetCurrentCell(2, EditorRow(d, "c5"));
    // The flags are cleared first, so that any rfEntered seen afterwards can only come from the
    // key-up.
    d->SetFlags(EditorRow(d, "c5"), 0);
    d->grdMainKeyUp(Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(d->Flags(EditorRow(d, "c5")), 0);
    d->grdMainKeyUp(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(d->Flags(EditorRow(d, "c5")), int(rfEntered));
    // Enter moves to the next row.
    EXPECT_TRUE(d->grdMainKeyPress(Qt::Key_Return));
    EXPECT_EQ(d->CurrentRow(), EditorRow(d, "c6"));
    // The name column cannot be chosen: the value cell of its row is.
    Ctl<QTableWidget>(d, "grdMain")->setCurrentCell(0, 1);
    EXPECT_EQ(Ctl<QTableWidget>(d, "grdMain")->currentColumn(), 2);
    // Closing ends the dialog, so the Execute call below returns.
    d->btnCloseClick();
  });
  // Passing nullptr as the values argument gives the editor no browsed row, which is what makes
  // this an insert.
  f.Execute(w->db.get(), w->plugin, holder, nullptr);
}

TEST_F(TableDataTest, TypedKeysReachTheStatement) {
  TDBTableHolder* holder = Holder(QStringLiteral("tags"));
  TfrmOnlyInsert f(w);
  WhenShown<TfrmOnlyInsert>([&](TfrmOnlyInsert* d) {
    QTableWidget* grid = Ctl<QTableWidget>(d, "grdMain");
    // The window and grid are focused so that QTest's key events reach the grid.
    d->activateWindow();
    grid->setFocus();
    d->SetCurrentCell(2, 1);
    // The first key both opens the cell's line editor and becomes its first character; the rest is
    // typed into that editor.
    QTest::keyClick(grid, 'O');
    QWidget* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the first key opens the cell's editor";
    QTest::keyClicks(editor, QStringLiteral("'Hara"));
    EXPECT_EQ(d->Cell(2, 1), QStringLiteral("O'Hara")) << "the cell holds what is typed";
    // Row 1 holds tags' key column, so typing there sets rfEntered on top of rfKey.
    EXPECT_EQ(d->Flags(1), rfKey | rfEntered);
    EXPECT_TRUE(EditorText(d).contains(QStringLiteral("'O''Hara'"))) << EditorText(d).toStdString();
    d->btnCloseClick();
  });
  f.Execute(w->db.get(), w->plugin, holder, nullptr);
}

TEST_F(TableDataTest, UpdateStatementShapesAndCopyBack) {
  ASSERT_TRUE(Exec(QStringLiteral(
      "create table five (k integer primary key, a integer, b integer, c integer, d integer, e integer)")));
  // A single row whose values are 1 to 6 matches the values list passed to Execute as the browsed
  // row.
  ASSERT_TRUE(Exec(QStringLiteral("insert into five values (1, 2, 3, 4, 5, 6)")));
  w->RefreshCatalog(true);
  TDBTableHolder* holder = Holder(QStringLiteral("five"));
  // FillKeyInformation marks k as the key, so the statement's WHERE is built on k.
  w->db->FillKeyInformation(holder, true, true);
  QStringList values = {"1", "2", "3", "4", "5", "6"};
  TfrmOnlyUpdate f(w);
  WhenShown<TfrmOnlyUpdate>([&](TfrmOnlyUpdate* d) {
    // In the update editor, column 2 holds old values and column 3 new ones, headed "New Value".
    EXPECT_EQ(d->Cell(3, 0), QStringLiteral("New Value"));
    EXPECT_EQ(d->Cell(2, EditorRow(d, "e")), QStringLiteral("6")) << "old values from the browsed row";
    EXPECT_EQ(d->Flags(EditorRow(d, "k")) & rfKey, int(rfKey));
    for (const char* c : {"a", "b", "c", "d", "e"})
      TypeValue(d, QString::fromLatin1(c), QStringLiteral("9"));
    // Only the entered non-key columns go into SET, wrapping after four of them, and WHERE uses
    // k's old value, 1.
    EXPECT_EQ(EditorText(d), QStringLiteral("UPDATE five\nSET a = 9, b = 9, c = 9, d = 9, \n\te = 9 "
                                            "\nWHERE k = 1"));
    // "Copy existing value" puts the old value back.
    d->SetCurrentCell(3, EditorRow(d, "b"));
    d->ppmGridPopup();
    EXPECT_TRUE(d->Copyoriginalvalue1->isEnabled());
    // "Copy existing value" writes b's old value, 3, back into its new-value cell.
    d->Copyoriginalvalue1Click();
    EXPECT_EQ(d->Cell(3, EditorRow(d, "b")), QStringLiteral("3"));
    // An ignored row is not copied back.
    d->SetCurrentCell(3, EditorRow(d, "c"));
    // Ignoring c is applied to the SET list. Through the values list, c keeps its old value 4
    // after the run.
    d->grdMainDblClick();
    TypeValue(d, "d", "$$NULL");
    // On success, ExecuteSQL replaces the statement in the editor with a success notice.
    EXPECT_TRUE(d->ExecuteSQL()) << EditorText(d).toStdString();
    EXPECT_EQ(EditorText(d), QStringLiteral("--  Successfully updated a record"));
    d->btnCloseClick();
  });
  f.Execute(w->db.get(), w->plugin, holder, &values);
  // values is updated in place from the run: k 1, a 9, b copied back to 3, c ignored and still 4,
  // d set to NULL and shown as "", e 9.
  EXPECT_EQ(values, QStringList({"1", "9", "3", "4", "", "9"}));
  // ifnull turns d's NULL into the word null, so the stored row reads 9,3,4,null,9.
  EXPECT_EQ(Value(QStringLiteral("select a || ',' || b || ',' || c || ',' || ifnull(d, 'null') || ',' || e from five")),
            QStringLiteral("9,3,4,null,9"));
}

// Enter in a New Value cell moves on to the next row without marking it as entered.
TEST_F(TableDataTest, EnterMovesOnWithoutMarkingTheNextRow) {
  ASSERT_TRUE(Exec(QStringLiteral("create table towns (id integer primary key, city varchar(20), region_id integer)")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into towns values (1, 'Oslo', 3)")));
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("towns")), nullptr);
  // PrepareRowEdit must succeed before UpdateRecord can open the editor on the chosen row.
  ASSERT_TRUE(w->PrepareRowEdit());
  // ChooseRow(1, "Oslo") selects the browsed row whose column 1 holds Oslo.
  ChooseRow(1, QStringLiteral("Oslo"));
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* d) {
    QTableWidget* grid = Ctl<QTableWidget>(d, "grdMain");
    const int city = EditorRow(d, QStringLiteral("city"));
    const int region = EditorRow(d, QStringLiteral("region_id"));
    d->activateWindow();
    grid->setFocus();
    d->SetCurrentCell(3, city);
    QTest::keyClick(grid, 'B');
    QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("ergen"));
    // The key goes down in the cell's editor and comes up where the focus is then.
    QTest::keyPress(editor, Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyRelease(focus && focus->isVisible() ? focus : grid, Qt::Key_Return);
    EXPECT_EQ(d->CurrentRow(), region) << "Enter moves on";
    // Only city was typed in; region_id becomes current but stays unentered, so the statement sets
    // city alone.
    EXPECT_EQ(d->Flags(city) & rfEntered, int(rfEntered));
    EXPECT_EQ(d->Flags(region) & rfEntered, 0) << "the next row was not typed in";
    EXPECT_FALSE(EditorText(d).contains(QStringLiteral("region_id"))) << EditorText(d).toStdString();
    EXPECT_TRUE(d->ExecuteSQL()) << EditorText(d).toStdString();
  });
  // region_id keeps its old 3 because it was never part of the statement.
  EXPECT_EQ(Rows(QStringLiteral("select city, region_id from towns")), QStringList{"Bergen|3"});
}

TEST_F(TableDataTest, UpdateWithoutKeyColumnsIsRefused) {
  // loose has no primary key, so PrepareRowEdit asks for key columns through TfrmSelectPK.
  Browse(QStringLiteral("loose"));
  WhenShown<TfrmSelectPK>([](TfrmSelectPK* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Primary Key"));
    EXPECT_TRUE(Ctl<QLabel>(d, "Label1")->text().startsWith(QStringLiteral("No primary key defined.")));
    d->accept(); // nothing checked
  });
  // Accepting with no column checked still returns true, but the row editor then has no key to
  // build WHERE from.
  ASSERT_TRUE(w->PrepareRowEdit()) << "OK with nothing checked lets the update go on";
  ChooseRow(0, QStringLiteral("nail"));
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("qty"), QStringLiteral("0"));
    // With no key, the statement ends in an empty WHERE, and ExecuteSQL refuses to run it.
    EXPECT_TRUE(EditorText(f).endsWith(QStringLiteral(" \nWHERE "))) << EditorText(f).toStdString();
    EXPECT_FALSE(f->ExecuteSQL());
  });
  // The refusal shows one box, and no qty is set to 0.
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"No key column was chosen for this table, so the row to update cannot be found. The statement "
                        "was not run."});
  EXPECT_EQ(Value(QStringLiteral("select count(*) from loose where qty = 0")), QStringLiteral("0"));
  Prompts().Clear();
  // Delete is refused in the same way, with its own wording, and all three rows remain.
  w->DeleteRecord();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"No key column was chosen for this table, so the row to delete cannot be found. The statement "
                        "was not run."});
  EXPECT_EQ(Value(QStringLiteral("select count(*) from loose")), QStringLiteral("3"));

  // Cancel asks nothing more and changes nothing.
  WhenShown<TfrmSelectPK>([](TfrmSelectPK* d) { d->reject(); });
  EXPECT_FALSE(w->PrepareRowEdit());
}

TEST_F(TableDataTest, DeleteOfSeveralRowsOffersARollbackWithAutoCommitOff) {
  // A second window is opened through a login set with false as its last argument. This test
  // relies on auto-commit being off in that window, so that a rollback is offered.
  TTestLogin::Use(dsn, user, password, false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);
  // The windows are swapped so that the helpers, which act on w, drive the new window; they are
  // swapped back before it is closed.
  std::swap(w, tx);
  OpenCatalog(w);
  Browse(QStringLiteral("loose"));
  WhenShown<TfrmSelectPK>([](TfrmSelectPK* d) {
    // Checking the first listed column, the name, makes it the key. Two rows are named bolt, so
    // the delete matches both.
    Ctl<QListWidget>(d, "lstMain")->item(0)->setCheckState(Qt::Checked);
    d->accept();
  });
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(0, QStringLiteral("bolt"));
  Prompts().Clear();
  // The two answers are taken in order: yes to the delete, then yes to rolling it back.
  Prompts().AnswerBox(mrYes); // delete
  Prompts().AnswerBox(mrYes); // roll back
  w->DeleteRecord();
  // Three boxes appear: the delete question, the rollback offer that gives the count of 2, and the
  // notice that the change was rolled back.
  ASSERT_EQ(Prompts().Asked().size(), 3) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Prompts().Asked()[1].Text, QStringLiteral("2 records were deleted. Would you like to roll the change back?"));
  EXPECT_EQ(Prompts().Asked()[2].Text, QStringLiteral("The change was rolled back."));
  EXPECT_EQ(SortedColumn(0), QStringList({"bolt", "bolt", "nail"}));
  std::swap(w, tx);
  // The window is closed while declining to commit, which leaves the shared database as it was.
  CloseAnsweringCommit(tx, mrNo);
  CloseTestWindow(tx);
}

TEST_F(TableDataTest, DoubleClickOnTheGridOpensTheRowEditor) {
  Browse(QStringLiteral("people"));
  // The grid's row count is one past its last row, so a double click there opens the insert
  // editor, while row 1, a data row, opens the update editor.
  const int rows = Grid()->RowCount();
  InRowEditor<TfrmOnlyInsert>([&] { w->catalogInfo->grdCatalogDblClick(1, rows); }, [](TfrmOnlyInsert*) {});
  InRowEditor<TfrmOnlyUpdate>([&] { w->catalogInfo->grdCatalogDblClick(1, 1); }, [](TfrmOnlyUpdate* f) {
    EXPECT_FALSE(f->Cell(2, 1).isEmpty());
  });
}

TEST_F(TableDataTest, CommandsAreRefusedWhileTheConnectionIsBusy) {
  Browse(QStringLiteral("people"));
  ChooseRow(0, QStringLiteral("1"));
  // The busy flag is set directly; each command below must show only BusyText and do nothing else.
  w->fetchInProgress = true;
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"browse", [&] { w->browseData(QStringLiteral("people")); }},
      {"filter", [&] { w->ApplyFilter(); }},
      {"clear filter", [&] { w->ClearFilter(); }},
      {"prepare", [&] { w->PrepareRowEdit(); }},
      {"insert", [&] { w->InsertRecord(); }},
      {"update", [&] { w->UpdateRecord(); }},
      {"delete", [&] { w->DeleteRecord(); }},
      {"create table script", [&] { w->ShowCreateTableScript(); }},
      {"all tables", [&] { w->GenerateDDLForAllTables(); }},
      {"insert statements", [&] { w->GenerateInsertIntoStatements(); }},
      {"new table", [&] { w->NewTable(true); }},
      {"test data", [&] { w->GenerateTestData(); }},
      {"export", [&] { w->btnExportClick(); }},
      {"html", [&] { w->btnHTMLClick(); }},
      {"query builder", [&] { w->RunQueryBuilder(true); }},
  };
  // Each command runs with the box list cleared, so exactly one busy box is expected per command,
  // named in the failure message.
  for (const auto& [name, command] : commands) {
    Prompts().Clear();
    command();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{TfrmWork::BusyText}) << name;
  }
  // The flag is cleared before the count query. All four people rows remain, so the delete did not
  // run.
  w->fetchInProgress = false;
  EXPECT_EQ(Value(QStringLiteral("select count(*) from people")), QStringLiteral("4"));
}

// ---- Catalog tasks and tools -----------------------------------------------------------------------

TEST_F(TableDataTest, CreateTableScriptAndInsertStatements) {
  // Selecting the Fields node under pairs is enough: the script is produced for the table that
  // owns it.
  Select(w, NodeAt(w, {"Tables", "pairs", "Fields"}));
  QString caption, script;
  WhenShown<TfrmSQLScript>([&](TfrmSQLScript* s) {
    caption = s->windowTitle();
    script = Ctl<QsciScintilla>(s, "txtMain")->text();
    s->reject();
  });
  w->ShowCreateTableScript();
  EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement for pairs"));
  EXPECT_TRUE(script.startsWith(QStringLiteral("CREATE TABLE pairs("))) << script.toStdString();
  // The INSERT statements: the data scripting wizard gets every column of the table and its name.
  QString query, table;
  // The wizard's settings are read while the dialog is shown, and Cancel then closes it without
  // exporting.
  WhenShown<TfrmExportToScriptDlg>([&](TfrmExportToScriptDlg* d) {
    query = d->GetSettings().GetQuery();
    table = d->GetSettings().GetTableName();
    d->btnCancelClick();
  });
  w->GenerateInsertIntoStatements();
  // The columns are listed by name in table order, not as *.
  EXPECT_EQ(query, QStringLiteral("select a, b, note from pairs"));
  EXPECT_EQ(table, QStringLiteral("pairs"));
  // The editor's SQL goes to the same wizard without a table name.
  Editor(w)->setText(QStringLiteral("select name from people"));
  WhenShown<TfrmExportToScriptDlg>([&](TfrmExportToScriptDlg* d) {
    query = d->GetSettings().GetQuery();
    table = d->GetSettings().GetTableName();
    d->btnCancelClick();
  });
  // Starting from the editor's text, the same wizard receives the query as written and an empty
  // table name.
  w->GenerateInsertScripts();
  EXPECT_EQ(query, QStringLiteral("select name from people"));
  EXPECT_EQ(table, QString());

  // The tree popup's test data item: the test data wizard for the selected table.
  Select(w, NodeAt(w, {"Tables", "pairs"}));
  QString testDataTable;
  WhenShown<TfrmTestData>([&](TfrmTestData* d) {
    testDataTable = d->table();
    d->reject();
  });
  // Triggering the popup's action directly opens the test data wizard for the selected table.
  w->catalogTasks->GenerateTestData1->trigger();
  EXPECT_EQ(testDataTable, QStringLiteral("pairs"));

  // Without a table node nothing happens.
  Select(w, NodeAt(w, {"Supported Data Types"}));
  Prompts().Clear();
  w->ShowCreateTableScript();
  w->GenerateInsertIntoStatements();
  w->GenerateTestData();
  w->RunProcedure();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

TEST_F(TableDataTest, TreeCommandsExpandCollapseAndCopy) {
  QTreeWidgetItem* tables = NodeAt(w, {"Tables"});
  Select(w, tables);
  // Expanding from Tables also opens each table and its Fields node, whose children are the
  // columns in table order.
  w->catalogTasks->ExpandTree1Click();
  QTreeWidgetItem* people = NodeAt(w, {"Tables", "people"});
  EXPECT_TRUE(people->isExpanded());
  EXPECT_TRUE(NodeAt(w, {"Tables", "people", "Fields"})->isExpanded());
  EXPECT_EQ(Captions(NodeAt(w, {"Tables", "people", "Fields"})), QStringList({"id", "name", "age", "born"}));
  // Collapsing closes both Tables and the nested people node.
  w->catalogTasks->CollapseView1Click();
  EXPECT_FALSE(tables->isExpanded());
  EXPECT_FALSE(people->isExpanded());
  Select(w, people);
  // The selected node's caption is copied as plain text.
  w->catalogTasks->Copytoclipboard1Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("people"));
}

TEST_F(TableDataTest, RunSelectedQueryOfTheCatalogText) {
  ShowTab(w, "tbCatalog");
  QsciScintilla* text = TextPane(w);
  text->setText(QStringLiteral("select 41 + 1"));
  // An empty selection at the start runs the whole text. The query runs in the background, so the
  // test waits for running to clear.
  text->setSelection(0, 0, 0, 0);
  w->catalogTasks->RunSelectedQuery1Click();
  ASSERT_TRUE(WaitFor([this] { return !w->running; }));
  ASSERT_NE(ResultGridModel(w, 1), nullptr);
  // The result appears in result tab 1; cell (1, 1) is the first data row's value.
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("42"));
  EXPECT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget(), Ctl<QWidget>(w, "tbQuery"))
      << "results in the Query tab: it becomes active";
  text->setText(QStringLiteral("select 1 \n  \nselect 7"));
  // The selection covers only blanks on the middle line, so the whole text runs, and the last SQL
  // logged includes the final statement.
  text->setSelection(1, 0, 1, 2); // blanks only: the whole text
  w->catalogTasks->RunSelectedQuery1Click();
  ASSERT_TRUE(WaitFor([this] { return !w->running; }));
  EXPECT_TRUE(w->db->GetLastSQL().contains(QStringLiteral("select 7")));
}

TEST_F(TableDataTest, ToolsAskAboutTheTerminatorAndSayWhenNotInThisBuild) {
  Editor(w)->setText(QStringLiteral("select 1\nGO\nselect 2"));
  // The wording, including its double space, must match the box exactly, since the list comparison
  // below is exact.
  const QString question = QStringLiteral(
      "A 'GO' is included in your SQL statement. Even though this is a query terminator, it  won't have any affect on "
      "the SQL statement that is used for exporting \ndata. You can only export one statement at a time. Do you wish "
      "to continue?");
  // Declined, the wizard does not open; confirmed, it opens on the editor's text.
  int wizards = 0;
  // Each wizard that opens increments wizards and is cancelled, so the count shows how many
  // actually opened.
  const auto closeWizard = [&](QDialog* d) {
    ++wizards;
    d->reject();
  };
  // Answering No to the question stops both export and HTML before their wizards open.
  for (auto command : {&TfrmWork::btnExportClick, &TfrmWork::btnHTMLClick}) {
    Prompts().Clear();
    Prompts().AnswerBox(mrNo);
    (w->*command)();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{question});
    EXPECT_EQ(wizards, 0);
  }
  // With Yes, each wizard opens once, after the same question.
  WhenShown<TfrmExport>([&](TfrmExport* d) { closeWizard(d); });
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->btnExportClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{question});
  WhenShown<TfrmHTML>([&](TfrmHTML* d) { closeWizard(d); });
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->btnHTMLClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{question});
  EXPECT_EQ(wizards, 2);
  // The buttons are wired.
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  // The toolbar button runs the same path as btnExportClick, as the question it raises shows.
  Ctl<QToolButton>(w, "btnExport")->click();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{question});

  // The query builder asks for the catalog when the window has none.
  w->ClearTableCollection();
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  bool builderShown = false;
  WhenShown<TfrmWizard>([&](TfrmWizard* b) {
    builderShown = true;
    b->reject();
  });
  // Even after the answer No, the builder dialog opens, and the editor text is left untouched.
  w->RunQueryBuilder(true);
  EXPECT_TRUE(builderShown);
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({"You must retrieve the catalog information before invoking the SQL Query Wizard. Would you "
                         "like to fetch the catalog?"}));
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 1\nGO\nselect 2")) << "the editor is unchanged";

  // The Catalog toolbar's buttons: the create-table dialog; test data needs a table node.
  Prompts().Clear();
  bool newTableShown = false;
  WhenShown<TfrmNewTable>([&](TfrmNewTable* d) {
    newTableShown = true;
    d->reject();
  });
  Ctl<QToolButton>(w, "btnNewTable")->click();
  EXPECT_TRUE(newTableShown);
  // With no table node selected, the test data button shows no box.
  Ctl<QToolButton>(w, "btnTestDataGen")->click();
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Ctl<QToolButton>(w, "btnTasks")->toolTip(), QStringLiteral("Additional Tasks"));
}

TEST_F(TableDataTest, TabPictures) {
  QTabWidget* tabs = Ctl<QTabWidget>(w, "pgcMain");
  // Icons are compared by cacheKey, so each tab must carry the very image MainImage returns for
  // that index, not an equal copy.
  EXPECT_EQ(tabs->tabIcon(tabs->indexOf(Ctl<QWidget>(w, "tbQuery"))).cacheKey(), MainImage(16).cacheKey());
  EXPECT_EQ(tabs->tabIcon(tabs->indexOf(Ctl<QWidget>(w, "tbResult"))).cacheKey(), MainImage(15).cacheKey());
  EXPECT_EQ(tabs->tabIcon(tabs->indexOf(Ctl<QWidget>(w, "tbCatalog"))).cacheKey(), MainImage(25).cacheKey());
}

// ---- The result grid's sort cycle -------------------------------------------------------------------

TEST_F(TableDataTest, ResultHeaderCyclesAscendingDescendingAscending) {
  // RunScript produces result tab 1, whose grid has its header in row 0, id in column 1 and name
  // in column 2.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select id, name from people")));
  TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
  ASSERT_NE(view, nullptr);
  TGridModel* g = view->Grid();
  // The header cell's attached object holds that column's sort state and numeric flag.
  auto* header = static_cast<TResultGridObject*>(g->Object(2, 0));
  ASSERT_NE(header, nullptr);
  // The sort state starts at 0. Successive double clicks on the header give 1, 2, 1, 2, cycling
  // between the two non-zero states and never returning to 0.
  const int states[] = {1, 2, 1, 2};
  for (int s : states) {
    w->ResultGridDblClick(view, 2, 0);
    EXPECT_EQ(header->sortState, s);
    EXPECT_EQ(header->numericFlag, 0) << "names are text";
  }
  // After an even number of clicks the state is 2 and O'Brien is first, which the test labels
  // descending.
  EXPECT_EQ(g->Cell(2, 1), QStringLiteral("O'Brien")) << "descending";
  w->ResultGridDblClick(view, 1, 0);
  // A double click on another column's header resets this one to 0; id is flagged numeric when
  // that header is clicked.
  EXPECT_EQ(header->sortState, 0) << "another header clears this one";
  EXPECT_EQ(static_cast<TResultGridObject*>(g->Object(1, 0))->numericFlag, 1);
  // The width is forced small first, so the check below can tell that the double click on cell (0,
  // 0) widened it.
  g->SetColWidth(1, 3);
  w->ResultGridDblClick(view, 0, 0);
  EXPECT_GT(g->ColWidth(1), 3) << "the corner cell fits the columns";
}

TEST(IsNumericColumnTest, FirstHundredRowsDecide) {
  const struct {
    QStringList cells;
    bool numeric;
  } cases[] = {
      {{"0", " ", "x"}, false},
      {{"0", "x", "12"}, true},
      {{"-87654321"}, false},
      {{"-87654321", "3"}, true},
      {{}, false},
  };
  // Each case is placed in column 1 below header row 0, and IsNumericColumn's verdict must match
  // the expected flag; an empty column is not numeric.
  for (const auto& c : cases) {
    TGridModel g;
    g.SetColCount(2);
    g.SetRowCount(int(c.cells.size()) + 1);
    for (int r = 0; r < c.cells.size(); ++r)
      g.SetCell(1, r + 1, c.cells.at(r));
    EXPECT_EQ(TfrmWork::IsNumericColumn(1, &g), c.numeric) << c.cells.join(u'|').toStdString();
  }
  // A hundred non-numeric rows come first, and the only number sits in row 101. The result is
  // false because only rows 1 to 100 are examined.
  TGridModel g;
  g.SetColCount(2);
  g.SetRowCount(102);
  for (int r = 1; r <= 100; ++r)
    g.SetCell(1, r, QStringLiteral("x"));
  g.SetCell(1, 101, QStringLiteral("5"));
  EXPECT_FALSE(TfrmWork::IsNumericColumn(1, &g)) << "row 101 is not examined";
  // A null grid gives false rather than being examined.
  EXPECT_FALSE(TfrmWork::IsNumericColumn(1, nullptr));
}

// ---- Nothing to run, and a driver that reports no row count ---------------------------------------

TEST_F(TableDataTest, RowEditorWithNoColumnTakingPartRunsNothing) {
  ASSERT_TRUE(Exec(QStringLiteral("create table regions (region_id integer primary key, name varchar(20))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into regions values (2, 'North')")));
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("regions")), nullptr);
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(1, QStringLiteral("North"));
  const struct {
    bool update;
    QString said;
  } cases[] = {{true, QStringLiteral("No column has a new value to set. The statement was not run.")},
               {false, QStringLiteral("No column has a value to insert. The statement was not run.")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update ? "update" : "insert");
    Prompts().Clear();
    // The same body serves both editors through TfrmInsertUpdate, using ValueColumn because update
    // and insert keep values in different columns.
    const auto emptyOut = [&](TfrmInsertUpdate* f) {
      TypeValue(f, QStringLiteral("name"), QStringLiteral("South"));
      // The entered row ignored by a double click: no column is left.
      f->SetCurrentCell(f->ValueColumn(), EditorRow(f, QStringLiteral("name")));
      // Ignoring the only entered row leaves no column in the statement.
      f->grdMainDblClick();
      // The editor says why instead of showing a statement without columns.
      EXPECT_EQ(EditorText(f), QStringLiteral("-- ") + c.said.left(c.said.indexOf(QStringLiteral(" The statement"))));
      EXPECT_FALSE(f->ExecuteSQL());
    };
    if (c.update)
      InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, emptyOut);
    else
      InRowEditor<TfrmOnlyInsert>([this] { w->InsertRecord(); }, emptyOut);
    // Running the empty statement gives exactly one box with the full text, and the region row is
    // left unchanged.
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{c.said});
  }
  EXPECT_EQ(Rows(QStringLiteral("select region_id, name from regions")), QStringList{"2|North"});
}

TEST_F(TableDataTest, AChangeWhoseRowCountTheDriverDoesNotReportIsKept) {
  ASSERT_TRUE(Exec(QStringLiteral("create table towns (id integer primary key, city varchar(20))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into towns values (1, 'Oslo')")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into towns values (2, 'Bergen')")));
  w->RefreshCatalog(true);
  // The drivers here count rows; this one does not.
  const TRowCountReader driverCount = RowCountReader;
  RowCountReader = [](void*) { return qint64(-1); };
  // Restore puts the saved reader back when the test leaves this scope, even if an ASSERT returns
  // early, so later tests get the real counts.
  struct Restore {
    TRowCountReader reader;
    ~Restore() { RowCountReader = reader; }
  } restore{driverCount};
  // Auto-commit must be on here; otherwise a change of unknown size might take another path.
  ASSERT_TRUE(w->db->GetConnOptions().autoCommit);
  ASSERT_NE(Browse(QStringLiteral("towns")), nullptr);
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(1, QStringLiteral("Oslo"));
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("city"), QStringLiteral("Trondheim"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  InRowEditor<TfrmOnlyInsert>([this] { w->InsertRecord(); }, [](TfrmOnlyInsert* f) {
    TypeValue(f, QStringLiteral("id"), QStringLiteral("3"));
    TypeValue(f, QStringLiteral("city"), QStringLiteral("Bodo"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  ChooseRow(1, QStringLiteral("Bergen"));
  // One Yes is queued for the delete's question. The count of 1 below shows that no rollback
  // question follows in auto-commit mode.
  Prompts().AnswerBox(mrYes); // the delete's question
  ASSERT_TRUE(w->PrepareRowEdit());
  w->DeleteRecord();
  EXPECT_EQ(Prompts().Asked().size(), 1) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("select id, city from towns order by id")), QStringList({"1|Trondheim", "3|Bodo"}));
  // Each of the three changes writes one line with UnknownRowCountText to w's messages.
  EXPECT_EQ(MessageLines(w).filter(UnknownRowCountText).size(), 3) << MessageLines(w).join(u'\n').toStdString();
}

// SQLite numbers that the driver shows in fewer digits than they hold (doubles in fifteen) or
// reads otherwise than SQLite: a row found by such a number as its key is the row meant, and its
// numbers stay as they are, bit for bit. Where two stored values show alike, the row cannot be
// told by its key: nothing runs, and the box says why.
TEST_F(TableDataTest, NumbersShownShortFindTheirRowAndStayWhole) {
  // nums keys rows on a real column and bigs on an integer column. The values are chosen by the
  // test to be ones shown in fewer digits than they hold or read differently, as described above.
  ASSERT_TRUE(Exec(QStringLiteral("create table nums (r real primary key, big integer, note varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into nums values (0.1 + 0.2, 9007199254740993, 'a'), "
                                  "(730952.2482522021, -5000000000123, 'b'), (1e300 / 3, 1, 'c')")));
  ASSERT_TRUE(Exec(QStringLiteral("create table bigs (big integer primary key, r real, note varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into bigs values (9007199254740993, 0.1 + 0.2, 'a'), "
                                  "(-9223372036854775807, 730952.2482522021, 'b'), (4294967297, 1e-300 / 3, 'c')")));
  // printf('%!.17g') writes each real with all its digits, so a single bit of change would show in
  // the comparison.
  const QString exact = QStringLiteral("select printf('%!.17g', r) || '|' || big || '|' || note from %1 order by note");
  w->RefreshCatalog(true);
  for (const QString& table : {QStringLiteral("nums"), QStringLiteral("bigs")}) {
    SCOPED_TRACE(table.toStdString());
    const QStringList before = Rows(exact.arg(table));
    ASSERT_NE(Browse(table), nullptr);
    QStringList after = before;
    // Only note changes, to a2, b2 and c2 in turn, each row found through its note in column 2.
    // Because note ends each row string, after[i] just gains a '2'.
    for (int i = 0; i < 3; ++i) {
      const QString note = QString(QChar(u'a' + i));
      SCOPED_TRACE(note.toStdString());
      EditRow(*this, w, 2, note, QStringLiteral("note"), note + QStringLiteral("2"));
      after[i].append(u'2');
    }
    EXPECT_EQ(Rows(exact.arg(table)), after);
  }

  // 0.3 and 0.1 + 0.2 both show as 0.3.
  ASSERT_TRUE(Exec(QStringLiteral("insert into nums values (0.3, 2, 'd')")));
  ASSERT_NE(Browse(QStringLiteral("nums")), nullptr);
  const QStringList before = Rows(exact.arg(QStringLiteral("nums")));
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(2, QStringLiteral("d"));
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("note"), QStringLiteral("d2"));
    // The update of row d is refused with one box naming column r, and no stored value changes.
    EXPECT_FALSE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked().first().Text.contains(QStringLiteral("The key column r holds more than one value")))
      << Prompts().Asked().first().Text.toStdString();
  EXPECT_EQ(Rows(exact.arg(QStringLiteral("nums"))), before);
}

// A table with a BLOB column, which SQLite's driver describes as short binary (SQL_BINARY) and lists
// no type under: the row editor takes the table's rows, and exactly the column typed changes, the
// blobs bit for bit as they were.
TEST_F(TableDataTest, ATableWithABlobColumnIsEdited) {
  ASSERT_TRUE(Exec(QStringLiteral("create table bl (id integer primary key, b blob, note varchar(10))")));
  // The three blob values are a non-empty blob, an empty blob and a NULL, and quote() must return
  // each unchanged.
  ASSERT_TRUE(Exec(QStringLiteral("insert into bl values (1, x'00ff10', 'a'), (2, x'', 'b'), (3, null, 'c')")));
  const QString held = QStringLiteral("select id || '|' || quote(b) || '|' || note from bl order by id");
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("bl")), nullptr);
  // Row 2, the empty blob, is found by id 2 in column 0, and only its note changes.
  EditRow(*this, w, 0, QStringLiteral("2"), QStringLiteral("note"), QStringLiteral("b2"));
  EXPECT_EQ(Rows(held), QStringList({"1|X'00FF10'|a", "2|X''|b2", "3|NULL|c"}));
}

TEST_F(TableDataTest, BinaryValuesAreTypedAndFoundAsTheGridShowsThem) {
  CheckBinaryValuesAsShown(*this, w, QStringLiteral("blob"), QStringLiteral("blob"), QStringLiteral("hex(%1)"));
}

TEST_F(TableDataTest, BinaryValuesAreSearchedForAsTheBytesTheirHexDigitsGive) {
  CheckBinaryTextOperators(*this, w, QStringLiteral("blob"), QString());
}

// SQLite keeps each value of a BLOB column in its own class: the grid shows a blob as the hex digits
// of its bytes and a text, an integer or a double as it is. The row editor and the delete command
// find each row by its key as shown, whole and in its class, and a value typed into a cell goes in
// the class the cell showed (hex digits into a blob's cell as their bytes, a text into a text's),
// so that exactly that row changes, as SQLite's own typeof() and hex() tell.
TEST_F(TableDataTest, ABlobColumnsTextsAndNumbersAreFoundAndEditedByTheirOwnClass) {
  // The blob-typed key column holds one value of each class: a blob, a text, an integer and a
  // real.
  ASSERT_TRUE(Exec(QStringLiteral("create table mk (k blob primary key, v varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into mk values (x'00ff', 'b'), ('abc', 't'), (42, 'i'), (1.5, 'r')")));
  // typeof and hex reveal each key's storage class and bytes, so a class change would show even
  // where the displayed text looks the same.
  const QString held = QStringLiteral("select typeof(k) || ':' || hex(k) || '|' || v from mk order by v");
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("mk")), nullptr);
  // The grid shows the blob as its hex digits and the other values as they are.
  EXPECT_EQ(SortedColumn(0), QStringList({"00FF", "1.5", "42", "abc"}));
  const struct {
    const char* row;    // the browsed row, by its v
    const char* column; // the column typed; nullptr deletes the row
    const char* to;
    QStringList after;
  } cases[] = {
      {"b", "v", "b2", {"blob:00FF|b2", "integer:3432|i", "real:312E35|r", "text:616263|t"}},
      {"t", "v", "t2", {"blob:00FF|b2", "integer:3432|i", "real:312E35|r", "text:616263|t2"}},
      {"i", "v", "i2", {"blob:00FF|b2", "integer:3432|i2", "real:312E35|r", "text:616263|t2"}},
      {"r", "v", "r2", {"blob:00FF|b2", "integer:3432|i2", "real:312E35|r2", "text:616263|t2"}},
      {"b2", "k", "00FE", {"blob:00FE|b2", "integer:3432|i2", "real:312E35|r2", "text:616263|t2"}},
      {"t2", "k", "abd", {"blob:00FE|b2", "integer:3432|i2", "real:312E35|r2", "text:616264|t2"}},
      {"i2", "k", "43", {"blob:00FE|b2", "integer:3433|i2", "real:312E35|r2", "text:616264|t2"}},
      {"r2", "k", "2.5", {"blob:00FE|b2", "integer:3433|i2", "real:322E35|r2", "text:616264|t2"}},
      {"t2", nullptr, nullptr, {"blob:00FE|b2", "integer:3433|i2", "real:322E35|r2"}},
      {"i2", nullptr, nullptr, {"blob:00FE|b2", "real:322E35|r2"}},
      {"b2", nullptr, nullptr, {"real:322E35|r2"}},
      {"r2", nullptr, nullptr, {}},
  };
  // Each case browses mk again and picks its row by the v value in column 1. A case with no column
  // deletes that row instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.column ? std::string(" ") + c.column + " = " + c.to : " deleted"));
    ASSERT_NE(Browse(QStringLiteral("mk")), nullptr);
    if (c.column)
      EditRow(*this, w, 1, QString::fromLatin1(c.row), QString::fromLatin1(c.column), QString::fromLatin1(c.to));
    else
      DeleteRow(*this, w, 1, QString::fromLatin1(c.row));
    EXPECT_EQ(Rows(held), c.after);
  }
}

// A blob and an integer the grid shows alike ("42"): the key cannot tell them apart, so the row
// editor refuses, and no row changes.
TEST_F(TableDataTest, ABlobColumnsKeyShownAlikeForTwoClassesIsRefused) {
  ASSERT_TRUE(Exec(QStringLiteral("create table mk2 (k blob primary key, v varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into mk2 values (x'42', 'b'), (42, 'i')")));
  const QString held = QStringLiteral("select typeof(k) || ':' || hex(k) || '|' || v from mk2 order by v");
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("mk2")), nullptr);
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(1, QStringLiteral("i"));
  Prompts().Clear();
  // The update is refused with a box that names the shared shown value, and neither row changes.
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("v"), QStringLiteral("x"));
    EXPECT_FALSE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_TRUE(Prompts().AskedTexts().join(u'|').contains(QStringLiteral("holds more than one value shown as 42")))
      << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Rows(held), QStringList({"blob:42|b", "integer:3432|i"}));
}

// A text key holding a NUL byte: the grid holds the whole text, and the row editor and the delete
// command bind the key as that whole text, so exactly that row changes, also beside a key that
// begins alike ('n' beside 'n' NUL 'z').
TEST_F(TableDataTest, TextKeysHoldingANulFindTheirRowWhole) {
  ASSERT_TRUE(Exec(QStringLiteral("create table nk (k varchar(10) primary key, v varchar(10))")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into nk values ('n', 'plain'), ('n' || char(0) || 'z', 'tied'), "
                                  "('m' || char(0) || 'q', 'alone'), ('p' || char(0), 'short')")));
  // hex(k) shows the NUL bytes that plain text output would hide, so each key can be checked in
  // full.
  const QString held = QStringLiteral("select hex(k) || '|' || v from nk order by k, v");
  w->RefreshCatalog(true);
  // Each case names its row by v, the value to set, or nullptr to delete, and whether a refusal is
  // expected; no case here is refused.
  const struct {
    const char* row; // the browsed row, by its v
    const char* to;  // the value v gets; nullptr deletes the row
    bool refused;
    QStringList after;
  } cases[] = {
      {"alone", "alone2", false, {"6D0071|alone2", "6E|plain", "6E007A|tied", "7000|short"}},
      {"short", "short2", false, {"6D0071|alone2", "6E|plain", "6E007A|tied", "7000|short2"}},
      {"tied", "tied2", false, {"6D0071|alone2", "6E|plain", "6E007A|tied2", "7000|short2"}},
      {"plain", "plain2", false, {"6D0071|alone2", "6E|plain2", "6E007A|tied2", "7000|short2"}},
      {"alone2", nullptr, false, {"6E|plain2", "6E007A|tied2", "7000|short2"}},
      {"tied2", nullptr, false, {"6E|plain2", "7000|short2"}},
  };
  // Each case browses again and chooses its row by v in column 1; deletes answer the delete
  // question with Yes.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.to ? " updated" : " deleted"));
    ASSERT_NE(Browse(QStringLiteral("nk")), nullptr);
    ASSERT_TRUE(w->PrepareRowEdit());
    ChooseRow(1, QString::fromLatin1(c.row));
    Prompts().Clear();
    if (c.to) {
      InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [&](TfrmOnlyUpdate* f) {
        TypeValue(f, QStringLiteral("v"), QString::fromLatin1(c.to));
        EXPECT_EQ(f->ExecuteSQL(), !c.refused) << EditorText(f).toStdString();
      });
    } else {
      Prompts().AnswerBox(mrYes); // the delete's question
      w->DeleteRecord();
    }
    // Only boxes about a key shown for more than one value are counted. None is expected, since no
    // two of these keys show alike.
    const QStringList asked = Prompts().AskedTexts().filter(QStringLiteral("holds more than one value"));
    EXPECT_EQ(asked.size(), c.refused ? 1 : 0) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(Rows(held), c.after);
  }
}
