// The create-table dialog and the ER diagram window offscreen on real drivers: the live CREATE
// TABLE script and its rules, tables created on SQLite and PostgreSQL and handed to a diagram; the
// diagram window adding tables with their relationships, zoom, drag, band selection, a
// relationship drawn by hand, delete, save and open, copy.
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/ERDiag.h"
#include "design/NewTable.h"
#include "design/NewTableScript.h"
#include "design/TableRef.h"
#include "platform/Messages.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "support/TableTarget.h"
#include "support/TestSupport.h"
#include "test_printing_shared.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QImage>
#include <QTableWidget>
#include <Qsci/qsciscintilla.h>
#include <memory>

namespace {

// A driver for the cases run on each database: a name for the failure messages and a function that
// opens a new connection to it.
struct TDriver {
  const char* name;
  std::function<std::unique_ptr<TDirectDB>()> connect;
};

// Opens SQLite through the data source NewSqliteDsn gives for "erd", with no user or password and
// no login dialog.
std::unique_ptr<TDirectDB> SqliteDB() {
  return std::make_unique<TDirectDB>(nullptr, QString(), QString(), NewSqliteDsn(nullptr, QStringLiteral("erd")), true,
                                     TDirectDB::TNoLoginDialog{});
}

// Opens the PostgreSQL database NewPgDatabaseDsn names for "erd", with the user and password from
// PgInfo.
std::unique_ptr<TDirectDB> PgDB() {
  const QString dsn = NewPgDatabaseDsn(QStringLiteral("erd"));
  const TPgInfo pg = PgInfo();
  return std::make_unique<TDirectDB>(nullptr, pg.User, pg.Password, dsn, true, TDirectDB::TNoLoginDialog{});
}

// Writes one row of the dialog's grid, cell c into column c; the grid takes ownership of each
// item, and columns past the list keep what they held.
void Fill(TfrmNewTable* d, int row, const QStringList& cells) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    C<QTableWidget>(d, "grdMain")->setItem(row, c, item);
  }
}

// Screenshots are saved only when this environment variable names a folder; when it is empty every
// save below is skipped.
QString ShotDir() { return qEnvironmentVariable("KORVEL_SHOT_DIR"); }

class ERWindow : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    // Keeps the application running when a test's last dialog or window closes.
    QApplication::setQuitOnLastWindowClosed(false);
  }
};

} // namespace

// ---- The create-table dialog ---------------------------------------------------------------------

TEST_F(ERWindow, ScriptRulesOnPostgres) {
  KORVEL_REQUIRE_PG();
  auto db = PgDB();
  ASSERT_TRUE(db->IsConnected());
  // Column names as this driver writes them, so the expected scripts follow its quoting rather
  // than fixing one.
  const QString Q = db->SqlText().Name(QStringLiteral("id")), N = db->SqlText().Name(QStringLiteral("name"));
  const QString A = db->SqlText().Name(QStringLiteral("amount"));
  // Each row lists name, type, size, precision, scale, default and null clause, in that order.
  struct TCase {
    const char* name;
    QList<TNewTableRow> rows;
    TNewTableScript::TOutcome outcome;
    QString script;
  } cases[] = {
      {"two columns, default quoted",
       {{"id", "int4", "", "", "", "", ""}, {"name", "varchar", "20", "", "", "abc", "not null"}},
       TNewTableScript::Built,
       "create table \"T\"(\n\t" + Q + "\tint4,\n\t" + N + "\tvarchar(20) default 'abc' not null\n)"},
      {"size wins over precision and scale", {{"name", "varchar", "5", "7", "2", "", ""}}, TNewTableScript::Built,
       "create table \"T\"(\n\t" + N + "\tvarchar(5)\n)"},
      {"precision and scale", {{"amount", "numeric", "", "10", "2", "", "null"}}, TNewTableScript::Built,
       "create table \"T\"(\n\t" + A + "\tnumeric(10, 2) null\n)"},
      {"already wrapped default as typed", {{"name", "varchar", "", "", "", "'x'", ""}}, TNewTableScript::Built,
       "create table \"T\"(\n\t" + N + "\tvarchar default 'x'\n)"},
      {"quote inside a default doubled", {{"name", "varchar", "", "", "", "O'Hara", ""}}, TNewTableScript::Built,
       "create table \"T\"(\n\t" + N + "\tvarchar default 'O''Hara'\n)"},
      {"a type without prefix writes the default as typed", {{"id", "int4", "", "", "", "42", ""}},
       TNewTableScript::Built, "create table \"T\"(\n\t" + Q + "\tint4 default 42\n)"},
      {"an emptied row ends the list without a comma",
       {{"id", "int4", "", "", "", "", ""}, {"", "", "", "", "", "", ""}, {"name", "varchar", "", "", "", "", ""}},
       TNewTableScript::Built, "create table \"T\"(\n\t" + Q + "\tint4\n)"},
      {"a named row without a type", {{"id", "", "", "", "", "", ""}}, TNewTableScript::Incomplete, ""},
      {"an unknown type", {{"id", "nosuchtype", "", "", "", "", ""}}, TNewTableScript::Unknown, ""},
  };
  for (const TCase& k : cases) {
    // In the second case a size of 5 with precision 7 and scale 2 yields varchar(5); in the last
    // two the outcome is not Built and the script stays empty.
    const TNewTableScript s = BuildCreateTableScript(QStringLiteral("T"), k.rows, db.get());
    EXPECT_EQ(s.Outcome, k.outcome) << k.name;
    EXPECT_EQ(s.Script, k.script) << k.name;
  }
  // A table name of blanks alone gives NoName, even with no rows.
  EXPECT_EQ(BuildCreateTableScript(QStringLiteral("  "), {}, db.get()).Outcome, TNewTableScript::NoName);
}

