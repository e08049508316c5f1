// HTML publishing on real drivers: the ".het" file against bytes built here, damaged and hostile
// template files, the pages of a result cut by the rows per page (files, rows, header and footer
// on every page, every link reaching a page), values and snippets as they land in a page, every
// value of a paged publication read back from its page on each driver, the runs that cannot
// publish, the memory a run of large pages takes, and one page as a real browser engine reads it.
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Htmlexp.h"
#include "platform/Messages.h"
#include "support/HostileNames.h"
#include "support/PlantedLink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// ---- Template bytes, built without THTMLFmt ---------------------------------------------------------

// The fields at their offsets and widths, as the file format lays them out.
struct TFieldAt {
  // The enumerator that names the field; the Latin-1 cases below write raw bytes at int(field), so
  // the test treats each enumerator's value as that field's byte offset in the block.
  THTMLField field;
  // Byte position in the block and byte size of the field, terminator included; a value may use at
  // most width less one byte, as the limit test below works out.
  int offset, width;
  // UTF-8 text placed at the offset; each one is shorter than its width, so the zero fill leaves a
  // NUL after it.
  const char* value;
};
// The sixteen fields lie end to end from byte 0 to 5344: eight of 512 bytes up to 4096, four image
// paths of 256 up to 5120, the 32-byte prefix, then three of 64. Bytes 5344 to 6303 stay zero in
// the bytes built here.
const TFieldAt Fields[] = {
    {THTMLField::HeaderFile, 0, 512, "/srv/inc/head.inc"},
    {THTMLField::FooterFile, 512, 512, "/srv/inc/foot.inc"},
    {THTMLField::HeaderCell, 1024, 512, "<th>::DATA</th>"},
    {THTMLField::EvenRow, 1536, 512, "<tr class=\"e\">::DATA</tr>"},
    {THTMLField::OddRow, 2048, 512, "<tr class=\"o\">::DATA</tr>"},
    {THTMLField::EvenColumn, 2560, 512, "<td>::DATA</td>"},
    {THTMLField::OddColumn, 3072, 512, "<td class=\"odd\">::DATA</td>"},
    {THTMLField::TargetFolder, 3584, 512, "/srv/www/report"},
    {THTMLField::FirstImage, 4096, 256, "img/first.gif"},
    {THTMLField::PreviousImage, 4352, 256, "img/prev.gif"},
    {THTMLField::NextImage, 4608, 256, "img/next.gif"},
    {THTMLField::LastImage, 4864, 256, "img/last.gif"},
    {THTMLField::FilePrefix, 5120, 32, "sales_"},
    {THTMLField::UserId, 5152, 64, "reporter"},
    {THTMLField::Password, 5216, 64, "s3cret \xc3\xa4"},
    {THTMLField::DataSource, 5280, 64, "Sales DB"},
};

// Builds a template file by hand so reads and writes are checked against bytes that do not come
// from THTMLFmt. statedLength lets a case claim a query length other than the bytes that follow;
// for example templateBytes(25, "SELECT 1") gives 6320 bytes with 8 stored at 6308.
QByteArray templateBytes(qint32 rowsPerPage, const QByteArray& query, qint64 statedLength = -1) {
  // 6312 bytes is the fixed block: the fields, then rows per page at 6304 and the query length at
  // 6308, four bytes each. The zero fill supplies every field's terminator.
  QByteArray b(6312, '\0');
  for (const TFieldAt& f : Fields)
    std::memcpy(b.data() + f.offset, f.value, strlen(f.value));
  // Little-endian whatever the host's byte order; -1 is stored as four 0xFF bytes.
  qToLittleEndian<qint32>(rowsPerPage, b.data() + 6304);
  // A negative statedLength means the true byte size of the query; 0xffffffff in the 4 GB case
  // stores the largest unsigned length.
  qToLittleEndian<quint32>(quint32(statedLength < 0 ? query.size() : statedLength), b.data() + 6308);
  // The query follows the block directly, with no terminator of its own.
  return b + query;
}

// The query holds a non-ASCII character and a CR LF pair, so the read must decode UTF-8 and leave
// line breaks untranslated.
TEST(HtmlTemplate, ReadsTheBlockAndQueryLaidOutByOffset) {
  const QString path = NewTmpDir("het") + "/t.het";
  ASSERT_TRUE(WriteTestFile(path, templateBytes(40, "SELECT 'ä' AS x\r\nFROM t")));
  THTMLFmt fmt;
  fmt.setTemplateFile(path);
  // On failure the stored message is printed to show why the read failed.
  ASSERT_TRUE(fmt.readFromFile()) << fmt.getLastError().toStdString();
  for (const TFieldAt& f : Fields) {
    // Each field must read back as the exact text placed at its offset; the offset in the message
    // identifies which field failed.
    EXPECT_EQ(fmt.getField(f.field), QString::fromUtf8(f.value)) << f.offset;
    // fieldWidth is static, so the widths are checked against the layout without a file.
    EXPECT_EQ(THTMLFmt::fieldWidth(f.field), f.width) << f.offset;
  }
  EXPECT_EQ(fmt.getRowsPerPage(), 40);
  EXPECT_EQ(fmt.getQuery(), QString::fromUtf8("SELECT 'ä' AS x\r\nFROM t"));
}

