// The data comparison engine headless: value rules, the key clause, the template file (round trip
// and damaged files), and real comparisons of one table with a case per row on SQLite against
// SQLite and on PostgreSQL with B in another schema, one way and in both directions, checked
// through the engine's result records and the report's rows; on PostgreSQL, owners and table names
// that hold a "." (and other awkward names), compared from the listed tables and from templates,
// where a text that names more than one table, or none, fails.
#include "compare/DataDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/SqlText.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"
#include "platform/Messages.h"
#include "support/DiffSupport.h"
#include "support/HostileNames.h"
#include "support/Statements.h"
#include "support/ExactValues.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using diff::ReadBytes;
using diff::ReadText;
using diff::TProgressLog;
using diff::WriteBytes;

// ---- Values and names -------------------------------------------------------------------------

TEST(DataDiffValues, ComparedAsTheirKindSays) {
  const struct {
    int category;
    qint16 type;
    const char *a, *b;
    bool nullA, nullB, equal;
    const char* what;
  } cases[] = {
      {0, SQL_VARCHAR, "abc ", "abc", false, false, true, "trailing blank"},
      {0, SQL_VARCHAR, "\tabc\r\n", "abc", false, false, true, "control characters at the ends"},
      {0, SQL_VARCHAR, "ABC", "abc", false, false, false, "case counts"},
      {0, SQL_VARCHAR, "", "", true, false, true, "NULL against an empty text"},
      {0, SQL_VARCHAR, "", "  ", true, false, true, "NULL against blanks"},
      {0, SQL_VARCHAR, "", "x", true, false, false, "NULL against a text"},
      {1, SQL_NUMERIC, "10.00", "10", false, false, true, "trailing zeros of a decimal"},
      {1, SQL_NUMERIC, "10.00", "10.01", false, false, false, "a changed number"},
      {1, SQL_NUMERIC, "-0.0", "0", false, false, true, "minus zero"},
      {1, SQL_NUMERIC, "+007.50", "7.5", false, false, true, "sign and leading zeros"},
      {1, SQL_NUMERIC, "1e3", "1000", false, false, false, "an exponent is not a plain decimal"},
      {1, SQL_DOUBLE, "1e3", "1000", false, false, true, "approximate numbers as numbers"},
      {2, SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05.123456", "2024-01-02 03:04:05.123457", false, false, false,
       "a microsecond apart"},
      {2, SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05.120", "2024-01-02 03:04:05.12", false, false, true,
       "the same instant spelled two ways"},
      {2, SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05", "2024-01-02T03:04:05.000", false, false, true, "T and zero fraction"},
      {2, SQL_TYPE_TIMESTAMP, "", "", true, true, true, "two NULL timestamps"},
      {2, SQL_TYPE_TIMESTAMP, "", "2024-01-02", true, false, false, "a NULL timestamp against a date"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDataDifferentiator::valuesEqual(c.category, c.type, c.a, c.nullA, c.b, c.nullB), c.equal) << c.what;
}

TEST(DataDiffValues, TimestampsAndLiterals) {
  SQL_TIMESTAMP_STRUCT ts;
  ASSERT_TRUE(TDataDifferentiator::parseTimestamp("2024-02-29 23:59:58.000001", ts));
  EXPECT_EQ(ts.year, 2024);
  EXPECT_EQ(ts.day, 29);
  EXPECT_EQ(ts.fraction, 1000u);
  EXPECT_EQ(TDataDifferentiator::timestampLiteral(ts, SQL_TYPE_TIMESTAMP), "{ts '2024-02-29 23:59:58.000001'}");
  EXPECT_EQ(TDataDifferentiator::timestampLiteral(ts, SQL_TYPE_DATE), "{d '2024-02-29'}");
  ASSERT_TRUE(TDataDifferentiator::parseTimestamp("12:30:00", ts));
  EXPECT_EQ(ts.hour, 12);
  for (const char* bad : {"", "2024-13-01", "2024-01-01 25:00:00", "2024-01-01 10:00", "abc", "2024-01-01 10:00:00.",
                          "2024-01-01 10:00:00+02"})
    EXPECT_FALSE(TDataDifferentiator::parseTimestamp(bad, ts)) << bad;
  EXPECT_EQ(TDataDifferentiator::normalizedDecimal("  -000.500 "), "-0.5");
  EXPECT_EQ(TDataDifferentiator::normalizedDecimal("."), ".");
}

// ---- The case table ---------------------------------------------------------------------------

// One row of the case table: a key of "Id" and "Code" (NULL for a C++ null), and its values.
struct TRow {
  int id;
  const char* code;
  const char* name;
  const char* amount;
  const char* stamp;
  const char* note;
};

QString Lit(const char* v) {
  if (!v)
    return QStringLiteral("NULL");
  return u'\'' + QString::fromUtf8(v).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A, with one case per row.
const TRow RowsA[] = {
    {1, "a", "same", "1.50", "2024-01-02 03:04:05.123456", "x"},  // equal
    {2, "b", "old", "2.00", "2024-01-02 03:04:05", "x"},          // a changed text
    {3, "c", "num", "10.00", "2024-01-02 03:04:05", "x"},         // a changed number
    {4, "d", "stamp", "4.00", "2024-01-02 03:04:05.123456", "x"}, // a changed timestamp (a microsecond)
    {5, "e", "gone", "5.00", "2024-01-02 03:04:05", "x"},         // missing in B
    {6, "f", "nullnote", "6.00", "2024-01-02 03:04:05", nullptr}, // NULL against an empty text
    {7, nullptr, "nullkey", "7.00", "2024-01-02 03:04:05", "x"},  // a NULL key, equal
    {8, nullptr, "nk old", "8.00", "2024-01-02 03:04:05", "x"},   // a NULL key, changed
    {9, "O'Brien", "apos", "9.00", "2024-01-02 03:04:05", "x"},   // a key with an apostrophe, changed
    {10, "h", "<b>&amp;</b>", "10.00", "2024-01-02 03:04:05", "x"},  // markup in a value, changed
};
// B: the same cases from B's side, and a row of its own.
const TRow RowsB[] = {
    {1, "a", "same", "1.5", "2024-01-02 03:04:05.123456", "x"},
    {2, "b", "new", "2.00", "2024-01-02 03:04:05", "x"},
    {3, "c", "num", "10.01", "2024-01-02 03:04:05", "x"},
    {4, "d", "stamp", "4.00", "2024-01-02 03:04:05.123457", "x"},
    {6, "f", "nullnote", "6.00", "2024-01-02 03:04:05", ""},
    {7, nullptr, "nullkey", "7.00", "2024-01-02 03:04:05", "x"},
    {8, nullptr, "nk new", "8.00", "2024-01-02 03:04:05", "x"},
    {9, "O'Brien", "apos2", "9.00", "2024-01-02 03:04:05", "x"},
    {10, "h", "<i>", "10.00", "2024-01-02 03:04:05", "x"},
    {11, "k", "only in B", "11.00", "2024-01-02 03:04:05", "x"},
};

// A table keyed by a timestamp with microseconds: the lookup must bind the fraction whole.
const char* EventsA[][2] = {{"2024-03-04 05:06:07.654321", "one"}, {"2024-03-04 05:06:07.654322", "two"}};
const char* EventsB[][2] = {{"2024-03-04 05:06:07.654321", "one"}, {"2024-03-04 05:06:07.654323", "two"}};

bool Exec(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  EXPECT_TRUE(ok) << sql.toStdString() << ": "
                  << (db.GetErrorList().isEmpty() ? std::string() : db.GetErrorList().first().message.toStdString());
  return ok;
}

// Whether db is on MariaDB (whose date-time with microseconds is datetime(6), and whose names are
// quoted with backticks).
bool OnMaria(TDirectDB& db) { return db.GetDBMSName().contains(QStringLiteral("MariaDB")); }

// Makes the two tables in the schema (none on SQLite and MariaDB) with the rows of one side.
void MakeTables(TDirectDB& db, const QString& schema, const TRow* rows, int n, const char* const (*events)[2]) {
  const QString prefix = schema.isEmpty() ? QString() : db.SqlText().QuotedName(schema) + u'.';
  auto q = [&db](const char* name) { return db.SqlText().QuotedName(QString::fromLatin1(name)); };
  const QString stamp = OnMaria(db) ? QStringLiteral("datetime(6)") : QStringLiteral("timestamp");
  Exec(db, QStringLiteral("CREATE TABLE %1%2 (%3 integer, %4 varchar(30), %5 varchar(40), %6 numeric(12,2), %7 %8, "
                          "%9 varchar(20))")
               .arg(prefix, q("OrderLines"), q("Id"), q("Code"), q("Name"), q("Amount"), q("Stamp"), stamp, q("Note")));
  for (int i = 0; i < n; ++i) {
    const TRow& r = rows[i];
    Exec(db, QStringLiteral("INSERT INTO %1%2 VALUES (%3, %4, %5, %6, %7, %8)")
                 .arg(prefix, q("OrderLines"))
                 .arg(r.id)
                 .arg(Lit(r.code), Lit(r.name), QString::fromLatin1(r.amount), Lit(r.stamp), Lit(r.note)));
  }
  Exec(db, QStringLiteral("CREATE TABLE %1%2 (%3 %4, %5 varchar(10))").arg(prefix, q("Events"), q("At"), stamp, q("Kind")));
  for (int i = 0; i < 2; ++i)
    Exec(db, QStringLiteral("INSERT INTO %1%2 VALUES (%3, %4)").arg(prefix, q("Events"), Lit(events[i][0]), Lit(events[i][1])));
}

// Two sides holding the case tables: two SQLite files, two schemas of one PostgreSQL database, or
// two databases of one MariaDB server.
struct TSides {
  QString dsnA, dsnB, user, password, schemaA, schemaB;
  TDriverKind kind = TDriverKind::SQLite;
  bool pg = false;
  bool maria() const { return kind == TDriverKind::MariaDB; }
  // A table of side A or B as statements name it.
  QString table(TDirectDB& db, bool a, const QString& name) const { return db.QuoteName(a ? schemaA : schemaB, name); }
};

TSides SqliteSides() {
  TSides s;
  s.dsnA = NewSqliteDsn(nullptr, "ddA");
  s.dsnB = NewSqliteDsn(nullptr, "ddB");
  s.user = "u";
  s.password = "p";
  TDirectDB a(nullptr, s.user, s.password, s.dsnA, true);
  TDirectDB b(nullptr, s.user, s.password, s.dsnB, true);
  MakeTables(a, QString(), RowsA, int(std::size(RowsA)), EventsA);
  MakeTables(b, QString(), RowsB, int(std::size(RowsB)), EventsB);
  return s;
}

TSides PgSides() {
  TSides s;
  s.kind = TDriverKind::PostgreSQL;
  s.pg = true;
  s.dsnA = s.dsnB = NewPgDatabaseDsn("dd");
  s.user = PgInfo().User;
  s.password = PgInfo().Password;
  s.schemaA = "Side A";
  s.schemaB = "side_b";
  TDirectDB db(nullptr, s.user, s.password, s.dsnA, true);
  Exec(db, "CREATE SCHEMA \"Side A\"");
  Exec(db, "CREATE SCHEMA side_b");
  MakeTables(db, s.schemaA, RowsA, int(std::size(RowsA)), EventsA);
  MakeTables(db, s.schemaB, RowsB, int(std::size(RowsB)), EventsB);
  return s;
}

TSides MariaSides() {
  TSides s;
  s.kind = TDriverKind::MariaDB;
  s.dsnA = NewMariaDatabaseDsn("ddA");
  s.dsnB = NewMariaDatabaseDsn("ddB");
  s.user = MariaInfo().User;
  s.password = MariaInfo().Password;
  TDirectDB a(nullptr, s.user, s.password, s.dsnA, true);
  TDirectDB b(nullptr, s.user, s.password, s.dsnB, true);
  MakeTables(a, QString(), RowsA, int(std::size(RowsA)), EventsA);
  MakeTables(b, QString(), RowsB, int(std::size(RowsB)), EventsB);
  return s;
}

// A comparer over the two sides with the two tables chosen: OrderLines keyed by Id and Code,
// Events by At.
std::unique_ptr<TDataDifferentiator> Comparer(const TSides& s) {
  auto e = std::make_unique<TDataDifferentiator>();
  e->setConnectionA(new TDirectDB(nullptr, s.user, s.password, s.dsnA, true));
  e->setConnectionB(new TDirectDB(nullptr, s.user, s.password, s.dsnB, true));
  EXPECT_TRUE(e->getConnectionA()->IsConnected() && e->getConnectionB()->IsConnected());
  e->setSchemaA(s.schemaA);
  e->setSchemaB(s.schemaB);
  e->setNickNameA("Alpha");
  e->setNickNameB("Beta");
  for (const char* name : {"OrderLines", "Events"}) {
    auto* h = new TDFTableHolder;
    h->tableName = s.schemaA.isEmpty() ? QString::fromLatin1(name) : s.schemaA + u'.' + QString::fromLatin1(name);
    h->selected = true;
    e->getTables() << h;
    e->loadTableFields(h);
    for (TDFTableField* f : h->fields)
      f->isKey = f->fieldName == "Id" || f->fieldName == "Code" || f->fieldName == "At";
  }
  return e;
}

// What a result record says, in short: "status|key clause|field:valueA/valueB,...".
QStringList Summarised(const QList<TDFResultRecord*>& results) {
  QStringList out;
  for (const TDFResultRecord* r : results) {
    QStringList d;
    for (const TDFDetailResultRecord* x : r->details)
      d << x->fieldName + u':' + x->valueA + u'/' + x->valueB;
    out << TDataDifferentiator::statusText(r) + u'|' + r->keyClause + u'|' + d.join(u',') + r->errorText;
  }
  return out;
}

class DataDiffRun : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam());
    switch (GetParam()) {
    case TDriverKind::SQLite: sides = SqliteSides(); break;
    case TDriverKind::PostgreSQL: sides = PgSides(); break;
    case TDriverKind::MariaDB: sides = MariaSides(); break;
    }
    dir = NewTmpDir("ddrun");
  }
  TSides sides;
  QString dir;
};

TEST_P(DataDiffRun, EveryCaseRowOneWay) {
  auto e = Comparer(sides);
  // Only the case table first: its results stay with the comparer after the pass.
  e->getTables().at(1)->selected = false;
  QStringList lines;
  ASSERT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  EXPECT_TRUE(lines.isEmpty()) << "no report without a file name";
  EXPECT_EQ(e->getTables().at(0)->rowCount, 10);
  // Names as B's connection writes them: quoted where they need it.
  const QString id = e->getConnectionB()->SqlText().Name("Id"), code = e->getConnectionB()->SqlText().Name("Code");
  const QString amount10 = sides.kind == TDriverKind::SQLite ? "10" : "10.00";
  const QStringList expected = {
      "Partial Match| " + id + " = 2 and " + code + " = 'b'|Name:old/new",
      "Partial Match| " + id + " = 3 and " + code + " = 'c'|Amount:" + amount10 + "/10.01",
      "Partial Match| " + id + " = 4 and " + code + " = 'd'|Stamp:2024-01-02 03:04:05.123456/2024-01-02 03:04:05.123457",
      "No found| " + id + " = 5 and " + code + " = 'e'|",
      "Partial Match| " + id + " = 8 and " + code + " IS NULL|Name:nk old/nk new",
      "Partial Match| " + id + " = 9 and " + code + " = 'O''Brien'|Name:apos/apos2",
      "Partial Match| " + id + " = 10 and " + code + " = 'h'|Name:<b>&amp;</b>/<i>",
  };
  EXPECT_EQ(Summarised(e->getResults()), expected);
}

TEST_P(DataDiffRun, TimestampKeysKeepTheirFraction) {
  auto e = Comparer(sides);
  e->getTables().at(0)->selected = false;
  QStringList lines;
  ASSERT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  EXPECT_EQ(Summarised(e->getResults()),
            QStringList{"No found| " + e->getConnectionB()->SqlText().Name("At") + " = {ts '2024-03-04 05:06:07.654322'}|"})
      << "the first row is found only when its microseconds are bound whole";
}

TEST_P(DataDiffRun, BothDirectionsReport) {
  auto e = Comparer(sides);
  e->setReportFileName(dir + "/Data Diff.htm");
  e->setBothDirections(true);
  TProgressLog progress;
  ASSERT_TRUE(e->run(&progress)) << e->lastError().toStdString();
  EXPECT_EQ(e->getNickNameA(), "Alpha") << "the sides go back as they were set";
  EXPECT_EQ(progress.headlines.first(), "Preparing test...");
  EXPECT_TRUE(progress.headlines.contains("Processing records from: " + e->getTables().at(0)->tableName + " in Beta"))
      << "the second pass walks B";

  const QString frames = ReadText(dir + "/Data Diff.htm");
  EXPECT_TRUE(frames.startsWith("<!-- frames -->\r\n<frameset  cols=\"50%,50%\">")) << frames.toStdString();
  EXPECT_TRUE(frames.contains("<frame src=\"AData Diff.htm\""));
  EXPECT_TRUE(frames.contains("<frame src=\"BData Diff.htm\""));
  for (const QString& asset : ReportAssetNames)
    EXPECT_TRUE(QFile::exists(dir + u'/' + asset)) << asset.toStdString();

  const QString a = ReadText(dir + "/AData Diff.htm");
  EXPECT_TRUE(a.contains("<h1>Comparing data in Alpha with Beta</h1>"));
  EXPECT_TRUE(a.contains("<tr><td>Total records: </td><td>10</td></tr>"));
  EXPECT_TRUE(a.contains("<tr><td>Number of records that partially matched: </td><td>6</td></tr>"));
  EXPECT_TRUE(a.contains("<tr><td>Number of records not found at all: </td><td>1</td></tr></table></p><p>"));
  EXPECT_TRUE(a.contains("<th>Value in Alpha</th>"));
  // Values and key clauses are escaped: the markup of a value never reaches the page as markup.
  EXPECT_TRUE(a.contains("<td class=\"even\">&lt;b&gt;&amp;amp;&lt;/b&gt;</td>")) << "a value";
  EXPECT_FALSE(a.contains("<i>"));
  EXPECT_TRUE(a.contains(e->getConnectionB()->SqlText().Name("Code").toHtmlEscaped() + " = 'O''Brien'")) << "a key clause";
  EXPECT_TRUE(a.contains("</body></html>"));
  // The not-found row: no link, N/A, and still a details section with its lookup.
  EXPECT_TRUE(a.contains("\t\t<td class=\"odd\">4</td>\r\n\t\t<td class=\"odd\">No found</td>\r\n\t\t<td "
                         "class=\"odd\">N/A</td>"))
      << a.toStdString();
  EXPECT_TRUE(a.contains("Query required to lookup this record:<br><pre>select * \r\nfrom "));

  const QString b = ReadText(dir + "/BData Diff.htm");
  EXPECT_TRUE(b.contains("<h1>Comparing data in Beta with Alpha</h1>"));
  EXPECT_TRUE(b.contains("<tr><td>Number of records not found at all: </td><td>1</td></tr></table></p><p>"))
      << "B's own row";
  EXPECT_TRUE(b.contains(" = 11 and ")) << "B's own row is the one not found";
}

