#pragma once
// Helpers and shared cases of the table data tests (browse, filter, row editor, key columns, DDL of
// all tables, catalog popups): one fixture per driver sets up the same tables; the cases below run
// on either.
#include "app/BDFilter.h"
#include "app/CatalogTasks.h"
#include "app/InsUpd.h"
#include "app/ScriptW.h"
#include "app/SelectPK.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "test_catalogtree_shared.h"

#include <QAction>
#include <QPointer>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

// The tables every fixture makes, in statements both drivers take.
inline const QStringList TableDataSchema = {
    QStringLiteral("create table people (id integer primary key, name varchar(40), age integer, born date)"),
    QStringLiteral("insert into people values (1, 'Ann', 30, '1990-01-05'), (2, 'Bob', 40, '1980-02-10'), "
                   "(3, 'O''Brien', 50, '1970-03-15'), (4, 'Abe', 20, '2000-04-20')"),
    QStringLiteral("create table pairs (a varchar(10), b integer, note varchar(40), primary key (a, b))"),
    QStringLiteral("insert into pairs values ('x', 1, 'one'), ('x', 2, 'two'), ('y', 1, 'three')"),
    QStringLiteral("create table events (day date primary key, what varchar(40))"),
    QStringLiteral("insert into events values ('2024-01-15', 'launch'), ('2024-02-20', 'review')"),
    QStringLiteral("create table loose (name varchar(20), qty integer)"),
    QStringLiteral("insert into loose values ('nail', 5), ('bolt', 7), ('bolt', 7)"),
    QStringLiteral("create table tags (tag varchar(40) primary key, hits integer)"),
    QStringLiteral("insert into tags values ('O''Brien', 1), ('plain', 2)"),
    QStringLiteral("create view grown as select id, name from people where age >= 30")};

class TableDataFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
  }
  void TearDown() override {
    Prompts().OnBox = nullptr;
    CloseTestWindow(w);
  }

public:
  // Makes the tables on the fixture's data source and opens a window on its catalog.
  void Open() {
    for (const QString& sql : TableDataSchema)
      ASSERT_TRUE(Exec(sql)) << sql.toStdString();
    WriteSetting(QStringLiteral("U_") + dsn, owner);
    w = OpenWorkWindow(dsn, user, password);
    ASSERT_TRUE(w->connected);
    OpenCatalog(w);
  }
  bool Exec(const QString& sql) { return ExecOn(dsn, sql, user, password); }
  QString Value(const QString& sql) { return QueryValue(dsn, sql, user, password); }
  QStringList Rows(const QString& sql);
  // The catalog caption of a table of the fixture.
  QString Caption(const QString& table) const { return owner.isEmpty() ? table : owner + u'.' + table; }
  QTreeWidgetItem* TableNode(const QString& table) { return NodeAt(w, {QStringLiteral("Tables"), Caption(table)}); }
  // Selects the table's "Browse Data" node (which browses it) and returns it.
  QTreeWidgetItem* Browse(const QString& table) {
    QTreeWidgetItem* node = TableNode(table);
    if (node)
      node->setExpanded(true);
    QTreeWidgetItem* browse = NodeAt(w, {QStringLiteral("Tables"), Caption(table), QStringLiteral("Browse Data")});
    Tree(w)->setCurrentItem(nullptr);
    Select(w, browse);
    return browse;
  }
  TGridModel* Grid() { return GridPane(w)->Grid(); }
  // Column c of the browsed rows, in grid order.
  QStringList Column(int c) {
    QStringList out;
    for (int r = 1; r < Grid()->RowCount(); ++r)
      out << Grid()->Cell(c, r);
    return out;
  }
  QStringList SortedColumn(int c) {
    QStringList out = Column(c);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The browsed row whose column c holds text (from 1), or -1.
  int RowWith(int c, const QString& text) {
    for (int r = 1; r < Grid()->RowCount(); ++r)
      if (Grid()->Cell(c, r) == text)
        return r;
    return -1;
  }
  // Makes the browsed row whose column c holds text the grid's current row.
  void ChooseRow(int c, const QString& text) {
    const int r = RowWith(c, text);
    ASSERT_GT(r, 0) << text.toStdString();
    GridPane(w)->SetCurrentCell(0, r);
  }

  QString dsn, user = QStringLiteral("tester"), password, owner;
  QPointer<TfrmWork> w;
};

// ---- Driving the forms -------------------------------------------------------------------------

// Runs ApplyFilter on the selected node; the filter dialog gets the criteria from fill (after
// "Clear All") and is closed with OK.
inline void FilterWith(TfrmWork* w, const std::function<void(TfrmBDFilter*)>& fill) {
  bool shown = false;
  WhenShown<TfrmBDFilter>([&](TfrmBDFilter* f) {
    shown = true;
    f->Button1Click();
    fill(f);
    f->RebuildSQL();
    f->accept();
  });
  w->ApplyFilter();
  EXPECT_TRUE(shown) << "the filter dialog opens";
}

