// The data comparison wizard offscreen: its seven pages with their checks and boxes, the common
// tables of two sources, the key and column toggles, a run with the report and the browser
// question, Stop and closing during a run, templates saved and read from the template page (also
// through "-l" at start-up), the main window's command, and on PostgreSQL tables whose owner or
// name holds a "." listed, compared and saved each as itself.
#include "app/Main.h"
#include "compare/DataDiff.h"
#include "compare/DataDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "support/FormSupport.h"
#include "support/LoginBoxes.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// What the login dialog answers.
QString g_loginDsn;
// The defaults are the user and password that SetUp's own connections use; TearDown puts all three
// back after a test changes them.
QString g_loginUser = QStringLiteral("u"), g_loginPassword = QStringLiteral("p"), g_loginAlias = QStringLiteral("SQLite");
// Installed as TDirectDB's login handler in SetUp. An empty g_loginDsn makes it return false with
// the outputs untouched. Otherwise it fills them from the globals and ignores its first argument,
// so a test chooses which database a Connect button reaches by setting g_loginDsn just before the
// click.
bool Login(const QStringList&, QString& dsn, QString& user, QString& password, TConnOptions& options) {
  if (g_loginDsn.isEmpty())
    return false;
  dsn = g_loginDsn;
  user = g_loginUser;
  password = g_loginPassword;
  options.pluginAlias = g_loginAlias;
  return true;
}

// Catches what the wizard opens with the desktop.
class TUrlCatcher : public QObject {
  Q_OBJECT
public slots:
  // Registered in SetUp as the handler for "file" URLs and called by name, so an attempt by the
  // wizard to open a report reaches this slot instead of the desktop; URLs are kept in the order
  // they came.
  void open(const QUrl& url) { opened << url; }

public:
  QList<QUrl> opened;
};

// Tests compare the result with the page they expect, to learn where a Next or Back landed.
QWidget* Page(QWidget* w) { return C<QStackedWidget>(w, "pgMain")->currentWidget(); }
// Tests check the page and the prompts right after each Click, so they rely on the wizard reacting
// within the click.
void Click(QWidget* w, const char* name) { C<QAbstractButton>(w, name)->click(); }

// Each test gets two SQLite databases that differ in one row of items and in one column of shape,
// plus a table that only A has, and a temporary folder for reports and templates.
class DataDiffWizard : public ::testing::Test {
protected:
  void SetUp() override {
    // Tests close wizards and main windows and then keep using the application, so closing the
    // last window must not quit it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Drops texts and queued answers left over from an earlier test.
    Prompts().Clear();
    // Every login the wizard needs now goes through Login above, so no dialog waits for a user.
    TDirectDB::LoginHandler = &Login;
    dsnA = NewSqliteDsn(nullptr, "dwA");
    dsnB = NewSqliteDsn(nullptr, "dwB");
    // a tells which side is being filled: A gets "three" in row 3 and column x in shape, and B
    // gets "THREE" and column y. Row 3 is therefore the only row of items that partially matches,
    // and shape is left out of the common tables.
    for (const QString& dsn : {dsnA, dsnB}) {
      const bool a = dsn == dsnA;
      TDirectDB db(nullptr, "u", "p", dsn, true);
      ASSERT_TRUE(db.IsConnected());
      QStringList sql = {"CREATE TABLE items (id integer PRIMARY KEY, name varchar(20), price numeric(8,2))",
                         "INSERT INTO items VALUES (1, 'one', 1.5)", "INSERT INTO items VALUES (2, 'two', 2)",
                         QString("INSERT INTO items VALUES (3, '%1', 3)").arg(a ? "three" : "THREE"),
                         "CREATE VIEW v_items AS SELECT id, name FROM items",
                         // The same name with other columns: not common.
                         QString("CREATE TABLE shape (id integer, %1 varchar(5))").arg(a ? "x" : "y")};
      // only_a exists on A alone, so the common-table list must leave it out.
      if (a)
        sql << "CREATE TABLE only_a (id integer)";
      for (const QString& s : sql)
        ASSERT_TRUE(db.ExecSQL(s)) << s.toStdString();
    }
    dir = NewTmpDir("dwiz");
    // From here until TearDown, every file URL the wizard opens lands in catcher.opened.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
  }
  void TearDown() override {
    // Unregisters the handler so that file opens in later tests do not reach this fixture's
    // catcher.
    QDesktopServices::unsetUrlHandler("file");
    TDirectDB::LoginHandler = nullptr;
    // Resets what the PostgreSQL test and the empty-login test change, so later tests start from
    // the defaults.
    g_loginDsn.clear();
    g_loginUser = QStringLiteral("u");
    g_loginPassword = QStringLiteral("p");
    g_loginAlias = QStringLiteral("SQLite");
  }
  // Connects both sides with the login dialog and fetches the common tables.
  void toTables(TfrmDataDiff& w) {
    // From the template page with New chosen, Next leads to the connection page.
    Click(&w, "btnNext");
    ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbConnectParam"));
    // Each DSN is set right before its button, so A connects to dsnA and B to dsnB.
    g_loginDsn = dsnA;
    Click(&w, "btnConnA");
    g_loginDsn = dsnB;
    Click(&w, "btnConnB");
    // The first Next goes to the filter page; the second fetches the common tables and shows them
    // on the options page.
    Click(&w, "btnNext");
    ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbObjectFilter"));
    Click(&w, "btnNext");
    ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbSelectOptions"));
  }
  // Checks "items" and goes on to the run page, with the report in this test's folder.
  void toRun(TfrmDataDiff& w) {
    QListWidget* tables = C<QListWidget>(&w, "lstTables");
    ASSERT_GE(tables->count(), 1);
    // Item 0 is items, because the list shows the table before the view, as the first test checks.
    tables->item(0)->setCheckState(Qt::Checked);
    Click(&w, "btnNext");
    ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbHTMLOptions"));
    // The report goes to the test's folder so it can be read back; the pages for each direction
    // appear beside it as Ar.htm and Br.htm.
    C<QLineEdit>(&w, "txtOutputFileName")->setText(dir + "/r.htm");
    // Two Nexts: HTML options to summary, then summary to the run page.
    Click(&w, "btnNext");
    Click(&w, "btnNext");
    ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbRunSave"));
  }
  // SetUp fills dsnA and dsnB; the PostgreSQL test replaces them with its own databases.
  QString dsnA, dsnB, dir;
  TUrlCatcher catcher;
};

