// Every writer and viewer of values shows a value in one exact, readable form, on the real drivers
// with their default settings: the unattended output file (-q ... -o), the text export, published
// HTML pages and the result grid (the browse grid's fill and the query window's reading of a run)
// show SQLite's doubles in the shortest digits that read back as them, a negative zero with its
// sign, a text with a NUL whole, and MariaDB's binary and BIT values in hex digits, as PostgreSQL's
// and SQLite's binary values come; the marker "NULL" is written whole in fixed-width text. And BIT
// values move: MariaDB's BIT columns and PostgreSQL's bit strings into each target as the numbers
// they hold, numbers into BIT columns (not past their bits), integers that a
// double holds into a SQLite REAL column; no message carries a raw control byte.
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "core/ValueIO.h"
#include "export/ExpToScriptGen.h"
#include "export/Htmlexp.h"
#include "export/Xferdata.h"
#include "support/TestSupport.h"
#include "test_work_shared.h"

#include <QClipboard>
#include <QFile>

#include <optional>
#include <vector>

namespace {

// One value: the column's declared type, the value as an SQL literal, and the text every writer
// and viewer shows for it.
struct TShownCase {
  TDriverKind kind;
  const char* label;
  const char* type;
  const char* value;
  QByteArray shown;
};

const std::vector<TShownCase>& ShownCases() {
  static const std::vector<TShownCase> cases = {
      // The SQLite driver writes doubles in fifteen digits, a negative zero as 0.0, a text up to a NUL.
      {TDriverKind::SQLite, "double of seventeen digits", "REAL", "0.1 + 0.2", "0.30000000000000004"},
      {TDriverKind::SQLite, "double of sixteen digits", "REAL", "2.0 / 3", "0.6666666666666666"},
      {TDriverKind::SQLite, "negative zero", "", "-0.0", "-0.0"}, // a REAL column keeps it as 0
      {TDriverKind::SQLite, "text holding a NUL", "TEXT", "'a' || char(0) || 'b'", QByteArray("a\0b", 3)},
      {TDriverKind::SQLite, "double in an untyped column", "", "0.1 + 0.7", "0.7999999999999999"},
      {TDriverKind::SQLite, "blob", "BLOB", "x'00FF'", "00FF"},
      {TDriverKind::SQLite, "ordinary double", "REAL", "0.5", "0.5"},
      // MariaDB's driver hands binary data as raw bytes when asked for text.
      {TDriverKind::MariaDB, "BIT(1)", "BIT(1)", "b'1'", "01"},
      {TDriverKind::MariaDB, "BIT(3)", "BIT(3)", "b'101'", "05"},
      {TDriverKind::MariaDB, "BIT(64)", "BIT(64)", "0xFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
      {TDriverKind::MariaDB, "BINARY with NUL, 0xFF and CR LF", "BINARY(4)", "x'00FF0D0A'", "00FF0D0A"},
      {TDriverKind::MariaDB, "VARBINARY", "VARBINARY(10)", "x'000102'", "000102"},
      {TDriverKind::MariaDB, "BLOB", "BLOB", "x'FF00'", "FF00"},
      {TDriverKind::MariaDB, "ordinary text", "VARCHAR(10)", "'abc'", "abc"},
      // MariaDB writes a FLOAT in six digits: it is shown, and exported, in the shortest that read
      // back as it; so is a PostgreSQL real, which the text export reads as the double it holds.
      {TDriverKind::MariaDB, "FLOAT of eight digits", "FLOAT", "202.57052612304688", "202.57053"},
      {TDriverKind::MariaDB, "FLOAT 0.1", "FLOAT", "0.1", "0.1"},
      {TDriverKind::MariaDB, "FLOAT past 2^24", "FLOAT", "16777217", "16777216"},
      {TDriverKind::MariaDB, "FLOAT at its end", "FLOAT", "-3.4028234e38", "-3.4028235e+38"},
      {TDriverKind::MariaDB, "FLOAT of few digits", "FLOAT", "1.5e-7", "1.5e-07"},
      {TDriverKind::PostgreSQL, "bytea", "bytea", "'\\x00ff'::bytea", "00ff"},
      {TDriverKind::PostgreSQL, "real of eight digits", "real", "202.57052612304688", "202.57053"},
      {TDriverKind::PostgreSQL, "real 0.1", "real", "0.1", "0.1"},
  };
  return cases;
}

QString tableOf(int i) { return QStringLiteral("vf_%1").arg(i); }

// A fresh database of side's server holding table vf_<i> (one column v, one row) for each case of
// it; its login.
std::optional<TDriverSide> prepare(const TDriverSide& side, std::vector<TShownCase>& cases) {
  TDriverSide own = side;
  own.dsn = side.is(TDriverKind::PostgreSQL) ? NewPgDatabaseDsn(QStringLiteral("forms"))
            : side.is(TDriverKind::MariaDB)  ? NewMariaDatabaseDsn(QStringLiteral("forms"))
                                             : NewSqliteDsn();
  if (own.user.isEmpty())
    own.user = QStringLiteral("tester");
  cases.clear();
  for (const TShownCase& c : ShownCases())
    if (c.kind == side.kind)
      cases.push_back(c);
  TDirectDB db(nullptr, own.user, own.password, own.dsn, true);
  if (!db.IsConnected())
    return std::nullopt;
  for (int i = 0; i < int(cases.size()); ++i) {
    const bool ok = db.ExecSQL(QStringLiteral("CREATE TABLE %1 (v %2)").arg(tableOf(i), cases[size_t(i)].type)) &&
                    db.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(tableOf(i), cases[size_t(i)].value));
    db.CloseCursor();
    if (!ok)
      return std::nullopt;
  }
  return own;
}

QString selectOf(int i) { return QStringLiteral("SELECT v FROM ") + tableOf(i); }

// The lines of the unattended output file after running sql.
QList<QByteArray> outputLines(const TDriverSide& side, const QString& sql) {
  const QString path = NewTmpDir(QStringLiteral("out")) + QStringLiteral("/out.txt");
  {
    TDirectDB db(side.user, side.password, side.dsn, path);
    EXPECT_TRUE(db.ExecuteToOutput(sql)) << sql.toStdString();
    EXPECT_TRUE(db.CloseOutputFile());
  }
  return ReadTestFile(path).split('\n');
}

// The one value of the output file's first row, its blanks on the right taken off.
QByteArray outputValue(const TDriverSide& side, const QString& sql) {
  const QList<QByteArray> lines = outputLines(side, sql);
  if (lines.size() < 3)
    return "<no row>";
  QByteArray v = lines[2];
  while (v.endsWith(' ') || v.endsWith('\r'))
    v.chop(1);
  return v;
}

// The text export of sql, delimited by "|", without names.
QByteArray exportedText(const TDriverSide& side, const QString& sql, bool fixed = false, bool nullText = false) {
  const QString dir = NewTmpDir(QStringLiteral("export"));
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(side.user, side.password, side.dsn, dir + QStringLiteral("/out.txt"), QStringLiteral("|"), fixed,
                    false, sql, nullText ? 1 : 0);
  TXFerData run(nullptr);
  EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  return ReadTestFile(dir + QStringLiteral("/out.txt"));
}

// The first page published of sql, each value in a cell "<td>value</td>".
QByteArray publishedPage(const TDriverSide& side, const QString& sql) {
  const QString folder = NewTmpDir(QStringLiteral("pages"));
  const QString inc = NewTmpDir(QStringLiteral("inc"));
  EXPECT_TRUE(WriteTestFile(inc + QStringLiteral("/head.inc"), "<html><body><table>"));
  EXPECT_TRUE(WriteTestFile(inc + QStringLiteral("/foot.inc"), "</table></body></html>"));
  THTMLFmt fmt;
  fmt.setField(THTMLField::HeaderFile, inc + QStringLiteral("/head.inc"));
  fmt.setField(THTMLField::FooterFile, inc + QStringLiteral("/foot.inc"));
  fmt.setField(THTMLField::HeaderCell, QStringLiteral("<th>::DATA</th>"));
  fmt.setField(THTMLField::EvenRow, QStringLiteral("<tr>::DATA</tr>"));
  fmt.setField(THTMLField::OddRow, QStringLiteral("<tr>::DATA</tr>"));
  fmt.setField(THTMLField::EvenColumn, QStringLiteral("<td>::DATA</td>"));
  fmt.setField(THTMLField::OddColumn, QStringLiteral("<td>::DATA</td>"));
  fmt.setField(THTMLField::TargetFolder, folder);
  fmt.setField(THTMLField::FilePrefix, QStringLiteral("p"));
  fmt.setField(THTMLField::UserId, side.user);
  fmt.setField(THTMLField::Password, side.password);
  fmt.setField(THTMLField::DataSource, side.dsn);
  fmt.setRowsPerPage(10);
  fmt.setQuery(sql);
  TXFerHTMLData run(nullptr);
  EXPECT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
  const QStringList pages = FilesIn(folder);
  return pages.isEmpty() ? QByteArray("<no page>") : ReadTestFile(folder + u'/' + pages.first());
}

class ValueForms : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    KORVEL_REQUIRE_DRIVER(GetParam());
    for (const TDriverSide& s : DriverSides())
      if (s.is(GetParam()))
        base = s;
    const auto own = prepare(base, cases);
    ASSERT_TRUE(own.has_value()) << "the tables of the cases";
    side = *own;
  }
  TDriverSide base, side;
  std::vector<TShownCase> cases;
};