TEST_F(ERWindow, DialogCreatesTablesOnBothDrivers) {
  // SQLite always runs; PostgreSQL is added only when PgInfo reports it available.
  std::vector<TDriver> drivers{{"SQLite", SqliteDB}};
  if (PgInfo().Available())
    drivers.push_back({"PostgreSQL", PgDB});
  for (const TDriver& drv : drivers) {
    auto db = drv.connect();
    ASSERT_TRUE(db->IsConnected()) << drv.name;
    // An integer type and a character type the driver lists.
    QString intType, charType;
    // The first listed type of each kind is kept; later ones of the same kind do not replace it.
    for (const TDBTypeInfo& t : db->GetTypeList()) {
      if (intType.isEmpty() && t.sqlType == 4)
        intType = t.typeName;
      if (charType.isEmpty() && t.sqlType == 12)
        charType = t.typeName;
    }
    ASSERT_FALSE(intType.isEmpty() || charType.isEmpty()) << drv.name;
    Prompts().Clear();
    TTableTarget diagram;
    QString script, shot;
    // The callback runs once the dialog is shown and drives it as a user would; Run below returns
    // after accept.
    WhenShown<TfrmNewTable>([&](TfrmNewTable* d) {
      // Nothing described yet.
      d->btnCreateTableClick();
      C<QLineEdit>(d, "txtTableName")->setText("made_here");
      Fill(d, 0, {"id", intType, "", "", "", "", "not null"});
      // The default "it's" must come out as 'it''s' and the size as (12), as the expected script
      // shows.
      Fill(d, 1, {"label", charType, "12", "", "", "it's", ""});
      // The type combo sends the cursor on by the type's create parameters.
      C<QTableWidget>(d, "grdMain")->setCurrentCell(2, TfrmNewTable::colName);
      Fill(d, 2, {"extra"});
      C<QTableWidget>(d, "grdMain")->setCurrentCell(2, TfrmNewTable::colType);
      EXPECT_TRUE(C<QComboBox>(d, "cmbDataTypes")->isVisible()) << drv.name;
      C<QComboBox>(d, "cmbDataTypes")->setCurrentText(charType);
      d->cmbDataTypesExit();
      // Only a type whose create parameters mention a length sends the cursor on to the size
      // column and shows the maximum length.
      if (d->GetDataTypeStruct(charType)->createParams.toLower().contains("leng")) {
        EXPECT_EQ(C<QTableWidget>(d, "grdMain")->currentColumn(), TfrmNewTable::colSize) << drv.name;
        EXPECT_TRUE(C<QStatusBar>(d, "stBar")->currentMessage().startsWith("Max length: ")) << drv.name;
      }
      // Deletes the current row, the third, so the script holds just id and label.
      d->DeleteRow1Click();
      script = C<QsciScintilla>(d, "txtMain")->text();
      if (!ShotDir().isEmpty())
        d->grab().save(ShotDir() + "/newtable.png");
      // A successful create, the "Table successfully created" prompt; the dialog then clears both
      // the script and the name.
      d->btnCreateTableClick();
      EXPECT_TRUE(C<QsciScintilla>(d, "txtMain")->text().isEmpty()) << drv.name;
      EXPECT_TRUE(C<QLineEdit>(d, "txtTableName")->text().isEmpty()) << drv.name;
      // A failing statement: the driver's messages, nothing else changes.
      C<QLineEdit>(d, "txtTableName")->setText("made_here");
      Fill(d, 0, {"id", intType});
      d->btnCreateTableClick();
      EXPECT_FALSE(C<QsciScintilla>(d, "txtMain")->text().isEmpty()) << drv.name;
      d->accept();
    });
    // The diagram target records each table the dialog hands on; only the successful create
    // reaches it.
    EXPECT_TRUE(TfrmNewTable::Run(nullptr, db.get(), nullptr, &diagram)) << drv.name;
    EXPECT_EQ(script, "create table made_here(\n\t" + db->SqlText().Name("id") + "\t" + intType + " not null,\n\t" +
                          db->SqlText().Name("label") + "\t" + charType + "(12) default 'it''s'\n)")
        << drv.name;
    const QStringList asked = Prompts().AskedTexts();
    ASSERT_GE(asked.size(), 3) << drv.name;
    EXPECT_EQ(asked[0], "More information required.") << drv.name;
    EXPECT_EQ(asked[1], "Table successfully created") << drv.name;
    ASSERT_EQ(diagram.added.size(), 1) << drv.name;
    // endsWith leaves room for an owner or quoting before the name.
    EXPECT_TRUE(diagram.added[0].endsWith("made_here")) << drv.name;
    // An insert naming both columns shows the table was made with them.
    EXPECT_TRUE(db->ExecSQL("insert into made_here (id, label) values (1, 'x')")) << drv.name;
  }
}