TEST_P(DataDiffRun, ATableMissingInBFailsOnce) {
  auto e = Comparer(sides);
  e->getTables().at(0)->selected = false;
  {
    TDirectDB b(nullptr, sides.user, sides.password, sides.dsnB, true);
    Exec(b, "DROP TABLE " + sides.table(b, false, "Events"));
  }
  e->setReportFileName(dir + "/r.htm");
  TProgressLog progress;
  ASSERT_TRUE(e->run(&progress)) << e->lastError().toStdString();
  // B cannot look any row up: the table fails once, with B's error in its summary, and the run
  // counts as failed; no record per row, no box per row.
  EXPECT_TRUE(e->runFailed());
  EXPECT_EQ(e->failedTableCount(), 1);
  EXPECT_TRUE(e->getResults().isEmpty()) << Summarised(e->getResults()).join('\n').toStdString();
  const QString report = ReadText(dir + "/r.htm");
  // MariaDB prepares a statement on the server, which finds the table missing there already.
  const QString why = sides.maria() ? "could not be prepared: " : "failed: ";
  EXPECT_TRUE(report.contains("<b>The comparison of this table failed: The lookup in Beta " + why)) << report.toStdString();
  EXPECT_TRUE(report.contains(sides.pg ? "does not exist" : sides.maria() ? "doesn't exist" : "no such table"));
  EXPECT_FALSE(report.contains("This record could not be compared"));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Error occurred while comparing data for " + e->getTables().at(1)->tableName});

  // A table whose columns are all left out cannot be read: it fails as a whole, after the box, and
  // the pass ends there.
  Prompts().Clear();
  e->getTables().at(0)->selected = true;
  for (TDFTableField* f : e->getTables().at(0)->fields)
    f->selected = false;
  ASSERT_TRUE(e->run(&progress));
  EXPECT_TRUE(e->runFailed());
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Error occurred while comparing data for " + e->getTables().at(0)->tableName});
  const QString failed = ReadText(dir + "/r.htm");
  EXPECT_TRUE(failed.contains("<b>The comparison of this table failed: No column of the table is selected.</b>"))
      << failed.toStdString();
  EXPECT_FALSE(failed.contains("name=\"Events\">Table name"));

  // A clean run does not count as failed.
  auto clean = Comparer(sides);
  clean->getTables().at(1)->selected = false;
  clean->setReportFileName(dir + "/clean.htm");
  ASSERT_TRUE(clean->run(nullptr));
  EXPECT_FALSE(clean->runFailed());
  EXPECT_EQ(clean->failedTableCount(), 0);
}

// ---- Blocks of rows -----------------------------------------------------------------------------

// "Blocks" keyed by id and code, 1,204 pivot rows read in blocks of 500: the first block finds
// nothing in B, the second one row, the third (a short one) every row (on PostgreSQL with B's index
// on the keys, one block of up to 2,000 rows, each looked up through the index). B's code compares without
// case (so A's "c7" finds B's "C7", and A's two rows (1100, "c1100") and (1100, "C1100") both find
// B's one row), B holds duplicates (one pair equal, one pair differing from A the same way), and
// one key is NULL (looked up alone with IS NULL).
void MakeBlocks(const TSides& s, bool indexB = true) {
  TDirectDB db(nullptr, s.user, s.password, s.dsnA, true);
  const QString a = s.table(db, true, "Blocks");
  const QString b = s.table(db, false, "Blocks");
  // On MariaDB || joins texts only in this mode, and a series stops at 1,000 rows unless told.
  const QString mariaSession =
      "SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT'), max_recursive_iterations = 100000";
  if (s.maria())
    Exec(db, mariaSession);
  // The rows first..last of a series, as a SELECT of one column i.
  auto series = [&s](int first, int last) {
    return s.pg ? QStringLiteral("SELECT i FROM generate_series(%1, %2) AS g(i)").arg(first).arg(last)
                : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM g WHERE i < %2) "
                                 "SELECT i FROM g").arg(first).arg(last);
  };
  const QString code = QStringLiteral("CASE WHEN i = 1150 THEN NULL ELSE '%1' || i END");
  Exec(db, "CREATE TABLE " + a + " (id integer, code varchar(20), name varchar(20))");
  Exec(db, "INSERT INTO " + a + " SELECT i, " + code.arg("c") + ", 'n' || i FROM (" + series(1, 1100) + ") AS r");
  Exec(db, "INSERT INTO " + a + " VALUES (1100, 'C1100', 'n1100')");
  Exec(db, "INSERT INTO " + a + " SELECT i, " + code.arg("c") + ", 'n' || i FROM (" + series(1101, 1203) + ") AS r");

  std::unique_ptr<TDirectDB> other;
  TDirectDB* dbB = &db;
  if (!s.pg) {
    other = std::make_unique<TDirectDB>(nullptr, s.user, s.password, s.dsnB, true);
    dbB = other.get();
    if (s.maria())
      Exec(*dbB, mariaSession);
  } else {
    Exec(db, "CREATE COLLATION side_b.ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
  }
  const QString noCase = s.pg ? "side_b.ci" : s.maria() ? "utf8mb4_general_ci" : "NOCASE";
  Exec(*dbB, "CREATE TABLE " + b + " (id integer, code varchar(20) COLLATE " + noCase + ", name varchar(20))");
  if (indexB)
    Exec(*dbB, "CREATE INDEX " + dbB->QuoteName(QString(), "blocks_key") + " ON " + b + " (id, code)");
  Exec(*dbB, "INSERT INTO " + b + " VALUES (750, 'C750', 'n750')");
  Exec(*dbB, "INSERT INTO " + b + " SELECT i, " + code.arg("C") + ", CASE i WHEN 1010 THEN 'changed' WHEN 1030 THEN 'dup' "
                 "WHEN 1203 THEN 'last' ELSE 'n' || i END FROM (" + series(1001, 1203) + ") AS r");
  Exec(*dbB, "INSERT INTO " + b + " VALUES (1020, 'C1020', 'n1020')");
  Exec(*dbB, "INSERT INTO " + b + " VALUES (1030, 'C1030', 'dup')");
}

// A comparer of "Blocks" alone, keyed by id and code.
std::unique_ptr<TDataDifferentiator> BlocksComparer(const TSides& s) {
  auto e = Comparer(s);
  for (TDFTableHolder* h : e->getTables())
    h->selected = false;
  auto* h = new TDFTableHolder;
  h->tableName = s.schemaA.isEmpty() ? QStringLiteral("Blocks") : s.schemaA + QStringLiteral(".Blocks");
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = f->fieldName == "id" || f->fieldName == "code";
  return e;
}

TEST_P(DataDiffRun, BlocksOfRowsGiveTheRecordsOfRowsAlone) {
  for (const bool indexB : {true, false}) {
    SCOPED_TRACE(indexB ? "B's keys indexed" : "B's keys without an index");
    if (!indexB) {
      TDirectDB db(nullptr, sides.user, sides.password, sides.dsnB, true);
      Exec(db, "DROP TABLE " + sides.table(db, false, "Blocks"));
      TDirectDB dbA(nullptr, sides.user, sides.password, sides.dsnA, true);
      Exec(dbA, "DROP TABLE " + sides.table(dbA, true, "Blocks"));
      if (sides.pg)
        Exec(dbA, QStringLiteral("DROP COLLATION side_b.ci"));
    }
    MakeBlocks(sides, indexB);
    auto e = BlocksComparer(sides);
    QStringList lines;
    ASSERT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
    EXPECT_EQ(e->getTables().last()->rowCount, 1204);
    const TSqlText& text = e->getConnectionB()->SqlText();
    auto key = [&text](int id) { return " " + text.Name("id") + " = " + QString::number(id) + " and " + text.Name("code") +
                                        " = 'c" + QString::number(id) + "'"; };
    // A row found by B's equality still compares its values as texts, where "c7" and "C7" differ.
    QStringList expected;
    for (int id = 1; id <= 1203; ++id) {
      const QString c = QString::number(id);
      if (id <= 1000 && id != 750)
        expected << "No found|" + key(id) + "|";
      else if (id == 1010)
        expected << "Partial Match|" + key(id) + "|code:c1010/C1010,name:n1010/changed";
      else if (id == 1030)
        expected << "Partial Match|" + key(id) + "|code:c1030/C1030,name:n1030/dup";
      else if (id == 1203)
        expected << "Partial Match|" + key(id) + "|code:c1203/C1203,name:n1203/last";
      else if (id != 1150 && (id == 750 || id > 1000))
        expected << "Partial Match|" + key(id) + "|code:c" + c + "/C" + c;
    }
    const QStringList actual = Summarised(e->getResults());
    QStringList missing, extra;
    for (const QString& r : expected)
      if (!actual.contains(r))
        missing << r;
    for (const QString& r : actual)
      if (!expected.contains(r))
        extra << r;
    EXPECT_EQ(actual, expected) << "missing: " << missing.join('\n').toStdString() << "\nextra: " << extra.join('\n').toStdString();
    // Three blocks (500, 500 and a short one of 203 rows) and the NULL key alone; on PostgreSQL
    // through B's index, one block and the NULL key alone.
    EXPECT_EQ(e->lookupsRun(), sides.pg && indexB ? 2 : 4);
  }
}

// ---- Errors part way ----------------------------------------------------------------------------

TEST_P(DataDiffRun, BLostPartWayFailsTheTableOnce) {
  // Blocks of 500 rows: the lookups go on after the first block.
  MakeBlocks(sides, false);
  struct Case {
    const char* what;
    bool pgOnly;
    std::function<void(TDirectDB&, TDataDifferentiator&)> hit; // run on a connection of its own
  };
  TDirectDB names(nullptr, sides.user, sides.password, sides.dsnB, true);
  const QString b = sides.table(names, false, "Blocks");
  const Case cases[] = {
      {"B's table dropped", false, [b](TDirectDB& db, TDataDifferentiator&) { Exec(db, "DROP TABLE " + b); }},
      {"B's connection ended", true,
       [](TDirectDB& db, TDataDifferentiator& e) {
         TDirectDB* conn = e.getConnectionB();
         ASSERT_TRUE(conn->ExecSQL("SELECT pg_backend_pid()") && conn->Fetch());
         const QString pid = conn->GetData(1, 20, "0");
         conn->CloseCursor();
         Exec(db, "SELECT pg_terminate_backend(" + pid + ")");
       }},
  };
  for (const Case& c : cases) {
    if (c.pgOnly && !sides.pg)
      continue;
    SCOPED_TRACE(c.what);
    auto e = BlocksComparer(sides);
    e->setReportFileName(dir + "/lost.htm");
    TDirectDB other(nullptr, sides.user, sides.password, sides.dsnB, true);
    TProgressLog progress;
    bool hit = false;
    // After the first block.
    progress.onDetail = [&](const QString& detail) {
      if (!hit && detail != "Records processed so far: 0") {
        hit = true;
        c.hit(other, *e);
      }
    };
    Prompts().Clear();
    ASSERT_TRUE(e->run(&progress)) << e->lastError().toStdString();
    EXPECT_TRUE(hit);
    EXPECT_TRUE(e->runFailed());
    QStringList errors;
    for (const TDFResultRecord* r : e->getResults())
      if (r->status == DFLookupError)
        errors << r->errorText;
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_LE(e->getResults().size(), 500) << "the rows before stay compared";
    const QString report = ReadText(dir + "/lost.htm");
    EXPECT_TRUE(report.contains("<b>The comparison of this table failed: ")) << e->lastError().toStdString();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Error occurred while comparing data for " + e->getTables().last()->tableName});
    if (!sides.pg)
      break;
    // The next case needs B's table back.
    Exec(other, "DROP TABLE IF EXISTS " + b);
    Exec(other, "CREATE TABLE " + b + " (id integer, code varchar(20), name varchar(20))");
  }
}

TEST_P(DataDiffRun, TheSameErrorRowAfterRowFailsTheTable) {
  if (!sides.pg)
    GTEST_SKIP() << "SQLite and MariaDB compare a text with a number without an error";
  TDirectDB db(nullptr, sides.user, sides.password, sides.dsnA, true);
  Exec(db, "CREATE TABLE \"Side A\".mixed (k varchar(10), v integer)");
  Exec(db, "INSERT INTO \"Side A\".mixed VALUES ('1', 1), ('y', 2), ('3', 3)");
  Exec(db, "INSERT INTO \"Side A\".mixed SELECT 'x', i FROM generate_series(1, 12) AS g(i)");
  Exec(db, "CREATE TABLE side_b.mixed (k integer, v integer)");
  Exec(db, "INSERT INTO side_b.mixed VALUES (1, 1), (3, 3)");
  auto e = Comparer(sides);
  for (TDFTableHolder* h : e->getTables())
    h->selected = false;
  auto* h = new TDFTableHolder;
  h->tableName = "Side A.mixed";
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  h->fields.at(0)->isKey = true;
  QStringList lines;
  EXPECT_FALSE(e->compareTables(QString(), lines));
  // One bad key is one error record; the same error ten rows in a row fails the table instead.
  ASSERT_EQ(e->getResults().size(), 1) << Summarised(e->getResults()).join('\n').toStdString();
  EXPECT_EQ(e->getResults().at(0)->status, DFLookupError);
  EXPECT_TRUE(e->getResults().at(0)->errorText.contains("\"y\"")) << e->getResults().at(0)->errorText.toStdString();
  EXPECT_TRUE(e->lastError().startsWith("10 rows in a row could not be compared: ")) << e->lastError().toStdString();
  EXPECT_TRUE(e->lastError().contains("\"x\""));
}

// ---- Long values --------------------------------------------------------------------------------

TEST_P(DataDiffRun, ValuesLongerThanTheLimitAreSaid) {
  TDirectDB db(nullptr, sides.user, sides.password, sides.dsnA, true);
  std::unique_ptr<TDirectDB> other;
  TDirectDB* dbB = &db;
  if (!sides.pg) {
    other = std::make_unique<TDirectDB>(nullptr, sides.user, sides.password, sides.dsnB, true);
    dbB = other.get();
  }
  if (sides.maria()) {
    // || joins texts only in this mode.
    Exec(db, "SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT')");
    Exec(*dbB, "SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT')");
  }
  auto rep = [this](const char* c, int n) {
    return sides.kind != TDriverKind::SQLite ? QStringLiteral("repeat('%1', %2)").arg(c).arg(n)
                    : QStringLiteral("replace(hex(zeroblob(%2)), '00', '%1')").arg(c).arg(n);
  };
  const struct {
    int id;
    QString a, b;
  } rows[] = {
      {1, rep("a", 40000), rep("a", 40000)},                                        // the same, longer than the limit
      {2, rep("a", 32000) + " || 'x'", rep("a", 32000) + " || 'y'"},                // differing past the limit
      {3, "'b' || " + rep("a", 39999), "'c' || " + rep("a", 39999)},                // differing before it
      {4, rep("a", 32000), rep("a", 32000)},                                        // exactly the limit
      {5, "'short'", "'short'"},
  };
  const QString a = sides.pg ? "\"Side A\".longs" : "longs", b = sides.pg ? "side_b.longs" : "longs";
  const QString body = sides.maria() ? "mediumtext" : "text"; // MariaDB's text holds 65,535 bytes
  Exec(db, "CREATE TABLE " + a + " (id integer, body " + body + ")");
  Exec(*dbB, "CREATE TABLE " + b + " (id integer, body " + body + ")");
  for (const auto& r : rows) {
    Exec(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(a).arg(r.id).arg(r.a));
    Exec(*dbB, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(b).arg(r.id).arg(r.b));
  }
  auto e = Comparer(sides);
  for (TDFTableHolder* h : e->getTables())
    h->selected = false;
  auto* h = new TDFTableHolder;
  h->tableName = sides.pg ? "Side A.longs" : "longs";
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  h->fields.at(0)->isKey = true;
  h->fields.at(1)->isKey = false;
  e->setReportFileName(dir + "/long.htm");
  ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
  EXPECT_FALSE(e->runFailed());
  const QString id = e->getConnectionB()->SqlText().Name("id");
  const QString cut = QString(255, u'a');
  EXPECT_EQ(Summarised(e->getResults()), (QStringList{"Compared in part| " + id + " = 1|", "Compared in part| " + id + " = 2|",
                                                      "Partial Match| " + id + " = 3|body:b" + cut.left(254) + "/c" + cut.left(254)}));
  for (const TDFResultRecord* r : e->getResults()) {
    if (r->status == DFPartlyCompared) {
      EXPECT_EQ(r->partlyCompared, QStringList{"body"});
    }
  }
  const QString report = ReadText(dir + "/long.htm");
  EXPECT_TRUE(report.contains("<tr><td>Number of records with values compared only in their first 32000 bytes: </td><td>2</td></tr>"))
      << report.left(4000).toStdString();
  EXPECT_TRUE(report.contains("<b>Values longer than 32000 bytes were compared only in their first 32000 bytes:</b> body"));
  EXPECT_TRUE(report.contains(">Compared in part<"));
}