TEST_P(ValueForms, TheOutputFileShowsEachValueInItsExactForm) {
  for (int i = 0; i < int(cases.size()); ++i)
    EXPECT_EQ(outputValue(side, selectOf(i)), cases[size_t(i)].shown) << cases[size_t(i)].label;
}

TEST_P(ValueForms, TheTextExportWritesEachValueInItsExactForm) {
  for (int i = 0; i < int(cases.size()); ++i)
    EXPECT_EQ(exportedText(side, selectOf(i)), cases[size_t(i)].shown + "|\r\n") << cases[size_t(i)].label;
}

TEST_P(ValueForms, PublishedPagesShowEachValueInItsExactForm) {
  for (int i = 0; i < int(cases.size()); ++i) {
    const TShownCase& c = cases[size_t(i)];
    if (c.shown.contains('\0'))
      continue; // a NUL is no character of a page
    const QByteArray page = publishedPage(side, selectOf(i));
    EXPECT_TRUE(page.contains("<td>" + c.shown + "</td>")) << c.label << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains('\0')) << c.label;
    EXPECT_FALSE(page.contains("\xFF")) << c.label;
  }
}

// The grid's cells are what it shows and what it copies.
TEST_P(ValueForms, TheResultGridShowsAndCopiesEachValueInItsExactForm) {
  TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
  ASSERT_TRUE(db.IsConnected());
  for (int i = 0; i < int(cases.size()); ++i) {
    const TShownCase& c = cases[size_t(i)];
    // The browse grid's fill.
    TGridModel g;
    ASSERT_EQ(db.FillGrid(nullptr, selectOf(i), &g, 10), 1) << c.label;
    EXPECT_EQ(g.CellBytes(0, 1), QByteArrayView(c.shown)) << c.label;
    // The query window's run: the worker executes, the window reads the rows.
    db.ExecuteAsync(selectOf(i), nullptr);
    TRowReader reader(&db, 32767);
    reader.Begin(1);
    ASSERT_TRUE(reader.Fetch()) << c.label;
    EXPECT_EQ(reader.Value(1).toByteArray(), c.shown) << c.label;
    db.CloseCursor();
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ValueForms, ::testing::ValuesIn(AllDriverKinds()),
                         [](const auto& info) { return DriverKindName(info.param); });

// The marker "NULL" is written whole, also in a column narrower than it: cut to "N" it would read
// as the value 'N'.
TEST(ValueFormsNull, TheNullMarkerIsWrittenWholeInFixedWidthText) {
  TDriverSide side{QStringLiteral("SQLite"), QStringLiteral("tester"), QString(), NewSqliteDsn(), TDriverKind::SQLite};
  {
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE kn (id integer, v char(1))"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO kn VALUES (1, 'N'), (2, NULL)"));
    db.CloseCursor();
  }
  const QList<QByteArray> lines = outputLines(side, "SELECT v FROM kn ORDER BY id");
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "v    \r");
  EXPECT_EQ(lines[1], "---- \r");
  EXPECT_EQ(lines[2], "N    \r");
  EXPECT_EQ(lines[3], "NULL \r");
  EXPECT_EQ(exportedText(side, "SELECT v FROM kn ORDER BY id", true, true), "N   |\r\nNULL|\r\n");
}