TEST_F(DataDiffWizard, PagesInOrderWithTheirChecks) {
  TfrmDataDiff w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Data Diff Wizard");
  EXPECT_TRUE(C<QToolButton>(&w, "btnNewTemplate")->isChecked());
  EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
  EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  // The template name box stays hidden until Existing is chosen.
  EXPECT_FALSE(C<QLineEdit>(&w, "txtTemplateFileName")->isVisible());
  Click(&w, "btnExistingTemplate");
  EXPECT_TRUE(C<QLineEdit>(&w, "txtTemplateFileName")->isVisible());
  EXPECT_TRUE(C<QPushButton>(&w, "btnBrowseTemplate")->isVisible());
  // With Existing chosen, Next checks the name first (empty) and then the file (missing), raising
  // one prompt each and staying on the template page.
  Click(&w, "btnNext");
  C<QLineEdit>(&w, "txtTemplateFileName")->setText(dir + "/none.ddt");
  Click(&w, "btnNext");
  EXPECT_EQ(Prompts().AskedTexts(), (QStringList{"No template file specified.",
                                                 "Template file does not exist. Make sure the name and path is correct"}));
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbTemplate"));
  // Switching back to New lets Next go to the connection page without a file.
  Click(&w, "btnNewTemplate");

  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbConnectParam"));
  EXPECT_EQ(C<QLineEdit>(&w, "txtNickNameB")->text(), "Database B");
  Prompts().Clear();
  Click(&w, "btnNext");
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"You must establish database connection to both databases before proceeding"});
  // Back from the connection page returns to the first page, where Back is disabled.
  Click(&w, "btnBack");
  EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
  toTables(w);
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  // The default report path is under WritableDir, which is why toRun replaces it.
  EXPECT_EQ(C<QLineEdit>(&w, "txtOutputFileName")->text(), WritableDir() + "Reports/DataDiffReport.htm");
  EXPECT_EQ(C<QLineEdit>(&w, "txtOutputTableName")->text(), "DDResult");
  EXPECT_FALSE(w.isFetching());
  EXPECT_FALSE(C<QWidget>(&w, "pnlFetchTableStatus")->isVisible());

  // The common tables: the table, then the view; not the one of A alone, nor the one whose columns
  // differ.
  QListWidget* tables = C<QListWidget>(&w, "lstTables");
  // Only items and v_items are common: only_a exists in A alone, and shape has different columns
  // on each side.
  ASSERT_EQ(tables->count(), 2);
  EXPECT_EQ(tables->item(0)->text(), "items");
  EXPECT_EQ(tables->item(1)->text(), "v_items");
  EXPECT_EQ(tables->item(0)->checkState(), Qt::Unchecked);
  Prompts().Clear();
  Click(&w, "btnNext");
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"No tables are selected for data comparison. You must select at least one table"});

  // A table's columns with their keys; the toggles and the status line.
  tables->setCurrentRow(0);
  QListWidget* fields = C<QListWidget>(&w, "lstFields");
  ASSERT_EQ(fields->count(), 3);
  fields->setCurrentRow(0);
  EXPECT_EQ(C<QLabel>(&w, "lblFieldStatus")->text(), "Field: id - Primary Key");
  // Key columns are underlined and ignored columns are struck out; the status line adds the same
  // marks as text.
  EXPECT_TRUE(fields->item(0)->font().underline());
  fields->setCurrentRow(2);
  Click(&w, "btnToggleField");
  EXPECT_EQ(C<QLabel>(&w, "lblFieldStatus")->text(), "Field: price (Ignored)");
  EXPECT_TRUE(fields->item(2)->font().strikeOut());
  // The toggle changes the holder's field as well as the list item, and that field is what the run
  // and the summary read.
  EXPECT_FALSE(w.currentHolder()->fields.at(2)->selected);
  fields->setCurrentRow(0);
  // Removing the key from id leaves items without a key, which the check on Next below relies on.
  Click(&w, "btnTogglePk");
  EXPECT_EQ(C<QLabel>(&w, "lblFieldStatus")->text(), "Field: id");
  // With no field selected, either toggle only prompts.
  fields->setCurrentRow(-1);
  Prompts().Clear();
  Click(&w, "btnTogglePk");
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Select a field for which you wish to change this option"});

  // A chosen table without a key is questioned; Yes stays to add one.
  tables->item(0)->setCheckState(Qt::Checked);
  Prompts().Clear();
  // Answering Yes keeps the wizard on the options page so a key can be added; the text is matched
  // by its start only.
  Prompts().AnswerBox(mrYes);
  Click(&w, "btnNext");
  ASSERT_EQ(Prompts().AskedTexts().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts().first().startsWith("No primary key is defined on table [items]. Although not required"));
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbSelectOptions"));
  // Making id the key again lets the next Next pass without the question.
  fields->setCurrentRow(0);
  Click(&w, "btnTogglePk");
  // Unchecking chkBothDb sets the engine to compare in one direction only, which is checked once
  // the page is left.
  C<QCheckBox>(&w, "chkBothDb")->setChecked(false);
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbHTMLOptions"));
  EXPECT_FALSE(w.engine()->getBothDirections());
  EXPECT_EQ(C<QLineEdit>(&w, "txtCSSFileName")->text(), "DBDiff.css");
  EXPECT_TRUE(C<QRadioButton>(&w, "rdbCustomCSS")->isChecked());

  // A name of only spaces counts as no name.
  C<QLineEdit>(&w, "txtOutputFileName")->setText("  ");
  Prompts().Clear();
  Click(&w, "btnNext");
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"You must provide a file name for HTML output"});
  C<QLineEdit>(&w, "txtOutputFileName")->setText(dir + "/r.htm");
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbSummary"));
  const QStringList summary = C<QPlainTextEdit>(&w, "txtSummary")->toPlainText().split('\n');
  EXPECT_EQ(summary.mid(2, 5), (QStringList{"First database: (" + dsnA + ") - Database A",
                                            "Second database: (" + dsnB + ") - Database B", "",
                                            "First database user: All Users", "Second database user: All Users"}));
  // Each chosen table is listed with its columns, indented by a tab and marked as key or ignored,
  // followed by a dash rule.
  EXPECT_EQ(summary.mid(9), (QStringList{"Items to compare:", "", "items", "\tid - Primary Key", "\tname",
                                         "\tprice (Ingored)", "----------------------------------"}));
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbRunSave"));
  // On the last page Next is off and Finish is on; Back swaps them again.
  EXPECT_FALSE(C<QPushButton>(&w, "btnNext")->isEnabled());
  EXPECT_TRUE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  EXPECT_FALSE(C<QLineEdit>(&w, "txtSaveTemplate")->isVisible());
  Click(&w, "btnBack");
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbSummary"));
  EXPECT_TRUE(C<QPushButton>(&w, "btnNext")->isEnabled());
  EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  Click(&w, "btnBack");
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbHTMLOptions"));
}

