// Query pages of a query window: pages that keep their own grids and messages, opening and saving
// files, workbooks written and read back byte for byte, and the result grid commands (copy
// formats, zoom, column widths) with results in the query tab.
#include "test_work_shared.h"

#include "app/ZoomStr.h"
#include "support/PlantedLink.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Returns the file's bytes, or the text "<missing>" when it cannot be opened. A missing file then
// fails a byte comparison with a readable value instead of matching an empty expectation.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE in a void helper ends only this helper on failure. The calling test goes on and
// fails later on the bytes it finds.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Reads every item of the cmbQueries combo box, the window's list of query pages, in order. For
// example, {"#1 New query", "#2 New query"} for two pages that were never run.
QStringList PageEntries(TfrmWork* w) {
  auto* list = Ctl<QComboBox>(w, "cmbQueries");
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->itemText(i);
  return out;
}

// Tests set the clipboard to "before" ahead of each copy command, so a clipboard still holding
// "before" shows that the command copied nothing.
QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// Each test gets a fresh SQLite data source with table t and a temporary folder for files. It also
// gets one open window in w. Every window made through Open is closed again in TearDown.
class PagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    dsn = NewSqliteDsn(&path, QStringLiteral("pages"));
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table t(id integer, name varchar(20), v numeric(12,2))")));
    // Seven rows in which v of row 2 and name of row 7 are NULL. The copy tests expect these as
    // empty cells.
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into t values (1,'one',1.5),(2,'two',NULL),(3,'three',-2),(4,'four',10),"
                                           "(5,'five',2.25),(6,'six',0),(7,NULL,7)")));
    dir = NewTmpDir(QStringLiteral("files"));
    w = Open();
  }
  void TearDown() override {
    // A test may have closed a window itself; Close returns early for a QPointer that has gone
    // null.
    for (const QPointer<TfrmWork>& window : windows)
      Close(window);
  }
  // EXPECT rather than ASSERT, so a window that failed to connect is still recorded in windows and
  // closed in TearDown.
  TfrmWork* Open() {
    TfrmWork* window = OpenWorkWindow(dsn);
    EXPECT_TRUE(window->connected);
    windows << window;
    return window;
  }
  // Every page's modified flag and the editor's are cleared, and every box is answered No. The
  // close then goes through without saving or commit questions holding it open. The handler is
  // removed afterwards so it cannot answer later tests' boxes.
  void Close(QPointer<TfrmWork> window) {
    if (!window)
      return;
    for (TQuerySet* page : window->querySets)
      page->modified = false;
    window->SetEditorModified(false);
    Prompts().OnBox = [](const TBoxRequest&) { return int(mrNo); };
    EXPECT_TRUE(CloseAndWait(window));
    Prompts().OnBox = nullptr;
  }
  QString dsn, path, dir;
  QPointer<TfrmWork> w;
  QList<QPointer<TfrmWork>> windows;
};

// The question asked when the last page is deleted. DeletingPages answers it No, and the window
// stays with one emptied page.
const QString LastPageQuestion = QStringLiteral(
    "This is the last query page in the set and if you try to delete this, it will close the window as well the "
    "database connection. Do you wish to continue?");

} // namespace

// A page with its own file and a page without one are written into a workbook. The workbook is
// read back in a second window and written again, and each write is compared with the same bytes.
TEST_F(PagesTest, WorkbookWrittenAndReadBack) {
  // Page 1 has a file of its own, page 2 none.
  const QString first = dir + QStringLiteral("/first.sql");
  Editor(w)->setText(QStringLiteral("select 1 as a\nselect 2 as b"));
  // AnswerFile queues the name the next file dialog returns. SaveActivePage with an empty name
  // asks for one because the page has no file yet.
  Prompts().AnswerFile(first);
  ASSERT_TRUE(w->SaveActivePage(QString()));
  // The page file holds the editor text with LF breaks as typed, unlike the workbook below, which
  // ends each line with CR LF.
  EXPECT_EQ(FileBytes(first), QByteArray("select 1 as a\nselect 2 as b")) << "the text as the editor holds it";
  w->NewQueryPage();
  Editor(w)->setText(QStringLiteral("select 'two' as t\n\nselect 3"));
  ASSERT_TRUE(w->AnyPageModified());
  // Page 1 live again with text not yet saved: the workbook writes it into its file.
  w->cmbQueriesClick(0);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 1 as a\nselect 2 as b"));
  EXPECT_EQ(w->currentFileName, first);
  Editor(w)->setText(QStringLiteral("select 10 as a"));

  Prompts().Clear();
  // The name is given without an extension, and the workbook is written as book.kwb.
  Prompts().AnswerFile(dir + QStringLiteral("/book")); // the workbook's extension is added
  ASSERT_TRUE(w->SaveWorkbook());
  const QString book = dir + QStringLiteral("/book.kwb");
  EXPECT_EQ(w->workbookFileName, book);
  const QByteArray expected = "-- KORVEL_QUERYSET_START\r\n"
                              "-- KORVEL_QUERYSET_FILENAME=" + first.toUtf8() + "\r\n"
                              "Data will be read from " + first.toUtf8() + "\r\n"
                              "-- KORVEL_QUERYSET_START\r\n"
                              "-- KORVEL_QUERYSET_FILENAME=\r\n"
                              "select 'two' as t\r\n"
                              "\r\n"
                              "select 3\r\n"
                              "\r\n";
  EXPECT_EQ(FileBytes(book), expected);
  EXPECT_EQ(FileBytes(first), QByteArray("select 10 as a"));
  // Writing the workbook also wrote page 1's file, so no page is left counted as not saved.
  EXPECT_FALSE(w->AnyPageModified());
  // A second save needs no name.
  Prompts().Clear();
  ASSERT_TRUE(w->SaveWorkbook());
  // The workbook name kept from the first save is reused, so no dialog is shown.
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // Read back in another window, through Open.
  TfrmWork* other = Open();
  Prompts().AnswerFile(book);
  other->OpenFile();
  ASSERT_EQ(other->querySets.size(), 2);
  // Pages read from a workbook are listed as "New query" with their numbers, whatever text they
  // hold.
  EXPECT_EQ(PageEntries(other), QStringList({"#1 New query", "#2 New query"}));
  EXPECT_EQ(other->currentQuerySet, 0);
  EXPECT_EQ(other->workbookFileName, book);
  EXPECT_EQ(other->currentFileName, first);
  EXPECT_EQ(Editor(other)->text(), QStringLiteral("select 10 as a"));
  // The title is the data source, ": Query - ", and the live page's file name.
  EXPECT_EQ(other->windowTitle(), dsn + QStringLiteral(": Query - ") + first);
  EXPECT_FALSE(other->AnyPageModified());
  other->cmbQueriesClick(1);
  EXPECT_TRUE(other->currentFileName.isEmpty());
  // A page without a file comes back with one more empty line than it was saved with.
  EXPECT_EQ(Editor(other)->text(), QStringLiteral("select 'two' as t\n\nselect 3\n"));
  // Written again, it is the same file: the last line break is not a line of its own.
  ASSERT_TRUE(other->SaveWorkbook());
  EXPECT_EQ(FileBytes(book), expected);
  // Saving again while page 0 is live gives the same bytes. The page text is taken from the editor
  // whichever page is live when the workbook is written.
  other->cmbQueriesClick(0);
  ASSERT_TRUE(other->SaveWorkbook());
  EXPECT_EQ(FileBytes(book), expected);
}

