// The query window's print commands on a real SQLite data source, read back from the PDF files
// they print: "Print Results" with "Rec. #" and the grid's own SQL (the corner cell put back on
// every path), the print settings of the dialog, a cancelled dialog, the browsed rows, and the
// main window's Print on the Query tab (the editor, or the inline results when they were entered
// last), on the Result tab (the result text) and on the Catalog tab, and Print Setup.
#include "test_printing_shared.h"
#include "test_work_shared.h"

#include "app/Main.h"
#include "export/GPrnWiz.h"
#include "export/Kvlcfg.h"
#include "export/PrintWiz.h"
#include "export/WorkPrint.h"
#include "support/FormSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPlainTextEdit>

#include <memory>

namespace {

class PrintCommands : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    Prompts().Clear();
    ResetWorkSettings();
    for (const char* v : {"GPAlternateColor", "GPFontName", "GPFontSize", "GPMaxColWidth", "GPPrintSQL"})
      WriteSetting(QString::fromLatin1(v), QString());
    dsn = NewSqliteDsn(nullptr, QStringLiteral("print"));
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table orders(id integer, customer varchar(40), total integer)")));
    for (int i = 1; i <= 30; ++i)
      ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into orders values(%1, 'customer %1', %2)").arg(i).arg(i * 100)));
  }
  void TearDown() override {
    CloseTestWindow(w);
    if (form) {
      for (TfrmWork* child : form->findChildren<TfrmWork*>())
        child->SetEditorModified(false);
      Prompts().OnBox = [](const TBoxRequest&) { return int(mrNo); };
      form->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      form.reset();
      Prompts().OnBox = nullptr;
    }
    TDirectDB::LoginHandler = nullptr;
  }
  // Answers the grid print dialog once it shows: the title typed, the SQL check set, then OK.
  static void AnswerGridDialog(const QString& title, bool printSql = true, bool ok = true) {
    WhenShown<TfrmGridPrintWizard>([=](TfrmGridPrintWizard* d) {
      C<QLineEdit>(d, "txtTitle")->setText(title);
      C<QCheckBox>(d, "chkPrintSQL")->setChecked(printSql);
      if (ok)
        d->btnOkClick();
      else
        d->reject();
    });
  }
  TGridModel* ActiveGrid() { return w->GetActiveResultGrid() ? w->GetActiveResultGrid()->Grid() : nullptr; }

  QString dsn;
  QPointer<TfrmWork> w;
  std::unique_ptr<TMainForm> form;
};

