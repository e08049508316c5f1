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
#include "test_catalogtree_shared.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <functional>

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
  t.ChooseRow(0, QStringLiteral("bolt"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  w->DeleteRecord();
  EXPECT_EQ(Prompts().AskedTexts().value(1), QStringLiteral("2 records were deleted."));
  EXPECT_EQ(t.Value(QStringLiteral("select count(*) from loose")), QStringLiteral("1"));
}

// The CREATE TABLE script of every table runs in an empty database and makes the tables again
// (the view is left out).
inline void CheckDDLForAllTables(TfrmWork* w, TfrmWork* empty, const QString& emptyDsn, const QString& user,
                                 const QString& password, const QString& owner, bool alterAddsKeys = true) {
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
    EXPECT_TRUE(script.contains(QStringLiteral("-- Table name ") + (owner.isEmpty() ? QString() : owner + u'.') +
                                QString::fromLatin1(table)))
        << table;
  Prompts().Clear();
  ASSERT_TRUE(RunScript(empty, script));
  // A key of several columns is added after its table (ALTER TABLE ... ADD PRIMARY KEY), which
  // SQLite does not take: there that statement alone fails.
  QStringList errors = MessageLines(empty).filter(QStringLiteral("Error:"));
  if (!alterAddsKeys) {
    EXPECT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    errors.removeIf([](const QString& e) { return e.contains(QStringLiteral("\"PRIMARY\"")); });
  }
  EXPECT_TRUE(errors.isEmpty()) << MessageLines(empty).join(u'\n').toStdString();
  for (const char* table : {"people", "pairs", "events", "loose", "tags"})
    EXPECT_EQ(QueryValue(emptyDsn, QStringLiteral("select count(*) from ") + QString::fromLatin1(table), user, password),
              QStringLiteral("0"))
        << table;
  if (!alterAddsKeys)
    return;
  // The key of the copy is the original's: a second row with the same key is refused.
  EXPECT_TRUE(ExecOn(emptyDsn, QStringLiteral("insert into pairs values ('x', 1, 'a')"), user, password));
  EXPECT_FALSE(ExecOn(emptyDsn, QStringLiteral("insert into pairs values ('x', 1, 'b')"), user, password));
}

// Which items each popup shows for each kind of node.
inline void CheckPopupVisibility(TableDataFixture& t, TfrmWork* w) {
  TCatalogTasks* tasks = w->catalogTasks.get();
  auto tree = [&](QTreeWidgetItem* node) {
    Tree(w)->setCurrentItem(node);
    tasks->ppmMainPopup();
    QStringList shown;
    for (QAction* a : tasks->ppmMain->actions())
      if (a->isVisible() && !a->isSeparator())
        shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return shown;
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
    QStringList shown;
    for (QAction* a : tasks->ppmAdditionalTasks->actions())
      if (a->isVisible() && !a->isSeparator())
        shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return shown;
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
