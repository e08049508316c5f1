// The schema comparison engine headless: the shared report helpers, options and progress, the
// template file (round trip and damaged files), and real comparisons of two schemas with known
// differences on SQLite against SQLite, PostgreSQL against PostgreSQL (two databases) and
// PostgreSQL against SQLite, checked through the engine's result codes and the report's rows.
#include "compare/DBDiffEngine.h"
#include "compare/Gendiff.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "support/DiffSupport.h"
#include "support/HostileNames.h"
#include "support/PlantedLink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <map>
#include <memory>

namespace {

using diff::ReadBytes;
using diff::ReadText;
using diff::TProgressLog;
using diff::WriteBytes;

// One result grid of a report: the rows of the table under a title bar, each cell reduced to what
// it shows: "M" match, "X" mismatch, "N/A", "Skipped", or the text of a link or of the cell.
using TRows = std::map<QString, QStringList>;
// Cuts the report from the title's bar cell to the close of the next table that follows it. Rows
// are found by the tab and CRLF layout the report writer emits. If the title is not there, the map
// comes back empty. Header rows hold only <th> cells, which the cell pattern never matches. Rows
// are keyed by their first cell, so a later row with the same first cell replaces an earlier one,
// and iteration runs in key order.
TRows GridRows(const QString& html, const QString& title) {
  TRows rows;
  const qsizetype at = html.indexOf(QStringLiteral("<td class=\"fadingBar\">") + title + QStringLiteral("</td>"));
  if (at < 0)
    return rows;
  // The title bar is a table of its own, so its "</table>" comes first. Searching from the next
  // "<table " past the title reaches the close of the grid itself, not the bar.
  const qsizetype end = html.indexOf(QStringLiteral("</table>"), html.indexOf(QStringLiteral("<table "), at + 1));
  const QString body = html.mid(at, end - at);
  // Static, so each pattern is compiled once per program run. The lazy ".*?" with
  // DotMatchesEverything lets a row or cell span lines while stopping at its own closing tag.
  static const QRegularExpression rowRe(QStringLiteral("\\t<tr>\\r\\n(.*?)\\t</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression cellRe(QStringLiteral("\\t\\t<td class=\"(?:even|odd)\">(.*?)</td>\\r\\n"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tagRe(QStringLiteral("<[^>]*>"));
  // Each row's captured inner text is split into cells. A cell marked with the match or mismatch
  // image, or with the text forms used when no image name is set, becomes "M" or "X".
  for (auto r = rowRe.globalMatch(body); r.hasNext();) {
    QStringList cells;
    for (auto c = cellRe.globalMatch(r.next().captured(1)); c.hasNext();) {
      const QString cell = c.next().captured(1);
      if (cell.contains(QStringLiteral("check.gif")) || cell.contains(QStringLiteral(">Matches<")))
        cells << QStringLiteral("M");
      else if (cell.contains(QStringLiteral("cross.gif")) || cell.contains(QStringLiteral(">Does not match<")))
        cells << QStringLiteral("X");
      else
        cells << QString(cell).remove(tagRe);
    }
    // Rows without data cells, such as the header row, are left out.
    if (!cells.isEmpty())
      rows[cells.first()] = cells.mid(1);
  }
  return rows;
}

// ---- Report helpers ---------------------------------------------------------------------------

TEST(SchemaDiffHelpers, PivotFileNamesAndLiterals) {
  // Result codes 2 and 3 put an "A" or "B" before the file part of the name and keep any folder.
  // Code 1 keeps the name, and an empty name stays empty whatever the code.
  const struct {
    const char* name;
    int code;
    const char* expected;
  } cases[] = {
      {"", 2, ""}, {"", 3, ""}, {"Diff.htm", 2, "ADiff.htm"}, {"Diff.htm", 3, "BDiff.htm"}, {"Diff.htm", 1, "Diff.htm"},
      {"/r/x/Diff.htm", 2, "/r/x/ADiff.htm"}, {"/r/x/Diff.htm", 3, "/r/x/BDiff.htm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGenericDifferentiator::getPivotFileName(c.name, c.code), QString::fromLatin1(c.expected))
        << c.name << " " << c.code;
  // Each single quote is doubled, so "it's" becomes "it''s". An empty text stays empty.
  EXPECT_EQ(TGenericDifferentiator::quoteLiteral("it's o'clock"), "it''s o''clock");
  EXPECT_EQ(TGenericDifferentiator::quoteLiteral(""), "");
  // All four of <, >, & and the double quote are escaped.
  EXPECT_EQ(TGenericDifferentiator::htmlEscape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
}

TEST(SchemaDiffHelpers, GridToHtmlAndFrameset) {
  TGridModel grid;
  // SetCell takes the column first, then the row. Row 0 is the header row, and the empty header
  // cell of column 1 gives no <th> line in the expected output.
  grid.SetColCount(3);
  grid.SetRowCount(1);
  grid.SetCell(0, 0, "Name");
  grid.SetCell(2, 0, "Exists");
  QStringList lines;
  // A non-empty title puts a one-cell "fadingBar" table before the grid. An empty class argument
  // still leaves two spaces after "<table".
  TGenericDifferentiator::gridToHTML(lines, grid, "", "width=\"95%\"", "Title");
  EXPECT_EQ(lines, (QStringList{"<table class=\"fadingBar\" width=\"95%\"><tr><td class=\"fadingBar\">Title</td></tr></table>",
                                "<table  width=\"95%\">", "\t", "<th>Name</th>", "<th>Exists</th>", "</table>"}));
  // Rows 1 and 2 become data rows and alternate "even" then "odd". The link in cell (0,1) is
  // written through as it stands, not escaped.
  grid.SetRowCount(3);
  grid.SetCell(0, 1, "<a href=\"#x\">x</a>");
  lines.clear();
  // The class " summary " is trimmed. An empty title writes no bar, so the grid's own table is the
  // first line.
  TGenericDifferentiator::gridToHTML(lines, grid, " summary ", "w", "");
  EXPECT_EQ(lines.first(), "<table class=\"summary\" w>");
  // Skips the table line, the tab line and the two header cells. Each data row is "\t<tr>", one
  // line per column (empty cells included), then "\t</tr>".
  EXPECT_EQ(lines.mid(4), (QStringList{"\t<tr>", "\t\t<td class=\"even\"><a href=\"#x\">x</a></td>",
                                       "\t\t<td class=\"even\"></td>", "\t\t<td class=\"even\"></td>", "\t</tr>",
                                       "\t<tr>", "\t\t<td class=\"odd\"></td>", "\t\t<td class=\"odd\"></td>",
                                       "\t\t<td class=\"odd\"></td>", "\t</tr>", "</table>"}));
  lines.clear();
  // Only the file names reach the frame sources; the "/r/" folder is dropped.
  TGenericDifferentiator::writeFrameset(lines, "/r/ADiff.htm", "/r/BDiff.htm");
  EXPECT_EQ(lines,
            (QStringList{"<!-- frames -->", "<frameset  cols=\"50%,50%\">",
                         "<frame src=\"ADiff.htm\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\" frameborder=\"1\">",
                         "<frame src=\"BDiff.htm\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\" frameborder=\"1\">",
                         "</frameset>"}));
}

TEST(SchemaDiffHelpers, HeadLinksOrBuildsTheStyleSheet) {
  TGenericDifferentiator d;
  QStringList lines;
  // A quote in the style sheet name is escaped inside the LINK href.
  d.setCSSFileName("my\"css.css");
  d.writeHTMLHeader(lines);
  EXPECT_EQ(lines, (QStringList{"<html>", "\t<head>", "\t\t<title>DB Diff report</title>",
                                "<LINK href=\"my&quot;css.css\" rel=\"stylesheet\" type=\"text/css\">", "\t</head>", "",
                                "\t<body>"}));
  // A set built-in flag wins over a set file name, and an empty file name falls back to the
  // built-in style. Either way the inline block is used.
  for (bool builtIn : {true, false}) {
    lines.clear();
    d.setBuiltInCSS(builtIn);
    d.setCSSFileName(builtIn ? "x.css" : "");
    d.writeHTMLHeader(lines);
    // Six head lines plus twenty style lines: <style> at index 3, the rules, </style> at 22, then
    // </head>, the blank line and <body> at 23 to 25.
    ASSERT_EQ(lines.size(), 6 + 20) << builtIn;
    EXPECT_EQ(lines.at(3), "<style type=\"text/css\">");
    EXPECT_EQ(lines.at(22), "</style>");
    EXPECT_EQ(lines.at(18), "    table { border: #CCCCCC solid 1px; background:#CCCCCC; color:#ffffff; width:100%}");
  }
}

TEST(SchemaDiffHelpers, AssetsAreCopiedButNeverReplaced) {
  const QString dir = NewTmpDir("assets");
  // A check.gif already in the folder, with other content, must survive the copy of the assets.
  WriteBytes(dir + "/check.gif", "mine");
  TGenericDifferentiator d;
  d.setReportFileName(dir + "/r.htm");
  EXPECT_TRUE(d.prepareReportFolder());
  // Every name in ReportAssetNames must be in the report's folder after preparation.
  for (const QString& name : ReportAssetNames)
    EXPECT_TRUE(QFile::exists(dir + u'/' + name)) << name.toStdString();
  EXPECT_EQ(ReadBytes(dir + "/check.gif"), "mine");
  // A missing asset is copied from the program's "Reports" folder, byte for byte.
  EXPECT_EQ(ReadBytes(dir + "/cross.gif"), ReadBytes(ProgramDir() + "Reports/cross.gif"));
  // A report that cannot be replaced (here a folder of that name) is refused before anything runs.
  QDir().mkpath(dir + "/folder.htm");
  // The report name is an existing folder, so preparation must fail.
  d.setReportFileName(dir + "/folder.htm");
  EXPECT_FALSE(d.prepareReportFolder());
}

TEST(SchemaDiffHelpers, SqlAsHighlightedHtml) {
  // The input holds a keyword, a string with "<", and a line comment with "&" that runs up to a
  // newline.
  const QString html = TGenericDifferentiator::sqlToHTML("SELECT 'a<b' FROM t -- x & y\nWHERE n = 1");
  EXPECT_TRUE(html.startsWith("<PRE")) << html.toStdString();
  EXPECT_TRUE(html.endsWith("</PRE>"));
  EXPECT_TRUE(html.contains("<span style=\"color:#0000ff;font-weight:bold\">SELECT</span>")) << html.toStdString();
  EXPECT_TRUE(html.contains("'a&lt;b'"));
  EXPECT_TRUE(html.contains("-- x &amp; y</span>\nWHERE") || html.contains("-- x &amp; y</span>\n<span"));
  // The keyword highlight uses a styled span, so any "<b" could only come from an unescaped "a<b"
  // in the input.
  EXPECT_FALSE(html.contains("<b")) << "no markup from the text itself";
}

// ---- Options and progress ------------------------------------------------------------------------

TEST(SchemaDiffOptions, ListFollowsPluginAAndLookupRules) {
  TDifferentiator d;
  // Before buildOptionList the list is empty, and any lookup reads as off.
  EXPECT_FALSE(d.isOptionEnabled("Tables", "")) << "an empty list reads as off";
  d.buildOptionList();
  QStringList names;
  for (auto* o : d.getOptionList())
    names << o->name;
  EXPECT_EQ(names, (QStringList{"Tables", "Views", "Stored Procedures", "Database Specific Extensions"}));
  // A blank detail name asks only whether the primary option itself is on.
  EXPECT_TRUE(d.isOptionEnabled("Tables", "  "));
  EXPECT_TRUE(d.isOptionEnabled("Tables", "Indexes"));
  // Without plug-in A the Tables option has no Triggers detail, and a detail that is not listed
  // reads as off.
  EXPECT_FALSE(d.isOptionEnabled("Tables", "Triggers")) << "built without plug-in A";
  EXPECT_FALSE(d.isOptionEnabled("Views", "Compare DDL script"));
  // Lookups compare names exactly, including case.
  EXPECT_FALSE(d.isOptionEnabled("tables", "")) << "names are exact";

  TDifferentiator p;
  // With the PostgreSQL plug-in as side A, the list gains the details that plug-in supports.
  p.setPluginA(TDBPluginCollection::getInstance()->findByAlias("PostgreSQL"));
  ASSERT_TRUE(p.getPluginA());
  p.buildOptionList();
  EXPECT_TRUE(p.isOptionEnabled("Tables", "Triggers"));
  EXPECT_TRUE(p.isOptionEnabled("Stored Procedures", "Show DDL if doesn't match"));
  // Detail 4 of Tables is Indexes. Turning it off changes that detail only; Tables as a whole
  // stays on.
  p.getOptionList().at(0)->detailOptions.at(4)->enabled = false; // Indexes
  EXPECT_FALSE(p.isOptionEnabled("Tables", "Indexes"));
  EXPECT_TRUE(p.isOptionEnabled("Tables", ""));
  // A later option of the same name answers for a detail the first one lacks; the first decides
  // whether the option is on at all.
  auto* again = new TDBDiffPrimaryObjects;
  // A second "Tables" entry with a detail the first lacks, appended by hand after the built list.
  again->name = "Tables";
  again->enabled = true;
  again->detailOptions << new TDBDiffDetailOption{true, "Extra"};
  p.getOptionList() << again;
  EXPECT_TRUE(p.isOptionEnabled("Tables", "Extra"));
  p.getOptionList().at(0)->enabled = false;
  // With the first "Tables" off, the later entry's detail reads as off too.
  EXPECT_FALSE(p.isOptionEnabled("Tables", "Extra"));
  p.buildOptionList();
  // buildOptionList leaves a list that already has entries alone, so the four built options plus
  // the added one stay, making 5.
  EXPECT_EQ(p.getOptionList().size(), 5) << "a filled list is kept";
}

TEST(SchemaDiffOptions, ProgressWeights) {
  TDifferentiator d;
  // Each step has a weight. Fetching procedures done ends at 15 percent, tables half done gives
  // 35, and procedures done ends at 100.
  EXPECT_EQ(d.progressPercent(StepFetchProcs, 100), 15);
  EXPECT_EQ(d.progressPercent(StepTables, 50), 35);
  EXPECT_EQ(d.progressPercent(StepProcs, 100), 100);
  d.setBothDirections(true);
  EXPECT_EQ(d.progressPercent(StepProcs, 100), 50);
  // Comparing both ways halves every value, since each pass fills half: 15 / 2 = 7.5 is cut to 7.
  EXPECT_EQ(d.progressPercent(StepFetchProcs, 100), 7);
  TDBProcs p;
  p.ProcName = "GetAll";
  // A procedure anchor is "lnp_" plus the procedure name.
  EXPECT_EQ(TDifferentiator::getProcAnchor(&p), "lnp_GetAll");
  TDBTable t(nullptr);
  t.getHolder()->Owner = "dbo";
  t.getHolder()->TableName = "Orders";
  // A table anchor joins "ln", the owner and the table name with underscores.
  EXPECT_EQ(TDifferentiator::getTableAnchor(&t), "ln_dbo_Orders");
}

// ---- Templates ----------------------------------------------------------------------------------

// An engine with two SQLite sides and settings that differ from the defaults.
std::unique_ptr<TDifferentiator> ConfiguredEngine(const QString& dsnA, const QString& dsnB) {
  // Every setting differs from its default, so a round trip that drops any one of them shows up as
  // a failed check after loading.
  auto e = std::make_unique<TDifferentiator>();
  // The two sides get different passwords, so a load that swaps or repeats one is caught.
  e->setConnectionA(new TDirectDB(nullptr, "u", "p", dsnA, true));
  e->setConnectionB(new TDirectDB(nullptr, "u", "pw2", dsnB, true));
  e->setPluginA(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  e->setPluginB(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  e->buildOptionList();
  // Tables' Indexes detail (index 4) off, Stored Procedures (index 2) off, and the reserved flag
  // on Views (index 1): three option states the template must keep.
  e->getOptionList().at(0)->detailOptions.at(4)->enabled = false;
  e->getOptionList().at(2)->enabled = false;
  e->getOptionList().at(1)->reserved = true;
  e->setReserved(true);
  e->setCaseSensitive(true);
  e->setMatchSchema(true);
  e->setBothDirections(true);
  e->setCSSFileName("s.css");
  e->setHeaderFileName("h.inc");
  e->setFooterFileName("f.inc");
  e->setMatchImageFileName("yes.gif");
  e->setUnmatchImageFileName("no.gif");
  // A non-ASCII nickname checks that texts keep their characters through the file.
  e->setNickNameA("Test ü");
  e->setNickNameB("Prod");
  e->setReportFileName("/tmp/r.htm");
  e->setSchemaA("main");
  e->setSchemaB("");
  return e;
}

class SchemaDiffTemplate : public ::testing::Test {
protected:
  // Each test gets two fresh SQLite data sources and a fresh folder, and starts with no recorded
  // prompts.
  void SetUp() override {
    Prompts().Clear();
    dsnA = NewSqliteDsn(nullptr, "tplA");
    dsnB = NewSqliteDsn(nullptr, "tplB");
    dir = NewTmpDir("kdt");
  }
  QString dsnA, dsnB, dir;
};

TEST_F(SchemaDiffTemplate, RoundTripKeepsEverythingAndIsPrivate) {
  auto e = ConfiguredEngine(dsnA, dsnB);
  const QString file = dir + "/t.kdt";
  ASSERT_TRUE(e->saveTemplate(file));
  // 0x0077 covers every group and other bit in Qt's permission flags, so the saved file must be
  // readable and writable by its owner only.
  EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0) << "a template holds passwords";

  TDifferentiator r;
  QString reason;
  // Loading reconnects the sides, so A must be connected again with the same data source and B's
  // password.
  ASSERT_TRUE(r.loadTemplate(file, reason)) << reason.toStdString();
  EXPECT_TRUE(r.getConnectionA()->IsConnected());
  EXPECT_EQ(r.getConnectionA()->GetDSN(), dsnA);
  EXPECT_EQ(r.getConnectionB()->GetPassword(), "pw2");
  EXPECT_TRUE(r.getPluginA() && r.getPluginB()) << "the plug-ins come back by their aliases";
  EXPECT_TRUE(r.getCaseSensitive() && r.getMatchSchema() && r.getBothDirections() && r.getReserved());
  EXPECT_EQ(r.getNickNameA(), "Test ü");
  EXPECT_EQ(r.getSchemaA(), "main");
  EXPECT_EQ(r.getMatchImageFileName(), "yes.gif");
  EXPECT_EQ(r.getHeaderFileName(), "h.inc");
  EXPECT_FALSE(r.isOptionEnabled("Tables", "Indexes"));
  // Only the detail that was turned off is off; its neighbours keep their default.
  EXPECT_TRUE(r.isOptionEnabled("Tables", "Nullability"));
  EXPECT_FALSE(r.isOptionEnabled("Stored Procedures", ""));
  EXPECT_TRUE(r.getOptionList().at(1)->reserved);

  // Saved again, the file is the same byte for byte; read again, nothing grows.
  const QString again = dir + "/again.kdt";
  // A second save from the loaded engine must match the first file exactly, which proves nothing
  // was lost or reordered.
  ASSERT_TRUE(r.saveTemplate(again));
  EXPECT_EQ(ReadBytes(again), ReadBytes(file));
  ASSERT_TRUE(r.loadTemplate(file, reason));
  // Loading over a filled list replaces the options instead of appending, so there are still four.
  EXPECT_EQ(r.getOptionList().size(), 4);
}

TEST_F(SchemaDiffTemplate, DamagedFilesChangeNothing) {
  auto e = ConfiguredEngine(dsnA, dsnB);
  const QString good = dir + "/good.kdt";
  ASSERT_TRUE(e->saveTemplate(good));
  const QByteArray bytes = ReadBytes(good);

  TDifferentiator r;
  // The nickname, the built list and the missing connection A are what every failed load below
  // must leave unchanged.
  r.setNickNameA("kept");
  r.buildOptionList();
  // Four bytes, low byte first, e.g. -5 becomes FB FF FF FF. This is the form the file's lengths
  // and counts take.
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
  // Cuts go byte by byte through the first 64 bytes, then every seventh byte, at 64, 71, 78 and so
  // on.
  QList<Case> cases;
  // Every cut of a good file.
  for (int n = 0; n < bytes.size(); n += (n < 64 ? 1 : 7))
    cases << Case{QStringLiteral("cut at %1").arg(n), bytes.left(n)};
  // The file opens with side A's data source as a length followed by that many bytes. These cases
  // rewrite that first length, or replace the name with "caf" and a byte that is not valid UTF-8
  // and keep the rest.
  cases << Case{"a text longer than the file", le(1 << 30) + "abc"}
        << Case{"a negative text length", le(-5) + bytes.mid(4)}
        << Case{"a text length of 2^31-1", le(0x7fffffff)}
        << Case{"a data source that is not UTF-8", le(4) + "caf\xe9" + bytes.mid(4 + dsnA.toUtf8().size())};
  // A huge option count right after the fixed fields.
  {
    // Writes the fields that come before the option count, in the order the reader takes them:
    // eight texts, a flag, five texts, a flag, five texts and two flags.
    TTemplateWriter w;
    for (int i = 0; i < 8; ++i)
      w.writeText("x");
    w.writeBool(false);
    for (int i = 0; i < 5; ++i)
      w.writeText("");
    w.writeBool(false);
    for (int i = 0; i < 5; ++i)
      w.writeText("");
    w.writeBool(false);
    w.writeBool(false);
    w.writeInt(0x7fffffff);
    cases << Case{"an option count of 2^31-1", w.bytes()};
    // Swaps the count's four bytes for -1.
    cases << Case{"a negative option count", w.bytes().left(w.bytes().size() - 4) + le(-1)};
  }
  // Each case goes to the same file and is loaded into the same engine, so each case also checks
  // that the failures before it changed nothing.
  for (const Case& c : cases) {
    const QString file = dir + "/bad.kdt";
    WriteBytes(file, c.file);
    QString reason;
    EXPECT_FALSE(r.loadTemplate(file, reason)) << c.what.toStdString();
    // Every damaged file gets the same reason, whatever the fault.
    EXPECT_TRUE(reason.contains("is not a DB-Diff template")) << c.what.toStdString() << ": " << reason.toStdString();
    EXPECT_EQ(r.getNickNameA(), "kept") << c.what.toStdString();
    EXPECT_EQ(r.getOptionList().size(), 4) << c.what.toStdString();
    EXPECT_FALSE(r.getConnectionA()) << c.what.toStdString();
  }
  // A file that cannot be read, and a folder, are named as such.
  QString reason;
  // A missing file gets a reason of its own that names the path, not the damaged-template text.
  EXPECT_FALSE(r.loadTemplate(dir + "/missing.kdt", reason));
  EXPECT_EQ(reason, "Unable to read file " + dir + "/missing.kdt");
  // A folder given as the template cannot be read as a file.
  EXPECT_FALSE(r.loadTemplate(dir, reason));
}

TEST_F(SchemaDiffTemplate, FailedSidesAndFailedWrites) {
  auto e = ConfiguredEngine(dsnA, dsnB);
  // B's data source is gone: A opens, B is left unset and named as the reason.
  TTemplateWriter w;
  // A good template is saved first, then its bytes are edited so that B names a data source that
  // does not exist.
  const QString file = dir + "/nob.kdt";
  ASSERT_TRUE(e->saveTemplate(file));
  QByteArray bytes = ReadBytes(file);
  const QByteArray oldName = dsnB.toUtf8();
  // Texts are stored as a 4-byte length followed by the bytes, so the length of B's name sits just
  // before it.
  const qsizetype at = bytes.indexOf(oldName);
  ASSERT_GT(at, 0);
  const QByteArray missing = "No Such Source Here";
  // The new name is 19 bytes long, so one low byte of 19 and three zero bytes make a valid
  // little-endian length.
  bytes.replace(at - 4, 4 + oldName.size(), QByteArray(1, char(missing.size())) + QByteArray(3, 0) + missing);
  WriteBytes(file, bytes);
  TDifferentiator r;
  QString reason;
  EXPECT_FALSE(r.loadTemplate(file, reason));
  // The failed side is named in the reason, while A stays open.
  EXPECT_EQ(reason, "Connection to No Such Source Here failed.");
  EXPECT_TRUE(r.getConnectionA() && r.getConnectionA()->IsConnected());
  EXPECT_FALSE(r.getConnectionB());
  // Such a side is not compared: the run is refused and says why.
  r.setReportFileName(dir + "/r.htm");
  // run checks both connections before anything else and refuses when one is missing.
  EXPECT_FALSE(r.run(nullptr));
  EXPECT_TRUE(r.lastError().contains("is not connected")) << r.lastError().toStdString();

  // A template that cannot be written leaves nothing behind and says so.
  Prompts().Clear();
  // A folder holding the template's name makes the file impossible to create, so saving fails and
  // says so in a prompt.
  QDir().mkpath(dir + "/isdir.kdt");
  EXPECT_FALSE(e->saveTemplate(dir + "/isdir.kdt"));
  ASSERT_FALSE(Prompts().AskedTexts().isEmpty());
  EXPECT_TRUE(Prompts().AskedTexts().last().startsWith("Unable to create file."));
}

// ---- Real comparisons ----------------------------------------------------------------------------

// Two data sources holding the fixture schemas: one table per difference.
struct TSchemaPair {
  // Set for the pair built on PostgreSQL; SQLite otherwise.
  bool pg = false;
  // The schema is empty on SQLite, so q() leaves names bare there, and "public" on PostgreSQL.
  QString dsnA, dsnB, user, password, schema;
  // Set only after both sides were built without a fatal failure.
  bool ok = false;
};

// An ASSERT here returns from this helper only, so callers check HasFatalFailure afterwards.
void RunAll(TDirectDB* db, const QStringList& sql) {
  for (const QString& s : sql) {
    // On failure, the statement and the first error the connection reports are printed.
    ASSERT_TRUE(db->ExecSQL(s)) << s.toStdString() << "\n" << db->GetErrorList().value(0).message.toStdString();
    // The cursor is closed after each statement before the next one runs.
    db->CloseCursor();
  }
}

void BuildSide(TDirectDB* db, bool pg, bool a) {
  // The value that differs between the sides: 1 on A and 2 on B. It appears in a default, a view's
  // condition and the trigger bodies.
  const QString v = a ? "1" : "2";
  QStringList sql = {
      "CREATE TABLE parent (id integer PRIMARY KEY, name varchar(40))",
      "CREATE TABLE other_parent (id integer PRIMARY KEY)",
      "CREATE TABLE t_same (id integer PRIMARY KEY, name varchar(40) NOT NULL DEFAULT 'x')",
      a ? "CREATE TABLE t_missing_col (id integer, extra varchar(10))" : "CREATE TABLE t_missing_col (id integer)",
      a ? "CREATE TABLE t_type (id integer, v integer)" : "CREATE TABLE t_type (id integer, v varchar(10))",
      a ? "CREATE TABLE t_size (id integer, v varchar(20))" : "CREATE TABLE t_size (id integer, v varchar(30))",
      a ? "CREATE TABLE t_null (id integer, v integer NOT NULL)" : "CREATE TABLE t_null (id integer, v integer)",
      "CREATE TABLE t_default (id integer, v integer DEFAULT " + v + ")",
      a ? "CREATE TABLE t_fk (id integer, pid integer REFERENCES parent(id))"
        : "CREATE TABLE t_fk (id integer, pid integer REFERENCES other_parent(id))",
      // Two keys on one column, listed in another order in B: still a match.
      a ? "CREATE TABLE t_fk2 (id integer, pid integer REFERENCES parent(id) REFERENCES other_parent(id))"
        : "CREATE TABLE t_fk2 (id integer, pid integer REFERENCES other_parent(id) REFERENCES parent(id))",
      "CREATE TABLE t_index (id integer, v integer)",
      a ? "CREATE UNIQUE INDEX ix_t_index_v ON t_index(v)" : "CREATE INDEX ix_t_index_v ON t_index(v)",
      "CREATE TABLE t_trigger (id integer, v integer)",
      "CREATE TABLE t_trigger_type (id integer, v integer)",
      "CREATE VIEW v_same AS SELECT id FROM parent",
      "CREATE VIEW v_ddl AS SELECT id, name FROM parent WHERE id > " + v,
      a ? "CREATE TABLE t_only_a (id integer PRIMARY KEY, note varchar(30) DEFAULT 'a<b>')"
        : "CREATE TABLE t_only_b (id integer)",
  };
  // Only PostgreSQL gets functions, triggers that run a function, and a table named with markup
  // characters. That table exists on A alone, to test escaping in the report.
  if (pg) {
    sql << "CREATE FUNCTION trg_fn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.v := " + v +
               "; RETURN NEW; END $$"
        << "CREATE TRIGGER trg_t BEFORE INSERT ON t_trigger FOR EACH ROW EXECUTE FUNCTION trg_fn()"
        << QString("CREATE TRIGGER trg_tt BEFORE %1 ON t_trigger_type FOR EACH ROW EXECUTE FUNCTION trg_fn()")
               .arg(a ? "INSERT" : "UPDATE")
        << QString("CREATE FUNCTION f_param(a integer, %1 integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$")
               .arg(a ? "b" : "c")
        << "CREATE FUNCTION f_same(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT x $$";
    if (a)
      sql << "CREATE TABLE \"t<b>&amp\" (id integer)";
  } else {
    // SQLite triggers carry their body inline. trg_t differs only in its body, and trg_tt only in
    // the event it fires on.
    sql << "CREATE TRIGGER trg_t AFTER INSERT ON t_trigger BEGIN UPDATE t_trigger SET v = " + v +
               " WHERE id = new.id; END"
        << QString("CREATE TRIGGER trg_tt AFTER %1 ON t_trigger_type BEGIN SELECT 1; END").arg(a ? "INSERT" : "UPDATE");
  }
  RunAll(db, sql);
}

// One cached pair per driver for the whole program: index 0 is SQLite and 1 is PostgreSQL. The
// pairs are never freed.
TSchemaPair* g_pairs[2] = {nullptr, nullptr};

TSchemaPair* Pair(bool pg) {
  // A pair is built once. A pair that failed is also returned as it is on later calls, with ok
  // still false, and is not rebuilt.
  TSchemaPair*& p = g_pairs[pg ? 1 : 0];
  if (p)
    return p;
  p = new TSchemaPair;
  p->pg = pg;
  if (pg) {
    p->dsnA = NewPgDatabaseDsn("diffa");
    p->dsnB = NewPgDatabaseDsn("diffb");
    p->user = PgInfo().User;
    p->password = PgInfo().Password;
    p->schema = "public";
  } else {
    p->dsnA = NewSqliteDsn(nullptr, "diffa");
    p->dsnB = NewSqliteDsn(nullptr, "diffb");
    p->user = "u";
    p->password = "p";
  }
  for (bool a : {true, false}) {
    TDirectDB db(nullptr, p->user, p->password, a ? p->dsnA : p->dsnB, true);
    // A side that does not connect ends the build with ok false.
    if (!db.IsConnected())
      return p;
    BuildSide(&db, pg, a);
    // RunAll's ASSERT only returns from RunAll, so the fatal failure is checked here to stop
    // before ok is set.
    if (::testing::Test::HasFatalFailure())
      return p;
  }
  p->ok = true;
  return p;
}

class SchemaDiffRun : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    Prompts().Clear();
    if (GetParam())
      KORVEL_REQUIRE_PG();
    // Runs after the PostgreSQL requirement check, so the PostgreSQL pair is only built when that
    // check passes.
    pair = Pair(GetParam());
    ASSERT_TRUE(pair->ok) << "the fixture schemas could not be built";
    dir = NewTmpDir("report");
  }
  // An engine on the pair, as the wizard leaves it before a run.
  std::unique_ptr<TDifferentiator> engine(bool bothWays = false) {
    // The two connections, plug-ins and schemas are the same kind on both sides, and A is named
    // "Test" while B is named "Prod".
    auto e = std::make_unique<TDifferentiator>();
    e->setConnectionA(new TDirectDB(nullptr, pair->user, pair->password, pair->dsnA, true));
    e->setConnectionB(new TDirectDB(nullptr, pair->user, pair->password, pair->dsnB, true));
    const QString alias = pg() ? "PostgreSQL" : "SQLite";
    e->setPluginA(TDBPluginCollection::getInstance()->findByAlias(alias));
    e->setPluginB(TDBPluginCollection::getInstance()->findByAlias(alias));
    e->setSchemaA(pair->schema);
    e->setSchemaB(pair->schema);
    e->setNickNameA("Test");
    e->setNickNameB("Prod");
    // These image names are the ones GridRows reads as match and mismatch.
    e->setMatchImageFileName("check.gif");
    e->setUnmatchImageFileName("cross.gif");
    // This name shows up in the report head's LINK.
    e->setCSSFileName("DBDiff.css");
    e->setBothDirections(bothWays);
    // When comparing both ways, the passes are written beside this file as ADbDiffReport.htm and
    // BDbDiffReport.htm.
    e->setReportFileName(dir + "/DbDiffReport.htm");
    e->buildOptionList();
    return e;
  }
  bool pg() const { return GetParam(); }
  // Qualifies a fixture name the way the engine names tables: "public.t_same" on PostgreSQL,
  // "t_same" on SQLite.
  QString q(const QString& name) const { return pair->schema.isEmpty() ? name : pair->schema + u'.' + name; }
  TSchemaPair* pair = nullptr;
  QString dir;
};

// The bool parameter picks the driver, and each test is named after it.
INSTANTIATE_TEST_SUITE_P(Drivers, SchemaDiffRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "PostgreSQL" : "SQLite");
                         });

TEST_P(SchemaDiffRun, ResultCodesPerTable) {
  auto e = engine();
  e->fetchTables();
  struct Expect {
    const char* table;
    // The compare calls return 1 for a match, 0 for a mismatch and 2 where the report shows N/A.
    // For example, t_missing_col gives 0, 2 and 1, shown as "X N/A M".
    int columns, indexes, triggers; // -1: not asserted
  } expected[] = {
      {"t_same", 1, -1, 1},          {"t_missing_col", 0, 2, 1}, {"t_type", 0, 2, 1},     {"t_size", 0, 2, 1},
      {"t_null", 0, 2, 1},           {"t_default", 0, 2, 1},     {"t_fk", 0, 2, 1},       {"t_fk2", 1, 2, 1},
      {"t_index", 1, 0, 1},
      {"t_trigger", 1, 2, 1},        {"t_trigger_type", 1, 2, 0},
  };
  // Each table is looked up on A by qualified name and paired with its counterpart on B before the
  // three comparisons run.
  for (const Expect& x : expected) {
    TDBTable* a = e->tablesA().findTable(q(x.table));
    ASSERT_TRUE(a) << x.table;
    TDBTable* b = e->findTableInB(a);
    ASSERT_TRUE(b) << x.table;
    EXPECT_EQ(e->compareColumns(a, b), x.columns) << x.table;
    if (x.indexes >= 0) {
      EXPECT_EQ(e->compareIndexes(a, b), x.indexes) << x.table;
    }
    EXPECT_EQ(e->compareTriggers(a, b), x.triggers) << x.table;
  }
  // A table that exists only on A has no partner on B.
  EXPECT_FALSE(e->findTableInB(e->tablesA().findTable(q("t_only_a"))));
  // The size case differs in length only; the trigger body case keeps its result but not its cell.
  EXPECT_TRUE(e->tablesA().findTable(q("t_trigger"))->reportText.contains("Trigger comparison"));

  e->fetchViews();
  TDBTable* va = e->viewsA().findTable(q("v_ddl"));
  ASSERT_TRUE(va);
  TDBTable* vb = e->findViewInB(va);
  ASSERT_TRUE(vb);
  // v_ddl has the same columns on both sides; only its script differs.
  EXPECT_EQ(e->compareViewColumns(va, vb), 1);
  // Only the PostgreSQL fixture creates functions. f_param differs in a parameter name, so its
  // parameters do not match.
  if (pg()) {
    e->fetchProcedures();
    std::map<QString, int> procs;
    for (int i = 0; i < e->procsA().getCount(); ++i) {
      TDBProcs* p = e->procsA().getItem(i);
      if (TDBProcs* other = e->findProcInB(p))
        procs[p->ProcName] = e->compareProcParameters(p, other);
    }
    EXPECT_EQ(procs["f_param"], 0);
    EXPECT_EQ(procs["f_same"], 1);
  }
}

TEST_P(SchemaDiffRun, OneWayReport) {
  auto e = engine();
  TProgressLog progress;
  // A run of one pass writes a single report with all sections.
  ASSERT_TRUE(e->run(&progress)) << e->lastError().toStdString();
  const QString html = ReadText(dir + "/DbDiffReport.htm");
  ASSERT_FALSE(html.isEmpty());
  EXPECT_TRUE(html.startsWith("<html>\r\n\t<head>\r\n\t\t<title>DB Diff report</title>\r\n<LINK href=\"DBDiff.css\""));
  EXPECT_TRUE(html.endsWith("\t</body>\r\n</html>\r\n"));
  EXPECT_TRUE(html.contains("<h1>Comparing Test with Prod</h1>"));
  // The sections in their order.
  QStringList sections = {"Object summary", "Tables summary", "View Summary"};
  if (pg())
    sections << "Procedure summary";
  sections << "Database specific extensions" << "Details of each individual object is given below.";
  // Each section must be found after the one before it. last only grows, so a missing section
  // fails its own check without upsetting the checks after it.
  qsizetype last = -1;
  for (const QString& section : sections) {
    const qsizetype at = html.indexOf(section, last + 1);
    EXPECT_GT(at, last) << section.toStdString();
    last = std::max(last, at);
  }
  const TRows tables = GridRows(html, "Tables summary");
  // An absent row reads "missing", so the failure shows which table is gone. The cells are
  // existence, columns, indexes and triggers.
  const auto row = [&](const char* t) { return tables.count(q(t)) ? tables.at(q(t)).join(' ') : QString("missing"); };
  // Only the first two cells are fixed for t_same, since its index cell is not asserted here.
  EXPECT_EQ(row("t_same").left(4), "M M ");
  EXPECT_EQ(row("t_missing_col"), "M X N/A M");
  EXPECT_EQ(row("t_type").left(3), "M X");
  EXPECT_EQ(row("t_size").left(3), "M X");
  EXPECT_EQ(row("t_null").left(3), "M X");
  EXPECT_EQ(row("t_default").left(3), "M X");
  EXPECT_EQ(row("t_fk").left(3), "M X");
  // Unique on A and not on B: only the index cell is a mismatch.
  EXPECT_EQ(row("t_index"), "M M X M");
  EXPECT_EQ(row("t_trigger"), "M M N/A M");
  EXPECT_EQ(row("t_trigger_type"), "M M N/A X");
  // A table absent from B is a mismatch in existence, and everything else is N/A.
  EXPECT_EQ(row("t_only_a"), "X N/A N/A N/A");
  // A one-way pass lists only A's tables, so B's own table never gets a row.
  EXPECT_EQ(tables.count(q("t_only_b")), 0u);
  const TRows views = GridRows(html, "View Summary");
  EXPECT_EQ(views.count(q("v_ddl")) ? views.at(q("v_ddl")).join(' ') : QString(), "M M X");
  EXPECT_EQ(views.count(q("v_same")) ? views.at(q("v_same")).join(' ') : QString(), "M M M");

  // The details: the size case is a length difference only, the trigger body shows, the view's
  // two scripts are shown highlighted, the missing table gets its script (escaped).
  const TRows sizeCols = GridRows(html.mid(html.indexOf("Table Name: " + q("t_size"))), "Field comparison");
  EXPECT_EQ(sizeCols.count("v") ? sizeCols.at("v").join(' ') : QString(), "M M X M M N/A");
  const TRows fkCols = GridRows(html.mid(html.indexOf("Table Name: " + q("t_fk"))), "Field comparison");
  // In t_fk's field grid only the last cell of the key column differs, as the key's target does.
  EXPECT_EQ(fkCols.count("pid") ? fkCols.at("pid").join(' ') : QString(), "M M M M M X");
  const TRows trig = GridRows(html.mid(html.indexOf("Table Name: " + q("t_trigger"))), "Trigger comparison");
  // The insert trigger shows "I" and matches in the next cell but not in the last, since its body
  // differs.
  EXPECT_EQ(trig.count("trg_t") ? trig.at("trg_t").join(' ') : QString(), "I M X");
  EXPECT_TRUE(html.contains("<p><h3>View Script in Test</h3></p><PRE")) << "view scripts shown";
  EXPECT_TRUE(html.contains("<p>This table does not exist in Prod.</p><p>Suggested CREATE TABLE statement\n<pre>"));
  EXPECT_TRUE(html.contains("a&lt;b&gt;")) << "the default, escaped";
  EXPECT_FALSE(html.contains("a<b>"));
  // The summary links to each table's anchor, and the detail heading carries that anchor. The
  // owner part appears only where there is an owner.
  EXPECT_TRUE(html.contains("<a href=\"#ln_" + (pg() ? QString("public_") : QString()) + "t_same\">"));
  EXPECT_TRUE(html.contains("<a name=\"ln_" + (pg() ? QString("public_") : QString()) + "t_same\"> Table Name: "));
  if (pg()) {
    // The table name t<b>&amp is escaped, so its "&" becomes "&amp;" and the "&amp" in the name
    // becomes "&amp;amp".
    EXPECT_TRUE(html.contains("t&lt;b&gt;&amp;amp")) << "names are escaped";
    const TRows procs = GridRows(html, "Procedure summary");
    // f_param differs in both the parameter cell and the script cell.
    EXPECT_EQ(procs.count("f_param") ? procs.at("f_param").join(' ') : QString(), "M X X");
    EXPECT_EQ(procs.count("f_same") ? procs.at("f_same").join(' ') : QString(), "M M M");
    EXPECT_TRUE(html.contains("Comparision of Schemas"));
  } else {
    EXPECT_TRUE(html.contains("Comparision of Indexes"));
  }
  // One pass runs from 0 to 100; the comparisons announce themselves.
  ASSERT_FALSE(progress.details.isEmpty());
  // Progress details are "percent:text", and a single pass ends with 100.
  EXPECT_EQ(progress.details.last(), "100:Finished comparing Test with Prod");
  EXPECT_TRUE(progress.headlines.contains("Comparing schema for " + q("t_same")));
  for (const QString& name : ReportAssetNames)
    EXPECT_TRUE(QFile::exists(dir + u'/' + name)) << name.toStdString();

  // The page as a browser builds it, when one is installed.
  const QString dom = BrowserDom(dir + "/DbDiffReport.htm");
  // An empty DOM means no browser is installed, and these checks are skipped.
  if (!dom.isEmpty()) {
    EXPECT_TRUE(dom.contains("<h1>Comparing Test with Prod</h1>")) << dom.left(400).toStdString();
    // The browser must keep every summary table the file has.
    EXPECT_EQ(dom.count("<table class=\"summary\""), html.count("<table class=\"summary\""));
    EXPECT_TRUE(dom.contains("Suggested CREATE TABLE statement"));
  }
}

// The report without its one line that changes from run to run.
QByteArray WithoutRunDate(QByteArray html) {
  // The date line is cut from the marker up to, but not including, its newline. A report without
  // the marker is returned unchanged.
  const qsizetype at = html.indexOf("<p><b>Report generated on:</b> ");
  if (at >= 0)
    html.remove(at, html.indexOf('\n', at) - at);
  return html;
}

TEST_P(SchemaDiffRun, CatalogReadInBulkGivesTheSameReport) {
  // A pair of its own: the fixture schemas and, on both sides, tables and columns with the
  // awkward names (one per case), each with a default, an index and a foreign key.
  TSchemaPair own = *pair;
  // New data sources, so this test's extra tables never reach the shared pair used by the other
  // tests.
  own.dsnA = pg() ? NewPgDatabaseDsn("bulka") : NewSqliteDsn(nullptr, "bulka");
  own.dsnB = pg() ? NewPgDatabaseDsn("bulkb") : NewSqliteDsn(nullptr, "bulkb");
  // Reset for each side, so it ends as the number of awkward names, not twice that.
  int awkward = 0;
  for (bool a : {true, false}) {
    TDirectDB db(nullptr, own.user, own.password, a ? own.dsnA : own.dsnB, true);
    ASSERT_TRUE(db.IsConnected());
    BuildSide(&db, pg(), a);
    ASSERT_FALSE(HasFatalFailure());
    awkward = 0;
    for (const hostile::TNameCase& c : hostile::Names()) {
      const QString table = db.QuoteName(QString(), c.name);
      const QString column = db.QuoteName(QString(), c.name + "_c");
      const QString index = db.QuoteName(QString(), "ix " + c.name);
      // Column sizes 10 on A and 12 on B, so every awkward table has a column mismatch. Each table
      // also gets a quoted default, an index and a key to parent.
      RunAll(&db, {"CREATE TABLE " + table + " (id integer PRIMARY KEY, " + column + " varchar(" +
                       (a ? "10" : "12") + ") DEFAULT " + db.SqlText().Literal(c.name) +
                       ", pid integer REFERENCES parent(id))",
                   "CREATE INDEX " + index + " ON " + table + " (" + column + ")"});
      ASSERT_FALSE(HasFatalFailure()) << c.label;
      ++awkward;
    }
  }
  // engine() reads the pair through this pointer, so the runs below use the test's own sources
  // until it is pointed back at the shared pair.
  pair = &own;
  // Indexed by bulk (0 or 1), then by file: 0 is the frameset, 1 is pass A and 2 is pass B.
  QByteArray reports[2][3];
  for (bool bulk : {false, true}) {
    dir = NewTmpDir(bulk ? "bulk" : "pertable");
    auto e = engine(true);
    e->setBulkCatalog(bulk);
    ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
    for (int f = 0; f < 3; ++f)
      reports[bulk][f] = WithoutRunDate(ReadBytes(dir + "/" + QString(f == 0 ? "" : f == 1 ? "A" : "B") + "DbDiffReport.htm"));
    if (bulk) {
      // The bulk reader really is the one that read them: every table of both sides in one call.
      e->fetchTables();
      // The bulk reader returns how many tables it filled, so a count equal to the side's tables
      // means all of them came from one call.
      EXPECT_EQ(e->readColumnsInBulk(e->getConnectionA(), e->tablesA()), e->tablesA().getCount());
      EXPECT_EQ(e->readColumnsInBulk(e->getConnectionB(), e->tablesB()), e->tablesB().getCount());
      // At least the fixture's tables plus one per awkward name.
      EXPECT_GE(e->tablesA().getCount(), awkward + 10);
    }
  }
  // Points the fixture back at the shared pair before the checks below can end the test.
  pair = Pair(pg());
  for (int f = 0; f < 3; ++f) {
    ASSERT_FALSE(reports[0][f].isEmpty()) << f;
    EXPECT_EQ(reports[1][f], reports[0][f]) << "report " << f << " differs";
  }
  // The awkward names are in it, so the comparison above covers them.
  EXPECT_TRUE(reports[1][1].contains(QStringLiteral("O&#39;Brien").toUtf8()) ||
              reports[1][1].contains("O'Brien"));
}

// Keys and indexes that put the catalog readers to the test, one set per awkward name: on
// PostgreSQL in a schema of that name (tables named by it too), on SQLite in tables named by it.
// A composite primary key; a table that refers to it with a two-column key (with rules and
// deferral), to itself, and (PostgreSQL) to a table of another owner; indexes over several
// columns in no alphabetical order, unique and not, descending, on an expression, partial and
// (PostgreSQL) with included columns. B differs from A in a key's target, an index's uniqueness
// and an index's column order; A has a table B lacks.
void BuildKeySide(TDirectDB* db, bool pg, bool a) {
  // On PostgreSQL every statement goes into one list, so the shared schema and its table are
  // created before any key refers to them.
  QStringList sql;
  // A schema name with a space and a dot, holding the table that each case's Lines table refers to
  // across owners.
  const QString shared = QStringLiteral("Shared Ref.v2");
  if (pg)
    sql << "CREATE SCHEMA " + db->QuoteName(QString(), shared)
        << "CREATE TABLE " + db->QuoteName(shared, "Ref") + " (id integer PRIMARY KEY, alt integer UNIQUE)";
  bool first = true;
  for (const hostile::TNameCase& c : hostile::Names()) {
    // On SQLite there are no owners, so only the name suffix tells each case's tables apart.
    const QString owner = pg ? c.name : QString();
    const QString suffix = c.name;
    // Tables get the case's name as a suffix as well as its owner, so "P" and "Lines" are distinct
    // even on SQLite, where every case shares one namespace.
    auto table = [&](const QString& name) { return db->QuoteName(owner, name + u' ' + suffix); };
    // Index names are never qualified, whatever the owner of the table.
    auto index = [&](const QString& name) { return db->QuoteName(QString(), name + u' ' + suffix); };
    const QString parent = table("P"), lines = table("Lines");
    if (pg)
      sql << "CREATE SCHEMA " + db->QuoteName(QString(), owner);
    // A two-column primary key whose first column has a quoted, mixed-case name.
    sql << "CREATE TABLE " + parent + " (\"Key B\" integer, a integer, note varchar(20), PRIMARY KEY (\"Key B\", a))";
    // Lines refers to itself with a cascade on delete, and to P through a two-column key with
    // update and delete rules, created deferrable and initially deferred.
    QString create = "CREATE TABLE " + lines +
                     " (id integer PRIMARY KEY, parent_id integer REFERENCES " + lines +
                     "(id) ON DELETE CASCADE, kb integer, ka integer, \"Zeta\" integer, alpha integer, mid varchar(20), "
                     "ref_id integer, FOREIGN KEY (kb, ka) REFERENCES " + parent +
                     " (\"Key B\", a) ON UPDATE CASCADE ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
    // B points the cross-owner key at the unique column alt instead of the primary key id. This is
    // the key-target difference between the sides.
    if (pg)
      create += ", FOREIGN KEY (ref_id) REFERENCES " + db->QuoteName(shared, "Ref") + (a ? " (id)" : " (alt)") +
                " ON DELETE RESTRICT";
    sql << create + ")";
    // The multi-column index lists its columns in another order on B, and "UX desc" is unique on A
    // only.
    sql << "CREATE INDEX " + index("ix multi") + " ON " + lines + (a ? " (\"Zeta\", alpha, mid)" : " (alpha, \"Zeta\", mid)")
        << "CREATE " + QString(a ? "UNIQUE " : "") + "INDEX " + index("UX desc") + " ON " + lines + " (mid DESC, id)"
        << "CREATE INDEX " + index("ix expr") + " ON " + lines + " (lower(mid), alpha)"
        << "CREATE INDEX " + index("ix part") + " ON " + lines + " (alpha, kb) WHERE alpha > 0";
    if (pg)
      sql << "CREATE INDEX " + index("ix incl") + " ON " + lines + " (kb) INCLUDE (ka, mid)";
    // A gets a single extra table, made with the first case's names only.
    if (a && first)
      sql << "CREATE TABLE " + table("Only A") + " (id integer, pid integer REFERENCES " + lines + "(id))"
          << "CREATE INDEX " + index("ix only") + " ON " + table("Only A") + " (pid, id)";
    first = false;
  }
  // All statements run in one list, and a failed one stops the rest through RunAll's ASSERT.
  RunAll(db, sql);
}

void ExpectSameIndexes(const TDBTableHolder* bulk, const TDBTableHolder* one, const std::string& where) {
  // Both holders must have an index list before any of its entries are compared.
  ASSERT_TRUE(bulk->IndexList && one->IndexList) << where;
  ASSERT_EQ(bulk->IndexList->size(), one->IndexList->size()) << where;
  // Indexes are compared by position, so both readers must also give them in the same order.
  for (qsizetype i = 0; i < one->IndexList->size(); ++i) {
    const TDBIndex* x = bulk->IndexList->at(i);
    const TDBIndex* y = one->IndexList->at(i);
    EXPECT_EQ(x->IndexName, y->IndexName) << where;
    EXPECT_EQ(x->Columns, y->Columns) << where;
    EXPECT_EQ(x->ColumnNames, y->ColumnNames) << where;
    EXPECT_EQ(x->Unique, y->Unique) << where << " " << y->IndexName.toStdString();
    EXPECT_EQ(x->Ascending, y->Ascending) << where << " " << y->IndexName.toStdString();
    EXPECT_EQ(x->Pages, y->Pages) << where;
  }
}

void ExpectSameForeignKeys(const TDBTableHolder* bulk, const TDBTableHolder* one, const std::string& where) {
  EXPECT_EQ(bulk->FKText, one->FKText) << where;
  // Either both readers found foreign keys or neither did; with none, only the text above is
  // compared.
  ASSERT_EQ(bulk->FKFieldList == nullptr, one->FKFieldList == nullptr) << where;
  if (!one->FKFieldList)
    return;
  // Key fields are compared by position, one entry per column of each key.
  ASSERT_EQ(bulk->FKFieldList->size(), one->FKFieldList->size()) << where;
  for (qsizetype i = 0; i < one->FKFieldList->size(); ++i) {
    const TFKField* x = bulk->FKFieldList->at(i);
    const TFKField* y = one->FKFieldList->at(i);
    EXPECT_EQ(x->PKTableOwner, y->PKTableOwner) << where;
    EXPECT_EQ(x->PKTableName, y->PKTableName) << where;
    EXPECT_EQ(x->PKColumnName, y->PKColumnName) << where;
    EXPECT_EQ(x->FKColumnName, y->FKColumnName) << where;
    EXPECT_EQ(x->FKName, y->FKName) << where;
    EXPECT_EQ(x->KeySeq, y->KeySeq) << where;
  }
}

TEST_P(SchemaDiffRun, KeysAndIndexesOfAllTablesAtOnceGiveTheSameRecordsAndReport) {
  TSchemaPair own = *pair;
  // Filled only on PostgreSQL with the names of the databases made, for the DSNs registered with a
  // driver setting below.
  QString databases[2];
  own.dsnA = pg() ? NewPgDatabaseDsn("keysa", &databases[0]) : NewSqliteDsn(nullptr, "keysa");
  own.dsnB = pg() ? NewPgDatabaseDsn("keysb", &databases[1]) : NewSqliteDsn(nullptr, "keysb");
  // An empty schema makes the engine read every owner, which the per-case PostgreSQL schemas need.
  own.schema = QString(); // every owner
  for (bool a : {true, false}) {
    TDirectDB db(nullptr, own.user, own.password, a ? own.dsnA : own.dsnB, true);
    ASSERT_TRUE(db.IsConnected());
    BuildKeySide(&db, pg(), a);
    ASSERT_FALSE(HasFatalFailure());
  }
  pair = &own;
  // Two tables per awkward name on each side (P and Lines). A has one more, the "Only A" table.
  const int perSide = int(hostile::Names().size()) * 2;

  // The records: what the bulk read gives each table is what the per-table calls give it.
  {
    auto e = engine();
    e->setMatchSchema(true);
    e->fetchTables();
    ASSERT_GE(e->tablesA().getCount(), perSide + 1);
    ASSERT_GE(e->tablesB().getCount(), perSide);
    for (bool a : {true, false}) {
      TDirectDB* db = a ? e->getConnectionA() : e->getConnectionB();
      TDBTableCollection& tables = a ? e->tablesA() : e->tablesB();
      // Read again on its own: psqlODBC gets them in two queries per owner; SQLite keeps the calls.
      EXPECT_EQ(e->readKeysInBulk(db, tables, true, true), pg() ? tables.getCount() : 0);
      // SQLite has nothing more to compare here, since its bulk read answered 0.
      if (!pg())
        continue;
      int withKeys = 0, withExpressions = 0;
      for (int i = 0; i < tables.getCount(); ++i) {
        const TDBTableHolder* bulk = tables.getItem(i)->getHolder();
        // A fresh holder for the same table, filled through the driver's per-table calls so it can
        // be set against what the bulk read stored.
        TDBTableHolder one;
        one.Owner = bulk->Owner;
        one.TableName = bulk->TableName;
        db->FillKeyInformation(&one, true, false);
        db->FillIndexInformation(&one);
        // Used as the failure label, as owner.table.
        const std::string where = (bulk->Owner + u'.' + bulk->TableName).toStdString();
        ExpectSameIndexes(bulk, &one, where);
        ExpectSameForeignKeys(bulk, &one, where);
        // Lines has four key fields: one for its self key, two for the composite key and one for
        // the cross-owner key. So one table per case reaches 4, and "Only A" with its single field
        // does not.
        withKeys += one.FKFieldList && one.FKFieldList->size() >= 4 ? 1 : 0;
        // The expression index appears with "lower(" in its columns, once per case.
        for (const TDBIndex* ix : *one.IndexList)
          withExpressions += ix->Columns.contains("lower(") ? 1 : 0;
        // Releases the lists the per-table calls filled into the local holder.
        ClearHolderDetails(&one);
      }
      // The cases are really there: composite, self and cross-owner keys; expression indexes.
      EXPECT_EQ(withKeys, int(hostile::Names().size())) << a;
      // Both counts must be one per awkward name on each side.
      EXPECT_EQ(withExpressions, int(hostile::Names().size())) << a;
    }
  }

  // Only psqlODBC has the UniqueIndex setting, so this part runs on PostgreSQL alone.
  if (pg()) {
    // A driver setting that changes what SQLStatistics gives (no index unique): the table the
    // bulk read checks disagrees, so every table's indexes are read by the driver, and the report
    // is the driver's still. The foreign keys still come at once.
    TSchemaPair setting = own;
    // New DSNs on the same two databases, differing only in UniqueIndex=0.
    for (int side = 0; side < 2; ++side) {
      QString& dsn = side == 0 ? setting.dsnA : setting.dsnB;
      dsn = QString("KT PG unique %1").arg(side);
      RegisterDsn(dsn, {"Driver=PostgreSQL Unicode", "Servername=127.0.0.1", "Port=" + PgInfo().Port,
                        "Database=" + databases[side], "UniqueIndex=0"});
    }
    // engine() now connects through the DSNs with the setting.
    pair = &setting;
    QByteArray one[2];
    for (bool bulk : {false, true}) {
      dir = NewTmpDir(bulk ? "settingbulk" : "settingone");
      auto e = engine();
      e->setMatchSchema(true);
      e->setBulkCatalog(bulk);
      // Only Tables stays enabled.
      for (TDBDiffPrimaryObjects* o : e->getOptionList())
        o->enabled = o->name == DBDiffOption::Tables;
      if (bulk) {
        e->fetchTables();
        int uniqueSeen = 0;
        for (int i = 0; i < e->tablesA().getCount(); ++i) {
          TDBTableHolder* h = e->tablesA().getItem(i)->getHolder();
          // After fetching, no table on A has indexes from the bulk read, which shows that the
          // bulk reader fell back.
          EXPECT_EQ(h->IndexList, nullptr) << h->TableName.toStdString();
          // Filled through the driver one table at a time, which must report no unique index at
          // all.
          e->getConnectionA()->FillIndexInformation(h);
          for (const TDBIndex* ix : *h->IndexList)
            uniqueSeen += ix->Unique ? 1 : 0;
        }
        EXPECT_EQ(uniqueSeen, 0) << "the setting is in force";
        // Foreign keys alone are still read in one call for every table on B.
        EXPECT_EQ(e->readKeysInBulk(e->getConnectionB(), e->tablesB(), true, false), e->tablesB().getCount());
      }
      ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
      // A one-way run, so only the main report is kept.
      one[bulk] = WithoutRunDate(ReadBytes(dir + "/DbDiffReport.htm"));
    }
    ASSERT_FALSE(one[0].isEmpty());
    // Whether or not the bulk read was asked for, the report must come out the same under the
    // setting.
    EXPECT_EQ(one[1], one[0]) << "the report with the driver setting differs";
    // Back to the sources without the setting for the reports below.
    pair = &own;
  }

  // The reports, both ways, byte for byte.
  QByteArray reports[2][3];
  for (bool bulk : {false, true}) {
    dir = NewTmpDir(bulk ? "keysbulk" : "keysone");
    // Both ways, so each bulk mode gives a frameset and two pass reports to compare.
    auto e = engine(true);
    e->setMatchSchema(true);
    e->setBulkCatalog(bulk);
    // Every owner holds the system's procedures too: only the tables and views are compared.
    for (TDBDiffPrimaryObjects* o : e->getOptionList())
      o->enabled = o->name == DBDiffOption::Tables || o->name == DBDiffOption::Views;
    // The matched schemas and the enabled options are the same for both bulk modes, so only the
    // reader differs.
    ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
    for (int f = 0; f < 3; ++f)
      reports[bulk][f] =
          WithoutRunDate(ReadBytes(dir + "/" + QString(f == 0 ? "" : f == 1 ? "A" : "B") + "DbDiffReport.htm"));
  }
  // The local pairs end with this scope, so the fixture goes back to the shared pair.
  pair = Pair(pg());
  for (int f = 0; f < 3; ++f) {
    ASSERT_FALSE(reports[0][f].isEmpty()) << f;
    EXPECT_EQ(reports[1][f], reports[0][f]) << "report " << f << " differs";
  }
  // Pass A's report, read as UTF-8 so the non-ASCII index name can be found.
  const QString html = QString::fromUtf8(reports[1][1]);
  EXPECT_TRUE(html.contains("Indexes Comparison"));
  // An index name made with an awkward suffix that has non-ASCII letters must survive into the
  // report.
  EXPECT_TRUE(html.contains("ix multi Gr\u00fc\u00dfe")) << "the awkward names are in the report";
  EXPECT_TRUE(html.contains("Suggested CREATE TABLE statement"));
}

TEST_P(SchemaDiffRun, ReportsArePrivateReplacedWholeAndNeverWrittenThroughALink) {
  auto e = engine(true);
  const QStringList files = {"DbDiffReport.htm", "ADbDiffReport.htm", "BDbDiffReport.htm"};
  // Keeps every permission bit Qt reports, so any group, other or execute bit makes the value
  // differ.
  auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x7777); };
  // The owner's read and write bits together with the current user's, which is what a file
  // readable and writable by its owner alone reports here.
  const int privateMode = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser);
  // A both-ways run writes all three files named in files.
  ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
  for (const QString& f : files)
    EXPECT_EQ(mode(dir + u'/' + f), privateMode) << f.toStdString();
  // A report name that is a link is refused, never written through nor replaced.
  {
    // Puts a link at pass A's report path for the length of this scope.
    const planted::TPlantedLink link(dir + "/ADbDiffReport.htm");
    ASSERT_TRUE(link.Planted());
    // The whole run is refused before any report is written.
    EXPECT_FALSE(e->run(nullptr));
    EXPECT_TRUE(e->lastError().contains("It is a symbolic link.")) << e->lastError().toStdString();
    // The planted link's helper must report no damage, so nothing was written through the link.
    EXPECT_EQ(link.Damage(), QString());
    // The link is removed so the rerun below can write the file.
    QFile::remove(link.Path());
  }
  // A rerun keeps them private.
  ASSERT_TRUE(e->run(nullptr)) << e->lastError().toStdString();
  // Files written again replace the old ones and stay private; none is left as a link.
  for (const QString& f : files) {
    EXPECT_EQ(mode(dir + u'/' + f), privateMode) << f.toStdString() << " after a rerun";
    EXPECT_FALSE(QFileInfo(dir + u'/' + f).isSymLink()) << f.toStdString();
  }
  // The rerun's pass A report is written out in full, ending with the closing html tag.
  EXPECT_TRUE(ReadText(dir + "/ADbDiffReport.htm").endsWith("</html>\r\n"));
}

