// Printing pages, read back from the PDF files they make: the page helpers (mapping, cell texts by
// their alignment codes, wrapped measures), the result grid printer (bands and sheets, page
// labels, the title and the SQL on the first sheet only, every cell once, alternate colours,
// columns and rows too big for a page, a printer that cannot start), the grid print settings, the
// grid print dialog and the catalog printing wizard.
#include "test_printing_shared.h"

#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Tdbobjects.h"
#include "export/GPrnWiz.h"
#include "export/Gridprnt.h"
#include "export/Kvlcfg.h"
#include "export/PrintWiz.h"
#include "support/FormSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// ---- Page helpers -----------------------------------------------------------------------------

TEST(PageHelpers, TextsSitWhereTheirCodesPutThem) {
  // Sends printing to a new PDF; PointScale is zeroed first so a value left by another test cannot
  // pass the check that mapping sets it.
  const QString pdf = PrintToNewPdf(QStringLiteral("helpers"));
  TPrintJob job(Printer(), QStringLiteral("helpers"));
  PointScale = 0;
  ASSERT_FALSE(job.Printing());
  ASSERT_TRUE(SetPrinterThousandthsInch(job)) << job.ErrorText().toStdString();
  EXPECT_TRUE(job.Printing()) << "mapping starts the job";
  // PointScale is 1000 over the PDF resolution, so page units are thousandths of an inch.
  EXPECT_FLOAT_EQ(PointScale, 1000.0f / PdfResolution);
  TCanvas& c = job.Canvas();
  SetFont(c, QStringLiteral("Arial"), 10);
  const int h = c.TextHeight(QStringLiteral("X"));
  const int wRight = c.TextWidth(QStringLiteral("RightMiddle"));
  const int wCentre = c.TextWidth(QStringLiteral("Centred"));
  // Arguments are left, top, right, bottom, a horizontal code, a vertical code and the text. Going
  // by the expected corners below: horizontal 0 insets by left/100, 1 ends at right, 2 centres;
  // vertical 0 insets by top/100, 1 centres, 2 ends at bottom.
  DrawCellText(c, 1000, 5000, 7500, 5200, 0, 1, QStringLiteral("LeftMiddle"), false);
  DrawCellText(c, 6000, 10150, 7500, 10500, 1, 1, QStringLiteral("RightMiddle"), false);
  DrawCellText(c, 2000, 4000, 6500, 4300, 2, 1, QStringLiteral("Centred"), false);
  DrawCellText(c, 500, 2000, 4000, 2400, 0, 2, QStringLiteral("Bottom"), false);
  DrawCellText(c, 1000, 3000, 4000, 3200, 0, 0, QStringLiteral("TopLeft"), false);
  DrawCellText(c, 7000, 1000, 8000, 1200, 7, 9, QStringLiteral("Unlisted"), false);
  ASSERT_TRUE(job.EndDoc()) << job.ErrorText().toStdString();

  const QList<TPdfWord> words = PdfWords(pdf, 1);
  // Expected top-left corners in page units; e.g. "Centred" in 2000 to 6500 starts at 2000 + 2250
  // - wCentre/2, and "TopLeft" with top 3000 sits at 3030.
  const struct {
    const char* text;
    int left, top;
  } cases[] = {
      {"LeftMiddle", 1010, 5000 + (200 - h) / 2},       // inset by a hundredth of left
      {"RightMiddle", 7500 - wRight, 10150 + (350 - h) / 2},
      {"Centred", 2000 + 4500 / 2 - wCentre / 2, 4000 + (300 - h) / 2},
      {"Bottom", 505, 2400 - h},
      {"TopLeft", 1010, 3030},
      {"Unlisted", 7070, 1010}, // codes not listed act as 0
  };
  // Each text must appear once, within 20 units of its expected corner.
  for (const auto& k : cases) {
    const QList<TPdfWord> found = FindWords(words, QString::fromLatin1(k.text));
    ASSERT_EQ(found.size(), 1) << k.text;
    EXPECT_NEAR(found[0].Left, k.left, 20) << k.text;
    EXPECT_NEAR(found[0].Top, k.top, 20) << k.text;
  }
}

