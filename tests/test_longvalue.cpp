// One long value (tens of MB) out of each driver through the delimited text export and the INSERT
// script, and back: the file holds it byte for byte, and the script's statement, run on the same
// database, stores it byte for byte. The value is read in pieces, so it is made to be awkward
// exactly where pieces meet: characters of two, three and four bytes across the border of the
// first piece and, the value's pattern being of odd length, at every offset after it; the shared
// awkward values (apostrophes, backslashes, double quotes, line breaks); every control character;
// and, where the database keeps any bytes in a text (SQLite), bytes that are no UTF-8 at all. No
// value holds a NUL, which text read through ODBC cannot carry.
//
// The same for the unattended fixed-width file (-q ... -o) and the Data Scripting Wizard's saved
// script, with values around the sizes at which they write a value from where it lies: the
// fixed-width file's value read in pieces and written from where it lies (the reader's buffer of
// 512 bytes, its pieces of 1 MiB, 64 KiB), the wizard's long statement kept as it was made (1 MiB).
#include "core/LongValues.h"
#include "export/ExpToScript.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "test_script_shared.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QPushButton>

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

// The sizes at which the writers take a value as it lies: the fixed-width file reads a long value
// in the reader's pieces after its column's buffer, and writes it from where it lies past 64 KiB.
constexpr qsizetype FixedWidthBufferBytes = 512;
constexpr qsizetype FixedWidthPieceBytes = TRowReader::PieceBytes;
constexpr qsizetype FixedWidthDirectBytes = 64 * 1024;
constexpr qsizetype WizardLongLineBytes = 1024 * 1024;

// The unattended fixed-width file of sql on the login's data source.
QByteArray FixedWidthFile(const TTestDb& t, const QString& sql) {
  const QString path = NewTmpDir(QStringLiteral("fixed")) + QStringLiteral("/out.txt");
  {
    TDirectDB db(t.user, t.password, t.dsn, path);
    EXPECT_TRUE(db.ExecuteToOutput(sql)) << sql.toStdString();
    EXPECT_TRUE(db.CloseOutputFile());
  }
  return FileBytes(path);
}

// The rows a fixed-width file of (id, value) holds, by its layout: the header, the dashes (a run
// of them per column, as wide as the column), then per row the id padded to its width, a blank,
// the value whole with blanks up to its column's width in characters, and a blank.
QByteArray FixedWidthRows(const QByteArray& file, const QList<QByteArray>& values) {
  const qsizetype dashes = file.indexOf("\r\n") + 2;
  const qsizetype width = file.indexOf(' ', dashes) - dashes;
  const qsizetype valueWidth = file.indexOf(' ', dashes + width + 1) - (dashes + width + 1);
  QByteArray rows;
  for (int i = 0; i < values.size(); ++i) {
    qsizetype chars = 0;
    for (char c : values[i])
      chars += (uchar(c) & 0xC0) != 0x80;
    rows += QByteArray::number(i + 1).leftJustified(width, ' ') + ' ' + values[i] +
            QByteArray(std::max<qsizetype>(valueWidth - chars, 0), ' ') + " \r\n";
  }
  return rows;
}

// The script the Data Scripting Wizard saves for the query into table copy, without its first
// line (the time it was made).
QByteArray WizardScript(TDirectDB* db, const QString& query) {
  const QString saved = NewTmpDir(QStringLiteral("wizard")) + QStringLiteral("/script.sql");
  Prompts().Clear();
  Prompts().AnswerFile(saved);
  TfrmExportToScriptDlg wizard;
  WhenShown<TfrmExportToScriptDlg>([](TfrmExportToScriptDlg* w) {
    C<QPushButton>(w, "btnNext")->click();
    C<QPushButton>(w, "btnNext")->click();
    C<QPushButton>(w, "btnFinish")->click();
    C<QPushButton>(w, "btnSave")->click();
    w->btnCancelClick();
  });
  wizard.doModal(db, query, QStringLiteral("copy"));
  const QByteArray script = FileBytes(saved);
  return script.mid(script.indexOf('\n') + 1);
}