TEST_F(DataDiffWizard, RunAndSaveThenTheTemplateOnStartUp) {
  const QString ddt = dir + "/saved";
  {
    TfrmDataDiff w;
    w.show();
    toTables(w);
    toRun(w);
    // Run and Save shows the box for the template name, which Run only leaves hidden.
    Click(&w, "btnRunAndSave");
    EXPECT_TRUE(C<QLineEdit>(&w, "txtSaveTemplate")->isVisible());
    // Finish with an empty template name only prompts.
    Click(&w, "btnFinish");
    EXPECT_EQ(Prompts().AskedTexts().last(), "Please specify the template file name");
    C<QLineEdit>(&w, "txtSaveTemplate")->setText(ddt);
    Prompts().Clear();
    // Queued for the browser question asked after the run.
    Prompts().AnswerBox(mrNo); // no browser
    Click(&w, "btnFinish");
    EXPECT_EQ(Prompts().AskedTexts(),
              QStringList{"Done generating report. Would you like open a browser to view the result file?"});
    EXPECT_FALSE(w.isVisible()) << "closed once the report was finished";
    EXPECT_TRUE(catcher.opened.isEmpty());
    // A name without an extension gets ".ddt" added: "saved" becomes "saved.ddt", and the box
    // shows the final name.
    EXPECT_EQ(C<QLineEdit>(&w, "txtSaveTemplate")->text(), ddt + ".ddt");
    // 0x0077 covers Qt's group and other permission bits, so the template may be read and written
    // by its owner only.
    EXPECT_EQ(QFileInfo(ddt + ".ddt").permissions() & 0x0077, 0);
    EXPECT_TRUE(QFile::exists(dir + "/r.htm"));
    // r.htm gets a page per direction named with an A or B prefix; A's page exists because both
    // directions are on by default.
    EXPECT_TRUE(QFile::exists(dir + "/Ar.htm")) << "both directions by default";
    const QString a = QString::fromUtf8([&] {
      QFile f(dir + "/Ar.htm");
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // Of items' three rows, ids 1 and 2 match and id 3 differs only in name ("three" against
    // "THREE"), so one record partially matches.
    EXPECT_TRUE(a.contains("<tr><td>Number of records that partially matched: </td><td>1</td></tr>")) << a.toStdString();
  }

  // "-l" with that template and no "-a" (with "-a" and no display it runs unseen): the template page with
  // Existing down and the name; Next reads it, both sides connect without a login, and the summary
  // follows; Back returns to the first page.
  g_loginDsn.clear();
  // Keeps the main window from asking about file associations while it starts.
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No")); // no question about ".sql" files
  // The template path follows "-l" directly, with no space.
  std::unique_ptr<TMainForm> main =
      std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), "-l" + ddt + ".ddt"});
  bool checked = false;
  // Runs when the main window shows a wizard; it must finish with Cancel so that the start-up jobs
  // can complete.
  WhenShown<TfrmDataDiff>([&](TfrmDataDiff* w) {
    EXPECT_EQ(Page(w), C<QWidget>(w, "tbTemplate"));
    EXPECT_TRUE(C<QToolButton>(w, "btnExistingTemplate")->isChecked());
    EXPECT_TRUE(C<QLineEdit>(w, "txtTemplateFileName")->isVisible());
    // Unlike choosing Existing by hand, a wizard opened through "-l" hides the Browse button.
    EXPECT_FALSE(C<QPushButton>(w, "btnBrowseTemplate")->isVisible());
    EXPECT_EQ(C<QLineEdit>(w, "txtTemplateFileName")->text(), ddt + ".ddt");
    // g_loginDsn is empty, so the login handler would refuse any login; reaching the summary shows
    // that both sides connected with the values stored in the template.
    Click(w, "btnNext");
    EXPECT_EQ(Page(w), C<QWidget>(w, "tbSummary"));
    EXPECT_EQ(C<QLabel>(w, "lblStatusA")->text(), "Connected to " + dsnA);
    EXPECT_EQ(C<QLabel>(w, "lblStatusB")->text(), "Connected to " + dsnB);
    EXPECT_TRUE(C<QPlainTextEdit>(w, "txtSummary")->toPlainText().contains("\n\nitems\n\tid - Primary Key\n"));
    Click(w, "btnBack");
    EXPECT_EQ(Page(w), C<QWidget>(w, "tbTemplate"));
    EXPECT_FALSE(C<QPushButton>(w, "btnBack")->isEnabled());
    checked = true;
    Click(w, "btnCancel");
  });
  main->show();
  // The callback runs while the start-up jobs run, so this wait also covers it; 20000 is the limit
  // passed to WaitFor.
  ASSERT_TRUE(WaitFor([&] { return main->StartupJobsDone(); }, 20000));
  // Set only at the callback's end, so this shows every check in it was reached.
  EXPECT_TRUE(checked);
}