TEST(PageHelpers, WrappedMeasureKeepsTheCornerAndGrowsToTheText) {
  PrintToNewPdf(QStringLiteral("measure"));
  TPrintJob job(Printer());
  ASSERT_TRUE(SetPrinterThousandthsInch(job));
  TCanvas& c = job.Canvas();
  SetFont(c, QStringLiteral("Arial"), 8);

  // A bottom far below and a bottom of 0 both end as Top plus the text's height: the call keeps
  // Left and Top and sets Bottom from the text.
  TPageRect one{1000, 2000, 3000, 99999};
  MeasureWrappedText(c, one, QStringLiteral("short"));
  EXPECT_EQ(one.Left, 1000);
  EXPECT_EQ(one.Top, 2000);
  EXPECT_EQ(one.Bottom - one.Top, c.TextHeight(QStringLiteral("short"))) << "the bottom passed in does not count";
  EXPECT_LE(one.Right, 3000);

  TPageRect three{1000, 2000, 3000, 0};
  // The long text wraps inside the 2000-unit width into three lines or more, and Right stays
  // inside.
  MeasureWrappedText(c, three, QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"));
  EXPECT_GT(three.Bottom - three.Top, 2 * (one.Bottom - one.Top)) << "three lines or more";
  EXPECT_LE(three.Right, 3000);

  TPageRect word{1000, 2000, 1300, 0};
  // A single word wider than 300 units cannot wrap, so Right grows past the rectangle while the
  // height stays one line.
  MeasureWrappedText(c, word, QStringLiteral("incomprehensibilities"));
  EXPECT_GT(word.Right, 1300) << "a word wider than the rectangle widens it";
  EXPECT_EQ(word.Bottom - word.Top, one.Bottom - one.Top);
  // Abort ends the job without finishing the document.
  job.Abort();
}

TEST(PageHelpers, AJobThatCannotStartSaysWhyAndLeavesNoFile) {
  // A file in a folder that does not exist: the job fails to start, gives its reason in ErrorText
  // and creates no file.
  const QString missing = TestTmpDir() + QStringLiteral("/no such folder/out.pdf");
  PrintToPdfFile(missing);
  TPrintJob job(Printer());
  EXPECT_FALSE(SetPrinterThousandthsInch(job));
  EXPECT_FALSE(job.Printing());
  EXPECT_FALSE(job.ErrorText().isEmpty());
  EXPECT_FALSE(QFile::exists(missing));

  // An abandoned job leaves the file it would replace as it was.
  const QString pdf = PrintToNewPdf(QStringLiteral("kept"));
  // The target gets the content "old" before an abandoned job is tried on it.
  QFile old(pdf);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  {
    // This job goes out of scope with text drawn but no EndDoc, and the old file must be left as
    // it was.
    TPrintJob abandoned(Printer());
    ASSERT_TRUE(SetPrinterThousandthsInch(abandoned));
    abandoned.Canvas().TextOut(1000, 1000, QStringLiteral("never"));
  }
  QFile kept(pdf);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old"));
  kept.close();

  // A finished job replaces it, private to the user.
  TPrintJob job2(Printer());
  // A job that reaches EndDoc replaces the file, and the new file grants no read or write to group
  // or others.
  ASSERT_TRUE(SetPrinterThousandthsInch(job2));
  job2.Canvas().TextOut(1000, 1000, QStringLiteral("replaced"));
  ASSERT_TRUE(job2.EndDoc());
  EXPECT_EQ(PdfText(pdf, 1).trimmed(), QStringLiteral("replaced"));
  EXPECT_EQ(QFileInfo(pdf).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

TEST(PageHelpers, WhereNoPrinterExistsAPdfFileIsAskedFor) {
  Prompts().Clear();
  // A PDF printer with no output file name makes EnsurePrintTarget ask for a file.
  Printer().setOutputFormat(QPrinter::PdfFormat);
  Printer().setOutputFileName(QString());
  // With no answer queued the prompt counts as cancelled, so the call returns false after exactly
  // one prompt.
  EXPECT_FALSE(EnsurePrintTarget(nullptr)) << "cancelled";
  ASSERT_EQ(Prompts().Asked().size(), 1);
  const QString file = NewTmpDir(QStringLiteral("ask")) + QStringLiteral("/chosen.pdf");
  // The queued answer becomes the printer's output file.
  Prompts().AnswerFile(file);
  EXPECT_TRUE(EnsurePrintTarget(nullptr));
  EXPECT_EQ(Printer().outputFileName(), file);
  Prompts().Clear();
  // Once a file is set, later calls return true without asking.
  EXPECT_TRUE(EnsurePrintTarget(nullptr)) << "a target chosen stays";
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// ---- Result grid printer ------------------------------------------------------------------------

// A grid of cols columns (headers "H0" ...) and rows data rows with the texts "r<row>c<col>", all
// columns pixelWidth wide, with spare empty rows below.
std::unique_ptr<TGridModel> MakeGrid(int cols, int rows, int pixelWidth = 144, int spare = 0) {
  // Row 0 holds the headers and rows 1 to rows the data, so the grid has rows + 1 + spare rows;
  // e.g. MakeGrid(3, 5, 100, 9) has 15 rows, the last 9 empty. SetCell takes column, then row.
  auto g = std::make_unique<TGridModel>();
  g->SetColCount(cols);
  g->SetRowCount(rows + 1 + spare);
  for (int c = 0; c < cols; ++c) {
    g->SetColWidth(c, pixelWidth);
    g->SetCell(c, 0, QStringLiteral("H%1").arg(c));
    for (int r = 1; r <= rows; ++r)
      g->SetCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
  }
  return g;
}

// Where each word of every page stands: text -> (page, word).
QMultiMap<QString, std::pair<int, TPdfWord>> WordsByText(const QString& pdf) {
  // A multimap, so a text printed on several pages, such as a header, keeps one entry per
  // occurrence; pages are counted from 1.
  QMultiMap<QString, std::pair<int, TPdfWord>> out;
  for (int p = 1, n = PdfPages(pdf); p <= n; ++p)
    for (const TPdfWord& w : PdfWords(pdf, p))
      out.insert(w.Text, {p, w});
  return out;
}

TEST(GridPrinter, TenColumnsOfOneAndAHalfInchesMakeTwoSheetsPerBand) {
  const QString pdf = PrintToNewPdf(QStringLiteral("tencols"));
  auto grid = MakeGrid(10, 100);
  TStringGridPrinter printer(grid.get(), 4000);
  // Columns of 144 pixels measure 1500 units, an inch and a half, each.
  EXPECT_EQ(printer.ColumnWidths(), QVector<int>(10, 1500));
  // Arguments are font name, size, alternate colours, title and SQL; here there is neither title
  // nor SQL.
  ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, true, QString(), QString())) << printer.ErrorText().toStdString();
  // 100 rows make two bands and ten columns two sheets, so four pages labelled "Page band-sheet".
  ASSERT_EQ(PdfPages(pdf), 4);
  const QStringList labels = {"Page 1-1", "Page 1-2", "Page 2-1", "Page 2-2"};
  for (int p = 1; p <= 4; ++p) {
    const QString text = PdfText(pdf, p);
    EXPECT_TRUE(text.contains(labels[p - 1])) << "page " << p;
    // Each page must carry its own label and no other page's.
    for (const QString& other : labels) {
      if (other != labels[p - 1]) {
        EXPECT_FALSE(text.contains(other)) << "page " << p << " " << other.toStdString();
      }
    }
  }
  // Every header on each sheet of its columns, every cell once on the page of its band and sheet:
  // a band holds the rows 1 to 77 (rows of one line are 125 tall from 750; the sheet ends after
  // the row whose bottom + 250 passes the bottom margin, the row ending at 10375).
  const auto where = WordsByText(pdf);
  // Headers repeat once per band, so each appears twice.
  for (int c = 0; c < 10; ++c) {
    const auto headers = where.values(QStringLiteral("H%1").arg(c));
    ASSERT_EQ(headers.size(), 2) << "H" << c;
    for (int r = 1; r <= 100; ++r) {
      const QString cell = QStringLiteral("r%1c%2").arg(r).arg(c);
      const auto found = where.values(cell);
      ASSERT_EQ(found.size(), 1) << cell.toStdString();
      // Band 1 holds rows 1 to 77 and sheet 1 columns 0 to 4; e.g. r80c7 lands on page 2 + 2 = 4
      // and r3c1 on page 0 + 1 = 1.
      const int page = (r <= 77 ? 0 : 2) + (c < 5 ? 1 : 2);
      EXPECT_EQ(found[0].first, page) << cell.toStdString();
    }
  }
  // The first column of the second sheet starts at the left margin, its header row at the first's.
  const TPdfWord h0 = where.values(QStringLiteral("H0")).first().second;
  const TPdfWord h5 = where.values(QStringLiteral("H5")).first().second;
  // Sheet 2's first column starts where sheet 1's did, at the left margin 500 plus the 5 inset.
  EXPECT_NEAR(h5.Left, h0.Left, 10);
  EXPECT_NEAR(h5.Top, h0.Top, 10);
  EXPECT_NEAR(h0.Left, 505, 20);
}

TEST(GridPrinter, TitleAndSqlStandOnTheFirstSheetOnly) {
  const QString sql = QStringLiteral("select customer, total from orders where total > 1000");
  const struct {
    const char* title;
    int sqlTop;
  } cases[] = {{"Quarterly Orders", 1250}, {"", 500}};
  // sqlTop is where "Printing" should stand: 1250 below a title, 500 at the top margin without
  // one.
  for (const auto& k : cases) {
    const QString title = QString::fromLatin1(k.title);
    const QString pdf = PrintToNewPdf(QStringLiteral("title"));
    auto grid = MakeGrid(10, 100);
    TStringGridPrinter printer(grid.get(), 4000);
    ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, false, title, sql));
    const QStringList pages = PdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 4) << k.title;
    // "Printing results for:" and the SQL appear once, on page 1 only, along with the title when
    // there is one.
    EXPECT_EQ(pages[0].count(QStringLiteral("Printing results for:")), 1) << k.title;
    EXPECT_EQ(pages[0].count(QStringLiteral("orders where total")), 1) << k.title;
    if (!title.isEmpty()) {
      EXPECT_EQ(pages[0].count(title), 1);
    }
    for (int p = 1; p < pages.size(); ++p) {
      EXPECT_FALSE(pages[p].contains(QStringLiteral("Printing results for:"))) << k.title << " page " << p + 1;
      EXPECT_FALSE(pages[p].contains(QStringLiteral("orders where"))) << k.title << " page " << p + 1;
      if (!title.isEmpty()) {
        EXPECT_FALSE(pages[p].contains(title)) << "page " << p + 1;
      }
    }
    const QList<TPdfWord> first = PdfWords(pdf, 1);
    const auto printing = FindWords(first, QStringLiteral("Printing"));
    ASSERT_EQ(printing.size(), 1);
    // Centred vertically in a box of 125 from the top given.
    EXPECT_NEAR(printing[0].Top, k.sqlTop, 30) << k.title;
    // On the second sheet the header row starts as low as on the first.
    const auto h0 = FindWords(first, QStringLiteral("H0"));
    // The header row on sheet 2 lines up with sheet 1's, below the title and SQL block that only
    // sheet 1 carries.
    const auto h5 = FindWords(PdfWords(pdf, 2), QStringLiteral("H5"));
    ASSERT_EQ(h0.size(), 1);
    ASSERT_EQ(h5.size(), 1);
    EXPECT_NEAR(h5[0].Top, h0[0].Top, 10) << k.title;
    EXPECT_GT(h0[0].Top, printing[0].Top);
    // The second band's header row is at the top margin.
    const auto h0band2 = FindWords(PdfWords(pdf, 3), QStringLiteral("H0"));
    ASSERT_EQ(h0band2.size(), 1);
    // The second band has no title or SQL, so its header row sits at the top margin 500.
    EXPECT_NEAR(h0band2[0].Top, 500 + (125 - 121) / 2, 30);
  }
}

