// The schema comparison wizard offscreen: its six pages with their checks and boxes, a run with
// and without the browser question, Stop, closing during a run, templates read from the template
// page (also through "-k" at start-up), and the main window's command.
#include "app/Main.h"
#include "compare/DBDiff.h"
#include "compare/DBDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/gui/GuiPrompter.h"
#include "support/FormSupport.h"
#include "support/LoginBoxes.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QMenu>
#include <QTableWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

// What the login dialog answers.
QString g_loginDsn;
// Plug-in alias that Login reports. TearDown puts it back to "SQLite"; the extensions test
// switches it to "Generic ODBC" before connecting.
QString g_loginAlias = QStringLiteral("SQLite");
// Installed as TDirectDB::LoginHandler in SetUp. An empty g_loginDsn returns false, which the
// tests use as a cancelled login. Otherwise it answers with that DSN, the fixed user "u", password
// "p" and the current alias, read at the moment of each connect click.
bool Login(const QStringList&, QString& dsn, QString& user, QString& password, TConnOptions& options) {
  if (g_loginDsn.isEmpty())
    return false;
  dsn = g_loginDsn;
  user = QStringLiteral("u");
  password = QStringLiteral("p");
  options.pluginAlias = g_loginAlias;
  return true;
}

// Catches what the wizard opens with the desktop.
class TUrlCatcher : public QObject {
  Q_OBJECT
public slots:
  // Registered in SetUp by slot name "open" for "file" URLs, so renaming the slot breaks the
  // handler. Each URL is appended, which lets the tests count how many reports were opened.
  void open(const QUrl& url) { opened << url; }

public:
  QList<QUrl> opened;
};

// Each test gets two fresh SQLite databases whose table t differs only in the width of v (10
// against 20), so a comparison between them always has a difference to report.
class SchemaDiffWizard : public ::testing::Test {
protected:
  void SetUp() override {
    // Wizard windows are closed many times in these tests; without this, closing the last visible
    // window would end the application's event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    // The main windows these tests open are not asked about the ".sql" association.
    WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
    // Recorded prompts start empty so that AskedTexts in a test only sees that test's questions.
    Prompts().Clear();
    // Login only applies while this pointer is set; TearDown clears it.
    TDirectDB::LoginHandler = &Login;
    dsnA = NewSqliteDsn(nullptr, "wizA");
    dsnB = NewSqliteDsn(nullptr, "wizB");
    for (const QString& dsn : {dsnA, dsnB}) {
      TDirectDB db(nullptr, "u", "p", dsn, true);
      ASSERT_TRUE(db.IsConnected());
      // The width picked by DSN makes side A varchar(10) and side B varchar(20).
      ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (id integer PRIMARY KEY, v varchar(" + QString(dsn == dsnA ? "10" : "20") +
                             "))"));
    }
    dir = NewTmpDir("wiz");
    // Report files the wizard hands to the desktop land in catcher instead of starting a browser.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
  }
  void TearDown() override {
    // Removed in TearDown, while catcher (a fixture member) still exists.
    QDesktopServices::unsetUrlHandler("file");
    TDirectDB::LoginHandler = nullptr;
    // Clearing the DSN makes any later login in the next test fail as cancelled, unless that test
    // sets it.
    g_loginDsn.clear();
    g_loginAlias = QStringLiteral("SQLite");
  }
  // Connects both sides with the login dialog and moves to the options page.
  void toOptions(TfrmDBDiff& w) {
    // From the template page with the default New template, Next goes straight to the connection
    // page.
    C<QPushButton>(&w, "btnNext")->click();
    ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbConnectParam"));
    // g_loginDsn is read when each button is clicked, so it must be set before each click: A gets
    // dsnA and B gets dsnB.
    g_loginDsn = dsnA;
    C<QPushButton>(&w, "btnConnA")->click();
    g_loginDsn = dsnB;
    C<QPushButton>(&w, "btnConnB")->click();
    C<QPushButton>(&w, "btnNext")->click();
    ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbSelectOptions"));
  }
  // From the options page to the run page, with the report in this test's folder.
  void toRun(TfrmDBDiff& w) {
    // Set before leaving the options page, so the report files go into this test's temporary
    // folder.
    C<QLineEdit>(&w, "txtReportFileName")->setText(dir + "/r.htm");
    // Three steps: options, HTML options, summary, then the run page.
    for (int i = 0; i < 3; ++i)
      C<QPushButton>(&w, "btnNext")->click();
    ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbRunSave"));
  }
  QString dsnA, dsnB, dir;
  TUrlCatcher catcher;
};