// Writing must give exactly the bytes built above, with owner-only permissions, and must refuse
// any template whose values were cut.
TEST(HtmlTemplate, WritesTheSameBytesPrivateAndWhole) {
  const QString dir = NewTmpDir("het");
  THTMLFmt fmt;
  for (const TFieldAt& f : Fields)
    fmt.setField(f.field, QString::fromUtf8(f.value));
  // -1 is the value that puts all rows on one page, as the publishing cases show; here it checks
  // that a negative count is written as is.
  fmt.setRowsPerPage(-1);
  fmt.setQuery("SELECT * FROM orders");
  fmt.setTemplateFile(dir + "/w.het");
  // Over a longer file: the file is replaced whole, not left with the old tail.
  ASSERT_TRUE(WriteTestFile(dir + "/w.het", QByteArray(20000, 'x')));
  ASSERT_TRUE(fmt.writeToFile()) << fmt.getLastError().toStdString();
  // Equal bytes mean the block plus the 20-byte query and nothing after it.
  EXPECT_EQ(ReadTestFile(dir + "/w.het"), templateBytes(-1, "SELECT * FROM orders"));
  // 0600 is read and write for the owner only, since the block holds a user id and password.
  EXPECT_EQ(FileMode(dir + "/w.het"), 0600);

  THTMLFmt back;
  back.setTemplateFile(dir + "/w.het");
  ASSERT_TRUE(back.readFromFile());
  // The whole block matches after a round trip, not only the fields read one by one.
  EXPECT_EQ(back.block(), fmt.block());
  EXPECT_EQ(back.getQuery(), "SELECT * FROM orders");

  // Values longer than their field are cut on a character boundary to the width less one byte.
  fmt.setField(THTMLField::FilePrefix, QString(30, u'a') + QStringLiteral("ää"));
  EXPECT_EQ(fmt.getField(THTMLField::FilePrefix), QString(30, u'a')) << "31 bytes would split the first ä";
  // 600 bytes into a 512-byte field keep 511, and the last byte of the field stays the terminator.
  fmt.setField(THTMLField::TargetFolder, QString(600, u'f'));
  EXPECT_EQ(fmt.getField(THTMLField::TargetFolder), QString(511, u'f'));
  EXPECT_EQ(fmt.block()[3584 + 511], '\0');

  // ... and such a template is never written: a cut folder or prefix names other files. The file
  // stays as it was until every field fits again.
  const QByteArray before = ReadTestFile(dir + "/w.het");
  // The stored text now fits, yet the write fails: the template must remember, per field, that the
  // last value given was cut, not just hold the shortened text.
  EXPECT_FALSE(fmt.writeToFile());
  // The message names the field, its byte limit and the template path, and says the file was not
  // written.
  EXPECT_EQ(fmt.getLastError(), "The target location is longer than an HTML template can hold (511 bytes). The template \"" +
                                    dir + "/w.het\" was not written.");
  // A refused write leaves the previous file byte for byte.
  EXPECT_EQ(ReadTestFile(dir + "/w.het"), before);
  // Giving the folder a value that fits clears its mark, but the prefix still carries the one from
  // its cut value.
  fmt.setField(THTMLField::TargetFolder, QString(511, u'f'));
  EXPECT_FALSE(fmt.writeToFile()) << "the prefix is still too long";
  // 31 one-byte letters are exactly the prefix limit, so every field fits and the write goes
  // through.
  fmt.setField(THTMLField::FilePrefix, QString(31, u'a'));
  EXPECT_TRUE(fmt.writeToFile()) << fmt.getLastError().toStdString();

  // Without a template file name the write fails and leaves a message.
  THTMLFmt unnamed;
  EXPECT_FALSE(unnamed.writeToFile());
  EXPECT_FALSE(unnamed.getLastError().isEmpty());
}

// One field of each width (512, 256, 32, 64) plus the password and data source, each tried with
// values around its byte limit.
TEST(HtmlTemplate, EachFieldTakesWhatItHoldsInBytesAndNoMore) {
  const QString dir = NewTmpDir("het");
  for (const THTMLField field : {THTMLField::HeaderFile, THTMLField::FirstImage, THTMLField::FilePrefix, THTMLField::UserId,
                                 THTMLField::Password, THTMLField::DataSource}) {
    // The terminator takes the last byte of each field.
    const int limit = THTMLFmt::fieldWidth(field) - 1;
    // Each case gives a value, a label and whether it fits in limit bytes.
    for (const hostile::TLimitCase& c : hostile::ByteLimitCases(limit)) {
      SCOPED_TRACE(std::to_string(limit) + " " + c.label);
      // fieldTooLong returns an empty message exactly when the value fits.
      EXPECT_EQ(THTMLFmt::fieldTooLong(field, c.value).isEmpty(), c.fits);
      THTMLFmt fmt;
      fmt.setTemplateFile(dir + "/f.het");
      fmt.setField(field, c.value);
      // The write must agree with fieldTooLong; a value that does not fit is refused, not cut and
      // written.
      EXPECT_EQ(fmt.writeToFile(), c.fits) << fmt.getLastError().toStdString();
      if (c.fits)
        EXPECT_EQ(fmt.getField(field), c.value);
      // Removed so the next case starts without an earlier file at the path.
      QFile::remove(dir + "/f.het");
    }
  }
}

// Short, oversized, unterminated and non-UTF-8 files, each read into a template that already holds
// a query, to show that a failed read changes nothing.
TEST(HtmlTemplate, DamagedAndHostileFiles) {
  const QString dir = NewTmpDir("het");
  const QByteArray good = templateBytes(25, "SELECT 1");
  QByteArray unterminated = templateBytes(25, "SELECT 1");
  // 512 bytes of 'h' fill the header field to its end, so no NUL follows inside the field.
  std::memset(unterminated.data(), 'h', 512); // the header path fills its field without a NUL
  // An older file's accented Latin-1 value ("Müller", "café.htm") in a field.
  auto latin1 = [&](THTMLField field, const QByteArray& value) {
    QByteArray b = good;
    std::memcpy(b.data() + int(field), value.constData(), size_t(value.size()));
    return b;
  };
  // One damaged file, whether reading it must succeed and a piece of the expected message.
  struct TCase {
    const char* name;
    QByteArray bytes;
    bool ok;
    // Successful cases use an empty piece, which every message contains.
    const char* error; // part of the message
  } cases[] = {
      {"empty file", QByteArray(), false, "fewer than its block"},
      {"100 bytes", good.left(100), false, "fewer than its block"},
      {"block less one byte", good.left(6311), false, "fewer than its block"},
      {"query shorter than its length", good.left(6315), false, "query length 8 is larger than the 3 bytes left"},
      {"length of 4 GB", templateBytes(25, "SELECT 1", 0xffffffffll), false, "query length 4294967295"},
      {"block without a query", templateBytes(25, ""), true, ""},
      {"query with a NUL inside", templateBytes(25, QByteArray("SELECT 1\0rest", 13)), true, ""},
      {"longer file than the length", good + QByteArray("old tail"), true, ""},
      {"Latin-1 header file", latin1(THTMLField::HeaderFile, "caf\xe9.htm"), false, "its header file holds bytes that are not UTF-8"},
      {"Latin-1 user id", latin1(THTMLField::UserId, "M\xfcller"), false, "its user id holds bytes that are not UTF-8"},
      {"Latin-1 password", latin1(THTMLField::Password, "s\xe9" "cret"), false, "its password holds bytes that are not UTF-8"},
      {"Latin-1 last field", latin1(THTMLField::DataSource, "D\xe9mo"), false, "its data source holds"},
      {"Latin-1 query", templateBytes(25, "SELECT '\xe9'"), false, "its query holds bytes that are not UTF-8"},
      {"UTF-8 values", latin1(THTMLField::UserId, "M\xc3\xbcller"), true, ""},
      {"field without terminator", unterminated, true, ""},
  };
  // Every case is written to the same path, so after the loop c.het holds the last case, the
  // unterminated header field.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/c.het";
    ASSERT_TRUE(WriteTestFile(path, c.bytes));
    THTMLFmt fmt;
    // A known query set before the read: a failed read must leave it, and the default block,
    // untouched.
    fmt.setQuery("before");
    fmt.setTemplateFile(path);
    EXPECT_EQ(fmt.readFromFile(), c.ok);
    EXPECT_TRUE(fmt.getLastError().contains(QLatin1String(c.error))) << fmt.getLastError().toStdString();
    if (!c.ok) {
      EXPECT_EQ(fmt.getQuery(), "before") << "a failed read leaves the template as it was";
      // Compared with a freshly made template, so no field may be half read.
      EXPECT_EQ(fmt.block(), THTMLFmt().block());
    }
  }
  // Reads the unterminated file left by the loop.
  THTMLFmt fmt;
  fmt.setTemplateFile(dir + "/c.het");
  ASSERT_TRUE(fmt.readFromFile());
  // A field without a NUL gives its first 511 bytes; the last byte of the field is not taken into
  // the value.
  EXPECT_EQ(fmt.getField(THTMLField::HeaderFile), QString(511, u'h'));

  // The stated length covers the NUL and the rest, but the query read stops at the NUL.
  ASSERT_TRUE(WriteTestFile(dir + "/c.het", templateBytes(25, QByteArray("SELECT 1\0rest", 13))));
  ASSERT_TRUE(fmt.readFromFile());
  EXPECT_EQ(fmt.getQuery(), "SELECT 1");

  // An empty name, blanks only, a file that does not exist and a directory must each fail with a
  // message.
  for (const QString& name : {QString(), QStringLiteral("   "), dir + "/missing.het", dir}) {
    fmt.setTemplateFile(name);
    EXPECT_FALSE(fmt.readFromFile()) << name.toStdString();
    EXPECT_FALSE(fmt.getLastError().isEmpty()) << name.toStdString();
  }
}