TEST(GridPrinter, TrailingEmptyRowsAreLeftOut) {
  const struct {
    int rows, spare, lastRow;
  } cases[] = {{5, 9, 5}, {0, 9, 1}, {1, 0, 1}, {0, 0, 1}};
  // Each case gives rows, spare and the LastRow expected: empty rows at the end are dropped, and a
  // grid with no data rows still reports row 1.
  for (const auto& k : cases) {
    const QString pdf = PrintToNewPdf(QStringLiteral("trailing"));
    auto grid = MakeGrid(3, k.rows, 100, k.spare);
    TStringGridPrinter printer(grid.get(), 4000);
    ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, true, QString(), QString()));
    EXPECT_EQ(printer.LastRow(), k.lastRow) << k.rows << " rows, " << k.spare << " spare";
    // Every case fits on one page labelled "Page 1-1".
    EXPECT_EQ(PdfPages(pdf), 1);
    const QString text = PdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("H2")));
    for (int r = 1; r <= k.rows; ++r)
      EXPECT_TRUE(text.contains(QStringLiteral("r%1c2").arg(r))) << r;
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1-1")));
  }
}

TEST(GridPrinter, AlternateRowsAreSilver) {
  for (const bool alternate : {true, false}) {
    const QString pdf = PrintToNewPdf(QStringLiteral("colours"));
    auto grid = MakeGrid(3, 4);
    TStringGridPrinter printer(grid.get(), 4000);
    ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, alternate, QString(), QString()));
    // At 100 dots per inch one dot is 10 units. Data rows from 750, 125 tall; look right of the
    // texts of column 0 (500 to 2000).
    const QImage page = PdfPageImage(pdf, 1, 100);
    ASSERT_FALSE(page.isNull());
    // Turns page units into pixels at 100 dots per inch: (1900, 810) reads pixel (190, 81).
    auto at = [&](int x, int y) { return page.pixelColor(x / 10, y / 10); };
    // y 560 falls in the header row, above 750.
    const QColor header = at(1900, 560);
    EXPECT_LT(header.lightness(), 40) << "the header row is black";
    // 810, 940, 1060 and 1190 fall in data rows 1 to 4 (750 to 875, 875 to 1000, 1000 to 1125,
    // 1125 to 1250).
    const QColor row1 = at(1900, 810), row2 = at(1900, 940), row3 = at(1900, 1060), row4 = at(1900, 1190);
    EXPECT_EQ(row1, QColor(Qt::white));
    EXPECT_EQ(row3, QColor(Qt::white));
    // With alternate colours rows 2 and 4 are silver, about 192 in each channel, and rows 1 and 3
    // white; without, all four are white.
    if (alternate) {
      EXPECT_NEAR(row2.red(), 192, 4);
      EXPECT_NEAR(row2.green(), 192, 4);
      EXPECT_NEAR(row4.blue(), 192, 4);
    } else {
      EXPECT_EQ(row2, QColor(Qt::white));
      EXPECT_EQ(row4, QColor(Qt::white));
    }
  }
}

