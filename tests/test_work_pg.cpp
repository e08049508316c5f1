// The query window on PostgreSQL: several result sets per statement, the row limit, Stop during a
// long statement and during a long fetch, transactions with auto-commit off, text mode.
#include "support/ShownValues.h"
#include "test_work_shared.h"

#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture shared by every test below. When PgInfo reports no server, SetUp returns before creating
// the table or opening a window, so pg keeps its default and w stays null; each test calls
// KORVEL_REQUIRE_PG before using either. Otherwise each test gets its own table and a connected
// query window on it.
class WorkPgTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (!PgInfo().Available())
      return;
    pg = PgInfo();
    // The process id plus a rising counter gives each test its own table, so parallel runs and
    // successive tests do not share rows; for example, the third test in process 4242 uses
    // work_pg_4242_3.
    table = QStringLiteral("work_pg_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // A table left by an earlier run under the same name would make the create fail, so it is
    // dropped first.
    ExecOn(pg.Dsn, QStringLiteral("drop table if exists ") + table, pg.User, pg.Password);
    ASSERT_TRUE(ExecOn(pg.Dsn, QStringLiteral("create table ") + table + QStringLiteral("(id int4, name varchar(20))"),
                       pg.User, pg.Password));
    w = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override {
    CloseTestWindow(w);
    // Checked because SetUp may have returned early, leaving pg at its default and no table to
    // drop.
    if (pg.Available())
      ExecOn(pg.Dsn, QStringLiteral("drop table if exists ") + table, pg.User, pg.Password);
  }
  // Reads through the fixture's DSN, not the window. The auto-commit tests expect it to miss rows
  // the window has not committed, as the "not committed yet" check shows.
  QString Value(const QString& sql) { return QueryValue(pg.Dsn, sql, pg.User, pg.Password); }

  TPgInfo pg;
  QString table;
  QPointer<TfrmWork> w;
  static inline int counter = 0;
};

} // namespace

TEST_F(WorkPgTest, SeveralResultSetsOfOneStatement) {
  KORVEL_REQUIRE_PG();
  // With no GO, the insert and both selects are one statement. It yields one row count and two
  // result sets, so tabs 0 and 1 are results and tab 2 is Messages.
  ASSERT_TRUE(RunScript(w, QStringLiteral("insert into ") + table +
                               QStringLiteral(" values (1, 'a'), (2, 'b'), (3, 'c'); select id from ") + table +
                               QStringLiteral(" order by id; select 'x' as b")));
  ASSERT_EQ(ResultTabCount(w), 2) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(w->pgcActiveAnswer->tabText(0), QStringLiteral("Resultset # 1"));
  EXPECT_EQ(w->pgcActiveAnswer->tabText(1), QStringLiteral("Resultset # 2"));
  EXPECT_EQ(w->pgcActiveAnswer->tabText(2), QStringLiteral("Messages"));
  EXPECT_EQ(DataRows(ResultGridModel(w, 1)), 3);
  // As these checks show, Cell takes the column and then the row, and row 0 holds the header. So
  // row 3 of the first set is id 3, and row 0 of the second holds the column name b, not the value
  // x.
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 3), QStringLiteral("3"));
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 0), QStringLiteral("b"));
  EXPECT_EQ(w->pgcActiveAnswer->currentIndex(), 0) << "the first result shows";
  const QStringList lines = MessageLines(w);
  // The insert's count line ends with a blank, and the select counts do not. This lets the checks
  // below tell them apart and require the order insert, then 3 rows, then 1 row.
  const int inserted = lines.indexOf(QStringLiteral("3 Row(s) affected "));
  ASSERT_GE(inserted, 0) << lines.join(u'|').toStdString();
  EXPECT_LT(inserted, lines.indexOf(QStringLiteral("3 Row(s) affected")));
  EXPECT_LT(lines.indexOf(QStringLiteral("3 Row(s) affected")), lines.indexOf(QStringLiteral("1 Row(s) affected")));
}