// ---- Publishing ------------------------------------------------------------------------------------

// A data source of the tests, and a query giving n rows (id 1..n, name "row <id>") on it.
struct TSide {
  // Connection details of one side: user and password may be empty for SQLite.
  QString name, user, password, dsn;
  // Selects the SQL dialect of rowsQuery.
  bool pg = false;
  // SQL giving ids 1 to n and names "row <id>", in id order. The SQLite form counts up with a
  // recursive query; max(n, 1) keeps the seed row, and the outer filter x <= n removes it when n
  // is 0, so n = 0 gives no rows.
  QString rowsQuery(int n) const {
    if (pg)
      return QStringLiteral("SELECT x AS id, 'row ' || x AS name FROM generate_series(1, %1) x ORDER BY x").arg(n);
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                          "SELECT x AS id, 'row ' || x AS name FROM c WHERE x <= %2 ORDER BY x")
        .arg(std::max(n, 1))
        .arg(n);
  }
  // The expectation does not stop the test, so the connection is returned even when it failed.
  std::unique_ptr<TDirectDB> Connect() const {
    auto db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
    EXPECT_TRUE(db->IsConnected()) << name.toStdString();
    return db;
  }
};

// Every call gives a new SQLite DSN.
TSide sqliteSide() { return {"SQLite", "anyone", QString(), NewSqliteDsn(), false}; }

// The PostgreSQL side takes its user, password and DSN from PgInfo.
TSide pgSide() {
  const TPgInfo pg = PgInfo();
  return {"PostgreSQL", pg.User, pg.Password, pg.Dsn, true};
}

// The header ends its first line with a lone LF; the pages below show it written as CR LF, and a
// CR LF added after the last line.
const QByteArray HeaderInclude = "<html><head><title>Report</title></head><body>\n<table>";
// The footer's own CR LF is kept and a CR LF is added at its end.
const QByteArray FooterInclude = "</table>\r\n<p>end</p></body></html>";

// A template for the side writing into a new folder, with include files of its own and row
// snippets that tell even and odd rows apart.
THTMLFmt pagedTemplate(const TSide& side, const QString& query, qint32 rowsPerPage, QString* folder,
                       const QString& prefix = QStringLiteral("r")) {
  *folder = NewTmpDir("pages");
  // The include files go in a folder of their own, so the target folder holds only pages and
  // listing it shows every file a run left.
  const QString inc = NewTmpDir("inc");
  EXPECT_TRUE(WriteTestFile(inc + "/head.inc", HeaderInclude));
  EXPECT_TRUE(WriteTestFile(inc + "/foot.inc", FooterInclude));
  THTMLFmt fmt;
  fmt.setField(THTMLField::HeaderFile, inc + "/head.inc");
  fmt.setField(THTMLField::FooterFile, inc + "/foot.inc");
  fmt.setField(THTMLField::HeaderCell, "<th>::DATA</th>");
  fmt.setField(THTMLField::EvenRow, "<tr class=\"e\">::DATA</tr>");
  fmt.setField(THTMLField::OddRow, "<tr class=\"o\">::DATA</tr>");
  // Even and odd columns use the same plain cell, so readPage's pattern finds the first cell of
  // every row.
  fmt.setField(THTMLField::EvenColumn, "<td>::DATA</td>");
  fmt.setField(THTMLField::OddColumn, "<td>::DATA</td>");
  // A new, empty folder per template, so each run's files can be listed exactly.
  fmt.setField(THTMLField::TargetFolder, *folder);
  fmt.setField(THTMLField::FilePrefix, prefix);
  fmt.setField(THTMLField::UserId, side.user);
  fmt.setField(THTMLField::Password, side.password);
  fmt.setField(THTMLField::DataSource, side.dsn);
  fmt.setRowsPerPage(rowsPerPage);
  fmt.setQuery(query);
  return fmt;
}

// One written page taken apart.
struct TPageSeen {
  // Raw bytes of the page file.
  QByteArray bytes;
  QStringList rowIds;   // the first cell of each data row
  QStringList rowKinds; // "e" or "o" per data row
  QStringList links;    // the href targets of the navigation row, decoded
  QStringList linkTexts;
};

// Scans the page line by line; trimming removes the CR of each CR LF, so the patterns see clean
// lines.
TPageSeen readPage(const QString& path) {
  TPageSeen p;
  p.bytes = ReadTestFile(path);
  // Anchored at the line start and needing a class, so the header row and the spacer row never
  // match.
  static const QRegularExpression row(QStringLiteral("^<tr class=\"([eo])\"><td>([^<]*)</td>"));
  // Captures the link target and the text up to the next tag or '|'; an image link yields empty
  // text, as its text position holds an img tag.
  static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<|]*)"));
  for (const QByteArray& line : p.bytes.split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (auto m = row.match(text); m.hasMatch()) {
      p.rowKinds << m.captured(1);
      p.rowIds << m.captured(2);
    }
    // Only the navigation row, which begins with the centred cell, is searched for links.
    if (text.startsWith(QStringLiteral("<tr><td align=\"center\"")))
      for (auto it = link.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Link targets are percent-decoded so they compare with plain file names.
        p.links << QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        p.linkTexts << m.captured(2).trimmed();
      }
  }
  return p;
}

// Ids from and to inclusive as strings; the expected first cells of a page.
QStringList ids(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i)
    out << QString::number(i);
  return out;
}

// "e" for even positions from 0, then "o": the row kinds a page must show from its first row.
QStringList alternating(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i)
    out << (i % 2 ? "o" : "e");
  return out;
}

// The parameter selects the side: true is PostgreSQL, after KORVEL_REQUIRE_PG, false is SQLite.
class HtmlPublish : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam())
      KORVEL_REQUIRE_PG();
    side = GetParam() ? pgSide() : sqliteSide();
  }
  TSide side;
};