// On PostgreSQL a table created with a mixed-case or quoted name is handed to the diagram by its
// owner and exact name, and the box shows that table.
TEST_F(ERWindow, MixedCaseAndQuotedTablesReachTheDiagramOnPostgres) {
  KORVEL_REQUIRE_PG();
  struct TCase {
    const char* label;
    QString typed;
    QString name; // the table's name, case aside
  } cases[] = {
      {"mixed case", "Orders", "Orders"},
      {"quoted with a blank", "\"Order Lines\"", "Order Lines"},
  };
  for (const TCase& k : cases) {
    auto db = PgDB();
    ASSERT_TRUE(db->IsConnected()) << k.label;
    Prompts().Clear();
    // A real diagram window as the target, so the box must read the table back from the database
    // under the name it was handed.
    TfrmERDiagram diagram(nullptr, nullptr, db.get());
    diagram.tmrMain.stop();
    WhenShown<TfrmNewTable>([&](TfrmNewTable* d) {
      C<QLineEdit>(d, "txtTableName")->setText(k.typed);
      Fill(d, 0, {"id", "int4"});
      d->BuildScript();
      d->btnCreateTableClick();
      d->accept();
    });
    EXPECT_TRUE(TfrmNewTable::Run(nullptr, db.get(), nullptr, &diagram)) << k.label;
    ASSERT_EQ(diagram.Model.Boxes().size(), 1) << k.label;
    TTableRect* box = diagram.Model.Boxes()[0];
    EXPECT_EQ(box->Owner(), "public") << k.label;
    EXPECT_EQ(box->Name().compare(k.name, Qt::CaseInsensitive), 0) << k.label << ": " << box->Name().toStdString();
    // One column, id, read back from the created table.
    EXPECT_EQ(box->ColumnCount(), 1) << k.label << ": the box reads the created table";
  }
}