TEST_F(DataDiffWizard, TemplateWithAnUnreachableSide) {
  TDataDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, "u", "p", dsnA, true));
  // A data source name that does not exist, so B cannot connect when the template is read.
  e.setConnectionB(new TDirectDB(nullptr, "u", "p", "Nowhere At All", true));
  const QString ddt = dir + "/half.ddt";
  ASSERT_TRUE(e.saveTemplate(ddt));
  TfrmDataDiff w;
  w.doModal(ddt, true);
  w.show();
  Click(&w, "btnExistingTemplate");
  Click(&w, "btnNext");
  // A side that fails to connect stops the reading on the template page, and the reason names that
  // data source.
  EXPECT_EQ(Prompts().AskedTexts().last(), "Error - cannot proceed. Reason: Connection to Nowhere At All failed.");
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbTemplate"));
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  EXPECT_EQ(C<QLabel>(&w, "lblStatusB")->text(), "Not connected");
  // A's connection is kept while B has none, matching the status labels.
  EXPECT_TRUE(w.engine()->getConnectionA());
  EXPECT_FALSE(w.engine()->getConnectionB());
}

TEST_F(DataDiffWizard, AnExistingTemplateComparesItsOwnDataSources) {
  // Both sides saved with a login that needs no user, as SQLite's does.
  g_loginUser.clear();
  g_loginPassword.clear();
  const QString ddt = dir + "/own.ddt";
  {
    TfrmDataDiff w;
    w.show();
    toTables(w);
    toRun(w);
    Click(&w, "btnRunAndSave");
    C<QLineEdit>(&w, "txtSaveTemplate")->setText(ddt);
    Prompts().AnswerBox(mrNo); // no browser
    Click(&w, "btnFinish");
    ASSERT_TRUE(QFile::exists(ddt));
  }
  // The data source used last is a third one, a copy of B.
  const QString dsnC = NewSqliteDsn(nullptr, "dwC");
  {
    TDirectDB c(nullptr, "", "", dsnC, true, TDirectDB::TNoLoginDialog{});
    for (const char* sql : {"CREATE TABLE items (id integer PRIMARY KEY, name varchar(20), price numeric(8,2))",
                            "INSERT INTO items VALUES (1, 'one', 1.5)", "INSERT INTO items VALUES (2, 'two', 2)",
                            "INSERT INTO items VALUES (3, 'THREE', 3)"})
      ASSERT_TRUE(c.ExecSQL(sql)) << sql;
  }
  // The last-used settings point at dsnC, a copy of B; the report must still name dsnA and dsnB,
  // showing the template's sources win over those settings.
  WriteSetting(QStringLiteral("DSN"), dsnC);
  WriteSetting(QStringLiteral("User"), QString());
  // Removing A's page makes sure the page read below comes from the second run.
  QFile::remove(dir + "/Ar.htm");

  TLoginBoxes boxes(true);
  Prompts().Clear();
  TfrmDataDiff w;
  w.show();
  Click(&w, "btnExistingTemplate");
  C<QLineEdit>(&w, "txtTemplateFileName")->setText(ddt);
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbSummary"));
  // boxes records any login box the wizard shows; none should appear.
  EXPECT_EQ(boxes.captions(), QStringList()) << "values that connect ask nothing";
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  EXPECT_EQ(C<QLabel>(&w, "lblStatusB")->text(), "Connected to " + dsnB);
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbRunSave"));
  // Run only needs no template name.
  C<QToolButton>(&w, "btnRunOnly")->setChecked(true);
  // Answers are queued in the order the wizard asks: overwriting r.htm first, then the browser.
  Prompts().AnswerBox(mrYes); // the report of the first run is replaced
  Prompts().AnswerBox(mrNo);  // no browser
  Click(&w, "btnFinish");
  QFile f(dir + "/Ar.htm");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString report = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(report.contains("<tr><td>Number of records that partially matched: </td><td>1</td></tr>"))
      << report.toStdString();
  EXPECT_TRUE(report.contains("<p><b>Data sources:</b> Database A = " + dsnA + ", Database B = " + dsnB + "</p>"))
      << "the report names the data sources it compared";
}