// Pages are named prefix + "p" + number + ".htm", with the final page "pLast". With 60 rows by 25:
// rp1 holds 1 to 25, rp2 26 to 50, rpLast 51 to 60; 50 rows by 25 give exactly two files, so no
// empty third page.
TEST_P(HtmlPublish, PagesOfTheResult) {
  struct TCase {
    const char* name;
    int rows, perPage;
    // The order of getPageFiles, which is the order pages were written.
    QStringList files;         // in the order written
    QList<QStringList> pageRows;
  } cases[] = {
      {"60 rows by 25", 60, 25, {"rp1.htm", "rp2.htm", "rpLast.htm"}, {ids(1, 25), ids(26, 50), ids(51, 60)}},
      {"50 rows by 25", 50, 25, {"rp1.htm", "rpLast.htm"}, {ids(1, 25), ids(26, 50)}},
      {"no rows", 0, 25, {"rpLast.htm"}, {{}}},
      {"all rows on one page", 60, -1, {"rpLast.htm"}, {ids(1, 60)}},
      {"1 row by 1", 1, 1, {"rpLast.htm"}, {ids(1, 1)}},
      {"3 rows by 1", 3, 1, {"rp1.htm", "rp2.htm", "rpLast.htm"}, {ids(1, 1), ids(2, 2), ids(3, 3)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(side.name.toStdString()) + ": " + c.name);
    QString folder;
    const THTMLFmt fmt = pagedTemplate(side, side.rowsQuery(c.rows), c.perPage, &folder);
    // A run without a status target; nullptr as the connection below makes the run open its own
    // from the template's data source.
    TXFerHTMLData run(nullptr);
    ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
    // The count of all rows fetched, across pages.
    EXPECT_EQ(run.getRowCount(), c.rows);

    QStringList written;
    for (const QString& path : run.getPageFiles())
      written << QFileInfo(path).fileName();
    EXPECT_EQ(written, c.files);
    QStringList sorted = c.files;
    sorted.sort();
    // The listing is compared with the sorted names, so it must hold nothing else.
    EXPECT_EQ(FilesIn(folder), sorted) << "no other file, no temporary left behind";

    for (int i = 0; i < c.files.size(); ++i) {
      SCOPED_TRACE(c.files[i].toStdString());
      const QString path = folder + '/' + c.files[i];
      const TPageSeen page = readPage(path);
      // Pages get owner-only permissions like the template.
      EXPECT_EQ(FileMode(path), 0600);
      EXPECT_TRUE(page.bytes.startsWith("<html><head><title>Report</title></head><body>\r\n<table>\r\n"));
      EXPECT_TRUE(page.bytes.endsWith("</table>\r\n<p>end</p></body></html>\r\n"));
      EXPECT_EQ(page.rowIds, c.pageRows[i]);
      // The even/odd alternation restarts on each page.
      EXPECT_EQ(page.rowKinds, alternating(int(c.pageRows[i].size()))) << "every page starts with an even row";
      // No rows: one Last page holding a message row in place of the header row and data.
      if (c.rows == 0) {
        EXPECT_TRUE(page.bytes.contains("\r\n<tr><td>Query did not return any records </td><tr>\r\n</table>"));
        EXPECT_FALSE(page.bytes.contains("<th>"));
        continue;
      }
      // The header row of column names is repeated on every page.
      EXPECT_TRUE(page.bytes.contains("<table>\r\n<tr><th>id</th><th>name</th></tr>\r\n")) << "the header row on every page";
      // A spacer row, then the navigation cell spanning the result's two columns.
      EXPECT_TRUE(page.bytes.contains("<tr> <td>&nbsp; </td></tr> \r\n<tr><td align=\"center\" colspan=\"2\"> "));
      // Every link reaches a page of this run; the first page has only Next and Last, the last
      // only First and Previous.
      for (const QString& target : page.links)
        EXPECT_TRUE(c.files.contains(target)) << target.toStdString();
      // The first page has no First and Previous links, the last no Next and Last; a single page
      // has none.
      const bool first = i == 0, last = i == c.files.size() - 1;
      QStringList texts;
      if (!first)
        texts << "First page" << "Prev page";
      if (!last)
        texts << "Next page" << "Last page";
      EXPECT_EQ(page.linkTexts, texts);
      if (!first) {
        // First always targets page 1, Previous the file written just before.
        EXPECT_EQ(page.links.mid(0, 2), QStringList({"rp1.htm", c.files[i - 1]}));
      }
      if (!last) {
        // Next targets the file written next, Last always the pLast file.
        EXPECT_EQ(page.links.mid(page.links.size() - 2), QStringList({c.files[i + 1], "rpLast.htm"}));
      }
    }
  }
}

TEST(HtmlPublishFailure, PagesBeforeARowThatCannotBeFetchedAreWritten) {
  // Rows from a cursor, 2,000 at a time: the block holding row 5,000 fails on the server, so row
  // 4,001 cannot be fetched, and the fourth page (rows 3,001 to 4,000) is not written. The three
  // before it are, the third under its number without links to later pages.
  KORVEL_REQUIRE_PG();
  TSide side = pgSide();
  // Uses a DSN under which, per the comment above, rows come from a cursor in blocks, so the
  // failure surfaces partway through.
  side.dsn = PgBlockFetchDsn();
  QString folder;
  // 10 / (5000 - x) fails at x = 5000; with 1000 rows per page, the pages before the failing block
  // are complete.
  const THTMLFmt fmt = pagedTemplate(
      side, QStringLiteral("SELECT x AS id, 10 / (5000 - x) AS q FROM generate_series(1, 6000) x"), 1000, &folder);
  TXFerHTMLData run(nullptr);
  run.SetUnattended(true);
  EXPECT_FALSE(run.publish(fmt, nullptr));
  // The message names the first record that could not be fetched, 4001 here, not the row that
  // caused the error.
  EXPECT_TRUE(run.getLastError().startsWith("Record number 4001 could not be fetched.")) << run.getLastError().toStdString();
  const QStringList files{"rp1.htm", "rp2.htm", "rp3.htm"};
  EXPECT_EQ(FilesIn(folder), files) << "no other page, no temporary file";
  QStringList written;
  for (const QString& path : run.getPageFiles())
    written << QFileInfo(path).fileName();
  EXPECT_EQ(written, files);
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const TPageSeen page = readPage(folder + '/' + files[i]);
    // Page i (from 0) holds rows 1000i+1 to 1000(i+1); e.g. rp3 holds 2001 to 3000.
    EXPECT_EQ(page.rowIds, ids(1000 * i + 1, 1000 * (i + 1)));
    EXPECT_TRUE(page.bytes.endsWith("</table>\r\n<p>end</p></body></html>\r\n"));
  }
  const TPageSeen third = readPage(folder + "/rp3.htm");
  // The third page was kept under its number but lists only First and Previous.
  EXPECT_EQ(third.links, QStringList({"rp1.htm", "rp2.htm"}));
  // rp2 was written before the failure, so its Next and Last links name rp3.htm and rpLast.htm,
  // although rpLast.htm does not exist.
  EXPECT_EQ(readPage(folder + "/rp2.htm").links, QStringList({"rp1.htm", "rp1.htm", "rp3.htm", "rpLast.htm"}));
}