TEST_F(SchemaDiffWizard, PagesInOrderWithTheirChecks) {
  TfrmDBDiff w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Database Diff");
  EXPECT_TRUE(C<QToolButton>(&w, "btnNewTemplate")->isChecked());
  EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
  // The template name box only shows while Existing is chosen.
  EXPECT_FALSE(C<QLineEdit>(&w, "txtTemplateFileName")->isVisible());
  // Existing without a name, then with a missing file: the page stays.
  C<QToolButton>(&w, "btnExistingTemplate")->click();
  EXPECT_FALSE(C<QToolButton>(&w, "btnNewTemplate")->isChecked());
  EXPECT_TRUE(C<QLineEdit>(&w, "txtTemplateFileName")->isVisible());
  // The first Next has an empty name and the second has a missing file. Each gives its own prompt,
  // checked in order below, and neither leaves the page.
  C<QPushButton>(&w, "btnNext")->click();
  C<QLineEdit>(&w, "txtTemplateFileName")->setText(dir + "/none.kdt");
  C<QPushButton>(&w, "btnNext")->click();
  EXPECT_EQ(Prompts().AskedTexts(), (QStringList{"No template file specified.",
                                                 "Template file does not exist. Make sure the name and path is correct"}));
  EXPECT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbTemplate"));
  // Back to New so that the next Next can leave the template page.
  C<QToolButton>(&w, "btnNewTemplate")->click();

  C<QPushButton>(&w, "btnNext")->click();
  ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbConnectParam"));
  EXPECT_EQ(C<QLineEdit>(&w, "txtNickNameA")->text(), "Database A");
  // Clearing here lets the next check see only the connection prompt.
  Prompts().Clear();
  C<QPushButton>(&w, "btnNext")->click();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"You must establish database connection to both databases before proceeding"});
  g_loginDsn = dsnA;
  C<QPushButton>(&w, "btnConnA")->click();
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  EXPECT_EQ(C<QPushButton>(&w, "btnConnA")->text(), "Disconnect");
  // The user list of a connected side starts with the "<All Users>" entry.
  EXPECT_EQ(C<QComboBox>(&w, "cmbUsersA")->itemText(0), "<All Users>");
  // Disconnect and a cancelled login leave the side unconnected.
  C<QPushButton>(&w, "btnConnA")->click();
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Not connected");
  EXPECT_EQ(C<QPushButton>(&w, "btnConnA")->text(), "Establish connection");
  // Disconnecting also drops the engine's connection A, not only the label.
  EXPECT_FALSE(w.engine()->getConnectionA());
  // With an empty DSN the handler refuses, so the click acts as a cancelled login.
  g_loginDsn.clear();
  C<QPushButton>(&w, "btnConnA")->click();
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Not connected");
  // One Back returns to the template page, the first page, where Back is disabled.
  C<QPushButton>(&w, "btnBack")->click();
  EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
  toOptions(w);

  // The options: every one on; details of the selected option; the triggers of plug-in A.
  ASSERT_EQ(C<QListWidget>(&w, "chkPrimaryObj")->count(), 4);
  EXPECT_EQ(C<QListWidget>(&w, "chkPrimaryObj")->currentRow(), 0);
  EXPECT_EQ(C<QListWidget>(&w, "chkDetailOptions")->count(), 7);
  EXPECT_EQ(C<QListWidget>(&w, "chkDetailOptions")->item(6)->text(), "Triggers");
  // The default report path lies under WritableDir()'s Reports folder, and that folder already
  // exists when the options page is shown.
  EXPECT_EQ(C<QLineEdit>(&w, "txtReportFileName")->text(), WritableDir() + "Reports/DbDiffReport.htm");
  EXPECT_TRUE(QDir(WritableDir() + "Reports").exists());
  // The engine follows a check box at once, without any page change.
  C<QListWidget>(&w, "chkDetailOptions")->item(4)->setCheckState(Qt::Unchecked); // Indexes
  EXPECT_FALSE(w.engine()->isOptionEnabled("Tables", "Indexes"));
  C<QListWidget>(&w, "chkPrimaryObj")->item(2)->setCheckState(Qt::Unchecked); // Stored Procedures
  EXPECT_FALSE(w.engine()->isOptionEnabled("Stored Procedures", ""));
  // Selecting another primary object reloads the detail list: row 1 has 3 details, the first being
  // "Field names".
  C<QListWidget>(&w, "chkPrimaryObj")->setCurrentRow(1);
  EXPECT_EQ(C<QListWidget>(&w, "chkDetailOptions")->item(0)->text(), "Field names");
  EXPECT_EQ(C<QListWidget>(&w, "chkDetailOptions")->count(), 3);

  C<QLineEdit>(&w, "txtReportFileName")->setText(dir + "/r.htm");
  C<QPushButton>(&w, "btnNext")->click();
  ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbHTMLOptions"));
  // The grid holds captions in column 0 and image file names in column 1.
  EXPECT_EQ(C<QTableWidget>(&w, "grdExtAttr")->item(2, 1)->text(), "check.gif");
  EXPECT_EQ(C<QTableWidget>(&w, "grdExtAttr")->item(3, 0)->text(), "Unmatch image");
  C<QPushButton>(&w, "btnNext")->click();
  ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbSummary"));
  // Splitting into lines makes each contains a whole-line match. Details are the lines indented
  // with a tab.
  const QStringList summary = C<QPlainTextEdit>(&w, "txtSummary")->toPlainText().split('\n');
  EXPECT_TRUE(summary.contains("First database: (" + dsnA + ") - Database A"));
  EXPECT_TRUE(summary.contains("Second database user: All Users"));
  EXPECT_TRUE(summary.contains("\tIndexes - No"));
  EXPECT_TRUE(summary.contains("Stored Procedures - No"));
  EXPECT_FALSE(summary.contains("\tParameters - Yes")) << "details of an option that is off are not listed";
  C<QPushButton>(&w, "btnNext")->click();
  ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbRunSave"));
  // On the last page, Next is disabled and Finish enabled; Back swaps the two again.
  EXPECT_FALSE(C<QPushButton>(&w, "btnNext")->isEnabled());
  EXPECT_TRUE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  C<QPushButton>(&w, "btnBack")->click();
  EXPECT_TRUE(C<QPushButton>(&w, "btnNext")->isEnabled());
  EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
}

