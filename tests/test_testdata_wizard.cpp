// The test data wizard offscreen on real drivers (SQLite and PostgreSQL): the default rules a
// table's catalog gives (auto number, a single-column unique key, a foreign key, decimals), the
// column list, each rule page with its checks, the predefined formats, the options and summary,
// templates of another table, and runs through the wizard (Run Only, Run && Save, Save Only,
// Cancel and closing during a run) with the rows checked in the database.
#include "core/Glob.h"
#include "core/Todbc.h"
#include "design/pikTable.h"
#include "platform/Paths.h"
#include "gendata_db.h"
#include "support/FormSupport.h"
#include "support/LoginBoxes.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"
#include "test_catalogtree_shared.h"
#include "testdata/CharFormats.h"
#include "testdata/GenData.h"
#include "testdata/TestData.h"
#include "testdata/TestDataDefaults.h"
#include "testdata/pikField.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <memory>

namespace {

class TestDataWizard : public ::testing::TestWithParam<TDb>, public TTestConnection {
protected:
  void SetUp() override {
    // Keeps the application alive when the wizard, the last top-level window, closes, so the next
    // Execute in the same test still has a running application.
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    // The predefined-format list reads this user file after the built-in items, so removing it
    // keeps the combo's item positions the same whatever an earlier test wrote.
    QFile::remove(UserFormatFile());
    if (IsPG()) {
      KORVEL_REQUIRE_PG();
      // A function-local static, so the PostgreSQL database is created on the first PostgreSQL
      // test and shared by the ones after it; the counter-tagged table names keep those tests
      // apart in the one database.
      static QString pgDsn = NewPgDatabaseDsn(QStringLiteral("tdwiz"));
      // An empty DSN means no database could be made for this run, and nothing after this line
      // could connect.
      ASSERT_FALSE(pgDsn.isEmpty());
      dsn = pgDsn;
      user = PgInfo().User;
      password = PgInfo().Password;
    } else {
      // SQLite gets a fresh DSN for every test, so its tables never meet another test's.
      dsn = NewSqliteDsn(nullptr, QStringLiteral("tdwiz"));
    }
    // counter is shared by every instance and both drivers, so the third SetUp of the process uses
    // td_parent3 and td_child3 whichever driver it runs on.
    const QString tag = QString::number(++counter);
    parent = QStringLiteral("td_parent") + tag;
    child = QStringLiteral("td_child") + tag;
    // Connects with the fixture's user and password, which stay empty on SQLite; the
    // TNoLoginDialog tag is passed so no login box appears in a test.
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true, TDirectDB::TNoLoginDialog{});
    // The streamed DSN is printed only when the connection fails, to show which data source was
    // tried.
    ASSERT_TRUE(db->IsConnected()) << dsn.toStdString();
  }
  void TearDown() override {
    // Tables are dropped in list order; CreateTables prepends, so the child that references the
    // parent is dropped before the parent it points at.
    if (db)
      for (const QString& t : dropAtEnd)
        Exec(QStringLiteral("drop table ") + t, true);
    // The connection is released after the drops, which still need it.
    db.reset();
  }
  bool IsPG() const { return GetParam() == TDb::PG; }
  // The name the query window passes: owner and name where the driver has owners.
  QString Qualified(const QString& table) const { return IsPG() ? QStringLiteral("public.") + table : table; }


  // A parent of 50 rows and a child with an auto-number key, a single-column unique index, a
  // two-column unique index (unless pairUnique is false), decimals, a whole number, a foreign key,
  // a date and a text.
  void CreateTables(bool pairUnique = true) {
    // Both forms make the database number id itself, which the wizard is expected to report as
    // auto number; the syntax differs by dialect.
    const QString autoKey =
        IsPG() ? QStringLiteral("id serial primary key") : QStringLiteral("id integer primary key autoincrement");
    Exec(QStringLiteral("create table %1 (%2, name varchar(20))").arg(parent, autoKey));
    // Prepended so that TearDown, reading front to back, drops tables in the reverse of their
    // creation order.
    dropAtEnd.prepend(parent);
    // Fifty parent rows give ids 1 to 50, the values a foreign-key rule can read from the parent.
    for (int i = 1; i <= 50; ++i)
      Exec(QStringLiteral("insert into %1 (name) values ('p%2')").arg(parent).arg(i));
    // code is the single column of its unique index, so the wizard should mark it a key; a and b
    // share the optional two-column index (%4), which should not make either a key.
    Exec(QStringLiteral("create table %1 (%2, code varchar(10) not null unique, amount numeric(10,2), qty integer, "
                        "parent_id integer references %3(id), a integer, b integer, born date, note varchar(40)%4)")
             .arg(child, autoKey, parent, pairUnique ? QStringLiteral(", unique (a, b)") : QString()));
    // After this dropAtEnd starts with the child, then the parent.
    dropAtEnd.prepend(child);
  }

  // Runs steps on the wizard inside its modal loop, then closes it unless the steps did.
  void Wizard(const QString& table, const std::function<void(TfrmTestData*)>& steps) {
    // The callback is registered before Execute because Execute does not return until the wizard
    // closes; steps run while the wizard is showing. A wizard that the steps closed, or that is
    // still running, is left as it is.
    WhenShown<TfrmTestData>([&](TfrmTestData* w) {
      steps(w);
      if (w->isVisible() && !w->isRunning())
        w->reject();
    });
    // A stack object: the wizard is destroyed when this helper returns.
    TfrmTestData wizard;
    wizard.Execute(table, db.get());
  }

  // pgMain holds the wizard's pages (template, format, options, final); pgDetail, inside the
  // format page, holds the detail page of the current column's rule.
  static QWidget* Page(TfrmTestData* w) { return C<QStackedWidget>(w, "pgMain")->currentWidget(); }
  static QWidget* Detail(TfrmTestData* w) { return C<QStackedWidget>(w, "pgDetail")->currentWidget(); }
  static void Next(TfrmTestData* w) { C<QPushButton>(w, "btnNext")->click(); }
  // Linear search of the rule list by column name; -1 when no rule has that name. The index
  // doubles as a row of lstMain, since Pick passes it straight to setCurrentRow.
  static int Row(TfrmTestData* w, const QString& column) {
    for (int i = 0; i < w->rules().size(); ++i)
      if (w->rules().at(i)->columnName == column)
        return i;
    return -1;
  }
  // Clicks a column of the list (the format page must be showing).
  static void Pick(TfrmTestData* w, const QString& column) {
    auto* list = C<QListWidget>(w, "lstMain");
    // Changing the current row is how the tests commit the edits made for the previous column and
    // show the chosen one; the rule page tests read a rule's fields only after moving to another
    // column.
    list->setCurrentRow(Row(w, column));
  }
  // From the first page to the final page with the rules as they stand and this many rows.
  static void ToFinal(TfrmTestData* w, const QString& records) {
    // ToFinal may start on the template page or the format page; from the template page one extra
    // Next reaches the format page first.
    if (Page(w) == C<QWidget>(w, "tsTemplate"))
      Next(w);
    Next(w);
    // An ASSERT in a void helper ends only the helper, so a caller that goes on after ToFinal
    // fails will keep reporting failures from the wrong page.
    ASSERT_EQ(Page(w), C<QWidget>(w, "tsOptions"));
    // The count is typed as text; the tests later compare options().records and the template's
    // records as the same string.
    C<QLineEdit>(w, "txtNumRecords")->setText(records);
    Next(w);
    ASSERT_EQ(Page(w), C<QWidget>(w, "tsFinal"));
  }
  // Spins until the run ends or three minutes (180000 ms) pass; false means the run was still
  // going at the timeout.
  static bool WaitForRun(TfrmTestData* w) { return WaitFor([w] { return !w->isRunning(); }, 180000); }

  QString dsn, user, password, parent, child;
  QStringList dropAtEnd;
  static inline int counter = 0;
};

// ---- Default rules and the column list ---------------------------------------------------------