TEST_P(SchemaDiffRun, AReportInAFolderThatIsNotThereSaysSo) {
  auto e = engine();
  const QString missing = dir + "/not there";
  // Both the folder and the file are missing.
  e->setReportFileName(missing + "/DbDiffReport.htm");
  TProgressLog progress;
  Prompts().Clear();
  // The run fails before comparing anything.
  EXPECT_FALSE(e->run(&progress));
  // The error equals the helper's text, which begins with the folder's name as checked below.
  EXPECT_EQ(e->lastError(), MissingReportFolderText(missing));
  EXPECT_TRUE(e->lastError().startsWith("The folder " + missing + " does not exist.")) << e->lastError().toStdString();
  // The user is told exactly once, with the same text.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{MissingReportFolderText(missing)});
  // The run never creates the missing folder.
  EXPECT_FALSE(QFileInfo::exists(missing)) << "no folder is made";
}

TEST_P(SchemaDiffRun, BothWaysFramesetAndSidesBack) {
  auto e = engine(true);
  // Kept to check that the engine puts side A back after the second pass swaps the sides.
  TDirectDB* a = e->getConnectionA();
  TProgressLog progress;
  ASSERT_TRUE(e->run(&progress)) << e->lastError().toStdString();
  // With both ways, the main file is the frameset that shows the two passes side by side.
  const QString frames = ReadText(dir + "/DbDiffReport.htm");
  EXPECT_TRUE(frames.startsWith("<!-- frames -->\r\n<frameset  cols=\"50%,50%\">\r\n<frame src=\"ADbDiffReport.htm\""));
  // Each pass has its own summary, and each lists only the tables of the side it starts from.
  const TRows passA = GridRows(ReadText(dir + "/ADbDiffReport.htm"), "Tables summary");
  const TRows passB = GridRows(ReadText(dir + "/BDbDiffReport.htm"), "Tables summary");
  // In pass A, A's own table is a mismatch in existence.
  EXPECT_EQ(passA.count(q("t_only_a")) ? passA.at(q("t_only_a")).first() : QString(), "X");
  EXPECT_EQ(passB.count(q("t_only_b")) ? passB.at(q("t_only_b")).first() : QString(), "X");
  // Pass B starts from B, so A's own table never appears in it.
  EXPECT_EQ(passB.count(q("t_only_a")), 0u);
  // Pass B names B's nickname first.
  EXPECT_TRUE(ReadText(dir + "/BDbDiffReport.htm").contains("<h1>Comparing Prod with Test</h1>"));
  // The sides are as the user set them; the first pass ended at 50, the second at 100.
  EXPECT_EQ(e->getConnectionA(), a);
  EXPECT_EQ(e->getNickNameA(), "Test");
  // The first pass ends at 50 percent and the second at 100.
  EXPECT_TRUE(progress.details.contains("50:Finished comparing Test with Prod"));
  EXPECT_EQ(progress.details.last(), "100:Finished comparing Prod with Test");
}

