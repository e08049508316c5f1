// INSERT scripts of result sets: how each value is written, the lines of a script, Stop, the
// template file, and the round trips that prove it: a script generated on one driver, run on a
// fresh table of the other, gives back every cell of the source, in every new-line mode, with and
// without the terminator.
#include "core/ValueIO.h"
#include "export/Statusholder.h"
#include "platform/Files.h"
#include "support/ExactValues.h"
#include "support/HostileNames.h"
#include "test_script_shared.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

const QByteArray CRLF = "\r\n";

// Builds a column description from how its value is written and the text around a binary literal.
// Quoted and Bare columns are left with an empty prefix and suffix, and only Binary columns use
// them, as in X' and ' for SQLite.
TScriptColumn Col(TScriptColumn::TWrite write, const QByteArray& prefix = {}, const QByteArray& suffix = {}) {
  TScriptColumn c;
  c.write = write;
  c.prefix = prefix;
  c.suffix = suffix;
  return c;
}

// Runs FormatScriptValue under a style that sets only the new-line mode and the choice between the
// || operator and {fn CONCAT}. It returns the literal and leaves every other style field at its
// default. The valid pointer is handed straight through, so callers that pass nullptr do not ask
// for it.
QByteArray Format(const TScriptColumn& c, qint32 mode, bool op, const QByteArray& value, bool isNull = false,
                  bool* valid = nullptr, bool* lineBreak = nullptr) {
  TScriptStyle style;
  style.newLineMode = mode;
  style.concatOperator = op;
  QByteArray out;
  // The bool result reports whether the value held a CR or LF. The case table shows it is true in
  // every mode for such a value, even when the text is written unchanged.
  const bool br = FormatScriptValue(c, style, value, isNull, out, valid);
  // Callers that only want the literal pass no pointer, and the flag is dropped.
  if (lineBreak)
    *lineBreak = br;
  return out;
}

// Reports the deepest level of round parentheses reached. Braces are not counted, but the "("
// after CONCAT and CHAR is. For example, "{fn CONCAT('a', {fn CHAR(10)})}" gives 1 at CONCAT( and
// 2 at CHAR(, so the result is 2. A parenthesis inside a quoted piece would also be counted, so it
// is used only on values whose text holds none.
int NestingDepth(const QByteArray& text) {
  int depth = 0, deepest = 0;
  for (char ch : text) {
    if (ch == '(')
      deepest = std::max(deepest, ++depth);
    else if (ch == ')')
      --depth;
  }
  return deepest;
}

} // namespace

// ---- Values ---------------------------------------------------------------------------------------

TEST(ScriptValues, HowEachValueIsWritten) {
  const TScriptColumn text = Col(TScriptColumn::Quoted);
  const TScriptColumn number = Col(TScriptColumn::Bare);
  const TScriptColumn sqliteBlob = Col(TScriptColumn::Binary, "X'", "'");
  const TScriptColumn pgBytea = Col(TScriptColumn::Binary, "E'\\\\x", "'");
  // One row of the table: the column, new-line mode, operator choice, input value, NULL indicator,
  // expected literal and expected line-break flag.
  struct TCase {
    const char* what;
    TScriptColumn column;
    qint32 mode;
    bool op;
    QByteArray value;
    bool isNull;
    QByteArray expected;
    bool lineBreak;
  };
  // Mode 0 cuts the text at each CR and LF and turns each break into {fn CHAR(13)} or {fn
  // CHAR(10)}. It then joins the pieces pairwise. For "first\r\nsecond" the pieces are 'first',
  // CHAR(13), CHAR(10) and 'second', giving CONCAT(CONCAT('first', CR), CONCAT(LF, 'second')).
  // Modes 1 to 3 keep the raw break and set the flag. A number column writes a value bare only
  // when it is a plain number, and otherwise quotes it like text.
  const QList<TCase> cases = {
      {"an apostrophe is doubled", text, 0, false, "O'Brien", false, "'O''Brien'", false},
      {"every apostrophe, past a thousand", text, 0, false, QByteArray(1001, '\''), false,
       "'" + QByteArray(2002, '\'') + "'", false},
      {"NULL from the indicator, in any column", text, 0, false, "", true, "null", false},
      {"the text --NULL-- is text", text, 0, false, "--NULL--", false, "'--NULL--'", false},
      {"an empty text", text, 0, false, "", false, "''", false},
      {"UTF-8 stays as it is", text, 0, false, "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1", false,
       "'Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1'", false},
      {"a date is quoted as the driver renders it", text, 0, false, "2024-01-31", false, "'2024-01-31'", false},
      {"a number is bare", number, 0, false, "-12.50", false, "-12.50", false},
      {"an exponent is bare", number, 0, false, "1.5E+10", false, "1.5E+10", false},
      {"a bit is bare", number, 0, false, "1", false, "1", false},
      {"text in a number column is quoted", number, 0, false, "1); DROP TABLE t; --", false, "'1); DROP TABLE t; --'", false},
      {"NaN is quoted", number, 0, false, "NaN", false, "'NaN'", false},
      {"an empty number is quoted", number, 0, false, "", false, "''", false},
      {"mode 0: CR LF joined by the CONCAT escape", text, 0, false, "first\r\nsecond", false,
       "{fn CONCAT({fn CONCAT('first', {fn CHAR(13)})}, {fn CONCAT({fn CHAR(10)}, 'second')})}", true},
      {"mode 0: LF alone", text, 0, false, "first\nsecond", false, "{fn CONCAT('first', {fn CONCAT({fn CHAR(10)}, 'second')})}", true},
      {"mode 0: CR alone", text, 0, false, "a\rb", false, "{fn CONCAT('a', {fn CONCAT({fn CHAR(13)}, 'b')})}", true},
      {"mode 0: the || operator", text, 0, true, "first\r\nsecond", false,
       "(('first' || {fn CHAR(13)}) || ({fn CHAR(10)} || 'second'))", true},
      {"mode 0: apostrophes inside the pieces", text, 0, true, "it's\n'", false, "('it''s' || ({fn CHAR(10)} || ''''))", true},
      {"mode 0: nothing but a break", text, 0, false, "\n", false, "{fn CHAR(10)}", true},
      {"mode 1: as it is", text, 1, false, "first\r\nit's", false, "'first\r\nit''s'", true},
      {"mode 2: the line break is told", text, 2, false, "a\nb", false, "'a\nb'", true},
      {"mode 3: the line break is told", text, 3, false, "a\r\nb", false, "'a\r\nb'", true},
      {"a line break in a number column is text", number, 0, false, "1\n2", false,
       "{fn CONCAT('1', {fn CONCAT({fn CHAR(10)}, '2')})}", true},
      {"binary: SQLite's literal", sqliteBlob, 0, false, "00ff41", false, "X'00ff41'", false},
      {"binary: PostgreSQL's literal", pgBytea, 0, false, "00FF41", false, "E'\\\\x00FF41'", false},
      {"binary read as a literal already", sqliteBlob, 0, false, "X'00FF41'", false, "X'00FF41'", false},
      {"binary: empty", sqliteBlob, 0, false, "", false, "X''", false},
      {"binary: NULL", sqliteBlob, 0, false, "", true, "null", false},
  };
  // Each case checks three things: the literal, the line-break flag, and that valid was set. valid
  // starts false, so the call itself must write true for the last check to pass.
  for (const TCase& c : cases) {
    bool valid = false, lineBreak = false;
    EXPECT_EQ(Format(c.column, c.mode, c.op, c.value, c.isNull, &valid, &lineBreak), c.expected) << c.what;
    EXPECT_EQ(lineBreak, c.lineBreak) << c.what;
    EXPECT_TRUE(valid) << c.what;
  }
}

// Each of these is refused: letters outside hex, an odd count of digits, a word, and a literal
// form whose digits are not hex. valid starts true here, so a false proves the call wrote it.
TEST(ScriptValues, BinaryThatIsNotHexIsNotWritten) {
  for (const QByteArray& v : {QByteArray("zz"), QByteArray("abc"), QByteArray("Error"), QByteArray("X'0g'")}) {
    bool valid = true;
    Format(Col(TScriptColumn::Binary, "X'", "'"), 0, false, v, false, &valid);
    EXPECT_FALSE(valid) << v.constData();
  }
}

// Each of the 5000 lines ends in CR LF. Mode 0 therefore makes three pieces per line, about 15000
// leaves in all. A pairwise tree of them is about 14 levels deep, while a left-to-right chain
// would nest thousands of parentheses. The bound allows two parentheses per level over 16 levels.
TEST(ScriptValues, ManyLinesNestAsABalancedTree) {
  QByteArray value;
  for (int i = 0; i < 5000; ++i)
    value += "line " + QByteArray::number(i) + "\r\n";
  for (bool op : {false, true}) {
    const QByteArray literal = Format(Col(TScriptColumn::Quoted), 0, op, value);
    // In the CONCAT form each join adds a "(" and each CHAR leaf adds one more, which is why the
    // bound is doubled.
    EXPECT_LE(NestingDepth(literal), 2 * 16) << "operator " << op;
    // Each break is still written exactly once: none is lost or repeated when the pieces are split
    // into halves.
    EXPECT_EQ(literal.count("{fn CHAR(13)}"), 5000);
    EXPECT_EQ(literal.count("{fn CHAR(10)}"), 5000);
    // In mode 0 no raw CR or LF may be left anywhere in the literal.
    EXPECT_FALSE(literal.contains('\r') || literal.contains('\n'));
  }
}

// Accepted forms are an optional sign, then digits with an optional point on either side, then an
// optional exponent that has digits. Refused are the empty text, a lone sign or point, an exponent
// with no mantissa or no digits, hex, surrounding spaces, a decimal comma, words, a trailing
// semicolon and a doubled sign. A refused value in a number column is quoted, as the value table
// shows.
TEST(ScriptValues, PlainNumbers) {
  for (const char* yes : {"0", "-1", "+2", "3.", ".5", "12.50", "1e5", "-1.5E-3"})
    EXPECT_TRUE(IsPlainNumber(yes)) << yes;
  for (const char* no : {"", "-", ".", "e5", "1e", "1e+", "0x1F", "1 ", " 1", "1,5", "Infinity", "1;", "--1"})
    EXPECT_FALSE(IsPlainNumber(no)) << no;
}

// "-- " goes before the first line and after every break, whether CR LF, LF or CR alone. A
// trailing break therefore leaves a final line that holds only "-- ".
TEST(ScriptValues, CommentedLinesAllBeginWithTheMark) {
  EXPECT_EQ(CommentOutLines("a"), QByteArray("-- a"));
  EXPECT_EQ(CommentOutLines("a\r\nb\nc\rd"), QByteArray("-- a\r\n-- b\n-- c\r-- d"));
  EXPECT_EQ(CommentOutLines("x\r\n"), QByteArray("-- x\r\n-- "));
}