TEST_F(DataDiffWizard, ATemplateSideThatDoesNotConnectIsAskedForByName) {
  // Side B's data source is not defined: the login box says the side and shows its data source
  // and database type; Cancel ends the reading with the data source named.
  const QString gone = QStringLiteral("Korvel Gone Away");
  TDataDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, "", "", dsnA, true, TDirectDB::TNoLoginDialog{}));
  // B names a data source that does not exist, so reading the template has to ask for it.
  e.setConnectionB(new TDirectDB(nullptr, "", "", gone, true, TDirectDB::TNoLoginDialog{}));
  // B's plugin is set so the login box can show the database type.
  e.setPluginB(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  const QString ddt = dir + "/gone.ddt";
  ASSERT_TRUE(e.saveTemplate(ddt));
  // The last-used DSN is dsnB, yet the box must show the template's own data source.
  WriteSetting(QStringLiteral("DSN"), dsnB);
  TLoginBoxes boxes(false);
  TfrmDataDiff w;
  w.show();
  Click(&w, "btnExistingTemplate");
  C<QLineEdit>(&w, "txtTemplateFileName")->setText(ddt);
  Click(&w, "btnNext");
  // Exactly one box, because only B fails to connect.
  ASSERT_EQ(boxes.seen.size(), 1);
  EXPECT_EQ(boxes.seen[0].caption, "ODBC Data Source (second database)");
  EXPECT_EQ(boxes.seen[0].dsn, gone);
  EXPECT_EQ(boxes.seen[0].type, "SQLite");
  EXPECT_EQ(Prompts().AskedTexts().last(), "Error - cannot proceed. Reason: Connection to " + gone + " failed.");
  EXPECT_EQ(Page(&w), C<QWidget>(&w, "tbTemplate"));
}

