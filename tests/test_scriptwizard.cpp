// The Data Scripting Wizard: its pages and buttons, templates chosen and saved, a run with Stop,
// Copy and Save, and the query window's commands that open it.
#include "export/ExpToScript.h"
#include "support/FormSupport.h"
#include "support/PlantedLink.h"
#include "test_work_shared.h"

#include "app/Main.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QStackedWidget>

#include <sys/stat.h>

namespace {

// Each test gets a fresh SQLite database holding a three-row people table and a new temporary
// directory for scripts, templates and planted links.
class ScriptWizard : public ::testing::Test {
protected:
  void SetUp() override {
    // Recorded prompts are cleared first because the tests compare the full list of asked texts,
    // so messages left over from an earlier test would break those comparisons.
    Prompts().Clear();
    ResetWorkSettings();
    dsn = NewSqliteDsn(nullptr, QStringLiteral("wiz"));
    db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("u"), QStringLiteral("p"), dsn, true);
    // The connection is checked before any SQL runs, so a failed connect stops here instead of
    // showing up as a confusing table error.
    ASSERT_TRUE(db->IsConnected());
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table people (id integer, name varchar(40))")));
    // Three rows with ids 1 to 3 produce the "VALUES (3, 'Cy')" line and the "Total records
    // processed: 3" trailer that FinishCopyAndSave expects.
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("insert into people values (1, 'Ann'), (2, 'Bob'), (3, 'Cy')")));
    dir = NewTmpDir(QStringLiteral("wizfiles"));
  }
  // Shows the wizard modally for the query and table; steps run inside its modal loop, then the
  // wizard is closed.
  void Run(const QString& query, const QString& table, std::function<void(TfrmExportToScriptDlg*)> steps) {
    TfrmExportToScriptDlg wizard;
    bool ran = false;
    // The handler is registered before doModal because doModal does not return until the wizard
    // closes; all the steps must run from inside its modal loop.
    WhenShown<TfrmExportToScriptDlg>([&](TfrmExportToScriptDlg* w) {
      steps(w);
      ran = true;
      // Closing the wizard here is what lets doModal return; without it the test would block.
      w->btnCancelClick();
    });
    wizard.doModal(db.get(), query, table);
    // This guards against the callback never running, for example if doModal returned without
    // showing the wizard.
    EXPECT_TRUE(ran);
  }
  // The result is compared against the named page widgets (tbPickTemplate, tbOptions, tbResults)
  // to tell which wizard step is showing.
  static QWidget* Page(TfrmExportToScriptDlg* w) { return Ctl<QStackedWidget>(w, "pgcWizard")->currentWidget(); }
  static QString Script(TfrmExportToScriptDlg* w) { return Ctl<QsciScintilla>(w, "txtResults")->text(); }

  QString dsn, dir;
  std::unique_ptr<TDirectDB> db;
  // Ordering by id makes Cy, id 3, the last row, which is the insert the script checks look for.
  const QString query = QStringLiteral("select id, name from people order by id");
};

} // namespace

