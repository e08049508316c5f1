// One long value (tens of MB) out of each driver through the delimited text export and the INSERT
// script, and back: the file holds it byte for byte, and the script's statement, run on the same
// database, stores it byte for byte. The value is read in pieces, so it is made to be awkward
// exactly where pieces meet: characters of two, three and four bytes across the border of the
// first piece and, the value's pattern being of odd length, at every offset after it; the shared
// awkward values (apostrophes, backslashes, double quotes, line breaks); every control character;
// and, where the database keeps any bytes in a text (SQLite), bytes that are no UTF-8 at all. No
// value holds a NUL, which text read through ODBC cannot carry.
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "support/HostileNames.h"
#include "test_script_shared.h"

#include <QFile>

namespace {

// Tens of MB, and not a round number.
constexpr qsizetype LongValueBytes = 24 * 1024 * 1024 + 4097;
// Where the first piece a reader asks for ends (a buffer of 1,024 bytes holds 1,023 and the NUL).
constexpr qsizetype FirstPieceBytes = 1023;

QByteArray MakeLongValue(bool anyBytes) {
  QByteArray pattern;
  for (const hostile::TValueCase& c : hostile::TextValues())
    pattern += c.value.toUtf8() + ',';
  for (int c = 1; c < 0x20; ++c)
    pattern += char(c);
  pattern += "\x7f" "é€😀 \\\\ '' \"\" ";
  if (anyBytes)
    for (int c = 0x80; c <= 0xff; ++c)
      pattern += char(c);
  if (pattern.size() % 2 == 0)
    pattern += 'x';
  // A four-byte character starting two bytes before the first piece's end.
  QByteArray value = QByteArray(FirstPieceBytes - 2, 'a') + "😀";
  value.reserve(LongValueBytes + pattern.size());
  while (value.size() < LongValueBytes)
    value += pattern;
  value += "end ✓"; // a value ending in a blank would lose it in the text file
  return value;
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a statement given as bytes, as a script's file holds them.
::testing::AssertionResult ExecBytes(TDirectDB* db, const QByteArray& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return ::testing::AssertionFailure() << "no statement handle";
  const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
  const QString why = SQL_SUCCEEDED(rc) ? QString() : db->GetErrorText(SQL_HANDLE_STMT, st, 2);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (SQL_SUCCEEDED(rc))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ReadableBytes(sql).toStdString() << "\n" << why.toStdString();
}

// Where two values differ first, for a failure message that does not print tens of MB.
std::string FirstDifference(const QByteArray& want, const QByteArray& got) {
  qsizetype i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i])
    ++i;
  return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) + ", first difference at byte " +
         std::to_string(i);
}

class LongValue : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    Prompts().Clear();
    Settings().QueryTerminator = QStringLiteral("GO");
    if (GetParam()) {
      KORVEL_REQUIRE_PG();
    }
    ASSERT_TRUE(OpenTestDb(t, GetParam(), QStringLiteral("lv")));
    if (t.pg) {
      ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("SET search_path TO ") + t.schema));
    }
    // PostgreSQL keeps only UTF-8 in a text; SQLite keeps any bytes.
    value = MakeLongValue(!t.pg);
    ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("create table src (id integer, body text)")));
    ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("create table copy (id integer, body text)")));
    const QString hex = QString::fromLatin1(value.toHex());
    ASSERT_TRUE(Exec(t.db.get(), t.pg ? QStringLiteral("insert into src values (1, convert_from(decode('%1', 'hex'), 'UTF8'))").arg(hex)
                                      : QStringLiteral("insert into src values (1, cast(x'%1' as text))").arg(hex)));
    const TRows stored = ReadRows(t.db.get(), QStringLiteral("select body from src"));
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(stored[0][0].bytes == value) << "the fixture itself: " << FirstDifference(value, stored[0][0].bytes);
  }
  void TearDown() override { CloseTestDb(t); }

  TTestDb t;
  QByteArray value;
};

INSTANTIATE_TEST_SUITE_P(Drivers, LongValue, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

TEST_P(LongValue, TheTextFileHoldsItByteForByte) {
  const QString dir = NewTmpDir(QStringLiteral("longtext"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(t.user, t.password, t.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("select id, body from %1").arg(t.T(QStringLiteral("src"))), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  // The value holds the delimiter, double quotes and line breaks: it is quoted, its quotes doubled.
  QByteArray quoted = value;
  quoted.replace('"', "\"\"");
  const QByteArray expected = "1,\"" + quoted + "\",\r\n";
  const QByteArray got = FileBytes(output);
  EXPECT_TRUE(got == expected) << FirstDifference(expected, got);
}

TEST_P(LongValue, TheInsertScriptStoresItByteForByte) {
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("select id, body from src"));
  settings.SetTableName(QStringLiteral("copy"));
  settings.SetNewLineMode(NLAsIs);
  TLineList out;
  ASSERT_EQ(GenerateInsertScript(settings, t.db.get(), out, nullptr), 1);
  QList<QByteArray> statements;
  for (const QByteArray& line : out.lines)
    if (line.startsWith("INSERT INTO"))
      statements << line;
  ASSERT_EQ(statements.size(), 1) << ReadableBytes(out.lines.join("\r\n")).toStdString();
  ASSERT_TRUE(ExecBytes(t.db.get(), statements[0]));
  const TRows got = ReadRows(t.db.get(), QStringLiteral("select id, body from copy"));
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0][0].bytes, QByteArray("1"));
  EXPECT_TRUE(got[0][1].bytes == value) << FirstDifference(value, got[0][1].bytes);
}

} // namespace
