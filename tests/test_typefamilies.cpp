// Values moved between columns of different type families, through the transfer engine into real
// servers: each lands as the same value, as the target server itself reads it back (v::text, HEX(),
// typeof() and quote()), or its row fails aloud. The family table itself (TypeFamilyOf) is read
// by the server's own names.
#include "core/TypeFamilies.h"
#include "export/Xferdata.h"
#include "support/ExactValues.h"
#include "test_script_shared.h"

#include <QFile>

#include <algorithm>

namespace {

using K = TDriverKind;

// One value: its source column (server, type, SQL literal), its target column (server, type), and
// what the target reads back (its check expression, or check where given), or exact::Fails.
struct TFamilyCase {
  const char* label;
  K source;
  const char* sourceType;
  const char* value;
  K target;
  const char* targetType;
  const char* landed;
  const char* check = nullptr; // an expression of v on the target
  bool strict = false;         // SQLite: both tables STRICT
};

const std::vector<TFamilyCase>& familyCases() {
  const char* const F = exact::Fails;
  static const std::vector<TFamilyCase> cases = {
      // MariaDB's BIT into PostgreSQL's bit strings: the same bits.
      {"BIT(7) 0001010 into bit varying", K::MariaDB, "bit(7)", "b'0001010'", K::PostgreSQL, "bit varying", "0001010"},
      {"BIT(7) 1100100 into bit varying", K::MariaDB, "bit(7)", "b'1100100'", K::PostgreSQL, "bit varying", "1100100"},
      {"BIT(7) into bit(7)", K::MariaDB, "bit(7)", "b'0001010'", K::PostgreSQL, "bit(7)", "0001010"},
      {"an integer into bit varying", K::PostgreSQL, "integer", "10", K::PostgreSQL, "bit varying", "1010"},
      // MariaDB's BIT into bytes: its own bytes.
      {"BIT(7) into bytea", K::MariaDB, "bit(7)", "b'0001010'", K::PostgreSQL, "bytea", "\\x0a"},
      {"BIT(64) of ones into bytea", K::MariaDB, "bit(64)", "b'1111111111111111111111111111111111111111111111111111111111111111'",
       K::PostgreSQL, "bytea", "\\xffffffffffffffff"},
      {"BIT(64) of ones into BINARY(8)", K::MariaDB, "bit(64)", "b'1111111111111111111111111111111111111111111111111111111111111111'",
       K::MariaDB, "binary(8)", "FFFFFFFFFFFFFFFF"},
      // PostgreSQL's money is a decimal: SQLite's NUMERIC would keep the nearest double's integer.
      {"money past a double into NUMERIC", K::PostgreSQL, "money", "'92233720368547758.07'", K::SQLite, "NUMERIC", F},
      {"money of 19 digits into NUMERIC", K::PostgreSQL, "money", "'12345678901234567.89'", K::SQLite, "NUMERIC", F},
      {"money a double holds into NUMERIC", K::PostgreSQL, "money", "'1.25'", K::SQLite, "NUMERIC", "real:1.25"},
      {"numeric past a double into NUMERIC", K::PostgreSQL, "numeric", "92233720368547758.07", K::SQLite, "NUMERIC", F},
      // SQLite's ANY of a STRICT table keeps each value as its class.
      {"a decimal's text into STRICT ANY", K::SQLite, "ANY", "'1.50'", K::SQLite, "ANY", "text:'1.50'", nullptr, true},
      {"an exponent's text into STRICT ANY", K::SQLite, "ANY", "'1e3'", K::SQLite, "ANY", "text:'1e3'", nullptr, true},
      {"an integer into STRICT ANY", K::SQLite, "ANY", "12", K::SQLite, "ANY", "integer:12", nullptr, true},
      {"a PostgreSQL integer into STRICT ANY", K::PostgreSQL, "integer", "12", K::SQLite, "ANY", "integer:12", nullptr, true},
      {"a PostgreSQL text into STRICT ANY", K::PostgreSQL, "text", "'1.50'", K::SQLite, "ANY", "text:'1.50'", nullptr, true},
      {"a MariaDB integer into STRICT ANY", K::MariaDB, "int", "12", K::SQLite, "ANY", "integer:12", nullptr, true},
      {"a MariaDB text into STRICT ANY", K::MariaDB, "varchar(10)", "'0012'", K::SQLite, "ANY", "text:'0012'", nullptr, true},
      // A zone into a type without one.
      {"timetz into time", K::PostgreSQL, "timetz", "'12:34:56.5+05:30'", K::PostgreSQL, "time", F},
      {"timetz into timetz", K::PostgreSQL, "timetz", "'12:34:56.5+05:30'", K::PostgreSQL, "timetz", "12:34:56.5+05:30"},
      {"timestamptz into timestamp", K::PostgreSQL, "timestamptz", "'2024-01-01 10:00:00+00'", K::PostgreSQL, "timestamp", F},
      // A date keeps no time of day, a time of day no date: a timestamp lands in a date only at
      // midnight, never in a time; a time or an interval is no date (MariaDB reads '12:00:00' as
      // 2012-00-00).
      {"timestamp into date", K::PostgreSQL, "timestamp", "'2024-01-02 03:04:05'", K::PostgreSQL, "date", F},
      {"timestamp at midnight into date", K::PostgreSQL, "timestamp", "'2024-01-02 00:00:00'", K::PostgreSQL, "date",
       "2024-01-02"},
      {"timestamp of an era at midnight into date", K::PostgreSQL, "timestamp", "'0044-03-15 00:00:00 BC'",
       K::PostgreSQL, "date", "0044-03-15 BC"},
      {"timestamp with a fraction into date", K::PostgreSQL, "timestamp(3)", "'2024-01-02 00:00:00.001'",
       K::PostgreSQL, "date", F},
      {"timestamp into time", K::PostgreSQL, "timestamp", "'2024-01-02 03:04:05'", K::PostgreSQL, "time", F},
      {"timestamptz into date", K::PostgreSQL, "timestamptz", "'2024-01-02 00:00:00+00'", K::PostgreSQL, "date", F},
      {"timestamptz into time", K::PostgreSQL, "timestamptz", "'2024-01-02 03:04:05+00'", K::PostgreSQL, "time", F},
      {"date into timestamp", K::PostgreSQL, "date", "'2024-01-02'", K::PostgreSQL, "timestamp", "2024-01-02 00:00:00"},
      {"interval into time", K::PostgreSQL, "interval", "'02:00:00'", K::PostgreSQL, "time", "02:00:00"},
      {"interval into timestamp", K::PostgreSQL, "interval", "'02:00:00'", K::PostgreSQL, "timestamp", F},
      {"DATETIME into DATE", K::MariaDB, "datetime", "'2024-01-02 03:04:05'", K::MariaDB, "date", F},
      {"DATETIME at midnight into DATE", K::MariaDB, "datetime", "'2024-01-02 00:00:00'", K::MariaDB, "date",
       "2024-01-02"},
      {"DATETIME into TIME", K::MariaDB, "datetime", "'2024-01-02 03:04:05'", K::MariaDB, "time", F},
      {"TIME into DATE", K::MariaDB, "time", "'12:00:00'", K::MariaDB, "date", F},
      {"TIME into DATETIME", K::MariaDB, "time", "'12:00:00'", K::MariaDB, "datetime", F},
      {"DATETIME into time", K::MariaDB, "datetime", "'2024-01-02 03:04:05'", K::PostgreSQL, "time", F},
      {"DATETIME at midnight into date", K::MariaDB, "datetime", "'2024-01-02 00:00:00'", K::PostgreSQL, "date",
       "2024-01-02"},
      {"TIMESTAMP into DATE", K::MariaDB, "timestamp", "'2024-01-02 03:04:05'", K::MariaDB, "date", F},
      {"timestamp into DATE", K::PostgreSQL, "timestamp", "'2024-01-02 03:04:05'", K::MariaDB, "date", F},
      {"interval into TIME", K::PostgreSQL, "interval", "'02:00:00'", K::MariaDB, "time", "02:00:00"},
      // Integers into a boolean: 0 and 1 only.
      {"TINYINT(1) -1 into boolean", K::MariaDB, "tinyint(1)", "-1", K::PostgreSQL, "boolean", F},
      {"TINYINT(1) -128 into boolean", K::MariaDB, "tinyint(1)", "-128", K::PostgreSQL, "boolean", F},
      {"TINYINT(1) 1 into boolean", K::MariaDB, "tinyint(1)", "1", K::PostgreSQL, "boolean", "true"},
      {"TINYINT(1) 0 into boolean", K::MariaDB, "tinyint(1)", "0", K::PostgreSQL, "boolean", "false"},
      {"integer 2 into boolean", K::PostgreSQL, "integer", "2", K::PostgreSQL, "boolean", F},
      {"boolean into boolean", K::PostgreSQL, "boolean", "true", K::PostgreSQL, "boolean", "true"},
      // PostgreSQL's numeric holds NaN and the infinities; a text's word is none.
      {"numeric NaN into numeric", K::PostgreSQL, "numeric", "'NaN'", K::PostgreSQL, "numeric", "NaN"},
      {"numeric Infinity into numeric", K::PostgreSQL, "numeric", "'Infinity'", K::PostgreSQL, "numeric", "Infinity"},
      {"numeric -Infinity into numeric", K::PostgreSQL, "numeric", "'-Infinity'", K::PostgreSQL, "numeric", "-Infinity"},
      {"the text NaN into numeric", K::PostgreSQL, "text", "'NaN'", K::PostgreSQL, "numeric", F},
      // A bit string into a text: its digits, of any length.
      {"bit varying of 65 bits into text", K::PostgreSQL, "bit varying", "B'10000000000000000000000000000000000000000000000000000000000000001'",
       K::PostgreSQL, "text", "10000000000000000000000000000000000000000000000000000000000000001"},
      {"an empty bit varying into text", K::PostgreSQL, "bit varying", "B''", K::PostgreSQL, "text", ""},
      {"bit varying of 65 bits into VARCHAR", K::PostgreSQL, "bit varying", "B'10000000000000000000000000000000000000000000000000000000000000001'",
       K::MariaDB, "varchar(100)", "'10000000000000000000000000000000000000000000000000000000000000001'"},
      {"an empty bit varying into TEXT", K::PostgreSQL, "bit varying", "B''", K::SQLite, "TEXT", "text:''"},
      {"bit(8) into BIT(8)", K::PostgreSQL, "bit(8)", "B'00001010'", K::MariaDB, "bit(8)", "10", "v + 0"},
  };
  return cases;
}

std::vector<exact::TSide>::const_iterator sideOf(const std::vector<exact::TSide>& sides, K kind) {
  return std::find_if(sides.begin(), sides.end(), [kind](const exact::TSide& s) { return s.is(kind); });
}

QString logText(const QString& path) {
  QFile log(path);
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Moves "SELECT id, v FROM source ORDER BY id" into target (id, v) with the transfer's defaults.
bool transfer(const exact::TSide& from, const exact::TSide& to, const QString& source, const QString& target,
              int* errors, QString* log) {
  TExpFmt fmt(NewTmpDir(QStringLiteral("families")) + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(),
                       QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source),
                       QStringLiteral("INSERT INTO %1 (id,v) VALUES (?)").arg(target));
  fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("v"), 1}});
  TXFerData run(nullptr);
  const bool ok = run.Transfer(&fmt);
  *errors = run.GetErrorCount();
  *log = logText(run.GetErrorLogName());
  return ok;
}

} // namespace