TEST_F(DataDiffWizard, StopAndCloseDuringARun) {
  TfrmDataDiff w;
  w.show();
  toTables(w);
  toRun(w);
  bool sawRun = false;
  // A zero-delay timer fires only when events are processed, which here happens inside the run
  // that Finish starts; sawRun confirms it fired during the run.
  QTimer::singleShot(0, &w, [&] {
    // Inside the run: only Stop acts.
    sawRun = w.isRunning();
    EXPECT_EQ(C<QPushButton>(&w, "btnCancel")->text(), "Stop!");
    EXPECT_TRUE(C<QPushButton>(&w, "btnCancel")->isEnabled());
    EXPECT_FALSE(C<QStackedWidget>(&w, "pgMain")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
    // Stop stops the run, and the button turns back into Close.
    Click(&w, "btnCancel");
    EXPECT_EQ(C<QPushButton>(&w, "btnCancel")->text(), "&Close");
  });
  Click(&w, "btnFinish");
  EXPECT_TRUE(sawRun);
  // After a stop, the run asks no browser question, keeps the window open and leaves Finish off.
  EXPECT_TRUE(w.engine()->wasStopped());
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty()) << "no browser question after a stop";
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  EXPECT_TRUE(QFile::exists(dir + "/Br.htm")) << "a stopped run still writes its pages";

  // Back to the summary and forward again: another run; closing meanwhile waits for it.
  Click(&w, "btnBack");
  Click(&w, "btnNext");
  // Auto close is off, so the window hiding at the end can only come from the close asked for
  // during the run.
  C<QCheckBox>(&w, "chkAutoClose")->setChecked(false);
  QTimer::singleShot(0, &w, [&] {
    // Neither close() nor reject() hides the wizard while the run goes on.
    w.close();
    w.reject();
    EXPECT_TRUE(w.isVisible()) << "the run goes on";
  });
  // r.htm exists from the first run, so the overwrite question comes before the browser question.
  Prompts().AnswerBox(mrYes); // the report overwrite question
  Prompts().AnswerBox(mrYes); // open the report
  Click(&w, "btnFinish");
  EXPECT_FALSE(w.isVisible());
  ASSERT_EQ(catcher.opened.size(), 1);
  // The browser is pointed at the main report path, not at the page of either direction.
  EXPECT_EQ(catcher.opened.first().toLocalFile(), dir + "/r.htm");
}

