// The compact cell store behind result and browse grids.
#include "core/GridModel.h"
#include "support/ShownValues.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

TEST(OdbcGridModel, CellsAreAddressedAsTheStringGridAddressesThem) {
  TGridModel g;
  EXPECT_EQ(g.RowCount(), 1); // never below the header row
  EXPECT_EQ(g.ColCount(), 0);
  g.SetColCount(3);
  g.SetRowCount(10); // a header row and nine spare rows
  g.SetCell(0, 0, QString(58, u' ') + QStringLiteral("SELECT 1"));
  g.SetCell(1, 0, QStringLiteral("Grüße €"));
  g.SetCell(2, 0, QStringLiteral("漢字"));
  EXPECT_EQ(g.rowCount(), 10);
  EXPECT_EQ(g.columnCount(), 3);
  EXPECT_EQ(g.data(g.index(0, 1)).toString(), QStringLiteral("Grüße €")); // index(row, column)
  EXPECT_EQ(g.Cell(2, 0), QStringLiteral("漢字"));
  EXPECT_EQ(g.CellBytes(2, 0), QByteArrayView(QByteArray("\xE6\xBC\xA2\xE5\xAD\x97")));
  EXPECT_EQ(g.Cell(1, 9), QString());
  EXPECT_EQ(g.Cell(7, 1), QString()); // outside: empty
  EXPECT_EQ(g.Cell(0, 0).size(), 66);

  // A result reader adds one row per fetched row and writes the row above the spare ones.
  for (int r = 1; r <= 9000; ++r) {
    g.SetRowCount(g.RowCount() + 1);
    const QByteArray n = QByteArray::number(r);
    const QByteArray v = "v" + n;
    const QByteArrayView cells[] = {n, v, QByteArrayView()};
    g.SetRowBytes(r, cells, 3);
  }
  EXPECT_EQ(g.RowCount(), 9010);
  EXPECT_EQ(g.Cell(0, 7500), QStringLiteral("7500"));
  EXPECT_EQ(g.Cell(1, 9000), QStringLiteral("v9000"));
  EXPECT_EQ(g.Cell(2, 17), QString());
  EXPECT_EQ(g.Cell(0, 9001), QString());

  // Rewriting cells anywhere, also out of order and across blocks.
  g.SetCell(1, 5, QStringLiteral("five, longer than before"));
  g.SetCell(1, 6000, QStringLiteral("x"));
  g.SetCell(1, 6, QString());
  g.SetCell(1, 9000, QStringLiteral("last"));
  g.SetCell(1, 7, QStringLiteral("seven"));
  EXPECT_EQ(g.Cell(1, 5), QStringLiteral("five, longer than before"));
  EXPECT_EQ(g.Cell(1, 6), QString());
  EXPECT_EQ(g.Cell(1, 7), QStringLiteral("seven"));
  EXPECT_EQ(g.Cell(1, 8), QStringLiteral("v8"));
  EXPECT_EQ(g.Cell(1, 6000), QStringLiteral("x"));
  EXPECT_EQ(g.Cell(1, 6001), QStringLiteral("v6001"));
  EXPECT_EQ(g.Cell(1, 9000), QStringLiteral("last"));
  EXPECT_EQ(g.Cell(1, 4), QStringLiteral("v4"));

  // Shrinking drops cells; growing again shows empty ones.
  g.SetRowCount(4500);
  g.SetRowCount(9000);
  EXPECT_EQ(g.Cell(0, 4499), QStringLiteral("4499"));
  EXPECT_EQ(g.Cell(0, 4500), QString());
  g.SetColCount(1);
  g.SetColCount(2);
  EXPECT_EQ(g.Cell(1, 5), QString());
  EXPECT_EQ(g.Cell(0, 5), QStringLiteral("5"));
  g.ClearCells();
  EXPECT_EQ(g.Cell(0, 5), QString());
  EXPECT_EQ(g.RowCount(), 9000);
  g.SetRowCount(0);
  EXPECT_EQ(g.RowCount(), 1);
}