// One criteria column of the filter dialog.
inline void Criterion(TfrmBDFilter* f, int col, const QString& column, const QString& op, const QStringList& values) {
  f->SetCell(col, 0, column);
  f->SetCell(col, 1, op);
  for (int i = 0; i < values.size(); ++i) {
    if (2 + i >= Ctl<QTableWidget>(f, "grdMain")->rowCount())
      Ctl<QTableWidget>(f, "grdMain")->setRowCount(3 + i);
    f->SetCell(col, 2 + i, values.at(i));
  }
}

// The grid row of the column named name in a row editor, or -1.
inline int EditorRow(TfrmInsertUpdate* f, const QString& name) {
  for (int r = 1; r < f->RowCount(); ++r)
    if (f->Cell(1, r) == name)
      return r;
  return -1;
}

// Types value into the value cell of the column named name as the user does: the cell gets the
// text, then a key is released in it.
inline void TypeValue(TfrmInsertUpdate* f, const QString& name, const QString& value) {
  const int row = EditorRow(f, name);
  ASSERT_GT(row, 0) << name.toStdString();
  f->SetCurrentCell(f->ValueColumn(), row);
  f->SetCell(f->ValueColumn(), row, value);
  f->grdMainKeyUp(Qt::Key_A, Qt::NoModifier);
}

inline QString EditorText(TfrmInsertUpdate* f) { return f->findChild<QsciScintilla*>(QStringLiteral("txtMain"))->text(); }

// Opens the row editor of type F through open (InsertRecord, UpdateRecord), lets edit work in it
// and closes it.
template <class F>
inline void InRowEditor(const std::function<void()>& open, const std::function<void(F*)>& edit) {
  bool shown = false;
  WhenShown<F>([&](F* f) {
    shown = true;
    edit(f);
    f->btnCloseClick();
  });
  open();
  EXPECT_TRUE(shown) << "the row editor opens";
}

// ---- Cases run on both drivers -----------------------------------------------------------------

// Every operator kind, several values, two columns, apostrophes in values.
inline void CheckFilterOperators(TableDataFixture& t, TfrmWork* w) {
  QTreeWidgetItem* browse = t.Browse(QStringLiteral("people"));
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(t.SortedColumn(0), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(ImageOf(browse), int(imgSubfolder));
  const struct {
    const char* column;
    const char* op;
    QStringList values;
    QStringList ids;
  } cases[] = {
      {"name", "Equals", {"Bob"}, {"2"}},
      {"age", "Less than", {"30"}, {"4"}},
      {"age", "Less than or equals", {"30"}, {"1", "4"}},
      {"age", "Greater than", {"40"}, {"3"}},
      {"age", "Greater than or equals", {"40"}, {"2", "3"}},
      {"name", "Starts with", {"A"}, {"1", "4"}},
      {"name", "Ends with", {"n"}, {"1", "3"}},
      {"name", "Contains", {"'"}, {"3"}},
      {"name", "Equals", {"O'Brien"}, {"3"}},
      {"name", "Equals", {"Ann", "Bob"}, {"1", "2"}},
      {"name", "Equals", {"x' OR 'a'='a"}, {}},
      {"name", "", {"Abe"}, {"4"}},
  };
  for (const auto& c : cases) {
    FilterWith(w, [&](TfrmBDFilter* f) { Criterion(f, 1, QString::fromLatin1(c.column), QString::fromLatin1(c.op), c.values); });
    EXPECT_EQ(t.SortedColumn(0), c.ids) << c.column << " " << c.op << " " << c.values.join(u'|').toStdString();
    EXPECT_EQ(ImageOf(browse), int(imgFilteredBrowse)) << c.op;
  }
  // Two columns are joined by "and".
  FilterWith(w, [](TfrmBDFilter* f) {
    Criterion(f, 1, QStringLiteral("name"), QStringLiteral("Starts with"), {QStringLiteral("A")});
    Criterion(f, 2, QStringLiteral("age"), QStringLiteral("Greater than"), {QStringLiteral("25")});
  });
  EXPECT_EQ(t.SortedColumn(0), QStringList({"1"}));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();

  // Clear filter: every row again, the plain picture.
  w->ClearFilter();
  EXPECT_EQ(t.SortedColumn(0), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(ImageOf(browse), int(imgSubfolder));
  TDBTable* table = w->tableCollection.findTable(t.Caption(QStringLiteral("people")));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getFilterForm(), nullptr) << "the filter form goes";
}

// Insert a row with a text key holding an apostrophe; update by a text key; a key value that
// tries to widen the WHERE clause finds nothing.
inline void CheckTextKeys(TableDataFixture& t, TfrmWork* w) {
  t.Browse(QStringLiteral("tags"));
  InRowEditor<TfrmOnlyInsert>([w] { w->InsertRecord(); }, [](TfrmOnlyInsert* f) {
    TypeValue(f, QStringLiteral("tag"), QStringLiteral("it's new"));
    TypeValue(f, QStringLiteral("hits"), QStringLiteral("9"));
    EXPECT_TRUE(EditorText(f).contains(QStringLiteral("'it''s new'"))) << EditorText(f).toStdString();
    EXPECT_TRUE(f->ExecuteSQL());
    EXPECT_EQ(EditorText(f), QStringLiteral("--  Successfully inserted a new record"));
  });
  EXPECT_EQ(t.Value(QStringLiteral("select hits from tags where tag = 'it''s new'")), QStringLiteral("9"));
  EXPECT_TRUE(t.Column(0).contains(QStringLiteral("it's new"))) << "the table is browsed again";

  ASSERT_TRUE(w->PrepareRowEdit());
  t.ChooseRow(0, QStringLiteral("O'Brien"));
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    EXPECT_EQ(f->Cell(2, EditorRow(f, QStringLiteral("tag"))), QStringLiteral("O'Brien"));
    TypeValue(f, QStringLiteral("hits"), QStringLiteral("11"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(t.Value(QStringLiteral("select hits from tags where tag = 'O''Brien'")), QStringLiteral("11"));
  EXPECT_EQ(t.Grid()->Cell(1, t.RowWith(0, QStringLiteral("O'Brien"))), QStringLiteral("11")) << "written back";

  // A key value that would widen the WHERE clause stays a literal: no row matches it.
  const int plain = t.RowWith(0, QStringLiteral("plain"));
  ASSERT_GT(plain, 0);
  t.Grid()->SetCell(0, plain, QStringLiteral("x' OR 'a'='a"));
  GridPane(w)->SetCurrentCell(0, plain);
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("hits"), QStringLiteral("0"));
    EXPECT_FALSE(f->ExecuteSQL());
    EXPECT_NE(EditorText(f).indexOf(QStringLiteral("'x'' OR ''a''=''a'")), -1) << EditorText(f).toStdString();
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"No record was updated."});
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from tags where hits = 0")), QStringLiteral("0"));
}