// ---- Long values: the part compared -----------------------------------------------------------

// A text of n bytes of letters, a blob of n bytes of every byte value (NUL and 0xFF among them).
QByteArray Letters(qsizetype n) {
  QByteArray v(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i)
    v[i] = char('a' + i % 26);
  return v;
}

QByteArray Bytes(qsizetype n) {
  QByteArray v(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i)
    v[i] = char((i * 37 + 11) & 0xFF);
  return v;
}

// v with the bytes at at (from 0) replaced by with.
QByteArray Put(QByteArray v, qsizetype at, const QByteArray& with) {
  v.replace(at, with.size(), with);
  return v;
}

// A text of count times the characters of s.
QByteArray Times(const char* s, qsizetype count) { return QByteArray(s).repeated(count); }

// Inserts the rows (a key and values, std::nullopt a NULL) into table through bound parameters:
// the first value of a row bound as an integer, then texts (blob false) or bytes (blob true).
void InsertBound(TDirectDB& db, const QString& table, int values, const std::vector<bool>& blob,
                 const std::vector<std::vector<std::optional<QByteArray>>>& rows, const std::vector<int>& ids) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &stmt)));
  QString marks = QStringLiteral("?");
  for (int i = 0; i < values; ++i)
    marks += QStringLiteral(", ?");
  const QByteArray sql = (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (") + marks + u')').toUtf8();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql.constData(), SQL_NTS))) << sql.constData();
  for (size_t r = 0; r < rows.size(); ++r) {
    SQLINTEGER id = ids[r];
    std::vector<SQLLEN> lengths(size_t(values) + 1, 0);
    std::vector<QByteArray> held(static_cast<size_t>(values));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    for (int i = 0; i < values; ++i) {
      const std::optional<QByteArray>& v = rows[r][size_t(i)];
      held[size_t(i)] = v ? *v : QByteArray(1, '\0');
      lengths[size_t(i)] = v ? SQLLEN(v->size()) : SQLLEN(SQL_NULL_DATA);
      SQLBindParameter(stmt, SQLUSMALLINT(i + 2), SQL_PARAM_INPUT, blob[size_t(i)] ? SQL_C_BINARY : SQL_C_CHAR,
                       blob[size_t(i)] ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, SQLULEN(std::max<qsizetype>(held[size_t(i)].size(), 1)),
                       0, held[size_t(i)].data(), SQLLEN(held[size_t(i)].size()), &lengths[size_t(i)]);
    }
    const SQLRETURN rc = SQLExecute(stmt);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "row " << ids[r] << ": " << db.GetErrorText(SQL_HANDLE_STMT, stmt).toStdString();
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// What a row of long values gives: no record, "Compared in part" naming the column, or a partial
// match with the column's detail.
enum class TLongOutcome { Match, InPart, Differs };

// Texts and binary values around the comparison's limit (32,000 bytes; a binary value that a side
// gives as hex digits, 16,000 bytes) and of some MB, equal and differing before and after the
// limit, texts whose multibyte characters straddle it, NULL against an empty value: each row's
// record is the whole value's. MariaDB gives binary values as their bytes on both sides, compared
// up to 32,000 of them (raw).
TEST_P(DataDiffRun, LongValuesGiveTheRecordsOfTheirWholeValues) {
  constexpr qsizetype MB = 1024 * 1024;
  using O = TLongOutcome;
  const std::optional<QByteArray> none;
  const QByteArray x("x"), bin("\x00\xff", 2);
  struct TLongCase {
    const char* what;
    bool blob; // the case's value is the binary column's (the text column holds "x")
    std::optional<QByteArray> a, b;
    TLongOutcome hex, raw; // values as hex digits, as bytes (MariaDB)
    bool pg = true;        // PostgreSQL holds the values (its texts hold no NUL byte)
  };
  const QByteArray text3 = Letters(3 * MB), blob3 = Bytes(3 * MB);
  const QByteArray euro = Letters(31998) + "\xe2\x82\xac" + Letters(100); // bytes 31,999-32,001
  const QByteArray smile = Letters(31997) + "\xf0\x9f\x98\x80" + Letters(10); // bytes 31,998-32,001
  const QByteArray acutes = Times("\xc3\xa9", 40000);
  const QByteArray withNul = Put(Letters(40000), 35000, QByteArray(1, '\0'));
  const std::vector<TLongCase> cases = {
      {"text of 31,999 bytes, equal", false, Letters(31999), Letters(31999), O::Match, O::Match},
      {"text of 32,000 bytes, equal", false, Letters(32000), Letters(32000), O::Match, O::Match},
      {"text of 32,001 bytes, equal", false, Letters(32001), Letters(32001), O::InPart, O::InPart},
      {"text of 32,000 against 32,001 bytes", false, Letters(32000), Letters(32001), O::InPart, O::InPart},
      {"text of 32,001 bytes, the last differs", false, Letters(32001), Put(Letters(32001), 32000, "#"), O::InPart, O::InPart},
      {"text of 32,001 bytes, the 32,000th differs", false, Letters(32001), Put(Letters(32001), 31999, "#"), O::Differs, O::Differs},
      {"text of 3 MB, equal", false, text3, text3, O::InPart, O::InPart},
      {"text of 3 MB, differing at 2 MB", false, text3, Put(text3, 2 * MB, "#"), O::InPart, O::InPart},
      {"text of 3 MB, differing at its 101st byte", false, text3, Put(text3, 100, "#"), O::Differs, O::Differs},
      {"three-byte characters across the limit, differing in the byte after it", false, euro,
       Put(euro, 31998, "\xe2\x82\xad"), O::InPart, O::InPart},
      {"three-byte characters across the limit, differing in the byte before it", false, euro,
       Put(euro, 31998, "\xe2\x80\xb0"), O::Differs, O::Differs},
      {"four-byte characters across the limit, differing in the byte after it", false, smile,
       Put(smile, 31997, "\xf0\x9f\x98\x81"), O::InPart, O::InPart},
      {"two-byte characters, 80,000 bytes, equal", false, acutes, acutes, O::InPart, O::InPart},
      {"two-byte characters, 80,000 bytes, differing after the limit", false, acutes, Put(acutes, 40000, "\xc3\xa8"),
       O::InPart, O::InPart},
      {"two-byte characters, 80,000 bytes, differing before the limit", false, acutes, Put(acutes, 20000, "\xc3\xa8"),
       O::Differs, O::Differs},
      {"two-byte characters and a letter, 32,001 bytes, the letter differs", false, Times("\xc3\xa9", 16000) + "a",
       Times("\xc3\xa9", 16000) + "b", O::InPart, O::InPart},
      {"NULL text against an empty one", false, none, QByteArray(""), O::Match, O::Match},
      {"NULL text against a text", false, none, x, O::Differs, O::Differs},
      {"long text against NULL", false, Letters(40000), none, O::Differs, O::Differs},
      // SQLite gives a text that holds a NUL byte as hex digits of its bytes, read as far as any
      // text is: they hold its first 16,003 bytes.
      {"text holding a NUL byte past the limit, differing at its 20,001st byte", false, withNul, Put(withNul, 20000, "#"),
       O::InPart, O::Differs, false},
      {"text holding a NUL byte past the limit, differing at its 16,003rd byte", false, withNul, Put(withNul, 16002, "#"),
       O::Differs, O::Differs, false},
      {"blob of 15,999 bytes, equal", true, Bytes(15999), Bytes(15999), O::Match, O::Match},
      {"blob of 16,000 bytes, equal", true, Bytes(16000), Bytes(16000), O::Match, O::Match},
      {"blob of 16,001 bytes, equal", true, Bytes(16001), Bytes(16001), O::InPart, O::Match},
      {"blob of 16,001 bytes, the last differs", true, Bytes(16001), Put(Bytes(16001), 16000, "#"), O::InPart, O::Differs},
      {"blob of 16,001 bytes, the 16,000th differs", true, Bytes(16001), Put(Bytes(16001), 15999, "#"), O::Differs,
       O::Differs},
      {"blob of 32,000 bytes, equal", true, Bytes(32000), Bytes(32000), O::InPart, O::Match},
      {"blob of 32,001 bytes, equal", true, Bytes(32001), Bytes(32001), O::InPart, O::InPart},
      {"blob of 32,001 bytes, the last differs", true, Bytes(32001), Put(Bytes(32001), 32000, "#"), O::InPart, O::InPart},
      {"blob of 32,001 bytes, the 32,000th differs", true, Bytes(32001), Put(Bytes(32001), 31999, "#"), O::InPart,
       O::Differs},
      {"blob of 3 MB, equal", true, blob3, blob3, O::InPart, O::InPart},
      {"blob of 3 MB, differing at 2 MB", true, blob3, Put(blob3, 2 * MB, "#"), O::InPart, O::InPart},
      {"blob of 3 MB, differing at its second byte", true, blob3, Put(blob3, 1, "#"), O::Differs, O::Differs},
      {"blob of 40,000 NUL bytes, equal", true, QByteArray(40000, '\0'), QByteArray(40000, '\0'), O::InPart, O::InPart},
      {"NULL blob against an empty one", true, none, QByteArray(""), O::Differs, O::Differs},
      {"empty blobs", true, QByteArray(""), QByteArray(""), O::Match, O::Match},
  };
  TDirectDB db(nullptr, sides.user, sides.password, sides.dsnA, true);
  std::unique_ptr<TDirectDB> other;
  TDirectDB* dbB = &db;
  if (!sides.pg) {
    other = std::make_unique<TDirectDB>(nullptr, sides.user, sides.password, sides.dsnB, true);
    dbB = other.get();
  }
  const QString a = sides.pg ? "\"Side A\".cuts" : "cuts", b = sides.pg ? "side_b.cuts" : "cuts";
  const QString types = sides.maria() ? "longtext, data longblob" : sides.pg ? "text, data bytea" : "text, data blob";
  Exec(db, "CREATE TABLE " + a + " (id integer, body " + types + ")");
  Exec(*dbB, "CREATE TABLE " + b + " (id integer, body " + types + ")");
  std::vector<std::vector<std::optional<QByteArray>>> rowsA, rowsB;
  std::vector<int> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TLongCase& c = cases[i];
    if (sides.pg && !c.pg)
      continue;
    rowsA.push_back(c.blob ? std::vector<std::optional<QByteArray>>{x, c.a} : std::vector<std::optional<QByteArray>>{c.a, bin});
    rowsB.push_back(c.blob ? std::vector<std::optional<QByteArray>>{x, c.b} : std::vector<std::optional<QByteArray>>{c.b, bin});
    ids.push_back(int(i + 1));
  }
  InsertBound(db, a, 2, {false, true}, rowsA, ids);
  InsertBound(*dbB, b, 2, {false, true}, rowsB, ids);
  // A table keyed by a long text: a key of 32,000 bytes is looked up, a longer one cannot be.
  const QString ka = sides.pg ? "\"Side A\".cutkeys" : "cutkeys", kb = sides.pg ? "side_b.cutkeys" : "cutkeys";
  const QString text = sides.maria() ? "longtext" : "text";
  Exec(db, "CREATE TABLE " + ka + " (n integer, k " + text + ", v " + text + ")");
  Exec(*dbB, "CREATE TABLE " + kb + " (n integer, k " + text + ", v " + text + ")");
  const std::vector<std::vector<std::optional<QByteArray>>> keyRows = {
      {Letters(32000), Letters(40000)}, {Letters(32001), x}, {Put(Letters(32000), 0, "#"), x}};
  InsertBound(db, ka, 2, {false, false}, keyRows, {1, 2, 3});
  InsertBound(*dbB, kb, 2, {false, false}, {keyRows[0], keyRows[1]}, {1, 2});

  auto e = Comparer(sides);
  for (TDFTableHolder* h : e->getTables())
    h->selected = false;
  for (const char* name : {"cuts", "cutkeys"}) {
    auto* h = new TDFTableHolder;
    h->tableName = sides.pg ? QStringLiteral("Side A.") + name : QString::fromLatin1(name);
    h->selected = true;
    e->getTables() << h;
    e->loadTableFields(h);
    for (TDFTableField* f : h->fields)
      f->isKey = f->fieldName == "id" || f->fieldName == "k";
  }
  // The first table's records stay with the comparer after the pass.
  e->getTables().last()->selected = false;
  QStringList lines;
  ASSERT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  const QString id = e->getConnectionB()->SqlText().Name("id");
  std::map<QString, const TDFResultRecord*> records;
  for (const TDFResultRecord* r : e->getResults())
    records[r->keyClause] = r;
  EXPECT_EQ(e->getResults().size(), qsizetype(records.size()));
  int expected = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TLongCase& c = cases[i];
    if (sides.pg && !c.pg)
      continue;
    const TLongOutcome want = sides.maria() ? c.raw : c.hex;
    const QString column = c.blob ? "data" : "body";
    const auto found = records.find(" " + id + " = " + QString::number(i + 1));
    if (want == O::Match) {
      EXPECT_TRUE(found == records.end()) << c.what << ": " << (found == records.end() ? "" : TDataDifferentiator::statusText(found->second).toStdString());
      continue;
    }
    ++expected;
    ASSERT_TRUE(found != records.end()) << c.what << ": no record";
    const TDFResultRecord* r = found->second;
    if (want == O::InPart) {
      EXPECT_EQ(r->status, DFPartlyCompared) << c.what;
      EXPECT_EQ(r->partlyCompared, QStringList{column}) << c.what;
      EXPECT_TRUE(r->details.isEmpty()) << c.what;
      continue;
    }
    EXPECT_EQ(r->status, DFPartialMatch) << c.what;
    EXPECT_TRUE(r->partlyCompared.isEmpty()) << c.what;
    ASSERT_EQ(r->details.size(), 1) << c.what;
    const TDFDetailResultRecord* d = r->details.first();
    EXPECT_EQ(d->fieldName, column) << c.what;
    // What a detail shows: a text's first 255 characters; a binary value's first 127 bytes in hex
    // digits, or "NULL".
    auto shown = [&c](const std::optional<QByteArray>& v) {
      if (!c.blob)
        return v ? QString::fromUtf8(*v).left(255) : QString();
      return v ? QString::fromLatin1(v->left(127).toHex().toUpper()) : QStringLiteral("NULL");
    };
    EXPECT_EQ(d->valueA, shown(c.a)) << c.what;
    EXPECT_EQ(d->valueB, shown(c.b)) << c.what;
  }
  EXPECT_EQ(e->getResults().size(), qsizetype(expected));

  e->getTables().last()->selected = true;
  e->getTables().at(e->getTables().size() - 2)->selected = false;
  ASSERT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  // The key clause by its beginning: the key's literal is whole.
  const QString k = " " + e->getConnectionB()->SqlText().Name("k") + " = '";
  QStringList got;
  for (const TDFResultRecord* r : e->getResults())
    got << TDataDifferentiator::statusText(r) + u'|' + r->keyClause.left(k.size() + 6) + u'|' +
               r->partlyCompared.join(u',') + r->errorText;
  EXPECT_EQ(got, (QStringList{"Compared in part|" + k + "abcdef|v",
                              "Error|" + k + "abcdef|The key value of k is longer than 32000 bytes: the row could not "
                                             "be looked up.",
                              "No found|" + k + "#bcdef|"}));
}

TEST_P(DataDiffRun, AStopIsSaidOnBothPages) {
  auto e = Comparer(sides);
  e->setReportFileName(dir + "/r.htm");
  e->setBothDirections(true);
  TProgressLog progress;
  // Stopped at the first progress line of the first table: file A says where the run stopped,
  // file B that the second pass never began, and the frameset points at both.
  progress.onDetail = [&e](const QString&) { e->stop(); };
  ASSERT_TRUE(e->run(&progress));
  EXPECT_TRUE(e->wasStopped());
  const QString a = ReadText(dir + "/Ar.htm");
  EXPECT_TRUE(a.contains("The run was stopped before this table was compared to its end.")) << a.toStdString();
  EXPECT_FALSE(a.contains("name=\"Events\">Table name")) << "the next table is not begun";
  EXPECT_TRUE(ReadText(dir + "/Br.htm").contains("The run was stopped before this comparison began."));
  EXPECT_TRUE(ReadText(dir + "/r.htm").contains("<frame src=\"Br.htm\""));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DataDiffRun, ::testing::ValuesIn(AllDriverKinds()),
                         [](const auto& info) { return DriverKindName(info.param); });

TEST(DataDiffRunFailures, AReportThatCannotBeWrittenFailsTheRun) {
  TSides s = SqliteSides();
  auto e = Comparer(s);
  const QString dir = NewTmpDir("ddro");
  WriteBytes(dir + "/r.htm", "old");
  // B's pass file cannot be written (a folder stands in its place): the run fails and nothing of
  // it replaces the old report.
  QDir().mkpath(dir + "/Br.htm");
  e->setReportFileName(dir + "/r.htm");
  e->setBothDirections(true);
  EXPECT_FALSE(e->run(nullptr));
  EXPECT_TRUE(e->lastError().startsWith("Unable to save report file ")) << e->lastError().toStdString();
  EXPECT_EQ(ReadBytes(dir + "/r.htm"), "old");
  EXPECT_FALSE(QFile::exists(dir + "/Ar.htm"));

  // A report in a folder that is not there: the run says which folder is missing.
  for (const bool both : {false, true}) {
    auto m = Comparer(s);
    m->setReportFileName(dir + "/gone/r.htm");
    m->setBothDirections(both);
    EXPECT_FALSE(m->run(nullptr));
    EXPECT_EQ(m->lastError(), MissingReportFolderText(dir + "/gone")) << m->lastError().toStdString();
    EXPECT_FALSE(m->lastError().contains("overwrite"));
  }
}

// ---- Owners and names that hold a "." ------------------------------------------------------------

// On PostgreSQL an owner or a table's name may hold a "." (and quotes, blanks, line breaks). Each
// case is a table of A (its owner and name as A's catalog lists them) in one database and the same
// table in B's database, in B's chosen schema when the case names one. Every table holds its own
// rows: A (1 same, 2 "old N", 3) and B (1 same, 2 "new N", 4), N the table's number, so that a
// table read in place of another shows.
struct TDottedCase {
  const char* label;
  QString owner, name; // A's table
  QString schemaB;     // B's schema chosen ("": B's table has A's owner)
};

QList<TDottedCase> DottedCases() {
  QList<TDottedCase> cases = {
      {"dotted schema", "my.schema", "items", ""},
      {"dotted table in public", "public", "a.b", ""},
      {"dots in both, B's dotted schema chosen", "my.schema", "v1.2 Stats", "b.side"},
      {"a table of the owner that a split at the first dot gives", "my", "schema.other", ""},
      {"dots at both ends and doubled", "my.schema", ".a..b.", ""},
  };
  for (const hostile::TNameCase& c : hostile::Names())
    cases << TDottedCase{c.label, "my.schema", c.name + QStringLiteral(" t"), ""};
  cases << TDottedCase{"hostile schema, dotted table", hostile::Names().first().name, "x.y", ""};
  return cases;
}

QString Quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// Makes the table of A's side or B's side; number N marks its rows.
void MakeDottedTable(TDirectDB& db, const QString& owner, const QString& name, int n, bool a) {
  const QString table = Quoted(owner) + u'.' + Quoted(name);
  db.ExecSQL("CREATE SCHEMA IF NOT EXISTS " + Quoted(owner));
  db.CloseCursor();
  Exec(db, "CREATE TABLE " + table + " (id integer PRIMARY KEY, v varchar(40))");
  Exec(db, QStringLiteral("INSERT INTO %1 VALUES (1, 'same'), (2, '%2 %3'), (%4, 'own')")
               .arg(table, a ? "old" : "new")
               .arg(n)
               .arg(a ? 3 : 4));
}

class DataDiffNames : public ::testing::Test {
protected:
  void SetUp() override {
    KORVEL_REQUIRE_PG();
    Prompts().Clear();
    user = PgInfo().User;
    password = PgInfo().Password;
    dsnA = NewPgDatabaseDsn("ddna");
    dsnB = NewPgDatabaseDsn("ddnb");
    dir = NewTmpDir("ddnames");
    TDirectDB a(nullptr, user, password, dsnA, true), b(nullptr, user, password, dsnB, true);
    ASSERT_TRUE(a.IsConnected() && b.IsConnected());
    cases = DottedCases();
    for (int i = 0; i < cases.size(); ++i) {
      const TDottedCase& c = cases.at(i);
      MakeDottedTable(a, c.owner, c.name, i + 1, true);
      MakeDottedTable(b, c.schemaB.isEmpty() ? c.owner : c.schemaB, c.name, i + 1, false);
    }
  }
  // A comparer over the two databases.
  std::unique_ptr<TDataDifferentiator> comparer() const {
    auto e = std::make_unique<TDataDifferentiator>();
    e->setConnectionA(new TDirectDB(nullptr, user, password, dsnA, true));
    e->setConnectionB(new TDirectDB(nullptr, user, password, dsnB, true));
    e->setNickNameA("Alpha");
    e->setNickNameB("Beta");
    e->setPluginA(TDBPluginCollection::getInstance()->findByAlias("PostgreSQL"));
    e->setPluginB(TDBPluginCollection::getInstance()->findByAlias("PostgreSQL"));
    return e;
  }
  // The holder of a table as the wizard makes it: owner and name from A's catalog rows.
  static TDFTableHolder* listedHolder(TDataDifferentiator& e, const QString& owner, const QString& name) {
    TDBTableCollection listed;
    e.getConnectionA()->FillTableCollection(KindTable, &listed, QString(), QString());
    TDBTable* t = listed.findTableByOwnerAndName(owner, name);
    EXPECT_TRUE(t) << owner.toStdString() << " / " << name.toStdString();
    auto* h = new TDFTableHolder;
    if (t)
      h->setCatalogName(t->getHolder()->Owner, t->getName());
    e.getTables() << h;
    e.loadTableFields(h);
    return h;
  }
  // Compares the one table of case i alone, with B's schema as the case chooses it.
  static void compareCase(TDataDifferentiator& e, const TDottedCase& c, int i, const char* how, int n = 0) {
    SCOPED_TRACE(std::string(c.label) + ", " + how);
    for (TDFTableHolder* h : e.getTables())
      h->selected = false;
    TDFTableHolder* h = e.getTables().at(i);
    h->selected = true;
    e.setSchemaB(c.schemaB);
    QStringList lines;
    ASSERT_TRUE(e.compareTables(QString(), lines)) << e.lastError().toStdString();
    EXPECT_EQ(h->rowCount, 3);
    EXPECT_EQ(h->tableName, c.owner + u'.' + c.name) << "shown as the catalog lists it";
    EXPECT_EQ(Summarised(e.getResults()),
              (QStringList{QStringLiteral("Partial Match| id = 2|v:old %1/new %1").arg(n ? n : i + 1), "No found| id = 3|"}));
  }
  QString user, password, dsnA, dsnB, dir;
  QList<TDottedCase> cases;
};

// A table's summary block in a report page: from its name to the end of its counts.
QString SummaryOf(const QString& page, const QString& tableName) {
  const QString head = "Table name</a>: " + TDataDifferentiator::htmlEscape(tableName) + "</td>";
  const qsizetype at = page.indexOf(head);
  if (at < 0)
    return QString();
  const qsizetype end = page.indexOf("</table></p><p>", at);
  return page.mid(at, end < 0 ? -1 : end - at);
}

TEST_F(DataDiffNames, FromTheListedTablesAndFromTheirTemplate) {
  auto e = comparer();
  for (const TDottedCase& c : cases)
    listedHolder(*e, c.owner, c.name);
  for (int i = 0; i < cases.size(); ++i)
    compareCase(*e, cases.at(i), i, "the listed table");

  // The template keeps only the shown text; read again, each text finds its one table in A.
  const QString file = dir + "/names.ddt";
  for (TDFTableHolder* h : e->getTables())
    h->selected = true;
  e->setSchemaB(QString());
  ASSERT_TRUE(e->saveTemplate(file));
  auto r = comparer();
  QString reason;
  ASSERT_TRUE(r->loadTemplate(file, reason)) << reason.toStdString();
  ASSERT_EQ(r->getTables().size(), cases.size());
  for (int i = 0; i < cases.size(); ++i)
    compareCase(*r, cases.at(i), i, "read from the template");
  // Saved again, the file is the same byte for byte.
  r->setSchemaB(QString());
  for (TDFTableHolder* h : r->getTables())
    h->selected = true;
  ASSERT_TRUE(r->saveTemplate(dir + "/again.ddt"));
  EXPECT_EQ(ReadBytes(dir + "/again.ddt"), ReadBytes(file));
}

TEST_F(DataDiffNames, ReportsOfARunInBothDirectionsFromATemplate) {
  // The tables whose B has A's owner, in both directions, from a template read anew.
  auto e = comparer();
  QList<int> same;
  for (int i = 0; i < cases.size(); ++i) {
    listedHolder(*e, cases.at(i).owner, cases.at(i).name)->selected = cases.at(i).schemaB.isEmpty();
    if (cases.at(i).schemaB.isEmpty())
      same << i;
  }
  e->setBothDirections(true);
  e->setReportFileName(dir + "/r.htm");
  ASSERT_TRUE(e->saveTemplate(dir + "/both.ddt"));
  auto r = comparer();
  QString reason;
  ASSERT_TRUE(r->loadTemplate(dir + "/both.ddt", reason)) << reason.toStdString();
  ASSERT_TRUE(r->run(nullptr)) << r->lastError().toStdString();
  EXPECT_FALSE(r->runFailed()) << r->lastError().toStdString();
  const QString a = ReadText(dir + "/Ar.htm"), b = ReadText(dir + "/Br.htm");
  for (int i : same) {
    const TDottedCase& c = cases.at(i);
    SCOPED_TRACE(c.label);
    for (const QString& page : {a, b}) {
      const QString summary = SummaryOf(page, c.owner + u'.' + c.name);
      EXPECT_TRUE(summary.contains("<tr><td>Total records: </td><td>3</td></tr>")) << summary.toStdString();
      EXPECT_TRUE(summary.contains("<tr><td>Number of records that partially matched: </td><td>1</td></tr>"))
          << summary.toStdString();
      EXPECT_TRUE(summary.contains("<tr><td>Number of records not found at all: </td><td>1</td></tr>"))
          << summary.toStdString();
      EXPECT_FALSE(summary.contains("failed")) << summary.toStdString();
    }
    EXPECT_TRUE(a.contains(QStringLiteral("<td class=\"even\">old %1</td>").arg(i + 1))) << "A's own row";
    EXPECT_TRUE(b.contains(QStringLiteral("<td class=\"even\">new %1</td>").arg(i + 1))) << "B's own row";
  }
}

TEST_F(DataDiffNames, ATextOfMoreThanOneTableOrOfNoneFails) {
  // "x"."y.z" and "x.y"."z" are both shown as x.y.z: listed, each is compared as itself; read from
  // a template, the text names both, and the table fails naming them rather than taking one.
  {
    TDirectDB a(nullptr, user, password, dsnA, true), b(nullptr, user, password, dsnB, true);
    MakeDottedTable(a, "x", "y.z", 101, true);
    MakeDottedTable(a, "x.y", "z", 102, true);
    MakeDottedTable(b, "x", "y.z", 101, false);
    MakeDottedTable(b, "x.y", "z", 102, false);
  }
  const struct {
    const char* label;
    QString owner, name;
    int n;
  } pair[] = {{"owner x", "x", "y.z", 101}, {"owner x.y", "x.y", "z", 102}};
  auto e = comparer();
  for (const auto& t : pair)
    listedHolder(*e, t.owner, t.name);
  for (int i = 0; i < 2; ++i)
    compareCase(*e, TDottedCase{pair[i].label, pair[i].owner, pair[i].name, ""}, i, "the listed table", pair[i].n);

  // A text that names no table of A fails as a missing table does.
  auto* none = new TDFTableHolder;
  none->tableName = "no.such.table";
  none->fields << new TDFTableField;
  none->fields.last()->fieldName = "id";
  e->getTables() << none;
  for (TDFTableHolder* h : e->getTables())
    h->selected = true;
  e->setReportFileName(dir + "/r.htm");
  ASSERT_TRUE(e->saveTemplate(dir + "/pair.ddt"));

  auto r = comparer();
  QString reason;
  ASSERT_TRUE(r->loadTemplate(dir + "/pair.ddt", reason)) << reason.toStdString();
  const struct {
    const char* label;
    int table;
    QString error;
  } failures[] = {
      {"two tables", 0,
       "The name x.y.z fits more than one table in Alpha (x.\"y.z\", \"x.y\".z); choose the table again in the wizard "
       "and save the template anew."},
      {"no table", 2, "The table no.such.table was not found in Alpha."},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.label);
    Prompts().Clear();
    for (int i = 0; i < r->getTables().size(); ++i)
      r->getTables().at(i)->selected = i == f.table;
    TProgressLog progress;
    ASSERT_TRUE(r->run(&progress));
    EXPECT_TRUE(r->runFailed());
    EXPECT_EQ(r->failedTableCount(), 1);
    EXPECT_EQ(r->lastError(), f.error);
    EXPECT_EQ(Prompts().AskedTexts(),
              QStringList{"Error occurred while comparing data for " + r->getTables().at(f.table)->tableName});
    const QString report = ReadText(dir + "/r.htm");
    EXPECT_TRUE(report.contains("<b>The comparison of this table failed: " + TDataDifferentiator::htmlEscape(f.error) +
                                "</b>"))
        << report.toStdString();
    EXPECT_FALSE(r->getTables().at(f.table)->hasCatalogName()) << "no table is guessed";
  }
}