TEST_F(ScriptWizard, PagesAndButtons) {
  Run(query, QString(), [](TfrmExportToScriptDlg* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Data Scripting Wizard"));
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbPickTemplate"));
    EXPECT_TRUE(Ctl<QToolButton>(w, "btnNewTemplate")->isChecked());
    // On the first page only Next and Cancel can act; Finish, Back, Save and Stop all start
    // disabled.
    for (QWidget* off : {(QWidget*)Ctl<QPushButton>(w, "btnFinish"), (QWidget*)Ctl<QPushButton>(w, "btnBack"), (QWidget*)Ctl<QPushButton>(w, "btnSave"), (QWidget*)Ctl<QPushButton>(w, "btnStop")})
      EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(Ctl<QLineEdit>(w, "txtTemplateFileName")->isHidden());
    Ctl<QToolButton>(w, "btnExistingTemplate")->click();
    EXPECT_FALSE(Ctl<QToolButton>(w, "btnNewTemplate")->isChecked());
    EXPECT_FALSE(Ctl<QLineEdit>(w, "txtTemplateFileName")->isHidden());
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnBrowseTemplate")->isHidden());
    // Clicking the checked Existing button again unchecks it, leaving neither button checked; the
    // file name field hides again, the same as for New.
    Ctl<QToolButton>(w, "btnExistingTemplate")->click(); // both up counts as New
    EXPECT_FALSE(Ctl<QToolButton>(w, "btnNewTemplate")->isChecked());
    EXPECT_TRUE(Ctl<QLineEdit>(w, "txtTemplateFileName")->isHidden());

    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbOptions"));
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnBack")->isEnabled());
    EXPECT_TRUE(Ctl<QRadioButton>(w, "rdbNLReplaceCRLF")->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(w, "chkQueryTerminator")->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(w, "chkGenCreateTable")->isChecked());
    EXPECT_FALSE(Ctl<QLineEdit>(w, "txtTemplateFileName2")->isEnabled());
    // The save-template box enables the second name field and its label. It is clicked again at 89
    // so that Next does not raise the missing-template-name notice.
    Ctl<QCheckBox>(w, "chkSaveTemplate")->click();
    EXPECT_TRUE(Ctl<QLineEdit>(w, "txtTemplateFileName2")->isEnabled());
    EXPECT_TRUE(Ctl<QLabel>(w, "lblTemplateFileName2")->isEnabled());
    Ctl<QCheckBox>(w, "chkSaveTemplate")->click();

    // A name of only spaces counts as blank: Next shows one prompt and stays on the options page.
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("   "));
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbOptions")) << "a blank table name keeps the page";
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Please provide the target table name")});

    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("copy"));
    Ctl<QPushButton>(w, "btnNext")->click();
    // On the results page Finish becomes the only way forward, and the output-to-file controls
    // stay hidden.
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbResults"));
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnFinish")->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_EQ(Ctl<QLabel>(w, "lblStatus")->text(), QStringLiteral("Click to finish button to generate script"));
    EXPECT_TRUE(Ctl<QCheckBox>(w, "chkSaveOutputToFile")->isHidden());
    EXPECT_TRUE(Ctl<QLineEdit>(w, "txtOutputFileName")->isHidden());

    Ctl<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbOptions"));
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnFinish")->isEnabled());
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnNext")->isEnabled());
    // Back from the options page returns to the first page, where Back is disabled again.
    Ctl<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbPickTemplate"));
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnBack")->isEnabled());
  });
}