TEST_P(TestDataWizard, DefaultRulesComeFromTheCatalog) {
  // Creates both tables with the two-column unique index, so a and b can be checked as non-keys.
  CreateTables();
  // On PostgreSQL the name passed is public.td_childN, the owner-qualified form; on SQLite it is
  // the bare name.
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    EXPECT_EQ(w->windowTitle(), "Test data generation");
    EXPECT_EQ(C<QLabel>(w, "lblHeading")->text(), "Test data generation for table: " + Qualified(child));
    // Nine columns in the child: id, code, amount, qty, parent_id, a, b, born and note, one rule
    // each.
    ASSERT_EQ(w->rules().size(), 9);
    const TTDFieldInfo* id = w->rules().at(Row(w, "id"));
    EXPECT_TRUE(id->autoNumber) << "the database numbers the key";
    EXPECT_TRUE(id->isKey);
    // The numbered key gets a formatted rule, shown later as the numeric key page with auto number
    // checked.
    EXPECT_EQ(id->method, MethodFormatted);
    const TTDFieldInfo* code = w->rules().at(Row(w, "code"));
    EXPECT_TRUE(code->isKey) << "the only column of a unique index";
    EXPECT_EQ(code->method, MethodFormatted);
    EXPECT_EQ(code->category, CategoryCharacter);
    const TTDFieldInfo* amount = w->rules().at(Row(w, "amount"));
    EXPECT_TRUE(amount->decimalsAllowed);
    EXPECT_EQ(amount->method, MethodRandom);
    EXPECT_FALSE(w->rules().at(Row(w, "qty"))->decimalsAllowed) << "INTEGER takes no decimals";
    // The foreign key to the parent is read from the catalog: the rule reads values from the
    // parent's id column, with the owner filled only where the driver has owners.
    const TTDFieldInfo* fk = w->rules().at(Row(w, "parent_id"));
    EXPECT_EQ(fk->method, MethodTable);
    EXPECT_TRUE(fk->isForeignKey);
    EXPECT_EQ(fk->sourceTable, parent);
    EXPECT_EQ(fk->sourceColumn, "id");
    EXPECT_EQ(fk->sourceOwner, IsPG() ? "public" : "");
    // Neither column of the two-column index is a key, so both keep the random default that an
    // ordinary integer gets.
    for (const char* column : {"a", "b"}) {
      EXPECT_FALSE(w->rules().at(Row(w, column))->isKey) << column << ": a two-column index makes no key";
      EXPECT_EQ(w->rules().at(Row(w, column))->method, MethodRandom) << column;
    }
    EXPECT_EQ(w->rules().at(Row(w, "born"))->category, CategoryDateTime);
    // Every rule starts with no NULLs and token number "1", whatever its column type.
    for (const TTDFieldInfo* r : w->rules()) {
      EXPECT_EQ(r->nullPercent, 0) << r->columnName.toStdString();
      EXPECT_EQ(r->tokenNumber, "1") << r->columnName.toStdString();
    }

    // The first page with the picture; then the rule page with the list, on the first column.
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsTemplate"));
    EXPECT_FALSE(C<QPushButton>(w, "btnBack")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(w, "btnGenerate")->isEnabled());
    EXPECT_FALSE(C<QLabel>(w, "imgPicture")->pixmap().isNull()) << "the wizard's picture";
    EXPECT_TRUE(C<QLabel>(w, "imgPicture")->isVisible());
    // On the format page the first column, id, is current, so its numeric key page shows with auto
    // number checked and the seed field disabled.
    Next(w);
    ASSERT_EQ(Page(w), C<QWidget>(w, "tsFormat"));
    EXPECT_TRUE(C<QListWidget>(w, "lstMain")->isVisible());
    EXPECT_EQ(w->currentColumn(), 0);
    EXPECT_TRUE(C<QToolButton>(w, "btnFormatted")->isChecked());
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsNumKey"));
    EXPECT_TRUE(C<QCheckBox>(w, "chkAutoNumber")->isChecked());
    EXPECT_FALSE(C<QLineEdit>(w, "txtPKIntSeed")->isEnabled()) << "auto number disables the sequence";
    EXPECT_TRUE(C<QStatusBar>(w, "stbMain")->currentMessage().startsWith("Data type: "));

    // code is a character key: its page offers a numeric sequence, starting at "1".
    Pick(w, "code");
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsCharKey"));
    EXPECT_TRUE(C<QRadioButton>(w, "rdbPKCharNumeric")->isChecked());
    EXPECT_EQ(C<QLineEdit>(w, "txtPKCharSeed")->text(), "1");
    // amount starts random; switching it to Formatted shows the numeric format page, where
    // decimals are on and can be changed because the column is NUMERIC(10,2).
    Pick(w, "amount");
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsRandom"));
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsNumFormat"));
    EXPECT_TRUE(C<QCheckBox>(w, "chkDecimals")->isChecked());
    EXPECT_TRUE(C<QCheckBox>(w, "chkDecimals")->isEnabled());
    // qty is INTEGER, so on the same page the decimals box is disabled.
    Pick(w, "qty");
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_FALSE(C<QCheckBox>(w, "chkDecimals")->isEnabled()) << "INTEGER";
    // The foreign key shows the read-table page, with the qualified parent name in the field and
    // "table(column)" in the label.
    Pick(w, "parent_id");
    EXPECT_TRUE(C<QToolButton>(w, "btnReadTable")->isChecked());
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsTable"));
    EXPECT_EQ(C<QLineEdit>(w, "txtTableName")->text(), Qualified(parent));
    EXPECT_EQ(C<QLabel>(w, "lblTableField")->text(), Qualified(parent) + "(id)");
    // A date column's formatted rule uses the date format page.
    Pick(w, "born");
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsDateFormat"));
  });
}

TEST_P(TestDataWizard, KeyColumnsAreMarkedAndExcludedOnesStruckOut) {
  CreateTables();
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    // Moves to the format page, where the column list lives.
    Next(w);
    auto* list = C<QListWidget>(w, "lstMain");
    // Lays out the list items now, so visualItemRect gives real positions before the mouse is
    // used.
    list->doItemsLayout();
    QListWidgetItem* note = list->item(Row(w, "note"));
    // A click followed by a double-click on the note row; the test expects the column to be
    // excluded after the pair.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(note).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(note).center());
    EXPECT_TRUE(w->rules().at(Row(w, "note"))->excluded);
    // With an excluded column current the rule group is disabled; picking an included column
    // enables it again.
    EXPECT_FALSE(C<QWidget>(w, "grpFormat")->isEnabled()) << "an excluded column has no rule to edit";
    Pick(w, "qty");
    EXPECT_TRUE(C<QWidget>(w, "grpFormat")->isEnabled());

    // A grab of the viewport, whose coordinates are those visualItemRect returns, so row
    // rectangles index straight into the image.
    const QImage shot = list->viewport()->grab().toImage();
    auto rect = [&](const char* column) { return list->visualItemRect(list->item(Row(w, column))); };
    // The key mark: gold pixels at the left edge of a key row only.
    auto hasGold = [&](const QRect& r) {
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = 0; x < 15; ++x) {
          const QColor c = shot.pixelColor(x, y);
          if (c.red() > 150 && c.green() > 100 && c.blue() < 90)
            return true;
        }
      return false;
    };
    // code is a key and carries the mark; amount is not and has none.
    EXPECT_TRUE(hasGold(rect("code")));
    EXPECT_FALSE(hasGold(rect("amount")));
    // Struck out in silver: no dark text pixel in the excluded row.
    auto darkest = [&](const QRect& r) {
      int v = 255;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = 16; x < r.right(); ++x)
          v = qMin(v, qGray(shot.pixel(x, y)));
      return v;
    };
    // The excluded row's text is drawn light enough that nothing goes below 150, while an ordinary
    // row's text goes below 100.
    EXPECT_GE(darkest(rect("note")), 150);
    EXPECT_LT(darkest(rect("amount")), 100);

    // The summary lists the excluded column as ignored.
    Next(w);
    Next(w);
    const QStringList summary = C<QPlainTextEdit>(w, "memSummary")->toPlainText().split('\n');
    // The summary begins and ends with fixed lines; with no count typed it reports the default of
    // 1000 records.
    EXPECT_EQ(summary.first(), "========= Summary of test data options =========");
    EXPECT_TRUE(summary.contains("Table name: " + Qualified(child)));
    EXPECT_TRUE(summary.contains("Total fields: 9"));
    // The excluded line has two spaces and "--> Ignored", while other methods follow "-->" with no
    // space; the exact text is compared.
    EXPECT_TRUE(summary.contains("note  --> Ignored"));
    EXPECT_TRUE(summary.contains("code  -->Formatted data"));
    EXPECT_TRUE(summary.contains("parent_id  -->Input from " + parent + "(id)"));
    EXPECT_EQ(summary.last(), "Total records to generate: 1000");
  });
}

// ---- A run through the wizard --------------------------------------------------------------------

TEST_P(TestDataWizard, RunOnlyFillsTheTableAndWritesNoTemplate) {
  CreateTables();
  // The template files in the working directory are listed before the run, so a file written by
  // Run Only would show up as a difference.
  const QDir cwd = QDir::current();
  const QStringList templatesBefore = cwd.entryList({"*.tdt"});
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    ToFinal(w, "25");
    // Run Only is the default mode and needs no template name, so its field is hidden.
    EXPECT_TRUE(C<QToolButton>(w, "btnRunOnly")->isChecked());
    EXPECT_FALSE(C<QLineEdit>(w, "txtSaveTemplate")->isVisible()) << "no template name for Run Only";
    EXPECT_TRUE(C<QPushButton>(w, "btnGenerate")->isEnabled());
    // Generate starts the run and returns at once: isRunning is true right after the click, and
    // the run goes on while WaitForRun spins.
    C<QPushButton>(w, "btnGenerate")->click();
    EXPECT_TRUE(w->isRunning());
    ASSERT_TRUE(WaitForRun(w));
    // Two spaces before "in:" are part of the message; the streamed text shows what the status bar
    // held on failure.
    EXPECT_TRUE(C<QStatusBar>(w, "stbMain")->currentMessage().startsWith("Finished inserting 25 records  in: "))
        << C<QStatusBar>(w, "stbMain")->currentMessage().toStdString();
    EXPECT_TRUE(C<QPlainTextEdit>(w, "memSummary")->isVisible()) << "the summary is back";
    EXPECT_FALSE(C<QProgressBar>(w, "pbProgress")->isVisible());
    EXPECT_TRUE(C<QPushButton>(w, "btnGenerate")->isEnabled()) << "controls are given back";
  });
  // A run with valid rules asks nothing.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  // 25 rows, 25 distinct codes because code is a key, every parent_id matching a parent row, and
  // ids 1 to 25 because the fresh table is numbered by the database from 1.
  EXPECT_EQ(Count(child), 25);
  EXPECT_EQ(Value("select count(distinct code) from " + child), "25");
  EXPECT_EQ(Value(QStringLiteral("select count(*) from %1 c join %2 p on p.id = c.parent_id").arg(child, parent)), "25")
      << "every foreign key names a parent";
  EXPECT_EQ(Value("select max(id) from " + child), "25") << "the database numbered the rows";
  // Neither the working directory nor the test temporary directory gains a template.
  EXPECT_EQ(cwd.entryList({"*.tdt"}), templatesBefore);
  EXPECT_EQ(QDir(TestTmpDir()).entryList({"*.tdt"}), QStringList());
}