TEST_F(DataDiffNames, AFileWrittenBeforeOwnersWereKeptApart) {
  // A template as it has always been written, field by field: its dotted texts find their tables.
  const TDottedCase& c = cases.at(0);
  TTemplateWriter w;
  for (const QString& dsn : {dsnA, dsnB})
    for (const QString& text : {dsn, user, password, QStringLiteral("PostgreSQL")})
      w.writeText(text);
  w.writeBool(false);   // both directions
  w.writeBool(false);   // case sensitive
  w.writeText("s.css"); // style sheet
  w.writeBool(false);   // match schema
  for (const QString& text : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QString(), QString(), QString(), QString()})
    w.writeText(text);  // nicknames, report, output table, schema A, schema B
  w.writeBool(true);    // built-in style sheet
  w.writeInt(1);
  w.writeBool(true);
  w.writeText(c.owner + u'.' + c.name);
  w.writeInt(2);
  for (const char* column : {"id", "v"}) {
    w.writeBool(QByteArray(column) == "id");
    w.writeBool(true);
    w.writeText(QString::fromLatin1(column));
  }
  const QString file = dir + "/old.ddt";
  QString error;
  ASSERT_TRUE(w.save(file, error)) << error.toStdString();
  TDataDifferentiator r;
  QString reason;
  ASSERT_TRUE(r.loadTemplate(file, reason)) << reason.toStdString();
  compareCase(r, c, 0, "an old file");
  ASSERT_TRUE(r.saveTemplate(dir + "/old again.ddt"));
  EXPECT_EQ(ReadBytes(dir + "/old again.ddt"), w.bytes()) << "saved again byte for byte";
}

// ---- Templates ----------------------------------------------------------------------------------

class DataDiffTemplate : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    sides = SqliteSides();
    dir = NewTmpDir("ddt");
  }
  TSides sides;
  QString dir;
};

TEST_F(DataDiffTemplate, RoundTripKeepsEverythingAndIsPrivate) {
  auto e = Comparer(sides);
  e->setPluginA(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  // A side saved without a plug-in takes its database's plug-in when read, and is saved with it.
  e->setPluginB(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  e->setBothDirections(true);
  e->setCaseSensitive(true);
  e->setMatchSchema(true);
  e->setBuiltInCSS(true);
  e->setCSSFileName("s.css");
  e->setNickNameA("Test ü");
  e->setReportFileName("/tmp/r.htm");
  e->setOutputTableName("DDResult");
  e->getTables().at(1)->selected = false;
  e->getTables().at(0)->fields.at(2)->selected = false;
  const QString file = dir + "/t.ddt";
  ASSERT_TRUE(e->saveTemplate(file));
  EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0) << "a template holds passwords";

  TDataDifferentiator r;
  auto* stale = new TDFTableHolder;
  stale->tableName = "stale";
  r.getTables() << stale;
  QString reason;
  ASSERT_TRUE(r.loadTemplate(file, reason)) << reason.toStdString();
  EXPECT_TRUE(r.getConnectionA()->IsConnected() && r.getConnectionB()->IsConnected());
  EXPECT_EQ(r.getConnectionB()->GetDSN(), sides.dsnB);
  EXPECT_TRUE(r.getPluginA());
  EXPECT_TRUE(r.getBothDirections() && r.getCaseSensitive() && r.getMatchSchema() && r.getBuiltInCSS());
  EXPECT_EQ(r.getNickNameA(), "Test ü");
  EXPECT_EQ(r.getOutputTableName(), "DDResult");
  ASSERT_EQ(r.getTables().size(), 2) << "the template's tables replace the ones held";
  EXPECT_EQ(r.getTables().at(0)->tableName, "OrderLines");
  EXPECT_FALSE(r.getTables().at(1)->selected);
  EXPECT_FALSE(r.getTables().at(0)->fields.at(2)->selected);
  EXPECT_TRUE(r.getTables().at(0)->fields.at(1)->isKey);

  const QString again = dir + "/again.ddt";
  ASSERT_TRUE(r.saveTemplate(again));
  EXPECT_EQ(ReadBytes(again), ReadBytes(file)) << "saved again byte for byte";
}

TEST_F(DataDiffTemplate, DamagedFilesChangeNothing) {
  auto e = Comparer(sides);
  const QString good = dir + "/good.ddt";
  ASSERT_TRUE(e->saveTemplate(good));
  const QByteArray bytes = ReadBytes(good);
  auto le = [](qint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
      b[i] = char((quint32(v) >> (8 * i)) & 0xff);
    return b;
  };
  struct Case {
    QString what;
    QByteArray file;
  };
  QList<Case> cases;
  for (int n = 0; n < bytes.size(); n += (n < 64 ? 1 : 5))
    cases << Case{QStringLiteral("cut at %1").arg(n), bytes.left(n)};
  cases << Case{"a text longer than the file", le(1 << 30) + "abc"} << Case{"a negative text length", le(-5) + bytes.mid(4)};
  {
    TTemplateWriter w;
    for (int i = 0; i < 8; ++i)
      w.writeText("x");
    w.writeBool(false);
    w.writeBool(false);
    w.writeText("");
    w.writeBool(false);
    for (int i = 0; i < 6; ++i)
      w.writeText("");
    w.writeBool(false);
    w.writeInt(0x7fffffff);
    cases << Case{"a table count of 2^31-1", w.bytes()};
    cases << Case{"a negative table count", w.bytes().left(w.bytes().size() - 4) + le(-1)};
    w.writeInt(0);
    cases << Case{"trailing bytes of a huge column count", w.bytes().left(w.bytes().size() - 8) + le(1) + le(1) + le(0) +
                                                             le(0x10000000)};
  }
  TDataDifferentiator r;
  r.setNickNameA("kept");
  auto* kept = new TDFTableHolder;
  kept->tableName = "kept";
  r.getTables() << kept;
  for (const Case& c : cases) {
    const QString file = dir + "/bad.ddt";
    WriteBytes(file, c.file);
    QString reason;
    EXPECT_FALSE(r.loadTemplate(file, reason)) << c.what.toStdString();
    EXPECT_TRUE(reason.contains("is not a Data-Diff template")) << c.what.toStdString() << ": " << reason.toStdString();
    EXPECT_EQ(r.getNickNameA(), "kept") << c.what.toStdString();
    ASSERT_EQ(r.getTables().size(), 1) << c.what.toStdString();
    EXPECT_FALSE(r.getConnectionA()) << c.what.toStdString();
  }
  QString reason;
  EXPECT_FALSE(r.loadTemplate(dir + "/missing.ddt", reason));
  EXPECT_EQ(reason, "Unable to open file " + dir + "/missing.ddt for reading");
  // A file that cannot be written is said and leaves nothing behind.
  Prompts().Clear();
  QDir().mkpath(dir + "/isdir.ddt");
  EXPECT_FALSE(e->saveTemplate(dir + "/isdir.ddt"));
  ASSERT_FALSE(Prompts().AskedTexts().isEmpty());
  EXPECT_TRUE(Prompts().AskedTexts().last().startsWith("Unable to create template file for DataDiff wizard. File name is "));
}

} // namespace