// The head and the VALUES part are always joined by CR LF into one entry. With a break in the
// value, NLIgnore writes nothing and NLComment writes two commented entries. Inside the second
// entry, the text after the break also starts with "-- ", so the DROP in the value cannot run.
// Without a break, every mode gives the plain statement.
TEST(ScriptValues, StatementLinesByMode) {
  const QByteArray head = "INSERT INTO \"t\"(\"a\", \"b\")";
  const QByteArray values = "1, 'x\r\nDROP TABLE t; --'";
  struct TCase {
    qint32 mode;
    bool lineBreak;
    QList<QByteArray> expected;
  };
  // Only NLAsIs writes a statement whose value holds a break unchanged.
  const QList<TCase> cases = {
      {NLAsIs, true, {head + "\r\nVALUES (" + values + ")"}},
      {NLIgnore, true, {}},
      {NLIgnore, false, {head + "\r\nVALUES (" + values + ")"}},
      {NLComment, true, {"-- " + head, "-- VALUES (1, 'x\r\n-- DROP TABLE t; --')"}},
      {NLComment, false, {head + "\r\nVALUES (" + values + ")"}},
  };
  for (const TCase& c : cases) {
    TLineList out;
    GenerateInsertStatement(head, values, c.lineBreak, c.mode, nullptr, out);
    EXPECT_EQ(out.lines, c.expected) << "mode " << c.mode << " break " << c.lineBreak;
  }
}

// BinaryLiteralForm returns whether a literal form was found, and fills prefix and suffix only in
// that case. SQLite and PostgreSQL get fixed forms whatever the driver reports. For other systems
// "0x" is kept and "x'" becomes "X'". A bare apostrophe or an empty prefix gives no form, so the
// fields are not checked for those cases.
TEST(ScriptValues, LiteralFormsOfBinaryValues) {
  struct TCase {
    const char* dbms;
    const char* typePrefix;
    const char* typeSuffix;
    bool found;
    const char* prefix;
    const char* suffix;
  };
  const QList<TCase> cases = {
      {"SQLite", "0x", "", true, "X'", "'"},        // the driver's "0x" is a hex integer to SQLite
      {"PostgreSQL", "'", "'", true, "E'\\\\x", "'"}, // its apostrophes would make a quoted hex text
      {"Other", "0x", "", true, "0x", ""},
      {"Other", "x'", "'", true, "X'", "'"},
      {"Other", "'", "'", false, "", ""},
      {"Other", "", "", false, "", ""},
  };
  for (const TCase& c : cases) {
    QByteArray prefix, suffix;
    EXPECT_EQ(BinaryLiteralForm(QString::fromLatin1(c.dbms), QString::fromLatin1(c.typePrefix),
                                QString::fromLatin1(c.typeSuffix), prefix, suffix),
              c.found)
        << c.dbms << " " << c.typePrefix;
    if (c.found) {
      EXPECT_EQ(prefix, QByteArray(c.prefix)) << c.dbms;
      EXPECT_EQ(suffix, QByteArray(c.suffix)) << c.dbms;
    }
  }
  // These choose between the || operator and {fn CONCAT} when mode 0 joins the pieces of a value.
  EXPECT_TRUE(UsesConcatOperator(QStringLiteral("SQLite")));
  EXPECT_TRUE(UsesConcatOperator(QStringLiteral("PostgreSQL")));
  EXPECT_FALSE(UsesConcatOperator(QStringLiteral("Microsoft SQL Server")));
}

// ---- Template file --------------------------------------------------------------------------------

class ScriptTemplate : public ::testing::Test {
protected:
  // Clearing the recorded prompts first means each test's prompt checks see only the messages of
  // its own calls.
  void SetUp() override {
    Prompts().Clear();
    dir = NewTmpDir(QStringLiteral("tpl"));
  }
  QString dir;
};

// The template holds four fields in this order: the query, the table name, the new-line mode and
// the terminator flag. The CREATE TABLE setting is not one of them.
TEST_F(ScriptTemplate, WrittenAndReadBack) {
  TExportToScript s;
  // The ü makes the query's UTF-8 byte count larger than its character count. The stored length
  // must count bytes.
  s.SetQuery(QStringLiteral("select * from t\r\nwhere name = 'Zürich'"));
  s.SetTableName(QStringLiteral("target"));
  s.SetNewLineMode(NLComment);
  s.SetTerminator(false);
  s.SetCreateTable(true);
  const QString file = dir + QStringLiteral("/run.tpl");
  ASSERT_TRUE(WriteScriptTemplate(s, file));
  // A successful write asks the user nothing.
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray query = s.GetQuery().toUtf8();
  QByteArray expected;
  // Writes a 32-bit value low byte first. For example, 6 becomes 06 00 00 00.
  auto le32 = [&expected](qint32 v) {
    for (int i = 0; i < 4; ++i)
      expected.append(char((v >> (8 * i)) & 0xff));
  };
  // Each text field is stored as its byte length followed by its UTF-8 bytes.
  le32(query.size());
  expected += query;
  le32(6);
  expected += "target";
  // NLComment is stored as 3, and the terminator flag false as 0.
  le32(3);
  le32(0);
  EXPECT_EQ(f.readAll(), expected) << "query, table, mode, terminator; the CREATE TABLE flag is not stored";
  // The file must be readable and writable by its owner only, with no group or other bits.
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TExportToScript r;
  // The reader is given CREATE TABLE true first, so the last check can show that reading a
  // template leaves that setting alone.
  r.SetCreateTable(true);
  ASSERT_TRUE(ReadScriptTemplate(r, file));
  EXPECT_EQ(r.GetQuery(), s.GetQuery());
  EXPECT_EQ(r.GetTableName(), QStringLiteral("target"));
  EXPECT_EQ(r.GetNewLineMode(), NLComment);
  EXPECT_FALSE(r.GetTerminator());
  EXPECT_TRUE(r.GetCreateTable()) << "left as it was";
}

// Every damaged file still reads as true. Reading stops where the bytes end or go wrong, and each
// field it never reached keeps the value it had in base.
TEST_F(ScriptTemplate, DamagedFilesReadWhatTheyHold) {
  TExportToScript base;
  base.SetQuery(QStringLiteral("old query"));
  base.SetTableName(QStringLiteral("old table"));
  base.SetNewLineMode(NLAsIs);
  base.SetTerminator(true);
  // The same little-endian writer as in the test above, returning the bytes instead of appending
  // them.
  auto le32 = [](qint32 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
      b.append(char((v >> (8 * i)) & 0xff));
    return b;
  };
  // One damaged file: its raw bytes and the four settings expected after reading it.
  struct TCase {
    const char* what;
    QByteArray bytes;
    QString query, table;
    qint32 mode;
    bool terminator;
  };
  // A length past the end empties the query and stops reading, so the table keeps "old table". A
  // negative length also empties the query, but reading goes on: table "t", mode 2 (NLIgnore) and
  // terminator 0. A mode of 77, outside 0 to 3, is read as NLReplaceCRLF. A terminator of 5 is
  // read as true.
  const QList<TCase> cases = {
      {"an empty file", QByteArray(), QStringLiteral("old query"), QStringLiteral("old table"), NLAsIs, true},
      {"the query only", le32(3) + "abc", QStringLiteral("abc"), QStringLiteral("old table"), NLAsIs, true},
      {"a count beyond the end", le32(1000) + "abc", QString(), QStringLiteral("old table"), NLAsIs, true},
      {"a negative count", le32(-5) + le32(1) + "t" + le32(2) + le32(0), QString(), QStringLiteral("t"), NLIgnore, false},
      {"a mode out of range", le32(1) + "q" + le32(1) + "t" + le32(77) + le32(5), QStringLiteral("q"), QStringLiteral("t"),
       NLReplaceCRLF, true},
  };
  for (const TCase& c : cases) {
    const QString file = dir + QStringLiteral("/damaged.tpl");
    QString error;
    // Each case writes the same path again and starts from its own copy of base, so no case sees
    // what an earlier one read.
    ASSERT_TRUE(WriteFileAtomic(file, c.bytes, TFileAccess::Private, error));
    TExportToScript r = base;
    EXPECT_TRUE(ReadScriptTemplate(r, file)) << c.what;
    EXPECT_EQ(r.GetQuery(), c.query) << c.what;
    EXPECT_EQ(r.GetTableName(), c.table) << c.what;
    EXPECT_EQ(r.GetNewLineMode(), c.mode) << c.what;
    EXPECT_EQ(r.GetTerminator(), c.terminator) << c.what;
  }
}

// Each failure returns false and shows exactly one message. The prompts are cleared between steps
// so each message is checked alone.
TEST_F(ScriptTemplate, FailuresAreReported) {
  TExportToScript s;
  const QString missing = dir + QStringLiteral("/missing.tpl");
  EXPECT_FALSE(ReadScriptTemplate(s, missing));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{missing + QStringLiteral(" not found")});

  Prompts().Clear();
  // A directory path exists but cannot be read as a file, so it gets the "Unable to open" message
  // rather than "not found".
  EXPECT_FALSE(ReadScriptTemplate(s, dir));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{QStringLiteral("Unable to open ") + dir + QStringLiteral(" file. Perhaps it is in use by another program.")});

  // A text that is not UTF-8 (a Latin-1 table name) is refused, and nothing is taken.
  Prompts().Clear();
  const QString latin = dir + QStringLiteral("/latin.tpl");
  QString error;
  // The query field is valid text but the table name is not. The expected message names the table
  // field.
  ASSERT_TRUE(WriteFileAtomic(latin, QByteArray("\x01\0\0\0q\x04\0\0\0caf\xe9", 13), TFileAccess::Private, error));
  s.SetQuery(QStringLiteral("kept"));
  EXPECT_FALSE(ReadScriptTemplate(s, latin));
  // Refusing the file takes nothing from it, not even the query that read well, so the setting
  // already held stays.
  EXPECT_EQ(s.GetQuery(), QStringLiteral("kept"));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{QStringLiteral("The template file ") + latin +
                        QStringLiteral(" cannot be read: its table name holds bytes that are not UTF-8 text.")});

  Prompts().Clear();
  // A path inside folders that do not exist cannot be created.
  EXPECT_FALSE(WriteScriptTemplate(s, dir + QStringLiteral("/no/such/folder/x.tpl")));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Unable to create file.")});

  Prompts().Clear();
  const QString folder = dir + QStringLiteral("/a-folder");
  ASSERT_TRUE(QDir().mkpath(folder));
  // Writing a template over an existing folder fails with the overwrite message, and the folder is
  // left as it was.
  EXPECT_FALSE(WriteScriptTemplate(s, folder));
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{QStringLiteral("Could not overwrite the data file. Make sure it is not opened by any other application")});
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

// ---- Scripts ---------------------------------------------------------------------------------------

class InsertScript : public ::testing::Test {
protected:
  // Every test in this suite runs on three rows. Row 2 holds an apostrophe and two NULLs, and row
  // 3 holds an LF in its name. The query's ORDER BY fixes the order in which the statements come
  // out. "GO" is set as the terminator so the expected lines can name it.
  void SetUp() override {
    Prompts().Clear();
    Settings().QueryTerminator = QStringLiteral("GO");
    ASSERT_TRUE(OpenTestDb(t, false, QStringLiteral("ins")));
    db = t.db.get();
    ASSERT_TRUE(Exec(db, QStringLiteral("create table people (id integer, name varchar(40), born date, paid numeric(10,2))")));
    ASSERT_TRUE(Exec(db, QStringLiteral("insert into people values (1, 'Ann', '2001-02-03', 10.5), (2, 'O''Neil', null, null), "
                                        "(3, 'two' || char(10) || 'lines', '1999-12-31', -1)")));
    settings.SetQuery(QStringLiteral("select id, name, born, paid from people order by id"));
    settings.SetTableName(QStringLiteral("copy"));
  }
  void TearDown() override { CloseTestDb(t); }
  // Turns each entry of the script into a QString so whole lists can be compared at once.
  QStringList Lines(const TLineList& out) const {
    QStringList l;
    for (const QByteArray& b : out.lines)
      l << QString::fromUtf8(b);
    return l;
  }
  TTestDb t;
  TDirectDB* db = nullptr;
  TExportToScript settings;
};