TEST_P(TestDataWizard, RunAndSaveKeepsAPrivateTemplateAndSaveOnlyInsertsNothing) {
  CreateTables();
  // A fresh directory, so the files checked later can only come from this test.
  const QString dir = NewTmpDir("tdt");
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    Next(w);
    // Sets note's NULL percentage to 17; the template read back later must hold that value for its
    // ninth rule.
    Pick(w, "note");
    C<QLineEdit>(w, "txtPercentNull")->setText("17");
    ToFinal(w, "10");
    // Run and Save hides nothing of the run but needs a template name, so its field becomes
    // visible.
    C<QToolButton>(w, "btnRunAndSave")->click();
    EXPECT_FALSE(C<QToolButton>(w, "btnRunOnly")->isChecked());
    EXPECT_TRUE(C<QLineEdit>(w, "txtSaveTemplate")->isVisible());
    // A save needs a name.
    C<QPushButton>(w, "btnGenerate")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Please specify the name of the template file"});
    EXPECT_FALSE(w->isRunning());
    // Cleared so the only prompt left at the end comes from the Save Only step below.
    Prompts().Clear();
    // Given without an extension; the test later expects both.tdt, so ".tdt" is added.
    C<QLineEdit>(w, "txtSaveTemplate")->setText(dir + "/both");
    C<QPushButton>(w, "btnGenerate")->click();
    // Run and Save inserts its 10 rows and saves the template without a prompt, since after the
    // clear only the Save Only message is recorded.
    ASSERT_TRUE(WaitForRun(w));

    C<QToolButton>(w, "btnSaveOnly")->click();
    C<QLineEdit>(w, "txtSaveTemplate")->setText(dir + "/only.tdt");
    C<QPushButton>(w, "btnGenerate")->click();
    // Save Only writes the template without starting a run, so nothing is running right after the
    // click.
    EXPECT_FALSE(w->isRunning());
  });
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"Template file successfully saved. You may run the data transfer at a later time."});
  // The 10 rows come from Run and Save alone.
  EXPECT_EQ(Count(child), 10) << "Save Only runs nothing";
  for (const QString& name : {dir + "/both.tdt", dir + "/only.tdt"}) {
    ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    // Each template is readable and writable by its owner only (mode 0600 under the 0777 mask).
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
    TGenData engine;
    // The second argument to loadTemplate is passed as given; a result above zero is taken as a
    // successful load.
    ASSERT_GT(engine.loadTemplate(name, true), 0);
    EXPECT_EQ(engine.options()->table, Qualified(child));
    EXPECT_EQ(engine.options()->records, "10");
    ASSERT_EQ(engine.rules()->size(), 9);
    // Index 8 is the ninth rule, note, the last column of the table.
    EXPECT_EQ(engine.rules()->at(8)->columnName, "note");
    EXPECT_EQ(engine.rules()->at(8)->nullPercent, 17);
    // The template holds no password, so a template of a PostgreSQL run must get one elsewhere.
    EXPECT_EQ(engine.password(), "") << "no password in a template";
  }
}

TEST_P(TestDataWizard, DuringARunOnlyCancelActsAndClosingWaits) {
  // Random pairs of a and b from 0 to 10,000 meet again now and then within the thousand or so
  // rows that land before Cancel acts; this run is about Cancel, not about that index.
  CreateTables(false);
  // Starts true so the final check fails if the callback never reaches its last line.
  bool closedWhileRunning = true;
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    // Two million rows keep the run going long enough to press buttons during it.
    ToFinal(w, "2000000");
    C<QPushButton>(w, "btnGenerate")->click();
    ASSERT_TRUE(w->isRunning());
    // During a run the navigation, mode buttons and summary are disabled, and so is the column
    // list.
    for (const char* name : {"btnBack", "btnGenerate", "btnClose", "btnRunOnly", "memSummary"})
      EXPECT_FALSE(C<QWidget>(w, name)->isEnabled()) << name;
    EXPECT_FALSE(C<QListWidget>(w, "lstMain")->isEnabled());
    // The "Inserted " progress message shows that rows are going in before Cancel is tried.
    ASSERT_TRUE(WaitFor([w] { return C<QStatusBar>(w, "stbMain")->currentMessage().startsWith("Inserted "); }, 60000));
    EXPECT_TRUE(C<QPushButton>(w, "btnCancel")->isVisible());
    EXPECT_TRUE(C<QPushButton>(w, "btnCancel")->isEnabled());
    // A QProgressBar that has been reset reports minimum() - 1, here -1; anything above shows
    // progress was set.
    EXPECT_GT(C<QProgressBar>(w, "pbProgress")->value(), -1);
    // Close and Back do nothing; closing the window waits for the run.
    C<QPushButton>(w, "btnClose")->click();
    w->btnBackClick();
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsFinal"));
    // A close request while running leaves the window open; it closes after Cancel ends the run.
    w->close();
    EXPECT_TRUE(w->isVisible()) << "the close request waits";
    C<QPushButton>(w, "btnCancel")->click();
    ASSERT_TRUE(WaitFor([w] { return !w->isVisible(); }, 60000)) << "the wizard closes once the run has ended";
    // Read after the window has hidden; false shows the run had ended before the wizard closed.
    closedWhileRunning = w->isRunning();
  });
  EXPECT_FALSE(closedWhileRunning);
  // Cancel is reported with exactly this one message.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Operation interrupted on user's request"});
  const int rows = Count(child);
  // Some rows went in before Cancel, and fewer than the two million asked for.
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 2000000);
}

// ---- Templates -----------------------------------------------------------------------------------

TEST_P(TestDataWizard, TemplateOfAnotherTableAsksBeforeItsRulesAreTaken) {
  CreateTables();
  // A table with the child's columns but no keys, so a template of the child can be applied to it.
  const QString other = child + QStringLiteral("_b");
  Exec(QStringLiteral("create table %1 (id integer, code varchar(10), amount numeric(10,2), qty integer, parent_id "
                      "integer, a integer, b integer, born date, note varchar(40))")
           .arg(other));
  dropAtEnd.prepend(other);
  const QString name = NewTmpDir("tdt") + "/child.tdt";
  // The first wizard saves a template of the child with qty at 42% NULLs and 7 records.
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    Next(w);
    Pick(w, "qty");
    C<QLineEdit>(w, "txtPercentNull")->setText("42");
    ToFinal(w, "7");
    C<QToolButton>(w, "btnSaveOnly")->click();
    C<QLineEdit>(w, "txtSaveTemplate")->setText(name);
    C<QPushButton>(w, "btnGenerate")->click();
  });
  ASSERT_TRUE(QFile::exists(name));

  Prompts().Clear();
  Wizard(Qualified(other), [&](TfrmTestData* w) {
    // Choosing an existing template shows the file field and unchecks the new-template button.
    C<QToolButton>(w, "btnExistingTemplate")->click();
    EXPECT_FALSE(C<QToolButton>(w, "btnNewTemplate")->isChecked());
    EXPECT_TRUE(C<QLineEdit>(w, "txtTemplateFile")->isVisible());
    // A file that does not exist keeps the template page, with the "does not exist" message first
    // in the list checked at the end.
    C<QLineEdit>(w, "txtTemplateFile")->setText(name + ".missing");
    Next(w);
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsTemplate")) << "a missing file keeps the page";
    C<QLineEdit>(w, "txtTemplateFile")->setText(name);
    // AnswerBox queues the reply to the next box: No to the table question keeps the page and
    // takes none of the template's rules.
    Prompts().AnswerBox(mrNo);
    Next(w);
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsTemplate")) << "No keeps the page";
    EXPECT_EQ(w->rules().at(Row(w, "qty"))->nullPercent, 0);
    // Yes takes the template's rules and options; the records count and qty's 42% come from the
    // file.
    Prompts().AnswerBox(mrYes);
    Next(w);
    ASSERT_EQ(Page(w), C<QWidget>(w, "tsFormat"));
    EXPECT_EQ(w->rules().at(Row(w, "qty"))->nullPercent, 42) << "the template's rules";
    EXPECT_EQ(w->rules().at(Row(w, "code"))->category, CategoryCharacter);
    Next(w);
    EXPECT_EQ(C<QLineEdit>(w, "txtNumRecords")->text(), "7") << "the template's options";
    Next(w);
    // The wizard keeps its own table as the target, not the table named in the template.
    EXPECT_EQ(w->options().table, Qualified(other)) << "the wizard fills its own table";
  });
  // The question is asked once for the No and once for the Yes, which is why it appears twice.
  const QString question = "The template file you selected is for the table " + Qualified(child) +
                           ", and the selected table is " + Qualified(other) +
                           ". Would you like to change the table name?";
  EXPECT_EQ(Prompts().AskedTexts(),
            (QStringList{"File " + name + ".missing does not exist.", question, question}));
}