// ---- Exact values ----------------------------------------------------------------------------------

namespace {

// Values that differ from an exact case's value in their last digit, microsecond or era: a
// comparison must tell them apart (label of the case, B's value per driver; "" none).
struct TNeighbour {
  const char* label;
  const char* sqlite;
  const char* pg;
  const char* maria;
};
const TNeighbour Neighbours[] = {
    {"0.30000000000000004", "0.3", "0.3", "0.3"},
    {"1.0000000000000002", "1.0", "1.0", "1.0"},
    {"largest double", "1.7976931348623155e308", "1.7976931348623155e308", "1.7976931348623155e308"},
    {"largest 64-bit integer", "9223372036854775806", "9223372036854775806", "9223372036854775806"},
    {"numeric of 40 digits", "'1234567890123456789012345678901234567891'", "1234567890123456789012345678901234567891",
     "1234567890123456789012345678901234567891"},
    {"timestamp with microseconds", "'2024-01-01 01:02:03.123457'", "'2024-01-01 01:02:03.123457'",
     "'2024-01-01 01:02:03.123457'"},
    {"a date BC", "", "'0044-03-15'", ""},
    {"a date of five digits", "", "'2000-01-01'", ""},
    {"timestamptz", "", "'1999-12-31 23:59:59.999998+00'", ""},
    {"money", "", "1234567890123456.77", ""},
    {"a float of 2^24", "", "16777218", "16777218"},
    {"the largest float", "", "3.4028232635611926e38", "3.4028232635611926e38"},
    {"a text holding a NUL byte", "", "", "'a\\0c'"},
};

const char* NeighbourOf(const exact::TCase& c, TDriverKind kind) {
  for (const TNeighbour& n : Neighbours)
    if (QByteArray(n.label) == c.label)
      return kind == TDriverKind::PostgreSQL ? n.pg : kind == TDriverKind::MariaDB ? n.maria : n.sqlite;
  return "";
}

// Two fresh SQLite databases as sides A and B.
TSides SqlitePair(const char* nameA, const char* nameB) {
  TSides s;
  s.dsnA = NewSqliteDsn(nullptr, nameA);
  s.dsnB = NewSqliteDsn(nullptr, nameB);
  s.user = "u";
  s.password = "p";
  return s;
}

// Compares table of the two sides, keyed by its column key alone: the results in short (and the
// lookup statements run in B).
QStringList CompareTable(const TSides& s, const QString& table, const QString& key, qint64* lookups = nullptr) {
  auto e = std::make_unique<TDataDifferentiator>();
  e->setConnectionA(new TDirectDB(nullptr, s.user, s.password, s.dsnA, true));
  e->setConnectionB(new TDirectDB(nullptr, s.user, s.password, s.dsnB, true));
  e->setSchemaA(s.schemaA);
  e->setSchemaB(s.schemaB);
  auto* h = new TDFTableHolder;
  h->tableName = s.schemaA.isEmpty() ? table : s.schemaA + u'.' + table;
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = f->fieldName == key;
  QStringList lines;
  EXPECT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  if (lookups)
    *lookups = e->lookupsRun();
  return Summarised(e->getResults());
}

// A value of column v in A and in B, and what the comparison says of their row ("" a match).
struct TValuePair {
  const char* a;
  const char* b;
  const char* result;
};

// Compares table t (id integer primary key, v of the type) of two fresh SQLite databases, row id
// holding pair id of the list: EXPECT_EQ of the results and the records the pairs expect.
void ExpectPairs(const char* type, std::initializer_list<TValuePair> pairs) {
  SCOPED_TRACE(type);
  const TSides s = SqlitePair("ddpA", "ddpB");
  TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
  for (TDirectDB* db : {&a, &b})
    Exec(*db, QStringLiteral("CREATE TABLE t (id integer primary key, v %1)").arg(QString::fromLatin1(type)));
  QStringList expected;
  int id = 0;
  for (const TValuePair& c : pairs) {
    ++id;
    Exec(a, QStringLiteral("INSERT INTO t VALUES (%1, %2)").arg(id).arg(QString::fromLatin1(c.a)));
    Exec(b, QStringLiteral("INSERT INTO t VALUES (%1, %2)").arg(id).arg(QString::fromLatin1(c.b)));
    if (*c.result)
      expected << QStringLiteral("Partial Match| id = %1|").arg(id) + QString::fromLatin1(c.result);
  }
  EXPECT_EQ(CompareTable(s, "t", "id"), expected);
}

} // namespace

// Every exact value compares equal to itself on its own driver, and a value that differs from it
// in the last digit, microsecond or era is reported; trimmed texts and NULL against an empty text
// still compare equal.
TEST(DataDiffExactValues, ValuesCompareExactly) {
  for (TDriverKind kind : AllDriverKinds()) {
    if (!DriverAvailable(kind))
      continue;
    SCOPED_TRACE(DriverKindName(kind));
    const bool pg = kind == TDriverKind::PostgreSQL;
    TSides s;
    if (kind == TDriverKind::MariaDB) {
      s = MariaSides();
    } else {
      s.pg = pg;
      s.user = pg ? PgInfo().User : QStringLiteral("u");
      s.password = pg ? PgInfo().Password : QStringLiteral("p");
      if (pg) {
        s.dsnA = s.dsnB = NewPgDatabaseDsn("ddx");
        s.schemaA = "side_a";
        s.schemaB = "side_b";
        TDirectDB db(nullptr, s.user, s.password, s.dsnA, true);
        Exec(db, "CREATE SCHEMA side_a");
        Exec(db, "CREATE SCHEMA side_b");
      } else {
        s.dsnA = NewSqliteDsn(nullptr, "ddxA");
        s.dsnB = NewSqliteDsn(nullptr, "ddxB");
      }
    }
    TDirectDB a(nullptr, s.user, s.password, s.dsnA, true);
    TDirectDB b(nullptr, s.user, s.password, s.dsnB, true);
    const QString prefixA = pg ? QStringLiteral("side_a.") : QString(), prefixB = pg ? QStringLiteral("side_b.") : QString();
    auto compare = [&](const QString& table, const QString& type, const QString& valueA, const QString& valueB) {
      for (auto [db, prefix, value] : {std::tuple(&a, prefixA, valueA), std::tuple(&b, prefixB, valueB)}) {
        Exec(*db, QStringLiteral("CREATE TABLE %1%2 (id integer primary key, v %3)").arg(prefix, table, type));
        Exec(*db, QStringLiteral("INSERT INTO %1%2 VALUES (1, %3)").arg(prefix, table, value));
      }
      return CompareTable(s, table, "id");
    };
    int n = 0;
    for (const exact::TCase& c : exact::Cases()) {
      if (!exact::HasSource(c, kind))
        continue;
      SCOPED_TRACE(c.label);
      const QString type = exact::SourceType(c, kind), value = exact::SourceValue(c, kind);
      EXPECT_EQ(compare(QStringLiteral("kdx_same%1").arg(++n), type, value, value), QStringList());
      const QString neighbour = QString::fromUtf8(NeighbourOf(c, kind));
      if (!neighbour.isEmpty()) {
        const QStringList got = compare(QStringLiteral("kdx_near%1").arg(n), type, value, neighbour);
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].startsWith("Partial Match|")) << got[0].toStdString();
      }
    }
    // The rule kept: trimmed texts and NULL against an empty text compare equal.
    EXPECT_EQ(compare("kdx_trim", "varchar(20)", "'a  '", "'  a'"), QStringList());
    EXPECT_EQ(compare("kdx_empty", "varchar(20)", "NULL", "''"), QStringList());
  }
}

// The comparison reads SQLite's values in the packed form: whatever a column holds, each value
// must read as the same text (and NULL) as the form with class gives, which the transfer takes.
// Columns of every affinity, with values of every class, the texts that take the mark, texts that
// hold a NUL, and doubles at the borders of the packed ones.
TEST(DataDiffExactValues, PackedValuesReadAsTheirExactText) {
  const QString dsn = NewSqliteDsn(nullptr, "ddpack");
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const QStringList types = {"numeric(12,2)", "real", "integer", "timestamp", "", "blob"};
  QStringList columns;
  for (qsizetype i = 0; i < types.size(); ++i)
    columns << QStringLiteral("c%1 %2").arg(i).arg(types.at(i));
  Exec(db, "CREATE TABLE packed (" + columns.join(", ") + ")");
  QStringList values = {"NULL", "''", "' '", "char(1)", "char(1) || 'x'", "char(1) || '12'", "char(1) || char(1)",
                        "char(2)", "'abc'", "'12abc'", "'-5'", "'2024-01-01 10:00:00.123456'", "x''", "x'00ff'",
                        "x'01'", "0", "-0.0", "2.0", "1.5", "-1.5", "0.1", "0.30000000000000004", "1.0000000000000002",
                        "0.0001", "-0.0001", "0.00005", "99999999999.9999", "-99999999999.9999", "100000000000.5",
                        "12345678901.0", "1e15", "123456789012345.6", "1.7976931348623157e308", "-2.2250738585072014e-308",
                        "9e999", "-9e999", "9223372036854775807", "-9223372036854775808", "3000000000", "42",
                        "'A' || char(0) || 'B'", "char(0)", "char(0) || 'x'", "char(1) || char(0)", "x'c328'",
                        "6278832002361762 / 8589934592.0", "123456789012.0"};
  // Doubles of two and four places over a wide range, and doubles that are no such decimal.
  for (int k = -3000; k <= 3000; k += 7)
    values << QStringLiteral("%1 / 100.0").arg(qint64(k) * 104729) << QStringLiteral("%1 / 10000.0").arg(qint64(k) * 7919)
           << QStringLiteral("%1 / 3.0").arg(k);
  for (const QString& v : values)
    Exec(db, "INSERT INTO packed VALUES (" + QStringList(types.size(), v).join(", ") + ")");

  QList<TDBFields*> declared;
  TRowReader::ExactQuery(&db, "SELECT * FROM packed", &declared, nullptr, false);
  ASSERT_EQ(declared.size(), types.size());
  const TValueServer server = ValueServerOf(db.GetDBMSName());
  QStringList packed, plain;
  std::vector<TValueClass> classes;
  for (qsizetype i = 0; i < declared.size(); ++i) {
    const QString name = QStringLiteral("c%1").arg(i);
    classes.push_back(DeclaredClass(declared.at(i)->SQLType));
    packed << PackedColumn(server, name, *declared.at(i), name);
    plain << ExactColumn(server, name, *declared.at(i), name, true);
    EXPECT_TRUE(ValuesPacked(server, *declared.at(i))) << "'" << types.at(i).toStdString() << "' is read whole";
  }
  FreeRecords(&declared);
  // The one SELECT holds both forms of every column, row by row.
  ASSERT_TRUE(db.ExecSQL("SELECT " + packed.join(", ") + ", " + plain.join(", ") + " FROM packed ORDER BY rowid"));
  const int n = int(types.size());
  TRowReader reader(&db, 100000);
  reader.Begin(2 * n);
  int rows = 0;
  QByteArray scratch, shown;
  while (reader.Fetch()) {
    // Long values are read in column order.
    std::vector<QByteArray> got(static_cast<size_t>(n));
    std::vector<bool> nullPacked(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
      bool null = false;
      got[size_t(i - 1)] = Unpacked(reader.Value(i, &null), scratch).toByteArray();
      nullPacked[size_t(i - 1)] = null;
    }
    for (int i = 1; i <= n; ++i) {
      bool nullPlain = false;
      const QByteArrayView tagged = reader.Value(n + i, &nullPlain);
      const QByteArray plainText = ExportText(Cell(tagged, nullPlain, true, classes[size_t(i - 1)]), shown).toByteArray();
      const std::string where = "value " + values.value(rows).toStdString() + " in a column of type '" +
                                types.at(i - 1).toStdString() + "'";
      EXPECT_EQ(nullPacked[size_t(i - 1)], nullPlain) << where;
      EXPECT_EQ(got[size_t(i - 1)], plainText) << where;
    }
    ++rows;
  }
  db.CloseCursor();
  EXPECT_EQ(rows, values.size());
}

// A key that B's lookup finds though its text differs from the pivot's (a column compared without
// case, a number written otherwise) is still read and shown; keys of the same text match.
TEST(DataDiffExactValues, KeysFoundThoughTheirTextDiffersAreShown) {
  const TSides s = SqlitePair("ddkA", "ddkB");
  TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
  Exec(a, "CREATE TABLE t (code varchar(10) PRIMARY KEY, n integer, v varchar(10))");
  Exec(b, "CREATE TABLE t (code varchar(10) COLLATE NOCASE PRIMARY KEY, n integer, v varchar(10))");
  Exec(a, "INSERT INTO t VALUES ('abc', 1, 'x'), ('same', 2, 'y'), ('Key', 3, 'z')");
  Exec(b, "INSERT INTO t VALUES ('ABC', 1, 'x'), ('same', 2, 'y'), ('key', 3, 'w')");
  EXPECT_EQ(CompareTable(s, "t", "code"),
            QStringList({"Partial Match| code = 'abc'|code:abc/ABC", "Partial Match| code = 'Key'|code:Key/key,v:z/w"}));
}

// Keys of SQLite's REAL and NUMERIC columns are read and bound whole: a row whose double key
// differs from another's only beyond fifteen digits is found, and told apart from it.
TEST(DataDiffExactValues, DoubleKeysAreLookedUpWhole) {
  for (const char* type : {"real", "numeric"}) {
    SCOPED_TRACE(type);
    const TSides s = SqlitePair("ddrkA", "ddrkB");
    TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
    for (TDirectDB* db : {&a, &b})
      Exec(*db, QStringLiteral("CREATE TABLE t (k %1 PRIMARY KEY, v varchar(10))").arg(QString::fromLatin1(type)));
    Exec(a, "INSERT INTO t VALUES (0.30000000000000004, 'near'), (0.3, 'plain'), (1.38, 'cents'), (7, 'seven')");
    Exec(b, "INSERT INTO t VALUES (0.30000000000000004, 'near'), (0.3, 'other'), (1.38, 'cents'), (7, 'seven')");
    qint64 lookups = 0;
    EXPECT_EQ(CompareTable(s, "t", "k", &lookups), QStringList({"Partial Match| k = 0.3|v:plain/other"}));
    EXPECT_EQ(lookups, 1) << "the rows are looked up in one block";
  }
}

// Packed values are taken apart where they are shown, in a column declared numeric and in one
// declared without a type (which the SQLite driver describes as varchar).
TEST(DataDiffExactValues, PackedValuesAreShownAndComparedAsTheirText) {
  for (const char* type : {"numeric(12,2)", ""})
    ExpectPairs(type, {
                          {"1.38", "1.38", ""},
                          {"1.38", "1.39", "v:1.38/1.39"},
                          {"-0.0005", "-0.0004", "v:-0.0005/-0.0004"},
                          {"2.5", "'2.5'", ""},
                          {"0.3", "0.30000000000000004", "v:0.3/0.30000000000000004"},
                          {"1.0000000000000002", "1.25", "v:1.0000000000000002/1.25"},
                          {"'\x01x'", "'\x01y'", "v:\x01x/\x01y"},
                          {"''", "NULL", ""},
                      });
}

// ---- Binary values and instants --------------------------------------------------------------------

// Binary values are compared byte for byte, in whichever form each side's driver gives them: the
// bytes themselves (MariaDB) or hex digits of either case, bare or as a literal (SQLite's own read
// of a blob key); a NULL equals only a NULL.
TEST(DataDiffValues, BinaryValuesCompareByteForByte) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view a;
    bool rawA, nullA;
    std::string_view b;
    bool rawB, nullB, equal;
    const char* what;
  } cases[] = {
      {"\x01\x02\x03\x04\x05"sv, true, false, "\x01\x02\x03\x04\x06"sv, true, false, false, "the last byte differs"},
      {"A"sv, true, false, "A "sv, true, false, false, "a trailing blank byte"},
      {"\0A"sv, true, false, "A"sv, true, false, false, "a leading zero byte"},
      {"\x15"sv, true, false, "\x14"sv, true, false, false, "BIT(5) b'10101' and b'10100'"},
      {""sv, true, false, ""sv, true, true, false, "an empty value against NULL"},
      {""sv, false, false, ""sv, false, true, false, "empty hex digits against NULL"},
      {""sv, true, true, ""sv, false, true, true, "two NULLs"},
      {""sv, true, false, ""sv, false, false, true, "two empty values"},
      {"00ff0d0a"sv, false, false, "00FF0D0A"sv, false, false, true, "hex digits of either case"},
      {"\x00\xff\x0d\x0a"sv, true, false, "00ff0d0a"sv, false, false, true, "bytes against hex digits"},
      {"00FF0D0A"sv, false, false, "\x00\xff\x0d\x0a"sv, true, false, true, "hex digits against bytes"},
      {"\x00\xff\x0d\x0b"sv, true, false, "00ff0d0a"sv, false, false, false, "bytes against other hex digits"},
      {"X'00FF'"sv, false, false, "00ff"sv, false, false, true, "a literal against bare digits"},
      {"00ff"sv, false, false, "00ff00"sv, false, false, false, "a byte more"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDataDifferentiator::bytesEqual(QByteArrayView(c.a.data(), c.a.size()), c.rawA, c.nullA,
                                              QByteArrayView(c.b.data(), c.b.size()), c.rawB, c.nullB),
              c.equal)
        << c.what;
  EXPECT_EQ(TDataDifferentiator::hexShown(QByteArrayView("A\xcd", 2), true), "41CD");
  EXPECT_EQ(TDataDifferentiator::hexShown("00ff0d0a", false), "00FF0D0A");
  EXPECT_EQ(TDataDifferentiator::hexShown("X'00ff'", false), "00FF");
}

