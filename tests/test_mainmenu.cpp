// The main window's commands on its query windows: menus enabled by the windows there are and
// the run of the active one, new connections and files opened in new or current connections, the
// View, Query and Window commands, and the recent-file list with its settings.
#include "test_work_shared.h"

#include "app/Confedit.h"
#include "app/DrvSetup.h"
#include "app/Find_Rep.h"
#include "app/Main.h"
#include "app/ScriptW.h"
#include "design/ERDiag.h"
#include "design/NewTable.h"
#include "design/Wizard.h"
#include "export/ForDebug.h"
#include "export/HTMLWiz.h"
#include "platform/gui/Shell.h"
#include "support/FormSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QTabWidget>
#include <QTest>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <memory>

namespace {

// Catches the files and addresses handed to the desktop.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  void open(const QUrl& url) { opened << url; }
};

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Items that need a query window.
const char* const WindowItems[] = {
    "NewQueryPage1", "OpenFileinExistingConnection1", "FileSaveItem", "FileSaveAsItem", "mnuSaveWorkbook",
    "mnuSaveWorkbookAs", "mnuDisconnect", "FileCloseItem", "EditUndoItem", "EditCutItem", "EditCopyItem",
    "EditPasteItem", "SelectAll1", "CommentBlock1", "UncommentBlock1", "IndentCode1", "UndentCode1", "QueryHistory1",
    "ViewQueryItem", "ViewResultsItem", "ViewCatalogItem", "mnuRefreshCatalog", "QueryClearWindowItem",
    "WindowTileItem", "WindowCascadeItem", "WindowArrangeItem", "FilePrintItem", "Find1", "SearchAgain1", "Replace1",
    "NewTableWizard1", "QueryPublishasHTMLItem", "mnuNewQueryWizard", "mnuExistingQueryWizard", "DrawERDiagram1"};
// Items that never need one.
const char* const FreeItems[] = {"FileNewItem", "FileOpenItem", "FileExitItem", "mnuResultText", "mnuResultGrid",
                                 "mnuInline", "HelpAboutItem", "Cut21", "Copy21", "Paste21", "FilePrintSetupItem",
                                 "Options1", "SchemaDiff1", "DataDiff1", "mnuAllTables", "ModifyExportTemplateFile1",
                                 "mnuKorvelHelp", "mnuRegisterODBCDrivers"};

class MainMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    ResetWorkSettings();
    WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
    WriteSetting(QStringLiteral("ChildMax"), QStringLiteral("0"));
    for (int n = 1; n <= 10; ++n)
      WriteSetting(QStringLiteral("RecentFile%1").arg(n), QString());
    QString path;
    dsn = NewSqliteDsn(&path, QStringLiteral("menu"));
    // The driver hands rows over as it steps through them: a long result is stopped while it
    // arrives, not read whole first (which takes a minute under the sanitizers).
    const QString streaming = dsn + QStringLiteral(" Step");
    RegisterDsn(streaming, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("StepAPI=1")});
    dsn = streaming;
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table t(id integer)")));
    dir = NewTmpDir(QStringLiteral("menu"));
    TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), true);
  }
  void TearDown() override {
    if (form) {
      for (QMdiSubWindow* sub : Area()->subWindowList())
        if (auto* w = qobject_cast<TfrmWork*>(sub->widget())) {
          w->SetEditorModified(false);
          for (TQuerySet* page : w->querySets)
            page->modified = false;
        }
      form->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      form.reset();
    }
    TDirectDB::LoginHandler = nullptr;
  }
  // A main window started on "-d<dsn> -utester", shown, its start-up jobs not run.
  void Start() {
    form = std::make_unique<TMainForm>(
        QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn, QStringLiteral("-utester")});
    form->tmrMain->stop();
    form->resize(1000, 750);
    form->show();
  }
  QAction* Item(const char* name) { return Ctl<QAction>(form.get(), name); }
  QMdiArea* Area() { return Ctl<QMdiArea>(form.get(), "MDIClient"); }
  // Settles the queued menu updates and window deletions.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  TfrmWork* NewWindow() {
    Item("FileNewItem")->trigger();
    Settle();
    return form->ActiveWork();
  }
  bool CloseActive() {
    QPointer<TfrmWork> w = form->ActiveWork();
    if (!w)
      return false;
    w->SetEditorModified(false);
    Item("FileCloseItem")->trigger();
    return WaitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return w.isNull();
    });
  }
  QStringList RecentSettings() {
    QStringList out;
    for (int n = 1; n <= 10; ++n)
      out << ReadSetting(QStringLiteral("RecentFile%1").arg(n), QString());
    return out;
  }
  QString dsn, dir;
  std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(MainMenuTest, MenusFollowTheWindowsAndTheirRuns) {
  Start();
  // The menus of this build.
  QStringList titles;
  for (QAction* a : form->menuBar()->actions())
    titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Query", "T&ools", "&Window", "&Help"}));
  EXPECT_EQ(Item("QueryExecuteItem")->shortcut(), QKeySequence(QStringLiteral("Alt+X")));
  EXPECT_EQ(Item("FileNewItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+N")));

  // No query window.
  for (const char* name : WindowItems)
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  for (const char* name : FreeItems)
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  EXPECT_FALSE(Ctl<QMenu>(form.get(), "QueryExportItem")->menuAction()->isEnabled());
  EXPECT_FALSE(Item("QueryExecuteItem")->isEnabled());
  EXPECT_FALSE(Item("QueryCancelItem")->isEnabled());
  const bool mark = Item("mnuInline")->isChecked();
  Item("mnuInline")->trigger(); // nothing to switch: the mark stays
  EXPECT_EQ(Item("mnuInline")->isChecked(), mark);

  // One window.
  TfrmWork* w = NewWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->connected);
  EXPECT_EQ(w->windowTitle(), dsn + QStringLiteral(": Query - Untitled 1"));
  EXPECT_TRUE(Item("mnuInline")->isChecked()) << "a new window sets the mark from its setting";
  for (const char* name : WindowItems)
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  EXPECT_TRUE(Ctl<QMenu>(form.get(), "QueryExportItem")->menuAction()->isEnabled());
  EXPECT_TRUE(Item("QueryExecuteItem")->isEnabled());
  EXPECT_FALSE(Item("QueryCancelItem")->isEnabled());

  // During a run Execute is off and Cancel on; Cancel stops the statement.
  const QString big = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                                     "select x from c");
  bool during = false;
  std::unique_ptr<QTimer> t(Every(10, [&] {
    TGridModel* g = ResultGridModel(w, 1);
    if (!g || DataRows(g) < 2000)
      return false;
    during = true;
    EXPECT_FALSE(Item("QueryExecuteItem")->isEnabled());
    EXPECT_TRUE(Item("QueryCancelItem")->isEnabled());
    Item("QueryCancelItem")->trigger();
    return true;
  }));
  Editor(w)->setText(big);
  Item("QueryExecuteItem")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }, 60000));
  EXPECT_TRUE(during);
  EXPECT_LT(DataRows(ResultGridModel(w, 1)), 20000000);
  EXPECT_TRUE(Item("QueryExecuteItem")->isEnabled());
  EXPECT_FALSE(Item("QueryCancelItem")->isEnabled());

  // A second window: numbered, listed in the Window menu, connected through the login.
  TfrmWork* second = NewWindow();
  ASSERT_NE(second, w);
  EXPECT_EQ(second->windowTitle(), dsn + QStringLiteral(": Query - Untitled 2"));
  QMenu* windowMenu = Ctl<QMenu>(form.get(), "WindowMenu");
  emit windowMenu->aboutToShow();
  QStringList listed;
  for (QAction* a : windowMenu->actions())
    if (a->isCheckable())
      listed << a->text();
  EXPECT_EQ(listed, QStringList({QStringLiteral("&1 ") + w->windowTitle(), QStringLiteral("&2 ") + second->windowTitle()}));
  windowMenu->actions().value(windowMenu->actions().size() - 2)->trigger();
  Settle();
  EXPECT_EQ(form->ActiveWork(), w);
  Item("WindowTileItem")->trigger();
  const QRect a = w->parentWidget()->geometry(), b = second->parentWidget()->geometry();
  EXPECT_FALSE(a.intersects(b)) << "tiled";
  Item("WindowCascadeItem")->trigger();
  EXPECT_NE(w->parentWidget()->pos(), second->parentWidget()->pos());

  // Closing every window disables the items again.
  ASSERT_TRUE(CloseActive());
  Settle();
  EXPECT_TRUE(Item("FileCloseItem")->isEnabled());
  ASSERT_TRUE(CloseActive());
  Settle();
  for (const char* name : WindowItems)
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  EXPECT_FALSE(Item("QueryExecuteItem")->isEnabled());
}

