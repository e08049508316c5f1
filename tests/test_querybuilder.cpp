// The query builder's model: the statement it writes for a table of designs, and every such
// statement run on SQLite and PostgreSQL; aliases, operators, link geometry, hit test and links
// from foreign keys.
#include "core/Glob.h"
#include "design/QueryBuilder.h"
#include "querybuilder_db.h"
#include "support/HostileNames.h"

#include <functional>

namespace {

// The quote character every name is wrapped in: handed to SetQuoting and to the dialect, and the
// one every expected statement below is written with.
const QString Q = QStringLiteral("\"");

// A varchar type row whose values are framed in single quotes. Its searchable code 3 offers all
// eight operators (see OperatorListsBySearchableCode), so both the like forms and the comparisons
// apply to it.
TDBTypeInfo TextType() {
  TDBTypeInfo t;
  t.typeName = QStringLiteral("varchar");
  t.sqlType = SQL_VARCHAR;
  t.literalPrefix = QStringLiteral("'");
  t.literalSuffix = QStringLiteral("'");
  t.searchable = 3;
  return t;
}

// An integer type row with no literal prefix or suffix, so its values go into the statement bare,
// as in "= 7". Searchable code 2 gives the five comparison operators.
TDBTypeInfo NumberType() {
  TDBTypeInfo t;
  t.typeName = QStringLiteral("integer");
  t.sqlType = SQL_INTEGER;
  t.searchable = 2;
  return t;
}

// Ticks a column for the select list by its position in Columns. The column must be one the table
// holds.
void Check(TQueryTable* t, const QString& column) {
  t->Checked[t->Columns.indexOf(column)] = true;
}

// Fills one column of the criteria grid. Row 0 holds the field as "Alias.column", row 1 the
// operator, and rows 2 onward the values; later values are joined by "or". It then records the
// type row for that grid column, which decides the quoting. Example: values {"", "a", "", "b"}
// land in rows 2 to 5, and the two blanks write nothing.
void Criterion(TQueryModel& m, int col, const QString& field, const QString& op, const QStringList& values,
               const TDBTypeInfo& type) {
  m.Criteria.SetCell(col, 0, field);
  m.Criteria.SetCell(col, 1, op);
  for (qsizetype i = 0; i < values.size(); ++i)
    m.Criteria.SetCell(col, 2 + int(i), values.at(i));
  m.SetCriteriaType(col, type);
}

// One design case: whether the model writes SQL-92 joins, the steps that build the design on a
// fresh model, and the exact lines BuildSQL must return (select, from, then a where or group by
// line, with an empty last line where the statement has no group by).
struct TTextCase {
  const char* name;
  bool sql92;
  std::function<void(TQueryModel&)> design;
  QStringList lines;
};

TEST(QueryBuilderText, DesignsGiveTheirStatements) {
  // Tables A (x, v), B (y, z), C (w) unless a case makes others.
  auto abc = [](TQueryModel& m) {
    m.AddTable(QStringLiteral("A"), {QStringLiteral("x"), QStringLiteral("v")});
    m.AddTable(QStringLiteral("B"), {QStringLiteral("y"), QStringLiteral("z")});
    m.AddTable(QStringLiteral("C"), {QStringLiteral("w")});
  };
  // The table at position i in the order the tables were added.
  auto tbl = [](TQueryModel& m, int i) { return m.Tables()[size_t(i)].get(); };
  // Adds a link with no drawn end points from field f1 of table t1 to field f2 of table t2.
  // JoinType 1 comes out as INNER JOIN and 2 as LEFT OUTER JOIN in the expected text.
  auto link = [&tbl](TQueryModel& m, int t1, const char* f1, int t2, const char* f2, int type = 1) {
    m.AddRelation({}, {}, QString::fromUtf8(f1), QString::fromUtf8(f2), tbl(m, t1), tbl(m, t2))->JoinType = type;
  };
  const std::vector<TTextCase> cases = {
      {"nothing at all", true, [](TQueryModel&) {}, {"select ", "from ", ""}},
      {"checked columns with an aggregate group by the select list", true,
       [&](TQueryModel& m) {
         // Of the aggregate, only its input column reaches Group By; the checked columns A.x and
         // B.y are what it lists. C is closed, so FROM names A and B alone.
         abc(m);
         Check(tbl(m, 0), "x");
         Check(tbl(m, 1), "y");
         m.Aggregate.SetCell(1, 0, "A.x");
         m.Aggregate.SetCell(1, 1, "COUNT");
         m.CloseTable(tbl(m, 2));
       },
       {R"(select "A"."x", "B"."y", COUNT("A"."x"))", R"(from "A" "A", "B" "B")", R"(Group By "A"."x", "B"."y")"}},
      {"an aggregate alone", true,
       [&](TQueryModel& m) {
         abc(m);
         // Grid columns 1 and 2 of Aggregate stay blank, yet the aggregate in column 3 is still
         // written.
         m.CloseTable(tbl(m, 1));
         m.CloseTable(tbl(m, 2));
         m.Aggregate.SetCell(3, 0, "A.v");
         m.Aggregate.SetCell(3, 1, "MAX");
       },
       {R"(select MAX("A"."v"))", R"(from "A" "A")", ""}},
      {"one left outer link in the outer-join escape", true,
       [&](TQueryModel& m) {
         abc(m);
         m.CloseTable(tbl(m, 2));
         // A lone outer link wraps the whole FROM in the {oj ...} escape, and no parentheses are
         // added inside it.
         link(m, 0, "x", 1, "y", 2);
       },
       {"select ", R"(from {oj "A" "A" LEFT OUTER JOIN "B" "B" ON "A"."x" = "B"."y" })", ""}},
      {"one inner link in parentheses", true,
       [&](TQueryModel& m) {
         abc(m);
         m.CloseTable(tbl(m, 2));
         // A lone inner link is parenthesised, and the FROM line keeps a trailing blank after the
         // ")".
         link(m, 0, "x", 1, "y");
       },
       {"select ", R"(from ("A" "A" INNER JOIN "B" "B" ON "A"."x" = "B"."y") )", ""}},
      {"three tables in two balanced joins", true,
       [&](TQueryModel& m) {
         abc(m);
         // Each further inner join wraps the earlier joins in another pair of parentheses and
         // starts on a new "\r\n\t" line.
         link(m, 0, "x", 1, "y");
         link(m, 1, "z", 2, "w");
       },
       {"select ",
        "from ((\"A\" \"A\" INNER JOIN \"B\" \"B\" ON \"A\".\"x\" = \"B\".\"y\") \r\n\t INNER JOIN \"C\" \"C\" ON "
        "\"B\".\"z\" = \"C\".\"w\") ",
        ""}},
      {"a later link whose first table is the new one", true,
       [&](TQueryModel& m) {
         abc(m);
         link(m, 0, "x", 1, "y");
         // The link names C first, so its ON keeps that order ("C"."w" = "A"."v"). C is still the
         // table joined, because A is already in the join.
         link(m, 2, "w", 0, "v");
       },
       {"select ",
        "from ((\"A\" \"A\" INNER JOIN \"B\" \"B\" ON \"A\".\"x\" = \"B\".\"y\") \r\n\t INNER JOIN \"C\" \"C\" ON "
        "\"C\".\"w\" = \"A\".\"v\") ",
        ""}},
      {"a link between two joined tables adds to the last ON", true,
       [&](TQueryModel& m) {
         abc(m);
         m.CloseTable(tbl(m, 2));
         link(m, 0, "x", 1, "y");
         // Both tables are already joined, so this second link adds an AND to the existing ON
         // rather than a new join.
         link(m, 1, "z", 0, "v");
       },
       {"select ", R"(from ("A" "A" INNER JOIN "B" "B" ON "A"."x" = "B"."y" AND "B"."z" = "A"."v") )", ""}},
      {"an outer link among several: one escape, no parentheses", true,
       [&](TQueryModel& m) {
         abc(m);
         link(m, 0, "x", 1, "y");
         // Once any link is outer, the whole chain goes into one escape with no parentheses, each
         // join on its own line.
         link(m, 1, "z", 2, "w", 2);
       },
       {"select ",
        "from {oj \"A\" \"A\" INNER JOIN \"B\" \"B\" ON \"A\".\"x\" = \"B\".\"y\"\r\n\t LEFT OUTER JOIN \"C\" \"C\" ON "
        "\"B\".\"z\" = \"C\".\"w\" }",
        ""}},
      {"a window without a link still in FROM", true,
       [&](TQueryModel& m) {
         abc(m);
         // C has no link, so it follows the parenthesised join after a comma.
         link(m, 0, "x", 1, "y");
       },
       {"select ", R"(from ("A" "A" INNER JOIN "B" "B" ON "A"."x" = "B"."y") , "C" "C")", ""}},
      {"every link deleted gives the table list", true,
       [&](TQueryModel& m) {
         abc(m);
         link(m, 0, "x", 1, "y");
         // A deleted link is ignored, so FROM falls back to the comma list of aliased tables.
         m.Relations()[0]->MarkDeleted();
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")", ""}},
      {"a closed window leaves every line with its links", true,
       [&](TQueryModel& m) {
         abc(m);
         Check(tbl(m, 0), "x");
         Check(tbl(m, 1), "y");
         link(m, 0, "x", 1, "y");
         // Closing B takes its checked column and its link with it. A and C remain in FROM.
         m.CloseTable(tbl(m, 1));
       },
       {R"(select "A"."x")", R"(from "A" "A", "C" "C")", ""}},
      {"joins in WHERE, then a criterion", false,
       [&](TQueryModel& m) {
         // This case runs with SQL-92 off: each link becomes a WHERE condition, joined by
         // "\n\tand", and the criterion comes last, in parentheses.
         abc(m);
         link(m, 0, "x", 1, "y");
         link(m, 1, "z", 2, "w");
         Criterion(m, 1, "A.v", "Equals", {"7"}, NumberType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")",
        "where \"A\".\"x\" = \"B\".\"y\"\n\tand \"B\".\"z\" = \"C\".\"w\"\n\tand (\"A\".\"v\" = 7)", ""}},
      {"values in later rows joined by or", true,
       [&](TQueryModel& m) {
         abc(m);
         // The operator is left empty, and the value comes out as "=". The blank rows 2 and 4 add
         // no terms.
         Criterion(m, 1, "A.x", "", {"", "a", "", "b"}, TextType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")", R"(where ("A"."x" = 'a' or "A"."x" = 'b'))", ""}},
      {"two criteria columns", true,
       [&](TQueryModel& m) {
         abc(m);
         // "Starts with" is a like pattern with a trailing % and ESCAPE '!'. Each criteria column
         // gets its own parentheses, and the columns are joined by "\n\tand".
         Criterion(m, 1, "A.x", "Starts with", {"a"}, TextType());
         Criterion(m, 2, "B.y", "Greater than or equals", {"3"}, NumberType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")",
        "where (\"A\".\"x\" like 'a%' ESCAPE '!')\n\tand (\"B\".\"y\" >= 3)", ""}},
      {"a quote inside a typed value is doubled; a typed literal stays", true,
       [&](TQueryModel& m) {
         abc(m);
         // The quote inside O'Hara is doubled. A value already framed in quotes ('x') is kept as
         // that literal. A lone "'" becomes '''' and "'a'b'" becomes 'a''b'.
         Criterion(m, 1, "A.x", "Contains", {"O'Hara"}, TextType());
         Criterion(m, 2, "A.v", "Ends with", {"'x'"}, TextType());
         Criterion(m, 3, "B.y", "Equals", {"'", "'a'b'"}, TextType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")",
        "where (\"A\".\"x\" like '%O''Hara%' ESCAPE '!')\n\tand (\"A\".\"v\" like '%x' ESCAPE '!')\n\tand (\"B\".\"y\" = '''' or "
        "\"B\".\"y\" = 'a''b')",
        ""}},
      {"a field without a value writes nothing", true,
       [&](TQueryModel& m) {
         abc(m);
         // With no value rows, column 1 writes nothing, so WHERE holds only B.y.
         Criterion(m, 1, "A.x", "Equals", {}, TextType());
         Criterion(m, 2, "B.y", "Less than", {"5"}, NumberType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")", R"(where ("B"."y" < 5))", ""}},
      {"tidying moves a criterion with its type", true,
       [&](TQueryModel& m) {
         abc(m);
         // The criteria sit in columns 3 and 5 with blanks before them. Once tidied, each keeps
         // its own type: B.y's range goes in bare, and A.x's value is quoted.
         Criterion(m, 3, "B.y", "Between", {"1 and 2"}, NumberType());
         Criterion(m, 5, "A.x", "Equals", {"q"}, TextType());
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")",
        "where (\"B\".\"y\" between 1 and 2)\n\tand (\"A\".\"x\" = 'q')", ""}},
      {"a value without a type row: no WHERE line", true,
       [&](TQueryModel& m) {
         abc(m);
         // No operator and no type row were set, so the value is dropped and there is no WHERE
         // line at all. BuildSQL still succeeds.
         m.Criteria.SetCell(1, 0, "A.x");
         m.Criteria.SetCell(1, 2, "1");
       },
       {"select ", R"(from "A" "A", "B" "B", "C" "C")", ""}},
      {"group by from the grid, blank rows removed", true,
       [&](TQueryModel& m) {
         abc(m);
         Check(tbl(m, 0), "x");
         // The GroupBy cells sit in rows 2 and 5, and the blank rows between them are dropped. B.y
         // is grouped by even though it is not in the select list.
         m.GroupBy.SetCell(1, 2, "A.x");
         m.GroupBy.SetCell(1, 5, "B.y");
       },
       {R"(select "A"."x")", R"(from "A" "A", "B" "B", "C" "C")", R"(Group By "A"."x", "B"."y")"}},
  };
  // Every case gets a fresh model: names are quoted with Q, owners are not quoted (the second
  // argument), and SQL-92 is set as the case asks. BuildSQL must succeed, and a mismatch prints
  // the lines joined by '|'.
  for (const TTextCase& c : cases) {
    TQueryModel m;
    m.SetQuoting(Q, false);
    m.SetSQL92(c.sql92);
    c.design(m);
    QStringList lines;
    ASSERT_TRUE(m.BuildSQL(lines));
    EXPECT_EQ(lines, c.lines) << c.name << "\n" << lines.join(u'|').toStdString();
  }
}

// A date-typed value, even under "Contains", is turned by ToODBCDateLiteral into a {ts '...'}
// escape, and no ESCAPE clause follows the like.
TEST(QueryBuilderText, DateValuesAreODBCLiterals) {
  TQueryModel m;
  m.SetQuoting(Q, false);
  m.AddTable(QStringLiteral("A"), {QStringLiteral("d")});
  TDBTypeInfo date;
  date.sqlType = SQL_TYPE_DATE;
  date.literalPrefix = QStringLiteral("'");
  date.literalSuffix = QStringLiteral("'");
  date.searchable = 3;
  Criterion(m, 1, "A.d", "Contains", {"2024-02-01"}, date);
  QStringList lines;
  m.BuildSQL(lines);
  EXPECT_EQ(lines.value(2), "where (\"A\".\"d\" like " + ToODBCDateLiteral("2024-02-01") + ")");
  EXPECT_TRUE(ToODBCDateLiteral("2024-02-01").startsWith("{ts '"));
}

TEST(QueryBuilderText, OwnerNamesQuotedApartAndAliasesWithout) {
  TQueryModel m;
  // With owners on, the owner and the table name are quoted apart ("public"."Orders"). The alias
  // comes from the table name alone.
  m.SetQuoting(Q, true);
  m.AddTable(QStringLiteral("public"), QStringLiteral("Orders"), {QStringLiteral("Id")});
  Check(m.Tables()[0].get(), "Id");
  QStringList lines;
  m.BuildSQL(lines);
  EXPECT_EQ(lines, QStringList({R"(select "Orders"."Id")", R"(from "public"."Orders" "Orders")", ""}));
}

// A name takes itself as its alias when free, and otherwise the lowest free numeric suffix: T, T1,
// T2. Owners do not tell tables apart, so R.U and S.U get U and U1. A later V takes V2 because V1
// is already taken. Caption shows "name (alias)".
TEST(QueryBuilderModel, AliasesAreUnique) {
  TQueryModel m;
  QStringList aliases;
  for (const auto& [owner, name] : std::vector<std::pair<const char*, const char*>>{
           {"", "T"}, {"", "T"}, {"", "T"}, {"R", "U"}, {"S", "U"}, {"", "T3"}, {"", "V1"}, {"", "V"}, {"", "V"}})
    aliases << m.AddTable(QString::fromUtf8(owner), QString::fromUtf8(name), {})->Alias;
  EXPECT_EQ(aliases, QStringList({"T", "T1", "T2", "U", "U1", "T3", "V1", "V", "V2"}));
  EXPECT_EQ(m.Tables()[1]->Caption(), "T (T1)");
}

// The searchable code picks the operators: 0 none, 1 the three like forms, 2 the five comparisons,
// 3 all eight ending with Contains. Between is never offered, though typed criteria still use it.
TEST(QueryBuilderModel, OperatorListsBySearchableCode) {
  EXPECT_TRUE(TQueryModel::OperatorList(0).isEmpty());
  EXPECT_EQ(TQueryModel::OperatorList(1), QStringList({"Starts with", "Ends with", "Contains"}));
  EXPECT_EQ(TQueryModel::OperatorList(2),
            QStringList({"Equals", "Less than", "Less than or equals", "Greater than", "Greater than or equals"}));
  EXPECT_EQ(TQueryModel::OperatorList(3).size(), 8);
  EXPECT_EQ(TQueryModel::OperatorList(3).last(), "Contains");
  EXPECT_FALSE(TQueryModel::OperatorList(3).contains("Between"));
  EXPECT_EQ(TQueryModel::DefaultTypeRow().searchable, 3);
}

TEST(QueryBuilderModel, LinkGeometryAndHitTest) {
  // The window spans x 100 to 255 and y 50 to 182. A y below it clamps to 182 - 5 = 177, a y above
  // it to 50 + 20 - 5 = 65, and a y inside is kept.
  const QRect w(100, 50, 155, 132);
  EXPECT_EQ(TQueryModel::ClampItemY(300, w, 20), 50 + 132 - 5) << "below the window";
  EXPECT_EQ(TQueryModel::ClampItemY(40, w, 20), 50 + 20 - 5) << "above the window";
  EXPECT_EQ(TQueryModel::ClampItemY(90, w, 20), 90);
  // The link end goes 2 pixels outside the side facing the point: 100 - 2 = 98 on the left, 255 +
  // 2 = 257 on the right. With width 156 the middle is x 178, an equal distance to either side,
  // and the end goes right at 256 + 2 = 258.
  EXPECT_EQ(TQueryModel::NearerSide(w, 90, QPoint(0, 90)), QPoint(98, 90));
  EXPECT_EQ(TQueryModel::NearerSide(w, 90, QPoint(500, 90)), QPoint(257, 90));
  EXPECT_EQ(TQueryModel::NearerSide(QRect(100, 50, 156, 132), 90, QPoint(178, 400)), QPoint(258, 90))
      << "a tie goes right";
  // Each drop end sits 2 pixels outside the side facing the other window: 100 + 2 = 102 and 300 -
  // 2 = 298. When the windows swap places, so do the ends.
  int sx = 0, ex = 0;
  TQueryModel::DropEndsX(QRect(0, 0, 100, 50), QRect(300, 0, 100, 50), sx, ex);
  EXPECT_EQ(sx, 102);
  EXPECT_EQ(ex, 298);
  TQueryModel::DropEndsX(QRect(300, 0, 100, 50), QRect(0, 0, 100, 50), sx, ex);
  EXPECT_EQ(sx, 298);
  EXPECT_EQ(ex, 102);

  // Hit testing compares the distance to the line with a limit of 3 pixels: 103 hits and 104
  // misses. An x level with an end does not count.
  TQueryModel m;
  TQueryTable* a = m.AddTable("A", {"x"});
  TQueryTable* b = m.AddTable("B", {"y"});
  TRelation* flat = m.AddRelation(QPoint(10, 100), QPoint(110, 100), "x", "y", a, b);
  TRelation* slope = m.AddRelation(QPoint(200, 0), QPoint(300, 100), "x", "y", a, b);
  EXPECT_EQ(m.HitTestRelation(50, 100), flat) << "exactly on a horizontal line";
  EXPECT_TRUE(flat->Selected);
  EXPECT_EQ(m.HitTestRelation(50, 103), flat) << "three pixels off";
  EXPECT_EQ(m.HitTestRelation(50, 104), nullptr) << "four pixels off";
  EXPECT_FALSE(flat->Selected) << "the selection is cleared by every test";
  EXPECT_EQ(m.HitTestRelation(10, 100), nullptr) << "level with an end";
  // The sloped line from (200,0) to (300,100) passes y 50 at x 250. So 52, 2 pixels off, is a hit,
  // and 60, 10 pixels off, is not.
  EXPECT_EQ(m.HitTestRelation(250, 52), slope);
  EXPECT_EQ(m.HitTestRelation(250, 60), nullptr);
  TRelation* vertical = m.AddRelation(QPoint(500, 0), QPoint(500, 100), "x", "y", a, b);
  EXPECT_EQ(m.HitTestRelation(500, 50), nullptr) << "a vertical line is never hit";
  EXPECT_FALSE(vertical->Selected);
}

// The keys lookup returns Orders' single foreign key, and only for Orders with no owner.
TEST(QueryBuilderModel, ForeignKeyLinksOncePerColumnParentFirst) {
  TQueryModel m;
  TFKField fk;
  fk.PKTableName = QStringLiteral("Customer");
  fk.PKColumnName = QStringLiteral("Id");
  fk.FKColumnName = QStringLiteral("CustomerId");
  QList<TFKField*> orderKeys{&fk};
  auto keys = [&](const QString& owner, const QString& table) -> const QList<TFKField*>* {
    return owner.isEmpty() && table == QStringLiteral("Orders") ? &orderKeys : nullptr;
  };
  m.AddTable("Orders", {"Id", "CustomerId"});
  EXPECT_TRUE(m.AddForeignKeyRelations(keys).isEmpty()) << "one window";
  // The parent, Customer (holding the primary key), becomes Table1 with Id. The child, Orders,
  // becomes Table2 with CustomerId, as an inner join with Id 1.
  TQueryTable* customer = m.AddTable("Customer", {"Id", "Name"});
  QList<TRelation*> made = m.AddForeignKeyRelations(keys);
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0]->GetTable1(), customer);
  EXPECT_EQ(made[0]->GetField1(), "Id");
  EXPECT_EQ(made[0]->GetTable2()->Alias, "Orders");
  EXPECT_EQ(made[0]->GetField2(), "CustomerId");
  EXPECT_EQ(made[0]->GetJoinType(), 1);
  EXPECT_EQ(made[0]->Id, 1);
  EXPECT_TRUE(m.AddForeignKeyRelations(keys).isEmpty()) << "the link is there already";
  // The second Orders links to the first Customer window, not to Customer1. Its link takes the
  // next Id, 2.
  m.AddTable("Customer", {"Id", "Name"}); // Customer1: not a parent
  m.AddTable("Orders", {"Id", "CustomerId"});
  made = m.AddForeignKeyRelations(keys);
  ASSERT_EQ(made.size(), 1) << "the second Orders window links to the first Customer";
  EXPECT_EQ(made[0]->GetTable1(), customer);
  EXPECT_EQ(made[0]->Id, 2);
  // Closing the parent marks its links deleted.
  m.CloseTable(customer);
  EXPECT_TRUE(made[0]->IsDeleted());
}

// ---- Every statement runs on both drivers ----------------------------------------------------

struct TRunCase {
  // The case name, the steps that build the design against a driver's tables, and the row count
  // expected. A count of -2 stands for a non-number value whose query must yield no rows or be
  // refused. needsRightJoin skips the case on drivers without right outer joins.
  const char* name;
  std::function<void(TQueryModel&, TBuilderDb&)> design;
  int rows;
  bool needsRightJoin = false;
};

// The columns of owner.table read by owner and name apart.
QList<TDBFields*> Columns(TDirectDB* db, const QString& owner, const QString& table, TDBTableHolder& holder) {
  // FillColumnInformation reads the columns into the holder's FieldList. When no list comes back
  // the result is empty. Callers call ClearHolderDetails once they have read the names.
  holder.Owner = owner;
  holder.TableName = table;
  db->FillColumnInformation(&holder);
  return holder.FieldList ? *holder.FieldList : QList<TDBFields*>();
}

// Adds a window for the table under the driver's owner, with its columns as the database reports
// them. A table with no columns fails the test.
TQueryTable* AddDbTable(TQueryModel& m, TBuilderDb& d, const QString& table) {
  TDBTableHolder h;
  QStringList columns;
  for (const TDBFields* f : Columns(d.db.get(), d.owner(), table, h))
    columns << f->FieldName;
  ClearHolderDetails(&h);
  EXPECT_FALSE(columns.isEmpty()) << table.toStdString();
  return m.AddTable(d.owner(), table, columns);
}

// The type row of a column, as the builder looks it up.
TDBTypeInfo ColumnType(TBuilderDb& d, const TQueryTable* t, const QString& column) {
  TDBTableHolder h;
  TDBTypeInfo row;
  bool found = false;
  for (const TDBFields* f : Columns(d.db.get(), t->Owner, t->Name, h))
    if (f->FieldName == column)
      for (const TDBTypeInfo& type : d.db->GetTypeList())
        if (!found && (type.typeName.compare(f->TypeName, Qt::CaseInsensitive) == 0 || type.sqlType == f->SQLType)) {
          row = type;
          found = true;
        }
  ClearHolderDetails(&h);
  EXPECT_TRUE(found) << column.toStdString();
  return row;
}

void DbCriterion(TQueryModel& m, TBuilderDb& d, int col, TQueryTable* t, const QString& column,
                 const QString& op, const QStringList& values) {
  // The field is named by alias, so a second window on the same table is kept apart.
  Criterion(m, col, t->Alias + u'.' + column, op, values, ColumnType(d, t, column));
}

TRelation* DbLink(TQueryModel& m, TQueryTable* t1, const QString& f1, TQueryTable* t2, const QString& f2,
                  int type = 1) {
  TRelation* r = m.AddRelation({}, {}, f1, f2, t1, t2);
  r->JoinType = type;
  return r;
}

TEST(QueryBuilderRun, StatementsRunOnBothDrivers) {
  const std::vector<TRunCase> cases = {
      {"inner join", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         Check(c, "Name");
         Check(o, "Amount");
         DbLink(m, c, "Id", o, "CustomerId");
       }, 4},
      {"left outer join", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         Check(c, "Name");
         Check(o, "Amount");
         DbLink(m, c, "Id", o, "CustomerId", 2);
       }, 5},
      {"right outer join", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Name");
         DbLink(m, o, "CustomerId", c, "Id", 3);
       }, 5, true},
      {"three tables", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         auto* i = AddDbTable(m, d, "Item");
         Check(c, "Name");
         Check(i, "Product");
         DbLink(m, c, "Id", o, "CustomerId");
         DbLink(m, o, "Id", i, "OrderId");
       }, 4},
      {"three tables, one outer", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         auto* i = AddDbTable(m, d, "Item");
         Check(c, "Name");
         Check(i, "Product");
         DbLink(m, c, "Id", o, "CustomerId");
         DbLink(m, o, "Id", i, "OrderId", 2);
       }, 5},
      {"joins in WHERE", [](TQueryModel& m, TBuilderDb& d) {
         m.SetSQL92(false);
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         auto* i = AddDbTable(m, d, "Item");
         Check(i, "Product");
         DbLink(m, c, "Id", o, "CustomerId");
         DbLink(m, o, "Id", i, "OrderId");
         DbCriterion(m, d, 1, c, "Name", "Equals", {"Ann"});
       }, 3},
      {"Equals and or", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Name");
         DbCriterion(m, d, 1, c, "Name", "Equals", {"Ann", "Bob"});
       }, 2},
      {"Less than a number", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Amount", "Less than", {"10"});
       }, 2},
      {"Greater than or equals, Less than or equals", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Amount", "Greater than or equals", {"7.25"});
         DbCriterion(m, d, 2, o, "Id", "Less than or equals", {"12"});
       }, 2},
      {"Between typed", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Amount", "Between", {"5 and 10"});
       }, 2},
      {"Starts with", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Id");
         DbCriterion(m, d, 1, c, "Name", "Starts with", {"O"});
       }, 1},
      {"Ends with", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Id");
         DbCriterion(m, d, 1, c, "Name", "Ends with", {"n"});
       }, 2},
      {"Contains a quote", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Id");
         DbCriterion(m, d, 1, c, "Name", "Contains", {"'Ha"});
       }, 1},
      {"Greater than a date", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Placed", "Greater than", {"2024-02-01"});
       }, 3},
      {"Between two dates", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Placed", "Between", {"2024-01-01 and 2024-03-31"});
       }, 3},
      {"Between two date escapes", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Placed", "Between", {"{d '2024-02-01'} AND {d '2024-12-31'}"});
       }, 3},
      {"LIKE wildcards match themselves", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "Id");
         DbCriterion(m, d, 1, c, "Name", "Contains", {"_"});
       }, 0},
      {"text in a number column is a value, not SQL", [](TQueryModel& m, TBuilderDb& d) {
         auto* o = AddDbTable(m, d, "Orders");
         Check(o, "Id");
         DbCriterion(m, d, 1, o, "Id", "Equals", {"10 or 1=1"});
       }, -2},
      {"aggregate grouped by the select list", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* o = AddDbTable(m, d, "Orders");
         Check(c, "Name");
         DbLink(m, c, "Id", o, "CustomerId");
         m.Aggregate.SetCell(1, 0, o->Alias + ".Amount");
         m.Aggregate.SetCell(1, 1, "SUM");
         m.Aggregate.SetCell(2, 0, o->Alias + ".Id");
         m.Aggregate.SetCell(2, 1, "COUNT");
       }, 3},
      {"group by from the grid", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         Check(c, "City");
         m.GroupBy.SetCell(1, 0, c->Alias + ".City");
       }, 3},
      {"one table twice", [](TQueryModel& m, TBuilderDb& d) {
         auto* c = AddDbTable(m, d, "Customer");
         auto* c1 = AddDbTable(m, d, "Customer");
         Check(c, "Name");
         Check(c1, "Name");
         DbLink(m, c, "City", c1, "City");
       }, 5},
  };
  // For every driver and case: a fresh model using the driver's SqlText, the lines joined with
  // CRLF, and the result rows counted. The SQL and the server's error are printed on a mismatch.
  for (TBuilderDb* d : BuilderDbs()) {
    for (const TRunCase& c : cases) {
      if (c.needsRightJoin && !d->db->SupportsRightOuterJoin())
        continue;
      TQueryModel m;
      m.SetSqlText(d->db->SqlText());
      c.design(m, *d);
      QStringList lines;
      EXPECT_TRUE(m.BuildSQL(lines)) << c.name << ": " << m.LastError().toStdString();
      const QString sql = lines.join(QStringLiteral("\r\n"));
      QString error;
      const int rows = CountRows(d->db.get(), sql, &error);
      if (c.rows == -2) { // a value that is not a number: no rows, or refused by the server
        EXPECT_LE(rows, 0) << d->name.toStdString() << ": " << c.name << "\n" << sql.toStdString();
        continue;
      }
      EXPECT_EQ(rows, c.rows)
          << d->name.toStdString() << ": " << c.name << "\n" << sql.toStdString() << "\n" << error.toStdString();
    }
  }
}

