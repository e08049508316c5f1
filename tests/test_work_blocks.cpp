// The query window's results read in blocks: the grid and the text mode show every row of a result
// of many blocks exactly (row numbers, NULLs, empty texts, long values), a row limit inside a block
// shows exactly the limit, and Stop in the middle of a block ends the result at a whole row. On
// SQLite (stepping through the rows; read row by row there, since its driver cannot complete a
// long value inside a block) and on PostgreSQL (in blocks), with the driver's default settings and
// reading a cursor.
#include "rowblock_fixture.h"
#include "test_work_shared.h"

#include <QCoreApplication>
#include <QToolButton>

namespace {

enum class TDriver { SQLite, PG, PGCursor };

class WorkBlocksTest : public ::testing::TestWithParam<TDriver> {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (IsPG()) {
      if (!PgInfo().Available()) {
        if (PgRequired())
          FAIL() << "PostgreSQL was promised (KORVEL_PG_REQUIRED) but KORVEL_PG_DSN is not set";
        GTEST_SKIP() << "no PostgreSQL data source";
      }
      dsn = GetParam() == TDriver::PGCursor ? PgBlockFetchDsn() : PgInfo().Dsn;
      user = PgInfo().User;
      password = PgInfo().Password;
    } else {
      QString path;
      NewSqliteDsn(&path, QStringLiteral("blocks"));
      dsn = QStringLiteral("Korvel Blocks Step %1").arg(++counter);
      RegisterDsn(dsn, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("StepAPI=1")});
      user = QStringLiteral("tester");
    }
    table = QStringLiteral("work_blocks_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    ASSERT_TRUE(ExecOn(dsn, FixtureCreateSql(table), user, password));
    made = true;
    ASSERT_TRUE(ExecOn(dsn, FixtureInsertSql(table, IsPG()), user, password));
    w = OpenWorkWindow(dsn, user, password);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override {
    CloseTestWindow(w);
    if (made)
      ExecOn(dsn, QStringLiteral("drop table ") + table, user, password);
  }
  bool IsPG() const { return GetParam() != TDriver::SQLite; }
  // The select of the first count rows, ids only in column 1 and names in column 2.
  QString Select(int count) const {
    return QStringLiteral("select id, name from %1 where id <= %2 order by id").arg(table).arg(count);
  }

  QString dsn, user, password, table;
  bool made = false;
  QPointer<TfrmWork> w;
  static inline int counter = 0;
};

// The grid's cell of a value: a NULL is an empty cell, a value keeps at most the grid's bytes.
QString GridCell(int id) {
  const std::optional<QString> name = NameOf(id);
  return name ? QString::fromUtf8(Kept(*name, 33759)) : QString();
}

TEST_P(WorkBlocksTest, TheGridShowsEveryRowOfManyBlocks) {
  ASSERT_TRUE(RunScript(w, Select(FixtureRows)));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_EQ(DataRows(g), FixtureRows);
  for (int r = 1; r <= FixtureRows; ++r) {
    ASSERT_EQ(g->Cell(0, r), QString::number(r)) << r;
    ASSERT_EQ(g->Cell(1, r), QString::number(r)) << r;
    ASSERT_EQ(g->Cell(2, r), GridCell(r)) << r;
  }
  for (int r = FixtureRows + 1; r < g->RowCount(); ++r)
    EXPECT_EQ(g->Cell(1, r), QString()) << "the empty rows below";
  const QStringList lines = MessageLines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("%1 Row(s) affected").arg(FixtureRows))) << lines.join(u'|').toStdString();
}

TEST_P(WorkBlocksTest, ALimitInsideABlockShowsExactlyTheLimit) {
  const QString threshold = QStringLiteral(
      "Number of records limited by a user specified threshold. There may be more records returned, which are not "
      "displayed in the result");
  for (const int limit : {1, TRowReader::DefaultBlockRows - 1, TRowReader::DefaultBlockRows, TRowReader::DefaultBlockRows + 3}) {
    SCOPED_TRACE(limit);
    Settings().ResultInGrid = true;
    Settings().ResultSetCount = limit;
    ASSERT_TRUE(RunScript(w, Select(FixtureRows) + QStringLiteral("\nGO\nselect 'next' as n")));
    TGridModel* g = ResultGridModel(w, 1);
    ASSERT_EQ(DataRows(g), limit);
    EXPECT_EQ(g->Cell(1, limit), QString::number(limit));
    EXPECT_EQ(g->Cell(2, limit), GridCell(limit));
    QStringList lines = MessageLines(w);
    EXPECT_TRUE(lines.contains(threshold)) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Row(s) affected")), QStringList{QStringLiteral("1 Row(s) affected")})
        << "only the next statement's count";
    ASSERT_EQ(ResultTabCount(w), 2) << "the next statement runs";

    Settings().ResultInGrid = false;
    ASSERT_TRUE(RunScript(w, Select(FixtureRows)));
    lines = AnswerLines(w);
    // header, dashes, the rows, then the threshold message
    ASSERT_GE(lines.size(), limit + 3);
    EXPECT_TRUE(lines[limit + 1].startsWith(QString::number(limit) + u' ')) << lines[limit + 1].left(40).toStdString();
    EXPECT_EQ(lines[limit + 2], threshold);
  }
}

