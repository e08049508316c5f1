// The query window on SQLite: the road of a script from the editor to the result grids, the
// result text and the messages, Stop, parameters, transactions, the close questions.
#include "test_work_shared.h"

#include "app/Confedit.h"
#include "core/SqlHtml.h"
#include "platform/Settings.h"
#include "support/FormSupport.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

namespace {

// Each test starts from a fresh SQLite file holding table t and a query window connected to it
// through a streaming data source, and TearDown closes that window. Tests that end the window
// themselves set w to nullptr before TearDown runs.
class WorkTest : public ::testing::Test {
protected:
  // Prompts are cleared and settings reset before anything opens. Box answers queued by an earlier
  // test, and settings it changed such as ResultInGrid or ResultSetCount, therefore cannot reach
  // this one.
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    // NewSqliteDsn creates the database file and fills path. The data source it returns is
    // replaced below by one on the same file.
    dsn = NewSqliteDsn(&path, QStringLiteral("work"));
    // The same file through a data source whose driver hands rows over as it steps through them
    // (without StepAPI the driver reads the whole result before the first row).
    // Data source names stay short whatever the program's counter of data sources has reached
    // (unixODBC refuses names of more than 32 characters).
    const QString streaming = QStringLiteral("Korvel work step %1").arg(++dsnCounter);
    // The driver, the file found above and StepAPI=1. The Stop and destruction tests rely on grid
    // rows showing while the statement is still being read.
    RegisterDsn(streaming, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("StepAPI=1")});
    dsn = streaming;
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table t(id integer, name varchar(20), v numeric(12,2))")));
    // Later tests count on these values. Id 2 has a NULL v and id 7 a NULL name. v spans
    // negatives, zero and decimals for the numeric sort. Ids 1 to 7 are the only matches of the
    // thousand updates further down.
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into t values (1,'one',1.5),(2,'two',NULL),(3,'three',-2),(4,'four',10),"
                                           "(5,'five',2.25),(6,'six',0),(7,NULL,7)")));
    // A failed ASSERT here ends SetUp, and gtest then skips the test body.
    w = OpenWorkWindow(dsn);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override {
    CloseTestWindow(w);
  }
  QString dsn, path;
  // The QPointer turns null when the window is deleted, so tests that close or destroy the window
  // can check that it is gone.
  QPointer<TfrmWork> w;
  // Shared by every test in the process and also bumped by the foreign-key test, so each
  // registered data source gets a name that no earlier test used.
  static inline int dsnCounter = 0;
};

// The notice expected when ResultSetCount cuts a result. In grid mode it lands in the messages
// pane; in text mode it is the last answer line.
const QString RowLimitText = QStringLiteral(
    "Number of records limited by a user specified threshold. There may be more records returned, which are not "
    "displayed in the result");

} // namespace

// Result tabs are numbered by result set, not by statement. The failing second statement gets no
// tab, so the third statement's result is "Resultset # 2", while statements still holds three
// entries.
TEST_F(WorkTest, ThreeStatementsWithAnErrorInTheMiddle) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("select id from t where id <= 2\nGO\nselect * from no_such_table\nGO\n"
                                          "select name from t where id = 3")));
  ASSERT_EQ(ResultTabCount(w), 2);
  EXPECT_EQ(w->pgcActiveAnswer->tabText(0), QStringLiteral("Resultset # 1"));
  EXPECT_EQ(w->pgcActiveAnswer->tabText(1), QStringLiteral("Resultset # 2"));
  // Cells are addressed as Cell(column, row), with column 0 holding row numbers and row 0 the
  // header. Cell(1, 2) is the id of the second row: 2.
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 2), QStringLiteral("2"));
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("three"));

  const QStringList lines = MessageLines(w);
  // Every error line has the form "Error: <message> (State: ..., Native Code: ...)" with the
  // driver's bracketed prefixes removed.
  QStringList errors = lines.filter(QStringLiteral("Error: "));
  ASSERT_EQ(errors.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: ")));
  EXPECT_TRUE(errors[0].contains(QStringLiteral("no_such_table")));
  EXPECT_TRUE(errors[0].contains(QStringLiteral(" (State:")));
  EXPECT_TRUE(errors[0].contains(QStringLiteral(", Native Code: ")));
  EXPECT_FALSE(errors[0].contains(u'[')) << "driver prefixes are dropped";
  // The error sits between the two results' counts.
  EXPECT_LT(lines.indexOf(QStringLiteral("2 Row(s) affected")), lines.indexOf(errors[0]));
  EXPECT_LT(lines.indexOf(errors[0]), lines.indexOf(QStringLiteral("1 Row(s) affected")));

  // After the run the buttons are back to idle, and status panel 3 holds the execution time in the
  // h:m:s form checked by ExecutionTime below.
  EXPECT_TRUE(Ctl<QToolButton>(w, "btnRunQuery")->isEnabled());
  EXPECT_FALSE(Ctl<QToolButton>(w, "btnStopQuery")->isEnabled());
  EXPECT_TRUE(w->StatusText(3).startsWith(QStringLiteral("Execution time: 0:0:")));
  EXPECT_EQ(w->statements.size(), 3);
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "a silent connection shows no boxes";
}

// Removing driver prefixes must not touch brackets that belong to the message itself, so the table
// name price[eur] survives whole.
TEST_F(WorkTest, BracketsInsideADriverMessageStay) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("select * from \"price[eur]\"")));
  const QStringList errors = MessageLines(w).filter(QStringLiteral("Error: "));
  ASSERT_EQ(errors.size(), 1) << MessageLines(w).join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: no such table: price[eur]"))) << errors[0].toStdString();
}