// The query window's result grid shows a SQLite double in its shortest digits and copies what it
// shows.
TEST(ValueFormsWindow, TheQueryWindowShowsAndCopiesADoubleInItsShortestDigits) {
  ResetWorkSettings();
  QPointer<TfrmWork> w = OpenWorkWindow(NewSqliteDsn());
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 0.1 + 0.2 as v, 'n' || char(0) || 'z' as k")));
  TResultGrid* grid = w->GetActiveResultGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Grid()->CellBytes(1, 1), QByteArrayView("0.30000000000000004"));
  EXPECT_EQ(grid->Grid()->CellBytes(2, 1), QByteArrayView(QByteArray("n\0z", 3)));
  QApplication::setActiveWindow(w);
  grid->setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }, 2000));
  grid->clearSelection();
  grid->SetCurrentCell(1, 1);
  grid->clearSelection();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  w->Copytoclipboard3Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0.30000000000000004"));
  CloseTestWindow(w);
}

// ---- BIT values and integers moved ----------------------------------------------------------------

TDriverSide sideOf(TDriverKind kind, const QString& hint) {
  for (const TDriverSide& s : DriverSides())
    if (s.is(kind)) {
      TDriverSide own = s;
      own.dsn = kind == TDriverKind::PostgreSQL ? NewPgDatabaseDsn(hint)
                : kind == TDriverKind::MariaDB  ? NewMariaDatabaseDsn(hint)
                                                : NewSqliteDsn();
      if (own.user.isEmpty())
        own.user = QStringLiteral("tester");
      return own;
    }
  return {};
}