TEST_F(SchemaDiffWizard, RunAndSaveThenTheTemplateOnStartUp) {
  const QString kdt = dir + "/saved.kdt";
  {
    TfrmDBDiff w;
    w.show();
    toOptions(w);
    // The wizard opened from the saved template further down still shows "Database A", so this
    // edit does not end up in the template.
    C<QLineEdit>(&w, "txtNickNameA")->setText("Ignored");
    toRun(w);
    // Run and Save reveals the template name box. Finish with that box empty only prompts and
    // stays open.
    C<QToolButton>(&w, "btnRunAndSave")->click();
    EXPECT_TRUE(C<QLineEdit>(&w, "txtSaveTemplate")->isVisible());
    C<QPushButton>(&w, "btnFinish")->click();
    EXPECT_EQ(Prompts().AskedTexts().last(), "Please specify the template file name");
    C<QLineEdit>(&w, "txtSaveTemplate")->setText(kdt);
    Prompts().Clear();
    // Queued answer to the browser question asked after the report is written.
    Prompts().AnswerBox(mrNo); // no browser
    C<QPushButton>(&w, "btnFinish")->click();
    EXPECT_EQ(Prompts().AskedTexts(),
              QStringList{"Done generating report. Would you like open a browser to view the result file?"});
    EXPECT_FALSE(w.isVisible()) << "closed once the report was finished";
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_TRUE(QFile::exists(dir + "/r.htm"));
    EXPECT_TRUE(QFile::exists(dir + "/Ar.htm")) << "both directions by default";
    // 0x0077 covers every group and other permission bit, so the saved template may only be
    // readable by its owner.
    EXPECT_EQ(QFileInfo(kdt).permissions() & 0x0077, 0);
  }

  // "-k" with that template and no "-a" (with "-a" and no display it runs unseen): the template page with
  // Existing down and the name, then Next reads it and both sides connect without a login.
  g_loginDsn.clear();
  // The option and its value are one argument. g_loginDsn was cleared just above, so any login
  // dialog would fail: connecting both sides must come from the template alone.
  std::unique_ptr<TMainForm> main =
      std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), "-k" + kdt});
  bool checked = false;
  // The callback runs when the wizard appears; it ends with Cancel so the wizard closes.
  WhenShown<TfrmDBDiff>([&](TfrmDBDiff* w) {
    EXPECT_EQ(C<QStackedWidget>(w, "pgMain")->currentWidget(), C<QWidget>(w, "tbTemplate"));
    EXPECT_TRUE(C<QToolButton>(w, "btnExistingTemplate")->isChecked());
    EXPECT_TRUE(C<QLineEdit>(w, "txtTemplateFileName")->isVisible());
    EXPECT_EQ(C<QLineEdit>(w, "txtTemplateFileName")->text(), kdt);
    C<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(C<QStackedWidget>(w, "pgMain")->currentWidget(), C<QWidget>(w, "tbConnectParam"));
    EXPECT_EQ(C<QLabel>(w, "lblStatusA")->text(), "Connected to " + dsnA);
    EXPECT_EQ(C<QLabel>(w, "lblStatusB")->text(), "Connected to " + dsnB);
    EXPECT_EQ(C<QLineEdit>(w, "txtNickNameA")->text(), "Database A");
    checked = true;
    C<QPushButton>(w, "btnCancel")->click();
  });
  main->show();
  // Waits up to 20 seconds for the start-up work; checked then proves the callback ran.
  ASSERT_TRUE(WaitFor([&] { return main->StartupJobsDone(); }, 20000));
  EXPECT_TRUE(checked);

  // With "-a" where a window can be shown: the same wizard, and the program closes only after
  // the user has closed it (no report is run without the user).
  QFile::remove(dir + "/r.htm");
  // The display probe is swapped for one that always says yes, and restored before the first
  // ASSERT, so an early return cannot leave it replaced.
  bool (*const display)() = CanShowWindows;
  CanShowWindows = [] { return true; };
  std::unique_ptr<TMainForm> unattended =
      std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), "-k" + kdt, "-a"});
  bool shown = false;
  // QPointer turns null if the main form is deleted, so the check inside the callback never
  // touches a dead object.
  QPointer<TMainForm> closing = unattended.get();
  WhenShown<TfrmDBDiff>([&](TfrmDBDiff* w) {
    EXPECT_EQ(C<QStackedWidget>(w, "pgMain")->currentWidget(), C<QWidget>(w, "tbTemplate"));
    EXPECT_TRUE(C<QToolButton>(w, "btnExistingTemplate")->isChecked());
    EXPECT_EQ(C<QLineEdit>(w, "txtTemplateFileName")->text(), kdt);
    EXPECT_TRUE(closing && closing->isVisible()) << "the program stays while the wizard is open";
    shown = true;
    C<QPushButton>(w, "btnCancel")->click();
  });
  unattended->show();
  const bool done = WaitFor([&] { return unattended->StartupJobsDone(); }, 20000);
  CanShowWindows = display;
  ASSERT_TRUE(done);
  EXPECT_TRUE(shown);
  // With the wizard cancelled the form hides itself, exits with status 0, and the r.htm removed
  // above stays absent.
  EXPECT_FALSE(unattended->isVisible()) << "closed after the wizard";
  EXPECT_EQ(unattended->ExitStatus(), 0);
  EXPECT_FALSE(QFile::exists(dir + "/r.htm"));
}