TEST_F(ScriptWizard, FinishCopyAndSave) {
  const QString saved = dir + QStringLiteral("/script.sql");
  // The table passed to the wizard prefills txtTableName, so no name has to be typed (checked at
  // 119).
  Run(query, QStringLiteral("copy"), [&](TfrmExportToScriptDlg* w) {
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtTableName")->text(), QStringLiteral("copy"));
    Ctl<QRadioButton>(w, "rdbNLAsIs")->setChecked(true);
    Ctl<QCheckBox>(w, "chkQueryTerminator")->setChecked(false);
    Ctl<QCheckBox>(w, "chkGenCreateTable")->setChecked(true);
    Ctl<QPushButton>(w, "btnNext")->click();
    // The checks right after this click expect the run to be complete by the time click() returns.
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_EQ(w->GetSettings().GetNewLineMode(), NLAsIs);
    EXPECT_FALSE(w->GetSettings().GetTerminator());
    const QString script = Script(w);
    EXPECT_TRUE(script.contains(QStringLiteral("create table copy (")));
    // Identifiers are double-quoted, and with as-is newlines a CRLF separates the column list from
    // VALUES.
    EXPECT_TRUE(script.contains(QStringLiteral("INSERT INTO \"copy\"(\"id\", \"name\")\r\nVALUES (3, 'Cy')")));
    // Because the terminator box is unchecked, no GO separator lines appear.
    EXPECT_FALSE(script.contains(QStringLiteral("\r\nGO\r\n")));
    EXPECT_TRUE(script.endsWith(QStringLiteral("-- Total records processed: 3\r\n"))) << script.toStdString();
    EXPECT_EQ(Ctl<QLabel>(w, "lblStatus")->text(), QStringLiteral("Processing record number 3"));
    // After a run, the Stop button is relabelled Copy; clicking it puts the whole script on the
    // clipboard.
    EXPECT_EQ(Ctl<QPushButton>(w, "btnStop")->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnSave")->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnFinish")->isEnabled());

    // Clearing the clipboard first ensures that earlier clipboard contents cannot satisfy the
    // comparison.
    QGuiApplication::clipboard()->clear();
    Ctl<QPushButton>(w, "btnStop")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), script);

    // The queued path is what the next file dialog returns.
    Prompts().AnswerFile(saved);
    Ctl<QPushButton>(w, "btnSave")->click();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), script);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(saved).constData(), &st), 0);
    // Only the owner may read or write the saved script; the other permission bits must be clear.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a script holds data";
    // A link planted at the chosen name: refused with the reason, the link's file untouched.
    const planted::TPlantedLink link(dir + QStringLiteral("/linked.sql"));
    // If the link could not be planted, the refusal check below would prove nothing.
    ASSERT_TRUE(link.Planted());
    Prompts().Clear();
    Prompts().AnswerFile(link.Path());
    Ctl<QPushButton>(w, "btnSave")->click();
    EXPECT_EQ(link.Damage(), QString());
    // After the clear there are exactly two entries: the file dialog, then the refusal box at
    // index 1.
    ASSERT_EQ(Prompts().Asked().size(), 2);
    EXPECT_TRUE(Prompts().Asked()[1].Text.endsWith(QStringLiteral("It is a symbolic link."))) << Prompts().Asked()[1].Text.toStdString();

    // Back to the options and forward again: another run.
    Ctl<QPushButton>(w, "btnBack")->click();
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnFinish")->isEnabled());
    Ctl<QPushButton>(w, "btnFinish")->click();
    // The second run replaces the editor text, so there are 3 inserts, not 6.
    EXPECT_EQ(Script(w).count(QStringLiteral("INSERT INTO")), 3) << "the editor holds the new run only";
  });
}

TEST_F(ScriptWizard, TemplatesSavedChosenAndMissing) {
  const QString tpl = dir + QStringLiteral("/people.tpl");
  // Saving with no name: the notice, and the wizard goes on.
  Run(query, QStringLiteral("copy"), [&](TfrmExportToScriptDlg* w) {
    Ctl<QPushButton>(w, "btnNext")->click();
    // The box is checked but no name is given; Next shows the notice and still moves to the
    // results page.
    Ctl<QCheckBox>(w, "chkSaveTemplate")->click();
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("No file name specified for template file. Template will not be saved")});
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbResults"));
  });
  // Saved with a name.
  Prompts().Clear();
  Run(query, QStringLiteral("people_copy"), [&](TfrmExportToScriptDlg* w) {
    Ctl<QPushButton>(w, "btnNext")->click();
    // The comment newline mode and the people_copy table are stored in the template, so loading it
    // later can be checked against them.
    Ctl<QRadioButton>(w, "rdbNLComment")->setChecked(true);
    Ctl<QCheckBox>(w, "chkSaveTemplate")->click();
    Ctl<QLineEdit>(w, "txtTemplateFileName2")->setText(tpl);
    Ctl<QPushButton>(w, "btnNext")->click();
  });
  // A save with a valid name asks nothing at all.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'\n').toStdString();
  ASSERT_TRUE(QFile::exists(tpl));

  // Chosen through Browse: the template's query and table replace those passed in.
  Prompts().Clear();
  // A different query and an empty table are passed in, so the later checks show the template's
  // values win.
  Run(QStringLiteral("select 'other' as x"), QString(), [&](TfrmExportToScriptDlg* w) {
    Ctl<QToolButton>(w, "btnExistingTemplate")->click();
    Prompts().AnswerFile(tpl);
    Ctl<QPushButton>(w, "btnBrowseTemplate")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("<file dialog>")});
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtTemplateFileName")->text(), tpl);
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtTableName")->text(), QStringLiteral("people_copy"));
    EXPECT_TRUE(Ctl<QRadioButton>(w, "rdbNLComment")->isChecked());
    Ctl<QPushButton>(w, "btnNext")->click();
    Ctl<QPushButton>(w, "btnFinish")->click();
    // Three inserts into people_copy, and none mentioning "other", prove the template's query ran
    // instead of the one passed in.
    EXPECT_EQ(Script(w).count(QStringLiteral("INSERT INTO \"people_copy\"")), 3) << Script(w).toStdString();
    EXPECT_FALSE(Script(w).contains(QStringLiteral("other")));
  });

  // A missing file: both boxes, and the page stays.
  Prompts().Clear();
  Run(query, QString(), [&](TfrmExportToScriptDlg* w) {
    Ctl<QToolButton>(w, "btnExistingTemplate")->click();
    Ctl<QLineEdit>(w, "txtTemplateFileName")->setText(dir + QStringLiteral("/nothing.tpl"));
    // A missing template brings up two boxes in this order, and the wizard stays on the first
    // page.
    Ctl<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(Page(w), Ctl<QWidget>(w, "tbPickTemplate"));
    EXPECT_EQ(Prompts().AskedTexts(),
              (QStringList{QStringLiteral("Template file name not found. Please select a different file name or create a new template"),
                           QStringLiteral("Unable to load template from ") + dir + QStringLiteral("/nothing.tpl")}));
  });
}