TEST_P(SchemaDiffRun, OptionsOffAndAStopKeepTheOldReport) {
  auto e = engine();
  // With Tables off, the summary counts no tables and has no rows.
  e->getOptionList().at(0)->enabled = false; // Tables
  e->getOptionList().at(2)->enabled = false; // Stored Procedures
  // A blank match image name makes matching cells text instead of an image.
  e->setMatchImageFileName(" ");
  ASSERT_TRUE(e->run(nullptr));
  const QString html = ReadText(dir + "/DbDiffReport.htm");
  EXPECT_TRUE(html.contains("Number of tables in Test</td><td class=\"underline\"> <b>0</b>"));
  EXPECT_TRUE(GridRows(html, "Tables summary").empty());
  // The procedures section says it was skipped at the user's request, right before the extensions
  // section.
  EXPECT_TRUE(html.contains("Go to top</a><br>\r\nComparision skipped on user request\r\n<br><h2>Database specific extensions"));
  EXPECT_TRUE(html.contains("<center>Matches</center>")) << "a blank image name gives text";

  // A stop while tables are compared: the run succeeds, the earlier report stays as it was.
  const QByteArray before = ReadBytes(dir + "/DbDiffReport.htm");
  // A second engine on the same report path, so the first run's report is the one that must
  // survive.
  auto s = engine();
  TProgressLog progress;
  // Stops the run the first time a detail says tables are being fetched.
  progress.onDetail = [&](const QString& text) {
    if (text.contains("Fetching info for"))
      s->stop();
  };
  // A stopped run still returns true and records that it was stopped.
  EXPECT_TRUE(s->run(&progress));
  EXPECT_TRUE(s->wasStopped());
  // The earlier report is left byte for byte.
  EXPECT_EQ(ReadBytes(dir + "/DbDiffReport.htm"), before);
  QDir d(dir);
  // The glob catches any file named after the report with an added suffix.
  EXPECT_TRUE(d.entryList({"DbDiffReport.htm.*"}, QDir::Files).isEmpty()) << "no temporary file is left";
}

