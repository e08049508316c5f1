// The main window headless: start-up (settings, debug mode, the file to open, the ".sql"
// association question), its menus and messages, the start-up jobs of its timer, and what it
// stores when it closes.
#include "app/About.h"
#include "app/Main.h"
#include "app/Work.h"
#include "app/YesNo.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    OpenSettingsRegistry();
    for (const char* name : {"LastMax", "LastHeight", "LastWidth", "LastLeft", "LastTop", "ResultsetFontSize",
                             "ResultInGrid"})
      WriteSetting(name, "");
    // This test program is not named korvel: once it is registered for ".sql" files every start
    // would ask again. The association test asks on purpose.
    WriteSetting("AskAssoc", "No");
    // The shipped drivers were offered once: the start-up check only verifies their paths.
    WriteSetting("ODBCDriversRegistered", "Yes");
    DebugMode = false;
  }
  void TearDown() override {
    CloseDebugLog();
    DebugMode = false;
  }
  // A main window started on the command line args (after the program's path).
  std::unique_ptr<TMainForm> start(const QStringList& args) {
    return std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath()} + args);
  }
  static QString debugLog() {
    QFile f(DebugLogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

} // namespace

TEST_F(ShellTest, StartUpInDebugModeWithAFile) {
  QFile::remove(DebugLogFileName());
  {
    QFile old(DebugLogFileName());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier entry\r\n");
  }
  auto form = start({"-G", "/home/someone/My Query.sql"});
  EXPECT_EQ(form->windowTitle(), "Korvel; DEBUG MODE");
  EXPECT_TRUE(DebugMode);
  EXPECT_EQ(PendingFileName, "/home/someone/My Query.sql");
  EXPECT_TRUE(form->OpensFirstWindow());
  EXPECT_TRUE(form->tmrMain->isActive());
  EXPECT_EQ(form->tmrMain->interval(), 500);
  const QString log = debugLog();
  EXPECT_TRUE(log.startsWith("earlier entry\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("; ################### NEW DEBUG STARTED ##################\r\n"));

  // The menu bar: the menus of this build, nothing dead.
  QStringList menus;
  for (QAction* a : form->menuBar()->actions())
    menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Query", "T&ools", "&Window", "&Help"}));
  EXPECT_FALSE(C<QMenu>(form.get(), "WindowMenu")->actions().value(0)->isEnabled()); // no query window
  EXPECT_TRUE(C<QMdiArea>(form.get(), "MDIClient")->subWindowList().isEmpty());

  // The status line shows hints.
  QStatusTipEvent tip("Exit this application");
  QApplication::sendEvent(form.get(), &tip);
  EXPECT_EQ(form->statusBar()->currentMessage(), "Exit this application");

  // The start-up jobs run once, 500 ms after start; then the first query window opens.
  ASSERT_TRUE(WaitFor([&] { return form->StartupJobsDone(); }, 5000));
  EXPECT_FALSE(form->tmrMain->isActive());
  ASSERT_TRUE(WaitFor([&] { return C<QMdiArea>(form.get(), "MDIClient")->subWindowList().size() == 1; }));
  // Not shown yet, it has neither connected nor opened the file: it opens it when shown.
  EXPECT_EQ(C<QMdiArea>(form.get(), "MDIClient")->subWindowList().value(0)->windowTitle(),
            "Not connected: Query - Untitled");
  EXPECT_EQ(PendingFileName, "/home/someone/My Query.sql");
  form->close();
  EXPECT_FALSE(IsDebugLogOpen());
}

TEST_F(ShellTest, SettingsReadAtStartUp) {
  struct Case {
    QMap<QString, QString> stored;
    bool maximized;
    QSize size;
    bool resultInGrid;
    int fontSize;
  } cases[] = {
      {{{"LastMax", "1"}, {"LastWidth", "300"}, {"ResultsetFontSize", "12"}}, true, QSize(728, 593), true, 12},
      {{{"LastWidth", "0"}, {"LastHeight", "500"}}, false, QSize(728, 500), true, 8},
      {{{"LastWidth", "640"}, {"LastHeight", "x"}, {"ResultInGrid", "0"}, {"ResultsetFontSize", "10"}}, false,
       QSize(640, 593), false, 10},
      // A font size that is not a number takes its default; start-up goes on. No placement
      // stored: a size that suits the screen (below).
      {{{"ResultsetFontSize", "abc"}, {"ResultInGrid", "yes"}}, false, QSize(), false, 8},
  };
  for (const Case& c : cases) {
    SetUp();
    for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
      WriteSetting(it.key(), it.value());
    auto form = start({});
    EXPECT_EQ(form->StartsMaximized(), c.maximized);
    if (!c.maximized) {
      const QSize fitted =
          TMainForm::FittedGeometry(QGuiApplication::primaryScreen()->availableGeometry(), QSize(728, 593)).size();
      EXPECT_EQ(form->size(), c.size.isValid() ? c.size : fitted);
    }
    EXPECT_EQ(Settings().ResultInGrid, c.resultInGrid);
    EXPECT_EQ(C<QAction>(form.get(), "mnuResultGrid")->isChecked(), c.resultInGrid);
    EXPECT_EQ(C<QAction>(form.get(), "mnuResultText")->isChecked(), !c.resultInGrid);
    EXPECT_EQ(Settings().ResultsetFontSize, c.fontSize) << c.stored.value("ResultsetFontSize").toStdString();
    EXPECT_TRUE(form->tmrMain->isActive());
  }
}

// Without a stored placement the window opens at a size that suits the screen, centred on it.
TEST(MainWindowPlacement, FirstStartFitsTheScreen) {
  const struct {
    QRect available;
    QRect fitted;
  } cases[] = {{QRect(0, 0, 1600, 1000), QRect(160, 100, 1280, 800)},
               {QRect(0, 0, 1920, 1050), QRect(192, 105, 1536, 840)},
               {QRect(100, 40, 800, 600), QRect(136, 43, 728, 593)}, // never below the designed size
               {QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)}};     // unless the screen is smaller
  for (const auto& c : cases)
    EXPECT_EQ(TMainForm::FittedGeometry(c.available, QSize(728, 593)), c.fitted) << c.available.width();
}

TEST_F(ShellTest, PlacementStoredAtClose) {
  WriteSetting("LastLeft", "abc"); // not a number: the designed position stays
  auto form = start({});
  form->show();
  form->resize(700, 450);
  form->move(40, 30);
  form->close();
  EXPECT_EQ(ReadSetting("LastMax", ""), "0");
  EXPECT_EQ(ReadSetting("LastWidth", ""), "700");
  EXPECT_EQ(ReadSetting("LastHeight", ""), "450");
  EXPECT_EQ(ReadSetting("LastLeft", ""), QString::number(form->x()));
  EXPECT_EQ(ReadSetting("MaxErrorsInExport", ""), QString::number(Settings().MaxErrorsInExport));

  // Maximized: only "LastMax" changes.
  auto big = start({});
  big->showMaximized();
  ASSERT_TRUE(WaitFor([&] { return big->isMaximized(); }, 2000));
  big->close();
  EXPECT_EQ(ReadSetting("LastMax", ""), "1");
  EXPECT_EQ(ReadSetting("LastWidth", ""), "700");
  // And the next start is maximized.
  EXPECT_TRUE(start({})->StartsMaximized());
}

TEST_F(ShellTest, SqlAssociation) {
  const QString self = QCoreApplication::applicationFilePath();
  // Nothing registered: an unattended run leaves it so; any other start registers this program
  // without a question.
  QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
  ASSERT_TRUE(FindAssociatedProgram("sql").isEmpty());
  WriteSetting("AskAssoc", "Yes");
  for (const char* unattended : {"-a", "-qx.sql"}) {
    start({unattended})->tmrMain->stop();
    EXPECT_TRUE(FindAssociatedProgram("sql").isEmpty()) << unattended;
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list")) << unattended;
  }
  start({})->tmrMain->stop();
  if (FindAssociatedProgram("sql").isEmpty())
    GTEST_SKIP() << "no MIME type for .sql files on this system";
  EXPECT_EQ(FindAssociatedProgram("sql"), self);
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  struct Case {
    QStringList args;
    QString askAssoc;
    int answer;           // -1: no question expected
    bool registersUs;
    QString askAssocAfter;
  } cases[] = {
      {{}, "Yes", 3, true, "No"},      // Yes, don't ask again
      {{}, "Yes", 2, true, "Yes"},     // Yes
      {{}, "Yes", 0, false, "Yes"},    // No
      {{}, "Yes", 1, false, "No"},     // No, don't ask again
      {{}, "No", -1, false, "No"},     // never asked again
      {{"-a"}, "Yes", -1, false, "Yes"},   // an unattended run asks nothing
      {{"-qx.sql"}, "Yes", -1, false, "Yes"},
  };
  for (const Case& c : cases) {
    RegisterFileAssociation("sql", "/usr/bin/other-editor");
    ASSERT_EQ(FindAssociatedProgram("sql"), "/usr/bin/other-editor");
    WriteSetting("AskAssoc", c.askAssoc);
    bool asked = false;
    if (c.answer >= 0) {
      WhenShown<TfrmAskYesNo>([&asked, &c](TfrmAskYesNo* d) {
        asked = true;
        EXPECT_EQ(d->windowTitle(), "");
        EXPECT_EQ(C<QLabel>(d, "lblMessage")->text(),
                  "The extension SQL is associated with another program. Do you wish to associate it with Korvel?");
        EXPECT_TRUE(C<QPushButton>(d, "btnYes")->isDefault());
        C<QCheckBox>(d, "rdbDontAsk")->setChecked(c.answer == 1 || c.answer == 3);
        C<QPushButton>(d, c.answer >= 2 ? "btnYes" : "btnNo")->click();
      });
    }
    auto form = start(c.args);
    form->tmrMain->stop();
    EXPECT_EQ(asked, c.answer >= 0) << c.answer;
    EXPECT_EQ(FindAssociatedProgram("sql"), c.registersUs ? self : QString("/usr/bin/other-editor")) << c.answer;
    EXPECT_EQ(ReadSetting("AskAssoc", "Yes"), c.askAssocAfter) << c.answer;
  }
  // What would have been asked goes to the debug log in an unattended run.
  RegisterFileAssociation("sql", "/usr/bin/other-editor");
  WriteSetting("AskAssoc", "Yes");
  QFile::remove(DebugLogFileName());
  start({"-a", "-G"})->tmrMain->stop();
  EXPECT_TRUE(debugLog().contains("The extension SQL is associated with another program.")) << debugLog().toStdString();
}

TEST_F(ShellTest, MessagesMenusAndUsage) {
  auto form = start({"-?"});
  form->tmrMain->stop();
  // WM_DB_ERRORS is accepted and ignored.
  EXPECT_EQ(SendMessage(form.get(), WM_DB_ERRORS), 0);
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // The result mode items switch the setting.
  C<QAction>(form.get(), "mnuResultText")->trigger();
  EXPECT_FALSE(Settings().ResultInGrid);
  EXPECT_EQ(ReadSetting("ResultInGrid", ""), "0");
  EXPECT_FALSE(C<QAction>(form.get(), "mnuResultGrid")->isChecked());
  C<QAction>(form.get(), "mnuResultGrid")->trigger();
  EXPECT_TRUE(Settings().ResultInGrid);
  EXPECT_EQ(ReadSetting("ResultInGrid", ""), "1");
  EXPECT_FALSE(C<QAction>(form.get(), "mnuResultText")->isChecked());

  // "-?" without "-a" shows the usage box only where a user can see it: on the offscreen platform
  // nothing could close the box, and the usage goes to standard output instead.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  form->tmrMain->start(0);
  ASSERT_TRUE(WaitFor([&] { return form->StartupJobsDone(); }, 5000));
  EXPECT_EQ(Prompts().Asked().size(), 0);

  // About.
  TfrmAbout about(form.get());
  frmAbout = &about;
  bool shown = false;
  WhenShown<TfrmAbout>([&shown](TfrmAbout* d) {
    shown = true;
    d->accept();
  });
  C<QAction>(form.get(), "HelpAboutItem")->trigger();
  frmAbout = nullptr;
  EXPECT_TRUE(shown);
}

TEST_F(ShellTest, UnattendedRunClosesAfterItsJobs) {
  auto form = start({"-a", "-x" + TestTmpDir() + "/missing.ket"});
  EXPECT_FALSE(form->OpensFirstWindow());
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->StartupJobsDone(); }, 5000));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->ExitStatus(), 1); // the export template is missing
  EXPECT_EQ(ReadSetting("LastMax", ""), "0"); // the close handler ran
}