// The expected twelve entries are: the header, a line holding only "-- ", then for each row a
// statement, GO and an empty line, and finally the total. Row 3's LF is written with the ||
// operator because the header shows SQLite literals. The NULLs are written bare and the date is
// quoted.
TEST_F(InsertScript, TheLinesOfAScript) {
  TLineList out;
  EXPECT_EQ(GenerateInsertScript(settings, db, out, nullptr), 3);
  const QStringList lines = Lines(out);
  // On failure the whole script is printed, so a wrong count shows which line is extra.
  ASSERT_EQ(lines.size(), 12) << out.Text().toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("-- Script generated by Korvel on "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral(", with literals in the syntax of SQLite 3\\.[0-9.]+$"))))
      << "the header names the server whose literals the script holds: " << lines[0].toStdString();
  const QString head = QStringLiteral("INSERT INTO \"copy\"(\"id\", \"name\", \"born\", \"paid\")\r\nVALUES (");
  const QStringList expected = {
      lines[0],
      QStringLiteral("-- "),
      head + QStringLiteral("1, 'Ann', '2001-02-03', 10.5)"),
      QStringLiteral("GO"),
      QString(),
      head + QStringLiteral("2, 'O''Neil', null, null)"),
      QStringLiteral("GO"),
      QString(),
      head + QStringLiteral("3, ('two' || ({fn CHAR(10)} || 'lines')), '1999-12-31', -1)"),
      QStringLiteral("GO"),
      QString(),
      QStringLiteral("-- Total records processed: 3"),
  };
  EXPECT_EQ(lines, expected);
}

// Without a terminator each statement is followed by one empty line. Under NLIgnore, row 3's
// statement is dropped but its empty line is kept. That gives eight entries: header, "-- ", two
// statements each with an empty line, row 3's empty line, and the total.
TEST_F(InsertScript, WithoutTerminatorAndLeavingRowsOut) {
  settings.SetTerminator(false);
  settings.SetNewLineMode(NLIgnore);
  TLineList out;
  EXPECT_EQ(GenerateInsertScript(settings, db, out, nullptr), 3) << "a row left out still counts";
  const QStringList lines = Lines(out);
  ASSERT_EQ(lines.size(), 8) << out.Text().toStdString();
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("INSERT INTO")));
  EXPECT_EQ(lines[3], QString());
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("INSERT INTO")));
  EXPECT_EQ(lines[5], QString());
  EXPECT_EQ(lines[6], QString()) << "the row with a line break keeps its empty line";
  EXPECT_EQ(lines[7], QStringLiteral("-- Total records processed: 3"));

  // With the terminator back on, the dropped row still gets its GO and empty line. They sit at
  // entries 8 and 9, after two full rows of three entries each.
  settings.SetTerminator(true);
  TLineList withTerminator;
  GenerateInsertScript(settings, db, withTerminator, nullptr);
  EXPECT_EQ(Lines(withTerminator).mid(8, 2), (QStringList{QStringLiteral("GO"), QString()}))
      << "and its terminator: " << withTerminator.Text().toStdString();
}

// Row 4 holds CR LF, a DROP of the source table, a comment mark, an LF and a GO line. It checks
// that a value cannot end its own statement or run another. The target table is created so the
// scripted rows have somewhere to land.
TEST_F(InsertScript, CommentedRowsCannotRunAsSQL) {
  ASSERT_TRUE(Exec(db, QStringLiteral("insert into people values (4, 'x' || char(13) || char(10) || 'DROP TABLE people; --' "
                                      "|| char(10) || 'GO', null, null)")));
  ASSERT_TRUE(Exec(db, QStringLiteral("create table copy (id integer, name varchar(40), born date, paid numeric(10,2))")));
  settings.SetNewLineMode(NLComment);
  TLineList out;
  GenerateInsertScript(settings, db, out, nullptr);
  const QString script = out.Text();
  int commented = 0;
  // Lines are split at CR LF, LF or CR, the same way a text editor would show them.
  for (const QString& line : script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    // Lines that hold DROP or "lines", or that start a commented statement, must themselves start
    // with "-- ".
    if (line.contains(QStringLiteral("DROP")) || line.contains(QStringLiteral("lines")) ||
        line.startsWith(QStringLiteral("-- VALUES")) || line.startsWith(QStringLiteral("-- INSERT"))) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("-- "))) << line.toStdString();
      ++commented;
    }
  }
  // Six lines: rows 3 and 4 each give an INSERT line and a VALUES line, and then row 3's "lines"
  // line and row 4's DROP line. Row 4's last line holds neither word, because its GO sits inside
  // the commented text.
  EXPECT_EQ(commented, 6) << script.toStdString();
  // The script run as the query window runs it leaves the table alone.
  QString rest = script;
  // SplitAtTerminatorLine takes its piece off rest. Nothing else changes rest, so the loop can end
  // only that way.
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    if (!piece.isEmpty())
      db->ExecSQL(piece);
    // The cursor is closed after every piece, including empty ones, so the next piece runs on a
    // free connection.
    db->CloseCursor();
  }
  // The source table survives with all four rows, and the copy holds only rows 1 and 2. Rows 3 and
  // 4 were commented out.
  EXPECT_EQ(ReadRows(db, QStringLiteral("select count(*) from people")).value(0).value(0).bytes, QByteArray("4"));
  EXPECT_EQ(ReadRows(db, QStringLiteral("select count(*) from copy")).value(0).value(0).bytes, QByteArray("2"));
}

// Neither a failing query nor a statement that returns no result set writes a row. Each gives
// three entries: the header, "-- " and a comment that tells which of the two happened. The count
// returned is 0 in both cases.
TEST_F(InsertScript, NoDataAndFailingQueries) {
  struct TCase {
    const char* query;
    const char* line;
  };
  for (const TCase& c : {TCase{"select * from no_such_table", "-- Unable to fetch results. Run the query manually to see the exact error message(s)"},
                         TCase{"update people set name = name where 1 = 0", "-- The query did not return any data"}}) {
    settings.SetQuery(QString::fromLatin1(c.query));
    TLineList out;
    EXPECT_EQ(GenerateInsertScript(settings, db, out, nullptr), 0) << c.query;
    const QStringList lines = Lines(out);
    ASSERT_EQ(lines.size(), 3) << c.query;
    EXPECT_EQ(lines[1], QStringLiteral("-- "));
    EXPECT_EQ(lines[2], QString::fromLatin1(c.line)) << c.query;
  }
}

// The inserted ids 10 to 5000 add 4991 rows, so the script is long enough to stop partway. The
// stop comes from inside the second statement's Add call. The result shows that the row in
// progress is finished and no further row is read.
TEST_F(InsertScript, StopEndsTheScriptAtTheNextRow) {
  ASSERT_TRUE(Exec(db, QStringLiteral("with recursive n(i) as (select 10 union all select i + 1 from n where i < 5000) "
                                      "insert into people select i, 'p' || i, null, i from n")));
  TStatusHolder holder;
  QObject label;
  holder.SetStatusLabel(&label);
  // Stop pressed while the second statement is written.
  class TStopAt : public TLineList {
  public:
    // The holder to stop, set before the run. statements counts the INSERT lines seen so far.
    TStatusHolder* holder = nullptr;
    // The line is stored first, so the statement in progress is kept in the list before Stop is
    // pressed.
    void Add(QByteArrayView line) override {
      TLineList::Add(line);
      if (line.startsWith("INSERT") && ++statements == 2)
        holder->SetStopped(true);
    }
    int statements = 0;
  } out;
  out.holder = &holder;
  EXPECT_EQ(GenerateInsertScript(settings, db, out, &holder), 2);
  // The total still closes the script and counts only the rows written.
  EXPECT_EQ(out.lines.last(), QByteArray("-- Total records processed: 2"));
  // The status label shows the number of the last row reached.
  EXPECT_EQ(label.property("text").toString(), QStringLiteral("Processing record number 2"));
  // A new query runs on the same connection only if the run closed its cursor when it stopped.
  EXPECT_TRUE(ReadRows(db, QStringLiteral("select 1")).size() == 1) << "the cursor was closed";
}

// Some 300000 more rows make the run long enough for the label to change several times. A QTimer
// can fire only while the event loop runs, so both checks hold only if the generation lets events
// through while it works.
TEST_F(InsertScript, StatusAndStopDuringALongRun) {
  ASSERT_TRUE(Exec(db, QStringLiteral("with recursive n(i) as (select 10 union all select i + 1 from n where i < 300000) "
                                      "insert into people select i, 'person ' || i, '2020-01-01', i / 100.0 from n")));
  TStatusHolder holder;
  QObject label;
  holder.SetStatusLabel(&label);
  // A user who waits for the label to move twice, then presses Stop.
  QStringList seen;
  // Every 5 ms the timer records the label's text when it differs from the last text seen. After
  // two distinct texts it presses Stop.
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    const QString text = label.property("text").toString();
    if (!text.isEmpty() && (seen.isEmpty() || seen.last() != text))
      seen << text;
    if (seen.size() >= 2)
      holder.SetStopped(true);
  });
  user.start();
  TScriptText out;
  const int rows = GenerateInsertScript(settings, db, out, &holder);
  user.stop();
  EXPECT_GE(seen.size(), 2) << "the label moved during the run";
  // Fewer rows than the source holds shows that Stop ended the run early.
  EXPECT_LT(rows, 300000) << "Stop acted during the run";
  // A stopped run still ends with the total line and its CR LF, and the total agrees with the
  // count returned.
  EXPECT_TRUE(out.Text().endsWith("-- Total records processed: " + QByteArray::number(rows) + "\r\n"));
}

// The query gives two columns named id and two names differing only in case. The expected column
// list shows each repeated name with a number appended, so the generated CREATE TABLE and INSERT
// agree on unique columns.
TEST_F(InsertScript, ColumnsOfOneNameWithCreateTable) {
  settings.SetQuery(QStringLiteral("select id, name, id, name as \"Name\" from people where id = 1"));
  settings.SetCreateTable(true);
  TLineList out;
  GenerateInsertScript(settings, db, out, nullptr);
  const QString script = out.Text();
  // On failure the script is printed to show the names actually written.
  EXPECT_TRUE(script.contains(QStringLiteral("INSERT INTO \"copy\"(\"id\", \"name\", \"id2\", \"Name3\")"))) << script.toStdString();
  // The script creates its table and fills it.
  QString rest = script;
  // Each piece must run, so the generated CREATE TABLE and its INSERTs are valid SQL for this
  // database.
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    if (!piece.isEmpty())
      EXPECT_TRUE(Exec(db, piece));
  }
  EXPECT_EQ(ReadRows(db, QStringLiteral("select * from copy")).size(), 1);
}