TEST_F(PagesTest, WorkbookReadingCases) {
  // A page's text is its lines joined by "\n", and a trailing break adds no line. So "select
  // 1\r\n\r\n" reads as "select 1\n", and "a\nb\n" reads as "a\nb".
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList texts;      // each page's text, read from the workbook
    bool keepsName;         // the window is then bound to the workbook
    QStringList boxes;      // what the reading showed
  } cases[] = {
      {"book.kwb", "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 1\r\n\r\n", {"select 1\n"}, true, {}},
      // Lines before the first page are dropped; LF line ends read as well.
      {"lead.kwb", "stray\n-- KORVEL_QUERYSET_START\n-- KORVEL_QUERYSET_FILENAME=\na\nb\n", {"a\nb"}, true, {}},
      // A page marker as the last line: a page without file and text.
      {"tail.kwb", "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nx\r\n-- KORVEL_QUERYSET_START\r\n",
       {"x", ""}, true, {}},
      // The 28 characters before the name are not compared.
      {"odd.kwb", "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAMEX\r\nq\r\n", {"q"}, true, {}},
      // No page at all: the window gets an empty page and no workbook name.
      {"none.kwb", "select 1\r\nselect 2\r\n", {""}, false, {"Invalid index for Query Set"}},
  };
  // One window serves every case, and each LoadWorkbook replaces the pages left by the previous
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir + u'/' + QString::fromLatin1(c.name);
    WriteFile(file, c.bytes);
    Prompts().Clear();
    w->LoadWorkbook(file);
    EXPECT_EQ(Prompts().AskedTexts(), c.boxes);
    // A workbook with no page marker leaves workbookFileName empty; the other cases bind the
    // window to the file just read.
    EXPECT_EQ(w->workbookFileName, c.keepsName ? file : QString());
    ASSERT_EQ(w->querySets.size(), c.texts.size());
    // The pages are visited from last to first, so the loop ends with page 0 live; each click
    // brings that page's text into the editor.
    for (int i = c.texts.size() - 1; i >= 0; --i) {
      w->cmbQueriesClick(i);
      EXPECT_EQ(Editor(w)->text(), c.texts[i]) << i;
    }
  }

  // The extension is compared exactly: BOOK.KWB opens as text.
  const QString upper = dir + QStringLiteral("/BOOK.KWB");
  // Only the lower-case ".kwb" extension is treated as a workbook; this file holds valid workbook
  // markers to show they are ignored.
  WriteFile(upper, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 1\r\n");
  Prompts().Clear();
  Prompts().AnswerFile(upper);
  w->OpenFile();
  // The whole file is shown as one page of plain text, markers and CR characters included.
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 1\r\n"));
  EXPECT_EQ(w->currentFileName, upper);
  EXPECT_EQ(w->querySets.size(), 1);

  // A workbook that cannot be read leaves the window as it was.
  Prompts().Clear();
  w->LoadWorkbook(dir + QStringLiteral("/absent.kwb"));
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked()[0].Text.startsWith(QStringLiteral("Cannot open file \"") + dir));
  EXPECT_EQ(w->currentFileName, upper);
  EXPECT_TRUE(w->workbookFileName.isEmpty());
}

// The second page's file lies in a folder that does not exist, between two pages stored inline.
TEST_F(PagesTest, UnreadablePageFileLeavesTheWindowWithoutWorkbook) {
  const QString missing = dir + QStringLiteral("/gone/page.sql");
  const QString book = dir + QStringLiteral("/three.kwb");
  const QByteArray bytes = "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 1\r\n\r\n"
                           "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=" + missing.toUtf8() + "\r\n"
                           "Data will be read from " + missing.toUtf8() + "\r\n"
                           "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 3\r\n\r\n";
  WriteFile(book, bytes);
  // Reading stops at the page whose file cannot be read. The third page is never created, so two
  // pages remain.
  w->LoadWorkbook(book);
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked()[0].Text.contains(missing));
  // The pages read so far stay; the unread page is live, empty and without its file name.
  ASSERT_EQ(w->querySets.size(), 2);
  // The page that failed is left live: page index 1, with an empty editor and no file name.
  EXPECT_EQ(w->currentQuerySet, 1);
  EXPECT_TRUE(Editor(w)->text().isEmpty());
  EXPECT_TRUE(w->currentFileName.isEmpty());
  EXPECT_TRUE(w->workbookFileName.isEmpty());
  EXPECT_EQ(w->windowTitle(), dsn + QStringLiteral(": Query - Untitled"));

  // Saving asks for names: cancelled, nothing is written anywhere.
  Prompts().Clear();
  // Neither the workbook nor the live page has a name, so each save opens a file dialog. No name
  // is queued, so both saves return false.
  EXPECT_FALSE(w->SaveWorkbook());
  EXPECT_FALSE(w->SaveActivePage(QString()));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"<file dialog>", "<file dialog>"}));
  EXPECT_EQ(FileBytes(book), bytes);
  // The failed save did not create the missing folder or the file in it.
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/gone")));

  // The page read before is still there.
  w->cmbQueriesClick(0);
  // Page 0 keeps the text read from its inline lines, with the trailing "\n" described in
  // WorkbookReadingCases.
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 1\n"));
}