TEST(OdbcGridModel, WidthsObjectsAndNotifications) {
  TGridModel g;
  g.SetColCount(2);
  EXPECT_EQ(g.ColWidth(1), 64);
  g.SetColWidth(1, 350);
  EXPECT_EQ(g.ColWidth(1), 350);
  int object = 7;
  g.SetObject(1, 0, &object);
  EXPECT_EQ(g.Object(1, 0), &object);
  EXPECT_EQ(g.Objects().size(), 1);
  g.SetObject(1, 0, nullptr);
  EXPECT_TRUE(g.Objects().isEmpty());

  QSignalSpy inserted(&g, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&g, &QAbstractItemModel::dataChanged);
  const QByteArrayView cells[] = {"a", "b"};
  g.AppendRowBytes(cells, 2);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(g.Cell(1, 1), QStringLiteral("b"));
  EXPECT_TRUE(g.setData(g.index(1, 0), QStringLiteral("edited")));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(g.Cell(0, 1), QStringLiteral("edited"));
}

TEST(OdbcGridModel, PermuteRowsMovesWholeRowsAndKeepsTheRest) {
  TGridModel g;
  g.SetColCount(2);
  g.SetRowCount(15);
  const QStringList names = {QStringLiteral("10"), QStringLiteral("9"), QString(), QStringLiteral("100")};
  for (int i = 0; i < names.size(); ++i) {
    g.SetCell(0, i + 1, names[i]);
    g.SetCell(1, i + 1, QStringLiteral("row %1\nsecond line").arg(i + 1));
  }
  int object = 1;
  g.SetObject(1, 3, &object);
  g.PermuteRows(1, {2, 1, 4, 3}); // 9, 10, 100, blank
  EXPECT_EQ(g.Cell(0, 1), QStringLiteral("9"));
  EXPECT_EQ(g.Cell(0, 2), QStringLiteral("10"));
  EXPECT_EQ(g.Cell(0, 3), QStringLiteral("100"));
  EXPECT_EQ(g.Cell(0, 4), QString());
  EXPECT_EQ(g.Cell(1, 4), QStringLiteral("row 3\nsecond line"));
  EXPECT_EQ(g.Object(1, 4), &object);
  EXPECT_EQ(g.Object(1, 3), nullptr);
  EXPECT_EQ(g.RowCount(), 15);
}

// A fill writes rows in order through SetRowBytes, as the result window does: every length of
// value (empty, short, around the copy widths, long), NULL columns that stay behind the others,
// across block borders, with the signals blocked as during a fill and unblocked as elsewhere.
TEST(OdbcGridModel, RowsWrittenInOrderReadBackByteForByte) {
  const int lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 1000, 5000};
  const int lengthCount = int(std::size(lengths));
  auto value = [&](int col, int row) {
    const int len = lengths[(row * 7 + col * 3) % lengthCount];
    QByteArray v(len, '\0');
    for (int i = 0; i < len; ++i)
      v[i] = char(0x20 + (row + col * 13 + i) % 90);
    return v;
  };
  for (const bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "signals blocked" : "signals on");
    TGridModel g;
    g.SetColCount(5);
    g.SetRowCount(10);
    QSignalSpy changed(&g, &QAbstractItemModel::dataChanged);
    g.blockSignals(blocked);
    const int rows = 9000; // three blocks of rows
    for (int r = 1; r <= rows; ++r) {
      if (r + 9 >= g.RowCount())
        g.SetRowCount(r + 1024);
      QByteArray values[5];
      QByteArrayView cells[5];
      values[0] = QByteArray::number(r);
      for (int c = 1; c < 5; ++c)
        values[c] = value(c, r);
      // column 4 is NULL (empty) for a long run across a block border
      if (r > 3000 && r < 5000)
        values[4].clear();
      for (int c = 0; c < 5; ++c)
        cells[c] = values[c];
      g.SetRowBytes(r, cells, 5);
    }
    g.blockSignals(false);
    EXPECT_EQ(changed.count(), blocked ? 0 : rows);
    for (int r = 1; r <= rows; ++r) {
      ASSERT_EQ(g.CellBytes(0, r), QByteArrayView(QByteArray::number(r))) << r;
      for (int c = 1; c < 5; ++c) {
        const QByteArray expected = c == 4 && r > 3000 && r < 5000 ? QByteArray() : value(c, r);
        ASSERT_EQ(g.CellBytes(c, r), QByteArrayView(expected)) << c << "," << r;
      }
    }
    EXPECT_EQ(g.Cell(1, rows + 1), QString());
    // Rewriting a filled cell and filling on after it keep both.
    g.SetCellBytes(2, 4500, "rewritten");
    EXPECT_EQ(g.CellBytes(2, 4500), QByteArrayView("rewritten"));
    EXPECT_EQ(g.CellBytes(2, 4501), QByteArrayView(value(2, 4501)));
    const QByteArrayView more[] = {"9001", "a", "", "bb", "ccc"};
    g.SetRowBytes(rows + 1, more, 5);
    EXPECT_EQ(g.CellBytes(4, rows + 1), QByteArrayView("ccc"));
    EXPECT_EQ(g.CellBytes(2, rows + 1), QByteArrayView());
  }
}

