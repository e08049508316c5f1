// The pickers offscreen on real drivers: the table picker with its owner list, a target window
// that receives the tables (Add, Add All) and a returned choice, over a connection or a catalog
// collection; the column picker; and the character format editor with its file.
#include "core/Glob.h"
#include "core/SqlText.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/pikTable.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "support/TableTarget.h"
#include "support/TestSupport.h"
#include "testdata/CharFmt.h"
#include "testdata/CharFormats.h"
#include "testdata/pikField.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

class Pickers : public ::testing::Test {
protected:
  void SetUp() override {
    // Without this, closing the last visible picker could end the application while later tests
    // still need it.
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    // Each test gets a new SQLite data source with two tables and a view; a failed statement stops
    // SetUp before any picker opens.
    dsn = NewSqliteDsn(nullptr, QStringLiteral("pick"));
    db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected());
    for (const char* sql : {"create table alpha (id integer, name varchar(10))", "create table beta (x integer)",
                            "create view gamma as select id from alpha"})
      ASSERT_TRUE(db->ExecSQL(sql)) << sql;
  }
  QString dsn;
  std::unique_ptr<TDirectDB> db;
};

TEST_F(Pickers, AddAllHandsEveryTableToTheTargetAndStaysOpen) {
  TTableTarget target;
  TfrmPickTables picker;
  WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
    EXPECT_EQ(p->windowTitle(), "List of tables");
    EXPECT_FALSE(C<QComboBox>(p, "cmbUsers")->isEnabled()) << "SQLite has no owners";
    EXPECT_EQ(p->tableNames(), (QStringList{"alpha", "beta", "gamma"})) << "tables and views";
    EXPECT_TRUE(C<QPushButton>(p, "btnAdd")->isVisible());
    EXPECT_TRUE(C<QPushButton>(p, "btnAddAll")->isVisible());
    // Add All hands every listed name to the target at once and leaves the picker open.
    C<QPushButton>(p, "btnAddAll")->click();
    EXPECT_EQ(target.added, (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(p->isVisible());
    // Add sends the selected table; without a selection nothing.
    target.added.clear();
    // With the selection cleared, Add sends nothing at all rather than the current row.
    C<QListWidget>(p, "lstMain")->clearSelection();
    C<QPushButton>(p, "btnAdd")->click();
    EXPECT_EQ(target.added, QStringList());
    auto* list = C<QListWidget>(p, "lstMain");
    list->setCurrentRow(1);
    C<QPushButton>(p, "btnAdd")->click();
    // A double click adds while Add is offered.
    list->doItemsLayout();
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(target.added, (QStringList{"beta", "gamma"}));
    EXPECT_TRUE(p->isVisible());
    C<QPushButton>(p, "btnClose")->click();
  });
  // Passing true here shows Add All; the second Execute passes false and expects the button to be
  // hidden.
  picker.Execute(db.get(), &target, true);

  // Shown again, the picker keeps its list (read the first time only).
  ASSERT_TRUE(db->ExecSQL("create table delta (d integer)"));
  WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
    EXPECT_EQ(p->tableNames(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_FALSE(C<QPushButton>(p, "btnAddAll")->isVisible());
    p->reject();
  });
  picker.Execute(db.get(), &target, false);
}