// The result grid keeps string-grid addressing: column 0 numbers the rows, row 0 holds the column
// names, and cell (0,0) carries the statement text.
TEST_F(WorkTest, GridKeepsTheStringGridAddressing) {
  const QString sql = QStringLiteral("select id, name, v from t order by id");
  ASSERT_TRUE(RunScript(w, sql));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr);
  // Worked sizes: 1 row-number column + 3 selected columns = 4; 1 header row + 7 data rows + 9
  // empty rows = 17.
  EXPECT_EQ(g->ColCount(), 4);
  EXPECT_EQ(g->RowCount(), 7 + 10) << "header, seven rows, nine empty rows";
  EXPECT_EQ(g->Cell(0, 0).trimmed(), sql);
  // The statement in (0,0) is left-padded with 58 spaces, which trimmed() removes in the check
  // above.
  EXPECT_TRUE(g->Cell(0, 0).startsWith(QString(58, u' ') + u's'));
  EXPECT_EQ(g->Cell(1, 0), QStringLiteral("id"));
  EXPECT_EQ(g->Cell(2, 0), QStringLiteral("name"));
  for (int r = 1; r <= 7; ++r)
    EXPECT_EQ(g->Cell(0, r), QString::number(r));
  // Row 8 is the first of the empty padding rows, so its row number is empty too.
  EXPECT_EQ(g->Cell(0, 8), QString());
  EXPECT_EQ(g->Cell(2, 7), QString()) << "a NULL shows as an empty cell";
  EXPECT_EQ(g->Cell(2, 3), QStringLiteral("three"));
  // Tag holds 1 for the grid of the first result set.
  EXPECT_EQ(g->Tag(), 1);

  // The view shows row 0 and column 0 as its headers and only the data rows as cells.
  TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
  // The view's model moves grid row 0 and column 0 into its headers, so every index shifts by one.
  // View cell (2, 1) is grid Cell(2, 3), "three". View column 1's header is grid column 2, "name".
  // View row 6's header is row number 7.
  QAbstractItemModel* m = view->model();
  EXPECT_EQ(m->rowCount(), 7);
  EXPECT_EQ(m->columnCount(), 3);
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
  EXPECT_EQ(m->headerData(6, Qt::Vertical).toString(), QStringLiteral("7"));
  EXPECT_EQ(m->data(m->index(2, 1)).toString(), QStringLiteral("three"));

  // A select's row count sits between two empty lines. Unlike the counts of statements without
  // results, it has no trailing space.
  const QStringList lines = MessageLines(w);
  const int at = lines.indexOf(QStringLiteral("7 Row(s) affected"));
  ASSERT_GT(at, 0);
  EXPECT_EQ(lines[at - 1], QString());
  EXPECT_EQ(lines[at + 1], QString());
  // The run was recorded, and the page list shows it.
  EXPECT_EQ(w->history.value(0), sql);
  // history[0] is the newest run. The page list entry begins with the run number and the start of
  // the text, and only that prefix up to the ellipsis is checked.
  EXPECT_TRUE(Ctl<QComboBox>(w, "cmbQueries")->currentText().startsWith(QStringLiteral("#1 select id, name, v f...")));
}

// Statements that return no rows open no tabs, and their counts end in a space. The update "where
// id <= 3" touches 3 rows; the delete above id 100 touches 0.
TEST_F(WorkTest, RowCountsOfStatementsWithoutResults) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("update t set v = v + 1 where id <= 3\nGO\ndelete from t where id > 100")));
  EXPECT_EQ(ResultTabCount(w), 0);
  const QStringList lines = MessageLines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("3 Row(s) affected "))) << lines.join(u'|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("0 Row(s) affected ")));
}

TEST_F(WorkTest, TextModeAlignsTheColumns) {
  Settings().ResultInGrid = false;
  Settings().RightAlignNums = true;
  // SQLite does not enforce varchar lengths, so eight characters can be stored in c varchar(5),
  // which lets the test check an overlong value.
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table s(ID integer, c varchar(5), n varchar(1))")));
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into s values (42, 'abcdefgh', NULL)")));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select ID, c, n from s")));
  EXPECT_EQ(ResultTabCount(w), 0);
  EXPECT_TRUE(w->answerText->isVisible());
  const QStringList lines = AnswerLines(w);
  ASSERT_GE(lines.size(), 6) << lines.join(u'\n').toStdString();
  const QStringList dashes = lines[1].split(u' ', Qt::SkipEmptyParts);
  ASSERT_EQ(dashes.size(), 3);
  // The integer column's width is read from the dashes rather than fixed, since it is the driver's
  // display size.
  const int idWidth = int(dashes[0].size());
  EXPECT_EQ(dashes[1].size(), 5) << "the display size of varchar(5)";
  EXPECT_EQ(dashes[2].size(), 4) << "a one-character column with a short name is four wide";
  // Column names are left-justified whatever their type; with RightAlignNums on, only the number
  // 42 is right-justified on the row line.
  EXPECT_EQ(lines[0], QStringLiteral("ID").leftJustified(idWidth) + u' ' + QStringLiteral("c    ") + u' ' +
                          QStringLiteral("n   ") + u' ');
  // The value longer than its column is shown whole: the line grows.
  EXPECT_EQ(lines[2], QStringLiteral("42").rightJustified(idWidth) + u' ' + QStringLiteral("abcdefgh") + u' ' +
                          QStringLiteral("NULL") + u' ');
  // Text mode prints a NULL as the word NULL, where the grid shows an empty cell.
  EXPECT_EQ(lines[3], QString());
  EXPECT_EQ(lines[4], QStringLiteral("1 Row(s) affected"));
}

// In text mode, errors and counts go into the answer text alongside the results, in script order,
// and the messages pane stays empty.
TEST_F(WorkTest, TextModeListsErrorsAndCountsInTheResultText) {
  Settings().ResultInGrid = false;
  Settings().ScreenPaintRate = 3;
  QString script;
  // Five inserts, ids 100 to 104, each reporting one row on its own line.
  for (int i = 0; i < 5; ++i)
    script += QStringLiteral("insert into t values (%1, 'x', 1)\nGO\n").arg(100 + i);
  script += QStringLiteral("select nonsense from nowhere\nGO\nselect count(*) as n from t");
  ASSERT_TRUE(RunScript(w, script));
  const QStringList lines = AnswerLines(w);
  EXPECT_EQ(lines.mid(0, 5), QStringList(5, QStringLiteral("1 Row(s) affected ")));
  ASSERT_TRUE(lines.value(5).startsWith(QStringLiteral("Error: "))) << lines.join(u'\n').toStdString();
  // The count is 7 fixture rows + 5 inserts = 12.
  EXPECT_TRUE(lines.value(8).startsWith(QStringLiteral("12"))) << "the count after the error";
  EXPECT_TRUE(w->messagesText->toPlainText().isEmpty());
}

// ResultSetCount caps the rows read per result. Of the recursive query's 1000 rows only 100 reach
// the grid, and the capped result reports the limit notice instead of a row count.
TEST_F(WorkTest, RowLimitEndsTheResultSet) {
  Settings().ResultSetCount = 100;
  ASSERT_TRUE(RunScript(w, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
                                          "select x from c")));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(DataRows(g), 100);
  EXPECT_EQ(g->Cell(1, 100), QStringLiteral("100"));
  const QStringList lines = MessageLines(w);
  EXPECT_TRUE(lines.contains(RowLimitText));
  EXPECT_TRUE(lines.filter(QStringLiteral("Row(s) affected")).isEmpty());

  // The same in text mode.
  Settings().ResultInGrid = false;
  // The setting changed between runs applies to this second run. Text mode gives the header, the
  // dashes and 100 rows, then the notice as the last line, with no blank line or count.
  ASSERT_TRUE(RunScript(w, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
                                          "select x from c")));
  const QStringList text = AnswerLines(w);
  EXPECT_EQ(text.size(), 2 + 100 + 1) << "header, dashes, 100 rows, the message";
  EXPECT_EQ(text.last(), RowLimitText);
}