// Saving appends ".sql" to a name with another extension and keeps the written name on the page. A
// second save writes silently to that name, and the workbook refers to it. A failed write leaves
// the page unnamed and modified. The result and catalog tabs get their own save rules.
TEST_F(PagesTest, SavingThePageKeepsTheNameWritten) {
  // The extension is added to a name that has another one, and the page keeps that name.
  Editor(w)->setText(QStringLiteral("select 1"));
  Prompts().AnswerFile(dir + QStringLiteral("/query.txt"));
  ASSERT_TRUE(w->SaveActivePage(QString()));
  // "query.txt" does not end in ".sql", so ".sql" is appended rather than replacing ".txt"; no
  // file named query.txt is written.
  const QString written = dir + QStringLiteral("/query.txt.sql");
  EXPECT_EQ(FileBytes(written), QByteArray("select 1"));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/query.txt")));
  EXPECT_EQ(w->currentFileName, written);
  EXPECT_EQ(w->windowTitle(), dsn + QStringLiteral(": Query - ") + written);
  EXPECT_FALSE(w->EditorModified());
  // Saved again without a question; the editor keeps its place.
  Editor(w)->setText(QStringLiteral("select 1\nselect 2\n"));
  Editor(w)->setCursorPosition(1, 3);
  Prompts().Clear();
  ASSERT_TRUE(w->SaveActivePage(QString()));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  EXPECT_EQ(FileBytes(written), QByteArray("select 1\nselect 2\n"));
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 1\nselect 2\n"));
  int line = 0, column = 0;
  Editor(w)->getCursorPosition(&line, &column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 3);
  // The workbook names the page by that name too.
  Prompts().AnswerFile(dir + QStringLiteral("/b.kwb"));
  ASSERT_TRUE(w->SaveWorkbookAs());
  // The workbook's FILENAME line carries the name with ".sql" appended, ended by CR LF.
  EXPECT_TRUE(FileBytes(dir + QStringLiteral("/b.kwb")).contains("FILENAME=" + written.toUtf8() + "\r\n"));

  // A file that cannot be written: the error, and an untitled page stays untitled.
  w->NewQueryPage();
  Editor(w)->setText(QStringLiteral("select 2"));
  Prompts().Clear();
  // The folder does not exist, so the write fails after the dialog returns this name.
  Prompts().AnswerFile(dir + QStringLiteral("/no/such/folder/q.sql"));
  EXPECT_FALSE(w->SaveActivePage(QString()));
  // Two boxes: the file dialog, then the write error.
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_TRUE(Prompts().Asked()[1].Text.startsWith(QStringLiteral("Cannot write file \"")));
  EXPECT_TRUE(w->currentFileName.isEmpty());
  // The page keeps its modified flag, so the unsaved text is still counted when the window closes.
  EXPECT_TRUE(w->EditorModified());

  // The other tabs: the result text in text mode, nothing in grid mode or from the catalog.
  auto* tabs = Ctl<QTabWidget>(w, "pgcMain");
  // With inline results off, the tbResult tab is visible. While it is selected, SaveActivePage
  // saves the result text instead of the query.
  w->SetInlineResults(false);
  tabs->setCurrentWidget(Ctl<QWidget>(w, "tbResult"));
  Prompts().Clear();
  EXPECT_FALSE(w->SaveActivePage(QString()));
  // ResetWorkSettings turned grid results on, and in grid mode the result tab refuses to save with
  // this box.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("You must display the result in Text in order to save")));
  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 42 as answer")));
  Prompts().Clear();
  // A name without an extension is saved as result.txt.
  Prompts().AnswerFile(dir + QStringLiteral("/result"));
  ASSERT_TRUE(w->SaveActivePage(QString()));
  EXPECT_TRUE(FileBytes(dir + QStringLiteral("/result.txt")).startsWith("answer"));
  // The saved text has the column header first and the row count line of the run.
  EXPECT_TRUE(FileBytes(dir + QStringLiteral("/result.txt")).contains("\n1 Row(s) affected\n"));
  tabs->setCurrentWidget(Ctl<QWidget>(w, "tbCatalog"));
  Prompts().Clear();
  EXPECT_FALSE(w->SaveActivePage(QString()));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList(QStringLiteral("You cannot save catalog information in this version of Korvel")));
  // The inline setting is restored because SetInlineResults writes it to the stored settings (see
  // InlineResultsSwitch).
  w->SetInlineResults(true);
}