TEST_F(PrintCommands, PrintResultsPrintsTheActiveGridUnderItsSql) {
  w = OpenWorkWindow(dsn);
  ASSERT_TRUE(w->connected);
  const QString sql = QStringLiteral("select id, customer, total from orders order by id");
  ASSERT_TRUE(RunScript(w, sql));
  ASSERT_NE(ActiveGrid(), nullptr);
  const QString corner = ActiveGrid()->Cell(0, 0);
  ASSERT_EQ(corner.trimmed(), sql);
  EXPECT_EQ(w->mnuPrintGrid->text(), QStringLiteral("Print Results"));
  EXPECT_EQ(w->ppmResultGrid->actions().last(), w->mnuPrintGrid);

  const QString pdf = PrintToNewPdf(QStringLiteral("results"));
  Prompts().AnswerPrint(true);
  AnswerGridDialog(QStringLiteral("All Orders"));
  w->mnuPrintGrid->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"<print dialog>"});
  ASSERT_EQ(PdfPages(pdf), 1);
  const QString page = PdfText(pdf, 1);
  for (const char* text : {"All Orders", "Printing results for:", "Rec. #", "customer", "total", "Page 1-1"})
    EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << text;
  EXPECT_TRUE(page.contains(QStringLiteral("from orders order by id")));
  for (int i = 1; i <= 30; ++i)
    EXPECT_EQ(page.count(QStringLiteral("customer %1\n").arg(i)), 1) << i;
  EXPECT_EQ(ActiveGrid()->Cell(0, 0), corner) << "the corner cell is put back";
  EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("All Orders"));

  // "Print SQL Query" unchecked: no SQL block.
  const QString plain = PrintToNewPdf(QStringLiteral("nosql"));
  Prompts().Clear();
  Prompts().AnswerPrint(true);
  AnswerGridDialog(QString(), false);
  w->mnuPrintGridClick();
  EXPECT_FALSE(PdfText(plain, 1).contains(QStringLiteral("Printing results for:")));
  EXPECT_TRUE(PdfText(plain, 1).contains(QStringLiteral("customer 30")));
  EXPECT_FALSE(KorvelConfiguration::getInstance().getPrintSQL());

  // The print dialog cancelled after OK: nothing printed, the options stored all the same.
  const QString none = PrintToNewPdf(QStringLiteral("cancelled"));
  Prompts().Clear();
  Prompts().AnswerPrint(false);
  AnswerGridDialog(QString(), true);
  w->mnuPrintGridClick();
  EXPECT_FALSE(QFile::exists(none));
  EXPECT_TRUE(KorvelConfiguration::getInstance().getPrintSQL());
  // The options dialog cancelled: no print dialog either.
  Prompts().Clear();
  AnswerGridDialog(QString(), true, false);
  w->mnuPrintGridClick();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  EXPECT_FALSE(QFile::exists(none));
  EXPECT_EQ(ActiveGrid()->Cell(0, 0), corner);

  // A printer that cannot start: an error box, and the corner cell back as it was.
  PrintToPdfFile(TestTmpDir() + QStringLiteral("/missing folder/out.pdf"));
  Prompts().Clear();
  Prompts().AnswerPrint(true);
  AnswerGridDialog(QString());
  w->mnuPrintGridClick();
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(Prompts().Asked()[1].Kind, TBoxKind::Error);
  EXPECT_EQ(ActiveGrid()->Cell(0, 0), corner);
}

TEST_F(PrintCommands, PrintDataPrintsTheBrowseGridWithTheLastStatement) {
  w = OpenWorkWindow(dsn);
  ASSERT_TRUE(w->connected);
  const QString sql = QStringLiteral("select * from orders where id < 4");
  ASSERT_TRUE(RunScript(w, sql));
  auto* browse = Ctl<TResultGrid>(w, "grdCatalog");
  TGridModel* g = browse->Grid();
  g->SetColCount(3);
  g->SetRowCount(4);
  const QStringList cells = {"", "id", "customer", "1", "1", "customer 1", "2", "2", "customer 2", "3", "3", "customer 3"};
  for (int i = 0; i < cells.size(); ++i)
    g->SetCell(i % 3, i / 3, cells[i]);
  browse->Sync();
  const QString pdf = PrintToNewPdf(QStringLiteral("browse"));
  Prompts().AnswerPrint(true);
  AnswerGridDialog(QString());
  w->PrintData1Click();
  const QString page = PdfText(pdf, 1);
  EXPECT_TRUE(page.contains(QStringLiteral("Printing results for:")));
  EXPECT_TRUE(page.contains(sql));
  for (const char* text : {"customer 1", "customer 2", "customer 3"})
    EXPECT_EQ(page.count(QString::fromLatin1(text)), 1) << text;
}

// The text of a printed PDF without its blanks and line breaks: wrapped lines join up again. With
// numbered pages, each page's last line (its number) is left out.
QString PrintedCharacters(const QString& pdf, bool numberedPages = false) {
  QString all;
  const QStringList pages = PdfPageTexts(pdf);
  for (int p = 0; p < pages.size(); ++p) {
    QStringList lines = pages[p].trimmed().split(u'\n');
    if (numberedPages && !lines.isEmpty() && lines.last().trimmed() == QString::number(p + 1))
      lines.removeLast();
    all += lines.join(QString());
  }
  all.remove(QRegularExpression(QStringLiteral("\\s")));
  return all;
}