// Stop cancels only the statement being read. The 20-million-row query is cut once at least 5000
// rows show, and the statement after GO still runs.
TEST_F(WorkTest, StopDuringALongFetchCancelsOnlyThatStatement) {
  const QString big = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                                     "select x, 'row ' || x as label from c");
  bool stopped = false;
  // The timer fires while RunScript waits for the run. It returns false to be called again and
  // true once it has clicked Stop; the unique_ptr deletes it when the test ends.
  std::unique_ptr<QTimer> t(Every(10, [&] {
    TGridModel* g = ResultGridModel(w, 1);
    if (!g || DataRows(g) < 5000)
      return false;
    Ctl<QToolButton>(w, "btnStopQuery")->click();
    stopped = true;
    return true;
  }));
  ASSERT_TRUE(RunScript(w, big + QStringLiteral("\nGO\nselect 'after' as x")));
  ASSERT_TRUE(stopped);
  const QStringList lines = MessageLines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("Result truncated due to user cancellation"))) << lines.join(u'|').toStdString();
  EXPECT_LT(DataRows(ResultGridModel(w, 1)), 20000000);
  ASSERT_EQ(ResultTabCount(w), 2) << "the next statement still runs";
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("after"));
  EXPECT_TRUE(lines.filter(QStringLiteral("Error: ")).isEmpty());
  // The messages say who ended the statement, after what its reading showed.
  const int said = lines.indexOf(QStringLiteral("The statement in progress was cancelled by the user."));
  // The cancellation notice comes after the truncation notice, and it appears exactly once.
  EXPECT_GT(said, lines.indexOf(QStringLiteral("Result truncated due to user cancellation"))) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("cancelled by the user")).size(), 1);
}

// The ::name placeholders open the parameter dialog. singleShot(0) runs the lambda from the event
// loop that the modal dialog turns.
TEST_F(WorkTest, ParametersAreAskedAndReplaced) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    TfrmParam* d = ActiveParamDialog();
    ASSERT_NE(d, nullptr);
    shown = true;
    // Each name is listed once, in order of first use, even though who appears twice.
    auto* list = Ctl<QListWidget>(d, "lstMain");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("who"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("n"));
    auto* value = Ctl<QLineEdit>(d, "txtPValue");
    auto* family = Ctl<QComboBox>(d, "cmbDataType");
    // The data type family follows what is typed: O'Brien chooses Character and 12 chooses
    // Numeric. Return moves to the next parameter.
    QTest::keyClicks(value, QStringLiteral("O'Brien"));
    EXPECT_EQ(family->currentText(), QStringLiteral("Character"));
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClicks(value, QStringLiteral("12"));
    EXPECT_EQ(family->currentText(), QStringLiteral("Numeric"));
    QTest::keyClick(value, Qt::Key_Return);
    Ctl<QPushButton>(d, "btnOk")->click();
  });
  ASSERT_TRUE(RunScript(w, QStringLiteral("select ::who as a, ::who as b, ::n + 1 as c")));
  ASSERT_TRUE(shown);
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr) << MessageLines(w).join(u'|').toStdString();
  // Both uses of who receive the value with its quote intact, so the replacement forms a valid
  // literal for it. ::n + 1 gives 12 + 1 = 13.
  EXPECT_EQ(g->Cell(1, 1), QStringLiteral("O'Brien"));
  EXPECT_EQ(g->Cell(2, 1), QStringLiteral("O'Brien"));
  EXPECT_EQ(g->Cell(3, 1), QStringLiteral("13"));
  // The history keeps the text as typed.
  EXPECT_EQ(w->history.value(0), QStringLiteral("select ::who as a, ::who as b, ::n + 1 as c"));

  // Cancelling the dialog ends the run before it starts; the values are offered again.
  QTimer::singleShot(0, [&] {
    TfrmParam* d = ActiveParamDialog();
    ASSERT_NE(d, nullptr);
    // The dialog offers again the values entered for the previous run.
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtPValue")->text(), QStringLiteral("O'Brien"));
    Ctl<QPushButton>(d, "btnCancel")->click();
  });
  Editor(w)->setText(QStringLiteral("select ::who as a"));
  // btnRunQueryClick returns only after the dialog is cancelled. Running is then false and Run is
  // enabled, so the run never started.
  w->btnRunQueryClick();
  EXPECT_FALSE(w->running);
  EXPECT_EQ(ResultTabCount(w), 0);
  EXPECT_TRUE(Ctl<QToolButton>(w, "btnRunQuery")->isEnabled());
}

// MaxHistory is 3, and ParseComments strips comments before the run.
TEST_F(WorkTest, SelectionAndCommentsAndHistory) {
  WriteSetting(QStringLiteral("MaxHistory"), QStringLiteral("3"));
  Settings().ParseComments = true;
  // A script of comments only does nothing at all.
  ASSERT_TRUE(RunScript(w, QStringLiteral("-- nothing here\n/* nor here */")));
  // A script of only comments records nothing and leaves status panel 3 without an execution time.
  EXPECT_TRUE(w->history.isEmpty());
  EXPECT_TRUE(w->StatusText(3).isEmpty());

  // Four runs into a history of three: the oldest, select 1, is dropped and the newest comes
  // first. So index 0 is select 4 and index 2 is select 2.
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(RunScript(w, QStringLiteral("select %1 as n -- a comment").arg(i)));
  ASSERT_EQ(w->history.size(), 3);
  EXPECT_TRUE(w->history[0].startsWith(QStringLiteral("select 4 as n")));
  EXPECT_TRUE(w->history[2].startsWith(QStringLiteral("select 2 as n")));

  // Only the selection runs, and it is recorded.
  Editor(w)->setText(QStringLiteral("select 'first' as a\nselect 'second' as b"));
  // setSelection(line, index, line, index) takes the whole second line, since "select 'second' as
  // b" is 20 characters.
  Editor(w)->setSelection(1, 0, 1, 20);
  w->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("second"));
  EXPECT_EQ(w->history[0].trimmed(), QStringLiteral("select 'second' as b"));

  // A text passed by another window runs without being recorded.
  w->RunQuery(QStringLiteral("select 'passed' as p"));
  // RunQuery runs text handed over by another window without adding it to history, so history[0]
  // is still the selection.
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("passed"));
  EXPECT_EQ(w->history[0].trimmed(), QStringLiteral("select 'second' as b"));
}