TEST_F(ScriptWizard, StopDuringARunAndNoClosing) {
  // The recursive CTE adds ids 4 to 400000, making the run long enough to stop partway through.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("with recursive n(i) as (select 4 union all select i + 1 from n where i < 400000) "
                                         "insert into people select i, 'person ' || i from n")));
  Run(query, QStringLiteral("copy"), [&](TfrmExportToScriptDlg* w) {
    Ctl<QPushButton>(w, "btnNext")->click();
    Ctl<QPushButton>(w, "btnNext")->click();
    bool refusedClose = false, backOff = false;
    int labelMoves = 0;
    QString lastLabel;
    // The user watches the label, tries to close the wizard, then presses Stop.
    QTimer* user = Every(10, [&] {
      // Nothing happens until Finish has started a run.
      if (!w->IsRunning())
        return false;
      if (Ctl<QLabel>(w, "lblStatus")->text() != lastLabel) {
        lastLabel = Ctl<QLabel>(w, "lblStatus")->text();
        ++labelMoves;
      }
      if (labelMoves < 3)
        return false;
      // backOff holds only if Back, Cancel and Finish are all disabled while the run is going.
      backOff = !Ctl<QPushButton>(w, "btnBack")->isEnabled() && !Ctl<QPushButton>(w, "btnCancel")->isEnabled() && !Ctl<QPushButton>(w, "btnFinish")->isEnabled();
      w->reject();
      // The wizard still being visible after reject() means closing was refused during the run.
      refusedClose = w->isVisible();
      Ctl<QPushButton>(w, "btnStop")->click();
      return true;
    });
    // This click returns once the run ends, here ended by the Stop press inside the timer. The
    // timer is then deleted so it cannot fire on the idle wizard.
    Ctl<QPushButton>(w, "btnFinish")->click();
    delete user;
    EXPECT_TRUE(refusedClose);
    EXPECT_TRUE(backOff);
    const QString script = Script(w);
    // The number after the trailer marker is parsed; for example, "-- Total records processed:
    // 1234\r\n" gives 1234.
    const int total = script.section(QStringLiteral("-- Total records processed: "), 1).trimmed().toInt();
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 400000) << "Stop ended the run";
    // The trailer counts only the records actually written: its total matches the number of INSERT
    // statements.
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO")), total);
    EXPECT_EQ(Ctl<QPushButton>(w, "btnStop")->text(), QStringLiteral("Copy"));
    // Once the run has stopped, Cancel is enabled again.
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnCancel")->isEnabled());
  });
}