TEST_F(SchemaDiffWizard, HtmlOptionsShowTheirCaptionsWhole) {
  TfrmDBDiff w;
  w.show();
  toOptions(w);
  C<QPushButton>(&w, "btnNext")->click();
  ASSERT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbHTMLOptions"));
  QTableWidget* g = C<QTableWidget>(&w, "grdExtAttr");
  // Every caption fits its cell with the margins the style draws it with.
  const int margins = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
  for (int r = 0; r < g->rowCount(); ++r) {
    const QString caption = g->item(r, 0)->text();
    EXPECT_GE(g->columnWidth(0), g->fontMetrics().horizontalAdvance(caption) + margins) << caption.toStdString();
  }
  // The file names take the rest of the table's width.
  EXPECT_GE(g->columnWidth(0) + g->columnWidth(1), g->viewport()->width() - 1);
}

TEST_F(SchemaDiffWizard, ExtensionsComparedWithThePluginOfTheConnectedDatabase) {
  // Both sides logged in as "Generic ODBC": the loaded plug-in for the database compares them.
  g_loginAlias = QStringLiteral("Generic ODBC");
  TfrmDBDiff w;
  w.show();
  toOptions(w);
  ASSERT_TRUE(w.engine()->getPluginA());
  // The login said "Generic ODBC", yet plug-in A reports "SQLite": the plug-in follows the
  // connected database, not the login alias.
  EXPECT_EQ(w.engine()->getPluginA()->getDBAlias(), "SQLite");
  ASSERT_TRUE(w.engine()->getPluginB());
  toRun(w);
  Prompts().AnswerBox(mrNo); // no browser
  C<QPushButton>(&w, "btnFinish")->click();
  // Ar.htm is the second direction's report, which must contain the extensions section produced
  // with the plug-in.
  QFile f(dir + "/Ar.htm");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString report = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(report.contains("<h2>Database specific extensions</h2>")) << report.toStdString();
  EXPECT_FALSE(report.contains("no plugin is available")) << report.toStdString();
}