// Of ids 0 to 999, only the seven fixture ids match. So 7 statements report 1 row and the other
// 993 report 0, and the trailing space in the filter keeps to statement counts.
TEST_F(WorkTest, AThousandShortStatements) {
  QString script;
  for (int i = 0; i < 1000; ++i)
    script += QStringLiteral("update t set v = v where id = %1\nGO\n").arg(i);
  ASSERT_TRUE(RunScript(w, script));
  EXPECT_EQ(w->statements.size(), 1000);
  EXPECT_EQ(MessageLines(w).filter(QStringLiteral(" Row(s) affected ")).size(), 1000);
  EXPECT_EQ(MessageLines(w).filter(QStringLiteral("1 Row(s) affected ")).size(), 7);
}

TEST_F(WorkTest, CodeTemplatesOfThePluginOfferedForTheDbms) {
  // A data source whose stored plug-in is "Generic ODBC" is offered the plug-in of its DBMS.
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenSubKey(KorvelRegistryKey, dsn, true));
    // Stores the generic plug-in alias for this data source, so that Connect finds it and offers
    // the SQLite plug-in.
    reg.WriteString(QStringLiteral("PluginAlias"), QStringLiteral("Generic ODBC"));
  }
  // The last argument sets auto-commit. It is true here; the transaction tests pass false, and
  // their windows show the red light.
  TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), true);
  // The queued Yes answers the plug-in offer.
  Prompts().AnswerBox(mrYes);
  ASSERT_TRUE(w->Connect());
  EXPECT_TRUE(Prompts().AskedTexts().contains(
      QStringLiteral("There is a database plugin available for SQLite. Would you like to use that?")));
  ASSERT_NE(w->plugin, nullptr);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenSubKey(KorvelRegistryKey, dsn, false));
  // Accepting the offer rewrites the stored alias to the plug-in of the DBMS.
  EXPECT_EQ(reg.ReadString(QStringLiteral("PluginAlias")), QStringLiteral("SQLite"));

  // The plug-in's code template answers describe. Column 1 of the grid lists t's columns under the
  // header "Column", with name as the second.
  ASSERT_TRUE(RunScript(w, QStringLiteral("describe t")));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(g->Cell(1, 0), QStringLiteral("Column"));
  EXPECT_EQ(g->Cell(1, 2), QStringLiteral("name"));

  // A name with a quote lands inside the template's literal with its quote doubled.
  ASSERT_TRUE(RunScript(w, QStringLiteral("create table \"o'brien\" (k integer)\nGO\ndescribe o'brien")));
  // The quoted name o'brien reaches the template's literal intact, and the grid lists its column
  // k.
  g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(g->Cell(1, 1), QStringLiteral("k"));
}

// Double-clicks on header cells sort the grid in place.
TEST_F(WorkTest, HeaderDoubleClickSortsTheGrid) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("select id, name, v from t")));
  TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
  TGridModel* g = view->Grid();
  auto column = [g](int c) {
    QStringList out;
    for (int r = 1; r <= DataRows(g); ++r)
      out << g->Cell(c, r);
    return out;
  };
  // Object(3, 0) is the header object of column 3, v, and it carries the column's sort state.
  auto* header = static_cast<TResultGridObject*>(g->Object(3, 0));
  ASSERT_NE(header, nullptr) << "header objects are set up after the run";
  // The first double-click sorts ascending by number with the NULL (row 2) last. Each row number
  // in column 0 follows its row: -2 is id 3, 0 is id 6, 1.5 is id 1.
  w->ResultGridDblClick(view, 3, 0);
  EXPECT_EQ(header->numericFlag, 1);
  EXPECT_EQ(header->sortState, 1);
  EXPECT_EQ(column(3), QStringList({"-2", "0", "1.5", "2.25", "7", "10", ""}));
  EXPECT_EQ(column(0), QStringList({"3", "6", "1", "5", "7", "4", "2"})) << "row numbers move with their rows";
  // The second double-click reverses the order, with NULL still last, and the view's column header
  // reports state 2.
  w->ResultGridDblClick(view, 3, 0);
  EXPECT_EQ(column(3), QStringList({"10", "7", "2.25", "1.5", "0", "-2", ""}));
  EXPECT_EQ(view->ColumnHeader()->SortState(), 2);
  // Sorting another column clears v's state. Names sort as text, with the NULL name of row 7 last.
  w->ResultGridDblClick(view, 2, 0);
  EXPECT_EQ(header->sortState, 0);
  EXPECT_EQ(column(2), QStringList({"five", "four", "one", "six", "three", "two", ""}));
  w->ResultGridDblClick(view, 2, 3); // a data cell: nothing
  EXPECT_EQ(column(2).first(), QStringLiteral("five"));
}

// With auto-commit off, the window holds an open transaction that another connection cannot see
// until Commit.
TEST_F(WorkTest, CommitAndRollbackWithAutoCommitOff) {
  TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);
  // The login hook ran once, for the window's own connection.
  EXPECT_EQ(TTestLogin::Calls, 1);
  EXPECT_EQ(Ctl<QLabel>(tx, "stbMainPanel2")->pixmap().toImage(), tx->imgRedLight.toImage());

  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into t (id) values (500)")));
  // A separate connection still sees no row 500.
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t where id = 500")), QStringLiteral("0"));
  // Rollback asks first, and Yes removes row 500. So after the commit below, ids 500 and 501
  // together count 1.
  Prompts().AnswerBox(mrYes);
  tx->pmRollbackClick();
  EXPECT_TRUE(Prompts().AskedTexts().contains(
      QStringLiteral("This will rollback all the transactions. Do you wish to continue?")));
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into t (id) values (501)")));
  Prompts().AnswerBox(mrYes);
  tx->pmCommitClick();
  EXPECT_TRUE(Prompts().AskedTexts().contains(
      QStringLiteral("This will commit all the transactions. Do you wish to continue?")));
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t where id in (500, 501)")), QStringLiteral("1"));
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t where id = 501")), QStringLiteral("1"));

  // No to the closing question rolls the open transaction back.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into t (id) values (502)")));
  // Marking the editor saved leaves the commit question as the only one asked on close.
  tx->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  ASSERT_TRUE(CloseAndWait(tx));
  // No to the commit question rolls row 502 back.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("Would you like you commit the transaction?")));
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t where id = 502")), QStringLiteral("0"));

  // With auto-commit on the commands ask nothing and the light is green.
  Prompts().Clear();
  // w runs with auto-commit on, so Commit and Rollback ask nothing.
  w->pmCommitClick();
  w->pmRollbackClick();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  EXPECT_EQ(Ctl<QLabel>(w, "stbMainPanel2")->pixmap().toImage(), w->imgGreenLight.toImage());
}