TEST_P(TestDataWizard, AnExistingTemplateFillsItsOwnDataSource) {
  CreateTables();
  // Another data source with the same tables, where the template is made.
  const QString otherDsn = IsPG() ? NewPgDatabaseDsn(QStringLiteral("tdother"))
                                  : NewSqliteDsn(nullptr, QStringLiteral("tdother"));
  auto other = std::make_unique<TDirectDB>(nullptr, user, password, otherDsn, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(other->IsConnected());
  // After the swap db is the other data source, so CreateTables and the first wizard work there.
  std::swap(db, other);
  CreateTables();
  // CreateTables prepended the other source's tables again; this copy is used to drop them from
  // that source at the end.
  const QStringList dropOnWindow = dropAtEnd;
  const QString name = NewTmpDir("tdt") + "/other.tdt";
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    ToFinal(w, "5");
    C<QToolButton>(w, "btnSaveOnly")->click();
    C<QLineEdit>(w, "txtSaveTemplate")->setText(name);
    C<QPushButton>(w, "btnGenerate")->click();
  });
  // Swaps back: db is again the window's data source and other is the one the template was made
  // on.
  std::swap(db, other);
  ASSERT_TRUE(QFile::exists(name));

  // Opened from the window's data source, the template's rows go into its own; only what the
  // template lacks is asked for (PostgreSQL's password: a template keeps none).
  Prompts().Clear();
  // Records the login boxes shown from here on; on PostgreSQL the test expects one for the
  // template's data source.
  TLoginBoxes boxes(true, password);
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    C<QToolButton>(w, "btnExistingTemplate")->click();
    C<QLineEdit>(w, "txtTemplateFile")->setText(name);
    // The template is for a table of the same name, so no question about the table is asked.
    Next(w);
    ASSERT_EQ(Page(w), C<QWidget>(w, "tsFormat"));
    ToFinal(w, "5");
    EXPECT_TRUE(C<QToolButton>(w, "btnRunOnly")->isChecked());
    C<QPushButton>(w, "btnGenerate")->click();
    ASSERT_TRUE(WaitForRun(w));
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  // The rows went into the template's data source: none in the window's, 5 in the other.
  EXPECT_EQ(Count(child), 0) << "nothing went into the window's data source";
  std::swap(db, other);
  EXPECT_EQ(Count(child), 5) << "the template's data source has the rows";
  std::swap(db, other);
  // PostgreSQL needs a password the template does not keep, so one login box is shown for the
  // template's DSN and user; SQLite connects without one.
  if (IsPG()) {
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].caption, "ODBC Data Source (test data target)");
    EXPECT_EQ(boxes.seen[0].dsn, otherDsn);
    EXPECT_EQ(boxes.seen[0].user, user);
  } else {
    EXPECT_EQ(boxes.captions(), QStringList()) << "values that connect ask nothing";
  }
  // The tables of the other data source go too.
  std::swap(db, other);
  for (const QString& t : dropOnWindow)
    Exec(QStringLiteral("drop table ") + t, true);
  std::swap(db, other);
}

TEST_P(TestDataWizard, KeySequenceStartsAfterTheRowsTheTableHoldsAndBooleansAreBits) {
  // A key the database does not number, with rows up to 400, and a boolean column (on the
  // PostgreSQL data source's default settings, which report it as varchar(5)).
  Exec(QStringLiteral("create table %1 (id bigint primary key, flag boolean, note varchar(10))").arg(child));
  dropAtEnd << child;
  // Ten times i gives keys 10, 20, up to 400.
  for (int i = 1; i <= 40; ++i)
    Exec(QStringLiteral("insert into %1 (id) values (%2)").arg(child).arg(i * 10));
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    const TTDFieldInfo* id = w->rules().at(Row(w, "id"));
    EXPECT_TRUE(id->isKey);
    EXPECT_FALSE(id->autoNumber);
    // The largest key is 400, so the sequence starts at 400 + 1 = 401.
    EXPECT_EQ(id->startValue, "401") << "after the largest key";
    EXPECT_EQ(w->rules().at(Row(w, "flag"))->category, CategoryBit);
    Next(w);
    EXPECT_EQ(C<QLineEdit>(w, "txtPKIntSeed")->text(), "401");
    // The bit column's formatted page is tsBit; the rule is then switched to Random before the
    // run.
    Pick(w, "flag");
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsBit"));
    C<QToolButton>(w, "btnRandom")->click();
    ToFinal(w, "30");
    C<QPushButton>(w, "btnGenerate")->click();
    ASSERT_TRUE(WaitForRun(w));
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  // 40 existing rows plus 30 new ones make 70; the new keys run from 401 to 401 + 29 = 430, and
  // each new row has a flag.
  EXPECT_EQ(Count(child), 70);
  EXPECT_EQ(Value("select max(id) from " + child), "430");
  EXPECT_EQ(Count(child, "where id > 400 and flag is not null"), 30);

  // A number typed on the rule page that the column cannot hold is refused there.
  Exec(QStringLiteral("create table %1 (n smallint)").arg(child + "_s"));
  dropAtEnd.prepend(child + "_s");
  Prompts().Clear();
  // Every box is answered OK, so the message box closes and the wizard goes on.
  Prompts().OnBox = [](const TBoxRequest&) { return mrOk; };
  Wizard(Qualified(child + "_s"), [&](TfrmTestData* w) {
    Next(w);
    C<QToolButton>(w, "btnFormatted")->click();
    ASSERT_EQ(Detail(w), C<QWidget>(w, "tsNumFormat"));
    C<QLineEdit>(w, "txtIntFrom")->setText("0");
    C<QLineEdit>(w, "txtIntTo")->setText("40000");
    // Next is refused on the rule page; the one message names the value 40000.
    Next(w);
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsFormat")) << "the rule page keeps a value that cannot fit";
  });
  ASSERT_EQ(Prompts().AskedTexts().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts()[0].contains("40000")) << Prompts().AskedTexts()[0].toStdString();
}

TEST_P(TestDataWizard, ADamagedTemplateFailsAsAWhole) {
  CreateTables();
  const QString name = NewTmpDir("tdt") + "/child.tdt";
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    Next(w);
    // Both qty and note get 42% NULLs, so the template holds a changed rule before the damaged
    // one.
    for (const char* column : {"qty", "note"}) {
      Pick(w, column);
      C<QLineEdit>(w, "txtPercentNull")->setText("42");
    }
    ToFinal(w, "7");
    C<QToolButton>(w, "btnSaveOnly")->click();
    C<QLineEdit>(w, "txtSaveTemplate")->setText(name);
    C<QPushButton>(w, "btnGenerate")->click();
  });
  // The last rule damaged: a text count past the end of the file.
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // The eight bytes end in the last column's name, "note"; lastIndexOf finds the final match, in
  // the last rule written.
  const QByteArray lastName = QByteArray("\x04\x00\x00\x00note", 8);
  const qsizetype at = bytes.lastIndexOf(lastName);
  ASSERT_GT(at, 0);
  // Only the fourth byte of the match is changed, the rest of the file is written back as it was.
  bytes[at + 3] = '\x7f';
  f.seek(0);
  f.write(bytes);
  f.close();

  Prompts().Clear();
  Prompts().OnBox = [](const TBoxRequest&) { return mrOk; };
  Wizard(Qualified(child), [&](TfrmTestData* w) {
    C<QToolButton>(w, "btnExistingTemplate")->click();
    C<QLineEdit>(w, "txtTemplateFile")->setText(name);
    // Loading the damaged file keeps the template page and takes none of its content: qty's intact
    // rule and the 7 records stay unread.
    Next(w);
    EXPECT_EQ(Page(w), C<QWidget>(w, "tsTemplate")) << "the page stays";
    EXPECT_EQ(w->rules().at(Row(w, "qty"))->nullPercent, 0) << "no rule of the damaged file is taken";
    EXPECT_EQ(w->options().records, "1000");
  });
  // One message only, containing "is damaged"; the streamed join shows all prompts on failure.
  ASSERT_EQ(Prompts().AskedTexts().size(), 1) << Prompts().AskedTexts().join('|').toStdString();
  EXPECT_TRUE(Prompts().AskedTexts()[0].contains("is damaged")) << Prompts().AskedTexts()[0].toStdString();
}

// Runs every TEST_P of the fixture once per driver, with DbName naming the instances.
INSTANTIATE_TEST_SUITE_P(Drivers, TestDataWizard, ::testing::Values(TDb::SQLite, TDb::PG), DbName);

// ---- The query window's command --------------------------------------------------------------------