TEST(TypeFamilies, TheServersOwnNamesGiveTheFamily) {
  using T = TTypeFamily;
  using S = TValueServer;
  const struct {
    S server;
    const char* name;
    T family;
  } cases[] = {
      {S::PostgreSQL, "bit varying(10)", T::BitString}, {S::PostgreSQL, "varbit", T::BitString},
      {S::PostgreSQL, "time(3) with time zone", T::TimeZoned}, {S::PostgreSQL, "timetz", T::TimeZoned},
      {S::PostgreSQL, "_int4", T::Structured}, {S::PostgreSQL, "integer[]", T::Structured},
      {S::PostgreSQL, "tstzrange", T::Structured}, {S::PostgreSQL, "money", T::Decimal},
      {S::PostgreSQL, "boolean", T::Boolean}, {S::MariaDB, "BIT", T::Bits}, {S::MariaDB, "tinyint(1)", T::Integer},
      {S::MariaDB, "int unsigned", T::Integer}, {S::MariaDB, "binary", T::Binary}, {S::SQLite, "INTEGER", T::Integer},
      {S::PostgreSQL, "no such type", T::Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(int(TypeFamilyOf(c.server, QString::fromLatin1(c.name))), int(c.family)) << c.name;
  EXPECT_EQ(int(TypeFamilyOf(S::SQLite, QStringLiteral("ANY"), true)), int(T::Any));
  EXPECT_EQ(int(TypeFamilyOf(S::SQLite, QStringLiteral("ANY"), false)), int(T::Decimal));
}

// Each case through a real transfer: the value lands as the target reads it back, or its row fails
// aloud (the run fails, its log names the record, the target holds no such row) while the NULL row
// beside it lands.
TEST(TypeFamilies, AValueLandsAsTheSameValueOrItsRowFailsAloud) {
  const std::vector<exact::TSide> sources = exact::Sources();
  const std::vector<exact::TSide> targets = exact::Targets();
  int n = 0;
  for (const TFamilyCase& c : familyCases()) {
    const auto from = sideOf(sources, c.source);
    const auto to = sideOf(targets, c.target);
    if (from == sources.end() || to == targets.end())
      continue;
    SCOPED_TRACE((from->name + QStringLiteral(" to ") + to->name + QStringLiteral(": ") + QString::fromUtf8(c.label))
                     .toStdString());
    const QString source = QStringLiteral("kfam_src%1").arg(++n), target = QStringLiteral("kfam_dst%1").arg(n);
    TDirectDB s(nullptr, from->user, from->password, from->dsn, true);
    TDirectDB t(nullptr, to->user, to->password, to->dsn, true);
    ASSERT_TRUE(s.IsConnected() && t.IsConnected());
    const QString options = c.strict ? QStringLiteral(" STRICT") : QString();
    ASSERT_TRUE(Exec(&s, QStringLiteral("DROP TABLE IF EXISTS ") + source));
    ASSERT_TRUE(Exec(&s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)%3")
                             .arg(source, QString::fromUtf8(c.sourceType), c.source == K::SQLite ? options : QString())));
    ASSERT_TRUE(Exec(&s, QStringLiteral("INSERT INTO %1 VALUES (1, %2), (2, NULL)").arg(source, QString::fromUtf8(c.value))));
    ASSERT_TRUE(Exec(&t, QStringLiteral("DROP TABLE IF EXISTS ") + target));
    ASSERT_TRUE(Exec(&t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)%3").arg(target, QString::fromUtf8(c.targetType), c.target == K::SQLite ? options : QString())));
    int errors = 0;
    QString log;
    const bool ok = transfer(*from, *to, source, target, &errors, &log);
    const QString check = c.check ? QString::fromUtf8(c.check) : exact::CheckExpression(to->kind, QString::fromUtf8(c.targetType));
    const TRows got = ReadRows(&t, QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(check, target));
    if (QByteArray(c.landed) == exact::Fails) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(got.isEmpty()) << got.value(0).value(0).bytes.toStdString();
      EXPECT_TRUE(log.contains(QStringLiteral("Record number 1"))) << log.toStdString();
    } else {
      EXPECT_TRUE(ok) << log.toStdString();
      EXPECT_EQ(got.size(), 1);
      if (got.size() == 1)
        EXPECT_EQ(got[0][0].bytes.toStdString(), c.landed);
    }
    EXPECT_EQ(ReadRows(&t, QStringLiteral("SELECT id FROM %1 WHERE id = 2 AND v IS NULL").arg(target)).size(), 1);
  }
}
