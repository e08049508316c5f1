// The test data generators over a fixed sequence of random draws: the NULL share, random texts,
// numbers and dates, format texts, unique values, sequences and padded keys, what one row writes
// into its parameter buffers; and the input sources that read text files.
#include "core/ORVExcep.h"
#include "gendata_support.h"
#include "support/TestSupport.h"
#include "testdata/DataHolder.h"
#include "testdata/ColumnType.h"
#include "testdata/GenData.h"
#include "testdata/TestDataDefaults.h"

#include <QDate>
#include <QFile>

#include <memory>

namespace {

// Each test gets an engine with no window over the fixture's rules and options. Its random source
// is replaced by a scripted one, which the engine then owns, while random keeps a raw pointer for
// feeding draws.
class GenValues : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    engine = std::make_unique<TGenData>(nullptr, &rules, &options, QStringLiteral("dsn"), QString(), QString());
    auto source = std::make_unique<TScriptedRandom>();
    random = source.get();
    engine->setRandomSource(std::move(source));
  }
  // The engine goes first because it points at rules; the rules are freed after it.
  void TearDown() override {
    engine.reset();
    qDeleteAll(rules);
  }

  // A rule and its parameter, with a buffer as the run binds it.
  TTDFieldInfo* Add(qint8 category, qint8 method, int size, int digits = 0) {
    // Rules start at 0 per cent NULL, so values appear unless a test raises it, and are named c1,
    // c2 and so on by position, the names that error messages must carry.
    auto* r = new TTDFieldInfo;
    r->category = category;
    r->method = method;
    r->columnSize = size;
    r->decimalDigits = digits;
    r->nullPercent = 0;
    r->columnName = QStringLiteral("c%1").arg(rules.size() + 1);
    rules << r;
    TQueryParam p;
    p.ColumnSize = quint32(size);
    p.DecimalDigits = qint16(digits);
    // Date and time columns take an ODBC timestamp structure; every other category is written as a
    // character text.
    p.CType = category == CategoryDateTime ? SQL_C_TYPE_TIMESTAMP : SQL_C_CHAR;
    p.AllocBuffer(ParamBufferBytes(category, size, digits));
    // push_back can move the vector's storage, so the engine receives params.data() only in Begin,
    // after every Add.
    params.push_back(std::move(p));
    return r;
  }
  void Begin() {
    // Parameter numbers are 1-based positions. mapParams links each rule to its parameter and
    // initState sets the starting values; tests call Begin again after changing a start value,
    // which restarts every sequence from its rule.
    for (int i = 0; i < rules.size(); ++i)
      rules[i]->paramNumber = i + 1;
    engine->mapParams(params.data(), int(params.size()));
    engine->initState(params.data(), int(params.size()));
  }
  // One call fills every parameter buffer with the next row's values.
  void Row() { engine->AssignData(params.data(), int(params.size())); }
  // A NULL indicator is shown as "<NULL>"; otherwise the buffer is read as a zero-terminated UTF-8
  // text.
  QString Value(int i) const {
    const TQueryParam& p = params[size_t(i)];
    if (p.Indicator == SQL_NULL_DATA)
      return QStringLiteral("<NULL>");
    return QString::fromUtf8(p.Buffer.get());
  }
  // ODBC keeps the fraction in billionths of a second, so dividing by 1,000,000 gives
  // milliseconds.
  QDateTime Stamp(int i) const {
    SQL_TIMESTAMP_STRUCT ts;
    std::memcpy(&ts, params[size_t(i)].Buffer.get(), sizeof ts);
    return QDateTime(QDate(ts.year, ts.month, ts.day),
                     QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u)));
  }
  // Draws 0, 1, ..., n - 1.
  static std::vector<int> Upto(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
      v.push_back(i);
    return v;
  }

  QList<TTDFieldInfo*> rules;
  TDGOptions options;
  std::vector<TQueryParam> params;
  std::unique_ptr<TGenData> engine;
  TScriptedRandom* random = nullptr;
};

} // namespace

TEST_F(GenValues, NullShareFollowsThePercentage) {
  struct Case {
    int percent;
    int nullsOf100;
  };
  // With draws 0 to 99, one each, a draw at or below the percentage gives NULL: 30 per cent counts
  // draws 0 to 30, so 31 of 100, and 99 counts all 100. 0 and 100 decide without a draw, as the
  // check below shows.
  for (const Case c : {Case{0, 0}, Case{100, 100}, Case{30, 31}, Case{50, 51}, Case{99, 100}}) {
    random->Feed(Upto(100));
    int nulls = 0;
    for (int i = 0; i < 100; ++i)
      nulls += engine->isNull(c.percent);
    EXPECT_EQ(nulls, c.nullsOf100) << "percentage " << c.percent;
  }
  // One draw is fed, yet neither 0 nor 100 may take it.
  random->Feed({5});
  engine->isNull(0);
  engine->isNull(100);
  EXPECT_EQ(random->Taken(), 0) << "0 and 100 need no draw";
}

