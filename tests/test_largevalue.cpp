// One value of a few MB, a text and a blob, out of each driver: transferred into a table of each
// driver and exported to a delimited text file, it lands byte for byte. Such a value is read whole
// in many pieces (first into its buffer, then in pieces that grow), its class mark taken off and,
// where it comes in hex digits (SQLite's blobs), decoded where it lies; a blob goes to the text
// file as hex digits (MariaDB hands its raw bytes, written in pieces), psqlODBC's in its own lower
// case. The blob holds NUL bytes and every byte value, the text characters of two, three and four
// bytes at every offset (its pattern has an odd length). What lands is read back by the target
// server itself as hex digits.
#include "core/LongValues.h"
#include "export/ExpToScript.h"
#include "export/ExpToScriptGen.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "support/Statements.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

// A few MB, and not a round number: past the first piece, past pieces that grow, not at their ends.
constexpr qsizetype LargeBytes = 3 * 1024 * 1024 + 4097;

QByteArray LargeBlob() {
  std::mt19937 random(58);
  QByteArray b(LargeBytes, '\0');
  for (qsizetype i = 0; i < b.size(); ++i)
    b[i] = char(random() & 0xff);
  return b;
}

QByteArray LargeText() {
  QByteArray unit = "abc é € 😀 xyz!";
  if (unit.size() % 2 == 0)
    unit += '?';
  QByteArray t;
  t.reserve(LargeBytes + unit.size());
  while (t.size() < LargeBytes)
    t += unit;
  return t + "end";
}

const QByteArray& Value(bool blob) {
  static const QByteArray b = LargeBlob(), t = LargeText();
  return blob ? b : t;
}

// A fresh database of each driver for this program, made once.
TDriverSide Side(TDriverKind kind) {
  static std::map<TDriverKind, TDriverSide> made;
  const auto it = made.find(kind);
  if (it != made.end())
    return it->second;
  TDriverSide s;
  s.kind = kind;
  s.name = QString::fromStdString(DriverKindName(kind));
  switch (kind) {
  case TDriverKind::SQLite:
    s.dsn = NewSqliteDsn(nullptr, QStringLiteral("large"));
    s.user = QStringLiteral("anyone");
    break;
  case TDriverKind::PostgreSQL:
    s.dsn = NewPgDatabaseDsn(QStringLiteral("large"));
    s.user = PgInfo().User;
    s.password = PgInfo().Password;
    break;
  case TDriverKind::MariaDB:
    s.dsn = NewMariaDatabaseDsn(QStringLiteral("large"));
    s.user = MariaInfo().User;
    s.password = MariaInfo().Password;
    break;
  }
  made[kind] = s;
  return s;
}

QString ValueType(TDriverKind kind, bool blob) {
  switch (kind) {
  case TDriverKind::SQLite:
    return blob ? QStringLiteral("blob") : QStringLiteral("text");
  case TDriverKind::PostgreSQL:
    return blob ? QStringLiteral("bytea") : QStringLiteral("text");
  default:
    return blob ? QStringLiteral("longblob") : QStringLiteral("longtext");
  }
}

// The value as a literal of the server, from its hex digits.
QString Literal(TDriverKind kind, bool blob, const QByteArray& value) {
  const QString hex = QString::fromLatin1(value.toHex());
  switch (kind) {
  case TDriverKind::SQLite:
    return blob ? QStringLiteral("x'%1'").arg(hex) : QStringLiteral("cast(x'%1' as text)").arg(hex);
  case TDriverKind::PostgreSQL:
    return blob ? QStringLiteral("decode('%1', 'hex')").arg(hex)
                : QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(hex);
  default:
    return blob ? QStringLiteral("unhex('%1')").arg(hex) : QStringLiteral("convert(unhex('%1') using utf8mb4)").arg(hex);
  }
}

// The server's own hex digits of the bytes of v.
QString HexOf(TDriverKind kind, bool blob) {
  switch (kind) {
  case TDriverKind::SQLite:
    return QStringLiteral("hex(v)");
  case TDriverKind::PostgreSQL:
    return blob ? QStringLiteral("upper(encode(v, 'hex'))") : QStringLiteral("upper(encode(convert_to(v, 'UTF8'), 'hex'))");
  default:
    return QStringLiteral("hex(v)");
  }
}

::testing::AssertionResult Run(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  const QString why = ok ? QString() : db.GetErrorText(SQL_HANDLE_STMT, db.GetHSTMT());
  db.CloseCursor();
  if (ok)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << sql.left(200).toStdString() << "\n" << why.toStdString();
}

// Where two values differ first, for a failure message that does not print MB.
std::string FirstDifference(const QByteArray& want, const QByteArray& got) {
  qsizetype i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i])
    ++i;
  return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) + ", first difference at byte " +
         std::to_string(i);
}

// table holds one row (1, value) on side s; its column v is declared as type (else as the value's).
::testing::AssertionResult MakeTable(const TDriverSide& s, const QString& table, bool blob, bool filled,
                                     const QString& type = QString()) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  if (!db.IsConnected())
    return ::testing::AssertionFailure() << "no connection to " << s.dsn.toStdString();
  db.ExecSQL(QStringLiteral("DROP TABLE ") + table);
  db.CloseCursor();
  auto made = Run(db, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(table, type.isEmpty() ? ValueType(s.kind, blob) : type));
  if (made && filled)
    made = Run(db, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(table, Literal(s.kind, blob, Value(blob))));
  return made;
}

// The source table of a value on side s, made once.
::testing::AssertionResult MakeSource(const TDriverSide& s, const QString& table, bool blob) {
  static std::set<std::pair<TDriverKind, bool>> made;
  if (made.count({s.kind, blob}))
    return ::testing::AssertionSuccess();
  auto ok = MakeTable(s, table, blob, true);
  if (ok)
    made.insert({s.kind, blob});
  return ok;
}

// The one row of table holds the value, as its server reads it.
::testing::AssertionResult HoldsTheValue(const TDriverSide& s, const QString& table, bool blob) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  QByteArray hex;
  qint64 rows = 0;
  if (db.ExecSQL(QStringLiteral("SELECT id, %1 FROM %2").arg(HexOf(s.kind, blob), table)))
    while (db.Fetch()) {
      ++rows;
      hex = db.GetDataBytes(2, 4 * int(LargeBytes));
    }
  db.CloseCursor();
  if (rows != 1)
    return ::testing::AssertionFailure() << table.toStdString() << " holds " << rows << " rows";
  const QByteArray got = QByteArray::fromHex(hex);
  if (got == Value(blob))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << FirstDifference(Value(blob), got);
}

struct TCase {
  TDriverKind from, to;
  bool blob;
};

std::string CaseName(const ::testing::TestParamInfo<TCase>& i) {
  return DriverKindName(i.param.from) + "_to_" + DriverKindName(i.param.to) + (i.param.blob ? "_blob" : "_text");
}

class LargeValueTransfer : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam().from);
    KORVEL_REQUIRE_DRIVER(GetParam().to);
  }
};

// Runs an unattended transfer of the rows sql reads from `from` into the columns id and v of
// target on `to`; false (why) when it fails.
bool TransferIdAndValue(const TDriverSide& from, const TDriverSide& to, const QString& sql, const QString& target,
                        QString& why) {
  TExpFmt fmt(NewTmpDir(QStringLiteral("transfer")) + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(), sql,
                       QStringLiteral("INSERT INTO %1 (id, v) VALUES (?, ?)").arg(target));
  fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("v"), 1}});
  TXFerData run(nullptr);
  run.SetUnattended(true);
  const bool ok = run.Transfer(&fmt);
  why = run.GetFailureText();
  return ok;
}

TEST_P(LargeValueTransfer, LandsByteForByte) {
  const TCase c = GetParam();
  const TDriverSide from = Side(c.from), to = Side(c.to);
  const QString source = QStringLiteral("large_src_%1").arg(c.blob ? "blob" : "text");
  const QString target = QStringLiteral("large_from_%1_%2").arg(from.name.toLower(), c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeSource(from, source, c.blob));
  ASSERT_TRUE(HoldsTheValue(from, source, c.blob)) << "the fixture itself";
  ASSERT_TRUE(MakeTable(to, target, c.blob, false));
  QString why;
  ASSERT_TRUE(TransferIdAndValue(from, to, QStringLiteral("SELECT id, v FROM %1").arg(source), target, why))
      << why.toStdString();
  EXPECT_TRUE(HoldsTheValue(to, target, c.blob));
}

std::vector<TCase> Pairs() {
  std::vector<TCase> out;
  for (bool blob : {false, true})
    for (TDriverKind from : AllDriverKinds())
      for (TDriverKind to : AllDriverKinds())
        out.push_back({from, to, blob});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, LargeValueTransfer, ::testing::ValuesIn(Pairs()), CaseName);

class LargeValueExport : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam().from);
  }
};

TEST_P(LargeValueExport, TheFileHoldsItByteForByte) {
  const TCase c = GetParam();
  const TDriverSide from = Side(c.from);
  const QString source = QStringLiteral("large_src_%1").arg(c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeSource(from, source, c.blob));
  const QString dir = NewTmpDir(QStringLiteral("large"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(from.user, from.password, from.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("SELECT id, v FROM %1").arg(source), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  // A blob as hex digits: psqlODBC's in lower case, the others' in upper case.
  QByteArray value = Value(c.blob);
  if (c.blob)
    value = c.from == TDriverKind::PostgreSQL ? value.toHex() : value.toHex().toUpper();
  const QByteArray expected = "1," + value + ",\r\n";
  QFile f(output);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray got = f.readAll();
  EXPECT_TRUE(got == expected) << FirstDifference(expected, got);
}

// A MariaDB text may hold a NUL byte past its first piece, where the first piece cannot tell it:
// SQLite keeps it whole as a text (typeof 'text', every byte), PostgreSQL's texts hold none, so
// the row fails aloud and nothing lands.
TEST(LargeValueTransferMariaDbText, NulPastTheFirstPieceLandsWholeOrFailsAloud) {
  Prompts().Clear();
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  const TDriverSide from = Side(TDriverKind::MariaDB);
  QByteArray value = Value(false);
  value[value.size() / 2] = '\0';
  const QString source = QStringLiteral("large_src_text_nul");
  ASSERT_TRUE(MakeTable(from, source, false, false, QStringLiteral("longtext")));
  {
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, Literal(from.kind, false, value))));
  }
  for (TDriverKind kind : {TDriverKind::SQLite, TDriverKind::PostgreSQL}) {
    const bool lands = kind == TDriverKind::SQLite;
    SCOPED_TRACE(DriverKindName(kind));
    if (!DriverAvailable(kind))
      continue;
    const TDriverSide to = Side(kind);
    const QString target = QStringLiteral("large_from_mariadb_text_nul");
    ASSERT_TRUE(MakeTable(to, target, false, false));
    const QString dir = NewTmpDir(QStringLiteral("large"));
    TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
    fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(),
                         QStringLiteral("SELECT id, v FROM %1").arg(source),
                         QStringLiteral("INSERT INTO %1 (id, v) VALUES (?, ?)").arg(target));
    fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("v"), 1}});
    TXFerData run(nullptr);
    run.SetUnattended(true);
    EXPECT_EQ(run.Transfer(&fmt), lands) << run.GetFailureText().toStdString();
    TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
    QByteArray hex, type;
    qint64 rows = 0;
    const QString typeOf = lands ? QStringLiteral("typeof(v)") : QStringLiteral("'text'");
    if (db.ExecSQL(QStringLiteral("SELECT %1, %2 FROM %3").arg(typeOf, HexOf(kind, false), target)))
      while (db.Fetch()) {
        ++rows;
        type = db.GetDataBytes(1, 16);
        hex = db.GetDataBytes(2, 4 * int(LargeBytes));
      }
    db.CloseCursor();
    if (!lands) {
      EXPECT_EQ(rows, 0);
      EXPECT_EQ(run.GetErrorCount(), 1);
      EXPECT_TRUE(run.GetFailureText().contains(QStringLiteral("NUL byte"))) << run.GetFailureText().toStdString();
      continue;
    }
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(type, QByteArray("text"));
    const QByteArray got = QByteArray::fromHex(hex);
    EXPECT_TRUE(got == value) << FirstDifference(value, got);
  }
}