TEST(GridPrinter, AWrappedRowIsAsTallAsItsLinesAndABreak) {
  const QString pdf = PrintToNewPdf(QStringLiteral("wrapped"));
  auto grid = MakeGrid(2, 3);
  // Column 1 of row 1 holds three lines, so row 1 grows to three lines tall.
  grid->SetCell(1, 1, QStringLiteral("first\nsecond\nthird"));
  TStringGridPrinter printer(grid.get(), 4000);
  ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, false, QString(), QString()));
  const QList<TPdfWord> words = PdfWords(pdf, 1);
  const auto first = FindWords(words, QStringLiteral("first"));
  const auto third = FindWords(words, QStringLiteral("third"));
  const auto r2 = FindWords(words, QStringLiteral("r2c0"));
  const auto r1 = FindWords(words, QStringLiteral("r1c0"));
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(third.size(), 1);
  ASSERT_EQ(r1.size(), 1);
  ASSERT_EQ(r2.size(), 1);
  // Row 2 starts below the three lines of row 1 and a gap of 125.
  const int threeLines = third[0].Bottom - first[0].Top;
  // Row 2 starts three lines plus 125 below row 1, within 30 units.
  EXPECT_NEAR(r2[0].Top - r1[0].Top, threeLines + 125, 30);
}