// Date-time values with a zone offset compare as the instants they name.
TEST(DataDiffValues, ValuesWithZonesCompareAsInstants) {
  const struct {
    const char *a, *b;
    bool equal;
    const char* what;
  } cases[] = {
      {"1999-12-31 23:59:59.999999+00", "2000-01-01 05:29:59.999999+05:30", true, "one instant in two zones"},
      {"1999-12-31 23:59:59.999999+00", "2000-01-01 05:29:59.999998+05:30", false, "a microsecond apart"},
      {"2024-03-01 00:30:00-03:30", "2024-03-01 04:00:00Z", true, "west of UTC, and Z"},
      {"2024-03-01 04:00:00+0000", "2024-03-01 04:00:00+00:00:00", true, "offsets written three ways"},
      {"0044-03-15 10:00:00+00 BC", "0044-03-15 15:53:28+05:53:28 BC", true, "a BC instant with a local mean time"},
      {"0044-03-15 10:00:00+00 BC", "0044-03-15 10:00:00+00", false, "BC is not AD"},
      {"10000-01-01 00:00:00+00", "10000-01-01 05:30:00+05:30", true, "a year of five digits"},
      {"2024-03-01 04:00:00+00", "2024-03-01 04:00:00", false, "an instant against a time without a zone"},
      {"10:00:00+02", "11:00:00+03", false, "a time of day keeps its offset"},
      {"2024-01-02", "2024-01-02 00:00:00", true, "a date is its midnight"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDataDifferentiator::valuesEqual(2, SQL_TYPE_TIMESTAMP, c.a, false, c.b, false), c.equal) << c.what;
}

namespace {

// A database of each driver of the test command, empty: a fresh SQLite file, a new PostgreSQL and a
// new MariaDB database.
std::vector<TDriverSide> EmptySides() {
  std::vector<TDriverSide> s = {{"SQLite", "anyone", QString(), NewSqliteDsn(nullptr, "ddbin"), TDriverKind::SQLite}};
  if (PgInfo().Available())
    s.push_back({"PostgreSQL", PgInfo().User, PgInfo().Password, NewPgDatabaseDsn("ddbin"), TDriverKind::PostgreSQL});
  if (MariaInfo().Available())
    s.push_back({"MariaDB", MariaInfo().User, MariaInfo().Password, NewMariaDatabaseDsn("ddbin"), TDriverKind::MariaDB});
  return s;
}

// Compares table of side a (in schemaA) with the table of the same name of side b (in schemaB),
// keyed by its column key alone (or its columns joined by commas): the results in short.
// lookups: the report's query that finds each record's row in B.
QStringList CompareAcross(const TDriverSide& a, const TDriverSide& b, const QString& table, const QString& key,
                          const QString& schemaA = QString(), const QString& schemaB = QString(),
                          QStringList* lookups = nullptr) {
  auto e = std::make_unique<TDataDifferentiator>();
  e->setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true));
  e->setConnectionB(new TDirectDB(nullptr, b.user, b.password, b.dsn, true));
  e->setSchemaA(schemaA);
  e->setSchemaB(schemaB);
  auto* h = new TDFTableHolder;
  h->tableName = schemaA.isEmpty() ? table : schemaA + u'.' + table;
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = key.split(u',').contains(f->fieldName);
  QStringList lines;
  EXPECT_TRUE(e->compareTables(QString(), lines)) << e->lastError().toStdString();
  if (lookups)
    for (const TDFResultRecord* r : e->getResults())
      *lookups << e->lookupText(r->keyClause);
  return Summarised(e->getResults());
}

// A binary value as a literal of the driver's database, from its hex digits; "NULL" for nullptr.
QString BinaryLiteral(TDriverKind kind, const char* hex) {
  if (!hex)
    return QStringLiteral("NULL");
  if (kind == TDriverKind::PostgreSQL)
    return QStringLiteral("decode('%1', 'hex')").arg(QString::fromLatin1(hex));
  return QStringLiteral("X'%1'").arg(QString::fromLatin1(hex));
}

// Two databases of one driver as sides A and B: the side's own and a second one of its own, or on
// PostgreSQL two schemas of the side's database (made here).
struct TTwoOfOne {
  TDriverSide a, b;
  QString schemaA, schemaB;
};
TTwoOfOne TwoOf(const TDriverSide& side) {
  TTwoOfOne t{side, side, QString(), QString()};
  if (side.is(TDriverKind::SQLite)) {
    t.b.dsn = NewSqliteDsn(nullptr, "ddtwoB");
  } else if (side.is(TDriverKind::MariaDB)) {
    t.b.dsn = NewMariaDatabaseDsn("ddtwoB");
  } else {
    t.schemaA = "side_a";
    t.schemaB = "side_b";
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    Exec(db, "CREATE SCHEMA side_a");
    Exec(db, "CREATE SCHEMA side_b");
  }
  return t;
}

} // namespace

// On each driver, binary values of A and B differ where a byte differs, where one has a byte more
// (also one of the bytes up to a blank, which trimming would take away), and where one is empty and
// the other NULL; the report shows them as hex digits. MariaDB's BIT(5) is binary too.
TEST(DataDiffBinary, ValuesDifferByEveryByteOnEachDriver) {
  const struct {
    const char *a, *b; // hex digits; nullptr for NULL
    const char* shown; // "" for a match
  } cases[] = {
      {"0102030405", "0102030406", "v:0102030405/0102030406"},
      {"41", "4120", "v:41/4120"},
      {"0041", "41", "v:0041/41"},
      {"", nullptr, "v:/NULL"},
      {nullptr, "", "v:NULL/"},
      {"00FF0D0A", "00FF0D0A", ""},
      {"", "", ""},
      {nullptr, nullptr, ""},
  };
  for (const TDriverSide& side : EmptySides()) {
    SCOPED_TRACE(side.name.toStdString());
    const TTwoOfOne two = TwoOf(side);
    const TDriverSide& other = two.b;
    const QString &schemaA = two.schemaA, &schemaB = two.schemaB;
    TDirectDB a(nullptr, side.user, side.password, side.dsn, true), b(nullptr, other.user, other.password, other.dsn, true);
    const QStringList types = side.is(TDriverKind::SQLite)       ? QStringList{"blob"}
                              : side.is(TDriverKind::PostgreSQL) ? QStringList{"bytea"}
                                                                 : QStringList{"blob", "varbinary(10)", "longblob"};
    for (const QString& type : types) {
      SCOPED_TRACE(type.toStdString());
      const QString table = "bin_" + QString(type).remove(QRegularExpression("[^a-z]"));
      for (auto [db, schema] : {std::pair(&a, schemaA), std::pair(&b, schemaB)})
        Exec(*db, "CREATE TABLE " + db->QuoteName(schema, table) + " (id integer primary key, v " + type + ")");
      QStringList expected;
      int id = 0;
      for (const auto& c : cases) {
        ++id;
        Exec(a, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(a.QuoteName(schemaA, table)).arg(id).arg(BinaryLiteral(side.kind, c.a)));
        Exec(b, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(b.QuoteName(schemaB, table)).arg(id).arg(BinaryLiteral(side.kind, c.b)));
        if (*c.shown)
          expected << QStringLiteral("Partial Match| id = %1|").arg(id) + QString::fromLatin1(c.shown);
      }
      EXPECT_EQ(CompareAcross(side, other, table, "id", schemaA, schemaB), expected);
    }
    if (side.is(TDriverKind::MariaDB)) {
      // BIT(5): the driver gives the bits' bytes, b'10101' as 0x15.
      for (TDirectDB* db : {&a, &b})
        Exec(*db, "CREATE TABLE bits (id integer primary key, v bit(5), w bit(1))");
      Exec(a, "INSERT INTO bits VALUES (1, b'10101', b'1'), (2, b'10101', b'0'), (3, b'00000', NULL)");
      Exec(b, "INSERT INTO bits VALUES (1, b'10100', b'0'), (2, b'10101', b'0'), (3, b'00000', NULL)");
      EXPECT_EQ(CompareAcross(side, other, "bits", "id"), QStringList{"Partial Match| id = 1|v:15/14,w:01/00"});
    }
  }
}

// A table copied exactly from one driver's database into another's compares equal whichever is the
// pivot (PostgreSQL's bytea, SQLite's and MariaDB's BLOB, each driver giving its own form), and a
// value that differs is shown alike on every pair.
TEST(DataDiffBinary, ExactCopiesMatchAcrossDrivers) {
  const std::vector<TDriverSide> sides = EmptySides();
  // Row 4 differs on every driver: its last byte is the driver's number.
  const char* const values[] = {"00FF0D0A", "", nullptr, nullptr, "4120"};
  for (size_t i = 0; i < sides.size(); ++i) {
    const TDriverSide& s = sides[i];
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    const QString type = s.is(TDriverKind::PostgreSQL) ? "bytea" : "blob";
    Exec(db, "CREATE TABLE copied (id integer primary key, v " + type + ")");
    for (int row = 0; row < int(std::size(values)); ++row) {
      const QByteArray own = "010" + QByteArray::number(qulonglong(i + 1));
      Exec(db, QStringLiteral("INSERT INTO copied VALUES (%1, %2)")
                   .arg(row + 1)
                   .arg(BinaryLiteral(s.kind, row == 3 ? own.constData() : values[row])));
    }
  }
  for (size_t i = 0; i < sides.size(); ++i)
    for (size_t j = 0; j < sides.size(); ++j) {
      if (i == j)
        continue;
      SCOPED_TRACE(sides[i].name.toStdString() + " against " + sides[j].name.toStdString());
      EXPECT_EQ(CompareAcross(sides[i], sides[j], "copied", "id"),
                QStringList{QStringLiteral("Partial Match| id = 4|v:010%1/010%2").arg(i + 1).arg(j + 1)});
    }
}

// timestamptz values read by sessions of two zones (UTC and Asia/Kolkata) compare as the instants
// they are, as values and as keys; a microsecond apart they differ.
TEST(DataDiffZones, TimestamptzOfTwoSessionsCompareAsInstants) {
  KORVEL_REQUIRE_PG();
  const TDriverSide utc{"UTC", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("UTC"), TDriverKind::PostgreSQL};
  const TDriverSide kolkata{"Kolkata", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("Asia/Kolkata"),
                            TDriverKind::PostgreSQL};
  TDirectDB db(nullptr, utc.user, utc.password, utc.dsn, true);
  for (const char* schema : {"dd_zone_a", "dd_zone_b"}) {
    Exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    Exec(db, QStringLiteral("CREATE SCHEMA %1").arg(schema));
    Exec(db, QStringLiteral("CREATE TABLE %1.stamps (id integer primary key, t timestamptz)").arg(schema));
    Exec(db, QStringLiteral("CREATE TABLE %1.keyed (t timestamptz primary key, v varchar(10))").arg(schema));
  }
  const char* const rows[][3] = {
      {"1", "1999-12-31 23:59:59.999999+00", "1999-12-31 23:59:59.999999+00"},
      {"2", "1999-12-31 23:59:59.999999+00", "1999-12-31 23:59:59.999998+00"},
      {"3", "0044-03-15 10:00:00+00 BC", "0044-03-15 10:00:00+00 BC"},
      {"4", "10000-01-01 00:00:00+00", "10000-01-01 00:00:00+00"},
  };
  for (const auto& r : rows) {
    Exec(db, QStringLiteral("INSERT INTO dd_zone_a.stamps VALUES (%1, '%2')").arg(r[0], r[1]));
    Exec(db, QStringLiteral("INSERT INTO dd_zone_b.stamps VALUES (%1, '%2')").arg(r[0], r[2]));
    Exec(db, QStringLiteral("INSERT INTO dd_zone_a.keyed VALUES ('%1', 'x')").arg(r[2]));
  }
  Exec(db, "INSERT INTO dd_zone_b.keyed SELECT t, 'x' FROM dd_zone_a.keyed");
  EXPECT_EQ(CompareAcross(utc, kolkata, "stamps", "id", "dd_zone_a", "dd_zone_b"),
            QStringList{"Partial Match| id = 2|t:1999-12-31 23:59:59.999999+00/2000-01-01 05:29:59.999998+05:30"});
  EXPECT_EQ(CompareAcross(utc, kolkata, "keyed", "t", "dd_zone_a", "dd_zone_b"), QStringList());
  EXPECT_EQ(CompareAcross(kolkata, utc, "keyed", "t", "dd_zone_a", "dd_zone_b"), QStringList());
}

namespace {

// A value of A and one of B in a table "spans" (id, v of type), and whether the comparison finds
// them the same.
struct TSpanCase {
  const char* label;
  const char* type;
  const char* a; // A's value and B's, as literals
  const char* b;
  bool same;
};

// Each case compared across sessions a and b (schemas prefix_a and prefix_b of db's database, a
// test's own); then the last case's table again, after which B's session still has setting as kept.
void compareSpans(TDirectDB& db, const QString& prefix, const TDriverSide& a, const TDriverSide& b,
                  const std::vector<TSpanCase>& cases, const char* setting, const QString& kept) {
  const QString schemaA = prefix + QStringLiteral("_a"), schemaB = prefix + QStringLiteral("_b");
  for (const TSpanCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const QString& schema : {schemaA, schemaB}) {
      Exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
      Exec(db, QStringLiteral("CREATE SCHEMA %1").arg(schema));
      Exec(db, QStringLiteral("CREATE TABLE %1.spans (id integer primary key, v %2)").arg(schema, c.type));
    }
    Exec(db, QStringLiteral("INSERT INTO %1.spans VALUES (1, %2)").arg(schemaA, c.a));
    Exec(db, QStringLiteral("INSERT INTO %1.spans VALUES (1, %2)").arg(schemaB, c.b));
    const QStringList found = CompareAcross(a, b, "spans", "id", schemaA, schemaB);
    EXPECT_EQ(found.isEmpty(), c.same) << found.join(u'\n').toStdString();
  }
  // The comparison's sessions keep their settings.
  auto e = std::make_unique<TDataDifferentiator>();
  auto* other = new TDirectDB(nullptr, b.user, b.password, b.dsn, true);
  e->setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true));
  e->setConnectionB(other);
  e->setSchemaA(schemaA);
  e->setSchemaB(schemaB);
  auto* h = new TDFTableHolder;
  h->tableName = schemaA + QStringLiteral(".spans");
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = f->fieldName == "id";
  QStringList lines;
  EXPECT_TRUE(e->compareTables(QString(), lines));
  EXPECT_EQ(e->getResults().size(), cases.back().same ? 0 : 1);
  EXPECT_EQ(FirstValueOf(*other, QStringLiteral("SELECT current_setting('%1')").arg(setting)), kept);
}

} // namespace

// Instants inside an array, a range, a multirange and a row, read by sessions of two zones (UTC and
// Pacific/Chatham, +12:45 in June), compare as the instants they are; a microsecond apart they differ.
// Both sessions' zones are as they were after the comparison.
TEST(DataDiffZones, InstantsInsideArraysRangesAndRowsCompareAsInstants) {
  KORVEL_REQUIRE_PG();
  const TDriverSide utc{"UTC", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("UTC"), TDriverKind::PostgreSQL};
  const TDriverSide chatham{"Chatham", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("Pacific/Chatham"),
                            TDriverKind::PostgreSQL};
  TDirectDB db(nullptr, utc.user, utc.password, utc.dsn, true);
  Exec(db, "DROP TYPE IF EXISTS dd_stamped CASCADE");
  Exec(db, "CREATE TYPE dd_stamped AS (at timestamptz, n integer)");
  compareSpans(db, QStringLiteral("dd_span"), utc, chatham,
               {
                   {"array", "timestamptz[]", "'{\"2020-06-01 12:00:00+00\"}'", "'{\"2020-06-01 12:00:00+00\"}'", true},
                   {"array, a microsecond apart", "timestamptz[]", "'{\"2020-06-01 12:00:00+00\"}'",
                    "'{\"2020-06-01 12:00:00.000001+00\"}'", false},
                   {"range", "tstzrange", "'[2020-06-01 12:00:00+00, 2020-06-02 00:00:00+00)'",
                    "'[2020-06-01 12:00:00+00, 2020-06-02 00:00:00+00)'", true},
                   {"multirange", "tstzmultirange", "'{[2020-06-01 12:00:00+00, 2020-06-02 00:00:00+00)}'",
                    "'{[2020-06-01 12:00:00+00, 2020-06-02 00:00:00+00)}'", true},
                   {"row", "dd_stamped", "ROW('2020-06-01 12:00:00+00', 1)", "ROW('2020-06-01 12:00:00+00', 1)", true},
                   {"multirange, a microsecond apart", "tstzmultirange",
                    "'{[2020-06-01 12:00:00+00, 2020-06-02 00:00:00+00)}'",
                    "'{[2020-06-01 12:00:00+00, 2020-06-02 00:00:00.000001+00)}'", false},
               },
               "TimeZone", QStringLiteral("Pacific/Chatham"));
}