TEST_F(GenValues, RandomBitIsNeverNullAndOnInAbout51Of100) {
  // nullPercent 100 has no effect on a bit column drawn at random.
  Add(CategoryBit, MethodRandom, 1)->nullPercent = 100;
  Begin();
  random->Feed(Upto(100));
  int on = 0;
  for (int i = 0; i < 100; ++i) {
    Row();
    ASSERT_NE(Value(0), QStringLiteral("<NULL>")) << "row " << i;
    on += Value(0) == QStringLiteral("1");
  }
  // Draws 0 to 99 switch the bit on in 51 of the 100 rows.
  EXPECT_EQ(on, 51);
}

TEST(GenSeed, TwoRunsStartedInTheSameSecondDrawDifferently) {
  // The engine's own source, seeded at the start of a run: two runs in one second differ.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // a and b each use their engine's own source, not a scripted one.
    TGenData a, b;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    a.fillRandomBuffer();
    b.fillRandomBuffer();
    // If a second boundary falls between the fills, the two seeds may differ for that reason
    // alone, so the attempt is dropped; five such attempts fail the test.
    if (QDateTime::currentSecsSinceEpoch() != second)
      continue; // the second turned between the two: try again
    EXPECT_NE(a.randomBuffer().toByteArray(), b.randomBuffer().toByteArray());
    return;
  }
  FAIL() << "no two runs in one second";
}

TEST_F(GenValues, RandomStringsAreWindowsOfTheRandomBuffer) {
  // Each byte is 49 plus its draw, so draw 0 gives '1', and the 74 draws are reused in turn,
  // repeating the pattern every 74 bytes.
  random->Feed(Upto(74));
  engine->fillRandomBuffer();
  const QByteArray buffer = engine->randomBuffer().toByteArray();
  ASSERT_EQ(buffer.size(), RandomBufferSize);
  for (int i = 0; i < RandomBufferSize; ++i)
    ASSERT_EQ(buffer[i], char(i % 74 + 49)) << "position " << i;

  struct Case {
    const char* name;
    int length;
    bool full;
    std::vector<int> draws;
    QByteArray expected;
  };
  // A window starts at the first draw. When not full, the second draw is a percentage of the
  // length, raised by 5 below 5: length 20 and 50 give 10 bytes, length 30 and 2 give 7 per cent
  // or 2 bytes, length 1 and 99 give 0 bytes. A full window takes only the start; lengths over
  // 1023 are held to 1023.
  const QList<Case> cases = {
      {"cut to half", 20, false, {10, 50}, buffer.mid(10, 10)},
      {"full length", 20, true, {10}, buffer.mid(10, 20)},
      {"a share below 5 counts 5 more", 30, false, {0, 2}, buffer.mid(0, 2)},
      {"length 1 often gives the empty text", 1, false, {3, 99}, QByteArray()},
      {"a window past the end moves back inside", 1023, true, {1000, 900}, buffer.mid(1, 1023)},
      {"at most 1023 characters", 5000, true, {0}, buffer.mid(0, 1023)},
  };
  for (const Case& c : cases) {
    random->Feed(c.draws);
    EXPECT_EQ(engine->randomString(c.length, c.full), c.expected) << c.name;
  }
}

TEST_F(GenValues, FormatCharactersExpandFromTheDraws) {
  struct Case {
    const char* format;
    std::vector<int> draws;
    int maxLength;
    const char* expected;
  };
  // '#' takes one digit per draw, so draws 1 to 9 give 123-45-6789. A backslash copies the next
  // character as it stands and a trailing backslash writes nothing; maxLength 3 stops an
  // eight-digit format at "123"; a two-byte UTF-8 character is copied whole.
  const QList<Case> cases = {
      {"###-##-####", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 100, "123-45-6789"},
      {"$%@^", {27, 30, 35, 27}, 10, "B49b"},
      {"~~~", {10, 7, 90, 20, 2, 95, 80, 3}, 10, "7Cd"},
      {"\\#\\$#", {4}, 10, "#$4"},
      {"AB\\", {0}, 10, "AB"},
      {"########", {1, 2, 3, 4, 5, 6, 7, 8}, 3, "123"},
      {"\xc3\xa9#", {5}, 10, "\xc3\xa9" "5"},
  };
  for (const Case& c : cases) {
    random->Feed(c.draws);
    EXPECT_EQ(engine->expandFormat(QByteArray(c.format), c.maxLength), QByteArray(c.expected)) << c.format;
  }
}