// The driver reports a 255-character limit, so a 300-character name is cut. One prompt reports the
// cut. Both the CREATE TABLE and all three INSERTs must use the same 255-character name, or the
// rows would go to a table that does not exist.
TEST_F(InsertScript, ATableNameCutForCreateTableIsTheOneFilled) {
  ASSERT_EQ(db->GetMaxTableNameLen(), 255);
  settings.SetTableName(QString(300, u't'));
  settings.SetCreateTable(true);
  TLineList out;
  GenerateInsertScript(settings, db, out, nullptr);
  EXPECT_EQ(Prompts().Asked().size(), 1) << "the notice of the cut name";
  const QString script = out.Text();
  const QString cut = QString(255, u't');
  // The CREATE TABLE names the table without quotes, and the INSERTs quote it.
  EXPECT_TRUE(script.contains(QStringLiteral("create table %1 (").arg(cut)));
  EXPECT_EQ(script.count(QStringLiteral("INSERT INTO \"%1\"(").arg(cut)), 3) << script.left(3000).toStdString();
  QString rest = script;
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    if (!piece.isEmpty())
      EXPECT_TRUE(Exec(db, piece));
  }
  EXPECT_EQ(ReadRows(db, QStringLiteral("select count(*) from ") + cut).value(0).value(0).bytes, QByteArray("3"));
}

// On SQLite, which makes a value of the limit's length quickly and hands it over in two calls.
TEST(InsertScriptLongValues, AValueTooLongIsReportedNotCut) {
  // The limit is not inclusive. Row 2 holds exactly MaxScriptValueBytes bytes and is refused,
  // while a value one byte shorter is written whole.
  TTestDb t;
  ASSERT_TRUE(OpenTestDb(t, false, QStringLiteral("long")));
  TExportToScript settings;
  settings.SetTableName(QStringLiteral("copy"));
  // SQLite's printf with %.*c repeats the character as many times as the precision says. This
  // builds the long value on the server without sending it.
  settings.SetQuery(QStringLiteral("select 1 as id, 'before' as name union all select 2, printf('%.*c', %1, 'x') "
                                   "union all select 3, 'after' order by id")
                        .arg(MaxScriptValueBytes));
  TLineList out;
  // The refused row is still counted among the rows processed.
  EXPECT_EQ(GenerateInsertScript(settings, t.db.get(), out, nullptr), 3);
  const QString script = out.Text();
  // The refused row becomes one comment that names its row and column. The rows before and after
  // it are still written.
  EXPECT_TRUE(script.contains(QStringLiteral("-- Row 2 was not scripted: the value of column \"name\" is longer than %1 bytes")
                                  .arg(MaxScriptValueBytes)))
      << script.left(2000).toStdString();
  EXPECT_TRUE(script.contains(QStringLiteral("VALUES (3, 'after')")));
  EXPECT_TRUE(script.contains(QStringLiteral("-- Rows not scripted: 1\r\n-- Total records processed: 3")));
  // A script under 10000 bytes proves that no part of the refused value was written.
  EXPECT_LT(script.size(), 10000);
  // One byte less is scripted whole.
  settings.SetQuery(QStringLiteral("select 1 as id, printf('%.*c', %1, 'x') as name").arg(MaxScriptValueBytes - 1));
  TScriptText whole;
  GenerateInsertScript(settings, t.db.get(), whole, nullptr);
  EXPECT_TRUE(whole.Text().contains("VALUES (1, '" + QByteArray(MaxScriptValueBytes - 1, 'x') + "')"));
  CloseTestDb(t);
}

// ---- Round trips ------------------------------------------------------------------------------------

namespace {

// The values of the round trip, by row: the text as an expression of each database, and whether
// it holds a line break.
struct TFixtureRow {
  // The row id; the text column written as an expression in each dialect; whether that text holds
  // a CR or LF, which decides if NLIgnore and NLComment leave the row out; and the date and amount
  // as SQL text, where null means NULL.
  int id;
  QString sqlite, pg;
  bool lineBreak;
  const char* born;
  const char* amount;
};

// Row 2 makes 1001 apostrophes. On SQLite, hex(zeroblob(1001)) is "00" repeated 1001 times, and
// each pair becomes one apostrophe. Row 9 repeats "ab" and CR LF 3000 times. Row 10 carries a GO
// line and a DROP of the victim table. Row 6's amount is the largest that numeric(12,2) holds.
QList<TFixtureRow> FixtureRows() {
  const QString utf8 = QStringLiteral("'Grüße aus Zürich — 東京 😀'");
  return {
      {1, "'O''Brien'", "'O''Brien'", false, "'2024-01-31'", "12.50"},
      {2, "replace(hex(zeroblob(1001)), '00', '''')", "repeat('''', 1001)", false, "null", "-3.25"},
      {3, "'first' || char(13) || char(10) || 'second'", "'first' || chr(13) || chr(10) || 'second'", true, "'1999-12-31'", "0"},
      {4, "'line1' || char(10) || 'line2' || char(10)", "'line1' || chr(10) || 'line2' || chr(10)", true, "null", "null"},
      {5, "'--NULL--'", "'--NULL--'", false, "'2000-02-29'", "1"},
      {6, "''", "''", false, "'1970-01-01'", "99999999.99"},
      {7, "null", "null", false, "null", "-0.01"},
      {8, utf8, utf8, false, "'2038-01-19'", "3.14"},
      {9, "replace(hex(zeroblob(3000)), '00', 'ab' || char(13) || char(10))", "repeat('ab' || chr(13) || chr(10), 3000)", true,
       "'2010-10-10'", "7"},
      {10, "'x' || char(10) || 'GO' || char(10) || 'DROP TABLE victim; --'", "'x' || chr(10) || 'GO' || chr(10) || 'DROP TABLE victim; --'",
       true, "null", "null"},
      {11, "'a' || char(13) || 'b'", "'a' || chr(13) || 'b'", true, "'2020-02-02'", "5.5"},
  };
}

// Creates src and fills it with each row's expression in the dialect that d.pg selects.
void CreateFixture(const TTestDb& d) {
  ASSERT_TRUE(Exec(d.db.get(), QStringLiteral("create table %1 (id integer, txt text, born date, amount numeric(12,2))")
                                   .arg(d.T(QStringLiteral("src")))));
  for (const TFixtureRow& r : FixtureRows())
    ASSERT_TRUE(Exec(d.db.get(), QStringLiteral("insert into %1 values (%2, %3, %4, %5)")
                                     .arg(d.T(QStringLiteral("src")))
                                     .arg(r.id)
                                     .arg(d.pg ? r.pg : r.sqlite, QString::fromLatin1(r.born), QString::fromLatin1(r.amount))));
}

// Source and target cells agree: ids and texts byte for byte, dates by their day, amounts by value.
void ExpectSameRows(const TRows& source, const TRows& target, const std::string& what) {
  // Rows are compared by position, so the sizes must match before indexing. Both sides are read
  // with ORDER BY id.
  ASSERT_EQ(source.size(), target.size()) << what;
  for (int r = 0; r < source.size(); ++r) {
    const QList<TCell>& s = source[r];
    const QList<TCell>& t = target[r];
    ASSERT_EQ(t.size(), 4) << what;
    const std::string row = what + ", id " + s[0].bytes.toStdString();
    // The id cells must be equal as whole cells.
    EXPECT_EQ(s[0], t[0]) << row;
    EXPECT_EQ(s[1].null, t[1].null) << row << " text null";
    EXPECT_EQ(s[1].bytes, t[1].bytes) << row << " text: " << ReadableBytes(s[1].bytes).toStdString() << " vs "
                                      << ReadableBytes(t[1].bytes).toStdString();
    EXPECT_EQ(s[2].null, t[2].null) << row << " date null";
    // Only the first ten bytes of a date are compared, the day as the fixture writes it. Anything
    // a driver adds after it is ignored.
    EXPECT_EQ(s[2].bytes.left(10), t[2].bytes.left(10)) << row << " date";
    EXPECT_EQ(s[3].null, t[3].null) << row << " amount null";
    // Amounts are compared as numbers, so "12.50" from one side matches "12.5" from the other.
    EXPECT_DOUBLE_EQ(s[3].bytes.toDouble(), t[3].bytes.toDouble()) << row << " amount";
  }
}

} // namespace

// The parameter is true when PostgreSQL is the source. The target is always the other driver, so
// every script crosses between the two.
class RoundTrip : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    Prompts().Clear();
    Settings().QueryTerminator = QStringLiteral("GO");
    KORVEL_REQUIRE_PG();
    const bool pgSource = GetParam();
    ASSERT_TRUE(OpenTestDb(source, pgSource, QStringLiteral("rts")));
    ASSERT_TRUE(OpenTestDb(target, !pgSource, QStringLiteral("rtt")));
    // The victim table is created only on the target, where a value escaping its literal could
    // reach it.
    CreateFixture(source);
    // What a value that left its literal would destroy.
    ASSERT_TRUE(Exec(target.db.get(), QStringLiteral("create table %1 (id integer)").arg(target.T(QStringLiteral("victim")))));
    // The script names its table without an owner; PostgreSQL finds it on the search path.
    if (target.pg)
      ASSERT_TRUE(Exec(target.db.get(), QStringLiteral("SET search_path TO ") + target.schema));
    // The source query also names src without an owner, so PostgreSQL needs the search path on
    // that side too.
    if (source.pg)
      ASSERT_TRUE(Exec(source.db.get(), QStringLiteral("SET search_path TO ") + source.schema));
  }
  void TearDown() override {
    CloseTestDb(source);
    CloseTestDb(target);
  }
  TTestDb source, target;
};