TEST_F(MainMenuTest, CommandsActOnTheActiveWindow) {
  Start();
  TfrmWork* w = NewWindow();
  ASSERT_NE(w, nullptr);
  auto* tabs = Ctl<QTabWidget>(w, "pgcMain");
  const auto current = [&] { return tabs->currentWidget()->objectName(); };
  Item("ViewCatalogItem")->trigger();
  EXPECT_EQ(current(), QStringLiteral("tbCatalog"));
  Item("ViewQueryItem")->trigger();
  EXPECT_EQ(current(), QStringLiteral("tbQuery"));
  Item("ViewResultsItem")->trigger(); // results are in the query tab: nothing
  EXPECT_EQ(current(), QStringLiteral("tbQuery"));
  // The inline mark switches the active window's arrangement.
  Item("mnuInline")->trigger();
  EXPECT_FALSE(Item("mnuInline")->isChecked());
  EXPECT_FALSE(w->resultsInQueryWindow);
  EXPECT_EQ(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QString()), QStringLiteral("0"));
  Item("ViewResultsItem")->trigger();
  EXPECT_EQ(current(), QStringLiteral("tbResult"));
  Item("ViewQueryItem")->trigger();
  // The View keys belong to the menu (the tabs underline the same letters but leave the keys).
  QApplication::setActiveWindow(form.get());
  Editor(w)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return Editor(w)->hasFocus(); }, 2000));
  int catalogShown = 0;
  QObject::connect(Item("ViewCatalogItem"), &QAction::triggered, form.get(), [&] { ++catalogShown; });
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(Editor(w), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(current(), QStringLiteral("tbCatalog"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(current(), QStringLiteral("tbQuery"));
  }
  EXPECT_EQ(catalogShown, 2);

  // Edit commands go to the editor on the query tab.
  Editor(w)->setText(QStringLiteral("select 'copied' as c"));
  Item("SelectAll1")->trigger();
  EXPECT_EQ(Editor(w)->selectedText(), QStringLiteral("select 'copied' as c"));
  Item("EditCopyItem")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("select 'copied' as c"));
  Item("EditCutItem")->trigger();
  EXPECT_TRUE(Editor(w)->text().isEmpty());
  // (Undo is an editor setting; the program's start-up switches it on.)
  Editor(w)->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
  Editor(w)->setText(QString());
  Item("Paste21")->trigger();
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'copied' as c"));
  Item("EditUndoItem")->trigger();
  EXPECT_TRUE(Editor(w)->text().isEmpty());
  Item("EditPasteItem")->trigger();

  // Execute runs the editor; the results are on the Result tab now.
  Item("QueryExecuteItem")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  ASSERT_NE(ResultGridModel(w, 1), nullptr);
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("copied"));
  EXPECT_EQ(current(), QStringLiteral("tbResult"));
  // Select All and Copy on the Result tab copy the grid.
  Item("SelectAll1")->trigger();
  Item("Copy21")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c\r\ncopied"));

  // Pages: New Query Page and New Query.
  Item("NewQueryPage1")->trigger();
  EXPECT_EQ(w->querySets.size(), 2);
  EXPECT_EQ(current(), QStringLiteral("tbQuery"));
  Item("QueryClearWindowItem")->trigger();
  EXPECT_EQ(w->querySets.size(), 3);

  // Save As through the main window's dialog: the page keeps the name written.
  Editor(w)->setText(QStringLiteral("select 3"));
  Prompts().AnswerFile(dir + QStringLiteral("/saved.txt"));
  Item("FileSaveAsItem")->trigger();
  EXPECT_EQ(w->currentFileName, dir + QStringLiteral("/saved.txt.sql"));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/saved.txt.sql")));
  // Save Workbook asks for a name the first time.
  Prompts().Clear();
  Prompts().AnswerFile(dir + QStringLiteral("/all.kwb"));
  Item("mnuSaveWorkbook")->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("<file dialog>")));
  EXPECT_EQ(w->workbookFileName, dir + QStringLiteral("/all.kwb"));
  // Open File in Existing Connection reads it back into the same window.
  Prompts().Clear();
  Prompts().AnswerFile(dir + QStringLiteral("/all.kwb"));
  Item("OpenFileinExistingConnection1")->trigger();
  EXPECT_EQ(w->querySets.size(), 3);
  EXPECT_EQ(Area()->subWindowList().size(), 1);

  // Disconnect.
  Prompts().Clear();
  Item("mnuDisconnect")->trigger();
  EXPECT_FALSE(w->connected);
  EXPECT_EQ(Prompts().Asked().size(), 1);
}