TEST(GridPrinter, PrintingEndsWithAColumnWiderAndARowTallerThanThePage) {
  const QString pdf = PrintToNewPdf(QStringLiteral("huge"));
  // 20000 is passed where other tests pass 4000, and each column of 1000 pixels is wider than a
  // page.
  auto grid = MakeGrid(2, 3, 1000); // 10.4 inches each
  grid->SetCell(0, 1, QStringLiteral("short"));
  QStringList lines;
  for (int i = 1; i <= 300; ++i)
    lines << QStringLiteral("line%1").arg(i);
  grid->SetCell(0, 2, lines.join(u'\n'));
  grid->SetCell(0, 3, QStringLiteral("after"));
  TStringGridPrinter printer(grid.get(), 20000);
  ASSERT_TRUE(printer.print(QStringLiteral("Arial"), 8, false, QString(), QString()));
  // Each column alone on its sheet; the tall row alone in its band, cut at the footer.
  const QStringList pages = PdfPageTexts(pdf);
  // Three rows and two columns make three bands of two sheets; the row of 300 lines fills band 2
  // alone and is cut at the footer, so "line300" never prints.
  ASSERT_EQ(pages.size(), 6);
  const QStringList labels = {"Page 1-1", "Page 1-2", "Page 2-1", "Page 2-2", "Page 3-1", "Page 3-2"};
  for (int p = 0; p < 6; ++p)
    EXPECT_TRUE(pages[p].contains(labels[p])) << p + 1;
  EXPECT_TRUE(pages[0].contains(QStringLiteral("short")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("line1\n")));
  EXPECT_TRUE(pages[4].contains(QStringLiteral("after")));
  // Every cell prints once: line1 only on page 3, and the row 1 and row 3 texts of column 1 once
  // each.
  EXPECT_EQ(pages.join(QString()).count(QStringLiteral("line1\n")), 1);
  EXPECT_EQ(pages.join(QString()).count(QStringLiteral("r1c1")), 1);
  EXPECT_EQ(pages.join(QString()).count(QStringLiteral("r3c1")), 1);
  EXPECT_FALSE(pages[2].contains(QStringLiteral("line300"))) << "cut at the footer";
}

TEST(GridPrinter, APrinterThatCannotStartIsAnError) {
  // Output to a folder that does not exist: print returns false with a reason and leaves no file.
  const QString missing = TestTmpDir() + QStringLiteral("/absent/grid.pdf");
  PrintToPdfFile(missing);
  auto grid = MakeGrid(2, 2);
  TStringGridPrinter printer(grid.get(), 4000);
  EXPECT_FALSE(printer.print(QStringLiteral("Arial"), 8, true, QString(), QString()));
  EXPECT_FALSE(printer.ErrorText().isEmpty());
  EXPECT_FALSE(QFile::exists(missing));
}

// ---- Settings ---------------------------------------------------------------------------------------

class GridPrintSettings : public ::testing::Test {
protected:
  // Each of the five grid print settings is written as an empty text, so every test starts from
  // the defaults read below.
  void SetUp() override {
    Prompts().Clear();
    for (const char* v : {"GPAlternateColor", "GPFontName", "GPFontSize", "GPMaxColWidth", "GPPrintSQL"})
      WriteSetting(QString::fromLatin1(v), QString());
  }
  // The shared configuration object that the getters and setters read and write.
  KorvelConfiguration& config = KorvelConfiguration::getInstance();
};

TEST_F(GridPrintSettings, DefaultsAndWhatTheStoredTextsReadAs) {
  // Defaults: alternate colours on, Arial 8, columns up to 4 inches, SQL printed.
  EXPECT_TRUE(config.getAlternateColor());
  EXPECT_EQ(config.getFontName(), QStringLiteral("Arial"));
  EXPECT_EQ(config.getFontSize(), 8);
  EXPECT_DOUBLE_EQ(config.getMaxColWidth(), 4.0);
  EXPECT_TRUE(config.getPrintSQL());

  const struct {
    const char* value;
    const char* text;
  } stored[] = {{"GPAlternateColor", "True"}, {"GPPrintSQL", "yes"}, {"GPFontSize", "8.5"}, {"GPMaxColWidth", "wide"}};
  // Stored texts are read strictly: "True" and "yes" read as false, "8.5" as 8 and "wide" as the
  // default 4.0.
  for (const auto& s : stored)
    WriteSetting(QString::fromLatin1(s.value), QString::fromLatin1(s.text));
  EXPECT_FALSE(config.getAlternateColor()) << "only the exact text true";
  EXPECT_FALSE(config.getPrintSQL());
  EXPECT_EQ(config.getFontSize(), 8);
  EXPECT_DOUBLE_EQ(config.getMaxColWidth(), 4.0);

  const struct {
    float width;
    const char* text;
  } widths[] = {{4.0f, "4"}, {2.5f, "2.5"}, {3.3f, "3.29999995231628"}};
  // The width is written from the float widened to double, so 3.3f is stored as 3.29999995231628
  // while 4 and 2.5 stay short.
  for (const auto& w : widths) {
    config.setMaxColWidth(w.width);
    EXPECT_EQ(ReadSetting(QStringLiteral("GPMaxColWidth"), QString()), QString::fromLatin1(w.text));
  }
  config.setAlternateColor(false);
  config.setPrintSQL(true);
  config.setFontName(QStringLiteral("Courier New"));
  config.setFontSize(11);
  // Booleans are stored as the texts "false" and "true".
  EXPECT_EQ(ReadSetting(QStringLiteral("GPAlternateColor"), QString()), QStringLiteral("false"));
  EXPECT_EQ(ReadSetting(QStringLiteral("GPPrintSQL"), QString()), QStringLiteral("true"));
  EXPECT_EQ(config.getFontName(), QStringLiteral("Courier New"));
  EXPECT_EQ(config.getFontSize(), 11);
}