TEST_F(PagesTest, NoSaveWritesThroughALinkPlantedAtItsPath) {
  // The refusal box names the link's path in quotes.
  auto refusal = [](const planted::TPlantedLink& link) {
    return QStringLiteral("Cannot write file \"%1\". It is a symbolic link.").arg(link.Path());
  };
  // The page's own file.
  Editor(w)->setText(QStringLiteral("select 1"));
  // A symbolic link is made at this path; Planted() must be true before the save is tried.
  const planted::TPlantedLink page(dir + QStringLiteral("/linked.sql"));
  ASSERT_TRUE(page.Planted());
  Prompts().Clear();
  Prompts().AnswerFile(page.Path());
  EXPECT_FALSE(w->SaveActivePage(QString()));
  // Damage() must come back empty after the refused save.
  EXPECT_EQ(page.Damage(), QString());
  // On failure, every box text is printed, joined by '|'.
  EXPECT_TRUE(Prompts().AskedTexts().contains(refusal(page))) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_TRUE(w->currentFileName.isEmpty());
  EXPECT_TRUE(w->EditorModified());

  // The workbook.
  const planted::TPlantedLink book(dir + QStringLiteral("/linked.kwb"));
  ASSERT_TRUE(book.Planted());
  Prompts().Clear();
  Prompts().AnswerFile(book.Path());
  EXPECT_FALSE(w->SaveWorkbookAs());
  EXPECT_EQ(book.Damage(), QString());
  EXPECT_TRUE(Prompts().AskedTexts().contains(refusal(book))) << Prompts().AskedTexts().join(u'|').toStdString();

  // The result text; saved at a free name it is private to the user, as it holds data.
  auto* tabs = Ctl<QTabWidget>(w, "pgcMain");
  // The result tab saves only text-mode results, so text mode is set before the run.
  Settings().ResultInGrid = false;
  w->SetInlineResults(false);
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 42 as answer")));
  tabs->setCurrentWidget(Ctl<QWidget>(w, "tbResult"));
  const planted::TPlantedLink result(dir + QStringLiteral("/linked.txt"));
  ASSERT_TRUE(result.Planted());
  Prompts().Clear();
  Prompts().AnswerFile(result.Path());
  EXPECT_FALSE(w->SaveActivePage(QString()));
  EXPECT_EQ(result.Damage(), QString());
  EXPECT_TRUE(Prompts().AskedTexts().contains(refusal(result))) << Prompts().AskedTexts().join(u'|').toStdString();
  Prompts().Clear();
  Prompts().AnswerFile(dir + QStringLiteral("/fresh.txt"));
  ASSERT_TRUE(w->SaveActivePage(QString()));
  EXPECT_TRUE(FileBytes(dir + QStringLiteral("/fresh.txt")).startsWith("answer"));
  // A result file written at a name where nothing existed gets mode 0600, readable and writable by
  // its owner alone.
  EXPECT_EQ(FileMode(dir + QStringLiteral("/fresh.txt")), 0600);
  w->SetInlineResults(true);
}

// Each page keeps its own result tabs, grids, messages and text-mode answer text across page
// switches.
TEST_F(PagesTest, PagesKeepTheirGridsAndMessages) {
  // GO splits the script into two batches, and each gives its own result tab.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select id, name from t order by id\nGO\nselect count(*) as n from t")));
  ASSERT_EQ(ResultTabCount(w), 2);
  const QString messages = w->messagesText->toPlainText();
  w->NewQueryPage();
  // A new page starts with no result tabs, empty messages and an empty editor.
  EXPECT_EQ(ResultTabCount(w), 0);
  EXPECT_TRUE(w->messagesText->toPlainText().isEmpty());
  EXPECT_TRUE(Editor(w)->text().isEmpty());
  // Page 1, which was run, is listed by the start of its text cut off with "...". The new page
  // still shows "New query".
  EXPECT_EQ(PageEntries(w), QStringList({"#1 select id, name from...", "#2 New query"}));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 'p2' as x")));
  ASSERT_EQ(ResultTabCount(w), 1);

  // Cell takes column then row, and row 0 holds the headers. So Cell(1,0) is the header "id", and
  // Cell(2,3) is the name on the third data row.
  auto checkFirst = [&] {
    ASSERT_EQ(ResultTabCount(w), 2);
    EXPECT_EQ(w->pgcActiveAnswer->tabText(0), QStringLiteral("Resultset # 1"));
    EXPECT_EQ(w->pgcActiveAnswer->tabText(1), QStringLiteral("Resultset # 2"));
    TGridModel* g = ResultGridModel(w, 1);
    EXPECT_EQ(DataRows(g), 7);
    EXPECT_EQ(g->Cell(1, 0), QStringLiteral("id"));
    EXPECT_EQ(g->Cell(2, 3), QStringLiteral("three"));
    EXPECT_EQ(g->Cell(0, 7), QStringLiteral("7"));
    // A restored grid has the header objects that sorting needs, not only the cell texts.
    EXPECT_NE(g->Object(1, 0), nullptr) << "the restored grids are set up for sorting";
    EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("7"));
    TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
    // The view shows the 7 data rows without the grid's spare rows. Its column 1 is the grid's
    // column 2, "name", so view columns count one lower than grid columns.
    EXPECT_EQ(view->model()->rowCount(), 7);
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(w->messagesText->toPlainText(), messages);
    EXPECT_EQ(Editor(w)->text(), QStringLiteral("select id, name from t order by id\nGO\nselect count(*) as n from t"));
  };
  // Switching away and back twice shows that restoring a page does not use up its stored grids.
  w->cmbQueriesClick(0);
  checkFirst();
  w->cmbQueriesClick(1);
  ASSERT_EQ(ResultTabCount(w), 1);
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("p2"));
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'p2' as x"));
  w->cmbQueriesClick(0);
  checkFirst();

  // Text mode keeps each page's result text.
  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 'text one' as a")));
  const QString answer = w->answerText->toPlainText();
  ASSERT_TRUE(answer.contains(QStringLiteral("text one")));
  w->cmbQueriesClick(1);
  // Page 1 does not show page 0's text-mode answer, and switching back to page 0 restores it
  // exactly.
  EXPECT_FALSE(w->answerText->toPlainText().contains(QStringLiteral("text one")));
  w->cmbQueriesClick(0);
  EXPECT_EQ(w->answerText->toPlainText(), answer);
}

// The recursive query yields twenty million rows, so the run lasts long enough for the timer to
// act during it, inside the window's own message pumps.
TEST_F(PagesTest, PagesStayWhileARunIsInProgress) {
  w->NewQueryPage();
  const QString big = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                                     "select x from c");
  bool checked = false;
  // The checks wait until at least 2000 data rows are shown on the running page, so the run is
  // well under way.
  std::unique_ptr<QTimer> t(Every(10, [&] {
    TGridModel* g = ResultGridModel(w, 1);
    if (!g || DataRows(g) < 2000)
      return false;
    Prompts().Clear();
    w->cmbQueriesClick(0);
    w->NewQueryPage();
    w->DeleteQuerySet(1);
    // Switching page, adding a page and deleting the running page are each refused with BusyText:
    // three boxes. The live page, the list and the page count are unchanged.
    EXPECT_EQ(Prompts().AskedTexts(), QStringList(3, TfrmWork::BusyText));
    EXPECT_EQ(w->currentQuerySet, 1);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbQueries")->currentIndex(), 1);
    EXPECT_EQ(w->querySets.size(), 2);
    EXPECT_EQ(ResultTabCount(w), 1);
    checked = true;
    // Stopping the run makes RunScript return long before its timeout.
    w->btnStopQueryClick();
    return true;
  }));
  // The unique_ptr deletes the timer at the end of the test; Every gave it no parent.
  ASSERT_TRUE(RunScript(w, big));
  EXPECT_TRUE(checked);
}