TEST_F(MainMenuTest, RefreshCatalogReloadsTheActiveWindowsCatalog) {
  Start();
  TfrmWork* w = NewWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Item("mnuRefreshCatalog")->text(), QStringLiteral("R&efresh Catalog"));
  EXPECT_EQ(Item("mnuRefreshCatalog")->shortcut(), QKeySequence(Qt::Key_F5));
  Item("mnuRefreshCatalog")->trigger();
  EXPECT_EQ(w->tableCollection.getCount(), 0) << "the Query tab is active: nothing is read";
  Item("ViewCatalogItem")->trigger();
  Item("mnuRefreshCatalog")->trigger();
  EXPECT_EQ(w->tableCollection.getCount(), 1);
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table u(id integer)")));
  Item("mnuRefreshCatalog")->trigger();
  EXPECT_EQ(w->tableCollection.getCount(), 2);
}

TEST_F(MainMenuTest, RecentFileList) {
  struct Case {
    QStringList stored;   // RecentFile1 ...
    QStringList shown;    // the visible items, in order
    bool enabled;         // "Recen&t Files"
  } cases[] = {
      {{"/a", "/b", "/c"}, {"/a", "/b", "/c"}, true},
      // Position 1 empty: the submenu is off even though position 2 holds a file.
      {{"", "/b"}, {"/b"}, false},
      // Exact duplicates show once; paths differing in case are different files.
      {{"/a", "/a", "/A", "/b"}, {"/a", "/A", "/b"}, true},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < c.stored.size(); ++i)
      WriteSetting(QStringLiteral("RecentFile%1").arg(i + 1), c.stored[i]);
    Start();
    EXPECT_EQ(form->RecentFiles(), c.shown) << c.stored.join(u',').toStdString();
    EXPECT_EQ(Ctl<QMenu>(form.get(), "RecentFiles1")->menuAction()->isEnabled(), c.enabled);
    TearDown();
  }

  // Adding puts a file first; an eleventh drops the oldest; a file in the list moves up.
  SetUp();
  Start();
  for (int i = 1; i <= 10; ++i)
    form->AddRecentFile(QStringLiteral("/f%1.sql").arg(i));
  EXPECT_EQ(form->RecentFiles().first(), QStringLiteral("/f10.sql"));
  EXPECT_EQ(form->RecentFiles().last(), QStringLiteral("/f1.sql"));
  form->AddRecentFile(QStringLiteral("/f11.sql"));
  EXPECT_EQ(form->RecentFiles().size(), 10);
  EXPECT_EQ(form->RecentFiles().last(), QStringLiteral("/f2.sql"));
  EXPECT_EQ(RecentSettings(), form->RecentFiles());
  form->AddRecentFile(QStringLiteral("/f9.sql")); // at position 3
  QStringList expected = {"/f9.sql", "/f11.sql", "/f10.sql", "/f8.sql", "/f7.sql",
                          "/f6.sql", "/f5.sql", "/f4.sql", "/f3.sql", "/f2.sql"};
  EXPECT_EQ(form->RecentFiles(), expected);
  EXPECT_EQ(RecentSettings(), expected);
  // Removing writes nothing.
  form->RemoveRecentFile(2);
  EXPECT_EQ(form->RecentFiles().mid(0, 2), QStringList({"/f9.sql", "/f10.sql"}));
  EXPECT_EQ(RecentSettings(), expected);
  // A path with "&" shows it and keeps it whole.
  form->AddRecentFile(QStringLiteral("/tmp/R&D/q.sql"));
  EXPECT_EQ(form->RC[0]->text(), QStringLiteral("/tmp/R&&D/q.sql"));
  EXPECT_EQ(form->RC[0]->data().toString(), QStringLiteral("/tmp/R&D/q.sql"));
}