TEST_F(GridPrintSettings, TheDialogShowsStoresAndRefuses) {
  // Stored values that the dialog must show when it opens.
  config.setMaxColWidth(2.5f);
  config.setPrintSQL(false);
  {
    TfrmGridPrintWizard d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Result Printing Wizard"));
    EXPECT_EQ(d.size(), QSize(343, 208));
    // The font is shown as its name with the size in brackets.
    EXPECT_EQ(C<QLabel>(&d, "lblFontName")->text(), QStringLiteral("Arial (8)"));
    EXPECT_EQ(C<QLineEdit>(&d, "txtMaxWidth")->text(), QStringLiteral("2.5"));
    EXPECT_TRUE(C<QCheckBox>(&d, "chkAltText")->isChecked());
    EXPECT_FALSE(C<QCheckBox>(&d, "chkPrintSQL")->isChecked());
    EXPECT_TRUE(C<QLineEdit>(&d, "txtTitle")->text().isEmpty());
    EXPECT_EQ(C<QToolButton>(&d, "btnFontBrowse")->toolTip(), QStringLiteral("Change Font"));

    // The font dialog: the label follows the choice.
    Prompts().AnswerFont(TFontChoice{QStringLiteral("Times New Roman"), 12});
    // With a font answer queued, the browse button must show the choice in the label.
    d.btnFontBrowseClick();
    EXPECT_EQ(C<QLabel>(&d, "lblFontName")->text(), QStringLiteral("Times New Roman (12)"));

    // A width that is not a number of inches above 0: a message, the dialog stays, nothing stored.
    for (const char* bad : {"wide", "0", "-2", ""}) {
      // Each bad width leaves the dialog rejected, raises one message and stores nothing: the font
      // is still Arial although Times New Roman was chosen.
      Prompts().Clear();
      C<QLineEdit>(&d, "txtMaxWidth")->setText(QString::fromLatin1(bad));
      d.btnOkClick();
      EXPECT_EQ(d.result(), int(QDialog::Rejected)) << bad;
      EXPECT_EQ(Prompts().Asked().size(), 1) << bad;
      EXPECT_EQ(config.getFontName(), QStringLiteral("Arial")) << bad;
    }
    C<QLineEdit>(&d, "txtMaxWidth")->setText(QStringLiteral("3.3"));
    C<QLineEdit>(&d, "txtTitle")->setText(QStringLiteral("Monthly"));
    C<QCheckBox>(&d, "chkAltText")->setChecked(false);
    C<QCheckBox>(&d, "chkPrintSQL")->setChecked(true);
    // A valid width accepts the dialog and stores the font, width and both checks; the title is
    // only returned by getTitle.
    d.btnOkClick();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.getTitle(), QStringLiteral("Monthly"));
  }
  EXPECT_EQ(config.getFontName(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(config.getFontSize(), 12);
  // 3.3 is stored as the float text.
  EXPECT_EQ(ReadSetting(QStringLiteral("GPMaxColWidth"), QString()), QStringLiteral("3.29999995231628"));
  EXPECT_FALSE(config.getAlternateColor());
  EXPECT_TRUE(config.getPrintSQL());

  // Cancel stores nothing; the title is never stored.
  TfrmGridPrintWizard again;
  // A new dialog starts with an empty title, and Cancel leaves PrintSQL as stored.
  EXPECT_TRUE(C<QLineEdit>(&again, "txtTitle")->text().isEmpty());
  C<QCheckBox>(&again, "chkPrintSQL")->setChecked(false);
  C<QPushButton>(&again, "btnCancel")->click();
  EXPECT_TRUE(config.getPrintSQL());
}

// ---- Catalog printing wizard --------------------------------------------------------------------

class CatalogPrintWizard : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    // Wizard windows open and close in these tests; without this, closing the last one would quit
    // the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // Seven catalog entries: tables with and without owner, one whose name holds a dot, a view and
    // a system table, plus one procedure owned by sales.
    AddTable(QStringLiteral("sales"), QStringLiteral("orders"), KindTable);
    AddTable(QStringLiteral("sales"), QStringLiteral("customers"), KindTable);
    AddTable(QString(), QStringLiteral("loose"), KindTable);
    AddTable(QString(), QStringLiteral("odd.name"), KindTable);
    AddTable(QStringLiteral("sales"), QStringLiteral("items"), KindTable);
    AddTable(QStringLiteral("sales"), QStringLiteral("big_orders"), KindView);
    AddTable(QStringLiteral("sys"), QStringLiteral("catalog"), KindSystemTable);
    auto* p = new TDBProcs;
    p->Owner = QStringLiteral("sales");
    p->ProcName = QStringLiteral("close_month");
    procs.add(p);
  }
  void AddTable(const QString& owner, const QString& name, qint8 kind) {
    auto* t = new TDBTable(nullptr);
    t->getHolder()->Owner = owner;
    t->getHolder()->TableName = name;
    t->getHolder()->Kind = kind;
    tables.add(t);
  }
  // Finds an entry by table name alone, ignoring the owner; null when none matches.
  TDBTableHolder* Holder(const QString& name) {
    for (TDBTable* t : tables.items)
      if (t->getHolder()->TableName == name)
        return t->getHolder();
    return nullptr;
  }
  static QStringList Items(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
      out << l->item(i)->text();
    return out;
  }
  QWidget* Page(TfrmPrintWiz* w) { return C<QStackedWidget>(w, "pgcMain")->currentWidget(); }
  QString PageName(TfrmPrintWiz* w) { return Page(w)->objectName(); }
  // Runs the wizard on the options with fn acting inside it; returns what Execute returned.
  bool Run(TCatPrint& o, std::function<void(TfrmPrintWiz*)> fn) {
    // fn is registered to act on the wizard once it is shown, then Execute runs it over the
    // fixture's tables and procedures.
    TfrmPrintWiz wizard;
    WhenShown<TfrmPrintWiz>(fn);
    return wizard.Execute(o, tables, procs);
  }
  TDBTableCollection tables;
  TDBProcCollection procs;
};