TEST_F(PagesTest, DeletingPages) {
  // ClearQuerySets removes every page. The first page is then made with NewQuerySet and the next
  // two with NewQueryPage, giving texts "one", "two" and "three".
  auto threePages = [&] {
    w->ClearQuerySets();
    for (const char* text : {"one", "two", "three"}) {
      if (!w->querySets.isEmpty())
        w->NewQueryPage();
      else
        w->NewQuerySet(QString());
      Editor(w)->setText(QString::fromLatin1(text));
    }
  };
  // After a delete, the live page is the one that takes the deleted place, or the new last page
  // when the last one went. For example, deleting index 0 leaves entries "#2" and "#3", with "two"
  // live at index 0.
  struct Case {
    int deleted;
    int live;
    QString text;
    QStringList entries;
  } cases[] = {
      {2, 1, "two", {"#1 New query", "#2 New query"}},
      {0, 0, "two", {"#2 New query", "#3 New query"}},
      {1, 1, "three", {"#1 New query", "#3 New query"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    threePages();
    // The page deleted is made live first, as the toolbar deletes the live page.
    w->cmbQueriesClick(c.deleted);
    w->DeleteQuerySet(c.deleted);
    EXPECT_EQ(w->currentQuerySet, c.live);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbQueries")->currentIndex(), c.live);
    EXPECT_EQ(Editor(w)->text(), c.text);
    EXPECT_EQ(PageEntries(w), c.entries);
  }
  // Numbers are not reused.
  w->NewQueryPage();
  EXPECT_EQ(PageEntries(w).last(), QStringLiteral("#4 New query"));

  // The toolbar's delete asks first; the last page asks whether to close the window.
  w->ClearQuerySets();
  w->NewQuerySet(QString());
  Editor(w)->setText(QStringLiteral("keep?"));
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  // The toolbar's clear asks first; answered No, the page keeps its text.
  w->btnClearQueriesClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("This will clear all the query. Do you wish to continue?")));
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("keep?"));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  // The first question is answered Yes and the last-page question No. The page is emptied but the
  // window stays open with one page.
  Prompts().AnswerBox(mrNo);
  w->btnClearQueriesClick();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({QStringLiteral("This will clear all the query. Do you wish to continue?"), LastPageQuestion}));
  EXPECT_EQ(w->querySets.size(), 1);
  EXPECT_TRUE(Editor(w)->text().isEmpty());
  ASSERT_FALSE(w.isNull());
}

// Unsaved text on a page that is not live counts when closing, and a workbook save clears every
// page.
TEST_F(PagesTest, ClosingAsksAboutEveryPage) {
  // Text typed on a page that is not live still counts as not saved.
  Editor(w)->setText(QStringLiteral("select 'typed'"));
  w->NewQueryPage();
  // The new page's editor is not modified, but page 0 still holds unsaved text.
  EXPECT_FALSE(w->EditorModified());
  EXPECT_TRUE(w->AnyPageModified());
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  w->close();
  // Posted deferred deletions are delivered now, so w would already be null if the close had gone
  // through.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList(QStringLiteral("Are you sure you want to close this query window without saving?")));
  // Saved in a workbook, nothing is left to ask about.
  Prompts().Clear();
  Prompts().AnswerFile(dir + QStringLiteral("/pages.kwb"));
  ASSERT_TRUE(w->SaveWorkbook());
  EXPECT_FALSE(w->AnyPageModified());
  Prompts().Clear();
  // No box handler is set and no box is asked: after the workbook save nothing is left unsaved.
  ASSERT_TRUE(CloseAndWait(w));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// The grid commands copy only while the inline result panel has focus.
TEST_F(PagesTest, CopyFormats) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("select id, name, v, 'x' || id as w from t order by id")));
  TResultGrid* grid = w->GetActiveResultGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->Grid()->Tag(), 1);

  // The result commands act on the results once the inline panel was entered.
  QApplication::setActiveWindow(w);
  Editor(w)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return Editor(w)->hasFocus(); }, 2000));
  EXPECT_FALSE(w->ResultSideActive());
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  grid->SetCurrentCell(2, 3);
  EXPECT_FALSE(w->SelectGridRow());
  w->Copyentirerow1Click();
  EXPECT_EQ(Clipboard(), QStringLiteral("before"));
  grid->setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }, 2000));
  EXPECT_TRUE(w->inlineResultActive);
  EXPECT_TRUE(w->ResultSideActive());

  struct Case {
    const char* name;
    std::function<void()> act;
    QString text;
  } cases[] = {
      {"row", [&] { grid->SetCurrentCell(2, 3); w->Copyentirerow1Click(); },
       "id\tname\tv\tw\r\n3\tthree\t-2\tx3"},
      {"column", [&] { grid->SetCurrentCell(2, 3); w->Copyentirecolumn1Click(); },
       "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n"},
      {"grid", [&] { w->Copyentiregrid1Click(); },
       "id\tname\tv\tw\r\n1\tone\t1.5\tx1\r\n2\ttwo\t\tx2\r\n3\tthree\t-2\tx3\r\n4\tfour\t10\tx4\r\n5\tfive\t2.25\tx5\r\n"
       "6\tsix\t0\tx6\r\n7\t\t7\tx7"},
      {"selection", [&] { grid->SelectCells(2, 2, 3, 4); w->Copytoclipboard3Click(); }, "two\t\r\nthree\t-2\r\nfour\t10"},
      {"current cell", [&] { grid->clearSelection(); grid->SetCurrentCell(4, 5); grid->clearSelection(); w->Copytoclipboard3Click(); },
       "x5"},
      {"edit copy", [&] { grid->SelectCells(1, 1, 1, 1); w->CopyCommand(); }, "1"},
      {"edit select all", [&] { w->SelectAll(); w->CopyCommand(); },
       "id\tname\tv\tw\r\n1\tone\t1.5\tx1\r\n2\ttwo\t\tx2\r\n3\tthree\t-2\tx3\r\n4\tfour\t10\tx4\r\n5\tfive\t2.25\tx5\r\n"
       "6\tsix\t0\tx6\r\n7\t\t7\tx7"},
  };
  // Coordinates are column then row, with row 0 as header. The entire-column copy of column 2 ends
  // each of its seven values with CR LF, including the empty NULL name. The row and grid copies
  // start with a header line. The selection from column 2, row 2 to column 3, row 4 shows row 2's
  // NULL v as empty.
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    c.act();
    EXPECT_EQ(Clipboard(), c.text) << c.name;
  }

  // The messages tab copies its selected text.
  w->pgcActiveAnswer->setCurrentWidget(w->FindResultTab(0));
  QTextCursor cursor = w->messagesText->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  w->messagesText->setTextCursor(cursor);
  w->Copytoclipboard3Click();
  EXPECT_EQ(Clipboard(), w->messagesText->toPlainText());
  EXPECT_TRUE(Clipboard().contains(QStringLiteral("7 Row(s) affected")));
  EXPECT_FALSE(w->SelectGridDataArea());

  // A grid of one column copies its header with the column.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select name from t where id <= 2 order by id")));
  grid = w->GetActiveResultGrid();
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }, 2000));
  grid->SetCurrentCell(1, 2);
  w->Copyentirecolumn1Click();
  // Unlike the wider grid's column copy above, a one-column grid copies its header first and puts
  // no CR LF after the last value.
  EXPECT_EQ(Clipboard(), QStringLiteral("name\r\none\r\ntwo"));

  // Zoom shows the current cell.
  QString zoomed;
  // The zoom dialog is modal, so this check is queued to run inside its event loop. It reads the
  // shown text and rejects the dialog so Zoom2Click returns.
  QTimer::singleShot(0, [&] {
    auto* zoom = qobject_cast<TfrmZoom*>(QApplication::activeModalWidget());
    ASSERT_NE(zoom, nullptr);
    zoomed = Ctl<QTextEdit>(zoom, "txtMain")->toPlainText();
    zoom->reject();
  });
  w->Zoom2Click();
  EXPECT_EQ(zoomed, QStringLiteral("two"));

  // The popup menu of a result grid.
  QStringList items;
  for (QAction* a : w->ppmResultGrid->actions())
    items << a->text();
  EXPECT_EQ(items, QStringList({"Resize columns to fit text", "Copy to clipboard", "Extended copy", "Zoom ...",
                                 "Print Results"}));
}