TEST_P(HtmlPublish, ValuesEscapedSnippetsAsWritten) {
  QString folder;
  // The first value has blanks at both ends and markup characters, the column alias holds '<', one
  // column is NULL and one holds non-ASCII text.
  const QString sql = QStringLiteral("SELECT '  <b>Tom & \"Jerry\"</b>  ' AS \"a<b\", NULL AS n, 'Ünïcödé' AS u");
  // The prefix, with a blank and '#', goes into the file name as written.
  THTMLFmt fmt = pagedTemplate(side, sql, 10, &folder, "x y#");
  // The marker in mixed case is still replaced, as the expectations show.
  fmt.setField(THTMLField::HeaderCell, "<TH Class=Head>::Data</TH>");
  fmt.setField(THTMLField::EvenRow, "<TR CLASS=Even>::data</TR>");
  fmt.setField(THTMLField::EvenColumn, "<TD class=X>::Data</TD>");
  // A snippet without the marker is copied as is; the NULL value in the odd column has nowhere to
  // go.
  fmt.setField(THTMLField::OddColumn, "<td>no marker</td>");
  TXFerHTMLData run(nullptr);
  ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
  // One row and ten rows per page give only the pLast file.
  ASSERT_EQ(run.getPageFiles(), QStringList({folder + "/x y#pLast.htm"}));
  const QByteArray page = ReadTestFile(folder + "/x y#pLast.htm");
  // Column names are escaped like values.
  EXPECT_TRUE(page.contains("<tr><TH Class=Head>a&lt;b</TH><TH Class=Head>n</TH><TH Class=Head>u</TH></tr>\r\n"))
      << page.toStdString();
  // Blanks at both ends of the value are gone and '<', '>', '&' and '"' become entities; the
  // non-ASCII text is written as its UTF-8 bytes.
  EXPECT_TRUE(page.contains("<TR CLASS=Even><TD class=X>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</TD>"
                            "<td>no marker</td><TD class=X>\xc3\x9cn\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9</TD></TR>\r\n"))
      << page.toStdString();

  // Image links go in as written; an empty snippet yields nothing.
  fmt = pagedTemplate(side, side.rowsQuery(3), 2, &folder, "i");
  fmt.setField(THTMLField::NextImage, "img/next.gif");
  fmt.setField(THTMLField::LastImage, "img/last.gif");
  fmt.setField(THTMLField::FirstImage, "img/first.gif");
  // An empty odd-row snippet gives an empty line where the second row would be.
  fmt.setField(THTMLField::OddRow, "");
  ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
  const QByteArray first = ReadTestFile(folder + "/ip1.htm");
  // With images set, Next and Last become img tags with the link text as alt text.
  EXPECT_TRUE(first.contains("colspan=\"2\">  <a href=\"ipLast.htm\"><img src=\"img/next.gif\" alt=\"Next page\" border=\"0\" > </a>  "
                             "<a href=\"ipLast.htm\"><img src=\"img/last.gif\" alt=\"Last page\" border=\"0\" > </a> </td></tr>"))
      << first.toStdString();
  EXPECT_TRUE(first.contains("</tr>\r\n\r\n<tr> <td>&nbsp;")) << "the odd row is an empty line";
  const QByteArray last = ReadTestFile(folder + "/ipLast.htm");
  // First uses its image while Previous, without one, stays text.
  EXPECT_TRUE(last.contains("<a href=\"ip1.htm\"><img src=\"img/first.gif\" alt=\"First page\" border=\"0\"> </a>  "
                            "<a href=\"ip1.htm\">Prev page </a> |</td></tr>"))
      << last.toStdString();
}

TEST_P(HtmlPublish, BorrowedConnectionStaysOpenAndUsable) {
  auto db = side.Connect();
  QString folder;
  const THTMLFmt fmt = pagedTemplate(side, side.rowsQuery(5), 2, &folder);
  TXFerHTMLData run(nullptr);
  // Handing the run an open connection makes it use that one instead of opening its own.
  ASSERT_TRUE(run.publish(fmt, db.get())) << run.getLastError().toStdString();
  EXPECT_EQ(FilesIn(folder), QStringList({"rp1.htm", "rp2.htm", "rpLast.htm"}));
  ASSERT_TRUE(db->IsConnected());
  // A new query on the same connection succeeds, so the run left no open cursor on it.
  ASSERT_TRUE(db->ExecSQL(side.rowsQuery(2))) << "the cursor was closed";
  EXPECT_TRUE(db->Fetch());
  // The second column of the first row reads "row 1".
  EXPECT_EQ(db->GetData(2, 100, "NULL"), "row 1");
  db->CloseCursor();
}