TEST_F(MainMenuTest, RecentFilesOpenAndCloseWithTheirWindows) {
  // Three files, one in a folder with "&" in its name.
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/R&D")));
  const QString a = dir + QStringLiteral("/a.sql"), b = dir + QStringLiteral("/b.sql"),
                c = dir + QStringLiteral("/R&D/c.sql"), d = dir + QStringLiteral("/d.sql");
  WriteFile(a, "select 'a'\n");
  WriteFile(b, "select 'b'\n");
  WriteFile(c, "select 'c'\n");
  WriteFile(d, "select 'd'\n");
  const QStringList four = {a, b, c, d};
  for (int i = 0; i < four.size(); ++i)
    WriteSetting(QStringLiteral("RecentFile%1").arg(i + 1), four[i]);
  Start();
  ASSERT_EQ(form->RecentFiles(), four);

  // The file at position 3 opens in a new window and leaves the list until its window closes.
  form->RC[2]->trigger();
  Settle();
  TfrmWork* w = form->ActiveWork();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'c'\n"));
  EXPECT_EQ(w->currentFileName, c);
  EXPECT_EQ(w->windowTitle(), dsn + QStringLiteral(": Query - ") + c);
  EXPECT_TRUE(PendingFileName.isEmpty());
  EXPECT_EQ(form->RecentFiles(), QStringList({a, b, d}));
  EXPECT_EQ(RecentSettings().mid(0, 4), four) << "nothing is written until a window closes";
  ASSERT_TRUE(CloseActive());
  EXPECT_EQ(form->RecentFiles(), QStringList({c, a, b, d}));
  EXPECT_EQ(RecentSettings().mid(0, 4), QStringList({c, a, b, d}));

  // Opened in a new connection through the dialog: taken off the list, first again at close.
  Prompts().AnswerFile(b);
  Item("FileOpenItem")->trigger();
  Settle();
  w = form->ActiveWork();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->currentFileName, b);
  EXPECT_EQ(w->windowTitle(), dsn + QStringLiteral(": Query - ") + b);
  EXPECT_EQ(form->RecentFiles(), QStringList({c, a, d}));
  // The same window opens the file at position 3 in its own connection, then closes with it.
  Prompts().AnswerFile(d);
  Item("OpenFileinExistingConnection1")->trigger();
  EXPECT_EQ(w->currentFileName, d);
  ASSERT_TRUE(CloseActive());
  EXPECT_EQ(form->RecentFiles(), QStringList({d, c, a}));

  // Eleven files closed in turn keep the ten newest.
  for (int i = 1; i <= 11; ++i) {
    const QString file = dir + QStringLiteral("/n%1.sql").arg(i);
    WriteFile(file, "select 1\n");
    Prompts().AnswerFile(file);
    Item("FileOpenItem")->trigger();
    Settle();
    ASSERT_TRUE(CloseActive()) << i;
  }
  EXPECT_EQ(form->RecentFiles().size(), 10);
  EXPECT_EQ(form->RecentFiles().first(), dir + QStringLiteral("/n11.sql"));
  EXPECT_EQ(form->RecentFiles().last(), dir + QStringLiteral("/n2.sql"));

  // A file that is gone: the window says so, and the entry stays off the list.
  const QString gone = dir + QStringLiteral("/gone.sql");
  form->AddRecentFile(gone);
  Prompts().Clear();
  form->RC[0]->trigger();
  Settle();
  w = form->ActiveWork();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked()[0].Text.contains(gone));
  EXPECT_TRUE(w->currentFileName.isEmpty());
  EXPECT_FALSE(form->RecentFiles().contains(gone));
  ASSERT_TRUE(CloseActive());
  EXPECT_FALSE(form->RecentFiles().contains(gone));
}

TEST_F(MainMenuTest, AWorkbookOpensItsPagesInANewConnection) {
  const QString book = dir + QStringLiteral("/book.kwb");
  WriteFile(book, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 'one'\r\n"
                  "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 'two'\r\n");
  Start();
  Prompts().AnswerFile(book);
  Item("FileOpenItem")->trigger();
  Settle();
  TfrmWork* w = form->ActiveWork();
  ASSERT_NE(w, nullptr);
  // The pages, as Open gives them; no page marker shows as text.
  ASSERT_EQ(w->querySets.size(), 2);
  EXPECT_EQ(w->workbookFileName, book);
  EXPECT_EQ(w->currentQuerySet, 0);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'one'"));
  w->cmbQueriesClick(1);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'two'"));
  EXPECT_FALSE(w->AnyPageModified());
  ASSERT_TRUE(CloseActive());
}

TEST_F(MainMenuTest, AStartUpScriptWithoutAnOutputFileRunsInTheFirstWindow) {
  // "-q" without "-o" and "-a": the first window shows the script, connected as given, and its
  // statements' results; they run once.
  const QString script = dir + QStringLiteral("/marker.sql");
  WriteFile(script, "insert into t values (41)\nGO\nselect id + 1 as shown from t\n");
  form = std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn,
                                                 QStringLiteral("-utester"), QStringLiteral("-q") + script});
  form->resize(1000, 750);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->ActiveWork() != nullptr; }));
  TfrmWork* w = form->ActiveWork();
  EXPECT_TRUE(w->connected);
  EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("marker.sql"))) << w->windowTitle().toStdString();
  EXPECT_TRUE(Editor(w)->text().contains(QStringLiteral("select id + 1 as shown from t")));
  ASSERT_TRUE(WaitFor([&] { return ResultTabCount(w) >= 1 && !w->running; }));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(DataRows(g), 1);
  EXPECT_EQ(g->Cell(1, 1), QStringLiteral("42"));
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
  EXPECT_EQ(form->QueryWindowCount(), 1);

  // With an output file the script runs unattended into it, and the first window opens empty.
  const QString out = dir + QStringLiteral("/out.txt");
  ASSERT_TRUE(CloseActive());
  form->close();
  form.reset();
  form = std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn,
                                                 QStringLiteral("-utester"), QStringLiteral("-q") + script,
                                                 QStringLiteral("-o") + out});
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->ActiveWork() != nullptr; }));
  EXPECT_EQ(Editor(form->ActiveWork())->text(), QString());
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t")), QStringLiteral("2"));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("shown"));
}