// hex(zeroblob(75)) gives 150 hex digits, two for each of 75 zero bytes. Only the first hundred
// rows size a column, and a column fits at most 100 characters.
TEST_F(PagesTest, ColumnsFitTheirFirstHundredRows) {
  // A long text in row 120 does not widen its column; one in row 5 does, up to 100 characters.
  const QString sql = QStringLiteral(
      "with recursive c(x) as (select 1 union all select x + 1 from c where x < 130) "
      "select x, case when x = %1 then hex(zeroblob(75)) else 'ab' end as s from c");
  TResultGrid* grid = nullptr;
  for (int row : {120, 5}) {
    ASSERT_TRUE(RunScript(w, sql.arg(row)));
    grid = w->GetActiveResultGrid();
    ASSERT_NE(grid, nullptr);
    const QFontMetrics fm(grid->font());
    EXPECT_EQ(grid->Grid()->Cell(2, row).size(), 150);
    // The long text in row 120 is not measured, and the column is four 'a' advances plus 20 wide.
    // In row 5 it is measured but cut to 100 characters, so the width is 100 'a' advances plus 20.
    EXPECT_EQ(grid->Grid()->ColWidth(2), fm.horizontalAdvance(QString(row == 5 ? 100 : 4, u'a')) + 20) << row;
  }
  // Resize columns to fit text sizes them again after a change.
  grid->Grid()->SetColWidth(2, 7);
  w->Resizecolumnstofittext1Click();
  EXPECT_EQ(grid->Grid()->ColWidth(2), QFontMetrics(grid->font()).horizontalAdvance(QString(100, u'a')) + 20);
  EXPECT_EQ(grid->columnWidth(1), grid->Grid()->ColWidth(2));
}

TEST_F(PagesTest, InlineResultsSwitch) {
  // Writing the setting reaches the open window too: resultsInQueryWindow is true right after.
  WriteSetting(QStringLiteral("ResultsInQueryWindow"), QStringLiteral("1"));
  ASSERT_TRUE(w->resultsInQueryWindow);
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1 as a")));
  EXPECT_EQ(w->pgcActiveAnswer->objectName(), QStringLiteral("pgcAnswerInline"));
  EXPECT_TRUE(Ctl<QWidget>(w, "pnlInline")->isVisible());
  // The same value again writes nothing.
  WriteSetting(QStringLiteral("ResultsInQueryWindow"), QStringLiteral("marker"));
  w->SetInlineResults(true);
  EXPECT_EQ(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QString()), QStringLiteral("marker"));
  w->SetInlineResults(false);
  EXPECT_EQ(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QString()), QStringLiteral("0"));
  EXPECT_FALSE(Ctl<QWidget>(w, "pnlInline")->isVisible());
  auto* tabs = Ctl<QTabWidget>(w, "pgcMain");
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Ctl<QWidget>(w, "tbResult"))));
  // Results already shown stay where they were shown.
  EXPECT_EQ(ResultTabCount(w), 0);
  EXPECT_EQ(TfrmWork::GridOfTab(Ctl<QTabWidget>(w, "pgcAnswerInline")->widget(0))->Grid()->Cell(1, 1), QStringLiteral("1"));
  w->SetInlineResults(true);
  EXPECT_EQ(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QString()), QStringLiteral("1"));
  EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(Ctl<QWidget>(w, "tbResult"))));
  EXPECT_GT(Ctl<QWidget>(w, "pnlInline")->height(), 50) << "the panel takes its share of the tab";
}

// ---- Files as the user has them ------------------------------------------------------------------