TEST_F(SchemaDiffWizard, TemplateWithAnUnreachableSide) {
  TDifferentiator e;
  // The engine owns the connections it is given. Side B names a data source that cannot connect,
  // yet saveTemplate still succeeds.
  e.setConnectionA(new TDirectDB(nullptr, "u", "p", dsnA, true));
  e.setConnectionB(new TDirectDB(nullptr, "u", "p", "Nowhere At All", true));
  const QString kdt = dir + "/half.kdt";
  ASSERT_TRUE(e.saveTemplate(kdt));
  TfrmDBDiff w;
  // doModal preloads the template name; Existing must still be clicked before Next reads it.
  w.doModal(nullptr, kdt, true);
  w.show();
  C<QToolButton>(&w, "btnExistingTemplate")->click();
  C<QPushButton>(&w, "btnNext")->click();
  // The failing side's DSN is named in the prompt, the page stays, and side A remains connected.
  EXPECT_EQ(Prompts().AskedTexts().last(), "Error - cannot proceed. Reason: Connection to Nowhere At All failed.");
  EXPECT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbTemplate"));
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  EXPECT_EQ(C<QLabel>(&w, "lblStatusB")->text(), "Not connected");
  // The side that failed is not compared: the connection page asks for it.
  C<QToolButton>(&w, "btnNewTemplate")->click();
  C<QPushButton>(&w, "btnNext")->click();
  Prompts().Clear();
  C<QPushButton>(&w, "btnNext")->click();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"You must establish database connection to both databases before proceeding"});
}