// Names the two instances after the source driver.
INSTANTIATE_TEST_SUITE_P(From, RoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

// Each of the four modes is run with and without the terminator, eight scripts in all. Each goes
// into a freshly created dst, and the rows read back must match the source rows the mode keeps.
TEST_P(RoundTrip, EveryModeWithAndWithoutTerminator) {
  const QString select = QStringLiteral("select id, txt, born, amount from %1 order by id");
  const TRows all = ReadRows(source.db.get(), select.arg(QStringLiteral("src")));
  ASSERT_EQ(all.size(), FixtureRows().size());
  // Row 2 must read back as 1001 apostrophes on the source, so later mismatches come from the
  // script and not the fixture.
  ASSERT_EQ(all[1][1].bytes, QByteArray(1001, '\'')) << "the fixture itself";
  for (qint32 mode : {NLReplaceCRLF, NLAsIs, NLIgnore, NLComment}) {
    for (bool terminator : {true, false}) {
      const std::string what = source.Name().toStdString() + " to " + target.Name().toStdString() + ", mode " +
                               std::to_string(mode) + (terminator ? ", terminator" : ", no terminator");
      // dst is dropped and recreated each time round, so one mode's rows cannot count for another.
      ASSERT_TRUE(Exec(target.db.get(), QStringLiteral("drop table if exists dst")));
      ASSERT_TRUE(Exec(target.db.get(), QStringLiteral("create table dst (id integer, txt text, born date, amount numeric(12,2))")));
      TExportToScript settings;
      settings.SetQuery(select.arg(QStringLiteral("src")));
      settings.SetTableName(QStringLiteral("dst"));
      settings.SetNewLineMode(mode);
      settings.SetTerminator(terminator);
      TLineList out;
      // The count returned includes rows that the mode leaves out.
      ASSERT_EQ(GenerateInsertScript(settings, source.db.get(), out, nullptr), all.size()) << what;

      // Every statement of the script runs on the other database.
      int statements = 0;
      // Each INSERT entry is run alone as one statement. It must be followed by GO when the
      // terminator is on, and then by an empty line.
      for (qsizetype i = 0; i < out.lines.size(); ++i) {
        const QByteArray& line = out.lines[i];
        if (!line.startsWith("INSERT INTO"))
          continue;
        ++statements;
        EXPECT_TRUE(Exec(target.db.get(), QString::fromUtf8(line))) << what;
        if (terminator)
          EXPECT_EQ(out.lines.value(i + 1), QByteArray("GO")) << what;
        EXPECT_EQ(out.lines.value(i + (terminator ? 2 : 1)), QByteArray()) << what;
        // In mode 0 the part from VALUES on may hold no raw CR or LF. The break between the head
        // and VALUES is the script's own.
        if (mode == NLReplaceCRLF)
          EXPECT_FALSE(line.mid(line.indexOf("VALUES")).contains('\n') || line.mid(line.indexOf("VALUES")).contains('\r'))
              << what << ": " << ReadableBytes(line).toStdString();
      }
      // Rows with a line break reach dst only in NLReplaceCRLF and NLAsIs. In the other two modes
      // they are left out.
      TRows expected;
      for (int r = 0; r < all.size(); ++r)
        if (!FixtureRows()[r].lineBreak || mode == NLReplaceCRLF || mode == NLAsIs)
          expected << all[r];
      EXPECT_EQ(statements, expected.size()) << what;
      ExpectSameRows(expected, ReadRows(target.db.get(), select.arg(QStringLiteral("dst"))), what);

      // Each row left out under NLComment gives two commented entries, its INSERT and its VALUES.
      // Inside them every LF must be followed by "-- ". With the five break rows that makes 10
      // entries.
      if (mode == NLComment) {
        int commented = 0;
        for (const QByteArray& line : out.lines)
          if (line.startsWith("-- INSERT") || line.startsWith("-- VALUES")) {
            ++commented;
            EXPECT_EQ(line.count("\n"), line.count("\n-- ")) << what << ": " << ReadableBytes(line).toStdString();
          }
        EXPECT_EQ(commented, 2 * (all.size() - expected.size())) << what;
      }
    }
  }
  // The query fails if the victim table is gone.
  EXPECT_TRUE(Exec(target.db.get(), QStringLiteral("select count(*) from victim"))) << "the table a value names is still there";
}

// In the default mode, stripping the comments leaves exactly one piece per fixture row: the header
// and the total are comments only. The CREATE TABLE script then rebuilds the table on the source
// itself and fills it.
TEST_P(RoundTrip, AScriptRunAsTheQueryWindowRunsIt) {
  // The whole text cut at its terminator lines, the way a query window runs a script, on the
  // other database; then a CREATE TABLE script back on the source's own.
  const QString select = QStringLiteral("select id, txt, born, amount from src order by id");
  ASSERT_TRUE(Exec(target.db.get(), QStringLiteral("create table dst (id integer, txt text, born date, amount numeric(12,2))")));
  TExportToScript settings;
  settings.SetQuery(select);
  settings.SetTableName(QStringLiteral("dst"));
  TScriptText text;
  GenerateInsertScript(settings, source.db.get(), text, nullptr);
  QString rest = QString::fromUtf8(text.Text());
  int pieces = 0;
  // An empty piece skips ahead. The loop still ends because SplitAtTerminatorLine takes every
  // piece, empty or not, off rest.
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    if (piece.isEmpty())
      continue;
    ++pieces;
    EXPECT_TRUE(Exec(target.db.get(), piece));
  }
  EXPECT_EQ(pieces, FixtureRows().size());
  ExpectSameRows(ReadRows(source.db.get(), select),
                 ReadRows(target.db.get(), QStringLiteral("select id, txt, born, amount from dst order by id")), "whole script");

  // The new table name does not exist yet, so the script's own CREATE TABLE has to make it.
  settings.SetTableName(QStringLiteral("recreated"));
  settings.SetCreateTable(true);
  TScriptText again;
  GenerateInsertScript(settings, source.db.get(), again, nullptr);
  rest = QString::fromUtf8(again.Text());
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    if (!piece.isEmpty())
      EXPECT_TRUE(Exec(source.db.get(), piece));
  }
  ExpectSameRows(ReadRows(source.db.get(), select),
                 ReadRows(source.db.get(), QStringLiteral("select id, txt, born, amount from recreated order by id")),
                 "recreated with its CREATE TABLE");
}

// Each database's own binary literal must run back on it. The four rows hold three bytes, an empty
// value, NULL and 300 zero bytes. Both tables are compared by hex text and a NULL flag, so the
// empty value and NULL stay distinct.
TEST_P(RoundTrip, BinaryValuesOnTheirOwnDatabase) {
  TDirectDB* db = source.db.get();
  const bool pg = source.pg;
  ASSERT_TRUE(Exec(db, QStringLiteral("create table bin (id integer, data %1)").arg(pg ? "bytea" : "blob")));
  ASSERT_TRUE(Exec(db, QStringLiteral("create table bincopy (id integer, data %1)").arg(pg ? "bytea" : "blob")));
  const QStringList values = pg ? QStringList{"'\\x00ff41'::bytea", "''::bytea", "null", "decode(repeat('00', 300), 'hex')"}
                                : QStringList{"X'00FF41'", "X''", "null", "zeroblob(300)"};
  for (int i = 0; i < values.size(); ++i)
    ASSERT_TRUE(Exec(db, QStringLiteral("insert into bin values (%1, %2)").arg(i + 1).arg(values[i])));
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("select id, data from bin order by id"));
  settings.SetTableName(QStringLiteral("bincopy"));
  settings.SetTerminator(false);
  TLineList out;
  GenerateInsertScript(settings, db, out, nullptr);
  const QString script = out.Text();
  // PostgreSQL's hex comes back in lower case and SQLite's in upper case, and each is written as
  // it was read.
  EXPECT_TRUE(script.contains(pg ? QStringLiteral("VALUES (1, E'\\\\x00ff41')") : QStringLiteral("VALUES (1, X'00FF41')")))
      << script.toStdString();
  // A hex value written as quoted text would be stored as the text of its digits, not the bytes.
  EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("\\(1, '[0-9a-fA-F]")))) << "never a quoted hex text";
  for (const QByteArray& line : out.lines)
    if (line.startsWith("INSERT"))
      EXPECT_TRUE(Exec(db, QString::fromUtf8(line)));
  const QString hex = pg ? QStringLiteral("encode(data, 'hex')") : QStringLiteral("lower(hex(data))");
  const QString q = QStringLiteral("select id, %1, data is null from %2 order by id");
  const TRows want = ReadRows(db, q.arg(hex, QStringLiteral("bin")));
  const TRows got = ReadRows(db, q.arg(hex, QStringLiteral("bincopy")));
  ASSERT_EQ(got.size(), 4);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(want[r], got[r]) << "row " << r + 1 << ": " << got[r][1].bytes.toStdString();
  // The first row must hold the same three bytes it held on the source.
  EXPECT_EQ(got[0][1].bytes, QByteArray("00ff41"));
}

// The shared awkward values scripted and run back on their own database; on PostgreSQL with
// standard_conforming_strings off, where a backslash in a plain literal is an escape.
TEST(InsertScriptValues, AwkwardValuesRunBackOnTheirOwnDatabase) {
  // If PostgreSQL cannot open, its half is skipped. SQLite must always open.
  for (bool pg : {false, true}) {
    TTestDb t;
    if (!OpenTestDb(t, pg, QStringLiteral("hv"))) {
      ASSERT_FALSE(pg) << "SQLite must open";
      continue;
    }
    SCOPED_TRACE(t.Name().toStdString());
    TDirectDB* db = t.db.get();
    // With standard_conforming_strings off, a backslash in a plain literal starts an escape. The
    // script's literals must still read back byte for byte. Turning escape_string_warning off
    // quiets the warnings this mode raises.
    if (pg) {
      ASSERT_TRUE(Exec(db, QStringLiteral("SET search_path TO ") + t.schema));
      ASSERT_TRUE(Exec(db, QStringLiteral("SET standard_conforming_strings = off")));
      ASSERT_TRUE(Exec(db, QStringLiteral("SET escape_string_warning = off")));
    }
    ASSERT_TRUE(Exec(db, QStringLiteral("create table src (id integer, txt text)")));
    ASSERT_TRUE(Exec(db, QStringLiteral("create table dst (id integer, txt text)")));
    const QList<hostile::TValueCase>& values = hostile::TextValues();
    // The values go in through the connection's own literal writer, so the source holds them
    // exactly.
    for (int i = 0; i < values.size(); ++i)
      ASSERT_TRUE(Exec(db, QStringLiteral("insert into src values (%1, %2)").arg(i).arg(db->SqlText().Literal(values[i].value))))
          << values[i].label;
    // Only the two modes that keep every row are used. Each starts from an empty dst.
    for (qint32 mode : {NLReplaceCRLF, NLAsIs}) {
      ASSERT_TRUE(Exec(db, QStringLiteral("delete from dst")));
      TExportToScript settings;
      settings.SetQuery(QStringLiteral("select id, txt from src order by id"));
      settings.SetTableName(QStringLiteral("dst"));
      settings.SetNewLineMode(mode);
      settings.SetTerminator(false);
      TLineList out;
      // Every value is one row, and all of them must be written.
      ASSERT_EQ(GenerateInsertScript(settings, db, out, nullptr), values.size());
      for (const QByteArray& line : out.lines)
        if (line.startsWith("INSERT INTO"))
          EXPECT_TRUE(Exec(db, QString::fromUtf8(line))) << "mode " << mode;
      const TRows got = ReadRows(db, QStringLiteral("select txt from dst order by id"));
      ASSERT_EQ(got.size(), values.size()) << "mode " << mode;
      for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(got[i][0].bytes, values[i].value.toUtf8()) << values[i].label << ", mode " << mode;
    }
    CloseTestDb(t);
  }
}

// Two data sources of one new MariaDB database: the default session, and one whose sql_mode holds
// NO_BACKSLASH_ESCAPES (set by the data source's initial statement).
namespace {
// Scripts the rows of query on from as INSERTs into table (without terminators), and runs the
// script's statements on into; each must run.
void ScriptAndReplay(TDirectDB* from, TDirectDB* into, const QString& query, const QString& table, int rows,
                     TLineList& out) {
  // The terminator is left off so each INSERT entry is a whole statement that can run alone. The
  // ASSERT in this helper returns only from the helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  TExportToScript settings;
  settings.SetQuery(query);
  settings.SetTableName(table);
  settings.SetTerminator(false);
  ASSERT_EQ(GenerateInsertScript(settings, from, out, nullptr), rows);
  for (const QByteArray& line : out.lines)
    if (line.startsWith("INSERT INTO"))
      EXPECT_TRUE(Exec(into, QString::fromUtf8(line))) << line.toStdString();
}

// Makes two data sources on one new database. The second adds NO_BACKSLASH_ESCAPES by appending it
// to the session's existing sql_mode with CONCAT, so the other flags are kept. It returns false if
// either data source is empty.
bool BothBackslashModes(const QString& prefix, QString& plain, QString& noEscapes) {
  QString database;
  plain = NewMariaDatabaseDsn(prefix, &database);
  noEscapes = MariaDsnWith(database, {QStringLiteral("InitStmt=SET SESSION sql_mode=CONCAT(@@sql_mode,',NO_BACKSLASH_ESCAPES')")});
  return !plain.isEmpty() && !noEscapes.isEmpty();
}
} // namespace

