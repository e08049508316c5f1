// The row editor on MariaDB, whose driver lists every number type as auto-unique and describes a
// FLOAT column by another SQL type than it lists the type under: only a column the server numbers
// itself shows "Auto Number" and is left out; every other column, FLOAT included, is inserted and
// updated with the value typed, and exactly the chosen row and column change on the server.
#include "test_tabledata_shared.h"

namespace {

class TableDataMariaTest : public TableDataFixture {
protected:
  void SetUp() override {
    TableDataFixture::SetUp();
    if (!MariaInfo().Available())
      return;
    dsn = NewMariaDatabaseDsn(QStringLiteral("edit"));
    user = MariaInfo().User;
    password = MariaInfo().Password;
    ASSERT_FALSE(dsn.isEmpty());
    Open();
  }
};

// The rows of mi as the server holds them, each "k|n|d|f|v|a" in the server's own texts.
const QString HeldRows = QStringLiteral(
    "select concat_ws('|', k, ifnull(n, 'NULL'), ifnull(d, 'NULL'), ifnull(f, 'NULL'), ifnull(v, 'NULL'), a) "
    "from mi order by k");

} // namespace

TEST_F(TableDataMariaTest, OnlyTheServersOwnNumbersAreLeftOutAndEveryTypedValueLands) {
  KORVEL_REQUIRE_MARIA();
  ASSERT_TRUE(Exec(QStringLiteral("create table mi (k varchar(10) primary key, n int, d double, f float, "
                                  "b bigint unsigned, m decimal(12,3), v varchar(10), a int auto_increment unique)")));
  ASSERT_TRUE(Exec(QStringLiteral("insert into mi (k, n, d, f, v) values ('a', 1, 0.25, 0.5, 'old')")));
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("mi")), nullptr);

  // Which columns the editor marks "Auto Number": the AUTO_INCREMENT one alone.
  const struct {
    const char* column;
    bool autoNumber;
  } marks[] = {{"k", false}, {"n", false}, {"d", false}, {"f", false},
               {"b", false}, {"m", false}, {"v", false}, {"a", true}};
  Prompts().Clear();
  InRowEditor<TfrmOnlyInsert>([this] { w->InsertRecord(); }, [&](TfrmOnlyInsert* f) {
    for (const auto& c : marks) {
      const int row = EditorRow(f, QString::fromLatin1(c.column));
      ASSERT_GT(row, 0) << c.column;
      EXPECT_EQ((f->Flags(row) & rfAutoNumber) != 0, c.autoNumber) << c.column;
      EXPECT_EQ(f->Cell(f->ValueColumn(), row) == QLatin1String("Auto Number"), c.autoNumber) << c.column;
    }
    const QList<std::pair<const char*, const char*>> typed = {
        {"k", "b"}, {"n", "5"}, {"d", "0.5"}, {"f", "0.75"}, {"b", "18446744073709551615"}, {"m", "1.125"},
        {"v", "ins"}};
    for (const auto& [column, value] : typed)
      TypeValue(f, QString::fromLatin1(column), QString::fromLatin1(value));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  EXPECT_EQ(Rows(QStringLiteral("select concat_ws('|', k, n, d, f, b, m, v) from mi where k = 'b'")),
            QStringList{"b|5|0.5|0.75|18446744073709551615|1.125|ins"});
  const QStringList before = Rows(HeldRows);

  // An update of each number column of row b changes that column of that row alone.
  const struct {
    const char* column;
    const char* value;
    const char* held; // row b as the server holds it afterwards
  } updates[] = {
      {"n", "6", "b|6|0.5|0.75|ins"},
      {"d", "2.5", "b|6|2.5|0.75|ins"},
      {"f", "1.5", "b|6|2.5|1.5|ins"},
  };
  for (const auto& u : updates) {
    SCOPED_TRACE(u.column);
    ASSERT_NE(Browse(QStringLiteral("mi")), nullptr);
    EditRow(*this, w, 0, QStringLiteral("b"), QString::fromLatin1(u.column), QString::fromLatin1(u.value));
    QStringList expected = before;
    expected[1] = QString::fromLatin1(u.held) + before.at(1).mid(before.at(1).lastIndexOf(u'|'));
    EXPECT_EQ(Rows(HeldRows), expected);
  }
}

// A generated column shows "Generated" and is left out of the INSERT and the UPDATE, a value typed
// over it too (the server refuses any value for it): the row lands and the server computes it.
TEST_F(TableDataMariaTest, AGeneratedColumnIsLeftOutOfTheRowsStatements) {
  KORVEL_REQUIRE_MARIA();
  ASSERT_TRUE(Exec(QStringLiteral("create table mg (k varchar(10) primary key, n int, g int as (n * 2) virtual, "
                                  "s int as (n + 1) stored)")));
  w->RefreshCatalog(true);
  ASSERT_NE(Browse(QStringLiteral("mg")), nullptr);
  Prompts().Clear();
  InRowEditor<TfrmOnlyInsert>([this] { w->InsertRecord(); }, [&](TfrmOnlyInsert* f) {
    for (const char* column : {"g", "s"}) {
      const int row = EditorRow(f, QString::fromLatin1(column));
      ASSERT_GT(row, 0) << column;
      EXPECT_NE(f->Flags(row) & rfGenerated, 0) << column;
      EXPECT_EQ(f->Cell(f->ValueColumn(), row), QStringLiteral("Generated")) << column;
    }
    for (const auto& [column, value] : {std::pair{"k", "a"}, {"n", "5"}, {"g", "7"}, {"s", "8"}})
      TypeValue(f, QString::fromLatin1(column), QString::fromLatin1(value));
    EXPECT_FALSE(EditorText(f).contains(QStringLiteral("`g`"))) << EditorText(f).toStdString();
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  EXPECT_EQ(Rows(QStringLiteral("select concat_ws('|', k, n, g, s) from mg")), QStringList{"a|5|10|6"});
  ASSERT_NE(Browse(QStringLiteral("mg")), nullptr);
  ASSERT_TRUE(w->PrepareRowEdit());
  ChooseRow(0, QStringLiteral("a"));
  InRowEditor<TfrmOnlyUpdate>([this] { w->UpdateRecord(); }, [&](TfrmOnlyUpdate* f) {
    TypeValue(f, QStringLiteral("n"), QStringLiteral("6"));
    TypeValue(f, QStringLiteral("g"), QStringLiteral("9"));
    EXPECT_TRUE(f->ExecuteSQL()) << EditorText(f).toStdString();
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  EXPECT_EQ(Rows(QStringLiteral("select concat_ws('|', k, n, g, s) from mg")), QStringList{"a|6|12|7"});
}

TEST_F(TableDataMariaTest, BinaryValuesAreTypedAndFoundAsTheGridShowsThem) {
  KORVEL_REQUIRE_MARIA();
  CheckBinaryValuesAsShown(*this, w, QStringLiteral("varbinary(8)"), QStringLiteral("blob"),
                           QStringLiteral("hex(%1)"));
}

TEST_F(TableDataMariaTest, BinaryValuesAreSearchedForAsTheBytesTheirHexDigitsGive) {
  KORVEL_REQUIRE_MARIA();
  CheckBinaryTextOperators(*this, w, QStringLiteral("blob"), QStringLiteral("bit(8)"));
}