// Update and delete by a two-column key.
inline void CheckCompositeKey(TableDataFixture& t, TfrmWork* w) {
  t.Browse(QStringLiteral("pairs"));
  ASSERT_TRUE(w->PrepareRowEdit());
  const int row = [&] {
    for (int r = 1; r < t.Grid()->RowCount(); ++r)
      if (t.Grid()->Cell(0, r) == QLatin1String("x") && t.Grid()->Cell(1, r) == QLatin1String("2"))
        return r;
    return -1;
  }();
  ASSERT_GT(row, 0);
  GridPane(w)->SetCurrentCell(0, row);
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("note"), QStringLiteral("deux"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(t.Value(QStringLiteral("select note from pairs where a = 'x' and b = 2")), QStringLiteral("deux"));
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from pairs where note = 'deux'")), QStringLiteral("1"));

  GridPane(w)->SetCurrentCell(0, row);
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  w->DeleteRecord();
  ASSERT_EQ(Prompts().Asked().size(), 1);
  const QString question = Prompts().Asked().first().Text;
  EXPECT_TRUE(question.startsWith(QStringLiteral(
      "This will run the following query, which will permanently delete a record. Are you sure?\n\n")));
  EXPECT_TRUE(question.contains(QStringLiteral(" and\n\t"))) << question.toStdString();
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from pairs")), QStringLiteral("3")) << "No keeps the row";
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->DeleteRecord();
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from pairs where a = 'x' and b = 2")), QStringLiteral("0"));
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from pairs")), QStringLiteral("2"));
  EXPECT_EQ(t.Grid()->RowCount(), 3) << "browsed again";
}

// A date key: update and delete find their row by the ODBC date literal; a key text that is not a
// date is refused before anything runs.
inline void CheckDateKey(TableDataFixture& t, TfrmWork* w) {
  t.Browse(QStringLiteral("events"));
  ASSERT_TRUE(w->PrepareRowEdit());
  t.ChooseRow(1, QStringLiteral("review"));
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("what"), QStringLiteral("moved"));
    EXPECT_TRUE(EditorText(f).contains(QStringLiteral("2024-02-20"))) << EditorText(f).toStdString();
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from events where what = 'moved'")), QStringLiteral("1"));

  t.ChooseRow(1, QStringLiteral("launch"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->DeleteRecord();
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from events")), QStringLiteral("1"))
      << Prompts().AskedTexts().join(u'|').toStdString();

  // Not a date: refused with a box, nothing runs.
  const int row = t.RowWith(1, QStringLiteral("moved"));
  ASSERT_GT(row, 0);
  t.Grid()->SetCell(0, row, QStringLiteral("2024-02-20') or ('1'='1"));
  GridPane(w)->SetCurrentCell(0, row);
  Prompts().Clear();
  w->DeleteRecord();
  ASSERT_EQ(Prompts().Asked().size(), 1) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(Prompts().Asked().first().Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked().first().Text.contains(QStringLiteral("not a date")));
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("what"), QStringLiteral("gone"));
    EXPECT_EQ(EditorText(f), QStringLiteral("ERROR"));
    EXPECT_FALSE(f->ExecuteSQL());
  });
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked().first().Text.contains(QStringLiteral("not a date")));
  EXPECT_EQ(t.Value(QStringLiteral("select what from events")), QStringLiteral("moved"));
}