// A date typed in no form the builder reads never goes into the statement: the statement is not
// built and says why. One the user's format reads, or an ISO date, goes in as an escape.
TEST(QueryBuilderRun, DateCriteriaAreEscapesOrRefused) {
  struct TCase {
    const char* label;
    QString op, typed;
  } cases[] = {
      {"slashes", "Equals", "3/5/2024"},
      {"slashes between", "Between", "3/5/2024 and 12/31/2024"},
      {"words", "Greater than", "yesterday"},
      {"SQL", "Equals", "2024-01-01' or 1=1 --"},
      {"half a between", "Between", "2024-01-01"},
  };
  // Each date form is tried on each driver. A statement must either be refused or carry the date
  // as an escape.
  for (TBuilderDb* d : BuilderDbs())
    for (const TCase& c : cases) {
      TQueryModel m;
      m.SetSqlText(d->db->SqlText());
      auto* o = AddDbTable(m, *d, "Orders");
      Check(o, "Id");
      DbCriterion(m, *d, 1, o, "Placed", c.op, {c.typed});
      QStringList lines;
      const bool built = m.BuildSQL(lines);
      const std::string what = d->name.toStdString() + ": " + c.label;
      // Refused: there are no lines, and LastError gives the reason.
      if (!built) {
        EXPECT_TRUE(lines.isEmpty()) << what;
        EXPECT_FALSE(m.LastError().isEmpty()) << what;
        continue;
      }
      // Read in the user's format: an escape, and the statement runs.
      const QString where = lines.value(2);
      // Built: the WHERE holds a "{" escape, not the text as typed.
      EXPECT_TRUE(where.contains("{")) << what << ": " << where.toStdString();
      EXPECT_FALSE(where.contains(c.typed)) << what << ": the typed text never goes in raw";
      QString error;
      EXPECT_GE(CountRows(d->db.get(), lines.join("\r\n"), &error), 0) << what << ": " << error.toStdString();
    }
}