TEST_F(Pickers, PickTableReturnsTheSelectedItem) {
  struct Case {
    const char* name;
    std::function<void(TfrmPickTables*)> act;
    QString expected;
  };
  const QList<Case> cases = {
      {"closed with an item selected",
       [](TfrmPickTables* p) {
         C<QListWidget>(p, "lstMain")->setCurrentRow(1);
         C<QPushButton>(p, "btnClose")->click();
       },
       "beta"},
      {"closed with nothing selected", [](TfrmPickTables* p) { C<QPushButton>(p, "btnClose")->click(); }, ""},
      {"double click closes with the item",
       [](TfrmPickTables* p) {
         auto* list = C<QListWidget>(p, "lstMain");
         list->doItemsLayout();
         const QPoint at = list->visualItemRect(list->item(0)).center();
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         EXPECT_FALSE(p->isVisible());
       },
       "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
      EXPECT_FALSE(C<QPushButton>(p, "btnAdd")->isVisible()) << "no target, no Add";
      EXPECT_FALSE(C<QPushButton>(p, "btnAddAll")->isVisible());
      c.act(p);
      // A case that leaves the picker open is rejected here so that Pick returns.
      if (p->isVisible())
        p->reject();
    });
    // Pick with no target hides both Add buttons and returns the chosen owner and name, which are
    // empty when nothing is selected.
    const TTableRef picked = TfrmPickTables::Pick(nullptr, db.get());
    EXPECT_EQ(picked.Name, c.expected);
    EXPECT_EQ(picked.Owner, "") << "SQLite has no owners";
  }
}

TEST_F(Pickers, CollectionIsListedInItsOrderEveryTime) {
  TDBTableCollection tables;
  for (const char* name : {"zeta", "alpha"}) {
    // Each holder is wrapped in a TDBTable with the owner "sales", so names are listed as
    // owner.name.
    auto* h = new TDBTableHolder;
    h->TableName = name;
    h->Owner = "sales";
    tables.add(new TDBTable(db.get(), h, true));
  }
  TTableTarget target;
  TfrmPickTables picker;
  // Two rounds on one picker: the collection is listed in insertion order (zeta before alpha, not
  // sorted) each time, and each round adds row 0, so zeta appears twice.
  for (int round = 0; round < 2; ++round) {
    WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
      EXPECT_EQ(p->tableNames(), (QStringList{"sales.zeta", "sales.alpha"}));
      EXPECT_FALSE(C<QComboBox>(p, "cmbUsers")->isVisible());
      EXPECT_TRUE(C<QPushButton>(p, "btnAdd")->isVisible());
      C<QListWidget>(p, "lstMain")->setCurrentRow(0);
      C<QPushButton>(p, "btnAdd")->click();
      p->reject();
    });
    picker.ExecuteForCollection(&tables, &target, false);
  }
  EXPECT_EQ(target.added, (QStringList{"sales.zeta", "sales.zeta"}));
}

TEST_F(Pickers, AnUnconnectedConnectionGivesAnEmptyList) {
  // A data source name that does not exist leaves the connection unconnected; the picker then
  // shows empty lists and Pick returns an empty name.
  TDirectDB none(nullptr, QString(), QString(), "no such data source", true, TDirectDB::TNoLoginDialog{});
  ASSERT_FALSE(none.IsConnected());
  WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
    EXPECT_EQ(p->tableNames(), QStringList());
    EXPECT_EQ(C<QComboBox>(p, "cmbUsers")->count(), 0);
    p->reject();
  });
  EXPECT_EQ(TfrmPickTables::Pick(nullptr, &none).Name, "");
}