// The Catalog toolbar's button opens the wizard for the table selected in the tree (its node or a
// node below it) on the window's connection; elsewhere in the tree it opens nothing.
TEST(TestDataCommand, CatalogButtonOpensTheWizardForTheSelectedTable) {
  // ResetWorkSettings and a cleared prompt list give the query window a known start.
  QApplication::setQuitOnLastWindowClosed(false);
  Prompts().Clear();
  ResetWorkSettings();
  const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("tdcmd"));
  // A table and a view, so the test can show the button acts on a table but not on a view.
  ASSERT_TRUE(ExecOn(dsn, "create table items (id integer primary key, name varchar(20), price numeric(8,2))"));
  ASSERT_TRUE(ExecOn(dsn, "create view cheap as select id from items where price < 1"));
  // A QPointer, which becomes null if the window is deleted.
  QPointer<TfrmWork> w = OpenWorkWindow(dsn);
  ASSERT_TRUE(w->connected);
  OpenCatalog(w);
  auto* button = Ctl<QToolButton>(w, "btnTestDataGen");
  ASSERT_TRUE(button->isVisibleTo(w));
  // True when no top-level widget is a TfrmTestData.
  const auto noWizard = [] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (qobject_cast<TfrmTestData*>(t))
        return false;
    return true;
  };

  // The table's node and the Fields node below it should open the same wizard.
  for (const QStringList& path : {QStringList{"Tables", "items"}, QStringList{"Tables", "items", "Fields"}}) {
    Select(w, NodeAt(w, path));
    QString heading, table;
    QStringList columns;
    // Reads heading, table and column names while the wizard is showing, then closes it so click()
    // returns.
    WhenShown<TfrmTestData>([&](TfrmTestData* wizard) {
      heading = C<QLabel>(wizard, "lblHeading")->text();
      table = wizard->table();
      for (const TTDFieldInfo* r : wizard->rules())
        columns << r->columnName;
      wizard->reject();
    });
    button->click();
    EXPECT_EQ(heading, "Test data generation for table: items") << path.join('/').toStdString();
    EXPECT_EQ(table, "items");
    EXPECT_EQ(columns, QStringList({"id", "name", "price"}));
    // Handles pending events before checking that no wizard remains among the top-level widgets.
    QCoreApplication::processEvents();
    EXPECT_TRUE(noWizard()) << "the wizard is freed when it closes";
  }
  // A view, the Tables folder and the root node open no wizard; a wizard here would block the
  // click in its modal loop.
  for (const QStringList& path : {QStringList{"Views", "cheap"}, QStringList{"Tables"}, QStringList{}}) {
    Select(w, path.isEmpty() ? RootNode(w) : NodeAt(w, path));
    button->click(); // a wizard would hold the click in its modal loop
    EXPECT_TRUE(noWizard()) << path.join('/').toStdString();
  }
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  // Closes the query window the test opened.
  CloseTestWindow(w);
}

// ---- Owners and tables that hold a "." (PostgreSQL) ------------------------------------------------

// For each dotted table of the shared fixture: the table (ids 100 i + 1 ... 100 i + 5) and, where a
// split of its shown text at the first "." names another table, that table too (ids from 9000), and
// a child whose column ref references the dotted table. The foreign key's rule reads from the
// dotted table as the catalog names it, through the rule page and a run; a name typed by hand is
// looked up, every "." tried as the border.
// The column list of the rule page: a column's row, and a click on it.
struct TColumnList {
  // The same lookup as TestDataWizard::Row, for fixtures that do not derive from it.
  static int Row(TfrmTestData* w, const QString& column) {
    for (int i = 0; i < w->rules().size(); ++i)
      if (w->rules().at(i)->columnName == column)
        return i;
    return -1;
  }
  // As in TestDataWizard, changing the row commits the previous column's edits.
  static void Pick(TfrmTestData* w, const QString& column) { C<QListWidget>(w, "lstMain")->setCurrentRow(Row(w, column)); }
};

class TestDataDottedNames : public ::testing::Test, public TTestConnection, public TColumnList {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    // Skips unless PostgreSQL is available; unlike TestDataWizard, each test gets a new database.
    KORVEL_REQUIRE_PG();
    const QString dsn = NewPgDatabaseDsn(QStringLiteral("tddots"));
    ASSERT_FALSE(dsn.isEmpty());
    db = std::make_unique<TDirectDB>(nullptr, PgInfo().User, PgInfo().Password, dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected());
    // The driver's quoting, used so dotted owners and names reach the server as single
    // identifiers.
    const TSqlText& text = db->SqlText();
    for (int i = 0; i < hostile::DottedTables().size(); ++i) {
      const hostile::TDottedTable& t = hostile::DottedTables().at(i);
      Exec("create schema if not exists " + text.Name(t.owner));
      Exec("create table " + text.Name(t.owner, t.name) + " (id integer primary key)");
      // The table of entry i holds ids from 100 (i + 1) + 1 to 100 (i + 1) + 5, so for i = 0 the
      // ids are 101 to 105.
      Exec(QStringLiteral("insert into %1 select %2 + g from generate_series(1, 5) g")
               .arg(text.Name(t.owner, t.name))
               .arg(100 * (i + 1)));
      const QString shown = t.owner + u'.' + t.name;
      // When splitting owner.name at its first "." gives another owner, that other table is made
      // too, with ids 9001 to 9005, so reading from the wrong table shows in the ids.
      if (ExtractOwnerName(shown) != t.owner) {
        Exec("create schema if not exists " + text.Name(ExtractOwnerName(shown)));
        Exec("create table " + text.Name(ExtractOwnerName(shown), ExtractObjectName(shown)) +
             " (id integer primary key)");
        Exec("insert into " + text.Name(ExtractOwnerName(shown), ExtractObjectName(shown)) +
             " select 9000 + g from generate_series(1, 5) g");
      }
      // child i's ref column references the dotted table of entry i.
      Exec(QStringLiteral("create table public.child%1 (k integer, ref integer references %2 (id))")
               .arg(i)
               .arg(text.Name(t.owner, t.name)));
    }
  }
};

TEST_F(TestDataDottedNames, ForeignKeySourcesKeepOwnerAndNameFromTheCatalogToTheRun) {
  for (int i = 0; i < hostile::DottedTables().size(); ++i) {
    const hostile::TDottedTable& t = hostile::DottedTables().at(i);
    SCOPED_TRACE(t.label);
    const QString child = QStringLiteral("child%1").arg(i);
    Prompts().Clear();
    WhenShown<TfrmTestData>([&](TfrmTestData* w) {
      C<QPushButton>(w, "btnNext")->click();
      // The rule takes owner and name from the catalog as separate parts, not by splitting the
      // shown text.
      const TTDFieldInfo* ref = w->rules().at(Row(w, "ref"));
      EXPECT_EQ(ref->method, MethodTable);
      EXPECT_EQ(ref->sourceOwner, t.owner);
      EXPECT_EQ(ref->sourceTable, t.name);
      // Shown on its page and taken back when the user moves on: still the same table.
      Pick(w, "ref");
      // The table field shows owner and name joined by a ".".
      EXPECT_EQ(C<QLineEdit>(w, "txtTableName")->text(), t.owner + u'.' + t.name);
      // Moving off the column takes the shown text back; the source is expected to stay the same
      // table rather than be split again.
      Pick(w, "k");
      EXPECT_EQ(ref->sourceOwner, t.owner);
      EXPECT_EQ(ref->sourceTable, t.name);
      C<QPushButton>(w, "btnNext")->click();
      C<QLineEdit>(w, "txtNumRecords")->setText("10");
      C<QPushButton>(w, "btnNext")->click();
      C<QPushButton>(w, "btnGenerate")->click();
      ASSERT_TRUE(WaitFor([w] { return !w->isRunning(); }, 180000));
      w->reject();
    });
    TfrmTestData wizard;
    // This overload of Execute takes owner and table separately.
    wizard.Execute(QStringLiteral("public"), child, db.get());
    EXPECT_EQ(Prompts().AskedTexts(), QStringList());
    EXPECT_EQ(Count("public." + child), 10);
    // Every ref lies in the dotted table's own id range, 100 (i + 1) + 1 to 100 (i + 1) + 5.
    EXPECT_EQ(Count("public." + child, QStringLiteral("where ref between %1 and %2").arg(100 * (i + 1) + 1).arg(100 * (i + 1) + 5)),
              10)
        << "every value read from the dotted table itself";
  }
}

TEST_F(TestDataDottedNames, ATableNameTypedByHandIsLookedUpNotSplit) {
  const hostile::TDottedTable& dottedOwner = hostile::DottedTables().at(0); // a.b / t, and a / b.t
  const hostile::TDottedTable& dottedTable = hostile::DottedTables().at(1); // public / x.y
  // Each on a child whose own foreign key names another table, so the text typed is not the one the
  // rule showed.
  struct TCase {
    const char* label;
    QString child;
    QString typed;
    QString owner, name; // the rule's source when taken
    QString said;        // else the message
  };
  // child0's own foreign key names DottedTables[0], so typing DottedTables[1]'s text is a change
  // the wizard must resolve.
  const QList<TCase> cases = {
      {"one table fits", "child0", dottedTable.owner + u'.' + dottedTable.name, dottedTable.owner, dottedTable.name,
       QString()},
      {"two tables fit", "child1", dottedOwner.owner + u'.' + dottedOwner.name, QString(), QString(),
       QStringLiteral("The name a.b.t fits more than one table (a.\"b.t\", \"a.b\".t). Choose the table with the button "
                      "beside the name.")},
      {"no table fits", "child0", QStringLiteral("no.such.table"), QString(), QString(),
       QStringLiteral("The table no.such.table was not found. Choose the table with the button beside the name.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Prompts().Clear();
    WhenShown<TfrmTestData>([&](TfrmTestData* w) {
      C<QPushButton>(w, "btnNext")->click();
      Pick(w, "ref");
      C<QLineEdit>(w, "txtTableName")->setText(c.typed);
      Pick(w, "k");
      const TTDFieldInfo* ref = w->rules().at(Row(w, "ref"));
      // An empty message means the typed name must resolve to one table; otherwise the message is
      // expected and the user stays on ref.
      if (c.said.isEmpty()) {
        EXPECT_EQ(Prompts().AskedTexts(), QStringList());
        EXPECT_EQ(ref->sourceOwner, c.owner);
        EXPECT_EQ(ref->sourceTable, c.name);
      } else {
        EXPECT_EQ(Prompts().AskedTexts(), QStringList{c.said});
        EXPECT_EQ(w->currentColumn(), Row(w, "ref")) << "the user stays on the column";
      }
      w->reject();
    });
    TfrmTestData wizard;
    wizard.Execute(QStringLiteral("public"), c.child, db.get());
  }
}

// ---- MariaDB: the type list marks every number type auto-unique and lists FLOAT under another code --

class TestDataWizardMaria : public TestDataWizard {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    // Skips unless MariaDB is available; the DSN is a fixed one, not made per test.
    KORVEL_REQUIRE_MARIA();
    const TMariaInfo maria = MariaInfo();
    dsn = maria.Dsn;
    user = maria.User;
    password = maria.Password;
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected()) << dsn.toStdString();
  }
};