// Intervals, alone and inside an array, read by a session of the default IntervalStyle and one of
// sql_standard (a data source's ConnSettings) compare as the intervals they are; a microsecond
// apart they differ. The second session keeps its style.
TEST(DataDiffZones, IntervalsCompareAlikeInSessionsOfAnotherIntervalStyle) {
  KORVEL_REQUIRE_PG();
  const TDriverSide plain{"postgres", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("UTC"), TDriverKind::PostgreSQL};
  RegisterDsn(QStringLiteral("KT PG sql_standard"),
              {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
               QStringLiteral("Port=") + PgInfo().Port, QStringLiteral("Database=") + PgInfo().Database,
               QStringLiteral("ConnSettings=SET IntervalStyle='sql_standard'")});
  const TDriverSide standard{"sql_standard", PgInfo().User, PgInfo().Password, QStringLiteral("KT PG sql_standard"),
                             TDriverKind::PostgreSQL};
  TDirectDB db(nullptr, plain.user, plain.password, plain.dsn, true);
  compareSpans(db, QStringLiteral("dd_style"), plain, standard,
               {
                   {"interval", "interval", "'85 years 10 mons 17 days -755:07:53.176779'",
                    "'85 years 10 mons 17 days -755:07:53.176779'", true},
                   {"array of intervals", "interval[]", "'{\"-1 mons +2 days\"}'", "'{\"-1 mons +2 days\"}'", true},
                   {"interval, a microsecond apart", "interval", "'1 day 02:00:00'", "'1 day 02:00:00.000001'", false},
               },
               "IntervalStyle", QStringLiteral("sql_standard"));
}