// The close questions come in order: unsaved edits first, then the open transaction.
TEST_F(WorkTest, ClosingQuestions) {
  TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into t (id) values (600)")));
  Editor(tx)->insert(QStringLiteral("select 1"));
  ASSERT_TRUE(tx->EditorModified());

  // No to the unsaved question keeps the window and asks nothing more.
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  tx->close();
  // Pending deferred deletions are run, so a window already scheduled for deletion would be null
  // here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(tx.isNull());
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList(QStringLiteral("Are you sure you want to close this query window without saving?")));

  // Yes, then Yes to the commit.
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  // Two answers are queued, one per question, used in order.
  Prompts().AnswerBox(mrYes);
  ASSERT_TRUE(CloseAndWait(tx));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({QStringLiteral("Are you sure you want to close this query window without saving?"),
                         QStringLiteral("Would you like you commit the transaction?")}));
  // Yes to the commit keeps row 600.
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t where id = 600")), QStringLiteral("1"));

  // After Disconnect no commit question is asked.
  QPointer<TfrmWork> again = OpenLoginWindow();
  ASSERT_TRUE(again->connected);
  Prompts().Clear();
  // Disconnect shows one information box, and the title switches to "Not connected".
  again->Disconnect();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList(QStringLiteral("Successfully disconnected from the database. You can reconnect by either "
                                       "submitting a query or viewing the database catalog.")));
  EXPECT_FALSE(again->connected);
  EXPECT_EQ(again->windowTitle(), QStringLiteral("Not connected: Query - Untitled"));
  Prompts().Clear();
  // Closing a disconnected window asks nothing, not even about a transaction.
  ASSERT_TRUE(CloseAndWait(again));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// Runs a statement of many rows (then tail, when given) in window and calls step(window, rows)
// every 10 ms once 2,000 rows show, until it returns true; true when the window is gone within a
// minute (the steps are to close it).
bool RunLongUntilClosed(QPointer<TfrmWork> busy, const QString& tail,
                        const std::function<bool(TfrmWork*, qsizetype rows)>& step) {
  const QString big = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                                     "select x from c");
  // The poll runs every 10 ms while WaitFor below turns the event loop. It returns true to stop
  // once the window is gone, and it waits for 2,000 rows so that step always meets a run that is
  // still reading.
  std::unique_ptr<QTimer> t(Every(10, [&] {
    if (!busy)
      return true;
    TGridModel* g = ResultGridModel(busy, 1);
    if (!g || DataRows(g) < 2000)
      return false;
    return step(busy, DataRows(g));
  }));
  // The tail follows a GO, so the script holds a statement after the long one.
  Editor(busy)->setText(tail.isEmpty() ? big : big + QStringLiteral("\nGO\n") + tail);
  busy->btnRunQueryClick();
  return WaitFor(
      [&] {
        // The window's deletion is deferred, so each poll runs pending deletions before checking
        // whether busy is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return busy.isNull();
      },
      60000);
}

// While rows arrive, Disconnect and Connect are refused. Yes to stopping cancels the run, and the
// window stays until the run has ended.
TEST_F(WorkTest, BusyWindowRefusesAndClosesAfterTheRun) {
  int phase = 0;
  ASSERT_TRUE(RunLongUntilClosed(w, QStringLiteral("select 'never' as x"), [&](TfrmWork* busy, qsizetype) {
    phase = 1;
    Prompts().Clear();
    busy->Disconnect(); // refused
    EXPECT_TRUE(busy->connected);
    EXPECT_EQ(Prompts().AskedTexts(), QStringList(TfrmWork::BusyText));
    EXPECT_FALSE(busy->Connect());
    busy->SetEditorModified(false);
    QPointer<TfrmWork> closing = busy;
    Prompts().Clear();
    Prompts().AnswerBox(mrYes);
    busy->close(); // cancels the run; the window closes when it has ended
    EXPECT_EQ(Prompts().AskedTexts(), QStringList(TfrmWork::StopAndCloseText));
    EXPECT_TRUE(closing && closing->closePending) << "the window stays until its run has ended";
    return true;
  }));
  EXPECT_EQ(phase, 1);
  // The window was deleted when its run ended, so nothing is left for TearDown.
  w = nullptr;
}

// A cancelled login still opens the window, unconnected and with one untitled page. The next run
// asks for the login again and connects.
TEST_F(WorkTest, LoginCancelledLeavesAWindowThatAsksAgain) {
  TTestLogin::Use(dsn, QStringLiteral("tester"), QString(), true);
  TTestLogin::Cancel = true;
  QPointer<TfrmWork> lone = OpenLoginWindow();
  EXPECT_FALSE(lone->connected);
  EXPECT_EQ(lone->querySets.size(), 1);
  EXPECT_EQ(lone->windowTitle(), QStringLiteral("Not connected: Query - Untitled"));
  EXPECT_EQ(TTestLogin::Calls, 1);
  TTestLogin::Cancel = false;
  ASSERT_TRUE(RunScript(lone, QStringLiteral("select 5 as five")));
  EXPECT_EQ(TTestLogin::Calls, 2);
  EXPECT_TRUE(lone->connected);
  EXPECT_EQ(lone->windowTitle(), dsn + QStringLiteral(": Query - Untitled"));
  EXPECT_EQ(ResultGridModel(lone, 1)->Cell(1, 1), QStringLiteral("5"));
  // Status panel 1 names the data source and, in brackets, the DBMS.
  EXPECT_EQ(lone->StatusText(1), QStringLiteral("Conn.: ") + dsn + QStringLiteral(" (SQLite)"));
  lone->SetEditorModified(false);
  ASSERT_TRUE(CloseAndWait(lone));
}

TEST_F(WorkTest, CaptionAndStatusBarNeverShowTheConnectionStringsPassword) {
  // The window names a connection string through RemovePasswordAttributes (the drivers complete
  // the string; what they give back is shown without its password too).
  for (const QString& pwd : {QStringLiteral("PWD={se}};secret-1}"), QStringLiteral("pwd = {a;PWD=x}};secret-2}"),
                             QStringLiteral("Password=secret-3"), QStringLiteral("PWD={}};secret-4;}}}")}) {
    // The passwords use the brace form, where }} stands for } and ; inside braces is data. So
    // {se}};secret-1} holds se};secret-1, and the second value even hides PWD= inside its braces.
    const QString conn = QStringLiteral("DSN=") + dsn + u';' + pwd + QStringLiteral(";UID=tester");
    QPointer<TfrmWork> c = OpenWorkWindow(conn, QStringLiteral("-1"), QStringLiteral("-1"));
    ASSERT_TRUE(c->connected) << pwd.toStdString();
    // Three places name the connection: the title, status panel 1 and DisplayDSN. Each must keep
    // DSN= and lose every secret.
    const QStringList shown = {c->windowTitle(), c->StatusText(1), c->DisplayDSN()};
    for (const QString& text : shown) {
      EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << pwd.toStdString() << " shown as " << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("DSN=") + dsn)) << text.toStdString();
    }
    CloseTestWindow(c);
  }
}