void exec(TDirectDB& db, const QString& sql) {
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
}

struct TMoved {
  bool ok = false;
  int errors = 0;
  QByteArray log;
  QString failure; // what an unattended run writes to standard error
};

TMoved transfer(const TDriverSide& from, const TDriverSide& to, const QString& source, const QString& target) {
  const QString dir = NewTmpDir(QStringLiteral("move"));
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(),
                       QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source),
                       QStringLiteral("INSERT INTO %1 (id,v) VALUES (?,?)").arg(target));
  fmt.SetTargetFields({{QStringLiteral("id"), 1}, {QStringLiteral("v"), 1}});
  EXPECT_TRUE(fmt.WriteToFile());
  TXFerData run(nullptr);
  TMoved m;
  m.ok = run.Transfer(&fmt);
  m.errors = run.GetErrorCount();
  m.log = ReadTestFile(run.GetErrorLogName());
  m.failure = run.GetFailureText();
  return m;
}

// The values of column v of table, by id, as the target's own check reads them.
QStringList landed(const TDriverSide& to, const QString& table) {
  // SQLite: the class and the value; a double as the integer it converts to, which shows whether
  // it holds the integer exactly.
  const QString check = to.is(TDriverKind::SQLite)
                            ? QStringLiteral("typeof(v) || ':' || CAST(CASE typeof(v) WHEN 'real' THEN CAST(v AS INTEGER) "
                                             "ELSE v END AS TEXT)")
                        : to.is(TDriverKind::PostgreSQL) ? QStringLiteral("v::text")
                                                         : QStringLiteral("CAST(v AS UNSIGNED)");
  TDirectDB db(nullptr, to.user, to.password, to.dsn, true);
  QStringList out;
  if (db.ExecSQL(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(check, table)))
    while (db.Fetch())
      out << db.GetData(1, 1000, "NULL");
  db.CloseCursor();
  return out;
}