// The status line drops a message that no longer applies.
TEST_F(ERWindow, StatusLineKeepsOnlyMessagesThatApply) {
  auto db = SqliteDB();
  ASSERT_TRUE(db->IsConnected());
  WhenShown<TfrmNewTable>([&](TfrmNewTable* d) {
    auto* bar = C<QStatusBar>(d, "stBar");
    auto* grid = C<QTableWidget>(d, "grdMain");
    d->BuildScript();
    // Built with no table name typed, the status line carries the no-name message.
    EXPECT_EQ(bar->currentMessage(), "Table Name is empty. Cannot proceed");
    C<QLineEdit>(d, "txtTableName")->setText("t");
    // Typing a name drops that message at once.
    EXPECT_EQ(bar->currentMessage(), "") << "a name has been typed";
    Fill(d, 0, {"label", "varchar"});
    Fill(d, 1, {"n", "integer"});
    grid->setCurrentCell(0, TfrmNewTable::colSize);
    // The size column of a varchar row shows its maximum length.
    EXPECT_TRUE(bar->currentMessage().startsWith("Max length: ")) << bar->currentMessage().toStdString();
    grid->setCurrentCell(1, TfrmNewTable::colName);
    grid->setCurrentCell(1, TfrmNewTable::colSize);
    // Moving to the size column of the integer row must not keep the previous row's length
    // message.
    EXPECT_FALSE(bar->currentMessage().startsWith("Max length: ")) << "an integer column has no length";
    d->accept();
  });
  // Runs the dialog with no diagram target; the checks are all inside the callback.
  TfrmNewTable::Run(nullptr, db.get(), nullptr, nullptr);
}

// ---- The diagram window --------------------------------------------------------------------------

namespace {

class Diagram : public ERWindow {
protected:
  // Four tables with two foreign keys, orders to customer and lines to orders; lines.item
  // references nothing, which leaves room for the relationship drawn by hand below.
  void SetUp() override {
    ERWindow::SetUp();
    db = SqliteDB();
    ASSERT_TRUE(db->IsConnected());
    for (const char* sql :
         {"create table customer (id integer primary key, name varchar(40), city varchar(30))",
          "create table orders (id integer primary key, cust integer references customer(id), placed date)",
          "create table lines (oid integer references orders(id), n integer, item integer, qty integer, primary key (oid, n))",
          "create table item (id integer primary key, title varchar(50), price numeric(10,2))"})
      ASSERT_TRUE(db->ExecSQL(sql)) << sql;
    w = std::make_unique<TfrmERDiagram>(nullptr, nullptr, db.get());
    w->tmrMain.stop();
    w->resize(900, 650);
    w->show();
    for (const char* t : {"customer", "orders", "lines", "item"})
      SendMessage(w.get(), WM_ADD_TABLE, 0, 0, QString::fromLatin1(t));
    w->grab(); // sizes the boxes
  }
  // Converts a diagram point to window pixels through ToPixel, for the mouse handlers.
  QPoint PixelOf(QPoint diagram) const { return w->ToPixel(diagram); }
  // Saves a picture of the window under the given name, only when ShotDir is set.
  void Shot(const char* name) {
    if (!ShotDir().isEmpty())
      w->grab().save(ShotDir() + "/" + name + ".png");
  }
  std::unique_ptr<TDirectDB> db;
  std::unique_ptr<TfrmERDiagram> w;
};

} // namespace

TEST_F(Diagram, TablesArriveWithTheirRelationships) {
  ASSERT_EQ(w->Model.Boxes().size(), 4);
  EXPECT_EQ(w->Model.Boxes()[0]->GetRect().left, 225);
  // Two foreign keys give two relationships.
  EXPECT_EQ(w->Model.Relations().size(), 2);
  // Adding a table already shown makes no second box.
  SendMessage(w.get(), WM_ADD_TABLE, 0, 0, QStringLiteral("orders"));
  EXPECT_EQ(w->Model.Boxes().size(), 4) << "one box per table";
  // These are turned on for the screenshot that follows.
  C<QAction>(w.get(), "mnuShowDataTypes")->setChecked(true);
  C<QAction>(w.get(), "mnuShowFieldNamesforRelationships")->setChecked(true);
  Shot("diagram");
}