// Where a printed text departs from the one expected: empty when they are the same.
std::string Departure(const QString& printed, const QString& expected) {
  if (printed == expected)
    return std::string();
  qsizetype i = 0;
  while (i < printed.size() && i < expected.size() && printed[i] == expected[i])
    ++i;
  return QStringLiteral("%1 of %2 characters printed; from character %3 printed \"%4\", expected \"%5\"")
      .arg(printed.size())
      .arg(expected.size())
      .arg(i)
      .arg(printed.mid(i, 30), expected.mid(i, 30))
      .toStdString();
}

TEST_F(PrintCommands, PrintedTextsKeepEveryCharacterWhereLinesWrapOverAPageBreak) {
  // Each text printed from the editor and from the result text: every character once and in
  // order, on more than one page.
  auto tokens = [](const QString& prefix, int count, const QString& separator) {
    QStringList t;
    for (int i = 0; i < count; ++i)
      t << prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    return t.join(separator);
  };
  // Lines longer than a page (about 6,700 characters) each, and after short lines.
  QStringList manyLong, wrappedAtPageEnds;
  for (int l = 0; l < 4; ++l)
    manyLong << tokens(QStringLiteral("L%1t").arg(l), 1500, QStringLiteral(" "));
  for (int block = 0; block < 4; ++block) {
    for (int i = 0; i < 20 + 25 * block; ++i)
      wrappedAtPageEnds << QStringLiteral("select %1 as b%2_%1 from orders;").arg(i).arg(block);
    wrappedAtPageEnds << tokens(QStringLiteral("w%1_").arg(block), 1200, QStringLiteral(" "));
  }
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"one line of 20,000 characters", tokens(QStringLiteral("x"), 4000, QString())},
      {"many long lines", manyLong.join(u'\n')},
      {"wrapped lines at page ends", wrappedAtPageEnds.join(u'\n')},
  };
  w = OpenWorkWindow(dsn);
  ASSERT_TRUE(w->connected);
  w->inlineResultActive = false;
  for (const auto& c : cases) {
    QString expected = c.text;
    expected.remove(QRegularExpression(QStringLiteral("\\s")));

    Editor(w)->setText(c.text);
    const QString editorPdf = PrintToNewPdf(QStringLiteral("editortext"));
    w->PrintQueryPage();
    EXPECT_GE(PdfPages(editorPdf), 2) << c.name;
    EXPECT_EQ(Departure(PrintedCharacters(editorPdf), expected), "") << c.name << ": the editor's text";

    w->answerText->setPlainText(c.text);
    const QString resultPdf = PrintToNewPdf(QStringLiteral("resulttext"));
    ASSERT_TRUE(PrintPlainText(w->answerText, QStringLiteral("Query Result"), w));
    EXPECT_GE(PdfPages(resultPdf), 2) << c.name;
    EXPECT_EQ(Departure(PrintedCharacters(resultPdf, true), expected), "") << c.name << ": the result text";
  }
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  w->SetEditorModified(false);
}