TEST(GenOdometer, UniqueValuesCountPositionByPosition) {
  struct Case {
    const char* value;
    const char* format;
    const char* expected;
  };
  // Each call adds one from the right within each position's class: '$' letters carry from Z to A
  // and keep their case, '#' digits from 9 to 0, and '@' positions carry over digits and letters
  // alike. Literals, an escaped '#' and a position under '%' stay. "ZZ9" wraps to "AA0" without
  // growing; an empty value stays empty.
  const QList<Case> cases = {
      {"AZ9", "$$#", "BA0"},   {"ZZ9", "$$#", "AA0"},    {"az9", "$$#", "ba0"},    {"A-19", "$-##", "A-20"},
      {"#A9", "\\#$#", "#B0"}, {"12", "###", "13"},      {"5Z", "@@", "6A"},       {"AB1", "$$#*", "AB2"},
      {"", "###", ""},         {"x1", "%#", "x2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextFormattedValue(QByteArray(c.value), QByteArray(c.format)), QByteArray(c.expected))
        << c.value << " " << c.format;
}

TEST_F(GenValues, UniqueFormattedValuesStartAfterTheStartValue) {
  TTDFieldInfo* r = Add(CategoryCharacter, MethodFormatted, 10);
  r->format = QStringLiteral("$$#");
  r->startValue = QStringLiteral("AZ8");
  Begin();
  QStringList got;
  for (int i = 0; i < 3; ++i) {
    // The first row is the value after the start, not the start itself: AZ8 gives AZ9, then BA0
    // with a carry.
    Row();
    got << Value(0);
  }
  EXPECT_EQ(got, (QStringList{"AZ9", "BA0", "BA1"}));
}

TEST_F(GenValues, NumericSequencesAndRanges) {
  TTDFieldInfo* sequence = Add(CategoryNumeric, MethodFormatted, 10);
  sequence->startValue = QStringLiteral("100");
  sequence->increment = QStringLiteral("10");
  TTDFieldInfo* key = Add(CategoryNumeric, MethodFormatted, 10);
  key->isKey = true;
  key->increment = QStringLiteral("1");
  TTDFieldInfo* range = Add(CategoryNumeric, MethodFormatted, 10);
  range->from = QStringLiteral("5");
  range->to = QStringLiteral("10");
  Begin();
  // Only the range column draws; it gives From plus the draw modulo the width: 5 + 0, 5 + 1, then
  // 5 + 7 mod 5 = 7. The sequence starts at its start value and adds 10 per row; the key, with no
  // start, counts from 1 by 1.
  random->Feed({0, 1, 7});
  QStringList got;
  for (int i = 0; i < 3; ++i) {
    Row();
    got << Value(0) + u'/' + Value(1) + u'/' + Value(2);
  }
  EXPECT_EQ(got, (QStringList{"100/1/5", "110/2/6", "120/3/7"}));
  // Begin writes the key's default start back into its rule.
  EXPECT_EQ(key->startValue, QStringLiteral("1")) << "an empty key start becomes 1";
}

TEST_F(GenValues, RandomNumbersLieInTheirRange) {
  struct Case {
    const char* name;
    qint64 from, to;
    bool decimals;
    std::vector<int> draws;
    const char* expected;
  };
  // 5 to 10 with 7 gives 5 + 7 mod 5 = 7; 10 to 5 is turned into 5 to 10 first. A width of 0
  // returns the end. With decimals a second draw gives the thousandths, 123 giving .123. The full
  // 32-bit range is 4294967295 wide, past qint32, and draw 1 gives From + 1.
  const QList<Case> cases = {
      {"from + draw mod range", 5, 10, false, {7}, "7"},
      {"a reversed range is swapped", 10, 5, false, {7}, "7"},
      {"an empty range gives its end", 7, 7, false, {3}, "7"},
      {"decimals in thousandths", 5, 10, true, {7, 123}, "7.123"},
      {"a range beyond 32 bits", -2147483648LL, 2147483647LL, false, {1}, "-2147483647"},
  };
  for (const Case& c : cases) {
    random->Feed(c.draws);
    EXPECT_EQ(engine->randomNumber(c.from, c.to, 0, c.decimals, false, 1), QByteArray(c.expected)) << c.name;
  }
}

TEST(GenNumberShape, ColumnsAreTakenByTheirTypeNotTheReportedDigits) {
  // Type name, SQL type, size and digits as the drivers report them (SQLite: 10 digits for every
  // column, numeric(10,2) as a double of size 2, decimal(5,1) as varchar(1)).
  struct Case {
    const char* label;
    const char* typeName;
    qint32 sqlType, size, digits;
    const char* text;
    const char* expected; // nullptr: refused
  };
  // Limits follow the type: bigint takes all of 64 bits, integer 32, smallint 16 and tinyint a
  // signed byte, whatever size and digits are reported. numeric(10,2) in a type name leaves 8
  // whole digits and cuts to 2 decimals without rounding; 9999.95 in decimal(5,1) becomes 9999.9
  // where rounding would give 10000.0. A refusal's error carries the input text.
  const QList<Case> cases = {
      {"SQLite bigint at 1,000,000", "bigint", SQL_BIGINT, 19, 10, "1000007", "1000007"},
      {"bigint top edge", "bigint", SQL_BIGINT, 19, 10, "9223372036854775807", "9223372036854775807"},
      {"bigint bottom edge", "int8", SQL_BIGINT, 19, 0, "-9223372036854775808", "-9223372036854775808"},
      {"bigint past the top", "bigint", SQL_BIGINT, 19, 10, "9223372036854775808", nullptr},
      {"SQLite INTEGER past 1,000,000", "INTEGER", SQL_INTEGER, 9, 10, "1234567", "1234567"},
      {"integer top edge", "int4", SQL_INTEGER, 10, 0, "2147483647", "2147483647"},
      {"integer past the top", "integer", SQL_INTEGER, 9, 10, "2147483648", nullptr},
      {"integer past the bottom", "integer", SQL_INTEGER, 9, 10, "-2147483649", nullptr},
      {"smallint edges", "smallint", SQL_SMALLINT, 5, 10, "-32768", "-32768"},
      {"smallint past the top", "int2", SQL_SMALLINT, 5, 0, "32768", nullptr},
      {"tinyint edge", "tinyint", SQL_TINYINT, 3, 10, "127", "127"},
      {"tinyint past the top", "tinyint", SQL_TINYINT, 3, 10, "128", nullptr},
      {"SQLite numeric(10,2) keeps 2 decimals", "numeric(10,2)", SQL_DOUBLE, 2, 10, "12345678.123", "12345678.12"},
      {"numeric(10,2) too large", "numeric(10,2)", SQL_DOUBLE, 2, 10, "123456789.5", nullptr},
      {"PostgreSQL numeric(10,2)", "numeric", SQL_NUMERIC, 10, 2, "-99999999.999", "-99999999.99"},
      {"PostgreSQL numeric(4,2) too large", "numeric", SQL_NUMERIC, 4, 2, "123", nullptr},
      {"SQLite decimal(5,1) reported as varchar", "decimal(5,1)", SQL_VARCHAR, 1, 10, "9999.95", "9999.9"},
      {"SQLite REAL is not squeezed", "REAL", SQL_DOUBLE, 53, 10, "123456.789", "123456.789"},
      {"double", "float8", SQL_DOUBLE, 17, 0, "-1e300", "-1e300"},
      {"real past single precision", "float4", SQL_REAL, 7, 0, "1e39", nullptr},
      {"not a number", "integer", SQL_INTEGER, 9, 10, "abc", nullptr},
  };
  for (const Case& c : cases) {
    const TNumberShape shape = NumberShape(c.sqlType, QString::fromLatin1(c.typeName), c.size, c.digits);
    QByteArray out;
    QString error;
    const bool ok = shape.Fit(QByteArray(c.text), out, error);
    EXPECT_EQ(ok, c.expected != nullptr) << c.label << ": " << out.constData() << " " << error.toStdString();
    if (c.expected) {
      EXPECT_EQ(out, QByteArray(c.expected)) << c.label;
    } else {
      EXPECT_TRUE(error.contains(QString::fromLatin1(c.text))) << c.label << ": " << error.toStdString();
    }
  }
  // When the driver reports SQL_VARCHAR, the type name decides the category.
  EXPECT_EQ(ColumnCategory(SQL_VARCHAR, QStringLiteral("bool")), CategoryBit) << "psqlODBC's default for boolean";
  EXPECT_EQ(ColumnCategory(SQL_VARCHAR, QStringLiteral("decimal(5,1)")), CategoryNumeric);
  EXPECT_EQ(ColumnCategory(SQL_VARCHAR, QStringLiteral("varchar")), CategoryCharacter);
}

TEST_F(GenValues, NumbersThatCannotFitTheirColumnAreAnErrorNotAnotherNumber) {
  // A bigint sequence from 1,000,000 by 7, an integer key past 1,000,000: every value itself.
  TTDFieldInfo* big = Add(CategoryNumeric, MethodFormatted, 19, 10);
  big->sqlType = SQL_BIGINT;
  big->typeName = QStringLiteral("bigint");
  big->startValue = QStringLiteral("1000000");
  big->increment = QStringLiteral("7");
  TTDFieldInfo* key = Add(CategoryNumeric, MethodFormatted, 9, 10);
  key->sqlType = SQL_INTEGER;
  key->typeName = QStringLiteral("INTEGER");
  key->isKey = true;
  key->startValue = QStringLiteral("999999");
  key->increment = QStringLiteral("1");
  TTDFieldInfo* money = Add(CategoryNumeric, MethodFormatted, 2, 10);
  money->sqlType = SQL_DOUBLE;
  money->typeName = QStringLiteral("numeric(10,2)");
  money->from = QStringLiteral("10");
  money->to = QStringLiteral("500");
  money->decimalsAllowed = true;
  TTDFieldInfo* real = Add(CategoryNumeric, MethodRandom, 53, 10);
  real->sqlType = SQL_DOUBLE;
  real->typeName = QStringLiteral("REAL");
  Begin();
  // The four draws are reused in turn, three per row. Row 1: money 10 + 123 = 133, then 456 giving
  // .45, REAL 9999. Row 2: 10 + 7 = 17, .12 from 123, REAL 456. Row 3: 10 + 9999 mod 490 = 209,
  // .00 from 7, REAL 123. The sequence and the key start at their start values.
  random->Feed({123, 456, 9999, 7});
  QStringList got;
  for (int i = 0; i < 3; ++i) {
    Row();
    got << Value(0) + u'/' + Value(1) + u'/' + Value(2) + u'/' + Value(3);
  }
  EXPECT_EQ(got, (QStringList{"1000000/999999/133.45/9999", "1000007/1000000/17.12/456", "1000014/1000001/209.00/123"}))
      << "a random REAL reaches 9999, numeric(10,2) takes two decimals";

  // A smallint sequence at its top: the last value that fits, then an error naming the column.
  TTDFieldInfo* small = Add(CategoryNumeric, MethodFormatted, 5, 10);
  small->sqlType = SQL_SMALLINT;
  small->typeName = QStringLiteral("smallint");
  small->startValue = QStringLiteral("32766");
  small->increment = QStringLiteral("1");
  // Begin restarts every rule, big and key included; small is c5 after four other columns.
  Begin();
  Row();
  Row();
  EXPECT_EQ(Value(4), QStringLiteral("32767"));
  // The third row would be 32768; the exception names the column and the value instead of writing
  // a number that does not fit.
  try {
    Row();
    FAIL() << "32768 does not fit a smallint";
  } catch (const TOrvanException& e) {
    EXPECT_TRUE(e.Message.contains(QStringLiteral("c5")) && e.Message.contains(QStringLiteral("32768")))
        << e.Message.toStdString();
  }
  // A bigint sequence at the end of 64 bits.
  big->startValue = QStringLiteral("9223372036854775806");
  big->increment = QStringLiteral("1");
  small->startValue = QStringLiteral("1");
  Begin();
  Row();
  Row();
  EXPECT_EQ(Value(0), QStringLiteral("9223372036854775807"));
  // The step past 9223372036854775807 throws instead of producing another value.
  EXPECT_THROW(Row(), TOrvanException);
}

TEST_F(GenValues, PaddedCharacterKeysAndUniqueValuesThatOutgrowTheColumn) {
  TTDFieldInfo* zeros = Add(CategoryCharacter, MethodFormatted, 5);
  zeros->isKey = true;
  zeros->startValue = QStringLiteral("1");
  // The padding text is repeated in front of the value until the column is full: "0" gives 00001
  // in 5 characters, "ab" gives abab41 in 6.
  zeros->padding = QStringLiteral("0");
  TTDFieldInfo* ab = Add(CategoryCharacter, MethodFormatted, 6);
  ab->isKey = true;
  ab->startValue = QStringLiteral("41");
  ab->padding = QStringLiteral("ab");
  Begin();
  Row();
  EXPECT_EQ(Value(0), QStringLiteral("00001"));
  EXPECT_EQ(Value(1), QStringLiteral("abab41"));
  Row();
  EXPECT_EQ(Value(0), QStringLiteral("00002"));
  EXPECT_EQ(Value(1), QStringLiteral("abab42"));

  // A key whose next value no longer fits is an error for its column, not an overrun.
  zeros->startValue = QStringLiteral("99999");
  Begin();
  Row();
  EXPECT_EQ(Value(0), QStringLiteral("99999"));
  try {
    Row();
    FAIL() << "100000 does not fit 5 characters";
  } catch (const TOrvanException& e) {
    EXPECT_TRUE(e.Message.contains(QStringLiteral("c1"))) << e.Message.toStdString();
  }
}

TEST_F(GenValues, PerDayDateSequences) {
  TTDFieldInfo* withTime = Add(CategoryDateTime, MethodFormatted, 23);
  withTime->isKey = true;
  withTime->startValue = QStringLiteral("2024,3,1,0,0,0,0");
  // 50 rows per day spread the day evenly: 86400 / 50 = 1728 seconds, so row 1 is 00:28:48, row 50
  // starts the next day at midnight and row 100 the day after.
  withTime->recordsPerDay = QStringLiteral("50");
  TTDFieldInfo* days = Add(CategoryDateTime, MethodFormatted, 10);
  days->isKey = true;
  // Without time this column moves one day per row here, crossing 29 February 2024.
  days->includeTime = false;
  days->startValue = QStringLiteral("2024,2,28,0,0,0,0");
  days->recordsPerDay = QStringLiteral("50");
  Begin();
  QList<QDateTime> stamps, dates;
  for (int i = 0; i < 101; ++i) {
    Row();
    stamps << Stamp(0);
    dates << Stamp(1);
  }
  EXPECT_EQ(stamps[0], QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  EXPECT_EQ(stamps[1], QDateTime(QDate(2024, 3, 1), QTime(0, 28, 48)));
  EXPECT_EQ(stamps[49].date(), QDate(2024, 3, 1));
  EXPECT_EQ(stamps[50], QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
  EXPECT_EQ(stamps[100], QDateTime(QDate(2024, 3, 3), QTime(0, 0)));
  EXPECT_EQ(dates[0], QDateTime(QDate(2024, 2, 28), QTime(0, 0)));
  EXPECT_EQ(dates[1], QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
  EXPECT_EQ(dates[2], QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  // After 101 rows the state kept for column 0 starts with the day under way, 3 March, then
  // PerDaySeparator.
  EXPECT_TRUE(engine->stateEntry(0).startsWith(QStringLiteral("2024,3,3,0,0,0,0") + PerDaySeparator))
      << engine->stateEntry(0).toStdString();

  // An empty start is January 1, 1990; a count per day that is no number breaks off the run.
  days->startValue.clear();
  Begin();
  Row();
  EXPECT_EQ(Stamp(1), QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
  // Begin still succeeds with a count per day that is no number; the first Row throws.
  withTime->recordsPerDay = QStringLiteral("abc");
  Begin();
  EXPECT_THROW(Row(), TOrvanException);
}

TEST_F(GenValues, RandomDates) {
  TTDFieldInfo* any = Add(CategoryDateTime, MethodRandom, 23);
  TTDFieldInfo* range = Add(CategoryDateTime, MethodFormatted, 23);
  range->includeTime = false;
  range->from = QStringLiteral("2020,1,1,0,0,0,0");
  range->to = QStringLiteral("2020,1,11,0,0,0,0");
  Begin();
  const QDate today = QDate::currentDate();
  // Eight draws serve forty rows, reused in turn. The random column stays from 18250 days before
  // today to under 730 after; the range column, without time, stays on 1 to 10 January at
  // midnight.
  random->Feed({0, 17, 4000, 32767, 18979, 3, 59, 23});
  for (int i = 0; i < 40; ++i) {
    Row();
    ASSERT_GE(Stamp(0).date(), today.addDays(-18250)) << "row " << i;
    ASSERT_LT(Stamp(0).date(), today.addDays(730)) << "row " << i;
    ASSERT_GE(Stamp(1).date(), QDate(2020, 1, 1)) << "row " << i;
    ASSERT_LT(Stamp(1).date(), QDate(2020, 1, 11)) << "row " << i;
    ASSERT_EQ(Stamp(1).time(), QTime(0, 0)) << "row " << i;
  }
  (void)any;

  struct Case {
    const char* name;
    QDateTime from, to;
    bool includeTime;
    std::vector<int> draws;
    QDateTime expected;
  };
  const QDateTime jan1(QDate(2020, 1, 1), QTime(0, 0)), jan11(QDate(2020, 1, 11), QTime(0, 0));
  // The draw counts whole days from From: 3 gives 4 January. A span of 10 days and 6 hours counts
  // as 10 days, so 13 gives 13 mod 10 = 3. A span under a day has no whole day and gives From's
  // date at midnight. With time, the draws after the day set minute, second and hour in that
  // order.
  const QList<Case> cases = {
      {"day from the range", jan1, jan11, false, {3}, QDateTime(QDate(2020, 1, 4), QTime(0, 0))},
      {"a reversed range is taken the right way round", jan11, jan1, false, {3}, QDateTime(QDate(2020, 1, 4), QTime(0, 0))},
      {"a reversed range by hours as well", QDateTime(QDate(2020, 1, 11), QTime(6, 0)), jan1, false, {13},
       QDateTime(QDate(2020, 1, 4), QTime(0, 0))},
      {"a range shorter than a day gives its From date", QDateTime(QDate(2020, 1, 1), QTime(10, 0)),
       QDateTime(QDate(2020, 1, 1), QTime(20, 0)), false, {3}, jan1},
      {"minute, second and hour drawn in this order", jan1, jan11, true, {3, 5, 6, 7},
       QDateTime(QDate(2020, 1, 4), QTime(7, 5, 6))},
  };
  for (const Case& c : cases) {
    random->Feed(c.draws);
    SQL_TIMESTAMP_STRUCT ts{};
    engine->randomDate(ts, c.from, c.to, c.includeTime);
    EXPECT_EQ(QDateTime(QDate(ts.year, ts.month, ts.day), QTime(ts.hour, ts.minute, ts.second)), c.expected) << c.name;
  }
}

TEST_F(GenValues, EveryMethodAndCategoryGivesADefinedValue) {
  // Column by column: always NULL, random other, formatted bit on and off, formatted other.
  Add(CategoryCharacter, MethodAlwaysNull, 10);
  Add(CategoryNumeric, MethodAlwaysNull, 10);
  Add(CategoryDateTime, MethodAlwaysNull, 23);
  Add(CategoryOther, MethodRandom, 10);
  Add(CategoryBit, MethodFormatted, 1)->bitOn = true;
  Add(CategoryBit, MethodFormatted, 1)->bitOn = false;
  Add(CategoryOther, MethodFormatted, 10);
  Add(CategoryCharacter, MethodRandom, 10)->nullPercent = 100;
  Add(CategoryNumeric, MethodRandom, 3);
  Begin();
  // Only the random numeric(3) column uses the draw, turning 12345 into 345. The random and
  // formatted Other columns give NULL, as does the random character column at 100 per cent.
  random->Feed({12345});
  Row();
  // A random number of a numeric(3) column lies within its 999, never a value cut to fit.
  const QStringList expected = {"<NULL>", "<NULL>", "<NULL>", "<NULL>", "1", "0", "<NULL>", "<NULL>", "345"};
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Value(i), expected[i]) << "column " << i + 1;
}

TEST_F(GenValues, RandomNumbersAreWholeAndFormattedOnesCarryTheDecimalsAllowed) {
  // The wizard's defaults allow decimals for every numeric type but the whole-number ones. The
  // random method draws a whole number for every column, fitted to it; the formatted method draws
  // the thousandths too where decimals are allowed, cut to the column's scale.
  struct TColumn {
    qint32 sqlType;
    const char* typeName;
    int size, digits;
  };
  const TColumn columns[] = {{SQL_NUMERIC, "numeric(8,2)", 8, 2}, {SQL_INTEGER, "integer", 10, 0},
                             {SQL_DOUBLE, "double precision", 15, 0}, {SQL_DECIMAL, "decimal(4,0)", 4, 0}};
  // Each column is added once as random and once as formatted, so columns 1 to 4 are random and 5
  // to 8 formatted.
  for (qint8 method : {MethodRandom, MethodFormatted})
    for (const TColumn& c : columns) {
      TTDFieldInfo* r = Add(CategoryNumeric, method, c.size, c.digits);
      r->sqlType = c.sqlType;
      r->typeName = QString::fromLatin1(c.typeName);
      r->decimalsAllowed = DecimalsAllowed(c.sqlType);
    }
  Begin();
  // One draw per random column; a formatted column draws its whole part, then its thousandths
  // where it takes decimals.
  random->Feed({1234, 42, 777, 9999, 1234, 567, 42, 777, 5, 9999});
  // The random columns take 1234, 42, 777 and 9999 whole. Formatted numeric(8,2) takes 1234 and
  // 567, cut to .56; integer takes 42 alone; the double takes 777 and 5 and keeps .005 though its
  // reported digits are 0.
  Row();
  const QStringList expected = {"1234", "42", "777", "9999", "1234.56", "42", "777.005", "9999"};
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Value(i), expected[i]) << "column " << i + 1 << (i < 4 ? ", random" : ", formatted");
}

TEST_F(GenValues, TextsAreCutToTheColumnAndTheirBuffer) {
  TTDFieldInfo* shortColumn = Add(CategoryCharacter, MethodFormatted, 3);
  shortColumn->format = QStringLiteral("ABCDEFG");
  TTDFieldInfo* tiny = Add(CategoryCharacter, MethodFormatted, 10);
  tiny->format = QStringLiteral("\u00e9\u00e9\u00e9\u00e9");
  params[1].AllocBuffer(4); // room for one two-byte character and a half
  TTDFieldInfo* star = Add(CategoryCharacter, MethodFormatted, 8);
  star->format = QStringLiteral("AB*");
  star->maxLength = true;
  Begin();
  random->Feed({0});
  engine->fillRandomBuffer();
  Row();
  // The column size cuts ABCDEFG to 3 characters. The second column's 4-byte buffer must also hold
  // a terminating zero, leaving no room for a second é, so the text stops after one whole
  // character.
  EXPECT_EQ(Value(0), QStringLiteral("ABC"));
  EXPECT_EQ(Value(1), QStringLiteral("\u00e9")) << "never half a character";
  EXPECT_EQ(Value(2).size(), 8) << "a trailing * is filled to the full length";
  EXPECT_TRUE(Value(2).startsWith(QStringLiteral("AB")));
}

// ---- Text file sources -----------------------------------------------------------------------

namespace {

class GenFileSources : public ::testing::Test {
protected:
  void SetUp() override { Prompts().Clear(); }
  void TearDown() override { qDeleteAll(rules); }

  // Each call makes a new temporary directory, so every source reads a file of its own.
  QString File(const QByteArray& content) {
    const QString path = NewTmpDir(QStringLiteral("src")) + QStringLiteral("/input.sdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // Rules reading the file, one per token; the holders set up as the run sets them up.
  void Setup(const QString& file, const QList<int>& tokens, bool sequential, int totalRows,
             const QString& cache = QStringLiteral("1000"), const QString& percent = QStringLiteral("100")) {
    // Every rule reads the same file, one '|'-separated token per rule, counted from 1; rules are
    // appended to those the test already holds.
    for (int t : tokens) {
      auto* r = new TTDFieldInfo;
      r->method = MethodTextFile;
      r->inputFile = file;
      r->tokenNumber = QString::number(t);
      r->sequentialRead = sequential;
      r->cacheCount = cache;
      r->percentPerGroup = percent;
      rules << r;
      TQueryParam p;
      p.ColumnNumber = quint16(rules.size() - 1);
      params.push_back(std::move(p));
    }
    // Holders are set up only after all rules exist, since setup gets the whole rule list and
    // holder array and decides from them which holder reads the file for the others.
    holders.reset(new TDataHolder[size_t(rules.size())]);
    for (int k = 0; k < rules.size(); ++k) {
      holders[size_t(k)].createCache();
      holders[size_t(k)].setWindow(&window);
      holders[size_t(k)].setRandom(&random);
      holders[size_t(k)].setup(params.data(), rules[k], rules, holders.get(), k, int(rules.size()), totalRows);
    }
  }
  // Reads one value from each holder in column order, giving one row.
  QStringList Row() {
    QStringList values;
    for (int k = 0; k < rules.size(); ++k)
      values << QString::fromUtf8(holders[size_t(k)].readValue(0, holders.get()));
    return values;
  }

  QList<TTDFieldInfo*> rules;
  std::vector<TQueryParam> params;
  std::unique_ptr<TDataHolder[]> holders;
  TJobWindow window;
  TScriptedRandom random;
};

} // namespace

TEST_F(GenFileSources, ColumnsOfOneFileShareItsLines) {
  Setup(File("a1|b1|c1\na2|b2|c2\na3|b3|c3\n"), {1, 2, 3}, true, 3);
  // The first holder of a file is its primary; the others point to it by index and take their
  // tokens from the line it read, so holder 1 never fills a cache of its own.
  EXPECT_TRUE(holders[0].isPrimary());
  for (int k : {1, 2}) {
    EXPECT_FALSE(holders[size_t(k)].isPrimary()) << "holder " << k;
    EXPECT_EQ(holders[size_t(k)].primaryIndex(), 0) << "holder " << k;
  }
  EXPECT_EQ(Row(), (QStringList{"a1", "b1", "c1"}));
  EXPECT_EQ(Row(), (QStringList{"a2", "b2", "c2"}));
  EXPECT_EQ(Row(), (QStringList{"a3", "b3", "c3"}));
  EXPECT_EQ(holders[1].cachedCount(), 0) << "only the primary reads";
}

TEST_F(GenFileSources, ReadingInOrderPastTheEnd) {
  QByteArray content;
  for (int i = 1; i <= 10; ++i)
    content += "v" + QByteArray::number(i) + "|w" + QByteArray::number(i) + "\n";
  // 10 lines and 12 rows, so the last two rows run past the end.
  Setup(File(content), {1, 2}, true, 12);
  for (int i = 1; i <= 10; ++i)
    ASSERT_EQ(Row(), (QStringList{QStringLiteral("v%1").arg(i), QStringLiteral("w%1").arg(i)})) << "row " << i;
  EXPECT_EQ(Row(), (QStringList{"", "w10"})) << "the owning column gets the empty text, the others the last line";
  EXPECT_EQ(Row(), (QStringList{"", "w10"}));
}

TEST_F(GenFileSources, RandomReadsRefillTheCacheByGroups) {
  QByteArray content;
  for (int i = 0; i < 3000; ++i)
    content += QByteArray::number(i) + "\n";
  Setup(File(content), {1}, false, 5000, QStringLiteral("1000"), QStringLiteral("10"));
  random.Feed({7});
  QList<int> refillsAt;
  // A refill shows as a new text under 4 in the window.
  for (int i = 1; i <= 1503; ++i) {
    const int before = window.Count(4);
    const QStringList v = Row();
    if (window.Count(4) > before)
      refillsAt << i;
  }
  EXPECT_EQ(refillsAt, (QList<int>{1, 502, 1003})) << "a refill after every 501 values";
  EXPECT_EQ(window.Texts(4).value(0), QStringLiteral("Reading input file..."));
  EXPECT_EQ(Row(), QStringList{QStringLiteral("2007")}) << "the third group holds lines 2000 to 2999";
}

TEST_F(GenFileSources, LinesAreBytesAndTheLastLineCounts) {
  // Tokens are split on '|', the CR before the LF is dropped and the spaces around "padded" are
  // trimmed.
  Setup(File("x\xffy|z\r\n  padded  \nlast"), {1}, true, 3);
  // Compared as bytes, since QString::fromUtf8 in Row would replace 0xFF; the byte comes through
  // unchanged.
  EXPECT_EQ(holders[0].readValue(0, holders.get()), QByteArray("x\xffy"));
  EXPECT_EQ(Row(), QStringList{QStringLiteral("padded")});
  EXPECT_EQ(Row(), QStringList{QStringLiteral("last")}) << "a last line without a line end is read";
}

TEST_F(GenFileSources, EmptyAndMissingFilesGiveEmptyValues) {
  // An empty file read at random gives the empty text rather than failing.
  Setup(File(""), {1}, false, 5);
  EXPECT_EQ(Row(), QStringList{QString()}) << "a random read from an empty cache";
  EXPECT_EQ(Row(), QStringList{QString()});
  // Setup appends to the rule list, so the first file's rules and parameters are dropped before
  // the second Setup.
  qDeleteAll(rules);
  rules.clear();
  params.clear();
  Setup(TestTmpDir() + QStringLiteral("/no-such-file.sdf"), {1}, false, 5);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Row(), QStringList{QString()});
  // Three rows from a missing file give one message, not one per row.
  EXPECT_EQ(window.Count(5), 1) << "reported once: " << window.Texts(5).join(u'|').toStdString();
  EXPECT_TRUE(window.Texts(5).value(0).startsWith(QStringLiteral("Could not open file ")));
}