namespace {

int g_logins = 0;
bool CountingLogin(const QStringList&, QString&, QString&, QString&, TConnOptions&) {
  ++g_logins;
  return false; // cancelled
}

} // namespace

TEST_F(ShellTest, FirstWindowTakesTheCommandLineLoginAndLaterWindowsAsk) {
  const QString dsn = NewSqliteDsn();
  g_logins = 0;
  TDirectDB::LoginHandler = &CountingLogin;
  auto form = start({"-d" + dsn, "-utester"});
  form->show();
  QMdiArea* area = C<QMdiArea>(form.get(), "MDIClient");
  ASSERT_TRUE(WaitFor([&] { return form->StartupJobsDone() && area->subWindowList().size() == 1; }));
  auto* first = qobject_cast<TfrmWork*>(area->subWindowList().value(0)->widget());
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor([&] { return first->connected; }));
  EXPECT_EQ(g_logins, 0) << "the first window connects without the dialog";
  EXPECT_EQ(first->db->GetDSN(), dsn);
  // The main window has forgotten them: the next window asks.
  EXPECT_TRUE(form->CmdLineOpt().DSN.isEmpty());
  EXPECT_TRUE(form->CmdLineOpt().UserId.isEmpty());
  form->FileNew();
  ASSERT_TRUE(WaitFor([&] { return area->subWindowList().size() == 2 && g_logins == 1; }));
  auto* second = qobject_cast<TfrmWork*>(area->subWindowList().value(1)->widget());
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->connected);
  TDirectDB::LoginHandler = nullptr;
  for (QMdiSubWindow* sub : area->subWindowList())
    if (auto* w = qobject_cast<TfrmWork*>(sub->widget()))
      w->SetEditorModified(false);
  form->close();
}