TEST_F(WorkPgTest, RowLimitEndsTheStatementsResults) {
  KORVEL_REQUIRE_PG();
  // Caps each result set at 100 rows.
  Settings().ResultSetCount = 100;
  ASSERT_TRUE(RunScript(w, QStringLiteral("select g from generate_series(1, 1000) g; select 'second' as s\nGO\n"
                                          "select 'next statement' as n")));
  // Reading stops at the cap on the 1000-row set, so the statement's second set ('second') never
  // gets a tab. The statement after GO still runs, giving two tabs.
  ASSERT_EQ(ResultTabCount(w), 2) << "the statement's second result set is not read; the next statement runs";
  EXPECT_EQ(DataRows(ResultGridModel(w, 1)), 100);
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("next statement"));
  EXPECT_TRUE(MessageLines(w).contains(QStringLiteral(
      "Number of records limited by a user specified threshold. There may be more records returned, which are not "
      "displayed in the result")));
}

TEST_F(WorkPgTest, StopDuringALongStatement) {
  KORVEL_REQUIRE_PG();
  bool stopped = false;
  QElapsedTimer clock;
  // Polls every 20 ms. The lambda returns false while waiting and true once it has clicked Stop.
  std::unique_ptr<QTimer> t(Every(20, [&] {
    // Waits until 300 ms have passed with the run still going, so pg_sleep is in flight on the
    // server when Stop is clicked.
    if (!w->running || clock.elapsed() < 300)
      return false;
    Ctl<QToolButton>(w, "btnStopQuery")->click();
    stopped = true;
    return true;
  }));
  clock.start();
  // The 30 s limit is shorter than the 60 s sleep, so the run can finish in time only if Stop
  // cancelled the first statement. The second statement must then still run.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select pg_sleep(60)\nGO\nselect 42 as answer"), 30000));
  ASSERT_TRUE(stopped);
  ASSERT_EQ(ResultTabCount(w), 1) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("42"));
  EXPECT_TRUE(MessageLines(w).filter(QStringLiteral("Error: ")).isEmpty()) << "the cancelled statement's errors are not listed";

  // The errors of a statement after a cancelled one are listed again.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select * from no_such_relation")));
  // A fresh run with a real error shows that hiding the cancelled statement's error did not turn
  // error listing off.
  const QStringList errors = MessageLines(w).filter(QStringLiteral("Error: "));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("no_such_relation")));
  EXPECT_TRUE(w->messagesText->toPlainText().contains(QStringLiteral("(State:")));
}

TEST_F(WorkPgTest, StopDuringALongFetch) {
  KORVEL_REQUIRE_PG();
  // Rows arrive while the statement runs when they are read from a cursor (by default the driver
  // reads the whole result at execute, and Stop cancels the statement, as above).
  CloseTestWindow(w);
  // This window's DSN makes the driver read rows from a cursor, so rows reach the grid while the
  // statement is still fetching.
  w = OpenWorkWindow(PgBlockFetchDsn(), pg.User, pg.Password);
  ASSERT_TRUE(w->connected);
  bool stopped = false;
  // Clicks Stop once the first grid holds at least 5000 rows, which happens mid-fetch.
  std::unique_ptr<QTimer> t(Every(10, [&] {
    TGridModel* g = ResultGridModel(w, 1);
    if (!g || DataRows(g) < 5000)
      return false;
    w->btnStopQueryClick();
    stopped = true;
    return true;
  }));
  // generate_series in the select list streams its rows (in FROM it would be read whole first).
  ASSERT_TRUE(RunScript(w, QStringLiteral("select g, md5(cast(g as text)) as h from (select generate_series(1, 20000000) as g) s\nGO\n"
                                          "select 'after' as x"),
                        60000));
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(MessageLines(w).contains(QStringLiteral("Result truncated due to user cancellation")));
  // Fewer rows than the series yields shows that the fetch ended early. The tab count then shows
  // the statement after GO still ran.
  EXPECT_LT(DataRows(ResultGridModel(w, 1)), 20000000);
  ASSERT_EQ(ResultTabCount(w), 2);
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("after"));
}