// Tables and columns of awkward names, on both drivers: the statement names exactly them (a dot
// in a table name stays part of the name).
TEST(QueryBuilderRun, AwkwardTableAndColumnNames) {
  for (TBuilderDb* d : BuilderDbs()) {
    TDirectDB* db = d->db.get();
    const TSqlText& sql = db->SqlText();
    // n numbers the tables, so no case reuses a name.
    int n = 0;
    for (const hostile::TNameCase& k : hostile::Names()) {
      const std::string what = d->name.toStdString() + ": " + k.label;
      // A fresh name per case (SQLite folds case): the awkward name with a number.
      const QString table = k.name + QString::number(++n);
      // Each table has an integer column "Value" and a varchar column under the awkward name.
      ASSERT_TRUE(RunSql(db, "CREATE TABLE " + sql.Name(d->owner(), table) + " (" + sql.Name(QStringLiteral("Value")) +
                                 " integer, " + sql.Name(k.name) + " varchar(20))"))
          << what;
      // Two of the three rows hold 'a', so the criterion below must find 2 rows.
      ASSERT_TRUE(RunSql(db, "INSERT INTO " + sql.Name(d->owner(), table) + " VALUES (1, 'a'), (2, 'b'), (3, 'a')"))
          << what;
      TQueryModel m;
      m.SetSqlText(sql);
      TQueryTable* t = AddDbTable(m, *d, table);
      // Exactly two columns must come back, which shows the name was read whole.
      ASSERT_EQ(t->Columns.size(), 2) << what;
      Check(t, "Value");
      DbCriterion(m, *d, 1, t, k.name, "Equals", {"a"});
      QStringList lines;
      ASSERT_TRUE(m.BuildSQL(lines)) << what;
      QString error;
      const QString text = lines.join("\r\n");
      EXPECT_EQ(CountRows(db, text, &error), 2) << what << "\n" << text.toStdString() << "\n" << error.toStdString();
    }
  }
}

} // namespace