// ---- The query window's commands --------------------------------------------------------------------

TEST(ScriptWizardFromQueryWindow, EditorPopupOpensItForTheSelection) {
  Prompts().Clear();
  ResetWorkSettings();
  const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("wizw"));
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table t (a integer)")));
  QPointer<TfrmWork> w = OpenWorkWindow(dsn);
  ASSERT_TRUE(WaitFor([&] { return w->connected; }));
  Editor(w)->setText(QStringLiteral("select 1 as one\nselect a from t"));
  Editor(w)->setSelection(1, 0, 1, 15);

  // The placeholder values make the comparisons fail if the dialog never shows.
  QString seenQuery = QStringLiteral("<not shown>"), seenTable = QStringLiteral("<not shown>");
  auto look = [&](TfrmExportToScriptDlg* d) {
    seenQuery = d->GetSettings().GetQuery();
    seenTable = d->GetSettings().GetTableName();
    d->btnCancelClick();
  };
  QAction* item = w->ppmQuery->findChild<QAction*>(QStringLiteral("GenerateInsertScripts1"));
  ASSERT_TRUE(item);
  WhenShown<TfrmExportToScriptDlg>(look);
  item->trigger();
  EXPECT_EQ(seenQuery, QStringLiteral("select a from t"));
  // The editor popup passes a query with no table name.
  EXPECT_EQ(seenTable, QString());

  // The entry point of the catalog's commands: a query and its table.
  WhenShown<TfrmExportToScriptDlg>(look);
  // This entry point passes both a query and a table, and the wizard receives both unchanged.
  w->OpenDataScriptingWizard(QStringLiteral("select \"a\" from \"t\""), QStringLiteral("t"));
  EXPECT_EQ(seenQuery, QStringLiteral("select \"a\" from \"t\""));
  EXPECT_EQ(seenTable, QStringLiteral("t"));
  CloseTestWindow(w);
}

TEST(ScriptWizardFromQueryWindow, MainMenuOpensItForTheActiveWindow) {
  QApplication::setQuitOnLastWindowClosed(false);
  Prompts().Clear();
  ResetWorkSettings();
  // With AskAssoc set to No, start-up asks no ".sql" association question that nothing in the test
  // would answer.
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
  const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("wizm"));
  auto form = std::make_unique<TMainForm>(
      QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn, QStringLiteral("-utester")});
  // tmrMain is stopped so its start-up jobs do not run during the test.
  form->tmrMain->stop();
  form->show();
  QAction* item = Ctl<QAction>(form.get(), "ExportINSERTscripts1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), QStringLiteral("Export INSERT scripts"));
  QAction* submenu = Ctl<QMenu>(form.get(), "QueryExportItem")->menuAction();
  // The export submenu stays disabled until a query window exists.
  EXPECT_FALSE(submenu->isEnabled()) << "no query window";
  Ctl<QAction>(form.get(), "FileNewItem")->trigger();
  ASSERT_TRUE(WaitFor([&] { return form->ActiveWork() && form->ActiveWork()->connected; }));
  EXPECT_TRUE(submenu->isEnabled());
  EXPECT_TRUE(item->isEnabled());
  TfrmWork* w = form->ActiveWork();
  // With nothing selected, the whole editor text becomes the wizard's query (checked at 319).
  Editor(w)->setText(QStringLiteral("select 42 as answer"));
  QString seen;
  WhenShown<TfrmExportToScriptDlg>([&](TfrmExportToScriptDlg* d) {
    seen = d->GetSettings().GetQuery();
    d->btnCancelClick();
  });
  item->trigger();
  EXPECT_EQ(seen, QStringLiteral("select 42 as answer"));
  // Marking every editor unmodified keeps form->close() from asking to save.
  for (QMdiSubWindow* sub : Ctl<QMdiArea>(form.get(), "MDIClient")->subWindowList())
    if (auto* work = qobject_cast<TfrmWork*>(sub->widget()))
      work->SetEditorModified(false);
  form->close();
  // Windows scheduled for deletion are deleted now, before the main form goes out of scope.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