TEST_F(WorkPgTest, CommitAndRollbackWithAutoCommitOff) {
  KORVEL_REQUIRE_PG();
  // The last argument turns auto-commit off for windows opened through the login. tx here and tx2
  // below both use it.
  TTestLogin::Use(pg.Dsn, pg.User, pg.Password, false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);
  const QString count = QStringLiteral("select count(*) from ") + table + QStringLiteral(" where id = %1");

  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + table + QStringLiteral(" values (10, 'ten')")));
  EXPECT_EQ(Value(count.arg(10)), QStringLiteral("0")) << "not committed yet";
  // The answer is queued before the click, so the rollback's confirm box gets Yes and row 10 is
  // discarded.
  Prompts().AnswerBox(mrYes);
  tx->pmRollbackClick();
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + table + QStringLiteral(" values (11, 'eleven')")));
  Prompts().AnswerBox(mrNo);
  tx->pmCommitClick(); // No: nothing happens
  EXPECT_EQ(Value(count.arg(11)), QStringLiteral("0"));
  Prompts().AnswerBox(mrYes);
  tx->pmCommitClick();
  // Row 10 was rolled back and row 11 was committed by the second, confirmed commit.
  EXPECT_EQ(Value(count.arg(10)), QStringLiteral("0"));
  EXPECT_EQ(Value(count.arg(11)), QStringLiteral("1"));

  // Closing: Yes commits.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + table + QStringLiteral(" values (12, 'twelve')")));
  // With the editor marked unmodified, closing asks only about the transaction. That is why
  // exactly one asked text is expected.
  tx->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  ASSERT_TRUE(CloseAndWait(tx));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("Would you like you commit the transaction?")));
  EXPECT_EQ(Value(count.arg(12)), QStringLiteral("1"));

  // Closing: No rolls back.
  QPointer<TfrmWork> tx2 = OpenLoginWindow();
  ASSERT_TRUE(RunScript(tx2, QStringLiteral("insert into ") + table + QStringLiteral(" values (13, 'thirteen')")));
  tx2->SetEditorModified(false);
  // Answering No at close rolls row 13 back, so the count stays 0.
  Prompts().AnswerBox(mrNo);
  ASSERT_TRUE(CloseAndWait(tx2));
  EXPECT_EQ(Value(count.arg(13)), QStringLiteral("0"));
}

TEST_F(WorkPgTest, TextModeWidthsAndAlignment) {
  KORVEL_REQUIRE_PG();
  // Text mode with numbers right-aligned. WriteSQLInResult puts the statement text above each
  // result.
  Settings().ResultInGrid = false;
  Settings().RightAlignNums = true;
  Settings().WriteSQLInResult = true;
  ASSERT_TRUE(RunScript(w, QStringLiteral("insert into ") + table + QStringLiteral(" values (7, NULL)\nGO\nselect id as \"ID\", name from ") + table));
  const QStringList lines = AnswerLines(w);
  // Each column is as wide as its type plus one blank. ID (int4) takes 11 and name (varchar(20))
  // takes 20, so "ID" is followed by 10 blanks and "name" by 17.
  const int header = lines.indexOf(QStringLiteral("ID          name                 "));
  ASSERT_GE(header, 0) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.value(header - 1), QString()) << "the SQL shown above the result";
  EXPECT_TRUE(lines.contains(QStringLiteral("Displaying result for:")));
  EXPECT_EQ(lines.value(header + 1), QString(11, u'-') + u' ' + QString(20, u'-') + u' ');
  // 7 is right-aligned in 11 (ten blanks before it). NULL is left-aligned in 20 and padded with 16
  // blanks plus the separator.
  EXPECT_EQ(lines.value(header + 2), QStringLiteral("          7 NULL                 "));
}

TEST_F(WorkPgTest, DriverWarningsReachTheWindow) {
  KORVEL_REQUIRE_PG();
  const QString notice = QStringLiteral("DO $$ BEGIN RAISE NOTICE 'mind the gap'; END $$");
  // Grid mode: in the messages pane, without a prefix; text mode: in the result text.
  ASSERT_TRUE(RunScript(w, notice));
  EXPECT_TRUE(
              w->messagesText->toPlainText().contains(QStringLiteral("mind the gap")))
      << w->messagesText->toPlainText().toStdString();
  // A server notice is not an error, so no "Error:" prefix may appear.
  EXPECT_FALSE(w->messagesText->toPlainText().contains(QStringLiteral("Error:")));
  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(w, notice));
  EXPECT_TRUE(w->answerText->toPlainText().contains(QStringLiteral("mind the gap"))) << w->answerText->toPlainText().toStdString();
  // The notice is shown in the window; no message box is raised for it.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "no box: the window lists them";
}