TEST(QueryBuilderText, BinaryValuesTypedAsTheGridShowsThemAreHexLiterals) {
  // The grid shows a binary value as the hex digits of its bytes; typed so into a criterion of a
  // binary column, it is the server's hex literal of the bytes, not a text of the digits (which
  // MariaDB would compare as those characters); text that is no hex digits stays a text for the
  // comparisons, and is refused for the byte searches.
  struct TCase {
    // The server whose literals and byte functions the dialect writes, the operator, the text
    // typed, and the WHERE line expected (empty when the statement is refused).
    TSqlDialect::TServer server;
    const char* op;
    const char* typed;
    const char* where;
  };
  const TCase cases[] = {
      {TSqlDialect::TServer::MySQL, "Equals", "00ff", "where (\"A\".\"b\" = X'00FF')"},
      {TSqlDialect::TServer::MySQL, "Between", "00 and FF01", "where (\"A\".\"b\" between X'00' and X'FF01')"},
      {TSqlDialect::TServer::SQLite, "Equals", "00FF", "where (\"A\".\"b\" = X'00FF')"},
      {TSqlDialect::TServer::PostgreSQL, "Equals", "00FF", "where (\"A\".\"b\" = E'\\\\x00FF')"},
      {TSqlDialect::TServer::MySQL, "Equals", "abc", "where (\"A\".\"b\" = 'abc')"},
      // "Starts with", "Ends with" and "Contains" look for the bytes with the server's byte
      // functions: a '%' (25) or '_' (5F) among them is a byte like any other.
      {TSqlDialect::TServer::MySQL, "Contains", "00", "where (LOCATE(X'00', \"A\".\"b\") > 0)"},
      {TSqlDialect::TServer::MySQL, "Starts with", "255f", "where (LEFT(\"A\".\"b\", 2) = X'255F')"},
      {TSqlDialect::TServer::MySQL, "Ends with", "FF", "where (RIGHT(\"A\".\"b\", 1) = X'FF')"},
      {TSqlDialect::TServer::SQLite, "Contains", "255F",
       "where ((typeof(\"A\".\"b\") = 'blob' AND instr(\"A\".\"b\", X'255F') > 0))"},
      {TSqlDialect::TServer::SQLite, "Starts with", "00",
       "where ((typeof(\"A\".\"b\") = 'blob' AND substr(\"A\".\"b\", 1, 1) = X'00'))"},
      {TSqlDialect::TServer::SQLite, "Ends with", "00ff",
       "where ((typeof(\"A\".\"b\") = 'blob' AND substr(\"A\".\"b\", -2) = X'00FF'))"},
      {TSqlDialect::TServer::PostgreSQL, "Contains", "25",
       "where (position(E'\\\\x25' in \"A\".\"b\") > 0)"},
      {TSqlDialect::TServer::PostgreSQL, "Starts with", "5F",
       "where (substring(\"A\".\"b\" from 1 for 1) = E'\\\\x5F')"},
      {TSqlDialect::TServer::PostgreSQL, "Ends with", "00FF",
       "where (substring(\"A\".\"b\" from length(\"A\".\"b\") - 2 + 1) = E'\\\\x00FF')"},
      // Text that is no hex digits is refused: no statement.
      {TSqlDialect::TServer::MySQL, "Contains", "abc", ""},
      {TSqlDialect::TServer::SQLite, "Starts with", "0", ""},
  };
  // The binary type row frames values in quotes like text does. The byte literals in the cases
  // show the builder writing hex for it instead.
  TDBTypeInfo binary;
  binary.typeName = QStringLiteral("varbinary");
  binary.sqlType = SQL_VARBINARY;
  binary.literalPrefix = QStringLiteral("'");
  binary.literalSuffix = QStringLiteral("'");
  binary.searchable = 3;
  for (const TCase& c : cases) {
    TQueryModel m;
    // The dialect only sets the quote, no owners, and the server. The server is what picks X'..'
    // or E'\\x..' and the byte functions.
    TSqlDialect dialect;
    dialect.quoteChar = Q;
    dialect.usesOwners = false;
    dialect.server = c.server;
    m.SetSqlText(TSqlText(dialect));
    m.AddTable(QStringLiteral("A"), {QStringLiteral("b")});
    Criterion(m, 1, "A.b", c.op, {c.typed}, binary);
    QStringList lines;
    // The result is not checked. For a refused case the lines are empty, value(2) gives "", and
    // that matches the empty expected text.
    m.BuildSQL(lines);
    EXPECT_EQ(lines.value(2), QString::fromLatin1(c.where)) << c.op << " " << c.typed;
  }
}