// A MariaDB text goes to a delimited file as its trimmed bytes, quoted (its quotes doubled) when it
// holds a quote, the delimiter or a line break, wherever they are: long texts with blanks at both
// ends and quotes, a comma and a line break past their first piece, one without them, short ones.
TEST(LargeValueExportMariaDbText, QuotedAndTrimmedAsAShortOne) {
  Prompts().Clear();
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  const TDriverSide from = Side(TDriverKind::MariaDB);
  QByteArray special = Value(false);
  special.insert(special.size() / 2, "a \"quoted\" word, a comma\r\nand a line");
  const std::vector<std::optional<QByteArray>> values = {
      "   " + special + "  ", "  " + Value(false) + "   ", "  " + Value(false) + ",", QByteArray("a\"b"),
      QByteArray("   "), QByteArray(), std::nullopt};
  const QString source = QStringLiteral("large_src_text_quoted");
  ASSERT_TRUE(MakeTable(from, source, false, false, QStringLiteral("longtext")));
  {
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                                .arg(source)
                                .arg(i + 1)
                                .arg(values[i] ? Literal(from.kind, false, *values[i]) : QStringLiteral("NULL"))));
  }
  QByteArray expected;
  for (size_t i = 0; i < values.size(); ++i) {
    QByteArray v = values[i].value_or(QByteArray());
    while (v.startsWith(' '))
      v.remove(0, 1);
    while (v.endsWith(' '))
      v.chop(1);
    if (v.contains('"') || v.contains(',') || v.contains('\r') || v.contains('\n'))
      v = '"' + v.replace("\"", "\"\"") + '"';
    expected += QByteArray::number(qint64(i + 1)) + "," + v + ",\r\n";
  }
  const QString dir = NewTmpDir(QStringLiteral("large"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(from.user, from.password, from.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  QFile f(output);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray got = f.readAll();
  EXPECT_TRUE(got == expected) << FirstDifference(expected, got);
}

std::vector<TCase> Sources() {
  std::vector<TCase> out;
  for (bool blob : {false, true})
    for (TDriverKind from : AllDriverKinds())
      out.push_back({from, from, blob});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, LargeValueExport, ::testing::ValuesIn(Sources()),
                         [](const ::testing::TestParamInfo<TCase>& i) {
                           return DriverKindName(i.param.from) + (i.param.blob ? "_blob" : "_text");
                         });


// A table's values past LongValueApartBytes are read apart from its rows, a slice at a time
// (core/LongValues.h): values of one byte short of it, of it, one byte past it and some MB past it,
// among short values and NULLs, land byte for byte in a table of each driver and in a text file.
// The blob holds every byte value, NUL and 0xFF among them; the text characters of one to four
// bytes across every slice border, and one text quotes, commas and blanks at both ends that the
// file writes quoted and trimmed.
constexpr qint64 Apart = LongValueApartBytes;

// MariaDB cuts a value of a few MB in slices of 1 MB: each border of a slice of the smallest one
// (every larger slice ends at one of them too) has a NUL and a 0xFF byte on its sides, or a
// character of several bytes across it, of four bytes at the first border (in every value apart).
constexpr qint64 Border = TLongValueReader::MariaSliceBytes;

QByteArray ApartValue(bool blob, qint64 bytes, int seed) {
  if (blob) {
    std::mt19937 bytesOf{unsigned(seed)};
    QByteArray b(qsizetype(bytes), '\0');
    for (char& c : b)
      c = char(bytesOf() & 0xff);
    for (qint64 at = Border; at < bytes; at += Border) {
      const bool odd = (at / Border) % 2 != 0;
      b[qsizetype(at - 1)] = odd ? '\x00' : '\xff';
      b[qsizetype(at)] = odd ? '\xff' : '\x00';
    }
    return b;
  }
  // A pattern of odd length: its characters fall across every other border.
  const QByteArray unit = "ab\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80xyz!";
  // Per border in turn: a character and how many of its bytes come before the border.
  struct TAcross {
    const char* character;
    qsizetype before;
  };
  static const TAcross across[] = {{"\xf0\x9f\x98\x80", 2}, {"\xe2\x82\xac", 1}, {"\xf0\x9f\x98\x80", 3},
                                   {"\xc3\xa9", 1},         {"\xf0\x9f\x98\x80", 1}, {"\xe2\x82\xac", 2}};
  QByteArray t;
  t.reserve(qsizetype(bytes) + unit.size() + 4);
  while (t.size() < bytes) {
    const qint64 border = (t.size() / Border + 1) * Border;
    const TAcross& a = across[size_t((border / Border - 1) % std::size(across))];
    const qint64 at = border - a.before;
    if (t.size() + unit.size() <= at) {
      t += unit;
      continue;
    }
    while (t.size() < at)
      t += 'q';
    t += a.character;
  }
  // Cut at a character's border, filled up to the size with ASCII.
  qsizetype end = qsizetype(bytes);
  while (end > 0 && end < t.size() && (uchar(t[end]) & 0xC0) == 0x80)
    --end;
  t.truncate(end);
  while (t.size() < bytes)
    t += 'q';
  return t;
}

struct TApartRow {
  int id;
  qint64 bytes; // -1: NULL
  bool quoted = false; // a text with quotes, commas and blanks at both ends
};

const std::vector<TApartRow>& ApartRows() {
  static const std::vector<TApartRow> rows = {
      {1, 5},         {2, -1},           {3, Apart - 1}, {4, 7},  {5, Apart}, {6, Apart + 1},
      {7, -1},        {8, Apart + 3 * 1024 * 1024 + 17}, {9, 0},  {10, Apart + 1000, true}, {11, 3},
  };
  return rows;
}

QByteArray ApartRowValue(const TApartRow& r, bool blob) {
  if (r.bytes < 0)
    return QByteArray();
  if (!r.quoted || blob)
    return ApartValue(blob, r.bytes, r.id);
  QByteArray v = "   \"a,b\" " + ApartValue(false, r.bytes - 40, r.id);
  qsizetype at = qsizetype(TLongValueReader::SliceBytes) - 1;
  while ((uchar(v[at]) & 0xC0) == 0x80)
    ++at;
  v.insert(at, "\"\"");
  return v + ", \"end\"" + QByteArray(qsizetype(r.bytes) - v.size() - 7, ' ');
}

// SQLite keeps each value in its own class: its source column is declared for the other one (a
// blob in a TEXT column, a text in an INTEGER column).
QString ApartSourceType(TDriverKind kind, bool blob) {
  if (kind != TDriverKind::SQLite)
    return QString();
  return blob ? QStringLiteral("text") : QStringLiteral("integer");
}

// The source table of the rows on side s, made once per driver and kind.
::testing::AssertionResult MakeApartSource(const TDriverSide& s, const QString& table, bool blob) {
  static std::set<std::pair<TDriverKind, bool>> made;
  if (made.count({s.kind, blob}))
    return ::testing::AssertionSuccess();
  auto ok = MakeTable(s, table, blob, false, ApartSourceType(s.kind, blob));
  if (!ok)
    return ok;
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  // MariaDB finds a row by its key.
  if (s.kind == TDriverKind::MariaDB && !(ok = Run(db, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(table))))
    return ok;
  for (const TApartRow& r : ApartRows()) {
    const QByteArray v = ApartRowValue(r, blob);
    if (blob && r.quoted)
      continue;
    ok = Run(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                     .arg(table)
                     .arg(r.id)
                     .arg(r.bytes < 0 ? QStringLiteral("NULL") : Literal(s.kind, blob, v)));
    if (!ok)
      return ok;
  }
  // The same rows read whole: a view is neither read apart nor paged.
  if (!(ok = Run(db, QStringLiteral("CREATE VIEW %1_whole AS SELECT * FROM %1").arg(table))))
    return ok;
  made.insert({s.kind, blob});
  return ok;
}

// A SQLite target in a file of its own (the source's file is the one Side gives).
TDriverSide OtherSqliteFile() {
  static const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("large_target"));
  TDriverSide s = Side(TDriverKind::SQLite);
  s.dsn = dsn;
  return s;
}

// The target side of a case: a SQLite target of a SQLite source in another file.
TDriverSide TargetSide(const TCase& c) {
  return c.from == TDriverKind::SQLite && c.to == TDriverKind::SQLite ? OtherSqliteFile() : Side(c.to);
}

// A name a plain select's list may hold that is no column of the table: a function written without
// parentheses.
QString NoColumn(TDriverKind kind) {
  return kind == TDriverKind::SQLite ? QStringLiteral("current_timestamp") : QStringLiteral("current_user");
}

// table holds exactly the rows (those kept, where given), as its server reads them.
::testing::AssertionResult HoldsTheRows(const TDriverSide& s, const QString& table, bool blob,
                                        const std::function<bool(int)>& kept = {}) {
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  std::map<int, std::pair<bool, QByteArray>> got;
  // SQLite's hex() of NULL is empty: NULL is told apart.
  if (db.ExecSQL(QStringLiteral("SELECT id, %1, CASE WHEN v IS NULL THEN 1 ELSE 0 END FROM %2").arg(HexOf(s.kind, blob), table)))
    while (db.Fetch()) {
      const QByteArray hex = db.GetDataBytes(2, 3 * int(Apart + 8 * 1024 * 1024));
      const bool null = db.GetData(3, 20, QString()) == QLatin1String("1");
      got[db.GetData(1, 20, QString()).toInt()] = {null, QByteArray::fromHex(hex)};
    }
  db.CloseCursor();
  size_t want = 0;
  for (const TApartRow& r : ApartRows()) {
    if ((blob && r.quoted) || (kept && !kept(r.id)))
      continue;
    ++want;
    const auto it = got.find(r.id);
    if (it == got.end())
      return ::testing::AssertionFailure() << "row " << r.id << " is missing";
    if (it->second.first != (r.bytes < 0))
      return ::testing::AssertionFailure() << "row " << r.id << (r.bytes < 0 ? " is not NULL" : " is NULL");
    const QByteArray v = ApartRowValue(r, blob);
    if (it->second.second != v)
      return ::testing::AssertionFailure() << "row " << r.id << ": " << FirstDifference(v, it->second.second);
  }
  if (got.size() != want)
    return ::testing::AssertionFailure() << table.toStdString() << " holds " << got.size() << " rows";
  return ::testing::AssertionSuccess();
}

class ValueReadApart : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam().from);
    KORVEL_REQUIRE_DRIVER(GetParam().to);
  }
  QString Source() const { return QStringLiteral("apart_src_%1").arg(GetParam().blob ? "blob" : "text"); }
};