// Each change must make publish fail with a message holding its piece and leave the new folder
// empty.
TEST_P(HtmlPublish, RunsThatCannotPublish) {
  // A path under the test folder that is never created.
  const QString missingInclude = TestTmpDir() + "/no-such.inc";
  struct TCase {
    const char* name;
    std::function<void(THTMLFmt&)> change;
    const char* error;
  } cases[] = {
      {"rows per page 0", [](THTMLFmt& f) { f.setRowsPerPage(0); }, "at least 1"},
      {"rows per page -5", [](THTMLFmt& f) { f.setRowsPerPage(-5); }, "at least 1"},
      {"prefix with a folder", [](THTMLFmt& f) { f.setField(THTMLField::FilePrefix, "sub/r"); }, "path separator"},
      {"prefix with a backslash", [](THTMLFmt& f) { f.setField(THTMLField::FilePrefix, "a\\b"); }, "path separator"},
      {"prefix climbing up", [](THTMLFmt& f) { f.setField(THTMLField::FilePrefix, "..r"); }, "path separator"},
      {"header file missing", [&](THTMLFmt& f) { f.setField(THTMLField::HeaderFile, missingInclude); }, "HTML header file"},
      {"footer file missing", [&](THTMLFmt& f) { f.setField(THTMLField::FooterFile, missingInclude); }, "HTML footer file"},
      {"query fails", [](THTMLFmt& f) { f.setQuery("SELECT * FROM no_such_table"); }, "no_such_table"},
      {"no result columns", [](THTMLFmt& f) { f.setQuery("CREATE TEMPORARY TABLE kh_t (x integer)"); }, "did not return any data"},
      {"data source missing", [](THTMLFmt& f) { f.setField(THTMLField::DataSource, "No Such Data Source"); }, "No Such Data Source"},
      {"target folder missing", [](THTMLFmt& f) { f.setField(THTMLField::TargetFolder, TestTmpDir() + "/no/such/dir"); }, "Cannot write file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(side.name.toStdString()) + ": " + c.name);
    QString folder;
    // Every case starts from a template that would publish 30 rows in three pages, then applies
    // one change.
    THTMLFmt fmt = pagedTemplate(side, side.rowsQuery(30), 10, &folder);
    c.change(fmt);
    TXFerHTMLData run(nullptr);
    run.SetUnattended(true);
    EXPECT_FALSE(run.publish(fmt, nullptr));
    EXPECT_TRUE(run.getLastError().contains(QLatin1String(c.error))) << run.getLastError().toStdString();
    // Every refusal leaves the fresh target folder empty.
    EXPECT_EQ(FilesIn(folder), QStringList()) << "no page, no temporary file";
  }

  // A link planted where a page goes: refused, the link and the file it names left as they were.
  {
    QString folder;
    const THTMLFmt fmt = pagedTemplate(side, side.rowsQuery(30), 10, &folder);
    // A symbolic link at the name of the second page, created by TPlantedLink.
    const planted::TPlantedLink link(folder + "/rp2.htm");
    ASSERT_TRUE(link.Planted());
    TXFerHTMLData run(nullptr);
    run.SetUnattended(true);
    EXPECT_FALSE(run.publish(fmt, nullptr));
    // The run stops at the link with a message saying so.
    EXPECT_TRUE(run.getLastError().contains("It is a symbolic link.")) << run.getLastError().toStdString();
    // An empty string from Damage() is what the test takes to mean the link and its target were
    // left as they were.
    EXPECT_EQ(link.Damage(), QString());
  }

  // A connection handed over that is not connected.
  TDirectDB closed(nullptr, "x", "", "No Such Data Source", true);
  QString folder;
  TXFerHTMLData run(nullptr);
  EXPECT_FALSE(run.publish(pagedTemplate(side, side.rowsQuery(3), 10, &folder), &closed));
  // The exact message for an unconnected connection handed in.
  EXPECT_EQ(run.getLastError(), "Database connection has not been established");
}

// Collects the status texts of a run.
class TStatusLog : public QObject, public TMessageTarget {
public:
  QStringList texts;
  // Takes only WM_JOB_STATUS messages with WParam 0 and records their text; every other message is
  // left unhandled.
  qintptr WndProc(TMessage& msg, bool& handled) override {
    handled = msg.Msg == WM_JOB_STATUS && msg.WParam == 0;
    if (handled)
      texts << msg.Text;
    return 0;
  }
  // Delivered messages go to DispatchMessageEvent first, falling back to QObject's handling.
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
};

// 60 rows by 25 make three pages, so three page statuses; the connection status appears only when
// the run opens its own connection.
TEST_P(HtmlPublish, StatusBeforeTheConnectionAndEveryPage) {
  QString folder;
  const THTMLFmt fmt = pagedTemplate(side, side.rowsQuery(60), 25, &folder);
  TStatusLog log;
  TXFerHTMLData own(&log);
  ASSERT_TRUE(own.publish(fmt, nullptr));
  EXPECT_EQ(log.texts, QStringList({"Establishing database connection.", "Processing page number 1",
                                    "Processing page number 2", "Processing page number 3"}));
  log.texts.clear();
  auto db = side.Connect();
  TXFerHTMLData borrowed(&log);
  ASSERT_TRUE(borrowed.publish(fmt, db.get()));
  EXPECT_EQ(log.texts, QStringList({"Processing page number 1", "Processing page number 2", "Processing page number 3"}));
}

// Names the instances by driver: false SQLite, true PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, HtmlPublish, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---- Every value of a paged publication, read back ------------------------------------------------

// One value of the published table's text column t, as each driver's SQL writes it (nullptr: the
// driver holds no such text), and the text its cell shows once the entities are read back.
struct TTextCase {
  // Names the case in failure messages.
  const char* label;
  // SQL for the value on each driver; nullptr leaves the case out on that driver.
  const char *sqlite, *pg, *maria;
  // Expected cell text after unescape reads the entities back.
  QByteArray shown;
  bool cut = false; // longer than a page shows: the cell holds a start of shown, MaxValueLength bytes or more
};

// 1000 bytes of "ab"; Long3000 below is 3000 bytes of "cd".
const QByteArray Long1000 = QByteArray("ab").repeated(500);
const QByteArray Long3000 = QByteArray("cd").repeated(1500);

// Built once and kept, so the pointers stored in texts stay valid.
const std::vector<TTextCase>& TextCases() {
  static const std::vector<TTextCase> cases = {
      {"NULL", "NULL", "NULL", "NULL", ""},
      {"markup characters", "'<&>\"'", "'<&>\"'", "'<&>\"'", "<&>\""},
      {"blanks at both ends", "'  both ends  '", "'  both ends  '", "'  both ends  '", "both ends"},
      {"two-byte characters", "'Ünïcödé '", "'Ünïcödé '", "'Ünïcödé '", "Ünïcödé"},
      {"line break inside", "'one' || char(13, 10) || 'two'", "'one' || chr(13) || chr(10) || 'two'",
       "concat('one', '\\r\\n', 'two')", "one\r\ntwo"},
      // Bytes a page may not carry or a browser does not show, escaped as a message escapes them.
      {"NUL inside", "'a' || char(0) || '<b>'", nullptr, "'a\\0<b>'", "a\\x00<b>"},
      {"control bytes, a tab kept", "'a' || char(1, 27, 9, 127) || 'b'",
       "'a' || chr(1) || chr(27) || chr(9) || chr(127) || 'b'", "concat('a', char(1, 27, 9, 127 using utf8mb4), 'b')",
       "a\\x01\\x1B\t\\x7Fb"},
      {"C1 control", "'a' || char(133) || 'b'", "'a' || chr(133) || 'b'", "concat('a', char(0xC285 using utf8mb4), 'b')",
       "a\\xC2\\x85b"},
      {"bidirectional override", "'a' || char(8238) || 'b'", "'a' || chr(8238) || 'b'",
       "concat('a', char(0xE280AE using utf8mb4), 'b')", "a\\xE2\\x80\\xAEb"},
      {"a byte of no UTF-8", "'a' || cast(x'ff' AS text) || 'b'", nullptr, nullptr, "a\\xFFb"},
      {"1000 bytes", "replace(hex(zeroblob(500)), '00', 'ab')", "repeat('ab', 500)", "repeat('ab', 500)", Long1000},
      {"3000 bytes", "replace(hex(zeroblob(1500)), '00', 'cd')", "repeat('cd', 1500)", "repeat('cd', 1500)", Long3000,
       true},
  };
  // Each SQL form must yield the same text on its driver.
  return cases;
}

// One value of the binary column b, and its cell: hex digits.
struct TBinaryCase {
  const char *sqlite, *pg, *maria;
  QByteArray shown;
};
// Chosen by id % 3: ids 1, 4, 7 get the five-byte value, 2, 5, 8 the single zero byte, 3, 6, 9
// NULL, which shows as an empty cell.
const TBinaryCase BinaryCases[] = {
    {"NULL", "NULL", "NULL", ""},
    {"x'003C26FF41'", "'\\x003c26ff41'::bytea", "x'003C26FF41'", "003C26FF41"},
    {"x'00'", "'\\x00'::bytea", "x'00'", "00"},
};

// Runs once per driver kind with a fresh database holding table vals.
class HtmlPublishValues : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    KORVEL_REQUIRE_DRIVER(GetParam());
    const TDriverKind kind = GetParam();
    // Keeps the cases this driver can produce, each with its SQL.
    for (const TTextCase& c : TextCases())
      if (const char* sql = kind == TDriverKind::SQLite ? c.sqlite : kind == TDriverKind::PostgreSQL ? c.pg : c.maria)
        texts.push_back({&c, sql});
    side.name = QString::fromStdString(DriverKindName(kind));
    side.user = "anyone";
    // A new database per test, so vals does not exist yet.
    side.dsn = kind == TDriverKind::SQLite       ? NewSqliteDsn()
               : kind == TDriverKind::PostgreSQL ? NewPgDatabaseDsn("pages")
                                                 : NewMariaDatabaseDsn("pages");
    if (kind == TDriverKind::PostgreSQL) {
      side.user = PgInfo().User;
      side.password = PgInfo().Password;
    } else if (kind == TDriverKind::MariaDB) {
      side.user = MariaInfo().User;
      side.password = MariaInfo().Password;
    }
    // Two rounds of every text case, beside the binary cases in turn; the id counts from 1.
    auto db = side.Connect();
    const char* types = kind == TDriverKind::SQLite       ? "id integer PRIMARY KEY, t text, b blob"
                        : kind == TDriverKind::PostgreSQL ? "id integer PRIMARY KEY, t text, b bytea"
                                                          : "id integer PRIMARY KEY, t text, b varbinary(16)";
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("CREATE TABLE vals (%1)").arg(QLatin1String(types))));
    // The cursor is closed after each statement before the next one runs.
    db->CloseCursor();
    // Every text case twice: SQLite has all 12, so 24 rows; PostgreSQL lacks two, giving 20;
    // MariaDB lacks one, giving 22.
    rows = 2 * int(texts.size());
    for (int id = 1; id <= rows; ++id) {
      // Binary values cycle by id % 3, while text cycles by (id - 1) % count, so the two combine
      // differently across the rows.
      const TBinaryCase& b = BinaryCases[id % std::size(BinaryCases)];
      const char* bin = kind == TDriverKind::SQLite ? b.sqlite : kind == TDriverKind::PostgreSQL ? b.pg : b.maria;
      const QString sql = QStringLiteral("INSERT INTO vals VALUES (%1, %2, %3)")
                              .arg(id)
                              .arg(QString::fromUtf8(texts[size_t((id - 1) % texts.size())].second), QLatin1String(bin));
      ASSERT_TRUE(db->ExecSQL(sql)) << sql.toStdString();
      db->CloseCursor();
    }
  }

  // The cells row id must show: its id, its text, its binary value in hex digits.
  const TTextCase& textOf(int id) const { return *texts[size_t((id - 1) % texts.size())].first; }
  // Same rule as the insert above, so the expectation matches the stored row.
  const TBinaryCase& binaryOf(int id) const { return BinaryCases[id % std::size(BinaryCases)]; }

  TSide side;
  // Each case paired with the SQL this driver uses for it.
  std::vector<std::pair<const TTextCase*, const char*>> texts; // the cases of this driver, with its SQL
  // Row count set in SetUp, used for the page sizes.
  int rows = 0;
};