TEST_F(TestDataWizardMaria, NumberColumnsAreFilledAndOnlyAnAutoIncrementKeyIsLeftOut) {
  // MariaDB Connector/ODBC marks every integer, decimal and float type auto-unique; the columns'
  // own description says which one the server numbers.
  struct TCase {
    const char* table;
    const char* columns;
    bool autoKey;
  };
  // g5 has a server-numbered key; g6 and g7 have plain keys next to numeric, double and float
  // columns.
  const TCase cases[] = {
      {"td_g5", "id INT AUTO_INCREMENT PRIMARY KEY, qty INT, price DECIMAL(10,2), name VARCHAR(20)", true},
      {"td_g6", "id INT PRIMARY KEY, qty INT NOT NULL, price DECIMAL(10,2) NOT NULL, ratio DOUBLE NOT NULL, "
                "name VARCHAR(20)",
       false},
      // The driver describes a FLOAT column as SQL_REAL and lists the type as SQL_FLOAT.
      {"td_g7", "id INT PRIMARY KEY, qty INT, price DECIMAL(10,2), f FLOAT NOT NULL, name VARCHAR(20)", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.table);
    const QString table = QString::fromLatin1(c.table);
    // The MariaDB database is not new per test, so a table left by an earlier run is dropped
    // first.
    Exec(QStringLiteral("drop table if exists ") + table, true);
    Exec(QStringLiteral("create table %1 (%2)").arg(table, QString::fromLatin1(c.columns)));
    dropAtEnd.prepend(table);
    Wizard(table, [&](TfrmTestData* w) {
      // Only the AUTO_INCREMENT key counts as auto number; the id column is a key in every case.
      EXPECT_EQ(w->rules().at(Row(w, "id"))->autoNumber, c.autoKey);
      EXPECT_TRUE(w->rules().at(Row(w, "id"))->isKey);
      // The driver's flag does not make qty or price auto number; they keep the random default.
      for (const char* column : {"qty", "price"}) {
        EXPECT_FALSE(w->rules().at(Row(w, column))->autoNumber) << column;
        EXPECT_EQ(w->rules().at(Row(w, column))->method, MethodRandom) << column;
      }
      ToFinal(w, "100");
      C<QPushButton>(w, "btnGenerate")->click();
      ASSERT_TRUE(WaitForRun(w));
      EXPECT_TRUE(C<QStatusBar>(w, "stbMain")->currentMessage().startsWith("Finished inserting 100 records"))
          << C<QStatusBar>(w, "stbMain")->currentMessage().toStdString();
    });
    EXPECT_EQ(Prompts().AskedTexts(), QStringList());
    EXPECT_EQ(Count(table), 100);
    // No NULLs in qty or price, and 100 distinct ids, so the wizard filled the plain key itself
    // where the server does not number it.
    EXPECT_EQ(Count(table, "where qty is null or price is null"), 0);
    EXPECT_EQ(Value("select count(distinct id) from " + table), "100");
  }
}

// ---- Rule pages (one driver: the checks are the wizard's own) --------------------------------------

class TestDataRulePages : public ::testing::Test, public TColumnList {
protected:
  // The rule page tests run on one SQLite driver, since the checks belong to the wizard, not the
  // database.
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    QFile::remove(UserFormatFile());
    dsn = NewSqliteDsn(nullptr, QStringLiteral("tdpages"));
    db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected());
    // k is a numbered key, kd a date key through its unique index, f a bit column and src the
    // column used to move away from others; s is the source for the table pickers.
    ASSERT_TRUE(db->ExecSQL("create table v (k integer primary key, kd date unique, c varchar(12), d date, n integer, "
                            "f bit, src varchar(20))"));
    ASSERT_TRUE(db->ExecSQL("create table s (sid integer, label varchar(20))"));
  }
  void Wizard(const std::function<void(TfrmTestData*)>& steps) {
    WhenShown<TfrmTestData>([&](TfrmTestData* w) {
      // Next is clicked first, so steps start on the format page with k, the first column,
      // current.
      C<QPushButton>(w, "btnNext")->click();
      steps(w);
      if (w->isVisible())
        w->reject();
    });
    TfrmTestData wizard;
    wizard.Execute("v", db.get());
  }
  static QWidget* Detail(TfrmTestData* w) { return C<QStackedWidget>(w, "pgDetail")->currentWidget(); }
  QString dsn;
  // This fixture owns its connection; it does not derive from TTestConnection.
  std::unique_ptr<TDirectDB> db;
};