TEST_F(MainMenuTest, EveryItemReachesItsCommand) {
  Start();
  // Captions, keys and hints.
  const struct {
    const char* item;
    const char* caption;
    const char* key;
    const char* hint;
  } items[] = {
      {"FilePrintItem", "&Print", "Ctrl+P", "Print current file"},
      {"FilePrintSetupItem", "P&rint Setup...", "", "Change printer setup"},
      {"Find1", "&Find ...", "Ctrl+F", ""},
      {"SearchAgain1", "&Search Again", "F3", ""},
      {"Replace1", "&Replace", "Ctrl+R", ""},
      {"Options1", "&Options...", "", ""},
      {"NewTableWizard1", "New Table Wizard", "Alt+T", ""},
      {"Exporttodatabase1", "Export to external database", "", ""},
      {"ExportINSERTscripts1", "Export INSERT scripts", "", ""},
      {"QueryPublishasHTMLItem", "&Publish as HTML", "", ""},
      {"mnuNewQueryWizard", "New ...", "Shift+Alt+W", ""},
      {"mnuExistingQueryWizard", "Existing ...", "", ""},
      {"DrawERDiagram1", "&Draw E/R Diagram", "", ""},
      {"SchemaDiff1", "Schema Diff ...", "", ""},
      {"DataDiff1", "Data Diff ...", "", ""},
      {"mnuAllTables", "All Tables", "", ""},
      {"ModifyExportTemplateFile1", "Export Template File Editor", "", ""},
      {"mnuKorvelHelp", "Korvel Help", "F1", ""},
      {"mnuRegisterODBCDrivers", "Register ODBC Drivers ...", "", ""},
  };
  for (const auto& i : items) {
    EXPECT_EQ(Item(i.item)->text(), QString::fromLatin1(i.caption)) << i.item;
    EXPECT_EQ(Item(i.item)->shortcut(), QKeySequence(QString::fromLatin1(i.key))) << i.item;
    EXPECT_EQ(Item(i.item)->statusTip(), QString::fromLatin1(i.hint)) << i.item;
  }
  const struct {
    const char* menu;
    const char* caption;
  } menus[] = {{"QueryExportItem", "&Export"}, {"QueryWizard1", "SQL Query Wizard"}, {"mnuDBDiff", "Database Diff"},
               {"GenerateDDLForAllTables1", "Generate DDL"}, {"Tools1", "T&ools"}};
  for (const auto& m : menus)
    EXPECT_EQ(Ctl<QMenu>(form.get(), m.menu)->title(), QString::fromLatin1(m.caption)) << m.menu;

  // Without a query window, the commands that act on one do nothing.
  Prompts().Clear();
  for (const char* name : {"mnuAllTables", "NewTableWizard1", "Exporttodatabase1", "FilePrintItem", "Find1"})
    Item(name)->trigger();
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();

  // The tools that other parts of the program bring.
  TfrmWork* w = NewWindow();
  ASSERT_NE(w, nullptr);
  const QString catalogQuestion = QStringLiteral(
      "You must retrieve the catalog information before invoking the SQL Query Wizard. Would you like to fetch the "
      "catalog?");
  // The SQL Query Wizard: New makes a builder, Existing shows the kept one again.
  QPointer<TfrmWizard> builder;
  for (const char* item : {"mnuNewQueryWizard", "mnuExistingQueryWizard"}) {
    TfrmWizard* shown = nullptr;
    WhenShown<TfrmWizard>([&](TfrmWizard* b) {
      shown = b;
      b->reject();
    });
    Prompts().Clear();
    Item(item)->trigger();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{catalogQuestion}) << item;
    ASSERT_NE(shown, nullptr) << item;
    if (!builder)
      builder = shown;
    EXPECT_EQ(shown, builder.data()) << item << ": the kept builder";
  }
  // Publish as HTML: the Web Publishing Wizard on the active window's text.
  Editor(w)->setText(QStringLiteral("select 5 as five"));
  QString published;
  WhenShown<TfrmHTML>([&](TfrmHTML* f) {
    published = f->SQL();
    f->reject();
  });
  Prompts().Clear();
  Item("QueryPublishasHTMLItem")->trigger();
  EXPECT_EQ(published, QStringLiteral("select 5 as five"));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  Editor(w)->clear();

  // The DDL of all tables in the script window.
  QString ddlCaption;
  WhenShown<TfrmSQLScript>([&](TfrmSQLScript* s) {
    ddlCaption = s->windowTitle();
    s->reject();
  });
  Item("mnuAllTables")->trigger();
  EXPECT_EQ(ddlCaption, QStringLiteral("DDL Statements for all tables "));

  // Print on the Query tab asks for the printer first; cancelled, nothing is printed. Print Setup
  // shows the page setup of the program's printer.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));
  Prompts().Clear();
  Item("FilePrintItem")->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"<print dialog>"});
  bool pageSetup = false;
  WhenShown<QPageSetupDialog>([&](QPageSetupDialog* d) {
    pageSetup = true;
    d->reject();
  });
  Item("FilePrintSetupItem")->trigger();
  EXPECT_TRUE(pageSetup);
  // The design tools open on the active window's connection.
  Prompts().Clear();
  bool newTableShown = false, diagramShown = false;
  WhenShown<TfrmNewTable>([&](TfrmNewTable* d) {
    newTableShown = d->windowTitle() == "New Table";
    d->reject();
  });
  Item("NewTableWizard1")->trigger();
  EXPECT_TRUE(newTableShown);
  WhenShown<TfrmERDiagram>([&](TfrmERDiagram* d) {
    d->tmrMain.stop();
    diagramShown = d->windowTitle() == "Entity/Relationship diagram - Untitled" && d->Connection() != nullptr;
    d->reject();
  });
  Item("DrawERDiagram1")->trigger();
  EXPECT_TRUE(diagramShown);
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  // Printing the Result tab while results are in grids.
  w->SetInlineResults(false);
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbResult"));
  Prompts().Clear();
  Item("FilePrintItem")->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"You must display the result in Text in order to print"});
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));

  // Find, Search Again and Replace go to the active window's editor.
  Editor(w)->setText(QStringLiteral("select 'find me'"));
  Item("Find1")->trigger();
  TfrmFindRep* f = FindRepForm();
  ASSERT_TRUE(f->isVisible());
  EXPECT_FALSE(f->replaceMode);
  Ctl<QComboBox>(f, "cmbFind")->setEditText(QStringLiteral("find"));
  Item("SearchAgain1")->trigger();
  EXPECT_EQ(Editor(w)->selectedText(), QStringLiteral("find"));
  Item("Replace1")->trigger();
  EXPECT_TRUE(f->replaceMode);
  f->hide();

  // Options: the dialog, modally.
  bool shown = false;
  WhenShown<TfrmConfig>([&](TfrmConfig* d) {
    shown = d->isModal();
    d->btnCancelClick();
  });
  Item("Options1")->trigger();
  EXPECT_TRUE(shown);

  // Register ODBC Drivers: the installer, modally; afterwards the drivers count as offered.
  WriteSetting(QStringLiteral("ODBCDriversRegistered"), QString());
  shown = false;
  WhenShown<TfrmDriverInstaller>([&](TfrmDriverInstaller* d) {
    shown = d->isModal();
    d->btnCloseClick();
  });
  Item("mnuRegisterODBCDrivers")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QString()), QStringLiteral("Yes"));

  // Help: the HTML help in the program folder, through the desktop.
  TUrlCatcher desktop;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  Item("mnuKorvelHelp")->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(desktop.opened[0].toLocalFile(), TMainForm::HelpFileName());
  EXPECT_TRUE(QFile::exists(TMainForm::HelpFileName()));
  EXPECT_EQ(QFileInfo(TMainForm::HelpFileName()).fileName(), QStringLiteral("KorvelHelp.html"));

  // A double click on the background: the field list in debug mode only.
  QWidget* background = Area()->viewport();
  Prompts().Clear();
  shown = false;
  WhenShown<TfrmDebug>([&](TfrmDebug* d) {
    shown = d->isModal();
    d->reject();
  });
  QTest::mouseDClick(background, Qt::LeftButton, Qt::NoModifier, QPoint(5, background->height() - 5));
  QTest::qWait(30);
  EXPECT_FALSE(shown);
  DebugMode = true;
  QTest::mouseDClick(background, Qt::LeftButton, Qt::NoModifier, QPoint(5, background->height() - 5));
  DebugMode = false;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