TEST_F(Diagram, ZoomDragBandAndSelection) {
  // The expected values imply steps of 0.125 from 1.0: three steps in give 1.375 and zoom factor
  // 3, four steps back give 0.875 and factor -1, one more in gives 1.0.
  for (int i = 0; i < 3; ++i)
    w->Zoom(true);
  EXPECT_FLOAT_EQ(w->ZoomFactor(), 1.375f);
  EXPECT_EQ(w->StatusText(1), "Zoom factor 3");
  Shot("zoomed_in");
  for (int i = 0; i < 4; ++i)
    w->Zoom(false);
  EXPECT_FLOAT_EQ(w->ZoomFactor(), 0.875f);
  EXPECT_EQ(w->StatusText(1), "Zoom factor -1");
  Shot("zoomed_out");
  w->Zoom(true);
  EXPECT_FLOAT_EQ(w->ZoomFactor(), 1.0f);

  TTableRect* box = w->Model.Boxes()[0];
  const TERRect before = box->GetRect();
  const QPoint inside = PixelOf(box->GetCenter());
  // A press on the box's centre selects it alone; the move and release then drag it.
  w->scrMainMouseDown(inside, Qt::NoModifier);
  ASSERT_EQ(w->Model.Selection().size(), 1);
  w->scrMainMouseMove(inside + QPoint(48, 24));
  w->scrMainMouseUp();
  const double s = w->Scale();
  // The 48 by 24 pixel drag is divided by the scale and truncated; at a scale of 2 the box would
  // move 24 and 12 diagram units.
  EXPECT_EQ(box->GetRect().left, before.left + int(48 / s));
  EXPECT_EQ(box->GetRect().top, before.top + int(24 / s));

  // Shift adds; a band from bottom right to top left takes the boxes wholly inside.
  w->scrMainMouseDown(PixelOf(w->Model.Boxes()[1]->GetCenter()), Qt::ShiftModifier);
  EXPECT_EQ(w->Model.Selection().size(), 2);
  // A press on an empty spot near the bottom right corner clears the selection and starts the
  // band.
  w->scrMainMouseDown(QPoint(880, 620), Qt::NoModifier);
  EXPECT_TRUE(w->Model.Selection().isEmpty());
  w->scrMainMouseMove(QPoint(1, 1));
  w->scrMainMouseUp();
  int wholly = 0;
  // The band's corners in diagram units; a box counts only when it lies strictly inside on all
  // four sides, and the bool sums count such boxes.
  const QPoint far = w->ToDiagram(QPoint(880, 620)), near = w->ToDiagram(QPoint(1, 1));
  for (TTableRect* b : w->Model.Boxes())
    wholly += b->GetRect().left > near.x() && b->GetRect().right < far.x() && b->GetRect().top > near.y() &&
              b->GetRect().bottom < far.y();
  EXPECT_EQ(w->Model.Selection().size(), wholly);
  EXPECT_GT(wholly, 0);

  // A click on a line selects the relationship; Delete asks and removes it.
  w->Model.Selection().clear();
  // Repainted so the lines are routed for the boxes' positions after the drag.
  w->grab();
  // A point of a line that no box covers (the drag above may have covered another's).
  TRelationLineCollection* r = nullptr;
  QPoint onLine;
  for (TRelationLineCollection* c : w->Model.Relations())
    for (const TRelationLine& l : c->Lines)
      for (int k = 1; l.Visible && k < 10 && onLine.isNull(); ++k) {
        const QPoint p = l.Start + (l.End - l.Start) * k / 10;
        if (!w->Model.FindTableAt(p.x(), p.y()) && w->Model.FindRelationAt(p.x(), p.y()) == c) {
          onLine = p;
          r = c;
        }
      }
  ASSERT_FALSE(onLine.isNull());
  w->scrMainMouseDown(PixelOf(onLine), Qt::NoModifier);
  w->scrMainMouseUp();
  EXPECT_EQ(w->Model.SelectedRelation, r);
  Shot("selected_relation");
  // The Yes answer is queued before the delete asks.
  Prompts().AnswerBox(mrYes);
  w->DeleteSelection(true);
  // One of the two relationships remains.
  EXPECT_EQ(w->Model.Relations().size(), 1);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"This will delete the selected relationship from the model. Are you sure?"});
}