// All flags on, as the report starts the wizard.
TCatPrint AllOn() {
  // Every flag on.
  TCatPrint o;
  o.Tables = o.TableColumns = o.TableIndexes = o.Views = o.ViewColumns = o.Procedures = o.DataTypes = true;
  o.TitlePage = o.Summary = o.NewPage = o.SortColumns = true;
  return o;
}

TEST_F(CatalogPrintWizard, PagesFollowTheChecks) {
  TCatPrint o = AllOn();
  QStringList visited;
  // Cancelled at the end, so finished must be false.
  const bool finished = Run(o, [&](TfrmPrintWiz* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Wizard"));
    visited << PageName(w);
    // On the first page Back and Finish are disabled.
    EXPECT_FALSE(C<QPushButton>(w, "btnBack")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(w, "btnFinish")->isEnabled());
    // Next at most six times until the summary, noting each page; pick pages also note EntityKind,
    // so the walk reads tbPickEntity0, 1 and 2.
    for (int i = 0; i < 6 && PageName(w) != QLatin1String("tbSummary"); ++i) {
      w->btnNextClick();
      visited << PageName(w) + (PageName(w) == QLatin1String("tbPickEntity") ? QString::number(w->EntityKind()) : QString());
    }
    // Only the summary page enables Finish and disables Next.
    EXPECT_TRUE(C<QPushButton>(w, "btnFinish")->isEnabled());
    EXPECT_FALSE(C<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_EQ(C<QPlainTextEdit>(w, "txtSummary")->toPlainText().split(u'\n'),
              QStringList({"--------- Print Summary ----------", "Following items will be printed:", "   Title page.",
                           "   Summary page.", "   New page after every entity.", "   Table names with column detail.",
                           "   Tables names with index detail.", "   View names with column detail.",
                           "   Stored procedure detail. ", "   Data Type."}));
    // Back from anywhere returns to the first page.
    w->btnBackClick();
    EXPECT_EQ(PageName(w), QStringLiteral("tbSelect"));
    EXPECT_FALSE(C<QPushButton>(w, "btnFinish")->isEnabled());
    C<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(visited, QStringList({"tbSelect", "tbTitle", "tbPickEntity0", "tbPickEntity1", "tbPickEntity2", "tbSummary"}));

  // Only the data types: straight to the summary. Only the title page: the title, then the summary.
  const struct {
    const char* check;
    QStringList pages;
    QStringList summary;
  } cases[] = {
      {"chkDataTypes", {"tbSummary"}, {"   Data Type."}},
      {"chkPrintTitle", {"tbTitle", "tbSummary"}, {"   Title page."}},
  };
  // A single check decides the route: data types need no other page, the title page adds only
  // tbTitle.
  for (const auto& k : cases) {
    TCatPrint none;
    QStringList pages;
    QStringList summary;
    const bool done = Run(none, [&](TfrmPrintWiz* w) {
      C<QCheckBox>(w, k.check)->setChecked(true);
      for (int i = 0; i < 3 && PageName(w) != QLatin1String("tbSummary"); ++i) {
        w->btnNextClick();
        pages << PageName(w);
      }
      // The two header lines are dropped, leaving only the items.
      summary = C<QPlainTextEdit>(w, "txtSummary")->toPlainText().split(u'\n').mid(2);
      C<QPushButton>(w, "btnFinish")->click();
    });
    EXPECT_TRUE(done) << k.check;
    EXPECT_EQ(pages, k.pages) << k.check;
    EXPECT_EQ(summary, k.summary) << k.check;
  }

  // Nothing chosen: the box, and the wizard stays on its first page.
  TCatPrint none;
  // Next with nothing checked shows the message and stays on tbSelect; reject then closes the
  // wizard.
  Run(none, [&](TfrmPrintWiz* w) {
    w->btnNextClick();
    EXPECT_EQ(PageName(w), QStringLiteral("tbSelect"));
    w->reject();
  });
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"Nothing to print. Please select either TABLES, VIEWS, STORED PROCEDURES or DATA TYPES to print."});
}

TEST_F(CatalogPrintWizard, DetailChecksFollowTheirSection) {
  TCatPrint o = AllOn();
  Run(o, [&](TfrmPrintWiz* w) {
    auto* tables = C<QCheckBox>(w, "chkPrintTables");
    // Unchecking Tables unchecks and disables its column and index checks; checking it again
    // restores them.
    tables->click();
    EXPECT_FALSE(C<QCheckBox>(w, "chkTabColumns")->isChecked());
    EXPECT_FALSE(C<QCheckBox>(w, "chkTabColumns")->isEnabled());
    EXPECT_FALSE(C<QCheckBox>(w, "chkTabIndex")->isChecked());
    EXPECT_FALSE(C<QCheckBox>(w, "chkTabIndex")->isEnabled());
    tables->click();
    EXPECT_TRUE(C<QCheckBox>(w, "chkTabColumns")->isChecked());
    EXPECT_TRUE(C<QCheckBox>(w, "chkTabIndex")->isEnabled());
    // Unchecking Views disables its column check the same way.
    C<QCheckBox>(w, "chkPrintViews")->click();
    EXPECT_FALSE(C<QCheckBox>(w, "chkViewColumns")->isEnabled());
    C<QCheckBox>(w, "chkTabColumns")->setChecked(false);
    C<QCheckBox>(w, "chkTabIndex")->setChecked(false);
    C<QCheckBox>(w, "chkPrintTitle")->setChecked(false);
    C<QLineEdit>(w, "txtCompanyName")->setText(QStringLiteral("Orvan"));
    // Remarks typed with \n come back in the options with \r\n.
    C<QPlainTextEdit>(w, "txtRemarks")->setPlainText(QStringLiteral("one\ntwo"));
    while (PageName(w) != QLatin1String("tbSummary"))
      w->btnNextClick();
    const QStringList summary = C<QPlainTextEdit>(w, "txtSummary")->toPlainText().split(u'\n');
    EXPECT_TRUE(summary.contains(QStringLiteral("   Only table names.")));
    EXPECT_FALSE(summary.contains(QStringLiteral("   Only view names.")));
    w->btnFinishClick();
  });
  // Finish writes back: tables without details, no views, no title page, procedures still on.
  EXPECT_TRUE(o.Tables);
  EXPECT_FALSE(o.TableColumns);
  EXPECT_FALSE(o.TableIndexes);
  EXPECT_FALSE(o.Views);
  EXPECT_FALSE(o.ViewColumns);
  EXPECT_FALSE(o.TitlePage);
  EXPECT_TRUE(o.Procedures);
  EXPECT_EQ(o.CompanyName, QStringLiteral("Orvan"));
  EXPECT_EQ(o.Remarks, QStringLiteral("one\r\ntwo"));
}

TEST_F(CatalogPrintWizard, PickListsMoveTheSelectedFlags) {
  // orders starts selected, so it opens in the selected list.
  Holder(QStringLiteral("orders"))->Selected = true;
  TCatPrint o = AllOn();
  o.TitlePage = false;
  const bool done = Run(o, [&](TfrmPrintWiz* w) {
    auto* available = C<QListWidget>(w, "lstAvailable");
    auto* selected = C<QListWidget>(w, "lstSelected");
    w->btnNextClick();
    ASSERT_EQ(w->EntityKind(), 0);
    EXPECT_EQ(C<QLabel>(w, "lblEntity")->text(), QStringLiteral("Please select the tables that you wish to print"));
    // Available lists the unselected entries in collection order as owner.name, or the bare name
    // when there is no owner; the view and the system table are not on the table page.
    EXPECT_EQ(Items(available), QStringList({"sales.customers", "loose", "odd.name", "sales.items"}));
    EXPECT_EQ(Items(selected), QStringList({"sales.orders"}));

    // ">" on the last entry: the new last entry becomes current.
    available->setCurrentRow(3);
    // > on the last entry selects items, and the current row moves to the new last entry, row 2.
    w->btnSelectOneClick();
    EXPECT_TRUE(Holder(QStringLiteral("items"))->Selected);
    EXPECT_EQ(available->currentRow(), 2);
    // A name holding "." without an owner is split there and matches nothing.
    w->btnSelectOneClick();
    // Row 2 is now odd.name: split at its dot, it matches no record and stays available.
    EXPECT_FALSE(Holder(QStringLiteral("odd.name"))->Selected);
    EXPECT_TRUE(Items(available).contains(QStringLiteral("odd.name")));
    // An entry without owner.
    available->setCurrentRow(1);
    // Row 1 is loose, selected by double-click.
    w->lstAvailableDblClick();
    EXPECT_TRUE(Holder(QStringLiteral("loose"))->Selected);
    // "<<" moves every entry back, ">>" every entry over.
    w->btnUnSelectAllClick();
    // << puts every entry back: five available.
    EXPECT_TRUE(Items(selected).isEmpty());
    EXPECT_EQ(available->count(), 5);
    // >> moves all but odd.name: four selected.
    w->btnSelectAllClick();
    EXPECT_EQ(selected->count(), 4) << "the odd name stays";
    // Double-clicking a selected row moves it back, leaving three.
    selected->setCurrentRow(0);
    w->lstSelectedDblClick();
    EXPECT_EQ(selected->count(), 3);

    w->btnNextClick();
    ASSERT_EQ(w->EntityKind(), 1);
    EXPECT_EQ(C<QLabel>(w, "lblEntity")->text(), QStringLiteral("Please select the Views that you wish to print"));
    // The view page lists only the view.
    EXPECT_EQ(Items(available), QStringList({"sales.big_orders"})) << "views only, no system tables";
    w->btnSelectAllClick();
    w->btnNextClick();
    ASSERT_EQ(w->EntityKind(), 2);
    // The procedure page lists the procedure as owner.name.
    EXPECT_EQ(C<QLabel>(w, "lblEntity")->text(), QStringLiteral("Please select the procedure that wish to print"));
    EXPECT_EQ(Items(available), QStringList({"sales.close_month"}));
    available->setCurrentRow(0);
    w->btnSelectOneClick();
    C<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_FALSE(done);
  // Cancel keeps what was picked on the records.
  EXPECT_TRUE(Holder(QStringLiteral("big_orders"))->Selected);
  // Cancel does not undo moves: the picks stay in the records' Selected flags.
  EXPECT_TRUE(procs.getItem(0)->Selected);
  EXPECT_TRUE(Holder(QStringLiteral("customers"))->Selected);
  EXPECT_FALSE(Holder(QStringLiteral("orders"))->Selected);
}

} // namespace