namespace {

const QString ReplacePageQuestion =
    QStringLiteral("The text of this query page is not saved. Do you wish to replace it with the file?");
const QString ReplacePagesQuestion = QStringLiteral(
    "Query pages of this window hold text that is not saved. Do you wish to replace them with the workbook?");

} // namespace

// A file or workbook opened over typed, unsaved text asks first, with a question for a single page
// or for all pages. No keeps the text, and Yes loads the file.
TEST_F(PagesTest, OpeningAFileAsksBeforeReplacingTypedText) {
  const QString file = dir + QStringLiteral("/q.sql");
  WriteFile(file, "select 42\n");
  const QString book = dir + QStringLiteral("/b.kwb");
  WriteFile(book, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=\r\nselect 7\r\n\r\n");
  const struct {
    const char* name;
    QString file;
    QString question;
    int answer;
    QString editorAfter;
  } cases[] = {
      {"a file, No", file, ReplacePageQuestion, mrNo, QStringLiteral("typed, never saved")},
      {"a file, Yes", file, ReplacePageQuestion, mrYes, QStringLiteral("select 42\n")},
      {"a workbook, No", book, ReplacePagesQuestion, mrNo, QStringLiteral("typed, never saved")},
      {"a workbook, Yes", book, ReplacePagesQuestion, mrYes, QStringLiteral("select 7\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor(w)->setText(QStringLiteral("typed, never saved"));
    Prompts().Clear();
    Prompts().AnswerFile(c.file);
    Prompts().AnswerBox(c.answer);
    w->OpenFile();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList({"<file dialog>", c.question}));
    EXPECT_EQ(Editor(w)->text(), c.editorAfter);
  }
  // Text that is saved (or was never typed) is replaced without a question.
  Prompts().Clear();
  Prompts().AnswerFile(file);
  w->OpenFile();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"<file dialog>"}));
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 42\n"));
}

// This file holds a NUL byte among its first bytes and 4096 more bytes after them.
TEST_F(PagesTest, FilesThatAreNotTextAreRefused) {
  const QString binary = dir + QStringLiteral("/image.sql");
  const QByteArray image = QByteArray("select\0\x89PNG\r\n\x1a\n", 14) + QByteArray(4096, '\x7f');
  WriteFile(binary, image);
  const QString book = dir + QStringLiteral("/zero.kwb");
  // The workbook's page file is a device, so the refusal comes from reading the workbook, not from
  // a dialog.
  WriteFile(book, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=/dev/zero\r\nData will be read from /dev/zero\r\n");
  const struct {
    const char* name;
    std::function<void()> open;
    QString error;
  } cases[] = {
      {"a binary file", [&] { Prompts().AnswerFile(binary); w->OpenFile(); }, QStringLiteral("binary file")},
      {"a device", [&] { Prompts().AnswerFile(QStringLiteral("/dev/zero")); w->OpenFile(); },
       QStringLiteral("is not a regular file")},
      {"a folder", [&] { Prompts().AnswerFile(dir); w->OpenFile(); }, QStringLiteral("is not a regular file")},
      {"a device as a workbook's page file", [&] { w->LoadWorkbook(book); }, QStringLiteral("is not a regular file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor(w)->setText(QStringLiteral("kept"));
    w->SetEditorModified(false);
    Prompts().Clear();
    c.open();
    ASSERT_FALSE(Prompts().Asked().isEmpty());
    EXPECT_EQ(Prompts().Asked().last().Kind, TBoxKind::Error);
    EXPECT_TRUE(Prompts().Asked().last().Text.contains(c.error)) << Prompts().Asked().last().Text.toStdString();
    // Loading the workbook replaces the pages, so editor text and file name are checked only for
    // the cases opened through the file dialog.
    if (QString(c.name) != "a device as a workbook's page file") {
      EXPECT_EQ(Editor(w)->text(), QStringLiteral("kept"));
      EXPECT_TRUE(w->currentFileName.isEmpty());
    }
  }
  // A refused file is read and never written.
  EXPECT_EQ(FileBytes(binary), image);
}

TEST_F(PagesTest, FilesKeepTheirLineBreaksAndEncoding) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString editor; // the text shown
    bool latin1;    // the user is told
    // For new lines the editor takes the break the file uses most, and a tie goes to CR LF.
    // "Mostly LF" has two LF against one CR LF and one CR, so the mode is Unix.
    QsciScintilla::EolMode eol; // the line break of a new line: the one the file uses most
  } cases[] = {
      {"LF", "select 1\nselect 2\n", QStringLiteral("select 1\nselect 2\n"), false, QsciScintilla::EolUnix},
      {"CR LF", "select 1\r\nselect 2\r\n", QStringLiteral("select 1\r\nselect 2\r\n"), false, QsciScintilla::EolWindows},
      {"CR", "select 1\rselect 2\r", QStringLiteral("select 1\rselect 2\r"), false, QsciScintilla::EolMac},
      {"no line break at the end", "select 1\r\nselect 2", QStringLiteral("select 1\r\nselect 2"), false,
       QsciScintilla::EolWindows},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFselect 'Gr\xC3\xBC\xC3\x9F" "e'\r\n",
       QStringLiteral("select 'Grüße'\r\n"), false, QsciScintilla::EolWindows},
      {"Latin-1", "select 'Gr\xFC\xDF" "e'\r\n", QStringLiteral("select 'Grüße'\r\n"), true, QsciScintilla::EolWindows},
      {"mixed, as many of each", "select 1\r\nselect 2\n", QStringLiteral("select 1\r\nselect 2\n"), false,
       QsciScintilla::EolWindows},
      {"mixed, mostly LF", "select 1\r\nselect 2\nselect 3\rselect 4\n",
       QStringLiteral("select 1\r\nselect 2\nselect 3\rselect 4\n"), false, QsciScintilla::EolUnix},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir + QStringLiteral("/f%1.sql").arg(++n);
    WriteFile(file, c.bytes);
    w->SetEditorModified(false);
    Prompts().Clear();
    Prompts().AnswerFile(file);
    w->OpenFile();
    EXPECT_EQ(Editor(w)->text(), c.editor);
    EXPECT_EQ(Editor(w)->eolMode(), c.eol);
    EXPECT_EQ(Prompts().AskedTexts().contains(QStringLiteral("The file \"%1\" is not UTF-8 text. It is shown as Latin-1 "
                                                             "(ISO 8859-1) and will be saved in that encoding.")
                                                  .arg(file)),
              c.latin1);
    EXPECT_FALSE(w->EditorModified());
    // Saved unchanged, the file keeps its bytes.
    ASSERT_TRUE(w->SaveActivePage(QString()));
    EXPECT_EQ(FileBytes(file), c.bytes);
    EXPECT_FALSE(w->EditorModified());
  }

  // A Latin-1 file that gets a character Latin-1 cannot hold: saved as UTF-8 when the user agrees.
  const QString file = dir + QStringLiteral("/euro.sql");
  WriteFile(file, "select '\xA3'\n");
  Prompts().Clear();
  Prompts().AnswerFile(file);
  w->OpenFile();
  Editor(w)->setText(QStringLiteral("select '£ €'\n"));
  Prompts().AnswerBox(mrNo);
  // Answered No, the save fails and the file keeps its bytes; answered Yes, it is written as
  // UTF-8.
  EXPECT_FALSE(w->SaveActivePage(QString()));
  EXPECT_EQ(FileBytes(file), QByteArray("select '\xA3'\n"));
  Prompts().AnswerBox(mrYes);
  EXPECT_TRUE(w->SaveActivePage(QString()));
  EXPECT_EQ(FileBytes(file), QByteArray("select '\xC2\xA3 \xE2\x82\xAC'\n"));
}