TEST_F(Diagram, HandDrawnRelationshipSavedAndOpened) {
  TTableRect* item = w->Model.FindTable("item");
  TTableRect* lines = w->Model.FindTable("lines");
  ASSERT_TRUE(item && lines);
  // Apart from the others, so that no box covers the rows clicked.
  item->SetRect({6000, 300, 6005, 305});
  lines->SetRect({300, 4000, 305, 4005});
  w->grab();
  const int before = int(w->Model.Relations().size());
  // Enters the add-relation mode; the status line then asks for the master table.
  w->btnAddRelationClick();
  EXPECT_EQ(w->StatusText(2), "Select a table. This will be the master table in the relationship");
  // The centre of a row's rectangle, in window pixels.
  auto rowCenter = [&](TTableRect* b, int row) {
    const TERRect r = b->RowRect(row);
    return PixelOf(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  w->scrMainMouseMove(rowCenter(item, 0)); // item.id
  w->scrMainMouseDown(rowCenter(item, 0), Qt::NoModifier);
  EXPECT_EQ(w->StatusText(2), "Select another table. This will be the detail table in the relationship");
  w->scrMainMouseMove(rowCenter(lines, 2)); // lines.item
  w->scrMainMouseDown(rowCenter(lines, 2), Qt::NoModifier);
  ASSERT_EQ(int(w->Model.Relations().size()), before + 1);
  // The label joins the master's column to the detail's, item.id to lines.item.
  EXPECT_EQ(w->Model.Relations().last()->Label(), "id = item");
  // After the second table the window is back in its arrow mode.
  EXPECT_TRUE(C<QToolButton>(w.get(), "btnArrow")->isChecked());
  // The detail column now shows as a foreign key.
  EXPECT_EQ(lines->RowText(2, {}), "item  (FK)");

  const QString file = NewTmpDir() + "/model.ker";
  ASSERT_TRUE(w->SaveFile(file));
  EXPECT_TRUE(w->StatusText(2).startsWith("File successfully saved. Total bytes written: "));
  EXPECT_EQ(w->windowTitle(), "Entity/Relationship diagram - " + file);
  // A save that cannot be written is reported as a failure and keeps the old file.
  const QByteArray saved = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
  // A path in a folder that does not exist, so the save returns false and reports no success.
  EXPECT_FALSE(w->SaveFile(NewTmpDir() + "/no/such/folder/x.ker"));
  EXPECT_FALSE(w->StatusText(2).startsWith("File successfully saved"));

  TfrmERDiagram other(nullptr, nullptr, db.get());
  other.tmrMain.stop();
  ASSERT_TRUE(other.LoadFile(file));
  // The load reports exactly as many bytes as the save wrote.
  EXPECT_EQ(other.StatusText(2), "Total bytes read: " + QString::number(saved.size()));
  ASSERT_EQ(other.Model.Relations().size(), w->Model.Relations().size());
  EXPECT_EQ(other.Model.Relations().last()->Label(), "id = item") << "the drawn key comes back from the table record";
  // A damaged file: reported, the name not taken, nothing dangling.
  QFile bad(NewTmpDir() + "/bad.ker");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Only the first half of the good file.
  bad.write(saved.left(saved.size() / 2));
  bad.close();
  Prompts().Clear();
  EXPECT_FALSE(other.LoadFile(bad.fileName()));
  // The failed load keeps the file name from the good load.
  EXPECT_EQ(other.FileName, file);
  EXPECT_TRUE(other.StatusText(2).contains("failed"));
  EXPECT_TRUE(other.Model.Selection().isEmpty());
  // Painting after the failed load must still work.
  other.grab();

  // Copy as a picture: the whole extent from the origin, plus 10 pixels.
  const QImage image = w->DiagramImage();
  // With an extent of 800 units at scale 1.0 the image would be 810 pixels wide.
  EXPECT_EQ(image.width(), int(w->Model.Extent.x() * w->Scale()) + 10);
}

TEST_F(Diagram, OrderScriptDropAndPrint) {
  // The first box, customer, is selected and brought to the front, which moves it to the end of
  // the box list.
  w->Model.Selection().append(TSelectedTable{w->Model.Boxes()[0], {}});
  w->BringToFront1Click();
  EXPECT_EQ(w->Model.Boxes().last()->QualifiedName(), "customer");
  Prompts().Clear();
  w->Model.Selection().clear();
  // With nothing selected, script generation only asks the user to select tables.
  w->GenerateCreateScript();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"Please select one or more tables for which you want to generate the script."});
  // DROP: item goes from the database and the model.
  w->Model.Selection().append(TSelectedTable{w->Model.FindTable("item"), {}});
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  // The drop asks for confirmation, answered Yes above, then reports how many tables went.
  w->DropSelectedTables();
  EXPECT_EQ(w->Model.FindTable("item"), nullptr);
  EXPECT_EQ(Prompts().AskedTexts().last(), "1 table(s) successfully deleted");
  // The table is gone from the database too, so a select from it fails.
  EXPECT_FALSE(db->ExecSQL("select * from item"));
}