TEST_P(ValueReadApart, TransferredByteForByte) {
  const TCase c = GetParam();
  const TDriverSide from = Side(c.from), to = TargetSide(c);
  const QString target = QStringLiteral("apart_from_%1_%2").arg(from.name.toLower(), c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  ASSERT_TRUE(HoldsTheRows(from, Source(), c.blob)) << "the fixture itself";
  ASSERT_TRUE(MakeTable(to, target, c.blob, false));
  QString why;
  ASSERT_TRUE(TransferIdAndValue(from, to, QStringLiteral("SELECT id, v FROM %1").arg(Source()), target, why))
      << why.toStdString();
  EXPECT_TRUE(HoldsTheRows(to, target, c.blob));
}

TEST_P(ValueReadApart, ExportedByteForByte) {
  const TCase c = GetParam();
  if (c.to != c.from)
    GTEST_SKIP() << "one export per source";
  const TDriverSide from = Side(c.from);
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  const QString dir = NewTmpDir(QStringLiteral("apart"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(from.user, from.password, from.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("SELECT id, v FROM %1").arg(Source()), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  QByteArray expected;
  for (const TApartRow& r : ApartRows()) {
    if (c.blob && r.quoted)
      continue;
    QByteArray v = ApartRowValue(r, c.blob);
    if (c.blob) {
      // psqlODBC's hex digits in lower case, SQLite's in upper case.
      v = c.from == TDriverKind::PostgreSQL ? v.toHex() : v.toHex().toUpper();
    } else if (r.quoted) {
      v = v.trimmed();
      v = '"' + v.replace("\"", "\"\"") + '"';
    }
    expected += QByteArray::number(r.id) + ',' + v + ",\r\n";
  }
  QFile f(output);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray got = f.readAll();
  EXPECT_TRUE(got == expected) << FirstDifference(expected, got);
}

// A fixed width, and a delimiter that holds a hex digit (blobs then go quoted), write the values read
// apart as they write the same rows read whole (through a view).
TEST_P(ValueReadApart, ExportedAsTheRowsReadWhole) {
  const TCase c = GetParam();
  if (c.to != c.from)
    GTEST_SKIP() << "one export per source";
  const TDriverSide from = Side(c.from);
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  struct TLayout {
    const char* name;
    bool fixed;
    const char* delimiter;
  };
  for (const TLayout& l : {TLayout{"fixed width", true, "|"}, TLayout{"a hex digit in the delimiter", false, "A"}}) {
    SCOPED_TRACE(l.name);
    QByteArray files[2];
    for (int whole = 0; whole < 2; ++whole) {
      const QString dir = NewTmpDir(QStringLiteral("apart"));
      const QString output = dir + QStringLiteral("/out.txt");
      TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
      fmt.SetTextExport(from.user, from.password, from.dsn, output, QString::fromLatin1(l.delimiter), l.fixed, true,
                        QStringLiteral("SELECT id, v FROM %1%2").arg(Source(), whole ? QStringLiteral("_whole") : QString()),
                        0);
      TXFerData run(nullptr);
      run.SetUnattended(true);
      ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      QFile f(output);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      files[whole] = f.readAll();
    }
    EXPECT_GT(files[1].size(), 100);
    EXPECT_TRUE(files[0] == files[1]) << FirstDifference(files[1], files[0]);
  }
}

// A plain select whose list names something other than a column (current_user, a function
// written without parentheses) reads as it was written: the export does not fail for the way its
// long values are read.
TEST_P(ValueReadApart, ExportedWhenTheListNamesNoColumn) {
  const TCase c = GetParam();
  if (c.to != c.from)
    GTEST_SKIP() << "one export per source";
  const TDriverSide from = Side(c.from);
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  const QString dir = NewTmpDir(QStringLiteral("apart"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(from.user, from.password, from.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("SELECT id, %1, v FROM %2").arg(NoColumn(c.from), Source()), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  QFile f(output);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_GT(f.size(), qint64(LongValueApartBytes));
}

// The same for the transfer: its rows land whole.
TEST_P(ValueReadApart, TransferredWhenTheListNamesNoColumn) {
  const TCase c = GetParam();
  const TDriverSide from = Side(c.from), to = TargetSide(c);
  const QString target = QStringLiteral("apart_nocol_%1_%2").arg(from.name.toLower(), c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  ASSERT_TRUE(MakeTable(to, target, c.blob, false));
  {
    // A column for the name's value, which is not transferred.
    TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
    ASSERT_TRUE(::Run(db, QStringLiteral("ALTER TABLE %1 ADD u varchar(100)").arg(target)));
  }
  const QString dir = NewTmpDir(QStringLiteral("apart"));
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(),
                       QStringLiteral("SELECT %1, id, v FROM %2").arg(NoColumn(c.from), Source()),
                       QStringLiteral("INSERT INTO %1 (id, v) VALUES (?, ?)").arg(target));
  fmt.SetTargetFields({TExpField{QStringLiteral("u"), 0}, TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("v"), 1}});
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_TRUE(HoldsTheRows(to, target, c.blob));
}

// A SQLite target in the source's own file: the rows are read whole before they land, as a read
// lock held across them would keep the target's writes out; the transfer neither waits nor fails.
TEST_P(ValueReadApart, TransferredWithinItsFile) {
  const TCase c = GetParam();
  if (c.from != TDriverKind::SQLite || c.to != TDriverKind::SQLite)
    GTEST_SKIP() << "a SQLite source and target";
  const TDriverSide s = Side(c.from);
  const QString target = QStringLiteral("apart_within_%1").arg(c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeApartSource(s, Source(), c.blob));
  ASSERT_TRUE(MakeTable(s, target, c.blob, false));
  QString why;
  ASSERT_TRUE(TransferIdAndValue(s, s, QStringLiteral("SELECT id, v FROM %1").arg(Source()), target, why))
      << why.toStdString();
  EXPECT_TRUE(HoldsTheRows(s, target, c.blob));
}

QByteArray QueryOutput(const TDriverSide& s, const QStringList& statements);

// A select with a WHERE reads its long values apart too, the condition kept as written: the rows it
// selects, long values among them, land and are written byte for byte as the same select of the
// rows read whole (through a view) gives them. The condition names the long column, which the
// reading query reads under the same name (NULL where its value is apart): it means the table's
// column, whose long values are not NULL. Its literal holds ORDER BY and LIMIT.
constexpr char ApartWhere[] = "v IS NOT NULL AND (id >= 5 OR id = 1) AND id <> 9 AND 'a ORDER BY id LIMIT 1' <> ''";
bool KeptByApartWhere(int id) { return id == 1 || id == 5 || id == 6 || id == 8 || id == 10 || id == 11; }

TEST_P(ValueReadApart, TransferredWithAWhereByteForByte) {
  const TCase c = GetParam();
  const TDriverSide from = Side(c.from), to = TargetSide(c);
  const QString target = QStringLiteral("apart_where_%1_%2").arg(from.name.toLower(), c.blob ? "blob" : "text");
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  ASSERT_TRUE(MakeTable(to, target, c.blob, false));
  const QString sql = QStringLiteral("SELECT id, v FROM %1 WHERE %2").arg(Source(), QLatin1String(ApartWhere));
  {
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    QList<TDBFields*> columns;
    ASSERT_TRUE(db.Prepare(sql));
    ASSERT_TRUE(db.DescribeResultColumns(&columns));
    db.CloseCursor();
    const auto freeColumns = qScopeGuard([&columns] { FreeRecords(&columns); });
    TApartPlan plan;
    EXPECT_TRUE(PlanApart(&db, sql, columns, true, TValueServer::Other, plan, false, {}, true));
  }
  QString why;
  ASSERT_TRUE(TransferIdAndValue(from, to, sql, target, why)) << why.toStdString();
  EXPECT_TRUE(HoldsTheRows(to, target, c.blob, KeptByApartWhere));
}

// The text export, the INSERT script and the unattended query's output of the select with a WHERE
// are those of the same select of the view. Its values are read apart (on MariaDB the query's
// output reads them whole); a condition that calls a function keeps a PostgreSQL or MariaDB select
// whole (a function that writes would not write the same in the snapshot), not a SQLite one.
TEST_P(ValueReadApart, ReadWithAWhereAsTheRowsReadWhole) {
  const TCase c = GetParam();
  if (c.to != c.from)
    GTEST_SKIP() << "one reading per source";
  const TDriverSide from = Side(c.from);
  ASSERT_TRUE(MakeApartSource(from, Source(), c.blob));
  const QString where = QStringLiteral(" WHERE ") + QLatin1String(ApartWhere);
  const QString sql = QStringLiteral("SELECT id, v FROM %1").arg(Source()) + where;
  const QString whole = QStringLiteral("SELECT id, v FROM %1_whole").arg(Source()) + where;
  {
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    const QString calling = QStringLiteral("SELECT id, v FROM %1 WHERE abs(id) > 0").arg(Source());
    for (const QString& q : {sql, calling}) {
      QList<TDBFields*> columns;
      ASSERT_TRUE(db.Prepare(q));
      ASSERT_TRUE(db.DescribeResultColumns(&columns));
      db.CloseCursor();
      const auto freeColumns = qScopeGuard([&columns] { FreeRecords(&columns); });
      TApartPlan plan;
      EXPECT_EQ(PlanApart(&db, q, columns, true, TValueServer::Other, plan, false, {}, true),
                q == sql || c.from == TDriverKind::SQLite)
          << q.toStdString();
      EXPECT_FALSE(PlanApart(&db, q, columns, true, TValueServer::Other, plan)) << "without a WHERE asked for";
    }
    {
      TApartPlan plan;
      std::vector<TShownColumn> shown;
      db.ShownQuery(sql, &shown, 0, &plan);
      EXPECT_TRUE(plan.any()) << "the query's output";
    }
  }
  const auto exported = [&from](const QString& q) {
    const QString dir = NewTmpDir(QStringLiteral("apart"));
    TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
    fmt.SetTextExport(from.user, from.password, from.dsn, dir + QStringLiteral("/out.txt"), QStringLiteral(","), false,
                      true, q, 0);
    TXFerData run(nullptr);
    run.SetUnattended(true);
    EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
    QFile f(dir + QStringLiteral("/out.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray text = exported(sql), textWhole = exported(whole);
  EXPECT_GT(text.size(), 2 * Apart);
  EXPECT_TRUE(text == textWhole) << "text export: " << FirstDifference(textWhole, text);
  int rows = 0, rowsWhole = 0;
  const QByteArray inserts = InsertScriptOf(from.dsn, from.user, from.password, sql, rows),
                   insertsWhole = InsertScriptOf(from.dsn, from.user, from.password, whole, rowsWhole);
  EXPECT_EQ(rows, c.blob ? 5 : 6);
  EXPECT_EQ(rows, rowsWhole);
  EXPECT_FALSE(inserts.contains("not scripted"));
  EXPECT_TRUE(inserts == insertsWhole) << "INSERT script: " << FirstDifference(insertsWhole, inserts);
  const QByteArray output = QueryOutput(from, {sql}), outputWhole = QueryOutput(from, {whole});
  EXPECT_GT(output.size(), 2 * Apart);
  EXPECT_TRUE(output == outputWhole) << "query output: " << FirstDifference(outputWhole, output);
}

std::vector<TCase> ApartPairs() {
  std::vector<TCase> out;
  for (bool blob : {false, true}) {
    for (TDriverKind to : {TDriverKind::PostgreSQL, TDriverKind::SQLite})
      out.push_back({TDriverKind::PostgreSQL, to, blob});
    for (TDriverKind to : AllDriverKinds())
      out.push_back({TDriverKind::SQLite, to, blob});
    for (TDriverKind to : AllDriverKinds())
      out.push_back({TDriverKind::MariaDB, to, blob});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ValueReadApart, ::testing::ValuesIn(ApartPairs()), CaseName);

// The rows of a source table: id, whether a blob, value.
using TSourceRows = std::vector<std::tuple<int, bool, QByteArray>>;

// Makes the source table (id, v) on from and inserts rows: whether it did.
bool MakeSource(const TDriverSide& from, const QString& source, const TSourceRows& rows) {
  if (!MakeTable(from, source, false, false, QStringLiteral("any")))
    return false;
  TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
  for (const auto& [id, blob, v] : rows)
    if (!::Run(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(source).arg(id).arg(Literal(from.kind, blob, v))))
      return false;
  return true;
}

// A PostgreSQL trigger's function that writes into a row's column objects the large objects its
// INSERT sees.
const char* const ObjectsSeen = "CREATE OR REPLACE FUNCTION korvel_objects() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$BEGIN NEW.objects := (SELECT count(*) FROM pg_largeobject_metadata); RETURN NEW; END$$";

// Makes table anew on db with columns (the list, objects integer among them) and the trigger of
// ObjectsSeen: whether it did.
bool MakeObjectsTable(TDirectDB& db, const QString& table, const QString& columns) {
  db.ExecSQL(QStringLiteral("DROP TABLE ") + table);
  db.CloseCursor();
  return ::Run(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)) &&
         ::Run(db, QStringLiteral("CREATE TRIGGER objects BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION korvel_objects()")
                       .arg(table));
}

// Per row of table: the md5 and the length of bytes (an expression of its column v) and the
// large objects its INSERT saw, as the server tells them.
QStringList Landed(TDirectDB& db, const QString& bytes, const QString& table) {
  QStringList got;
  if (db.ExecSQL(QStringLiteral("SELECT md5(%1), octet_length(%1), objects FROM %2").arg(bytes, table)))
    while (db.Fetch())
      got << db.GetData(1, 40, QString()) + u' ' + db.GetData(2, 20, QString()) + u' ' + db.GetData(3, 20, QString());
  db.CloseCursor();
  return got;
}

// Into PostgreSQL a value read apart goes into a large object the server assembles and the row's
// INSERT reads, where the target column takes it so as it takes a bound value: a text or varchar
// (its length still checked: a value longer fails aloud, one with only blanks past it too, which the
// server would drop) and a bytea, a json and a domain over text (cast to their types). A text that
// is no UTF-8 fails aloud. The server's own md5 and length of what lands are the source's; a
// row that fails leaves nothing (its INSERT refused after the value went: a CHECK on id), and no
// large object remains in any case. A trigger tells the large objects the row's INSERT sees.
TEST(ValueIntoPostgreSql, AssembledByTheServerWhereTheColumnTakesItAsBound) {
  Prompts().Clear();
  KORVEL_REQUIRE_DRIVER(TDriverKind::SQLite);
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TDriverSide from = Side(TDriverKind::SQLite), to = Side(TDriverKind::PostgreSQL);
  const qint64 Long = Apart + 2 * 1024 * 1024 + 17;
  QByteArray invalid = ApartValue(false, Long, 3);
  invalid.replace(qsizetype(Apart), 2, "\xff\xfe");
  const QByteArray text = ApartValue(false, Long, 1), blanks = QByteArray(qsizetype(Apart + 10), 'x') + QByteArray(1000, ' ');
  const QByteArray json = '"' + ApartValue(false, Long, 5).replace('"', 'q').replace('\\', 'q') + '"';
  const TSourceRows rows = {
      {1, false, text}, {2, true, ApartValue(true, Long, 2)}, {3, false, invalid}, {4, false, blanks}, {5, false, json}};
  const QString source = QStringLiteral("assembled_src");
  ASSERT_TRUE(MakeSource(from, source, rows));
  struct TCase {
    int id;              // the source's row
    const char* type;    // the target column's
    const char* why;     // part of the failure's text; empty: it lands
    bool assembled = true;  // the value went through a large object
    bool refusedId = false; // the target refuses the row's id (CHECK) after its value went
  };
  const TCase cases[] = {
      {1, "text", ""},
      {1, "varchar(8000000)", ""},
      {2, "bytea", ""},
      {1, "varchar(1000000)", "value too long"},
      {4, "varchar(4194314)", "drop the blanks"},
      {3, "text", "invalid byte sequence"},
      {5, "json", ""},
      {1, "korvel_text", ""},
      {1, "text", "assembled_to_id_check", true, true},
      {2, "bytea", "assembled_to_id_check", true, true},
  };
  TDirectDB target(nullptr, to.user, to.password, to.dsn, true);
  target.ExecSQL(QStringLiteral("DROP DOMAIN korvel_text CASCADE"));
  target.CloseCursor();
  ASSERT_TRUE(::Run(target, QStringLiteral("CREATE DOMAIN korvel_text AS text CHECK (length(VALUE) > 0)")));
  ASSERT_TRUE(::Run(target, QString::fromLatin1(ObjectsSeen)));
  for (const TCase& c : cases) {
    const QByteArray& value = std::get<2>(rows[size_t(c.id - 1)]);
    SCOPED_TRACE(std::string(c.type) + ", row " + std::to_string(c.id));
    const QString table = QStringLiteral("assembled_to");
    ASSERT_TRUE(MakeObjectsTable(target, table,
                                 QStringLiteral("id integer CHECK (id <> %1), v %2, objects integer")
                                     .arg(c.refusedId ? c.id : 0)
                                     .arg(QLatin1String(c.type))));
    QString why;
    const bool lands = std::strlen(c.why) == 0;
    EXPECT_EQ(TransferIdAndValue(from, to, QStringLiteral("SELECT id, v FROM %1 WHERE id = %2").arg(source).arg(c.id), table, why),
              lands)
        << why.toStdString();
    if (!lands) {
      EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
    }
    const QString bytes = c.type == QLatin1String("bytea") ? QStringLiteral("v") : QStringLiteral("convert_to(v::text, 'UTF8')");
    const QStringList got = Landed(target, bytes, table);
    const QString want = QString::fromLatin1(QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex()) + u' ' +
                         QString::number(value.size()) + (c.assembled ? QStringLiteral(" 1") : QStringLiteral(" 0"));
    EXPECT_EQ(got, lands ? QStringList{want} : QStringList());
    EXPECT_EQ(FirstValueOf(target, QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")), QStringLiteral("0"));
  }
}

// Into other PostgreSQL types a value read apart lands or fails through a large object as it does
// sent at execution, where the user may not run the large-object functions: a database of the
// test's own where lo_from_bytea is not the public's. For each column type, the server's own text
// of what lands (its md5 and length) is the same both ways, and a row that fails fails with the
// same words; a trigger tells that the value went through a large object in the one database and
// not in the other. A domain's length and checks hold as they do for a bound value (its own cast
// would cut the value without a word), a char(n) and a domain over varchar(n) refuse blanks past
// their length aloud, an array's elements are read by its element type.
TEST(ValueIntoPostgreSql, OtherTypesLandOrFailAsAtExecution) {
  Prompts().Clear();
  KORVEL_REQUIRE_DRIVER(TDriverKind::SQLite);
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TDriverSide from = Side(TDriverKind::SQLite), assembled = Side(TDriverKind::PostgreSQL);
  QString database;
  TDriverSide atExec = assembled;
  atExec.dsn = NewPgDatabaseDsn(QStringLiteral("nolo"), &database);
  ASSERT_FALSE(atExec.dsn.isEmpty());
  {
    // The functions' owner (the bootstrap superuser) takes them from the public; through the
    // cluster's socket, where it logs in without a password.
    const TPgInfo pg = PgInfo();
    TDirectDB owner(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                    QStringLiteral("Driver=PostgreSQL Unicode;Servername=%1/pg;Port=%2;Database=%3;Username=postgres")
                        .arg(qEnvironmentVariable("KORVEL_TEST_TMP"), pg.Port, database),
                    true);
    ASSERT_TRUE(owner.IsConnected());
    ASSERT_TRUE(::Run(owner, QStringLiteral("REVOKE EXECUTE ON FUNCTION lo_from_bytea(oid, bytea) FROM PUBLIC")));
  }
  const qint64 Long = Apart + 1024 * 1024 + 17;
  const QByteArray text = ApartValue(false, Long, 11);
  qint64 chars = 0;
  for (const char c : text)
    chars += (uchar(c) & 0xC0) != 0x80 ? 1 : 0;
  QByteArray numbers = "{";
  for (int i = 0; numbers.size() < Long; ++i)
    numbers += QByteArray::number(qint64(i) * 7919 % 100003) + (i % 5 == 0 ? ", " : ",");
  numbers += "-1}";
  const QByteArray words = "{ab, \"c d\"," + QByteArray(qsizetype(Long), 'w') + ",ef}";
  const QByteArray safe = QByteArray(text).replace('"', 'q').replace('\\', 'q');
  const TSourceRows rows = {
      {1, false, text},
      {2, true, ApartValue(true, Long, 12)},
      {3, false, "{\"a\" : [1, 2.50, null],  \"b\": \"" + safe + "\", \"a\": true}"},
      {4, false, "{\"a\": [1, \"" + safe + "\""},
      {5, false, "<a x='1'>" + text + "</a>\n<b/>"},
      {6, false, "<a>" + text},
      {7, false, QByteArray(qsizetype(Apart + 10), 'x') + QByteArray(1000, ' ')},
      {8, false, numbers},
      {9, false, words},
      {10, false, "<?xml version=\"1.0\"?>\n<a>" + text + "</a>"},
  };
  const QString source = QStringLiteral("other_types_src");
  ASSERT_TRUE(MakeSource(from, source, rows));
  struct TCase {
    int id;           // the source's row
    QString type;     // the target column's
    const char* why;  // part of the failure's text; empty: it lands
    // Where psqlODBC refuses the value at execution (a domain over bytea, which it takes bound
    // whole): part of its text; the value lands through the large object as the source holds it.
    const char* atExecWhy = nullptr;
    bool document = false; // the sessions' xmloption is DOCUMENT (the database's setting)
  };
  const TCase cases[] = {
      {1, QStringLiteral("text"), ""},
      {3, QStringLiteral("json"), ""},
      {3, QStringLiteral("jsonb"), ""},
      {3, QStringLiteral("korvel_json"), ""},
      {4, QStringLiteral("json"), "invalid input syntax for type json"},
      {4, QStringLiteral("jsonb"), "invalid input syntax for type json"},
      {5, QStringLiteral("xml"), ""},
      {6, QStringLiteral("xml"), "invalid XML content"},
      {10, QStringLiteral("xml"), "", nullptr, true},
      {5, QStringLiteral("xml"), "invalid XML document", nullptr, true},
      {1, QStringLiteral("char(%1)").arg(chars), ""},
      {1, QStringLiteral("char(%1)").arg(chars + 5), ""},
      {1, QStringLiteral("char(%1)").arg(chars - 1), "value too long for type character("},
      {7, QStringLiteral("char(%1)").arg(Apart + 10), "drop the blanks"},
      {1, QStringLiteral("korvel_short"), "value too long for type character varying("},
      {7, QStringLiteral("korvel_long"), "drop the blanks"},
      {1, QStringLiteral("korvel_long"), ""},
      {1, QStringLiteral("korvel_checked"), ""},
      {7, QStringLiteral("korvel_checked"), "korvel_checked_check"},
      {1, QStringLiteral("korvel_over"), "value too long for type character varying("},
      {2, QStringLiteral("korvel_bytes"), "", "Could not convert binary other than LO type"},
      {8, QStringLiteral("integer[]"), ""},
      {8, QStringLiteral("korvel_numbers"), ""},
      {8, QStringLiteral("varchar(8)[]"), ""},
      {9, QStringLiteral("varchar(8)[]"), "value too long for type character varying(8)"},
      {9, QStringLiteral("text[]"), ""},
      {1, QStringLiteral("korvel_mood"), "invalid input value for enum korvel_mood"},
      {1, QStringLiteral("citext"), ""},
  };
  const char* const setup[] = {
      "CREATE DOMAIN korvel_json AS json CHECK (VALUE IS NOT NULL)",
      "CREATE DOMAIN korvel_short AS varchar(1000)",
      "CREATE DOMAIN korvel_long AS varchar(%1)",
      "CREATE DOMAIN korvel_checked AS text CHECK (VALUE NOT LIKE '%  ')",
      "CREATE DOMAIN korvel_over AS korvel_short",
      "CREATE DOMAIN korvel_bytes AS bytea CHECK (octet_length(VALUE) > 1)",
      "CREATE DOMAIN korvel_numbers AS integer[] CHECK (VALUE[1] IS NOT NULL)",
      "CREATE TYPE korvel_mood AS ENUM ('calm', 'glad')",
      ObjectsSeen,
  };
  const qint64 longChars = Apart + 1000;
  bool citext = true;
  for (const TDriverSide& to : {assembled, atExec}) {
    TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
    for (const char* sql : setup) {
      const QString statement = QString::fromLatin1(sql);
      db.ExecSQL(statement.contains(QLatin1String("%1")) ? statement.arg(longChars) : statement);
      db.CloseCursor();
    }
    // citext where the server has it (a trusted extension: the database's owner makes it).
    const bool made = db.ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    db.CloseCursor();
    citext = citext && made;
  }
  for (const TCase& c : cases) {
    if (c.type == QLatin1String("citext") && !citext)
      continue;
    SCOPED_TRACE(c.type.toStdString() + ", row " + std::to_string(c.id));
    const QString table = QStringLiteral("other_types_to");
    QString whys[2];
    QStringList got[2];
    for (int side = 0; side < 2; ++side) {
      const TDriverSide& to = side == 0 ? assembled : atExec;
      TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
      ASSERT_TRUE(MakeObjectsTable(db, table, QStringLiteral("id integer, v %1, objects integer").arg(c.type)));
      const QString here = db.SqlText().QuotedName(FirstValueOf(db, QStringLiteral("SELECT current_database()")));
      ASSERT_TRUE(::Run(db, c.document ? QStringLiteral("ALTER DATABASE %1 SET xmloption TO DOCUMENT").arg(here)
                                       : QStringLiteral("ALTER DATABASE %1 RESET xmloption").arg(here)));
      const char* why = side == 1 && c.atExecWhy ? c.atExecWhy : c.why;
      const bool lands = std::strlen(why) == 0;
      EXPECT_EQ(TransferIdAndValue(from, to, QStringLiteral("SELECT id, v FROM %1 WHERE id = %2").arg(source).arg(c.id),
                                   table, whys[side]),
                lands)
          << whys[side].toStdString();
      if (!lands) {
        EXPECT_TRUE(whys[side].contains(QLatin1String(why))) << whys[side].toStdString();
      }
      got[side] = Landed(db, QStringLiteral("v::text"), table);
      EXPECT_EQ(got[side].size(), lands ? 1 : 0);
      EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")), QStringLiteral("0"));
    }
    // Through a large object in the first database, at execution in the other.
    for (QString& g : got[0])
      g = g.endsWith(QLatin1String(" 1")) ? g.chopped(1) + u'0' : g + QStringLiteral(" (no large object)");
    if (c.atExecWhy) {
      const QByteArray server = "\\x" + std::get<2>(rows[size_t(c.id - 1)]).toHex();
      EXPECT_EQ(got[0], QStringList{QString::fromLatin1(QCryptographicHash::hash(server, QCryptographicHash::Md5).toHex()) +
                                    u' ' + QString::number(server.size()) + QStringLiteral(" 0")});
      continue;
    }
    // A value the program refuses as it goes into the large object is told in the same words as
    // one refused before its row is sent.
    EXPECT_EQ(whys[0], whys[1]);
    EXPECT_EQ(got[0], got[1]);
  }
}

// A MariaDB text read apart may hold a NUL byte past its first piece: into a PostgreSQL text it
// fails aloud as one read whole does (BindFor's words), though it goes into a large object piece
// by piece, and no large object remains.
TEST(ValueIntoPostgreSql, AMariaDbTextWithANulFailsAloudAsOneReadWhole) {
  Prompts().Clear();
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TDriverSide from = Side(TDriverKind::MariaDB), to = Side(TDriverKind::PostgreSQL);
  QByteArray value = ApartValue(false, Apart + 1024 * 1024 + 3, 7);
  qsizetype at = qsizetype(Apart);
  while (uchar(value[at]) >= 0x80)
    ++at;
  value[at] = '\0';
  const QString source = QStringLiteral("assembled_nul_src"), target = QStringLiteral("assembled_nul_to");
  {
    ASSERT_TRUE(MakeTable(from, source, false, false));
    TDirectDB db(nullptr, from.user, from.password, from.dsn, true);
    ASSERT_TRUE(::Run(db, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(source)));
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, Literal(from.kind, false, value))));
  }
  ASSERT_TRUE(MakeTable(to, target, false, false));
  QString why;
  EXPECT_FALSE(TransferIdAndValue(from, to, QStringLiteral("SELECT id, v FROM %1").arg(source), target, why));
  EXPECT_TRUE(why.contains(QStringLiteral("NUL byte"))) << why.toStdString();
  TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
  EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT count(*) FROM %1").arg(target)), QStringLiteral("0"));
  EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")), QStringLiteral("0"));
}

// Reads column v's value at locator, which the reading query told as told bytes: before, where the
// row is read whole, else a failure with its reason.
void ReadWholeOrFailAloud(TLongValueReader& reader, const QByteArray& locator, qint64 told, const QByteArray& before,
                          bool whole) {
  QString why;
  ASSERT_TRUE(reader.Start(QStringLiteral("v"), false, SQL_C_BINARY, locator, told, why)) << why.toStdString();
  QByteArray got(qsizetype(told) + 100, '\0');
  const qint64 n = reader.Read(got.data(), got.size(), why);
  if (whole) {
    ASSERT_EQ(n, qint64(before.size())) << why.toStdString();
    got.truncate(qsizetype(n));
    EXPECT_TRUE(got == before) << FirstDifference(before, got);
  } else {
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(why.isEmpty());
  }
}

// The slices of a value read apart see the row the reading query read: in the snapshot a change
// made since by another connection is not seen (the value read is the one of the row read);
// without it the row changed since fails aloud, as does a row that is gone or a value of another
// length. Never another value. PostgreSQL finds the row by its ctid, MariaDB by its key.
// A text export whose value read apart fails after part of it went to the file: the failure goes to
// the logs, the row is written with what was read, and the export goes on to the next row; the run
// fails. Each read of the table's rows passes its policy, which fails the second slice of the
// value's second reading (the first finds its quotes and blanks) by the count of the slices read.
TEST(ValueReadApartSlices, ATextExportWritesTheRowWithWhatWasReadAndGoesOn) {
  KORVEL_REQUIRE_PG();
  const TDriverSide s = Side(TDriverKind::PostgreSQL);
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const qint64 size = 2 * TLongValueReader::SliceBytes + 100;
  for (const char* sql :
       {"DROP TABLE IF EXISTS gated", "DROP TABLE IF EXISTS gate_at", "DROP SEQUENCE IF EXISTS gate_calls",
        "CREATE SEQUENCE gate_calls", "CREATE TABLE gate_at (n bigint)", "INSERT INTO gate_at VALUES (0)",
        "CREATE OR REPLACE FUNCTION gate_open() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$ BEGIN "
        "IF current_query() LIKE '%substr(%' AND nextval('gate_calls') = (SELECT n FROM gate_at) THEN "
        "RAISE EXCEPTION 'the gate is closed'; END IF; RETURN true; END $$",
        "CREATE TABLE gated (id integer, v text)", "ALTER TABLE gated ENABLE ROW LEVEL SECURITY",
        "ALTER TABLE gated FORCE ROW LEVEL SECURITY", "CREATE POLICY gate ON gated USING (gate_open())"})
    ASSERT_TRUE(::Run(db, QString::fromLatin1(sql))) << sql;
  ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO gated VALUES (1, repeat('abcdefgh', %1)), (2, 'after')").arg(size / 8)));
  const QString dir = NewTmpDir(QStringLiteral("gated"));
  const QString output = dir + QStringLiteral("/out.txt");
  const auto exportRows = [&](bool& ok, QString& failure) {
    TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
    fmt.SetTextExport(s.user, s.password, s.dsn, output, QStringLiteral(","), false, false,
                      QStringLiteral("SELECT id, v FROM gated"), 0);
    TXFerData run(nullptr);
    run.SetUnattended(true);
    ok = run.Transfer(&fmt);
    failure = run.GetFailureText();
  };
  // The slices both readings take, counted by a run the policy lets through.
  bool ok = false;
  QString failure;
  exportRows(ok, failure);
  ASSERT_TRUE(ok) << failure.toStdString();
  const qint64 slices = FirstValueOf(db, QStringLiteral("SELECT last_value FROM gate_calls")).toLongLong();
  ASSERT_EQ(slices, 6) << "three slices, read twice";
  ASSERT_TRUE(::Run(db, QStringLiteral("ALTER SEQUENCE gate_calls RESTART")));
  ASSERT_TRUE(::Run(db, QStringLiteral("UPDATE gate_at SET n = %1").arg(slices / 2 + 2)));
  QFile::remove(output);

  exportRows(ok, failure);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Record number 1: the value of column 2 (v) could not be read whole. ")))
      << failure.toStdString();
  const QByteArray got = ReadTestFile(output);
  const QByteArray read = "1," + QByteArray("abcdefgh").repeated(qsizetype(TLongValueReader::SliceBytes / 8)) + ",\r\n";
  EXPECT_TRUE(got == read + "2,after,\r\n") << FirstDifference(read + "2,after,\r\n", got);
  const QByteArray log = ReadTestFile(dir + QStringLiteral("/export.err"));
  EXPECT_TRUE(log.contains("Record number 1: the value of column 2 (v) could not be read whole.")) << log.toStdString();
  EXPECT_TRUE(log.contains("the gate is closed")) << log.toStdString();
}

TEST(ValueReadApartSlices, SeeTheRowReadOrFailAloud) {
  const QByteArray before = ApartValue(true, Apart + 5, 1), after = ApartValue(true, Apart + 9, 2);
  struct TSliceCase {
    const char* name;
    bool snapshot;
    bool change;     // another connection changes the row after it was read
    qint64 told;     // the length the reading query tells (0: the value's)
    bool elsewhere;  // the locator names a row that is not there
    bool whole;      // the value comes whole (else the read fails aloud)
  };
  const TSliceCase cases[] = {
      {"unchanged", true, false, 0, false, true},
      {"changed, in the snapshot", true, true, 0, false, true},
      {"changed, without the snapshot", false, true, 0, false, false},
      {"another length told", true, false, Apart + 4, false, false},
      {"a row that is not there", true, false, 0, true, false},
  };
  for (TDriverKind kind : {TDriverKind::PostgreSQL, TDriverKind::MariaDB}) {
    SCOPED_TRACE(DriverKindName(kind));
    if (!DriverAvailable(kind))
      continue;
    const bool pg = kind == TDriverKind::PostgreSQL;
    const TDriverSide s = Side(kind);
    for (const TSliceCase& k : cases) {
      SCOPED_TRACE(k.name);
      ASSERT_TRUE(MakeTable(s, QStringLiteral("apart_slices"), true, false));
      TDirectDB other(nullptr, s.user, s.password, s.dsn, true);
      if (!pg)
        ASSERT_TRUE(::Run(other, QStringLiteral("ALTER TABLE apart_slices ADD PRIMARY KEY (id)")));
      ASSERT_TRUE(::Run(other, QStringLiteral("INSERT INTO apart_slices VALUES (1, %1)").arg(Literal(s.kind, true, before))));
      TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
      std::optional<TApartSnapshot> snapshot;
      if (k.snapshot) {
        snapshot.emplace(&db);
        ASSERT_TRUE(snapshot->ok());
      }
      ASSERT_TRUE(db.ExecSQL(pg ? QStringLiteral("SELECT CAST(tableoid AS text) || ' ' || CAST(ctid AS text), "
                                                 "octet_length(v) FROM apart_slices")
                                : QStringLiteral("SELECT CONCAT('i', id), OCTET_LENGTH(v) FROM apart_slices")));
      ASSERT_TRUE(db.Fetch());
      QByteArray locator = db.GetDataBytes(1, 100);
      const qint64 told = k.told ? k.told : db.GetData(2, 20, QString()).toLongLong();
      db.CloseCursor();
      if (k.elsewhere)
        locator = pg ? locator.left(locator.indexOf(' ') + 1) + "(4000,1)" : QByteArray("i4000");
      if (k.change) {
        ASSERT_TRUE(::Run(other, QStringLiteral("UPDATE apart_slices SET v = %1").arg(Literal(s.kind, true, after))));
      }
      TLongValueReader reader(&db, TTableName{QString(), QStringLiteral("apart_slices")}, false,
                              {TApartKey{QStringLiteral("id"), 'i'}});
      ReadWholeOrFailAloud(reader, locator, told, before, k.whole);
    }
  }
}

// SQLite: the slices of a value read apart by its rowid come as the value's bytes (a blob's as hex
// digits for the text export, or with its mark and class letter for the transfer, a text's as they
// are, a character across two slices whole); a row that is gone, or whose value has another length
// or another class since, fails aloud.
TEST(ValueReadApartSlices, SqliteRowsReadOrFailAloud) {
  const TDriverSide s = Side(TDriverKind::SQLite);
  const qint64 size = TLongValueReader::SqliteSliceBytes + 5;
  const QByteArray blob = ApartValue(true, size, 3), text = ApartValue(false, size, 4);
  QByteArray withNul = text;
  withNul[100] = '\0';
  struct TSliceCase {
    const char* name;
    char storage;     // the class the reading query told
    bool marked;      // handed out as the transfer takes it
    const char* then; // a statement of another connection after the reading query ("": none)
    QByteArray want;  // what is handed out (empty: the read fails aloud)
  };
  const TSliceCase cases[] = {
      {"a blob, for the text export", 'b', false, "", blob.toHex().toUpper()},
      {"a blob, for the transfer", 'b', true, "", QByteArray("\x01" "b") + blob.toHex().toUpper()},
      {"a text, for the text export", 't', false, "", text},
      {"a text, for the transfer", 't', true, "", "\x01t" + text},
      {"a text told to hold a NUL, for the transfer", 'x', true, "", "\x01x" + text.toHex().toUpper()},
      {"a text that holds a NUL, for the transfer", 't', true,
       "UPDATE apart_sqlite SET v = CAST(substr(CAST(v AS BLOB), 1, 100) || x'00' || substr(CAST(v AS BLOB), 102) AS TEXT)",
       "\x01x" + withNul.toHex().toUpper()},
      {"a text that holds a NUL, for the text export", 't', false,
       "UPDATE apart_sqlite SET v = CAST(substr(CAST(v AS BLOB), 1, 100) || x'00' || substr(CAST(v AS BLOB), 102) AS TEXT)",
       withNul},
      {"the row is gone", 'b', false, "DELETE FROM apart_sqlite", QByteArray()},
      {"a byte longer", 'b', false, "UPDATE apart_sqlite SET v = v || x'00'", QByteArray()},
      {"a byte shorter", 'b', false, "UPDATE apart_sqlite SET v = substr(v, 2)", QByteArray()},
      {"a text now", 'b', false, "UPDATE apart_sqlite SET v = CAST(v AS TEXT)", QByteArray()},
  };
  for (const TSliceCase& k : cases) {
    SCOPED_TRACE(k.name);
    const bool isText = k.storage != 'b';
    ASSERT_TRUE(MakeTable(s, QStringLiteral("apart_sqlite"), true, false));
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO apart_sqlite VALUES (1, %1)").arg(Literal(s.kind, !isText, isText ? text : blob))));
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT rowid FROM apart_sqlite")));
    ASSERT_TRUE(db.Fetch());
    const QByteArray locator = db.GetDataBytes(1, 100);
    db.CloseCursor();
    if (*k.then) {
      TDirectDB other(nullptr, s.user, s.password, s.dsn, true);
      ASSERT_TRUE(::Run(other, QString::fromLatin1(k.then)));
    }
    TLongValueReader reader(&db, TTableName{QString(), QStringLiteral("apart_sqlite")}, k.marked);
    QString why;
    ASSERT_TRUE(reader.Start(QStringLiteral("v"), TApartValue{size, isText, k.storage}, SQL_C_CHAR, locator, why))
        << why.toStdString();
    QByteArray got(2 * qsizetype(size) + 100, '\0');
    qint64 n = 0;
    for (qint64 part = 0; (part = reader.Read(got.data() + n, 1000003, why)) > 0;)
      n += part;
    if (!k.want.isEmpty()) {
      ASSERT_GE(n, 0) << why.toStdString();
      EXPECT_EQ(n, reader.Size());
      got.truncate(qsizetype(n));
      EXPECT_TRUE(got == k.want) << FirstDifference(k.want, got);
    } else {
      EXPECT_LT(reader.Read(got.data(), 1, why), 0);
      EXPECT_FALSE(why.isEmpty());
    }
  }
}

// SQLite: a plain select of a table's columns is read with its long values apart where the table
// has a rowid that no column stands for, and every name of the list is a column of it, and its
// pages may hold a long value (it has overflow pages).
TEST(ValueReadApartPlan, SqliteTablesOfRowidsOnly) {
  const TDriverSide s = Side(TDriverKind::SQLite);
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  for (const char* sql : {"DROP TABLE IF EXISTS plan_t", "DROP TABLE IF EXISTS plan_norowid", "DROP TABLE IF EXISTS plan_shadow",
                          "DROP TABLE IF EXISTS plan_short", "DROP VIEW IF EXISTS plan_v",
                          "CREATE TABLE plan_t (id integer, V blob)", "INSERT INTO plan_t VALUES (1, zeroblob(70000))",
                          "CREATE TABLE plan_norowid (id integer PRIMARY KEY, v blob) WITHOUT ROWID",
                          "CREATE TABLE plan_shadow (id integer, v blob, OID text)", "CREATE VIEW plan_v AS SELECT id, v FROM plan_t",
                          "CREATE TABLE plan_short (id integer, v blob)",
                          "INSERT INTO plan_short WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 2000) "
                          "SELECT x, randomblob(300) FROM r"})
    ASSERT_TRUE(::Run(db, QString::fromLatin1(sql)));
  struct TPlanCase {
    const char* sql;
    bool apart;
  };
  const TPlanCase cases[] = {
      {"SELECT id, v FROM plan_t", true},
      {"select \"ID\", v from MAIN.Plan_T;", true},
      {"SELECT * FROM plan_t", true},
      {"SELECT id, v FROM plan_v", false},
      {"SELECT id, v FROM plan_norowid", false},
      {"SELECT id, v FROM plan_shadow", false},
      {"SELECT id, current_timestamp, v FROM plan_t", false},
      {"SELECT id, v FROM plan_t WHERE id > 0", false},
      {"SELECT id, v FROM plan_short", false},
  };
  for (const TPlanCase& k : cases) {
    SCOPED_TRACE(k.sql);
    QList<TDBFields*> columns;
    ASSERT_TRUE(db.Prepare(QString::fromLatin1(k.sql)));
    ASSERT_TRUE(db.DescribeResultColumns(&columns));
    db.CloseCursor();
    TApartPlan plan;
    EXPECT_EQ(PlanApart(&db, QString::fromLatin1(k.sql), columns, true, TValueServer::Other, plan), k.apart);
    if (k.apart) {
      EXPECT_EQ(plan.locatorColumn, int(columns.size()) + 1);
      EXPECT_TRUE(db.Prepare(plan.query)) << db.GetErrorText(SQL_HANDLE_STMT, db.GetHSTMT()).toStdString();
      db.CloseCursor();
    }
    FreeRecords(&columns);
  }
}

// MariaDB: a plain select of an InnoDB table's columns is read with its long values apart where the
// table has a key to find a row by: its primary key, else a unique key of NOT NULL columns, whole,
// of integers, texts or binary values. Each such plan reads its row's long value whole by the
// row's locator, whatever the key's names and values (a composite key, an unsigned one past
// bigint, texts with blanks and characters of four bytes, an empty text, binary bytes). A table
// without such a key, a view and a MyISAM table read as before.
TEST(ValueReadApartPlan, MariaDbTablesWithAKeyOnly) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  const TDriverSide s = Side(TDriverKind::MariaDB);
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  const QByteArray blob = ApartValue(true, Apart + 11, 5), text = ApartValue(false, Apart + 13, 6);
  const QString blobLiteral = Literal(s.kind, true, blob), textLiteral = Literal(s.kind, false, text);
  const QString made[] = {
      QStringLiteral("DROP VIEW IF EXISTS plan_v"),
      QStringLiteral("DROP TABLE IF EXISTS plan_key, plan_pair, `plan we``ird`, plan_unique, plan_nullable, plan_prefix, "
                     "plan_nokey, plan_myisam"),
      QStringLiteral("CREATE TABLE plan_key (id integer PRIMARY KEY, v longblob)"),
      QStringLiteral("INSERT INTO plan_key VALUES (-7, %1)").arg(blobLiteral),
      QStringLiteral("CREATE TABLE plan_pair (a bigint unsigned, b varchar(20), v longtext, PRIMARY KEY (a, b))"),
      QStringLiteral("INSERT INTO plan_pair VALUES (18446744073709551615, '%1', %2)")
          .arg(QString::fromUtf8(" \xc3\xa9 x\xf0\x9f\x98\x80 "), textLiteral),
      QStringLiteral("CREATE TABLE `plan we``ird` (`k \"e``y` varbinary(8) PRIMARY KEY, `v a``l` mediumblob)"),
      QStringLiteral("INSERT INTO `plan we``ird` VALUES (x'00ff20', %1)").arg(blobLiteral),
      QStringLiteral("CREATE TABLE plan_unique (id integer, u char(3) NOT NULL, v longblob, UNIQUE KEY (u))"),
      QStringLiteral("INSERT INTO plan_unique VALUES (NULL, '', %1)").arg(blobLiteral),
      QStringLiteral("CREATE TABLE plan_nullable (u integer, v longblob, UNIQUE KEY (u))"),
      QStringLiteral("CREATE TABLE plan_prefix (u varchar(100) NOT NULL, v longblob, UNIQUE KEY (u(10)))"),
      QStringLiteral("CREATE TABLE plan_nokey (id integer, v longblob)"),
      QStringLiteral("CREATE TABLE plan_myisam (id integer PRIMARY KEY, v longblob) ENGINE=MyISAM"),
      QStringLiteral("CREATE VIEW plan_v AS SELECT id, v FROM plan_key"),
  };
  for (const QString& sql : made)
    ASSERT_TRUE(::Run(db, sql));
  struct TPlanCase {
    const char* sql;
    bool apart;
    bool blob = true; // the value of its one row
  };
  const TPlanCase cases[] = {
      {"SELECT id, v FROM plan_key", true},
      {"select * from `plan_key`;", true},
      {"SELECT V, ID FROM plan_key", true},
      {"SELECT a, b, v FROM plan_pair", true, false},
      {"SELECT v FROM plan_pair", true, false},
      {"SELECT * FROM `plan we``ird`", true},
      {"SELECT id, u, v FROM plan_unique", true},
      {"SELECT u, v FROM plan_nullable", false},
      {"SELECT u, v FROM plan_prefix", false},
      {"SELECT id, v FROM plan_nokey", false},
      {"SELECT id, v FROM plan_myisam", false},
      {"SELECT id, v FROM plan_v", false},
      {"SELECT id, current_user, v FROM plan_key", false},
      {"SELECT id, v FROM plan_key WHERE id < 0", false},
  };
  for (const TPlanCase& k : cases) {
    SCOPED_TRACE(k.sql);
    const QString sql = QString::fromUtf8(k.sql);
    QList<TDBFields*> columns;
    ASSERT_TRUE(db.Prepare(sql));
    ASSERT_TRUE(db.DescribeResultColumns(&columns));
    db.CloseCursor();
    const auto freeColumns = qScopeGuard([&columns] { FreeRecords(&columns); });
    TApartPlan plan;
    ASSERT_EQ(PlanApart(&db, sql, columns, false, TValueServer::Other, plan), k.apart);
    if (!k.apart)
      continue;
    // The one row's long value, read apart through the plan in the snapshot.
    TApartSnapshot snapshot(&db);
    ASSERT_TRUE(snapshot.ok());
    ASSERT_TRUE(db.ExecSQL(plan.query)) << db.GetErrorText(SQL_HANDLE_STMT, db.GetHSTMT()).toStdString();
    ASSERT_TRUE(db.Fetch());
    const int count = int(columns.size());
    std::vector<QByteArray> cells(size_t(plan.locatorColumn) + 1);
    std::vector<char> nulls(size_t(plan.locatorColumn) + 1, 0);
    for (int c = count + 1; c <= plan.locatorColumn; ++c) {
      bool null = false;
      cells[size_t(c)] = db.GetDataBytes(c, 1000, &null);
      nulls[size_t(c)] = null;
    }
    db.CloseCursor();
    QByteArray locator;
    std::vector<TApartValue> values;
    ASSERT_TRUE(ApartRow(plan, count, [&](int c, bool& null) { null = nulls[size_t(c)]; return QByteArrayView(cells[size_t(c)]); },
                         locator, values));
    const auto apart = std::find_if(values.begin(), values.end(), [](const TApartValue& v) { return v.bytes >= 0; });
    ASSERT_NE(apart, values.end());
    const int column = int(apart - values.begin());
    TLongValueReader reader(&db, plan.table, false, plan.key);
    QString why;
    ASSERT_TRUE(reader.Start(columns.at(column)->FieldName, *apart, SQL_C_CHAR, locator, why)) << why.toStdString();
    const QByteArray& want = k.blob ? blob : text;
    QByteArray got(qsizetype(reader.Size()) + 10, '\0');
    qint64 n = 0;
    for (qint64 part = 0; (part = reader.Read(got.data() + n, 1000003, why)) > 0;)
      n += part;
    ASSERT_EQ(n, qint64(want.size())) << why.toStdString();
    got.truncate(qsizetype(n));
    EXPECT_TRUE(got == want) << FirstDifference(want, got);
  }
}

// SQLite: a table holds no value longer than a number of bytes where its pages say so (no overflow
// page, and the page's room no larger); a view, a missing table and a table with a long value of
// any class in any column do not.
TEST(ValueReadApartPlan, SqliteTablesWithoutLongValuesAreKnownByTheirPages) {
  const TDriverSide s = Side(TDriverKind::SQLite);
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  for (const char* sql :
       {"DROP TABLE IF EXISTS pages_short", "DROP TABLE IF EXISTS pages_text", "DROP TABLE IF EXISTS pages_int",
        "DROP TABLE IF EXISTS pages_empty", "DROP TABLE IF EXISTS pages_norowid", "DROP VIEW IF EXISTS pages_v",
        "CREATE TABLE pages_short (id integer, v text)",
        "INSERT INTO pages_short WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 3000) "
        "SELECT x, printf('%.200c', 'a') FROM r",
        "CREATE TABLE pages_text AS SELECT * FROM pages_short", "INSERT INTO pages_text VALUES (0, printf('%.70000c', 'b'))",
        "CREATE TABLE pages_int (id integer, n integer)", "INSERT INTO pages_int VALUES (1, 2), (2, zeroblob(70000))",
        "CREATE TABLE pages_empty (v blob)", "CREATE TABLE pages_norowid (id integer PRIMARY KEY, v) WITHOUT ROWID",
        "INSERT INTO pages_norowid VALUES (1, 'x')", "CREATE VIEW pages_v AS SELECT * FROM pages_short"})
    ASSERT_TRUE(::Run(db, QString::fromLatin1(sql)));
  struct TPagesCase {
    const char* owner;
    const char* name;
    qint64 bytes;
    bool none;
  };
  const TPagesCase cases[] = {
      {"", "pages_short", LongValueApartBytes, true},  {"main", "PAGES_SHORT", LongValueApartBytes, true},
      {"", "pages_short", 100, false},                  {"", "pages_empty", LongValueApartBytes, true},
      {"", "pages_norowid", LongValueApartBytes, true}, {"", "pages_text", LongValueApartBytes, false},
      {"", "pages_int", LongValueApartBytes, false},    {"", "pages_v", LongValueApartBytes, false},
      {"", "pages_missing", LongValueApartBytes, false}, {"other", "pages_short", LongValueApartBytes, false},
  };
  for (const TPagesCase& k : cases) {
    SCOPED_TRACE(std::string(k.owner) + "." + k.name);
    EXPECT_EQ(SqliteHoldsNoValueOver(&db, TTableName{QString::fromLatin1(k.owner), QString::fromLatin1(k.name)}, k.bytes),
              k.none);
  }
}

// Which selects with a WHERE are plain selects of a table, and the condition each keeps as written,
// as each server's tokens read them: a literal or a quoted name that holds a keyword is no clause,
// a subquery's ORDER BY and LIMIT are the condition's, parentheses pair; anything after the table
// but the condition and ORDER BY, a comment, a parameter or a variable makes it none. What the
// condition holds: only columns, literals and operators (a page may read it again), or a call.
TEST(TableSelectWhere, ConditionAsWrittenOrNone) {
  struct TWhereCase {
    const char* sql;
    const char* where; // nullptr: no plain select
    bool onlyColumns = false;
    bool calls = false;
    const char* names = ""; // with onlyColumns
    const char* orderBy = "";
  };
  const TWhereCase cases[] = {
      {"SELECT * FROM t WHERE id > 1", "id > 1", true, false, "id"},
      {"select id, v from t where v = 'a ORDER BY id LIMIT 1' order by id;", "v = 'a ORDER BY id LIMIT 1'", true, false,
       "v", "id"},
      {"SELECT * FROM t WHERE \"where\" = 1 ORDER BY \"where\"", "\"where\" = 1", true, false, "where", "where"},
      {"SELECT * FROM t WHERE \"ORDER BY\" = v", "\"ORDER BY\" = v", true, false, "ORDER BY v"},
      {"SELECT * FROM t WHERE id IN (SELECT id FROM u WHERE u.x > 0 ORDER BY id LIMIT 2) ORDER BY id",
       "id IN (SELECT id FROM u WHERE u.x > 0 ORDER BY id LIMIT 2)", false, false, "", "id"},
      {"SELECT * FROM t WHERE ((id > 1) AND (v < ')' OR (id = -3.5)))", "((id > 1) AND (v < ')' OR (id = -3.5)))", true,
       false, "id v id"},
      {"SELECT * FROM t WHERE v LIKE 'a%' ESCAPE '!' AND id BETWEEN 1 AND 2 OR v IS NOT NULL",
       "v LIKE 'a%' ESCAPE '!' AND id BETWEEN 1 AND 2 OR v IS NOT NULL", true, false, "v id v"},
      {"SELECT * FROM t WHERE NOT (id IN (1, 2)) AND v <> ''", "NOT (id IN (1, 2)) AND v <> ''", true, false, "id v"},
      {"SELECT * FROM t WHERE v = 'who?'", "v = 'who?'", false},
      {"SELECT * FROM t WHERE lower(v) = 'a'", "lower(v) = 'a'", false, true},
      {"SELECT * FROM t WHERE \"f\"(v) = 1", "\"f\"(v) = 1", false, true},
      {"SELECT * FROM t WHERE id > (SELECT max(id) FROM u)", "id > (SELECT max(id) FROM u)", false, true},
      {"SELECT * FROM t WHERE current_date > v", "current_date > v", false},
      {"SELECT * FROM t WHERE t.id > 1", "t.id > 1", false},
      {"SELECT * FROM t WHERE EXISTS (SELECT 1 FROM u)", "EXISTS (SELECT 1 FROM u)", false},
      {"SELECT * FROM t WHERE id > 1 -- ORDER BY\n", nullptr},
      {"SELECT * FROM t WHERE id > 1 /* x */", nullptr},
      {"SELECT * FROM t /* x */ WHERE id > 1", nullptr},
      {"SELECT * FROM t WHERE id > 1 GROUP BY id", nullptr},
      {"SELECT * FROM t WHERE id > 1 HAVING id > 2", nullptr},
      {"SELECT * FROM t WHERE id > 1 LIMIT 5", nullptr},
      {"SELECT * FROM t WHERE id > 1 OFFSET 2", nullptr},
      {"SELECT * FROM t WHERE id > 1 FETCH FIRST 1 ROWS ONLY", nullptr},
      {"SELECT * FROM t WHERE id > 1 FOR UPDATE", nullptr},
      {"SELECT * FROM t WHERE id > 1 LOCK IN SHARE MODE", nullptr},
      {"SELECT * FROM t WHERE id > 1 UNION SELECT * FROM t", nullptr},
      {"SELECT * FROM t WHERE id > 1 INTERSECT SELECT * FROM t", nullptr},
      {"SELECT * FROM t WHERE id > 1 EXCEPT SELECT * FROM t", nullptr},
      {"SELECT * FROM t WHERE id > 1 INTO x", nullptr},
      {"SELECT * FROM t WHERE id > 1 WINDOW w AS (ORDER BY id)", nullptr},
      {"SELECT * FROM t WHERE id > 1 ORDER BY id LIMIT 1", nullptr},
      {"SELECT * FROM t WHERE id > 1 ORDER BY id DESC", nullptr},
      {"SELECT * FROM t x WHERE id > 1", nullptr},
      {"SELECT * FROM t, u WHERE id > 1", nullptr},
      {"SELECT * FROM t JOIN u ON id = 1 WHERE id > 1", nullptr},
      {"SELECT id + 1 FROM t WHERE id > 1", nullptr},
      {"SELECT * FROM t WHERE id > ?", nullptr},
      {"SELECT * FROM t WHERE id > $1", nullptr},
      {"SELECT * FROM t WHERE id > :a", nullptr},
      {"SELECT * FROM t WHERE id > @a", nullptr},
      {"SELECT * FROM t WHERE (id > 1", nullptr},
      {"SELECT * FROM t WHERE id > 1)", nullptr},
      {"SELECT * FROM t WHERE", nullptr},
      {"SELECT * FROM t WHERE ORDER BY id", nullptr},
      {"SELECT * FROM t WHERE id > 1; SELECT 1", nullptr},
  };
  for (TDriverKind kind : AllDriverKinds()) {
    if (!DriverAvailable(kind))
      continue;
    SCOPED_TRACE(DriverKindName(kind));
    const TDriverSide s = Side(kind);
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    // MariaDB quotes a name with backquotes ("..." is a literal).
    const auto written = [kind](const char* text) {
      QString out = QString::fromUtf8(text);
      if (kind == TDriverKind::MariaDB)
        out.replace(u'"', u'`');
      return out;
    };
    for (const TWhereCase& k : cases) {
      const QString sql = written(k.sql);
      SCOPED_TRACE(sql.toStdString());
      TTableSelect select;
      const bool found = OrderedTableSelect(&db, sql, select, true);
      ASSERT_EQ(found, k.where != nullptr);
      // Without a WHERE asked for, none with one.
      TTableSelect plain;
      EXPECT_FALSE(OrderedTableSelect(&db, sql, plain));
      if (!found)
        continue;
      EXPECT_EQ(select.where, written(k.where));
      EXPECT_EQ(select.whereOnlyColumns, k.onlyColumns);
      EXPECT_EQ(select.whereCalls, k.calls);
      if (k.onlyColumns)
        EXPECT_EQ(select.whereNames.join(u' '), QString::fromUtf8(k.names));
      EXPECT_EQ(select.orderBy.join(u' '), QString::fromUtf8(k.orderBy));
    }
  }
}

// MariaDB: the INSERT script of a plain select of a keyed table, whose long values are read apart
// from their rows, is byte for byte the script of the same rows read through a view: the shared rows, texts and blobs, NULL and empty values. The values apart come in
// statements of their own: the plain select runs at least one SELECT more per value apart.
TEST(InsertScriptApart, MariaDbScriptIsTheRowsReadWhole) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  const TDriverSide s = Side(TDriverKind::MariaDB);
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  ASSERT_TRUE(::Run(db, QStringLiteral("DROP TABLE IF EXISTS script_apart")));
  // Beside the long columns, columns of the other kinds, whose values come through the reading
  // query the values apart are read with instead of the rows' own.
  ASSERT_TRUE(::Run(db, QStringLiteral("CREATE TABLE script_apart (id integer PRIMARY KEY, txt longtext, bin longblob, "
                                       "dbl double, num decimal(30,10), dt datetime(6), d date, tm time(3), b bit(10), "
                                       "u bigint unsigned, vc varchar(20) CHARACTER SET utf8mb4)")));
  // One long value a row: the server takes a statement of at most 16 MB.
  for (const TApartRow& r : ApartRows()) {
    const auto value = [&](bool blob) {
      return r.bytes < 0 ? QStringLiteral("NULL") : Literal(TDriverKind::MariaDB, blob, ApartRowValue(r, blob));
    };
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO script_apart (id, txt, bin) VALUES (%1, %2, NULL)").arg(r.id).arg(value(false))));
    // A line break beside some blobs: their statements are then changed as a whole.
    const QString beside = r.id % 4 == 2 ? QStringLiteral("CONCAT('x', CHAR(10), 'y')") : QStringLiteral("'x'");
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO script_apart (id, txt, bin) VALUES (%1, %2, %3)").arg(r.id + 100).arg(beside, value(true))));
  }
  ASSERT_TRUE(::Run(db, QStringLiteral("CREATE OR REPLACE VIEW script_whole AS SELECT * FROM script_apart")));
  ASSERT_TRUE(::Run(db, QStringLiteral("UPDATE script_apart SET dbl = -id * 1.25e300 / 7, num = id * 12345678901.1234567891 / 7, "
                                       "dt = TIMESTAMPADD(MICROSECOND, id * 1234567, '1000-01-01 00:00:00.000001'), "
                                       "d = DATE '9999-12-31' - INTERVAL id DAY, tm = SEC_TO_TIME(-id * 3601.125), "
                                       "b = id % 1024, u = 18446744073709551615 - id, vc = CONCAT(_utf8mb4 x'C3A9F09F9880', id) "
                                       "WHERE id % 5 <> 0")));
  const QString plain = QStringLiteral("SELECT id, txt, bin, dbl, num, dt, d, tm, b, u, vc FROM script_apart");
  const auto selects = [&db] {
    qint64 n = -1;
    if (db.ExecSQL(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'")) && db.Fetch())
      n = db.GetData(2, 40, QString()).toLongLong();
    db.CloseCursor();
    return n;
  };
  qint64 ran = 0;
  const auto script = [&db, &selects, &ran](const QString& sql) {
    const qint64 before = selects();
    TExportToScript settings;
    settings.SetTableName(QStringLiteral("copy"));
    settings.SetQuery(sql);
    TScriptText out;
    EXPECT_EQ(GenerateInsertScript(settings, &db, out, nullptr), int(2 * ApartRows().size()));
    ran = selects() - before;
    // Past the first line, which tells when the script was made.
    return out.Text().mid(out.Text().indexOf('\n'));
  };
  QString throughView = plain;
  throughView.replace(QStringLiteral("script_apart"), QStringLiteral("script_whole"));
  const QByteArray want = script(throughView);
  const qint64 whole = ran;
  const QByteArray got = script(plain);
  ASSERT_FALSE(want.contains("not scripted"));
  EXPECT_TRUE(got == want) << FirstDifference(want, got);
  const auto apart = std::count_if(ApartRows().begin(), ApartRows().end(), [](const TApartRow& r) { return r.bytes > Apart; });
  EXPECT_GE(ran - whole, 2 * apart) << "SELECTs: " << ran << " for the plain select, " << whole << " for the rows read whole";
}

// ---- The unattended query's output file (-q ... -o) ------------------------------------------

// The output file of the statements, run one after another on one connection to side s as an
// unattended script runs them; every statement must succeed.
QByteArray QueryOutput(const TDriverSide& s, const QStringList& statements) {
  const QString path = NewTmpDir(QStringLiteral("query")) + QStringLiteral("/out.txt");
  {
    TDirectDB db(s.user, s.password, s.dsn, path);
    for (const QString& sql : statements)
      EXPECT_TRUE(db.ExecuteToOutput(sql)) << sql.left(200).toStdString();
    EXPECT_TRUE(db.CloseOutputFile());
  }
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The output of a plain select of a table, whose long values are read apart from its rows, is
// byte for byte the output of the same rows read whole (through a view), on SQLite, PostgreSQL and
// MariaDB: values at the threshold and a byte past it, characters of every length across the border
// of two slices, binary values with NUL and 0xFF bytes there, NULL and empty values beside them, a
// table and columns of awkward names; on SQLite also a text that holds a NUL or begins with the
// packed form's mark and values of another class than their column is declared with.
TEST(QueryOutputApart, FileIsTheSameAsTheRowsReadWhole) {
  for (TDriverKind kind : {TDriverKind::SQLite, TDriverKind::PostgreSQL, TDriverKind::MariaDB}) {
    SCOPED_TRACE(DriverKindName(kind));
    if (!DriverAvailable(kind))
      continue;
    const bool sqlite = kind == TDriverKind::SQLite, maria = kind == TDriverKind::MariaDB;
    const TDriverSide s = Side(kind);
    const qint64 slice = sqlite ? TLongValueReader::SqliteSliceBytes
                         : maria ? TLongValueReader::MariaSliceBytes
                                 : TLongValueReader::SliceBytes;
    // A text whose character of width bytes begins before a slice's end and ends after it.
    const auto across = [slice](const QByteArray& character, qint64 before) {
      QByteArray t(qsizetype(slice - before), 'a');
      t += character;
      t += ApartValue(false, Apart + 11, 0);
      return t;
    };
    QByteArray blob = ApartValue(true, std::max(slice, Apart) + 7, 5);
    for (qsizetype i = slice - 3; i < slice + 3; ++i)
      blob[i] = (i % 2) ? '\xff' : '\0';
    QByteArray nul = ApartValue(false, Apart + 3, 6);
    nul[qsizetype(Apart / 2)] = '\0';
    struct TRowCase {
      const char* name;
      QString a, b; // the row's values as SQL
    };
    const auto text = [kind](const QByteArray& v) { return Literal(kind, false, v); };
    const auto bytes = [kind](const QByteArray& v) { return Literal(kind, true, v); };
    std::vector<TRowCase> rows = {
        {"at the threshold", text(ApartValue(false, Apart, 1)), bytes(ApartValue(true, Apart, 1))},
        {"a byte past it", text(ApartValue(false, Apart + 1, 2)), bytes(ApartValue(true, Apart + 1, 2))},
        {"none long", QStringLiteral("'short é'"), bytes(QByteArray("\0\xff", 2))},
        {"two bytes across", text(across("\xc3\xa9", 1)), bytes(blob)},
        {"three bytes across", text(across("\xe2\x82\xac", 2)), QStringLiteral("NULL")},
        {"four bytes across", text(across("\xf0\x9f\x98\x80", 3)), bytes(QByteArray())},
        {"NULL and empty", QStringLiteral("NULL"), QStringLiteral("''")},
    };
    if (sqlite)
      rows.insert(rows.end(), {
                                  {"a NUL in a text", text(nul), QStringLiteral("''")},
                                  {"the mark first", text("\x01" + ApartValue(false, Apart + 5, 7)), QStringLiteral("NULL")},
                                  {"the other class", bytes(ApartValue(true, Apart + 9, 8)), text(ApartValue(false, Apart + 9, 8))},
                              });
    // Names that must be quoted, with a quote, a blank and a character of two bytes in them.
    const QString quote = maria ? QStringLiteral("`") : QStringLiteral("\"");
    const auto quoted = [&quote](const QString& name) { return quote + QString(name).replace(quote, quote + quote) + quote; };
    const QString table = quoted(QStringLiteral("Q %1apart%1 é").arg(quote)), view = quoted(QStringLiteral("Q whole"));
    {
      TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
      ASSERT_TRUE(::Run(db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(view)));
      ASSERT_TRUE(::Run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)));
      // A time stamp beside them, which PostgreSQL writes itself (ShownQuery). MariaDB's rows are
      // found by their key.
      ASSERT_TRUE(::Run(db, QStringLiteral("CREATE TABLE %1 (id integer%2, %3 %4, %5 %6, at %7)")
                                .arg(table, maria ? QStringLiteral(" PRIMARY KEY") : QString(), quoted(QStringLiteral("Long a")),
                                     ValueType(kind, false), quoted(QStringLiteral("b %1é%1").arg(quote)), ValueType(kind, true),
                                     maria ? QStringLiteral("datetime(3)") : QStringLiteral("timestamp"))));
      // A value a statement: MariaDB's server takes a statement of at most 16 MB.
      int id = 0;
      for (const TRowCase& r : rows) {
        ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3, NULL, '2024-02-29 12:34:56.789')")
                                  .arg(table)
                                  .arg(++id)
                                  .arg(r.a)))
            << r.name;
        ASSERT_TRUE(::Run(db, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4")
                                  .arg(table, quoted(QStringLiteral("b %1é%1").arg(quote)), r.b)
                                  .arg(id)))
            << r.name;
      }
      ASSERT_TRUE(::Run(db, QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2").arg(view, table)));
      // The plain select is read apart.
      TApartPlan plan;
      std::vector<TShownColumn> shown;
      db.ShownQuery(QStringLiteral("SELECT * FROM %1").arg(table), &shown, 0, &plan);
      EXPECT_TRUE(plan.any());
    }
    const QByteArray whole = QueryOutput(s, {QStringLiteral("SELECT * FROM %1").arg(view)});
    const QByteArray apart = QueryOutput(s, {QStringLiteral("SELECT * FROM %1").arg(table)});
    EXPECT_TRUE(apart == whole) << FirstDifference(whole, apart);
    // What the file holds of them: a binary value's hex digits (psqlODBC's in lower case), a text's
    // bytes whole, the time stamp as the server writes it.
    EXPECT_TRUE(apart.contains(" " + (kind != TDriverKind::PostgreSQL ? blob.toHex().toUpper() : blob.toHex()) + " "));
    EXPECT_TRUE(apart.contains(" " + across("\xf0\x9f\x98\x80", 3) + " "));
    EXPECT_TRUE(apart.contains(" 2024-02-29 12:34:56.789 "));
    if (sqlite)
      EXPECT_TRUE(apart.contains(" " + nul + " "));
  }
}

// Reading a plain select's long values apart leaves the script's transactions as they were:
// inside the script's own (BEGIN, on PostgreSQL at any isolation, or the driver's own without
// auto-commit, on MariaDB also the session's auto-commit turned off by the script) it reads what
// that transaction wrote and ends nothing of it, so that the script's ROLLBACK undoes its writes;
// outside one it leaves no transaction open, nor a lock held, nor the session's settings changed
// (another connection writes, or alters the table, the script's next BEGIN begins).
TEST(QueryOutputApart, LeavesTheScriptsTransactionsAsTheyWere) {
  struct TTxnCase {
    const char* name;
    TDriverKind kind;
    const char* begin;  // the script's own transaction, before its insert (none: the select is outside one)
    bool autoCommitOff; // the connection's auto-commit is off: the driver's transaction is the script's
  };
  const TTxnCase cases[] = {
      {"inside the script's transaction", TDriverKind::SQLite, "BEGIN", false},
      {"outside one", TDriverKind::SQLite, nullptr, false},
      {"inside the script's transaction", TDriverKind::PostgreSQL, "BEGIN", false},
      {"inside a serializable one", TDriverKind::PostgreSQL, "BEGIN ISOLATION LEVEL SERIALIZABLE", false},
      {"without auto-commit", TDriverKind::PostgreSQL, "", true},
      {"outside one", TDriverKind::PostgreSQL, nullptr, false},
      {"inside the script's transaction", TDriverKind::MariaDB, "BEGIN", false},
      {"without auto-commit", TDriverKind::MariaDB, "", true},
      {"with the session's auto-commit off", TDriverKind::MariaDB, "SET autocommit = 0", false},
      {"outside one", TDriverKind::MariaDB, nullptr, false},
  };
  const QByteArray first = ApartValue(false, Apart + 1, 9), second = ApartValue(true, Apart + 2, 10);
  for (const TTxnCase& k : cases) {
    SCOPED_TRACE(std::string(DriverKindName(k.kind)) + ", " + k.name);
    if (!DriverAvailable(k.kind))
      continue;
    const bool sqlite = k.kind == TDriverKind::SQLite, maria = k.kind == TDriverKind::MariaDB;
    const TDriverSide s = Side(k.kind);
    const QString path = NewTmpDir(QStringLiteral("query")) + QStringLiteral("/out.txt");
    {
      TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
      ASSERT_TRUE(::Run(db, QStringLiteral("DROP TABLE IF EXISTS q_txn")));
      ASSERT_TRUE(::Run(db, QStringLiteral("CREATE TABLE q_txn (id integer%1, v %2, w %3)")
                                .arg(maria ? QStringLiteral(" PRIMARY KEY") : QString(),
                                     sqlite ? QString() : ValueType(k.kind, false), ValueType(k.kind, true))));
      ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO q_txn VALUES (1, %1, NULL)").arg(Literal(k.kind, false, first))));
    }
    const auto count = [&] {
      TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
      const bool ok = db.ExecSQL(QStringLiteral("SELECT count(*) FROM q_txn")) && db.Fetch();
      const QString n = ok ? db.GetData(1, 20, QString()) : QStringLiteral("none");
      db.CloseCursor();
      return n;
    };
    const QString insert = QStringLiteral("INSERT INTO q_txn VALUES (2, NULL, %1)").arg(Literal(k.kind, true, second));
    const QString select = QStringLiteral("SELECT * FROM q_txn");
    if (k.begin) {
      {
        TDirectDB db(s.user, s.password, s.dsn, path);
        if (k.autoCommitOff)
          ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(db.GetHDBC(), SQL_ATTR_AUTOCOMMIT,
                                                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0)));
        else
          EXPECT_TRUE(db.ExecuteToOutput(QString::fromLatin1(k.begin)));
        EXPECT_TRUE(db.ExecuteToOutput(insert));
        EXPECT_TRUE(db.ExecuteToOutput(select));
        // The script's transaction goes on: it reads its own insert again.
        EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT count(*) FROM q_txn WHERE id = 2")));
        if (k.autoCommitOff)
          EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, db.GetHDBC(), SQL_ROLLBACK)));
        else
          EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("ROLLBACK")));
        EXPECT_TRUE(db.CloseOutputFile());
      }
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray file = f.readAll();
      EXPECT_TRUE(file.contains(" " + first + " "));
      EXPECT_TRUE(file.contains(" " + (sqlite || maria ? second.toHex().toUpper() : second.toHex()) + " "));
      EXPECT_TRUE(file.contains("2 Row(s) affected"));
      EXPECT_EQ(file.count("1 Row(s) affected"), 2); // the insert's and the count's
      EXPECT_EQ(count(), QStringLiteral("1"));
      continue;
    }
    TDirectDB db(s.user, s.password, s.dsn, path);
    if (maria)
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE")));
    else if (!sqlite)
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SET default_transaction_isolation = 'serializable'")));
    ASSERT_TRUE(db.ExecuteToOutput(select));
    {
      TDirectDB other(nullptr, s.user, s.password, s.dsn, true);
      EXPECT_TRUE(::Run(other, insert));
      // A lock held would keep this waiting: it gives up rather.
      if (!sqlite)
        EXPECT_TRUE(::Run(other, maria ? QStringLiteral("SET lock_wait_timeout = 10") : QStringLiteral("SET lock_timeout = '10s'")) &&
                    ::Run(other, QStringLiteral("ALTER TABLE q_txn ADD COLUMN x integer")));
    }
    EXPECT_EQ(count(), QStringLiteral("2"));
    if (maria)
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT LOWER(@@tx_isolation)")));
    else if (!sqlite)
      EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SHOW default_transaction_isolation")));
    EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("BEGIN")));
    EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("DELETE FROM q_txn WHERE id = 2")));
    EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("COMMIT")));
    EXPECT_TRUE(db.CloseOutputFile());
    EXPECT_EQ(count(), QStringLiteral("1"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    EXPECT_TRUE(file.contains(" " + first + " "));
    if (!sqlite)
      EXPECT_TRUE(file.contains("serializable"));
  }
}