// The generator's own script of the query into table copy, without its first line.
QByteArray GeneratedScript(TDirectDB* db, const QString& query) {
  TExportToScript settings;
  settings.SetQuery(query);
  settings.SetTableName(QStringLiteral("copy"));
  TScriptText out;
  GenerateInsertScript(settings, db, out, nullptr);
  return out.Text().mid(out.Text().indexOf('\n') + 1);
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
  }
  void TearDown() override { CloseTestDb(t); }

  // The table src holding the long value in its one row, and an empty table copy like it: made
  // only for the tests that read it (tens of MB to make and to check).
  void MakeSource() {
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

  TTestDb t;
  QByteArray value;
};

INSTANTIATE_TEST_SUITE_P(Drivers, LongValue, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

TEST_P(LongValue, TheTextFileHoldsItByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeSource());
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
  ASSERT_NO_FATAL_FAILURE(MakeSource());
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

TEST_P(LongValue, TheFixedWidthFileHoldsItByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  const QByteArray file = FixedWidthFile(t, QStringLiteral("select id, body from %1").arg(t.T(QStringLiteral("src"))));
  const QByteArray expected = FixedWidthRows(file, {value});
  EXPECT_TRUE(file.contains(expected)) << FirstDifference(expected, file.mid(file.indexOf("\r\n1 ") + 2, expected.size()));
}

TEST_P(LongValue, TheSavedWizardScriptIsTheGeneratorsByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  const QString query = QStringLiteral("select id, body from src");
  const QByteArray expected = GeneratedScript(t.db.get(), query);
  ASSERT_TRUE(expected.contains(value.left(1000)));
  const QByteArray saved = WizardScript(t.db.get(), query);
  EXPECT_TRUE(saved == expected) << FirstDifference(expected, saved);
}

// A plain select of one table reads its values past LongValueApartBytes apart from their rows and
// writes their literals a block at a time; a query that is none (a WHERE) reads every value in its
// row. Both scripts are the same bytes, in every new-line mode, through the generator and through
// the wizard (whose script of a long value goes through a file of its own, and is shown without
// colours): texts with apostrophes, backslashes and characters of several bytes (on SQLite also
// bytes that are no UTF-8, and a NUL), blobs of every byte, NULL and empty values beside them.
TEST_P(LongValue, ValuesReadApartAreScriptedAsValuesReadInTheirRows) {
  TDirectDB* db = t.db.get();
  ASSERT_TRUE(Exec(db, QStringLiteral("create table apart (id integer, txt text, bin %1)").arg(t.pg ? "bytea" : "blob")));
  QByteArray text = "it's \\ a \\' value é€😀 ";
  if (!t.pg)
    text += "\xff\x80 ";
  QByteArray bytes;
  for (int c = 0; c < 256; ++c)
    bytes += char(c);
  const auto longer = [](const QByteArray& unit, qsizetype bytes) {
    QByteArray v;
    v.reserve(bytes + unit.size());
    while (v.size() < bytes)
      v += unit;
    return v;
  };
  // The texts past the slices of 4 MB; the blob's digits past the colours' 16 MB.
  const QByteArray longText = longer(text, LongValueApartBytes + 3 * 1024 * 1024 + 7);
  const QByteArray longBlob = longer(bytes, 9 * 1024 * 1024 + 3);
  const auto textOf = [&](const QByteArray& v) {
    const QString hex = QString::fromLatin1(v.toHex());
    return t.pg ? QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(hex) : QStringLiteral("cast(x'%1' as text)").arg(hex);
  };
  const auto blobOf = [&](const QByteArray& v) {
    const QString hex = QString::fromLatin1(v.toHex());
    return t.pg ? QStringLiteral("decode('%1', 'hex')").arg(hex) : QStringLiteral("x'%1'").arg(hex);
  };
  QStringList rows = {QStringLiteral("1, %1, %2").arg(textOf(longText), blobOf(longBlob)), QStringLiteral("2, null, null"),
                      QStringLiteral("3, '', %1").arg(blobOf(QByteArray())),
                      QStringLiteral("4, %1, %2").arg(textOf(text), blobOf(bytes)),
                      QStringLiteral("5, %1, null").arg(textOf(longText + "\r\n" + text)),
                      QStringLiteral("6, 'two' || %1 || 'lines', %2").arg(t.pg ? "chr(10)" : "char(10)", blobOf(longBlob))};
  if (!t.pg)
    rows << QStringLiteral("7, %1, null").arg(textOf(longText + QByteArray("\0", 1) + text));
  for (const QString& row : rows)
    ASSERT_TRUE(Exec(db, QStringLiteral("insert into apart values (%1)").arg(row)));
  const QString plain = QStringLiteral("select id, txt, bin from apart");
  const QString inRows = plain + QStringLiteral(" where id > 0");
  for (qint32 mode : {NLReplaceCRLF, NLAsIs, NLIgnore, NLComment}) {
    SCOPED_TRACE(mode);
    TExportToScript settings;
    settings.SetTableName(QStringLiteral("copy"));
    settings.SetNewLineMode(mode);
    TScriptText whole, apart;
    settings.SetQuery(inRows);
    ASSERT_EQ(GenerateInsertScript(settings, db, whole, nullptr), rows.size());
    settings.SetQuery(plain);
    ASSERT_EQ(GenerateInsertScript(settings, db, apart, nullptr), rows.size());
    const QByteArray want = whole.Text().mid(whole.Text().indexOf('\n'));
    const QByteArray got = apart.Text().mid(apart.Text().indexOf('\n'));
    ASSERT_TRUE(want.contains("VALUES (1, ")) << ReadableBytes(want).toStdString();
    EXPECT_FALSE(want.contains("not scripted")) << ReadableBytes(want).toStdString();
    EXPECT_TRUE(got == want) << FirstDifference(want, got);
    // A sink that gathers a statement's parts itself (the new-line mode is the generator's, before
    // the sink: one mode shows it, and the values' tens of MB are read once less for the others).
    if (mode != NLAsIs)
      continue;
    TLineList lines;
    GenerateInsertScript(settings, db, lines, nullptr);
    QByteArray listed;
    for (const QByteArray& line : lines.lines)
      listed += line + "\r\n";
    EXPECT_TRUE(listed.mid(listed.indexOf('\n')) == want) << FirstDifference(want, listed.mid(listed.indexOf('\n')));
  }
  const QByteArray saved = WizardScript(db, plain);
  const QByteArray expected = GeneratedScript(db, inRows);
  EXPECT_TRUE(saved == expected) << "saved script: " << FirstDifference(expected, saved);
}

// Values one byte either side of the sizes at which the writers take a value in pieces or as it
// lies, ending in a character of two, three or four bytes, a doubled apostrophe and (SQLite) a byte
// that is no UTF-8 or a NUL at the very border, or with one of them across a piece's end.
TEST_P(LongValue, ValuesAroundTheWritersSizesKeepTheirBytes) {
  // A statement's line beside its value: INSERT INTO "copy"("id", "body")\r\nVALUES (n, '...'),
  // the wizard's cases being rows 10 and later.
  const qsizetype statement = QByteArray("INSERT INTO \"copy\"(\"id\", \"body\")\r\nVALUES (10, '')").size();
  struct TNear {
    const char* label;
    qsizetype bytes;      // the value's size
    QByteArray ending;    // its last bytes
  };
  const QByteArray tail(9, 'c');
  QList<TNear> cases = {
      {"fixed-width buffer, one byte short", FixedWidthBufferBytes - 1, "é"},
      {"fixed-width buffer, full, 300 characters (blanks after it)", FixedWidthBufferBytes, QByteArray(212, 'x').replace("x", "é")},
      {"fixed-width buffer, one byte over", FixedWidthBufferBytes + 1, "€"},
      {"fixed-width piece, one byte short", FixedWidthPieceBytes - 1, "é"},
      {"fixed-width piece, at the size", FixedWidthPieceBytes, "€"},
      {"fixed-width piece, one byte over", FixedWidthPieceBytes + 1, "x"},
      {"fixed-width piece, a character across its end", FixedWidthPieceBytes + 2 + tail.size(), "😀" + tail},
      {"fixed-width piece, a doubled apostrophe across its end", FixedWidthPieceBytes + 1 + tail.size(), "''" + tail},
      {"fixed-width, one byte short", FixedWidthDirectBytes - 1, "é"},
      {"fixed-width, at the size", FixedWidthDirectBytes, "€"},
      {"fixed-width, one byte over", FixedWidthDirectBytes + 1, "😀"},
      {"fixed-width, an apostrophe at the size", FixedWidthDirectBytes, "x''"},
      // The apostrophe is doubled in the statement: one byte more there.
      {"wizard line, one byte short", WizardLongLineBytes - statement - 2, "'é"},
      {"wizard line, at the size", WizardLongLineBytes - statement - 1, "'€"},
      {"wizard line, one byte over", WizardLongLineBytes - statement, "'😀"},
  };
  if (!t.pg) {
    cases.push_back({"fixed-width, a byte that is no UTF-8 at the size", FixedWidthDirectBytes, "\xff"});
    cases.push_back({"fixed-width, a NUL at the size", FixedWidthDirectBytes, QByteArray("\0", 1)});
    cases.push_back({"fixed-width piece, a byte that is no UTF-8 at its end", FixedWidthPieceBytes + tail.size(), "\xff" + tail});
    cases.push_back({"fixed-width piece, a NUL at its end", FixedWidthPieceBytes + tail.size(), QByteArray("\0", 1) + tail});
    cases.push_back({"wizard line, a byte that is no UTF-8 at the size", WizardLongLineBytes - statement - 2, "'\xff"});
  }
  ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("create table near (id integer, body text)")));
  QList<QByteArray> values;
  for (int i = 0; i < cases.size(); ++i) {
    const TNear& c = cases[i];
    ASSERT_TRUE(!QByteArray(c.label).startsWith("wizard") || i + 1 >= 10) << c.label << ": an id of two digits";
    QByteArray v = QByteArray(c.bytes - c.ending.size(), 'b') + c.ending;
    ASSERT_EQ(v.size(), c.bytes) << c.label;
    const QString hex = QString::fromLatin1(v.toHex());
    ASSERT_TRUE(Exec(t.db.get(), t.pg ? QStringLiteral("insert into near values (%1, convert_from(decode('%2', 'hex'), 'UTF8'))").arg(i + 1).arg(hex)
                                      : QStringLiteral("insert into near values (%1, cast(x'%2' as text))").arg(i + 1).arg(hex)))
        << c.label;
    values << v;
  }
  const QByteArray file = FixedWidthFile(t, QStringLiteral("select id, body from %1 order by id").arg(t.T(QStringLiteral("near"))));
  const QByteArray rows = FixedWidthRows(file, values);
  EXPECT_TRUE(file.contains(rows)) << "fixed-width file: " << FirstDifference(rows, file.mid(file.indexOf("\r\n1 ") + 2, rows.size()));

  const QString query = QStringLiteral("select id, body from near order by id");
  const QByteArray expected = GeneratedScript(t.db.get(), query);
  // A text holding a NUL, or bytes that are not UTF-8, is scripted in hex digits.
  for (int i = 0; i < cases.size(); ++i) {
    const bool asBytes = values[i].contains('\0') || QString::fromUtf8(values[i]).toUtf8() != values[i];
    if (asBytes)
      EXPECT_TRUE(expected.contains(values[i].right(40).toHex().toUpper())) << cases[i].label;
    else
      EXPECT_TRUE(expected.contains(values[i].right(40).replace("'", "''"))) << cases[i].label;
  }
  const QByteArray saved = WizardScript(t.db.get(), query);
  EXPECT_TRUE(saved == expected) << "saved script: " << FirstDifference(expected, saved);
}

} // namespace