// DROP Table from Database on a box of an awkward name drops exactly that table, on both drivers,
// and reports the tables it dropped.
TEST_F(ERWindow, DropTakesExactlyTheChosenTable) {
  std::vector<TDriver> drivers{{"SQLite", SqliteDB}};
  if (PgInfo().Available())
    drivers.push_back({"PostgreSQL", PgDB});
  for (const TDriver& drv : drivers) {
    auto db = drv.connect();
    ASSERT_TRUE(db->IsConnected()) << drv.name;
    // Tables a wrongly quoted DROP would take; "orders" only where case tells it from "Orders".
    QStringList bystanders = {"victim", "t", "x", "a", "v1", "say"};
    if (db->UsesOwners())
      bystanders << "orders";
    // Tables on PostgreSQL are made in public; SQLite has no owners, so the owner is empty.
    const QString owner = db->UsesOwners() ? QStringLiteral("public") : QString();
    for (const QString& b : bystanders)
      ASSERT_TRUE(db->ExecSQL("create table " + db->QuoteName(owner, b) + " (id integer)")) << drv.name;
    // A table exists when its details can be read for this owner and name.
    auto exists = [&](const QString& name) {
      TDBTableHolder h;
      return db->FillTableHolder(KindTable, &h, name, owner);
    };
    for (const hostile::TNameCase& k : hostile::Names()) {
      // A hostile name equal to a bystander is skipped, since every bystander must survive each
      // drop.
      if (bystanders.contains(k.name))
        continue;
      const std::string what = std::string(drv.name) + ", " + k.label;
      ASSERT_TRUE(db->ExecSQL("create table " + db->QuoteName(owner, k.name) + " (id integer)")) << what;
      TfrmERDiagram w(nullptr, nullptr, db.get());
      w.tmrMain.stop();
      // The box is added by owner and exact name, and its name must come back unchanged.
      SendAddTable(&w, TTableRef{owner, k.name});
      ASSERT_EQ(w.Model.Boxes().size(), 1) << what;
      EXPECT_EQ(w.Model.Boxes()[0]->Name(), k.name) << what;
      // The one box is selected and dropped with Yes answered; the checks then look at the chosen
      // table, each bystander, the report and the model.
      w.SelectAll();
      Prompts().Clear();
      Prompts().AnswerBox(mrYes);
      w.DropSelectedTables();
      EXPECT_FALSE(exists(k.name)) << what << ": the chosen table is gone";
      for (const QString& b : bystanders)
        EXPECT_TRUE(exists(b)) << what << ": " << b.toStdString() << " stays";
      EXPECT_EQ(Prompts().AskedTexts().last(), "1 table(s) successfully deleted") << what;
      EXPECT_TRUE(w.Model.Boxes().isEmpty()) << what;
    }
  }
}