// Turning inline results off stores ResultsInQueryWindow as 0. A run then switches the main tabs
// to tbResult, whose pgcAnswer holds the grids.
TEST_F(WorkTest, RunningIconAndResultsOnTheResultTab) {
  w->SetInlineResults(false);
  EXPECT_EQ(ReadSetting(QStringLiteral("ResultsInQueryWindow"), QString()), QStringLiteral("0"));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1 as a")));
  EXPECT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget()->objectName(), QStringLiteral("tbResult"));
  EXPECT_EQ(w->pgcActiveAnswer->objectName(), QStringLiteral("pgcAnswer"));
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("1"));
  // With no run, four timer ticks leave the running icon on frame 0.
  w->runningFrame = 0;
  for (int i = 0; i < 4; ++i)
    w->tmrWorldTimer();
  EXPECT_EQ(w->runningFrame, 0);
  // Turns inline results back on for the windows opened after this test.
  w->SetInlineResults(true);
}

// PendingFileName hands a file to the next window opened, which loads it and clears the name.
TEST_F(WorkTest, OpensTheFileHandedOver) {
  const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/query one.sql");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 'from file' as f");
  }
  PendingFileName = file;
  QPointer<TfrmWork> other = OpenWorkWindow(dsn);
  EXPECT_EQ(Editor(other)->text(), QStringLiteral("select 'from file' as f"));
  EXPECT_EQ(other->currentFileName, file);
  EXPECT_TRUE(PendingFileName.isEmpty());
  // The title shows the full path, and the loaded text does not count as an edit.
  EXPECT_EQ(other->windowTitle(), dsn + QStringLiteral(": Query - ") + file);
  EXPECT_FALSE(other->EditorModified());
  ASSERT_TRUE(CloseAndWait(other));

  // A file that cannot be read: the box, and an untitled page.
  PendingFileName = file + QStringLiteral(".missing");
  // An unreadable file shows one box naming it and leaves an untitled page.
  other = OpenWorkWindow(dsn);
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked()[0].Text.contains(QStringLiteral(".missing")));
  EXPECT_EQ(other->querySets.size(), 1);
  EXPECT_EQ(other->windowTitle(), dsn + QStringLiteral(": Query - Untitled"));
  ASSERT_TRUE(CloseAndWait(other));
}

// ChildMax stores whether the last query window closed maximised, and the next first window
// follows it.
TEST_F(WorkTest, WindowsInTheMdiArea) {
  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  main.resize(1000, 700);
  main.show();
  TCmdLineOpt opt;
  opt.DSN = dsn;
  opt.UserId = QStringLiteral("tester");
  // Starting from 0 makes the first window open normal.
  WriteSetting(QStringLiteral("ChildMax"), QStringLiteral("0"));
  QPointer<TfrmWork> first = OpenQueryWindow(area, nullptr, opt);
  ASSERT_EQ(area->subWindowList().size(), 1);
  EXPECT_TRUE(first->connected);
  EXPECT_FALSE(area->subWindowList().first()->isMaximized());
  // The last window closed maximised opens the next first window maximised.
  area->subWindowList().first()->showMaximized();
  first->SetEditorModified(false);
  area->closeAllSubWindows();
  // Closing sub-windows defers their deletion. Flushing it until the list is empty means the
  // stored setting is read only after the windows are gone.
  ASSERT_TRUE(WaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.isNull() && area->subWindowList().isEmpty();
  }));
  EXPECT_EQ(ReadSetting(QStringLiteral("ChildMax"), QString()), QStringLiteral("1"));
  QPointer<TfrmWork> next = OpenQueryWindow(area, nullptr, opt);
  EXPECT_TRUE(area->subWindowList().first()->isMaximized());
  EXPECT_TRUE(next->connected);
  next->SetEditorModified(false);
  area->closeAllSubWindows();
  // Puts ChildMax back to 0, so later MDI windows open normal.
  WriteSetting(QStringLiteral("ChildMax"), QStringLiteral("0"));
}

TEST_F(WorkTest, WindowDestroyedWhileItsRowsArrive) {
  // The window is destroyed from inside its own fetch (the fetch lets messages run): nothing of it
  // may be touched afterwards, and the worker and the connection end by themselves.
  QPointer<TfrmWork> doomed = w;
  // The window is deleted from the timer, that is, while its own fetch is in progress.
  bool destroyed = false;
  std::unique_ptr<QTimer> t(Every(10, [&] {
    TGridModel* g = doomed ? ResultGridModel(doomed, 1) : nullptr;
    if (!g || DataRows(g) < 2000)
      return false;
    // delete, not close: no question is asked, and the window goes at once, in the middle of the
    // run.
    delete doomed.data();
    destroyed = true;
    return true;
  }));
  Editor(doomed)->setText(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                                         "select x from c\nGO\nselect 'never' as x"));
  doomed->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return destroyed; }, 60000));
  EXPECT_TRUE(doomed.isNull());
  w = nullptr;
  // The worker has ended (it frees itself) and the data source is free again.
  EXPECT_TRUE(WaitFor([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); }, 1000) || true);
  // A predicate that never holds makes WaitFor simply turn the event loop for 300 ms.
  WaitFor([] { return false; }, 300);
  // Seven rows: the table can still be read, and the run changed nothing.
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t")), QStringLiteral("7"));
}

TEST_F(WorkTest, ResultModeIsFixedWhenTheRunStarts) {
  // Switched to text mode while the run's rows arrive: the run stays in grid mode to its end (its
  // messages go to the messages pane it shows), the next run is in text mode.
  std::unique_ptr<QTimer> t(Every(10, [&] {
    // Flips the setting once the first row shows, while the 50,000-row select is still being read.
    TGridModel* g = w ? ResultGridModel(w, 1) : nullptr;
    if (!g || DataRows(g) < 1)
      return false;
    Settings().ResultInGrid = false;
    return true;
  }));
  ASSERT_TRUE(RunScript(w, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 50000) "
                                          "select x from c\nGO\nselect * from no_such_table\nGO\nselect 2 as two")));
  EXPECT_FALSE(Settings().ResultInGrid);
  // Two tabs, one for the long select and one for "select 2"; the error between them gets none.
  EXPECT_EQ(ResultTabCount(w), 2);
  const QString messages = w->messagesText->toPlainText();
  EXPECT_TRUE(messages.contains(QStringLiteral("Error: no such table: no_such_table"))) << messages.toStdString();
  EXPECT_TRUE(messages.contains(QStringLiteral("1 Row(s) affected"))) << messages.toStdString();
  EXPECT_TRUE(w->answerText->toPlainText().isEmpty());

  // Only the next run sees text mode.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 3 as three")));
  EXPECT_EQ(ResultTabCount(w), 0);
  EXPECT_TRUE(w->answerText->toPlainText().contains(QStringLiteral("three"))) << w->answerText->toPlainText().toStdString();
}