TEST_F(SchemaDiffWizard, AnExistingTemplateConnectsItsOwnDataSources) {
  // Both sides saved with a login that needs no user, and a third data source used last.
  TDifferentiator e;
  // Both sides are saved with empty user and password and no login dialog.
  e.setConnectionA(new TDirectDB(nullptr, "", "", dsnA, true, TDirectDB::TNoLoginDialog{}));
  e.setConnectionB(new TDirectDB(nullptr, "", "", dsnB, true, TDirectDB::TNoLoginDialog{}));
  const QString kdt = dir + "/own.kdt";
  ASSERT_TRUE(e.saveTemplate(kdt));
  // The last-used DSN and user point to a third database, wizC, which the template's own sides
  // must not be replaced by.
  WriteSetting(QStringLiteral("DSN"), NewSqliteDsn(nullptr, "wizC"));
  WriteSetting(QStringLiteral("User"), QString());
  TLoginBoxes boxes(true);
  TfrmDBDiff w;
  w.doModal(nullptr, kdt, true);
  w.show();
  C<QToolButton>(&w, "btnExistingTemplate")->click();
  C<QPushButton>(&w, "btnNext")->click();
  EXPECT_EQ(C<QStackedWidget>(&w, "pgMain")->currentWidget(), C<QWidget>(&w, "tbConnectParam"));
  // TLoginBoxes records the captions of login boxes shown while it lives; an empty list means none
  // appeared.
  EXPECT_EQ(boxes.captions(), QStringList()) << "values that connect ask nothing";
  EXPECT_EQ(C<QLabel>(&w, "lblStatusA")->text(), "Connected to " + dsnA);
  EXPECT_EQ(C<QLabel>(&w, "lblStatusB")->text(), "Connected to " + dsnB);
}

TEST_F(SchemaDiffWizard, WithAutoCloseAndADisplayTheWizardShowsItsBoxes) {
  const QString kdt = dir + "/shown.kdt";
  {
    TDifferentiator e;
    e.setConnectionA(new TDirectDB(nullptr, "u", "p", dsnA, true));
    e.setConnectionB(new TDirectDB(nullptr, "u", "p", dsnB, true));
    ASSERT_TRUE(e.saveTemplate(kdt));
  }
  // As the program starts with "-a": the headless prompter, which answers boxes on standard error.
  TPrompter* const scripted = SetPrompter(nullptr);
  bool (*const display)() = CanShowWindows;
  // Pretends a display exists, so "-a" still shows the wizard; restored right after the wait.
  CanShowWindows = [] { return true; };
  std::unique_ptr<TMainForm> main =
      std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), "-k" + kdt, "-a"});
  bool guiPrompter = false;
  QString shownBox;
  WhenShown<TfrmDBDiff>([&](TfrmDBDiff* w) {
    // While the wizard is open, prompts must go to a TGuiPrompter, i.e. to real boxes.
    guiPrompter = dynamic_cast<TGuiPrompter*>(&Prompter()) != nullptr;
    // A nested watch accepts the first message box and keeps its text. It is deleted here only
    // when no box was caught, so it cannot act on a later box.
    QTimer* watch = WhenShown<QMessageBox>([&](QMessageBox* box) {
      shownBox = box->text();
      box->accept();
    });
    // Existing is preset from "-k", so an empty name with Next raises the "No template file
    // specified." box.
    C<QLineEdit>(w, "txtTemplateFileName")->clear();
    C<QPushButton>(w, "btnNext")->click();
    if (shownBox.isEmpty())
      delete watch;
    C<QPushButton>(w, "btnCancel")->click();
  });
  main->show();
  const bool done = WaitFor([&] { return main->StartupJobsDone(); }, 20000);
  CanShowWindows = display;
  // Both swaps happen before the ASSERT, so the scripted prompter is back in place even if the
  // wait failed. Comparing the two pointers tells whether the headless prompter was still in
  // force.
  TPrompter* const after = SetPrompter(nullptr);      // what the run left in force
  TPrompter* const headless = SetPrompter(scripted); // the headless one
  const bool headlessAfter = after == headless;
  ASSERT_TRUE(done);
  EXPECT_TRUE(guiPrompter) << "the wizard's boxes go to the screen";
  EXPECT_EQ(shownBox, "No template file specified.");
  EXPECT_TRUE(headlessAfter) << "the run keeps its headless prompter once the wizard is closed";
}