TEST(PickersPG, OwnersAndTheStoredOwner) {
  KORVEL_REQUIRE_PG();
  const QString dsn = NewPgDatabaseDsn(QStringLiteral("pick"));
  ASSERT_FALSE(dsn.isEmpty());
  TDirectDB db(nullptr, PgInfo().User, PgInfo().Password, dsn, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(db.IsConnected());
  for (const char* sql : {"create schema s1", "create schema s2", "create table s1.t1 (a integer)",
                          "create table s2.t2 (b integer)", "create table s2.t3 (c integer)"})
    ASSERT_TRUE(db.ExecSQL(sql)) << sql;

  // The owner stored for the data source is chosen and only its tables are listed.
  WriteSetting("U_" + db.GetDSN(), "s2");
  WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
    auto* users = C<QComboBox>(p, "cmbUsers");
    EXPECT_TRUE(users->isEnabled());
    EXPECT_EQ(users->itemText(0), "<All Users>");
    EXPECT_EQ(users->currentText(), "s2");
    EXPECT_EQ(p->tableNames(), (QStringList{"s2.t2", "s2.t3"}));
    // <All Users> lists every owner's tables as owner.name.
    users->setCurrentIndex(0);
    // After changing the owner in code the test calls cmbUsersClick itself to reload the table
    // list.
    p->cmbUsersClick();
    const QStringList all = p->tableNames();
    EXPECT_TRUE(all.contains("s1.t1"));
    EXPECT_TRUE(all.contains("s2.t2"));
    users->setCurrentIndex(users->findText("s1"));
    p->cmbUsersClick();
    EXPECT_EQ(p->tableNames(), QStringList{"s1.t1"});
    p->reject();
  });
  TfrmPickTables().Execute(&db, nullptr, false);
  EXPECT_EQ(ReadSetting("U_" + db.GetDSN(), ""), "s2") << "the choice is not stored";

  // An owner that does not exist selects every owner.
  WriteSetting("U_" + db.GetDSN(), "nobody");
  WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
    EXPECT_EQ(C<QComboBox>(p, "cmbUsers")->currentIndex(), 0);
    EXPECT_TRUE(p->tableNames().contains("s1.t1"));
    p->reject();
  });
  TfrmPickTables().Execute(&db, nullptr, false);
  WriteSetting("U_" + db.GetDSN(), "");

  // The column picker of an owner's table.
  WhenShown<TfrmPickFields>([&](TfrmPickFields* p) {
    EXPECT_EQ(p->windowTitle(), "List of fields");
    auto* list = C<QListWidget>(p, "lstFields");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "b");
    list->setCurrentRow(0);
    C<QPushButton>(p, "btnClose")->click();
  });
  // The column picker is given owner, table and the shown text separately; s2.t2 has one column,
  // b.
  EXPECT_EQ(TfrmPickFields::Pick(nullptr, &db, "s2", "t2", "s2.t2"), "b");

  // Owners and tables that hold a ".": the picker hands owner and name back apart, as the catalog
  // lists them, and the column picker lists that table's columns, not those of the table a split
  // of the shown text at its first "." would name.
  for (const hostile::TDottedTable& t : hostile::DottedTables()) {
    SCOPED_TRACE(t.label);
    const TSqlText& text = db.SqlText();
    // The result of creating the schema is not checked; only the table creation below is asserted.
    db.ExecSQL("create schema if not exists " + text.Name(t.owner));
    db.CloseCursor();
    ASSERT_TRUE(db.ExecSQL("create table " + text.Name(t.owner, t.name) + " (right_one integer)"));
    db.CloseCursor();
    const QString shown = t.owner + u'.' + t.name;
    const QString splitOwner = ExtractOwnerName(shown), splitName = ExtractObjectName(shown);
    // When splitting the shown text at its first "." gives another owner, a decoy table with the
    // column wrong_one is created there, so a picker that splits the text would list wrong_one
    // instead of right_one.
    if (splitOwner != t.owner) {
      db.ExecSQL("create schema if not exists " + text.Name(splitOwner));
      db.CloseCursor();
      ASSERT_TRUE(db.ExecSQL("create table " + text.Name(splitOwner, splitName) + " (wrong_one integer)"));
      db.CloseCursor();
    }
    WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
      auto* users = C<QComboBox>(p, "cmbUsers");
      users->setCurrentIndex(users->findText(t.owner));
      p->cmbUsersClick();
      auto* list = C<QListWidget>(p, "lstMain");
      // The item is found by its exact shown text; value(0) gives null when nothing matches, which
      // leaves no selection and an empty pick.
      list->setCurrentItem(list->findItems(shown, Qt::MatchExactly).value(0));
      C<QPushButton>(p, "btnClose")->click();
    });
    const TTableRef picked = TfrmPickTables::Pick(nullptr, &db);
    EXPECT_EQ(picked.Owner, t.owner);
    EXPECT_EQ(picked.Name, t.name);
    WhenShown<TfrmPickFields>([&](TfrmPickFields* p) {
      EXPECT_EQ(C<QLabel>(p, "lblTableName")->text(), shown);
      C<QListWidget>(p, "lstFields")->setCurrentRow(0);
      C<QPushButton>(p, "btnClose")->click();
    });
    // The owner and name handed back are passed on apart, and the picker must return right_one
    // from the real table.
    EXPECT_EQ(TfrmPickFields::Pick(nullptr, &db, picked.Owner, picked.Name, picked.DisplayName()), "right_one");
  }
}