TEST_F(PagesTest, EveryWayIntoTheWindowKeepsTheFileAsItIs) {
  // Line breaks of every kind inside and outside a literal, and no line break at the end.
  const QByteArray bytes = "select 'a\r\nb\nc\rd' as v\r\n-- two\nselect 2";
  const QString file = dir + QStringLiteral("/kept.sql");
  WriteFile(file, bytes);
  const QString book = dir + QStringLiteral("/kept.kwb");
  WriteFile(book, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=" + file.toUtf8() + "\r\nData will be read from " +
                      file.toUtf8() + "\r\n");
  const struct {
    const char* name;
    std::function<TfrmWork*()> open;
  } ways[] = {
      {"File Open", [&] {
         Prompts().AnswerFile(file);
         w->OpenFile();
         return w.data();
       }},
      {"the file handed over (command line, recent files, the main window's File Open)", [&] {
         // A new window reads PendingFileName when it opens and loads that file as its first page.
         PendingFileName = file;
         return Open();
       }},
      {"a page file of a workbook", [&] {
         Prompts().AnswerFile(book);
         w->OpenFile();
         return w.data();
       }},
      {"a page switched away and back", [&] {
         Prompts().AnswerFile(file);
         w->OpenFile();
         w->NewQueryPage();
         w->cmbQueriesClick(0);
         return w.data();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    w->SetEditorModified(false);
    Prompts().Clear();
    TfrmWork* window = way.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentFileName, file);
    EXPECT_EQ(Editor(window)->text(), QString::fromUtf8(bytes));
    // The file has two CR LF, two LF and one CR, counting the literal. CR LF ties with LF and wins
    // the tie, as in "mixed, as many of each".
    EXPECT_EQ(Editor(window)->eolMode(), QsciScintilla::EolWindows);
    EXPECT_FALSE(window->EditorModified());
    ASSERT_TRUE(window->SaveActivePage(QString()));
    EXPECT_EQ(FileBytes(file), bytes);
    // Only the workbook way binds the window to a workbook. Saving it also writes the page file,
    // which must keep its bytes.
    if (!window->workbookFileName.isEmpty()) {
      ASSERT_TRUE(window->SaveWorkbook());
      EXPECT_EQ(FileBytes(file), bytes) << "the workbook writes its page's file";
    }
  }

  // A new line typed into a CR LF file gets CR LF; the other line breaks stay.
  Prompts().Clear();
  Prompts().AnswerFile(file);
  w->OpenFile();
  // SCI_NEWLINE inserts the break of the editor's EOL mode, here CR LF, at the end of the
  // document.
  Editor(w)->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  Editor(w)->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
  ASSERT_TRUE(w->SaveActivePage(QString()));
  EXPECT_EQ(FileBytes(file), bytes + "\r\n");
}

// A relative page file name in a workbook is resolved against the workbook's folder, never the
// current folder, when reading and when writing, and the workbook keeps the name relative.
TEST_F(PagesTest, PageFilesCountFromTheWorkbooksFolder) {
  const QString folder = NewTmpDir(QStringLiteral("book"));
  WriteFile(folder + QStringLiteral("/rel.sql"), "select 'from the workbook''s folder'\r\n");
  const QString book = folder + QStringLiteral("/book.kwb");
  WriteFile(book, "-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=rel.sql\r\nData will be read from rel.sql\r\n");
  // The current folder is elsewhere and holds a file of the same name.
  const QString cwd = QDir::currentPath();
  const QString elsewhere = NewTmpDir(QStringLiteral("cwd"));
  WriteFile(elsewhere + QStringLiteral("/rel.sql"), "select 'wrong folder'\n");
  // The current folder holds a decoy rel.sql, so reading or writing the wrong file shows up in the
  // texts checked below.
  QDir::setCurrent(elsewhere);
  w->LoadWorkbook(book);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select 'from the workbook''s folder'\r\n"));
  Editor(w)->setText(QStringLiteral("select 2"));
  EXPECT_TRUE(w->SaveWorkbook());
  EXPECT_TRUE(w->SaveActivePage(QString()));
  // The current folder is restored before the checks, so a failed EXPECT does not leave later
  // tests in the temporary folder.
  QDir::setCurrent(cwd);
  EXPECT_EQ(FileBytes(folder + QStringLiteral("/rel.sql")), QByteArray("select 2"));
  EXPECT_EQ(FileBytes(elsewhere + QStringLiteral("/rel.sql")), QByteArray("select 'wrong folder'\n"));
  EXPECT_EQ(FileBytes(book), QByteArray("-- KORVEL_QUERYSET_START\r\n-- KORVEL_QUERYSET_FILENAME=rel.sql\r\n"
                                        "Data will be read from rel.sql\r\n"));
}