// The value of a cell with the entities the writer makes read back; false when the cell holds a
// character that should have been an entity, an entity the writer does not make, or a control
// byte but a tab or a line break.
bool unescape(QByteArrayView cell, QByteArray& value) {
  // Cleared first, so a rejected cell leaves no value from an earlier call.
  value.clear();
  for (qsizetype i = 0; i < cell.size(); ++i) {
    const char ch = cell[i];
    // These characters must appear only as entities.
    if (ch == '<' || ch == '>' || ch == '"')
      return false;
    // Control bytes other than tab, CR and LF, and DEL, must have been turned into visible
    // escapes.
    if ((uchar(ch) < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') || ch == 0x7F)
      return false;
    if (ch != '&') {
      value += ch;
      continue;
    }
    // Tries each of the four entities the writer makes; a match adds its character and moves i to
    // the entity's last byte. E.g. "&amp;" at i adds '&', adds 4 to i, and the loop's increment
    // moves past it.
    bool known = false;
    for (const auto& [entity, character] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}})
      if (cell.sliced(i).startsWith(entity)) {
        value += character;
        i += qsizetype(strlen(entity)) - 1;
        known = true;
        break;
      }
    // Any other entity, such as &nbsp;, fails the cell.
    if (!known)
      return false;
  }
  return true;
}