// On MariaDB a backslash escapes in literals unless the session's sql_mode holds
// NO_BACKSLASH_ESCAPES (here set by the data source's initial statement). The literals follow the
// mode the connection has when it connects: in both modes every awkward value goes in through a
// literal and comes back unchanged through an INSERT script run on the same connection.
TEST(InsertScriptValues, LiteralsFollowTheSessionsBackslashMode) {
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  QString plain, noEscapes;
  ASSERT_TRUE(BothBackslashModes(QStringLiteral("lit"), plain, noEscapes));
  // Each mode gives a label, its data source and the literal style its connection must report.
  const struct {
    const char* label;
    QString dsn;
    TSqlDialect::TLiterals style;
  } modes[] = {{"backslash escapes", plain, TSqlDialect::TLiterals::Backslash},
               {"NO_BACKSLASH_ESCAPES", noEscapes, TSqlDialect::TLiterals::Standard}};
  const QList<hostile::TValueCase>& values = hostile::TextValues();
  // The counter gives each mode its own pair of tables in the shared database.
  int n = 0;
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.label);
    TDirectDB conn(nullptr, m.User, m.Password, mode.dsn, true);
    ASSERT_TRUE(conn.IsConnected());
    TDirectDB* db = &conn;
    // The connection must choose its literal style from the session mode it has once connected.
    EXPECT_EQ(db->SqlText().Dialect().literals, mode.style);
    const QString src = QStringLiteral("src%1").arg(++n), dst = QStringLiteral("dst%1").arg(n);
    for (const QString& table : {src, dst})
      ASSERT_TRUE(Exec(db, QStringLiteral("create table %1 (id integer, txt text character set utf8mb4)").arg(table)));
    for (int i = 0; i < values.size(); ++i)
      ASSERT_TRUE(Exec(db, QStringLiteral("insert into %1 values (%2, %3)").arg(src).arg(i).arg(db->SqlText().Literal(values[i].value))))
          << values[i].label;
    // The values must first survive the literal writer itself, before the script is tried.
    const TRows stored = ReadRows(db, QStringLiteral("select txt from %1 order by id").arg(src));
    ASSERT_EQ(stored.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
      EXPECT_EQ(stored[i][0].bytes, values[i].value.toUtf8()) << values[i].label << " as the literal wrote it";
    TExportToScript settings;
    settings.SetQuery(QStringLiteral("select id, txt from %1 order by id").arg(src));
    settings.SetTableName(dst);
    settings.SetNewLineMode(NLAsIs);
    settings.SetTerminator(false);
    TLineList out;
    ASSERT_EQ(GenerateInsertScript(settings, db, out, nullptr), values.size());
    for (const QByteArray& line : out.lines)
      if (line.startsWith("INSERT INTO"))
        EXPECT_TRUE(Exec(db, QString::fromUtf8(line)));
    const TRows got = ReadRows(db, QStringLiteral("select txt from %1 order by id").arg(dst));
    ASSERT_EQ(got.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
      EXPECT_EQ(got[i][0].bytes, values[i].value.toUtf8()) << values[i].label << " through the script";
  }
}

// The shared exact values scripted and run back in an empty database of their own driver (on
// PostgreSQL in a session of another time zone): each lands as the same value and, on SQLite, the
// same storage class.
TEST(InsertScriptValues, EveryExactValueRunsBackAsTheSameValue) {
  // Counts across all sides and cases, so every table name is unique.
  int n = 0;
  for (const exact::TSide& side : exact::Sources()) {
    SCOPED_TRACE(side.name.toStdString());
    const bool pg = side.is(TDriverKind::PostgreSQL), maria = side.is(TDriverKind::MariaDB);
    const QString replayDsn = pg      ? NewPgDatabaseDsn(QStringLiteral("replay"))
                              : maria ? NewMariaDatabaseDsn(QStringLiteral("replay"))
                                      : NewSqliteDsn();
    ASSERT_FALSE(replayDsn.isEmpty());
    const QString sourceDsn = pg ? NewPgDatabaseDsn(QStringLiteral("script")) : side.dsn;
    TDirectDB source(nullptr, side.user, side.password, sourceDsn, true);
    TDirectDB replay(nullptr, side.user, side.password, replayDsn, true);
    ASSERT_TRUE(source.IsConnected() && replay.IsConnected());
    if (pg)
      ASSERT_TRUE(Exec(&source, QStringLiteral("SET timezone = 'UTC'")));
    for (const exact::TCase& c : exact::Cases()) {
      // Cases this driver has no source form for are skipped.
      if (!exact::HasSource(c, side.kind))
        continue;
      SCOPED_TRACE(c.label);
      const QString src = QStringLiteral("kes_src%1").arg(++n), dst = QStringLiteral("kes_dst%1").arg(n);
      const QString type = exact::SourceType(c, side.kind);
      // The check expression gives the value as comparable text. On SQLite, by the note above, it
      // covers the storage class too.
      const QString check = exact::CheckExpression(side.kind, type);
      ASSERT_TRUE(Exec(&source, QStringLiteral("create table %1 (id integer, v %2)").arg(src, type)));
      ASSERT_TRUE(Exec(&source, QStringLiteral("insert into %1 values (1, %2)").arg(src, exact::SourceValue(c, side.kind))));
      ASSERT_TRUE(Exec(&replay, QStringLiteral("create table %1 (id integer, v %2)").arg(dst, type)));
      TExportToScript settings;
      settings.SetQuery(QStringLiteral("select id, v from %1 order by id").arg(src));
      settings.SetTableName(dst);
      settings.SetTerminator(false);
      TLineList out;
      ASSERT_EQ(GenerateInsertScript(settings, &source, out, nullptr), 1) << out.Text().toStdString();
      // A script is text: a NUL byte would make it a binary file.
      for (const QByteArray& line : out.lines)
        EXPECT_FALSE(line.contains('\0')) << out.Text().toStdString();
      if (pg)
        ASSERT_TRUE(Exec(&replay, QStringLiteral("SET timezone = 'Asia/Kolkata'")));
      int statements = 0;
      for (const QByteArray& line : out.lines)
        if (line.startsWith("INSERT INTO")) {
          ++statements;
          EXPECT_TRUE(Exec(&replay, QString::fromUtf8(line)));
        }
      EXPECT_EQ(statements, 1) << out.Text().toStdString();
      if (pg)
        ASSERT_TRUE(Exec(&replay, QStringLiteral("SET timezone = 'UTC'")));
      // Both reads use the same expression under UTC, and the resulting texts must be equal.
      const TRows want = ReadRows(&source, QStringLiteral("select %1 from %2").arg(check, src));
      const TRows got = ReadRows(&replay, QStringLiteral("select %1 from %2").arg(check, dst));
      ASSERT_EQ(got.size(), 1) << out.Text().toStdString();
      ASSERT_EQ(want.size(), 1);
      EXPECT_EQ(got[0][0].bytes.toStdString(), want[0][0].bytes.toStdString()) << out.Text().toStdString();
    }
  }
}

// MariaDB's driver names an apostrophe as the prefix of binary literals; the server reads X'...':
// a blob is scripted as that and runs back to the same bytes, beside its microseconds and digits.
TEST(InsertScriptValues, MariaDbBlobsAndExactValuesRunBack) {
  KORVEL_REQUIRE_MARIA();
  const QString sourceDsn = NewMariaDatabaseDsn(QStringLiteral("script")), replayDsn = NewMariaDatabaseDsn(QStringLiteral("replay"));
  ASSERT_FALSE(sourceDsn.isEmpty() || replayDsn.isEmpty());
  TDirectDB source(nullptr, MariaInfo().User, MariaInfo().Password, sourceDsn, true);
  TDirectDB replay(nullptr, MariaInfo().User, MariaInfo().Password, replayDsn, true);
  ASSERT_TRUE(source.IsConnected() && replay.IsConnected());
  const QString table = QStringLiteral("(id integer, b blob, ts datetime(6), d double, n decimal(40,0))");
  ASSERT_TRUE(Exec(&source, QStringLiteral("create table src ") + table));
  ASSERT_TRUE(Exec(&replay, QStringLiteral("create table dst ") + table));
  ASSERT_TRUE(Exec(&source, QStringLiteral("insert into src values (1, X'00FF10', '2024-01-01 01:02:03.123456', "
                                           "0.30000000000000004, 1234567890123456789012345678901234567890)")));
  TLineList out;
  ASSERT_NO_FATAL_FAILURE(
      ScriptAndReplay(&source, &replay, QStringLiteral("select id, b, ts, d, n from src"), QStringLiteral("dst"), 1, out));
  // The script must hold the X'...' form.
  EXPECT_TRUE(out.Text().contains(QStringLiteral("X'00FF10'"))) << out.Text().toStdString();
  const QString check = QStringLiteral("select hex(b), ts, d, n from %1");
  const TRows want = ReadRows(&source, check.arg("src"));
  const TRows got = ReadRows(&replay, check.arg("dst"));
  ASSERT_EQ(got.size(), 1) << out.Text().toStdString();
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[0][0].bytes, QByteArray("00FF10"));
}

// A SQLite text that holds a NUL is written as its bytes cast to text: run back, every text is the
// same bytes and still a text, in each new-line mode (a NUL beside a line break too).
TEST(InsertScriptValues, ATextHoldingANulRunsBackOnSqlite) {
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(Exec(&db, "create table knul (id integer, v text)"));
  ASSERT_TRUE(Exec(&db, "insert into knul values (1, 'A' || char(0) || 'B'), (2, 'AB'), (3, char(0)), "
                        "(4, 'it''s' || char(10) || char(0) || char(13) || 'x'), (5, char(0) || '\\0')"));
  const QString check = QStringLiteral("select id, typeof(v), hex(CAST(v AS BLOB)) from %1 order by id");
  const TRows want = ReadRows(&db, check.arg("knul"));
  ASSERT_EQ(want.size(), 5);
  int n = 0;
  for (qint32 mode : {NLReplaceCRLF, NLAsIs}) {
    SCOPED_TRACE(mode);
    const QString dst = QStringLiteral("knul_dst%1").arg(++n);
    ASSERT_TRUE(Exec(&db, QStringLiteral("create table %1 (id integer, v text)").arg(dst)));
    TExportToScript settings;
    settings.SetQuery(QStringLiteral("select id, v from knul order by id"));
    settings.SetTableName(dst);
    settings.SetNewLineMode(mode);
    settings.SetTerminator(false);
    TLineList out;
    ASSERT_EQ(GenerateInsertScript(settings, &db, out, nullptr), 5);
    // A NUL does not stop a row from being written.
    EXPECT_FALSE(out.Text().contains(QStringLiteral("not scripted"))) << out.Text().toStdString();
    EXPECT_TRUE(out.Text().contains(QStringLiteral("CAST(X'410042' AS TEXT)"))) << out.Text().toStdString();
    for (const QByteArray& line : out.lines) {
      // No script line may hold a raw NUL byte.
      EXPECT_FALSE(line.contains('\0'));
      if (line.startsWith("INSERT INTO"))
        EXPECT_TRUE(Exec(&db, QString::fromUtf8(line)));
    }
    EXPECT_EQ(ReadRows(&db, check.arg(dst)), want) << out.Text().toStdString();
  }
}