TEST_F(DataDiffWizard, FetchStopAndNoCommonTables) {
  TfrmDataDiff w;
  w.show();
  Click(&w, "btnNext");
  g_loginDsn = dsnA;
  Click(&w, "btnConnA");
  g_loginDsn = dsnB;
  Click(&w, "btnConnB");
  Click(&w, "btnNext");
  // Nothing begins with "zz": each fetch says so.
  C<QLineEdit>(&w, "txtObjectNameFilter")->setText(" zz ");
  Prompts().Clear();
  Click(&w, "btnNext");
  const QString none = "No tables found in the two databases where the schema matches. You can only run Data Diff on "
                       "tables where table design is identical";
  EXPECT_EQ(Prompts().AskedTexts(), (QStringList{none, none}));

  // Stop ! during a fetch: the panel shows, clicks on the list are ignored, the fetch ends early.
  Click(&w, "btnBack");
  C<QLineEdit>(&w, "txtObjectNameFilter")->clear();
  bool sawFetch = false;
  QTimer::singleShot(0, &w, [&] {
    sawFetch = w.isFetching() && C<QWidget>(&w, "pnlFetchTableStatus")->isVisible() &&
               C<QLabel>(&w, "lblFieldStatus")->text() == "Fetching common tables. Please wait...";
    // A click on the list during the fetch sets no current holder.
    w.lstTablesClick();
    EXPECT_FALSE(w.currentHolder());
    Click(&w, "btnFetchTableStop");
  });
  Prompts().Clear();
  Click(&w, "btnNext");
  EXPECT_TRUE(sawFetch);
  // The stopped fetch leaves the list empty even though two tables are common.
  EXPECT_EQ(C<QListWidget>(&w, "lstTables")->count(), 0);
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty()) << "a stopped fetch does not say that nothing is common";
  EXPECT_FALSE(C<QWidget>(&w, "pnlFetchTableStatus")->isVisible());
}

// Wraps a name in double quotes and doubles any quote inside it: my.schema becomes "my.schema",
// and a"b becomes "a""b".
QString Quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

TEST_F(DataDiffWizard, OwnersAndNamesWithDotsOnPostgreSQL) {
  KORVEL_REQUIRE_PG();
  // Each table of A and B holds its own rows: A (1 same, 2 "old N", 3) and B (1 same, 2 "new N", 4).
  // "x"."y.z" and "x.y"."z" are both shown as x.y.z.
  const struct {
    QString owner, name;
    int n;
  } listed[] = {{"my.schema", "items", 1}, {"public", "a.b", 2}, {"x", "y.z", 3}, {"x.y", "z", 4}};
  dsnA = NewPgDatabaseDsn("dwpa");
  dsnB = NewPgDatabaseDsn("dwpb");
  // The wizard's logins use the same PostgreSQL user and password as the setup below.
  g_loginUser = PgInfo().User;
  g_loginPassword = PgInfo().Password;
  g_loginAlias = QStringLiteral("PostgreSQL");
  for (const QString& dsn : {dsnA, dsnB}) {
    const bool a = dsn == dsnA;
    TDirectDB db(nullptr, g_loginUser, g_loginPassword, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    for (const auto& t : listed) {
      // For example x and y.z give "x"."y.z".
      const QString table = Quoted(t.owner) + u'.' + Quoted(t.name);
      // For n = 2 the rows are (1, 'same'), (2, 'old 2'), (3, 'own') on A and (1, 'same'), (2,
      // 'new 2'), (4, 'own') on B.
      QStringList sql = {"CREATE TABLE " + table + " (id integer PRIMARY KEY, v varchar(20))",
                         QStringLiteral("INSERT INTO %1 VALUES (1, 'same'), (2, '%2 %3'), (%4, 'own')")
                             .arg(table, a ? "old" : "new")
                             .arg(t.n)
                             .arg(a ? 3 : 4)};
      // public needs no new schema; every other owner has its schema created before the table.
      if (t.owner != "public")
        sql.prepend("CREATE SCHEMA IF NOT EXISTS " + Quoted(t.owner));
      for (const QString& s : sql) {
        ASSERT_TRUE(db.ExecSQL(s)) << s.toStdString();
        db.CloseCursor();
      }
    }
  }

  TfrmDataDiff w;
  w.show();
  toTables(w);
  // Each listed table is its own holder, with the owner and the name as A's catalog gave them.
  QListWidget* tables = C<QListWidget>(&w, "lstTables");
  ASSERT_EQ(tables->count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(listed[i].n);
    tables->setCurrentRow(i);
    ASSERT_TRUE(w.currentHolder());
    // The shown text joins owner and name with a dot, so tables 3 and 4 both read x.y.z and only
    // the holder tells them apart.
    EXPECT_EQ(tables->item(i)->text(), listed[i].owner + u'.' + listed[i].name);
    EXPECT_EQ(w.currentHolder()->owner, listed[i].owner);
    EXPECT_EQ(w.currentHolder()->name, listed[i].name);
    EXPECT_EQ(w.currentHolder()->tableName, tables->item(i)->text());
    // Both columns, id and v, are present for each table.
    EXPECT_EQ(w.currentHolder()->fields.size(), 2);
    tables->item(i)->setCheckState(Qt::Checked);
  }
  // Every table has a key, so Next asks nothing; if it does, the failure message prints the
  // prompts.
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbHTMLOptions")) << Prompts().AskedTexts().join('\n').toStdString();
  C<QLineEdit>(&w, "txtOutputFileName")->setText(dir + "/r.htm");
  Click(&w, "btnNext");
  Click(&w, "btnNext");
  ASSERT_EQ(Page(&w), C<QWidget>(&w, "tbRunSave"));
  Click(&w, "btnRunAndSave");
  C<QLineEdit>(&w, "txtSaveTemplate")->setText(dir + "/dots.ddt");
  Prompts().Clear();
  Prompts().AnswerBox(mrNo); // no browser
  Click(&w, "btnFinish");
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"Done generating report. Would you like open a browser to view the result file?"});
  EXPECT_FALSE(w.engine()->runFailed()) << w.engine()->lastError().toStdString();
  const QString a = QString::fromUtf8(ReadTestFile(dir + "/Ar.htm")), b = QString::fromUtf8(ReadTestFile(dir + "/Br.htm"));
  // In each of the four tables, each side has one row the other lacks (3 on A, 4 on B), so every
  // direction's page counts one four times.
  EXPECT_EQ(a.count("<tr><td>Number of records not found at all: </td><td>1</td></tr>"), 4) << a.toStdString();
  EXPECT_EQ(b.count("<tr><td>Number of records not found at all: </td><td>1</td></tr>"), 4) << b.toStdString();
  for (const auto& t : listed) {
    // Row 2 differs by table, so finding "old n" and "new n" shows that each table was read as
    // itself.
    EXPECT_TRUE(a.contains(QStringLiteral("<td class=\"even\">old %1</td>").arg(t.n))) << "A's table " << t.n;
    EXPECT_TRUE(b.contains(QStringLiteral("<td class=\"even\">new %1</td>").arg(t.n))) << "B's table " << t.n;
  }

  // The template keeps the shown texts: read again, the first two find their tables; x.y.z names
  // two tables, and that table fails naming both rather than taking one.
  TDataDifferentiator again;
  QString reason;
  ASSERT_TRUE(again.loadTemplate(dir + "/dots.ddt", reason)) << reason.toStdString();
  // One direction only, so just again.htm is written.
  again.setBothDirections(false);
  again.setReportFileName(dir + "/again.htm");
  Prompts().Clear();
  // run succeeds as a whole even though one table fails; the failure shows in the count, in
  // lastError and on the page.
  ASSERT_TRUE(again.run(nullptr));
  EXPECT_EQ(again.failedTableCount(), 1);
  const QString ambiguous = "The name x.y.z fits more than one table in Database A (x.\"y.z\", \"x.y\".z); choose the "
                            "table again in the wizard and save the template anew.";
  EXPECT_EQ(again.lastError(), ambiguous);
  const QString page = QString::fromUtf8(ReadTestFile(dir + "/again.htm"));
  // Tables 1 and 2 are found from their stored texts and compared.
  for (int n : {1, 2})
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"even\">old %1</td>").arg(n))) << n;
  // The message holds quotes, so it appears on the page through htmlEscape.
  EXPECT_TRUE(page.contains("<b>The comparison of this table failed: " + TDataDifferentiator::htmlEscape(ambiguous)))
      << page.toStdString();
}