// MariaDB: where the script turned the session's auto-commit off, its select begins the script's
// transaction, whose snapshot its later statements read until its COMMIT: the select reads its
// rows whole, and a row another connection commits after it is not seen before the COMMIT.
TEST(QueryOutputApart, MariaDbSelectThatBeginsTheScriptsTransactionKeepsItsMeaning) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::MariaDB);
  const TDriverSide s = Side(TDriverKind::MariaDB);
  const QByteArray value = ApartValue(false, Apart + 1, 11);
  {
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    ASSERT_TRUE(::Run(db, QStringLiteral("DROP TABLE IF EXISTS q_first")));
    ASSERT_TRUE(::Run(db, QStringLiteral("CREATE TABLE q_first (id integer PRIMARY KEY, v longtext)")));
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO q_first VALUES (1, %1)").arg(Literal(s.kind, false, value))));
  }
  const QString path = NewTmpDir(QStringLiteral("query")) + QStringLiteral("/out.txt");
  TDirectDB db(s.user, s.password, s.dsn, path);
  EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SET autocommit = 0")));
  EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("SELECT * FROM q_first")));
  {
    TDirectDB other(nullptr, s.user, s.password, s.dsn, true);
    EXPECT_TRUE(::Run(other, QStringLiteral("INSERT INTO q_first VALUES (2, NULL)")));
  }
  EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT COUNT(*) FROM q_first")), QStringLiteral("1"));
  EXPECT_TRUE(db.ExecuteToOutput(QStringLiteral("COMMIT")));
  EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT COUNT(*) FROM q_first")), QStringLiteral("2"));
  EXPECT_TRUE(db.CloseOutputFile());
  EXPECT_TRUE(ReadTestFile(path).contains(" " + value + " "));
}