TEST_F(WorkPgTest, FailedCommitKeepsTheWindowOpen) {
  KORVEL_REQUIRE_PG();
  // A deferred unique key is checked at COMMIT.
  const QString deferred = table + QStringLiteral("_d");
  ExecOn(pg.Dsn, QStringLiteral("drop table if exists ") + deferred, pg.User, pg.Password);
  // An initially deferred unique key accepts the duplicate insert and fails only at COMMIT, with
  // SQLSTATE 23505.
  ASSERT_TRUE(ExecOn(pg.Dsn, QStringLiteral("create table ") + deferred +
                                 QStringLiteral("(id int4 unique deferrable initially deferred)"),
                     pg.User, pg.Password));
  TTestLogin::Use(pg.Dsn, pg.User, pg.Password, false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);

  // The commit command fails: the error is listed; Rollback then works.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + deferred + QStringLiteral(" values (1), (1)")));
  Prompts().AnswerBox(mrYes);
  tx->pmCommitClick();
  EXPECT_TRUE(tx->messagesText->toPlainText().contains(QStringLiteral("Error: ")))
      << tx->messagesText->toPlainText().toStdString();
  EXPECT_TRUE(tx->messagesText->toPlainText().contains(QStringLiteral("23505"))) << tx->messagesText->toPlainText().toStdString();
  Prompts().AnswerBox(mrYes);
  tx->pmRollbackClick();

  // Closing with a commit that fails: the window stays and says why.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + deferred + QStringLiteral(" values (2), (2)")));
  // Two boxes are expected: the commit question, and then an error box saying the commit failed
  // while the window stays open.
  ASSERT_TRUE(CloseAnsweringCommit(tx, mrYes));
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(Prompts().Asked()[1].Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked()[1].Text.contains(QStringLiteral("could not be committed"))) << Prompts().Asked()[1].Text.toStdString();
  // The server has ended that transaction itself; the window carries on and closes when asked.
  ASSERT_TRUE(RunScript(tx, QStringLiteral("insert into ") + deferred + QStringLiteral(" values (3)")));
  tx->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  ASSERT_TRUE(CloseAndWait(tx));
  // Only 3 remains: 1,1 was rolled back, and the failed commit ended the 2,2 transaction. Row 3
  // was committed when closing with Yes.
  EXPECT_EQ(Value(QStringLiteral("select string_agg(id::text, ',' order by id) from ") + deferred), QStringLiteral("3"));
  ExecOn(pg.Dsn, QStringLiteral("drop table if exists ") + deferred, pg.User, pg.Password);
}

TEST_F(WorkPgTest, ScriptsAreCutWhereTheServerEndsStatements) {
  KORVEL_REQUIRE_PG();
  // Escape and dollar-quoted literals hide the terminator and the parameter marker; a cast is no
  // parameter. The only parameter is n, answered 41.
  QStringList asked;
  // Answers the parameter dialog when it appears. If the listed markers are anything but n, it
  // cancels, so a wrongly found marker fails the run instead of leaving it waiting.
  std::unique_ptr<QTimer> answer(Every(20, [&] {
    TfrmParam* d = ActiveParamDialog();
    if (!d)
      return false;
    auto* list = Ctl<QListWidget>(d, "lstMain");
    for (int i = 0; i < list->count(); ++i)
      asked << list->item(i)->text();
    if (asked != QStringList(QStringLiteral("n"))) {
      Ctl<QPushButton>(d, "btnCancel")->click();
      return true;
    }
    QTest::keyClicks(Ctl<QLineEdit>(d, "txtPValue"), QStringLiteral("41"));
    Ctl<QPushButton>(d, "btnOk")->click();
    return true;
  }));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select E'it\\'s' as a\nGO\n"
                                          "select $$x\nGO\n::y$$ as b\nGO\n"
                                          "select '5'::int + (2+3)::numeric + ::n::int as c -- not ::z\n")));
  // Only n was asked for. The E'' literal, the dollar-quoted text, the casts and the ::z in the
  // trailing comment were not taken as markers.
  EXPECT_EQ(asked, QStringList(QStringLiteral("n")));
  ASSERT_EQ(ResultTabCount(w), 3) << MessageLines(w).join(u'|').toStdString();
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("it's"));
  EXPECT_EQ(ResultGridModel(w, 2)->Cell(1, 1), QStringLiteral("x\nGO\n::y")); // the value as typed
  // 5 from the cast literal, plus (2+3), plus the answer 41, gives 51.
  EXPECT_EQ(ResultGridModel(w, 3)->Cell(1, 1), QStringLiteral("51"));
  EXPECT_TRUE(MessageLines(w).filter(QStringLiteral("Error: ")).isEmpty()) << MessageLines(w).join(u'|').toStdString();
}