TEST_F(DataDiffWizard, ProgressMessagesAndTheMenuCommand) {
  TfrmDataDiff w;
  // A first argument of 1 sets lblProgress and 2 sets lblProgressDetails; the message with 3
  // changes neither label.
  SendMessage(&w, WM_PROGRESS_TEXT, 1, 0, "Processing records from: items in A");
  SendMessage(&w, WM_PROGRESS_TEXT, 2, 0, "Records processed so far: 100");
  SendMessage(&w, WM_PROGRESS_TEXT, 3, 0, "ignored");
  EXPECT_EQ(C<QLabel>(&w, "lblProgress")->text(), "Processing records from: items in A");
  EXPECT_EQ(C<QLabel>(&w, "lblProgressDetails")->text(), "Records processed so far: 100");

  // Without "-l" the main window starts without opening the wizard.
  TMainForm main(QStringList{QCoreApplication::applicationFilePath()});
  QAction* item = main.findChild<QAction*>("DataDiff1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Data Diff ...");
  bool shown = false;
  WhenShown<TfrmDataDiff>([&](TfrmDataDiff* d) {
    // The menu command opens a fresh wizard with New chosen and no template name, unlike a
    // start-up with "-l".
    shown = C<QToolButton>(d, "btnNewTemplate")->isChecked() && C<QLineEdit>(d, "txtTemplateFileName")->text().isEmpty();
    Click(d, "btnCancel");
  });
  item->trigger();
  EXPECT_TRUE(shown);
}

} // namespace

#include "test_datadiff_wizard.moc"