// ---- Two databases of one MariaDB server ---------------------------------------------------------

// The driver names each database of the server as a catalog: each side of a comparison is the
// database of its data source, never every database of the server. The sides differ in a column's
// type, an index's uniqueness and a table of their own; the server's own tables (mysql.user,
// mysql.db) and a third database of ours with the same names are no side's objects. The catalog
// read per table and in bulk give the same report.
TEST(SchemaDiffMariaDB, TwoDatabasesOfOneServerCompareOnlyTheirOwnObjects) {
  KORVEL_REQUIRE_MARIA();
  Prompts().Clear();
  const TMariaInfo m = MariaInfo();
  // Receives the third database's name, which must never appear in either report.
  QString third;
  const QString dsnA = NewMariaDatabaseDsn("mdiffa"), dsnB = NewMariaDatabaseDsn("mdiffb");
  const QString dsnThird = NewMariaDatabaseDsn("mdiffc", &third);
  ASSERT_FALSE(dsnA.isEmpty() || dsnB.isEmpty() || dsnThird.isEmpty());
  for (const QString& dsn : {dsnA, dsnB, dsnThird}) {
    // a marks side A, and extra marks the third database that holds a table named user.
    const bool a = dsn == dsnA, extra = dsn == dsnThird;
    TDirectDB db(nullptr, m.User, m.Password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    QStringList sql = {"CREATE TABLE parent (id integer PRIMARY KEY, name varchar(40))",
                       "CREATE TABLE t_same (id integer PRIMARY KEY, name varchar(40) NOT NULL DEFAULT 'x')",
                       a ? "CREATE TABLE t_type (id integer, v integer)" : "CREATE TABLE t_type (id integer, v varchar(10))",
                       "CREATE TABLE t_index (id integer, v integer)",
                       a ? "CREATE UNIQUE INDEX ix_t_index_v ON t_index(v)" : "CREATE INDEX ix_t_index_v ON t_index(v)",
                       "CREATE VIEW v_same AS SELECT id FROM parent"};
    // The third database gets a user table where A and B get their own tables.
    sql << (extra ? "CREATE TABLE user (id integer)" : a ? "CREATE TABLE t_only_a (id integer)" : "CREATE TABLE t_only_b (id integer)");
    RunAll(&db, sql);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  // Index 0 holds the per-table run and index 1 the bulk run.
  QString reports[2];
  for (bool bulk : {false, true}) {
    // Labels every failure inside the loop with the catalog read it came from.
    SCOPED_TRACE(bulk ? "catalog read in bulk" : "catalog read per table");
    const QString dir = NewTmpDir("mdiff");
    TDifferentiator e;
    e.setConnectionA(new TDirectDB(nullptr, m.User, m.Password, dsnA, true));
    e.setConnectionB(new TDirectDB(nullptr, m.User, m.Password, dsnB, true));
    e.setNickNameA("Test");
    e.setNickNameB("Prod");
    e.setMatchImageFileName("check.gif");
    e.setUnmatchImageFileName("cross.gif");
    e.setReportFileName(dir + "/m.htm");
    // No plug-ins are set here, so the run goes without plug-in extensions.
    e.setBulkCatalog(bulk);
    e.buildOptionList();
    // Names are sorted because the order in which the tables are read is not checked.
    e.fetchTables();
    QStringList a, b;
    for (int i = 0; i < e.tablesA().getCount(); ++i)
      a << e.tablesA().getItem(i)->getQualifiedName();
    for (int i = 0; i < e.tablesB().getCount(); ++i)
      b << e.tablesB().getItem(i)->getQualifiedName();
    a.sort();
    b.sort();
    // Each side lists only its own database's five tables, with no owner prefix and none of the
    // server's or the third database's.
    EXPECT_EQ(a, (QStringList{"parent", "t_index", "t_only_a", "t_same", "t_type"}));
    EXPECT_EQ(b, (QStringList{"parent", "t_index", "t_only_b", "t_same", "t_type"}));
    // Unqualified, as the names above show.
    TDBTable* index = e.tablesA().findTable("t_index");
    ASSERT_TRUE(index && e.findTableInB(index));
    // t_index is the same in columns and differs only in the index's uniqueness.
    EXPECT_EQ(e.compareColumns(index, e.findTableInB(index)), 1);
    EXPECT_EQ(e.compareIndexes(index, e.findTableInB(index)), 0);

    ASSERT_TRUE(e.run(nullptr)) << e.lastError().toStdString();
    const QString html = ReadText(dir + "/m.htm");
    const TRows tables = GridRows(html, "Tables summary");
    QStringList listed;
    // The map keeps its keys sorted, so the list comes out in name order.
    for (const auto& row : tables)
      listed << row.first;
    // A one-way pass lists A's five tables and nothing else.
    EXPECT_EQ(listed, (QStringList{"parent", "t_index", "t_only_a", "t_same", "t_type"}));
    const auto row = [&](const char* t) { return tables.count(t) ? tables.at(t).join(' ') : QString("missing"); };
    EXPECT_EQ(row("t_same").left(4), "M M ");
    EXPECT_EQ(row("t_type").left(3), "M X");
    EXPECT_EQ(row("t_index").left(5), "M M X");
    // A's own table is a mismatch in existence, with N/A next to it.
    EXPECT_EQ(row("t_only_a").left(5), "X N/A");
    const TRows views = GridRows(html, "View Summary");
    // The single view is the only one listed; no view from the server or the third database
    // appears.
    EXPECT_EQ(views.size(), 1u);
    EXPECT_EQ(views.count("v_same"), 1u);
    // The third database's user table must not be compared.
    EXPECT_FALSE(html.contains("Table Name: user"));
    EXPECT_FALSE(html.contains(third));
    reports[bulk] = html;
  }
  static const QRegularExpression date(QStringLiteral("<p><b>Report generated on:</b> [^\n]*"));
  // With the run date removed, both catalog reads must give the same report.
  EXPECT_EQ(QString(reports[1]).remove(date), QString(reports[0]).remove(date));
}

// Triggers, views and procedures of two MariaDB databases through the plug-in the comparison
// finds for the DBMS: objects of the shared awkward names (and two with backslashes) alike on both
// sides match, though their scripts differ in the database's name; a changed trigger body, view
// and procedure body are found.
TEST(SchemaDiffMariaDB, TriggerViewAndProcedureScriptsAreCompared) {
  KORVEL_REQUIRE_MARIA();
  Prompts().Clear();
  const TMariaInfo m = MariaInfo();
  const QString dsnA = NewMariaDatabaseDsn("mscripta"), dsnB = NewMariaDatabaseDsn("mscriptb");
  ASSERT_FALSE(dsnA.isEmpty() || dsnB.isEmpty());
  QList<hostile::TNameCase> names = hostile::Names();
  // Two more names, one ending in a backslash and one with a backslash before a quote.
  names << hostile::TNameCase{"backslash", "back\\slash\\"} << hostile::TNameCase{"backslash quote", "x\\' or 1=1 --"};
  // The objects that differ use names with a quote and backticks, double quotes with a dot, and a
  // semicolon with a comment dash.
  const QString changedTable = "changed's `t`", changedView = "v changed \"1.2\"", changedProc = "p changed; --";
  for (const QString& dsn : {dsnA, dsnB}) {
    // 1 on A and 2 on B, the only value that differs in the changed trigger, view and procedure.
    const QString v = dsn == dsnA ? "1" : "2";
    TDirectDB db(nullptr, m.User, m.Password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const TSqlText& sql = db.SqlText();
    QStringList statements;
    for (const hostile::TNameCase& n : names) {
      // Each name is quoted for MariaDB. The table, its trigger and its procedure all share the
      // same name.
      const QString q = sql.QuotedName(n.name);
      statements << QString("CREATE TABLE %1 (id integer, v integer)").arg(q)
                 << QString("CREATE TRIGGER %1 BEFORE INSERT ON %1 FOR EACH ROW SET NEW.v = NEW.id").arg(q)
                 << QString("CREATE VIEW %1 AS SELECT id FROM %2 WHERE v > 0").arg(sql.QuotedName("v " + n.name), q)
                 << QString("CREATE PROCEDURE %1(IN a integer) SELECT v FROM %1 WHERE id = a").arg(q);
    }
    // The changed table has one trigger that matches and one whose body differs by the value.
    const QString t = sql.QuotedName(changedTable);
    statements << QString("CREATE TABLE %1 (id integer, v integer)").arg(t)
               << QString("CREATE TRIGGER same_trigger BEFORE UPDATE ON %1 FOR EACH ROW SET NEW.v = 0").arg(t)
               << QString("CREATE TRIGGER `changed trigger` BEFORE INSERT ON %1 FOR EACH ROW SET NEW.v = %2").arg(t, v)
               << QString("CREATE VIEW %1 AS SELECT id FROM %2 WHERE id > %3").arg(sql.QuotedName(changedView), t, v)
               << QString("CREATE PROCEDURE %1() SELECT %2").arg(sql.QuotedName(changedProc), v);
    RunAll(&db, statements);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  const QString dir = NewTmpDir("mscript");
  TDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, m.User, m.Password, dsnA, true));
  e.setConnectionB(new TDirectDB(nullptr, m.User, m.Password, dsnB, true));
  // As the wizard picks it for a side whose login chose "Generic ODBC".
  e.setPluginA(TGenericDifferentiator::pluginFor(e.getConnectionA(), "Generic ODBC"));
  e.setPluginB(TGenericDifferentiator::pluginFor(e.getConnectionB(), "Generic ODBC"));
  // The generic login still gets the plug-in for the DBMS found, which reports the MariaDB alias.
  ASSERT_TRUE(e.getPluginA() && e.getPluginB());
  EXPECT_EQ(e.getPluginA()->getDBAlias(), "MariaDB");
  e.setNickNameA("Test");
  e.setNickNameB("Prod");
  e.setMatchImageFileName("check.gif");
  e.setUnmatchImageFileName("cross.gif");
  e.setReportFileName(dir + "/m.htm");
  e.buildOptionList();
  ASSERT_TRUE(e.run(nullptr)) << e.lastError().toStdString();
  const QString html = ReadText(dir + "/m.htm");
  const TRows tables = GridRows(html, "Tables summary");
  const TRows views = GridRows(html, "View Summary");
  const TRows procs = GridRows(html, "Procedure summary");
  // GridRows keeps entities in its keys, so names are escaped before lookup.
  const auto row = [](const TRows& rows, const QString& name) {
    const QString key = TGenericDifferentiator::htmlEscape(name);
    return rows.count(key) ? rows.at(key).join(' ').toStdString() : std::string("missing");
  };
  for (const hostile::TNameCase& n : names) {
    SCOPED_TRACE(n.label);
    // The tables have no indexes, so that cell is N/A. The triggers match although their scripts
    // name different databases.
    EXPECT_EQ(row(tables, n.name), "M M N/A M");
    EXPECT_EQ(row(views, "v " + n.name), "M M M");
    EXPECT_EQ(row(procs, n.name), "M M M");
  }
  // The table whose trigger body differs still matches as a table.
  EXPECT_EQ(row(tables, changedTable), "M M N/A M") << "a body difference keeps the table's result";
  const QString section = html.mid(html.indexOf("Table Name: " + TGenericDifferentiator::htmlEscape(changedTable)));
  const TRows triggers = GridRows(section, "Trigger comparison");
  // The update trigger shows "U" and matches; the insert trigger shows "I" and differs only in its
  // body.
  EXPECT_EQ(row(triggers, "same_trigger"), "U M M");
  EXPECT_EQ(row(triggers, "changed trigger"), "I M X");
  EXPECT_EQ(row(views, changedView), "M M X");
  EXPECT_EQ(row(procs, changedProc), "M M X");
  EXPECT_TRUE(html.contains("<p><h3>Procedure Script in Prod</h3></p>")) << "the scripts that differ are shown";
  // The plug-in's categories are compared by their first column.
  const TRows triggerNames = GridRows(html, "Comparision of Triggers");
  // One trigger per name, plus the two on the changed table.
  EXPECT_EQ(triggerNames.size(), size_t(names.size() + 2));
  EXPECT_EQ(row(triggerNames, "changed trigger"), "M");
  // The run asked the user nothing.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

TEST(SchemaDiffCross, PostgreSQLAgainstSQLite) {
  KORVEL_REQUIRE_PG();
  // Uses the cached pairs, so both are built if no test before did.
  TSchemaPair* pg = Pair(true);
  TSchemaPair* lite = Pair(false);
  ASSERT_TRUE(pg->ok && lite->ok);
  TDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, pg->user, pg->password, pg->dsnA, true));
  // Side B is SQLite's A database, so both sides hold the A fixture.
  e.setConnectionB(new TDirectDB(nullptr, lite->user, lite->password, lite->dsnA, true));
  e.setPluginA(TDBPluginCollection::getInstance()->findByAlias("PostgreSQL"));
  e.setPluginB(TDBPluginCollection::getInstance()->findByAlias("SQLite"));
  // No schema is set for B, since SQLite has no owners.
  e.setSchemaA("public");
  e.setNickNameA("PG");
  e.setNickNameB("Lite");
  e.setMatchImageFileName("check.gif");
  e.setUnmatchImageFileName("cross.gif");
  const QString dir = NewTmpDir("cross");
  e.setReportFileName(dir + "/x.htm");
  e.buildOptionList();
  ASSERT_TRUE(e.run(nullptr)) << e.lastError().toStdString();
  const QString html = ReadText(dir + "/x.htm");
  const TRows tables = GridRows(html, "Tables summary");
  // Paired by name across owners; triggers of two different databases are not compared.
  ASSERT_TRUE(tables.count("public.t_same"));
  // public.t_same on PostgreSQL is paired with SQLite's t_same, and its trigger cell is N/A.
  EXPECT_EQ(tables.at("public.t_same").at(0), "M");
  EXPECT_EQ(tables.at("public.t_same").at(3), "N/A");
  ASSERT_TRUE(tables.count("public.t&lt;b&gt;&amp;amp"));
  // The table with markup characters exists only on PostgreSQL, so it is a mismatch in existence.
  EXPECT_EQ(tables.at("public.t&lt;b&gt;&amp;amp").at(0), "X");
  EXPECT_TRUE(html.contains("Comparision skipped as the two databases are of different type"));
  // SQLite's A side has 14 tables: the two parents, t_same, the eight difference tables from
  // t_missing_col to t_fk2, t_index, the two trigger tables and t_only_a, less nothing, for 14 in
  // all.
  EXPECT_TRUE(html.contains("Number of tables in Lite</td><td class=\"underline\"> <b>14</b>"));
}

} // namespace