// A case: the source column and its values (one row each), the target column on each server and
// what lands there (as landed reads it; "FAILS" where the row must fail aloud).
struct TBitCase {
  const char* label;
  TDriverKind from;
  const char* type;
  const char* value;
  const char* target[3];
  const char* lands[3];
};

constexpr const char* Fails = "FAILS";

const std::vector<TBitCase>& BitCases() {
  static const std::vector<TBitCase> cases = {
      {"BIT(1) one", TDriverKind::MariaDB, "BIT(1)", "b'1'", {"INTEGER", "bit(1)", "BIT(1)"}, {"integer:1", "1", "1"}},
      {"BIT(1) zero", TDriverKind::MariaDB, "BIT(1)", "b'0'", {"INTEGER", "bit(1)", "BIT(1)"}, {"integer:0", "0", "0"}},
      {"BIT(3)", TDriverKind::MariaDB, "BIT(3)", "b'101'", {"INTEGER", "bit(3)", "BIT(3)"}, {"integer:5", "101", "5"}},
      {"BIT(64) all ones", TDriverKind::MariaDB, "BIT(64)", "0xFFFFFFFFFFFFFFFF", {"INTEGER", "bit(64)", "BIT(64)"},
       {Fails, "1111111111111111111111111111111111111111111111111111111111111111", "18446744073709551615"}},
      {"BIT(64) into a text", TDriverKind::MariaDB, "BIT(64)", "0x8000000000000001", {"TEXT", "bit(64)", "BIT(64)"},
       {"text:9223372036854775809", "1000000000000000000000000000000000000000000000000000000000000001",
        "9223372036854775809"}},
      {"integer into BIT(3)", TDriverKind::SQLite, "INTEGER", "5", {nullptr, "bit(3)", "BIT(3)"}, {"", "101", "5"}},
      {"integer past BIT(3)", TDriverKind::SQLite, "INTEGER", "9", {nullptr, "bit(3)", "BIT(3)"}, {"", Fails, Fails}},
      {"integer into BIT(1)", TDriverKind::PostgreSQL, "integer", "1", {nullptr, "bit(1)", "BIT(1)"}, {"", "1", "1"}},
      // PostgreSQL's bit strings come as their binary digits: they go as the numbers they hold,
      // into another bit string and into a text as they are (a text's value is the digits).
      {"bit(1) zero", TDriverKind::PostgreSQL, "bit(1)", "B'0'", {"INTEGER", "bit(1)", "BIT(1)"}, {"integer:0", "0", "0"}},
      {"bit(3)", TDriverKind::PostgreSQL, "bit(3)", "B'101'", {"INTEGER", "integer", "BIT(3)"}, {"integer:5", "5", "5"}},
      {"varbit", TDriverKind::PostgreSQL, "varbit(70)", "B'0000000101'", {"INTEGER", "varbit(70)", "BIT(8)"},
       {"integer:5", "0000000101", "5"}},
      {"bit(64) all ones", TDriverKind::PostgreSQL, "bit(64)",
       "B'1111111111111111111111111111111111111111111111111111111111111111'", {"TEXT", nullptr, "BIT(64)"},
       {"text:1111111111111111111111111111111111111111111111111111111111111111", "", "18446744073709551615"}},
      {"bit(64) all ones into INTEGER", TDriverKind::PostgreSQL, "bit(64)",
       "B'1111111111111111111111111111111111111111111111111111111111111111'", {"INTEGER", nullptr, nullptr},
       {Fails, "", ""}},
      {"varbit past 64 bits", TDriverKind::PostgreSQL, "varbit(70)",
       "B'10000000000000000000000000000000000000000000000000000000000000000'",
       {"TEXT", nullptr, "BIT(64)"}, {"text:10000000000000000000000000000000000000000000000000000000000000000", "", Fails}},
      {"bit(4) past BIT(3)", TDriverKind::PostgreSQL, "bit(4)", "B'1000'", {nullptr, nullptr, "BIT(3)"}, {"", "", Fails}},
      {"BIT(4) past BIT(3)", TDriverKind::MariaDB, "BIT(4)", "b'1000'", {nullptr, "bit(3)", "BIT(3)"}, {"", Fails, Fails}},
      // A double holds these integers exactly: converted and back they are the same.
      {"-2^63 into REAL", TDriverKind::SQLite, "INTEGER", "-9223372036854775808", {"REAL", nullptr, nullptr},
       {"real:-9223372036854775808", "", ""}},
      {"2^62 into REAL", TDriverKind::SQLite, "INTEGER", "4611686018427387904", {"REAL", nullptr, nullptr},
       {"real:4611686018427387904", "", ""}},
      {"2^62 + 1 into REAL", TDriverKind::SQLite, "INTEGER", "4611686018427387905", {"REAL", nullptr, nullptr},
       {Fails, "", ""}},
  };
  return cases;
}

