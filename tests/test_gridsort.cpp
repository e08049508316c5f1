// Sorting a string grid by one column: numbers and text, both directions, blank cells last, the
// header and the empty rows below the data in place.
#include "app/Gridsort.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "support/TestSupport.h"

#include <QFile>

#include <ostream>

namespace {

// A grid with a header row, column 0 numbering the rows, column 1 the given values, column 2 a
// tag of the row ("r" + its first position), and spare empty rows below.
std::unique_ptr<TGridModel> MakeGrid(const QStringList& values, int spare = 3) {
  auto g = std::make_unique<TGridModel>();
  g->SetColCount(3);
  g->SetRowCount(int(values.size()) + 1 + spare);
  g->SetCell(1, 0, QStringLiteral("value"));
  g->SetCell(2, 0, QStringLiteral("tag"));
  for (int i = 0; i < values.size(); ++i) {
    g->SetCell(0, i + 1, QString::number(i + 1));
    g->SetCell(1, i + 1, values[i]);
    g->SetCell(2, i + 1, QStringLiteral("r%1").arg(i + 1));
  }
  return g;
}

QStringList Column(const TGridModel& g, int col, int rows) {
  QStringList out;
  for (int r = 1; r <= rows; ++r)
    out << g.Cell(col, r);
  return out;
}

} // namespace

TEST(GridSort, OrdersAsTheModeSays) {
  struct Case {
    const char* name;
    QStringList values;
    int mode;
    bool ascending;
    QStringList expected;
  };
  const QList<Case> cases = {
      {"numbers up", {"10", "9", "", "100"}, 1, true, {"9", "10", "100", ""}},
      {"numbers down", {"10", "9", "", "100"}, 1, false, {"100", "10", "9", ""}},
      {"text that is no number counts as 0, equal rows keep their order", {"abc", "5", "0", "-1"}, 1, true,
       {"-1", "abc", "0", "5"}},
      {"64-bit whole numbers", {"9223372036854775807", "9223372036854775806", "-9223372036854775808", "12"}, 1, true,
       {"-9223372036854775808", "12", "9223372036854775806", "9223372036854775807"}},
      {"decimals", {"10.5", "9.75", "-0.5", "1e3", " 3 "}, 1, true, {"-0.5", " 3 ", "9.75", "10.5", "1e3"}},
      {"decimals down", {"10.25", "10.5", "2"}, 1, false, {"10.5", "10.25", "2"}},
      {"text: 10 before 9", {"9", "10", "", "100"}, 0, true, {"10", "100", "9", ""}},
      {"text down, blanks still last", {"b", "  ", "a", "c"}, 0, false, {"c", "b", "a", "  "}},
  };
  for (const Case& c : cases) {
    auto g = MakeGrid(c.values);
    TSortGridHelper().sortGrid(g.get(), 1, c.mode, c.ascending);
    EXPECT_EQ(Column(*g, 1, int(c.values.size())), c.expected) << c.name;
    EXPECT_EQ(g->Cell(1, 0), QStringLiteral("value")) << "the header stays";
  }
}

TEST(GridSort, CaseCountsInText) {
  auto g = MakeGrid({"b", "B", "b", "B"});
  TSortGridHelper().sortGrid(g.get(), 1, 0, true);
  const QStringList sorted = Column(*g, 1, 4);
  EXPECT_NE(sorted, QStringList({"b", "B", "b", "B"})) << "capital and small letters are not equal";
  EXPECT_EQ(sorted[0], sorted[1]) << "each case together";
  EXPECT_EQ(sorted[2], sorted[3]);
  EXPECT_NE(sorted[1], sorted[2]);
}

TEST(GridSort, RowsMoveWholeAndStably) {
  auto g = MakeGrid({"2", "1", "2", "", "1", "", "x\ny"});
  TSortGridHelper().sortGrid(g.get(), 1, 1, true);
  // Whole rows move: the tag and the row number travel with the value; rows comparing equal
  // (and blank cells among themselves) keep their order.
  EXPECT_EQ(Column(*g, 1, 7), QStringList({"x\ny", "1", "1", "2", "2", "", ""}));
  EXPECT_EQ(Column(*g, 2, 7), QStringList({"r7", "r2", "r5", "r1", "r3", "r4", "r6"}));
  EXPECT_EQ(Column(*g, 0, 7), QStringList({"7", "2", "5", "1", "3", "4", "6"}));
  EXPECT_EQ(g->RowCount(), 1 + 7 + 3) << "the empty rows below stay";
}

TEST(GridSort, EmptyRowsInsideTheRangeGoLast) {
  auto g = MakeGrid({"3", "1", "2"}, 4);
  // Row 2 emptied entirely: inside the range, it takes part and ends up last.
  g->SetCell(0, 2, QString());
  g->SetCell(1, 2, QString());
  g->SetCell(2, 2, QString());
  TSortGridHelper().sortGrid(g.get(), 1, 1, true);
  EXPECT_EQ(Column(*g, 1, 3), QStringList({"2", "3", ""}));
  EXPECT_EQ(Column(*g, 2, 3), QStringList({"r3", "r1", ""}));
  EXPECT_EQ(Column(*g, 1, 7).mid(3), QStringList({"", "", "", ""}));
}

TEST(GridSort, EmptyGridWritesTheLogLine) {
  const bool wasDebug = DebugMode;
  DebugMode = true;
  OpenDebugLog();
  ASSERT_TRUE(IsDebugLogOpen());
  auto logText = [] {
    QFile f(DebugLogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  const QString line = QStringLiteral("Inside TSortGridHelper::sortGrid(). The whole grid seems to be empty");

  auto headerOnly = MakeGrid({}, 9);
  TSortGridHelper().sortGrid(headerOnly.get(), 1, 0, true);
  EXPECT_FALSE(logText().contains(line)) << "a grid with only its header sorts nothing quietly";

  TGridModel empty;
  empty.SetColCount(3);
  empty.SetRowCount(10);
  TSortGridHelper().sortGrid(&empty, 1, 0, true);
  EXPECT_TRUE(logText().contains(line));
  EXPECT_EQ(empty.RowCount(), 10);

  CloseDebugLog();
  DebugMode = wasDebug;
}

TEST(GridSort, ManyRowsWithBlanksKeepAStrictOrder) {
  // Many blank cells mixed with equal values: the comparison must stay a strict weak order.
  QStringList values;
  for (int i = 0; i < 5000; ++i)
    values << (i % 3 == 0 ? QString() : QString::number(i % 7));
  auto g = MakeGrid(values, 9);
  TSortGridHelper().sortGrid(g.get(), 1, 1, false);
  const QStringList sorted = Column(*g, 1, 5000);
  const qsizetype firstBlank = sorted.indexOf(QString());
  ASSERT_GT(firstBlank, 0);
  for (qsizetype i = firstBlank; i < sorted.size(); ++i)
    ASSERT_TRUE(sorted[i].isEmpty()) << i;
  for (qsizetype i = 1; i < firstBlank; ++i)
    ASSERT_GE(sorted[i - 1].toInt(), sorted[i].toInt()) << i;
  // Blank rows keep their first order.
  const QStringList tags = Column(*g, 2, 5000).mid(firstBlank);
  for (qsizetype i = 1; i < tags.size(); ++i)
    ASSERT_LT(tags[i - 1].mid(1).toInt(), tags[i].mid(1).toInt());
}