TEST_P(WorkBlocksTest, TheTextModeWritesEveryRowAsBefore) {
  Settings().ResultInGrid = false;
  const int count = TRowReader::DefaultBlockRows + 1;
  ASSERT_TRUE(RunScript(w, Select(count)));
  const QStringList lines = AnswerLines(w);
  ASSERT_GE(lines.size(), count + 5);
  const QStringList dashes = lines[1].split(u' ', Qt::SkipEmptyParts);
  ASSERT_EQ(dashes.size(), 2);
  const int idWidth = int(dashes[0].size()), nameWidth = int(dashes[1].size());
  EXPECT_EQ(nameWidth, 4096) << "the display size of text, at most 4096";
  for (int id = 1; id <= count; ++id) {
    const std::optional<QString> name = NameOf(id);
    const QString value = name ? QString::fromUtf8(Kept(*name, 5115)) : QStringLiteral("NULL");
    ASSERT_EQ(lines[id + 1], TfrmWork::PadText(QString::number(id), idWidth, u' ') + u' ' +
                                 value.leftJustified(nameWidth) + u' ') // whole, longer than its column
        << id;
  }
  EXPECT_EQ(lines[count + 2], QString());
  EXPECT_EQ(lines[count + 3], QStringLiteral("%1 Row(s) affected").arg(count));
}

TEST_P(WorkBlocksTest, StopInTheMiddleOfABlockEndsAtAWholeRow) {
  if (GetParam() == TDriver::PG)
    GTEST_SKIP() << "the driver reads the whole result at execute: Stop cancels the statement (WorkPgTest)";
  Settings().ResultInGrid = false;
  Settings().ScreenPaintRate = 1;
  const QString big =
      IsPG() ? QStringLiteral("select g, cast('row ' || g as varchar(20)) as label from (select generate_series(1, 20000000) "
                              "as g) s")
             : QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000000) "
                              "select x, 'row ' || x as label from c");
  // PostgreSQL's label is a narrow varchar: a text column is 4,096 characters wide in the text mode,
  // and the window's layout of thousands of such lines before Stop cost far more than the reading
  // under test.
  bool stopped = false;
  std::unique_ptr<QTimer> t(Every(10, [&] {
    if (w->answerText->blockCount() < 3000)
      return false;
    Ctl<QToolButton>(w, "btnStopQuery")->click();
    stopped = true;
    return true;
  }));
  ASSERT_TRUE(RunScript(w, big + QStringLiteral("\nGO\nselect 'after' as x"), 60000));
  ASSERT_TRUE(stopped);
  const QStringList lines = AnswerLines(w);
  const int truncated = int(lines.indexOf(QStringLiteral("Result truncated due to user cancellation")));
  ASSERT_GT(truncated, 3000) << lines.mid(0, 5).join(u'|').toStdString();
  // Every row before the message, in order, each whole.
  for (int i = 2; i < truncated; ++i) {
    const QStringList cells = lines[i].split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(cells.size(), 3) << lines[i].toStdString();
    ASSERT_EQ(cells[0], QString::number(i - 1));
    ASSERT_EQ(cells[2], QString::number(i - 1));
  }
  EXPECT_LT(truncated, 20000000);
  EXPECT_TRUE(lines.mid(truncated).contains(QStringLiteral("after")) ||
              lines.mid(truncated).filter(QStringLiteral("after")).size() > 0)
      << "the next statement still runs";
}

INSTANTIATE_TEST_SUITE_P(Drivers, WorkBlocksTest, ::testing::Values(TDriver::SQLite, TDriver::PG, TDriver::PGCursor),
                         [](const ::testing::TestParamInfo<TDriver>& info) {
                           switch (info.param) {
                           case TDriver::SQLite: return std::string("SQLite");
                           case TDriver::PG: return std::string("PostgreSQL");
                           case TDriver::PGCursor: return std::string("PostgreSQLCursor");
                           }
                           return std::string();
                         });

} // namespace