TEST_F(Pickers, ColumnPickerListsTheColumns) {
  WhenShown<TfrmPickFields>([&](TfrmPickFields* p) {
    EXPECT_EQ(C<QLabel>(p, "lblTableName")->text(), "alpha");
    auto* list = C<QListWidget>(p, "lstFields");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "id");
    EXPECT_EQ(list->item(1)->text(), "name");
    list->doItemsLayout();
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  });
  // A double click on the second column closes the picker with its name; closing with nothing
  // selected returns "".
  EXPECT_EQ(TfrmPickFields::Pick(nullptr, db.get(), "", "alpha", "alpha"), "name") << "a double click closes with the column";
  WhenShown<TfrmPickFields>([](TfrmPickFields* p) { C<QPushButton>(p, "btnClose")->click(); });
  EXPECT_EQ(TfrmPickFields::Pick(nullptr, db.get(), "", "alpha", "alpha"), "") << "nothing selected";
}

// ---- The character formats and their editor ------------------------------------------------------

class CharFormatEditor : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    // Removing the user format file before and after each test makes every test start from the
    // shipped formats only.
    QFile::remove(UserFormatFile());
  }
  void TearDown() override { QFile::remove(UserFormatFile()); }
  static QByteArray UserFile() {
    QFile f(UserFormatFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
  static void SetCell(TfrmCharFormat* e, int row, int column, const QString& text) {
    // Each call sets a new item, which replaces whatever the cell held before.
    C<QTableWidget>(e, "grdFormats")->setItem(row, column, new QTableWidgetItem(text));
  }
  static QString Cell(TfrmCharFormat* e, int row, int column) {
    const QTableWidgetItem* item = C<QTableWidget>(e, "grdFormats")->item(row, column);
    return item ? item->text() : QString();
  }
};

TEST_F(CharFormatEditor, LinesSplitAtTheirSeparator) {
  struct Case {
    QString line, description, format;
  };
  // The cases show a comma after 25 to 70 blanks separating description from format, while a comma
  // after a single blank does not, leaving the whole line as the format; the description loses its
  // trailing blanks, the format keeps its own, and only the first separator splits.
  const QList<Case> cases = {
      {"Order number" + QString(70, ' ') + ",$$-####", "Order number", "$$-####"},
      {"Built in" + QString(50, ' ') + ",(###) ###", "Built in", "(###) ###"},
      {"Blanks kept" + QString(25, ' ') + ", ## ", "Blanks kept", " ## "},
      {"No separator ,##", "", "No separator ,##"},
      {"Second comma" + QString(30, ' ') + ",a" + QString(25, ' ') + ",b", "Second comma", "a" + QString(25, ' ') + ",b"},
  };
  for (const Case& c : cases) {
    const TCharFormat f = SplitFormatLine(c.line);
    EXPECT_EQ(f.description, c.description) << c.line.toStdString();
    EXPECT_EQ(f.format, c.format) << c.line.toStdString();
  }
}

TEST_F(CharFormatEditor, AUserFormatIsSavedReadBackAndOfferedAfterTheBuiltInOnes) {
  WhenShown<TfrmCharFormat>([](TfrmCharFormat* e) {
    EXPECT_EQ(e->windowTitle(), "Character Formats");
    auto* grid = C<QTableWidget>(e, "grdFormats");
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Description");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Format");
    EXPECT_EQ(Cell(e, 0, 0), "Canadian Postal Code") << "the shipped file";
    // Every cell is blanked first so that only the rows set below reach the file.
    for (int row = 0; row < grid->rowCount(); ++row) {
      SetCell(e, row, 0, "");
      SetCell(e, row, 1, "");
    }
    SetCell(e, 0, 0, "Order number");
    SetCell(e, 0, 1, "$$-####");
    SetCell(e, 1, 0, "No format yet");
    SetCell(e, 3, 0, "Part");
    SetCell(e, 3, 1, "P-###");
    C<QPushButton>(e, "btnOk")->click();
  });
  EXPECT_TRUE(TfrmCharFormat::Edit(nullptr));
  // Each saved line is the description, exactly 70 blanks (whatever the description's length), a
  // comma, the format and CRLF; row 1 has no format and rows 2 and 3 are empty, so only two lines
  // are written.
  EXPECT_EQ(UserFile(), "Order number" + QByteArray(70, ' ') + ",$$-####\r\nPart" + QByteArray(70, ' ') + ",P-###\r\n")
      << "a row without a format is not saved";

  WhenShown<TfrmCharFormat>([](TfrmCharFormat* e) {
    // Read back, the saved rows close up: Part, which was set in row 3, now sits in row 1. Cancel
    // makes Edit return false.
    EXPECT_EQ(Cell(e, 0, 0), "Order number");
    EXPECT_EQ(Cell(e, 0, 1), "$$-####");
    EXPECT_EQ(Cell(e, 1, 0), "Part");
    C<QPushButton>(e, "btnCancel")->click();
  });
  EXPECT_FALSE(TfrmCharFormat::Edit(nullptr));

  const QStringList items = PredefinedFormatItems();
  // With two user formats, six items put the user formats at 4 and 5, after the <<Custom>> entry
  // and three entries from the shipped file.
  ASSERT_EQ(items.size(), 6);
  EXPECT_EQ(SplitFormatLine(items.at(0)).description, "<<Custom>>");
  EXPECT_EQ(SplitFormatLine(items.at(3)).format, "#########");
  EXPECT_EQ(SplitFormatLine(items.at(4)).description, "Order number");
  EXPECT_EQ(FormatOfItem(items.at(4)), "$$-####");
}