// On MariaDB a text that holds a NUL is written as a hex literal with a character set introducer:
// a script written in either backslash mode runs back to the same bytes in either mode.
TEST(InsertScriptValues, ATextHoldingANulRunsBackOnMariaDbInEitherMode) {
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  QString plain, noEscapes;
  ASSERT_TRUE(BothBackslashModes(QStringLiteral("nul"), plain, noEscapes));
  TDirectDB escaping(nullptr, m.User, m.Password, plain, true);
  TDirectDB literal(nullptr, m.User, m.Password, noEscapes, true);
  ASSERT_TRUE(escaping.IsConnected() && literal.IsConnected());
  ASSERT_TRUE(Exec(&escaping, "create table src (id integer, v varchar(20) character set utf8mb4)"));
  ASSERT_TRUE(Exec(&escaping, "insert into src values (1, concat('a', char(0), 'b')), (2, concat(char(0), '\\\\', char(0)))"));
  const QString check = QStringLiteral("select id, hex(v) from %1 order by id");
  const TRows want = ReadRows(&escaping, check.arg("src"));
  ASSERT_EQ(want.size(), 2);
  // Row 1 is a, NUL, b.
  EXPECT_EQ(want[0][1].bytes, QByteArray("610062"));
  int n = 0;
  for (TDirectDB* writer : {&escaping, &literal})
    for (TDirectDB* replay : {&escaping, &literal}) {
      SCOPED_TRACE(QStringLiteral("written %1, run %2").arg(writer == &literal).arg(replay == &literal).toStdString());
      // A new destination table for each combination, created on the connection that will run the
      // script.
      const QString dst = QStringLiteral("dst%1").arg(++n);
      ASSERT_TRUE(Exec(replay, QStringLiteral("create table %1 (id integer, v varchar(20) character set utf8mb4)").arg(dst)));
      TExportToScript settings;
      settings.SetQuery(QStringLiteral("select id, v from src order by id"));
      settings.SetTableName(dst);
      settings.SetTerminator(false);
      TLineList out;
      ASSERT_EQ(GenerateInsertScript(settings, writer, out, nullptr), 2);
      for (const QByteArray& line : out.lines) {
        EXPECT_FALSE(line.contains('\0')) << out.Text().toStdString();
        if (line.startsWith("INSERT INTO"))
          EXPECT_TRUE(Exec(replay, QString::fromUtf8(line)));
      }
      EXPECT_EQ(ReadRows(replay, check.arg(dst)), want) << out.Text().toStdString();
    }
}

// SQLite's reader of a number's digits is not exact: doubles whose shortest digits it reads as
// another double, and doubles past its exact powers of ten, go through a script into SQLite and
// back bit for bit (the source values are made by arithmetic SQLite does exactly).
TEST(InsertScriptValues, AwkwardDoublesRunBackBitForBitOnSqlite) {
  // Each value is stored, scripted and run back into kd_dst on the same database. Any row that
  // differs is reported with its class and 20 digits of each side.
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const char* const values[] = {
      "730952.2482522021", "0.1", "123.45", "-0.0", "1e22", "-1e999",
      // each the double whose shortest digits SQLite reads as a neighbour
      "(6095026623376939.0 / 33554432)",                       // 181645948.3914655
      "(8191973607376405.0 / 1125899906842624)",              // 7.27593417282471
      "(7168110586253285.0 / 4294967296)",                    // 1668955.801579469
      // past SQLite's exact powers of ten
      "(2197528634739641.0 / 4611686018427387904 / 134217728)", "(1.0 / 4611686018427387904 / 4611686018427387904 / 4611686018427387904 / "
      "4611686018427387904 / 4611686018427387904 / 4611686018427387904 / "
      "4611686018427387904 / 4611686018427387904 / 4611686018427387904 / "
      "4611686018427387904 / 4611686018427387904 / 4611686018427387904 / "
      "4611686018427387904 / 4611686018427387904 / 4611686018427387904 / "
      "4611686018427387904 / 4611686018427387904 / 1048576)",  // 5e-324
      "1.7976931348623157e308", "-5.00061468347032e+43", "2.04638872828722e-89"};
  ASSERT_TRUE(Exec(&db, "create table kd (id integer, v real)"));
  ASSERT_TRUE(Exec(&db, "create table kd_dst (id integer, v real)"));
  int id = 0;
  for (const char* v : values)
    ASSERT_TRUE(Exec(&db, QStringLiteral("insert into kd values (%1, %2)").arg(++id).arg(QLatin1String(v))));
  TLineList out;
  ASSERT_NO_FATAL_FAILURE(
      ScriptAndReplay(&db, &db, QStringLiteral("select id, v from kd order by id"), QStringLiteral("kd_dst"), id, out));
  // A left join keeps missing rows, which show as a NULL b.v. For zero, atan2(v, -1) is pi for +0
  // and -pi for -0, so a lost sign on -0.0 is caught even though -0.0 equals 0.0.
  const TRows differ = ReadRows(&db, QStringLiteral(
      "select a.id, typeof(b.v), printf('%!.20e', a.v), printf('%!.20e', b.v) from kd a left join kd_dst b using (id) "
      "where b.v is null or typeof(b.v) <> 'real' or a.v <> b.v or (a.v = 0 and atan2(a.v, -1) <> atan2(b.v, -1))"));
  for (const QList<TCell>& row : differ)
    ADD_FAILURE() << "row " << row[0].bytes.toStdString() << ": " << row[1].bytes.toStdString() << " "
                  << row[2].bytes.toStdString() << " came back as " << row[3].bytes.toStdString();
  EXPECT_TRUE(differ.isEmpty()) << out.Text().toStdString();
}

// Doubles from random bits (every finite double alike) and random decimals: the literal of each
// reads back in SQLite as the same double as the exact arithmetic of its parts.
TEST(InsertScriptValues, RandomDoublesReadBackInSqliteBitForBit) {
  // The literal column holds AppendSqliteDouble's text and the exact column holds the same double
  // built by exact arithmetic. Any row where they differ fails. The seed fixes the sequence, so a
  // failing id can be found again.
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(Exec(&db, "create table kr (id integer, literal real, exact real)"));
  std::mt19937_64 random(20261213);
  constexpr int Count = 200000, Block = 500;
  // The double as its 53-bit integer and powers of two, which SQLite computes exactly.
  auto exact = [](double x) {
    int e = 0;
    const double f = std::frexp(x, &e);
    QByteArray s = "(" + QByteArray::number(qint64(std::ldexp(f, 53))) + ".0";
    for (e -= 53; e != 0;) {
      const int step = std::min(std::abs(e), 62);
      s += (e > 0 ? " * " : " / ") + QByteArray::number(qint64(1) << step);
      e += e > 0 ? -step : step;
    }
    return s + ")";
  };
  // 200000 rows go in within one transaction, 500 rows per INSERT.
  ASSERT_TRUE(Exec(&db, "begin"));
  for (int i = 0; i < Count; i += Block) {
    QByteArray sql = "insert into kr values ";
    for (int k = i; k < i + Block; ++k) {
      double x = 0;
      // Even ids take the raw 64 bits as a double, so every finite double is equally likely. Odd
      // ids take a 53-bit fraction times a power of ten from 10^-8 to 10^15. NaN, the infinities
      // and zero are drawn again.
      do {
        const quint64 bits = random();
        std::memcpy(&x, &bits, sizeof x);
        if (k % 2 == 1)
          x = std::ldexp(double(bits >> 11), -53) * std::pow(10.0, double(bits % 24) - 8);
      } while (!std::isfinite(x) || x == 0);
      sql += (k > i ? ", (" : "(") + QByteArray::number(k) + ", ";
      AppendSqliteDouble(sql, x);
      sql += ", " + exact(x) + ")";
    }
    ASSERT_TRUE(Exec(&db, QString::fromLatin1(sql)));
  }
  ASSERT_TRUE(Exec(&db, "commit"));
  // min(id) names the first bad row in the failure message.
  const TRows differ =
      ReadRows(&db, QStringLiteral("select count(*), min(id) from kr where literal <> exact or typeof(literal) <> 'real'"));
  ASSERT_EQ(differ.size(), 1);
  EXPECT_EQ(differ[0][0].bytes, QByteArray("0")) << "first at " << differ[0][1].bytes.toStdString();
  // Every row must have been inserted, so a zero count of mismatches is not empty by mistake.
  EXPECT_EQ(ReadRows(&db, QStringLiteral("select count(*) from kr"))[0][0].bytes, QByteArray::number(Count));
}

// SQLite's rows are read as one JSON array each: texts that look like the array's own forms
// (an array of hex digits, "r" and digits, null, a number), every control character, quotes,
// backslashes and characters past the BMP run back as the same texts; the numbers and blobs
// beside them keep their class and their bits.
TEST(InsertScriptValues, ValuesOfEveryClassRunBackThroughSqlitesRowForm) {
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(Exec(&db, "create table kjs (id integer, v, n numeric, t text)"));
  ASSERT_TRUE(Exec(&db, "with recursive c(x) as (select 1 union all select x + 1 from c where x < 31) "
                        "insert into kjs (id, v) select 1, group_concat(char(x), '') from c"));
  ASSERT_TRUE(Exec(&db, QString::fromUtf8(
                            "insert into kjs values (2, '[\"00FF\"]', '[\"r1.5\"]', 'null'), (3, '\"q\\''s\"', '1.5', '12'), "
                            "(4, 'é😀' || char(127), x'5b22', ''), (5, x'', -0.0, 0.0), (6, 0.1 + 0.2, 123.45, 9e999), "
                            "(7, 9223372036854775807, 100.0, -9e999), (8, 1e-300, 1e11, char(0) || '\\u0000'), "
                            "(9, NULL, 5, x'00'), (10, 'r', '', '[1,2]')")));
  // A row counts only if all three columns are equal under IS (where NULL IS NULL), have the same
  // typeof, and have the same sign of zero by atan2. All ten rows must count.
  const QString check =
      QStringLiteral("select count(*) from kjs s join %1 d on s.id = d.id where s.v is d.v and s.n is d.n and s.t is d.t "
                     "and typeof(s.v) = typeof(d.v) and typeof(s.n) = typeof(d.n) and typeof(s.t) = typeof(d.t) "
                     "and coalesce(atan2(s.n, -1) = atan2(d.n, -1), 1) and coalesce(atan2(s.v, -1) = atan2(d.v, -1), 1)");
  ASSERT_TRUE(Exec(&db, "create table kjs_dst (id integer, v, n numeric, t text)"));
  TLineList out;
  // Reading in id order descending does not change what each row must hold.
  ASSERT_NO_FATAL_FAILURE(
      ScriptAndReplay(&db, &db, QStringLiteral("select * from kjs order by id desc"), QStringLiteral("kjs_dst"), 10, out));
  EXPECT_FALSE(out.Text().contains(QStringLiteral("not scripted"))) << out.Text().toStdString();
  const TRows same = ReadRows(&db, check.arg("kjs_dst"));
  ASSERT_EQ(same.size(), 1);
  EXPECT_EQ(same[0][0].bytes, "10") << out.Text().toStdString();
}