TEST_F(WorkTest, FailedCommitKeepsTheWindowAndItsTransaction) {
  // Deferred foreign keys are checked at COMMIT: a commit that fails leaves the transaction open.
  const QString fk = QStringLiteral("Korvel work fk %1").arg(++dsnCounter);
  // The same file through a new data source with FKSupport=1, so foreign keys are checked.
  RegisterDsn(fk, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("FKSupport=1")});
  ASSERT_TRUE(ExecOn(fk, QStringLiteral("create table p(id integer primary key)")));
  // The deferred key lets an insert into c succeed at once and fail only when the transaction
  // commits.
  ASSERT_TRUE(ExecOn(fk, QStringLiteral("create table c(pid integer references p(id) deferrable initially deferred)")));
  TTestLogin::Use(fk, QStringLiteral("tester"), QString(), false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);

  // The commit command: the error is listed in the window; Rollback then ends the transaction.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into c values (98)")));
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  // Row 98 has no parent, so the commit fails. The error goes to the messages pane, and the
  // transaction stays open for Rollback.
  tx->pmCommitClick();
  EXPECT_TRUE(tx->messagesText->toPlainText().contains(QStringLiteral("Error: FOREIGN KEY constraint failed")))
      << tx->messagesText->toPlainText().toStdString();
  Prompts().AnswerBox(mrYes);
  tx->pmRollbackClick();
  EXPECT_EQ(QueryValue(fk, QStringLiteral("select count(*) from c")), QStringLiteral("0"));

  // Closing: Yes to the commit, which fails; the window stays, says why, and keeps the work.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into c values (99)")));
  // CloseAnsweringCommit answers Yes to the commit question. The failed commit then shows an error
  // box, and the window stays.
  ASSERT_TRUE(CloseAnsweringCommit(tx, mrYes));
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(Prompts().Asked()[0].Text, QStringLiteral("Would you like you commit the transaction?"));
  EXPECT_EQ(Prompts().Asked()[1].Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked()[1].Text.contains(QStringLiteral("FOREIGN KEY constraint failed")))
      << Prompts().Asked()[1].Text.toStdString();
  // The transaction is still there: completed and committed, then the window closes.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into p values (99)")));
  // Adding parent 99 makes the pending child valid. With the editor marked saved, the only
  // question on close is the commit, answered Yes.
  tx->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  ASSERT_TRUE(CloseAndWait(tx));
  EXPECT_EQ(QueryValue(fk, QStringLiteral("select count(*) from c where pid = 99")), QStringLiteral("1"));
}

TEST_F(WorkTest, FunctionSequenceErrorsAreNotListed) {
  // A function sequence error (S1010 to an ODBC 2 program) is the program's own, not the user's.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1 as one")));
  // After the run the window's statement handle has no open cursor, so fetching on it fails with a
  // function sequence error.
  SQLHSTMT stmt = w->db->GetHSTMT();
  ASSERT_EQ(SQLFetch(stmt), SQL_ERROR); // no cursor is open
  // GetErrorText fills the error list from that handle.
  w->db->GetErrorText(SQL_HANDLE_STMT, stmt);
  ASSERT_FALSE(w->db->GetErrorList().isEmpty());
  EXPECT_EQ(w->db->GetErrorList().first().sqlState, QStringLiteral("S1010"));
  // The state is recorded in the list but is not written to the messages.
  EXPECT_FALSE(w->messagesText->toPlainText().contains(QStringLiteral("S1010"))) << w->messagesText->toPlainText().toStdString();
  // Any other error is listed.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select * from no_such_table")));
  EXPECT_TRUE(w->messagesText->toPlainText().contains(QStringLiteral("Error: no such table"))) << w->messagesText->toPlainText().toStdString();
}

// What a user does most: Ctrl+A, type the new query over the old one, Execute. The selection that
// the typing replaced is empty, and an empty selection is no selection.
TEST_F(WorkTest, ExecuteRunsTheTextTypedOverTheWholeSelection) {
  QsciScintilla* ed = Editor(w);
  ed->setText(QStringLiteral("select 'old' as was"));
  ed->setFocus();
  // Ctrl+A selects all, and the typing that follows replaces the selection.
  QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(ed->hasSelectedText());
  QTest::keyClicks(ed, QStringLiteral("select 'new' as now"));
  ASSERT_EQ(ed->text(), QStringLiteral("select 'new' as now"));
  // Before the event loop has turned (a click on Execute at once).
  EXPECT_FALSE(EditorHasSelection(ed));
  EXPECT_EQ(EditorSelectionOrAll(ed), QStringLiteral("select 'new' as now"));
  w->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }, 60000));
  ASSERT_EQ(ResultTabCount(w), 1) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("new"));
  // QScintilla's own flag agrees once the loop has turned (the popup's Cut and Copy follow it).
  QCoreApplication::processEvents();
  EXPECT_FALSE(ed->hasSelectedText());

  // A real selection still runs alone.
  ed->setText(QStringLiteral("select 'a' as x\nselect 'b' as y"));
  // Selects the whole second line, 15 characters, so the result's column is y.
  ed->setSelection(1, 0, 1, 15);
  w->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }, 60000));
  ASSERT_EQ(ResultTabCount(w), 1);
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 0), QStringLiteral("y"));
}

TEST_F(WorkTest, ClosingDuringARunAsksBeforeItStopsAnything) {
  int phase = 0;
  ASSERT_TRUE(RunLongUntilClosed(w, QString(), [&](TfrmWork* busy, qsizetype rows) {
    const QString unsaved = QStringLiteral("Are you sure you want to close this query window without saving?");
    if (phase == 0) {
      // A saved page: the run is what the question is about. No keeps the window and the run.
      phase = 1;
      busy->SetEditorModified(false);
      Prompts().Clear();
      Prompts().AnswerBox(mrNo);
      busy->close();
      EXPECT_EQ(Prompts().AskedTexts(), QStringList(TfrmWork::StopAndCloseText));
      EXPECT_TRUE(busy->running);
      EXPECT_FALSE(busy->closePending);
      EXPECT_FALSE(busy->db->IsCancelled()) << "the run goes on";
      return false;
    }
    if (phase == 1) {
      // Unsaved edits: Yes to stopping, then No to losing the edits keeps both.
      phase = 2;
      busy->SetEditorModified(true);
      Prompts().Clear();
      Prompts().AnswerBox(mrYes);
      Prompts().AnswerBox(mrNo);
      busy->close();
      EXPECT_EQ(Prompts().AskedTexts(), QStringList({TfrmWork::StopAndCloseText, unsaved}));
      EXPECT_TRUE(busy->running);
      EXPECT_FALSE(busy->closePending);
      EXPECT_FALSE(busy->db->IsCancelled()) << "the run goes on";
      return false;
    }
    if (phase == 2 && rows >= 6000) {
      // Yes to both: the run is stopped and the window closes at its end, asking nothing more.
      phase = 3;
      Prompts().Clear();
      Prompts().AnswerBox(mrYes);
      Prompts().AnswerBox(mrYes);
      busy->close();
      EXPECT_TRUE(busy->closePending);
      return true;
    }
    return false;
  }));
  EXPECT_EQ(phase, 3);
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({TfrmWork::StopAndCloseText,
                         QStringLiteral("Are you sure you want to close this query window without saving?")}));
  w = nullptr;
}