// PostgreSQL, inside the script's transaction at READ COMMITTED, where every statement reads a
// snapshot of its own: a row changed by another connection between the reading query and the
// slices is no longer at its ctid, and its value fails aloud, never comes as another value: not
// where the row is updated, nor where it is deleted, its space reclaimed by VACUUM and a row with
// a value of the same length inserted (which would take the same ctid were the old row version
// not held). The failed read rolls back to the program's savepoint: the script's transaction goes
// on, its insert afterwards undone by its ROLLBACK.
TEST(QueryOutputApart, PgSlicesInTheScriptsTransactionSeeTheRowReadOrFailAloud) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TDriverSide s = Side(TDriverKind::PostgreSQL);
  const QByteArray before = ApartValue(true, Apart + 5, 1), after = ApartValue(true, Apart + 5, 2);
  struct TChangeCase {
    const char* name;
    QStringList change; // run by another connection between the reading query and the slices
    bool whole;
  };
  const TChangeCase cases[] = {
      {"unchanged", {}, true},
      {"updated", {QStringLiteral("UPDATE q_block SET v = %1 WHERE id = 1").arg(Literal(s.kind, true, after))}, false},
      {"deleted, vacuumed and another inserted",
       {QStringLiteral("DELETE FROM q_block WHERE id = 1"), QStringLiteral("VACUUM q_block"),
        QStringLiteral("INSERT INTO q_block VALUES (3, %1)").arg(Literal(s.kind, true, after))},
       false},
  };
  for (const TChangeCase& k : cases) {
    SCOPED_TRACE(k.name);
    TDirectDB other(nullptr, s.user, s.password, s.dsn, true);
    ASSERT_TRUE(::Run(other, QStringLiteral("DROP TABLE IF EXISTS q_block")));
    ASSERT_TRUE(::Run(other, QStringLiteral("CREATE TABLE q_block (id integer, v bytea)")));
    // The second row keeps the page from being cut off the table's end.
    ASSERT_TRUE(::Run(other, QStringLiteral("INSERT INTO q_block VALUES (1, %1), (2, NULL)").arg(Literal(s.kind, true, before))));
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    // The script's transaction has written nothing yet: it keeps no row version from being
    // reclaimed.
    ASSERT_TRUE(::Run(db, QStringLiteral("BEGIN")));
    ASSERT_TRUE(::Run(db, QStringLiteral("SELECT 1")));
    {
      std::optional<TApartSnapshot> snapshot;
      snapshot.emplace(&db, true);
      ASSERT_TRUE(snapshot->ok());
      ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT CAST(tableoid AS text) || ' ' || CAST(ctid AS text), "
                                            "octet_length(v) FROM q_block WHERE id = 1")));
      ASSERT_TRUE(db.Fetch());
      const QByteArray locator = db.GetDataBytes(1, 100);
      const qint64 told = db.GetData(2, 20, QString()).toLongLong();
      db.CloseCursor();
      for (const QString& sql : k.change)
        ASSERT_TRUE(::Run(other, sql));
      TLongValueReader reader(&db, TTableName{QString(), QStringLiteral("q_block")});
      ReadWholeOrFailAloud(reader, locator, told, before, k.whole);
      if (!k.whole)
        snapshot->Failed();
    }
    // The script's transaction goes on: its insert is there, and its ROLLBACK undoes it.
    ASSERT_TRUE(::Run(db, QStringLiteral("INSERT INTO q_block VALUES (4, NULL)")));
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM q_block WHERE id = 4")) && db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("1"));
    db.CloseCursor();
    ASSERT_TRUE(::Run(db, QStringLiteral("ROLLBACK")));
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM q_block WHERE id = 4")) && db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("0"));
    db.CloseCursor();
  }
}

} // namespace