TEST_F(PrintCommands, MainWindowPrintFollowsTheActivePage) {
  TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), true);
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
  form = std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath()});
  form->tmrMain->stop();
  form->resize(1000, 750);
  form->show();
  Ctl<QAction>(form.get(), "FileNewItem")->trigger();
  ASSERT_TRUE(WaitFor([&] { return form->ActiveWork() && form->ActiveWork()->connected; }));
  TfrmWork* work = form->ActiveWork();
  QAction* print = Ctl<QAction>(form.get(), "FilePrintItem");
  auto* tabs = Ctl<QTabWidget>(work, "pgcMain");

  // The Query tab: the editor, every line once over as many pages as it needs.
  QStringList lines;
  for (int i = 1; i <= 150; ++i)
    lines << QStringLiteral("select %1 as line_%1 from orders;").arg(i);
  Editor(work)->setText(lines.join(u'\n'));
  work->inlineResultActive = false;
  const QString editorPdf = PrintToNewPdf(QStringLiteral("editor"));
  Prompts().AnswerPrint(true);
  print->trigger();
  ASSERT_GE(PdfPages(editorPdf), 2);
  const QString editorText = PdfPageTexts(editorPdf).join(u'\n');
  for (int i = 1; i <= 150; ++i)
    EXPECT_EQ(editorText.count(QStringLiteral("line_%1 ").arg(i)), 1) << i;

  // The inline results entered last, grid mode: the active result grid, without a second printer
  // question.
  work->SetInlineResults(true);
  ASSERT_TRUE(RunScript(work, QStringLiteral("select customer from orders where id = 7")));
  work->inlineResultActive = true;
  const QString gridPdf = PrintToNewPdf(QStringLiteral("inline"));
  Prompts().Clear();
  Prompts().AnswerPrint(true);
  AnswerGridDialog(QStringLiteral("Inline"));
  print->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"<print dialog>"});
  EXPECT_TRUE(PdfText(gridPdf, 1).contains(QStringLiteral("customer 7")));
  EXPECT_TRUE(PdfText(gridPdf, 1).contains(QStringLiteral("Rec. #")));

  // The inline results in text mode: the result text.
  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(work, QStringLiteral("select customer from orders where id = 8")));
  work->inlineResultActive = true;
  const QString inlineText = PrintToNewPdf(QStringLiteral("inlinetext"));
  Prompts().Clear();
  Prompts().AnswerPrint(true);
  print->trigger();
  EXPECT_TRUE(PdfText(inlineText, 1).contains(QStringLiteral("customer 8")));
  EXPECT_EQ(PdfInfo(inlineText, QStringLiteral("Title")), QStringLiteral("Query Result"));

  // The Result tab in text mode: the result text titled "Query Result".
  work->SetInlineResults(false);
  ASSERT_TRUE(RunScript(work, QStringLiteral("select customer from orders where id = 9")));
  tabs->setCurrentWidget(Ctl<QWidget>(work, "tbResult"));
  const QString textPdf = PrintToNewPdf(QStringLiteral("text"));
  Prompts().Clear();
  Prompts().AnswerPrint(true);
  print->trigger();
  EXPECT_TRUE(PdfText(textPdf, 1).contains(QStringLiteral("customer 9")));
  EXPECT_EQ(PdfInfo(textPdf, QStringLiteral("Title")), QStringLiteral("Query Result"));
  // In grid mode: the box, no dialog.
  Settings().ResultInGrid = true;
  Prompts().Clear();
  print->trigger();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"You must display the result in Text in order to print"});

  // The Catalog tab: the catalog printing wizard; cancelled, nothing printed.
  tabs->setCurrentWidget(Ctl<QWidget>(work, "tbCatalog"));
  const QString catalogPdf = PrintToNewPdf(QStringLiteral("catalog"));
  bool wizard = false;
  WhenShown<TfrmPrintWiz>([&](TfrmPrintWiz* d) {
    wizard = true;
    d->reject();
  });
  Prompts().Clear();
  print->trigger();
  EXPECT_TRUE(wizard);
  EXPECT_FALSE(QFile::exists(catalogPdf));
  auto* panel = work->findChild<QLabel*>(QStringLiteral("pnlMessage"));
  EXPECT_TRUE(!panel || panel->isHidden());

  // Print Setup: the printer's page setup.
  bool setup = false;
  WhenShown<QPageSetupDialog>([&](QPageSetupDialog* d) {
    setup = true;
    d->reject();
  });
  Ctl<QAction>(form.get(), "FilePrintSetupItem")->trigger();
  EXPECT_TRUE(setup);
}

} // namespace