// A column of REAL affinity gives its doubles as two integers where they hold them: doubles on both
// sides of where that form ends, and the values of other classes a query can give in such a
// column (an integer from a compound query, texts, blobs, NULL), run back as the same values.
TEST(InsertScriptValues, ValuesOfARealColumnRunBackThroughSqlitesRowForm) {
  // The destination column r has no type, so SQLite stores each value in the class it is given,
  // and a changed class would show. Doubles are chosen on both sides of 0.002 and of the large
  // bounds where the two-integer form ends. Each is also stored negated. The union adds an integer
  // 7, a 0 and the smallest integer to the REAL column.
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(Exec(&db, "create table kreal (id integer, r real)"));
  ASSERT_TRUE(Exec(&db, "create table kreal_dst (id integer, r)"));
  const QStringList values = {
      "0.002", "0.0019999999999999996", "0.001953125", "0.0019531249999999998", "0.0009765625",
      "0.00097656249999999989", "1e-300", "5e-324", "5e-22", "5.000000000000001e-22", "4.235164736271501e-22",
      "4.235164736271502e-22", "2e-22 / 1.3", "1e-10 / 3", "0.0019999999999999996 / 7",
      "4e18", "4.000000000000001e18", "4611686018427387904.0", "9223372036854775808.0", "9.223372036854774e18",
      "1e300", "1.7976931348623157e308", "0.1 + 0.2", "730952.2482522021", "1.0", "0.5", "2.5", "0.75",
      "123456789012345680.0", "1e15 + 0.5", "0.0", "9e999", "'abc'", "''", "char(1)", "'5x'", "x'00ff'", "x''", "NULL"};
  int id = 0;
  for (const QString& v : values) {
    ASSERT_TRUE(Exec(&db, QStringLiteral("insert into kreal values (%1, %2)").arg(++id).arg(v)));
    ASSERT_TRUE(Exec(&db, QStringLiteral("insert into kreal values (%1, -(%2))").arg(++id).arg(v)));
  }
  const QString query = QStringLiteral("select id, r from kreal union all select 1000, 7 union all select 1001, 0 "
                                       "union all select 1002, -9223372036854775808");
  TLineList out;
  // Two rows per listed value plus the three union rows.
  ASSERT_NO_FATAL_FAILURE(ScriptAndReplay(&db, &db, query, QStringLiteral("kreal_dst"), id + 3, out));
  EXPECT_FALSE(out.Text().contains(QStringLiteral("not scripted"))) << out.Text().toStdString();
  // The same source query is joined to the copy, so the union rows are compared too.
  const TRows same = ReadRows(&db, QStringLiteral("select count(*) from (%1) s join kreal_dst d on s.id = d.id where s.r is d.r "
                                                  "and typeof(s.r) = typeof(d.r) and coalesce(atan2(s.r, -1) = atan2(d.r, -1), 1)")
                                       .arg(query));
  ASSERT_EQ(same.size(), 1);
  EXPECT_EQ(same[0][0].bytes, QByteArray::number(id + 3)) << out.Text().toStdString();
}

// A query of more columns than SQLite's JSON array takes (127) is read column by column, as whole.
TEST(InsertScriptValues, AQueryWiderThanARowValueRunsBackWhole) {
  // 130 columns pass the 127 that the JSON array takes. Only columns 1, 2 and 130 hold values: a
  // text with a NUL, a double and a blob. The rest stay NULL.
  const QString dsn = NewSqliteDsn();
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  QStringList defs;
  for (int i = 1; i <= 130; ++i)
    defs << QStringLiteral("c%1").arg(i);
  for (const char* t : {"kwide", "kwide_dst"})
    ASSERT_TRUE(Exec(&db, QStringLiteral("create table %1 (%2)").arg(QString::fromLatin1(t), defs.join(u','))));
  ASSERT_TRUE(Exec(&db, "insert into kwide (c1, c2, c130) values ('A' || char(0) || 'B', 0.1 + 0.2, x'00ff')"));
  TLineList out;
  ASSERT_NO_FATAL_FAILURE(ScriptAndReplay(&db, &db, QStringLiteral("select * from kwide"), QStringLiteral("kwide_dst"), 1, out));
  // The text with the NUL must still be a text after the round trip.
  const TRows same = ReadRows(&db, "select count(*) from kwide s join kwide_dst d on s.c1 is d.c1 and s.c2 is d.c2 "
                                   "and s.c130 is d.c130 and typeof(d.c1) = 'text'");
  ASSERT_EQ(same.size(), 1);
  EXPECT_EQ(same[0][0].bytes, "1") << out.Text().toStdString();
}

// A row of SQLite's row form that is not what SQLite writes is refused, not read past its end.
TEST(ScriptValues, RowsOfTheRowFormAreTakenApartOrRefused) {
  // The row text, the column count given to Split, and whether Split must accept it.
  struct TCase {
    QByteArray row;
    int columns;
    bool ok;
  };
  const TCase cases[] = {
      {"[1,\"a\\u0000b\",null,\"\\u0001b00FF\",\"\\u0001r0.300000000000000044\",1.5,\"\\u0001t\\u0001\\n\"]", 7, true},
      {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"]", 1, true},
      {"[]", 0, true},
      {"[1,2]", 1, false},
      {"[1]", 2, false},
      {"[\"abc", 1, false},
      {"[\"a\\", 1, false},
      {"[\"\\u12\"]", 1, false},
      {"[\"\\x\"]", 1, false},
      {"[\"\\u0001b00", 1, false},
      {"[\"\\u0001\"]", 1, false},
      {"[\"\\u0001x1\"]", 1, false},
      {"[,]", 1, false},
      {"1", 1, false},
      {"", 1, false},
  };
  // One TSqliteRow serves every Split. After Describe, the same object reads the second column as
  // a pair.
  TSqliteRow row;
  // Runs Split on each case and checks only whether it was accepted. The cells are checked one by
  // one below.
  auto splitEach = [&row](const auto& list) {
    for (const TCase& c : list) {
      SCOPED_TRACE(c.row.toStdString());
      EXPECT_EQ(row.Split(c.row, c.columns), c.ok);
    }
  };
  splitEach(cases);
  ASSERT_TRUE(row.Split(cases[0].row, 7));
  EXPECT_EQ(row.Cell(0).cls, TValueClass::Integer);
  EXPECT_EQ(row.Cell(1).bytes, QByteArrayView("a\0b", 3));
  EXPECT_EQ(row.Cell(2).cls, TValueClass::Null);
  EXPECT_TRUE(row.Cell(3).cls == TValueClass::Blob && row.Cell(3).hexBlob && row.Cell(3).bytes == "00FF");
  // The r tag keeps the digits as text and marks the cell as a long double.
  EXPECT_TRUE(row.Cell(4).cls == TValueClass::Real && row.Cell(4).longDouble && row.Cell(4).bytes == "0.300000000000000044");
  EXPECT_TRUE(row.Cell(5).cls == TValueClass::Real && !row.Cell(5).longDouble);
  EXPECT_TRUE(row.Cell(6).cls == TValueClass::Text && row.Cell(6).bytes == "\x01\n");
  ASSERT_TRUE(row.Split(cases[1].row, 1));
  // Every JSON escape and a surrogate pair decode to their UTF-8 bytes.
  EXPECT_EQ(row.Cell(0).bytes, QByteArrayView("\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80"));

  // A column of REAL affinity has two elements: a double as its whole part and its fraction in
  // units of 2^-62, any other value in the first one (an integer after the mark and 'i').
  TDBFields id, real;
  id.TypeName = QStringLiteral("integer");
  id.SQLType = SQL_INTEGER;
  real.TypeName = QStringLiteral("REAL");
  real.SQLType = SQL_DOUBLE;
  // After this, a double in the REAL column reads as a whole part plus a fraction counted in
  // 2^-62. For the second case, 0 and 2^60 give 0 + 2^60 / 2^62 = 0.25.
  row.Describe({&id, &real});
  // Refused pairs have a missing, null, fractional or extra element, or a text second element
  // beside a text. Refused too are pairs whose numbers the form does not produce, such as [1,0,0]
  // beside the accepted [1,0.0,0], and fractions at or past 2^62.
  const TCase pairs[] = {
      {"[1,-9999,-3952873730081816576]", 2, true},
      {"[1,0,1152921504606846976]", 2, true},
      {"[1,\"\\u0001i7\",0]", 2, true},
      {"[1,0.0,0]", 2, true},
      {"[1,null,null]", 2, true},
      {"[1,\"\\u0001r1e+300\",9223372036854775807]", 2, true},
      {"[1,\"abc\",0]", 2, true},
      {"[1,4611686018427387904,1152921504606846976]", 2, true},
      {"[1,4611686018427387903,-2305843009213693952]", 2, true},
      {"[1,5]", 2, false},
      {"[1,5,1.5]", 2, false},
      {"[1,5,null]", 2, false},
      {"[1,5,]", 2, false},
      {"[1,0,0]", 2, false},
      {"[1,4611686018427387904,0]", 2, false},
      {"[1,4000000000000000001,1]", 2, false},
      {"[1,4611686018427387903,-1]", 2, false},
      {"[1,1,1]", 2, false},
      {"[1,0,4611686018427387903]", 2, false},
      {"[1,9223372036854775808,1]", 2, false},
      {"[1,1,4611686018427387904]", 2, false},
      {"[1,-3,5]", 2, false},
      {"[1,5,1,2]", 2, false},
      {"[1,\"abc\",\"x\"]", 2, false},
  };
  splitEach(pairs);
  ASSERT_TRUE(row.Split(pairs[0].row, 2));
  // A value held as a pair keeps no digit text, only the number.
  EXPECT_TRUE(row.Cell(1).cls == TValueClass::Real && row.Cell(1).held && row.Cell(1).bytes.isEmpty());
  // -9999 plus -3952873730081816576 / 2^62 is -9999.857142..., which is 1/7 - 10^4. memcmp checks
  // that every bit of the double matches.
  const double seventh = 1 / 7.0 - 1e4;
  EXPECT_EQ(std::memcmp(&row.Cell(1).number, &seventh, sizeof seventh), 0);
  ASSERT_TRUE(row.Split(pairs[1].row, 2));
  EXPECT_EQ(row.Cell(1).number, 0.25);
  // Below 0.002, the pair of the double times 2^62, offset by 2^62.
  ASSERT_TRUE(row.Split(pairs[7].row, 2));
  EXPECT_TRUE(row.Cell(1).held && row.Cell(1).number == 0x1p-64);
  // 2^62 - 1 and -2^61 give (-1 - 0.5) / 2^62 = -1.5 * 2^-62.
  ASSERT_TRUE(row.Split(pairs[8].row, 2));
  EXPECT_TRUE(row.Cell(1).held && row.Cell(1).number == -1.5 * 0x1p-62);
  // After the mark, i carries an integer in the REAL column, and it keeps the integer class.
  ASSERT_TRUE(row.Split(pairs[2].row, 2));
  EXPECT_TRUE(row.Cell(1).cls == TValueClass::Integer && row.Cell(1).bytes == "7");
  // A double written as 0.0 is kept as its text and not held as a pair.
  ASSERT_TRUE(row.Split(pairs[3].row, 2));
  EXPECT_TRUE(row.Cell(1).cls == TValueClass::Real && !row.Cell(1).held && row.Cell(1).bytes == "0.0");
  // The r tag in the first element keeps the digits and ignores the second element.
  ASSERT_TRUE(row.Split(pairs[5].row, 2));
  EXPECT_TRUE(row.Cell(1).cls == TValueClass::Real && row.Cell(1).longDouble && row.Cell(1).bytes == "1e+300");
}