TEST_F(SchemaDiffWizard, StopAndCloseDuringARun) {
  TfrmDBDiff w;
  w.show();
  toOptions(w);
  toRun(w);
  bool sawRun = false;
  // A zero-delay timer only fires once events are processed, which here happens inside the run
  // started by Finish; sawRun confirms that.
  QTimer::singleShot(0, &w, [&] {
    // Inside the run: only Stop acts.
    sawRun = w.isRunning();
    EXPECT_EQ(C<QPushButton>(&w, "btnCancel")->text(), "Stop!");
    EXPECT_TRUE(C<QPushButton>(&w, "btnCancel")->isEnabled());
    EXPECT_FALSE(C<QStackedWidget>(&w, "pgMain")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(&w, "btnBack")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
    // Stop ends the run, and the button's caption turns back to "&Close".
    C<QPushButton>(&w, "btnCancel")->click();
    EXPECT_EQ(C<QPushButton>(&w, "btnCancel")->text(), "&Close");
  });
  C<QPushButton>(&w, "btnFinish")->click();
  EXPECT_TRUE(sawRun);
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty()) << "no browser question after a stop";
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(C<QPushButton>(&w, "btnFinish")->isEnabled());
  // The run is stopped before the report is finished, and no r.htm exists afterwards.
  EXPECT_FALSE(QFile::exists(dir + "/r.htm")) << "a stopped run replaces nothing";

  // Back to the summary and forward again: another run; closing meanwhile waits for it.
  C<QPushButton>(&w, "btnBack")->click();
  C<QPushButton>(&w, "btnNext")->click();
  // With auto close off, the hiding checked after Finish can only come from the close requested
  // during the run.
  C<QCheckBox>(&w, "chkAutoClose")->setChecked(false);
  QTimer::singleShot(0, &w, [&] {
    // Both close and reject are tried during the run; the window must stay until the run ends.
    w.close();
    w.reject();
    EXPECT_TRUE(w.isVisible()) << "the run goes on";
  });
  // Yes makes the wizard hand the report to the desktop, and catcher must receive exactly that one
  // file.
  Prompts().AnswerBox(mrYes); // open the report
  C<QPushButton>(&w, "btnFinish")->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(QFile::exists(dir + "/r.htm"));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened.first().toLocalFile(), dir + "/r.htm");
}

TEST_F(SchemaDiffWizard, ProgressMessagesAndTheMenuCommand) {
  TfrmDBDiff w;
  // With wParam 1 the text goes to the label and the bar shows 0. With wParam 2, "100:…" sets the
  // bar to 100 and keeps the text after the first colon. When the part before the colon is not a
  // number, as in "x:half", the bar shows 50 and only "half" is kept. A leading colon or no colon
  // keeps the whole text, with 50.
  const struct {
    int wParam;
    const char* text;
    int bar;
    const char* label;
  } cases[] = {
      {1, "Comparing schema for t", 0, "Comparing schema for t"},
      {2, "100:Fetching info for a:b", 100, "Fetching info for a:b"},
      {2, "x:half", 50, "half"},
      {2, ":only", 50, ":only"},
      {2, "no colon", 50, "no colon"},
  };
  // The cases run in order on one window, each checked right after its message.
  for (const auto& c : cases) {
    SendMessage(&w, WM_PROGRESS_TEXT, c.wParam, 0, QString::fromUtf8(c.text));
    EXPECT_EQ(C<QProgressBar>(&w, "pbProgress")->value(), c.bar) << c.text;
    EXPECT_EQ(C<QLabel>(&w, "lblProgress")->text(), QString::fromUtf8(c.label)) << c.text;
  }

  // A main form without options; its menu item must open the wizard fresh, with New chosen and no
  // template name.
  TMainForm main(QStringList{QCoreApplication::applicationFilePath()});
  QAction* item = main.findChild<QAction*>("SchemaDiff1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Schema Diff ...");
  QMenu* diff = main.findChild<QMenu*>("mnuDBDiff");
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->title(), "Database Diff");
  bool shown = false;
  WhenShown<TfrmDBDiff>([&](TfrmDBDiff* d) {
    shown = C<QToolButton>(d, "btnNewTemplate")->isChecked() && C<QLineEdit>(d, "txtTemplateFileName")->text().isEmpty();
    C<QPushButton>(d, "btnCancel")->click();
  });
  // The callback cancels the wizard, and shown records what it saw when it appeared.
  item->trigger();
  EXPECT_TRUE(shown);
}

} // namespace

#include "test_schemadiff_wizard.moc"