TEST_F(WorkPgTest, BracketsInsideADriverMessageStay) {
  KORVEL_REQUIRE_PG();
  // The quoted column does not exist, so the server's message contains the brackets. The listed
  // error must keep them.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select \"price[eur]\" from ") + table));
  const QStringList errors = MessageLines(w).filter(QStringLiteral("Error: "));
  ASSERT_EQ(errors.size(), 1) << MessageLines(w).join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: ERROR: column \"price[eur]\" does not exist")))
      << errors[0].toStdString();
}

// The grid and the result text show every value as the server writes it, whole; the columns keep
// the widths the statement's own description gives them.
TEST_F(WorkPgTest, ValuesShowAsTheServerWritesThemWhole) {
  KORVEL_REQUIRE_PG();
  TDriverSide side{QStringLiteral("PostgreSQL"), pg.User, pg.Password, pg.Dsn, TDriverKind::PostgreSQL};
  QString dsn;
  ASSERT_TRUE(shown::Prepare(side, dsn));
  const std::vector<shown::TCase> cases = shown::CasesOf(TDriverKind::PostgreSQL);
  QString script;
  std::vector<int> widths;
  {
    // The braces end the direct connection's lifetime before the window opens. It is used only to
    // read each select's display size.
    TDirectDB db(nullptr, pg.User, pg.Password, dsn, true);
    for (int i = 0; i < int(cases.size()); ++i) {
      const QString sql = QStringLiteral("select v from ") + shown::TableOf(i);
      script += sql + QStringLiteral("\nGO\n");
      const SQLLEN displaySize = shown::PlainDisplaySize(db, sql);
      ASSERT_GE(displaySize, 0) << cases[size_t(i)].label;
      // The display size is clamped to between 4 and 4096: 2 becomes 4, 10 stays 10, and 100000
      // becomes 4096. The text view is expected to draw that many dashes.
      widths.push_back(int(std::max<qint64>(std::min<qint64>(std::max<qint64>(displaySize, 0), 4096), 4)));
    }
  }
  QPointer<TfrmWork> window = OpenWorkWindow(dsn, pg.User, pg.Password);
  ASSERT_TRUE(window->connected);
  ASSERT_TRUE(RunScript(window, script));
  ASSERT_EQ(ResultTabCount(window), int(cases.size())) << MessageLines(window).join(u'|').toStdString();
  for (int i = 0; i < int(cases.size()); ++i) {
    TGridModel* g = ResultGridModel(window, i + 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Cell(1, 1), QString::fromUtf8(cases[size_t(i)].expected)) << cases[size_t(i)].label;
  }

  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(window, script));
  const QStringList lines = AnswerLines(window);
  // Each search starts after the previous match, so every case's dash line is found in script
  // order even when widths repeat.
  int at = 0;
  for (int i = 0; i < int(cases.size()); ++i) {
    const shown::TCase& c = cases[size_t(i)];
    const int width = widths[size_t(i)];
    at = int(lines.indexOf(QString(width, u'-') + u' ', at));
    ASSERT_GE(at, 1) << c.label << "\n" << lines.join(u'\n').toStdString();
    const QString value = QString::fromUtf8(c.expected);
    // Each value is padded with blanks to its column's width, plus the separator. For width 4 and
    // value "ab", that is "ab", two blanks, then one more.
    EXPECT_EQ(lines.value(at + 1), value + QString(std::max<qsizetype>(width - value.size(), 0), u' ') + u' ') << c.label;
    ++at;
  }
  CloseTestWindow(window);
}