TEST_F(TestDataRulePages, EachPageRefusesWhatItCannotUse) {
  const QString sample = NewTmpDir("sdf") + "/names.sdf";
  {
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A one-line file with two comma-separated tokens, "a" and "b".
    f.write("a,b\n");
  }
  struct Case {
    const char* name;
    const char* column;
    std::function<void(TfrmTestData*)> enter;
    QString message;
  };
  const QList<Case> cases = {
      {"text file without a name", "c",
       [](TfrmTestData* w) {
         C<QToolButton>(w, "btnReadFile")->click();
         // A single space counts as no name.
         C<QLineEdit>(w, "txtFileName")->setText(" ");
       },
       "Please specify the name of the input file"},
      {"text file that does not exist", "c",
       [](TfrmTestData* w) {
         C<QToolButton>(w, "btnReadFile")->click();
         C<QLineEdit>(w, "txtFileName")->setText("/nowhere/none.sdf");
       },
       "File /nowhere/none.sdf does not exist"},
      {"text file without a token", "c",
       [&sample](TfrmTestData* w) {
         C<QToolButton>(w, "btnReadFile")->click();
         C<QLineEdit>(w, "txtFileName")->setText(sample);
         C<QLineEdit>(w, "txtFileTokenNum")->clear();
       },
       "Please specify the token number"},
      {"date range that is no date", "d",
       [](TfrmTestData* w) {
         C<QToolButton>(w, "btnFormatted")->click();
         // Month 13 and day 45 make the text no date, as the message quoted later shows.
         C<QLineEdit>(w, "txtDateFrom")->setText("13/45/2020");
         C<QLineEdit>(w, "txtDateTo")->setText("01/01/2021");
       },
       "'13/45/2020' is not a valid date and time"},
      {"unique start shorter than the format", "c",
       [](TfrmTestData* w) {
         C<QToolButton>(w, "btnFormatted")->click();
         C<QLineEdit>(w, "txtCharFormat")->setText("$$-####");
         C<QCheckBox>(w, "chkStringMustBeUnique")->click();
         // "AB-1" is shorter than the seven-character format "$$-####", so it cannot match.
         C<QLineEdit>(w, "txtUniqueStart")->setText("AB-1");
       },
       "Starting value does not match the format string"},
      {"date key seed that is no date", "kd",
       [](TfrmTestData* w) { C<QLineEdit>(w, "txtPKDateSeed")->setText("yesterday"); }, "'yesterday' is not a valid date"},
      {"NULL percentage that is no number", "n",
       [](TfrmTestData* w) { C<QLineEdit>(w, "txtPercentNull")->clear(); },
       "'' is not a valid integer value; You entered an invalid value for Percentage of NULL Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prompts().Clear();
    Wizard([&](TfrmTestData* w) {
      Pick(w, c.column);
      ASSERT_EQ(w->currentColumn(), Row(w, c.column));
      c.enter(w);
      // Moving to src triggers the check of the column just edited.
      Pick(w, "src");
      EXPECT_EQ(Prompts().AskedTexts(), QStringList{c.message});
      // The check keeps both the wizard's current column and the list's selected row on the column
      // with the bad value.
      EXPECT_EQ(w->currentColumn(), Row(w, c.column)) << "the user stays on the column";
      EXPECT_EQ(C<QListWidget>(w, "lstMain")->currentRow(), Row(w, c.column));
      Prompts().Clear();
      // Next runs the same check after the prompts were cleared, so the message must appear again
      // and the page must stay.
      C<QPushButton>(w, "btnNext")->click();
      EXPECT_EQ(Prompts().AskedTexts(), QStringList{c.message});
      EXPECT_EQ(C<QStackedWidget>(w, "pgMain")->currentWidget(), C<QWidget>(w, "tsFormat")) << "Next stays too";
    });
  }
}

TEST_F(TestDataRulePages, RangesThatEndBeforeTheyStartAreTakenAsTyped) {
  // The generator takes such a range the right way round: the page takes it without a word.
  Wizard([&](TfrmTestData* w) {
    Pick(w, "n");
    C<QToolButton>(w, "btnFormatted")->click();
    C<QRadioButton>(w, "rdbIntFormatRange")->click();
    C<QLineEdit>(w, "txtIntFrom")->setText("10");
    C<QLineEdit>(w, "txtIntTo")->setText("5");
    Pick(w, "d");
    C<QToolButton>(w, "btnFormatted")->click();
    C<QLineEdit>(w, "txtDateFrom")->setText("01/01/2020");
    C<QLineEdit>(w, "txtDateTo")->setText("01/01/2010");
    Pick(w, "src");
    EXPECT_EQ(Prompts().AskedTexts(), QStringList());
    EXPECT_EQ(w->currentColumn(), Row(w, "src"));
    const TTDFieldInfo* n = w->rules().at(Row(w, "n"));
    EXPECT_EQ(n->from, "10");
    EXPECT_EQ(n->to, "5");
    const TTDFieldInfo* d = w->rules().at(Row(w, "d"));
    // Dates are stored as comma-separated parts starting with year, month and day; 01/01/2020
    // gives text starting "2020,1,1".
    EXPECT_TRUE(d->from.startsWith("2020,1,1")) << d->from.toStdString();
    EXPECT_TRUE(d->to.startsWith("2010,1,1")) << d->to.toStdString();
  });
}

TEST_F(TestDataRulePages, EachPageKeepsWhatItShows) {
  const QString sample = NewTmpDir("sdf") + "/names.sdf";
  {
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a,b\n");
  }
  Wizard([&](TfrmTestData* w) {
    // Key filters: digits only; the percentages take at most three.
    auto* percent = C<QLineEdit>(w, "txtPercentNull");
    percent->clear();
    // Three key presses; the letter is filtered, leaving "15".
    QTest::keyClicks(percent, "1x5");
    EXPECT_EQ(percent->text(), "15");

    // A numeric key sequence, with empty seed and step given "1".
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsNumKey"));
    // setChecked does not emit clicked, so the test calls the click handler itself.
    C<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    w->chkAutoNumberClick();
    EXPECT_TRUE(C<QLineEdit>(w, "txtPKIntSeed")->isEnabled());
    C<QLineEdit>(w, "txtPKIntSeed")->setText("100");
    // An increment left blank is stored as "1".
    C<QLineEdit>(w, "txtPKIntIncrement")->setText(" ");
    // Moving to kd commits k: from and startValue both hold the seed, and the 15% typed earlier
    // belongs to k.
    Pick(w, "kd");
    const TTDFieldInfo* k = w->rules().at(Row(w, "k"));
    EXPECT_FALSE(k->autoNumber);
    EXPECT_EQ(k->from, "100");
    EXPECT_EQ(k->startValue, "100");
    EXPECT_EQ(k->increment, "1");
    EXPECT_EQ(k->nullPercent, 15);

    // A date key: today by default, a seed kept as typed and as date text.
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsDateKey"));
    // The date key seed defaults to today's date in the display form.
    EXPECT_EQ(C<QLineEdit>(w, "txtPKDateSeed")->text(), DateDisplayText(QDate::currentDate()));
    C<QCheckBox>(w, "chkPKDateIncTime")->setChecked(false);
    // With time left out, the per-day field is disabled.
    w->chkPKDateIncTimeClick();
    EXPECT_FALSE(C<QLineEdit>(w, "txtPKDatePerDay")->isEnabled());
    // A leap day; from keeps the typed text and startValue holds 2024, 2, 29 with hour, minute,
    // second and a trailing 0 all zero.
    C<QLineEdit>(w, "txtPKDateSeed")->setText("02/29/2024");
    Pick(w, "c");
    const TTDFieldInfo* kd = w->rules().at(Row(w, "kd"));
    EXPECT_EQ(kd->from, "02/29/2024");
    EXPECT_EQ(kd->startValue, "2024,2,29,0,0,0,0");
    EXPECT_FALSE(kd->includeTime);

    // Predefined formats: built-in ones first, then the shipped file's.
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsCharFormat"));
    auto* formats = C<QComboBox>(w, "cmbPredefined");
    // At least five items: <<Custom>> at 0, then built-in formats before any from the user file,
    // which SetUp removed.
    ASSERT_GT(formats->count(), 4);
    EXPECT_EQ(formats->itemText(0), "<<Custom>>");
    EXPECT_EQ(formats->itemText(2), "US Telephone Number");
    EXPECT_EQ(formats->itemText(4), "Canadian Postal Code");
    formats->setCurrentIndex(2);
    // The index is set in code, so the handler is called directly.
    w->cmbPredefinedClick();
    EXPECT_EQ(C<QLineEdit>(w, "txtCharFormat")->text(), "(###) ###-####");
    // A predefined format fills the field and locks it; <<Custom>> clears and unlocks it.
    EXPECT_FALSE(C<QLineEdit>(w, "txtCharFormat")->isEnabled());
    formats->setCurrentIndex(0);
    w->cmbPredefinedClick();
    EXPECT_EQ(C<QLineEdit>(w, "txtCharFormat")->text(), "");
    EXPECT_TRUE(C<QLineEdit>(w, "txtCharFormat")->isEnabled());
    C<QLineEdit>(w, "txtCharFormat")->setText("$$-####");
    // The unique start field shows only while values must be unique.
    EXPECT_FALSE(C<QLineEdit>(w, "txtUniqueStart")->isVisible());
    C<QCheckBox>(w, "chkStringMustBeUnique")->click();
    EXPECT_TRUE(C<QLineEdit>(w, "txtUniqueStart")->isVisible());
    C<QLineEdit>(w, "txtUniqueStart")->setText("AB-0001");
    Pick(w, "d");
    const TTDFieldInfo* c = w->rules().at(Row(w, "c"));
    EXPECT_EQ(c->format, "$$-####");
    // Leaving c stores the format and the unique start value.
    EXPECT_EQ(c->startValue, "AB-0001");
    // Unchecked, the start value no longer makes the values unique.
    Pick(w, "c");
    EXPECT_TRUE(C<QCheckBox>(w, "chkStringMustBeUnique")->isChecked());
    // Unchecking uniqueness clears the start value when the column is left.
    C<QCheckBox>(w, "chkStringMustBeUnique")->click();
    Pick(w, "d");
    EXPECT_EQ(w->rules().at(Row(w, "c"))->startValue, "");
    // A rule's format selects its predefined item.
    Pick(w, "c");
    // Item 1's format is stored, and coming back to c selects item 1 again from that format.
    formats->setCurrentIndex(1);
    w->cmbPredefinedClick();
    Pick(w, "d");
    Pick(w, "c");
    EXPECT_EQ(formats->currentIndex(), 1);
    EXPECT_EQ(C<QLineEdit>(w, "txtCharFormat")->text(), "###-##-####");

    // A date range shown and kept as date text.
    Pick(w, "d");
    C<QToolButton>(w, "btnFormatted")->click();
    // A 12-hour time with "pm": 04 pm becomes hour 16 in the stored text "2003,1,2,16,5,6,0".
    C<QLineEdit>(w, "txtDateFrom")->setText("01/02/2003 04:05:06 pm");
    C<QLineEdit>(w, "txtDateTo")->setText("12/31/2010");
    C<QCheckBox>(w, "chkIncludeTime")->setChecked(false);
    Pick(w, "n");
    const TTDFieldInfo* d = w->rules().at(Row(w, "d"));
    EXPECT_EQ(d->from, "2003,1,2,16,5,6,0");
    EXPECT_EQ(d->to, "2010,12,31,0,0,0,0");
    EXPECT_FALSE(d->includeTime);
    Pick(w, "d");
    // Coming back shows the stored date in display form again.
    EXPECT_EQ(C<QLineEdit>(w, "txtDateFrom")->text(), "01/02/2003 04:05:06 pm");

    // A numeric sequence, then the range is offered again for the next column.
    Pick(w, "n");
    C<QToolButton>(w, "btnFormatted")->click();
    // A sequence disables the range fields; leaving the column stores the start 500 and clears
    // from.
    C<QRadioButton>(w, "rdbIntFormatSeq")->click();
    EXPECT_FALSE(C<QLineEdit>(w, "txtIntFrom")->isEnabled());
    C<QLineEdit>(w, "txtIntStart")->setText("500");
    Pick(w, "f");
    EXPECT_EQ(w->rules().at(Row(w, "n"))->startValue, "500");
    EXPECT_EQ(w->rules().at(Row(w, "n"))->from, "");
    // The bit page; a bit column cannot read a text file.
    C<QToolButton>(w, "btnFormatted")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsBit"));
    // The bit column cannot read a text file but can read a table.
    EXPECT_FALSE(C<QToolButton>(w, "btnReadFile")->isEnabled());
    EXPECT_TRUE(C<QToolButton>(w, "btnReadTable")->isEnabled());
    C<QRadioButton>(w, "rdbBitOn")->click();
    Pick(w, "src");
    EXPECT_TRUE(w->rules().at(Row(w, "f"))->bitOn);

    // A text file, read in order: the cache edits wait for a random read.
    C<QToolButton>(w, "btnReadFile")->click();
    C<QLineEdit>(w, "txtFileName")->setText(sample);
    C<QLineEdit>(w, "txtFileTokenNum")->setText("2");
    auto* filePercent = C<QLineEdit>(w, "txtFilePercentCache");
    filePercent->clear();
    // Four key presses; the field takes at most three digits, so "100" remains.
    QTest::keyClicks(filePercent, "1005");
    EXPECT_EQ(filePercent->text(), "100");
    // Sequential reading disables the cache count field.
    C<QRadioButton>(w, "rdbSequencialRead")->click();
    EXPECT_FALSE(C<QLineEdit>(w, "txtFileNumCache")->isEnabled());
    Pick(w, "n");
    // Moving to n commits src's text-file rule: file, token 2 and sequential read.
    const TTDFieldInfo* src = w->rules().at(Row(w, "src"));
    EXPECT_EQ(src->method, MethodTextFile);
    EXPECT_EQ(src->inputFile, sample);
    EXPECT_EQ(src->tokenNumber, "2");
    EXPECT_TRUE(src->sequentialRead);

    // Another table, picked with the pickers.
    Pick(w, "src");
    C<QToolButton>(w, "btnReadTable")->click();
    EXPECT_EQ(Detail(w), C<QWidget>(w, "tsTable"));
    C<QLineEdit>(w, "txtTableName")->clear();
    Prompts().Clear();
    // Asking for a field with no table named stops at a prompt.
    C<QToolButton>(w, "btnBrowseFields")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Please select a table before selecting a field"});
    // Registered before the click that shows the picker; with no target table the add buttons are
    // hidden, and the current item is the choice.
    WhenShown<TfrmPickTables>([](TfrmPickTables* p) {
      auto* list = C<QListWidget>(p, "lstMain");
      EXPECT_FALSE(C<QPushButton>(p, "btnAdd")->isVisible()) << "no target: a choice";
      EXPECT_FALSE(C<QPushButton>(p, "btnAddAll")->isVisible());
      list->setCurrentItem(list->findItems("s", Qt::MatchExactly).value(0));
      C<QPushButton>(p, "btnClose")->click();
    });
    C<QToolButton>(w, "btnBrowseTables")->click();
    EXPECT_EQ(C<QLineEdit>(w, "txtTableName")->text(), "s");
    // The field picker shows the chosen table; row 1 is label, the row after sid.
    WhenShown<TfrmPickFields>([](TfrmPickFields* p) {
      auto* list = C<QListWidget>(p, "lstFields");
      EXPECT_EQ(C<QLabel>(p, "lblTableName")->text(), "s");
      list->setCurrentRow(1);
      C<QPushButton>(p, "btnClose")->click();
    });
    C<QToolButton>(w, "btnBrowseFields")->click();
    EXPECT_EQ(C<QLineEdit>(w, "txtFieldName")->text(), "label");
    EXPECT_EQ(C<QLabel>(w, "lblTableField")->text(), "s(label)");
    // A picker closed without a choice keeps the field.
    WhenShown<TfrmPickFields>([](TfrmPickFields* p) { C<QPushButton>(p, "btnClose")->click(); });
    C<QToolButton>(w, "btnBrowseFields")->click();
    EXPECT_EQ(C<QLineEdit>(w, "txtFieldName")->text(), "label");
    // Moving to n commits src's table source as table s and column label.
    Pick(w, "n");
    EXPECT_EQ(w->rules().at(Row(w, "src"))->sourceTable, "s");
    EXPECT_EQ(w->rules().at(Row(w, "src"))->sourceColumn, "label");
  });
}

TEST_F(TestDataRulePages, OptionsPageAndNavigation) {
  Wizard([&](TfrmTestData* w) {
    auto* pages = C<QStackedWidget>(w, "pgMain");
    C<QPushButton>(w, "btnNext")->click();
    ASSERT_EQ(pages->currentWidget(), C<QWidget>(w, "tsOptions"));
    EXPECT_TRUE(C<QLabel>(w, "imgPicture")->isVisible()) << "the picture off the rule page";
    // Auto commit and auto rollback depend on the transaction box; the interim SQL editor depends
    // on its own box.
    EXPECT_FALSE(C<QCheckBox>(w, "chkAutoCommit")->isEnabled());
    C<QCheckBox>(w, "chkTransaction")->click();
    EXPECT_TRUE(C<QCheckBox>(w, "chkAutoCommit")->isEnabled());
    EXPECT_TRUE(C<QCheckBox>(w, "chkAutoRollback")->isEnabled());
    EXPECT_FALSE(C<QsciScintilla>(w, "txtInterimSQL")->isEnabled());
    C<QCheckBox>(w, "chkRunIntermQuery")->click();
    EXPECT_TRUE(C<QsciScintilla>(w, "txtInterimSQL")->isEnabled());
    C<QLineEdit>(w, "txtInterval")->setText("25");
    C<QsciScintilla>(w, "txtInterimSQL")->setText("update s set label = 'x'");
    C<QPushButton>(w, "btnNext")->click();
    // On the final page Next is disabled and Generate enabled; the options read back hold what was
    // typed and the wizard's own table.
    ASSERT_EQ(pages->currentWidget(), C<QWidget>(w, "tsFinal"));
    EXPECT_FALSE(C<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_TRUE(C<QPushButton>(w, "btnGenerate")->isEnabled());
    EXPECT_TRUE(w->options().useTransaction);
    EXPECT_TRUE(w->options().runInterimQuery);
    EXPECT_EQ(w->options().interval, "25");
    EXPECT_EQ(w->options().interimSQL, "update s set label = 'x'");
    EXPECT_EQ(w->options().table, "v");
    // Back steps through options, format and template; Generate is enabled only on the final page,
    // and Back is disabled on the first.
    C<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(pages->currentWidget(), C<QWidget>(w, "tsOptions"));
    EXPECT_FALSE(C<QPushButton>(w, "btnGenerate")->isEnabled());
    C<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(pages->currentWidget(), C<QWidget>(w, "tsFormat"));
    EXPECT_TRUE(C<QListWidget>(w, "lstMain")->isVisible());
    C<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(pages->currentWidget(), C<QWidget>(w, "tsTemplate"));
    EXPECT_FALSE(C<QPushButton>(w, "btnBack")->isEnabled());
  });
}

TEST(TestDataFormats, AFormatEndingInCarriageReturnKeepsIt) {
  QFile::remove(UserFormatFile());
  // A carriage return at the end, one inside, and a plain format, to show a CR in a format
  // survives writing and reading.
  const QList<TCharFormat> formats = {{"ends in CR", "AB#\r"}, {"CR inside", "A\rB"}, {"plain", "X-##"}};
  QString error;
  ASSERT_TRUE(WriteFormatFile(formats, error)) << error.toStdString();
  QStringList lines;
  ASSERT_TRUE(ReadFormatLines(lines, error));
  ASSERT_EQ(lines.size(), formats.size());
  for (int i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(SplitFormatLine(lines[i]).description, formats[i].description) << i;
    EXPECT_EQ(SplitFormatLine(lines[i]).format, formats[i].format) << i;
  }
  // The written line is offered among the predefined items unchanged.
  EXPECT_TRUE(PredefinedFormatItems().contains(JoinFormatLine("ends in CR", "AB#\r")));

  // A file whose lines end in CR LF or LF alone, and a last line without an end.
  QFile f(UserFormatFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // CR LF and LF both end a line and a last line without an end is still read, so the formats come
  // back as C#, L# and Z# with no CR.
  f.write(JoinFormatLine("crlf", "C#").toUtf8() + "\r\n" + JoinFormatLine("lf", "L#").toUtf8() + "\n" +
          JoinFormatLine("last", "Z#").toUtf8());
  f.close();
  ASSERT_TRUE(ReadFormatLines(lines, error));
  QStringList read;
  for (const QString& l : lines)
    read << SplitFormatLine(l).format;
  EXPECT_EQ(read, (QStringList{"C#", "L#", "Z#"}));
  // Removed so later tests see the built-in list only.
  QFile::remove(UserFormatFile());
}

TEST(TestDataDefaults, DecimalsAndDateTexts) {
  struct TypeCase {
    qint32 sqlType;
    bool decimals;
  };
  // Whole-number types take no decimals; NUMERIC, DECIMAL, DOUBLE and REAL do.
  for (const TypeCase& c : QList<TypeCase>{{SQL_TINYINT, false}, {SQL_BIGINT, false}, {SQL_INTEGER, false},
                                           {SQL_SMALLINT, false}, {SQL_NUMERIC, true}, {SQL_DECIMAL, true},
                                           {SQL_DOUBLE, true}, {SQL_REAL, true}})
    EXPECT_EQ(DecimalsAllowed(c.sqlType), c.decimals) << c.sqlType;

  QDateTime v;
  QString error;
  // 23:01:02 on 4 July 2020 is shown as "07/04/2020 11:01:02 pm", zero-padded in 12-hour form, and
  // parses back to the same value.
  ASSERT_TRUE(ParseDisplayDateTime(DateTimeDisplayText(QDateTime(QDate(2020, 7, 4), QTime(23, 1, 2))), v, error));
  EXPECT_EQ(v, QDateTime(QDate(2020, 7, 4), QTime(23, 1, 2)));
  EXPECT_EQ(DateTimeDisplayText(v), "07/04/2020 11:01:02 pm");
  // Unpadded month and day with a 24-hour time are also accepted.
  ASSERT_TRUE(ParseDisplayDateTime("7/4/2020 13:30", v, error));
  EXPECT_EQ(v, QDateTime(QDate(2020, 7, 4), QTime(13, 30)));
  // An empty text fails with the quoted message.
  EXPECT_FALSE(ParseDisplayDateTime("", v, error));
  EXPECT_EQ(error, "'' is not a valid date and time");
  // ParseDisplayDate refuses a text that carries a time.
  EXPECT_FALSE(ParseDisplayDate("7/4/2020 13:30", v, error)) << "a date alone";
}

} // namespace