// A table without a primary key: the key columns are asked for once and serve the update and the
// delete; a delete that changes two rows says so.
inline void CheckTableWithoutKey(TableDataFixture& t, TfrmWork* w) {
  t.Browse(QStringLiteral("loose"));
  int asked = 0;
  WhenShown<TfrmSelectPK>([&](TfrmSelectPK* d) {
    ++asked;
    QListWidget* list = Ctl<QListWidget>(d, "lstMain");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("name"));
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    d->accept();
  });
  ASSERT_TRUE(w->PrepareRowEdit());
  EXPECT_EQ(asked, 1);
  TDBTableHolder* holder = w->tableCollection.findHolder(t.Caption(QStringLiteral("loose")));
  ASSERT_TRUE(holder && holder->PKFieldList);
  ASSERT_EQ(holder->PKFieldList->size(), 2);
  EXPECT_EQ(holder->PKFieldList->at(1)->PKFieldName, QStringLiteral("qty"));
  EXPECT_EQ(holder->PKFieldList->at(1)->FieldIndex, 1);
  EXPECT_EQ(holder->PKFieldList->at(1)->KeySeq, -1);

  t.ChooseRow(0, QStringLiteral("nail"));
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("qty"), QStringLiteral("6"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(t.Value(QStringLiteral("select qty from loose where name = 'nail'")), QStringLiteral("6"));

  EXPECT_TRUE(w->PrepareRowEdit());
  EXPECT_EQ(asked, 1) << "the chosen key columns stay";
  // Two rows deleted where one was meant: rolled back unless the user keeps them.
  t.ChooseRow(0, QStringLiteral("bolt"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes); // delete
  Prompts().AnswerBox(mrNo);  // do not keep
  w->DeleteRecord();
  EXPECT_EQ(Prompts().AskedTexts().mid(1),
            QStringList({"2 records were deleted, where the command meant one. Keep the change?",
                         "The change was rolled back: 2 records were deleted, where the command meant one."}));
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from loose")), QStringLiteral("3"));
  t.ChooseRow(0, QStringLiteral("bolt"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes); // delete
  Prompts().AnswerBox(mrYes); // keep
  w->DeleteRecord();
  EXPECT_EQ(Prompts().AskedTexts().value(1),
            QStringLiteral("2 records were deleted, where the command meant one. Keep the change?"));
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from loose")), QStringLiteral("1"));
}

// The CREATE TABLE script of every table runs in an empty database and makes the tables again
// (the view is left out).
inline void CheckDDLForAllTables(TfrmWork* w, TfrmWork* empty, const QString& emptyDsn, const QString& user,
                                 const QString& password, const QString& owner) {
  QString script;
  WhenShown<TfrmSQLScript>([&](TfrmSQLScript* s) {
    EXPECT_EQ(s->windowTitle(), QStringLiteral("DDL Statements for all tables "));
    script = Ctl<QsciScintilla>(s, "txtMain")->text();
    s->reject();
  });
  w->GenerateDDLForAllTables();
  ASSERT_FALSE(script.isEmpty());
  EXPECT_TRUE(script.startsWith(QStringLiteral("-- This script was created using Korvel Professional\r\n-- Timestamp: ")));
  EXPECT_FALSE(script.contains(QStringLiteral("grown"))) << "views make no statement";
  for (const char* table : {"people", "pairs", "events", "loose", "tags"})
    EXPECT_TRUE(script.contains(QStringLiteral("-- Table name ") + w->db->SqlText().Name(owner, QString::fromLatin1(table))))
        << table;
  Prompts().Clear();
  ASSERT_TRUE(RunScript(empty, script));
  // Every statement runs, the key of several columns too (SQLite cannot add one by ALTER TABLE:
  // there it is written in the CREATE TABLE).
  EXPECT_TRUE(MessageLines(empty).filter(QStringLiteral("Error:")).isEmpty()) << MessageLines(empty).join(u'\n').toStdString();
  for (const char* table : {"people", "pairs", "events", "loose", "tags"})
    EXPECT_EQ(QueryValue(emptyDsn, QStringLiteral("select count(*) from ") + QString::fromLatin1(table), user, password),
              QStringLiteral("0"))
        << table;
  // The key of the copy is the original's: a second row with the same key is refused.
  EXPECT_TRUE(ExecOn(emptyDsn, QStringLiteral("insert into pairs values ('x', 1, 'a')"), user, password));
  EXPECT_FALSE(ExecOn(emptyDsn, QStringLiteral("insert into pairs values ('x', 1, 'b')"), user, password));
}

// Which items each popup shows for each kind of node.
inline void CheckPopupVisibility(TableDataFixture& t, TfrmWork* w) {
  TCatalogTasks* tasks = w->catalogTasks.get();
  // A popup's visible items, each disabled one marked " (off)".
  auto shownItems = [](QMenu* popup) {
    QStringList shown;
    for (QAction* a : popup->actions())
      if (a->isVisible() && !a->isSeparator())
        shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return shown;
  };
  auto tree = [&](QTreeWidgetItem* node) {
    Tree(w)->setCurrentItem(node);
    tasks->ppmMainPopup();
    return shownItems(tasks->ppmMain);
  };
  const QStringList always = {"Refresh", "Expand View", "Collapse View", "Copy to clipboard"};
  const QStringList tableItems = always + QStringList{"New Table...", "Generate Test Data...",
                                                      "Generate CREATE TABLE Statement...",
                                                      "Generate INSERT INTO Statements..."};
  EXPECT_EQ(tree(RootNode(w)), always);
  EXPECT_EQ(tree(NodeAt(w, {"Tables"})), always);
  EXPECT_EQ(tree(t.TableNode(QStringLiteral("people"))), tableItems);
  QStringList columnItems = tableItems;
  columnItems[5] = QStringLiteral("Generate Test Data... (off)");
  EXPECT_EQ(tree(NodeAt(w, {"Tables", t.Caption(QStringLiteral("people")), "Fields"})), columnItems)
      << "under a table the kind is the table's; test data only for the table itself";
  EXPECT_EQ(tree(NodeAt(w, {"Views", t.Caption(QStringLiteral("grown"))})), always);
  QTreeWidgetItem* types = NodeAt(w, {"Supported Data Types"});
  ASSERT_GT(types->childCount(), 0);
  EXPECT_EQ(tree(types->child(0)), always);
  Tree(w)->setCurrentItem(nullptr);
  tasks->ppmMainPopup();
  EXPECT_FALSE(tasks->NewTable1->isVisible());
  EXPECT_FALSE(tasks->RunProcedure1->isVisible());

  auto grid = [&](QTreeWidgetItem* node) {
    Tree(w)->setCurrentItem(node);
    tasks->ppmAdditionalTasksPopup();
    return shownItems(tasks->ppmAdditionalTasks);
  };
  const QStringList records = {"Copy to clipboard", "Zoom...",        "Update record...", "Insert new record...",
                               "Delete current record", "Apply filter...", "Clear filter (off)", "Print Data ..."};
  EXPECT_EQ(grid(t.Browse(QStringLiteral("people"))), records);
  EXPECT_EQ(grid(NodeAt(w, {"Views", t.Caption(QStringLiteral("grown")), "Browse Data"})), records);
  EXPECT_EQ(grid(types->child(0)), QStringList({"Copy to clipboard", "Zoom...", "Print Data ..."}));
  t.Browse(QStringLiteral("people"));
  FilterWith(w, [](TfrmBDFilter* f) { Criterion(f, 1, QStringLiteral("age"), QStringLiteral("Equals"), {"30"}); });
  QStringList filtered = records;
  filtered[6] = QStringLiteral("Clear filter");
  EXPECT_EQ(grid(t.Browse(QStringLiteral("people"))), filtered) << "a table with a filter can clear it";
}

// ---- Awkward names and values (the shared table of support/HostileNames.h) ------------------------

// A name and a text literal for the tests' own statements (both drivers take these).
inline QString Quoted(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }
inline QString TextLiteral(QString value) { return u'\'' + value.replace(u'\'', QStringLiteral("''")) + u'\''; }

// Every row of a query on a connection of its own, the columns of a row joined by "|".
inline QStringList QueryRows(const QString& dsn, const QString& sql, const QString& user, const QString& password) {
  TDirectDB db(nullptr, user, password, dsn, true);
  if (!db.IsConnected() || !db.ExecSQL(sql))
    return {QStringLiteral("<failed>")};
  const int n = db.NumResultCols();
  QStringList rows;
  while (db.Fetch()) {
    QStringList cells;
    for (int c = 1; c <= n; ++c)
      cells << db.GetData(c, 4096, QStringLiteral("NULL"));
    rows << cells.join(u'|');
  }
  db.CloseCursor();
  return rows;
}

inline QStringList TableDataFixture::Rows(const QString& sql) { return QueryRows(dsn, sql, user, password); }

// The row editor on the browsed row whose column keyCol holds key: column gets value.
inline void EditRow(TableDataFixture& t, TfrmWork* w, int keyCol, const QString& key, const QString& column,
                    const QString& value) {
  ASSERT_TRUE(w->PrepareRowEdit());
  t.ChooseRow(keyCol, key);
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [&](TfrmOnlyUpdate* f) {
    TypeValue(f, column, value);
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// "Delete current record" on the browsed row whose column keyCol holds key, answered Yes.
inline void DeleteRow(TableDataFixture& t, TfrmWork* w, int keyCol, const QString& key) {
  ASSERT_TRUE(w->PrepareRowEdit());
  t.ChooseRow(keyCol, key);
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->DeleteRecord();
  EXPECT_EQ(Prompts().Asked().size(), 1) << Prompts().AskedTexts().join(u'|').toStdString();
}

// The row editor inserts a row of these column values.
inline void InsertRow(TfrmWork* w, const QList<std::pair<QString, QString>>& values) {
  Prompts().Clear();
  InRowEditor<TfrmOnlyInsert>([w] { w->InsertRecord(); }, [&](TfrmOnlyInsert* f) {
    for (const auto& [column, value] : values)
      TypeValue(f, column, value);
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// A table and a column of every awkward name: update, delete and insert change only their row,
// and no other table.
inline void CheckAwkwardNames(TableDataFixture& t, TfrmWork* w) {
  ASSERT_TRUE(t.Exec(QStringLiteral("create table victim (v integer)")));
  ASSERT_TRUE(t.Exec(QStringLiteral("insert into victim values (1)")));
  for (const auto& c : hostile::Names()) {
    const QString q = Quoted(c.name);
    ASSERT_TRUE(t.Exec(QStringLiteral("create table ") + q + QStringLiteral(" (k varchar(10) primary key, ") + q +
                       QStringLiteral(" varchar(40))")))
        << c.label;
    ASSERT_TRUE(t.Exec(QStringLiteral("insert into ") + q + QStringLiteral(" values ('1', 'a'), ('2', 'b'), ('3', 'c')")));
  }
  w->RefreshCatalog(true);
  for (const auto& c : hostile::Names()) {
    SCOPED_TRACE(c.label);
    const QString all = QStringLiteral("select k, ") + Quoted(c.name) + QStringLiteral(" from ") + Quoted(c.name) +
                        QStringLiteral(" order by k");
    ASSERT_NE(t.Browse(c.name), nullptr);
    EditRow(t, w, 0, QStringLiteral("2"), c.name, QStringLiteral("x"));
    EXPECT_EQ(t.Rows(all), QStringList({"1|a", "2|x", "3|c"}));
    // The filter names the column too.
    Prompts().Clear();
    FilterWith(w, [&](TfrmBDFilter* f) { Criterion(f, 1, c.name, QStringLiteral("Equals"), {QStringLiteral("x")}); });
    EXPECT_EQ(t.Column(0), QStringList{"2"});
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    w->ClearFilter();
    DeleteRow(t, w, 0, QStringLiteral("3"));
    EXPECT_EQ(t.Rows(all), QStringList({"1|a", "2|x"}));
    InsertRow(w, {{QStringLiteral("k"), QStringLiteral("4")}, {c.name, QStringLiteral("d")}});
    EXPECT_EQ(t.Rows(all), QStringList({"1|a", "2|x", "4|d"}));
  }
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from victim")), QStringLiteral("1"));
}

// Every awkward text value as a key and as a value: update, delete and insert change only the row
// meant.
inline void CheckAwkwardValues(TableDataFixture& t, TfrmWork* w, const QString& table) {
  const QString q = Quoted(table);
  ASSERT_TRUE(t.Exec(QStringLiteral("create table ") + q + QStringLiteral(" (k varchar(60) primary key, n integer, v varchar(60))")));
  for (const auto& c : hostile::TextValues())
    ASSERT_TRUE(t.Exec(QStringLiteral("insert into ") + q + QStringLiteral(" values (") + TextLiteral(c.value) +
                       QStringLiteral(", 0, 'v')")))
        << c.label;
  ASSERT_TRUE(t.Exec(QStringLiteral("insert into ") + q + QStringLiteral(" values ('plain', 0, 'v')")));
  w->RefreshCatalog(true);
  ASSERT_NE(t.Browse(table), nullptr);
  const QString from = QStringLiteral(" from ") + q;
  const QString rows = QString::number(hostile::TextValues().size() + 1);
  for (const auto& c : hostile::TextValues()) {
    SCOPED_TRACE(c.label);
    const QString key = QStringLiteral(" and k = ") + TextLiteral(c.value);
    // Found by the value as its key.
    EditRow(t, w, 0, c.value, QStringLiteral("n"), QStringLiteral("1"));
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where n = 1")), QStringLiteral("1"));
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where n = 1") + key), QStringLiteral("1"));
    // Written as a value.
    EditRow(t, w, 0, QStringLiteral("plain"), QStringLiteral("v"), c.value);
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where v = ") + TextLiteral(c.value)),
              QStringLiteral("1"));
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where v = 'v'")),
              QString::number(hostile::TextValues().size()));
    // Deleted and inserted again.
    DeleteRow(t, w, 0, c.value);
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from), QString::number(rows.toInt() - 1));
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where 1 = 1") + key), QStringLiteral("0"));
    InsertRow(w, {{QStringLiteral("k"), c.value}, {QStringLiteral("n"), QStringLiteral("0")}, {QStringLiteral("v"), QStringLiteral("v")}});
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from), rows);
    EXPECT_EQ(t.Value(QStringLiteral("select count(*)") + from + QStringLiteral(" where n = 0 and v = 'v'") + key),
              QStringLiteral("1"));
    ASSERT_TRUE(t.Exec(QStringLiteral("update ") + q + QStringLiteral(" set n = 0, v = 'v'")));
    ASSERT_NE(t.Browse(table), nullptr);
  }
}

// The table's columns change after browsing: the commands are refused until it is browsed again;
// then they find their rows by the key column's name.
inline void CheckColumnsChangedAfterBrowsing(TableDataFixture& t, TfrmWork* w) {
  ASSERT_TRUE(t.Exec(QStringLiteral("create table st (a integer, id integer primary key, b integer)")));
  ASSERT_TRUE(t.Exec(QStringLiteral("insert into st values (1, 10, 20), (2, 20, 30)")));
  w->RefreshCatalog(true);
  ASSERT_NE(t.Browse(QStringLiteral("st")), nullptr);
  ASSERT_TRUE(w->PrepareRowEdit());
  ASSERT_TRUE(t.Exec(QStringLiteral("alter table st drop column a")));
  const QString all = QStringLiteral("select id, b from st order by id");

  t.ChooseRow(1, QStringLiteral("10"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->DeleteRecord();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{BrowseAgainText});
  auto armed = std::make_shared<bool>(true);
  bool opened = false;
  QPointer<QTimer> watch = WhenShown<TfrmOnlyUpdate>([armed, &opened](TfrmOnlyUpdate* f) {
    if (*armed) {
      opened = true;
      f->btnCloseClick();
    }
  });
  Prompts().Clear();
  ASSERT_TRUE(w->PrepareRowEdit());
  w->UpdateRecord();
  QTest::qWait(30);
  *armed = false;
  delete watch; // no row editor came
  EXPECT_FALSE(opened) << "the row editor does not open";
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{BrowseAgainText});
  EXPECT_EQ(t.Rows(all), QStringList({"10|20", "20|30"}));

  // Browsed again: the row with id 10 goes, and only it; the update finds id 20.
  ASSERT_NE(t.Browse(QStringLiteral("st")), nullptr);
  DeleteRow(t, w, 0, QStringLiteral("10"));
  EXPECT_EQ(t.Rows(all), QStringList({"20|30"}));
  EditRow(t, w, 0, QStringLiteral("20"), QStringLiteral("b"), QStringLiteral("31"));
  EXPECT_EQ(t.Rows(all), QStringList({"20|31"}));
}

// A binary key and a binary value, which the grid shows as the hex digits of their bytes and the
// user types as them: the row editor inserts exactly the bytes typed (a NUL, 0xFF), the filter finds
// a row by its key's digits as the grid shows them, the row editor and the delete command find it by
// them, and text that is no hex digits is refused before anything is sent. keyType and valueType
// are the server's binary types, hex its expression of the upper-case hex digits of a value (%1).
inline void CheckBinaryValuesAsShown(TableDataFixture& t, TfrmWork* w, const QString& keyType,
                                     const QString& valueType, const QString& hex) {
  ASSERT_TRUE(t.Exec(QStringLiteral("create table bk (k %1 primary key, id integer, v %2)").arg(keyType, valueType)));
  w->RefreshCatalog(true);
  ASSERT_NE(t.Browse(QStringLiteral("bk")), nullptr);
  InsertRow(w, {{"k", "00FF"}, {"id", "1"}, {"v", "610062"}});
  InsertRow(w, {{"k", "ff00"}, {"id", "2"}, {"v", "00"}});
  const QString held = QStringLiteral("select %1 from bk order by id");
  EXPECT_EQ(t.Rows(held.arg(hex.arg(QStringLiteral("k")))), QStringList({"00FF", "FF00"}));
  EXPECT_EQ(t.Rows(held.arg(hex.arg(QStringLiteral("v")))), QStringList({"610062", "00"}));
  ASSERT_NE(t.Browse(QStringLiteral("bk")), nullptr);
  const int second = t.RowWith(1, QStringLiteral("2"));
  ASSERT_GT(second, 0);
  const QString shownKey = t.Grid()->Cell(0, second);
  EXPECT_EQ(shownKey.toUpper(), QStringLiteral("FF00"));
  Prompts().Clear();
  FilterWith(w, [&](TfrmBDFilter* f) { Criterion(f, 1, QStringLiteral("k"), QStringLiteral("Equals"), {shownKey}); });
  EXPECT_EQ(t.SortedColumn(1), QStringList({"2"}));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  FilterWith(w, [](TfrmBDFilter*) {});
  EditRow(t, w, 1, QStringLiteral("2"), QStringLiteral("v"), QStringLiteral("FF00FF"));
  EXPECT_EQ(t.Rows(held.arg(hex.arg(QStringLiteral("v")))), QStringList({"610062", "FF00FF"}));
  ASSERT_TRUE(w->PrepareRowEdit());
  t.ChooseRow(1, QStringLiteral("1"));
  Prompts().Clear();
  InRowEditor<TfrmOnlyUpdate>([w] { w->UpdateRecord(); }, [](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("v"), QStringLiteral("abc"));
    EXPECT_FALSE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_TRUE(Prompts().AskedTexts().join(u'|').contains(QStringLiteral("no binary value in hex digits")))
      << Prompts().AskedTexts().join(u'|').toStdString();
  DeleteRow(t, w, 1, QStringLiteral("2"));
  EXPECT_EQ(t.Rows(held.arg(hex.arg(QStringLiteral("k")))), QStringList({"00FF"}));
  EXPECT_EQ(t.Rows(held.arg(hex.arg(QStringLiteral("v")))), QStringList({"610062"}));
}

// "Starts with", "Ends with" and "Contains" on a binary column, typed in the hex digits the grid
// shows: the filter finds the rows whose bytes hold those bytes there, a NUL, a 0xFF and the bytes
// of LIKE's wildcards ('%' 25, '_' 5F) among them; text that is no hex digits is refused when the
// dialog would close, and nothing is written. type is the server's binary type; bitType, where
// given, a column of bits, for which the three are refused.
inline void CheckBinaryTextOperators(TableDataFixture& t, TfrmWork* w, const QString& type, const QString& bitType) {
  ASSERT_TRUE(t.Exec(QStringLiteral("create table bs (id integer primary key, b %1%2)")
                         .arg(type, bitType.isEmpty() ? QString() : QStringLiteral(", bits ") + bitType)));
  w->RefreshCatalog(true);
  ASSERT_NE(t.Browse(QStringLiteral("bs")), nullptr);
  const char* rows[] = {"00255F", "2541", "FF00", "5F5F", "41FF25", "$$NULL", "5F2500"};
  for (int i = 0; i < int(std::size(rows)); ++i)
    InsertRow(w, {{"id", QString::number(i + 1)}, {"b", QString::fromLatin1(rows[i])}});
  const struct {
    const char* op;
    const char* typed;
    QStringList ids;
  } cases[] = {
      {"Contains", "25", {"1", "2", "5", "7"}},
      {"Contains", "5f", {"1", "4", "7"}},
      {"Contains", "00", {"1", "3", "7"}},
      {"Contains", "FF", {"3", "5"}},
      {"Contains", "255F", {"1"}},
      {"Contains", "2500", {"7"}},
      {"Starts with", "00", {"1"}},
      {"Starts with", "25", {"2"}},
      {"Starts with", "5F", {"4", "7"}},
      {"Starts with", "FF00", {"3"}},
      {"Starts with", "00255F00", {}},
      {"Ends with", "5F", {"1", "4"}},
      {"Ends with", "25", {"5"}},
      {"Ends with", "00", {"3", "7"}},
      {"Ends with", "FF00", {"3"}},
      {"Ends with", "0000255F", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.typed);
    Prompts().Clear();
    FilterWith(w, [&](TfrmBDFilter* f) {
      Criterion(f, 1, QStringLiteral("b"), QString::fromLatin1(c.op), {QString::fromLatin1(c.typed)});
    });
    EXPECT_EQ(t.SortedColumn(0), c.ids);
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  }
  // Refused: the dialog says why and stays open until cancelled.
  const struct {
    const char* column;
    const char* op;
    const char* typed;
    const char* said;
  } refused[] = {
      {"b", "Contains", "0", "no binary value in hex digits"},
      {"b", "Starts with", "4G", "no binary value in hex digits"},
      {"b", "Ends with", "%", "no binary value in hex digits"},
      {"bits", "Contains", "01", "holds bits"},
  };
  for (const auto& c : refused) {
    if (bitType.isEmpty() && QLatin1String(c.column) == QLatin1String("bits"))
      continue;
    SCOPED_TRACE(std::string(c.op) + " " + c.typed);
    Prompts().Clear();
    bool open = false;
    WhenShown<TfrmBDFilter>([&](TfrmBDFilter* f) {
      f->Button1Click();
      Criterion(f, 1, QString::fromLatin1(c.column), QString::fromLatin1(c.op), {QString::fromLatin1(c.typed)});
      f->RebuildSQL();
      f->accept();
      open = f->isVisible();
      f->reject();
    });
    w->ApplyFilter();
    EXPECT_TRUE(open) << "the dialog stays open";
    EXPECT_TRUE(Prompts().AskedTexts().join(u'|').contains(QLatin1String(c.said)))
        << Prompts().AskedTexts().join(u'|').toStdString();
  }
  FilterWith(w, [](TfrmBDFilter*) {});
  EXPECT_EQ(t.SortedColumn(0).size(), qsizetype(std::size(rows)));
}

// The filter writes names quoted where they need it and values as literals, and a "like" value
// matches its text only. caseNames: the server tells "Qty" from qty (a column of each).
inline void CheckFilterLiterals(TableDataFixture& t, TfrmWork* w, const QString& table, bool caseNames) {
  const QString q = Quoted(table);
  ASSERT_TRUE(t.Exec(QStringLiteral("create table ") + q + QStringLiteral(" (id integer primary key, \"Qty\" integer, code varchar(20)") +
                     (caseNames ? QStringLiteral(", qty integer)") : QStringLiteral(")"))));
  const QStringList codes = {"5000off", "50%off", "a_b", "ab", "x\\y", "it's", "w!x"};
  for (int i = 0; i < codes.size(); ++i)
    ASSERT_TRUE(t.Exec(QStringLiteral("insert into ") + q + QStringLiteral(" values (%1, %1, %2%3)")
                           .arg(i + 1)
                           .arg(TextLiteral(codes.at(i)), caseNames ? QStringLiteral(", %1").arg(codes.size() - i) : QString())));
  w->RefreshCatalog(true);
  ASSERT_NE(t.Browse(table), nullptr);
  const struct {
    const char* column;
    const char* op;
    QStringList values;
    QStringList ids;
  } cases[] = {
      {"Qty", "Equals", {"1"}, {"1"}},
      {"Qty", "Between", {"2 and 3"}, {"2", "3"}},
      {"code", "Contains", {"_"}, {"3"}},
      {"code", "Starts with", {"50%"}, {"2"}},
      {"code", "Ends with", {"off"}, {"1", "2"}},
      {"code", "Contains", {"\\"}, {"5"}},
      {"code", "Contains", {"!"}, {"7"}},
      {"code", "Equals", {"x\\y"}, {"5"}},
      {"code", "Equals", {"it's"}, {"6"}},
      {"code", "Ends with", {"'s"}, {"6"}},
  };
  Prompts().Clear();
  for (const auto& c : cases) {
    FilterWith(w, [&](TfrmBDFilter* f) { Criterion(f, 1, QString::fromLatin1(c.column), QString::fromLatin1(c.op), c.values); });
    EXPECT_EQ(t.SortedColumn(0), c.ids) << c.column << " " << c.op << " " << c.values.join(u'|').toStdString();
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}