TEST(OdbcGridModel, AMillionRowsStayCompact) {
  TGridModel g;
  g.SetColCount(5);
  for (int r = 1; r <= 1000000; ++r) {
    const QByteArray n = QByteArray::number(r);
    const QByteArray name = "name " + n + " with some text";
    const QByteArrayView cells[] = {n, n, name, "12345.67", "2024-01-02 03:04:05"};
    g.AppendRowBytes(cells, 5);
  }
  EXPECT_EQ(g.RowCount(), 1000001);
  EXPECT_EQ(g.Cell(2, 777777), QStringLiteral("name 777777 with some text"));
  // The cell bytes themselves are about 73 MB; offsets and block spare add little.
  qint64 payload = 0;
  for (int r = 1; r <= 1000000; ++r)
    for (int c = 0; c < 5; ++c)
      payload += g.CellBytes(c, r).size();
  EXPECT_LT(g.MemoryUsed(), payload + 5 * 1000000 * 4 + 16 * 1024 * 1024);
}

} // namespace

// ---- Values shown in a grid filled from a query ----------------------------------------------

namespace {

class ShownGridValues : public ::testing::TestWithParam<TDriverKind> {};

} // namespace

// Browse grids show every value as the server writes it, whole, in a column as wide as the
// driver's description of the query makes it.
TEST_P(ShownGridValues, EveryValueAsTheServerWritesItWhole) {
  KORVEL_REQUIRE_DRIVER(GetParam());
  for (const TDriverSide& side : DriverSides()) {
    if (!side.is(GetParam()))
      continue;
    QString dsn;
    ASSERT_TRUE(shown::Prepare(side, dsn));
    TDirectDB db(nullptr, side.user, side.password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const std::vector<shown::TCase> cases = shown::CasesOf(side.kind);
    for (int i = 0; i < int(cases.size()); ++i) {
      const shown::TCase& c = cases[size_t(i)];
      const QString sql = QStringLiteral("SELECT v FROM ") + shown::TableOf(i);
      const SQLLEN displaySize = shown::PlainDisplaySize(db, sql);
      ASSERT_GT(displaySize, 0) << c.label;
      TGridModel grid;
      ASSERT_EQ(db.FillGrid(nullptr, sql, &grid, 10), 1) << c.label;
      EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("v")) << c.label;
      EXPECT_EQ(grid.Cell(0, 1), QString::fromUtf8(c.expected)) << c.label;
      EXPECT_EQ(grid.ColWidth(0), int(std::clamp<qint64>(displaySize, 5, 35)) * 10) << c.label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ShownGridValues, ::testing::ValuesIn(AllDriverKinds()),
                         [](const ::testing::TestParamInfo<TDriverKind>& info) { return DriverKindName(info.param); });