TEST_F(CharFormatEditor, AnEmptyGridLeavesTheFileAsItWas) {
  QString error;
  ASSERT_TRUE(WriteFormatFile({{"Kept", "###"}}, error)) << error.toStdString();
  const QByteArray before = UserFile();
  WhenShown<TfrmCharFormat>([](TfrmCharFormat* e) {
    // A blank description with an empty format leaves no row to save; OK still returns true, yet
    // the file keeps its earlier bytes.
    SetCell(e, 0, 0, " ");
    SetCell(e, 0, 1, "");
    C<QPushButton>(e, "btnOk")->click();
  });
  EXPECT_TRUE(TfrmCharFormat::Edit(nullptr));
  EXPECT_EQ(UserFile(), before);
}

TEST_F(CharFormatEditor, TheGridGrowsForALongFile) {
  QList<TCharFormat> formats;
  for (int i = 1; i <= 120; ++i)
    formats.append({QString("Format %1").arg(i), QString("F%1-###").arg(i)});
  QString error;
  ASSERT_TRUE(WriteFormatFile(formats, error));
  WhenShown<TfrmCharFormat>([](TfrmCharFormat* e) {
    // 120 formats give 123 rows: the 120th format is in row 119 and three empty rows follow it.
    // Edit's result is not checked here.
    EXPECT_EQ(C<QTableWidget>(e, "grdFormats")->rowCount(), 123) << "three rows stay free";
    EXPECT_EQ(Cell(e, 119, 0), "Format 120");
    EXPECT_EQ(Cell(e, 119, 1), "F120-###");
    EXPECT_EQ(Cell(e, 120, 0), "");
    C<QPushButton>(e, "btnCancel")->click();
  });
  TfrmCharFormat::Edit(nullptr);
}

} // namespace