TEST_P(HtmlPublishValues, EveryPageHoldsItsRowsExactly) {
  // Three columns: id, t and b.
  const QByteArray headerRow = "<tr><th>id</th><th>t</th><th>b</th></tr>\r\n";
  const QByteArray spacer = "<tr> <td>&nbsp; </td></tr> \r\n";
  const QByteArray header = "<html><head><title>Report</title></head><body>\r\n<table>\r\n";
  const QByteArray footer = "</table>\r\n<p>end</p></body></html>\r\n";
  // 1, 4 and 7 rows per page, exactly the row count, one more, and -1. With 24 rows and 7 per
  // page, pages are (24 + 6) / 7 = 4: vp1 to vp3, and vpLast with 3 rows.
  for (const int perPage : {1, 4, 7, rows, rows + 1, -1}) {
    SCOPED_TRACE(side.name.toStdString() + ", rows per page " + std::to_string(perPage));
    QString folder;
    THTMLFmt fmt = pagedTemplate(side, "SELECT id, t, b FROM vals ORDER BY id", perPage, &folder, "v");
    // The odd column gets a class of its own, so the column alternation can be checked.
    fmt.setField(THTMLField::OddColumn, "<td class=\"o\">::DATA</td>");
    TXFerHTMLData run(nullptr);
    ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
    EXPECT_EQ(run.getRowCount(), rows);

    // Rounds up; -1 and any size of at least the row count give one page.
    const int pages = perPage == -1 ? 1 : (rows + perPage - 1) / perPage;
    QStringList files;
    for (int i = 1; i < pages; ++i)
      files << QStringLiteral("vp%1.htm").arg(i);
    files << "vpLast.htm";
    QStringList written;
    for (const QString& path : run.getPageFiles())
      written << QFileInfo(path).fileName();
    ASSERT_EQ(written, files);
    // Only a count, since the names were checked just above.
    EXPECT_EQ(FilesIn(folder).size(), pages) << "no temporary file left behind";

    // Counts on across pages, so the rows of each page must follow the previous page's.
    int id = 0;
    for (int i = 0; i < pages; ++i) {
      SCOPED_TRACE(files[i].toStdString());
      const QByteArray page = ReadTestFile(folder + '/' + files[i]);
      EXPECT_EQ(FileMode(folder + '/' + files[i]), 0600);
      ASSERT_TRUE(page.startsWith(header + headerRow)) << page.left(200).toStdString();
      // Parsing starts right after the header and the header row.
      qsizetype at = header.size() + headerRow.size();
      // The rows, each one line of cells: even and odd rows and columns in turn from the page's
      // start, every value whole and escaped, nothing between the rows.
      for (int j = 0; page.sliced(at).startsWith("<tr class="); ++j) {
        ++id;
        SCOPED_TRACE("row " + std::to_string(id));
        const QByteArray open = j % 2 ? "<tr class=\"o\">" : "<tr class=\"e\">";
        ASSERT_TRUE(page.sliced(at).startsWith(open));
        at += open.size();
        QList<QByteArray> cells;
        for (int c = 0; c < 3; ++c) {
          const QByteArray cellOpen = c % 2 ? "<td class=\"o\">" : "<td>";
          ASSERT_TRUE(page.sliced(at).startsWith(cellOpen)) << page.mid(at, 40).toStdString();
          at += cellOpen.size();
          // Values hold no '<', so the first "</td>" after the cell's start ends the cell.
          const qsizetype end = page.indexOf("</td>", at);
          ASSERT_GE(end, 0);
          QByteArray value;
          EXPECT_TRUE(unescape(page.sliced(at, end - at), value)) << page.mid(at, end - at).toStdString();
          cells << value;
          // 5 skips "</td>".
          at = end + 5;
        }
        ASSERT_TRUE(page.sliced(at).startsWith("</tr>\r\n"));
        // 7 skips "</tr>" and its CR LF; the next row must follow directly.
        at += 7;
        EXPECT_EQ(cells[0], QByteArray::number(id));
        const TTextCase& text = textOf(id);
        // A cut cell must be a start of the full text, at least MaxValueLength bytes long.
        if (text.cut) {
          EXPECT_TRUE(text.shown.startsWith(cells[1])) << text.label;
          EXPECT_GE(cells[1].size(), TXFerHTMLData::MaxValueLength) << text.label;
        } else {
          EXPECT_EQ(cells[1], text.shown) << text.label;
        }
        // Hex digits compared in upper case, so either case passes.
        EXPECT_EQ(cells[2].toUpper(), binaryOf(id).shown);
      }
      // After page i the last id is min(rows, (i + 1) * perPage); with 24 rows by 7, page 3 ends
      // at 24.
      EXPECT_EQ(id, std::min(rows, perPage == -1 ? rows : (i + 1) * perPage)) << "the page's rows, in order";
      // The spacer, the links and the footer close the page.
      ASSERT_TRUE(page.sliced(at).startsWith(spacer)) << page.mid(at, 80).toStdString();
      at += spacer.size();
      // colspan is the result's column count, 3 here.
      QByteArray links = "<tr><td align=\"center\" colspan=\"3\"> ";
      if (i > 0)
        links += " <a href=\"vp1.htm\">First page </a> | <a href=\"" + files[i - 1].toUtf8() + "\">Prev page </a> |";
      if (i + 1 < pages)
        links += " <a href=\"" + files[i + 1].toUtf8() + "\">Next page </a> | <a href=\"vpLast.htm\">Last page </a> |";
      // After the links, only the footer may remain in the file.
      EXPECT_EQ(page.sliced(at), links + "</td></tr>\r\n" + footer);
    }
    EXPECT_EQ(id, rows) << "every row on a page";
  }
}

// One instance per driver kind, named after it.
INSTANTIATE_TEST_SUITE_P(Drivers, HtmlPublishValues, ::testing::ValuesIn(AllDriverKinds()),
                         [](const ::testing::TestParamInfo<TDriverKind>& i) { return DriverKindName(i.param); });

// ---- A page as a browser engine reads it -------------------------------------------------------

// The text content of the cells of every table row of the DOM the browser serialised.
QList<QStringList> domRows(const QString& dom) {
  // Reads the browser's serialised DOM back into text: cells of each row, tags stripped, entities
  // decoded, blanks trimmed.
  QList<QStringList> rows;
  // Lazy and across lines, so each match ends at its own row's close.
  static const QRegularExpression tr(QStringLiteral("<tr[^>]*>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression cell(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  for (auto r = tr.globalMatch(dom); r.hasNext();) {
    QStringList cells;
    for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();) {
      QString text = c.next().captured(1);
      text.remove(tag);
      // &amp; is replaced last, so a literal "&lt;" in the text, serialised as "&amp;lt;", is not
      // decoded twice.
      text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&nbsp;", " ").replace("&amp;", "&");
      cells << text.trimmed();
    }
    rows << cells;
  }
  return rows;
}

TEST(HtmlPage, ABrowserEngineSeesTheCellsAndLinks) {
  const TSide side = sqliteSide();
  QString folder;
  // A value made of closing tags, a script element and an ampersand, to see whether the browser
  // parses it as text.
  const QString hostile = "</td></tr></table><script>document.title='owned'</script><b>x & y</b>";
  // Single quotes are doubled for the SQL literal; the alias holds markup too. Two rows by one per
  // page give bp1 and bpLast.
  const QString sql = QStringLiteral("SELECT 1 AS id, '%1' AS \"<i>note</i>\" UNION ALL SELECT 2, 'plain' ORDER BY 1")
                          .arg(QString(hostile).replace("'", "''"));
  THTMLFmt fmt = pagedTemplate(side, sql, 1, &folder, "b");
  // An empty header or footer file name selects the built-in header and footer, whose title is
  // checked below.
  fmt.setField(THTMLField::HeaderFile, "");  // the built-in header and footer
  fmt.setField(THTMLField::FooterFile, "");
  fmt.setField(THTMLField::EvenRow, "<tr>::DATA</tr>");
  fmt.setField(THTMLField::OddRow, "<tr>::DATA</tr>");
  TXFerHTMLData run(nullptr);
  ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();

  QString error;
  // BrowserDom returns the serialised DOM, or an empty string with a reason in error.
  const QString dom = BrowserDom(folder + "/bp1.htm", &error);
  ASSERT_FALSE(dom.isEmpty()) << error.toStdString();
  ASSERT_TRUE(dom.contains("<title>SQL query result</title>")) << dom.toStdString();
  // Had the value become markup, a script element would appear in the DOM.
  EXPECT_FALSE(dom.contains("<script")) << "the value's script never became an element";
  const QList<QStringList> rows = domRows(dom);
  // Header row, data row, spacer and navigation row.
  ASSERT_GE(rows.size(), 4) << dom.toStdString();
  EXPECT_EQ(rows[0], QStringList({"id", "<i>note</i>"}));
  // The whole value appears as the text of a single cell.
  EXPECT_EQ(rows[1], QStringList({"1", hostile}));
  EXPECT_EQ(rows[3].size(), 1) << "the navigation cell";
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  QStringList links;
  for (auto m = href.globalMatch(dom); m.hasNext();)
    links << m.next().captured(1);
  // The first of two pages has only Next and Last, both pointing at bpLast.htm.
  EXPECT_EQ(links, QStringList({"bpLast.htm", "bpLast.htm"}));
}

} // namespace