TEST(ValueFormsBits, BitValuesAndIntegersLandWhereTheTargetHoldsThem) {
  // One database per server for the sources and one for the targets.
  std::vector<TDriverSide> sources, targets;
  for (const TDriverKind kind : AllDriverKinds()) {
    sources.push_back(DriverAvailable(kind) ? sideOf(kind, QStringLiteral("bitsrc")) : TDriverSide());
    targets.push_back(DriverAvailable(kind) ? sideOf(kind, QStringLiteral("bitdst")) : TDriverSide());
  }
  int n = 0;
  for (const TBitCase& c : BitCases()) {
    if (!DriverAvailable(c.from))
      continue;
    const TDriverSide& from = sources[size_t(int(c.from))];
    const QString source = QStringLiteral("kb%1").arg(++n);
    {
      TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
      exec(s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(source, QLatin1String(c.type)));
      exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, QLatin1String(c.value)));
    }
    for (const TDriverKind kind : AllDriverKinds()) {
      const char* type = c.target[int(kind)];
      if (!type || !DriverAvailable(kind))
        continue;
      SCOPED_TRACE(std::string(c.label) + " into " + DriverKindName(kind));
      const TDriverSide& to = targets[size_t(int(kind))];
      const QString table = QStringLiteral("kbt%1").arg(++n);
      {
        TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
        exec(t, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(table, QLatin1String(type)));
      }
      const TMoved m = transfer(from, to, source, table);
      if (QByteArray(c.lands[int(kind)]) == Fails) {
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.errors, 1);
        EXPECT_TRUE(m.log.contains("Record number 1")) << m.log.toStdString();
        EXPECT_TRUE(landed(to, table).isEmpty());
      } else {
        EXPECT_TRUE(m.ok) << m.log.toStdString();
        EXPECT_EQ(landed(to, table), QStringList{QString::fromLatin1(c.lands[int(kind)])});
      }
    }
  }
}