TEST_F(MainMenuTest, EveryShortcutFires) {
  Start();
  TfrmWork* w = NewWindow();
  ASSERT_NE(w, nullptr);
  QApplication::setActiveWindow(form.get());
  Editor(w)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return Editor(w)->hasFocus(); }, 2000));
  Editor(w)->setText(QStringLiteral("select 'key'"));
  struct Case {
    const char* item;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"NewTableWizard1", Qt::Key_T, Qt::AltModifier}, // against the mnemonic of a menu title
      {"mnuNewQueryWizard", Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier}, // the builder, closed below
      {"Find1", Qt::Key_F, Qt::ControlModifier},
      {"SearchAgain1", Qt::Key_F3, Qt::NoModifier},
      {"Replace1", Qt::Key_R, Qt::ControlModifier},
      {"FilePrintItem", Qt::Key_P, Qt::ControlModifier},
      {"mnuKorvelHelp", Qt::Key_F1, Qt::NoModifier},
  };
  TUrlCatcher desktop;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  for (const Case& c : cases) {
    int fired = 0;
    const QMetaObject::Connection k =
        QObject::connect(Item(c.item), &QAction::triggered, form.get(), [&fired] { ++fired; });
    Prompts().Clear();
    if (QLatin1String(c.item) == QLatin1String("NewTableWizard1"))
      WhenShown<TfrmNewTable>([](TfrmNewTable* d) { d->reject(); });
    if (FindRepForm()->isVisible())
      FindRepForm()->hide();
    QApplication::setActiveWindow(form.get());
    Editor(w)->setFocus();
    if (QLatin1String(c.item) == QLatin1String("mnuNewQueryWizard"))
      WhenShown<TfrmWizard>([](TfrmWizard* b) { b->reject(); });
    QTest::keyClick(Editor(w), c.key, c.modifiers);
    EXPECT_EQ(fired, 1) << c.item;
    QObject::disconnect(k);
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(desktop.opened.size(), 1);
  // No title of the menu bar underlines a letter that a command uses with Alt: the toolkit would
  // find the two keys equal and fire neither (the offscreen platform does not show it).
  QList<QKeySequence> mnemonics;
  for (QAction* menu : form->menuBar()->actions()) {
    const QString title = menu->text();
    for (qsizetype i = 0; i + 1 < title.size(); ++i)
      if (title[i] == u'&') {
        if (title[i + 1] != u'&')
          mnemonics << QKeySequence(QStringLiteral("Alt+") + title[i + 1].toUpper());
        ++i;
      }
  }
  ASSERT_EQ(mnemonics.size(), form->menuBar()->actions().size());
  for (QAction* a : form->findChildren<QAction*>()) {
    if (!a->shortcut().isEmpty()) {
      EXPECT_FALSE(mnemonics.contains(a->shortcut())) << a->objectName().toStdString();
    }
  }
  // The editor gave up the key it would have taken (upper case): the menu's keys reach the menu.
  for (QsciCommand* command : Editor(w)->standardCommands()->commands())
    EXPECT_NE(command->key(), (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined()) << command->description().toStdString();
  FindRepForm()->hide();
}

TEST_F(MainMenuTest, HelpSaysWhatFailedAndWhereTheFileIs) {
  Start();
  const QString help = TMainForm::HelpFileName();
  ASSERT_TRUE(QFile::exists(help));
  const QString missing = dir + QStringLiteral("/KorvelHelp.html");
  struct Case {
    const char* what;
    QString file;   // "": through the menu item
    bool opens;     // what the desktop answers
    QString box;    // the error box; "" for none
    int handed;     // files handed to the desktop
  };
  const QList<Case> cases = {
      {"the help opens", QString(), true, QString(), 1},
      {"no browser starts", QString(), false,
       QStringLiteral("Korvel Help cannot be shown: no web browser could be started to open ") +
           QDir::toNativeSeparators(help) + QStringLiteral(". Open that file with a web browser."),
       1},
      {"the file is missing", missing, true,
       QStringLiteral("Korvel Help cannot be shown: the help file ") + QDir::toNativeSeparators(missing) +
           QStringLiteral(" was not found."),
       0},
  };
  for (const Case& c : cases) {
    Prompts().Clear();
    QList<QUrl> handed;
    const TShellOpener saved = SetShellOpener([&](const QUrl& url) {
      handed << url;
      return c.opens;
    });
    if (c.file.isEmpty())
      Item("mnuKorvelHelp")->trigger();
    else
      EXPECT_FALSE(form->ShowHelpFile(c.file)) << c.what;
    SetShellOpener(saved);
    EXPECT_EQ(Prompts().AskedTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box}) << c.what;
    ASSERT_EQ(handed.size(), c.handed) << c.what;
    if (c.handed)
      EXPECT_EQ(handed[0].toLocalFile(), help) << c.what;
  }
}

#include "test_mainmenu.moc"