// Eight tables of a shop added one by one: no box overlaps another and no relationship line runs
// through a box it does not join, as the window paints them.
TEST_F(ERWindow, EightTablesArePlacedApartWithClearLines) {
  auto db = SqliteDB();
  ASSERT_TRUE(db->IsConnected());
  // Eight references in all: orders to customers and employees, products to categories and
  // suppliers, order_lines to orders and products, shipments to orders, and employees to itself.
  for (const char* sql : {
           "create table customers (id integer primary key, name varchar(40), city varchar(30), country varchar(30))",
           "create table categories (id integer primary key, name varchar(40))",
           "create table suppliers (id integer primary key, name varchar(40), country varchar(30))",
           "create table employees (id integer primary key, name varchar(40), boss_id integer references employees(id))",
           "create table products (id integer primary key, title varchar(50), price numeric(10,2), "
           "category_id integer references categories(id), supplier_id integer references suppliers(id))",
           "create table orders (id integer primary key, customer_id integer references customers(id), "
           "employee_id integer references employees(id), placed date)",
           "create table order_lines (order_id integer references orders(id), product_id integer references "
           "products(id), qty integer, price numeric(10,2), primary key (order_id, product_id))",
           "create table shipments (id integer primary key, order_id integer references orders(id), sent date)"})
    ASSERT_TRUE(db->ExecSQL(sql)) << sql;
  TfrmERDiagram w(nullptr, nullptr, db.get());
  w.tmrMain.stop();
  w.resize(900, 650);
  w.show();
  for (const char* t :
       {"customers", "products", "categories", "orders", "order_lines", "suppliers", "employees", "shipments"})
    SendAddTable(&w, TTableRef{QString(), QString::fromLatin1(t)});
  w.grab(); // paints: sizes the boxes and routes the lines as shown
  ASSERT_EQ(w.Model.Boxes().size(), 8);
  ASSERT_EQ(w.Model.Relations().size(), 8);
  const auto& boxes = w.Model.Boxes();
  // Every pair is compared once; footprints that merely touch at an edge also count as
  // overlapping, since the bounds are compared with <=.
  for (int i = 0; i < boxes.size(); ++i)
    for (int j = i + 1; j < boxes.size(); ++j) {
      const TERRect a = boxes[i]->Footprint(), b = boxes[j]->Footprint();
      EXPECT_FALSE(a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)
          << boxes[i]->Name().toStdString() << " and " << boxes[j]->Name().toStdString() << " overlap";
    }
  for (const TRelationLineCollection* r : w.Model.Relations())
    for (const TTableRect* b : boxes)
      if (b != r->Parent && b != r->Child)
        EXPECT_FALSE(r->Crosses(b->Footprint())) << r->Parent->Name().toStdString() << "->"
                                                 << r->Child->Name().toStdString() << " runs through "
                                                 << b->Name().toStdString();
  if (!ShotDir().isEmpty())
    w.grab().save(ShotDir() + "/eight_tables.png");
}

// Print: cancelled in the print dialog, nothing is printed; printed, every table shows on the
// pages, at zoom 1 on one page and zoomed in across more pages than one.
TEST_F(Diagram, PrintAcrossPages) {
  const QString pdf = TestTmpDir() + QStringLiteral("/diagram.pdf");
  // The PDF is removed first, so its existence alone shows whether anything was printed.
  QFile::remove(pdf);
  PrintToPdfFile(pdf);
  Prompts().Clear();
  // The print dialog is answered Cancel.
  Prompts().AnswerPrint(false);
  w->btnPrintClick();
  EXPECT_FALSE(QFile::exists(pdf));

  Prompts().AnswerPrint(true);
  w->btnPrintClick();
  ASSERT_TRUE(QFile::exists(pdf));
  const int pages = PdfPages(pdf);
  EXPECT_GE(pages, 1);
  // The page texts are joined so each table name is found on whatever page it landed.
  const QString text = PdfPageTexts(pdf).join(u'\n');
  for (const char* t : {"customer", "orders", "lines", "item"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(t))) << t;

  // Eight steps in, to make the diagram larger than one page.
  for (int i = 0; i < 8; ++i)
    w->Zoom(true);
  ASSERT_GT(w->ZoomFactor(), 1.0f);
  Prompts().AnswerPrint(true);
  w->btnPrintClick();
  // The same file is written again, so its page count is compared with the count at zoom 1.
  EXPECT_GT(PdfPages(pdf), pages) << "zoomed in, the diagram takes more pages";
  EXPECT_TRUE(PdfPageTexts(pdf).join(u'\n').contains(QStringLiteral("customer")));
}