// MariaDB TIMESTAMP values name instants, shown in the session's zone: the same table read by
// sessions of two zones (UTC and +05:30) holds the same instants, and so do a PostgreSQL timestamptz
// read in Asia/Kolkata and a MariaDB TIMESTAMP read in UTC; a microsecond apart they differ. A
// DATETIME names no instant and keeps comparing as the local time it is.
TEST(DataDiffZones, MariaDBTimestampsCompareAsInstants) {
  KORVEL_REQUIRE_MARIA();
  KORVEL_REQUIRE_PG();
  QString database;
  const TDriverSide utc{"MariaDB UTC", MariaInfo().User, MariaInfo().Password,
                        NewMariaDatabaseDsn("ddzone", &database), TDriverKind::MariaDB};
  ASSERT_FALSE(utc.dsn.isEmpty());
  const TDriverSide india{"MariaDB +05:30", MariaInfo().User, MariaInfo().Password,
                          MariaDsnWith(database, {QStringLiteral("InitStmt=SET time_zone='+05:30'")}),
                          TDriverKind::MariaDB};
  const TDriverSide kolkata{"PostgreSQL Kolkata", PgInfo().User, PgInfo().Password,
                            exact::PgZoneDsn("Asia/Kolkata"), TDriverKind::PostgreSQL};
  TDirectDB maria(nullptr, utc.user, utc.password, utc.dsn, true);
  Exec(maria, "CREATE TABLE stamps (id int primary key, t timestamp(6) null, d datetime(6) null)");
  Exec(maria, "INSERT INTO stamps VALUES (1, '2024-06-01 12:00:00', '2024-06-01 12:00:00'), "
              "(2, '2024-06-01 12:00:00.000001', '2024-06-01 12:00:00'), (3, NULL, NULL)");
  TDirectDB pg(nullptr, kolkata.user, kolkata.password, kolkata.dsn, true);
  Exec(pg, "DROP SCHEMA IF EXISTS dd_zone_m CASCADE");
  Exec(pg, "CREATE SCHEMA dd_zone_m");
  Exec(pg, "CREATE TABLE dd_zone_m.stamps (id integer primary key, t timestamptz, d timestamp)");
  Exec(pg, "INSERT INTO dd_zone_m.stamps VALUES (1, '2024-06-01 12:00:00+00', '2024-06-01 12:00:00'), "
           "(2, '2024-06-01 12:00:00.000002+00', '2024-06-01 12:00:00'), (3, NULL, NULL)");
  struct TCase {
    const TDriverSide& a;
    const TDriverSide& b;
    const char* schemaA;
    QStringList records;
  };
  const TCase cases[] = {
      {utc, india, "", {}},
      {india, utc, "", {}},
      {kolkata, utc, "dd_zone_m",
       {"Partial Match| id = 2|t:2024-06-01 17:30:00.000002+05:30/2024-06-01 12:00:00.000001+00:00"}},
      {kolkata, india, "dd_zone_m",
       {"Partial Match| id = 2|t:2024-06-01 17:30:00.000002+05:30/2024-06-01 17:30:00.000001+05:30"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.a.name.toStdString() + " against " + c.b.name.toStdString());
    EXPECT_EQ(CompareAcross(c.a, c.b, "stamps", "id", QString::fromLatin1(c.schemaA)), c.records);
  }
  // As a key, a TIMESTAMP read in +05:30 is found in a timestamptz read in UTC.
  const TDriverSide pgUtc{"PostgreSQL UTC", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("UTC"),
                          TDriverKind::PostgreSQL};
  Exec(maria, "CREATE TABLE keyed (t timestamp(6) primary key, v varchar(10))");
  Exec(maria, "INSERT INTO keyed VALUES ('2024-06-01 12:00:00', 'x'), ('2024-06-01 12:00:00.000001', 'y')");
  Exec(pg, "CREATE TABLE dd_zone_m.keyed (t timestamptz primary key, v varchar(10))");
  Exec(pg, "INSERT INTO dd_zone_m.keyed VALUES ('2024-06-01 12:00:00+00', 'x'), ('2024-06-01 12:00:00.000001+00', 'y')");
  EXPECT_EQ(CompareAcross(india, pgUtc, "keyed", "t", "", "dd_zone_m"), QStringList());
}

// A TIMESTAMP key is looked up in MariaDB as the instant it names, whatever the zones of the two
// sessions (MariaDB reads a date-time as the local time of its session and ignores an offset): the
// same rows in two databases read in two zones (also -07:00 against +01:00, and a zone whose clocks
// go back an hour, made here, with both instants of a local time that repeats) are equal, and a key
// a microsecond apart is not found, from a MariaDB TIMESTAMP and from a PostgreSQL timestamptz, in
// blocks and (a NULL in a second key) alone.

// A MariaDB TIMESTAMP read in a zone whose clocks go back, compared with a column without a zone
// (a PostgreSQL timestamp, a DATETIME) that holds its times in UTC, as the transfer copies them:
// the two instants Korvel/Fold shows as one local time are found equal to their own times, and a
// time a second off is found.
TEST(DataDiffZones, MariaDBTimestampsAgainstTimesWithoutAZoneAreReadInUtc) {
  KORVEL_REQUIRE_MARIA();
  KORVEL_REQUIRE_PG();
  QString database;
  const QString plain = NewMariaDatabaseDsn("ddfold", &database);
  TDirectDB maria(nullptr, MariaInfo().User, MariaInfo().Password, plain, true);
  ASSERT_TRUE(PlantMariaFoldZone(maria));
  Exec(maria, "CREATE TABLE stamps (id int primary key, t timestamp(6) null)");
  Exec(maria, "SET time_zone = '+00:00'");
  Exec(maria, "INSERT INTO stamps VALUES (1, '2024-10-27 00:30:00'), (2, '2024-10-27 01:30:00'), (3, NULL), "
              "(4, '2024-06-01 12:00:00')");
  const auto inFold = [](const QString& database) {
    return TDriverSide{"MariaDB Korvel/Fold", MariaInfo().User, MariaInfo().Password,
                       MariaDsnWith(database, {QStringLiteral("InitStmt=SET time_zone='Korvel/Fold'")}),
                       TDriverKind::MariaDB};
  };
  const TDriverSide fold = inFold(database);
  // The copy in DATETIME, in another database.
  QString copies;
  TDirectDB copy(nullptr, MariaInfo().User, MariaInfo().Password, NewMariaDatabaseDsn("ddfoldc", &copies), true);
  Exec(copy, "CREATE TABLE stamps (id int primary key, t datetime(6) null)");
  Exec(copy, "INSERT INTO stamps VALUES (1, '2024-10-27 00:30:00'), (2, '2024-10-27 01:30:00'), (3, NULL), "
             "(4, '2024-06-01 12:00:01')");
  const TDriverSide kolkata{"PostgreSQL Kolkata", PgInfo().User, PgInfo().Password,
                            exact::PgZoneDsn("Asia/Kolkata"), TDriverKind::PostgreSQL};
  TDirectDB pg(nullptr, kolkata.user, kolkata.password, kolkata.dsn, true);
  Exec(pg, "DROP SCHEMA IF EXISTS dd_fold CASCADE");
  Exec(pg, "CREATE SCHEMA dd_fold");
  Exec(pg, "CREATE TABLE dd_fold.stamps (id integer primary key, t timestamp)");
  Exec(pg, "INSERT INTO dd_fold.stamps VALUES (1, '2024-10-27 00:30:00'), (2, '2024-10-27 01:30:00'), (3, NULL), "
           "(4, '2024-06-01 12:00:01')");
  const QStringList found{"Partial Match| id = 4|t:2024-06-01 12:00:00.000000/2024-06-01 12:00:01"};
  EXPECT_EQ(CompareAcross(fold, kolkata, "stamps", "id", "", "dd_fold"), found);
  EXPECT_EQ(CompareAcross(kolkata, fold, "stamps", "id", "dd_fold"),
            QStringList{"Partial Match| id = 4|t:2024-06-01 12:00:01/2024-06-01 12:00:00.000000"});
  EXPECT_EQ(CompareAcross(fold, inFold(copies), "stamps", "id"),
            QStringList{"Partial Match| id = 4|t:2024-06-01 12:00:00.000000/2024-06-01 12:00:01.000000"});
}

// The report's key clause of a key found as an instant in B's MariaDB TIMESTAMP t: by its seconds
// since 1970, as the comparison's own lookups find it.
QString InstantKey(const char* seconds) {
  return QStringLiteral("UNIX_TIMESTAMP(t) = %1 AND t BETWEEN FROM_UNIXTIME(%1) AND FROM_UNIXTIME(%1 + "
                        "IF(UNIX_TIMESTAMP(FROM_UNIXTIME(%1)) = %1, 0, 7200))")
      .arg(QLatin1String(seconds));
}

TEST(DataDiffZones, MariaDBTimestampKeysAreFoundAsInstants) {
  KORVEL_REQUIRE_MARIA();
  KORVEL_REQUIRE_PG();
  QString databaseA, databaseB;
  const QString dsnA = NewMariaDatabaseDsn("ddkeyA", &databaseA), dsnB = NewMariaDatabaseDsn("ddkeyB", &databaseB);
  ASSERT_FALSE(dsnA.isEmpty());
  ASSERT_FALSE(dsnB.isEmpty());
  auto maria = [](const QString& database, const char* zone) {
    return TDriverSide{QStringLiteral("MariaDB ") + QLatin1String(zone), MariaInfo().User, MariaInfo().Password,
                       MariaDsnWith(database, {QStringLiteral("InitStmt=SET time_zone='%1'").arg(QLatin1String(zone))}),
                       TDriverKind::MariaDB};
  };
  const TDriverSide utcA = maria(databaseA, "+00:00"), indiaA = maria(databaseA, "+05:30"),
                    plusOneA = maria(databaseA, "+01:00");
  const TDriverSide utcB = maria(databaseB, "+00:00"), indiaB = maria(databaseB, "+05:30"),
                    minusSevenB = maria(databaseB, "-07:00");
  // Korvel/Fold (PlantMariaFoldZone), where 02:30 local on 2024-10-27 is 00:30 and 01:30 UTC.
  const TDriverSide foldA = maria(databaseA, "Korvel/Fold"), foldB = maria(databaseB, "Korvel/Fold");
  const TDriverSide pgUtc{"PostgreSQL UTC", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("UTC"),
                          TDriverKind::PostgreSQL};
  const TDriverSide kolkata{"PostgreSQL Kolkata", PgInfo().User, PgInfo().Password, exact::PgZoneDsn("Asia/Kolkata"),
                            TDriverKind::PostgreSQL};
  // In UTC; B's planted table holds the second one a microsecond later. The third row's second key
  // is NULL: it is looked up alone.
  const char* const stamps[] = {"2024-06-01 12:00:00", "2024-06-01 12:00:00.000001", "2024-10-27 01:30:00.5",
                                "1970-01-01 00:00:01", "2038-01-19 03:14:07.999999", "2024-10-27 00:30:00.5"};
  TDirectDB a(nullptr, utcA.user, utcA.password, utcA.dsn, true), b(nullptr, utcB.user, utcB.password, utcB.dsn, true);
  ASSERT_TRUE(PlantMariaFoldZone(a));
  TDirectDB pg(nullptr, pgUtc.user, pgUtc.password, pgUtc.dsn, true);
  Exec(pg, "DROP SCHEMA IF EXISTS dd_zone_k CASCADE");
  Exec(pg, "CREATE SCHEMA dd_zone_k");
  for (const QString table : {"keyed", "planted"}) {
    for (TDirectDB* db : {&a, &b})
      Exec(*db, QStringLiteral("CREATE TABLE %1 (t timestamp(6) null, k int null, v varchar(10), KEY (t))").arg(table));
    Exec(pg, QStringLiteral("CREATE TABLE dd_zone_k.%1 (t timestamptz, k integer, v varchar(10))").arg(table));
    for (int i = 0; i < int(std::size(stamps)); ++i) {
      const QString stamp = QLatin1String(stamps[i]);
      const QString planted = table == "planted" && i == 1 ? QStringLiteral("2024-06-01 12:00:00.000002") : stamp;
      const QString k = i == 2 ? QStringLiteral("NULL") : QString::number(i);
      Exec(a, QStringLiteral("INSERT INTO %1 VALUES ('%2', %3, 'x')").arg(table, stamp, k));
      Exec(b, QStringLiteral("INSERT INTO %1 VALUES ('%2', %3, 'x')").arg(table, planted, k));
      Exec(pg, QStringLiteral("INSERT INTO dd_zone_k.%1 VALUES ('%2+00', %3, 'x')").arg(table, stamp, k));
    }
  }
  struct TCase {
    const TDriverSide& a;
    const TDriverSide& b;
    const char* schemaA;
    QString planted; // the record of the planted table's row
  };
  const TCase cases[] = {
      {utcA, indiaB, "", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {indiaA, utcB, "", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {plusOneA, minusSevenB, "", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {utcA, foldB, "", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {foldA, utcB, "", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {pgUtc, foldB, "dd_zone_k", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {kolkata, utcB, "dd_zone_k", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
      {pgUtc, indiaB, "dd_zone_k", "No found| " + InstantKey("1717243200.000001000") + " and k = 1|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.a.name.toStdString() + " against " + c.b.name.toStdString());
    const QString schemaA = QString::fromLatin1(c.schemaA);
    for (const char* key : {"t", "t,k"}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(CompareAcross(c.a, c.b, "keyed", key, schemaA), QStringList());
    }
    EXPECT_EQ(CompareAcross(c.a, c.b, "planted", "t,k", schemaA), QStringList{c.planted});
  }
}

// The report's query that looks a record up finds its row when the user runs it in B, in a session
// of any zone, by a TIMESTAMP key read as the instant it names: also each of the two instants of
// the hour a zone's clocks go back. (MariaDB ignores an offset written with a date-time.)
TEST(DataDiffZones, TheReportsLookupOfATimestampKeyFindsItsRowInAnyZone) {
  KORVEL_REQUIRE_MARIA();
  QString databaseA, databaseB;
  const QString dsnA = NewMariaDatabaseDsn("ddlookA", &databaseA), dsnB = NewMariaDatabaseDsn("ddlookB", &databaseB);
  ASSERT_FALSE(dsnA.isEmpty());
  ASSERT_FALSE(dsnB.isEmpty());
  auto maria = [](const QString& database, const char* zone) {
    return TDriverSide{QStringLiteral("MariaDB ") + QLatin1String(zone), MariaInfo().User, MariaInfo().Password,
                       MariaDsnWith(database, {QStringLiteral("InitStmt=SET time_zone='%1'").arg(QLatin1String(zone))}),
                       TDriverKind::MariaDB};
  };
  TDirectDB a(nullptr, MariaInfo().User, MariaInfo().Password, dsnA, true);
  TDirectDB b(nullptr, MariaInfo().User, MariaInfo().Password, dsnB, true);
  ASSERT_TRUE(PlantMariaFoldZone(a));
  // In UTC: an ordinary instant, and the two instants Korvel/Fold shows as 02:30:00.5.
  const char* const rows[][2] = {
      {"2024-06-01 12:00:00.000001", "one"}, {"2024-10-27 00:30:00.5", "two"}, {"2024-10-27 01:30:00.5", "three"}};
  for (TDirectDB* db : {&a, &b}) {
    Exec(*db, "SET time_zone = '+00:00'");
    Exec(*db, "CREATE TABLE keyed (t timestamp(6) primary key, v varchar(10))");
    for (const auto& r : rows)
      Exec(*db, QStringLiteral("INSERT INTO keyed VALUES ('%1', '%2')")
                    .arg(QLatin1String(r[0]), db == &a ? QStringLiteral("a") : QLatin1String(r[1])));
  }
  QStringList lookups;
  const QStringList records = CompareAcross(maria(databaseA, "+05:30"), maria(databaseB, "-07:00"), "keyed", "t",
                                            QString(), QString(), &lookups);
  ASSERT_EQ(records.size(), int(std::size(rows))) << records.join(u'\n').toStdString();
  for (const char* zone : {"+00:00", "+05:30", "-07:00", "Korvel/Fold"}) {
    TDirectDB user(nullptr, MariaInfo().User, MariaInfo().Password, maria(databaseB, zone).dsn, true);
    for (int i = 0; i < lookups.size(); ++i) {
      SCOPED_TRACE(std::string(zone) + ": " + lookups[i].toStdString());
      QStringList found;
      if (user.ExecSQL(lookups[i]))
        while (user.Fetch())
          found << user.GetData(2, 100, "NULL");
      user.CloseCursor();
      EXPECT_EQ(found, QStringList{QLatin1String(rows[i][1])});
    }
  }
}

// A binary key is looked up by its bytes on each driver, and the report's key clause writes it as
// B's hex literal.
TEST(DataDiffBinary, BinaryKeysAreFoundAndShownAsHex) {
  for (const TDriverSide& side : EmptySides()) {
    SCOPED_TRACE(side.name.toStdString());
    const TTwoOfOne two = TwoOf(side);
    const TDriverSide& other = two.b;
    const QString &schemaA = two.schemaA, &schemaB = two.schemaB;
    TDirectDB a(nullptr, side.user, side.password, side.dsn, true), b(nullptr, other.user, other.password, other.dsn, true);
    const QString type = side.is(TDriverKind::SQLite) ? "blob" : side.is(TDriverKind::PostgreSQL) ? "bytea" : "varbinary(10)";
    for (auto [db, schema] : {std::pair(&a, schemaA), std::pair(&b, schemaB)})
      Exec(*db, "CREATE TABLE " + db->QuoteName(schema, "keyed") + " (k " + type + " primary key, v varchar(10))");
    const QString ta = a.QuoteName(schemaA, "keyed"), tb = b.QuoteName(schemaB, "keyed");
    Exec(a, QStringLiteral("INSERT INTO %1 VALUES (%2, 'a'), (%3, 'same'), (%4, 'gone')")
                .arg(ta, BinaryLiteral(side.kind, "00FF"), BinaryLiteral(side.kind, "41"), BinaryLiteral(side.kind, "4120")));
    Exec(b, QStringLiteral("INSERT INTO %1 VALUES (%2, 'b'), (%3, 'same'), (%4, 'other')")
                .arg(tb, BinaryLiteral(side.kind, "00FF"), BinaryLiteral(side.kind, "41"), BinaryLiteral(side.kind, "41200A")));
    const QString literal = side.is(TDriverKind::PostgreSQL) ? "E'\\\\x%1'" : "X'%1'";
    EXPECT_EQ(CompareAcross(side, other, "keyed", "k", schemaA, schemaB),
              (QStringList{"Partial Match| k = " + literal.arg("00FF") + "|v:a/b", "No found| k = " + literal.arg("4120") + "|"}));
  }
}

// A MariaDB BIT column against a column that is no MariaDB BIT (a SQLite or PostgreSQL integer, a
// PostgreSQL bit(n) or bit varying) compares the numbers the bits hold, whichever side is the
// pivot: equal numbers match, others are shown as numbers, each side's keys are found in the
// other's column, and the report's lookup of a BIT key finds its row in B. Table vals has integer
// keys and bits only as values.
TEST(DataDiffBinary, MariaDBBitsCompareAsTheirNumbersAgainstOtherColumns) {
  KORVEL_REQUIRE_MARIA();
  const TDriverSide maria{"MariaDB", MariaInfo().User, MariaInfo().Password, NewMariaDatabaseDsn("ddbits"),
                          TDriverKind::MariaDB};
  TDirectDB m(nullptr, maria.user, maria.password, maria.dsn, true);
  Exec(m, "CREATE TABLE bits (k bit(5) primary key, v bit(12))");
  Exec(m, "INSERT INTO bits VALUES (1, 20), (2, 7), (3, 4095), (21, 0), (4, NULL)");
  Exec(m, "CREATE TABLE vals (k integer primary key, v bit(12))");
  Exec(m, "INSERT INTO vals SELECT k + 0, v FROM bits");
  // The other side: the same rows but row 2's value (8) and key 21 (30).
  const char* const otherRows = "(1, 20), (2, 8), (3, 4095), (30, 0), (4, NULL)";
  std::vector<std::pair<TDriverSide, QString>> others; // a side and its schema
  const TDriverSide sqlite{"SQLite", "anyone", QString(), NewSqliteDsn(nullptr, "ddbits"), TDriverKind::SQLite};
  {
    TDirectDB s(nullptr, sqlite.user, sqlite.password, sqlite.dsn, true);
    Exec(s, "CREATE TABLE bits (k integer primary key, v integer)");
    Exec(s, QStringLiteral("INSERT INTO bits VALUES ") + QLatin1String(otherRows));
    Exec(s, "CREATE TABLE vals (k integer primary key, v integer)");
    Exec(s, "INSERT INTO vals SELECT k, v FROM bits");
  }
  others.push_back({sqlite, QString()});
  if (PgInfo().Available()) {
    const TDriverSide pg{"PostgreSQL", PgInfo().User, PgInfo().Password, NewPgDatabaseDsn("ddbits"),
                         TDriverKind::PostgreSQL};
    TDirectDB p(nullptr, pg.user, pg.password, pg.dsn, true);
    Exec(p, "CREATE SCHEMA ints");
    Exec(p, "CREATE TABLE ints.bits (k integer primary key, v integer)");
    Exec(p, QStringLiteral("INSERT INTO ints.bits VALUES ") + QLatin1String(otherRows));
    Exec(p, "CREATE SCHEMA bitn");
    Exec(p, "CREATE TABLE bitn.bits (k bit(5) primary key, v bit(12))");
    Exec(p, QStringLiteral("INSERT INTO bitn.bits SELECT k::bit(5), v::bit(12) FROM ints.bits"));
    Exec(p, "CREATE SCHEMA varb");
    Exec(p, "CREATE TABLE varb.bits (k integer primary key, v bit varying(12))");
    Exec(p, QStringLiteral("INSERT INTO varb.bits SELECT k, v::bit(12)::varbit FROM ints.bits"));
    // PostgreSQL's bit strings against SQLite's integers: the same numbers, both ways.
    for (const char* schema : {"bitn", "varb"}) {
      SCOPED_TRACE(schema);
      EXPECT_EQ(CompareAcross(pg, sqlite, "bits", "k", QLatin1String(schema)), QStringList());
      EXPECT_EQ(CompareAcross(sqlite, pg, "bits", "k", QString(), QLatin1String(schema)), QStringList());
    }
    for (const char* schema : {"ints", "bitn", "varb"}) {
      Exec(p, QStringLiteral("CREATE TABLE %1.vals (k integer primary key, v %2)")
                  .arg(QLatin1String(schema), schema == QLatin1String("ints")   ? QStringLiteral("integer")
                                              : schema == QLatin1String("bitn") ? QStringLiteral("bit(12)")
                                                                                : QStringLiteral("bit varying(12)")));
      Exec(p, QStringLiteral("INSERT INTO %1.vals SELECT k::integer, v FROM %1.bits").arg(QLatin1String(schema)));
      others.push_back({pg, QLatin1String(schema)});
    }
  }
  for (const auto& [other, schema] : others) {
    SCOPED_TRACE((other.name + u' ' + schema).toStdString());
    // The key clause is written for B: a number, or a PostgreSQL bit(n)'s binary digits.
    const QString key21 = schema == "bitn" ? QStringLiteral("'10101'") : QStringLiteral("21");
    QStringList lookups;
    EXPECT_EQ(CompareAcross(maria, other, "bits", "k", QString(), schema, &lookups),
              (QStringList{"Partial Match| k = " + QString(schema == "bitn" ? "'00010'" : "2") + "|v:7/8",
                           "No found| k = " + key21 + "|"}));
    if (!lookups.isEmpty()) {
      TDirectDB b(nullptr, other.user, other.password, other.dsn, true);
      ASSERT_TRUE(b.ExecSQL(lookups[0])) << lookups[0].toStdString();
      EXPECT_TRUE(b.Fetch()) << lookups[0].toStdString();
      b.CloseCursor();
    }
    EXPECT_EQ(CompareAcross(other, maria, "bits", "k", schema, QString()),
              (QStringList{"Partial Match| k = 2|v:8/7", "No found| k = 30|"}));
    EXPECT_EQ(CompareAcross(maria, other, "vals", "k", QString(), schema),
              (QStringList{"Partial Match| k = 2|v:7/8", "No found| k = 21|"}));
    EXPECT_EQ(CompareAcross(other, maria, "vals", "k", schema, QString()),
              (QStringList{"Partial Match| k = 2|v:8/7", "No found| k = 30|"}));
  }
}

// A server's error that quotes a key holding control bytes says them escaped, never as raw bytes.
TEST(DataDiffBinary, ErrorsQuotingAKeyEscapeItsControlBytes) {
  KORVEL_REQUIRE_PG();
  const TDriverSide sqlite{"SQLite", "anyone", QString(), NewSqliteDsn(nullptr, "ddesc"), TDriverKind::SQLite};
  const TDriverSide pg{"PostgreSQL", PgInfo().User, PgInfo().Password, NewPgDatabaseDsn("ddesc"), TDriverKind::PostgreSQL};
  TDirectDB s(nullptr, sqlite.user, sqlite.password, sqlite.dsn, true), p(nullptr, pg.user, pg.password, pg.dsn, true);
  Exec(s, "CREATE TABLE keyed (k text primary key, v integer)");
  Exec(s, "INSERT INTO keyed VALUES ('a' || char(1) || char(10) || 'b', 1)");
  Exec(p, "CREATE TABLE keyed (k integer primary key, v integer)");
  const QStringList got = CompareAcross(sqlite, pg, "keyed", "k");
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].startsWith("Error|")) << got[0].toStdString();
  EXPECT_TRUE(got[0].contains(QLatin1String("a\\x01\\x0Ab"))) << got[0].toStdString();
  const QString error = got[0].section(u'|', 2);
  EXPECT_FALSE(std::any_of(error.cbegin(), error.cend(), [](QChar c) { return c.unicode() < 0x20; })) << got[0].toStdString();
}

// A text that holds a NUL is compared whole, in a TEXT column and in an untyped one.
TEST(DataDiffExactValues, TextsHoldingANulAreComparedWhole) {
  for (const char* type : {"text", ""}) {
    SCOPED_TRACE(type);
    const TSides s = SqlitePair("ddnA", "ddnB");
    TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
    for (TDirectDB* db : {&a, &b})
      Exec(*db, QStringLiteral("CREATE TABLE t (id integer primary key, v %1)").arg(QString::fromLatin1(type)));
    Exec(a, "INSERT INTO t VALUES (1, 'A' || char(0) || 'B'), (2, 'A' || char(0) || 'B')");
    Exec(b, "INSERT INTO t VALUES (1, 'A'), (2, 'A' || char(0) || 'B')");
    const QStringList got = CompareTable(s, "t", "id");
    ASSERT_EQ(got.size(), 1) << got.join(u'\n').toStdString();
    EXPECT_EQ(got[0], QStringLiteral("Partial Match| id = 1|v:A") + QChar(0) + QStringLiteral("B/A"));
  }
}

// A table of more columns than SQLite's JSON array takes (127) is read column by column, as whole.
TEST(DataDiffExactValues, TablesWiderThanARowValueAreComparedColumnByColumn) {
  const TSides s = SqlitePair("ddwA", "ddwB");
  TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
  QStringList defs, values;
  for (int i = 1; i <= 130; ++i)
    defs << QStringLiteral("c%1").arg(i);
  for (TDirectDB* db : {&a, &b})
    Exec(*db, QStringLiteral("CREATE TABLE t (id integer primary key, %1)").arg(defs.join(u',')));
  const QString rows = QStringLiteral("INSERT INTO t (id, c1, c2, c130) VALUES (1, 'A' || char(0) || 'B', 1.5, %1), "
                                      "(2, 'A' || char(0) || 'B', %2, 'z'), (3, 'x', 2, 'y')");
  Exec(a, rows.arg("'x'", "0.1 + 0.2"));
  Exec(b, rows.arg("'y'", "0.3"));
  const QStringList got = CompareTable(s, "t", "id");
  ASSERT_EQ(got.size(), 2) << got.join(u'\n').toStdString();
  EXPECT_EQ(got[0], QStringLiteral("Partial Match| id = 1|c130:x/y"));
  EXPECT_TRUE(got[1].startsWith(QStringLiteral("Partial Match| id = 2|c2:0.30000000000000004/0.3"))) << got[1].toStdString();
}

// Keys of TEXT affinity (and of none) are read whole and looked up by their exact bytes: keys that
// differ only after a NUL are rows of their own, each way, and a key holding a NUL is found in B.
// The report's WHERE writes such a key as its bytes cast to text, which SQLite reads back whole.
TEST(DataDiffExactValues, TextKeysHoldingANulAreLookedUpWhole) {
  for (const char* type : {"text", "varchar(20)", ""}) {
    SCOPED_TRACE(type);
    const TSides s = SqlitePair("ddnkA", "ddnkB");
    TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
    for (TDirectDB* db : {&a, &b})
      Exec(*db, QStringLiteral("CREATE TABLE t (k %1 PRIMARY KEY, v varchar(10))").arg(QString::fromLatin1(type)));
    Exec(a, "INSERT INTO t VALUES ('A' || char(0) || 'B', 'same'), ('A' || char(0) || 'C', 'c'), ('A', 'only A'), "
            "('A' || char(0) || 'D', 'only A')");
    Exec(b, "INSERT INTO t VALUES ('A' || char(0) || 'B', 'same'), ('A' || char(0) || 'C', 'x'), "
            "('A' || char(0) || 'E', 'only B')");
    qint64 lookups = 0;
    EXPECT_EQ(CompareTable(s, "t", "k", &lookups),
              QStringList({"Partial Match| k = CAST(X'410043' AS TEXT)|v:c/x", "No found| k = 'A'|",
                           "No found| k = CAST(X'410044' AS TEXT)|"}));
    EXPECT_EQ(lookups, 1) << "the rows are looked up in one block";
    TSides back = s;
    std::swap(back.dsnA, back.dsnB);
    EXPECT_EQ(CompareTable(back, "t", "k"),
              QStringList({"Partial Match| k = CAST(X'410043' AS TEXT)|v:x/c", "No found| k = CAST(X'410045' AS TEXT)|"}));
  }
}

// Number keys of SQLite are looked up as the numbers they are: integers past 32 bits and doubles
// whose shortest digits SQLite's own reader of a number's text takes for another double are found,
// in a column of any affinity.
TEST(DataDiffExactValues, NumberKeysAreLookedUpWhole) {
  const QStringList keys = {"3000000000", "9223372036854775807", "-9223372036854775808", "0.1",
                            "6278832002361762 / 8589934592.0", "7535204407491802 * 16384.0", "-2.5e-300"};
  const struct {
    const char* type;
    const char* seven; // the key 7 as the report's clause writes it
  } columns[] = {{"integer", "7"}, {"real", "7.0"}, {"numeric", "7"}, {"", "7"}};
  for (const auto& [type, seven] : columns) {
    SCOPED_TRACE(type);
    const TSides s = SqlitePair("ddnumA", "ddnumB");
    TDirectDB a(nullptr, s.user, s.password, s.dsnA, true), b(nullptr, s.user, s.password, s.dsnB, true);
    for (TDirectDB* db : {&a, &b}) {
      Exec(*db, QStringLiteral("CREATE TABLE t (k %1, v varchar(10))").arg(QString::fromLatin1(type)));
      for (const QString& k : keys)
        Exec(*db, QStringLiteral("INSERT INTO t VALUES (%1, 'same')").arg(k));
    }
    Exec(a, "INSERT INTO t VALUES (7, 'a')");
    Exec(b, "INSERT INTO t VALUES (7, 'b')");
    EXPECT_EQ(CompareTable(s, "t", "k"), QStringList({QStringLiteral("Partial Match| k = %1|v:a/b").arg(seven)}));
  }
}

// A SQLite text key holding a NUL byte is looked up in the other servers whole: MariaDB finds the
// row of its exact bytes (not the one of the text up to the NUL); PostgreSQL, whose texts hold no
// NUL, cannot hold it, and the row is reported as one that could not be looked up.
TEST(DataDiffExactValues, TextKeysHoldingANulAcrossServers) {
  const std::vector<TDriverSide> sides = EmptySides();
  const TDriverSide& lite = sides.front();
  {
    TDirectDB db(nullptr, lite.user, lite.password, lite.dsn, true);
    Exec(db, "CREATE TABLE nulkey (k varchar(10), v varchar(10))");
    Exec(db, "INSERT INTO nulkey VALUES ('A' || char(0) || 'B', 'nul'), ('A', 'plain')");
  }
  int servers = 0;
  for (const TDriverSide& other : sides) {
    if (other.is(TDriverKind::SQLite))
      continue;
    ++servers;
    SCOPED_TRACE(other.name.toStdString());
    TDirectDB db(nullptr, other.user, other.password, other.dsn, true);
    Exec(db, "CREATE TABLE nulkey (k varchar(10), v varchar(10))");
    if (other.is(TDriverKind::MariaDB))
      Exec(db, "INSERT INTO nulkey VALUES (CONCAT('A', CHAR(0), 'B'), 'nul'), ('A', 'plain')");
    else
      Exec(db, "INSERT INTO nulkey VALUES ('A', 'plain')");
    const QStringList got = CompareAcross(lite, other, "nulkey", "k");
    if (other.is(TDriverKind::MariaDB)) {
      EXPECT_EQ(got, QStringList()) << got.join(u'\n').toStdString();
    } else {
      ASSERT_EQ(got.size(), 1) << got.join(u'\n').toStdString();
      EXPECT_TRUE(got[0].startsWith("Error")) << got[0].toStdString();
      EXPECT_TRUE(got[0].contains("NUL")) << got[0].toStdString();
    }
  }
  if (servers == 0)
    GTEST_SKIP() << "no server to look up in";
}

// Where both sides are SQLite, B tells the values that are stored as the pivot's: a value is the
// same only where its packed text is, NULL against a value differs, and a text that reads like a
// double is not the double.
TEST(DataDiffExactValues, ValuesToldTheSameByB) {
  // A column without a type keeps every value as it was written.
  ExpectPairs("", {
                      {"'x'", "NULL", "v:x/"},
                      {"NULL", "'x'", "v:/x"},
                      {"NULL", "NULL", ""},
                      {"1.5", "1.5", ""},
                      {"1.5", "'1.5'", ""},
                      {"'1.50'", "1.5", "v:1.50/1.5"},
                      {"2.0", "2", "v:2.0/2"},
                      {"0.1", "0.1000000000000001", "v:0.1/0.1000000000000001"},
                      {"123", "'123'", ""},
                      {"'a b'", "'a b'", ""},
                      {"'a b'", "'a B'", "v:a b/a B"},
                      {"x'4142'", "'4142'", ""},
                  });
}