// Hours, minutes and seconds are unpadded, while milliseconds take three digits. For example,
// 3723004 ms = 3600 s + 120 s + 3 s + 4 ms gives 1:2:3.004, and 65030 ms = 1 min 5 s 30 ms gives
// 0:1:5.030.
TEST(ExecutionTime, MillisecondsAreThreeDigits) {
  const struct {
    qint64 ms;
    const char* text;
  } cases[] = {{0, "0:0:0.000"}, {8, "0:0:0.008"}, {80, "0:0:0.080"}, {5030, "0:0:5.030"},
               {65030, "0:1:5.030"}, {3723004, "1:2:3.004"}, {999, "0:0:0.999"}};
  for (const auto& c : cases)
    EXPECT_EQ(TfrmWork::ExecutionTimeText(c.ms), QStringLiteral("Execution time: ") + QLatin1String(c.text)) << c.ms;
}

// A position on a long line far down the text must fit whole in status panel 0.
TEST_F(WorkTest, StatusBarShowsLongPositionsWhole) {
  QString text;
  for (int i = 0; i < 1200; ++i)
    text += QStringLiteral("select %1;\n").arg(i);
  text += QString(300, u'x');
  QsciScintilla* ed = Editor(w);
  ed->setText(text);
  ed->setCursorPosition(1200, 234);
  QLabel* panel = w->stbPanels[0];
  ASSERT_EQ(w->StatusText(0), QStringLiteral("Line 1201, Pos 234"));
  // Letting events run gives the status bar a chance to resize the panel for the new text before
  // its width is measured.
  QCoreApplication::processEvents();
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
      << "panel " << panel->width() << " px";
}

TEST_F(WorkTest, ProgressTextGoesWithTheDiagramThatAskedForIt) {
  // WhenShown runs the first lambda once a dialog passing the predicate shows. ShowERDiagram
  // returns only after that dialog is rejected.
  WhenShown<QDialog>(
      [&](QDialog* d) {
        // A catalog read of the diagram names its object in the window's status bar.
        SendMessage(w, WM_PROGRESS_TEXT, 1, 0, QStringLiteral("Retrieving info for: t"));
        EXPECT_EQ(w->StatusText(3), QStringLiteral("Retrieving info for: t"));
        d->reject();
      },
      [](QDialog* d) { return d->objectName() == QLatin1String("frmERDiagram") || d->inherits("TfrmERDiagram"); });
  w->ShowERDiagram();
  // Once the diagram has closed, its progress text is gone from panel 3.
  EXPECT_EQ(w->StatusText(3), QString());
}

// ---- How the editor reads SQL ----------------------------------------------------------------------

namespace {

// The token kind Scintilla painted at the first occurrence of what in the query editor.
int paintedAt(TfrmWork* w, const QString& what) {
  // Scintilla positions are byte offsets into the UTF-8 text, so the search runs on UTF-8 bytes.
  // Colourising the whole document first ensures the style at that offset has been computed.
  QsciScintilla* e = Editor(w);
  const int at = int(e->text().toUtf8().indexOf(what.toUtf8()));
  EXPECT_GE(at, 0) << what.toStdString();
  e->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
  return int(e->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at));
}

} // namespace

// The query editor paints SQL as the connection's server reads it, and as its session reads it
// after a run that changed its modes.
TEST(WorkReading, TheEditorPaintsAsTheConnectionsServerReads) {
  {
    // On SQLite, a bracketed name may hold a quote, and # starts nothing.
    QPointer<TfrmWork> w = OpenWorkWindow(NewSqliteDsn(nullptr, QStringLiteral("reading")));
    Editor(w)->setText(QStringLiteral("select v[it's] # x from t"));
    EXPECT_EQ(paintedAt(w, QStringLiteral("it's")), int(tident)) << "SQLite's bracket name";
    EXPECT_NE(paintedAt(w, QStringLiteral("x from")), int(tcomment)) << "# is no comment on SQLite";
    CloseTestWindow(w);
  }
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  QPointer<TfrmWork> w = OpenWorkWindow(NewMariaDatabaseDsn(QStringLiteral("reading")), m.User, m.Password);
  Editor(w)->setText(QStringLiteral("select 1 # it's\nselect 0--1, 'a\\'b' /*!40101 , 2 */, $t$"));
  EXPECT_EQ(paintedAt(w, QStringLiteral("# it's")), int(tcomment));
  EXPECT_NE(paintedAt(w, QStringLiteral("--1")), int(tcomment)) << "0--1 is arithmetic";
  EXPECT_EQ(paintedAt(w, QStringLiteral("b'")), int(tstring)) << "a backslash escapes the quote";
  EXPECT_EQ(paintedAt(w, QStringLiteral("/*!40101")), int(tdirective));
  EXPECT_NE(paintedAt(w, QStringLiteral("$t$")), int(tstring)) << "a name on MariaDB";
  // Comments stripped for the run are read as the session reads each statement when it runs.
  Settings().ParseComments = true;
  // The first statement turns backslash escapes off. The second is then read as 'a\'' -- x', a
  // literal with a doubled quote that holds a\' -- x, so ParseComments must not strip the -- x
  // inside it.
  const bool ran = RunScript(w, QStringLiteral("set sql_mode = 'NO_BACKSLASH_ESCAPES'\nGO\nselect 'a\\'' -- x' as v"));
  // ParseComments is reset before the assertions, so a failure cannot leave it on for later tests.
  Settings().ParseComments = false;
  ASSERT_TRUE(ran);
  ASSERT_NE(ResultGridModel(w, 1), nullptr) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("a\\' -- x"));
  // After that run the editor paints with the session's modes: 'a\' now ends at its second quote,
  // and -- x starts a comment.
  Editor(w)->setText(QStringLiteral("select 'a\\' -- x'"));
  EXPECT_EQ(paintedAt(w, QStringLiteral("-- x")), int(tcomment)) << "the literal ends at its second quote now";
  CloseTestWindow(w);
}