// An INSERT script writes a MariaDB BIT value as the number it holds, which the server reads back
// as the same bits (the driver hands the value as its bytes: the byte 0x01 written bare, 0x05 as
// binary data).
TEST(ValueFormsBits, InsertScriptsWriteBitValuesAsTheirNumbers) {
  KORVEL_REQUIRE_MARIA();
  const TDriverSide side = sideOf(TDriverKind::MariaDB, QStringLiteral("bitscript"));
  TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
  exec(db, "CREATE TABLE ks (id integer, b1 BIT(1), b3 BIT(3), b64 BIT(64))");
  exec(db, "INSERT INTO ks VALUES (1, b'1', b'101', 0xFFFFFFFFFFFFFFFF), (2, b'0', b'000', 0), (3, NULL, NULL, NULL)");
  exec(db, "CREATE TABLE kc (id integer, b1 BIT(1), b3 BIT(3), b64 BIT(64))");
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("SELECT id, b1, b3, b64 FROM ks ORDER BY id"));
  settings.SetTableName(QStringLiteral("kc"));
  struct TLines : TScriptLines {
    void Add(QByteArrayView line) override { text += line.toByteArray() + "\n"; }
    QByteArray text;
  } lines;
  GenerateInsertScript(settings, &db, lines, nullptr);
  EXPECT_TRUE(lines.text.contains("(1, 1, 5, 18446744073709551615)")) << lines.text.toStdString();
  EXPECT_TRUE(lines.text.contains("(2, 0, 0, 0)")) << lines.text.toStdString();
  // Each statement ends at its terminator line.
  for (const QString& part : QString::fromUtf8(lines.text).split(QStringLiteral("\nGO\n")))
    if (part.contains(QStringLiteral("INSERT")))
      exec(db, part.mid(part.indexOf(QStringLiteral("INSERT"))));
  QStringList copied;
  if (db.ExecSQL("SELECT CONCAT_WS(':', id, CAST(b1 AS UNSIGNED), CAST(b3 AS UNSIGNED), CAST(b64 AS UNSIGNED)) FROM kc "
                 "ORDER BY id"))
    while (db.Fetch())
      copied << db.GetData(1, 1000, "NULL");
  db.CloseCursor();
  EXPECT_EQ(copied, QStringList({"1:1:5:18446744073709551615", "2:0:0:0", "3"})) << lines.text.toStdString();
}

TEST(ValueFormsBits, AQuotedValuesC1ControlsAndOverridesAreEscaped) {
  // Its other characters stay as they are.
  EXPECT_EQ(MessageValue("a\xC2\x9B" "31m\xE2\x80\xAE" "b\xC2\x85\xE2\x81\xA9\xC3\xA9\xFF"),
            QString::fromUtf8("a\\u009B31m\\u202Eb\\u0085\\u2069\xC3\xA9\\xFF"));
}

// A value quoted by a message comes with its control bytes and the bytes that are no UTF-8
// escaped: the error log and the failure text hold no raw byte.
TEST(ValueFormsBits, MessagesCarryNoRawControlByte) {
  KORVEL_REQUIRE_MARIA();
  const TDriverSide from = sideOf(TDriverKind::SQLite, QStringLiteral("msg"));
  const TDriverSide to = sideOf(TDriverKind::MariaDB, QStringLiteral("msgdst"));
  {
    TDirectDB s(nullptr, from.user, from.password, from.dsn, true);
    exec(s, "CREATE TABLE kb (id integer, v text)");
    exec(s, "INSERT INTO kb VALUES (1, 'a' || char(1) || 'b' || char(10) || CAST(x'FF' AS TEXT))");
    TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
    exec(t, "CREATE TABLE km (id integer, v integer)");
  }
  const TMoved m = transfer(from, to, QStringLiteral("kb"), QStringLiteral("km"));
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.errors, 1);
  EXPECT_TRUE(m.log.contains("the value a\\x01b\\x0A\\xFF is no number")) << m.log.toStdString();
  for (const char c : m.log)
    if (uchar(c) < 0x20 && c != '\r' && c != '\n')
      ADD_FAILURE() << "a raw byte " << int(uchar(c)) << " in the log: " << m.log.toStdString();
  EXPECT_TRUE(m.failure.contains(QStringLiteral("a\\x01b\\x0A\\xFF"))) << m.failure.toStdString();
  for (const QChar c : m.failure)
    if (c.unicode() < 0x20)
      ADD_FAILURE() << "a raw byte " << int(c.unicode()) << " in the failure text: " << m.failure.toStdString();
  // Every line of the log is one message: the value's line break is escaped.
  for (const QByteArray& line : m.log.split('\n'))
    if (!line.isEmpty()) {
      EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
    }
}

} // namespace
